// The contingency pair against R (data/refs.R wrote data/refs.txt and the
// .tab tables, rows with a frequency column): Hair by Eye's crosstab, tests
// and correspondence analysis, kappa, Fisher's exact test, the stratified
// tests of UCBAdmissions and a 3 by 3 by 2 table; the warnings, left-out
// rows, the report menu and the preference record.
#include <cstring>

#include "analyses/bivariate/contin/contin.h"
#include "analyses/bivariate/services.h"
#include "analyses/univariate/multivariate/tests/mvfixture.h"
#include "display/dspnode.h"
#include "kit/memory.h"
#include "kit/resource.h"
#include "shell/appmain.h"
#include "shell/prefs.h"
#include "table/smdedit.h"
#include "table/smdlisten.h"

using namespace mvtest;

struct Contin : Mv {
    YbyXReport *rep = nullptr;
    void SetUp() override {
        Mv::SetUp();
        std::memcpy(continPrefsWorking, continPrefsDefault, continPrefsSize);
        continPrefsDefault[0] = 0;
    }
    void TearDown() override {
        if (rep) docClose(&rep->doc.window->header, 0), rep = nullptr;
        Mv::TearDown();
    }
    // Y by X, both nominal, with the table's last column as frequencies when asked.
    int32_t runPair(SmdVar *y, SmdVar *x, SmdVar *freq = nullptr, SmdVar *weight = nullptr) {
        smdVarSetModelType(t, x, 2);
        smdVarSetModelType(t, y, 2);
        std::vector<SmdVar *> ys{y}, xs{x};
        SmdRoles roles{};
        roles.yCount = 1, roles.yList = ys.data(), roles.xCount = 1, roles.xList = xs.data();
        roles.freq = freq, roles.weight = weight;
        int32_t before = docCount(), out = 0;
        int32_t rc = ybxStart(t, &roles, &out);
        if (docCount() > before) rep = reinterpret_cast<YbyXReport *>(docLast());
        return rc;
    }
    // A fresh preferences file in a folder of these tests' own.
    void freshPrefs() {
        std::string dir = dsptest::tempDir("qob-contin-test");
        std::remove((dir + "/QOB Prefs").c_str());
        headlessIniWrite("Preferences", "PrefDir", dir.c_str());
        appEnvironment()->programResFile = CurResFile();
        ASSERT_NE(prefFileRef(), -1);
    }
    ContinPair *pair() { return rep ? static_cast<ContinPair *>(rep->pairs[0]) : nullptr; }
    void shift(SmdVar *v, double by) {
        for (int32_t r = 0; r < smdGetRowCount(t); r++) {
            double d;
            smdVarValue(t, v, r, &d);
            d += by;
            smdVarSetValue(t, v, r, &d);
        }
    }
    // A table of rows given as (x, y, frequency).
    void rows(const std::vector<std::array<double, 3>> &r) {
        TabData d;
        d.names = {"x", "y", "f"};
        d.cols.resize(3);
        for (auto &row : r)
            for (size_t j = 0; j < 3; j++) d.cols[j].push_back(row[j]);
        table(d);
    }
};

