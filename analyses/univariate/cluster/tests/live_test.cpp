// The hierarchical report live: colouring and marking the clusters at the
// cut, clicks in the tree selecting a subtree (shift adds, command
// removes), clicks in the label column, the cut dragged across the tree
// repainting the rows, and row-state changes redrawing the label rows or
// the whole tree.
#include "analyses/univariate/cluster/tests/clusfixture.h"
#include "kit/event.h"
#include "shell/appmain.h"
#include "shell/appstate.h"
#include "shell/scwind.h"

namespace {
using namespace clustest;

// Six points in three pairs far apart: (0, 1), (10, 11), (30, 31).
struct Live : Clus {
    Clust *c = nullptr;
    WindowPtr win = nullptr;
    void SetUp() override {
        Clus::SetUp();
        appSetEventRecord(appCurrentEvent());  // the modifiers of the click being handled
        numbers({{0}, {10}, {30}, {1}, {11}, {31}});
        ASSERT_EQ(hier(clusSingle, 0), 0);
        c = clust();
        win = doc->window->header.window;
        settle();
    }
    void settle() {
        for (int i = 0; i < 30; i++) appEventLoopTurn();
    }
    // A point of the leaf in the window's coordinates.
    Point at(DspNode *leaf, int32_t dh, int32_t dv) {
        Rect r = dspNodeRect(leaf);
        Rect &content = doc->window->content;
        return Point{(int16_t)(r.top + dv + content.top), (int16_t)(r.left + dh + content.left)};
    }
    // The leaf's vertical middle of a position.
    int32_t posV(int32_t pos) {
        Rect r = dspNodeRect(c->treeLeaf);
        return clusPosV(&r, c->m, pos) - r.top;
    }
    std::vector<int32_t> selected() {
        std::vector<int32_t> v;
        for (int32_t r = 0; r < 6; r++)
            if (state(r) & rsSelected) v.push_back(r);
        return v;
    }
    void click(Point p, uint16_t mods = 0) {
        TDClickInWindow(win, p.h, p.v, mods);
        settle();
    }
};

TEST_F(Live, TheJoinsAndTheLeafOrder) {
    // Pairs join first (single linkage, ties to the smaller later index),
    // then 10-11 with 0-1 (gap 9), then 30-31 (gap 19).
    std::vector<int32_t> K(c->stepK, c->stepK + 5), L(c->stepL, c->stepL + 5);
    EXPECT_EQ(K, (std::vector<int32_t>{0, 1, 2, 0, 0}));
    EXPECT_EQ(L, (std::vector<int32_t>{3, 4, 5, 1, 2}));
    std::vector<int32_t> order(c->ptr, c->ptr + 6);
    EXPECT_EQ(order, (std::vector<int32_t>{0, 3, 1, 4, 2, 5}));
    EXPECT_EQ(c->cut, 5);  // fewer than 5 clusters would be 0: all in one
}

TEST_F(Live, ColouringAndMarkingTheClustersAtTheCut) {
    c->cut = 3;  // three clusters: the pairs
    clusHierMenuItem(doc, clusMenuId, 1, 3);
    EXPECT_EQ(c->colourFlag, 1);
    // Numbers: 1 the root's (rows 0, 3), 2 the pair absorbed last (rows 2,
    // 5), 3 the pair absorbed when three became two (rows 1, 4).
    std::vector<int32_t> colours;
    for (int32_t r = 0; r < 6; r++) colours.push_back((state(r) & rsColor) >> 8);
    EXPECT_EQ(colours, (std::vector<int32_t>{3, 5, 4, 3, 5, 4}));
    clusHierMenuItem(doc, clusMenuId, 2, 3);
    std::vector<int32_t> markers;
    for (int32_t r = 0; r < 6; r++) markers.push_back((state(r) & rsMarker) >> 4);
    EXPECT_EQ(markers, (std::vector<int32_t>{0, 2, 1, 0, 2, 1}));
    // Turning colouring off leaves the rows as they are.
    clusHierMenuItem(doc, clusMenuId, 1, 3);
    EXPECT_EQ(c->colourFlag, 0);
    EXPECT_EQ((state(1) & rsColor) >> 8, 5);
}

TEST_F(Live, TreeClicksSelectSubtrees) {
    Rect r = dspNodeRect(c->treeLeaf);
    int32_t W = r.right - r.left;
    // Right of join 2 (10-11) and left of join 4: the subtree of rows 1, 4.
    int32_t h = W * 3 / 6 + 2;
    click(at(c->treeLeaf, h, posV(2)));
    EXPECT_EQ(selected(), (std::vector<int32_t>{1, 4}));
    // Shift adds the pair 30-31; command takes 10-11 away again.
    click(at(c->treeLeaf, h, posV(4)), appShiftBit);
    EXPECT_EQ(selected(), (std::vector<int32_t>{1, 2, 4, 5}));
    click(at(c->treeLeaf, h, posV(3)), appCmdBit);
    EXPECT_EQ(selected(), (std::vector<int32_t>{2, 5}));
    // Left of every join: one row alone.
    click(at(c->treeLeaf, 1, posV(1)));
    EXPECT_EQ(selected(), (std::vector<int32_t>{3}));
}

TEST_F(Live, LabelClicks) {
    Rect r = dspNodeRect(c->labelLeaf);
    int32_t lh = (r.bottom - r.top) / 6;
    click(at(c->labelLeaf, 20, lh * 2 + lh / 2));  // position 2: row 1
    EXPECT_EQ(selected(), (std::vector<int32_t>{1}));
    click(at(c->labelLeaf, 20, lh * 5 + lh / 2), appShiftBit);
    EXPECT_EQ(selected(), (std::vector<int32_t>{1, 5}));
    click(at(c->labelLeaf, 20, lh * 2 + lh / 2), appCmdBit);
    EXPECT_EQ(selected(), (std::vector<int32_t>{5}));
}

TEST_F(Live, DraggingTheCutRepaintsTheClusters) {
    clusHierMenuItem(doc, clusMenuId, 1, 3);  // colour on: one cluster, colour 3
    for (int32_t row = 0; row < 6; row++) EXPECT_EQ((state(row) & rsColor) >> 8, 3);
    Rect r = dspNodeRect(c->treeLeaf);
    int32_t W = r.right - r.left, H = r.bottom - r.top;
    // From the bottom strip (clear of the resize corner) to just right of
    // join 3: three clusters.
    TDDragInWindow(win, at(c->treeLeaf, W - 12, H - 4), at(c->treeLeaf, W * 3 / 6 + 1, H - 4), 6, 0);
    settle();
    EXPECT_EQ(c->cut, 3);
    std::vector<int32_t> colours;
    for (int32_t row = 0; row < 6; row++) colours.push_back((state(row) & rsColor) >> 8);
    EXPECT_EQ(colours, (std::vector<int32_t>{3, 5, 4, 3, 5, 4}));
    // Past the left edge: every row its own cluster.
    TDDragInWindow(win, at(c->treeLeaf, W * 3 / 6, 2), at(c->treeLeaf, -20, 2), 6, 0);
    settle();
    EXPECT_EQ(c->cut, 0);
}

TEST_F(Live, RowStateChangesRedrawWhatTheyTouch) {
    settle();
    Rect tree = dspNodeRect(c->treeLeaf);
    Rect &content = doc->window->content;
    OffsetRect(&tree, content.left, content.top);
    auto treeInvalid = [&] {
        RgnHandle rgn = ((WindowPeek)win)->updateRgn;
        return rgn && RectInRgn(&tree, rgn);
    };
    EXPECT_FALSE(treeInvalid());
    rowStateSetOne(t, 2, (uint16_t)(state(2) | rsSelected));
    EXPECT_FALSE(treeInvalid());  // selection: the label row only
    rowStateSetOne(t, 2, (uint16_t)(state(2) | (7 << 8)));
    EXPECT_TRUE(treeInvalid());  // colour: the tree too
    settle();
    rowStateSetOne(t, 4, (uint16_t)(state(4) | rsHidden));
    EXPECT_TRUE(treeInvalid());
}

}  // namespace
