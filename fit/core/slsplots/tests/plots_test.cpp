// The leverage, residual and whole-model plots, inverse prediction,
// profile plots and contour tracing, against R (make_refs.R) and NumPy
// (make_contour.py); references in data/.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "display/plotleaf.h"
#include "fit/core/engine/tests/fitfixture.h"
#include "foundation/alerts.h"
#include "foundation/tbutil.h"
#include "kit/testdriver.h"
#include "kit/types.h"
#include "shell/docs.h"
#include "shell/winobj.h"
#include "table/smdata.h"

using namespace fittest;

namespace {

// The text is a length-prefixed string: p[0] is the byte count and the characters start at p + 1.
std::string lastAlertText() {
    const unsigned char *p = alertLast()->text[0];
    return std::string((const char *)p + 1, p[0]);
}

// The plot leaves of a subtree whose class is the given name.
std::vector<DspNode *> leaves(DspNode *root, const char *cls) {
    std::vector<DspNode *> out;
    // A std::function, because the lambda has to call itself by name.
    std::function<void(DspNode *)> walk = [&](DspNode *n) {
        const unsigned char *name = n->cls ? n->cls->name : nullptr;
        // A node is taken before its children and siblings in order, so the result follows drawing
        // order; the profile tests rely on lines[0] being the first trace.
        if (name && std::string((const char *)name + 1, name[0]) == cls) out.push_back(n);
        for (DspNode *c = n->firstChild; c; c = c->next) walk(c);
    };
    walk(root);
    return out;
}

// Opens a Standard Least Squares report on the fixture's table and gives typed access to its fit,
// plots and effects. The report is closed in TearDown unless the test has closed it and set the
// pointer to null.
struct Plots : Fit {
    FitReport *report = nullptr;
    void SetUp() override {
        Fit::SetUp();
        // Registers the report window class just once, since the registration may remain from an
        // earlier test.
        if (!winClassOfKind(winKindReport)) winRegisterReport();
    }
    void TearDown() override {
        // The report closes before the base fixture takes down the table it was opened on.
        if (report) docClose(&report->doc.window->header, 0);
        Fit::TearDown();
    }
    // One main effect per X column, or the given model's terms.
    void open(std::vector<SmdVar *> xs, SmdVar *y, int32_t options = 0) {
        // Terms added beforehand win over xs, which is how Profile::warp can pass an empty list.
        if (terms.empty())
            for (SmdVar *x : xs) term({x});
        // Kept in a member because model.ys points into this vector after the function returns.
        ys = {y};
        model.table = t, model.options = options, model.personality = fitPersStdLs;
        model.yCount = 1, model.ys = ys.data();
        model.termCount = int32_t(terms.size()), model.terms = terms.data();
        // A failed ASSERT returns from this helper alone; the calling test goes on.
        ASSERT_EQ(fitInitialize(&model, t, nullptr, &report), 0);
        ASSERT_NE(report, nullptr);
    }
    FitRecord *fit() { return (FitRecord *)report->personality; }
    // Null when the model was opened with mdlOptNoPlots, so tests that need plots check it or
    // assume the option is off.
    FitPlots *plots() { return (FitPlots *)report->personality2; }
    // Effect 0 stands before the model's own terms, so in the tests here eff(1) is the first term.
    MdlEffect &eff(int32_t e) { return report->run.model.effects[e]; }
    void cars() {
        Tsv d("cars.tsv");
        SmdVar *speed = numbers("speed", d.num("speed"));
        SmdVar *dist = numbers("dist", d.num("dist"));
        open({speed}, dist);
    }
    std::string name(SmdVar *v) {
        unsigned char *p = smdVarName(v);
        return std::string((const char *)p + 1, p[0]);
    }
};

// ---- leverage, residual and whole-model plots --------------------------------

// One regressor: its leverage plot is the scatterplot, the curves R's band.
TEST_F(Plots, OneRegressorPlotIsTheScatterWithRsBand) {
    cars();
    FitPlots *P = plots();
    ASSERT_NE(P, nullptr);
    // One regressor gives two effects. Its plot is plots[1]; the whole-model plot follows at
    // plots[effectCount] and the residual plot at plots[effectCount + 1].
    ASSERT_EQ(P->effectCount, 2);
    Tsv d("cars.tsv");
    std::vector<double> speed = d.num("speed"), dist = d.num("dist");
    const FitLeverage &l = fit()->leverage;
    for (int r = 0; r < 50; r++) {
        // With no other regressor to adjust for, removing the mean and adding it back restores the
        // raw values.
        EXPECT_NEAR(l.levX[1][r], speed[r], 1e-9);
        EXPECT_NEAR(l.levY[1][r], dist[r], 1e-9);
    }
    FitRegPlot &p = P->plots[1];
    ASSERT_TRUE(p.hasParams);
    Tsv band("cars_band.tsv");
    std::vector<double> x = band.num("x"), lwr = band.num("lwr"), upr = band.num("upr"), f = band.num("fit");
    for (size_t i = 0; i < x.size(); i++) {
        double out[2];
        // Calls the point function at R's own x values, so the formula is checked apart from the
        // sampling of the curves.
        fitConfidenceCurvePoint(x[i], out, p.params, p.x0);
        EXPECT_NEAR(out[0], upr[i], 1e-9) << x[i];
        EXPECT_NEAR(out[1], lwr[i], 1e-9) << x[i];
        EXPECT_NEAR(p.params[3] + p.params[4] * (x[i] - p.x0), f[i], 1e-9);
    }
    // The sampled curves span the x axis, lie on the band, and stay within 30 points.
    ASSERT_GE(p.curveCount, 3);
    // The bound is curveMax in the plot code, which also sizes the sampling buffers there.
    ASSERT_LE(p.curveCount, 30);
    EXPECT_DOUBLE_EQ(p.curveX[0], p.xAxis->saved.orig);
    EXPECT_DOUBLE_EQ(p.curveX[p.curveCount - 1], p.xAxis->saved.orig + p.xAxis->saved.width);
    for (int i = 0; i < p.curveCount; i++) {
        double out[2];
        fitConfidenceCurvePoint(p.curveX[i], out, p.params, p.x0);
        // Exact equality holds because the stored curves came from this same function with the
        // same arguments.
        EXPECT_EQ(out[0], p.curveUpper[i]);
        EXPECT_EQ(out[1], p.curveLower[i]);
        if (i) {
            EXPECT_GT(p.curveX[i], p.curveX[i - 1]);
        }
    }
    // The frame holds markers, reference line, fitted line, two curves and the lines to the fit.
    EXPECT_EQ(leaves(p.frame, "MARKFLEAF").size(), 1u);
    // Four plain lines: the reference, the fitted line, and the upper and lower curves.
    EXPECT_EQ(leaves(p.frame, "LINELEAF").size(), 4u);
    EXPECT_EQ(leaves(p.frame, "LINESFLEAF").size(), 1u);
    // Each row's segment ends on the fitted line.
    for (int r = 0; r < 50; r++) {
        double end = p.params[3] + p.params[4] * (speed[r] - p.x0);
        // Compares axis positions after the same rounding to integers, so no tolerance is needed.
        EXPECT_EQ(p.endPos[r], xyFract(end, p.yAxis->saved.scaleType, p.yAxis->saved.orig, p.yAxis->saved.width));
    }
}

// The residual plot has no fitted line or curves; its lines go to 0.
TEST_F(Plots, ResidualPlotHasMarkersReferenceAndLinesToZero) {
    cars();
    FitPlots *P = plots();
    // The residual plot comes after the whole-model plot, hence the extra 1.
    FitRegPlot &p = P->plots[P->effectCount + 1];
    EXPECT_FALSE(p.hasParams);
    EXPECT_EQ(p.curveCount, 0);
    EXPECT_EQ(p.levelY[0], 0);
    // Without parameters just the reference line remains: no fitted line and no curves.
    EXPECT_EQ(leaves(p.frame, "LINELEAF").size(), 1u);
    int16_t zero = xyFract(0, p.yAxis->saved.scaleType, p.yAxis->saved.orig, p.yAxis->saved.width);
    for (int r = 0; r < 50; r++) EXPECT_EQ(p.endPos[r], zero);
    // The whole-model plot: predicted against actual, its lines to the diagonal.
    FitRegPlot &w = P->plots[P->effectCount];
    ASSERT_TRUE(w.hasParams);
    // Slope 1 makes the fitted line the diagonal, where actual equals predicted; it pivots at the
    // response mean.
    EXPECT_EQ(w.params[4], 1);
    EXPECT_NEAR(w.x0, fit()->summary.yMean, 1e-12);
    EXPECT_NEAR(w.params[0], 1.0 / 50, 1e-12);  // the fit's variance at the means, in units of sigma²
}

// Three regressors: each effect's points are R's added-variable residuals plus the means.
TEST_F(Plots, ContinuousEffectPointsAreAddedVariableResiduals) {
    Tsv d("stackloss.tsv");
    SmdVar *air = numbers("air", d.num("air")), *water = numbers("water", d.num("water"));
    SmdVar *acid = numbers("acid", d.num("acid")), *loss = numbers("loss", d.num("loss"));
    open({air, water, acid}, loss);
    Tsv ref("stackloss_leverage.tsv");
    const char *names[3] = {"air", "water", "acid"};
    const FitLeverage &l = fit()->leverage;
    // Starts at 1 to pass over effect 0, so names[e - 1] matches the term order given to open.
    for (int e = 1; e <= 3; e++) {
        std::vector<double> x = ref.num(std::string(names[e - 1]) + "X"), y = ref.num(std::string(names[e - 1]) + "Y");
        for (int r = 0; r < 21; r++) {
            EXPECT_NEAR(l.levX[e][r], x[r], 1e-9) << names[e - 1] << r;
            EXPECT_NEAR(l.levY[e][r], y[r], 1e-9) << names[e - 1] << r;
        }
        // The axes hold every point.
        const StatAxisSaved &xs = plots()->xax[e].saved, &ys = plots()->yax[e].saved;
        for (int r = 0; r < 21; r++) {
            // A point outside the saved range would have no place inside the frame.
            EXPECT_GE(l.levX[e][r], xs.orig);
            EXPECT_LE(l.levX[e][r], xs.orig + xs.width);
            EXPECT_GE(l.levY[e][r], ys.orig);
            EXPECT_LE(l.levY[e][r], ys.orig + ys.width);
        }
    }
}

// A categorical effect: x is what dropping it changes in the fit, plus the
// mean; the whole model's curves have R's half widths.
TEST_F(Plots, CategoricalEffectPointsAndWholeModelCurvesMatchR) {
    Tsv d("warpbreaks.tsv");
    std::vector<std::string> wool, tension;
    for (auto &row : d.rows) wool.push_back(row[d.col("wool")]), tension.push_back(row[d.col("tension")]);
    SmdVar *w = levels("wool", wool), *tn = levels("tension", tension);
    SmdVar *br = numbers("breaks", d.num("breaks"));
    open({w, tn}, br);
    Tsv ref("warp_leverage.tsv");
    std::vector<double> x = ref.num("x"), y = ref.num("y");
    const FitLeverage &l = fit()->leverage;
    for (int r = 0; r < 49; r++) {
        // Effect 2 is tension, the second term, so x and y are adjusted for wool.
        EXPECT_NEAR(l.levX[2][r], x[r], 1e-9) << r;
        EXPECT_NEAR(l.levY[2][r], y[r], 1e-9) << r;
    }
    FitRegPlot &p = plots()->plots[plots()->effectCount];
    Tsv whole("warp_whole.tsv");
    std::vector<double> dd = whole.num("d"), half = whole.num("half");
    for (size_t i = 0; i < dd.size(); i++) {
        double out[2];
        fitConfidenceCurvePoint(p.x0 + dd[i], out, p.params, p.x0);
        // At distance dd from the centre the diagonal stands at x0 + dd. Taking it from the upper
        // curve, and the lower curve from it, must leave the same half width, which also confirms
        // that the line is the diagonal.
        EXPECT_NEAR(out[0] - (p.x0 + dd[i]), half[i], 1e-9);
        EXPECT_NEAR((p.x0 + dd[i]) - out[1], half[i], 1e-9);
    }
}

// A row with a missing X is not drawn, in the markers or in the lines.
TEST_F(Plots, RowsWithAMissingXAreNotDrawn) {
    SmdVar *g = levels("g", {"a", "a", "b", "b", "a", "b"});
    // Row 4, counted from 0, has a missing x while its g and y are present, so the gap comes from
    // one regressor.
    SmdVar *x = numbers("x", {1, 2, 3, 4, NAN, 6});
    SmdVar *y = numbers("y", {1, 3, 1, 3, 5, 2.5});
    open({g, x}, y);
    // Checks the plot of x, effect 2, and the whole-model plot, which needs every regressor of the
    // row.
    for (int32_t k : {2, plots()->effectCount}) {
        FitRegPlot &q = plots()->plots[k];
        EXPECT_TRUE(xyFractSkipped(q.xPos[4])) << k;
        EXPECT_TRUE(xyFractSkipped(q.endPos[4])) << k;
        // Row 3 is complete and serves as the control: skipping must not spread to its neighbours.
        EXPECT_FALSE(xyFractSkipped(q.xPos[3])) << k;
    }
}

// A factor whose levels have one mean explains nothing: a flat line at the
// mean and no curves.
TEST_F(Plots, ZeroSumOfSquaresGivesAFlatLineWithoutCurves) {
    SmdVar *g = levels("g", {"a", "a", "b", "b"});
    // Both groups average (1 + 3) / 2 = 2, so the factor has no sum of squares.
    SmdVar *y = numbers("y", {1, 3, 1, 3});
    open({g}, y);
    FitRegPlot &p = plots()->plots[1];
    EXPECT_EQ(p.params[4], 0);
    // The d² coefficient is not above zero, so the curves are not sampled at all.
    EXPECT_EQ(p.curveCount, 0);
    EXPECT_DOUBLE_EQ(p.fitY[0], 2);
    EXPECT_DOUBLE_EQ(p.fitY[1], 2);
    // The fitted line is still drawn, flat, next to the reference line.
    EXPECT_EQ(leaves(p.frame, "LINELEAF").size(), 2u);
}

// Without intercept the whole-model line and curves centre at 0.
TEST_F(Plots, NoInterceptCentresTheWholeModelAtZero) {
    Tsv d("cars.tsv");
    SmdVar *speed = numbers("speed", d.num("speed")), *dist = numbers("dist", d.num("dist"));
    open({speed}, dist, mdlOptNoIntercept);
    FitRegPlot &w = plots()->plots[plots()->effectCount];
    // Centre and height are both 0, so the whole-model line passes through the origin and not
    // through the means.
    EXPECT_EQ(w.x0, 0);
    EXPECT_EQ(w.params[3], 0);
}

// The option items show and hide the plots; No Plots builds none.
TEST_F(Plots, OptionItemsSwitchThePlotsAndNoPlotsBuildsNone) {
    cars();
    // The state of option item i sits at index 1 + i, and bit 0 tells whether it is on.
    EXPECT_EQ(report->optionStates[1 + 1] & 1, 1);
    int32_t alerts = alertLast()->count;
    // Choosing item 1 while it is on turns it off; item 8 below must end up on. The alert count
    // shows that neither choice raised a message.
    fitStdLsOptions(&report->doc, 21050, 1, 3, 0);
    EXPECT_EQ(report->optionStates[1 + 1] & 1, 0);
    fitStdLsOptions(&report->doc, 21050, 8, 3, 0);
    EXPECT_EQ(report->optionStates[1 + 8] & 1, 1);
    EXPECT_EQ(alertLast()->count, alerts);
    docClose(&report->doc.window->header, 0);
    // Cleared at once, or a failure before the next open would make TearDown close the same report
    // twice.
    report = nullptr;
    reset();
    Tsv d("cars.tsv");
    SmdVar *speed = numbers("speed", d.num("speed")), *dist = numbers("dist", d.num("dist"));
    open({speed}, dist, mdlOptNoPlots);
    // The plots are absent altogether, not just hidden, and the three items that switch them start
    // off.
    EXPECT_EQ(plots(), nullptr);
    for (int i = 1; i <= 3; i++) EXPECT_EQ(report->optionStates[1 + i] & 1, 0);
}

// Save item 10: an X and a Y column per effect, holding its points.
TEST_F(Plots, LeveragePairsAreSavedPerEffect) {
    Tsv d("stackloss.tsv");
    SmdVar *air = numbers("air", d.num("air")), *water = numbers("water", d.num("water"));
    SmdVar *loss = numbers("loss", d.num("loss"));
    open({air, water}, loss);
    // New columns go after the existing ones, so this count is the index of the first saved
    // column.
    int32_t before = smdGetColCount(t);
    fitStdLsOptions(&report->doc, 21700, 10, 3, 0);
    // Two effects with a pair each: X air, Y air, X water, Y water, at before to before + 3.
    ASSERT_EQ(smdGetColCount(t), before + 4);
    EXPECT_EQ(name(smdGetVar(t, before)), "X Leverage of air for loss");
    EXPECT_EQ(name(smdGetVar(t, before + 3)), "Y Leverage of water for loss");
    for (int r = 0; r < 21; r++) {
        double v = 0;
        smdVarValue(t, smdGetVar(t, before + 1), r, &v);
        // Exact, because saving must store the plotted value without rounding; before + 1 is the Y
        // column of effect 1.
        EXPECT_EQ(v, fit()->leverage.levY[1][r]);
    }
}

// ---- inverse prediction -------------------------------------------------------

struct Inverse : Plots {
    // Opens an inverse prediction panel through option item 13 and looks its record up on the
    // fit's cleanup list. With several panels open the lookup gives the newest, which the 90% case
    // relies on. The result can be null, so tests assert it first.
    FitInvPred *panel() {
        fitStdLsOptions(&report->doc, 21050, 13, 3, 0);
        UtilCleanup *u = utilCleanupFind(fit()->summary.cleanup, (int32_t)kitFourCC("vxip"));
        return (FitInvPred *)u;
    }
};

TEST_F(Inverse, OneRegressorMatchesTheBandCrossingsInR) {
    cars();
    Tsv ref("cars_inverse.tsv");
    std::vector<double> tg = ref.num("target"), est = ref.num("est"), lo = ref.num("lower"), hi = ref.num("upper"),
                        lv = ref.num("level");
    FitInvPred *p = panel();
    ASSERT_NE(p, nullptr);
    // Fills three targets and leaves the rest blank, so three results are expected.
    for (int i = 0; i < 3; i++) fitInvPredTargets(p)[i] = tg[i];
    EXPECT_TRUE(numIsMissing(fitInvPredSettings(p)[1]));  // the one regressor is solved for
    ASSERT_EQ(fitInvPredButton(p, 1), 0);
    int32_t n = 0;
    // Results come in runs of n: estimates, then lower limits, then upper limits. With n = 3 the
    // limits start at res[3] and res[6]; with n = 1 they are res[1] and res[2].
    const double *res = fitInvPredResults(p, &n);
    ASSERT_EQ(n, 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(res[i], est[i], 1e-9);
        EXPECT_NEAR(res[3 + i], lo[i], 1e-8);
        EXPECT_NEAR(res[6 + i], hi[i], 1e-8);
    }
    EXPECT_NE(copyText(report->doc.root).find("Predicted speed"), std::string::npos);
    // Another panel at the 90% level.
    FitInvPred *q = nullptr;
    fitStdLsOptions(&report->doc, 21050, 13, 3, 0);
    q = (FitInvPred *)utilCleanupFind(fit()->summary.cleanup, (int32_t)kitFourCC("vxip"));
    // The second request must make its own panel rather than hand back the first.
    ASSERT_NE(q, p);
    // The fourth reference row belongs to the other level, so one target is enough here.
    fitInvPredTargets(q)[0] = tg[3];
    *fitInvPredLevel(q) = lv[3];
    ASSERT_EQ(fitInvPredButton(q, 1), 0);
    res = fitInvPredResults(q, &n);
    ASSERT_EQ(n, 1);
    EXPECT_NEAR(res[1], lo[3], 1e-8);
    EXPECT_NEAR(res[2], hi[3], 1e-8);
}

TEST_F(Inverse, SeveralRegressorsSolveTheBlankOne) {
    Tsv d("stackloss.tsv");
    SmdVar *air = numbers("air", d.num("air")), *water = numbers("water", d.num("water"));
    SmdVar *acid = numbers("acid", d.num("acid")), *loss = numbers("loss", d.num("loss"));
    open({air, water, acid}, loss);
    Tsv ref("stackloss_inverse.tsv");
    std::vector<double> tg = ref.num("target"), est = ref.num("est"), lo = ref.num("lower"), hi = ref.num("upper");
    FitInvPred *p = panel();
    ASSERT_NE(p, nullptr);
    // Slot 0 belongs to the intercept and is left alone; slots 1 to 3 are air, water and acid.
    double *x = fitInvPredSettings(p);
    // Two blanks, then none: refused with one message each.
    x[1] = numMissingValue(), x[2] = numMissingValue(), x[3] = 85;
    fitInvPredTargets(p)[0] = tg[0];
    TDAnswer("alert", 1);
    // Code 14 stands for both refusals, two blanks and no blank: exactly one regressor has to be
    // left open.
    EXPECT_EQ(fitInvPredButton(p, 1), 14);
    x[1] = 60, x[2] = 20;
    TDAnswer("alert", 1);
    EXPECT_EQ(fitInvPredButton(p, 1), 14);
    TDReset();
    // Now air alone is blank, to be solved for with water at 20 and acid at 85.
    x[1] = numMissingValue();
    fitInvPredTargets(p)[1] = tg[1];
    ASSERT_EQ(fitInvPredButton(p, 1), 0);
    int32_t n = 0;
    const double *res = fitInvPredResults(p, &n);
    ASSERT_EQ(n, 2);
    for (int i = 0; i < 2; i++) {
        // Two targets this time, so the limits start at res[2] and res[4].
        EXPECT_NEAR(res[i], est[i], 1e-9);
        EXPECT_NEAR(res[2 + i], lo[i], 1e-8);
        EXPECT_NEAR(res[4 + i], hi[i], 1e-8);
    }
}

// A slope not significant at the level has an estimate but no limits;
// bad entries get their messages and the panel stays.
TEST_F(Inverse, WeakSlopeAndBadEntries) {
    Tsv d("weak.tsv");
    SmdVar *x = numbers("x", d.num("x")), *y = numbers("y", d.num("y"));
    open({x}, y);
    Tsv ref("weak_inverse.tsv");
    FitInvPred *p = panel();
    ASSERT_NE(p, nullptr);
    TDAnswer("alert", 1);
    // A new panel has no targets, and code 15 reports that before anything is computed.
    EXPECT_EQ(fitInvPredButton(p, 1), 15);  // no target
    // With targets 3.5, blank, 9 the list ends at the blank, which is why n is 1 below.
    fitInvPredTargets(p)[0] = 3.5;
    fitInvPredTargets(p)[2] = 9;  // after the first blank: ignored
    *fitInvPredLevel(p) = 1.5;
    TDAnswer("alert", 1);
    // Code 21 is the refusal of a level outside 0 to 1. The panel stays usable: after the
    // correction the same record computes.
    EXPECT_EQ(fitInvPredButton(p, 1), 21);
    EXPECT_EQ(lastAlertText(), "The confidence level must lie between 0 and 1.");
    TDReset();
    *fitInvPredLevel(p) = 0.95;
    ASSERT_EQ(fitInvPredButton(p, 1), 0);
    int32_t n = 0;
    const double *res = fitInvPredResults(p, &n);
    ASSERT_EQ(n, 1);
    EXPECT_NEAR(res[0], ref.num("est")[0], 1e-9);
    // The missing limits are a result and not an error: the button returned 0 and the estimate is
    // there.
    EXPECT_TRUE(numIsMissing(res[1]));
    EXPECT_TRUE(numIsMissing(res[2]));
}

// Logistic targets are probabilities: the first outside (0, 1) ends them;
// a zero coefficient is refused; fewer than two parameters show nothing.
struct InvLogit : DspTest {};
TEST_F(InvLogit, LogisticTargetsAndRefusals) {
    UtilCleanup *list = nullptr;
    DspNode *parent = dspNewVList(nullptr, nullptr);
    unsigned char n0[] = "\x09Intercept", n1[] = "\x01x";
    unsigned char *names[2] = {n0, n1};
    // The linear predictor is -1 + 2x; x[1] is the regressor solved for.
    double b[2] = {-1, 2}, C[3] = {0.5, 0.1, 0.25}, x[2] = {1, 0};
    ASSERT_EQ(fitInversePrediction(nullptr, PSTR("Probability"), &list, parent, 2, names, x, b, C, 1, 30, 1), 0);
    // The newest record is at the head of the list, so the list pointer itself can be cast.
    FitInvPred *p = (FitInvPred *)list;
    double *tg = fitInvPredTargets(p);
    // The target 1 has no finite logit and ends the list, so 0.3 after it is ignored although it
    // is valid, and n is 2.
    tg[0] = 0.5, tg[1] = 0.8, tg[2] = 1, tg[3] = 0.3;
    ASSERT_EQ(fitInvPredButton(p, 1), 0);
    int32_t n = 0;
    const double *res = fitInvPredResults(p, &n);
    ASSERT_EQ(n, 2);
    // The logit of 0.5 is 0, so x = (0 + 1) / 2 = 0.5. For 0.8 the logit is ln 4, about 1.386, and
    // x is about 1.193.
    EXPECT_NEAR(res[0], 0.5, 1e-15);
    EXPECT_NEAR(res[1], (std::log(4.0) + 1) / 2, 1e-15);
    // With a zero coefficient no x can reach the target, since solving would divide by it;
    // pressing the button gives code 16.
    b[1] = 0;
    ASSERT_EQ(fitInversePrediction(nullptr, PSTR("Probability"), &list, parent, 2, names, x, b, C, 1, 30, 1), 0);
    fitInvPredTargets((FitInvPred *)list)[0] = 0.5;
    TDAnswer("alert", 1);
    EXPECT_EQ(fitInvPredButton((FitInvPred *)list, 1), 16);
    TDReset();
    // An intercept alone leaves nothing to solve for, so the call returns 2 instead of building a
    // panel.
    EXPECT_EQ(fitInversePrediction(nullptr, PSTR("y"), &list, parent, 1, names, x, b, C, 1, 30, 0), 2);
    utilCleanupRun(&list);
    dspDispose(parent);
}

// ---- profile plots -------------------------------------------------------------

struct Profile : Plots {
    void warp(bool interaction) {
        Tsv d("warpbreaks.tsv");
        std::vector<std::string> wool, tension;
        for (auto &row : d.rows) wool.push_back(row[d.col("wool")]), tension.push_back(row[d.col("tension")]);
        SmdVar *w = levels("wool", wool), *tn = levels("tension", tension);
        SmdVar *br = numbers("breaks", d.num("breaks"));
        // The order fixes the effect numbers: wool 1, tension 2 and, when asked for, their
        // interaction 3.
        term({w}), term({tn});
        if (interaction) term({w, tn});
        open({}, br);
    }
};

TEST_F(Profile, OneColumnEffectDrawsOneLineOfRsLeastSquaresMeans) {
    warp(false);
    MdlEffect &e = eff(2);
    // Remembered because the command prepends its plot: a changed first child shows that something
    // was added.
    DspNode *first = dspFirstChild(e.detailNode);
    ASSERT_EQ(fitEffectProfileCmd(report, &e), 0);
    DspNode *plot = dspFirstChild(e.detailNode);
    ASSERT_NE(plot, first);
    std::vector<DspNode *> lines = leaves(plot, "LINELEAF");
    ASSERT_EQ(lines.size(), 1u);
    // A single factor has no traces, hence no label things.
    EXPECT_EQ(leaves(plot, "THING").size(), 0u);
    const DspLineLeaf *l = (const DspLineLeaf *)lines[0];
    // One point for each of the three tension levels.
    ASSERT_EQ(l->count, 3);
    std::vector<double> want = Tsv("warp_profile.tsv").num("additive");
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(l->y[i], want[i], 1e-9);
        // Levels sit at the centres of unit cells, 0.5, 1.5 and 2.5, which doubles hold exactly.
        EXPECT_EQ(l->x[i], i + 0.5);
    }
    EXPECT_NE(copyText(report->doc.root).find("Profile Plot"), std::string::npos);
    // Again: a second plot.
    auto count = [&](const std::string &s) {
        size_t n = 0;
        // The search resumes one character after each hit, so every occurrence is counted.
        for (size_t at = s.find("Profile Plot"); at != std::string::npos; at = s.find("Profile Plot", at + 1)) n++;
        return n;
    };
    // Compared with the count before, so the test does not depend on how many plots the report
    // already shows.
    size_t before = count(copyText(report->doc.root));
    fitEffectProfileCmd(report, &e);
    EXPECT_EQ(count(copyText(report->doc.root)), before + 1);
}

