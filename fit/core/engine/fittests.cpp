// Effect tests: each effect's block of the swept inverse and its estimates
// go into a small work matrix, with the relations of later aliased
// parameters that involve the effect appended; sweeping the block back
// gives the test's sum of squares and its degrees of freedom, and the
// coefficients of the effect leverage plots. Pure error and lack of fit
// come from the groups of rows with identical regressor values.
#include <cmath>
#include <cstring>

#include "fit/core/fitlocal.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "numeric/distcentral.h"
#include "numeric/matrix.h"
#include "numeric/sweep.h"

// The work area of one run of the tests, sized by the largest effect.
struct FitTestWork {
    // Packed symmetric matrix whose rows are the effect's estimated parameters, then the appended
    // aliased ones, then the responses.
    double *s;
    int16_t *sindex;
    // Two runs of k flags: the first says whether a row's pivot is swept in ('1') or out ('0'),
    // the second marks the pivots counted as degrees of freedom.
    char *sdf;
    double *work;
    int32_t k;
    // ns counts the effect's own parameters and nt adds the appended ones, so the first response
    // sits at row nt; dfn is the test's degrees of freedom.
    int32_t ns, nt, dfn;
};
// There is one static area, so each effect's results must be read out before the next test starts.
static FitTestWork testTemp;

// Arrays are indexed by effect number. On failure the ones already allocated are left for
// fitPartialTestsFree to release.
int32_t fitPartialTestsAlloc(FitPartialTests *t, int32_t n) {
    if (n < 1) n = 1;
    t->partSS = MEMNewDoublesZero(n, PSTR("partSS"));
    t->partTest = MEMNewDoublesZero(n, PSTR("partTest"));
    t->partProb = MEMNewDoublesZero(n, PSTR("partProb"));
    t->partDF = (int32_t *)MEMNewClear(n * 4, PSTR("partDF"));
    t->partNp = (int32_t *)MEMNewClear(n * 4, PSTR("partNp"));
    t->notes = (const unsigned char **)MEMNewClear(n * (int32_t)sizeof(void *), PSTR("Notes"));
    return t->partSS && t->partTest && t->partProb && t->partDF && t->partNp && t->notes ? 0 : 1;
}

void fitPartialTestsFree(FitPartialTests *t) {
    MEMFree(&t->partSS), MEMFree(&t->partTest), MEMFree(&t->partProb);
    MEMFree(&t->partDF), MEMFree(&t->partNp), MEMFree(&t->notes);
    utilCleanupRun(&t->cleanup);
}

void fitTestWorkFree(void) {
    MEMFree(&testTemp.s), MEMFree(&testTemp.sindex), MEMFree(&testTemp.sdf), MEMFree(&testTemp.work);
}

int32_t fitTestWorkAlloc(FitModelInfo *model, FitRecord *fit) {
    int32_t P = 0;
    for (int32_t e = 1; e < model->xEffectCount; e++)
        if (model->effects[e].parmCount > P) P = model->effects[e].parmCount;
    if (P == 0) P = 1;
    // No more than nx parameters can enter, however many relations there are. With a largest
    // effect of 3, 2 relations, nx 10 and 1 response, k is 6 and the packed matrix holds 21
    // values.
    int32_t k = (P + fit->nSing < fit->nx ? P + fit->nSing : fit->nx) + fit->ny;
    testTemp.k = k;
    testTemp.s = MEMNewDoublesZero(symIndex(k, 0), PSTR("s"));
    testTemp.sindex = (int16_t *)MEMNewClear(k * 2, PSTR("sindex"));
    testTemp.sdf = (char *)MEMNewClear(2 * k + 1, PSTR("sdf"));
    testTemp.work = MEMNewDoublesZero(k, PSTR("s work"));
    if (testTemp.s && testTemp.sindex && testTemp.sdf && testTemp.work) return 0;
    fitTestWorkFree();
    return 1;
}

static inline double &S(int32_t i, int32_t j) { return testTemp.s[symIndex(i, j)]; }

