// Drawing primitives under every leaf: Point and Rect arithmetic, XOR
// tracking loops, framed boxes, the proportional picture fit, and the
// picture-comment layer that makes the same QuickDraw drawing print well on
// PostScript (dashed lines drawn once as pixels PostScript skips and once
// as a PostScript path QuickDraw skips).
#pragma once
#include <cstdint>

#include "kit/quickdraw.h"

// Picture comment kinds (group begin and end come from the kit).
enum : int16_t {
    picTextEnd = 151,
    picDashedLine = 180,
    picDashedStop = 181,
    picSetLineWidth = 182,
    picPostScriptBegin = 190,
    picPostScriptEnd = 191,
    picPostScriptHandle = 192
};
enum : int16_t { drawDashPatA = 29453, drawDashPatB = 9310 };

Point drawPt(int16_t h, int16_t v);
Point drawPtDelta(Point a, Point b);
Rect drawPt2Rect(Point a, Point b);
void drawRectNormalize(Rect *r);
int16_t drawPtDistance(Point a, Point b);
int16_t drawPtInsideRect(Point p, const Rect *r);
Boolean drawPtOutsideRect(Point p, const Rect *r);
int16_t drawRectRelation(const Rect *a, const Rect *b);
Rect drawPicFrame(PicHandle pic);
int16_t drawSnap8(int16_t anchor, int16_t x);
int16_t drawClipSegment(Point *p, Point q, const Rect *r);

GrafPtr drawSetPort(GrafPtr port);
void drawClipWideOpen(void);
void drawSetXorPen(void);

Rect drawTrackResizeRect(Rect r, int16_t flags);
Boolean drawTrackResizeIn(const Rect *test, int16_t flags, Rect *r);
int16_t drawDragVLine(int16_t startH, const Rect *r, int16_t minH, int16_t maxH, int32_t colour);
Point drawRubberLine(Point anchor);
Rect drawDragFrame(Rect r);
int32_t drawTrackPolygon(Point start, Point *pts, int32_t capacity);
RgnHandle drawPolygonRegion(const Point *pts, int32_t count);
int16_t drawWaitMouseMove(void);
typedef void (*DrawDragStepProc)(void *data, Point mouse);
int16_t drawDragRect(Rect *r, Point start, const Rect *limit, const Rect *slop, DrawDragStepProc step, void *data);

void drawRectSides(const Rect *r, int16_t sides);
void drawShadowBox(const Rect *r);
void drawBevelBox(const Rect *r);
void drawEtchedBox(Point topLeft, Point bottomRight, int16_t inset);
void drawPictureFit(PicHandle pic, const Rect *r);
void drawSystemString(ConstStr255Param s);
Point drawSystemStringSize(ConstStr255Param s);

OSErr drawPicComment(int16_t kind, int16_t size, const void *data);
void drawSetPrintComments(Boolean on);
Boolean drawToPicture(void);
void drawPostScriptText(ConstStr255Param s);
void drawDashBegin(Point start);
void drawDashSegment(Point end);
void drawDashEnd(void);
void drawDashedLineTo(Point end);
void drawPolyMoveTo(Point p);
void drawPolyLineTo(Point p);
void drawPolyFlush(void);
// Comment group around a leaf's drawing.
void drawGroupBegin(void);
void drawGroupEnd(void);
