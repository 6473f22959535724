// K-means: seeding and passes on small tables worked by hand from the
// seeding rules, and Go on iris and faithful against R's Lloyd iterations
// from the same seeds (tests/data/kmeans.R wrote kmeans.txt); the start's
// count prompt, fewer distinct rows than clusters, a dropped cluster, zero
// scales, and readers after the arrays are gone.
#include <sstream>

#include "analyses/univariate/cluster/tests/clusfixture.h"

namespace {
using namespace clustest;

double cellOf(SmdTable *t, SmdVar *v, int32_t r) {
    unsigned char cell[256];
    double x;
    smdVarValue(t, v, r, cell);
    std::memcpy(&x, cell, 8);
    return x;
}

TEST_F(Clus, SeedsKeepTheMostSpreadRows) {
    // 0 and 10 seed; 5 sits between and is dropped; 11 replaces 10 (the pair
    // 0, 11 is wider); -3 replaces 0 (its nearest, 11, is beyond 11's gap).
    numbers({{0}, {10}, {5}, {11}, {-3}});
    ASSERT_EQ(kmeans(2, 0), 0);
    KMeansReport *r = km();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->k, 2);
    EXPECT_EQ(r->Centers[0], -3);
    EXPECT_EQ(r->Centers[1], 11);
    EXPECT_EQ(r->iterations, 0);
    for (int32_t i = 0; i < 5; i++) EXPECT_EQ(r->clID[i], 0);
    // Go: {0, -3} and {10, 5, 11}; the second pass moves nothing.
    clusKMeansButton(r->doc.serial, 1);
    EXPECT_EQ(r->iterations, 2);
    EXPECT_EQ(r->movement, 0);
    std::vector<int32_t> ids(r->clID, r->clID + 5);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 2, 2, 1}));
    EXPECT_DOUBLE_EQ(r->cMean[0], -1.5);
    EXPECT_DOUBLE_EQ(r->cMean[1], 26.0 / 3);
    EXPECT_EQ(r->cSumFreq[0], 2);
    EXPECT_EQ(r->cSumFreq[1], 3);
    EXPECT_DOUBLE_EQ(r->cRadius[0], 1.5);
    EXPECT_DOUBLE_EQ(r->cRadius[1], 26.0 / 3 - 5);
    EXPECT_DOUBLE_EQ(r->cStd[0], std::sqrt(4.5));
    EXPECT_DOUBLE_EQ(r->cStd[1], std::sqrt(31.0 / 3));
    EXPECT_DOUBLE_EQ(r->dist[2], 26.0 / 3 - 5);
    // Step never stops on its own: one more pass, one more count.
    clusKMeansButton(r->doc.serial, 2);
    EXPECT_EQ(r->iterations, 3);
}

TEST_F(Clus, GoEndsWhereLloydEndsInR) {
    static auto refs = readRefs("kmeans.txt");
    struct {
        const char *name, *file;
        int32_t k, standardise;
    } cases[] = {{"iris3", "iris.tab", 3, 1},
                 {"iris4", "iris.tab", 4, 0},
                 {"faithful2", "faithful.tab", 2, 1},
                 {"faithful5", "faithful.tab", 5, 0}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string n = c.name;
        table(readTab(c.file));
        ASSERT_EQ(kmeans(c.k, c.standardise), 0);
        KMeansReport *r = km();
        ASSERT_EQ(r->k, c.k);
        clusKMeansButton(r->doc.serial, 1);
        EXPECT_EQ(r->movement, 0);
        std::vector<double> cl = nums(refs[n + ".cluster"]);
        ASSERT_EQ((int32_t)cl.size(), r->n);
        for (int32_t i = 0; i < r->n; i++) EXPECT_EQ(r->clID[i], (int32_t)cl[i]) << "row " << i;
        std::vector<double> size = nums(refs[n + ".size"]), radius = nums(refs[n + ".radius"]);
        std::vector<double> offset = nums(refs[n + ".offset"]), dist = nums(refs[n + ".dist"]);
        std::vector<double> means = nums(refs[n + ".means"]), sds = nums(refs[n + ".sds"]);
        for (int32_t k = 0; k < c.k; k++) {
            EXPECT_EQ(r->cSumFreq[k], size[k]);
            EXPECT_NEAR(r->cRadius[k], radius[k], 1e-12);
            EXPECT_NEAR(r->prior[k], offset[k], 1e-12);
        }
        for (int32_t e = 0; e < c.k * r->p; e++) {
            EXPECT_NEAR(r->cMean[e], means[e], 1e-12 * (1 + std::fabs(means[e])));
            EXPECT_NEAR(r->cStd[e], sds[e], 1e-11 * (1 + sds[e]));
        }
        for (int32_t i = 0; i < r->n; i++) EXPECT_NEAR(r->dist[i], dist[i], 1e-12) << "row " << i;
        // Saved columns: the cluster numbers and the distances.
        int32_t before = smdGetColCount(t);
        clusKMeansMenuItem(doc, clusSaveMenuId, 1, 3);
        for (int32_t i = 0; i < r->n; i++) {
            EXPECT_EQ(cellOf(t, smdGetVar(t, before), i), cl[i]);
            EXPECT_EQ(cellOf(t, smdGetVar(t, before + 1), i), r->dist[i]);
        }
        // Colouring while iterating painted every row by its cluster.
        for (int32_t i = 0; i < r->n; i++) EXPECT_EQ((state(i) & rsColor) >> 8, ((int32_t)cl[i] - 1) % 12 + 3);
        drop();
    }
}

