// Dense factorisations and solvers.
#include "numeric/factor.h"

#include <cmath>

#include "foundation/numhelp.h"
#include "numeric/matrix.h"
#include "foundation/alerts.h"
#include "host/services.h"
#include "shell/services.h"

// Solves and factors dense row-major matrices in place, with factors overwriting their input and
// scratch space supplied by the caller. The LU path factors once, after which the solver or the
// determinant mode can reuse the matrix, the pivots in the work area and the module-wide parity.
// That parity belongs to the latest factorisation, so take a determinant before factoring another
// matrix. The two QR families store reflectors differently: one keeps separate divisors in beta,
// the other scales each reflector so that its diagonal element is the divisor. The second also
// uses a zero diagonal to mean "no reflector", which the routines that apply or expand Q test
// before dividing.
#define LU_TINY 5.684341886080804e-14
#define LU_HUGE_PIVOT 1.340780793e154
#define LU_TINY_PIVOT 1.491668147e-154
// Natural logarithm of the largest finite double; exp of anything larger would overflow.
#define LU_LOG_MAX 709.7827129

// Sign of the row permutation of the latest factorisation; read by the
// determinant mode of matLuSolve.
static int32_t luParity = 1;

// Rows stay where they are and only their indices in pivots are exchanged, so every later access
// must go through pivots. Multipliers replace the eliminated elements and U sits on and right of
// the diagonal. For rows (1, 1000) and (1, 1) the scales are 0.001 and 1, so the second row is the
// first pivot: pivots become {1, 0}, the parity -1 and the remaining pivot 1000 - 1 = 999. A
// failure return leaves A partly reduced.
int32_t matLuDecompose(double *A, int16_t *pivots, double *scales, int32_t n) {
    luParity = 1;
    for (int32_t i = 0; i < n; i++) {
        pivots[i] = (int16_t)i;
        double s = 0.0;
        for (int32_t j = 0; j < n; j++) s = numMaxDouble(s, fabs(A[i * n + j]));
        // A zero row gets scale 0, so its candidates weigh 0 and end in a singular return instead
        // of a division by zero.
        scales[i] = s == 0.0 ? 0.0 : 1.0 / s;
    }
    for (int32_t k = 0; k < n - 1; k++) {
        double best = -1.0;
        int32_t at = k;
        for (int32_t q = k; q < n; q++) {
            int32_t r = pivots[q];
            double v = fabs(scales[r] * A[r * n + k]);
            if (v > best) {
                best = v;
                at = q;
            }
        }
        // Written as a negated comparison so that a column of NaNs, which leaves best at -1, is
        // rejected too.
        if (!(best >= LU_TINY)) return 2;
        if (at != k) {
            luParity = -luParity;
            int16_t t = pivots[k];
            pivots[k] = pivots[at];
            pivots[at] = t;
        }
        const double *prow = A + pivots[k] * n;
        for (int32_t q = k + 1; q < n; q++) {
            double *rrow = A + pivots[q] * n;
            rrow[k] = rrow[k] / prow[k];
            vecAxpy(rrow + k + 1, rrow + k + 1, prow + k + 1, n - k - 1, -rrow[k]);
        }
    }
    int32_t last = pivots[n - 1];
    // The loop above stops before the last pivot, so it needs its own test; code 3 tells this case
    // from a failure at an earlier step.
    if (!(fabs(A[last * n + n - 1]) * scales[last] >= LU_TINY)) return 3;
    return 0;
}

// Solves with the factors from matLuDecompose. x must not overlap rhs: with pivots {1, 0}, x[0] is
// written before rhs[0] is read.
void matLuBackSolve(int32_t n, const double *A, const double *rhs, double *x, const int16_t *pivots) {
    for (int32_t i = 0; i < n; i++) {
        const double *row = A + pivots[i] * n;
        // Forward substitution; there is no division because L has an implied unit diagonal.
        x[i] = rhs[pivots[i]] - vecDot(row, x, i);
    }
    for (int32_t i = n - 1; i >= 0; i--) {
        const double *row = A + pivots[i] * n;
        x[i] = (x[i] - vecDot(row + i + 1, x + i + 1, n - i - 1)) / row[i];
    }
}

