// The leverage and residual plots of a Standard Least Squares report: the
// whole model (actual by predicted) with its confidence curves, the
// residuals by predicted values, and one leverage plot per effect, each
// built by fitRegressionPlot and shown by the report's option bytes.
#include <cmath>
#include <cstddef>

#include "display/services.h"
#include "fit/core/fitlocal.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "host/services.h"
#include "numeric/colvec.h"
#include "numeric/distcentral.h"
#include "numeric/matrix.h"
#include "table/smdcell.h"
#include "table/smdedit.h"

// Turns a fit's estimates, C matrix and residuals into point pairs, axes and curve parameters,
// then hangs the finished graphs in the report. fitLeveragePlots drives the work: levBegin
// prepares the arrays, levRow fills them a row at a time, and levAxes scales the axes once the
// rows are done. The points stay in fit->leverage, while the plots and their axes belong to the
// FitPlots in r->personality2, whose presence also marks the plots as built. fitSaveLeveragePairs
// writes the same points to the table, building the plots first if need be, and
// fitLeveragePlotsFree releases the FitPlots but not the points.
enum : int16_t { plotLabels = 24049 };

// The fit's response column keeps its saved scale right before its axis,
// the layout of an axis holder.
static_assert(offsetof(StatVar, axis) - offsetof(StatVar, axisSaved) == offsetof(FitAxisHolder, axis),
              "a column's saved scale and axis form an axis holder");

// Remembers only the latest request. The result code is kept with the value, so repeating a failed
// request returns the same failure, and the starting keys of -1 match no real probability.
int32_t fitCachedQuantileF(double p, double df1, double df2, double *out) {
    static double lastP = -1, lastDf1 = -1, lastDf2 = -1, lastValue = 0;
    static int32_t lastResult = 0;
    if (p == lastP && df1 == lastDf1 && df2 == lastDf2) {
        *out = lastValue;
        return lastResult;
    }
    lastResult = quantileF(p, df1, df2, &lastValue);
    lastP = p, lastDf1 = df1, lastDf2 = df2;
    *out = lastValue;
    return lastResult;
}

// Limits that are still missing, as when no row has a point, become 0 to 1. The scale chosen is
// copied to saved so that both parts of the holder agree.
static void scaleAxis(FitAxisHolder *h, int32_t count, double lo, double hi) {
    axisInit(&h->axis);
    if (numIsMissing(lo) || numIsMissing(hi)) lo = 0, hi = 1;
    axisNiceScale(count > 0 ? count : 1, lo, hi, &h->axis);
    h->saved.scaleType = h->axis.scaleType, h->saved.orig = h->axis.orig, h->saved.width = h->axis.width;
}

// Extends lo and hi rather than resetting them, so callers start both as missing. If every value
// is missing they stay as they came.
static void rangeOf(const double *v, int32_t n, double *lo, double *hi) {
    for (int32_t i = 0; i < n; i++) {
        if (numIsMissing(v[i])) continue;
        if (numIsMissing(*lo) || v[i] < *lo) *lo = v[i];
        if (numIsMissing(*hi) || v[i] > *hi) *hi = v[i];
    }
}

// Here a can only lower lo and b can only raise hi; a missing bound on either side is passed over.
static void widenTo(double *lo, double *hi, double a, double b) {
    if (!numIsMissing(a) && (numIsMissing(*lo) || a < *lo)) *lo = a;
    if (!numIsMissing(b) && (numIsMissing(*hi) || b > *hi)) *hi = b;
}

// Adds one percent of the span at each end, so 0 to 200 becomes -2 to 202. A missing or zero-width
// range is left alone.
static void widenPercent(double *lo, double *hi) {
    if (numIsMissing(*lo) || numIsMissing(*hi) || !(*hi > *lo)) return;
    double d = (*hi - *lo) * 0.01;
    *lo -= d, *hi += d;
}

// One pass's view of the fit for placing each row's leverage points.
struct LevPass {
    FitRecord *fit;
    FitModelInfo *model;
    double *s;  // 1 / C[i][i], or 0 for a singular direction
    double yMean;
    Boolean intercept;
};

