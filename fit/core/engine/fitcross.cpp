// The fit record: its allocation and release, the labels every fit shares,
// and the accumulation of the packed crossproducts Σ w·r·r' over the rows.
//
// With an intercept the regressors that have a continuous column and the
// responses are centred on their weighted means before accumulation (a
// first pass finds the means), so that the crossproducts do not carry the
// squares of large offsets; the solve undoes the centring.
#include <cstring>

#include "fit/core/fitlocal.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "numeric/matrix.h"

unsigned char fitLabelIntercept[20], fitLabelAliased[16], fitLabelBiased[16], fitLabel110[20], fitLabelRandom[20],
    fitLabelLostDf[16], fitLabel113[8], fitLabel114[12];

void fitLoadLabels(void) {
    static bool loaded = false;
    if (loaded) return;
    struct {
        unsigned char *buf;
        int32_t size;
        int16_t item;
    } labels[] = {{fitLabelIntercept, 20, 2}, {fitLabelAliased, 16, 108}, {fitLabelBiased, 16, 109},
                  {fitLabel110, 20, 110},     {fitLabelRandom, 20, 111},  {fitLabelLostDf, 16, 112},
                  {fitLabel113, 8, 113},      {fitLabel114, 12, 114}};
    for (auto &l : labels) pstrGetIndStringMax(l.buf, l.size, fitLabelList, l.item);
    loaded = true;
}

int32_t fitCrossAlloc(FitRecord *fit, int32_t nx, int32_t ny, int32_t yIndex, int32_t crossSize, SmdTable *table) {
    int32_t n = nx + ny;
    fit->nx = nx;
    fit->ny = ny;
    fit->yIndex = yIndex;
    fit->table = table;
    fit->nRows = 0;
    fit->sumWgt = 0;
    fit->cross = MEMNewDoublesZero(crossSize > 0 ? crossSize : 1, PSTR("cross"));
    fit->df = (char *)MEMNewClear(n + 1, PSTR("df"));
    fit->x = MEMNewDoublesZero(4 * n, PSTR("x"));
    if (fit->x) {
        fit->corrSS = fit->x + n;
        fit->seqSSE = fit->x + 2 * n;
        fit->means = fit->x + 3 * n;
    }
    fit->parmnames = (unsigned char **)MEMNewClear(n * (int32_t)sizeof(void *), PSTR("parmnames"));
    fit->bias = (const unsigned char **)MEMNewClear(n * (int32_t)sizeof(void *), PSTR("bias"));
    fit->singLin = (double **)MEMNewClear(n * (int32_t)sizeof(void *), PSTR("singlin"));
    return fit->cross && fit->df && fit->x && fit->parmnames && fit->bias && fit->singLin ? 0 : 1;
}

int32_t fitEstimatesAlloc(FitSummary *s, int32_t nx) {
    double *b = MEMNewDoublesMissing(9 * nx, PSTR("beta"));
    if (!b) return 1;
    double **v[] = {&s->est, &s->se, &s->tRatio, &s->probT, &s->lower95, &s->upper95, &s->stdBeta, &s->vif, &s->levCoef};
    for (int32_t i = 0; i < 9; i++) *v[i] = b + i * nx;
    return 0;
}

int32_t fitNew(FitRecord *fit, int32_t nx, int32_t ny, int32_t yIndex, int32_t crossSize, SmdTable *table) {
    if (!fit) return 1;
    memset(fit, 0, sizeof *fit);
    int32_t r = fitCrossAlloc(fit, nx, ny, yIndex, crossSize, table);
    return r ? r : fitEstimatesAlloc(&fit->summary, nx);
}

void fitCrossFree(FitRecord *fit) {
    int32_t n = fit->nx + fit->ny;
    if (fit->singLin)
        for (int32_t i = 0; i < n; i++) MEMFree(&fit->singLin[i]);
    MEMFree(&fit->cross);
    MEMFree(&fit->x);
    fit->corrSS = fit->seqSSE = fit->means = nullptr;
    MEMFree(&fit->bias);
    MEMFree(&fit->df);
    MEMFree(&fit->parmnames);
    MEMFree(&fit->singLin);
    MEMFree(&fit->center);
}

