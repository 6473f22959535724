// The long-date calendar, date and time texts and the itl0 settings.
#include "kit/memory.h"
#include "kit/script.h"
#include "os_calendar.h"

#include <cstdio>
#include <cstring>
#include <ctime>

// Converts between seconds counted from the start of 1904 and calendar fields, and prints dates
// and times in the style of an itl0 record. The text functions split the seconds with
// LongSecondsToDate, choose settings through intl0, format into a local buffer and copy that into
// a Pascal string. The 32-bit versions widen their argument and pass a nil handle, which selects
// the default record. That record is built on first use and shared by later calls.
static const char *const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
static const char *const kDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

static Handle gIntl0;

// Only ID 0 exists. The same handle is returned each time, so a caller's change to the record
// shows in later texts that use the defaults. It is rebuilt if its block is gone.
Handle GetIntlResource(int16_t theID) {
    if (theID != 0) return nil;
    if (gIntl0 && *gIntl0) return gIntl0;
    gIntl0 = NewHandleClear((Size)sizeof(Intl0Rec));
    if (!gIntl0) return nil;
    Intl0Rec *r = (Intl0Rec *)*gIntl0;
    r->decimalPt = '.';
    r->thousSep = ',';
    r->listSep = ';';
    r->currSym1 = '$';
    r->currSym2 = r->currSym3 = ' ';
    r->dateOrder = mdy;
    r->shrtDateFmt = century | mntLdingZ | dayLdingZ;
    r->dateSep = '/';
    r->timeCycle = timeCycle24;
    r->timeFmt = hrLeadingZ | minLeadingZ | secLeadingZ;
    memcpy(r->mornStr, "AM\0\0", 4);
    memcpy(r->eveStr, "PM\0\0", 4);
    r->timeSep = ':';
    r->metricSys = 255;
    r->intl0Vers = 0;
    return gIntl0;
}

Handle IUGetIntl(int16_t theID) { return GetIntlResource(theID); }

// A nil, empty or too small handle is replaced by the default record. The reference points into
// the handle's block, so it holds only while that block stays in place. Without memory an all-zero
// record is used.
static const Intl0Rec &intl0(Handle h) {
    static Intl0Rec fallback;
    if (!h || !*h || GetHandleSize(h) < (Size)sizeof(Intl0Rec)) h = GetIntlResource(0);
    if (!h) return fallback;
    return *(const Intl0Rec *)*h;
}

// ---- calendar -----------------------------------------------------------

static const int64_t kEpoch1904 = -24107;           // daysFromCivil(1904, 1, 1)
// Keeps years between roughly -26,600 and 30,400, so they fit the 16-bit year field.
static const int64_t kMaxSeconds = 900000000000LL;  // about 28,500 years

// The top bit of hi is a sign and the other 63 bits a magnitude, not two's complement: -1 is hi
// 0x80000000 with lo 1.
static int64_t longToSeconds(const LongDateTime *t) {
    uint64_t mag = ((uint64_t)(t->hi & 0x7FFFFFFFu) << 32) | t->lo;
    int64_t s = mag > (uint64_t)kMaxSeconds ? kMaxSeconds : (int64_t)mag;
    return (t->hi & 0x80000000u) ? -s : s;
}

static void secondsToLong(int64_t s, LongDateTime *t) {
    uint64_t mag = s < 0 ? (uint64_t)(-s) : (uint64_t)s;
    t->hi = (uint32_t)(mag >> 32) | (s < 0 ? 0x80000000u : 0);
    t->lo = (uint32_t)mag;
}

