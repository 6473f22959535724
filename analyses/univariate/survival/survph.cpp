// The proportional hazards regression of Fit Model: Breslow's partial
// likelihood for right-censored times maximised by its own Newton-Raphson
// loop with step halving; the iteration history, whole-model and effect
// likelihood-ratio tests, profile-likelihood limits, risk ratios and the
// baseline survival at the mean of the effects.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analyses/univariate/survival/survreg.h"
#include "display/axisleaf.h"
#include "display/plotleaf.h"
#include "display/services.h"
#include "fit/personalities/services.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numhelp.h"
#include "foundation/numtext.h"
#include "foundation/progress.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "numeric/distcentral.h"
#include "numeric/matrix.h"
#include "numeric/normal.h"
#include "numeric/profile.h"
#include "numeric/sortties.h"
#include "numeric/sweep.h"
#include "shell/docs.h"
#include "shell/services.h"
#include "table/smdata.h"

static const double kBig = 1.340780793e154;

// A format may use fewer than the two numbers; printf ignores arguments left over.
static void status(const char *format, int a, long b) {
    char c[80];
    std::snprintf(c, sizeof c, format, a, b);
    Str255 t;
    pstrCopyC(c, t);
    sbSetText(t);
}

// ---- record -----------------------------------------------------------------

int32_t phAlloc(FitPH *f, int32_t p, int32_t n) {
    f->p = p;
    f->nUsed = n;
    // At least one row's worth, so that a run without usable rows still gets its blocks and can
    // end at the caller's event check.
    int32_t m = n > 0 ? n : 1;
    // symIndex(p + 1, 0) is the length of a packed triangle of order p + 1, whose last row takes
    // the gradient: 6 for p = 2.
    if (fitCrossAlloc(&f->fit, p, 1, p, symIndex(p + 1, 0), nullptr)) return 1;
    f->cum = MEMNewDoublesZero(symIndex(p + 1, 0), PSTR("cum"));
    // Nine vectors share this block, eight of length p and work with p + 1, hence 9 * p + 1.
    f->block = MEMNewDoublesMissing(9 * p + 1, PSTR("beta"));
    f->times = MEMNewDoublesMissing(2 * m, PSTR("time"));
    f->runStart = (int32_t *)MEMNewClear(4 * m * (int32_t)sizeof(int32_t), PSTR("EvtIdx"));
    f->design = MEMNewDoublesZero(m * p, PSTR("phRows"));
    f->xbar = MEMNewDoublesZero(p, PSTR("phMean"));
    f->rowTime = MEMNewDoublesZero(m, PSTR("phTime"));
    f->event = (int32_t *)MEMNewClear(m * (int32_t)sizeof(int32_t), PSTR("phEvent"));
    // Blocks already obtained stay in f, and fitPHClose releases them.
    if (!f->cum || !f->block || !f->times || !f->runStart || !f->design || !f->xbar || !f->rowTime || !f->event)
        return 1;
    double *b = f->block;
    double **v[] = {&f->beta, &f->stdErr, &f->step, &f->work, &f->upper, &f->lower, &f->riskRatio, &f->riskLower,
                    &f->riskUpper};
    for (double **q : v) *q = b, b += q == &f->work ? p + 1 : p;
    // baseSurv, events and rowCount are parts of the blocks above, m entries apart.
    f->baseSurv = f->times + m;
    f->events = f->runStart + m;
    f->rowCount = f->runStart + 2 * m;
    for (int32_t i = 0; i < p; i++) f->beta[i] = 0;
    return 0;
}

// The vectors cut from block, and baseSurv, events and rowCount, lie inside memory freed here and
// must not be freed on their own.
void phFree(FitPH *f) {
    MEMFree(&f->cum);
    MEMFree(&f->block);
    MEMFree(&f->times);
    MEMFree(&f->runStart);
    MEMFree(&f->design);
    MEMFree(&f->xbar);
    MEMFree(&f->rowTime);
    MEMFree(&f->event);
    nomIterHistFree(&f->history);
    fitCrossFree(&f->fit);
    fitPartialTestsFree(&f->tests);
    utilCleanupRun(&f->cleanup);
}

