// Curve sampling, smoothing spline and integration.
#include "numeric/spline.h"

#include <cmath>

#include "foundation/numtext.h"
#include "numeric/banded.h"
#include "numeric/matrix.h"
#include "foundation/alerts.h"
#include "host/services.h"
#include "shell/services.h"

// ---- curve sampling ---------------------------------------------------------

static double chordDeviation(const double *yl, const double *ym, const double *yr, int32_t k, double half,
                             double factor) {
    double dev = 0.0;
    for (int32_t c = 0; c < k; c++) {
        int32_t missing = numIsMissing(yl[c]) + numIsMissing(ym[c]) + numIsMissing(yr[c]);
        if (missing == 3) continue;
        double meas = 1e20;
        if (missing == 0) {
            double d = ym[c] - (yl[c] + yr[c]) / 2.0;
            meas = d * d / fabs(1.0 + factor * (yr[c] - yl[c]) / (2.0 * half));
        }
        if (meas > dev || meas != meas) dev = meas;
    }
    return dev;
}

int32_t vecBisectCurve(int32_t m, int32_t k, double xLeft, double xRight, double tol, double maxHalf, double minHalf,
                       double slopeFactor, void *context, void *extra, CurveEvalProc evaluate, int16_t *links,
                       double *scratch, double *xs, double *ys) {
    if (m > 32767) m = 32767;  // links are 16-bit
    double tol2 = tol * tol;
    xs[0] = xLeft;
    evaluate(xLeft, ys, context, extra);
    xs[1] = xRight;
    evaluate(xRight, ys + k, context, extra);
    links[0] = 1;
    links[1] = -1;
    int32_t count = 2, cur = 0;
    while (links[cur] != -1) {
        int32_t s = links[cur];
        double half = (xs[s] - xs[cur]) / 2.0;
        if (half < minHalf) {
            cur = s;
            continue;
        }
        if (count >= m) break;
        int32_t nw = count++;
        xs[nw] = xs[cur] + half;
        evaluate(xs[nw], ys + nw * k, context, extra);
        links[nw] = (int16_t)s;
        links[cur] = (int16_t)nw;
        double dev = chordDeviation(ys + cur * k, ys + nw * k, ys + s * k, k, half, slopeFactor);
        if (tol2 >= dev && half <= maxHalf) cur = s;
    }
    vecBisectOrder(count, links, scratch, xs, 1);
    for (int32_t c = 0; c < k; c++) vecBisectOrder(count, links, scratch, ys + c, k);
    if (appTraceOn()) {
        logVector("Bisect X", xs, count);
        logVector("Bisect Y", ys, count * k);
    }
    return count;
}

void vecBisectOrder(int32_t count, const int16_t *links, double *scratch, double *values, int32_t stride) {
    int32_t n = 0;
    for (int32_t i = 0; i >= 0 && n < count; i = links[i]) scratch[n++] = values[i * stride];
    for (int32_t i = 0; i < n; i++) values[i * stride] = scratch[i];
}

// ---- smoothing spline --------------------------------------------------------

