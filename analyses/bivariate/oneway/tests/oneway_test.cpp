// The one-way pair against R (data/refs.R wrote data/refs.txt and the data
// files): analysis of variance, means, quantiles, the two-group tests,
// means comparisons, rank tests, unequal-variance tests and the matching
// fit; then the options, edge cases and the stored option record.
#include <cmath>
#include <cstring>

#include "analyses/bivariate/oneway/oneway.h"
#include "analyses/bivariate/services.h"
#include "analyses/univariate/multivariate/tests/mvfixture.h"
#include "display/dsplist.h"
#include "display/dspnode.h"
#include "foundation/numtext.h"
#include "kit/memory.h"
#include "kit/resource.h"
#include "kit/scrap.h"
#include "shell/appmain.h"
#include "shell/appstate.h"
#include "shell/menus.h"
#include "shell/prefs.h"
#include "table/rowstate.h"
#include "table/smdcell.h"
#include "table/smdedit.h"

using namespace mvtest;

namespace {

std::vector<std::string> gAlerts;

bool alerted(const std::string &text) {
    for (const std::string &a : gAlerts)
        if (a == text) return true;
    return false;
}

struct Oneway : Mv {
    YbyXReport *rep = nullptr;
    void SetUp() override {
        Mv::SetUp();
        std::memcpy(onewayPrefsWorking, onewayPrefsDefault, onewayPrefsSize);
        // Every alert is acknowledged and its text kept.
        gAlerts.clear();
        TDSetModalHook([](const char *kind) {
            if (std::strcmp(kind, "alert") != 0) return;
            gAlerts.push_back(S(alertLast()->text[0]));
            TDAnswer("alert", 1);
        });
    }
    void TearDown() override {
        if (rep) docClose(&rep->doc.window->header, 0), rep = nullptr;
        TDSetModalHook(nullptr);
        Mv::TearDown();
    }
    SmdVar *nominal(SmdVar *v) {
        smdVarSetModelType(t, v, 2);
        return v;
    }
    int32_t runOneway(SmdVar *y, SmdVar *x, SmdVar *weight = nullptr, SmdVar *freq = nullptr) {
        SmdRoles roles{};
        roles.yCount = 1, roles.yList = &y;
        roles.xCount = 1, roles.xList = &x;
        roles.weight = weight, roles.freq = freq;
        int32_t before = docCount(), out = 0;
        int32_t rc = ybxStart(t, &roles, &out);
        if (docCount() > before) rep = reinterpret_cast<YbyXReport *>(docLast());
        return rc;
    }
    PairIN *pair() { return static_cast<PairIN *>(rep->pairs[0]); }
    PairIN *plant() {
        tableFrom("plant.tab");
        EXPECT_EQ(runOneway(vars[0], nominal(vars[1])), 0);
        return rep ? pair() : nullptr;
    }
    void check(int32_t item) { onewayAnalysisPopup(rep, pair(), item, onewayAnalysisMenuId, 1, nullptr); }
};

void expectVec(const double *got, const std::vector<double> &want, double tol, const char *what) {
    for (size_t i = 0; i < want.size(); i++) EXPECT_NEAR(got[i], want[i], tol) << what << " " << i;
}

TEST_F(Oneway, PlantGrowthAnovaMeansAndQuantilesMatchR) {
    PairIN *p = plant();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->L, 3);
    expectVec(p->ss, rref("pg_ss"), 1e-10, "ss");
    std::vector<double> df = rref("pg_df");
    for (int32_t k = 0; k < 3; k++) EXPECT_EQ(p->df[k], int32_t(df[size_t(k)]));
    EXPECT_NEAR(p->fRatio, rref("pg_F")[0], 1e-10);
    EXPECT_NEAR(p->fProb, rref("pg_F")[1], 1e-10);
    expectVec(p->fit, rref("pg_fit"), 1e-10, "summary of fit");
    EXPECT_EQ(p->nObs, 30);
    expectVec(p->mean, rref("pg_mean"), 1e-12, "means");
    expectVec(p->stdDev, rref("pg_sd"), 1e-10, "std devs");
    expectVec(p->stdErrOwn, rref("pg_seown"), 1e-10, "own std errors");
    expectVec(p->stdErrPooled, rref("pg_sepool"), 1e-10, "pooled std errors");
    static const int32_t at[7] = {10, 7, 6, 5, 4, 3, 0};  // 0, .1, .25, .5, .75, .9, 1
    for (int32_t c = 0; c < 3; c++) {
        std::vector<double> q = rref("pg_q" + std::to_string(c + 1));
        for (int32_t k = 0; k < 7; k++) EXPECT_NEAR(p->quantiles[c * 11 + at[k]], q[size_t(k)], 1e-10) << c << k;
        EXPECT_NEAR(p->median[c], q[3], 1e-10);
    }
    EXPECT_NEAR(p->tQuantile, rref("pg_t05")[0], 1e-4);  // the tabled critical value
}

TEST_F(Oneway, WeightedToothGrowthMatchesWeightedLeastSquares) {
    tableFrom("tooth.tab");
    ASSERT_EQ(runOneway(vars[0], nominal(vars[2]), vars[3]), 0);
    PairIN *p = pair();
    expectVec(p->ss, rref("tgw_ss"), 1e-8, "ss");
    EXPECT_NEAR(p->fRatio, rref("tgw_F")[0], 1e-8);
    EXPECT_NEAR(p->fProb, rref("tgw_F")[1], 1e-20);
    expectVec(p->fit, rref("tgw_fit"), 1e-10, "summary of fit");
    expectVec(p->mean, rref("tgw_mean"), 1e-12, "means");
    expectVec(p->stdDev, rref("tgw_sd"), 1e-10, "std devs");
    EXPECT_EQ(p->nObs, 60);  // rows, not weights
}

