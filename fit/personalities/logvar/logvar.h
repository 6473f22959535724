// The log-variance fit: a mean model and a model of the log of the
// variance, fitted by maximum likelihood, alternating a scoring step for
// the variance parameters with a weighted least-squares fit of the mean.
#pragma once
#include <cstdint>

struct IterHistory;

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
