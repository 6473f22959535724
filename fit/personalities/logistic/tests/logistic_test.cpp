// The logistic fits against R (data/make_refs.R): the nominal fit against
// nnet::multinom and the ordinal fit against MASS::polr on MASS::housing,
// a two-level fit against glm on mtcars, with their tests, lack of fit,
// profile limits, odds ratios and inverse prediction; the iteration history
// ring; the limits prompt's answers; and the outcomes of a single level,
// aliased columns and separated data; the saved probability formulas and
// values (data/make_save_refs.R).
#include <gtest/gtest.h>

#include <cstring>

#include "analyses/bivariate/services.h"
#include "fit/core/engine/tests/fitfixture.h"
#include "fit/personalities/logistic/logistic.h"
#include "fit/personalities/services.h"
#include "display/popleaf.h"
#include "formula/services.h"
#include "formula/eval.h"
#include "foundation/alerts.h"
#include "foundation/tbutil.h"
#include "host/headless/headless.h"
#include "kit/memory.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "shell/appmain.h"
#include "shell/docs.h"
#include "shell/prefs.h"
#include "shell/winobj.h"
#include "table/rowstate.h"

using namespace fittest;

namespace {

struct Logit : Fit {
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
    // Fits through the Fit Model driver, as the launch dialog does.
    int32_t run(SmdVar *y, int32_t personality, int32_t options = 0) {
        ys = {y};
        model.table = t;
        model.options = options;
        model.personality = personality;
        model.yCount = 1;
        model.ys = ys.data();
        model.termCount = int32_t(terms.size());
        model.terms = terms.data();
        return fitInitialize(&model, t, nullptr, &report);
    }
    FITN *nom() { return report ? (FITN *)report->personality : nullptr; }
    FITO *ord() { return report ? (FITO *)report->personality : nullptr; }
    FitModelInfo *info() { return &report->run.model; }
    void housing(int32_t satType) {
        Tsv d("housing.tsv");
        std::vector<std::string> sat, infl, type, cont;
        for (auto &r : d.rows) {
            sat.push_back(r[d.col("Sat")]);
            infl.push_back(r[d.col("Infl")]);
            type.push_back(r[d.col("Type")]);
            cont.push_back(r[d.col("Cont")]);
        }
        SmdVar *freq = numbers("Freq", d.num("Freq"));
        SmdVar *y = levels("Sat", sat, satType);
        term({levels("Infl", infl)});
        term({levels("Type", type)});
        term({levels("Cont", cont)});
        model.freq = freq;
        ref = Tsv("housing_refs.tsv").refs();
        ASSERT_EQ(run(y, satType == 2 ? fitPersNominal : fitPersOrdinal), 0);
        ASSERT_NE(report, nullptr);
    }
};

// The fits stop by the program's own criteria (a relative change of the
// log-likelihood below 1e-5, or relative steps below 1e-4) after taking the
// step last computed; the tolerances below are the looser ones of before
// that step was taken (LastStep checks the closer agreement).
void near(const std::vector<double> &want, const double *got, double tol, const char *what, size_t from = 0) {
    for (size_t i = from; i < want.size(); i++)
        EXPECT_NEAR(got[i - from], want[i], tol * (1 + std::fabs(want[i]))) << what << " " << i;
}

TEST_F(Logit, NominalHousingMatchesMultinom) {
    housing(2);
    FITN *f = nom();
    ASSERT_NE(f, nullptr);
    FitSummary &s = f->fit.summary;
    ASSERT_EQ(f->fit.nx, 14);
    near(ref["nom_est"], s.est, 1e-5, "estimate");
    near(ref["nom_se"], s.se, 1e-5, "std error");
    near(ref["nom_negll"], &s.ssModel, 1e-8, "-loglik");
    EXPECT_NEAR(s.fRatio, ref["nom_chisq"][0], 1e-6);
    EXPECT_NEAR(s.fProb / ref["nom_chisq"][1], 1, 1e-4);
    EXPECT_NEAR(s.rsquare, ref["nom_rsq"][0], 1e-9);
    EXPECT_EQ(s.sumWgt, ref["nom_N"][0]);
    EXPECT_EQ(s.dfModel, 12);
    EXPECT_TRUE(f->status == logConvergedObjective || f->status == logConvergedParameters);
    // Wald tests per effect: both logits' parameters of the effect at once.
    const char *keys[] = {"nom_wald_Infl", "nom_wald_Type", "nom_wald_Cont"};
    for (int e = 1; e <= 3; e++) {
        auto &w = ref[keys[e - 1]];
        EXPECT_EQ(f->fit.tests.partNp[e], w[0]) << e;
        EXPECT_EQ(f->fit.tests.partDF[e], w[0]) << e;
        EXPECT_NEAR(f->fit.tests.partSS[e], w[1], 1e-5 * w[1]) << e;
        EXPECT_NEAR(f->fit.tests.partProb[e] / w[2], 1, 1e-4) << e;
    }
    // Lack of fit against the saturated model (one cell per design).
    auto &lof = ref["nom_lof"];
    EXPECT_EQ(s.dfLof, lof[0]);
    EXPECT_EQ(s.dfPure, lof[1]);
    EXPECT_EQ(s.dfTotErr, lof[2]);
    EXPECT_NEAR(s.ssLof, lof[3], 1e-7);
    EXPECT_NEAR(s.ssPure, lof[4], 1e-7);
    EXPECT_NEAR(s.fLof, lof[6], 1e-6);
    EXPECT_NEAR(s.probLof, lof[7], 1e-7);
    // Likelihood-ratio tests from the options menu, computed once.
    nomFitMenu(report, 8882, 1, 3);
    ASSERT_NE(f->lrTests.partSS, nullptr);
    auto &lr = ref["nom_lr"];
    int np[] = {2, 3, 1};
    for (int e = 1; e <= 3; e++) {
        EXPECT_EQ(f->lrTests.partNp[e], np[e - 1]);
        EXPECT_EQ(f->lrTests.partDF[e], 2 * np[e - 1]);
        EXPECT_NEAR(f->lrTests.partSS[e], lr[2 * (e - 1)], 1e-5) << e;
        EXPECT_NEAR(f->lrTests.partProb[e] / lr[2 * (e - 1) + 1], 1, 1e-3) << e;
    }
    double *first = f->lrTests.partSS;
    nomFitMenu(report, 8882, 1, 3);
    nomFitMenu(report, 8882, 1, 3);
    EXPECT_EQ(f->lrTests.partSS, first);
    // The estimates and covariance are back as they were.
    near(ref["nom_est"], s.est, 1e-5, "estimate after tests");
    EXPECT_NEAR(s.ssError, ref["nom_negll"][1], 1e-8);
    // Profile limits of every parameter, to the digits the table shows.
    ASSERT_EQ(logisticProfileLimits(info(), f, 0.05, 0), 0);
    auto &lo = ref["nom_lower"], &hi = ref["nom_upper"];
    for (size_t i = 0; i < lo.size(); i++) {
        EXPECT_NEAR(f->lower[i], lo[i], 1e-7) << i;
        EXPECT_NEAR(f->upper[i], hi[i], 1e-7) << i;
    }
}

TEST_F(Logit, OrdinalHousingMatchesPolr) {
    housing(1);
    FITO *o = ord();
    ASSERT_NE(o, nullptr);
    FitSummary &s = o->n.fit.summary;
    ASSERT_EQ(o->n.fit.nx, 8);
    near(ref["ord_est"], s.est, 1e-4, "estimate");
    // Standard errors from the expected information, computed in R by hand.
    near(ref["ord_se"], s.se, 1e-5, "std error");
    near(ref["ord_negll"], &s.ssModel, 1e-7, "-loglik");
    EXPECT_NEAR(s.ssError, 1739.5746, 5e-5);
    EXPECT_NEAR(s.fRatio, ref["ord_chisq"][0], 1e-4);
    EXPECT_EQ(s.dfModel, 6);
    const char *keys[] = {"ord_wald_Infl", "ord_wald_Type", "ord_wald_Cont"};
    for (int e = 1; e <= 3; e++) {
        auto &w = ref[keys[e - 1]];
        EXPECT_EQ(o->n.fit.tests.partDF[e], w[0]) << e;
        EXPECT_NEAR(o->n.fit.tests.partSS[e], w[1], 1e-6 * w[1]) << e;
        EXPECT_NEAR(o->n.fit.tests.partProb[e] / w[2], 1, 1e-5) << e;
    }
    ordFitMenu(report, 6861, 1, 3);
    ASSERT_NE(o->n.lrTests.partSS, nullptr);
    auto &lr = ref["ord_lr"];
    for (int e = 1; e <= 3; e++) {
        EXPECT_NEAR(o->n.lrTests.partSS[e], lr[2 * (e - 1)], 1e-4) << e;
        EXPECT_NEAR(o->n.lrTests.partProb[e] / lr[2 * (e - 1) + 1], 1, 1e-3) << e;
    }
    // Profile limits of the slopes at 95%, to the digits the table shows.
    ASSERT_EQ(logisticProfileLimits(info(), &o->n, 0.05, 1), 0);
    auto &lo = ref["ord_lower"], &hi = ref["ord_upper"];
    for (int i = 0; i < 2; i++) EXPECT_TRUE(numIsMissing(o->n.lower[i])) << i;
    for (size_t i = 0; i < lo.size(); i++) {
        EXPECT_NEAR(o->n.lower[2 + i], lo[i], 1e-7) << i;
        EXPECT_NEAR(o->n.upper[2 + i], hi[i], 1e-7) << i;
    }
    near(ref["ord_est"], s.est, 1e-4, "estimate after limits");
}

// Infl as an ordered 1-3 on Sat, Type and Cont: Cont's limits stopped at
// [0.12961, 0.31442] where the profile reaches its goal at [0.12969, 0.31463].
TEST_F(Logit, OrdinalLimitsReachTheProfilesGoal) {
    Tsv d("housing.tsv");
    std::map<std::string, std::string> number = {{"Low", "1"}, {"Medium", "2"}, {"High", "3"}};
    std::vector<std::string> infl, sat, type, cont;
    for (auto &r : d.rows) {
        infl.push_back(number[r[d.col("Infl")]]);
        sat.push_back(r[d.col("Sat")]);
        type.push_back(r[d.col("Type")]);
        cont.push_back(r[d.col("Cont")]);
    }
    SmdVar *freq = numbers("Freq", d.num("Freq"));
    SmdVar *y = levels("InflN", infl, 1);
    term({levels("Sat", sat)});
    term({levels("Type", type)});
    term({levels("Cont", cont)});
    model.freq = freq;
    ref = Tsv("housing_refs.tsv").refs();
    ASSERT_EQ(run(y, fitPersOrdinal), 0);
    ASSERT_NE(ord(), nullptr);
    FITO *o = ord();
    ASSERT_EQ(o->n.fit.nx, 8);
    auto &want = ref["infl_cont"];
    EXPECT_NEAR(o->n.fit.summary.est[7], want[0], 1e-4);
    ASSERT_EQ(logisticProfileLimits(info(), &o->n, 0.05, 1), 0);
    EXPECT_NEAR(o->n.lower[7], want[1], 1e-7);
    EXPECT_NEAR(o->n.upper[7], want[2], 1e-7);
}

// More distinct settings than rows per logit (warpbreaks: 38 settings of
// 54 rows, three levels): every degree of freedom of the lack of fit stays
// a count, and the test itself is R's saturated against fitted.
TEST_F(Logit, LackOfFitDegreesOfFreedomAreNeverNegative) {
    Tsv d("warpbreaks.tsv");
    std::vector<std::string> tension, wool;
    for (auto &r : d.rows) {
        tension.push_back(r[d.col("tension")]);
        wool.push_back(r[d.col("wool")]);
    }
    SmdVar *y = levels("tension", tension);
    term({numbers("breaks", d.num("breaks"))});
    term({levels("wool", wool)});
    ref = Tsv("warpbreaks_refs.tsv").refs();
    ASSERT_EQ(run(y, fitPersNominal), 0);
    ASSERT_NE(nom(), nullptr);
    FitSummary &s = nom()->fit.summary;
    auto &lof = ref["wb_lof"];
    EXPECT_EQ(s.dfLof, lof[0]);
    EXPECT_EQ(s.dfPure, lof[1]);
    EXPECT_EQ(s.dfTotErr, lof[2]);
    EXPECT_NEAR(s.ssLof, lof[3], 1e-6);
    EXPECT_NEAR(s.ssPure, lof[4], 1e-9);
    EXPECT_NEAR(s.ssTotErr, lof[5], 1e-6);
    EXPECT_NEAR(s.fLof, lof[6], 2e-6);
    EXPECT_NEAR(s.probLof, lof[7], 1e-7);
}

struct Cars : Logit {
    SmdVar *vs = nullptr;
    void SetUp() override {
        Logit::SetUp();
        Tsv d("mtcars.tsv");
        std::vector<std::string> v;
        for (auto &r : d.rows) v.push_back(r[d.col("vs")]);
        vs = levels("vs", v);
        term({numbers("mpg", d.num("mpg"))});
        term({numbers("wt", d.num("wt"))});
        ref = Tsv("mtcars_refs.tsv").refs();
    }
};

TEST_F(Cars, TwoLevelsMatchGlmWithLimitsAndOdds) {
    ASSERT_EQ(run(vs, fitPersNominal), 0);
    FITN *f = nom();
    FitSummary &s = f->fit.summary;
    near(ref["vs_est"], s.est, 1e-5, "estimate");
    near(ref["vs_se"], s.se, 1e-5, "std error");
    near(ref["vs_negll"], &s.ssModel, 1e-8, "-loglik");
    // Odds before limits: only the ratios exist, and limits add no odds columns.
    ASSERT_EQ(nomOddsRatios(f, report->run.rowCount), 0);
    EXPECT_EQ(f->OddsL, nullptr);
    for (int i = 0; i < 2; i++) EXPECT_NEAR(f->OddsR[1 + i] / ref["vs_odds"][i], 1, 3e-4) << i;
    ASSERT_EQ(logisticProfileLimits(info(), f, 0.05, 0), 0);
    for (int i = 0; i < 2; i++) {
        EXPECT_NEAR(f->lower[1 + i], ref["vs_lower"][i], 1e-7) << i;
        EXPECT_NEAR(f->upper[1 + i], ref["vs_upper"][i], 1e-7) << i;
    }
    EXPECT_EQ(std::string((const char *)f->lowerLabel + 1, f->lowerLabel[0]), "Lower CL 95%");
    near(ref["vs_est"], s.est, 1e-5, "estimate after limits");
    EXPECT_NEAR(s.ssError, ref["vs_negll"][1], 1e-9);
}

// mpg and wt moved far from 0 or scaled: the slopes and their errors
// scale inversely, the intercept absorbs the shift, the likelihood stays.
// The fit itself stops about five digits from glm's optimum, so the
// figures are held to the tolerances of the unmoved fit above.
TEST_F(Logit, TwoLevelFitKeepsItsFiguresWhereverTheRegressorsSit) {
    Tsv d("mtcars.tsv");
    ref = Tsv("mtcars_refs.tsv").refs();
    std::vector<std::string> v;
    for (auto &r : d.rows) v.push_back(r[d.col("vs")]);
    struct {
        const char *name;
        double shift, scale;
    } moves[] = {{"shift 1e6", 1e6, 1}, {"shift 1e8", 1e8, 1}, {"scale 1e-8", 0, 1e-8}, {"scale 1e8", 0, 1e8}};
    for (auto &mv : moves) {
        SCOPED_TRACE(mv.name);
        if (report) docClose(&report->doc.window->header, 0);
        report = nullptr;
        reset();
        std::vector<double> mpg = d.num("mpg"), wt = d.num("wt");
        for (double &x : mpg) x = mv.shift + mv.scale * x;
        for (double &x : wt) x = mv.shift + mv.scale * x;
        SmdVar *vs = levels("vs", v);
        term({numbers("mpg", mpg)});
        term({numbers("wt", wt)});
        ASSERT_EQ(run(vs, fitPersNominal), 0);
        ASSERT_NE(nom(), nullptr);
        FitSummary &s = nom()->fit.summary;
        const std::vector<double> &b = ref["vs_est"], &se = ref["vs_se"];
        for (int j = 1; j < 3; j++) {
            EXPECT_NEAR(s.est[j] * mv.scale, b[j], 1e-5 * (1 + std::fabs(b[j]))) << j;
            EXPECT_NEAR(s.se[j] * mv.scale, se[j], 1e-5 * (1 + std::fabs(se[j]))) << j;
        }
        double b0 = b[0] - (b[1] + b[2]) * mv.shift / mv.scale;
        EXPECT_NEAR(s.est[0], b0, 1e-5 * (1 + std::fabs(b[0]) + (std::fabs(b[1]) + std::fabs(b[2])) * mv.shift));
        EXPECT_NEAR(s.ssModel, ref["vs_negll"][0], 1e-8 * ref["vs_negll"][0]);
        EXPECT_NEAR(s.ssError, ref["vs_negll"][1], 1e-8 * ref["vs_negll"][1]);
        // The slopes' profile limits scale as the slopes do (R's confint on the unmoved data).
        ASSERT_EQ(logisticProfileLimits(info(), nom(), 0.05, 0), 0);
        for (int i = 0; i < 2; i++) {
            const double lo = ref["vs_lower"][i], hi = ref["vs_upper"][i];
            EXPECT_NEAR(nom()->lower[1 + i] * mv.scale, lo, 1e-6 * (1 + std::fabs(lo))) << i;
            EXPECT_NEAR(nom()->upper[1 + i] * mv.scale, hi, 1e-6 * (1 + std::fabs(hi))) << i;
        }
    }
}

// The ordinal fit of gear (3 < 4 < 5) on mpg and wt, moved likewise: the
// slopes scale inversely, each cut absorbs the shift, the likelihood
// stays. Reference: the cumulative logit P(gear <= j) = 1/(1 + exp(-(a_j +
// b'x))) maximised by SciPy 1.10 (BFGS, then Nelder-Mead with xatol
// 1e-12) on mtcars: a = (-10.878155684212041, -8.238304449932478),
// b = (0.11782949086897276, 2.651146249185086), -loglik 24.36312069839946.
TEST_F(Logit, OrdinalFitKeepsItsFiguresWhereverTheRegressorsSit) {
    Tsv d("mtcars.tsv");
    std::vector<std::string> gear;
    for (auto &r : d.rows) gear.push_back(r[d.col("gear")]);
    const double a[] = {-10.878155684212041, -8.238304449932478}, b[] = {0.11782949086897276, 2.651146249185086};
    struct {
        const char *name;
        double shift, scale;
    } moves[] = {{"as they are", 0, 1}, {"shift 1e6", 1e6, 1}, {"shift 1e8", 1e8, 1}, {"scale 1e-8", 0, 1e-8},
                 {"scale 1e8", 0, 1e8}};
    for (auto &mv : moves) {
        SCOPED_TRACE(mv.name);
        if (report) docClose(&report->doc.window->header, 0);
        report = nullptr;
        reset();
        std::vector<double> mpg = d.num("mpg"), wt = d.num("wt");
        for (double &x : mpg) x = mv.shift + mv.scale * x;
        for (double &x : wt) x = mv.shift + mv.scale * x;
        SmdVar *y = levels("gear", gear, 1);
        term({numbers("mpg", mpg)});
        term({numbers("wt", wt)});
        ASSERT_EQ(run(y, fitPersOrdinal), 0);
        ASSERT_NE(ord(), nullptr);
        FitSummary &s = ord()->n.fit.summary;
        for (int j = 0; j < 2; j++) {
            double cut = a[j] - (b[0] + b[1]) * mv.shift / mv.scale;
            EXPECT_NEAR(s.est[j], cut, 1e-4 * (1 + std::fabs(a[j]) + (b[0] + b[1]) * mv.shift)) << j;
            EXPECT_NEAR(s.est[2 + j] * mv.scale, b[j], 1e-4 * (1 + std::fabs(b[j]))) << j;
        }
        EXPECT_NEAR(s.ssError, 24.36312069839946, 1e-7 * 24.36);
    }
}

TEST_F(Cars, ExcludedRowsAreLeftOut) {
    // Without the first ten cars the fit is that of the rest: refitted in
    // R as glm(vs ~ mpg + wt, binomial, mtcars[-(1:10), ]).
    for (int32_t r = 0; r < 10; r++) rowStateSetOne(t, r, rsExcluded);
    ASSERT_EQ(run(vs, fitPersNominal), 0);
    auto &want = ref["vs_est_rest"];
    near(want, nom()->fit.summary.est, 1e-4, "estimate of the rest");
    EXPECT_EQ(nom()->fit.summary.sumWgt, 22);
}

// Inverse prediction of a two-level fit against glm (make_invpred_refs.R):
// the settings start at the weighted means of the fitted rows, mpg is
// solved for at target probabilities of vs = 0, with fiducial limits at
// the residual df. At 95% the mpg slope is not significant: estimates
// without limits.
struct InvPredCars : Cars {
    SmdVar *gear = nullptr;
    std::map<std::string, std::vector<double>> ip;
    void SetUp() override {
        Cars::SetUp();
        Tsv d("mtcars.tsv");
        gear = numbers("gear", d.num("gear"));
        ip = Tsv("invpred_refs.tsv").refs();
    }
    FitInvPred *open() {
        UtilCleanup *before = nom()->fit.summary.cleanup;
        EXPECT_EQ(nomFitMenu(report, 8882, 4, 3), 1);
        UtilCleanup *now = nom()->fit.summary.cleanup;
        EXPECT_NE(now, before);
        return (FitInvPred *)now;
    }
    void solve(FitInvPred *p, const std::string &key, double level) {
        double *x = fitInvPredSettings(p);
        EXPECT_EQ(x[0], 1);
        for (int i = 0; i < 2; i++) EXPECT_NEAR(x[1 + i], ip[key + "_means"][i], 1e-12) << key << " setting " << i;
        x[1] = numMissingValue();
        auto &tg = ip["targets"];
        for (size_t i = 0; i < tg.size(); i++) fitInvPredTargets(p)[i] = tg[i];
        *fitInvPredLevel(p) = level;
        ASSERT_EQ(fitInvPredButton(p, 1), 0);
    }
    // The fit's convergence leaves estimates good to about 1e-5 relative,
    // which moves the solved x by up to a few 1e-4.
    void check(const std::string &k, SmdVar *weight) {
        model.weight = weight;
        ASSERT_EQ(run(vs, fitPersNominal), 0) << k;
        EXPECT_EQ(nom()->fit.summary.dfError, ip[k + "_df"][0]);
        FitInvPred *p = open();
        solve(p, k, 0.90);
        int32_t n = 0;
        const double *res = fitInvPredResults(p, &n);
        ASSERT_EQ(n, 3);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(res[i], ip[k + "_est"][i], 1e-3) << k << " estimate " << i;
            EXPECT_NEAR(res[3 + i], ip[k + "_lower"][i], 2e-3) << k << " lower " << i;
            EXPECT_NEAR(res[6 + i], ip[k + "_upper"][i], 2e-3) << k << " upper " << i;
        }
    }
};

