// The prediction profiler and desirability of a Screening report against
// R: mtcars, mpg and qsec on wt, hp and wt*hp. Traces and bars are
// predict(interval = "confidence") at the trace settings; desirability,
// the grid search and the grid output are computed in R on the same grid.
// References in data/profiler_refs.tsv, made by data/make_refs.R.
#include <gtest/gtest.h>

#include "display/tests/dlgsteps.h"
#include "fit/core/engine/tests/fitfixture.h"
#include "fit/personalities/profiler/profiler.h"
#include "fit/personalities/services.h"
#include "foundation/alerts.h"
#include "kit/event.h"
#include "kit/testdriver.h"
#include "shell/appstate.h"
#include "shell/docs.h"
#include "shell/winobj.h"
#include "table/smdcell.h"
#include "table/smdata.h"

using namespace fittest;

namespace {

// Returns the first text of the last alert raised, or an empty string when that alert carried no
// texts. The text is a Pascal string, so byte 0 is its length and the characters start at byte 1.
std::string lastProfAlert() {
    const auto *a = alertLast();
    return a->count ? std::string((const char *)a->text[0] + 1, a->text[0][0]) : std::string();
}

// Fixture that fits a Screening report through Fit Model and reaches its profiler through the
// report. ref maps a key such as "cur.mpg" to its column of reference numbers. The report belongs
// to the fixture and is closed in TearDown.
struct Prof : Fit {
    FitReport *report = nullptr;
    std::map<std::string, std::vector<double>> ref;
    SmdVar *wt = nullptr, *hp = nullptr, *mpg = nullptr, *qsec = nullptr;
    // SetUp runs again for each test of the process, so the report window class is registered only
    // when that kind has none yet.
    void SetUp() override {
        Fit::SetUp();
        if (!winClassOfKind(winKindReport)) winRegisterReport();
        ref = Tsv("profiler_refs.tsv").refs();
    }
    // A test that stops early at an ASSERT can leave a modal hook behind, so the hook is cleared
    // first. The report is closed before the base class tears down, and skipped when no run
    // created one.
    void TearDown() override {
        TDSetModalHook(nullptr);
        if (report) docClose(&report->doc.window->header, 0);
        report = nullptr;
        Fit::TearDown();
    }
    // Fits the terms added so far to the responses y and returns fitInitialize's code, 0 on
    // success. The model holds raw pointers into ys and terms, so y is first copied into the
    // member, where it outlives the call. Add every term before calling, because growing either
    // vector afterwards could move its storage.
    int32_t runScreen(std::vector<SmdVar *> y) {
        ys = y;
        model.table = t;
        model.personality = fitPersScreening;
        model.yCount = int32_t(ys.size());
        model.ys = ys.data();
        model.termCount = int32_t(terms.size());
        model.terms = terms.data();
        return fitInitialize(&model, t, nullptr, &report);
    }
    // mtcars: mpg and qsec on wt, hp and wt*hp.
    void mtcars() {
        Tsv d("mtcars.tsv");
        wt = numbers("wt", d.num("wt")), hp = numbers("hp", d.num("hp"));
        mpg = numbers("mpg", d.num("mpg")), qsec = numbers("qsec", d.num("qsec"));
        // The order of the terms fixes the factor indices used throughout the tests: wt is factor
        // 0 and hp is factor 1. The crossed term adds no factor, so the profiler still has two.
        term({wt}), term({hp}), term({wt, hp});
        // An ASSERT leaves only this helper and not the test that called it, so the tests check
        // the profiler pointer themselves.
        ASSERT_EQ(runScreen({mpg, qsec}), 0);
    }
    FitScreen *screen() { return screenOf(report); }
    ProfRecord *prof() { return profOf(screen()); }
    // Makes the report's window the current port as well as returning it. Some tests call it for
    // that effect alone, before they draw or send clicks.
    GrafPtr window() {
        GrafPtr w = reinterpret_cast<GrafPtr>(report->doc.window->header.window);
        SetPort(w);
        return w;
    }
    EventRecord e{};
    // A press queued by a drag, taken as the event loop would before the click procedure runs.
    void drag(Point from, Point to) {
        TDDragInWindow(window(), from, to, 4, 0);
        // Events of other kinds may be queued ahead of the press, so this polls until a mouse-down
        // comes out.
        while (!GetNextEvent(mDownMask, &e)) {
        }
        // The event is a member because its address is handed over here and is still in use when
        // the test calls the click procedure, after drag has returned. Tests set the record back
        // to nullptr once the click is done.
        appSetEventRecord(&e);
    }
    // Tolerance for comparing with b: about 1e-9 near zero and relative for large values. For b =
    // 20 it is 2.1e-8.
    double near(double a, double b) { return 1e-9 * (1 + fabs(b)); }
};

TEST_F(Prof, TracesAndConfidenceBarsArePredictionsOfTheFit) {
    mtcars();
    ProfRecord *p = prof();
    ASSERT_NE(p, nullptr) << "the run opens the profiler";
    ASSERT_EQ(p->k, 2);
    ASSERT_EQ(p->r, 2);
    EXPECT_EQ(p->pointCount[0], 5);
    EXPECT_EQ(p->pointCount[1], 5);
    // The frame: 85 x 72 pixels a cell.
    Point size = dspFrameGetSize(p->profFrame);
    // Two factor columns of 85 make 170, and two response rows of 72 make 144.
    EXPECT_EQ(size.h, 170);
    EXPECT_EQ(size.v, 144);
    const char *names[2] = {"mpg", "qsec"};
    for (int j = 0; j < 2; j++) {
        std::string y = names[j];
        // A "cur." reference holds the prediction at index 0 and the half-width of its confidence
        // interval at index 1.
        EXPECT_NEAR(p->curPred[j], ref["cur." + y][0], near(0, ref["cur." + y][0])) << y;
        EXPECT_NEAR(p->curHalf[j], ref["cur." + y][1], 1e-8) << y;
        for (int q = 0; q < 5; q++) {
            // Factor wt's points first, then hp's; r + 1 values a point.
            EXPECT_NEAR(p->tracePred[q * 3 + j], ref["wt." + y][q], near(0, ref["wt." + y][q])) << y << q;
            EXPECT_NEAR(p->traceHalf[q * 3 + j], ref["wt.half." + y][q], 1e-8) << y << q;
            // hp's points follow wt's five, hence 5 + q. For example, hp's third point (q = 2) for
            // qsec (j = 1) is at (5 + 2) * 3 + 1 = 22.
            EXPECT_NEAR(p->tracePred[(5 + q) * 3 + j], ref["hp." + y][q], near(0, ref["hp." + y][q])) << y << q;
            EXPECT_NEAR(p->traceHalf[(5 + q) * 3 + j], ref["hp.half." + y][q], 1e-8) << y << q;
        }
    }
    // Without desirability the extra row stays empty.
    EXPECT_TRUE(numIsMissing(p->curPred[2]));
    // Also checks that the profiler's title reaches the report's copied text; a failure prints at
    // most the last 600 characters.
    std::string txt = copyText(report->doc.root);
    EXPECT_NE(txt.find("Prediction Profiler"), std::string::npos) << txt.substr(txt.size() > 600 ? txt.size() - 600 : 0);
}

TEST_F(Prof, ConfidenceOffKeepsTracesAndDropsBars) {
    mtcars();
    ProfRecord *p = prof();
    ASSERT_NE(p, nullptr);
    // Item 1 with mode 3 toggles the confidence bars: this call turns them off, and the same call
    // further down turns them on again.
    profPopup((uintptr_t)screen(), 0, 1, 21057, 3, 0);
    EXPECT_FALSE(profShowConfidence(p));
    profComputeTraces(p);
    // Ten points are wt's five and hp's five; the step of 3 picks the first response, mpg, at each
    // point.
    for (int q = 0; q < 10; q++) {
        EXPECT_TRUE(numIsMissing(p->traceHalf[q * 3])) << q;
        EXPECT_FALSE(numIsMissing(p->tracePred[q * 3])) << q;
    }
    profPopup((uintptr_t)screen(), 0, 1, 21057, 3, 0);
    // No profComputeTraces call comes between the popup and this check, so switching the bars on
    // must itself refill the half-widths.
    EXPECT_NEAR(p->traceHalf[0], ref["wt.half.mpg"][0], 1e-8);
}

TEST_F(Prof, GeometryFollowsTheFrame) {
    mtcars();
    ProfRecord *p = prof();
    ASSERT_NE(p, nullptr);
    // A Rect lists top, left, bottom, right, so this frame is 144 high and 170 wide and needs no
    // laid-out report.
    Rect f = {0, 0, 144, 170};
    ProfGeometry g = profGeometry(p, &f);
    // The pixel sizes are truncated: 85 / 8 gives a margin of 10, and six eighths of 85 gives a
    // trace width of 63.
    EXPECT_EQ(g.W, 85);
    EXPECT_EQ(g.M, 10);
    EXPECT_EQ(g.T, 63);
    EXPECT_EQ(g.H, 72);
    // respMin one sixth of the row above its bottom, respMax one sixth below its top.
    EXPECT_EQ(profValueToV(p, 0, p->respMin[0], &f, &g), 72 - 12);
    EXPECT_EQ(profValueToV(p, 0, p->respMax[0], &f, &g), 12);
    // The second row starts at 72, so its maximum lies 72 / 6 = 12 pixels below that.
    EXPECT_EQ(profValueToV(p, 1, p->respMax[1], &f, &g), 72 + 12);
    // Trace points across the middle six eighths; the current value rounds at 0.499.
    EXPECT_EQ(profTraceH(p, 0, 0, &f, &g), 10);
    EXPECT_EQ(profTraceH(p, 0, 4, &f, &g), 73);
    // The third of five points is halfway along: 63 * 2 / 4 = 31.5, truncated to 31, after the
    // first column's 85 and the margin of 10.
    EXPECT_EQ(profTraceH(p, 1, 2, &f, &g), 85 + 10 + 31);
    double saved = screen()->profiler.curValue[0];
    // Puts wt exactly mid-axis, so its line falls on a half pixel and the rounding shows.
    screen()->profiler.curValue[0] = screen()->profiler.axisMin[0] + (screen()->profiler.axisMax[0] - screen()->profiler.axisMin[0]) * 0.5;
    EXPECT_EQ(profCurrentH(p, 0, &f, &g), 10 + 31);  // 31.5 + 0.499 truncates to 31
    screen()->profiler.curValue[0] = saved;
    // A response whose min equals its max gets a range of 1.
    double R, L;
    p->respMax[0] = p->respMin[0];
    profRowScale(p, 0, &R, &L);
    EXPECT_EQ(R, 1);
    // L is the value at the row's bottom edge. The minimum still sits one sixth of the range R
    // above it, here with R = 1.
    EXPECT_DOUBLE_EQ(L, p->respMin[0] - 1.0 / 6);
}

TEST_F(Prof, DesirabilityIsPiecewiseLinearThroughItsHandles) {
    DesirRecord d{{2, 6, 10}, {0, 0.5, 1}, {}};
    struct Case {
        // Between handles the value is interpolated: 4 is halfway from 2 to 6, giving 0.25, and 8
        // is halfway from 6 to 10, giving 0.75. Beyond the outer handles it stays flat.
        double y, want;
    } cases[] = {{2, 0}, {4, 0.25}, {6, 0.5}, {10, 1}, {-5, 0}, {50, 1}, {8, 0.75}};
    for (auto c : cases) EXPECT_DOUBLE_EQ(desirValue(&d, c.y), c.want) << c.y;
    // Whatever lies between, below x0 is d0 and above x2 is d2.
    DesirRecord hump{{0, 1, 2}, {0.2, 1, 0.3}, {}};
    EXPECT_DOUBLE_EQ(desirValue(&hump, -1), 0.2);
    EXPECT_DOUBLE_EQ(desirValue(&hump, 3), 0.3);
    // Halfway down the falling side: (1 + 0.3) / 2 = 0.65. The function need not be monotone.
    EXPECT_DOUBLE_EQ(desirValue(&hump, 1.5), 0.65);
    // Equal values: a step, no division by zero.
    DesirRecord step{{5, 5, 5}, {0, 0.5, 1}, {}};
    EXPECT_DOUBLE_EQ(desirValue(&step, 4.9), 0);
    // At the shared value itself the last handle's desirability applies, and anything below it
    // takes the first one's.
    EXPECT_DOUBLE_EQ(desirValue(&step, 5), 1);
}

TEST_F(Prof, OverallDesirabilityIsTheGeometricMean) {
    mtcars();
    ProfRecord *p = prof();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(desirCreate(screen()), 0);
    EXPECT_TRUE(profShowDesirability(p));
    // The frame gains a column and a row.
    Point size = dspFrameGetSize(p->profFrame);
    // Desirability adds one column and one row to the 2 x 2 cells: 3 * 85 = 255 and 3 * 72 = 216.
    EXPECT_EQ(size.h, 255);
    EXPECT_EQ(size.v, 216);
    // Defaults: 0 at the min, 0.5 at the midpoint, 1 at the max.
    for (int j = 0; j < 2; j++) {
        StatVar *y = screenResponse(screen(), j);
        EXPECT_EQ(p->desirRecords[j].desirX[0], y->min);
        EXPECT_EQ(p->desirRecords[j].desirX[2], y->max);
        // A quarter of the way up is halfway between the first two handles, so halfway from 0 to
        // 0.5.
        EXPECT_DOUBLE_EQ(desirValue(&p->desirRecords[j], y->min + (y->max - y->min) / 4), 0.25);
    }
    struct Case {
        // For two responses the geometric mean is sqrt(a * b): 0.25 and 1 give 0.5, and a single 0
        // makes the whole 0.
        double a, b, want;
    } cases[] = {{0.25, 1, 0.5}, {0, 1, 0}, {1, 1, 1}, {0.5, 0.5, 0.5}};
    for (auto c : cases) {
        // Predictions that have those desirabilities under the defaults.
        double pr[3];
        for (int j = 0; j < 2; j++) {
            StatVar *y = screenResponse(screen(), j);
            double d = j ? c.b : c.a;
            // The default handles lie on one straight line from 0 at the minimum to 1 at the
            // maximum, so a wanted desirability d inverts to min + d * range.
            pr[j] = y->min + d * (y->max - y->min);
        }
        // Reads the r predictions and writes the overall desirability into the slot after them, so
        // the array needs r + 1 entries.
        desirOverall(screen(), pr);
        EXPECT_NEAR(pr[2], c.want, 1e-12) << c.a << " " << c.b;
    }
    // desirCreate has already filled the extra row; nothing else recomputes the predictions before
    // this check.
    EXPECT_NEAR(p->curPred[2], ref["cur.desir"][0], 1e-9);
    for (int q = 0; q < 5; q++) EXPECT_NEAR(p->tracePred[q * 3 + 2], ref["wt.desir"][q], 1e-9) << q;
    // Hiding keeps the functions, and the grid commands still see them.
    profPopup((uintptr_t)screen(), 0, 2, 21057, 3, 0);
    EXPECT_FALSE(profShowDesirability(p));
    EXPECT_NE(p->desirRecords, nullptr);
}

TEST_F(Prof, GridSearchMovesTheProfilerToTheBestPoint) {
    mtcars();
    ProfRecord *p = prof();
    ASSERT_NE(p, nullptr);
    // The answer must be queued before the call that raises the alert.
    TDAnswer("alert", 1);
    // Without desirability functions the search refuses with 2 after its message.
    EXPECT_EQ(desirGridSearch(screen()), 2);
    EXPECT_EQ(lastProfAlert(), "Do Desirability First");
    ASSERT_EQ(desirCreate(screen()), 0);
    ASSERT_EQ(desirGridSearch(screen()), 0);
    // "best" holds wt, hp and the overall desirability there. The last is compared with curPred,
    // so the search must also recompute the predictions at the point it moves to.
    EXPECT_NEAR(screen()->profiler.curValue[0], ref["best"][0], 1e-12);
    EXPECT_NEAR(screen()->profiler.curValue[1], ref["best"][1], 1e-12);
    EXPECT_NEAR(p->curPred[2], ref["best"][2], 1e-9);
    // All desirabilities 0: the first grid point, every factor at its minimum.
    for (int j = 0; j < 2; j++) p->desirRecords[j].desirD[0] = p->desirRecords[j].desirD[1] = p->desirRecords[j].desirD[2] = 0;
    ASSERT_EQ(desirGridSearch(screen()), 0);
    // Every grid point ties at 0, and a tie keeps the earlier point, so the search ends at both
    // axis minimums.
    EXPECT_EQ(screen()->profiler.curValue[0], screen()->profiler.axisMin[0]);
    EXPECT_EQ(screen()->profiler.curValue[1], screen()->profiler.axisMin[1]);
}

TEST_F(Prof, GridOutputWritesEveryPointIntoANewTable) {
    mtcars();
    ProfRecord *p = prof();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(desirCreate(screen()), 0);
    // Writing the grid steps through other factor settings, so the current ones are kept here for
    // the comparison at the end.
    double before[2] = {screen()->profiler.curValue[0], screen()->profiler.curValue[1]};
    // Goes through the report's menu command rather than calling desirGridOutput, so the menu's
    // routing is tested too.
    ASSERT_EQ(fitProfilingMenu(report, 21059, 3, 1), 0);
    SmdTable *g = appCurrentTable();
    ASSERT_NE(g, nullptr);
    // The output becomes the current table and must not be the table the fit was run on.
    ASSERT_NE(g, t);
    // Five points for each of two factors give 5 * 5 = 25 rows. The columns are the two factors,
    // the two responses and the overall desirability.
    ASSERT_EQ(smdGetRowCount(g), 25);
    ASSERT_EQ(smdGetColCount(g), 5);
    const char *names[5] = {"wt", "hp", "mpg", "qsec", "Desirability"};
    const char *keys[5] = {"grid.wt", "grid.hp", "grid.mpg", "grid.qsec", "grid.desir"};
    for (int c = 0; c < 5; c++) {
        unsigned char *n = smdVarName(smdGetVar(g, c));
        EXPECT_EQ(std::string((const char *)n + 1, n[0]), names[c]);
        for (int row = 0; row < 25; row++) {
            double v;
            smdVarValue(g, smdGetVar(g, c), row, &v);
            // Values are matched row by row, so the order in which the grid is walked is checked
            // along with the numbers.
            EXPECT_NEAR(v, ref[keys[c]][row], 1e-9 * (1 + fabs(ref[keys[c]][row]))) << names[c] << row;
        }
    }
    // The settings come back.
    EXPECT_EQ(screen()->profiler.curValue[0], before[0]);
    EXPECT_EQ(screen()->profiler.curValue[1], before[1]);
}

TEST_F(Prof, GridSizesMultiplyAndAreCapped) {
    mtcars();
    ProfRecord *p = prof();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(desirGridSize(p), 25);
    // The settings are value, minimum, maximum and number of intervals. 100 intervals make 101
    // points, and v[3] is kept for hp below.
    double v[4] = {3, 2, 5, 100};
    ASSERT_EQ(profApplySettings(p, 0, v), 0);
    v[0] = 150, v[1] = 52, v[2] = 335;
    ASSERT_EQ(profApplySettings(p, 1, v), 0);
    // 101 * 101 = 10201.
    EXPECT_EQ(desirGridSize(p), 10201);
    // Many rows ask first; Cancel makes no table.
    SmdTable *current = appCurrentTable();
    TDAnswer("alert", 2);
    // Button 2 declines the warning; the call then returns 3 and the current table is unchanged.
    EXPECT_EQ(desirGridOutput(screen()), 3);
    EXPECT_NE(lastProfAlert().find("Warning: Grid will have many rows: "), std::string::npos) << lastProfAlert();
    EXPECT_EQ(appCurrentTable(), current);
    // A product past the cap is reported as past it, never wrapped.
    ProfRecord fake = *p;
    int32_t many[7] = {101, 101, 101, 101, 101, 101, 5};
    fake.pointCount = many;
    fake.k = 6;
    // 101 to the sixth is about 1.06e12, far beyond 32 bits, so the product cannot be formed in an
    // int32_t and compared afterwards.
    EXPECT_GT(desirGridSize(&fake), desirGridMaxRows);
    fake.k = 3;
    EXPECT_EQ(desirGridSize(&fake), 1030301);
    fake.k = 0;
    // With no factors the size is 0 and not the empty product 1.
    EXPECT_EQ(desirGridSize(&fake), 0);
}

TEST_F(Prof, ACategoricalFactorStepsThroughItsLevels) {
    SmdVar *x = numbers("x", {1, 2, 3, 4, 5, 6, 7, 8, 9});
    SmdVar *g = levels("g", {"a", "b", "c", "a", "b", "c", "a", "b", "c"});
    SmdVar *y = numbers("y", {2.0, 4.1, 5.9, 8.2, 9.8, 12.1, 14.2, 15.8, 18.1});
    term({x}), term({g});
    ASSERT_EQ(runScreen({y}), 0);
    ProfRecord *p = prof();
    ASSERT_NE(p, nullptr);
    // A categorical factor has one point per level, and its axis runs over the level indices 0 to
    // 2.
    EXPECT_EQ(p->pointCount[1], 3);
    EXPECT_EQ(screen()->profiler.axisMax[1], 2);
    // Five points for x times three levels for g.
    EXPECT_EQ(desirGridSize(p), 15);
    // A drag snaps to the nearest level.
    Rect f = {0, 0, 72, 170};
    ProfGeometry gm = profGeometry(p, &f);
    // Pixel 118 is 31 - 8 = 23 into the 63-pixel trace: 23 / 63 * 2 = 0.73, which rounds to level
    // 1.
    EXPECT_EQ(profDragValue(p, 1, 85 + 10 + 63 / 2 - 8, &f, &gm), 1);
    // Here the offset is 15 - 2 = 13: 13 / 63 * 2 = 0.41, which rounds to level 0.
    EXPECT_EQ(profDragValue(p, 1, 85 + 10 + 63 / 4 - 2, &f, &gm), 0);
    // Pixel 169 lies past the trace's end, where the position would be 2.35; the result is the
    // last level.
    EXPECT_EQ(profDragValue(p, 1, 169, &f, &gm), 2);
    // The grid output writes the levels' texts in a character column.
    ASSERT_EQ(desirGridOutput(screen()), 0);
    SmdTable *out = appCurrentTable();
    ASSERT_EQ(smdGetRowCount(out), 15);
    ASSERT_EQ(smdGetColCount(out), 3) << "no desirability column before desirability";
    const char *want[3] = {"a", "b", "c"};
    // The last factor varies fastest, so g cycles a, b, c while x stays on its first point for
    // three rows.
    for (int row = 0; row < 6; row++) {
        Str255 t;
        smdCellText(out, smdGetVar(out, 1), row, t, 1);
        EXPECT_EQ(std::string((const char *)t + 1, t[0]), want[row % 3]) << row;
    }
}

TEST_F(Prof, DragStepsAndValues) {
    struct Case {
        // The step is the largest power of ten not above a hundredth of the range: 37 gives 0.37
        // and so 0.1, 999 gives 9.99 and so 1, and 1000 gives exactly 10.
        double range, step;
    } cases[] = {{37, 0.1}, {100, 1}, {1, 0.01}, {0.37, 0.001}, {999, 1}, {1000, 10}};
    for (auto c : cases) EXPECT_NEAR(profDragStep(c.range), c.step, 1e-15 * c.step) << c.range;
    EXPECT_DOUBLE_EQ(profRoundToStep(3.14159, 0.1), 3.1);
    // Rounding goes to the nearest multiple for negative values too, not toward zero.
    EXPECT_DOUBLE_EQ(profRoundToStep(-2.55, 1), -3);
    mtcars();
    ProfRecord *p = prof();
    ASSERT_NE(p, nullptr);
    Rect f = {0, 0, 144, 170};
    ProfGeometry g = profGeometry(p, &f);
    ScreenProfiler *pr = &screen()->profiler;
    double D = pr->axisMax[1] - pr->axisMin[1];  // hp: 52 to 335, steps of 1
    EXPECT_DOUBLE_EQ(profDragValue(p, 1, 85 + 10, &f, &g), pr->axisMin[1]);
    EXPECT_DOUBLE_EQ(profDragValue(p, 1, 85 + 10 + 63, &f, &g), pr->axisMax[1]);
    // The column's edges reach one sixth of the range beyond either end.
    double far = profDragValue(p, 1, 170, &f, &g);
    // The trace ends 12 pixels before the column's right edge, worth 283 * 12 / 63 = 53.9 beyond
    // the maximum. The tolerance of 1 allows for rounding to hp's step.
    EXPECT_NEAR(far, pr->axisMax[1] + D * 12 / 63, 1);
}

TEST_F(Prof, DraggingAFactorMovesItAndTheTracesFollow) {
    mtcars();
    ProfRecord *p = prof();
    ASSERT_NE(p, nullptr);
    Rect f = dspNodeRect(p->profFrame);
    ProfGeometry g = profGeometry(p, &f);
    // hp's line dragged to its first trace point: 52, on a step of 1.
    Point from{(int16_t)(f.top + g.H / 2), (int16_t)profCurrentH(p, 1, &f, &g)};
    // A Point is given as v, then h; keeping v the same makes the drag purely horizontal.
    Point to{from.v, (int16_t)profTraceH(p, 1, 0, &f, &g)};
    drag(from, to);
    // The drag has to be queued and its press made the current event before this call, which
    // follows the mouse from there.
    EXPECT_EQ(profPlotClick(from, &f, (intptr_t)report, 0), 0);
    appSetEventRecord(nullptr);
    EXPECT_EQ(screen()->profiler.curValue[1], 52);
    EXPECT_EQ(p->handleDirty, 1);
    // The current predictions are R's at wt's mean and hp = 52, wt's trace moved with it.
    EXPECT_NEAR(p->curPred[0], ref["hp.mpg"][0], 1e-9);
    EXPECT_NEAR(p->curPred[1], ref["hp.qsec"][0], 1e-9);
    EXPECT_NEAR(p->curHalf[0], ref["hp.half.mpg"][0], 1e-8);
    // Right of the last column, without desirability, nothing happens.
    Point out{from.v, (int16_t)(f.right + 5)};
    EXPECT_EQ(profPlotClick(out, &f, (intptr_t)report, 0), 0);
    EXPECT_EQ(screen()->profiler.curValue[1], 52);
}

TEST_F(Prof, DesirabilityHandlesStayInOrder) {
    mtcars();
    ProfRecord *p = prof();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(desirCreate(screen()), 0);
    // desirCreate has enlarged the frame, so the report is laid out again before the frame's
    // rectangle is read.
    docRelayout(&report->doc, report->root);
    Rect f = dspNodeRect(p->profFrame);
    window();
    // The plot is drawn before the test picks up the handles' pixel positions, which are read from
    // the record below.
    profDrawPlot(&f, (intptr_t)report, 0);
    DesirRecord *d = &p->desirRecords[0];
    ProfGeometry g = profGeometry(p, &f);
    // The desirability column follows the k factor columns. left2 is one sixth of a column inside
    // it (85 / 6 = 14 pixels), where desirability 0 is drawn.
    int32_t cellLeft = f.left + p->k * g.W, left2 = cellLeft + g.W / 6;
    // The middle handle dragged far left and far up: desirability 0, value at the top handle's.
    Point at = d->desirHandle[1];
    // The target lies outside the column on both axes, so desirability and response value must
    // each be limited separately.
    drag(at, Point{(int16_t)(f.top - 40), (int16_t)(cellLeft - 30)});
    // The result tells which handle was taken, 2 for the middle one at index 1, and 0 means none
    // was hit.
    EXPECT_EQ(desirColumnClick(at, &f, report), 2);
    appSetEventRecord(nullptr);
    EXPECT_EQ(d->desirD[1], 0);
    EXPECT_EQ(d->desirHandle[1].h, left2);
    EXPECT_EQ(d->desirHandle[1].v, d->desirHandle[2].v);
    EXPECT_LE(d->desirX[0], d->desirX[1]);
    // The middle handle is stopped level with the top one, so the small slack allows for rounding
    // when the two values coincide.
    EXPECT_LE(d->desirX[1], d->desirX[2] + 1e-9);
    // A click on no handle does nothing.
    Point none{(int16_t)(f.top + g.H / 2), (int16_t)(f.right - 2)};
    EXPECT_EQ(desirColumnClick(none, &f, report), 0);
}

TEST_F(Prof, OptionClickOnTheResponseAxisSetsItsRange) {
    mtcars();
    ProfRecord *p = prof();
    ASSERT_NE(p, nullptr);
    window();
    Rect plot = dspNodeRect(p->profFrame);
    // A strip 84 pixels wide directly left of the plot stands for the axis area; the click falls
    // 20 pixels down, in the first response's row.
    Rect axis = {plot.top, (int16_t)(plot.left - 84), plot.bottom, plot.left};
    e = EventRecord{};
    e.what = mouseDown;
    e.modifiers = optionKey;
    appSetEventRecord(&e);
    using namespace dsptest;
    struct Case {
        const char *lo, *hi;
        double wantLo, wantHi;
    } cases[] = {{"10", "40", 10, 40}, {"30", "30", 10, 40}, {"50", "20", 10, 40}};
    std::string name((const char *)screenResponse(screen(), 0)->name + 1, screenResponse(screen(), 0)->name[0]);
    for (auto &c : cases) {
        startDialogSteps();
        std::string shown;  // the dialog's prompt and labels
        // The step runs while the dialog is open. It reads the prompt and labels, types the limits
        // into items 3 and 4 and presses button 1.
        step([&](DialogPtr d) {
            for (int16_t item : {7, 5, 6}) {
                char text[256] = "";
                EXPECT_TRUE(TDDialogItemText(d, item, text, sizeof text));
                shown += std::string(text) + "|";
            }
            edit(d, 3, c.lo);
            edit(d, 4, c.hi);
            click(d, 1);
        });
        profResponseAxisClick(Point{(int16_t)(plot.top + 20), (int16_t)(axis.left + 40)}, &axis, (intptr_t)report, 0);
        EXPECT_TRUE(stepsDone());
        EXPECT_EQ(shown, name + "  Specify New Range?|Min|Max|");
        EXPECT_EQ(p->respMin[0], c.wantLo) << c.lo;
        EXPECT_EQ(p->respMax[0], c.wantHi) << c.hi;
        // The interaction plots read the same range.
        EXPECT_EQ(screen()->profiler.respMax[0], c.wantHi);
    }
    appSetEventRecord(nullptr);
}

TEST_F(Prof, AllFactorSettingsStopAtTheFirstCancel) {
    mtcars();
    ProfRecord *p = prof();
    ASSERT_NE(p, nullptr);
    using namespace dsptest;
    startDialogSteps();
    std::vector<std::string> titles;
    // Only one step is queued, for wt's dialog. It records the title and cancels with button 2.
    step([&](DialogPtr d) {
        Str255 t;
        GetWTitle(d, t);
        titles.emplace_back((const char *)t + 1, t[0]);
        click(d, 2);
    });
    // Item 4 walks through the factors' settings dialogs in turn.
    profPopup((uintptr_t)screen(), 0, 4, 21057, 3, 0);
    EXPECT_TRUE(stepsDone());
    ASSERT_EQ(titles.size(), 1u) << "hp's dialog never opens after wt's is cancelled";
    EXPECT_EQ(titles[0], "Current Settings for wt");
}

TEST_F(Prof, SettingsDialogRefusesBadInputAndTakesGoodInput) {
    mtcars();
    ProfRecord *p = prof();
    ASSERT_NE(p, nullptr);
    ScreenProfiler *pr = &screen()->profiler;
    struct Case {
        // Value, minimum, maximum and number of intervals, in the order profApplySettings takes
        // them.
        double v[4];
        int32_t result;
        const char *alert;
    } cases[] = {
        {{10, 0, 5, 4}, 2, "Violate Min<=Value<=Max"},
        {{1, 2, 5, 4}, 2, "Violate Min<=Value<=Max"},
        {{3, 2, 5, 1}, 2, "Violates 2<=n levels<=100"},
        {{3, 2, 5, 101}, 2, "Violates 2<=n levels<=100"},
        {{3, 2, 5, 100}, 0, nullptr},
        {{2, 2, 2, 2}, 0, nullptr},
    };
    for (auto &c : cases) {
        // A refused setting must change nothing, so the value and the point count are compared
        // with what they were before the call.
        double before = pr->curValue[0];
        int32_t count = p->pointCount[0];
        // An answer is queued only for the cases that raise an alert, so none is left over for a
        // later one.
        if (c.alert) TDAnswer("alert", 1);
        EXPECT_EQ(profApplySettings(p, 0, c.v), c.result) << c.v[0] << " " << c.v[3];
        if (c.alert) {
            EXPECT_EQ(lastProfAlert(), c.alert);
            EXPECT_EQ(pr->curValue[0], before);
            EXPECT_EQ(p->pointCount[0], count);
        } else {
            EXPECT_EQ(pr->curValue[0], c.v[0]);
            EXPECT_EQ(pr->axisMin[0], c.v[1]);
            EXPECT_EQ(p->pointCount[0], int32_t(c.v[3]) + 1);
        }
    }
    // 100 intervals: 101 trace points, and the traces fill them.
    double v[4] = {3, 2, 5, 100};
    ASSERT_EQ(profApplySettings(p, 0, v), 0);
    profComputeTraces(p);
    // The total counts the points of all factors: 101 for wt and hp's unchanged 5.
    EXPECT_EQ(p->traceTotal, 101 + 5);
    // Index 100 is wt's last point, so the trace arrays must have grown with the new count.
    EXPECT_FALSE(numIsMissing(p->tracePred[100 * 3]));
    // A categorical factor has no settings dialog.
    EXPECT_EQ(profFactorSettingsDialog(nullptr, 0), 2);
}

TEST_F(Prof, TheDialogsAskAndCheckAsTheUserTypes) {
    mtcars();
    ProfRecord *p = prof();
    ASSERT_NE(p, nullptr);
    using namespace dsptest;
    startDialogSteps();
    std::string title;
    step([&](DialogPtr d) {
        Str255 t;
        GetWTitle(d, t);
        title.assign((const char *)t + 1, t[0]);
        edit(d, 3, "4");
        edit(d, 4, "1");
        edit(d, 5, "6");
        edit(d, 6, "10");
        click(d, 1);
    });
    ASSERT_EQ(profFactorSettingsDialog(screen(), 0), 0);
    EXPECT_EQ(title, "Current Settings for wt");
    EXPECT_EQ(screen()->profiler.curValue[0], 4);
    EXPECT_EQ(screen()->profiler.axisMax[0], 6);
    // Ten intervals make eleven points.
    EXPECT_EQ(p->pointCount[0], 11);
    // Desirability settings: out of order refused, then out of range, then Cancel.
    startDialogSteps();
    std::vector<std::string> seen;
    // A refused entry leaves the dialog open, so each following step works on the same dialog and
    // first records the alert the previous one caused.
    step([&](DialogPtr d) {
        edit(d, 3, "5");
        edit(d, 4, "4");
        TDAnswer("alert", 1);
        click(d, 1);
    });
    step([&](DialogPtr d) {
        seen.push_back(lastProfAlert());
        // The values become 5, 6, 9 and pass the order check, so the desirability of 1.5 is what
        // gets refused this time.
        edit(d, 4, "6");
        edit(d, 5, "9");
        edit(d, 6, "1.5");
        TDAnswer("alert", 1);
        click(d, 1);
    });
    step([&](DialogPtr d) {
        seen.push_back(lastProfAlert());
        click(d, 2);
    });
    double x[3] = {1, 2, 3}, dd[3] = {0, 0.5, 1};
    // Returns 1 on Cancel, and the caller's arrays keep their values although other numbers were
    // typed.
    EXPECT_EQ(desirSettingsDialog(PSTR("mpg"), x, dd), 1);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0].find("in order"), std::string::npos) << seen[0];
    EXPECT_NE(seen[1].find("between 0 and 1"), std::string::npos) << seen[1];
    EXPECT_EQ(x[0], 1);
    EXPECT_EQ(dd[0], 0);
    // Equal values are taken.
    startDialogSteps();
    step([&](DialogPtr d) {
        edit(d, 3, "7"), edit(d, 4, "7"), edit(d, 5, "7");
        edit(d, 6, "0"), edit(d, 7, "1"), edit(d, 8, "1");
        click(d, 1);
    });
    // On acceptance it returns 0 and writes the entries back into x and dd; three equal values
    // pass because the order check allows ties.
    EXPECT_EQ(desirSettingsDialog(PSTR("mpg"), x, dd), 0);
    EXPECT_EQ(x[1], 7);
    EXPECT_EQ(dd[1], 1);
}

}  // namespace
