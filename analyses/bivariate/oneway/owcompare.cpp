// Means comparisons of a one-way pair: each pair by Student's t, all pairs
// by Tukey-Kramer, with the best by Hsu's MCB and with a control by
// Dunnett's method. Each gives its table of differences less the least
// significant difference and a frame of comparison circles, one per level
// with radius quantile x standard error, so that two circles meet at a
// right angle exactly when their means differ by the LSD.
#include <cmath>
#include <cstring>

#include "analyses/bivariate/oneway/oneway.h"
#include "display/color.h"
#include "display/dsplist.h"
#include "display/dspnode.h"
#include "display/dspoutline.h"
#include "display/dsptext.h"
#include "display/gframe.h"
#include "display/nomaxis.h"
#include "display/plotleaf.h"
#include "display/tableleaf.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "kit/event.h"
#include "kit/quickdraw.h"
#include "kit/text.h"
#include "numeric/normal.h"
#include "numeric/range.h"
#include "numeric/sortties.h"
#include "shell/docs.h"
#include "table/rowmap.h"
#include "table/rowstate.h"
#include "table/smdata.h"

// The display tree keeps the address of one of these entries as the client value of a circles
// frame, and onewayDrawCircles and onewayCirclesClick read the slot number back through it. Static
// storage keeps the address valid after onewayCompareReport returns.
static const intptr_t kSlots[4] = {0, 1, 2, 3};

// A quantile of zero or less counts as a failed calculation, just as a missing one does.
static bool badQuantile(double q) { return numIsMissing(q) || !(q > 0); }

// Slot k belongs to analysis item 4 + k. The circles panel is bound to the address of shown, so
// this must run again after either kind of item changes. Slots not yet built get their flag too.
void onewayCircleFlags(PairIN *p) {
    bool circles = onewayOn(onewayDisplayState(p, 6));
    for (int32_t k = 0; k < 4; k++) p->compare[k].shown = uint8_t(circles && onewayOn(onewayAnalysisState(p, 4 + k)));
}

// Builds what all four slots share, once per pair; sortedMeans doubles as the sign that it is
// done. sortIndex maps a sorted position to a level: with sortIndex 1, 2, 0, row 0 of the tables
// is level 1.
static int32_t sharedArrays(PairIN *p) {
    if (p->sortedMeans) return 0;
    int32_t L = p->L;
    p->sortedNames = static_cast<unsigned char **>(MEMNewClear(L * int32_t(sizeof(unsigned char *)), PSTR("sLev")));
    p->sortedMeans = MEMNewDoubles(L, PSTR("sMean"));
    p->sortIndex = static_cast<int32_t *>(MEMNewClear(L * 4, PSTR("srtIdx")));
    p->meanDiffs = MEMNewDoubles(L * L, PSTR("meansDif"));
    if (!p->sortedNames || !p->sortedMeans || !p->sortIndex || !p->meanDiffs) {
        MEMFreeList(&p->sortedNames, &p->sortedMeans, &p->sortIndex, &p->meanDiffs, nullptr);
        return 2;
    }
    for (int32_t i = 0; i < L; i++) p->sortIndex[i] = i;
    sortShellIndexDesc(p->mean, p->sortIndex, L);
    for (int32_t i = 0; i < L; i++) {
        p->sortedNames[i] = p->levelNames[p->sortIndex[i]];
        p->sortedMeans[i] = p->mean[p->sortIndex[i]];
    }
    // Row less column, both in sorted order, so entry (j, i) is the negative of entry (i, j).
    for (int32_t i = 0; i < L; i++)
        for (int32_t j = 0; j < L; j++)
            p->meanDiffs[i * L + j] = p->meanDev[p->sortIndex[i]] - p->meanDev[p->sortIndex[j]];
    return 0;
}

