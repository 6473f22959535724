// Operating System Utilities: byte order, Gestalt, ticks, dates.
//
// Random and randSeed belong to QuickDraw (quickdraw.h: Random, qd.randSeed).
#pragma once
#include "kit/types.h"

// Big-endian fields of stored formats, read and written byte by byte.
inline uint16_t kitGetBE16(const void *p) {
    const uint8_t *b = static_cast<const uint8_t *>(p);
    return uint16_t((b[0] << 8) | b[1]);
}
inline uint32_t kitGetBE32(const void *p) {
    const uint8_t *b = static_cast<const uint8_t *>(p);
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}
inline void kitPutBE16(void *p, uint16_t v) {
    uint8_t *b = static_cast<uint8_t *>(p);
    b[0] = uint8_t(v >> 8);
    b[1] = uint8_t(v);
}
inline void kitPutBE32(void *p, uint32_t v) {
    uint8_t *b = static_cast<uint8_t *>(p);
    b[0] = uint8_t(v >> 24);
    b[1] = uint8_t(v >> 16);
    b[2] = uint8_t(v >> 8);
    b[3] = uint8_t(v);
}
inline uint16_t kitSwap16(uint16_t v) { return uint16_t((v << 8) | (v >> 8)); }
inline uint32_t kitSwap32(uint32_t v) { return (v << 24) | ((v & 0xFF00u) << 8) | ((v >> 8) & 0xFF00u) | (v >> 24); }

// Gestalt answers:
//   'sysv' 0x0710   system 7.1, which the program requires (0x0410 or later)
//   'scri' 0x0600   below 7.0, so the program fits its strings itself
//                   rather than through a TruncText that does nothing
//   'qd  ' 0x0230   colour QuickDraw
//   'fold' 1        FindFolder present
//   'fs  ' 2        FSSpec calls present
//   'font' 1        outline fonts
//   'evnt' 0        no Apple events
//   'rsrc' 0        no partial resource reading
//   'help' 0, 'alis' 0, 'dbac' 0   no Help, Alias or Data Access Manager
// Any other selector: gestaltUndefSelectorErr.
OSErr Gestalt(OSType selector, int32_t *response);

// Ticks (1/60 s) of a monotonic clock.
UInt32 TickCount(void);
void Delay(int32_t numTicks, UInt32 *finalTicks);

// Seconds since midnight, 1 January 1904, local time (unsigned, as the
// Toolbox keeps them: they run to February 2040).
struct DateTimeRec {
    int16_t year;
    int16_t month;  // 1 .. 12
    int16_t day;    // 1 .. 31
    int16_t hour;
    int16_t minute;
    int16_t second;
    int16_t dayOfWeek;  // 1 = Sunday
};
void GetDateTime(UInt32 *secs);
void Secs2Date(UInt32 secs, DateTimeRec *d);
void SecondsToDate(UInt32 secs, DateTimeRec *d);
// Fields out of their ranges carry into the next (month 13 is January of
// the next year); dayOfWeek is ignored.
void Date2Secs(const DateTimeRec *d, UInt32 *secs);
void DateToSeconds(const DateTimeRec *d, UInt32 *secs);

// Ends the program (exit status 0). A test may set a procedure that
// ExitToShell calls first, to see the call without the process ending; the
// procedure must not return (a test's throws or jumps), else the program
// ends all the same. Null restores the default; the previous one is returned.
typedef void (*KitExitProc)(void);
KitExitProc KitSetExitProc(KitExitProc proc);
[[noreturn]] void ExitToShell(void);
