// The nominal axis: level spacing (even, weighted, staggered labels), the
// cell arithmetic that bars share with the axis, the count limit, the
// rectangle a cell change invalidates, and a plot drawn against its
// reference image.
#include <cstring>

#include "dlgsteps.h"
#include "dspfixture.h"
#include "host/services.h"
#include "kit/text.h"

namespace {
using namespace dsptest;

// Level names from a plain array.
struct Names {
    PstrSource src;
    std::vector<std::string> names;
    static int32_t count(PstrSource *s) { return int32_t(reinterpret_cast<Names *>(s)->names.size()); }
    static const unsigned char *name(PstrSource *) { return PSTR("levels"); }
    static void item(PstrSource *s, int32_t i, StringPtr out) {
        const std::string &n = reinterpret_cast<Names *>(s)->names[size_t(i)];
        out[0] = uint8_t(n.size());
        std::memcpy(out + 1, n.data(), n.size());
    }
    explicit Names(std::vector<std::string> n) : names(std::move(n)) {
        static const PstrSourceProcs procs = {count, name, item};
        src.procs = &procs;
    }
};

struct NomAxis : DspTest {
    // Columns of the leaf's top row that carry a tick (horizontal leaves
    // draw each tick down from the top edge).
    std::vector<int> ticks(const DspNode *leaf) {
        std::vector<int> out;
        Rect r = dspNodeRect(leaf);
        for (int h = r.left; h <= r.right; h++)
            if (at(h, r.top + 2) != 0xFFFFFF && at(h, r.top + 4) != 0xFFFFFF) out.push_back(h - r.left);
        return out;
    }
};

TEST_F(NomAxis, LevelsAreSpacedEvenlyOrByTheirWeights) {
    Names names({"a", "b", "c"});
    static const double skipB[] = {1, 0, 3}, doubleA[] = {2, 1, 1};
    const struct {
        const double *weights;
        std::vector<int> want;
    } cases[] = {
        {nullptr, {33, 67, 100}},                // (i + 1) * 100 / 3 rounded half up
        {skipB, {25, 100}},  // weight 0: no tick for b
        {doubleA, {50, 75, 100}},
    };
    const double total4 = 4, total3 = 3;
    for (const auto &c : cases) {
        DspNode *leaf = dspNewNomAxisLeaf(&names.src, c.weights, c.weights ? &total4 : &total3, Point{100, 30}, 'h', 0);
        ASSERT_NE(leaf, nullptr);
        EXPECT_EQ(dspFrameGetSize(leaf).h, 100);  // breadth in h, length in v, swapped
        dspLayout(leaf, Point{10, 20}, 0);
        clear();
        dspDraw(leaf, nullptr, 0);
        EXPECT_EQ(ticks(leaf), c.want);
        dspDispose(leaf);
    }
}

TEST_F(NomAxis, OverlappingLabelsDropOneLineAndNoMore) {
    Names names({"Wider level", "Wider level", "Wider level"});
    DspNode *leaf = dspNewNomAxisLeaf(&names.src, nullptr, nullptr, Point{150, 60}, 'h', 0);
    dspLayout(leaf, Point{0, 0}, 0);
    clear();
    dspDraw(leaf, nullptr, 0);
    const FontInfo &fi = dspTextFontInfo(0);
    int lh = dspTextLineHeight(0);
    dspSetTextStyle(0);
    int w = StringWidth(PSTR("Wider level")) + 2;
    ASSERT_GT(w, 50);  // wider than a level's 50 pixels: each label overlaps the next
    ASSERT_LT(50 + w, 140);
    auto inkInRow = [&](int left, int right, int base) {
        for (int h = left; h < right; h++)
            for (int v = base - fi.ascent + 1; v <= base; v++)
                if (at(h, v) != 0xFFFFFF) return true;
        return false;
    };
    // Each label starts at its level's left end (it does not fit centred).
    // The second overlaps the first and drops a line; the third overlaps
    // the second, which was dropped, so it stays up (and is cut at the edge).
    int base = fi.ascent + 6;
    EXPECT_TRUE(inkInRow(0, 45, base));
    EXPECT_FALSE(inkInRow(0, 45, base + lh));
    EXPECT_TRUE(inkInRow(w + 1, 95, base + lh));
    EXPECT_FALSE(inkInRow(w + 1, 95, base));
    EXPECT_TRUE(inkInRow(50 + w + 1, 148, base));
    EXPECT_FALSE(inkInRow(50 + w + 1, 148, base + lh));
    dspDispose(leaf);
}

// A mosaic's age groups weighted by case counts (esoph's agegp by ncases,
// the last two groups summed: 1, 9, 46, 76, 68 of 200): the two narrow
// levels take both lines, and the third's label moves along its wide span
// past them rather than go. Every label is drawn whole and apart: the ink
// below the ticks is the sum of each name's ink drawn alone. Upright, the
// second level's label moves up clear of the first's.
TEST_F(NomAxis, LabelsBesideNarrowLevelsMoveAlongTheirSpanAndAllShow) {
    Names names({"25-34", "35-44", "45-54", "55-64", "65+"});
    static const double cases[] = {1, 9, 46, 76, 68};
    const double total = 200;
    auto ink = [&](int left, int top, int right, int bottom) {
        int n = 0;
        for (int v = top; v < bottom; v++)
            for (int h = left; h < right; h++) n += at(h, v) != 0xFFFFFF;
        return n;
    };
    int alone = 0;
    for (const std::string &s : names.names) {
        clear();
        dspSetTextStyle(0);
        MoveT(20, 40);
        Str255 p;
        p[0] = uint8_t(s.size());
        std::memcpy(p + 1, s.data(), s.size());
        DrawString(p);
        dspRestoreTextStyle();
        alone += ink(0, 0, 300, 100);
    }
    ASSERT_GT(alone, 0);
    DspNode *across = dspNewNomAxisLeaf(&names.src, cases, &total, Point{190, 40}, 'h', 0);
    dspLayout(across, Point{0, 0}, 0);
    clear();
    dspDraw(across, nullptr, 0);
    Rect r = dspNodeRect(across);
    EXPECT_EQ(ink(r.left, r.top + 6, r.right + 1, r.bottom), alone);
    dspDispose(across);
    DspNode *upright = dspNewNomAxisLeaf(&names.src, cases, &total, Point{190, 40}, 'v', 'l');
    dspLayout(upright, Point{0, 20}, 0);
    clear();
    dspDraw(upright, nullptr, 0);
    r = dspNodeRect(upright);
    EXPECT_EQ(ink(r.left + 7, 0, r.right + 1, 300), alone);
    dspDispose(upright);
}

// A hundred cells along 200 pixels: their labels, turned or stacked, stand
// a line apart at least, every so many cells, not all of them side by side
// in one black band.
TEST_F(NomAxis, TurnedLabelsCloserThanALineAreThinned) {
    int lh = dspTextLineHeight(0);
    for (uint32_t turned : {0x20000u, 0u}) {
        headlessResetFlags();
        hostSetSysFlags(turned);
        NomAxisRecord r{};
        r.nomRecFlags = nomRecCountOnly;
        r.cellSource = 100;
        nomAxisSetCount(&r, 100);
        DspNode *leaf = dspNewNomAxisLeaf2(&r, Point{60, 200}, 0);
        ASSERT_NE(leaf, nullptr);
        dspLayout(leaf, Point{10, 20}, 0);
        clear();
        dspDraw(leaf, nullptr, 0);
        Rect rc = dspNodeRect(leaf);
        std::vector<int> runs;  // widths of the runs of inked columns under the ticks
        int run = 0;
        for (int h = rc.left - 10; h <= rc.right + 10; h++) {
            bool ink = false;
            for (int v = rc.top + 8; v < rc.top + 16; v++) ink = ink || at(h, v) != 0xFFFFFF;
            if (ink) run++;
            else if (run) runs.push_back(run), run = 0;
        }
        EXPECT_GE(runs.size(), 5u) << turned;
        for (int w : runs) EXPECT_LE(w, lh + 2) << turned;
        dspDispose(leaf);
    }
    headlessResetFlags();
}

TEST(NomAxisCells, CellsShareTheAxisLengthWithTheirGaps) {
    NomAxisRecord r{};
    r.cellUnits = 4;
    ASSERT_EQ(nomAxisSetCount(&r, 3), 3);
    EXPECT_EQ(r.divisor, 16);  // (4 + 1) * 3 + 1
    const int want[3][2] = {{10, 50}, {60, 100}, {110, 150}};
    for (int i = 0; i < 3; i++) {
        int32_t pos = 0;
        int32_t w = nomAxisCellSpan(&r, 160, i, &pos);
        EXPECT_EQ(pos, want[i][0]) << i;
        EXPECT_EQ(pos + w, want[i][1]) << i;
    }
    EXPECT_EQ(nomAxisUnitWidth(&r, 160), 160 * 4 / 16);
    // Without gaps a cell narrower than 2 pixels still reports 2.
    NomAxisRecord t{};
    nomAxisSetCount(&t, 300);
    int32_t pos = 0;
    EXPECT_EQ(nomAxisCellSpan(&t, 100, 7, &pos), 2);
    // Lengths stop at 32000.
    EXPECT_EQ(nomAxisLength(&t, 1000), 32000);
    EXPECT_EQ(nomAxisLength(&t, 10), 3000);
}

TEST(NomAxisCells, AnEmptyAxisDividesByNothing) {
    NomAxisRecord r{};
    nomAxisSetCount(&r, 0);
    EXPECT_EQ(r.divisor, 0);
    int32_t pos = 5;
    EXPECT_EQ(nomAxisCellSpan(&r, 100, 0, &pos), 2);
    EXPECT_EQ(pos, 5);
    EXPECT_EQ(nomAxisUnitWidth(&r, 100), 0);
}

TEST(NomAxisCells, GroupsSplitTheLengthAndFindTheirLevel) {
    NomAxisRecord r{};
    r.groupCount = 3;
    r.groupCol = reinterpret_cast<SmdVar *>(&r);  // only tested for presence
    int32_t s;
    EXPECT_EQ(nomAxisLevelSpan(&r, 100, 1, &s), 33);
    EXPECT_EQ(s, 33);
    EXPECT_EQ(nomAxisLevelSpan(&r, 100, 2, &s), 34);
    const struct {
        int16_t h;
        int32_t level;
    } cases[] = {{0, 0}, {32, 0}, {33, 1}, {65, 1}, {66, 2}, {99, 2}};
    for (const auto &c : cases)
        EXPECT_EQ(nomAxisLevelAt(&r, Point{0, 0}, Point{10, 100}, Point{5, c.h}, 1), c.level) << c.h;
}

TEST_F(NomAxis, ACountBeyondTheLimitIsRefused) {
    NomAxisRecord r{};
    nomAxisSetCount(&r, 12);
    TDAnswer("alert", 1);
    EXPECT_EQ(nomAxisSetCount(&r, 40000), 0);
    EXPECT_EQ(r.cellCount, 12);
    EXPECT_EQ(TDPendingAnswers(), 0);
    // The axis's own message, not the data table's one on coded columns.
    EXPECT_NE(lastModal().find("at most 32767 cells"), std::string::npos) << lastModal();
}

struct LabelDialog : NomAxis {
    NomAxisRecord r{};
    DspNode *leaf = nullptr;
    static int32_t told, lastChange;
    static int32_t hear(int32_t change, NomAxisRecord *, intptr_t, intptr_t, const int32_t *) {
        told++, lastChange = change;
        return 0;
    }
    void SetUp() override {
        NomAxis::SetUp();
        startDialogSteps();
        r.nomRecFlags = nomRecCountOnly;
        r.cellSource = 5;
        nomAxisSetCount(&r, 5);
        leaf = dspNewNomAxisLeaf2(&r, Point{20, 200}, nomLeafDialog);
        ASSERT_NE(leaf, nullptr);
        nomAxisAddDependent(&r, 0, 0, hear);
        told = lastChange = 0;
    }
    void TearDown() override {
        TDSetModalHook(nullptr);
        EXPECT_TRUE(stepsDone()) << "steps left over";
        dspDispose(leaf);
        NomAxis::TearDown();
    }
    uint32_t flags() { return reinterpret_cast<DspNomAxisLeaf2 *>(leaf)->nomFlags; }
};
int32_t LabelDialog::told, LabelDialog::lastChange;

TEST_F(LabelDialog, TheChoiceSetsTheStepOrTurnsLabelsAndTicksOff) {
    struct Case {
        const char *what;
        int16_t radio;
        const char *step;  // typed into item 6, or null
        int32_t result, labelStep;
        bool noLabels;
    } cases[] = {
        {"no labels", 4, nullptr, 1, 0, true},  // the step stays as it was (0 counts as 1)
        {"every second cell", 5, "2", 1, 2, false},
        {"every cell again", 3, nullptr, 1, 1, false},
        {"every cell, as it was", 3, nullptr, 0, 1, false},
    };
    // Each case starts from where the one before left the axis.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        startDialogSteps();
        int32_t before = told;
        step([&c](DialogPtr d) {
            click(d, c.radio);
            if (c.step) type(d, 6, c.step);
            click(d, 1);
        });
        EXPECT_EQ(nomAxisLabelDialog(leaf), c.result);
        EXPECT_EQ(r.labelStep, c.labelStep);
        EXPECT_EQ((flags() & nomLeafNoLabels) != 0, c.noLabels);
        EXPECT_EQ((flags() & nomLeafNoTicks) != 0, c.noLabels);
        EXPECT_EQ(told - before, c.result);
        if (c.result) {
            EXPECT_EQ(lastChange, nomChangeLabels);
        }
    }
}

