#include <gtest/gtest.h>
#include <math.h>

#include "numeric/range.h"

// Quantiles against roots of R's ptukey and of the product-correlation
// integrals taken to 1e-12 or better (data/range_refs.R wrote
// data/range_refs.h); the searches are held to 1e-6 relative.
#include "data/range_refs.h"

static const double kRel = 1e-6;

TEST(RangeTable, QuantileOfTheRangeOfNormalValues) {
    double work[4], sigma = 1;
    for (auto &c : kRangeRefs) {
        double count = c[1];
        EXPECT_NEAR(quantileNormalRange(1, c[0], &sigma, &count, work), c[2], kRel * c[2]) << c[0] << " n " << c[1];
    }
}

TEST(RangeTable, StudentizedRangeQuantile) {
    double work[40], one = 1;
    for (auto &c : kTukeyRefs) {
        double count = c[1];
        EXPECT_NEAR(quantileTukeyKramer(1, c[0], c[2], &one, &count, work), c[3], kRel * c[3])
            << c[0] << " levels " << c[1] << " df " << c[2];
    }
    // An infinite df is the range of normal values itself.
    for (auto &c : kRangeRefs) {
        double count = c[1];
        EXPECT_NEAR(quantileTukeyKramer(1, c[0], INFINITY, &one, &count, work), c[2], kRel * c[2]) << c[0];
    }
}

TEST(RangeTable, ManyToOneQuantilesEqualSizes) {
    double lambda[19], count[19], work[3 * 19 + 30];
    for (auto &c : kManyOneRefs) {
        int32_t k = (int32_t)c[2];
        for (int32_t i = 0; i < k; i++) lambda[i] = c[4], count[i] = 1;
        double df = c[3] == 0 ? INFINITY : c[3];
        EXPECT_NEAR(quantileDunnett((int32_t)c[1], k, c[0], df, lambda, count, work), c[5], kRel * c[5])
            << c[0] << " kind " << c[1] << " k " << k << " df " << c[3];
    }
}

TEST(RangeTable, ManyToOneQuantilesUnequalSizes) {
    double count[3] = {1, 1, 1}, work[3 * 3 + 30];
    for (auto &c : kManyOneUnequal) {
        double df = c[2] == 0 ? INFINITY : c[2];
        EXPECT_NEAR(quantileDunnett((int32_t)c[1], 3, c[0], df, kManyOneLambdas, count, work), c[3], kRel * c[3])
            << c[0] << " kind " << c[1] << " df " << c[2];
    }
}

TEST(RangeTable, SmallDfReducesToStudentsT) {
    // Two levels: q = sqrt(2) t; one comparison: Student's t itself. R:
    // sqrt(2) * qt(0.975, 1), sqrt(2) * qt(0.995, 2), qt(0.975, 1),
    // qt(0.95, 2), qt(0.99, 3).
    double work[40], one = 1, two = 2, lambda = sqrt(0.5);
    EXPECT_NEAR(quantileTukeyKramer(1, 0.95, 1, &one, &two, work), 17.969287064187508, kRel * 17.97);
    EXPECT_NEAR(quantileTukeyKramer(1, 0.99, 2, &one, &two, work), 14.035847859165047, kRel * 14.04);
    EXPECT_NEAR(quantileDunnett(1, 1, 0.95, 1, &lambda, &one, work), 12.706204736174694, kRel * 12.71);
    EXPECT_NEAR(quantileDunnett(0, 1, 0.95, 2, &lambda, &one, work), 2.9199855803537238, kRel * 2.92);
    EXPECT_NEAR(quantileDunnett(0, 1, 0.99, 3, &lambda, &one, work), 4.5407028585681317, kRel * 4.54);
}
