// Arithmetic helpers with defined results, sorting and geometry tests.
#include "foundation/numhelp.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/numtext.h"

// The test x > 0 is also false for NaN, so zero, negative and NaN input all give 0.
double numSafeSqrt(double x) { return (!numIsMissing(x) && x > 0) ? std::sqrt(x) : 0.0; }

// Only the divisor is tested; a missing a goes into the division as it is.
double numSafeDivide(double a, double b) { return (b == 0 || numIsMissing(b)) ? 0.0 : a / b; }

// Below -100 the result is cut to 0; there is no upper cut, so x above about 709 gives infinity.
double numSafeExp(double x) { return (!numIsMissing(x) && x >= -100) ? std::exp(x) : 0.0; }

double numMinDouble(double a, double b) { return b > a ? a : b; }
double numMaxDouble(double a, double b) { return b >= a ? b : a; }
int32_t numMinLong(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t numMaxLong(int32_t a, int32_t b) { return a > b ? a : b; }

// If either element is NaN, both tests fail and the result is 1.
int32_t numCompareAt(const double *a, int32_t i, int32_t j) {
    if (a[i] < a[j]) return -1;
    return a[i] == a[j] ? 0 : 1;
}

// The last pass, with gap 1, is a plain insertion sort that orders the array by itself. The
// negated >= also swaps any pair holding a NaN, so numbers move past NaNs and end up ordered among
// themselves, with the NaNs left anywhere. An n below 2 does nothing.
void numShellSort(double *a, int32_t n) {
    for (int32_t gap = n / 2; gap > 0; gap /= 2)
        for (int32_t i = gap; i < n; ++i)
            for (int32_t j = i - gap; j >= 0 && !(a[j + gap] >= a[j]); j -= gap) {
                double t = a[j];
                a[j] = a[j + gap];
                a[j + gap] = t;
            }
}

// Needs a sorted ascending and n at least 1. With n = 4 and p = 0.25, pos is 1.25, so the result
// is 0.75 * a[0] + 0.25 * a[1]; positions before the first or past the last element give that end
// element.
double numQuantileSorted(const double *a, double p, int32_t n) {
    double pos = (n + 1.0) * p;
    double kd = std::trunc(pos);
    double f = pos - kd;
    // Bounded while still a double, because casting one outside the int64_t range is undefined.
    int64_t k = (kd > (double)n + 1) ? (int64_t)n + 1 : (kd < -1 ? -1 : (int64_t)kd);
    int64_t lo = k < 1 ? 0 : k - 1;
    int64_t hi = k >= n ? n - 1 : k;
    if (lo > n - 1) lo = n - 1;
    if (hi < 0) hi = 0;
    return (1 - f) * a[lo] + f * a[hi];
}

Boolean numIsWholeMultiple(double a, double b) {
    // The small addition lifts a quotient such as 2.9999999 over 3, so its fraction comes out near
    // 0 and not near 1.
    double t = std::fabs(a / b) + 0.000001;
    return t - std::floor(t) < 0.001;
}

// With y pointing up, a counterclockwise turn gives -1: (0,0), (1,0), (0,1) makes c = -1. A t of
// zero or more is an absolute bound on c; a negative one is relative, its size scaled by the
// lengths of both difference vectors.
int32_t numCrossSign(double x0, double y0, double x1, double y1, double x2, double y2, double t) {
    double d1x = x1 - x0, d1y = y1 - y0, d2x = x2 - x0, d2y = y2 - y0;
    if (t < 0) {
        const uint64_t floorBits = 0x3CA0000000000002ull;
        double least;
        memcpy(&least, &floorBits, sizeof least);
        t = std::fabs(t) * (std::fabs(d2x) + std::fabs(d2y)) * (std::fabs(d1x) + std::fabs(d1y));
        // Coinciding points make the scaled t 0, and the strict comparison below could then not
        // report 0 for c = 0.
        if (t < least) t = least;
    }
    double c = d2x * d1y - d2y * d1x;
    if (std::fabs(c) < t) return 0;
    return c > 0 ? 1 : -1;
}

// The variable arguments are unchecked: each must be a pointer of the type its conversion in
// format expects.
int32_t txtScanV1(const char *s, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    int r = vsscanf(s, format, ap);
    va_end(ap);
    return r;
}

int32_t txtScanV2(const char *s, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    int r = vsscanf(s, format, ap);
    va_end(ap);
    return r;
}
