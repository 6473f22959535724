// Saved columns of a Standard Least Squares report: predicted values,
// residuals, limits, standard errors and influence per row, written as new
// numeric columns at the end of the table. Also the Durbin-Watson
// statistic of the residuals and the power of an F test.
#include <cmath>

#include "fit/core/fitlocal.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "numeric/colvec.h"
#include "numeric/distcentral.h"
#include "numeric/distnoncentral.h"
#include "table/smdcell.h"
#include "table/smdedit.h"

enum : int16_t { slsLabels = 24048 };

// The name of a saved column: a prefix (from the list, by kind) and at
// most 15 characters of the Y's name, the whole at most 31.
static void savedName(int16_t prefixItem, ConstStr255Param yName, unsigned char *out) {
    Str255 prefix;
    pstrGetIndStringMax(prefix, 256, slsLabels, prefixItem);
    out[0] = 0;
    for (int32_t i = 1; i <= prefix[0] && out[0] < 31; i++) out[++out[0]] = prefix[i];
    for (int32_t i = 1; i <= yName[0] && i <= 15 && out[0] < 31; i++) out[++out[0]] = yName[i];
}

// The value of a computed column at one row, from its prediction, residual,
// leverage h (of one replicate of the row's weight w) and the fit's MSE.
static double savedValue(int32_t kind, const FitRecord *fit, double pred, double resid, double h, double w) {
    double mse = fit->summary.msError, t = fit->tCrit;
    if (numIsMissing(h) || !(h > 0) || !(w > 0) || numIsMissing(mse)) return numMissingValue();
    double seMean = sqrt(mse * h / w), seIndiv = sqrt((mse * h + mse) / w);
    double seResid = h < 1 ? sqrt((mse - mse * h) / w) : numMissingValue();
    switch (kind) {
        case 1: return pred;
        case 2: return resid;
        case 3: return pred - t * seMean;
        case 10: return pred + t * seMean;
        case 4: return pred - t * seIndiv;
        case 11: return pred + t * seIndiv;
        case 6: return h;
        case 7: return seMean;
        case 8: return seResid;
        case 9: return seIndiv;
        case 5:
        case 15: {
            if (numIsMissing(resid) || numIsMissing(seResid) || !(seResid > 0)) return numMissingValue();
            double r = resid / seResid;
            if (kind == 5) return r;
            return r * r * h / ((fit->summary.dfModel + 1) * (1 - h));
        }
        default: return numMissingValue();
    }
}

static SmdVar *newColumn(SmdTable *t, int32_t kind, ConstStr255Param yName) {
    Str255 name;
    savedName((int16_t)kind, yName, name);  // the list is in the order of the kinds
    SmdVar *v = smdVarNew(t, name, 8, smdNumeric, 0, 0);
    if (v) smdAddVar(t, v, -1);
    return v;
}

// The values are the fit's, one per row of the run, each saved on the row
// it was computed for.
static int32_t fillColumn(FitRun *run, const FitRecord *fit, int32_t kind, ConstStr255Param yName) {
    const FitLeverage *l = &fit->leverage;
    int32_t rows = run->rowCount;
    double *out = MEMNewDoublesMissing(rows > 0 ? rows : 1, PSTR("saved"));
    if (!out) return -1;
    for (int32_t r = 0; r < rows; r++) {
        // Each replicate of a Freq row is a row of its own weight: the
        // limits and diagnostics are those of one replicate.
        double w = run->weights ? run->weights[r] : 1;
        out[r] = kind == 1 ? l->pred[r] : kind == 2 ? l->resid[r] : kind == 6 ? l->h[r]
               : savedValue(kind, fit, l->pred[r], l->resid[r], l->h[r], numIsMissing(w) ? 0 : w);
    }
    SmdVar *v = newColumn(run->model.table, kind, yName);
    int32_t rc = v ? fitSaveRunValues(&run->model, v, out) : 1;
    MEMFree(&out);
    return rc ? -1 : 0;
}

