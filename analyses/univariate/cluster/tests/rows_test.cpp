// The cluster reports after their table's rows changed: saved clusters
// land on the rows they were computed for (rows inserted or added since get
// missing), the tree and its label column draw and select the rows the
// table holds now, and k-means passes over the launch rows still there,
// from seeds of those rows once they changed.
#include "analyses/univariate/cluster/tests/clusfixture.h"

#include <algorithm>

#include "foundation/pstring.h"
#include "shell/scwind.h"
#include "table/smdata.h"
#include "table/smdlisten.h"

namespace {
using namespace clustest;

struct Rows : Clus {
    // Six points in three pairs far apart: (0, 1), (10, 11), (30, 31).
    void SetUp() override {
        Clus::SetUp();
        numbers({{0, 5}, {10, 5}, {30, 5}, {1, 5}, {11, 5}, {31, 5}});
    }
    std::vector<double> lastColumn() {
        SmdVar *v = smdGetVar(t, smdGetColCount(t) - 1);
        std::vector<double> x;
        for (int32_t r = 0; r < smdGetRowCount(t); r++) {
            double d;
            smdVarValue(t, v, r, &d);
            x.push_back(d);
        }
        return x;
    }
    void deleteRows(int32_t first, int32_t end) {
        rowStateDeselectAll(t, rsSelected);
        for (int32_t r = first; r < end; r++) rowStateSetOne(t, r, rsSelected);
        SmdRowRanges *rr = smdCutSelectedRows(t);
        ASSERT_NE(rr, nullptr);
        ASSERT_EQ(smdDeleteOrRestoreRows(t, rr, -1), 1);
        smdRowRangesFree(rr);
    }
    void draw() {
        docShow(doc, 0);
        winUpdateObject(&doc->window->header);
    }
};

TEST_F(Rows, SavedClustersAfterRowsInsertedInTheMiddle) {
    ASSERT_EQ(hier(clusSingle, 0), 0);
    Clust *c = clust();
    c->cut = 3;  // three clusters: the pairs
    ASSERT_EQ(smdInsertRows(t, 2, 3), 1);  // two empty rows before launch row 3
    ASSERT_EQ(smdAppendRows(t, 1), 1);
    draw();
    clusHierMenuItem(doc, clusSaveMenuId, 1, 3);
    std::vector<double> got = lastColumn();
    ASSERT_EQ(got.size(), 9u);
    // Rows 0, 1, 2 and 5, 6, 7 are launch rows 0 .. 5; the pairs share a
    // number, the inserted and the added rows have none.
    EXPECT_TRUE(numIsMissing(got[3]) && numIsMissing(got[4]) && numIsMissing(got[8]));
    EXPECT_EQ(got[0], got[5]);
    EXPECT_EQ(got[1], got[6]);
    EXPECT_EQ(got[2], got[7]);
    EXPECT_NE(got[0], got[1]);
    EXPECT_NE(got[1], got[2]);
    EXPECT_NE(got[0], got[2]);
}

TEST_F(Rows, TheTreeFollowsDeletedRows) {
    ASSERT_EQ(hier(clusSingle, 0), 0);
    Clust *c = clust();
    c->cut = 3;  // three clusters: the pairs
    deleteRows(0, 2);  // launch rows 0 and 1 go; launch row 2 is row 0 now
    draw();
    clusHierMenuItem(doc, clusMenuId, 1, 1);  // colour the clusters of the rows still there
    rowStateSetOne(t, 0, rsSelected);
    draw();
    EXPECT_EQ(clusTableRow(c, 2), 0);
    EXPECT_EQ(clusTableRow(c, 0), -1);
    EXPECT_EQ(clusLaunchRow(c, 3), 5);
    clusHierMenuItem(doc, clusSaveMenuId, 1, 3);
    std::vector<double> got = lastColumn();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], got[3]);  // launch rows 2 and 5: 30 and 31
    EXPECT_NE(got[1], got[2]);  // launch rows 3 and 4: 1 and 11, pairs of the rows deleted
    EXPECT_NE(got[0], got[1]);
    EXPECT_NE(c->listener, nullptr);  // deleted rows leave the report listening
}

TEST_F(Rows, TheHierarchicalReportsColumnsAreRefusedDeletion) {
    ASSERT_EQ(hier(clusSingle, 0), 0);
    int32_t alerts = answeringAlerts([&] { EXPECT_EQ(smdVarBroadcastUp(cols[1], 2), 0); });
    EXPECT_EQ(alerts, 1);
}

TEST_F(Rows, KMeansStepsOverTheRowsStillThere) {
    ASSERT_EQ(kmeans(3, 0), 0);
    ASSERT_NE(km(), nullptr);
    deleteRows(0, 3);
    ASSERT_EQ(smdGetRowCount(t), 3);
    draw();
    clusKMeansButton(uintptr_t(doc->serial), 1);  // Go
    draw();
    KMeansReport *r = km();
    for (int32_t row = 0; row < 3; row++) EXPECT_EQ(r->clID[row], -1) << row;
    ASSERT_EQ(clusKMeansMenuItem(doc, clusSaveMenuId, 1, 3), 1);
    ASSERT_EQ(smdGetRowCount(t), 3);
    // Each pass reads the columns again: the report refuses their deletion.
    int32_t alerts = answeringAlerts([&] { EXPECT_EQ(smdVarBroadcastUp(cols[0], 2), 0); });
    EXPECT_EQ(alerts, 1);
}

