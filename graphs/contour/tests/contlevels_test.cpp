// Contour levels, the range check of the dialogs, nesting and bands, and the
// contour-points table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "display/color.h"
#include "display/tests/dspfixture.h"
#include "foundation/numtext.h"
#include "graphs/contour/conteng.h"
#include "kit/testdriver.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdedit.h"

namespace {
struct Levels : dsptest::DspTest {};

tempGContParms specOf(int32_t n, double low, double step) {
    tempGContParms s{};
    s.flags = contSpecCount | contSpecByHue;
    s.levelCount = n;
    s.lowLevel = low, s.levelStep = step, s.highLevel = numMissingValue();
    s.firstColour = (uint32_t)clrChartToPalette(0);
    s.lastColour = (uint32_t)clrChartToPalette(clrHueCount() - 1);
    return s;
}

// Points on a 9 × 9 grid with z from a function.
struct Surface {
    ContDataStr d{};
    GContStr e{};
    template <class F> Surface(F f) {
        int32_t n = 81;
        d.tolerance = 1e-10;
        d.flags = contFlagDataChanged;
        d.zLow = numMissingValue();
        d.jitterSeed = 3;
        d.rowCount = n;
        d.points = (ContPoint *)calloc(n, sizeof(ContPoint));
        d.rowMap = (int32_t *)calloc(n, sizeof(int32_t));
        for (int32_t i = 0; i < n; i++) {
            // A slight shear keeps the points off common circles.
            double x = i % 9 + 0.013 * (i / 9), y = i / 9 + 0.007 * (i % 9) * (i % 9);
            d.points[i] = ContPoint{x, f(x, y), y};
        }
        e.data = &d;
    }
    ~Surface() {
        contEngineFree(&e);
        contDataFree(&d);
    }
    bool run(std::vector<double> levels) {
        if (contCollectData(&d) < 3) return false;
        contLevelsAlloc(&e, (int32_t)levels.size());
        for (size_t i = 0; i < levels.size(); i++) e.levels[i] = levels[i];
        e.levels[levels.size()] = levels.back();
        return contEngine(&e) == 1;
    }
};
}  // namespace

TEST_F(Levels, AutomaticLevelsAreTheNiceTicksInsideTheRange) {
    double range[3] = {0.3, 9.7, 0};
    uint8_t dec = 0;
    int32_t n = contAutoLevels(range, 100, &dec);
    ASSERT_GT(n, 2);
    double step = range[2];
    // A nice step (1, 2 or 5 times a power of ten); the first level the first
    // multiple of it at or above 0.3, the last below 9.7.
    double m = step / std::pow(10, std::floor(std::log10(step)));
    EXPECT_TRUE(std::fabs(m - 1) < 1e-9 || std::fabs(m - 2) < 1e-9 || std::fabs(m - 5) < 1e-9) << step;
    EXPECT_NEAR(range[0], std::ceil(0.3 / step - 1e-9) * step, 1e-9);
    EXPECT_NEAR(range[1], range[0] + step * (n - 1), 1e-9);
    EXPECT_LT(range[1], 9.7);
    EXPECT_GE(range[1] + step, 9.7 - 1e-9);
}

TEST_F(Levels, GivenLevelsAddTheStepAndRefuseMoreThanAHundred) {
    ContDataStr d{};
    GContStr e{};
    e.data = &d;
    tempGContParms s = specOf(5, 1, 0.1);
    ASSERT_EQ(contLevelsFromSpec(&e, &s), 1);
    // Python's repeated sums of 0.1 from 1.0.
    const double want[] = {1.0, 1.1, 1.2000000000000002, 1.3000000000000003, 1.4000000000000004, 1.4000000000000004};
    for (int i = 0; i < 6; i++) EXPECT_EQ(e.levels[i], want[i]) << i;
    EXPECT_EQ(d.labelFormat[0], 10);
    s = specOf(100, 0, 1);
    EXPECT_EQ(contLevelsFromSpec(&e, &s), 1);
    EXPECT_EQ(e.levelCount, 100);
    s = specOf(101, 0, 1);
    TDAnswer("alert", 1);
    EXPECT_EQ(contLevelsFromSpec(&e, &s), 0);
    contEngineFree(&e);
    // One colour for the whole ramp repeats it.
    uint32_t c[4];
    int32_t first = clrChartToPalette(0);
    contLevelColours(c, 3, first, first, 3);
    for (uint32_t v : c) EXPECT_EQ(v, (uint32_t)first);
}

