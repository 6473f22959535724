// The ternary plot: rows of three non-negative parts, scaled to sum to 1,
// drawn by barycentric position in an equilateral triangle, with its grid,
// ticks and names, the selection tools, the ruler and the zoom into a
// sub-triangle; optionally with contours of a response over the triangle.
#pragma once
#include <cstdint>

#include "display/axis.h"
#include "display/brush.h"
#include "display/dspnode.h"
#include "display/framexf.h"
#include "graphs/contour/conteng.h"
#include "kit/quickdraw.h"
#include "shell/docs.h"

struct SmdTable;
struct SmdVar;
struct HandlerRec;
struct SmdListenerBundle;
struct WinObject;

enum : uint32_t {
    ternShowPoints = 1,
    ternShowGrid = 2,
    ternShowTicks = 4,
    ternShowTickLabels = 8,
    ternShowSpare = 16,
};

// One vertex of the displayed triangle, or one row's parts.
struct TernABC {
    double a, b, c, spare;
};

struct TernComponent {
    SmdVar *column;
    HandlerRec *listener;
};

struct TernPlotRec {
    uint32_t flags;
    RgnHandle triangle, savedClip;
    GContStr *engine;
    TernABC *parts;  // per row; a, b and c missing for rows not plotted
    XyFract *xFract, *yFract;
    int32_t rowCount;
    AxisRecord xScale, yScale;
    double spacing;
    DspNode *frame, *frameList;
    TernABC view[3];  // top, bottom left, bottom right
    BrushRec brush;
    Rect plotRect, brushRect;
    TernComponent comp[3];
    // Not in the stored record: what the row and click code needs at hand.
    SmdTable *table;
    DocRecord *doc;
};

// The contours a plot carries: the engine's data record and the engine.
struct TernContours {
    ContDataStr data;
    GContStr engine;
    DspNode *drawing;
};

struct TernDocRec {
    DocRecord doc;
    HandlerRec *rowListener;
    SmdListenerBundle *rowsListener;  // rows inserted, added, deleted or moved: the points are read again
    HandlerRec *rereadIdle;
    DspNode *titleList;
    DspNode *extraList;
    TernPlotRec plot;
    TernContours *contours;
    tempGContParms spec;
};

// Geometry.
void ternXY(double a, double b, double c, double *x, double *y);
void ternABCFromXY(double x, double y, double *a, double *b, double *c);
void ternClamp(const TernPlotRec *p, double *a, double *b, double *c);
void ternPointToABC(const TernPlotRec *p, Point pt, const Rect *r, double *a, double *b, double *c);
Point ternToPixel(const TernPlotRec *p, const Rect *r, double a, double b, double c);
int32_t ternResetView(TernPlotRec *p);
void ternScalesFromView(TernPlotRec *p);
Rect ternFitBox(Rect r, int16_t lineHeight);
Rect ternGeometry(TernPlotRec *p, const Rect *r, RgnHandle *region);
// The zoom's grid cell: per part the largest min + k × spacing not above v.
double ternLowerBound(double minimum, double maximum, double spacing, double v);
// The zoom triangle of the two lower-bound triples: 1 when it is a real
// sub-triangle (its minima sum below 1).
int32_t ternZoomView(const double *lo1, const double *lo2, TernABC *view);
// The grid lines and ticks of one part: values from min + s (lines) or min
// (ticks) by repeated addition; returns how many, at most max.
int32_t ternGridValues(double minimum, double maximum, double spacing, double *out, int32_t max);
int32_t ternTickValues(double minimum, double maximum, double spacing, double *out, int32_t max);

// The frame and its tools.
DspNode *ternFrameNew(SmdTable *t, TernPlotRec *p, Point size);
void ternDraw(const Rect *r, intptr_t d1, intptr_t d2);
int32_t ternClick(Point pt, const Rect *r, intptr_t d1, intptr_t d2);
void ternRedrawRows(SmdTable *t, TernPlotRec *p, const int32_t *rows, const uint16_t *words, int32_t count);
void ternZoomTo(TernPlotRec *p, const TernABC *view);

// The platform.
int32_t ternData(SmdTable *t, SmdVar **columns, TernPlotRec *p);
int32_t ternReadRows(SmdTable *t, TernPlotRec *p);
void ternPositions(TernPlotRec *p);
void ternClose(DocRecord *doc);
int32_t ternPopup(DocRecord *doc, WinObject *o, Point pt, void *command);
int32_t ternRowsChanged(intptr_t doc, const int32_t *rows, const uint16_t *words, int32_t count);
void ternOptionsStates(TernDocRec *d, uint8_t *states);
int32_t ternOptionsItem(TernDocRec *d, int16_t item, int16_t menu);
int32_t ternSetSpacing(TernPlotRec *p, double v);

// Contours over the triangle.
int32_t ternContours(SmdTable *t, TernDocRec *d, tempGContParms *spec);

