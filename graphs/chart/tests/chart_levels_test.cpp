// Levels in order of first appearance, the cell map, default and chosen
// styles, and the ranges and totals that scale a chart, against R's
// computations on the same tables (data/refs.R).
#include "graphs/chart/tests/chartfixture.h"

#include "display/color.h"
#include "foundation/memblock.h"

namespace charttest {
namespace {

// Checks the chart's computations on a bare record, without opening a report. build makes the
// record from categories and series and returns what chartUpdateLevels answers; the tests then
// call the range, total, pie and style functions and read the record's arrays directly. The made
// flag tells TearDown whether there is a record to free, so a test that frees one itself must
// clear it.
struct Levels : TableTest {
    Chart c{};
    bool made = false;
    void TearDown() override {
        // The record goes before the table, because freeing it still reaches the table and its
        // columns.
        if (made) chartFreeRecord(&c);
        TableTest::TearDown();
    }
    // A record over the table: categories (outer first) and series.
    int32_t build(std::vector<SmdVar *> cats, std::vector<SmdVar *> ys) {
        // The lists borrow the vectors' storage, which lives until build returns. That is long
        // enough, since chartInitRecord copies the column pointers.
        SmdRoles r{};
        r.xCount = int32_t(cats.size());
        r.xList = cats.data();
        r.yCount = int32_t(ys.size());
        r.yList = ys.data();
        EXPECT_EQ(chartInitRecord(&c, t, &r), 1);
        made = true;
        // The answer is 2 when levels were built, 0 when none can be, and -1 when a first build
        // finds repeated categories. made is already set, so the record is freed in all three
        // cases.
        return chartUpdateLevels(&c);
    }
    std::vector<std::string> levelLabels() {
        std::vector<std::string> v;
        // A level has no stored name; its label is the category's text in the first row that
        // showed it.
        for (int32_t i = 0; i < chartLevelCount(&c); i++) v.push_back(cellText(t, chartInner(&c), c.levelFirstRows[i]));
        return v;
    }
    std::vector<std::string> groupLabels() {
        std::vector<std::string> v;
        for (int32_t i = 0; i < c.catAxis.groupCount; i++) v.push_back(cellText(t, chartOuter(&c), c.groupFirstRows[i]));
        return v;
    }
    void handTable() {
        load("hand.txt");
        smdSetWeightVar(t, var("w"));
    }
};

TEST_F(Levels, OrderOfFirstAppearanceAndTheCellMap) {
    handTable();
    ASSERT_EQ(build({var("shop"), var("fruit")}, {var("y")}), 2);
    EXPECT_EQ(levelLabels(), ref("levels"));
    EXPECT_EQ(groupLabels(), ref("groups"));
    int32_t L = chartLevelCount(&c);
    ASSERT_EQ(L, 4);
    ASSERT_EQ(chartGroupCount(&c), 3);
    // (level, group) -> row, read off hand.txt; east has no plum and no fig.
    struct {
        int32_t level, group, row;
    } cells[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 3}, {3, 0, 8}, {0, 1, 2}, {1, 1, 4},
                 {2, 1, 5}, {3, 1, -1}, {0, 2, 6}, {1, 2, 7}, {2, 2, -1}, {3, 2, -1}};
    for (auto &e : cells) {
        // Cells run through the levels of one group before the next. Level 1 of group 2 is cell 1
        // + 2 * 4 = 9, which holds row 7, and the reverse entry at 12 + 7 = 19 holds 9 again.
        int32_t cell = e.level + e.group * L;
        EXPECT_EQ(c.cellMap[cell], e.row) << e.level << "," << e.group;
        if (e.row >= 0) {
            EXPECT_EQ(c.cellMap[L * 3 + e.row], cell);
        }
    }
}

TEST_F(Levels, FirstAppearanceNotSortedValue) {
    // The inner values arrive as b, a, b, c, so the order is b, a, c, where sorting would give a,
    // b, c. The second b is no repeat, since it belongs to another group.
    make({"g", "k", "y"}, {{"x", "b", "1"}, {"x", "a", "2"}, {"z", "b", "3"}, {"z", "c", "4"}});
    ASSERT_EQ(build({var("g"), var("k")}, {var("y")}), 2);
    EXPECT_EQ(levelLabels(), (std::vector<std::string>{"b", "a", "c"}));
}

TEST_F(Levels, TotalsRangesAndPieArcsMatchR) {
    handTable();
    ASSERT_EQ(build({var("shop"), var("fruit")}, {var("y")}), 2);
    ASSERT_EQ(chartYRanges(&c), 1);
    ASSERT_EQ(chartStackTotals(&c, true), 1);
    std::vector<double> totals = refNum("totals");
    ChartVars *v = &c.vars[0];
    ASSERT_NE(v->totals, nullptr);
    // Entry 0 is the largest group total and the groups follow from entry 1, hence the g + 1
    // below.
    EXPECT_DOUBLE_EQ(v->totals[0], refNum("largest")[0]);
    for (size_t g = 0; g < totals.size(); g++) EXPECT_DOUBLE_EQ(v->totals[g + 1], totals[g]) << g;
    std::vector<double> range = refNum("yrange");
    EXPECT_DOUBLE_EQ(v->minimum, range[0]);
    EXPECT_DOUBLE_EQ(v->maximum, range[1]);
    chartStackRanges(&c);
    std::vector<double> stack = refNum("stack_range");
    EXPECT_DOUBLE_EQ(v->stackAxis.dataMin, stack[0]);
    EXPECT_DOUBLE_EQ(v->stackAxis.dataMax, stack[1]);
    // South's slices: pear 3 x 0.5 and plum 5 x 2 over the total 11.5.
    std::vector<double> arcs = refNum("arcs_south");
    // The slices are about 47 and 313 degrees: 1.5 / 11.5 and 10 / 11.5 of the full circle.
    EXPECT_EQ(chartPieArc(1.5, totals[1]), arcs[0]);
    EXPECT_EQ(chartPieArc(10, totals[1]), arcs[1]);
    // Negative or empty values take no arc; a zero total draws nothing.
    EXPECT_EQ(chartPieArc(-2, totals[1]), 0);
    EXPECT_EQ(chartPieArc(5, 0), 0);
}

TEST_F(Levels, RangesWidenToZero) {
    make({"k", "neg", "pos"}, {{"a", "-3", "2"}, {"b", "-1", "5"}, {"c", "-7", "4"}});
    ASSERT_EQ(build({var("k")}, {var("neg"), var("pos")}), 2);
    ASSERT_EQ(chartYRanges(&c), 1);
    // The values run from -7 to -1, and the upper end moves to 0 so that bars have a base line. In
    // the same way the second series, 2 to 5, starts at 0.
    EXPECT_EQ(c.vars[0].minimum, -7);
    EXPECT_EQ(c.vars[0].maximum, 0);
    EXPECT_EQ(c.vars[1].minimum, 0);
    EXPECT_EQ(c.vars[1].maximum, 5);
    EXPECT_EQ(c.axis.dataMin, -7);  // the common scale of two series
    EXPECT_EQ(c.axis.dataMax, 5);
}

TEST_F(Levels, PiesOfGroupsThatAllTotalZeroDrawNothing) {
    // The -2 adds nothing to group x, so both groups total 0.
    make({"g", "k", "y"}, {{"x", "a", "0"}, {"x", "b", "-2"}, {"z", "a", "0"}});
    ASSERT_EQ(build({var("g"), var("k")}, {var("y")}), 2);
    ASSERT_EQ(chartStackTotals(&c, true), 1);
    EXPECT_EQ(c.vars[0].totals[0], 0);
    Rect frame{0, 0, 100, 200}, pie;
    // Pie sizes are relative to the largest total. When that is 0 there is no ratio to take, and
    // the answer must be 0.
    EXPECT_EQ(chartPieGeometry(&c, c.vars[0].totals, 1, &frame, &pie), 0);
}

TEST_F(Levels, PieSizesFollowTheSquareRootOfTheTotals) {
    make({"g", "k", "y"}, {{"x", "a", "60"}, {"x", "b", "40"}, {"z", "a", "25"}});
    ASSERT_EQ(build({var("g"), var("k")}, {var("y")}), 2);
    ASSERT_EQ(chartStackTotals(&c, true), 1);
    Rect frame{0, 0, 100, 400}, pie;
    // Each group spans 200 pixels: 3/4 of the frame's height 100 is 75.
    int32_t r1 = chartPieGeometry(&c, c.vars[0].totals, 0, &frame, &pie);
    EXPECT_EQ(pie.right - pie.left, 75);
    EXPECT_EQ((pie.left + pie.right) / 2, 100);
    int32_t r2 = chartPieGeometry(&c, c.vars[0].totals, 1, &frame, &pie);
    EXPECT_EQ(pie.right - pie.left, 37);  // 75 x sqrt(25/100), truncated
    // The answer is the radius in whole pixels: 75 / 2 gives 37, and the smaller pie's 37 / 2
    // gives 18.
    EXPECT_EQ(r1, 37);
    EXPECT_EQ(r2, 18);
}

// Values in small units draw the pies of the same values in ordinary ones:
// 60 and 40 make arcs of 216 and 144 degrees, 25 a pie of half the size.
TEST_F(Levels, PiesDoNotDependOnTheValuesUnits) {
    make({"g", "k", "y", "small", "large"},
         {{"x", "a", "60", "60e-20", "60e20"}, {"x", "b", "40", "40e-20", "40e20"}, {"z", "a", "25", "25e-20", "25e20"}});
    ASSERT_EQ(build({var("g"), var("k")}, {var("y"), var("small"), var("large")}), 2);
    ASSERT_EQ(chartStackTotals(&c, true), 1);
    const double scales[] = {1, 1e-20, 1e20};
    for (int j = 0; j < 3; j++) {
        SCOPED_TRACE(scales[j]);
        const double *totals = c.vars[j].totals, u = scales[j];
        ASSERT_NE(totals, nullptr);
        EXPECT_DOUBLE_EQ(totals[1], 100 * u);
        EXPECT_DOUBLE_EQ(totals[2], 25 * u);
        // The scaled quotient may fall a hair short of 0.6, yet the arc must still be a full 216
        // degrees and not 215.
        EXPECT_EQ(chartPieArc(60 * u, totals[1]), 216);
        EXPECT_EQ(chartPieArc(40 * u, totals[1]), 144);
        Rect frame{0, 0, 100, 400}, pie;
        EXPECT_EQ(chartPieGeometry(&c, totals, 0, &frame, &pie), 37);
        EXPECT_EQ(chartPieGeometry(&c, totals, 1, &frame, &pie), 18);
    }
}

TEST_F(Levels, StylesCycleAndKeepRowColours) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 16; i++) rows.push_back({std::string(1, char('a' + i)), std::to_string(i)});
    make({"k", "y"}, rows);
    rowStateSetOne(t, 3, uint16_t(5 << 8 | 3 << 4));  // level 3's first row: colour 5, marker 3
    ASSERT_EQ(build({var("k")}, {var("y")}), 2);
    // Markers repeat after 7 levels and patterns after 14: the marker is level % 7 + 1 and the
    // pattern level % 14 + 2. Level 13 therefore gets 7 and 15, and level 14 starts over with 1
    // and 2.
    struct {
        int32_t level;
        int32_t marker, pattern;
    } cases[] = {{0, 1, 2}, {6, 7, 8}, {7, 1, 9}, {13, 7, 15}, {14, 1, 2}, {15, 2, 3}};
    for (auto &e : cases) {
        EXPECT_EQ((c.levelStates[e.level] & rsMarker) >> 4, e.marker) << e.level;
        EXPECT_EQ(c.levelPatterns[e.level], e.pattern) << e.level;
        EXPECT_EQ((c.levelStates[e.level] & rsColor) >> 8, clrChartToPalette(e.level) & 0x7F) << e.level;
    }
    // The row's own colour and marker win over the cycle, which would have given level 3 marker 4.
    EXPECT_EQ((c.levelStates[3] & rsColor) >> 8, 5);
    EXPECT_EQ((c.levelStates[3] & rsMarker) >> 4, 3);
}

