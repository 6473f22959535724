// The nonlinear fit's report once the engine has converged: the summary
// of fit and parameter estimates, the plot of the data with the curve,
// the correlation of the estimates; then the profile limits of each
// parameter, the SSE over a grid of parameter values as a new table, and
// the mean and individual limits of the prediction saved as columns.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "fit/personalities/nonlinear/nlin.h"
#include "display/axisleaf.h"
#include "display/ctlleaf.h"
#include "display/dsplist.h"
#include "display/dspnode.h"
#include "display/dspoutline.h"
#include "display/dsptext.h"
#include "display/editleaf.h"
#include "display/plotleaf.h"
#include "display/tableleaf.h"
#include "fit/core/services.h"
#include "formula/services.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/progress.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "kit/quickdraw.h"
#include "numeric/distcentral.h"
#include "numeric/distnoncentral.h"
#include "numeric/matrix.h"
#include "numeric/profile.h"
#include "numeric/spline.h"
#include "shell/docs.h"
#include "shell/textwin.h"
#include "table/rowstate.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/svdview.h"

// Turns a converged fit into estimates, a plot and correlations, and then uses the same state for
// profile limits, an SSE grid and saved prediction limits. The report copies the parameters and
// the SSE out first, because the profile search and the grid both move the working values and must
// put them back. The working matrix is packed and symmetric, with a gradient row below its first p
// rows; standard errors, correlations and saved limits all read it as the report left it. Profile
// limits and saved limits require a finished report, while the grid can also start from the
// current parameter values.
static inline double Mx(const NlinReport *r, int32_t i, int32_t j) { return r->cross[symIndex(i, j)]; }

// ---- the report ------------------------------------------------------------------------

static void statistics(NlinReport *r) {
    int32_t p = r->p;
    r->reportMade = 1;
    for (int32_t k = 0; k < p; k++) r->est[k] = r->beta[k];
    r->sseReport = r->sse;
    // Parameters counted in r->unsolved give their degree of freedom back: 30 rows and 4
    // parameters with 1 unsolved leave 27. Below 1 the MSE and its root are missing, which also
    // avoids dividing by zero.
    r->dfe = r->rowsUsed - p + r->unsolved;
    if (r->dfe < 1) {
        r->mse = r->rmse = numMissingValue();
    } else {
        r->mse = r->sse / r->dfe;
        r->rmse = std::sqrt(r->mse);
    }
    // With the log-likelihood box on, the matrix is used unscaled; otherwise the MSE scales it. A
    // diagonal of 0.04 with an MSE of 2.25 gives a variance of 0.09 and a standard error of 0.3.
    double scale = r->boxes[nlinBoxLogLik] ? 1.0 : r->mse;
    for (int32_t k = 0; k < p; k++) {
        if (numIsMissing(scale)) r->se[k] = numMissingValue();
        else {
            double v = Mx(r, k, k) * scale;
            // A diagonal that is zero or negative gives a standard error of 0, not the root of a
            // negative number.
            r->se[k] = v > 0 ? std::sqrt(v) : 0.0;
        }
        // Limits from an earlier fit would not belong to these estimates, so they are cleared
        // until nlinConfidenceLimits fills them again.
        r->lower[k] = r->upper[k] = numMissingValue();
    }
}

static DspNode *oneRow(const void *value, int16_t width, int16_t decimals, const unsigned char *heading) {
    return dspNewNumvLeaf(1, value, width, decimals, heading, 0);
}

