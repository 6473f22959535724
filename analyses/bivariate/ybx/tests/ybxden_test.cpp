// The mixed-radix transform against numpy.fft, the faithful density against
// direct convolution (data/denrefs.py made data/denrefs.txt), contours,
// modal clusters and the saved grid, and the saved columns and residual
// plot of polynomial fits against R (data/faithful.R made data/savedrefs.txt).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "analyses/bivariate/services.h"
#include "analyses/bivariate/ybx/ybx.h"
#include "analyses/univariate/multivariate/tests/mvfixture.h"
#include "fit/personalities/services.h"
#include "formula/builders.h"
#include "formula/eval.h"
#include "formula/record.h"
#include "host/headless/headless.h"
#include "formula/queue.h"
#include "shell/appstate.h"
#include "table/smdedit.h"
#include "display/color.h"
#include "kit/qdbuffer.h"
#include "kit/text.h"
#include "shell/prefs.h"

using namespace mvtest;

namespace {

std::map<std::string, std::vector<double>> readRefs(const std::string &file) {
    std::map<std::string, std::vector<double>> m;
    std::ifstream f(std::string(QOB_TEST_DATA) + "/" + file);
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream s(line);
        std::string k, w;
        s >> k;
        while (s >> w) m[k].push_back(std::stod(w));
    }
    return m;
}

std::vector<double> ref(const std::string &file, const std::string &key) {
    static std::map<std::string, std::map<std::string, std::vector<double>>> files;
    if (!files.count(file)) files[file] = readRefs(file);
    auto it = files[file].find(key);
    EXPECT_NE(it, files[file].end()) << key;
    return it == files[file].end() ? std::vector<double>() : it->second;
}

}  // namespace

TEST(YbxFft, OneDimensionalLengthsMatchNumpy) {
    for (int32_t n : {64, 60, 46, 17, 360}) {
        SCOPED_TRACE(n);
        std::vector<double> in = ref("denrefs.txt", "in" + std::to_string(n));
        ASSERT_EQ(in.size(), size_t(2 * n));
        for (int32_t sign : {1, -1}) {
            std::vector<double> re(in.begin(), in.begin() + n), im(in.begin() + n, in.end());
            ASSERT_EQ(fftMixedRadix(re.data(), im.data(), n, n, n, sign), 0);
            std::vector<double> want = ref("denrefs.txt", (sign > 0 ? "plus" : "minus") + std::to_string(n));
            for (int32_t k = 0; k < n; k++) {
                EXPECT_NEAR(re[size_t(k)], want[size_t(k)], 1e-10) << sign << " re " << k;
                EXPECT_NEAR(im[size_t(k)], want[size_t(n + k)], 1e-10) << sign << " im " << k;
            }
        }
    }
}

