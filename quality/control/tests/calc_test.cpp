// Control-chart numbers against base R (data/calc.R wrote data/calc.txt):
// subgroup statistics, sigma estimates and limits of the X-bar, R and S
// charts in K-sigma and probability mode, stepped limits, individual and
// moving range charts, moving average and EWMA, the attribute charts and the
// run tests coded from the rules table. Small hand-worked cases cover the
// edges: one-value subgroups, constant columns, bad spans and weights.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/numtext.h"
#include "numeric/ccconst.h"
#include "quality/control/shwcalc.h"

namespace {

// Feeds reference series through the chart calculations and compares what comes back with
// reference results, looked up by name in a table that is read once and shared by the tests. Most
// tests follow the order a chart needs: subgroup statistics or moving ranges first, then sigma and
// the centre, then limits from those. Limits travel as triples of centre, lower and upper, where a
// missing value marks a slot still to be computed. The run tests instead take a statistic in a
// strided buffer and are checked flag by flag, both for full runs and for partial reruns.
std::map<std::string, std::vector<double>> &refs() {
    // A function static is filled on the first call, so the file is read once however many tests
    // run, and not at all if none asks for a reference.
    static std::map<std::string, std::vector<double>> r = [] {
        std::map<std::string, std::vector<double>> m;
        // If the file can't be opened the loop reads no lines and the map stays empty, so the
        // failure shows up in ref as unknown names.
        std::ifstream in(std::string(QOB_TEST_DATA) + "/calc.txt");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream ls(line);
            std::string name, colon;
            // The colon is read as a word of its own and dropped, so a line must look like "name :
            // 1.5 NA 2", with a space before the colon. Lines that repeat a name append to the
            // same series.
            ls >> name >> colon;
            std::string tok;
            while (ls >> tok) m[name].push_back(tok == "NA" ? numMissingValue() : std::stod(tok));
        }
        return m;
    }();
    return r;
}

// Uses EXPECT because gtest's ASSERT macros need a function that returns void. An unknown name is
// reported, and the lookup then adds and returns an empty series. References already handed out
// stay valid, since adding to a std::map doesn't move its other entries.
const std::vector<double> &ref(const char *name) {
    auto &m = refs();
    EXPECT_TRUE(m.count(name)) << name;
    return m[name];
}

// Serves both as a missing observation in the data and as the mark of a limit, sigma or mean not
// known yet. Results are checked for it with numIsMissing rather than by comparing with M.
const double M = numMissingValue();

// Subgroups of five of R's rnorm(125, 10, 2), statistics as R gave them.
struct Fives {
    // One flat array with shwStatStride doubles per subgroup: the mean of subgroup g is at g *
    // shwStatStride + shwStatMean. counts[g] holds the number of values behind it, and the two
    // must grow together.
    std::vector<double> stats;
    std::vector<int32_t> counts;
    Fives() {
        auto &x = ref("x");
        double work[5];
        // The integer division takes whole subgroups only, so the 125 values give 25 and a
        // remainder would be dropped.
        for (size_t g = 0; g < x.size() / 5; g++) {
            double e[shwStatStride];
            counts.push_back(shwSubgroupStatsOf(&x[g * 5], 5, e, work));
            stats.insert(stats.end(), e, e + shwStatStride);
        }
    }
};

TEST(ControlCalc, SubgroupStatisticsMatchR) {
    Fives f;
    auto &r = ref("stats");
    ASSERT_EQ(r.size(), f.stats.size());
    for (size_t i = 0; i < r.size(); i++) EXPECT_NEAR(f.stats[i], r[i], 1e-12) << i;

    // Hand-worked: 3, 1, 2, 5 and a one-value subgroup.
    double work[4], e[8];
    double v[] = {3, 1, M, 2, 5};
    EXPECT_EQ(shwSubgroupStatsOf(v, 5, e, work), 4);
    // Sorted, the values are 1, 2, 3, 5. The upper quartile sits at position 0.75 * 5 = 3.75,
    // which is 3 + 0.75 * 2 = 4.5, and the lower one at 1.25, which is 1 + 0.25 * 1 = 1.25. The
    // maximum, median, minimum, mean 11 / 4 and range 5 - 1 fill the other places.
    double want[] = {5, 4.5, 2.5, 1.25, 1, 2.75, 4};
    for (int i = 0; i < 7; i++) EXPECT_DOUBLE_EQ(e[i], want[i]) << i;
    double one[] = {M, 7};
    EXPECT_EQ(shwSubgroupStatsOf(one, 2, e, work), 1);
    // The first six entries are positions on the data's scale, so a single value is all of them at
    // once. Range and standard deviation need two values and must come back missing, not 0.
    for (int i = 0; i < 6; i++) EXPECT_EQ(e[i], 7);
    EXPECT_TRUE(numIsMissing(e[shwStatRange]) && numIsMissing(e[shwStatStd]));
    double none[] = {M, M};
    EXPECT_EQ(shwSubgroupStatsOf(none, 2, e, work), 0);
    EXPECT_TRUE(numIsMissing(e[shwStatMean]));
    // A constant subgroup has zero spread, not a tiny negative variance.
    double flat[] = {0.1, 0.1, 0.1};
    shwSubgroupStatsOf(flat, 3, e, work);
    // Three times 0.1 adds up to slightly more than 0.3 in doubles, so a mean taken as sum / 3
    // differs from the values themselves. The exact comparison with 0 demands that this rounding
    // doesn't show as spread.
    EXPECT_EQ(e[shwStatStd], 0);
}