// The same Lloyd iterations on iris in units of 2^996 and 2^-996 (about
// 1e300 and 1e-300; powers of two keep iris's ties exact), scaled and not:
// R's clusters and R's means in those units, with no alert.
TEST_F(Clus, GoNearTheEndsOfTheRange) {
    static auto refs = readRefs("kmeans.txt");
    struct {
        const char *name;
        int32_t k, standardise;
    } cases[] = {{"iris3", 3, 1}, {"iris4", 4, 0}};
    for (double unit : {std::ldexp(1.0, 996), std::ldexp(1.0, -996)})
        for (auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (unit > 1 ? " big" : " tiny"));
            Tab tab = readTab("iris.tab");
            for (auto &row : tab.rows)
                for (auto &cell : row) {
                    std::ostringstream o;
                    o.precision(17);
                    o << std::stod(cell) * unit;
                    cell = o.str();
                }
            table(tab);
            int32_t alerts = answeringAlerts([&] {
                ASSERT_EQ(kmeans(c.k, c.standardise), 0);
                ASSERT_EQ(km()->k, c.k);
                clusKMeansButton(km()->doc.serial, 1);
            });
            EXPECT_EQ(alerts, 0);
            KMeansReport *r = km();
            std::string n = c.name;
            std::vector<double> cl = nums(refs[n + ".cluster"]), means = nums(refs[n + ".means"]);
            std::vector<double> sds = nums(refs[n + ".sds"]);
            for (int32_t i = 0; i < r->n; i++) EXPECT_EQ(r->clID[i], (int32_t)cl[i]) << "row " << i;
            for (int32_t e = 0; e < c.k * r->p; e++) {
                EXPECT_NEAR(r->cMean[e] / unit, means[e], 1e-12 * (1 + std::fabs(means[e])));
                EXPECT_NEAR(r->cStd[e] / unit, sds[e], 1e-11 * (1 + sds[e]));
            }
            drop();
        }
}

// Every cluster constant: the pooled spreads are 0, T is minus infinity
// and every offset is 0.
TEST_F(Clus, ZeroPooledSpreadGivesNoOffsets) {
    numbers({{0, 1}, {0, 1}, {5, 2}, {5, 2}});
    ASSERT_EQ(kmeans(2, 0), 0);
    KMeansReport *r = km();
    r->options[clusOptPooled] = 1;
    clusKMeansButton(r->doc.serial, 2);
    for (int32_t c = 0; c < 2; c++) EXPECT_EQ(r->prior[c], 0) << c;
}

TEST_F(Clus, OneClusterKeepsTheFirstRow) {
    numbers({{4, 1}, {9, 9}, {-7, 2}});
    ASSERT_EQ(answeringAlerts([&] { TDType("1\r"); kmeans(0, 0); }), 0);
    // The count prompt answered 1: a single cluster seeded by the first row.
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(km()->k, 1);
    EXPECT_EQ(km()->Centers[0], 4);
    EXPECT_EQ(km()->Centers[1], 1);
}

