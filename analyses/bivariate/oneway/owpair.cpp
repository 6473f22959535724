// Building a one-way pair: the group sums, means, standard deviations and
// errors, the analysis of variance with its summary of fit, the two-group
// t test and the group quantiles; then the plot, the control bar and the
// three built-in outlines. The analyses the option record asks for are run
// last, by the options module.
#include <cmath>
#include <cstring>

#include "analyses/bivariate/oneway/oneway.h"
#include "analyses/bivariate/services.h"
#include "display/axisleaf.h"
#include "display/dsplist.h"
#include "display/dspnode.h"
#include "display/dspoutline.h"
#include "display/dsptext.h"
#include "display/gframe.h"
#include "display/nomaxis.h"
#include "display/plotleaf.h"
#include "display/popleaf.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "numeric/distcentral.h"
#include "numeric/moments.h"
#include "table/rowstate.h"
#include "table/smdata.h"

// Builds and frees the central record of a one-way pair. onewayPair allocates it and build takes
// it through the group sums, the analysis of variance, the quantiles, the plot positions and the
// display tree, and finally calls onewayRunOptions for further analyses. The computations run on
// scaled, centred values held in GroupSums, and fitGroups turns the results back into data units.
// Steps that display a figure come after the one that computes it, and a non-zero return stops the
// build with the record partly filled, a state onewayFree can release.
static const double kMiss = numMissingValue();

double onewayRootSumSquares(double a, double b) {
    if (numIsMissing(a) || numIsMissing(b)) return numMissingValue();
    return std::hypot(a, b);  // the squares themselves may overflow or underflow
}

// ---- the computations ------------------------------------------------------------------

// The sums are taken of y / unit, with the unit a power of two near the
// largest |y|: the squares neither overflow near 1e300 nor underflow near
// 1e-300, and are otherwise those of the plain values to the last bit.
// The squares are of deviations from each level's mean, found first, so
// that values far from zero keep their spread.
struct GroupSums {
    double *wy, *wyy;  // Σ w y, then Σ w (y - mean)² per level
    double *lo, *hi;   // each level's least and greatest deviation
    double *lost;      // what rounding dropped from each wyy, added back at the end
    double unit, centre;  // the values are taken as y / unit - centre
};

// Neumaier's compensated addition: a level of many equal squares would
// otherwise lose a digit in every ten thousand rows.
static void addCompensated(double *sum, double *lost, double v) {
    // With a sum of 1e16 and v = 1, t is still 1e16 and the 1 goes to lost. The branch subtracts
    // from the larger of the two, since only then is the lost part recovered exactly.
    double t = *sum + v;
    *lost += std::fabs(*sum) >= std::fabs(v) ? (*sum - t) + v : (v - t) + *sum;
    *sum = t;
}

// The row's weight times frequency and its frequency, or false when the
// row takes no part.
static bool rowTakesPart(PairIN *p, YbyXReport *r, const uint16_t *rs, int32_t row, double *w, double *f) {
    // A null rs means no row is excluded.
    if (rs && (rs[row] & rsExcluded)) return false;
    *w = 1, *f = 1;
    if (r->weights) {
        *w = r->weights[row];
        if (numIsMissing(*w)) return false;
    }
    if (r->freqs) *f = r->freqs[row], *w *= *f;
    // A zero weight takes the row out altogether: it adds nothing to the sums and must not add to
    // the count and so to the degrees of freedom.
    if (*w == 0) return false;
    int32_t c = p->x[row];
    return c >= 0 && c < p->L && !numIsMissing(p->y[row]);
}

