// The contour engine: gathers (x, y, z) points, triangulates them (Delaunay),
// traces level curves through the triangles and interpolates z on a grid.
#pragma once
#include <cstdint>

#include "kit/dialog.h"
#include "kit/types.h"

struct SmdTable;
struct SmdVar;
struct DspNode;

// One entry per row of the points block. Both the contour plot and the
// ternary plot fill and read this one record, so they agree on its size.
struct ContPoint {
    double x, z, y;
};

enum {
    contFlagDataChanged = 4,
    contFlagReadX = 16,
    contFlagReadY = 32,
};

struct ContDataStr {
    uint32_t flags;
    SmdTable *table;
    double tolerance;
    SmdVar *xVar, *yVar, *zVar;
    uint8_t labelFormat[2];
    double xMin, xMax, yMin, yMax;
    double zLow, zMax;
    int32_t rowCount;
    int32_t pointCount;
    ContPoint *points;
    int32_t *rowMap;
    // Seed of the z jitter, so a computation repeats; 0 takes 1.
    uint32_t jitterSeed;
    // Triangulation: vertex v is the point of row vertRow[v]; its neighbours
    // counter-clockwise are ring[ringStart[v] .. ringStart[v + 1]). A hull
    // vertex's ring starts with the next hull vertex and ends with the previous.
    int32_t vertCount;
    int32_t *vertRow;
    int32_t *ringStart;
    int32_t *ring;
    // Triangles as vertex triples, counter-clockwise, first vertex smallest.
    int32_t triCount;
    int32_t *tris;
    // Hull vertices counter-clockwise from vertex 0, the first repeated last.
    int32_t hullLength;
    int32_t *hull;
};

struct ContCurveRec {
    ContCurveRec *firstChild, *nextSibling;
    int32_t segCount;
    int32_t pointCount;
    int32_t minX;
    double *points;  // x, y pairs, closed: the last repeats the first
    int32_t band;
    int32_t levelIndex;
    int32_t startRow;
    double anchorX, anchorY;
    double level;
    int16_t labelPoint, labelDir;
    uint32_t state;
};

struct GContStr {
    ContDataStr *data;
    int32_t levelCount;
    double *levels;  // levelCount + 1, the last repeated
    uint32_t *levelStates;
    uint32_t *colours;
    int32_t curveCount;  // entries, the hull entry 0 included
    ContCurveRec *curves;
    // What the plots show of it: the legend under the plot and the frame
    // the curves are drawn in; show bytes of their if-nodes.
    DspNode *legendFrame, *plotFrame;
    uint8_t fill;
    uint8_t contoursShown, legendShown, meshShown, boundaryShown;
};

int32_t contCollectData(ContDataStr *d);
void contDataFree(ContDataStr *d);
int32_t contCheckData(ContDataStr *d);
int32_t contTriangulate(ContDataStr *d);
// The triangulation of the check's distinct points (divide and conquer):
// rings, triangles and hull into the record; 0 when there is no triangle.
int32_t contDelaunay(ContDataStr *d);
void contRestoreScale(ContDataStr *d);
int32_t contEngine(GContStr *e);
void contEngineFree(GContStr *e);
int32_t contBuildCurves(GContStr *e);
void contInterpolate(const ContPoint *p0, const ContPoint *p1, double level, double *x, double *y);
int32_t contHullEdgeIndex(const ContDataStr *d, int32_t v, int32_t w);
int32_t triOrient(const ContPoint *a, const ContPoint *b, const ContPoint *c);

// Grid of an export: nx × ny z values, row-major (column i, row j at j × nx + i).
struct ContGridSpec {
    int32_t nx, ny;
    double firstX, firstY, lastX, lastY;
    double *xs, *ys, *zs;
};
// Largest grid an export makes (columns × rows).
constexpr int64_t contGridMaxPoints = 4000000;
void contGridAxis(double minimum, double maximum, int32_t count, double *out);
int32_t contInterpolateGrid(ContDataStr *d, ContGridSpec *g);
void contGridFree(ContGridSpec *g);
void contSortCurves(GContStr *e);
void contSetBands(GContStr *e);
int32_t contPointInPolygon(double px, double py, const double *points, int32_t count, int32_t minX);
SmdTable *contSaveGridSized(ContDataStr *d, int32_t nx, int32_t ny);
SmdTable *contSaveTriangles(ContDataStr *d);
// Save Grid: asks the size (columns, rows), then interpolates.
SmdTable *contSaveGrid(ContDataStr *d);

