// Dates and times over the kit's long-date calls and international
// utilities: conversions, parsing of typed dates, times and durations, the
// date format codes, and the calendar stepping of date axes.
#include "foundation/dates.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "kit/dialog.h"

// Turns dates, times and durations into seconds held in a double, and back into text. Values pass
// through LongDateTime, a sign and magnitude pair, and LongDateRec, the calendar fields; the kit's
// calls convert between those two. dateInitCache has to run first, since it fills the cache and
// date order that dateParseText and dateParseFields read. dateDifference picks a unit and step for
// a span and packs them into a code, which dateTruncateToUnit unpacks, while dateAddInterval moves
// a date by the same unit numbers. Text that cannot be read comes back as the missing value.
static DateCacheRecord gDateCache;
static OSErr gDateCacheStatus = -1;
static int32_t gDateOrder;

void dateInitCache(void) {
    Handle h = GetIntlResource(0);
    // Without the resource the decimal point is left alone and the order keeps its initial 0,
    // which dateParseFields reads as month, day, year.
    if (h && *h) {
        const Intl0Rec *r = (const Intl0Rec *)*h;
        numSetDecimalPoint(r->decimalPt);
        gDateOrder = r->dateOrder;
    }
    gDateCacheStatus = InitDateCache(&gDateCache);
}

int32_t dateOrder(void) { return gDateOrder; }

// ---- conversions --------------------------------------------------------

static const double kTwo32 = 4294967296.0;

double dateLongToDouble(const LongDateTime *l) {
    // The top bit of hi is the sign and the other 63 bits are a magnitude, not two's complement:
    // hi 0x80000001 with lo 0 is -4294967296.
    double mag = (double)(l->hi & 0x7FFFFFFFu) * kTwo32 + (double)l->lo;
    return (l->hi & 0x80000000u) ? -mag : mag;
}

void dateDoubleToLong(double v, LongDateTime *l) {
    bool negative = v < 0;
    double mag = std::fabs(v);
    // Written as a negated test so that a NaN is capped too. The cap is the last double below 2 to
    // the 63rd, which keeps the magnitude out of the sign bit of hi.
    if (!(mag < 9.2233720368547758e18)) mag = 9.2233720368547748e18;  // the largest magnitude the form holds
    double hi = std::floor(mag / kTwo32);
    l->hi = (uint32_t)hi | (negative ? 0x80000000u : 0);
    l->lo = (uint32_t)std::trunc(mag - hi * kTwo32);
}

double dateRecToSeconds(LongDateRec *r) {
    LongDateTime l;
    LongDateToSeconds(r, &l);
    return dateLongToDouble(&l);
}

int32_t dateFromSeconds(double v, LongDateRec *r) {
    LongDateTime l;
    dateDoubleToLong(v, &l);
    LongSecondsToDate(&l, r);
    return 1;
}

double dateFromParts(int32_t month, int32_t day, int32_t year, int32_t hour, int32_t minute, int32_t second) {
    // Years 0 to 10 become 2000 to 2010 and 11 to 99 become 1911 to 1999; from 100 on the year is
    // taken as written.
    if (year < 11) year += 2000;
    else if (year <= 99) year += 1900;
    double adjust = 0;
    // Day 0 is the day before the first: month 3, day 0, year 2004 is taken as 1 March less 86400
    // seconds, which is 29 February.
    if (day == 0) {
        day = 1;
        adjust = -86400;
    }
    LongDateRec r;
    memset(&r, 0, sizeof r);
    r.year = (int16_t)year;
    r.month = (int16_t)month;
    r.day = (int16_t)day;
    r.hour = (int16_t)hour;
    r.minute = (int16_t)minute;
    r.second = (int16_t)second;
    return dateRecToSeconds(&r) + adjust;
}

double dateComposeSeconds(int32_t negative, int32_t days, int32_t hours, int32_t minutes, int32_t seconds) {
    double v = days * 86400.0 + hours * 3600.0 + minutes * 60.0 + seconds;
    return negative == 1 ? -v : v;
}

// ---- scanning helpers ---------------------------------------------------

void dateSkipBlanks(const unsigned char **p) {
    while (**p == ' ') ++*p;
}

