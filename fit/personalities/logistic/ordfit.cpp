// The ordinal logistic engine: the proportional-odds model, cumulative
// logits with k-1 intercepts and q common slopes, fitted by Newton's method
// on the expected information. That matrix is a tridiagonal intercept band
// bordered by q dense slope rows; it is factored as such (LDL') and never
// formed in full except for the profile-likelihood search.
#include <cmath>
#include <cstring>

#include "fit/personalities/logistic/logistic.h"
#include "foundation/memblock.h"
#include "foundation/numhelp.h"
#include "foundation/numtext.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "numeric/banded.h"
#include "numeric/distcentral.h"
#include "numeric/matrix.h"
#include "shell/debug.h"
#include "shell/textwin.h"

static int32_t paramCount(const FITO *o) { return o->n.levelCount - 1 + o->n.xCount; }

int32_t ordFitSetup(FITO *o, SmdTable *table, const double *weights, const int32_t *freqs, void *loadContext,
                    const int32_t *rowLevels, LogLoadRowProc loadRow, const int32_t *rowList, int32_t rowListCount) {
    FITN *f = &o->n;
    f->weights = weights, f->freqs = freqs, f->loadContext = loadContext, f->rowLevels = rowLevels;
    f->loadRow = loadRow, f->rowList = rowList, f->rowListCount = rowListCount;
    int32_t q = f->xCount, k = f->levelCount, n = paramCount(o);
    int32_t r = fitNew(&f->fit, n, 1, n, symIndex(q + 1, 0), table);
    if (r) return r;
    f->prob = MEMNewDoublesZero(k, PSTR("prob"));
    f->pi = MEMNewDoublesZero(k, PSTR("pi"));
    f->ytot = MEMNewDoublesZero(k, PSTR("ytot"));
    f->delta = MEMNewDoublesZero(n, PSTR("delta"));
    f->xpx = MEMNewDoublesZero(q > 0 ? q * (q + 1) / 2 : 1, PSTR("xpx"));
    o->rpi = MEMNewDoublesZero(k, PSTR("rpi"));
    o->gamma = MEMNewDoublesZero(k, PSTR("gamma"));
    o->dergam = MEMNewDoublesZero(k, PSTR("dergam"));
    o->g = MEMNewDoublesZero(n, PSTR("g"));
    o->border = MEMNewDoublesZero(q > 0 ? q * n : 1, PSTR("border"));
    o->borders = (double **)MEMNewClear((q > 0 ? q : 1) * (int32_t)sizeof(double *), PSTR("borders"));
    o->bordf = MEMNewDoublesZero(k, PSTR("bordf"));
    o->band0 = MEMNewDoublesZero(k + q, PSTR("band0"));
    o->band1 = MEMNewDoublesZero(k + q, PSTR("band1"));
    o->expalf = MEMNewDoublesZero(k, PSTR("expalf"));
    f->centre = MEMNewDoublesZero(3 * q + 1, PSTR("centre"));
    f->centred = f->centre ? f->centre + q : nullptr;
    f->unit = f->centre ? f->centre + 2 * q : nullptr;
    if (o->borders && o->border)
        for (int32_t s = 0; s < q; s++) o->borders[s] = o->border + s * n;
    sbCheckFreeMemory();
    return f->prob && f->pi && f->ytot && f->delta && f->xpx && o->rpi && o->gamma && o->dergam && o->g &&
                   o->border && o->borders && o->bordf && o->band0 && o->band1 && o->expalf && f->centre
               ? 0
               : 1;
}

void ordProbabilities(int32_t k, int32_t q, const double *beta, const double *expalf, const double *x, double *pi,
                      double *gamma, double *dergam) {
    double eta = 0;
    for (int32_t s = 0; s < q; s++) eta += beta[k - 1 + s] * x[s];
    double before = 0;
    (void)expalf;
    for (int32_t j = 0; j < k - 1; j++) {
        // One exponential of the sum: cuts and predictors far from 0 cancel
        // there, where the product of their two exponentials would overflow.
        double e = exp(-(beta[j] + eta)), g, d;
        if (!(e < HUGE_VAL)) g = 0, d = 0;  // far below the cut: no mass, no slope
        else g = 1 / (1 + e), d = e * g * g;
        if (gamma) gamma[j] = g;
        if (dergam) dergam[j] = d;
        pi[j] = g - before;
        before = g;
    }
    pi[k - 1] = 1 - before;
    if (gamma) gamma[k - 1] = 1;
    if (dergam) dergam[k - 1] = 0;
}

