// The multivariate test of linear functions of the parameters, which the
// contrasts and custom tests of a MANOVA report ask for: the functions L
// applied to the coefficient matrix B give the hypothesis matrix
// H = (LB)'(L C L')^-1 (LB), C the swept crossproducts, found by sweeping
// the functions' pivots of one bordered matrix; H is then tested under
// the design like an effect's.
#include <cstring>

#include "fit/personalities/manova/manova.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "numeric/matrix.h"
#include "numeric/sweep.h"

UtilCleanup **manovaCleanupList(FitReport *report) {
    Fitman *fm = manovaOf(report);
    return fm ? &fm->cleanup : nullptr;
}

int32_t manovaLinearTest(FitReport *report, MMatrix *design, int32_t m, double *const *rows, const uint8_t *usable,
                         const double *scale, MdlEffect *effect, ManovaTest **out) {
    *out = nullptr;
    Fitman *fm = manovaOf(report);
    if (!fm || !design || m < 1 || design->ny != fm->fit.ny) return -2;
    FitRecord *fit = &fm->fit;
    int32_t nx = fit->nx, ny = fit->ny, n = m + ny, k = design->k;
    double *S = MEMNewDoublesZero(symIndex(n, 0), PSTR("contS"));
    double *sweepWork = MEMNewDoublesZero(n, PSTR("work"));
    char *flags = (char *)MEMNewClear(n + 1, PSTR("contDF"));
    double *H = MEMNewDoublesZero(ny * (ny + 1) / 2, PSTR("contH"));
    double *work = MEMNewDoublesZero(11 * k + k * (k + 1) + ny * (ny + 1), PSTR("work"));
    ManovaTest *t = (ManovaTest *)MEMNewClear((int32_t)sizeof(ManovaTest), PSTR("ManContrast"));
    int32_t result = -1;
    if (S && sweepWork && flags && H && work && t) {
        for (int32_t i = 0; i < n; i++) flags[i] = '0';
        for (int32_t i = 0; i < m; i++) {
            if (!usable[i]) continue;
            for (int32_t j = 0; j <= i; j++)
                if (usable[j]) S[symIndex(i, j)] = symBilinear(rows[i], rows[j], fit->cross, nx);
            for (int32_t y = 0; y < ny; y++) S[symIndex(m + y, i)] = vecDot(rows[i], fm->beta + y * nx, nx);
        }
        int32_t singular = 0;
        for (int32_t i = 0; i < m; i++) {
            if (usable[i]) symSweep(S, i, n, flags, sweepWork, 1e-12 * (scale && scale[i] > 0 ? scale[i] : 1));
            if (flags[i] == '1') continue;
            singular++;
            for (int32_t j = 0; j < n; j++) S[symIndex(i, j)] = 0;
        }
        int32_t df = m - singular;
        for (int32_t a = 0; a < ny; a++)
            for (int32_t b = 0; b <= a; b++) H[symIndex(a, b)] = -S[symIndex(m + a, m + b)];
        if (df > 0) {
            int32_t r = manovaTestHypothesis(design, nullptr, work, df, fm->dfE, fit->nRows, H, fm->E, t, effect);
            result = r ? -2 : singular;
        } else {
            // Nothing left to test: every statistic is missing.
            double miss = numMissingValue();
            t->design = design, t->effect = effect, t->name = effect ? effect->name : nullptr;
            for (int32_t i = 0; i < 7; i++) t->value[i] = t->F[i] = t->numDf[i] = t->denDf[i] = t->prob[i] = miss;
            result = singular;
        }
    }
    MEMFree(&S), MEMFree(&sweepWork), MEMFree(&flags), MEMFree(&H), MEMFree(&work);
    if (result < 0) {
        manovaCanonFree(t);
        MEMFreePtr(t);
        return result;
    }
    *out = t;
    return result;
}

void manovaLinearTestFree(ManovaTest *t) {
    if (!t) return;
    manovaCanonFree(t);
    MEMFreePtr(t);
}