int32_t dateReadNumber(const unsigned char **p) {
    int32_t v = 0;
    while (**p >= '0' && **p <= '9') {
        // From 100000000 on, further digits are consumed but not added, so the result stays within
        // 999999999. No digits at all also gives 0.
        if (v < 100000000) v = v * 10 + (**p - '0');
        ++*p;
    }
    return v;
}

// Recognizes AM as 1 and PM as 2, in capitals or small letters, and no month names.
int32_t dateMonthFromName(const unsigned char *c) {
    bool m = c[0] && (c[1] == 'M' || c[1] == 'm');
    if ((c[0] == 'A' || c[0] == 'a') && m) return 1;
    if ((c[0] == 'P' || c[0] == 'p') && m) return 2;
    return 0;
}

int32_t dateSetTime(int32_t hour, int32_t minute, int32_t second, LongDateRec *r) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return 0;
    r->hour = (int16_t)hour;
    r->minute = (int16_t)minute;
    r->second = (int16_t)second;
    return 1;
}

// A NUL-terminated copy of at most 255 characters.
static void dateCopyText(const unsigned char *chars, int32_t len, unsigned char *buf) {
    int32_t n = len < 0 ? 0 : (len > 255 ? 255 : len);
    memcpy(buf, chars, (size_t)n);
    buf[n] = 0;
}

// ---- international scan -------------------------------------------------

static void clearTime(LongDateRec *r) { r->hour = r->minute = r->second = 0; }

// Scans the text both as a date and as a time, keeps the reading with the lower status (the date
// on a tie), then reads what that one left over as the other kind. The result joins the status
// bits of both. On an early fatal return *used is not written, so the caller sets it beforehand.
uint16_t dateParseIntl(const unsigned char *chars, int32_t len, DateCachePtr cache, int32_t *used, LongDateRec *r) {
    const char *text = (const char *)chars;
    LongDateRec dr, tr;
    memset(&dr, 0, sizeof dr);
    memset(&tr, 0, sizeof tr);
    int32_t usedD = 0, usedT = 0;
    uint16_t ds = StringToDate(text, len, cache, &usedD, &dr);
    uint16_t ts = StringToTime(text, len, cache, &usedT, &tr);
    memset(r, 0, sizeof *r);
    if (ts < ds) {
        if (ts & fatalDateTime) return ts;
        r->hour = tr.hour;
        r->minute = tr.minute;
        r->second = tr.second;
        r->pm = tr.pm;
        *used = usedT;
        if (!(ts & leftOverChars)) return ts;
        ts &= (uint16_t)~leftOverChars;
        int32_t more = 0;
        memset(&dr, 0, sizeof dr);
        ds = StringToDate(text + usedT, len - usedT, cache, &more, &dr);
        r->year = dr.year;
        r->month = dr.month;
        r->day = dr.day;
        r->dayOfWeek = dr.dayOfWeek;
        *used = usedT + more;
        return (uint16_t)(ts | ds);
    }
    if (ds & fatalDateTime) return ds;
    *r = dr;
    clearTime(r);
    *used = usedD;
    if (!(ds & leftOverChars)) return ds;
    ds &= (uint16_t)~leftOverChars;
    int32_t at = usedD;
    // Only this exact pair of complaints is forgiven, and only when a blank or colon follows the
    // date. Left in place, the bits would go into the returned status, which dateParseText tests.
    if (ds == (sepNoIntlSep | sepNotConsistent) && at < len && (chars[at] == ' ' || chars[at] == ':')) ds = 0;
    while (at < len && chars[at] == ' ') ++at;
    if (at < len && chars[at] == ':') ++at;
    int32_t more = 0;
    memset(&tr, 0, sizeof tr);
    ts = StringToTime(text + at, len - at, cache, &more, &tr);
    if (!(ts & fatalDateTime)) {
        r->hour = tr.hour;
        r->minute = tr.minute;
        r->second = tr.second;
    }
    *used = at + more;
    return (uint16_t)(ds | ts);
}

