// The cluster reports after their table's rows changed: saved clusters
// land on the rows they were computed for (rows inserted or added since get
// missing), the tree and its label column draw and select the rows the
// table holds now, and k-means steps on over the launch rows still there.
#include "analyses/univariate/cluster/tests/clusfixture.h"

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

}  // namespace
