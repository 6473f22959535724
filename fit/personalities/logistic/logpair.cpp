// The logistic fit of a pair of columns for Fit Y by X (a categorical Y on
// a continuous X) and the probability plot it shares with the ordinal
// personality: the cumulative probabilities of the levels as curves over
// X, and every row as a marker half-way up its own level's band.
#include <cmath>
#include <cstring>

#include "display/axis.h"
#include "display/axisleaf.h"
#include "display/framexf.h"
#include "display/plotleaf.h"
#include "display/popleaf.h"
#include "display/services.h"
#include "fit/core/fitlocal.h"
#include "fit/personalities/logistic/logistic.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numhelp.h"
#include "foundation/numtext.h"
#include "host/services.h"
#include "numeric/distcentral.h"
#include "numeric/matrix.h"
#include "numeric/moments.h"
#include "table/smdata.h"

enum : int32_t { nomCurvePoints = 40, ordCurvePoints = 80 };

static int32_t pairLoadRow(void *context, double *x, int32_t row, int32_t intercept) {
    PairLoad *c = (PairLoad *)context;
    if (row < 0 || row >= c->rows || numIsMissing(c->x[row])) return 0;
    if (c->states && (c->states[row] & 0x0002)) return 0;
    double v = (c->x[row] - c->centre) / c->scale;
    if (intercept) x[0] = 1, x[1] = v;
    else x[0] = v;
    return 1;
}
static int32_t nomPairLoadRow(void *context, double *x, int32_t row) { return pairLoadRow(context, x, row, 1); }
static int32_t ordPairLoadRow(void *context, double *x, int32_t row) { return pairLoadRow(context, x, row, 0); }

void pairPlotFree(LogisticPlot *plot) {
    MEMFreeList(&plot->xplot, &plot->cumplot, &plot->xPiPlot, &plot->yPiPlot, nullptr);
    plot->values = nullptr;
    plot->count = 0;
}

// The level probabilities at one X value (the design as the fit's).
static void probabilitiesAt(FITN *f, int32_t ordinal, double x, double *pi) {
    double design[2] = {1, x};
    if (ordinal) {
        FITO *o = (FITO *)f;
        double d[2] = {x, x * x};
        ordProbabilities(f->levelCount, f->xCount, f->fit.summary.est, o->expalf, d, pi, nullptr, nullptr);
    } else {
        nomProbabilities(f->levelCount, 2, f->fit.summary.est, design, pi);
    }
}

int32_t logisticPlotData(FITN *f, int32_t ordinal, const StatVar *xVar, const double *xValues, int32_t rows,
                         const int32_t *rowLevels, const uint16_t *states, LogisticPlot *plot) {
    sbSetText(PSTR("Graph Calc"));
    int32_t k = f->levelCount, cap = ordinal ? ordCurvePoints : nomCurvePoints;
    if (ordinal)
        for (int32_t j = 0; j < k - 1; j++) ((FITO *)f)->expalf[j] = exp(-f->fit.summary.est[j]);
    plot->xplot = MEMNewDoublesZero((k + 1) * cap, PSTR("xplot"));
    plot->cumplot = MEMNewDoublesZero(cap * (k > 1 ? k - 1 : 1), PSTR("cumplot"));
    plot->xPiPlot = MEMNewDoublesMissing(rows > 0 ? rows : 1, PSTR("xPiPlot"));
    plot->yPiPlot = MEMNewDoublesMissing(rows > 0 ? rows : 1, PSTR("yPiPlot"));
    if (!plot->xplot || !plot->cumplot || !plot->xPiPlot || !plot->yPiPlot) return 1;
    plot->values = plot->xplot + cap;
    // Even steps over the X axis's saved range: smooth enough for curves
    // that bend once per level.
    double a = xVar->axisSaved.orig, w = xVar->axisSaved.width;
    if (!(w > 0)) w = 1;
    plot->count = cap;
    for (int32_t i = 0; i < cap; i++) {
        double x = a + w * i / (cap - 1);
        plot->xplot[i] = x;
        double *pi = plot->values + i * k, sum = 0;
        probabilitiesAt(f, ordinal, x, pi);
        for (int32_t j = 0; j < k - 1; j++) plot->cumplot[j * cap + i] = (sum += pi[j]);
    }
    sbSetText(PSTR("Plot points"));
    double *pi = f->pi;
    for (int32_t r = 0; r < rows; r++) {
        int32_t level = rowLevels[r];
        if (level < 0 || level >= k || numIsMissing(xValues[r])) continue;
        if (!ordinal && states && (states[r] & 0x0002)) continue;
        probabilitiesAt(f, ordinal, xValues[r], pi);
        double below = 0;
        for (int32_t l = 0; l < level; l++) below += pi[l];
        plot->xPiPlot[r] = xValues[r];
        plot->yPiPlot[r] = below + pi[level] / 2;
    }
    return 0;
}

