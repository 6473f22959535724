// Stand-in for the shell's Parts still to come: text windows, the debug
// console and switches, printing and the preferences dialog.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "foundation/appcalls.h"
#include "shell/standin/standin.h"
#include "shell/winobj.h"

// Gives the shell text window, debug, printing and preferences calls that mostly do nothing or
// return a fixed answer. Closing a log window, printing debug text and clearing a pointer are
// really carried out.
void logWinActivate(WinObject *, EventRecord *) {}
void logWinUpdate(WinObject *) {}
void logWinKey(WinObject *, EventRecord *, int16_t) {}
void logWinGrow(WinObject *, Point) {}
void logWinZoom(WinObject *, int16_t) {}
void logWinClick(WinObject *, Point) {}
int32_t logWinEdit(WinObject *, int16_t) { return 0; }
void logWinPrint(WinObject *, GrafPtr, const Rect *) {}
int32_t logWinClose(WinObject *o, int16_t) {
    // The object must not be used after this call; the 1 returned reports the close as done.
    winDispose(o);
    return 1;
}
void logWinIdle(WinObject *, Point *) {}
int32_t logWinSave(WinObject *, Boolean) { return 0; }

void appDebugCommand(int16_t item, WinObject *) {
    // The joined string is a temporary that lives only until this call returns.
    standinTraceAdd(("appDebugCommand " + std::to_string(item)).c_str());
}
Boolean appTraceMemoryOn(void) { return 0; }
int16_t prefDialog(void) {
    standinTraceAdd("prefDialog");
    return 2;
}
void prtPageSetup(void) {}
void prtPrintFront(WinObject *) { standinTraceAdd("prtPrintFront"); }

// The debug console, switches and text windows the foundation calls.
void appDebugPrintf(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    // Writes to stderr; the arguments must match the format, as with printf.
    vfprintf(stderr, format, ap);
    va_end(ap);
}
Boolean appTraceOn(void) { return 0; }
Boolean appShredFreedOn(void) { return 0; }
Handle logNewTextWindow(ConstStr255Param, LogOwnerProc, void *, Boolean, Boolean) { return nullptr; }
void logAppendPString(Handle, ConstStr255Param) {}
void *appClearWord(void *address) {
    // Clears a whole pointer at the address, so the target must be at least that large; null is
    // passed through untouched.
    if (address) *(void **)address = nullptr;
    return address;
}
