// The alternating maximum-likelihood fit of a mean and a log-variance
// model. The objective is minus twice the log-likelihood without its
// constant: sum of log variances plus the weighted residual sum of squares.
#include <cmath>
#include <cstring>

#include "fit/personalities/logvar/logvar.h"
#include "fit/personalities/services.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "numeric/matrix.h"

static const unsigned char lvHistoryTitle[] = "\011Objective";
static const unsigned char lvStepLabel[] = "\004Step";
static const unsigned char lvHalfLabel[] = "\012Step Halve";

static int32_t order(const LogVarEngine *e) { return (e->nx > e->nv ? e->nx : e->nv) + 1; }

int32_t logVarEngineAlloc(LogVarEngine *e) {
    int32_t p = order(e);
    e->beta = MEMNewDoublesZero(e->nx + 1, PSTR("lvbeta"));
    e->seBeta = MEMNewDoublesZero(e->nx + 1, PSTR("lvsebeta"));
    e->gamma = MEMNewDoublesZero(e->nv + 1, PSTR("lambda"));
    e->step = MEMNewDoublesZero(e->nv + 1, PSTR("lvstep"));
    e->seGamma = MEMNewDoublesZero(e->nv + 1, PSTR("lvsegamma"));
    e->s2 = MEMNewDoublesZero(e->n + 1, PSTR("si"));
    e->w = MEMNewDoublesZero(e->n + 1, PSTR("ww"));
    e->work = MEMNewDoublesZero(p * p + 1, PSTR("lvcross"));
    e->flags = (char *)MEMNewClear(p + 1, PSTR("lvflags"));
    e->centre = MEMNewDoublesZero(e->nx + 2, PSTR("lvcentre"));
    if (!e->beta || !e->seBeta || !e->gamma || !e->step || !e->seGamma || !e->s2 || !e->w || !e->work || !e->flags ||
        !e->centre)
        return 1;
    return 0;
}

void logVarEngineFree(LogVarEngine *e) {
    MEMFree(&e->beta), MEMFree(&e->seBeta), MEMFree(&e->gamma), MEMFree(&e->step), MEMFree(&e->seGamma);
    MEMFree(&e->s2), MEMFree(&e->w), MEMFree(&e->work), MEMFree(&e->flags), MEMFree(&e->centre);
    if (e->history) nomIterHistFree(&e->history);
}

static bool rowUsed(const LogVarEngine *e, int32_t i) { return !e->use || e->use[i]; }
static double rowFreq(const LogVarEngine *e, int32_t i) { return e->freq ? e->freq[i] : 1.0; }

// Variances and weights at gamma; the frequency-weighted sum of z.gamma.
static double weights(LogVarEngine *e) {
    double sum = 0;
    for (int32_t i = 0; i < e->n; i++) {
        if (!rowUsed(e, i)) continue;
        double s = 0;
        for (int32_t j = 0; j < e->nv; j++) s += e->Z[i * e->nv + j] * e->gamma[j];
        sum += rowFreq(e, i) * s;
        e->s2[i] = exp(s);
        e->w[i] = (e->s2[i] > 0 ? 1.0 / e->s2[i] : 0.0) * (e->wt ? e->wt[i] : 1.0);
    }
    return sum;
}

// Solves the normal equations A b = c of order p (A packed p x p, c in
// column p) over the parameters not held; held and aliased ones get 0.
// On return the active block of A holds its inverse.
static void solveActive(double *A, int32_t p, char *flags, int32_t first, int32_t count, double *b) {
    int32_t q = p + 1;
    for (int32_t k = 0; k < p; k++) {
        flags[k] = '0';
        if (k >= first && k < first + count) continue;
        double d = A[k * q + k];
        if (!(d > 0)) continue;
        flags[k] = '1';
    }
    // Sweep with a relative tolerance against the original diagonal.
    double *orig = MEMNewDoublesZero(p + 1, PSTR("lvdiag"));
    if (!orig) {
        for (int32_t k = 0; k < p; k++) flags[k] = '0', b[k] = 0;
        return;
    }
    for (int32_t k = 0; k < p; k++) orig[k] = A[k * q + k];
    for (int32_t k = 0; k < p; k++) {
        if (flags[k] != '1') continue;
        double d = A[k * q + k];
        if (!(d > 1e-10 * orig[k]) || d <= 0) {
            flags[k] = '0';
            continue;
        }
        for (int32_t i = 0; i < q; i++)
            for (int32_t j = 0; j < q; j++)
                if (i != k && j != k) A[i * q + j] -= A[i * q + k] * A[k * q + j] / d;
        for (int32_t i = 0; i < q; i++)
            if (i != k) A[i * q + k] /= d, A[k * q + i] /= d;
        A[k * q + k] = -1.0 / d;
    }
    MEMFree(&orig);
    for (int32_t k = 0; k < p; k++) b[k] = flags[k] == '1' ? A[k * q + p] : 0.0;
}

