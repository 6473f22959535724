// Bunch-Kaufman factorisation of a packed symmetric matrix, working from
// the last column towards the first, and its solve.
#include "numeric/ldlt.h"

#include <cmath>

#include "numeric/matrix.h"

#define UDU_TINY 2.225073858507202e-308

static inline double &at(double *A, int32_t i, int32_t j) { return A[symIndex(i, j)]; }

static void swapd(double &a, double &b) {
    double t = a;
    a = b;
    b = t;
}

// Symmetric interchange of rows and columns p < q within the leading
// q+1 block; elements right of column q are left alone.
static void uduInterchange(double *A, int32_t p, int32_t q) {
    for (int32_t i = 0; i < p; i++) swapd(at(A, i, p), at(A, i, q));
    swapd(at(A, p, p), at(A, q, q));
    for (int32_t j = p + 1; j < q; j++) swapd(at(A, j, q), at(A, p, j));
}

static void uduEliminate1(double *A, int32_t k) {
    double q = 1.0 / at(A, k, k);
    for (int32_t j = k - 1; j >= 0; j--) {
        double m = -at(A, j, k) * q;
        for (int32_t i = 0; i <= j; i++) at(A, i, j) += m * at(A, i, k);
        at(A, j, k) = m;
    }
}

static void uduEliminate2(double *A, int32_t k) {
    double s = at(A, k - 1, k);
    double ak = at(A, k, k) / s;
    double akm1 = at(A, k - 1, k - 1) / s;
    double denom = 1.0 - ak * akm1;
    for (int32_t j = k - 2; j >= 0; j--) {
        double bk = at(A, j, k) / s;
        double bkm1 = at(A, j, k - 1) / s;
        double mk = (akm1 * bk - bkm1) / denom;
        double mkm1 = (ak * bkm1 - bk) / denom;
        for (int32_t i = 0; i <= j; i++) at(A, i, j) += mk * at(A, i, k) + mkm1 * at(A, i, k - 1);
        at(A, j, k) = mk;
        at(A, j, k - 1) = mkm1;
    }
}

// The pivot step at column k: 1 or 2, and the row to interchange (or -1).
static int32_t uduChoose(double *A, int32_t k, double alpha, double absakk, double colmax, int32_t imax,
                         int32_t *swapWith) {
    *swapWith = -1;
    if (absakk >= alpha * colmax) return 1;
    double rowmax = 0.0;
    for (int32_t j = imax + 1; j <= k; j++) rowmax = fmax(rowmax, fabs(at(A, imax, j)));
    for (int32_t j = 0; j < imax; j++) rowmax = fmax(rowmax, fabs(at(A, j, imax)));
    if (fabs(at(A, imax, imax)) >= alpha * rowmax) {
        *swapWith = imax;
        return 1;
    }
    if (absakk >= alpha * colmax * (colmax / rowmax)) return 1;
    if (imax != k - 1) *swapWith = imax;
    return 2;
}

static void uduDeterminant(int32_t n, double tol, int32_t nullity, const double *A, const int32_t *pivots,
                           double *rec) {
    rec[0] = 1.0;
    rec[1] = rec[2] = rec[3] = rec[4] = 0.0;
    for (int32_t k = 0; k < n; k++) {
        double d[2];
        int32_t cnt = 1;
        if (pivots[k] < 0 && k + 1 < n) {
            double t = fabs(A[symIndex(k, k + 1)]);
            d[0] = t > UDU_TINY ? (A[symIndex(k, k)] / t) * A[symIndex(k + 1, k + 1)] - t : 0.0;
            d[1] = t;
            cnt = 2;
        } else {
            d[0] = A[symIndex(k, k)];
        }
        for (int32_t c = 0; c < cnt; c++) {
            if (nullity == 0 && rec[0] != 0.0) {
                rec[0] *= d[c];
                if (fabs(rec[0]) <= UDU_TINY) {
                    rec[0] = 0.0;
                    rec[1] = 1.0;
                } else {
                    while (fabs(rec[0]) >= 10.0) {
                        rec[0] /= 10.0;
                        rec[1] += 1.0;
                    }
                    while (fabs(rec[0]) < 1.0) {
                        rec[0] *= 10.0;
                        rec[1] -= 1.0;
                    }
                }
            }
            if (fabs(d[c]) <= tol) rec[4] += 1.0;
            else if (d[c] > 0.0) rec[2] += 1.0;
            else rec[3] += 1.0;
        }
        k += cnt - 1;
    }
    if (nullity != 0) {
        rec[0] = 0.0;
        rec[1] = 0.0;
    }
}