TEST_F(Oneway, TwoGroupsGiveTheTTestWilcoxonAndWelch) {
    tableFrom("tooth.tab");
    ASSERT_EQ(runOneway(vars[0], nominal(vars[1])), 0);
    PairIN *p = pair();
    std::vector<double> t = rref("tg_t");  // difference, t, lower, upper, p
    EXPECT_NEAR(p->tTest[0], t[0], 1e-10);
    EXPECT_NEAR(p->tRatio, t[1], 1e-10);
    EXPECT_NEAR(p->tTest[2], t[2], 1e-4);  // tabled t quantile
    EXPECT_NEAR(p->tTest[3], t[3], 1e-4);
    EXPECT_NEAR(p->fProb, t[4], 1e-10);
    check(8);
    check(11);
    ASSERT_NE(p->rank[0], nullptr);
    EXPECT_NEAR(p->rank[0]->rankS, rref("tg_wilcox")[0], 1e-9);  // equal counts: the second level
    EXPECT_NEAR(p->rank[0]->rankProbZ, rref("tg_wilcox")[1], 1e-8);
    ASSERT_NE(p->varTest, nullptr);
    std::vector<double> w = rref("tg_welch");  // F, t, df num, df den, p
    EXPECT_NEAR(p->varTest->welchF, w[0], 1e-9);
    EXPECT_NEAR(p->varTest->welchT, w[1], 1e-9);
    EXPECT_NEAR(p->varTest->welchDfDen, w[3], 1e-8);
    EXPECT_NEAR(p->varTest->welchProb, w[4], 1e-8);
}

TEST_F(Oneway, ComparisonsAtTwoAlphasMatchR) {
    PairIN *p = plant();
    uint16_t *rs = smdGetRowStates(t);
    rs[0] |= rsSelected;  // a ctrl row: Dunnett's control
    for (int32_t item = 4; item <= 7; item++) check(item);
    for (int32_t k = 0; k < 4; k++) ASSERT_NE(p->compare[k].radius, nullptr) << k;
    EXPECT_EQ(p->controlLevel, 0);
    EXPECT_TRUE(onewayOn(onewayDisplayState(p, 6)));  // a comparison switches the circles on
    struct Case {
        double alpha;
        const char *k;
    } cases[] = {{0.05, "05"}, {0.01, "01"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.k);
        if (c.alpha != p->alpha) {
            EXPECT_EQ(onewaySetAlpha(rep, p, c.alpha), 0);
        }
        std::string k = c.k;
        EXPECT_NEAR(p->compare[0].quantile, rref("pg_t" + k)[0], 1e-4);
        // The studentized-range and many-to-one searches hold 1e-5.
        const double search = 1e-5;
        EXPECT_NEAR(p->compare[1].quantile, rref("pg_tukeyq" + k)[0], search);
        // Tukey's half-widths are q* times the standard error of a difference.
        double half = p->compare[1].quantile * onewayRootSumSquares(p->stdErrPooled[0], p->stdErrPooled[1]);
        EXPECT_NEAR(half, rref("pg_hsdhalf" + k)[0], search);
        EXPECT_NEAR(p->compare[3].quantile, rref("pg_dunnett" + k)[0], search);
        EXPECT_NEAR(p->compare[0].radius[1], p->compare[0].quantile * p->stdErrPooled[1], 1e-12);
    }
    EXPECT_EQ(onewaySetAlpha(rep, p, 0.01), 1);  // the same value changes nothing
    EXPECT_EQ(onewaySetAlpha(rep, p, numMissingValue()), 1);  // a cancelled dialog neither
    EXPECT_EQ(p->alpha, 0.01);
    EXPECT_EQ(onewaySetAlpha(rep, p, 0.05), 0);
    for (int32_t i = 0; i < 3; i++) EXPECT_NEAR(p->mcbQuantiles[i], rref("pg_hsu05")[0], 1e-5);
    // Sorted by mean: trt2, ctrl, trt1. Student's LSD table, first row.
    double lsd = p->compare[0].quantile * onewayRootSumSquares(p->stdErrPooled[0], p->stdErrPooled[1]);
    EXPECT_NEAR(p->compare[0].result[0 * 3 + 2], (5.526 - 4.661) - lsd, 1e-4);
    // A second Dunnett computation keeps its first control group.
    rs[0] &= uint16_t(~rsSelected);
    rs[12] |= rsSelected;
    EXPECT_EQ(onewaySetAlpha(rep, p, 0.10), 0);
    EXPECT_EQ(p->controlLevel, 0);
}

// The analysis pop-up, as it opens, checks the alpha submenu's item of the
// current alpha: .05 at first, then the level chosen, "Other…" for a typed
// one.
TEST_F(Oneway, AlphaSubmenuChecksTheCurrentAlpha) {
    PairIN *p = plant();
    ASSERT_NE(p, nullptr);
    MenuHandle m = menuInsertById(onewayAnalysisMenuId);
    ASSERT_NE(m, nullptr);
    int16_t subs[16];
    int32_t loaded = menuLoadSubmenus(m, subs, 0, 16);
    MenuHandle a = GetMenuHandle(onewayAlphaMenuId);
    ASSERT_NE(a, nullptr);
    auto checked = [&]() {
        EXPECT_NE(onewayAnalysisCheck(m, uintptr_t(rep), uintptr_t(p), onewayAnalysisState(p, 0)), 0);
        std::string marks;
        for (int16_t i = 1; i <= CountMItems(a); i++) {
            int16_t mark = 0;
            GetItemMark(a, i, &mark);
            marks += mark ? 'x' : '.';
        }
        return marks;
    };
    EXPECT_EQ(checked(), ".x..");
    onewaySetAlpha(rep, p, 0.01);
    EXPECT_EQ(checked(), "..x.");
    onewaySetAlpha(rep, p, 0.2);
    EXPECT_EQ(checked(), "...x");
    onewaySetAlpha(rep, p, 0.10);
    EXPECT_EQ(checked(), "x...");
    menuDropSubmenus(subs, loaded);
    menuDeleteById(onewayAnalysisMenuId);
    DisposeMenu(m);
}