// The caller must pass a zeroed LevPass and free its s on failure too, since a failure can come
// before s is set. The point arrays belong to the fit and are allocated only if it has none yet.
static int32_t levBegin(LevPass *p, FitRecord *fit, FitModelInfo *model) {
    int32_t R = model->rowCount, nx = fit->nx, k = model->xEffectCount;
    FitLeverage *l = &fit->leverage;
    if (!l->levX) {
        l->levX = (double **)MEMNewClear(k * (int32_t)sizeof(double *), PSTR("levX"));
        l->levY = (double **)MEMNewClear(k * (int32_t)sizeof(double *), PSTR("levY"));
        if (!l->levX || !l->levY) return 1;
        l->nEffects = k;
        for (int32_t e = 1; e < k; e++) {
            // Rows start as missing, so one that the pass skips gives no point. The minimum of one
            // keeps an empty table from asking for zero doubles.
            l->levX[e] = MEMNewDoublesMissing(R > 0 ? R : 1, PSTR("levX[e]"));
            l->levY[e] = MEMNewDoublesMissing(R > 0 ? R : 1, PSTR("levY[e]"));
            if (!l->levX[e] || !l->levY[e]) return 1;
        }
    }
    p->fit = fit, p->model = model;
    p->s = MEMNewDoubles(nx, PSTR("lev s"));
    if (!p->s) return 1;
    for (int32_t i = 0; i < nx; i++) {
        double d = fit->cross[symIndex(i, i)];
        // A diagonal too small to divide by gives 0, which puts all of that regressor's points at
        // its mean instead of at huge values.
        p->s[i] = d > 1.491668147e-154 ? 1 / d : 0;
    }
    p->intercept = !fit->noIntEffective;
    // Without an intercept the points are not shifted by the mean, so the offset stays measured
    // from zero.
    p->yMean = p->intercept ? fit->summary.yMean : 0;
    return 0;
}

// z is C·x of the row's design row.
static void levRow(void *context, int32_t r, int32_t loaded, const double *, const double *z) {
    const LevPass *P = (const LevPass *)context;
    FitRecord *fit = P->fit;
    FitModelInfo *model = P->model;
    FitLeverage *l = &fit->leverage;
    const FitSummary *sum = &fit->summary;
    for (int32_t e = 1; e < model->xEffectCount; e++) {
        const MdlEffect *f = &model->effects[e];
        if (f->parmCount <= 0) continue;
        int32_t p = f->firstParm;
        double x, offset;
        if (f->kind == 2) {
            // An aliased or biased regressor has no direction of its own.
            Boolean marked = fit->bias && fit->bias[p] && fit->bias[p][0] > 0;
            // With C the inverse cross-product matrix, z[p] / C[p][p] is what is left of the
            // regressor once the others have explained their part. Adding the mean returns it to
            // the column's scale. With z[p] 0.6, C[p][p] 0.2, mean 10 and estimate 2, u is 3, x is
            // 13 and offset is 6.
            double u = marked ? 0 : z[p] * P->s[p];
            x = u + (P->intercept ? fit->means[p] : 0);
            offset = u * sum->est[p];
        } else {
            offset = 0;
            // Other effects may have several parameters, so their combined contribution to the
            // prediction serves as x. Since y is then x plus the residual, the points scatter
            // about a line of slope 1.
            for (int32_t j = 0; j < f->parmCount; j++) offset += z[p + j] * sum->levCoef[p + j];
            x = offset + P->yMean;
        }
        offset += P->yMean;
        l->levX[e][r] = x;
        // The vertical distance from the effect's line is the row's ordinary residual. A row whose
        // load result is 0 or whose residual is missing gets an x but no y.
        if (loaded > 0 && !numIsMissing(l->resid[r])) l->levY[e][r] = l->resid[r] + offset;
    }
}