TEST(YbxFft, TwoDimensionsImpulseAndRefusals) {
    std::vector<double> want = ref("denrefs.txt", "plus64x64");
    const int32_t n = 64 * 64;
    ASSERT_EQ(want.size(), size_t(2 * n));
    // The reference's input is the same sequence of 4096 values.
    std::vector<double> re(n), im(n);
    for (int32_t k = 0; k < n; k++) re[size_t(k)] = std::cos(0.7 * k * double(k) + 0.3),
                                     im[size_t(k)] = std::sin(1.3 * k + 0.1 * k * double(k));
    ASSERT_EQ(denFft2(64, 64, re.data(), im.data()), 0);
    double worst = 0;
    for (int32_t k = 0; k < n; k++)
        worst = std::fmax(worst, std::fmax(std::fabs(re[size_t(k)] - want[size_t(k)]),
                                           std::fabs(im[size_t(k)] - want[size_t(n + k)])));
    EXPECT_LT(worst, 1e-9);
    // A unit impulse gives all ones; back with the opposite sign, 64 at the impulse.
    std::vector<double> r1(64, 0.0), i1(64, 0.0);
    r1[0] = 1;
    ASSERT_EQ(fftMixedRadix(r1.data(), i1.data(), 64, 64, 64, 1), 0);
    for (int32_t k = 0; k < 64; k++) {
        EXPECT_NEAR(r1[size_t(k)], 1, 1e-14);
        EXPECT_NEAR(i1[size_t(k)], 0, 1e-14);
    }
    ASSERT_EQ(fftMixedRadix(r1.data(), i1.data(), 64, 64, 64, -1), 0);
    EXPECT_NEAR(r1[0], 64, 1e-12);
    for (int32_t k = 1; k < 64; k++) EXPECT_NEAR(r1[size_t(k)], 0, 1e-12);
    // A real, even sequence transforms to a real one.
    std::vector<double> e(60), z(60, 0.0);
    for (int32_t k = 0; k < 60; k++) e[size_t(k)] = std::cos(6.283185307179586 * 3 * k / 60) + 1.0 / (1 + std::min(k, 60 - k));
    ASSERT_EQ(fftMixedRadix(e.data(), z.data(), 60, 60, 60, 1), 0);
    for (double v : z) EXPECT_NEAR(v, 0, 1e-12);
    // Refused lengths leave the data alone: 1, a prime above 23, square-free part above 209.
    for (int32_t n2 : {1, 29, 210}) {
        std::vector<double> a(size_t(n2), 2.0), b(size_t(n2), 3.0);
        EXPECT_EQ(fftMixedRadix(a.data(), b.data(), n2, n2, n2, 1), 1) << n2;
        for (size_t k = 0; k < a.size(); k++) EXPECT_TRUE(a[k] == 2.0 && b[k] == 3.0) << n2;
    }
    int32_t f[32];
    ASSERT_EQ(fftFactorize(64, f), 4);
    EXPECT_TRUE(f[0] == 4 && f[1] == 2 && f[2] == 2 && f[3] == 4);
}

struct YbxDen : Mv {
    YbyXReport *rep = nullptr;
    int32_t runYbx(SmdVar *y, SmdVar *x) {
        SmdRoles roles{};
        SmdVar *ys[1] = {y}, *xs[1] = {x};
        roles.yCount = 1, roles.yList = ys, roles.xCount = 1, roles.xList = xs;
        int32_t before = docCount(), out = 0;
        int32_t rc = ybxStart(t, &roles, &out);
        if (docCount() > before) rep = reinterpret_cast<YbyXReport *>(docLast());
        return rc;
    }
    void TearDown() override {
        if (rep) docClose(&rep->doc.window->header, 0), rep = nullptr;
        Mv::TearDown();
    }
    PairII *pair() { return static_cast<PairII *>(rep->pairs[0]); }
    FitCurveDen *density() {
        tableFrom("faithful.tab");
        EXPECT_EQ(runYbx(vars[1], vars[0]), 0);
        EXPECT_NE(rep, nullptr);
        if (!rep) return nullptr;
        EXPECT_EQ(fitCurveDen(rep, pair(), PSTR("")), 0);
        return reinterpret_cast<FitCurveDen *>(pair()->fits);
    }
};

TEST_F(YbxDen, FaithfulDensityMatchesDirectConvolution) {
    FitCurveDen *f = density();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->head.kind, 7);
    std::vector<double> bw = ref("denrefs.txt", "bw");
    EXPECT_NEAR(f->bandwidth[0], bw[0], 1e-12);
    EXPECT_NEAR(f->bandwidth[1], bw[1], 1e-10);
    EXPECT_EQ(f->kx, int32_t(bw[2]));
    EXPECT_EQ(f->ky, int32_t(bw[3]));
    EXPECT_EQ(f->mx, 64);
    std::vector<double> d = ref("denrefs.txt", "density"), q = ref("denrefs.txt", "quantile");
    ASSERT_EQ(d.size(), 2601u);
    double integral = 0;
    for (size_t k = 0; k < 2601; k++) {
        EXPECT_NEAR(f->density[k], d[k], 1e-10) << k;
        EXPECT_NEAR(f->quantile[k], q[k], 1e-9) << k;
        integral += f->density[k] * f->dx * f->dy;
    }
    EXPECT_NEAR(integral, 1, 1e-12);
    EXPECT_NEAR(f->threshold, ref("denrefs.txt", "threshold")[0], 1e-12);
    // 19 levels traced; each level's points come in segment pairs.
    for (int32_t k = 0; k < 19; k++) {
        EXPECT_LE(f->levelStart[k], f->levelStart[k + 1]);
        EXPECT_EQ((f->levelStart[k + 1] - f->levelStart[k]) % 2, 0);
    }
    EXPECT_GT(f->levelStart[19], 0);
    EXPECT_EQ(f->levelStart[19], f->count);
}

