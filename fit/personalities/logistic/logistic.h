// What the logistic fits share among their modules: the nominal (FITN) and
// ordinal (FITO) engine records, the row-group reader, the tests, limits
// and odds, and the report tables. The rest of the program sees only the
// personalities' entries in fit/personalities/services.h.
#pragma once
#include <cstdint>

#include "analyses/bivariate/ybx/ybx.h"
#include "display/axis.h"
#include "fit/core/services.h"
#include "fit/personalities/services.h"
#include "formula/nodes.h"

// The labels and report texts of the logistic fits; items keep the numbers
// of the shared fit labels they stand beside.
enum : int16_t { logLabelList = 24050 };
enum : int16_t {
    logStrNoLevels = 310,
    logStrRowsWhole = 306,   // Difference, Full, Reduced
    logStrWholeHead = 309,
    logStrRowsLof = 303,     // Lack Of Fit, Saturated, Fitted
    logStrRSquareU = 301,    // then Observations
};

// The iteration history ring (its fields are read by the tests).
enum : int32_t { iterRing = 30 };

struct IterHistory {
    DspNode *table;
    DspNode *iterColumn, *labelColumn, *objectiveColumn, *value2Column, *value3Column;
    int32_t count;
    int32_t iterNumbers[iterRing];
    const unsigned char *labels[iterRing];
    double objective[iterRing];
    double value2[iterRing];
    double value3[iterRing];
    const unsigned char *pendingLabel;
};

typedef int32_t (*LogLoadRowProc)(void *context, double *x, int32_t row);

// The nominal engine's record; the ordinal record shares it up to options.
struct FITN {
    FitRecord fit;
    int32_t xCount;
    int32_t levelCount;
    double *ytot;
    double *prob;
    double *pi;
    double *hwork;
    double *v;
    double *work;
    double *xpx;
    double *delta;
    IterHistory *history;
    int32_t status;
    double negLogLik;
    double bestNegLogLik;
    int32_t iter;
    const double *weights;
    const int32_t *freqs;
    void *loadContext;
    const int32_t *rowLevels;
    LogLoadRowProc loadRow;
    const int32_t *rowList;
    int32_t rowListCount;
    FitPartialTests lrTests;
    double *saveBeta;
    double savedNegLogLik;
    DspNode *paramTable;
    unsigned char upperLabel[40], lowerLabel[40];
    double *lower, *upper;
    double *OddsR, *OddsU, *OddsL;
    uint8_t options[6];
    // The nominal engine's weighted column means, subtracted from the design
    // where the information and gradient are summed (none without a
    // constant first column), and a row of the design so centred.
    double *centre, *centred;
    // The ordinal engine's: a power of two near each regressor's largest
    // deviation from its mean, the unit the centred design is taken in.
    double *unit;
};

struct FITO {
    FITN n;  // xCount is the slope count here
    double *rpi;
    double *gamma;
    double *dergam;
    double *g;
    double *border;
    double **borders;
    double *bordf;
    double *band0;
    double *band1;
    double *expalf;
    double *profileWork;
};

// The probability plot's data: sampled curve points and row markers.
struct LogisticPlot {
    int32_t count;
    double *xplot;    // x of each point, then k probabilities per point
    double *values;   // into xplot, at the probabilities
    double *cumplot;  // k-1 curves of count cumulative probabilities
    AxisRecord axis;  // the probability axis
    double *xPiPlot, *yPiPlot;
};

enum : int32_t { logConvergedObjective = 128, logConvergedParameters = 129, logStepHalvingFailed = 130,
                 logIterationsStopped = 131 };

// Reads the row group starting at *at of the row list into prob (divided by
// W) and x; 1 with a group to use, 0 for a group to skip, -1 at the end.
int32_t nomGroupRead(FITN *f, int32_t *at, double *x, double *W);

int32_t nomFitSetup(FITN *f, SmdTable *table, const double *weights, const int32_t *freqs, void *loadContext,
                    const int32_t *rowLevels, LogLoadRowProc loadRow, const int32_t *rowList, int32_t rowListCount);
int32_t nomFitCompute(FITN *f, int32_t rowCount);
int32_t nomNewton(FITN *f, int32_t firstHeld, int32_t heldCount);
int32_t nomAccumulate(FITN *f);
// The nominal profile's parameters: phi, those about the column means in
// units of unit (nomProfileBegin fills them from the information at the
// fit's estimates); theta is room for those about the means themselves.
struct NomProfile {
    FITN *f;
    double *phi, *unit, *theta;
};
int32_t nomProfileBegin(const NomProfile *q);
void nomProfileFromRaw(const NomProfile *q, const double *raw);
void nomProfileToRaw(const NomProfile *q, double *raw);
void nomProfileDirection(const NomProfile *q, int32_t i, double *c);
double nomProfileNegLogLik(void *context, int32_t *code);
int32_t nomProfileGradient(void *context);
void nomProbabilities(int32_t k, int32_t p, const double *beta, const double *x, double *pi);
void nomFitFree(FITN *f);

