// The local time for the clock, read from the system's local calendar.
#include "host/logic/calendar.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <ctime>
#endif

double calNow(void) {
    CalDateTime t;
#ifdef _WIN32
    SYSTEMTIME st;
    GetLocalTime(&st);
    calFromDateTime(&t, st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
#else
    time_t now = time(nullptr);
    struct tm lt;
    localtime_r(&now, &lt);
    calFromDateTime(&t, lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
#endif
    return calToSeconds(&t);
}
