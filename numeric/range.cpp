// P(range <= w) for independent normal groups: one value is the minimum x
// and all others lie in [x, x + w]; integrated over x with the per-group
// probabilities kept in logarithms. The quantiles share one secant search
// started from the normal value for C independent two-sided events.
#include "numeric/range.h"

#include <math.h>

#include "numeric/mcquad.h"
#include "numeric/normal.h"
#include "numeric/probcommon.h"

double probNormalRangeIntegrand(double z, void *record) {
    const ProbRangeRecord *r = (const ProbRangeRecord *)record;
    double x = r->sigma0 * z, sl = r->sigma[r->k - 1];
    if (exp(-0.5 * x * x / (sl * sl)) / sl < 1e-8) return 0;
    double L = 0;
    int32_t zero = -1;
    for (int32_t i = 0; i < r->k; i++) {
        double a = x / r->sigma[i], b = r->w / r->sigma[i] + a;
        double D =
            (a > 0 && b > 0) ? probNormalTable(-a) - probNormalTable(-b) : probNormalTable(b) - probNormalTable(a);
        if (D == 0) {
            r->work[i] = PROB_LOG_TINY;
            zero = i;
        } else {
            r->work[i] = log(D);
        }
        L += r->count[i] * r->work[i];
    }
    double sum = 0;
    if (zero >= 0) {
        double s = r->sigma[zero];
        sum = exp(-0.5 * x * x / (s * s) + L) * r->count[zero] / s;
    } else {
        for (int32_t i = 0; i < r->k; i++) {
            double s = r->sigma[i];
            sum += exp(-0.5 * x * x / (s * s) + L - r->work[i]) * r->count[i] / s;
        }
    }
    return sum * r->sigma0 * 0.3989422804014327;
}

double probNormalRange(int32_t k, double w, const double *sigma, const double *count, double *work) {
    if (k < 1 || !(w > 0)) return 0;
    ProbRangeRecord r = {k, w, sigma[0], work, sigma, count};
    double result;
    // The minimum lies near 0 whatever w is: beyond -2 the centre -w/4
    // would fall where the integrand is 0 and the integral fail for large w.
    double centre = -w / 4 > -2 ? -w / 4 : -2;
    if (nrIntegrateCallback(probNormalRangeIntegrand, centre, &r, 1e-7, &result, 7, 0, 0)) {
        // Negligible at the centre means a probability below the cut-off.
        return result == 0 ? 0.0 : -1.0;
    }
    return numMaxDouble(0, numMinDouble(result, 1));
}

typedef enum { SEARCH_RANGE, SEARCH_TUKEY, SEARCH_DUNNETT } SearchKind;

typedef struct SearchRec {
    SearchKind kind;
    int32_t oneSided;
    int32_t k;
    double df;
    const double *sigma;
    const double *count;
    const double *lambda;     // Dunnett: prepared coefficients
    const double *threshold;  // Dunnett: prepared thresholds
    double *work;
} SearchRec;

// G(q); false when the value counts as failed.
static bool searchProb(const SearchRec *s, double q, double *P) {
    switch (s->kind) {
        case SEARCH_RANGE: *P = probNormalRange(s->k, q, s->sigma, s->count, s->work); return *P >= 0;
        case SEARCH_TUKEY: *P = probTukeyKramerIntegral(s->k, q, s->df, s->sigma, s->count, s->work); return *P > 0;
        case SEARCH_DUNNETT:
            *P = probDunnettIntegral(s->oneSided ? 0 : 1, s->k, q, s->df, s->lambda, s->threshold, s->count, s->work);
            return *P > 0;
    }
    return false;
}

static double clampP(double P) { return P < 1e-7 ? 1e-7 : (P > 0.9999999 ? 0.9999999 : P); }

static double searchStep(const SearchRec *s, double p, double q0, double q1, double P0, double P1) {
    if (s->oneSided) {
        if (q0 <= 0) return q0 + (q1 - q0) * log(p / P0) / log(P1 / P0);
        return q0 + (q1 - q0) * log((1 - p) / (1 - P0)) / log((1 - P1) / (1 - P0));
    }
    if (p <= 0.5 && p >= 0.2) return q0 + (p - P0) * (q1 - q0) / (P1 - P0);
    if (p < 0.2) return q0 * pow(p / P0, log(q1 / q0) / log(P1 / P0));
    return q0 + (q1 - q0) * log((1 - p) / (1 - P0)) / log((1 - P1) / (1 - P0));
}

