// The log-variance fit against R (data/make_refs.R): nlme's maximum-
// likelihood gls with an exponential variance in z on seeded data, and the
// constant-variance fit its likelihood-ratio test compares with; the option
// menu's effect tests, profile limits and variance least-squares means
// against the refits, profiles and varIdent fit of data/make_option_refs.R.
#include <gtest/gtest.h>

#include "fit/core/engine/tests/fitfixture.h"
#include "fit/personalities/logvar/logvar.h"
#include "fit/personalities/services.h"
#include "kit/testdriver.h"
#include "shell/docs.h"
#include "shell/winobj.h"
#include "table/smdata.h"
#include "numeric/colvec.h"
#include "foundation/memblock.h"

using namespace fittest;

namespace {

struct LogVar : Fit {
    std::map<std::string, std::vector<double>> ref;
    std::vector<double> X, Z, y;
    LogVarEngine e{};
    void TearDown() override {
        logVarEngineFree(&e);
        Fit::TearDown();
    }
    // The seeded data: mean design (1, x), variance design (1, z) or (1).
    void load(int32_t nv) {
        Tsv d("logvar.tsv");
        ref = Tsv("logvar_refs.tsv").refs();
        auto x = d.num("x"), z = d.num("z");
        y = d.num("y");
        for (size_t i = 0; i < x.size(); i++) {
            X.insert(X.end(), {1.0, x[i]});
            Z.push_back(1.0);
            if (nv > 1) Z.push_back(z[i]);
        }
        e.n = int32_t(y.size());
        e.nx = 2;
        e.nv = nv;
        e.X = X.data();
        e.Z = Z.data();
        e.y = y.data();
        ASSERT_EQ(logVarEngineAlloc(&e), 0);
    }
    double r(const char *k) { return ref.at(k).at(0); }
};

// The fit stops at a relative objective change below 1e-5 or relative
// variance steps below 1e-4, so estimates agree to about 1e-4 and the
// objective to about 1e-7 relative.
TEST_F(LogVar, ExponentialVarianceMatchesGlsMl) {
    load(2);
    ASSERT_EQ(logVarEngineFit(&e, 0, 0), 0);
    EXPECT_TRUE(e.status == lvConvObjective || e.status == lvConvParms) << e.status;
    const struct {
        const char *name;
        double got, tol;
    } cases[] = {
        {"b0", e.beta[0], 1e-3},      {"b1", e.beta[1], 1e-4},       {"seb0", e.seBeta[0], 1e-3},
        {"seb1", e.seBeta[1], 1e-3},  {"g0", e.gamma[0], 1e-3},      {"g1", e.gamma[1], 1e-3},
        {"seg0", e.seGamma[0], 1e-9}, {"seg1", e.seGamma[1], 1e-9},  {"obj", e.objective, 1e-6},
        {"obj0", e.objective0, 1e-9}, {"lr", e.objective0 - e.objective, 1e-4},
    };
    for (auto &c : cases) EXPECT_NEAR(c.got, r(c.name), c.tol * (1 + std::fabs(r(c.name)))) << c.name;
}

// The response and the mean model's regressor moved far from 0: the
// slope, the variance model and the likelihood stay, the intercept moves
// by the shift less the slope times the regressor's shift (to the
// tolerances of the unmoved fit above).
TEST_F(LogVar, FitKeepsItsFiguresWhereverTheDataSit) {
    load(2);
    struct {
        const char *name;
        double yShift, xShift;
    } moves[] = {{"y 1e6", 1e6, 0}, {"y 1e8", 1e8, 0}, {"x 1e6", 0, 1e6}, {"both 1e8", 1e8, 1e8}};
    std::vector<double> y0 = y, X0 = X;
    for (auto &mv : moves) {
        SCOPED_TRACE(mv.name);
        for (size_t i = 0; i < y.size(); i++) y[i] = y0[i] + mv.yShift, X[2 * i + 1] = X0[2 * i + 1] + mv.xShift;
        ASSERT_EQ(logVarEngineFit(&e, 0, 0), 0);
        // The line's height at the unmoved x = 0.
        EXPECT_NEAR(e.beta[0] + e.beta[1] * mv.xShift - mv.yShift, r("b0"), 1e-3 * (1 + std::fabs(r("b0"))));
        const struct {
            const char *name;
            double got, tol;
        } cases[] = {
            {"b1", e.beta[1], 1e-4},      {"seb1", e.seBeta[1], 1e-3},  {"g0", e.gamma[0], 1e-3},
            {"g1", e.gamma[1], 1e-3},     {"seg1", e.seGamma[1], 1e-9}, {"obj", e.objective, 1e-6},
            {"obj0", e.objective0, 1e-9},
        };
        for (auto &c : cases) EXPECT_NEAR(c.got, r(c.name), c.tol * (1 + std::fabs(r(c.name)))) << c.name;
        // The intercept's error stays where only the response moved.
        if (mv.xShift == 0) EXPECT_NEAR(e.seBeta[0], r("seb0"), 1e-3 * (1 + r("seb0")));
    }
}

// A variance intercept alone is the constant-variance fit: its objective
// is the start's, so the likelihood-ratio statistic is 0.
TEST_F(LogVar, InterceptOnlyVarianceGivesZeroRatio) {
    load(1);
    ASSERT_EQ(logVarEngineFit(&e, 0, 0), 0);
    EXPECT_NEAR(e.objective, r("obj0"), 1e-9 * r("obj0"));
    EXPECT_NEAR(e.objective0 - e.objective, 0.0, 1e-8);
}

// Holding the variance slope at 0 refits the constant-variance model:
// the difference of objectives is the likelihood-ratio statistic.
TEST_F(LogVar, HeldVarianceSlopeRefitsConstantVariance) {
    load(2);
    ASSERT_EQ(logVarEngineFit(&e, 2 + 1, 1), 0);
    EXPECT_EQ(e.gamma[1], 0.0);
    EXPECT_NEAR(e.objective, r("obj0"), 1e-7 * r("obj0"));
}

// Through the Fit Model driver: y on x with z as a log-variance term.
struct LogVarRun : Fit {
    FitReport *report = nullptr;
    std::map<std::string, std::vector<double>> ref;
    void SetUp() override {
        Fit::SetUp();
        if (!winClassOfKind(winKindReport)) winRegisterReport();
    }
    void TearDown() override {
        if (report) docClose(&report->doc.window->header, 0);
        report = nullptr;
        Fit::TearDown();
    }
    int32_t fit(bool withZ, int16_t answer = 1) {
        Tsv d("logvar.tsv");
        ref = Tsv("logvar_refs.tsv").refs();
        SmdVar *x = numbers("x", d.num("x")), *z = numbers("z", d.num("z")), *y = numbers("y", d.num("y"));
        term({x});
        if (withZ) {
            term({z});
            terms.back().attributes = mdlAttrLogVar;
        }
        ys = {y};
        model.table = t;
        model.personality = fitPersLogVar;
        model.yCount = 1;
        model.ys = ys.data();
        model.termCount = int32_t(terms.size());
        model.terms = terms.data();
        TDAnswer("alert", answer);  // the caution before the fit
        return fitInitialize(&model, t, nullptr, &report);
    }
    LogVarEngine *engine() { return (LogVarEngine *)report->personality; }
    double r(const char *k) { return ref.at(k).at(0); }
};

TEST_F(LogVarRun, ReportHoldsTheMaximumLikelihoodFit) {
    ASSERT_EQ(fit(true), 0);
    ASSERT_NE(report, nullptr);
    LogVarEngine *e = engine();
    ASSERT_EQ(e->nx, 2);
    ASSERT_EQ(e->nv, 2);
    EXPECT_NEAR(e->beta[1], r("b1"), 1e-4 * (1 + r("b1")));
    EXPECT_NEAR(e->gamma[1], r("g1"), 1e-3 * (1 + r("g1")));
    EXPECT_NEAR(e->objective0 - e->objective, r("lr"), 1e-4 * r("lr"));
    // The weights and standard deviations went into the table.
    ASSERT_EQ(smdGetColCount(t), 6);
    double *sd = nullptr;
    vecFromColumn(t, smdGetVar(t, 5), &sd);
    ASSERT_NE(sd, nullptr);
    EXPECT_NEAR(sd[39] * sd[39], std::exp(r("g0") + r("g1")), 1e-3 * sd[39] * sd[39]);
    MEMFree(&sd);
    std::string text = copyText(report->root);
    for (const char *s : {"Variance Parameter Estimates", "Likelihood Ratio Test of the Variance Model",
                          "Parameter Estimates", "-2LogLikelihood, full model", "Prob>ChiSq"})
        EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
}

TEST_F(LogVarRun, NoVarianceTermsFitsConstantVariance) {
    ASSERT_EQ(fit(false), 0);
    ASSERT_NE(report, nullptr);
    LogVarEngine *e = engine();
    EXPECT_EQ(e->nv, 1);
    EXPECT_NEAR(e->objective, r("obj0"), 1e-9 * r("obj0"));
    EXPECT_NEAR(e->objective0 - e->objective, 0.0, 1e-8);
}

// Declining the caution stops the run quietly: no report and no further
// alert (the headless driver stops on an unanswered one).
TEST_F(LogVarRun, DeclinedCautionShowsNothing) {
    EXPECT_EQ(fit(true, 2), 3);
    EXPECT_EQ(report, nullptr);
}

// ---- the option menu ----

struct LogVarOptions : LogVarRun {
    std::map<std::string, std::vector<double>> opt;
    void SetUp() override {
        LogVarRun::SetUp();
        opt = Tsv("option_refs.tsv").refs();
    }
    FitLogVar *record() { return (FitLogVar *)report->personality; }
};

// Each effect's refit without it, against gls refits: y ~ 1 with the same
// variance model, and y ~ x with constant variance. The refits stop at a
// relative objective change of 1e-5 (the objective is near 290 without x),
// so the chi-squares agree to about 3e-3. The fit itself is put back.
TEST_F(LogVarOptions, EffectTestsMatchMaximumLikelihoodRefits) {
    ASSERT_EQ(fit(true), 0);
    FitLogVar *f = record();
    double beta1 = f->e.beta[1], objective = f->e.objective;
    ASSERT_EQ(fitLogVarPopupItem(report, 8885, 1), 1);
    ASSERT_EQ(f->testCount, 2);
    auto &lr = opt["lr"];
    for (int k = 0; k < 2; k++) {
        EXPECT_EQ(f->testDF[k], 1) << k;
        EXPECT_NEAR(f->testChi[k], lr[2 * k], 3e-3) << k;
        EXPECT_NEAR(f->testProb[k] / lr[2 * k + 1], 1, 2e-3) << k;
    }
    EXPECT_EQ(f->e.beta[1], beta1);
    EXPECT_EQ(f->e.objective, objective);
    std::string text = copyText(report->root);
    for (const char *s : {"Likelihood Ratio Tests", "L-R ChiSquare", "Mean", "Variance"})
        EXPECT_NE(text.find(s), std::string::npos) << s;
    EXPECT_EQ(fitLogVarLRTests(report), 2);  // shown once
}

// Profile limits of all four parameters at the whole chi-square quantile
// above the minimum, against R's uniroot of the profiled objective.
TEST_F(LogVarOptions, ProfileLimitsMatchTheProfiledObjective) {
    ASSERT_EQ(fit(true), 0);
    FitLogVar *f = record();
    TDAnswerText("dialog", "OK");
    ASSERT_EQ(fitLogVarPopupItem(report, 8885, 2), 1);
    ASSERT_NE(f->lower, nullptr);
    auto &lo = opt["lower"], &hi = opt["upper"];
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(f->lower[i], lo[size_t(i)], 1e-5) << i;
        EXPECT_NEAR(f->upper[i], hi[size_t(i)], 1e-5) << i;
        // The limit point holds the parameter at its limit.
        EXPECT_EQ(f->limitPoints[i * 8 + 2 * i], f->lower[i]) << i;
    }
    EXPECT_EQ(std::string((const char *)f->lowerLabel + 1, f->lowerLabel[0]), "Lower 95%");
    EXPECT_NEAR(f->e.beta[1], opt["est"][1], 1e-4);
    std::string text = copyText(report->root);
    EXPECT_NE(text.find("Limit Points"), std::string::npos);
}