void fitEstimatesFree(FitSummary *s) {
    utilCleanupRun(&s->cleanup);
    MEMFree(&s->est);
    s->se = s->tRatio = s->probT = s->lower95 = s->upper95 = s->stdBeta = s->vif = s->levCoef = nullptr;
    MEMFree(&s->corrb);
}

void fitLeverageDataFree(FitModelInfo *model, FitRecord *fit) {
    if (!model || !fit) return;
    FitLeverage *l = &fit->leverage;
    for (int32_t e = 1; e < l->nEffects; e++) {
        if (l->levX) MEMFree(&l->levX[e]);
        if (l->levY) MEMFree(&l->levY[e]);
    }
    MEMFree(&l->pred);
    MEMFree(&l->resid);
    MEMFree(&l->h);
    MEMFree(&l->levX);
    MEMFree(&l->levY);
}

void fitFree(FitRecord *fit) {
    if (!fit) return;
    fitCrossFree(fit);
    fitEstimatesFree(&fit->summary);
    fitPartialTestsFree(&fit->tests);
    utilCleanupRun(&fit->cleanup);
}

// A row's weight times its frequency, or 0 when it takes no part.
static double rowWeight(const double *weights, const int32_t *freqs, int32_t r, int32_t *f) {
    double w = weights ? weights[r] : 1.0;
    if (numIsMissing(w)) return 0;
    *f = freqs ? freqs[r] : 1;
    w *= *f;
    return w > 0 ? w : 0;
}

// The weighted means of the marked regressors and of the responses.
static int32_t centreOnMeans(FitModelInfo *model, FitRecord *fit, const double *weights, const int32_t *freqs,
                             int32_t nRows) {
    int32_t n = fit->nx + fit->ny;
    double *sum = MEMNewDoublesZero(n, PSTR("centre sums"));
    if (!sum) return 1;
    double total = 0;
    for (int32_t r = 0; r < nRows; r++) {
        int32_t f;
        if (svFitLoad(model, fit->x, r) <= 0) continue;
        double w = rowWeight(weights, freqs, r, &f);
        if (!(w > 0)) continue;
        total += w;
        for (int32_t j = 1; j < n; j++)
            if (j >= fit->nx || fit->center[j] != 0) sum[j] += w * fit->x[j];
    }
    for (int32_t j = 1; j < n; j++)
        fit->center[j] = (j >= fit->nx || fit->center[j] != 0) && total > 0 ? sum[j] / total : 0;
    fit->center[0] = 0;
    MEMFree(&sum);
    return 0;
}

int32_t fitCollectCross(FitModelInfo *model, int32_t nColumns, StatVar *columns, FitRecord *fit,
                        const double *weights, const int32_t *freqs, int32_t nTableRows) {
    sbSetText(PSTR("Fit: Collecting"));
    int32_t n = fit->nx + fit->ny;
    memset(fit->cross, 0, sizeof(double) * (size_t)symIndex(n, 0));
    fit->x[0] = 1;
    if (fit->center && centreOnMeans(model, fit, weights, freqs, nTableRows)) return 1;
    double *sums = model->columnMeans;
    if (sums)
        for (int32_t i = 0; i < nColumns; i++) sums[i] = 0;
    int32_t rows = 0;
    for (int32_t r = 0; r < nTableRows; r++) {
        if (r % 10 == 0 && hostEscPressed()) return 2;
        if (svFitLoad(model, fit->x, r) <= 0) continue;
        int32_t f;
        double w = rowWeight(weights, freqs, r, &f);
        if (!(w > 0)) continue;
        if (fit->center)
            for (int32_t j = 0; j < n; j++) fit->x[j] -= fit->center[j];
        if (symRank1Update(fit->x, n, w, fit->cross) <= 0) continue;
        rows += f;
        if (sums)
            for (int32_t i = 0; i < nColumns; i++)
                if (columns[i].modelType == 0) sums[i] += w * fitCellValue(&columns[i], r);
    }
    fit->nRows = rows;
    double s = fit->cross[0];
    if (s > 0) {
        if (sums)
            for (int32_t i = 0; i < nColumns; i++) sums[i] /= s;
        return 0;
    }
    alertMessageIndString(fitMsgList, fitMsgNoWeight);
    return 2;
}
