// The sweep solve: regressor pivots are swept in order, each skipped when
// its remaining variance is negligible against the column's corrected sum
// of squares; the centring is undone, every aliased parameter's linear
// relation is kept, and the summaries (summary of fit, analysis of
// variance, parameter estimates) are read off the swept matrix.
#include <cmath>

#include "fit/core/fitlocal.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "host/services.h"
#include "numeric/distcentral.h"
#include "numeric/matrix.h"
#include "numeric/sweep.h"

static inline double &el(FitRecord *f, int32_t i, int32_t j) { return f->cross[symIndex(i, j)]; }

static void uncentre(FitRecord *fit) {
    int32_t nx = fit->nx, n = nx + fit->ny;
    double *c = fit->center;
    for (int32_t i = 1; i < nx; i++) {
        if (fit->df[i] == '1') continue;
        double ci = c[i];
        c[i] = 0;
        double s = 0;
        for (int32_t j = 0; j < i; j++) s += c[j] * el(fit, i, j);
        el(fit, i, 0) += ci - s;
    }
    for (int32_t i = nx; i < n; i++) {
        double s = 0;
        for (int32_t j = 0; j < nx; j++) s += c[j] * el(fit, i, j);
        // The responses were centred too: their intercepts get their means back.
        el(fit, i, 0) += c[i] - s;
    }
    c[0] = -1;
    symMulMat(fit->cross, c, fit->x, nx, 1);
    for (int32_t i = 1; i < nx; i++)
        if (fit->df[i] == '1') el(fit, i, 0) = -fit->x[i];
    el(fit, 0, 0) = vecDot(fit->x, c, nx);
    c[0] = 0;
}

static int32_t keepRelations(FitRecord *fit) {
    sbSetText(PSTR("Singularity Processing"));
    int32_t nx = fit->nx, n = nx + fit->ny;
    for (int32_t i = 0; i < nx; i++) {
        if (fit->df[i] == '1' || (i == 0 && fit->noIntEffective)) continue;
        fit->singLin[i] = MEMNewDoubles(n, PSTR("singLin[i]"));
        if (!fit->singLin[i]) return 1;
        for (int32_t j = 0; j < n; j++) fit->singLin[i][j] = el(fit, i, j);
        fit->singLin[i][i] = -1;
        fit->nSing++;
    }
    for (int32_t i = 0; i < nx; i++)
        if (fit->df[i] != '1')
            for (int32_t j = 0; j < n; j++) el(fit, i, j) = 0;
    for (int32_t i = 0; i < nx; i++) fit->bias[i] = fit->df[i] == '1' ? PSTR("") : fitLabelAliased;
    for (int32_t i = 0; i < nx; i++) {
        if (!fit->singLin[i]) continue;
        for (int32_t j = 0; j < i; j++)
            if (fit->df[j] == '1' && fabs(fit->singLin[i][j]) > 1e-10) fit->bias[j] = fitLabelBiased;
    }
    return 0;
}

// Without an intercept the responses alone are centred: sweeping leaves
// the residual of y - c, and the constant's row (never swept) turns it
// back into that of y. Once the regressors span the constant the two
// residuals are one, and the centred one keeps the digits.
static double uncentredSSE(FitRecord *fit, int32_t y, double total) {
    double c = fit->center[y];
    if (fabs(el(fit, 0, 0)) < 1e-12 * total) return el(fit, y, y);
    return el(fit, y, y) + 2 * c * el(fit, y, 0) + c * c * el(fit, 0, 0);
}