TEST_F(YbxDen, WideBandwidthUsesTheWholeKernel) {
    FitCurveDen *f = density();
    ASSERT_NE(f, nullptr);
    std::vector<double> bw = ref("denrefs.txt", "widebw"), d = ref("denrefs.txt", "widedensity");
    ASSERT_EQ(denEstimate(f, bw.data()), 0);
    EXPECT_EQ(f->kx, 50);
    EXPECT_EQ(f->mx, 128);
    for (size_t k = 0; k < 2601; k++) EXPECT_NEAR(f->density[k], d[k], 1e-10) << k;
}

TEST_F(YbxDen, TooFewRowsAndConstantColumnsAreRefused) {
    struct Case {
        std::vector<double> x, y;
    } cases[] = {
        {{1, NAN, 3}, {2, 5, NAN}},  // one complete row
        {{1, 1, 1, 1}, {1, 2, 3, 4}},  // X without spread
        {{1, 2, 3, 4}, {7, 7, 7, 7}},  // Y without spread
    };
    for (auto &c : cases) {
        drop();
        for (auto *v : {&c.x, &c.y})
            for (double &d : *v)
                if (std::isnan(d)) d = numMissingValue();
        table(TabData{{"x", "y"}, {c.x, c.y}});
        ASSERT_EQ(runYbx(vars[1], vars[0]), 0);
        EXPECT_EQ(fitCurveDen(rep, pair(), PSTR("")), -2);
        EXPECT_EQ(pair()->fits, nullptr);
        docClose(&rep->doc.window->header, 0), rep = nullptr;
    }
}

TEST(YbxContour, CellCasesAndSaddles) {
    // One unit cell at level 0.5; points in the order the segments take them.
    struct Case {
        double z00, z01, z10, z11;
        std::vector<double> xy;
    } cases[] = {
        {0, 0, 0, 0, {}},
        {1, 1, 1, 1, {}},
        {0.5, 0.5, 0.5, 0.5, {}},  // constant at the level itself: nothing
        {0, 0, 0, 1, {0.5, 1, 1, 0.5}},  // z11 alone above: top, right
        {1, 0, 1, 0, {0, 0.5, 1, 0.5}},  // z00 and z10 above: left, right
        {0, 0, 1, 1, {0.5, 0, 0.5, 1}},  // the X side above: bottom, top
        // Saddles, z01 and z10 above. Top's crossing left of bottom's:
        // bottom joins left, top joins right.
        {0, 1, 0.6, 0, {1 - 0.1 / 0.6, 0, 0, 0.5, 0.5, 1, 1, 1 - 0.5 / 0.6}},
        // Top's crossing right of bottom's: bottom joins right, top joins left.
        {0, 1, 1, 0.4, {0.5, 0, 1, 1 - 0.1 / 0.6, 1 - 0.1 / 0.6, 1, 0, 0.5}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.z00 << " " << c.z01 << " " << c.z10 << " " << c.z11);
        double *xy = nullptr;
        int32_t cap = 0, count = 0;
        ASSERT_EQ(denContourCell(0, 1, 0, 1, c.z00, c.z01, c.z10, c.z11, 0.5, &xy, &cap, &count), 0);
        ASSERT_EQ(size_t(2 * count), c.xy.size());
        for (size_t k = 0; k < c.xy.size(); k++) EXPECT_NEAR(xy[k], c.xy[k], 1e-12) << k;
        MEMFree(&xy);
    }
}