void LongDateToSeconds(const LongDateRec *r, LongDateTime *out) {
    int64_t m0 = (int64_t)r->month - 1;
    // Months outside 1 to 12 carry into the year: month 13 of 2000 gives m0 = 12, so year 2001 and
    // month 1; month 0 gives December of the year before.
    int64_t y = r->year + floorDiv(m0, 12);
    int64_t m = m0 - floorDiv(m0, 12) * 12 + 1;
    // Counting on from the first of the month lets any day number carry over, so January 32
    // becomes February 1. Hours, minutes and seconds below carry the same way.
    int64_t days = daysFromCivil(y, m, 1) + r->day - 1 - kEpoch1904;
    int64_t s = days * 86400 + (int64_t)r->hour * 3600 + (int64_t)r->minute * 60 + r->second;
    if (s > kMaxSeconds) s = kMaxSeconds;
    if (s < -kMaxSeconds) s = -kMaxSeconds;
    secondsToLong(s, out);
}

void LongSecondsToDate(const LongDateTime *t, LongDateRec *r) {
    int64_t s = longToSeconds(t);
    // Rounding down keeps rem between 0 and 86399 before 1904 too: -1 second is day -1 with rem
    // 86399, or 23:59:59 on December 31, 1903.
    int64_t days = floorDiv(s, 86400), rem = s - days * 86400;
    int64_t z = days + kEpoch1904, y, m, d;
    civilFromDays(z, &y, &m, &d);
    memset(r, 0, sizeof *r);
    r->year = (int16_t)y;
    r->month = (int16_t)m;
    r->day = (int16_t)d;
    r->hour = (int16_t)(rem / 3600);
    r->minute = (int16_t)(rem / 60 % 60);
    r->second = (int16_t)(rem % 60);
    int64_t wd = (z + 4) % 7;  // 1970-01-01 was a Thursday
    // The remainder is negative for days far enough before 1970 and must be brought into 0 to 6;
    // the stored weekday then runs from 1 for Sunday to 7.
    if (wd < 0) wd += 7;
    r->dayOfWeek = (int16_t)(wd + 1);
    int64_t jan1 = daysFromCivil(y, 1, 1);
    r->dayOfYear = (int16_t)(z - jan1 + 1);
    int64_t jan1wd = ((jan1 + 4) % 7 + 7) % 7;
    // Weeks start on Sunday and week 1 holds January 1. If that is a Saturday, jan1wd is 6:
    // January 1 gives 6 / 7 + 1 = 1 and January 2 gives 7 / 7 + 1 = 2.
    r->weekOfYear = (int16_t)((r->dayOfYear - 1 + jan1wd) / 7 + 1);
    r->pm = r->hour >= 12;
}

// ---- texts --------------------------------------------------------------

static void setPString(Str255 out, const char *s) {
    size_t n = strlen(s);
    if (n > 255) n = 255;
    out[0] = (unsigned char)n;
    memcpy(out + 1, s, n);
}

static void shortDateText(const LongDateRec &r, const Intl0Rec &it, char *buf, size_t size) {
    char f[3][8];
    int yr = (it.shrtDateFmt & century) ? r.year : r.year % 100;
    snprintf(f[0], sizeof f[0], (it.shrtDateFmt & mntLdingZ) ? "%02d" : "%d", r.month);
    snprintf(f[1], sizeof f[1], (it.shrtDateFmt & dayLdingZ) ? "%02d" : "%d", r.day);
    snprintf(f[2], sizeof f[2], (it.shrtDateFmt & century) ? "%d" : "%02d", yr);
    // Each row lists the positions in f, where 0 is month, 1 is day and 2 is year; {2, 0, 1}
    // prints year, month, day. A dateOrder past the table uses the first row.
    static const int order[6][3] = {{0, 1, 2}, {1, 0, 2}, {2, 0, 1}, {0, 2, 1}, {1, 2, 0}, {2, 1, 0}};
    const int *o = order[it.dateOrder < 6 ? it.dateOrder : 0];
    // A zero separator would end the text early, so a slash replaces it.
    char sep = it.dateSep ? (char)it.dateSep : '/';
    snprintf(buf, size, "%s%c%s%c%s", f[o[0]], sep, f[o[1]], sep, f[o[2]]);
}

