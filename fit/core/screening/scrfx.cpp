// Effect screening: each response's estimates turned into orthogonal,
// unit-variance contrasts through the Cholesky factor of X'X, tested
// against the root mean square error or, without one, Lenth's pseudo
// standard error, with the estimates table and a normal plot; its pop-up
// adds Box and Meyer's Bayes plot, a Pareto plot, the correlations of the
// estimates and the transformation itself.
#include <cmath>
#include <cstring>

#include "display/services.h"
#include "display/color.h"
#include "display/ctlleaf.h"
#include "display/editleaf.h"
#include "display/gframe.h"
#include "display/plotleaf.h"
#include "display/popleaf.h"
#include "fit/core/screening/screen.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "kit/quickdraw.h"
#include "kit/text.h"
#include "numeric/distcentral.h"
#include "numeric/matrix.h"
#include "numeric/normal.h"
#include "numeric/quadrature.h"
#include "numeric/sortties.h"
#include "numeric/sweep.h"
#include "shell/docs.h"

// Forms out = L'·beta, L being the lower factor in packed rows, so L(j, i) with j >= i is read
// down column i. For p = 2, out[0] = L00·b0 + L10·b1 and out[1] = L11·b1. With X'X = LL' the
// estimates vary as σ²(X'X)⁻¹, so these sums are uncorrelated with equal variance, which is 1 once
// L is divided by the rmse. Each sum mixes a term only with later ones, which makes the result
// depend on the order of the terms.
void screenOrthoTransform(const double *L, const double *beta, double *out, int32_t p) {
    for (int32_t i = 0; i < p; i++) {
        double s = 0;
        for (int32_t j = i; j < p; j++) s += L[symIndex(j, i)] * beta[j];
        out[i] = s;
    }
}

// The median of a run sorted in descending order; 0 for an empty run.
static double medianDesc(const double *a, int32_t m) {
    if (m < 1) return 0;
    // Both indices meet on the middle element for odd m and straddle the middle for even m: m = 5
    // averages a[2] with itself, m = 4 averages a[1] and a[2].
    return (a[(m - 1) / 2] + a[m / 2]) / 2;
}

// Lenth's pseudo standard error of m t ratios. An empty trimmed run (more
// than half of the ratios exactly 0) gives 0, so nothing is scaled by
// the largest ratio.
double screenPseudoStdError(const double *t, int32_t m, double *work) {
    // The ratios are copied as absolute values, so t keeps its signs and order while work is
    // sorted and trimmed.
    for (int32_t i = 0; i < m; i++) work[i] = fabs(t[i]);
    sortShellDesc(work, m);
    // 3.75 is 2.5 times the first estimate, 1.5 times the median. For sizes 10, 2, 1, 1, 0.5 the
    // median is 1 and the cut 3.75; the 10 drops out, the remaining median is 1 and the result
    // 1.5.
    double cut = 3.75 * medianDesc(work, m);
    int32_t k = 0;
    // Compacting in place is possible because k never passes i, and it keeps the descending order
    // that the second median relies on. The test is strict, so a median of 0 gives a cut of 0 and
    // keeps nothing.
    for (int32_t i = 0; i < m; i++)
        if (work[i] < cut) work[k++] = work[i];
    return 1.5 * medianDesc(work, k);
}

// Releases what one record owns, not the record itself, which is an element of the array in
// FitScreen. The display nodes in content are not touched here.
static void freeRecord(ScreenEffects *e) {
    MEMFree(&e->transform), MEMFree(&e->tRatios), MEMFree(&e->coded), MEMFree(&e->probs);
    MEMFree(&e->quantiles), MEMFree(&e->order), MEMFree(&e->flags), MEMFree(&e->labels);
    axisRemoveAllDependents(&e->quantileAxis);
    axisRemoveAllDependents(&e->tAxis);
}

// Walks responseCount records whether or not each was filled in, which is why fitScreenEffects
// allocates the array zeroed. The normal plot and the pop-up hold pointers to these records, so
// they must not be drawn or clicked after this.
void fitScreenEffectsFree(FitScreen *s) {
    if (!s->effects) return;
    for (int32_t j = 0; j < s->responseCount; j++) freeRecord(&s->effects[j]);
    MEMFree(&s->effects);
}

// Returns 1 if one of the arrays could not be had and leaves the others in the record, to be
// released by freeRecord. The arrays run over all p terms, term 0 included, although the tests and
// plots start at term 1. The probabilities start out missing rather than 0, which would read as
// highly significant.
static int32_t allocRecord(ScreenEffects *e, int32_t p) {
    e->transform = MEMNewDoublesZero(p * p, PSTR("t"));
    e->tRatios = MEMNewDoublesZero(p, PSTR("bNorm"));
    e->coded = MEMNewDoublesZero(p, PSTR("bOrtho"));
    e->probs = MEMNewDoublesMissing(p, PSTR("bProb"));
    e->quantiles = MEMNewDoublesZero(p, PSTR("q"));
    e->order = (int32_t *)MEMNewClear(p * 4, PSTR("index"));
    e->flags = (char *)MEMNewClear(p + 1, PSTR("index"));
    e->labels = (const unsigned char **)MEMNewClear(p * (int32_t)sizeof(void *), PSTR("s"));
    return e->transform && e->tRatios && e->coded && e->probs && e->quantiles && e->order && e->flags && e->labels
               ? 0 : 1;
}

