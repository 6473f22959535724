// NIST StRD linear regressions Norris (straight line) and Pontius
// (quadratic), fitted the way the fitting core does it: the crossproduct
// [X 1 y]'[X 1 y] accumulated row by row with symRank1Update, then the
// predictor pivots swept. Coefficients stand in the response row, the
// residual sum of squares in its corner, and the swept predictor block is
// (X'X)^-1, whose diagonal times s^2 gives the squared standard deviations.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "numeric/matrix.h"
#include "numeric/sweep.h"
#include "data/norris.h"
#include "data/pontius.h"

struct StrdFit {
    std::vector<double> beta, sd;  // intercept first
    double residualSd;
};

// rows holds the predictor values of each row (without the intercept).
static StrdFit sweepFit(const std::vector<std::vector<double>> &rows, const std::vector<double> &y) {
    const int32_t k = (int32_t)rows[0].size(), n = k + 2, ic = k, iy = k + 1;
    std::vector<double> A(n * (n + 1) / 2, 0.0), v(n), work(n);
    for (size_t r = 0; r < rows.size(); r++) {
        for (int32_t j = 0; j < k; j++) v[j] = rows[r][j];
        v[ic] = 1.0;
        v[iy] = y[r];
        EXPECT_EQ(symRank1Update(v.data(), n, 1.0, A.data()), 1);
    }
    std::string flags(n, '0');
    symSweep(A.data(), ic, n, flags.data(), work.data(), 1e-30);
    for (int32_t j = 0; j < k; j++) symSweep(A.data(), j, n, flags.data(), work.data(), 1e-30);
    EXPECT_EQ(flags, std::string(k + 1, '1') + "0");
    StrdFit f;
    double s2 = A[symIndex(iy, iy)] / (double)(rows.size() - (k + 1));
    f.residualSd = std::sqrt(s2);
    f.beta.push_back(A[symIndex(iy, ic)]);
    f.sd.push_back(std::sqrt(A[symIndex(ic, ic)] * s2));
    for (int32_t j = 0; j < k; j++) {
        f.beta.push_back(A[symIndex(iy, j)]);
        f.sd.push_back(std::sqrt(A[symIndex(j, j)] * s2));
    }
    return f;
}

static double relErr(double got, double want) { return std::fabs(got / want - 1.0); }

// Tolerances. Sweeping on the diagonal is insensitive to the scale of a
// column, so the raw condition of X'X (1e6 for Norris, 1e24 for Pontius,
// from the spread of 1, x and x^2) does not count; the scaled condition of
// X does (NIST gives 2.8 for Norris and 18.4 for Pontius), costing at most
// three digits. What costs more is cancellation: the residual sum of
// squares is the small remainder of sum(y^2), 2e-6 of it for Norris and
// 2e-8 for Pontius, so it keeps about 10 and 8 of the 16 digits, and the
// residual SD and every SD (all scaled by it) inherit that error. Hence:
// coefficients to 1e-10 in both sets, SDs to 1e-9 (Norris) and 1e-7
// (Pontius).
TEST(StrdRegression, Norris) {
    std::vector<std::vector<double>> X;
    std::vector<double> y;
    for (int r = 0; r < norrisRows; r++) {
        X.push_back({norrisData[r][1]});
        y.push_back(norrisData[r][0]);
    }
    StrdFit f = sweepFit(X, y);
    for (int j = 0; j < 2; j++) {
        EXPECT_LT(relErr(f.beta[j], norrisBeta[j]), 1e-10) << j;
        EXPECT_LT(relErr(f.sd[j], norrisBetaSd[j]), 1e-9) << j;
    }
    EXPECT_LT(relErr(f.residualSd, norrisResidualSd), 1e-9);
}

TEST(StrdRegression, PontiusQuadratic) {
    std::vector<std::vector<double>> X;
    std::vector<double> y;
    for (int r = 0; r < pontiusRows; r++) {
        double x = pontiusData[r][1];
        X.push_back({x, x * x});
        y.push_back(pontiusData[r][0]);
    }
    StrdFit f = sweepFit(X, y);
    for (int j = 0; j < 3; j++) {
        EXPECT_LT(relErr(f.beta[j], pontiusBeta[j]), 1e-10) << j;
        EXPECT_LT(relErr(f.sd[j], pontiusBetaSd[j]), 1e-7) << j;
    }
    EXPECT_LT(relErr(f.residualSd, pontiusResidualSd), 1e-7);
}
