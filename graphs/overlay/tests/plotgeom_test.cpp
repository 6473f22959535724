// The shared plot helpers: step clipping against a frame, worked out by hand
// from the corner's region, and axes scaled from one column.
#include <gtest/gtest.h>

#include <vector>

#include "display/axis.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "graphs/services.h"
#include "kit/testdriver.h"
#include "table/rowstate.h"
#include "table/smdcell.h"
#include "table/smdata.h"
#include "table/smdedit.h"

namespace {

const Rect kFrame{10, 10, 50, 90};  // top, left, bottom, right

TEST(PlotRegion, CodesAroundTheFrame) {
    struct {
        Point p;
        int16_t code;
    } cases[] = {
        {{30, 50}, 4}, {{10, 10}, 4}, {{50, 90}, 4},  // edges count as inside
        {{60, 5}, 0},  {{60, 50}, 1}, {{60, 95}, 2},  {{30, 5}, 3},
        {{30, 95}, 5}, {{5, 5}, 6},   {{5, 50}, 7},   {{5, 95}, 8},
    };
    for (auto &c : cases) EXPECT_EQ(plotRegionCode(&kFrame, c.p), c.code) << c.p.v << "," << c.p.h;
}

TEST(PlotClipSegment, StepsAgainstTheFrame) {
    struct {
        const char *what;
        Point p1, p2;
        int16_t answer;
        Point q1, q2;
    } cases[] = {
        {"inside", {30, 20}, {40, 60}, 3, {30, 20}, {40, 60}},
        {"corner on an edge", {10, 20}, {40, 90}, 3, {10, 20}, {40, 90}},
        {"below", {60, 20}, {70, 60}, 0, {60, 20}, {70, 60}},
        {"above", {5, 20}, {0, 60}, 0, {5, 20}, {0, 60}},
        {"left", {30, 0}, {40, 5}, 0, {30, 0}, {40, 5}},
        {"right", {30, 95}, {40, 100}, 0, {30, 95}, {40, 100}},
        {"corner diagonally out", {60, 20}, {30, 100}, 0, {60, 20}, {30, 100}},
        {"vertical leg across from below", {60, 20}, {0, 50}, -2, {50, 50}, {10, 50}},
        {"vertical leg across from above", {0, 20}, {60, 50}, -2, {10, 50}, {50, 50}},
        {"vertical leg into the frame", {60, 20}, {30, 50}, 2, {50, 50}, {30, 50}},
        {"horizontal leg right to left", {30, 100}, {40, 0}, -1, {30, 90}, {30, 10}},
        {"horizontal leg left to right", {30, 0}, {40, 100}, -1, {30, 10}, {30, 90}},
        {"start left of the frame", {30, 0}, {40, 50}, 3, {30, 10}, {40, 50}},
        {"end below the frame", {30, 20}, {70, 50}, -3, {30, 20}, {50, 50}},
        {"end above the frame", {30, 20}, {0, 50}, -3, {30, 20}, {10, 50}},
    };
    for (auto &c : cases) {
        Point a = c.p1, b = c.p2;
        EXPECT_EQ(plotClipSegment(&kFrame, &a, &b), c.answer) << c.what;
        EXPECT_EQ(a.v, c.q1.v) << c.what;
        EXPECT_EQ(a.h, c.q1.h) << c.what;
        EXPECT_EQ(b.v, c.q2.v) << c.what;
        EXPECT_EQ(b.h, c.q2.h) << c.what;
    }
}

struct PlotAxis : ::testing::Test {
    SmdTable *t = nullptr;
    void SetUp() override {
        TDInstall();
        MEMInit();
    }
    void TearDown() override {
        if (t) smdDispose(t);
    }
    SmdVar *column(const std::vector<double> &x) {
        if (!t) {
            t = smdNew(0, int32_t(x.size()));
            smdSetRowCount(t, int32_t(x.size()));
        }
        SmdVar *v = smdVarNew(t, PSTR("y"), 8, smdNumeric, 0, 0);
        smdAddVar(t, v, -1);
        for (size_t i = 0; i < x.size(); i++) smdVarSetValue(t, v, int32_t(i), &x[i]);
        return v;
    }
};

TEST_F(PlotAxis, RowNumbersWithoutAColumn) {
    column({1, 2, 3, 4, 5, 6, 7});
    for (int32_t type : {0, 1}) {
        AxisRecord a{};
        axisInit(&a);
        a.scaleType = type;
        ASSERT_EQ(plotAxisFromColumn(t, nullptr, &a), 1);
        EXPECT_EQ(a.dataMin, type == 1 ? 1 : 0);
        EXPECT_EQ(a.dataMax, 7);
    }
}

TEST_F(PlotAxis, ColumnRangeSkipsExcludedMissingAndNonPositiveOnLog) {
    double m = numMissingValue();
    SmdVar *y = column({-4, 0, 2.5, m, 8, 100});
    rowStateSetOne(t, 5, rsExcluded);
    AxisRecord lin{}, log{};
    axisInit(&lin);
    axisInit(&log);
    log.scaleType = 1;
    ASSERT_EQ(plotAxisFromColumn(t, y, &lin), 1);
    EXPECT_EQ(lin.dataMin, -4);
    EXPECT_EQ(lin.dataMax, 8);
    ASSERT_EQ(plotAxisFromColumn(t, y, &log), 1);
    EXPECT_EQ(log.dataMin, 2.5);
    EXPECT_EQ(log.dataMax, 8);
}

TEST_F(PlotAxis, NoUsableValueLeavesTheAxis) {
    double m = numMissingValue();
    SmdVar *y = column({0, -1, m});
    AxisRecord a{};
    axisInit(&a);
    a.scaleType = 1;
    AxisRecord before = a;
    EXPECT_EQ(plotAxisFromColumn(t, y, &a), 0);
    EXPECT_EQ(a.nbin, before.nbin);
    EXPECT_EQ(a.dataMax, before.dataMax);
    EXPECT_EQ(a.orig, before.orig);
}

}  // namespace