TEST_F(Clus, FewerDistinctRowsThanClusters) {
    numbers({{1}, {1}, {2}, {2}, {1}});
    int32_t alerts = answeringAlerts([&] { EXPECT_EQ(kmeans(3, 0), 0); });
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(S(alertLast()->text[0]), S(clusText(34)));
    EXPECT_EQ(km()->k, 2);
}

TEST_F(Clus, EmptiedClusterIsDropped) {
    numbers({{0}, {1}, {20}, {21}, {40}, {41}});
    ASSERT_EQ(kmeans(3, 0), 0);
    KMeansReport *r = km();
    // Move the second centre far away: no row picks it in the next pass.
    r->Centers[1] = 1e6;
    clusKMeansButton(r->doc.serial, 2);
    EXPECT_EQ(r->k, 2);
    EXPECT_EQ(dsptest::S(r->status), S(clusText(35)));
    EXPECT_EQ(r->cSumFreq[2], 0);
    EXPECT_TRUE(numIsMissing(r->cRadius[2]));
    EXPECT_TRUE(numIsMissing(r->cMean[2]));
    for (int32_t i = 0; i < 6; i++) {
        EXPECT_GE(r->clID[i], 1);
        EXPECT_LE(r->clID[i], 2);
    }
}

TEST_F(Clus, ZeroScalesLeaveTheirColumnUnscaled) {
    // A constant column (standard deviation 0) with standardising, and a
    // one-row cluster (standard deviations 0) with per-cluster scales.
    numbers({{0, 5}, {1, 5}, {2, 5}, {100, 5}});
    ASSERT_EQ(kmeans(2, 1), 0);
    KMeansReport *r = km();
    r->options[clusOptOwn] = 1;
    for (int32_t i = 0; i < 3; i++) clusKMeansButton(r->doc.serial, 2);
    std::vector<int32_t> ids(r->clID, r->clID + 4);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 1, 1, 2}));
    for (int32_t i = 0; i < 4; i++) EXPECT_TRUE(std::isfinite(r->dist[i])) << i;
    EXPECT_EQ(r->cStd[2], 0);
    EXPECT_EQ(r->cStd[3], 0);
}

TEST_F(Clus, CountsThatAreRefused) {
    numbers({{0}, {1}, {5}});
    // Asked because 0 is no count; cancelled: no report, no message.
    EXPECT_EQ(answeringAlerts([&] { TDAnswer("dialog", 2); EXPECT_EQ(kmeans(0), 2); }), 0);
    EXPECT_EQ(doc, nullptr);
    // Above the row count, answered with another count above it.
    EXPECT_EQ(answeringAlerts([&] { TDType("4\r"); EXPECT_EQ(kmeans(4), 2); }), 0);
    EXPECT_EQ(doc, nullptr);
}

TEST_F(Clus, SavingBeforeAPassAndAfterTheArraysAreGone) {
    numbers({{0}, {1}, {5}, {6}});
    ASSERT_EQ(kmeans(2, 0), 0);
    int32_t before = smdGetColCount(t);
    EXPECT_EQ(clusKMeansMenuItem(doc, clusSaveMenuId, 1, 3), 1);
    ASSERT_EQ(smdGetColCount(t), before + 2);
    EXPECT_EQ(S(smdVarName(smdGetVar(t, before))), "Cluster");
    EXPECT_EQ(S(smdVarName(smdGetVar(t, before + 1))), "Distance");
    for (int32_t r = 0; r < 4; r++) {
        EXPECT_TRUE(numIsMissing(cellOf(t, smdGetVar(t, before), r)));
        EXPECT_TRUE(numIsMissing(cellOf(t, smdGetVar(t, before + 1), r)));
    }
    // As after a change of count that failed: nothing to colour or save.
    clusKMeansRemoveReport(km());
    clusKMeansFreeArrays(km());
    EXPECT_EQ(clusKMeansMenuItem(doc, clusMenuId, 1, 3), 1);
    EXPECT_EQ(clusKMeansMenuItem(doc, clusSaveMenuId, 1, 3), 1);
    EXPECT_EQ(smdGetColCount(t), before + 2);
    clusKMeansButton(km()->doc.serial, 1);
    clusKMeansButton(km()->doc.serial, 2);
    EXPECT_EQ(km()->iterations, 0);
}