int32_t ordFitSetup(FITO *f, SmdTable *table, const double *weights, const int32_t *freqs, void *loadContext,
                    const int32_t *rowLevels, LogLoadRowProc loadRow, const int32_t *rowList, int32_t rowListCount);
int32_t ordFitCompute(FITO *f, int32_t rowCount);
// Column i of the inverse information at the fit's solution: every
// parameter's covariance with parameter i (out holds the parameter count).
void ordCovarianceColumn(FITO *f, int32_t i, double *out);
int32_t ordNewton(FITO *f, int32_t firstHeld, int32_t heldCount);
int32_t ordAccumulate(FITO *f);
double ordNegLogLik(void *f, int32_t *code);
int32_t ordGradientForProfile(void *f);
void ordProbabilities(int32_t k, int32_t q, const double *beta, const double *expalf, const double *x, double *pi,
                      double *gamma, double *dergam);
void ordFitFree(FITO *f);

// A status-bar line from a C format.
void logStatus(const char *format, ...);

// Totals of the usable rows (ytot, sumWgt, nRows) and the reduced model's
// -log-likelihood, shared by both engines: 0; 1 out of memory; 3 refused
// with its message, for design values whose squares leave the range of
// numbers.
int32_t logLevelTotals(FITN *f, int32_t rowCount);
// The free-form text of the stop code's convergence line.
const unsigned char *logStatusText(int32_t status);

int32_t nomWaldTests(FitModelInfo *model, FITN *f);
void logisticLackOfFit(FITN *f, const int32_t *rowList, int32_t rowListCount, StatVar *response,
                       const double *weights, const int32_t *freqs);
int32_t logisticLRTests(FitModelInfo *model, FITN *f, int32_t ordinal);
int32_t logisticAskLimits(FitModelInfo *model, FITN *f, int32_t ordinal);
// The alpha of an answer to the limits prompt, or -1 when it is refused.
double logisticLimitsAlpha(const unsigned char *answer);
int32_t logisticProfileLimits(FitModelInfo *model, FITN *f, double alpha, int32_t ordinal);
void nomLimitsStatus(void *f, ConstStr255Param text);
int32_t nomOddsRatios(FITN *f, int32_t rowCount);
void logisticWholeModelTables(FITN *f, DspNode *parent);
// Inverse prediction's starting settings in the fit's means (two-level
// nominal fit): 0, 1 memory.
int32_t nomInvPredSettings(FITN *f, FitModelInfo *model);

// The probability plot: its data for fit f (the pair's design {1, x}
// nominal, {x} or {x, x*x} ordinal), and its graph node.
int32_t logisticPlotData(FITN *f, int32_t ordinal, const StatVar *xVar, const double *xValues, int32_t rows,
                         const int32_t *rowLevels, const uint16_t *states, LogisticPlot *plot);
DspNode *logisticPlotNode(DocRecord *doc, const StatVar *yVar, StatVar *xVar, FITN *f, LogisticPlot *plot,
                          int32_t rows);
void pairPlotFree(LogisticPlot *plot);
// The pair's pop-up for a two-level response (menu 21661): item 1 opens
// the inverse prediction panel under the pair's content.
enum : int16_t { pairInvPredMenu = 21661 };
int32_t pairInversePredictionMenu(uintptr_t ref1, uintptr_t ref2, int16_t item, int16_t menuId, int16_t modifiers,
                                  int32_t zero);

// The saves (each linear predictor is Standard Least Squares' prediction
// formula over the fit's estimates): the probability formulas of each fit
// and the ordinal values (item 2 the quantiles, else the expected
// response): 0, 1 a column or formula not made (those made stay), 2 more
// than 50 levels, or for the values a response not numeric.
int32_t nomSaveFormulas(FitModelInfo *model, FITN *f);
// A level of a fit column as a formula literal: its number for a numeric
// column, else its text (what the column's cells compare equal to).
ExprNodes logLevelLiteral(StatVar *column, int32_t level);
int32_t ordSaveFormulas(FitModelInfo *model, FITO *o);
int32_t ordSaveValues(FitReport *report, int16_t item);

// The Fit Y by X pair's record (read by the tests).
struct PairLoad {
    const double *x;
    const uint16_t *states;
    int32_t rows;
    double centre, scale;  // rows load (x - centre) / scale
};

struct PairNI {
    YbyXPairHead head;
    FITN *fit;  // a FITO for an ordinal Y
    int32_t ordinal;
    int32_t *rowList;
    int32_t rowListCount;
    PairLoad load;
    LogisticPlot plot;
    uint8_t showTables;
};

