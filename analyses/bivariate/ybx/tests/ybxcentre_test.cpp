// Fit Y by X's bivariate figures where the data sit far from zero: NIST's
// linear regression sets through Fit Line and Fit Polynomial (certified
// values in the data files' headers, kept with the engine's tests), and the
// figures of every bivariate fit kept when X and Y are shifted by 1e6 or
// 1e8 or scaled by 1e-8 or 1e8 (at least 7 significant digits at 1e6 and
// under scaling, 6 at 1e8; means and intercepts move as the shift says).
#include <cmath>
#include <limits>

#include "analyses/bivariate/services.h"
#include "analyses/bivariate/ybx/ybx.h"
#include "analyses/univariate/multivariate/tests/mvfixture.h"
#include "fit/core/engine/tests/nistreg.h"
#include "fit/personalities/logistic/logistic.h"
#include "foundation/alerts.h"
#include "foundation/numtext.h"
#include "kit/testdriver.h"

using namespace mvtest;
using namespace nisttest;

namespace {

// Significant digits that a agrees with b (15 when equal).
double digits(double a, double b) {
    if (a == b) return 15;
    double d = std::fabs(a - b) / (b != 0 ? std::fabs(b) : 1);
    return d > 0 ? -std::log10(d) : 15;
}

std::vector<std::string> gAlerts;

struct Centre : Mv {
    YbyXReport *rep = nullptr;
    void SetUp() override {
        Mv::SetUp();
        // Every alert is acknowledged and its text kept: none is expected.
        gAlerts.clear();
        TDSetModalHook([](const char *kind) {
            if (std::strcmp(kind, "alert") != 0) return;
            gAlerts.push_back(std::string((const char *)alertLast()->text[0] + 1, alertLast()->text[0][0]));
            TDAnswer("alert", 1);
        });
    }
    void TearDown() override {
        close();
        TDSetModalHook(nullptr);
        EXPECT_TRUE(gAlerts.empty()) << gAlerts.front();
        Mv::TearDown();
    }
    void close() {
        if (rep) docClose(&rep->doc.window->header, 0), rep = nullptr;
        drop();
    }
    PairII *bivariate(const std::vector<double> &x, const std::vector<double> &y) {
        close();
        table(TabData{{"x", "y"}, {x, y}});
        SmdRoles roles{};
        roles.yCount = 1, roles.yList = &vars[1];
        roles.xCount = 1, roles.xList = &vars[0];
        int32_t before = docCount(), out = 0;
        EXPECT_EQ(ybxStart(t, &roles, &out), 0);
        if (docCount() > before) rep = reinterpret_cast<YbyXReport *>(docLast());
        return rep ? static_cast<PairII *>(rep->pairs[0]) : nullptr;
    }
};

// ---- NIST StRD linear regression --------------------------------------------------------

// Fit Model's engine holds Norris to 10 digits, Pontius to 8 and Wampler
// to 6 (its own NIST test). Fitting the powers of a centred and scaled X,
// Fit Y by X holds the estimates to 12, 11 and 8 (11 for Wampler2), and
// the residual SD and standard errors to 10, 9 and 9: those come from the
// swept crossproducts, whose error sum of squares loses as many digits as
// R square is near 1. Wampler1 and 2 are exact fits, whose residual SD and
// standard errors are 0 (held to a millionth of Y's mean, as Fit Model's
// test holds them).
TEST_F(Centre, NistLinearSetsThroughFitLineAndPolynomial) {
    struct Case {
        const char *file;
        int32_t degree;
        double estDigits, sdDigits;
    } cases[] = {{"Norris.dat", 1, 12, 10},  {"Pontius.dat", 2, 11, 9}, {"Wampler1.dat", 5, 8, 0},
                 {"Wampler2.dat", 5, 11, 0}, {"Wampler3.dat", 5, 8, 9}, {"Wampler4.dat", 5, 8, 9},
                 {"Wampler5.dat", 5, 8, 9}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        Nist n = readNist(c.file);
        ASSERT_EQ(n.est.size(), size_t(c.degree + 1));
        std::vector<double> x, y;
        for (auto &r : n.data) y.push_back(r[0]), x.push_back(r[1]);
        PairII *p = bivariate(x, y);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(fitCurvePoly(rep, p, c.degree, PSTR("")), 0);
        const FitSummary &s = reinterpret_cast<FitCurvePoly *>(p->fits)->fit.summary;
        EXPECT_EQ(s.dfError, int32_t(n.data.size()) - c.degree - 1);
        for (int32_t j = 0; j <= c.degree; j++) {
            SCOPED_TRACE(j);
            EXPECT_GE(digits(s.est[j], n.est[size_t(j)]), c.estDigits) << s.est[j];
            if (n.sd[size_t(j)] == 0) EXPECT_LT(s.se[j], 1e-6 * std::fabs(s.yMean));
            else EXPECT_GE(digits(s.se[j], n.sd[size_t(j)]), c.sdDigits) << s.se[j];
        }
        if (n.rsd == 0) EXPECT_LT(s.rmse, 1e-6 * std::fabs(s.yMean));
        else EXPECT_GE(digits(s.rmse, n.rsd), c.sdDigits) << s.rmse;
        EXPECT_GE(digits(s.rsquare, n.rsq), std::max(c.sdDigits, 9.0)) << s.rsquare;
    }
}

// ---- shifted and scaled data ------------------------------------------------------------

// A figure and how it follows X and Y taken to x k + a and y k + a.
struct Figure {
    const char *name;
    double value;
    int32_t power;  // the figure times k^power
    double location;  // plus a times this
};

struct Move {
    double a, k, digits;
};

std::vector<Figure> bivariateFigures(Centre &t, const std::vector<double> &x, const std::vector<double> &y,
                                     const Move &m) {
    std::vector<Figure> out;
    std::vector<double> xs = x, ys = y;
    for (double &v : xs) v = v * m.k + m.a;
    for (double &v : ys) v = v * m.k + m.a;
    PairII *p = t.bivariate(xs, ys);
    if (!p) return out;
    EXPECT_EQ(fitCurveMean(t.rep, p, PSTR("")), 0);
    const double *mean = reinterpret_cast<FitCurveMean *>(p->fits)->stats;
    out.push_back({"mean of Y", mean[0], 1, 1});
    out.push_back({"std dev of Y", mean[1], 1, 0});
    out.push_back({"SSE about the mean", mean[3], 2, 0});
    for (int32_t d = 1; d <= 3; d++) {
        EXPECT_EQ(fitCurvePoly(t.rep, p, d, PSTR("")), 0);
        FitCurvePoly *f = reinterpret_cast<FitCurvePoly *>(p->fits);
        const FitSummary &s = f->fit.summary;
        out.push_back({"R square", s.rsquare, 0, 0});
        out.push_back({"RMSE", s.rmse, 1, 0});
        out.push_back({"SS model", s.ssModel, 2, 0});
        out.push_back({"SS error", s.ssError, 2, 0});
        out.push_back({"F ratio", s.fRatio, 0, 0});
        out.push_back({"top coefficient", s.est[d], 1 - d, 0});
        out.push_back({"its std error", s.se[d], 1 - d, 0});
        out.push_back({"its t ratio", s.tRatio[d], 0, 0});
        if (d == 1) out.push_back({"intercept", s.est[0], 1, 1 - s.est[1]});
        double v[5];
        fitCurvePolyValues(f, 10 * m.k + m.a, v);
        out.push_back({"predicted at 10", v[0], 1, 1});
        out.push_back({"upper mean limit at 10", v[1], 1, 1});
        out.push_back({"lower individual limit at 10", v[4], 1, 1});
        EXPECT_EQ(fitCurvePolyPredict(p, f), 0);
        out.push_back({"residual of row 3", f->fit.leverage.resid[3], 1, 0});
    }
    // The spline's penalty has X's units: its figures keep only under shifts.
    if (m.k == 1) {
        EXPECT_EQ(fitCurveSpline(t.rep, p, 10, PSTR("")), 0);
        FitCurveSpline *f = reinterpret_cast<FitCurveSpline *>(p->fits);
        out.push_back({"spline R square", f->rsquare, 0, 0});
        out.push_back({"spline SSE", f->sse, 0, 0});
    }
    EXPECT_EQ(fitCurveEllipse(t.rep, p, 0.95, PSTR("")), 0);
    const double *e = reinterpret_cast<FitCurveEllipse *>(p->fits)->stats;
    out.push_back({"ellipse mean X", e[0], 1, 1});
    out.push_back({"ellipse std dev X", e[2], 1, 0});
    out.push_back({"ellipse std dev Y", e[3], 1, 0});
    out.push_back({"correlation", e[4], 0, 0});
    EXPECT_EQ(fitCurveTTest(t.rep, p, PSTR("")), 0);
    const double *pt = reinterpret_cast<FitCurveTTest *>(p->fits)->stats;
    out.push_back({"paired mean difference", pt[0], 1, 0});
    out.push_back({"paired std error", pt[1], 1, 0});
    out.push_back({"paired t ratio", pt[2], 0, 0});
    EXPECT_EQ(fitCurveDen(t.rep, p, PSTR("")), 0);
    const FitCurveDen *k = reinterpret_cast<FitCurveDen *>(p->fits);
    out.push_back({"kernel bandwidth X", k->bandwidth[0], 1, 0});
    out.push_back({"kernel bandwidth Y", k->bandwidth[1], 1, 0});
    return out;
}

TEST_F(Centre, BivariateFiguresKeepTheirDigitsShiftedAndScaled) {
    // A curved, noisy response on X from 1 to 30 with uneven steps.
    std::vector<double> x, y;
    for (int32_t i = 1; i <= 30; i++) {
        double xi = i + 0.37 * std::sin(i);
        x.push_back(xi), y.push_back(2 + 0.5 * xi + 0.05 * xi * xi - 0.001 * xi * xi * xi + std::sin(3.0 * i));
    }
    std::vector<Figure> base = bivariateFigures(*this, x, y, Move{0, 1, 0});
    ASSERT_FALSE(base.empty());
    for (const Move &m : {Move{1e6, 1, 7}, Move{1e8, 1, 6}, Move{0, 1e-8, 7}, Move{0, 1e8, 7}}) {
        SCOPED_TRACE(testing::Message() << "shift " << m.a << " scale " << m.k);
        std::vector<Figure> moved = bivariateFigures(*this, x, y, m);
        size_t n = m.k == 1 ? base.size() : base.size() - 2;  // no spline when scaled
        ASSERT_EQ(moved.size(), n);
        for (size_t i = 0, j = 0; i < base.size(); i++) {
            const Figure &b = base[i];
            if (m.k != 1 && std::strncmp(b.name, "spline", 6) == 0) continue;
            const Figure &g = moved[j++];
            ASSERT_STREQ(g.name, b.name);
            double want = b.value * std::pow(m.k, b.power) + m.a * b.location;
            // A figure that lands near zero after the move is judged against its parts.
            double scale = std::fmax(std::fabs(want), std::fabs(m.a * b.location));
            double got = std::fabs(g.value - want) / (scale > 0 ? scale : 1);
            EXPECT_GE(got > 0 ? -std::log10(got) : 15, m.digits) << b.name << ": " << g.value << " for " << want;
        }
    }
}

// Fit Y by X's logistic fit of a two-level and a three-level Y on X, the
// X shifted or scaled: the likelihoods and tests do not move, the slope
// goes with 1 / k, and the intercept takes the slope times the shift.
std::vector<Figure> logisticFigures(Centre &t, int32_t levels, const Move &m) {
    std::vector<Figure> out;
    std::vector<double> xs, ys;
    for (int32_t i = 1; i <= 40; i++) {
        double x = i + 0.3 * std::sin(i), eta = 0.25 * (x - 20) + 1.5 * std::sin(2.0 * i);
        xs.push_back(x * m.k + m.a);
        ys.push_back(levels == 2 ? (eta > 0 ? 2 : 1) : eta < -1 ? 1 : eta < 1.5 ? 2 : 3);
    }
    t.close();
    t.table(TabData{{"x", "y"}, {xs, ys}});
    smdVarSetModelType(t.t, t.vars[1], levels == 2 ? 2 : 1);
    SmdRoles roles{};
    roles.yCount = 1, roles.yList = &t.vars[1];
    roles.xCount = 1, roles.xList = &t.vars[0];
    int32_t before = docCount(), rc = 0;
    EXPECT_EQ(ybxStart(t.t, &roles, &rc), 0);
    if (docCount() == before) return out;
    t.rep = reinterpret_cast<YbyXReport *>(docLast());
    const FITN *f = static_cast<PairNI *>(t.rep->pairs[0])->fit;
    if (!f) return out;
    const FitSummary &s = f->fit.summary;
    out.push_back({"-LogLikelihood of the model", s.ssModel, 0, 0});
    out.push_back({"-LogLikelihood full", s.ssError, 0, 0});
    out.push_back({"whole-model chi square", s.fRatio, 0, 0});
    out.push_back({"R square (U)", s.rsquare, 0, 0});
    // The nominal fit: intercept then slope a level; the ordinal: the intercepts, then one slope.
    int32_t n = f->fit.nx, slope = levels == 2 ? 1 : n - 1;
    for (int32_t i = 0; i < n; i++) {
        bool isSlope = levels == 2 ? i % 2 == 1 : i == n - 1;
        double b = s.est[slope];
        out.push_back({isSlope ? "slope" : "intercept", s.est[i], isSlope ? -1 : 0, 0});
        // Shifts enter the intercepts as slope times shift: carried in location with k = 1.
        if (!isSlope) out.back().location = -b;
        out.push_back({isSlope ? "slope std error" : "intercept chi square", isSlope ? s.se[i] : s.tRatio[i],
                       isSlope ? -1 : 0, 0});
        if (!isSlope) out.back().value = std::numeric_limits<double>::quiet_NaN();  // its chi square moves with the shift
        out.push_back({"its chi square", isSlope ? s.tRatio[i] : std::numeric_limits<double>::quiet_NaN(), 0, 0});
    }
    return out;
}

TEST_F(Centre, LogisticFiguresKeepTheirDigitsWithXShiftedAndScaled) {
    for (int32_t levels : {2, 3}) {
        SCOPED_TRACE(levels);
        std::vector<Figure> base = logisticFigures(*this, levels, Move{0, 1, 0});
        ASSERT_FALSE(base.empty());
        for (const Move &m : {Move{1e6, 1, 7}, Move{1e8, 1, 6}, Move{0, 1e-8, 7}, Move{0, 1e8, 7}}) {
            SCOPED_TRACE(testing::Message() << "shift " << m.a << " scale " << m.k);
            std::vector<Figure> moved = logisticFigures(*this, levels, m);
            ASSERT_EQ(moved.size(), base.size());
            for (size_t i = 0; i < base.size(); i++) {
                const Figure &b = base[i], &g = moved[i];
                if (std::isnan(b.value)) continue;
                double want = b.value * std::pow(m.k, b.power) + m.a * b.location;
                double scale = std::fmax(std::fabs(want), std::fabs(m.a * b.location));
                double err = std::fabs(g.value - want) / (scale > 0 ? scale : 1);
                EXPECT_GE(err > 0 ? -std::log10(err) : 15, m.digits) << b.name << ": " << g.value << " for " << want;
            }
        }
    }
}

// The two-level pair's estimates and standard errors, intercept and slope,
// on X itself and on X shifted by 1e8 (days since 1904 as seconds are
// larger still): R's glm(vs ~ mpg, binomial, data = mtcars), whose
// coefficients are the negatives of these (it models the second level).
TEST_F(Centre, TwoLevelLogisticMatchesGlmOnXShifted) {
    const std::vector<double> mpg = {21,   21,   22.8, 21.4, 18.7, 18.1, 14.3, 24.4, 22.8, 19.2, 17.8,
                                     16.4, 17.3, 15.2, 10.4, 10.4, 14.7, 32.4, 30.4, 33.9, 21.5, 15.5,
                                     15.2, 13.3, 19.2, 27.3, 26,   30.4, 15.8, 19.7, 15,   21.4};
    const std::vector<double> vs = {0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0,
                                    0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1};
    // coef(g); sqrt(diag(vcov(g))); vcov(g)[1, 2]
    const double est[2] = {8.83307257679205726, -0.43041352026265856}, se[2] = {3.16227409119389513, 0.15842196958701851};
    const double cov = -0.494861007233638295;
    for (double shift : {0.0, 1e8}) {
        SCOPED_TRACE(shift);
        std::vector<double> x = mpg;
        for (double &v : x) v += shift;
        close();
        table(TabData{{"mpg", "vs"}, {x, vs}});
        smdVarSetModelType(t, vars[1], 2);
        SmdRoles roles{};
        roles.yCount = 1, roles.yList = &vars[1];
        roles.xCount = 1, roles.xList = &vars[0];
        int32_t before = docCount(), out = 0;
        ASSERT_EQ(ybxStart(t, &roles, &out), 0);
        ASSERT_GT(docCount(), before);
        rep = reinterpret_cast<YbyXReport *>(docLast());
        const FitSummary &s = static_cast<PairNI *>(rep->pairs[0])->fit->fit.summary;
        // The intercept on the shifted X is the intercept less the slope times the shift.
        double b0 = est[0] - est[1] * shift, v0 = se[0] * se[0] - 2 * shift * cov + shift * shift * se[1] * se[1];
        EXPECT_GE(digits(s.est[0], b0), 7) << s.est[0];
        EXPECT_GE(digits(s.est[1], est[1]), 7) << s.est[1];
        EXPECT_GE(digits(s.se[0], std::sqrt(v0)), 7) << s.se[0];
        EXPECT_GE(digits(s.se[1], se[1]), 7) << s.se[1];
    }
}

// A quartic in calendar years: Lake Huron's level by year, 1875 to 1972
// (R's LakeHuron). The powers of the years reach 1.4e13 and cancel in
// their crossproducts; the fit holds exact least squares (the normal
// equations solved in Python's fractions on the stored doubles) to 12
// digits in every coefficient and 14 in R square and the error sum of
// squares.
TEST_F(Centre, QuarticOnCalendarYearsHoldsExactLeastSquares) {
    const std::vector<double> level = {
        580.38, 581.86, 580.97, 580.8, 579.79, 580.39, 580.42, 580.82, 581.4, 581.32, 581.44,
        581.68, 581.17, 580.53, 580.01, 579.91, 579.14, 579.16, 579.55, 579.67, 578.44, 578.24,
        579.1, 579.09, 579.35, 578.82, 579.32, 579.01, 579.0, 579.8, 579.83, 579.72, 579.89, 580.01,
        579.37, 578.69, 578.19, 578.67, 579.55, 578.92, 578.09, 579.37, 580.13, 580.14, 579.51,
        579.24, 578.66, 578.86, 578.05, 577.79, 576.75, 576.75, 577.82, 578.64, 580.58, 579.48,
        577.38, 576.9, 576.94, 576.24, 576.84, 576.85, 576.9, 577.79, 578.18, 577.51, 577.23,
        578.42, 579.61, 579.05, 579.26, 579.22, 579.38, 579.1, 577.95, 578.12, 579.75, 580.85,
        580.41, 579.96, 579.61, 578.76, 578.18, 577.21, 577.13, 579.1, 578.25, 577.91, 576.89,
        575.96, 576.8, 577.68, 578.38, 578.52, 579.74, 579.31, 579.89, 579.96};
    std::vector<double> year;
    for (size_t i = 0; i < level.size(); i++) year.push_back(1875.0 + double(i));
    const double est[5] = {-1128523.4147479746, 2350.4943764932341, -1.8340320075878129, 0.00063572208675782512,
                           -8.2595952174473519e-08};
    const double rsq = 0.40909089983287944, sse = 99.613900447521573;
    PairII *p = bivariate(year, level);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(fitCurvePoly(rep, p, 4, PSTR("")), 0);
    const FitSummary &s = reinterpret_cast<FitCurvePoly *>(p->fits)->fit.summary;
    for (int32_t j = 0; j <= 4; j++) EXPECT_GE(digits(s.est[j], est[j]), 12) << j << ": " << s.est[j];
    EXPECT_GE(digits(s.rsquare, rsq), 14) << s.rsquare;
    EXPECT_GE(digits(s.ssError, sse), 14) << s.ssError;
}

}  // namespace
