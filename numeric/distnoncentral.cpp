// Noncentral distributions as Poisson mixtures of central ones, summed
// outward from an index near the bulk of the Poisson weights with the
// differences of the central terms carried as running sums of their
// recurrence steps; the noncentral t below its mean by its integral over
// the chi-square scale. Quantiles by secants on scales chosen by the tail.
#include "numeric/distnoncentral.h"

#include <math.h>

#include "numeric/distcentral.h"
#include "numeric/gammafn.h"
#include "numeric/normal.h"
#include "numeric/probcommon.h"

// Computes cumulative probabilities of the noncentral chi-square, t and F distributions and
// inverts them. Each probability function checks its arguments, hands zero noncentrality to a
// central formula, evaluates the central term at one start index and lets a series helper add the
// correction for the other indices. The t function chooses between a pair of such half series and
// an integral by the sign and size of its arguments. The quantile functions take a start value
// from a central distribution and call the matching probability function in a secant loop, so a
// nonzero status from it ends the search.
#define HALF_LN_2PI 0.9189385332046728

// ln(x^a e^-x / Gamma(a + 1)).
static double chiLogStep(double x, double a0) {
    // Above 15 the separate terms are large and nearly cancel, so they are regrouped around x /
    // a1, which leaves small differences and the Stirling remainder of ln Gamma(a1).
    if (a0 <= 15) return a0 * log(x) - x - probLogGamma(a0 + 1);
    double a1 = a0 + 1;
    return (a1 - 0.5) * log(x / a1) - (x - a1) - (0.5 * log(x) + probLogGammaStirling(a1) + HALF_LN_2PI);
}

// Picks an index somewhat below the Poisson mean lam. When x lies far below the bulk, v exceeds 1
// and moves the start lower still, towards the terms that matter there. With lam = 100 and w = 1
// the result is trunc(100 / 1.05) = 95.
static int32_t chiStartIndex(double x, double f, double lam) {
    if (lam == 0) return 0;
    double s = lam + f, r = lam / s, c = (r + 1) * 0.11111111111 / s;
    double v = -1.2 * r * (pow(x / s, 0.333333) - (1 - c)) / sqrt(c);
    double w = v > 1 ? v : 1;
    return (int32_t)trunc(lam / (1 + 0.5 * w / sqrt(lam)));
}

// The correction S of the mixture around index k; -1 after 1000 terms.
static int32_t chiSeries(double x, double f, double lam, int32_t k, double g, double w, double *S) {
    // The weights sum to 1, so the mixture equals the central term at k plus S, the weighted sum
    // of the differences between the other central terms and that one. sumDown and sumUp hold
    // those differences, g being the step between neighbouring terms.
    double gDown = g, gUp = g, wDown = w, wUp = w, sumDown = 0, sumUp = 0, s = 0;
    double tDown = 0, tUp = 0;
    int32_t jDown = k, jUp = k, terms = 1;
    for (;;) {
        if (jDown > 0) {
            gDown = gDown * (f + jDown) / x;
            sumDown += gDown;
            wDown = wDown * jDown / lam;
            jDown--;
            tDown = wDown * sumDown;
            s += tDown;
            terms++;
        } else {
            tDown = 0;
        }
        // The step is added before gUp advances, because g at index j is the difference between
        // the central terms at j and j + 1. The downward side advances its step first for the same
        // reason.
        sumUp += gUp;
        wUp = wUp * lam / (jUp + 1);
        jUp++;
        tUp = -wUp * sumUp;
        s += tUp;
        gUp = gUp * x / (f + jUp);
        terms++;
        if (fabs(tDown) + fabs(tUp) <= fabs(s) * PROB_EPS) break;
        if (terms >= 1000) return -1;
    }
    *S = s;
    return 0;
}

