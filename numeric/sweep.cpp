// Sweep, inversion and rank-one updates of packed symmetric matrices.
//
// After sweeping a set S of pivots the packed array holds, at (i, j) with
// i >= j, element (j, i) of the non-symmetric swept matrix: the inverse of
// the swept block, the Schur complement of the rest, and between them the
// coefficients, with a sign that depends on which index is the smaller.
// The sweep reads that sign from the flag string, so a series of sweeps
// depends only on which pivots end up swept.
#include "numeric/sweep.h"

#include <cmath>

#include "numeric/matrix.h"

void symSweep(double *A, int32_t k, int32_t n, char *flags, double *work, double tol) {
    if (k < 0 || k >= n) return;
    double *rowk = A + symIndex(k, 0);
    double d = rowk[k];
    // A NaN pivot is never swept: it would spread through the whole array.
    if (tol >= 0.0 ? !(d > tol) : !(fabs(d) > -tol)) return;
    double q = 1.0 / d;
    bool old = flags[k] == '1';
    flags[k] = old ? '0' : '1';

    for (int32_t j = 0; j < k; j++) {
        work[j] = rowk[j];
        rowk[j] = -(q * rowk[j]);
    }
    rowk[k] = q;
    for (int32_t i = k + 1; i < n; i++) {
        double *a = A + symIndex(i, k);
        work[i] = *a;
        *a = q * *a;
    }
    // work[j] for j > k is stored as the element of the other triangle;
    // its sign flips where the swept states of j and k differ.
    for (int32_t j = k + 1; j < n; j++)
        if ((flags[j] == '1') != old) work[j] = -work[j];

    double *row = A;
    for (int32_t i = 0; i < n; row += i + 1, i++) {
        if (i == k) continue;
        // For i < k the row factor takes the sign change itself; for i > k
        // this undoes the flip that work[i] already carries.
        double f = work[i] * q;
        if ((flags[i] == '1') != old) f = -f;
        int32_t split = i < k ? i + 1 : k;
        for (int32_t j = 0; j < split; j++) row[j] -= work[j] * f;
        for (int32_t j = k + 1; j <= i; j++) row[j] -= work[j] * f;
    }
}

int32_t symShermanMorrison(double *S, const double *x, double w, int32_t n, double *y) {
    symMulMat(S, x, y, n, 1);
    double d = vecDot(x, y, n) * w + 1.0;
    if (!(fabs(d) >= 1e-12)) return 2;
    symRank1Update(y, n, -(w / d), S);
    return 0;
}

double symCholeskyRow(int32_t k, double *A, double tol) {
    double *rowk = A + symIndex(k, 0);
    double s = 0.0;
    for (int32_t j = 0; j <= k; j++) {
        const double *rowj = A + symIndex(j, 0);
        s = rowk[j] - vecDot(rowj, rowk, j);
        if (j < k) {
            double ljj = rowj[j];
            rowk[j] = (ljj == 0.0 || ljj != ljj) ? 0.0 : s / ljj;
        } else {
            rowk[k] = s > tol ? sqrt(s) : 0.0;
        }
    }
    return s;
}

// Gauss-Jordan elimination on the pivots in order; the upper triangle is
// zero throughout, so only elements below the pivot row change.
int32_t symInvertInPlace(double *L, int32_t n, double *work) {
    for (int32_t p = 0; p < n; p++) {
        for (int32_t r = 0; r < n; r++) work[r] = L[symIndex(r, p)];
        double d = work[p];
        if (!(fabs(d) > 1e-12)) return 1;
        for (int32_t r = 0; r < p; r++) {
            double f = work[r] / d;
            for (int32_t c = p + 1; c < n; c++) L[symIndex(c, r)] -= work[c] * f;
        }
        double *rowp = L + symIndex(p, 0);
        for (int32_t j = 0; j < p; j++) rowp[j] = -(rowp[j] / d);
        for (int32_t i = p + 1; i < n; i++) L[symIndex(i, p)] /= d;
        rowp[p] = 1.0 / d;
    }
    return 0;
}

void symBackSolve(int32_t n, const double *L, double *b) {
    for (int32_t i = n - 1; i >= 0; i--) {
        double s = b[i];
        for (int32_t j = n - 1; j > i; j--) s -= L[symIndex(j, i)] * b[j];
        double lii = L[symIndex(i, i)];
        b[i] = lii == 0.0 ? 0.0 : s / lii;
    }
}
