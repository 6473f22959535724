// Test double of the shell for tests below the shell: switches kept in variables, the
// console kept as text, palette hiding counted.
#include "foundation/tests/doubles/shell.h"

#include <cstdarg>
#include <cstdio>

#include "shell/prefs.h"
#include "shell/scwind.h"
#include "shell/services.h"
#include "shell/winobj.h"
#include "kit/memory.h"
#include "kit/window.h"

static Boolean gShred, gTrace;
static uint16_t gPrefBits = 12;
static std::string gConsole;
static int32_t gHideDepth;

void standinSetShred(Boolean on) { gShred = on; }
void standinSetTrace(Boolean on) { gTrace = on; }
void standinSetPrefBits(uint16_t bits) { gPrefBits = bits; }
const std::string &standinConsoleText(void) { return gConsole; }
void standinClearConsole(void) { gConsole.clear(); }
int32_t standinPaletteHideDepth(void) { return gHideDepth; }

void appDebugPrintf(const char *format, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    gConsole += buf;
}

Boolean appTraceOn(void) { return gTrace; }
Boolean appShredFreedOn(void) { return gShred; }
int16_t prefFlagBit1(void) { return (int16_t)(gPrefBits & 0x2); }
void palHideAll(void) { ++gHideDepth; }
void palShowAll(void) { --gHideDepth; }
void winRefreshFront(void) {}

// Document windows: none has an object; an update is answered (so the
// window's update region empties) and counted.
static int32_t gUpdates;
int32_t standinWindowUpdates(void) { return gUpdates; }
WinObject *winObjectOf(WindowPtr) { return nullptr; }
void winUpdate(WindowPtr w, WinObject *) {
    ++gUpdates;
    BeginUpdate(w);
    EndUpdate(w);
}

// Text windows: each one is a handle holding nothing; the text appended to
// any of them is kept together for the test.
static std::string gTextWindows;
static Boolean gRefuseWindows;
static int32_t gWindowCount;
static LogOwnerProc gOwner;
static void *gOwnerVariable;

Handle logNewTextWindow(ConstStr255Param title, LogOwnerProc owner, void *ownerVariable, Boolean askToSave,
                        Boolean readOnly) {
    if (gRefuseWindows) return nullptr;
    ++gWindowCount;
    gOwner = owner;
    gOwnerVariable = ownerVariable;
    return NewHandle(0);
}

void logAppendPString(Handle record, ConstStr255Param s) { gTextWindows.append((const char *)s + 1, s[0]); }

void *appClearWord(void *address) {
    *(void **)address = nullptr;
    return address;
}

const std::string &standinTextWindowText(void) { return gTextWindows; }
int32_t standinTextWindowCount(void) { return gWindowCount; }
void standinRefuseTextWindows(Boolean on) { gRefuseWindows = on; }

void standinCloseTextWindow(void) {
    if (gOwner && gOwnerVariable) {
        Handle h = *(Handle *)gOwnerVariable;
        gOwner(gOwnerVariable);
        if (h) DisposeHandle(h);
    }
    gOwner = nullptr;
    gOwnerVariable = nullptr;
    gTextWindows.clear();
}

// The Log writers and the Trace Rows switch of the numeric library.
Boolean appTraceRowsOn(void) { return 0; }
void logPrintf(const char *, ...) {}
void logPString(ConstStr255Param) {}
void logLongVector(const char *, const int32_t *, int32_t) {}
void logVector(const char *, const double *, int32_t) {}
void logSymMatrix(const char *, const double *, int32_t) {}
