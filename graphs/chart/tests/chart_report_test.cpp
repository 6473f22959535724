// The chart report: the launch, its option menu states, the tri-state
// series options, bar slots, the legend's grid, clicks that select rows and
// the partial redraw after row-state changes.
#include "graphs/chart/tests/chartfixture.h"

#include "display/color.h"
#include "display/dsptext.h"
#include "display/rottext.h"
#include "kit/text.h"
#include "shell/appstate.h"
#include "host/services.h"
#include "kit/window.h"
#include "shell/scwind.h"
#include "shell/winobj.h"

namespace charttest {
namespace {

struct Report : TableTest {
    Chart *c = nullptr;
    DocRecord *report = nullptr;
    void SetUp() override {
        TableTest::SetUp();
        if (!winClassOfKind(winKindReport)) winRegisterReport();
    }
    int32_t launch(std::vector<SmdVar *> cats, std::vector<SmdVar *> ys, bool fromOverlay = false) {
        SmdRoles r{};
        r.xCount = int32_t(cats.size());
        r.xList = cats.data();
        r.yCount = int32_t(ys.size());
        r.yList = ys.data();
        int32_t before = docCount(), out = 0, flag = 1;
        int32_t rc = chartStart(t, &r, fromOverlay ? &flag : nullptr, &out);
        if (docCount() > before) report = docLast();
        c = chartOf(report);
        return rc;
    }
    void layout() {
        docLayout(report, Point{0, 0}, 0);
        TDIdle(2);
    }
    std::vector<int> menuStates() {
        uint8_t s[21];
        chartMenuStates(c, s);
        return std::vector<int>(s + 1, s + 1 + s[0]);
    }
};

TEST_F(Report, TwoSeriesStartAsSeparateVerticalBarsWithoutLegend) {
    make({"k", "a", "b"}, {{"p", "1", "4"}, {"q", "-2", "3"}, {"r", "3", "5"}});
    ASSERT_EQ(launch({var("k")}, {var("a"), var("b")}), 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(report->kind, kitFourCC("vxch"));
    EXPECT_TRUE(c->vertical && c->separate && !c->overlay && !c->legendRight && !c->legendBelow);
    EXPECT_NE(c->vars[0].vFrame, nullptr);
    EXPECT_NE(c->vars[1].vFrame, nullptr);
    // Graph menu defaults: bars, points and lines on but suspended.
    EXPECT_EQ(c->vars[0].bar, 1);
    EXPECT_EQ(c->vars[0].showPoints, chartOnSuspended);
    EXPECT_EQ(c->vars[0].connect, chartOnSuspended);
    //                                  1  2  3  4   5  6  7  8   9 10 11  12 13 14 15 16  17 18 19
    EXPECT_EQ(menuStates(), (std::vector<int>{1, 0, 0, 10, 1, 0, 0, 10, 0, 4, 10, 4, 4, 4, 0, 10, 4, 0, 10}));
}

TEST_F(Report, FromTheOverlayPlotTwoSeriesStartOverlaidLines) {
    make({"k", "a", "b"}, {{"p", "1", "4"}, {"q", "2", "3"}});
    ASSERT_EQ(launch({var("k")}, {var("a"), var("b")}, true), 0);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->overlay && !c->separate);
    EXPECT_EQ(c->vars[1].line, 1);
    EXPECT_EQ(c->vars[1].showPoints, 1);
    EXPECT_NE(c->vOverlayFrame, nullptr);
    int32_t count = 0;
    EXPECT_EQ(chartLegendKind(c, &count), 2);
    EXPECT_EQ(count, 2);
}

TEST_F(Report, StackingSuspendsLinesAndRestoresThem) {
    make({"g", "k", "a", "b"}, {{"x", "p", "1", "4"}, {"x", "q", "2", "3"}, {"y", "p", "3", "5"}});
    ASSERT_EQ(launch({var("g"), var("k")}, {var("a"), var("b")}), 0);
    ASSERT_NE(c, nullptr);
    Rect room = *docContentRect(report);
    ASSERT_EQ(chartSetYOption(&c->vars[1], c, 2, 0, -1), 1);  // b becomes a line
    EXPECT_EQ(c->vars[1].line, 1);
    EXPECT_EQ(c->vars[1].showPoints, 1);  // shown again now that it applies
    EXPECT_EQ(menuStates()[9], 4);        // stacking needs every series a bar
    ASSERT_EQ(chartSetYOption(&c->vars[1], c, 1, 0, -1), 1);
    EXPECT_EQ(chartDoMenuItem(c, &room, 10, -1), 2);
    EXPECT_TRUE(c->stacked);
    EXPECT_EQ(c->vars[0].line, chartOffSuspended);
    EXPECT_EQ(menuStates()[5], 4);  // all lines: impossible while stacked
    c->vars[0].line = chartOnSuspended, c->vars[0].bar = 0;  // a line held while stacked
    EXPECT_EQ(chartDoMenuItem(c, &room, 10, -1), 2);
    EXPECT_FALSE(c->stacked);
    EXPECT_EQ(c->vars[0].line, 1);
    EXPECT_EQ(c->vars[1].line, 0);
    int32_t count = 0;
    c->stacked = 1, c->overlay = 1;
    EXPECT_EQ(chartLegendKind(c, &count), 3);
    EXPECT_EQ(count, 4);  // two series by two levels
}

TEST_F(Report, OverlayAndStackStatesByCategoriesAndSeries) {
    make({"k", "a"}, {{"p", "1"}, {"q", "2"}});
    ASSERT_EQ(launch({var("k")}, {var("a")}), 0);
    ASSERT_NE(c, nullptr);
    std::vector<int> s = menuStates();
    EXPECT_EQ(s[8], 4);  // overlay needs two series
    EXPECT_EQ(s[9], 4);  // stacking needs an outer category
    Rect room = *docContentRect(report);
    EXPECT_EQ(chartDoMenuItem(c, &room, 3, -1), 2);  // pie
    EXPECT_TRUE(c->pie);
    uint8_t y[13];
    chartYMenuStates(c, &c->vars[0], y);
    for (int item : {1, 2, 3, 5, 6}) EXPECT_EQ(y[item], 4) << item;
    EXPECT_EQ(menuStates()[16], 1);  // a pie's legend, at the right of one pie
}

TEST_F(Report, BarSlotsOfOverlaidBars) {
    // Two bar series: three slots, bar 1 from 1/6 to 1/2 of the span, bar 2 from 1/2 to 5/6.
    struct {
        int32_t k, slots, start, end;
    } cases[] = {{1, 3, 10, 30}, {2, 3, 30, 50}, {1, -1, 0, 60}, {1, 0, 0, 60}};
    for (auto &e : cases) {
        int32_t end = 0, start = chartBarSlot(0, 60, e.k, e.slots, &end);
        EXPECT_EQ(start, e.start) << e.k << "/" << e.slots;
        EXPECT_EQ(end, e.end) << e.k << "/" << e.slots;
    }
}

TEST_F(Report, LegendGridAtTheRightAndBelow) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 10; i++) rows.push_back({"x", std::string(1, char('A' + i)), std::to_string(i + 1)});
    rows.push_back({"z", "A", "1"});
    make({"g", "k", "y"}, rows);
    ASSERT_EQ(launch({var("g"), var("k")}, {var("y")}), 0);
    ASSERT_NE(c, nullptr);
    c->stacked = 1;
    int32_t h = dspTextLineHeight(dspStyleText), pitch = (3 * h) / 2;
    Point size{int16_t(4 * pitch), 0}, cell;
    EXPECT_EQ(chartLegendLayout(c, &size, &cell, true, false), 4);
    EXPECT_EQ(size.h, 3 * cell.h);  // three columns filled top to bottom
    Rect r;
    chartLegendCellRect(cell, 4, 5, Point{0, 0}, &r);
    EXPECT_EQ(r.left, cell.h);
    EXPECT_EQ(r.top, cell.v);
    size = Point{0, int16_t(4 * cell.h + 3)};
    EXPECT_EQ(chartLegendLayout(c, &size, &cell, false, false), -4);
    EXPECT_EQ(size.v, 3 * pitch);  // three rows filled left to right
    chartLegendCellRect(cell, -4, 5, Point{0, 0}, &r);
    EXPECT_EQ(r.left, cell.h);
    EXPECT_EQ(r.top, cell.v);
}

