// The nominal logistic engine: a multinomial logit of k levels against the
// last one, fitted by Newton's method with step halving. Rows with equal
// design values are read once as a group; the information matrix is kept
// as one p x p block per element of V = diag(pi) - pi pi' and expanded into
// the packed matrix once per pass.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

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
#include "numeric/sweep.h"
#include "shell/debug.h"
#include "shell/textwin.h"
#include "foundation/tbutil.h"

void logStatus(const char *format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Str255 t;
    pstrCopyC(text, t);
    sbSetText(t);
}

static double rowWeight(const FITN *f, int32_t row, int32_t *freq) {
    double w = f->weights ? f->weights[row] : 1.0;
    *freq = f->freqs ? f->freqs[row] : 1;
    if (numIsMissing(w) || !(w > 0)) return 0;
    w *= *freq;
    return w > 0 ? w : 0;
}

int32_t nomGroupRead(FITN *f, int32_t *at, double *x, double *W) {
    if (*at >= f->rowListCount) return -1;
    int32_t k = f->levelCount;
    int32_t first = f->rowList[*at];
    int32_t row0 = (first < 0 ? -first : first) - 1;
    if (f->loadRow(f->loadContext, x, row0) <= 0) {
        (*at)++;
        return 0;
    }
    for (int32_t j = 0; j < k; j++) f->prob[j] = 0;
    double total = 0;
    for (;;) {
        int32_t e = f->rowList[(*at)++];
        int32_t row = (e < 0 ? -e : e) - 1, freq;
        double w = rowWeight(f, row, &freq);
        int32_t level = f->rowLevels[row];
        if (level >= 0 && level < k) {
            f->prob[level] += w;
            total += w;
        }
        if (e > 0 || *at >= f->rowListCount) break;
    }
    *W = total;
    if (!(total > 0)) return 0;
    for (int32_t j = 0; j < k; j++) f->prob[j] /= total;
    return 1;
}

void nomProbabilities(int32_t k, int32_t p, const double *beta, const double *x, double *pi) {
    // Scaled by the largest linear predictor, so that no exponential
    // overflows into an infinite or NaN probability.
    double top = 0;
    for (int32_t j = 0; j < k - 1; j++) {
        double eta = 0;
        for (int32_t c = 0; c < p; c++) eta += beta[j * p + c] * x[c];
        pi[j] = eta;
        if (eta > top) top = eta;
    }
    double d = exp(-top);
    for (int32_t j = 0; j < k - 1; j++) d += (pi[j] = exp(pi[j] - top));
    for (int32_t j = 0; j < k - 1; j++) pi[j] /= d;
    pi[k - 1] = exp(-top) / d;
}

// The ordinal engine's units: from the largest deviation from the mean of
// each column over the rows the fit uses.
static void logUnits(FITN *f, int32_t rowCount) {
    int32_t p = f->xCount, k = f->levelCount;
    double *x = f->fit.x;
    for (int32_t j = 0; j < p; j++) f->unit[j] = 0;
    for (int32_t r = 0; r < rowCount; r++) {
        int32_t level = f->rowLevels[r], freq;
        if (level < 0 || level >= k) continue;
        double w = rowWeight(f, r, &freq);
        if (!(w > 0) || f->loadRow(f->loadContext, x, r) <= 0) continue;
        for (int32_t j = 0; j < p; j++) f->unit[j] = fmax(f->unit[j], fabs(x[j] - f->centre[j]));
    }
    for (int32_t j = 0; j < p; j++) f->unit[j] = f->unit[j] > 0 && std::isfinite(f->unit[j]) ? vecScaleUnit(f->unit[j]) : 1;
}

