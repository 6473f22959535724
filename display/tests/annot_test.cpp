// Annotations on a real report window: made with the annotate tool,
// anchored to the node under them, hit last-drawn first, connectors,
// dragged out of the window, freed with the report.
#include "dspfixture.h"
#include "foundation/editbox.h"
#include "kit/event.h"
#include "kit/os.h"
#include "kit/text.h"
#include "shell/appmain.h"
#include "shell/docs.h"

namespace {
using namespace dsptest;

struct Annot : DspTest {
    DocRecord *r = nullptr;
    DspNode *a = nullptr, *b = nullptr;
    EventRecord ev = {};  // the event the report's click handler is in
    void SetUp() override {
        DspTest::SetUp();
        if (!winClassOfKind(winKindReport)) winRegisterReport();
        r = docNew(PSTR("Notes"), sizeof(DocRecord), nullptr, nullptr, kitFourCC("vxun"));
        ASSERT_NE(r, nullptr);
        a = box(40, 120);
        b = box(40, 120);
        r->root = dspNewVList(a, b);  // a at (0,0)-(40,120), b below it
        dspLayout(r->root, Point{0, 0}, 0);
        SetPort(win());
    }
    void TearDown() override {
        utilEditBoxFinish();
        appSetEventRecord(nullptr);
        docClose(&r->window->header, 0);
        DspTest::TearDown();
    }
    GrafPtr win() const { return r->window->header.window; }
    // A press at (h, v) of the report window taken out of the queue, the
    // way the report's click handler receives it; the release stays queued.
    // Ticks are the clock's: wait out the double-click time.
    static void apart() {
        UInt32 end;
        Delay(int32_t(GetDblTime()) + 1, &end);
    }
    // Clicks are apart in time unless asked (no accidental double click).
    Point press(int16_t h, int16_t v, bool soon = false) {
        FlushEvents(mUpMask, 0);  // the last click's release
        if (!soon) apart();
        TDClickInWindow(win(), h, v, 0);
        while (!GetNextEvent(mDownMask, &ev)) {}
        appSetEventRecord(&ev);
        return Point{v, h};
    }
    Point drag(Point from, Point to) {
        FlushEvents(mUpMask, 0);
        apart();
        TDDragInWindow(win(), from, to, 4, 0);
        while (!GetNextEvent(mDownMask, &ev)) {}
        appSetEventRecord(&ev);
        return from;
    }
    DspAnnot *make(int16_t h, int16_t v) {
        dspSetTool(dspToolAnnotate);
        EXPECT_EQ(dspAnnotClick(r, press(h, v)), 2);
        utilEditBoxFinish();
        return dspAnnotRing(r)->previous;
    }
    int count() const {
        int n = 0;
        if (DspAnnot *f = dspAnnotRing(r))
            for (DspAnnot *x = f; n == 0 || x != f; x = x->next) n++;
        return n;
    }
};

TEST_F(Annot, AClickOfTheToolMakesAOneLineBoxOpenForTyping) {
    dspSetTool(dspToolAnnotate);
    EXPECT_EQ(dspAnnotClick(r, press(30, 20)), 2);
    DspAnnot *n = dspAnnotRing(r);
    ASSERT_NE(n, nullptr);
    FontInfo fi;
    GetFontInfo(&fi);
    EXPECT_EQ(n->box.top, 20);
    EXPECT_EQ(n->box.left, 30);
    EXPECT_EQ(n->box.right - n->box.left, 72);
    EXPECT_EQ(n->box.bottom - n->box.top, fi.ascent + fi.descent + fi.leading);
    EXPECT_EQ(dspGetTool(), dspToolPointer);
    EXPECT_EQ(utilEditBoxOwner(), n);
    EXPECT_EQ(n->anchor, a);
    // Typed text is kept when the edit box closes, the box fitted to it.
    TDType("Outlier");
    EventRecord e;
    while (GetNextEvent(keyDownMask, &e)) utilEditBoxKey(int16_t(e.message & 0xFF));
    utilEditBoxFinish();
    ASSERT_EQ(n->textLength, 7);
    EXPECT_EQ(std::string(n->text, 7), "Outlier");
    EXPECT_EQ(n->edit, nullptr);
}

TEST_F(Annot, MovesWithItsNodeAndLetsGoWhenTheNodeGoes) {
    DspAnnot *n = make(10, 50);  // over b, 10 below its top
    ASSERT_EQ(n->anchor, b);
    dspLayout(r->root, Point{30, 5}, 0);  // everything 30 down, 5 right
    dspDrawAnnotations(r, nullptr);
    EXPECT_EQ(n->box.top, 80);
    EXPECT_EQ(n->box.left, 15);
    dspRemoveChild(r->root, b);  // disposes b: its hook lets go
    EXPECT_EQ(n->anchor, nullptr);
    EXPECT_EQ(n->anchorHook, nullptr);
    dspLayout(r->root, Point{0, 0}, 0);
    dspDrawAnnotations(r, nullptr);
    EXPECT_EQ(n->box.top, 80);  // stays where it was drawn last
}

TEST_F(Annot, TheLastAddedTakesTheClickOfAnOverlap) {
    DspAnnot *first = make(10, 10);
    DspAnnot *second = make(20, 12);
    ASSERT_EQ(count(), 2);
    EXPECT_EQ(dspAnnotRing(r), first);
    // Two plain clicks in quick succession: the second is a double click,
    // which opens the annotation under it for editing.
    dspAnnotClick(r, press(40, 14));
    dspAnnotClick(r, press(40, 14, true));
    EXPECT_EQ(utilEditBoxOwner(), second);
    utilEditBoxFinish();
    EXPECT_EQ(dspAnnotClick(r, press(300, 300)), 0);  // no annotation there
}

TEST_F(Annot, ConnectorsAnchorWhereTheyEndAndGoWhenDraggedBack) {
    DspAnnot *n = make(200, 10);  // right of the tree: over nothing
    EXPECT_EQ(n->anchor, nullptr);
    Point left = dspAnnotSidePoint(&n->box, 0);
    // A connector from the left side into b.
    EXPECT_EQ(dspAnnotClick(r, drag(left, Point{60, 50})), 2);
    EXPECT_EQ(n->connectors[0].v, 60 - left.v);
    EXPECT_EQ(n->connectors[0].h, 50 - left.h);
    dspAnnotAnchor(n);
    EXPECT_EQ(n->anchor, b);
    // Dragged back to within 5 pixels of the side: removed.
    EXPECT_EQ(dspAnnotClick(r, drag(left, Point{int16_t(left.v + 3), int16_t(left.h + 4)})), 2);
    EXPECT_EQ(n->connectors[0].v, 0);
    EXPECT_EQ(n->connectors[0].h, 0);
}

TEST_F(Annot, DraggedOutOfTheWindowItIsDeleted) {
    DspAnnot *n = make(20, 60);
    make(200, 200);
    ASSERT_EQ(count(), 2);
    Point mid = {int16_t((n->box.top + n->box.bottom) / 2), int16_t(n->box.left + 20)};
    EXPECT_EQ(dspAnnotClick(r, drag(mid, Point{-3000, -3000})), 2);
    EXPECT_EQ(count(), 1);
    EXPECT_NE(dspAnnotRing(r), nullptr);
}

TEST_F(Annot, DrawsItsShadowFrameAndConnectorInCyan) {
    DspAnnot *n = make(200, 20);
    n->connectors[2] = Point{0, 30};      // 30 pixels out of the right side
    appEnvironment()->qdVersion = 0x100;  // colour QuickDraw: the yellow note
    SetPort(port());
    clear();
    dspDrawAnnotation(n, nullptr);
    Rect bx = n->box;
    EXPECT_EQ(at(bx.left, bx.top), 0x000000u);          // frame
    EXPECT_EQ(at(bx.right, bx.bottom), 0x000000u);      // shadow, one pixel out
    EXPECT_EQ(at(bx.left + 3, bx.top + 1), 0xFFFF8Cu);  // light yellow (36000 / 257 = 140)
    Point m = dspAnnotSidePoint(&bx, 2);
    EXPECT_EQ(at(m.h + 15, m.v), 0x00FFFFu);  // the connector
}

}  // namespace
