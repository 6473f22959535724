// Regularized incomplete gamma and beta functions and, on them, the central
// chi-square, Poisson, beta, t and F distributions and their quantiles.
#pragma once

#include <stdint.h>

int32_t probIncompleteGamma(double x, double a, double *P, double *Q, double *density);
double probGammaNormalApprox(double a, double x, double *upper);
double probChiSquare(double x, int32_t df);
int32_t probPoisson(double x, double mean, double *result);
int32_t quantileGamma(double p, double df, double *result);
int32_t probIncompleteBeta(double x, double a, double b, double *I, double *density);
int32_t quantileBeta(double p, double a, double b, double *result);
double probTTwoSided(double t2, int32_t df);
double probF(double f, double df1, double df2);
int32_t quantileT(double p, double df, double *result);
double quantileFUpper(double p, double df1, double df2);
int32_t quantileF(double p, double df1, double df2, double *result);
double quantileTCritical(int32_t kind, int32_t df);

// Abramowitz and Stegun 26.2.22: the upper normal quantile of q <= 0.5
// to about 3e-3, the start value of the gamma and beta quantiles.
double probNormalUpperApprox(double q);