TEST_F(Report, ClickSelectsTheBarsRowAndRowStatesRedrawOnlyTheirCells) {
    make({"k", "a"}, {{"p", "1"}, {"q", "4"}, {"r", "2"}});
    ASSERT_EQ(launch({var("k")}, {var("a")}), 0);
    ASSERT_NE(c, nullptr);
    layout();
    Rect frame = dspNodeRect(c->vars[0].vFrame);
    ASSERT_LT(frame.top, frame.bottom);
    // The middle of the frame's width is level q's cell; its bar rises to 4.
    Point p{int16_t(frame.bottom - 3), int16_t((frame.left + frame.right) / 2)};
    ChartVars *which = nullptr;
    EXPECT_EQ(chartRowAt(c, &c->vars[0], &frame, p, &which), 1);
    Point above{int16_t(frame.top + 1), int16_t(frame.left + (frame.right - frame.left) / 6)};
    EXPECT_EQ(chartRowAt(c, &c->vars[0], &frame, above, &which), -1);  // above p's short bar
    struct {
        const char *what;
        uint16_t state;
        int32_t redrawn;
    } cases[] = {{"select", rsSelected, 1}, {"hide", rsHidden, 1}, {"exclude", rsExcluded, 0}, {"label", rsLabelled, 1}};
    for (auto &e : cases) {
        rowStateClearAll(t);
        c->redrawCount = 0;
        rowStateSetOne(t, 2, e.state);
        EXPECT_EQ(c->redrawCount, e.redrawn) << e.what;
    }
    rowStateClearAll(t);
    rowStateSetOne(t, 2, rsHidden);
    EXPECT_EQ(chartRowAt(c, &c->vars[0], &frame, Point{int16_t(frame.bottom - 2), int16_t(frame.right - 4)}, &which), -1);
}

