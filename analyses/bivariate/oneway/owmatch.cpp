// The matching-column fit of a one-way pair: the additive model
// Y = intercept + X effect + subject effect fitted by weighted least
// squares with alternating updates over the table of cell sums, its
// analysis of variance with lack of fit and pure error, the effects, and
// the lines joining each subject's cell means across the X levels.
#include <cmath>
#include <cstdio>

#include "analyses/bivariate/oneway/oneway.h"
#include "display/dsplist.h"
#include "display/dspnode.h"
#include "display/dspoutline.h"
#include "display/dsptext.h"
#include "display/nomaxis.h"
#include "display/plotleaf.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "numeric/distcentral.h"
#include "shell/docs.h"
#include "table/smdata.h"

// Fits an additive two-way model to a pair whose matching column has been chosen, keeping its
// working arrays and results in PairIN. onewayMatchingFit loads the column's levels, allocates,
// and passes the data through cellSums, marginals, iterate, table and unCentre, then builds the
// report and the plot lines. The order matters: the fit and the table work on values less a common
// centre, unCentre puts the centre back, and lines then overwrites the cell arrays with plotting
// figures. onewayMatchingFree takes the nodes out of the display and returns the pair to its
// unmatched state.
static const double kMiss = numMissingValue();

// Gives missing for a zero or missing divisor or a missing dividend, so an empty margin or a row
// with no degrees of freedom becomes a missing figure that later steps can test for.
double onewayMatchDivide(double a, double b) {
    if (b == 0 || numIsMissing(b) || numIsMissing(a)) return numMissingValue();
    return a / b;
}

// Cell (i, j), X level i of subject j, sits at stride * j + i. With Lx = 3 the stride is 4, so
// cell (2, 1) is at 6, while slots 3 and 7 belong to no cell and later carry the gap between two
// subjects' lines.
struct MatchDims {
    int32_t Lx, Lz, stride;  // stride = Lx + 1
};

// matchEffects is one array in three parts: the intercept at 0, then Lx X effects, then Lz subject
// effects. The sum of one from each part is the fitted value of the cell.
static double cellFitOf(const PairIN *p, const MatchDims &d, int32_t i, int32_t j) {
    return p->matchEffects[0] + p->matchEffects[1 + i] + p->matchEffects[1 + d.Lx + j];
}

// A row's weight times frequency and its cell, or false when it takes no part.
static bool cellRow(PairIN *p, YbyXReport *r, const MatchDims &d, int32_t row, double *w, double *f, int32_t *at) {
    *w = 1;
    // Without a weight column each row weighs 1, and the frequency then multiplies in, so a weight
    // of 2 with frequency 3 enters the sums as 6 while f stays 3 for counting observations.
    if (r->weights) {
        *w = r->weights[row];
        if (numIsMissing(*w)) return false;
    }
    *f = r->freqs ? r->freqs[row] : 1;
    *w *= *f;
    // A level index outside its range marks a row that belongs to no cell. It must be refused
    // here, because the index computed from it would fall in another cell or outside the arrays.
    int32_t i = p->x[row], j = p->matchVar.rowLevel[row];
    if (numIsMissing(p->y[row]) || i < 0 || i >= d.Lx || j < 0 || j >= d.Lz) return false;
    *at = d.stride * j + i;
    return true;
}

// Rows into cell sums; n counts the observations by their frequencies.
// Values are taken about a centre (the first used value) and each cell's
// sum of squares about its own mean, found first: data far from zero keep
// their spread. The fit adds the centre back.
static double cellSums(PairIN *p, YbyXReport *r, const MatchDims &d, double *centre) {
    // The cell arrays are added to and not cleared, so they must arrive zeroed, as allocate leaves
    // them.
    double n = 0, w, f;
    int32_t at;
    bool first = true;
    *centre = 0;
    // The first pass gathers the weighted sums and weights; the cell means that the second pass
    // subtracts exist only when it has finished.
    for (int32_t row = 0; row < p->rowCount; row++) {
        if (!cellRow(p, r, d, row, &w, &f, &at)) continue;
        if (first) *centre = p->y[row], first = false;
        p->cellSum[at] += w * (p->y[row] - *centre), p->cellSumW[at] += w;
        n += f;
    }
    // With values 1000001 and 1000003 in one cell, each of weight 1, the centre is 1000001, the
    // sum 2 and the weight 2. The mean is then 1, the deviations are -1 and 1, and cellSS is 2,
    // with no large squares to cancel.
    for (int32_t row = 0; row < p->rowCount; row++) {
        if (!cellRow(p, r, d, row, &w, &f, &at) || !(p->cellSumW[at] > 0)) continue;
        double e = p->y[row] - *centre - p->cellSum[at] / p->cellSumW[at];
        p->cellSS[at] += w * e * e;
    }
    return n;
}