int32_t logLevelTotals(FITN *f, int32_t rowCount) {
    FitRecord *fit = &f->fit;
    int32_t k = f->levelCount, p = f->xCount;
    for (int32_t j = 0; j < k; j++) f->ytot[j] = 0;
    fit->sumWgt = 0;
    fit->nRows = 0;
    // Each design term's weighted sum of squares, the scale of its part of
    // the information matrix, and its largest value.
    double *squares = MEMNewDoublesZero(2 * p, PSTR("term squares")), *largest = squares ? squares + p : nullptr;
    if (!squares) return 1;
    bool constant = true;
    if (f->centre)
        for (int32_t j = 0; j < p; j++) f->centre[j] = 0;
    for (int32_t r = 0; r < rowCount; r++) {
        int32_t level = f->rowLevels[r], freq;
        if (level < 0 || level >= k) continue;
        double w = rowWeight(f, r, &freq);
        if (!(w > 0) || f->loadRow(f->loadContext, fit->x, r) <= 0) continue;
        f->ytot[level] += w;
        fit->sumWgt += w;
        fit->nRows += freq;
        for (int32_t j = 0; j < p; j++) {
            squares[j] += w * fit->x[j] * fit->x[j];
            largest[j] = fmax(largest[j], fabs(fit->x[j]));
        }
        if (f->centre) {
            if (fit->x[0] != 1) constant = false;
            for (int32_t j = 0; j < p; j++) f->centre[j] += w * fit->x[j];
        }
    }
    // The nominal design centres about a constant first column; the ordinal
    // one has its cuts for the constant and centres every column.
    if (f->centre) {
        for (int32_t j = 0; j < p; j++)
            f->centre[j] = (f->unit || (constant && j > 0)) && fit->sumWgt > 0 ? f->centre[j] / fit->sumWgt : 0;
        if (f->unit) logUnits(f, rowCount);
    }
    // A term whose squares overflow, or fall to nothing although it holds
    // values, would come out aliased or never converge: said, and refused.
    int32_t lost = 0;
    for (int32_t j = 0; j < p && !lost; j++)
        if (!std::isfinite(squares[j])) lost = fitMsgTooLarge;
        else if (squares[j] < 2.2250738585072014e-308 && largest[j] > 0) lost = fitMsgTooSmall;
    MEMFree(&squares);
    if (lost) {
        alertMessageIndString(fitMsgList, int16_t(lost));
        return 3;
    }
    double ss = 0;
    for (int32_t j = 0; j < k; j++)
        if (f->ytot[j] > 0) ss -= f->ytot[j] * log(f->ytot[j] / fit->sumWgt);
    fit->summary.ssTotal = ss;
    fit->summary.sumWgt = fit->sumWgt;
    return 0;
}

int32_t nomFitSetup(FITN *f, SmdTable *table, const double *weights, const int32_t *freqs, void *loadContext,
                    const int32_t *rowLevels, LogLoadRowProc loadRow, const int32_t *rowList, int32_t rowListCount) {
    f->weights = weights, f->freqs = freqs, f->loadContext = loadContext, f->rowLevels = rowLevels;
    f->loadRow = loadRow, f->rowList = rowList, f->rowListCount = rowListCount;
    int32_t p = f->xCount, k = f->levelCount, n = (k - 1) * p;
    if (n <= 0 || p <= 0) {
        alertMessage(PSTR("No parameters in model"));
        return 2;
    }
    int32_t r = fitNew(&f->fit, n, 1, n, symIndex(n + 1, 0), table);
    if (r) return r;
    int32_t pp = p * (p + 1) / 2, vv = (k - 1) * k / 2;
    f->prob = MEMNewDoublesZero(k, PSTR("prob"));
    f->pi = MEMNewDoublesZero(k, PSTR("pi"));
    f->ytot = MEMNewDoublesZero(k, PSTR("ytot"));
    f->hwork = MEMNewDoublesZero(pp * vv, PSTR("hwork"));
    f->v = MEMNewDoublesZero(vv, PSTR("v"));
    f->work = MEMNewDoublesZero(n + 1, PSTR("work"));
    f->delta = MEMNewDoublesZero(2 * n, PSTR("delta"));  // the steps, then the pivots' scales
    f->xpx = MEMNewDoublesZero(pp, PSTR("xpx"));
    f->centre = MEMNewDoublesZero(2 * p, PSTR("centre"));
    f->centred = f->centre ? f->centre + p : nullptr;
    return f->prob && f->pi && f->ytot && f->hwork && f->v && f->work && f->delta && f->xpx && f->centre ? 0 : 1;
}

static void kronExpand(FITN *f) {
    int32_t p = f->xCount, n = f->fit.nx, pp = p * (p + 1) / 2;
    double *cross = f->fit.cross;
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = 0; j <= i; j++)
            cross[symIndex(i, j)] = f->hwork[symIndex(i / p, j / p) * pp + symIndex(i % p, j % p)];
}

