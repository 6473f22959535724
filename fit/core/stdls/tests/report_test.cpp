// The Fit Model driver and the Standard Least Squares report: a run on the
// warpbreaks layout opens a report whose copied text carries R's numbers
// (references in data/, copied from ../../engine/tests/data, made by make_refs.R there), the
// sequential tests and correlation of estimates options add their tables,
// and refused runs leave no window behind.
#include <gtest/gtest.h>

#include "fit/core/engine/tests/fitfixture.h"
#include "foundation/alerts.h"
#include "kit/testdriver.h"
#include "shell/docs.h"
#include "shell/winobj.h"

using namespace fittest;

namespace {

// The number after label on the first line holding label, or NaN.
double after(const std::string &text, const std::string &label, int skip = 0) {
    size_t at = text.find(label);
    if (at == std::string::npos) return NAN;
    std::istringstream s(text.substr(at + label.size()));
    std::string w;
    for (int i = 0; i <= skip; i++)
        if (!(s >> w)) return NAN;
    try {
        return std::stod(w);
    } catch (...) {
        return NAN;
    }
}

struct Report : Fit {
    FitReport *report = nullptr;
    std::map<std::string, std::vector<double>> ref;
    SmdVar *breaks = nullptr;
    void SetUp() override {
        Fit::SetUp();
        if (!winClassOfKind(winKindReport)) winRegisterReport();
        Tsv d("warpbreaks.tsv");
        std::vector<std::string> w, tn;
        for (auto &r : d.rows) w.push_back(r[d.col("wool")]), tn.push_back(r[d.col("tension")]);
        breaks = numbers("breaks", d.num("breaks"));
        SmdVar *wool = levels("wool", w), *tension = levels("tension", tn);
        term({wool});
        term({tension});
        term({wool, tension});
        ref = Tsv("warpbreaks_refs.tsv").refs();
        modelOf(breaks);
    }
    void TearDown() override {
        if (report) docClose(&report->doc.window->header, 0);
        Fit::TearDown();
    }
    std::string text() { return copyText(report->doc.root); }
};

TEST_F(Report, WarpbreaksReportShowsRsNumbers) {
    int32_t before = docCount();
    ASSERT_EQ(fitInitialize(&model, t, nullptr, &report), 0);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(docCount(), before + 1);
    std::string s = text();
    EXPECT_NEAR(after(s, "RSquare"), ref["rsq"][0], 1e-6) << s;
    EXPECT_NEAR(after(s, "Root Mean Square Error"), ref["sigma"][0], 1e-5);
    EXPECT_NE(s.find("Effect Tests"), std::string::npos);
    EXPECT_NE(s.find("wool*tension"), std::string::npos);
    EXPECT_NE(s.find("Least Squares Means"), std::string::npos);
}

TEST_F(Report, SequentialTestsAndCorrelationsAddTheirTables) {
    ASSERT_EQ(fitInitialize(&model, t, nullptr, &report), 0);
    fitStdLsOptions(&report->doc, 21050, 12, 3, 0);
    fitStdLsOptions(&report->doc, 21050, 15, 3, 0);
    std::string s = text();
    size_t seq = s.find("Sequential (Type 1) Tests");
    ASSERT_NE(seq, std::string::npos) << s;
    std::string part = s.substr(seq);
    EXPECT_NEAR(after(part, "wool", 2), ref["seqSS"][0], 1e-4 * ref["seqSS"][0]) << part;
    EXPECT_NEAR(after(part, "tension", 2), ref["seqSS"][1], 1e-4 * ref["seqSS"][1]);
    ASSERT_NE(s.find("Correlation of Estimates"), std::string::npos);
    FitRecord *fit = (FitRecord *)report->personality;
    ASSERT_NE(fit->summary.corrb, nullptr);
    const std::vector<double> &corr = ref["corr"];  // R's lower triangle by columns
    std::vector<double> byRows;
    for (int i = 0, k = 0; i < 6; i++)
        for (int j = 0; j <= i; j++, k++) byRows.push_back(fit->summary.corrb[k]);
    for (int j = 0, k = 0; j < 6; j++)
        for (int i = j; i < 6; i++, k++) EXPECT_NEAR(fit->summary.corrb[i * (i + 1) / 2 + j], corr[k], 1e-12);
    // Choosing an option again hides its table.
    fitStdLsOptions(&report->doc, 21050, 12, 3, 0);
    EXPECT_EQ(text().find("Sequential (Type 1) Tests"), std::string::npos);
}

TEST_F(Report, RefusedRunsOpenNoWindow) {
    int32_t before = docCount();
    terms.push_back(terms[0]);
    terms.back().columns[0] = breaks;  // the Y inside an effect
    model.termCount = int32_t(terms.size());
    model.terms = terms.data();
    TDAnswer("alert", 1);
    EXPECT_EQ(fitInitialize(&model, t, nullptr, &report), 1);
    TDReset();
    EXPECT_EQ(report, nullptr);
    EXPECT_EQ(docCount(), before);
}

}  // namespace

