// Arithmetic helpers that give a defined value instead of failing, minimum
// and maximum, a comparator, a Shell sort, the (n+1)p quantile, a tolerant
// orientation test for plane geometry, and formatted scanning.
#pragma once
#include <cstdint>

#include "kit/types.h"

double numSafeSqrt(double x);
double numSafeDivide(double a, double b);
double numSafeExp(double x);
double numMinDouble(double a, double b);
double numMaxDouble(double a, double b);
int32_t numMinLong(int32_t a, int32_t b);
int32_t numMaxLong(int32_t a, int32_t b);
int32_t numCompareAt(const double *a, int32_t i, int32_t j);
void numShellSort(double *a, int32_t n);
double numQuantileSorted(const double *a, double p, int32_t n);
Boolean numIsWholeMultiple(double a, double b);
int32_t numCrossSign(double x0, double y0, double x1, double y1, double x2, double y2, double tolerance);

// Scans a zero-terminated string by a scanf format; the count of fields
// assigned (the C library's rules, so -1 at the end of input).
int32_t txtScanV1(const char *s, const char *format, ...);
int32_t txtScanV2(const char *s, const char *format, ...);
