// Periodogram of a process column: Fourier sums, smoothing and the
// white-noise statistics.
#pragma once
#include <cstdint>

constexpr double shwPi = 3.14159265358979323846;

// The longest run of non-missing values (the first of equal runs); returns its
// length and its first index in *start.
int32_t shwLongestStretch(const double *x, int32_t n, int32_t *start);
void shwFourierAt(const double *x, int32_t n, double omega, double *a, double *b);
void shwFourierSums(const double *x, int32_t n, int32_t m, double *a, double *b);
void shwSmoothSeries(double *p, int32_t m, const double *weights, int32_t count, double *s);
// Periodogram ordinates P from the sums; P0 gets the mean's ordinate.
// keepZero keeps the mean's term.
void shwPeriodogramOf(double *a, double *b, int32_t n, int32_t m, bool keepZero, double *p, double *p0);
// Fisher's kappa and Bartlett's Kolmogorov-Smirnov statistic (missing when
// they do not exist); returns 0 when m < 4 (no test).
int32_t shwWhiteNoiseStats(const double *p, int32_t m, int32_t n, double p0, double *kappa, double *ks);

struct SmdTable;
struct SmdVar;
// Makes the periodogram table of a column, its two overlay plots and the
// white-noise window: 0 done, 1 failed, 2 fewer than four values in a row.
int32_t shwPeriodogram(SmdTable *table, SmdVar *column);
