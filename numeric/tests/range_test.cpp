/*
 * Checks the distribution of the range of normal values and the quantiles built on it: the range
 * itself, the studentized range and many-to-one comparisons with a control. The probability
 * function is checked directly, while the quantile searches are compared with libRmath results or
 * printed tables, with tolerances set by the precision of those references. The caller supplies
 * the scratch array in each call. The last lines of the quantile tests pin down what refused
 * arguments return, which differs between the functions.
 */
#include <gtest/gtest.h>
#include <math.h>

#include "numeric/normal.h"
#include "numeric/range.h"
#include "foundation/numtext.h"

// Reference values from libRmath (Debian r-mathlib) qtukey, printed with
// %.17g; qtukey itself iterates only to about 1e-4, so 1e-3 relative here
// (range_table_test.cpp holds the searches to 1e-6 against exact roots).

TEST(Range, RangeDistribution) {
    // One group with count 2 describes two values of equal sigma. Their difference has variance 2,
    // so the probability of a range up to x is erf(x / 2), which is 0.575 at x = 1.128.
    double work[4], sigma = 1, count = 2;
    // ptukey(1.1283791671, 1, 2, Inf) = 0.57506252 (libRmath)
    EXPECT_NEAR(probNormalRange(1, 1.1283791671, &sigma, &count, work), 0.57506252, 1e-7);
    EXPECT_EQ(probNormalRange(1, 0, &sigma, &count, work), 0);
    EXPECT_NEAR(probNormalRange(1, 40, &sigma, &count, work), 1, 1e-7);
}

TEST(Range, QuantileOfTheRange) {
    // qtukey(p, 1, n, Inf, 1, 0)
    static const double cases[][3] = {
        {0.001, 2, 0.0017724543213114077}, {0.1, 2, 0.17771198033170879},  {0.5, 2, 0.95387267071797321},
        {0.9, 2, 2.326174307396593},       {0.999, 2, 4.6535075310841361}, {0.001, 8, 0.83482569040589782},
        {0.1, 8, 1.8354494691410861},      {0.5, 8, 2.7908406932907668},   {0.9, 8, 3.9313491010016612},
        {0.999, 8, 5.8227282210328744},    {0.5, 20, 3.6859148231738867},  {0.9, 20, 4.6941044134550918},
    };
    double work[4], sigma = 1;
    for (auto &c : cases) {
        // The n values share one sigma, so they go in as a single group whose count is n, not as n
        // groups.
        double count = c[1];
        EXPECT_NEAR(quantileNormalRange(1, c[0], &sigma, &count, work), c[2], 1e-3 * c[2]) << c[0] << " " << c[1];
    }
    double count = 5, one = 1;
    // Probabilities this close to 0 or 1 are refused with a missing value instead of a search.
    EXPECT_TRUE(numIsMissing(quantileNormalRange(1, 1e-7, &sigma, &count, work)));
    EXPECT_TRUE(numIsMissing(quantileNormalRange(1, 0.9999999, &sigma, &count, work)));
    // A single value has no range, so no quantile exists.
    EXPECT_TRUE(numIsMissing(quantileNormalRange(1, 0.5, &sigma, &one, work)));
}