// Unweighted, and weighted by gear (the settings are then weighted means).
TEST_F(InvPredCars, SolvesForMpgAsGlmDoes) { check("plain", nullptr); }
TEST_F(InvPredCars, WeightedSettingsAndSolutionMatchGlm) { check("gear", gear); }

TEST_F(InvPredCars, NotSignificantGivesEstimatesWithoutLimits) {
    ASSERT_EQ(run(vs, fitPersNominal), 0);
    FitInvPred *p = open();
    solve(p, "plain", 0.95);
    int32_t n = 0;
    const double *res = fitInvPredResults(p, &n);
    ASSERT_EQ(n, 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(res[i], ip["plain95_est"][i], 1e-3) << i;
        EXPECT_TRUE(numIsMissing(res[3 + i]) && numIsMissing(res[6 + i])) << i;
    }
}

// A three-level response has no inverse prediction: the message, result 2,
// and no panel.
TEST_F(Logit, InversePredictionNeedsTwoLevels) {
    housing(2);
    UtilCleanup *before = nom()->fit.summary.cleanup;
    TDAnswer("alert", 1);
    EXPECT_EQ(nomFitMenu(report, 8882, 4, 3), 2);
    TDReset();
    const unsigned char *t = alertLast()->text[0];
    EXPECT_EQ(std::string((const char *)t + 1, t[0]), "Inverse prediction needs a response with two levels.");
    EXPECT_EQ(nom()->fit.summary.cleanup, before);
}