TEST_F(Profile, TwoColumnEffectDrawsALabelledLinePerLevelOfTheFirst) {
    warp(true);
    // Effect 3 is the interaction of wool and tension; wool comes first and so gives the traces.
    MdlEffect &e = eff(3);
    ASSERT_EQ(fitEffectProfileCmd(report, &e), 0);
    DspNode *plot = dspFirstChild(e.detailNode);
    std::vector<DspNode *> lines = leaves(plot, "LINELEAF");
    ASSERT_EQ(lines.size(), 2u);
    // One label for each line, drawn at the line's right end.
    EXPECT_EQ(leaves(plot, "THING").size(), 2u);
    Tsv ref("warp_profile.tsv");
    std::vector<double> a = ref.num("woolA"), b = ref.num("woolB");
    for (int i = 0; i < 3; i++) {
        // The means are stored trace by trace: items 0 to 2 are wool A over the tensions, items 3
        // to 5 wool B.
        EXPECT_NEAR(((const DspLineLeaf *)lines[0])->y[i], a[i], 1e-9);
        EXPECT_NEAR(((const DspLineLeaf *)lines[1])->y[i], b[i], 1e-9);
    }
    // The first two traces get styles 1029 and 2053, so they can be told apart.
    EXPECT_NE(((const DspLineLeaf *)lines[0])->style, ((const DspLineLeaf *)lines[1])->style);
}