// Allocates a slot's arrays on its first use, with radius as the sign that they exist; a later
// calculation writes over them. For three levels the result takes 9 values, 18 for slot 2, whose
// lower and upper limits share one block, and 3 for the control slot.
static int32_t slotArrays(PairIN *p, int32_t k) {
    OnewayCompare &c = p->compare[k];
    if (c.radius) return 0;
    int32_t L = p->L, n = k == 3 ? L : k == 2 ? 2 * L * L : L * L;
    c.radius = MEMNewDoublesMissing(L, PSTR("Radius"));
    c.radiusFract = static_cast<XyFract *>(MEMNewClear(L * int32_t(sizeof(XyFract)), PSTR("stderrF")));
    c.result = MEMNewDoublesMissing(n, PSTR("difLSD"));
    c.styles = static_cast<int8_t *>(MEMNewClear(L, PSTR("hiliteMean")));
    // The quantiles per level belong to the pair, not the slot: a failure below leaves them
    // allocated, the next attempt takes them up again, and onewayCompareFree releases them.
    if (k == 2 && !p->mcbQuantiles) p->mcbQuantiles = MEMNewDoublesMissing(L, PSTR("d[i]"));
    if (!c.radius || !c.radiusFract || !c.result || !c.styles || (k == 2 && !p->mcbQuantiles)) {
        MEMFreeList(&c.radius, &c.radiusFract, &c.result, &c.styles, nullptr);
        return 2;
    }
    return 0;
}

// Settles the control level once: a level already chosen is kept whatever is selected later.
// Otherwise the first selected row, in row order, whose X level lies in 0 to L - 1 decides. With
// none there is an alert and the comparison stops.
static int32_t findControl(PairIN *p) {
    if (p->controlLevel >= 0) return 0;
    // The selection is the user's now: read through the map, not the
    // launch states the figures come from.
    YbyXReport *doc = p->head.report;
    const uint16_t *now = smdGetRowStates(p->table);
    int32_t rows = smdGetRowCount(p->table);
    for (int32_t r = 0; r < p->rowCount; r++) {
        // Without a row map the table's own states serve, and a row beyond the table's present row
        // count counts as unselected.
        uint16_t s = doc->rowMap ? smdRowMapState(doc->rowMap, r) : now && r < rows ? now[r] : 0;
        if ((s & rsSelected) && p->x[r] >= 0 && p->x[r] < p->L) {
            p->controlLevel = p->x[r];
            statVarLevelText(p->head.x, p->controlLevel, p->controlName);
            return 0;
        }
    }
    alertMessage(PSTR("You must highlight a point to identify control group first."));
    return 2;
}

// Fills slot 0 or 1, which differ only in the quantile. When Tukey's quantile fails, the radii and
// the table are still written, as missing, and the status is 2.
static int32_t pairwiseSlot(PairIN *p, int32_t k, double *work) {
    int32_t L = p->L, status = 0;
    double q = p->tQuantile;
    if (k == 1) {
        sbSetText(PSTR("Tukey Quantile"));
        double one = 1, count = L;
        q = quantileTukeyKramer(1, 1 - p->alpha, p->df[1], &one, &count, work);
        // The studentised range is scaled by the standard error of one mean, the table below by
        // that of a difference, which is larger by the root of 2. For three equal groups with many
        // degrees of freedom at alpha 0.05, 3.31 becomes 2.34.
        q = badQuantile(q) ? numMissingValue() : q / std::sqrt(2.0);
        if (numIsMissing(q)) alertMessage(PSTR("Failed to calculate MCA: Tukey-Kramer")), status = 2;
    }
    OnewayCompare &c = p->compare[k];
    // Radii are indexed by level, unlike the result table, which is in sorted order.
    for (int32_t i = 0; i < L; i++) c.radius[i] = numIsMissing(q) ? q : p->stdErrPooled[i] * q;
    for (int32_t i = 0; i < L; i++)
        for (int32_t j = 0; j < L; j++) {
            // A positive entry marks a pair that differs significantly. Standard errors 0.3 and
            // 0.4 give s = 0.5; with q = 2 the LSD is 1, so means 1.5 apart give 0.5 and means 0.8
            // apart give -0.2. The diagonal is negative, since its difference is zero.
            double s = onewayRootSumSquares(p->stdErrPooled[p->sortIndex[i]], p->stdErrPooled[p->sortIndex[j]]);
            double d = p->meanDiffs[i * L + j];
            c.result[i * L + j] = numIsMissing(q) || numIsMissing(s) || numIsMissing(d) ? numMissingValue()
                                                                                          : std::fabs(d) - q * s;
        }
    c.quantile = q;
    return status;
}