// Gives the seconds of a date, or a duration when no date is found. Parentheses make a duration
// negative and a leading :days: adds days: (:2:03:00:00) leaves 03:00:00 for the scan and gives
// -(172800 + 10800) = -183600.
double dateParseText(const unsigned char *chars, int32_t len) {
    unsigned char buf[256];
    dateCopyText(chars, len, buf);
    int32_t n = (int32_t)strlen((const char *)buf);
    const unsigned char *p = buf, *end = buf + n;
    if (n == 0) return numMissingValue();
    dateSkipBlanks(&p);
    int32_t negative = 0, days = 0;
    bool hasDays = false;
    if (*p == '(') {
        while (end > p && end[-1] == ' ') --end;
        if (end - p < 2 || end[-1] != ')') return numMissingValue();
        --end;
        negative = 1;
        ++p;
        dateSkipBlanks(&p);
    }
    if (*p == ':') {
        ++p;
        dateSkipBlanks(&p);
        days = dateReadNumber(&p);
        dateSkipBlanks(&p);
        if (*p != ':') return numMissingValue();
        ++p;
        hasDays = true;
    }
    LongDateRec r;
    int32_t used = 0;
    DateCachePtr cache = gDateCacheStatus == 0 ? &gDateCache : nullptr;
    uint16_t st = dateParseIntl(p, (int32_t)(end - p), cache, &used, &r);
    if ((st & fatalDateTime) || (st & leftOverChars) || st >= 16) return numMissingValue();
    // dateParseIntl zeroes the record first, so a month other than 0 shows that a date was found.
    // A sign or a day count is accepted with durations only.
    if (r.month != 0) {
        if (negative || hasDays) return numMissingValue();
        r.era = 0;
        r.dayOfYear = r.weekOfYear = 0;
        return dateRecToSeconds(&r);
    }
    return dateComposeSeconds(negative, days, r.hour, r.minute, r.second);
}

// ---- formatting ---------------------------------------------------------

int32_t dateFormatForWidth(int32_t width) { return width < 16 ? 101 : (width <= 18 ? 103 : 102); }

int32_t dateWidthForFormat(int32_t code) {
    switch (code) {
        case 101: return 10;
        case 103: return 17;
        case 105: return 16;
        case 106: return 20;
        default: return 29;
    }
}

static void appendNumber(StringPtr dst, int64_t v, int32_t minDigits) {
    char buf[32];
    std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
    int32_t n = (int32_t)(r.ptr - buf);
    Str255 t;
    t[0] = 0;
    for (int32_t i = n; i < minDigits; ++i) t[++t[0]] = '0';
    memcpy(t + 1 + t[0], buf, (size_t)n);
    t[0] = (unsigned char)(t[0] + n);
    pstrAppend(dst, t);
}

// Writes :days:hh:mm, with :ss added for form 8 only, and parentheses around a negative value.
// -93784 in form 8 gives (:1:02:03:04); form 7 cuts the seconds without rounding. dateScanFields
// in mode 1 reads this shape.
void dateFormatElapsed(double duration, int32_t form, StringPtr dst) {
    bool negative = duration < 0;
    double d = std::fabs(duration);
    // Keeps the value in the range where a double holds each whole second exactly; a NaN is capped
    // as well.
    if (!(d < 9.0e15)) d = 9.0e15;
    int64_t days = (int64_t)(d / 86400);
    double rest = d - (double)days * 86400;
    int64_t hours = (int64_t)(rest / 3600);
    rest -= (double)hours * 3600;
    int64_t minutes = (int64_t)(rest / 60);
    int64_t seconds = (int64_t)(rest - (double)minutes * 60);
    dst[0] = 0;
    if (negative) pstrAppend(dst, PSTR("("));
    pstrAppend(dst, PSTR(":"));
    appendNumber(dst, days, 1);
    pstrAppend(dst, PSTR(":"));
    appendNumber(dst, hours, 2);
    pstrAppend(dst, PSTR(":"));
    appendNumber(dst, minutes, 2);
    if (form == 8) {
        pstrAppend(dst, PSTR(":"));
        appendNumber(dst, seconds, 2);
    }
    if (negative) pstrAppend(dst, PSTR(")"));
}

