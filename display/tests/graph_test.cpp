// Graphs: the axis record's nice scales (the worked cases of the scale
// rules), dependants, frame coordinates, lines clipped at the frame's edge,
// the X-Y graph drawn against its reference image, and picks and lassos that
// reach a second view of the same table through its row-state listener.
#include <cmath>
#include <cstdio>

#include "dspfixture.h"
#include "host/services.h"
#include "kit/text.h"
#include "shell/docs.h"
#include "table/rowstate.h"
#include "table/smdlisten.h"

namespace {
using namespace dsptest;

struct NiceCase {
    int32_t count;
    double lo, hi;
    double orig, width, tick, major;
    int32_t nbin, nMinor, format, result;
};

TEST(AxisScale, LinearNiceScalesFollowTheStepRules) {
    // Each line is worked by hand from the rules: N intervals, the power of
    // ten below range/N, the largest nice multiplier, then the labelled step.
    const NiceCase cases[] = {
        {0, 0, 10, 0, 10, 2.5, 2.5, 4, 0, 2, 5},     // N 4, multiplier 2.5: one decimal
        {100, 0, 100, 0, 100, 10, 10, 10, 0, 1, 5},  // N = ceil(200^(1/3)) = 6
        {-20, 0, 1, 0, 1, 0.05, 0.1, 20, 1, 2, 5},   // 20 bins: labels every second tick
        {-4, 0.3, 9.7, 0, 10, 2, 2, 5, 0, 1, 4},     // multiplier 2 answers 4
        {1, 0, 10, 0, 10, 5, 5, 2, 0, 1, 5},         // counts below 3 count as 3: N 2
        {2, 0, 10, 0, 10, 5, 5, 2, 0, 1, 5},
        {-8, -3.2, 4.1, -3.5, 8, 0.5, 1, 16, 1, 1, 5},  // 16 bins of 0.5: labels every whole number
        {-12, 0, 12, 0, 12, 1, 1, 12, 0, 1, 5},
    };
    for (const NiceCase &c : cases) {
        AxisRecord a;
        axisInit(&a);
        int32_t r = axisNiceScale(c.count, c.lo, c.hi, &a);
        SCOPED_TRACE(testing::Message() << "count " << c.count << " range " << c.lo << ".." << c.hi);
        EXPECT_NEAR(a.orig, c.orig, 1e-12);
        EXPECT_NEAR(a.width, c.width, 1e-12);
        EXPECT_NEAR(a.tick, c.tick, 1e-12);
        EXPECT_NEAR(a.major, c.major, 1e-12);
        EXPECT_EQ(a.nbin, c.nbin);
        EXPECT_EQ(a.nMinor, c.nMinor);
        EXPECT_EQ(a.format, c.format);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(a.dataMin, c.lo);
        EXPECT_EQ(a.dataMax, c.hi);
    }
}

TEST(AxisScale, ConstantAndMissingRangesGiveOneInterval) {
    for (double lo : {5.0, numMissingValue()}) {
        AxisRecord a;
        axisInit(&a);
        axisNiceScale(0, lo, lo, &a);
        EXPECT_EQ(a.nbin, 1);
        EXPECT_EQ(a.width, 1);
        EXPECT_EQ(a.format, 0);  // automatic
    }
}

TEST(AxisScale, LogScalesInDecades) {
    AxisRecord a;
    axisInit(&a);
    a.scaleType = 1;
    EXPECT_EQ(axisNiceScale(0, 1, 1000, &a), 1);
    EXPECT_EQ(a.orig, 0);
    EXPECT_EQ(a.width, 3);
    EXPECT_EQ(a.nbin, 3);
    EXPECT_EQ(a.major, 1);

    EXPECT_EQ(axisNiceScale(0, 1, 1e6, &a), 1);
    EXPECT_EQ(a.tick, 1);
    EXPECT_EQ(a.nbin, 6);
    EXPECT_EQ(a.major, 2);
    EXPECT_EQ(a.firstMajor, 0);
    EXPECT_EQ(a.nMinor, 1);

    EXPECT_EQ(axisNiceScale(0, 0, 100, &a), 0);  // a zero minimum has no logarithm
    EXPECT_TRUE(numIsMissing(a.orig));
    EXPECT_TRUE(numIsMissing(a.width));
    EXPECT_EQ(a.nbin, 0);
}

TEST(AxisScale, UserRangeRefusesTooManyOrNoIntervals) {
    AxisRecord a;
    axisInit(&a);
    a.major = 0.01;
    EXPECT_EQ(axisScaleFromRange(&a, 0, 10), 1);  // 1000 intervals
    axisInit(&a);
    a.major = 2, a.nMinor = 1;
    EXPECT_EQ(axisScaleFromRange(&a, 0, 10), 0);
    EXPECT_EQ(a.tick, 1);
    EXPECT_EQ(a.nbin, 10);
    axisInit(&a);
    a.major = 1;
    EXPECT_EQ(axisScaleFromRange(&a, 3, 3), 3);
    // A day step typed in date units is stored in seconds.
    axisInit(&a);
    a.major = 1, a.dateUnit = 4;
    EXPECT_EQ(axisScaleFromRange(&a, 0, 86400 * 7), 0);
    EXPECT_EQ(a.major, 86400);
    EXPECT_EQ(a.nbin, 7);
}

struct DepLog {
    std::vector<std::string> calls;
    AxisRecord *axis = nullptr;
    HandlerRec *self = nullptr;
};
DepLog gDeps;

void depProc(intptr_t name, intptr_t, int32_t flags, const AxisRecord *settings) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s:%x:old%g:new%g", reinterpret_cast<const char *>(name), unsigned(flags),
                  gDeps.axis->width, settings ? settings->width : -1.0);
    gDeps.calls.push_back(buf);
}
void selfRemoving(intptr_t name, intptr_t arg2, int32_t flags, const AxisRecord *settings) {
    depProc(name, arg2, flags, settings);
    axisRemoveDependent(gDeps.axis, gDeps.self);
}