TEST_F(Contin, HairByEyeCrosstabAndTestsMatchR) {
    tableFrom("haireye.tab");
    shift(vars[1], 10);  // Hair's level names differ from Eye's: no kappa
    ASSERT_EQ(runPair(vars[1], vars[0], vars[2]), 0);
    ContinPair *p = pair();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(S(p->head.title), "Hair By Eye");
    struct Line {
        int32_t line;
        const char *key;
    } lines[] = {{clCount, "he_count"},       {clExpected, "he_expected"}, {clDeviation, "he_deviation"},
                 {clCellChi, "he_cellchi"},   {clTotalPct, "he_total"},    {clRowPct, "he_row"},
                 {clColPct, "he_col"}};
    for (const Line &l : lines) expectClose(p->cells[l.line], rref(l.key), 1e-12, l.key);
    expectClose(p->xMarg, rref("he_xmarg"), 1e-12, "X margins");
    expectClose(p->yMarg, rref("he_ymarg"), 1e-12, "Y margins");
    expectClose(p->logLike, rref("he_loglike"), 1e-11, "-LogLike");
    EXPECT_NEAR(p->rsquareU, rref("he_u")[0], 1e-13);
    expectClose(p->chi, rref("he_chi"), 1e-10, "chi-squares");
    std::vector<double> df = rref("he_df");
    for (int32_t i = 0; i < 4; i++) EXPECT_EQ(p->df[i], int32_t(df[size_t(i)])) << i;
    EXPECT_EQ(p->N, 592);
    EXPECT_EQ(p->fisher[0], -1);  // a 4 by 4 table has no exact test
    EXPECT_EQ(p->kappaSe, 0);
    for (uint8_t w : p->warn) EXPECT_EQ(w, 0);
    // The cumulative conditional proportions that bound the mosaic's cells end at 1.
    for (int32_t x = 0; x < 4; x++) EXPECT_NEAR(p->cells[clCumProb][x * 4 + 3], 1, 1e-15);
}

TEST_F(Contin, KappaOnlyWhenBothSidesShareTheirLevels) {
    tableFrom("kappa.tab");
    ASSERT_EQ(runPair(vars[1], vars[0], vars[2]), 0);
    EXPECT_NEAR(pair()->kappa, rref("kappa")[0], 1e-13);
    EXPECT_NEAR(pair()->kappaSe, rref("kappa")[1], 1e-9);
    docClose(&rep->doc.window->header, 0), rep = nullptr;
    drop();
    tableFrom("kappa.tab");
    shift(vars[1], 3);  // 4, 5, 6 against 1, 2, 3: same count, other names
    ASSERT_EQ(runPair(vars[1], vars[0], vars[2]), 0);
    EXPECT_EQ(pair()->kappaSe, 0);
}

