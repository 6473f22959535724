// Continuous column statistics: the sorted index with its tie groups, the
// eleven quantiles by the p(N + 1) rank rule, the moments, the outlier box
// with its jittered outliers and the shortest half.
#include <cmath>
#include <initializer_list>

#include <climits>
#include <cstdint>

#include "analyses/univariate/dist.h"
#include "analyses/univariate/diststem.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "numeric/colvec.h"
#include "numeric/random.h"
#include "numeric/sortkeys.h"
#include "shell/debug.h"
#include "shell/textwin.h"
#include "table/rowstate.h"
#include "table/smdcell.h"

int32_t distSeed = 1;

static const double kProbs[11] = {0, 0.005, 0.025, 0.10, 0.25, 0.50, 0.75, 0.90, 0.975, 0.995, 1};

double distSortedValue(DistColumn *c, int32_t i) {
    double x = numMissingValue();
    if (!c->index || i < 0 || i >= c->nEntries) return x;
    if (c->sortedValues) return c->sortedValues[i];
    smdVarValue(c->sv.table, c->sv.column, distSortedRow(c, i), &x);
    return x;
}

int32_t distSortedRow(DistColumn *c, int32_t i) {
    int32_t r = c->index[i];
    return r < 0 ? ~r : r;
}

static bool rowUsed(int32_t i, const double *values, const uint16_t *states, const double *weights,
                    const int32_t *freqs) {
    if (states && (states[i] & rsExcluded)) return false;
    if (numIsMissing(values[i])) return false;
    if (freqs && freqs[i] < 1) return false;
    if (weights && numIsMissing(weights[i])) return false;
    return true;
}

// The tie groups walked along the index rather than their row chains: the
// same counts and quantiles, read in order instead of scattered.
static int32_t groupEnd(const DistColumn *c, int32_t start, const int32_t *freqs, int64_t *count) {
    int32_t e = start;
    int64_t n = 0;
    for (; e < c->nEntries; e++) {
        int32_t r = c->index[e];
        n += freqs ? freqs[r < 0 ? ~r : r] : 1;
        if (r >= 0) break;
    }
    *count = n;
    return e + 1;
}

static int32_t indexTotal(const DistColumn *c, const int32_t *freqs) {
    if (!freqs) return c->nEntries;
    int64_t total = 0;
    for (int32_t e = 0; e < c->nEntries; e++) {
        int32_t r = c->index[e];
        total += freqs[r < 0 ? ~r : r];
    }
    return total > INT32_MAX ? -1 : int32_t(total);
}

// Rank p(N + 1), interpolated between a group and the next when the rank
// falls on a group's last position.
static void quantilesFromIndex(const DistColumn *c, const int32_t *freqs, double *out) {
    int32_t start = 0;
    int64_t C = 0, n = 0;
    int32_t end = groupEnd(c, 0, freqs, &n);
    C = n;
    for (int32_t k = 0; k < 11; k++) {
        double z = kProbs[k] * (c->N + 1.0);
        int64_t j = (int64_t)z;
        while (j > C && end < c->nEntries) {
            start = end;
            end = groupEnd(c, start, freqs, &n);
            C += n;
        }
        double q = c->sortedValues[start];
        if (j == C) {
            double next = end < c->nEntries ? c->sortedValues[end] : q;
            double frac = z - (double)j;
            q = (1.0 - frac) * q + frac * next;
        }
        out[k] = q;
    }
}

static void traceSorted(DistColumn *c) {
    if (!appTraceRowsOn()) return;
    logPrintf("sorted A\n");
    for (int32_t i = 0; i < c->nEntries; i++) logPrintf(" %g", c->sortedValues[i]);
    logPrintf("\n");
}

static int32_t outlierBox(DistColumn *c) {
    double q75 = c->quantiles[4], q25 = c->quantiles[6], iqr = q75 - q25;
    double hiFence = q75 + 1.5 * iqr, loFence = q25 - 1.5 * iqr;
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    int32_t n = 0;
    const double *sv = c->sortedValues;
    for (int32_t i = 0; i < c->nEntries; i++) {
        double x = sv[i];
        if (x > hiFence || x < loFence) n++;
        else lo = x < lo ? x : lo, hi = x > hi ? x : hi;
    }
    c->lowerWhisker = lo, c->upperWhisker = hi, c->nOutliers = n;
    if (n == 0) return 0;
    c->outRows = (int32_t *)MEMNewClear(n * 4, PSTR("outlist"));
    c->outVal = (XyFract *)MEMNewClear(n * 2 * (int32_t)sizeof(XyFract), PSTR("outval"));
    if (!c->outRows || !c->outVal) return 1;
    double near = (c->quantiles[0] - c->moments.mean) / 50, prev = 0;
    const StatAxisSaved &s = c->sv.axisSaved;
    int32_t k = 0;
    for (int32_t i = 0; i < c->nEntries && k < n; i++) {
        int32_t row = distSortedRow(c, i);
        double x = sv[i];
        if (!(x > hi || x < lo)) continue;
        double y = 0.5;
        if (k > 0 && std::fabs(x - prev) < near) y = 0.5 + (probRandUniform(&distSeed) - 0.5) / 4;
        c->outRows[k] = row;
        c->outVal[k] = xyFract(x, s.scaleType, s.orig, s.width);
        c->outVal[n + k] = (XyFract)doubleToFract(y);
        prev = x, k++;
    }
    return 0;
}