// Runs once per report window. The leaves point at the report's own fields, so a later convergence
// only needs a redraw; a second run would add another button and another section.
static void buildSection(NlinReport *r) {
    dspAppendChild(r->buttonList, dspNewButLeaf(nlinText(153), 5, r->doc.serial, nlinButton));
    DspNode *fit = dspNewHTab(oneRow(&r->sseReport, 12, 99, nlinText(55)), oneRow(&r->dfe, 6, -2, nlinText(174)));
    dspAppendChild(fit, oneRow(&r->mse, 9, 99, nlinText(175)));
    dspAppendChild(fit, oneRow(&r->rmse, 9, 99, nlinText(176)));
    int32_t p = r->p;
    DspNode *est = dspNewHTab(dspNewStvLeaf(p, r->namePtr, nlinText(177), 0),
                              dspNewNumvLeaf(p, r->est, 12, 99, nlinText(26), 0));
    dspAppendChild(est, dspNewNumvLeaf(p, r->se, 10, 99, nlinText(178), 0));
    dspAppendChild(est, dspNewNumvLeaf(p, r->lower, 10, 99, nlinText(179), 0));
    dspAppendChild(est, dspNewNumvLeaf(p, r->upper, 10, 99, nlinText(180), 0));
    DspNode *body = dspNewVList(dspNewBorderRect(20, 0, 0, 8, 0, fit), est);
    r->reportSection = dspNewReveal(1, 8008, dspNewStrLeafTitle(nlinText(173)), body);
    dspAppendChild(r->root, r->reportSection);
}

// Divides each element by the roots of its two diagonals, so the MSE would cancel and is not
// needed. Diagonals of 4 and 9 with an element of 3 give 3 / (2 * 3) = 0.5. A diagonal that is not
// positive makes its correlations missing.
static void correlations(NlinReport *r) {
    int32_t p = r->p;
    // Allocated once and then refilled in place, because the matrix leaf keeps showing this array.
    // The packed lower triangle needs 6 places for 3 parameters.
    if (!r->corr) r->corr = MEMNewDoublesMissing(p * (p + 1) / 2, PSTR("CorrB"));
    if (!r->corr) return;
    for (int32_t i = 0; i < p; i++) {
        double si = Mx(r, i, i) > 0 ? std::sqrt(Mx(r, i, i)) : 0.0;
        for (int32_t j = 0; j <= i; j++) {
            double sj = Mx(r, j, j) > 0 ? std::sqrt(Mx(r, j, j)) : 0.0;
            r->corr[symIndex(i, j)] = si * sj > 0 ? Mx(r, i, j) / (si * sj) : numMissingValue();
        }
    }
    if (!r->corrSection) {
        r->corrLeaf = dspNewMtxLeaf(p, p, 115, r->corr, 7, 4, PSTR(""), r->namePtr, r->namePtr, 8011);
        r->corrSection = dspNewReveal(0, 8011, dspNewStrLeafTitle(nlinText(152)), r->corrLeaf);
        dspAppendChild(r->root, r->corrSection);
    }
}

// The statistics come first, since the sections display them. nlinPlot may decline to draw, and
// its result is ignored so that the correlations still appear.
void nlinReport(NlinReport *r) {
    statistics(r);
    if (!r->reportSection) buildSection(r);
    nlinPlot(r);
    correlations(r);
    docInval(&r->doc);
    MEMCheckAll();
}

// ---- the plot ------------------------------------------------------------------------------

static void curvePoint(double x, double *values, void *context, void *) {
    values[0] = nlinModelAt(static_cast<NlinReport *>(context), x);
}

// Finds the single column the model formula refers to. With none, or with two or more, it returns
// null, so only a model in one variable gets a plot.
static SmdVar *plotColumn(NlinReport *r) {
    SmdTable *t = r->table;
    SmdVar *found = nullptr;
    int32_t n = smdGetColCount(t);
    for (int32_t k = 0; k < n; k++) {
        SmdVar *v = smdGetVar(t, k);
        if (exprColumnRefCount(r->modelRec, v) <= 0) continue;
        if (found) return nullptr;
        found = v;
    }
    return found;
}

void nlinRemovePlot(NlinReport *r) {
    if (r->plotSection) dspRemoveChild(r->root, r->plotSection);
    axisRemoveAllDependents(&r->xAxis);
    axisRemoveAllDependents(&r->yAxis);
    r->plotSection = nullptr;
    r->frame = nullptr;
}

