// Number text: format codes over a table of values, parsing, integers.
// The expected fields were worked by hand from the format rules (digits
// rounded half-even by correct rounding of the binary value); the same
// table runs in the win build, so both builds write the same characters.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/numtext.h"
#include "foundation/pstring.h"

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

}  // namespace
