// The Spinning Plot report: its record, its variables and the entry points
// its nodes, menus, keys and panel call.
#pragma once
#include <cstdint>

#include "graphs/spin/spin.h"
#include "kit/types.h"
#include "table/smdlisten.h"

struct DocRecord;
struct DspNode;
struct HandlerRec;
struct PrinComp;
struct SmdRowMap;
struct SmdTable;
struct SmdVar;
struct SpinRenderState;

struct SpinVar {
    SpinVar *next;
    int32_t kind; // 'v' a column, 'p' a principal component, 'r' a rotated factor
    unsigned char name[32];
    unsigned char shortName[8];
    SmdVar *column;
    int32_t index;
    HandlerRec *columnListener;
    int32_t letter; // ' ', 'X', 'Y' or 'Z'
    Rect buttonRect;
    DspNode *buttonNode;
    double maximum, minimum, mean, sd;
    double centre, scale, rayScale;
    int16_t *home;
};

struct SpinPlot {
    DocRecord *report;
    SmdTable *table;
    int32_t rowCount;
    SmdRowMap *rowMap;     // the plot's rows (those at launch) followed to the table's rows now
    uint16_t *rowStates;   // rowCount words: the plot's rows' states when the table's rows moved
    SpinVar *vars;
    SpinVar *axis[3];
    SpinPointSet points;
    SpinStep step;
    uint8_t options[14];
    uint8_t menuStates[8];
    uint32_t standardised, basis;
    PrinComp *pc;
    int32_t compCount;
    SpinVar **prinVar, **prinComp;
    unsigned char **prinName; // 2 × component count ray labels
    unsigned char **varName;
    int16_t *prinRayF;
    SpinPointSet rays;
    DspNode *raysNode, *compReport, *factorReport;
    int32_t factorCount;
    SpinVar **rComp;
    DspNode *frame, *titleList, *panel, *reportPage, *dataMarks;
    unsigned char heading[256]; // the title leaf shows it in place
    SmdHeldColumns held;        // the weight and frequency columns principal components read
};

SpinPlot *spinOf(DocRecord *report);

// The frame and its marks (spinframe.cpp).
SpinFrame *spinFrameOf(DspNode *frame);
SpinRenderState *spinFrameRenderer(DspNode *frame);
void spinFrameSetRenderer(DspNode *frame, SpinRenderState *s);
DspNode *dspNewFrame3D(SpinPlot *p, Point size, DspNode *firstChild);
bool spinIsFrame3D(const DspNode *node);
bool spinIsMark3D(const DspNode *node);
DspNode *dspNewMark3D(SpinPlot *p, SpinPointSet *points, const uint8_t *visibility, uint16_t markerWord,
                      uint32_t flags);
void spinMark3DListen(DspNode *node, SpinPlot *p);
void spinMark3DSetLabels(DspNode *node, unsigned char *const *labels);
void spinFrameAddRays(DspNode *frame, DspNode *rays, SpinPointSet *set);
void spinFrameRemoveRays(DspNode *frame, DspNode *rays, SpinPointSet *set);
void spinDrawFrame(SpinPlot *p);
void spinRedrawOffscreen(DspNode *frame);
void spinStepAndDraw(DspNode *frame);
void spinStartIdleSpin(DspNode *frame);
void spinStopIdleSpin(DspNode *frame);
bool spinIdleSpinning(DspNode *frame);
void spinTrackball(DspNode *frame, Point pt);
void spinTrackballSteps(SpinFrame *f, int32_t dx, int32_t dy);
void spinDepthLine(Point a, int32_t depthA, Point b, int32_t depthB);
int32_t spinFixQuotient(int32_t a, int32_t b);
int32_t spinNearestPoint(const SpinPointSet *ps, int32_t u, int32_t w, const uint16_t *states);
int32_t spinPickPoint(DspNode *mark, Point pt);
int32_t spinLassoSelect(DspNode *mark, Point pt);
int32_t spinSelectInRegion(DspNode *mark, RgnHandle rgn, int16_t modifiers);
int32_t spinBrushStart(DspNode *mark, Point pt);

// The plot's rows, those it was launched on, as the table holds them now
// (spinplat.cpp): their state words (a row deleted since reads excluded
// and hidden), the table row of a point (-1 when gone) and the point of a
// table row (-1 for a row added since).
const uint16_t *spinRowStates(SpinPlot *p);
int32_t spinTableRow(const SpinPlot *p, int32_t point);
int32_t spinPointOfRow(SpinPlot *p, int32_t row);
// The values of a column on the plot's rows, rowCount doubles (missing for
// a row gone); null after the memory alert.
double *spinRowValues(SpinPlot *p, SmdVar *column);

// The report (spinplat.cpp).
SpinVar *spinNewVar(SpinPlot *p, SmdVar *column, int32_t index, int32_t kind);
void spinRemoveVar(SpinPlot *p, SpinVar *v);
int32_t spinAddVariables(SpinPlot *p, bool ask);
void spinVarAutoScale(SpinPlot *p, SpinVar *v);
void spinVarSetScale(SpinPlot *p, SpinVar *v, double centre, double scale);
// 1 when a scale was set (the dialog's OK).
int32_t spinVarScaleDialog(SpinPlot *p, SpinVar *v);
void spinAutoAssignAxes(SpinPlot *p, int32_t changed);
void spinUnassignAxis(SpinPlot *p, SpinVar *v);
void spinVarBindAxis(SpinPlot *p, SpinVar *v);
// A letter dragged from one variable's button to another's (or to none):
// 1 when the axes changed.
int32_t spinMoveLetter(SpinPlot *p, SpinVar *from, SpinVar *to);
void spinRebind(SpinPlot *p);
void spinResetPoints(SpinPlot *p);
void spinResetView(SpinPlot *p);
void spinMenuItem(DocRecord *report, int16_t menu, int16_t item, int16_t how, intptr_t arg);
int32_t spinKey(DocRecord *report, int16_t ch);

// The panel (spinpanel.cpp): slots from the top-left (column × 2 + row).
DspNode *spinNewControlPanel(SpinPlot *p);
int32_t spinPanelSlot(SpinPlot *p, int32_t slot, bool option);
int32_t spinOptionItem(SpinPlot *p, int16_t item);
void spinShowFrameRate(DspNode *frame, double rate);
// The marker word of a point from its row state (or the node's word) by
// the drawing options; 0 for a point not drawn (hidden).
uint16_t spinMarkerWord(const uint8_t *options, uint16_t nodeWord, const uint16_t *states, int32_t row,
                        bool *drawn);

// Principal components, factors and rays (spinpc.cpp).
int32_t spinPrinComp(SpinPlot *p, int32_t standardised, int32_t basis);
// n < 0 asks for the count; 0 done or cancelled, 1 memory or components
// failed, 2 refused, else the rotation's code.
int32_t spinRotateFactors(SpinPlot *p, double n);
void spinPrinCompFree(SpinPlot *p);
void spinRotFactorsFree(SpinPlot *p);
void spinBiplotRays(SpinPlot *p);
// n < 0 asks for the count.
void spinSaveComponents(SpinPlot *p, double n);
void spinSaveComponentColumn(SpinPlot *p, int32_t i, int32_t kind);