TEST_F(LabelDialog, AStepOfZeroOrBeyondTheCellsIsRefusedWithABeep) {
    r.labelStep = 3;
    for (const char *bad : {"0", "6", "-1", "x"}) {
        SCOPED_TRACE(bad);
        startDialogSteps();
        int32_t beeps = TDBeepCount();
        step([](DialogPtr d) {
            EXPECT_EQ(dlgGetValue(d, 5), 1);  // a step of 3 opens on every n-th
            EXPECT_EQ(itemText(d, 6), "3");
            type(d, 6, "");
            click(d, 6);
        });
        step([bad](DialogPtr d) {
            type(d, 6, bad);
            click(d, 1);
        });
        step([](DialogPtr d) {
            EXPECT_EQ(focus(d), 6);
            click(d, 2);
        });
        EXPECT_EQ(nomAxisLabelDialog(leaf), 0);
        EXPECT_EQ(TDBeepCount(), beeps + 1);
        EXPECT_EQ(r.labelStep, 3);
        EXPECT_EQ(told, 0);
    }
}

TEST_F(LabelDialog, CancelClosesEvenAnEmptyAxis) {
    nomAxisSetCount(&r, 0);
    step([](DialogPtr d) { click(d, 2); });
    EXPECT_EQ(nomAxisLabelDialog(leaf), 0);
    EXPECT_EQ(told, 0);
}

