// The overlay plot: scales and X order of airquality's Ozone and Temp
// against Day against R (data/refs.R), positions of missing values, the
// hand-over of a non-numeric X to the Chart platform, menu states, and
// which row-state changes redraw a marker or the whole frame.
#include "graphs/chart/tests/chartfixture.h"

#include "graphs/overlay/plot.h"
#include "shell/scwind.h"

namespace charttest {
namespace {

struct Plot : TableTest {
    PlotRecord *p = nullptr;
    DocRecord *report = nullptr;
    void SetUp() override {
        TableTest::SetUp();
        if (!winClassOfKind(winKindReport)) winRegisterReport();
    }
    int32_t launch(SmdVar *x, std::vector<SmdVar *> ys, uint8_t options = 0) {
        SmdRoles r{};
        r.xCount = x ? 1 : 0;
        r.xList = &x;
        r.yCount = int32_t(ys.size());
        r.yList = ys.data();
        uint8_t opts[8] = {options};
        int32_t before = docCount(), out = 0;
        int32_t rc = plotStart(t, &r, opts, &out);
        if (docCount() > before) report = docLast();
        p = report && report->kind == kitFourCC("vxop") ? plotOf(report) : nullptr;
        return rc;
    }
};

TEST_F(Plot, AirqualityScalesAndXOrderMatchR) {
    load("airquality.txt");
    ASSERT_EQ(launch(var("Day"), {var("Ozone"), var("Temp")}, plotLaunchXOrder), 0);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->overlaid && !p->separate);
    std::vector<double> day = refNum("day_range"), ozone = refNum("ozone_range"), temp = refNum("temp_range"),
                        common = refNum("common_range");
    EXPECT_EQ(p->xAxis.dataMin, day[0]);
    EXPECT_EQ(p->xAxis.dataMax, day[1]);
    EXPECT_EQ(p->series[0].axis.dataMin, ozone[0]);
    EXPECT_EQ(p->series[0].axis.dataMax, ozone[1]);
    EXPECT_EQ(p->series[1].axis.dataMin, temp[0]);
    EXPECT_EQ(p->series[1].axis.dataMax, temp[1]);
    EXPECT_EQ(p->yAxis.dataMin, common[0]);
    EXPECT_EQ(p->yAxis.dataMax, common[1]);
    std::vector<double> order = refNum("x_order");
    ASSERT_NE(p->xOrder, nullptr);
    for (size_t k = 0; k < order.size(); k++) ASSERT_EQ(p->xOrder[k], order[k]) << k;
    // Missing Ozone cannot be drawn; Temp of the same row can.
    for (double r : refNum("ozone_missing")) {
        EXPECT_EQ(p->series[0].commonPos[int(r)], xyFractNone) << r;
        EXPECT_NE(p->series[1].commonPos[int(r)], xyFractNone) << r;
    }
}

TEST_F(Plot, OneSeriesStartsSeparateAndRowNumbersStandForX) {
    make({"y"}, {{"3"}, {"1"}, {"4"}, {"1"}, {"5"}});
    ASSERT_EQ(launch(nullptr, {var("y")}, plotLaunchXOrder), 0);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->separate);
    EXPECT_EQ(p->xOrder, nullptr);  // no X: no X order
    EXPECT_EQ(p->xAxis.dataMin, 0);
    EXPECT_EQ(p->xAxis.dataMax, 5);
    // Row r stands at r + 1.
    EXPECT_EQ(p->xPos[0], xyFract(1, 0, p->xAxis.orig, p->xAxis.width));
    EXPECT_EQ(p->xPos[4], xyFract(5, 0, p->xAxis.orig, p->xAxis.width));
}

TEST_F(Plot, NonNumericXMakesLineCharts) {
    make({"k", "a", "b"}, {{"p", "1", "2"}, {"q", "3", "4"}});
    int32_t rc = -1;
    EXPECT_EQ(answeringAlerts([&] { rc = launch(var("k"), {var("a"), var("b")}); }), 1);
    EXPECT_EQ(rc, 0);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->kind, kitFourCC("vxch"));
    Chart *c = chartOf(report);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->overlay);
    EXPECT_EQ(c->vars[0].line, 1);
}

TEST_F(Plot, NoUsableValuesAlertAndMakeNoReport) {
    struct {
        const char *what;
        std::vector<std::vector<std::string>> rows;
        uint8_t options;
    } cases[] = {
        {"no Y value", {{"1", ""}, {"2", ""}}, 0},
        {"no X value", {{"", "1"}, {"", "2"}}, 0},
        {"log Y over non-positive values", {{"1", "0"}, {"2", "-3"}}, plotLaunchLogY},
    };
    for (auto &e : cases) {
        if (t) {
            smdRemoveListeners(t, own);
            t = nullptr;
        }
        make({"x", "y"}, e.rows);
        int32_t before = docCount(), rc = 0;
        EXPECT_EQ(answeringAlerts([&] { rc = launch(var("x"), {var("y")}, e.options); }), 1) << e.what;
        EXPECT_GT(rc, 0) << e.what;
        EXPECT_EQ(docCount(), before) << e.what;
    }
}