int32_t fitSaveComputed(FitRun *run, FitRecord *fit, int32_t kind) {
    if (!fit || !fit->leverage.pred) return 0;
    if (kind < 1 || (kind > 9 && kind != 15)) return 0;
    if (!fitRowsFollow(&run->model)) return 0;
    sbSetText(PSTR("Saving"));
    ConstStr255Param yName = run->columns[run->columnCount - run->yCount].name;
    if (fillColumn(run, fit, kind, yName)) return -1;
    if (kind == 3 || kind == 4) return fillColumn(run, fit, kind == 3 ? 10 : 11, yName);
    return 0;
}

int32_t fitSlsEnsureLeverages(FitRun *run, FitRecord *fit) {
    if (fit->leverage.h) return 0;
    double *y = fitRunColumnValues(&run->model, run->columns[run->columnCount - run->yCount].column);
    if (!y) return 1;
    int32_t result = fitLeverages(fit, &run->model, run->weights, run->freqs, y);
    MEMFree(&y);
    return result;
}

int32_t fitStdLsSaveItem(FitReport *r, int16_t item) {
    // The menu's items in order; the leverage pairs are saved by their own
    // routine. Item 11 is Cook's distance, kept as computation 15; item 13 is
    // the prediction formula without the leverages built first.
    static const int8_t kinds[15] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 15, 0, 0, 0};
    FitRecord *fit = (FitRecord *)r->personality;
    if (item == 13) item = 12;
    else if (item == 12 && fit && fit->summary.est) {
        int32_t result = fitSlsEnsureLeverages(&r->run, fit);
        if (result) return result;
    }
    if (item == 12 || item == 14) {
        if (!fit || !fit->summary.est) return 0;
        Str255 name;
        ConstStr255Param yName = r->run.columns[r->run.columnCount - r->run.yCount].name;
        SmdVar *v = nullptr;
        if (item == 14) {
            savedName(14, yName, name);
            // A refusal or a cancel has said what it needed to.
            return fitSavePredSEFormula(&r->run.model, fit, name, &v) < 0 ? 1 : 0;
        }
        savedName(12, yName, name);
        return fitSaveFormula(&r->run.model, fit, name, fit->summary.est, 0, &v) ? 1 : 0;
    }
    int32_t kind = item >= 1 && item <= 14 ? kinds[item] : 0;
    if (!kind) return 2;
    if (!fit) return 0;
    int32_t result = fitSlsEnsureLeverages(&r->run, fit);
    if (result) return result;
    return fitSaveComputed(&r->run, fit, kind) ? 1 : 0;
}

int32_t fitDurbinWatsonStats(const double *resid, int32_t n, double *dw, double *autocorrelation) {
    *dw = *autocorrelation = numMissingValue();
    // A missing residual is skipped: each pairs with the previous present one.
    // Both sums are over the residuals used, so a weighted or Freq fit's
    // error sum of squares does not mix in.
    double ss = 0, diff = 0, lag = 0;
    int32_t used = 0, prev = -1;
    for (int32_t i = 0; i < n; i++) {
        if (numIsMissing(resid[i])) continue;
        ss += resid[i] * resid[i], used++;
        if (prev >= 0) {
            double d = resid[i] - resid[prev];
            diff += d * d, lag += resid[i] * resid[prev];
        }
        prev = i;
    }
    if (used < 2 || !(ss > 0)) return 2;
    *dw = diff / ss, *autocorrelation = lag / ss;
    return 0;
}

double fitPowerF(double alpha, double lambda, double df1, double df2) {
    if (!(alpha > 0 && alpha < 1) || !(df1 > 0) || !(df2 > 0) || !(lambda >= 0)) return numMissingValue();
    double crit = quantileFUpper(alpha, df1, df2), p = numMissingValue();
    if (crit < 0 || probFNc(crit, df1, df2, lambda, &p)) return numMissingValue();
    return 1 - p;
}