// Values are taken less a centre, the first used one: the deviations of
// the levels' means from each other keep their digits where the means
// themselves sit far from zero.
static void accumulateRows(PairIN *p, YbyXReport *r, const uint16_t *rs, GroupSums *s) {
    // Reads the rows three times: for the scale and centre, for rough level means, and for
    // deviations from those means. Count, sumWgt, mean and meanDev are left in the pair, the
    // within squares in s. The arrays are added to, so they must start at zero.
    double w, f, largest = 0, centre = 0;
    bool first = true;
    for (int32_t row = 0; row < p->rowCount; row++)
        if (rowTakesPart(p, r, rs, row, &w, &f)) {
            largest = std::fmax(largest, std::fabs(p->y[row]));
            if (first) centre = p->y[row], first = false;
        }
    // When the used values are all zero there is no scale to derive, and a unit of 1 keeps the
    // divisions valid.
    s->unit = largest > 0 ? vecScaleUnit(largest) : 1;
    // The centre was picked in data units and has to be scaled like the values it is subtracted
    // from.
    centre /= s->unit;
    for (int32_t row = 0; row < p->rowCount; row++) {
        if (!rowTakesPart(p, r, rs, row, &w, &f)) continue;
        int32_t c = p->x[row];
        p->count[c] += f;
        s->wy[c] += w * (p->y[row] / s->unit - centre);
        p->sumWgt[c] += w;
    }
    double *dev = p->meanDev;
    // For now dev is each level's mean less the centre, in scaled units; the second pass corrects
    // it.
    for (int32_t c = 0; c < p->L; c++) dev[c] = p->sumWgt[c] > 0 ? s->wy[c] / p->sumWgt[c] : kMiss;
    // The second pass: deviations from the means, their sum mending the
    // mean's rounding (the corrected two-pass form).
    for (int32_t c = 0; c < p->L; c++) s->wy[c] = 0, s->lo[c] = HUGE_VAL, s->hi[c] = -HUGE_VAL;
    for (int32_t row = 0; row < p->rowCount; row++) {
        if (!rowTakesPart(p, r, rs, row, &w, &f)) continue;
        int32_t c = p->x[row];
        // The same expression as in the first pass, less the level's mean, so d stays small even
        // where the data are large.
        double d = (p->y[row] / s->unit - centre) - dev[c];
        s->wy[c] += w * d;
        addCompensated(&s->wyy[c], &s->lost[c], w * d * d);
        s->lo[c] = std::fmin(s->lo[c], d), s->hi[c] = std::fmax(s->hi[c], d);
    }
    for (int32_t c = 0; c < p->L; c++) {
        if (!(p->sumWgt[c] > 0)) continue;
        // If the mean were exact, wy would now be 0. What is there is W times the mean's error e,
        // so e corrects the mean, and e times wy is the amount by which squares about the slightly
        // wrong mean are too large.
        double e = s->wy[c] / p->sumWgt[c], ss = (s->wyy[c] + s->lost[c]) - e * s->wy[c];
        // Equal values have no spread, whatever rounding left in the mean.
        if (s->lo[c] == s->hi[c]) ss = 0, e = s->lo[c];
        dev[c] += e;
        p->mean[c] = centre + dev[c];
        // Rounding in that subtraction can go slightly below zero, which would make the square
        // root in fitGroups fail.
        s->wyy[c] = ss > 0 ? ss : 0;
    }
    s->centre = centre;
}

// A figure in units of u, back in the data's units: missing where it
// leaves the range of numbers (overflows, or falls to 0 from a value).
static double inUnits(double v, double u) {
    // A true zero passes through, but 1e-200 times 1e-200 falls to 0 and becomes missing, as does
    // 1e200 times 1e200, which overflows.
    if (numIsMissing(v)) return v;
    double b = v * u;
    return std::isfinite(b) && (b != 0 || v == 0) ? b : kMiss;
}

