// The statistics behind the MANOVA report: the multivariate setup after the
// solve (estimates, E, partial covariance and correlation, H of every
// effect), the tests of every effect under a response design M with the
// four multivariate statistics and their F approximations, the univariate
// tests with the Greenhouse-Geisser and Huynh-Feldt corrections, Mauchly's
// sphericity test, and the generalised eigenproblem they rest on.
#include <cmath>
#include <cstring>

#include "fit/personalities/manova/manova.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "numeric/distcentral.h"
#include "numeric/eigen.h"
#include "numeric/factor.h"
#include "numeric/matrix.h"
#include "numeric/sweep.h"

// The packed cross matrix holds the nx model columns first and the ny responses after them, so
// response r sits at index nx + r. symIndex is called with its indexes in either order throughout,
// so both triangles map to the same element.
static inline double el(const FitRecord *f, int32_t i, int32_t j) { return f->cross[symIndex(i, j)]; }

// Packed M A M' (k x k) of a packed ny x ny A.
static void quadDesign(const double *M, int32_t k, int32_t ny, const double *A, double *out) {
    // Rows of M are ny long and stored one after another, hence M + i * ny. Only the lower
    // triangle is computed, which is all that packed storage holds.
    for (int32_t i = 0; i < k; i++)
        for (int32_t j = 0; j <= i; j++) out[symIndex(i, j)] = symBilinear(M + i * ny, M + j * ny, A, ny);
}

// Runs after the solve, since it reads the swept cross matrix, fm->dfE and fm->yy, and before
// manovaTestDesign, which needs beta, E, H, wholeH and testndf. Returns 1 when an allocation
// fails, or the code of fitTestWorkAlloc; buffers made by then stay on fm.
int32_t manovaSetup(Fitman *fm) {
    FitRecord *fit = &fm->fit;
    FitModelInfo *m = fm->model;
    int32_t nx = fit->nx, ny = fit->ny, ne = m->xEffectCount, np = ny * (ny + 1) / 2;
    fm->beta = MEMNewDoublesMissing(nx * ny, PSTR("beta"));
    fm->pcov = MEMNewDoublesZero(np, PSTR("PCov"));
    fm->pcorr = MEMNewDoublesZero(np, PSTR("PCorr"));
    fm->E = MEMNewDoublesZero(np, PSTR("tstE"));
    fm->H = MEMNewDoublesZero(np * ne, PSTR("tstH"));
    fm->wholeH = MEMNewDoublesZero(np, PSTR("WholeH"));
    fm->testndf = (int32_t *)MEMNewClear(4 * ne, PSTR("testndf"));
    if (!fm->beta || !fm->pcov || !fm->pcorr || !fm->E || !fm->H || !fm->wholeH || !fm->testndf) return 1;
    // A column whose df flag is not '1' carries no estimate of its own and gets 0, so later
    // products with beta can run over all nx columns without testing flags.
    for (int32_t r = 0; r < ny; r++)
        for (int32_t i = 0; i < nx; i++) fm->beta[r * nx + i] = fit->df[i] == '1' ? el(fit, nx + r, i) : 0;
    for (int32_t i = 0; i < ny; i++)
        for (int32_t j = 0; j <= i; j++) fm->E[symIndex(i, j)] = el(fit, nx + i, nx + j);
    for (int32_t i = 0; i < ny; i++)
        for (int32_t j = 0; j <= i; j++) {
            // Covariance is E / dfE, or 0 with no error degrees of freedom. Correlation needs no
            // dfE: with E entries 4, 3, 9 it is 3 / (2 * 3) = 0.5. A diagonal that is zero or
            // negative makes d zero and the off-diagonal correlation 0, avoiding a division by
            // zero.
            double e = fm->E[symIndex(i, j)];
            fm->pcov[symIndex(i, j)] = fm->dfE >= 1 ? e / fm->dfE : 0;
            double a = fm->E[symIndex(i, i)], b = fm->E[symIndex(j, j)];
            double d = (a > 0 ? sqrt(a) : 0) * (b > 0 ? sqrt(b) : 0);
            fm->pcorr[symIndex(i, j)] = i == j ? 1 : d != 0 ? e / d : 0;
        }
    // The whole-model H is the total less the error, so yy must be on the same packed layout as E.
    for (int32_t i = 0; i < np; i++) fm->wholeH[i] = fm->yy[i] - fm->E[i];
    int32_t r = fitTestWorkAlloc(m, fit);
    if (r) return r;
    // The engine's tests read a response's estimates at nx r.
    for (int32_t e = 0; e < ne; e++) {
        // A nonzero return skips the effect, whose H block and testndf entry then keep the zeros
        // from allocation. fitEffectTestResponses takes no effect argument and relies on the state
        // this call has just left, so the two must stay paired and inside the work allocation.
        if (fitEffectTest(e, m, fit, 0, fm->beta)) continue;
        fitEffectTestResponses(fm->H + np * e, ny, &fm->testndf[e]);
    }
    fitTestWorkFree();
    return 0;
}

