// Stand-in for the report and display tree: no display classes, colour
// palette, journal or axis scaling yet.
#include "display/services.h"
#include "shell/winobj.h"

// Nothing to register: answers success so start-up goes on.
Boolean dspInitClasses(void) { return 1; }
void dspSetTool(int16_t) {}
void dspSetBrushMode(Boolean) {}
void clrInitPalette(void) {}
void clrFreePalette(void) {}

// No journal window is ever opened.
void jrnOpen(void) {}
void jrnClose(void) {}
Boolean jrnIsJournalWindow(WindowPtr) { return 0; }
void jrnWinActivate(WinObject *, EventRecord *) {}
void jrnWinUpdate(WinObject *) {}
void jrnWinKey(WinObject *, EventRecord *, int16_t) {}
void jrnWinGrow(WinObject *, Point) {}
void jrnWinZoom(WinObject *, int16_t) {}
void jrnWinClick(WinObject *, Point) {}
int32_t jrnWinEdit(WinObject *, int16_t) { return 0; }
void jrnWinPrint(WinObject *, GrafPtr, const Rect *) {}
// Closes the window.
int32_t jrnWinClose(WinObject *o, int16_t) {
    winDispose(o);
    return 1;
}
void jrnWinIdle(WinObject *, Point *) {}

// Leaves the axis as it is: -1, no scale computed.
int32_t axisNiceScale(int32_t, double, double, AxisRecord *) { return -1; }
void axisRemoveAllDependents(AxisRecord *) {}
