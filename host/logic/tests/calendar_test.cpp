/*
 * Checks the conversion between a count of seconds, whose zero is 1 January 1904, and the fields
 * of a CalDateTime, in both directions. The later tests build dates from parts, step over month
 * ends by adding 86400 seconds, and compare formatted text for one fixed instant. The accessors
 * count months and days from 1, while the fields t.month and t.yearDay count from 0, so expected
 * values depend on which of the two is read.
 */
#include "host/logic/calendar.h"

#include <gtest/gtest.h>

TEST(Calendar, KnownInstants) {
    struct Case {
        double seconds;
        int y, mo, d, h, mi, s, weekday, yearDay;
    } cases[] = {
        {0, 1904, 1, 1, 0, 0, 0, 5, 0},             // a Friday
        {3029529600.0, 2000, 1, 1, 0, 0, 0, 6, 0},  // 96*365+24 days later, a Saturday
        {2082844800.0, 1970, 1, 1, 0, 0, 0, 4, 0},  // the Unix epoch, a Thursday
        {3029529600.0 + 59 * 86400 + 13 * 3600 + 5 * 60 + 9, 2000, 2, 29, 13, 5, 9, 2, 59},
    };
    for (const Case &c : cases) {
        CalDateTime t;
        calFromSeconds(c.seconds, &t);
        EXPECT_EQ(calYear(&t), c.y) << c.seconds;
        EXPECT_EQ(calMonth(&t), c.mo) << c.seconds;
        EXPECT_EQ(calDay(&t), c.d) << c.seconds;
        EXPECT_EQ(calHour(&t), c.h);
        EXPECT_EQ(calMinute(&t), c.mi);
        EXPECT_EQ(calSecond(&t), c.s);
        EXPECT_EQ(t.weekday, c.weekday) << c.seconds;
        EXPECT_EQ(t.yearDay, c.yearDay) << c.seconds;
        EXPECT_EQ(calToSeconds(&t), c.seconds);
    }
}

TEST(Calendar, LeapRules) {
    EXPECT_TRUE(calIsLeapYear(2000));
    EXPECT_FALSE(calIsLeapYear(1900));
    EXPECT_TRUE(calIsLeapYear(1904));
    // The rule tested here departs from the Gregorian one, where 4000 is a leap year; below, the
    // day after 28 February 4000 is therefore 1 March.
    EXPECT_FALSE(calIsLeapYear(4000));
    CalDateTime t;
    calInitSeconds(&t, calDateSeconds(2000, 2, 28) + 86400);
    EXPECT_EQ(calMonth(&t), 2);
    EXPECT_EQ(calDay(&t), 29);
    calInitSeconds(&t, calDateSeconds(4000, 2, 28) + 86400);
    EXPECT_EQ(calMonth(&t), 3);
    EXPECT_EQ(calDay(&t), 1);
    // Day 366 of a leap year is the last day, in week 53.
    calInitSeconds(&t, calDateSeconds(2024, 1, 1) + 365 * 86400.0);
    EXPECT_EQ(calMonth(&t), 12);
    EXPECT_EQ(calDay(&t), 31);
    EXPECT_EQ(t.yearDay, 365);
    EXPECT_EQ(t.week, 53);
}

TEST(Calendar, NormalisesDates) {
    CalDateTime t;
    calFromDate(&t, 2001, 2, 31);  // 31 February 2001 is 3 March
    EXPECT_EQ(calMonth(&t), 3);
    EXPECT_EQ(calDay(&t), 3);
    EXPECT_EQ(t.weekday, 6);                    // a Saturday
    // The surplus months carry into the year: 14 - 12 is February of 2000.
    calFromDateTime(&t, 1999, 14, 1, 0, 0, 0);  // month 14 of 1999
    EXPECT_EQ(calYear(&t), 2000);
    EXPECT_EQ(calMonth(&t), 2);
}

TEST(Calendar, AbsurdSecondsDoNotCrash) {
    CalDateTime t;
    // Infinity only has to be survived; the range checks below read what the second call left in
    // t.
    calFromSeconds(1.0 / 0.0, &t);
    calFromSeconds(-1e300, &t);
    EXPECT_GE(t.month, 0);
    EXPECT_LE(t.month, 11);
}

TEST(Calendar, FormatCodes) {
    // Codes 108 and 109 start with the day of the year counted from 1: 31 + 28 + 14 = 73. The
    // unlisted code 999 yields the same text as 104.
    double at = calDateSeconds(1995, 3, 14) + 13 * 3600 + 5 * 60 + 9;  // a Tuesday
    struct Case {
        int code;
        const char *text;
    } cases[] = {
        {101, "03/14/95"},          {102, "Tuesday, March 14, 1995"},
        {103, "Tue, Mar 14, 1995"}, {104, "Tuesday, March 14, 1995, 13:05:09"},
        {105, "03/14/95 13:05"},    {106, "03/14/95 13:05:09"},
        {107, "03/14/95 01:05 PM"}, {108, "73:13:05"},
        {109, "73:13:05:09"},       {110, "13:05"},
        {111, "13:05:09"},          {112, "01:05 PM"},
        {113, "01:05:09 PM"},       {999, "Tuesday, March 14, 1995, 13:05:09"},
    };
    for (const Case &c : cases) {
        char buf[256];
        int32_t n = calFormat(at, buf, c.code);
        EXPECT_STREQ(buf, c.text) << c.code;
        EXPECT_EQ(n, int32_t(strlen(c.text)));
    }
    int32_t h, m, s;
    EXPECT_EQ(calTimeParts(at, &h, &m, &s), 9);
    EXPECT_EQ(h, 13);
    EXPECT_EQ(m, 5);
}