// Adds the cells along each direction for the weighted mean of every X level and every subject,
// and returns the grand mean. These are relative to the centre, as the cell sums still are. A
// margin without weight gets a missing mean.
static double marginals(PairIN *p, const MatchDims &d) {
    double tw = 0, ts = 0;
    for (int32_t i = 0; i < d.Lx; i++) {
        double s = 0, w = 0;
        for (int32_t j = 0; j < d.Lz; j++) s += p->cellSum[d.stride * j + i], w += p->cellSumW[d.stride * j + i];
        p->matchMeanX[i] = onewayMatchDivide(s, w);
        tw += w, ts += s;
    }
    // This loop leaves tw and ts alone: it covers the same cells as the first, and adding them
    // again would count each twice.
    for (int32_t j = 0; j < d.Lz; j++) {
        double s = 0, w = 0;
        for (int32_t i = 0; i < d.Lx; i++) s += p->cellSum[d.stride * j + i], w += p->cellSumW[d.stride * j + i];
        p->matchMeanZ[j] = onewayMatchDivide(s, w);
    }
    return onewayMatchDivide(ts, tw);
}

// Makes the effects of one side sum to zero by taking off their plain, unweighted mean: 1, 2, 6
// become -2, -1, 3. Without it a constant could move between the intercept and the effects and
// leave the fit unchanged, so the estimates would not be determined.
static void centre(double *e, int32_t n) {
    double s = 0;
    for (int32_t i = 0; i < n; i++) s += e[i];
    for (int32_t i = 0; i < n; i++) e[i] -= s / n;
}

// A level whose cells all have zero weight keeps its start value (0 after centring).
static double updateEffects(PairIN *p, const MatchDims &d, bool matching) {
    // The same code serves both sides of the table: with matching true the outer loop runs over
    // subjects and the inner over X levels, otherwise the reverse. The index at is built from i
    // and j either way.
    int32_t outer = matching ? d.Lz : d.Lx, inner = matching ? d.Lx : d.Lz;
    // Both arrays share one layout, so the same offset finds a side's part in each; slot 0 is the
    // intercept's.
    double *eff = p->matchEffects + (matching ? 1 + d.Lx : 1), *delta = p->matchDelta + (matching ? 1 + d.Lx : 1);
    double largest = 0;
    for (int32_t a = 0; a < outer; a++) {
        double num = 0, w = 0;
        for (int32_t b = 0; b < inner; b++) {
            int32_t i = matching ? b : a, j = matching ? a : b, at = d.stride * j + i;
            if (!(p->cellSumW[at] > 0)) continue;
            // The cell's sum less its weight times the fit is the weighted sum of its rows'
            // residuals, so the rows need not be read again.
            num += p->cellSum[at] - p->cellSumW[at] * cellFitOf(p, d, i, j);
            w += p->cellSumW[at];
        }
        // The correction for a level is the weighted mean of its residuals, which is the least
        // squares step for that effect with the other side held fixed.
        delta[a] = w > 0 ? num / w : 0;
    }
    for (int32_t a = 0; a < outer; a++) {
        eff[a] += delta[a];
        // The size of the largest correction is taken before centring and tells iterate how far
        // this side still had to move.
        if (std::fabs(delta[a]) > largest) largest = std::fabs(delta[a]);
    }
    centre(eff, outer);
    return largest;
}

