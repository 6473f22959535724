// Symmetric eigen decomposition: order and sign rules, A v = lambda v,
// LAPACK's eigenvalues as oracle.
#include "numeric/eigen.h"

#include <gtest/gtest.h>

#include <vector>

#include "linalg_fixtures.h"

// Vector k occupies vectors[k * n] to vectors[k * n + n - 1] and belongs to values[k]. All n
// values are kept even when fewer vectors are asked for.
struct EigenRun {
    std::vector<double> values, vectors;
    int32_t rc;
};

// Only the lower triangle of dense reaches the solver, because packSym drops the rest. m is the
// number of vectors wanted; with m = 0 a null pointer is passed in their place.
static EigenRun runEigen(const std::vector<double> &dense, int n, int m) {
    std::vector<double> S = packSym(dense, n);
    std::vector<char> work(66 * n + 16);
    EigenRun r{std::vector<double>(n), std::vector<double>(m * n), 0};
    r.rc = symEigen(n, S.data(), r.values.data(), m, m ? r.vectors.data() : nullptr, work.data());
    return r;
}

// Multiplies D by each vector and compares with lambda v. This reads both triangles of D, so D
// must be fully symmetric, unlike the input of runEigen.
static void expectEigenpairs(const std::vector<double> &D, const EigenRun &r, int n, int m, double tol) {
    for (int k = 0; k < m; k++) {
        const double *v = &r.vectors[k * n];
        double len = 0, sum = 0;
        for (int i = 0; i < n; i++) {
            double s = 0;
            for (int j = 0; j < n; j++) s += D[i * n + j] * v[j];
            EXPECT_NEAR(s, r.values[k] * v[i], tol) << k;
            len += v[i] * v[i];
            sum += v[i];
        }
        EXPECT_NEAR(len, 1.0, 1e-13);
        // The sign rule makes the components sum to zero or more. The small slack admits vectors
        // whose sum is zero up to rounding, such as (1, -1)/sqrt(2).
        EXPECT_GE(sum, -1e-12);
    }
    // Descending order is checked over all n values, not just the m that have vectors.
    for (int k = 0; k + 1 < n; k++) EXPECT_GE(r.values[k], r.values[k + 1]);
}

