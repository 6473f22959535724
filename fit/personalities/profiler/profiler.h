// The Screening report's profilers: the prediction profiler (traces of
// every response along every factor, with confidence bars), its
// desirability functions and grid commands, its controls, the contour
// profiler over two factors with its level drawing, and the rotatable
// surface mesh. Their records hang on the report's FitScreen through its
// cleanup list, so the report's close frees them.
#pragma once
#include <cstdint>

#include "fit/core/screening/screen.h"
#include "fit/personalities/services.h"
#include "kit/quickdraw.h"

struct DspNode;

// Texts of the profilers (string list 57), by item.
enum : int16_t {
    profList = 57,
    profTextProfiler = 1,      // the outline's title
    profTextDesirability = 2,  // the desirability row and column
    profTextDesirRange = 3,    // a desirability outside 0..1
    profTextOrder = 4,         // the values are not in order
    profTextGridHead = 5,      // 5..15: the contour profiler's headings (grid, update, horizontal ...)
    profTextContour = 16,      // the contour profiler's outline title
    profTextGridMemory = 17,   // no memory for a new grid size
    profTextGridTooLarge = 18,
    profTextGridColumn = 19,   // the grid output could not make a column
};
const unsigned char *profText(int16_t item);

// One response's desirability function: three handles (value,
// desirability), values in order, desirabilities in 0..1.
struct DesirRecord {
    double desirX[3];
    double desirD[3];
    Point desirHandle[3];  // where each handle was last drawn
};

// The prediction profiler's fields. The settings the cube and interaction
// plots read (current values and levels, axis ranges, response ranges)
// stay in the screen's ScreenProfiler; slot k of the axes and slot r of
// the response scales (the desirability column and row) are 0..1.
struct ProfRecord {
    UtilCleanup link;
    FitScreen *screen;
    int32_t k, r;  // factors, responses
    DspNode *profFrame, *profPicture;
    int32_t *pointCount;   // k + 1
    double *pred;          // tracePred then traceHalf, (r + 1) per trace point
    double *tracePred, *traceHalf;
    int32_t traceTotal;    // P: the trace points of all factors
    double *predCur;       // curPred, respMin, respMax, curHalf: r + 1 each
    double *curPred, *respMin, *respMax, *curHalf;
    unsigned char profMenuState[3];  // length 2: confidence curves, desirability
    int32_t handleDirty;
    DesirRecord *desirRecords;
    unsigned char desirLabel[64];
};
enum : int32_t { profKey = 0x70726f66 };  // 'prof'

ProfRecord *profOf(FitScreen *s);
inline bool profShowConfidence(const ProfRecord *p) { return p->profMenuState[1] & 1; }
inline bool profShowDesirability(const ProfRecord *p) { return p->profMenuState[2] & 1; }
bool profIsCategorical(const ProfRecord *p, int32_t i);
int32_t profLevels(const ProfRecord *p, int32_t i);
double profAxisMin(const ProfRecord *p, int32_t i);  // slot k: 0
double profAxisMax(const ProfRecord *p, int32_t i);  // slot k: 1

int32_t profTraceAlloc(ProfRecord *p);
void profComputeTraces(ProfRecord *p);
int32_t profPredictAtCurrent(FitReport *report, double *pred, double *half);
int32_t profClampInt(int32_t value, int32_t low, int32_t high);

// The matrix geometry of the current frame size.
struct ProfGeometry {
    int32_t columns, rows;  // c and n
    int32_t W, M, T, H;
};
ProfGeometry profGeometry(const ProfRecord *p, const Rect *frame);
// Row j's vertical scale: range R (1 when not positive) and low end L.
void profRowScale(const ProfRecord *p, int32_t j, double *R, double *L);
int32_t profValueToV(const ProfRecord *p, int32_t j, double y, const Rect *frame, const ProfGeometry *g);
int32_t profCurrentH(const ProfRecord *p, int32_t i, const Rect *frame, const ProfGeometry *g);
int32_t profTraceH(const ProfRecord *p, int32_t i, int32_t point, const Rect *frame, const ProfGeometry *g);

void profDrawPlot(const Rect *frame, intptr_t report, intptr_t);
void profDrawResponseAxis(const Rect *frame, intptr_t report, intptr_t);
void profDrawFactorAxis(const Rect *frame, intptr_t report, intptr_t);
int32_t profPlotClick(Point pt, const Rect *frame, intptr_t report, intptr_t);
int32_t profResponseAxisClick(Point pt, const Rect *frame, intptr_t report, intptr_t);
int32_t profFactorAxisClick(Point pt, const Rect *frame, intptr_t report, intptr_t);
int32_t profPopup(uintptr_t screen, uintptr_t, int16_t item, int16_t menuId, int16_t modifiers, int32_t zero);

