// Periodogram numbers against R's fft (data/perio.R wrote data/perio.txt)
// for an even and an odd length, and the hand cases: a pure cosine, the
// longest gap-free stretch, a constant stretch and the zero frequency.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/numtext.h"
#include "quality/control/shwperio.h"

namespace {

// Read once, on first use, into a map from a line's first word to its numbers. Looking up an
// unknown name creates an empty vector, so a test has to check the size before indexing.
std::map<std::string, std::vector<double>> &perioRefs() {
    static std::map<std::string, std::vector<double>> r = [] {
        std::map<std::string, std::vector<double>> m;
        std::ifstream in(std::string(QOB_TEST_DATA) + "/perio.txt");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream ls(line);
            std::string name, colon, tok;
            ls >> name >> colon;
            while (ls >> tok) m[name].push_back(std::stod(tok));
        }
        return m;
    }();
    return r;
}

// Runs the whole chain on construction: sums, periodogram, white-noise statistics, smoothed
// ordinates. n is declared before m because m is computed from it: 12 values give 7 ordinates, 4
// give 3.
struct Perio {
    int32_t n, m;
    std::vector<double> a, b, p, s;
    double p0, kappa, ks;
    explicit Perio(const std::vector<double> &x, bool keepZero = false) : n((int32_t)x.size()), m(n / 2 + 1) {
        a.resize(m), b.resize(m), p.resize(m), s.resize(m);
        shwFourierSums(x.data(), n, m, a.data(), b.data());
        shwPeriodogramOf(a.data(), b.data(), n, m, keepZero, p.data(), &p0);
        // Needs the p0 that the periodogram call has just written, so these two calls cannot
        // change places.
        shwWhiteNoiseStats(p.data(), m, n, p0, &kappa, &ks);
        const double w[] = {0.25, 0.5, 0.25};
        shwSmoothSeries(p.data(), m, w, 3, s.data());
        // Dividing the smoothed ordinates by 4 pi puts them on the scale of the S reference
        // values.
        for (double &v : s) v /= 4 * shwPi;
    }
};

TEST(ControlPeriodogram, MatchesR) {
    for (const char *nm : {"a", "b"}) {
        auto &r = perioRefs();
        std::string k(nm);
        Perio f(r[k + "x"]);
        // Also catches a reference line that is absent, whose empty vector must not be indexed
        // below.
        ASSERT_EQ((size_t)f.m, r[k + "P"].size());
        for (int32_t i = 0; i < f.m; i++) {
            // a and b hold plain sums; the factor 2/n turns them into the coefficients the
            // reference lists.
            EXPECT_NEAR(f.a[i] * 2 / f.n, r[k + "A"][i], 1e-12) << nm << i;
            EXPECT_NEAR(f.b[i] * 2 / f.n, r[k + "B"][i], 1e-12) << nm << i;
            EXPECT_NEAR(f.p[i], r[k + "P"][i], 1e-11) << nm << i;
            EXPECT_NEAR(f.s[i], r[k + "S"][i], 1e-12) << nm << i;
        }
        EXPECT_NEAR(f.kappa, r[k + "W"][0], 1e-11) << nm;
        EXPECT_NEAR(f.ks, r[k + "W"][1], 1e-12) << nm;
    }
}

TEST(ControlPeriodogram, PureCosine) {
    std::vector<double> x(12);
    for (int t = 0; t < 12; t++) x[t] = cos(2 * shwPi * 3 * t / 12);
    Perio f(x);
    ASSERT_EQ(f.m, 7);
    for (int k = 0; k < 7; k++) {
        // Over 12 points the squared cosine adds up to 12/2 = 6 at its own frequency, k = 3, and
        // the other sums cancel.
        EXPECT_NEAR(f.a[k], k == 3 ? 6 : 0, 1e-12) << k;
        EXPECT_NEAR(f.b[k], 0, 1e-12) << k;
    }
    // The ordinate is 2/n times the sum of the squares: 2/12 x 36 = 6.
    EXPECT_NEAR(f.p[3], 6, 1e-12);
    // Ordinates 1 to 5 average 6/5 = 1.2, and the peak of 6 is five times that.
    EXPECT_NEAR(f.kappa, 5, 1e-12);
    EXPECT_NEAR(f.ks, 0.5, 1e-12);
}