// Deviations, grand mean and the analysis of variance from the level
// means and their within sums of squares: the total is their sum with
// the between, never a raw sum less a correction.
static int32_t fitGroups(PairIN *p, GroupSums s) {
    // Starts at -1 and gains 1 for each level with weight, so three such levels give 2.
    int32_t L = p->L, modelDf = -1;
    double W = 0, WM = 0, ssError = 0, u = s.unit, *dev = p->meanDev;
    for (int32_t c = 0; c < L; c++) {
        p->nObs += int32_t(p->count[c]);
        // An empty level keeps its place in the arrays with missing figures, so later code can go
        // on indexing by level.
        if (!(p->sumWgt[c] > 0)) {
            p->mean[c] = p->stdDev[c] = dev[c] = kMiss;
            continue;
        }
        W += p->sumWgt[c], WM += p->sumWgt[c] * dev[c], ssError += s.wyy[c];
        modelDf++;
        // One observation shows no spread, and the divisor count - 1 would be 0.
        if (p->count[c] <= 1) p->stdDev[c] = kMiss;
        else p->stdDev[c] = inUnits(std::sqrt(s.wyy[c] / (p->count[c] - 1)), u);
    }
    double *f = p->fit;
    f[4] = W;
    // Without weight there is no mean to fit. The caller shows a message for this code and
    // abandons the pair.
    if (!(W > 0)) return 2;
    // Grand is relative to the centre, like dev, so the differences below are formed from small
    // numbers; f[3] gets the full mean.
    double grand = WM / W, ssModel = 0;
    f[3] = s.centre + grand;
    for (int32_t c = 0; c < L; c++)
        if (p->sumWgt[c] > 0) ssModel += p->sumWgt[c] * (dev[c] - grand) * (dev[c] - grand);
    double ssTotal = ssModel + ssError;
    // The order is model, error, total: 12 observations in 3 levels give 2, 9 and 11.
    p->df[2] = p->nObs - 1, p->df[0] = modelDf < 0 ? 0 : modelDf, p->df[1] = p->df[2] - p->df[0];
    // Sums of squares scale with the square of the unit, standard deviations and means with the
    // unit itself.
    double u2 = u * u;
    p->ss[0] = inUnits(ssModel, u2), p->ss[1] = inUnits(ssError, u2), p->ss[2] = inUnits(ssTotal, u2);
    p->ms[0] = p->ms[1] = p->fRatio = p->fProb = kMiss;
    p->ms[2] = p->df[2] > 0 ? inUnits(ssTotal / p->df[2], u2) : kMiss;
    double msModel = p->df[0] > 0 ? ssModel / p->df[0] : kMiss, msError = p->df[1] > 0 ? ssError / p->df[1] : kMiss;
    if (p->df[0] > 0) p->ms[0] = inUnits(msModel, u2);
    if (p->df[1] > 0) p->ms[1] = inUnits(msError, u2);
    // Without spread inside the groups the ratio would divide by zero, so F and its probability
    // stay missing.
    if (p->df[0] > 0 && msError > 0) {
        // Taken from the scaled mean squares, where the unit cancels, so the ratio exists even
        // when a mean square in data units is out of range.
        p->fRatio = msModel / msError;
        double pr = probF(p->fRatio, p->df[0], p->df[1]);
        p->fProb = pr < 0 ? kMiss : pr;
    }
    f[0] = f[1] = kMiss;
    if (ssTotal > 0) {
        // With 60 between and 40 within, on 2, 9 and 11 degrees of freedom, the share explained is
        // 0.6 and the adjusted one 1 - 11 * 4.444 / 100 = 0.511.
        f[0] = 1 - ssError / ssTotal;
        if (!numIsMissing(msError)) f[1] = 1 - p->df[2] * msError / ssTotal;
    }
    f[2] = numIsMissing(msError) ? kMiss : inUnits(std::sqrt(msError), u);
    f[3] = inUnits(f[3], u);
    // The means change to data units here, after the sums of squares that needed them scaled and
    // centred.
    for (int32_t c = 0; c < L; c++) p->mean[c] = inUnits(p->mean[c], u), dev[c] = inUnits(dev[c], u);
    // Kind 2 is the 0.05 level, in agreement with the alpha onewayPair sets; onewaySetAlpha
    // replaces the quantile when alpha changes.
    p->tQuantile = p->df[1] >= 1 ? std::fabs(quantileTCritical(2, p->df[1])) : kMiss;
    for (int32_t c = 0; c < L; c++) {
        bool ok = p->sumWgt[c] > 0;
        double rw = ok ? std::sqrt(p->sumWgt[c]) : 0;
        // The pooled error uses the common root mean square error, the own error below the level's
        // standard deviation. With 2 and a weight of 4 the result is 1.
        p->stdErrPooled[c] = ok && !numIsMissing(f[2]) ? f[2] / rw : kMiss;
        p->stdErrOwn[c] = ok && !numIsMissing(p->stdDev[c]) ? p->stdDev[c] / rw : kMiss;
    }
    return 0;
}

// Computes level means and medians afresh for the row states passed in, leaving the pair's stored
// figures alone. Both output arrays need L entries. Returns 1 if memory or the quantiles fail.
int32_t onewayCentresNow(YbyXReport *doc, PairIN *p, const uint16_t *rs, double *mean, double *median) {
    int32_t L = p->L;
    double *sums = MEMNewDoublesZero(3 * L > 0 ? 3 * L : 1, PSTR("centres"));
    if (!sums) return 1;
    double *wy = sums, *wt = sums + L, *count = sums + 2 * L, w, f, largest = 0;
    for (int32_t row = 0; row < p->rowCount; row++)
        if (rowTakesPart(p, doc, rs, row, &w, &f)) largest = std::fmax(largest, std::fabs(p->y[row]));
    double u = largest > 0 ? vecScaleUnit(largest) : 1;
    for (int32_t row = 0; row < p->rowCount; row++) {
        if (!rowTakesPart(p, doc, rs, row, &w, &f)) continue;
        int32_t c = p->x[row];
        wy[c] += w * (p->y[row] / u), wt[c] += w, count[c] += f;
    }
    StatVar *y = p->head.y;
    VecAxisScale sc = {y->axisSaved.scaleType, y->axisSaved.orig, y->axisSaved.width};
    double *quantiles = nullptr;
    XyFract *fract = nullptr;
    int32_t rc = quantForGroups(p->y, p->rowCount, rs, p->x, doc->freqs, L, p->rowCount, &quantiles, &fract, &sc);
    for (int32_t c = 0; c < L; c++) {
        mean[c] = wt[c] > 0 ? inUnits(wy[c] / wt[c], u) : kMiss;
        // Each level has a block of 11 quantiles with the median in the middle, at offset 5. A
        // level without rows gets a missing median whatever its block holds.
        median[c] = rc == 0 && count[c] > 0 ? quantiles[c * 11 + 5] : kMiss;
    }
    MEMFree(&quantiles);
    MEMFree(&fract);
    MEMFree(&sums);
    return rc == 0 ? 0 : 1;
}

