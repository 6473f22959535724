// Averaging over the scale s/sigma for the Tukey-Kramer and Dunnett
// probabilities. The Gauss-Laguerre nodes for the weight y^a e^-y are the
// eigenvalues of the Laguerre Jacobi matrix (Golub and Welsch), found here
// by Sturm-sequence bisection and polished by Newton's method on the
// three-term recurrence; the weights come from the orthonormal polynomials.
#include "numeric/mcquad.h"

#include <math.h>

#include "numeric/gammafn.h"
#include "numeric/normal.h"
#include "numeric/probcommon.h"
#include "numeric/range.h"

// Number of eigenvalues below x of the Jacobi matrix with diagonal
// 2j + a + 1 and off-diagonal sqrt(j (j + a)), j = 1 .. K-1.
static int32_t laguerreSturmCount(int32_t K, double a, double x) {
    int32_t n = 0;
    double d = 1;
    for (int32_t j = 0; j < K; j++) {
        double off2 = j == 0 ? 0 : j * (j + a);
        d = (2 * j + a + 1 - x) - (j == 0 ? 0 : off2 / d);
        if (d == 0) d = -1e-300;
        if (d < 0) n++;
    }
    return n;
}

// L_K^(a)(y) and its derivative by the recurrence.
static void laguerreValue(int32_t K, double a, double y, double *L, double *dL) {
    double p0 = 1, p1 = 1 + a - y;
    for (int32_t n = 1; n < K; n++) {
        double p2 = ((2 * n + 1 + a - y) * p1 - (n + a) * p0) / (n + 1);
        p0 = p1;
        p1 = p2;
    }
    *L = K == 0 ? 1 : p1;
    *dL = (K * p1 - (K + a) * p0) / y;
}

// The j-th largest zero of L_K^(a).
static double laguerreZero(int32_t K, double a, int32_t j) {
    double lo = 0, hi = 4.0 * K + 2 * a + 2 + 2 * sqrt((double)K * (K + a));
    int32_t below = K - j;  // eigenvalues strictly below the wanted one
    for (int i = 0; i < 200 && hi - lo > 1e-15 * hi; i++) {
        double mid = 0.5 * (lo + hi);
        if (laguerreSturmCount(K, a, mid) >= below) hi = mid;
        else lo = mid;
    }
    double y = 0.5 * (lo + hi), L, dL;
    for (int i = 0; i < 3; i++) {
        laguerreValue(K, a, y, &L, &dL);
        if (dL == 0) break;
        double yn = y - L / dL;
        if (!(yn > lo && yn < hi)) break;
        y = yn;
    }
    return y;
}

void probLaguerreWeights(int32_t K, double a, const double *nodes, double *weights) {
    for (int32_t i = 0; i < K; i++) {
        double x = nodes[i], pm = 0, p = 1, sum = 1;
        for (int32_t j = 1; j < K; j++) {
            double alpha = (2.0 * (j - 1) + 1) / a + 1;
            double bj = sqrt(((double)j / a) * ((double)j / a) + j / a);
            double bjm = j == 1 ? 0 : sqrt(((j - 1.0) / a) * ((j - 1.0) / a) + (j - 1.0) / a);
            double pn = ((x - alpha) * p - bjm * pm) / bj;
            pm = p;
            p = pn;
            sum += p * p;
        }
        weights[i] = 1 / sum;
    }
}

void probLaguerreRule(int32_t K, double a, double *nodes, double *weights) {
    for (int32_t j = 0; j < K; j++) nodes[j] = laguerreZero(K, a, j) / a;
    probLaguerreWeights(K, a, nodes, weights);
    for (int32_t j = 0; j < K; j++) nodes[j] = a * nodes[j];
}

// E[f(Y)] by the trapezoidal rule in t = ln Y, where the Gamma density is
// analytic and decays on both sides, so the rule converges geometrically
// for any nu; the fixed Gauss-Laguerre rules left errors near 1e-4 (the
// square root in G(c sqrt(y)) is not polynomial), too much for the
// quantile searches. The step follows the spread of ln Y, about
// 1/sqrt(nu/2), and the weights are normalised to sum to one.
static double chiMixLogTrapezoid(ProbChiMixIntegrand f, double nu, ProbChiMixContext *context) {
    double shape = nu / 2, lg = probLogGamma(shape), tm = log(shape);
    double h = fmin(0.35, 1 / sqrt(shape));
    double peak = shape * tm - shape - lg, sumW = 0, sum = 0;
    for (int32_t side = 0; side < 2; side++) {
        for (int32_t j = side; j < 4000; j++) {
            double t = side ? tm + j * h : tm - j * h;
            double lw = shape * t - exp(t) - lg;
            if (lw - peak < -30) break;  // weight below 1e-13 of the peak
            double w = exp(lw);
            sumW += w;
            sum += w * f(exp(t), context);
        }
    }
    return sum / sumW;
}

