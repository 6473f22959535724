// Singular value decomposition (Golub-Reinsch, in the Handbook's form with
// right-hand sides for least squares).
#include "numeric/svd.h"

#include <cmath>

#include "numeric/factor.h"
#include "numeric/matrix.h"
#include "foundation/alerts.h"
#include "host/services.h"
#include "shell/services.h"

// Factors a matrix into singular values and, on request, left and right vectors, working inside
// the caller's arrays. matSvdBidiagonalize turns A into a diagonal w and superdiagonal rv1 and
// returns a norm; matSvdQrIterate uses that norm as its tolerance scale and shrinks rv1 towards
// zero, applying the same rotations to U, V and B. matSvdOrder then settles signs and sorts.
// matDwDecompose puts a QR step in front for tall matrices, while matSvd goes straight to the two
// stages. A nonzero code from the iteration is passed up before any ordering is done.
#define SVD_EPS 1.110223024625157e-16
#define SVD_TINY 2.225073858507202e-308
#define SVD_SMALL 1.053671212772351e-8

// A divisor whose quotient would overflow counts as zero.
static inline bool negligible(double x) { return fabs(x) < 1.0 && fabs(x) * VEC_BIG <= 1.0; }

// Square root of a*a + b*b, taken as the larger magnitude times a ratio term so that the squares
// cannot overflow. It returns 0 when both arguments are negligible, which callers must expect
// before dividing by it.
static double hyp(double a, double b) {
    double fa = fabs(a), fb = fabs(b);
    if (fa > fb) {
        double r = b / a;
        return fa * sqrt(1.0 + r * r);
    }
    if (negligible(b)) return 0.0;
    double r = a / b;
    return fb * sqrt(1.0 + r * r);
}

// Column i of A from row i: Householder reflector, applied to the later
// columns and to the right-hand sides.
static double bidiagColumn(int32_t i, int32_t m, int32_t n, int32_t p, int32_t lda, int32_t ldb, double *A, double *B) {
    double *col = A + i * lda + i;
    double scale = vecAbsSumStrided(col, lda, m - i);
    if (negligible(scale)) return 0.0;
    vecScaleStrided(col, lda, col, lda, m - i, 1.0 / scale);
    double s = vecDotStrided(col, lda, col, lda, m - i);
    double f = *col;
    // g takes the sign opposite to f, so f - g adds magnitudes and loses no digits. For a column
    // (3, 4), scale is 7, f is 3/7 and g is -5/7; the stored reflector becomes (8, 4) after
    // rescaling and the function returns -5.
    double g = f >= 0.0 ? -sqrt(s) : sqrt(s);
    double h = f * g - s;
    *col = f - g;
    if (!negligible(h)) {
        for (int32_t j = i + 1; j < n; j++) {
            double *cj = A + i * lda + j;
            vecAxpyStrided(cj, lda, col, lda, m - i, vecDotStrided(col, lda, cj, lda, m - i) / h);
        }
        for (int32_t c = 0; c < p; c++) {
            double *bc = B + i * ldb + c;
            vecAxpyStrided(bc, ldb, col, lda, m - i, vecDotStrided(col, lda, bc, ldb, m - i) / h);
        }
    }
    // Undoing the scale makes the diagonal entry times the returned value equal the unscaled h,
    // here 8 * -5 = -40. accumulateU rebuilds its divisor from that product, since h itself is not
    // kept.
    vecScaleStrided(col, lda, col, lda, m - i, scale);
    return scale * g;
}

// Row i of A right of the diagonal; rv1 receives the reflector over h.
static double bidiagRow(int32_t i, int32_t m, int32_t n, int32_t lda, double *A, double *rv1) {
    int32_t l = i + 1;
    double *row = A + i * lda;
    double scale = 0.0;
    for (int32_t k = l; k < n; k++) scale += fabs(row[k]);
    if (negligible(scale)) return 0.0;
    vecScale(row + l, row + l, 1.0 / scale, n - l);
    double s = vecDot(row + l, row + l, n - l);
    double f = row[l];
    double g = f >= 0.0 ? -sqrt(s) : sqrt(s);
    double h = f * g - s;
    row[l] = f - g;
    // Entries of rv1 from l on are still free at this stage, so they serve as scratch; the caller
    // overwrites rv1[l] with the returned superdiagonal value on its next pass.
    for (int32_t k = l; k < n; k++) rv1[k] = row[k] / h;
    for (int32_t j = l; j < m; j++) {
        double *rj = A + j * lda;
        vecAxpyInPlace(rj + l, rv1 + l, n - l, vecDot(rj + l, row + l, n - l));
    }
    vecScale(row + l, row + l, scale, n - l);
    return scale * g;
}