// Fills tTest with the difference of the first two levels, its standard error and the lower and
// upper confidence limits. A difference of 3 with error 1 and quantile 2.1 gives 0.9 to 5.1 and a
// ratio of 3.
static void twoGroupTest(PairIN *p) {
    double *t = p->tTest;
    // meanDev differs from the mean by a constant common to the levels, so the difference is the
    // same but keeps digits that large means would lose.
    t[0] = numIsMissing(p->meanDev[0]) || numIsMissing(p->meanDev[1]) ? kMiss : p->meanDev[0] - p->meanDev[1];
    t[1] = onewayRootSumSquares(p->stdErrPooled[0], p->stdErrPooled[1]);
    // A zero error, as when both groups have no spread, would make the ratio infinite; the ratio
    // and limits go missing and the difference is kept.
    if (numIsMissing(t[1]) || numIsMissing(t[0]) || t[1] == 0) {
        p->tRatio = t[2] = t[3] = kMiss;
        return;
    }
    p->tRatio = t[0] / t[1];
    t[2] = numIsMissing(p->tQuantile) ? kMiss : t[0] - t[1] * p->tQuantile;
    t[3] = numIsMissing(p->tQuantile) ? kMiss : t[0] + t[1] * p->tQuantile;
}

// Stores 11 quantiles for each level in one block and copies the medians out. It needs p->count
// from accumulateRows.
static int32_t groupQuantiles(PairIN *p, YbyXReport *r, const uint16_t *rs) {
    StatVar *y = p->head.y;
    VecAxisScale sc = {y->axisSaved.scaleType, y->axisSaved.orig, y->axisSaved.width};
    int32_t rc = quantForGroups(p->y, p->rowCount, rs, p->x, r->freqs, p->L, p->rowCount, &p->quantiles,
                                &p->quantFract, &sc);
    if (rc != 0) return rc;
    // A level without rows has no quantiles.
    for (int32_t c = 0; c < p->L; c++) {
        if (p->count[c] > 0) continue;
        for (int32_t k = 0; k < 11; k++) p->quantiles[c * 11 + k] = kMiss, p->quantFract[c * 11 + k] = xyFractNone;
    }
    for (int32_t c = 0; c < p->L; c++) p->median[c] = p->quantiles[c * 11 + 5];
    return 0;
}

static int32_t plotPositions(PairIN *p) {
    int32_t L = p->L;
    StatAxisSaved &ys = p->head.y->axisSaved;
    // One entry more than there are levels, because level c lies between boundaries c and c + 1.
    p->cumWgtFract = static_cast<XyFract *>(MEMNewClear((L + 1) * int32_t(sizeof(XyFract)), PSTR("cumWgtf")));
    p->meanFract = static_cast<XyFract *>(MEMNewClear(L * int32_t(sizeof(XyFract)), PSTR("ymeanF")));
    p->xFract = static_cast<XyFract *>(MEMNewClear(p->rowCount * int32_t(sizeof(XyFract)) + 2, PSTR("xFract")));
    p->xPos = static_cast<int16_t *>(MEMNewClear(L * int32_t(sizeof(int16_t)), PSTR("xpos")));
    p->yFract = xyFractNew(p->y, p->rowCount, ys.scaleType, ys.orig, ys.width);
    if (!p->cumWgtFract || !p->meanFract || !p->xFract || !p->xPos || !p->yFract) return 1;
    double before = 0, W = p->fit[4];
    for (int32_t c = 0; c < L; c++) {
        // Each boundary is the share of weight before the level: weights 2, 1 and 1 start at 0,
        // 0.5 and 0.75. An empty level adds nothing and has no width.
        p->cumWgtFract[c] = xyFract(before, 0, 0, W);
        if (p->sumWgt[c] > 0) before += p->sumWgt[c];
        p->meanFract[c] = numIsMissing(p->mean[c]) ? XyFract(xyFractNone) : xyFract(p->mean[c], ys.scaleType, ys.orig, ys.width);
    }
    p->cumWgtFract[L] = 4096;
    onewayPlacePoints(p, onewayOn(onewayDisplayState(p, 9)), onewayOn(onewayDisplayState(p, 10)));
    return 0;
}

