// The parametric survival regression of Fit Model: a location-scale model
// of ln t (Weibull, lognormal, exponential) or of t (normal) whose location
// is linear in the effects, with right censoring, fitted by Newton-Raphson;
// its whole-model and effect likelihood-ratio tests, profile-likelihood
// limits and report.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "analyses/univariate/survival/survreg.h"
#include "display/services.h"
#include "fit/personalities/services.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/progress.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "kit/menu.h"
#include "numeric/distcentral.h"
#include "numeric/matrix.h"
#include "numeric/newton.h"
#include "numeric/normal.h"
#include "numeric/profile.h"
#include "numeric/sortties.h"
#include "numeric/sweep.h"
#include "shell/docs.h"
#include "shell/services.h"
#include "table/smdata.h"

// Fits one location-scale model to censored times and reports it. fitLifeRun numbers the model's
// parameters, loadRows copies the usable rows, lifeFit finds starting values and maximizes, and
// the report is built from the result; lifeMenuItem later adds effect tests or limits on request.
// The maximizer and the limit search reach the data through lifeObjective and lifeDerivs, which
// work on negative log-likelihoods. They share beta, the cross matrix and objective in FitLife, so
// each refit saves the best estimates and puts them back.
static const double kLnSqrt2Pi = 0.9189385332046727;

// ---- one observation --------------------------------------------------------

int32_t lifeObsLik(int32_t dist, int32_t wantDerivs, double mu, int32_t censored, double y, double s,
                   double *out) {
    // The results are the negative log-likelihood in out[0], its first and second derivatives by
    // mu in out[1] and out[2], the first by the scale in out[3], the mixed one in out[4] and the
    // second by the scale in out[5]. The exponential has no scale, and the last three stay 0 for
    // it.
    for (int32_t i = 0; i < 6; i++) out[i] = 0;
    double ev = censored ? 0 : 1;
    // A time of 0 or below is refused for every distribution, including the normal, which takes no
    // logarithm of it.
    if (numIsMissing(y) || numIsMissing(mu) || !(y > 0)) return 1;
    if (dist == lifeExponential) {
        double te = y * std::exp(-mu);
        // This is the density of ln t, not of t, so an event adds log(y) - mu. For y = 10 and mu =
        // 2.3026, te is 1 and the result is 1, for an event and a censored row alike. The Weibull
        // and lognormal also use the density of ln t.
        out[0] = te - ev * (std::log(y) - mu);
        if (wantDerivs) out[1] = ev - te, out[2] = te;
        return std::isfinite(out[0]) ? 0 : 1;
    }
    if (!(s > 0)) return 1;
    double s2 = s * s;
    if (dist == lifeWeibull) {
        // e is the cumulative hazard, all that a censored row contributes. At y = 10, mu = 2.3026
        // and s = 0.5, z is 0 and e is 1: a censored row gives 1 and an event 1 + log(0.5) =
        // 0.307.
        double z = (std::log(y) - mu) / s, e = std::exp(z);
        out[0] = e - ev * (z - std::log(s));
        if (wantDerivs) {
            out[1] = -(e - ev) / s;
            out[2] = e / s2;
            out[3] = -(e * z - (z + 1) * ev) / s;
            out[4] = (e * z + e - ev) / s2;
            out[5] = (e * z * z + 2 * e * z - (2 * z + 1) * ev) / s2;
        }
        // A large z overflows the exponential; the infinity is turned into a failure here before
        // it can enter the sums.
        return std::isfinite(out[0]) ? 0 : 1;
    }
    double v = dist == lifeNormal ? y : std::log(y), z = (v - mu) / s;
    if (censored) {
        // A censored row contributes -log of the upper tail 1 - Phi(z), taken as Phi(-z) because
        // the subtraction would lose the digits of a small tail.
        double tail = probNormal(-z);
        double phi = std::exp(-z * z / 2 - kLnSqrt2Pi);
        // Far in the tail the ratio phi / (1 - Phi) tends to z.
        double h = tail > 1e-300 ? phi / tail : z;
        // Past about z = 37 the tail falls below 1e-300, and the leading term of its expansion
        // replaces the logarithm. z is large and positive there, so log(z) exists, and h = z makes
        // the curvature in out[2] zero.
        out[0] = tail > 1e-300 ? -std::log(tail) : z * z / 2 + kLnSqrt2Pi + std::log(z);
        if (wantDerivs) {
            out[1] = -h / s;
            out[2] = (h * h - z * h) / s2;
            out[3] = -z * h / s;
            out[4] = (z * h * h + h - z * z * h) / s2;
            out[5] = (2 * z * h - z * z * z * h + h * h * z * z) / s2;
        }
    } else {
        out[0] = z * z / 2 + kLnSqrt2Pi + std::log(s);
        if (wantDerivs) {
            out[1] = -z / s;
            out[2] = 1 / s2;
            out[3] = -(z * z - 1) / s;
            out[4] = 2 * z / s2;
            out[5] = (3 * z * z - 1) / s2;
        }
    }
    return std::isfinite(out[0]) ? 0 : 1;
}