TEST_F(DspTest, AxisDependantsHearNewestFirstBeforeTheScaleIsStored) {
    AxisRecord a;
    axisInit(&a);
    axisNiceScale(0, 0, 10, &a);
    gDeps = DepLog{};
    gDeps.axis = &a;
    axisAddDependent(&a, intptr_t("first"), 0, depProc);
    gDeps.self = axisAddDependent(&a, intptr_t("self"), 0, selfRemoving);
    axisAddDependent(&a, intptr_t("last"), 0, depProc);
    EXPECT_EQ(axisApplySettings(&a, 0, 20, 0x1C, 0), 1);
    EXPECT_EQ(gDeps.calls,
              (std::vector<std::string>{"last:1f:old10:new20", "self:1f:old10:new20", "first:1f:old10:new20"}));
    EXPECT_EQ(a.width, 20);
    gDeps.calls.clear();
    axisRemoveAllDependents(&a);  // the one that removed itself is not told
    EXPECT_EQ(gDeps.calls, (std::vector<std::string>{"last:0:old20:new-1", "first:0:old20:new-1"}));
    EXPECT_EQ(a.dependents, nullptr);
}

TEST_F(DspTest, RefusedUserScaleKeepsTheAxisAndTellsNobody) {
    AxisRecord a;
    axisInit(&a);
    axisNiceScale(0, 0, 10, &a);
    gDeps = DepLog{};
    gDeps.axis = &a;
    axisAddDependent(&a, intptr_t("d"), 0, depProc);
    a.major = 0.001;
    TDAnswer("alert", 1);
    EXPECT_EQ(axisApplySettings(&a, 0, 10, 0x0C, 1), 0);
    EXPECT_TRUE(gDeps.calls.empty());
    EXPECT_EQ(a.nbin, 4);
    EXPECT_EQ(a.width, 10);
    axisRemoveAllDependents(&a);
}

