// Test of the mean (t or z, with the Wilcoxon signed-rank test, exact up
// to 20 non-zero differences), capability indices against specification
// limits, and the normality test: Shapiro-Wilk W by Royston's algorithm
// (AS 181 with the normal scores of AS 177) up to 2000 observations,
// Kolmogorov-Smirnov-Lilliefors with Stephens' modified statistic above.
#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <cstring>

#include "analyses/univariate/dist.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "numeric/distcentral.h"
#include "numeric/gammafn.h"
#include "numeric/normal.h"

// Produces mean-test, capability and normality results for a column. The first two read the
// moments and ascending entries of the DistColumn and leave a result missing when its inputs do
// not allow it. distNormalityTest instead pulls tied groups in ascending order from a
// DistGroupNext callback, such as distSortedGroupNext, and needs n, mean and standard deviation to
// describe those same groups. One pass uses up the iterator, so a second test needs it reset.
static const double kPi = 3.14159265358979323846;

static const double kHuge = 1.7976931348623155e308;

double distMinPresent(double a, double b) {
    if (numIsMissing(a)) return b;
    if (numIsMissing(b)) return a;
    return a < b ? a : b;
}

// ---- signed rank ----------------------------------------------------------------------------

double distSignedRankCount(int32_t m, int32_t target, Boolean ties, const int32_t *ranks2, const int32_t *cum2) {
    // Both arrays hold counts by doubled rank sum, 0 to 210. The caller folds its target to at
    // most r(r + 1) / 2, which is 210 for r = 20, so larger sums need not be kept.
    double a[211], b[211];
    std::memset(a, 0, sizeof a);
    std::memset(b, 0, sizeof b);
    double *cur = a, *old = b;
    if (target > 210) target = 210;
    if (target < 0) return 0;
    cur[0] = 1;
    // Untied ranks double to even numbers, so odd sums stay empty and are skipped; a midrank such
    // as 1.5 doubles to 3.
    int32_t step = ties ? 1 : 2;
    for (int32_t k = 0; k < m; k++) {
        double *t = cur;
        cur = old, old = t;
        int32_t limit = cum2[k] < target ? cum2[k] : target;
        std::memset(cur, 0, sizeof a);
        // A sum is reached either without rank k or by adding it to a smaller sum. Doubled ranks
        // 2, 4, 6 with target 4 leave one subset each at 0, 2 and 4, so 3 is returned.
        for (int32_t s = 0; s <= limit; s += step) cur[s] = old[s] + (s >= ranks2[k] ? old[s - ranks2[k]] : 0);
    }
    double sum = 0;
    for (int32_t s = 0; s <= target; s++) sum += cur[s];
    return sum;
}

static void oneSided(double stat, double p, double *above, double *below) {
    if (stat <= 0) *above = 1 - p / 2, *below = p / 2;
    else *above = p / 2, *below = 1 - p / 2;
}