// 0 found (q written), 1 failed, 2 no convergence in 70 steps.
static int32_t search(const SearchRec *s, double p, double C, double startScale, double m, double *q) {
    // An infinite df is a known scale: the step of the range serves.
    bool studentized = s->kind != SEARCH_RANGE && isfinite(s->df);
    double extra = studentized ? s->df : 0;
    double h = C + extra < 3 ? 0.5 : 0.5 / sqrt(log(C + (studentized ? s->df : 1)));
    double q0, q1, P0, P1;
    if (s->oneSided) {
        q0 = 0;
        if (!searchProb(s, q0, &P0)) return 1;
        q1 = p < P0 ? -m : m;
    } else {
        q0 = startScale;
        if (!searchProb(s, q0, &P0)) return 1;
        if (p < P0) h = -h;
        q1 = (1 + h) * q0;
    }
    if (!searchProb(s, q1, &P1)) return 1;
    int32_t steps = 0;
    // A probability within p 1e-5 of p still leaves q 3e-4 off in the
    // upper tail, where the density is small; the search goes on until the
    // secant step itself is below 1e-8 of q (the secant converges
    // superlinearly, so q is then good to far better than that).
    for (; steps <= 69; steps++) {
        if (fabs(P0 - p) < p * 1e-13) break;
        P0 = clampP(P0);
        P1 = clampP(P1);
        if (P1 - P0 == 0) return 1;
        double qn = searchStep(s, p, q0, q1, P0, P1);
        if (!isfinite(qn)) return 1;
        if (fabs(qn - q0) <= 1e-8 * fabs(q0) + 1e-13) {
            q0 = qn;
            break;
        }
        q1 = q0;
        P1 = P0;
        q0 = qn;
        if (!searchProb(s, q0, &P0)) return 1;
    }
    if (steps >= 70) return 2;
    *q = q0;
    return 0;
}

static double totalCount(int32_t k, const double *count) {
    double C = 0;
    for (int32_t i = 0; i < k; i++) C += count[i];
    return C;
}

static double weightedScale(int32_t k, const double *sigma, const double *count, double C) {
    double s = 0;
    for (int32_t i = 0; i < k; i++) s += count[i] * sigma[i];
    return s / C;
}

static double independentStart(double p, double C) { return quantileNormal((pow(p, 1 / C) + 1) / 2); }

double quantileNormalRange(int32_t k, double p, const double *sigma, const double *count, double *work) {
    double C = k >= 1 ? totalCount(k, count) : 0;
    if (!(p > 1e-7) || !(p < 0.9999999) || !(C > 1)) return numMissingValue();
    SearchRec s = {SEARCH_RANGE, 0, k, 0, sigma, count, 0, 0, work};
    double m = independentStart(p, C), q;
    if (search(&s, p, C, 2 * m * weightedScale(k, sigma, count, C), m, &q)) return numMissingValue();
    return q;
}

double quantileTukeyKramer(int32_t k, double p, double df, const double *sigma, const double *count, double *work) {
    double C = k >= 1 ? totalCount(k, count) : 0;
    if (!(p > 1e-7) || !(p < 0.9999999) || !(C > 1) || !(df >= 1)) return -1;
    SearchRec s = {SEARCH_TUKEY, 0, k, df, sigma, count, 0, 0, work};
    double m = independentStart(p, C), q;
    int32_t st = search(&s, p, C, 2 * m * weightedScale(k, sigma, count, C), m, &q);
    return st == 0 ? q : (st == 2 ? -4 : -1);
}

double quantileDunnett(int32_t kind, int32_t k, double p, double df, const double *lambda, const double *count,
                       double *work) {
    if (!(p > 0) || !(p < 1)) return 0;
    if (!(df >= 1) || k < 1) return -1;
    for (int32_t i = 0; i < k; i++) {
        double r = sqrt(1 - lambda[i] * lambda[i]);
        work[i] = lambda[i] / r;
        work[k + i] = 1 / r;
    }
    double C = totalCount(k, count);
    SearchRec s = {SEARCH_DUNNETT, kind == 0, k, df, 0, count, work, work + k, work + 2 * k};
    double m = independentStart(p, C), q;
    int32_t st = search(&s, p, C, m, m, &q);
    return st == 0 ? q : (st == 2 ? -4 : -1);
}
