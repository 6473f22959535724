// What a logistic fit reports beyond its estimates: the Wald effect tests
// of the nominal fit, lack of fit against the saturated model,
// likelihood-ratio tests by refits with an effect held at 0, profile
// likelihood confidence limits, and odds ratios over each regressor's range.
#include <cmath>
#include <cstring>

#include "display/services.h"
#include "fit/personalities/logistic/logistic.h"
#include "foundation/alerts.h"
#include "foundation/launchdlg.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/progress.h"
#include "host/services.h"
#include "numeric/distcentral.h"
#include "numeric/matrix.h"
#include "numeric/profile.h"
#include "numeric/sweep.h"
#include "shell/debug.h"
#include "shell/textwin.h"

// Takes a finished logistic fit held in an FITN and adds tests, limits and odds ratios to the same
// record. The Wald tests and lack of fit only read the estimates, covariance and likelihood, while
// the likelihood-ratio tests and profile limits overwrite them and so run between saveState and
// restoreState. Order matters: the likelihood-ratio tests borrow degrees of freedom from the fit's
// effect tests when these exist, and the odds ratios turn limits into columns just when the limits
// have been computed. Ordinal fits share the refit and limit code by casting the record to FITO,
// so the ordinal flag must match how the record was made.
static FITO *ordOf(FITN *f) { return (FITO *)f; }
// Ordinal parameters are k - 1 cuts followed by one slope per design column; nominal ones are a
// full set of p columns for each of k - 1 levels. With k = 3 and p = 4 that is 2 + 4 = 6 against 2
// * 4 = 8.
static int32_t allParms(FITN *f, int32_t ordinal) {
    return ordinal ? f->levelCount - 1 + f->xCount : f->fit.nx;
}

int32_t nomWaldTests(FitModelInfo *model, FITN *f) {
    sbSetText(PSTR("Wald Tests"));
    FitRecord *fit = &f->fit;
    FitPartialTests *t = &fit->tests;
    fitPartialTestsFree(t);
    int32_t r = fitPartialTestsAlloc(t, model->xEffectCount);
    if (r) return r;
    int32_t k = f->levelCount, p = f->xCount, most = 0;
    for (int32_t e = 1; e < model->xEffectCount; e++)
        if (model->effects[e].parmCount > most) most = model->effects[e].parmCount;
    // One set of buffers, sized for the largest effect plus a border row for the estimates, serves
    // every effect in turn.
    int32_t order = (k - 1) * most + 1;
    double *s = MEMNewDoublesZero(order * (order + 1) / 2, PSTR("s"));
    char *flags = (char *)MEMNewClear(order + 1, PSTR("sdf"));
    double *work = MEMNewDoublesZero(order + 1, PSTR("s work"));
    if (!s || !flags || !work) {
        MEMFreeList(&s, &flags, &work, nullptr);
        return 1;
    }
    const double *est = fit->summary.est;
    for (int32_t e = 1; e < model->xEffectCount; e++) {
        const MdlEffect *ef = &model->effects[e];
        int32_t first = ef->firstParm, m = ef->parmCount, rr = (k - 1) * m;
        // Parameters are stored level by level, p at a time, but an effect is walked column by
        // column with the levels inside. With k = 3, p = 4 and first = 2, u = 0, 1, 2, 3 picks
        // parameters 2, 6, 3, 7.
        auto parm = [&](int32_t u) { return (u % (k - 1)) * p + first + u / (k - 1); };
        for (int32_t u = 0; u < rr; u++) {
            for (int32_t w = 0; w <= u; w++) s[symIndex(u, w)] = fit->cross[symIndex(parm(u), parm(w))];
            s[symIndex(rr, u)] = est[parm(u)];
        }
        // The corner still holds the previous effect's result and must start at 0, since the
        // sweeps accumulate the quadratic form there.
        s[symIndex(rr, rr)] = 0;
        memset(flags, '0', (size_t)rr + 1);
        // The covariance is swept as it stands: sweeping a covariance gives
        // minus its inverse, so the corner becomes -b'V^-1 b.
        int32_t df = 0;
        for (int32_t u = 0; u < rr; u++) {
            symSweep(s, u, rr + 1, flags, work, 1e-12);
            // A pivot that was not swept adds no degree of freedom. Its diagonal and border are
            // cleared so that its estimate cannot enter the statistic through later sweeps.
            if (flags[u] == '1') df++;
            else s[symIndex(u, rr)] = s[symIndex(u, u)] = 0;
        }
        if (appTraceOn()) logVector("Solved S", s, (rr + 1) * (rr + 2) / 2);
        // With a single estimate 3 of variance 2 the sweep leaves -9 / 2 in the corner, so the
        // chi-square is 4.5.
        t->partSS[e] = -s[symIndex(rr, rr)];
        t->partDF[e] = df;
        t->partNp[e] = rr;
        t->partProb[e] = df > 0 ? probChiSquare(t->partSS[e], df) : numMissingValue();
        if (df == 0) t->partSS[e] = numMissingValue();
        // Fewer swept pivots than parameters means part of the effect is aliased, and the note
        // tells the reader that the test covers less than the whole effect.
        t->notes[e] = df < rr ? fitLabelLostDf : PSTR("");
    }
    MEMFreeList(&s, &flags, &work, nullptr);
    return 0;
}