TEST(Range, TukeyKramerQuantile) {
    // qtukey(p, 1, k, df, 1, 0)
    static const double cases[][4] = {
        {0.10000000000000001, 2, 5, 0.18692392329153379},
        {0.5, 2, 5, 1.0276903900906982},
        {0.94999999999999996, 2, 5, 3.6353514212908076},
        {0.10000000000000001, 2, 10, 0.18227825254557983},
        {0.5, 2, 10, 0.98968391110987097},
        {0.94999999999999996, 2, 10, 3.1510641768803409},
        {0.10000000000000001, 2, 42, 0.17878981542559436},
        {0.5, 2, 42, 0.96219716513825759},
        {0.94999999999999996, 2, 42, 2.8539985141773681},
        {0.10000000000000001, 2, 500, 0.17780226348546724},
        {0.5, 2, 500, 0.95456703541231347},
        {0.94999999999999996, 2, 500, 2.7785334422635821},
        {0.10000000000000001, 3, 5, 0.62497132950860923},
        {0.5, 3, 5, 1.7049511023725838},
        {0.94999999999999996, 3, 5, 4.6017254459428374},
        {0.10000000000000001, 3, 10, 0.62164744231598146},
        {0.5, 3, 10, 1.6446889006146324},
        {0.94999999999999996, 3, 10, 3.8767767491915595},
        {0.10000000000000001, 3, 42, 0.61913413050960298},
        {0.5, 3, 42, 1.6010420980058953},
        {0.94999999999999996, 3, 42, 3.4358230208631313},
        {0.10000000000000001, 3, 500, 0.61841772759270275},
        {0.5, 3, 500, 1.5888942143659588},
        {0.94999999999999996, 3, 500, 3.3244090313543713},
        {0.10000000000000001, 6, 5, 1.4145482727310708},
        {0.5, 6, 5, 2.6548120725634541},
        {0.94999999999999996, 6, 5, 6.0329026832248021},
        {0.10000000000000001, 6, 10, 1.4460912003196882},
        {0.5, 6, 10, 2.5610086159962493},
        {0.94999999999999996, 6, 10, 4.9120157548378387},
        {0.10000000000000001, 6, 42, 1.4769246528912801},
        {0.5, 6, 42, 2.4926444316955041},
        {0.94999999999999996, 6, 42, 4.2217793766428633},
        {0.10000000000000001, 6, 500, 1.4872131145755352},
        {0.5, 6, 500, 2.4734108465088975},
        {0.94999999999999996, 6, 500, 4.0457912005723466},
    };
    // Here each level is a group of its own with count 1. The arrays hold six entries for the
    // largest k; cases with k = 2 or 3 read the leading ones.
    double work[40], sigma[6] = {1, 1, 1, 1, 1, 1}, count[6] = {1, 1, 1, 1, 1, 1};
    for (auto &c : cases)
        EXPECT_NEAR(quantileTukeyKramer((int32_t)c[1], c[0], c[2], sigma, count, work), c[3], 1e-3 * c[3])
            << c[0] << " " << c[1] << " " << c[2];
    // Two groups with large df: the two-sided normal value times sqrt 2.
    EXPECT_NEAR(quantileTukeyKramer(2, 0.95, 1e5, sigma, count, work), 1.959963984540054 * sqrt(2.0), 3e-3);
    // A df of 0.5 is refused with -1, not with a missing value as in quantileNormalRange, so
    // callers must test for the right one.
    EXPECT_EQ(quantileTukeyKramer(2, 0.95, 0.5, sigma, count, work), -1);
}

TEST(Range, DunnettQuantileAgainstPublishedTable) {
    // Dunnett (1955, 1964) tables, three comparisons with a control at
    // equal sizes (correlation 0.5), 95%: two-sided 2.76 (df 10), 2.54 (df 20),
    // 2.35 (df infinite); one-sided 2.34, 2.19, 2.06.
    double lambda[3] = {sqrt(0.5), sqrt(0.5), sqrt(0.5)}, count[3] = {1, 1, 1}, work[39];
    // The correlation of two comparisons is the product of their lambdas, sqrt(0.5) * sqrt(0.5) =
    // 0.5. The table has two decimals, so rounding alone may account for 0.005 of the 0.006
    // allowed.
    EXPECT_NEAR(quantileDunnett(1, 3, 0.95, 10, lambda, count, work), 2.76, 0.006);
    EXPECT_NEAR(quantileDunnett(1, 3, 0.95, 20, lambda, count, work), 2.54, 0.006);
    // A df of 1e5 is close enough to infinite for two decimals.
    EXPECT_NEAR(quantileDunnett(1, 3, 0.95, 1e5, lambda, count, work), 2.35, 0.006);
    // First argument 0 asks for the one-sided quantile, 1 for the two-sided; the one-sided value
    // is smaller at the same probability.
    EXPECT_NEAR(quantileDunnett(0, 3, 0.95, 10, lambda, count, work), 2.34, 0.006);
    EXPECT_NEAR(quantileDunnett(0, 3, 0.95, 20, lambda, count, work), 2.19, 0.006);
    EXPECT_NEAR(quantileDunnett(0, 3, 0.95, 1e5, lambda, count, work), 2.06, 0.006);
    // The two refusals differ: a probability of 1 returns 0, and a df of 0 returns -1.
    EXPECT_EQ(quantileDunnett(1, 3, 1, 10, lambda, count, work), 0);
    EXPECT_EQ(quantileDunnett(1, 3, 0.95, 0, lambda, count, work), -1);
}
