// Newton-Raphson minimiser of an objective (a negative log-likelihood) for
// the maximum-likelihood fits. Each step sweeps the caller's bordered
// packed matrix (Hessian, gradient row, corner); failed steps are halved,
// a Hessian that is not positive definite is ridged. The result is a
// status code with a fixed text (nrStatusText).
#pragma once
#include <cstdint>

#include "kit/types.h"

typedef double (*NrObjectiveProc)(void *context, int32_t *failed);
typedef int32_t (*NrDerivativesProc)(void *context);
typedef void (*NrTraceProc)(void *context, ConstStr255Param label);

enum : int32_t {
    nrNotPositiveDefinite = -4,
    nrNoMemory = -3,
    nrHalvedToLimit = -2,
    nrIterationLimit = -1,
    nrCanceled = 0,
    nrConvergedObjective = 1,
    nrConvergedParameters = 2,
    nrConvergedGradient = 3,
};

int32_t nrMaximize(void *context, NrObjectiveProc objective, NrDerivativesProc derivatives, NrTraceProc trace,
                   int32_t p, int32_t *iterations, double *params, double *bordered, int32_t firstFixed,
                   int32_t fixedCount, int32_t maxIterations);
ConstStr255Param nrStatusText(int32_t code);
int16_t nrStatusAlert(int32_t code, ConstStr255Param text);