// Returns 0 when the plot is drawn, 1 when memory or the graph failed, and 2 when there is nothing
// that can be plotted.
int32_t nlinPlot(NlinReport *r) {
    if (!r->response || !r->modelRec) return 2;
    SmdVar *x = plotColumn(r);
    if (!x) return 2;
    // The old markers and line were given xv, yv and curve, so their section has to go before
    // those arrays are freed below.
    nlinRemovePlot(r);
    r->xColumn = x;
    pstrCopyMax(smdVarName(x), r->xName, 39);
    SmdTable *t = r->table;
    int32_t n = smdGetRowCount(t);
    MEMFree(&r->xv);
    MEMFree(&r->yv);
    MEMFree(&r->curve);
    // At least one element is requested even for an empty table. The missing minimum then ends the
    // work below.
    r->xv = MEMNewDoublesMissing(n > 0 ? n : 1, PSTR("xv"));
    r->yv = MEMNewDoublesMissing(n > 0 ? n : 1, PSTR("yv"));
    r->curve = MEMNewDoublesMissing(2 * 64, PSTR("xPlot"));
    if (!r->xv || !r->yv || !r->curve) return 1;
    for (int32_t row = 0; row < n; row++) {
        smdVarValue(t, x, row, &r->xv[row]);
        smdVarValue(t, r->response, row, &r->yv[row]);
    }
    r->plotRows = n;
    double x0 = vecMinNonMissing(r->xv, n), x1 = vecMaxNonMissing(r->xv, n);
    double y0 = vecMinNonMissing(r->yv, n), y1 = vecMaxNonMissing(r->yv, n);
    if (numIsMissing(x0) || numIsMissing(y0)) return 2;
    // The curve can leave the data's range; the Y axis holds both.
    std::memset(&r->xAxis, 0, sizeof r->xAxis);
    std::memset(&r->yAxis, 0, sizeof r->yAxis);
    axisNiceScale(n, x0, x1, &r->xAxis);
    double xw = r->xAxis.width;
    int16_t links[64];
    double scratch[64 * 2], xs[64], ys[64];
    axisNiceScale(n, y0, y1, &r->yAxis);
    // A flat response can leave no axis width. The fallback of 1 keeps the tolerance above zero
    // and the ratio xw / yw finite.
    double yw = r->yAxis.width > 0 ? r->yAxis.width : 1.0;
    if (!(xw > 0)) xw = x1 > x0 ? x1 - x0 : 1.0;
    // The sizes are fractions of the axis widths, so the point spacing does not depend on the
    // units of the data: an xw of 100 passes 12.5 and 0.1.
    int32_t count = vecBisectCurve(50, 1, x0, x1, 0.01 * yw, xw / 8, xw / 1000, xw / yw, r, nullptr, curvePoint, links,
                                   scratch, xs, ys);
    // A negative count is used by its size, so the points found are still drawn. The cap of 64
    // matches xs, ys and each half of r->curve.
    if (count < 0) count = -count;
    if (count > 64) count = 64;
    r->curveN = count;
    std::memcpy(r->curve, xs, sizeof(double) * (size_t)count);
    // The y values start at 64 whatever the count is, and the line leaf is given the same offset.
    std::memcpy(r->curve + 64, ys, sizeof(double) * (size_t)count);
    DspNode *markers = dspNewMarkFLeafXY(n, r->xv, r->yv, &r->xAxis, &r->yAxis);
    if (markers) dspMarkFAttachTable(markers, &r->doc);
    DspNode *line = dspNewLineLeaf(count, r->curve, r->curve + 64, &r->xAxis, &r->yAxis, 32771);
    DspNode *graph = nullptr;
    dspNewXYGraph(&r->xAxis, &r->yAxis, dspNewStrLeaf(r->xName), dspNewVStrLeaf(r->responseName), 8009, &r->frame,
                  &graph);
    if (!r->frame || !graph) return 1;
    dspAppendChild(r->frame, markers);
    dspAppendChild(r->frame, line);
    r->plotSection = dspNewReveal(1, 8009, dspNewStrLeafTitle(nlinText(151)), graph);
    // The plot sits after the estimates, before the correlations.
    if (r->corrSection) {
        // Unlinked and not removed, because the same node goes back in after the plot and
        // r->corrSection still refers to it.
        dspUnlinkChild(r->root, r->corrSection);
        dspAppendChild(r->root, r->plotSection);
        dspAppendChild(r->root, r->corrSection);
    } else {
        dspAppendChild(r->root, r->plotSection);
    }
    return 0;
}

