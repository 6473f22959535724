// Every screening catalogue entry made, its runs, blocks and resolution
// found again from the table: a regular fraction's shortest word (in blocks
// with the lowest order of an effect confounded with them), orthogonal
// Plackett-Burman columns, foldovers whose main effects are free of
// two-factor interactions. It takes minutes under the sanitizers, so it is a
// program of its own; QOB_CATALOGUE_SHARD=k/n makes only the entries i with
// i mod n = k, so several runs share the entries (the catalogue's own
// counts are checked by every run).
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <map>
#include <set>

#include "doe/designs.h"
#include "doe/tests/screenfixture.h"

namespace {
using namespace doetest;

// This run's share of the entries: k of n, from QOB_CATALOGUE_SHARD.
void shardOf(int32_t *k, int32_t *n) {
    *k = 0, *n = 1;
    const char *s = std::getenv("QOB_CATALOGUE_SHARD");
    int a = 0, b = 0;
    if (s && std::sscanf(s, "%d/%d", &a, &b) == 2 && b > 0 && a >= 0 && a < b) *k = a, *n = b;
}

std::vector<int32_t> blockOf(SmdTable *t, int32_t runs) {
    std::vector<int32_t> b(runs, 0);
    if (SmdVar *c = col(t, "Block"))
        for (int32_t r = 0; r < runs; r++) b[r] = (int32_t)num(t, c, r);
    return b;
}

// The fewest letters, up to most, of an effect constant within every block;
// 0 when none is.
int32_t lowestBlockOrder(const std::vector<std::vector<int32_t>> &x, const std::vector<int32_t> &block, int32_t n,
                         int32_t most) {
    for (int32_t s = 1; s <= most && s <= n; s++) {
        std::vector<int32_t> c(s);
        for (int32_t i = 0; i < s; i++) c[i] = i;
        for (;;) {
            std::map<int32_t, std::set<int32_t>> signs;
            for (size_t r = 0; r < x.size(); r++) {
                int32_t p = 1;
                for (int32_t k : c) p *= x[r][k];
                signs[block[r]].insert(p);
            }
            bool constant = true;
            for (auto &[k, v] : signs) constant = constant && v.size() == 1;
            if (constant) return s;
            int32_t i = s - 1;
            while (i >= 0 && c[i] == n - s + i) i--;
            if (i < 0) break;
            c[i]++;
            for (int32_t j = i + 1; j < s; j++) c[j] = c[j - 1] + 1;
        }
    }
    return 0;
}

TEST_F(Screening, EveryCatalogueEntry) {
    int32_t count = 0;
    DoeScreeningEntry *cat = doeScreeningCatalogue(&count);
    ASSERT_NE(cat, nullptr);
    ASSERT_GT(count, 100);
    std::set<int32_t> pbRuns, foldRuns;
    std::vector<int32_t> perCount(32, 0);
    for (int32_t i = 0; i < count; i++) {
        perCount[cat[i].factors]++;
        if (cat[i].kind == 'c' || cat[i].runExponent != 0) continue;
        (cat[i].resolution == 4 ? foldRuns : pbRuns).insert(cat[i].runs);
    }
    int32_t shard, shards;
    shardOf(&shard, &shards);
    for (int32_t i = shard; i < count; i += shards) {
        const DoeScreeningEntry e = cat[i];
        int32_t n = e.factors;
        SCOPED_TRACE("entry " + std::to_string(i) + ": " + std::to_string(n) + " factors, " +
                     std::to_string(e.runs) + " runs, 2^" + std::to_string(e.blockExponent) + " blocks, R " +
                     std::to_string(e.resolution));
        alerts.clear();
        SmdTable *t = nullptr;
        if (e.kind == 'c') {
            ASSERT_EQ(make([&] { return doeOneAtATime(n, 0, 0, 0); }), 0);
            t = doeLastTable();
            EXPECT_EQ(smdGetRowCount(t), 2 * n + 2);
            EXPECT_EQ(e.runs, 2 * n + 2);
            continue;
        }
        if (e.runExponent == 0) {
            ASSERT_EQ(make([&] { return doePlackettBurman(n, e.runs, e.resolution, 0, 0, 0); }), 0);
            t = doeLastTable();
            ASSERT_EQ(smdGetRowCount(t), e.runs);
            auto x = levels(t, n, e.runs);
            // Main effects orthogonal to each other and to the mean.
            for (int32_t a = 0; a < n; a++) {
                EXPECT_EQ(product(x, {a}), 0) << a;
                for (int32_t b = a + 1; b < n; b++) EXPECT_EQ(product(x, {a, b}), 0) << a << "," << b;
            }
            if (e.resolution == 4) {
                for (int32_t a = 0; a < n; a++)
                    for (int32_t b = 0; b < n; b++)
                        for (int32_t c = b + 1; c < n; c++)
                            if (a != b && a != c) {
                                EXPECT_EQ(product(x, {a, b, c}), 0);
                            }
            } else {
                EXPECT_EQ(e.resolution, 3);
            }
            continue;
        }
        ASSERT_EQ(e.runs, 1 << e.runExponent);
        ASSERT_EQ(make([&] {
                      return doeFractionalFactorial(n, e.runExponent, e.blockExponent, e.resolution, e.kind, 0, 0, 0,
                                                    4, 0);
                  }),
                  0);
        EXPECT_TRUE(alerts.empty()) << (alerts.empty() ? "" : alerts[0]);
        t = doeLastTable();
        ASSERT_EQ(smdGetRowCount(t), e.runs);
        auto x = levels(t, n, e.runs);
        if (e.runExponent < n && e.blockExponent == 0) {
            // No word shorter than the resolution; exactly it below 6 (6
            // stands for 6 or more).
            int32_t R = e.resolution;
            ASSERT_GE(R, 3);
            EXPECT_EQ(shortestWord(x, n, R - 1), 0);
            if (R < 6) {
                EXPECT_EQ(shortestWord(x, n, R), R);
            }
        } else if (e.runExponent < n) {
            // In blocks: min(r, 2o), r the shortest word and o the lowest
            // order of an effect confounded with blocks (none: above 6).
            int32_t r = shortestWord(x, n, 6), o = lowestBlockOrder(x, blockOf(t, e.runs), n, 3);
            int32_t R = std::min(r ? r : 7, o ? 2 * o : 7);
            if (e.resolution < 6) {
                EXPECT_EQ(R, e.resolution);
            } else {
                EXPECT_GE(R, 6);
            }
        } else {
            // Full or replicated: every combination of levels, equally often.
            std::map<std::vector<int32_t>, int32_t> seen;
            for (auto &r : x) seen[r]++;
            EXPECT_EQ((int32_t)seen.size(), 1 << n);
        }
        if (e.blockExponent > 0) {
            SmdVar *b = col(t, "Block");
            ASSERT_NE(b, nullptr);
            std::map<int32_t, std::vector<std::vector<int32_t>>> blocks;
            for (int32_t r = 0; r < e.runs; r++) blocks[(int32_t)num(t, b, r)].push_back(x[r]);
            ASSERT_EQ((int32_t)blocks.size(), 1 << e.blockExponent);
            // Effects up to order (R - 1) / 2, at least the main effects,
            // sum to 0 in each block.
            int32_t low = std::max(1, (e.resolution - 1) / 2);
            for (auto &[k, rows] : blocks) {
                EXPECT_EQ((int32_t)rows.size(), e.runs >> e.blockExponent);
                for (int32_t a = 0; a < n; a++) {
                    EXPECT_EQ(product(rows, {a}), 0) << "block " << k;
                    if (low < 2) continue;
                    for (int32_t c = a + 1; c < n; c++) {
                        EXPECT_EQ(product(rows, {a, c}), 0) << "block " << k;
                    }
                }
            }
        }
    }
    EXPECT_EQ(pbRuns, (std::set<int32_t>{12, 20, 24, 28, 36, 40, 44, 48}));
    EXPECT_EQ(foldRuns, (std::set<int32_t>{24, 40, 48}));
    for (int32_t n = 2; n <= 31; n++) {
        EXPECT_GT(perCount[n], 0) << n;
        EXPECT_LE(perCount[n], doeScreeningRoom) << n;
    }
}

}  // namespace