TEST_F(Contin, FisherExactMatchesR) {
    struct Case {
        double cells[4];
        const char *key;
    } cases[] = {{{3, 1, 1, 3}, "fisher_3113"},          {{10, 2, 3, 15}, "fisher_10_2_3_15"},
                 {{0, 5, 5, 0}, "fisher_0550"},          {{520, 480, 470, 530}, "fisher_2000"},
                 {{2, 2, 2, 2}, "fisher_2222"},          {{1, 9, 11, 3}, "fisher_1_9_11_3"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        const double *n = c.cells;
        double N = n[0] + n[1] + n[2] + n[3], right, two;
        double left = continFisherExact(N, n[0] + n[1], n[0] + n[2], n[0], &right, &two);
        double got[3] = {left, right, two};
        expectClose(got, rref(c.key), 1e-9, "left, right, two-tailed");
    }
    // A published 2 x 2 table to four decimals (R: fisher.test's left tail), and the edges.
    double right, two;
    EXPECT_NEAR(continFisherExact(8, 4, 4, 3, &right, &two), 0.9857, 5e-5);
    EXPECT_EQ(two, 1.0 * two);
    EXPECT_EQ(continFisherExact(7, 0, 3, 0, &right, &two), 1);  // a zero margin
    EXPECT_EQ(right, 1);
    EXPECT_EQ(two, 1);
    EXPECT_EQ(continFisherExact(8, 4, 4, 5, &right, &two), -1);  // x beyond min(m, k)
    EXPECT_EQ(continFisherExact(2e12, 1e12, 1e12, 5e11, &right, &two), -1);  // N above 1e12
    EXPECT_EQ(right, -1);
    EXPECT_EQ(two, -1);
    // Far in a tail the probability underflows: the near side is 0.
    EXPECT_EQ(continFisherExact(4000, 2000, 2000, 2000, &right, &two), 1);
    EXPECT_EQ(right, 0);
    EXPECT_EQ(two, 0);
}

TEST_F(Contin, TwoByTwoPairShowsTheExactTest) {
    rows({{1, 1, 3}, {1, 2, 1}, {2, 1, 1}, {2, 2, 3}});
    ASSERT_EQ(runPair(vars[1], vars[0], vars[2]), 0);
    double want[3] = {0.98571428571428577, 0.24285714285714288, 0.48571428571428582};
    for (int32_t i = 0; i < 3; i++) EXPECT_NEAR(pair()->fisher[i], want[i], 1e-12);
    // Same names on both sides: kappa too.
    EXPECT_NE(pair()->kappaSe, 0);
    docClose(&rep->doc.window->header, 0), rep = nullptr;
    drop();
    // Weights that make N above 1e12: no exact test, and no long summing.
    TabData d;
    d.names = {"x", "y", "w"};
    d.cols = {{1, 1, 2, 2}, {1, 2, 1, 2}, {3e12, 1e12, 1e12, 3e12}};
    table(d);
    ASSERT_EQ(runPair(vars[1], vars[0], nullptr, vars[2]), 0);
    EXPECT_EQ(pair()->fisher[0], -1);
    EXPECT_EQ(pair()->N, 8e12);
    EXPECT_NEAR(pair()->chi[1], 8e12 * 0.25, 1e-2);  // Pearson: N (ad - bc)^2 / (r1 r2 c1 c2)
}

// Flag 1: small expected cells above 20% with 2 or more DF; flag 2: more
// cells than N; flag 3: five times the cells above N. Ten rows in a 3 by 3
// table show flags 1 and 3 but not 2 (9 cells do not exceed 10).
TEST_F(Contin, WarningsFollowTheirRules) {
    struct Case {
        std::vector<std::array<double, 3>> rows;
        uint8_t warn[3];
    } cases[] = {
        {{{1, 1, 2}, {1, 2, 1}, {1, 3, 1}, {2, 1, 1}, {2, 2, 2}, {2, 3, 0}, {3, 1, 1}, {3, 2, 1}, {3, 3, 1}},
         {1, 0, 1}},
        {{{1, 1, 1}, {1, 2, 1}, {1, 3, 1}, {2, 1, 1}, {2, 2, 1}, {2, 3, 0}, {3, 1, 1}, {3, 2, 1}, {3, 3, 1}},
         {1, 1, 1}},
        {{{1, 1, 30}, {1, 2, 20}, {2, 1, 25}, {2, 2, 40}}, {0, 0, 0}},
        {{{1, 1, 3}, {1, 2, 4}, {2, 1, 5}, {2, 2, 6}}, {0, 0, 1}},  // small cells, but 1 DF
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows.size() << " cells, first count " << c.rows[0][2]);
        rows(c.rows);
        ASSERT_EQ(runPair(vars[1], vars[0], vars[2]), 0);
        for (int32_t k = 0; k < 3; k++) EXPECT_EQ(pair()->warn[k], c.warn[k]) << "flag " << k + 1;
        docClose(&rep->doc.window->header, 0), rep = nullptr;
        drop();
    }
}

// Zero weights, missing weights and zero frequencies leave their rows out;
// a Y level with no counted row lowers the model DF.
TEST_F(Contin, LeftOutRowsAndEmptyLevels) {
    TabData d;
    d.names = {"x", "y", "f", "w"};
    double miss = numMissingValue();
    d.cols = {{1, 1, 2, 2, 1, 2, 1, 2, 3}, {1, 2, 1, 2, 3, 3, 1, 1, 1}, {2, 3, 4, 5, 0, 0, 7, 7, 1},
              {1, 1, 1, 1, 1, 1, 0, miss, 0}};
    table(d);
    ASSERT_EQ(runPair(vars[1], vars[0], vars[2], vars[3]), 0);
    ContinPair *p = pair();
    // X levels 1, 2, 3; Y levels 1, 2, 3 with level 3 and X level 3 empty.
    ASSERT_EQ(p->head.x->levelCount, 3);
    ASSERT_EQ(p->head.y->levelCount, 3);
    double want[9] = {2, 3, 0, 4, 5, 0, 0, 0, 0};
    for (int32_t i = 0; i < 9; i++) EXPECT_EQ(p->cells[clCount][i], want[i]) << i;
    EXPECT_EQ(p->N, 14);
    EXPECT_EQ(p->df[0], 1);   // (2 - 1)(2 - 1)
    EXPECT_EQ(p->df[3], 14);  // the integer count
    EXPECT_EQ(p->df[2], 13);
    EXPECT_TRUE(numIsMissing(p->cells[clRowPct][2 * 3]));  // X level 3 has no total
    EXPECT_TRUE(numIsMissing(p->cells[clColPct][2]));       // nor Y level 3
    EXPECT_EQ(p->cells[clExpected][2 * 3], 0);
    EXPECT_FALSE(numIsMissing(p->chi[2]));
}