// ---- Designs ----

int32_t manovaOrthonormalize(double *M, int32_t k, int32_t ny, int32_t centre) {
    // Centring removes each row's mean, so {0, 1, 2} becomes {-1, 0, 1} and the row is orthogonal
    // to the constant. A constant row becomes all zeros, which counts as a dependency. Callers
    // read a nonzero result as less than full rank.
    if (centre)
        for (int32_t i = 0; i < k; i++) vecAddConst(M + i * ny, ny, -vecSum(M + i * ny, ny) / ny);
    return matGramSchmidt(M, ny, k);
}

// Row 0 must hold the raw scores on entry. Each later row multiplies the one above by them, so
// scores 0, 1, 2, 3 give 0, 1, 4, 9 in row 1. Centring has to wait until all powers are built,
// because it overwrites row 0.
void manovaPolyDesign(MMatrix *d) {
    int32_t k = d->k, ny = d->ny;
    double *M = d->M;
    for (int32_t i = 1; i < k; i++)
        for (int32_t j = 0; j < ny; j++) M[i * ny + j] = M[(i - 1) * ny + j] * M[j];
    manovaOrthonormalize(M, k, ny, 1);
}

// Indexed directly by design code, so the order must follow the mvDesign values.
static const char *const designNames[] = {"Repeated Measures", "Sum",     "Identity", "Contrast", "Poly",
                                          "Helmert",           "Profile", "Mean",     "Compound", "Custom"};

// On success the caller owns the design and releases it with manovaDesignFree. On failure *out
// stays null: the result is 1 for a bad code, ny below 1 or no header memory, and -1 when the
// matrix cannot be allocated.
int32_t manovaDesignNew(int32_t ny, int32_t xEffects, int32_t code, int32_t k, MMatrix **out) {
    *out = nullptr;
    if (code < 0 || code > 9 || ny < 1) return 1;
    if (k <= 0) switch (code) {
            case mvDesignSum: k = 1; break;
            case mvDesignIdentity: case mvDesignCustom: k = ny; break;
            default: k = ny - 1; break;
        }
    // Contrast-type designs default to ny - 1 rows, which is 0 for a single response; one row is
    // kept so that M is not empty.
    if (k < 1) k = 1;
    MMatrix *d = (MMatrix *)MEMNewClear((int32_t)sizeof(MMatrix), PSTR("MMatrix"));
    if (!d) return 1;
    d->k = k, d->ny = ny, d->xEffects = xEffects, d->code = code, d->testRows = 4;
    // Pascal strings shared by all designs and filled on first use, a zero length byte meaning not
    // yet filled. d->name points in here, so manovaDesignFree must not free it.
    static unsigned char names[10][24];
    if (!names[code][0]) pstrCopyC(designNames[code], names[code]);
    d->name = names[code];
    d->M = MEMNewDoublesZero(k * ny, PSTR("MMatrixD"));
    if (!d->M) {
        MEMFreePtr(d);
        return -1;
    }
    double *M = d->M;
    // The i < ny tests guard against a requested k larger than the design can fill; surplus rows
    // stay zero. Codes that reach the default also leave their rows zero here.
    for (int32_t i = 0; i < k; i++) {
        double *row = M + i * ny;
        switch (code) {
            case mvDesignSum:
                for (int32_t j = 0; j < ny; j++) row[j] = 1;
                break;
            case mvDesignIdentity:
                if (i < ny) row[i] = 1;
                break;
            case mvDesignContrast:
                if (i + 1 < ny) row[0] = -1, row[i + 1] = 1;
                break;
            case mvDesignHelmert:
                if (i < ny) row[i] = 1;
                // Compares a response with the mean of those after it: for ny = 4, row 0 is 1,
                // -1/3, -1/3, -1/3. In the last row the loop is empty, so the zero divisor is
                // never used.
                for (int32_t j = i + 1; j < ny; j++) row[j] = -1.0 / (ny - i - 1);
                break;
            case mvDesignProfile:
                if (i + 1 < ny) row[i] = 1, row[i + 1] = -1;
                break;
            case mvDesignMean:
                // Compares response i with the mean of the others; the 1 is written last because
                // the loop has also filled position i.
                for (int32_t j = 0; j < ny; j++) row[j] = ny > 1 ? -1.0 / (ny - 1) : 0;
                if (i < ny) row[i] = 1;
                break;
            default: break;
        }
    }
    if (code == mvDesignPoly) {
        // Equally spaced scores 0 to ny - 1 seed the polynomial.
        for (int32_t j = 0; j < ny; j++) M[j] = j;
        manovaPolyDesign(d);
    }
    *out = d;
    return 0;
}