static void setExpAlphas(FITO *o) {
    const double *beta = o->n.fit.summary.est;
    for (int32_t j = 0; j < o->n.levelCount - 1; j++) o->expalf[j] = exp(-beta[j]);
}

// One group's share of the information (band, border rows) and gradient.
// The expected information leaves out the terms in prob_j - pi_j; the
// observed one keeps them (the link is not canonical, so they differ), and
// Newton's method on it converges quadratically near the optimum where
// scoring on the expected one only converges linearly.
static void zordbuild(FITO *o, const double *raw, double W, bool observed) {
    FITN *f = &o->n;
    int32_t k = f->levelCount, q = f->xCount;
    double *x = f->centred;
    for (int32_t s = 0; s < q; s++) x[s] = (raw[s] - f->centre[s]) / f->unit[s];
    const double *d = o->dergam;
    double *r = o->rpi;
    for (int32_t a = 0; a < q; a++)
        for (int32_t b = 0; b <= a; b++) f->xpx[symIndex(a, b)] = x[a] * x[b];
    for (int32_t j = 0; j < k; j++) r[j] = f->pi[j] > 1e-10 ? 1 / f->pi[j] : 1e10;
    double offBefore = 0, S = 0, Gsum = 0;
    const double *p = f->prob;
    for (int32_t j = 0; j < k - 1; j++) {
        double diag, off;
        if (observed) {
            // d2 gamma_j / d theta_j2 = d_j (1 - 2 gamma_j)
            double e = d[j] * (1 - 2 * o->gamma[j]);
            diag = (d[j] * d[j] * (p[j] * r[j] * r[j] + p[j + 1] * r[j + 1] * r[j + 1]) -
                    e * (p[j] * r[j] - p[j + 1] * r[j + 1])) * W;
            off = -d[j + 1] * p[j + 1] * r[j + 1] * r[j + 1] * d[j] * W;
        } else {
            diag = (r[j] + r[j + 1]) * d[j] * d[j] * W;
            off = -d[j + 1] * r[j + 1] * d[j] * W;
        }
        o->band0[j] += diag;
        if (j < k - 2) o->band1[j] += off;
        o->bordf[j] = offBefore + off + diag;
        offBefore = off;
        S += o->bordf[j];
        double G = (f->prob[j] * r[j] - f->prob[j + 1] * r[j + 1]) * d[j] * W;
        o->g[j] += G;
        Gsum += G;
    }
    for (int32_t s = 0; s < q; s++) {
        double *row = o->borders[s];
        for (int32_t j = 0; j < k - 1; j++) row[j] += o->bordf[j] * x[s];
        for (int32_t t = 0; t <= s; t++) row[k - 1 + t] += f->xpx[symIndex(s, t)] * S;
        o->g[k - 1 + s] += Gsum * x[s];
    }
}

static int32_t ordAccumulateInformation(FITO *o, bool observed) {
    FITN *f = &o->n;
    int32_t k = f->levelCount, q = f->xCount, n = paramCount(o);
    for (int32_t j = 0; j < k - 1; j++) o->band0[j] = o->band1[j] = 0;
    if (q > 0) memset(o->border, 0, sizeof(double) * (size_t)(q * n));
    memset(o->g, 0, sizeof(double) * (size_t)n);
    setExpAlphas(o);
    double L = 0, W, *x = f->fit.x;
    int32_t at = 0, group = 0, got;
    while ((got = nomGroupRead(f, &at, x, &W)) >= 0) {
        if (++group % 10 == 0) logStatus("Ord Iter=%d Accum i=%d", (int)f->iter, (int)group);
        if (!got) continue;
        ordProbabilities(k, q, f->fit.summary.est, o->expalf, x, f->pi, o->gamma, o->dergam);
        zordbuild(o, x, W, observed);
        for (int32_t j = 0; j < k; j++)
            if (f->prob[j] > 0) L += log(f->pi[j]) * W * f->prob[j];
    }
    f->negLogLik = -L;
    return 0;
}