// Sums about the column means: information of regressors far from 0
// would otherwise be lost to the constant column's.
static void nomAccumulateGroup(FITN *f, const double *raw, double W) {
    int32_t p = f->xCount, k = f->levelCount, n = f->fit.nx, pp = p * (p + 1) / 2;
    double *x = f->centred;
    for (int32_t c = 0; c < p; c++) x[c] = raw[c] - f->centre[c];
    for (int32_t a = 0; a < p; a++)
        for (int32_t b = 0; b <= a; b++) f->xpx[symIndex(a, b)] = W * x[a] * x[b];
    for (int32_t a = 0; a < k - 1; a++)
        for (int32_t b = 0; b <= a; b++) f->v[symIndex(a, b)] = (a == b ? f->pi[a] : 0) - f->pi[a] * f->pi[b];
    for (int32_t ab = 0; ab < (k - 1) * k / 2; ab++) {
        double s = f->v[ab];
        double *block = f->hwork + ab * pp;
        for (int32_t c = 0; c < pp; c++) block[c] += s * f->xpx[c];
    }
    double *grad = f->fit.cross + symIndex(n, 0);
    for (int32_t a = 0; a < k - 1; a++) {
        double r = W * (f->prob[a] - f->pi[a]);
        for (int32_t c = 0; c < p; c++) grad[a * p + c] += r * x[c];
    }
}

// The sums are taken about the column means c: with u = x - c the
// parameters are those of the raw design but for each level's constant,
// which is b0 + c'b there. A step found about the means is one in the raw
// parameters once each constant gives back c' times its level's slopes.
static double centreOf(const FITN *f, int32_t i) { return f->centre[i % f->xCount]; }
static int32_t constantOf(const FITN *f, int32_t i) { return i - i % f->xCount; }

static void nomStepToRaw(FITN *f) {
    int32_t n = f->fit.nx;
    double *step = f->fit.cross + symIndex(n, 0);
    for (int32_t i = 0; i < n; i++)
        if (i % f->xCount != 0) step[constantOf(f, i)] -= centreOf(f, i) * step[i];
}

// The covariance about the means as the raw estimates': each constant
// loses c' times its level's slopes, by rows and by columns.
static void nomCovarianceToRaw(FITN *f) {
    int32_t n = f->fit.nx, p = f->xCount;
    double *S = f->fit.cross;
    double *full = MEMNewDoubles(n * n, PSTR("centre transform"));
    if (!full) return;
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = 0; j < n; j++) full[i * n + j] = S[symIndex(i > j ? i : j, i > j ? j : i)];
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = 0; j < n; j++)
            if (j % p != 0) full[i * n + constantOf(f, j)] -= centreOf(f, j) * full[i * n + j];
    for (int32_t i = 0; i < n; i++)
        if (i % p != 0)
            for (int32_t j = 0; j < n; j++) full[constantOf(f, i) * n + j] -= centreOf(f, i) * full[i * n + j];
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = 0; j <= i; j++) S[symIndex(i, j)] = full[i * n + j];
    MEMFree(&full);
}

// An aliased slope's relation found about the means, x_i - c_i =
// sum s_j (x_j - c_j) + s_0 over the columns before it, holds for the raw
// columns with the constant's coefficient s_0 + c_i - sum s_j c_j.
static void nomRelationToRaw(FITN *f, int32_t i) {
    int32_t p = f->xCount, c0 = constantOf(f, i);
    double *s = f->fit.singLin[i];
    if (i % p == 0 || !s) return;
    double shift = centreOf(f, i);
    for (int32_t j = c0 + 1; j < i; j++)
        if (f->fit.df[j] == '1') shift -= s[j] * centreOf(f, j);
    s[c0] += shift;
}

// With centred set, beta holds the parameters about the column means and
// each row's predictor is formed from its deviations: exact for regressors
// far from 0, where the raw constant and slopes cancel to rounding.
static int32_t accumulate(FITN *f, const double *beta, bool centred) {
    int32_t p = f->xCount, k = f->levelCount, n = f->fit.nx;
    memset(f->hwork, 0, sizeof(double) * (size_t)(p * (p + 1) / 2 * ((k - 1) * k / 2)));
    double *grad = f->fit.cross + symIndex(n, 0);
    for (int32_t i = 0; i <= n; i++) grad[i] = 0;
    double L = 0, W;
    int32_t at = 0, group = 0, got;
    double *x = f->fit.x;
    while ((got = nomGroupRead(f, &at, x, &W)) >= 0) {
        if (++group % 5 == 0) {
            logStatus("Nom Iter=%d Accum i=%ld", (int)f->iter, (long)group);
            if (hostEscPressed()) return 3;
        }
        if (!got) continue;
        if (centred) {
            for (int32_t c = 0; c < p; c++) f->centred[c] = x[c] - f->centre[c];
            nomProbabilities(k, p, beta, f->centred, f->pi);
        } else {
            nomProbabilities(k, p, beta, x, f->pi);
        }
        nomAccumulateGroup(f, x, W);
        for (int32_t j = 0; j < k; j++)
            if (f->prob[j] > 0) L += log(f->pi[j]) * W * f->prob[j];
    }
    kronExpand(f);
    f->negLogLik = -L;
    return 0;
}

