// Trapezoidal quadrature of vector integrands over the real line or, by
// x = c e^t, over (0, inf), refined by halving the step.
#pragma once

#include <stdint.h>

typedef struct NrQuadRecord {
    int32_t scaled;  // the integrand rescales its values by powers of base
    double base;
    int32_t lastExponent;  // exponent of the accumulated sums; start at -32767
    int32_t exponent;      // exponent of the latest values; start at -32767
    int32_t user;          // the caller's; not read here
    double *result;
    double *sum;
    double *term1;
    double *term2;
    double *term3;
    double *values;
} NrQuadRecord;

typedef void (*NrQuadIntegrand)(int32_t n, double x, double *values, NrQuadRecord *record);

// work: 6n doubles; the integral lands in its first block.
int32_t nrQuadAdaptive(int32_t n, NrQuadIntegrand f, double c, NrQuadRecord *record, double tol, double *work,
                       int32_t maxHalvings, int32_t relative, int32_t exponential);
void nrQuadSide(int32_t n, int32_t firstPass, int32_t *limit, double termTol, double c, double step, double start,
                double *sum, NrQuadIntegrand f, double *work, NrQuadRecord *record, int32_t exponential);
double nrQuadTailMax(int32_t n, const double *t1, const double *t2, double *t3);
void nrQuadCopy(double *destination, int32_t stride, const double *source, int32_t n);