// Walks the rows in groups of equal design values and gives each group its own observed level
// proportions, which is the saturated model. Without a row list or memory the summary is left as
// it was.
void logisticLackOfFit(FITN *f, const int32_t *rowList, int32_t rowListCount, StatVar *response,
                       const double *weights, const int32_t *freqs) {
    if (!rowList || rowListCount <= 0) return;
    FitSummary *s = &f->fit.summary;
    int32_t k = f->levelCount;
    double *sums = MEMNewDoublesZero(k, PSTR("lofsums"));
    if (!sums) return;
    double L = 0, W = 0;
    int32_t G = 0;
    for (int32_t i = 0; i < rowListCount; i++) {
        // Entries are row numbers counted from 1, and a negative sign says that the group goes on
        // with the next entry. The list -3, -7, 5 is one group of the rows at 2, 6 and 4.
        int32_t e = rowList[i], row = (e < 0 ? -e : e) - 1;
        double w = weights ? weights[row] : 1.0;
        if (numIsMissing(w) || w < 0) w = 0;
        if (freqs) w *= freqs[row];
        int32_t level = response->rowLevel ? response->rowLevel[row] : -1;
        if (level >= 0 && level < k) sums[level] += w, W += w;
        // The end of the list closes a group even if its last entry is negative, so no sums are
        // dropped.
        if (e < 0 && i + 1 < rowListCount) continue;
        for (int32_t j = 0; j < k; j++)
            if (sums[j] > 0) L -= sums[j] * log(sums[j] / W);
        if (W > 0) G++;
        for (int32_t j = 0; j < k; j++) sums[j] = 0;
        W = 0;
    }
    MEMFree(&sums);
    // Each row's response holds k - 1 free indicators, so the rows give
    // (k - 1)(N - 1) degrees of freedom about the intercepts: counted by
    // rows alone, more settings than N / (k - 1) drove the saturated
    // model's count below zero. With two levels both counts agree.
    int32_t total = (k - 1) * (f->fit.nRows - 1);
    // With k = 3, 20 rows and 5 settings the total is 38 and pure error keeps 38 - 2 * 4 = 30. A
    // model with 4 degrees of freedom then leaves 34 in error, 4 of them for lack of fit.
    s->dfPure = total - (k - 1) * (G - 1);
    s->ssTotErr = s->ssError;
    s->dfTotErr = total - s->dfModel;
    s->ssPure = L;
    s->ssLof = s->ssTotErr - s->ssPure;
    s->dfLof = s->dfTotErr - s->dfPure;
    // A model with as many parameters as the settings can support leaves nothing to test, so both
    // results are missing.
    if (s->dfLof > 0) {
        s->fLof = 2 * s->ssLof;
        s->probLof = probChiSquare(s->fLof, s->dfLof);
    } else {
        s->fLof = s->probLof = numMissingValue();
    }
}

