// The log-variance fit: a mean model and a model of the log of the
// variance, fitted by maximum likelihood, alternating a scoring step for
// the variance parameters with a weighted least-squares fit of the mean.
#pragma once
#include <cstdint>

#include "fit/core/services.h"
#include "kit/types.h"

struct IterHistory;
struct DspNode;
struct DocRecord;
struct WinObject;

enum : int32_t { lvConvObjective = 128, lvConvParms = 129, lvHalvings = 130, lvIterLimit = 131 };

// Rows are row-major design rows; wt (user weights) and freq may be null,
// a row with use[i] == 0 (when use is given) takes no part.
struct LogVarEngine {
    int32_t n, nx, nv;
    const double *X, *Z, *y, *wt;
    const int32_t *freq;
    const uint8_t *use;
    double *beta, *gamma, *step, *s2, *w, *seBeta, *seGamma;
    double *work;  // crossproducts and their sweeps
    double *centre;  // the mean model's weighted column means, the response's last
    char *flags;
    double objective, objective0, sumFreq;
    int32_t status, iterations, dfError;
    IterHistory *history;
};

// Sets up e's vectors for the given sizes (0, or 1 when memory fails).
int32_t logVarEngineAlloc(LogVarEngine *e);
// The alternating fit; the count parameters from joint index first (mean
// parameters first, then variance ones) are held at 0. 0, 2 on Escape.
int32_t logVarEngineFit(LogVarEngine *e, int32_t first, int32_t count);
// The objective (minus twice the log-likelihood without its constant) at
// the engine's current beta and gamma.
double logVarEngineObjective(LogVarEngine *e);
void logVarEngineFree(LogVarEngine *e);

// The personality's record; the engine comes first, where the tests read it.
struct FitLogVar {
    LogVarEngine e;
    FitModelInfo var;
    double *X, *Z, *y;
    uint8_t *use;
    double *tRatio, *probT, *tGamma, *expGamma, *exp2Gamma;
    unsigned char **meanNames, **varNames;
    double lr[5];
    const unsigned char *lrRows[5];
    Str255 lrText;
    uint8_t options[6];  // the option menu's item states
    DspNode *meanTable, *varTable;
    // Likelihood-ratio effect tests: one row per mean effect, then per
    // variance effect, the intercepts left out.
    int32_t testCount;
    const unsigned char **testNames, **testNotes;
    int32_t *testDF;
    double *testChi, *testProb;
    // Profile limits, joint over (beta, gamma).
    double alpha;
    double *lower, *upper, *joint, *hessian, *limitPoints;
    const unsigned char **limitNames, **limitSides;
    unsigned char lowerLabel[32], upperLabel[32];
    // Least-squares means of the variance, per variance effect.
    double *lsVariance, *lsStdDev;
    bool lsShown;
};

// The option menu (menu 8885): 1 likelihood-ratio effect tests, 2
// profile limits after asking for alpha, 3 least-squares means of the
// variance, 4 as 2 with the search traced. Each action's result: 0, 1
// memory, 2 refused, cancelled or already shown.
int32_t fitLogVarPopupItem(FitReport *report, int16_t menu, int16_t item);
int32_t fitLogVarLRTests(FitReport *report);
int32_t fitLogVarConfidenceLimits(FitReport *report, double alpha, int32_t trace);
int32_t fitLogVarLsMeans(FitReport *report);
int32_t fitLogVarPopup(DocRecord *doc, WinObject *, Point pt, void *command);
void fitLogVarOptionsFree(FitLogVar *f);
