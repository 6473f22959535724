// The one-sample maximum-likelihood fitter of the survival plots and the
// cause fits: exponential (mean theta), Weibull and lognormal (location and
// scale of ln t) on distinct times with event and censored counts, by
// Newton-Raphson, with profile-likelihood limits. The exponential's
// likelihood is that of t; the other two are those of ln t, without the
// Jacobian of the log.
#include <cmath>
#include <cstring>
#include <vector>

#include "analyses/univariate/survival/surv.h"
#include "foundation/numtext.h"
#include "foundation/progress.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "kit/event.h"
#include "numeric/matrix.h"
#include "numeric/newton.h"
#include "numeric/normal.h"
#include "numeric/profile.h"
#include "shell/appstate.h"
#include "shell/services.h"

// Fits one of three lifetime distributions to counted times and, on request, finds 95% limits for
// its parameters. survMleFit fills a SurvLikCtx, takes starting values from survMleStart, runs
// nrMaximize, refines the result with polish and last calls limits, which searches through ZPRCI.
// The callbacks share that context: they read params and leave their results in objective and
// hess, so these belong to the latest evaluation and not necessarily to the estimates. Minimising
// is done on the negative log-likelihood, whose derivatives hess holds.
struct SurvLikCtx {
    int32_t iter;
    // Holds the log-likelihood itself, the opposite sign of what survObjective returns; a failed
    // evaluation leaves the earlier value standing.
    double objective;
    // For the exponential params[0] is theta; otherwise params[0] is the location less centre and
    // params[1] the scale.
    double params[2];
    // Lower triangle packed by rows, with the gradient as one more row after it: for two
    // parameters the Hessian is in 0 to 2 and the gradient in 3 and 4.
    double hess[6];
    int32_t nTimes;
    // Borrowed from the caller, except that logTimes points to survMleFit's centred copy for the
    // two log-time kinds.
    const double *times, *logTimes;
    const int32_t *nFail, *nCens;
    int32_t trace;
    int32_t kind;
    double centre;  // subtracted from the log times and the location
};

static const double kInvSqrt2Pi = 0.3989422804014327;

static int32_t parmCount(int32_t kind) { return kind == survKindExp ? 1 : 2; }

// Negative log-likelihood; *failed set where the parameters are outside.
static double survObjective(void *context, int32_t *failed) {
    SurvLikCtx *c = (SurvLikCtx *)context;
    double ll = 0;
    if (c->kind == survKindExp) {
        double th = c->params[0], D = 0, A = 0;
        // Written as a negated test so that a NaN theta fails too.
        if (!(th > 0)) {
            *failed = 1;
            return numMissingValue();
        }
        for (int32_t i = 0; i < c->nTimes; i++) {
            double w = c->nFail[i] + c->nCens[i];
            if (numIsMissing(c->times[i]) || w <= 0) continue;
            A += w * c->times[i] / th;
            D += c->nFail[i];
        }
        // A is the total time over theta, censored units included, and D the events: one event
        // each at 2 and 4 with theta 3 give A = 2, D = 2 and ll = -2 - 2 ln 3 = -4.197.
        ll = -A - D * std::log(th);
    } else {
        double mu = c->params[0], sg = c->params[1];
        if (!(sg > 0)) {
            *failed = 1;
            return numMissingValue();
        }
        for (int32_t i = 0; i < c->nTimes; i++) {
            double d = c->nFail[i], cc = c->nCens[i];
            if (numIsMissing(c->logTimes[i]) || d + cc <= 0) continue;
            double z = (c->logTimes[i] - mu) / sg;
            if (c->kind == survKindWeibull) {
                // An event adds z - exp(z) - ln sg and a censored unit -exp(z), so exp(z) is
                // weighted by both counts.
                ll += -d * std::log(sg) - (d + cc) * std::exp(z) + d * z;
            } else {
                if (d > 0) ll += d * (std::log(kInvSqrt2Pi) - z * z / 2 - std::log(sg));
                // The test on cc matters: far out the tail can underflow to 0, and a zero count
                // times its log would be NaN.
                if (cc > 0) ll += cc * std::log(probNormal(-z));
            }
        }
    }
    // An overflowing exp or the log of a zero tail ends here as a failed point.
    if (!std::isfinite(ll)) {
        *failed = 1;
        return numMissingValue();
    }
    c->objective = ll;
    return -ll;
}

