// Moments (NIST StRD NumAcc1-4 certified values), correlations, quantiles
// by the p(N+1) rule, density ellipses, inverse prediction, series.
#include "numeric/moments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/numtext.h"
#include "foundation/memblock.h"

// The named allocator's rings start empty for this test program (the
// moments, Newton-Raphson and profile routines allocate their work).
struct NumericMemEnv : ::testing::Environment {
    void SetUp() override { MEMInit(); }
};
[[maybe_unused]] static const auto *gNumericMemEnv = ::testing::AddGlobalTestEnvironment(new NumericMemEnv);

// Stand-in for the display tree's frame coordinate (the program links the
// real one): value as a fraction of the axis, 4096 at its end.
int16_t xyFract(double value, int32_t scaleType, double orig, double width) {
    if (numIsMissing(value)) return -32760;
    if (scaleType == 1) {
        if (value <= 0) return -32760;
        value = std::log10(value);
    }
    double f = (value - orig) / width * 4096.0;
    if (!(f >= -5000) || f > 16884) return -32760;
    return (int16_t)f;
}

static VecMoments moments(const std::vector<double> &v, const double *w = nullptr, const int32_t *f = nullptr) {
    VecMoments m;
    vecMoments(v.data(), nullptr, w, f, nullptr, (int32_t)v.size(), &m);
    vecMomentsMore(v.data(), nullptr, w, f, nullptr, (int32_t)v.size(), &m);
    return m;
}

TEST(Moments, OneToFour) {
    VecMoments m = moments({1, 2, 3, 4});
    EXPECT_DOUBLE_EQ(m.mean, 2.5);
    EXPECT_NEAR(m.stdDev, 1.2909944487358056, 1e-15);
    EXPECT_NEAR(m.stdErr, 0.6454972243679028, 1e-15);
    EXPECT_DOUBLE_EQ(m.sum, 10.0);
    EXPECT_NEAR(m.variance, 5.0 / 3, 1e-15);
    EXPECT_NEAR(m.skewness, 0.0, 1e-15);
    EXPECT_NEAR(m.kurtosis, -1.2, 1e-14);
    EXPECT_NEAR(m.cv, 51.63977794943222, 1e-12);
    // t(0.975, 3) = 3.182446305284263 (R: qt(0.975, 3)); the table behind
    // the limits is a rational approximation good to about 1e-5.
    EXPECT_NEAR(m.upper95, 2.5 + 3.182446305284263 * m.stdErr, 1e-4);
}

TEST(Moments, SingleValueFrequenciesAndZeroWeight) {
    VecMoments one = moments({7});
    EXPECT_EQ(one.mean, 7.0);
    EXPECT_EQ(one.count, 1.0);
    EXPECT_TRUE(numIsMissing(one.stdDev));
    EXPECT_TRUE(numIsMissing(one.lower95));
    EXPECT_TRUE(numIsMissing(one.sum));
    int32_t f[3] = {2, 0, 1};
    VecMoments fr = moments({5, 7, 9}, nullptr, f);
    EXPECT_EQ(fr.count, 3.0);
    EXPECT_NEAR(fr.mean, 19.0 / 3, 1e-15);
    double w[3] = {1, 0, 1};
    VecMoments zw = moments({1, 100, 3}, w);
    EXPECT_EQ(zw.count, 3.0);
    EXPECT_EQ(zw.sumWgt, 2.0);
    EXPECT_EQ(zw.mean, 2.0);
    VecMoments flat = moments({4, 4, 4, 4});
    EXPECT_EQ(flat.stdDev, 0.0);
    EXPECT_TRUE(numIsMissing(flat.skewness));
}

// NIST StRD univariate summary statistics, NumAcc1-NumAcc4: certified mean
// and standard deviation. https://www.itl.nist.gov/div898/strd/univ/
TEST(Moments, NistNumAcc) {
    struct Set {
        std::vector<double> v;
        double mean, sd, sdTol;
    };
    std::vector<Set> sets;
    sets.push_back({{10000001, 10000003, 10000002}, 10000002, 1, 1e-9});
    double base[3] = {1.2, 1000000.2, 10000000.2};
    double lo[3] = {1.1, 1000000.1, 10000000.1}, hi[3] = {1.3, 1000000.3, 10000000.3};
    for (int s = 0; s < 3; s++) {
        // NumAcc4's values near 1e7 are stored with a spacing of 1.9e-9, so
        // the data as doubles have an SD 5.6e-9 (relative) from 0.1: no
        // algorithm gets 9 digits there; the differences here are exact.
        Set set{{base[s]}, base[s], 0.1, s == 2 ? 1e-8 : 1e-9};
        for (int i = 0; i < 500; i++) {
            set.v.push_back(lo[s]);
            set.v.push_back(hi[s]);
        }
        sets.push_back(set);
    }
    for (const Set &s : sets) {
        VecMoments m = moments(s.v);
        EXPECT_LT(std::fabs(m.mean - s.mean) / s.mean, 1e-9);
        EXPECT_LT(std::fabs(m.stdDev - s.sd) / s.sd, s.sdTol) << m.stdDev;
    }
}

