// Tests that the levels of a one-way pair have equal variances (O'Brien,
// Brown-Forsythe, Levene, Bartlett) and Welch's test of equal means that
// does not assume them.
#include <cmath>

#include "analyses/bivariate/oneway/oneway.h"
#include "display/dsplist.h"
#include "display/dspnode.h"
#include "display/dspoutline.h"
#include "display/dsptext.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "numeric/distcentral.h"
#include "numeric/moments.h"
#include "table/rowstate.h"

// Accumulates weighted sums of deviations for each level in one pass over the rows, turns them
// into spreads, and derives four variance-test rows and Welch's statistics that go into a display
// outline. The arrays of OnewayVarTest change meaning as control moves on: rowPass leaves raw sums
// in them, levelPass replaces these with standard deviations and mean deviations, and welch reuses
// one array for its weights. So the order is fixed: rowPass, levelPass, fTests and bartlett, then
// welch, then rescaling to the units of y, then report. Index k of varF, varDfNum, varDfDen and
// varProb is the same test throughout.
static const double kMiss = numMissingValue();
// Starting value for a running minimum; still finding it after the pass means the level had no row
// off its median.
static const double kBig = 1.7976931348623155e308;

struct MedianRow {
    double smallest;  // smallest positive |y - median|
    double weight;    // weight of the one row on the median; -kBig for several
};

struct RowInputs {
    const double *y;
    int32_t n;
    const uint16_t *rs;
    const int32_t *x;
    const double *weights;
    const int32_t *freq;
    int32_t L;
    const double *mean, *median;
};

// Adds each usable row to its level's sums and returns the total of the frequencies, not of the
// weights. The sums must start at zero, and each m entry at smallest kBig and weight 0.
static double rowPass(OnewayVarTest *t, const RowInputs &in, MedianRow *m) {
    double N = 0;
    for (int32_t r = 0; r < in.n; r++) {
        int32_t c = in.x[r];
        if (c < 0 || c >= in.L || numIsMissing(in.y[r]) || (in.rs && (in.rs[r] & rsExcluded))) continue;
        int32_t f = in.freq ? in.freq[r] : 1;
        if (f < 1) continue;
        double w = in.weights ? in.weights[r] * f : f;
        // Written as a negation so that a NaN weight is dropped along with zero and negative ones.
        if (!(w > 0)) continue;
        double d = in.y[r] - in.mean[c], e = std::fabs(in.y[r] - in.median[c]);
        if (numIsMissing(d) || numIsMissing(e)) continue;
        // Degrees of freedom come from the frequency alone, while sums use weight times frequency:
        // weight 0.5 with frequency 3 adds 3 to varCount and 1.5 to varSumWgt.
        t->varCount[c] += f, N += f, t->varSumWgt[c] += w;
        t->varStdDev[c] += w * d * d, t->varDev4[c] += w * d * d * d * d, t->varAbsDevMean[c] += w * std::fabs(d);
        if (e > 0 && e < m[c].smallest) m[c].smallest = e;
        // The first row on the median stores its weight; a second turns it into -kBig, which is
        // not 0, so later ones keep it there and the test for a positive weight below fails.
        if (e == 0) m[c].weight = m[c].weight == 0 ? w : -kBig;
        t->varAbsDevMedian[c] += w * e, t->varAbsDevMedianSq[c] += w * e * e;
    }
    for (int32_t c = 0; c < in.L; c++) {
        // Every row on the median: the level is constant, and its deviations
        // from a mean that rounding moved off the value are 0, not tiny.
        if (m[c].smallest == kBig) t->varStdDev[c] = t->varDev4[c] = t->varAbsDevMean[c] = 0;
        // A single row on the median takes the smallest positive deviation instead of its own
        // zero. Values 1, 2, 4 have deviations 1, 0, 2, which become 1, 1, 2: the sum goes from 3
        // to 4 and the sum of squares from 5 to 6. Adding is enough because the row contributed 0
        // before.
        if (m[c].weight > 0 && m[c].smallest < kBig) {
            t->varAbsDevMedian[c] += m[c].smallest * m[c].weight;
            t->varAbsDevMedianSq[c] += m[c].smallest * m[c].smallest * m[c].weight;
        }
    }
    return N;
}

// Totals of one transformed-value analysis of variance: weight, sum, sum of squares, within.
struct Anova {
    double W, T, Q, S;
};

