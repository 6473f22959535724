// Fit Y by X against R: the report's grid of pairs by modeling type, and
// cars' dist by speed fitted by polynomials of degree 1 to 3 and a Log-Y
// line (data/refs.R made data/refs.txt and data/cars.tab).
#include "analyses/bivariate/services.h"
#include "analyses/bivariate/ybx/ybx.h"
#include "analyses/univariate/multivariate/tests/mvfixture.h"
#include "foundation/alerts.h"
#include "foundation/numtext.h"
#include "kit/testdriver.h"
#include "table/smdedit.h"

using namespace mvtest;

struct Ybx : Mv {
    YbyXReport *rep = nullptr;
    int32_t runYbx(std::vector<SmdVar *> ys, std::vector<SmdVar *> xs) {
        SmdRoles roles{};
        roles.yCount = int32_t(ys.size()), roles.yList = ys.data();
        roles.xCount = int32_t(xs.size()), roles.xList = xs.data();
        int32_t before = docCount(), out = 0;
        int32_t rc = ybxStart(t, &roles, &out);
        if (docCount() > before) rep = reinterpret_cast<YbyXReport *>(docLast());
        return rc;
    }
    void TearDown() override {
        if (rep) docClose(&rep->doc.window->header, 0), rep = nullptr;
        Mv::TearDown();
    }
    PairII *pair(int32_t i) { return static_cast<PairII *>(rep->pairs[i]); }
};

TEST_F(Ybx, PolynomialFitsOfCarsMatchR) {
    tableFrom("cars.tab");
    ASSERT_EQ(runYbx({vars[1]}, {vars[0]}), 0);
    ASSERT_NE(rep, nullptr);
    PairII *p = pair(0);
    for (int32_t d = 1; d <= 3; d++) {
        SCOPED_TRACE(d);
        ASSERT_EQ(fitCurvePoly(rep, p, d, PSTR("")), 0);
        FitCurvePoly *f = reinterpret_cast<FitCurvePoly *>(p->fits);
        ASSERT_EQ(f->head.kind, 2);
        std::string k = std::to_string(d);
        const FitSummary &s = f->fit.summary;
        expectClose(s.est, rref("est" + k), 1e-9, "estimates");
        expectClose(s.se, rref("se" + k), 1e-8, "std errors");
        EXPECT_NEAR(s.rsquare, rref("rsq" + k)[0], 1e-12);
        EXPECT_NEAR(s.rmse, rref("rmse" + k)[0], 1e-9);
        EXPECT_NEAR(s.ssModel, rref("ssm" + k)[0], 1e-6);
        EXPECT_NEAR(s.ssError, rref("sse" + k)[0], 1e-6);
        EXPECT_EQ(s.dfError, 50 - d - 1);
        const double at[3] = {5, 15, 25};
        const char *keys[5] = {"fit", "chi", "clo", "phi", "plo"};
        for (int32_t i = 0; i < 3; i++) {
            double v[5];
            fitCurvePolyValues(f, at[i], v);
            for (int32_t j = 0; j < 5; j++) EXPECT_NEAR(v[j], rref(keys[j] + k)[size_t(i)], 1e-7) << keys[j] << at[i];
        }
    }
    EXPECT_EQ(p->fitCounter, 3);
    EXPECT_EQ(p->fits->style & 0xFF, 5u);  // the third fit: colour (2 mod 12) + 3
}

// A line whose sums of squares leave the range of doubles: X near 1e300
// (sum of X squared overflows) or near 1e-300 (it underflows to 0), or Y
// near 1e-300, would show a zeroed slope; the fit says why instead. Y near
// 1e300 still fits: slope 0.6 and intercept 0.5 times 1e300 (by hand: y 1,
// 2, 2, 3 on x 1, 2, 3, 4 has Sxy 3, Sxx 5), its sums of squares missing.
TEST_F(Ybx, LineOutsideTheRangeOfSumsOfSquares) {
    struct Case {
        double xs, ys;
        int32_t rc;
    } cases[] = {{1e300, 1, 3}, {1e-300, 1, 3}, {1, 1e-300, 3}, {1, 1e300, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.xs) + " " + std::to_string(c.ys));
        if (rep) docClose(&rep->doc.window->header, 0), rep = nullptr;
        std::vector<double> x = {1, 2, 3, 4}, y = {1, 2, 2, 3};
        for (double &v : x) v *= c.xs;
        for (double &v : y) v *= c.ys;
        vars.clear();
        table(TabData{{"x", "y"}, {x, y}});
        ASSERT_EQ(runYbx({vars[1]}, {vars[0]}), 0);
        int32_t before = alertLast()->count;
        TDAnswer("alert", 1);
        EXPECT_EQ(fitCurvePoly(rep, pair(0), 1, PSTR("")), c.rc);
        TDReset();
        EXPECT_EQ(alertLast()->count - before, c.rc ? 1 : 0);
        if (c.rc) continue;
        const FitSummary &s = reinterpret_cast<FitCurvePoly *>(pair(0)->fits)->fit.summary;
        EXPECT_NEAR(s.est[1] / 1e300, 0.6, 1e-12);
        EXPECT_NEAR(s.est[0] / 1e300, 0.5, 1e-12);
        EXPECT_TRUE(numIsMissing(s.rmse) && numIsMissing(s.se[1]));
    }
}

