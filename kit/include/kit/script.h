// Script Manager and International Utilities for the Roman script: Mac Roman
// character classes, string comparison and case conversion, date and time
// texts, the long-date calendar and the itl0 number and date settings.
//
// One fixed set of international settings serves both builds (24-hour clock,
// month/day/year with four-digit years), so texts do not depend on the
// machine's locale. The calendar is the proleptic Gregorian one counted in
// seconds from 1 January 1904, without time zones.
#pragma once
#include "kit/types.h"

// ---- Mac Roman character classes --------------------------------------
unsigned char kitMacUpper(unsigned char c);  // keeps diacritics: e-acute -> E-acute
unsigned char kitMacLower(unsigned char c);
unsigned char kitMacStripMark(unsigned char c);  // e-acute -> e, A-ring -> A
bool kitMacIsLetter(unsigned char c);
bool kitMacIsDigit(unsigned char c);

// ---- comparison and case ----------------------------------------------
// -1, 0 or 1 by character codes after folding case and/or marks.
int16_t RelString(ConstStr255Param str1, ConstStr255Param str2, Boolean caseSens, Boolean diacSens);
Boolean EqualString(ConstStr255Param str1, ConstStr255Param str2, Boolean caseSens, Boolean diacSens);
void UprString(Str255 theString, Boolean diacSens);
void UpperString(Str255 theString, Boolean diacSens);
void UpperText(Ptr textPtr, int16_t len);
void LowerText(Ptr textPtr, int16_t len);
// International order: letters alphabetically whatever their case and marks,
// ties broken by marks, then upper case before lower case. -1, 0, 1.
int16_t IUMagString(const void *aPtr, const void *bPtr, int16_t aLen, int16_t bLen);
int16_t IUCompString(ConstStr255Param aStr, ConstStr255Param bStr);
// 0 when the texts are the same, 1 otherwise (case and marks count).
int16_t IUMagIDString(const void *aPtr, const void *bPtr, int16_t aLen, int16_t bLen);
int16_t IUEqualString(ConstStr255Param aStr, ConstStr255Param bStr);

// ---- Script Manager ---------------------------------------------------
enum { smRoman = 0, smSystemScript = -1 };
enum { smSingleByte = 0, smFirstByte = -1, smLastByte = 1, smMiddleByte = 2 };
enum { smScriptMonoFondSize = 78, smScriptSmallFondSize = 82 };
int16_t CharByte(const void *textBuf, int16_t textOffset);
// Verbs 78 and 82 answer font number in the high word, size in the low word.
int32_t GetScript(int16_t script, int16_t verb);
int16_t FontToScript(int16_t fontNumber);

// ---- international resources ------------------------------------------
// Layout of the itl0 resource (byte offsets are the Toolbox's).
struct Intl0Rec {
    unsigned char decimalPt, thousSep, listSep, currSym1, currSym2, currSym3;
    unsigned char currFmt, dateOrder, shrtDateFmt, dateSep, timeCycle, timeFmt;
    unsigned char mornStr[4], eveStr[4];
    unsigned char timeSep, time1Suff, time2Suff, time3Suff, time4Suff;
    unsigned char time5Suff, time6Suff, time7Suff, time8Suff, metricSys;
    int16_t intl0Vers;
};
enum { mdy = 0, dmy = 1, ymd = 2, myd = 3, dym = 4, ydm = 5 };
enum { century = 128, mntLdingZ = 64, dayLdingZ = 32 };
enum { hrLeadingZ = 128, minLeadingZ = 64, secLeadingZ = 32 };
enum { timeCycle24 = 0, timeCycleZero = 1, timeCycle12 = 255 };
// Id 0: a handle to the kit's Intl0Rec (the program may change its fields,
// as a control panel would). Other ids: nil.
Handle GetIntlResource(int16_t theID);
Handle IUGetIntl(int16_t theID);

// ---- dates ------------------------------------------------------------
// The long date form: hi's top bit is the sign, the other 63 bits of hi and
// lo are the magnitude in seconds (sign and magnitude, the form the program
// builds for dates before 1904 as well as after).
struct LongDateTime {
    uint32_t hi;
    uint32_t lo;
};
struct LongDateRec {
    int16_t era, year, month, day, hour, minute, second;
    int16_t dayOfWeek, dayOfYear, weekOfYear, pm, res1, res2, res3;
};
// Fields out of range carry into the next larger one (month 13 is January
// of the next year, day 0 the last day of the month before).
void LongDateToSeconds(const LongDateRec *lDate, LongDateTime *lSecs);
void LongSecondsToDate(const LongDateTime *lSecs, LongDateRec *lDate);

enum { shortDate = 0, longDate = 1, abbrevDate = 2 };
typedef int16_t DateForm;
// Forms: 0 "12/25/1995", 1 "Monday, December 25, 1995", 2 "Mon, Dec 25,
// 1995", 3 "December 25, 1995", 6 "1995-12-25", 9 "25 Dec 1995"; others as 0.
void IULDateString(const LongDateTime *dateTime, DateForm longFlag, Str255 result, Handle intlHandle);
// "13:05" or "13:05:09".
void IULTimeString(const LongDateTime *dateTime, Boolean wantSeconds, Str255 result, Handle intlHandle);
void IUDateString(uint32_t dateTime, DateForm longFlag, Str255 result);
void IUTimeString(uint32_t dateTime, Boolean wantSeconds, Str255 result);

// StringToDate / StringToTime status flags. Unsigned, so that "a lower
// status is a better scan" holds with the fatal bit set.
enum : uint16_t {
    longDateFound = 1,
    leftOverChars = 2,
    sepNoIntlSep = 4,
    fieldOrderNotIntl = 8,
    extraneousStrings = 16,
    tooManySeps = 32,
    sepNotConsistent = 64,
    fatalDateTime = 0x8000,
    tokenErr = 0x8100,
    cantReadUtilities = 0x8200,
    dateTimeNotFound = 0x8400,
    dateTimeInvalid = 0x8800,
};
typedef uint16_t StringToDateStatus;
struct DateCacheRecord {
    int16_t hidden[256];
};
typedef DateCacheRecord *DateCachePtr;
OSErr InitDateCache(DateCachePtr theCache);
// Dates: numbers in the itl0 order split by "/", "-", "." or blanks, or with
// month and weekday names ("Dec 25, 1995", "Monday, 25 December 1995").
// A two-digit year below 11 is 20xx, otherwise 19xx. Times: h:mm[:ss] with
// an optional AM or PM.
StringToDateStatus StringToDate(const char *textPtr, int32_t textLen, DateCachePtr theCache, int32_t *lengthUsed,
                                LongDateRec *dateTime);
StringToDateStatus StringToTime(const char *textPtr, int32_t textLen, DateCachePtr theCache, int32_t *lengthUsed,
                                LongDateRec *dateTime);