int32_t fitEffectTest(int32_t e, FitModelInfo *model, FitRecord *fit, int32_t offset, const double *est) {
    if (!testTemp.s) {
        alertBug(PSTR("testTemp.s NULL"));
        return -1;
    }
    const MdlEffect *f = &model->effects[e];
    int32_t nx = fit->nx, ny = fit->ny, k = testTemp.k;
    // offset shifts the numbers used for df, singLin, corrSS and est, while cross is indexed
    // without it.
    int32_t p0 = f->firstParm + offset, p1 = p0 + f->parmCount;
    int16_t *idx = testTemp.sindex;
    char *flag = testTemp.sdf, *testFlag = testTemp.sdf + k;
    int32_t ns = 0, nq = 0;
    for (int32_t p = p0; p < p1; p++) {
        if (fit->df[p] != '1' || ns >= k - ny) continue;
        idx[ns] = (int16_t)p;
        // The block comes from the inverse, so its pivots count as already swept in; sweeping one
        // again takes it back out.
        flag[ns] = '1';
        for (int32_t q = 0; q <= ns; q++) S(ns, q) = fit->cross[symIndex(p - offset, idx[q] - offset)];
        ns++;
    }
    // A later aliased column that overlaps this effect could take over part of its work once the
    // effect is removed. Only later effects are searched, since a relation ties a parameter to
    // ones before it.
    if (fit->nSing > 0)
        for (int32_t e2 = e + 1; e2 < model->xEffectCount; e2++) {
            const MdlEffect *g = &model->effects[e2];
            for (int32_t p = g->firstParm + offset; p < g->firstParm + offset + g->parmCount; p++) {
                const double *v = fit->singLin[p];
                if (!v || ns + nq >= k - ny) continue;
                bool counts = false;
                for (int32_t q = 0; q < ns && !counts; q++) counts = fabs(v[idx[q]]) > 1e-6;
                if (!counts) continue;
                int32_t at = ns + nq++;
                idx[at] = (int16_t)p;
                flag[at] = '0';
                for (int32_t q = 0; q < at; q++) S(at, q) = v[idx[q]];
                S(at, at) = 0;
            }
        }
    int32_t nt = ns + nq;
    for (int32_t i = 0; i < ns; i++) testFlag[i] = '0';
    for (int32_t r = 0; r < ny && nt + r < k; r++) {
        int32_t row = nt + r;
        // With the estimates beside their inverse block and zeros among the responses, sweeping
        // the block out leaves the sum of squares in the response corner: estimate 3 and inverse
        // diagonal 0.5 give 9 / 0.5 = 18.
        for (int32_t j = 0; j < ns; j++) S(row, j) = est[idx[j] + nx * r];
        for (int32_t j = ns; j < nt; j++) S(row, j) = fit->singLin[idx[j]][nx + r];
        for (int32_t j = nt; j <= row; j++) S(row, j) = 0;
        flag[row] = '0';
    }
    int32_t m = nt + ny < k ? nt + ny : k;
    if (nq > 0)
        for (int32_t i = 0; i < ns; i++) {
            if (flag[i] != '1') continue;
            for (int32_t j = ns; j < nt; j++) {
                if (flag[j] != '0' || !(fabs(S(j, i)) > 1e-10)) continue;
                // The effect's pivot goes out first because the aliased one starts with a zero
                // diagonal and gains a usable pivot only from that sweep. The exchange costs the
                // effect a degree of freedom. Tolerances follow the scale: an inverse diagonal is
                // of order 1 / corrSS, a crossproduct of order corrSS.
                symSweep(testTemp.s, i, m, flag, testTemp.work, 1e-12 / fit->corrSS[idx[i]]);
                symSweep(testTemp.s, j, m, flag, testTemp.work, fit->corrSS[idx[j]] * 1e-12);
                break;
            }
        }
    int32_t dfn = 0;
    for (int32_t i = 0; i < ns; i++) {
        if (flag[i] != '1') continue;
        if (hostEscPressed() && ns > 50) return 2;
        symSweep(testTemp.s, i, m, flag, testTemp.work, 1e-12 / fit->corrSS[idx[i]]);
        // Only a pivot that really left is counted; those exchanged above are already '0' and were
        // passed over.
        if (flag[i] == '0') {
            dfn++;
            testFlag[i] = '1';
        } else if (nt < k) {
            S(i, nt) = 0;
            S(i, i) = 0;
        }
    }
    testTemp.ns = ns;
    testTemp.nt = nt;
    testTemp.dfn = dfn;
    return 0;
}

// Copies the hypothesis crossproducts among the responses, packed; meaningful only after
// fitEffectTest and before the work area is freed.
int32_t fitEffectTestResponses(double *out, int32_t ny, int32_t *dfn) {
    int32_t nt = testTemp.nt, k = testTemp.k;
    if (!testTemp.s) return 1;
    for (int32_t r = 0; r < ny; r++)
        for (int32_t c = 0; c <= r; c++) out[symIndex(r, c)] = nt + r < k ? S(nt + r, nt + c) : 0;
    *dfn = testTemp.dfn;
    return 0;
}