// ---- record -----------------------------------------------------------------

int32_t lifeAlloc(FitLife *f, int32_t nX, int32_t dist, int32_t n) {
    f->dist = dist;
    f->nX = nX;
    f->hasScale = dist == lifeExponential ? 0 : 1;
    // The parameters are the nX location coefficients followed by the scale, if there is one.
    f->p = nX + f->hasScale;
    int32_t p = f->p;
    f->nRows = n;
    // The cross matrix is a packed triangle of p + 1 rows: p for the Hessian and a last one for
    // the gradient. For p = 2 that is 6 numbers.
    if (fitCrossAlloc(&f->fit, p, 1, p, symIndex(p + 1, 0), nullptr)) return 1;
    // One block serves all the vectors: p + 2 values for row and p for each of the six listed
    // below, 7 * p + 2 together. A further vector needs the size raised by p.
    f->block = MEMNewDoublesMissing(7 * p + 2, PSTR("beta"));
    // Each design row holds the nX model values and then the time, so rows are nX + 1 apart.
    f->design = MEMNewDoublesZero((n > 0 ? n : 1) * (nX + 1), PSTR("lifeRows"));
    f->freq = MEMNewDoublesZero(n > 0 ? n : 1, PSTR("lifeFreq"));
    f->censored = (int32_t *)MEMNewClear((n > 0 ? n : 1) * (int32_t)sizeof(int32_t), PSTR("lifeCens"));
    if (!f->block || !f->design || !f->freq || !f->censored) return 1;
    double *b = f->block;
    f->row = b, b += p + 2;
    double **v[] = {&f->means, &f->beta, &f->saved, &f->stdErr, &f->upper, &f->lower};
    for (double **q : v) *q = b, b += p;
    for (int32_t i = 0; i < p; i++) f->means[i] = 0, f->beta[i] = 0;
    f->options[0] = 2;
    return 0;
}

// means, beta and the other vectors point into block and go with it.
void lifeFree(FitLife *f) {
    MEMFree(&f->block);
    MEMFree(&f->design);
    MEMFree(&f->freq);
    MEMFree(&f->censored);
    fitCrossFree(&f->fit);
    utilCleanupRun(&f->cleanup);
    fitPartialTestsFree(&f->tests);
}

static double mu(const FitLife *f, const double *x) {
    double m = 0;
    for (int32_t j = 0; j < f->nX; j++) m += x[j] * f->beta[j];
    return m;
}

// The exponential is treated as having scale 1.
static double scaleOf(const FitLife *f) { return f->hasScale ? f->beta[f->nX] : 1; }

// Sums the rows' negative log-likelihoods, weighted by frequency. status is written on failure
// alone, so the caller must set it to 0 first; the returned value is then missing.
double lifeObjective(void *record, int32_t *status) {
    FitLife *f = (FitLife *)record;
    double sum = 0, out[6];
    for (int32_t i = 0; i < f->nRows; i++) {
        const double *x = f->design + (size_t)i * (f->nX + 1);
        if (lifeObsLik(f->dist, 0, mu(f, x), f->censored[i], x[f->nX], scaleOf(f), out)) {
            *status = 1;
            return numMissingValue();
        }
        sum += f->freq[i] * out[0];
    }
    return sum;
}