int32_t probChiSquareNc(double x, double df, double nc, double *lower, double *upper) {
    *lower = *upper = numMissingValue();
    if (!(x >= 0) || !(df > 0) || !(nc >= 0) || numIsMissing(x) || numIsMissing(nc)) return 1;
    if (x == 0) {
        *lower = 0;
        *upper = 1;
        return 0;
    }
    double xh = x / 2, f = df / 2, lam = nc / 2, density;
    int32_t k = chiStartIndex(xh, f, lam);
    // Halving x and df turns the chi-square into a gamma distribution of shape f + k. With lam = 0
    // the index is 0 and these outputs are already the answer.
    if (probIncompleteGamma(xh, f + k, lower, upper, &density)) return 1;
    if (lam == 0) return 0;
    double lg = chiLogStep(xh, f + k), lw = k * log(lam) - (probLogGamma(k + 1.0) + lam);
    // Below this limit the starting product would underflow, and the recurrences could not recover
    // from a zero start.
    if (lg + lw <= PROB_LOG_TINY) return 1;
    double S;
    if (chiSeries(xh, f, lam, k, exp(lg), exp(lw), &S)) return -1;
    double v = *lower + S;
    *lower = v < 0 ? 0 : (v > 1 ? 1 : v);
    *upper = 1 - *lower;
    return 0;
}

int32_t quantileChiSquareNc(double p, double df, double nc, double *x) {
    if (!(df > 0) || !(nc >= 0) || !(p < 1) || !(p >= 0)) return 1;
    if (p == 0) {
        *x = 0;
        return 0;
    }
    double x0, x1, P1, Pc, up;
    // Matches mean and variance with a scaled central chi-square. For df = 2 and nc = 2 it has 2 +
    // 4/6 = 2.67 degrees of freedom and the scale 6/4 = 1.5, and their product 4 is the noncentral
    // mean df + nc.
    if (quantileGamma(p, df + nc * nc / (df + 2 * nc), &x0)) return 1;
    if (nc == 0) {
        *x = x0;
        return 0;
    }
    x0 = x0 * (df + 2 * nc) / (df + nc);
    x1 = 1.01 * x0;
    if (probChiSquareNc(x1, df, nc, &P1, &up)) return 1;
    // The tolerance is relative to the smaller tail: p = 0.99 must be met within 1e-8.
    double tol = (p < 1 - p ? p : 1 - p) * 1e-6;
    for (int counter = 0; counter <= 30; counter++) {
        if (probChiSquareNc(x0, df, nc, &Pc, &up) || Pc == P1) return 1;
        double xn;
        // The secant runs on log x against log P in the lower tail and on the log of the upper
        // probability in the upper tail, where the curve is closer to a straight line than on the
        // plain scale.
        if (p < 0.1) xn = x0 * exp(log(x1 / x0) * log(p / Pc) / log(P1 / Pc));
        else if (p <= 0.9) xn = x0 - (x0 - x1) * (Pc - p) / (Pc - P1);
        else xn = x0 + (x1 - x0) * log((1 - p) / (1 - Pc)) / log((1 - P1) / (1 - Pc));
        x1 = x0;
        P1 = Pc;
        x0 = xn;
        // The test concerns the point just evaluated, while x0 already holds the secant step taken
        // from it, so the result is one step better than the point tested.
        if (fabs(Pc - p) <= tol) {
            *x = x0;
            return 0;
        }
    }
    return 1;
}

// The normal probability given the chi-square value 2z, times the gamma density of z with shape df
// / 2. The void pointer must refer to a ProbTNcRecord.
double probTNcIntegrand(double z, void *record) {
    const ProbTNcRecord *r = (const ProbTNcRecord *)record;
    return probNormal(sqrt(z) * r->u - r->delta) * exp(r->halfDfLess1 * log(z) - z - r->lnGammaHalfDf);
}