// Multiplies the row reflectors together from last to first, so each one touches only the block of
// V already built below and right of it. With V equal to A this still works: row i is read before
// it is cleared, and the finished block lies outside it.
static void accumulateV(int32_t n, int32_t lda, int32_t ldv, const double *A, double *V, const double *rv1) {
    double g = 0.0;
    for (int32_t i = n - 1; i >= 0; i--) {
        int32_t l = i + 1;
        if (i < n - 1) {
            const double *row = A + i * lda;
            // Here g is rv1[i + 1]. It is zero for rows at or beyond m, so those rows of A are not
            // read when m < n.
            if (!negligible(g)) {
                double a = row[l];
                for (int32_t j = l; j < n; j++) {
                    double v;
                    // Dividing twice avoids forming a * g, which could underflow although the
                    // quotient is representable.
                    if (!negligible(a)) v = (row[j] / a) / g;
                    else v = negligible(a * g) ? 0.0 : row[j] / (a * g);
                    V[j * ldv + i] = v;
                }
                for (int32_t j = l; j < n; j++) {
                    double s = 0.0;
                    for (int32_t k = l; k < n; k++) s += row[k] * V[k * ldv + j];
                    for (int32_t k = l; k < n; k++) V[k * ldv + j] += s * V[k * ldv + i];
                }
            }
            // Column i held the reflector over h as scratch, and row i may still hold the
            // reflector itself when V is A; both must become unit-matrix entries.
            for (int32_t j = l; j < n; j++) {
                V[i * ldv + j] = 0.0;
                V[j * ldv + i] = 0.0;
            }
        }
        V[i * ldv + i] = 1.0;
        g = rv1[i];
    }
}

// Builds U over the column reflectors in A, last to first. Clearing row i to the right of the
// diagonal destroys the row reflectors, so accumulateV has to run earlier.
static void accumulateU(int32_t m, int32_t n, int32_t lda, double *A, const double *w) {
    int32_t mn = m < n ? m : n;
    for (int32_t i = mn - 1; i >= 0; i--) {
        int32_t l = i + 1;
        double g = w[i];
        double *col = A + i * lda + i;
        for (int32_t j = l; j < n; j++) A[i * lda + j] = 0.0;
        if (negligible(g)) {
            for (int32_t j = i; j < m; j++) A[j * lda + i] = 0.0;
        } else {
            for (int32_t j = l; j < n; j++) {
                double *cj = A + i * lda + j;
                // The dot product can start at row l because the entry of column j in row i has
                // just been zeroed.
                double s = m - l > 0 ? vecDotStrided(col + lda, lda, cj + lda, lda, m - l) : 0.0;
                double aii = *col, f;
                if (!negligible(aii)) f = (s / aii) / g;
                else f = negligible(aii * g) ? 0.0 : s / (aii * g);
                vecAxpyStrided(cj, lda, col, lda, m - i, f);
            }
            // Column i becomes the unit vector plus reflector over g. Continuing the (3, 4)
            // example, (8, 4) / -5 plus (1, 0) gives (-0.6, -0.8), and times w = -5 that is (3, 4)
            // again.
            vecScaleStrided(col, lda, col, lda, m - i, 1.0 / g);
        }
        *col += 1.0;
    }
}

double matSvdBidiagonalize(int32_t wantU, int32_t m, int32_t n, int32_t p, int32_t lda, int32_t ldb, int32_t ldv,
                           double *A, double *B, double *V, double *w, double *rv1) {
    double anorm = 0.0, g = 0.0;
    for (int32_t i = 0; i < n; i++) {
        // rv1[i] couples columns i - 1 and i, so it takes the g of the previous pass. rv1[0] is
        // therefore 0, which gives the search in svdSplit its stopping point.
        rv1[i] = g;
        w[i] = i < m ? bidiagColumn(i, m, n, p, lda, ldb, A, B) : 0.0;
        g = (i < m && i != n - 1) ? bidiagRow(i, m, n, lda, A, rv1) : 0.0;
        double t = fabs(w[i]) + fabs(rv1[i]);
        if (t > anorm) anorm = t;
    }
    if (V) accumulateV(n, lda, ldv, A, V, rv1);
    if (wantU) accumulateU(m, n, lda, A, w);
    return anorm;
}