static void uncentreResponses(FitRecord *fit) {
    int32_t nx = fit->nx, n = nx + fit->ny;
    const double *c = fit->center;
    bool spanned = !fit->noIntEffective;
    double w0 = el(fit, 0, 0);
    if (!spanned)
        for (int32_t i = nx; i < n; i++)
            for (int32_t j = nx; j <= i; j++)
                el(fit, i, j) += c[j] * el(fit, i, 0) + c[i] * el(fit, j, 0) + c[i] * c[j] * w0;
    for (int32_t i = nx; i < n; i++) {
        for (int32_t k = 1; k < nx; k++)
            if (fit->df[k] == '1') el(fit, i, k) -= c[i] * el(fit, 0, k);  // the constant's row holds -b
        if (!spanned) el(fit, i, 0) += c[i] * w0;
    }
}

int32_t fitSolve(FitRecord *fit) {
    int32_t nx = fit->nx, n = nx + fit->ny, y = fit->yIndex;
    double s = el(fit, 0, 0);
    fit->sumWgt = s;
    for (int32_t i = 0; i < n; i++) fit->means[i] = el(fit, i, 0) / s + (fit->center ? fit->center[i] : 0);
    fit->corrSS[0] = 1;
    for (int32_t i = 1; i < n; i++) fit->corrSS[i] = el(fit, i, i) - el(fit, i, 0) * el(fit, i, 0) / el(fit, 0, 0);
    int32_t first = fit->noInt ? 1 : 0;
    fit->noIntEffective = fit->noInt;
    fit->nSing = 0;
    for (int32_t i = 0; i < nx; i++) fit->singLin[i] = nullptr;
    for (int32_t i = 0; i < n; i++) fit->df[i] = '0';
    sbSetText(PSTR("Solving Estimates"));
    double smallest = 0;
    for (int32_t k = first; k < nx; k++) {
        if (hostEscPressed()) return 2;
        if (el(fit, k, k) < 0) {
            double ratio = el(fit, k, k) / fit->corrSS[k];
            if (ratio < smallest) smallest = ratio;
            el(fit, k, k) = 0;
        }
        symSweep(fit->cross, k, n, fit->df, fit->x, k == 0 ? 1e-12 : fit->corrSS[k] * 1e-12);
        fit->seqSSE[k] = fit->noInt && fit->center ? uncentredSSE(fit, y, s) : el(fit, y, y);
        // Relative to the sum of weights, so that the test does not depend on their scale.
        if (fit->noInt && fit->noIntEffective && fabs(el(fit, 0, 0)) < 1e-12 * s) fit->noIntEffective = 0;
    }
    if (smallest < -1e-12) alertMessage(PSTR("Warning: Ill-conditioned regression problem."));
    if (fit->center && fit->noInt) uncentreResponses(fit);
    else if (fit->center) uncentre(fit);
    return keepRelations(fit);
}

void fitParameterStats(const FitRecord *fit, FitSummary *s, int32_t i, double inverseDiag) {
    double miss = numMissingValue();
    // Every column of an aliased parameter is missing rather than left over.
    s->se[i] = s->tRatio[i] = s->probT[i] = s->lower95[i] = s->upper95[i] = s->stdBeta[i] = s->vif[i] = miss;
    if (numIsMissing(s->rmse) || fit->df[i] != '1') return;
    double d = inverseDiag > 0 ? inverseDiag : 0;
    s->se[i] = sqrt(d) * s->rmse;
    if (numIsMissing(s->se[i])) s->se[i] = miss;
    if (!(s->se[i] > 0)) return;
    s->tRatio[i] = s->est[i] / s->se[i];
    s->probT[i] = s->dfError > 0 ? probTTwoSided(s->tRatio[i] * s->tRatio[i], s->dfError) : miss;
    s->lower95[i] = s->est[i] - s->se[i] * fit->tCrit;
    s->upper95[i] = s->est[i] + s->se[i] * fit->tCrit;
    if (i == 0) {
        s->vif[i] = s->stdBeta[i] = 0;
        return;
    }
    s->vif[i] = fit->corrSS[i] * d;
    // Regressor and response both scaled by their weighted spread.
    s->stdBeta[i] = s->ssTotal > 0 ? s->est[i] * sqrt(fit->corrSS[i] / s->ssTotal) : miss;
}