// The axes drop their dependents before the buffers go. values points inside can, so it is cleared
// and not freed.
void manovaCanonFree(ManovaTest *t) {
    if (!t) return;
    for (auto &a : t->axes) axisRemoveAllDependents(&a);
    MEMFree(&t->can), MEMFree(&t->cenVal), MEMFree(&t->cenRad), MEMFree(&t->cenName);
    t->values = nullptr;
}

void manovaDesignFree(MMatrix *d) {
    if (!d) return;
    // tests has xEffects + 1 entries, the last being the whole-model test, hence the inclusive
    // bound. xEffects must therefore match the count tests was allocated with.
    if (d->tests)
        for (int32_t i = 0; i <= d->xEffects; i++) manovaCanonFree(&d->tests[i]);
    MEMFree(&d->tests), MEMFree(&d->M), MEMFree(&d->mem), MEMFree(&d->bm), MEMFree(&d->Mortho);
    MEMFree(&d->prefix);
    MEMFreePtr(d);
}

// ---- The eigenproblem ----

// Reduces E to its Cholesky factor L in place and H to L^-1 H L^-T, pivot
// by pivot; a pivot whose remaining variance is negligible against its
// own diagonal is dropped with its row and column. work: 2k doubles.
static int32_t choleskyReduce(int32_t k, double *H, double *E, double *work, double tol) {
    double *diag = work, *col = work + k;
    // The original diagonals are kept because the pivots shrink as elimination proceeds, and the
    // tolerance is relative to the starting value: a diagonal of 100 with tol 1e-12 needs a pivot
    // above 1e-10.
    for (int32_t i = 0; i < k; i++) diag[i] = E[symIndex(i, i)];
    int32_t singular = 0;
    for (int32_t i = 0; i < k; i++) {
        double d = E[symIndex(i, i)];
        // Written as negated comparisons so that a NaN pivot is dropped too. The zeroed row and
        // column of H stay zero through later pivots and contribute a zero root.
        if (!(d > diag[i] * tol) || !(d > 0)) {
            for (int32_t j = 0; j < k; j++) E[symIndex(i, j)] = 0, H[symIndex(i, j)] = 0;
            singular++;
            continue;
        }
        double L = sqrt(d), a = 1 / L;
        E[symIndex(i, i)] = L;
        for (int32_t j = i + 1; j < k; j++) E[symIndex(j, i)] *= a;
        for (int32_t j = i + 1; j < k; j++)
            for (int32_t m = i + 1; m <= j; m++) E[symIndex(j, m)] -= E[symIndex(j, i)] * E[symIndex(m, i)];
        // H <- T H T' with T scaling pivot i by 1/L and eliminating below it.
        for (int32_t r = 0; r < k; r++) H[symIndex(r, i)] *= r == i ? a * a : a;
        // The column is copied because the update below overwrites H in the pivot column while
        // still needing its scaled values.
        for (int32_t r = 0; r < k; r++) col[r] = H[symIndex(r, i)];
        double hii = col[i];
        for (int32_t j = i + 1; j < k; j++) {
            double lj = E[symIndex(j, i)];
            for (int32_t m = 0; m <= j; m++) {
                // Only rows below the pivot are eliminated, so the multiplier is zero for m up to
                // i. The three terms apply the row and column elimination to a symmetric matrix in
                // one pass.
                double lm = m > i ? E[symIndex(m, i)] : 0;
                H[symIndex(j, m)] -= lj * col[m] + lm * col[j] - lj * lm * hii;
            }
        }
    }
    return singular;
}