TEST(Moments, CorrelationsOfIdenticalAndConstantColumns) {
    double a[4] = {1, 2, 3, 5}, b[4] = {1, 2, 3, 5}, k[4] = {2, 2, 2, 2};
    const double *cols[3] = {a, b, k};
    double corr[6], means[3], sds[3], W;
    int32_t F, unused;
    ASSERT_EQ(symCorrFromColumns(cols, 3, nullptr, nullptr, nullptr, 4, corr, means, sds, &W, &F, &unused), 0);
    EXPECT_EQ(corr[0], 1.0);
    EXPECT_NEAR(corr[1], 1.0, 1e-15);
    EXPECT_EQ(corr[5], 0.0);
    EXPECT_EQ(corr[3], 0.0);
    EXPECT_EQ(means[0], 2.75);
    EXPECT_EQ(F, 4);
    EXPECT_EQ(unused, 0);
    double w[4] = {0, 0, 0, 0};
    EXPECT_EQ(symCorrFromColumns(cols, 3, w, nullptr, nullptr, 4, corr, means, sds, &W, &F, nullptr), 2);
    EXPECT_TRUE(numIsMissing(corr[0]));
}

// Values near 1e300 and near 1e-300: the plain sums of squares overflow or
// underflow (R's sd gives Inf and 0), but the spread itself is a number:
// by hand sd(1, 3, 5) = 2 and sd(1, 2, 3, 4) = sqrt(5/3) = 1.2909944487358056,
// times the unit. A figure that itself overflows (the variance 4e600) is
// missing, never 0 with limits on the mean.
TEST(Moments, SpreadNearTheEndsOfTheRange) {
    VecMoments big = moments({1e300, 3e300, 5e300});
    EXPECT_NEAR(big.mean, 3e300, 1e286);
    EXPECT_NEAR(big.stdDev / 1e300, 2, 1e-15);
    EXPECT_NEAR(big.stdErr / 1e300, 2 / std::sqrt(3.0), 1e-15);
    EXPECT_TRUE(numIsMissing(big.variance)) << big.variance;
    VecMoments tiny = moments({1e-300, 2e-300, 3e-300, 4e-300});
    EXPECT_NEAR(tiny.stdDev / 1e-300, 1.2909944487358056, 1e-14);
    // Correlations do not depend on the units: R's cor(c(1, 3, 5), c(1, 2, 4))
    // = 0.98198050606196563 with 1e300 and 1e-300 columns as with plain ones.
    for (double u : {1e300, 1e-300}) {
        double a[3] = {1 * u, 3 * u, 5 * u}, b[3] = {1, 2, 4};
        const double *cols[2] = {a, b};
        double corr[3], means[2], sds[2], W;
        int32_t F;
        symCorrFromColumns(cols, 2, nullptr, nullptr, nullptr, 3, corr, means, sds, &W, &F, nullptr);
        EXPECT_NEAR(corr[1], 0.98198050606196563, 1e-15) << u;
        EXPECT_NEAR(sds[0] / u, 2, 1e-15) << u;
        EXPECT_NEAR(sds[1], 1.5275252316519468, 1e-15);  // R: sd(c(1, 2, 4))
    }
}

static std::vector<double> groupQuantiles(const std::vector<double> &v) {
    double *q = nullptr;
    int16_t *pos = nullptr;
    VecAxisScale ax = {0, 0, 10};
    EXPECT_EQ(
        quantForGroups(v.data(), (int32_t)v.size(), nullptr, nullptr, nullptr, 1, (int32_t)v.size(), &q, &pos, &ax), 0);
    std::vector<double> out(q, q + 11);
    MEMFree(&q);
    MEMFree(&pos);
    return out;
}

// Output order: max, .995, .975, .9, .75, median, .25, .1, .025, .005, min.
TEST(Moments, QuantilesByTheDefinition) {
    std::vector<double> q = groupQuantiles({4, 2, 1, 3});
    EXPECT_EQ(q[0], 4.0);
    EXPECT_EQ(q[1], 4.0);
    EXPECT_EQ(q[5], 2.5);
    EXPECT_EQ(q[6], 1.25);
    EXPECT_EQ(q[9], 1.0);
    EXPECT_EQ(q[10], 1.0);
    std::vector<double> t = groupQuantiles({1, 5, 1, 1});
    EXPECT_EQ(t[5], 1.0);
    EXPECT_EQ(t[0], 5.0);
}