// The nominal preferences, in a fresh preferences file of this test's own:
// Cancel keeps nothing; OK stores the boxes' bits and the next report opens
// with those options; Defaults and OK remove the record again.
struct NomPrefs : Cars {
    void SetUp() override {
        Cars::SetUp();
        std::string dir = dsptest::tempDir("qob-logistic-test");
        std::remove((dir + "/QOB Prefs").c_str());
        headlessIniWrite("Preferences", "PrefDir", dir.c_str());
        appEnvironment()->programResFile = CurResFile();
        ASSERT_NE(prefFileRef(), -1);
    }
    void TearDown() override {
        Cars::TearDown();
        prefCloseFile();
    }
    Handle stored() { return prefGetResource(kitFourCC("QOBA"), 205); }
};

TEST_F(NomPrefs, BoxesStoreTheOptionsANewReportOpensWith) {
    TDAnswer("dialog", 4);
    TDAnswer("dialog", 2);
    EXPECT_EQ(nomPrefsDialog(), 0);
    EXPECT_EQ(stored(), nullptr);
    TDAnswer("dialog", 4);
    TDAnswer("dialog", 6);
    TDAnswer("dialog", 1);
    nomPrefsDialog();
    Handle h = stored();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(GetHandleSize(h), 5);
    const uint8_t want[5] = {0, 3, 1, 0, 1};
    for (int i = 0; i < 5; i++) EXPECT_EQ((uint8_t)(*h)[i], want[i]) << i;
    ReleaseResource(h);
    ASSERT_EQ(run(vs, fitPersNominal), 0);
    EXPECT_NE(nom()->lrTests.partSS, nullptr);
    EXPECT_NE(nom()->OddsR, nullptr);
    EXPECT_EQ(nom()->lower, nullptr);
    EXPECT_EQ(nom()->options[2] & 1, 1);
    EXPECT_EQ(nom()->options[3] & 1, 0);
    TDAnswer("dialog", 3);
    TDAnswer("dialog", 1);
    nomPrefsDialog();
    EXPECT_EQ(stored(), nullptr);
}