TEST_F(YbxDen, TwoBlobsGiveTwoModesAndTheGridIsSaved) {
    // Two tight clusters of 30 rows each at opposite corners.
    std::vector<double> x, y;
    for (int32_t k = 0; k < 30; k++) {
        double a = 0.05 * std::sin(k * 1.7), b = 0.05 * std::cos(k * 2.3);
        x.push_back(1 + a), y.push_back(1 + b);
        x.push_back(3 + b), y.push_back(5 + a);
    }
    table(TabData{{"x", "y"}, {x, y}});
    ASSERT_EQ(runYbx(vars[1], vars[0]), 0);
    ASSERT_EQ(fitCurveDen(rep, pair(), PSTR("")), 0);
    FitCurveDen *f = reinterpret_cast<FitCurveDen *>(pair()->fits);
    int32_t cols = smdGetColCount(t);
    ASSERT_EQ(denPopupItem(f, pair(), 4, 0), 0);
    ASSERT_EQ(f->modeCount, 2);
    EXPECT_LT(f->modeX[1], 2);  // grid order: the lower-left blob first
    EXPECT_GT(f->modeX[2], 2);
    ASSERT_EQ(smdGetColCount(t), cols + 1);
    SmdVar *cl = smdGetVar(t, cols);
    double total = 0;
    for (int32_t q = 0; q <= 2; q++) total += f->modeCounts[q];
    EXPECT_EQ(total, 60);  // rows at the maxima too
    for (int32_t r = 0; r < 60; r++) {
        double v = 0;
        smdVarValue(t, cl, r, &v);
        EXPECT_EQ(v, r % 2 == 0 ? 1 : 2) << r;
    }
    SmdTable *g = denGridTable(f->x0, f->dx, f->nx, PSTR("x"), f->y0, f->dy, f->ny, PSTR("y"), f->ny, f->density,
                               f->quantile, f->cluster);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(smdGetRowCount(g), 2601);
    ASSERT_EQ(smdGetColCount(g), 5);
    double v = 0;
    smdVarValue(g, smdGetVar(g, 0), 2600, &v);
    EXPECT_NEAR(v, f->x0 + 50 * f->dx, 1e-12);
    smdVarValue(g, smdGetVar(g, 1), 51, &v);  // row i * ny + j: (1, 0)
    EXPECT_NEAR(v, f->y0, 1e-12);
    smdVarValue(g, smdGetVar(g, 2), 1234, &v);
    EXPECT_EQ(v, f->density[1234]);
    smdVarValue(g, smdGetVar(g, 4), 1234, &v);
    EXPECT_EQ(v, f->cluster[1234]);
    smdDispose(g);
}