TEST_F(Report, EditsMarkWhatTheNextDrawingRecomputes) {
    make({"k", "a", "b"}, {{"p", "1", "4"}, {"q", "2", "3"}});
    ASSERT_EQ(launch({var("k")}, {var("a"), var("b")}), 0);
    ASSERT_NE(c, nullptr);
    double x = 9;
    smdVarSetValue(t, var("a"), 0, &x);
    SmdMsgVarRows m{var("a"), 0, 1};
    smdBroadcastRec(t, 14, &m);  // list 1's values-changed message
    EXPECT_TRUE(c->dirty & chartDirtyY);
    EXPECT_TRUE(c->vars[0].flags & chartVarChanged);
    EXPECT_FALSE(c->vars[1].flags & chartVarChanged);
    EXPECT_EQ(chartRecompute(c), 1);
    EXPECT_EQ(c->vars[0].maximum, 9);
    EXPECT_EQ(chartRecompute(c), 0);
}

TEST_F(Report, EmptyTableMakesNoReport) {
    make({"k", "a"}, {});
    EXPECT_EQ(launch({var("k")}, {var("a")}), 0);
    EXPECT_EQ(report, nullptr);
}

}  // namespace
}  // namespace charttest

namespace charttest {
namespace {

TEST_F(Report, AColourForTheSelectedLevelsRedrawsOnlyTheirCells) {
    make({"k", "a"}, {{"p", "1"}, {"q", "4"}, {"r", "2"}});
    ASSERT_EQ(launch({var("k")}, {var("a")}), 0);
    ASSERT_NE(c, nullptr);
    layout();
    c->redrawCount = 0;
    chartLevelsPopupItem(c, 5, 49);  // nothing selected
    EXPECT_EQ(c->redrawCount, 0);
    rowStateSetOne(t, 0, rsSelected);
    c->redrawCount = 0;
    chartLevelsPopupItem(c, 5, 49);
    EXPECT_EQ(c->redrawCount, 1);
    EXPECT_EQ((c->levelStates[0] & rsColor) >> 8, clrPaletteEntry(4) & 0x7F);
}

}  // namespace
}  // namespace charttest