// Crossproducts of the mean model with weights w, response in column nx;
// solves for beta and returns the weighted residual sum of squares. With a
// constant first column the sums are taken about the weighted means, whose
// digits a response or regressor far from 0 would otherwise take; the
// constant and its error are then those of the raw design.
static double meanPass(LogVarEngine *e, int32_t first, int32_t count) {
    int32_t p = e->nx, q = p + 1;
    double *c = e->centre, W = 0;
    bool constant = p > 0 && !(first <= 0 && first + count > 0);  // a held constant stays 0
    for (int32_t a = 0; a < q; a++) c[a] = 0;
    for (int32_t i = 0; i < e->n && constant; i++) {
        if (!rowUsed(e, i)) continue;
        double f = rowFreq(e, i) * e->w[i];
        const double *x = &e->X[i * p];
        if (x[0] != 1) constant = false;
        for (int32_t a = 1; a < q; a++) c[a] += f * (a < p ? x[a] : e->y[i]);
        W += f;
    }
    for (int32_t a = 0; a < q; a++) c[a] = constant && W > 0 ? c[a] / W : 0;
    memset(e->work, 0, sizeof(double) * (size_t)(q * q));
    for (int32_t i = 0; i < e->n; i++) {
        if (!rowUsed(e, i)) continue;
        double f = rowFreq(e, i) * e->w[i];
        const double *x = &e->X[i * p];
        for (int32_t a = 0; a < q; a++) {
            double xa = (a < p ? x[a] : e->y[i]) - c[a];
            for (int32_t b = 0; b <= a; b++) e->work[a * q + b] += f * xa * ((b < p ? x[b] : e->y[i]) - c[b]);
        }
    }
    for (int32_t a = 0; a < q; a++)
        for (int32_t b = a + 1; b < q; b++) e->work[a * q + b] = e->work[b * q + a];
    solveActive(e->work, p, e->flags, first, count, e->beta);
    for (int32_t k = 0; k < p; k++) e->seBeta[k] = e->flags[k] == '1' ? sqrt(-e->work[k * q + k]) : 0.0;
    if (constant && e->flags[0] == '1') {
        // b0 = b0' + c_y - sum c_j b_j; its variance by the same weights.
        double v = -e->work[0];
        e->beta[0] += c[p];
        for (int32_t j = 1; j < p; j++) {
            if (e->flags[j] != '1') continue;
            e->beta[0] -= c[j] * e->beta[j];
            v += 2 * c[j] * e->work[j];
            for (int32_t k = 1; k < p; k++)
                if (e->flags[k] == '1') v -= c[j] * c[k] * e->work[j * q + k];
        }
        e->seBeta[0] = v > 0 ? sqrt(v) : 0.0;
    }
    double sse = e->work[p * q + p];
    return sse > 0 ? sse : 0.0;
}

// The scoring step for gamma: regress r^2 / sigma^2 - 1 on z.
static void variancePass(LogVarEngine *e, int32_t first, int32_t count) {
    int32_t p = e->nv, q = p + 1;
    memset(e->work, 0, sizeof(double) * (size_t)(q * q));
    for (int32_t i = 0; i < e->n; i++) {
        if (!rowUsed(e, i)) continue;
        double r = e->y[i];
        for (int32_t j = 0; j < e->nx; j++) r -= e->X[i * e->nx + j] * e->beta[j];
        double u = r * r * e->w[i] - 1.0, f = rowFreq(e, i);
        const double *z = &e->Z[i * p];
        for (int32_t a = 0; a < q; a++) {
            double za = a < p ? z[a] : u;
            for (int32_t b = 0; b <= a; b++) e->work[a * q + b] += f * za * (b < p ? z[b] : u);
        }
    }
    for (int32_t a = 0; a < q; a++)
        for (int32_t b = a + 1; b < q; b++) e->work[a * q + b] = e->work[b * q + a];
    solveActive(e->work, p, e->flags, first, count, e->step);
    // The information of gamma is half of Z'Z.
    for (int32_t k = 0; k < p; k++) e->seGamma[k] = e->flags[k] == '1' ? sqrt(-2.0 * e->work[k * q + k]) : 0.0;
}

