/*
 * Tests the random generators in two ways: exact values from known seeds, and the shape of large
 * samples. For the samples, draw collects N values from a generator started at seed 1,
 * checkMoments compares mean and variance with theory, and the two fit helpers sort the values
 * into cells for a chi-square test in checkFit. A generator's only state is the seed it is handed,
 * plus a cache for gamma, binomial and Poisson, so the outcomes repeat from run to run.
 */
#include <gtest/gtest.h>
#include <math.h>

#include <functional>
#include <vector>

#include "numeric/distcentral.h"
#include "numeric/random.h"
#include "foundation/numtext.h"

// States of x' = 397204094 x mod (2^31 - 1) from seed 1, worked out with
// exact integer arithmetic (Python); the first normal and exponential
// values from the first two uniforms by the Box-Muller and -ln u formulas.
TEST(Random, UniformSequenceFromSeedOne) {
    static const int32_t states[5] = {397204094, 2083249653, 858616159, 557054349, 1979126465};
    int32_t seed = 1;
    for (int32_t s : states) {
        double u = probRandUniform(&seed);
        EXPECT_EQ(seed, s);
        EXPECT_EQ(u, s / 2147483647.0);
    }
    // 2147483646 is -1 modulo 2^31 - 1, so the next state must be the modulus minus the
    // multiplier: 2147483647 - 397204094 = 1750279553.
    seed = 2147483646;
    probRandUniform(&seed);
    EXPECT_EQ(seed, 1750279553);
    // The 16-bit-halves product agrees with 64-bit arithmetic everywhere.
    uint64_t x = 12345;
    seed = 12345;
    for (int i = 0; i < 200000; i++) {
        // x stays below 2^31 and the multiplier is below 2^29, so the product fits in 64 bits
        // before the remainder is taken.
        x = x * 397204094u % 2147483647u;
        probRandUniform(&seed);
        ASSERT_EQ((uint64_t)seed, x);
    }
    seed = 1;
    EXPECT_NEAR(probRandNormal(&seed), 1.8048229506419473, 1e-15);
    seed = 1;
    EXPECT_NEAR(probRandExponential(&seed), 1.6876017996604196, 1e-15);
}

// checkFit turns probabilities into expected counts with N, so the samples it judges must have
// this size, as those from draw do.
static const int N = 100000;

// Mean and variance within five standard errors (the standard error of the
// variance from the sample's fourth moment).
static void checkMoments(const std::vector<double> &v, double mean, double var, const char *what) {
    double m = 0;
    for (double x : v) m += x;
    m /= v.size();
    double s2 = 0, s4 = 0;
    for (double x : v) {
        double d = x - m;
        s2 += d * d;
        s4 += d * d * d * d;
    }
    s2 /= v.size() - 1;
    s4 /= v.size();
    // For a constant sample (geometric with p = 1) the bound is 0 and the mean must match exactly;
    // the 1e-12 below gives the variance a little room in that case.
    EXPECT_NEAR(m, mean, 5 * sqrt(var / v.size())) << what;
    EXPECT_NEAR(s2, var, 5 * sqrt((s4 - s2 * s2) / v.size()) + 1e-12) << what;
}

// Pearson's chi-square over cells given by their probabilities; the
// statistic must stay below the 0.999 quantile (a fixed seed, so this is a
// fixed outcome, not a flaky one).
static void checkFit(const std::vector<double> &counts, const std::vector<double> &probs, const char *what) {
    double chi = 0, total = 0;
    for (size_t i = 0; i < counts.size(); i++) {
        double e = probs[i] * N;
        total += probs[i];
        // The chi-square approximation is poor for cells with few expected counts, so edges and
        // ranges must be chosen to leave more than 5 in each.
        ASSERT_GT(e, 5) << what << " cell " << i;
        chi += (counts[i] - e) * (counts[i] - e) / e;
    }
    ASSERT_NEAR(total, 1, 1e-9) << what;
    double crit;
    // The second argument is the degrees of freedom, one less than the cells because the counts
    // are tied to the total.
    ASSERT_EQ(quantileGamma(0.999, counts.size() - 1.0, &crit), 0);
    EXPECT_LT(chi, crit) << what;
}

// Continuous draws in cells [edges[i], edges[i+1]) with the given CDF.
static void fitContinuous(const std::vector<double> &v, const std::vector<double> &edges,
                          std::function<double(double)> cdf, const char *what) {
    std::vector<double> counts(edges.size() - 1, 0), probs;
    for (double x : v)
        for (size_t i = 0; i + 1 < edges.size(); i++)
            if (x >= edges[i] && x < edges[i + 1]) {
                // Cells are closed on the left; a draw outside the outer edges is not counted, so
                // the edges must span the whole range.
                counts[i]++;
                break;
            }
    for (size_t i = 0; i + 1 < edges.size(); i++) probs.push_back(cdf(edges[i + 1]) - cdf(edges[i]));
    checkFit(counts, probs, what);
}