TEST_F(YbxDen, SavedPredictedAndResidualColumnsMatchR) {
    tableFrom("cars.tab");
    ASSERT_EQ(runYbx(vars[1], vars[0]), 0);
    PairII *p = pair();
    struct Case {
        int32_t code;
        const char *pred, *resid;
    } cases[] = {{2, "pred2", "resid2"}, {101, "predlogy", "residlogy"}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_EQ(fitCurvePoly(rep, p, c.code, PSTR("")), 0);
        FitCurvePoly *f = reinterpret_cast<FitCurvePoly *>(p->fits);
        int32_t cols = smdGetColCount(t);
        ASSERT_EQ(ybxFitPopup(p, &f->head, 6, 7096), 0);
        ASSERT_EQ(ybxFitPopup(p, &f->head, 7, 7096), 0);
        ASSERT_EQ(ybxFitPopup(p, &f->head, 7, 7096), 0);
        ASSERT_EQ(smdGetColCount(t), cols + 3);
        SmdVar *pv = smdGetVar(t, cols), *rv = smdGetVar(t, cols + 1), *rv2 = smdGetVar(t, cols + 2);
        EXPECT_EQ(S(smdVarName(pv)).rfind("Predicted dist", 0), 0u);
        EXPECT_EQ(S(smdVarName(rv)).rfind("Residuals dist", 0), 0u);
        EXPECT_NE(S(smdVarName(rv2)), S(smdVarName(rv)));  // made unique by the table
        if (c.code == 2) {
            EXPECT_EQ(S(smdVarName(pv)), "Predicted dist");
        }
        ASSERT_NE(smdVarFormula(pv), nullptr);
        while (exprQueueHead()) exprEvalQueued(0, 0);
        std::vector<double> wp = ref("savedrefs.txt", c.pred), wr = ref("savedrefs.txt", c.resid);
        for (int32_t r = 0; r < 50; r++) {
            double a = 0, b = 0;
            smdVarValue(t, pv, r, &a);  // the formula's value
            smdVarValue(t, rv, r, &b);
            EXPECT_NEAR(a, wp[size_t(r)], 1e-9) << r;
            EXPECT_NEAR(b, wr[size_t(r)], 1e-9) << r;
            EXPECT_NEAR(f->fit.leverage.pred[r], wp[size_t(r)], 1e-9) << r;
        }
    }
    // The saved column keeps its formula after the report closes.
    SmdVar *saved = smdGetVar(t, 2);
    docClose(&rep->doc.window->header, 0), rep = nullptr;
    EXPECT_NE(smdVarFormula(saved), nullptr);
}

TEST_F(YbxDen, ExcludedRowStaysMissingAndResidualPlotIsKept) {
    tableFrom("cars.tab");
    rowStateSetOne(t, 2, rsExcluded);
    ASSERT_EQ(runYbx(vars[1], vars[0]), 0);
    PairII *p = pair();
    ASSERT_EQ(fitCurvePoly(rep, p, 2, PSTR("")), 0);
    FitCurvePoly *f = reinterpret_cast<FitCurvePoly *>(p->fits);
    EXPECT_EQ(f->fit.leverage.pred, nullptr);  // made on first need
    ASSERT_EQ(ybxFitPopup(p, &f->head, 8, 7096), 0);
    ASSERT_NE(f->residPlot, nullptr);
    EXPECT_EQ(f->head.states[8] & 1, 1);
    std::vector<double> want = ref("savedrefs.txt", "pred2x");
    for (int32_t r = 0; r < 50; r++) {
        if (r == 2) {
            EXPECT_TRUE(numIsMissing(f->fit.leverage.pred[r]));
            EXPECT_TRUE(numIsMissing(f->fit.leverage.resid[r]));
        } else {
            EXPECT_NEAR(f->fit.leverage.pred[r], want[size_t(r)], 1e-9) << r;
        }
    }
    // Included again: a later save keeps the row missing.
    rowStateSetOne(t, 2, 0);
    int32_t cols = smdGetColCount(t);
    ASSERT_EQ(ybxFitPopup(p, &f->head, 7, 7096), 0);
    double v = 0;
    smdVarValue(t, smdGetVar(t, cols), 2, &v);
    EXPECT_TRUE(numIsMissing(v));
    // Off and on again: the same plot, nothing recomputed.
    DspNode *plot = f->residPlot;
    ASSERT_EQ(ybxFitPopup(p, &f->head, 8, 7096), 0);
    EXPECT_EQ(f->head.states[8] & 1, 0);
    ASSERT_EQ(ybxFitPopup(p, &f->head, 8, 7096), 0);
    EXPECT_EQ(f->residPlot, plot);
    EXPECT_LE(f->residAxis.orig, -20);  // the residuals of cars reach about -29 and +45
}

