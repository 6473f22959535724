// LU, Gram-Schmidt and the two Householder QR factorisations.
#include "numeric/factor.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/headless/headless.h"
#include "linalg_fixtures.h"

// B is built as A0 X from a known X, so the solver, which writes its solution over B, must give X
// back for both right-hand sides at once.
TEST(Factor, LuSolvesAndRefusesSingular) {
    const int n = 5, m = 2;
    std::vector<double> A = randomMatrix(n, n, 11), A0 = A, X = randomMatrix(n, m, 12), B(n * m, 0.0);
    for (int i = 0; i < n; i++)
        for (int c = 0; c < m; c++)
            for (int k = 0; k < n; k++) B[i * m + c] += A0[i * n + k] * X[k * m + c];
    std::vector<char> work(26 * n);
    ASSERT_EQ(matLuSolve(A.data(), B.data(), n, m, work.data(), 0), 0);
    for (int i = 0; i < n * m; i++) EXPECT_NEAR(B[i], X[i], 1e-12);
    // The second row is zero, so elimination meets a zero pivot. The 1 x 1 zero matrix below must
    // be refused with code 3 in particular.
    double Z[4] = {1, 2, 0, 0}, b[2] = {1, 1};
    EXPECT_NE(matLuSolve(Z, b, 2, 1, work.data(), 0), 0);
    double z1 = 0, one = 1;
    EXPECT_EQ(matLuSolve(&z1, &one, 1, 1, work.data(), 0), 3);
}

TEST(Factor, LuDeterminant) {
    double B[1];
    // Its first pivot needs a row interchange, so the parity counts.
    double C[9] = {0, 2, 1, 3, 1, 0, 1, 1, 4};
    // det C = 0(4-0) - 2(12-0) + 1(3-1) = -22
    std::vector<char> work(26 * 3);
    // The right-hand side is only a dummy: mode 0 leaves the factors in C and its records in work,
    // and mode 2 reads the determinant from them. Neither may be changed between the two calls.
    double rhs[3] = {0, 0, 0};
    ASSERT_EQ(matLuSolve(C, rhs, 3, 1, work.data(), 0), 0);
    EXPECT_EQ(matLuSolve(C, B, 3, 1, work.data(), 2), 0);
    EXPECT_NEAR(B[0], -22.0, 1e-12);
    double H[4] = {1e200, 0, 0, 1};
    matLuSolve(H, rhs, 2, 1, work.data(), 0);
    // The determinant, 1e200, would still fit a double, yet the answer is code 100 and a value
    // just under the largest double. A caller has to look at the code before using B[0].
    EXPECT_EQ(matLuSolve(H, B, 2, 1, work.data(), 2), 100);
    EXPECT_EQ(B[0], 1.7976931348623155e308);
}

TEST(Factor, GramSchmidt) {
    // The vectors lie one after another, three entries each, so this is (1, 2, 2) twice. The first
    // has length 3 and becomes (1/3, 2/3, 2/3); nothing is left of the second, which is set to
    // zero.
    double A[6] = {1, 2, 2, 1, 2, 2};
    EXPECT_EQ(matGramSchmidt(A, 3, 2), 1);
    EXPECT_NEAR(A[0], 1.0 / 3, 1e-15);
    EXPECT_EQ(A[3], 0.0);
    EXPECT_EQ(A[5], 0.0);
    double B[2] = {1, 1e-8};  // squared norm 1 + 1e-16: left unscaled
    matGramSchmidt(B, 2, 1);
    EXPECT_EQ(B[0], 1.0);
}

TEST(Factor, HouseholderVectorExample) {
    double x[3] = {0, 3, 4}, beta, rdiag;
    ASSERT_EQ(matHouseholderVector(x, &beta, &rdiag, 0, 1, 3), 0);
    // Dividing x by its largest entry gives (0, 0.75, 1) of length 1.25, and subtracting that from
    // the first entry gives v = (-1.25, 0.75, 1). beta is v'v / 2 = 3.125 / 2 = 1.5625. Then v'x =
    // 6.25 and x - (6.25 / 1.5625) v = (5, 0, 0), which is rdiag.
    EXPECT_DOUBLE_EQ(x[0], -1.25);
    EXPECT_DOUBLE_EQ(beta, 1.5625);
    EXPECT_DOUBLE_EQ(rdiag, 5.0);
}

// A = Q (R over 0) and Q'Q = I on random and Hilbert matrices; the
// least-squares solution of an exactly consistent system is recovered.
TEST(Factor, HouseholderQrReconstructs) {
    // Pass 0 uses the Hilbert matrix, pass 1 a random one.
    for (int which = 0; which < 2; which++) {
        const int m = 7, n = 4;
        std::vector<double> A = which ? randomMatrix(m, n, 5) : std::vector<double>(m * n);
        if (!which)
            for (int i = 0; i < m; i++)
                for (int j = 0; j < n; j++) A[i * n + j] = 1.0 / (i + j + 1);
        std::vector<double> A0 = A, Q(m * m), beta(n), rd(n), b(m, 0.0), c = {1, -2, 3, 0.5};
        for (int i = 0; i < m; i++)
            for (int j = 0; j < n; j++) b[i] += A0[i * n + j] * c[j];
        ASSERT_EQ(matQrHouseholder(A.data(), Q.data(), beta.data(), rd.data(), b.data(), m, n), 0);
        for (int i = 0; i < m; i++)
            for (int j = 0; j < n; j++) {
                double s = 0;
                // R is split in storage: its diagonal is in rd and the part above it in A, so A's
                // own diagonal must not be read as R.
                for (int k = 0; k <= j; k++) s += Q[i * m + k] * (k == j ? rd[j] : A[k * n + j]);
                EXPECT_NEAR(s, A0[i * n + j], 1e-14);
            }
        for (int i = 0; i < m; i++)
            for (int j = 0; j < m; j++) {
                double s = 0;
                for (int k = 0; k < m; k++) s += Q[k * m + i] * Q[k * m + j];
                EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-14);
            }
        // The solution error grows with the condition number, so the Hilbert case gets 1e-9, while
        // the reconstruction above holds to 1e-14 for both matrices.
        for (int j = 0; j < n; j++) EXPECT_NEAR(b[j], c[j], which ? 1e-13 : 1e-9);
    }
}

