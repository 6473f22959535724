// Live subset views: rows through the source, mirrored states and edits.
#include "table/tests/tbltest.h"
#include "table/smdsubview.h"

namespace {
// A cell holds ten times its row number, so a value read through a view tells which source row it
// came from: 50 means row 5.
SmdTable *source10() {
    std::vector<double> v;
    for (int32_t i = 0; i < 10; i++) v.push_back(i * 10);
    return tblNumeric(v);
}
std::vector<double> viewValues(SmdTable *view) {
    std::vector<double> out;
    for (int32_t r = 0; r < view->rowCount; r++) out.push_back(tblGet(view, smdGetVar(view, 0), r));
    return out;
}
}  // namespace

TEST(SubView, RowsAndStatesBothWays) {
    SmdTable *src = source10();
    // The list opens with its length: 3, then the zero-based source rows 2, 5 and 7, which become
    // view rows 0, 1 and 2.
    int32_t rows[] = {3, 2, 5, 7};
    SmdTable *view = smdNewSubView(src, 0, nullptr, rows, PStr("v"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(viewValues(view), (std::vector<double>{20, 50, 70}));
    rowStateSetOne(view, 1, rsSelected);
    EXPECT_EQ(src->rowStates[5], rsSelected);
    rowStateSetOne(src, 7, rsExcluded);
    EXPECT_EQ(view->rowStates[2], rsExcluded);
    rowStateSetOne(src, 3, rsHidden);
    EXPECT_EQ(smdGetHiddenCount(view), 0);
    EXPECT_TRUE(tblCountsExact(view));
    EXPECT_TRUE(tblCountsExact(src));
    // The view is not disposed here: the close request closes the source's views, so it must come
    // before the source is disposed.
    smdCloseRequest(src, -1);
    smdDispose(src);
}

TEST(SubView, SourceDeletionAndUndo) {
    SmdTable *src = source10();
    int32_t rows[] = {3, 2, 5, 7};
    SmdTable *view = smdNewSubView(src, 0, nullptr, rows, nullptr);
    // Both ends are included: rows 5 and 6 go, so the source row holding 70 moves from 7 to 5, as
    // checked below.
    rowStateSetRange(src, rsSelected, 5, 6);
    SmdRowRanges *rr = smdCutSelectedRows(src);
    ASSERT_TRUE(smdDeleteOrRestoreRows(src, rr, -1));
    EXPECT_EQ(viewValues(view), (std::vector<double>{20, 70}));
    EXPECT_EQ(smdSubViewSrcRow(view, 1), 5);
    // The ranges that deleted with -1 restore with 1, so rr must live until after this call. The
    // row comes back to its old place in the view, still selected.
    ASSERT_TRUE(smdDeleteOrRestoreRows(src, rr, 1));
    EXPECT_EQ(viewValues(view), (std::vector<double>{20, 50, 70}));
    EXPECT_EQ(view->rowStates[1], rsSelected);
    EXPECT_TRUE(tblCountsExact(view));
    smdRowRangesFree(rr);
    smdCloseRequest(src, -1);
    smdDispose(src);
}

TEST(SubView, InsertionsInsideTheSourceAreFollowed) {
    SmdTable *src = source10();
    int32_t rows[] = {2, 2, 7};
    SmdTable *view = smdNewSubView(src, 0, nullptr, rows, nullptr);
    // Three rows go in at row 4, between the two viewed rows. The view gains none of them, and its
    // second row now stands for source row 7 + 3 = 10.
    ASSERT_TRUE(smdInsertRows(src, 3, 4));
    EXPECT_EQ(viewValues(view), (std::vector<double>{20, 70}));
    rowStateSetOne(view, 1, rsSelected);
    EXPECT_EQ(src->rowStates[10], rsSelected);
    smdCloseRequest(src, -1);
    smdDispose(src);
}

TEST(SubView, ColumnsFollowTheSource) {
    SmdTable *src = source10();
    SmdVar *extra = tblAddColumn(src, "y", smdNumeric);
    // With no column list and no row list the view takes both source columns, and view row 9 is
    // source row 9.
    SmdTable *view = smdNewSubView(src, 0, nullptr, nullptr, nullptr);
    ASSERT_EQ(smdGetColCount(view), 2);
    smdVarSetCellText(src, smdGetVar(src, 0), -1, PStr("renamed"));
    EXPECT_EQ(pstr(smdGetVar(view, 0)->name), "renamed");
    ASSERT_GT(smdDeleteVar(src, extra), 0);
    EXPECT_EQ(smdGetColCount(view), 1);
    double d = 5;
    smdVarSetValue(src, smdGetVar(src, 0), 9, &d);
    EXPECT_EQ(tblGet(view, smdGetVar(view, 0), 9), 5);
    // A linked column has no cells of its own to retype.
    std::string alert;
    EXPECT_TRUE(tblAnswerAlert(
        1, [&] { EXPECT_EQ(smdVarChangeType(view, smdGetVar(view, 0), smdCharacter, 8 << 8), 0); }, &alert));
    EXPECT_NE(alert.find("renamed"), std::string::npos) << alert;
    // Deleting the column took it out of the table without freeing it, so the test must dispose of
    // it.
    smdVarDispose(extra);
    smdCloseRequest(src, -1);
    smdDispose(src);
}

TEST(SubView, SourceMovesAndViewDeletions) {
    SmdTable *src = source10();
    int32_t rows[] = {3, 1, 4, 8};
    SmdTable *view = smdNewSubView(src, 0, nullptr, rows, nullptr);
    rowStateSetRange(src, rsSelected, 0, 1);
    // The move carries off source row 1, the view's first row. The view still reads 10, 40, 80:
    // its rows stay tied to the same source rows and keep their own order.
    ASSERT_TRUE(smdMoveSelectedRows(src, 5));
    EXPECT_EQ(viewValues(view), (std::vector<double>{10, 40, 80}));
    // The view's first row mirrors source row 1, so a selection left there would be cut together
    // with view row 1.
    rowStateDeselectAll(src, rsSelected);
    rowStateSetOne(view, 1, rsSelected);
    SmdRowRanges *vr = smdCutSelectedRows(view);
    ASSERT_TRUE(smdDeleteOrRestoreRows(view, vr, -1));
    EXPECT_EQ(viewValues(view), (std::vector<double>{10, 80}));
    EXPECT_EQ(src->rowCount, 10);
    ASSERT_TRUE(smdDeleteOrRestoreRows(view, vr, 1));
    EXPECT_EQ(viewValues(view), (std::vector<double>{10, 40, 80}));
    smdRowRangesFree(vr);
    smdCloseRequest(src, -1);
    smdDispose(src);
}

namespace {
// An owner standing for the view's window: on closing it removes its
// bundle as a table window does, which disposes the view with its last owner.
struct HeldView {
    SmdTable *view;
    SmdListenerBundle *bundle;
    int32_t closes;
};
// Code 3 is the close call; other codes just get 1. The bundle pointer is cleared before the
// removal, which can dispose the view, and the view is not touched afterwards.
int32_t windowOwner(intptr_t a1, intptr_t, int32_t code, void *) {
    HeldView *h = (HeldView *)a1;
    if (code != 3) return 1;
    h->closes++;
    SmdListenerBundle *b = h->bundle;
    h->bundle = nullptr;
    smdRemoveListeners(h->view, b);
    return 1;
}
// One standing for a by-group pair: it lets go without disposing.
int32_t pairOwner(intptr_t a1, intptr_t, int32_t code, void *) {
    HeldView *h = (HeldView *)a1;
    if (code != 3) return 1;
    h->closes++;
    SmdListenerBundle *b = h->bundle;
    h->bundle = nullptr;
    smdUnlinkListeners(h->view, b);
    return 1;
}
// The callback receives h as its first argument, so h must stay in place while the bundle exists.
// Mask 1 adds entry 0 alone, the owner entry. The caller stores the result in h->bundle, where the
// procs look for it.
SmdListenerBundle *hold(HeldView *h, SmdListenerProc proc, int32_t priority) {
    SmdListenerSpec spec = {};
    spec.entry[0] = {(intptr_t)h, 0, proc, priority};
    return smdAddListeners(h->view, &spec, 1);
}
}  // namespace

// Closing the source's window closes each view first, whoever holds it; a
// view its window held is gone before the source's owner node returns.
TEST(SubView, SourceClosingClosesItsViews) {
    SmdTable *src = source10();
    HeldView srcWin = {src, nullptr, 0};
    // The four views differ in who holds them: a window, a pair, both at once, or nobody.
    HeldView win = {smdNewSubView(src, 0, nullptr, nullptr, nullptr), nullptr, 0};
    int32_t rows[] = {2, 1, 4};
    HeldView pair = {smdNewSubView(src, 0, nullptr, rows, nullptr), nullptr, 0};
    HeldView both = {smdNewSubView(src, 0, nullptr, rows, nullptr), nullptr, 0};
    HeldView bothPair = {both.view, nullptr, 0};
    SmdTable *bare = smdNewSubView(src, 0, nullptr, rows, nullptr);
    ASSERT_TRUE(win.view && pair.view && both.view && bare);
    srcWin.bundle = hold(&srcWin, windowOwner, 1);
    win.bundle = hold(&win, windowOwner, 1);
    pair.bundle = hold(&pair, pairOwner, 3);
    bothPair.bundle = hold(&bothPair, pairOwner, 3);
    both.bundle = hold(&both, windowOwner, 1);
    ASSERT_TRUE(srcWin.bundle && win.bundle && pair.bundle && both.bundle && bothPair.bundle);
    // The source goes with its window; the leak checker sees any view left.
    EXPECT_EQ(smdCloseRequest(src, -1), 1);
    EXPECT_EQ(srcWin.closes, 1);
    EXPECT_EQ(win.closes, 1);
    EXPECT_EQ(pair.closes, 1);
    EXPECT_EQ(bothPair.closes, 1);
    EXPECT_EQ(both.closes, 1);
}