// A comparison added and copied before the window is drawn again: the
// copy lays the report out first, so its matrices write the widths they
// show (read unset before) and the text is the one a drawn report gives.
TEST_F(Oneway, ComparisonsCopiedBeforeDrawingAreLaidOut) {
    plant();
    auto copied = [&] {
        docCopyText(&rep->doc.window->header, 't');
        Handle h = NewHandle(0);
        int32_t offset = 0, n = GetScrap(h, kitFourCC("TEXT"), &offset);
        std::string s = n > 0 ? std::string(*h, size_t(n)) : std::string();
        DisposeHandle(h);
        return s;
    };
    check(4);
    std::string before = copied();
    for (int turn = 0; turn < 4; turn++) appEventLoopTurn();
    EXPECT_NE(before.find("Means Comparisons"), std::string::npos);
    EXPECT_EQ(before, copied());
}

TEST_F(Oneway, DunnettWithoutASelectedRowRefuses) {
    PairIN *p = plant();
    check(7);
    EXPECT_EQ(p->compare[3].radius, nullptr);
    EXPECT_FALSE(onewayOn(onewayAnalysisState(p, 7)));
    EXPECT_TRUE(alerted("You must highlight a point to identify control group first."));
}

TEST_F(Oneway, CirclesCrossingAtARightAngleAreNotDifferent) {
    PairIN *p = plant();
    check(4);
    OnewayCompare &c = p->compare[0];
    // Radii 3 and 4 and means 5 apart cross at a right angle.
    double r[3] = {3, 4, 1}, m[3] = {10, 15, 10.0001 + 7};
    for (int32_t i = 0; i < 3; i++) c.radius[i] = r[i], p->mean[i] = m[i];
    onewayMarkCircles(p, 0, 0);
    EXPECT_EQ(c.styles[0], 1);
    EXPECT_EQ(c.styles[1], 2);
    EXPECT_EQ(c.styles[2], 3);
    onewayMarkCircles(p, -1, 0);
    EXPECT_EQ(c.styles[1], 0);
}

TEST_F(Oneway, RankTestsMatchR) {
    PairIN *p = plant();
    for (int32_t item = 8; item <= 10; item++) check(item);
    for (int32_t k = 0; k < 3; k++) ASSERT_NE(p->rank[k], nullptr) << k;
    EXPECT_NEAR(p->rank[0]->rankChiSquare, rref("pg_kw")[0], 1e-10);
    EXPECT_NEAR(p->rank[0]->rankProbChi, rref("pg_kw")[1], 1e-10);
    expectVec(p->rank[0]->rankScoreSum, rref("pg_ranksum"), 1e-10, "rank sums");
    EXPECT_NEAR(p->rank[1]->rankChiSquare, rref("pg_median")[0], 1e-10);
    EXPECT_NEAR(p->rank[1]->rankProbChi, rref("pg_median")[1], 1e-10);
    expectVec(p->rank[1]->rankScoreSum, rref("pg_mediansum"), 1e-12, "median scores");
    EXPECT_NEAR(p->rank[2]->rankChiSquare, rref("pg_vdw")[0], 1e-9);
    EXPECT_NEAR(p->rank[2]->rankProbChi, rref("pg_vdw")[1], 1e-9);
    EXPECT_EQ(p->rank[0]->rankDf, 2);
}

// Every value tied: no ranks to compare, so chi-square 0 and p 1. Large
// frequencies leave the sums of squared rank sums inexact, and what
// rounding leaves of H must not be taken for a statistic.
TEST_F(Oneway, KruskalWallisAllTiedWithLargeFrequencies) {
    const double freqs[][2] = {{1e5, 999999}, {1234567, 3}, {7654321, 12345678}, {1e9, 999999}, {5, 3}};
    for (const auto &f : freqs) {
        SCOPED_TRACE(f[0]);
        table(TabData{{"y", "x", "f"}, {{2.5, 2.5, 2.5}, {0, 1, 2}, {f[0], f[1], 7}}});
        ASSERT_EQ(runOneway(vars[0], nominal(vars[1]), nullptr, vars[2]), 0);
        check(8);
        ASSERT_NE(pair()->rank[0], nullptr);
        EXPECT_EQ(pair()->rank[0]->rankDf, 2);
        EXPECT_EQ(pair()->rank[0]->rankChiSquare, 0);
        EXPECT_EQ(pair()->rank[0]->rankProbChi, 1);
        docClose(&rep->doc.window->header, 0), rep = nullptr;
        drop();
    }
}

// A level of equal values beside levels with spread: its variance is 0,
// not a rounding leftover, and Bartlett's statistic (log 0) is infinite,
// so it shows missing with its p. Levene and Brown-Forsythe still test.
TEST_F(Oneway, BartlettWithAConstantLevelIsMissing) {
    for (double c : {5.0, 0.1, 0.7}) {
        SCOPED_TRACE(c);
        table(TabData{{"y", "x"}, {{c, c, c, 1, 2, 4, 3, 7, 8}, {0, 0, 0, 1, 1, 1, 2, 2, 2}}});
        ASSERT_EQ(runOneway(vars[0], nominal(vars[1])), 0);
        check(11);
        OnewayVarTest *v = pair()->varTest;
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->varStdDev[0], 0);
        EXPECT_TRUE(numIsMissing(v->bartlettChiSquare));
        EXPECT_TRUE(numIsMissing(v->bartlettProb));
        EXPECT_TRUE(numIsMissing(v->varF[3]));
        EXPECT_TRUE(numIsMissing(v->varProb[3]));
        EXPECT_FALSE(numIsMissing(v->varProb[2]));
        docClose(&rep->doc.window->header, 0), rep = nullptr;
        drop();
    }
}

