// Dates and times. Reference seconds are (date - 1904-01-01) computed with
// Python's datetime: e.g. 2000-02-29 -> 3034627200.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/dates.h"
#include "foundation/numtext.h"

namespace datestest {

namespace {

// Checks the conversions among calendar parts, seconds, text and interval codes. Most tests work
// on literal second counts, often 2902741509, so a formatter and a parser can be checked against
// the same instant. Formatters fill length-prefixed strings, which S turns into std::string for
// comparison, while the parsers take a pointer and a length. Interval codes pack a unit in the
// high byte and a step in the low byte; dateDifference produces them and dateTruncateToUnit takes
// them.
std::string S(const unsigned char *p) { return std::string((const char *)p + 1, p[0]); }

TEST(Dates, FromPartsYearPivotAndDayZero) {
    EXPECT_EQ(dateFromParts(2, 29, 0, 0, 0, 0), 3034627200.0);
    // The two-digit year 99 is read as 1999.
    EXPECT_EQ(dateFromParts(3, 4, 99, 0, 0, 0), 3003350400.0);
    EXPECT_EQ(dateFromParts(3, 0, 2000, 0, 0, 0), 3034627200.0) << "day 0 of March is 29 February";
    EXPECT_EQ(dateFromParts(12, 25, 1995, 13, 5, 9), 2902741509.0);
}

TEST(Dates, LongFormIsSignAndMagnitude) {
    LongDateTime l;
    // The fraction is dropped toward zero and the top bit of hi holds the sign, so -1.5 becomes
    // magnitude 1 with the sign bit set, not a two's complement pair, and comes back as -1.
    dateDoubleToLong(-1.5, &l);
    EXPECT_EQ(l.hi, 0x80000000u);
    EXPECT_EQ(l.lo, 1u);
    EXPECT_EQ(dateLongToDouble(&l), -1.0);
    dateDoubleToLong(4294967296.0 * 3 + 7, &l);
    EXPECT_EQ(l.hi, 3u);
    EXPECT_EQ(l.lo, 7u);
}

TEST(Dates, ElapsedFormats) {
    Str255 s;
    // 90061 is 86400 + 3600 + 60 + 1. Format 109 shows days, hours, minutes and seconds, 108
    // leaves the seconds out, and a negative span goes in parentheses.
    numFormatDouble(s, 90061, 29, 109);
    EXPECT_EQ(S(s), ":1:01:01:01");
    numFormatDouble(s, -90061, 29, 109);
    EXPECT_EQ(S(s), "(:1:01:01:01)");
    numFormatDouble(s, 90061, 29, 108);
    EXPECT_EQ(S(s), ":1:01:01");
    numFormatDouble(s, 90061, 5, 108);
    EXPECT_EQ(S(s), ":1:01") << "cut to the width";
}

TEST(Dates, FormatByWidthAndCode) {
    EXPECT_EQ(dateFormatForWidth(15), 101);
    EXPECT_EQ(dateFormatForWidth(17), 103);
    EXPECT_EQ(dateFormatForWidth(25), 102);
    // This is no inverse of the function above: width 15 picks format 101, yet 101 answers 10, the
    // length of 12/25/1995.
    EXPECT_EQ(dateWidthForFormat(101), 10);
    EXPECT_EQ(dateWidthForFormat(106), 20);
    Str255 s;
    double xmas = 2902741509.0;  // 1995-12-25 13:05:09, a Monday
    // Format 100 leaves the choice to the width: 15 gives the numeric date, 17 the abbreviated one
    // and 29 the long one. Codes 105 and 106 name their form outright.
    dateFormatValue(s, xmas, 15, 100);
    EXPECT_EQ(S(s), "12/25/1995");
    dateFormatValue(s, xmas, 17, 100);
    EXPECT_EQ(S(s), "Mon, Dec 25, 1995");
    dateFormatValue(s, xmas, 29, 100);
    EXPECT_EQ(S(s), "Monday, December 25, 1995");
    dateFormatValue(s, xmas, 20, 106);
    EXPECT_EQ(S(s), "12/25/1995 13:05:09");
    dateFormatValue(s, xmas, 16, 105);
    EXPECT_EQ(S(s), "12/25/1995 13:05");
    Str255 missing;
    numMissingText(missing);
    dateFormatValue(s, numMissingValue(), 10, 101);
    EXPECT_EQ(S(s), S(missing));
}

TEST(Dates, JoinDropsSecondsForForm4) {
    Str255 d;
    // The eleven bytes are the length byte and ten characters. The literal is split after the
    // escape because a hex escape would take in the digits that follow.
    memcpy(d,
           "\x0a"
           "12/25/1995",
           11);
    // The date string is also the output, so it needs room for the joined text.
    dateJoinDateTime(4,
                     (const unsigned char *)"\x0a"
                                            "1:05:09 PM",
                     d);
    EXPECT_EQ(S(d), "12/25/1995 1:05 PM");
}

TEST(Dates, UnitsAndIntervals) {
    EXPECT_EQ(dateUnitSeconds(3), 604800);
    EXPECT_EQ(dateUnitSeconds(-1), 1);
    uint64_t bits;
    // An unknown unit gives a huge finite value one step below the largest double. It is compared
    // as bits, since that last step is easily lost in decimal.
    double big = dateUnitSeconds(9);
    memcpy(&bits, &big, 8);
    EXPECT_EQ(bits, 0x7FEFFFFFFFFFFFFEull);
    double jan31 = 3063744000.0;  // 2001-01-31
    EXPECT_EQ(dateAddInterval(jan31, 2, 1), 3066422400.0) << "31 February 2001 is 3 March";
    // Part of a unit is dropped, so 1.9 days adds one day.
    EXPECT_EQ(dateAddInterval(jan31, 4, 1.9), jan31 + 86400);
    EXPECT_EQ(dateAddInterval(jan31, 0, 5), jan31 + 5);
    EXPECT_EQ(dateAddInterval(jan31, 4, 40000), jan31 + 40000.0 * 86400) << "no 16-bit wrap";
}

TEST(Dates, DifferenceChoosesUnitAndStep) {
    int32_t code = 0;
    // The result is unit * 256 + step, and the step grows with the span: 20 hours gives steps of 6
    // hours, 30 hours steps of 12, and 30 days steps of 5 days.
    EXPECT_EQ(dateDifference(100, 0, &code), 7 * 256 + 30);
    EXPECT_EQ(code, 7 * 256 + 30);
    EXPECT_EQ(dateDifference(0, 100, nullptr), 7 * 256 + 30) << "order does not matter";
    EXPECT_EQ(dateDifference(3600 * 20, 0, nullptr), 5 * 256 + 6);
    EXPECT_EQ(dateDifference(3600 * 30, 0, nullptr), 5 * 256 + 12);
    EXPECT_EQ(dateDifference(86400 * 30, 0, nullptr), 4 * 256 + 5);
    EXPECT_EQ(dateDifference(86400 * 365 * 30, 0, nullptr), 1 * 256 + 5);
}

TEST(Dates, TruncateToUnit) {
    double t = 2902741509.0;  // 1995-12-25 13:05:09
    EXPECT_EQ(dateTruncateToUnit(t, 4 * 256 + 1), 2902694400.0);
    // Steps count from the start of the larger unit: 13:05:09 falls back to 12:00 in 6-hour steps
    // and to 13:00 in 10-minute steps.
    EXPECT_EQ(dateTruncateToUnit(t, 5 * 256 + 6), 2902694400.0 + 12 * 3600);
    EXPECT_EQ(dateTruncateToUnit(t, 6 * 256 + 10), 2902694400.0 + 13 * 3600);
}

TEST(Dates, ParseTextDurationsAndDates) {
    auto parse = [](const char *t) { return dateParseText((const unsigned char *)t, (int32_t)strlen(t)); };
    EXPECT_EQ(parse("10:30"), 37800);
    EXPECT_EQ(parse("(10:30)"), -37800);
    // A leading colon makes the first number days, so this is 2 days and 10:30, negated by the
    // parentheses.
    EXPECT_EQ(parse("(:2:10:30)"), -(2 * 86400.0 + 37800));
    EXPECT_EQ(parse("12/25/1995 13:05:09"), 2902741509.0);
    EXPECT_TRUE(numIsMissing(parse("")));
    EXPECT_TRUE(numIsMissing(parse("(10:30")));
    EXPECT_TRUE(numIsMissing(parse("banana")));
}

TEST(Dates, FixedPatternParser) {
    auto parse = [](const char *t) { return dateParseFields((const unsigned char *)t, (int32_t)strlen(t)); };
    EXPECT_EQ(parse(":1:02:03:04"), 86400 + 2 * 3600 + 3 * 60 + 4);
    EXPECT_EQ(parse("(:0:01:00)"), -3600);
    EXPECT_EQ(parse("12-25-1995"), 2902694400.0);
    // After a date the leading colon introduces the clock time, not days. 1:05 PM adds 13 hours,
    // and 12:05 AM below counts as hour 0.
    EXPECT_EQ(parse("12/25/95 :1:05 PM"), 2902694400.0 + 13 * 3600 + 5 * 60);
    EXPECT_EQ(parse("12/25/95 :12:05 AM"), 2902694400.0 + 5 * 60);
    EXPECT_TRUE(numIsMissing(parse("0/25/95")));
    // A field of three digits makes the whole text missing instead of being cut or carried over.
    EXPECT_TRUE(numIsMissing(parse(":1:123:00")));
    int32_t h = 0, m = 0, s = 0;
    LongDateRec r = {};
    EXPECT_EQ(dateSetTime(24, 0, 0, &r), 0);
    EXPECT_EQ(dateSetTime(23, 59, 59, &r), 1);
    EXPECT_EQ(r.hour, 23);
    EXPECT_EQ(dateScanFields((const unsigned char *)":1:2", 4, 0, nullptr, nullptr, &h, &m, &s), 1);
    // Here the function tells AM (1) from PM (2), ignoring case and trailing characters; a lone A
    // gives 0.
    EXPECT_EQ(dateMonthFromName((const unsigned char *)"pm"), 2);
    EXPECT_EQ(dateMonthFromName((const unsigned char *)"AMx"), 1);
    EXPECT_EQ(dateMonthFromName((const unsigned char *)"A"), 0);
}

}  // namespace

}  // namespace datestest
