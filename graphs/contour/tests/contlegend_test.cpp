// The contour legend: its cells and rows, the selection rules of its
// clicks, the label and colour actions, and the option items' states.
#include <gtest/gtest.h>

#include <vector>

#include "display/color.h"
#include "display/tests/dspfixture.h"
#include "graphs/contour/conteng.h"
#include "kit/event.h"
#include "kit/text.h"

namespace {
struct Legend : dsptest::DspTest {
    ContDataStr d{};
    GContStr e{};
    void levels(int32_t n, bool fill) {
        e.data = &d;
        d.labelFormat[0] = 10, d.labelFormat[1] = 1;
        ASSERT_TRUE(contLevelsAlloc(&e, n));
        for (int32_t k = 0; k <= n; k++) e.levels[k] = k < n ? k + 1.0 : n;
        e.fill = fill;
    }
    std::string selected() {
        std::string s;
        uint32_t bit = e.fill ? contLevelFillSelected : contLevelLineSelected;
        for (int32_t k = 0; k < contLegendCells(&e); k++) s += (e.levelStates[k] & bit) ? '1' : '0';
        return s;
    }
    void TearDown() override {
        contEngineFree(&e);
        DspTest::TearDown();
    }
};
}  // namespace

TEST_F(Legend, FillModeHasACellAboveTheTopLevel) {
    levels(4, true);
    EXPECT_EQ(contLegendCells(&e), 5);
    e.fill = 0;
    EXPECT_EQ(contLegendCells(&e), 4);
}

TEST_F(Legend, ClicksSelectByTheirModifiers) {
    levels(6, false);
    struct Step {
        int32_t cell;
        int16_t mods;
        const char *after;
    } steps[] = {
        {1, 0, "010000"},        // a plain click selects exactly its cell
        {4, shiftKey, "011110"},  // shift from the first selected to the click
        {2, shiftKey, "011000"},  // again from the first selected: 1 to 2
        {5, cmdKey, "011001"},    // command flips one cell
        {1, cmdKey, "001001"},
        {3, optionKey | shiftKey, "000100"},  // option cancels shift
        {-1, 0, "000000"},        // outside every cell: all deselected
    };
    for (const Step &s : steps) {
        contLegendSelect(&e, s.cell, s.mods);
        EXPECT_EQ(selected(), s.after) << s.cell;
    }
}

TEST_F(Legend, EachModeKeepsItsOwnSelection) {
    levels(3, false);
    contLegendSelect(&e, 2, 0);
    e.fill = 1;
    EXPECT_EQ(selected(), "0000");
    contLegendSelect(&e, 0, 0);
    e.fill = 0;
    EXPECT_EQ(selected(), "001");
}

TEST_F(Legend, RowsFollowTheCellsThatFit) {
    levels(7, false);
    Rect wide{0, 0, 100, 2000};
    contLegendLayout(&e, &wide, 1);
    int32_t cellWidth = wide.right, line = wide.bottom;
    Rect probe{0, 0, 100, 2000};
    ASSERT_EQ(contLegendLayout(&e, &probe, 0), 7);
    dspSetTextStyle(dspStyleText);
    int32_t name = StringWidth(PSTR("Z")) + 4;
    // Room for three cells and a little more: three rows of 3, 3 and 1.
    Rect r{0, 0, 100, (int16_t)(4 + name + 3 * cellWidth + cellWidth / 2)};
    EXPECT_EQ(contLegendLayout(&e, &r, 0), 3);
    EXPECT_EQ(r.bottom - r.top, 3 * line + 4);
    // A cell is found where it is drawn.
    Rect frame{0, 0, 100, (int16_t)(4 + name + 3 * cellWidth + cellWidth / 2)};
    Rect area = frame;
    contLegendLayout(&e, &area, 1);
    Point inFifth{(int16_t)(area.top + area.bottom + 2), (int16_t)(area.left + area.right + 3)};
    EXPECT_EQ(contLegendCellAt(&e, &frame, inFifth), 4);
    Point beyond{(int16_t)(area.top + 2 * area.bottom + 2), (int16_t)(area.left + area.right + 3)};
    EXPECT_EQ(contLegendCellAt(&e, &frame, beyond), -1);  // row 3 holds one cell
}

TEST_F(Legend, LabelsToggleForTheSelectionOrAll) {
    levels(4, false);
    auto labelled = [&] {
        std::string s;
        for (int32_t k = 0; k < 4; k++) s += (e.levelStates[k] & contLevelLabelled) ? '1' : '0';
        return s;
    };
    contCurveItem(&e, 10, 139);
    EXPECT_EQ(labelled(), "1111");
    contCurveItem(&e, 10, 139);
    EXPECT_EQ(labelled(), "0000");
    contLegendSelect(&e, 1, 0);
    contCurveItem(&e, 10, 139);
    EXPECT_EQ(labelled(), "0100");
    // A colour from the palette menu goes to the selected levels only.
    uint32_t before = e.colours[0];
    contCurveItem(&e, 7, 49);
    EXPECT_EQ(e.colours[1], (uint32_t)clrPaletteEntry(6));
    EXPECT_EQ(e.colours[0], before);
    // Reversing swaps the colour block end for end.
    uint32_t first = e.colours[0], last = e.colours[4];
    contCurveItem(&e, 11, 139);
    EXPECT_EQ(e.colours[0], last);
    EXPECT_EQ(e.colours[4], first);
    EXPECT_EQ(contCurveItem(&e, 6, 139), 1);  // no action of its own
}