int32_t probChiMixIntegrate(ProbChiMixIntegrand f, double nu, double centre, ProbChiMixContext *context, double *result,
                            int32_t limit) {
    (void)centre;
    (void)limit;
    if (!(nu >= 1)) return 1;
    context->mode = 1;
    context->scratch = context->nodes;
    *result = chiMixLogTrapezoid(f, nu, context);
    return 0;
}

double probDunnettInnerIntegrand(double z, void *record) {
    const ProbDunnettInnerRecord *r = (const ProbDunnettInnerRecord *)record;
    double s = r->sigma;
    double v = exp(-z * z / (2 * s * s)) * 0.3989422804014327 / s;
    for (int32_t i = 0; i < r->k; i++) {
        if (v < 1e-10) return 0;
        double upper = r->lambda[i] * z / s + r->thresholds[i] * r->u, F;
        if (r->kind == 0) {
            F = probNormalTable(upper);
        } else {
            double lower = r->lambda[i] * z / s - r->thresholds[i] * r->u;
            F = (upper > 0 && lower > 0) ? probNormalTable(-lower) - probNormalTable(-upper)
                                         : probNormalTable(upper) - probNormalTable(lower);
        }
        if (fabs(r->exponents[i] - 1) > 1e-12) F = pow(F, r->exponents[i]);
        v = v * F;
    }
    return v;
}

double probDunnettInner(int32_t kind, int32_t k, double u, const double *lambda, const double *thresholds,
                        const double *exponents) {
    ProbDunnettInnerRecord r = {kind, k, u, lambda[0], thresholds, lambda, exponents};
    double result;
    if (nrIntegrateCallback(probDunnettInnerIntegrand, 0, &r, 1e-9, &result, 7, 0, 0)) {
        // An integrand negligible at its centre is negligible everywhere
        // here: the probability lies below the integrand's cut-off.
        return result == 0 ? 0.0 : -1.0;
    }
    return numMaxDouble(0, numMinDouble(result, 1));
}

double probDunnettIntegrand(double y, void *context) {
    ProbChiMixContext *c = (ProbChiMixContext *)context;
    ProbDunnettParams *d = (ProbDunnettParams *)c->params;
    double p = probDunnettInner(d->kind, d->k, sqrt(y), d->lambda, d->thresholds, d->exponents);
    if (p < 0) {
        d->failed = 1;
        return 0;
    }
    if (c->mode == 1) return p;
    return p * exp(d->a * log(y) - y - d->lnGammaHalfNu);
}

double probDunnettIntegral(int32_t kind, int32_t k, double q, double nu, const double *lambda, const double *thresholds,
                           const double *exponents, double *work) {
    if (!(nu >= 1) || k < 1) return -2;
    if (isinf(nu)) {  // a known scale
        for (int32_t i = 0; i < k; i++) work[i] = thresholds[i] * q;
        double p = probDunnettInner(kind, k, 1, lambda, work, exponents);
        return p < 0 ? -1 : p;
    }
    double c = q * 1.4142135623730951 / sqrt(nu);
    for (int32_t i = 0; i < k; i++) work[i] = thresholds[i] * c;
    ProbDunnettParams d = {kind, k, probLogGamma(nu / 2), nu / 2 - 1, lambda, work, exponents, 0};
    ProbChiMixContext ctx = {0, work + k, work + k, &d};
    double result;
    if (probChiMixIntegrate(probDunnettIntegrand, nu, numMaxDouble(d.a, 1), &ctx, &result, 5) || d.failed) return -1;
    return numMaxDouble(0, numMinDouble(result, 1));
}

double probTukeyKramerIntegrand(double y, void *context) {
    ProbChiMixContext *c = (ProbChiMixContext *)context;
    ProbTukeyKramerParams *t = (ProbTukeyKramerParams *)c->params;
    double dens = 1;
    if (c->mode == 0) {
        dens = exp(t->a * log(y) - y - t->lnGammaHalfNu);
        if (dens < 1e-8) return 0;
    }
    double g = probNormalRange(t->k, t->c * sqrt(y), t->scales, t->counts, c->scratch);
    if (g < 0) {
        t->failed = 1;
        return 0;
    }
    return c->mode == 1 ? g : g * dens;
}

double probTukeyKramerIntegral(int32_t k, double q, double nu, const double *scales, const double *counts,
                               double *work) {
    if (!(nu >= 1) || k < 1) return -1;
    if (isinf(nu)) {  // a known scale: the range itself
        double g = probNormalRange(k, q, scales, counts, work);
        return g < 0 ? -1 : g;
    }
    ProbTukeyKramerParams t = {k, q * 1.4142135623730951 / sqrt(nu), probLogGamma(nu / 2), nu / 2 - 1, scales, counts,
                               0};
    ProbChiMixContext ctx = {0, work, work, &t};
    double result;
    if (probChiMixIntegrate(probTukeyKramerIntegrand, nu, numMaxDouble(t.a, 1), &ctx, &result, 5) || t.failed)
        return -1;
    return numMaxDouble(0, numMinDouble(result, 1));
}