// ---- the report ------------------------------------------------------------------------

static const unsigned char *label(int32_t n, int32_t k) { return dspStrListItem(n, k); }

// A stride above 1 lets a column show entries that lie apart in memory, such as one quantile out
// of each level's block.
DspNode *onewayNumColumn(int32_t count, const void *values, int16_t width, int16_t decimals,
                         const unsigned char *title, uint16_t help, int32_t stride) {
    DspNode *n = dspNewNumvLeaf(count, values, width, decimals, title, help);
    if (n && stride > 1) reinterpret_cast<DspNumvLeaf *>(n)->stride = stride;
    return n;
}

static DspNode *levelTable(PairIN *p) {
    return dspNewHTab(dspNewStvLeaf(p->L, p->levelNames, label(3, 31), 2231), nullptr);
}

static DspNode *quantilesOutline(PairIN *p) {
    DspNode *tab = levelTable(p);
    // Offset 0 is the maximum and 10 the minimum, so the columns run from lowest to highest. With
    // stride 11, the median of level 2 is read at 2 * 11 + 5 = 27.
    static const int32_t at[7] = {10, 7, 6, 5, 4, 3, 0};  // 0, .1, .25, .5, .75, .9, 1 in the descending block
    for (int32_t k = 0; k < 7; k++)
        dspAppendChild(tab, onewayNumColumn(p->L, p->quantiles + at[k], 8, 99, label(14, 85 + k), 0, 11));
    return dspNewIfNode(onewayAnalysisState(p, 1), dspNewReveal(1, 2250, dspNewStrLeaf(label(14, 30)), tab));
}

// Shared by the pairs and filled by loadLabels, which layout calls before building the outlines
// that use them.
static const unsigned char *gFitLabels[5], *gAnovaLabels[3], *gTLabels[4];

static void loadLabels(void) {
    for (int32_t k = 0; k < 5; k++) gFitLabels[k] = label(3, 63 + k);
    for (int32_t k = 0; k < 3; k++) gAnovaLabels[k] = label(3, 17 + k);
    for (int32_t k = 0; k < 4; k++) gTLabels[k] = label(14, 69 + k);
}

static DspNode *summaryOfFit(PairIN *p) {
    DspNode *tab = dspNewHTab(dspNewStvLeaf(5, gFitLabels, nullptr, 13100),
                              dspNewNumvLeaf(5, p->fit, 8, 99, nullptr, 13100));
    return dspNewReveal(1, 3100, dspNewStrLeaf(label(3, 62)), tab);
}

// With two groups F is the square of t, so the probability of F is also the two-sided probability
// of t and is shown here without a separate calculation.
static DspNode *tTestOutline(PairIN *p) {
    DspNode *tab = dspNewHTab(dspNewStvLeaf(4, gTLabels, PSTR(""), 0), dspNewNumvLeaf(4, p->tTest, -8, 99, label(14, 68), 0));
    dspAppendChild(tab, dspNewNumvLeaf(1, &p->tRatio, 8, 3, label(14, 38), 0));
    dspAppendChild(tab, dspNewNumvLeaf(1, &p->df[1], 5, -2, label(3, 10), 0));
    dspAppendChild(tab, dspNewNumvLeaf(1, &p->fProb, 8, 97, label(3, 29), 0));
    return dspNewReveal(1, 2210, dspNewStrLeaf(label(14, 38)), dspNewVList(tab, dspNewStrLeaf(label(14, 33))));
}

static DspNode *anovaOutline(PairIN *p) {
    DspNode *tab = dspNewHTab(dspNewStvLeaf(3, gAnovaLabels, label(3, 9), 3211),
                              dspNewNumvLeaf(3, p->df, 5, -2, label(3, 10), 3212));
    dspAppendChild(tab, dspNewNumvLeaf(3, p->ss, -10, 99, label(3, 11), 3213));
    dspAppendChild(tab, dspNewNumvLeaf(3, p->ms, -8, 99, label(3, 12), 3214));
    dspAppendChild(tab, dspNewVList(dspNewNumvLeaf(1, &p->fRatio, 8, 4, label(3, 13), 3215),
                                    dspNewNumvLeaf(1, &p->fProb, 8, 97, label(3, 14), 3216)));
    return dspNewReveal(1, 2220, dspNewStrLeaf(label(3, 8)), tab);
}