int32_t ordAccumulate(FITO *o) { return ordAccumulateInformation(o, false); }

double ordNegLogLik(void *context, int32_t *code) {
    FITO *o = (FITO *)context;
    FITN *f = &o->n;
    int32_t k = f->levelCount, q = f->xCount;
    setExpAlphas(o);
    double L = 0, W, *x = f->fit.x;
    int32_t at = 0, got;
    while ((got = nomGroupRead(f, &at, x, &W)) >= 0) {
        if (!got) continue;
        ordProbabilities(k, q, f->fit.summary.est, o->expalf, x, f->pi, o->gamma, o->dergam);
        for (int32_t j = 0; j < k; j++)
            if (f->prob[j] > 0) L += log(f->pi[j]) * W * f->prob[j];
    }
    if (code) *code = 0;
    return -L;
}

// The band and border rows as one packed n x n matrix.
static void ordExpandBorderedBand(FITO *o, double *full) {
    int32_t k = o->n.levelCount, q = o->n.xCount, n = paramCount(o);
    memset(full, 0, sizeof(double) * (size_t)(n * (n + 1) / 2));
    for (int32_t j = 0; j < k - 1; j++) {
        full[symIndex(j, j)] = o->band0[j];
        if (j < k - 2) full[symIndex(j, j + 1)] = o->band1[j];
    }
    for (int32_t s = 0; s < q; s++)
        for (int32_t t = 0; t <= k - 1 + s; t++) full[symIndex(k - 1 + s, t)] = o->borders[s][t];
}

static void ordProfileToRaw(FITO *o, double *H, double *g);

int32_t ordGradientForProfile(void *context) {
    FITO *o = (FITO *)context;
    if (!o->profileWork) return 2;
    ordAccumulate(o);
    ordExpandBorderedBand(o, o->profileWork);
    ordProfileToRaw(o, o->profileWork, o->g);
    for (int32_t i = 0; i < paramCount(o); i++) o->g[i] = -o->g[i];
    return 0;
}

static void ordFactor(FITO *o) {
    int32_t k = o->n.levelCount, q = o->n.xCount, n = paramCount(o);
    double *bands[2] = {o->band0, o->band1};
    zrbchol(bands, k - 1, 1, 1e-12);
    if (q > 0) zoffbnd(n, q, 1, o->borders, bands);
}

// Solves the factored system for y in place.
static void ordSubstitute(FITO *o, double *y) {
    int32_t k = o->n.levelCount, q = o->n.xCount, n = paramCount(o);
    double *bands[2] = {o->band0, o->band1};
    zrbchl2(bands, y, k - 1, 1);
    if (q > 0) zbakp2(n, q, y, o->borders);
    zpbksub(bands, o->borders, q, y, n, 1);
}

static void ordInitialAlphas(FITO *o) {
    FITN *f = &o->n;
    double c = 0, *beta = f->fit.summary.est;
    for (int32_t j = 0; j < f->levelCount - 1; j++) {
        c += f->ytot[j] / f->fit.sumWgt;
        double t = 1 - c, a = fabs(t) <= 1e-6 ? 0 : c / t;
        beta[j] = a <= 1e-6 ? 0 : log(a);
    }
    if (appTraceOn()) logVector("INITIAL alpha", beta, f->levelCount - 1);
}

// The information and gradient are summed over the design z = (x - c)/u,
// whose parameters are u_s b_s for the slopes and a_j + c'b for the cuts:
// regressors far from 0 or in small units keep their digits. These turn
// its steps, covariances and relations into the raw design's.
static void ordStepToRaw(FITO *o, double *step) {
    FITN *f = &o->n;
    int32_t k = f->levelCount, q = f->xCount;
    double shift = 0;
    for (int32_t s = 0; s < q; s++) {
        step[k - 1 + s] /= f->unit[s];
        shift += f->centre[s] * step[k - 1 + s];
    }
    for (int32_t j = 0; j < k - 1; j++) step[j] -= shift;
}