// The points' ranges give each effect's axes.
static void levAxes(FitRecord *fit, FitModelInfo *model, StatVar *response, FitAxisHolder *xax, FitAxisHolder *yax) {
    int32_t R = model->rowCount;
    const FitLeverage *l = &fit->leverage;
    double miss = numMissingValue();
    for (int32_t e = 1; e < model->xEffectCount; e++) {
        const MdlEffect *f = &model->effects[e];
        double xlo = miss, xhi = miss, ylo = miss, yhi = miss;
        if (f->parmCount > 0) rangeOf(l->levX[e], R, &xlo, &xhi), rangeOf(l->levY[e], R, &ylo, &yhi);
        // The margin is taken from the points alone; the limits of the columns are joined
        // afterwards without one.
        widenPercent(&xlo, &xhi), widenPercent(&ylo, &yhi);
        widenTo(&ylo, &yhi, response->min, response->max);
        if (f->kind == 2) {
            widenTo(&xlo, &xhi, f->columns[0]->min, f->columns[0]->max);
        } else {
            Boolean complete = f->lsMeans != nullptr;
            // The least squares means widen the axis only if every cell has one; a single missing
            // mean leaves them all out.
            for (int32_t c = 0; complete && c < f->cellCount; c++) complete = !numIsMissing(f->lsMeans[c]);
            if (complete) {
                double lo = miss, hi = miss;
                rangeOf(f->lsMeans, f->cellCount, &lo, &hi);
                widenTo(&xlo, &xhi, lo, hi);
            }
            if (!numIsMissing(response->max) && !numIsMissing(response->min)) {
                // Keeps an effect with almost no spread from being stretched over the full width.
                // For a response from 0 to 100 least is 0.5, so an x range 0.2 wide gains 0.5 at
                // each end and becomes 1.2 wide.
                double least = (response->max - response->min) / 200;
                if (!numIsMissing(xlo) && xhi - xlo < least) xlo -= least, xhi += least;
            }
        }
        scaleAxis(&xax[e], R, xlo, xhi);
        scaleAxis(&yax[e], R, ylo, yhi);
    }
}

// Serves a fit whose leverages are already known, so that only the points need a pass. Returns 1
// for lack of memory or a cancel, and 2 when there are no predictions or residuals.
int32_t fitLeveragePoints(FitRecord *fit, FitModelInfo *model, StatVar *response, FitAxisHolder *xax, FitAxisHolder *yax) {
    int32_t R = model->rowCount, nx = fit->nx;
    FitLeverage *l = &fit->leverage;
    if (!l->pred || !l->resid) return 2;
    LevPass pass = {};
    double *D = MEMNewDoubles(nx * nx, PSTR("lev D")), *z = MEMNewDoubles(nx, PSTR("lev z"));
    if (!D || !z || levBegin(&pass, fit, model)) {
        MEMFree(&D), MEMFree(&z), MEMFree(&pass.s);
        return 1;
    }
    // Unpacks the symmetric matrix into a full square so that the product below can run along
    // whole rows.
    for (int32_t i = 0; i < nx; i++)
        for (int32_t j = 0; j < nx; j++) D[i * nx + j] = fit->cross[symIndex(i, j)];
    int32_t status = 0;
    for (int32_t r = 0; r < R; r++) {
        // Esc is polled on every tenth row. A cancel still goes through the frees below, but the
        // axes are not scaled.
        if (r % 10 == 0 && hostEscPressed()) {
            status = 1;
            break;
        }
        int32_t loaded = svFitLoad(model, fit->x, r);
        if (loaded < 0) continue;
        for (int32_t i = 0; i < nx; i++) z[i] = 0;
        // Builds C·x by adding a multiple of one row of D for each non-zero design entry. Rows can
        // stand in for columns because D is symmetric.
        for (int32_t c = 0; c < nx; c++)
            if (fit->x[c] != 0)
                for (int32_t i = 0; i < nx; i++) z[i] += D[c * nx + i] * fit->x[c];
        levRow(&pass, r, loaded, fit->x, z);
    }
    MEMFree(&D), MEMFree(&z), MEMFree(&pass.s);
    if (status) return status;
    levAxes(fit, model, response, xax, yax);
    return 0;
}