// ---- profile confidence limits ------------------------------------------------------------------

static double profileObjective(void *context, int32_t *code) {
    NlinReport *r = static_cast<NlinReport *>(context);
    // The search changes r->beta directly. The formulas must receive the trial values before the
    // SSE is computed, or it would belong to the previous trial.
    nlinSetParameters(r);
    *code = nlinComputeSSE(r);
    return r->sse;
}

// Turns the accumulated sums into derivatives of the objective. For least squares the matrix is
// doubled and the gradient row multiplied by -2, so a sum of 3 becomes 6 and a gradient term of 5
// becomes -10; with a loss function only the gradient's sign changes. This overwrites r->cross,
// which is why nlinConfidenceLimits keeps a copy.
static int32_t profileDerivs(void *context) {
    NlinReport *r = static_cast<NlinReport *>(context);
    int32_t rc = nlinAccumulate(r);
    if (rc) return rc;
    int32_t p = r->p;
    double *row = r->cross + symIndex(p, 0);
    if (!r->useLoss) {
        for (int32_t i = 0; i < p; i++)
            for (int32_t j = 0; j <= i; j++) r->cross[symIndex(i, j)] *= 2;
        for (int32_t j = 0; j < p; j++) row[j] *= -2;
    } else {
        for (int32_t j = 0; j < p; j++) row[j] = -row[j];
    }
    return 0;
}

// Called back by the search to report its progress. The iteration goes to the panel's Iteration
// row, and the text reaches the log only when the log box is on and its window exists.
static void profileProgress(void *context, ConstStr255Param text) {
    NlinReport *r = static_cast<NlinReport *>(context);
    r->current[nlinIter] = r->ciIter;
    nlinShowCurrent(r);
    Str255 s;
    pstrCopy(PSTR("PLCI   iter="), s);
    pstrAppendLong(s, r->ciIter);
    pstrAppend(s, PSTR(" "));
    pstrAppend(s, text);
    pstrCopyMax(s, r->status[0], 79);
    if (r->statusLeaf) dspInvalNode(r->statusLeaf);
    if (r->boxes[nlinBoxLog] && r->logWindow) {
        logAppendPString(r->logWindow, text);
        logAppendChar(r->logWindow, 13);
    }
}

static void restoreEstimates(NlinReport *r) {
    for (int32_t k = 0; k < r->p; k++) r->beta[k] = r->est[k];
}