// Controls.
double profRoundToStep(double value, double step);
double profDragStep(double range);  // the largest power of ten not above range, over 100
// The value a drag to pixel h stands for (level or rounded value).
double profDragValue(const ProfRecord *p, int32_t i, int32_t h, const Rect *frame, const ProfGeometry *g);
int32_t profFactorSettingsDialog(FitScreen *s, int32_t factor);
int32_t profAskFourNumbers(const unsigned char *title, double *values);
void profShowHint(Point pt, const unsigned char *text);
// The settings the dialog takes: 0 taken, 2 refused after its message.
int32_t profApplySettings(ProfRecord *p, int32_t i, const double *values);

// Desirability.
double desirValue(const DesirRecord *d, double y);
int32_t desirCreate(FitScreen *s);
void desirOverall(FitScreen *s, double *predictions);
void desirDrawColumn(FitReport *report, const Rect *frame);
int32_t desirColumnClick(Point pt, const Rect *frame, FitReport *report);
int32_t desirSettingsDialog(const unsigned char *name, double *x, double *d);
// 0 accepted, else the string of the refusal's message.
const unsigned char *desirCheck(const double *x, const double *d);
int32_t desirGridSearch(FitScreen *s);
// Grid size: the product of the point counts, capped; 0 without factors.
int64_t desirGridSize(const ProfRecord *p);
enum : int64_t { desirGridMaxRows = 10000000 };


// The contour profiler.
enum : int32_t { contourMax = 12 };
struct ProfSurface {
    int32_t index, heightsDirty, pixelsDirty;
    DspNode *frame;
    Rect last;
    double view[9];
    struct ProfContour *owner;
};
struct ProfContour {
    UtilCleanup link;
    FitScreen *screen;
    int32_t nFactors, nResponses;
    int32_t hFactor, vFactor;
    int32_t updateMode, gridChoice;
    int32_t gridN, gridPoints;
    int32_t handleDirty;
    StatVar *factorColumn[contourMax];
    double factorValue[contourMax];
    int32_t factorLevel[contourMax];
    double factorMin[contourMax], factorMax[contourMax];
    const unsigned char *responseName[contourMax];
    double responseCur[contourMax];
    double contourValue[contourMax];
    double loLimit[contourMax], hiLimit[contourMax];
    double responseMin[contourMax], responseMax[contourMax];
    DspNode *factorField, *contourField, *loField, *hiField, *factorSlider, *responseSlider, *currentColumn,
        *picture, *plotFrame, *plotThing, *frames;
    uint8_t hChecks[contourMax], vChecks[contourMax];
    double *grid;
    int32_t crossH, crossV;
    unsigned char surfMenuState[2];
    int32_t meshNu, meshNw;
    double *meshX, *meshY;
    int16_t *meshH, *meshV;
    ProfSurface surface[contourMax];
    Pattern shade;
    double *values;    // per fit column: what the design row is coded from
    int16_t *levels;   // per fit column
    int32_t closing;   // the report is closing: the field procedures do nothing
};
enum : int32_t { contourKey = 0x70662020 };  // 'pf  '

void profContourFree(ProfContour *c);
int32_t profContourPredict(ProfContour *c, double *out, int32_t stride);
void profContourCurrent(ProfContour *c);
void profContourResponsesRedraw(ProfContour *c);
void profContourComputeGrid(ProfContour *c);
int32_t profContourGridAlloc(ProfContour *c, int32_t n);
void profContourMeshAlloc(ProfContour *c, int32_t nu, int32_t nw);
void profContourFactorChanged(ProfContour *c, int32_t row);
void profContourCrossHair(ProfContour *c);
int32_t profContourPickH(intptr_t record, int32_t row, uint8_t state);
int32_t profContourPickV(intptr_t record, int32_t row, uint8_t state);
void profContourGridPopover(uintptr_t record, uintptr_t, int32_t item);

// Contour levels drawing.
void profContourDrawLevels(ProfContour *c, const Rect *r);
int32_t profContourCode(const double *v, double level);
// The crossing points of one cell in the order bottom, left, top, right;
// present[e] says which edges are crossed. The count of points.
int32_t profContourCrossings(Point topLeft, Point bottomRight, const double *v, double level, Point *pts,
                             bool *present);
void profContourCell(Point topLeft, Point bottomRight, const double *v, double level, int32_t sign, Point *label);
extern const int8_t profDotH[16], profDotV[16];