TEST_F(Profile, ContinuousEffectGetsNoPlot) {
    Tsv d("cars.tsv");
    SmdVar *speed = numbers("speed", d.num("speed")), *dist = numbers("dist", d.num("dist"));
    open({speed}, dist);
    DspNode *first = dspFirstChild(eff(1).detailNode);
    // The command also returns 0 when it refuses, so the unchanged first child is the real check.
    EXPECT_EQ(fitEffectProfileCmd(report, &eff(1)), 0);
    EXPECT_EQ(dspFirstChild(eff(1).detailNode), first);
}

// ---- contour tracing ---------------------------------------------------------------

struct Contour : DspTest {
    StatVar x{}, y{}, z{};
    UtilCleanup *list = nullptr;
    DspNode *graph = nullptr;
    // Gives x and y the same range. A major step of 0 means the same as the tick step, so tests
    // that don't care about major steps can omit it.
    void axes(double lo, double hi, double zlo, double zhi, double tick, double major = 0) {
        for (StatVar *v : {&x, &y}) {
            axisInit(&v->axis);
            v->axis.orig = lo, v->axis.width = hi - lo, v->axis.major = 1, v->axis.tick = 1;
        }
        x.name[0] = 1, x.name[1] = 'x', y.name[0] = 1, y.name[1] = 'y', z.name[0] = 1, z.name[1] = 'z';
        axisInit(&z.axis);
        z.axis.orig = zlo, z.axis.width = zhi - zlo, z.axis.tick = tick, z.axis.major = major ? major : tick;
    }
    FitContour *trace(const double *c) {
        DspNode *frame = nullptr;
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value; callers check the pointer for null.
        EXPECT_EQ(fitContourTrace(c, &list, &x, &y, &z, &graph, &frame), 0);
        EXPECT_NE(frame, nullptr);
        return fitContourFind(list);
    }
    void TearDown() override {
        // As when the fit's columns are freed before its report's tree.
        axisRemoveAllDependents(&x.axis), axisRemoveAllDependents(&y.axis);
        dspDispose(graph);
        utilCleanupRun(&list);
        DspTest::TearDown();
    }
    // Path coordinates are fractions of the axis in 4096ths: on an axis from -2 to 2, 1024 stands
    // for -2 + 4 · 1024 / 4096 = -1.
    double value(int16_t f, const StatVar &v) { return v.axis.orig + v.axis.width * f / 4096.0; }
    // The points of each path grouped by the colour in force, breaks dropped.
    std::map<int, std::vector<std::pair<int, int>>> byColour(const FitContour *f) {
        std::map<int, std::vector<std::pair<int, int>>> out;
        for (int r = 0; r < 2; r++) {
            const int16_t *px, *py;
            // The colour starts at -1 for each path, so points that come before any colour marker
            // would show up under that key.
            int n = fitContourPath(f, r, &px, &py), colour = -1;
            for (int i = 0; i < n; i++) {
                // An x of -32767 is a colour marker with the colour in y, and -32760 is a break in
                // the line. Neither is a point on a contour.
                if (px[i] == -32767) colour = py[i];
                else if (px[i] != -32760) out[colour].push_back({px[i], py[i]});
            }
        }
        return out;
    }
};