namespace charttest {
namespace {

TEST_F(Report, AddedRowsRebuildTheCellMapAtTheNextDrawing) {
    make({"k", "a"}, {{"p", "1"}, {"q", "4"}});
    ASSERT_EQ(launch({var("k")}, {var("a")}), 0);
    ASSERT_NE(c, nullptr);
    uint16_t p = c->levelStates[0];
    smdSetRowCount(t, 3);
    smdVarSetCellFromText(t, var("k"), PSTR("r"), 2);
    double x = 7;
    smdVarSetValue(t, var("a"), 2, &x);
    smdBroadcastRec(t, 19, nullptr);  // list 1's rows-added message
    EXPECT_EQ(chartRecompute(c), 1);
    ASSERT_EQ(chartLevelCount(c), 3);
    EXPECT_EQ(c->cellMap[2], 2);
    EXPECT_EQ(c->levelStates[0], p);  // p keeps its style, r gets the next one
    EXPECT_EQ((c->levelStates[2] & rsMarker) >> 4, 3);
    EXPECT_EQ(c->levelPatterns[2], 4);
    EXPECT_EQ(c->vars[0].maximum, 7);
}

}  // namespace
}  // namespace charttest

namespace charttest {
namespace {

TEST_F(Report, RowStatesBeforeARebuildRedrawTheWholeChartLater) {
    make({"k", "a"}, {{"p", "1"}, {"q", "4"}, {"r", "2"}});
    ASSERT_EQ(launch({var("k")}, {var("a")}), 0);
    ASSERT_NE(c, nullptr);
    layout();
    smdSetRowCount(t, 2);
    smdBroadcastRec(t, 18, nullptr);  // list 1's rows-deleted message
    c->redrawCount = 0;
    rowStateSetOne(t, 1, rsSelected);
    EXPECT_EQ(c->redrawCount, 0);  // the map still names row 2
    EXPECT_EQ(chartRecompute(c), 1);
    EXPECT_EQ(chartLevelCount(c), 2);
}

}  // namespace
}  // namespace charttest

namespace charttest {
namespace {

// Level labels too wide for their cells are turned; the category axis
// leaf must reach past the longest turned label before the group labels
// start, and stacked groups that fit read their labels across.
TEST_F(Report, TurnedLevelLabelsLeaveRoomForTheGroupLabels) {
    make({"shop", "fruit", "y"}, {{"north", "pineapple", "4"}, {"north", "apple", "2"}, {"south", "pineapple", "3"},
                                  {"south", "apple", "6"}, {"east", "pineapple", "1"}, {"east", "apple", "2"},
                                  {"west", "pineapple", "5"}, {"west", "apple", "7"}, {"north", "kiwi", "1"}});
    ASSERT_EQ(launch({var("shop"), var("fruit")}, {var("y")}), 0);
    ASSERT_NE(c, nullptr);
    layout();
    Rect frame = dspNodeRect(c->vars[0].vFrame), cat = dspNodeRect(c->vars[0].vCatLeaf);
    int32_t unit = nomAxisUnitWidth(&c->catAxis, frame.right - frame.left);
    Str255 s;
    pstr("pineapple", s);
    ASSERT_GE(StringWidth(s), unit);  // the labels turn
    int32_t h = dspTextLineHeight(dspStyleText);
    // Tick, the turned label, a line, the group labels' line, the title.
    EXPECT_GE(cat.bottom - cat.top, drawTextTurnedLength(s) + 2 * h);
    EXPECT_GE(cat.bottom - cat.top, nomAxisLabelRoom(&c->catAxis, frame.right - frame.left, false));

    Rect room = *docContentRect(report);
    ASSERT_EQ(chartDoMenuItem(c, &room, 10, 1), 2);  // stack bars
    layout();
    frame = dspNodeRect(c->vars[0].vFrame);
    int32_t start, span = nomAxisLevelSpan(&c->catAxis, frame.right - frame.left, 0, &start);
    pstr("north", s);
    EXPECT_GT(nomAxisUnitWidth(&c->catAxis, frame.right - frame.left), StringWidth(s));
    EXPECT_GT(span, StringWidth(s));
}

}  // namespace
}  // namespace charttest

