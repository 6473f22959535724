// The histogram record of a continuous column: counts at a fine resolution
// (several fine bins per bin of the data axis) so that the hand tool can
// regroup bars without another pass over the data; the count and
// proportion axes; the rebuild after a change of the data axis; uniform
// scaling; and the normal density curve over the bars.
#include <cmath>
#include <initializer_list>

#include "analyses/univariate/dist.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "numeric/colvec.h"
#include "table/rowstate.h"

// Sorts the values of a continuous column into weighted fine counts and derives from them the
// bars, the count and proportion axes and the normal curve. distHistBins hooks axisChangedProc to
// the data axis, so a later change arrives in distAxisChanged, which copies the settings, counts
// again and then recomputes the curve. The counts must come first, because the curve's height
// scale reads them. distUniformScaling sends the columns down the same path, with a shared axis or
// their own.
static const double kPi = 3.14159265358979323846;

static void axisChangedProc(intptr_t column, intptr_t data, int32_t flags, const AxisRecord *settings) {
    distAxisChanged(reinterpret_cast<DistColumn *>(column), data, flags, settings);
}

int32_t distHistBins(DistColumn *c, const double *values, int32_t k) {
    HistRecord *h = &c->hist;
    int32_t M = c->sv.axis.nbin;
    if (M < 1) M = 1;
    if (k < 1) k = 1;
    c->sv.levelCount = M;
    h->nFine = M * k, h->nBars = M, h->binsPerBar = k, h->binOffset = 0;
    h->scaleCopy = reinterpret_cast<AxisBase *>(&c->sv.axisSaved);
    h->dataAxis = &c->sv.axis;
    double w = c->sv.axis.tick / k;
    MEMFree(&h->binCounts);
    MEMFree(&h->binSelCounts);
    h->binCounts = (int32_t *)MEMNewClear(h->nFine * 4, PSTR("counts"));
    h->binSelCounts = (int32_t *)MEMNewClear(h->nFine * 4, PSTR("hiLites"));
    if (!h->binCounts || !h->binSelCounts) return 1;
    const uint16_t *states = smdGetRowStates(c->sv.table);
    const int32_t *freq = c->doc ? c->doc->freq : nullptr;
    const double *sv = c->sortedValues;
    double edge = c->sv.axis.orig;
    int32_t e = 0;
    for (int32_t u = 0; u < h->nFine; u++) {
        edge += w;
        // The limit sits a hair below the edge, so that a value on the edge goes to the bin above
        // in spite of rounding. With origin 0, tick 10 and k = 4, w is 2.5 and the value 2.5 lands
        // in bin 1. The last bin takes whatever entries are left.
        double limit = edge - 1e-12 * w;
        bool last = u == h->nFine - 1;
        for (; e < c->nEntries; e++) {
            int32_t row = distSortedRow(c, e);
            if (!last && !((sv ? sv[e] : values[row]) < limit)) break;
            int32_t f = freq ? freq[row] : 1;
            h->binCounts[u] += f;
            c->sv.rowLevel[row] = u;
            if (states && (states[row] & rsSelected)) h->binSelCounts[u] += f;
        }
    }
    int32_t maxFine = 0, maxBar = 0;
    for (int32_t u = 0; u < h->nFine; u++) maxFine = h->binCounts[u] > maxFine ? h->binCounts[u] : maxFine;
    for (int32_t b = 0; b < h->nFine; b += k) {
        int32_t s = 0;
        for (int32_t u = b; u < b + k && u < h->nFine; u++) s += h->binCounts[u];
        maxBar = s > maxBar ? s : maxBar;
    }
    h->maxFine = maxFine;
    h->total = c->N;
    // Concentrated data get narrower bars.
    int32_t factor = 4 * maxBar / k < maxFine ? 4 : 2 * maxBar / k < maxFine ? 2 : 1;
    // With k = 10, maxBar 20 and maxFine 18, 4 * 20 / 10 = 8 is below 18, so the factor is 4 and a
    // bar shrinks to 10 / 4 = 2 fine bins; 50 fine bins then make 25 bars. The second test keeps
    // binsPerBar from reaching 0.
    if (factor > 1 && factor <= h->binsPerBar) {
        h->binsPerBar /= factor;
        h->nBars = (h->nFine + h->binsPerBar - 1) / h->binsPerBar;
    }
    distHistRescale(h);
    // Registered once: a recount caused by the axis itself finds axisDep set and adds no second
    // dependent.
    if (!h->axisDep) h->axisDep = axisAddDependent(&c->sv.axis, (intptr_t)c, 0, axisChangedProc);
    return 0;
}

// A count or proportion axis from 0 to exactly top.
static void barAxis(AxisRecord *a, double top) {
    if (!(top > 0)) top = 1;
    axisNiceScale(10, 0, top, a);
    a->dlgFlags |= 0x02;
    // The axis ends at top itself, so the last tick may lie beyond it and its bin is dropped: with
    // top 23, tick 5 and 5 bins, 4 bins remain.
    a->width = top;
    while (a->nbin > 1 && a->nbin * a->tick > a->width) a->nbin--;
    a->dlgFlags |= 0x01;
}

