// Decimal records and decimal strings over std::to_chars/from_chars.
#include "kit/sane.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

static const int kKeepDigits = 19;

// Clamps exp to 16 bits, so callers may pass sums of exponents unchecked. The digits need no
// terminator.
static void decSet(decimal *d, const char *digits, int len, int exp) {
    if (len > SIGDIGLEN) len = SIGDIGLEN;
    d->sig.length = (unsigned char)len;
    memcpy(d->sig.text, digits, (size_t)len);
    if (exp > 32767) exp = 32767;
    if (exp < -32768) exp = -32768;
    d->exp = (int16_t)exp;
}

static void decSpecial(decimal *d, char c) { decSet(d, &c, 1, 0); }

// Parses "d.ddde[+-]x" as printed by to_chars into digits and exponent,
// leading zeros removed, keeping at most kKeepDigits with rounding already
// done by to_chars.
static void decFromChars(decimal *d, const char *p, const char *end) {
    std::string dig;
    int pointPos = -1, e = 0;
    for (; p < end && *p != 'e'; ++p) {
        if (*p == '.') pointPos = (int)dig.size();
        else dig.push_back(*p);
    }
    if (p < end && *p == 'e') {
        ++p;
        // from_chars rejects a leading plus sign, which to_chars prints in exponents such as e+02,
        // so it is stepped over.
        std::from_chars(*p == '+' ? p + 1 : p, end, e);
    }
    if (pointPos < 0) pointPos = (int)dig.size();
    size_t lead = dig.find_first_not_of('0');
    if (lead == std::string::npos) {
        decSpecial(d, '0');
        return;
    }
    // Removing leading zeros moves the point left, even below zero: "0.00125" gives digits 125 and
    // pointPos 1 - 3 = -2, so exp becomes -2 - 3 = -5.
    dig.erase(0, lead);
    pointPos -= (int)lead;
    int n = (int)dig.size();
    int exp = e + pointPos - n;
    if (n > kKeepDigits) {
        exp += n - kKeepDigits;
        n = kKeepDigits;
    }
    decSet(d, dig.data(), n, exp);
}

void num2dec(const decform *f, double x, decimal *d) {
    d->sgn = std::signbit(x) ? 1 : 0;
    d->unused = 0;
    if (std::isnan(x)) {
        decSpecial(d, 'N');
        return;
    }
    if (std::isinf(x)) {
        decSpecial(d, 'I');
        return;
    }
    if (x == 0) {
        decSpecial(d, '0');
        return;
    }
    double ax = std::fabs(x);
    char buf[400];
    std::to_chars_result r;
    if (f->style == FIXEDDECIMAL) {
        // The cap of 330 decimals keeps the fixed text of a value below 1 within buf.
        int frac = f->digits < 0 ? 0 : (f->digits > 330 ? 330 : f->digits);
        // A fixed text longer than the record keeps its leading digits.
        int intDigits = ax >= 1 ? (int)std::floor(std::log10(ax)) + 1 : 0;
        // 123456.789 with 15 decimals has 6 integer digits; 6 + 15 exceeds 19, so only 13 decimals
        // are printed. From 19 integer digits on, scientific form rounds to 19 digits.
        if (intDigits >= kKeepDigits)
            r = std::to_chars(buf, buf + sizeof buf, ax, std::chars_format::scientific, kKeepDigits - 1);
        else if (intDigits > 0 && intDigits + frac > kKeepDigits)
            r = std::to_chars(buf, buf + sizeof buf, ax, std::chars_format::fixed, kKeepDigits - intDigits);
        else r = std::to_chars(buf, buf + sizeof buf, ax, std::chars_format::fixed, frac);
        decFromChars(d, buf, r.ptr);
        // A nonzero value that rounds to zero still records its scale: 0.001 with two decimals
        // becomes digit 0 with exponent -2.
        if (d->sig.text[0] == '0' && d->sig.length == 1) d->exp = (int16_t)(-frac);
    } else if (f->style == FLOATDECIMAL) {
        int sig = f->digits < 1 ? 1 : (f->digits > kKeepDigits ? kKeepDigits : f->digits);
        r = std::to_chars(buf, buf + sizeof buf, ax, std::chars_format::scientific, sig - 1);
        decFromChars(d, buf, r.ptr);
    } else {
        decSpecial(d, '?');
    }
}