TEST_F(Levels, ANewLevelAfterAnEditGetsTheNextStyle) {
    make({"k", "y"}, {{"a", "1"}, {"b", "2"}, {"a", "3"}});
    int32_t rc = 0;
    EXPECT_EQ(answeringAlerts([&] { rc = build({var("k")}, {var("y")}); }), 1);
    EXPECT_EQ(rc, -1);  // a repeats: the summary path
    chartFreeRecord(&c);
    // Cleared along with the record, so a failure before the next build doesn't free it a second
    // time.
    made = false;
    smdVarSetCellFromText(t, var("k"), PSTR("c"), 2);
    ASSERT_EQ(build({var("k")}, {var("y")}), 2);
    c.levelStates[0] = uint16_t((c.levelStates[0] & ~rsColor) | (9 << 8));  // the user's colour for a
    // Replaces c by d in the same row. The levels a and b remain, and d is new to the record.
    smdVarSetCellFromText(t, var("k"), PSTR("d"), 2);
    c.dirty |= chartDirtyInner;
    ASSERT_EQ(chartUpdateLevels(&c), 2);
    ASSERT_EQ(chartLevelCount(&c), 3);
    EXPECT_EQ(levelLabels(), (std::vector<std::string>{"a", "b", "d"}));
    // The colour chosen for a survives the rebuild, while d takes the third style of the cycle:
    // pattern 2 + 2 = 4 and marker 2 + 1 = 3.
    EXPECT_EQ((c.levelStates[0] & rsColor) >> 8, 9);
    EXPECT_EQ(c.levelPatterns[2], 4);
    EXPECT_EQ((c.levelStates[2] & rsMarker) >> 4, 3);
}

