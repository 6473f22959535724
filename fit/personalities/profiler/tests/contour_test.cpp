// The contour profiler and the surface mesh: the prediction grid of
// mtcars' mpg and qsec over wt and hp against R's predict() (data/
// make_refs.R), the cells' corner codes and crossing points against a
// NumPy marching-squares pass over that grid, and the mesh's reset view
// and projections against NumPy (data/make_cells.py).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "fit/core/engine/tests/fitfixture.h"
#include "fit/personalities/profiler/profiler.h"
#include "fit/personalities/services.h"
#include "foundation/alerts.h"
#include "kit/event.h"
#include "kit/quickdraw.h"
#include "kit/testdriver.h"
#include "display/dspnode.h"
#include "display/plotleaf.h"
#include "display/ctlleaf.h"
#include "shell/docs.h"
#include "shell/winobj.h"

using namespace fittest;

namespace {

std::string lastAlert() {
    const auto *a = alertLast();
    return a->count ? std::string((const char *)a->text[0] + 1, a->text[0][0]) : std::string();
}

struct Contour : Fit {
    FitReport *report = nullptr;
    std::map<std::string, std::vector<double>> ref, cells, mesh;
    void SetUp() override {
        Fit::SetUp();
        if (!winClassOfKind(winKindReport)) winRegisterReport();
        ref = Tsv("profiler_refs.tsv").refs();
        cells = Tsv("cells.tsv").refs();
        mesh = Tsv("mesh.tsv").refs();
    }
    void TearDown() override {
        if (report) docClose(&report->doc.window->header, 0);
        report = nullptr;
        Fit::TearDown();
    }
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
    void mtcars() {
        Tsv d("mtcars.tsv");
        SmdVar *wt = numbers("wt", d.num("wt")), *hp = numbers("hp", d.num("hp"));
        SmdVar *mpg = numbers("mpg", d.num("mpg")), *qsec = numbers("qsec", d.num("qsec"));
        term({wt}), term({hp}), term({wt, hp});
        ASSERT_EQ(runScreen({mpg, qsec}), 0);
    }
    ProfContour *contour() { return (ProfContour *)screenOf(report)->contour; }
};

TEST_F(Contour, GridHoldsThePredictionsOverTheTwoAxisFactors) {
    mtcars();
    ASSERT_EQ(fitProfilingMenu(report, 21055, 6, 1), 0);
    ProfContour *c = contour();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->hFactor, 0);
    EXPECT_EQ(c->vFactor, 1);
    EXPECT_EQ(c->gridN, 20);
    EXPECT_EQ(c->gridPoints, 21);
    EXPECT_EQ(c->updateMode, 1);
    const char *keys[2] = {"contour.mpg", "contour.qsec"};
    for (int j = 0; j < 2; j++)
        for (int q = 0; q < 441; q++)
            EXPECT_NEAR(c->grid[j * 441 + q], ref[keys[j]][q], 1e-9 * (1 + fabs(ref[keys[j]][q]))) << j << " " << q;
    // The current predictions are the fit's at the means.
    EXPECT_NEAR(c->responseCur[0], ref["cur.mpg"][0], 1e-9);
    EXPECT_NEAR(c->responseCur[1], ref["cur.qsec"][0], 1e-9);
    EXPECT_EQ(c->contourValue[0], (c->responseMin[0] + c->responseMax[0]) / 2);
    EXPECT_TRUE(numIsMissing(c->loLimit[0]));
    // "40 x 40": 41 x 41 points, the even ones the 21 x 21 grid's.
    profContourGridPopover((uintptr_t)c, 0, 4);
    ASSERT_EQ(c->gridPoints, 41);
    EXPECT_EQ(c->meshNu, 41);
    for (int i = 0; i <= 20; i++)
        for (int m = 0; m <= 20; m++)
            EXPECT_NEAR(c->grid[(2 * i) * 41 + 2 * m], ref["contour.mpg"][i * 21 + m], 1e-9 * 40) << i << " " << m;
    // A second request only shows it again.
    EXPECT_EQ(profContourOpen(report), 4);
    std::string txt = copyText(report->doc.root);
    EXPECT_NE(txt.find("Contour Profiler"), std::string::npos) << txt;
}