TEST(LevelRange, CheckCompletesOrNamesTheField) {
    const double M = numMissingValue();
    struct Case {
        double in[4];
        int32_t result;
        double out[4];
    } cases[] = {
        {{M, 0, 10, 2}, 0, {5, 0, 10, 2}},      // count from the range
        {{4, 1, M, 0.5}, 0, {4, 1, 3, 0.5}},    // high from low
        {{4, M, 3, 0.5}, 0, {4, 1, 3, 0.5}},    // low from high
        {{4, 0, 2, M}, 0, {4, 0, 2, 0.5}},      // step from the count
        {{M, 0, M, 1}, 1, {}},                  // no count, a field missing
        {{3, M, M, 1}, 2, {}},                  // two missing: the first
        {{M, 10, 0, 2}, 4, {}},                 // a range giving no level
        {{M, 0, 1e12, 1}, 4, {}},               // a count beyond any grid
        {{1e9, 0, 1, M}, 1, {}},                // a count beyond any grid
        {{-3, 0, 1, 0.1}, 0, {10, 0, 1, 0.1}},  // a negative count is no count
    };
    for (auto &c : cases) {
        double r[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        EXPECT_EQ(contCheckGridSpec(r), c.result) << c.in[0] << " " << c.in[1] << " " << c.in[2] << " " << c.in[3];
        if (c.result != 0) continue;
        for (int k = 0; k < 4; k++) EXPECT_DOUBLE_EQ(r[k], c.out[k]) << k;
    }
}

TEST_F(Levels, APeakNestsItsCurvesAndTwoPeaksAreSiblings) {
    {
        Surface s([](double x, double y) { return 3 - ((x - 4) * (x - 4) + (y - 4) * (y - 4)) / 4; });
        ASSERT_TRUE(s.run({1, 2}));
        ASSERT_EQ(s.e.curveCount, 3);
        ContCurveRec *c1 = s.e.curves[0].firstChild;
        ASSERT_TRUE(c1);
        EXPECT_EQ(c1->levelIndex, 0);
        EXPECT_EQ(c1->nextSibling, nullptr);
        ASSERT_TRUE(c1->firstChild);
        EXPECT_EQ(c1->firstChild->levelIndex, 1);
        EXPECT_EQ(s.e.curves[0].band, 0);
        EXPECT_EQ(c1->band, 1);
        EXPECT_EQ(c1->firstChild->band, 2);
        // Closed curves repeat their first point.
        EXPECT_EQ(c1->pointCount, c1->segCount + 1);
        SmdTable *t = contSaveCurves(&s.e);
        ASSERT_TRUE(t);
        EXPECT_EQ(smdGetRowCount(t), s.e.curves[1].pointCount + s.e.curves[2].pointCount);
        smdDispose(t);
    }
    {
        Surface s([](double x, double y) {
            return std::max(3 - ((x - 2) * (x - 2) + (y - 4) * (y - 4)), 3 - ((x - 6) * (x - 6) + (y - 4) * (y - 4)));
        });
        ASSERT_TRUE(s.run({1}));
        ContCurveRec *c = s.e.curves[0].firstChild;
        ASSERT_TRUE(c && c->nextSibling);
        EXPECT_EQ(c->nextSibling->nextSibling, nullptr);
        EXPECT_EQ(c->band, 1);
        EXPECT_EQ(c->nextSibling->band, 1);
        EXPECT_EQ(s.e.curves[0].band, 0);
    }
    {  // no curve: the band of the first point's z
        Surface s([](double x, double y) { return x + y; });
        ASSERT_TRUE(s.run({100, 200}));
        EXPECT_EQ(s.e.curveCount, 1);
        EXPECT_EQ(s.e.curves[0].band, 0);
    }
}

TEST(PointInPolygon, BoundaryCountsAsInside) {
    const double sq[] = {0, 0, 2, 0, 2, 2, 0, 2, 0, 0};
    struct {
        double x, y;
        int32_t in;
    } cases[] = {{1, 1, 1}, {3, 1, 0}, {2, 1, 1}, {0, 0, 1}, {1, 2, 1}, {-1, 2, 0}, {1, 2.5, 0}};
    for (auto &c : cases) EXPECT_EQ(contPointInPolygon(c.x, c.y, sq, 5, 0), c.in) << c.x << " " << c.y;
}

TEST(LevelChoice, RadiosAndFillSetTheLevelKind) {
    SmdTable *other = reinterpret_cast<SmdTable *>(0x1);  // only compared with null
    struct Case {
        int32_t count;
        SmdTable *table;
        int32_t specify, fromTable, fill;
        int32_t result;
        uint32_t flags;  // the level kind and fill after it
    } cases[] = {
        {0, nullptr, 0, 0, 0, 1, contSpecAuto},
        {4, nullptr, 0, 0, 1, 1, contSpecAuto | contSpecFill},  // automatic drops the count
        {4, nullptr, 1, 0, 0, 1, contSpecCount},
        {0, nullptr, 1, 0, 0, 0, contSpecFill},  // specified without a count: refused, flags unchanged
        {0, other, 0, 1, 1, 1, contSpecTable | contSpecFill},
        {0, nullptr, 0, 1, 0, 0, contSpecFill},  // a table radio without a table
    };
    for (const Case &c : cases) {
        tempGContParms s{};
        s.flags = contSpecFill | contSpecByHue;
        s.levelCount = c.count;
        s.levelTable = c.table;
        EXPECT_EQ(contApplyChoice(&s, c.specify, c.fromTable, c.fill), c.result) << c.count << c.specify << c.fromTable;
        EXPECT_EQ(s.flags & ~uint32_t(contSpecByHue), c.flags) << c.count << c.specify << c.fromTable;
        if (c.result && !c.fromTable) EXPECT_EQ(s.levelTable, nullptr);
        if (c.result && !c.specify && !c.fromTable) EXPECT_EQ(s.levelCount, 0);
    }
}

TEST_F(Levels, RampAndLabelFormat) {
    ContRamp r{};
    int32_t red = clrChartToPalette(0);
    // One colour for first and last: every step of the whole chart is it.
    int32_t n = contRampFill(&r, red, red, 3);
    ASSERT_GE(n, 1);
    for (int32_t k = 0; k < n; k++) EXPECT_EQ(r.colours[k], red);
    // By hue from the first to the last hue: twelve colours, ending on the last.
    int32_t last = clrChartToPalette(clrHueCount() - 1);
    n = contRampFill(&r, red, last, 1);
    EXPECT_EQ(n, clrHueCount());
    EXPECT_EQ(r.colours[0], red);
    EXPECT_EQ(r.colours[n - 1], last);
    // Reversed keeps its ends.
    n = contRampFill(&r, -1, -1, -1);
    EXPECT_EQ(r.first, red);
    EXPECT_EQ(r.colours[n - 1], last);

    uint8_t width = 0, decimals = 0;
    contLevelLabelFormat(0.5, 0.5, 3, &width, &decimals);  // 0.5, 1, 1.5
    EXPECT_EQ(width, 3);
    EXPECT_EQ(decimals, 1);
    contLevelLabelFormat(-10, 2.25, 5, &width, &decimals);  // -10 .. -1
    EXPECT_EQ(width, 5);
    EXPECT_EQ(decimals, 2);
}

namespace {
// A level table: numeric levels, optional row-state colours, excluded rows.
SmdTable *levelTable(const char *name, const std::vector<double> &levels, const std::vector<int32_t> &colours = {},
                     const std::vector<int32_t> &excluded = {}) {
    SmdTable *t = smdNew(2, (int32_t)levels.size());
    Str255 n;
    n[0] = (unsigned char)strlen(name);
    memcpy(n + 1, name, n[0]);
    SmdVar *lv = smdVarNew(t, n, 0, smdNumeric, 0, 0);
    smdAddVar(t, lv, -1);
    SmdVar *cv = nullptr;
    if (!colours.empty()) {
        cv = smdVarNew(t, PSTR("Color"), 0, smdRowState, 0, 0);
        smdAddVar(t, cv, -1);
    }
    smdAppendRows(t, (int32_t)levels.size());
    for (size_t r = 0; r < levels.size(); r++) {
        smdVarSetValue(t, lv, (int32_t)r, &levels[r]);
        if (cv) {
            uint8_t cell[8] = {};
            uint16_t w = uint16_t(colours[r] << 8);
            memcpy(cell, &w, 2);
            smdVarSetValue(t, cv, (int32_t)r, cell);
        }
    }
    uint16_t *rs = smdGetRowStates(t);
    for (int32_t r : excluded) rs[r] |= 0x0002;
    return t;
}
}  // namespace

TEST_F(Levels, LevelsFromATable) {
    ContDataStr d{};
    GContStr e{};
    e.data = &d;
    SmdTable *zt = smdNew(1, 0);
    SmdVar *z = smdVarNew(zt, PSTR("Z"), 0, smdNumeric, 0, 0);
    smdAddVar(zt, z, -1);
    tempGContParms s = specOf(0, 0, 0);
    s.zVar = z;
    s.flags = contSpecTable | contSpecByHue;

    // Sorted, the excluded row skipped: 2 levels and blocks of 3.
    s.levelTable = levelTable("Z", {3, 1, 2}, {}, {2});
    ASSERT_EQ(contLevelsFromTable(&e, &s), 1);
    ASSERT_EQ(e.levelCount, 2);
    EXPECT_EQ(e.levels[0], 1);
    EXPECT_EQ(e.levels[1], 3);
    EXPECT_EQ(e.levels[2], 3);
    smdDispose(s.levelTable);

    // Colours from the row-state column; the missing level's colour goes above the top.
    s.levelTable = levelTable("Z", {numMissingValue(), 2, 1}, {9, 5, 7});
    ASSERT_EQ(contLevelsFromTable(&e, &s), 1);
    ASSERT_EQ(e.levelCount, 2);
    EXPECT_EQ(e.colours[0], 7u);
    EXPECT_EQ(e.colours[1], 5u);
    EXPECT_EQ(e.colours[2], 9u);
    smdDispose(s.levelTable);

    // One column of another name is the level column.
    s.levelTable = levelTable("Heights", {0.5, 1.5});
    ASSERT_EQ(contLevelsFromTable(&e, &s), 1);
    EXPECT_EQ(e.levelCount, 2);
    smdDispose(s.levelTable);

    // 101 levels: the alert, no levels.
    std::vector<double> many(101);
    for (size_t i = 0; i < many.size(); i++) many[i] = double(i);
    s.levelTable = levelTable("Z", many);
    TDAnswer("alert", 1);
    EXPECT_EQ(contLevelsFromTable(&e, &s), 0);
    smdDispose(s.levelTable);

    // Every level excluded: nothing taken, no message.
    s.levelTable = levelTable("Z", {1, 2}, {}, {0, 1});
    EXPECT_EQ(contLevelsFromTable(&e, &s), 0);
    smdDispose(s.levelTable);
    contEngineFree(&e);
    smdDispose(zt);
}