TEST_F(NomPrefs, DefaultsRemoveTheRecordAndReportsOpenPlain) {
    TDAnswer("dialog", 5);
    TDAnswer("dialog", 1);
    nomPrefsDialog();
    Handle h = stored();
    ASSERT_NE(h, nullptr);
    ReleaseResource(h);
    TDAnswer("dialog", 3);
    TDAnswer("dialog", 1);
    nomPrefsDialog();
    EXPECT_EQ(stored(), nullptr);
    ASSERT_EQ(run(vs, fitPersNominal), 0);
    EXPECT_EQ(nom()->lrTests.partSS, nullptr);
    EXPECT_EQ(nom()->OddsR, nullptr);
}

TEST(LogisticPrompt, AnswersGiveAlphaOrRefusal) {
    struct Case {
        const char *text;
        double alpha;
    } cases[] = {{".05", 0.05}, {"0.95", 0.05}, {"0.9", 0.1}, {"0.5", 0.5}, {"0.01", 0.01},
                 {"0", -1},     {"1", -1},       {"2", -1},   {"abc", -1}, {"", -1}, {"-0.1", -1}};
    for (auto &c : cases) {
        Str255 s;
        pcopy(c.text, s);
        EXPECT_NEAR(logisticLimitsAlpha(s), c.alpha, 1e-12) << c.text;
    }
}

TEST(IterationHistory, RingKeepsTheLastThirty) {
    IterHistory *h = nomIterHistNew(PSTR("LogLikelihood"));
    ASSERT_NE(h, nullptr);
    static const unsigned char *labels[31];
    static unsigned char text[31][8];
    for (int i = 0; i < 31; i++) {
        text[i][0] = uint8_t(snprintf((char *)text[i] + 1, 7, "L%d", i + 1));
        labels[i] = text[i];
        nomIterHistAdd(h, i + 1, labels[i], -i, i, 2 * i);
    }
    EXPECT_EQ(h->count, 31);
    EXPECT_EQ(h->iterNumbers[0], 31);
    EXPECT_EQ(h->labels[0], labels[29]);  // the label given with the 30th call
    EXPECT_EQ(h->labels[1], labels[0]);
    EXPECT_EQ(h->objective[0], -30);
    EXPECT_EQ(std::string((const char *)h->labels[0] + 1, h->labels[0][0]), "L30");
    DspNode *node = nomIterHistNode(h);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(h->table, nullptr);
    EXPECT_EQ(nomIterHistNode(h), nullptr);
    dspDispose(node);
    nomIterHistFree(&h);
    EXPECT_EQ(h, nullptr);
    nomIterHistFree(&h);
}

TEST_F(Logit, FirstRowOfHistoryIsInitial) {
    SmdVar *y = levels("y", {"a", "b", "a", "b", "a", "a"});
    term({numbers("x", {1, 2, 3, 4, 5, 6})});
    ASSERT_EQ(run(y, fitPersNominal), 0);
    IterHistory *h = nom()->history;
    ASSERT_NE(h, nullptr);
    ASSERT_GE(h->count, 2);
    EXPECT_EQ(std::string((const char *)h->labels[0] + 1, h->labels[0][0]), "Initial");
    EXPECT_EQ(std::string((const char *)h->labels[1] + 1, h->labels[1][0]), "Newton");
}