static void shortestHalf(DistColumn *c) {
    int32_t m = c->nEntries, h = m / 2;
    double best = HUGE_VAL;
    const double *sv = c->sortedValues;
    for (int32_t i = 0; i <= h && i + h < m; i++) {
        double lo = sv[i], hi = sv[i + h];
        if (hi - lo < best) best = hi - lo, c->shortLo = lo, c->shortHi = hi;
    }
}

// The last three figures of the sorted index: its extremes and quantiles.
static int32_t finishSorted(DistColumn *c, double lo, double hi, const int32_t *freqs) {
    c->sv.min = lo;
    c->sv.max = hi + 1e-8;
    c->N = indexTotal(c, freqs);
    if (c->N < 0) return 2;
    double qs[11];
    quantilesFromIndex(c, freqs, qs);
    for (int32_t k = 0; k < 11; k++) c->quantiles[k] = qs[10 - k];
    return 0;
}

// The column's values become the sorted ones: the used rows' values moved
// to the front in row order, the index beside them, and the two sorted in
// place, so that a report made again needs no memory beyond its columns'.
// Ties come out in row order, with all but the last of each complemented.
static int32_t computeSorted(DistColumn *c, SmdTable *t, const double *weights, const int32_t *freqs) {
    int32_t n = smdGetRowCount(t);
    const uint16_t *states = smdGetRowStates(t);
    double *v = c->sortedValues;
    int32_t u = 0;
    for (int32_t i = 0; i < n; i++) {
        if (!rowUsed(i, v, states, weights, freqs)) {
            c->sv.rowLevel[i] = -1;
            continue;
        }
        v[u] = v[i];
        c->index[u++] = i;
    }
    if (u == 0) return 2;
    sbPrintf("Dist SORT %.*s", c->sv.name[0], (const char *)c->sv.name + 1);
    sortDoublesWithRows(v, c->index, u);
    int32_t lastHead = 0;
    for (int32_t i = 0; i < u; i++) {
        bool tieNext = i + 1 < u && v[i + 1] == v[i];
        if (i > 0 && !(v[i - 1] == v[i])) lastHead = i;
        if (tieNext) c->index[i] = ~c->index[i];
    }
    c->nEntries = u;
    traceSorted(c);
    sbSetText(PSTR("Dist Calc"));
    return finishSorted(c, v[0], v[lastHead], freqs);
}

int32_t distCompute(DistColumn *c, SmdTable *t, const double *weights, const int32_t *freqs) {
    int32_t n = smdGetRowCount(t);
    c->sv.rowLevel = (int32_t *)MEMNew((n > 0 ? n : 1) * 4, PSTR("score"));
    c->index = (int32_t *)MEMNewClear((n > 0 ? n : 1) * 4, PSTR("DistIndex"));
    MEMFree(&c->sortedValues);
    if (c->sv.rowLevel && c->index) vecFromColumn(t, c->sv.column, &c->sortedValues);
    if (!c->sortedValues) return 1;
    // The moments read the values in row order, before the sort takes them.
    sbPrintf("Dist Moments %.*s", c->sv.name[0], (const char *)c->sv.name + 1);
    const uint16_t *states = smdGetRowStates(t);
    vecMoments(c->sortedValues, nullptr, weights, freqs, states, n, &c->moments);
    vecMomentsMore(c->sortedValues, nullptr, weights, freqs, states, n, &c->moments);
    int32_t rc = computeSorted(c, t, weights, freqs);
    if (rc == 0) {
        int32_t k = axisNiceScale(c->nEntries, c->sv.min, c->sv.max, &c->sv.axis);
        c->sv.axis.dlgFlags |= 0x02;
        c->sv.axisSaved = {c->sv.axis.scaleType, c->sv.axis.orig, c->sv.axis.width};
        // The values are in sorted order now, where the bins read them.
        rc = distHistBins(c, nullptr, k);
        if (rc == 0) rc = distNormalCurve(c) == 1 ? 1 : 0;
        if (rc == 0) rc = outlierBox(c);
        if (rc == 0) shortestHalf(c);
    }
    return rc;
}

void distFreeCont(DistColumn *c) {
    stemLeafFree(&c->stem);
    MEMFree(&c->yF);
    MEMFree(&c->qF);
    MEMFree(&c->qLimits);
    MEMFree(&c->index);
    MEMFree(&c->sortedValues);
    MEMFree(&c->curveX);
    MEMFree(&c->curveY);
    MEMFree(&c->hist.binCounts);
    MEMFree(&c->hist.binSelCounts);
    MEMFree(&c->outVal);
    MEMFree(&c->outRows);
    axisRemoveAllDependents(&c->hist.propAxis);
    axisRemoveAllDependents(&c->hist.countAxis);
    axisRemoveAllDependents(&c->normAxis);
    if (c->hist.axisDep) axisRemoveDependent(&c->sv.axis, c->hist.axisDep);
    c->hist.axisDep = nullptr;
    c->nEntries = 0;
}