// Converts each level's raw sums into estimates in place and gathers totals: a[0] for O'Brien's
// values, a[1] for deviations from the median, a[2] for those from the mean. P, G and H collect
// what bartlett needs.
static void levelPass(OnewayVarTest *t, int32_t L, Anova a[3], double *P, double *G, double *H) {
    for (int32_t c = 0; c < L; c++) {
        double dfc = t->varCount[c] - 1, W = t->varSumWgt[c];
        // A level without used rows is left out, not a small group.
        if (dfc < 5 && t->varCount[c] > 0) t->smallGroups = 1;
        if (dfc <= 0 || W <= 0) {
            t->varStdDev[c] = kMiss;
            t->varAbsDevMean[c] = t->varAbsDevMedian[c] = kMiss;
            // Takes the level out of all four tests. Counts 5, 4, 0 start with 2 and 6 degrees of
            // freedom; the empty level has dfc -1, so they become 1 and 7, and 7 is 4 + 3 from the
            // levels kept.
            for (int32_t k = 0; k < 4; k++) t->varDfNum[k] -= 1, t->varDfDen[k] -= dfc;
            continue;
        }
        double sd2 = t->varStdDev[c], zbar = t->varAbsDevMean[c] / W;
        // The square of an absolute deviation is the squared deviation, so sd2 serves as the sum
        // of squares here. The raw sum must be added to T before the next line overwrites it with
        // the mean.
        a[2].W += W, a[2].T += t->varAbsDevMean[c], a[2].Q += sd2, a[2].S += sd2 - W * zbar * zbar;
        t->varAbsDevMean[c] = zbar;
        double ebar = t->varAbsDevMedian[c] / W, e2 = t->varAbsDevMedianSq[c];
        a[1].W += W, a[1].T += t->varAbsDevMedian[c], a[1].Q += e2, a[1].S += e2 - W * ebar * ebar;
        t->varAbsDevMedian[c] = ebar;
        double s2 = sd2 / dfc;
        t->varStdDev[c] = std::sqrt(s2);
        *P += sd2, *G += dfc * std::log(s2), *H += 1 / dfc;
        // O'Brien's formula divides by W - 2, so such a level leaves test 0 alone and stays in the
        // other three. Two unweighted rows hold one degree of freedom, which is what the
        // denominator gives up.
        if (W <= 2) {
            t->varDfNum[0] -= 1, t->varDfDen[0] -= 1;
            continue;
        }
        // Each O'Brien value is A * d * d + B, so its sum and sum of squares expand into sums
        // already held, with no second pass over the rows. Four unweighted rows with sd2 6 have s2
        // 2, A 5/3 and B -0.5; sr is 10 - 2 = 8, and the mean 8 / 4 gives back the variance 2.
        double A = (W - 1.5) * W / ((W - 1) * (W - 2)), B = -0.5 * s2 / (W - 2);
        double sr = A * sd2 + B * W, srr = A * A * t->varDev4[c] + 2 * A * B * sd2 + B * B * W;
        a[0].W += W, a[0].T += sr, a[0].Q += srr, a[0].S += srr - sr * sr / W;
    }
}

// A row whose degrees of freedom are not positive, or without spread
// within its levels, has no ratio: its F and probability are missing.
static void fTests(OnewayVarTest *t, const Anova a[3]) {
    for (int32_t k = 0; k < 3; k++) {
        t->varF[k] = t->varProb[k] = kMiss;
        if (!(a[k].W > 0) || !(t->varDfDen[k] > 0) || !(t->varDfNum[k] > 0) || !(a[k].S > 0)) continue;
        // Total sum of squares about the grand mean, less the part within levels.
        double between = (a[k].Q - a[k].T * a[k].T / a[k].W) - a[k].S;
        t->varF[k] = (between / t->varDfNum[k]) / (a[k].S / t->varDfDen[k]);
        double pr = probF(t->varF[k], t->varDfNum[k], t->varDfDen[k]);
        t->varProb[k] = pr < 0 ? kMiss : pr;
    }
}

// Compares the log of the pooled variance with the levels' own logs. Two levels with 4 degrees of
// freedom each and variances 1 and 4 give P 20, M = 8 ln 2.5 - 4 ln 4 = 1.785, C = 1.125 and a
// chi-square of about 1.587.
static void bartlett(OnewayVarTest *t, double P, double G, double H) {
    double num = t->varDfNum[3], dfd = t->varDfDen[3];
    // Read first, then blanked: the statistic is a chi-square over its degrees of freedom, so its
    // row has no denominator to show.
    t->varDfDen[3] = kMiss;
    // A level of zero variance beside levels with spread: log 0, no statistic.
    if (num <= 0 || dfd <= 0 || !(P > 0) || !std::isfinite(G)) {
        t->varF[3] = t->varProb[3] = t->bartlettChiSquare = t->bartlettProb = kMiss;
        return;
    }
    double M = dfd * std::log(P / dfd) - G, C = 1 + (H - 1 / dfd) / (3 * num);
    t->bartlettChiSquare = M / C;
    t->varF[3] = t->bartlettChiSquare / num;
    t->bartlettProb = t->varProb[3] = probChiSquare(t->bartlettChiSquare, int32_t(num));
}