// Adds logarithms instead of multiplying pivots, so a product whose partial results would overflow
// can still be formed. In the 2 by 2 example above the pivots are 1 and 999 and the parity is -1,
// giving -999. Status 100 reports a result set to VEC_BIG.
static int32_t luDeterminant(const double *A, const int16_t *pivots, int32_t n, double *det) {
    double logSum = 0.0;
    int32_t sign = 1;
    for (int32_t i = 0; i < n; i++) {
        double d = A[pivots[i] * n + i];
        if (fabs(d) >= LU_HUGE_PIVOT) {
            *det = VEC_BIG;
            return 100;
        }
        // Also keeps log away from zero; one such pivot makes the whole result 0.
        if (fabs(d) < LU_TINY_PIVOT) {
            *det = 0.0;
            return 0;
        }
        logSum += log(fabs(d));
        if (d < 0.0) sign = -sign;
    }
    if (logSum <= LU_LOG_MAX) {
        *det = exp(logSum) * sign * luParity;
        return 0;
    }
    *det = VEC_BIG;
    return 100;
}

// Work area: solution, right-hand side, reciprocal row scales (n doubles
// each), then the n pivots.
int32_t matLuSolve(double *A, double *B, int32_t n, int32_t m, void *work, int32_t mode) {
    double *x = (double *)work;
    double *rhs = x + n;
    double *scales = rhs + n;
    int16_t *pivots = (int16_t *)(scales + n);
    // Needs A and work as an earlier successful factorisation left them; the result goes to B[0].
    if (mode == 2) return luDeterminant(A, pivots, n, B);
    // Any mode other than 0 and 2 skips the factorisation and reuses the factors and pivots
    // already in A and work.
    if (mode == 0) {
        int32_t rc = matLuDecompose(A, pivots, scales, n);
        if (rc != 0) return rc;
    }
    for (int32_t c = 0; c < m; c++) {
        // Right-hand sides are the columns of B, so each is gathered into contiguous storage and
        // its solution scattered back over it.
        vecCopyStrided(B + c, m, rhs, 1, n);
        matLuBackSolve(n, A, rhs, x, pivots);
        vecCopyStrided(x, 1, B + c, m, n);
    }
    return 0;
}

// Orthonormalises the n rows of length m in order and returns how many were dependent on earlier
// ones and set to zero.
int32_t matGramSchmidt(double *A, int32_t m, int32_t n) {
    int32_t zeroed = 0;
    for (int32_t i = 0; i < n; i++) {
        double *row = A + i * m;
        for (int32_t r = 0; r < i; r++) {
            const double *prev = A + r * m;
            // The projection uses the row as already reduced, not its original contents, which
            // limits the build-up of rounding error.
            vecAxpy(row, row, prev, m, -vecDot(row, prev, m));
        }
        double s = vecDot(row, row, m);
        if (fabs(s - 1.0) < 1e-15) s = 1.0;
        // s is a squared length, so the cutoff corresponds to a length of 1e-5. A zeroed row then
        // has no effect on later projections.
        if (fabs(s) <= 1e-10) {
            vecScale(row, row, 0.0, m);
            zeroed++;
        } else {
            vecScale(row, row, 1.0 / sqrt(s), m);
        }
    }
    return zeroed;
}

// Builds v in place so that H = I - v v'/beta maps the column to (rdiag, 0, ...). For (3, 4):
// scale 4 gives (0.75, 1), sigma is 1.25, v becomes (2, 1), beta 2.5 and rdiag -5. Dividing by the
// largest element first guards the norm against overflow and underflow.
int32_t matHouseholderVector(double *x, double *beta, double *rdiag, int32_t k, int32_t stride, int32_t m) {
    int32_t len = m - k;
    double scale = len > 0 ? vecMaxAbsStrided(x, stride, len) : 0.0;
    // An empty or zero column has no reflector; rdiag is left unset in that case.
    if (!(scale > 0.0)) {
        *beta = 0.0;
        return 1;
    }
    vecScaleStrided(x, stride, x, stride, len, 1.0 / scale);
    double sigma = vecNormScaled(len, stride, x);
    // alpha takes the sign of x[0], so the addition below cannot cancel.
    double alpha = x[0] <= 0.0 ? -sigma : sigma;
    x[0] += alpha;
    *beta = x[0] * alpha;
    *rdiag = -scale * alpha;
    return 0;
}

