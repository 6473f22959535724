// The contour engine: gathers (x, y, z) points, triangulates them (Delaunay),
// traces level curves through the triangles and interpolates z on a grid.
#pragma once
#include <cstdint>

struct SmdTable;
struct SmdVar;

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
};

int32_t contCollectData(ContDataStr *d);
void contDataFree(ContDataStr *d);
int32_t contCheckData(ContDataStr *d);
int32_t contTriangulate(ContDataStr *d);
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
SmdTable *contSaveCurves(GContStr *e);
// Draws the curves in r with the two scales: filled bands, or lines.
struct AxisRecord;
struct Rect;
void contDrawCurves(const GContStr *e, int32_t fill, const Rect *r, const AxisRecord *xAxis, const AxisRecord *yAxis);