// Quantile for comparing the other L - 1 levels with centre. The control slot asks for kind 1 and
// tests absolute differences; bestSlot asks for kind 0 and uses signed ones. work holds L lambdas,
// L weights, then the routine's scratch space.
static double dunnettQuantile(PairIN *p, int32_t kind, int32_t centre, double *work) {
    int32_t L = p->L, m = 0;
    double *lambda = work, *weights = work + L, *space = work + 2 * L;
    for (int32_t j = 0; j < L; j++) {
        if (j == centre) continue;
        // The correlation of two comparisons with the same centre is the product of their lambdas.
        // Equal weights give 1 / sqrt(2) each, hence a correlation of 0.5; a centre three times as
        // heavy as level j gives 0.5 for that lambda.
        lambda[m] = 1 / std::sqrt(p->sumWgt[centre] / p->sumWgt[j] + 1);
        weights[m++] = 1;
    }
    // The normal table is needed only while the quantile is sought, so the load and the free must
    // stay paired around the call, with no return between them.
    probNormalTableLoad();
    double q = quantileDunnett(kind, L - 1, 1 - p->alpha, p->df[1], lambda, weights, space);
    probNormalTableFree();
    return badQuantile(q) ? numMissingValue() : q;
}

// The inverse of sortIndex: the row and column that a level occupies in the sorted tables.
static int32_t sortedPosition(PairIN *p, int32_t level) {
    for (int32_t i = 0; i < p->L; i++)
        if (p->sortIndex[i] == level) return i;
    return 0;
}

// Compares each level with the control. The differences are row pc of meanDiffs, the control less
// each level; taking the absolute value makes the sign irrelevant. result follows sorted order
// while radius is indexed by level.
static int32_t controlSlot(YbyXReport *doc, PairIN *p, double *work) {
    int32_t L = p->L, c = p->controlLevel, status = 0;
    sbSetText(PSTR("Dunnett"));
    double q = dunnettQuantile(p, 1, c, work);
    if (numIsMissing(q)) alertMessage(PSTR("Failed to calculate MCC: Dunnett's")), status = 2;
    OnewayCompare &s = p->compare[3];
    int32_t pc = sortedPosition(p, c);
    for (int32_t i = 0; i < L; i++) {
        int32_t b = p->sortIndex[i];
        s.radius[b] = numIsMissing(q) ? q : p->stdErrPooled[b] * q;
        double se = onewayRootSumSquares(p->stdErrPooled[b], p->stdErrPooled[c]), d = p->meanDiffs[pc * L + i];
        s.result[i] = numIsMissing(q) || numIsMissing(se) || numIsMissing(d) ? numMissingValue() : std::fabs(d) - q * se;
    }
    s.quantile = q;
    // Marking reads the radii, so it has to follow the loop. This also makes the control the
    // selected level, which the other slots already built then show as well.
    onewayMarkCircles(p, c, 1);
    if (p->xAxisLeaf) dspNomAxisSetLevelStyles(p->xAxisLeaf, s.styles);
    (void)doc;
    return status;
}

