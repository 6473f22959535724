// Test double for the report and display tree: classes, tools, the program
// palette and the journal window's slots.
#include "shell/tests/doubles/doubles.h"
#include "shell/winobj.h"

Boolean dspInitClasses(void) {
    standinTraceAdd("dspInitClasses");
    return 1;
}
void dspSetTool(int16_t) {}
void dspSetBrushMode(Boolean) {}
void clrInitPalette(void) { standinTraceAdd("clrInitPalette"); }
void clrFreePalette(void) { standinTraceAdd("clrFreePalette"); }
void jrnOpen(void) { standinTraceAdd("jrnOpen"); }
void jrnClose(void) { standinTraceAdd("jrnClose"); }
void jrnWinActivate(WinObject *, EventRecord *) {}
void jrnWinUpdate(WinObject *) {}
void jrnWinKey(WinObject *, EventRecord *, int16_t) {}
void jrnWinGrow(WinObject *, Point) {}
void jrnWinZoom(WinObject *, int16_t) {}
void jrnWinClick(WinObject *, Point) {}
int32_t jrnWinEdit(WinObject *, int16_t) { return 0; }
void jrnWinPrint(WinObject *, GrafPtr, const Rect *) {}
int32_t jrnWinClose(WinObject *o, int16_t) {
    winDispose(o);
    return 1;
}
void jrnWinIdle(WinObject *, Point *) {}
Boolean jrnIsJournalWindow(WindowPtr) { return 0; }
int32_t axisNiceScale(int32_t, double, double, AxisRecord *) { return -1; }
void axisRemoveAllDependents(AxisRecord *) {}
