// Calendar of the status-bar clock. Day 0 is 1904-01-01; every multiple of
// 4000 is a common year, as the clock has always counted.
#include "host/logic/calendar.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Converts between seconds and calendar fields by way of a day number, then turns the fields into
// text. calToSeconds builds the day number from calYearBase and the month table, and
// calFromSeconds undoes this by estimating the year and correcting it. The calFrom constructors
// run both in turn to fill in the derived fields. Formatting maps a code to a pattern and expands
// it piece by piece into a bounded buffer. The tables are constant and no state is kept between
// calls.
static const int32_t calMonthLen[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Counts for a common year; calToSeconds adds the leap day itself from March on.
static const int32_t calDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
static const int64_t calDay0 = 695421;  // calYearBase(1904) + 1

bool calIsLeapYear(int32_t year) {
    // Must come before the test for 400, which also divides 4000. So 2000 is a leap year, while
    // 1900 and 4000 are not.
    if (year % 4000 == 0) return false;
    if (year % 400 == 0) return true;
    if (year % 100 == 0) return false;
    return year % 4 == 0;
}

// The day number of the last day before year y, counted as if a common year 0 came first:
// calYearBase(1) is 365, so 1 January of year 1 is day 366.
int64_t calYearBase(int64_t y) { return 365 * y + (y - 1) / 4 - (y - 1) / 100 + (y - 1) / 400 - (y - 1) / 4000; }

static int32_t calYearLength(int32_t y) { return calIsLeapYear(y) ? 366 : 365; }

// Fields may lie outside their usual ranges: the month is carried into the year here, and the day
// and time are simply added up. The weekday, yearDay and week fields are not read.
double calToSeconds(const CalDateTime *t) {
    int64_t y = int64_t(t->year) + 1900;
    int64_t m = t->month;
    if (m >= 12) {
        y += m / 12;
        m %= 12;
    } else if (m < 0) {
        // Rounds up to whole years, so that m ends in 0 to 11: month -1 goes back one year and
        // becomes 11, and -12 goes back one year and becomes 0.
        int64_t back = (-m + 11) / 12;
        y -= back;
        m += back * 12;
    }
    int64_t days = calYearBase(y) - calDay0 + calDaysBefore[m] + t->day;
    if (m >= 2 && calIsLeapYear(int32_t(y))) days += 1;
    return double(days) * 86400.0 + double(t->hour) * 3600.0 + double(t->minute) * 60.0 + double(t->second);
}

void calFromSeconds(double seconds, CalDateTime *t) {
    // 695421 days of 86400 seconds, which moves the origin from 1904 to the day numbers of
    // calYearBase. The sum is positive after the clamp, so truncation rounds down: -0.5 becomes
    // 23:59:59 on 31 December 1903.
    double s = seconds + 60084374400.0;
    // Outside year 1 .. about 30 million the fields would not fit: clamp.
    if (!std::isfinite(s) || s < 86400.0) s = 86400.0;
    if (s > 1.0e15) s = 1.0e15;
    int64_t n = int64_t(s / 86400.0);
    int64_t secOfDay = int64_t(s - double(n) * 86400.0);
    if (secOfDay < 0) secOfDay = 0;
    if (secOfDay > 86399) secOfDay = 86399;
    // Day 695421 gives 6 here and is stored as 5, a Friday, which 1 January 1904 was.
    int32_t weekday = int32_t((n + 6) % 7 + 1);
    // Takes out the leap days so that a division by 365 estimates the year; the steps below
    // correct it.
    int64_t e = n - n / 1461 + n / 36525 - n / 146100;
    int32_t y = int32_t((e + n / 1461000) / 365);
    int64_t d = n - calYearBase(y);
    // The estimate can be a year late. For 31 December 1904, n is 695786 and y comes out as 1905
    // with d = 0; going back a year gives day 366 of 1904.
    if (d <= 0) {
        y -= 1;
        d += calYearLength(y);
    }
    while (d > calYearLength(y)) {  // the estimate may fall one year short
        d -= calYearLength(y);
        y += 1;
    }
    int32_t yearDay = int32_t(d);
    int32_t m = 0;
    // Takes off whole months until d fits. Day 60 of a leap year leaves 29 after January, which
    // fits February. December needs no test, as d is within the year.
    while (m < 11) {
        int32_t len = calMonthLen[m] + (m == 1 && calIsLeapYear(y) ? 1 : 0);
        if (len >= d) break;
        d -= len;
        m++;
    }
    t->second = int32_t(secOfDay % 60);
    t->minute = int32_t((secOfDay % 3600) / 60);
    t->hour = int32_t(secOfDay / 3600);
    t->day = int32_t(d);
    t->month = m;
    t->year = y - 1900;
    t->weekday = weekday - 1;
    t->yearDay = yearDay - 1;
    t->isDst = 0;
    // Weeks are blocks of seven days from 1 January, whatever the weekday: days 1 to 7 are week 1,
    // day 8 starts week 2.
    t->week = (yearDay - 1) / 7 + 1;
}

void calFromDateTime(CalDateTime *t, int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                     int32_t second) {
    t->second = second;
    t->minute = minute;
    t->hour = hour;
    t->day = day;
    t->month = month - 1;
    t->year = year - 1900;
    // Placeholders only; the round trip at the end replaces them and also normalizes the date, so
    // 30 February 2023 becomes 2 March.
    t->weekday = 1;
    t->yearDay = 1;
    t->isDst = 0;
    t->week = 1;
    calFromSeconds(calToSeconds(t), t);
}

void calFromDate(CalDateTime *t, int32_t year, int32_t month, int32_t day) {
    calFromDateTime(t, year, month, day, 0, 0, 0);
}

void calInitSeconds(CalDateTime *t, double seconds) { calFromSeconds(seconds, t); }

double calDateSeconds(int32_t year, int32_t month, int32_t day) {
    CalDateTime t;
    calFromDate(&t, year, month, day);
    return calToSeconds(&t);
}

int32_t calYear(const CalDateTime *t) { return t->year + 1900; }
int32_t calMonth(const CalDateTime *t) { return t->month + 1; }
int32_t calDay(const CalDateTime *t) { return t->day; }
int32_t calHour(const CalDateTime *t) { return t->hour; }
int32_t calMinute(const CalDateTime *t) { return t->minute; }
int32_t calSecond(const CalDateTime *t) { return t->second; }

// The format of each code. "#" drops leading zeros and selects the long
// forms of %x and %c, as the Windows C library does.
static const char *calFormatOf(int32_t code) {
    switch (code) {
        case 101: return "%x";
        case 102: return "%#x";
        case 103: return "%a, %b %#d, %Y";
        case 105: return "%x %H:%M";
        case 106: return "%c";
        case 107: return "%x %I:%M %p";
        case 108: return "%#j:%H:%M";
        case 109: return "%#j:%T";
        case 110: return "%H:%M";
        case 111: return "%H:%M:%S";
        case 112: return "%I:%M %p";
        case 113: return "%I:%M:%S %p";
        default: return "%#c";
    }
}

static const char *const calDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                           "Thursday", "Friday", "Saturday"};
static const char *const calMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                              "July",    "August",   "September", "October", "November", "December"};