void dateJoinDateTime(int32_t form, ConstStr255Param time, StringPtr date) {
    Str255 t;
    pstrCopy(time, t);
    // Form 4 shows no seconds: the text from the second colon to the next blank goes, so 10:30:45
    // PM becomes 10:30 PM.
    if (form == 4) {
        int32_t colons = 0, from = 0;
        for (int32_t i = 1; i <= t[0] && !from; ++i)
            if (t[i] == ':' && ++colons == 2) from = i;
        if (from) {
            int32_t to = from;
            while (to <= t[0] && t[to] != ' ') ++to;
            memmove(t + from, t + to, (size_t)(t[0] - to + 1));
            t[0] = (unsigned char)(t[0] - (to - from));
        }
    }
    pstrAppend(date, PSTR(" "));
    pstrAppend(date, t);
}

// Code 100 lets the width choose. Codes 105 and 106 give date and time, 108 and 109 a duration,
// and the rest pass code - 101 to the kit as its DateForm.
void dateFormatValue(StringPtr dst, double v, int32_t width, int32_t code) {
    if (numIsMissing(v)) {
        numMissingText(dst);
    } else {
        if (code == 100) code = dateFormatForWidth(width);
        int32_t form = code - 101;
        LongDateTime l;
        dateDoubleToLong(v, &l);
        if (form == 4 || form == 5) {
            Str255 time;
            IULDateString(&l, shortDate, dst, nullptr);
            IULTimeString(&l, 1, time, nullptr);
            dateJoinDateTime(form, time, dst);
        } else if (form == 7 || form == 8) {
            dateFormatElapsed(v, form, dst);
        } else {
            IULDateString(&l, (DateForm)form, dst, nullptr);
        }
    }
    // A negative width means no cut; otherwise the missing text is shortened like a date.
    if (width >= 0 && dst[0] > width) dst[0] = (unsigned char)width;
    // The NUL is not counted in the length, and at 255 characters a Str255 has no room for it.
    if (dst[0] < 255) dst[dst[0] + 1] = 0;
}

// ---- calendar stepping --------------------------------------------------

double dateUnitSeconds(int32_t unit) {
    static const double secs[8] = {1, 31536000, 2592000, 604800, 86400, 3600, 60, 1};
    if (unit < 0) return 1;
    if (unit > 7) {
        const uint64_t bits = 0x7FEFFFFFFFFFFFFEull;
        double d;
        memcpy(&d, &bits, sizeof d);
        return d;
    }
    return secs[unit];
}

