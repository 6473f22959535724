// Rules of the INI preferences: defaults, checks and the texts written.
// Nothing is cached; every call goes to the profile.
#include "host/logic/iniprefs.h"

#include <cctype>
#include <cstdio>
#include <cstring>

// Reads and writes the window, palette, clock and recent-file preferences through the caller's
// profile table. Reads fetch text or a number, check it and fall back to defaults; writes format
// the values and store them at once. The recent-file list is kept in numbered keys, so changing
// its order means rewriting entries one by one. The remaining routines work on the caller's data
// alone, fitting a window to the desktop or reshaping a string.
static const char iniPrefs[] = "Preferences";
static const char iniOpened[] = "OpenedFiles";

static int32_t iniParseInt(const char *s, const char **end) {
    int64_t v = 0;
    bool neg = false;
    if (*s == '-' || *s == '+') {
        neg = *s == '-';
        s++;
    }
    while (std::isdigit((unsigned char)*s)) {
        // Stops adding digits once v is past the 32-bit range, so the 64-bit value cannot
        // overflow, while the remaining digits are still skipped. "99999999999" ends up clamped to
        // 0x7FFFFFFF.
        if (v < 0x80000000LL) v = v * 10 + (*s - '0');
        s++;
    }
    if (end) *end = s;
    if (neg) v = -v;
    if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
    if (v < -0x7FFFFFFFLL - 1) v = -0x7FFFFFFFLL - 1;
    return int32_t(v);
}

void iniParseIntList(const char *text, int32_t *out, int32_t count) {
    for (int32_t i = 0; i < count; i++) out[i] = 0;
    const char *s = text;
    for (int32_t i = 0; i < count; i++) {
        out[i] = iniParseInt(s, nullptr);
        // Searches for the comma from the start of the field, so anything after the digits is
        // passed over: "12ab,,7" with a count of 4 gives 12, 0, 7, 0.
        const char *comma = std::strchr(s, ',');
        if (!comma) break;
        s = comma + 1;
    }
}

static int32_t iniMin(int32_t a, int32_t b) { return a < b ? a : b; }
static int32_t iniMax(int32_t a, int32_t b) { return a > b ? a : b; }

static void iniMoveOffTaskbar(int32_t r[4], const HostIniRect *desk, const HostIniRect *tbIn) {
    HostIniRect tb = *tbIn;
    // Cuts the taskbar to the desktop, as its edges may lie slightly outside. The comparisons
    // below need exact edges to tell which side it is docked on.
    tb.left = iniMax(tb.left, 0);
    tb.top = iniMax(tb.top, 0);
    tb.right = iniMin(tb.right, desk->right);
    tb.bottom = iniMin(tb.bottom, desk->bottom);
    // r holds position and size, not edges. 64 bits keep sums such as y + h from overflowing.
    int64_t x = r[0], y = r[1], w = r[2], h = r[3];
    if (tb.top != desk->top) {  // at the bottom
        // d is how far the window reaches below the taskbar's top. With that top at 570, y 100 and
        // h 500 give d 30, and the window moves up to 70. With y 10 and h 580 it cannot move up by
        // 20, so y becomes 0 and h 570.
        int64_t d = y + h - tb.top;
        if (d > 0) {
            if (y - d < 0) {
                y = 0;
                if (h > tb.top) h = tb.top;
            } else {
                y -= d;
            }
        }
    } else if (tb.left != desk->left) {  // at the right
        int64_t d = x + w - tb.left;
        if (d > 0) {
            if (x - d < 0) {
                x = 0;
                if (w > tb.left) w = tb.left;
            } else {
                x -= d;
            }
        }
    } else if (tb.right != desk->right) {  // at the left
        // The window is pushed right and loses only the width that would then pass the desktop's
        // edge: on an 800-wide desktop with a 60-wide taskbar, x 0 and w 800 become 60 and 740.
        if (tb.right > x) {
            x = tb.right;
            int64_t over = x + w - desk->right;
            if (over > 0) w -= over;
        }
    } else if (y < tb.bottom) {  // at the top
        y = tb.bottom;
        int64_t over = y + h - desk->bottom;
        if (over > 0) h -= over;
    }
    r[0] = int32_t(x);
    r[1] = int32_t(y);
    r[2] = int32_t(w);
    r[3] = int32_t(h);
}

void iniFitMainWindow(int32_t r[4], const HostIniRect *desk, const HostIniRect *taskbar) {
    // Position and size are each compared with the desktop but not added up, so a window reaching
    // past the right or bottom edge is kept.
    bool ok = r[0] >= 0 && r[1] >= 0 && r[2] > 50 && r[3] > 50 && desk->right >= r[0] && desk->right >= r[2] &&
              desk->bottom >= r[1] && desk->bottom >= r[3];
    if (!ok) {
        for (int i = 0; i < 4; i++) r[i] = iniDefaultPos;
        return;
    }
    if (taskbar) iniMoveOffTaskbar(r, desk, taskbar);
}