// X'X restored from the swept matrix and its Cholesky factor, over the
// rmse; 2 after message 6/20 for an exactly singular X part.
static int32_t factor(FitScreen *s, ScreenEffects *e, double *packed) {
    FitRecord *fit = &s->fit;
    int32_t p = fit->nx;
    sbSetText(PSTR("Screening Solving"));
    memcpy(packed, fit->cross, sizeof(double) * (size_t)symIndex(p, 0));
    // The sweep is handed the flags, so it gets this record's copy rather than the fit's.
    memcpy(e->flags, fit->df, (size_t)p);
    // Sweeping a pivot a second time undoes the first sweep, so the terms marked '1' are swept
    // back and the X part becomes X'X again. The factorization below needs this done for all of
    // them.
    for (int32_t k = 0; k < p; k++)
        if (e->flags[k] == '1') symSweep(packed, k, p, e->flags, fit->x, 0);
    sbSetText(PSTR("Screening Root"));
    // The factor replaces X'X row by row, each row using the ones before it. The negated
    // comparison refuses a pivot that is not a number as well as one that is zero or negative.
    for (int32_t k = 0; k < p; k++)
        if (!(symCholeskyRow(k, packed, 1e-12) > 0)) {
            alertMessage(screenText(20));
            return 2;
        }
    // Dividing the factor here makes the transformed estimates t ratios directly. With no usable
    // rmse the factor stays as it is, and tests may scale the ratios by the pseudo standard error
    // later.
    if (e->rmse > 0)
        for (int32_t i = 0; i < symIndex(p, 0); i++) packed[i] /= e->rmse;
    return 0;
}

// Unpacks the factor into the full matrix, zeros above the diagonal, and measures its shape. Zero
// off-diagonals mean the estimates were uncorrelated already; equal diagonals mean they had equal
// variances. oneResponse picks its two remarks from these numbers. Afterwards packed is free for
// use as scratch.
static void spread(ScreenEffects *e, const double *packed, int32_t p) {
    e->minDiagonal = HUGE_VAL, e->maxDiagonal = -HUGE_VAL, e->maxOffDiagonal = 0;
    for (int32_t i = p - 1; i >= 0; i--)
        for (int32_t j = p - 1; j >= 0; j--) {
            double v = j <= i ? packed[symIndex(i, j)] : 0;
            e->transform[i * p + j] = v;
            if (i == j) {
                if (v < e->minDiagonal) e->minDiagonal = v;
                if (v > e->maxDiagonal) e->maxDiagonal = v;
            } else if (fabs(v) > e->maxOffDiagonal) e->maxOffDiagonal = fabs(v);
        }
}

// Settles the scale of the ratios, then their probabilities, then the coordinates and labels of
// the normal plot. It must follow the calculation of coded, since mode 1 changes tRatios in place.
static void tests(FitScreen *s, ScreenEffects *e, double *work) {
    int32_t p = s->fit.nx, m = p - 1;
    sbSetText(PSTR("Screening PSE"));
    // Term 0 is left out of the pseudo standard error, and the estimate is taken before the
    // division below; afterwards it would describe ratios already scaled by it.
    e->pse = screenPseudoStdError(e->tRatios + 1, m, work);
    e->mode = e->rmse > 0 ? 0 : e->pse > 0 ? 1 : 2;
    // Mode 1 has no error degrees of freedom to use and takes the number of contrasts, p - 1,
    // instead.
    int32_t df = e->mode == 0 ? e->errorDf : p - 1;
    for (int32_t i = 0; i < p; i++) {
        e->probs[i] = numMissingValue();
        if (e->mode == 2) continue;
        if (e->mode == 1) e->tRatios[i] /= e->pse;
        // The probability function takes the square of t. With fewer than one degree of freedom
        // the probability stays missing.
        if (df >= 1) e->probs[i] = probTTwoSided(e->tRatios[i] * e->tRatios[i], df);
    }
    sbSetText(PSTR("Screening Normal Plot"));
    for (int32_t k = 0; k < m; k++) e->order[k] = k;
    sortShellIndexDesc(e->tRatios + 1, e->order, m);
    // order, quantiles and labels count from the first term after term 0, while tRatios, probs and
    // parmnames count from term 0; hence the + 1 on the latter.
    for (int32_t k = 0; k < m; k++) {
        int32_t term = e->order[k];
        // The k-th largest ratio gets the normal quantile at (m - k)/(m + 1), as p is m + 1, so
        // the argument never reaches 0 or 1, where the quantile is infinite. With p = 8 the seven
        // ratios fall at 7/8 down to 1/8, and the middle one at 1/2, quantile 0.
        e->quantiles[term] = quantileNormal((double)(m - k) / p);
        double pr = e->probs[term + 1];
        // A term takes its own name when its probability is at most 0.2, or when it has none, as
        // in mode 2, where nothing can be judged significant.
        e->labels[term] = numIsMissing(pr) || pr <= 0.2 ? s->fit.parmnames[term + 1] : PSTR("");
    }
    e->pointCount = m;
}

// ---- the normal plot ---------------------------------------------------------

static int16_t toH(const Rect *r, const AxisRecord *a, double v) {
    // Linear from the axis start at the left edge to start plus width at the right. The width must
    // not be 0, which normalPlotDraw checks before the first call.
    return (int16_t)(r->left + (v - a->orig) / a->width * (r->right - r->left));
}
static int16_t toV(const Rect *r, const AxisRecord *a, double v) {
    // Measured up from the bottom edge, because screen coordinates grow downward.
    return (int16_t)(r->bottom - (v - a->orig) / a->width * (r->bottom - r->top));
}