// The top is the height of a bar whose fine bins are all as full as the fullest, so no bar of this
// width can overshoot it. With maxFine 18 and 2 bins per bar it is 36; with a total of 90 the
// proportion axis ends at 0.4.
void distHistRescale(HistRecord *h) {
    double c = double(h->maxFine) * h->binsPerBar;
    barAxis(&h->countAxis, c);
    barAxis(&h->propAxis, h->total < 1 ? 0 : c / h->total);
    h->propAxis.format = 3;
}

int32_t distAxisChanged(DistColumn *c, intptr_t, int32_t change, const AxisRecord *axis) {
    if (change == axisChangeGone) {
        c->hist.axisDep = nullptr;
        return 1;
    }
    AxisRecord a = *axis;
    a.width = a.nbin * a.tick;
    axisCopySettings(&c->sv.axis, &a);
    c->sv.axis.scaleType = a.scaleType;
    c->sv.axisSaved = {a.scaleType, a.orig, a.width};
    // The ticks in a major step set the number of fine bins: a major of 10 with a tick of 2 gives
    // 5, while a ratio of 1 becomes 4 and one of 20 becomes 10.
    int32_t k = a.tick > 0 ? int32_t(a.major / a.tick) : 4;
    if (k < 3) k = 4;
    if (k > 10) k = 10;
    // The bins read the report's sorted values; the column is read only
    // where the report has none.
    double *values = nullptr;
    if (!c->sortedValues) {
        vecFromColumn(c->sv.table, c->sv.column, &values);
        if (!values) return 1;
    }
    distHistBins(c, values, k);
    distNormalCurve(c);
    if (c->blocks) distDensityRescale(c);
    MEMFree(&values);
    if (c->doc) docInval(&c->doc->doc);
    return 0;
}

int32_t distUniformScaling(DistDoc *doc, Boolean on) {
    double lo = 1.340780793e154, hi = -1.340780793e154;
    bool any = false;
    for (int32_t i = 0; i < doc->nColumns; i++) {
        DistColumn *c = &doc->columns[i];
        if (c->sv.modelType != 0 || !c->index || c->nEntries == 0) continue;
        any = true;
        lo = c->sv.min < lo ? c->sv.min : lo;
        hi = c->sv.max > hi ? c->sv.max : hi;
    }
    if (!any) return 3;
    int32_t hint = smdGetRowCount(doc->doc.table);
    AxisRecord common;
    axisInit(&common);
    axisNiceScale(hint, lo, hi, &common);
    for (int32_t i = 0; i < doc->nColumns; i++) {
        DistColumn *c = &doc->columns[i];
        if (c->sv.modelType != 0 || !c->index || c->nEntries == 0) continue;
        if (on) {
            distAxisChanged(c, 0, 255, &common);
        } else {
            AxisRecord own;
            axisInit(&own);
            axisNiceScale(hint, c->sv.min, c->sv.max, &own);
            own.dlgFlags |= 0x02;
            distAxisChanged(c, 0, 255, &own);
        }
    }
    return 0;
}

int32_t distNormalCurve(DistColumn *c) {
    const AxisRecord &ax = c->sv.axis;
    int32_t M = ax.nbin;
    if (M < 1) return 2;
    double lo = ax.orig, hi = ax.orig + ax.width;
    // Doubling keeps curve points on the bin edges: 7 bins become 14, 28 and then 56 steps, with
    // 57 points.
    int32_t n = M;
    while (n < 30) n *= 2;
    double step = (hi - lo) / n;
    MEMFree(&c->curveX);
    MEMFree(&c->curveY);
    c->curveX = MEMNewDoubles(n + 1, PSTR("nrmlLineX"));
    c->curveY = MEMNewDoubles(n + 1, PSTR("nrmlLineY"));
    if (!c->curveX || !c->curveY) return 1;
    c->curvePoints = n + 1;
    // H is a proportion per axis bin, the same unit as the curve's density times tick, and nFine /
    // M is the number of fine bins in an axis bin. With 40 fine bins, M = 10, maxFine 18 and N =
    // 90 it is 4 * 18 / 90 = 0.8.
    double H = c->N > 0 ? double(c->hist.nFine) * c->hist.maxFine / (double(c->N) * M) : 1;
    if (!(H > 0)) H = 1;
    axisInit(&c->densAxis);
    c->densAxis.orig = 0, c->densAxis.width = H, c->densAxis.nbin = 1, c->densAxis.tick = H, c->densAxis.major = H;
    double mean = c->moments.mean, sd = c->moments.stdDev;
    bool usable = !numIsMissing(mean) && !numIsMissing(sd) && sd > 0;
    for (int32_t i = 0; i <= n; i++) {
        double x = lo + i * step, z = usable ? (x - mean) / sd : 0;
        c->curveX[i] = x;
        c->curveY[i] = usable ? std::exp(-z * z / 2) / (sd * std::sqrt(2 * kPi)) * ax.tick : numMissingValue();
    }
    // Leaves built earlier still point to the arrays freed above and must get the new ones. The
    // vertical graph has its data axis upright, so x and y change places.
    for (DspNode *leaf : {c->curveV, c->curveH}) {
        if (!leaf) continue;
        DspLineLeaf *l = reinterpret_cast<DspLineLeaf *>(leaf);
        l->count = c->curvePoints;
        bool v = leaf == c->curveV;
        l->x = v ? c->curveY : c->curveX;
        l->y = v ? c->curveX : c->curveY;
    }
    return 0;
}