namespace charttest {
namespace {

// The legend of an overlaid chart, vertical or horizontal, shows inside the
// window beside the plots it was made for.
TEST_F(Report, OverlaidPlotsLeaveTheLegendRoomInTheWindow) {
    make({"region", "sales", "costs"},
         {{"Alpha", "12", "8"}, {"Beta", "7", "10"}, {"Gamma", "-3", "2"}, {"Delta", "9", "-5"}, {"Epsilon", "4", "6"}});
    ASSERT_EQ(launch({var("region")}, {var("sales"), var("costs")}), 0);
    ASSERT_NE(c, nullptr);
    Rect content = *docContentRect(report);
    for (int item : {9, 2}) {  // overlay, then horizontal
        Rect room = content;
        ASSERT_EQ(chartDoMenuItem(c, &room, item, 1), 2) << item;
        layout();
        ASSERT_TRUE(c->legendRight) << item;
        Rect legend = dspNodeRect(c->legendRightNode), frame = dspNodeRect(item == 9 ? c->vOverlayFrame : c->hOverlayFrame);
        EXPECT_LE(legend.right, content.right) << item;
        EXPECT_LE(frame.right, legend.left) << item;
    }
}

// Pies hold the cell count negative without gaps: each group is one
// position, so the category leaf under them can name the groups.
TEST_F(Report, PiesMakeEachGroupOnePosition) {
    load("hand.txt");
    ASSERT_EQ(launch({var("shop"), var("fruit")}, {var("y")}), 0);
    ASSERT_NE(c, nullptr);
    Rect room = *docContentRect(report);
    ASSERT_EQ(chartDoMenuItem(c, &room, 3, 1), 2);
    EXPECT_LT(c->catAxis.cellCount, 0);
    EXPECT_EQ(c->catAxis.divisor, 1);
    int32_t start = 0;
    EXPECT_EQ(nomAxisCellSpan(&c->catAxis, 300, 0, &start), 300);
}

}  // namespace
}  // namespace charttest

namespace charttest {
namespace {

// In a stacked chart a selected or labelled row redraws its cell, and the
// level's legend entry when the row is the level's first cell; excluding
// a row redraws nothing.
TEST_F(Report, SelectingARowRedrawsItsCellAndItsLegendEntry) {
    load("hand.txt");
    ASSERT_EQ(launch({var("shop"), var("fruit")}, {var("y")}), 0);
    ASSERT_NE(c, nullptr);
    Rect room = *docContentRect(report);
    ASSERT_EQ(chartDoMenuItem(c, &room, 10, 1), 2);  // stack bars: a legend of the levels
    layout();
    ASSERT_TRUE(c->legendBelow || c->legendRight);
    struct {
        const char *what;
        int32_t row;
        uint16_t state;
        int32_t redrawn;
    } cases[] = {{"select north's apple", 1, rsSelected, 2}, {"select south's plum", 5, rsSelected, 1},
                 {"label north's pear", 0, rsLabelled, 2}, {"exclude east's apple", 7, rsExcluded, 0}};
    for (auto &e : cases) {
        rowStateClearAll(t);
        c->redrawCount = 0;
        rowStateSetOne(t, e.row, e.state);
        EXPECT_EQ(c->redrawCount, e.redrawn) << e.what;
    }
}

}  // namespace
}  // namespace charttest