// d1 is the record's address, stored in the node by normalPlot, so each redraw reads the record's
// current values.
static void normalPlotDraw(const Rect *r, intptr_t d1, intptr_t) {
    ScreenEffects *e = (ScreenEffects *)d1;
    if (!(e->quantileAxis.width > 0) || !(e->tAxis.width > 0)) return;
    clrSetFore(5);
    for (int32_t k = 0; k < e->pointCount; k++) {
        double x = e->quantiles[k], y = e->tRatios[k + 1];
        if (numIsMissing(x) || numIsMissing(y)) continue;
        int16_t h = toH(r, &e->quantileAxis, x), v = toV(r, &e->tAxis, y);
        // A rectangle's right and bottom edges lie outside the painted area, so -2 and +3 give a
        // mark of 5 by 5 pixels centred on the point.
        Rect mark = {(int16_t)(v - 2), (int16_t)(h - 2), (int16_t)(v + 3), (int16_t)(h + 3)};
        PaintRect(&mark);
        MoveT((int16_t)(h + 3), (int16_t)(v + 2));
        DrawString(e->labels[k]);
    }
    MoveT(toH(r, &e->quantileAxis, e->lineX[0]), toV(r, &e->tAxis, e->pseLineY[0]));
    LineT(toH(r, &e->quantileAxis, e->lineX[1]), toV(r, &e->tAxis, e->pseLineY[1]));
    // The rmse line has a meaning only when the ratios were divided by the rmse; the pseudo
    // standard error line is drawn in all modes.
    if (e->rmse != 0) {
        clrSetFore(3);
        MoveT(toH(r, &e->quantileAxis, e->lineX[0]), toV(r, &e->tAxis, e->rmseLineY[0]));
        LineT(toH(r, &e->quantileAxis, e->lineX[1]), toV(r, &e->tAxis, e->rmseLineY[1]));
    }
    clrSetForeDefault();
}

static int32_t normalPlotClick(Point, const Rect *, intptr_t, intptr_t) { return 0; }

// Needs the results of tests: the point count, the mode and the final ratios. The two reference
// lines pass through the origin, and their slope is the standard error in the plot's units.
static DspNode *normalPlot(ScreenEffects *e) {
    double a = 3;
    // The vertical axis is symmetric about 0, reaching at least 3 and otherwise 1% beyond the
    // largest ratio: a largest size of 8 gives ±8.08 before rounding to a nice scale.
    for (int32_t k = 1; k <= e->pointCount; k++)
        if (!numIsMissing(e->tRatios[k]) && 1.01 * fabs(e->tRatios[k]) > a) a = 1.01 * fabs(e->tRatios[k]);
    axisInit(&e->tAxis), axisInit(&e->quantileAxis);
    axisNiceScale(50, -a, a, &e->tAxis);
    axisNiceScale(50, -3, 3, &e->quantileAxis);
    e->tAxis.dlgFlags |= 2, e->quantileAxis.dlgFlags |= 2;
    // In mode 1 the ratios are already divided by the pseudo standard error, so its line has slope
    // 1. In mode 0 they are in rmse units and the slope is pse itself: a pse of 0.8 runs from -2.4
    // to 2.4. In mode 2 pse is 0 and the line is flat.
    double u = e->mode == 1 ? 3 : 3 * e->pse;
    e->lineX[0] = -3, e->lineX[1] = 3;
    e->pseLineY[0] = -u, e->pseLineY[1] = u;
    e->rmseLineY[0] = -3, e->rmseLineY[1] = 3;
    DspNode *frame = dspNewGFrame(Point{198, 198}, 8743, dspNewThing((intptr_t)e, 0, normalPlotDraw, normalPlotClick), nullptr);
    DspNode *tLeaf = dspNewAxisLeaf(&e->tAxis, Point{198, 30}, 'v', 'r');
    DspNode *qLeaf = dspNewAxisLeaf(&e->quantileAxis, Point{198, 30}, 'h', 't');
    if (!frame || !tLeaf || !qLeaf) return nullptr;
    // The axes follow the frame's size through these links, so that marks and axis ticks stay
    // aligned when the frame is resized.
    dspFrameLinkHeight(tLeaf, frame);
    dspFrameLinkWidth(frame, qLeaf);
    DspNode *below = dspNewVList(dspNewBorderRect(0, 0, 0, 0, 31, frame), qLeaf);
    dspAppendChild(below, dspNewStrLeafCentered(screenText(6)));
    DspNode *row = dspNewHList(tLeaf, below);
    DspNode *plot = dspNewVList(dspNewStrLeaf(PSTR("Normalized Estimates (Orthog t)")), row);
    DspNode *pic = dspNewPicSet(dspNewBorderRect(5, 8, 14, 8, 143, plot));
    DspNode *body = dspNewVList(dspNewStrLeaf(screenText(8)), pic);
    if (e->rmse != 0) dspAppendChild(body, dspNewStrLeaf(screenText(9)));
    return dspNewReveal(1, 8743, dspNewStrLeaf(screenText(7)), body);
}