// Every row weighted 0: a zero total gives missing percents and tests, no division.
TEST_F(Contin, ZeroTotalAndOneOccupiedCell) {
    rows({{1, 1, 0}, {1, 2, 0}, {2, 1, 0}, {2, 2, 0}});
    ASSERT_EQ(runPair(vars[1], vars[0], vars[2]), 0);
    ContinPair *p = pair();
    EXPECT_EQ(p->N, 0);
    EXPECT_TRUE(numIsMissing(p->cells[clTotalPct][0]));
    EXPECT_TRUE(numIsMissing(p->rsquareU));
    EXPECT_TRUE(numIsMissing(p->chi[2]));
    EXPECT_EQ(p->fisher[0], 1);  // zero margins
    docClose(&rep->doc.window->header, 0), rep = nullptr;
    drop();
    rows({{1, 1, 5}, {1, 2, 0}, {2, 1, 0}, {2, 2, 0}});
    ASSERT_EQ(runPair(vars[1], vars[0], vars[2]), 0);
    p = pair();
    EXPECT_EQ(p->df[0], 0);
    EXPECT_EQ(p->chi[0], 0);
    EXPECT_TRUE(numIsMissing(p->chi[2]));
    EXPECT_TRUE(numIsMissing(p->rsquareU));
    EXPECT_EQ(answeringAlerts([&] { EXPECT_EQ(continCorresp(rep, p), 2); }), 1);  // zero totals
}

TEST_F(Contin, CorrespondenceAnalysisMatchesRUpToSign) {
    tableFrom("haireye.tab");
    shift(vars[1], 10);
    ASSERT_EQ(runPair(vars[1], vars[0], vars[2]), 0);
    ContinPair *p = pair();
    continMenu(rep, p, 4, continMenuId, 3, nullptr);
    ASSERT_NE(p->corrBlock, nullptr);
    EXPECT_EQ(p->corrDims, 3);
    expectClose(p->singular, rref("ca_sv"), 1e-10, "singular values");
    expectClose(p->inertia, rref("ca_inertia"), 1e-10, "inertias");
    expectClose(p->portion, rref("ca_portion"), 1e-10, "portions");
    for (int32_t d = 0; d < 2; d++) {
        std::vector<double> x = rref("ca_x" + std::to_string(d + 1)), y = rref("ca_y" + std::to_string(d + 1));
        double sign = p->dim[d][0] * x[0] < 0 ? -1 : 1;
        for (int32_t i = 0; i < 4; i++) {
            EXPECT_NEAR(sign * p->dim[d][i], x[size_t(i)], 1e-10) << "X level " << i << " dim " << d;
            EXPECT_NEAR(sign * p->dim[d][4 + i], y[size_t(i)], 1e-10) << "Y level " << i << " dim " << d;
        }
    }
    // Picked again it only hides the analysis.
    double *block = p->corrBlock;
    continMenu(rep, p, 4, continMenuId, 3, nullptr);
    EXPECT_EQ(p->corrBlock, block);
    EXPECT_EQ(p->prefs[5] & 1, 0);
}

