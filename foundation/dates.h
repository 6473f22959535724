// Dates and times: a date is a double of seconds since the start of
// 1 January 1904 (negative before it); a duration uses the same unit; the
// missing value stands for no date. Conversions ride on the kit's long-date
// calls and international utilities (kit/script.h).
#pragma once
#include "kit/script.h"
#include "kit/types.h"

enum : int32_t {
    dateUnitCount = 0,
    dateUnitYear = 1,
    dateUnitMonth = 2,
    dateUnitWeek = 3,
    dateUnitDay = 4,
    dateUnitHour = 5,
    dateUnitMinute = 6,
    dateUnitSecond = 7,
};

void dateInitCache(void);
// The date order of the international settings (0 mdy ... 5 ydm).
int32_t dateOrder(void);
double dateLongToDouble(const LongDateTime *l);
void dateDoubleToLong(double v, LongDateTime *l);
double dateRecToSeconds(LongDateRec *r);
int32_t dateFromSeconds(double v, LongDateRec *r);
double dateFromParts(int32_t month, int32_t day, int32_t year, int32_t hour, int32_t minute, int32_t second);
double dateComposeSeconds(int32_t negative, int32_t days, int32_t hours, int32_t minutes, int32_t seconds);
double dateParseText(const unsigned char *chars, int32_t len);
uint16_t dateParseIntl(const unsigned char *chars, int32_t len, DateCachePtr cache, int32_t *used, LongDateRec *r);
void dateFormatValue(StringPtr dst, double v, int32_t width, int32_t code);
int32_t dateFormatForWidth(int32_t width);
int32_t dateWidthForFormat(int32_t code);
void dateFormatElapsed(double duration, int32_t form, StringPtr dst);
void dateJoinDateTime(int32_t form, ConstStr255Param time, StringPtr date);
double dateUnitSeconds(int32_t unit);
double dateAddInterval(double v, int32_t unit, double count);
int32_t dateDifference(double a, double b, int32_t *code);
double dateTruncateToUnit(double v, int32_t code);
double dateParseFields(const unsigned char *chars, int32_t len);
int32_t dateScanFields(const unsigned char *chars, int32_t len, int32_t mode, int32_t *negative, int32_t *days,
                       int32_t *hours, int32_t *minutes, int32_t *seconds);
int32_t dateSetTime(int32_t hour, int32_t minute, int32_t second, LongDateRec *r);
int32_t dateMonthFromName(const unsigned char *chars);
void dateSkipBlanks(const unsigned char **p);
int32_t dateReadNumber(const unsigned char **p);
// Formats the value with width 35, trims it and makes it the text of the
// dialog's item.
struct GrafPort;
void dlgSetDateFormat(GrafPort *dialog, int16_t item, double value, int32_t code);