// Walks outward from mu0 in the sorted values, merging the two sides by distance, so absolute
// differences come out in rank order without another sort. Values equal to mu0 are dropped.
static void signedRank(DistColumn *c, double mu0, DistMeanTest *o) {
    int32_t n = c->nEntries, lo = -1, hi = n;
    for (int32_t i = 0; i < n; i++) {
        double x = distSortedValue(c, i);
        if (x < mu0) lo = i;
        else if (x > mu0) {
            hi = i;
            break;
        }
    }
    int32_t m = n - (hi - lo - 1), r = 0, nr = 0, ranks2[20], cum2[20];
    double W = 0, T = 0;
    bool ties = false;
    for (;;) {
        double dl = lo >= 0 ? std::fabs(distSortedValue(c, lo) - mu0) : kHuge;
        double du = hi < n ? std::fabs(distSortedValue(c, hi) - mu0) : kHuge;
        double d = dl < du ? dl : du;
        if (d == kHuge) break;
        int32_t a = 0, b = 0;
        while (lo >= 0 && std::fabs(distSortedValue(c, lo) - mu0) == d) lo--, a++;
        while (hi < n && std::fabs(distSortedValue(c, hi) - mu0) == d) hi++, b++;
        int32_t t = a + b;
        // Tied distances share their average rank: with r = 2 already ranked and t = 3, ranks 3, 4
        // and 5 all become 4.
        double mid = r + (t + 1) / 2.0;
        r += t;
        W += b * mid;
        if (t > 1) T += double(t + 1) * (t - 1) * t, ties = true;
        // r already includes this group, so storing stops once the total passes 20, where the
        // exact count is not used.
        for (int32_t k = 0; k < t && r <= 20 && nr < 20; k++) {
            ranks2[nr] = int32_t(2 * mid + 0.5);
            cum2[nr] = (nr ? cum2[nr - 1] : 0) + ranks2[nr];
            nr++;
        }
    }
    double S = W - double(m) * (m + 1) / 4.0, p;
    if (r > 20) {
        // V is the null variance of S, reduced by the tie term T. S * S / D is a squared t with r
        // - 1 degrees of freedom; a D practically at 0 gives p = 0 without dividing.
        double V = ((2.0 * r + 1) * (r + 1) * r - T / 2) / 24, D = (V * r - S * S) / (r - 1);
        p = D > 1.491668147e-152 ? probTTwoSided(S * S / D, r - 1) : 0;
    } else {
        int32_t E = r * (r + 1) / 2, w = int32_t(2 * W + 0.1);
        if (w == E) p = 1;
        else {
            // The null distribution is symmetric about E, so an upper sum is reflected into the
            // lower tail. For r = 3 and W = 5, w goes from 10 to 2, two subsets qualify, and p = 2
            // * 2 / 8 = 0.5.
            if (w > E) w = 2 * E - w;
            p = 2 * distSignedRankCount(nr, w, ties, ranks2, cum2) / std::ldexp(1.0, r);
        }
    }
    o->S = S, o->pS = p;
    oneSided(S, p, &o->pSAbove, &o->pSBelow);
}

void distTestMeanCompute(DistColumn *c, double mu0, double sigma, Boolean withRank, DistMeanTest *o) {
    double miss = numMissingValue();
    const VecMoments &m = c->moments;
    o->mu0 = mu0, o->mean = m.mean, o->sigma = sigma;
    o->t = o->p = o->pAbove = o->pBelow = o->S = o->pS = o->pSAbove = o->pSBelow = miss;
    double se = numIsMissing(sigma) ? m.stdErr : sigma / std::sqrt(m.sumWgt);
    // A missing or zero standard error leaves t and its p-values missing; the signed-rank part
    // below does not depend on it.
    if (!numIsMissing(se) && se != 0 && !numIsMissing(m.mean)) {
        o->t = (m.mean - mu0) / se;
        o->p = numIsMissing(sigma) ? probTTwoSided(o->t * o->t, int32_t(m.count) - 1)
                                   : 2 * probNormal(-std::fabs(o->t));
        oneSided(o->t, o->p, &o->pAbove, &o->pBelow);
    }
    if (withRank) signedRank(c, mu0, o);
}

// ---- capability ---------------------------------------------------------------------------

