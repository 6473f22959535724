// The radix sort of double keys against zmsort with the natural compare: the
// same groups, heads and chains on data chosen to trip a bit-pattern sort.
#include "numeric/sortkeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "numeric/sortties.h"

static int32_t natural(void *ctx, int32_t i, int32_t j) {
    const double *k = (const double *)ctx;
    return k[i] < k[j] ? -1 : (k[i] > k[j] ? 1 : 0);
}

struct Groups {
    int32_t G;
    std::vector<int32_t> order, plink;
};

// rows: the input order (a subset of the rows, as excluded rows leave).
static Groups byMerge(std::vector<double> &keys, const std::vector<int32_t> &rows) {
    int32_t n = (int32_t)rows.size(), m = (int32_t)keys.size();
    Groups g{0, rows, std::vector<int32_t>(m, -7)};
    std::vector<int32_t> work(n), runs(n + 2), tlink(m);
    for (int32_t r : rows) g.plink[r] = -1;
    g.G = zmsort(g.order.data(), work.data(), runs.data(), g.plink.data(), tlink.data(), n, natural, keys.data());
    return g;
}

static Groups byRadix(std::vector<double> &keys, const std::vector<int32_t> &rows) {
    int32_t m = (int32_t)keys.size();
    Groups g{0, rows, std::vector<int32_t>(m, -7)};
    g.G = sortDoubleGroups(keys.data(), g.order.data(), g.plink.data(), (int32_t)rows.size());
    return g;
}

static std::vector<int32_t> allRows(size_t n) {
    std::vector<int32_t> r(n);
    for (size_t i = 0; i < n; i++) r[i] = (int32_t)i;
    return r;
}

static void expectSameOrder(std::vector<double> keys, std::vector<int32_t> rows, const char *what) {
    SCOPED_TRACE(what);
    Groups a = byMerge(keys, rows), b = byRadix(keys, rows);
    ASSERT_EQ(a.G, b.G);
    for (int32_t g = 0; g < a.G; g++) ASSERT_EQ(a.order[g], b.order[g]) << "group " << g;
    for (int32_t r : rows) ASSERT_EQ(a.plink[r], b.plink[r]) << "row " << r;
    // The flat sequence and its keys, bit for bit.
    int32_t n = (int32_t)rows.size();
    std::vector<int32_t> sorted(n);
    std::vector<double> sortedKeys(n);
    ASSERT_TRUE(sortRowsByDouble(keys.data(), rows.data(), n, sorted.data(), sortedKeys.data()));
    int32_t i = 0;
    for (int32_t g = 0; g < a.G; g++)
        for (int32_t r = a.order[g]; r >= 0; r = a.plink[r], i++) {
            ASSERT_EQ(sorted[i], r) << "entry " << i;
            ASSERT_EQ(std::memcmp(&sortedKeys[i], &keys[r], sizeof(double)), 0) << "entry " << i;
        }
    ASSERT_EQ(i, n);
}

TEST(SortKeys, SameOrderAsMergeSortOnAwkwardData) {
    const double inf = HUGE_VAL, tiny = 4.9406564584124654e-324;
    struct Case {
        const char *what;
        std::vector<double> keys;
    } cases[] = {
        {"one", {5}},
        {"two descending", {2, 1}},
        {"all equal", {7, 7, 7, 7, 7}},
        {"signed zeros tie", {0.0, -0.0, 1, -0.0, 0.0, -1, -0.0}},
        {"infinities", {inf, -inf, 0, inf, -1e308, 1e308, -inf, -0.0}},
        {"denormals about zero", {tiny, -tiny, 0, -0.0, 2 * tiny, -2 * tiny, tiny}},
        {"negatives, ties", {-3, -1, -3, -2, -1, -3, 0, 3, 1, 3}},
        {"one ulp apart", {1.0, std::nextafter(1.0, 2.0), 1.0, std::nextafter(1.0, 0.0), 1.0}},
        {"descending runs", {9, 8, 8, 7, 6, 6, 5, 4, 3, 3, 2, 1}},
    };
    for (auto &c : cases) expectSameOrder(c.keys, allRows(c.keys.size()), c.what);

    std::mt19937 gen(7);
    std::vector<double> big(200000);
    std::uniform_int_distribution<int> level(-500, 500);
    for (double &x : big) x = level(gen) / 10.0;  // many ties, both signs, -0.0 never
    expectSameOrder(big, allRows(big.size()), "200000 values, 1001 levels");
    std::normal_distribution<double> normal(0, 1e6);
    for (double &x : big) x = normal(gen);
    expectSameOrder(big, allRows(big.size()), "200000 distinct values");
}

