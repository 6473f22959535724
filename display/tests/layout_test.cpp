// Layout rules of lists, pages and outlines, hit testing and the tree
// utilities, with the extents worked out by hand from the layout rules.
#include "dspfixture.h"

namespace {
using namespace dsptest;

struct Layout : DspTest {};

static Point lay(DspNode *n, int16_t v = 0, int16_t h = 0) { return n->cls->layout(n, Point{v, h}); }

TEST_F(Layout, ListsPlaceChildrenEdgeToEdge) {
    // Three children 10, 20 and 15 high, 30 wide each.
    DspNode *h = dspNewHList(box(10, 30), dspSetNext(box(20, 30), box(15, 30)));
    Point e = lay(h);
    EXPECT_EQ(e.v, 20);
    EXPECT_EQ(e.h, 90);
    EXPECT_EQ(dspNthChild(h, 2)->origin.h, 60);
    dspDispose(h);

    DspNode *v = dspNewVList(box(10, 30), dspSetNext(box(20, 50), box(15, 40)));
    e = lay(v, 5, 7);
    EXPECT_EQ(e.v, 5 + 45);
    EXPECT_EQ(e.h, 7 + 50);
    EXPECT_EQ(dspNthChild(v, 2)->origin.v, 5 + 30);
    dspDispose(v);
}

TEST_F(Layout, AlignmentLetters) {
    struct Case {
        uint8_t letter;
        Boolean vertical;
        int16_t firstV, firstH;  // where the first child (10 x 20) ends up
    } cases[] = {
        {'B', 0, 20, 0},  // HLIST 30 high: bottom
        {'A', 0, 10, 0},  // centred vertically
        {'M', 0, 10, 0},  // first child shorter than the list
        {'E', 0, 0, 0},   // last child as tall as the list: nothing
        {'R', 1, 0, 20},  // pushed right
        {'L', 1, 0, 0},
    };
    for (const Case &c : cases) {
        DspNode *n = c.vertical ? dspNewVListAligned(c.letter, box(10, 20), box(30, 40))
                                : dspNewHListAligned(c.letter, box(10, 20), box(30, 40));
        lay(n);
        EXPECT_EQ(n->firstChild->origin.v, c.firstV) << c.letter;
        EXPECT_EQ(n->firstChild->origin.h, c.firstH) << c.letter;
        dspDispose(n);
    }
    // 'C' centres when the last child is narrower than the list, and a 'C'
    // list whose last child is as wide as the list moves nothing.
    DspNode *n = dspNewVListAligned('C', box(10, 40), box(10, 20));
    lay(n);
    EXPECT_EQ(dspLastChild(n)->origin.h, 10);
    dspDispose(n);
    n = dspNewVListAligned('C', box(10, 20), box(10, 40));
    lay(n);
    EXPECT_EQ(n->firstChild->origin.h, 0);
    dspDispose(n);
}

TEST_F(Layout, PageBreaksMoveStraddlingChildren) {
    dspSetLayoutLimit(Point{500, 0});
    // Starts at 480 (480 mod 500 > 40) and ends on the next page: moved to 500.
    DspNode *a = dspNewVPage(box(480, 10), box(40, 10));
    EXPECT_EQ(lay(a).v, 540);
    EXPECT_EQ(dspNthChild(a, 1)->origin.v, 500);
    // Starts at 530 (30 below a break): stays though it is a page high.
    DspNode *b = dspNewVPage(box(530, 10), box(500, 10));
    EXPECT_EQ(lay(b).v, 1030);
    EXPECT_EQ(dspNthChild(b, 1)->origin.v, 530);
    dspDispose(a);
    dspDispose(b);
    dspSetLayoutLimit(Point{0, 0});
}

TEST_F(Layout, HPageWrapsIntoRows) {
    dspSetLayoutLimit(Point{0, 400});
    DspNode *c = box(20, 150);
    for (int i = 0; i < 4; i++) c = dspSetNext(box(20, 150), c);
    DspNode *p = dspNewHPage(c, c->next);
    Point e = lay(p);
    EXPECT_EQ(e.h, 300);
    EXPECT_EQ(e.v, 60);  // rows of two, two and one
    EXPECT_EQ(dspNthChild(p, 2)->origin.v, 20);
    EXPECT_EQ(dspNthChild(p, 2)->origin.h, 0);
    EXPECT_EQ(dspLayoutLimit.h, 400);  // the width limit is put back
    dspDispose(p);
    dspSetLayoutLimit(Point{0, 0});
}

TEST_F(Layout, HVListFollowsItsSelectorAndACopyIsFrozen) {
    uint8_t sel = 1;
    DspNode *n = dspNewHVList(&sel, 1, box(10, 30), box(10, 30));
    EXPECT_EQ(lay(n).h, 60);
    DspNode *copy = dspCopy(n);
    sel = 0;
    Point e = lay(n);
    EXPECT_EQ(e.h, 30);
    EXPECT_EQ(e.v, 20);
    EXPECT_EQ(lay(copy).h, 60);  // held the value it had when copied
    dspDispose(n);
    dspDispose(copy);
}

TEST_F(Layout, PaginatedLayoutRoundsToWholePages) {
    dspSetPageSize(Point{int16_t(300 + dspTextLineHeight(0)), 200});
    DspNode *n = dspNewVList(box(601, 150), nullptr);
    Point e = dspLayout(n, Point{0, 0}, 1);
    EXPECT_EQ(e.v, 900);  // one pixel past two pages: three pages
    EXPECT_EQ(e.h, 200);
    EXPECT_EQ(dspGetDrawMode(), dspModeScreen);
    e = dspLayout(n, Point{0, 0}, 0);
    EXPECT_EQ(e.v, 601);
    dspDispose(n);
    dspSetPageSize(Point{0, 0});
}

TEST_F(Layout, ClosedRevealParksItsContent) {
    DspNode *title = box(12, 50), *content = box(100, 200);
    DspNode *r = dspNewReveal(0, 0, title, content);
    Point e = lay(r);
    const Rect &tb = reinterpret_cast<DspReveal *>(r)->titleBox;
    // Title at (6, 7) ends at (18, 57); box (4, 4, 20, 58).
    EXPECT_EQ(tb.bottom, 20);
    EXPECT_EQ(tb.right, 58);
    EXPECT_EQ(e.v, tb.bottom + 4);
    EXPECT_EQ(e.h, tb.right + 4);
    EXPECT_EQ(content->origin.v, dspParkPoint.v);
    EXPECT_EQ(dspHitNode(r, Point{30, 30}), nullptr);  // outside: nothing to hit
    reinterpret_cast<DspReveal *>(r)->open = 1;
    e = lay(r);
    EXPECT_EQ(content->origin.v, 22);
    EXPECT_EQ(e.v, 122 + 2 + 4);
    EXPECT_EQ(e.h, 204 + 2 + 4);
    dspDispose(r);
}

TEST_F(Layout, BorderAndButtonLeafSizes) {
    DspNode *b = dspNewBorderRect(3, 2, 5, 4, 0x0F, box(10, 20));
    Point e = lay(b, 10, 10);
    EXPECT_EQ(b->firstChild->origin.v, 12);
    EXPECT_EQ(b->firstChild->origin.h, 13);
    EXPECT_EQ(e.v, 10 + 2 + 10 + 4);
    EXPECT_EQ(e.h, 10 + 3 + 20 + 5);
    dspDispose(b);
    DspNode *k = dspNewButtonLeaf(Point{-20, 30}, 0, 0, nullptr, nullptr);
    EXPECT_EQ(lay(k).v, 20);
    EXPECT_TRUE(reinterpret_cast<DspButtonLeaf *>(k)->outsideClicks);
    dspDispose(k);
}

TEST_F(Layout, HitSearchStopsAtAFrameAndFindsTheDeepestNode) {
    DspNode *leaf = box(10, 10);
    DspNode *inner = dspNewVList(leaf, nullptr);
    DspNode *root = dspNewHList(box(10, 10), inner);
    lay(root);
    EXPECT_EQ(dspHitNode(root, Point{5, 15}), leaf);
    EXPECT_EQ(dspHitNode(root, Point{5, 25}), nullptr);
    // A graph frame is as deep as the search goes.
    DspClass *saved = dspClasses.gframe;
    dspClasses.gframe = dspClasses.vlist;
    EXPECT_EQ(dspHitNode(root, Point{5, 15}), inner);
    dspClasses.gframe = saved;
    dspDispose(root);
}

static int32_t gHookCalls;
static int32_t hook(intptr_t a, intptr_t) {
    gHookCalls += int32_t(a);
    return 0;
}

TEST_F(Layout, TreeUtilities) {
    DspNode *a = box(1, 1), *b = box(1, 1), *c = box(1, 1);
    DspNode *p = dspNewVList(a, b);
    dspAppendChild(p, c);
    EXPECT_EQ(dspLastChild(p), c);
    EXPECT_EQ(dspNthChild(p, -1), nullptr);
    EXPECT_EQ(dspNthChild(p, 3), nullptr);
    EXPECT_EQ(dspNthChild(p, 1), b);
    dspUnlinkChild(p, b);
    EXPECT_EQ(dspNthChild(p, 1), c);
    dspInsertAfter(p, a, b);
    EXPECT_EQ(dspNthChild(p, 1), b);
    EXPECT_EQ(dspNthChild(p, 2), c);

    // Replacing keeps the old node's followers and frees the old node,
    // running its dispose hooks first.
    gHookCalls = 0;
    dspNodeAddHandler(b, 5, 0, HandlerProc(hook));
    DspNode *n = box(1, 1);
    dspReplaceChild(p, b, n);
    EXPECT_EQ(gHookCalls, 5);
    EXPECT_EQ(dspNthChild(p, 1), n);
    EXPECT_EQ(dspNthChild(p, 2), c);

    // A node deeper than the first-child line is found too.
    DspNode *deep = box(1, 1);
    DspNode *q = dspNewVList(box(1, 1), dspNewVList(deep, nullptr));
    DspNode *d2 = box(1, 1);
    dspReplaceChild(q, deep, d2);
    EXPECT_EQ(dspNthChild(dspNthChild(q, 1), 0), d2);

    // A node that is not there is neither unlinked nor freed.
    DspNode *stranger = box(1, 1);
    DspNode *unused = box(1, 1);
    TDAnswer("alert", 1);
    dspReplaceChild(q, stranger, unused);
    dspDispose(unused);
    EXPECT_EQ(dspNthChild(p, 2), c);
    dspDispose(stranger);
    dspDispose(p);
    dspDispose(q);
}

TEST_F(Layout, IfNodeShowsBitZeroButWritesAnyNonZero) {
    struct Case {
        const uint8_t *flag;
        const char *text;
        int16_t width;
    };
    uint8_t one = 1, two = 2;
    Case cases[] = {{&one, "first\r\n", 30}, {&two, "first\r\n", 60}, {nullptr, "second\r\n", 60}};
    for (const Case &c : cases) {
        DspNode *n = dspNewIfNodeAlt(c.flag, dspNewVList(dspNewStrLeaf(PSTR("first")), box(10, 30)),
                                     dspNewVList(dspNewStrLeaf(PSTR("second")), box(10, 60)));
        lay(n);
        DspNode *shown = dspIfNodeChosen(n);
        EXPECT_EQ(dspLastChild(shown)->extent.h - dspLastChild(shown)->origin.h, c.width);
        EXPECT_EQ(copyText(n), c.text);
        dspDispose(n);
    }
}

}  // namespace
