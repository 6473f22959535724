// The Mac Roman upper half; the lower half is ASCII.
#include "os_macroman.h"

// Converts text between Mac Roman bytes, Unicode code points, UTF-8 and UTF-16. This table serves
// both directions: a byte from 0x80 up indexes it after subtracting 0x80, and the way back
// searches it. The string converters from Unicode first reduce their input to code points, UTF-8
// through decodeUtf8 and UTF-16 by joining surrogate pairs. They differ in what bad input does:
// kitUtf8ToMacRoman gives up, the converters with a missing list write '?' and go on, and those
// between UTF-8 and UTF-16 put in U+FFFD.
static const uint16_t kUpper[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

uint32_t kitMacRomanToUnicode(uint8_t c) { return c < 0x80 ? c : kUpper[c - 0x80]; }

int kitUnicodeToMacRoman(uint32_t u) {
    if (u < 0x80) return int(u);
    // This mapping goes one way: 0xDB converts back to U+20AC, so a currency sign does not survive
    // a round trip.
    if (u == 0x00A4) return 0xDB;  // the currency sign held this place before the euro
    for (int i = 0; i < 128; ++i)
        if (kUpper[i] == u) return 0x80 + i;
    return -1;
}

void kitAppendUtf8(std::string &out, uint32_t u) {
    if (u < 0x80) {
        out += char(u);
    } else if (u < 0x800) {
        out += char(0xC0 | (u >> 6));
        out += char(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        // Six bits go into each trailing byte: U+20AC gives 0xE2, 0x82, 0xAC.
        out += char(0xE0 | (u >> 12));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    } else {
        out += char(0xF0 | (u >> 18));
        out += char(0x80 | ((u >> 12) & 0x3F));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    }
}

std::string kitMacRomanToUtf8(const std::string &mac) {
    std::string out;
    for (unsigned char c : mac) kitAppendUtf8(out, kitMacRomanToUnicode(c));
    return out;
}

// One code point of UTF-8 at s[*i]; false (and *i unchanged) when malformed.
static bool decodeUtf8(const std::string &s, size_t *i, uint32_t *out) {
    // The caller must keep *i below s.size(). The cast keeps bytes from 0x80 up positive where
    // char is signed. A continuation byte in the lead position matches none of the patterns and
    // fails.
    unsigned char c = uint8_t(s[*i]);
    uint32_t u;
    size_t n;
    if (c < 0x80) {
        u = c;
        n = 1;
    } else if ((c & 0xE0) == 0xC0) {
        u = c & 0x1F;
        n = 2;
    } else if ((c & 0xF0) == 0xE0) {
        u = c & 0x0F;
        n = 3;
    } else if ((c & 0xF8) == 0xF0) {
        u = c & 0x07;
        n = 4;
    } else return false;
    // Checked before the loop, so a sequence cut off by the end of the string is not read past it.
    if (*i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
        unsigned char d = uint8_t(s[*i + k]);
        if ((d & 0xC0) != 0x80) return false;
        u = (u << 6) | (d & 0x3F);
    }
    *i += n;
    *out = u;
    return true;
}

bool kitUtf8ToMacRoman(const std::string &s, std::string *mac) {
    // Cleared before s is read, so the two must be different strings. After a failure *mac holds
    // what was converted up to that point.
    mac->clear();
    for (size_t i = 0; i < s.size();) {
        uint32_t u;
        if (!decodeUtf8(s, &i, &u)) return false;
        int m = kitUnicodeToMacRoman(u);
        if (m < 0) return false;
        *mac += char(m);
    }
    return true;
}

bool kitUtf8ToMacRomanMarked(const std::string &s, std::string *mac, std::string *missing) {
    mac->clear();
    missing->clear();
    for (size_t i = 0; i < s.size();) {
        size_t start = i;
        uint32_t u;
        if (!decodeUtf8(s, &i, &u)) return false;
        int m = kitUnicodeToMacRoman(u);
        if (m >= 0) {
            *mac += char(m);
            continue;
        }
        *mac += '?';
        // decodeUtf8 has moved i past the character, so start to i is its whole UTF-8 form.
        // Searching for that form lists a repeated character once.
        std::string one = s.substr(start, i - start);
        if (missing->find(one) == std::string::npos) *missing += one;
    }
    return true;
}

std::u16string kitMacRomanToUtf16(const std::string &mac) {
    std::u16string out;
    for (unsigned char c : mac) out += char16_t(kitMacRomanToUnicode(c));  // all in the BMP
    return out;
}

std::string kitUtf16ToMacRoman(const std::u16string &w, std::u16string *missing) {
    std::string out;
    if (missing) missing->clear();
    for (size_t i = 0; i < w.size(); ++i) {
        char16_t c = w[i];
        bool pair = c >= 0xD800 && c < 0xDC00 && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] < 0xE000;
        int m = pair || (c >= 0xD800 && c < 0xE000) ? -1 : kitUnicodeToMacRoman(c);
        if (m >= 0) {
            out += char(m);
            continue;
        }
        out += '?';
        std::u16string one = w.substr(i, pair ? 2 : 1);
        // The second half of the pair is stepped over only after substr has used i, so one pair
        // yields one '?'.
        if (pair) ++i;
        if (missing && missing->find(one) == std::u16string::npos) *missing += one;
    }
    return out;
}

std::u16string kitUtf8ToUtf16(const std::string &s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        uint32_t u;
        if (!decodeUtf8(s, &i, &u)) {
            // Only one byte is skipped, and decoding tries again at the next: a string ending in
            // 0xE2 0x82 gives two U+FFFD.
            u = 0xFFFD;
            ++i;
        }
        if (u >= 0x10000) {
            // U+1F600 becomes 0xF600 here, whose upper bits give 0xD83D and whose lower ten bits
            // give 0xDE00.
            u -= 0x10000;
            out += char16_t(0xD800 + (u >> 10));
            out += char16_t(0xDC00 + (u & 0x3FF));
        } else {
            out += char16_t(u);
        }
    }
    return out;
}

std::string kitUtf16ToUtf8(const std::u16string &w) {
    std::string out;
    for (size_t i = 0; i < w.size(); ++i) {
        uint32_t u = w[i];
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] < 0xE000) {
            u = 0x10000 + ((u - 0xD800) << 10) + (w[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u < 0xE000) {
            // A surrogate without its partner has no character of its own.
            u = 0xFFFD;
        }
        kitAppendUtf8(out, u);
    }
    return out;
}