// Sets the fit's own estimates beside the coded ones, the ratios and their probabilities, all p
// terms including term 0. The notes underneath depend on maxOffDiagonal and mode, so spread and
// tests must have run.
static DspNode *estimatesTable(FitScreen *s, ScreenEffects *e, const double *est) {
    int32_t p = s->fit.nx;
    DspNode *tab = dspNewHTab(dspNewStvLeaf(p, s->fit.parmnames, dspStrListItem(3, 24), 8741), nullptr);
    dspAppendChild(tab, dspNewNumvLeaf(p, est, 10, 99, screenText(1), 8741));
    dspAppendChild(tab, dspNewNumvLeaf(p, e->coded, 10, 99, PSTR("Orthog Coded"), 8741));
    dspAppendChild(tab, dspNewNumvLeaf(p, e->tRatios, 8, 4, PSTR("Orthog t-Test"), 8741));
    dspAppendChild(tab, dspNewNumvLeaf(p, e->probs, 6, 97, PSTR("Prob>|t|"), 8741));
    DspNode *body = dspNewVList(tab, nullptr);
    if (e->maxOffDiagonal > 0.0001)
        dspAppendChild(body, dspNewStrLeaf(PSTR("Each Orthog Estimate is conditioned on the effects before it")));
    if (e->mode == 1) dspAppendChild(body, dspNewStrLeaf(PSTR("Orthog t-Test used Pseudo Standard Error")));
    if (e->mode == 2)
        dspAppendChild(body, dspNewStrLeaf(PSTR("Orthog t-Test cannot be scaled since RMSE and PSE both zero")));
    return dspNewReveal(1, 8741, dspNewStrLeaf(screenText(26)), body);
}

// Returns 0 only when screenPopupMenu finds no screening to act on, and 1 in all other cases.
static int32_t popupGlue(uintptr_t report, uintptr_t record, int16_t item, int16_t, int16_t, int32_t) {
    int32_t r = screenPopupMenu((FitReport *)report, (void *)record, item);
    return r == 4 ? 0 : 1;
}

// Builds one response's section in a fixed order: factor, ratios, coded estimates, spread, tests,
// then the display. packed is lent by the caller and used again for each response. Returns 0, 1
// for no memory, or 2 after the singularity message; the outline is hung on the main page only on
// success.
static int32_t oneResponse(FitScreen *s, int32_t j, double *packed) {
    FitReport *rep = s->report;
    ScreenEffects *e = &s->effects[j];
    FitSummary *sum = &s->sums[j];
    int32_t p = s->fit.nx, r = s->responseCount;
    sbSetText(PSTR("Screening Setup"));
    e->report = rep, e->responseIndex = j, e->responseCount = r;
    e->response = screenResponse(s, j);
    e->content = dspNewVList(dspNewHList(dspNewStrLeaf(screenText(27)), dspNewStrLeaf(e->response->name)), nullptr);
    // An rmse that is missing or below 1e-5 counts as no error estimate and is stored as 0, which
    // the rest of the code tests for.
    e->rmse = numIsMissing(sum->rmse) || sum->rmse < 1e-5 ? 0 : sum->rmse;
    e->errorDf = sum->dfError;
    int32_t result = allocRecord(e, p) ? 1 : factor(s, e, packed);
    if (result) {
        // A content never hung in the report goes with the refusal.
        dspDispose(e->content);
        e->content = nullptr;
        return result;
    }
    sbSetText(PSTR("Screening Transform"));
    screenOrthoTransform(packed, sum->est, e->tRatios, p);
    double scale = e->rmse > 0 ? e->rmse : 1, n = sum->sumWgt > 0 ? sum->sumWgt : 1;
    // Takes the rmse out again and divides by the root of the summed weights. With 16 rows of
    // weight 1, orthogonal ±1 columns, rmse 2 and an estimate of 3, the factor is 4/2, the ratio 6
    // and the coded value 6·2/4 = 3, the estimate itself.
    for (int32_t i = 0; i < p; i++) e->coded[i] = e->tRatios[i] * scale / sqrt(n);
    spread(e, packed, p);
    dspAppendChild(e->content, dspNewStrLeaf(screenText(e->maxOffDiagonal > 0.0001 ? 21 : 22)));
    dspAppendChild(e->content, dspNewStrLeaf(screenText(e->maxDiagonal - e->minDiagonal > 0.0001 ? 23 : 24)));
    tests(s, e, packed);
    dspAppendChild(e->content, dspNewHList(dspNewStrLeaf(screenText(4)), dspNewNumLeaf(&e->pse, 9, 99)));
    dspAppendChild(e->content, estimatesTable(s, e, sum->est));
    dspAppendChild(e->content, normalPlot(e));
    pstrCopyMax(screenText(10), e->title, 63);
    // Several responses each get a section on the same page, so the response's name is added to
    // tell them apart. The title holds 63 characters after its length byte, and a longer one is
    // cut.
    if (r > 1) {
        Str255 t;
        pstrCopy(e->title, t);
        pstrAppend(t, PSTR(": "));
        pstrAppend(t, e->response->name);
        pstrCopyMax(t, e->title, 63);
    }
    DspNode *outline = dspNewReveal(1, 8740, dspNewStrLeaf(e->title), e->content);
    dspAppendChild(outline, dspNewPopupLeafStd(screenEffectsMenu, nullptr, (uintptr_t)rep, (uintptr_t)e, popupGlue));
    // The section is bound to the address of preference byte 5, so that byte decides whether it
    // shows, without rebuilding anything.
    dspAppendChild(s->mainPage, dspNewIfNode(&s->prefs[1 + 4], outline));
    return 0;
}