// The row of the raw parameter i in the centred ones: a raw slope is its
// centred one over its unit, a raw cut its centred one less c_s/u_s times
// each centred slope.
static void ordRawRow(FITO *o, int32_t i, double *a) {
    FITN *f = &o->n;
    int32_t k = f->levelCount, q = f->xCount, n = paramCount(o);
    for (int32_t j = 0; j < n; j++) a[j] = 0;
    if (i >= k - 1) {
        a[i] = 1 / f->unit[i - (k - 1)];
        return;
    }
    a[i] = 1;
    for (int32_t s = 0; s < q; s++) a[k - 1 + s] = -f->centre[s] / f->unit[s];
}

// The packed information and the gradient of the centred parameters as
// those of the raw ones: with theta' = B theta, H = B'H'B and g = B'g'.
static void ordProfileToRaw(FITO *o, double *H, double *g) {
    FITN *f = &o->n;
    int32_t k = f->levelCount, q = f->xCount, n = paramCount(o);
    double *full = MEMNewDoubles(n * n, PSTR("ord transform"));
    if (!full) return;
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = 0; j < n; j++) full[i * n + j] = H[symIndex(i > j ? i : j, i > j ? j : i)];
    // B: row cut j is e_j + sum c_s e_slope s, row slope s is u_s e_slope s.
    auto apply = [&](double *v, int32_t stride) {
        double cuts = 0;
        for (int32_t j = 0; j < k - 1; j++) cuts += v[j * stride];
        for (int32_t s = 0; s < q; s++) {
            double &e = v[(k - 1 + s) * stride];
            e = f->unit[s] * e + f->centre[s] * cuts;
        }
    };
    for (int32_t i = 0; i < n; i++) apply(full + i * n, 1);  // H' B, row by row
    for (int32_t j = 0; j < n; j++) apply(full + j, n);      // B'(H' B), column by column
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = 0; j <= i; j++) H[symIndex(i, j)] = full[i * n + j];
    apply(g, 1);
    MEMFree(&full);
}

// The information and the step (left in g) at the current estimates, with
// held parameters kept where they are.
static void ordSolveAt(FITO *o, int32_t firstHeld, int32_t heldCount) {
    FITN *f = &o->n;
    int32_t k = f->levelCount, n = paramCount(o);
    for (int32_t h = firstHeld; h < firstHeld + heldCount; h++) {
        int32_t s = h - (k - 1);
        if (s < 0 || s >= f->xCount) continue;
        memset(o->borders[s], 0, sizeof(double) * (size_t)n);
        for (int32_t h2 = firstHeld; h2 < firstHeld + heldCount; h2++)
            if (h2 - (k - 1) > s && h2 - (k - 1) < f->xCount) o->borders[h2 - (k - 1)][h] = 0;
        o->g[h] = 0;
    }
    ordFactor(o);
    ordSubstitute(o, o->g);
    ordStepToRaw(o, o->g);
}

// The largest step relative to its estimate, with no floor, so that the
// test is the same at any scale of the design.
static double ordLargestRelativeStep(int32_t n, const double *step, const double *beta) {
    double m = 0;
    for (int32_t i = 0; i < n; i++) {
        if (step[i] == 0) continue;
        double r = fabs(step[i]) / fabs(beta[i]);
        if (!(r <= m)) m = r;
    }
    return m;
}

