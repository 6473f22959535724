// Hierarchical clustering against R (tests/data/hier.R wrote hier.txt and
// usarrests.tab): the five linkage updates give hclust's join heights and
// merges on scale(USArrests), and the first cut's saved column is
// cutree(h, 10) up to the numbering. Small hand-worked tables cover the
// tie rule, equal points, rows that take no part and two rows.
#include <sstream>

#include "analyses/univariate/cluster/tests/clusfixture.h"

namespace {
using namespace clustest;

std::map<std::string, std::vector<std::string>> &refs() {
    static auto r = readRefs("hier.txt");
    return r;
}

// The smallest observation (0-based) of each side of R's merge step s.
int32_t smallest(const std::vector<double> &m1, const std::vector<double> &m2, int32_t v) {
    if (v < 0) return -v - 1;
    int32_t s = v - 1;
    return std::min(smallest(m1, m2, (int32_t)m1[s]), smallest(m1, m2, (int32_t)m2[s]));
}

// Two labellings name the same partition.
void expectSamePartition(const std::vector<int32_t> &a, const std::vector<int32_t> &b) {
    ASSERT_EQ(a.size(), b.size());
    std::map<int32_t, int32_t> ab, ba;
    for (size_t i = 0; i < a.size(); i++) {
        auto x = ab.emplace(a[i], b[i]), y = ba.emplace(b[i], a[i]);
        EXPECT_EQ(x.first->second, b[i]) << "row " << i;
        EXPECT_EQ(y.first->second, a[i]) << "row " << i;
    }
}

TEST_F(Clus, FiveLinkagesMatchR) {
    struct {
        const char *name;
        int32_t method;
    } methods[] = {{"average", clusAverage}, {"centroid", clusCentroid}, {"ward", clusWard},
                   {"single", clusSingle},   {"complete", clusComplete}};
    for (auto &m : methods) {
        SCOPED_TRACE(m.name);
        table(readTab("usarrests.tab"), {"State"});
        ASSERT_EQ(hier(m.method), 0);
        Clust *c = clust();
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->m, 50);
        ASSERT_EQ(c->joins, 49);
        std::string k = m.name;
        std::vector<double> h = nums(refs()[k + ".height"]);
        std::vector<double> m1 = nums(refs()[k + ".merge1"]), m2 = nums(refs()[k + ".merge2"]);
        for (int32_t s = 0; s < 49; s++) {
            SCOPED_TRACE(s);
            EXPECT_NEAR(c->stepD[s], h[s], 1e-12 * (1 + h[s]));
            int32_t a = smallest(m1, m2, (int32_t)m1[s]), b = smallest(m1, m2, (int32_t)m2[s]);
            EXPECT_EQ(c->stepK[s], std::min(a, b));
            EXPECT_EQ(c->stepL[s], std::max(a, b));
            EXPECT_EQ(c->numb[s], 50 - s - 1);
        }
        // The first cut leaves ten clusters; saving writes them.
        EXPECT_EQ(c->cut, 40);
        int32_t before = smdGetColCount(t);
        clusHierMenuItem(doc, clusSaveMenuId, 1, 3);
        ASSERT_EQ(smdGetColCount(t), before + 1);
        SmdVar *saved = smdGetVar(t, before);
        EXPECT_EQ(S(smdVarName(saved)), "Cluster");
        std::vector<int32_t> got, want;
        for (double x : nums(refs()[k + ".cut10"])) want.push_back((int32_t)x);
        std::set<int32_t> numbers;
        for (int32_t r = 0; r < 50; r++) {
            unsigned char cell[256];
            double x;
            smdVarValue(t, saved, r, cell);
            std::memcpy(&x, cell, 8);
            got.push_back((int32_t)x);
            numbers.insert((int32_t)x);
        }
        expectSamePartition(got, want);
        EXPECT_EQ(numbers, (std::set<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        EXPECT_EQ(got[0], 1);  // the cluster of the first row is the root's
        // Cluster q >= 2 is the one absorbed when the count falls from q to q - 1.
        for (int32_t s = 40; s < 49; s++) EXPECT_EQ(got[c->rTD[c->stepL[s]]], 50 - s);
        drop();
    }
}

// Standardised columns depend neither on the data's units nor on where
// they sit: USArrests times 1e300 or 1e-300 joins as R's hclust joins
// scale(USArrests), with no alert, and moved by 1e6 and 1e8 at the same
// heights, to 7 and 6 digits.
TEST_F(Clus, StandardisingAnyUnitsAndPlace) {
    struct {
        double unit, shift, tol, floor;
    } moves[] = {{1e300, 0, 1e-9, 1}, {1e-300, 0, 1e-9, 1}, {1, 1e6, 1e-7, 0}, {1, 1e8, 1e-6, 0}};
    for (auto &mv : moves) {
        SCOPED_TRACE(mv.unit);
        SCOPED_TRACE(mv.shift);
        Tab tab = readTab("usarrests.tab");
        for (auto &row : tab.rows)
            for (size_t j = 1; j < row.size(); j++) {
                std::ostringstream o;
                o.precision(17);
                o << std::stod(row[j]) * mv.unit + mv.shift;
                row[j] = o.str();
            }
        table(tab, {"State"});
        int32_t rc = -1;
        EXPECT_EQ(answeringAlerts([&] { rc = hier(clusAverage); }), 0);
        ASSERT_EQ(rc, 0);
        Clust *c = clust();
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->joins, 49);
        std::vector<double> h = nums(refs()["average.height"]);
        for (int32_t s = 0; s < 49; s++) EXPECT_NEAR(c->stepD[s], h[s], mv.tol * (mv.floor + h[s])) << s;
        drop();
    }
}

TEST_F(Clus, HandWorkedUpdatesAndTies) {
    // Points 0, 1, 2 on a line: d(0,1) = d(1,2) = 1 ties and the smaller
    // later index (pair 0, 1) joins first; then the union's distance to 2.
    struct {
        int32_t method;
        double second;
    } cases[] = {
        {clusAverage, std::sqrt(2.5)},   // (1 + 4) / 2
        {clusCentroid, 1.5},             // 2.5 - 1/4: centre 0.5 to 2
        {clusWard, std::sqrt(1.5)},      // halved: ((2)(0.5) + (2)(2) - 0.5) / 3
        {clusSingle, 1},                 //
        {clusComplete, 2},               //
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.method);
        numbers({{0}, {1}, {2}});
        ASSERT_EQ(hier(k.method, 0), 0);
        Clust *c = clust();
        EXPECT_EQ(c->stepK[0], 0);
        EXPECT_EQ(c->stepL[0], 1);
        EXPECT_NEAR(c->stepD[0], k.method == clusWard ? std::sqrt(0.5) : 1, 1e-15);
        EXPECT_EQ(c->stepK[1], 0);
        EXPECT_EQ(c->stepL[1], 2);
        EXPECT_NEAR(c->stepD[1], k.second, 1e-15);
        drop();
    }
}