TEST(Eigen, TwoByTwoExample) {
    EigenRun r = runEigen({2, 1, 1, 2}, 2, 2);
    ASSERT_EQ(r.rc, 0);
    EXPECT_NEAR(r.values[0], 3.0, 1e-15);
    EXPECT_NEAR(r.values[1], 1.0, 1e-15);
    EXPECT_NEAR(r.vectors[0], std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(r.vectors[1], std::sqrt(0.5), 1e-15);
    // The second vector is (1, -1)/sqrt(2) up to sign. Its components sum to zero, so the sign
    // rule cannot settle the sign and only magnitudes and the sum are checked.
    EXPECT_NEAR(std::fabs(r.vectors[2]), std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(r.vectors[2] + r.vectors[3], 0.0, 1e-15);
}

TEST(Eigen, DiagonalAndOneByOne) {
    EigenRun r = runEigen({1, 0, 0, 0, 5, 0, 0, 0, 3}, 3, 3);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.values[0], 5.0);
    EXPECT_EQ(r.values[1], 3.0);
    EXPECT_EQ(r.values[2], 1.0);
    // The diagonal is 1, 5, 3, so the sorted values 5, 3, 1 take the unit vectors of positions 1,
    // 2 and 0.
    EXPECT_EQ(r.vectors[1], 1.0);
    EXPECT_EQ(r.vectors[3 + 2], 1.0);
    EXPECT_EQ(r.vectors[6 + 0], 1.0);
    EigenRun one = runEigen({5}, 1, 1);
    EXPECT_EQ(one.values[0], 5.0);
    EXPECT_EQ(one.vectors[0], 1.0);
    EigenRun none = runEigen({2, 1, 1, 2}, 2, 0);
    EXPECT_EQ(none.rc, 0);
    EXPECT_NEAR(none.values[0], 3.0, 1e-15);
}

TEST(Eigen, RandomHilbertAndRepeated) {
    std::vector<double> rep(36, 0.0);  // eigenvalues 2, 2, 2, 1, 1, 7 in a rotated basis
    {
        std::vector<double> Q = randomMatrix(6, 6, 3);
        // Orthonormalise Q's columns (Gram-Schmidt) and form Q diag Q'.
        for (int j = 0; j < 6; j++) {
            // Each projection is taken from the already reduced column j, and needs columns 0 to k
            // to have unit length, so normalising comes last in each pass.
            for (int k = 0; k < j; k++) {
                double d = 0;
                for (int i = 0; i < 6; i++) d += Q[i * 6 + j] * Q[i * 6 + k];
                for (int i = 0; i < 6; i++) Q[i * 6 + j] -= d * Q[i * 6 + k];
            }
            double s = 0;
            for (int i = 0; i < 6; i++) s += Q[i * 6 + j] * Q[i * 6 + j];
            for (int i = 0; i < 6; i++) Q[i * 6 + j] /= std::sqrt(s);
        }
        double lam[6] = {2, 2, 2, 1, 1, 7};
        for (int i = 0; i < 6; i++)
            for (int j = 0; j < 6; j++)
                for (int k = 0; k < 6; k++) rep[i * 6 + j] += Q[i * 6 + k] * lam[k] * Q[j * 6 + k];
    }
    std::vector<std::pair<std::vector<double>, int>> cases = {
        {randomSpd(12, 1), 12}, {randomMatrix(9, 9, 2), 9}, {hilbert(10), 10}, {rep, 6}};
    for (auto &c : cases) {
        int n = c.second;
        std::vector<double> D = c.first;
        // randomMatrix is not symmetric. Mirroring the upper triangle makes the packed input and
        // the D used in the residual check the same matrix.
        for (int i = 0; i < n; i++)
            for (int j = 0; j < i; j++) D[i * n + j] = D[j * n + i];
        EigenRun r = runEigen(D, n, n);
        ASSERT_EQ(r.rc, 0);
        // Values are sorted, so the largest magnitude sits at one end; an indefinite matrix may
        // have it at the last place.
        double scale = std::fabs(r.values[0]) + std::fabs(r.values[n - 1]);
        expectEigenpairs(D, r, n, n, 1e-13 * scale);
        // Vectors of a repeated value are orthogonal to each other.
        for (int a = 0; a < n; a++)
            for (int b = 0; b < a; b++) {
                double d = 0;
                for (int i = 0; i < n; i++) d += r.vectors[a * n + i] * r.vectors[b * n + i];
                EXPECT_NEAR(d, 0.0, 1e-10);
            }
#ifdef QOB_ORACLE
        std::vector<double> ref = lapackEigenvalues(D, n);
        // LAPACK returns ascending values, hence the reversed index.
        for (int k = 0; k < n; k++) EXPECT_NEAR(r.values[k], ref[n - 1 - k], 1e-14 * scale) << k;
#endif
    }
}

TEST(Eigen, LargestVectorsOnly) {
    std::vector<double> D = randomSpd(8, 5);
    EigenRun r = runEigen(D, 8, 3);
    ASSERT_EQ(r.rc, 0);
    expectEigenpairs(D, r, 8, 3, 1e-12);
}

TEST(Eigen, BisectionFallbackGivesTheSameValues) {
    const int n = 7;
    std::vector<double> D = randomSpd(n, 8), S = packSym(D, n), work(8 * n + n);
    symTridiagonalize(n, S.data(), work.data());
    std::vector<double> ql(n), bis(n);
    std::vector<int16_t> tags(n);
    // The first 3n doubles of work carry the tridiagonal form and the rest is scratch. They are
    // saved and put back so that bisection starts from the same input as the QL run.
    std::vector<double> copy(work.begin(), work.begin() + 3 * n);
    ASSERT_EQ(symEigenTridiagQl(n, work.data(), ql.data(), tags.data(), work.data() + 3 * n), 0);
    std::copy(copy.begin(), copy.end(), work.begin());
    // Success reads differently here: the QL routine returns 0, bisection the count n.
    ASSERT_EQ(symEigenBisect(n, n, 0, work.data(), bis.data(), tags.data(), work.data() + 3 * n), n);
    for (int k = 0; k < n; k++) EXPECT_NEAR(bis[k], ql[k], 1e-12 * ql[0]);
    EXPECT_EQ(work[2 * n], 2.0);
}