DspNode *logisticPlotNode(DocRecord *doc, const StatVar *yVar, StatVar *xVar, FITN *f, LogisticPlot *plot,
                          int32_t rows) {
    axisInit(&plot->axis);
    DspNode *frame = nullptr, *graph = nullptr;
    dspNewXYGraph(&xVar->axis, &plot->axis, dspNewStrLeaf(xVar->name), dspNewVStrLeaf(yVar->name), 2450, &frame,
                  &graph);
    if (!frame || !graph) return graph;
    int32_t k = f->levelCount;
    for (int32_t j = 0; j < k - 1; j++)
        dspAppendChild(frame, dspNewLineLeaf(plot->count, plot->xplot, plot->cumplot + j * plot->count, &xVar->axis,
                                             &plot->axis, 32773));
    if (plot->xPiPlot) {
        DspNode *marks = dspNewMarkFLeafXY(rows, plot->xPiPlot, plot->yPiPlot, &xVar->axis, &plot->axis);
        if (marks) {
            dspAppendChild(frame, marks);
            if (doc) dspMarkFAttachTable(marks, doc);
        }
    }
    return dspNewPicSet(dspNewBorderRect(5, 5, 5, 5, 143, graph));
}

// The Newton fit is made on z = (x - centre) / scale, the centre the mean
// of the rows' X and the scale a power of two near their farthest from it:
// on X far from zero (dates, coordinates) the information matrix of 1 and
// X is otherwise singular to working precision. 3 after its alert when the
// sums of squares of X itself leave the range of numbers, as the fit on X
// would say.
static int32_t pairCentre(YbyXReport *r, const int32_t *rowLevels, int32_t k, PairLoad *load) {
    double n = 0, sum = 0, far = 0, squares = 0, largest = 0;
    for (int32_t pass = 0; pass < 2; pass++) {
        double centre = n > 0 ? sum / n : 0;
        for (int32_t row = 0; row < load->rows; row++) {
            double v = load->x[row], w = r->weights ? r->weights[row] : 1.0;
            if (rowLevels[row] < 0 || rowLevels[row] >= k || numIsMissing(v)) continue;
            if ((load->states && (load->states[row] & 0x0002)) || numIsMissing(w) || !(w > 0)) continue;
            w *= r->freqs ? r->freqs[row] : 1;
            if (!(w > 0)) continue;
            if (pass == 0) n++, sum += v, squares += w * v * v, largest = std::fmax(largest, std::fabs(v));
            else far = std::fmax(far, std::fabs(v - centre));
        }
        load->centre = centre;
    }
    load->scale = far > 0 ? vecScaleUnit(far) : 1;
    int32_t lost = !std::isfinite(squares) ? fitMsgTooLarge : squares < 2.2250738585072014e-308 && largest > 0 ? fitMsgTooSmall : 0;
    if (!lost) return 0;
    alertMessageIndString(fitMsgList, int16_t(lost));
    return 3;
}

static void chiSquares(FitSummary *s, int32_t n) {
    for (int32_t i = 0; i < n; i++) {
        s->tRatio[i] = s->se[i] > 0 ? (s->est[i] / s->se[i]) * (s->est[i] / s->se[i]) : numMissingValue();
        s->probT[i] = s->se[i] > 0 ? probChiSquare(s->tRatio[i], 1) : numMissingValue();
    }
}