TEST(FrameCoordinates, ValueFractionAndPixelMappings) {
    AxisRecord a;
    axisInit(&a);
    a.orig = 0, a.width = 10;
    EXPECT_EQ(axisValueToOffset(10, &a, 200), 200);
    EXPECT_EQ(axisValueToOffset(numMissingValue(), &a, 200), -30000);
    Rect r{10, 20, 110, 220};
    EXPECT_EQ(frameValueToH(&r, numMissingValue(), &a), 20 - 30000);
    Point p = frameValueToPoint(&r, 5, 5, &a, &a);
    EXPECT_EQ(p.v, 60);
    EXPECT_EQ(p.h, 120);
    frameSetXform(&r, &a, &a);
    EXPECT_EQ(frameXformH(5), 120);
    // A value far outside a zoomed axis stays a pixel far off the frame.
    EXPECT_EQ(axisValueToOffset(1e300, &a, 200), 30000);
    EXPECT_EQ(axisValueToOffset(-1e300, &a, 200), -30000);

    AxisRecord v;
    axisInit(&v);
    v.orig = 0, v.width = 127;
    Rect q{0, 0, 127, 200};
    frameSetYXform(&q, &v);
    EXPECT_EQ(frameXformV(0), 128);
    EXPECT_EQ(frameXformV(0.5), 127);
    EXPECT_EQ(frameXformV(64), 64);
    EXPECT_EQ(frameValueToV(&q, 0, &v), 127);
    EXPECT_EQ(frameValueToV(&q, 64, &v), 64);

    const struct {
        double value;
        int32_t type;
        double orig, width;
        int16_t fract;
    } fr[] = {
        {0, 0, 0, 10, 0},      {10, 0, 0, 10, 4096},   {-13, 0, 0, 10, -32760},
        {40, 0, 0, 10, 16384}, {42, 0, 0, 10, -32760}, {0, 1, 0, 3, -32760},
        {-5, 1, 0, 3, -32760}, {100, 1, 0, 3, 2730},   {numMissingValue(), 0, 0, 1, -32760},
    };
    for (const auto &c : fr) EXPECT_EQ(xyFract(c.value, c.type, c.orig, c.width), c.fract) << c.value;
    double vals[] = {0, 10, 42, 100};
    XyFract out[4];
    xyFractFill(vals, 4, 0, 0, 10, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 4096);
    EXPECT_EQ(out[2], -32760);
    EXPECT_EQ(out[3], -32760);

    // A fraction view over a display scale twice as wide as its base halves.
    AxisBase base{0, 0, 10};
    AxisRecord wide;
    axisInit(&wide);
    wide.orig = 0, wide.width = 20;
    FractViewAxis fv{&wide, &base, 0, 0};
    axisDragScale(&fv, 0, 200);
    EXPECT_EQ(fv.length, 100);
    EXPECT_EQ(fv.start, 0);
    fv.display = nullptr;
    axisDragScale(&fv, 50, 250);
    EXPECT_EQ(fv.length, 200);
    EXPECT_EQ(fv.start, 50);
}

struct Graph : DspTest {
    AxisRecord x{}, y{};
    DspNode *frame = nullptr, *root = nullptr;
    void build(DspNode *plots) {
        axisInit(&x);
        axisInit(&y);
        axisNiceScale(0, 0, 10, &x);
        axisNiceScale(0, 0, 100, &y);
        dspNewXYGraph(&x, &y, dspNewStrLeafCentered(PSTR("Dose")), dspNewVStrLeaf(PSTR("Response")), 0, &frame, &root);
        ASSERT_NE(root, nullptr);
        for (DspNode *p = plots, *next; p; p = next) {
            next = p->next;
            dspAppendChild(frame, p);
        }
        dspLayout(root, Point{0, 0}, 0);
    }
    void TearDown() override {
        dspDispose(root);
        axisRemoveAllDependents(&x);
        axisRemoveAllDependents(&y);
        DspTest::TearDown();
    }
};

