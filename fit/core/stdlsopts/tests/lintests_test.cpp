// Contrasts, custom tests and power details of a Standard Least Squares
// report on warpbreaks (breaks by wool and tension, and with their
// interaction) against base R: L b, its standard error from L (X'X)^-1 L'
// and the joint F = (Lb)'(L(X'X)^-1L')^-1(Lb)/q/s2; power against pf with
// noncentrality and the least significant number against uniroot
// (references and the script that made them in data/).
#include <gtest/gtest.h>

#include "fit/core/engine/tests/fitfixture.h"
#include "fit/core/stdlsopts/slsopts.h"
#include "foundation/alerts.h"
#include "kit/testdriver.h"
#include "shell/docs.h"
#include "shell/winobj.h"

using namespace fittest;

namespace {

struct Lin : Fit {
    FitReport *report = nullptr;
    std::map<std::string, std::vector<double>> ref;
    SmdVar *breaks = nullptr, *wool = nullptr, *tension = nullptr;
    void SetUp() override {
        Fit::SetUp();
        if (!winClassOfKind(winKindReport)) winRegisterReport();
        ref = Tsv("contrast_refs.tsv").refs();
    }
    void open(bool interaction = false) {
        Tsv d("warpbreaks.tsv");
        std::vector<std::string> w, tn;
        for (auto &r : d.rows) w.push_back(r[d.col("wool")]), tn.push_back(r[d.col("tension")]);
        breaks = numbers("breaks", d.num("breaks"));
        wool = levels("wool", w), tension = levels("tension", tn);
        term({wool});
        term({tension});
        if (interaction) term({wool, tension});
        ys = {breaks};
        model.table = t;
        model.personality = fitPersStdLs;
        model.yCount = 1;
        model.ys = ys.data();
        model.termCount = int32_t(terms.size());
        model.terms = terms.data();
        ASSERT_EQ(fitInitialize(&model, t, nullptr, &report), 0);
    }
    void TearDown() override {
        if (report) docClose(&report->doc.window->header, 0);
        Fit::TearDown();
    }
    FitRecord *fitRec() { return (FitRecord *)report->personality; }
    MdlEffect *eff(int32_t e) { return &report->run.model.effects[e]; }
    std::string text() { return copyText(report->doc.root); }
    int32_t cell(MdlEffect *e, const std::string &want) {
        for (int32_t i = 0; i < e->cellCount; i++) {
            std::string s((const char *)e->levelNames[i] + 1, e->levelNames[i][0]);
            if (s == want) return i;
            if (want.size() == 3 && s.size() == 3 && s[0] == want[0] && s[2] == want[2]) return i;
        }
        ADD_FAILURE() << "no cell " << want;
        return 0;
    }
    // est, se, t, p, (ss) against a reference row; the joint rows hold SS, df, F, p.
    void expectRow(const double *got, const std::string &name, int n = 5) {
        const std::vector<double> &r = ref.at(name);
        for (int k = 0; k < n; k++) EXPECT_NEAR(got[k], r[k], 1e-9 * (1 + std::fabs(r[k]))) << name << " " << k;
    }
    static std::string label(int16_t item) {
        const unsigned char *p = dspStrListItem(slsLabels, item);
        return std::string((const char *)p + 1, p[0]);
    }
    std::string parm(int32_t i) {
        const unsigned char *p = fitRec()->parmnames[i];
        return std::string((const char *)p + 1, p[0]);
    }
};

// Plus and minus marks: each side sums to 1 in magnitude, a cell weighted
// by its marks; a mark of the other side takes one off.
TEST(ContrastMarks, EachSideSumsToOneByMarks) {
    struct Case {
        std::vector<std::pair<int, int>> clicks;  // row, sign
        std::vector<double> want;
        int plus, minus;
    } cases[] = {
        {{{0, 1}, {0, 1}, {1, 1}}, {2.0 / 3, 1.0 / 3, 0, 0}, 3, 0},
        {{{0, 1}, {1, -1}, {2, -1}}, {1, -0.5, -0.5, 0}, 1, 2},
        {{{0, 1}, {0, 1}, {1, 1}, {0, -1}}, {0.5, 0.5, 0, 0}, 2, 0},  // minus on a plus cell removes a plus mark
        {{{3, -1}, {3, 1}}, {0, 0, 0, 0}, 0, 0},
        {{{2, 1}, {3, -1}, {9, 1}, {-1, -1}}, {0, 0, 1, -1}, 1, 1},  // rows outside the cells do nothing
    };
    for (const Case &c : cases) {
        double v[4] = {};
        int32_t plus = 0, minus = 0;
        for (auto &k : c.clicks) fitContrastMark(v, 4, k.first, k.second, &plus, &minus);
        for (int i = 0; i < 4; i++) EXPECT_NEAR(v[i], c.want[i], 1e-12) << i;
        EXPECT_EQ(plus, c.plus);
        EXPECT_EQ(minus, c.minus);
    }
}

// Tension: L against M and H, then M against H, as R's least-squares-mean
// rows give them; the joint test of the two is tension's own F test.
TEST_F(Lin, TensionContrastsMatchRAndJointIsTheEffectTest) {
    open();
    MdlEffect *te = eff(2);
    ASSERT_EQ(te->cellCount, 3);
    ASSERT_EQ(fitContrast(report, te, nullptr, te->detailNode), 0);
    FitContrast *c = fitContrastFindLast(te->cleanup);
    ASSERT_NE(c, nullptr);
    int32_t H = cell(te, "H"), L = cell(te, "L"), M = cell(te, "M");
    fitContrastClickRow(c, L, 1);
    fitContrastClickRow(c, M, -1);
    fitContrastClickRow(c, H, -1);
    ASSERT_EQ(fitContrastButton(c, 1), 0);
    fitContrastClickRow(c, M, 1);
    fitContrastClickRow(c, H, -1);
    ASSERT_EQ(fitContrastButton(c, 2), 0);
    expectRow(fitContrastResults(c, 0), "tension_1");
    expectRow(fitContrastResults(c, 1), "tension_2");
    expectRow(fitContrastJoint(c), "tension_joint", 4);
    expectRow(fitContrastJoint(c), "anovaTension", 4);
    std::string s = text();
    EXPECT_NE(s.find("Estimate\t12.361\t4.7222"), std::string::npos) << s;
    EXPECT_NE(s.find("Numerator DF\t2"), std::string::npos) << s;
    EXPECT_EQ(s.find("Contrast Specification"), std::string::npos) << s;
}

// With one cell a side in a two-level effect the contrast's t squared is
// the joint F, and the t test is the parameter's own.
TEST_F(Lin, TwoLevelContrastTSquaredIsF) {
    open();
    MdlEffect *we = eff(1);
    ASSERT_EQ(fitContrast(report, we, nullptr, we->detailNode), 0);
    FitContrast *c = fitContrastFindLast(we->cleanup);
    fitContrastClickRow(c, cell(we, "A"), 1);
    fitContrastClickRow(c, cell(we, "B"), -1);
    ASSERT_EQ(fitContrastButton(c, 1), 0);  // at the last column New Column runs the test
    const double *r = fitContrastResults(c, 0), *j = fitContrastJoint(c);
    ASSERT_NE(r, nullptr);
    const std::vector<double> &w = ref.at("coefWool");
    EXPECT_NEAR(r[0], 2 * w[0], 1e-9);
    EXPECT_NEAR(r[1], 2 * w[1], 1e-9);
    EXPECT_NEAR(r[2], w[2], 1e-9);
    EXPECT_NEAR(r[3], w[3], 1e-9);
    EXPECT_NEAR(r[2] * r[2], j[2], 1e-9);
    EXPECT_EQ(j[1], 1);
}

// A cell contrast of an interaction: A,H against B,H is the difference
// of those cell means with sigma sqrt(2/9).
TEST_F(Lin, InteractionCellContrastMatchesR) {
    open(true);
    MdlEffect *ie = eff(3);
    ASSERT_EQ(ie->cellCount, 6);
    ASSERT_EQ(fitContrast(report, ie, nullptr, ie->detailNode), 0);
    FitContrast *c = fitContrastFindLast(ie->cleanup);
    fitContrastClickRow(c, cell(ie, "A H"), 1);
    fitContrastClickRow(c, cell(ie, "B H"), -1);
    ASSERT_EQ(fitContrastButton(c, 2), 0);
    expectRow(fitContrastResults(c, 0), "cellAHvsBH_1");
}

// An unfinished only column is refused with the alert; an unfinished last
// column is dropped; a repeated column is a singular pivot and lowers the df.
TEST_F(Lin, TooFewMarksAndRepeatedColumns) {
    open();
    MdlEffect *te = eff(2);
    ASSERT_EQ(fitContrast(report, te, nullptr, te->detailNode), 0);
    FitContrast *c = fitContrastFindLast(te->cleanup);
    int32_t alerts = alertLast()->count;
    fitContrastClickRow(c, 0, 1);
    TDAnswer("alert", 1);
    EXPECT_EQ(fitContrastButton(c, 2), 2);
    TDReset();
    EXPECT_EQ(alertLast()->count, alerts + 1);
    EXPECT_NE(std::string((const char *)alertLast()->text[0] + 1, alertLast()->text[0][0]).find("Plus and Minus"),
              std::string::npos);
    fitContrastClickRow(c, 1, -1);
    ASSERT_EQ(fitContrastButton(c, 1), 0);
    fitContrastClickRow(c, 0, 1);
    fitContrastClickRow(c, 1, -1);  // the same contrast again
    ASSERT_EQ(fitContrastButton(c, 2), 0);
    const double *j = fitContrastJoint(c);
    EXPECT_EQ(j[1], 1);
    EXPECT_NE(text().find(label(slsTxtContrastNote)), std::string::npos);

    // A third panel: a lone unfinished column after a finished one is dropped.
    ASSERT_EQ(fitContrast(report, te, nullptr, te->detailNode), 0);
    c = fitContrastFindLast(te->cleanup);
    fitContrastClickRow(c, 0, 1);
    fitContrastClickRow(c, 2, -1);
    ASSERT_EQ(fitContrastButton(c, 1), 0);
    fitContrastClickRow(c, 1, 1);
    ASSERT_EQ(fitContrastButton(c, 2), 0);
    EXPECT_EQ(fitContrastJoint(c)[1], 1);
    EXPECT_EQ(fitContrastResults(c, 1), nullptr);
}

// A continuous effect has no cells to contrast.
TEST_F(Lin, ContinuousEffectHasNoContrast) {
    Tsv d("warpbreaks.tsv");
    std::vector<double> x;
    for (size_t i = 0; i < d.rows.size(); i++) x.push_back(double(i % 7));
    breaks = numbers("breaks", d.num("breaks"));
    SmdVar *xv = numbers("x", x);
    term({xv});
    ys = {breaks};
    model.table = t, model.personality = fitPersStdLs, model.yCount = 1, model.ys = ys.data();
    model.termCount = 1, model.terms = terms.data();
    ASSERT_EQ(fitInitialize(&model, t, nullptr, &report), 0);
    EXPECT_EQ(fitContrast(report, eff(1), nullptr, eff(1)->detailNode), 2);
    EXPECT_EQ(fitContrastFindLast(eff(1)->cleanup), nullptr);
}

// Custom tests: a unit column is the parameter's own t test; two unit
// columns of tension's parameters test tension; a trailing zero column is
// ignored, two equal columns count once, and no non-zero column is refused.
TEST_F(Lin, CustomTestsMatchR) {
    open();
    // R's sum-to-zero columns wool1, tension1 (H) and tension2 (L).
    ASSERT_EQ(parm(1).substr(0, 6), "wool[A");
    ASSERT_EQ(parm(2).substr(0, 9), "tension[H");
    ASSERT_EQ(parm(3).substr(0, 9), "tension[L");
    FitRecord *fit = fitRec();
    fitStdLsOptions(&report->doc, 21050, 11, 3, 0);
    FitCustomTest *c = fitCustomTestFindLast(fit->tests.cleanup);
    ASSERT_NE(c, nullptr);
    fitCustomTestColumn(c, 0)[1] = 1;
    ASSERT_EQ(fitCustomTestButton(c, 1), 0);
    expectRow(fitCustomTestResults(c, 0), "unitWool_1");
    expectRow(fitCustomTestResults(c, 0), "coefWool", 4);
    expectRow(fitCustomTestJoint(c), "unitWool_joint", 4);
    EXPECT_EQ(fitCustomTestButton(c, 1), 2);  // tested: its buttons are gone

    ASSERT_EQ(fitCustomTest(report, nullptr, report->leftColumn), 0);
    c = fitCustomTestFindLast(fit->tests.cleanup);
    fitCustomTestColumn(c, 0)[2] = 1;
    ASSERT_EQ(fitCustomTestButton(c, 2), 0);
    fitCustomTestColumn(c, 1)[3] = 1;
    ASSERT_EQ(fitCustomTestButton(c, 2), 0);  // left all zero
    ASSERT_EQ(fitCustomTestButton(c, 1), 0);
    expectRow(fitCustomTestResults(c, 0), "twoUnits_1");
    expectRow(fitCustomTestResults(c, 1), "twoUnits_2");
    expectRow(fitCustomTestJoint(c), "twoUnits_joint", 4);
    EXPECT_EQ(fitCustomTestResults(c, 2), nullptr);

    ASSERT_EQ(fitCustomTest(report, nullptr, report->leftColumn), 0);
    c = fitCustomTestFindLast(fit->tests.cleanup);
    fitCustomTestColumn(c, 0)[2] = 1;
    ASSERT_EQ(fitCustomTestButton(c, 2), 0);
    fitCustomTestColumn(c, 1)[2] = 1;
    ASSERT_EQ(fitCustomTestButton(c, 1), 0);
    EXPECT_EQ(fitCustomTestJoint(c)[1], 1);
    EXPECT_NE(text().find(label(slsTxtCustomNote)), std::string::npos);

    ASSERT_EQ(fitCustomTest(report, nullptr, report->leftColumn), 0);
    c = fitCustomTestFindLast(fit->tests.cleanup);
    EXPECT_EQ(fitCustomTestButton(c, 1), 2);  // all zero: a beep, nothing tested
    EXPECT_EQ(fitCustomTestButton(c, 1), 2);
}

// One row a level: no error degrees of freedom, so no error mean square.
// The estimate stands (x[a] = 1 - (1 + 2 + 4)/3 = -4/3 by hand); its
// standard error, t ratio, p and SS cannot be computed and show missing,
// as do the joint test's F and p.
TEST_F(Lin, CustomTestWithoutErrorDfShowsMissing) {
    SmdVar *y = numbers("y", {1, 2, 4}), *x = levels("x", {"a", "b", "c"});
    term({x});
    ys = {y};
    model.table = t;
    model.personality = fitPersStdLs;
    model.yCount = 1;
    model.ys = ys.data();
    model.termCount = int32_t(terms.size());
    model.terms = terms.data();
    ASSERT_EQ(fitInitialize(&model, t, nullptr, &report), 0);
    FitRecord *fit = fitRec();
    ASSERT_EQ(fit->summary.dfError, 0);
    fitStdLsOptions(&report->doc, 21050, 11, 3, 0);
    FitCustomTest *c = fitCustomTestFindLast(fit->tests.cleanup);
    ASSERT_NE(c, nullptr);
    fitCustomTestColumn(c, 0)[1] = 1;
    ASSERT_EQ(fitCustomTestButton(c, 1), 0);
    const double *r = fitCustomTestResults(c, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_NEAR(r[0], -4.0 / 3, 1e-12);
    for (int k = 1; k < 5; k++) EXPECT_TRUE(numIsMissing(r[k])) << k << " " << r[k];
    const double *j = fitCustomTestJoint(c);
    EXPECT_EQ(j[1], 1);
    EXPECT_TRUE(numIsMissing(j[2]));
    EXPECT_TRUE(numIsMissing(j[3]));
}

// Range counts: From alone is one value, From and To two, To below From is
// swapped, a missing From or more than 500 values none.
TEST(PowerRanges, CountsAndSwaps) {
    double m = numMissingValue();
    struct Case {
        double r[3];
        int32_t n;
        double from, to;
    } cases[] = {
        {{0.05, m, m}, 1, 0.05, m},
        {{10, 30, m}, 2, 10, 30},
        {{30, 10, 10}, 3, 10, 30},
        {{10, 30, 0}, 2, 10, 30},
        {{m, 30, 10}, 0, m, 30},
        {{1, 1000, 1}, 0, 1, 1000},
        {{1, 500, 1}, 500, 1, 500},
        {{0.01, 0.05, 0.01}, 5, 0.01, 0.05},
    };
    for (const Case &c : cases) {
        double r[3] = {c.r[0], c.r[1], c.r[2]};
        EXPECT_EQ(fitPowerRangeCount(r), c.n) << c.r[0] << " " << c.r[1];
        if (!numIsMissing(c.from)) {
            EXPECT_EQ(r[0], c.from);
        }
        if (!numIsMissing(c.to)) {
            EXPECT_EQ(r[1], c.to);
        }
    }
}

struct PowerPanel : Lin {
    FitPower *p = nullptr;
    UtilCleanup *list = nullptr;
    // df 2, N 20 from model df 2 and error df 17, sigma 2 (SSE 4 x 17), delta 1 (SSH 20).
    void show(int32_t df = 2, double se = 0) {
        open();
        ASSERT_EQ(fitPowerDialog(&report->doc, report->wholeModelPage, PSTR("Test"), 20, df, 68, 17, 2, se, &list), 0);
        p = fitPowerFindLast(list);
        ASSERT_NE(p, nullptr);
    }
    void TearDown() override {
        Lin::TearDown();
        utilCleanupRun(&list);
    }
};

TEST_F(PowerPanel, PowerAdjustedLimitsAndLsnMatchR) {
    show();
    std::map<std::string, std::vector<double>> r = Tsv("power_details_refs.tsv").refs();
    EXPECT_EQ(p->ranges[fitPowerN][0], 20);
    EXPECT_NEAR(p->ranges[fitPowerSigma][0], 2, 1e-12);
    EXPECT_NEAR(p->ranges[fitPowerDelta][0], 1, 1e-12);
    EXPECT_EQ(p->options[2], 2);  // two df: no least significant value
    double *a = p->ranges[fitPowerAlpha], *n = p->ranges[fitPowerN];
    a[1] = 0.01, a[2] = 0.04;  // 0.05, then 0.01 after the swap: counted From 0.01
    n[0] = 10, n[1] = 30, n[2] = 10;
    p->options[1] = 1, p->options[3] = 1;
    ASSERT_EQ(fitPowerCompute(p, 1), 0);
    ASSERT_EQ(p->powerRows, 6);
    ASSERT_EQ(p->lsnRows, 2);
    int32_t rows = p->powerRows;
    for (int32_t i = 0; i < rows; i++) {
        char key[40];
        snprintf(key, sizeof key, "power_%g_%g", p->power[i], p->power[rows + i]);
        const std::vector<double> &w = r.at(key);
        for (int k = 0; k < 4; k++) EXPECT_NEAR(p->power[(4 + k) * rows + i], w[k], 1e-7) << key << " " << k;
    }
    for (int32_t i = 0; i < 2; i++) {
        char key[40];
        snprintf(key, sizeof key, "lsn_%g", p->lsn[i]);
        // The solver stops within 1e-5 of the probability: about 1e-4 of the number.
        EXPECT_NEAR(p->lsn[3 * 2 + i], r.at(key)[0], 2e-4 * r.at(key)[0]) << key;
    }
    std::string s = text();
    EXPECT_NE(s.find("Least Significant Number"), std::string::npos) << s;
    EXPECT_EQ(s.find("Solve for Power"), std::string::npos) << s;
}

// A one-df hypothesis with a standard error gets least significant values;
// a delta edited away from the data's leaves the adjusted power missing.
TEST_F(PowerPanel, LeastSignificantValueAndEditedDelta) {
    show(1, 0.5);
    std::map<std::string, std::vector<double>> r = Tsv("power_details_refs.tsv").refs();
    EXPECT_EQ(p->options[2], 0);
    double *n = p->ranges[fitPowerN];
    n[0] = 10, n[1] = 30, n[2] = 10;
    p->options[0] = 0, p->options[2] = 1;
    ASSERT_EQ(fitPowerCompute(p, 1), 0);
    ASSERT_EQ(p->lsvRows, 3);
    for (int32_t i = 0; i < 3; i++) {
        char key[40];
        snprintf(key, sizeof key, "lsv_%g", p->lsv[2 * 3 + i]);
        EXPECT_NEAR(p->lsv[3 * 3 + i], r.at(key)[0], 1e-8) << key;
    }
    ASSERT_EQ(fitPowerDialog(&report->doc, report->wholeModelPage, PSTR("Test"), 20, 2, 68, 17, 2, 0, &list), 0);
    p = fitPowerFindLast(list);
    p->ranges[fitPowerDelta][0] = 1.5;
    p->options[3] = 1;
    ASSERT_EQ(fitPowerCompute(p, 1), 0);
    EXPECT_FALSE(numIsMissing(p->power[4]));
    EXPECT_TRUE(numIsMissing(p->power[5]));
}

// Bad ranges and N - p <= 0: the alerts, never a crash.
TEST_F(PowerPanel, BadRangesAlert) {
    show();
    struct Case {
        int which;
        double from, to, by;
        const char *alert;
    } cases[] = {
        {fitPowerSigma, numMissingValue(), numMissingValue(), numMissingValue(), "One of the values is all missing."},
        {fitPowerN, 10, 100000, 1, "A range has more than 500 values."},
    };
    for (const Case &c : cases) {
        double keep[3];
        memcpy(keep, p->ranges[c.which], sizeof keep);
        p->ranges[c.which][0] = c.from, p->ranges[c.which][1] = c.to, p->ranges[c.which][2] = c.by;
        int32_t alerts = alertLast()->count;
        TDAnswer("alert", 1);
        EXPECT_EQ(fitPowerCompute(p, 1), 2);
        TDReset();
        EXPECT_EQ(alertLast()->count, alerts + 1);
        EXPECT_EQ(std::string((const char *)alertLast()->text[0] + 1, alertLast()->text[0][0]), c.alert);
        memcpy(p->ranges[c.which], keep, sizeof keep);
    }
    p->ranges[fitPowerN][0] = 2;  // fewer rows than parameters: missing power and the error alert
    int32_t alerts = alertLast()->count;
    TDAnswer("alert", 1);
    EXPECT_EQ(fitPowerCompute(p, 1), 0);
    TDReset();
    EXPECT_EQ(alertLast()->count, alerts + 1);
    EXPECT_TRUE(numIsMissing(p->power[4]));
}

// The report's pop-ups reach the panels: whole-model and effect power,
// an effect's contrast, the custom test option and the power columns.
TEST_F(Lin, ReportPopupsOpenThePanels) {
    open();
    fitStdLsWholeModelItem(report, 1);
    EXPECT_NE(text().find("Solve for Power"), std::string::npos);
    FitRecord *fit = fitRec();
    FitPower *p = fitPowerFindLast(fit->cleanup);
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->ranges[fitPowerSigma][0], fit->summary.rmse, 1e-9);
    EXPECT_EQ(fitPowerCompute(p, 2), 0);  // Cancel
    EXPECT_EQ(text().find("Solve for Power"), std::string::npos);
    fitStdLsOptions(&report->doc, 21050, 10, 3, 0);
    std::string s = text();
    EXPECT_NE(s.find("LSV"), std::string::npos) << s;
}

// Power results under Whole Model do not hide the rows before them when
// the report is copied: the ANOVA table is still all there.
TEST_F(Lin, CopyKeepsTheAnovaRowsAbovePowerResults) {
    open();
    std::string before = text();
    const char *rows[] = {"Analysis of Variance", "Model", "Error", "C. Total"};
    for (const char *r : rows) ASSERT_NE(before.find(r), std::string::npos) << r << before;
    fitStdLsWholeModelItem(report, 1);
    FitPower *p = fitPowerFindLast(fitRec()->cleanup);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(fitPowerCompute(p, 1), 0);
    std::string after = text();
    ASSERT_NE(after.find("Power"), std::string::npos) << after;
    size_t anova = before.find("Analysis of Variance"), end = before.find("C. Total", anova);
    size_t eol = before.find('\n', end);
    std::string table = before.substr(anova, eol - anova);
    EXPECT_NE(after.find(table), std::string::npos) << "before:\n" << table << "\nafter:\n" << after;
}

}  // namespace