TEST_F(YbxDen, GroupedLineFitsOnePerLevelMatchR) {
    tableFrom("cars.tab");
    std::vector<double> g(50);
    for (size_t i = 0; i < 50; i++) g[i] = double(i % 3);
    SmdVar *grp = addColumn("grp", g);
    ASSERT_EQ(runYbx(vars[1], vars[0]), 0);
    PairII *p = pair();
    ASSERT_EQ(ybxGroupBy(rep, p, 0, grp), 0);
    ASSERT_EQ(p->group.levelCount, 3);
    ASSERT_EQ(ybxFitMenu(rep, p, 3, 26873, 0, nullptr), 0);
    // The list holds the last group first.
    FitCurve *f = p->fits;
    for (int32_t k = 2; k >= 0; k--, f = f->next) {
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(S(f->title), "Linear Fit grp=" + std::to_string(k));
        expectClose(reinterpret_cast<FitCurvePoly *>(f)->fit.summary.est, ref("savedrefs.txt", "grp" + std::to_string(k)),
                    1e-9, "group line");
    }
    EXPECT_EQ(f, nullptr);
    // Group By again switches grouping off, whatever column is chosen.
    ASSERT_EQ(ybxGroupBy(rep, p, 1, grp), 0);
    EXPECT_EQ(p->group.table, nullptr);
    // The spline's coefficients go to a new table of five columns, a row per knot.
    ASSERT_EQ(fitCurveSpline(rep, p, 100, PSTR("")), 0);
    FitCurveSpline *s = reinterpret_cast<FitCurveSpline *>(p->fits);
    SmdTable *c = fitCurveSplineTable(s);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(smdGetColCount(c), 5);
    EXPECT_EQ(smdGetRowCount(c), s->knotCount);
    EXPECT_EQ(s->knotCount, 19);  // cars' distinct speeds
    EXPECT_EQ(S(smdVarName(smdGetVar(c, 3))), "C");
    double x = 0;
    smdVarValue(c, smdGetVar(c, 0), 0, &x);
    EXPECT_EQ(x, 4);
    smdDispose(c);
}

TEST_F(YbxDen, GroupedDensityCountsTheGroupWithBandwidthsOfAll) {
    tableFrom("faithful.tab");
    std::vector<double> g;
    TabData data = readTab("faithful.tab");
    for (double e : data.cols[0]) g.push_back(e > 3 ? 1 : 0);
    SmdVar *grp = addColumn("long", g);
    ASSERT_EQ(runYbx(vars[1], vars[0]), 0);
    PairII *p = pair();
    ASSERT_EQ(ybxGroupBy(rep, p, 0, grp), 0);
    ASSERT_EQ(ybxFitMenu(rep, p, 8, 26873, 0, nullptr), 0);
    std::vector<double> bw = ref("denrefs.txt", "bw");
    FitCurve *f = p->fits;
    for (int32_t k = 1; k >= 0; k--, f = f->next) {
        SCOPED_TRACE(k);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->kind, 7);
        EXPECT_EQ(S(f->title), "Nonparametric Bivariate Density long=" + std::to_string(k));
        FitCurveDen *d = reinterpret_cast<FitCurveDen *>(f);
        EXPECT_NEAR(d->bandwidth[0], bw[0], 1e-12);
        EXPECT_NEAR(d->bandwidth[1], bw[1], 1e-10);
        std::vector<double> want = ref("denrefs.txt", "group" + std::to_string(k) + "density");
        for (size_t j = 0; j < 2601; j++) EXPECT_NEAR(d->density[j], want[j], 1e-10) << j;
    }
    EXPECT_EQ(f, nullptr);
    // Removing one density from its pop-up leaves the other.
    FitCurve *first = p->fits, *second = first->next;
    ASSERT_EQ(ybxFitPopup(p, first, 9, 7096), 0);
    EXPECT_EQ(p->fits, second);
    EXPECT_EQ(second->next, nullptr);
}