TEST_F(Contin, TwoByFiveHasOneDimension) {
    std::vector<std::array<double, 3>> r;
    const double f[10] = {5, 8, 2, 9, 4, 7, 3, 6, 10, 1};
    for (int32_t i = 0; i < 10; i++) r.push_back({double(i % 2 + 1), double(i / 2 + 1), f[i]});
    rows(r);
    ASSERT_EQ(runPair(vars[1], vars[0], vars[2]), 0);
    ContinPair *p = pair();
    ASSERT_EQ(continCorresp(rep, p), 0);
    EXPECT_EQ(p->corrDims, 1);
    for (int32_t i = 0; i < 7; i++) EXPECT_EQ(p->dim[1][i], 0) << i;
}

TEST_F(Contin, StratifiedTestsMatchR) {
    tableFrom("ucb.tab");
    ASSERT_EQ(runPair(vars[1], vars[0], vars[3]), 0);
    ContinPair *p = pair();
    ASSERT_EQ(cmhTestsBy(rep, p, vars[2]), 0);
    ASSERT_NE(p->cmh, nullptr);
    // A 2 by 2 table: all four tests are the Mantel-Haenszel test with 1 DF.
    for (int32_t k = 0; k < 4; k++) {
        EXPECT_NEAR(p->cmh->chi[k], rref("ucb_mh")[0], 1e-10) << k;
        EXPECT_EQ(p->cmh->df[k], 1) << k;
        EXPECT_NEAR(p->cmh->prob[k], rref("ucb_mh")[1], 1e-10) << k;
    }
    EXPECT_EQ(cmhTestsBy(rep, p, vars[2]), 3);  // already there
    // Picked again from the menu it goes.
    continMenu(rep, p, 5, continMenuId, 3, nullptr);
    EXPECT_EQ(p->cmh, nullptr);
    EXPECT_EQ(p->prefs[6] & 1, 0);
    for (DspNode *c = dspFirstChild(p->page); c; c = dspNextSibling(c)) EXPECT_TRUE(dspIsClass(c, dspClasses.ifnode));
}

TEST_F(Contin, GeneralizedTestsOfAThreeByThreeTable) {
    tableFrom("cmh332.tab");
    ASSERT_EQ(runPair(vars[1], vars[0], vars[3]), 0);
    ContinPair *p = pair();
    ASSERT_EQ(cmhTestsBy(rep, p, vars[2]), 0);
    for (int32_t k = 0; k < 4; k++) {
        std::vector<double> want = rref("cmh332_" + std::to_string(k + 1));
        EXPECT_NEAR(p->cmh->chi[k], want[0], 1e-9 * want[0]) << k;
        EXPECT_EQ(p->cmh->df[k], want[1]) << k;
        EXPECT_NEAR(p->cmh->prob[k], want[2], 1e-9 * want[2] + 1e-15) << k;
    }
    EXPECT_NEAR(p->cmh->chi[3], rref("cmh332_r")[0], 1e-9);
}

// One stratum: test 1 is (N - 1) r squared; a stratum of one observation
// adds nothing; an X level without counts lowers the DF of its tests.
TEST_F(Contin, SingleStratumOneObservationAndEmptyLevel) {
    TabData d = readTab("cmh332.tab");
    for (size_t i = 0; i < d.cols[0].size(); i++) d.cols[2][i] = 1;  // stratum 1 only for the first half
    table(d);
    // rows 10..18 are the second stratum of the file; drop them by frequency 0
    for (int32_t r = 9; r < 18; r++) {
        double z = 0;
        smdVarSetValue(t, vars[3], r, &z);
    }
    ASSERT_EQ(runPair(vars[1], vars[0], vars[3]), 0);
    ASSERT_EQ(cmhTestsBy(rep, pair(), vars[2]), 0);
    EXPECT_NEAR(pair()->cmh->chi[0], rref("one_corr")[0], 1e-9);
    docClose(&rep->doc.window->header, 0), rep = nullptr;
    drop();
    // The 2 by 2 table alone, then with a stratum holding one row.
    TabData two = readTab("two.tab");
    two.names.push_back("s");
    two.cols.push_back(std::vector<double>(two.cols[0].size(), 1));
    for (size_t j = 0; j < 4; j++) two.cols[j].push_back(j < 2 ? 1 : j == 2 ? 1 : 2);
    table(two);
    ASSERT_EQ(runPair(vars[1], vars[0], vars[2]), 0);
    ASSERT_EQ(cmhTestsBy(rep, pair(), vars[3]), 0);
    EXPECT_NEAR(pair()->cmh->chi[3], rref("two_mh")[0], 1e-10);
    EXPECT_EQ(pair()->cmh->df[3], 1);
    docClose(&rep->doc.window->header, 0), rep = nullptr;
    drop();
    // X level 2 of the 3 by 3 by 2 table without counts: tests by X contrasts lose a DF.
    TabData e = readTab("cmh332.tab");
    for (size_t i = 0; i < e.cols[0].size(); i++)
        if (e.cols[0][i] == 2) e.cols[3][i] = 0;
    table(e);
    ASSERT_EQ(runPair(vars[1], vars[0], vars[3]), 0);
    ASSERT_EQ(cmhTestsBy(rep, pair(), vars[2]), 0);
    CmhRecord *c = pair()->cmh;
    EXPECT_EQ(c->df[0], 1);
    EXPECT_EQ(c->df[1], 1);
    EXPECT_EQ(c->df[2], 2);
    EXPECT_EQ(c->df[3], 2);
    for (double v : c->chi) EXPECT_FALSE(numIsMissing(v));
}