// Whole-number draws: cells lo .. hi - 1 and the two tails lumped in.
static void fitDiscrete(const std::vector<double> &v, int lo, int hi, std::function<double(int)> pmf,
                        const char *what) {
    std::vector<double> counts(hi - lo + 2, 0), probs(hi - lo + 2, 0);
    // Cell 0 takes draws below lo and the last cell those from hi up. With lo = 25 and hi = 38
    // there are 15 cells: 25 goes to cell 1, 37 to cell 13, 38 to cell 14.
    for (double x : v) counts[x < lo ? 0 : (x >= hi ? hi - lo + 1 : (int)x - lo + 1)]++;
    double inside = 0;
    for (int k = lo; k < hi; k++) {
        probs[k - lo + 1] = pmf(k);
        inside += pmf(k);
    }
    double below = 0;
    for (int k = 0; k < lo; k++) below += pmf(k);
    probs[0] = below;
    probs[hi - lo + 1] = 1 - inside - below;
    // An expected count of zero would fail the minimum in checkFit and divide by zero.
    if (probs[0] == 0) {  // nothing below: drop the empty cell
        counts.erase(counts.begin());
        probs.erase(probs.begin());
    }
    checkFit(counts, probs, what);
}

static std::vector<double> draw(std::function<double(int32_t *)> g) {
    int32_t seed = 1;
    std::vector<double> v(N);
    // One seed runs through the whole sample; each generator advances it through the pointer.
    for (double &x : v) x = g(&seed);
    return v;
}

static double normalCdf(double x) { return 0.5 * erfc(-x / sqrt(2.0)); }

static std::vector<double> grid(double lo, double hi, int n) {
    std::vector<double> e;
    for (int i = 0; i <= n; i++) e.push_back(lo + (hi - lo) * i / n);
    return e;
}

TEST(Random, ContinuousGenerators) {
    auto u = draw(probRandUniform);
    checkMoments(u, 0.5, 1 / 12.0, "uniform");
    fitContinuous(
        u, grid(0, 1, 20), [](double x) { return x; }, "uniform");
    auto ex = draw(probRandExponential);
    checkMoments(ex, 1, 1, "exponential");
    fitContinuous(
        ex, {0, 0.1, 0.25, 0.5, 0.75, 1, 1.5, 2, 3, 5, 1e300}, [](double x) { return 1 - exp(-x); }, "exponential");
    auto z = draw(probRandNormal);
    checkMoments(z, 0, 1, "normal");
    auto e = grid(-3, 3, 24);
    // The far edges stand for the infinities, so the outer cells hold the tails.
    e.insert(e.begin(), -1e300);
    e.push_back(1e300);
    fitContinuous(z, e, normalCdf, "normal");
    // A Cauchy variable has no mean or variance, so the cells are the only check.
    auto c = draw(probRandCauchy);
    fitContinuous(
        c, {-1e300, -10, -3, -1, -0.5, -0.2, 0, 0.2, 0.5, 1, 3, 10, 1e300},
        [](double x) { return 0.5 + atan(x) / 3.141592653589793; }, "Cauchy");
    for (double mode : {0.0, 0.3, 1.0}) {
        auto t = draw([mode](int32_t *s) { return probRandTriangular(s, mode); });
        double mean = (1 + mode) / 3, var = (1 + mode * mode - mode) / 18;
        checkMoments(t, mean, var, "triangular");
        // The top edge lies just past 1 because cells are open on the right: a draw of exactly 1
        // still lands in the last one.
        fitContinuous(
            t, grid(0, 1.0000001, 10),
            [mode](double x) {
                if (x >= 1) return 1.0;
                // The test on mode avoids 0 / 0 at x = 0 when mode is 0. With mode 1 the first
                // form serves all x below 1, so 1 - mode is never a divisor of zero.
                return x <= mode && mode > 0 ? x * x / mode : 1 - (1 - x) * (1 - x) / (1 - mode);
            },
            "triangular");
    }
}

TEST(Random, GammaGenerator) {
    for (double a : {0.5, 1.0, 2.5, 30.0}) {
        ProbGammaCache cache = {};
        auto g = draw([a, &cache](int32_t *s) { return probRandGamma(s, a, &cache); });
        checkMoments(g, a, a, "gamma");
        std::vector<double> edges = {0};
        for (double q : {0.05, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 0.95}) {
            double x;
            ASSERT_EQ(quantileGamma(q, 2 * a, &x), 0);
            // A chi-square value with 2a degrees of freedom is twice a gamma value of shape a,
            // hence the half.
            edges.push_back(x / 2);
        }
        edges.push_back(1e300);
        fitContinuous(
            g, edges,
            [a](double x) {
                if (x > 1e200) return 1.0;
                double P, Q, d;
                probIncompleteGamma(x, a, &P, &Q, &d);
                return P;
            },
            "gamma");
    }
}

// Logarithms keep the factorials in range: 1000! overflows a double, while its logarithm is about
// 5912.
static double logChoose(int n, int k) { return lgamma(n + 1.0) - lgamma(k + 1.0) - lgamma(n - k + 1.0); }