TEST(ControlCalc, SubgroupedLimitsMatchR) {
    Fives f;
    int32_t cells = (int32_t)f.counts.size();
    double sR, sS, gm;
    // The second last argument picks the estimate: 0 pools the ranges, 1 the standard deviations.
    // A null pointer in place of the usable array leaves no subgroup out.
    ASSERT_EQ(shwSubPooledSigma(f.stats.data(), f.counts.data(), nullptr, cells, 0, &sR), 0);
    ASSERT_EQ(shwSubPooledSigma(f.stats.data(), f.counts.data(), nullptr, cells, 1, &sS), 0);
    ASSERT_EQ(shwSubGrandMean(f.stats.data(), f.counts.data(), nullptr, cells, &gm), 0);
    EXPECT_NEAR(sR, ref("sigmaR")[0], 1e-9);
    EXPECT_NEAR(sS, ref("sigmaS")[0], 1e-9);
    EXPECT_NEAR(gm, ref("grand")[0], 1e-12);
    double z = ref("zA")[0];
    // A negative k selects probability mode and carries alpha as its size, so -0.0027 means alpha
    // 0.0027. The matching normal quantile goes in as kSigma; in K-sigma mode both are 3.
    struct {
        int32_t kind;
        double k, kSigma, sigma;
        const char *want;  // centre (when computed), lower, upper
        double tol;
    } cases[] = {
        {shwKindMean, 3, 3, sR, "xbarK", 1e-9},     {shwKindRange, 3, 3, sR, "rangeK", 1e-8},
        {shwKindStd, 3, 3, sS, "stdK", 1e-9},       {shwKindRange, -0.0027, z, sR, "rangeA", 1e-4},
        {shwKindStd, -0.0027, z, sS, "stdA", 1e-7},
    };
    for (auto &c : cases) {
        double t[3] = {c.kind == shwKindMean ? gm : M, M, M};
        // Each kind owns three mask bits, for centre, lower and upper from the lowest up, and kind
        // 1 starts at bit 0. The mean chart gets 6, lower and upper only, because its centre gm is
        // already given; the others ask for all three.
        uint32_t mask = (c.kind == shwKindMean ? 6u : 7u) << (3 * (c.kind - 1));
        shwSubLimits(c.kind, t, c.k, c.kSigma, c.sigma, 5, mask);
        auto &w = ref(c.want);
        // A reference with three values starts at the centre, while one with two holds only lower
        // and upper and so lines up with t[1] and t[2].
        size_t off = w.size() == 3 ? 0 : 1;
        for (size_t j = 0; j < w.size(); j++)
            EXPECT_NEAR(t[j + off], w[j], c.tol * fmax(1, fabs(w[j]))) << c.want << " " << j;
    }
    // In probability mode the mean chart's limits are those of K = z(1 - alpha/2).
    double t[3] = {gm, M, M};
    shwSubLimits(shwKindMean, t, -0.0027, z, sR, 5, 6);
    EXPECT_NEAR(t[2], gm + z * sR / sqrt(5.0), 1e-12);
    // Given values stay, only pending ones are written; the upper limit
    // scales the given centre.
    double g[3] = {2, 0.5, 9};
    // The mask has the upper bit alone, so 9 is replaced while 2 and 0.5 must survive. Sigma 1 by
    // itself would put the upper limit at 4.918; scaling by the given centre gives 2 * 4.918 /
    // 2.326 = 4.229.
    shwSubLimits(shwKindRange, g, 3, 3, 1, 5, 4u << 3);
    EXPECT_EQ(g[0], 2);
    EXPECT_EQ(g[1], 0.5);
    EXPECT_NEAR(g[2], 2 * 4.9181747706 / 2.3259289473, 1e-9);
}

TEST(ControlCalc, RangeLimitsOfTheHandExample) {
    double t[3] = {M, M, M};
    // With sigma 1 the centre is d2(5) = 2.326 and the upper limit lies 2.592 above it. The lower
    // limit would be 2.326 - 2.592, which is negative, so it is held at 0.
    shwSubLimits(shwKindRange, t, 3, 3, 1, 5, 7u << 3);
    EXPECT_NEAR(t[0], 2.3259289473, 1e-9);
    EXPECT_EQ(t[1], 0);
    EXPECT_NEAR(t[2], 4.9181747706, 1e-9);
    // Sizes outside 2..25 have no constants: the values stay missing.
    for (int32_t n : {0, 1, 26}) {
        double u[3] = {M, M, M};
        shwSubLimits(shwKindRange, u, 3, 3, 1, n, 7u << 3);
        EXPECT_TRUE(numIsMissing(u[0]) && numIsMissing(u[2])) << n;
    }
}