static std::string pstr(const unsigned char *s) { return s ? std::string((const char *)s + 1, s[0]) : std::string(); }

// The plot draws one curve of power over N per alpha, sigma and delta (the
// tables' rows, checked against R); parts of one value stand once under the
// plot, the others label their curves at (first N + 1, first power).
TEST_F(PowerPanel, PowerPlotCurvesAndLabels) {
    show();
    std::map<std::string, std::vector<double>> r = Tsv("power_details_refs.tsv").refs();
    double *a = p->ranges[fitPowerAlpha], *n = p->ranges[fitPowerN];
    a[1] = 0.01, a[2] = 0.04;
    n[0] = 10, n[1] = 30, n[2] = 10;
    ASSERT_EQ(fitPowerCompute(p, 1), 0);
    ASSERT_EQ(fitPowerPlot(p), 0);
    ASSERT_EQ(p->curveCount, 2);
    EXPECT_EQ(pstr(p->sharedLabel), "Sigma=2,Delta=1");
    const char *own[2] = {"Alpha=0.01", "Alpha=0.05"};
    ASSERT_EQ(p->labels.count, -2);
    for (int32_t k = 0; k < 2; k++) {
        EXPECT_EQ(pstr(p->labels.strings[k]), own[k]);
        EXPECT_EQ(p->labels.x[k], 11);
        char key[40];
        snprintf(key, sizeof key, "power_%s_10", k == 0 ? "0.01" : "0.05");
        EXPECT_NEAR(p->labels.y[k], r.at(key)[0], 1e-7) << key;
    }
    EXPECT_EQ(p->nAxis->dlgFlags & 2, 2);
    EXPECT_LE(p->nAxis->orig, 10);
    EXPECT_GE(p->nAxis->orig + p->nAxis->width, 30);
    EXPECT_EQ(p->powerAxis->orig, 0);
    EXPECT_EQ(p->powerAxis->width, 1);
    EXPECT_EQ(p->powerAxis->nbin, 5);
    EXPECT_EQ(fitPowerPlot(p), 2);  // once per table
    std::string s = text();
    EXPECT_NE(s.find("Power Plot"), std::string::npos) << s;
}

