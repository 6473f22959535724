// The debug console and switches. Console output is dropped, not nested,
// while output is being written: creating or appending to the console may
// free blocks, and the block free routine may trace.
#include "shell/debug.h"

#include <cstdarg>
#include <cstdio>

#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "kit/menu.h"
#include "kit/quickdraw.h"
#include "shell/appstate.h"
#include "shell/menus.h"
#include "shell/textwin.h"
#include "shell/winobj.h"

// Collects formatted trace text in a console window that is opened on first use, and keeps the
// switches and option byte that the debug menu changes. Menu items arrive through appDebugCommand,
// which flips a switch or recomputes the option byte and then updates the check marks. Other code
// reads the values through the accessors. Check marks are touched just while the menu is in the
// bar, but the values change either way.
static Handle gConsole;
// Non-zero while appDebugPrintf is at work; a call made in that time returns at once.
static int32_t gGuard;
static uint8_t gSwitches[5];  // items 4 to 8
static uint8_t gOptions;

Boolean appTraceOn(void) { return gSwitches[0]; }
Boolean appTraceRowsOn(void) { return gSwitches[1]; }
Boolean appTraceEventsOn(void) { return gSwitches[2]; }
Boolean appTraceMemoryOn(void) { return gSwitches[3]; }
Boolean appShredFreedOn(void) { return gSwitches[4]; }
uint8_t appDebugOptions(void) { return gOptions; }
Handle appDebugConsoleRecord(void) { return gConsole; }

void appDebugReset(void) {
    for (uint8_t &s : gSwitches) s = 0;
    gOptions = 0;
}

// Passed along with &gConsole when the window is made, so the window can clear the handle; a null
// handle is what makes appDebugConsole open a new one.
static void *appDebugClear(void *variable) { return appClearWord(variable); }

void appDebugConsole(void) {
    if (!gConsole) gConsole = logNewTextWindow(PSTR("QOB Debugging Console"), appDebugClear, &gConsole, 0, 0);
}

void appDebugPrintf(const char *format, ...) {
    if (gGuard) return;
    gGuard = 1;
    GrafPtr saved;
    // Opening or writing to the console may change the port, so the caller's port is put back at
    // the end.
    GetPort(&saved);
    appDebugConsole();
    if (gConsole) {
        char buf[1024];
        va_list ap;
        va_start(ap, format);
        int n = vsnprintf(buf, sizeof buf, format, ap);
        va_end(ap);
        // vsnprintf returns the length it wanted, not what fitted: a 3000-character message is cut
        // to the 1023 in the buffer. A negative result skips the append.
        if (n > (int)sizeof buf - 1) n = (int)sizeof buf - 1;
        for (int i = 0; i < n; i++)
            if (buf[i] == '\n') buf[i] = '\r';
        if (n > 0) logAppendText(gConsole, buf, n);
    }
    gGuard = 0;
    SetPort(saved);
}

static Boolean debugInBar(void) { return menuHandleAt(menuDebug) != nullptr; }

void menuToggleDebug(void) {
    if (MenuHandle m = menuHandleAt(menuDebug)) {
        DeleteMenu(debugMenuId);
        DisposeMenu(m);
        menuSetHandleAt(menuDebug, nullptr);
    } else if (MenuHandle n = GetMenu(debugMenuId)) {
        // A before-ID of 0 puts the menu after those already in the bar.
        InsertMenu(n, 0);
        menuSetHandleAt(menuDebug, n);
    }
    DrawMenuBar();
}

void menuCheckItemAt(int16_t item, Boolean on) {
    if (debugInBar()) CheckItem(menuHandleAt(menuDebug), item, on);
}

// Items 10 to 17: the high number (items 11 to 14) and the low number
// (items 15 to 17) of the option byte; item 10 puts both back to 1.
static void debugOptionItem(int16_t item) {
    for (int16_t i = 10; i <= 17; i++) menuCheckItemAt(i, 0);
    if (item == 10) {
        gOptions = 0;
        menuCheckItemAt(10, 1);
    }
    // A zero half counts as 1, so the first choice fills in both halves. From 0, item 13 gives
    // high 3 and low 1, stored as 3 * 16 + 1 = 49; item 16 then changes just the low half, giving
    // 50.
    int high = gOptions >> 4, low = gOptions & 0xF;
    if (high == 0) high = 1;
    if (low == 0) low = 1;
    if (item >= 11 && item <= 14) high = item - 10;
    if (item >= 15 && item <= 17) low = item - 14;
    menuCheckItemAt((int16_t)(high + 10), 1);
    menuCheckItemAt((int16_t)(low + 14), 1);
    gOptions = (uint8_t)(high * 16 + low);
}

void appDebugCommand(int16_t item, WinObject *o) {
    if (item == 1) {
        MEMReport();
    } else if (item == 2) {
        winCopyAsPicture(o, (appEventModifiers() & appOptionBit) ? 2 : 1);
    } else if (item >= 4 && item <= 8) {
        // Items 4 to 8 map to switches 0 to 4, in the order of the accessors above.
        uint8_t &s = gSwitches[item - 4];
        s = !s;
        menuCheckItemAt(item, s);
    } else if (item >= 10 && item <= 17) {
        debugOptionItem(item);
    }
}