static int16_t clamp16(int64_t v) { return (int16_t)(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }

// Adds k to a 16-bit field; a sum past the field's range is carried by the
// fixed length of the unit instead, so long steps do not wrap.
double dateAddInterval(double v, int32_t unit, double count) {
    double kd = std::trunc(count);
    if (numIsMissing(v) || numIsMissing(kd)) return v;
    if (unit == 0) return v + kd;
    static const int32_t fixedSecs[8] = {0, 0, 0, 604800, 86400, 3600, 60, 1};
    LongDateRec r;
    dateFromSeconds(v, &r);
    // Bounded before the cast, so that neither the conversion nor the later times 7 for weeks can
    // overflow.
    int64_t k = kd > 1e12 ? (int64_t)1e12 : kd < -1e12 ? (int64_t)-1e12 : (int64_t)kd;
    int16_t *field = nullptr;
    switch (unit) {
        case 1: field = &r.year; break;
        case 2:
            // Whole years go to the year and the rest to the month: -14 gives one year and two
            // months back. A month left outside 1 to 12 is passed on to LongDateToSeconds.
            r.year = clamp16(r.year + k / 12);
            k %= 12;
            field = &r.month;
            break;
        case 3:
            field = &r.day;
            k *= 7;
            break;
        case 4: field = &r.day; break;
        case 5: field = &r.hour; break;
        case 6: field = &r.minute; break;
        case 7: field = &r.second; break;
        default: return dateRecToSeconds(&r);
    }
    int64_t sum = *field + k;
    // Uses kd, the count before weeks became days, because the table's week is already 604800
    // seconds.
    if (unit >= 3 && (sum > 32767 || sum < -32768)) return v + kd * fixedSecs[unit];
    *field = clamp16(sum);
    return dateRecToSeconds(&r);
}

static int32_t stepFor(int64_t c, const int32_t *limits, const int32_t *steps, int32_t n) {
    // Limits must rise, and steps holds one entry more than limits. With {10, 40, 80} and {1, 5,
    // 10, 30}, a count of 45 gives 10 and 80 gives 30.
    for (int32_t i = 0; i < n; ++i)
        if (c < limits[i]) return steps[i];
    return steps[n];
}

// The distance is taken without sign, so the order of the two dates does
// not matter.
int32_t dateDifference(double a, double b, int32_t *code) {
    double diff = std::fabs(std::trunc(a - b));
    int64_t d = diff < 9.0e18 ? (int64_t)diff : (int64_t)9.0e18;
    static const int32_t l4[] = {10, 40, 80}, s4[] = {1, 5, 10, 30};
    static const int32_t lh[] = {10, 18, 24}, sh[] = {1, 3, 6, 12};
    static const int32_t ld[] = {10, 40}, sd[] = {1, 5, 10};
    static const int32_t lm[] = {12}, sm[] = {1, 6};
    // Years are counted below as 360 days, twelve of the 30-day months, so the first span past the
    // 24-month limit counts as 2 years.
    static const int32_t ly[] = {10, 40, 80}, sy[] = {1, 5, 10, 50};
    int32_t unit, step;
    // The first unit whose count is small enough wins. A span of 10800 seconds is 180 minutes,
    // under 360, so the unit is 6 with step 30 and the code is 6 * 256 + 30 = 1566. Weeks are not
    // chosen.
    if (d < 240) unit = 7, step = stepFor(d, l4, s4, 3);
    else if (d / 60 < 360) unit = 6, step = stepFor(d / 60, l4, s4, 3);
    else if (d / 3600 < 48) unit = 5, step = stepFor(d / 3600, lh, sh, 3);
    else if (d / 86400 < 60) unit = 4, step = stepFor(d / 86400, ld, sd, 2);
    else if (d / 2592000 < 24) unit = 2, step = stepFor(d / 2592000, lm, sm, 1);
    else unit = 1, step = stepFor(d / 31104000, ly, sy, 3);
    int32_t c = unit * 256 + step;
    if (code) *code = c;
    return c;
}

// Rounds toward minus infinity for negative values too: -7 with step 5 gives -10, where dropping
// the plain remainder would give -5.
static int16_t roundDown(int16_t v, int32_t step) { return (int16_t)(v - ((v % step) + step) % step); }

double dateTruncateToUnit(double v, int32_t code) {
    int32_t unit = code / 256, step = code % 256;
    // Keeps roundDown from dividing by 0.
    if (step < 1) step = 1;
    LongDateRec r;
    dateFromSeconds(v, &r);
    switch (unit) {
        case 1:
            r.year = roundDown(r.year, step);
            r.month = r.day = 0;
            clearTime(&r);
            break;
        case 2:
            r.month = roundDown(r.month, step);
            r.day = 0;
            clearTime(&r);
            break;
        case 4:
            r.day = roundDown(r.day, step);
            clearTime(&r);
            break;
        case 5:
            r.hour = roundDown(r.hour, step);
            r.minute = r.second = 0;
            break;
        case 6:
            // With code 1566, 10:47:12 becomes 10:30:00.
            r.minute = roundDown(r.minute, step);
            r.second = 0;
            break;
        case 7: r.second = roundDown(r.second, step); break;
        default: break;
    }
    return dateRecToSeconds(&r);
}

// ---- fixed-pattern parser -----------------------------------------------

// At most two digits; a blank ends the number and no digit may follow it.
static bool readSmall(const unsigned char **p, int32_t *v) {
    if (**p < '0' || **p > '9') return false;
    int32_t n = 0, count = 0;
    while (**p >= '0' && **p <= '9') {
        if (++count > 2) return false;
        n = n * 10 + (**p - '0');
        ++*p;
    }
    *v = n;
    return true;
}

static bool expect(const unsigned char **p, unsigned char c) {
    dateSkipBlanks(p);
    if (**p != c) return false;
    ++*p;
    dateSkipBlanks(p);
    return true;
}

// Mode 1 reads a duration, :days:hh:mm with optional parentheses, and mode 0 a time of day, :hh:mm
// with optional AM or PM. Both need the leading colon and allow :ss after the minutes. The outputs
// are written only after the whole text has matched, and null ones are skipped.
int32_t dateScanFields(const unsigned char *chars, int32_t len, int32_t mode, int32_t *negative, int32_t *days,
                       int32_t *hours, int32_t *minutes, int32_t *seconds) {
    unsigned char buf[256];
    dateCopyText(chars, len, buf);
    const unsigned char *p = buf;
    int32_t neg = 0, d = 0, h = 0, m = 0, s = 0;
    dateSkipBlanks(&p);
    if (mode == 1) {
        if (*p == '(') {
            neg = 1;
            ++p;
        }
        if (!expect(&p, ':') || !(*p >= '0' && *p <= '9')) return 0;
        d = dateReadNumber(&p);
    }
    if (!expect(&p, ':') || !readSmall(&p, &h) || !expect(&p, ':') || !readSmall(&p, &m)) return 0;
    dateSkipBlanks(&p);
    if (*p == ':') {
        ++p;
        dateSkipBlanks(&p);
        if (!readSmall(&p, &s)) return 0;
    }
    dateSkipBlanks(&p);
    if (mode == 1 && neg) {
        if (*p != ')') return 0;
        ++p;
    }
    if (mode == 0) {
        int32_t mark = dateMonthFromName(p);
        if (mark) {
            p += 2;
            // 12 AM is hour 0, 12 PM stays 12 and 3 PM becomes 15.
            if (mark == 1 && h == 12) h = 0;
            else if (mark == 2 && h != 12) h += 12;
        }
    }
    dateSkipBlanks(&p);
    if (*p) return 0;
    if (negative) *negative = neg;
    if (days) *days = d;
    if (hours) *hours = h;
    if (minutes) *minutes = m;
    if (seconds) *seconds = s;
    return 1;
}

static bool isDateSep(unsigned char c) { return c == '-' || c == '/' || c == '.'; }

// Tries a duration first, then three nonzero numbers separated by a hyphen, slash or period, then
// a time that begins with a colon. With order 0, 3/4/2004:10:30 PM is 4 March 2004 at 22:30.
double dateParseFields(const unsigned char *chars, int32_t len) {
    int32_t neg, d, h, m, s;
    if (dateScanFields(chars, len, 1, &neg, &d, &h, &m, &s)) return dateComposeSeconds(neg, d, h, m, s);
    if (len >= 24) return numMissingValue();
    unsigned char buf[256];
    dateCopyText(chars, len, buf);
    const unsigned char *p = buf;
    int32_t n[3];
    dateSkipBlanks(&p);
    for (int32_t i = 0; i < 3; ++i) {
        if (i > 0) {
            if (!isDateSep(*p)) return numMissingValue();
            ++p;
        }
        if (*p < '0' || *p > '9') return numMissingValue();
        n[i] = dateReadNumber(&p);
        if (n[i] == 0) return numMissingValue();
    }
    // Positions of month, day and year for each date order.
    static const int8_t order[6][3] = {{0, 1, 2}, {1, 0, 2}, {1, 2, 0}, {0, 2, 1}, {2, 0, 1}, {2, 1, 0}};
    // Order 1 takes 4/3/2004 as month n[1] = 3 and day n[0] = 4. An order outside 0 to 5 counts as
    // 0.
    const int8_t *o = order[gDateOrder >= 0 && gDateOrder < 6 ? gDateOrder : 0];
    int32_t month = n[o[0]], day = n[o[1]], year = n[o[2]];
    h = m = s = 0;
    int32_t rest = (int32_t)(buf + strlen((const char *)buf) - p);
    // A tail of fewer than two characters is not scanned, and the time stays midnight.
    if (rest >= 2 && !dateScanFields(p, rest, 0, nullptr, nullptr, &h, &m, &s)) return numMissingValue();
    return dateFromParts(month, day, year, h, m, s);
}

void dlgSetDateFormat(GrafPort *dialog, int16_t item, double value, int32_t code) {
    Str255 text;
    numFormatDouble(text, value, 35, code);
    pstrTrim(text);
    int16_t type = 0;
    Handle h = nullptr;
    Rect box;
    GetDialogItem(dialog, item, &type, &h, &box);
    // h starts null, so an item that yields no handle is passed over.
    if (h) hostSetDialogItemText(h, text);
}