static int32_t tNcIntegral(double t, double df, double delta, double *F) {
    if (df < 0.5) return 1;
    ProbTNcRecord r = {probLogGamma(df / 2), df / 2 - 1, t * 1.4142135623730951 / sqrt(df), delta};
    // Looks for a point where the integrand is not vanishingly small, to hand to the integrator:
    // first 1, 2, 4 up to 256, then 1/2, 1/4 and so on. A b above 256 means that none has been
    // found yet.
    double b = 1;
    while (b <= 256 && !(probTNcIntegrand(b, &r) >= 4.450147717014404e-308)) b = b * 2;
    // A far lower tail with few degrees of freedom has its mass below 1.
    for (int i = 0; b > 256 && i < 60; i++) {
        double c = ldexp(1.0, -1 - i);
        if (probTNcIntegrand(c, &r) >= 4.450147717014404e-308) b = c;
    }
    if (b > 256) return 1;
    return nrIntegrateCallback(probTNcIntegrand, b, &r, 2e-7, F, 8, 1, 1) ? 1 : 0;
}

// Sums every second term of the series, the even ones for even m and the odd ones for odd m. L is
// the whole weight of that half times the central term at the start index, and S corrects it for
// the other indices. The weight is 1/2 for the even half and erf(|delta| / sqrt 2) / 2 for the odd
// half. Delta must not be 0, because its logarithm is taken.
int32_t probTNcHalfSeries(int32_t m, double t, double df, double delta, double *S, double *L, double tol) {
    *S = *L = 0;
    double t2 = t * t, x = t2 / (t2 + df), y = df / (df + t2);
    if (1 - x < 1e-15) return 1;
    double lam = delta * delta / 2, b = df / 2, a = m / 2.0, q = a + 0.5;
    // The logarithm of the step between neighbouring beta terms. At t2 = b, x is 1/3; beyond that
    // y is the better-conditioned small quantity, so ln x is taken from it.
    double lnBetaStep = t2 <= b ? q * log(x) + b * probLog1p(-x) : q * probLog1p(-y) + b * log(y);
    lnBetaStep -= log(q) + probLogBeta(q, b);
    double I0, dens;
    if (probIncompleteBeta(x, q, b, &I0, &dens)) return 1;
    double lw = a * log(lam) - lam - probLogGamma(a + 1);
    if (lw < PROB_LOG_TINY) return 1;
    int32_t k0 = (int32_t)trunc(a);
    double af = a - k0;
    int32_t lo = k0 - 500 > 0 ? k0 - 500 : 0, hi = k0 + 500, jd = k0, ju = k0;
    double wd = exp(lw) / 2, wu = wd, bd = exp(lnBetaStep), bu = bd, sd = 0, su = 0;
    // Starting both terms at 1 gets the loop past its first test while s is still 0. Once a side
    // falls below the tolerance its term becomes 0, which keeps that side switched off.
    double td = 1, tu = 1, s = 0;
    for (;;) {
        if (fabs(td) + fabs(tu) <= fabs(s * tol)) {
            // Reaching the upper index limit counts as no convergence, even if the terms look
            // small.
            if (ju >= hi) return 1;
            *S = s;
            *L = (m % 2 == 0 ? 0.5 : probErf(fabs(delta) / 1.4142135623730951) / 2) * I0;
            return 0;
        }
        if (jd > lo && fabs(td) > fabs(s * tol)) {
            bd = bd * (jd + af + 0.5) / ((jd + af - 0.5 + b) * x);
            sd += bd;
            wd = wd * (jd + af) / lam;
            td = wd * sd;
            s += td;
            jd--;
        } else {
            td = 0;
        }
        if (ju < hi && fabs(tu) > fabs(s * tol)) {
            ju++;
            wu = wu * lam / (ju + af);
            su -= bu;
            tu = su * wu;
            s += tu;
            bu = bu * (ju + af - 0.5 + b) * x / (ju + af + 0.5);
        } else {
            tu = 0;
        }
    }
}