int16_t iniRulesReadMainWindow(const HostProfile *p, int32_t rect[4], const HostIniRect *desktop,
                               const HostIniRect *taskbar) {
    int16_t zoomed = p->getInt(iniPrefs, "Zoomed", 0) == 1 ? 1 : 0;
    char buf[30];
    // The default fails the size check in iniFitMainWindow, so a missing key leads to
    // iniDefaultPos in all four fields.
    p->getString(iniPrefs, "MainWindow", "0,0,0,0", buf, sizeof buf);
    iniParseIntList(buf, rect, 4);
    iniFitMainWindow(rect, desktop, taskbar);
    return zoomed;
}

void iniRulesWriteMainWindow(const HostProfile *p, bool zoomed, int32_t left, int32_t top, int32_t width,
                             int32_t height) {
    // Only the flag is written for a zoomed window, which leaves the last normal rectangle in the
    // profile.
    if (zoomed) {
        p->putString(iniPrefs, "Zoomed", "1");
        return;
    }
    p->putString(iniPrefs, "Zoomed", "0");
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d,%d,%d,%d", left, top, width, height);
    p->putString(iniPrefs, "MainWindow", buf);
}

// An empty text and a trailing comma, as in "5,", both pass; the list parser reads the missing
// numbers as 0. A sign or a blank fails.
bool iniPaletteTextOk(const char *text) {
    int commas = 0;
    bool digitBefore = false;
    for (const char *s = text; *s; s++) {
        if (std::isdigit((unsigned char)*s)) {
            digitBefore = true;
        } else if (*s == ',') {
            if (!digitBefore || ++commas > 2) return false;
            digitBefore = false;
        } else {
            return false;
        }
    }
    return true;
}

void iniPaletteKeyName(int16_t index, char *buf) {
    static const char *const names[3] = {"MarkersPalette", "ColorsPalette", "ToolsPalette"};
    // An index outside 0 to 2 uses the first name. buf needs at least 15 bytes for the longest
    // one.
    std::strcpy(buf, names[index >= 0 && index <= 2 ? index : 0]);
}

static int16_t iniTo16(int32_t v) {
    if (v > 32767) return 32767;
    if (v < -32768) return -32768;
    return int16_t(v);
}

void iniRulesReadPalettePos(const HostProfile *p, int16_t index, int16_t *a, int16_t *b, int16_t *c) {
    *a = *b = *c = 0;
    char key[20], buf[30];
    iniPaletteKeyName(index, key);
    p->getString(iniPrefs, key, "0,0,0", buf, sizeof buf);
    // A rejected text leaves the zeros set at the start.
    if (!iniPaletteTextOk(buf)) return;
    int32_t v[3];
    iniParseIntList(buf, v, 3);
    *a = iniTo16(v[0]);
    *b = iniTo16(v[1]);
    *c = iniTo16(v[2]);
}

void iniRulesWritePalettePos(const HostProfile *p, int16_t index, int16_t a, int16_t b, int16_t c) {
    char key[20], buf[40];
    iniPaletteKeyName(index, key);
    std::snprintf(buf, sizeof buf, "%d,%d,%d", a, b, c);
    p->putString(iniPrefs, key, buf);
}

int16_t iniRulesReadInt(const HostProfile *p, const char *key, int32_t def) {
    // Keeps the low 16 bits instead of clamping as iniTo16 does: 65535 reads as -1 and 40000 as
    // -25536.
    return int16_t(uint16_t(uint32_t(p->getInt(iniPrefs, key, def))));
}

void iniRulesWriteInt(const HostProfile *p, const char *key, int32_t value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", value);
    p->putString(iniPrefs, key, buf);
}

void iniRulesReadClockPrefs(const HostProfile *p, int16_t *show, int16_t *seconds, int16_t *twelve) {
    *show = p->getInt(iniPrefs, "ClockShow", 1) != 0;
    *seconds = p->getInt(iniPrefs, "ClockShowSeconds", 1) != 0;
    *twelve = p->getInt(iniPrefs, "ClockUse12HrFormat", 1) != 0;
}

// Only 1 is stored as on; any other argument, such as 2, is written as "0", whereas the reader
// takes every nonzero number as on.
void iniRulesWriteClockPrefs(const HostProfile *p, int16_t show, int16_t seconds, int16_t twelve) {
    p->putString(iniPrefs, "ClockShow", show == 1 ? "1" : "0");
    p->putString(iniPrefs, "ClockShowSeconds", seconds == 1 ? "1" : "0");
    p->putString(iniPrefs, "ClockUse12HrFormat", twelve == 1 ? "1" : "0");
}

static uint32_t iniFlagAfter(uint32_t flags, uint32_t bit, int16_t arg) {
    if (arg == 1) return flags | bit;
    if (arg == 0) return flags & ~bit;
    return flags;
}