TEST(Moments, DensityEllipseIsACircle) {
    int16_t xs[41], ys[41];
    VecAxisScale ax = {0, -5, 10};
    probDensityEllipsePoints(0.95, 0, 1, 0, 1, 0, xs, ys, &ax, &ax);
    double r = std::sqrt(-2 * std::log(0.05));
    for (int i = 0; i < 41; i++) {
        double x = xs[i] / 4096.0 * 10 - 5, y = ys[i] / 4096.0 * 10 - 5;
        EXPECT_NEAR(std::hypot(x, y), r, 0.01) << i;
    }
    EXPECT_EQ(xs[0], xs[40]);
    EXPECT_EQ(ys[0], ys[40]);
}

// y = 1 + 2 X with A the inverse crossproduct of X = 0, 1, 2, 3 and s = 1:
// the limits solve (y - c - b X)^2 = t^2 s (x'Ax + 2X(Ax)_j + X^2 A_jj).
TEST(Moments, InversePrediction) {
    // (X'X)^-1 for columns (1, X) over X = 0..3: [[0.7, -0.3], [-0.3, 0.2]]
    double A[3] = {0.7, -0.3, 0.2}, b[2] = {1, 2}, x[2] = {1, 0}, y[1] = {5}, out[3];
    ASSERT_EQ(vecInversePrediction(2.0, 2, x, 1, y, A, 1.0, b, 1, out), 0);
    EXPECT_DOUBLE_EQ(out[0], 2.0);
    for (double X : {out[1], out[2]}) {
        double lhs = (5 - 1 - 2 * X) * (5 - 1 - 2 * X), rhs = 4 * (0.7 - 0.6 * X + 0.2 * X * X);
        EXPECT_NEAR(lhs, rhs, 1e-12);
    }
    EXPECT_LT(out[1], out[2]);
    double b0[2] = {1, 0};
    EXPECT_EQ(vecInversePrediction(2.0, 2, x, 1, y, A, 1.0, b0, 1, out), 1);
    ASSERT_EQ(vecInversePrediction(100.0, 2, x, 1, y, A, 1.0, b, 1, out), 99);
    EXPECT_TRUE(numIsMissing(out[1]));
}

TEST(Moments, ChebyshevSeries) {
    int32_t kind = 0;
    EXPECT_EQ(vecSeriesEval(nullptr, 2, 1.5, &kind), 1.7976931348623155e308);
    EXPECT_EQ(kind, 1);
    // c0 T0 + c1 T1 + c2 T2 at x = 0.5 with kind 5 (half c0): 1 + 2(0.5) + 3(-0.5) = 0.5
    double c[3] = {2, 2, 3};
    kind = 5;
    EXPECT_NEAR(vecSeriesEval(c, 3, 0.5, &kind), 0.5, 1e-15);
    EXPECT_EQ(kind, 0);
}