int32_t matHouseholderApply(double *y, const double *v, int32_t k, double beta, int32_t yStride, int32_t vStride,
                            int32_t m) {
    // Rejects a missing reflector (beta 0) and a NaN beta, leaving y unchanged.
    if (beta == 0.0 || beta != beta) return 1;
    double t = vecDotStrided(v, vStride, y, yStride, m - k) / beta;
    vecAxpyStrided(y, yStride, v, vStride, m - k, -t);
    return 0;
}

// Afterwards A holds the reflectors on and below the diagonal and R strictly above it, with R's
// diagonal in rdiag. Returns 3 when Esc is pressed and 1 when a column has nothing left to reduce,
// which also happens at k = m if m < n; both leave the work half done.
int32_t matQrHouseholder(double *A, double *Q, double *beta, double *rdiag, double *b, int32_t m, int32_t n) {
    for (int32_t k = 0; k < n; k++) {
        if (hostEscPressed()) return 3;
        double *v = A + k * n + k;
        int32_t rc = matHouseholderVector(v, &beta[k], &rdiag[k], k, n, m);
        if (rc != 0) return rc;
        for (int32_t j = k + 1; j < n; j++) {
            rc = matHouseholderApply(A + k * n + j, v, k, beta[k], n, n, m);
            if (rc != 0) return rc;
        }
        if (b) matHouseholderApply(b + k, v, k, beta[k], 1, n, m);
    }
    // b now holds Q'b, so back substitution on its first n elements gives the least-squares
    // solution. The diagonal has to come from rdiag because A's own diagonal belongs to the
    // reflectors.
    if (b)
        for (int32_t i = n - 1; i >= 0; i--) b[i] = (b[i] - vecDot(A + i * n + i + 1, b + i + 1, n - i - 1)) / rdiag[i];
    if (Q) {
        for (int32_t i = 0; i < m; i++)
            for (int32_t j = 0; j < m; j++) Q[i * m + j] = i == j ? 1.0 : 0.0;
        // Q is H0 H1 ... applied to the identity, so the last reflector goes first.
        for (int32_t k = n - 1; k >= 0; k--)
            for (int32_t c = 0; c < m; c++) matHouseholderApply(Q + k * m + c, A + k * n + k, k, beta[k], m, n, m);
    }
    return 0;
}

// ---- pivoted QR --------------------------------------------------------

static void swapColumns(double *A, int32_t lda, int32_t m, int32_t a, int32_t b) {
    if (a == b) return;
    for (int32_t i = 0; i < m; i++) {
        double t = A[i * lda + a];
        A[i * lda + a] = A[i * lda + b];
        A[i * lda + b] = t;
    }
}

static void swapInts(int32_t *v, int32_t a, int32_t b) {
    int32_t t = v[a];
    v[a] = v[b];
    v[b] = t;
}

static void swapDoubles(double *v, int32_t a, int32_t b) {
    double t = v[a];
    v[a] = v[b];
    v[b] = t;
}

// Brings the columns that must come first and last into place; the order
// vector then holds the input index of the column at each position. The
// order numbers are kept in work while the columns move.
static int32_t qrPlaceColumns(int32_t m, int32_t n, int32_t lda, int32_t *order, double *A, double *work,
                              int32_t *nFirst, int32_t *nLast) {
    int32_t P = 0, N = 0;
    for (int32_t j = 0; j < n; j++) {
        work[j] = order[j];
        if (order[j] > 0) P++;
        else if (order[j] < 0) N++;
        order[j] = j;
    }
    // Position t is claimed by order number t at the front or -t at the back; the rest stay free.
    // With order {0, -4, 1, 0}, column 2 moves to the front and column 1 to the end, leaving order
    // {2, 3, 0, 1}. A missing number returns -t, after order has already been overwritten.
    for (int32_t t = 1; t <= n; t++) {
        int32_t want;
        if (t <= P) want = t;
        else if (t > n - N) want = -t;
        else continue;
        int32_t s = -1;
        for (int32_t j = 0; j < n && s < 0; j++)
            if (work[j] == (double)want) s = j;
        if (s < 0) return -t;
        swapColumns(A, lda, m, s, t - 1);
        swapDoubles(work, s, t - 1);
        swapInts(order, s, t - 1);
    }
    *nFirst = P;
    *nLast = N;
    return 0;
}