// Starts from the margin means and repeats three steps, intercept, subjects, X levels, until the
// largest correction of a pass is small. In a complete table with equal cell weights the start is
// already the solution up to rounding; unequal or empty cells are what make further passes
// necessary.
static void iterate(PairIN *p, const MatchDims &d, double grand) {
    double *e = p->matchEffects;
    e[0] = grand;
    // A level with no weight has a missing mean; a start of 0 keeps the missing value out of the
    // centring sum, where it would spoil every effect of that side.
    for (int32_t i = 0; i < d.Lx; i++) e[1 + i] = numIsMissing(p->matchMeanX[i]) ? 0 : p->matchMeanX[i] - grand;
    for (int32_t j = 0; j < d.Lz; j++) e[1 + d.Lx + j] = numIsMissing(p->matchMeanZ[j]) ? 0 : p->matchMeanZ[j] - grand;
    centre(e + 1, d.Lx);
    centre(e + 1 + d.Lx, d.Lz);
    sbSetText(PSTR("Iterations"));
    // The tolerance follows the width of the Y axis, so convergence does not depend on the units
    // of the data: a width of 50 gives 5e-8.
    double tol = 1e-9 * p->head.y->axis.width;
    // This value stands if no pass meets the tolerance, so a recorded 60 means the loop ran out.
    p->matchIterations = 60;
    for (int32_t pass = 0; pass < 60; pass++) {
        unsigned char text[32];
        pstrCopy(PSTR("Iteration "), text);
        pstrAppendLong(text, pass);
        sbSetText(text);
        double num = 0, w = 0;
        for (int32_t j = 0; j < d.Lz; j++)
            for (int32_t i = 0; i < d.Lx; i++) {
                int32_t at = d.stride * j + i;
                if (!(p->cellSumW[at] > 0)) continue;
                num += p->cellSum[at] - p->cellSumW[at] * cellFitOf(p, d, i, j), w += p->cellSumW[at];
            }
        double largest = w > 0 ? std::fabs(num / w) : 0;
        // The intercept moves first, by the weighted mean residual of the whole table. It also
        // takes up whatever constant the centring of the previous pass removed from the effects.
        e[0] += w > 0 ? num / w : 0;
        double m = updateEffects(p, d, true);
        if (m > largest) largest = m;
        double x = updateEffects(p, d, false);
        if (x > largest) largest = x;
        // The corrections of this pass have already been applied when the test succeeds. The pass
        // number counts from 0, so a fit that settles at once records 0.
        if (largest < tol) {
            p->matchIterations = pass;
            break;
        }
    }
    // A slow or unfinished fit is announced but not rejected; the table and report are still made
    // from the effects reached.
    if (p->matchIterations > 40) alertMessage(PSTR("Past 40 iterations"));
}

// Each cell's squares about a figure f are its within sum plus W (mean - f)².
static void table(PairIN *p, const MatchDims &d, double grand, double n) {
    // Must run before unCentre: grand is relative to the centre, and so are the cell sums, margin
    // means and intercept it is compared with here. The five sums are squares about the cell
    // means, the fit, the X means, the subject means and the grand mean.
    double PE = 0, E = 0, AX = 0, AZ = 0, TOT = 0, c = 0;
    for (int32_t j = 0; j < d.Lz; j++)
        for (int32_t i = 0; i < d.Lx; i++) {
            int32_t at = d.stride * j + i;
            double W = p->cellSumW[at], SS = p->cellSS[at];
            if (!(W > 0)) continue;
            double m = p->cellSum[at] / W, f = cellFitOf(p, d, i, j), mx = p->matchMeanX[i], mz = p->matchMeanZ[j];
            // c counts the occupied cells, which sets how the error's degrees of freedom split
            // between lack of fit and pure error.
            c += 1;
            PE += SS;
            E += SS + W * (m - f) * (m - f);
            AX += SS + W * (m - mx) * (m - mx);
            AZ += SS + W * (m - mz) * (m - mz);
            TOT += SS + W * (m - grand) * (m - grand);
        }
    double *ss = p->matchSS, *df = p->matchDf, *ms = p->matchMs, *F = p->matchF, *pr = p->matchProb;
    double Lx = d.Lx, Lz = d.Lz;
    // Rows 0 to 5 are model, X, subject, error, lack of fit and pure error. With 3 X levels, 4
    // subjects, 12 occupied cells and n = 24 the degrees of freedom are 5, 2, 3, 18, 6 and 12, and
    // the last two add up to the error's 18.
    ss[0] = TOT - E, df[0] = Lz + Lx - 2;
    // X is judged after subjects: AZ is what remains with subject means alone, and taking off E
    // leaves what the X effects explain beyond them. Row 2 does the same the other way round.
    ss[1] = AZ - E, df[1] = Lx - 1;
    ss[2] = AX - E, df[2] = Lz - 1;
    ss[3] = E, df[3] = n - Lx - Lz + 1;
    ss[4] = E - PE, df[4] = c - Lx - Lz + 1;
    ss[5] = PE, df[5] = n - c;
    for (int32_t k = 0; k < 6; k++) ms[k] = onewayMatchDivide(ss[k], df[k]);
    for (int32_t k = 0; k < 6; k++) {
        F[k] = kMiss;
        // Model, X and subject are tested against the error mean square, lack of fit against pure
        // error. With one observation in each cell n equals c, pure error has 0 degrees of
        // freedom, and the lack of fit test is missing.
        if (k <= 2) F[k] = onewayMatchDivide(ms[k], ms[3]);
        if (k == 4) F[k] = onewayMatchDivide(ms[4], ms[5]);
        double den = k <= 3 ? df[3] : df[5];
        // The sums of squares come from subtraction, so rounding can leave a ratio slightly below
        // zero; such a ratio gets no probability.
        if (numIsMissing(F[k]) || F[k] < 0) pr[k] = kMiss;
        else if (F[k] == 0) pr[k] = 1;
        else {
            double q = probF(F[k], df[k], den);
            pr[k] = q < 0 ? kMiss : q;
        }
    }
}