TEST(ControlCalc, PooledSigmaRules) {
    // Subgroups of two with ranges 1, 3, 2: sigma = 2 / d2(2).
    std::vector<double> s(3 * 8, 0);
    int32_t counts[] = {2, 2, 2};
    double ranges[] = {1, 3, 2};
    for (int i = 0; i < 3; i++) s[i * 8 + shwStatMax] = 1, s[i * 8 + shwStatRange] = ranges[i];
    double sigma;
    ASSERT_EQ(shwSubPooledSigma(s.data(), counts, nullptr, 3, 0, &sigma), 0);
    // The ranges average (1 + 3 + 2) / 3 = 2, and 2 / 1.12838 = 1.77245.
    EXPECT_NEAR(sigma, 1.7724538509, 1e-9);
    // A subgroup whose rows are all excluded takes no part.
    uint8_t usable[] = {1, 0, 1};
    ASSERT_EQ(shwSubPooledSigma(s.data(), counts, usable, 3, 0, &sigma), 0);
    // Without the middle subgroup the ranges 1 and 2 average 1.5. Here 1 means the subgroup takes
    // part, the opposite of the exclusion arrays that the individual charts take.
    EXPECT_NEAR(sigma, 1.5 / 1.1283791671, 1e-9);
    // One-value subgroups give message 37; runs of 30 rows on the range chart 46.
    int32_t ones[] = {1, 1, 1}, big[] = {30, 30, 30};
    EXPECT_EQ(shwSubPooledSigma(s.data(), ones, nullptr, 3, 0, &sigma), 37);
    EXPECT_EQ(shwSubPooledSigma(s.data(), big, nullptr, 3, 0, &sigma), 46);
    // The same subgroups of 30 that the range estimate turns down are accepted when sigma comes
    // from standard deviations.
    EXPECT_EQ(shwSubPooledSigma(s.data(), big, nullptr, 3, 1, &sigma), 0);
    uint8_t none[] = {0, 0, 0};
    double gm;
    // With no subgroup left there is no mean to take, and the result is message 12, the same one
    // the moving average estimate gives for empty subgroups.
    EXPECT_EQ(shwSubGrandMean(s.data(), counts, none, 3, &gm), 12);
}

TEST(ControlCalc, SteppedLimitsOfUnequalSubgroups) {
    auto &v = ref("cwValues");
    auto &sizes = ref("cwSizes");
    std::vector<double> stats;
    std::vector<int32_t> counts;
    // Scratch space as long as the whole series is enough for a subgroup of whatever size comes
    // up.
    std::vector<double> work(v.size());
    size_t at = 0;
    for (double n : sizes) {
        double e[8];
        counts.push_back(shwSubgroupStatsOf(&v[at], (int32_t)n, e, work.data()));
        stats.insert(stats.end(), e, e + 8);
        at += (size_t)n;
    }
    double sigma, gm;
    int32_t cells = (int32_t)counts.size();
    ASSERT_EQ(shwSubPooledSigma(stats.data(), counts.data(), nullptr, cells, 0, &sigma), 0);
    EXPECT_NEAR(sigma, ref("cwSigma")[0], 1e-8);
    ASSERT_EQ(shwSubGrandMean(stats.data(), counts.data(), nullptr, cells, &gm), 0);
    for (int32_t i = 0; i < cells; i++) {
        // Both triples start afresh for each cell because the limits depend on that cell's own
        // count. Sigma and the grand mean are shared by all cells, which is why only the limits
        // step.
        double r[3] = {M, M, M}, m[3] = {gm, M, M};
        shwSubLimits(shwKindRange, r, 3, 3, sigma, counts[i], 7u << 3);
        shwSubLimits(shwKindMean, m, 3, 3, sigma, counts[i], 6);
        EXPECT_NEAR(r[2], ref("cwRangeUpper")[i], 1e-9 * ref("cwRangeUpper")[i]) << i;
        EXPECT_NEAR(m[1], ref("cwMeanLower")[i], 1e-8) << i;
    }
}

TEST(ControlCalc, IndividualAndMovingRangeMatchR) {
    auto &y = ref("nile");
    int32_t rows = (int32_t)y.size();
    for (int32_t w : {2, 3}) {
        std::vector<double> mr(rows);
        for (int32_t i = 0; i < rows; i++) shwMovingRange(y.data(), nullptr, w, i, &mr[i]);
        auto &rmr = ref(w == 2 ? "nileMR2" : "nileMR3");
        for (int32_t i = 0; i < rows; i++) {
            // A window of w rows is first full at row w - 1, so with w 3 rows 0 and 1 have no
            // moving range.
            if (i < w - 1) EXPECT_TRUE(numIsMissing(mr[i])) << i;
            else EXPECT_NEAR(mr[i], rmr[i], 1e-9) << i;
        }
        double sigma = M, rBar = M, ind[3] = {M, M, M}, mrt[3] = {M, M, M};
        // These calls report success with 1, unlike the subgroup estimates, where 0 means success
        // and other numbers are messages. The first argument picks the chart: 0 for individual
        // values, 1 for moving ranges.
        ASSERT_EQ(shwIndLimitsOf(0, y.data(), nullptr, mr.data(), rows, w, 3, &sigma, &rBar, ind), 1);
        ASSERT_EQ(shwIndLimitsOf(1, y.data(), nullptr, mr.data(), rows, w, 3, &sigma, &rBar, mrt), 1);
        auto &ri = ref(w == 2 ? "nileInd2" : "nileInd3");
        auto &rm = ref(w == 2 ? "nileMRLimits2" : "nileMRLimits3");
        for (int j = 0; j < 3; j++) {
            EXPECT_NEAR(ind[j], ri[j], 1e-9 * fabs(ri[j])) << w << " " << j;
            // The floor of 1 keeps the tolerance above zero when the reference limit is 0, where a
            // purely relative one would demand an exact match.
            EXPECT_NEAR(mrt[j], rm[j], 1e-9 * fmax(1, rm[j])) << w << " " << j;
        }
        // The individual chart's reference holds four values: centre, lower, upper and then sigma.
        EXPECT_NEAR(sigma, ri[3], 1e-9 * ri[3]);
    }
    // Excluded rows 6-10 are skipped as rows and inside the window.
    std::vector<uint8_t> ex(rows, 0);
    // Indexes 5 to 9 are rows 6 to 10 counted from one, and 1 marks a row as left out. The same
    // array must go to both the moving ranges and the limits, or sigma and the centre would rest
    // on different rows.
    for (int i = 5; i < 10; i++) ex[i] = 1;
    std::vector<double> mr(rows);
    for (int32_t i = 0; i < rows; i++) shwMovingRange(y.data(), ex.data(), 2, i, &mr[i]);
    double sigma = M, rBar = M, ind[3] = {M, M, M};
    ASSERT_EQ(shwIndLimitsOf(0, y.data(), ex.data(), mr.data(), rows, 2, 3, &sigma, &rBar, ind), 1);
    auto &re = ref("nileExcl");
    for (int j = 0; j < 3; j++) EXPECT_NEAR(ind[j], re[j], 1e-9 * fabs(re[j])) << j;
    EXPECT_NEAR(sigma, re[3], 1e-9 * re[3]);
}