// For each parameter, searches below and then above the estimate for the value at which the
// objective reaches the goal, with the search free to move the others. It returns 0 also when no
// report exists or the goal cannot be formed, so 0 does not prove that limits were found.
int32_t nlinConfidenceLimits(NlinReport *r) {
    if (!r->reportMade) return 0;
    // Room for the packed matrix with its gradient row: for 3 parameters 10 numbers, 6 for the
    // matrix and 4 for the row below it.
    int32_t p = r->p, nM = (p + 1) * (p + 2) / 2;
    MEMFree(&r->ciWork);
    r->ciWork = MEMNewDoublesZero(p + nM, PSTR("r"));
    if (!r->ciWork) return 1;
    double *dir = r->ciWork, *copy = r->ciWork + p;
    std::memcpy(copy, r->cross, sizeof(double) * (size_t)nM);
    double goal;
    // Here the objective is a negative log-likelihood, so half the quantile is added: a q of 3.84
    // raises the goal by 1.92.
    if (r->boxes[nlinBoxLogLik]) {
        double q = 0;
        if (quantileGamma(1 - r->alpha, 1, &q) != 0 || !(q >= 0)) {
            alertMessage(nlinText(150));
            return 0;
        }
        goal = r->sseReport + q / 2;  // q: the one-df chi-square quantile
    } else {
        // The error df of the report itself, so limits and report agree.
        double f = 0;
        if (r->dfe < 1 || numIsMissing(r->mse) || quantileFNc(1 - r->alpha, 1, r->dfe, 0, &f) != 0) {
            alertMessage(nlinText(150));
            return 0;
        }
        // With an SSE of 54 on 27 degrees of freedom the MSE is 2, and an F quantile of 4.21 gives
        // a goal of 62.42.
        goal = r->sseReport + f * r->mse;
    }
    r->sseShow[1] = goal;
    ProgressRec *prog = nullptr;
    progressOpen(&prog, PSTR("Profile Confid Limits"), 2 * p);
    int32_t count = r->boxes[nlinBoxLog] && (appModifierCode() & 4) ? -p : p;
    // ciNoData is cleared once here and tested once after the loops, so trouble in several
    // searches brings a single alert.
    r->ciSearching = 1, r->ciNoData = 0;
    for (int32_t i = 0; i < p; i++) {
        for (int32_t side = -1; side <= 1; side += 2) {
            // The direction is a unit vector that selects the parameter: 0 1 0 for the second of
            // three. It is rebuilt for each side because the search gets it writable.
            std::memset(dir, 0, sizeof(double) * (size_t)p);
            dir[i] = 1;
            r->side = side;
            Str255 text;
            pstrCopy(PSTR("CL "), text);
            pstrAppend(text, r->names[i]);
            pstrAppend(text, nlinText(side < 0 ? 165 : 166));
            pstrCopyMax(text, r->status[2], 79);
            if (r->logWindow) {
                logAppendPString(r->logWindow, text);
                logAppendChar(r->logWindow, 13);
            }
            if (prog && progressUpdate(prog, 2 * i + (side > 0), text)) break;
            r->ciIter = 0;
            double *gradient = r->cross + symIndex(p, 0);
            int32_t rc = ZPRCI(r, profileObjective, profileDerivs, profileProgress, count, &r->ciIter, r->beta,
                               gradient, r->cross, dir, goal, r->sseReport, r->limits[nlinCL],
                               (int32_t)r->limits[nlinIter], side);
            // Only a successful search stores its limit. After a failure the entry keeps its
            // earlier value, which is missing if no search has succeeded since the report.
            if (rc == 0) (side < 0 ? r->lower : r->upper)[i] = r->beta[i];
            // Every search, failed or not, starts the next from the estimates.
            restoreEstimates(r);
            if (r->reportSection) dspInvalNode(r->reportSection);
        }
    }
    r->status[2][0] = 0;
    r->ciSearching = 0;
    if (r->ciNoData) nlinNoDataAlert(r, p);
    // nlinSaveLimits reads this matrix later, so the derivatives left by the last search must not
    // stay in it. The SSE, the parameters and the values in the formulas go back to those of the
    // report as well.
    std::memcpy(r->cross, copy, sizeof(double) * (size_t)nM);
    r->sse = r->sseReport;
    r->sseShow[0] = r->sse;
    restoreEstimates(r);
    nlinSetParameters(r);
    progressClose(&prog);
    MEMFree(&r->ciWork);
    return 0;
}

// ---- the SSE grid ------------------------------------------------------------------------------

static int32_t gridGo(uintptr_t serial, int32_t) {
    DocRecord *d = nullptr;
    if (docFindSerial(serial, kitFourCC("vxnf"), nullptr, &d) != 0 || !d || d->closeProc != nlinClose) return 0;
    nlinGridOutput(reinterpret_cast<NlinReport *>(d));
    return 0;
}