// Fills cross with the Hessian in rows 0 to p - 1 and the gradient in row p, and stores the sum in
// objective. Returns 1 for a row that cannot be evaluated or a non-finite entry, and 3 when Esc is
// pressed.
int32_t lifeDerivs(void *record) {
    FitLife *f = (FitLife *)record;
    int32_t p = f->p, nX = f->nX;
    double *H = f->fit.cross, out[6];
    std::memset(H, 0, sizeof(double) * (size_t)symIndex(p + 1, 0));
    double sum = 0;
    for (int32_t i = 0; i < f->nRows; i++) {
        if (i % 10 == 0 && f->trace) {
            char c[64];
            std::snprintf(c, sizeof c, "Life Accum2 iter=%d row=%ld ", (int)f->iter, (long)i);
            Str255 t;
            pstrCopyC(c, t);
            sbSetText(t);
        }
        if (hostEscPressed()) return 3;
        const double *x = f->design + (size_t)i * (nX + 1);
        if (lifeObsLik(f->dist, 1, mu(f, x), f->censored[i], x[nX], scaleOf(f), out)) return 1;
        double w = f->freq[i];
        sum += w * out[0];
        // mu is linear in x, so the location block of the Hessian is the sum of x x' times the
        // second derivative by mu. The next line adds the matching gradient.
        symRank1Update(x, nX, w * out[2], H);
        for (int32_t j = 0; j < nX; j++) H[symIndex(p, j)] += w * out[1] * x[j];
        if (f->hasScale) {
            // The scale is parameter nX: its row takes the mixed derivatives, then its own second
            // derivative, and its gradient goes in row p.
            for (int32_t j = 0; j < nX; j++) H[symIndex(nX, j)] += w * out[4] * x[j];
            H[symIndex(nX, nX)] += w * out[5];
            H[symIndex(p, nX)] += w * out[3];
        }
    }
    // The entries are checked before any sweep, which would spread one infinity or NaN over the
    // whole matrix.
    for (int32_t k = 0; k < symIndex(p + 1, 0); k++)
        if (!std::isfinite(H[k])) return 1;
    f->objective = sum;
    return 0;
}

// The text is a Pascal string, with its length in byte 0, so the precision in the format limits
// what is printed.
static void lifeTrace(void *record, ConstStr255Param text) {
    FitLife *f = (FitLife *)record;
    char c[300];
    std::snprintf(c, sizeof c, "Life Confid.Lim Iter=%d %.*s", f ? (int)f->iter : 0, (int)text[0],
                  (const char *)text + 1);
    Str255 t;
    pstrCopyC(c, t);
    sbSetText(t);
}

// Least squares of ln t (t for the normal) on the design over rows with a
// positive time; the scale from the residuals against the distribution's
// quantiles of the ranks.
int32_t lifeStart(FitLife *f) {
    int32_t nX = f->nX, n1 = nX + 1;
    // A holds the cross products of the design with the response as an extra last row, so sweeping
    // the design columns leaves the coefficients in that row.
    std::vector<double> A((size_t)symIndex(n1, 0), 0.0), x((size_t)n1), work((size_t)n1 + 1);
    std::vector<char> flags((size_t)n1 + 1, '0');
    int32_t used = 0;
    for (int32_t j = 0; j < nX; j++) f->means[j] = 0;
    for (int32_t i = 0; i < f->nRows; i++) {
        const double *r = f->design + (size_t)i * n1;
        // Also skips a missing time, for which the comparison is false. Censored rows take part as
        // if they were events and frequencies are ignored, which is enough for starting values.
        if (!(r[nX] > 0)) continue;
        std::memcpy(x.data(), r, sizeof(double) * (size_t)nX);
        x[nX] = f->dist == lifeNormal ? r[nX] : std::log(r[nX]);
        symRank1Update(x.data(), n1, 1, A.data());
        for (int32_t j = 0; j < nX; j++) f->means[j] += r[j];
        used++;
    }
    if (used == 0) return 1;
    // These means are used again by lifeFit and lifeEffectTests to move the intercept when terms
    // are removed.
    for (int32_t j = 0; j < nX; j++) f->means[j] /= used;
    for (int32_t k = 0; k < nX; k++) {
        symSweep(A.data(), k, n1, flags.data(), work.data(), 1e-16 * (1 + std::fabs(A[symIndex(k, k)])));
        // A column that is a combination of earlier ones is not swept; its row is cleared and its
        // coefficient starts at 0.
        if (flags[k] != '1')
            for (int32_t j = 0; j < n1; j++) A[symIndex(k, j)] = 0;
    }
    for (int32_t j = 0; j < nX; j++) f->beta[j] = flags[j] == '1' ? A[symIndex(nX, j)] : 0;
    if (!f->hasScale) return 0;
    std::vector<double> keys;
    std::vector<int32_t> rows;
    for (int32_t i = 0; i < f->nRows; i++) {
        double y = f->design[(size_t)i * n1 + nX];
        if (numIsMissing(y) || !(y > 0)) continue;
        keys.push_back(y);
        // rows numbers the kept times from 0 and src leads from that number to the design row, so
        // the order after sorting can be traced back.
        rows.push_back(int32_t(rows.size()));
    }
    std::vector<int32_t> src;
    for (int32_t i = 0; i < f->nRows; i++) {
        double y = f->design[(size_t)i * n1 + nX];
        if (!numIsMissing(y) && y > 0) src.push_back(i);
    }
    int32_t m = int32_t(keys.size());
    sortShellIndexDesc(keys.data(), rows.data(), m);
    double rr = 0, qr = 0;
    for (int32_t i = 0; i < m; i++) {
        const double *r = f->design + (size_t)src[(size_t)rows[(size_t)i]] * n1;
        double y = f->dist == lifeNormal ? r[nX] : std::log(r[nX]);
        // The largest time comes first, so pr is an estimated survival. With 4 times the first pr
        // is 0.2, which gives the quantile log(-log(0.2)) = 0.476 for the Weibull and 0.842 for
        // the others.
        double res = y - mu(f, r), pr = (i + 1.0) / (m + 1.0);
        double q = f->dist == lifeWeibull ? std::log(-std::log(pr)) : quantileNormal(1 - pr);
        rr += res * res, qr += q * res;
    }
    // Residuals that do not follow the quantiles give no usable slope.
    f->beta[nX] = qr > 0 && rr > 0 ? rr / qr : 1;
    return 0;
}