static int32_t tNcSeries(double t, double df, double delta, double *F) {
    // The start must be even so that m and m + 1 are a matching pair: delta = 3 gives 4.4 and the
    // pair 4 and 5. Small delta starts at 0.
    double h = (delta * delta - 1) * 0.55;
    if (h > 32767) return 1;
    int32_t m = (int32_t)trunc(h);
    if (m % 2 != 0) m--;
    if (m < 1) m = 0;
    double Se, Le, So, Lo;
    if (probTNcHalfSeries(m, t, df, delta, &Se, &Le, 2e-7) || probTNcHalfSeries(m + 1, t, df, delta, &So, &Lo, 2e-7))
        return 1;
    // The odd half carries the sign of delta * t, as the helper sees only squares. A negative t is
    // handled by reflection, so the sum is subtracted from the normal term.
    double v = delta * t <= 0 ? (Le - Lo) + (Se - So) : Le + Lo + Se + So;
    *F = t <= 0 ? probNormal(-delta) - v : probNormal(-delta) + v;
    return 0;
}

int32_t probTNc(double t, double df, double nc, double *F) {
    *F = numMissingValue();
    if (numIsMissing(t) || numIsMissing(nc) || !(df > 0)) return 1;
    if (t == 0) {
        *F = probNormal(-nc);
        return 0;
    }
    if (nc == 0) {
        double I, d;
        // This beta value is the two-sided tail of the central t, so half of it belongs to each
        // side.
        if (probIncompleteBeta(df / (t * t + df), df / 2, 0.5, &I, &d)) return 1;
        *F = t > 0 ? 1 - I / 2 : I / 2;
        return 0;
    }
    double v;
    // For t < 0 with nc > 0 the series would subtract nearly equal numbers, and for large nc it
    // gets long, so both cases use the integral.
    int32_t st = ((t < 0 && nc > 0) || nc > 20) ? tNcIntegral(t, df, nc, &v) : tNcSeries(t, df, nc, &v);
    if (st) return 1;
    *F = v < 0 ? 0 : (v > 1 ? 1 : v);
    return 0;
}

int32_t quantileTNc(double p, double df, double nc, double *t) {
    double tc;
    if (quantileT(p, df, &tc)) return 1;
    if (nc == 0) {
        *t = tc;
        return 0;
    }
    // From here F1 and Fc hold the probability minus p, so the secant looks for a zero.
    double t0 = df <= 10 ? nc : tc + nc, t1 = df <= 10 ? nc + 1 : t0 + 0.1, F1, Fc;
    if (probTNc(t1, df, nc, &F1)) return 1;
    F1 -= p;
    double tol = (p < 1 - p ? p : 1 - p) * 1e-6;
    for (int counter = 0; counter <= 70; counter++) {
        if (probTNc(t0, df, nc, &Fc)) return 1;
        Fc -= p;
        if (F1 - Fc == 0) return 1;
        double tn = t0 + (t0 - t1) * Fc / (F1 - Fc);
        t1 = t0;
        t0 = tn;
        F1 = Fc;
        if (fabs(Fc) <= tol) {
            *t = t0;
            return 0;
        }
    }
    return 1;
}

// x = df1 f/(df1 f + df2) and y = 1 - x without cancellation.
static void fToBeta(double f, double df1, double df2, double *x, double *y) {
    // Dividing by the larger degrees of freedom keeps r at or below 1. For f = 3, df1 = 4 and df2
    // = 2, r is 0.5, x is 3/3.5 and y is 0.5/3.5.
    if (df2 <= df1) {
        double r = df2 / df1;
        *x = f / (f + r);
        *y = r / (f + r);
    } else {
        double r = df1 / df2;
        *x = r * f / (r * f + 1);
        *y = 1 / (r * f + 1);
    }
}