TEST_F(Logit, OneLevelIsRefused) {
    SmdVar *y = levels("y", {"a", "a", "a", "a"});
    term({numbers("x", {1, 2, 3, 4})});
    int32_t before = docCount(), alerts = alertLast()->count;
    for (int i = 0; i < 3; i++) TDAnswer("alert", 1);
    EXPECT_EQ(run(y, fitPersNominal), 2);
    EXPECT_EQ(report, nullptr);
    EXPECT_EQ(docCount(), before);
    EXPECT_EQ(alertLast()->count, alerts + 2);  // the fit's message, then the driver's
    TDReset();
}

// X near 1e300 or 1e-300: the information matrix's sums of squares
// overflow or fall to nothing, so no fit can be made; each way in says
// which (Fit Model once; Fit Y by X then adds its own word). A slope on
// values near 1e150 is still fitted: the fit on X·s has slope b/s.
TEST_F(Logit, ValuesOutOfRangeAreNamedAsTheCause) {
    static std::vector<std::string> said;
    TDSetModalHook([](const char *kind) {
        if (std::strcmp(kind, "alert") != 0) return;
        const AlertRecord *a = alertLast();
        said.push_back(std::string((const char *)a->text[0] + 1, a->text[0][0]));
        TDAnswer("alert", 1);
    });
    const std::vector<std::string> y = {"a", "b", "a", "a", "b", "a", "b", "b"};
    const std::vector<double> x = {1, 2, 3, 4, 5, 6, 7, 8};
    auto fitted = [&](bool pair, int32_t type, double scale, double *slope) {
        reset();
        std::vector<double> xs = x;
        for (double &v : xs) v *= scale;
        SmdVar *yv = levels("y", y, type), *xv = numbers("x", xs);
        said.clear();
        if (!pair) {
            term({xv});
            int32_t rc = run(yv, type == 2 ? fitPersNominal : fitPersOrdinal);
            if (report) *slope = report->personality ? ((FITN *)report->personality)->fit.summary.est[1] : 0;
            return rc;
        }
        SmdRoles roles{};
        roles.yCount = 1, roles.yList = &yv, roles.xCount = 1, roles.xList = &xv;
        int32_t before = docCount(), out = 0, rc = ybxStart(t, &roles, &out);
        if (docCount() > before) {
            YbyXReport *rep = reinterpret_cast<YbyXReport *>(docLast());
            *slope = static_cast<PairNI *>(rep->pairs[0])->fit->fit.summary.est[1];
            docClose(&rep->doc.window->header, 0);
        }
        return rc;
    };
    struct Case {
        bool pair;
        int32_t type;
        double scale;
        const char *cause;
    } cases[] = {{false, 2, 1e300, "too large"},  {false, 2, 1e-300, "too small"}, {false, 1, 1e300, "too large"},
                 {false, 1, 1e-300, "too small"}, {true, 2, 1e300, "too large"},   {true, 2, 1e-300, "too small"},
                 {true, 1, 1e300, "too large"},   {true, 1, 1e-300, "too small"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.pair ? "pair " : "model ") + (c.type == 2 ? "nominal " : "ordinal ") +
                     std::to_string(c.scale));
        double b = 0, b1 = 0;
        EXPECT_NE(fitted(c.pair, c.type, c.scale, &b), 0);
        EXPECT_EQ(report, nullptr);
        ASSERT_EQ(said.size(), c.pair ? 2u : 1u);
        EXPECT_NE(said[0].find(c.cause), std::string::npos) << said[0];
        if (report) docClose(&report->doc.window->header, 0), report = nullptr;
        if (c.scale < 1) continue;
        ASSERT_EQ(fitted(c.pair, c.type, 1, &b1), 0);
        if (report) docClose(&report->doc.window->header, 0), report = nullptr;
        ASSERT_EQ(fitted(c.pair, c.type, 1e150, &b), 0);
        // The ordinal stop on relative steps has a floor of 1e-9, not
        // free of the scale: it stops a little sooner.
        EXPECT_NEAR(b * 1e150 / b1, 1, c.type == 2 ? 1e-6 : 2e-2);
        if (report) docClose(&report->doc.window->header, 0), report = nullptr;
    }
    TDSetModalHook(nullptr);
}

TEST_F(Logit, OrdinalOneLevelIsRefused) {
    SmdVar *y = levels("y", {"a", "a", "a", "a"}, 1);
    term({numbers("x", {1, 2, 3, 4})});
    for (int i = 0; i < 3; i++) TDAnswer("alert", 1);
    EXPECT_EQ(run(y, fitPersOrdinal), 2);
    EXPECT_EQ(report, nullptr);
    TDReset();
}

// Two copies of one column: the second one's coefficients are aliased,
// shown with estimate 0, standard error 0 and no test, and the model
// loses their degrees of freedom.
TEST_F(Cars, AliasedColumnIsZeroedWithoutATest) {
    Tsv d("mtcars.tsv");
    term({numbers("wt2", d.num("wt"))});
    ASSERT_EQ(run(vs, fitPersNominal), 0);
    FITN *f = nom();
    FitSummary &s = f->fit.summary;
    EXPECT_EQ(f->fit.nSing, 1);
    EXPECT_EQ(s.dfModel, 2);
    EXPECT_EQ(s.est[3], 0);
    EXPECT_EQ(s.se[3], 0);
    EXPECT_TRUE(numIsMissing(s.tRatio[3]));
    EXPECT_TRUE(numIsMissing(s.probT[3]));
    EXPECT_EQ(f->fit.bias[3], fitLabelAliased);
    EXPECT_EQ(f->fit.bias[2], fitLabelBiased);
    EXPECT_NEAR(s.ssError, ref["vs_negll"][1], 1e-8);
    EXPECT_EQ(f->fit.tests.partDF[3], 0);
    EXPECT_EQ(f->fit.tests.notes[3], fitLabelLostDf);
    EXPECT_TRUE(numIsMissing(f->fit.tests.partSS[3]));
    EXPECT_TRUE(numIsMissing(f->fit.tests.partProb[3]));
    // The likelihood-ratio test of the aliased effect has no degrees of
    // freedom either: no chi-square (a rounding leftover) and no probability.
    nomFitMenu(report, 8882, 1, 3);
    ASSERT_NE(f->lrTests.partSS, nullptr);
    EXPECT_EQ(f->lrTests.partDF[3], 0);
    EXPECT_TRUE(numIsMissing(f->lrTests.partSS[3])) << f->lrTests.partSS[3];
    EXPECT_TRUE(numIsMissing(f->lrTests.partProb[3])) << f->lrTests.partProb[3];
    EXPECT_GT(f->lrTests.partSS[1], 0);
}

TEST_F(Logit, OrdinalAliasedSlopeIsZeroed) {
    Tsv d("mtcars.tsv");
    std::vector<std::string> g;
    for (auto &r : d.rows) g.push_back(r[d.col("gear")]);
    SmdVar *y = levels("gear", g, 1);
    term({numbers("mpg", d.num("mpg"))});
    term({numbers("mpg2", d.num("mpg"))});
    ASSERT_EQ(run(y, fitPersOrdinal), 0);
    FITO *o = ord();
    FitSummary &s = o->n.fit.summary;
    EXPECT_EQ(o->n.fit.nSing, 1);
    EXPECT_EQ(s.dfModel, 1);
    EXPECT_EQ(s.est[3], 0);
    EXPECT_EQ(s.se[3], 0);
    EXPECT_TRUE(numIsMissing(s.tRatio[3]));
    EXPECT_EQ(o->n.fit.df[3], '0');
    auto &want = ref["gear_mpg_est"];
    near(want, s.est, 1e-4, "ordinal gear on mpg");
}