// Output position in a caller's buffer: len leaves out the NUL and stays below cap, and the text
// is terminated after each calPut. What does not fit is dropped silently.
struct CalOut {
    char *buf;
    int32_t len;
    int32_t cap;
};

static void calPut(CalOut *o, const char *s) {
    while (*s && o->len < o->cap - 1) o->buf[o->len++] = *s++;
    o->buf[o->len] = 0;
}

static void calPutNum(CalOut *o, int32_t v, int32_t width, bool noZeros) {
    char tmp[16];
    if (noZeros) std::snprintf(tmp, sizeof tmp, "%d", v);
    else std::snprintf(tmp, sizeof tmp, "%0*d", width, v);
    calPut(o, tmp);
}

// Declared ahead because the two functions call each other: %c, %x and %T expand to patterns of
// their own. Those patterns contain none of the three, so the nesting ends after one level.
static void calPutPart(CalOut *o, const CalDateTime *t, char c, bool alt);

static void calPutFormat(CalOut *o, const CalDateTime *t, const char *f) {
    for (; *f; f++) {
        // A percent sign at the very end is copied as it stands.
        if (*f != '%' || !f[1]) {
            char one[2] = {*f, 0};
            calPut(o, one);
            continue;
        }
        f++;
        bool alt = false;
        if (*f == '#' && f[1]) {
            alt = true;
            f++;
        }
        calPutPart(o, t, *f, alt);
    }
}

// Brings a value outside the table back into it, negative ones too: -1 of 7 gives 6.
static int32_t calIndex(int32_t v, int32_t n) { return ((v % n) + n) % n; }

static void calPutPart(CalOut *o, const CalDateTime *t, char c, bool alt) {
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    int32_t hour12 = t->hour % 12 == 0 ? 12 : t->hour % 12;
    switch (c) {
        case 'a': {
            char s[4] = {0};
            std::memcpy(s, calDayNames[calIndex(t->weekday, 7)], 3);
            calPut(o, s);
            break;
        }
        case 'A': calPut(o, calDayNames[calIndex(t->weekday, 7)]); break;
        case 'b': {
            char s[4] = {0};
            std::memcpy(s, calMonthNames[calIndex(t->month, 12)], 3);
            calPut(o, s);
            break;
        }
        case 'B': calPut(o, calMonthNames[calIndex(t->month, 12)]); break;
        case 'c': calPutFormat(o, t, alt ? "%A, %B %#d, %Y, %H:%M:%S" : "%m/%d/%y %H:%M:%S"); break;
        case 'x': calPutFormat(o, t, alt ? "%A, %B %#d, %Y" : "%m/%d/%y"); break;
        case 'd': calPutNum(o, t->day, 2, alt); break;
        case 'H': calPutNum(o, t->hour, 2, alt); break;
        case 'I': calPutNum(o, hour12, 2, alt); break;
        case 'j': calPutNum(o, t->yearDay + 1, 3, alt); break;
        case 'm': calPutNum(o, t->month + 1, 2, alt); break;
        case 'M': calPutNum(o, t->minute, 2, alt); break;
        case 'S': calPutNum(o, t->second, 2, alt); break;
        case 'p': calPut(o, t->hour < 12 ? "AM" : "PM"); break;
        case 'T': calPutFormat(o, t, "%H:%M:%S"); break;
        case 'y': calPutNum(o, calIndex(t->year + 1900, 100), 2, alt); break;
        case 'Y': calPutNum(o, t->year + 1900, 1, true); break;
        case '%': calPut(o, "%"); break;
        default: break;
    }
}

int32_t calFormatRecord(const CalDateTime *t, char *buf, int32_t code) {
    // The capacity is fixed, so buf must have 256 bytes whatever the code.
    CalOut o = {buf, 0, 256};
    buf[0] = 0;
    calPutFormat(&o, t, calFormatOf(code));
    return o.len;
}

int32_t calFormat(double seconds, char *buf, int32_t code) {
    CalDateTime t;
    calFromSeconds(seconds, &t);
    return calFormatRecord(&t, buf, code);
}

int32_t calTimeParts(double seconds, int32_t *hour, int32_t *minute, int32_t *second) {
    CalDateTime t;
    calFromSeconds(seconds, &t);
    *hour = t.hour;
    *minute = t.minute;
    *second = t.second;
    return t.second;
}