static int32_t fNcSeries(double x, double a, double b, double lam, int32_t k, double beta, double w, double *S) {
    double bd = beta, bu = beta, wd = w, wu = w, sd = 0, su = 0, s = 0, td = 1, tu = 1;
    int32_t jd = k, ju = k, terms = 0;
    for (;;) {
        // Same scheme as the chi-square series, with beta terms, except that each side stops by
        // itself once its term is negligible.
        if (jd >= 1 && fabs(td) > fabs(s * 1e-17)) {
            bd = bd * (jd + a) / ((jd - 1 + b + a) * x);
            sd += bd;
            wd = wd * jd / lam;
            td = wd * sd;
            s += td;
            jd--;
            terms++;
        } else {
            td = 0;
        }
        if (fabs(tu) > fabs(s * 1e-17)) {
            wu = wu * lam / (ju + 1);
            su -= bu;
            tu = su * wu;
            s += tu;
            bu = bu * x * (ju + b + a) / (ju + 1 + a);
            ju++;
            terms++;
        } else {
            tu = 0;
        }
        if (fabs(td) + fabs(tu) <= fabs(s * 1e-17)) break;
        if (terms > 499) return 1;
    }
    *S = s;
    return 0;
}

int32_t probFNc(double f, double df1, double df2, double nc, double *P) {
    *P = 0;
    if (!(df1 > 0) || !(df2 > 0) || !(nc >= 0) || !(f >= 0) || numIsMissing(f) || numIsMissing(nc)) return 1;
    if (f == 0) return 0;
    double x, y, a = df1 / 2, b = df2 / 2, I0, dens;
    fToBeta(f, df1, df2, &x, &y);
    if (nc == 0) return probIncompleteBeta(x, a, b, P, &dens) ? 1 : 0;
    double lam = nc / 2;
    // Starts at or slightly above the Poisson mean: nc = 10 gives lam = 5 and trunc(5.8) = 5.
    int32_t k = (int32_t)trunc(1.16 * lam);
    if (k < 0) k = 0;
    double q = a + k;
    double lb = x <= y ? q * log(x) + b * probLog1p(-x) : q * probLog1p(-y) + b * log(y);
    lb -= log(q) + probLogBeta(q, b);
    if (probIncompleteBeta(x, q, b, &I0, &dens)) return 1;
    double lw = k * log(lam) - lam - probLogGamma(k + 1.0);
    // Written as a negated conjunction so that a NaN logarithm is rejected too, before exp could
    // overflow or underflow.
    if (!(lb >= PROB_LOG_TINY && lb <= PROB_LOG_HUGE && lw >= PROB_LOG_TINY && lw <= PROB_LOG_HUGE)) return 1;
    double S;
    if (fNcSeries(x, a, b, lam, k, exp(lb), exp(lw), &S)) return 1;
    *P = S + I0;
    return 0;
}

int32_t quantileFNc(double p, double df1, double df2, double nc, double *f) {
    if (!(p >= 0) || !(p < 1) || !(df1 > 0) || !(df2 > 0) || !(nc >= 0)) return 1;
    // With nc = 0, nu reduces to df1 and the start value is already the exact central quantile.
    double s = nc + df1, nu = s * s / (s + nc), xb;
    if (quantileBeta(p, nu / 2, df2 / 2, &xb) || xb == 1) return 1;
    double f0 = df2 * xb / ((1 - xb) * df1);
    if (nc == 0) {
        *f = f0;
        return 0;
    }
    f0 = f0 * s / df1;
    double f1 = 1.01 * f0, F1, Fc;
    if (probFNc(f1, df1, df2, nc, &F1)) return 1;
    F1 -= p;
    double tol = (p < 1 - p ? p : 1 - p) * 1e-6;
    for (int counter = 0; counter <= 30; counter++) {
        if (probFNc(f0, df1, df2, nc, &Fc)) return 1;
        Fc -= p;
        if (Fc == F1) return 1;
        double fn = f0 - (f0 - f1) * Fc / (Fc - F1);
        // A secant step may overshoot to a negative f, which probFNc rejects, so f0 is halved
        // instead.
        if (fn <= 0) fn = f0 / 2;
        f1 = f0;
        F1 = Fc;
        f0 = fn;
        if (fabs(Fc) <= tol) {
            *f = f0;
            return 0;
        }
    }
    return 1;
}