// Moves column l to the last position, shifting the later columns left.
static void qrMoveToEnd(int32_t m, int32_t n, int32_t lda, int32_t l, double *A, int32_t *order, double *rdiag,
                        double *work) {
    // Neighbour swaps, rather than one exchange with the last column, keep the other columns in
    // their relative order.
    for (int32_t j = l; j < n - 1; j++) {
        swapColumns(A, lda, m, j, j + 1);
        swapDoubles(rdiag, j, j + 1);
        swapDoubles(work, j, j + 1);
        swapInts(order, j, j + 1);
    }
}

// Applies reflector l (stored in column l from row l, scaled so that its
// diagonal element is the divisor) to a strided vector.
static void qrReflect(const double *A, int32_t lda, int32_t l, int32_t m, double *y, int32_t yStride) {
    const double *u = A + l * lda + l;
    double t = -vecDotStrided(u, lda, y, yStride, m - l) / *u;
    vecAxpyStrided(y, yStride, u, lda, m - l, t);
}

// Removes row l from the norm of column j without summing the column again. With norm 5 and
// element 3, u is 0.64 and the new norm 4. work[j] keeps the norm from the last full computation;
// once the correction term vanishes beside 1, cancellation has spoiled the shortcut and the norm
// is recomputed.
static void qrUpdateNorm(double *A, int32_t lda, int32_t m, int32_t l, int32_t j, double *rdiag, double *work) {
    if (rdiag[j] == 0.0) return;
    double r = fabs(A[l * lda + j]) / rdiag[j];
    double u = 1.0 - r * r;
    if (u < 0.0) u = 0.0;
    double q = rdiag[j] / work[j];
    double w = 1.0 + 0.05 * u * q * q;
    if (w != 1.0) {
        rdiag[j] *= sqrt(u);
    } else {
        rdiag[j] = m - l - 1 > 0 ? vecNormScaled(m - l - 1, lda, A + (l + 1) * lda + j) : 0.0;
        work[j] = rdiag[j];
    }
}

// Returns the number of steps left without a reflector. During the loop rdiag holds R's diagonal
// before position l and the running column norms after it. A null order turns off pivoting and
// leaves work untouched.
int32_t matQrPivoted(int32_t m, int32_t n, int32_t p, int32_t lda, int32_t ldb, int32_t *order, double tol, double *A,
                     double *B, double *rdiag, double *work) {
    bool pivoting = order != nullptr;
    int32_t nFirst = 0, nLast = 0;
    if (pivoting) {
        int32_t rc = qrPlaceColumns(m, n, lda, order, A, work, &nFirst, &nLast);
        if (rc != 0) return rc;
    }
    for (int32_t j = 0; j < n; j++) {
        rdiag[j] = vecNormScaled(m, lda, A + j);
        if (pivoting) work[j] = rdiag[j];
    }
    int32_t deficient = 0, moved = 0;
    int32_t steps = m < n ? m : n;
    for (int32_t l = 0; l < steps; l++) {
        // Only free columns compete for the pivot; those placed first or last by the caller are
        // not exchanged here.
        if (pivoting && l >= nFirst && l < n - nLast) {
            int32_t best = l;
            for (int32_t j = l + 1; j < n - nLast; j++)
                if (rdiag[j] >= rdiag[best]) best = j;
            if (best != l) {
                // Whole columns are swapped, including the finished rows of R above l, so that R
                // stays consistent with order.
                swapColumns(A, lda, m, l, best);
                swapDoubles(rdiag, l, best);
                swapDoubles(work, l, best);
                swapInts(order, l, best);
            }
        }
        double *all = A + l * lda + l;
        double nu = vecNormScaled(m - l, lda, all);
        bool skip = false;
        // A negligible column is sent to the end and its successor tried. Counting the moved
        // columns keeps this loop from cycling through the same ones; when none remain, the zero
        // diagonal marks the step as having no reflector.
        while (nu <= tol) {
            if (!pivoting || l >= n - 1 - moved) {
                *all = 0.0;
                rdiag[l] = 0.0;
                deficient++;
                skip = true;
                break;
            }
            qrMoveToEnd(m, n, lda, l, A, order, rdiag, work);
            moved++;
            nu = vecNormScaled(m - l, lda, all);
        }
        if (skip) continue;
        // Giving nu the sign of the diagonal makes the scaled element non-negative, so adding 1
        // cannot cancel. For (3, 4), nu is 5, the reflector (1.6, 0.8) and rdiag -5; its squared
        // length 3.2 is twice 1.6, which is why the diagonal can serve as divisor.
        if (*all < 0.0) nu = -nu;
        vecScaleStrided(all, lda, all, lda, m - l, 1.0 / nu);
        *all += 1.0;
        rdiag[l] = -nu;
        if (pivoting) work[l] = -*all;
        for (int32_t j = l + 1; j < n; j++) {
            qrReflect(A, lda, l, m, A + l * lda + j, lda);
            if (pivoting) qrUpdateNorm(A, lda, m, l, j, rdiag, work);
        }
        if (B)
            for (int32_t c = 0; c < p; c++) qrReflect(A, lda, l, m, B + l * ldb + c, ldb);
    }
    return deficient;
}