void distCapabilityCompute(DistColumn *c, double lsl, double usl, double target, double sigma) {
    double miss = numMissingValue();
    for (double &v : c->cap) v = miss;
    c->cap[0] = lsl, c->cap[1] = usl, c->cap[2] = target, c->cap[3] = sigma;
    double mean = c->moments.mean, s = sigma;
    bool hasL = !numIsMissing(lsl), hasU = !numIsMissing(usl);
    double *r = c->cap;
    if (s > 0 && !numIsMissing(mean)) {
        if (hasL && hasU) r[7] = (usl - lsl) / (6 * s);
        if (hasL) r[4] = (mean - lsl) / (3 * s);
        if (hasU) r[5] = (usl - mean) / (3 * s);
        // With limits 4 and 10, mean 6 and sigma 0.5, the sides give 1.333 and 2.667 and the
        // smaller is kept; with one limit, that side stands alone.
        r[6] = distMinPresent(r[4], r[5]);
        // Without either limit the distance to the target is unbounded: CPM stays missing.
        if (!numIsMissing(target) && (hasL || hasU)) {
            double d = kHuge, e = kHuge;
            if (hasL) d = target - lsl;
            if (hasU) e = usl - target;
            d = d < e ? d : e;
            r[8] = d / (3 * std::sqrt(s * s + (mean - target) * (mean - target)));
        }
        if (hasL) r[11] = 100 * probNormal((lsl - mean) / s);
        if (hasU) r[12] = 100 * probNormal((mean - usl) / s);
    }
    int32_t n = c->nEntries;
    if (n > 0) {
        if (hasL) {
            int32_t k = 0;
            while (k < n && distSortedValue(c, k) < lsl) k++;
            r[9] = 100.0 * k / n;
        }
        if (hasU) {
            // j ends at the last value not above the limit. With n = 10 and j = 7 the result is 20
            // percent; if all values are above, j stays -1 and gives 100.
            int32_t j = -1;
            for (int32_t i = 0; i < n; i++)
                if (!(distSortedValue(c, i) > usl)) j = i;
            r[10] = 100 - 100.0 * (j + 1) / n;
        }
    }
}

// ---- normality ----------------------------------------------------------------------------

int32_t distSortedGroupNext(void *context, double *value, double *weight) {
    DistGroupIter *it = static_cast<DistGroupIter *>(context);
    DistColumn *c = it->column;
    const int32_t *freq = it->doc ? it->doc->freq : nullptr;
    if (it->pos >= c->nEntries) return 0;
    double w = 0;
    while (it->pos < c->nEntries) {
        // A negative entry is the complement of its row and joins the next entry to the same
        // group; complementing can mark row 0 too. The value is read at the non-negative entry
        // ending the run, so the last entry must be non-negative.
        int32_t e = c->index[it->pos], row = e < 0 ? ~e : e;
        w += freq ? freq[row] : 1;
        if (e >= 0) break;
        it->pos++;
    }
    *value = distSortedValue(c, it->pos);
    *weight = w;
    it->pos++;
    return 1;
}

static const double EPS[4] = {0.419885, 0.450536, 0.456936, 0.468488};
static const double DL1[4] = {0.112063, 0.121770, 0.239299, 0.215159};
static const double DL2[4] = {0.080122, 0.111348, -0.211867, -0.115049};
static const double GAM[4] = {0.474798, 0.469051, 0.208597, 0.259784};
static const double LAM[4] = {0.282765, 0.304856, 0.407708, 0.414093};
static const double BB = -0.283833, DD = -0.106136;

// Corrections are in millionths and apply up to n = 20, or n = 40 for i = 3. For i = 0 and n = 10
// the result is about -4.31e-5.
double swilkCorrection(int32_t i, int32_t n) {
    static const double C1[7] = {9.5, 28.7, 1.9, 0, -7, -6.2, -1.6};
    static const double C2[7] = {-6195, -9569, -6728, -17614, -8278, -3570, 1075};
    static const double C3[7] = {93380, 175160, 410400, 2157000, 2376000, 2065000, 2065000};
    if ((i + 1) * n == 4) return 1.9e-5;
    if (i < 0 || i > 6) return 0;
    if (i != 3 && n >= 21) return 0;
    if (i == 3 && n >= 41) return 0;
    double x = 1.0 / (double(n) * n);
    return (C1[i] + x * (C2[i] + x * C3[i])) * 1e-6;
}