TEST_F(Oneway, UnequalVarianceTestsMatchR) {
    struct Case {
        const char *file, *key;
    } cases[] = {{"plant.tab", "pg"}, {"insect.tab", "is"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        tableFrom(c.file);
        ASSERT_EQ(runOneway(vars[0], nominal(vars[1])), 0);
        check(11);
        OnewayVarTest *v = pair()->varTest;
        ASSERT_NE(v, nullptr);
        std::string k = c.key;
        expectVec(v->varF, rref(k + "_vF"), 1e-8, "F");
        expectVec(v->varProb, rref(k + "_vP"), 1e-8, "prob");
        expectVec(v->varDfDen, rref(k + "_dfden"), 1e-12, "df den");
        EXPECT_TRUE(numIsMissing(v->varDfDen[3]));
        expectVec(v->varAbsDevMean, rref(k + "_absmean"), 1e-10, "abs dev to mean");
        expectVec(v->varAbsDevMedian, rref(k + "_absmedian"), 1e-10, "abs dev to median");
        std::vector<double> w = rref(k + "_welch");
        EXPECT_NEAR(v->welchF, w[0], 1e-8);
        EXPECT_NEAR(v->welchDfNum, w[1], 1e-12);
        EXPECT_NEAR(v->welchDfDen, w[2], 1e-8);
        EXPECT_NEAR(v->welchProb, w[3], 1e-8);
        EXPECT_TRUE(onewayOn(onewayDisplayState(pair(), 5)));
        docClose(&rep->doc.window->header, 0), rep = nullptr;
        drop();
    }
}

TEST_F(Oneway, MatchingFitMatchesTwoWayAnova) {
    struct Case {
        const char *key;
        int32_t dropRow;
    } cases[] = {{"match", -1}, {"match2", 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        TabData d = readTab("match.tab");
        if (c.dropRow >= 0) d.cols[0][size_t(c.dropRow)] = numMissingValue();
        table(d);
        ASSERT_EQ(runOneway(vars[0], nominal(vars[1])), 0);
        PairIN *p = pair();
        ASSERT_EQ(onewayAnalysisPopup(rep, p, 14, onewayAnalysisMenuId, 1, vars[2]), 0);
        ASSERT_NE(p->matchReportNode, nullptr);
        std::string k = c.key;
        std::vector<double> ss = rref(k + "_ss"), df = rref(k + "_df"), F = rref(k + "_F"), P = rref(k + "_P");
        EXPECT_NEAR(p->matchSS[1], ss[0], 1e-8);  // X
        EXPECT_NEAR(p->matchSS[2], ss[1], 1e-8);  // matching column
        EXPECT_NEAR(p->matchSS[3], ss[2], 1e-8);  // error
        EXPECT_EQ(p->matchDf[1], df[0]);
        EXPECT_EQ(p->matchDf[2], df[1]);
        EXPECT_EQ(p->matchDf[3], df[2]);
        EXPECT_NEAR(p->matchF[1], F[0], 1e-7);
        EXPECT_NEAR(p->matchF[2], F[1], 1e-7);
        EXPECT_NEAR(p->matchProb[1], P[0], 1e-9);
        EXPECT_NEAR(p->matchProb[2], P[1], 1e-9);
        // One row a cell: pure error has no degrees of freedom.
        EXPECT_EQ(p->matchDf[5], 0);
        EXPECT_TRUE(numIsMissing(p->matchMs[5]));
        EXPECT_TRUE(numIsMissing(p->matchF[4]));
        EXPECT_EQ(*onewayDisplayState(p, 11), 1);
        EXPECT_FALSE(onewayOn(onewayDisplayState(p, 9)));  // the lines want equal bands
        onewayAnalysisPopup(rep, p, 14, onewayAnalysisMenuId, 2, nullptr);
        EXPECT_EQ(p->matchReportNode, nullptr);
        EXPECT_EQ(*onewayDisplayState(p, 11), 4);
        docClose(&rep->doc.window->header, 0), rep = nullptr;
        drop();
    }
}

TEST_F(Oneway, AdditiveDataStopInPassZero) {
    std::vector<double> y, x, z;
    for (int32_t j = 0; j < 4; j++)
        for (int32_t i = 0; i < 3; i++) y.push_back(10 + 2 * i + 5 * j), x.push_back(i), z.push_back(j);
    table(TabData{{"y", "x", "z"}, {y, x, z}});
    ASSERT_EQ(runOneway(vars[0], nominal(vars[1])), 0);
    ASSERT_EQ(onewayAnalysisPopup(rep, pair(), 14, onewayAnalysisMenuId, 1, vars[2]), 0);
    EXPECT_EQ(pair()->matchIterations, 0);
    EXPECT_NEAR(pair()->matchSS[3], 0, 1e-9);
}

TEST_F(Oneway, MatchingWithFrequenciesCountsThem) {
    TabData d = readTab("match.tab");
    d.names.push_back("f");
    d.cols.push_back(std::vector<double>(15, 2));
    table(d);
    ASSERT_EQ(runOneway(vars[0], nominal(vars[1]), nullptr, vars[3]), 0);
    ASSERT_EQ(onewayAnalysisPopup(rep, pair(), 14, onewayAnalysisMenuId, 1, vars[2]), 0);
    // Each row twice: 30 observations, so 15 of pure error.
    EXPECT_EQ(pair()->matchDf[3], 30 - 3 - 5 + 1);
    EXPECT_EQ(pair()->matchDf[5], 15);
}

TEST_F(Oneway, LevelLimitIs1024) {
    for (int32_t L : {1024, 1025}) {
        SCOPED_TRACE(L);
        std::vector<double> y, x;
        for (int32_t i = 0; i < L; i++) y.push_back(i % 7), x.push_back(i);
        table(TabData{{"y", "x"}, {y, x}});
        int32_t rc = runOneway(vars[0], nominal(vars[1]));
        if (L == 1024) {
            EXPECT_EQ(rc, 0);
            ASSERT_NE(rep, nullptr);
            EXPECT_EQ(pair()->L, 1024);
            docClose(&rep->doc.window->header, 0);
        } else {
            EXPECT_EQ(rc, 1);
            EXPECT_TRUE(alerted("Too many levels"));
        }
        rep = nullptr;
        drop();
    }
}

TEST_F(Oneway, DegenerateDataShowMissingValues) {
    struct Case {
        const char *what;
        std::vector<double> y, x;
    } cases[] = {
        {"one row a level", {1, 2, 4}, {0, 1, 2}},
        {"all Y equal", {3, 3, 3, 3}, {0, 0, 1, 1}},
        {"an empty level of two", {1, 2, numMissingValue(), 5}, {0, 0, 1, 1}},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        table(TabData{{"y", "x"}, {c.y, c.x}});
        ASSERT_EQ(runOneway(vars[0], nominal(vars[1])), 0);
        PairIN *p = pair();
        for (int32_t item : {4, 5, 8, 9, 10, 11}) check(item);
        if (std::string(c.what) == "one row a level") {
            EXPECT_EQ(p->df[1], 0);
            EXPECT_TRUE(numIsMissing(p->ms[1]));
            EXPECT_TRUE(numIsMissing(p->fRatio));
            EXPECT_TRUE(numIsMissing(p->fit[2]));
            EXPECT_TRUE(numIsMissing(p->fit[1]));
            EXPECT_NEAR(p->fit[0], 1, 1e-12);
            EXPECT_TRUE(numIsMissing(p->stdDev[0]));
            EXPECT_TRUE(numIsMissing(p->tQuantile));
        } else if (std::string(c.what) == "all Y equal") {
            EXPECT_TRUE(numIsMissing(p->fit[0]));
            EXPECT_TRUE(numIsMissing(p->fit[1]));
            ASSERT_NE(p->rank[0], nullptr);
            EXPECT_EQ(p->rank[0]->rankChiSquare, 0);
            EXPECT_TRUE(numIsMissing(p->rank[0]->rankStd0[0]));
            ASSERT_NE(p->varTest, nullptr);
            EXPECT_TRUE(numIsMissing(p->varTest->varF[2]));
        } else {
            EXPECT_TRUE(numIsMissing(p->mean[1]) == false);
            EXPECT_TRUE(numIsMissing(p->stdDev[1]));  // one row left
        }
        docClose(&rep->doc.window->header, 0), rep = nullptr;
        drop();
    }
}

// A test that cannot be computed (no positive degrees of freedom, or no
// spread within the levels) shows its statistic and probability missing,
// never 0, which reads as highly significant; its degrees of freedom are
// never negative, and a level without rows is not a small group.
TEST_F(Oneway, TestsThatCannotBeComputedShowNoProbability) {
    std::vector<double> y30, x30;
    for (int32_t i = 0; i < 30; i++) y30.push_back(i * i % 7), x30.push_back(0);
    for (int32_t i = 0; i < 2; i++) y30.push_back(numMissingValue()), x30.push_back(1);
    struct Case {
        const char *what;
        std::vector<double> y, x;
        bool small, twoSample;  // the small-groups note; a two-sample rank test computed
        bool bartlett;          // Bartlett's test has a value
    } cases[] = {
        {"a level left without rows", y30, x30, false, false, false},
        {"one row a level", {1, 2, 4}, {0, 1, 2}, true, false, false},
        // O'Brien leaves out levels of two; |y - mean| and |y - median| are
        // constant within each level, so Levene and Brown-Forsythe have no spread.
        {"two rows a level", {1, 2, 4, 7}, {0, 0, 1, 1}, true, true, true},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        table(TabData{{"y", "x"}, {c.y, c.x}});
        ASSERT_EQ(runOneway(vars[0], nominal(vars[1])), 0);
        check(8), check(11);
        PairIN *p = pair();
        OnewayVarTest *v = p->varTest;
        ASSERT_NE(v, nullptr);
        for (int32_t k = 0; k < 3; k++) {
            EXPECT_TRUE(numIsMissing(v->varF[k])) << k << " " << v->varF[k];
            EXPECT_TRUE(numIsMissing(v->varProb[k])) << k << " " << v->varProb[k];
            EXPECT_GE(v->varDfNum[k], 0) << k;
        }
        EXPECT_EQ(numIsMissing(v->varProb[3]), !c.bartlett);
        EXPECT_EQ(v->smallGroups != 0, c.small);
        if (!c.bartlett) EXPECT_TRUE(numIsMissing(v->welchProb));
        OnewayRankTest *r = p->rank[0];
        ASSERT_NE(r, nullptr);
        if (!c.twoSample) {
            EXPECT_TRUE(numIsMissing(r->rankS));
            EXPECT_TRUE(numIsMissing(r->rankZ));
            EXPECT_TRUE(numIsMissing(r->rankProbZ));
        }
        if (std::string(c.what) == "a level left without rows") {
            EXPECT_TRUE(numIsMissing(r->rankChiSquare));
            EXPECT_TRUE(numIsMissing(r->rankProbChi));
        }
        docClose(&rep->doc.window->header, 0), rep = nullptr;
        drop();
    }
}

// Y near 1e300 or 1e-300: the squares of the values leave the range of
// numbers, the spreads do not. By hand, y 1 3 5 | 2 4 9 has means 3 and 5,
// std devs 2 and sqrt(13), sums of squares 6 (model) and 34 (error), so
// RMSE sqrt(8.5), F 6/8.5 and RSquare 0.15; times s for s·y, the sums of
// squares times s² (missing where that overflows or underflows, never 0).
// The tests of equal variances alike.
TEST_F(Oneway, SpreadsNearTheEndsOfTheRange) {
    for (double s : {1.0, 1e300, 1e-300}) {
        SCOPED_TRACE(s);
        std::vector<double> y = {1, 3, 5, 2, 4, 9};
        for (double &v : y) v *= s;
        table(TabData{{"y", "x"}, {y, {0, 0, 0, 1, 1, 1}}});
        ASSERT_EQ(runOneway(vars[0], nominal(vars[1])), 0);
        PairIN *p = pair();
        EXPECT_NEAR(p->mean[0] / s, 3, 1e-14);
        EXPECT_NEAR(p->mean[1] / s, 5, 1e-14);
        EXPECT_NEAR(p->stdDev[0] / s, 2, 1e-14);
        EXPECT_NEAR(p->stdDev[1] / s, std::sqrt(13.0), 1e-14);
        EXPECT_NEAR(p->fit[2] / s, std::sqrt(8.5), 1e-14);
        EXPECT_NEAR(p->stdErrPooled[0] / s, std::sqrt(8.5 / 3), 1e-14);
        EXPECT_NEAR(p->stdErrOwn[1] / s, std::sqrt(13.0 / 3), 1e-14);
        EXPECT_NEAR(p->fRatio, 6 / 8.5, 1e-13);
        EXPECT_NEAR(p->fit[0], 0.15, 1e-14);
        if (s != 1) {
            for (int32_t k = 0; k < 3; k++) EXPECT_TRUE(numIsMissing(p->ss[k])) << k << " " << p->ss[k];
        } else {
            EXPECT_NEAR(p->ss[0], 6, 1e-13);
            EXPECT_NEAR(p->ss[1], 34, 1e-13);
        }
        // A difference of means against its least significant one: none here.
        check(4);
        EXPECT_LT(p->compare[0].result[0 * 2 + 1], 0);
        // The variance tests: |y - mean| is 2 0 2 | 3 1 4, whose one-way F
        // (Levene) is (8/3) / (22/3 / 4) = 16/11; Welch's F of two levels is
        // t² = 2² / (4/3 + 13/3) = 12/17.
        check(11);
        OnewayVarTest *v = p->varTest;
        ASSERT_NE(v, nullptr);
        EXPECT_NEAR(v->varStdDev[0] / s, 2, 1e-14);
        EXPECT_NEAR(v->varStdDev[1] / s, std::sqrt(13.0), 1e-14);
        EXPECT_NEAR(v->varAbsDevMean[1] / s, 8.0 / 3, 1e-14);
        EXPECT_NEAR(v->varF[2], 16.0 / 11, 1e-12);
        EXPECT_NEAR(v->welchF, 12.0 / 17, 1e-12);
        docClose(&rep->doc.window->header, 0), rep = nullptr;
        drop();
    }
}

TEST_F(Oneway, NoPositiveTotalWeightClosesTheReport) {
    table(TabData{{"y", "x", "w"}, {{1, 2, 3, 4}, {0, 0, 1, 1}, {0, 0, -1, 0}}});
    EXPECT_EQ(runOneway(vars[0], nominal(vars[1]), vars[2]), 2);
    EXPECT_TRUE(alerted("The used rows have no positive total weight."));
    rep = nullptr;  // closed by the platform
}

TEST_F(Oneway, ItemsSwitchOnTheirDisplays) {
    PairIN *p = plant();
    struct Case {
        int32_t item;
        std::vector<int32_t> displays;
    } cases[] = {{1, {2}}, {2, {3}}, {3, {4, 5}}, {4, {6}}};
    *onewayAnalysisState(p, 2) = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        for (int32_t d : c.displays) *onewayDisplayState(p, d) = 0;
        check(c.item);
        EXPECT_TRUE(onewayOn(onewayAnalysisState(p, c.item)));
        for (int32_t d : c.displays) EXPECT_TRUE(onewayOn(onewayDisplayState(p, d))) << d;
    }
    // The normal quantile item is checkable in the pair and builds the panel.
    check(13);
    EXPECT_NE(p->nqPanel, nullptr);
    // Display items toggle; proportional bands follow item 9.
    onewayDisplayPopup(rep, p, 9, onewayDisplayMenuId, 3, nullptr);
    EXPECT_FALSE(onewayOn(onewayDisplayState(p, 9)));
    EXPECT_EQ(p->xFract[0], doubleToFract(0.5 / 3));
}

TEST_F(Oneway, JitterStaysInTheMiddleQuarterOfItsBand) {
    PairIN *p = plant();
    std::vector<XyFract> first(p->xFract, p->xFract + 30);
    onewayDisplayPopup(rep, p, 10, onewayDisplayMenuId, 3, nullptr);
    ASSERT_TRUE(onewayOn(onewayDisplayState(p, 10)));
    int32_t moved = 0;
    for (int32_t r = 0; r < 30; r++) {
        int32_t c = p->x[r];
        double lo = p->cumWgtFract[c], w = p->cumWgtFract[c + 1] - lo;
        EXPECT_GE(p->xFract[r], lo + 0.375 * w - 1) << r;
        EXPECT_LE(p->xFract[r], lo + 0.625 * w + 1) << r;
        moved += p->xFract[r] != first[size_t(r)];
    }
    EXPECT_GT(moved, 20);
    // An excluded row has no level and is not drawn.
    smdGetRowStates(t)[3] |= rsExcluded;
    StatVar *x = p->head.x;
    ASSERT_EQ(statVarLevels(t, x, smdGetRowStates(t)), 0);
    p->x = x->rowLevel;
    onewayPlacePoints(p, 1, 1);
    EXPECT_EQ(p->xFract[3], xyFractNone);
}

TEST_F(Oneway, CommandKeyReachesEveryOnewayPair) {
    tableFrom("plant.tab");
    nominal(vars[1]);
    SmdVar *y2 = addColumn("w2", std::vector<double>(30, 1.5));
    SmdRoles roles{};
    SmdVar *ys[2] = {vars[0], y2}, *xs[1] = {vars[1]};
    roles.yCount = 2, roles.yList = ys, roles.xCount = 1, roles.xList = xs;
    int32_t out = 0;
    ASSERT_EQ(ybxStart(t, &roles, &out), 0);
    rep = reinterpret_cast<YbyXReport *>(docLast());
    onewayAnalysisPopup(rep, pair(), 8, onewayAnalysisMenuId, 3 + 8, nullptr);
    for (int32_t i = 0; i < 2; i++) EXPECT_NE(static_cast<PairIN *>(rep->pairs[i])->rank[0], nullptr) << i;
}

TEST_F(Oneway, SavedColumnsCentreAndStandardise) {
    PairIN *p = plant();
    int32_t cols = smdGetColCount(t);
    ASSERT_EQ(onewaySaveColumnPopup(rep, p, 1), 0);
    ASSERT_EQ(onewaySaveColumnPopup(rep, p, 2), 0);
    ASSERT_EQ(smdGetColCount(t), cols + 2);
    SmdVar *c = smdGetVar(t, cols), *s = smdGetVar(t, cols + 1);
    EXPECT_EQ(S(smdVarName(c)), "weight centered by group");
    EXPECT_EQ(S(smdVarName(s)), "weight std by group");
    std::vector<double> m = rref("pg_mean"), sd = rref("pg_sd");
    double y0 = 4.17;  // row 0, ctrl
    double vc = 0, vs = 0;
    smdVarValue(t, c, 0, &vc);
    smdVarValue(t, s, 0, &vs);
    EXPECT_NEAR(vc, y0 - m[0], 1e-12);
    EXPECT_NEAR(vs, (y0 - m[0]) / sd[0], 1e-10);
}

TEST_F(Oneway, OptionRecordRoundTripAndDamagedCounts) {
    std::string dir = dsptest::tempDir("qob-oneway-test");
    std::remove((dir + "/QOB Prefs").c_str());
    headlessIniWrite("Preferences", "PrefDir", dir.c_str());
    appEnvironment()->programResFile = CurResFile();
    ASSERT_NE(prefFileRef(), -1);
    // Check box 4 is analysis item 1 (byte 2), box 21 display item 8 (byte 24).
    TDAnswer("dialog", 4);
    TDAnswer("dialog", 21);
    TDAnswer("dialog", 1);
    onewayPrefsDialog();
    EXPECT_EQ(onewayPrefsWorking[2], 1);
    EXPECT_EQ(onewayPrefsWorking[24], 1);
    EXPECT_EQ(onewayPrefsWorking[14], 2);  // no box for analysis item 13
    EXPECT_EQ(onewayPrefsDefault[0], 1);
    Handle h = prefGetResource(kitFourCC("QOBA"), onewayPrefsId);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(GetHandleSize(h), onewayPrefsSize);
    EXPECT_EQ((*h)[0], 0);
    EXPECT_EQ(uint8_t((*h)[2]), 1);
    h = nullptr;  // the loader releases the resource
    // Read back from the file, as a later run would.
    onewayPrefsDefault[0] = 0;
    std::memset(onewayPrefsWorking, 0, onewayPrefsSize);
    onewayLoadPrefs();
    EXPECT_EQ(onewayPrefsWorking[2], 1);
    EXPECT_EQ(onewayPrefsWorking[24], 1);
    // A damaged record's count bytes never become menu lengths.
    Handle bad = NewHandle(onewayPrefsSize);
    ASSERT_NE(bad, nullptr);
    std::memcpy(*bad, onewayPrefsDefault, onewayPrefsSize);
    (*bad)[0] = 0, (*bad)[1] = char(255), (*bad)[16] = char(200);
    prefPutResource(kitFourCC("QOBA"), onewayPrefsId, bad, PSTR("Fit Contin-by-Nom"));
    onewayPrefsDefault[0] = 0;
    onewayLoadPrefs();
    EXPECT_EQ(onewayPrefsWorking[1], 14);
    EXPECT_EQ(onewayPrefsWorking[16], 11);
    // Defaults again: the stored record goes.
    TDAnswer("dialog", 3);
    TDAnswer("dialog", 1);
    onewayPrefsDialog();
    EXPECT_EQ(onewayPrefsDefault[0], 0);
    EXPECT_EQ(prefGetResource(kitFourCC("QOBA"), onewayPrefsId), nullptr);
    prefCloseFile();
}

}  // namespace