TEST(SortKeys, InputOrderDecidesTies) {
    std::vector<double> keys = {3, 1, 3, 2, 1, -0.0, 0.0, 3};
    // Rows 2 and 6 left out; the rest given out of row order.
    expectSameOrder(keys, {7, 0, 5, 4, 1, 3}, "permuted subset");
    Groups g = byRadix(keys, {7, 0, 5, 4, 1, 3});
    ASSERT_EQ(g.G, 4);
    EXPECT_EQ(g.order[0], 5);  // -0.0
    EXPECT_EQ(g.order[1], 4);  // 1: row 4 came before row 1
    EXPECT_EQ(g.plink[4], 1);
    EXPECT_EQ(g.order[3], 7);  // 3: row 7 first, then row 0
    EXPECT_EQ(g.plink[7], 0);
    EXPECT_EQ(g.plink[0], -1);
    // order[0] == -1 asks for every row, as zmsort does.
    std::vector<int32_t> order(keys.size(), 0), plink(keys.size());
    order[0] = -1;
    ASSERT_EQ(sortDoubleGroups(keys.data(), order.data(), plink.data(), (int32_t)keys.size()), 4);
    EXPECT_EQ(order[0], 5);
    EXPECT_EQ(plink[5], 6);
}

// The in-place sort against a sort of the pairs by (key, row), which is the
// stable order for rows given ascending: the same rows, each with its own
// key's bits (-0.0 stays -0.0), on data that takes each of its ways (spans
// cut by value, by bits, equal keys by row).
TEST(SortKeys, InPlaceSortMatchesAStableSortOfThePairs) {
    const double inf = HUGE_VAL, tiny = 4.9406564584124654e-324;
    std::mt19937 gen(11);
    auto check = [](const std::vector<double> &keys, std::vector<int32_t> rows, const char *what) {
        SCOPED_TRACE(what);
        std::vector<double> k = keys;
        std::vector<int32_t> r = rows;
        sortDoublesWithRows(k.data(), r.data(), int32_t(k.size()));
        std::vector<size_t> ref(keys.size());
        for (size_t i = 0; i < ref.size(); i++) ref[i] = i;
        std::sort(ref.begin(), ref.end(), [&](size_t a, size_t b) {
            return keys[a] < keys[b] || (keys[a] == keys[b] && rows[a] < rows[b]);
        });
        for (size_t i = 0; i < ref.size(); i++) {
            ASSERT_EQ(r[i], rows[ref[i]]) << "entry " << i;
            ASSERT_EQ(std::memcmp(&k[i], &keys[ref[i]], sizeof(double)), 0) << "entry " << i;
        }
    };
    auto ascending = [](size_t n) {
        std::vector<int32_t> r(n);
        for (size_t i = 0; i < n; i++) r[i] = int32_t(i * 3 + 1);  // a subset, as excluded rows leave
        return r;
    };
    std::vector<double> u(100000);
    std::uniform_real_distribution<double> unit(0, 10);
    for (double &x : u) x = unit(gen);
    check(u, ascending(u.size()), "uniform 0 to 10");
    std::uniform_int_distribution<int> level(0, 4);
    for (double &x : u) x = level(gen);
    check(u, ascending(u.size()), "five levels");
    for (size_t i = 0; i < u.size(); i++) u[i] = (i % 3 == 0) ? -0.0 : (i % 3 == 1 ? 0.0 : 1.0);
    check(u, ascending(u.size()), "signed zeros in large ties");
    std::lognormal_distribution<double> skew(0, 30);
    for (double &x : u) x = skew(gen) * (level(gen) < 2 ? -1 : 1);
    check(u, ascending(u.size()), "magnitudes from 1e-100 to 1e100");
    for (size_t i = 0; i < u.size(); i++) {
        int k = level(gen);
        u[i] = k == 0 ? inf : k == 1 ? -inf : k == 2 ? tiny * double(i % 7) : -tiny * double(i % 5);
    }
    check(u, ascending(u.size()), "infinities and denormals");
    for (double &x : u) x = unit(gen);
    u[17] = 1e300, u[99] = -1e300;
    check(u, ascending(u.size()), "two far outliers");
    // Rows given in no order, in two far clusters, negative ones too.
    std::vector<int32_t> rows(u.size());
    for (size_t i = 0; i < rows.size(); i++) rows[i] = int32_t(i % 2 ? 2000000000 - i : i) - 1000;
    std::shuffle(rows.begin(), rows.end(), gen);
    for (double &x : u) x = level(gen);
    check(u, rows, "clustered rows out of order");
}
