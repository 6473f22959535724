// Fit Model's survival regression and proportional hazards fits against R
// 4.2's survreg and coxph (ties = "breslow"): data/regrefs.R wrote the data
// (lung with age and sex, a small hand-made set with ties and censoring)
// and data/regrefs.tsv.
#include <gtest/gtest.h>

#include <cmath>

#include "analyses/univariate/services.h"
#include "analyses/univariate/survival/survreg.h"
#include "fit/core/engine/tests/fitfixture.h"
#include "fit/personalities/logistic/logistic.h"
#include "foundation/memblock.h"
#include "kit/testdriver.h"
#include "shell/docs.h"
#include "shell/winobj.h"

using namespace fittest;

namespace {

std::map<std::string, std::vector<double>> &refs() {
    static std::map<std::string, std::vector<double>> m = Tsv("regrefs.tsv").refs();
    return m;
}
std::vector<double> rv(const std::string &key) {
    auto it = refs().find(key);
    EXPECT_NE(it, refs().end()) << key;
    return it == refs().end() ? std::vector<double>() : it->second;
}

void near(double got, double want, double rel, const std::string &what) {
    EXPECT_NEAR(got, want, rel * (std::fabs(want) + 1e-3)) << what;
}

std::string lastModal() {
    char name[300] = "";
    int16_t item = 0;
    TDLastModal(name, sizeof name, &item);
    return name;
}

// ---- one observation ----------------------------------------------------

// The derivatives of each distribution's -log-likelihood agree with
// central differences of its value, for events and censored times.
TEST(LifeObsLik, DerivativesMatchDifferences) {
    struct Case {
        int32_t dist, censored;
        double mu, y, s;
    } cases[] = {
        {lifeWeibull, 0, 5.8, 320, 0.75},   {lifeWeibull, 1, 6.1, 900, 0.6},
        {lifeLognormal, 0, 5.5, 120, 1.1},  {lifeLognormal, 1, 5.0, 700, 0.9},
        {lifeLognormal, 1, 2.0, 1e6, 0.5},  // far in the tail
        {lifeNormal, 0, 400, 310, 240},     {lifeNormal, 1, 380, 500, 200},
        {lifeExponential, 0, 6.0, 250, 1},  {lifeExponential, 1, 6.3, 800, 1},
    };
    for (const Case &c : cases) {
        double out[6], a[6], b[6];
        ASSERT_EQ(lifeObsLik(c.dist, 1, c.mu, c.censored, c.y, c.s, out), 0);
        double hm = 1e-5 * (1 + std::fabs(c.mu)), hs = 1e-6 * c.s;
        lifeObsLik(c.dist, 1, c.mu + hm, c.censored, c.y, c.s, a);
        lifeObsLik(c.dist, 1, c.mu - hm, c.censored, c.y, c.s, b);
        std::string what = "dist " + std::to_string(c.dist) + " censored " + std::to_string(c.censored);
        EXPECT_NEAR(out[1], (a[0] - b[0]) / (2 * hm), 1e-5 * (1 + std::fabs(out[1]))) << what;
        EXPECT_NEAR(out[2], (a[1] - b[1]) / (2 * hm), 1e-5 * (1 + std::fabs(out[2]))) << what;
        if (c.dist == lifeExponential) continue;
        EXPECT_NEAR(out[4], (a[3] - b[3]) / (2 * hm), 1e-5 * (1 + std::fabs(out[4]))) << what;
        lifeObsLik(c.dist, 1, c.mu, c.censored, c.y, c.s + hs, a);
        lifeObsLik(c.dist, 1, c.mu, c.censored, c.y, c.s - hs, b);
        EXPECT_NEAR(out[3], (a[0] - b[0]) / (2 * hs), 1e-5 * (1 + std::fabs(out[3]))) << what;
        EXPECT_NEAR(out[5], (a[3] - b[3]) / (2 * hs), 1e-4 * (1 + std::fabs(out[5]))) << what;
    }
}

TEST(LifeObsLik, RefusesTimesThatAreNotPositive) {
    double out[6];
    for (double y : {0.0, -3.0, numMissingValue()})
        for (int32_t d : {lifeWeibull, lifeLognormal, lifeExponential, lifeNormal})
            EXPECT_EQ(lifeObsLik(d, 1, 1.0, 0, y, 1.0, out), 1) << d << " " << y;
    EXPECT_EQ(lifeObsLik(lifeWeibull, 0, 1.0, 0, 5.0, -1.0, out), 1);
}

// ---- through Fit Model --------------------------------------------------

struct SurvFit : Fit {
    FitReport *report = nullptr;
    void SetUp() override {
        Fit::SetUp();
        if (!winClassOfKind(winKindReport)) winRegisterReport();
    }
    void TearDown() override {
        if (report) docClose(&report->doc.window->header, 0);
        report = nullptr;
        Fit::TearDown();
    }
    // time by the named covariates, censored by the censor column.
    int32_t run(const std::string &file, std::vector<std::string> xs, int32_t personality, int32_t dist,
                double shift = 0, bool withFreq = false) {
        Tsv d(file);
        SmdVar *time = numbers("time", d.num("time"));
        SmdVar *cens = numbers("censor", d.num("censor"));
        for (const std::string &x : xs) {
            std::vector<double> v = d.num(x);
            if (x == "x")
                for (double &e : v) e += shift;
            term({numbers(x, v)});
        }
        ys = {time};
        model.table = t;
        model.personality = personality;
        model.distribution = dist;
        model.weight = cens;
        if (withFreq) model.freq = numbers("freq", std::vector<double>(d.rows.size(), 1.0));
        model.yCount = 1;
        model.ys = ys.data();
        model.termCount = int32_t(terms.size());
        model.terms = terms.data();
        return fitInitialize(&model, t, nullptr, &report);
    }
    FitLife *life() { return (FitLife *)report->personality; }
    FitPH *ph() { return (FitPH *)report->personality; }
};

// The intercept, age and sex slopes and the scale, their errors, both
// log-likelihoods and the whole-model chi-square of each distribution.
TEST_F(SurvFit, ParametricMatchesSurvreg) {
    const struct {
        int32_t dist;
        const char *name, *scaleName;
    } dists[] = {{lifeWeibull, "weibull", "Delta"},
                 {lifeLognormal, "lognormal", "Sigma"},
                 {lifeExponential, "exponential", nullptr},
                 {lifeNormal, "gaussian", "Sigma"}};
    for (auto &d : dists) {
        reset();
        ASSERT_EQ(run("lungreg.tab", {"age", "sex"}, fitPersSurvival, d.dist), 0) << d.name;
        FitLife *f = life();
        std::string k = d.name;
        auto coef = rv(k + ".coef"), se = rv(k + ".se"), ll = rv(k + ".loglik");
        ASSERT_EQ(f->p, d.scaleName ? 4 : 3) << k;
        for (int32_t i = 0; i < 3; i++) {
            near(f->beta[i], coef[i], 1e-6, k + " coef " + std::to_string(i));
            near(f->stdErr[i], se[i], 1e-4, k + " se " + std::to_string(i));
        }
        if (d.scaleName) {
            auto sc = rv(k + ".scale");
            near(f->beta[3], sc[0], 1e-6, k + " scale");
            near(f->stdErr[3], sc[1], 1e-4, k + " scale se");
            EXPECT_EQ(std::string((const char *)f->fit.parmnames[3] + 1, f->fit.parmnames[3][0]), d.scaleName);
        }
        near(f->llFull, -ll[1], 1e-9, k + " full");
        near(f->llReduced, -ll[0], 1e-8, k + " reduced");
        near(f->chiSq, rv(k + ".chisq")[0], 1e-6, k + " chisq");
        EXPECT_EQ(f->df, 2);
        near(f->prob, std::exp(-f->chiSq / 2), 1e-9, k + " prob");  // chi-square with 2 DF
        std::string text = copyText(report->root);
        for (const char *s : {"Parametric Survival Fit", "Whole Model", "Parameter Estimates", "Censored by: censor"})
            EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
    }
}

// The two options: likelihood-ratio tests of age and sex, and the
// profile-likelihood limits of the age slope.
TEST_F(SurvFit, ParametricOptionsMatchRefits) {
    for (auto [dist, name] : {std::pair{lifeWeibull, "weibull"}, std::pair{lifeLognormal, "lognormal"},
                              std::pair{lifeExponential, "exponential"}, std::pair{lifeNormal, "gaussian"}}) {
        reset();
        ASSERT_EQ(run("lungreg.tab", {"age", "sex"}, fitPersSurvival, dist), 0);
        FitLife *f = life();
        std::vector<double> before(f->beta, f->beta + f->p);
        lifeMenuItem(f, 1, 3);
        lifeMenuItem(f, 2, 3);
        auto lr = rv(std::string(name) + ".lr"), lim = rv(std::string(name) + ".agelim");
        near(f->tests.partSS[1], lr[0], 1e-5, std::string(name) + " age LR");
        near(f->tests.partSS[2], lr[1], 1e-5, std::string(name) + " sex LR");
        EXPECT_EQ(f->tests.partDF[1], 1);
        // The limit search stops where the profile reaches its goal.
        EXPECT_NEAR(f->lower[1], lim[0], 1e-7 * f->stdErr[1]) << name << " age lower";
        EXPECT_NEAR(f->upper[1], lim[1], 1e-7 * f->stdErr[1]) << name << " age upper";
        for (int32_t i = 0; i < f->p; i++) EXPECT_EQ(f->beta[i], before[(size_t)i]) << "estimates restored";
        EXPECT_EQ(f->options[1] & 1, 1);
        EXPECT_EQ(f->options[2] & 1, 1);
        std::string text = copyText(report->root);
        for (const char *s : {"Effect Likelihood-Ratio Tests", "L-R ChiSquare", "Lower CL", "Upper CL"})
            EXPECT_NE(text.find(s), std::string::npos) << s;
    }
}

// The options toggle what they made: a second choice hides the tests and
// limits, a third shows the same ones again, computed once.
TEST_F(SurvFit, OptionsToggleWhatTheyMade) {
    ASSERT_EQ(run("lungreg.tab", {"age", "sex"}, fitPersSurvival, lifeWeibull), 0);
    FitLife *f = life();
    auto count = [&](const std::string &s) {
        std::string text = copyText(report->root);
        int32_t n = 0;
        for (size_t at = text.find(s); at != std::string::npos; at = text.find(s, at + 1)) n++;
        return n;
    };
    lifeMenuItem(f, 1, 3);
    lifeMenuItem(f, 2, 3);
    const double *tests = f->tests.partSS;
    double lr = tests[1];
    EXPECT_EQ(count("Effect Likelihood-Ratio Tests"), 1);
    EXPECT_EQ(count("Lower CL"), 1);
    lifeMenuItem(f, 1, 3);
    lifeMenuItem(f, 2, 3);
    EXPECT_EQ(count("Effect Likelihood-Ratio Tests"), 0);
    EXPECT_EQ(count("Lower CL"), 0);
    lifeMenuItem(f, 1, 3);
    EXPECT_EQ(count("Effect Likelihood-Ratio Tests"), 1);
    EXPECT_EQ(f->tests.partSS, tests);
    EXPECT_EQ(f->tests.partSS[1], lr);
}

// The intercept alone: its whole-model test has 0 degrees of freedom, and
// its estimates are survreg's ~ 1 fit.
TEST_F(SurvFit, InterceptOnlyHasNoModelDegrees) {
    ASSERT_EQ(run("lungreg.tab", {}, fitPersSurvival, lifeWeibull), 0);
    FitLife *f = life();
    EXPECT_EQ(f->df, 0);
    EXPECT_EQ(f->chiSq, 0);
    near(f->llFull, -rv("weibull.loglik")[0], 1e-9, "intercept only");
}

// A zero time makes the likelihood undefined: the fit says so and makes
// no report.
TEST_F(SurvFit, ZeroTimeStopsWithAMessage) {
    Tsv d("ties.tab");
    std::vector<double> time = d.num("time");
    time[3] = 0;
    numbers("time", time);
    TDAnswer("alert", 1);
    TDAnswer("alert", 1);
    SmdVar *tv = smdGetVar(t, 0);
    SmdVar *cv = numbers("censor", d.num("censor"));
    term({numbers("x", d.num("x"))});
    ys = {tv};
    model = MdlModel{};
    model.table = t, model.personality = fitPersSurvival, model.weight = cv, model.yCount = 1;
    model.ys = ys.data(), model.termCount = 1, model.terms = terms.data();
    EXPECT_NE(fitInitialize(&model, t, nullptr, &report), 0);
    EXPECT_EQ(report, nullptr);
}

// Proportional hazards on both data sets: estimates, errors, risk ratios,
// the partial likelihoods at 0 and at the estimates, effect tests,
// profile limits and the baseline survival at the mean.
TEST_F(SurvFit, ProportionalHazardsMatchesCoxph) {
    for (auto [file, set, xs] : {std::tuple{"lungreg.tab", "lung", std::vector<std::string>{"age", "sex"}},
                                 std::tuple{"ties.tab", "ties", std::vector<std::string>{"x", "z"}}}) {
        reset();
        ASSERT_EQ(run(file, xs, fitPersPropHaz, 0), 0) << set;
        FitPH *f = ph();
        std::string k = std::string(set) + ".cox.";
        auto coef = rv(k + "coef"), se = rv(k + "se"), ll = rv(k + "loglik"), rr = rv(k + "rr");
        auto lr = rv(k + "lr"), lim = rv(k + "limits");
        ASSERT_EQ(f->p, 2);
        EXPECT_TRUE(f->status == phConvObjective || f->status == phConvParameters) << f->status;
        for (int32_t i = 0; i < 2; i++) {
            std::string w = k + std::to_string(i);
            near(f->beta[i], coef[(size_t)i], 1e-4, w + " coef");
            near(f->stdErr[i], se[(size_t)i], 1e-4, w + " se");
            near(f->riskRatio[i], rr[(size_t)i], 1e-4, w + " risk ratio");
            near(f->tests.partSS[i + 1], lr[(size_t)i], 1e-4, w + " LR");
            EXPECT_NEAR(f->lower[i], lim[2 * (size_t)i], 1e-7 * se[(size_t)i]) << w << " lower";
            EXPECT_NEAR(f->upper[i], lim[2 * (size_t)i + 1], 1e-7 * se[(size_t)i]) << w << " upper";
            EXPECT_DOUBLE_EQ(f->riskLower[i], std::exp(f->lower[i])) << w;
        }
        near(f->llNull, -ll[0], 1e-12, k + "null");
        near(f->llFull, -ll[1], 1e-9, k + "full");
        near(f->chiSq, rv(k + "logtest")[0], 1e-6, k + "chisq");
        EXPECT_EQ(f->df, 2);
        auto bt = rv(k + "base.time"), bs = rv(k + "base.surv");
        size_t found = 0;
        for (int32_t d = 0; d < f->nTimes; d++) {
            if (f->events[d] == 0) {
                EXPECT_TRUE(numIsMissing(f->baseSurv[d])) << "time " << f->times[d];
                continue;
            }
            for (size_t j = 0; j < bt.size(); j++)
                if (bt[j] == f->times[d]) near(f->baseSurv[d], bs[j], 1e-4, k + "base " + std::to_string(bt[j])), found++;
        }
        EXPECT_EQ(found, bt.size());
        std::string text = copyText(report->root);
        ASSERT_NE(f->history, nullptr);
        EXPECT_GE(f->history->count, 3);
        for (const char *s : {"Proportional Hazards Fit", "Whole Model", "Risk Ratios",
                              "Effect Likelihood-Ratio Tests", "Baseline Survival at Mean of Effects"})
            EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
    }
}

// Covariates of large magnitude (dates in seconds, about 3e9) fit as their
// shifted values do: the exponent of the risk stays in range.
TEST_F(SurvFit, LargeCovariatesDoNotOverflow) {
    ASSERT_EQ(run("ties.tab", {"x", "z"}, fitPersPropHaz, 0, 3e9), 0);
    auto coef = rv("ties.cox.coef");
    near(ph()->beta[0], coef[0], 1e-4, "x");
    near(ph()->beta[1], coef[1], 1e-4, "z");
}

// A covariate that is twice another is aliased: the whole-model test counts
// the two parameters that are estimated (R 4.2: coxph(Surv(time, censor)
// ~ x + z + I(2 * x), ties = "breslow") gives twice's coefficient NA and
// its logtest df 2, the chi-square of x + z), and the aliased effect's
// likelihood-ratio test has no degrees of freedom and no probability.
TEST_F(SurvFit, AnAliasedCovariateCountsNoDegreeOfFreedom) {
    ASSERT_EQ(run("ties.tab", {"x", "z"}, fitPersPropHaz, 0), 0);
    double chiSq = ph()->chiSq;
    docClose(&report->doc.window->header, 0);
    report = nullptr;
    reset();
    Tsv d("ties.tab");
    std::vector<double> twice = d.num("x");
    for (double &v : twice) v *= 2;
    SmdVar *time = numbers("time", d.num("time"));
    SmdVar *cens = numbers("censor", d.num("censor"));
    for (const char *x : {"x", "z"}) term({numbers(x, d.num(x))});
    term({numbers("twice", twice)});
    ys = {time};
    model.table = t, model.personality = fitPersPropHaz, model.weight = cens, model.yCount = 1;
    model.ys = ys.data(), model.termCount = int32_t(terms.size()), model.terms = terms.data();
    ASSERT_EQ(fitInitialize(&model, t, nullptr, &report), 0);
    FitPH *f = ph();
    ASSERT_EQ(f->p, 3);
    near(f->chiSq, chiSq, 1e-6, "chisq");
    EXPECT_EQ(f->df, 2);
    EXPECT_EQ(f->tests.partDF[3], 0);
    EXPECT_TRUE(numIsMissing(f->tests.partProb[3]));
}

// Two events at one time with the same covariates share one risk set:
// their time adds 2 x'b - 2 ln R; a time of censored rows adds nothing.
TEST(PartialLikelihood, TiedEventsShareOneRiskSet) {
    FitPH f{};
    ASSERT_EQ(phAlloc(&f, 1, 4), 0);
    const double times[] = {5, 3, 3, 1}, xs[] = {0.5, 1, 1, 0};
    const int32_t ev[] = {0, 1, 1, 1};
    for (int32_t i = 0; i < 4; i++) f.rowTime[i] = times[i], f.design[i] = xs[i], f.event[i] = ev[i];
    phPrepare(&f);
    ASSERT_EQ(f.nTimes, 3);
    EXPECT_EQ(f.events[0], 0);
    EXPECT_EQ(f.events[1], 2);
    for (double b : {0.0, 0.7, -1.3}) {
        f.beta[0] = b;
        // Centred rows: x - 0.625 leaves the likelihood as it is.
        double R3 = std::exp(0.5 * b) + 2 * std::exp(b), R1 = R3 + 1;
        double want = (2 * b - 2 * std::log(R3)) + (0 - std::log(R1));
        int32_t code = 0;
        EXPECT_NEAR(-phObjective(&f, &code), want, 1e-12) << b;
        ASSERT_EQ(phDerivs(&f), 0);
        EXPECT_NEAR(-f.objective, want, 1e-12);
    }
    phFree(&f);
}

// Refusals before anything is built: a frequency column and a model
// without parameters.
TEST_F(SurvFit, ProportionalHazardsRefusals) {
    TDAnswer("alert", 1);
    EXPECT_EQ(run("ties.tab", {"x"}, fitPersPropHaz, 0, 0, true), 3);
    EXPECT_NE(lastModal().find("does not support FREQ variables for PH Fitting"), std::string::npos) << lastModal();
    EXPECT_EQ(report, nullptr);
    reset();
    TDAnswer("alert", 1);
    TDAnswer("alert", 1);
    EXPECT_EQ(run("ties.tab", {}, fitPersPropHaz, 0), 2);
    EXPECT_EQ(report, nullptr);
}

// Data that give no estimate end with a message, never a crash, a hang or
// a report of meaningless numbers: only censored rows (the survival
// regression's location has no maximum, the partial likelihood is flat);
// one event still fits.
TEST_F(SurvFit, DegenerateDataEndWithAMessageOrMissingValues) {
    Tsv d("ties.tab");
    const std::vector<double> x = d.num("x");
    for (int32_t personality : {fitPersSurvival, fitPersPropHaz})
        for (int32_t events : {0, 1}) {
            reset();
            TDReset();
            for (int32_t i = 0; i < 6; i++) TDAnswer("alert", 1);
            std::vector<double> censor(x.size(), 1.0);
            if (events) censor[4] = 0;
            SmdVar *tv = numbers("time", d.num("time")), *cv = numbers("censor", censor);
            term({numbers("x", x)});
            ys = {tv};
            model.table = t, model.personality = personality, model.weight = cv, model.yCount = 1;
            model.ys = ys.data(), model.termCount = 1, model.terms = terms.data();
            int32_t rc = fitInitialize(&model, t, nullptr, &report);
            std::string what = std::to_string(personality) + " events " + std::to_string(events);
            if (events == 0) {
                EXPECT_EQ(rc, 3) << what;
                EXPECT_NE(lastModal().find("Insufficient Data"), std::string::npos) << what << lastModal();
            }
            if (rc != 0) {
                EXPECT_EQ(report, nullptr) << what;
            }
            if (report) {
                docClose(&report->doc.window->header, 0);
                report = nullptr;
            }
            TDReset();
        }
}

// Frequencies weight the rows of the survival regression as repeated
// rows do.
TEST_F(SurvFit, FrequenciesCountAsRepeatedRows) {
    Tsv d("ties.tab");
    std::vector<double> time = d.num("time"), cens = d.num("censor"), x = d.num("x"), freq(time.size(), 1.0);
    freq[2] = 3, freq[7] = 2;
    std::vector<double> t2, c2, x2;
    for (size_t i = 0; i < time.size(); i++)
        for (int32_t k = 0; k < int32_t(freq[i]); k++) t2.push_back(time[i]), c2.push_back(cens[i]), x2.push_back(x[i]);
    double est[2][3];
    for (int32_t pass = 0; pass < 2; pass++) {
        reset();
        SmdVar *tv = numbers("time", pass ? t2 : time), *cv = numbers("censor", pass ? c2 : cens);
        term({numbers("x", pass ? x2 : x)});
        if (!pass) model.freq = numbers("freq", freq);
        ys = {tv};
        model.table = t, model.personality = fitPersSurvival, model.weight = cv, model.yCount = 1;
        model.ys = ys.data(), model.termCount = 1, model.terms = terms.data();
        ASSERT_EQ(fitInitialize(&model, t, nullptr, &report), 0);
        est[pass][0] = life()->beta[1], est[pass][1] = life()->stdErr[1], est[pass][2] = life()->llFull;
        docClose(&report->doc.window->header, 0);
        report = nullptr;
    }
    for (int32_t k = 0; k < 3; k++) EXPECT_NEAR(est[0][k], est[1][k], 1e-7 * (1 + std::fabs(est[1][k]))) << k;
}

}  // namespace
