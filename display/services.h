// Services of the report and display tree that the built subsystems call:
// the display classes and tools, the colour palette, the journal window and
// the axis record of analysis variables. standin/display.cpp answers for
// them until the display tree lands.
#pragma once
#include <cstdint>

#include "kit/event.h"
#include "kit/window.h"

struct WinObject;
struct HandlerRec;

Boolean dspInitClasses(void);
void dspSetTool(int16_t tool);
void dspSetBrushMode(Boolean on);
void clrInitPalette(void);
void clrFreePalette(void);

// The journal window and its class slots.
void jrnOpen(void);
void jrnClose(void);
Boolean jrnIsJournalWindow(WindowPtr w);
void jrnWinActivate(WinObject *o, EventRecord *e);
void jrnWinUpdate(WinObject *o);
void jrnWinKey(WinObject *o, EventRecord *e, int16_t ch);
void jrnWinGrow(WinObject *o, Point pt);
void jrnWinZoom(WinObject *o, int16_t part);
void jrnWinClick(WinObject *o, Point pt);
int32_t jrnWinEdit(WinObject *o, int16_t item);
void jrnWinPrint(WinObject *o, GrafPtr port, const Rect *page);
int32_t jrnWinClose(WinObject *o, int16_t mode);
void jrnWinIdle(WinObject *o, Point *pt);

// The axis record an analysis variable embeds.
struct AxisRecord {
    int32_t scaleType;  // 0 linear, 1 logarithmic
    double orig;
    double width;
    double major;
    double tick;
    double firstMajor;
    int32_t nBefore;
    int32_t nbin;
    int32_t nMinor;
    uint8_t skipFirst;
    uint8_t dlgFlags;  // 0x02: scale type fixed
    int8_t format;
    int8_t formatFloor;
    HandlerRec *dependents;
    int32_t dateUnit;
    double dataMin;
    double dataMax;
    int32_t nHint;
};
int32_t axisNiceScale(int32_t count, double minimum, double maximum, AxisRecord *axis);
void axisRemoveAllDependents(AxisRecord *axis);

// Text styles, trees, colours, drawing helpers and the journal's text writer.
#include "kit/quickdraw.h"
struct DspNode;
struct DocRecord;
struct WinObject;

// Text styles: 0 Text, 1 Headings, 2 Titles.
void dspSetTextStyle(int16_t style);
int32_t dspTextLineHeight(int16_t style);
void dspRefreshTextMetrics(void);

// Trees.
DspNode *dspNewVList(DspNode *first, DspNode *second);
DspNode *dspNewVPage(DspNode *first, DspNode *second);
DspNode *dspSetNext(DspNode *a, DspNode *b);
DspNode *dspFirstChild(const DspNode *node);
DspNode *dspNextSibling(const DspNode *node);
Boolean dspIsVPage(const DspNode *node);
DspNode *dspAddItemTxt(Point size, DspNode *parent, ConstStr255Param text, int16_t style, int16_t flag);
void dspDispose(DspNode *node);
Point dspLayout(DspNode *root, Point origin, Boolean paginate);
void dspDraw(DspNode *root, RgnHandle region, Boolean pageGrid);
int32_t dspWriteText(DspNode *root, int32_t line, RgnHandle region);
int32_t dspClick(DspNode *root, Point pt, DocRecord *report);
Rect dspNodeRect(const DspNode *node);
Boolean dspTreeMeetsRect(const DspNode *node, const Rect *r);
int16_t dspSetDrawMode(int16_t mode);
void dspSetLayoutLimit(Point size);
void dspSetPageSize(Point size);
int32_t dspGetTool(void);
void dspSetPictureHook(DocRecord *report);

// Annotations and the standard report menu.
int32_t dspAnnotClick(DocRecord *report, Point pt);
void dspDrawAnnotations(DocRecord *report, RgnHandle region);
void dspFreeAnnotations(DocRecord *report);
int32_t dspFindMenuItem(int16_t menuId, ConstStr255Param path);
int32_t dspReportPopupMenu(DocRecord *report, WinObject *o, DspNode *first, DspNode *second, void *request);

// Colours and drawing helpers.
void clrSetForeShade(int16_t shade);
void clrSetForeDefault(void);
void clrRestoreBack(void);
void clrSetWhiteBack(void);
void drawClipWideOpen(void);
void drawShadowBox(const Rect *r);
void drawSicn(int16_t h, int16_t v, int16_t resId, int16_t index, int16_t mode);
void drawSetHiliteFlag(Boolean on);

// The text writer: 'j' the journal, 't' text collected for the clipboard.
void jrnSetOutput(int16_t destination);
int16_t jrnBeginOutputSep(void);
void jrnNewLine(void);
void jrnEndOutput(void);
Handle jrnTextHandle(void);
void jrnAddPicture(PicHandle picture);
