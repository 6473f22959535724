// The Multivariate report after its table changed: options chosen then
// compute over the rows, values and row states the report's correlations
// came from (the same figures as the report gives when they are chosen at
// launch), the plots draw without reading past the table, and saved
// distances land on the rows they were computed for.
#include "analyses/univariate/multivariate/tests/mvfixture.h"
#include "display/tests/markpick.h"

#include "shell/scwind.h"
#include "shell/winobj.h"
#include "table/smdata.h"

using namespace mvtest;

namespace {

void deleteRows(SmdTable *t, int32_t first, int32_t end) {
    rowStateDeselectAll(t, rsSelected);
    for (int32_t r = first; r < end; r++) rowStateSetOne(t, r, rsSelected);
    SmdRowRanges *rr = smdCutSelectedRows(t);
    ASSERT_NE(rr, nullptr);
    ASSERT_EQ(smdDeleteOrRestoreRows(t, rr, -1), 1);
    smdRowRangesFree(rr);
}

void draw(CorrDoc *d) {
    docShow(&d->doc, 0);
    winUpdateObject(&d->doc.window->header);
}

struct Rows : Mv {};

TEST_F(Rows, OptionsAfterTheTableChangedUseTheLaunchRows) {
    tableFrom("mtcars4.tab");
    // A report with every option chosen at launch, for reference.
    ASSERT_EQ(run(), 0);
    CorrDoc *ref = doc;
    for (int16_t item = 4; item <= 7; item++) corrMenuItem(ref, corrMenuId, item, 5);
    doc = nullptr;
    ASSERT_EQ(run(), 0);
    CorrDoc *first = nullptr;
    for (int32_t n = 1; n <= docCount(); n++)
        if (docNth(n) != &ref->doc) first = reinterpret_cast<CorrDoc *>(docNth(n));
    ASSERT_NE(first, nullptr);
    doc = first;
    corrMenuItem(first, corrMenuId, 6, 5);  // a scatterplot matrix made at launch
    deleteRows(t, 0, 8);
    ASSERT_EQ(smdGetRowCount(t), 24);
    rowStateSetOne(t, 3, rsExcluded);
    double typed = 99;
    smdVarSetValue(t, vars[0], 5, &typed);  // mpg of launch row 14
    for (int16_t item = 4; item <= 7; item++) corrMenuItem(first, corrMenuId, item, 1);
    ASSERT_NE(first->pair, nullptr);
    ASSERT_NE(first->splom, nullptr);
    ASSERT_NE(first->nonpar, nullptr);
    ASSERT_NE(first->outlier, nullptr);
    draw(first);
    // The pairwise correlations are the report's own: R's cor(X) of the 32
    // rows, pairs (disp, mpg), (hp, mpg), (hp, disp), (wt, mpg), (wt, disp), (wt, hp).
    const double r[6] = {-0.84755137926247881, -0.77616837182658649, 0.79094858636980647,
                         -0.86765937651722780, 0.88797992205813792, 0.65874788734475909};
    for (int32_t p = 0; p < 6; p++) {
        EXPECT_NEAR(first->pair->pcorr[p], r[p], 1e-12) << p;
        EXPECT_EQ(first->pair->number[p], 32) << p;
    }
    for (int32_t p = 0; p < 6; p++) {
        EXPECT_EQ(first->nonpar->rho[p], ref->nonpar->rho[p]) << p;
        EXPECT_EQ(first->nonpar->tau[p], ref->nonpar->tau[p]) << p;
        EXPECT_EQ(first->nonpar->hoeffD[p], ref->nonpar->hoeffD[p]) << p;
    }
    // Every launch row has its distance, the deleted ones too (they have no
    // row left to show or save it on).
    for (int32_t row = 0; row < 32; row++) EXPECT_EQ(first->outlier->mahalDist[row], ref->outlier->mahalDist[row]) << row;
    docClose(&ref->doc.window->header, 0);
}

// A cell typed after launch, then Outlier Distances: every distance is the
// launch row's (R's mahalanobis of the five columns), the edited row's
// too, not its new value against the launch means.
TEST_F(Rows, OutlierDistancesAfterACellEditAreTheLaunchRows) {
    tableFrom("usjudge5.tab");
    ASSERT_EQ(run(), 0);
    ASSERT_EQ(smdVarSetCellText(t, vars[0], 13, PSTR("1")), 1);
    corrMenuItem(doc, corrMenuId, 7, 5);
    ASSERT_NE(doc->outlier, nullptr);
    std::vector<double> want = rref("judge_mahal");
    ASSERT_EQ(want.size(), 43u);
    for (int32_t row = 0; row < 43; row++) EXPECT_NEAR(doc->outlier->mahalDist[row], want[size_t(row)], 1e-9) << row;
    EXPECT_NEAR(doc->outlier->mahalDist[13], 1.720303, 1e-6);
}

TEST_F(Rows, SavedDistancesLandOnTheirOwnRows) {
    tableFrom("mtcars4.tab");
    ASSERT_EQ(run(), 0);
    corrMenuItem(doc, corrMenuId, 7, 5);
    ASSERT_NE(doc->outlier, nullptr);
    std::vector<double> launch(doc->outlier->mahalDist, doc->outlier->mahalDist + 32);
    ASSERT_EQ(smdInsertRows(t, 2, 5), 1);  // two empty rows before launch row 5
    ASSERT_EQ(smdAppendRows(t, 1), 1);
    draw(doc);
    ASSERT_EQ(corrSaveDistance(doc, 1), 0);
    SmdVar *saved = smdGetVar(t, smdGetColCount(t) - 1);
    std::vector<double> got = column(saved);
    ASSERT_EQ(got.size(), 35u);
    for (int32_t row = 0; row < 35; row++) {
        SCOPED_TRACE(row);
        if (row == 5 || row == 6 || row == 34) EXPECT_TRUE(numIsMissing(got[size_t(row)]));
        else EXPECT_EQ(got[size_t(row)], launch[size_t(row < 5 ? row : row - 2)]);
    }
    // Three rows deleted: the distance plots' point of launch row 4 is the
    // table's first row now, and a click on it selects that row.
    deleteRows(t, 0, 3);
    draw(doc);
    std::vector<DspNode *> leaves;
    dsptest::markLeaves(doc->doc.root, &leaves);
    int32_t plots = 0;
    for (DspNode *leaf : leaves) {
        if (reinterpret_cast<DspMarkFLeaf *>(leaf)->xFract != doc->outlier->rowPos) continue;
        plots++;
        EXPECT_EQ(dsptest::pickRows(leaf, 3), std::vector<int32_t>{0});
        EXPECT_EQ(dsptest::pickRows(leaf, 5), std::vector<int32_t>{4});  // after the two rows inserted
    }
    EXPECT_GT(plots, 0);
}

}  // namespace
