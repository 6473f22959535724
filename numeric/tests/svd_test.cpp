// Singular value decomposition: reconstruction, order and sign rules,
// LAPACK's singular values as oracle.
#include "numeric/svd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/headless/headless.h"
#include "linalg_fixtures.h"

// A = U diag(w) V' and the orthogonality of U's and V's columns.
static void expectDecomposes(const std::vector<double> &A0, const std::vector<double> &U, const std::vector<double> &V,
                             const std::vector<double> &w, int m, int n, double tol) {
    for (int i = 0; i < m; i++)
        for (int j = 0; j < n; j++) {
            double s = 0;
            for (int k = 0; k < n; k++) s += U[i * n + k] * w[k] * V[j * n + k];
            EXPECT_NEAR(s, A0[i * n + j], tol);
        }
    for (int a = 0; a < n; a++)
        for (int b = 0; b < n; b++) {
            double su = 0, sv = 0;
            for (int i = 0; i < m; i++) su += U[i * n + a] * U[i * n + b];
            for (int i = 0; i < n; i++) sv += V[i * n + a] * V[i * n + b];
            if (w[a] > 0 && w[b] > 0) {
                EXPECT_NEAR(su, a == b ? 1.0 : 0.0, 1e-13);
            }
            EXPECT_NEAR(sv, a == b ? 1.0 : 0.0, 1e-13);
        }
    for (int k = 0; k + 1 < n; k++) EXPECT_GE(w[k], w[k + 1]);
}

TEST(Svd, OrthogonalColumnsExample) {
    // Columns of norms 2 and 5, orthogonal.
    std::vector<double> A = {2, 0, 0, 3, 0, 4}, A0 = A, V(4), w(2), rv1(2);
    ASSERT_EQ(matSvd(3, 2, A.data(), V.data(), w.data(), rv1.data()), 0);
    EXPECT_NEAR(w[0], 5.0, 1e-14);
    EXPECT_NEAR(w[1], 2.0, 1e-14);
    // Sign rule: column sums of U and V together are positive.
    for (int k = 0; k < 2; k++) {
        double s = 0;
        for (int i = 0; i < 3; i++) s += A[i * 2 + k];
        s += V[k] + V[2 + k];
        EXPECT_GT(s, 0.0);
    }
    expectDecomposes(A0, A, V, w, 3, 2, 1e-14);
}

TEST(Svd, VInPlaceOfA) {
    std::vector<double> A = randomMatrix(4, 4, 3), B = A, V(16), w(4), w2(4), rv1(4);
    ASSERT_EQ(matSvd(4, 4, A.data(), A.data(), w.data(), rv1.data()), 0);
    ASSERT_EQ(matSvd(4, 4, B.data(), V.data(), w2.data(), rv1.data()), 0);
    for (int i = 0; i < 4; i++) EXPECT_NEAR(w[i], w2[i], 1e-14);
    for (int i = 0; i < 16; i++) EXPECT_NEAR(std::fabs(A[i]), std::fabs(V[i]), 1e-13);
}

TEST(Svd, RandomHilbertAndNearSingular) {
    struct Case {
        std::vector<double> a;
        int m, n;
    };
    std::vector<double> ns = randomMatrix(8, 5, 4);
    for (int i = 0; i < 8; i++) ns[i * 5 + 4] = ns[i * 5 + 0] + 1e-12 * ns[i * 5 + 1];
    std::vector<Case> cases = {{randomMatrix(9, 6, 1), 9, 6}, {hilbert(8), 8, 8}, {ns, 8, 5}};
    for (const Case &c : cases) {
        std::vector<double> A = c.a, V(c.n * c.n), w(c.n), rv1(c.n);
        ASSERT_EQ(matSvd(c.m, c.n, A.data(), V.data(), w.data(), rv1.data()), 0);
        expectDecomposes(c.a, A, V, w, c.m, c.n, 1e-13);
#ifdef QOB_ORACLE
        std::vector<double> ref = lapackSingularValues(c.a, c.m, c.n);
        for (int k = 0; k < c.n; k++) EXPECT_NEAR(w[k], ref[k], 1e-14 * ref[0]) << k;
#endif
    }
}

TEST(Svd, DriverWithQrPreStep) {
    for (int wantU = 0; wantU < 2; wantU++) {
        const int m = 40, n = 6;
        std::vector<double> A = randomMatrix(m, n, 7), A0 = A, V(n * n), w(n), rv1(n), R(n * n);
        ASSERT_EQ(
            matDwDecompose(wantU, m, n, 0, n, 0, n, 0.0, A.data(), nullptr, V.data(), w.data(), rv1.data(), R.data()),
            0);
        std::vector<double> B = A0, V2(n * n), w2(n), r2(n);
        ASSERT_EQ(matSvd(m, n, B.data(), V2.data(), w2.data(), r2.data()), 0);
        for (int k = 0; k < n; k++) EXPECT_NEAR(w[k], w2[k], 1e-13);
        if (wantU) expectDecomposes(A0, A, V, w, m, n, 1e-13);
    }
}

// Least squares by singular values: B is carried along as U'B.
TEST(Svd, RightHandSidesAreRotated) {
    const int m = 7, n = 3;
    std::vector<double> A = randomMatrix(m, n, 9), A0 = A, b(m), V(n * n), w(n), rv1(n);
    std::vector<double> c = {1, 2, -1};
    for (int i = 0; i < m; i++) b[i] = A0[i * n] * c[0] + A0[i * n + 1] * c[1] + A0[i * n + 2] * c[2];
    ASSERT_EQ(matDwDecompose(0, m, n, 1, n, 1, n, 0.0, A.data(), b.data(), V.data(), w.data(), rv1.data(), nullptr), 0);
    // x = V diag(1/w) (U'b)
    for (int j = 0; j < n; j++) {
        double x = 0;
        for (int k = 0; k < n; k++) x += V[j * n + k] * b[k] / w[k];
        EXPECT_NEAR(x, c[j], 1e-13);
    }
}

TEST(Svd, EscapeCancels) {
    std::vector<double> A = randomMatrix(30, 20, 2), V(400), w(20), rv1(20);
    headlessClearKeys();
    headlessQueueKey(27);
    EXPECT_EQ(matSvd(30, 20, A.data(), V.data(), w.data(), rv1.data()), 3);
    headlessClearKeys();
}
