// Fit Y by X while its table's rows change: saves land on the rows they
// were computed for, and fits added later are made from the launch rows,
// as the fits beside them were. The reference values are R's:
//   x <- c(4.2, 1.5, 3.3, 2.8, 5.1, 6.0, 2.2, 7.4, 3.9, 8.8, 5.5, 9.1, 6.7, 4.8, 7.9, 10.2)
//   y <- c(9.1, 4.0, 7.7, 6.5, 12.0, 13.1, 5.9, 15.8, 8.2, 18.9, 11.4, 19.5, 14.9, 10.1, 16.0, 21.7)
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "analyses/bivariate/services.h"
#include "analyses/bivariate/ybx/ybx.h"
#include "analyses/univariate/multivariate/tests/mvfixture.h"
#include "display/tests/markpick.h"
#include "foundation/alerts.h"
#include "foundation/numtext.h"
#include "kit/testdriver.h"
#include "table/rowstate.h"
#include "table/smdedit.h"

using namespace mvtest;

namespace {
const std::vector<double> kX = {4.2, 1.5, 3.3, 2.8, 5.1, 6.0, 2.2, 7.4, 3.9, 8.8, 5.5, 9.1, 6.7, 4.8, 7.9, 10.2};
const std::vector<double> kY = {9.1, 4.0, 7.7, 6.5, 12.0, 13.1, 5.9, 15.8, 8.2, 18.9, 11.4, 19.5, 14.9, 10.1, 16.0, 21.7};
// resid(lm(y ~ x))
const double kResid[16] = {-0.272607207520035866, 0.080697685954512821, 0.145161090304820634, -0.044967633125820451,
                           0.809624494655126759,  0.091856196830278847, 0.566877898757410792, -0.035783377563927743,
                           -0.566684441578412024, 0.236577048041863802, -0.598272526600361121, 0.230654282100251573,
                           0.478036409633175952,  -0.484452739403258226, -0.845654654133286665, 0.208937473647660854};
}  // namespace

struct YbxRows : Mv {
    YbyXReport *rep = nullptr;
    std::vector<SmdRowRanges *> undo;
    void SetUp() override {
        Mv::SetUp();
        table(TabData{{"x", "y"}, {kX, kY}});
        SmdRoles roles{};
        SmdVar *ys[1] = {vars[1]}, *xs[1] = {vars[0]};
        roles.yCount = 1, roles.yList = ys, roles.xCount = 1, roles.xList = xs;
        int32_t before = docCount(), out = 0;
        ASSERT_EQ(ybxStart(t, &roles, &out), 0);
        ASSERT_GT(docCount(), before);
        rep = reinterpret_cast<YbyXReport *>(docLast());
    }
    void TearDown() override {
        if (rep) docClose(&rep->doc.window->header, 0), rep = nullptr;
        for (SmdRowRanges *r : undo) smdRowRangesFree(r);
        Mv::TearDown();
    }
    PairII *pair() { return static_cast<PairII *>(rep->pairs[0]); }
    void deleteRows(int32_t first, int32_t last) {
        rowStateDeselectAll(t, rsSelected);
        rowStateSetRange(t, rsSelected, first, last);
        SmdRowRanges *r = smdCutSelectedRows(t);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(smdDeleteOrRestoreRows(t, r, -1), 1);
        undo.push_back(r);
    }
    double cell(SmdVar *v, int32_t row) {
        double d = 0;
        smdVarValue(t, v, row, &d);
        return d;
    }
};

// Rows 1-4 deleted, an empty row inserted after the next two and one
// appended: each residual of the line made at launch is on its own row,
// the new rows get none.
TEST_F(YbxRows, SavedResidualsLandOnTheirOwnRows) {
    PairII *p = pair();
    ASSERT_EQ(fitCurvePoly(rep, p, 1, PSTR("")), 0);
    FitCurvePoly *f = reinterpret_cast<FitCurvePoly *>(p->fits);
    deleteRows(0, 3);
    smdInsertRows(t, 1, 2);
    smdAppendRows(t, 1);
    int32_t cols = smdGetColCount(t);
    ASSERT_EQ(ybxFitPopup(p, &f->head, 7, 7096), 0);
    ASSERT_EQ(smdGetColCount(t), cols + 1);
    SmdVar *saved = smdGetVar(t, cols);
    ASSERT_EQ(smdGetRowCount(t), 14);
    // Table row -> launch row, -1 for the new rows.
    const int32_t from[14] = {4, 5, -1, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, -1};
    for (int32_t row = 0; row < 14; row++) {
        if (from[row] < 0) EXPECT_TRUE(numIsMissing(cell(saved, row))) << row;
        else EXPECT_NEAR(cell(saved, row), kResid[from[row]], 1e-9) << row;
    }
}