int32_t nlinGridDialog(NlinReport *r) {
    int32_t p = r->p;
    // nlinGridOutput uses fixed arrays with room for eight parameters, so a larger model must be
    // turned away here.
    if (p > 8) return 2;
    MEMFree(&r->gridSpec);
    // Four blocks of p numbers: minimum, maximum, point count and step. The step has no field in
    // the dialog and is worked out by nlinGridOutput.
    r->gridSpec = MEMNewDoublesMissing(4 * p, PSTR("betaDlg"));
    if (!r->gridSpec) return 1;
    double *lo = r->gridSpec, *hi = lo + p, *pts = hi + p;
    for (int32_t i = 0; i < p; i++) {
        if (r->reportMade && !numIsMissing(r->se[i])) {
            // Proposes 2.5 standard errors each way: an estimate of 10 with an error of 2 gives 5
            // to 15.
            double h = 2.5 * r->se[i];
            lo[i] = r->est[i] - h;
            hi[i] = r->est[i] + h;
            // The first two parameters get 11 points and the others 3, so three parameters make 11
            // * 11 * 3 = 363 rows. Odd counts put the estimate itself on the grid, where the
            // output can mark it. A zero error leaves a single point.
            pts[i] = h == 0 ? 1 : (i < 2 ? 11 : 3);
        } else {
            // The point count stays missing here, and nlinGridOutput reads that as 1.
            lo[i] = hi[i] = r->beta[i];
        }
    }
    DspNode *tab = dspNewHTab(dspNewStvLeaf(p, r->namePtr, PSTR("Parameter"), 0),
                              dspNewNumvEdit(p, lo, 12, 99, PSTR("Min"), 0, nullptr, 0));
    dspAppendChild(tab, dspNewNumvEdit(p, hi, 12, 99, PSTR("Max"), 0, nullptr, 0));
    dspAppendChild(tab, dspNewNumvEdit(p, pts, 12, 99, PSTR("N Points"), 0, nullptr, 0));
    DspNode *body = dspNewVList(tab, dspNewButLeaf(PSTR("Go"), 1, r->doc.serial, gridGo));
    r->gridSection = dspNewReveal(1, 8010, dspNewStrLeafTitle(PSTR("Specify Grid for Output")), body);
    dspAppendChild(r->root, r->gridSection);
    docInval(&r->doc);
    return 0;
}

// A column the table refuses is disposed of here. One that is returned belongs to the table, so
// the caller only has to dispose of the table on failure.
static SmdVar *newNumber(SmdTable *t, ConstStr255Param name) {
    SmdVar *v = smdVarNew(t, name, 8, smdNumeric, 0, 0);
    if (v && smdAddVar(t, v, -1) < 0) {
        smdVarDispose(v);
        return nullptr;
    }
    return v;
}

// The most grid points one output may have: the product is checked in
// 64 bits before a table of that many rows is asked for.
enum : int64_t { nlinGridMaxRows = 10000000 };