// Differentiates A + D ln theta, where A itself varies as 1 / theta. At theta = total time /
// events A equals D and the gradient is zero.
static void derivsExp(SurvLikCtx *c) {
    double th = c->params[0], D = 0, A = 0;
    for (int32_t i = 0; i < c->nTimes; i++) {
        double w = c->nFail[i] + c->nCens[i];
        if (numIsMissing(c->times[i]) || w <= 0) continue;
        A += w * c->times[i] / th;
        D += c->nFail[i];
    }
    c->hess[0] = (2 * A - D) / (th * th);
    c->hess[symIndex(1, 0)] = (D - A) / th;
    c->hess[symIndex(1, 1)] = 0;
}

// z changes by -1 / sg with the location and by -z / sg with the scale, so sums of exp(z) times 1,
// z and z squared are enough for both orders.
static void derivsWeibull(SurvLikCtx *c) {
    double mu = c->params[0], sg = c->params[1], D = 0, S1 = 0, S2 = 0, S3 = 0, Z = 0;
    for (int32_t i = 0; i < c->nTimes; i++) {
        double d = c->nFail[i], w = d + c->nCens[i];
        if (numIsMissing(c->logTimes[i]) || w <= 0) continue;
        double z = (c->logTimes[i] - mu) / sg, e = std::exp(z);
        S1 += w * e, S2 += w * e * z, S3 += w * e * z * z, Z += d * z, D += d;
    }
    double s2 = sg * sg;
    c->hess[symIndex(0, 0)] = S1 / s2;
    c->hess[symIndex(1, 0)] = (S2 + S1 - D) / s2;
    // The plain second derivative can be negative away from the maximum, as for a single event at
    // z = 0, where the sum is -1; the absolute value keeps the diagonal from going negative.
    c->hess[symIndex(1, 1)] = std::fabs((2 * S2 + S3 - D - 2 * Z) / s2);
    c->hess[symIndex(2, 0)] = (D - S1) / sg;
    c->hess[symIndex(2, 1)] = (Z + D - S2) / sg;
    c->hess[symIndex(2, 2)] = 0;
}

// Censored units enter through h, the normal density over its upper tail, whose slope h * (h - z)
// gives rise to the ch2 and chz sums.
static void derivsLognormal(SurvLikCtx *c) {
    double mu = c->params[0], sg = c->params[1];
    double D = 0, dz = 0, dz2 = 0, ch = 0, ch2 = 0, chz = 0, chz2 = 0, chz3 = 0, ch2z = 0, ch2z2 = 0;
    for (int32_t i = 0; i < c->nTimes; i++) {
        double d = c->nFail[i], cc = c->nCens[i];
        if (numIsMissing(c->logTimes[i]) || d + cc <= 0) continue;
        double z = (c->logTimes[i] - mu) / sg;
        D += d, dz += d * z, dz2 += d * z * z;
        if (cc > 0) {
            // With the tail underflowed to 0 the ratio cannot be formed, and h takes z, which the
            // ratio approaches for large z.
            double tail = probNormal(-z), h = tail > 0 ? kInvSqrt2Pi * std::exp(-z * z / 2) / tail : z;
            ch += cc * h, ch2 += cc * h * h, chz += cc * h * z, chz2 += cc * h * z * z, chz3 += cc * h * z * z * z;
            ch2z += cc * h * h * z, ch2z2 += cc * h * h * z * z;
        }
    }
    double s2 = sg * sg;
    c->hess[symIndex(0, 0)] = (D + ch2 - chz) / s2;
    c->hess[symIndex(1, 0)] = (2 * dz + ch2z + ch - chz2) / s2;
    c->hess[symIndex(1, 1)] = (3 * dz2 - D + 2 * chz - chz3 + ch2z2) / s2;
    c->hess[symIndex(2, 0)] = -(dz + ch) / sg;
    c->hess[symIndex(2, 1)] = -(dz2 - D + chz) / sg;
    c->hess[symIndex(2, 2)] = 0;
}

static int32_t survDerivs(void *context) {
    SurvLikCtx *c = (SurvLikCtx *)context;
    switch (c->kind) {
        case survKindExp: derivsExp(c); break;
        case survKindWeibull: derivsWeibull(c); break;
        default: derivsLognormal(c); break;
    }
    // Covers the gradient as well as the Hessian; for the exponential the last three entries are
    // still zero from the context's initialisation.
    for (double v : c->hess)
        if (!std::isfinite(v)) return 1;
    return 0;
}