int32_t nomAccumulate(FITN *f) { return accumulate(f, f->fit.summary.est, false); }

// The profile searches over the parameters about the column means, each
// in a power of two near the root of its information: in the raw ones
// the information of regressors far from 0 or in small units is too
// ill-conditioned for the search's Hessian, and the limits came out missing.
int32_t nomProfileBegin(const NomProfile *q) {
    FITN *f = q->f;
    int32_t n = f->fit.nx, p = f->xCount;
    double *theta = q->theta, *unit = q->unit;
    for (int32_t i = 0; i < n; i++) theta[i] = f->fit.summary.est[i];
    for (int32_t i = 0; i < n; i++)
        if (i % p != 0) theta[constantOf(f, i)] += centreOf(f, i) * f->fit.summary.est[i];
    int32_t r = accumulate(f, theta, true);
    for (int32_t i = 0; i < n; i++) {
        double h = f->fit.cross[symIndex(i, i)];
        unit[i] = h > 0 && std::isfinite(h) ? vecScaleUnit(std::sqrt(h)) : 1;
    }
    return r;
}

void nomProfileFromRaw(const NomProfile *q, const double *raw) {
    FITN *f = q->f;
    int32_t n = f->fit.nx, p = f->xCount;
    for (int32_t i = 0; i < n; i++) q->phi[i] = raw[i];
    for (int32_t i = 0; i < n; i++)
        if (i % p != 0) q->phi[constantOf(f, i)] += centreOf(f, i) * raw[i];
    for (int32_t i = 0; i < n; i++) q->phi[i] *= q->unit[i];
}

static void profileTheta(const NomProfile *q, double *theta) {
    for (int32_t i = 0; i < q->f->fit.nx; i++) theta[i] = q->phi[i] / q->unit[i];
}

void nomProfileToRaw(const NomProfile *q, double *raw) {
    FITN *f = q->f;
    int32_t n = f->fit.nx, p = f->xCount;
    profileTheta(q, raw);
    for (int32_t i = 0; i < n; i++)
        if (i % p != 0) raw[constantOf(f, i)] -= centreOf(f, i) * raw[i];
}

// Raw parameter i as a combination of the profile's: a slope is itself, a
// constant its centred constant less the centres times its level's slopes.
void nomProfileDirection(const NomProfile *q, int32_t i, double *c) {
    FITN *f = q->f;
    int32_t n = f->fit.nx, p = f->xCount;
    for (int32_t j = 0; j < n; j++) c[j] = j == i ? 1 : 0;
    if (i % p == 0)
        for (int32_t j = i + 1; j < i + p && j < n; j++) c[j] = -centreOf(f, j);
    for (int32_t j = 0; j < n; j++) c[j] /= q->unit[j];
}

double nomProfileNegLogLik(void *context, int32_t *code) {
    const NomProfile *q = (const NomProfile *)context;
    FITN *f = q->f;
    int32_t p = f->xCount, k = f->levelCount;
    double *x = f->fit.x, *theta = q->theta, L = 0, W;
    profileTheta(q, theta);
    x[0] = 1.0;
    int32_t at = 0, got;
    while ((got = nomGroupRead(f, &at, x, &W)) >= 0) {
        if (!got) continue;
        for (int32_t c = 0; c < p; c++) f->centred[c] = x[c] - f->centre[c];
        nomProbabilities(k, p, theta, f->centred, f->pi);
        for (int32_t j = 0; j < k; j++)
            if (f->prob[j] > 0) L += log(f->pi[j]) * W * f->prob[j];
    }
    if (code) *code = 0;
    return -L;
}

int32_t nomProfileGradient(void *context) {
    const NomProfile *q = (const NomProfile *)context;
    FITN *f = q->f;
    int32_t n = f->fit.nx;
    profileTheta(q, q->theta);
    int32_t r = accumulate(f, q->theta, true);
    double *H = f->fit.cross, *grad = H + symIndex(n, 0);
    for (int32_t i = 0; i < n; i++) {
        grad[i] = -grad[i] / q->unit[i];
        for (int32_t j = 0; j <= i; j++) H[symIndex(i, j)] /= q->unit[i] * q->unit[j];
    }
    return r;
}