// Takes every level in turn as the centre of a Dunnett comparison and keeps a quantile for each.
// The largest becomes the slot's common quantile, from which the radii are first drawn.
static int32_t bestSlot(PairIN *p, double *work) {
    int32_t L = p->L, status = 0;
    double *d = p->mcbQuantiles, q = 0;
    for (int32_t i = 0; i < L; i++) {
        int32_t same = -1;
        // The quantile depends on the centre only through its weight, because exchanging two
        // equally heavy levels leaves the same set of others. With weights 10, 20, 10 the third
        // level copies the first, which saves a slow search.
        for (int32_t j = 0; j < i && same < 0; j++)
            if (p->sumWgt[j] == p->sumWgt[i]) same = j;
        if (same >= 0) d[i] = d[same];
        else {
            unsigned char text[40];
            pstrCopy(PSTR("MCB: group "), text);
            pstrAppendLong(text, i + 1);
            sbSetText(text);
            d[i] = dunnettQuantile(p, 0, i, work);
            // Only the first failure raises the alert; later levels are still tried, so their
            // columns can be filled.
            if (numIsMissing(d[i]) && status == 0)
                alertMessage(PSTR("Failed to calculate MCB: Hsu's")), status = 2;
        }
        if (!numIsMissing(d[i]) && d[i] > q) q = d[i];
    }
    OnewayCompare &c = p->compare[2];
    for (int32_t i = 0; i < L; i++)
        for (int32_t j = 0; j < L; j++) {
            // Column level b is the centre, so its own quantile sets the width of the interval
            // around row less column. The lower limits fill the first L x L values, the upper
            // limits the second.
            int32_t a = p->sortIndex[i], b = p->sortIndex[j];
            double s = onewayRootSumSquares(p->stdErrPooled[a], p->stdErrPooled[b]), dif = p->meanDiffs[i * L + j];
            bool bad = numIsMissing(s) || numIsMissing(dif) || numIsMissing(d[b]);
            c.result[i * L + j] = bad ? numMissingValue() : dif - d[b] * s;
            c.result[L * L + i * L + j] = bad ? numMissingValue() : dif + d[b] * s;
        }
    // One failed level leaves no common quantile, so every radius becomes missing, though columns
    // with a quantile of their own keep their limits.
    if (status != 0) q = numMissingValue();
    for (int32_t i = 0; i < L; i++) c.radius[i] = numIsMissing(q) ? q : p->stdErrPooled[i] * q;
    c.quantile = q;
    return status;
}

// Calculates slot k without building any display nodes. Returns 0 when done, 1 when the work space
// is refused and 2 for any other failure. Calling it again recalculates the slot in the arrays it
// already has.
int32_t onewayCompareMeans(YbyXReport *doc, PairIN *p, int32_t k) {
    int32_t L = p->L;
    // Every level needs at least one used row, or it would have no mean to compare; this is
    // settled before anything is allocated.
    for (int32_t i = 0; i < L; i++)
        if (!(p->count[i] > 0)) {
            alertMessage(PSTR("A Level is all missing."));
            return 2;
        }
    if (k == 3 && findControl(p) != 0) return 2;
    if (sharedArrays(p) != 0) return 2;
    double *work = nullptr;
    if (k > 0) {
        // Student's t needs no work space, so slot 0 goes on with a null pointer.
        work = MEMNewDoubles(5 * L + 30, PSTR("lambda"));
        if (!work) return 1;
    }
    if (slotArrays(p, k) != 0) {
        MEMFree(&work);
        return 2;
    }
    int32_t status = k <= 1 ? pairwiseSlot(p, k, work) : k == 2 ? bestSlot(p, work) : controlSlot(doc, p, work);
    // A level picked earlier in another slot is marked in the new one too. The control slot is
    // left out, having marked itself against its control.
    if (p->selectedLevel >= 0) onewayMarkCircles(p, p->selectedLevel, 0);
    OnewayCompare &c = p->compare[k];
    double w = p->head.y->axisSaved.width;
    // A missing radius is stored as length 0, so drawing and picking must test radius itself, not
    // this length.
    for (int32_t i = 0; i < L; i++) c.radiusFract[i] = numIsMissing(c.radius[i]) ? 0 : xyFract(c.radius[i], 0, 0, w);
    MEMFree(&work);
    return status;
}