TEST_F(Contour, AxisChecksRefuseClearingAndNeverShareAFactor) {
    mtcars();
    ASSERT_EQ(fitProfilingMenu(report, 21055, 6, 1), 0);
    ProfContour *c = contour();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(profContourPickH((intptr_t)c, 0, 0), 0);
    EXPECT_EQ(c->hChecks[0], dspCheckOn);
    // Putting the vertical factor on the horizontal axis swaps the axes.
    EXPECT_EQ(profContourPickH((intptr_t)c, 1, dspCheckOn), 2);
    EXPECT_EQ(c->hFactor, 1);
    EXPECT_EQ(c->vFactor, 0);
    EXPECT_EQ(c->hChecks[1], dspCheckOn);
    EXPECT_EQ(c->vChecks[0], dspCheckOn);
    EXPECT_EQ(c->hChecks[0], 0);
    // The grid follows: hp across, wt up.
    EXPECT_NEAR(c->grid[3 * 21 + 7], ref["contour.mpg"][7 * 21 + 3], 1e-9 * 30);
    // Moving an axis factor moves only the cross-hair and the current values.
    double before = c->grid[5];
    c->factorValue[0] = 3;
    profContourFactorChanged(c, 0);
    EXPECT_EQ(c->grid[5], before);
}

TEST_F(Contour, DraggingInThePlotMovesBothAxisFactorsOnly) {
    mtcars();
    ASSERT_EQ(fitProfilingMenu(report, 21055, 6, 1), 0);
    ProfContour *c = contour();
    ASSERT_NE(c, nullptr);
    docRelayout(&report->doc, report->root);
    GrafPtr w = reinterpret_cast<GrafPtr>(report->doc.window->header.window);
    SetPort(w);
    Rect r = dspNodeRect(c->plotFrame);
    std::vector<double> before(c->grid, c->grid + 2 * 441);
    // To the bottom-left corner: both factors at their minimum, the current
    // predictions R's at the grid's first point.
    Point from{(int16_t)((r.top + r.bottom) / 2), (int16_t)((r.left + r.right) / 2)};
    TDDragInWindow(w, from, Point{(int16_t)(r.bottom + 20), (int16_t)(r.left - 20)}, 4, 0);
    EventRecord e;
    while (!GetNextEvent(mDownMask, &e)) {
    }
    DspThing *thing = (DspThing *)c->plotThing;
    EXPECT_EQ(thing->click(from, &r, thing->d1, thing->d2), 0);
    EXPECT_EQ(c->factorValue[0], c->factorMin[0]);
    EXPECT_EQ(c->factorValue[1], c->factorMin[1]);
    EXPECT_NEAR(c->responseCur[0], ref["contour.mpg"][0], 1e-9);
    EXPECT_NEAR(c->responseCur[1], ref["contour.qsec"][0], 1e-9);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), c->grid)) << "the contours do not change";
}

TEST_F(Contour, SliderModesDecideWhenTheGridFollows) {
    Tsv d("mtcars.tsv");
    SmdVar *wt = numbers("wt", d.num("wt")), *hp = numbers("hp", d.num("hp")), *qsec = numbers("qsec", d.num("qsec"));
    SmdVar *mpg = numbers("mpg", d.num("mpg"));
    term({wt}), term({hp}), term({qsec});
    ASSERT_EQ(runScreen({mpg}), 0);
    ASSERT_EQ(fitProfilingMenu(report, 21055, 6, 1), 0);
    ProfContour *c = contour();
    ASSERT_NE(c, nullptr);
    DspSliderLeaf *slider = (DspSliderLeaf *)c->factorSlider;
    // Immediate (the start): the drag moves the current prediction only, the release the grid.
    EXPECT_EQ(c->updateMode, 1);
    double grid0 = c->grid[0], cur0 = c->responseCur[0];
    c->factorValue[2] = c->factorMax[2];
    slider->drag(slider->refcon, 2);
    EXPECT_NE(c->responseCur[0], cur0);
    EXPECT_EQ(c->grid[0], grid0);
    slider->end(slider->refcon, 2);
    EXPECT_NE(c->grid[0], grid0);
    // Continuous: the grid follows every movement.
    c->updateMode = 0;
    double grid1 = c->grid[0];
    c->factorValue[2] = c->factorMin[2];
    slider->drag(slider->refcon, 2);
    EXPECT_NE(c->grid[0], grid1);
}

TEST_F(Contour, RefusesTooFewContinuousFactorsOnce) {
    SmdVar *x = numbers("x", {1, 2, 3, 4, 5, 6, 7, 8});
    SmdVar *g = levels("g", {"a", "b", "a", "b", "a", "b", "a", "b"});
    SmdVar *y = numbers("y", {2.1, 3.9, 6.2, 8.1, 9.7, 12.2, 13.8, 16.1});
    term({x}), term({g});
    ASSERT_EQ(runScreen({y}), 0);
    TDAnswer("alert", 1);
    EXPECT_EQ(fitProfilingMenu(report, 21055, 6, 1), 4);
    EXPECT_NE(lastAlert().find("at least two continuous"), std::string::npos) << lastAlert();
    int32_t count = alertLast()->count;
    (void)count;
    TDReset();
    EXPECT_EQ(profContourOpen(report), 4);
    EXPECT_EQ(TDPendingAnswers(), 0);
}