static DspNode *meansOutline(PairIN *p) {
    DspNode *tab = levelTable(p);
    dspAppendChild(tab, dspNewNumvLeaf(p->L, p->sumWgt, 5, 99, label(14, 66), 2232));
    dspAppendChild(tab, dspNewNumvLeaf(p->L, p->mean, -8, 99, label(3, 34), 2233));
    dspAppendChild(tab, dspNewNumvLeaf(p->L, p->stdErrPooled, -7, 99, label(3, 33), 2234));
    return dspNewReveal(1, 2230, dspNewStrLeaf(label(14, 29)), dspNewVList(tab, dspNewStrLeaf(label(14, 36))));
}

// The menu code passes two plain integers back; they are the report and pair pointers given to
// dspNewPopupLeaf, in that order. The same holds for the three procedures after it.
static int32_t anovaPopupProc(uintptr_t ref1, uintptr_t ref2, int16_t item, int16_t, int16_t, int32_t) {
    return onewayAnovaPopup(reinterpret_cast<YbyXReport *>(ref1), reinterpret_cast<PairIN *>(ref2), item);
}
static int32_t savePopupProc(uintptr_t ref1, uintptr_t ref2, int16_t item, int16_t, int16_t, int32_t) {
    return onewaySaveColumnPopup(reinterpret_cast<YbyXReport *>(ref1), reinterpret_cast<PairIN *>(ref2), item);
}
// Passes no column, so choosing the matching item from the menu makes onewayAnalysisPopup ask for
// one.
static int32_t analysisPopupProc(uintptr_t ref1, uintptr_t ref2, int16_t item, int16_t menu, int16_t mods, int32_t) {
    return onewayAnalysisPopup(reinterpret_cast<YbyXReport *>(ref1), reinterpret_cast<PairIN *>(ref2), item, menu,
                               mods, nullptr);
}
static int32_t displayPopupProc(uintptr_t ref1, uintptr_t ref2, int16_t item, int16_t menu, int16_t mods, int32_t) {
    return onewayDisplayPopup(reinterpret_cast<YbyXReport *>(ref1), reinterpret_cast<PairIN *>(ref2), item, menu,
                              mods, nullptr);
}

// summaryPage is kept in the pair because onewayAnovaPopup hands it to the power dialog. The t
// test is included for two levels only, the case in which build has filled tTest.
static DspNode *onewayOutline(YbyXReport *r, PairIN *p) {
    p->summaryPage = dspNewVList(summaryOfFit(p), nullptr);
    if (p->L == 2) dspAppendChild(p->summaryPage, tTestOutline(p));
    dspAppendChild(p->summaryPage, anovaOutline(p));
    dspAppendChild(p->summaryPage, meansOutline(p));
    DspNode *content = dspNewVList(
        p->summaryPage, dspNewPopupLeaf(onewayPowerMenuId, nullptr, uintptr_t(r), uintptr_t(p), anovaPopupProc, nullptr));
    return dspNewIfNode(onewayAnalysisState(p, 2), dspNewReveal(1, 2200, dspNewStrLeaf(label(14, 31)), content));
}

static DspNode *meansStdOutline(YbyXReport *r, PairIN *p) {
    DspNode *tab = levelTable(p);
    dspAppendChild(tab, dspNewNumvLeaf(p->L, p->sumWgt, 5, 99, label(14, 66), 2232));
    dspAppendChild(tab, dspNewNumvLeaf(p->L, p->mean, -8, 99, label(3, 34), 2244));
    dspAppendChild(tab, dspNewNumvLeaf(p->L, p->stdDev, -8, 99, label(14, 97), 2245));
    dspAppendChild(tab, dspNewNumvLeaf(p->L, p->stdErrOwn, -7, 99, label(14, 28), 0));
    DspNode *content =
        dspNewVList(tab, dspNewPopupLeaf(onewaySaveMenuId, nullptr, uintptr_t(r), uintptr_t(p), savePopupProc, nullptr));
    return dspNewIfNode(onewayAnalysisState(p, 3), dspNewReveal(1, 2241, dspNewStrLeaf(label(14, 32)), content));
}

static PstrSource *levelSource(StatVar *x) { return reinterpret_cast<PstrSource *>(&x->levelSource); }