// Makes level the shared selection and restyles every slot that has been calculated; a negative
// level clears the marks. Slot 3 changes only when withControl is set, so that picking a circle
// elsewhere never disturbs its comparison with the control.
void onewayMarkCircles(PairIN *p, int32_t level, Boolean withControl) {
    p->selectedLevel = level;
    for (int32_t k = 0; k < 4; k++) {
        OnewayCompare &c = p->compare[k];
        if (!c.radius || !c.styles || (k == 3 && !withControl)) continue;
        if (level < 0) {
            std::memset(c.styles, 0, size_t(p->L));
            continue;
        }
        // The selected level is judged as the possible best, so its circle takes its own quantile
        // in place of the common maximum.
        if (k == 2 && p->mcbQuantiles) {
            double se = p->stdErrPooled[level], d = p->mcbQuantiles[level];
            c.radius[level] = numIsMissing(d) || numIsMissing(se) ? numMissingValue() : d * se;
            c.radiusFract[level] =
                numIsMissing(c.radius[level]) ? 0 : xyFract(c.radius[level], 0, 0, p->head.y->axisSaved.width);
        }
        double r0 = c.radius[level], m0 = p->mean[level];
        for (int32_t j = 0; j < p->L; j++) {
            if (j == level) c.styles[j] = 1;
            else {
                double rj = c.radius[j], dm = p->mean[j] - m0;
                bool unknown = numIsMissing(rj) || numIsMissing(r0) || numIsMissing(dm);
                // The crossing-angle rule as arithmetic: radii 3 and 4 give 5, so means 4.5 apart
                // are not different (2) and means 6 apart are different (3).
                c.styles[j] = int8_t(!unknown && std::hypot(rj, r0) >= std::fabs(dm) ? 2 : 3);
            }
        }
    }
}

// ---- the circles -----------------------------------------------------------------------

struct CircleView {
    FractViewAxis v;
    int32_t centreH;
};

// Drawing and picking both take their scale from here, so a click is measured against the circles
// as drawn. All centres lie on the frame's vertical midline, and bottom is passed before top
// because Y values grow upwards.
static CircleView circleView(PairIN *p, const Rect *frame) {
    CircleView cv;
    cv.v.display = &p->head.y->axis;
    cv.v.base = reinterpret_cast<const AxisBase *>(&p->head.y->axisSaved);
    axisDragScale(&cv.v, frame->bottom, frame->top);
    cv.centreH = (frame->left + frame->right) / 2;
    return cv;
}

// Lengths are in 4096ths of the axis: with a length of 200 pixels, 1024 gives 50.
static int32_t radiusPixels(const CircleView &cv, XyFract f) { return (cv.v.length * f) >> 12; }

void onewayDrawCircles(const Rect *frame, intptr_t pair, intptr_t client) {
    PairIN *p = reinterpret_cast<PairIN *>(pair);
    int32_t k = int32_t(*reinterpret_cast<const intptr_t *>(client));
    OnewayCompare &c = p->compare[k];
    if (!c.radius) return;
    CircleView cv = circleView(p, frame);
    Pattern grey;
    GetIndPattern(&grey, 0, dspGetDrawMode() == 0 ? 4 : 24);
    for (int32_t i = 0; i < p->L; i++) {
        if (xyFractSkipped(p->meanFract[i]) || numIsMissing(c.radius[i])) continue;
        int32_t y = fractToVCached(&cv.v, p->meanFract[i]), r = radiusPixels(cv, c.radiusFract[i]);
        Rect oval = {int16_t(y - r), int16_t(cv.centreH - r), int16_t(y + r), int16_t(cv.centreH + r)};
        // Each circle starts from a normal pen, or the thick or patterned pen of the one before
        // would carry over.
        PenNormal();
        switch (c.styles ? c.styles[i] : 0) {
            case 1: PenSize(3, 3), clrSetFore(3); break;
            case 2: clrSetFore(3); break;
            case 3: PenSize(3, 3), PenPat(&grey); break;
            default: clrSetForeDefault(); break;
        }
        FrameOval(&oval);
        clrSetForeDefault();
    }
    PenNormal();
    // The line across the frame stands at the mean response.
    if (!numIsMissing(p->fit[3])) {
        int32_t gy = frameValueToV(frame, p->fit[3], &p->head.y->axis);
        Pattern pat;
        GetIndPattern(&pat, 0, 4);
        PenPat(&pat);
        MoveT(frame->left, int16_t(gy));
        LineT(frame->right, int16_t(gy));
        PenNormal();
    }
}