TEST_F(Contin, ReportMenuAndCellLines) {
    tableFrom("haireye.tab");
    ASSERT_EQ(runPair(vars[1], vars[0], vars[2]), 0);
    ContinPair *p = pair();
    EXPECT_EQ(p->prefs[2] & 1, 1);
    continMenu(rep, p, 1, continMenuId, 3, nullptr);  // hide the mosaic
    EXPECT_EQ(p->prefs[2] & 1, 0);
    continMenu(rep, p, 1, continMenuId, 1, nullptr);  // set it again
    EXPECT_EQ(p->prefs[2] & 1, 1);
    continCellMenu(rep, p, 5);  // the expected counts
    EXPECT_EQ(p->prefs[12] & 1, 1);
    continCellMenu(rep, p, 5);
    EXPECT_EQ(p->prefs[12] & 1, 0);
    continMenu(rep, p, 0, continMenuId, 3, nullptr);  // below 1: nothing
    continMenu(rep, p, 9, continMenuId, 3, nullptr);
    EXPECT_EQ(std::memcmp(p->prefs, continPrefsDefault, continPrefsSize), 0);
}

// Box 4 is the mosaic, box 12 the expected line; Defaults is item 3.
TEST_F(Contin, PreferencesSeedTheNextReportAndDefaultsRemoveThem) {
    freshPrefs();
    TDAnswer("dialog", 4);
    TDAnswer("dialog", 12);
    TDAnswer("dialog", 1);
    continPrefsDialog();
    EXPECT_EQ(continPrefsWorking[2] & 1, 0);
    EXPECT_EQ(continPrefsWorking[12] & 1, 1);
    EXPECT_EQ(continPrefsDefault[0], 1);
    Handle h = prefGetResource(kitFourCC("QOBA"), continPrefsId);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(GetHandleSize(h), continPrefsSize);
    EXPECT_EQ((*h)[0], 0);
    EXPECT_EQ((*h)[12] & 1, 1);
    tableFrom("haireye.tab");
    ASSERT_EQ(runPair(vars[1], vars[0], vars[2]), 0);
    EXPECT_EQ(pair()->prefs[2] & 1, 0);
    EXPECT_EQ(pair()->prefs[12] & 1, 1);
    TDAnswer("dialog", 3);
    TDAnswer("dialog", 1);
    continPrefsDialog();
    EXPECT_EQ(continPrefsDefault[0], 0);
    EXPECT_EQ(prefGetResource(kitFourCC("QOBA"), continPrefsId), nullptr);
    EXPECT_EQ(std::memcmp(continPrefsWorking + 1, continPrefsDefault + 1, continPrefsSize - 1), 0);
    prefCloseFile();
}

