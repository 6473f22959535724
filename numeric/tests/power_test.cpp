#include <gtest/gtest.h>
#include <math.h>

#include "numeric/distcentral.h"
#include "numeric/power.h"

// The solution x makes P(F(d, x) <= (c + x) a / b) = p; checked through the
// central F of this library (itself checked against libRmath).
TEST(PowerSolve, ReachesTheProbability) {
    static const double cases[][4] = {
        {0.95, 2.0, 1.0, 1.0}, {0.95, 0.5, 1.0, 3.0}, {0.3, 4.0, 1.0, 2.0}, {0.95, 10.0, 3.0, 1.0}};
    for (auto &c : cases) {
        double r;
        ASSERT_EQ(probPowerSolve(c[0], c[1], c[2], c[3], 1, &r), 0) << c[0] << " " << c[1];
        double x = r - c[3];
        double G = 1 - probF((c[3] + x) * c[1] / c[2], 1, x);
        EXPECT_NEAR(G, c[0], 2e-5 * c[0]) << c[0] << " " << c[1];
    }
}

TEST(PowerSolve, Refusals) {
    double r = 7;
    EXPECT_EQ(probPowerSolve(1, 2, 1, 1, 1, &r), 1);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(probPowerSolve(0.95, 0, 1, 1, 1, &r), 1);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(probPowerSolve(0.95, 2, 1, 1, 0, &r), 1);
}