struct SvdArrays {
    int32_t wantU, m, n, p, lda, ldb, ldv;
    double *A, *B, *V;
};

// Applies a left rotation to columns j and i of U but to rows j and i of B, because B is
// multiplied by the transpose of U.
static void rotateLeft(const SvdArrays &a, int32_t j, int32_t i, double c, double s) {
    if (a.wantU) vecRotateStrided(a.A + j, a.lda, a.A + i, a.lda, a.m, c, s);
    if (a.p > 0) vecRotateStrided(a.B + j * a.ldb, 1, a.B + i * a.ldb, 1, a.p, c, s);
}

// Finds the start l of the unreduced block ending at k; true when rv1[l]
// must be cancelled because w[l-1] is negligible.
static bool svdSplit(int32_t k, const double *w, const double *rv1, double tol, int32_t *lOut) {
    // This product is part of the shift's divisor in svdQrSweep, so a vanishing one ends the block
    // here, whatever tol is.
    if (k > 0 && fabs(w[k - 1] * rv1[k]) <= SVD_TINY) {
        *lOut = k;
        return !(fabs(w[k]) >= fabs(rv1[k]));
    }
    for (int32_t l = k; l >= 0; l--) {
        if (fabs(rv1[l]) <= tol) {
            *lOut = l;
            return false;
        }
        if (l > 0 && fabs(w[l - 1]) <= tol) {
            *lOut = l;
            return true;
        }
    }
    *lOut = 0;
    return false;
}

// Removes rv1[l] by rotating row l - 1 against rows l to k, pushing the unwanted element right
// until it drops below tol. With rv1[l] = 3 and w[l] = 4, w[l] becomes 5, c = 0.8 and s = -0.6, so
// -0.6 * rv1[l + 1] is carried on. It needs l > 0, and returns false if a rotation has no length.
static bool svdCancel(const SvdArrays &a, int32_t l, int32_t k, double *w, double *rv1, double tol) {
    double c = 0.0, s = 1.0;
    for (int32_t i = l; i <= k; i++) {
        double f = s * rv1[i];
        rv1[i] = c * rv1[i];
        if (fabs(f) <= tol) break;
        double g = w[i];
        double h = hyp(f, g);
        if (h == 0.0) return false;
        w[i] = h;
        c = g / h;
        s = -f / h;
        rotateLeft(a, l - 1, i, c, s);
    }
    return true;
}

static void givens(double f, double h, double z, double *c, double *s) {
    if (negligible(z)) {
        *c = 1.0;
        *s = 0.0;
    } else {
        *c = f / z;
        *s = h / z;
    }
}

// One implicit-shift QR sweep over the block l to k, which must have l < k. The shift comes from
// the trailing 2 x 2 corner; each pass then makes a right rotation, applied to V, and a left one,
// applied to U and B, that move the bulge one place down.
static void svdQrSweep(const SvdArrays &a, int32_t l, int32_t k, double *w, double *rv1) {
    double x = w[l], y = w[k - 1], z = w[k], g = rv1[k - 1], h = rv1[k];
    double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
    // Root of f * f + 1; for large f the factored form still gives |f| when f * f overflows.
    g = fabs(f) > 1.0 ? fabs(f) * sqrt(1.0 / (f * f) + 1.0) : sqrt(f * f + 1.0);
    f = ((x - z) * (x + z) + h * (y / (f + (f >= 0.0 ? g : -g)) - h)) / x;
    // These are not a real rotation: they make both g and h equal rv1[l + 1] on the first pass.
    double c = 1.0, s = 1.0;
    for (int32_t j = l; j < k; j++) {
        int32_t i = j + 1;
        g = rv1[i];
        y = w[i];
        h = s * g;
        g = c * g;
        z = hyp(f, h);
        rv1[j] = z;
        givens(f, h, z, &c, &s);
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y = y * c;
        if (a.V) vecRotateStrided(a.V + j, a.ldv, a.V + i, a.ldv, a.n, c, s);
        z = hyp(f, h);
        w[j] = z;
        givens(f, h, z, &c, &s);
        f = c * g + s * y;
        x = c * y - s * g;
        rotateLeft(a, j, i, c, s);
    }
    // The first pass stored its z here, outside the block, so it is cleared to mark the block's
    // start for svdSplit.
    rv1[l] = 0.0;
    rv1[k] = f;
    w[k] = x;
}