TEST(QuadraticRoots, Cases) {
    // Kind is the number of real roots. A single root fills both slots and NAN stands for a
    // missing one.
    struct Case {
        double a, b, c;
        int kind;
        double r0, r1;
    } cases[] = {
        {1, -3, 2, 2, 2, 1},  {-1, 3, -2, 2, 1, 2}, {1, -2, 1, 1, 1, 1},
        {0, 2, -4, 1, 2, 2},  {1, 0, 1, 0, NAN, NAN}, {0, 0, 5, 0, NAN, NAN},
    };
    // The order of two roots follows the sign of a: the root with the added square root comes
    // first, so {1, -3, 2} gives 2 then 1, and {-1, 3, -2} gives 1 then 2.
    for (const Case &k : cases) {
        double out[2];
        EXPECT_EQ(fitQuadraticRoots(k.a, k.b, k.c, out), k.kind) << k.a << k.b << k.c;
        for (int i = 0; i < 2; i++) {
            double want = i ? k.r1 : k.r0;
            if (std::isnan(want)) {
                EXPECT_TRUE(numIsMissing(out[i]));
            } else {
                EXPECT_DOUBLE_EQ(out[i], want);
            }
        }
    }
}

// x² + y² at the levels 1 to 4: every vertex within a pixel of its circle,
// one colour per level, and each closed circle labelled once per root branch.
TEST_F(Contour, CirclesLieWithinAPixel) {
    axes(-2, 2, 1, 4, 1);
    // The coefficients go with 1, x, y, x², xy and y², so this is z = x² + y².
    const double c[6] = {0, 0, 0, 1, 0, 1};
    FitContour *f = trace(c);
    ASSERT_NE(f, nullptr);
    // The colours in the order of the levels 1 to 4.
    const int colours[4] = {5, 13, 10, 7};
    auto groups = byColour(f);
    for (int k = 0; k < 4; k++) {
        auto &pts = groups[colours[k]];
        // Guards the loop below, which would pass on an empty group.
        ASSERT_GT(pts.size(), 20u) << k;
        for (auto &p : pts) {
            double px = value(int16_t(p.first), x), py = value(int16_t(p.second), y);
            // Level k + 1 is a circle of radius √(k + 1). The tolerance is the axis width 4
            // divided by 206, about 0.019.
            EXPECT_NEAR(std::hypot(px, py), std::sqrt(k + 1.0), 4.0 / 206) << k << " " << px << "," << py;
        }
    }
    const double *lx, *ly, *lz;
    int32_t n = fitContourLabels(f, &lx, &ly, &lz);
    // Four levels with two root branches each.
    EXPECT_EQ(n, 8);
    for (int i = 0; i < n; i++) EXPECT_NEAR(lx[i] * lx[i] + ly[i] * ly[i], lz[i], 1e-9);
}

