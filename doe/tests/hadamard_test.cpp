// Hadamard matrices: orthogonal rows for every order built, the kinds of
// the constructions, and the 12-, 20- and 24-run matrices against Plackett
// and Burman's (1946) cyclic generators; the Box-Behnken block designs.
#include "doe/tests/doefixture.h"

namespace {
using namespace doetest;

// Checks the matrix builder against its own report of which orders exist, then against plain
// arithmetic and published designs. Matrices and the character table are drawn from a ZPool that
// starts null and is emptied by the test using it. Block designs need no pool, as they are written
// into an array the test owns.
TEST_F(Doe, HadamardKinds) {
    // Orders under kind 2 are a prime plus one (11, 19, 23, 43, 47). Those under 3 are twice such
    // a sum, as 28 = 2 * (13 + 1), and those under 4 double a kind 2 order, as 40 = 2 * 20. Powers
    // of two take precedence: 8 is 7 + 1 yet reports 1.
    struct { int32_t n, kind; } cases[] = {{1, 999}, {2, 999}, {4, 1}, {8, 1}, {16, 1}, {32, 1}, {64, 1}, {12, 2}, {20, 2},
                                         {24, 2}, {44, 2}, {48, 2}, {28, 3}, {36, 3}, {76, 3}, {40, 4}, {88, 4}, {96, 4},
                                         {52, 0}, {56, 0}, {92, 0}, {100, 0}, {6, 0}, {0, 0}, {-4, 0}};
    for (auto &c : cases) EXPECT_EQ(zhadkind(c.n), c.kind) << c.n;
}

TEST_F(Doe, EveryOrderBuiltHasOrthogonalRows) {
    ZPool pool = nullptr;
    for (int32_t n = 1; n <= 100; n++) {
        int32_t *H = zhadamard(&pool, n);
        if (!zhadkind(n)) {
            EXPECT_EQ(H, nullptr) << n;
            continue;
        }
        ASSERT_NE(H, nullptr) << n;
        for (int32_t i = 0; i < n; i++)
            for (int32_t j = 0; j < n; j++) {
                ASSERT_TRUE(H[i * n + j] == 1 || H[i * n + j] == -1) << n;
                int32_t dot = 0;
                for (int32_t t = 0; t < n; t++) dot += H[i * n + t] * H[j * n + t];
                ASSERT_EQ(dot, i == j ? n : 0) << "order " << n << " rows " << i << ", " << j;
            }
        zpoolfree(&pool, H);
    }
    // Refused orders skip the free above, so the pool ends null only if they left nothing in it.
    EXPECT_EQ(pool, nullptr);
}

TEST_F(Doe, PaleyOrdersArePlackettBurmans) {
    // Rows of a Plackett-Burman design: the generator developed cyclically,
    // then a row of minus signs. The Hadamard matrix holds it with its runs
    // and columns renumbered x -> -x mod p, beside a column of plus signs.
    struct { int32_t n; const char *gen; } cases[] = {
        {12, "++-+++---+-"}, {20, "++--++++-+-+----++-"}, {24, "+++++-+-++--++--+-+----"}};
    ZPool pool = nullptr;
    for (auto &c : cases) {
        int32_t n = c.n, p = n - 1, *H = zhadamard(&pool, n);
        ASSERT_NE(H, nullptr);
        // Index 0 is kept for the added row and column, so residue 0 becomes p. Adding p handles
        // negatives: with p = 11, -3 gives 8.
        auto idx = [p](int32_t x) { x = ((x % p) + p) % p; return x ? x : p; };
        for (int32_t r = 0; r < p; r++)
            for (int32_t col = 0; col < p; col++) {
                // Run r is the generator shifted right by r: for n = 12, run 1 column 0 reads
                // gen[10], a minus.
                int32_t pb = c.gen[((col - r) % p + p) % p] == '+' ? 1 : -1;
                ASSERT_EQ(H[idx(-r) * n + idx(-col)], pb) << n << " run " << r << " column " << col;
            }
        for (int32_t i = 0; i < n; i++) EXPECT_EQ(H[i * n], 1);
        // Starts at 1 because the corner H[0] belongs to the plus column.
        for (int32_t j = 1; j < n; j++) EXPECT_EQ(H[j], -1);
    }
    zpoolfreeall(&pool);
}

TEST_F(Doe, SmallOrdersAndCharacter) {
    ZPool pool = nullptr;
    int32_t *one = zhadamard(&pool, 1), *two = zhadamard(&pool, 2);
    EXPECT_EQ(one[0], 1);
    EXPECT_EQ(std::vector<int32_t>(two, two + 4), (std::vector<int32_t>{1, 1, 1, -1}));
    int32_t *chi = zqchar(&pool, 11);
    std::vector<int32_t> plus;
    for (int32_t x = 0; x < 11; x++)
        if (chi[x] == 1) plus.push_back(x);
    EXPECT_EQ(plus, (std::vector<int32_t>{1, 3, 4, 5, 9}));
    EXPECT_EQ(chi[0], 0);
    zpoolfreeall(&pool);
}

TEST_F(Doe, BoxBehnkenBlocks) {
    int32_t out[42];
    for (int32_t &v : out) v = -7;
    EXPECT_EQ(zbibd(6, 3, 6, out), 0);
    EXPECT_EQ(std::vector<int32_t>(out, out + 18),
              (std::vector<int32_t>{0, 1, 3, 1, 2, 4, 2, 3, 5, 3, 4, 0, 4, 5, 1, 5, 0, 2}));
    zbibd(3, 2, 3, out);
    EXPECT_EQ(std::vector<int32_t>(out, out + 6), (std::vector<int32_t>{0, 1, 1, 2, 2, 0}));
    for (int32_t &v : out) v = -7;
    // Unsupported combinations must leave the buffer alone; -7 can't be mistaken for a factor
    // index.
    zbibd(6, 3, 5, out);
    zbibd(4, 2, 4, out);
    zbibd(7, 3, 8, out);
    for (int32_t v : out) EXPECT_EQ(v, -7);
    // Every pair of factors meets in the same number of blocks.
    struct { int32_t f, blocks, size, lambda; } bal[] = {{4, 6, 2, 1}, {5, 10, 2, 1}, {7, 7, 3, 1}, {6, 6, 3, -1}};
    for (auto &c : bal) {
        zbibd(c.blocks, c.size, c.f, out);
        int32_t meet[8][8] = {};
        for (int32_t b = 0; b < c.blocks; b++)
            for (int32_t i = 0; i < c.size; i++)
                for (int32_t j = 0; j < c.size; j++) meet[out[b * c.size + i]][out[b * c.size + j]]++;
        for (int32_t i = 0; i < c.f; i++)
            for (int32_t j = i + 1; j < c.f; j++) {
                // Six factors are exempt (-1): blocks {i, i+1, i+3} mod 6 hold opposite factors
                // such as 0 and 3 twice, other pairs once.
                if (c.lambda > 0) {
                    EXPECT_EQ(meet[i][j], c.lambda) << c.f << ": " << i << "," << j;
                }
            }
    }
}

}  // namespace
