// Profile-likelihood confidence limit: from the maximum-likelihood point,
// Lagrange-Newton steps to the extreme of c'theta on the contour where the
// objective (a negative log-likelihood) equals the goal. The Hessian is
// factored as symmetric indefinite, so it need not be definite.
#pragma once
#include <cstdint>

#include "kit/types.h"

typedef double (*PrObjectiveProc)(void *context, int32_t *code);
typedef int32_t (*PrGradHessProc)(void *context);
typedef void (*PrStatusProc)(void *context, ConstStr255Param text);

enum : int32_t {
    prNoMemory = -1,
    prCanceled = -2,
    prConverged = 0,
    prIterationLimit = 1,
    prNoStart = 2,  // the objective cannot be evaluated at the starting point
};

int32_t ZPRCI(void *context, PrObjectiveProc objective, PrGradHessProc gradHess, PrStatusProc status, int32_t p,
              int32_t *iterations, double *params, double *gradient, double *hessian, const double *c, double goal,
              double likelihood, double tol, int32_t maxIterations, int32_t direction);
