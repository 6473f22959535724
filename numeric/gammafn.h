// Log gamma with its Stirling correction, the gamma function, log beta and
// ln(1 + x): the special functions under the incomplete gamma and beta.
#pragma once

#include <stdint.h>

double probLogGamma(double x);
double probLogGammaStirling(double x);
int32_t probGamma(double x, double *g);
double probLogBeta(double a, double b);
double probLog1p(double x);