TEST_F(Contour, CellsCrossWhereNumPyFindsTheLevel) {
    mtcars();
    ASSERT_EQ(fitProfilingMenu(report, 21055, 6, 1), 0);
    ProfContour *c = contour();
    ASSERT_NE(c, nullptr);
    double L = cells["level"][0];
    EXPECT_DOUBLE_EQ(L, c->contourValue[0]);
    int crossed = 0;
    for (int i = 0; i < 20; i++)
        for (int m = 0; m < 20; m++) {
            const double *g = c->grid;
            const double v[4] = {g[i * 21 + m], g[i * 21 + m + 1], g[(i + 1) * 21 + m], g[(i + 1) * 21 + m + 1]};
            Point tl{(int16_t)(216 - 216 * (m + 1) / 20), (int16_t)(216 * i / 20)};
            Point br{(int16_t)(216 - 216 * m / 20), (int16_t)(216 * (i + 1) / 20)};
            int32_t code = profContourCode(v, L);
            std::string key = "cell." + std::to_string(i) + "." + std::to_string(m);
            auto it = cells.find(key);
            if (it == cells.end()) {
                EXPECT_TRUE(code == 0 || code == 15) << key << " code " << code;
                continue;
            }
            crossed++;
            EXPECT_EQ(code, int(it->second[0])) << key;
            Point pts[4];
            bool present[4];
            int32_t n = profContourCrossings(tl, br, v, L, pts, present);
            ASSERT_EQ(size_t(2 * n + 1), it->second.size()) << key;
            for (int q = 0; q < n; q++) {
                EXPECT_EQ(pts[q].h, int(it->second[1 + 2 * q])) << key << " point " << q;
                EXPECT_EQ(pts[q].v, int(it->second[2 + 2 * q])) << key << " point " << q;
            }
        }
    EXPECT_EQ(crossed, int(cells.size()) - 1);
}

TEST_F(Contour, CornerCodesAndSaddles) {
    struct Case {
        double v[4], level;
        int32_t code, points;
    } cases[] = {
        {{0, 0, 0, 1}, 0.5, 1, 2},   // top right only: top and right edges
        {{0, 1, 0, 0}, 0.5, 4, 2},   // top left only: left and top
        {{1, 0, 0, 1}, 0.5, 9, 4},   // a saddle
        {{0.5, 0.5, 0.5, 0.5}, 0.5, 0, 0},  // equal to the level is not above it
        {{1, 1, 1, 1}, 0.5, 15, 0},
        {{1, 1, 1, 0}, 0.5, 14, 2},
    };
    Point tl{0, 0}, br{10, 10};
    for (auto &c : cases) {
        EXPECT_EQ(profContourCode(c.v, c.level), c.code);
        Point pts[4];
        bool present[4];
        EXPECT_EQ(profContourCrossings(tl, br, c.v, c.level, pts, present), c.points) << c.code;
    }
    // Code 1: the segment from the top edge's middle to the right edge's.
    const double one[4] = {0, 0, 0, 1};
    Point pts[4];
    bool present[4];
    profContourCrossings(tl, br, one, 0.5, pts, present);
    EXPECT_EQ(pts[0].h, 5);
    EXPECT_EQ(pts[0].v, 0);
    EXPECT_EQ(pts[1].h, 10);
    EXPECT_EQ(pts[1].v, 5);
    // Its dot goes 3 above a wide segment or 3 right of a tall one; code 4 has none sideways.
    EXPECT_EQ(profDotV[1], -3);
    EXPECT_EQ(profDotH[1], 3);
    EXPECT_EQ(profDotV[4], 0);
    // A saddle whose bottom crossing lies left of its top one swaps left and right.
    const double saddle[4] = {0, 1, 5, 0};
    profContourCrossings(tl, br, saddle, 0.5, pts, present);
    ASSERT_TRUE(present[0] && present[1] && present[2] && present[3]);
    EXPECT_LT(pts[0].h, pts[2].h);
    EXPECT_EQ(pts[1].h, 10);  // the right edge's point takes the left's place
    EXPECT_EQ(pts[3].h, 0);
}