TEST_F(Plot, PreassignedRolesKeepTheNumericYs) {
    make({"x", "a", "s"}, {{"1", "2", "u"}, {"2", "3", "v"}});
    SmdVar *x = var("x");
    SmdRoles r{};
    r.xCount = 1;
    r.xList = (SmdVar **)MEMNew(sizeof(SmdVar *), PSTR("t"));
    r.xList[0] = x;
    r.yCount = 2;
    r.yList = (SmdVar **)MEMNew(2 * sizeof(SmdVar *), PSTR("t"));
    r.yList[0] = var("a"), r.yList[1] = var("s");
    uint8_t opts[8] = {};
    EXPECT_EQ(plotLaunchDialog(t, &r, opts), 1);
    EXPECT_EQ(r.yCount, 1);
    EXPECT_EQ(r.yList[0], var("a"));
    EXPECT_EQ(opts[0], plotLaunchXOrder);
    smdRolesFree(&r);
}

TEST_F(Plot, MenuStatesAndModes) {
    make({"x", "a", "b"}, {{"1", "2", "5"}, {"2", "3", "1"}, {"3", "1", "2"}});
    ASSERT_EQ(launch(var("x"), {var("a"), var("b")}), 0);
    ASSERT_NE(p, nullptr);
    uint8_t s[9];
    plotMenuStates(p, s);
    EXPECT_EQ(std::vector<int>(s + 1, s + 8), (std::vector<int>{1, 0, 0, 0, 4, 0, 1}));
    EXPECT_EQ(plotDoMenuItem(p, 3, -1), 0);  // range bars keep the samples of lines
    EXPECT_TRUE(p->rangeBars && !p->highLow);
    EXPECT_EQ(plotDoMenuItem(p, 2, -1), 1);  // high-low lines hide them
    EXPECT_TRUE(p->highLow && !p->rangeBars);
    uint8_t ss[8];
    plotSeriesMenuStates(&p->series[0], p, ss);
    EXPECT_EQ(std::vector<int>(ss + 1, ss + 7), (std::vector<int>{1, 4, 4, 4, 2, 2}));
    EXPECT_EQ(plotDoMenuItem(p, 1, -1), 1);  // to separate frames, made now
    EXPECT_TRUE(p->separate);
    ASSERT_NE(p->series[1].frame, nullptr);
    ASSERT_NE(p->series[1].ownPos, nullptr);
    plotMenuStates(p, s);
    EXPECT_EQ(std::vector<int>(s + 1, s + 8), (std::vector<int>{0, 4, 4, 0, 1, 0, 1}));
}

TEST_F(Plot, HidingARowOfALineRedrawsItsFrameSelectingOnlyItsMarker) {
    make({"x", "a"}, {{"1", "2"}, {"2", "3"}, {"3", "1"}});
    ASSERT_EQ(launch(var("x"), {var("a")}), 0);
    ASSERT_NE(p, nullptr);
    docLayout(report, Point{0, 0}, 0);
    struct {
        const char *what;
        uint16_t state;
        int32_t frames, markers;
    } cases[] = {{"select", rsSelected, 0, 1}, {"hide", rsHidden, 1, 0}, {"exclude", rsExcluded, 0, 1}};
    for (auto &e : cases) {
        rowStateClearAll(t);
        p->frameRedraws = p->markerRedraws = 0;
        rowStateSetOne(t, 1, e.state);
        EXPECT_EQ(p->frameRedraws, e.frames) << e.what;
        EXPECT_EQ(p->markerRedraws, e.markers) << e.what;
    }
}

TEST_F(Plot, ValuesChangedWithANameChangeAreRecomputed) {
    make({"x", "a"}, {{"1", "2"}, {"2", "3"}, {"3", "1"}});
    ASSERT_EQ(launch(var("x"), {var("a")}), 0);
    ASSERT_NE(p, nullptr);
    double v = 50;
    smdVarSetValue(t, var("x"), 2, &v);
    SmdMsgVarRows m{var("x"), 0, 3};
    smdBroadcastRec(t, 14, &m);  // values of X changed
    SmdMsgVarRows n{var("x"), 0, 0};
    smdBroadcastRec(t, 12, &n);  // and its name
    EXPECT_EQ(plotRecompute(p), 1);
    EXPECT_EQ(p->xAxis.dataMax, 50);
    EXPECT_EQ(p->xPos[2], xyFract(50, 0, p->xAxis.orig, p->xAxis.width));
}

}  // namespace
}  // namespace charttest