// Needs varStdDev already turned into standard deviations and still in the same scaled unit as
// mean. The squared median deviations have been consumed by levelPass, so their array holds the
// weights u.
static void welch(OnewayVarTest *t, int32_t L, const double *mean) {
    double *u = t->varAbsDevMedianSq, U = 0, YW = 0;
    int32_t m = 0;
    for (int32_t c = 0; c < L; c++) {
        u[c] = 0;
        double sd = t->varStdDev[c];
        // A level without spread would get an infinite weight; it keeps u 0, which the second loop
        // takes as left out, and m does not count it.
        if (numIsMissing(sd) || !(sd > 0)) continue;
        u[c] = t->varSumWgt[c] / (sd * sd);
        U += u[c], YW += u[c] * mean[c], m++;
    }
    t->welchF = t->welchDfNum = t->welchDfDen = t->welchProb = t->welchT = kMiss;
    if (m < 2 || !(U > 0)) return;
    YW /= U;
    double A = 0, Lam = 0;
    for (int32_t c = 0; c < L; c++) {
        if (u[c] == 0) continue;
        A += u[c] * (mean[c] - YW) * (mean[c] - YW);
        double den = t->varSumWgt[c] - 1;
        // Fractional weights can sum to exactly 1; skipping that term avoids a division by zero.
        if (den != 0) Lam += (1 - u[c] / U) * (1 - u[c] / U) / den;
    }
    double mm = m;
    // With two levels the factor mm - 2 removes the correction, and F is the square of a t
    // statistic, hence welchT.
    t->welchF = (A / (mm - 1)) / (1 + 2 * (mm - 2) / (mm * mm - 1) * Lam);
    t->welchDfNum = mm - 1;
    // With mm 3 and Lam 0.1 this is 8 / 0.3, about 26.7.
    t->welchDfDen = Lam > 0 ? 1 / (3 * Lam / (mm * mm - 1)) : kMiss;
    double pr = numIsMissing(t->welchDfDen) ? -1 : probF(t->welchF, t->welchDfNum, t->welchDfDen);
    t->welchProb = pr < 0 ? kMiss : pr;
    t->welchT = numIsMissing(t->welchF) ? kMiss : t->welchF > 0 ? std::sqrt(t->welchF) : 0;
}

static const unsigned char *gTestLabels[4];

static void report(OnewayVarTest *t, int32_t L, unsigned char **names, DspNode *parent, const uint8_t *visible) {
    const unsigned char *(*S)(int32_t, int32_t) = dspStrListItem;
    DspNode *lev = dspNewHTab(dspNewStvLeaf(L, names, S(3, 31), 0), dspNewNumvLeaf(L, t->varSumWgt, 6, 0, S(14, 43), 0));
    dspAppendChild(lev, dspNewNumvLeaf(L, t->varStdDev, -9, 99, S(14, 60), 0));
    dspAppendChild(lev, dspNewNumvLeaf(L, t->varAbsDevMean, -9, 99, S(14, 61), 0));
    dspAppendChild(lev, dspNewNumvLeaf(L, t->varAbsDevMedian, -9, 99, S(14, 62), 0));
    for (int32_t k = 0; k < 4; k++) gTestLabels[k] = S(14, 56 + k);
    DspNode *tests = dspNewHTab(dspNewStvLeaf(4, gTestLabels, S(14, 65), 0), dspNewNumvLeaf(4, t->varF, 9, 4, S(3, 13), 0));
    dspAppendChild(tests, dspNewNumvLeaf(4, t->varDfNum, 6, 99, S(14, 95), 0));
    dspAppendChild(tests, dspNewNumvLeaf(4, t->varDfDen, 6, 99, S(14, 96), 0));
    dspAppendChild(tests, dspNewNumvLeaf(4, t->varProb, 6, 97, S(3, 14), 0));
    DspNode *body = dspNewVList(dspNewBorderRect(5, 5, 5, 5, 0, lev), dspNewBorderRect(5, 5, 5, 5, 0, tests));
    if (t->smallGroups) dspAppendChild(body, dspNewBorderRect(5, 5, 5, 5, 0, dspNewStrLeaf(S(14, 63))));
    DspNode *first = dspNewVList(dspNewNumvLeaf(1, &t->welchF, 9, 4, S(3, 13), 0), nullptr);
    if (L == 2) dspAppendChild(first, dspNewNumvLeaf(1, &t->welchT, 9, 4, S(14, 38), 0));
    DspNode *w = dspNewHTab(first, dspNewNumvLeaf(1, &t->welchDfNum, 6, 99, S(14, 95), 0));
    dspAppendChild(w, dspNewNumvLeaf(1, &t->welchDfDen, 6, 99, S(14, 96), 0));
    dspAppendChild(w, dspNewNumvLeaf(1, &t->welchProb, 6, 97, S(3, 14), 0));
    dspAppendChild(body, dspNewBorderRect(5, 5, 5, 5, 143, dspNewVList(dspNewStrLeaf(S(14, 64)), w)));
    t->outline = dspNewReveal(1, 2290, dspNewStrLeaf(S(14, 55)), body);
    dspAppendChild(parent, dspNewIfNode(visible, t->outline));
}

