// Decimal conversion: records, texts and the valid-prefix test.
#include "kit/sane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

static std::string digits(const decimal &d) { return std::string((const char *)d.sig.text, d.sig.length); }

static std::string fmt(int style, int digs, double x) {
    decform f{(int8_t)style, 0, (int16_t)digs};
    DecStr s;
    num2str(&f, x, s);
    return s;
}

TEST(Sane, Num2DecFixedAndFloat) {
    decform fx{FIXEDDECIMAL, 0, 2};
    decimal d;
    num2dec(&fx, 3.14159, &d);
    // The value is the digits times ten to the power exp: 314 with exp -2 is 3.14.
    EXPECT_EQ(digits(d), "314");
    EXPECT_EQ(d.exp, -2);
    EXPECT_EQ(d.sgn, 0);
    decform fl{FLOATDECIMAL, 0, 3};
    num2dec(&fl, -123456.0, &d);
    EXPECT_EQ(digits(d), "123");
    EXPECT_EQ(d.exp, 3);
    EXPECT_EQ(d.sgn, 1);
    num2dec(&fl, NAN, &d);
    EXPECT_EQ(digits(d), "N");
    num2dec(&fl, -INFINITY, &d);
    EXPECT_EQ(digits(d), "I");
    EXPECT_EQ(d.sgn, 1);
    num2dec(&fl, 0.0, &d);
    EXPECT_EQ(digits(d), "0");
    // Never more than 19 digits, even for a fixed text of 31 digits.
    fx.digits = 10;
    // Fixed form would need 21 digits before the point and 10 after it. The digits cut off must be
    // made up in exp, or dec2num would come back too small.
    num2dec(&fx, 1e20, &d);
    EXPECT_LE(d.sig.length, 19);
    EXPECT_DOUBLE_EQ(dec2num(&d), 1e20);
}

TEST(Sane, TextsOfBothStyles) {
    // In fixed style digs counts places after the point, so 2 gives 1.50; in float style it counts
    // all significant digits, so 3 gives 1.00e+20. An unknown style gives a question mark.
    struct Case {
        int style, digs;
        double x;
        const char *text;
    } cases[] = {
        {FIXEDDECIMAL, 2, 1.5, "1.50"},
        {FIXEDDECIMAL, 0, 2.5, "2"},  // to_chars rounds half even
        {FIXEDDECIMAL, 4, 0.0, "0.0000"},
        {FIXEDDECIMAL, 3, -0.0625, "-0.062"},
        {FIXEDDECIMAL, 1, 1234567.0, "1234567.0"},
        {FIXEDDECIMAL, 2, 0.004, "0.00"},
        {FLOATDECIMAL, 3, 1e20, "1.00e+20"},
        {FLOATDECIMAL, 1, 5.0, "5e+0"},
        {FLOATDECIMAL, 4, -0.000123456, "-1.235e-4"},
        {FLOATDECIMAL, 6, INFINITY, "INF"},
        {FLOATDECIMAL, 6, -INFINITY, "-INF"},
        {FLOATDECIMAL, 6, NAN, "NAN"},
        {5, 6, 1.0, "?"},
    };
    for (auto &c : cases) EXPECT_EQ(fmt(c.style, c.digs, c.x), c.text) << c.x;
}

TEST(Sane, Dec2StrPlacesRecordDigits) {
    // A record with fewer digits than the form asks for is padded, one with
    // more is rounded.
    decimal d{};
    d.sgn = 0;
    d.exp = -1;
    d.sig.length = 2;
    memcpy(d.sig.text, "15", 2);
    decform f{FIXEDDECIMAL, 0, 3};
    DecStr s;
    dec2str(&f, &d, s);
    EXPECT_STREQ(s, "1.500");
    f.digits = 0;
    dec2str(&f, &d, s);
    EXPECT_STREQ(s, "2");
    d.exp = 2;
    dec2str(&f, &d, s);
    EXPECT_STREQ(s, "1500");
    f = {FLOATDECIMAL, 0, 2};
    d.exp = -1;
    memcpy(d.sig.text, "99", 2);
    f.digits = 1;
    // The record is 9.9, and rounding it to one digit carries over to 10, written as 1e+1.
    dec2str(&f, &d, s);
    EXPECT_STREQ(s, "1e+1");
}

