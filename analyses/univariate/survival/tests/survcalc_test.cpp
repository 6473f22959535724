// Product-limit estimates, restricted means and the tests across groups
// against R (survfit, survdiff, Gehan's statistic written out in
// tests/data/refs.R); the one-sample fits of aml's Maintained group against
// survreg with profile-likelihood limits; and the edge cases of the risk
// sets: only censored rows, ties, time zero, one event.
#include <gtest/gtest.h>

#include <algorithm>

#include "analyses/univariate/survival/tests/survfixture.h"
#include "display/tests/dspfixture.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "kit/event.h"
#include "shell/appstate.h"
#include "shell/textwin.h"
#include "shell/winobj.h"

namespace {
using namespace survtest;

struct SurvCalc : dsptest::DspTest {};
struct SurvMle : dsptest::DspTest {};

struct Groups {
    std::vector<double> time, censor;
    std::vector<int32_t> level, freq;
    std::vector<uint16_t> states;
    int32_t nGroups = 0;
    std::vector<SurvGroup> g;
    int32_t run() {
        SurvInput in = {};
        in.nRows = int32_t(time.size());
        in.time = time.data();
        in.censor = censor.empty() ? nullptr : censor.data();
        in.freq = freq.empty() ? nullptr : freq.data();
        in.states = states.empty() ? nullptr : states.data();
        in.rowLevel = level.empty() ? nullptr : level.data();
        in.nGroups = nGroups;
        g.assign(size_t(nGroups + 1), SurvGroup{});
        for (int32_t k = 0; k <= nGroups; k++) {
            if (survCollectGroup(&in, k, &g[size_t(k)], nullptr)) return 1;
            survGroupEstimates(&g[size_t(k)]);
        }
        return 0;
    }
    ~Groups() {
        for (SurvGroup &x : g) survGroupFree(&x);
    }
};

void fromFile(Groups &s, const char *file) {
    TabFile f(file);
    s.time = f.numbers(0);
    s.censor = f.numbers(1);
    s.level = f.levels(2, &s.nGroups);
}

// The text of a text window record, carriage returns kept.
std::string textOf(Handle record) {
    if (!record) return "";
    TEHandle te = (*(TextWinHandle)record)->text;
    return std::string((const char *)*TEGetText(te), size_t((*te)->teLength));
}

// The window of that title, or null.
WindowPtr windowTitled(const std::string &title) {
    for (WindowPtr w = FrontWindow(); w; w = (WindowPtr)((WindowRecord *)w)->nextWindow) {
        Str255 t;
        GetWTitle(w, t);
        if (std::string((const char *)t + 1, t[0]) == title) return w;
    }
    return nullptr;
}

// Entries 1 .. D of a per-time array as doubles.
template <typename T>
std::vector<double> atTimes(const T *v, const SurvGroup &g) {
    return std::vector<double>(v + 1, v + 1 + g.nTimes);
}

TEST_F(SurvCalc, ProductLimitMeansAndTestsMatchR) {
    for (const char *key : {"aml", "lung", "lung3", "zero2", "zero3"}) {
        SCOPED_TRACE(key);
        Groups s;
        fromFile(s, (std::string(key) + ".tab").c_str());
        ASSERT_EQ(s.run(), 0);
        for (int32_t k = 0; k < s.nGroups; k++) {
            SCOPED_TRACE(k);
            const SurvGroup &g = s.g[size_t(k)];
            std::string p = std::string(key) + "." + std::to_string(k) + ".";
            std::vector<double> times = refNum(p + "time");
            ASSERT_EQ(g.nTimes, int32_t(times.size()));
            expectClose(g.times + 1, times, 0, "time");
            expectClose(atTimes(g.atRisk, g).data(), refNum(p + "nrisk"), 0, "at risk");
            expectClose(atTimes(g.events, g).data(), refNum(p + "nevent"), 0, "events");
            expectClose(g.survival + 1, refNum(p + "surv"), 1e-13, "survival");
            expectClose(g.stdErr + 1, refNum(p + "stderr"), 1e-12, "std err");
            EXPECT_NEAR(g.mean, refNum(p + "rmean")[0], 1e-10 * g.mean);
            EXPECT_NEAR(g.meanStdErr, refNum(p + "rmeanse")[0], 1e-10 * g.meanStdErr);
            EXPECT_EQ(g.survival[0], 1);
        }
        const SurvGroup &all = s.g[size_t(s.nGroups)];
        expectClose(all.survival + 1, refNum(std::string(key) + ".all.surv"), 1e-13, "combined");
        double chi[2], df[2], prob[2];
        ASSERT_EQ(survTestGroups(s.g.data(), s.nGroups, chi, df, prob), 0);
        for (int32_t t = 0; t < 2; t++) {
            std::vector<double> want = refNum(std::string(key) + (t ? ".wilcoxon" : ".logrank"));
            EXPECT_NEAR(chi[t], want[0], 1e-10 * want[0]) << t;
            EXPECT_EQ(df[t], want[1]) << t;
            EXPECT_NEAR(prob[t], want[2], 1e-9 * want[2] + 1e-15) << t;
        }
    }
}

TEST_F(SurvCalc, EdgesOfTheRiskSets) {
    double miss = numMissingValue();
    {
        // Only censored rows: S = 1 throughout, mean 0, the last time censored.
        Groups s;
        s.time = {3, 5, 5};
        s.censor = {1, 1, 1};
        ASSERT_EQ(s.run(), 0);
        const SurvGroup &g = s.g[0];
        EXPECT_EQ(g.nTimes, 2);
        for (int32_t d = 0; d <= g.nTimes; d++) EXPECT_EQ(g.survival[d], 1);
        EXPECT_EQ(g.mean, 0);
        EXPECT_TRUE(g.lastCensored);
        EXPECT_TRUE(numIsMissing(g.meanStdErr));
    }
    {
        // A tie of an event and a censored row: the censored row is at risk then.
        // One event leaves the mean's error missing.
        Groups s;
        s.time = {2, 2, 4, 6};
        s.censor = {0, 1, 1, 1};
        ASSERT_EQ(s.run(), 0);
        const SurvGroup &g = s.g[0];
        EXPECT_EQ(g.atRisk[1], 4);
        EXPECT_DOUBLE_EQ(g.survival[1], 0.75);
        EXPECT_DOUBLE_EQ(g.mean, 2);
        EXPECT_TRUE(numIsMissing(g.meanStdErr));
        EXPECT_TRUE(g.lastCensored);
    }
    {
        // Rows at time 0 lower S0; the transformed curves start at q = 1.
        // Left out: negative, missing times, missing censor, excluded rows,
        // frequencies below 1.
        Groups s;
        s.time = {0, 0, 1, 2, 3, 4, -1, miss, 5, 6, 7};
        s.censor = {0, 1, 0, 0, 0, 0, 0, 0, miss, 0, 0};
        s.freq = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
        s.states = std::vector<uint16_t>(11, 0);
        s.states[9] = 0x0002;
        ASSERT_EQ(s.run(), 0);
        const SurvGroup &g = s.g[0];
        EXPECT_EQ(g.nUsed, 6);
        ASSERT_EQ(g.nTimes, 5);
        EXPECT_EQ(g.times[1], 0);
        EXPECT_DOUBLE_EQ(g.survival[1], 5.0 / 6);
        EXPECT_DOUBLE_EQ(g.negLogSurv[1], 0);
        EXPECT_TRUE(numIsMissing(g.logNegLogSurv[1]));
        EXPECT_TRUE(numIsMissing(g.normQuant[1]));
        EXPECT_TRUE(numIsMissing(g.logTimes[1]));
        // time 1: S = 5/6 * 3/4, q = 3/4
        EXPECT_DOUBLE_EQ(g.negLogSurv[2], -std::log(0.75));
        EXPECT_DOUBLE_EQ(g.logNegLogSurv[2], std::log(-std::log(0.75)));
        EXPECT_NEAR(g.normQuant[2], -0.6744897501960817, 1e-12);  // qnorm(0.25)
        // The last time: everyone has died, S = 0, and the transforms are missing.
        EXPECT_EQ(g.survival[5], 0);
        EXPECT_EQ(g.stdErr[5], 0);
        EXPECT_TRUE(numIsMissing(g.negLogSurv[5]));
        EXPECT_EQ(g.times[6], g.times[5]);
    }
}

TEST_F(SurvCalc, GroupsKeepTheirOwnArrays) {
    // Every time distinct in every group: each group's D + 1 entry stays its own.
    Groups s;
    s.time = {1, 2, 3, 4, 5, 6};
    s.censor = {0, 0, 0, 0, 0, 0};
    s.level = {0, 0, 0, 1, 1, 1};
    s.nGroups = 2;
    ASSERT_EQ(s.run(), 0);
    EXPECT_EQ(s.g[0].times[4], 3);
    EXPECT_EQ(s.g[1].times[0], 0);
    EXPECT_EQ(s.g[1].times[1], 4);
    EXPECT_EQ(s.g[2].nTimes, 6);
    // An event time only one group has: the other, still at risk, scores -n_i e/n.
    double chi[2], df[2], prob[2];
    ASSERT_EQ(survTestGroups(s.g.data(), 2, chi, df, prob), 0);
    EXPECT_EQ(df[0], 1);
    EXPECT_GT(chi[0], 0);
}

TEST_F(SurvCalc, NoEventsTestNothing) {
    // Every time censored: nothing to sweep, so DF 0, chi-square 0, no p;
    // a -0 left by the sweep must not print as "-0".
    Groups s;
    s.time = {1, 2, 3, 4, 5, 6};
    s.censor = {1, 1, 1, 1, 1, 1};
    s.level = {0, 1, 0, 1, 0, 1};
    s.nGroups = 2;
    ASSERT_EQ(s.run(), 0);
    double chi[2], df[2], prob[2];
    ASSERT_EQ(survTestGroups(s.g.data(), 2, chi, df, prob), 0);
    for (int k = 0; k < 2; k++) {
        EXPECT_EQ(df[k], 0) << k;
        EXPECT_EQ(chi[k], 0) << k;
        EXPECT_TRUE(numIsMissing(prob[k])) << k;
        Str255 text;
        numFormatDouble(text, chi[k], 8, 4);
        EXPECT_EQ(std::string((const char *)text + 1, text[0]).find('-'), std::string::npos) << k;
    }
}


TEST_F(SurvMle, AmlMaintainedMatchesSurvreg) {
    Groups s;
    fromFile(s, "aml.tab");
    ASSERT_EQ(s.run(), 0);
    const SurvGroup &g = s.g[0];
    int32_t D = g.nTimes;
    struct {
        int32_t kind;
        const char *key;
        const double *transformed;
    } cases[] = {{survKindExp, "exp", g.logNegLogSurv + 1},
                 {survKindWeibull, "weibull", g.logNegLogSurv + 1},
                 {survKindLognormal, "lognormal", g.normQuant + 1}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.key);
        double out[6], ll = 0;
        const unsigned char *msg = nullptr;
        ASSERT_EQ(survMleFit(c.kind, 1, D, g.times + 1, g.logTimes + 1, g.events + 1, g.censored + 1, c.transformed,
                             out, &ll, &msg, nullptr, 0),
                  0);
        EXPECT_EQ(msg, nullptr);
        std::string p = std::string("fit.") + c.key;
        // The limits to the eight digits the tables show.
        if (c.kind == survKindExp) {
            EXPECT_NEAR(out[0], refNum(p + ".theta")[0], 1e-8);
            std::vector<double> lim = refNum(p + ".limits");
            EXPECT_NEAR(out[1], lim[0], 1e-8 * lim[0]);
            EXPECT_NEAR(out[2], lim[1], 1e-8 * lim[1]);
        } else {
            expectClose(out, refNum(p + ".est"), 1e-9, "estimate");
            expectClose(out + 2, refNum(p + ".limits"), 1e-8, "limit");
        }
        EXPECT_NEAR(ll, refNum(p + ".loglik")[0], 1e-9 * std::fabs(ll));
    }
}