// Returns 0 with *out set, 1 when memory runs out, or 2 for fewer than two levels; *out is left
// untouched on failure. The result is released with onewayUnequalVarFree.
int32_t onewayUnequalVar(const double *y, int32_t n, const uint16_t *rowStates, const int32_t *x,
                         const double *weights, const int32_t *freq, int32_t L, unsigned char **levelNames,
                         const double *mean, const double *median, const double *, DspNode *parent,
                         OnewayVarTest **out, const uint8_t *visible) {
    if (L < 2) return 2;
    OnewayVarTest *t = static_cast<OnewayVarTest *>(MEMNewClear(int32_t(sizeof(OnewayVarTest)), PSTR("vt")));
    if (!t) return 1;
    // One zeroed block holds seven arrays of L doubles, handed out below; rowPass adds into them
    // without clearing.
    t->block = MEMNewDoublesZero(7 * L, PSTR("absMean"));
    MedianRow *m = static_cast<MedianRow *>(MEMNewClear(16 * L, PSTR("fixbf")));
    if (!t->block || !m) {
        MEMFree(&m);
        onewayUnequalVarFree(t);
        return 1;
    }
    double **v[7] = {&t->varStdDev, &t->varDev4, &t->varAbsDevMean, &t->varAbsDevMedian, &t->varAbsDevMedianSq,
                     &t->varSumWgt, &t->varCount};
    for (int32_t k = 0; k < 7; k++) *v[k] = t->block + k * L;
    for (int32_t c = 0; c < L; c++) m[c].smallest = kBig;
    // The tests are taken of y / u, u a power of two near the largest |y|:
    // squares and fourth powers of deviations neither overflow near 1e300
    // nor underflow near 1e-300; the tests do not change with u, and the
    // spreads are multiplied back.
    double largest = 0;
    for (int32_t r = 0; r < n; r++)
        if (x[r] >= 0 && x[r] < L && !numIsMissing(y[r])) largest = std::fmax(largest, std::fabs(y[r]));
    // With no usable y, or all of them zero, the unit is 1, which avoids dividing by zero.
    double u = largest > 0 ? vecScaleUnit(largest) : 1;
    double *scaled = MEMNewDoubles(n + 2 * L, PSTR("scaled y"));
    if (!scaled) {
        MEMFree(&m);
        onewayUnequalVarFree(t);
        return 1;
    }
    double *ys = scaled, *ms = scaled + n, *mds = scaled + n + L;
    // Missing values pass through undivided so that numIsMissing still recognises them.
    for (int32_t r = 0; r < n; r++) ys[r] = numIsMissing(y[r]) ? y[r] : y[r] / u;
    for (int32_t c = 0; c < L; c++) {
        ms[c] = numIsMissing(mean[c]) ? mean[c] : mean[c] / u;
        mds[c] = numIsMissing(median[c]) ? median[c] : median[c] / u;
    }
    RowInputs in = {ys, n, rowStates, x, weights, freq, L, ms, mds};
    double N = rowPass(t, in, m);
    MEMFree(&m);
    // Starting values as if every level counts; levelPass then subtracts for the levels it drops.
    for (int32_t k = 0; k < 4; k++) t->varDfNum[k] = L - 1, t->varDfDen[k] = N - L;
    Anova a[3] = {};
    double P = 0, G = 0, H = 0;
    levelPass(t, L, a, &P, &G, &H);
    // Every level left out: no level is tested, not fewer than none.
    for (int32_t k = 0; k < 4; k++) t->varDfNum[k] = std::fmax(t->varDfNum[k], 0);
    fTests(t, a);
    bartlett(t, P, G, H);
    welch(t, L, ms);
    MEMFree(&scaled);
    double *spreads[3] = {t->varStdDev, t->varAbsDevMean, t->varAbsDevMedian};
    for (double *v : spreads)
        for (int32_t c = 0; c < L; c++) {
            if (numIsMissing(v[c])) continue;
            double b = v[c] * u;
            // A spread that overflows, or a nonzero one that underflows to 0 on the way back, is
            // reported as missing rather than as a false figure.
            v[c] = std::isfinite(b) && (b != 0 || v[c] == 0) ? b : kMiss;
        }
    report(t, L, levelNames, parent, visible);
    *out = t;
    return 0;
}

// Accepts null and a partly built result. The seven arrays are slices of block, so freeing block
// releases them together.
void onewayUnequalVarFree(OnewayVarTest *t) {
    if (!t) return;
    MEMFree(&t->block);
    MEMFree(&t);
}