// A rebuild after an edit runs from a drawing: it says nothing itself and
// leaves the note for the report to show outside the drawing.
TEST_F(Levels, RepeatsAfterAnEditShowTheLastRowQuietly) {
    make({"k", "y"}, {{"a", "1"}, {"b", "2"}, {"c", "3"}});
    ASSERT_EQ(build({var("k")}, {var("y")}), 2);
    // Rows 0 and 2 now share category a. On a first build this would answer -1; on a rebuild the
    // levels are still made.
    smdVarSetCellFromText(t, var("k"), PSTR("a"), 2);
    c.dirty |= chartDirtyInner;
    int32_t rc = 0;
    EXPECT_EQ(answeringAlerts([&] { rc = chartUpdateLevels(&c); }), 0);
    EXPECT_EQ(rc, 2);
    // The later of the two rows, 2, takes the shared cell.
    EXPECT_EQ(c.cellMap[0], 2);
    EXPECT_EQ(c.repeatNote, 1);
}

TEST_F(Levels, CategoriesThatCannotBeBuilt) {
    make({"k", "y"}, {{"", "1"}, {"", "2"}});
    // Starts at a value the build doesn't return, so the check below proves that the answer was
    // assigned.
    int32_t rc = 9;
    EXPECT_EQ(answeringAlerts([&] { rc = build({var("k")}, {var("y")}); }), 1);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(alertLast()->alertId, alertTextId);
}