// Runs the screening for each response and stops at the first that fails. Returns 4 when the
// records already exist or there is no response, 2 when refused with a message, 1 without a
// personality or memory, and 0 when done.
int32_t fitScreenEffects(FitReport *rep) {
    FitScreen *s = screenOf(rep);
    if (!s) return 1;
    if (s->effects) return 4;
    if (s->responseCount < 1) return 4;
    int32_t p = s->fit.nx;
    if (p < 4) {
        alertMessage(screenText(19));
        return 2;
    }
    s->effects = (ScreenEffects *)MEMNewClear(s->responseCount * (int32_t)sizeof(ScreenEffects), PSTR("Satur"));
    // Holds the packed triangle of p(p + 1)/2 elements with p spare ones; tests borrows the same
    // block for its m sorted ratios.
    double *packed = MEMNewDoublesZero(symIndex(p, 0) + p, PSTR("t"));
    if (!s->effects || !packed) {
        MEMFree(&packed);
        fitScreenEffectsFree(s);
        return 1;
    }
    int32_t result = 0;
    for (int32_t j = 0; j < s->responseCount && result == 0; j++) result = oneResponse(s, j, packed);
    MEMFree(&packed);
    if (result == 1) fitScreenEffectsFree(s);
    if (rep->root) docRelayout(&rep->doc, rep->root);
    docInval(&rep->doc);
    sbSetText(PSTR(""));
    return result;
}

// ---- the pop-up items -------------------------------------------------------

static int32_t correlations(FitScreen *s, ScreenEffects *e) {
    int32_t p = s->fit.nx, n = symIndex(p, 0);
    struct Corr {
        // The link comes first because the cleanup list hands back its address, which is cast to
        // the whole record. The same holds for ScreenPareto and ScreenBayes.
        UtilCleanup link;
        double *c;
    };
    Corr *rec = (Corr *)utilCleanupAdd((int32_t)sizeof(Corr), (int32_t)kitFourCC("vxcr"), &s->cleanup,
                                       [](UtilCleanup *u) { MEMFree(&((Corr *)u)->c), MEMFreePtr(u); });
    if (!rec) return 1;
    rec->c = MEMNewDoubles(n + p, PSTR("corr"));
    if (!rec->c) return 1;
    double *c = rec->c, *d = rec->c + n;
    memcpy(c, s->fit.cross, sizeof(double) * (size_t)n);
    for (int32_t k = 0; k < p; k++) {
        double v = c[symIndex(k, k)];
        // A term whose diagonal is not positive has no usable variance; its factor of 0 turns its
        // row and column into zeros instead of infinities.
        d[k] = v > 0 && std::isfinite(1 / sqrt(v)) ? 1 / sqrt(v) : 0;
    }
    for (int32_t i = 0; i < p; i++)
        for (int32_t j = 0; j <= i; j++) c[symIndex(i, j)] *= d[i] * d[j];
    DspNode *mtx = dspNewMtxLeaf(p, p, 's', c, 7, 4, screenText(12), s->fit.parmnames, s->fit.parmnames, 8747);
    dspAppendChild(e->content, dspNewReveal(1, 8747, dspNewStrLeaf(screenText(11)), mtx));
    return 0;
}

// Shows the matrix left by spread, so its elements are already divided by the rmse when there is
// one.
static int32_t transformTable(FitScreen *s, ScreenEffects *e) {
    int32_t p = s->fit.nx;
    DspNode *mtx = dspNewMtxLeaf(p, p, 'c', e->transform, 10, 99, screenText(14), s->fit.parmnames, s->fit.parmnames, 8748);
    dspAppendChild(e->content, dspNewReveal(1, 8748, dspNewStrLeaf(screenText(13)), mtx));
    return 0;
}

// Kept on the personality's cleanup list because the bar cells point into sorted and must find it
// for as long as the plot is displayed.
struct ScreenPareto {
    UtilCleanup link;
    const unsigned char **labels;
    double *sorted;  // signed, then their absolute values
    DspBarCell bars;
};

static void paretoFree(UtilCleanup *u) {
    ScreenPareto *p = (ScreenPareto *)u;
    MEMFree(&p->labels), MEMFree(&p->sorted);
    MEMFreePtr(u);
}

// Orders the coded estimates by size, without term 0, and draws a bar for each beside its signed
// value. Coded values -5, 2, 3 become -5, 3, 2 with sizes 5, 3, 2 and a total of 10.
static int32_t pareto(FitScreen *s, ScreenEffects *e) {
    int32_t m = s->fit.nx - 1;
    ScreenPareto *rec = (ScreenPareto *)utilCleanupAdd((int32_t)sizeof(ScreenPareto), (int32_t)kitFourCC("vxpr"),
                                                       &s->cleanup, paretoFree);
    if (!rec) return 1;
    rec->labels = (const unsigned char **)MEMNewClear(m * (int32_t)sizeof(void *), PSTR("bpEst"));
    // Three runs of m: the signed values, their sizes in the same order, and the unsorted sizes
    // that serve as sort keys.
    rec->sorted = MEMNewDoubles(3 * m, PSTR("bScalSrt"));
    if (!rec->labels || !rec->sorted) return 1;
    double *keys = rec->sorted + 2 * m, total = 0;
    int32_t *index = e->order;  // reused: the normal plot keeps its quantiles, not the order
    for (int32_t k = 0; k < m; k++) keys[k] = fabs(e->coded[k + 1]), index[k] = k;
    sortShellIndexDesc(keys, index, m);
    for (int32_t k = 0; k < m; k++) {
        rec->sorted[k] = e->coded[index[k] + 1];
        rec->sorted[m + k] = fabs(rec->sorted[k]);
        rec->labels[k] = s->fit.parmnames[index[k] + 1];
        total += rec->sorted[m + k];
    }
    rec->bars = DspBarCell{m, rec->sorted + m, 0, total, 1, 0};
    int16_t line = (int16_t)dspTextLineHeight(0);
    DspNode *tab = dspNewHTab(dspNewStvLeaf(m, rec->labels, dspStrListItem(3, 24), 8746), nullptr);
    dspAppendChild(tab, dspNewNumvLeaf(m, rec->sorted, 10, 99, PSTR("Orthog Estimate"), 8746));
    // The bars are as tall as m rows and one heading line, to stand level with the table's rows.
    dspAppendChild(tab, dspNewBarCellLeaf(Point{(int16_t)((m + 1) * line), 216}, &rec->bars));
    DspNode *pic = dspNewPicSet(dspNewBorderRect(5, 5, 5, 5, 143, tab));
    dspAppendChild(e->content, dspNewReveal(1, 8746, dspNewStrLeaf(PSTR("Pareto Plot of Estimates")), pic));
    return 0;
}