TEST(Factor, HouseholderQrCancelAndZeroColumn) {
    std::vector<double> A = randomMatrix(6, 3, 1), beta(3), rd(3);
    headlessClearKeys();
    // Key 27 is Escape, which makes the factorisation stop with code 3. The queue is cleared
    // before and after so that no leftover key reaches this call or a later one.
    headlessQueueKey(27);
    EXPECT_EQ(matQrHouseholder(A.data(), nullptr, beta.data(), rd.data(), nullptr, 6, 3), 3);
    headlessClearKeys();
    double Z[6] = {0, 1, 0, 1, 0, 1};
    EXPECT_EQ(matQrHouseholder(Z, nullptr, beta.data(), rd.data(), nullptr, 3, 2), 1);
}

TEST(Factor, PivotedQrRankAndOrder) {
    // Second column twice the first: one deficient column, zero diagonal.
    double A[8] = {1, 2, 2, 4, 3, 6, 4, 8}, rd[2], work[2];
    EXPECT_EQ(matQrPivoted(4, 2, 0, 2, 0, nullptr, 1e-6, A, nullptr, rd, work), 1);
    EXPECT_EQ(rd[1], 0.0);
    // 30 = 1 + 4 + 9 + 16 is the squared norm of the first column. The second has 120, so with a
    // null order the longer column is not moved to the front.
    EXPECT_NEAR(std::fabs(rd[0]), std::sqrt(30.0), 1e-14);

    std::vector<double> B = randomMatrix(5, 3, 2), w3(3), r3(3);
    // On input a 1 asks for that column to be taken first; on return order holds zero-based column
    // numbers. The flag 2 further down is refused with -1.
    int32_t order[3] = {0, 1, 0};
    std::vector<double> B0 = B;
    EXPECT_EQ(matQrPivoted(5, 3, 0, 3, 0, order, 0.0, B.data(), nullptr, r3.data(), w3.data()), 0);
    EXPECT_EQ(order[0], 1);
    double norm1 = 0;
    for (int i = 0; i < 5; i++) norm1 += B0[i * 3 + 1] * B0[i * 3 + 1];
    EXPECT_NEAR(std::fabs(r3[0]), std::sqrt(norm1), 1e-14);
    int32_t bad[3] = {0, 2, 0};
    EXPECT_EQ(matQrPivoted(5, 3, 0, 3, 0, bad, 0.0, B0.data(), nullptr, r3.data(), w3.data()), -1);
}

TEST(Factor, QrApplyFormsQAndProjects) {
    const int m = 6, n = 3;
    std::vector<double> A = randomMatrix(m, n, 8), A0 = A, rd(n), work(m);
    ASSERT_EQ(matQrPivoted(m, n, 0, n, 0, nullptr, 0.0, A.data(), nullptr, rd.data(), work.data()), 0);
    // R has to be copied out now, because mode 1 later overwrites A with Q. For the same reason
    // modes 3 and 4, which need the reflectors in A, run before it.
    std::vector<double> R(n * n, 0.0);
    for (int i = 0; i < n; i++)
        for (int j = i; j < n; j++) R[i * n + j] = i == j ? rd[i] : A[i * n + j];
    // Q'A0 has R on top and zeros below.
    std::vector<double> B = A0;
    matQrApply(3, m, n, n, n, n, A.data(), B.data(), work.data());
    for (int i = 0; i < m; i++)
        for (int j = 0; j < n; j++) EXPECT_NEAR(B[i * n + j], i < n ? R[i * n + j] : 0.0, 1e-14);
    // Q times (R over 0) gives back A0.
    matQrApply(4, m, n, n, n, n, A.data(), B.data(), work.data());
    for (int i = 0; i < m * n; i++) EXPECT_NEAR(B[i], A0[i], 1e-14);
    // Forms the first n columns of Q in A, so Q times the saved R must give A0 again.
    ASSERT_EQ(matQrApply(1, m, n, 0, n, 0, A.data(), nullptr, work.data()), 0);
    for (int i = 0; i < m; i++)
        for (int j = 0; j < n; j++) {
            double s = 0;
            for (int k = 0; k < n; k++) s += A[i * n + k] * R[k * n + j];
            EXPECT_NEAR(s, A0[i * n + j], 1e-14);
        }
    EXPECT_EQ(matQrApply(9, m, n, 0, n, 0, A.data(), nullptr, work.data()), 0);
    EXPECT_EQ(matQrApply(2, m, n, 0, n, 0, A.data(), nullptr, work.data()), -1);
}