TEST_F(NomAxis, AChangeOfSomeCellsInvalidatesTheirSpans) {
    NomAxisRecord r{};
    r.cellUnits = 4;
    nomAxisSetCount(&r, 3);
    DspNode *frame = dspNewGFrame(Point{100, 160}, 0, nullptr, nullptr);
    dspLayout(frame, Point{0, 40}, 0);
    const int32_t range[2] = {1, 2};
    Rect got = dspNomAxisChangedRect(nomChangeCells, &r, frame, nullptr, range);
    // Cells 1 and 2 span 60..150 of the frame's 160 pixels.
    EXPECT_EQ(got.left, 40 + 60);
    EXPECT_EQ(got.right, 40 + 150);
    EXPECT_EQ(got.top, 0);
    EXPECT_EQ(got.bottom, 100);
    dspDispose(frame);
}

// Bars in the level spans of a level-names axis, with the axis below.
void bars(const Rect *f, intptr_t, intptr_t) {
    static const double heights[4] = {0.35, 0.8, 0.55, 0.2};
    int32_t w = f->right - f->left;
    for (int i = 0; i < 4; i++) {
        int32_t a = i * w / 4, b = (i + 1) * w / 4;
        Rect bar{int16_t(f->bottom - int32_t(heights[i] * (f->bottom - f->top))), int16_t(f->left + a + 6), f->bottom,
                 int16_t(f->left + b - 6)};
        clrSetFore(16 * 2 + 3 + 2 * i);
        PaintRect(&bar);
        clrSetForeDefault();
        FrameRect(&bar);
    }
}

