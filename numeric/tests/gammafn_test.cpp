/*
 * Checks ln Gamma, Gamma, ln Beta and log(1 + x) against stored reference values, exact identities
 * and their refusal codes. ln Gamma and ln Beta report bad arguments through sentinel results,
 * whereas Gamma returns a code and writes a missing value. When QOB_ORACLE is defined, a further
 * test compares the first three with libRmath over wide grids.
 */
#include <gtest/gtest.h>
#include <math.h>
#ifdef QOB_ORACLE
#define MATHLIB_STANDALONE
#include <Rmath.h>
#endif

#include "numeric/gammafn.h"
#include "foundation/numtext.h"

// Reference values from libRmath (Debian r-mathlib), printed with %.17g.
// The rational fits and Stirling's series are good to a few ulps of
// max(1, |ln Gamma|); Gamma itself loses a few ulps per reduction step.

TEST(GammaFn, LogGammaAgainstReference) {
    // lgammafn(x)
    static const double cases[][2] = {
        {1e-08, 18.420680738180209},
        {0.10000000000000001, 2.252712651734206},
        {0.5, 0.57236494292470008},
        {1.3, -0.10817480950786047},
        {2.7000000000000002, 0.43482055365510458},
        {7.5, 7.5343642367587327},
        {14.999000000000001, 25.188546870546926},
        {15, 25.191221182738683},
        {33.299999999999997, 82.603723581654933},
        {1000, 5905.2204232091808},
        {100000000, 1742068066.1038349},
    };
    // The tolerance is relative for large values but absolute below 1, since ln Gamma passes
    // through zero at 1 and 2, where a relative bound would shrink to nothing.
    for (auto &c : cases) EXPECT_NEAR(probLogGamma(c[0]), c[1], 2e-15 * fmax(1, fabs(c[1]))) << c[0];
}

TEST(GammaFn, GammaAgainstReference) {
    // gammafn(x)
    static const double cases[][2] = {
        {-170.5, -3.3127395215385684e-308},
        {-2.5, -0.9453087204829419},
        {-0.5, -3.5449077018110322},
        {0.01, 99.432585119150602},
        {0.69999999999999996, 1.2980553326475579},
        {1.6000000000000001, 0.89351534928769027},
        {5, 24},
        {12.5, 136843365.46556622},
        {40.200000000000003, 4.2572223092576804e+46},
        {171, 7.2574156153088822e+306},
    };
    // Gamma is judged by relative error alone, as the results run from about 1e-308 to 1e306.
    for (auto &c : cases) {
        double g;
        ASSERT_EQ(probGamma(c[0], &g), 0) << c[0];
        EXPECT_NEAR(g, c[1], fabs(c[1]) * 2e-13) << c[0];
    }
}

TEST(GammaFn, LogBetaAgainstReference) {
    // lbeta(a, b)
    static const double cases[][3] = {
        {0.10000000000000001, 0.5, 2.4268437365896709},
        {0.10000000000000001, 3, 2.1584847490202885},
        {0.10000000000000001, 50, 1.8624127456700046},
        {1, 0.5, 0.69314718055994529},
        {1, 3, -1.0986122886681098},
        {1, 50, -3.912023005428146},
        {20, 0.5, -0.91925184440660423},
        {20, 3, -8.4381499840757854},
        {20, 50, -42.284920190183215},
        {300, 0.5, -2.2791096279296341},
        {300, 3, -16.42817257622},
        {300, 50, -144.49900270359035},
    };
    for (auto &c : cases)
        EXPECT_NEAR(probLogBeta(c[0], c[1]), c[2], 2e-14 * fmax(1, fabs(c[2]))) << c[0] << " " << c[1];
}

TEST(GammaFn, SentinelsAndExactValues) {
    EXPECT_EQ(probLogGamma(1), 0);
    EXPECT_EQ(probLogGamma(2), 0);
    // Equality is exact, so the function must reach ln sqrt(pi) = 0.57236... by this same
    // subtraction.
    EXPECT_EQ(probLogGamma(0.5), log(2.0) - 0.12078223763524522);
    // For positive x, ln Gamma never falls below about -0.122, so -99 cannot be mistaken for a
    // result. The sentinel of ln Beta is +99, with the opposite sign.
    EXPECT_EQ(probLogGamma(0), -99);
    EXPECT_EQ(probLogGamma(-3.5), -99);
    EXPECT_EQ(probLogGamma(numMissingValue()), -99);
    EXPECT_EQ(probLogBeta(0, 2), 99);
    EXPECT_EQ(probLogBeta(1, 1), 0);
    EXPECT_NEAR(probLogBeta(20, 0.5), probLogGamma(20) + probLogGamma(0.5) - probLogGamma(20.5), 1e-14);
    double g;
    EXPECT_EQ(probGamma(5, &g), 0);
    EXPECT_NEAR(g, 24, 1e-13);
    EXPECT_EQ(probGamma(-0.5, &g), 0);
    EXPECT_NEAR(g, -2 * sqrt(3.141592653589793), 1e-14);
    // 0, -2 and -171 are poles, and Gamma(172) = 171!, about 1.24e309, exceeds the largest double.
    // All four give code 1 and a missing value.
    for (double x : {0.0, -2.0, 172.0, -171.0}) {
        EXPECT_EQ(probGamma(x, &g), 1) << x;
        EXPECT_TRUE(numIsMissing(g));
    }
    EXPECT_EQ(probGamma(171, &g), 0);
    EXPECT_NEAR(g, 7.2574156153088822e306, 1e294);
    EXPECT_EQ(probGamma(-170.5, &g), 0);
    EXPECT_LT(g, 0);
    // The series stops at x^8: its truncation error is about x^9/9.
    EXPECT_NEAR(probLog1p(0.03125), log1p(0.03125), pow(0.03125, 9) / 9 * 1.2);
    EXPECT_NEAR(probLog1p(0.0312501), log1p(0.0312501), 1.2e-16);  // log(1 + x) rounds 1 + x
    // Forming 1 + x first would lose about 1e-17 here, far more than the 1e-26 allowed, so small
    // arguments need the series.
    EXPECT_NEAR(probLog1p(-1e-10), -1.00000000005e-10, 1e-26);
}

#ifdef QOB_ORACLE
TEST(GammaFn, DenseGridAgainstOracle) {
    // Steps grow by a factor, covering twelve decades evenly.
    for (double x = 1e-6; x < 1e6; x *= 1.013)
        ASSERT_NEAR(probLogGamma(x), lgammafn(x), 2e-15 * fmax(1, fabs(lgammafn(x)))) << x;
    for (double x = -170.3; x < 171.5; x += 0.0931) {
        if (x < 0 && fabs(x - round(x)) < 1e-3) continue;  // next to a pole both lose their digits
        double g;
        ASSERT_EQ(probGamma(x, &g), 0) << x;
        // exp of ln Gamma carries its rounding, about |ln Gamma| ulps.
        ASSERT_NEAR(g, gammafn(x), fabs(gammafn(x)) * (2e-13 + 2e-14 * fabs(lgammafn(x)))) << x;
    }
    for (double a = 0.01; a < 1e5; a *= 1.7)
        for (double b = 0.01; b < 1e5; b *= 1.7)
            ASSERT_NEAR(probLogBeta(a, b), lbeta(a, b), 2e-14 * fmax(1, fabs(lbeta(a, b)))) << a << " " << b;
}
#endif