// The three rank tests of a pair sort once: a kept order is taken again
// only for the same used rows and values; a changed value or an excluded
// row sorts afresh and gives what a test without a kept order gives.
TEST_F(Oneway, RankTestsShareTheirOrderOnlyWhileTheDataStay) {
    std::vector<double> y = {3.1, 2.2, 5.0, 2.2, 4.4, 1.0, 6.3, 5.0, 0.5};
    const int32_t x[9] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
    std::vector<uint16_t> states(9, 0);
    unsigned char a[] = "\x01" "a", b[] = "\x01" "b", c[] = "\x01" "c";
    unsigned char *names[3] = {a, b, c};
    const uint8_t shown = 1;
    OnewayRankOrder order = {};
    auto chi = [&](int32_t kind, OnewayRankOrder *o) {
        DspNode *parent = dspNewVList(nullptr, nullptr);
        OnewayRankTest *t = nullptr;
        EXPECT_EQ(onewayRankTest(kind, y.data(), 9, states.data(), x, nullptr, 3, names, parent, &t, &shown, o), 0);
        double v = t ? t->rankChiSquare : NAN;
        onewayRankTestFree(t);
        dspDispose(parent);
        return v;
    };
    for (int32_t kind : {0, 1, 2}) EXPECT_EQ(chi(kind, &order), chi(kind, nullptr)) << kind;
    EXPECT_EQ(order.used, 9);
    y[5] = 7.5;  // the lowest value becomes the highest
    EXPECT_EQ(chi(0, &order), chi(0, nullptr));
    states[2] = rsExcluded;
    EXPECT_EQ(chi(2, &order), chi(2, nullptr));
    EXPECT_EQ(order.used, 8);
    onewayRankOrderFree(&order);
}