// Rebuilds text such as 125e-2 and lets from_chars round it to a double. An empty digit field
// gives NaN, and a first digit of 0 gives zero whatever follows it.
double dec2num(const decimal *d) {
    if (d->sig.length == 0) return std::numeric_limits<double>::quiet_NaN();
    char c = (char)d->sig.text[0];
    double v;
    if (c == 'N' || c == '?') v = std::numeric_limits<double>::quiet_NaN();
    else if (c == 'I') v = std::numeric_limits<double>::infinity();
    else if (c == '0') v = 0;
    else {
        char buf[64];
        int n = d->sig.length > SIGDIGLEN ? (int)SIGDIGLEN : d->sig.length;
        memcpy(buf, d->sig.text, (size_t)n);
        buf[n++] = 'e';
        auto r = std::to_chars(buf + n, buf + sizeof buf, (int)d->exp);
        v = 0;
        auto pr = std::from_chars(buf, r.ptr, v);
        // from_chars leaves v alone for overflow and underflow alike, so the sign of the exponent
        // chooses between infinity and zero.
        if (pr.ec == std::errc::result_out_of_range) v = d->exp > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return d->sgn ? -v : v;
}

// Rounds the digit string (half up) to keep `keep` digits; returns the
// digits and bumps *exp on a carry such as 999 -> 100.
static std::string decRound(std::string dig, int keep, int *carry) {
    *carry = 0;
    if (keep >= (int)dig.size()) return dig;
    if (keep < 0) return std::string();
    bool up = dig[(size_t)keep] >= '5';
    dig.resize((size_t)keep);
    if (up) {
        int i = keep - 1;
        while (i >= 0 && dig[(size_t)i] == '9') dig[(size_t)i--] = '0';
        if (i < 0) {
            // The kept digits were all 9 and are now 0. A 1 in front and one zero less keep the
            // length: 999 cut to two digits becomes 10 with carry 1.
            dig.insert(dig.begin(), '1');
            dig.pop_back();
            *carry = 1;
        } else {
            dig[(size_t)i]++;
        }
    }
    return dig;
}

static void decFixedText(int frac, std::string dig, int exp, std::string &out) {
    // Drop digits beyond the fraction asked for, rounding.
    if (-exp > frac) {
        int drop = -exp - frac;
        int carry;
        // 1.2345 is 12345 with exponent -4. For two decimals drop is 2 and keep is 3, which leaves
        // 123 with exponent -2.
        int keep = (int)dig.size() - drop;
        // The value is below a tenth of the last decimal place, so it prints as zero.
        if (keep < 0) {
            dig = "0";
            exp = -frac;
        } else if (keep == 0) {
            // The first digit is itself the rounding digit: 0.007 at two decimals prints as 0.01.
            dig = dig[0] >= '5' ? "1" : "0";
            exp = -frac;
        } else {
            dig = decRound(dig, keep, &carry);
            exp += drop;
            // decRound kept the length despite the carry, so the place is restored: 9.99 at one
            // decimal gives 10, then 100 with exponent -1, printed as 10.0.
            if (carry) dig.push_back('0');
        }
    }
    if (exp > 0) dig.append((size_t)exp, '0'), exp = 0;
    int fracHave = -exp;
    // Ensures an integer digit before the fraction: 5 with exponent -2 becomes 005, split into 0
    // and 05.
    if ((int)dig.size() <= fracHave) dig.insert(0, (size_t)(fracHave - (int)dig.size() + 1), '0');
    std::string ip = dig.substr(0, dig.size() - (size_t)fracHave);
    std::string fp = dig.substr(dig.size() - (size_t)fracHave);
    if ((int)fp.size() < frac) fp.append((size_t)(frac - (int)fp.size()), '0');
    size_t lead = ip.find_first_not_of('0');
    ip = lead == std::string::npos ? "0" : ip.substr(lead);
    out += ip;
    if (!fp.empty()) out += "." + fp;
}

static void decFloatText(int sig, std::string dig, int exp, std::string &out) {
    if (sig < 1) sig = 1;
    if ((int)dig.size() > sig) {
        int carry, drop = (int)dig.size() - sig;
        dig = decRound(dig, sig, &carry);
        // 999 at two digits becomes 10 with exponent 0 + 1 + 1 = 2, printed as 1.0e+3.
        exp += drop + carry;
    } else if ((int)dig.size() < sig) {
        int pad = sig - (int)dig.size();
        dig.append((size_t)pad, '0');
        exp -= pad;
    }
    int x = exp + (int)dig.size() - 1;
    if (dig == std::string(dig.size(), '0')) x = 0;
    out += dig[0];
    if (dig.size() > 1) out += "." + dig.substr(1);
    out += x >= 0 ? "e+" : "e";
    out += std::to_string(x);
}

// The buffer s needs room for DECSTROUTLEN characters and a terminator; longer text is cut.
void dec2str(const decform *f, const decimal *d, char *s) {
    std::string out;
    char c = d->sig.length ? (char)d->sig.text[0] : 'N';
    if (d->sgn && c != 'N' && c != '?') out = "-";
    if (c == 'N') out += "NAN";
    else if (c == 'I') out += "INF";
    else if (c == '?' || (f->style != FIXEDDECIMAL && f->style != FLOATDECIMAL)) out = "?";
    else {
        std::string dig((const char *)d->sig.text, d->sig.length > SIGDIGLEN ? (int)SIGDIGLEN : d->sig.length);
        int exp = d->exp;
        if (c == '0') dig = "0", exp = 0;
        if (f->style == FIXEDDECIMAL)
            decFixedText(f->digits < 0 ? 0 : (f->digits > 60 ? 60 : f->digits), dig, exp, out);
        else decFloatText(f->digits > 60 ? 60 : f->digits, dig, exp, out);
    }
    if (out.size() > DECSTROUTLEN) out.resize(DECSTROUTLEN);
    memcpy(s, out.c_str(), out.size() + 1);
}

static bool isDigit(char c) { return c >= '0' && c <= '9'; }

static bool matchWord(const char *p, const char *word) {
    // Clearing bit 0x20 ignores ASCII case. A terminator in p mismatches the next letter and ends
    // the scan. Only the start is compared, so INFO matches INF.
    for (; *word; ++p, ++word)
        if ((*p & ~0x20) != *word) return false;
    return true;
}

// True when the text p (to its end) is a start of a word such as "INF".
static bool prefixOfWord(const char *p, const char *word) {
    for (; *p; ++p, ++word)
        if (!*word || (*p & ~0x20) != *word) return false;
    return true;
}

// Reads a number at offset *ix. *ix moves past the part used, and *vp is set when the text to its
// end is a number or could still grow into one.
void str2dec(const char *s, int16_t *ix, decimal *d, int16_t *vp) {
    const char *start = s + *ix, *p = start;
    d->sgn = 0;
    d->unused = 0;
    decSpecial(d, 'N');
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '+' || *p == '-') d->sgn = *p++ == '-';
    if (matchWord(p, "INF") || matchWord(p, "NAN")) {
        decSpecial(d, (*p & ~0x20) == 'I' ? 'I' : 'N');
        p += 3;
        *ix = (int16_t)(p - s);
        *vp = *p == 0;
        return;
    }
    std::string dig;
    int exp = 0, nDigits = 0;
    bool point = false, sticky = false;
    const char *q = p;
    for (;; ++q) {
        if (isDigit(*q)) {
            ++nDigits;
            if (point) --exp;
            // Leading zeros are not stored, but after the point they still lower exp: 0.05 gives
            // digit 5 with exp -2.
            if (dig.empty() && *q == '0') continue;
            if ((int)dig.size() < kKeepDigits) {
                dig.push_back(*q);
            } else {
                sticky |= *q != '0';
                // Digits beyond the 19 kept are only counted. Before the point this raises exp;
                // after it, the decrement above is cancelled.
                ++exp;
            }
        } else if (*q == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (nDigits == 0) {
        // Nothing numeric: the index stays; a sign, point or the start of
        // INF/NAN may still grow into a number.
        *vp = *q == 0 || prefixOfWord(p, "INF") || prefixOfWord(p, "NAN");
        return;
    }
    const char *numEnd = q;
    bool expPrefix = false;
    if (*q == 'e' || *q == 'E') {
        const char *r = q + 1;
        bool neg = false;
        if (*r == '+' || *r == '-') neg = *r++ == '-';
        // An exponent is taken only if a digit follows. For 12e the index stops at the e, yet *vp
        // is set.
        if (isDigit(*r)) {
            int e = 0;
            for (; isDigit(*r); ++r)
                if (e < 100000) e = e * 10 + (*r - '0');
            exp += neg ? -e : e;
            numEnd = r;
        } else {
            expPrefix = *r == 0;
        }
    }
    // A final 1 stands for the nonzero digits dropped, so a later rounding sees a value above the
    // kept digits rather than equal to them.
    if (sticky) dig.push_back('1'), --exp;
    if (dig.empty()) decSpecial(d, '0');
    else decSet(d, dig.data(), (int)dig.size(), exp);
    *ix = (int16_t)(numEnd - s);
    *vp = *numEnd == 0 || expPrefix;
}

void num2str(const decform *f, double x, char *s) {
    decimal d;
    num2dec(f, x, &d);
    dec2str(f, &d, s);
}

// Text after the number is ignored, so 12abc gives 12; text without a number gives NaN.
double str2num(const char *s) {
    decimal d;
    int16_t ix = 0, vp = 0;
    str2dec(s, &ix, &d, &vp);
    return dec2num(&d);
}

void NumToString(int32_t theNum, Str255 theString) {
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, theNum);
    theString[0] = (unsigned char)(r.ptr - buf);
    memcpy(theString + 1, buf, (size_t)(r.ptr - buf));
}

// Stops at the first non-digit, and an empty string gives 0. Unsigned arithmetic wraps modulo
// 2^32, so 4294967297 gives 1.
void StringToNum(ConstStr255Param theString, int32_t *theNum) {
    int n = theString[0], i = 1;
    bool neg = false;
    if (i <= n && (theString[i] == '-' || theString[i] == '+')) neg = theString[i++] == '-';
    uint32_t v = 0;
    for (; i <= n && theString[i] >= '0' && theString[i] <= '9'; ++i) v = v * 10u + (uint32_t)(theString[i] - '0');
    *theNum = (int32_t)(neg ? 0u - v : v);
}