// The leverages and the points in one pass over the rows: both need each
// row's design row and its product with C.
static int32_t leveragesAndPoints(FitRecord *fit, FitModelInfo *model, const double *weights, const int32_t *freqs,
                                  const double *y, StatVar *response, FitAxisHolder *xax, FitAxisHolder *yax) {
    LevPass pass = {};
    if (levBegin(&pass, fit, model)) {
        MEMFree(&pass.s);
        return 1;
    }
    // levRow runs inside this visit and reads pass through the context pointer. The axes must wait
    // until it ends, since they need the range of all the points.
    int32_t result = fitLeveragesVisit(fit, model, weights, freqs, y, levRow, &pass);
    MEMFree(&pass.s);
    if (!result) levAxes(fit, model, response, xax, yax);
    return result;
}

// Records the parent and the conditional node so that fitLeveragePlotsFree can take the graph out
// again. Without a graph both stay unset.
static void hang(FitRegPlot *p, DspNode *parent, const uint8_t *flag, Boolean first) {
    if (!p->graph) return;
    p->parent = parent;
    p->shown = dspNewIfNode(flag, p->graph);
    if (first) dspPrependChild(parent, p->shown);
    else dspAppendChild(parent, p->shown);
}

// Does its work once: with personality2 already set, or no fit, it returns 0 at once. From here on
// y is a buffer of its own that each way out must free.
int32_t fitLeveragePlots(FitReport *r) {
    FitRecord *fit = (FitRecord *)r->personality;
    FitRun *run = &r->run;
    FitModelInfo *m = &run->model;
    if (!fit || r->personality2) return 0;
    // The responses come last among the columns, so with 5 columns and 1 response this is index 4.
    StatVar *response = &run->columns[run->columnCount - run->yCount];
    int32_t k = m->xEffectCount, R = m->rowCount, nx = fit->nx;
    double *y = fitRunColumnValues(m, response->column);
    if (!y) return 1;
    sbSetText(PSTR("Residuals"));
    FitPlots *P = (FitPlots *)MEMNewClear((int32_t)sizeof(FitPlots), PSTR("fitview"));
    if (!P) {
        MEMFree(&y);
        return 1;
    }
    // Stored before the arrays are allocated, so that fitLeveragePlotsFree can reach whatever a
    // failure part way leaves behind.
    r->personality2 = P;
    P->effectCount = k;
    // Effects use slots 1 to k - 1, the whole model slot k and the residuals slot k + 1. With k =
    // 4 the effects are 1 to 3, and slots 4 and 5 hold the other two.
    P->plots = (FitRegPlot *)MEMNewClear((k + 2) * (int32_t)sizeof(FitRegPlot), PSTR("fitview"));
    P->xax = (FitAxisHolder *)MEMNewClear(k * (int32_t)sizeof(FitAxisHolder), PSTR("xax"));
    P->yax = (FitAxisHolder *)MEMNewClear(k * (int32_t)sizeof(FitAxisHolder), PSTR("yax"));
    P->w = MEMNewDoubles(nx, PSTR("levCoef"));
    if (!P->plots || !P->xax || !P->yax || !P->w) {
        MEMFree(&y);
        return 1;
    }
    int32_t result;
    if (fit->leverage.h) {
        result = fitLeveragePoints(fit, m, response, P->xax, P->yax);
    } else if ((result = leveragesAndPoints(fit, m, run->weights, run->freqs, y, response, P->xax, P->yax))) {
        // As when the leverages fail alone: no plots yet, so a later ask tries again.
        MEMFree(&P->plots), MEMFree(&P->xax), MEMFree(&P->yax), MEMFree(&P->w);
        MEMFree(&r->personality2);
    }
    if (result) {
        MEMFree(&y);
        return result;
    }
    sbSetText(PSTR("Plot Calc"));
    // C·μ and μ'·C·μ give the variance of the fit at the means and its
    // covariance with each parameter.
    symMulMat(fit->cross, fit->means, P->w, nx, 1);
    P->q = vecDot(fit->means, P->w, nx);
    FitSummary *s = &fit->summary;
    double miss = numMissingValue(), F = miss, t = fit->tCrit;
    Boolean tOk = !numIsMissing(t) && t > 0;
    fitCachedQuantileF(0.95, s->dfModel, s->dfError, &F);
    // Multiplying g by mult squared cancels t and leaves F · rmse² / msModel, the 5% critical F
    // over the model's own F ratio. A critical value of 4 against a ratio of 8 gives 0.5, and a
    // value of 1 marks a model exactly at the 5% level. Without a usable t, F or mean square g
    // stays missing.
    double g = !numIsMissing(s->msModel) && s->msModel > 0 && tOk && !numIsMissing(F) ? F / (s->msModel * t * t) : miss;
    Boolean intercept = !fit->noInt;
    double centre = intercept ? s->yMean : 0, mult = s->rmse * t;
    const uint8_t *display = &r->optionStates[1 + 5];
    const FitLeverage *l = &fit->leverage;

    double lo = miss, hi = miss;
    rangeOf(l->pred, R, &lo, &hi);
    widenTo(&lo, &hi, response->min, response->max);
    // The whole-model plot and the residual plot share this axis, so a row has the same horizontal
    // place in both.
    scaleAxis(&P->predAxis, R, lo, hi);
    double whole[6] = {P->q, 0, g, centre, 1, mult};
    // This cast depends on the layout asserted at the top. The vertical axis is therefore the
    // response column's own, not one held by P.
    FitAxisHolder *yHolder = (FitAxisHolder *)&response->axisSaved;
    result = fitRegressionPlot(l->pred, y, l->pred, whole, R, centre, s->yMean, &P->predAxis, yHolder, response->name,
                               response->name, &P->plots[k], display, &r->doc, 3700);
    // Hung before the result is tested, so a graph made by a call that then failed still has its
    // place in the tree.
    hang(&P->plots[k], r->wholeModelPage, &r->optionStates[1 + 1], 1);
    if (!result) {
        lo = hi = miss;
        rangeOf(l->resid, R, &lo, &hi);
        scaleAxis(&P->residAxis, R, lo, hi);
        result = fitRegressionPlot(l->pred, l->resid, nullptr, nullptr, R, 0, 0, &P->predAxis, &P->residAxis,
                                   response->name, dspStrListItem(plotLabels, 3), &P->plots[k + 1], display, &r->doc,
                                   3700);
        hang(&P->plots[k + 1], r->wholeModelPage, &r->optionStates[1 + 2], 0);
    }
    for (int32_t e = 1; e < k && !result; e++) {
        MdlEffect *f = &m->effects[e];
        if (f->parmCount <= 0 || !l->levX || !l->levX[e]) continue;
        int32_t p = f->firstParm;
        double prm[6], x0;
        if (f->kind == 2) {
            // A regressor is plotted on its own scale, so its curve takes the matching entries of
            // C and its estimate as the slope, centred on the regressor's mean.
            prm[0] = P->q, prm[1] = P->w[p], prm[2] = fit->cross[symIndex(p, p)], prm[3] = s->yMean;
            prm[4] = s->est[p], prm[5] = mult, x0 = fit->means[p];
        } else {
            sbSetText(PSTR("zqf"));
            double Fe = miss, SS = fit->tests.partSS ? fit->tests.partSS[e] : miss;
            int32_t df = fit->tests.partDF ? fit->tests.partDF[e] : 0;
            fitCachedQuantileF(0.95, df, s->dfError, &Fe);
            // The same reduction as for g, with SS / df as the effect's mean square. For SS 30, df
            // 3, Fe 2.7 and t 2 it gives 0.1 · 2.7 / 4 = 0.0675.
            double ge = !numIsMissing(SS) && SS > 0 && tOk && !numIsMissing(Fe) ? df / SS * Fe / (t * t) : miss;
            sbSetText(PSTR("Plot Calc"));
            // The slope is 1 because levRow places y at x plus the residual; it drops to 0 when
            // the effect has no usable test.
            prm[0] = P->q, prm[1] = 0, prm[2] = ge, prm[3] = s->yMean, prm[4] = numIsMissing(ge) ? 0 : 1, prm[5] = mult;
            x0 = s->yMean;
        }
        result = fitRegressionPlot(l->levX[e], l->levY[e], nullptr, prm, R, x0, s->yMean, &P->xax[e], &P->yax[e],
                                   f->name, response->name, &P->plots[e], display, &r->doc, 3710);
        hang(&P->plots[e], f->detailNode, &r->optionStates[1 + 3], 1);
        // Esc keeps the plots built so far and is not itself reported as an error.
        if (hostEscPressed()) break;
    }
    MEMFree(&y);
    docRelayout(&r->doc, r->root);
    return result;
}

