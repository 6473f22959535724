// Bunch-Kaufman factorisation: nullity, determinant, inertia and solves.
#include "numeric/ldlt.h"

#include <gtest/gtest.h>

#include <vector>

#include "linalg_fixtures.h"

// The packed matrix is diag(2, -3). rec holds the determinant as mantissa and power of ten, -6 and
// 0, then the numbers of positive, negative and null pivots: 1, 1 and 0.
TEST(Ldlt, DiagonalIndefinite) {
    double A[3] = {2, 0, -3}, rec[5], b[2] = {2, 3};
    int32_t piv[2];
    EXPECT_EQ(zududec(2, 1e-12, rec, A, piv), 0);
    EXPECT_DOUBLE_EQ(rec[0], -6.0);
    EXPECT_EQ(rec[1], 0.0);
    EXPECT_EQ(rec[2], 1.0);
    EXPECT_EQ(rec[3], 1.0);
    EXPECT_EQ(rec[4], 0.0);
    symUduSolve(2, 1, 1, A, b, piv);
    EXPECT_DOUBLE_EQ(b[0], 1.0);
    EXPECT_DOUBLE_EQ(b[1], -1.0);
}

// Both diagonal entries are zero, so no single pivot works and the rows are taken as one 2 x 2
// block, marked by a negative entry in both places of piv. The matrix swaps components, so (3, 5)
// solves to (5, 3).
TEST(Ldlt, TwoByTwoPivot) {
    double A[3] = {0, 1, 0}, rec[5], b[2] = {3, 5};
    int32_t piv[2];
    EXPECT_EQ(zududec(2, 1e-12, rec, A, piv), 0);
    EXPECT_EQ(piv[0], -1);
    EXPECT_EQ(piv[1], -1);
    EXPECT_DOUBLE_EQ(rec[0], -1.0);
    EXPECT_EQ(rec[1], 0.0);
    EXPECT_EQ(rec[2], 1.0);
    EXPECT_EQ(rec[3], 1.0);
    symUduSolve(2, 1, 1, A, b, piv);
    EXPECT_DOUBLE_EQ(b[0], 5.0);
    EXPECT_DOUBLE_EQ(b[1], 3.0);
}

TEST(Ldlt, NullPivotsAndScaledDeterminant) {
    // Row 1 is zero throughout, which gives nullity 1. rec may be null when only the nullity is
    // wanted.
    double Z[6] = {1, 0, 0, 2, 0, 3};
    int32_t piv[3];
    EXPECT_EQ(zududec(3, 1e-12, nullptr, Z, piv), 1);
    double one[1] = {5};
    EXPECT_EQ(zududec(1, 1e-12, nullptr, one, piv), 0);
    EXPECT_EQ(piv[0], 0);
    one[0] = 5;
    // A pivot equal to the tolerance already counts as null.
    EXPECT_EQ(zududec(1, 5.0, nullptr, one, piv), 1);
    double D[3] = {12345, 0, 1}, rec[5];
    zududec(2, 1e-12, rec, D, piv);
    // 12345 is stored as 1.2345 times 10^4.
    EXPECT_DOUBLE_EQ(rec[0], 1.2345);
    EXPECT_EQ(rec[1], 4.0);
}

// Random symmetric indefinite matrices, two right-hand sides at once.
TEST(Ldlt, SolvesIndefiniteSystems) {
    for (uint32_t seed = 1; seed <= 6; seed++) {
        const int n = 7;
        std::vector<double> R = randomMatrix(n, n, seed), D(n * n);
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++) D[i * n + j] = R[i * n + j] + R[j * n + i];
        std::vector<double> A = packSym(D, n), X = randomMatrix(n, 2, seed + 10), B(2 * n, 0.0);
        for (int i = 0; i < n; i++)
            for (int c = 0; c < 2; c++)
                for (int k = 0; k < n; k++) B[i * 2 + c] += D[i * n + k] * X[k * 2 + c];
        std::vector<int32_t> piv(n);
        double rec[5];
        ASSERT_EQ(zududec(n, 1e-15, rec, A.data(), piv.data()), 0);
        symUduSolve(n, 2, 2, A.data(), B.data(), piv.data());
        for (int i = 0; i < 2 * n; i++) EXPECT_NEAR(B[i], X[i], 1e-11) << seed;
        EXPECT_EQ(rec[2] + rec[3] + rec[4], n);
#ifdef QOB_ORACLE
        std::vector<double> ev = lapackEigenvalues(D, n);
        int neg = 0;
        for (double e : ev) neg += e < 0;
        // By Sylvester's law of inertia the negative pivots are as many as the negative
        // eigenvalues.
        EXPECT_EQ(rec[3], neg) << seed;
#endif
    }
}
