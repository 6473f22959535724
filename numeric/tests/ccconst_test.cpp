/*
 * Checks the control-chart factor functions against published values, then at the limits of their
 * arguments. Every call yields a return code and a value through the pointer. The table test
 * asserts the code before comparing the value, so a refused call stops the test instead of
 * comparing a stale number.
 */
#include <gtest/gtest.h>
#include <math.h>

#include "numeric/ccconst.h"
#include "foundation/numtext.h"

// Published control-chart factors (Montgomery, Introduction to Statistical
// Quality Control, Appendix VI; the same values as ASTM E2587), to the
// printed digits: n, d2, d3, c4, D3, D4, B3, B4.
static const double published[][8] = {
    {2, 1.128, 0.853, 0.7979, 0, 3.267, 0, 3.267},          {5, 2.326, 0.864, 0.9400, 0, 2.114, 0, 2.089},
    {7, 2.704, 0.833, 0.9594, 0.076, 1.924, 0.118, 1.882},  {10, 3.078, 0.797, 0.9727, 0.223, 1.777, 0.284, 1.716},
    {15, 3.472, 0.756, 0.9823, 0.347, 1.653, 0.428, 1.572}, {20, 3.735, 0.729, 0.9869, 0.415, 1.585, 0.510, 1.490},
    {25, 3.931, 0.708, 0.9896, 0.459, 1.541, 0.565, 1.435},
};

TEST(ChartConstants, MatchPublishedTable) {
    for (auto &r : published) {
        double d2, d3, c4, D3, D4, B3, B4;
        ASSERT_EQ(probChartD2(r[0], &d2), 0);
        ASSERT_EQ(probChartD3(r[0], &d3), 0);
        ASSERT_EQ(probChartC4(r[0], &c4), 0);
        ASSERT_EQ(probChartRangeLower(r[0], 3, &D3), 0);
        ASSERT_EQ(probChartRangeUpper(r[0], 3, &D4), 0);
        ASSERT_EQ(probChartStdLower(r[0], 3, &B3), 0);
        ASSERT_EQ(probChartStdUpper(r[0], 3, &B4), 0);
        // Each tolerance is half a unit of the last printed digit, so c4, printed to four
        // decimals, gets 5e-5 and the rest 5e-4.
        EXPECT_NEAR(d2, r[1], 5e-4) << r[0];
        EXPECT_NEAR(d3, r[2], 5e-4) << r[0];
        EXPECT_NEAR(c4, r[3], 5e-5) << r[0];
        EXPECT_NEAR(D3, r[4], 5e-4) << r[0];
        EXPECT_NEAR(D4, r[5], 5e-4) << r[0];
        EXPECT_NEAR(B3, r[6], 5e-4) << r[0];
        EXPECT_NEAR(B4, r[7], 5e-4) << r[0];
    }
}

TEST(ChartConstants, EdgesAndRefusals) {
    double v;
    EXPECT_EQ(probChartD2(1, &v), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(probChartD2(2, &v), 0);
    EXPECT_EQ(v, 1.1283791671);
    EXPECT_EQ(probChartD2(26, &v), 1);
    EXPECT_TRUE(numIsMissing(v));
    EXPECT_EQ(probChartD2(1.5, &v), 1);
    EXPECT_EQ(probChartD3(1, &v), 1);
    EXPECT_EQ(probChartC4(1, &v), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(probChartC4(0, &v), 1);
    EXPECT_EQ(probChartC4(400, &v), 0);
    // For large n the result must equal 4(n - 1)/(4n - 3) exactly, here 1596/1597.
    EXPECT_EQ(v, 4 * 399.0 / 1597);
    EXPECT_EQ(probChartRangeLower(5, 3, &v), 0);
    // The raw limit is 1 - 3 * 0.864 / 2.326, about -0.11; a range cannot be negative, so it is
    // clipped to 0 and still returns 0.
    EXPECT_EQ(v, 0);
    EXPECT_EQ(probChartRangeUpper(5, 0, &v), 2);
    EXPECT_EQ(probChartRangeUpper(30, 0, &v), 2);  // k is refused first
    EXPECT_EQ(probChartRangeUpper(30, 3, &v), 1);
    EXPECT_EQ(probChartRangeLower(1, 3, &v), 1);
    EXPECT_EQ(probChartStdLower(2, 3, &v), 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(probChartStdUpper(1, 3, &v), 1);
    EXPECT_EQ(probChartStdLower(5, -1, &v), 2);
}