// A cubic on data times 1e±110 or 1e±150: the powers of X (1e330 and up,
// 1e-330 and down) leave the range of numbers. Every row is usable, so the
// fit says the values are too large or too small, never that no row is.
TEST_F(Ybx, CubicWhosePowersLeaveTheRangeSaysSo) {
    static std::vector<std::string> said;
    said.clear();
    TDSetModalHook([](const char *kind) {
        if (std::string(kind) != "alert") return;
        said.push_back(std::string((const char *)alertLast()->text[0] + 1, alertLast()->text[0][0]));
        TDAnswer("alert", 1);
    });
    for (double scale : {1e110, 1e-110, 1e150, 1e-150}) {
        SCOPED_TRACE(scale);
        if (rep) docClose(&rep->doc.window->header, 0), rep = nullptr;
        said.clear();
        std::vector<double> x = {1, 2, 3, 4, 5, 6}, y = {1, 3, 2, 5, 4, 6};
        for (double &v : x) v *= scale;
        for (double &v : y) v *= scale;
        vars.clear();
        table(TabData{{"x", "y"}, {x, y}});
        ASSERT_EQ(runYbx({vars[1]}, {vars[0]}), 0);
        EXPECT_EQ(fitCurvePoly(rep, pair(0), 3, PSTR("")), 3);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0], "The values are too large or too small: the fit's sums of squares leave the range of numbers.");
    }
    TDSetModalHook(nullptr);
}

// A table without rows is no want of memory: its report comes up empty,
// as for a table whose values are all missing, and a line fitted there
// says that no row is usable.
TEST_F(Ybx, NoRowsIsNoWantOfMemory) {
    static std::vector<std::string> said;
    TDSetModalHook([](const char *kind) {
        if (std::string(kind) != "alert") return;
        said.push_back(std::string((const char *)alertLast()->text[0] + 1, alertLast()->text[0][0]));
        TDAnswer("alert", 1);
    });
    const double m = numMissingValue();
    for (const std::vector<double> &x : {std::vector<double>{}, std::vector<double>{m, m, m}}) {
        SCOPED_TRACE(x.size());
        if (rep) docClose(&rep->doc.window->header, 0), rep = nullptr;
        vars.clear();
        table(TabData{{"x", "y"}, {x, x}});
        said.clear();
        ASSERT_EQ(runYbx({vars[1]}, {vars[0]}), 0);
        ASSERT_NE(rep, nullptr);
        ybxFitMenu(rep, pair(0), 3, 26873, 0, nullptr);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0], "No rows are usable: every row is excluded or has a missing value.");
    }
    TDSetModalHook(nullptr);
}

TEST_F(Ybx, TransformedLinesAndMeanMatchR) {
    tableFrom("cars.tab");
    ASSERT_EQ(runYbx({vars[1]}, {vars[0]}), 0);
    PairII *p = pair(0);
    ASSERT_EQ(fitCurvePoly(rep, p, 101, PSTR("")), 0);
    expectClose(reinterpret_cast<FitCurvePoly *>(p->fits)->fit.summary.est, rref("logy"), 1e-9, "log y");
    ASSERT_EQ(fitCurvePoly(rep, p, 21, PSTR("")), 0);
    expectClose(reinterpret_cast<FitCurvePoly *>(p->fits)->fit.summary.est, rref("sqrtx"), 1e-9, "sqrt x");
    ASSERT_EQ(fitCurveMean(rep, p, PSTR("")), 0);
    expectClose(reinterpret_cast<FitCurveMean *>(p->fits)->stats, rref("mean"), 1e-9, "mean");
    EXPECT_EQ(fitCurvePoly(rep, p, 9, PSTR("")), 2);  // degree above 8
    // Removing fits leaves the others.
    FitCurve *mean = p->fits;
    ybxFitFree(p, mean);
    EXPECT_EQ(p->fits->kind, 2);
}

