#include <gtest/gtest.h>
#include <math.h>
#ifdef QOB_ORACLE
#define MATHLIB_STANDALONE
#include <Rmath.h>
#endif

#include "numeric/normal.h"
#include "foundation/numtext.h"

// Reference values from libRmath 4.x (Debian r-mathlib), printed with %.17g.
// Cody's erfc is accurate to a few ulps, but exp(-y*y) is taken whole, so
// the relative error of the lower tail grows like x^2 ulps.
static double normalTol(double x) { return 4e-16 * (4 + x * x); }

TEST(Normal, DistributionAgainstReference) {
    // pnorm(x, 0, 1, 1, 0)
    static const double cases[][2] = {
        {-37.5, 4.6053530095819552e-308},
        {-20, 2.7536241186062337e-89},
        {-10, 7.6198530241605269e-24},
        {-5, 2.8665157187919391e-07},
        {-1.5, 0.066807201268858071},
        {-0.29999999999999999, 0.38208857781104733},
        {0, 0.5},
        {0.40000000000000002, 0.65542174161032418},
        {1.959963984540054, 0.97499999999999998},
        {3, 0.9986501019683699},
        {6, 0.9999999990134123},
        {8.5, 1},
    };
    for (auto &c : cases) EXPECT_NEAR(probNormal(c[0]), c[1], c[1] * normalTol(c[0])) << c[0];
}

TEST(Normal, QuantileAgainstReference) {
    // qnorm(p, 0, 1, 1, 0); the rational forms are good to about 1e-15.
    static const double cases[][2] = {
        {9.9999999999999998e-17, -8.2220822161304348},
        {1e-10, -6.3613409024040557},
        {1.0000000000000001e-05, -4.2648907939228256},
        {0.01, -2.3263478740408408},
        {0.0100001, -2.3263441220135994},
        {0.20000000000000001, -0.84162123357291418},
        {0.5, 0},
        {0.97499999999999998, 1.9599639845400536},
        {0.999, 3.0902323061678132},
        {0.99999999999900002, 7.0344869100478356},
    };
    for (auto &c : cases) EXPECT_NEAR(quantileNormal(c[0]), c[1], 1e-14 * fmax(1, fabs(c[1]))) << c[0];
}

TEST(Normal, ErrorFunctionEdges) {
    EXPECT_EQ(probErf(0), 0);
    EXPECT_EQ(probErfc(0), 1);
    for (double x : {0.2, 0.46875, 1.0, 4.0, 6.0}) EXPECT_EQ(probErf(-x), -probErf(x));
    EXPECT_DOUBLE_EQ(probErfc(-3), 2 - probErfc(3));
    EXPECT_EQ(probErfc(27), 0);
    EXPECT_GT(probErfc(26.6), 0);
    // erf(0.5) = 0.5204998778130465 (Abramowitz and Stegun table 7.1).
    EXPECT_NEAR(probErf(0.5), 0.5204998778130465, 2e-16);
}

TEST(Normal, CutOffsAndClamps) {
    EXPECT_EQ(probNormal(9.0000001), 1);
    EXPECT_EQ(probNormal(9), 1);
    EXPECT_EQ(probNormal(-38.0001), 0);
    EXPECT_EQ(probNormal(numMissingValue()), 0);
    EXPECT_GT(probNormal(-37.5), 0);
    EXPECT_LT(probNormal(-37.5), 1e-300);
    EXPECT_EQ(quantileNormal(1e-17), -8.222082216130435);
    EXPECT_EQ(quantileNormal(0), -8.222082216130435);
    EXPECT_EQ(quantileNormal(numMissingValue()), -8.222082216130435);
    EXPECT_EQ(quantileNormal(1), 7.941345326170997);
    double z = quantileNormal(0.5);
    EXPECT_EQ(z, 0);
    EXPECT_TRUE(signbit(z));
    EXPECT_EQ(probNormalTable(1.3), probNormal(1.3));
}

TEST(Normal, QuantileInvertsDistribution) {
    for (double p = 1e-15; p < 1; p = p < 0.5 ? p * 1.7 : 1 - (1 - p) / 1.7) {
        if (1 - p < 1e-14) break;
        double q = p <= 0.5 ? p : 1 - p;
        double back = probNormal(quantileNormal(p));
        EXPECT_NEAR(back <= 0.5 ? back : 1 - back, q, q * 1e-13) << p;
    }
}

#ifdef QOB_ORACLE
TEST(Normal, DenseGridAgainstOracle) {
    for (double x = -37.5; x <= 9; x += 0.0137)
        ASSERT_NEAR(probNormal(x), pnorm(x, 0, 1, 1, 0), pnorm(x, 0, 1, 1, 0) * normalTol(x)) << x;
    for (double p = 1e-16; p < 0.5; p *= 1.05) {
        ASSERT_NEAR(quantileNormal(p), qnorm(p, 0, 1, 1, 0), 1e-14 * fabs(qnorm(p, 0, 1, 1, 0))) << p;
        if (p >= 1e-15) {  // above 1 - 1e-15 the quantile is clamped
            ASSERT_NEAR(quantileNormal(1 - p), qnorm(1 - p, 0, 1, 1, 0), 1e-14 * fmax(1, qnorm(1 - p, 0, 1, 1, 0)))
                << p;
        }
    }
}
#endif