TEST_F(Legend, OptionStatesFollowTheDisplays) {
    levels(3, false);
    uint8_t s[16] = {};
    contCurveStates(&e, s);  // no curves yet
    for (int k : {2, 3, 4, 5, 7, 10}) EXPECT_EQ(s[k], 4) << k;
    for (int k : {9, 11}) EXPECT_EQ(s[k], 12) << k;
    EXPECT_EQ(s[6], 2);
    EXPECT_EQ(s[8], 2);
    ContCurveRec hull{};
    e.curves = &hull;
    e.curveCount = 1;
    e.contoursShown = e.legendShown = 1;
    e.fill = 1;
    contCurveStates(&e, s);
    EXPECT_EQ(s[2], 1);
    EXPECT_EQ(s[3], 1);
    EXPECT_EQ(s[7], 1);
    EXPECT_EQ(s[9], 4);  // nothing selected
    EXPECT_EQ(s[10], 2);
    contLegendSelect(&e, 0, 0);
    contCurveStates(&e, s);
    EXPECT_EQ(s[9], 2);
    e.contoursShown = 0;
    contCurveStates(&e, s);
    EXPECT_EQ(s[2], 0);
    EXPECT_EQ(s[3], 4);
    e.curves = nullptr;
    e.curveCount = 0;
}

TEST(ContLabels, PointWhereTheCurveTurnsBackInX) {
    struct Case {
        std::vector<int16_t> x, y;
        int32_t at, dir;
    } cases[] = {
        // "<": the turn in x at the leftmost point, direction 1.
        {{10, 5, 0, 5, 10}, {0, 5, 10, 15, 20}, 2, 1},
        // ">": the rightmost point, direction -1.
        {{0, 5, 10, 5, 0}, {0, 5, 10, 15, 20}, 2, -1},
        // Never turning in x: the point nearest the middle of the x range.
        {{7, 7, 7, 7}, {0, 1, 2, 3}, 0, 0},
        // (the last pair is left out: middle of 0 and 12 is 6, first nearest 4)
        {{0, 4, 8, 12, 16}, {3, 3, 4, 4, 5}, 1, 0},
    };
    for (const Case &c : cases) {
        int32_t dir = 9;
        EXPECT_EQ(contLabelChoose(c.x.data(), c.y.data(), (int32_t)c.x.size(), &dir), c.at);
        EXPECT_EQ(dir, c.dir);
    }
}

// A zoom can put curve points a million pixels off the frame: the visible
// part of a line keeps its slope, and a band covering the frame fills it,
// where 16-bit positions would pin or wrap the far ends.
TEST_F(Legend, CurvesFarOffTheFrameKeepTheirShape) {
    levels(1, false);
    e.colours[0] = e.colours[1] = (uint32_t)clrChartToPalette(0);
    // A line of slope 2 from the frame's middle, running far out; and a band
    // around the whole frame.
    static double line[] = {0.5, 0.5, 10000, 20000, 0.5, 0.5};
    static double band[] = {-5000, -5000, 5000, -5000, 5000, 5000, -5000, 5000, -5000, -5000};
    ContCurveRec c[2] = {};
    c[0].points = band, c[0].pointCount = 5, c[0].segCount = 5, c[0].band = 0, c[0].levelIndex = -1;
    c[1].points = line, c[1].pointCount = 3, c[1].segCount = 2, c[1].levelIndex = 0, c[1].band = 1;
    c[0].firstChild = &c[1];
    e.curves = c;
    e.curveCount = 2;
    AxisRecord x{}, y{};
    x.width = y.width = 1;
    Rect r{100, 100, 200, 200};  // 100 pixels for the unit square
    clear();
    contDrawCurves(&e, 0, &r, &x, &y);
    // From (150, 150) the line climbs two pixels a pixel to the right.
    EXPECT_NE(at(160, 130), 0xFFFFFFu);
    EXPECT_EQ(at(160, 140), 0xFFFFFFu);
    EXPECT_EQ(at(150, 250), 0xFFFFFFu);  // nothing wraps below the frame
    clear();
    contDrawCurves(&e, 1, &r, &x, &y);
    EXPECT_NE(at(101, 101), 0xFFFFFFu);
    EXPECT_NE(at(199, 199), 0xFFFFFFu);
    e.curves = nullptr;
    e.curveCount = 0;
}