// Room for the estimates and the covariance while refits and searches run.
struct LogSaved {
    double *cross;
    int32_t crossSize;
};

// Must be paired with restoreState, which also frees the matrix copy. The estimates' copy stays
// with the record and is reused by later calls.
static int32_t saveState(FITN *f, int32_t ordinal, LogSaved *saved) {
    int32_t n = allParms(f, ordinal);
    if (!f->saveBeta) f->saveBeta = MEMNewDoublesZero(2 * n, PSTR("saveBeta"));
    // The packed matrix carries one border row beyond its parameters. A nominal fit with 8
    // parameters needs order 9, or 45 values; the ordinal matrix spans just the slopes and the
    // border.
    int32_t order = ordinal ? f->xCount + 1 : n + 1;
    saved->crossSize = order * (order + 1) / 2;
    saved->cross = MEMNewDoubles(saved->crossSize, PSTR("saveCross"));
    if (!f->saveBeta || !saved->cross) {
        MEMFree(&saved->cross);
        return 1;
    }
    memcpy(f->saveBeta, f->fit.summary.est, sizeof(double) * (size_t)n);
    memcpy(saved->cross, f->fit.cross, sizeof(double) * (size_t)saved->crossSize);
    // This is also the full model's likelihood that logisticLRTests compares each refit with.
    f->savedNegLogLik = f->fit.summary.ssError;
    return 0;
}

static void restoreState(FITN *f, int32_t ordinal, LogSaved *saved) {
    memcpy(f->fit.summary.est, f->saveBeta, sizeof(double) * (size_t)allParms(f, ordinal));
    memcpy(f->fit.cross, saved->cross, sizeof(double) * (size_t)saved->crossSize);
    f->fit.summary.ssError = f->savedNegLogLik;
    MEMFree(&saved->cross);
}

int32_t logisticLRTests(FitModelInfo *model, FITN *f, int32_t ordinal) {
    FitPartialTests *t = &f->lrTests;
    fitPartialTestsFree(t);
    int32_t r = fitPartialTestsAlloc(t, model->xEffectCount);
    if (r) return r;
    LogSaved saved{};
    if (saveState(f, ordinal, &saved)) return 1;
    ProgressRec *progress = nullptr;
    progressOpen(&progress, dspStrListItem(logLabelList, 249), model->xEffectCount);
    int32_t n = allParms(f, ordinal), k = f->levelCount;
    IterHistory *history = f->history;
    f->history = nullptr;  // refits hold parameters and record nothing
    for (int32_t e = 1; e < model->xEffectCount; e++) {
        const MdlEffect *ef = &model->effects[e];
        // Held parameters take no step, so starting from 0 is what imposes the hypothesis that the
        // effect is absent.
        for (int32_t i = 0; i < n; i++) f->fit.summary.est[i] = 0;
        // The ordinal slopes come after the k - 1 cuts, hence the offset. The nominal engine takes
        // a column position and holds it in each level's set of parameters itself.
        int32_t result = ordinal ? ordNewton(ordOf(f), ef->firstParm + k - 1, ef->parmCount)
                                 : nomNewton(f, ef->firstParm, ef->parmCount);
        // Checked before anything is stored, so a cancelled refit leaves no numbers for its
        // effect; the state is still restored below.
        if (progressUpdate(progress, e, nullptr)) break;
        t->partNp[e] = ef->parmCount;
        t->notes[e] = PSTR("");
        // A refit that failed or stopped early has no maximum to compare, so its effect is
        // reported as missing.
        if (result || ef->parmCount == 0) {
            t->partDF[e] = 0;
            t->partSS[e] = t->partProb[e] = numMissingValue();
        } else {
            // For a nominal fit nomWaldTests supplies this count, with one per level and column
            // less those lost to aliasing, so it has to run first.
            t->partDF[e] = f->fit.tests.partDF ? f->fit.tests.partDF[e] : ef->parmCount;
            // If holding the effect at 0 raises the negative log-likelihood from 40 to 43, the
            // chi-square is 6.
            t->partSS[e] = 2 * (f->fit.summary.ssError - f->savedNegLogLik);
            t->partProb[e] = probChiSquare(t->partSS[e], t->partDF[e]);
            // An effect without degrees of freedom (aliased) was not tested.
            if (t->partDF[e] == 0) t->partSS[e] = numMissingValue();
        }
    }
    f->history = history;
    progressClose(&progress);
    restoreState(f, ordinal, &saved);
    return 0;
}