int32_t zududec(int32_t n, double tol, double *detInert, double *A, int32_t *pivots) {
    double alpha = (1.0 + sqrt(17.0)) / 8.0;
    int32_t nullity = 0;
    // Entries skipped by a null 2 x 2 step would otherwise stay undefined.
    for (int32_t k = 0; k < n; k++) pivots[k] = k;
    for (int32_t k = n - 1; k >= 0;) {
        if (k == 0) {
            pivots[0] = 0;
            if (fabs(at(A, 0, 0)) <= tol) nullity++;
            break;
        }
        double absakk = fabs(at(A, k, k));
        double colmax = fabs(at(A, 0, k));
        int32_t imax = 0;
        for (int32_t i = 1; i < k; i++)
            if (fabs(at(A, i, k)) > colmax) {
                colmax = fabs(at(A, i, k));
                imax = i;
            }
        int32_t swapWith;
        int32_t step = uduChoose(A, k, alpha, absakk, colmax, imax, &swapWith);
        if (fmax(absakk, colmax) <= tol) {
            pivots[k] = k;
            nullity++;
            k -= step;
            continue;
        }
        if (step == 1) {
            if (swapWith >= 0) uduInterchange(A, swapWith, k);
            uduEliminate1(A, k);
            pivots[k] = swapWith >= 0 ? swapWith : k;
        } else {
            if (swapWith >= 0) {
                uduInterchange(A, swapWith, k - 1);
                swapd(at(A, k - 1, k), at(A, swapWith, k));
            }
            uduEliminate2(A, k);
            pivots[k] = pivots[k - 1] = swapWith >= 0 ? -(swapWith + 1) : -k;
        }
        k -= step;
    }
    if (detInert) uduDeterminant(n, tol, nullity, A, pivots, detInert);
    return nullity;
}

static void uduSolveOne(int32_t n, const double *A, double *b, int32_t ldb, const int32_t *pivots) {
    auto B = [&](int32_t i) -> double & { return b[i * ldb]; };
    for (int32_t k = n - 1; k >= 0;) {
        if (pivots[k] >= 0) {
            if (k > 0) {
                if (pivots[k] != k) swapd(B(k), B(pivots[k]));
                for (int32_t j = 0; j < k; j++) B(j) += A[symIndex(j, k)] * B(k);
            }
            B(k) /= A[symIndex(k, k)];
            k -= 1;
        } else {
            if (k - 1 > 0) {
                int32_t r = -pivots[k] - 1;
                if (r != k - 1) swapd(B(k - 1), B(r));
                for (int32_t j = 0; j < k - 1; j++) B(j) += A[symIndex(j, k)] * B(k) + A[symIndex(j, k - 1)] * B(k - 1);
            }
            double s = A[symIndex(k - 1, k)];
            double ak = A[symIndex(k, k)] / s, akm1 = A[symIndex(k - 1, k - 1)] / s;
            double bk = B(k) / s, bkm1 = B(k - 1) / s;
            double denom = ak * akm1 - 1.0;
            B(k) = (akm1 * bk - bkm1) / denom;
            B(k - 1) = (ak * bkm1 - bk) / denom;
            k -= 2;
        }
    }
    for (int32_t k = 0; k < n;) {
        if (pivots[k] >= 0) {
            if (k > 0) {
                for (int32_t j = 0; j < k; j++) B(k) += A[symIndex(j, k)] * B(j);
                if (pivots[k] != k) swapd(B(k), B(pivots[k]));
            }
            k += 1;
        } else {
            if (k > 0) {
                for (int32_t j = 0; j < k; j++) {
                    B(k) += A[symIndex(j, k)] * B(j);
                    B(k + 1) += A[symIndex(j, k + 1)] * B(j);
                }
                int32_t r = -pivots[k] - 1;
                if (r != k) swapd(B(k), B(r));
            }
            k += 2;
        }
    }
}

void symUduSolve(int32_t n, int32_t nrhs, int32_t ldb, const double *A, double *B, const int32_t *pivots) {
    for (int32_t c = 0; c < nrhs; c++) uduSolveOne(n, A, B + c, ldb, pivots);
}