// Composes the tree from the leaves upwards and stores the nodes that later analyses extend:
// plotFrame, plotRow and pairRoot. Returns 1 if an axis, the frame or the root is missing.
static int32_t layout(YbyXReport *r, PairIN *p) {
    StatVar *x = p->head.x, *y = p->head.y;
    p->markersLeaf = dspNewMarkFLeaf(p->rowCount, p->xFract, p->yFract);
    if (p->markersLeaf) {
        dspMarkFSetColumns(p->markersLeaf, nullptr, &y->axisSaved);
        dspMarkFAttachTable(p->markersLeaf, &r->doc);
    }
    sbSetText(PSTR("Plot Composition"));
    DspNode *analysisPop = dspNewPopupLeaf(onewayAnalysisMenuId, onewayAnalysisState(p, 0), uintptr_t(r),
                                           uintptr_t(p), analysisPopupProc, onewayAnalysisCheck);
    DspNode *displayPop = dspNewPopupLeaf(onewayDisplayMenuId, onewayDisplayState(p, 0), uintptr_t(r), uintptr_t(p),
                                          displayPopupProc, dspPopupMarkProc);
    DspNode *bar = dspNewHList(dspNewStrLeaf(label(14, 34)), analysisPop);
    dspAppendChild(bar, dspNewStrLeaf(label(14, 35)));
    dspAppendChild(bar, displayPop);
    p->controlBar = dspNewIfShow(dspNewBorderRect(4, 5, 5, 2, 143, bar));

    DspNode *yAxis = dspNewAxisLeaf(&y->axis, Point{198, 30}, 'v', 'r');
    // Given the weights, the axis can size the levels by them; a null pointer is passed while
    // display item 9 is off.
    p->xAxisLeaf = dspNewNomAxisLeaf(levelSource(x), onewayOn(onewayDisplayState(p, 9)) ? p->sumWgt : nullptr,
                                     &p->fit[4], Point{198, 30}, 'h', 'r');
    DspNode *thing = dspNewThing(intptr_t(r), intptr_t(p), onewayDrawPlot, nullptr);
    p->plotFrame = dspFrameSetBackground(1, dspNewGFrame(Point{198, 206}, 2200, thing, nullptr));
    if (!yAxis || !p->xAxisLeaf || !p->plotFrame) return 1;
    dspAppendChild(p->plotFrame, dspNewIfNode(onewayDisplayState(p, 1), p->markersLeaf));
    // The axes follow the frame's size, so the plot and its scales stay aligned when it is
    // resized.
    dspFrameLinkHeight(p->plotFrame, yAxis);
    dspFrameLinkWidth(p->plotFrame, p->xAxisLeaf);
    DspNode *left = dspNewHListAligned('M', dspNewVStrLeaf(y->name), yAxis);
    DspNode *right = dspNewVListAligned('C', dspNewBorderRect(0, 0, 0, 0, 31, p->plotFrame), p->xAxisLeaf);
    dspAppendChild(right, dspNewStrLeaf(x->name));
    p->plotRow = dspNewHList(left, right);
    p->plotPicture = dspNewPicSet(dspNewBorderRect(5, 8, 6, 6, 143, p->plotRow));
    p->pairRoot = dspNewVPage(p->plotPicture, p->controlBar);
    if (!p->pairRoot) return 1;
    p->head.content = p->pairRoot;
    loadLabels();
    // Three outlines are appended whether or not their items are checked; each is wrapped in a
    // node tied to its state byte, so the menu can show it later.
    dspAppendChild(p->pairRoot, quantilesOutline(p));
    dspAppendChild(p->pairRoot, onewayOutline(r, p));
    dspAppendChild(p->pairRoot, meansStdOutline(r, p));
    return 0;
}

// ---- building and freeing --------------------------------------------------------------