// Rows 1-4 deleted and the new first row excluded: the mean and line added
// then are those of the 16 launch rows, as a report's first fits are.
TEST_F(YbxRows, FitsAddedAfterADeleteUseTheLaunchRows) {
    deleteRows(0, 3);
    rowStateSetOne(t, 0, rsExcluded);
    PairII *p = pair();
    ASSERT_EQ(fitCurveMean(rep, p, PSTR("")), 0);
    FitCurveMean *m = reinterpret_cast<FitCurveMean *>(p->fits);
    EXPECT_EQ(m->stats[5], 16);
    EXPECT_NEAR(m->stats[0], 12.175000000000001, 1e-12);  // mean(y)
    EXPECT_NEAR(m->stats[1], 5.2554099110662467, 1e-12);  // sd(y)
    ASSERT_EQ(fitCurvePoly(rep, p, 1, PSTR("")), 0);
    FitCurvePoly *f = reinterpret_cast<FitCurvePoly *>(p->fits);
    EXPECT_EQ(f->fit.nRows, 16);
    EXPECT_NEAR(f->fit.summary.est[0], 0.88968848433740355, 1e-9);  // coef(lm(y ~ x))
    EXPECT_NEAR(f->fit.summary.est[1], 2.01974255313871920, 1e-9);
}

// Group By takes a column the report did not keep: once a launch row that
// took part is deleted, its group is gone, so the item says that the rows
// changed and groups nothing; rows excluded at launch may go. The groups
// are then coded over the launch rows, a row excluded since included.
TEST_F(YbxRows, GroupByAfterADeleteNeedsTheRowsThatTookPart) {
    std::vector<double> g(16);
    for (size_t i = 0; i < 16; i++) g[i] = double(i % 2);
    SmdVar *group = addColumn("g", g);
    PairII *p = pair();
    deleteRows(3, 3);
    EXPECT_EQ(answeringAlerts([&] { EXPECT_EQ(ybxGroupBy(rep, p, 0, group), 3); }), 1);
    EXPECT_EQ(p->group.table, nullptr);
    docClose(&rep->doc.window->header, 0), rep = nullptr;
    rowStateSetOne(t, 0, rsExcluded);
    SmdRoles roles{};
    SmdVar *ys[1] = {vars[1]}, *xs[1] = {vars[0]};
    roles.yCount = 1, roles.yList = ys, roles.xCount = 1, roles.xList = xs;
    int32_t out = 0;
    ASSERT_EQ(ybxStart(t, &roles, &out), 0);
    rep = reinterpret_cast<YbyXReport *>(docLast());
    p = pair();
    deleteRows(0, 0);  // excluded at launch
    rowStateSetOne(t, 0, rsExcluded);
    EXPECT_EQ(answeringAlerts([&] { EXPECT_EQ(ybxGroupBy(rep, p, 0, group), 0); }), 0);
    ASSERT_NE(p->group.rowLevel, nullptr);
    EXPECT_EQ(p->group.rowLevel[0], -1);  // the deleted row
    EXPECT_GE(p->group.rowLevel[1], 0);   // excluded after launch, still a launch row
}

// Rows sorted in place cannot be followed: the save says so once and makes
// no column.
TEST_F(YbxRows, SaveAfterASortSaysSoAndWritesNothing) {
    PairII *p = pair();
    ASSERT_EQ(fitCurvePoly(rep, p, 1, PSTR("")), 0);
    FitCurvePoly *f = reinterpret_cast<FitCurvePoly *>(p->fits);
    smdBroadcast(t, 4, nullptr);
    int32_t cols = smdGetColCount(t);
    char text[512] = "";
    int16_t hit;
    EXPECT_EQ(answeringAlerts([&] {
                  EXPECT_EQ(ybxFitPopup(p, &f->head, 7, 7096), 0);
                  TDLastModal(text, sizeof text, &hit);
              }),
              1);
    EXPECT_NE(std::string(text).find("rows changed"), std::string::npos) << text;
    EXPECT_EQ(smdGetColCount(t), cols);
}

// A fit added after a sort says once that the rows changed, and adds
// nothing; no memory alert follows.
TEST_F(YbxRows, FitAfterASortSaysSoOnce) {
    smdBroadcast(t, 4, nullptr);
    PairII *p = pair();
    EXPECT_EQ(answeringAlerts([&] { EXPECT_EQ(fitCurvePoly(rep, p, 1, PSTR("")), 3); }), 1);
}