// ---- Bayes plot --------------------------------------------------------------

static const double screenLn2 = 0.69314718055994530942;

struct BayesContext {
    // Must stay the first member: the integrator passes only this record's address, and the
    // integrand casts it back to the whole context.
    NrQuadRecord quad;
    int32_t n;
    double m, lgam;
    const double *a, *priors;
    double K;
};

// The n + 1 products g(x)·Π c_k(x), the j-th without c_j, in logarithms
// split into a binary exponent so that nothing overflows; every component
// comes back scaled by 2^-E, E the largest exponent met so far.
void screenBayesIntegrand(int32_t count, double x, double *out, NrQuadRecord *record) {
    BayesContext *c = (BayesContext *)record;
    int32_t n = c->n;
    // At 0 and below the logarithm is of no use; zeros are returned, and the negated test also
    // catches an x that is not a number.
    if (!(x > 0)) {
        for (int32_t i = 0; i < count; i++) out[i] = 0;
        return;
    }
    int exponent;
    // The logarithm of x^m·e^(-x)/Γ(m + 1), the weight g(x).
    double lg = c->m * log(x) - x - c->lgam;
    double e2 = lg / screenLn2;
    int32_t ipart = (int32_t)floor(e2);
    // Splits g into a mantissa from 0.5 up to 1 and a power of two. For e2 = -2.5 the floor is -3,
    // 2^0.5 = 1.414 splits into 0.707 and exponent 1, and the total is -2: 0.707·2^-2 = 2^-2.5.
    double mant = frexp(exp2(e2 - ipart), &exponent);
    int32_t total = ipart + exponent;
    // c_k(x) is positive: (1 - pi) e^{a x} + pi / K with a <= 0.
    double *ck = out;  // the factors first, the products after
    for (int32_t k = 0; k < n; k++) ck[k] = (1 - c->priors[k]) * exp(c->a[k] * x) + c->priors[k] / c->K;
    for (int32_t k = 0; k < n; k++) {
        int e;
        // Renormalizing after each factor keeps the mantissa in range, while the size of a long
        // product gathers in the integer total.
        mant = frexp(mant * ck[k], &e);
        total += e;
    }
    // The common exponent only rises, so the shift below is never positive and full stays under 1.
    if (total > c->quad.exponent) c->quad.exponent = total;
    double full = ldexp(mant, total - c->quad.exponent);
    // Dividing the full product by c_j leaves c_j out without a second loop over the factors.
    // ck[j] is read before out[j], the same element, is written. A factor that has underflowed to
    // 0 gives 0 instead of a division by 0.
    for (int32_t j = 0; j < n; j++) out[j] = ck[j] > 0 ? full / ck[j] : 0;
    out[n] = full;
}

// Each contrast is taken as normal with standard deviation σ if inactive and K·σ if active, and σ
// is integrated out numerically over x = W/(2σ²). On entry e holds the estimates and on return
// their squares. work needs 6(n + 1) + n doubles. Returns 1 with missing results when the inputs
// are unusable or the integral fails.
int32_t screenBayesPosterior(double K, double scale, double df, int32_t n, const double *priors, double *e,
                             double *posterior, double *noneActive, double *work) {
    // A missing or negative scale or df counts as 0, which removes the outside error estimate from
    // T.
    double s = numIsMissing(scale) || scale < 0 ? 0 : scale, d = numIsMissing(df) || df < 0 ? 0 : df;
    double T = d * s * s, S = 0;
    for (int32_t j = 0; j < n; j++) e[j] = e[j] * e[j], S += e[j];
    int32_t low = 0, high = 0;
    for (int32_t j = 0; j < n; j++) low += priors[j] < 1e-8, high += priors[j] > 0.99999999;
    // When each prior is practically 0 or 1 the data cannot move them, so the priors are returned
    // and no integral is taken. An empty list also ends here.
    if (low + high == n) {
        for (int32_t j = 0; j < n; j++) posterior[j] = priors[j];
        *noneActive = n > 0 ? (double)low / n : 1;
        return 0;
    }
    // W is the residual sum with all contrasts active, R the ratio of the sum with none active to
    // it. Estimates 2 and 10 with K = 10 and no df give S = 104, W = 1.04, R = 100 and m = 0.
    double W = S / (K * K) + T, m = (n + d - 2) / 2, R = (T + S) / W;
    if (!(W > 0) || !(K > 0) || !(m > -1)) {
        for (int32_t j = 0; j < n; j++) posterior[j] = numMissingValue();
        *noneActive = numMissingValue();
        return 1;
    }
    // The coefficients lie behind the integrator's own 6(n + 1) doubles, because the integrand
    // reads them while that part is in use.
    double *a = work + 6 * (n + 1);
    // The rate at which the inactive case loses ground as x grows. In the example above it is
    // about -3.8 for the estimate 2 and -95.2 for 10, so the larger contrast gains more
    // probability of being active.
    for (int32_t j = 0; j < n; j++) a[j] = -(1 - 1 / (K * K)) * e[j] / W;
    BayesContext c{};
    // The exponent starts far below ordinary values, so the first evaluations of the integrand set
    // it.
    c.quad.scaled = 1, c.quad.base = 2, c.quad.lastExponent = c.quad.exponent = -32767;
    c.n = n, c.m = m, c.lgam = lgamma(m + 1), c.a = a, c.priors = priors, c.K = K;
    int32_t r = nrQuadAdaptive(n + 1, screenBayesIntegrand, 1, &c.quad, 0.0001, work, 4, 1, 1);
    // The last component is the integral of the full product, the common denominator of all the
    // posteriors; it must be positive to divide by.
    double I = work[n];
    if (r != 0 || !(I > 0)) {
        for (int32_t j = 0; j < n; j++) posterior[j] = numMissingValue();
        *noneActive = numMissingValue();
        return 1;
    }
    // work[j] is the integral without factor j; multiplying by the active part of that factor,
    // prior over K, gives the share of the total in which contrast j is active.
    for (int32_t j = 0; j < n; j++) posterior[j] = priors[j] / K * work[j] / I;
    double lp = 0;
    for (int32_t j = 0; j < n; j++) lp += log(1 - priors[j]);
    *noneActive = exp(lp - (m + 1) * log(R) - c.quad.lastExponent * screenLn2) / I;
    return 0;
}