// Fills a, which must hold h doubles. Entries start as approximate tail probabilities of normal
// order statistics and become scores through the negated quantile.
void swilkCoefficients(int32_t n, int32_t h, double *a) {
    for (int32_t i = 0; i < h && i < 3; i++) {
        double s = (i + 1 - EPS[i]) / (GAM[i] + n), p = std::pow(s, LAM[i]);
        a[i] = s + (DL2[i] * p + DL1[i]) * p / n - swilkCorrection(i, n);
    }
    for (int32_t i = 3; i < h; i++) {
        double lam = LAM[3] + BB / (i + 1 + DD), s = (i + 1 - EPS[3]) / (GAM[3] + n), p = std::pow(s, lam);
        a[i] = s + (DL2[3] * p + DL1[3]) * p / n - swilkCorrection(i, n);
    }
    for (int32_t i = 0; i < h; i++) a[i] = -quantileNormal(a[i]);
    if (2 * h > n) a[h - 1] = 0;
    double an = n > 20 ? n : n - 1;
    double A = std::exp(probLogGamma(an / 2 + 0.5) - probLogGamma(an / 2 + 1)) / std::sqrt(2.0);
    double S2 = 0;
    for (int32_t i = 1; i < h; i++) S2 += a[i] * a[i];
    S2 *= 8;
    // Scales the inner scores so that the squares of all n mirrored coefficients sum to 1: 2A from
    // the two ends and 1 - 2A from the rest. This needs h of at least 2.
    double f = std::sqrt((1 - 2 * A) / S2);
    a[0] = std::sqrt(A);
    for (int32_t i = 1; i < h; i++) a[i] = 2 * f * a[i];
}

double swilkSmallTransform(double y, int32_t n) {
    static const double C[3][5] = {{-1.26233, 1.87969, 0.0649583, -0.0475604, -0.0139682},
                                   {-2.28135, 2.26186, 0, 0, -0.00865763},
                                   {-3.30623, 2.76287, -0.83484, 1.20857, -0.50759}};
    static const double D[3][5] = {{-0.287696, 1.78953, -0.180114, 0, 0},
                                   {-1.63638, 5.60924, -3.63738, 1.08439, 0},
                                   {-5.991908, 21.04575, -24.58061, 13.78661, -2.835295}};
    int32_t k = n - 4;
    if (k < 0 || k > 2) return 0;
    auto poly = [](const double *c, double x) {
        double s = 0;
        for (int32_t j = 4; j >= 0; j--) s = s * x + c[j];
        return s;
    };
    // The logarithm is taken only above 1.4, where it is defined. C and D cover the two ranges,
    // with one row for each n from 4 to 6.
    if (!(y > 1.4)) return poly(C[k], y);
    return std::exp(poly(D[k], std::log(y)));
}

// A low W gives a large positive z. The polynomials in log(n) yield m and s as logarithms, hence
// the exponentials. W must not exceed 1, since 1 - W is raised to a fractional power.
double swilkNormalize(double W, int32_t n) {
    double lam, m, s;
    if (n <= 20) {
        double t = std::log(double(n)) - 3;
        lam = 0.118898 + t * (0.133414 + t * 0.327907);
        m = -0.37542 + t * (-0.492145 + t * (-1.124332 + t * -0.199422));
        s = -3.15805 + t * (0.729399 + t * (3.01855 + t * 1.558776));
    } else {
        double t = std::log(double(n)) - 5;
        lam = 0.480385 + t * (0.318828 + t * (0 + t * (-0.0241665 + t * (0.00879701 + t * 0.002989646))));
        m = -1.91487 + t * (-1.37888 + t * (-0.04183209 + t * (0.1066339 + t * (-0.03513666 + t * -0.01504614))));
        s = -3.73538 +
            t * (-1.015807 +
                 t * (-0.331885 + t * (0.1773538 + t * (-0.01638782 + t * (-0.03215018 + t * 0.003852646)))));
    }
    return (std::pow(1 - W, lam) - std::exp(m)) / std::exp(s);
}

// The exact p-value for n = 3: 0 at W = 0.75, the least possible there, and 1 at W = 1.
static double arcsinP(double W) { return 6 / kPi * (std::asin(std::sqrt(W)) - std::asin(std::sqrt(0.75))); }