// The intercept, the margins' means and the cells' sums back about zero.
static void unCentre(PairIN *p, const MatchDims &d, double centre) {
    // The intercept alone takes the centre, since X and subject effects are differences that a
    // common shift leaves unchanged.
    p->matchEffects[0] += centre;
    for (int32_t i = 0; i < d.Lx; i++)
        if (!numIsMissing(p->matchMeanX[i])) p->matchMeanX[i] += centre;
    for (int32_t j = 0; j < d.Lz; j++)
        if (!numIsMissing(p->matchMeanZ[j])) p->matchMeanZ[j] += centre;
    // A sum of w (y - centre) plus W times centre is the sum of w y: a sum of 2 with weight 2 and
    // centre 1000001 becomes 2000004. The spare slots have weight 0 and do not change.
    for (int32_t at = 0; at < d.stride * d.Lz; at++) p->cellSum[at] += p->cellSumW[at] * centre;
}

// Reuses the cell arrays for plotting: cellSum becomes the cell's mean, cellSS its horizontal
// position and cellFit its fitted value. The sums and squares are gone afterwards, so this has to
// follow table and unCentre.
static void lines(PairIN *p, const MatchDims &d) {
    sbSetText(PSTR("Calculate Lines"));
    const StatAxisSaved &ys = p->head.y->axisSaved;
    for (int32_t j = 0; j < d.Lz; j++) {
        for (int32_t i = 0; i < d.Lx; i++) {
            int32_t at = d.stride * j + i;
            double f = cellFitOf(p, d, i, j);
            // An empty cell is drawn at its fitted value, which keeps the subject's line unbroken
            // across the X levels.
            double v = p->cellSumW[at] > 0 ? p->cellSum[at] / p->cellSumW[at] : f;
            p->cellSum[at] = v;
            // Levels are spaced evenly with each point at the middle of its band: with 4 levels,
            // 0.125, 0.375, 0.625 and 0.875.
            p->cellSS[at] = (i + 0.5) / d.Lx;
            p->cellFit[at] = f;
            p->matchLineX[at] = XyFract(doubleToFract(p->cellSS[at]));
            p->matchLineY[at] = xyFract(v, ys.scaleType, ys.orig, ys.width);
        }
        // The slot after the last X level breaks the polyline; otherwise one subject's last point
        // would be joined to the next subject's first.
        int32_t spare = d.stride * j + d.Lx;
        p->cellSum[spare] = kMiss;
        p->matchLineX[spare] = p->matchLineY[spare] = xyFractNone;
    }
}

static const unsigned char *L14(int32_t k) { return dspStrListItem(14, k); }

