#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <initializer_list>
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

// The quantile as it was written before the sign and tail choice left the
// branches and the two polynomials shared a vector: every p must give the
// same bits.
static double horner(const double *c, int degree, double x) {
    double v = c[0];
    for (int i = 1; i <= degree; i++) v = v * x + c[i];
    return v;
}

static double referenceQuantileNormal(double p) {
    static const double cn[8] = {0.00023850990628812184, 0.007748014532123519, 0.09433047102597236, 0.5906175347671243,
                                 2.0524292014826053,     3.926527220876258,    3.827787912267809,   1.4756646266356057};
    static const double cd[8] = {0.00023846672191006805, 0.007472090148248392, 0.08675117268832777, 0.5155497927835685,
                                 1.6853868285749263,     3.0193046324086072,   2.757985744718407,   1.0};
    static const double tn[9] = {2.2366406817573622e-7, 1.4756630668977935,    2.9349133839409465,
                                 2.302486886454419,     0.9208235553699621,    0.1971184884114817,
                                 0.021322238814693088,  0.0009933095513250212, 1.3896718225467155e-5};
    static const double td[8] = {1.0,
                                 2.152916059924272,
                                 1.8195065884540687,
                                 0.7785719242838022,
                                 0.1775558927085442,
                                 0.020255719894916695,
                                 0.000977052221781334,
                                 1.389640654034189e-5};
    if (numIsMissing(p) || !(p >= 1e-16)) return -8.222082216130435;
    if (p > 0.999999999999999) return 7.941345326170997;
    double q = p <= 0.5 ? p : 1.0 - p;
    double s = sqrt(-2.0 * log(q)) - 1.1774100225154747;
    double z;
    if (q > 0.01) {
        z = s * horner(cn, 7, s) / horner(cd, 7, s);
    } else {
        double w = 1.0 / s;
        z = s * horner(tn, 8, w) / horner(td, 7, w);
    }
    return p <= 0.5 ? -z : z;
}

TEST(Normal, QuantileBitsUnchanged) {
    auto same = [](double p) {
        double a = quantileNormal(p), b = referenceQuantileNormal(p);
        ASSERT_EQ(memcmp(&a, &b, sizeof a), 0) << p << ": " << a << " vs " << b;
    };
    for (double p : std::initializer_list<double>{0.0, -0.0, 1e-17, 1e-16, 0.01, nextafter(0.01, 1.0), 0.5,
                                                  nextafter(0.5, 0.0), nextafter(0.5, 1.0), 0.99, nextafter(0.99, 0.0),
                                                  0.999999999999999, nextafter(0.999999999999999, 1.0), 1.0, -1.0,
                                                  INFINITY, -INFINITY, NAN, numMissingValue()})
        same(p);
    uint64_t x = 88172645463325252ull;
    for (int i = 0; i < 1000000; i++) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        double u = (double)(x >> 11) * 0x1p-53;
        same(i % 4 == 0 ? pow(u, 20) : u);  // every fourth deep in the lower tail
    }
    // A dense grid over the whole range, and runs of neighbouring doubles at
    // every power of two of the lower tail, at the switch between the two
    // rational forms and at both clamps.
    for (int i = 1; i < (1 << 20); i++) same(i * 0x1p-20);
    for (int k = 1; k <= 54; k++)
        for (int j = -512; j <= 512; j++) same(ldexp(1.0, -k) * (1 + j * 0x1p-52));
    for (double c : {0.01, 0.99, 1e-16, 0.999999999999999}) {
        double lo = c, hi = c;
        for (int j = 0; j < 2048; j++) {
            same(lo = nextafter(lo, 0.0));
            same(hi = nextafter(hi, 1.0));
        }
    }
}