// For example, flags 0x4 with arguments 0, 1 and 2 lose 0x4, gain 0x10 and keep 0x8 clear, giving
// 0x10.
uint32_t iniClockFlagsAfter(uint32_t flags, int16_t show, int16_t seconds, int16_t twelve) {
    flags = iniFlagAfter(flags, 0x4, show);
    flags = iniFlagAfter(flags, 0x10, seconds);
    return iniFlagAfter(flags, 0x8, twelve);
}

int16_t iniRulesReadText(const HostProfile *p, const char *section, const char *key, char *buf) {
    int32_t n = p->getString(section, key, "", buf, 256);
    if (n > 0) {
        buf[n < 255 ? n : 255] = 0;
        return 1;
    }
    buf[0] = 0;
    return 0;
}

static void iniRecentKey(int16_t n, char *key) { std::snprintf(key, 12, "File%d", n); }

int16_t iniRulesReadRecentFile(const HostProfile *p, char *buf, int16_t n) {
    char key[12];
    iniRecentKey(n, key);
    int32_t got = p->getString(iniOpened, key, "", buf, iniRecentPathSize);
    // A count of iniRecentPathSize - 1 means the buffer is full and the path may have been cut, so
    // it is treated like an empty entry.
    if (got > 0 && got < iniRecentPathSize - 1) {
        buf[got] = 0;
        return 1;
    }
    buf[0] = 0;  // empty, or too long to be a path: never a cut one
    return 0;
}

void iniRulesWriteRecentFile(const HostProfile *p, const char *path, int16_t n) {
    char key[12];
    iniRecentKey(n, key);
    p->putString(iniOpened, key, path);
}

void iniRulesPushRecentFile(const HostProfile *p, const char *path) {
    char buf[iniRecentPathSize];
    // Runs from the highest slot down so that each entry is copied before its own slot is
    // overwritten; the old File4 drops out. An entry that cannot be read is not copied and leaves
    // the next slot as it was.
    for (int16_t n = 3; n >= 1; n--) {
        if (iniRulesReadRecentFile(p, buf, n)) iniRulesWriteRecentFile(p, buf, int16_t(n + 1));
    }
    iniRulesWriteRecentFile(p, path, 1);
}

// Reads entries up to the first empty slot, then compares them exactly, including case. With A, B,
// C, D stored, remembering C writes B to File3, A to File2 and C to File1, giving C, A, B, D. A
// path already at the head writes nothing.
bool iniRulesRememberRecentFile(const HostProfile *p, const char *path) {
    char entries[4][iniRecentPathSize];
    int16_t count = 0;
    while (count < 4 && iniRulesReadRecentFile(p, entries[count], int16_t(count + 1))) count++;
    int16_t found = 0;
    for (int16_t i = 0; i < count && !found; i++) {
        if (std::strcmp(entries[i], path) == 0) found = int16_t(i + 1);
    }
    if (found == 1) return false;
    if (found > 1) {
        for (int16_t j = found; j >= 2; j--) iniRulesWriteRecentFile(p, entries[j - 2], j);
        iniRulesWriteRecentFile(p, path, 1);
    } else {
        iniRulesPushRecentFile(p, path);
    }
    return true;
}

// Keeps the start up to the first backslash from index 3 on, then dots, then the last backslash
// and the file name: "C:\Data\Projects\Archive\Report.QOB" has p 24 and q 7 and becomes
// "C:\Data\...\Report.QOB". The file name itself is not shortened on this route.
void hostShortenRecentPath(char *s) {
    int len = int(std::strlen(s));
    for (int i = 0; i < len; i++) {
        if (s[i] == '!') s[i] = '_';
    }
    if (len <= 30) return;
    int p = 0;
    for (int i = len - 1; i >= 1; i--) {
        if (s[i] == '\\') {
            p = i;
            break;
        }
    }
    int q;
    if (p - 4 > 8) {
        q = p - 3;
        for (int i = 3; i <= p - 4; i++) {
            if (s[i] == '\\') {
                q = i;
                break;
            }
        }
    } else {
        // The last backslash is too near the start to drop folders, so the first 21 characters and
        // the last four stay, 28 with the dots. As len is at least 31, p - 4 is at least 23 and
        // exceeds q.
        p = len - 4;
        q = 20;
    }
    // Index 5 is used when no folder ends early enough to leave room for the dots before p.
    int k = p - 4 > q ? q : 5;
    s[k + 1] = s[k + 2] = s[k + 3] = '.';
    std::memmove(s + k + 4, s + p, size_t(len - p) + 1);
}

void hostCStrToPStr(char *s) {
    size_t len = std::strlen(s);
    if (len > 255) len = 255;
    // The characters must move before the length byte replaces s[0]. The result has no NUL of its
    // own and fits in the space the C string took.
    std::memmove(s + 1, s, len);
    s[0] = char((unsigned char)len);
}
