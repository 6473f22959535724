// Stand-in for the report and display tree: classes, tools, the program
// palette and the journal window's slots.
#include "shell/standin/standin.h"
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