TEST(ControlCalc, IndividualEdges) {
    // One row and all rows missing: no moving range, nothing computed.
    double one[] = {5}, mr[1];
    EXPECT_EQ(shwMovingRange(one, nullptr, 2, 0, mr), -1);
    double sigma = M, rBar = M, t[3] = {M, M, M};
    EXPECT_EQ(shwIndLimitsOf(0, one, nullptr, mr, 1, 2, 3, &sigma, &rBar, t), 0);
    EXPECT_TRUE(numIsMissing(sigma));
    // A constant column: sigma 0, limits on the centre, no division by zero.
    double flat[] = {4, 4, 4, 4}, fm[4];
    for (int i = 0; i < 4; i++) shwMovingRange(flat, nullptr, 2, i, &fm[i]);
    ASSERT_EQ(shwIndLimitsOf(0, flat, nullptr, fm, 4, 2, 3, &sigma, &rBar, t), 1);
    // All moving ranges are 0, so sigma is 0 and the limits are 4 plus and minus 3 * 0. The exact
    // comparisons hold because nothing is rounded on the way.
    EXPECT_EQ(sigma, 0);
    EXPECT_EQ(t[1], 4);
    EXPECT_EQ(t[2], 4);
}

TEST(ControlCalc, MovingAverageAndEwmaMatchR) {
    Fives f;
    int32_t cells = (int32_t)f.counts.size();
    std::vector<double> means(cells), sds(cells);
    // The moving average functions take plain arrays with one entry per subgroup, so the means and
    // standard deviations are first picked out of the strided statistics.
    for (int32_t i = 0; i < cells; i++) means[i] = f.stats[i * 8 + shwStatMean], sds[i] = f.stats[i * 8 + shwStatStd];
    double mu = M, sigma = M;
    ASSERT_EQ(shwMaEstimateOf(means.data(), sds.data(), f.counts.data(), nullptr, cells, 5, &mu, &sigma), 0);
    EXPECT_NEAR(mu, ref("grand")[0], 1e-12);
    EXPECT_NEAR(sigma, ref("sigmaS")[0], 1e-9);
    struct {
        int32_t kind;
        double weight;
        const char *stat, *lower, *upper;
    } cases[] = {{shwKindMovingAverage, 3, "ma", "maLower", "maUpper"},
                 {shwKindEwma, 0.2, "ewma", "ewmaLower", "ewmaUpper"}};
    // One weight argument serves both kinds: a span of 3 subgroups for the moving average, and
    // lambda 0.2 for EWMA. The limits call takes counts, mu and sigma but not the means.
    for (auto &c : cases) {
        std::vector<double> z(cells), lo(cells), hi(cells);
        shwMaMovingOf(c.kind, means.data(), f.counts.data(), cells, c.weight, mu, z.data());
        shwMaLimitsOf(c.kind, f.counts.data(), cells, c.weight, 3, mu, sigma, lo.data(), hi.data());
        for (int32_t i = 0; i < cells; i++) {
            EXPECT_NEAR(z[i], ref(c.stat)[i], 1e-12) << c.stat << i;
            EXPECT_NEAR(lo[i], ref(c.lower)[i], 1e-9) << c.lower << i;
            EXPECT_NEAR(hi[i], ref(c.upper)[i], 1e-9) << c.upper << i;
        }
    }
    // Single values: sigma by the mean square successive difference.
    auto &y = ref("nile");
    // Groups of one have no standard deviation, so that column is all missing and sigma has to
    // come from the differences between neighbouring values.
    std::vector<int32_t> ones(y.size(), 1);
    std::vector<double> none(y.size(), M);
    double m1 = M, s1 = M;
    ASSERT_EQ(shwMaEstimateOf(y.data(), none.data(), ones.data(), nullptr, (int32_t)y.size(), 1, &m1, &s1), 0);
    EXPECT_NEAR(s1, ref("nileMsd")[0], 1e-9);
}