TEST_F(Graph, XYGraphDrawsAsItsReferenceImage) {
    hostSetSysFlags(0x20000);
    // 1,000 points of y = x^2 + a wave, deterministic; a line through the curve.
    static double px[1000], py[1000], lx[101], ly[101];
    uint32_t seed = 12345;
    for (int i = 0; i < 1000; i++) {
        seed = seed * 1103515245u + 12345u;
        double u = double((seed >> 8) & 0xFFFF) / 65536.0;
        px[i] = u * 10;
        seed = seed * 1103515245u + 12345u;
        double e = double((seed >> 8) & 0xFFFF) / 65536.0 - 0.5;
        py[i] = px[i] * px[i] + 12 * e;
    }
    for (int i = 0; i <= 100; i++) lx[i] = i / 10.0, ly[i] = lx[i] * lx[i];
    build(dspSetNext(dspNewMarkFLeafXY(1000, px, py, &x, &y), dspNewLineLeaf(101, lx, ly, &x, &y, 0x4000 | 4)));
    clear();
    dspDraw(root, nullptr, 0);
    std::string ref = std::string(QOB_TEST_DATA) + "/xy_graph.png";
    std::string out = tempDir("qob-display-test") + "/xy_graph.png";
    QDSavePNG(port(), out.c_str());
    if (std::getenv("QOB_WRITE_REFERENCE")) QDSavePNG(port(), ref.c_str());
    EXPECT_EQ(QDComparePNG(port(), ref.c_str()), 0) << "drawn: " << out;
}

// With black frames the frame is black with its line in a colour that
// shows, and the rest of the report stays on white: the port's background
// and the scheme are white after the frame, so what is erased or drawn
// next (a table, a pop-up triangle) is not black.
TEST_F(Graph, ABlackFrameLeavesTheReportOnWhite) {
    static double lx[] = {0, 10}, ly[] = {0, 100};
    build(dspNewLineLeaf(2, lx, ly, &x, &y, 0));
    dspBlackBack = 1;
    clear();
    dspDraw(root, nullptr, 0);
    Rect f = dspNodeRect(frame);
    int16_t midH = int16_t((f.left + f.right) / 2), midV = int16_t((f.top + f.bottom) / 2);
    EXPECT_EQ(at(f.left + 5, f.bottom - 20), 0x000000u) << "the frame is black";
    int lit = 0;
    for (int h = midH - 3; h <= midH + 3; h++)
        for (int v = midV - 3; v <= midV + 3; v++) lit += at(h, v) != 0;
    EXPECT_GT(lit, 0) << "the line shows on the black frame";
    EXPECT_TRUE(clrIsWhiteBack());
    RGBColor back;
    GetBackColor(&back);
    EXPECT_EQ(back.red & back.green & back.blue, 0xFFFF);
    Rect outside{int16_t(f.bottom + 40), 0, int16_t(f.bottom + 60), 50};
    EraseRect(&outside);
    EXPECT_EQ(at(20, f.bottom + 50), 0xFFFFFFu) << "erased after the frame: white";
    // A click in the frame leaves the scheme white too.
    dspClick(root, Point{midV, midH}, nullptr);
    EXPECT_TRUE(clrIsWhiteBack());
    dspBlackBack = 0;
}