// A general quadratic: every root NumPy finds inside the plot is a vertex of
// its level, and a level above the maximum has no points.
TEST_F(Contour, QuadraticVerticesMatchNumPy) {
    axes(-3, 3, 0, 12, 2);
    const double c[6] = {10, 2, -3, -1, 0.5, -2};
    FitContour *f = trace(c);
    ASSERT_NE(f, nullptr);
    auto groups = byColour(f);
    // Seven levels, 0 to 12 in steps of 2, so level 6 uses colours[3].
    const int colours[7] = {5, 13, 10, 7, 4, 12, 9};
    Tsv ref("contour_refs.tsv");
    double zMax = 0;
    int matched = 0;
    for (auto &row : ref.rows) {
        // This row carries the surface's greatest height and not a vertex.
        if (row[0] == "stationary") {
            zMax = std::stod(row[1]);
            continue;
        }
        int level = int(std::stod(row[1])), fx = std::stoi(row[2]), fy = std::stoi(row[3]);
        bool found = false;
        for (auto &p : groups[colours[level / 2]])
            if (std::abs(p.first - fx) <= 1 && std::abs(p.second - fy) <= 1) found = true;
        EXPECT_TRUE(found) << level << " " << fx << " " << fy;
        matched++;
    }
    // A fixed count, so a short or empty reference table cannot let the loop pass unnoticed.
    EXPECT_EQ(matched, 443);
    // The maximum is about 11.8, near x = 0.84 and y = -0.65: level 10 is cut and level 12 is not.
    EXPECT_GT(zMax, 10);
    EXPECT_LT(zMax, 12);
    // The lookup above creates a group for each level it is asked for, so this also needs the
    // reference rows to name no level 12.
    EXPECT_EQ(groups.count(colours[6]), 0u);  // level 12 lies above the surface
    const double *lx, *ly, *lz;
    int32_t n = fitContourLabels(f, &lx, &ly, &lz);
    EXPECT_GT(n, 0);
    for (int i = 0; i < n; i++) {
        // A label at 12 would belong to a level the surface does not reach.
        EXPECT_LT(lz[i], 12);
        EXPECT_NEAR(c[0] + c[1] * lx[i] + c[2] * ly[i] + c[3] * lx[i] * lx[i] + c[4] * lx[i] * ly[i] + c[5] * ly[i] * ly[i],
                    lz[i], 1e-9);
    }
}

