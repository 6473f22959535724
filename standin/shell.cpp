// Stand-in for the shell's modules not built yet: palettes, report
// documents, text and Log windows, the debug console, printing, the
// preferences dialog and the launcher. Commands say they are not available.
#include "foundation/alerts.h"
#include "shell/services.h"
#include "shell/winobj.h"

// No palettes exist: nothing to create, scan, draw or show.
Boolean palCreate(void) { return 1; }
void palScanLayers(void) {}
// Selects the window plainly (no palettes to keep in front).
void palSelectWindow(WindowPtr w) {
    if (w) SelectWindow(w);
}
void palRefreshEnabled(void) {}
Boolean palIsPalette(WindowPtr) { return 0; }
void palClearOtherHighlights(WindowPtr) {}
void palAfterDrag(EventRecord *, WindowPtr) {}
// Hides the window plainly.
void palHide(WindowPtr w) {
    if (w) HideWindow(w);
}
void palDrawContents(WindowPtr) {}
void palTrackClick(WindowPtr, Point) {}
void palHiliteLayers(Boolean) {}
void palHideAll(void) {}
void palShowAll(void) {}
void palResizeColors(void) {}
void palDisposeAll(void) {}
Boolean palShownFlag(void) { return 0; }
Boolean palAnyShowing(void) { return 0; }
// Showing a palette is a command: not available.
void palToggle(int16_t) { alertNotImplemented(); }
void palShow(int16_t) { alertNotImplemented(); }
void palSelectAfterClose(WindowPtr) {}
// Keeps the tool number only.
static int16_t gTool = 1;
void palSelectTool(int16_t tool) { gTool = tool; }
int16_t palCurrentTool(void) { return gTool; }
Boolean palIsVisible(int16_t) { return 0; }
void palInstallMenuProc(MenuHandle, int16_t) {}
WindowPtr palFirstPalette(void) { return nullptr; }
WindowPtr palLastPalette(void) { return nullptr; }
void palResetMenuHelpItem(void) {}
// The palettes' menu and list definitions draw nothing.
void palMdefPattern(int16_t, MenuHandle, Rect *, Point, int16_t *) {}
void palMdefColor(int16_t, MenuHandle, Rect *, Point, int16_t *) {}
void palMdefIcon(int16_t, MenuHandle, Rect *, Point, int16_t *) {}
void palMdefLine(int16_t, MenuHandle, Rect *, Point, int16_t *) {}

static int32_t reportClose(WinObject *o, int16_t) {
    winDispose(o);
    return 1;
}

// Text windows are not made; text for them is dropped.
Handle logNewTextWindow(ConstStr255Param, LogOwnerProc, void *, Boolean, Boolean) { return nullptr; }
void logAppendPString(Handle, ConstStr255Param) {}
// Clears the pointer at the address.
void *appClearWord(void *address) {
    if (address) *(void **)address = nullptr;
    return address;
}

// The Log window's slots do nothing but close; its writers drop the text.
void logWinActivate(WinObject *, EventRecord *) {}
void logWinUpdate(WinObject *) {}
void logWinKey(WinObject *, EventRecord *, int16_t) {}
void logWinGrow(WinObject *, Point) {}
void logWinZoom(WinObject *, int16_t) {}
void logWinClick(WinObject *, Point) {}
int32_t logWinEdit(WinObject *, int16_t) { return 0; }
void logWinPrint(WinObject *, GrafPtr, const Rect *) {}
int32_t logWinClose(WinObject *o, int16_t mode) { return reportClose(o, mode); }
void logWinIdle(WinObject *, Point *) {}
int32_t logWinSave(WinObject *, Boolean) { return 0; }
void logPrintf(const char *, ...) {}
void logPString(ConstStr255Param) {}
void logLongVector(const char *, const int32_t *, int32_t) {}
void logVector(const char *, const double *, int32_t) {}
void logSymMatrix(const char *, const double *, int32_t) {}

// No debug console: output dropped, switches off, commands not available.
void appDebugPrintf(const char *, ...) {}
void appDebugCommand(int16_t, WinObject *) { alertNotImplemented(); }
Boolean appTraceOn(void) { return 0; }
Boolean appTraceRowsOn(void) { return 0; }
Boolean appTraceMemoryOn(void) { return 0; }
Boolean appShredFreedOn(void) { return 0; }

// Printing and preferences: not available.
Boolean prtIsPrinting(void) { return 0; }
void prtPageSetup(void) { alertNotImplemented(); }
void prtPrintFront(WinObject *) { alertNotImplemented(); }
int16_t prefDialog(void) {
    alertNotImplemented();
    return 2;
}
// Report documents: the drag makes no selection rectangle beyond its start.
Rect docDragRect(DocRecord *, Point start) { return Rect{start.v, start.h, start.v, start.h}; }
// No print job: every journal page is printed.
TPrint **prtRecord(void) { return nullptr; }