TEST_F(Graph, LinesAreClippedAtTheFrameEdge) {
    // Up through the top of the frame and back down: two pieces, each ending
    // on the edge, with nothing drawn outside and no segment along the edge.
    static double lx[] = {1, 5, 9}, ly[] = {50, 300, 50};
    build(nullptr);
    clear();
    dspDraw(root, nullptr, 0);
    Rect f = dspNodeRect(frame);
    std::string bare = ascii(f.left - 2, f.top - 3, f.right + 2, f.top + 3);
    dspAppendChild(frame, dspNewLineLeaf(3, lx, ly, &x, &y, 0));
    dspLayout(root, Point{0, 0}, 0);
    clear();
    dspDraw(root, nullptr, 0);
    std::string lined = ascii(f.left - 2, f.top - 3, f.right + 2, f.top + 3);
    int16_t e1 = int16_t(frameValueToH(&f, 1.8, &x) - f.left + 2),
            e2 = int16_t(frameValueToH(&f, 8.2, &x) - f.left + 2);
    int16_t w = int16_t(f.right - f.left + 4);
    int changed = 0;
    for (size_t i = 0; i < bare.size(); i++) {
        if (bare[i] == lined[i]) continue;
        changed++;
        int16_t row = int16_t(i / (w + 1)), col = int16_t(i % (w + 1));
        EXPECT_GE(row, 3) << "ink above the frame at column " << col;
        EXPECT_TRUE(std::abs(col - e1) <= 2 || std::abs(col - e2) <= 2) << "ink away from the edge crossings: " << col;
    }
    EXPECT_GE(changed, 4);  // both pieces reach the edge (two rows each)
}

TEST_F(Graph, AxisLeavesLabelTheirTicksAndKeepClearOfEachOther) {
    build(nullptr);
    EXPECT_EQ(dspFrameGetSize(frame).h, 206);
    EXPECT_EQ(dspFrameGetSize(frame).v, 190);
    // Resizing the frame resizes both axes through the rings.
    dspFrameSetSize(frame, 300, 150);
    dspLayout(root, Point{0, 0}, 0);
    Rect f = dspNodeRect(frame);
    EXPECT_EQ(f.right - f.left, 300);
    EXPECT_EQ(f.bottom - f.top, 150);
    dspSetTextStyle(0);
    int32_t w = StringWidth(PSTR("100"));
    dspRestoreTextStyle();
    EXPECT_EQ(dspAxisLabelRoom(&y), w);
}

// A time axis 0 to 1000 by 100 under frames of many widths: each run of ink
// in the label row is one label (a wider label after a narrow one never
// runs into it, "9001000"), and the labels shown are evenly thinned, every
// k-th tick from the first.
TEST_F(DspTest, HorizontalLabelsStayApartAndAreThinnedEvenly) {
    AxisRecord t;
    axisInit(&t);
    t.orig = 0, t.width = 1000, t.major = t.tick = 100, t.firstMajor = 0, t.nbin = 10, t.format = 1;
    dspSetTextStyle(0);
    FontInfo fi;
    GetFontInfo(&fi);
    int32_t widths[11];
    for (int i = 0; i <= 10; i++) {
        Str255 s;
        numFormatDouble(s, i * 100.0, 12, 0);
        pstrTrim(s);
        widths[i] = StringWidth(s);
    }
    dspRestoreTextStyle();
    for (int16_t W = 120; W <= 330; W += 2) {
        DspNode *leaf = dspNewAxisLeaf(&t, Point{W, 30}, 'h', 't');
        ASSERT_NE(leaf, nullptr);
        dspLayout(leaf, Point{10, 20}, 0);
        clear();
        dspDraw(leaf, nullptr, 0);
        Rect r = dspNodeRect(leaf);
        std::vector<bool> inked(size_t(W + 60), false);
        for (int x = 0; x < W + 60; x++)
            for (int y = r.top + 8; y < r.top + 8 + fi.ascent + fi.descent; y++)
                if (at(r.left - 30 + x, y) != 0xFFFFFFu) inked[size_t(x)] = true;
        std::vector<int> ticks;
        for (int x = 0; x < W + 60;) {
            if (!inked[size_t(x)]) {
                x++;
                continue;
            }
            int a = x, b = x;
            // Letters of one label stand at most one blank column apart.
            while (b + 1 < W + 60 && inked[size_t(b + 1)]) b++;
            while (b + 2 < W + 60 && !inked[size_t(b + 1)] && inked[size_t(b + 2)])
                for (b += 2; b + 1 < W + 60 && inked[size_t(b + 1)];) b++;
            double mid = r.left - 30 + (a + b + 1) / 2.0;
            int k = int(std::lround((mid - r.left) * 10.0 / W));
            ASSERT_GE(k, 0);
            ASSERT_LE(k, 10);
            EXPECT_LE(std::abs((b - a + 1) - widths[k]), 2) << "width " << W << ": ink " << a << ".." << b;
            ticks.push_back(k);
            x = b + 1;
        }
        ASSERT_GE(ticks.size(), 2u) << W;
        EXPECT_EQ(ticks[0], 0) << W;
        for (size_t i = 2; i < ticks.size(); i++)
            EXPECT_EQ(ticks[i] - ticks[i - 1], ticks[1] - ticks[0]) << "width " << W << ": uneven at label " << i;
        dspDispose(leaf);
    }
    axisRemoveAllDependents(&t);
}

