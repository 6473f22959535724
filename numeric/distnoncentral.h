// Noncentral chi-square, t and F distributions and their quantiles, for
// power computations and the distribution formula functions.
#pragma once

#include <stdint.h>

// Parameter record of the integral form of the noncentral t.
typedef struct ProbTNcRecord {
    double lnGammaHalfDf;
    double halfDfLess1;
    double u;
    double delta;
} ProbTNcRecord;

int32_t probChiSquareNc(double x, double df, double nc, double *lower, double *upper);
int32_t quantileChiSquareNc(double p, double df, double nc, double *x);
int32_t probTNc(double t, double df, double nc, double *F);
double probTNcIntegrand(double z, void *record);
int32_t probTNcHalfSeries(int32_t m, double t, double df, double delta, double *S, double *L, double tol);
int32_t quantileTNc(double p, double df, double nc, double *t);
int32_t probFNc(double f, double df1, double df2, double nc, double *P);
int32_t quantileFNc(double p, double df1, double df2, double nc, double *f);
