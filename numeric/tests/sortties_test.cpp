// Tie-group merge sort, ranks, concordance counts, Shell sorts, searches
// and the balanced tree.
#include "numeric/sortties.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <vector>

#include "foundation/numtext.h"

// ctx is the key array and i, j are rows in it. A result of 0 puts two rows in one tie group; a
// NaN would compare equal to everything, so keys must not hold one.
static int32_t byKey(void *ctx, int32_t i, int32_t j) {
    const double *k = (const double *)ctx;
    return k[i] < k[j] ? -1 : (k[i] > k[j] ? 1 : 0);
}

// The result of a sort: the first G entries of order are the first rows of the tie groups,
// ascending by key. plink leads from a row to the next one in its group and ends with -1; tlink,
// read at a group's first row, gives its last.
struct Sorted {
    std::vector<int32_t> order, work, runs, plink, tlink;
    int32_t G;
};

static Sorted sortKeys(std::vector<double> &keys) {
    int32_t n = (int32_t)keys.size();
    Sorted s{std::vector<int32_t>(n, 0),  std::vector<int32_t>(n), std::vector<int32_t>(n + 2),
             std::vector<int32_t>(n, -1), std::vector<int32_t>(n), 0};
    // -1 in the first entry asks for all rows instead of a given list, so the keys must not be
    // empty.
    s.order[0] = -1;
    s.G = zmsort(s.order.data(), s.work.data(), s.runs.data(), s.plink.data(), s.tlink.data(), n, byKey, keys.data());
    return s;
}

TEST(SortTies, PartExamples) {
    std::vector<double> k = {3, 1, 3, 2};
    Sorted s = sortKeys(k);
    // Keys 3, 1, 3, 2 form the groups {row 1}, {row 3} and {rows 0, 2}.
    ASSERT_EQ(s.G, 3);
    EXPECT_EQ(s.order[0], 1);
    EXPECT_EQ(s.order[1], 3);
    EXPECT_EQ(s.order[2], 0);
    EXPECT_EQ(s.plink[0], 2);
    EXPECT_EQ(s.plink[2], -1);
    EXPECT_EQ(s.tlink[0], 2);
    std::vector<double> one = {7};
    EXPECT_EQ(sortKeys(one).G, 1);
    std::vector<double> same = {5, 5, 5, 5};
    Sorted e = sortKeys(same);
    EXPECT_EQ(e.G, 1);
    std::vector<int32_t> members;
    for (int32_t i = e.order[0]; i >= 0; i = e.plink[i]) members.push_back(i);
    EXPECT_EQ(members, (std::vector<int32_t>{0, 1, 2, 3}));
    std::vector<double> desc = {4, 3, 2, 1};
    Sorted d = sortKeys(desc);
    EXPECT_EQ(d.order, (std::vector<int32_t>{3, 2, 1, 0}));
}

// Random keys with many ties: heads ascending, every index in exactly one
// group, members in input order, and group counts summing to n.
TEST(SortTies, RandomTiesAgainstDefinition) {
    std::mt19937 gen(5);
    for (int trial = 0; trial < 20; trial++) {
        // Sizes run from 1 to 704 against 17 possible keys, so each trial after the first must
        // contain ties.
        int n = 1 + trial * 37;
        std::vector<double> k(n);
        for (double &v : k) v = (double)(gen() % 17);
        Sorted s = sortKeys(k);
        std::vector<int> seen(n, 0);
        for (int g = 0; g < s.G; g++) {
            if (g) {
                EXPECT_LT(k[s.order[g - 1]], k[s.order[g]]);
            }
            int prev = -1;
            for (int32_t i = s.order[g]; i >= 0; i = s.plink[i]) {
                EXPECT_EQ(k[i], k[s.order[g]]);
                // Rising rows within a group show that the sort is stable.
                EXPECT_GT(i, prev);
                prev = i;
                seen[i]++;
            }
        }
        for (int c : seen) EXPECT_EQ(c, 1);
        EXPECT_EQ(sortGroupCounts(s.order.data(), s.plink.data(), nullptr, s.G, nullptr), n);
    }
}