static void shapiroWilk(int32_t n, double mean, double SS, double *a, void *ctx, DistGroupNext next, double *stat,
                        double *p) {
    if (n == 2) {
        *stat = 1, *p = 1;
        return;
    }
    static const double small[4][3] = {
        {0.7071, 0, 0}, {0.6872, 0.1677, 0}, {0.6646, 0.2413, 0}, {0.6431, 0.2806, 0.0875}};
    int32_t h = (n + 1) / 2;
    if (n >= 7) swilkCoefficients(n, h, a);
    else
        for (int32_t i = 0; i < h; i++) a[i] = small[n - 3][i];
    // Coefficient of ordered position k: -a[k] in the lower half, a[n-1-k] in the upper.
    // They sum to 0, so the values are taken about their mean: their common
    // leading digits would otherwise cancel in the sum.
    double num = 0, x, w;
    int32_t i = 0;
    while (next(ctx, &x, &w)) {
        // A tied group covers positions i to end - 1 and takes the sum of their coefficients: for
        // n = 5, a first group of two gets -0.6646 - 0.2413 = -0.9059. Weights must be whole and
        // sum to n, or the index into a leaves its range.
        int32_t iw = int32_t(w), end = i + iw;
        double coef = 0;
        for (int32_t k = i; k < (h < end ? h : end); k++) coef -= a[k];
        for (int32_t k = (h > i ? h : i); k < end; k++) coef += a[n - 1 - k];
        num += (x - mean) * coef;
        i = end;
    }
    double W = num * num / SS;
    *stat = W;
    double pv;
    if (n == 3) {
        pv = arcsinP(W);
    } else if (n <= 6) {
        // eps is the smallest W that n allows; at that bound y is 0 and so is p. Above it, W is
        // mapped to an equivalent value between 0.75 and 1 for the n = 3 formula.
        double eps = n * a[0] * a[0] / (n - 1), y = (W - eps) / (1 - W);
        if (y > 0) {
            double t = swilkSmallTransform(std::log(y), n), Wp = (std::exp(t) + 0.75) / (1 + std::exp(t));
            pv = arcsinP(Wp);
        } else {
            pv = 0;
        }
    } else {
        double z = swilkNormalize(W, n);
        // The upper tail itself: one half less the lower half cancels to 0
        // below about 1e-16. Below the doubles it is the smallest of them,
        // a probability still above 0.
        pv = probErfc(z / std::sqrt(2.0)) / 2;
        if (!(pv > 0) && !numIsMissing(z)) pv = DBL_MIN;
    }
    *p = pv < 0 ? 0 : pv;
}

// Interpolates linearly between tabulated points and returns the fixed 0.2 or 0.001 outside them.
// D = 0.857 lies halfway between 0.819 and 0.895 and gives 0.075.
static double stephensP(double D) {
    static const double d[5] = {0.775, 0.819, 0.895, 0.955, 1.035}, q[5] = {0.15, 0.10, 0.05, 0.025, 0.01};
    if (D <= d[0]) return 0.2;
    if (D > d[4]) return 0.001;
    int32_t k = 1;
    while (d[k] < D) k++;
    return q[k - 1] + (q[k] - q[k - 1]) * (D - d[k - 1]) / (d[k] - d[k - 1]);
}

void distNormalityTest(int32_t n, double mean, double sd, double *a, void *ctx, DistGroupNext next, double *stat,
                       double *p) {
    double miss = numMissingValue();
    *stat = *p = miss;
    // Both results stay missing for a missing or practically zero spread, or for fewer than two
    // observations. Up to 2000 observations, a must have room for (n + 1) / 2 doubles; above that
    // it is not touched.
    if (numIsMissing(sd) || std::fabs(sd) <= n * 2.225073858507202e-305 || n < 2) return;
    double SS = (n - 1) * sd * sd;
    if (n <= 2000) {
        shapiroWilk(n, mean, SS, a, ctx, next, stat, p);
        return;
    }
    double F = 0, D = 0, x, w;
    while (next(ctx, &x, &w)) {
        double Phi = 0.5 + probErf((x - mean) / sd / std::sqrt(2.0)) / 2;
        // The empirical distribution jumps by w / n at each group, so the gap is measured on both
        // sides of the jump; F still holds the value before it.
        double e = std::fabs(F + w / n - Phi), f = std::fabs(F - Phi);
        double big = e > f ? e : f;
        if (big > D) D = big;
        F += w / n;
    }
    *stat = D;
    double rn = std::sqrt(double(n));
    *p = stephensP(D * (rn - 0.01 + 0.85 / rn));
}