// The scatterplot's points are the launch rows as they are now. Rows 1-4
// deleted: the row now numbered 1 lights launch point 5 (in the row-state
// listener and in a redraw), a click on a point selects its own row, and
// a deleted point is neither drawn nor picked; likewise after rows are
// inserted in the middle, and again once Undo puts the deleted rows back.
TEST_F(YbxRows, MarkersShowAndPickTheirOwnRows) {
    using namespace dsptest;
    DocRecord *d = &rep->doc;
    auto draw = [&] {
        docInval(d);
        winUpdateObject(&d->window->header);
    };
    draw();
    DspNode *leaf = pair()->markers;
    ASSERT_NE(leaf, nullptr);
    ASSERT_TRUE(dspPlotShown(reinterpret_cast<DspPlotHead *>(leaf)));
    deleteRows(0, 3);
    rowStateDeselectAll(t, rsSelected);
    draw();
    // What selecting a table row changes, around launch points 1 and 5.
    auto touched = [&](int32_t row, bool redraw) {
        std::vector<uint32_t> before[2] = {pixelsAround(d, markPixel(leaf, 0)), pixelsAround(d, markPixel(leaf, 4))};
        rowStateSetOne(t, row, rsSelected);
        if (redraw) draw();
        std::string got;
        got += pixelsAround(d, markPixel(leaf, 0)) != before[0] ? '1' : '.';
        got += pixelsAround(d, markPixel(leaf, 4)) != before[1] ? '5' : '.';
        rowStateDeselectAll(t, rsSelected);
        draw();
        return got;
    };
    EXPECT_EQ(touched(0, false), ".5");  // the listener
    EXPECT_EQ(touched(0, true), ".5");   // a redraw
    // A colour and a marker shape likewise.
    auto restyled = [&](uint16_t word) {
        std::vector<uint32_t> before[2] = {pixelsAround(d, markPixel(leaf, 0)), pixelsAround(d, markPixel(leaf, 4))};
        rowStateSetOne(t, 0, word);
        std::string got;
        got += pixelsAround(d, markPixel(leaf, 0)) != before[0] ? '1' : '.';
        got += pixelsAround(d, markPixel(leaf, 4)) != before[1] ? '5' : '.';
        rowStateSetOne(t, 0, 0);
        draw();
        return got;
    };
    EXPECT_EQ(restyled(uint16_t(3 << 8)), ".5");
    EXPECT_EQ(restyled(uint16_t(5 << 4)), ".5");
    using V = std::vector<int32_t>;
    EXPECT_EQ(pickRows(leaf, 4), V{0});
    EXPECT_EQ(pickRows(leaf, 15), V{11});
    V nearDeleted = pickRows(leaf, 1);  // launch point 2 is gone; launch point 7 (row 2) is its neighbour
    EXPECT_TRUE(nearDeleted.empty() || nearDeleted == V{2}) << nearDeleted.size();
    // Two rows inserted before row 5 (launch row 9): it is row 7 now.
    smdInsertRows(t, 2, 4);
    draw();
    EXPECT_EQ(pickRows(leaf, 8), V{6});
    EXPECT_EQ(pickRows(leaf, 7), V{3});
    rowStateDeselectAll(t, rsSelected);
    draw();
    std::vector<uint32_t> before = pixelsAround(d, markPixel(leaf, 8));
    rowStateSetOne(t, 6, rsSelected);
    EXPECT_NE(pixelsAround(d, markPixel(leaf, 8)), before);
    // Undo of the deletion: the launch rows are back, each at its own place.
    ASSERT_EQ(smdDeleteOrRestoreRows(t, undo[0], 0), 1);
    draw();
    EXPECT_EQ(pickRows(leaf, 0), V{0});
    EXPECT_EQ(pickRows(leaf, 4), V{4});
    EXPECT_EQ(pickRows(leaf, 8), V{10});
}

// Modal clusters score the rows the density was estimated from: a row
// excluded after the estimate keeps its cluster, a row deleted since gets
// none, and every other row the cluster it had before either change.
TEST_F(YbxRows, ModalClustersScoreTheRowsOfTheirEstimate) {
    PairII *p = pair();
    ASSERT_EQ(fitCurveDen(rep, p, PSTR("")), 0);
    FitCurveDen *f = reinterpret_cast<FitCurveDen *>(p->fits);
    int32_t cols = smdGetColCount(t);
    ASSERT_EQ(denModalClusters(f), 0);
    ASSERT_EQ(smdGetColCount(t), cols + 1);
    std::vector<double> before;
    for (int32_t row = 0; row < 16; row++) before.push_back(cell(smdGetVar(t, cols), row));
    for (double c : before) EXPECT_GE(c, 1);
    deleteRows(2, 2);                 // launch row 2
    rowStateSetOne(t, 4, rsExcluded);  // launch row 5
    ASSERT_EQ(denModalClusters(f), 0);
    ASSERT_EQ(smdGetColCount(t), cols + 2);
    SmdVar *saved = smdGetVar(t, cols + 1);
    for (int32_t row = 0; row < 15; row++) EXPECT_EQ(cell(saved, row), before[(size_t)(row < 2 ? row : row + 1)]) << row;
}