int32_t matSvdQrIterate(int32_t wantU, int32_t m, int32_t n, int32_t p, int32_t lda, int32_t ldb, int32_t ldv,
                        double *A, double *B, double *V, double *w, double *rv1, double anorm) {
    SvdArrays a = {wantU, m, n, p, lda, ldb, ldv, A, B, V};
    double tol = anorm * SVD_EPS;
    for (int32_t k = n - 1; k >= 0; k--) {
        for (int32_t its = 0;; its++) {
            if (hostEscPressed()) return 3;
            int32_t l;
            // Failures come back as minus the one-based index of the singular value, which keeps
            // them apart from 0 and the Escape code 3.
            if (svdSplit(k, w, rv1, tol, &l) && !svdCancel(a, l, k, w, rv1, tol)) return -(k + 1);
            if (l == k) {
                if (w[k] < 0.0) {
                    w[k] = -w[k];
                    // Only V changes sign along with w[k]; U stays, so the product of the three
                    // factors is the same.
                    if (V) vecScaleStrided(V + k, ldv, V + k, ldv, n, -1.0);
                }
                break;
            }
            // Allows 50 sweeps for each singular value before giving up.
            if (its == 50) return -(k + 1);
            svdQrSweep(a, l, k, w, rv1);
        }
    }
    for (int32_t i = 0; i < n; i++) {
        double lim = SVD_SMALL * fabs(w[i]);
        // svdSplit can accept a value on its product test without comparing rv1[k] to tol, so what
        // remains is measured here. The limit is relative for large values and absolute below 1: w
        // = 5 allows about 5.3e-8, w = 0.01 about 1.05e-8.
        if (fabs(rv1[i]) > (lim > SVD_SMALL ? lim : SVD_SMALL)) return -(i + 1);
    }
    return 0;
}

// Besides summing column j, this writes exact zeros over entries no larger than the threshold.
static double columnSignSum(double *X, int32_t ld, int32_t rows, int32_t j, double zero) {
    double sum = 0.0;
    for (int32_t i = 0; i < rows; i++) {
        double *e = X + i * ld + j;
        if (fabs(*e) <= zero) *e = 0.0;
        sum += *e;
    }
    return sum;
}

static double columnLargest(const double *X, int32_t ld, int32_t rows, int32_t j, double cur) {
    for (int32_t i = 0; i < rows; i++) {
        double e = X[i * ld + j];
        // The margin keeps the earlier of two nearly equal entries, so rounding does not decide
        // the sign: (0.7, -0.7) yields 0.7.
        if (fabs(e) > fabs(cur) + SVD_SMALL) cur = e;
    }
    return cur;
}

static void swapColumn(double *X, int32_t ld, int32_t rows, int32_t a, int32_t b) {
    for (int32_t i = 0; i < rows; i++) {
        double t = X[i * ld + a];
        X[i * ld + a] = X[i * ld + b];
        X[i * ld + b] = t;
    }
}

// Gives each singular vector pair a repeatable sign and sorts w in descending order. Columns of U
// and V are negated and swapped together, which leaves the product unchanged.
void matSvdOrder(int32_t wantU, int32_t m, int32_t n, int32_t lda, int32_t ldv, double *A, double *V, double *w) {
    double zero = n * 1.110223024625157e-14;
    for (int32_t j = 0; j < n; j++) {
        double sum = 0.0;
        if (wantU) sum += columnSignSum(A, lda, m, j, zero);
        if (V) sum += columnSignSum(V, ldv, n, j, zero);
        // Entries that nearly cancel give a sum of unreliable sign, so the largest entry decides
        // instead.
        if (fabs(sum) < SVD_SMALL) {
            double cur = 0.0;
            if (wantU) cur = columnLargest(A, lda, m, j, cur);
            if (V) cur = columnLargest(V, ldv, n, j, cur);
            sum = cur;
        }
        if (sum < 0.0) {
            if (wantU) vecScaleStrided(A + j, lda, A + j, lda, m, -1.0);
            if (V) vecScaleStrided(V + j, ldv, V + j, ldv, n, -1.0);
        }
    }
    for (int32_t i = 0; i < n - 1; i++) {
        int32_t best = -1;
        for (int32_t j = i + 1; j < n; j++)
            if (w[j] > w[i] && (best < 0 || w[j] > w[best])) best = j;
        if (best < 0) continue;
        double t = w[i];
        w[i] = w[best];
        w[best] = t;
        if (wantU) swapColumn(A, lda, m, i, best);
        if (V) swapColumn(V, ldv, n, i, best);
    }
}

