// Rules of the program's INI preferences: how each key of [Preferences] and
// [OpenedFiles] is read, checked and written. The profile itself is reached
// through a procedure table, so the same rules run on the Windows profile
// calls and on an in-memory profile in tests.
#pragma once
#include <cstdint>

struct HostProfile {
    // Integer value of the key, or def when missing or not a number.
    int32_t (*getInt)(const char *section, const char *key, int32_t def);
    // Copies the value (or def) into buf, at most size - 1 characters, NUL
    // ended; returns the number of characters copied.
    int32_t (*getString)(const char *section, const char *key, const char *def, char *buf, int32_t size);
    void (*putString)(const char *section, const char *key, const char *value);
};

// Desktop and taskbar rectangles for placing the frame.
struct HostIniRect {
    int32_t left, top, right, bottom;
};

enum : int32_t { iniDefaultPos = int32_t(0x80000000) };  // CW_USEDEFAULT
enum : int16_t { iniDebugAccessCode = 8363 };

// Splits "x,y,w,h" into four integers (missing fields 0).
void iniParseIntList(const char *text, int32_t *out, int32_t count);
// MainWindow rectangle: kept only when it is sane for the desktop; moved off
// the taskbar when one is given (taskbar may be null).
void iniFitMainWindow(int32_t rect[4], const HostIniRect *desktop, const HostIniRect *taskbar);
// Zoomed and MainWindow: returns Zoomed (1 or 0) and fills rect.
int16_t iniRulesReadMainWindow(const HostProfile *p, int32_t rect[4], const HostIniRect *desktop,
                               const HostIniRect *taskbar);
void iniRulesWriteMainWindow(const HostProfile *p, bool zoomed, int32_t left, int32_t top, int32_t width,
                             int32_t height);
// Palette position text: digits and at most two commas, each after a digit.
bool iniPaletteTextOk(const char *text);
void iniRulesReadPalettePos(const HostProfile *p, int16_t index, int16_t *a, int16_t *b, int16_t *c);
void iniRulesWritePalettePos(const HostProfile *p, int16_t index, int16_t a, int16_t b, int16_t c);
void iniPaletteKeyName(int16_t index, char *buf);
// The 16-bit value of an integer key of [Preferences].
int16_t iniRulesReadInt(const HostProfile *p, const char *key, int32_t def);
void iniRulesWriteInt(const HostProfile *p, const char *key, int32_t value);
void iniRulesReadClockPrefs(const HostProfile *p, int16_t *show, int16_t *seconds, int16_t *twelve);
void iniRulesWriteClockPrefs(const HostProfile *p, int16_t show, int16_t seconds, int16_t twelve);
// A text key into a 256-byte buffer; 1 when something was read.
int16_t iniRulesReadText(const HostProfile *p, const char *section, const char *key, char *buf);

// [OpenedFiles] File1 to File4: Windows paths in UTF-8, whose 259
// characters take up to 777 bytes; buf holds iniRecentPathSize bytes.
enum { iniRecentPathSize = 800 };
int16_t iniRulesReadRecentFile(const HostProfile *p, char *buf, int16_t n);
void iniRulesWriteRecentFile(const HostProfile *p, const char *path, int16_t n);
void iniRulesPushRecentFile(const HostProfile *p, const char *path);
// Puts path at the head of the list; true when the list changed.
bool iniRulesRememberRecentFile(const HostProfile *p, const char *path);
// Rewrites a path for display in the File menu ('!' becomes '_', long paths
// lose their middle folders).
void hostShortenRecentPath(char *path);
// NUL-terminated string to Pascal string in place (at most 255 characters).
void hostCStrToPStr(char *s);

// System flags after iniWriteClockPrefs: 0x4 shown, 0x10 seconds, 0x8
// twelve-hour; an argument other than 0 and 1 leaves its flag as it was.
uint32_t iniClockFlagsAfter(uint32_t flags, int16_t show, int16_t seconds, int16_t twelve);