// Needs the rows sorted by time, because equal times are recognised only as neighbours. Times 9,
// 7, 7, 3 give times 9, 7, 3 with runStart 0, 1, 3 and rowCount 1, 2, 1.
void phPrepare(FitPH *f) {
    int32_t p = f->p, n = f->nUsed;
    for (int32_t j = 0; j < p; j++) {
        double s = 0;
        for (int32_t i = 0; i < n; i++) s += f->design[(size_t)i * p + j];
        f->xbar[j] = n > 0 ? s / n : 0;
        // Taking off the mean scales the risks by a common factor, which cancels in the partial
        // likelihood, and it keeps the exponents nearer to 0.
        for (int32_t i = 0; i < n; i++) f->design[(size_t)i * p + j] -= f->xbar[j];
    }
    int32_t d = -1;
    for (int32_t i = 0; i < n; i++) {
        if (d < 0 || f->rowTime[i] != f->times[d]) {
            d++;
            f->times[d] = f->rowTime[i];
            f->runStart[d] = i;
            f->events[d] = f->rowCount[d] = 0;
        }
        f->rowCount[d]++;
        f->events[d] += f->event[i];
    }
    f->nTimes = d + 1;
}

// ---- partial likelihood -----------------------------------------------------

static double rowRisk(const FitPH *f, const double *x) {
    double eta = 0;
    for (int32_t j = 0; j < f->p; j++) eta += x[j] * f->beta[j];
    // Below -100 the risk counts as 0. A large eta can overflow to infinity, which leaves the
    // likelihood not finite at the next event time and so makes a failed point.
    return eta < -100 ? 0 : std::exp(eta);
}

// R is not reset between times, so at a given time it covers the rows with that time or a later
// one. With beta 0 and three untied events R is 1, 2, 3 and the result ln 1 + ln 2 + ln 3 = 1.79.
double phObjective(void *record, int32_t *code) {
    FitPH *f = (FitPH *)record;
    int32_t p = f->p;
    double R = 0, ell = 0;
    for (int32_t d = 0; d < f->nTimes; d++) {
        double sb = 0;
        for (int32_t i = f->runStart[d]; i < f->runStart[d] + f->rowCount[d]; i++) {
            const double *x = f->design + (size_t)i * p;
            R += rowRisk(f, x);
            if (f->event[i])
                for (int32_t j = 0; j < p; j++) sb += x[j] * f->beta[j];
        }
        // The rows tied at this time are in R before the log is taken, and their events share it:
        // two tied events with three rows at risk and beta 0 take off 2 ln 3.
        if (f->events[d] > 0) ell += sb - f->events[d] * std::log(R);
    }
    if (!std::isfinite(ell)) {
        if (code) *code = 1;
        return numMissingValue();
    }
    return -ell;
}

// Leaves the Hessian of the negative log-likelihood in the first p rows of fit.cross, the gradient
// in row p and the value in objective. Returns 3 when Esc is pressed and 1 when the value cannot
// be computed; objective then keeps its earlier value.
int32_t phDerivs(void *record) {
    FitPH *f = (FitPH *)record;
    int32_t p = f->p, tri = symIndex(p + 1, 0);
    double *H = f->fit.cross, *S = f->cum, *sd = f->work;
    std::memset(H, 0, sizeof(double) * (size_t)tri);
    std::memset(S, 0, sizeof(double) * (size_t)tri);
    double R = 0, ell = 0;
    for (int32_t d = 0; d < f->nTimes; d++) {
        if (d % 10 == 0) {
            if (f->trace) status("PH Accum2 iter=%d row=%ld ", (int)f->iter, (long)d);
            if (hostEscPressed()) return 3;
        }
        for (int32_t j = 0; j < p; j++) sd[j] = 0;
        for (int32_t i = f->runStart[d]; i < f->runStart[d] + f->rowCount[d]; i++) {
            const double *x = f->design + (size_t)i * p;
            double r = rowRisk(f, x);
            R += r;
            // S runs on over the times as R does: its triangle gathers the risk-weighted products
            // of the effects and row p their weighted sums, so one pass over the rows serves the
            // whole likelihood.
            symRank1Update(x, p, r, S);
            for (int32_t j = 0; j < p; j++) S[symIndex(p, j)] += r * x[j];
            if (f->event[i])
                for (int32_t j = 0; j < p; j++) sd[j] += x[j];
        }
        int32_t e = f->events[d];
        // A time with censored rows alone has added to the risk sums but has no term of its own.
        if (e == 0) continue;
        if (!(R > 0)) return 1;
        double sb = 0;
        for (int32_t j = 0; j < p; j++) sb += sd[j] * f->beta[j];
        ell += sb - e * std::log(R);
        for (int32_t j = 0; j < p; j++) {
            // mj is the risk-weighted mean of column j over the risk set. The gradient gains the
            // events times that mean less the observed sum, and the Hessian the events times the
            // weighted covariance.
            double mj = S[symIndex(p, j)] / R;
            H[symIndex(p, j)] -= sd[j] - e * mj;
            for (int32_t k = 0; k <= j; k++) H[symIndex(j, k)] += e * (S[symIndex(j, k)] / R - mj * S[symIndex(p, k)] / R);
        }
    }
    if (!std::isfinite(ell)) return 1;
    f->objective = -ell;
    return 0;
}