TEST_F(YbxDen, TransformFormulasByCode) {
    // At 2.5, from Python's math: ln, square root, square, reciprocal, exp.
    const double ln = 0.9162907318741551, root = 1.5811388300841898, sq = 6.25, rec = 0.4, ex = 12.182493960703473;
    struct Case {
        int32_t code;
        double want;
    } cases[] = {{1, ln}, {-5, ln}, {2, root}, {-3, root}, {3, sq}, {-2, sq}, {4, rec}, {-4, rec},
                 {5, ex}, {-1, ex}, {0, 2.5}, {6, 2.5}, {-6, 2.5}};
    table(TabData{{"one"}, {{1.0}}});
    for (auto &c : cases) {
        SmdVar *v = addColumn("f" + std::to_string(c.code), {0.0});
        ExprRecord *rec2 = exprNew(t, v);
        ASSERT_NE(rec2, nullptr);
        ExprNodes nodes = ybxTransformNode(exprMakeNumber(2.5), c.code);
        ASSERT_NE(nodes, nullptr) << c.code;
        exprSetColumnFormula(rec2, nodes);
        while (exprQueueHead()) exprEvalQueued(0, 0);
        double got = 0;
        smdVarValue(t, v, 0, &got);
        EXPECT_NEAR(got, c.want, 1e-14) << c.code;
    }
}

TEST_F(YbxDen, EscapeCancelsAnEstimateAndLeavesNoContours) {
    FitCurveDen *f = density();
    ASSERT_NE(f, nullptr);
    ASSERT_GT(f->count, 0);
    // Escape waiting when a re-estimate polls: cancelled, no grids, nothing to draw.
    headlessClearKeys();
    headlessQueueKey(27);
    EXPECT_EQ(denApplyBandwidth(f), 3);
    EXPECT_EQ(f->count, 0);
    EXPECT_EQ(f->density, nullptr);
    for (int32_t k = 0; k <= 19; k++) EXPECT_EQ(f->levelStart[k], 0);
    // The density menu's clustering and saving then do nothing.
    int32_t cols = smdGetColCount(t);
    EXPECT_EQ(denPopupItem(f, pair(), 4, 0), 0);
    EXPECT_EQ(smdGetColCount(t), cols);
    // A new fit cancelled the same way leaves no record behind.
    FitCurve *before = pair()->fits;
    headlessQueueKey(27);
    EXPECT_EQ(fitCurveDen(rep, pair(), PSTR("")), 3);
    EXPECT_EQ(pair()->fits, before);
    headlessClearKeys();
}

TEST_F(YbxDen, TinyBandwidthGivesTheNormalisedBinning) {
    FitCurveDen *f = density();
    ASSERT_NE(f, nullptr);
    std::vector<double> bw = ref("denrefs.txt", "tinybw"), d = ref("denrefs.txt", "tinydensity");
    ASSERT_EQ(denEstimate(f, bw.data()), 0);
    EXPECT_EQ(f->kx, 0);
    EXPECT_EQ(f->ky, 0);
    for (size_t k = 0; k < 2601; k++) EXPECT_NEAR(f->density[k], d[k], 1e-10) << k;
    // Bandwidths that are not positive are refused, the grids gone.
    const double bad[2] = {0, 1};
    EXPECT_EQ(denEstimate(f, bad), -2);
    EXPECT_EQ(f->density, nullptr);
}

