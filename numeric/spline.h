// Curve sampling for drawing (interval halving where the midpoint leaves
// the chord), the cubic smoothing spline in Reinsch form, and trapezoidal
// integration over the real line or, on a log scale, the positive half
// line, with step halving until two levels agree.
#pragma once
#include <cstdint>

typedef void (*CurveEvalProc)(double x, double *values, void *context, void *extra);
typedef double (*IntegrandProc)(double x, void *context);

int32_t vecBisectCurve(int32_t m, int32_t k, double xLeft, double xRight, double tol, double maxHalf, double minHalf,
                       double slopeFactor, void *context, void *extra, CurveEvalProc evaluate, int16_t *links,
                       double *scratch, double *xs, double *ys);
void vecBisectOrder(int32_t count, const int16_t *links, double *scratch, double *values, int32_t stride);
void vecSmoothingSpline(const double *const xy[2], int32_t n, double lambda, const double *d, double *g, double *c,
                        double *work);
int32_t nrIntegrateCallback(IntegrandProc integrand, double x0, void *context, double eps, double *result,
                            int32_t maxLevels, int32_t relative, int32_t logarithmic);
double nrIntegrateSum(int32_t check, int32_t *count, double termTol, double x0, double step, double offset,
                      double start, IntegrandProc integrand, void *context, int32_t logarithmic);