TEST(ControlCalc, EwmaOfUnequalSubgroups) {
    auto &sizes = ref("cwSizes");
    std::vector<int32_t> counts(sizes.begin(), sizes.end());
    int32_t cells = (int32_t)counts.size();
    double sigma = ref("cwSigma")[0];
    std::vector<double> lo(cells), hi(cells);
    // With mu 0 the upper limit is the half-width itself, so it can be compared directly with the
    // reference widths.
    shwMaLimitsOf(shwKindEwma, counts.data(), cells, 0.2, 3, 0, sigma, lo.data(), hi.data());
    for (int32_t i = 0; i < cells; i++) EXPECT_NEAR(hi[i], ref("cwEwmaHalf")[i], 1e-8) << i;
}

TEST(ControlCalc, BadSpansAndWeightsGiveNoLimits) {
    // A negative or zero span, or a weight outside (0, 1], never divides by zero.
    int32_t counts[] = {5, 5, 5};
    // lo and hi start without values, so the first case also shows that the missing marks are
    // written by the call and not left over.
    double means[] = {1, 2, 3}, z[3], lo[3], hi[3];
    struct {
        int32_t kind;
        double weight;
    } cases[] = {{shwKindMovingAverage, -2}, {shwKindMovingAverage, 0.5}, {shwKindEwma, 0}, {shwKindEwma, 1.5}};
    for (auto &c : cases) {
        shwMaLimitsOf(c.kind, counts, 3, c.weight, 3, 0, 1, lo, hi);
        for (int i = 0; i < 3; i++) EXPECT_TRUE(numIsMissing(lo[i]) && numIsMissing(hi[i])) << c.weight;
    }
    shwMaMovingOf(shwKindMovingAverage, means, counts, 3, -2, 0, z);
    EXPECT_TRUE(numIsMissing(z[2]));
    // Lambda 1 is the plain subgroup mean.
    shwMaMovingOf(shwKindEwma, means, counts, 3, 1, 0, z);
    EXPECT_EQ(z[2], 3);
    double mu = M, sigma = M;
    int32_t empty[] = {0, 0, 0};
    // Counts decide what is usable: the means hold 1, 2 and 3, but with all counts 0 the answer is
    // still message 12.
    EXPECT_EQ(shwMaEstimateOf(means, means, empty, nullptr, 3, 5, &mu, &sigma), 12);
}

TEST(ControlCalc, AttributeLimitsMatchR) {
    auto &d = ref("binom");
    double X = 0;
    for (double v : d) X += v;
    // Each entry of the series is a count out of 100, so the pooled rate divides by 100 times the
    // number of entries. sd is the binomial standard deviation of one proportion from 100 trials.
    double rate = X / (100.0 * d.size()), sd = sqrt(rate * (1 - rate) / 100);
    uint32_t notes = 0;
    double p[3] = {rate, M, M}, np[3] = {rate, M, M};
    ASSERT_EQ(shwAttrLimitsOf(p, 7, shwKindP, 3, sd, 100, &notes), 0);
    // The np chart takes its centre as a rate too and turns it into a count, but its standard
    // deviation must already be on the count scale, hence sd * 100.
    ASSERT_EQ(shwAttrLimitsOf(np, 7, shwKindNp, 3, sd * 100, 100, &notes), 0);
    for (int j = 0; j < 3; j++) {
        EXPECT_NEAR(p[j], ref("pK")[j], 1e-12) << j;
        EXPECT_NEAR(np[j], ref("npK")[j], 1e-10) << j;
    }
    // Probability limits land where R's tail is within the bisection tolerance.
    double pa[3] = {rate, M, M}, npa[3] = {rate, M, M};
    ASSERT_EQ(shwAttrLimitsOf(pa, 7, shwKindP, -0.0027, sd, 100, &notes), 0);
    ASSERT_EQ(shwAttrLimitsOf(npa, 7, shwKindNp, -0.0027, sd * 100, 100, &notes), 0);
    EXPECT_EQ(notes, 0u);
    auto &lo = ref("pAlower"), &hi = ref("pAupper");
    // The reference gives a pair of bounds for each limit rather than one number, since a limit
    // found by bisection may stop anywhere within its tolerance.
    EXPECT_GE(pa[1], lo[0]);
    EXPECT_LE(pa[1], lo[1]);
    EXPECT_GE(pa[2], hi[0]);
    EXPECT_LE(pa[2], hi[1]);
    EXPECT_NEAR(npa[2], pa[2] * 100, 1e-9);

    // c chart on discoveries: K sigma, then alpha where the lower search
    // cannot settle (e^-lambda is above alpha/2): note 21 and 0.
    auto &disc = ref("disc");
    double lam = 0;
    for (double v : disc) lam += v;
    lam /= disc.size();
    double c[3] = {lam, M, M};
    ASSERT_EQ(shwAttrLimitsOf(c, 7, shwKindC, 3, sqrt(lam), 1, &notes), 0);
    for (int j = 0; j < 3; j++) EXPECT_NEAR(c[j], ref("cK")[j], 1e-12) << j;
    double ca[3] = {lam, M, M};
    // Cleared so that the check below sees only the notes of the next call.
    notes = 0;
    ASSERT_EQ(shwAttrLimitsOf(ca, 7, shwKindC, -0.0027, sqrt(lam), 1, &notes), 0);
    // Bit 0 of notes stands for note 21. With alpha / 2 = 0.00135 the lower search has no solution
    // when lambda is below about 6.61, because even a count of 0 is then more likely than the tail
    // allows.
    EXPECT_EQ(notes, 1u);
    EXPECT_EQ(ca[1], 0);
    EXPECT_GE(ca[2], ref("cAupper")[0]);
    EXPECT_LE(ca[2], ref("cAupper")[1]);
}