TEST(SortTies, MidRanksAndPairCounts) {
    double keys[4] = {10, 20, 20, 30}, vals[4] = {1, 1, 1, 1}, ranks[4], ties[4];
    int32_t idx[4] = {0, 1, 2, 3};
    EXPECT_EQ(sortMidRanks(keys, vals, ranks, 4, idx, ties), 4);
    EXPECT_EQ(ranks[0], 1.0);
    EXPECT_EQ(ranks[1], 2.5);
    EXPECT_EQ(ranks[2], 2.5);
    EXPECT_EQ(ranks[3], 4.0);
    // One tie of t = 2 gives t(t-1)(2t+5) = 18, t(t-1) = 2, t(t-1)(t-2) = 0 and t^3 - t = 6, the
    // sums used in tie corrections.
    EXPECT_EQ(ties[0], 18.0);
    EXPECT_EQ(ties[1], 2.0);
    EXPECT_EQ(ties[2], 0.0);
    EXPECT_EQ(ties[3], 6.0);
    double x[3] = {1, 2, 3}, y[3] = {1, 3, 2};
    int32_t a[3], b[3], w[3], counts[3];
    sortPairMerge(x, y, 3, a, b, w, counts);
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(counts[1], 2);
    EXPECT_EQ(counts[2], 2);
    // b ends as the rows in order of y: 1, 2, 3 sit in rows 0, 2, 1.
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[1], 2);
    EXPECT_EQ(b[2], 1);
}

TEST(SortTies, ShellSearchAndUnique) {
    double a[3] = {1, 3, 2};
    sortShellDesc(a, 3);
    EXPECT_EQ(a[0], 3.0);
    EXPECT_EQ(a[2], 1.0);
    double s[3] = {1, 2, 3};
    // A missing key returns -(insertion point) - 1: 2.5 belongs at index 2, giving -3. The offset
    // of 1 keeps insertion at 0 apart from a hit at index 0.
    EXPECT_EQ(sortSearchDouble(2.5, s, 3), -3);
    EXPECT_EQ(sortSearchDouble(0, s, 3), -1);
    EXPECT_EQ(sortSearchDouble(3, s, 3), 2);
    EXPECT_EQ(sortSearchDouble(3, s, 0), -1);
    unsigned char bytes[3] = {2, 4, 6};
    EXPECT_EQ(sortSearchByte(5, bytes, 3), -3);
    double u[5] = {1, 1, 2, 3, 3}, c[5];
    EXPECT_EQ(sortUniqueCounts(u, 5, c), 3);
    EXPECT_EQ(c[0], 2.0);
    EXPECT_EQ(c[2], 2.0);
    double keys[4] = {0.5, 2, numMissingValue(), 1};
    int32_t idx[4];
    sortIndexDesc(keys, idx, 4);
    EXPECT_EQ(idx[0], 1);
}

// node must stay the first member: the tests cast node pointers straight back to records.
struct TreeRec {
    SortTreeNode node;
    double key;
};

// Returns the height and, on the way up, checks at each node that the two sides differ by at most
// 1.
static int height(SortTreeNode *t) {
    if (!t) return 0;
    int l = height(t->left), r = height(t->right);
    EXPECT_LE(std::abs(l - r), 1);
    return 1 + (l > r ? l : r);
}

TEST(SortTies, BalancedTreeAndWalk) {
    TreeRec r[3] = {{{}, 1}, {{}, 2}, {{}, 3}};
    SortTreeNode *root = nullptr;
    for (TreeRec &t : r) EXPECT_EQ(ztrebld(&root, &t, 0, offsetof(TreeRec, key), nullptr), &t);
    // Ascending keys would form a chain without rebalancing; a rotation must bring 2 to the root.
    EXPECT_EQ(root, &r[1].node);
    TreeRec dup = {{}, 2};
    // An equal key returns the record already in the tree, not the new one.
    EXPECT_EQ(ztrebld(&root, &dup, 0, offsetof(TreeRec, key), nullptr), &r[1]);

    std::vector<TreeRec> many(300);
    std::mt19937 gen(3);
    SortTreeNode *big = nullptr;
    for (size_t i = 0; i < many.size(); i++) {
        many[i].key = (double)(gen() % 100000);
        ztrebld(&big, &many[i], 0, offsetof(TreeRec, key), nullptr);
    }
    // The balance is checked first, because the walk relinks the nodes into an ascending list
    // through left and the tree shape is gone.
    height(big);
    sortTreeWalk(&big);
    double last = -1;
    int n = 0;
    for (SortTreeNode *p = big; p; p = p->left, n++) {
        EXPECT_GT(((TreeRec *)p)->key, last);
        last = ((TreeRec *)p)->key;
    }
    // Random keys may repeat and repeats are not added, so the count may fall short of 300.
    EXPECT_GT(n, 250);
}

// A compare that contradicts itself never ends the program.
static int32_t flaky(void *, void *, int32_t, int32_t) {
    // Cycles through -1, 0 and 1 whatever the arguments, so no consistent order exists.
    static int calls = 0;
    return (calls++ % 3) - 1;
}

TEST(SortTies, InconsistentCompareIsSurvived) {
    std::vector<TreeRec> recs(50);
    SortTreeNode *root = nullptr;
    for (TreeRec &t : recs) ztrebld(&root, &t, 0, offsetof(TreeRec, key), flaky);
    // Getting here is the whole test; nothing is claimed about the tree's shape.
    SUCCEED();
}