TEST_F(NomAxis, ANominalPlotDrawsAsItsReferenceImage) {
    Names names({"Control", "Low dose", "High dose", "Placebo"});
    AxisRecord y;
    axisInit(&y);
    axisNiceScale(0, 0, 1, &y);
    DspNode *frame = dspNewGFrame(Point{160, 240}, 0, dspNewThing(0, 0, bars, nullptr), nullptr);
    DspNode *xLeaf = dspNewNomAxisLeaf(&names.src, nullptr, nullptr, Point{240, 30}, 'h', 0);
    DspNode *yLeaf = dspNewAxisLeaf(&y, Point{160, 30}, 'v', 'r');
    dspFrameLinkWidth(frame, xLeaf);
    dspFrameLinkHeight(frame, yLeaf);
    dspAxisLeafAttach(yLeaf, frame, intptr_t(yLeaf), dspFrameAxisChanged, 1);
    DspNode *column = dspNewVList(dspNewBorderRect(0, 0, 0, 0, 31, frame), xLeaf);
    DspNode *root = dspNewBorderRect(10, 10, 10, 10, 0, dspNewHList(yLeaf, column));
    dspLayout(root, Point{0, 0}, 0);
    clear();
    dspDraw(root, nullptr, 0);
    std::string ref = std::string(QOB_TEST_DATA) + "/nominal_plot.png";
    std::string out = tempDir("qob-display-test") + "/nominal_plot.png";
    QDSavePNG(port(), out.c_str());
    if (std::getenv("QOB_WRITE_REFERENCE")) QDSavePNG(port(), ref.c_str());
    EXPECT_EQ(QDComparePNG(port(), ref.c_str()), 0) << "drawn: " << out;
    dspDispose(root);
    axisRemoveAllDependents(&y);
}

}  // namespace