namespace charttest {
namespace {

// A Y with no category: each row is a cell, and the levels pop-up's label
// names no column.
TEST_F(Report, NoCategoryMakesEachRowACell) {
    make({"a"}, {{"3"}, {"5"}, {"2"}, {"7"}});
    ASSERT_EQ(launch({}, {var("a")}), 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(chartLevelCount(c), 4);
    EXPECT_EQ(c->outlineLabel[0], 0);
    EXPECT_NE(c->vars[0].vFrame, nullptr);
    EXPECT_EQ(chartRecompute(c), 0);  // nothing left for the first drawing to put off
    layout();
    std::string text = copyText(report->root);
    EXPECT_EQ(text.find("Levels of"), std::string::npos) << text;
    EXPECT_EQ(c->vars[0].maximum, 7);
    // Rows deleted: the next drawing counts the rows again.
    rowStateSetOne(t, 0, rsSelected);
    SmdRowRanges *rr = smdCutSelectedRows(t);
    ASSERT_NE(rr, nullptr);
    ASSERT_EQ(smdDeleteOrRestoreRows(t, rr, -1), 1);
    smdRowRangesFree(rr);
    EXPECT_EQ(chartRecompute(c), 1);
    EXPECT_EQ(chartLevelCount(c), 3);
    layout();
}

}  // namespace
}  // namespace charttest

namespace charttest {
namespace {

// An edit that makes two rows share a category is only found when the
// next drawing rebuilds the map. A note shown from inside that drawing
// would draw the chart again before the map is whole, and again: the
// drawing says nothing and shows the last row of the shared cell, and the
// next idle turn shows the note, once.
TEST_F(Report, AnEditThatRepeatsACategoryNotesItAfterTheDrawing) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 12; i++) rows.push_back({"k" + std::to_string(i), std::to_string(i + 1)});
    make({"x", "y"}, rows);
    ASSERT_EQ(launch({var("x")}, {var("y")}), 0);
    ASSERT_NE(c, nullptr);
    layout();
    int32_t alerts = answeringAlerts([&] {
        ASSERT_EQ(smdVarSetCellText(t, var("x"), 1, PSTR("k0")), 1);
        hostSetSysFlags(hostFlagPaletteLoaded);  // an alert then redraws the front window, as the program's do
        WindowPtr w = report->window->header.window;
        SelectWindow(w);
        winInvalPort(w);
        winUpdateNow(w);
        winUpdateNow(w);  // the idle redraw the first drawing asked for
    });
    EXPECT_EQ(alerts, 0);
    ASSERT_EQ(chartLevelCount(c), 11);
    EXPECT_EQ(c->cellMap[0], 1);  // the later row of k0
    EXPECT_EQ(c->cellMap[1], 2);
    EXPECT_FALSE(c->dirty & (chartDirtyOuter | chartDirtyInner));
    alerts = answeringAlerts([&] {
        for (int turn = 0; turn < 4; turn++) appRunIdleHandlers();
    });
    EXPECT_EQ(alerts, 1);
    std::string note((const char *)alertLast()->text[0] + 1, alertLast()->text[0][0]);
    EXPECT_NE(note.find("the chart shows the last row of each"), std::string::npos) << note;
    // Drawings that rebuild nothing say nothing again.
    alerts = answeringAlerts([&] {
        WindowPtr w = report->window->header.window;
        winInvalPort(w);
        winUpdateNow(w);
        for (int turn = 0; turn < 4; turn++) appRunIdleHandlers();
    });
    EXPECT_EQ(alerts, 0);
}

}  // namespace
}  // namespace charttest