static int32_t build(YbyXReport *r, PairIN *p) {
    onewayLoadPrefs();
    std::memcpy(p->prefs, onewayPrefsWorking, onewayPrefsSize);
    // The alpha item's mark holds its submenu: checking it would lose the submenu.
    *onewayAnalysisState(p, 12) |= 2;
    // The pair's own copy lets the normal quantile item be checked from its menu.
    uint8_t *nq = onewayAnalysisState(p, 13);
    // Changes the state only when it is exactly 2; a state with the check bit set is left as it
    // is.
    if (*nq == 2) *nq = 0;
    sbSetText(PSTR("XbyY: calc means"));
    p->L = p->head.x->levelCount;
    // Levels are needed before allocation, since the array sizes are multiples of L.
    if (p->L <= 0) return 1;
    if (p->L > onewayMaxLevels) {
        alertMessage(PSTR("Too many levels"));
        return 1;
    }
    int32_t L = p->L;
    // The eight per-level arrays share one block that group owns, so freeing group releases them
    // together and none may be freed alone.
    p->group = MEMNewDoublesZero(8 * L, PSTR("means"));
    double *sums = MEMNewDoublesZero(5 * L, PSTR("sums"));
    if (!p->group || !sums) {
        MEMFree(&sums);
        return 1;
    }
    double **v[8] = {&p->sumWgt, &p->mean, &p->stdDev, &p->median, &p->stdErrOwn, &p->stdErrPooled, &p->count,
                     &p->meanDev};
    // Array k starts at k * L: with 3 levels mean begins at 3 and meanDev, the last, at 21.
    for (int32_t k = 0; k < 8; k++) *v[k] = p->group + k * L;
    p->table = r->doc.table;
    p->rowCount = r->rowCount;
    p->x = p->head.x->rowLevel;
    // The values are found by the column's position in the report's array, so head.y must point
    // into r->columns.
    p->y = r->values[p->head.y - r->columns];
    if (!p->y || !p->x) {
        MEMFree(&sums);
        return 2;
    }
    const uint16_t *rs = smdGetRowStates(p->table);
    // Five scratch arrays are cut from sums, with the unit at 1 and the centre at 0 until
    // accumulateRows sets them. They are freed once fitGroups has stored its results in the pair.
    GroupSums s = {sums, sums + L, sums + 2 * L, sums + 3 * L, sums + 4 * L, 1};
    accumulateRows(p, r, rs, &s);
    int32_t rc = fitGroups(p, s);
    MEMFree(&sums);
    if (rc != 0) {
        // The shared message list leaves item 31 empty: the pair says it itself.
        alertMessage(label(14, 104));
        return 2;
    }
    // Needs tQuantile and the pooled errors, which fitGroups has just set.
    if (L == 2) twoGroupTest(p);
    statVarLevelNames(p->head.x, &p->levelNames, &p->levelStrings);
    if (!p->levelNames) return 1;
    sbSetText(PSTR("XbyY: Quantiles"));
    rc = groupQuantiles(p, r, rs);
    if (rc != 0) return rc;
    sbSetText(PSTR("XbyY ..."));
    sbSetText(PSTR("XbyY: scaling"));
    if (plotPositions(p) != 0) return 1;
    if (layout(r, p) != 0) return 1;
    // Comes last because the analyses use the figures and append their nodes to pairRoot and
    // plotFrame.
    onewayRunOptions(r, p);
    return 0;
}

// The record is handed out through out before build runs, so the caller holds it even when the
// result is not 0 and can release what was allocated.
int32_t onewayPair(YbyXReport *r, StatVar *x, StatVar *y, void **out) {
    // Cleared memory matters: null pointers are how the build and free code recognise analyses
    // that do not exist yet.
    PairIN *p = static_cast<PairIN *>(MEMNewClear(int32_t(sizeof(PairIN)), PSTR("pairIN")));
    if (!p) return 1;
    *out = p;
    p->head.report = r, p->head.x = x, p->head.y = y;
    p->alpha = 0.05;
    // Level indexes start at 0, so -1 stands for no level.
    p->selectedLevel = p->controlLevel = -1;
    return build(r, p);
}

// Accepts null and partly built pairs, and releases the record itself last.
void onewayFree(void *pair) {
    PairIN *p = static_cast<PairIN *>(pair);
    if (!p) return;
    // The report's tree has gone before its pairs: nothing here touches a node.
    p->plotFrame = p->pairRoot = p->plotRow = p->summaryPage = p->xAxisLeaf = nullptr;
    // With these pointers null, onewayMatchingFree below skips its node removal and releases the
    // arrays alone.
    p->matchLinesNode = p->matchReportNode = nullptr;
    onewayRankOrderFree(&p->rankOrder);
    MEMFree(&p->levelNames);
    MEMFree(&p->levelStrings);
    // Also releases sumWgt, mean, stdDev, median, both standard errors, count and meanDev, which
    // point into this block.
    MEMFree(&p->group);
    MEMFree(&p->quantiles);
    MEMFree(&p->quantFract);
    MEMFreeList(&p->cumWgtFract, &p->meanFract, &p->xPos, &p->xFract, nullptr);
    xyFractFree(&p->yFract);
    onewayCompareFree(p);
    for (OnewayRankTest *&t : p->rank) onewayRankTestFree(t), t = nullptr;
    onewayUnequalVarFree(p->varTest);
    p->varTest = nullptr;
    utilCleanupRun(&p->powerCleanup);
    onewayNormalQuantileFree(p);
    onewayMatchingFree(p);
    MEMFree(&p);
}