// Returns the level whose circumference lies nearest to pt, or -1 when none is within 12 pixels.
// For a radius of 40, a click 45 pixels from the centre counts as 5 away and one at 30 as 10,
// while the middle of a large circle picks nothing. On a tie the lower level wins.
int32_t onewayPickCircle(PairIN *p, int32_t k, Point pt, const Rect *frame) {
    OnewayCompare &c = p->compare[k];
    if (!c.radius) return -1;
    CircleView cv = circleView(p, frame);
    int32_t best = -1, bestD = 13;
    for (int32_t i = 0; i < p->L; i++) {
        if (xyFractSkipped(p->meanFract[i]) || numIsMissing(c.radius[i])) continue;
        double dh = pt.h - cv.centreH, dv = pt.v - fractToVCached(&cv.v, p->meanFract[i]);
        int32_t d = int32_t(std::sqrt(dh * dh + dv * dv)) - radiusPixels(cv, c.radiusFract[i]);
        if (d < 0) d = -d;
        if (d < bestD) best = i, bestD = d;
    }
    return best;
}

int32_t onewayCirclesClick(Point pt, const Rect *frame, intptr_t pair, intptr_t client) {
    PairIN *p = reinterpret_cast<PairIN *>(pair);
    int32_t k = int32_t(*reinterpret_cast<const intptr_t *>(client));
    // The control slot ignores clicks, as its reference level is fixed.
    if (k == 3) return 0;
    int32_t pick = onewayPickCircle(p, k, pt, frame);
    if (pick != p->selectedLevel) {
        onewayMarkCircles(p, pick, 0);
        // The selection is shared, so all the circle frames need redrawing, not just the one
        // clicked.
        for (OnewayCompare &c : p->compare)
            if (c.circlesFrame) dspInvalNode(c.circlesFrame);
    }
    if (p->xAxisLeaf) {
        // The axis labels follow the clicked slot's verdicts, even when the pick itself is
        // unchanged, because another slot may have styled them last.
        dspNomAxisSetLevelStyles(p->xAxisLeaf, pick >= 0 ? p->compare[k].styles : nullptr);
        dspInvalNode(p->xAxisLeaf);
    }
    if (pick >= 0 && p->levelNames) {
        // The level's name shows while the button is held. The second drawing must repeat the
        // first exactly, in place and text, for patXor to cancel it.
        PenMode(patXor);
        MoveT(int16_t(frame->left + 10), int16_t(frame->top + 20));
        DrawString(p->levelNames[pick]);
        while (StillDown()) {
        }
        MoveT(int16_t(frame->left + 10), int16_t(frame->top + 20));
        DrawString(p->levelNames[pick]);
        PenNormal();
    }
    return 0;
}

// ---- the report ------------------------------------------------------------------------

static const unsigned char *L14(int32_t k) { return dspStrListItem(14, k); }

// The first slot to be reported creates the outline that all slots share, with the table of
// differences and alpha. It needs the arrays from sharedArrays, so onewayCompareMeans must have
// succeeded first.
static void comparisonsOutline(YbyXReport *doc, PairIN *p) {
    if (p->comparisonsNode) return;
    int32_t L = p->L;
    DspNode *m = dspNewMtxLeaf(L, L, 'r', p->meanDiffs, -8, 4, L14(2), p->sortedNames, p->sortedNames, 0);
    DspNode *alpha = dspNewHList(dspNewStrLeaf(L14(3)), dspNewNumLeaf(&p->alpha, 4, 2));
    p->comparisonsNode = dspNewVList(m, alpha);
    dspAppendChild(p->pairRoot, dspNewReveal(1, 2270, dspNewStrLeaf(L14(1)), p->comparisonsNode));
    (void)doc;
}