// K-means after its launch rows 0 and 1 were deleted, two rows inserted,
// one appended and a cell edited. Save Clusters before a pass gives each
// launch row its launch clusters (from its launch values); a Go after the
// changes clusters the launch rows left as they are now, from seeds of
// those rows alone, as a fresh report on them does. R:
//   x8 <- matrix(c(100,100, 101,100, 0,0, 1,0, 0,1, 10,0, 11,0, 10,1), ncol = 2, byrow = TRUE)
//   k8 <- kmeans(x8, centers = x8[c(3, 1), ], algorithm = "Lloyd")
//   x6 <- x8[3:8, ]; x6[5, 1] <- 1
//   k6 <- kmeans(x6, centers = x6[c(1, 4), ], algorithm = "Lloyd")
//   sqrt(rowSums((x - fitted(k))^2))   # for each: the saved distances
TEST_F(Rows, KMeansSavesTheClustersItShowsAfterTheRowsChanged) {
    drop();
    numbers({{100, 100}, {101, 100}, {0, 0}, {1, 0}, {0, 1}, {10, 0}, {11, 0}, {10, 1}});
    ASSERT_EQ(kmeans(2, 0), 0);
    clusKMeansButton(uintptr_t(doc->serial), 1);  // Go: the far pair, the rest
    deleteRows(0, 2);
    ASSERT_EQ(smdInsertRows(t, 2, 3), 1);  // before launch row 5
    ASSERT_EQ(smdAppendRows(t, 1), 1);
    double twelve = 12, zero = 0;
    smdVarSetValue(t, cols[0], 8, &twelve);
    smdVarSetValue(t, cols[1], 8, &zero);
    ASSERT_EQ(smdVarSetCellText(t, cols[0], 6, PSTR("1")), 1);  // launch row 6: (11, 0) is (1, 0) now
    draw();
    const double miss = numMissingValue();
    auto saved = [&](std::vector<double> *id, std::vector<double> *d) {
        ASSERT_EQ(clusKMeansMenuItem(doc, clusSaveMenuId, 1, 3), 1);
        *d = lastColumn();
        SmdVar *v = smdGetVar(t, smdGetColCount(t) - 2);
        id->clear();
        for (int32_t r = 0; r < smdGetRowCount(t); r++) {
            double x;
            smdVarValue(t, v, r, &x);
            id->push_back(x);
        }
        ASSERT_EQ(d->size(), 9u);
    };
    struct Case {
        const char *when;
        std::vector<double> dist;  // rows now; missing: a row not launched, or inserted
        std::vector<int> same;     // the rows of the other cluster than row 0's
    } cases[] = {
        {"before a pass: the launch clusters",
         {5.34373984729380, 4.34613493680177, 5.37483849886570, miss, miss, 4.67855628253940, 5.67646212197547,
          4.71404520791032, miss},
         {}},
        {"after Go: the launch rows left, as they are now",
         {0.559016994374947, 0.559016994374947, 0.901387818865997, miss, miss, 0.5, 0.559016994374947, 0.5, miss},
         {5, 7}},
    };
    for (const Case &c : cases) {
        if (&c != cases) {
            clusKMeansButton(uintptr_t(doc->serial), 1);  // Go
            draw();
        }
        std::vector<double> id, d;
        saved(&id, &d);
        for (size_t row = 0; row < d.size(); row++) {
            if (numIsMissing(c.dist[row])) {
                EXPECT_TRUE(numIsMissing(d[row]) && numIsMissing(id[row])) << c.when << ", row " << row;
                continue;
            }
            EXPECT_NEAR(d[row], c.dist[row], 1e-12) << c.when << ", row " << row;
            bool other = std::find(c.same.begin(), c.same.end(), (int)row) != c.same.end();
            EXPECT_EQ(id[row] != id[0], other) << c.when << ", row " << row;
        }
    }
}

// Rows added since the launch take no part: filling them in starts
// nothing again, and a Step goes on from where Go ended.
TEST_F(Rows, KMeansGoesOnAfterRowsAddedSince) {
    ASSERT_EQ(kmeans(3, 0), 0);
    clusKMeansButton(uintptr_t(doc->serial), 1);  // Go
    KMeansReport *r = km();
    double passes = r->iterations;
    ASSERT_GT(passes, 0);
    ASSERT_EQ(smdAppendRows(t, 1), 1);
    ASSERT_EQ(smdVarSetCellText(t, cols[0], 6, PSTR("20")), 1);
    ASSERT_EQ(smdVarSetCellText(t, cols[1], 6, PSTR("5")), 1);
    clusKMeansButton(uintptr_t(doc->serial), 2);  // Step
    EXPECT_EQ(r->iterations, passes + 1);
    ASSERT_EQ(clusKMeansMenuItem(doc, clusSaveMenuId, 1, 3), 1);
    std::vector<double> d = lastColumn();
    ASSERT_EQ(d.size(), 7u);
    EXPECT_TRUE(numIsMissing(d[6]));
    for (int32_t row = 0; row < 6; row++) EXPECT_NEAR(d[row], 0.5, 1e-12) << row;  // each pair's middle
}

}  // namespace
