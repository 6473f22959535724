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
#include "fit/personalities/logistic/logistic.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "host/services.h"
#include "table/smdata.h"

enum : int32_t { nomCurvePoints = 40, ordCurvePoints = 80 };

static int32_t pairLoadRow(void *context, double *x, int32_t row, int32_t intercept) {
    PairLoad *c = (PairLoad *)context;
    if (row < 0 || row >= c->rows || numIsMissing(c->x[row])) return 0;
    if (c->states && (c->states[row] & 0x0002)) return 0;
    if (intercept) x[0] = 1, x[1] = c->x[row];
    else x[0] = c->x[row];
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