int32_t fitSummaries(FitRecord *fit, FitSummary *s) {
    sbSetText(PSTR("Statistical Summaries"));
    int32_t nx = fit->nx, y = fit->yIndex;
    double miss = numMissingValue();
    s->sumWgt = fit->sumWgt;
    s->dfTotal = fit->nRows - 1 + (fit->noIntEffective ? 1 : 0);
    int32_t swept = 0;
    for (int32_t k = 1; k < nx; k++) swept += fit->df[k] == '1';
    s->dfModel = swept - (fit->noInt && !fit->noIntEffective ? 1 : 0);
    s->dfError = s->dfTotal - s->dfModel;
    // A sum that overflowed is missing, not 0.
    double sse = el(fit, y, y);
    s->ssError = numIsMissing(sse) ? miss : sse > 0 ? sse : 0;
    if (numIsMissing(s->ssTotal)) s->ssTotal = miss;
    double ssm = s->ssTotal - s->ssError;
    s->ssModel = numIsMissing(ssm) ? miss : ssm > 0 ? ssm : 0;
    s->rsquare = miss;
    if (s->ssTotal > 0 && !fit->noIntEffective) {
        s->rsquare = 1 - s->ssError / s->ssTotal;
        if (s->rsquare < -0.0001) alertBug(PSTR("Rsquare negative"));
        else if (s->rsquare < 0) s->rsquare = 0;
    }
    if (s->dfError == 0 && !numIsMissing(s->ssError) && (numIsMissing(s->rsquare) || fabs(s->rsquare - 1) < 1e-10))
        s->ssError = 0;
    s->msModel = s->dfModel > 0 ? s->ssModel / s->dfModel : 0;
    s->msError = s->rmse = s->fRatio = s->fProb = miss;
    if (s->dfError > 0) {
        s->msError = s->ssError / s->dfError;
        s->rmse = sqrt(s->msError);
        if (s->msError > 0 && s->dfModel > 0) {
            s->fRatio = s->msModel / s->msError;
            double p = probF(s->fRatio, s->dfModel, s->dfError);
            s->fProb = p < 0 ? miss : p;
        }
    }
    s->rsquareAdj = s->ssTotal > 0 && !numIsMissing(s->rsquare) && !numIsMissing(s->msError)
                        ? 1 - s->dfTotal * s->msError / s->ssTotal
                        : miss;
    // The exact quantile: the table's rational approximation is good only
    // to about five digits, which the confidence limits would show.
    fit->tCrit = 0;
    if (s->dfError >= 1 && quantileT(0.975, s->dfError, &fit->tCrit) != 0) fit->tCrit = quantileTCritical(2, s->dfError);
    for (int32_t i = 0; i < nx; i++) {
        s->est[i] = el(fit, y, i);
        fitParameterStats(fit, s, i, el(fit, i, i));
    }
    sbSetText(PSTR(""));
    return 0;
}

int32_t fitSolveAndSummarize(FitRecord *fit) {
    FitSummary *s = &fit->summary;
    int32_t y = fit->yIndex;
    double c = fit->center ? fit->center[y] : 0;
    s->yMean = el(fit, y, 0) / el(fit, 0, 0) + c;
    // A centred response gives its corrected sum of squares at once.
    s->ssTotal = fit->center ? el(fit, y, y) - el(fit, y, 0) * el(fit, y, 0) / el(fit, 0, 0) : el(fit, y, y);
    double sumWgt = el(fit, 0, 0);
    int32_t r = fitSolve(fit);
    if (r) return r;
    if (!fit->center && !fit->noIntEffective) s->ssTotal -= s->yMean * s->yMean * sumWgt;
    // A model through the origin that leaves the constant out is tested against the uncorrected total.
    if (fit->center && fit->noIntEffective) s->ssTotal += s->yMean * s->yMean * sumWgt;
    return fitSummaries(fit, s);
}