TEST(ControlCalc, AttributeLimitsPerRowSize) {
    auto &cases = ref("esCases"), &sizes = ref("esSizes"), &rp = ref("esP"), &ru = ref("esU");
    size_t n = cases.size();
    double X = 0, N = 0, C = 0;
    for (size_t i = 0; i < n; i++) X += cases[i], N += sizes[i], C += sizes[i] - cases[i];
    // The two rates differ in their base: pb is cases over all subjects, while ub is cases over
    // controls, which are the subjects minus the cases.
    double pb = X / N, ub = X / C;
    EXPECT_NEAR(pb, rp[0], 1e-14);
    EXPECT_NEAR(ub, ru[0], 1e-14);
    for (size_t i = 0; i < n; i++) {
        uint32_t notes = 0;
        double t[3] = {pb, M, M}, u[3] = {ub, M, M};
        double ni = sizes[i], ci = sizes[i] - cases[i];
        // Mask 6 keeps the shared centre and asks for lower and upper only. The standard deviation
        // uses the row's own size, so small rows get wider limits.
        shwAttrLimitsOf(t, 6, shwKindP, 3, sqrt(pb * (1 - pb) / ni), ni, &notes);
        shwAttrLimitsOf(u, 6, shwKindU, 3, sqrt(ub / ci), ci, &notes);
        // The reference is one series: the centre at 0, then n lower limits, then n upper limits,
        // so row i is found at 1 + i and 1 + n + i.
        EXPECT_NEAR(t[1], rp[1 + i], 1e-12) << i;
        EXPECT_NEAR(t[2], rp[1 + n + i], 1e-12) << i;
        if (ci == 0) continue;  // no controls: no u point
        EXPECT_NEAR(u[1], ru[1 + i], 1e-12) << i;
        EXPECT_NEAR(u[2], ru[1 + n + i], 1e-12) << i;
    }
    // Hand-worked p and np with counts 5, 3, 8, 4 of 100.
    uint32_t notes = 0;
    // The counts add up to 20 of 400, a rate of 0.05. Three standard deviations are 0.0654, so the
    // lower p limit would be negative and becomes 0, and the upper is 0.1154. On the count scale
    // that is 5 + 6.538 = 11.538.
    double t[3] = {0.05, M, M}, u[3] = {0.05, M, M};
    shwAttrLimitsOf(t, 7, shwKindP, 3, 0.0217944947177, 100, &notes);
    shwAttrLimitsOf(u, 7, shwKindNp, 3, 2.17944947177, 100, &notes);
    EXPECT_EQ(t[1], 0);
    EXPECT_NEAR(t[2], 0.1153834842, 1e-10);
    EXPECT_EQ(u[0], 5);
    EXPECT_NEAR(u[2], 11.5383484153, 1e-9);
}

// Chart values in a stride-2 buffer, the statistic at index 1, like the families keep them.
std::vector<double> strided(const std::vector<double> &v) {
    std::vector<double> s(v.size() * 2, 0);
    // Hand-written series use 1e300 for a gap, and anything above 1e299 becomes a missing value
    // here. Index 0 of each pair stays 0, so reading the wrong column would give a flat series on
    // the centre.
    for (size_t i = 0; i < v.size(); i++) s[2 * i + 1] = v[i] > 1e299 ? M : v[i];
    return s;
}

