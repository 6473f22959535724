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

// The tolerance a confidence limit's search stops at: the test is relative
// to the likelihood, and a limit follows the objective's miss divided by
// its slope, so 1e-5 left limits short in their fourth digit. The steps
// converge fast, so the digits a report shows cost a step or two.
constexpr double prLimitTolerance = 1e-10;

int32_t ZPRCI(void *context, PrObjectiveProc objective, PrGradHessProc gradHess, PrStatusProc status, int32_t p,
              int32_t *iterations, double *params, double *gradient, double *hessian, const double *c, double goal,
              double likelihood, double tol, int32_t maxIterations, int32_t direction);