static void trace(void *record, ConstStr255Param text) {
    FitPH *f = (FitPH *)record;
    char c[300];
    // text is a Pascal string with its length in the first byte, hence the explicit precision; 300
    // characters hold the longest such string and the prefix.
    std::snprintf(c, sizeof c, "PH Confid.Lim Iter=%d %.*s", f ? (int)f->iter : 0, (int)text[0],
                  (const char *)text + 1);
    Str255 t;
    pstrCopyC(c, t);
    sbSetText(t);
}

// The range is half open, so a count of 0 holds nothing, as the full fit wants.
static bool held(int32_t k, int32_t first, int32_t count) { return k >= first && k < first + count; }

// Starts with beta at 0 and gives held parameters no step, so holding an effect's range fits the
// model without that effect. Returns 0 when converged, 2 when the iterations or halvings run out
// and 3 when cancelled. After convergence fit.cross contains the swept matrix and no longer the
// Hessian.
int32_t phNewton(FitPH *f, int32_t firstHeld, int32_t heldCount) {
    int32_t p = f->p;
    std::vector<double> prevBeta((size_t)p, 0.0), sweepWork((size_t)p + 2);
    for (int32_t i = 0; i < p; i++) f->beta[i] = f->step[i] = 0;
    // kBig means that no point has been accepted yet; a failure at the start then ends the loop,
    // since there is no step to halve.
    double prev = kBig, rel = numMissingValue();
    f->iter = 0;
    f->status = phIterationLimit;
    int32_t halvings = 0;
    while (utilIterationPrompt(&f->iter, 15)) {
        int32_t rc = phDerivs(f);
        if (rc == 3) return 3;
        // beta is still 0 here, so this is the objective of the model without effects. Refits with
        // held parameters must not replace it.
        if (f->iter == 1 && heldCount == 0 && rc == 0) f->llNull = f->objective;
        if (rc != 0 || f->objective > prev) {
            if (heldCount == 0)
                nomIterHistAdd(f->history, f->iter, dspStrListItem(survFitList, 2),
                               rc ? numMissingValue() : f->objective, numMissingValue(), numMissingValue());
            // A step is halved up to 11 times, down to 1/2048 of its length, before the loop gives
            // up.
            if (halvings > 10 || prev == kBig) {
                f->status = phHalvingLimit;
                break;
            }
            // Backs up toward the last accepted point: from 1.0 with step 0.8 the failed trial was
            // 0.2, and the next ones are 0.6 and 0.8.
            for (int32_t i = 0; i < p; i++) f->step[i] /= 2, f->beta[i] = prevBeta[(size_t)i] - f->step[i];
            halvings++;
            // Takes back the count, so that a retry does not use up an iteration.
            f->iter--;
            continue;
        }
        // Missing on the first pass and after a halving, which puts off the convergence tests
        // until a full step has been accepted. The 0.01 keeps the ratio finite when the objective
        // is near 0.
        rel = halvings == 0 && prev != kBig ? std::fabs(f->objective - prev) / (std::fabs(f->objective) + 0.01)
                                            : numMissingValue();
        prev = f->objective;
        if (f->trace) status("PH Iter=%d SOLVE", (int)f->iter, 0);
        double *H = f->fit.cross;
        char *flags = f->fit.df;
        for (int32_t k = 0; k <= p; k++) flags[k] = held(k, firstHeld, heldCount) ? 'H' : '0';
        H[symIndex(p, p)] = 0;
        for (int32_t k = 0; k < p; k++) {
            if (held(k, firstHeld, heldCount)) continue;
            symSweep(H, k, p + 1, flags, sweepWork.data(), 1e-12);
            // A pivot not marked '1' could not be swept, so its parameter is aliased; clearing the
            // row keeps it out of the later sweeps, and its step becomes 0.
            if (flags[k] != '1')
                for (int32_t j = 0; j <= p; j++) H[symIndex(k, j)] = 0;
        }
        // Sweeping turns the gradient row into the inverse Hessian times the gradient, which is
        // the Newton step, and the triangle into the inverse that phFit takes standard errors
        // from.
        for (int32_t k = 0; k < p; k++) f->step[k] = flags[k] == '1' ? H[symIndex(p, k)] : 0;
        double change = vecMaxRelChange(p, f->step, f->beta);
        if (heldCount == 0)
            nomIterHistAdd(f->history, f->iter, dspStrListItem(survFitList, 3), f->objective, change, rel);
        if (!numIsMissing(rel)) {
            // Both exits come before the step is applied, so beta, objective and the swept matrix
            // belong to the same point.
            if (change < 1e-5) {
                f->status = phConvParameters;
                break;
            }
            if (rel < 1e-6) {
                f->status = phConvObjective;
                break;
            }
        }
        for (int32_t i = 0; i < p; i++) prevBeta[(size_t)i] = f->beta[i], f->beta[i] -= f->step[i];
        if (hostEscPressed()) return 3;
        halvings = 0;
    }
    return f->status == phConvObjective || f->status == phConvParameters ? 0 : 2;
}