namespace {

// Rows deleted and excluded under the open report, then every item that
// builds a part: each works on the 72 launch rows the analysis of variance
// beside it came from, as a report on the table at launch does (R: refs.R).
TEST_F(Oneway, ItemsChosenAfterTheTableChangedUseTheLaunchRows) {
    tableFrom("insect.tab");
    ASSERT_EQ(runOneway(vars[0], nominal(vars[1])), 0);
    for (int32_t row : {1, 2, 13, 14, 29, 30, 49, 50}) rowStateSetOne(t, row, rsSelected);
    SmdRowRanges *cut = smdCutSelectedRows(t);
    ASSERT_NE(cut, nullptr);
    ASSERT_EQ(smdDeleteOrRestoreRows(t, cut, -1), 1);
    rowStateSetOne(t, 2, rsExcluded);
    rowStateSetOne(t, 33, rsExcluded);
    for (int32_t item : {4, 5, 8, 9, 10, 11}) check(item);
    PairIN *p = pair();
    EXPECT_EQ(p->nObs, 72);
    OnewayVarTest *v = p->varTest;
    ASSERT_NE(v, nullptr);
    expectVec(v->varF, rref("is_vF"), 1e-8, "F");
    expectVec(v->varProb, rref("is_vP"), 1e-8, "prob");
    expectVec(v->varDfDen, rref("is_dfden"), 1e-12, "df den");
    expectVec(v->varAbsDevMean, rref("is_absmean"), 1e-10, "abs dev to mean");
    expectVec(v->varAbsDevMedian, rref("is_absmedian"), 1e-10, "abs dev to median");
    std::vector<double> w = rref("is_welch");
    EXPECT_NEAR(v->welchF, w[0], 1e-8);
    EXPECT_NEAR(v->welchDfDen, w[2], 1e-8);
    EXPECT_NEAR(v->welchProb, w[3], 1e-8);
    for (int32_t k = 0; k < 3; k++) ASSERT_NE(p->rank[k], nullptr) << k;
    EXPECT_NEAR(p->rank[0]->rankChiSquare, rref("is_kw")[0], 1e-9);
    EXPECT_NEAR(p->rank[0]->rankProbChi, rref("is_kw")[1], 1e-12);
    expectVec(p->rank[0]->rankScoreSum, rref("is_ranksum"), 1e-9, "rank sums");
    EXPECT_NEAR(p->rank[1]->rankChiSquare, rref("is_median")[0], 1e-9);
    EXPECT_NEAR(p->rank[2]->rankChiSquare, rref("is_vdw")[0], 1e-8);
    // Every table counts the same rows.
    for (int32_t k = 0; k < 3; k++) {
        double n = 0;
        for (int32_t c = 0; c < p->L; c++) n += p->rank[k]->rankCount[c];
        EXPECT_EQ(n, 72) << k;
    }
    double counted = 0;
    for (int32_t c = 0; c < p->L; c++) counted += v->varCount[c];
    EXPECT_EQ(counted, 72);
    ASSERT_NE(p->compare[1].radius, nullptr);
    double half = p->compare[1].quantile * onewayRootSumSquares(p->stdErrPooled[0], p->stdErrPooled[1]);
    EXPECT_NEAR(half, rref("is_hsdhalf")[0], 1e-5);  // the studentized-range search holds 1e-5
    EXPECT_NEAR(p->mean[1] - p->mean[0], rref("is_diff")[0], 1e-12);
    docClose(&rep->doc.window->header, 0), rep = nullptr;
    smdRowRangesFree(cut);
}

}  // namespace

namespace {

// The weight and frequency columns of Fit Y by X are held as its Y and X
// are: refused deletion with the in-use alert while the report is open.
TEST_F(Oneway, WeightAndFrequencyColumnsAreRefusedDeletion) {
    tableFrom("tooth.tab");
    ASSERT_EQ(runOneway(vars[0], nominal(vars[2]), vars[3], vars[1]), 0);
    for (SmdVar *v : {vars[3], vars[1], vars[0], vars[2]}) {
        gAlerts.clear();
        EXPECT_EQ(smdVarMayDelete(v), 0) << S(v->name);
        ASSERT_EQ(gAlerts.size(), 1u) << S(v->name);
        EXPECT_NE(gAlerts[0].find("cannot be deleted"), std::string::npos) << gAlerts[0];
    }
    docClose(&rep->doc.window->header, 0), rep = nullptr;
    EXPECT_EQ(smdVarMayDelete(vars[3]), 1);
    EXPECT_EQ(smdVarMayDelete(vars[1]), 1);
}

}  // namespace