// veteran's trt 1 group: the upper limit stopped at 160.25019 where the
// profile reaches its goal at 160.26622.
TEST_F(SurvMle, ExponentialLimitsReachTheProfilesGoal) {
    Groups s;
    TabFile f("veteran1.tab");
    s.time = f.numbers(0);
    s.censor = f.numbers(1);
    ASSERT_EQ(s.run(), 0);
    const SurvGroup &g = s.g[0];
    double out[3], ll = 0;
    const unsigned char *msg = nullptr;
    ASSERT_EQ(survMleFit(survKindExp, 1, g.nTimes, g.times + 1, g.logTimes + 1, g.events + 1, g.censored + 1,
                         g.logNegLogSurv + 1, out, &ll, &msg, nullptr, 0),
              0);
    std::vector<double> want = refNum("fit.vet.exp");
    for (int32_t k = 0; k < 3; k++) EXPECT_NEAR(out[k], want[size_t(k)], 1e-9 * want[size_t(k)]) << k;
}

// The option key held at the fit writes each iteration to the iteration
// window under its heading; with command and option the limit search also
// traces to the Log. Without them nothing opens.
TEST_F(SurvMle, OptionKeyTracesTheIterations) {
    Groups s;
    fromFile(s, "aml.tab");
    ASSERT_EQ(s.run(), 0);
    const SurvGroup &g = s.g[0];
    struct Case {
        uint16_t mods;
        bool window, log;
    } cases[] = {{0, false, false}, {optionKey, true, false}, {optionKey | cmdKey, true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mods);
        EventRecord e = {};
        e.what = mouseDown;
        e.modifiers = c.mods;
        appSetEventRecord(&e);
        std::string logBefore = textOf(logWindow());
        double out[6];
        const unsigned char *msg = nullptr;
        ASSERT_EQ(survMleFit(survKindWeibull, 1, g.nTimes, g.times + 1, g.logTimes + 1, g.events + 1, g.censored + 1,
                             g.logNegLogSurv + 1, out, nullptr, &msg, nullptr, 0),
                  0);
        appSetEventRecord(nullptr);
        // The fixture registers no window classes: the record is the object's data.
        WindowPtr now = windowTitled("Iteration Log");
        Handle rec = now ? (Handle)winDataOf(winObjectOf(now)) : nullptr;
        EXPECT_EQ(rec != nullptr, c.window);
        if (rec) {
            std::string t = textOf(rec);
            EXPECT_EQ(t.rfind("Status\tIter\tObjective\tparm1\tparm2\r", 0), 0u) << t;
            // A line per Newton step and per step of each limit's search.
            EXPECT_GT(std::count(t.begin(), t.end(), '\r'), 10);
        }
        std::string logAfter = textOf(logWindow());
        EXPECT_EQ(logAfter.size() > logBefore.size() && logAfter.find("Goal=") != std::string::npos, c.log);
    }
}

