// Fit Model's survival personalities: the parametric survival regression
// (FitLife, a location-scale model of ln t, or of t for the normal, with
// right censoring) and the proportional hazards regression (FitPH,
// Breslow's partial likelihood). Each keeps its usable rows' design rows in
// a block of its own, so the engines run on the record alone; the report
// entries fitLifeRun and fitPHRun are in analyses/univariate/services.h.
#pragma once
#include <cstdint>

#include "display/axis.h"
#include "fit/core/services.h"
#include "kit/types.h"

struct IterHistory;
struct ProgressRec;

enum : int32_t { lifeWeibull = 0, lifeLognormal = 1, lifeExponential = 2, lifeNormal = 3 };
enum : int16_t { survFitList = 24009, lifeMenuId = 8887 };

struct FitLife {
    FitRecord fit;  // cross is the bordered Hessian of dimension p + 1, x the design row
    int32_t dist;
    FitModelInfo *model;
    DspNode *root;
    FitReport *doc;
    UtilCleanup *cleanup;
    const double *censor;
    int32_t nX, hasScale, p, nRows;
    double *block;  // 7p + 2 doubles: row (p + 2), means, beta, saved, stdErr, upper, lower
    double *row, *means, *beta, *saved, *stdErr, *upper, *lower;
    double objective;
    int32_t iter;
    FitPartialTests tests;
    double llDiff, llFull, llReduced, df, chiSq, prob;
    uint8_t options[3];  // count 2, then effect tests, confidence limits
    // The usable rows: nRows design rows of nX + 1 (the response last),
    // their frequencies and censor codes (non-zero: censored).
    double *design, *freq;
    int32_t *censored;
    int32_t trace;
    Str255 censorLine;  // the report's line naming the censor column
};

// One observation's -log-likelihood and its derivatives (out: g, dg/dmu,
// d2g/dmu2, dg/ds, d2g/dmu ds, d2g/ds2; only g without wantDerivs). 0, or
// 1 when the time is not positive or the scale negative.
int32_t lifeObsLik(int32_t dist, int32_t wantDerivs, double mu, int32_t censored, double y, double scale,
                   double *out);
// The record of nRows rows already in design/freq/censored: starting
// values, Newton-Raphson, errors and the whole-model test. 0, 1 memory,
// or, after its message, the Newton-Raphson status less 1 (negative).
int32_t lifeFit(FitLife *f);
double lifeObjective(void *f, int32_t *status);
int32_t lifeDerivs(void *f);
int32_t lifeStart(FitLife *f);
int32_t lifeEffectTests(FitModelInfo *model, FitLife *f);
int32_t lifeConfidenceLimits(FitLife *f, double alpha);
// Allocates the record's blocks for p parameters and n rows (0 or 1).
int32_t lifeAlloc(FitLife *f, int32_t nX, int32_t dist, int32_t n);
void lifeFree(FitLife *f);
void lifeMenuItem(FitLife *f, int16_t item, int16_t mode);

enum : int32_t { phConvObjective = 128, phConvParameters = 129, phHalvingLimit = 130, phIterationLimit = 131 };

struct FitPH {
    FitRecord fit;  // cross is the bordered Hessian of dimension p + 1
    FitModelInfo *model;
    DspNode *root;
    FitReport *doc;
    UtilCleanup *cleanup;
    const double *censor;
    int32_t p;
    double *block;  // 9p + 1 doubles
    double *beta, *stdErr, *step, *work, *upper, *lower, *riskRatio, *riskLower, *riskUpper;
    IterHistory *history;
    int32_t status;
    double objective;
    int32_t iter, nUsed, nTimes;
    double *times, *baseSurv;  // distinct times, descending
    int32_t *runStart, *events, *rowCount;
    double *cum;  // risk-set sums: packed dimension p + 1, row p the first moments
    double meanScale;
    double llDiff, llFull, llNull, chiSq, df, prob;
    FitPartialTests tests;
    Str255 timeName;
    // The used rows sorted by time, descending: their design rows less the
    // mean row (so exp(x'b) stays in range), times and event flags.
    double *design, *xbar, *rowTime;
    int32_t *event;
    int32_t trace;
    Str255 censorLine;
    AxisRecord timeAxis, survAxis;  // the baseline survival plot's
};

// Allocates for p parameters and n used rows; the caller fills design
// (uncentred), rowTime and event for rows sorted by time, descending, and
// calls phPrepare, which centres the rows and finds the distinct times.
int32_t phAlloc(FitPH *f, int32_t p, int32_t n);
void phPrepare(FitPH *f);
void phFree(FitPH *f);
double phObjective(void *f, int32_t *status);
int32_t phDerivs(void *f);
int32_t phNewton(FitPH *f, int32_t firstHeld, int32_t heldCount);
// Newton fit, errors, risk ratios, whole-model test and limits: 0, 2 not
// converged, 3 cancelled, 1 memory.
int32_t phFit(FitPH *f);
int32_t phBaseline(FitPH *f);
int32_t phConfidenceLimits(FitPH *f, double alpha);
int32_t phEffectTests(FitModelInfo *model, FitPH *f);