// A table of n rows seen by two reports, each with its own marker plot.
struct Linked : DspTest {
    SmdTable *t = nullptr;
    DocRecord docs[2]{};
    AxisRecord x{}, y{};
    DspNode *frames[2]{}, *roots[2]{}, *marks[2]{};
    double px[5] = {1, 3, 5, 7, 9}, py[5] = {10, 30, 50, 70, 90};
    static int32_t heard;
    static int32_t count(intptr_t, const int32_t *, const uint16_t *, int32_t) { return heard++, 0; }
    void SetUp() override {
        DspTest::SetUp();
        t = smdNew(0, 5);
        smdSetRowCount(t, 5);
        axisInit(&x), axisInit(&y);
        axisNiceScale(0, 0, 10, &x);
        axisNiceScale(0, 0, 100, &y);
        for (int i = 0; i < 2; i++) {
            docs[i].table = t;
            marks[i] = dspNewMarkFLeafXY(5, px, py, &x, &y);
            dspMarkFAttachTable(marks[i], &docs[i]);
            dspNewXYGraph(&x, &y, nullptr, nullptr, 0, &frames[i], &roots[i]);
            dspAppendChild(frames[i], marks[i]);
            dspLayout(roots[i], Point{0, int16_t(i * 280)}, 0);
        }
        clear();
        for (DspNode *r : roots) dspDraw(r, nullptr, 0);
    }
    void TearDown() override {
        for (DspNode *r : roots) dspDispose(r);
        axisRemoveAllDependents(&x);
        axisRemoveAllDependents(&y);
        smdDispose(t);
        DspTest::TearDown();
    }
    Point pointOf(int view, int i) {
        Rect f = dspNodeRect(frames[view]);
        return frameValueToPoint(&f, px[i], py[i], &x, &y);
    }
    // Ink pixels in a 7 x 7 box around a point.
    int ink(Point p) {
        int n = 0;
        for (int v = p.v - 3; v <= p.v + 3; v++)
            for (int h = p.h - 3; h <= p.h + 3; h++) n += at(h, v) != 0xFFFFFF;
        return n;
    }
};
int32_t Linked::heard = 0;