static void report(PairIN *p, const MatchDims &d) {
    // The labels must keep the row order that table uses for matchSS and its companions. Items 83
    // and 82 are taken in that order on purpose of position: row 4 is lack of fit, row 5 pure
    // error.
    p->matchRowLabels[0] = L14(80), p->matchRowLabels[1] = p->head.x->name;
    p->matchRowLabels[2] = p->matchVar.name, p->matchRowLabels[3] = L14(81);
    p->matchRowLabels[4] = L14(83), p->matchRowLabels[5] = L14(82);
    DspNode *tab = dspNewHTab(dspNewStvLeaf(6, p->matchRowLabels, L14(74), 0),
                              dspNewNumvLeaf(6, p->matchSS, -9, 99, L14(75), 0));
    dspAppendChild(tab, dspNewNumvLeaf(6, p->matchDf, 6, 0, L14(76), 0));
    dspAppendChild(tab, dspNewNumvLeaf(6, p->matchMs, -9, 99, L14(77), 0));
    dspAppendChild(tab, dspNewNumvLeaf(6, p->matchF, 8, 3, L14(78), 0));
    dspAppendChild(tab, dspNewNumvLeaf(6, p->matchProb, 7, 97, L14(79), 0));
    DspNode *col = dspNewVList(tab, nullptr);
    DspNode *effects = dspNewHList(
        dspNewBorderRect(12, 4, 12, 4, 143, dspNewNumvLeaf(1, p->matchEffects, 9, 99, PSTR("Intercept"), 0)), nullptr);
    // The X and subject estimates are slices of matchEffects, starting at 1 and at 1 + Lx, with as
    // many rows as their lists of level names.
    DspNode *xe = dspNewHTab(dspNewStvLeaf(d.Lx, p->levelNames, p->head.x->name, 0),
                             dspNewNumvLeaf(d.Lx, p->matchEffects + 1, -9, 99, PSTR("Estimate"), 0));
    DspNode *ze = dspNewHTab(dspNewStvLeaf(d.Lz, p->matchLevelNames, p->matchVar.name, 0),
                             dspNewNumvLeaf(d.Lz, p->matchEffects + 1 + d.Lx, -9, 99, PSTR("Estimate"), 0));
    dspAppendChild(effects, dspNewBorderRect(12, 4, 12, 4, 143, xe));
    dspAppendChild(effects, dspNewBorderRect(12, 4, 12, 4, 143, ze));
    dspAppendChild(col, effects);
    dspAppendChild(col, dspNewBorderRect(0, 0, 0, 0, 0,
                                         dspNewHList(dspNewNumvLeaf(1, &p->matchIterations, 5, 0, PSTR(""), 0),
                                                     dspNewStrLeaf(L14(84)))));
    // A non-null matchReportNode is also what onewayRunOptions looks at to know that the matching
    // fit exists.
    p->matchReportNode = dspNewReveal(0, 0, dspNewStrLeaf(L14(73)), col);
    dspAppendChild(p->pairRoot, p->matchReportNode);
}

// Returns 1 if one of the arrays could not be had and leaves the others in place for the caller to
// release with freeArrays. With 3 X levels and 4 subjects there are 16 cell slots, spares
// included, and 8 effects.
static int32_t allocate(PairIN *p, const MatchDims &d) {
    int32_t cells = d.stride * d.Lz, e = d.Lx + d.Lz + 1;
    p->matchMeanZ = MEMNewDoublesZero(d.Lz, PSTR("meanZ"));
    p->matchMeanX = MEMNewDoublesZero(d.Lx, PSTR("meanX"));
    p->cellSum = MEMNewDoublesZero(cells, PSTR("cellSum"));
    p->cellSumW = MEMNewDoublesZero(cells, PSTR("cellSumW"));
    p->cellSS = MEMNewDoublesZero(cells, PSTR("cellSS"));
    p->cellFit = MEMNewDoublesZero(cells, PSTR("cellLSM"));
    p->matchDelta = MEMNewDoublesZero(e, PSTR("residMean"));
    p->matchEffects = MEMNewDoublesZero(e, PSTR("beta"));
    p->matchLineX = static_cast<XyFract *>(MEMNewCount(cells, int32_t(sizeof(XyFract)), PSTR("lineX")));
    p->matchLineY = static_cast<XyFract *>(MEMNewCount(cells, int32_t(sizeof(XyFract)), PSTR("lineY")));
    return p->matchMeanZ && p->matchMeanX && p->cellSum && p->cellSumW && p->cellSS && p->cellFit && p->matchDelta &&
                   p->matchEffects && p->matchLineX && p->matchLineY
               ? 0
               : 1;
}