int32_t manovaGenEigen(int32_t k, double *H, double *E, double *values, int32_t vectorCount, double *vectors,
                       double *work, double tolerance) {
    // Solves H v = lambda E v and destroys both H and E. With k = 1, E = 4 and H = 8, L is 2 and
    // the root is 8 / 4 = 2. The result is the number of dropped pivots, or a code below -29 when
    // symEigen fails.
    if (k < 1) return 0;
    int32_t singular = choleskyReduce(k, H, E, work, tolerance);
    int32_t m = vectorCount < k ? vectorCount : k;
    int32_t r = symEigen(k, H, values, m, m > 0 ? vectors : nullptr, work);
    if (r < -29) return r;
    // The vectors belong to the reduced matrix; solving against the factor left in E returns them
    // to the original coordinates.
    for (int32_t i = 0; i < m; i++) symBackSolve(k, E, vectors + i * k);
    return singular;
}

// ---- F approximations ----

double manovaApproxF(int32_t code, double stat, double n, double q, double p, double *F, double *numDf,
                     double *denDf) {
    // Called with n = dfE + dfH + 1, q = dfH and p = the rows of M. A missing stat still yields
    // the degrees of freedom, leaving just F and the probability missing.
    double miss = numMissingValue();
    *F = *numDf = *denDf = miss;
    double s = p < q ? p : q;
    bool present = !numIsMissing(stat);
    if (s <= 0 || (present && stat < 0)) return miss;
    if (code >= 'a') code -= 'a' - 'A';
    const double tau = 1.110223024625157e-13;
    double num = p * q, den = miss, f = miss;
    // With s = 1 Roy's root equals the Hotelling-Lawley trace and takes that branch, where F is
    // exact. With more roots this F is an upper bound, so the probability is a lower bound.
    if (code == 'R' && s != 1) {
        double mx = p > q ? p : q;
        num = mx;
        den = n - mx - 1;
        if (present) f = stat * den / num;
    } else if (code == 'W') {
        double a = p * p + q * q - 5;
        // Rao's approximation. For p = 3, q = 2, n = 23, a is 8, t is sqrt(32 / 8) = 2 and den is
        // 19 * 2 - 3 + 1 = 36. When a is not positive, as for p = q = 1, t is 1.
        double t = a > 0 ? sqrt((p * p * q * q - 4) / a) : 1;
        den = (n - (p + q + 3) / 2) * t - p * q / 2 + 1;
        if (present) {
            double y = pow(stat, 1 / t);
            if (y > tau) f = (1 / y - 1) * (den / num);
        }
    } else if (code == 'P') {
        den = (n - q - p - 1 + s) * s;
        // Pillai's trace cannot exceed s, and F grows without limit as it gets there, so a value
        // within tau of s leaves F missing.
        if (present && s - stat > tau) f = (den / num) * stat / (s - stat);
    } else {  // 'H', and Roy with one root
        den = (n - q - p - 2) * s + 2;
        if (present) f = (stat / s) * (den / num);
    }
    *numDf = num, *denDf = den;
    if (!(den > 0)) return miss;
    *F = f;
    double pr = numIsMissing(f) ? miss : probF(f, num, den);
    // A negative result from probF is turned into missing.
    return pr < 0 ? miss : pr;
}

// ---- Sphericity ----

