// The automatic scale and home coordinates of a spinning-plot variable
// against R on randu (data/scale.R), with an offset of 1e9 that a one-pass
// variance loses, and the edge cases of constant columns, excluded rows,
// a user scale and an upper limit at the centre.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/numtext.h"
#include "graphs/spin/spin.h"
#include "graphs/spin/tests/spinfixture.h"

namespace spintest {
namespace {

TEST(SpinScale, RanduScalesAndHomesMatchR) {
    auto cols = readColumns("randu.txt");
    ASSERT_EQ(cols.size(), 3u);
    std::vector<double> xoff = cols[0];
    for (double &v : xoff) v += 1e9;
    struct Case {
        const char *key;
        const std::vector<double> *v;
    } cases[] = {{"x", &cols[0]}, {"y", &cols[1]}, {"z", &cols[2]}, {"xoff", &xoff}};
    for (const Case &k : cases) {
        std::string key = k.key;
        int32_t n = int32_t(k.v->size());
        SpinScaleStats st{};
        spinScaleStats(k.v->data(), nullptr, n, &st);
        std::vector<double> stats = refNum("scale.txt", key + "_stats");
        EXPECT_NEAR(st.mean, stats[0], 1e-15 * fabs(stats[0]) + 1e-15) << key;
        EXPECT_NEAR(st.sd, stats[1], 1e-9 * stats[1]) << key;
        EXPECT_EQ(st.minimum, stats[2]) << key;
        EXPECT_EQ(st.maximum, stats[3]) << key;
        double centre, scale;
        spinAutoScale(&st, &centre, &scale);
        std::vector<double> dialog = refNum("scale.txt", key + "_dialog");
        EXPECT_NEAR(spinUpperLimit(centre, scale), dialog[1], 1e-12 * fabs(dialog[1])) << key;
        std::vector<int16_t> home(n);
        spinHomeFromValues(k.v->data(), nullptr, n, centre, scale, home.data());
        // At 1e9 a centre one unit in the last place away from R's moves a
        // home by a thousandth of a unit: a truncation may fall either way.
        std::vector<int16_t> want = refShort("scale.txt", key + "_home");
        ASSERT_EQ(home.size(), want.size());
        int32_t slack = key == "xoff" ? 1 : 0, off = 0;
        for (size_t i = 0; i < home.size(); i++) {
            EXPECT_LE(abs(home[i] - want[i]), slack) << key << " row " << i;
            off += home[i] != want[i];
        }
        EXPECT_LE(off, slack * 20) << key;
    }
}

TEST(SpinScale, EdgeCasesNeverDivideByZero) {
    const double miss = numMissingValue();
    // Constant column: scale 0, every usable row at the centre.
    {
        double v[] = {5, 5, miss, 5};
        uint16_t states[] = {0, 2, 0, 0};
        SpinScaleStats st{};
        spinScaleStats(v, states, 4, &st);
        double centre, scale;
        spinAutoScale(&st, &centre, &scale);
        EXPECT_EQ(centre, 5);
        EXPECT_EQ(scale, 0);
        int16_t home[4];
        spinHomeFromValues(v, states, 4, centre, scale, home);
        EXPECT_EQ(std::vector<int16_t>(home, home + 4), std::vector<int16_t>({0, spinNotDrawn, spinNotDrawn, 0}));
    }
    // All rows excluded: no rows, scale 0.
    {
        double v[] = {1, 2, 3};
        uint16_t states[] = {2, 2, 3};
        SpinScaleStats st{};
        spinScaleStats(v, states, 3, &st);
        double centre, scale;
        spinAutoScale(&st, &centre, &scale);
        EXPECT_EQ(st.count, 0);
        EXPECT_EQ(scale, 0);
        EXPECT_EQ(st.sd, 0);
    }
    // A user scale: centre 10, upper limit 12 (scale 0.5). Twice the
    // limit's distance or more is not drawn; just inside stays.
    {
        double scale = spinScaleFromLimit(10, 12);
        EXPECT_EQ(scale, 0.5);
        double v[] = {14, 13.999, 6, 6.001, 11, 10};
        int16_t home[6];
        spinHomeFromValues(v, nullptr, 6, 10, scale, home);
        EXPECT_EQ(std::vector<int16_t>(home, home + 6),
                  std::vector<int16_t>({spinNotDrawn, 18913, spinNotDrawn, -18913, 4729, 0}));
    }
    // An upper limit at the centre gives scale 0, and a zero scale shows
    // the upper limit at the centre.
    EXPECT_EQ(spinScaleFromLimit(3, 3), 0);
    EXPECT_EQ(spinUpperLimit(3, 0), 3);
}

} // namespace
} // namespace spintest
