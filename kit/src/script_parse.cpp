// StringToDate and StringToTime: scanning typed dates and times.
#include "kit/script.h"

#include <cstring>
#include <ctime>

static const char *const kMonthNames[12] = {"january", "february", "march",     "april",   "may",      "june",
                                            "july",    "august",   "september", "october", "november", "december"};
static const char *const kDayNames[7] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};

struct Scan {
    const unsigned char *p;
    int32_t n, i;
    bool more() const { return i < n; }
    unsigned char c() const { return i < n ? p[i] : 0; }
    void blanks() {
        while (i < n && (p[i] == ' ' || p[i] == '\t')) ++i;
    }
};

static bool readNumber(Scan &s, int32_t *v, int *digits) {
    *v = 0;
    *digits = 0;
    while (s.more() && kitMacIsDigit(s.c())) {
        if (*digits < 9) *v = *v * 10 + (s.c() - '0');
        ++*digits;
        ++s.i;
    }
    return *digits > 0;
}

// Index of the name a word names, by its full text or at least its first
// three letters; -1 when none.
static int matchName(const unsigned char *w, int len, const char *const *names, int count) {
    if (len < 3) return -1;
    for (int k = 0; k < count; ++k) {
        int nl = (int)strlen(names[k]);
        if (len > nl) continue;
        int j = 0;
        while (j < len && kitMacLower(w[j]) == (unsigned char)names[k][j]) ++j;
        if (j == len) return k;
    }
    return -1;
}

static int currentYear() {
    time_t t = time(nullptr);
    struct tm *tm = localtime(&t);
    return tm ? tm->tm_year + 1900 : 2000;
}

static int fullYear(int32_t y, int digits) {
    if (digits <= 2) return y < 11 ? 2000 + y : 1900 + y;
    return y;
}