TEST(ControlCalc, RunTestsMatchRulesTable) {
    auto series = strided(ref("runs"));
    auto &want = ref("runFlags");
    int32_t cells = (int32_t)want.size();
    double lines[7];
    // Centre 0, limits at 3 and -3 and sigma 1 put the zone lines at 1, -1, 2 and -2, so the
    // series can be read directly in sigmas.
    shwZoneLines(0, -3, 3, 1, lines);
    std::vector<uint16_t> flags(cells);
    int32_t first[8];
    uint32_t fired = shwRunTestsOn(series.data(), 2, 1, cells, 255, lines, 0, cells, flags.data(), first);
    uint32_t wantFired = 0;
    for (int32_t i = 0; i < cells; i++) {
        EXPECT_EQ(flags[i], (uint16_t)want[i]) << "cell " << i;
        wantFired |= (uint32_t)want[i];
    }
    EXPECT_EQ(fired, wantFired);
    // Recomputing from any cell keeps the earlier flags and gives the same ones after.
    for (int32_t from : {1, 5, 13, 20, 47, 61}) {
        std::vector<uint16_t> again(flags);
        // All sixteen bits are set beforehand, a pattern the eight tests can't produce, so a cell
        // the rerun failed to write would stand out.
        for (int32_t i = from; i < cells; i++) again[i] = 0xFFFF;
        shwRunTestsOn(series.data(), 2, 1, cells, 255, lines, from, cells, again.data(), first);
        EXPECT_EQ(again, flags) << "from " << from;
    }
    // One value changed: rerunning over its cell alone gives the flags of a
    // full run of the changed series, at every cell.
    for (int32_t k : {0, 7, 20, 33, 47, cells - 1}) {
        std::vector<double> changed(series);
        // The new value is beyond two sigma on the other side of the centre but inside the limits,
        // so it can break runs as well as add to zone tests. A missing value compares as not above
        // 0 and becomes 2.5.
        changed[size_t(k) * 2 + 1] = changed[size_t(k) * 2 + 1] > 0 ? -2.5 : 2.5;
        std::vector<uint16_t> full(cells), part(flags);
        uint32_t wantAll = shwRunTestsOn(changed.data(), 2, 1, cells, 255, lines, 0, cells, full.data(), first);
        // part starts with the flags of the unchanged series and only cell k is named as changed.
        // The call must extend the recomputation to later cells by itself, and its result must
        // also include the flags it left alone.
        uint32_t got = shwRunTestsOn(changed.data(), 2, 1, cells, 255, lines, k, k + 1, part.data(), first);
        EXPECT_EQ(part, full) << "changed cell " << k;
        EXPECT_EQ(got, wantAll) << "changed cell " << k;
    }
    // Attribute charts take only tests 1 to 4.
    shwRunTestsOn(series.data(), 2, 1, cells, 15, lines, 0, cells, flags.data(), first);
    for (int32_t i = 0; i < cells; i++) EXPECT_EQ(flags[i], (uint16_t)want[i] & 15) << i;
}

TEST(ControlCalc, RunTestsHandCases) {
    double lines[7];
    shwZoneLines(0, -3, 3, 1, lines);
    struct {
        const char *what;
        std::vector<double> v;
        int32_t test, at;  // first cell test fires on, -1 none
    } cases[] = {
        {"nine above", {1, 1, 1, 1, 1, 1, 1, 1, 1}, 2, 8},
        {"a value on the centre restarts", {1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1}, 2, -1},
        {"six increasing", {0.1, 0.2, 0.3, 0.4, 0.5, 0.6}, 3, 5},
        {"a tie restarts at one", {0.1, 0.2, 0.2, 0.3, 0.4, 0.5, 0.6}, 3, -1},
        {"a missing value breaks the run", {0.1, 0.2, 0.3, 1e300, 0.4, 0.5, 0.6, 0.7, 0.8}, 3, -1},
        {"two of three beyond two sigma", {0, 0, 2.5, 0, 2.5}, 5, 4},
        {"above and below cancel", {0, 0, 2.5, -2.5, 0}, 5, -1},
        {"one beyond the limit", {0, 3.5}, 1, 1},
    };
    // In the tie case the second 0.2 sets the run to 1 and the last four values bring it only to
    // 5, one short of firing. After the missing value the run also restarts, and 0.4 to 0.8 again
    // make 5. In the two of three case cell 4 sees 2.5, 0 and 2.5, which is a count of 2.
    for (auto &c : cases) {
        auto s = strided(c.v);
        int32_t n = (int32_t)c.v.size(), first[8];
        std::vector<uint16_t> flags(n);
        shwRunTestsOn(s.data(), 2, 1, n, 255, lines, 0, n, flags.data(), first);
        // first is indexed from 0 while the tests are numbered from 1, hence the - 1.
        EXPECT_EQ(first[c.test - 1], c.at) << c.what;
    }
}

TEST(ControlCalc, KSigmaAndAlpha) {
    auto &k = ref("kFromAlpha"), &a = ref("alphaFromK");
    struct {
        double k, alpha;
        int32_t ok;
        double wantK, wantAlpha;
        uint32_t flags;
    } cases[] = {
        {M, M, 1, 3, a[0], 0},
        {M, 0.0027, 1, k[0], 0.0027, 0x8000},
        {M, 0.05, 1, k[1], 0.05, 0x8000},
        {2.5, M, 1, 2.5, a[1], 0},
        {2.5, 0.05, 1, 2.5, 0.05, 0},
        {M, 0, 0, M, 0, 0},
        {M, 1, 0, M, 1, 0},
        {M, -0.5, 0, M, -0.5, 0},
    };
    // With neither value given K is 3 and alpha follows from it. Alpha alone yields K and sets
    // flag 0x8000, K alone yields alpha, and when both are given both are kept even if they don't
    // match. An alpha of 0, 1 or below 0 is refused.
    for (auto &c : cases) {
        double kk = c.k, aa = c.alpha;
        uint32_t flags = 0;
        EXPECT_EQ(shwResolveKAlphaOf(&kk, &aa, &flags), c.ok) << c.alpha;
        if (!c.ok) continue;
        EXPECT_NEAR(kk, c.wantK, 1e-9) << c.alpha;
        EXPECT_NEAR(aa, c.wantAlpha, 1e-12) << c.k;
        EXPECT_EQ(flags, c.flags);
    }
    // The check leaves K to the family in probability mode.
    double kk = M;
    uint32_t flags = 0;
    EXPECT_EQ(shwCheckAlphaOf(&kk, 0.0027, &flags), 1);
    EXPECT_TRUE(numIsMissing(kk));
    EXPECT_EQ(flags, 0x8000u);
    EXPECT_EQ(shwCheckAlphaOf(&kk, 1.5, &flags), 0);
    // A missing alpha is accepted, and a K that is still missing then becomes 3.
    EXPECT_EQ(shwCheckAlphaOf(&kk, M, &flags), 1);
    EXPECT_EQ(kk, 3);
    uint16_t states[] = {2, 3, 0x22, 0};
    // The row range leaves out its end: rows 0 to 2 are all excluded, while rows 2 and 3 include
    // the state 0, which is not. The excluded states share bit 0x02 whatever other bits they
    // carry.
    EXPECT_EQ(shwRowsAllExcluded(states, 0, 3), 1);
    EXPECT_EQ(shwRowsAllExcluded(states, 2, 4), 0);
}

}  // namespace