// Completely separated data: the likelihood keeps rising towards 1, so the
// fit ends by its criteria with huge, unstable estimates, never a crash,
// a division by zero or a NaN.
TEST_F(Logit, SeparatedDataEndsWithoutNaN) {
    SmdVar *y = levels("y", {"a", "a", "a", "b", "b", "b"});
    term({numbers("x", {1, 2, 3, 4, 5, 6})});
    for (int i = 0; i < 10; i++) TDAnswer("alert", 2);  // stop if it asks to go on
    int32_t r = run(y, fitPersNominal);
    TDReset();
    if (r == 0) {
        FitSummary &s = nom()->fit.summary;
        for (int i = 0; i < 2; i++) EXPECT_FALSE(std::isnan(s.est[i])) << i;
        EXPECT_FALSE(std::isnan(s.ssError));
        EXPECT_LT(s.ssError, 1e-3);
        EXPECT_EQ(std::string((const char *)nom()->fit.bias[1] + 1, nom()->fit.bias[1][0]), " Unstable");
    } else {
        EXPECT_EQ(report, nullptr);
    }
}

}  // namespace

namespace {

// Fit Y by X: vs (two levels) and gear (ordinal) on mpg give logistic
// pairs whose fits and markers are R's (glm, polr; pair_refs.tsv).
struct Pair : Logit {
    YbyXReport *rep = nullptr;
    std::map<std::string, std::vector<double>> pr;
    void TearDown() override {
        if (rep) docClose(&rep->doc.window->header, 0), rep = nullptr;
        Logit::TearDown();
    }
    PairNI *runPair(std::vector<SmdVar *> y, SmdVar *x, int32_t i = 0) {
        SmdRoles roles{};
        roles.yCount = int32_t(y.size()), roles.yList = y.data();
        roles.xCount = 1, roles.xList = &x;
        int32_t before = docCount(), out = 0;
        EXPECT_EQ(ybxStart(t, &roles, &out), 0);
        if (docCount() > before) rep = reinterpret_cast<YbyXReport *>(docLast());
        return rep ? static_cast<PairNI *>(rep->pairs[i]) : nullptr;
    }
};

TEST_F(Pair, NominalAndOrdinalPairsMatchR) {
    Tsv d("mtcars.tsv");
    std::vector<std::string> v, g;
    for (auto &r : d.rows) v.push_back(r[d.col("vs")]), g.push_back(r[d.col("gear")]);
    SmdVar *vs = levels("vs", v), *gear = levels("gear", g, 1), *mpg = numbers("mpg", d.num("mpg"));
    pr = Tsv("pair_refs.tsv").refs();
    ref = Tsv("mtcars_refs.tsv").refs();
    PairNI *p = runPair({vs, gear}, mpg);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->ordinal, 0);
    near(pr["pair_vs_est"], p->fit->fit.summary.est, 1e-5, "vs on mpg");
    near(pr["pair_vs_marker"], p->plot.yPiPlot, 1e-6, "vs markers");
    EXPECT_EQ(p->plot.xPiPlot[0], 21.0);
    // One curve of the two levels: the cumulative probability of level 0
    // falls as mpg rises (its slope is negative).
    EXPECT_GT(p->plot.cumplot[0], p->plot.cumplot[p->plot.count - 1]);
    p = static_cast<PairNI *>(rep->pairs[1]);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->ordinal, 1);
    ASSERT_EQ(p->fit->fit.nx, 3);  // one slope, whatever the name
    // Scoring converges slowly along the intercepts of an uncentred X.
    near(ref["gear_mpg_est"], p->fit->fit.summary.est, 5e-4, "gear on mpg");
    near(pr["pair_gear_marker"], p->plot.yPiPlot, 1e-4, "gear markers");
}

// The two-level pair offers inverse prediction in its pop-up, the ordinal
// one does not; the panel solves for mpg as glm(vs ~ mpg) does
// (make_invpred_refs.R).
TEST_F(Pair, TwoLevelPairInversePredictionMatchesGlm) {
    Tsv d("mtcars.tsv");
    std::vector<std::string> v, g;
    for (auto &r : d.rows) v.push_back(r[d.col("vs")]), g.push_back(r[d.col("gear")]);
    SmdVar *vs = levels("vs", v), *gear = levels("gear", g, 1), *mpg = numbers("mpg", d.num("mpg"));
    auto ip = Tsv("invpred_refs.tsv").refs();
    PairNI *p = runPair({vs, gear}, mpg);
    ASSERT_NE(p, nullptr);
    auto popups = [](DspNode *content) {
        int count = 0;
        for (DspNode *c = content->firstChild; c; c = c->next) count += dspIsPopupLeaf(c) ? 1 : 0;
        return count;
    };
    EXPECT_EQ(popups(p->head.content), 1);
    EXPECT_EQ(popups(static_cast<PairNI *>(rep->pairs[1])->head.content), 0);
    EXPECT_EQ(p->fit->fit.summary.dfError, ip["pair_df"][0]);
    EXPECT_EQ(pairInversePredictionMenu((uintptr_t)p, 0, 1, pairInvPredMenu, dspPopupPlain, 0), 1);
    FitInvPred *rec = (FitInvPred *)p->fit->fit.summary.cleanup;
    ASSERT_NE(rec, nullptr);
    auto &tg = ip["targets"];
    for (size_t i = 0; i < tg.size(); i++) fitInvPredTargets(rec)[i] = tg[i];
    ASSERT_EQ(fitInvPredButton(rec, 1), 0);
    int32_t n = 0;
    const double *res = fitInvPredResults(rec, &n);
    ASSERT_EQ(n, 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(res[i], ip["pair_est"][i], 1e-3) << i;
        EXPECT_NEAR(res[3 + i], ip["pair_lower"][i], 2e-3) << i;
        EXPECT_NEAR(res[6 + i], ip["pair_upper"][i], 2e-3) << i;
    }
}

TEST_F(Pair, NominalPairLeavesExcludedRowsOut) {
    Tsv d("mtcars.tsv");
    std::vector<std::string> v;
    for (auto &r : d.rows) v.push_back(r[d.col("vs")]);
    SmdVar *vs = levels("vs", v), *mpg = numbers("mpg", d.num("mpg"));
    rowStateSetOne(t, 0, rsExcluded);
    PairNI *p = runPair({vs}, mpg);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(numIsMissing(p->plot.yPiPlot[0]));
    EXPECT_FALSE(numIsMissing(p->plot.yPiPlot[1]));
    EXPECT_EQ(p->fit->fit.summary.sumWgt, 31);
}

}  // namespace