// Also accepts a FitPlots that was only partly allocated, hence the null tests on each array.
void fitLeveragePlotsFree(FitReport *r) {
    FitPlots *P = (FitPlots *)r->personality2;
    if (!P) return;
    // The plots leave the tree before their axes go, so that no leaf
    // hears of an axis that is no longer there.
    for (int32_t i = 0; P->plots && i < P->effectCount + 2; i++) {
        FitRegPlot *p = &P->plots[i];
        // A hung graph is reached through its conditional node; one that was never hung has no
        // parent and is disposed of directly.
        if (p->shown) dspRemoveChild(p->parent, p->shown);
        else if (p->graph) dspDispose(p->graph);
        fitRegressionPlotFree(p);
    }
    for (int32_t e = 0; e < P->effectCount; e++) {
        if (P->xax) axisRemoveAllDependents(&P->xax[e].axis);
        if (P->yax) axisRemoveAllDependents(&P->yax[e].axis);
    }
    axisRemoveAllDependents(&P->predAxis.axis), axisRemoveAllDependents(&P->residAxis.axis);
    MEMFree(&P->plots), MEMFree(&P->xax), MEMFree(&P->yax), MEMFree(&P->w);
    MEMFree(&r->personality2);
}

// "X Leverage of A for Y": the letter, the label, at most 12 characters of
// the effect's name, " for " and the response, the whole at most 31.
static SmdVar *pairColumn(FitModelInfo *model, char axis, const unsigned char *effect, const unsigned char *yName,
                          const double *values) {
    SmdTable *t = model->table;
    Str255 name;
    // Byte 0 holds the length, so the name starts as the one letter, and lowering that byte later
    // is enough to cut the text.
    name[0] = 1, name[1] = (unsigned char)axis;
    pstrAppend(name, dspStrListItem(plotLabels, 22));
    Str255 e;
    pstrCopy(effect, e);
    // Cut before joining, so that a long effect name still leaves room for the response's within
    // the 31 characters.
    if (e[0] > 12) e[0] = 12;
    pstrAppend(name, e), pstrAppend(name, PSTR(" for ")), pstrAppend(name, yName);
    if (name[0] > 31) name[0] = 31;
    SmdVar *v = smdVarNew(t, name, 8, smdNumeric, 0, 0);
    if (!v) return nullptr;
    smdAddVar(t, v, -1);
    // Null covers both a column that could not be made and values that could not be stored; the
    // caller turns either into 1.
    return fitSaveRunValues(model, v, values) ? nullptr : v;
}