// A few plain Newton steps from where Newton-Raphson stopped, each kept
// only when it does not make things worse: its stop on the objective
// leaves the estimates good to about five digits.
static void polish(FitLife *f, int32_t firstHeld, int32_t heldCount) {
    int32_t p = f->p;
    std::vector<double> keep((size_t)p), work((size_t)p + 2);
    std::vector<char> flags((size_t)p + 2);
    for (int32_t it = 0; it < 4; it++) {
        int32_t st = 0;
        double f0 = lifeObjective(f, &st);
        if (st || lifeDerivs(f)) return;
        double *H = f->fit.cross;
        for (int32_t i = 0; i <= p; i++) flags[(size_t)i] = '0';
        // The corner below the gradient is not set by lifeDerivs to anything a sweep could use, so
        // it is cleared before each round.
        H[symIndex(p, p)] = 0;
        for (int32_t k = 0; k < p; k++) {
            // Held parameters are not swept, so the step is solved for the free ones with the held
            // ones fixed.
            if (k >= firstHeld && k < firstHeld + heldCount) continue;
            symSweep(H, k, p + 1, flags.data(), work.data(), 1e-12);
            // A pivot that is refused leaves the Hessian without a usable inverse; the estimates
            // stay as the previous round left them.
            if (flags[(size_t)k] != '1') return;
        }
        std::memcpy(keep.data(), f->beta, sizeof(double) * (size_t)p);
        double size = 0;
        for (int32_t k = 0; k < p; k++) {
            if (k >= firstHeld && k < firstHeld + heldCount) continue;
            // After the sweeps the last row holds the inverse Hessian times the gradient, which is
            // the Newton step to subtract.
            double s = H[symIndex(p, k)];
            f->beta[k] -= s;
            size += std::fabs(s);
        }
        double f1 = lifeObjective(f, &st);
        // Written as a negated comparison so that a NaN objective counts as worse and the
        // estimates are put back.
        if (st || !(f1 <= f0)) {
            std::memcpy(f->beta, keep.data(), sizeof(double) * (size_t)p);
            return;
        }
        if (size < 1e-13) return;
    }
}

// Newton-Raphson with parameters firstHeld .. firstHeld + heldCount - 1
// held; the status of nrMaximize.
static int32_t lifeMaximize(FitLife *f, int32_t firstHeld, int32_t heldCount) {
    int32_t status = nrMaximize(f, lifeObjective, lifeDerivs, nullptr, f->p, &f->iter, f->beta, f->fit.cross,
                                firstHeld, heldCount, 20);
    // Positive means converged. polish has then moved beta, so objective is computed afresh for
    // the tests that compare it.
    if (status > 0) {
        polish(f, firstHeld, heldCount);
        int32_t st = 0;
        f->objective = lifeObjective(f, &st);
    }
    return status;
}