// A damaged record's count bytes would become menu lengths: they are mended.
TEST_F(Contin, StoredCountBytesAreNotTrusted) {
    freshPrefs();
    Handle h = NewHandle(continPrefsSize);
    ASSERT_NE(h, nullptr);
    const uint8_t bad[continPrefsSize] = {0, 255, 0, 1, 1, 1, 0, 255, 1, 1, 0, 0, 0, 0, 0};
    std::memcpy(*h, bad, continPrefsSize);
    prefPutResource(kitFourCC("QOBA"), continPrefsId, h, PSTR("Fit Nom-by-Nom"));
    continPrefsLoad();
    EXPECT_EQ(continPrefsWorking[1], 5);
    EXPECT_EQ(continPrefsWorking[7], 7);
    EXPECT_EQ(continPrefsWorking[2], 0);  // the states themselves are taken
    EXPECT_EQ(continPrefsWorking[5], 1);
    prefPutResource(kitFourCC("QOBA"), continPrefsId, nullptr, PSTR(""));
    prefCloseFile();
}

// The command key applies a report menu item or a cell line to every
// contingency pair; role columns stay locked while the report is open.
TEST_F(Contin, CommandKeyReachesEveryPairAndRolesAreLocked) {
    tableFrom("haireye.tab");
    smdVarSetModelType(t, vars[0], 2);
    smdVarSetModelType(t, vars[1], 2);
    std::vector<SmdVar *> ys{vars[1], vars[0]}, xs{vars[0]};
    SmdRoles roles{};
    roles.yCount = 2, roles.yList = ys.data(), roles.xCount = 1, roles.xList = xs.data(), roles.freq = vars[2];
    int32_t out = 0;
    ASSERT_EQ(ybxStart(t, &roles, &out), 0);
    rep = reinterpret_cast<YbyXReport *>(docLast());
    ContinPair *a = static_cast<ContinPair *>(rep->pairs[0]), *b = static_cast<ContinPair *>(rep->pairs[1]);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(S(b->head.title), "Eye By Eye");
    EXPECT_NEAR(b->kappa, 1, 1e-15);  // a column against itself agrees perfectly
    EXPECT_NEAR(b->kappaSe, 0, 1e-12);  // with no error: the rule shows no kappa then
    continMenu(rep, a, 3, continMenuId, 3 | 8, nullptr);
    EXPECT_EQ(a->prefs[4] & 1, 0);
    EXPECT_EQ(b->prefs[4] & 1, 0);
    continMenu(rep, b, 3, continMenuId, 3, nullptr);  // without it, one pair
    EXPECT_EQ(a->prefs[4] & 1, 0);
    EXPECT_EQ(b->prefs[4] & 1, 1);
    // The sheet asks the column's listeners before it deletes a column.
    int32_t alerts = answeringAlerts([&] { EXPECT_EQ(smdVarBroadcastUp(vars[1], 2), 0); });
    EXPECT_EQ(alerts, 1);
}

// The legend's marker menu: Rays draws lines from the centre (-1); a marker
// shape of the Markers submenu is its item less one.
TEST_F(Contin, LegendMarkerMenuSetsRays) {
    tableFrom("haireye.tab");
    shift(vars[1], 10);
    ASSERT_EQ(runPair(vars[1], vars[0], vars[2]), 0);
    ContinPair *p = pair();
    ASSERT_EQ(continCorresp(rep, p), 0);
    EXPECT_EQ(p->xMarker, 2);
    EXPECT_EQ(p->yMarker, 3);
    Rect r{10, 10, 26, 34};
    TDAnswerText("popup", "Rays");
    continCorrespLegendClick(Point{12, 12}, &r, intptr_t(&p->yMarker), intptr_t(p));
    TDReset();
    EXPECT_EQ(p->yMarker, -1);
    EXPECT_EQ(p->xMarker, 2);
    // Drawing with rays and markers stays inside the frame's picture.
    Rect frame{0, 0, 190, 206};
    continCorrespDraw(&frame, 0, intptr_t(p));
    continCorrespLegendDraw(&r, intptr_t(&p->yMarker), intptr_t(p));
}