double logVarEngineObjective(LogVarEngine *e) {
    double sum = weights(e), ss = 0;
    for (int32_t i = 0; i < e->n; i++) {
        if (!rowUsed(e, i)) continue;
        double r = e->y[i];
        for (int32_t j = 0; j < e->nx; j++) r -= e->X[i * e->nx + j] * e->beta[j];
        ss += rowFreq(e, i) * e->w[i] * r * r;
    }
    return sum + ss;
}

int32_t logVarEngineFit(LogVarEngine *e, int32_t first, int32_t count) {
    int32_t mFirst = 0, mCount = 0, vFirst = 0, vCount = 0;
    if (count > 0 && first < e->nx) mFirst = first, mCount = count;
    else if (count > 0) vFirst = first - e->nx, vCount = count;
    if (!e->history) e->history = nomIterHistNew(lvHistoryTitle);
    e->sumFreq = 0;
    for (int32_t i = 0; i < e->n; i++)
        if (rowUsed(e, i)) e->sumFreq += rowFreq(e, i);
    e->status = lvIterLimit;
    double previous = 1.7976931348623155e308;
    int32_t counter = 0;
    for (int32_t iter = 0;; iter++) {
        if (!utilIterationPrompt(&counter, 50)) break;
        e->iterations = iter + 1;
        if (iter == 0) {
            // Constant variance: unit weights, gamma from the ML variance.
            for (int32_t j = 0; j < e->nv; j++) e->gamma[j] = 0;
            weights(e);
        } else {
            variancePass(e, vFirst, vCount);
            for (int32_t j = 0; j < e->nv; j++) e->gamma[j] += e->step[j];
        }
        double sum = weights(e), objective = 0;
        int32_t halvings = 0;
        for (;;) {
            double sse = meanPass(e, mFirst, mCount);
            if (iter == 0) {
                // The maximum-likelihood constant variance is SSE / N, so
                // that a variance intercept alone reproduces this objective.
                double n = e->sumFreq > 0 ? e->sumFreq : 1;
                e->gamma[0] = sse > 0 ? log(sse / n) : 0;
                objective = n * e->gamma[0] + n;
                e->objective0 = objective;
                weights(e);
                break;
            }
            objective = sum + sse;
            // At the optimum a step changes the objective by rounding only.
            if (objective <= previous + 1e-13 * (std::fabs(previous) + 1)) break;
            nomIterHistAdd(e->history, iter, lvHalfLabel, objective, numMissingValue(), numMissingValue());
            if (++halvings > 10) {
                e->status = lvHalvings;
                e->objective = previous;
                return 0;
            }
            for (int32_t j = 0; j < e->nv; j++) e->step[j] *= 0.5, e->gamma[j] -= e->step[j];
            sum = weights(e);
        }
        double objChange = numMissingValue();
        if (halvings == 0 && previous < 1.7e308) objChange = fabs(objective - previous) / (fabs(objective) + 0.01);
        previous = objective;
        double parmChange = iter == 0 ? 10000 : vecMaxRelChange(e->nv, e->step, e->gamma);
        nomIterHistAdd(e->history, iter, lvStepLabel, objective, parmChange, objChange);
        e->objective = objective;
        if (!numIsMissing(objChange)) {
            if (parmChange < 0.0001) {
                e->status = lvConvParms;
                break;
            }
            if (objChange < 1e-5) {
                e->status = lvConvObjective;
                break;
            }
        }
        if (hostEscPressed()) return 2;
    }
    // Standard errors at the final estimates: the mean model's from its
    // weighted crossproducts, the variance model's from half of Z'Z.
    // The mean model's are scaled by its mean square error, as in any
    // weighted least-squares fit.
    weights(e);
    double sse = meanPass(e, mFirst, mCount);
    variancePass(e, vFirst, vCount);
    e->dfError = (int32_t)e->sumFreq;
    for (int32_t k = 0; k < e->nx; k++) e->dfError -= e->seBeta[k] > 0;
    double mse = e->dfError > 0 ? sse / e->dfError : 0.0;
    for (int32_t k = 0; k < e->nx; k++) e->seBeta[k] *= sqrt(mse);
    e->objective = logVarEngineObjective(e);
    return 0;
}