// Takes two passes, because R builds up from the latest time and the cumulative hazard from the
// earliest. Three untied events with beta 0 have R = 3, 2, 1 from the earliest on, so H is 0.333,
// 0.833, 1.833 and the survival 0.717, 0.435, 0.160.
int32_t phBaseline(FitPH *f) {
    int32_t p = f->p;
    if (p < 1) {
        alertMessage(dspStrListItem(survFitList, 1));
        return 2;
    }
    double eta = 0;
    for (int32_t j = 0; j < p; j++) eta += f->xbar[j] * f->beta[j];
    // The risk of a row at the effects' means relative to one with the effects at 0.
    f->meanScale = numSafeExp(eta);
    // The rows are centred, so the risk sums are already those at the mean.
    std::vector<double> h((size_t)f->nTimes);
    double R = 0;
    for (int32_t d = 0; d < f->nTimes; d++) {
        for (int32_t i = f->runStart[d]; i < f->runStart[d] + f->rowCount[d]; i++)
            R += rowRisk(f, f->design + (size_t)i * p);
        h[(size_t)d] = R > 0 ? 1 / R : 0;
    }
    double H = 0;
    for (int32_t d = f->nTimes - 1; d >= 0; d--) {
        if (f->events[d] == 0) {
            // Survival does not change at a time without events, so no value is given there.
            f->baseSurv[d] = numMissingValue();
            continue;
        }
        H += f->events[d] * h[(size_t)d];
        f->baseSurv[d] = std::exp(-H);
    }
    return 0;
}

static int32_t derivsForProfile(void *record) { return phDerivs(record); }