// One curve: every part under the plot and no curve labels; a table without
// power rows has nothing to plot.
TEST_F(PowerPanel, PowerPlotOneCurveAndNoTable) {
    show();
    ASSERT_EQ(fitPowerCompute(p, 1), 0);
    ASSERT_EQ(fitPowerPlot(p), 0);
    EXPECT_EQ(p->curveCount, 1);
    EXPECT_EQ(pstr(p->sharedLabel), "Alpha=0.05,Sigma=2,Delta=1");
    EXPECT_EQ(p->labels.count, 0);
    ASSERT_EQ(fitPowerDialog(&report->doc, report->wholeModelPage, PSTR("Test"), 20, 2, 68, 17, 2, 0, &list), 0);
    p = fitPowerFindLast(list);
    p->options[0] = 0, p->options[1] = 1;
    ASSERT_EQ(fitPowerCompute(p, 1), 0);
    EXPECT_EQ(fitPowerPlot(p), 2);
}

// Two parts of several values: both stand on each curve, in loop order
// (alpha outermost, then delta), each curve through its own N rows.
TEST_F(PowerPanel, PowerPlotLabelsOfTwoVaryingParts) {
    show();
    double *a = p->ranges[fitPowerAlpha], *d = p->ranges[fitPowerDelta], *n = p->ranges[fitPowerN];
    a[1] = 0.01, a[2] = 0.04;
    d[0] = 1, d[1] = 2, d[2] = 1;
    n[0] = 10, n[1] = 20, n[2] = 10;
    ASSERT_EQ(fitPowerCompute(p, 1), 0);
    ASSERT_EQ(p->powerRows, 8);
    ASSERT_EQ(fitPowerPlot(p), 0);
    EXPECT_EQ(pstr(p->sharedLabel), "Sigma=2");
    const char *want[4] = {"Alpha=0.01,Delta=1", "Alpha=0.01,Delta=2", "Alpha=0.05,Delta=1", "Alpha=0.05,Delta=2"};
    ASSERT_EQ(p->labels.count, -4);
    for (int32_t k = 0; k < 4; k++) {
        EXPECT_EQ(pstr(p->labels.strings[k]), want[k]);
        EXPECT_EQ(p->labels.x[k], 11);
        EXPECT_EQ(p->labels.y[k], p->power[4 * 8 + 2 * k]);
    }
}
