// Summary statistics of columns: moments with confidence limits of the
// mean, weighted correlations, density-ellipse points, quantiles per group
// (the p(N+1) rule on tie groups), inverse prediction for a straight-line
// term, and Clenshaw series. Per-row inputs: an excluded row (row state
// 0x0002), a missing value or weight, or a frequency of 0 leaves the row out.
#pragma once
#include <cstdint>

// The power of two at or just below |x| (1 for 0, a missing value or an
// infinity): sums taken in this unit neither overflow near the largest
// numbers nor underflow near the smallest, and dividing by it is exact.
double vecScaleUnit(double x);

struct VecMoments {
    double mean, stdDev, stdErr, upper95, lower95, count, sumWgt, sum, variance, skewness, kurtosis, cv;
};

// The scale against which XyFract positions are computed.
struct VecAxisScale {
    int32_t scaleType;
    double orig;
    double width;
};

void vecMoments(const double *values, const double *second, const double *weights, const int32_t *freq,
                const uint16_t *rowStates, int32_t n, VecMoments *m);
void vecMomentsMore(const double *values, const double *second, const double *weights, const int32_t *freq,
                    const uint16_t *rowStates, int32_t n, VecMoments *m);
int32_t symCorrFromColumns(const double *const *cols, int32_t k, const double *weights, const int32_t *freq,
                           const uint16_t *rowStates, int32_t n, double *corr, double *means, double *sds,
                           double *sumWgt, int32_t *sumFreq, int32_t *unused);
void probDensityEllipsePoints(double p, double mx, double sx, double my, double sy, double rho, int16_t *xs,
                              int16_t *ys, const VecAxisScale *xAxis, const VecAxisScale *yAxis);
int32_t quantForGroups(const double *values, int32_t n, const uint16_t *rowStates, const int32_t *groups,
                       const int32_t *freq, int32_t G, int32_t indexSize, double **quantiles, int16_t **positions,
                       const VecAxisScale *axis);
void quantFromGroups(const int32_t *heads, const int32_t *plink, const int32_t *freq, int32_t m, int32_t N, int32_t np,
                     const double *probs, const double *values, double *out);
int32_t vecInvPredTerms(double *x, const double *A, const double *b, int32_t p, int32_t j, double *Q, double *P,
                        double *c);
int32_t vecInversePrediction(double t, int32_t p, double *x, int32_t c, const double *targets, const double *A,
                             double s, const double *b, int32_t j, double *out);
double vecSeriesEval(const double *coef, int32_t n, double x, int32_t *kind);