// A pass over more rows than one block, with missing cells, excluded rows,
// refused frequencies and weights, and k = 7 (centres four, two and one
// at a time): each row's cluster and distance are the row-by-row reader's
// and clusKMeansNearest's, to the bit, under every kind of scaling.
TEST_F(Clus, PassMatchesTheRowByRowNearestCentre) {
    const int32_t n = 1300, p = 3, k = 7;
    std::vector<std::vector<double>> rows;
    uint32_t s = 2024;
    auto u = [&s] { return ((s = s * 1103515245u + 12345u) >> 8) / 16777216.0; };
    for (int32_t i = 0; i < n; i++) {
        std::vector<double> row{10 * u(), 10 * u(), 10 * u(), 1 + (double)(i % 3), 0.5 + u()};
        if (i % 97 == 5) row[i % 3] = NAN;
        if (i % 211 == 7) row[3] = 0;
        if (i % 157 == 9) row[4] = 0;
        rows.push_back(row);
    }
    numbers(rows);
    for (int32_t i = 11; i < n; i += 89) smdGetRowStates(t)[i] |= rsExcluded;
    struct Case {
        int32_t option;
        bool pooled;
    } cases[] = {{-1, false}, {clusOptStandardise, false}, {clusOptPooled, true}, {clusOptOwn, false}};
    for (const Case &c : cases) {
        KMeansReport r{};
        r.doc.table = t;
        r.vList = cols.data();
        r.freq = cols[3], r.weight = cols[4];
        r.p = p, r.k = k, r.n = n;
        ASSERT_EQ(clusKMeansAlloc(&r), 0);
        if (c.option >= 0) r.options[c.option] = 1;
        for (int32_t e = 0; e < p * k; e++) r.Centers[e] = rows[(size_t)e / p * 13][e % p], r.cStd[e] = 0.5 + 0.3 * (e % 5);
        for (int32_t j = 0; j < p; j++) r.xData[2 * p + j] = 1.5 + j, r.xData[3 * p + j] = 0.7 + j;
        for (int32_t m = 0; m < k; m++) r.prior[m] = 0.1 * m;
        const double *scales = c.option == clusOptOwn ? r.cStd
                               : c.option == clusOptPooled ? r.xData + 3 * p
                               : c.option == clusOptStandardise ? r.xData + 2 * p
                                                                : nullptr;
        std::vector<int32_t> id(n, -1);
        std::vector<double> dist(n, NAN), centres(r.Centers, r.Centers + p * k), sc(p * k);
        if (scales) std::copy(scales, scales + (c.option == clusOptOwn ? p * k : p), sc.begin());
        for (int32_t i = 0; i < n; i++) {
            double x[p], w, d;
            if (clusKMeansReadRow(t, p, r.vList, r.freq, r.weight, i, x, &w) < 1 || !(w > 0)) continue;
            id[i] = 1 + clusKMeansNearest(x, centres.data(), p, k, scales ? sc.data() : nullptr,
                                          c.pooled ? r.prior : nullptr, c.option == clusOptOwn, &d);
            dist[i] = std::sqrt(d);
        }
        ASSERT_EQ(clusKMeansStep(&r), 0);
        ASSERT_EQ(r.k, k);
        int32_t used = 0;
        for (int32_t i = 0; i < n; i++) {
            EXPECT_EQ(r.clID[i], id[i]) << "option " << c.option << " row " << i;
            used += id[i] > 0;
            if (id[i] > 0) EXPECT_EQ(r.dist[i], dist[i]) << "option " << c.option << " row " << i;
            else EXPECT_TRUE(numIsMissing(r.dist[i])) << "option " << c.option << " row " << i;
        }
        EXPECT_GT(used, n * 9 / 10);
        EXPECT_LT(used, n);
        clusKMeansFreeArrays(&r);
    }
}

}  // namespace