// Reads a length-prefixed answer as either alpha or a confidence level, and returns -1 for an
// answer that cannot be used.
double logisticLimitsAlpha(const unsigned char *answer) {
    if (!answer || answer[0] == 0) return -1;
    double v = numFromText(answer + 1, answer[0]);
    // 0 and 1 give no limit at all (the quantile at probability 1 does not exist).
    if (numIsMissing(v) || !(v > 0) || !(v < 1)) return -1;
    // Values from 0.9 up are taken as confidence levels: 0.95 becomes 0.05, while 0.05 and 0.89
    // stay as alpha.
    return v >= 0.9 ? 1 - v : v;
}

// Returns 2 both when the dialog is dismissed and when the answer is unusable, so no limits are
// computed in either case.
int32_t logisticAskLimits(FitModelInfo *model, FITN *f, int32_t ordinal) {
    Str255 answer;
    if (!dlgAskText(0, dspStrListItem(logLabelList, 254), PSTR(""), PSTR(""), PSTR(".05"), answer)) return 2;
    double alpha = logisticLimitsAlpha(answer);
    if (alpha < 0) {
        alertMessage(dspStrListItem(logLabelList, 255));
        return 2;
    }
    return logisticProfileLimits(model, f, alpha, ordinal);
}

void nomLimitsStatus(void *context, ConstStr255Param text) {
    FITN *f = (FITN *)context;
    // The text is length-prefixed, so its first byte is passed as the precision instead of relying
    // on a terminating zero.
    logStatus("Nom Confid.Lim Iter=%d %.*s", (int)f->iter, (int)text[0], (const char *)text + 1);
}

// The nominal search hands its callbacks the NomProfile, so the record has to be taken out of it
// first.
static void nomProfileStatus(void *context, ConstStr255Param text) {
    nomLimitsStatus(((NomProfile *)context)->f, text);
}

static void limitLabel(unsigned char *out, int16_t item, double level) {
    Str255 num;
    numFormatDouble(num, level, 2, 0);
    pstrCopy(dspStrListItem(logLabelList, item), out);
    // The label is kept to 39 characters, the percent sign included; a level that does not fit is
    // left off rather than cut.
    if (out[0] + num[0] + 1 > 39) return;
    pstrAppend(out, num);
    pstrAppend(out, PSTR("%"));
}