namespace {

// An ordinal model of one column and its square gets the probability plot;
// closing the report frees it with the plot's axis.
TEST_F(Logit, OrdinalSquareModelDrawsThePlotAndCloses) {
    Tsv d("mtcars.tsv");
    std::vector<std::string> g;
    for (auto &r : d.rows) g.push_back(r[d.col("gear")]);
    SmdVar *y = levels("gear", g, 1), *mpg = numbers("mpg", d.num("mpg"));
    term({mpg});
    term({mpg, mpg});
    terms[0].attributes = terms[1].attributes = mdlAttrSurface;
    ASSERT_EQ(run(y, fitPersOrdinal), 0);
    UtilCleanup *c = utilCleanupFind(info()->effects[2].cleanup, (int32_t)kitFourCC("vxfp"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(ord()->n.fit.nx, 4);
    docClose(&report->doc.window->header, 0);
    report = nullptr;
}

// ---- saved formulas and values ----

struct Saved : Logit {
    void SetUp() override {
        Logit::SetUp();
        ASSERT_EQ(frmRegisterAll(), 0);
    }
    double value(const std::string &name, int32_t row) {
        Str255 n;
        pcopy(name, n);
        SmdVar *v = smdFindVar(t, n);
        EXPECT_NE(v, nullptr) << name;
        double z = NAN;
        if (v) smdVarValue(t, v, row, &z);
        return z;
    }
    std::string text(const std::string &name, int32_t row) {
        Str255 n, out;
        pcopy(name, n);
        SmdVar *v = smdFindVar(t, n);
        EXPECT_NE(v, nullptr) << name;
        if (!v) return "";
        smdCellDisplayText(nullptr, row, t, v, out);
        return std::string((const char *)out + 1, out[0]);
    }
    void evaluate() {
        while (exprQueueHead()) exprEvalQueued(0, 0);
    }
    // The fit's own probabilities at a row, from its design vector.
    std::vector<double> engineProbs(int32_t row, bool ordinal) {
        FITN *f = nom();
        int32_t k = f->levelCount;
        std::vector<double> x(info()->xParmCount + k + 2), pi(static_cast<size_t>(k));
        EXPECT_EQ(svFitLoad(info(), x.data(), row), 1) << row;
        if (ordinal)
            ordProbabilities(k, f->xCount, f->fit.summary.est, ord()->expalf, x.data(), pi.data(), nullptr, nullptr);
        else
            nomProbabilities(k, f->xCount, f->fit.summary.est, x.data(), pi.data());
        return pi;
    }
};

// The columns a save makes, in the table's order, and their values against
// R (to the fits' own convergence) at every row.
TEST_F(Saved, NominalHousingFormulasGiveMultinomProbabilities) {
    housing(2);
    int32_t before = smdGetColCount(t);
    nomFitMenu(report, 8883, 1, 3);
    evaluate();
    const char *names[] = {"Lin[1]", "Lin[2]", "Prob[3]", "Prob[1]", "Prob[2]", "MostLikely Sat"};
    ASSERT_EQ(smdGetColCount(t), before + 6);
    for (int i = 0; i < 6; i++) {
        SmdVar *v = smdGetVar(t, before + i);
        EXPECT_EQ(std::string((const char *)smdVarName(v) + 1, smdVarName(v)[0]), names[i]);
        EXPECT_TRUE(smdVarHasFormula(v)) << names[i];
    }
    auto want = Tsv("save_refs.tsv").refs();
    for (int32_t r = 0; r < smdGetRowCount(t); r++) {
        double best = -1;
        int bestLevel = 0;
        for (int j = 0; j < 3; j++) {
            double p = value("Prob[" + std::to_string(j + 1) + "]", r);
            EXPECT_NEAR(p, want["nom_prob" + std::to_string(j + 1)][size_t(r)], 2e-6) << r << " " << j;
            if (p > best) best = p, bestLevel = j + 1;
        }
        EXPECT_EQ(text("MostLikely Sat", r), std::to_string(bestLevel)) << r;
    }
}

TEST_F(Saved, OrdinalHousingFormulasAndValuesGivePolrProbabilities) {
    Tsv d("housing.tsv");
    housing(1);
    int32_t before = smdGetColCount(t);
    ordFitMenu(report, 8883, 1, 3);
    evaluate();
    const char *names[] = {"Linear", "Cum[1]", "Cum[2]", "Prob[1]", "Prob[2]", "Prob[3]", "MostLikely Sat"};
    ASSERT_EQ(smdGetColCount(t), before + 7);
    for (int i = 0; i < 7; i++) {
        SmdVar *v = smdGetVar(t, before + i);
        EXPECT_EQ(std::string((const char *)smdVarName(v) + 1, smdVarName(v)[0]), names[i]);
    }
    auto want = Tsv("save_refs.tsv").refs();
    for (int32_t r = 0; r < smdGetRowCount(t); r++)
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(value("Prob[" + std::to_string(j + 1) + "]", r),
                        want["ord_prob" + std::to_string(j + 1)][size_t(r)], 1e-7)
                << r << " " << j;
    // A character response has no values to save.
    TDAnswer("alert", 1);
    EXPECT_EQ(ordSaveValues(report, 3), 2);
    EXPECT_EQ(smdGetColCount(t), before + 7);
}

// A numeric ordinal response: the expected response and the quantiles,
// which take only level values.
TEST_F(Saved, OrdinalValuesOfANumericResponseMatchPolr) {
    Tsv d("housing.tsv");
    std::vector<std::string> infl, type, cont;
    for (auto &r : d.rows) {
        infl.push_back(r[d.col("Infl")]);
        type.push_back(r[d.col("Type")]);
        cont.push_back(r[d.col("Cont")]);
    }
    table(int32_t(d.rows.size()));
    SmdVar *y = smdVarNew(t, PSTR("Sat"), 8, smdNumeric, 1, 0);
    smdAddVar(t, y, -1);
    auto sat = d.num("Sat");
    for (size_t i = 0; i < sat.size(); i++) smdVarSetValue(t, y, int32_t(i), &sat[i]);
    model.freq = numbers("Freq", d.num("Freq"));
    term({levels("Infl", infl)});
    term({levels("Type", type)});
    term({levels("Cont", cont)});
    ASSERT_EQ(run(y, fitPersOrdinal), 0);
    auto want = Tsv("save_refs.tsv").refs();
    TDAnswer("alert", 1);
    ASSERT_EQ(ordSaveValues(report, 3), 0);
    TDAnswer("alert", 1);
    ASSERT_EQ(ordSaveValues(report, 2), 0);
    for (int32_t r = 0; r < smdGetRowCount(t); r++) {
        EXPECT_NEAR(value("Ord Expected", r), want["ord_expected"][size_t(r)], 2e-7) << r;
        EXPECT_EQ(value("OrdQ.05", r), want["ord_q05"][size_t(r)]) << r;
        EXPECT_EQ(value("OrdQ.50", r), want["ord_q50"][size_t(r)]) << r;
        EXPECT_EQ(value("OrdQ.95", r), want["ord_q95"][size_t(r)]) << r;
    }
    // The numeric response's MostLikely column holds level values.
    ordFitMenu(report, 6862, 1, 3);
    evaluate();
    EXPECT_EQ(smdVarType(smdFindVar(t, PSTR("MostLikely Sat"))), smdNumeric);
    EXPECT_EQ(value("MostLikely Sat", 0), 1);
}

// The formulas reproduce the fit's own probabilities at every row for
// effects of every kind: continuous, crossed continuous, nominal and
// ordinal columns and their crossings, through the sum-to-zero and
// cumulative codings.
TEST_F(Saved, FormulasReproduceTheFitForEveryKindOfEffect) {
    struct Case {
        const char *what;
        bool ordinal;
        int32_t inflType;  // modeling type of Infl: 2 nominal, 1 ordinal
        bool crossed;
    };
    const Case cases[] = {{"nominal main", false, 2, false},
                          {"nominal crossed", false, 2, true},
                          {"ordinal X crossed", false, 1, true},
                          {"ordinal fit crossed", true, 2, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (report) docClose(&report->doc.window->header, 0);
        report = nullptr;
        reset();
        Tsv d("housing.tsv");
        std::vector<std::string> sat, infl, cont;
        std::vector<double> z;
        for (size_t i = 0; i < d.rows.size(); i++) {
            sat.push_back(d.rows[i][d.col("Sat")]);
            infl.push_back(d.rows[i][d.col("Infl")]);
            cont.push_back(d.rows[i][d.col("Cont")]);
            z.push_back(double(i % 7) / 3 - 1);
        }
        model.freq = numbers("Freq", d.num("Freq"));
        SmdVar *y = levels("Sat", sat, c.ordinal ? 1 : 2);
        SmdVar *fi = levels("Infl", infl, c.inflType), *fc = levels("Cont", cont), *fz = numbers("z", z);
        term({fi});
        term({fc});
        term({fz});
        if (c.crossed) {
            term({fi, fc});
            term({fz, fi});
            term({fz, fz});
        }
        ASSERT_EQ(run(y, c.ordinal ? fitPersOrdinal : fitPersNominal), 0);
        if (c.ordinal) ordFitMenu(report, 8883, 1, 3);
        else nomFitMenu(report, 8883, 1, 3);
        evaluate();
        for (int32_t r = 0; r < smdGetRowCount(t); r++) {
            auto pi = engineProbs(r, c.ordinal);
            for (int j = 0; j < 3; j++)
                EXPECT_NEAR(value("Prob[" + std::to_string(j + 1) + "]", r), pi[size_t(j)], 1e-12) << r << " " << j;
        }
    }
}

struct SavedCars : Saved {
    SmdVar *vs = nullptr;
    void SetUp() override {
        Saved::SetUp();
        Tsv d("mtcars.tsv");
        std::vector<std::string> v;
        for (auto &r : d.rows) v.push_back(r[d.col("vs")]);
        vs = levels("vs", v);
        term({numbers("mpg", d.num("mpg"))});
        term({numbers("wt", d.num("wt"))});
    }
};

// The saved columns follow the table: a changed cell recomputes them, and
// the linear predictor keeps the estimates of the time of saving. Against
// glm to the fit's convergence (estimates within about 1e-5).
TEST_F(SavedCars, FormulasFollowAChangedCell) {
    ASSERT_EQ(run(vs, fitPersNominal), 0);
    nomFitMenu(report, 8883, 1, 3);
    evaluate();
    auto want = Tsv("save_refs.tsv").refs();
    for (int32_t r = 0; r < smdGetRowCount(t); r++) {
        EXPECT_NEAR(value("Prob[0]", r), want["vs_prob0"][size_t(r)], 5e-6) << r;
        EXPECT_NEAR(value("Prob[1]", r), want["vs_prob1"][size_t(r)], 5e-6) << r;
    }
    EXPECT_EQ(text("MostLikely vs", 0), "0");  // P(vs = 0) = 0.502
    EXPECT_EQ(text("MostLikely vs", 2), "1");
    double before = value("Prob[0]", 0), mpg = 30;
    smdVarSetValue(t, smdFindVar(t, PSTR("mpg")), 0, &mpg);
    smdVarChanged(t, smdFindVar(t, PSTR("mpg")), 0, 1);
    evaluate();
    FITN *f = nom();
    double eta = f->fit.summary.est[0] + f->fit.summary.est[1] * 30 + f->fit.summary.est[2] * 2.62;
    EXPECT_NE(value("Prob[0]", 0), before);
    EXPECT_NEAR(value("Prob[0]", 0), 1 / (1 + std::exp(-eta)), 1e-12);
}


}  // namespace

// On convergence the step already computed is taken: the estimates are then
// those of R's tightly converged fits (make_refs.R: multinom and polr with
// reltol 1e-14) to about the digits the report shows, where they were a
// step short before (ordinal slopes 2e-5 away, nominal ones 2e-6).
struct LastStep : Logit {
    void check(int32_t satType) {
        housing(satType);
        FITN *f = satType == 1 ? &ord()->n : nom();
        const std::vector<double> &want = ref[satType == 1 ? "ord_est" : "nom_est"];
        double tol = satType == 1 ? 1e-6 : 1e-7;
        for (size_t i = 0; i < want.size(); i++) EXPECT_NEAR(f->fit.summary.est[i], want[i], tol) << i;
        // The likelihood is the one at the estimates shown.
        EXPECT_NEAR(f->fit.summary.ssError, ref[satType == 1 ? "ord_negll" : "nom_negll"][1], 1e-9);
        EXPECT_TRUE(f->status == logConvergedObjective || f->status == logConvergedParameters);
    }
};
TEST_F(LastStep, OrdinalEstimatesReachPolr) { check(1); }
TEST_F(LastStep, NominalEstimatesReachMultinom) { check(2); }

// Scoring on the expected information converges only linearly, and stopped
// by its criteria it left the ordinal estimates 1e-8 to 2e-5 relative from
// the optimum, visible in the digits the report shows. Four fits of three
// and five levels against the optimum (data/make_ordopt_refs.R: polr
// carried on to a gradient below 1e-10); the likelihood ratio tests of the
// housing fit then agree with dropterm too.
struct OrdOptimum : Logit {
    std::vector<std::string> text(const Tsv &d, const std::string &name) {
        std::vector<std::string> v;
        for (auto &r : d.rows) v.push_back(r[d.col(name)]);
        return v;
    }
    void check(const char *key) {
        std::map<std::string, std::vector<double>> want = Tsv("ordopt_refs.tsv").refs();
        ref = Tsv("housing_refs.tsv").refs();
        SmdVar *y = nullptr;
        if (!strcmp(key, "housing")) {
            Tsv d("housing.tsv");
            y = levels("Sat", text(d, "Sat"), 1);
            term({levels("Infl", text(d, "Infl"))});
            term({levels("Type", text(d, "Type"))});
            term({levels("Cont", text(d, "Cont"))});
            model.freq = numbers("Freq", d.num("Freq"));
        } else if (!strcmp(key, "gear2")) {
            Tsv d("mtcars.tsv");
            std::vector<double> mpg = d.num("mpg"), mpg2;
            for (double m : mpg) mpg2.push_back(m * m);
            y = levels("gear", text(d, "gear"), 1);
            term({numbers("mpg", mpg)});
            term({numbers("mpg2", mpg2)});
        } else if (!strcmp(key, "tension")) {
            Tsv d("warpbreaks.tsv");
            std::vector<std::string> t = text(d, "tension");
            std::map<std::string, std::string> order = {{"L", "1"}, {"M", "2"}, {"H", "3"}};
            for (auto &s : t) s = order[s];
            y = levels("tension", t, 1);
            term({numbers("breaks", d.num("breaks"))});
            term({levels("wool", text(d, "wool"))});
        } else {
            Tsv d("airquality.tsv");
            y = levels("Month", text(d, "Month"), 1);
            term({numbers("Temp", d.num("Temp"))});
            term({numbers("Wind", d.num("Wind"))});
        }
        ASSERT_EQ(run(y, fitPersOrdinal), 0);
        FITO *o = ord();
        ASSERT_NE(o, nullptr);
        const std::vector<double> &est = want[std::string(key) + "_est"];
        ASSERT_EQ(o->n.fit.nx, int32_t(est.size()));
        for (size_t i = 0; i < est.size(); i++)
            EXPECT_NEAR(o->n.fit.summary.est[i], est[i], 1e-9 * std::fabs(est[i])) << i;
        EXPECT_NEAR(o->n.fit.summary.ssError, want[std::string(key) + "_negll"][0], 1e-10);
        if (!strcmp(key, "housing")) {
            // dropterm's refits are polr's own, good to about 1e-8 here.
            ordFitMenu(report, 6861, 1, 3);
            ASSERT_NE(o->n.lrTests.partSS, nullptr);
            auto &lr = ref["ord_lr"];
            for (int e = 1; e <= 3; e++) EXPECT_NEAR(o->n.lrTests.partSS[e], lr[2 * (e - 1)], 1e-6) << e;
        }
    }
};
TEST_F(OrdOptimum, HousingThreeLevelsWithFreq) { check("housing"); }
TEST_F(OrdOptimum, GearOnMpgAndItsSquare) { check("gear2"); }
TEST_F(OrdOptimum, TensionThreeLevelsOnANominalAndAContinuousTerm) { check("tension"); }
TEST_F(OrdOptimum, MonthFiveLevels) { check("month"); }