// Fills a new table with one row per grid point, holding the parameter values and their SSE. The
// specification is checked before the section is taken down, so after an alert the fields are
// still there to correct.
int32_t nlinGridOutput(NlinReport *r) {
    int32_t p = r->p;
    if (!r->gridSpec) return 2;
    double *lo = r->gridSpec, *hi = lo + p, *pts = hi + p, *step = pts + p;
    int16_t limits[8], index[8] = {0};
    int64_t total = 1;
    for (int32_t i = 0; i < p; i++) {
        double v = pts[i];
        // A missing count or one below 1 becomes 1, and fractions are cut off below, so 2.9 gives
        // 2 points.
        if (numIsMissing(v) || v < 1) v = 1;
        if (numIsMissing(lo[i]) || numIsMissing(hi[i]) || v >= 1001) {
            alertMessage(PSTR("Faulty Grid Specification"));
            return 2;
        }
        int32_t n = (int32_t)v;
        if (n == 1) {
            // A single point sits midway: 4 and 6 give 5.
            lo[i] = hi[i] = (lo[i] + hi[i]) / 2;
            step[i] = 0;
        } else {
            // Both ends are on the grid: 5 to 15 in 11 points gives a step of 1.
            step[i] = (hi[i] - lo[i]) / (n - 1);
        }
        limits[i] = (int16_t)n;
        total *= n;
    }
    if (total > nlinGridMaxRows) {
        alertMessage(PSTR("Faulty Grid Specification"));
        return 2;
    }
    sbSetText(PSTR("Nlin Grid Save"));
    // The edit fields point into r->gridSpec, so the section goes now; the numbers are still used
    // by the loop and are freed at the end.
    dspRemoveChild(r->root, r->gridSection);
    r->gridSection = nullptr;
    docInval(&r->doc);
    int32_t rows = (int32_t)total;
    SmdTable *t = smdNew(p + 1, rows);
    if (!t) return 1;
    SmdVar *cols[9];
    for (int32_t i = 0; i <= p; i++) {
        cols[i] = newNumber(t, i < p ? r->names[i] : PSTR("SSE"));
        if (!cols[i]) {
            smdDispose(t);
            return 1;
        }
    }
    smdAppendRows(t, rows);
    uint16_t *states = smdGetRowStates(t);
    double saved[9];
    // These may differ from the estimates when the fit has moved on or has no report, so the
    // current values are what gets put back.
    std::memcpy(saved, r->beta, sizeof(double) * (size_t)p);
    ProgressRec *prog = nullptr;
    progressOpen(&prog, PSTR("SSE Grid Output"), rows);
    for (int32_t k = 0; k < rows; k++) {
        char text[64];
        snprintf(text, sizeof text, "Grid Point %d of %d ", (int)(k + 1), (int)rows);
        Str255 s;
        s[0] = (uint8_t)std::strlen(text);
        std::memcpy(s + 1, text, s[0]);
        sbSetText(s);
        if (hostEscPressed()) break;
        double dist = 0;
        for (int32_t i = 0; i < p; i++) {
            // Computed from the index each time and not by adding steps, so rounding does not
            // build up along the grid. Index 3 with minimum 5 and step 1 gives 8.
            r->beta[i] = index[i] * step[i] + lo[i];
            smdVarSetValue(t, cols[i], k, &r->beta[i]);
            // Sums the distances from the estimates, or from the current values when there is no
            // report. A row with a sum below 1e-8 is that point itself and gets marked.
            dist += std::fabs(r->beta[i] - (r->reportMade ? r->est[i] : saved[i]));
        }
        nlinSetParameters(r);
        // A failed computation ends the output with this row's parameters written but no SSE. The
        // rows already filled are still shown.
        if (nlinComputeSSE(r)) break;
        smdVarSetValue(t, cols[p], k, &r->sse);
        if (dist < 1e-8 && states) states[k] = 801;  // selected, marker 2, colour 3
        Str255 msg;
        msg[0] = 0;
        pstrAppendLong(msg, k + 1);
        pstrAppend(msg, PSTR(" out of "));
        pstrAppendLong(msg, rows);
        if (prog && progressUpdate(prog, k + 1, msg)) break;
        if (mdlOdometerNext(p, index, limits) < 0) break;
    }
    progressClose(&prog);
    svdShowTable(t);
    std::memcpy(r->beta, saved, sizeof(double) * (size_t)p);
    nlinSetParameters(r);
    nlinComputeSSE(r);
    MEMFree(&r->gridSpec);
    return 0;
}

// ---- saved limits of the prediction ------------------------------------------------------------------

// The limits come from the report's MSE and swept matrix: before the fit
// has reached its report (or after Reset) there are none to save.
static bool limitsAvailable(NlinReport *r) {
    if (!r->response || !r->modelRec) {
        alertMessage(PSTR("The limits of the prediction need a model column and a response column."));
        return false;
    }
    if (!r->reportMade) {
        alertMessage(PSTR("The limits of the prediction come from the fit's report: press Go until it is made."));
        return false;
    }
    return true;
}