// The estimates and their covariance on X's own scale from the fit in z:
// each intercept takes its slope times -centre / scale, each slope 1 / scale.
// The nominal fit keeps its whole covariance (intercept and slope a level).
static void nominalToUserScale(FITN *f, double centre, double scale) {
    FitRecord *fit = &f->fit;
    FitSummary *s = &fit->summary;
    int32_t n = fit->nx;
    double *row = fit->cross + symIndex(n, 0), r = -centre / scale;
    for (int32_t i = 0; i + 1 < n; i += 2) {
        double b0 = s->est[i], b1 = s->est[i + 1];
        double v00 = fit->cross[symIndex(i, i)], v10 = fit->cross[symIndex(i + 1, i)], v11 = fit->cross[symIndex(i + 1, i + 1)];
        s->est[i] = row[i] = b0 + r * b1, s->est[i + 1] = row[i + 1] = b1 / scale;
        // The other levels' blocks: each row of this block, transformed.
        for (int32_t j = 0; j < n; j++) {
            if (j == i || j == i + 1) continue;
            double c0 = fit->cross[symIndex(i, j)], c1 = fit->cross[symIndex(i + 1, j)];
            fit->cross[symIndex(i, j)] = c0 + r * c1, fit->cross[symIndex(i + 1, j)] = c1 / scale;
        }
        fit->cross[symIndex(i, i)] = v00 + 2 * r * v10 + r * r * v11;
        fit->cross[symIndex(i + 1, i)] = (v10 + r * v11) / scale;
        fit->cross[symIndex(i + 1, i + 1)] = v11 / scale / scale;
    }
    for (int32_t i = 0; i < n; i++) s->se[i] = numSafeSqrt(fit->cross[symIndex(i, i)]);
    chiSquares(s, n);
}

// The ordinal fit: the intercepts, then the one slope, whose variance is
// all its crossproducts keep; the intercepts' covariances with it come
// from the solution's inverse.
static void ordinalToUserScale(FITO *o, double centre, double scale) {
    FITN *f = &o->n;
    FitSummary *s = &f->fit.summary;
    int32_t n = f->levelCount, b = n - 1;
    double *cov = MEMNewDoubles(n, PSTR("slope column"));
    if (!cov) return;
    ordCovarianceColumn(o, b, cov);
    double r = -centre / scale, vb = s->se[b] * s->se[b];
    for (int32_t j = 0; j < b; j++) {
        s->est[j] += r * s->est[b];
        double v = s->se[j] * s->se[j] + 2 * r * cov[j] + r * r * vb;
        s->se[j] = numSafeSqrt(v);
    }
    s->est[b] /= scale, s->se[b] /= scale;
    f->fit.cross[0] /= scale * scale;
    MEMFree(&cov);
    chiSquares(s, n);
}

static int32_t pairFit(YbyXReport *r, StatVar *x, StatVar *y, PairNI *p) {
    int32_t k = y->levelCount;
    if (k <= 1) {
        alertMessageIndString(logLabelList, logStrNoLevels);
        return 2;
    }
    p->ordinal = y->modelType == 1;
    int32_t size = p->ordinal ? (int32_t)sizeof(FITO) : (int32_t)sizeof(FITN);
    p->fit = (FITN *)MEMNewClear(size, p->ordinal ? PSTR("fitO") : PSTR("FitN"));
    if (!p->fit) return 1;
    // One slope for an ordinal Y, never a square term taken from the name.
    p->fit->xCount = p->ordinal ? 1 : 2;
    p->fit->levelCount = k;
    StatVar pair[2] = {*x, *y};
    int32_t rc = sortPureErrorGroups(pair, 1, 2, &p->rowList, &p->rowListCount);
    if (rc > 0) return rc;
    p->load.x = r->values[x - r->columns];
    p->load.states = smdGetRowStates(r->doc.table);
    p->load.rows = r->rowCount;
    if ((rc = pairCentre(r, y->rowLevel, k, &p->load)) != 0) return rc;
    if (p->ordinal) {
        FITO *o = (FITO *)p->fit;
        if ((rc = ordFitSetup(o, r->doc.table, r->weights, r->freqs, &p->load, y->rowLevel, ordPairLoadRow,
                              p->rowList, p->rowListCount)) != 0)
            return rc;
        if ((rc = ordFitCompute(o, r->rowCount)) != 0) return rc;
    } else {
        if ((rc = nomFitSetup(p->fit, r->doc.table, r->weights, r->freqs, &p->load, y->rowLevel, nomPairLoadRow,
                              p->rowList, p->rowListCount)) != 0)
            return rc;
        if ((rc = nomFitCompute(p->fit, r->rowCount)) != 0) return rc;
    }
    // Everything after the fit (its tests, limits and odds ratios) reads X itself.
    if (p->ordinal) ordinalToUserScale((FITO *)p->fit, p->load.centre, p->load.scale);
    else nominalToUserScale(p->fit, p->load.centre, p->load.scale);
    p->load.centre = 0, p->load.scale = 1;
    return logisticPlotData(p->fit, p->ordinal, x, p->load.x, r->rowCount, y->rowLevel, p->load.states, &p->plot);
}

