// Distribution of the range of grouped normal values, and the quantile
// searches of the range, the Studentized range with unequal groups
// (Tukey-Kramer) and the comparisons with a control (Dunnett, Hsu).
#pragma once

#include <stdint.h>

typedef struct ProbRangeRecord {
    int32_t k;
    double w;
    double sigma0;
    double *work;
    const double *sigma;
    const double *count;
} ProbRangeRecord;

double probNormalRange(int32_t k, double w, const double *sigma, const double *count, double *work);
double probNormalRangeIntegrand(double z, void *record);
// work: k doubles.
double quantileNormalRange(int32_t k, double p, const double *sigma, const double *count, double *work);
// work: 30 + k doubles.
double quantileTukeyKramer(int32_t k, double p, double df, const double *sigma, const double *count, double *work);
// work: 3k + 30 doubles.
double quantileDunnett(int32_t kind, int32_t k, double p, double df, const double *lambda, const double *count,
                       double *work);