void vecSmoothingSpline(const double *const xy[2], int32_t n, double lambda, const double *d, double *g, double *c,
                        double *work) {
    const double *x = xy[0], *y = xy[1];
    if (n <= 0) return;
    for (int32_t i = 0; i < n; i++) {
        g[i] = y[i];
        c[i] = 0.0;
    }
    if (n <= 2) return;
    int32_t N = n - 2;
    double *bands[3] = {work, work + n, work + 2 * n};
    auto h = [&](int32_t i) { return x[i + 1] - x[i]; };
    auto r = [&](int32_t i) { return 1.0 / (x[i + 1] - x[i]); };
    for (int32_t i = 1; i <= n - 2; i++) {
        double rm = r(i - 1), ri = r(i);
        bands[0][i - 1] = rm * rm * d[i - 1] + (rm + ri) * (rm + ri) * d[i] + ri * ri * d[i + 1] +
                          2.0 * lambda * (h(i - 1) + h(i)) / 3.0;
        if (i <= n - 3) {
            double rp = r(i + 1);
            bands[1][i - 1] = -(rm + ri) * ri * d[i] - ri * (ri + rp) * d[i + 1] + lambda * h(i) / 3.0;
        }
        if (i <= n - 4) bands[2][i - 1] = ri * d[i + 1] * r(i + 1);
    }
    vecSplineSecondDiffs(c, n - 1, y, x, lambda);
    zrbchol(bands, N, 2, 1e-8 * (x[n - 1] - x[0]));
    zrbchl2(bands, c + 1, N, 2);
    matBandBackSolve(bands, c + 1, N, 2);
    c[0] = c[n - 1] = 0.0;
    for (int32_t i = 0; i < n; i++) {
        double qc = 0.0;
        if (i >= 1) qc += r(i - 1) * (c[i - 1] - c[i]);
        if (i <= n - 2) qc += r(i) * (c[i + 1] - c[i]);
        g[i] = y[i] - (d[i] / lambda) * qc;
    }
}

// ---- integration ------------------------------------------------------------

double nrIntegrateSum(int32_t check, int32_t *count, double termTol, double x0, double step, double offset,
                      double start, IntegrandProc integrand, void *context, int32_t logarithmic) {
    double sum = start, last[3] = {1.340780793e154, 1.340780793e154, 1.340780793e154};
    double x = logarithmic ? x0 * offset : x0 + offset;
    for (int32_t j = 0; j <= *count; j++) {
        double term = integrand(x, context) * (logarithmic ? x : 1.0);
        sum += term;
        if (check) {
            last[0] = last[1];
            last[1] = last[2];
            last[2] = fabs(term);
            if (last[0] + last[1] + last[2] <= fabs(sum * termTol)) {
                *count = j;
                return sum;
            }
        }
        x = logarithmic ? x * step : x0 + offset + (j + 1) * step;
    }
    return sum;
}

int32_t nrIntegrateCallback(IntegrandProc integrand, double x0, void *context, double eps, double *result,
                            int32_t maxLevels, int32_t relative, int32_t logarithmic) {
    if (eps < 1.1102230246251565e-16) eps = 1.1102230246251565e-16;
    double termTol = 0.333 * eps, conv = sqrt(eps);
    double f0 = integrand(x0, context) * (logarithmic ? x0 : 1.0);
    if (fabs(f0) < (1.0 / eps) / VEC_BIG) {
        *result = 0.0;
        return 1;
    }
    int32_t nRight = 32767, nLeft = 32767;
    double up = logarithmic ? exp(1.0) : 1.0, down = logarithmic ? exp(-1.0) : -1.0;
    double T = f0;
    T = nrIntegrateSum(1, &nRight, termTol, x0, up, up, T, integrand, context, logarithmic);
    T = nrIntegrateSum(1, &nLeft, termTol, x0, down, down, T, integrand, context, logarithmic);
    double prev = 1.7976931348623155e304, h = 1.0;
    for (int32_t level = 0;;) {
        double tolc = relative ? fabs(T * conv) : fabs(fmax(T * conv, eps));
        if (fabs(prev - T) < tolc) {
            *result = T;
            return 0;
        }
        if (++level > maxLevels) {
            *result = T;
            return 1;
        }
        double half = h / 2.0, mid = 0.0;
        if (logarithmic) {
            mid = nrIntegrateSum(0, &nRight, termTol, x0, exp(h), exp(half), mid, integrand, context, 1);
            mid = nrIntegrateSum(0, &nLeft, termTol, x0, exp(-h), exp(-half), mid, integrand, context, 1);
        } else {
            mid = nrIntegrateSum(0, &nRight, termTol, x0, h, half, mid, integrand, context, 0);
            mid = nrIntegrateSum(0, &nLeft, termTol, x0, -h, -half, mid, integrand, context, 0);
        }
        prev = T;
        T = (T + h * mid) / 2.0;
        h = half;
        nRight = nRight * 2 + 1;
        nLeft = nLeft * 2 + 1;
    }
}