namespace {

// Without a model the roles make one: main effects of the Xs, and the Ys
// choose the personality.
TEST_F(Report, RolesMakeTheModel) {
    SmdVar *xs[2] = {smdFindVar(t, PSTR("wool")), smdFindVar(t, PSTR("tension"))};
    SmdRoles roles{};
    roles.xCount = 2, roles.xList = xs, roles.yCount = 1, roles.yList = &breaks;
    ASSERT_EQ(fitInitialize(nullptr, t, &roles, &report), 0);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->run.model.xEffectCount, 3);
    FitRecord *fit = (FitRecord *)report->personality;
    EXPECT_EQ(fit->summary.dfModel, 3);
    MdlModel m{};
    SmdVar *mixed[2] = {breaks, xs[0]};
    roles.yCount = 2, roles.yList = mixed;
    TDAnswer("alert", 1);
    EXPECT_EQ(mdlModelFromRoles(&roles, t, &m), 2);
    TDReset();
    roles.yCount = 0;
    FitReport *none = nullptr;
    EXPECT_EQ(fitInitialize(nullptr, t, &roles, &none), 0);
    EXPECT_EQ(none, nullptr);
}

}  // namespace

namespace {

// PRESS from the whole-model pop-up, shown once asked for, as R computes it.
TEST_F(Report, PressLineShowsTheLeveragesSum) {
    ASSERT_EQ(fitInitialize(&model, t, nullptr, &report), 0);
    EXPECT_EQ(text().find("Press "), std::string::npos);
    fitStdLsWholeModelItem(report, 2);
    FitRecord *fit = (FitRecord *)report->personality;
    ASSERT_NE(fit->leverage.h, nullptr);
    std::string s = text();
    double shown = after(s, "Press ");
    EXPECT_NEAR(shown, fit->leverage.press, 1e-6 * fit->leverage.press) << s;
    EXPECT_NEAR(fit->leverage.press, ref["press"][0], 1e-9 * ref["press"][0]);
}

}  // namespace

namespace {

// A run refused inside the personality (no row with a positive weight)
// shows its message and the run's, and closes the window it opened.
TEST_F(Report, FailedRunClosesItsWindow) {
    std::vector<double> w(49, 0.0);
    model.weight = numbers("w", w);
    int32_t before = docCount(), alerts = alertLast()->count;
    for (int i = 0; i < 3; i++) TDAnswer("alert", 1);
    EXPECT_EQ(fitInitialize(&model, t, nullptr, &report), 2);
    TDReset();
    EXPECT_EQ(report, nullptr);
    EXPECT_EQ(docCount(), before);
    EXPECT_EQ(alertLast()->count, alerts + 2);
}

}  // namespace

// Degrees of freedom of six digits (a line through 100,002 rows: 1 for the
// model, 100,000 for error, 100,001 in all) show whole in the analysis of
// variance, not cut to "...".
TEST_F(Report, SixDigitDegreesOfFreedomShowWhole) {
    reset();
    std::vector<double> x(100002), y(100002);
    for (size_t i = 0; i < x.size(); i++) x[i] = double(i % 1000), y[i] = double(i % 7) + 0.5 * x[i];
    SmdVar *yv = numbers("y", y), *xv = numbers("x", x);
    term({xv});
    modelOf(yv);
    ASSERT_EQ(fitInitialize(&model, t, nullptr, &report), 0);
    std::string s = text();
    size_t aov = s.find("Analysis of Variance");
    ASSERT_NE(aov, std::string::npos) << s;
    std::string part = s.substr(aov, 400);
    EXPECT_EQ(after(part, "Error"), 100000) << part;
    EXPECT_EQ(after(part, "C. Total"), 100001) << part;
    EXPECT_EQ(part.find("..."), std::string::npos) << part;
}