namespace charttest {
namespace {

// A move changes which row first shows each level and group: the next
// drawing rebuilds the map, as after a deletion.
TEST_F(Report, MovedRowsRebuildTheCellMapAtTheNextDrawing) {
    make({"g", "k", "a"}, {{"x", "p", "1"}, {"y", "q", "2"}, {"x", "q", "3"}, {"y", "p", "4"}});
    ASSERT_EQ(launch({var("g"), var("k")}, {var("a")}), 0);
    ASSERT_NE(c, nullptr);
    rowStateSetOne(t, 0, rsSelected);
    ASSERT_EQ(smdMoveSelectedRows(t, -1), 1);  // y q, x q, y p, x p
    EXPECT_EQ(chartRecompute(c), 1);
    std::vector<std::string> levels, groups;
    for (int32_t i = 0; i < chartLevelCount(c); i++) levels.push_back(cellText(t, chartInner(c), c->levelFirstRows[i]));
    for (int32_t i = 0; i < chartGroupCount(c); i++) groups.push_back(cellText(t, chartOuter(c), c->groupFirstRows[i]));
    EXPECT_EQ(levels, (std::vector<std::string>{"q", "p"}));
    EXPECT_EQ(groups, (std::vector<std::string>{"y", "x"}));
    // In group x, q is row 1 now and p the moved row 3.
    EXPECT_EQ(c->cellMap[0 + 1 * 2], 1);
    EXPECT_EQ(c->cellMap[1 + 1 * 2], 3);
}

}  // namespace
}  // namespace charttest

namespace charttest {
namespace {

// Every category emptied by edits: the drawing says nothing and draws no
// chart, and tries again at each drawing until a category comes back.
TEST_F(Report, EditsThatEmptyEveryCategoryDrawNothingQuietly) {
    make({"x", "y"}, {{"p", "1"}, {"q", "2"}, {"r", "3"}});
    ASSERT_EQ(launch({var("x")}, {var("y")}), 0);
    ASSERT_NE(c, nullptr);
    layout();
    hostSetSysFlags(hostFlagPaletteLoaded);
    WindowPtr w = report->window->header.window;
    SelectWindow(w);
    int32_t alerts = answeringAlerts([&] {
        for (int32_t r = 0; r < 3; r++) ASSERT_EQ(smdVarSetCellText(t, var("x"), r, PSTR("")), 1);
        winInvalPort(w);
        winUpdateNow(w);
        winUpdateNow(w);
    });
    EXPECT_EQ(alerts, 0);
    EXPECT_TRUE(c->dirty & chartDirtyInner);
    EXPECT_EQ(chartRecompute(c), -1);
    ASSERT_EQ(smdVarSetCellText(t, var("x"), 1, PSTR("s")), 1);
    EXPECT_EQ(chartRecompute(c), 1);
    ASSERT_EQ(chartLevelCount(c), 1);
    EXPECT_EQ(c->cellMap[0], 1);
}

}  // namespace
}  // namespace charttest

namespace charttest {
namespace {

// Rows appended past what a category axis holds, in a chart of rows without
// a category: the drawing says nothing and draws no chart.
TEST_F(Report, RowsAppendedPastTheAxisLimitDrawNothingQuietly) {
    make({"a"}, {{"3"}, {"5"}});
    ASSERT_EQ(launch({}, {var("a")}), 0);
    ASSERT_NE(c, nullptr);
    layout();
    hostSetSysFlags(hostFlagPaletteLoaded);
    WindowPtr w = report->window->header.window;
    SelectWindow(w);
    int32_t alerts = answeringAlerts([&] {
        ASSERT_EQ(smdAppendRows(t, 32767), 1);
        winInvalPort(w);
        winUpdateNow(w);
        winUpdateNow(w);
    });
    EXPECT_EQ(alerts, 0);
    EXPECT_EQ(chartRecompute(c), -1);
    EXPECT_EQ(chartLevelCount(c), 2);
}

}  // namespace
}  // namespace charttest
