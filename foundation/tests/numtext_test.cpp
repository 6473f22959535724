// Number text: format codes over a table of values, parsing, integers.
// The expected fields were worked by hand from the format rules (digits
// rounded half-even by correct rounding of the binary value); the same
// table runs in the win build, so both builds write the same characters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/dates.h"
#include "foundation/numtext.h"
#include <charconv>
#include "foundation/pstring.h"

namespace numtexttest {

namespace {

std::string S(const unsigned char *p) { return std::string((const char *)p + 1, p[0]); }

std::string fmt(double x, int32_t width, int32_t code) {
    Str255 s;
    numFormatDouble(s, x, width, code);
    EXPECT_EQ(s[s[0] + 1], 0) << "a NUL follows the field";
    return S(s);
}

TEST(NumText, FormatTable) {
    struct {
        double x;
        int32_t width, code;
        const char *want;
    } cases[] = {
        {0.00005, 8, 97, "  <.0001"},
        {0.0, 8, 97, "  0.0000"},
        {0.5, 8, 97, "  0.5000"},
        {1.5, 12, 99, "         1.5"},
        {100, 12, 99, "         100"},
        {1e20, 12, 99, "       1e+20"},
        {1.0 / 3.0, 12, 99, "0.3333333333"},
        {1234567.891, 8, 2, " 1234568"},
        {12345, 3, 99, "..."},
        {3.14159, 8, 2, "    3.14"},
        {-2.5, 6, 1, "  -2.5"},
        {123.456, 5, 0, "  123"},
        {1234.5678, 8, 98, "1234.568"},
        {1234.5678, 7, 98, "1234.57"},
        {0.000123456, 8, 99, "0.000123"},
        {1e-10, 8, 99, "   1e-10"},
        {-1e20, 6, 99, "-1e+20"},
        {1.23456789e20, 8, 99, "1.235e20"},
        {0.5, 1, 99, "0"},
        {-0.125, 10, 99, "    -0.125"},
        {2.0, 4, 3, "   2"},
        {1e25, 30, 2, " 10000000000000000900000000.00"},  // 19 digits kept
        {0.1 + 0.2, 12, 99, "         0.3"},
        {-7.0, 3, 99, " -7"},
        {987654321.0, 6, 99, "9.88e8"},
        // Cutting decimals to fit keeps two significant digits, or all the
        // float form could show: sums of squares of the size of NIST
        // AtmWtAg's (within, between, total).
        {1.0495e-8, 10, 99, " 1.0495e-8"},
        {1.04951729166667e-8, 10, 99, "1.04952e-8"},
        {3.638341875e-9, 10, 99, "3.63834e-9"},
        {1.41335147916667e-8, 10, 99, "1.41335e-8"},
        {-1.0495e-7, 10, 99, "-1.0495e-7"},
        {1.2e-8, 10, 98, "    1.2e-8"},
        {1.23e-7, 10, 99, "0.00000012"},
        {1e-8, 10, 99, "0.00000001"},
        {1.23456e-6, 10, 99, "0.00000123"},
        {0.0123456789, 10, 99, "0.01234568"},
    };
    for (auto &c : cases) EXPECT_EQ(fmt(c.x, c.width, c.code), c.want) << c.x << " w=" << c.width << " code=" << c.code;
}

TEST(NumText, MissingAndWidthLimits) {
    Str255 missing;
    numMissingText(missing);
    std::string want = std::string(8 - missing[0], ' ') + S(missing);
    EXPECT_EQ(fmt(numMissingValue(), 8, 99), want);
    EXPECT_EQ(fmt(NAN, 8, 2), want);
    EXPECT_EQ(fmt(INFINITY, 8, 97), want);
    Str255 s;
    EXPECT_EQ(numFormatDouble(s, 1.5, 300, 99), 251);
    EXPECT_EQ(s[0], numMaxWidth);
    EXPECT_EQ(s[255], 0);
    EXPECT_EQ(numFormatDoubleHalves(s, 0, 0x3FF80000u, 5, 99), 2);
    EXPECT_EQ(S(s), "  1.5");
}

TEST(NumText, DecimalPointCharacter) {
    numSetDecimalPoint(',');
    EXPECT_EQ(fmt(2.5, 4, 1), " 2,5");
    double v = 0;
    EXPECT_EQ(numParseText((const unsigned char *)"2,5", 3, &v), 2);
    EXPECT_EQ(v, 2.5);
    numSetDecimalPoint('.');
}

TEST(NumText, ParseText) {
    struct {
        const char *text;
        int32_t ret;
        double value;
    } cases[] = {
        {"1.5D3", 1, 1500}, {"12", 1, 12}, {"2.25", 2, 2.25}, {"  -3e2 ", 1, -300}, {"0", 1, 0}, {"1.5d-1", 2, 0.15},
    };
    for (auto &c : cases) {
        double v = 0;
        EXPECT_EQ(numParseText((const unsigned char *)c.text, (int32_t)strlen(c.text), &v), c.ret) << c.text;
        EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
    double v = 0;
    EXPECT_EQ(numParseText((const unsigned char *)"", 0, &v), -1);
    EXPECT_TRUE(numIsMissing(v));
    EXPECT_EQ(numParseText((const unsigned char *)" . ", 3, &v), -1);
    EXPECT_EQ(numParseText((const unsigned char *)"hello", 5, &v), -2);
    EXPECT_TRUE(numIsMissing(v));
    EXPECT_EQ(numParseText((const unsigned char *)"12/25/1995", 10, &v), 3);
    EXPECT_EQ(v, 2902694400.0);  // (1995-12-25 - 1904-01-01) in seconds
    EXPECT_TRUE(numIsMissing(numFromText((const unsigned char *)"x1", 2)));
}

TEST(NumText, PlainConversions) {
    EXPECT_TRUE(numIsIntegerText((const unsigned char *)"-123", 4));
    EXPECT_TRUE(numIsIntegerText((const unsigned char *)"-", 1));
    EXPECT_TRUE(numIsIntegerText((const unsigned char *)"", 0));
    EXPECT_FALSE(numIsIntegerText((const unsigned char *)"1.0", 3));
    EXPECT_EQ(numFromTextC((const unsigned char *)"2.5D2", 5), 250);
    EXPECT_EQ(numFromPString(PSTR(" +4.5")), 4.5);
    EXPECT_TRUE(numIsMissing(numFromPString(PSTR(""))));
    EXPECT_TRUE(numIsMissing(numFromPString(PSTR("4.5x"))));
    EXPECT_TRUE(numIsMissing(numFromPString(PSTR("1e999"))));
    double a[2] = {1, numMissingValue()};
    EXPECT_TRUE(numAnyMissing(a, 2));
    EXPECT_FALSE(numAnyMissing(a, 1));
}

TEST(NumText, IntegersAndShortForm) {
    Str255 s;
    numFormatLong(s, 123456, 4);
    EXPECT_EQ(S(s), " ...");
    numFormatLong(s, -42, -1);
    EXPECT_EQ(S(s), "-42");
    numFormatLong(s, 7, 3);
    EXPECT_EQ(S(s), "  7");
    EXPECT_EQ(s[4], 0);
    numFormatLongTrim(s, 7, 3);
    EXPECT_EQ(S(s), "7");
    unsigned char d[16];
    EXPECT_EQ(numLongDigits(d, -2147483647 - 1), 3) << "eleven characters do not fit ten";
    EXPECT_EQ(std::string((char *)d, 3), "...");
    EXPECT_EQ(numLongDigits(d, 2147483647), 10);
    EXPECT_EQ(numFormatShort(s, 2.5, 8, 3), 1);
    EXPECT_EQ(S(s), "2.5");
    EXPECT_EQ(numFormatShort(s, 2.0, 8, 3), 0);
    EXPECT_EQ(S(s), "2");
}

TEST(NumText, ShrinkRemovesBlankThenExponentPlus) {
    Str255 s;
    pstrCopy(PSTR(" 1.5e+20"), s);
    numShrinkToWidth(s, 7);
    EXPECT_EQ(S(s), "1.5e+20");
    numShrinkToWidth(s, 6);
    EXPECT_EQ(S(s), "1.5e20");
    pstrCopy(PSTR("1.5e-20"), s);
    numShrinkToWidth(s, 5);
    EXPECT_EQ(S(s), "1.5e-20");
}


// The general parse as it was before plain numbers took a shorter road;
// the shorter road must give the same double, bit for bit, and the same
// code for every text.
int32_t referenceParse(const unsigned char *chars, int32_t len, double *result) {
    *result = numMissingValue();
    Str255 s;
    int32_t n = len < 0 ? 0 : (len > 254 ? 254 : len);
    memcpy(s + 1, chars, (size_t)n);
    s[0] = (unsigned char)n;
    if (pstrTrim(s) == 0) return -1;
    Str255 missing;
    numMissingText(missing);
    if ((missing[0] && pstrEqual(s, missing)) || pstrEqual(s, PSTR("."))) return -1;
    if (numDecimalPoint() != '.')
        for (int32_t i = 1; i <= s[0]; ++i)
            if (s[i] == numDecimalPoint()) {
                s[i] = '.';
                break;
            }
    char buf[257];
    memcpy(buf, s + 1, s[0]);
    buf[s[0]] = 0;
    decimal d;
    int16_t ix = 0, valid = 0;
    str2dec(buf, &ix, &d, &valid);
    int32_t changed = -1;
    if (ix >= 1 && ix < s[0] && (buf[ix] == 'D' || buf[ix] == 'd')) {
        changed = ix;
        buf[ix] = 'E';
        ix = 0;
        str2dec(buf, &ix, &d, &valid);
    }
    if (ix == s[0]) {
        *result = dec2num(&d);
        unsigned char c = d.sig.text[0];
        if (c == '0') return 1;
        if (c == '?' || c == 'I' || c == 'N') return -1;
        return d.exp < 0 ? 2 : 1;
    }
    if (changed >= 0) buf[changed] = (char)s[1 + changed];
    double v = dateParseText((const unsigned char *)buf, s[0]);
    *result = v;
    return numIsMissing(v) ? -2 : 3;
}

void expectSameAsReference(const std::string &t) {
    double got = 1, want = 2;
    int32_t codeGot = numParseText((const unsigned char *)t.data(), (int32_t)t.size(), &got);
    int32_t codeWant = referenceParse((const unsigned char *)t.data(), (int32_t)t.size(), &want);
    uint64_t a, b;
    memcpy(&a, &got, 8);
    memcpy(&b, &want, 8);
    ASSERT_EQ(codeGot, codeWant) << '"' << t << '"';
    ASSERT_EQ(a, b) << '"' << t << "\" " << got << " vs " << want;
}

// Digit strings of every length around the 19 digits kept exactly and the
// 2^53 of an exact double, points anywhere, exponents near the ends of the
// double range, signs, blanks, and texts that only start like numbers.
TEST(NumText, PlainNumbersMatchGeneralParse) {
    const char *fixed[] = {
        "0", "-0", "+0.000", "-.0e5", "5.", ".5", "+.5", ".", "-", "+", "1e", "1e+", "e5", "1.5.3", "1..5", "+-5",
        "--5", "1e5x", " 12 ", "1 2", "\t5", "5\t", "9007199254740992", "9007199254740993", "9007199254740995",
        // halfway and near-halfway past 2^53, by product and by quotient
        "90071992547409930e-1", "9007199254740993.0", "9007199254740995.000", "9007199254740993.00001",
        "9007199254740992.999", "18014398509481987", "-18014398509481986", "1234567890123456789e-21",
        "1234567890123456789e-22", "1234567890123456789e19", "1234567890123456789e20", "9999999999999999999e19",
        "1000000000000000001e-21", "0.30000000000000004", "5.0000000000000001", "18446744073709551615",
        "9999999999999999999", "99999999999999999999", "1234567890123456789e-10", "0.12345678901234567",
        "00000000000000000000000000001", "1.0000000000000000000000", "1e22", "1e23", "1e-22", "1e-23",
        "4.9406564584124654e-324", "2.2250738585072014e-308", "1.7976931348623157e308", "1.7976931348623159e308",
        "1e309", "1e-400", "1e9999", "1e10000", "1e300", "1e-300", "123e-320", "0e999999", "1.5D3", "1.5d-1", "INF",
        "-nan", "12/25/1995", "3:15", "\xa5", "1,5",
        // exponents of many digits, past what an int holds
        "2e00001", "2e000001", "2226e6777777777777777777777777777777", "1e-99999999999999999999", "5e2147483648"};
    for (const char *t : fixed) expectSameAsReference(t);
    uint32_t x = 2463534242u;
    auto next = [&x](uint32_t n) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x % n;
    };
    std::string t;
    for (int i = 0; i < 200000; ++i) {
        t.clear();
        t.append(next(4) == 0 ? next(3) : 0, ' ');
        uint32_t sign = next(4);
        if (sign == 1) t += '-';
        if (sign == 2) t += '+';
        int digits = 1 + (int)next(next(3) == 0 ? 24 : 17);
        int point = (int)next((uint32_t)digits + 3) - 1;
        for (int k = 0; k < digits; ++k) {
            if (k == point) t += '.';
            t += (char)('0' + (k == 0 && next(3) == 0 ? 0 : next(10)));
        }
        if (point == digits) t += '.';
        if (next(3) == 0) {
            t += next(2) ? 'e' : 'E';
            uint32_t es = next(3);
            if (es == 1) t += '-';
            if (es == 2) t += '+';
            t += std::to_string(next(6) == 0 ? next(400) : next(30));
        }
        t.append(next(5) == 0 ? next(3) : 0, ' ');
        expectSameAsReference(t);
    }
    numSetDecimalPoint(',');
    for (const char *t : {"2,5", "-0,125e2", "1.5", "1,5.3", "1.5,3", ",5", "5,", "1,2,3"}) expectSameAsReference(t);
    numSetDecimalPoint('.');
}

// Quotients of long digit strings by powers of ten, the plain path's
// shortcut against std::from_chars (correctly rounded): mantissas past 2^53
// with every exponent the shortcut takes, the halfway cases among them
// (odd multiples of half a unit, written out exactly) and their neighbours.
TEST(NumText, LongDigitsOverPowersOfTenRoundCorrectly) {
    uint64_t x = 88172645463325252ull;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    auto check = [](const std::string &t) {
        double want = 0, got = 0;
        std::from_chars(t.data(), t.data() + t.size(), want);
        EXPECT_EQ(numParseText((const unsigned char *)t.data(), (int32_t)t.size(), &got), 2) << t;
        EXPECT_EQ(memcmp(&got, &want, 8), 0) << t << ": " << got << " against " << want;
    };
    for (int i = 0; i < 100000; ++i) {
        uint64_t m = (1ull << 53) + next() % (10000000000000000000ull - (1ull << 53));
        int k = 1 + (int)(next() % 21);
        check(std::to_string(m) + "e-" + std::to_string(k));
    }
    // An odd o past 2^53 over 2 lies halfway between two doubles: o * 5 / 10
    // and o * 50 / 100, and the digit strings one either side.
    for (uint64_t j = 0; j < 2000; ++j) {
        uint64_t odd = (1ull << 53) + 2 * j * 977 + 1;
        for (uint64_t d : {0ull, 1ull, 2ull}) {
            std::string t = std::to_string(odd * 5 + d - 1);
            check(t + "e-1");
            check(t + "0e-2");
        }
    }
}

// Fields held in buffers of exactly their own size (so that a read past
// the end is caught by the address checker), of every length around the
// eight bytes read at once: digit runs ending at every offset, points
// anywhere, and a last byte that is not a digit from just either side of
// the digits, the high half and NUL. Numbers are compared with
// std::from_chars bit for bit, every text with the general parse.
TEST(NumText, FieldsAroundEightBytesMatchFromChars) {
    auto parseExact = [](const std::string &t, double *v) {
        std::unique_ptr<unsigned char[]> buf(new unsigned char[t.size() ? t.size() : 1]);
        memcpy(buf.get(), t.data(), t.size());
        return numParseText(buf.get(), (int32_t)t.size(), v);
    };
    const char digits[] = "9182736450918273645091827";
    for (int len = 1; len <= 24; ++len)
        for (int point = -1; point <= len; ++point)
            for (const char *sign : {"", "-"}) {
                std::string t = sign;
                for (int k = 0; k < len; ++k) {
                    if (k == point) t += '.';
                    t += digits[k];
                }
                if (point == len) t += '.';
                double got = 0, want = 0;
                int32_t code = parseExact(t, &got);
                auto r = std::from_chars(t.data(), t.data() + t.size(), want);
                ASSERT_EQ(r.ptr, t.data() + t.size()) << t;
                // Past the 19 digits a decimal record keeps, dropped fraction
                // digits leave a whole number: the general parse decides.
                if (len <= 19) {
                    EXPECT_EQ(code, point >= 0 && point < len ? 2 : 1) << t;
                }
                EXPECT_EQ(memcmp(&got, &want, 8), 0) << t << ": " << got << " against " << want;
                expectSameAsReference(t);
                for (char last : {'/', ':', '\x80', '\xba', '\xff', '\0', 'e', ' ', '.'}) {
                    std::string u = t + last;
                    double a = 0, b = 0;
                    EXPECT_EQ(parseExact(u, &a), referenceParse((const unsigned char *)u.data(), (int32_t)u.size(), &b))
                        << u;
                    EXPECT_EQ(memcmp(&a, &b, 8), 0) << u;
                }
            }
}

TEST(NumText, MissingTextIsNotANumber) {
    Str255 missing;
    numMissingText(missing);
    double v = 0;
    EXPECT_EQ(numParseText(missing + 1, missing[0], &v), -1);
    EXPECT_TRUE(numIsMissing(v));
}

}  // namespace

}  // namespace numtexttest
