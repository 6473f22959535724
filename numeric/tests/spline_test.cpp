// Curve sampling, the smoothing spline and the trapezoid integrator.
#include "numeric/spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/numtext.h"

static void lineCurve(double x, double *v, void *, void *) { v[0] = 2 * x + 1; }

static void halfMissing(double x, double *v, void *, void *) { v[0] = x < 0.3 ? numMissingValue() : x; }

struct Samples {
    std::vector<double> xs, ys, scratch;
    std::vector<int16_t> links;
    explicit Samples(int m) : xs(m), ys(m), scratch(m), links(m) {}
};

TEST(Spline, BisectLineMissingAndLimit) {
    Samples s(30);
    int32_t n = vecBisectCurve(30, 1, 0, 1, 0.02, 0.6, 0.1, 0, nullptr, nullptr, lineCurve, s.links.data(),
                               s.scratch.data(), s.xs.data(), s.ys.data());
    ASSERT_EQ(n, 3);
    EXPECT_EQ(s.xs[1], 0.5);
    EXPECT_EQ(s.ys[2], 3.0);

    Samples t(30);
    n = vecBisectCurve(30, 1, 0, 1, 0.02, 1, 0.01, 0, nullptr, nullptr, halfMissing, t.links.data(), t.scratch.data(),
                       t.xs.data(), t.ys.data());
    for (int i = 1; i < n; i++) EXPECT_LT(t.xs[i - 1], t.xs[i]);
    // Points crowd around the border at 0.3.
    double gap = 1;
    for (int i = 1; i < n; i++)
        if (t.xs[i - 1] < 0.3 && t.xs[i] >= 0.3) gap = t.xs[i] - t.xs[i - 1];
    EXPECT_LE(gap, 0.02);

    Samples u(2);
    EXPECT_EQ(vecBisectCurve(2, 1, 0, 1, 0.02, 1, 0.01, 0, nullptr, nullptr, halfMissing, u.links.data(),
                             u.scratch.data(), u.xs.data(), u.ys.data()),
              2);
}

TEST(Spline, StraightLineIsReproduced) {
    const int n = 6;
    double x[n] = {0, 1, 2.5, 3, 4.5, 7}, y[n], d[n], g[n], c[n], work[3 * n + 8];
    for (int i = 0; i < n; i++) {
        y[i] = 3 - 0.5 * x[i];
        d[i] = 1;
    }
    const double *xy[2] = {x, y};
    for (double lam : {0.01, 1.0, 1e4}) {
        vecSmoothingSpline(xy, n, lam, d, g, c, work);
        for (int i = 0; i < n; i++) {
            EXPECT_NEAR(g[i], y[i], 1e-12);
            EXPECT_NEAR(c[i], 0.0, 1e-12);
        }
    }
}

// The smoothing spline is the minimiser of its criterion: with a large
// lambda it interpolates, with a small one it approaches the line fit.
TEST(Spline, SmoothingLimits) {
    const int n = 7;
    double x[n], y[n], d[n], g[n], c[n], work[3 * n + 8];
    for (int i = 0; i < n; i++) {
        x[i] = i;
        y[i] = std::sin(i * 0.9);
        d[i] = 1;
    }
    const double *xy[2] = {x, y};
    vecSmoothingSpline(xy, n, 1e9, d, g, c, work);
    for (int i = 0; i < n; i++) EXPECT_NEAR(g[i], y[i], 1e-6);
    EXPECT_EQ(c[0], 0.0);
    EXPECT_EQ(c[n - 1], 0.0);
    vecSmoothingSpline(xy, n, 1e-9, d, g, c, work);
    // Least-squares line through the points.
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = 0; i < n; i++) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    double b = (n * sxy - sx * sy) / (n * sxx - sx * sx), a = (sy - b * sx) / n;
    for (int i = 0; i < n; i++) EXPECT_NEAR(g[i], a + b * x[i], 1e-6);
}

static double normalDensity(double x, void *) {
    return std::exp(-0.5 * x * x) / 2.5066282746310002;  // sqrt(2 pi)
}

static double expDensity(double x, void *) { return std::exp(-x); }

TEST(Spline, IntegratesNormalAndExponential) {
    double r = 0;
    EXPECT_EQ(nrIntegrateCallback(normalDensity, 0, nullptr, 1e-7, &r, 8, 1, 0), 0);
    EXPECT_NEAR(r, 1.0, 1e-7);
    EXPECT_EQ(nrIntegrateCallback(expDensity, 1, nullptr, 1e-7, &r, 8, 1, 1), 0);
    EXPECT_NEAR(r, 1.0, 1e-7);
    EXPECT_EQ(nrIntegrateCallback([](double, void *) { return 0.0; }, 0, nullptr, 1e-7, &r, 8, 1, 0), 1);
    EXPECT_EQ(r, 0.0);
}
