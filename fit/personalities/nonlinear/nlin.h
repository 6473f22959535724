// The nonlinear fit platform's report record and the calls its modules
// share: the engine (derivatives, objective, crossproducts, steps and the
// five-state machine), the window with its control panel and idle job,
// and the report with its limits, SSE grid and saved limits.
#pragma once
#include <cstdint>

#include "display/axis.h"
#include "formula/nodes.h"
#include "kit/quickdraw.h"
#include "kit/types.h"
#include "shell/docs.h"

struct DspNode;
struct SmdTable;
struct SmdVar;
struct SmdRoles;
struct ExprRecord;
struct ExprNode;
struct HandlerRec;
struct WinObject;

enum : int16_t {
    nlinStrList = 3,  // the fit's labels, STR# 24003
    nlinDialogId = 182,
    nlinMenuId = 25123,
};

// States of the machine.
enum : int32_t { nlinQuit = 0, nlinStateSSE = 1, nlinCross = 2, nlinStateStep = 3, nlinStateReport = 4 };

// Current values and stop limits, by row of the limits table.
enum : int32_t { nlinIter = 0, nlinShorten = 1, nlinObjective = 2, nlinParameter = 3, nlinGradient = 4, nlinCL = 5 };

// Check boxes of the panel.
enum : int32_t { nlinBoxSecond = 0, nlinBoxContinuous = 1, nlinBoxLog = 2, nlinBoxLogLik = 3 };

constexpr double nlinUnset = 1.340780793e154;     // not computed since the reset
constexpr double nlinMissingSSE = 2.681561586e154;  // the summed objective was missing
constexpr double nlinTiny = 1.491668147e-154;

struct SmdRowMap;

typedef unsigned char NlinName[80];

struct NlinReport {
    DocRecord doc;
    SmdTable *table;
    // Roles.
    SmdVar *response, *model, *weight, *freq, *loss;
    ExprRecord *modelRec, *lossRec;
    int32_t rowsAtLaunch;
    unsigned char responseName[40], modelName[40], weightName[40];
    uint8_t showFormulas;
    PicHandle pics[64];  // the formula outline's pictures
    int32_t picCount;
    DspNode *root, *formulaList, *statusLeaf, *valuesLeaf, *parmTable, *buttonList;
    unsigned char status[4][80];
    const unsigned char *statusPtr[4];
    double current[6];
    double currentShown[6];  // as the panel shows them: missing where not computed
    double limits[6];
    double alpha;
    uint8_t boxes[4];
    HandlerRec *idle;
    int32_t state;
    uint8_t reportMade;
    double sseShow[2];  // the SSE and the last limit search's goal

    // Engine.
    int32_t pm, pl, p;
    double *beta;  // p + 1
    NlinName *names;  // p + 1 slots, "Model" last
    const unsigned char **namePtr;
    ExprNodes *d1;       // pm first derivatives of the model
    ExprNodes *d2;       // pm(pm + 1)/2 second derivatives, while the box is checked
    ExprNodes lossD1, lossD2;  // the loss's derivatives by the model column
    ExprNodes *lossDp;   // pl: the loss by loss parameter j
    ExprNodes *lossDmp;  // pl: L' by loss parameter j
    ExprNodes *lossD2p;  // pl(pl + 1)/2: second derivatives in the loss parameters
    // Prepared roots of one pass (the arrays above in order).
    ExprNode **roots;
    int32_t rootCount;
    // Each root flattened into a program once its parameters are read in a
    // pass (0 tried, 1 built, 2 left to the tree).
    struct ExprProgram **programs;
    uint8_t *programState;
    double *cross;  // (p + 1)(p + 2)/2
    double *nlx;    // seven vectors of p + 1
    double *g, *csum, *est, *se, *upper, *lower, *step;
    char *flags;       // p + 1 sweep flags, then
    uint8_t *lockFlags;  // p lock flags
    double prevSSE, sse, sumWgt, lastGrad;
    int32_t outcome;
    int32_t rowsUsed, missY, missModel, missLoss, missWeight, baseModel, baseLoss, unsolved;
    uint8_t useLoss, reeval, weightDependsModel;
    Handle logWindow;  // the iteration log, none until its first line

    // Report.
    double sseReport;
    int32_t dfe;
    double mse, rmse;
    double *corr;
    DspNode *reportSection, *corrSection, *corrLeaf;
    // Plot.
    SmdVar *xColumn;
    unsigned char xName[40];
    int32_t plotRows;
    double *xv, *yv;
    AxisRecord xAxis, yAxis;
    int32_t curveN;
    double *curve;
    DspNode *frame, *plotSection;
    // Grid.
    DspNode *gridSection;
    double *gridSpec;  // 4p: minimum, maximum, points, step
    // Limit search.
    int32_t side, ciIter;
    // While the limits are searched the no-data alert waits: one, at the end.
    uint8_t ciSearching, ciNoData;
    double *ciWork;
    // The table's rows as the fit last started from them: Go on a finished
    // fit whose rows changed since starts it again.
    SmdRowMap *rowMap;
    // The role columns' in-use listeners: the fit reads them at every pass.
    HandlerRec *inUse[5];
};

const unsigned char *nlinText(int16_t k);

// ---- engine
int32_t nlinBuildDerivatives(NlinReport *r);
int32_t nlinBuildSecondDerivs(NlinReport *r);
void nlinDropSecondDerivs(NlinReport *r);
void nlinDisposeDerivatives(NlinReport *r);
int32_t nlinPrepareAll(NlinReport *r);
void nlinFinishAll(NlinReport *r);
void nlinSetParameters(NlinReport *r);
int32_t nlinComputeSSE(NlinReport *r);
int32_t nlinTestStep(NlinReport *r);
int32_t nlinEvalRowDerivs(NlinReport *r, int32_t row, double *weight);
int32_t nlinAccumulate(NlinReport *r);
// The alert for a pass in which no row took part (held back while the limits
// are searched).
void nlinNoDataAlert(NlinReport *r, int32_t missingIndex);
int32_t nlinSolveStep(NlinReport *r);
void nlinReset(NlinReport *r);
int32_t nlinStep(NlinReport *r);
void nlinLogLine(NlinReport *r, ConstStr255Param text);
const unsigned char *nlinOutcomeText(int32_t code);
const unsigned char *nlinStateName(int32_t state);
int32_t nlinAllocWork(NlinReport *r);
// The model's value at a row with the X column read as x (the plot's curve).
double nlinModelAt(NlinReport *r, double x);

// ---- window, panel and idle job
int32_t nlinButton(uintptr_t serial, int32_t message);
void nlinStartIdle(NlinReport *r);
void nlinStopIdle(NlinReport *r);
int32_t nlinIdle(intptr_t front, intptr_t report);
int32_t nlinCheckChanged(intptr_t report, int32_t box, uint8_t value);
int32_t nlinPopup(DocRecord *report, WinObject *o, Point pt, void *command);
int32_t nlinPopupItem(NlinReport *r, int16_t menu, int16_t item);
void nlinClose(DocRecord *report);
void nlinRedrawPanel(NlinReport *r);
void nlinShowCurrent(NlinReport *r);
Boolean nlinEvalOn(void);
void nlinResetButton(NlinReport *r);

// ---- report, limits, grid, saved limits
void nlinReport(NlinReport *r);
int32_t nlinPlot(NlinReport *r);
void nlinRemovePlot(NlinReport *r);
int32_t nlinConfidenceLimits(NlinReport *r);
int32_t nlinGridDialog(NlinReport *r);
int32_t nlinGridOutput(NlinReport *r);
int32_t nlinSaveLimits(NlinReport *r, int32_t item);