// Unscaled, the hand-worked line 0, 1, 2 in units of 2^996 and 2^-996
// (about 1e300 and 1e-300) joins at 1 and sqrt(2.5) (average) times the
// unit, with no alert.
TEST_F(Clus, UnscaledJoinsNearTheEndsOfTheRange) {
    for (double unit : {std::ldexp(1.0, 996), std::ldexp(1.0, -996)}) {
        SCOPED_TRACE(unit);
        Tab tab;
        tab.names = {"y1"};
        for (double v : {0.0, 1.0, 2.0}) {
            std::ostringstream o;
            o.precision(17);
            o << v * unit;
            tab.rows.push_back({o.str()});
        }
        table(tab);
        int32_t rc = -1;
        EXPECT_EQ(answeringAlerts([&] { rc = hier(clusAverage, 0); }), 0);
        ASSERT_EQ(rc, 0);
        Clust *c = clust();
        ASSERT_EQ(c->joins, 2);
        EXPECT_NEAR(c->stepD[0] / unit, 1, 1e-15);
        EXPECT_NEAR(c->stepD[1] / unit, std::sqrt(2.5), 1e-15);
        drop();
    }
}

TEST_F(Clus, EqualPointsJoinInIndexOrder) {
    numbers({{3, 1}, {3, 1}, {3, 1}, {3, 1}, {3, 1}, {3, 1}});
    ASSERT_EQ(hier(clusAverage), 0);  // two constant columns: scale 1 after centring
    Clust *c = clust();
    for (int32_t s = 0; s < 5; s++) {
        EXPECT_EQ(c->stepD[s], 0);
        EXPECT_EQ(c->stepK[s], 0);
        EXPECT_EQ(c->stepL[s], s + 1);
    }
    for (int32_t p = 0; p < 6; p++) EXPECT_EQ(c->ptr[p], p);
}

