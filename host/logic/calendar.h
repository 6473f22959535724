// Calendar of the status-bar clock: seconds since 1904-01-01 00:00:00 in a
// double, split into fields and formatted by a fixed set of format codes.
// Independent of the foundation library's date functions.
#pragma once
#include <cstdint>

// The first nine fields follow the C library's broken-down time.
struct CalDateTime {
    int32_t second;
    int32_t minute;
    int32_t hour;
    int32_t day;      // 1-31
    int32_t month;    // 0-11
    int32_t year;     // less 1900
    int32_t weekday;  // 0 Sunday
    int32_t yearDay;  // 0-based
    int32_t isDst;    // always 0
    int32_t week;     // 1-based
};

bool calIsLeapYear(int32_t year);
int64_t calYearBase(int64_t year);
double calToSeconds(const CalDateTime *t);
void calFromSeconds(double seconds, CalDateTime *t);
void calFromDate(CalDateTime *t, int32_t year, int32_t month, int32_t day);
void calFromDateTime(CalDateTime *t, int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                     int32_t second);
void calInitSeconds(CalDateTime *t, double seconds);
double calDateSeconds(int32_t year, int32_t month, int32_t day);
int32_t calYear(const CalDateTime *t);
int32_t calMonth(const CalDateTime *t);
int32_t calDay(const CalDateTime *t);
int32_t calHour(const CalDateTime *t);
int32_t calMinute(const CalDateTime *t);
int32_t calSecond(const CalDateTime *t);

// Text of the format code (101-113; anything else is the long date and
// time) into buf of 256 bytes; returns the length written.
int32_t calFormatRecord(const CalDateTime *t, char *buf, int32_t code);
int32_t calFormat(double seconds, char *buf, int32_t code);
int32_t calTimeParts(double seconds, int32_t *hour, int32_t *minute, int32_t *second);
// The local time as seconds (the host supplies it on each platform).
double calNow(void);