// Moments and correlations of data moved far from 0 or scaled keep their
// digits; the mean moves with the data. References, R (the unmoved data):
//   x <- c(4.1, 5.3, 2.2, 7.9, 6.4, 3.3, 5.8); y <- c(2.0, 2.9, 1.1, 4.4, 3.1, 1.9, 3.6)
//   w <- c(1, 2, 0.5, 3, 1, 2, 1.5); n <- 7; m <- mean(x); s <- sd(x)
//   skewness n/((n-1)*(n-2)) * sum(((x-m)/s)^3), kurtosis
//   n*(n+1)/((n-1)*(n-2)*(n-3)) * sum(((x-m)/s)^4) - 3*(n-1)^2/((n-2)*(n-3))
//   wm <- sum(w*x)/sum(w); wsd <- sqrt(sum(w*(x-wm)^2)/(n-1)); cor(x, y), sd(y)
//   the weighted correlation sum(w*(x-wm)*(y-wmy))/sqrt(sum(w*(x-wm)^2)*sum(w*(y-wmy)^2))
TEST(Moments, FiguresKeepTheirDigitsWhereverTheDataSit) {
    const double x0[] = {4.1, 5.3, 2.2, 7.9, 6.4, 3.3, 5.8}, y0[] = {2.0, 2.9, 1.1, 4.4, 3.1, 1.9, 3.6};
    const double w[] = {1, 2, 0.5, 3, 1, 2, 1.5};
    const double mean = 5, sd = 1.9425069712444623, skew = 0.0024830395083119392, kurt = -0.63235837630636027;
    const double wMean = 5.5636363636363635, wSd = 2.4271195048676715, r = 0.97196629156793002,
                 wR = 0.9774959961351849, sdY = 1.1246163366952771;
    struct {
        const char *name;
        double shift, scale, digits;
    } moves[] = {{"shift 1e6", 1e6, 1, 7}, {"shift 1e8", 1e8, 1, 6}, {"scale 1e-8", 0, 1e-8, 7},
                 {"scale 1e8", 0, 1e8, 7}};
    for (auto &mv : moves) {
        SCOPED_TRACE(mv.name);
        double tol = std::pow(10.0, -mv.digits);
        auto near = [&](double got, double want, const char *what) {
            EXPECT_LE(std::fabs(got - want), tol * std::fabs(want)) << what << " " << got << " " << want;
        };
        std::vector<double> x, y;
        for (int i = 0; i < 7; i++) x.push_back(mv.shift + mv.scale * x0[i]), y.push_back(mv.shift + mv.scale * y0[i]);
        VecMoments m = moments(x);
        EXPECT_NEAR(m.mean, mv.shift + mv.scale * mean, tol * mv.scale * mean);
        near(m.stdDev, mv.scale * sd, "std dev");
        near(m.stdErr, mv.scale * sd / std::sqrt(7.0), "std err");
        // t(0.975, 6) = 2.446911851144969 (R: qt(0.975, 6)); the table behind
        // the limits is good to about 1e-5.
        double half = 2.446911851144969 * mv.scale * sd / std::sqrt(7.0);
        EXPECT_NEAR((m.upper95 - m.lower95) / 2, half, 1e-4 * half);
        // Skewness is near 0: its digits are those of its terms, about 1.
        EXPECT_NEAR(m.skewness, skew, tol);
        near(m.kurtosis, kurt, "kurtosis");
        VecMoments mw = moments(x, w);
        EXPECT_NEAR(mw.mean, mv.shift + mv.scale * wMean, tol * mv.scale * wMean);
        near(mw.stdDev, mv.scale * wSd, "weighted std dev");
        const double *cols[2] = {x.data(), y.data()};
        double corr[3], means[2], sds[2], W;
        int32_t F;
        ASSERT_EQ(symCorrFromColumns(cols, 2, nullptr, nullptr, nullptr, 7, corr, means, sds, &W, &F, nullptr), 0);
        near(corr[1], r, "correlation");
        near(sds[0], mv.scale * sd, "std dev x");
        near(sds[1], mv.scale * sdY, "std dev y");
        ASSERT_EQ(symCorrFromColumns(cols, 2, w, nullptr, nullptr, 7, corr, means, sds, &W, &F, nullptr), 0);
        near(corr[1], wR, "weighted correlation");
    }
}

// A first value far from the rest with almost no weight: sums about it
// would lose every digit of the spread to the distance. Reference by
// Python's fractions, x = [0] + [1e8 + v for v in 4.125, 5.25, 2.25,
// 7.875, 6.375, 3.25, 5.75], w = [2^-50] + [1]*7, N = 8:
//   sqrt(sum(w*(x-m)^2)/7) = 2.106161977869104, m = 100000004.98214285
TEST(Moments, SpreadAboutAFarFirstValueOfLittleWeight) {
    std::vector<double> x = {0, 1e8 + 4.125, 1e8 + 5.25, 1e8 + 2.25, 1e8 + 7.875, 1e8 + 6.375, 1e8 + 3.25, 1e8 + 5.75};
    double w[8] = {std::ldexp(1.0, -50), 1, 1, 1, 1, 1, 1, 1};
    VecMoments m = moments(x, w);
    EXPECT_NEAR(m.mean, 100000004.98214285, 1e-7);
    EXPECT_NEAR(m.stdDev, 2.106161977869104, 1e-13) << m.stdDev;
    // Nearer, with more weight: the sum about the first value less its
    // correction kept only some eleven digits. Python's fractions on the
    // stored doubles: sqrt(sum(w*(x-m)**2)/7) = 2.3170430666699779.
    for (size_t i = 1; i < x.size(); i++) x[i] -= 1e8 - 1000;
    w[0] = std::ldexp(1.0, -16);
    m = moments(x, w);
    EXPECT_NEAR(m.mean, 1004.9799521746996, 1e-12);
    EXPECT_NEAR(m.stdDev, 2.3170430666699779, 2.3e-14) << m.stdDev;
}