TEST(Random, DiscreteGenerators) {
    struct B {
        int n;
        double p;
        int lo, hi;
    };
    for (B b : {B{10, 0.3, 0, 8}, B{40, 0.8, 25, 38}, B{1000, 0.004, 0, 10}, B{1000, 0.5, 470, 531}}) {
        ProbBinomialCache cache = {};
        auto v = draw([b, &cache](int32_t *s) { return probRandBinomial(s, b.n, b.p, &cache); });
        checkMoments(v, b.n * b.p, b.n * b.p * (1 - b.p), "binomial");
        fitDiscrete(
            v, b.lo, b.hi, [b](int k) { return exp(logChoose(b.n, k) + k * log(b.p) + (b.n - k) * log1p(-b.p)); },
            "binomial");
    }
    for (double mu : {0.5, 5.0, 5.5, 7.5, 40.0}) {
        ProbPoissonCache cache = {};
        auto v = draw([mu, &cache](int32_t *s) { return probRandPoisson(s, mu, &cache); });
        checkMoments(v, mu, mu, "Poisson");
        // Three standard deviations each way, cut at 0. For mu = 40 that is 40 - 18.97 and 40 +
        // 18.97, giving lo = 21 and hi = 59.
        int lo = (int)fmax(0, mu - 3 * sqrt(mu)), hi = (int)(mu + 3 * sqrt(mu)) + 1;
        fitDiscrete(
            v, lo, hi, [mu](int k) { return exp(k * log(mu) - mu - lgamma(k + 1.0)); }, "Poisson");
    }
    // From 85 up the draw is a rounded normal: fit that distribution.
    {
        ProbPoissonCache cache = {};
        auto v = draw([&cache](int32_t *s) { return probRandPoisson(s, 100, &cache); });
        checkMoments(v, 100, 100, "Poisson 100");
        fitDiscrete(
            v, 75, 126, [](int k) { return normalCdf((k + 0.5 - 100) / 10) - normalCdf((k - 0.5 - 100) / 10); },
            "Poisson 100");
    }
    for (double p : {0.2, 0.5, 1.0}) {
        auto v = draw([p](int32_t *s) { return probRandGeometric(s, p); });
        checkMoments(v, 1 / p, (1 - p) / (p * p), "geometric");
        // With p = 1 the only possible value is 1, so there is nothing to spread over cells.
        if (p < 1)
            fitDiscrete(
                v, 1, p < 0.5 ? 20 : 8, [p](int k) { return k < 1 ? 0 : pow(1 - p, k - 1) * p; }, "geometric");
    }
    // The draw counts trials up to the third success, not failures: it starts at 3 and its mean is
    // 3 / 0.4 = 7.5.
    auto nb = draw([](int32_t *s) { return probRandNegBinomial(s, 0.4, 3); });
    checkMoments(nb, 3 / 0.4, 3 * 0.6 / 0.16, "negative binomial");
    fitDiscrete(
        nb, 3, 20, [](int k) { return k < 3 ? 0 : exp(logChoose(k - 1, 2) + 3 * log(0.4) + (k - 3) * log(0.6)); },
        "negative binomial");
}

TEST(Random, DegenerateParameters) {
    int32_t seed = 7;
    ProbBinomialCache b = {};
    for (int i = 0; i < 50; i++) {
        // One cache serves p = 0 and p = 1 in turn, so values kept for one p must not be used for
        // the other.
        EXPECT_EQ(probRandBinomial(&seed, 10, 0, &b), 0);
        EXPECT_EQ(probRandBinomial(&seed, 10, 1, &b), 10);
    }
    ProbPoissonCache c = {};
    for (int i = 0; i < 50; i++) EXPECT_EQ(probRandPoisson(&seed, 0, &c), 0);
    EXPECT_EQ(probRandGeometric(&seed, 1), 1);
    // p = 0 never succeeds: missing instead of a division by ln 1.
    EXPECT_TRUE(numIsMissing(probRandGeometric(&seed, 0)));
    EXPECT_EQ(probRandNegBinomial(&seed, 0.5, 0), 0);
    int32_t s1 = 99, s2 = 99;
    // Equal seeds give both sides the same uniform u. With mode 1 the CDF is x * x, whose inverse
    // is sqrt(u); with mode 0 it is 1 - (1 - x)^2.
    EXPECT_EQ(probRandTriangular(&s1, 1), sqrt(probRandUniform(&s2)));
    s1 = s2 = 99;
    EXPECT_EQ(probRandTriangular(&s1, 0), 1 - sqrt(1 - probRandUniform(&s2)));
    s1 = s2 = 99;
    ProbGammaCache g = {};
    // A gamma variable of shape 1 is exponential, and both calls must use the same uniform to
    // agree.
    EXPECT_DOUBLE_EQ(probRandGamma(&s1, 1, &g), probRandExponential(&s2));
}