// y + x² = 3 over y in [-2, 2]: a single root (no y²), followed by both
// paths; it leaves at the top near x = -1 and comes back near x = 1.
TEST_F(Contour, LinearInYLeavesAtTheTopAndComesBack) {
    // The z axis has zero width, which leaves the single level 3.
    axes(-2, 2, 3, 3, 1);
    const double c[6] = {0, 0, 1, 1, 0, 0};
    FitContour *f = trace(c);
    ASSERT_NE(f, nullptr);
    const int16_t *x0, *y0, *x1, *y1;
    int32_t n0 = fitContourPath(f, 0, &x0, &y0), n1 = fitContourPath(f, 1, &x1, &y1);
    // Where y has one root, both branches must hold identical points.
    ASSERT_EQ(n0, n1);
    for (int i = 0; i < n0; i++) EXPECT_TRUE(x0[i] == x1[i] && y0[i] == y1[i]);
    int breaks = 0, atTop = 0;
    for (int i = 0; i < n0; i++) {
        if (x0[i] == -32760) {
            breaks++;
            continue;
        }
        if (x0[i] == -32767) continue;
        // 4096 is the top edge, y = 2. There x² = 3 - 2 = 1, so the curve crosses at x = -1 and x
        // = 1.
        if (y0[i] == 4096) {
            atTop++;
            EXPECT_NEAR(std::fabs(value(x0[i], x)), 1, 0.02);
        }
        EXPECT_LE(y0[i], 4096);
    }
    // One crossing on the way out and one on the way back; between them the curve rises to y = 3,
    // outside the plot.
    EXPECT_EQ(atTop, 2);
    EXPECT_EQ(breaks, 2);  // the exit, and the end of the level
}

// A z axis with more than 12 tick steps contours at its major steps.
TEST_F(Contour, ManyTicksUseTheMajorSteps) {
    // Thirteen tick steps of 1 exceed the limit of 12, so the major step of 5 takes over.
    axes(-4, 4, 0, 13, 1, 5);
    const double c[6] = {0, 0, 0, 1, 0, 1};
    FitContour *f = trace(c);
    ASSERT_NE(f, nullptr);
    const double *lx, *ly, *lz;
    int32_t n = fitContourLabels(f, &lx, &ly, &lz);
    // A level can have several labels; the set reduces them to distinct levels. Level 0 is met at
    // the origin alone and is not expected.
    std::set<double> levels(lz, lz + n);
    EXPECT_EQ(levels, (std::set<double>{5, 10}));
}

}  // namespace