// A limit is where the negative log-likelihood, minimised over the other parameters, lies z * z /
// 2 above its minimum, 1.92 for alpha 0.05. The searches run phDerivs and so overwrite fit.cross;
// beta and objective are put back at the end.
int32_t phConfidenceLimits(FitPH *f, double alpha) {
    int32_t p = f->p;
    std::vector<double> best(f->beta, f->beta + p), dir((size_t)p);
    double bestObj = f->objective, z = quantileNormal(1 - alpha / 2), goal = bestObj + z * z / 2;
    ProgressRec *progress = nullptr;
    progressOpen(&progress, PSTR("Confidence Limits"), 2 * p);
    int32_t count = 0;
    bool cancelled = false;
    for (int32_t k = 0; k < p && !cancelled; k++)
        for (int32_t side = 1; side >= -1; side -= 2) {
            std::fill(dir.begin(), dir.end(), 0.0);
            dir[(size_t)k] = 1;
            std::memcpy(f->beta, best.data(), sizeof(double) * (size_t)p);
            int32_t it = 0;
            int32_t rc = ZPRCI(f, phObjective, derivsForProfile, trace, p, &it, f->beta, f->fit.cross + symIndex(p, 0),
                               f->fit.cross, dir.data(), goal, bestObj, prLimitTolerance, 40, side);
            // Without convergence the limit keeps the missing value that phFit stored.
            if (rc == prConverged) (side > 0 ? f->upper : f->lower)[k] = f->beta[k];
            std::memcpy(f->beta, best.data(), sizeof(double) * (size_t)p);
            // Cancelling ends both loops but keeps the limits found so far, and the function still
            // returns 0, so the run goes on.
            if (progress && progressUpdate(progress, ++count, nullptr)) cancelled = true;
            if (rc < 0 || cancelled) break;
        }
    progressClose(&progress);
    std::memcpy(f->beta, best.data(), sizeof(double) * (size_t)p);
    f->objective = bestObj;
    return 0;
}

// Refits the model with one effect at a time held at 0. Twice the rise of the negative
// log-likelihood is tested as chi-square: 97 for the full model and 100 without the effect give 6,
// a probability of 0.014 on one degree of freedom.
int32_t phEffectTests(FitModelInfo *model, FitPH *f) {
    int32_t n = model->xEffectCount, p = f->p;
    fitPartialTestsFree(&f->tests);
    if (fitPartialTestsAlloc(&f->tests, n > 0 ? n : 1)) return 1;
    for (int32_t e = 0; e < n; e++) {
        // Set beforehand so that effects skipped, cancelled or not converged show as missing.
        f->tests.partSS[e] = f->tests.partTest[e] = f->tests.partProb[e] = numMissingValue();
        f->tests.notes[e] = PSTR("");
    }
    std::vector<double> best(f->beta, f->beta + p), bestStep(f->step, f->step + p);
    // The refits sweep again; an effect's degrees of freedom are its
    // parameters the full fit estimated, not those aliased.
    std::string estimated(f->fit.df, (size_t)p);
    double bestObj = f->objective;
    int32_t bestIter = f->iter, bestStatus = f->status;
    ProgressRec *progress = nullptr;
    progressOpen(&progress, PSTR("Likelihood Ratio Tests"), n);
    for (int32_t e = 1; e < n; e++) {
        MdlEffect *ef = &model->effects[e];
        int32_t df = 0;
        for (int32_t k = ef->firstParm; k < ef->firstParm + ef->parmCount && k < p; k++) df += estimated[(size_t)k] == '1';
        f->tests.partDF[e] = df;
        f->tests.partNp[e] = ef->parmCount;
        if (progress && progressUpdate(progress, e, nullptr)) break;
        // Holding an effect whose parameters are all aliased would not change the fit, so there is
        // nothing to test.
        if (df < 1) continue;
        int32_t rc = phNewton(f, ef->firstParm, ef->parmCount);
        if (rc == 3) break;
        if (rc == 0) {
            f->tests.partSS[e] = f->tests.partTest[e] = 2 * (f->objective - bestObj);
            f->tests.partProb[e] = probChiSquare(f->tests.partSS[e], df);
        }
    }
    progressClose(&progress);
    // The refits have replaced these, and the baseline and the report need the full fit's values.
    // fit.cross and fit.df are left as the last refit made them.
    std::memcpy(f->beta, best.data(), sizeof(double) * (size_t)p);
    std::memcpy(f->step, bestStep.data(), sizeof(double) * (size_t)p);
    f->objective = bestObj;
    f->iter = bestIter;
    f->status = bestStatus;
    return 0;
}

