// The sweep operator, Sherman-Morrison, and the packed Cholesky family.
// Regression reference: NIST StRD Longley (tests/data/longley.h).
#include "numeric/sweep.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "linalg_fixtures.h"
#include "numeric/matrix.h"
#include "data/longley.h"

// Checks packed symmetric matrix routines against hand-worked cases, against one another and
// against certified regression results. Matrices are lower triangles stored row by row, and the
// flag string holds one character per pivot, '1' once that pivot is swept. The helper applies
// pivots in the given order to the caller's matrix and flags, so a second call continues from the
// state the first one left. Most tests sweep a matrix, then compare it with a direct product,
// another pivot order or the starting values.
static void sweepAll(std::vector<double> &A, int n, std::string &flags, const std::vector<int> &pivots,
                     double tol = 1e-12) {
    std::vector<double> work(n);
    for (int k : pivots) symSweep(A.data(), k, n, flags.data(), work.data(), tol);
}

TEST(Sweep, TwoByTwoExample) {
    double a = 4, b = 2, c = 3;
    std::vector<double> A = {a, b, c};
    std::string f = "00";
    sweepAll(A, 2, f, {0});
    EXPECT_EQ(f, "10");
    // With 4, 2, 3 the swept triangle is 0.25, 0.5, 2: reciprocal pivot, scaled neighbour, and the
    // remainder 3 - 2 * 2 / 4.
    EXPECT_DOUBLE_EQ(A[0], 1 / a);
    EXPECT_DOUBLE_EQ(A[1], b / a);
    EXPECT_DOUBLE_EQ(A[2], c - b * b / a);
    // Sweeping a swept pivot undoes it, which is why the flag has to travel with the matrix.
    sweepAll(A, 2, f, {0});
    EXPECT_EQ(f, "00");
    EXPECT_DOUBLE_EQ(A[0], a);
    EXPECT_DOUBLE_EQ(A[1], b);
    EXPECT_DOUBLE_EQ(A[2], c);
    A = {a, b, c};
    sweepAll(A, 2, f, {1});
    EXPECT_EQ(f, "01");
    EXPECT_DOUBLE_EQ(A[0], a - b * b / c);
    // The off-diagonal is negative here but positive after pivot 0, so its sign depends on which
    // of the two indices was swept.
    EXPECT_DOUBLE_EQ(A[1], -b / c);
    EXPECT_DOUBLE_EQ(A[2], 1 / c);
}

TEST(Sweep, OrderIndependentAndReversible) {
    for (uint32_t seed = 1; seed <= 5; seed++) {
        std::vector<double> A0 = packSym(randomSpd(5, seed), 5);
        std::vector<double> A = A0, B = A0, C = A0;
        std::string fa = "00000", fb = "00000", fc = "00000";
        // Pivot 0 appears twice and cancels itself, leaving the same state as sweeping 3 and 2
        // alone.
        sweepAll(A, 5, fa, {3, 0, 2, 0});
        sweepAll(B, 5, fb, {3, 2});
        EXPECT_EQ(fa, fb);
        for (size_t i = 0; i < A.size(); i++) EXPECT_NEAR(A[i], B[i], 1e-13) << i;
        sweepAll(A, 5, fa, {4, 1});
        sweepAll(C, 5, fc, {2, 4, 1, 3});
        EXPECT_EQ(fa, "01111");
        for (size_t i = 0; i < A.size(); i++) EXPECT_NEAR(A[i], C[i], 1e-13) << i;
        // These four pivots are already swept in C, so this pass reverses them, in a different
        // order from the one that set them.
        sweepAll(C, 5, fc, {1, 2, 3, 4});
        for (size_t i = 0; i < A.size(); i++) EXPECT_NEAR(C[i], A0[i], 1e-12) << i;
    }
}