namespace charttest {
namespace {

TEST_F(Plot, RowStatesBeforeARecomputeRedrawTheWholePlotLater) {
    make({"x", "a"}, {{"1", "2"}, {"2", "3"}, {"3", "1"}});
    ASSERT_EQ(launch(var("x"), {var("a")}), 0);
    ASSERT_NE(p, nullptr);
    docLayout(report, Point{0, 0}, 0);
    smdSetRowCount(t, 2);
    smdBroadcastRec(t, 18, nullptr);
    p->markerRedraws = 0;
    rowStateSetOne(t, 1, rsSelected);
    EXPECT_EQ(p->markerRedraws, 0);
    EXPECT_EQ(plotRecompute(p), 1);
    EXPECT_EQ(p->rowCount, 2);
}

}  // namespace
}  // namespace charttest

namespace charttest {
namespace {

// High-low lines hide the line samples; range bars, which keep straight
// lines, show them again for series drawn as lines, not as steps.
TEST_F(Plot, RangeBarsAfterHighLowShowTheSamplesOfLines) {
    make({"x", "a", "b"}, {{"1", "2", "5"}, {"2", "3", "1"}, {"3", "1", "2"}});
    ASSERT_EQ(launch(var("x"), {var("a"), var("b")}), 0);
    ASSERT_NE(p, nullptr);
    p->series[1].lineMode = plotLineStep;
    EXPECT_EQ(plotDoMenuItem(p, 2, 1), 1);
    EXPECT_FALSE(p->series[0].showLineSample || p->series[1].showLineSample);
    EXPECT_EQ(plotDoMenuItem(p, 3, 1), 1);
    EXPECT_TRUE(p->series[0].showLineSample);
    EXPECT_FALSE(p->series[1].showLineSample);
    EXPECT_EQ(plotDoMenuItem(p, 3, 0), 1);  // neither: every line shows its sample
    EXPECT_TRUE(p->series[0].showLineSample && p->series[1].showLineSample);
}

}  // namespace
}  // namespace charttest

namespace charttest {
namespace {

// A click on a point selects its row (and only it); a click far from
// every point selects nothing.
TEST_F(Plot, AClickOnAPointSelectsItsRow) {
    make({"x", "a", "b"}, {{"1", "2", "5"}, {"2", "3", "1"}, {"3", "1", "2"}});
    ASSERT_EQ(launch(var("x"), {var("a"), var("b")}), 0);
    ASSERT_NE(p, nullptr);
    docLayout(report, Point{0, 0}, 0);
    docDraw(report, &report->window->header);  // the plot learns its frame
    Rect frame = dspNodeRect(p->overlayFrame);
    struct {
        int32_t row, series;
        bool far;
        int32_t selected;
    } cases[] = {{1, 0, false, 1}, {0, 1, false, 0}, {2, 1, false, 2}, {1, 0, true, -1}};
    for (auto &e : cases) {
        rowStateClearAll(t);
        Point pt = fractToPoint(p->xPos[e.row], p->series[e.series].commonPos[e.row], &frame);
        // Points on the frame's edge are clicked just inside it, within reach.
        if (pt.h <= frame.left) pt.h = int16_t(frame.left + 2);
        if (pt.h >= frame.right) pt.h = int16_t(frame.right - 2);
        if (e.far) pt.v = int16_t(pt.v > (frame.top + frame.bottom) / 2 ? frame.top + 2 : frame.bottom - 2);
        p->overlayFrame->cls->click(p->overlayFrame, pt);
        const uint16_t *rs = smdGetRowStates(t);
        for (int32_t r = 0; r < 3; r++)
            EXPECT_EQ((rs[r] & rsSelected) != 0, r == e.selected) << "row " << e.row << " series " << e.series;
    }
}

}  // namespace
}  // namespace charttest

namespace charttest {
namespace {

// Rows moved as a block: every row's position is worked out again at the
// next drawing, as after a deletion.
TEST_F(Plot, MovedRowsTakeTheirPositionsAlong) {
    make({"x", "a"}, {{"1", "2"}, {"2", "3"}, {"3", "1"}});
    ASSERT_EQ(launch(var("x"), {var("a")}), 0);
    ASSERT_NE(p, nullptr);
    docLayout(report, Point{0, 0}, 0);
    ASSERT_NE(p->xPos, nullptr);
    std::vector<XyFract> before(p->xPos, p->xPos + 3);
    rowStateSetOne(t, 0, rsSelected);
    ASSERT_EQ(smdMoveSelectedRows(t, -1), 1);
    EXPECT_EQ(plotRecompute(p), 1);
    EXPECT_EQ(std::vector<XyFract>(p->xPos, p->xPos + 3), (std::vector<XyFract>{before[1], before[2], before[0]}));
}

}  // namespace
}  // namespace charttest