// Undo after several deletions: launch rows 7 and 8 deleted, two rows added
// at the start and deleted again, Undo, rows 10 and 11 deleted, Undo. The
// record of the second deletion is made in the block the first one's had
// (the window frees that one when rows are added, and an allocator gives
// the address again), so an Undo that matched records by address would put
// the first deletion's rows back too. Each residual of the line made at
// launch lands on its own row (told by its x), and a quadratic fitted
// afterwards counts the 14 rows left.
TEST_F(YbxRows, UndoAfterSeveralDeletionsKeepsEachResidualOnItsRow) {
    PairII *p = pair();
    ASSERT_EQ(fitCurvePoly(rep, p, 1, PSTR("")), 0);
    FitCurvePoly *line = reinterpret_cast<FitCurvePoly *>(p->fits);
    deleteRows(6, 7);
    SmdRowRanges *first = undo.back();
    smdInsertRows(t, 2, 0);
    rowStateDeselectAll(t, rsSelected);
    rowStateSetRange(t, rsSelected, 0, 1);
    SmdRowRanges *later = smdCutSelectedRows(t);
    ASSERT_NE(later, nullptr);
    size_t size = offsetof(SmdRowRanges, copies) + sizeof(Handle) * (size_t)first->slots;
    std::vector<uint8_t> keep(size);
    std::memcpy(keep.data(), first, size);
    std::memcpy(first, later, size);
    std::memcpy(later, keep.data(), size);
    ASSERT_EQ(smdDeleteOrRestoreRows(t, first, -1), 1);
    ASSERT_EQ(smdDeleteOrRestoreRows(t, first, 0), 1);
    undo.push_back(later);
    deleteRows(9, 10);
    ASSERT_EQ(smdDeleteOrRestoreRows(t, undo.back(), 0), 1);
    ASSERT_EQ(smdGetRowCount(t), 16);  // 14 launch rows and the 2 added
    int32_t cols = smdGetColCount(t);
    ASSERT_EQ(ybxFitPopup(p, &line->head, 7, 7096), 0);
    ASSERT_EQ(smdGetColCount(t), cols + 1);
    SmdVar *saved = smdGetVar(t, cols);
    int32_t launchRowsSeen = 0;
    for (int32_t row = 0; row < smdGetRowCount(t); row++) {
        double x = cell(vars[0], row);
        auto at = std::find(kX.begin(), kX.end(), x);
        if (numIsMissing(x) || at == kX.end()) {
            EXPECT_TRUE(numIsMissing(cell(saved, row))) << row;
            continue;
        }
        int32_t launch = int32_t(at - kX.begin());
        EXPECT_TRUE(launch != 6 && launch != 7) << row;
        EXPECT_NEAR(cell(saved, row), kResid[launch], 1e-9) << "row " << row << ", launch row " << launch;
        launchRowsSeen++;
    }
    EXPECT_EQ(launchRowsSeen, 14);
    // A fit added now is made from the 16 launch rows, the 2 deleted too.
    ASSERT_EQ(fitCurvePoly(rep, p, 2, PSTR("")), 0);
    EXPECT_EQ(reinterpret_cast<FitCurvePoly *>(p->fits)->fit.nRows, 16);
}

// Points selected and deselected again leave the plot as it was drawn: the
// erasing of their old markers (which clears their neighbours' pixels and
// the fitted line drawn over them) is drawn over whole by the next update.
TEST_F(YbxRows, SelectingAndDeselectingLeavesNoHoles) {
    DocRecord *d = &rep->doc;
    PairII *p = pair();
    ASSERT_EQ(fitCurvePoly(rep, p, 1, PSTR("")), 0);
    auto pixels = [&] {
        QDBuffer b;
        std::vector<uint32_t> out;
        if (!QDGetPortBuffer(d->window->header.window, &b)) return out;
        for (int v = b.bounds.top; v < b.bounds.bottom; v++) {
            const uint32_t *row = reinterpret_cast<const uint32_t *>(reinterpret_cast<const uint8_t *>(b.pixels) +
                                                                     size_t(v - b.bounds.top) * b.rowBytes);
            out.insert(out.end(), row, row + (b.bounds.right - b.bounds.left));
        }
        return out;
    };
    docInval(d);
    winUpdateObject(&d->window->header);
    std::vector<uint32_t> drawn = pixels();
    ASSERT_FALSE(drawn.empty());
    for (int32_t first : {0, 5, 10}) {
        rowStateSetRange(t, rsSelected, first, first + 5);
        winUpdateObject(&d->window->header);
        EXPECT_NE(pixels(), drawn) << "rows " << first << "-" << first + 5 << " drawn selected";
        rowStateDeselectAll(t, rsSelected);
        winUpdateObject(&d->window->header);
        EXPECT_EQ(pixels(), drawn) << "after rows " << first << "-" << first + 5 << " were deselected";
    }
}
