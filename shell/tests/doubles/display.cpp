/*
 * Answers the display tree, journal and colour calls without building a report. The node builders
 * return null, so a caller's tree stays empty, and the layout, click and text calls match that
 * with zero results. Start-up, palette and some journal calls add their name to the shared trace
 * through standinTraceAdd, which lets a test check that they were made. The current tool is the
 * one piece of state kept here. A few functions still act for real, because they handle things the
 * caller owns or draws with: a window, a picture, the clip region and a frame.
 */
#include <string>

// Test double for the report and display tree: classes, tools, the program
// palette and the journal window's slots.
#include "shell/tests/doubles/doubles.h"
#include "shell/winobj.h"
#include "display/color.h"
#include "display/jrnsave.h"

Boolean dspInitClasses(void) {
    standinTraceAdd("dspInitClasses");
    return 1;
}
static int32_t gTool = 1;
// The tool is kept so that dspGetTool can hand it back; until the first call here it reads as 1.
void dspSetTool(int16_t tool) { gTool = tool; }
void drawMarkerMedium(Point, int16_t) {}
void drawPenPat4(void) {}
void dspSetBrushMode(Boolean) {}
void clrInitPalette(void) { standinTraceAdd("clrInitPalette"); }
void clrFreePalette(void) { standinTraceAdd("clrFreePalette"); }
Boolean jrnOpen(void) {
    standinTraceAdd("jrnOpen");
    return 1;
}
void jrnClose(void) { standinTraceAdd("jrnClose"); }
// Only the length reaches the trace, not the text: five bytes give "jrnAppendEditText 5".
void jrnAppendEditText(const void *, int32_t length, Boolean) {
    standinTraceAdd(("jrnAppendEditText " + std::to_string(length)).c_str());
}
void jrnWinActivate(WinObject *, EventRecord *) {}
void jrnWinUpdate(WinObject *) {}
void jrnWinKey(WinObject *, EventRecord *, int16_t) {}
void jrnWinGrow(WinObject *, Point) {}
void jrnWinZoom(WinObject *, int16_t) {}
void jrnWinClick(WinObject *, Point) {}
int32_t jrnWinEdit(WinObject *, int16_t) { return 0; }
void jrnWinPrint(WinObject *, GrafPtr, const Rect *) {}
// Unlike the empty journal slots around it, this one must act: it disposes the window and answers
// 1 for closed. The caller must not use o afterwards.
int32_t jrnWinClose(WinObject *o, int16_t) {
    winDispose(o);
    return 1;
}
void jrnWinIdle(WinObject *, Point *) {}
Boolean jrnIsJournalWindow(WindowPtr) { return 0; }
// Answers -1 and leaves the AxisRecord untouched, so a caller must not expect a scale in it.
int32_t axisNiceScale(int32_t, double, double, AxisRecord *) { return -1; }
void axisRemoveAllDependents(AxisRecord *) {}

// The report tree's services: no tree is built, nothing is drawn, no text
// is written; the journal's text writer collects nothing.

void dspSetTextStyle(int16_t) {}
int32_t dspTextLineHeight(int16_t) { return 12; }
void dspRefreshTextMetrics(void) {}
DspNode *dspNewVList(DspNode *, DspNode *) { return nullptr; }
DspNode *dspNewVPage(DspNode *, DspNode *) { return nullptr; }
// Returns the first node, not null, so a caller that keeps the result as its list head does not
// lose it. The second node is not linked.
DspNode *dspSetNext(DspNode *a, DspNode *) { return a; }
DspNode *dspFirstChild(const DspNode *) { return nullptr; }
DspNode *dspNextSibling(const DspNode *) { return nullptr; }
Boolean dspIsVPage(const DspNode *) { return 0; }
DspNode *dspAddItemTxt(Point, DspNode *, ConstStr255Param, int16_t, int16_t) { return nullptr; }
void dspDispose(DspNode *) {}
Point dspLayout(DspNode *, Point, Boolean) { return Point{0, 0}; }
void dspDraw(DspNode *, RgnHandle, Boolean) {}
int32_t dspWriteText(DspNode *, int32_t, RgnHandle) { return 0; }
int32_t dspClick(DspNode *, Point, DocRecord *) { return 0; }
Rect dspNodeRect(const DspNode *) { return Rect{0, 0, 0, 0}; }
Boolean dspTreeMeetsRect(const DspNode *, const Rect *) { return 0; }
int16_t dspSetDrawMode(int16_t) { return 0; }
void dspSetLayoutLimit(Point) {}
void dspSetPageSize(Point) {}
int32_t dspGetTool(void) { return gTool; }
void dspSetPictureHook(DocRecord *) {}
int32_t dspAnnotClick(DocRecord *, Point) { return 0; }
void dspDrawAnnotations(DocRecord *, RgnHandle) {}
void dspFreeAnnotations(DocRecord *) {}
int32_t dspFindMenuItem(int16_t, const unsigned char *) { return 0; }
int32_t dspReportPopupMenu(DocRecord *, WinObject *, DspNode *, DspNode *, const DspReportMenuFlags *) { return 0; }
void clrSetForeShade(int16_t) {}
void clrSetForeDefault(void) {}
void clrRestoreBack(void) {}
int32_t clrPaletteEntry(int32_t) { return 0; }
void clrSetWhiteBack(void) {}
// Rect fields run top, left, bottom, right, and 32767 is the largest 16-bit coordinate.
void drawClipWideOpen(void) {
    Rect r = {0, 0, 32767, 32767};
    ClipRect(&r);
}
void drawShadowBox(const Rect *r) { FrameRect(r); }
void drawSicn(int16_t, int16_t, int16_t, int16_t, int16_t) {}
void drawSetHiliteFlag(Boolean) {}
void jrnSetOutput(uint8_t) {}
// Answers 1 so that callers go on to write their output, though jrnTextHandle then has no text to
// give.
Boolean jrnBeginOutputSep(void) { return 1; }
void jrnNewLine(void) {}
OSErr jrnEndOutput(void) { return noErr; }
Handle jrnTextHandle(void) { return nullptr; }
// The picture is taken over from the caller. No journal keeps it, so it is freed here or it would
// leak; null is accepted.
void jrnAddPicture(PicHandle picture) {
    if (picture) KillPicture(picture);
}
void jrnSetTranslatorGlue(const JrnTranslatorGlue *) {}
// What the formula engine's calculator draws with.
void drawSetPenPatByCode(int16_t) {}
void drawRowStateCell(const Rect *, uint16_t, Boolean, Boolean) {}
void drawSicnAt(Point, int16_t, int16_t, Boolean) {}
void drawPictureFit(PicHandle, const Rect *) {}
void jrnPutTitle(ConstStr255Param) {}
void jrnEndLine(void) {}