// Returns 0 with nothing saved when there is no fit, when fitRowsFollow says no, or when there are
// no points. An error from building the plots is passed on, and a column that fails ends the run
// with 1, leaving the earlier pairs in the table.
int32_t fitSaveLeveragePairs(FitReport *r) {
    FitRecord *fit = (FitRecord *)r->personality;
    if (!fit || !fitRowsFollow(&r->run.model)) return 0;
    if (!r->personality2) {
        int32_t result = fitLeveragePlots(r);
        if (result) return result;
    }
    const FitLeverage *l = &fit->leverage;
    if (!l->levX) return 0;
    sbSetText(PSTR("Saving Leverages"));
    FitRun *run = &r->run;
    const unsigned char *yName = run->columns[run->columnCount - run->yCount].name;
    // nEffects is the count the point arrays were allocated with, so it bounds them exactly.
    for (int32_t e = 1; e < l->nEffects; e++) {
        if (!l->levX[e] || !l->levY[e] || run->model.effects[e].parmCount <= 0) continue;
        const unsigned char *name = run->model.effects[e].name;
        if (!pairColumn(&run->model, 'X', name, yName, l->levX[e]) ||
            !pairColumn(&run->model, 'Y', name, yName, l->levY[e]))
            return 1;
    }
    return 0;
}
