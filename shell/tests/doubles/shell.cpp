// Test double for the shell's modules not built yet (palettes, report
// documents, text windows, the debug console, printing, preferences dialog,
// launcher): the least behaviour each call needs, with the calls recorded.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "kit/window.h"
#include "shell/services.h"
#include "shell/tests/doubles/doubles.h"
#include "shell/winobj.h"

static int32_t gHideDepth;
static int16_t gTool = 1;

Boolean palCreate(void) {
    standinTraceAdd("palCreate");
    return !standinControls()->failPalettes;
}
void palScanLayers(void) { standinTraceAdd("palScanLayers"); }
void palSelectWindow(WindowPtr w) {
    if (w) SelectWindow(w);
}
void palRefreshEnabled(void) {}
Boolean palIsPalette(WindowPtr) { return 0; }
void palClearOtherHighlights(WindowPtr) {}
void palAfterDrag(EventRecord *, WindowPtr) {}
void palHide(WindowPtr w) {
    if (w) HideWindow(w);
}
void palDrawContents(WindowPtr) {}
void palTrackClick(WindowPtr, Point) {}
void palHiliteLayers(Boolean) {}
void palHideAll(void) { gHideDepth++; }
void palShowAll(void) { gHideDepth--; }
void palResizeColors(void) {}
void palDisposeAll(void) { standinTraceAdd("palDisposeAll"); }
Boolean palShownFlag(void) { return 0; }
Boolean palAnyShowing(void) { return 0; }
void palToggle(int16_t) {}
void palShow(int16_t) {}
void palSelectAfterClose(WindowPtr) {}
void palSelectTool(int16_t tool) { gTool = tool; }
int16_t palCurrentTool(void) { return gTool; }
Boolean palIsVisible(int16_t) { return 0; }
void palInstallMenuProc(MenuHandle, int16_t proc) {
    static const char *names[4] = {"palInstallMenuProc 0", "palInstallMenuProc 1", "palInstallMenuProc 2",
                                   "palInstallMenuProc 3"};
    if (proc >= 0 && proc < 4) standinTraceAdd(names[proc]);
}
WindowPtr palFirstPalette(void) { return nullptr; }
WindowPtr palLastPalette(void) { return nullptr; }

void logWinActivate(WinObject *, EventRecord *) {}
void logWinUpdate(WinObject *) {}
void logWinKey(WinObject *, EventRecord *, int16_t) {}
void logWinGrow(WinObject *, Point) {}
void logWinZoom(WinObject *, int16_t) {}
void logWinClick(WinObject *, Point) {}
int32_t logWinEdit(WinObject *, int16_t) { return 0; }
void logWinPrint(WinObject *, GrafPtr, const Rect *) {}
int32_t logWinClose(WinObject *o, int16_t) {
    winDispose(o);
    return 1;
}
void logWinIdle(WinObject *, Point *) {}
int32_t logWinSave(WinObject *, Boolean) { return 0; }

void appDebugCommand(int16_t item, WinObject *) {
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
    vfprintf(stderr, format, ap);
    va_end(ap);
}
Boolean appTraceOn(void) { return 0; }
Boolean appTraceRowsOn(void) { return 0; }
Boolean appShredFreedOn(void) { return 0; }
Handle logNewTextWindow(ConstStr255Param, LogOwnerProc, void *, Boolean, Boolean) { return nullptr; }
void logAppendPString(Handle, ConstStr255Param) {}
void *appClearWord(void *address) {
    if (address) *(void **)address = nullptr;
    return address;
}
void logPrintf(const char *, ...) {}
void logPString(ConstStr255Param) {}
void logLongVector(const char *, const int32_t *, int32_t) {}
void logVector(const char *, const double *, int32_t) {}
void logSymMatrix(const char *, const double *, int32_t) {}
Boolean prtIsPrinting(void) { return 0; }
void palResetMenuHelpItem(void) {}