void manovaSphericity(MMatrix *d, int32_t dfE, const double *E, double *work) {
    int32_t k = d->k;
    // A zero df marks the test as unavailable, and the early returns below leave it so.
    d->sphericityDf = 0;
    if (dfE < 1) return;
    double *S = work;
    // The rows of Mortho must be orthonormal here, as sphericity means that this covariance is a
    // multiple of the identity.
    quadDesign(d->Mortho, k, d->ny, E, S);
    for (int32_t i = 0; i < k * (k + 1) / 2; i++) S[i] /= dfE;
    double T = symTrace(S, k), lnDet = 0;
    for (int32_t i = 0; i < k; i++) {
        double di = symCholeskyRow(i, S, 1e-8);
        if (!(di > 0)) return;
        lnDet += log(di);
    }
    // Box's correction to the chi-square: k = 2 and dfE = 20 give 1 - 12 / 240 = 0.95. W compares
    // the determinant with that of a spherical matrix of equal trace, (T / k)^k, and logs keep the
    // product from overflowing.
    double c = 1 - (2.0 * k * k + k + 2) / (6.0 * k * dfE);
    double lnW = lnDet - k * log(T / k);
    d->chiSquare = -dfE * c * lnW;
    d->sphericityDf = k * (k + 1) / 2.0 - 1;
    d->mauchly = lnW >= 709.7827129 ? VEC_BIG : exp(lnW);
    d->sphericityProb = probChiSquare(d->chiSquare, (int32_t)d->sphericityDf);
}

// ---- Tests ----

static void univariateRows(MMatrix *d, ManovaTest *t, int32_t dfH, int32_t dfE, int32_t N, const double *H,
                           const double *E) {
    int32_t k = d->k, ny = d->ny;
    double tE = 0, tH = 0, sq = 0;
    for (int32_t i = 0; i < k; i++) {
        const double *a = d->Mortho + i * ny;
        // With orthonormal rows these sums are the traces of the transformed E and H, and sq is
        // the sum of squares of the transformed E.
        tE += symBilinear(a, a, E, ny);
        tH += symBilinear(a, a, H, ny);
        for (int32_t j = 0; j < k; j++) {
            double e = symBilinear(a, d->Mortho + j * ny, E, ny);
            sq += e * e;
        }
    }
    double miss = numMissingValue();
    // Both mean squares would divide by k as well, so it cancels.
    double F = dfH > 0 && tE > 0 ? dfE * tH / (dfH * tE) : miss;
    // Equal variances and no covariance give 1. A transformed E with diagonal 3, 1 gives 16 / (2 *
    // 10) = 0.8.
    double gg = sq > 0 ? tE * tE / (k * sq) : 1;
    if (gg > 1) gg = 1;
    double hfDen = k * (dfE - k * gg);
    // With N = 12, k = 2, dfE = 10 and gg = 0.6 this is 12.4 / 17.6, about 0.70. The estimate can
    // pass 1, so it is capped, and the self-comparison catches NaN.
    double hf = hfDen != 0 ? (N * k * gg - 2) / hfDen : 1;
    if (hf > 1 || !(hf == hf)) hf = 1;
    const double eps[3] = {1, gg, hf};
    for (int32_t r = 0; r < 3; r++) {
        // Rows 4 to 6 follow the four multivariate ones. They share one F; epsilon shrinks both
        // degrees of freedom and so alters just the probability.
        int32_t row = 4 + r;
        t->value[row] = eps[r];
        t->F[row] = F;
        t->numDf[row] = eps[r] * k * dfH;
        t->denDf[row] = eps[r] * k * dfE;
        double p = numIsMissing(F) ? miss : probF(F, t->numDf[row], t->denDf[row]);
        t->prob[row] = p < 0 ? miss : p;
    }
}

// A null effect means the whole-model test, named by wholeKind. Otherwise the name is the prefix
// joined to the effect name in a slot from names, falling back to the plain effect name without a
// prefix or slot.
static void testName(MMatrix *d, StrPack *names, ManovaTest *t, MdlEffect *effect) {
    if (!effect) {
        static const int16_t items[3] = {16, 48, 49};
        t->name = (unsigned char *)manovaText(items[d->wholeKind < 3 ? d->wholeKind : 0]);
        return;
    }
    if (!d->prefix || !names) {
        t->name = effect->name;
        return;
    }
    unsigned char *slot = strPackNext(names);
    if (!slot) {
        t->name = effect->name;
        return;
    }
    pstrCopy(d->prefix, slot);
    // For kind 0 the length byte is cut by one, dropping the prefix's last character, and no
    // effect name is added; the test keeps an empty prefix from wrapping to 255.
    if (effect->kind == 0) slot[0] = slot[0] ? (unsigned char)(slot[0] - 1) : 0;
    else if (effect->name) pstrAppend(slot, effect->name);
    t->name = slot;
}