// Slot k picks its strings by offset from list 14: heading 16 + k, quantile label 12 + k and table
// title 20 + k, so slot 1 uses 17, 13 and 21. The section shows only while its analysis item is
// on, whatever the state of display item 6.
static DspNode *slotSection(PairIN *p, int32_t k) {
    OnewayCompare &c = p->compare[k];
    int32_t L = p->L;
    // These quantiles are stored by level, so they take levelNames; the tables below are in sorted
    // order and take sortedNames.
    DspNode *q = k == 2 ? dspNewMtxLeaf(1, L, 'r', p->mcbQuantiles, -8, 99, L14(14), nullptr, p->levelNames, 0)
                        : dspNewHList(dspNewStrLeaf(L14(k + 12)), dspNewNumLeaf(&c.quantile, 8, 4));
    DspNode *lsd = k == 3 ? dspNewMtxLeaf(L, 1, 'r', c.result, -8, 99, L14(23), p->sortedNames, nullptr, 0)
                          : dspNewMtxLeaf(L, L, 'r', c.result, -8, 99, L14(k + 20), p->sortedNames, p->sortedNames, 0);
    DspNode *body = dspNewVList(q, lsd);
    if (k == 3) dspAppendChild(body, dspNewHList(dspNewStrLeaf(L14(11)), dspNewStrLeaf(p->controlName)));
    dspAppendChild(body, dspNewStrLeaf(L14(k == 2 ? 26 : 25)));
    if (k == 2) {
        dspAppendChild(body, dspNewMtxLeaf(L, L, 'r', c.result + L * L, -8, 99, L14(24), p->sortedNames,
                                           p->sortedNames, 0));
        dspAppendChild(body, dspNewStrLeaf(L14(27)));
    }
    return dspNewIfNode(onewayAnalysisState(p, 4 + k), dspNewVList(dspNewStrLeafHeading(L14(k + 16)), body));
}

// Builds slot k's circles and report section once; -1 means they already exist. A failed
// calculation returns its status before any node is made, so the slot can be asked for again.
int32_t onewayCompareReport(YbyXReport *doc, PairIN *p, int32_t k) {
    OnewayCompare &c = p->compare[k];
    if (c.circlesFrame) return -1;
    int32_t rc = onewayCompareMeans(doc, p, k);
    if (rc != 0) return rc;
    DspNode *thing = dspNewThing(intptr_t(p), intptr_t(&kSlots[k]), onewayDrawCircles, onewayCirclesClick);
    c.circlesFrame = dspFrameSetBackground(1, dspNewGFrame(Point{198, 100}, 2260, thing, nullptr));
    if (!c.circlesFrame) return 1;
    // Equal heights keep each circle's centre level with its mean in the plot when the frame is
    // resized.
    if (p->plotFrame) dspFrameLinkHeight(p->plotFrame, c.circlesFrame);
    DspNode *labels = dspNewVList(dspNewStrLeaf(L14(2 * k + 4)), dspNewStrLeaf(L14(2 * k + 5)));
    dspAppendChild(labels, dspNewNumLeaf(&p->alpha, 5, 99));
    c.circlesPanel = dspNewIfNode(&c.shown, dspNewVList(c.circlesFrame, dspNewBorderRect(5, 0, 0, 0, 0, labels)));
    dspAppendChild(p->plotRow, c.circlesPanel);
    // The outline must exist before the section is appended to it, and the flags come last to give
    // the new panel its first visible state.
    comparisonsOutline(doc, p);
    dspAppendChild(p->comparisonsNode, slotSection(p, k));
    onewayCircleFlags(p);
    return 0;
}

// Releases the arrays only. The nodes were handed to the plot row, so their pointers are just
// cleared here and the nodes are not disposed of.
void onewayCompareFree(PairIN *p) {
    MEMFreeList(&p->sortedNames, &p->sortedMeans, &p->sortIndex, &p->meanDiffs, &p->mcbQuantiles, nullptr);
    for (OnewayCompare &c : p->compare) {
        MEMFreeList(&c.radius, &c.radiusFract, &c.result, &c.styles, nullptr);
        c.circlesFrame = c.circlesPanel = nullptr;
    }
}