// Returns 0 after a fit, 1 when memory runs out and a negative number otherwise; the caller relies
// on a message having been shown in the last case. On success beta holds the full model's
// estimates again.
int32_t lifeFit(FitLife *f) {
    int32_t p = f->p, nX = f->nX;
    if (lifeStart(f)) {
        alertMessage(PSTR("Insufficient Data"));
        return -1;
    }
    int32_t status = lifeMaximize(f, 0, 0);
    if (status == nrNoMemory) return 1;
    if (status < 1) {
        nrStatusAlert(status, PSTR(""));
        // status is 0 or less here, so the result is -1 or below and cannot be taken for success
        // or for the memory code 1.
        return status - 1;
    }
    f->llFull = f->objective;
    // The errors from the Hessian at the estimates.
    if (lifeDerivs(f) == 0) {
        double *H = f->fit.cross;
        std::vector<double> work((size_t)p + 2);
        for (int32_t i = 0; i <= p; i++) f->fit.df[i] = '0';
        // Sweeping all p parameters turns the Hessian into its inverse, whose diagonal holds the
        // variances. A parameter whose pivot is refused gets a missing error.
        for (int32_t k = 0; k < p; k++) symSweep(H, k, p + 1, f->fit.df, work.data(), 1e-16);
        for (int32_t k = 0; k < p; k++) {
            double v = H[symIndex(k, k)];
            f->stdErr[k] = f->fit.df[k] == '1' && v >= 0 ? std::sqrt(v) : numMissingValue();
        }
    }
    // Missing limits are also the sign to lifeMenuItem that they have not been computed.
    for (int32_t k = 0; k < p; k++) f->upper[k] = f->lower[k] = numMissingValue();
    f->objective = f->llFull;
    // The whole model against the intercept alone.
    std::memcpy(f->saved, f->beta, sizeof(double) * (size_t)p);
    // Without an intercept nothing of the location stays in the reduced model, so holding starts
    // at parameter 0.
    int32_t first = f->model && f->model->noIntercept ? 0 : 1;
    f->df = nX - first;
    f->llReduced = f->llDiff = f->chiSq = f->prob = numMissingValue();
    if (nX - first > 0) {
        if (first == 1)
            for (int32_t j = 1; j < nX; j++) f->beta[0] += f->means[j] * f->beta[j];
        for (int32_t j = first; j < nX; j++) f->beta[j] = 0;
        if (lifeMaximize(f, first, nX - first) > 0) {
            f->llReduced = f->objective;
            f->llDiff = f->llReduced - f->llFull;
            // Both values are negative log-likelihoods, so the reduced one is the larger: 105.2
            // against 102.1 gives a difference of 3.1 and a chi-square of 6.2.
            f->chiSq = 2 * f->llDiff;
            f->prob = probChiSquare(f->chiSq, int32_t(f->df));
        }
    } else {
        // With no terms to remove the two models are the same; the difference is 0 and the
        // probability stays missing.
        f->llReduced = f->llFull;
        f->llDiff = f->chiSq = 0;
    }
    std::memcpy(f->beta, f->saved, sizeof(double) * (size_t)p);
    f->objective = f->llFull;
    return 0;
}

// Refits the model without each effect in turn and compares the objective with the full fit.
// Returns 1 when the result arrays cannot be allocated.
int32_t lifeEffectTests(FitModelInfo *model, FitLife *f) {
    int32_t n = model->xEffectCount, p = f->p;
    if (fitPartialTestsAlloc(&f->tests, n > 0 ? n : 1)) return 1;
    for (int32_t e = 0; e < n; e++) {
        // Missing until a refit converges, so effects that fail or are not reached after a cancel
        // show no test.
        f->tests.partSS[e] = f->tests.partTest[e] = f->tests.partProb[e] = numMissingValue();
        f->tests.notes[e] = PSTR("");
    }
    std::vector<double> best(f->beta, f->beta + p);
    double bestObj = f->objective;
    ProgressRec *progress = nullptr;
    progressOpen(&progress, PSTR("Likelihood Ratio Tests"), n);
    // Effect 0, which carries the intercept when the model has one, is not tested.
    for (int32_t e = 1; e < n; e++) {
        MdlEffect *ef = &model->effects[e];
        f->tests.partDF[e] = f->tests.partNp[e] = ef->parmCount;
        if (progress && progressUpdate(progress, e, nullptr)) break;
        if (ef->parmCount < 1) continue;
        // Each effect starts from the full fit, not from what the previous refit left in beta.
        std::memcpy(f->beta, best.data(), sizeof(double) * (size_t)p);
        for (int32_t j = 0; j < ef->parmCount; j++) {
            int32_t k = ef->firstParm + j;
            if (!model->noIntercept) f->beta[0] += f->means[k] * f->beta[k];
            f->beta[k] = 0;
        }
        // The effect's parameters were just set to 0 and are held there, while the rest, including
        // the scale, are estimated again.
        if (lifeMaximize(f, ef->firstParm, ef->parmCount) > 0) {
            f->tests.partSS[e] = 2 * (f->objective - bestObj);
            f->tests.partTest[e] = f->tests.partSS[e];
            f->tests.partProb[e] = probChiSquare(f->tests.partSS[e], ef->parmCount);
        }
    }
    progressClose(&progress);
    std::memcpy(f->beta, best.data(), sizeof(double) * (size_t)p);
    f->objective = bestObj;
    return 0;
}