static int32_t svdDecompose(int32_t wantU, int32_t m, int32_t n, int32_t p, int32_t lda, int32_t ldb, int32_t ldv,
                            double *A, double *B, double *V, double *w, double *rv1) {
    double anorm = matSvdBidiagonalize(wantU, m, n, p, lda, ldb, ldv, A, B, V, w, rv1);
    return matSvdQrIterate(wantU, m, n, p, lda, ldb, ldv, A, B, V, w, rv1, anorm);
}

int32_t matSvd(int32_t m, int32_t n, double *A, double *V, double *w, double *rv1) {
    int32_t wantU = V != A;
    int32_t rc = svdDecompose(wantU, m, n, 0, n, 0, n, A, nullptr, V, w, rv1);
    if (rc != 0) return rc;
    matSvdOrder(wantU, m, n, n, n, A, V, w);
    return 0;
}

// U = Q U_R: R is decomposed in the caller's n x n array, then each row of
// Q (in A) is multiplied by U_R through rv1.
static int32_t svdViaQrWithU(int32_t m, int32_t n, int32_t p, int32_t ldb, int32_t ldv, double *A, double *B, double *V,
                             double *w, double *rv1, double *R) {
    // R has to be gathered first: matQrApply replaces the contents of A, and svdDecompose
    // overwrites w, which holds R's diagonal.
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = 0; j < n; j++) R[i * n + j] = j < i ? 0.0 : (j == i ? w[i] : A[i * n + j]);
    matQrApply(1, m, n, 0, n, 0, A, nullptr, nullptr);
    int32_t rc = svdDecompose(1, n, n, p, n, ldb, ldv, R, B, V, w, rv1);
    if (rc != 0) return rc;
    for (int32_t i = 0; i < m; i++) {
        double *row = A + i * n;
        // The row is copied because each new element needs all the old ones.
        vecCopyStrided(row, 1, rv1, 1, n);
        for (int32_t j = 0; j < n; j++) row[j] = vecDotStrided(rv1, 1, R + j, n, n);
    }
    return 0;
}

int32_t matDwDecompose(int32_t wantU, int32_t m, int32_t n, int32_t p, int32_t lda, int32_t ldb, int32_t ldv,
                       double tol, double *A, double *B, double *V, double *w, double *rv1, double *R) {
    if (V == A) {
        wantU = 0;
        ldv = lda;
    }
    // Smallest m / n at which QR goes first: about 1.583 with U and 1.667 without. A 16 x 10
    // matrix (1.6) takes that route only when U is wanted and R is supplied.
    double ratio = wantU ? (4.0 + 2.3333333333333335) / 4.0 : 5.0 / 3.0;
    int32_t rc;
    if (n > 0 && (double)m / (double)n >= ratio && (!wantU || R)) {
        matQrPivoted(m, n, p, lda, ldb, nullptr, tol, A, B, w, rv1);
        if (wantU) {
            rc = svdViaQrWithU(m, n, p, ldb, ldv, A, B, V, w, rv1, R);
        } else {
            // Leaves a clean upper triangle in A by clearing what QR stored below it and restoring
            // the diagonal from w before w is reused.
            for (int32_t i = 0; i < m; i++)
                for (int32_t j = 0; j < n; j++) {
                    double *e = A + i * lda + j;
                    if (i >= n || j < i) *e = 0.0;
                    else if (j == i) *e = w[i];
                }
            rc = svdDecompose(0, n, n, p, lda, ldb, ldv, A, B, V, w, rv1);
        }
    } else {
        rc = svdDecompose(wantU, m, n, p, lda, ldb, ldv, A, B, V, w, rv1);
    }
    if (rc != 0) return rc;
    // matSvdOrder has no access to B, so with right-hand sides the values stay unsorted and keep
    // matching the rows of B.
    if (p > 0) return 0;
    matSvdOrder(wantU, m, n, lda, ldv, A, V, w);
    return 0;
}