// The density menu's surface: half resolution takes every second node,
// the option key every node; off only hides it, on again keeps its
// resolution and view; a new estimate makes it again at half resolution
// with the view reset.
TEST_F(YbxDen, SurfaceSamplesTheGridAndKeepsItsViewWhenHidden) {
    FitCurveDen *f = density();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(denPopupItem(f, pair(), 3, 0), 0);
    ASSERT_NE(f->xxm, nullptr);
    ASSERT_NE(f->surfSwitch, nullptr);
    EXPECT_EQ(f->denStates[3], 1);
    EXPECT_EQ(f->na, 25);
    EXPECT_EQ(f->nb, 25);
    const double *h = f->xxm + 2 * 25 * 25;
    double top = 0;
    for (int32_t a = 0; a < 25; a++)
        for (int32_t b = 0; b < 25; b++) {
            EXPECT_EQ(h[a * 25 + b], f->density[(2 * a) * f->ny + 2 * b]);
            top = std::max(top, h[a * 25 + b]);
        }
    EXPECT_EQ(f->surfMax, top);
    double reset[9];
    std::memcpy(reset, f->view, sizeof reset);
    profMeshRotate(f->view, 0, 2, 0.5);  // as a drag leaves it
    double turned[9];
    std::memcpy(turned, f->view, sizeof turned);
    ASSERT_EQ(denPopupItem(f, pair(), 3, 0), 0);
    EXPECT_EQ(f->denStates[3], 0);
    EXPECT_NE(f->xxm, nullptr);
    ASSERT_EQ(denPopupItem(f, pair(), 3, 0), 0);
    EXPECT_EQ(f->na, 25);
    EXPECT_EQ(std::memcmp(f->view, turned, sizeof turned), 0);
    // Drawn into a frame: the mesh marks it.
    Rect r = {0, 0, 288, 288};
    SetGWorld(gw, nullptr);  // the report window took the port
    clear();
    denSurfaceDraw(&r, f);
    int32_t inked = 0;
    for (int16_t v = 0; v < 288; v += 2)
        for (int16_t u = 0; u < 288; u += 2) inked += at(u, v) != 0xFFFFFF;
    EXPECT_GT(inked, 500);
    // A new estimate: half resolution again, the view reset.
    ASSERT_EQ(denApplyBandwidth(f), 0);
    EXPECT_EQ(f->na, 25);
    EXPECT_EQ(std::memcmp(f->view, reset, sizeof reset), 0);
    // Every node with the option key held.
    ASSERT_EQ(denPopupItem(f, pair(), 3, 0), 0);  // hidden
    denSurfaceFree(f);
    EventRecord e = {};
    e.what = mouseDown, e.modifiers = optionKey;
    appSetEventRecord(&e);
    ASSERT_EQ(denPopupItem(f, pair(), 3, 0), 0);
    appSetEventRecord(nullptr);
    EXPECT_EQ(f->na, 51);
    EXPECT_EQ(f->nb, 51);
    EXPECT_EQ(f->xxm[2 * 51 * 51 + 1234], f->density[1234]);
}

// The legend's nine swatches are drawn in the colours of chart positions
// 46, 41, ..., 6: the second-darkest shade of nine hues, each of which
// reads on the white report (a colour number taken as a palette entry drew
// .9 in the palest yellow).
TEST_F(YbxDen, LegendSwatchesTakeTheirChartPositionsColours) {
    FitCurveDen *f = density();
    ASSERT_NE(f, nullptr);
    GrafPtr port = reinterpret_cast<GrafPtr>(rep->doc.window->header.window);
    SetPort(port);
    Rect r = {10, 10, 40, 300};
    EraseRect(&r);
    denDrawLegendSwatch(&r);
    QDBuffer buf;
    ASSERT_TRUE(QDGetPortBuffer(port, &buf));
    TextSize(9);
    int16_t w = int16_t(CharWidth('.') + CharWidth('0'));
    prefUseTextFont();
    for (int16_t i = 0; i < 9; i++) {
        RGBColor c;
        GetEntryColor(clrPaletteCopy(), int16_t(46 - 5 * i), &c);
        uint32_t want = (uint32_t(c.red >> 8) << 16) | (uint32_t(c.green >> 8) << 8) | uint32_t(c.blue >> 8);
        int32_t x = r.left + (w + 4) * i + w / 2 - buf.bounds.left, y = r.bottom - 4 - buf.bounds.top;
        uint32_t got = buf.pixels[y * (buf.rowBytes / 4) + x] & 0xFFFFFF;
        EXPECT_EQ(got, want) << "swatch ." << i + 1;
    }
}