// For each parameter, searches upward and then downward for the value at which the objective,
// minimized over the others, rises to goal. Always returns 0; a limit not found stays missing.
int32_t lifeConfidenceLimits(FitLife *f, double alpha) {
    int32_t p = f->p;
    std::vector<double> best(f->beta, f->beta + p), dir((size_t)p);
    // For alpha 0.05, z is 1.96 and goal lies 1.92 above the best objective, half the chi-square
    // cutoff of 3.84.
    double bestObj = f->objective, z = quantileNormal(1 - alpha / 2), goal = bestObj + z * z / 2;
    ProgressRec *progress = nullptr;
    progressOpen(&progress, PSTR("Confidence Limits"), 2 * p);
    int32_t step = 0;
    bool cancelled = false;
    for (int32_t k = 0; k < p && !cancelled; k++)
        for (int32_t side = 1; side >= -1; side -= 2) {
            std::fill(dir.begin(), dir.end(), 0.0);
            // A unit vector in dir selects the parameter whose limit is sought.
            dir[(size_t)k] = 1;
            std::memcpy(f->beta, best.data(), sizeof(double) * (size_t)p);
            int32_t it = 0;
            // The gradient is the last row of cross, where lifeDerivs puts it, so both arguments
            // point into the same array.
            double *g = f->fit.cross + symIndex(p, 0);
            int32_t rc = ZPRCI(f, lifeObjective, lifeDerivs, lifeTrace, p, &it, f->beta, g, f->fit.cross, dir.data(),
                               goal, bestObj, prLimitTolerance, 40, side);
            if (rc == prConverged) (side > 0 ? f->upper : f->lower)[k] = f->beta[k];
            std::memcpy(f->beta, best.data(), sizeof(double) * (size_t)p);
            if (progress && progressUpdate(progress, ++step, nullptr)) cancelled = true;
            // A negative code skips the other side of this parameter alone; a cancel ends the
            // outer loop as well.
            if (rc < 0 || cancelled) break;
        }
    progressClose(&progress);
    std::memcpy(f->beta, best.data(), sizeof(double) * (size_t)p);
    f->objective = bestObj;
    return 0;
}

// ---- report -----------------------------------------------------------------

static const unsigned char *label(int16_t i) { return dspStrListItem(survFitList, i); }

static void addColumn(DspNode *tab, DspNode *leaf) {
    if (tab && leaf) dspAppendChild(tab, leaf);
}

static int16_t distTitleItem(int32_t dist) {
    switch (dist) {
        case lifeWeibull: return 18;
        case lifeLognormal: return 17;
        case lifeExponential: return 19;
        default: return 25;
    }
}

// Static, so that the array handed to the leaf outlives the call that fills it. Its texts are the
// same for every report.
static const unsigned char *wholeRows[3];

static DspNode *lifeWholeModel(FitLife *f) {
    for (int32_t i = 0; i < 3; i++) wholeRows[i] = label(int16_t(21 + i));
    DspNode *tab = dspNewHTab(dspNewStvLeaf(3, wholeRows, label(24), 0), nullptr);
    // Reads three consecutive doubles starting at llDiff, so the record must keep these fields
    // together in the order of the row labels.
    addColumn(tab, dspNewNumvLeaf(3, &f->llDiff, 10, 99, dspStrListItem(24003, 42), 0));
    addColumn(tab, dspNewNumvLeaf(1, &f->chiSq, 8, 4, label(10), 0));
    addColumn(tab, dspNewNumvLeaf(1, &f->df, 5, 0, dspStrListItem(24003, 10), 0));
    addColumn(tab, dspNewNumvLeaf(1, &f->prob, 7, 97, dspStrListItem(24003, 48), 0));
    return dspNewReveal(1, 8852, dspNewStrLeaf(label(9)), tab);
}