TEST_F(Clus, RowsThatTakeNoPart) {
    // Row 2 misses a value, row 4 is excluded, row 3 is hidden (it takes part).
    numbers({{0, 0}, {1, 0}, {NAN, 5}, {4, 0}, {9, 9}, {10, 0}});
    rowStateSetOne(t, 4, rsExcluded);
    rowStateSetOne(t, 3, rsHidden);
    ASSERT_EQ(hier(clusSingle, 0), 0);
    Clust *c = clust();
    ASSERT_EQ(c->m, 4);
    EXPECT_EQ(c->dTR[2], -1);
    EXPECT_EQ(c->dTR[4], -1);
    EXPECT_EQ(c->rTD[2], 3);
    EXPECT_EQ(c->rTD[3], 5);
    // Saving at the cut: rows that took no part stay missing.
    c->cut = 2;
    clusHierMenuItem(doc, clusSaveMenuId, 1, 3);
    SmdVar *v = smdGetVar(t, smdGetColCount(t) - 1);
    std::vector<double> want = {1, 1, NAN, 1, NAN, 2};
    for (int32_t r = 0; r < 6; r++) {
        unsigned char cell[256];
        double x;
        smdVarValue(t, v, r, cell);
        std::memcpy(&x, cell, 8);
        if (std::isnan(want[r])) EXPECT_TRUE(numIsMissing(x)) << r;
        else EXPECT_EQ(x, want[r]) << r;
    }
}

TEST_F(Clus, TooFewRowsAndTwoRows) {
    numbers({{1}, {NAN}, {2}});
    rowStateSetOne(t, 2, rsExcluded);
    int32_t rc = -1;
    EXPECT_EQ(answeringAlerts([&] { rc = hier(clusWard); }), 2);  // the reason, then message 7
    EXPECT_EQ(rc, 2);
    EXPECT_EQ(doc, nullptr);
    drop();
    numbers({{1}, {4}});
    ASSERT_EQ(hier(clusWard, 0), 0);
    EXPECT_EQ(clust()->joins, 1);
    EXPECT_NEAR(clust()->stepD[0], std::sqrt(4.5), 1e-15);
}

}  // namespace

namespace {

// The engine's search keeps each cluster's closest earlier cluster instead
// of scanning every pair at each join; on integer points full of ties both
// give the same joins in the same order, for every method.
TEST(ClusSearch, CachedClosestPairsJoinAsTheFullScan) {
    std::vector<double> x;
    for (int32_t i = 0; i < 60; i++) x.push_back((i * 7) % 5), x.push_back((i * 3) % 4);
    for (int32_t method = 1; method <= 5; method++) {
        SCOPED_TRACE(method);
        Clust a{}, b{};
        for (Clust *c : {&a, &b}) {
            c->m = 60, c->p = 2, c->method = method;
            ASSERT_EQ(clusHierAllocWork(c), 0);
            ASSERT_EQ(clusHierDistances(c, x.data()), 0);
        }
        b.plainScan = 1;
        clusHierJoins(&a);
        clusHierJoins(&b);
        ASSERT_EQ(a.joins, 59);
        ASSERT_EQ(b.joins, 59);
        for (int32_t s = 0; s < 59; s++) {
            EXPECT_EQ(a.stepK[s], b.stepK[s]) << s;
            EXPECT_EQ(a.stepL[s], b.stepL[s]) << s;
            EXPECT_EQ(a.stepD[s], b.stepD[s]) << s;
        }
        clusHierFree(nullptr);
        for (Clust *c : {&a, &b})
            MEMFreeList(&c->dist, &c->nxtpt, &c->lstpt, &c->nxtcl, &c->count, &c->stepK, &c->stepL, &c->stepD, &c->kLab,
                        &c->lLab, &c->rtp, &c->ptr, &c->numb, &c->dnum, &c->score, &c->cShow, &c->lab, &c->nnIdx,
                        &c->nnDist, nullptr);
    }
}

}  // namespace

namespace {
using namespace clustest;

// 23,171 rows need m(m + 1)/2 doubles past 2^31 bytes: the engine says it
// has no memory for them (after the go-ahead for more than 500 rows)
// rather than making a block of the wrapped size.
TEST_F(Clus, DistanceMatrixPastTheBlockSizeIsRefused) {
    std::vector<std::vector<double>> rows;
    for (int32_t i = 0; i < 23171; i++) rows.push_back({(double)i});
    numbers(rows);
    int32_t rc = -1;
    // The go-ahead and message 1 (the no-memory box is the host's own).
    EXPECT_EQ(answeringAlerts([&] { rc = hier(clusAverage, 0); }), 2);
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(doc, nullptr);
}

}  // namespace