// Starting values; 1 when the data cannot give any.
static int32_t survMleStart(SurvLikCtx *c, const double *y) {
    // Total time over events, already the exact estimate when the times are positive: events at 2
    // and 4 and a censored 6 give 12 / 2 = 6.
    if (c->kind == survKindExp) {
        double s = 0, D = 0;
        for (int32_t i = 0; i < c->nTimes; i++) {
            if (numIsMissing(c->times[i]) || !(c->times[i] > 0)) continue;
            s += (c->nFail[i] + c->nCens[i]) * c->times[i];
            D += c->nFail[i];
        }
        if (D <= 0 || !(s > 0)) return 1;
        c->params[0] = s / D;
        return 0;
    }
    // The line through (ln t, y) by sums about the means: log times of a
    // narrow spread far from 0 keep the slope a raw sum would lose.
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0, D = 0;
    for (int32_t i = 0; i < c->nTimes; i++) {
        D += c->nFail[i];
        double x = c->logTimes[i];
        if (!y || numIsMissing(x) || numIsMissing(y[i])) continue;
        n++, sx += x, sy += y[i];
    }
    // A null y leaves n at 0 and returns here, so the second loop can read y without testing it.
    if (n == 0 || D <= 0) return 1;
    double xb = sx / n, yb = sy / n, b = 10;
    for (int32_t i = 0; i < c->nTimes; i++) {
        double x = c->logTimes[i];
        if (numIsMissing(x) || numIsMissing(y[i])) continue;
        sxx += (x - xb) * (x - xb), sxy += (x - xb) * (y[i] - yb);
    }
    // A level line or a falling one gives no usable scale: take the steep start.
    if (n > 1 && sxx > 0 && sxy > 0) b = sxy / sxx;
    // The line is y = (x - mu) / sg, with slope 1 / sg and intercept -mu / sg: slope 2 and means
    // xb = 0, yb = -0.5 give sg = 0.5 and mu = 0.25.
    c->params[1] = 1 / b;
    c->params[0] = -(yb - b * xb) / b;
    return 0;
}

// Newton-Raphson stops once a step would lower the objective by less than
// 1e-8, which leaves the estimates good to five digits only: a few plain
// Newton steps from there, each kept only when it does not make things
// worse, finish them.
static void polish(SurvLikCtx *c, int32_t p) {
    for (int32_t it = 0; it < 4; it++) {
        int32_t failed = 0;
        double f0 = survObjective(c, &failed);
        if (failed || survDerivs(c)) return;
        const double *H = c->hess, *g = c->hess + p * (p + 1) / 2;
        double step[2] = {0, 0};
        if (p == 1) {
            if (!(H[0] > 0)) return;
            step[0] = g[0] / H[0];
        } else {
            double det = H[0] * H[2] - H[1] * H[1];
            // Together these ask for a positive definite Hessian; without it the step could lead
            // uphill, so the estimates stay as they are.
            if (!(H[0] > 0) || !(det > 0)) return;
            step[0] = (H[2] * g[0] - H[1] * g[1]) / det;
            step[1] = (H[0] * g[1] - H[1] * g[0]) / det;
        }
        double keep[2] = {c->params[0], c->params[1]};
        for (int32_t k = 0; k < p; k++) c->params[k] -= step[k];
        double f1 = survObjective(c, &failed);
        if (failed || !(f1 <= f0)) {
            c->params[0] = keep[0], c->params[1] = keep[1];
            // The rejected trial may have overwritten objective, so it is evaluated again at the
            // restored parameters.
            survObjective(c, &failed);
            return;
        }
        if (std::fabs(step[0]) + std::fabs(step[1]) < 1e-13 * (1 + std::fabs(keep[0]) + std::fabs(keep[1]))) return;
    }
}

static Handle gTraceWindow;

void survMleTrace(void *context, ConstStr255Param text) {
    Str255 line;
    pstrCopy(text, line);
    SurvLikCtx *c = (SurvLikCtx *)context;
    if (c) {
        // Adding centre shows the location on the scale of the log times instead of the shifted
        // one.
        double v[4] = {double(c->iter), c->objective, c->params[0] + c->centre, c->params[1]};
        for (double x : v) {
            pstrAppend(line, PSTR(" "));
            pstrAppendDouble7(line, x);
        }
    }
    sbSetText(line);
    if (!c || !c->trace) return;
    // Later fits write to the same window while the handle is set; the heading is added on
    // creation.
    if (!gTraceWindow) {
        gTraceWindow = logNewTextWindow(dspStrListItem(24003, 154), (LogOwnerProc)appClearWord, &gTraceWindow, 0, 0);
        if (!gTraceWindow) return;
        logAppendPString(gTraceWindow, PSTR("Status\tIter\tObjective\tparm1\tparm2\r"));
    }
    logAppendPString(gTraceWindow, line);
    logAppendChar(gTraceWindow, '\r');
}

static double prObjective(void *context, int32_t *code) {
    int32_t failed = 0;
    double f = survObjective(context, &failed);
    if (failed) *code = 1;
    return f;
}