TEST(Sweep, FullSweepIsTheInverse) {
    const int n = 6;
    std::vector<double> D = randomSpd(n, 9), A = packSym(D, n);
    std::string f(n, '0');
    sweepAll(A, n, f, {0, 1, 2, 3, 4, 5});
    std::vector<double> inv = unpackSym(A, n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            double s = 0;
            for (int k = 0; k < n; k++) s += D[i * n + k] * inv[k * n + j];
            // Multiplying by the untouched D checks the inverse without relying on another packed
            // routine.
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-13);
        }
}

TEST(Sweep, RefusalsLeaveEverythingAlone) {
    std::vector<double> A = {0, 1, 5}, before = A;
    std::string f = "00";
    // For n = 2 both -1 and 2 lie outside the pivot range; neither may touch the matrix or the
    // flags.
    sweepAll(A, 2, f, {-1, 2});
    sweepAll(A, 2, f, {0}, 0.0);
    EXPECT_EQ(A, before);
    EXPECT_EQ(f, "00");
    A = {-5, 1, 5};
    // With a negative tolerance the pivot -5 is accepted, although it is below zero.
    sweepAll(A, 2, f, {0}, -1e-10);
    EXPECT_EQ(f, "10");
    A = {1, 0, 1};
    f = "00";
    // A pivot equal to the tolerance is refused; it has to exceed it.
    sweepAll(A, 2, f, {0}, 1.0);
    EXPECT_EQ(f, "00");
    // A blank flag counts as not swept and becomes '1' after the sweep.
    f = " 0";
    A = {2, 0, 1};
    sweepAll(A, 2, f, {0});
    EXPECT_EQ(f, "10");
}

// [X 1 y]'[X 1 y] of the Longley data, swept on the seven predictor
// pivots (intercept first): coefficients in the response row, the residual
// sum of squares in its corner. Longley's raw crossproduct has a condition
// number near 1e16 and the sweep reaches about 8 digits of the certified
// coefficients and 10 of the residual sum of squares.
TEST(Sweep, LongleyCertifiedRegression) {
    const int p = 8;
    std::vector<double> A(p * (p + 1) / 2, 0.0);
    for (int r = 0; r < longleyRows; r++) {
        double v[p];
        for (int j = 0; j < 6; j++) v[j] = longleyData[r][j + 1];
        // The intercept takes index 6 and the response index 7, whereas the certified coefficients
        // keep the intercept at 0. That is why the checks below compare predictor j with beta j +
        // 1.
        v[6] = 1.0;
        v[7] = longleyData[r][0];
        symRank1Update(v, p, 1.0, A.data());
    }
    std::string f(p, '0');
    // Sweeping the intercept first centres the other columns. The tiny tolerance keeps nearly
    // collinear predictors from being refused, and pivot 7 stays unswept so that its row holds the
    // results.
    sweepAll(A, p, f, {6, 0, 1, 2, 3, 4, 5}, 1e-30);
    ASSERT_EQ(f, "11111110");
    for (int j = 0; j < 6; j++) EXPECT_NEAR(A[symIndex(7, j)] / longleyBeta[j + 1], 1.0, 1e-8) << j;
    EXPECT_NEAR(A[symIndex(7, 6)] / longleyBeta[0], 1.0, 1e-8);
    EXPECT_NEAR(A[symIndex(7, 7)] / longleyRss, 1.0, 1e-10);
}

