// The Pareto plot: cause sums against R (weighted, by two classifications),
// the order of the bars, the levels and limits, the rows that count, the
// axes, the bar and pie geometry, the labels, clicks that select causes
// (never rows), the cause menu's operations and the options menu.
#include "quality/pareto/tests/parfixture.h"
#include "table/smdlisten.h"

#include "display/color.h"
#include "shell/appstate.h"
#include "host/services.h"

namespace partest {
namespace {

TEST_F(Pareto, WeightedCausesMatchR) {
    load("insects.txt");
    launch(var("spray"), {}, var("count"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(report->kind, kitFourCC("vxpa"));
    EXPECT_EQ(labels(), ref("insects.levels"));
    std::vector<double> want = refNum("insects.values"), got = values();
    ASSERT_EQ(got.size(), want.size());
    double total = paretoDisplaySums(p, 0)[1], running = 0;
    std::vector<double> cum = refNum("insects.cum");
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_DOUBLE_EQ(got[i], want[i]) << i;
        running += got[i];
        EXPECT_NEAR(100 * running / total, cum[i], 1e-12) << i;
    }
    EXPECT_EQ(paretoDisplaySums(p, 0)[0], refNum("insects.N")[0]);
    // Weighted: the count axis is titled with the cause column's name.
    EXPECT_NE(S(p->countTitle).find("spray"), std::string::npos);
}

TEST_F(Pareto, TwoClassificationsMatchRCellByCell) {
    load("mtcars.txt");
    launch(var("carb"), {var("vs"), var("am")});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->nV, 2);
    EXPECT_EQ(p->nH, 2);
    EXPECT_EQ(labels(), ref("mtcars.order"));  // by the first cell (vs 0, am 0)
    const char *cells[4] = {"00", "01", "10", "11"};
    for (int32_t k = 0; k < 4; k++) {
        std::vector<double> want = refNum(std::string("mtcars.cell.") + cells[k]);
        EXPECT_EQ(values(k), want) << cells[k];
        EXPECT_EQ(paretoDisplaySums(p, k)[0], refNum(std::string("mtcars.N.") + cells[k])[0]) << cells[k];
    }
}

TEST_F(Pareto, EqualValuesKeepTheOrderOfTheLevels) {
    struct {
        std::vector<double> values;
        std::vector<int16_t> order;
    } cases[] = {
        {{5, 9, 9}, {1, 2, 0}},
        {{0, 0, 0}, {0, 1, 2}},
        {{1, 2, 3, 4, 5, 6, 7}, {6, 5, 4, 3, 2, 1, 0}},
        {{3, 1, 3, 1, 3}, {0, 2, 4, 1, 3}},
    };
    for (auto &c : cases) {
        std::vector<int16_t> order(c.values.size());
        for (size_t i = 0; i < order.size(); i++) order[i] = int16_t(i);
        paretoSortCauses(c.values.data(), order.data(), int32_t(order.size()));
        EXPECT_EQ(order, c.order);
    }
}

TEST_F(Pareto, CausesABAndCGiveBCA) {
    make({"c", "n"}, {{"A", "5"}, {"B", "9"}, {"C", "9"}});
    launch(var("c"), {}, nullptr, var("n"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(labels(), (std::vector<std::string>{"B", "C", "A"}));
}

TEST_F(Pareto, LevelLimitsOfCausesAndClassifications) {
    struct {
        int32_t causes, levels;
        bool made;
        const char *limit;
    } cases[] = {{100, 1, true, ""}, {101, 1, false, "100"}, {3, 30, true, ""}, {3, 31, false, "30"}};
    for (auto &c : cases) {
        std::vector<std::vector<std::string>> rows;
        int32_t n = c.causes > c.levels ? c.causes : c.levels;
        for (int32_t i = 0; i < n; i++)
            rows.push_back({"c" + std::to_string(i % c.causes), "g" + std::to_string(i % c.levels)});
        if (t) TearDown(), SetUp();
        make({"cause", "group"}, rows);
        launch(var("cause"), {var("group")});
        EXPECT_EQ(p != nullptr, c.made) << c.causes << " " << c.levels;
        if (!c.made) {
            std::string text = lastAlert();
            EXPECT_NE(text.find(std::string("at most ") + c.limit), std::string::npos) << text;
            EXPECT_NE(text.find(c.causes > 100 ? "cause" : "group"), std::string::npos) << text;
        }
    }
}

TEST_F(Pareto, RowsThatCount) {
    // Frequencies truncate; a missing frequency or weight, a missing cause
    // or an excluded row counts nowhere (N included); a missing class value
    // is a level whose cell stays empty.
    make({"cause", "f", "w", "g"}, {{"a", "2.9", "1", "x"},
                                     {"a", "", "1", "x"},
                                     {"b", "1", "", "x"},
                                     {"b", "3", "2", "x"},
                                     {"", "1", "1", "x"},
                                     {"c", "1", "5", "x"},
                                     {"a", "1", "1", ""}});
    rowStateSetOne(t, 5, rsExcluded);
    launch(var("cause"), {var("g")}, var("w"), var("f"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->nCauses, 2);  // c's only row is excluded: no bar
    EXPECT_EQ(p->nH, 2);       // the missing class value and x
    const double *x = paretoDisplaySums(p, 1);
    EXPECT_EQ(x[0], 2 + 3);         // N: frequency 2 (of 2.9) and 3
    EXPECT_EQ(x[2 + 0], 2.0);       // a: 2 x 1
    EXPECT_EQ(x[2 + 1], 6.0);       // b: 3 x 2
    EXPECT_EQ(paretoDisplaySums(p, 0)[1], 0.0);  // the missing level's cell
}

// A negative weight or frequency is no count: the row is left out as a
// missing one is (by hand: a 3, c 1, N 2), so no cause passes 100 %.
TEST_F(Pareto, NegativeCountsAreLeftOut) {
    make({"cause", "f", "w"}, {{"a", "1", "3"}, {"b", "1", "-2"}, {"c", "1", "1"}, {"c", "-2", "1"}});
    launch(var("cause"), {}, var("w"), var("f"));
    ASSERT_NE(p, nullptr);
    const double *x = paretoDisplaySums(p, 0);
    EXPECT_EQ(x[0], 2);  // N
    EXPECT_EQ(x[1], 4);  // the total
    for (int32_t c = 0; c < p->nCauses; c++) EXPECT_GE(x[2 + c], 0) << c;
}

// A cause column with no usable value makes no plot and says that no row
// is usable (not that memory ran out).
TEST_F(Pareto, NoUsableCauseSaysSo) {
    make({"cause", "w"}, {{"", "1"}, {"", "2"}});
    int32_t before = alertLast()->count;
    TDAnswer("alert", 1);
    launch(var("cause"), {}, var("w"));
    TDReset();
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(alertLast()->count - before, 1);
    Str255 want;
    GetIndString(want, 24001, 8);
    EXPECT_EQ(std::string((const char *)alertLast()->text[0] + 1, alertLast()->text[0][0]),
              std::string((const char *)want + 1, want[0]));
}

// A cause counts when any of its rows is not excluded, wherever they fall
// among the cells; its label and colour come from its first row even when
// that row is excluded. Levels stay in sorted order whatever order the rows
// show them in.
TEST_F(Pareto, CausesSpreadOverCellsCountByAnyRowKept) {
    make({"cause", "g"}, {{"q", "y"}, {"p", "x"}, {"q", "x"}, {"r", "y"}, {"q", "y"}, {"r", "x"}});
    rowStateSetOne(t, 0, rsExcluded);  // q's first row, in cell y
    rowStateSetOne(t, 3, rsExcluded);  // r in y
    rowStateSetOne(t, 5, rsExcluded);  // r in x: every r row excluded
    launch(var("cause"), {var("g")});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->nCauses, 2);  // p and q; r has no row left
    EXPECT_EQ(p->nH, 2);
    EXPECT_EQ(std::string((const char *)p->hLevelText[0] + 1, p->hLevelText[0][0]), "x");
    EXPECT_EQ(std::string((const char *)p->causeLabels + 1, p->causeLabels[0]), "p");
    const double *x = paretoDisplaySums(p, 0), *y = paretoDisplaySums(p, 1);
    EXPECT_EQ(x[0], 2);  // p and q in x
    EXPECT_EQ(x[2 + 0], 1.0);
    EXPECT_EQ(x[2 + 1], 1.0);
    EXPECT_EQ(y[0], 1);  // the second q in y
    EXPECT_EQ(y[2 + 1], 1.0);
}

TEST_F(Pareto, CumulativeAxisEndsWhereTheLeftAxisEnds) {
    make({"c", "n"}, {{"a", "60"}, {"b", "30"}, {"c", "10"}});
    launch(var("c"), {}, nullptr, var("n"));
    ASSERT_NE(p, nullptr);
    auto top = [](const AxisRecord &a) { return a.orig + a.width; };
    EXPECT_DOUBLE_EQ(top(p->percentAxis), 100);
    EXPECT_DOUBLE_EQ(top(p->cumAxis), 100);
    // Count mode: a count axis to 120 over a total of 100 ends at 120 %.
    EXPECT_EQ(paretoOptionItem(p, 1, 0), 1);
    EXPECT_FALSE(p->showPercent);
    EXPECT_TRUE(p->showCountAxis);
    AxisRecord counts = p->countAxis;
    counts.orig = 0, counts.width = 120;
    axisNotify(&p->countAxis, &counts, axisChangeMax);  // the count axis rescaled by hand
    EXPECT_NEAR(top(p->cumAxis), 120, 1e-9);
    AxisRecord percent = p->percentAxis;
    percent.width = 50;
    axisNotify(&p->percentAxis, &percent, axisChangeMax);  // not shown: no change
    EXPECT_NEAR(top(p->cumAxis), 120, 1e-9);
}

TEST_F(Pareto, BarsAndCurveOfSixThreeAndOne) {
    make({"c", "n"}, {{"a", "6"}, {"b", "3"}, {"c", "1"}});
    launch(var("c"), {}, nullptr, var("n"));
    ASSERT_NE(p, nullptr);
    Rect frame{0, 0, 200, 300};
    int16_t tops[3], curve[3];
    EXPECT_EQ(paretoBarGeometry(p, paretoDisplaySums(p, 0), &frame, tops, curve), 100);
    double want[3] = {60, 30, 10}, cum[3] = {60, 90, 100};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(tops[i], frameValueToV(&frame, want[i], &p->percentAxis)) << i;
        EXPECT_EQ(curve[i], frameValueToV(&frame, cum[i], &p->cumAxis)) << i;
    }
    // A cell whose total is 0 draws nothing: its geometry is empty.
    double empty[5] = {0, 0, 0, 0, 0};
    EXPECT_EQ(paretoBarGeometry(p, empty, &frame, tops, curve), 0);
}

TEST_F(Pareto, PieSquareAndBarLabelPlaces) {
    Rect r{0, 0, 200, 300};
    Point c;
    int32_t lh = dspTextLineHeight(dspStyleText);
    int32_t radius = paretoPieRect(&r, &c);
    EXPECT_EQ(r.right - r.left, 200 - 3 * lh);
    EXPECT_EQ(radius, (200 - 3 * lh) / 2);
    EXPECT_EQ(c.h, 150);
    EXPECT_EQ(c.v, 100);
    // A label that would rise above the frame is drawn just inside its top.
    Rect frame{10, 0, 210, 100}, high{12, 20, 210, 40}, low{100, 20, 210, 40};
    EXPECT_EQ(paretoBarLabelPoint(PSTR("x"), &high, &frame, 9).v, 10 + 9);
    EXPECT_EQ(paretoBarLabelPoint(PSTR("x"), &low, &frame, 9).v, 98);
    EXPECT_GE(paretoBarLabelPoint(PSTR("a very long label"), &low, &frame, 9).h, frame.left);
}

// Cause labels wider than a bar stand turned in the strip under the cells,
// each whole: the strip is as long as the longest label drawn (turned
// text, or a letter a line without it), and the first one is not cut at
// the strip's left. The count "N=" stays clear of the cumulative curve.
TEST_F(Pareto, TurnedCauseLabelsStayWholeInTheirStrip) {
    make({"depth", "n"},
         {{"0-39 km", "9"}, {"40-79 km", "7"}, {"80-119 km", "5"}, {"120-159 km", "3"}, {"160-199 km", "1"}});
    for (bool turned : {false, true}) {
        SCOPED_TRACE(turned);
        if (turned) hostSetSysFlags(0x20000);
        else hostClearSysFlags(0x20000);
        while (docCount() > 0) docClose(&((DocRecord *)docLast())->window->header, 0);
        launch(var("depth"), {}, nullptr, var("n"));
        ASSERT_NE(p, nullptr);
        SetGWorld(gw, nullptr);
        clear();
        // A label wider than the widest bar the layout makes (40) turns
        // them all; drawn over bars 12 wide, near the narrowest.
        const int16_t left = 40, top = 20, bar = 12;
        Rect strip{top, left, int16_t(top + p->labelStrip), int16_t(left + bar * p->nShown)};
        ASSERT_GT(paretoWidestLabel(p), 40);
        dspSetTextStyle(dspStyleText);  // as the report draws its strips
        paretoCauseLabelsDraw(&strip, 0, intptr_t(p));
        int outside = 0;
        std::vector<int> perBar(size_t(p->nShown));
        for (int v = 0; v < 400; v++)
            for (int h = 0; h < 600; h++) {
                if (at(h, v) == 0xFFFFFF) continue;
                Point pt{int16_t(v), int16_t(h)};
                if (!PtInRect(pt, &strip)) outside++;
                else perBar[size_t((h - left) / bar)]++;
            }
        EXPECT_EQ(outside, 0) << ascii(0, 0, 250, top + p->labelStrip + 20);
        for (int i = 0; i < p->nShown; i++) EXPECT_GT(perBar[size_t(i)], 10) << i;
    }
    hostClearSysFlags(0x20000);
}

TEST_F(Pareto, CombinedGroupsAreNumbered) {
    Str255 first, second;
    paretoGroupLabel(first, 1);
    paretoGroupLabel(second, 2);
    EXPECT_EQ(S(second), S(first).substr(0, S(first).size()) + "2");
    EXPECT_EQ(S(first).find('%'), std::string::npos);
}

struct Causes : Pareto {
    // Five causes of values 50, 40, 30, 20, 10 (bars 1..5 in that order),
    // in two horizontal cells.
    void SetUp() override {
        Pareto::SetUp();
        make({"c", "n", "g"}, {{"e", "10", "x"},
                               {"d", "20", "x"},
                               {"c", "30", "x"},
                               {"b", "40", "x"},
                               {"a", "50", "x"},
                               {"a", "1", "y"},
                               {"b", "2", "y"},
                               {"e", "3", "y"}});
        launch(var("c"), {var("g")}, nullptr, var("n"));
        ASSERT_NE(p, nullptr);
    }
    void select(std::vector<int32_t> positions) {
        int16_t states[paretoMaxCauses];
        paretoSelectPosition(p, -1, 0, states);
        for (int32_t i : positions) paretoSelectPosition(p, i, 2, states);
    }
    std::vector<int> selected() {
        std::vector<int> v;
        for (int32_t i = 0; i < p->nShown; i++)
            if (p->causeStyle[p->causeOrder[i]] & 1) v.push_back(i + 1);
        return v;
    }
    std::vector<int> adjust() {
        uint8_t s[8];
        paretoCauseMenuAdjust(nullptr, p, s);
        return std::vector<int>(s + 1, s + 8);
    }
};

TEST_F(Causes, ClicksSelectCausesInEveryCellAndLeaveRowsAlone) {
    ASSERT_EQ(labels(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    Rect frame{0, 0, 200, 250};
    int16_t tops[5];
    paretoBarGeometry(p, paretoDisplaySums(p, 0), &frame, tops, nullptr);
    static EventRecord ev;
    auto click = [&](int32_t bar, int16_t mods) {
        ev = EventRecord{};
        ev.what = mouseDown;
        ev.modifiers = uint16_t(mods);
        appSetEventRecord(&ev);
        Point pt{int16_t(frame.bottom - 2), int16_t(bar * 50 + 25)};
        return paretoCellClick(pt, &frame, 0, intptr_t(p));
    };
    EXPECT_EQ(click(1, 0), 2);
    EXPECT_EQ(selected(), (std::vector<int>{2}));
    EXPECT_EQ(click(3, shiftKey), 2);  // extends from bar 2 to bar 4
    EXPECT_EQ(selected(), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(click(2, cmdKey), 2);  // toggles bar 3 only
    EXPECT_EQ(selected(), (std::vector<int>{2, 4}));
    // Beside every bar: above the shortest bar's top, at the right end.
    ev.modifiers = 0;
    Point beside{int16_t(tops[4] - 20), int16_t(4 * 50 + 25)};
    EXPECT_EQ(paretoCellClick(beside, &frame, 0, intptr_t(p)), 2);
    EXPECT_TRUE(selected().empty());
    appSetEventRecord(nullptr);
    const uint16_t *rs = smdGetRowStates(t);
    for (int32_t r = 0; r < smdGetRowCount(t) && rs; r++) EXPECT_FALSE(rs[r] & rsSelected) << r;
}

TEST_F(Causes, MenuStatesFollowTheSelection) {
    select({});
    EXPECT_EQ(adjust(), (std::vector<int>{4, 4, 4, 4, 4, 4, 4}));
    select({0});
    EXPECT_EQ(adjust(), (std::vector<int>{4, 4, 4, 0, 0, 0, 0}));
    select({1, 4});
    EXPECT_EQ(adjust(), (std::vector<int>{0, 4, 0, 0, 0, 0, 0}));
    select({4});  // the last bar: nothing to combine, nowhere further back
    EXPECT_EQ(adjust(), (std::vector<int>{4, 4, 0, 4, 0, 0, 0}));
}

TEST_F(Causes, CombineFoldsLaterBarsIntoTheFirstAndSeparateRestoresThem) {
    select({0, 3});
    paretoCauseMenuItem(p, nullptr, 1, 79);
    EXPECT_EQ(p->nShown, 4);
    Str255 group;
    paretoGroupLabel(group, 1);
    EXPECT_EQ(labels(), (std::vector<std::string>{S(group), "b", "c", "e"}));
    EXPECT_EQ(values(0), (std::vector<double>{70, 40, 30, 10}));
    EXPECT_EQ(values(1), (std::vector<double>{1, 2, 0, 3}));
    // Fold a third cause into the group, then split all three.
    select({0, 2});
    paretoCauseMenuItem(p, nullptr, 1, 79);
    EXPECT_EQ(values(0), (std::vector<double>{100, 40, 10}));
    EXPECT_EQ(p->groupSize[0], 3);
    select({0});
    EXPECT_EQ(adjust()[1], 0);  // separate
    paretoCauseMenuItem(p, nullptr, 2, 79);
    EXPECT_EQ(p->nShown, 5);
    EXPECT_EQ(labels(), (std::vector<std::string>{"a", "d", "c", "b", "e"}));
    EXPECT_EQ(values(0), (std::vector<double>{50, 20, 30, 40, 10}));
    EXPECT_EQ(values(1), (std::vector<double>{1, 0, 0, 2, 3}));
}

TEST_F(Causes, CombiningAGroupIntoAnotherCarriesItsMembers) {
    select({3, 4});  // d and e
    paretoCauseMenuItem(p, nullptr, 1, 79);
    select({0, 1});  // a and b
    paretoCauseMenuItem(p, nullptr, 1, 79);
    EXPECT_EQ(values(0), (std::vector<double>{90, 30, 30}));
    select({0, 2});  // the a+b group and the d+e group
    paretoCauseMenuItem(p, nullptr, 1, 79);
    EXPECT_EQ(p->nShown, 2);
    EXPECT_EQ(values(0), (std::vector<double>{120, 30}));
    EXPECT_EQ(values(1), (std::vector<double>{6, 0}));
    select({0});
    paretoCauseMenuItem(p, nullptr, 2, 79);
    EXPECT_EQ(p->nShown, 5);
    EXPECT_EQ(values(0), (std::vector<double>{50, 40, 20, 10, 30}));
}

TEST_F(Causes, MovingSelectedBarsKeepsTheOrderWithinEachPart) {
    select({1, 3});
    paretoCauseMenuItem(p, nullptr, 3, 79);
    EXPECT_EQ(labels(), (std::vector<std::string>{"b", "d", "a", "c", "e"}));
    paretoCauseMenuItem(p, nullptr, 4, 79);
    EXPECT_EQ(labels(), (std::vector<std::string>{"a", "c", "e", "b", "d"}));
}

TEST_F(Causes, LabelsTurnOnTogetherThenOff) {
    p->causeStyle[p->causeOrder[0]] |= rsLabelled;
    select({0, 1});
    paretoCauseMenuItem(p, nullptr, 7, 79);
    EXPECT_TRUE(p->causeStyle[p->causeOrder[0]] & rsLabelled);
    EXPECT_TRUE(p->causeStyle[p->causeOrder[1]] & rsLabelled);
    paretoCauseMenuItem(p, nullptr, 7, 79);
    EXPECT_FALSE(p->causeStyle[p->causeOrder[0]] & rsLabelled);
    EXPECT_FALSE(p->causeStyle[p->causeOrder[1]] & rsLabelled);
}

TEST_F(Causes, ColourAndPatternAreKeptApart) {
    select({1});
    int32_t c = p->causeOrder[1];
    paretoCauseMenuItem(p, nullptr, 20, 49);  // a colour number past 15
    uint32_t colour = (p->causeStyle[c] & rsColor) >> 8;
    EXPECT_EQ(int32_t(colour), clrPaletteEntry(19) & 0x7F);
    EXPECT_EQ(p->causePattern[c], 0);  // no pattern came with it
    paretoCauseMenuItem(p, nullptr, 5, 48);
    EXPECT_EQ(p->causePattern[c], 4);
    EXPECT_EQ((p->causeStyle[c] & rsColor) >> 8, colour);  // the colour stays
    EXPECT_EQ(selected(), (std::vector<int>{2}));          // and so does the selection
    int32_t other = p->causeOrder[0];
    EXPECT_EQ(p->causePattern[other], 0);
}

TEST_F(Pareto, OptionsMenuStatesAndArrangements) {
    make({"c", "g"}, {{"a", "x"}, {"b", "y"}, {"a", "z"}});
    launch(var("c"), {var("g")});
    ASSERT_NE(p, nullptr);
    uint8_t s[16];
    paretoOptionStates(p, s);
    //                                 1  2  3  4  5  6  7  8  9 10 11 12 13 14
    EXPECT_EQ(std::vector<int>(s + 1, s + 15), (std::vector<int>{1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 4, 0, 0, 1}));
    ASSERT_NE(p->cells[0].sideFrame, nullptr);
    ASSERT_NE(p->cells[0].stackFrame, nullptr);
    EXPECT_EQ(paretoOptionItem(p, 3, 0), 1);  // three cells in a column
    EXPECT_TRUE(p->stacked && !p->sideBySide);
    EXPECT_EQ(paretoOptionItem(p, 2, 0), 1);  // pies: the legend replaces the labels
    EXPECT_TRUE(!p->barMode && p->showLegend && !p->showCauseLabels);
    paretoOptionStates(p, s);
    for (int item : {5, 6, 7, 8}) EXPECT_EQ(s[item], 4) << item;
    EXPECT_EQ(paretoOptionItem(p, 5, 0), 0);  // disabled in pie mode
    EXPECT_EQ(paretoOptionItem(p, 14, 0), 2);  // N: only the cells
    EXPECT_FALSE(p->showN);
}

// The labels and the cause menu read the role columns again: while the
// plot exists their deletion is refused.
TEST_F(Pareto, RoleColumnsAreRefusedDeletion) {
    load("insects.txt");
    launch(var("spray"), {}, var("count"));
    ASSERT_NE(p, nullptr);
    for (const char *name : {"spray", "count"}) {
        TDAnswer("alert", 1);
        int32_t before = alertLast()->count;
        EXPECT_EQ(smdVarBroadcastUp(var(name), 2), 0) << name;
        TDReset();
        EXPECT_EQ(alertLast()->count - before, 1) << name;
    }
}

}  // namespace
}  // namespace partest

namespace partest {
namespace {

// A bar's label is the label column's text of its cause's first row, that
// row followed where rows moved; a deleted first row leaves the value.
TEST_F(Pareto, BarLabelsFollowTheirRows) {
    make({"c", "who"}, {{"A", "ann"}, {"B", "bob"}, {"A", "cy"}, {"C", "dee"}});
    smdVarSetRole(t, var("who"), smdRoleLabel);
    launch(var("c"));
    ASSERT_NE(p, nullptr);
    auto label = [&](int32_t cause) {
        Str255 s;
        paretoCauseLabel(p, 0, cause, 2, 0, s);
        return S(s);
    };
    EXPECT_EQ(label(0), "ann");  // A's first row
    rowStateSetOne(t, 0, rsSelected);
    ASSERT_EQ(smdMoveSelectedRows(t, -1), 1);
    EXPECT_EQ(label(0), "ann");
    EXPECT_EQ(label(1), "bob");
    rowStateSetOne(t, 3, rsSelected);  // ann, now last
    SmdRowRanges *cut = smdCutSelectedRows(t);
    ASSERT_NE(cut, nullptr);
    ASSERT_EQ(smdDeleteOrRestoreRows(t, cut, -1), 1);
    smdRowRangesFree(cut);
    EXPECT_EQ(label(0), "2");
}

}  // namespace
}  // namespace partest