int32_t manovaTestHypothesis(MMatrix *d, StrPack *names, double *work, int32_t dfH, int32_t dfE, int32_t N,
                             const double *H, const double *E, ManovaTest *t, MdlEffect *effect) {
    int32_t k = d->k, ny = d->ny, pk = k * (k + 1) / 2;
    testName(d, names, t, effect);
    t->design = d;
    t->effect = effect;
    // With one row in M or one hypothesis degree of freedom there is at most one nonzero root, and
    // the F values are exact.
    t->exact = k == 1 || dfH == 1;
    t->popupState[0] = 4;
    t->popupState[1] = t->popupState[2] = t->popupState[3] = 0;
    t->popupState[4] = effect && effect->lsMeans ? 0 : 4;
    // work is split into packed M H M', packed M E M', k roots and the eigen solver's scratch, so
    // manovaTestDesign must size it for all four.
    double *HM = work, *EM = work + pk, *lambda = work + 2 * pk, *ework = lambda + k;
    quadDesign(d->M, k, ny, H, HM);
    // The cached product is copied because manovaGenEigen overwrites EM and the next effect needs
    // it intact.
    if (d->mem) memcpy(EM, d->mem, sizeof(double) * (size_t)pk);
    else quadDesign(d->M, k, ny, E, EM);
    MEMFree(&t->can);
    t->values = nullptr;
    // Holds k * k vector elements, then k roots, then k canonical correlations. If it cannot be
    // allocated, the statistics are still computed without vectors.
    t->can = MEMNewDoublesZero(k * (k + 2), PSTR("can"));
    int32_t r = manovaGenEigen(k, HM, EM, lambda, t->can ? k : 0, t->can, ework, 1e-12);
    if (r < -29) return 2;
    double W = 1, V = 0, U = 0, theta = 0;
    for (int32_t i = 0; i < k; i++) {
        double l = lambda[i];
        // Roots this small are rounding noise and may be slightly negative; zeroing them keeps
        // them out of every statistic.
        if (fabs(l) < 1e-12) l = lambda[i] = 0;
        // A root of 1 gives a ratio of 0.5: W is halved, V gains 0.5, U gains 1 and the canonical
        // correlation is sqrt(0.5), about 0.707.
        double ratio = l / (1 + l);
        W *= 1 / (1 + l), V += ratio, U += l;
        if (i == 0 || l > theta) theta = l;
        if (t->can) {
            t->can[k * k + i] = l;
            t->can[k * k + k + i] = ratio > 0 ? sqrt(ratio) : 0;
        }
    }
    if (t->can) t->values = t->can + k * k;
    const double stats[4] = {W, V, U, theta};
    const char codes[4] = {'W', 'P', 'H', 'R'};
    for (int32_t i = 0; i < 4; i++) {
        t->value[i] = stats[i];
        t->prob[i] = manovaApproxF(codes[i], stats[i], dfE + dfH + 1, dfH, k, &t->F[i], &t->numDf[i], &t->denDf[i]);
    }
    double miss = numMissingValue();
    for (int32_t i = 4; i < 7; i++) t->value[i] = t->F[i] = t->numDf[i] = t->denDf[i] = t->prob[i] = miss;
    if (d->univariate) univariateRows(d, t, dfH, dfE, N, H, E);
    return 0;
}

DspNode *manovaTestTable(MMatrix *d, ManovaTest *t) {
    static const unsigned char *labels[7];
    // The seven text items must run in the order of the value slots: four multivariate statistics,
    // then the three univariate rows. testRows decides whether 4 or 7 are shown.
    for (int32_t i = 0; i < 7; i++) labels[i] = manovaText((int16_t)(17 + i));
    int32_t n = d->testRows;
    DspNode *tab = dspNewHTab(dspNewStvLeaf(n, labels, manovaLabel3(69), 8504), nullptr);
    dspAppendChild(tab, dspNewNumvLeaf(n, t->value, 9, 99, manovaText(30), 8504));
    dspAppendChild(tab, dspNewNumvLeaf(n, t->F, 9, 4, manovaText(t->exact ? 28 : 29), 8504));
    dspAppendChild(tab, dspNewNumvLeaf(n, t->numDf, 6, 99, manovaLabel3(146), 8504));
    dspAppendChild(tab, dspNewNumvLeaf(n, t->denDf, 6, 99, manovaLabel3(142), 8504));
    dspAppendChild(tab, dspNewNumvLeaf(n, t->prob, 8, 97, manovaLabel3(14), 8504));
    t->table = dspNewVPage(tab, nullptr);
    return t->table;
}

