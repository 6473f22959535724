// Plot leaves beyond markers: fraction lines with colour switches, segment
// families, the brush's passes (one broadcast each) and the cross-hair with
// its read-out.
#include <cstring>

#include "dspfixture.h"
#include "kit/text.h"
#include "numeric/statvar.h"
#include "shell/textwin.h"
#include "shell/docs.h"
#include "table/rowmap.h"
#include "table/rowstate.h"
#include "table/smdedit.h"
#include "table/smdlisten.h"

namespace {
using namespace dsptest;

struct Plots : DspTest {
    DspNode *frame = nullptr;
    // A 200 x 100 frame at (10, 10) holding the leaf.
    void draw(DspNode *leaf) {
        frame = dspNewGFrame(Point{100, 200}, 0, leaf, nullptr);
        dspLayout(frame, Point{10, 10}, 0);
        clear();
        dspDraw(frame, nullptr, 0);
    }
    void TearDown() override {
        dspDispose(frame);
        DspTest::TearDown();
    }
};

TEST_F(Plots, AColourSwitchInAFractionLineDoesNotBreakIt) {
    // A horizontal line at mid-height, its colour switched to 5 halfway.
    static const XyFract xf[] = {0, 1024, -32767, 3072, 4096}, yf[] = {2048, 2048, 5, 2048, 2048};
    static const uint32_t style = 0;
    draw(dspNewLineFLeaf(5, xf, yf, &style));
    int v = 10 + 100 - 50;
    uint32_t left = at(10 + 20, v), right = at(10 + 180, v);
    EXPECT_NE(left, 0xFFFFFFu);
    EXPECT_NE(right, 0xFFFFFFu);
    EXPECT_NE(left, right);
    // The segment across the switch is drawn in the new colour, unbroken.
    for (int h = 10 + 1; h < 10 + 199; h++) EXPECT_NE(at(h, v), 0xFFFFFFu) << h;
    EXPECT_EQ(at(10 + 100, v), right);
}

TEST_F(Plots, AMissingFractionBreaksTheLine) {
    static const XyFract xf[] = {0, 1024, -32760, 3072, 4096}, yf[] = {2048, 2048, 2048, 2048, 2048};
    static const uint32_t style = 0;
    draw(dspNewLineFLeaf(5, xf, yf, &style));
    int v = 10 + 50;
    EXPECT_NE(at(10 + 20, v), 0xFFFFFFu);
    EXPECT_EQ(at(10 + 100, v), 0xFFFFFFu);  // between the pieces
    EXPECT_NE(at(10 + 180, v), 0xFFFFFFu);
}

TEST_F(Plots, StepSegmentsJoinOnlyWithANegativeCount) {
    // Steps up at x = 1 and x = 2 on axes 0..4 by 0..4.
    static const double x0[] = {0, 1, 2}, x1[] = {1, 2, 3}, y0[] = {1, 2, 3}, y1[] = {1, 2, 3};
    AxisRecord x, y;
    axisInit(&x), axisInit(&y);
    x.orig = y.orig = 0, x.width = y.width = 4;
    for (int32_t count : {3, -3}) {
        SCOPED_TRACE(count);
        draw(dspNewLinesLeaf(count, x0, x1, y0, y1, &x, &y, nullptr));
        Rect f = dspNodeRect(frame);
        frameSetXform(&f, &x, &y);
        Point lo = frameXformPoint(1, 1), hi = frameXformPoint(1, 2);
        int mid = (lo.v + hi.v) / 2;
        // The riser between the first two steps exists only when joined.
        EXPECT_EQ(at(lo.h, mid) != 0xFFFFFF, count < 0);
        EXPECT_NE(at(frameXformPoint(0.5, 1).h, lo.v), 0xFFFFFFu);  // the treads always
        dspDispose(frame);
        frame = nullptr;
    }
}

TEST_F(Plots, SegmentFamiliesSkipSegmentsWithAMissingEnd) {
    static const XyFract x0[] = {0, 2048}, x1[] = {1024, 4096}, y0[] = {1024, -32760}, y1[] = {1024, 3072};
    draw(dspNewLinesFLeaf(2, x0, x1, y0, y1));
    // The first lies a quarter up, drawn grey in a dotted pen; the second is
    // not drawn at all.
    int v = 10 + 100 - 25, inked = 0;
    for (int h = 10; h < 10 + 50; h++) inked += at(h, v) != 0xFFFFFF;
    EXPECT_GT(inked, 10);
    int other = 0;
    for (int h = 10 + 100; h < 10 + 200; h++)
        for (int vv = 11; vv < 10 + 100; vv++) other += at(h, vv) != 0xFFFFFF;
    EXPECT_EQ(other, 0);
}

// Five rows in a line, brushed through a marker leaf of a report.
TEST_F(Plots, AnAnalysisVariablesScaleGivesBaseAndDisplayAxis) {
    StatVar sx{}, sy{};
    DspNode *leaf = dspNewMarkFLeaf(0, nullptr, nullptr);
    dspMarkFSetColumns(leaf, &sx.axisSaved, nullptr);
    const FractView &v = reinterpret_cast<DspMarkFLeaf *>(leaf)->view;
    EXPECT_EQ(static_cast<const void *>(v.h.base), static_cast<const void *>(&sx.axisSaved));
    EXPECT_EQ(v.h.display, &sx.axis);
    EXPECT_EQ(v.v.base, nullptr);
    EXPECT_EQ(v.v.display, nullptr);
    dspMarkFSetColumns(leaf, &sx.axisSaved, &sy.axisSaved);
    EXPECT_EQ(v.v.display, &sy.axis);
    dspMarkFSetColumns(nullptr, &sx.axisSaved, &sy.axisSaved);  // no leaf: nothing
    dspDispose(leaf);
}

TEST_F(Plots, TheLassosVertexListIsInDataUnits) {
    // x over 0..10, y in decades 10^0..10^2: the frame's centre is (5, 10)
    // and its top-left corner (0, 100).
    static const AxisBase bx{0, 0, 10}, by{1, 0, 2};
    static const XyFract f[] = {0};
    DspNode *leaf = dspNewMarkFLeaf(1, f, f);
    draw(leaf);
    EXPECT_EQ(dspMarkFListVertices(leaf, nullptr, 0), nullptr);  // no base scales
    dspMarkFSetVectors(leaf, &bx, nullptr, &by, nullptr);
    Rect r = dspNodeRect(frame);
    const Point pts[2] = {Point{int16_t(r.bottom - 50), int16_t(r.left + 100)}, Point{r.top, r.left}};
    Handle log = dspMarkFListVertices(leaf, pts, 2);
    ASSERT_NE(log, nullptr);
    TEHandle te = (*reinterpret_cast<TextWinHandle>(log))->text;
    std::string text(*(*te)->hText, size_t((*te)->teLength)), trimmed;
    for (char c : text)
        if (c != ' ') trimmed += c;
    EXPECT_EQ(trimmed, "5\t10\r0\t100\r");
    EXPECT_NE(text.find("       5\t"), std::string::npos);  // each number in a field of 8
    winDispose(textWindowObject(log));
}

struct Brush : DspTest {
    SmdTable *t = nullptr;
    DocRecord doc{};
    AxisRecord x{}, y{};
    DspNode *frame = nullptr, *mark = nullptr;
    double px[5] = {1, 3, 5, 7, 9}, py[5] = {5, 5, 5, 5, 5};
    static int32_t heard;
    static int32_t count(intptr_t, const int32_t *, const uint16_t *, int32_t) { return heard++, 0; }
    HandlerRec *listener = nullptr;
    void SetUp() override {
        DspTest::SetUp();
        t = smdNew(0, 5);
        smdSetRowCount(t, 5);
        axisInit(&x), axisInit(&y);
        x.orig = y.orig = 0, x.width = y.width = 10;
        doc.table = t;
        mark = dspNewMarkFLeafXY(5, px, py, &x, &y);
        dspMarkFAttachTable(mark, &doc);
        frame = dspNewGFrame(Point{100, 200}, 0, mark, nullptr);
        dspLayout(frame, Point{0, 0}, 0);
        clear();
        dspDraw(frame, nullptr, 0);
        listener = smdAddWindowListener(t, 0, count);
        heard = 0;
    }
    void TearDown() override {
        smdRemoveWindowListener(t, listener);
        dspDispose(frame);
        smdDispose(t);
        DspTest::TearDown();
    }
    BrushRec *brush() { return &reinterpret_cast<DspMarkFLeaf *>(mark)->brush; }
    // x from 0 to 10 over 200 pixels: row i sits at h = 20 + 40 i.
    Rect over(int16_t left, int16_t right) { return Rect{10, left, 90, right}; }
    std::string selected() {
        std::string s;
        for (int i = 0; i < 5; i++) s += (smdGetRowStates(t)[i] & rsSelected) ? 'S' : '.';
        return s;
    }
    std::string hidden() {
        std::string s;
        for (int i = 0; i < 5; i++) s += (smdGetRowStates(t)[i] & rsHidden) ? 'H' : '.';
        return s;
    }
};
int32_t Brush::heard = 0;

TEST_F(Brush, EachPassSelectsWhatItCoversAndBroadcastsOnce) {
    RowStateCollect *c = rowStateCollectNew(t, 50);
    ASSERT_NE(c, nullptr);
    rowStateSetOne(t, 4, rsSelected);  // selected elsewhere
    heard = 0;
    const struct {
        int16_t left, right;
        uint16_t mods;
        const char *want;
    } passes[] = {
        {50, 140, 0, ".SS.."},                        // rows 1 and 2 under it; row 4 deselected
        {90, 190, appShiftBit, ".SSSS"},              // shift keeps what it leaves
        {90, 190, appShiftBit | appCmdBit, ".S..."},  // command toggles what it covers
        {90, 190, appShiftBit | appCmdBit, ".SSSS"},  // and again: the rows alternate
        {0, 10, 0, "....."},                          // over nothing: everything goes
    };
    Rect old{0, 0, 0, 0};
    int32_t expectHeard = 0;
    for (const auto &p : passes) {
        SCOPED_TRACE(p.want);
        Rect r = over(p.left, p.right);
        std::string before = selected();
        brushApply(brush(), &old, &r, p.mods, c);
        old = r;
        EXPECT_EQ(selected(), p.want);
        if (before != p.want) expectHeard++;
        EXPECT_EQ(heard, expectHeard);  // one broadcast per pass that changed rows
    }
    rowStateCollectFree(c);
}

TEST_F(Brush, HideModeShowsWhatItCoversAndLeavesSelectedRowsAlone) {
    rowStateSetOne(t, 0, rsSelected);
    RowStateCollect *c = rowStateCollectNew(t, 50);
    brush()->flags |= brushHideMode;
    Rect none{0, 0, 0, 0}, r = over(90, 140);
    brushApply(brush(), &none, &r, 0, c);
    EXPECT_EQ(hidden(), ".H.HH");
    EXPECT_EQ(selected(), "S....");
    rowStateCollectFree(c);
}

TEST_F(Brush, ADragMovesTheBrushWithTheMouse) {
    // Pressed over row 1 with a 16 x 16 brush, dragged over row 3: on the way
    // it passes row 2; at the end only row 3 is under it.
    dspSetTool(dspToolBrush);
    TDDragInWindow(port(), Point{58, 68}, Point{58, 148}, 8, 0);
    EventRecord e;
    while (!GetNextEvent(mDownMask, &e)) {}
    appSetEventRecord(&e);
    DspNode *prev = dspSetCurrentFrame(frame);
    dspClick(frame, Point{58, 68}, &doc);
    dspSetCurrentFrame(prev);
    appSetEventRecord(nullptr);
    EXPECT_EQ(selected(), "...S.");
    EXPECT_GT(heard, 1);
    EXPECT_FALSE(brushRunning());
    // The brush outline is gone from the picture.
    EXPECT_EQ(at(148 - 16, 58 - 8), 0xFFFFFFu);
}

// The leaf of a report that keeps its launch rows: with rows 1 and 2
// deleted, launch rows 3-5 are the table's rows 1-3. A click, the brush and
// the lasso select a point's own row now, a deleted point is neither drawn
// nor picked, and Undo brings it back at its own row.
TEST_F(Brush, ALeafOfLaunchRowsFollowsThemThroughTheReportsRowMap) {
    SmdRowMap *map = smdRowMapNew(t, 5);
    ASSERT_NE(map, nullptr);
    smdRowMapSetReport(map, &doc);
    rowStateSetRange(t, rsSelected, 0, 1);
    SmdRowRanges *gone = smdCutSelectedRows(t);
    ASSERT_NE(gone, nullptr);
    ASSERT_EQ(smdDeleteOrRestoreRows(t, gone, -1), 1);
    ASSERT_EQ(smdGetRowCount(t), 3);
    auto sel = [&] {
        std::string s;
        for (int32_t i = 0; i < smdGetRowCount(t); i++) s += (smdGetRowStates(t)[i] & rsSelected) ? 'S' : '.';
        return s;
    };
    auto pick = [&](int16_t h) {
        rowStateDeselectAll(t, rsSelected);
        dspMarkFPickRow(mark, Point{50, h});
        return sel();
    };
    EXPECT_EQ(pick(140), ".S.");  // launch row 4
    EXPECT_EQ(pick(180), "..S");
    EXPECT_EQ(pick(20), "...");  // launch row 1 is gone, launch row 3 too far
    rowStateDeselectAll(t, rsSelected);
    RowStateCollect *c = rowStateCollectNew(t, 50);
    Rect none{0, 0, 0, 0}, r = over(0, 150);
    brushApply(brush(), &none, &r, 0, c);
    rowStateCollectFree(c);
    EXPECT_EQ(sel(), "SS.");
    rowStateDeselectAll(t, rsSelected);
    RgnHandle all = NewRgn();
    Rect whole{0, 0, 100, 200};
    RectRgn(all, &whole);
    EXPECT_EQ(dspMarkFSelectInRegion(mark, all, 0), 3);
    EXPECT_EQ(sel(), "SSS");
    DisposeRgn(all);
    auto inked = [&](int h) {
        int n = 0;
        for (int v = 50 - 3; v <= 50 + 3; v++)
            for (int x = h - 3; x <= h + 3; x++) n += at(x, v) != 0xFFFFFFu;
        return n;
    };
    clear();
    dspDraw(frame, nullptr, 0);
    EXPECT_EQ(inked(20), 0);
    EXPECT_EQ(inked(60), 0);
    EXPECT_GT(inked(100), 0);
    // The row-state listener draws launch row 3's point for table row 1.
    rowStateDeselectAll(t, rsSelected);
    clear();
    rowStateSetOne(t, 0, rsSelected);
    EXPECT_EQ(inked(20), 0);
    EXPECT_GT(inked(100), 0);
    ASSERT_EQ(smdDeleteOrRestoreRows(t, gone, 0), 1);
    EXPECT_EQ(pick(20), "S....");
    EXPECT_EQ(pick(140), "...S.");
    // Rows sorted in place: no point can name its row, so each is drawn
    // without a row's state and none is picked.
    rowStateSetOne(t, 1, rsSelected);
    smdBroadcast(t, 4, nullptr);
    clear();
    dspDraw(frame, nullptr, 0);
    for (int h : {20, 60, 100, 140, 180}) EXPECT_GT(inked(h), 0) << h;
    std::string sorted = ascii(50, 40, 70, 60);
    clear();
    rowStateDeselectAll(t, rsSelected);
    dspDraw(frame, nullptr, 0);
    EXPECT_EQ(ascii(50, 40, 70, 60), sorted);  // launch row 2's point, drawn as when it was selected
    EXPECT_EQ(pick(60), ".....");
    smdRowRangesFree(gone);
    smdRowMapFree(map);
}

TEST(BrushRect, TheBrushIsKeptInsideItsArea) {
    Rect area{0, 0, 100, 200};
    const struct {
        Point a, b;
        Rect want;
    } cases[] = {
        {{50, 50}, {34, 34}, {34, 34, 50, 50}},         // inside: as spanned
        {{10, 10}, {-6, -6}, {0, 0, 16, 16}},           // past the top-left: shifted in
        {{120, 230}, {104, 214}, {84, 184, 100, 200}},  // past the bottom-right
        {{50, 50}, {-150, 34}, {0, 34, 100, 50}},       // taller than the area: cut
    };
    for (const auto &c : cases) {
        Rect r = brushMoveRect(c.a, c.b, &area);
        EXPECT_TRUE(EqualRect(&r, &c.want)) << r.top << " " << r.left << " " << r.bottom << " " << r.right;
    }
}

using CrossHair = DspTest;

TEST_F(CrossHair, TogglingTwiceLeavesNothingAndTicksFallEvery18Pixels) {
    Rect r{0, 0, 200, 300};
    Point p{100, 150};
    clear();
    dspCrossHairToggle(p, &r);
    EXPECT_TRUE(dspCrossHairShown());
    EXPECT_NE(at(150, 10), 0xFFFFFFu);
    EXPECT_NE(at(10, 100), 0xFFFFFFu);
    dspCrossHairTicks(p, &r);
    // A tick crosses the vertical line 18 pixels up: ink either side of it.
    EXPECT_NE(at(149, 82), 0xFFFFFFu);
    EXPECT_EQ(at(149, 90), 0xFFFFFFu);
    EXPECT_NE(at(168, 99), 0xFFFFFFu);
    dspCrossHairTicks(p, &r);
    dspCrossHairToggle(p, &r);
    EXPECT_FALSE(dspCrossHairShown());
    EXPECT_EQ(ascii(0, 0, 300, 200).find('#'), std::string::npos);
}

TEST_F(CrossHair, ReadOutsFormatEachCoordinate) {
    Rect f{0, 0, 100, 200};
    AxisRecord x, y;
    axisInit(&x), axisInit(&y);
    axisNiceScale(0, 0, 10, &x);  // one decimal: the read-out still uses the automatic format
    x.orig = 0, x.width = 10;
    y.orig = 0, y.width = 1000;
    Str255 xs, ys;
    dspRulerTexts(&f, &x, &y, Point{50, 25}, 1, xs, ys);
    EXPECT_EQ(S(xs), "1.25");
    EXPECT_EQ(S(ys), "500");
    dspRulerTexts(&f, &x, nullptr, Point{50, 25}, 0, xs, ys);
    EXPECT_EQ(S(xs), "1.25");
    EXPECT_EQ(S(ys), "");  // no axis: missing, empty
}

}  // namespace