static DspNode *lifeEstimates(FitLife *f) {
    int32_t p = f->p;
    DspNode *tab = dspNewHTab(dspNewStvLeaf(p, f->fit.parmnames, dspStrListItem(24003, 24), 0), nullptr);
    addColumn(tab, dspNewNumvLeaf(p, f->beta, 10, 99, dspStrListItem(24003, 26), 0));
    addColumn(tab, dspNewNumvLeaf(p, f->stdErr, 9, 99, dspStrListItem(24003, 27), 0));
    DspNode *limits = dspNewHTab(dspNewNumvLeaf(p, f->lower, 9, 99, dspStrListItem(24003, 179), 0),
                                 dspNewNumvLeaf(p, f->upper, 9, 99, dspStrListItem(24003, 180), 0));
    // The limit columns are part of the table from the start and hold missing values; their option
    // decides whether they show, and lifeConfidenceLimits later fills the same arrays.
    addColumn(tab, dspNewIfNode(&f->options[2], limits));
    return dspNewReveal(1, 1165, dspNewStrLeaf(dspStrListItem(24003, 23)), tab);
}

// Item 1 is the effect tests and item 2 the confidence limits; each toggles its own byte in
// options, which the display nodes watch.
void lifeMenuItem(FitLife *f, int16_t item, int16_t mode) {
    if (!f || item < 1 || item > 2) return;
    utilWatchCursor();
    menuToggleItemState(&f->options[item], mode);
    // Each option computes once; its state byte then shows or hides it.
    int32_t result = 0;
    // partSS is null until lifeEffectTests has allocated it, which marks the tests as not yet run.
    if (item == 1 && !f->tests.partSS) {
        result = lifeEffectTests(f->model, f);
        if (result == 0) {
            DspNode *slot = nullptr;
            if (DspNode *t = nomEffectTestsTable(&f->tests, f->model, &slot, 1))
                dspAppendChild(f->root, dspNewIfNode(&f->options[1], t));
        }
    } else if (item == 2 && numIsMissing(f->lower[0]) && numIsMissing(f->upper[0])) {
        result = lifeConfidenceLimits(f, 0.05);
    }
    if (result == 1) alertNoMemory();
    if (f->doc) {
        // Showing or hiding a part changes the size of the page, so the layout is redone before
        // the redraw.
        if (f->doc->doc.root) docRelayout(&f->doc->doc, f->root);
        docInval(&f->doc->doc);
    }
    utilArrowCursor();
}

static void lifeMenuHandler(DocRecord *doc, int16_t menu, int16_t item, int16_t how, intptr_t) {
    if (menu == lifeMenuId) lifeMenuItem((FitLife *)((FitReport *)doc)->personality, item, how);
}

static int32_t lifePopUp(DocRecord *doc, WinObject *, Point pt, void *command) {
    static MenuHandle menu;
    if (!menu) menu = GetMenu(lifeMenuId);
    FitLife *f = (FitLife *)((FitReport *)doc)->personality;
    return docPlatformPopUp(doc, pt, menu, nullptr, 8880, f->options, lifeMenuHandler,
                            static_cast<DocCommandRecord *>(command));
}

// The usable rows of the run into the record: not excluded, every model
// value present, a censor code; frequencies below 1 leave a row out.
static int32_t loadRows(FitReport *r, FitLife *f, int32_t nX) {
    FitRun *run = &r->run;
    FitModelInfo *m = &run->model;
    std::vector<double> x((size_t)(m->xParmCount + run->yCount + 2));
    int32_t n = 0;
    // The first pass counts the rows so that lifeAlloc can size the arrays, and the second copies
    // them. Both apply the same tests; a test made in one pass alone would break the match between
    // count and copy.
    for (int32_t pass = 0; pass < 2; pass++) {
        n = 0;
        for (int32_t row = 0; row < run->rowCount; row++) {
            if (run->rowCodes && (run->rowCodes[row] & 0x0002)) continue;
            // The run's weight column carries the censor code. Without one the code is 0, and
            // every row counts as an event.
            double c = run->weights ? run->weights[row] : 0;
            if (numIsMissing(c)) continue;
            int32_t w = run->freqs ? run->freqs[row] : 1;
            if (w <= 0) continue;
            if (svFitLoad(m, x.data(), row) != 1) continue;
            if (pass == 1) {
                std::memcpy(f->design + (size_t)n * (nX + 1), x.data(), sizeof(double) * (size_t)(nX + 1));
                f->freq[n] = w;
                // The code is cut to a whole number first, so 0.5 counts as an event and 1 as
                // censored.
                f->censored[n] = int32_t(c) != 0;
            }
            n++;
        }
        if (pass == 0 && lifeAlloc(f, nX, run->distribution, n)) return 1;
    }
    return 0;
}

