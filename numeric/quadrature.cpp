// The trapezoidal rule with a fixed step on an unbounded range converges
// very fast for smooth integrands that decay at both ends. The first pass
// fixes how many points each side needs; each halving then evaluates only
// the new midpoints.
#include "numeric/quadrature.h"

#include <math.h>

#include "numeric/probcommon.h"

// Integrates n functions at once by sums of equally spaced points on both sides of c.
// nrQuadAdaptive lays out the work blocks in the record and calls nrQuadSide for each side, which
// calls the integrand, adjusts the sums to its exponent and adds its values. The record carries
// the buffers and exponents between these calls, so the integrand must fill the values array and,
// when scaled is set, keep exponent current. Missing components are left out of the size and error
// maxima.
static double maxAbsNonMissing(const double *x, int32_t n) {
    double m = -PROB_BIG;
    for (int32_t i = 0; i < n; i++)
        if (!numIsMissing(x[i]) && fabs(x[i]) > m) m = fabs(x[i]);
    return m;
}

// Overwrites t3 with absolute values, so the caller passes a copy of the newest terms, not the
// values still to be summed.
double nrQuadTailMax(int32_t n, const double *t1, const double *t2, double *t3) {
    double m = 0;
    for (int32_t i = 0; i < n; i++) {
        t3[i] = fabs(t3[i]);
        double v = fabs(t1[i]) + fabs(t2[i]) + t3[i];
        if (v > m) m = v;
    }
    return m;
}

void nrQuadCopy(double *destination, int32_t stride, const double *source, int32_t n) {
    for (int32_t i = 0; i < n; i++) destination[i * stride] = source[i];
}

// Brings the accumulated sums to the exponent of the latest values.
static void quadRescale(int32_t n, NrQuadRecord *r) {
    if (!r->scaled || r->exponent == r->lastExponent) return;
    // Both sums must move together because they are later averaged. With base 2, an old exponent
    // of 3 and a new one of 5, they are multiplied by 1/4.
    double s = pow(r->base, -(double)(r->exponent - r->lastExponent));
    for (int32_t i = 0; i < n; i++) {
        r->result[i] *= s;
        r->sum[i] *= s;
    }
    r->lastExponent = r->exponent;
}

// limit is the index of the last point, so limit + 1 points are taken. On the first pass it is a
// cap that shrinks to the index where the tail became negligible; later passes follow it without
// testing.
void nrQuadSide(int32_t n, int32_t firstPass, int32_t *limit, double termTol, double c, double step, double start,
                double *sum, NrQuadIntegrand f, double *work, NrQuadRecord *r, int32_t exponential) {
    (void)work;
    if (firstPass) {
        // The huge fillers keep the tail test from passing until three real terms have replaced
        // them.
        for (int32_t i = 0; i < n; i++) r->term1[i] = r->term2[i] = r->term3[i] = 1.340780793e154;
    }
    double x = exponential ? c * start : c + start;
    for (int32_t count = 0; count <= *limit; count++) {
        f(n, x, r->values, r);
        quadRescale(n, r);
        if (exponential) {
            for (int32_t i = 0; i < n; i++) r->values[i] *= x;
            x = x * step;
        } else {
            x = x + step;
        }
        for (int32_t i = 0; i < n; i++) sum[i] += r->values[i];
        if (firstPass) {
            // Rotating the pointers drops the oldest of three terms without moving the other two.
            double *oldest = r->term1;
            r->term1 = r->term2;
            r->term2 = r->term3;
            r->term3 = oldest;
            for (int32_t i = 0; i < n; i++) r->term3[i] = r->values[i];
            if (nrQuadTailMax(n, r->term1, r->term2, r->term3) < maxAbsNonMissing(sum, n) * termTol) {
                *limit = count;
                return;
            }
        }
    }
}

int32_t nrQuadAdaptive(int32_t n, NrQuadIntegrand f, double c, NrQuadRecord *r, double tol, double *work,
                       int32_t maxHalvings, int32_t relative, int32_t exponential) {
    r->result = work;
    r->sum = work + n;
    r->term1 = work + 2 * n;
    r->term2 = work + 3 * n;
    r->term3 = work + 4 * n;
    r->values = work + 5 * n;
    // quadRescale multiplies result as well as sum, even on the first pass, so result must hold
    // numbers before then.
    for (int32_t i = 0; i < n; i++) r->result[i] = 0;
    // For smooth integrands halving the step roughly squares the error, so a change near the
    // square root of eps suggests an error near eps.
    double eps = tol > PROB_EPS ? tol : PROB_EPS, stop = sqrt(eps), termTol = eps * 0.333;
    double h = 1;
    f(n, c, r->values, r);
    if (r->scaled) r->lastExponent = r->exponent;
    for (int32_t i = 0; i < n; i++) r->sum[i] = r->values[i] * (exponential ? c : 1.0);
    int32_t right = 32767, left = 32767;
    nrQuadSide(n, 1, &right, termTol, c, exponential ? exp(h) : h, exponential ? exp(h) : h, r->sum, f, work, r,
               exponential);
    nrQuadSide(n, 1, &left, termTol, c, exponential ? exp(-h) : -h, exponential ? exp(-h) : -h, r->sum, f, work, r,
               exponential);
    // With a step of 1 the plain sum already is the trapezoidal estimate.
    nrQuadCopy(r->result, 1, r->sum, n);
    double prevStep = h;
    h = h / 2;
    for (int32_t pass = 0; pass < maxHalvings; pass++) {
        for (int32_t i = 0; i < n; i++) r->sum[i] = 0;
        nrQuadSide(n, 0, &right, termTol, c, exponential ? exp(2 * h) : 2 * h, exponential ? exp(h) : h, r->sum, f,
                   work, r, exponential);
        nrQuadSide(n, 0, &left, termTol, c, exponential ? exp(-2 * h) : -2 * h, exponential ? exp(-h) : -h, r->sum, f,
                   work, r, exponential);
        double dmax = -PROB_BIG;
        for (int32_t i = 0; i < n; i++) {
            double M = r->sum[i] * prevStep;
            // An old estimate of 1.0 and a midpoint value of 1.2 give 1.1, and D is 0.1, the
            // change from the old estimate.
            r->result[i] = (r->result[i] + M) / 2;
            double D = M - r->result[i];
            if (!numIsMissing(D) && fabs(D) > dmax) dmax = fabs(D);
        }
        // Half the step needs twice the midpoints: a limit of 9, ten points, becomes 19, twenty
        // points.
        right = 2 * right + 1;
        left = 2 * left + 1;
        prevStep = h;
        h = h / 2;
        double err = relative ? dmax / maxAbsNonMissing(r->result, n) : dmax;
        if (err < stop) return 0;
    }
    // Without convergence the last estimate is still in result.
    return 1;
}
