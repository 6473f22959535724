// The error degrees of freedom at which a central F test reaches a given
// probability: the least significant number of the power report.
#pragma once

#include <stdint.h>

int32_t probPowerSolve(double p, double a, double b, double c, double d, double *result);
