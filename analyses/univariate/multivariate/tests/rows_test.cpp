// The Multivariate report after its table's rows changed: options chosen
// then compute over the report's own rows as the table holds them now (the
// same figures as a fresh report on the changed table), the plots draw
// without reading past the table, and saved distances land on the rows
// they were computed for.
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

TEST_F(Rows, OptionsAfterTheFirstEightRowsWereDeletedMatchAFreshReport) {
    tableFrom("mtcars4.tab");
    ASSERT_EQ(run(), 0);
    CorrDoc *first = doc;
    corrMenuItem(first, corrMenuId, 6, 5);  // a scatterplot matrix made at launch
    deleteRows(t, 0, 8);
    ASSERT_EQ(smdGetRowCount(t), 24);
    for (int16_t item = 4; item <= 7; item++) corrMenuItem(first, corrMenuId, item, 1);
    ASSERT_NE(first->pair, nullptr);
    ASSERT_NE(first->splom, nullptr);
    ASSERT_NE(first->nonpar, nullptr);
    ASSERT_NE(first->outlier, nullptr);
    draw(first);
    // R: X <- mtcars[-(1:8), c("mpg", "disp", "hp", "wt")]; cor(X), pairs in
    // the order (disp, mpg), (hp, mpg), (hp, disp), (wt, mpg), (wt, disp), (wt, hp)
    const double r[6] = {-0.86098240855664820, -0.78547216140264264, 0.78757198921943272,
                         -0.88345675828860792, 0.90847035412334776, 0.68361618387137046};
    for (int32_t p = 0; p < 6; p++) {
        EXPECT_NEAR(first->pair->pcorr[p], r[p], 1e-12) << p;
        EXPECT_EQ(first->pair->number[p], 24) << p;
    }
    // A fresh report on the changed table gives the same rank measures and
    // distances on the rows still there.
    doc = nullptr;
    ASSERT_EQ(run(), 0);
    CorrDoc *fresh = nullptr;
    for (int32_t n = 1; n <= docCount(); n++)
        if (docNth(n) != &first->doc) fresh = reinterpret_cast<CorrDoc *>(docNth(n));
    ASSERT_NE(fresh, nullptr);
    doc = first;
    corrMenuItem(fresh, corrMenuId, 5, 5);
    corrMenuItem(fresh, corrMenuId, 7, 5);
    for (int32_t p = 0; p < 6; p++) {
        EXPECT_NEAR(first->nonpar->rho[p], fresh->nonpar->rho[p], 1e-12) << p;
        EXPECT_NEAR(first->nonpar->tau[p], fresh->nonpar->tau[p], 1e-12) << p;
    }
    // The distances use the report's launch correlations, so only the rows
    // deleted differ: they have none.
    for (int32_t row = 0; row < 8; row++) EXPECT_TRUE(numIsMissing(first->outlier->mahalDist[row])) << row;
    for (int32_t row = 8; row < 32; row++) EXPECT_FALSE(numIsMissing(first->outlier->mahalDist[row])) << row;
    docClose(&fresh->doc.window->header, 0);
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