// The Bayes forms alive, found by their buttons' ids.
static ScreenBayes *gBayesForms;
// Buttons carry an id instead of a pointer, so a click that arrives after its form was freed finds
// no match in the list.
static uint32_t gBayesNextId = 1;

// Takes the record off the list of forms before freeing it. A record whose block could not be
// allocated was never listed, and the loop then ends without a match.
static void bayesFree(UtilCleanup *u) {
    ScreenBayes *b = (ScreenBayes *)u;
    for (ScreenBayes **p = &gBayesForms; *p; p = &(*p)->nextBayes)
        if (*p == b) {
            *p = b->nextBayes;
            break;
        }
    MEMFree(&b->block);
    MEMFreePtr(u);
}

// Builds the display that replaces the form after Run, from the values the form was run with. The
// bars run from 0 to 1, the range of a probability.
static void bayesResult(ScreenBayes *b) {
    int32_t n = b->n;
    double *est = b->block, *pri = est + n + 1, *post = pri + n + 1;
    DspNode *c = dspNewVList(dspNewHList(dspNewStrLeaf(screenText(27)), dspNewStrLeaf(b->responseName)), nullptr);
    DspNode *head = dspNewHTab(dspNewNumvLeaf(1, &b->K, 6, 99, screenText(30), 8745), nullptr);
    dspAppendChild(head, dspNewNumvLeaf(1, &b->scale, 10, 99, screenText(35), 8745));
    dspAppendChild(head, dspNewNumvLeaf(1, &b->df, 5, 0, screenText(32), 8745));
    dspAppendChild(c, head);
    b->bars = DspBarCell{n, post, 0, 1, 0, 0};
    int16_t line = (int16_t)dspTextLineHeight(0);
    DspNode *tab = dspNewHTab(dspNewStvLeaf(n, b->names, dspStrListItem(3, 24), 8745), nullptr);
    dspAppendChild(tab, dspNewNumvLeaf(n, est, 10, 99, screenText(28), 8745));
    dspAppendChild(tab, dspNewNumvLeaf(n, pri, 6, 4, screenText(36), 8745));
    dspAppendChild(tab, dspNewNumvLeaf(n, post, 6, 4, screenText(37), 8745));
    dspAppendChild(tab, dspNewBarCellLeaf(Point{(int16_t)((n + 1) * line), 108}, &b->bars));
    dspAppendChild(c, dspNewPicSet(dspNewBorderRect(5, 5, 5, 5, 143, tab)));
    dspAppendChild(c, dspNewHList(dspNewStrLeaf(screenText(38)), dspNewNumLeaf(&b->noneActive, 6, 4)));
    // An integral that did not converge leaves the posteriors missing and says so.
    if (!b->converged) dspAppendChild(c, dspNewStrLeaf(screenText(39)));
    b->content = c;
}

int32_t screenBayesRun(ScreenBayes *b) {
    int32_t n = b->n;
    // 10n + 20 doubles: the first n + 1 hold a copy of the estimates, and the rest more than cover
    // the 7n + 6 that screenBayesPosterior uses.
    double *work = MEMNewDoubles((5 * n + 10) * 2, PSTR("work"));
    if (!work) return 1;
    double *est = b->block, *pri = est + n + 1, *post = pri + n + 1;
    // The estimates are copied because the calculation overwrites them with their squares, and the
    // result table still shows the originals.
    for (int32_t j = 0; j < n; j++) work[j] = est[j];
    int32_t r = screenBayesPosterior(b->K, b->scale, b->df, n, pri, work, post, &b->noneActive, work + n + 1);
    MEMFree(&work);
    // Failure to converge is not an error return: the result is shown with its note, and 1 is
    // returned only for lack of memory.
    b->converged = r == 0;
    bayesResult(b);
    // The form is hidden, not removed (a click may still be running in it), and the fixed result shown.
    dspFreezeNumvEdit(b->outline);
    dspAppendChild(b->holder, b->content);
    b->formShown = 0, b->resultShown = 1;
    return 0;
}