TEST_F(Ybx, GridOfPairsByModelingType) {
    tableFrom("cars.tab");
    std::vector<double> g(50);
    for (size_t i = 0; i < 50; i++) g[i] = double(i % 3);
    SmdVar *nom = addColumn("group", g);
    smdVarSetModelType(t, nom, 2);
    ASSERT_EQ(runYbx({vars[1], nom}, {vars[0], nom}), 0);
    ASSERT_NE(rep, nullptr);
    ASSERT_EQ(rep->xCount * rep->yCount, 4);
    for (int32_t i = 0; i < 4; i++) ASSERT_NE(rep->pairs[i], nullptr) << i;
    EXPECT_EQ(S(static_cast<YbyXPairHead *>(rep->pairs[0])->title), "dist By speed");
    EXPECT_EQ(S(static_cast<YbyXPairHead *>(rep->pairs[3])->title), "group By group");
    EXPECT_NE(pair(0)->graph, nullptr);
}

// Fit Special (dialog 901): the hits on its two radio groups give the
// code; the last hit of a group wins; Cancel gives -1.
TEST_F(Ybx, FitSpecialDialogCodesByRadioHits) {
    struct Case {
        std::vector<int16_t> hits;
        int32_t code;
    } cases[] = {
        {{1}, 1},                // both groups start at no transform: a line
        {{5, 1}, 101},           // Log Y
        {{11, 1}, 11},           // Log X
        {{5, 9, 12, 1}, 521},    // Exp Y (after Log Y), Sqrt X
        {{8, 15, 1}, 451},       // Recip Y, Exp X
        {{6, 14, 4, 10, 1}, 1},  // back to none in both
        {{5, 11, 2}, -1},        // cancelled
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        for (int16_t h : c.hits) TDAnswer("dialog", h);
        EXPECT_EQ(ybxFitSpecialDialog(), c.code);
        EXPECT_EQ(TDPendingAnswers(), 0);
    }
}

// From the fit menu: the transformed line R fits; with the command key
// the dialog is asked once and every continuous pair gets the fit, the
// one-way pairs none; Cancel adds nothing and says nothing.
TEST_F(Ybx, FitSpecialFromTheMenuMatchesRAndBroadcastsOnce) {
    tableFrom("cars.tab");
    std::vector<double> g(50), d2(50);
    for (size_t i = 0; i < 50; i++) g[i] = double(i % 3), d2[i] = double(i % 7) + 1;
    SmdVar *nom = addColumn("group", g);
    smdVarSetModelType(t, nom, 2);
    SmdVar *other = addColumn("other", d2);
    ASSERT_EQ(runYbx({vars[1], other}, {vars[0], nom}), 0);
    ASSERT_EQ(rep->xCount * rep->yCount, 4);
    PairII *p = pair(0);
    TDAnswer("dialog", 11), TDAnswer("dialog", 1);
    ASSERT_EQ(ybxFitMenu(rep, p, 5, 26873, 0, nullptr), 0);
    ASSERT_NE(p->fits, nullptr);
    FitCurvePoly *f = reinterpret_cast<FitCurvePoly *>(p->fits);
    EXPECT_EQ(f->xTrans, 1);
    EXPECT_EQ(f->yTrans, 0);
    expectClose(f->fit.summary.est, rref("logx"), 1e-9, "log x");
    EXPECT_EQ(S(f->head.title), "Transformed Fit to Log");

    int32_t alerts = alertLast()->count;
    TDAnswer("dialog", 6), TDAnswer("dialog", 14), TDAnswer("dialog", 2);
    ASSERT_EQ(ybxFitMenu(rep, p, 5, 26873, 0, nullptr), 0);
    EXPECT_EQ(p->fits, &f->head);
    EXPECT_EQ(alertLast()->count, alerts);

    TDAnswer("dialog", 6), TDAnswer("dialog", 14), TDAnswer("dialog", 1);
    ASSERT_EQ(ybxFitMenu(rep, p, 5, 26873, 2, nullptr), 0);
    EXPECT_EQ(TDPendingAnswers(), 0);
    FitCurvePoly *g0 = reinterpret_cast<FitCurvePoly *>(pair(0)->fits);
    FitCurvePoly *g2 = reinterpret_cast<FitCurvePoly *>(pair(2)->fits);
    ASSERT_NE(g0, f);
    ASSERT_NE(g2, nullptr);
    for (FitCurvePoly *h : {g0, g2}) {
        EXPECT_EQ(h->yTrans, 2);
        EXPECT_EQ(h->xTrans, 4);
    }
    expectClose(g0->fit.summary.est, rref("sqrtyrecipx"), 1e-9, "sqrt y by recip x");
    EXPECT_EQ(S(g0->head.title), "Transformed Fit Sqrt to Recip");
}