TEST(Sane, Str2DecScansLongestNumber) {
    // end is the index just past the longest number, and vp tells whether the whole text is a
    // number or could still become one. So 1.5e stops at 3 yet has vp 1, while 12a stops at 2 with
    // vp 0. A written exponent is added to the one from the point: 1.5e3 gives 15 with exp 3 - 1 =
    // 2.
    struct Case {
        const char *text;
        int16_t end;
        const char *digs;
        int exp, sgn, vp;
    } cases[] = {
        {"1.5", 3, "15", -1, 0, 1},   {"  -12", 5, "12", 0, 1, 1},  {"007.50", 6, "750", -2, 0, 1},
        {"1.5e3", 5, "15", 2, 0, 1},  {"2E-2x", 4, "2", -2, 0, 0},  {"1.5D3", 3, "15", -1, 0, 0},
        {"1.5e", 3, "15", -1, 0, 1},  {"1.5e+", 3, "15", -1, 0, 1}, {"12a", 2, "12", 0, 0, 0},
        {"1.2.3", 3, "12", -1, 0, 0}, {"0.000", 5, "0", 0, 0, 1},   {".5", 2, "5", -1, 0, 1},
        {"INF", 3, "I", 0, 0, 1},     {"-nan", 4, "N", 0, 1, 1},
    };
    for (auto &c : cases) {
        decimal d;
        int16_t ix = 0, vp = -1;
        str2dec(c.text, &ix, &d, &vp);
        EXPECT_EQ(ix, c.end) << c.text;
        EXPECT_EQ(digits(d), c.digs) << c.text;
        // A zero has the same value under any exponent, so exp is not compared.
        if (c.digs[0] != '0') {
            EXPECT_EQ(d.exp, c.exp) << c.text;
        }
        EXPECT_EQ(d.sgn, c.sgn) << c.text;
        EXPECT_EQ(vp, c.vp) << c.text;
    }
}

TEST(Sane, Str2DecWithoutNumber) {
    // No digits: the index stays; texts that can still become numbers are
    // valid prefixes.
    struct Case {
        const char *text;
        int vp;
    } cases[] = {{"", 1}, {"-", 1}, {" .", 1}, {"+.", 1}, {"in", 1}, {"x", 0}, {"-e5", 0}, {".e", 0}};
    for (auto &c : cases) {
        decimal d;
        int16_t ix = 0, vp = -1;
        str2dec(c.text, &ix, &d, &vp);
        EXPECT_EQ(ix, 0) << c.text;
        EXPECT_EQ(vp, c.vp) << c.text;
        EXPECT_TRUE(std::isnan(dec2num(&d))) << c.text;
    }
}

TEST(Sane, RoundTripsAndRange) {
    EXPECT_DOUBLE_EQ(str2num("1500"), 1500.0);
    EXPECT_DOUBLE_EQ(str2num("-2.25e-3"), -0.00225);
    EXPECT_EQ(str2num("0.1"), 0.1);
    EXPECT_TRUE(std::isinf(str2num("1e99999")));
    EXPECT_EQ(str2num("1e-99999"), 0.0);
    // 40 significant digits keep their value: the dropped ones are sticky.
    EXPECT_EQ(str2num("1234567890123456789012345678901234567890"), 1.2345678901234568e39);
    // Seventeen significant digits identify any double, so the comparison can be exact even at the
    // smallest and largest positive values.
    decform f{FLOATDECIMAL, 0, 17};
    double xs[] = {0.1, 1.0 / 3, 6.02214076e23, 5e-324, 1.7976931348623157e308};
    for (double x : xs) {
        DecStr s;
        num2str(&f, x, s);
        EXPECT_EQ(str2num(s), x) << s;
    }
}

TEST(Sane, NumToStringAndBack) {
    Str255 s;
    NumToString(-2147483647 - 1, s);
    EXPECT_EQ(std::string((char *)s + 1, s[0]), "-2147483648");
    NumToString(0, s);
    EXPECT_EQ(std::string((char *)s + 1, s[0]), "0");
    int32_t n;
    StringToNum((ConstStr255Param) "\004-123", &n);
    EXPECT_EQ(n, -123);
    // An octal escape ends after three digits, so this is length 2 followed by the text 12.
    StringToNum((ConstStr255Param) "\00212", &n);
    EXPECT_EQ(n, 12);
    StringToNum((ConstStr255Param) "\0124294967297", &n);  // wraps like the Toolbox
    EXPECT_EQ(n, 1);
    StringToNum((ConstStr255Param) "\000", &n);
    EXPECT_EQ(n, 0);
}