static int daysInMonth(int y, int m) {
    static const int d[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : d[m - 1];
}

static bool isDateSep(unsigned char c) { return c == '/' || c == '-' || c == '.' || c == ','; }

StringToDateStatus StringToDate(const char *textPtr, int32_t textLen, DateCachePtr theCache, int32_t *lengthUsed,
                                LongDateRec *rec) {
    Scan s{(const unsigned char *)textPtr, textLen < 0 ? 0 : textLen, 0};
    const Intl0Rec *it = (const Intl0Rec *)*GetIntlResource(0);
    int32_t num[3];
    int numDigits[3], nNums = 0, month = 0, weekday = 0;
    int32_t used = 0;
    unsigned char lastSep = 0;
    uint16_t status = 0;
    bool sepPending = false;
    *lengthUsed = 0;
    while (s.more() && nNums + (month ? 1 : 0) < 3) {
        s.blanks();
        unsigned char c = s.c();
        if (kitMacIsDigit(c)) {
            if (nNums == 3) break;
            readNumber(s, &num[nNums], &numDigits[nNums]);
            ++nNums;
            used = s.i;
            sepPending = false;
        } else if (kitMacIsLetter(c)) {
            int start = s.i;
            while (s.more() && kitMacIsLetter(s.c())) ++s.i;
            int len = s.i - start;
            int m = matchName(s.p + start, len, kMonthNames, 12);
            int d = matchName(s.p + start, len, kDayNames, 7);
            if (m >= 0 && !month) {
                month = m + 1;
            } else if (d >= 0 && !weekday) {
                weekday = d + 1;
            } else {
                s.i = start;
                break;
            }
            if (s.c() == '.') ++s.i;  // "Dec."
            used = s.i;
            sepPending = false;
        } else if (isDateSep(c) && s.more()) {
            if (sepPending) status |= tooManySeps;
            if (c != ',' && nNums > 0 && !month) {
                if (c != it->dateSep) status |= sepNoIntlSep;
                if (lastSep && c != lastSep) status |= sepNotConsistent;
                lastSep = c;
            }
            sepPending = true;
            ++s.i;
        } else {
            break;
        }
    }
    int year, mon, day;
    if (month) {
        mon = month;
        if (nNums == 0) return dateTimeNotFound;
        if (nNums == 1 || num[0] > 31) {
            int dayIdx = nNums == 1 ? 0 : 1;
            day = num[dayIdx];
            year = nNums == 1 ? currentYear() : fullYear(num[0], numDigits[0]);
        } else {
            day = num[0];
            year = fullYear(num[1], numDigits[1]);
        }
        status |= longDateFound;
    } else if (nNums >= 2) {
        int order = it->dateOrder < 6 ? it->dateOrder : (int)mdy;
        // Positions of month, day and year among the numbers, by order.
        static const int pos[6][3] = {{0, 1, 2}, {1, 0, 2}, {1, 2, 0}, {0, 2, 1}, {2, 0, 1}, {2, 1, 0}};
        if (nNums == 2) {
            bool monthFirst = order == mdy || order == ymd || order == myd;
            mon = monthFirst ? num[0] : num[1];
            day = monthFirst ? num[1] : num[0];
            year = currentYear();
        } else {
            mon = num[pos[order][0]];
            day = num[pos[order][1]];
            year = fullYear(num[pos[order][2]], numDigits[pos[order][2]]);
        }
    } else {
        return dateTimeNotFound;
    }
    if (mon < 1 || mon > 12 || day < 1 || year < 1 || year > 32767 || day > daysInMonth(year, mon))
        return dateTimeInvalid;
    rec->year = (int16_t)year;
    rec->month = (int16_t)mon;
    rec->day = (int16_t)day;
    if (weekday) rec->dayOfWeek = (int16_t)weekday;
    *lengthUsed = used;
    Scan rest{s.p, s.n, used};
    rest.blanks();
    if (rest.more()) status |= leftOverChars;
    return status;
}

// An AM or PM word of itl0 at the scan point; 1 morning, 2 evening, 0 none.
static int readMeridian(Scan &s, const Intl0Rec *it) {
    for (int k = 0; k < 2; ++k) {
        const unsigned char *w = k ? it->eveStr : it->mornStr;
        int len = 0;
        while (len < 4 && w[len]) ++len;
        if (len == 0 || s.i + len > s.n) continue;
        int j = 0;
        while (j < len && kitMacUpper(s.p[s.i + j]) == kitMacUpper(w[j])) ++j;
        if (j == len && !(s.i + len < s.n && kitMacIsLetter(s.p[s.i + len]))) {
            s.i += len;
            return k + 1;
        }
    }
    return 0;
}

StringToDateStatus StringToTime(const char *textPtr, int32_t textLen, DateCachePtr theCache, int32_t *lengthUsed,
                                LongDateRec *rec) {
    Scan s{(const unsigned char *)textPtr, textLen < 0 ? 0 : textLen, 0};
    const Intl0Rec *it = (const Intl0Rec *)*GetIntlResource(0);
    unsigned char sep = it->timeSep ? it->timeSep : ':';
    int32_t f[3] = {0, 0, 0};
    int digits, nf = 0;
    *lengthUsed = 0;
    s.blanks();
    if (!readNumber(s, &f[0], &digits) || digits > 2) return dateTimeNotFound;
    nf = 1;
    while (nf < 3 && s.c() == sep && s.i + 1 < s.n && kitMacIsDigit(s.p[s.i + 1])) {
        ++s.i;
        readNumber(s, &f[nf], &digits);
        if (digits > 2) return dateTimeInvalid;
        ++nf;
    }
    int32_t used = s.i;
    Scan m = s;
    m.blanks();
    int mer = readMeridian(m, it);
    if (mer) used = m.i;
    else if (nf == 1) return dateTimeNotFound;
    int h = f[0];
    if (mer) {
        if (h < 1 || h > 12) return dateTimeInvalid;
        h = mer == 1 ? (h == 12 ? 0 : h) : (h == 12 ? 12 : h + 12);
    }
    if (h > 23 || f[1] > 59 || f[2] > 59) return dateTimeInvalid;
    rec->hour = (int16_t)h;
    rec->minute = (int16_t)f[1];
    rec->second = (int16_t)f[2];
    rec->pm = h >= 12;
    *lengthUsed = used;
    Scan rest{s.p, s.n, used};
    rest.blanks();
    return rest.more() ? leftOverChars : 0;
}