TEST_F(Linked, AClickInOneViewSelectsTheRowAndTheOtherViewShowsIt) {
    Point other = pointOf(1, 2);
    int before = ink(other);
    Point p = pointOf(0, 2);
    p.h += 2;  // near, not on
    DspNode *prev = dspSetCurrentFrame(frames[0]);
    dspClick(roots[0], p, &docs[0]);
    dspSetCurrentFrame(prev);
    const uint16_t *s = smdGetRowStates(t);
    EXPECT_EQ(s[2] & rsSelected, 1);
    for (int i : {0, 1, 3, 4}) EXPECT_EQ(s[i] & rsSelected, 0) << i;
    // The second view's listener drew the selected (larger) marker.
    EXPECT_GT(ink(other), before);
    // Far from every point: a plain click deselects.
    dspClick(roots[0], Point{int16_t(dspNodeRect(frames[0]).top + 3), int16_t(dspNodeRect(frames[0]).right - 8)},
             &docs[0]);
    EXPECT_EQ(smdGetRowStates(t)[2] & rsSelected, 0);
}

TEST_F(Linked, ALassoSelectsWhatItEnclosesInOneBroadcast) {
    HandlerRec *l = smdAddWindowListener(t, 0, count);
    heard = 0;
    Point a = pointOf(0, 1), b = pointOf(0, 3);
    Rect box{int16_t(b.v - 5), int16_t(a.h - 5), int16_t(a.v + 5), int16_t(b.h + 5)};
    RgnHandle rgn = NewRgn();
    RectRgn(rgn, &box);
    EXPECT_EQ(dspMarkFSelectInRegion(marks[0], rgn, 0), 3);
    DisposeRgn(rgn);
    EXPECT_EQ(heard, 1);
    const uint16_t *s = smdGetRowStates(t);
    const int want[5] = {0, 1, 1, 1, 0};
    for (int i = 0; i < 5; i++) EXPECT_EQ(s[i] & rsSelected, want[i]) << i;
    smdRemoveWindowListener(t, l);
}

}  // namespace

namespace {
using namespace dsptest;

// Columns of the mosaic: the ink's horizontal runs along one row.
struct Mosaic : DspTest {
    DspNode *frame = nullptr;
    // Cells are filled with patterns: a pixel counts as inked when it or a
    // neighbour below or right of it is.
    bool inked(int h, int v) const {
        return at(h, v) != 0xFFFFFF || at(h, v + 1) != 0xFFFFFF || at(h, v - 1) != 0xFFFFFF;
    }
    std::vector<std::pair<int, int>> runs(int v, int l, int r) {
        std::vector<std::pair<int, int>> out;
        for (int h = l; h < r; h++) {
            if (!inked(h, v)) continue;
            int s = h;
            while (h < r && inked(h, v)) h++;
            out.push_back({s, h});
        }
        return out;
    }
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

TEST_F(Mosaic, ColumnsTakeTheirShareAndATinyOneStaysVisible) {
    // Shares 1/4, 3/4 - 1/1000 and 1/1000 of 200 pixels: edges at 50 and
    // trunc(200 * 0.999) = 199; the last column is below one pixel wide.
    static const double w[] = {250, 749, 1}, b[] = {0.5, 1, 0.5, 1, 0.5, 1};
    draw(dspNewMosaicLeaf(3, 2, w, b, 1000, 'v'));
    // Along the lower cells (cell edges are framed in grey, so look at a row
    // inside the bottom cell's frame line).
    auto r = runs(10 + 100 - 4, 10, 212);
    // Cell frames take the pixel on their right edge too.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0], std::make_pair(10 + 1, 10 + 50));  // narrowed by one pixel at the left
    EXPECT_EQ(r[1].first, 10 + 51);
    // The tiny column still shows: ink reaches the frame's right edge.
    EXPECT_EQ(r[1].second, 10 + 201);
}

TEST_F(Mosaic, HorizontalOrientationStacksColumnsUpward) {
    static const double w[] = {1, 1}, b[] = {1, 1};
    draw(dspNewMosaicLeaf(2, 1, w, b, 2, 'h'));
    // The first column lies along the bottom half of the frame.
    EXPECT_TRUE(inked(110, 10 + 97));
    EXPECT_TRUE(inked(110, 10 + 3));
    EXPECT_FALSE(inked(110, 10 + 50));  // the gap between the two
}

}  // namespace
