// Periodogram numbers (see shwperio.h).
#include "quality/control/shwperio.h"

#include <cmath>

#include "foundation/numtext.h"

// Turns a gap-free stretch of values into periodogram ordinates and tests them for white noise.
// The Fourier sums come first; shwPeriodogramOf squares them and, unless told to keep the mean,
// also clears a[0] in the caller's array. Smoothing and the statistics then work on the ordinates.
int32_t shwLongestStretch(const double *x, int32_t n, int32_t *start) {
    int32_t best = 0, bestAt = 0, run = 0;
    for (int32_t i = 0; i < n; i++) {
        run = numIsMissing(x[i]) ? 0 : run + 1;
        if (run > best) best = run, bestAt = i - run + 1;
    }
    *start = bestAt;
    return best;
}

// Rotation by e^(i omega) written with cos(omega) - 1, accurate at small omega.
void shwFourierAt(const double *x, int32_t n, double omega, double *a, double *b) {
    double h = sin(omega / 2), c1 = -2 * h * h, s = sin(omega);
    double u = x[n - 1], v = 0;
    for (int32_t j = 2; j <= n; j++) {
        double xt = x[n - j];
        // Horner's rule from the last value down: each step turns the sum by omega and adds the
        // next value. For x = 3, 1 and omega pi, u goes from 1 to -1 + 3 = 2.
        double u2 = c1 * u - s * v + xt + u, v2 = s * u + c1 * v + v;
        u = u2, v = v2;
    }
    *a = u;
    *b = v;
}

void shwFourierSums(const double *x, int32_t n, int32_t m, double *a, double *b) {
    for (int32_t k = 0; k < m; k++) shwFourierAt(x, n, 2 * shwPi * k / n, &a[k], &b[k]);
    if (m > 0) b[0] = 0;
}

void shwSmoothSeries(double *p, int32_t m, const double *weights, int32_t count, double *s) {
    if (m < 1) return;
    if (m == 1) {
        s[0] = p[0];
        return;
    }
    double keep = p[0];
    // The neighbour stands in for the mean's ordinate, which would otherwise leak into the first
    // smoothed values; p[0] is put back at the end.
    p[0] = p[1];
    int32_t L = 2 * m - 2, half = count / 2;
    for (int32_t i = 0; i < m; i++) {
        double sum = 0;
        for (int32_t j = 0; j < count; j++) {
            int32_t idx = i + j - half;
            if (idx < 0) idx = half - (i + j);
            if (idx >= L) idx %= L;
            if (idx >= m) idx = 2 * m - 2 - idx;
            sum += weights[j] * p[idx];
        }
        s[i] = sum;
    }
    p[0] = keep;
}

void shwPeriodogramOf(double *a, double *b, int32_t n, int32_t m, bool keepZero, double *p, double *p0) {
    // The mean's ordinate scales the white-noise test's zero guard, so it is
    // taken before the mean is dropped: rounding leaves a constant stretch
    // tiny nonzero ordinates that must not count as a signal.
    *p0 = a[0] * a[0] * 2 / n;
    if (!keepZero) a[0] = 0;
    for (int32_t k = 0; k < m; k++) p[k] = (a[k] * a[k] + b[k] * b[k]) * 2 / n;
    if (!keepZero) p[0] = 0;
}

int32_t shwWhiteNoiseStats(const double *p, int32_t m, int32_t n, double p0, double *kappa, double *ks) {
    *kappa = *ks = numMissingValue();
    if (m < 4) return 0;
    // An even n leaves out the last ordinate: n 8 with m 5 tests indexes 1 to 3.
    int32_t q = n % 2 ? m : m - 1;
    double sum = 0, mx = 0;
    for (int32_t k = 1; k <= q - 1; k++) {
        sum += p[k];
        if (p[k] > mx) mx = p[k];
    }
    if (sum <= 2 * m * p0 * 1.110223024625157e-16) sum = 0;
    else *kappa = (q - 1) * mx / sum;
    if (sum > 0 && q > 2) {
        double d = 0, c = 0, u = 0, step = 1.0 / (q - 2);
        for (int32_t k = 1; k <= q - 2; k++) {
            c += p[k] / sum;
            d = fmax(d, fabs(c - u));
            u += step;
            // The gap is checked before and after u moves; ordinates 1, 1, 4 end with c at 1/3
            // against u at 1, so ks is 2/3.
            d = fmax(d, fabs(c - u));
        }
        *ks = d;
    }
    return 1;
}