// Adds a lower and an upper column to the fitted table, for the mean with item 2 and for a single
// new observation with item 3.
int32_t nlinSaveLimits(NlinReport *r, int32_t item) {
    if (!limitsAvailable(r)) return 0;
    SmdTable *t = r->table;
    // Without error degrees of freedom the MSE is missing, and so is every limit.
    double tq = numMissingValue();
    // 0.975 makes two-sided 95% limits, as the column names say. The alpha edited in the panel
    // does not enter here.
    if (r->dfe < 1 || numIsMissing(r->mse) || quantileT(0.975, r->dfe, &tq) != 0) tq = numMissingValue();
    bool indiv = item == 3;
    SmdVar *lo = smdVarNew(t, indiv ? PSTR("L95I") : PSTR("L95M"), 8, smdNumeric, 0, 0);
    SmdVar *hi = smdVarNew(t, indiv ? PSTR("U95I") : PSTR("U95M"), 8, smdNumeric, 0, 0);
    if (!lo || !hi || smdAddVar(t, lo, -1) < 0) {
        if (lo) smdVarDispose(lo);
        if (hi) smdVarDispose(hi);
        alertMessageIndex(1);
        return 1;
    }
    // By now the table holds the lower column, so it is deleted through the table, while the upper
    // one was never added and is disposed of directly.
    if (smdAddVar(t, hi, -1) < 0) {
        smdVarDispose(hi);
        smdDeleteVar(t, lo);
        alertMessageIndex(1);
        return 1;
    }
    int32_t n = smdGetRowCount(t), p = r->p;
    // Opens the span that nlinFinishAll closes after the loop, so the loop must not return early.
    nlinPrepareAll(r);
    for (int32_t row = 0; row < n; row++) {
        double lower = numMissingValue(), upper = numMissingValue();
        double w = 1;
        bool ok = true;
        if (r->weight) {
            smdVarValue(t, r->weight, row, &w);
            ok = !numIsMissing(w);
        }
        if (ok && r->freq) {
            double f;
            smdVarValue(t, r->freq, row, &f);
            ok = !numIsMissing(f);
            // The frequency is cut to a whole number before it multiplies the weight: 0.5 with a
            // frequency of 3.7 gives 1.5. A product of zero leaves the row's limits missing.
            if (ok) w *= (int32_t)f;
        }
        if (ok && w > 0 && !numIsMissing(tq)) {
            // nlinEvalRowDerivs gets the address of this copy and may change it; w itself is still
            // needed for the individual limits.
            double wc = w;
            nlinEvalRowDerivs(r, row, &wc);
            double pred = numMissingValue();
            smdVarValue(t, r->model, row, &pred);
            bool any = numIsMissing(pred);
            for (int32_t k = 0; k < p && !any; k++) any = numIsMissing(r->g[k]);
            if (!any) {
                double q = symQuadForm(r->g, r->cross, p);
                if (q > 0) {
                    // The mean's variance is MSE g'Mg whatever the row's
                    // weight; a new observation at the row adds MSE / w.
                    double s = r->mse * q + (indiv ? r->mse / w : 0.0);
                    // With an MSE of 4, q of 0.25, weight 1 and a t quantile of 2.05, the mean's
                    // variance is 1 and the half width 2.05; for an individual the variance is 5
                    // and the half width about 4.58.
                    double half = tq * std::sqrt(s);
                    lower = pred - half;
                    upper = pred + half;
                }
            }
        }
        // Written for skipped rows too, so each row without limits holds an explicit missing
        // value.
        smdVarSetValue(t, lo, row, &lower);
        smdVarSetValue(t, hi, row, &upper);
    }
    nlinFinishAll(r);
    // One notice per column covers all n rows after they are filled, so dependents do not react to
    // a half-written column.
    smdVarChanged(t, lo, 0, n);
    smdVarChanged(t, hi, 0, n);
    return 0;
}