int32_t phFit(FitPH *f) {
    int32_t p = f->p;
    int32_t rc = phNewton(f, 0, 0);
    if (rc) return rc;
    for (int32_t i = 0; i < p; i++) {
        // The diagonal of the inverse Hessian is the variance of the estimate. It has to be read
        // before phConfidenceLimits, whose searches overwrite the matrix.
        double v = f->fit.cross[symIndex(i, i)];
        f->stdErr[i] = f->fit.df[i] == '1' && v >= 0 ? std::sqrt(v) : numMissingValue();
        f->riskRatio[i] = f->beta[i] < -100 ? 0 : numSafeExp(f->beta[i]);
        f->upper[i] = f->lower[i] = f->riskLower[i] = f->riskUpper[i] = numMissingValue();
    }
    f->llFull = f->objective;
    // Both are negative log-likelihoods, so the null value is the larger: 104.2 and 100.1 give 4.1
    // and a chi-square of 8.2.
    f->llDiff = f->llNull - f->llFull;
    f->chiSq = 2 * f->llDiff;
    // Aliased parameters were not estimated and add no degree of freedom.
    int32_t estimated = 0;
    for (int32_t i = 0; i < p; i++) estimated += f->fit.df[i] == '1';
    f->df = estimated;
    f->prob = probChiSquare(f->chiSq, estimated);
    if (phConfidenceLimits(f, 0.05)) return 1;
    for (int32_t i = 0; i < p; i++) {
        // exp is increasing, so the limits of beta turn directly into those of the risk ratio.
        if (!numIsMissing(f->lower[i])) f->riskLower[i] = numSafeExp(f->lower[i]);
        if (!numIsMissing(f->upper[i])) f->riskUpper[i] = numSafeExp(f->upper[i]);
    }
    return 0;
}

// ---- report -----------------------------------------------------------------

static const unsigned char *label(int16_t i) { return dspStrListItem(survFitList, i); }

static void addColumn(DspNode *tab, DspNode *leaf) {
    if (tab && leaf) dspAppendChild(tab, leaf);
}

// Static, so that the array handed to the leaf is still there after phReport returns.
static const unsigned char *wholeRows[3];

