// Plot leaves: the layers a graph frame draws against its axes. Row
// markers (MARKFLEAF) follow the table's row states live and route clicks
// by tool to picking and the lasso; lines (LINELEAF) are clipped at the
// frame's edge and break at missing values; THING layers draw themselves.
// Row picking, row labels and the lasso over row-position arrays live here
// too, since the marker leaf is their first user.
#pragma once
#include <cstdint>

#include "display/axis.h"
#include "display/brush.h"
#include "display/dspnode.h"
#include "display/framexf.h"

struct SmdListenerBundle;
struct SmdTable;
struct StatAxisSaved;

// Every plot leaf starts with the node header, whose extent.v is the shown
// flag dspGraphLeafLayout writes (1 laid out, 0 parked), then the frame it
// was last drawn in (a pointer does not fit where the origin was).
struct DspPlotHead {
    DspNode node;
    DspNode *frame;
};
inline bool dspPlotShown(const DspPlotHead *h) { return h->node.extent.v != 0; }

struct DspMarkFLeaf {
    DspPlotHead hd;
    const uint32_t *lineStyle;  // LINEFLEAF: the caller's style word; unused by markers
    int32_t count;
    HandlerRec *listener;
    DocRecord *report;
    BrushRec brush;
    Point hitFract[2];   // the brush rectangle's corners in fractions
    double hitValue[4];  // and in data units: x low, x high, y low, y high
    const int32_t *subset;
    const XyFract *xFract, *yFract;
    FractView view;
    const double *x, *y;
    const AxisRecord *xAxis, *yAxis;
    SmdListenerBundle *rowMessages;  // rows deleted and put back: which points show changes
};

struct DspLineLeaf {
    DspPlotHead hd;
    int32_t count;
    const double *x, *y;
    uint32_t style;
    const uint32_t *linked;
    const AxisRecord *xAxis, *yAxis;
};

// LINESFLEAF: separate segments in fractions, drawn grey.
struct DspLinesFLeaf {
    DspPlotHead hd;
    int32_t count;
    const XyFract *x0, *x1, *y0, *y1;
    FractView view;
};

// LINESLEAF: segments in data units (steps of a survival curve); a negative
// count joins them into one path.
struct DspLinesLeaf {
    DspPlotHead hd;
    int32_t count;
    const double *x0, *x1, *y0, *y1;
    const AxisRecord *xAxis, *yAxis;
    const uint32_t *style;  // bits 0-7 colour, 0x100 grey pen, 0x200 pen 2 x 2
};

typedef void (*DspThingDrawProc)(const Rect *frame, intptr_t d1, intptr_t d2);
typedef int32_t (*DspThingClickProc)(Point p, const Rect *frame, intptr_t d1, intptr_t d2);
struct DspThing {
    DspPlotHead hd;
    intptr_t d1, d2;
    DspThingDrawProc draw;
    DspThingClickProc click;
};

// RowPickBest: the running nearest-row result across searches.
struct RowPickBest {
    int32_t dx, dy, distance;
};

void dspInitPlotClasses(void);
Boolean dspIsMarkFLeaf(const DspNode *node);

DspNode *dspNewMarkFLeaf(int32_t count, const XyFract *xFract, const XyFract *yFract);
DspNode *dspNewMarkFLeafXY(int32_t count, const double *x, const double *y, const AxisRecord *xAxis,
                           const AxisRecord *yAxis);
void dspMarkFSetVectors(DspNode *leaf, const AxisBase *xBase, const AxisRecord *xAxis, const AxisBase *yBase,
                        const AxisRecord *yAxis);
// Each scale is an analysis variable's saved scale (or null): the base,
// with the variable's axis after it as the display axis.
void dspMarkFSetColumns(DspNode *leaf, const StatAxisSaved *xScale, const StatAxisSaved *yScale);
void dspMarkFAttachTable(DspNode *leaf, DocRecord *report);
// The subset's entries (or the point indexes) are launch rows when the
// report has a row map, else table rows.
void dspMarkFSetSubset(DspNode *leaf, const int32_t *subset);
int32_t dspMarkFRowsChanged(intptr_t leaf, const int32_t *rows, const uint16_t *words, int32_t count);

DspNode *dspNewLineLeaf(int32_t count, const double *x, const double *y, const AxisRecord *xAxis,
                        const AxisRecord *yAxis, uint32_t style);
DspNode *dspNewLineLeafLinked(int32_t count, const double *x, const double *y, const AxisRecord *xAxis,
                              const AxisRecord *yAxis, const uint32_t *linked);
// LINEFLEAF: a line through fractions (a MARKFLEAF record without table);
// an x fraction of -32767 switches the colour to its y fraction.
DspNode *dspNewLineFLeaf(int32_t count, const XyFract *xFract, const XyFract *yFract, const uint32_t *style);
void dspLineFSet(DspNode *leaf, int32_t count, const XyFract *xFract, const XyFract *yFract);
DspNode *dspNewLinesFLeaf(int32_t count, const XyFract *x0, const XyFract *x1, const XyFract *y0, const XyFract *y1);
void dspLinesFSetData(DspNode *leaf, const AxisBase *xBase, const AxisRecord *xAxis, const AxisBase *yBase,
                      const AxisRecord *yAxis);
DspNode *dspNewLinesLeaf(int32_t count, const double *x0, const double *x1, const double *y0, const double *y1,
                         const AxisRecord *xAxis, const AxisRecord *yAxis, const uint32_t *style);
DspNode *dspNewThing(intptr_t d1, intptr_t d2, DspThingDrawProc draw, DspThingClickProc click);

void dspLineMoveTo(Point p, int16_t mode);
void dspLineLineTo(Point p, int16_t mode);
void dspLineEnd(int16_t mode);

Boolean dspMarkFBrushHitFract(int32_t index, const Rect *r, Boolean first, void *leaf);
Boolean dspMarkFBrushHitXY(int32_t index, const Rect *r, Boolean first, void *leaf);
// The table row of point index now; -1 for a row deleted since launch or
// past the table's rows.
int32_t dspMarkFRowOfIndex(int32_t index, void *leaf);
void dspMarkFRuler(const Rect *frame, const AxisRecord *xAxis, const AxisRecord *yAxis, Point p);

// Row labels, picking and the lasso.
void dspRowLabelText(SmdTable *t, int32_t row, unsigned char *out);
void dspDrawRowLabel(SmdTable *t, Point p, int32_t row);
void dspDrawRowLabelMode(SmdTable *t, Point p, int32_t row, int16_t mode);
void dspDrawLeafRowLabel(DocRecord *report, Point p, int32_t row);
int32_t dspNearestRow(Point p, const Rect *r, SmdTable *t, int32_t n, const int32_t *rowMap, const XyFract *xf,
                      const XyFract *yf, RowPickBest *best);
int32_t dspLassoRows(Point p, const Rect *r, SmdTable *t, int32_t n, const int32_t *rowMap, const XyFract *xf,
                     const XyFract *yf);
int32_t dspMarkFPickRow(DspNode *leaf, Point p);
int32_t dspMarkFLasso(DspNode *leaf, Point p);
// The lasso's selection from a polygon already tracked (the lasso's second
// half; tests and scripted drags start here).
int32_t dspMarkFSelectInRegion(DspNode *leaf, RgnHandle region, int16_t modifiers);
// With option held, the lasso lists its polygon's vertices in data units of
// the leaf's base scales in a "Lasso Polygon" window (null without both).
Handle dspMarkFListVertices(DspNode *leaf, const Point *pts, int32_t n);
