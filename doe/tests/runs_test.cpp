// Run orders keep every run once and blocks whole; Plackett-Burman designs
// and their foldovers are orthogonal, the foldover's main effects
// orthogonal to every two-factor interaction; the one-at-a-time design of
// three factors by hand, its contrasts as exact fractions.
#include <algorithm>
#include <set>

#include "doe/runs.h"
#include "doe/tests/doefixture.h"

namespace {
using namespace doetest;

// Checks run orders as permutations and two-level designs by summing products of their columns
// over the runs, where a zero sum means orthogonal. Plackett-Burman levels are read through
// doePBLevel from a Hadamard matrix whose order doePBOrder picks, so the matrix must outlive the
// reads. The one-at-a-time runs are generated singly and need no matrix.
TEST_F(Doe, RandomOrdersKeepEveryRun) {
    for (int32_t m : {1, 5, 64, 40000}) {
        std::vector<int32_t> a(m, -9);
        // The count goes in negated and the runs come back numbered from 0. A place left at -9
        // would sort to the front and fail.
        doeRandomOrder(a.data(), -m);
        std::vector<int32_t> s = a;
        std::sort(s.begin(), s.end());
        for (int32_t i = 0; i < m; i++) ASSERT_EQ(s[i], i) << m;
        if (m == 40000) {
            // Rows past 32768 get runs from before it too.
            int32_t moved = 0;
            for (int32_t i = 32768; i < m; i++) moved += a[i] < 32768;
            EXPECT_GT(moved, 0);
        }
    }
    std::vector<int32_t> b = {0, 1, 2, 3, 4, 5};
    for (int32_t turn = 0; turn < 20; turn++) {
        doeShuffleBlocks(b.data(), 3, 2);
        std::set<std::pair<int32_t, int32_t>> pairs;
        // The set ignores the order of blocks, but its pairs are ordered, so a swap inside a block
        // fails.
        for (int32_t i = 0; i < 3; i++) pairs.insert({b[2 * i], b[2 * i + 1]});
        EXPECT_EQ(pairs, (std::set<std::pair<int32_t, int32_t>>{{0, 1}, {2, 3}, {4, 5}}));
    }
}

TEST_F(Doe, StandardOrderReversesBits) {
    int32_t perm[8];
    doeStandardOrder(perm, 3);
    // Position 3 is 011 in binary, reversed 110, hence 6.
    EXPECT_EQ(std::vector<int32_t>(perm, perm + 8), (std::vector<int32_t>{0, 4, 2, 6, 1, 5, 3, 7}));
}

TEST_F(Doe, PlackettBurmanAndFoldovers) {
    struct { int32_t n, N, R; } cases[] = {{11, 12, 3}, {19, 20, 3}, {23, 24, 3}, {7, 8, 3}, {12, 24, 4}, {7, 16, 4},
                                         {9, 16, 4}, {20, 40, 4}, {27, 28, 3}};
    ZPool pool = nullptr;
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " factors in " << c.N << " runs");
        int32_t h = doePBOrder(c.N, c.R), *H = zhadamard(&pool, h);
        ASSERT_NE(H, nullptr);
        std::vector<std::vector<int32_t>> X(c.N, std::vector<int32_t>(c.n));
        for (int32_t r = 0; r < c.N; r++)
            for (int32_t j = 0; j < c.n; j++) X[r][j] = doePBLevel(H, h, r, j);
        auto dot = [&](auto f) {
            int32_t s = 0;
            for (int32_t r = 0; r < c.N; r++) s += f(X[r]);
            return s;
        };
        // Only h - 1 factors have matrix columns of their own; factors past them are checked at
        // the end of the loop.
        for (int32_t i = 0; i < c.n && i < h - 1; i++) {
            EXPECT_EQ(dot([&](auto &x) { return x[i]; }), 0) << i;
            for (int32_t j = i + 1; j < c.n && j < h - 1; j++) EXPECT_EQ(dot([&](auto &x) { return x[i] * x[j]; }), 0);
            // Unfolded designs stop here, since a main effect may be aliased with an interaction
            // at resolution 3. In a foldover, a product of three columns changes sign between run
            // r and run r + h, so the sum cancels, even where i equals j or l.
            if (c.R == 3) continue;
            for (int32_t j = 0; j < c.n; j++)
                for (int32_t l = j + 1; l < c.n; l++)
                    EXPECT_EQ(dot([&](auto &x) { return x[i] * x[j] * x[l]; }), 0) << i << " by " << j << "*" << l;
        }
        for (int32_t r = 0; c.R != 3 && r < h; r++)
            for (int32_t j = 0; j < c.n; j++) ASSERT_EQ(X[r + h][j], -X[r][j]);
        // A factor past the matrix columns is plus in the first half and minus in the folded half:
        // with 12 factors in 24 runs, that is index 11.
        for (int32_t j = h - 1; j < c.n; j++)
            for (int32_t r = 0; r < c.N; r++) EXPECT_EQ(X[r][j], r < h ? 1 : -1);
        zpoolfree(&pool, H);
    }
}

TEST_F(Doe, OneAtATimeByHand) {
    const char *want[] = {"---", "+--", "-+-", "--+", "-++", "+-+", "++-", "+++"};
    int32_t signs[] = {-1, -1, -1, -1, 1, 1, 1, 1};
    for (int32_t r = 0; r < 8; r++) {
        char pat[4];
        double first[3], second[3];
        int32_t sign;
        doeOneAtATimeRun(3, r, pat, first, second, &sign);
        EXPECT_STREQ(pat, want[r]);
        EXPECT_EQ(sign, signs[r]);
        if (r == 1) {
            // Eighths are exact in binary, so equality is fair here.
            EXPECT_EQ(first[0], 3.0 / 8);
            EXPECT_EQ(second[0], -3.0 / 8);
            EXPECT_EQ(first[1], -1.0 / 8);
            EXPECT_EQ(second[2], 1.0 / 8);
        }
    }
    // Each factor's first contrast sums to 0 over the runs, as does the second.
    for (int32_t k : {2, 3, 7}) {
        std::vector<double> s1(k), s2(k);
        // The 2k + 2 runs are all low, each factor alone high, each alone low, then all high.
        for (int32_t r = 0; r < 2 * k + 2; r++) {
            std::vector<char> pat(k + 1);
            std::vector<double> a(k), b(k);
            int32_t sign;
            doeOneAtATimeRun(k, r, pat.data(), a.data(), b.data(), &sign);
            for (int32_t j = 0; j < k; j++) s1[j] += a[j], s2[j] += b[j];
        }
        for (int32_t j = 0; j < k; j++) {
            // A contrast summing to 0 is unaffected by a constant added to every response. The
            // tolerance allows for weights that binary can't hold exactly.
            EXPECT_NEAR(s1[j], 0, 1e-15);
            EXPECT_NEAR(s2[j], 0, 1e-15);
        }
    }
}

}  // namespace