static int32_t bayesButton(uintptr_t id, int32_t button) {
    ScreenBayes *b = gBayesForms;
    while (b && b->id != id) b = b->nextBayes;
    if (!b) return 0;
    if (button == 2) {
        alertNoteText(PSTR("Help topic 8745: the Bayes plot of the contrasts."), nullptr, nullptr, nullptr);
        return 1;
    }
    // A form that has already run ignores further clicks, so a second result is never added.
    if (!b->formShown) return 1;
    FitReport *rep = b->record->report;
    if (screenBayesRun(b) == 1) {
        alertNoMemory();
        return 1;
    }
    // Running changes which of the two parts is shown, so the report has to be laid out again
    // before it is redrawn.
    if (rep->root) docRelayout(&rep->doc, rep->root);
    docInval(&rep->doc);
    return 1;
}

// Builds the input form with its defaults: K = 10 and a prior of 0.2 for each contrast. The
// estimates are copied from the ratios, so editing the form leaves the screening's own numbers
// alone. Nothing is calculated until Run.
static int32_t bayesPlot(FitScreen *s, ScreenEffects *e) {
    int32_t n = s->fit.nx - 1;
    ScreenBayes *b = (ScreenBayes *)utilCleanupAdd((int32_t)sizeof(ScreenBayes), (int32_t)kitFourCC("vxby"),
                                                   &s->cleanup, bayesFree);
    if (!b) return 1;
    b->block = MEMNewDoublesZero(3 * n + 3, PSTR("bpEst"));
    if (!b->block) return 1;
    b->n = n, b->K = 10, b->record = e;
    // In mode 0 the ratios are already in units of the rmse, so the error scale is 1 with the
    // fit's error degrees of freedom. In the other modes there is no such estimate, and both are
    // 0.
    b->scale = e->errorDf >= 1 && e->mode == 0 ? 1 : 0;
    b->df = e->mode == 0 ? e->errorDf : 0;
    b->names = (const unsigned char **)(s->fit.parmnames + 1);
    b->responseName = e->response->name;
    double *est = b->block, *pri = est + n + 1;
    for (int32_t j = 0; j < n; j++) est[j] = e->tRatios[j + 1], pri[j] = 0.2;
    DspNode *tab = dspNewHTab(dspNewStvLeaf(n, b->names, dspStrListItem(3, 24), 8745), nullptr);
    dspAppendChild(tab, dspNewNumvEdit(n, est, 10, 99, screenText(28), 8745, nullptr, 0));
    dspAppendChild(tab, dspNewNumvEdit(n, pri, 7, 4, screenText(29), 8745, nullptr, 0));
    dspAppendChild(tab, dspNewNumvEdit(1, &b->K, 6, 99, screenText(30), 8745, nullptr, 0));
    dspAppendChild(tab, dspNewNumvEdit(1, &b->scale, 10, 99, screenText(31), 8745, nullptr, 0));
    dspAppendChild(tab, dspNewNumvEdit(1, &b->df, 5, 0, screenText(32), 8745, nullptr, 0));
    DspNode *list = dspNewVList(dspNewStrLeaf(screenText(18)),
                                dspNewHList(dspNewStrLeaf(screenText(27)), dspNewStrLeaf(b->responseName)));
    dspAppendChild(list, tab);
    b->id = gBayesNextId++;
    // Linked in only once the block exists, so each form that a button can find has its data.
    b->nextBayes = gBayesForms;
    gBayesForms = b;
    dspAppendChild(list, dspNewHList(dspNewButLeaf(screenText(33), 1, b->id, bayesButton),
                                     dspNewButLeaf(screenText(34), 2, b->id, bayesButton)));
    b->formShown = 1;
    b->holder = dspNewVList(nullptr, nullptr);
    // Form and result each hang on their own flag; screenBayesRun swaps them by changing the two
    // bytes.
    DspNode *body = dspNewVList(dspNewIfNode(&b->formShown, dspNewBorderRect(8, 8, 8, 8, 143, list)),
                                dspNewIfNode(&b->resultShown, b->holder));
    b->outline = dspNewReveal(1, 8745, dspNewStrLeaf(screenText(17)), body);
    dspAppendChild(e->content, b->outline);
    return 0;
}

static int32_t runItem(FitScreen *s, ScreenEffects *e, int16_t item) {
    switch (item) {
        case 1: return bayesPlot(s, e);
        case 2: return pareto(s, e);
        case 3: return correlations(s, e);
        case 4: return transformTable(s, e);
        default: return 0;
    }
}

// Runs an item for one response, or for all of them when record is null, stopping at the first
// that lacks memory. The report is laid out again even then, since earlier responses may have
// gained a display. A memory failure is reported by the alert, not by the return value; 4 means
// there is no screening.
int32_t screenPopupMenu(FitReport *rep, void *record, int16_t item) {
    FitScreen *s = screenOf(rep);
    if (!s || !s->effects) return 4;
    int32_t result = 0;
    if (record) result = runItem(s, (ScreenEffects *)record, item);
    else
        for (int32_t j = 0; j < s->responseCount && result != 1; j++) result = runItem(s, &s->effects[j], item);
    if (result == 1) alertNoMemory();
    if (rep->root) docRelayout(&rep->doc, rep->root);
    docInval(&rep->doc);
    return 0;
}