int32_t logisticProfileLimits(FitModelInfo *, FITN *f, double alpha, int32_t ordinal) {
    int32_t n = allParms(f, ordinal), k = f->levelCount;
    // The first call creates the arrays and, at the end, the table columns. Later calls refill the
    // same arrays and add no second pair of columns.
    bool first = !f->lower;
    if (first) {
        f->lower = MEMNewDoublesMissing(n, PSTR("lower"));
        f->upper = MEMNewDoublesMissing(n, PSTR("upper"));
        if (!f->lower || !f->upper) {
            MEMFreeList(&f->lower, &f->upper, nullptr);
            return 1;
        }
    }
    // Clearing first keeps limits of an earlier alpha from surviving where a search fails or is
    // cancelled.
    for (int32_t i = 0; i < n; i++) f->lower[i] = f->upper[i] = numMissingValue();
    double *work = MEMNewDoublesZero(n + (n + 1) * (n + 2) / 2, PSTR("r"));
    LogSaved saved{};
    if (!work || saveState(f, ordinal, &saved)) {
        MEMFree(&work);
        return 1;
    }
    double q = 0;
    quantileGamma(1 - alpha, 1, &q);
    // A limit is the parameter value at which the negative log-likelihood, minimised over the
    // others, has risen q / 2 above the fit's own minimum.
    double goal = f->bestNegLogLik + q / 2;
    double *H, *g, *direction = work;
    int32_t firstParm;
    if (ordinal) {
        H = work + n;
        // The ordinal search keeps its matrix in the second part of work, so this pointer must be
        // cleared once work is freed.
        ordOf(f)->profileWork = H;
        g = ordOf(f)->g;
        // The cuts are not searched, and their limits stay missing.
        firstParm = k - 1;
    } else {
        H = f->fit.cross;
        // The gradient is the border row of the packed matrix, where nomProfileGradient leaves it.
        g = f->fit.cross + symIndex(n, 0);
        firstParm = 0;
    }
    ProgressRec *progress = nullptr;
    progressOpen(&progress, dspStrListItem(logLabelList, 251), 2 * n);
    double *est = f->fit.summary.est;
    // The nominal search runs over the centred, scaled parameters it fits in.
    double *space = ordinal ? nullptr : MEMNewDoublesZero(3 * n, PSTR("profile parameters"));
    NomProfile prof{f, space, space ? space + n : nullptr, space ? space + 2 * n : nullptr};
    if (!ordinal && !space) {
        progressClose(&progress);
        MEMFree(&work);
        restoreState(f, ordinal, &saved);
        return 1;
    }
    // Esc while the information is gathered leaves every limit missing, as it does during a search.
    int32_t status = ordinal ? 0 : nomProfileBegin(&prof);
    for (int32_t i = firstParm; i < n && status == 0; i++) {
        if (ordinal)
            for (int32_t j = 0; j < n; j++) direction[j] = j == i ? 1 : 0;
        else
            nomProfileDirection(&prof, i, direction);
        for (int32_t side = 1; side >= -1; side -= 2) {
            if (progressUpdate(progress, -1, nullptr)) break;
            int32_t iterations = 0, rc;
            if (ordinal) {
                rc = ZPRCI(f, ordNegLogLik, ordGradientForProfile, nomLimitsStatus, n, &iterations, est, g, H,
                           direction, goal, f->bestNegLogLik, prLimitTolerance, 30, side);
            } else {
                // The previous search moved the scaled parameters, so they are rebuilt from the
                // saved maximum for each side.
                nomProfileFromRaw(&prof, f->saveBeta);
                rc = ZPRCI(&prof, nomProfileNegLogLik, nomProfileGradient, nomProfileStatus, n, &iterations, prof.phi, g,
                           H, direction, goal, f->bestNegLogLik, prLimitTolerance, 30, side);
                // The limit is reported in raw parameters, so the end point is converted back
                // before est[i] is read.
                if (rc == prConverged) nomProfileToRaw(&prof, est);
            }
            if (rc == prConverged) (side > 0 ? f->upper : f->lower)[i] = est[i];
            // Every search starts from the maximum, also after one that failed.
            memcpy(est, f->saveBeta, sizeof(double) * (size_t)n);
            if (rc < 0) break;
        }
    }
    MEMFree(&space);
    progressClose(&progress);
    double level = (1 - alpha) * 100;
    limitLabel(f->lowerLabel, 252, level);
    limitLabel(f->upperLabel, 253, level);
    if (first && f->paramTable) {
        DspNode *lo = dspNewNumvLeaf(n, f->lower, 10, 99, f->lowerLabel, 4520);
        DspNode *hi = dspNewNumvLeaf(n, f->upper, 10, 99, f->upperLabel, 4520);
        uint8_t *state = &f->options[2 + 1];
        if (lo) dspAppendChild(f->paramTable, dspNewIfNode(state, lo));
        if (hi) dspAppendChild(f->paramTable, dspNewIfNode(state, hi));
    }
    MEMFree(&work);
    // The searches used the nominal covariance as their work matrix, so it has to be put back for
    // later reports.
    restoreState(f, ordinal, &saved);
    if (ordinal) ordOf(f)->profileWork = nullptr;
    return 0;
}

