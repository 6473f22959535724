// Gestalt, ticks and the 1904-based date arithmetic.
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "kit/os.h"
#include "kit/quickdraw.h"
#include "os_calendar.h"

namespace {

// Answers system queries from a fixed table, counts sixtieths of a second, and converts between
// calendar fields and seconds since 1904. Both date directions pass through a count of days from
// 1970-01-01, which daysFromCivil and civilFromDays compute, and kUnixTo1904 shifts the epoch. The
// exit procedure is the one piece of state that changes: KitSetExitProc sets it and ExitToShell
// runs it.
struct GestaltAnswer {
    OSType selector;
    int32_t value;
};
const GestaltAnswer kGestalt[] = {
    {kitFourCC("sysv"), 0x0710}, {kitFourCC("scri"), 0x0600}, {kitFourCC("qd  "), 0x0230}, {kitFourCC("fold"), 1},
    {kitFourCC("fs  "), 2},      {kitFourCC("font"), 1},      {kitFourCC("evnt"), 0},      {kitFourCC("rsrc"), 0},
    {kitFourCC("help"), 0},      {kitFourCC("alis"), 0},      {kitFourCC("dbac"), 0},
};

constexpr int64_t kUnixTo1904 = 2082844800;  // seconds from 1904-01-01 to 1970-01-01

}  // namespace

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's method).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Years are counted from March, so the leap day falls at a year's end. For 1970-01-01 the year
    // becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int64_t *y, int64_t *m, int64_t *d) {
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp + (mp < 10 ? 3 : -9);
    *y = yoe + era * 400 + (*m <= 2);
}

// C++ division truncates toward zero, so one is taken off when there is a remainder and the signs
// differ: floorDiv(-1, 12) is 0 - 1. b must not be 0.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

OSErr Gestalt(OSType selector, int32_t *response) {
    for (const GestaltAnswer &g : kGestalt)
        if (g.selector == selector) {
            // A null response only asks whether the selector is known; for an unknown one
            // *response is left as it was.
            if (response) *response = g.value;
            return noErr;
        }
    return gestaltUndefSelectorErr;
}

UInt32 TickCount(void) {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    // Microseconds times 60 over a million: one second gives 60. The count wraps at 32 bits, after
    // about 828 days.
    return UInt32(uint64_t(ns / 1000) * 60 / 1000000);
}

void Delay(int32_t numTicks, UInt32 *finalTicks) {
    // What was drawn before a pause is on the screen during it.
    if (numTicks > 0) QDFlushPortBuffer(nullptr);
    if (numTicks > 0) std::this_thread::sleep_for(std::chrono::microseconds(int64_t(numTicks) * 1000000 / 60));
    if (finalTicks) *finalTicks = TickCount();
}

void GetDateTime(UInt32 *secs) {
    std::time_t t = std::time(nullptr);
    std::tm local;
#ifdef _WIN32
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    int64_t days = daysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    int64_t s = days * 86400 + local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + kUnixTo1904;
    if (secs) *secs = UInt32(uint64_t(s));
}

void Secs2Date(UInt32 secs, DateTimeRec *d) {
    int64_t s = int64_t(secs) - kUnixTo1904;
    // Times before 1970 are negative here, and rounding down keeps rest within 0 to 86399.
    int64_t days = floorDiv(s, 86400), rest = s - days * 86400;
    int64_t y, m, dd;
    civilFromDays(days, &y, &m, &dd);
    d->year = int16_t(y);
    d->month = int16_t(m);
    d->day = int16_t(dd);
    d->hour = int16_t(rest / 3600);
    d->minute = int16_t(rest / 60 % 60);
    d->second = int16_t(rest % 60);
    // Sunday is 1. Seconds 0 gives days -24107, whose remainder is -6, so the result is 5 + 1 = 6,
    // a Friday.
    d->dayOfWeek = int16_t((days % 7 + 7 + 4) % 7 + 1);  // 1970-01-01 was a Thursday
}
void SecondsToDate(UInt32 secs, DateTimeRec *d) { Secs2Date(secs, d); }

void Date2Secs(const DateTimeRec *d, UInt32 *secs) {
    // A month outside 1 to 12 carries into the year: month 13 becomes January of the next year,
    // month 0 December of the year before. The day is added as an offset, so it may run past the
    // month's end too.
    int64_t m0 = int64_t(d->month) - 1;
    int64_t y = d->year + floorDiv(m0, 12);
    int64_t m = m0 - floorDiv(m0, 12) * 12 + 1;
    int64_t days = daysFromCivil(y, m, 1) + d->day - 1;
    int64_t s = days * 86400 + int64_t(d->hour) * 3600 + int64_t(d->minute) * 60 + d->second + kUnixTo1904;
    *secs = UInt32(uint64_t(s));
}
void DateToSeconds(const DateTimeRec *d, UInt32 *secs) { Date2Secs(d, secs); }

static KitExitProc gExitProc;

KitExitProc KitSetExitProc(KitExitProc proc) {
    // There is a single slot; the old procedure is returned so that the caller can put it back or
    // call it.
    KitExitProc old = gExitProc;
    gExitProc = proc;
    return old;
}

void ExitToShell(void) {
    if (KitExitProc p = gExitProc) p();
    std::exit(0);
}