static DspNode *phReport(FitPH *f) {
    int32_t p = f->p;
    for (int32_t i = 0; i < 3; i++) wholeRows[i] = label(int16_t(21 + i));
    DspNode *whole = dspNewHTab(dspNewStvLeaf(3, wholeRows, label(24), 0), nullptr);
    // Reads three doubles from llDiff on, so the two fields after it in FitPH must stay adjacent
    // and in the order of the row labels.
    addColumn(whole, dspNewNumvLeaf(3, &f->llDiff, 12, 99, dspStrListItem(24003, 42), 0));
    addColumn(whole, dspNewNumvLeaf(1, &f->chiSq, 8, 4, label(10), 0));
    addColumn(whole, dspNewNumvLeaf(1, &f->df, 5, 0, dspStrListItem(24003, 10), 0));
    addColumn(whole, dspNewNumvLeaf(1, &f->prob, 7, 97, dspStrListItem(24003, 48), 0));

    DspNode *est = dspNewHTab(dspNewStvLeaf(p, f->fit.parmnames, dspStrListItem(24003, 24), 0), nullptr);
    addColumn(est, dspNewNumvLeaf(p, f->beta, 10, 99, dspStrListItem(24003, 26), 0));
    addColumn(est, dspNewNumvLeaf(p, f->stdErr, 9, 99, dspStrListItem(24003, 27), 0));
    addColumn(est, dspNewNumvLeaf(p, f->lower, 9, 99, dspStrListItem(24003, 179), 0));
    addColumn(est, dspNewNumvLeaf(p, f->upper, 9, 99, dspStrListItem(24003, 180), 0));

    DspNode *risk = dspNewHTab(dspNewStvLeaf(p, f->fit.parmnames, dspStrListItem(24003, 24), 0), nullptr);
    addColumn(risk, dspNewNumvLeaf(p, f->riskRatio, 8, 99, label(11), 0));
    addColumn(risk, dspNewNumvLeaf(p, f->riskLower, 9, 99, dspStrListItem(24003, 179), 0));
    addColumn(risk, dspNewNumvLeaf(p, f->riskUpper, 9, 99, dspStrListItem(24003, 180), 0));

    DspNode *base = dspNewHTab(dspNewNumvLeaf(f->nTimes, f->times, 9, 99, label(14), 0),
                               dspNewNumvLeaf(f->nTimes, f->baseSurv, 9, 99, label(15), 0));

    DspNode *title = dspNewStrLeafTitle(label(7));
    DspNode *page = dspNewVPage(title, nullptr);
    if (f->doc && f->doc->run.weightColumn) {
        pstrCopy(dspStrListItem(24018, 63), f->censorLine);
        pstrAppend(f->censorLine, smdVarName(f->doc->run.weightColumn));
        dspAppendChild(page, dspNewStrLeaf(f->censorLine));
    }
    if (DspNode *h = nomIterHistNode(f->history)) dspAppendChild(page, h);
    dspAppendChild(page, dspNewReveal(1, 8852, dspNewStrLeaf(label(9)), whole));
    dspAppendChild(page, dspNewReveal(1, 8856, dspNewStrLeaf(dspStrListItem(24003, 23)), est));
    dspAppendChild(page, dspNewReveal(1, 8866, dspNewStrLeaf(PSTR("Risk Ratios")), risk));
    DspNode *slot = nullptr;
    if (f->model)
        if (DspNode *t = nomEffectTestsTable(&f->tests, f->model, &slot, 1)) dspAppendChild(page, t);
    // The baseline plot: survival from 0 to 1 over the distinct times.
    double lo = f->times[f->nTimes - 1], hi = f->times[0];
    // The times descend, so lo is the last of them; with one distinct time the range would be
    // empty and is given width 1. The event check in fitPHRun guarantees at least one time.
    if (!(hi > lo)) hi = lo + 1;
    axisInit(&f->timeAxis);
    axisNiceScale(200, lo, hi, &f->timeAxis);
    axisInit(&f->survAxis);
    axisNiceScale(200, 0, 1, &f->survAxis);
    DspNode *frame = nullptr, *graph = nullptr;
    dspNewXYGraph(&f->timeAxis, &f->survAxis, dspNewStrLeaf(f->timeName), dspNewVStrLeaf(label(12)), 8866, &frame,
                  &graph);
    if (frame) addColumn(frame, dspNewMarkFLeafXY(f->nTimes, f->times, f->baseSurv, &f->timeAxis, &f->survAxis));
    DspNode *baseTable = dspNewReveal(0, 0, dspNewStrLeaf(label(13)), base);
    dspAppendChild(page, dspNewReveal(1, 0, dspNewStrLeaf(label(16)), dspNewVList(graph, baseTable)));
    return page;
}

// The used rows: not excluded, every model value present, a censor value
// and a time that is not negative; sorted by time, descending.
static int32_t loadRows(FitReport *r, FitPH *f, int32_t p) {
    FitRun *run = &r->run;
    FitModelInfo *m = &run->model;
    // Rows are gathered here first, because phAlloc needs to know how many there are.
    std::vector<double> x((size_t)(p + run->yCount + 2)), rows, times;
    std::vector<int32_t> events;
    for (int32_t row = 0; row < run->rowCount; row++) {
        if (run->rowCodes && (run->rowCodes[row] & 0x0002)) continue;
        // The weight column carries the censor value: 0 marks an event and another number a
        // censored time. Without the column the used rows all count as events.
        double c = run->weights ? run->weights[row] : 0;
        if (numIsMissing(c)) continue;
        if (svFitLoad(m, x.data(), row) != 1) continue;
        // The time follows the p effect values, at index p.
        if (numIsMissing(x[(size_t)p]) || x[(size_t)p] < 0) continue;
        rows.insert(rows.end(), x.begin(), x.begin() + p);
        times.push_back(x[(size_t)p]);
        events.push_back(c == 0 ? 1 : 0);
    }
    int32_t n = int32_t(times.size());
    if (phAlloc(f, p, n)) return 1;
    std::vector<int32_t> order((size_t)n);
    // Sorting an index moves effects, times and events by the same order. Latest first is what
    // phPrepare and the running risk sums depend on.
    sortIndexDesc(times.data(), order.data(), n);
    for (int32_t i = 0; i < n; i++) {
        int32_t k = order[(size_t)i];
        std::memcpy(f->design + (size_t)i * p, rows.data() + (size_t)k * p, sizeof(double) * (size_t)p);
        f->rowTime[i] = times[(size_t)k];
        f->event[i] = events[(size_t)k];
    }
    phPrepare(f);
    return 0;
}