// Returns 0 with the report in place, 1 when memory runs out, 2 for a model that cannot be fitted,
// and 3 when the user declines, no event is present or the fit fails.
int32_t fitLifeRun(FitReport *r, int32_t dist) {
    FitRun *run = &r->run;
    FitModelInfo *m = &run->model;
    int32_t offset = 0, randoms = 0;
    for (int32_t e = 0; e < m->effectCount; e++) {
        MdlEffect *ef = &m->effects[e];
        // Without an intercept its effect stays in the list but takes no parameters, so the
        // following effects move down by one.
        if (e < m->xEffectCount && m->noIntercept && ef->kind == 0) ef->cellCount = ef->parmCount = 0;
        ef->firstParm = offset;
        // The offset at the first effect after the model terms is the number of location
        // parameters: an intercept with 1 and a factor with 2 give 3.
        if (e == m->xEffectCount) m->xParmCount = offset;
        if (e > m->xEffectCount && ef->columns[0]->modelType != 0) {
            alertMessage(label(4));
            return 2;
        }
        if (e >= m->xEffectCount && ef->parmCount != 1) {
            alertBug(PSTR("nd!=nd"));
            return 2;
        }
        if (e < m->xEffectCount && (ef->attributes & mdlAttrRandom)) randoms++;
        offset += ef->parmCount;
    }
    if (m->effectCount == m->xEffectCount) m->xParmCount = offset;
    if (randoms > 0 && !alertGoAhead(label(5), nullptr)) return 3;
    // Rows are loaded with the model terms and one more effect, the time, which therefore lands at
    // x[nX].
    m->loadCount = m->xEffectCount + 1;
    int32_t nX = m->xParmCount;
    if (nX < 1) {
        alertMessage(PSTR("Model has no parameters."));
        return 2;
    }
    FitLife *f = (FitLife *)MEMNewClear((int32_t)sizeof(FitLife), PSTR("FitLife"));
    if (!f) return 1;
    // Attached to the report at once, so fitLifeClose can free the record after any of the early
    // returns below.
    r->personality = f;
    f->model = m;
    f->doc = r;
    f->censor = run->weights;
    // Must come before loadRows, which passes this field on to lifeAlloc to decide whether there
    // is a scale parameter.
    run->distribution = dist;
    if (loadRows(r, f, nX)) return 1;
    // The name array is created by lifeAlloc inside loadRows, so the names can be filled in only
    // now.
    for (int32_t e = 0; e < m->xEffectCount; e++) mdlEffectParmNames(&m->effects[e], f->fit.parmnames, m);
    if (f->hasScale) f->fit.parmnames[nX] = (unsigned char *)(dist == lifeWeibull ? PSTR("Delta") : PSTR("Sigma"));
    // Without an event the location has no maximum: nothing to report.
    int32_t events = 0;
    for (int32_t i = 0; i < f->nRows; i++) events += !f->censored[i];
    if (events == 0) {
        alertMessage(PSTR("Insufficient Data"));
        return 3;
    }
    int32_t status = lifeFit(f);
    if (status != 0) return status == 1 ? 1 : 3;  // 3: its message was shown
    DspNode *title = dspNewVList(dspNewStrLeafTitle(label(20)), dspNewStrLeafTitle(label(distTitleItem(dist))));
    DspNode *page = dspNewVPage(title, nullptr);
    if (run->weightColumn) {
        // The line is built in the record itself, which lasts as long as the report, and not in a
        // local string.
        pstrCopy(dspStrListItem(24018, 63), f->censorLine);
        pstrAppend(f->censorLine, smdVarName(run->weightColumn));
        dspAppendChild(page, dspNewStrLeaf(f->censorLine));
    }
    dspAppendChild(page, lifeWholeModel(f));
    dspAppendChild(page, lifeEstimates(f));
    f->root = page;
    r->root = page;
    r->doc.clickHook = lifePopUp;
    return 0;
}

// Copes with a run that ended before the record was made. The contents go first, because lifeFree
// needs the record to reach them.
void fitLifeClose(FitReport *r) {
    FitLife *f = (FitLife *)r->personality;
    if (f) lifeFree(f);
    MEMFree(&r->personality);
}