// The contour settings that the dialogs fill and a plot keeps a copy of.
enum {
    contSpecAuto = 1,
    contSpecCount = 2,
    contSpecTable = 4,
    contSpecFill = 8,
    contSpecReversed = 16,
    contSpecByHue = 32,
    contSpecGrid = 64,
};
struct tempGContParms {
    uint32_t flags;
    uint32_t chosen;
    uint32_t firstColour, lastColour;
    SmdTable *levelTable;
    SmdVar *xVar, *yVar, *zVar;
    int32_t levelCount;
    int32_t xGridCount, yGridCount;
    double lowLevel, highLevel, levelStep;
    double xLow, xHigh, xStep;
    double yLow, yHigh, yStep;
    uint8_t labelWidth, labelDecimals;
};
constexpr int32_t contMaxLevels = 100;
// Most points a contour-points table takes (its rows were 16-bit counted).
constexpr int32_t contMaxSavedPoints = 32767;

int32_t contAutoLevels(double *range, int32_t bins, uint8_t *decimals);
int32_t contLevelsAlloc(GContStr *e, int32_t n);
int32_t contLevelsFromSpec(GContStr *e, tempGContParms *spec);
void contLevelColours(uint32_t *colours, int32_t n, int32_t first, int32_t last, int32_t stepCode);
int32_t contCheckGridSpec(double *range);
int32_t contLevelsFromTable(GContStr *e, tempGContParms *spec);

// The colour ramp of the level dialog: from the first colour to the last,
// by hue (step code ±1) or through the whole chart (±3).
constexpr int32_t contRampMax = 60;
struct ContRamp {
    int32_t count, first, last, step;
    int32_t colours[contRampMax];
};
// A first or last colour below 0 keeps the ramp's own; the result is the count.
int32_t contRampFill(ContRamp *ramp, int32_t first, int32_t last, int32_t stepCode);
// The widest text and most decimals of the levels low + i × step.
void contLevelLabelFormat(double low, double step, int32_t count, uint8_t *width, uint8_t *decimals);
// The level kind chosen in a dialog: 0 when it cannot be taken (specified
// levels without a count, a level table without a table).
int32_t contApplyChoice(tempGContParms *spec, int32_t specifyOn, int32_t tableOn, int32_t fillOn);
int32_t contReadChoice(DialogPtr d, tempGContParms *spec, int16_t firstRadio, int16_t fillItem);
int32_t contLevelsDialog(SmdTable *t, SmdVar *z, tempGContParms *spec);
Boolean contGridDialog(tempGContParms *spec);
int32_t contSpecDialog(SmdTable *t, tempGContParms *spec);
int32_t contTernSpecDialog(SmdTable *t, tempGContParms *spec);
// Z's formula refers to both X and Y.
int32_t contZHasFormulaOf(SmdVar *z, SmdVar *x, SmdVar *y);
// A new table on the contour settings' grid, Z's formula evaluated on it; the
// settings' X and Y columns become the new table's.
SmdTable *contGridTable(SmdTable *src, tempGContParms *spec);
SmdTable *contSaveCurves(GContStr *e);
// Draws the curves in r with the two scales: filled bands, or lines.
struct AxisRecord;
void contDrawCurves(const GContStr *e, int32_t fill, const Rect *r, const AxisRecord *xAxis, const AxisRecord *yAxis);
void contDrawMesh(const ContDataStr *d, const Rect *r, const AxisRecord *xAxis, const AxisRecord *yAxis);
void contDrawBoundary(const GContStr *e, const Rect *r, const AxisRecord *xAxis, const AxisRecord *yAxis);

// The legend: the Z column's name, then a cell per level (one more above
// the top level in fill mode) with its colour and value; clicks select
// levels, which the plot shows highlighted.
enum : uint32_t { contLevelLineSelected = 1, contLevelFillSelected = 2, contLevelLabelled = 4, contLevelChanged = 0x8000 };
int32_t contLegendCells(const GContStr *e);
// Cells per row; for drawing, r becomes the cells' area (its bottom and
// right then the cell height and width), else its bottom the height needed.
int32_t contLegendLayout(const GContStr *e, Rect *r, int32_t forDrawing);
// The cell under pt in a legend drawn in frame, or -1.
int32_t contLegendCellAt(const GContStr *e, const Rect *frame, Point pt);
DspNode *contLegendNew(GContStr *e, int16_t width);
void contLegendRelayout(GContStr *e);
// A click on cell k (-1 for none) with shift, command or option: 1 when the
// selection changed.
int32_t contLegendSelect(GContStr *e, int32_t k, int16_t modifiers);
int32_t contFirstSelected(const GContStr *e);
// The options that the contour and ternary plots share, numbered as the
// contour plot's menu: 2 contours, 3 legend, 4 mesh, 5 boundary, 7 fill,
// 10 labels, 11 reverse colours; menu 49 colours the selected levels.
// States go into s[2..11]; the result is 2 when done, 1 for an item with no
// action of its own (the contours are specified again).
void contCurveStates(const GContStr *e, uint8_t *s);
int32_t contCurveItem(GContStr *e, int16_t item, int16_t menu);
// Index of the label point among a traced curve's pixel pairs, and its
// direction (1 label below, -1 above, 0 either).
int32_t contLabelChoose(const int16_t *x, const int16_t *y, int32_t pairs, int32_t *direction);