// Cell means exactly on the line: lack of fit is 0 by hand (R gives F 0,
// p 1 for anova(lm(y ~ x), lm(y ~ factor(x)))), but the difference of the
// error and pure-error sums can round below 0; it is 0, not an F below 0
// whose p would read -1.
TEST_F(Report, LackOfFitOfAnExactLineIsZero) {
    for (int trial : {4, 8, 14, 22, 24, 26, 30}) {
        SCOPED_TRACE(trial);
        reset();
        double c = 0.1 + 0.37 * trial, d = 0.3 + 0.013 * trial, e = 0.1 * (trial % 7 + 1);
        std::vector<double> x, y;
        for (int i = 1; i <= 4; i++)
            for (double side : {-1.0, 1.0}) x.push_back(0.1 * i), y.push_back(c + d * 0.1 * i + side * e);
        SmdVar *yv = numbers("y", y), *xv = numbers("x", x);
        term({xv});
        modelOf(yv);
        ASSERT_EQ(fitInitialize(&model, t, nullptr, &report), 0);
        const FitSummary &s = ((FitRecord *)report->personality)->summary;
        EXPECT_EQ(s.dfLof, 2);
        EXPECT_EQ(s.dfPure, 4);
        EXPECT_GE(s.ssLof, 0);
        EXPECT_NEAR(s.ssLof, 0, 1e-12);
        EXPECT_GE(s.fLof, 0);
        EXPECT_NEAR(s.probLof, 1, 1e-9);
        docClose(&report->doc.window->header, 0), report = nullptr;
    }
}

// A mixture's components add up to 1, so without an intercept the constant
// is a combination of them: that is the model's own constraint, not a
// singularity, and no empty "Intercept =" relation is shown. With the
// intercept, the third component is aliased and its relation is shown.
TEST_F(Report, MixtureWithoutInterceptShowsNoEmptyRelation) {
    // The {3, 2} simplex lattice and its centroid.
    const double lattice[7][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {.5, .5, 0}, {.5, 0, .5}, {0, .5, .5},
                                  {1. / 3, 1. / 3, 1. / 3}};
    for (int noInt : {1, 0}) {
        SCOPED_TRACE(noInt);
        if (report) docClose(&report->doc.window->header, 0), report = nullptr;
        reset();
        std::vector<double> a, b, c, y;
        for (int r = 0; r < 7; r++) {
            a.push_back(lattice[r][0]), b.push_back(lattice[r][1]), c.push_back(lattice[r][2]);
            y.push_back(3 * lattice[r][0] + 5 * lattice[r][1] + 2 * lattice[r][2] + 0.1 * (r % 3));
        }
        SmdVar *yv = numbers("Y", y), *x1 = numbers("X1", a), *x2 = numbers("X2", b), *x3 = numbers("X3", c);
        term({x1});
        term({x2});
        term({x3});
        modelOf(yv, noInt ? mdlOptNoIntercept : 0);
        ASSERT_EQ(fitInitialize(&model, t, nullptr, &report), 0);
        dspRevealSetOpenAll(report->doc.root, 1);  // the relations' outline opens closed
        std::string s = text();
        if (noInt) {
            EXPECT_EQ(s.find("Singularity Details"), std::string::npos) << s;
            EXPECT_EQ(s.find("Intercept ="), std::string::npos) << s;
        } else {
            size_t at = s.find("Singularity Details");
            ASSERT_NE(at, std::string::npos) << s;
            std::string rel = s.substr(at);
            for (const char *name : {"Intercept", "X1", "X2", "X3"}) EXPECT_NE(rel.find(name), std::string::npos) << rel;
        }
    }
}