// Column l of the orthogonal factor is H_l applied to what the later
// reflectors built; H_l e_l is e_l minus the reflector itself, so the
// reflector need not be saved before its column is overwritten.
static int32_t qrFormQ(int32_t m, int32_t cols, int32_t steps, int32_t lda, double *A) {
    int32_t nulls = 0;
    // Running backwards lets Q grow over the reflectors: step l touches only rows and columns from
    // l on, so the earlier reflectors are still intact.
    for (int32_t l = steps - 1; l >= 0; l--) {
        double *u = A + l * lda + l;
        for (int32_t j = l + 1; j < cols; j++) A[l * lda + j] = 0.0;
        // Without a reflector H_l is the identity, so the column becomes a unit vector.
        if (*u == 0.0) {
            nulls++;
            for (int32_t i = l; i < m; i++) A[i * lda + l] = i == l ? 1.0 : 0.0;
            continue;
        }
        for (int32_t j = l + 1; j < cols; j++) qrReflect(A, lda, l, m, A + l * lda + j, lda);
        for (int32_t i = l; i < m; i++) A[i * lda + l] = (i == l ? 1.0 : 0.0) - A[i * lda + l];
    }
    return nulls;
}

int32_t matQrApply(int32_t mode, int32_t m, int32_t n, int32_t p, int32_t lda, int32_t ldb, double *A, double *B,
                   double *work) {
    (void)work;
    int32_t steps = m < n ? m : n;
    switch (mode) {
        case 1:
            if (lda < n) return -1;
            return qrFormQ(m, n, steps, lda, A);
        case 2:
            if (lda < m) return -1;
            // The extra columns start as unit vectors and are completed by the reflectors, which
            // needs lda to cover m columns.
            for (int32_t i = 0; i < m; i++)
                for (int32_t j = n; j < m; j++) A[i * lda + j] = i == j ? 1.0 : 0.0;
            return qrFormQ(m, m, steps, lda, A);
        case 3:
        case 4:
        case 5:
        case 6: break;
        default: return 0;
    }
    // Modes 3 and 4 treat the columns of B as vectors, 5 and 6 its rows. Forward order applies Q'
    // to each vector and backward order applies Q, so by rows the results are BQ and BQ'.
    bool byRows = mode >= 5;
    bool forward = mode == 3 || mode == 5;
    int32_t elemStride = byRows ? 1 : ldb;
    int32_t rhsStride = byRows ? ldb : 1;
    // When Q is applied, only the first steps elements of each vector count as input; the rest are
    // cleared.
    if (!forward)
        for (int32_t c = 0; c < p; c++)
            for (int32_t i = steps; i < m; i++) B[c * rhsStride + i * elemStride] = 0.0;
    int32_t nulls = 0;
    for (int32_t s = 0; s < steps; s++) {
        int32_t l = forward ? s : steps - 1 - s;
        for (int32_t c = 0; c < p; c++) {
            if (A[l * lda + l] == 0.0) {
                nulls++;
                continue;
            }
            qrReflect(A, lda, l, m, B + c * rhsStride + l * elemStride, elemStride);
        }
    }
    // Each missing reflector was counted once per vector: two of them with p = 3 give 6 / 3 = 2.
    return p > 0 ? nulls / p : 0;
}