// Marks drawn into a white 216 x 216 offscreen world by the levels of one
// response over a 2 x 2 grid of 3 x 3 points.
static int32_t markedPixels(const double *values, double lo, double hi, double level, int32_t *cellsMarked) {
    GrafPtr old;
    GetPort(&old);
    GWorldPtr gw = nullptr;
    Rect r = {0, 0, 216, 216};
    if (NewGWorld(&gw, 32, &r, nullptr, nullptr, 0) != noErr) return -1;
    SetPort((GrafPtr)gw);
    EraseRect(&r);
    ProfContour *c = (ProfContour *)calloc(1, sizeof(ProfContour));
    c->nResponses = 1, c->gridN = 2, c->gridPoints = 3;
    c->grid = (double *)values;
    c->loLimit[0] = lo, c->hiLimit[0] = hi, c->contourValue[0] = level;
    c->responseName[0] = (const unsigned char *)"\x01y";
    memset(&c->shade, 0xFF, sizeof(Pattern));
    profContourDrawLevels(c, &r);
    int32_t marked = 0, cells[4] = {};
    for (int v = 0; v < 216; v++)
        for (int h = 0; h < 216; h++) {
            RGBColor rgb;
            GetCPixel((int16_t)h, (int16_t)v, &rgb);
            if (rgb.red != 0xFFFF || rgb.green != 0xFFFF || rgb.blue != 0xFFFF) marked++, cells[(h / 108) * 2 + (v / 108)]++;
        }
    *cellsMarked = 0;
    for (int q = 0; q < 4; q++) *cellsMarked += cells[q] > 0;
    free(c);
    SetPort(old);
    DisposeGWorld(gw);
    return marked;
}

TEST_F(Contour, LevelsShadeOutsideTheLimitsAndDrawTheContour) {
    const double low[9] = {1, 2, 3, 2, 3, 4, 3, 4, 5};  // z = 1 + i + m
    const double miss = numMissingValue();
    int32_t cells = 0;
    // Every prediction below the low limit: every cell shaded.
    EXPECT_GT(markedPixels(low, 10, miss, miss, &cells), 216 * 216 / 2);
    EXPECT_EQ(cells, 4);
    // No limits and a contour value outside the predictions: nothing at all.
    EXPECT_EQ(markedPixels(low, miss, miss, 20, &cells), 0);
    EXPECT_EQ(markedPixels(low, miss, miss, miss, &cells), 0);
    // All above the high limit: shaded too; a level inside the range draws a line only.
    EXPECT_GT(markedPixels(low, miss, 0, miss, &cells), 216 * 216 / 2);
    int32_t line = markedPixels(low, miss, miss, 3.5, &cells);
    EXPECT_GT(line, 100);
    EXPECT_LT(line, 216 * 8);
}

TEST_F(Contour, MeshResetViewAndProjectionMatchNumPy) {
    double M[9];
    profMeshResetView(M);
    for (int i = 0; i < 9; i++) EXPECT_NEAR(M[i], mesh["view"][i], 1e-15) << i;
    EXPECT_EQ(profMeshNearestCorner(M), int(mesh["nearest"][0]));
    EXPECT_EQ(profMeshNearestCorner(M), 5);
    double X[4], Y[4];
    profMeshGrid(M, 2, 2, X, Y);
    EXPECT_NEAR(X[0], mesh["corner00"][0], 1e-15);
    EXPECT_NEAR(Y[0], mesh["corner00"][1], 1e-15);
    Rect r = {0, 0, 162, 162};
    int16_t H[4], V[4];
    profMeshToPixels(2, 2, &r, X, Y, H, V);
    EXPECT_EQ(H[0], 29);
    EXPECT_EQ(V[0], 87);
    EXPECT_EQ(H[0], int(mesh["corner00"][2]));
    EXPECT_EQ(V[0], int(mesh["corner00"][3]));
    // One radian in the plane of axes 0 and 2, then a 3 x 4 surface.
    profMeshRotate(M, 0, 2, 1.0);
    for (int i = 0; i < 9; i++) EXPECT_NEAR(M[i], mesh["turned"][i], 1e-15) << i;
    double X2[12], Y2[12];
    profMeshGrid(M, 3, 4, X2, Y2);
    profMeshAddHeights(M, 3, 4, X2, Y2, 10, 4, mesh["heights"].data(), nullptr);
    for (int i = 0; i < 12; i++) {
        EXPECT_NEAR(X2[i], mesh["X"][i], 1e-14) << i;
        EXPECT_NEAR(Y2[i], mesh["Y"][i], 1e-14) << i;
    }
    Rect a = {1, 2, 3, 4}, b = {1, 2, 3, 4}, d = {1, 2, 3, 5};
    EXPECT_EQ(profRectEqual(&a, &b), 1);
    EXPECT_EQ(profRectEqual(&a, &d), 0);
}

TEST_F(Contour, SurfacesFollowTheGrid) {
    mtcars();
    ASSERT_EQ(fitProfilingMenu(report, 21055, 6, 1), 0);
    ProfContour *c = contour();
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->meshX, nullptr);
    EXPECT_EQ(c->meshNu, 21);
    EXPECT_EQ(c->surfMenuState[1] & 1, 1);
    for (int j = 0; j < 2; j++) EXPECT_EQ(c->surface[j].heightsDirty, 1);
    // Hiding the surfaces keeps them.
    TDReset();
    docRelayout(&report->doc, report->root);
    EXPECT_NE(c->surface[1].frame, nullptr);
}

}  // namespace