namespace {

// The same numbers moved far from 0 or scaled: every spread and sigma
// keeps its digits and scales with the data, the means move with them.
// References are R's (data/calc.R) on the unmoved data.
TEST(ControlCalc, SpreadsKeepTheirDigitsWhereverTheDataSit) {
    // digits is the number of decimal digits that must agree. The 1e8 shift gets one fewer,
    // because doubles near 1e8 are about 1.5e-8 apart and the moved data have already lost that
    // much before any calculation.
    struct {
        const char *name;
        double shift, scale, digits;
    } moves[] = {{"shift 1e6", 1e6, 1, 7}, {"shift 1e8", 1e8, 1, 6}, {"scale 1e-8", 0, 1e-8, 7},
                 {"scale 1e-9", 0, 1e-9, 7}, {"scale 1e8", 0, 1e8, 7}};
    for (auto &mv : moves) {
        SCOPED_TRACE(mv.name);
        double tol = std::pow(10.0, -mv.digits);
        // The tolerance is purely relative. At a scale of 1e-9 a fixed one such as 1e-7 would
        // accept almost any result, even 0.
        auto near = [&](double got, double want, const char *what) {
            EXPECT_LE(std::fabs(got - want), tol * std::fabs(want)) << what << " " << got << " " << want;
        };
        auto moved = [&](const std::vector<double> &v) {
            std::vector<double> out;
            for (double x : v) out.push_back(mv.shift + mv.scale * x);
            return out;
        };
        std::vector<double> x = moved(ref("x"));
        auto &r = ref("stats");
        std::vector<double> stats;
        std::vector<int32_t> counts;
        double work[5];
        for (size_t g = 0; g < x.size() / 5; g++) {
            double e[shwStatStride];
            counts.push_back(shwSubgroupStatsOf(&x[g * 5], 5, e, work));
            stats.insert(stats.end(), e, e + shwStatStride);
            const double *want = &r[g * shwStatStride];
            // A mean moves with the shift, so its tolerance can't be relative to its own size: at
            // 1e8 that would hide large errors. It is tied to the unmoved mean of about 10, times
            // the scale.
            EXPECT_NEAR(e[shwStatMean], mv.shift + mv.scale * want[shwStatMean], tol * mv.scale * 10) << g;
            near(e[shwStatRange], mv.scale * want[shwStatRange], "range");
            near(e[shwStatStd], mv.scale * want[shwStatStd], "std dev");
        }
        int32_t cells = (int32_t)counts.size();
        double sR, sS, gm;
        ASSERT_EQ(shwSubPooledSigma(stats.data(), counts.data(), nullptr, cells, 0, &sR), 0);
        ASSERT_EQ(shwSubPooledSigma(stats.data(), counts.data(), nullptr, cells, 1, &sS), 0);
        ASSERT_EQ(shwSubGrandMean(stats.data(), counts.data(), nullptr, cells, &gm), 0);
        near(sR, mv.scale * ref("sigmaR")[0], "sigma by ranges");
        near(sS, mv.scale * ref("sigmaS")[0], "sigma by std devs");
        EXPECT_NEAR(gm, mv.shift + mv.scale * ref("grand")[0], tol * mv.scale * 10);

        std::vector<double> y = moved(ref("nile"));
        int32_t rows = (int32_t)y.size();
        std::vector<double> mr(rows);
        for (int32_t i = 0; i < rows; i++) shwMovingRange(y.data(), nullptr, 2, i, &mr[i]);
        double sigma = M, rBar = M, ind[3] = {M, M, M};
        ASSERT_EQ(shwIndLimitsOf(0, y.data(), nullptr, mr.data(), rows, 2, 3, &sigma, &rBar, ind), 1);
        near(sigma, mv.scale * ref("nileInd2")[3], "individual sigma");
        // The width is compared instead of the limits, since the shift cancels in the difference
        // and leaves a quantity that only scales.
        near(ind[2] - ind[1], mv.scale * (ref("nileInd2")[2] - ref("nileInd2")[1]), "individual limits' width");
        std::vector<int32_t> ones(y.size(), 1);
        std::vector<double> none(y.size(), M);
        double m1 = M, s1 = M;
        ASSERT_EQ(shwMaEstimateOf(y.data(), none.data(), ones.data(), nullptr, rows, 1, &m1, &s1), 0);
        // The unmoved sigma only needs the scale factor, because a shift drops out of the
        // differences between successive values.
        near(s1, mv.scale * ref("nileMsd")[0], "successive differences sigma");
    }
}

}  // namespace