TEST(Sweep, ShermanMorrisonRoundTrip) {
    const int n = 4;
    std::vector<double> D = randomSpd(n, 3), S = packSym(D, n);
    std::string f(n, '0');
    sweepAll(S, n, f, {0, 1, 2, 3});
    std::vector<double> S0 = S, y(n);
    double x[n] = {0.5, -1, 2, 0.25};
    // S holds the inverse, and the call turns it into the inverse of A + x x' in place.
    EXPECT_EQ(symShermanMorrison(S.data(), x, 1.0, n, y.data()), 0);
    // Check against the sweep of A + x x'.
    std::vector<double> B = packSym(D, n);
    symRank1Update(x, n, 1.0, B.data());
    std::string g(n, '0');
    sweepAll(B, n, g, {0, 1, 2, 3});
    for (size_t i = 0; i < S.size(); i++) EXPECT_NEAR(S[i], B[i], 1e-14);
    // Weight -1 takes the same observation out again, so the original inverse must come back.
    EXPECT_EQ(symShermanMorrison(S.data(), x, -1.0, n, y.data()), 0);
    for (size_t i = 0; i < S.size(); i++) EXPECT_NEAR(S[i], S0[i], 1e-14);
    // Removing an observation of leverage 1 is refused.
    double I[3] = {1, 0, 1}, e[2] = {1, 0}, yy[2];
    // For the identity and e = (1, 0) the denominator 1 - e'Ie is 0, so the update cannot be made.
    EXPECT_EQ(symShermanMorrison(I, e, -1.0, 2, yy), 2);
    EXPECT_EQ(I[0], 1.0);
}

TEST(Sweep, CholeskyInverseAndBackSolve) {
    const int n = 5;
    std::vector<double> D = randomSpd(n, 4), L = packSym(D, n);
    // Rows are factored in ascending order because row k is built from the finished rows above it.
    for (int k = 0; k < n; k++) symCholeskyRow(k, L.data(), 1e-12);
    // L L' = D
    for (int i = 0; i < n; i++)
        for (int j = 0; j <= i; j++) {
            double s = 0;
            for (int k = 0; k <= j; k++) s += L[symIndex(i, k)] * L[symIndex(j, k)];
            EXPECT_NEAR(s, D[i * n + j], 1e-12);
        }
    std::vector<double> b = {1, 2, 3, 4, 5}, x = b;
    symBackSolve(n, L.data(), x.data());
    for (int i = 0; i < n; i++) {
        double s = 0;
        // The sum runs down column i of L, so the system solved is L' x = b.
        for (int j = i; j < n; j++) s += L[symIndex(j, i)] * x[j];
        EXPECT_NEAR(s, b[i], 1e-12);
    }
    std::vector<double> Li = L, work(n);
    ASSERT_EQ(symInvertInPlace(Li.data(), n, work.data()), 0);
    for (int i = 0; i < n; i++)
        for (int j = 0; j <= i; j++) {
            double s = 0;
            for (int k = j; k <= i; k++) s += L[symIndex(i, k)] * Li[symIndex(k, j)];
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-13);
        }
    double Z[3] = {1, 0, 0}, w2[2];
    // The second diagonal element is 0, so no inverse exists and the result is nonzero.
    EXPECT_EQ(symInvertInPlace(Z, 2, w2), 1);
}

TEST(Sweep, CholeskyOfSingularMatrix) {
    // Row 1 = 2 x row 0: rank 2.
    double A[6] = {1, 2, 4, 1, 2, 3};
    symCholeskyRow(0, A, 1e-12);
    double rem = symCholeskyRow(1, A, 1e-12);
    EXPECT_LE(rem, 1e-12);
    // The remainder is 4 - 2 * 2 = 0, so the diagonal is stored as exactly 0.
    EXPECT_EQ(A[2], 0.0);
    symCholeskyRow(2, A, 1e-12);
    // A zero diagonal above must give a zero element here instead of a division by zero; row 2
    // then keeps sqrt(3 - 1 * 1).
    EXPECT_EQ(A[4], 0.0);
    EXPECT_NEAR(A[5], std::sqrt(2.0), 1e-15);
    double L[3] = {2, 1, 0}, b[2] = {4, 3};
    symBackSolve(2, L, b);
    // The unknown with a zero diagonal is set to 0, which leaves 2 * b[0] = 4 for the first.
    EXPECT_EQ(b[1], 0.0);
    EXPECT_DOUBLE_EQ(b[0], 2.0);
}