// On convergence the step already computed is taken. Scoring has then
// brought the estimates near the optimum but, converging linearly, not to
// the digits the report shows, so Newton steps on the observed information
// follow until the steps are at rounding level or no longer raise the
// likelihood; a step that lowers it is taken back. The expected information,
// likelihood and step are then found at the final estimates, for the
// standard errors and the aliasing test.
static void ordFinalStep(FITO *o, int32_t firstHeld, int32_t heldCount, double *ell) {
    FITN *f = &o->n;
    int32_t n = paramCount(o);
    double *beta = f->fit.summary.est;
    for (int32_t pass = 0; pass < 10; pass++) {
        if (pass > 0) {
            ordAccumulateInformation(o, true);
            ordSolveAt(o, firstHeld, heldCount);
        }
        double m = ordLargestRelativeStep(n, o->g, beta);
        bool finite = true;
        for (int32_t i = 0; i < n; i++) finite = finite && std::isfinite(o->g[i]);
        if (!finite) break;
        for (int32_t i = 0; i < n; i++) beta[i] += o->g[i], f->delta[i] = o->g[i];
        ordAccumulate(o);
        // Once the steps are at the likelihood's rounding level, its sum
        // may come out a little lower: that is no worse step.
        double slack = pass > 0 ? 1e-13 * (fabs(*ell) + 1) : 0;
        if (!(-f->negLogLik >= *ell - slack)) {
            for (int32_t i = 0; i < n; i++) beta[i] -= f->delta[i];
            break;
        }
        bool gained = -f->negLogLik > *ell;
        *ell = -f->negLogLik;
        if (m < 1e-12 || (pass > 0 && !gained)) break;
    }
    ordAccumulate(o);
    *ell = -f->negLogLik;
    ordSolveAt(o, firstHeld, heldCount);
}