// Needs a completed manovaSetup. It may be run again on the same design, as results are replaced.
// Returns 1 when memory runs out, and 2 for a rank-deficient M or a failed eigen solve.
int32_t manovaTestDesign(Fitman *fm, MMatrix *d) {
    FitRecord *fit = &fm->fit;
    FitModelInfo *m = fm->model;
    int32_t k = d->k, ny = d->ny, nx = fit->nx, ne = m->xEffectCount;
    d->univariate = fm->univariateAlso;
    MEMFree(&d->tests), MEMFree(&d->mem), MEMFree(&d->bm), MEMFree(&d->Mortho);
    d->xEffects = ne;
    d->tests = (ManovaTest *)MEMNewClear((ne + 1) * (int32_t)sizeof(ManovaTest), PSTR("mt"));
    d->mem = MEMNewDoublesZero(k * (k + 1) / 2, PSTR("mem"));
    d->bm = MEMNewDoublesZero(k * nx, PSTR("bm"));
    double *work = MEMNewDoublesZero(11 * k + k * (k + 1) + ny * (ny + 1), PSTR("ManWork"));
    d->Mortho = MEMNewDoublesZero(k * ny, PSTR("Mortho"));
    if (!d->tests || !d->mem || !d->bm || !work || !d->Mortho) {
        MEMFree(&work);
        return 1;
    }
    // Mortho is a working copy; M keeps the user's scaling for the estimates in bm and the
    // multivariate tests.
    memcpy(d->Mortho, d->M, sizeof(double) * (size_t)(k * ny));
    int32_t dependent = manovaOrthonormalize(d->Mortho, k, ny, d->univariate);
    if (dependent && d->univariate) {
        // Univariate tests need centred rows. A Sum row always centres to zero, so that design
        // falls back without an alert. The copy is refreshed before the uncentred retry because
        // the first attempt changed it.
        if (d->code != mvDesignSum)
            alertMessage2(PSTR("M-Matrix not ortho-normalizable to full rank. "), PSTR("Univariate request ignored."));
        d->univariate = 0;
        memcpy(d->Mortho, d->M, sizeof(double) * (size_t)(k * ny));
        dependent = manovaOrthonormalize(d->Mortho, k, ny, 0);
    }
    if (dependent) {
        alertMessage(PSTR("M-Matrix is not full-rank"));
        MEMFree(&work);
        return 2;
    }
    d->testRows = d->univariate ? 7 : 4;
    for (int32_t i = 0; i < k; i++)
        for (int32_t p = 0; p < nx; p++) {
            double s = 0;
            for (int32_t r = 0; r < ny; r++) s += d->M[i * ny + r] * fm->beta[r * nx + p];
            d->bm[i * nx + p] = s;
        }
    // Filled before the effect loop, as manovaTestHypothesis takes M E M' from here whenever mem
    // is set.
    quadDesign(d->M, k, ny, fm->E, d->mem);
    // Borrows the start of work, so it has to finish with it before the tests reuse the same
    // space.
    if (d->univariate) manovaSphericity(d, fm->dfE, fm->E, work);
    int32_t np = ny * (ny + 1) / 2, N = fit->nRows;
    for (int32_t e = 0; e < ne; e++) {
        int32_t r = manovaTestHypothesis(d, m->names, work, fm->testndf[e], fm->dfE, N, fm->H + np * e, fm->E,
                                         &d->tests[e], &m->effects[e]);
        if (r) {
            MEMFree(&work);
            return r;
        }
    }
    // The whole-model test goes in the extra last slot, with one degree of freedom per model
    // column less one and less the singular columns.
    manovaTestHypothesis(d, m->names, work, nx - 1 - fit->nSing, fm->dfE, N, fm->wholeH, fm->E, &d->tests[ne],
                         nullptr);
    MEMFree(&work);
    return 0;
}