namespace {
using namespace dsptest;

void block(const Rect *f, intptr_t, intptr_t) {
    Rect b{int16_t(f->top + 10), int16_t(f->left + 10), int16_t(f->top + 20), int16_t(f->left + 30)};
    PaintRect(&b);
}

TEST_F(Plots, FramePicturesComeFromTheOptionsNibblesOnlyWhenBothAreSet) {
    frame = dspNewGFrame(Point{40, 60}, 0, dspNewThing(0, 0, block, nullptr), nullptr);
    dspLayout(frame, Point{100, 200}, 0);
    for (uint8_t option : {uint8_t(0x00), uint8_t(0x02), uint8_t(0x10), uint8_t(0x72), uint8_t(0x15)})
        EXPECT_EQ(dspFramePictureWith(frame, option), nullptr) << int(option);
    // 1 bit at twice the size, shrunk back to the frame.
    PicHandle pic = dspFramePictureWith(frame, 0x12);
    ASSERT_NE(pic, nullptr);
    Rect pf = drawPicFrame(pic);
    Rect want = dspNodeRect(frame);
    EXPECT_TRUE(EqualRect(&pf, &want));
    clear();
    DrawPicture(pic, &pf);
    KillPicture(pic);
    EXPECT_NE(at(200 + 20, 100 + 15), 0xFFFFFFu);  // inside the painted block
    EXPECT_EQ(at(200 + 45, 100 + 30), 0xFFFFFFu);  // outside it
}

}  // namespace