int32_t ordNewton(FITO *o, int32_t firstHeld, int32_t heldCount) {
    FITN *f = &o->n;
    FitRecord *fit = &f->fit;
    int32_t n = paramCount(o);
    double *beta = fit->summary.est;
    ordInitialAlphas(o);
    for (int32_t i = 0; i < n; i++) fit->corrSS[i] = 1.0;
    double prev = -VEC_BIG, rel = numMissingValue(), ell = prev;
    int32_t halvings = 0, result = 0;
    f->status = logIterationsStopped;
    f->iter = 0;
    while (utilIterationPrompt(&f->iter, 15)) {
        ordAccumulate(o);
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
        logStatus("Ord Iter=%d SOLVE", (int)f->iter);
        ordSolveAt(o, firstHeld, heldCount);
        sbCheckFreeMemory();
        logStatus("Ord Iter=%d ConvergeTest", (int)f->iter);
        double m = vecMaxRelChange(n, o->g, beta);
        if (heldCount == 0) nomIterHistAdd(f->history, f->iter, PSTR("Newton"), ell, m, rel);
        if (!numIsMissing(rel) && (m < 0.0001 || rel < 1e-5)) {
            f->status = m < 0.0001 ? logConvergedParameters : logConvergedObjective;
            ordFinalStep(o, firstHeld, heldCount, &ell);
            break;
        }
        logStatus("Ord Iter=%d Update", (int)f->iter);
        for (int32_t i = 0; i < n; i++) beta[i] += o->g[i], f->delta[i] = o->g[i];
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

// The coefficients of aliased slope i on the parameters before it.
static void ordSingularRelation(FITO *o, int32_t i, double *out) {
    int32_t k = o->n.levelCount, n = paramCount(o);
    for (int32_t j = 0; j < n; j++) out[j] = 0;
    const double *row = o->borders[i - (k - 1)];
    for (int32_t j = 0; j < i; j++) {
        double pivot = j < k - 1 ? o->band0[j] : o->borders[j - (k - 1)][j];
        out[j] = row[j] * pivot;
    }
    double *bands[2] = {o->band0, o->band1};
    zpbksub(bands, o->borders, i - (k - 1), out, i, 1);
    // z_i = sum s_j z_j + sum t_m cut_m about the means holds for the raw
    // columns as x_i = sum (u_i s_j/u_j) x_j + sum (u_i t_m + c_i - sum u_i s_j c_j/u_j) cut_m.
    const double *c = o->n.centre, *u = o->n.unit;
    int32_t si = i - (k - 1);
    double shift = c[si];
    for (int32_t j = k - 1; j < i; j++) {
        out[j] *= u[si] / u[j - (k - 1)];
        shift -= out[j] * c[j - (k - 1)];
    }
    for (int32_t m = 0; m < k - 1; m++) out[m] = u[si] * out[m] + shift;
}

static void ordStdErrors(FITO *o) {
    FITN *f = &o->n;
    int32_t k = f->levelCount, n = paramCount(o);
    FitSummary *s = &f->fit.summary;
    double *a = f->delta;
    for (int32_t i = 0; i < n; i++) {
        // The raw parameter's variance a'Ca from C a, C the inverse information.
        ordRawRow(o, i, a);
        for (int32_t j = 0; j < n; j++) o->g[j] = a[j];
        ordSubstitute(o, o->g);
        double v = 0;
        for (int32_t j = 0; j < n; j++) v += a[j] * o->g[j];
        s->se[i] = numSafeSqrt(v);
        if (i >= k - 1)
            for (int32_t j = k - 1; j <= i; j++)
                f->fit.cross[symIndex(j - (k - 1), i - (k - 1))] = o->g[j] / f->unit[j - (k - 1)];
        if (appTraceOn()) logVector("g solved", o->g, n);
    }
}

int32_t ordFitCompute(FITO *o, int32_t rowCount) {
    FITN *f = &o->n;
    FitRecord *fit = &f->fit;
    FitSummary *s = &fit->summary;
    int32_t k = f->levelCount, q = f->xCount, n = paramCount(o);
    if (int32_t lost = logLevelTotals(f, rowCount)) return lost;
    if (!f->history) f->history = nomIterHistNew(PSTR("LogLikelihood"));
    for (int32_t i = 0; i < n; i++) s->est[i] = 0, f->delta[i] = 0;
    int32_t r = ordNewton(o, 0, 0);
    if (r) return r;
    f->bestNegLogLik = f->negLogLik;
    memset(fit->df, '1', (size_t)n);
    fit->nSing = 0;
    for (int32_t i = k - 1; i < n; i++) {
        if (!(fabs(o->borders[i - (k - 1)][i]) < 1e-12)) continue;
        fit->singLin[i] = MEMNewDoublesZero(q + k, PSTR("singLin[i]"));
        if (!fit->singLin[i]) return 1;
        ordSingularRelation(o, i, fit->singLin[i]);
        fit->nSing++;
        fit->df[i] = '0';
    }
    sbSetText(PSTR("Ord STATS"));
    s->ssModel = s->ssTotal - s->ssError;
    s->dfModel = q - fit->nSing;
    s->dfTotal = fit->nRows - (k - 1);
    s->dfError = s->dfTotal - s->dfModel;
    s->fRatio = 2 * s->ssModel;
    s->fProb = probChiSquare(s->fRatio, s->dfModel);
    s->rsquare = numSafeDivide(s->ssModel, s->ssTotal);
    s->sumWgt = fit->sumWgt;
    sbSetText(PSTR("Ord Std Errors"));
    ordStdErrors(o);
    MEMCheckAll();
    for (int32_t i = 0; i < n; i++) {
        fit->bias[i] = fit->df[i] == '0' ? fitLabelAliased : PSTR("");
        s->tRatio[i] = s->se[i] > 0 ? (s->est[i] / s->se[i]) * (s->est[i] / s->se[i]) : numMissingValue();
        s->probT[i] = s->se[i] > 0 ? probChiSquare(s->tRatio[i], 1) : numMissingValue();
    }
    return 0;
}

void ordCovarianceColumn(FITO *o, int32_t i, double *out) {
    int32_t n = paramCount(o);
    for (int32_t j = 0; j < n; j++) o->g[j] = j == i ? 1 : 0;
    ordSubstitute(o, o->g);
    for (int32_t j = 0; j < n; j++) out[j] = o->g[j];
}

void ordFitFree(FITO *o) {
    if (!o) return;
    nomFitFree(&o->n);
    MEMFreeList(&o->rpi, &o->gamma, &o->dergam, &o->g, &o->border, &o->borders, &o->bordf, &o->band0, &o->band1,
                &o->expalf, nullptr);
    o->profileWork = nullptr;
}