int32_t pairInversePredictionMenu(uintptr_t ref1, uintptr_t, int16_t item, int16_t, int16_t, int32_t) {
    PairNI *p = (PairNI *)ref1;
    if (item != 1 || !p || !p->fit) return 0;
    FITN *f = p->fit;
    if (!f->fit.means) return 0;
    // The one regressor is always the one solved for; only the intercept's setting counts.
    f->fit.means[0] = 1;
    if (fitInversePrediction(&p->head.report->doc, dspStrListItem(logLabelList, 248), &f->fit.summary.cleanup,
                             p->head.content, f->fit.nx, f->fit.parmnames, f->fit.means, f->fit.summary.est,
                             f->fit.cross, 1.0, (double)f->fit.summary.dfError, 1) == 1)
        alertNoMemory();
    return 1;
}

int32_t svPairNI(YbyXReport *r, StatVar *x, StatVar *y, void **out) {
    sbSetText(PSTR("Pair Defining Report"));
    PairNI *p = (PairNI *)MEMNewClear((int32_t)sizeof(PairNI), PSTR("pairNI"));
    if (!p) return 1;
    *out = p;
    p->head.report = r, p->head.x = x, p->head.y = y;
    int32_t rc = pairFit(r, x, y, p);
    if (rc) return rc;
    FITN *f = p->fit;
    unsigned char **names = f->fit.parmnames;
    int32_t k = f->levelCount;
    if (p->ordinal) {
        for (int32_t j = 0; j < k - 1; j++) names[j] = fitLabelIntercept;
        names[k - 1] = x->name;
    } else {
        for (int32_t j = 0; j < k - 1; j++) names[2 * j] = fitLabelIntercept, names[2 * j + 1] = x->name;
    }
    DspNode *plot = logisticPlotNode(&r->doc, y, x, f, &p->plot, r->rowCount);
    DspNode *tables = dspNewVPage(nullptr, nullptr);
    logisticWholeModelTables(f, tables);
    p->showTables = 1;
    DspNode *shown = dspNewIfNode(&p->showTables, dspNewBorderRect(5, 6, 5, 5, 143, tables));
    p->head.content = dspNewVPage(plot, nullptr);
    if (p->head.content && !p->ordinal && k == 2)
        dspAppendChild(p->head.content, dspNewPopupLeafStd(pairInvPredMenu, nullptr, (uintptr_t)p, 0,
                                                           pairInversePredictionMenu));
    if (p->head.content && shown) dspAppendChild(p->head.content, shown);
    sbSetText(PSTR("Exiting svPairNI"));
    return p->head.content ? 0 : 1;
}

void nomPairClose(void *pair) {
    PairNI *p = (PairNI *)pair;
    if (!p) return;
    axisRemoveAllDependents(&p->plot.axis);
    if (p->fit) {
        if (p->ordinal) ordFitFree((FITO *)p->fit);
        else nomFitFree(p->fit);
        MEMFree(&p->fit);
    }
    pairPlotFree(&p->plot);
    MEMFree(&p->rowList);
    MEMFreePtr(p);
}