// Serves both the failure exits of the fit and the normal release. A table pointer in matchVar
// shows that the variable was set up; a pair never matched has none, and statVarFree is skipped.
static void freeArrays(PairIN *p) {
    MEMFreeList(&p->matchMeanZ, &p->matchMeanX, &p->cellSum, &p->cellSumW, &p->cellSS, &p->cellFit, &p->matchDelta,
                &p->matchEffects, &p->matchLineX, &p->matchLineY, &p->matchLevelNames, &p->matchLevelStrings, nullptr);
    if (p->matchVar.table) statVarFree(&p->matchVar);
    p->matchVar = StatVar{};
}

// Returns 0 when fitted, 1 when the arrays or the level names could not be had, and 2 when there
// is nothing to fit. onewayRunOptions unchecks the menu item for either failure.
int32_t onewayMatchingFit(YbyXReport *doc, PairIN *p) {
    if (!p->matchColumn) return 2;
    StatVar *m = &p->matchVar;
    *m = StatVar{};
    m->table = p->table, m->column = p->matchColumn, m->modelType = 2;
    pstrCopyMax(smdVarName(p->matchColumn), m->name, 31);
    // A column without usable levels is forgotten as well as released, so the next run does not
    // try it again.
    if (ybxLaunchLevels(doc, m) != 0 || m->levelCount < 1) {
        freeArrays(p);
        p->matchColumn = nullptr;
        return 2;
    }
    MatchDims d = {p->L, m->levelCount, p->L + 1};
    if (allocate(p, d) != 0) {
        freeArrays(p);
        return 1;
    }
    sbSetText(PSTR("Cell Means"));
    if (!p->y) {
        freeArrays(p);
        return 2;
    }
    double centreY = 0, n = cellSums(p, doc, d, &centreY);
    sbSetText(PSTR("Marginals"));
    double grand = marginals(p, d);
    // A missing grand mean means the table has no weight at all, and no effect could be estimated
    // from it.
    if (numIsMissing(grand)) {
        freeArrays(p);
        return 2;
    }
    iterate(p, d, grand);
    table(p, d, grand, n);
    unCentre(p, d, centreY);
    sbSetText(PSTR("Level Names"));
    statVarLevelNames(m, &p->matchLevelNames, &p->matchLevelStrings);
    if (!p->matchLevelNames) {
        freeArrays(p);
        return 1;
    }
    sbSetText(PSTR("Report Plan"));
    report(p, d);
    lines(p, d);
    sbSetText(PSTR("Graph Plan"));
    static const uint32_t style = 5;
    // The leaf gets the spare slots too, since they carry the breaks between subjects.
    p->matchLinesNode = dspNewLineFLeaf(d.stride * d.Lz, p->matchLineX, p->matchLineY, &style);
    dspAppendChild(p->plotFrame, dspNewIfNode(onewayDisplayState(p, 11), p->matchLinesNode));
    *onewayDisplayState(p, 11) = 1;
    // The lines stand at evenly spaced positions, which agree with the axis only while its levels
    // have equal widths. Display item 9 sizes the levels by their weights, so it is turned off
    // here.
    if (onewayOn(onewayDisplayState(p, 9))) onewaySetProportional(p, 0);
    docInval(&doc->doc);
    return 0;
}

// Works from any state, including a pair never matched or one whose node pointers onewayFree has
// already cleared. The nodes leave the display before the arrays they were built from are freed.
void onewayMatchingFree(PairIN *p) {
    // The lines sit inside a visibility node of the frame: remove that node.
    if (p->matchLinesNode && p->plotFrame) {
        for (DspNode *c = dspFirstChild(p->plotFrame); c; c = dspNextSibling(c))
            if (dspFirstChild(c) == p->matchLinesNode) {
                dspRemoveChild(p->plotFrame, c);
                break;
            }
    }
    if (p->matchReportNode && p->pairRoot) dspRemoveChild(p->pairRoot, p->matchReportNode);
    p->matchLinesNode = p->matchReportNode = nullptr;
    *onewayDisplayState(p, 11) = 4;
    freeArrays(p);
    // onewayRunOptions calls this function while either the report or the column is set, so both
    // must end up null.
    p->matchColumn = nullptr;
}