// Sweeps the information matrix bordered by the gradient; row n then holds
// the Newton step over the swept parameters and 0 elsewhere.
static void nomSolveStep(FITN *f) {
    int32_t n = f->fit.nx;
    double *cross = f->fit.cross;
    char *df = f->fit.df;
    cross[symIndex(n, n)] = 0;
    // A pivot counts as aliased when sweeping left a part of its own
    // information too small to trust, whatever the regressor's units.
    double *scale = f->delta + n;
    for (int32_t i = 0; i < n; i++) scale[i] = cross[symIndex(i, i)];
    for (int32_t i = 0; i < n; i++) {
        if (df[i] != 'H') symSweep(cross, i, n + 1, df, f->work, 1e-12 * (scale[i] > 0 ? scale[i] : 1));
        if (df[i] != '1') cross[symIndex(i, n)] = cross[symIndex(i, i)] = 0;
    }
    for (int32_t i = 0; i < n; i++)
        if (df[i] != '1') cross[symIndex(n, i)] = 0;
}

// The information and the step at the current estimates, with held
// parameters kept where they are.
static void nomSolveAt(FITN *f, int32_t firstHeld, int32_t heldCount) {
    FitRecord *fit = &f->fit;
    int32_t n = fit->nx, p = f->xCount, k = f->levelCount;
    memset(fit->df, '0', (size_t)n + 1);
    for (int32_t j = 0; j < k - 1 && heldCount > 0; j++)
        for (int32_t h = 0; h < heldCount; h++) fit->df[j * p + firstHeld + h] = 'H';
    nomSolveStep(f);
    nomStepToRaw(f);
}

// On convergence the step already computed is taken, and the likelihood,
// information and next step are found at the new estimates, so that the
// estimates are not a step short of the optimum; a step that is no better
// (rounding at the optimum) is taken back.
static int32_t nomFinalStep(FITN *f, int32_t firstHeld, int32_t heldCount, double *ell) {
    int32_t n = f->fit.nx;
    double *beta = f->fit.summary.est, *step = f->fit.cross + symIndex(n, 0);
    for (int32_t i = 0; i < n; i++) beta[i] += step[i], f->delta[i] = step[i];
    int32_t r = nomAccumulate(f);
    if (r) return r;
    if (!(-f->negLogLik >= *ell)) {
        for (int32_t i = 0; i < n; i++) beta[i] -= f->delta[i];
        if ((r = nomAccumulate(f)) != 0) return r;
    }
    *ell = -f->negLogLik;
    nomSolveAt(f, firstHeld, heldCount);
    return 0;
}

int32_t nomNewton(FITN *f, int32_t firstHeld, int32_t heldCount) {
    FitRecord *fit = &f->fit;
    int32_t n = fit->nx;
    double *beta = fit->summary.est, *step = fit->cross + symIndex(n, 0);
    fit->x[0] = 1.0;
    double prev = -VEC_BIG, rel = numMissingValue(), ell = prev;
    int32_t halvings = 0, result = 0;
    f->status = logIterationsStopped;
    f->iter = 0;
    while (utilIterationPrompt(&f->iter, 15)) {
        if ((result = nomAccumulate(f)) != 0) break;
        ell = -f->negLogLik;
        if (!(ell >= prev)) {
            if (heldCount == 0) nomIterHistAdd(f->history, f->iter, PSTR("StepHalve"), ell, numMissingValue(),
                                               numMissingValue());
            if (halvings > 10) {
                f->status = logStepHalvingFailed;
                break;
            }
            for (int32_t i = 0; i < n; i++) f->delta[i] /= 2, beta[i] -= f->delta[i];
            halvings++;
            f->iter--;
            continue;
        }
        rel = halvings == 0 && prev != -VEC_BIG ? fabs(ell - prev) / (fabs(ell) + 0.01) : numMissingValue();
        prev = ell;
        halvings = 0;
        logStatus("Nom Iter=%d SOLVE", (int)f->iter);
        nomSolveAt(f, firstHeld, heldCount);
        double m = vecMaxRelChange(n, step, beta);
        if (heldCount == 0) nomIterHistAdd(f->history, f->iter, PSTR("Newton"), ell, m, rel);
        if (!numIsMissing(rel) && (m < 0.0001 || rel < 1e-5)) {
            f->status = m < 0.0001 ? logConvergedParameters : logConvergedObjective;
            result = nomFinalStep(f, firstHeld, heldCount, &ell);
            break;
        }
        for (int32_t i = 0; i < n; i++) beta[i] += step[i], f->delta[i] = step[i];
        if (appTraceOn()) logVector("new Beta", beta, n);
        if (hostEscPressed()) {
            result = 3;
            break;
        }
    }
    fit->summary.ssError = -ell;
    if (result) return result;
    return f->status == logConvergedObjective || f->status == logConvergedParameters ? 0 : 2;
}