TEST(ControlPeriodogram, StretchesAndEdges) {
    const double M = numMissingValue();
    struct {
        std::vector<double> x;
        int32_t length, start;
    } cases[] = {
        {{1, 2, 3, M, 5, 6, 7, 8, M, 1, 2}, 4, 4},
        {{1, 2, M, 3, 4, M}, 2, 0},  // equal runs: the first
        {{M, M}, 0, 0},
    };
    for (auto &c : cases) {
        // Starts at -1 so that the case without values proves that the function writes a start of
        // 0 itself.
        int32_t start = -1;
        EXPECT_EQ(shwLongestStretch(c.x.data(), (int32_t)c.x.size(), &start), c.length);
        EXPECT_EQ(start, c.start);
    }
    // Four values: three ordinates and no white-noise test.
    Perio four({5, 6, 7, 8});
    EXPECT_EQ(four.m, 3);
    EXPECT_EQ(shwWhiteNoiseStats(four.p.data(), four.m, four.n, four.p0, &four.kappa, &four.ks), 0);
    // A constant stretch: all ordinates 0, kappa and the statistic missing.
    Perio flat(std::vector<double>(10, 3));
    for (double v : flat.p) EXPECT_NEAR(v, 0, 1e-20);
    EXPECT_TRUE(numIsMissing(flat.kappa) && numIsMissing(flat.ks));
    // Keeping the zero frequency: cosine 2 x mean, periodogram 2n x mean^2.
    Perio kept({1, 2, 3, 4, 5, 6}, true);
    // The sum of the six values is 21, and 21 x 2/6 = 7, twice the mean of 3.5.
    EXPECT_NEAR(kept.a[0] * 2 / kept.n, 7, 1e-12);
    EXPECT_NEAR(kept.p[0], 2 * 6 * 3.5 * 3.5, 1e-10);
    Perio dropped({1, 2, 3, 4, 5, 6});
    // The two objects differ only in keepZero, so it is the periodogram call that sets the
    // zero-frequency sum to 0, in the caller's array.
    EXPECT_EQ(dropped.a[0], 0);
    EXPECT_EQ(dropped.p[0], 0);
}

}  // namespace

#include "graphs/chart/tests/chartfixture.h"
#include "quality/control/shwperio.h"
#include "table/smdata.h"

namespace {
using namespace charttest;

struct PerioTable : TableTest {
    void SetUp() override {
        TableTest::SetUp();
        if (!winClassOfKind(winKindReport)) winRegisterReport();
    }
};

// Works for numeric columns only: the cell arrives as raw bytes, and the first eight are copied
// into a double.
double cell(SmdTable *tab, const char *name, int32_t r) {
    Str255 n;
    pstr(name, n);
    SmdVar *v = smdFindVar(tab, n);
    EXPECT_NE(v, nullptr) << name;
    unsigned char c[256];
    double x;
    smdVarValue(tab, v, r, c);
    std::memcpy(&x, c, 8);
    return x;
}

TEST_F(PerioTable, TableOfTheLongestStretchAndTwoPlots) {
    make({"y"}, {{"1"}, {"2"}, {"3"}, {""}, {"5"}, {"6"}, {"7"}, {"8"}, {""}, {"1"}, {"2"}});
    int32_t docs = docCount();
    ASSERT_EQ(shwPeriodogram(t, var("y")), 0);
    ASSERT_EQ(docCount(), docs + 2);  // two plots, no white-noise window for m = 3
    SmdTable *out = docTable(docLast());
    ASSERT_NE(out, nullptr);
    // The plots must stand on a new table, leaving the source table as it was.
    ASSERT_NE(out, t);
    // The longest stretch holds the four values 5 to 8, which gives 4/2 + 1 = 3 ordinates, one a
    // row.
    EXPECT_EQ(smdGetRowCount(out), 3);
    EXPECT_EQ(smdGetColCount(out), 7);
    EXPECT_EQ(std::string((char *)smdGetNameC(out) + 1, smdGetNameC(out)[0]), "Periodogram for y");
    // 5, 6, 7, 8: the mean is dropped; k = 1 has sums -2 and 2, k = 2 gives -2 and 0.
    EXPECT_TRUE(numIsMissing(cell(out, "Period", 0)));
    EXPECT_EQ(cell(out, "Cycles", 0), 0);
    EXPECT_EQ(cell(out, "Cosine", 0), 0);
    EXPECT_EQ(cell(out, "Periodogram", 0), 0);
    // The period is the stretch length over the cycle number, 4/1; for row 0 that quotient does
    // not exist, hence the missing value there.
    EXPECT_EQ(cell(out, "Period", 1), 4);
    // The cosine sum is 5 - 7 = -2 and the sine sum 6 - 8 = -2; the factor 2/4 makes each -1.
    EXPECT_NEAR(cell(out, "Cosine", 1), -1, 1e-12);
    EXPECT_NEAR(cell(out, "Sine", 1), -1, 1e-12);
    // 2/4 x (4 + 4) = 4, and for the next row the sum 5 - 6 + 7 - 8 = -2 gives 2/4 x 4 = 2.
    EXPECT_NEAR(cell(out, "Periodogram", 1), 4, 1e-12);
    EXPECT_NEAR(cell(out, "Periodogram", 2), 2, 1e-12);
    // Fewer than four values in a row: nothing is made.
    make({"z"}, {{"1"}, {"2"}, {"3"}, {""}, {"5"}});
    EXPECT_EQ(shwPeriodogram(t, var("z")), 2);
}

}  // namespace