void IULDateString(const LongDateTime *dateTime, DateForm form, Str255 result, Handle intlHandle) {
    LongDateRec r;
    LongSecondsToDate(dateTime, &r);
    const Intl0Rec &it = intl0(intlHandle);
    const char *month = kMonths[(r.month - 1) % 12], *day = kDays[(r.dayOfWeek - 1) % 7];
    bool monthFirst = it.dateOrder == mdy || it.dateOrder == myd;
    char buf[64];
    // The named-month forms before case 6 take only the field order from the settings; 6 and 9
    // ignore them, and unlisted forms print the short date. Abbreviated names are cut to three
    // letters, as in "Mon, Mar 5, 2001".
    switch (form) {
        case longDate:
            if (monthFirst) snprintf(buf, sizeof buf, "%s, %s %d, %d", day, month, r.day, r.year);
            else snprintf(buf, sizeof buf, "%s, %d %s %d", day, r.day, month, r.year);
            break;
        case abbrevDate:
            if (monthFirst) snprintf(buf, sizeof buf, "%.3s, %.3s %d, %d", day, month, r.day, r.year);
            else snprintf(buf, sizeof buf, "%.3s, %d %.3s %d", day, r.day, month, r.year);
            break;
        case 3:
            if (monthFirst) snprintf(buf, sizeof buf, "%s %d, %d", month, r.day, r.year);
            else snprintf(buf, sizeof buf, "%d %s %d", r.day, month, r.year);
            break;
        case 6: snprintf(buf, sizeof buf, "%04d-%02d-%02d", r.year, r.month, r.day); break;
        case 9: snprintf(buf, sizeof buf, "%d %.3s %d", r.day, month, r.year); break;
        default: shortDateText(r, it, buf, sizeof buf); break;
    }
    setPString(result, buf);
}

void IULTimeString(const LongDateTime *dateTime, Boolean wantSeconds, Str255 result, Handle intlHandle) {
    LongDateRec r;
    LongSecondsToDate(dateTime, &r);
    const Intl0Rec &it = intl0(intlHandle);
    int h = r.hour;
    const unsigned char *suffix = nullptr;
    if (it.timeCycle == timeCycle12 || it.timeCycle == timeCycleZero) {
        // The suffix must be chosen before h is reduced. Midnight and noon then print as 12 under
        // timeCycle12 and as 0 under timeCycleZero.
        suffix = h >= 12 ? it.eveStr : it.mornStr;
        h %= 12;
        if (h == 0 && it.timeCycle == timeCycle12) h = 12;
    }
    char sep = it.timeSep ? (char)it.timeSep : ':';
    char buf[48];
    int n = snprintf(buf, sizeof buf, (it.timeFmt & hrLeadingZ) ? "%02d" : "%d", h);
    n += snprintf(buf + n, sizeof buf - (size_t)n, (it.timeFmt & minLeadingZ) ? "%c%02d" : "%c%d", sep, r.minute);
    if (wantSeconds)
        n += snprintf(buf + n, sizeof buf - (size_t)n, (it.timeFmt & secLeadingZ) ? "%c%02d" : "%c%d", sep, r.second);
    // The precision of 4 bounds the read, since a suffix that fills its four bytes has no
    // terminator.
    if (suffix && suffix[0]) snprintf(buf + n, sizeof buf - (size_t)n, " %.4s", (const char *)suffix);
    setPString(result, buf);
}

// With hi at zero the sign bit is clear, so the full unsigned range counts forward from 1904 into
// 2040.
static void unsignedToLong(uint32_t secs, LongDateTime *t) {
    t->hi = 0;
    t->lo = secs;
}

void IUDateString(uint32_t dateTime, DateForm form, Str255 result) {
    LongDateTime t;
    unsignedToLong(dateTime, &t);
    IULDateString(&t, form, result, nil);
}

void IUTimeString(uint32_t dateTime, Boolean wantSeconds, Str255 result) {
    LongDateTime t;
    unsignedToLong(dateTime, &t);
    IULTimeString(&t, wantSeconds, result, nil);
}

// Only clears the cache; a null pointer is accepted.
OSErr InitDateCache(DateCachePtr theCache) {
    if (theCache) memset(theCache, 0, sizeof *theCache);
    return noErr;
}
