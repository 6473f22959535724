// Shared pieces of the probability modules: the program's missing value
// and the largest double less one unit that marks an overflowed result.
#pragma once

#include <stdint.h>

#include "foundation/numhelp.h"
#include "foundation/numtext.h"

#define PROB_BIG 1.7976931348623155e308
#define PROB_EPS 1.110223024625157e-16
#define PROB_LOG_TINY (-708.3964185)
#define PROB_LOG_HUGE 709.7827129

// TEMPORARY: the trapezoidal integrator of the curve module, used here
// under a private name until that module provides nrIntegrateCallback.
typedef double (*NrIntegrand)(double x, void *context);
int32_t probIntegrateTmp(NrIntegrand f, double x0, void *context, double eps, double *result,
    int32_t maxLevels, int32_t relative, int32_t logarithmic);
#define nrIntegrateCallback probIntegrateTmp