// A limit is where the negative log-likelihood, minimised over the other parameter, has risen by z
// * z / 2 = 1.96 * 1.96 / 2 = 1.92. On entry objective must be the value at est, since top is read
// from it before the searches change it.
static void limits(SurvLikCtx *c, int32_t p, const double *est, double *out, int32_t traceLog,
                   ProgressRec *progress, int32_t *step) {
    double z = quantileNormal(0.975), top = -c->objective, goal = top + z * z / 2;
    for (int32_t k = 0; k < p; k++)
        for (int32_t side = -1; side <= 1; side += 2) {
            std::memcpy(c->params, est, sizeof(double) * size_t(p));
            double dir[2] = {0, 0};
            dir[k] = 1;
            int32_t it = 0;
            double *g = c->hess + p * (p + 1) / 2;
            int32_t rc = ZPRCI(c, prObjective, survDerivs, survMleTrace, traceLog ? -p : p, &it, c->params, g,
                               c->hess, dir, goal, top, prLimitTolerance, 40, side);
            // out holds p estimates, then p lower and p upper limits: with p = 2 the scale's upper
            // limit goes to out[2 * 2 + 1] = out[5].
            out[(side < 0 ? 1 : 2) * p + k] = rc == 0 ? c->params[k] : numMissingValue();
            bool cancelled = progress && progressUpdate(progress, ++*step, nullptr) != 0;
            if (cancelled || rc < 0) break;
        }
    std::memcpy(c->params, est, sizeof(double) * size_t(p));
}

// Returns 0 with the estimates in out, 1 when there are no starting values, and a negative number
// when cancelled or not converged. Limits that were not asked for or not found stay missing, and
// the result is still 0.
int32_t survMleFit(int32_t kind, int32_t withLimits, int32_t n, const double *times, const double *logTimes,
                   const int32_t *nFail, const int32_t *nCens, const double *transformed, double *out,
                   double *logLikOut, const unsigned char **messageOut, ProgressRec *progress, int32_t progressBase) {
    SurvLikCtx c = {};
    c.kind = kind, c.nTimes = n, c.times = times, c.logTimes = logTimes, c.nFail = nFail, c.nCens = nCens;
    int32_t p = parmCount(kind);
    // The location is fitted about the log times' mean: log times of a
    // spread far below their size would leave z, and with it the
    // likelihood, to rounding of the location, and the profile search
    // could never meet its goal.
    std::vector<double> centred;
    if (kind != survKindExp) {
        double sum = 0, w = 0;
        for (int32_t i = 0; i < n; i++)
            if (!numIsMissing(logTimes[i]) && nFail[i] + nCens[i] > 0) sum += logTimes[i], w++;
        c.centre = w > 0 ? sum / w : 0;
        if (!std::isfinite(c.centre)) c.centre = 0;
        centred.resize(size_t(n > 0 ? n : 1));
        for (int32_t i = 0; i < n; i++)
            centred[size_t(i)] = numIsMissing(logTimes[i]) ? logTimes[i] : logTimes[i] - c.centre;
        // centred is declared outside this block because c points into it until the function
        // returns.
        c.logTimes = centred.data();
    }
    // Filled first so that an early return leaves missing values; the caller must provide 3 * p
    // slots.
    for (int32_t k = 0; k < 3 * p; k++) out[k] = numMissingValue();
    if (messageOut) *messageOut = nullptr;
    if (survMleStart(&c, transformed)) {
        if (messageOut) *messageOut = PSTR("Insufficient Data");
        return 1;
    }
    uint16_t mods = appEventModifiers();
    c.trace = (mods & optionKey) != 0;
    int32_t traceLog = (mods & optionKey) && (mods & cmdKey);
    int32_t status = nrMaximize(&c, survObjective, survDerivs, survMleTrace, p, &c.iter, c.params, c.hess, 0, 0, 35);
    int32_t step = progressBase + 1;
    if (progress && progressUpdate(progress, step, nullptr) != 0) return -1;
    if (status <= 0) {
        if (messageOut) *messageOut = nrStatusText(status);
        // Zero and below are failures; subtracting 1 keeps the result nonzero for status 0 too.
        return status - 1;
    }
    polish(&c, p);
    int32_t failed = 0;
    // Sets objective at the final parameters, which both logLikOut and limits rely on.
    survObjective(&c, &failed);
    double est[2] = {c.params[0], c.params[1]};
    for (int32_t k = 0; k < p; k++) out[k] = est[k];
    if (logLikOut) *logLikOut = c.objective;
    if (withLimits) limits(&c, p, est, out, traceLog, progress, &step);
    // Shifts the location and its limits, out[0], out[p] and out[2 * p], back to the log-time
    // scale; a scale needs no shift, and for the exponential centre is 0.
    for (int32_t j = 0; j < 3; j++)
        if (!numIsMissing(out[j * p])) out[j * p] += c.centre;
    return 0;
}