int32_t nomFitCompute(FITN *f, int32_t rowCount) {
    FitRecord *fit = &f->fit;
    FitSummary *s = &fit->summary;
    int32_t n = fit->nx, p = f->xCount, k = f->levelCount;
    if (int32_t lost = logLevelTotals(f, rowCount)) return lost;
    for (int32_t i = 0; i < n; i++) s->est[i] = 0, f->delta[i] = 0;
    if (!f->history) f->history = nomIterHistNew(PSTR("LogLikelihood"));
    int32_t r = nomNewton(f, 0, 0);
    if (r) return r;
    f->bestNegLogLik = f->negLogLik;
    double *row = fit->cross + symIndex(n, 0);
    for (int32_t i = 0; i < n; i++)
        if (fabs(row[i]) / (fabs(s->est[i]) + 1e-5) > 0.01) fit->bias[i] = PSTR(" Unstable");
    sbSetText(PSTR("Singularity Processing"));
    for (int32_t i = 0; i < n; i++) row[i] = s->est[i];
    fit->nSing = 0;
    for (int32_t i = 0; i < n; i++) {
        if (fit->df[i] == '1') continue;
        fit->singLin[i] = MEMNewDoublesZero(n + 1, PSTR("singLin[i]"));
        if (!fit->singLin[i]) return 1;
        for (int32_t j = 0; j <= n; j++) fit->singLin[i][j] = fit->cross[symIndex(i, j)];
        fit->singLin[i][i] = -1;
        nomRelationToRaw(f, i);
        fit->nSing++;
    }
    for (int32_t i = 0; i < n; i++)
        if (fit->df[i] != '1')
            for (int32_t j = 0; j < n; j++) fit->cross[symIndex(i, j)] = 0;
    nomCovarianceToRaw(f);
    for (int32_t i = 0; i < n; i++)
        if (!fit->bias[i]) fit->bias[i] = fit->df[i] == '1' ? PSTR("") : fitLabelAliased;
    for (int32_t i = 0; i < n; i++)
        if (fit->singLin[i])
            for (int32_t j = 0; j < i; j++)
                if (fabs(fit->singLin[i][j]) > 1e-10 && fit->df[j] == '1') fit->bias[j] = fitLabelBiased;
    sbSetText(PSTR("Nom STATS"));
    s->ssModel = s->ssTotal - s->ssError;
    s->dfModel = (k - 1) * (p - 1) - fit->nSing;
    s->dfTotal = fit->nRows - (k - 1);
    s->dfError = s->dfTotal - s->dfModel;
    s->fRatio = 2 * s->ssModel;
    s->fProb = probChiSquare(s->fRatio, s->dfModel);
    s->rsquare = numSafeDivide(s->ssModel, s->ssTotal);
    s->sumWgt = fit->sumWgt;
    for (int32_t i = 0; i < n; i++) {
        s->se[i] = numSafeSqrt(fit->cross[symIndex(i, i)]);
        // An aliased parameter has no test: missing, never a huge ChiSquare
        // that would read as the most significant term.
        s->tRatio[i] = s->se[i] > 0 ? (s->est[i] / s->se[i]) * (s->est[i] / s->se[i]) : numMissingValue();
        s->probT[i] = s->se[i] > 0 ? probChiSquare(s->tRatio[i], 1) : numMissingValue();
    }
    return 0;
}

void nomFitFree(FITN *f) {
    if (!f) return;
    fitFree(&f->fit);
    fitPartialTestsFree(&f->lrTests);
    MEMFreeList(&f->prob, &f->pi, &f->ytot, &f->hwork, &f->v, &f->work, &f->delta, &f->xpx, &f->lower, &f->upper,
                &f->saveBeta, &f->centre, nullptr);
    f->centred = f->unit = nullptr;  // parts of the centre's block
    nomIterHistFree(&f->history);
    MEMFreeList(&f->OddsR, &f->OddsL, &f->OddsU, nullptr);
}
