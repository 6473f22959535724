// Fit Y by X against R: the report's grid of pairs by modeling type, and
// cars' dist by speed fitted by polynomials of degree 1 to 3 and a Log-Y
// line (data/refs.R made data/refs.txt and data/cars.tab).
#include "analyses/bivariate/services.h"
#include "analyses/bivariate/ybx/ybx.h"
#include "analyses/univariate/multivariate/tests/mvfixture.h"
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