TEST_F(Levels, TooManyLevels) {
    std::vector<std::vector<std::string>> rows;
    // 32768 distinct levels are one more than a signed 16-bit number can hold. The answer is 0 and
    // not -1, so a launch would end here without offering a summary.
    for (int i = 0; i < 32768; i++) rows.push_back({std::to_string(i), "1"});
    make({"k", "y"}, rows);
    int32_t rc = 9;
    EXPECT_EQ(answeringAlerts([&] { rc = build({var("k")}, {var("y")}); }), 1);
    EXPECT_EQ(rc, 0);
}

TEST_F(Levels, ChoosingAColourWithNothingSelectedChangesNothing) {
    make({"k", "y"}, {{"a", "1"}, {"b", "2"}});
    ASSERT_EQ(build({var("k")}, {var("y")}), 2);
    uint16_t before = c.levelStates[1];
    EXPECT_FALSE(chartSetStyle(&c, nullptr, 1, 4, -1));
    // Row 1 holds b, so selecting it makes level 1 the one that the style applies to.
    rowStateSetOne(t, 1, rsSelected);
    EXPECT_TRUE(chartSetStyle(&c, nullptr, 1, 4, -1));
    EXPECT_NE(c.levelStates[1], before);
    // The 4 passed in picks palette entry 3, as entries count from zero.
    EXPECT_EQ((c.levelStates[1] & rsColor) >> 8, clrPaletteEntry(3) & 0x7F);
    // Two level words come first, so the cells of a and b are at indexes 2 and 3.
    EXPECT_EQ(c.levelStates[2] & 0x8000, 0x8000);  // level a's cell untouched
    EXPECT_EQ(c.levelStates[3] & 0x8000, 0);        // level b's cell redraws
}

}  // namespace
}  // namespace charttest
