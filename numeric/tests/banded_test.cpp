// Bordered banded LDL' solver and the spline band builders.
#include "numeric/banded.h"

#include <gtest/gtest.h>

#include <vector>

#include "numeric/factor.h"

TEST(Banded, TridiagonalFactorAndSolve) {
    double diag[3] = {2, 2, 2}, sub[2] = {-1, -1}, *bands[2] = {diag, sub}, y[3] = {1, 0, 1};
    zrbchol(bands, 3, 1, 1e-12);
    EXPECT_DOUBLE_EQ(diag[1], 1.5);
    EXPECT_NEAR(diag[2], 4.0 / 3, 1e-15);
    EXPECT_DOUBLE_EQ(sub[0], -0.5);
    EXPECT_NEAR(sub[1], -2.0 / 3, 1e-15);
    zrbchl2(bands, y, 3, 1);
    matBandBackSolve(bands, y, 3, 1);
    for (double v : y) EXPECT_NEAR(v, 1.0, 1e-15);
}

// With a border (1, 1, 1, 4) the Schur complement is 4 - 5 = -1, a
// negative pivot that the solver zeroes; 6 keeps the system definite.
TEST(Banded, BorderedEqualsDense) {
    double diag[3] = {2, 2, 2}, sub[2] = {-1, -1}, *bands[2] = {diag, sub};
    double brow[4] = {1, 1, 1, 6}, *border[1] = {brow};
    double dense[16] = {2, -1, 0, 1, -1, 2, -1, 1, 0, -1, 2, 1, 1, 1, 1, 6};
    double y[4] = {1, 2, 3, 4}, ref[4] = {1, 2, 3, 4};
    std::vector<char> work(26 * 4);
    ASSERT_EQ(matLuSolve(dense, ref, 4, 1, work.data(), 0), 0);
    zrbchol(bands, 3, 1, 1e-12);
    zoffbnd(4, 1, 1, border, bands);
    zrbchl2(bands, y, 3, 1);
    zbakp2(4, 1, y, border);
    zpbksub(bands, border, 1, y, 4, 1);
    for (int i = 0; i < 4; i++) EXPECT_NEAR(y[i], ref[i], 1e-14);
}

TEST(Banded, SingularPivotsGiveZeroComponents) {
    // Row 1 of the band is zero; the border row repeats row 0.
    double diag[3] = {2, 0, 3}, sub[2] = {0, 0}, *bands[2] = {diag, sub};
    double brow[4] = {2, 0, 0, 2}, *border[1] = {brow};
    double y[4] = {4, 5, 6, 4};
    zrbchol(bands, 3, 1, 1e-12);
    EXPECT_EQ(diag[1], 0.0);
    zoffbnd(4, 1, 1, border, bands);
    EXPECT_EQ(brow[3], 0.0);
    zrbchl2(bands, y, 3, 1);
    zbakp2(4, 1, y, border);
    zpbksub(bands, border, 1, y, 4, 1);
    EXPECT_DOUBLE_EQ(y[0], 2.0);
    EXPECT_EQ(y[1], 0.0);
    EXPECT_DOUBLE_EQ(y[2], 2.0);
    EXPECT_EQ(y[3], 0.0);
    // Without a border a zero pivot also yields 0, not an infinity.
    double d2[2] = {1, 0}, s2[1] = {0}, *b2[2] = {d2, s2}, y2[2] = {3, 1};
    matBandBackSolve(b2, y2, 2, 1);
    EXPECT_EQ(y2[1], 0.0);
}

TEST(Banded, SplineBuilders) {
    double x[5] = {0, 1, 2, 3, 4}, y[5] = {0, 1, 4, 9, 16}, out[5];
    vecSplineSecondDiffs(out, 4, y, x, 1.5);
    for (int i = 1; i < 4; i++) EXPECT_DOUBLE_EQ(out[i], 3.0);
    double d[4] = {0}, s[4] = {0}, *bands[2] = {d, s};
    double xs[5] = {0, 1, 3, 4, 6};
    vecSplineBand(3, bands, xs, 0);
    EXPECT_DOUBLE_EQ(d[0], 2.0);
    EXPECT_NEAR(s[0], 2.0 / 3, 1e-15);
    EXPECT_DOUBLE_EQ(d[1], 2.0);
}