// Gives the factor by which the odds change as a regressor moves from its smallest to its largest
// value. Call it again after profile limits are computed to add their columns.
int32_t nomOddsRatios(FITN *f, int32_t rowCount) {
    int32_t p = f->xCount, n = f->fit.nx;
    double *lo = MEMNewDoublesMissing(2 * p, PSTR("xMin")), *x = f->fit.x;
    if (!lo) return 1;
    double *hi = lo + p;
    for (int32_t r = 0; r < rowCount; r++) {
        if (f->loadRow(f->loadContext, x, r) <= 0) continue;
        for (int32_t c = 0; c < p; c++) {
            if (numIsMissing(x[c])) continue;
            if (numIsMissing(lo[c]) || x[c] < lo[c]) lo[c] = x[c];
            if (numIsMissing(hi[c]) || x[c] > hi[c]) hi[c] = x[c];
        }
    }
    double *range = lo;
    // The ranges overwrite the minima in place. A column with no values, or a single one, gets
    // range 0 and therefore an odds ratio of 1.
    for (int32_t c = 0; c < p; c++) range[c] = numIsMissing(lo[c]) ? 0 : hi[c] - lo[c];
    // The constant column does not vary, so a unit range makes its entry exp(estimate) instead of
    // 1.
    range[0] = 1;
    // Noted before allocation, so that a repeated call refreshes existing arrays and appends just
    // the columns that are new.
    bool newR = !f->OddsR, newL = f->lower && !f->OddsL, newU = f->upper && !f->OddsU;
    if (newR) f->OddsR = MEMNewDoublesMissing(n, PSTR("OddsR"));
    if (newL) f->OddsL = MEMNewDoublesMissing(n, PSTR("OddsL"));
    if (newU) f->OddsU = MEMNewDoublesMissing(n, PSTR("OddsU"));
    if (!f->OddsR || (newL && !f->OddsL) || (newU && !f->OddsU)) {
        MEMFree(&lo);
        return 1;
    }
    const double *est = f->fit.summary.est;
    auto odds = [](double r, double b) { return numIsMissing(b) ? numMissingValue() : exp(r * b); };
    for (int32_t i = 0; i < n; i++) {
        // Each level's set repeats the same p columns, so the remainder finds the column. A range
        // of 10 and an estimate of 0.2 give exp(2), about 7.39.
        double rg = range[i % p];
        f->OddsR[i] = odds(rg, est[i]);
        // Ranges are not negative and exp is increasing, so a lower limit stays the lower one
        // after conversion.
        if (f->OddsL) f->OddsL[i] = i >= 1 ? odds(rg, f->lower[i]) : numMissingValue();
        if (f->OddsU) f->OddsU[i] = i >= 1 ? odds(rg, f->upper[i]) : numMissingValue();
    }
    MEMFree(&lo);
    if (f->paramTable) {
        uint8_t *state = &f->options[2 + 2];
        if (newR) dspAppendChild(f->paramTable, dspNewIfNode(state, dspNewNumvLeaf(n, f->OddsR, 10, 99,
                                                                                   dspStrListItem(logLabelList, 256), 4530)));
        if (newL) dspAppendChild(f->paramTable, dspNewIfNode(state, dspNewNumvLeaf(n, f->OddsL, 10, 99,
                                                                                   dspStrListItem(logLabelList, 257), 4530)));
        if (newU) dspAppendChild(f->paramTable, dspNewIfNode(state, dspNewNumvLeaf(n, f->OddsU, 10, 99,
                                                                                   dspStrListItem(logLabelList, 258), 4530)));
    }
    return 0;
}