// The report has no option menu of its own: its box buttons give the
// standard report menu, whose items it leaves to the display.
static void phMenuItem(DocRecord *, int16_t, int16_t, int16_t, intptr_t) {}

static int32_t phMenuGlue(DocRecord *doc, WinObject *, Point pt, void *command) {
    return docPlatformPopUp(doc, pt, nullptr, nullptr, 8850, nullptr, phMenuItem,
                            static_cast<DocCommandRecord *>(command));
}

// Returns 0 with the report in r->root, 1 for lack of memory, 2 for a model it does not accept or
// a fit that did not converge, and 3 for a run refused or stopped.
int32_t fitPHRun(FitReport *r) {
    FitRun *run = &r->run;
    FitModelInfo *m = &run->model;
    if (run->freqColumn) {
        alertMessage(PSTR("Sorry, but QOB does not support FREQ variables for PH Fitting"));
        return 3;
    }
    int32_t offset = 0, randoms = 0;
    for (int32_t e = 0; e < m->effectCount; e++) {
        MdlEffect *ef = &m->effects[e];
        if (e < m->xEffectCount && ef->kind == 0) ef->cellCount = ef->parmCount = 0;
        ef->firstParm = offset;
        // At the first effect past the x effects, offset is the number of model parameters; later
        // effects do not count toward p.
        if (e == m->xEffectCount) m->xParmCount = offset;
        if (e > m->xEffectCount && ef->columns[0]->modelType != 0) {
            alertMessage(label(4));
            return 2;
        }
        if (e < m->xEffectCount && (ef->attributes & mdlAttrRandom)) randoms++;
        offset += ef->parmCount;
    }
    if (m->effectCount == m->xEffectCount) m->xParmCount = offset;
    int32_t p = m->xParmCount;
    if (p < 1) {
        alertMessage(PSTR("Model has no parameters."));
        return 2;
    }
    if (randoms > 0 && !alertGoAhead(label(5), nullptr)) return 3;
    FitPH *f = (FitPH *)MEMNewClear((int32_t)sizeof(FitPH), PSTR("FitPH"));
    if (!f) return 1;
    // Attached at once, so that fitPHClose finds the record and frees it whichever step fails
    // later.
    r->personality = f;
    f->model = m;
    f->doc = r;
    f->censor = run->weights;
    if (run->yCount > 1) {
        alertMessage(label(6));
        return 2;
    }
    // One more than the x effects, so that the response is loaded behind them for loadRows.
    m->loadCount = m->xEffectCount + 1;
    if (loadRows(r, f, p)) return 1;
    for (int32_t e = 0; e < m->xEffectCount; e++) mdlEffectParmNames(&m->effects[e], f->fit.parmnames, m);
    if (m->xEffectCount < m->effectCount) pstrCopy(m->effects[m->xEffectCount].columns[0]->name, f->timeName);
    // Without an event the partial likelihood is flat: nothing to report.
    int32_t events = 0;
    for (int32_t d = 0; d < f->nTimes; d++) events += f->events[d];
    if (events == 0) {
        alertMessage(PSTR("Insufficient Data"));
        return 3;
    }
    f->history = nomIterHistNew(label(8));
    // The order matters: the effect tests compare with phFit's objective and read its sweep flags,
    // and the baseline uses the beta that the tests put back.
    int32_t rc = phFit(f);
    if (rc == 0) rc = phEffectTests(m, f);
    if (rc == 0) rc = phBaseline(f);
    if (rc) return rc;
    f->root = phReport(f);
    r->root = f->root;
    r->doc.clickHook = phMenuGlue;
    return 0;
}

void fitPHClose(FitReport *r) {
    FitPH *f = (FitPH *)r->personality;
    if (f) {
        // The plot's leaves outlive the record: they leave its axes first.
        if (f->timeAxis.dependents) axisRemoveAllDependents(&f->timeAxis);
        if (f->survAxis.dependents) axisRemoveAllDependents(&f->survAxis);
        phFree(f);
    }
    // The record itself goes last, after phFree has released what it owns.
    MEMFree(&r->personality);
}