int32_t fitEffectTests(FitModelInfo *model, FitRecord *fit, int32_t offset, int32_t mode) {
    FitPartialTests *t = &fit->tests;
    fitPartialTestsFree(t);
    if (fitPartialTestsAlloc(t, model->xEffectCount) || fitTestWorkAlloc(model, fit)) return 1;
    FitSummary *s = &fit->summary;
    for (int32_t i = 0; i < fit->nx; i++) s->levCoef[i] = 0;
    for (int32_t e = 1; e < model->xEffectCount; e++) {
        const MdlEffect *f = &model->effects[e];
        fitEffectTest(e, model, fit, offset, s->est);
        int32_t nt = testTemp.nt;
        for (int32_t j = 0; j < testTemp.ns; j++)
            if (testTemp.sdf[j] == '0' && testTemp.sindex[j] < fit->nx) s->levCoef[testTemp.sindex[j]] = S(nt, j);
        // Nothing left to test: what the sweep leaves is rounding, maybe below 0.
        t->partSS[e] = nt < testTemp.k && testTemp.dfn > 0 ? S(nt, nt) : 0;
        t->partDF[e] = testTemp.dfn;
        t->partNp[e] = f->parmCount;
        t->notes[e] = (f->attributes & mdlAttrRandom) ? fitLabelRandom
                      : t->partDF[e] < t->partNp[e]   ? fitLabelLostDf
                                                      : PSTR("");
    }
    fitTestWorkFree();
    double miss = numMissingValue();
    for (int32_t e = 1; e < model->xEffectCount; e++) {
        // Mode 105 gives F tests against the mean square error: a sum of 18 on 2 degrees of
        // freedom with error 3 gives 9 / 3 = 3. Other modes refer the sum itself to chi-square and
        // leave partTest at 0.
        if (mode == 105) {
            if (!numIsMissing(s->msError) && s->msError > 0 && t->partDF[e] >= 1) {
                t->partTest[e] = t->partSS[e] / t->partDF[e] / s->msError;
                double p = probF(t->partTest[e], t->partDF[e], s->dfError);
                t->partProb[e] = p < 0 ? miss : p;
            } else {
                t->partTest[e] = t->partProb[e] = miss;
            }
        } else {
            t->partProb[e] = probChiSquare(t->partSS[e], t->partDF[e]);
        }
    }
    return 0;
}

// One group's weighted sum of squares about its own mean, in two passes:
// a raw sum less its correction would lose the spread of a group whose
// mean sits far from zero or from the other groups. -1 when no row counts.
static double pureErrorGroup(const int32_t *rows, int32_t size, StatVar *yColumn, const double *weights,
                             const int32_t *freqs, int64_t *count) {
    double sw = 0, swy = 0, mean = 0;
    int64_t c = 0;
    for (int32_t pass = 0; pass < 2; pass++) {
        for (int32_t g = 0; g < size; g++) {
            // Entries are row numbers from 1 and the sign is only a marker: -7 and 7 both mean row
            // 6.
            int32_t row = (rows[g] < 0 ? -rows[g] : rows[g]) - 1;
            double w = weights ? weights[row] : 1;
            if (numIsMissing(w)) w = 0;
            int32_t f = freqs ? freqs[row] : 1;
            if (freqs) w *= f;
            double y = fitCellValue(yColumn, row);
            if (numIsMissing(y)) continue;
            if (!(w > 0)) continue;  // a row of no weight adds no degree of freedom
            if (pass == 0) sw += w, swy += w * y, c += f;
            else swy += w * (y - mean) * (y - mean);
        }
        if (pass == 0) {
            if (!(sw > 0)) break;
            mean = swy / sw;
            swy = 0;
        }
    }
    *count = c;
    return sw > 0 ? swy : -1;
}

void fitPureError(FitSummary *s, const int32_t *rowList, int32_t rowListCount, StatVar *yColumn,
                  const double *weights, const int32_t *freqs) {
    if (!rowList || rowListCount <= 0) return;
    double ss = 0;
    int64_t df = 0;
    int32_t start = 0;
    for (int32_t i = 0; i < rowListCount; i++) {
        // Negative entries run on and a positive one closes the group: -3, -5, 8 is one group of
        // rows 2, 4 and 7. The list must end on a positive entry, or its last group is not
        // counted.
        if (rowList[i] < 0) continue;
        int32_t size = i - start + 1;
        // A lone row has no spread, but with a frequency of 3 it still brings 2 degrees of
        // freedom.
        if (size > 1 || freqs) {
            int64_t c = 0;
            double within = pureErrorGroup(rowList + start, size, yColumn, weights, freqs, &c);
            if (c > 1 && within >= 0) {
                ss += within;
                df += c - 1;
            }
        }
        start = i + 1;
    }
    // A share this small is rounding; left in, it would inflate the lack-of-fit ratio enormously.
    if (s->ssError == 0 || ss / s->ssError < 1e-10) ss = 0;
    s->ssTotErr = s->ssError, s->dfTotErr = s->dfError, s->msTotErr = s->msError;
    s->ssPure = ss;
    s->dfPure = (int32_t)df;
    s->msPure = s->dfPure ? s->ssPure / s->dfPure : 0;
    // The highest R-square a model in these regressors could reach: pure error 5 out of a total of
    // 50 gives 0.9.
    s->maxRsq = 1 - (s->ssTotal != 0 ? s->ssPure / s->ssTotal : 0);
    // The model is constant within cells, so its error is never below pure
    // error: a difference below 0 is rounding.
    double lof = s->ssTotErr - s->ssPure;
    s->ssLof = lof < 0 ? 0 : lof;
    s->dfLof = s->dfTotErr - s->dfPure;
    double miss = numMissingValue();
    s->msLof = s->fLof = s->probLof = miss;
    // With no degrees of freedom left over, the three lack-of-fit results stay missing.
    if (s->dfLof <= 0) return;
    s->msLof = s->ssLof / s->dfLof;
    if (!numIsMissing(s->msPure) && s->msPure > 0) {
        s->fLof = s->msLof / s->msPure;
        double p = probF(s->fLof, s->dfLof, s->dfPure);
        s->probLof = p < 0 ? miss : p;
    }
}