// Cancelling the prompt, or an answer that is no alpha, leaves the report
// as it was.
TEST_F(LogVarOptions, RefusedAlphaLeavesTheReport) {
    ASSERT_EQ(fit(true), 0);
    std::string before = copyText(report->root);
    TDAnswerText("dialog", "Cancel");
    fitLogVarPopupItem(report, 8885, 2);
    EXPECT_EQ(record()->lower, nullptr);
    EXPECT_EQ(copyText(report->root), before);
}

// The variance of each of three groups, as varIdent's sigma^2 delta_g^2;
// the means are shown once.
TEST_F(LogVarOptions, VarianceMeansOfGroupsMatchVarIdent) {
    Tsv d("groups.tsv");
    std::vector<std::string> g;
    for (auto &row : d.rows) g.push_back(row[d.col("g")]);
    SmdVar *x = numbers("x", d.num("x")), *gv = levels("g", g), *y = numbers("y", d.num("y"));
    term({x});
    term({gv});
    terms.back().attributes = mdlAttrLogVar;
    ys = {y};
    model.table = t;
    model.personality = fitPersLogVar;
    model.yCount = 1;
    model.ys = ys.data();
    model.termCount = int32_t(terms.size());
    model.terms = terms.data();
    TDAnswer("alert", 1);
    ASSERT_EQ(fitInitialize(&model, t, nullptr, &report), 0);
    ASSERT_EQ(fitLogVarLsMeans(report), 0);
    FitLogVar *f = record();
    auto &want = opt["groupvar"];
    for (int c = 0; c < 3; c++) {
        EXPECT_NEAR(f->lsVariance[c], want[size_t(c)], 2e-4 * want[size_t(c)]) << c;
        EXPECT_NEAR(f->lsStdDev[c] * f->lsStdDev[c], f->lsVariance[c], 1e-12 * want[size_t(c)]) << c;
    }
    EXPECT_EQ(fitLogVarLsMeans(report), 2);
    std::string text = copyText(report->root);
    EXPECT_NE(text.find("Variance Least Squares Means"), std::string::npos) << text;
}

}  // namespace