TEST_F(SurvMle, NoUsableDataSaysSo) {
    double t[1] = {5}, lt[1] = {std::log(5.0)}, y[1] = {numMissingValue()};
    int32_t f[1] = {0}, c[1] = {3};
    double out[6];
    const unsigned char *msg = nullptr;
    EXPECT_EQ(survMleFit(survKindWeibull, 0, 1, t, lt, f, c, y, out, nullptr, &msg, nullptr, 0), 1);
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(std::string((const char *)msg + 1, msg[0]), "Insufficient Data");
    EXPECT_TRUE(numIsMissing(out[0]));
    // All events at one time: the start has slope 10 and the fit ends with a status.
    double t2[2] = {4, 9}, lt2[2] = {std::log(4.0), std::log(9.0)}, y2[2] = {0.1, numMissingValue()};
    int32_t f2[2] = {3, 0}, c2[2] = {0, 2};
    int32_t rc = survMleFit(survKindWeibull, 0, 2, t2, lt2, f2, c2, y2, out, nullptr, &msg, nullptr, 0);
    EXPECT_TRUE(rc == 0 || (rc < -1 && msg)) << rc;
}

}  // namespace
namespace {

// Small samples whose limit searches stalled short of a finite limit (the
// profile's contour was reached at once, or the Hessian refused the step
// out, and no later step counted as progress), giving missing limits.
// R 4.2 with survival: survreg(Surv(t, st) ~ 1, dist = d) for the estimates;
// each limit solves the profile log-likelihood (the other parameter
// maximised by optimize) = its maximum - qchisq(0.95, 1) / 2 by uniroot;
// the exponential's on log theta: sum(st) * -m - sum(t) * exp(-m).
TEST_F(SurvMle, LimitsOfSmallSamplesReachTheProfile) {
    struct Case {
        const char *what;
        int32_t kind;
        std::vector<double> t, censored;
        std::vector<double> want;  // estimates, lower limits, upper limits
    } cases[] = {
        {"exponential, an event at 50 and a censoring at 80", survKindExp, {50, 80}, {0, 1},
         {130, 29.52518883953, 2278.34576827076}},
        {"lognormal", survKindLognormal, {194, 133, 98, 82, 167, 9, 93, 88}, {0, 0, 1, 1, 0, 1, 1, 1},
         {5.0922037121124, 0.1549720043811, 4.8762013305193, 0.0824072961291, 5.3412087269294, 0.4124725147635}},
        {"Weibull", survKindWeibull, {30, 92, 54, 169, 50, 97, 112, 63}, {1, 0, 1, 0, 1, 0, 0, 0},
         {4.794120446472, 0.295323389632, 4.490820345918, 0.171987101698, 5.125055452695, 0.600997862143}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Groups s;
        s.time = c.t, s.censor = c.censored;
        ASSERT_EQ(s.run(), 0);
        const SurvGroup &g = s.g[0];
        double out[6];
        const unsigned char *msg = nullptr;
        const double *y = c.kind == survKindLognormal ? g.normQuant + 1 : g.logNegLogSurv + 1;
        ASSERT_EQ(survMleFit(c.kind, 1, g.nTimes, g.times + 1, g.logTimes + 1, g.events + 1, g.censored + 1, y, out,
                             nullptr, &msg, nullptr, 0),
                  0);
        for (size_t k = 0; k < c.want.size(); k++) EXPECT_NEAR(out[k], c.want[k], 1e-8 * c.want[k]) << k;
    }
}

}  // namespace

// aml's Maintained group with its times moved: scaled by c the location
// moves by ln c; raised to the power k (times e^a t^k) the log times are
// a + k ln t, so the location becomes a + k mu, the scale k sigma and the
// log-likelihood on the log scale gains -E ln k (E the events). Every
// other figure keeps its digits: 7 for the scalings, 6 for the narrow
// spreads far from 0 that the small powers leave (at 1e-6 the log times
// near 20 differ in their seventh digit), 5 at 1e-8, where the log times
// themselves hold no more. The location's profile limits come out there too.
TEST_F(SurvMle, FitsKeepTheirDigitsWhereverTheTimesSit) {
    Groups base;
    fromFile(base, "aml.tab");
    struct Move {
        const char *name;
        double a, k, want;  // log time becomes a + k ln t
    } moves[] = {{"scale 1e8", std::log(1e8), 1, 7},
                 {"scale 1e-8", std::log(1e-8), 1, 7},
                 {"power 1e-2", 20, 1e-2, 7},
                 {"power 1e-4", 20, 1e-4, 6},
                 {"power 1e-6", 20, 1e-6, 6},
                 {"power 1e-7", 20, 1e-7, 6},
                 {"power 1e-8", 20, 1e-8, 5}};
    for (const Move &m : moves) {
        SCOPED_TRACE(m.name);
        Groups s;
        s.censor = base.censor, s.level = base.level, s.nGroups = base.nGroups;
        for (double t : base.time) s.time.push_back(std::exp(m.a + m.k * std::log(t)));
        ASSERT_EQ(s.run(), 0);
        const SurvGroup &g = s.g[0];
        double E = 0;
        for (int32_t i = 1; i <= g.nTimes; i++) E += g.events[i];
        for (int32_t kind : {survKindWeibull, survKindLognormal}) {
            const char *key = kind == survKindWeibull ? "weibull" : "lognormal";
            SCOPED_TRACE(key);
            double out[6], ll = 0;
            const unsigned char *msg = nullptr;
            ASSERT_EQ(survMleFit(kind, 1, g.nTimes, g.times + 1, g.logTimes + 1, g.events + 1, g.censored + 1,
                                 kind == survKindWeibull ? g.logNegLogSurv + 1 : g.normQuant + 1, out, &ll, &msg,
                                 nullptr, 0),
                      0);
            std::string p = std::string("fit.") + key;
            std::vector<double> est = refNum(p + ".est"), lim = refNum(p + ".limits");
            // The location is a + k mu: its digits are those of k mu.
            auto spread = [&](double got, double mu) { return std::fabs(got - m.a - m.k * mu) / (m.k * std::fabs(mu)); };
            EXPECT_LT(spread(out[0], est[0]), std::pow(10.0, -m.want)) << out[0];
            EXPECT_LT(spread(out[2], lim[0]), std::pow(10.0, -m.want)) << out[2];
            EXPECT_LT(spread(out[4], lim[2]), std::pow(10.0, -m.want)) << out[4];
            for (int32_t j : {1, 3, 5}) {
                double want = m.k * (j == 1 ? est[1] : lim[size_t(j == 3 ? 1 : 3)]);
                EXPECT_LT(std::fabs(out[j] - want) / want, std::pow(10.0, -m.want)) << j << " " << out[j];
            }
            double wantLl = refNum(p + ".loglik")[0] - E * std::log(m.k);
            EXPECT_LT(std::fabs(ll - wantLl) / std::fabs(wantLl), std::pow(10.0, -m.want)) << ll;
        }
    }
}
