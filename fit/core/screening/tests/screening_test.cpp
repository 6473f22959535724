// The Screening personality against R: several responses in one fit, the
// effect screening of a saturated and a non-orthogonal fit (with Box and
// Meyer's posteriors), Box-Cox on trees, the canonical analysis of a
// quadratic surface and of a mixture, cube corners and interaction cells,
// the profiling menu's item states, the preference records' bytes, and the
// refusals of bad input. References in data/screening_refs.tsv, made by
// data/make_refs.R.
#include <gtest/gtest.h>

#include "fit/core/engine/tests/fitfixture.h"
#include "fit/core/screening/screen.h"
#include "formula/services.h"
#include "foundation/alerts.h"
#include "kit/memory.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "shell/docs.h"
#include "shell/prefs.h"
#include "shell/winobj.h"
#include "shell/appmain.h"
#include "host/headless/headless.h"

using namespace fittest;

namespace {

// alertLast() hands back a length-prefixed string: byte 0 of text[0] is the length and the
// characters start at byte 1. With no alert counted the result is an empty string. The tests call
// this after TDReset, so the record has to outlast that reset.
std::string lastAlert() {
    const auto *a = alertLast();
    return a->count ? std::string((const char *)a->text[0] + 1, a->text[0][0]) : std::string();
}

// The eight responses of the 2^3 factorial in the row order factorial() builds, so their order
// must follow its rows. Eight rows against eight parameters leave no error degrees of freedom.
const std::vector<double> satY = {45, 71, 48, 65, 68, 60, 80, 65};
// One response for each of the ten rows of nonOrthogonal().
const std::vector<double> ynY = {3.1, 4.2, 6.8, 6.1, 9.9, 8.2, 13.4, 11.0, 13.9, 15.8};

// Shared ground for the screening tests: a test adds terms, calls run() or runQuiet(), then reads
// the personality record, the report's text or the last alert and compares them with the R figures
// in ref, which are looked up by name. At most one report is held at a time.
struct Screen : Fit {
    FitReport *report = nullptr;
    std::map<std::string, std::vector<double>> ref;
    void SetUp() override {
        Fit::SetUp();
        // The fixture is set up again for each test in the same process, so the window class is
        // registered only when it is not there yet.
        if (!winClassOfKind(winKindReport)) winRegisterReport();
        ref = Tsv("screening_refs.tsv").refs();
    }
    void TearDown() override {
        // The report goes before the base fixture, because its fit was built from that fixture's
        // table and model.
        closeReport();
        Fit::TearDown();
    }
    // The pointer is cleared after closing, so a test may close its report midway and TearDown can
    // call this again without effect.
    void closeReport() {
        if (report) docClose(&report->doc.window->header, 0);
        report = nullptr;
    }
    int32_t run(std::vector<SmdVar *> y, int32_t options = 0) {
        // model.ys points into this vector's storage, so the list is kept in the fixture; a
        // pointer into the argument would dangle once run() returns.
        ys = y;
        model.table = t;
        model.options = options;
        model.personality = fitPersScreening;
        model.yCount = int32_t(ys.size());
        model.ys = ys.data();
        model.termCount = int32_t(terms.size());
        model.terms = terms.data();
        return fitInitialize(&model, t, nullptr, &report);
    }
    // The run answers its alerts with their first button.
    int32_t runQuiet(std::vector<SmdVar *> y, int32_t options = 0) {
        // Up to four alerts can be answered this way. The reset after the run keeps unused answers
        // from reaching a dialog the test opens later.
        for (int i = 0; i < 4; i++) TDAnswer("alert", 1);
        int32_t r = run(y, options);
        TDReset();
        return r;
    }
    FitScreen *screen() { return screenOf(report); }
    // A tool's part under an unchecked menu item does not appear in this text, which the show and
    // hide tests rely on.
    std::string text() { return copyText(report->doc.root); }
    // The saturated 2^3 in +-1, A fastest, with every interaction.
    SmdVar *factorial(std::vector<double> y) {
        std::vector<double> A, B, C;
        // The bits of the row number give the signs. Row 5 is 101 in binary, so A = 1, B = -1 and
        // C = 1, and its response in satY is 60.
        for (int i = 0; i < 8; i++) A.push_back(i % 2 ? 1 : -1), B.push_back(i / 2 % 2 ? 1 : -1), C.push_back(i / 4 ? 1 : -1);
        SmdVar *a = numbers("A", A), *b = numbers("B", B), *c = numbers("C", C);
        // This order fixes the indices used by the tests. After the intercept come A, B, AB, C,
        // AC, BC, ABC, so in arrays that leave the intercept out, C is entry 3 and BC is entry 5.
        term({a}), term({b}), term({a, b}), term({c}), term({a, c}), term({b, c}), term({a, b, c});
        return numbers("y", y);
    }
    // Three correlated columns over ten rows. With the intercept they make four parameters and
    // leave 6 error degrees of freedom. Because the columns overlap, what each effect explains
    // depends on the order of the terms.
    void nonOrthogonal() {
        SmdVar *x1 = numbers("x1", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        SmdVar *x2 = numbers("x2", {2, 1, 4, 3, 6, 5, 9, 7, 8, 12});
        SmdVar *x3 = numbers("x3", {5, 3, 6, 2, 7, 1, 8, 4, 9, 3});
        term({x1}), term({x2}), term({x3});
    }
};

TEST_F(Screen, TwoResponsesEachGiveTheirOwnLeastSquares) {
    nonOrthogonal();
    SmdVar *y1 = numbers("yn", ynY);
    SmdVar *y2 = numbers("y2", {10.2, 9.1, 8.4, 7.9, 6.1, 6.4, 4.9, 4.2, 3.8, 1.9});
    ASSERT_EQ(run({y1, y2}), 0);
    FitScreen *s = screen();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->responseCount, 2);
    const char *coef[2] = {"two.coef1", "two.coef2"}, *ss[2] = {"two.ss1", "two.ss2"};
    for (int j = 0; j < 2; j++) {
        FitSummary &f = s->sums[j];
        // Entry 0 is the intercept, followed by x1, x2 and x3. The tolerance grows with the
        // reference, so large and small coefficients are held to similar relative accuracy.
        for (int i = 0; i < 4; i++) EXPECT_NEAR(f.est[i], ref[coef[j]][i], 1e-10 * (1 + fabs(ref[coef[j]][i]))) << j << i;
        EXPECT_NEAR(f.rmse, ref["two.rmse"][j], 1e-10);
        EXPECT_NEAR(f.rsquare, ref["two.rsq"][j], 1e-12);
        EXPECT_NEAR(f.fRatio, ref["two.F"][j], 1e-8 * ref["two.F"][j]);
        // x3 enters last, so its partial sum of squares is R's sequential one.
        EXPECT_NEAR(s->tests[j].partSS[3], ref[ss[j]][2], 1e-9 * (1 + ref[ss[j]][2]));
        // The intercept counts as effect 0, which puts x3 at 3 here, while R's list of sums of
        // squares starts with x1 and has x3 at 2.
        EXPECT_NEAR(s->tests[j].partTest[3], ref["two.x3F"][j], 1e-8);
        // beta holds one response after another, p = 4 numbers each, so the x2 slope of the second
        // response is at 1 * 4 + 2 = 6. The values are copied from est, hence the exact
        // comparison.
        for (int i = 0; i < 4; i++) EXPECT_EQ(s->beta[j * 4 + i], f.est[i]);
    }
    std::string txt = text();
    EXPECT_NE(txt.find("Screening Fit"), std::string::npos) << txt;
    EXPECT_NE(txt.find("y2"), std::string::npos);
    EXPECT_NE(txt.find("Effect Tests"), std::string::npos);
}

TEST_F(Screen, SaturatedFactorialScreensWithThePseudoStandardError) {
    ASSERT_EQ(run({factorial(satY)}), 0);
    // Item 4 runs fitScreenEffects. The menu call also returns 0 for a menu number it does not
    // know, so the check that effects is set is what proves the tool ran.
    ASSERT_EQ(fitProfilingMenu(report, 21055, 4, 1), 0);
    ScreenEffects *e = screen()->effects;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->rmse, 0);
    // With no error degrees of freedom there is no root mean square error to divide by, so mode 1
    // takes the pseudo standard error instead; the non-orthogonal fit below has an error estimate
    // and gets mode 0.
    EXPECT_EQ(e->mode, 1);
    EXPECT_NEAR(e->pse, ref["sat.pse"][0], 1e-9);
    // These three arrays have an entry for all eight parameters, the intercept included, while
    // quantiles and labels start at A.
    for (int i = 0; i < 8; i++) {
        EXPECT_NEAR(e->coded[i], ref["sat.coded"][i], 1e-9) << i;
        EXPECT_NEAR(e->tRatios[i], ref["sat.tpse"][i], 1e-9) << i;
        EXPECT_NEAR(e->probs[i], ref["sat.p"][i], 1e-7) << i;
    }
    // A and BC tie; either may take the higher of their two positions.
    for (int k : {1, 2, 3, 4, 6}) EXPECT_NEAR(e->quantiles[k], ref["sat.q"][k], 1e-12) << k;
    // The contrasts of A and BC are both 20, so which of them sorts first is arbitrary. Their sum
    // is the same either way.
    EXPECT_NEAR(e->quantiles[0] + e->quantiles[5], ref["sat.q"][0] + ref["sat.q"][5], 1e-12);
    std::string s = text();
    EXPECT_NE(s.find("Orthog t-Test used Pseudo Standard Error"), std::string::npos) << s;
    // The note on conditioning belongs to correlated effects. The factorial's columns are
    // orthogonal, so no estimate depends on those before it.
    EXPECT_EQ(s.find("Each Orthog Estimate is conditioned"), std::string::npos);
    // The normal plot labels the effects with p <= 0.2 only.
    EXPECT_GT(e->labels[3][0], 0);  // C, p 0.186
    // Labels are length-prefixed, so a first byte of 0 is an empty label.
    EXPECT_EQ(e->labels[0][0], 0);  // A, p 0.53
}

TEST_F(Screen, BayesPosteriorsMatchTheIntegralsInR) {
    ASSERT_EQ(run({factorial(satY)}), 0);
    ASSERT_EQ(fitProfilingMenu(report, 21055, 4, 1), 0);
    screenPopupMenu(report, screen()->effects, 1);
    // The plot's record has no field in FitScreen. It hangs on the personality's cleanup list and
    // is found by its key.
    ScreenBayes *b = (ScreenBayes *)utilCleanupFind(screen()->cleanup, (int32_t)kitFourCC("vxby"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->K, 10);
    EXPECT_EQ(b->scale, 0);  // no error degrees of freedom
    // The posteriors are computed by this call, so it has to come before block, converged and
    // noneActive are read.
    ASSERT_EQ(screenBayesRun(b), 0);
    ASSERT_TRUE(b->converged);
    // The posteriors follow two runs of n + 1 numbers in the same block; with n = 7 they would
    // start at entry 16.
    const double *post = b->block + 2 * (b->n + 1);
    for (int j = 0; j < 7; j++) EXPECT_NEAR(post[j], ref["sat.bayes"][j], 1e-3) << j;
    // Entry 7 of the reference comes after the seven effects and is the probability that none is
    // active. The loose tolerance allows for numerical integration on both sides.
    EXPECT_NEAR(b->noneActive, ref["sat.bayes"][7], 1e-3);
    EXPECT_NE(text().find("Posterior"), std::string::npos);
}

TEST_F(Screen, NonOrthogonalFitUsesTheCholeskyFactorOverTheRmse) {
    nonOrthogonal();
    ASSERT_EQ(run({numbers("yn", ynY)}), 0);
    ASSERT_EQ(fitProfilingMenu(report, 21055, 4, 1), 0);
    ScreenEffects *e = screen()->effects;
    EXPECT_EQ(e->mode, 0);
    EXPECT_NEAR(e->rmse, ref["no.rmse"][0], 1e-12);
    for (int i = 0; i < 4; i++) {
        // The t ratios and coded estimates differ widely in size, so their tolerances are
        // relative, with the added 1 covering references near zero.
        EXPECT_NEAR(e->tRatios[i], ref["no.t"][i], 1e-8 * (1 + fabs(ref["no.t"][i]))) << i;
        EXPECT_NEAR(e->coded[i], ref["no.coded"][i], 1e-9 * (1 + fabs(ref["no.coded"][i]))) << i;
        EXPECT_NEAR(e->probs[i], ref["no.p"][i], 1e-9) << i;
    }
    EXPECT_NEAR(e->pse, ref["no.pse"][0], 1e-8);
    EXPECT_NE(text().find("Each Orthog Estimate is conditioned on the effects before it"), std::string::npos);
    // The Bayes plot with the error's scale and degrees of freedom.
    screenPopupMenu(report, e, 1);
    ScreenBayes *b = (ScreenBayes *)utilCleanupFind(screen()->cleanup, (int32_t)kitFourCC("vxby"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->scale, 1);
    // Ten rows less four parameters. With an error estimate at hand scale is 1, where the
    // saturated fit had 0.
    EXPECT_EQ(b->df, 6);
    ASSERT_EQ(screenBayesRun(b), 0);
    const double *post = b->block + 2 * (b->n + 1);
    for (int j = 0; j < 3; j++) EXPECT_NEAR(post[j], ref["no.bayes"][j], 1e-3) << j;
    EXPECT_NEAR(b->noneActive, ref["no.bayes"][3], 1e-3);
    // Correlations, transformation and Pareto add their parts; each choice adds one more.
    screenPopupMenu(report, e, 3);
    // Item 3 adds the correlations, 4 the transformation and 2 the Pareto plot, which is chosen
    // twice on purpose.
    screenPopupMenu(report, e, 4);
    screenPopupMenu(report, e, 2);
    screenPopupMenu(report, e, 2);
    std::string s = text();
    EXPECT_NE(s.find("Correlation of Estimates"), std::string::npos);
    EXPECT_NE(s.find("Transformation to make"), std::string::npos);
    size_t first = s.find("Pareto Plot of Estimates");
    ASSERT_NE(first, std::string::npos) << s;
    // Searching from one character past the first hit finds the second plot, which shows that the
    // repeated choice added a part and did not replace the first.
    EXPECT_NE(s.find("Pareto Plot of Estimates", first + 1), std::string::npos);
}

TEST_F(Screen, PseudoStandardErrorOfAnEmptyTrimmedRunIsZero) {
    // More than half of the ratios exactly 0: the median and the cut are 0.
    double t0[7] = {0, 0, 0, 0, 3, -2, 1}, work[7];
    // By size the ratios are 0 0 0 0 1 2 3. The fourth of seven is the median, so it is 0, and no
    // ratio lies below a cut of 0. The result has to be exactly 0, not a median taken over
    // nothing.
    EXPECT_EQ(screenPseudoStdError(t0, 7, work), 0);
    // These are the factorial's estimates times the square root of 8, from A to ABC. A's contrast
    // over satY is 20, its estimate 20 / 8 = 2.5, and 2.5 * 2.828427 = 7.071068.
    double u[7] = {7.0710678118654755, 4.9497474683058327, -5.6568542494923806, 15.556349186104047,
                   -23.334523779156068, 7.0710678118654755, 0.70710678118654757};
    EXPECT_NEAR(screenPseudoStdError(u, 7, work), ref["sat.pse"][0], 1e-12);
}

TEST_F(Screen, BayesPosteriorEdgeCases) {
    // Every prior 0 or 1: the posteriors are the priors, and no-effect is the share of zeros.
    double pri[4] = {0, 1, 0, 0}, e[4] = {1, 2, 3, 4}, post[4], none, work[40];
    EXPECT_EQ(screenBayesPosterior(10, 1, 5, 4, pri, e, post, &none, work), 0);
    for (int j = 0; j < 4; j++) EXPECT_EQ(post[j], pri[j]);
    // Three of the four priors are 0, hence 3 / 4.
    EXPECT_DOUBLE_EQ(none, 0.75);
    // Nothing to scale by: missing posteriors, not a division by zero.
    double zero[2] = {0, 0}, p2[2] = {0.2, 0.2};
    EXPECT_EQ(screenBayesPosterior(10, 0, 0, 2, p2, zero, post, &none, work), 1);
    EXPECT_TRUE(numIsMissing(post[0]));
    // none still held 0.75 from the call above, so this also shows that a failing call overwrites
    // its outputs and does not leave old figures behind.
    EXPECT_TRUE(numIsMissing(none));
}

TEST_F(Screen, EffectScreeningNeedsFourParameters) {
    nonOrthogonal();
    // Without x3 the intercept, x1 and x2 remain, three parameters and so one too few.
    terms.pop_back();
    ASSERT_EQ(run({numbers("yn", ynY)}), 0);
    TDAnswer("alert", 1);
    EXPECT_EQ(fitScreenEffects(report), 2);
    TDReset();
    EXPECT_NE(lastAlert().find("at least four parameters"), std::string::npos);
    // A refusal leaves no half-built record on the personality.
    EXPECT_EQ(screen()->effects, nullptr);
}

TEST_F(Screen, EffectScreeningRefusesAnExactlySingularX) {
    nonOrthogonal();
    // Exactly twice x1, so the columns are linearly dependent.
    SmdVar *twice = numbers("twice", {2, 4, 6, 8, 10, 12, 14, 16, 18, 20});
    term({twice});
    // The fit itself accepts the singular X and returns 0. It is the effect screening that refuses
    // it.
    ASSERT_EQ(runQuiet({numbers("yn", ynY)}), 0);
    TDAnswer("alert", 1);
    EXPECT_EQ(fitScreenEffects(report), 2);
    TDReset();
    EXPECT_NE(lastAlert().find("linearly dependent"), std::string::npos);
}

TEST_F(Screen, BoxCoxOnTreesMatchesMass) {
    Tsv d("trees.tsv");
    SmdVar *g = numbers("Girth", d.num("Girth")), *h = numbers("Height", d.num("Height"));
    SmdVar *v = numbers("Volume", d.num("Volume"));
    term({g}), term({h});
    ASSERT_EQ(run({v}), 0);
    ASSERT_EQ(fitBoxCox(report), 0);
    FitBoxCox *b = screen()->boxCox;
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->valid[0], 1);
    // This is the mean of the natural logarithms; its exponential is the geometric mean used to
    // scale the transformation.
    EXPECT_NEAR(b->meanLog[0], ref["bc.meanlog"][0], 1e-13);
    for (int i = 0; i < 21; i++) {
        // The grid has 21 powers from -2 to 2 in steps of 0.2. Entry 10 is lambda 0, the
        // logarithm.
        EXPECT_NEAR(b->lambda[i], -2 + 0.2 * i, 1e-14);
        EXPECT_NEAR(b->sse[i], ref["bc.sse"][i], 1e-7 * ref["bc.sse"][i]) << i;
    }
    EXPECT_NEAR(b->best[0], ref["bc.best"][0], 1e-12);
    EXPECT_NEAR(b->threshold[0], ref["bc.threshold"][0], 1e-7 * ref["bc.threshold"][0]);
    // In the profiling menu a 4 is neither the 1 that raises the memory alert nor the 0 that
    // forces a new layout, so the report is laid out again only if the check mark changed.
    EXPECT_EQ(fitBoxCox(report), 4);  // built once
    // The saved column holds the formula of the best transformation.
    ASSERT_EQ(fitBoxCoxSavePopup(report, b, 1), 0);
    while (exprQueueHead()) exprEvalQueued(0, 0);
    // The new column is named after the response with an X added. It holds a formula, so its cells
    // are read only after the evaluation queue above has been emptied.
    SmdVar *x = smdFindVar(t, PSTR("Volume X"));
    ASSERT_NE(x, nullptr);
    for (int r = 0; r < 31; r++) {
        double z;
        smdVarValue(t, x, r, &z);
        EXPECT_NEAR(z, ref["bc.x"][r], 1e-9 * ref["bc.x"][r]) << r;
    }
    // The column follows an edited cell.
    double nv = 20.0;
    smdVarSetValue(t, v, 0, &nv);
    // The change is announced after the new value is stored, and the queue is emptied once more
    // before the dependent cell is read.
    smdVarChanged(t, v, 0, 1);
    while (exprQueueHead()) exprEvalQueued(0, 0);
    double z;
    smdVarValue(t, x, 0, &z);
    double lam = b->best[0], gm = exp(b->meanLog[0]);
    // The divisor puts every power on a common scale, so that their error sums of squares can be
    // compared. This form holds for lambda other than 0; at 0 it would divide by zero.
    EXPECT_NEAR(z, (pow(20.0, lam) - 1) / (lam * pow(gm, lam - 1)), 1e-9);
}

TEST_F(Screen, BoxCoxTakesTheGeometricMeanOverTheFitsRows) {
    // A 0 in a row the fit leaves out (its X is missing) never reaches the logarithm.
    Tsv d("trees.tsv");
    std::vector<double> gv = d.num("Girth"), hv = d.num("Height"), vv = d.num("Volume");
    // All three columns get the extra row so that they stay equally long. The references are still
    // those of the 31 complete rows.
    gv.push_back(NAN), hv.push_back(70), vv.push_back(0);
    SmdVar *g = numbers("Girth", gv), *h = numbers("Height", hv), *v = numbers("Volume", vv);
    term({g}), term({h});
    ASSERT_EQ(run({v}), 0);
    ASSERT_EQ(fitBoxCox(report), 0);
    FitBoxCox *b = screen()->boxCox;
    EXPECT_NEAR(b->meanLog[0], ref["bc.meanlog"][0], 1e-13);
    EXPECT_NEAR(b->best[0], ref["bc.best"][0], 1e-12);
    // Entry 10 is -2 + 0.2 * 10 = 0, the logarithm itself, where a 0 among the responses would do
    // the most harm.
    EXPECT_NEAR(b->sse[10], ref["bc.sse"][10], 1e-7 * ref["bc.sse"][10]);
}

TEST_F(Screen, BoxCoxRefusesNoErrorDfAndNonPositiveResponses) {
    ASSERT_EQ(run({factorial(satY)}), 0);  // saturated: no error df
    TDAnswer("alert", 1);
    EXPECT_EQ(fitBoxCox(report), 2);
    TDReset();
    EXPECT_NE(lastAlert().find("error degrees of freedom"), std::string::npos);
    EXPECT_EQ(screen()->boxCox, nullptr);
    // The fixture holds a single report pointer, so the first report is closed before the second
    // case is set up.
    closeReport();
    reset();
    nonOrthogonal();
    // One 0 among ten responses is enough for a refusal, since its logarithm does not exist.
    ASSERT_EQ(run({numbers("y", {3, 4, 6, 0, 9, 8, 13, 11, 13, 15})}), 0);
    TDAnswer("alert", 1);
    EXPECT_EQ(fitBoxCox(report), 2);
    TDReset();
    // Both refusals return 2, so the alert's text is what tells them apart.
    EXPECT_NE(lastAlert().find("positive"), std::string::npos);
    EXPECT_EQ(screen()->boxCox, nullptr);
}

// The 3x3 grid of y = 10 + 2x1 - 3x2 - x1^2 - 2x2^2 + 0.5x1x2, in response-surface terms.
struct Surface : Screen {
    SmdVar *grid(bool third = false) {
        std::vector<double> a, b, c, y;
        int nc = third ? 3 : 1;
        for (int k = 0; k < nc; k++)
            for (int j = 0; j < 3; j++)
                for (int i = 0; i < 3; i++) {
                    // u and v take -1, 0, 1 and w takes 0, 0.5, 1. At u = 1, v = -1 without the
                    // third factor, y = 10 + 2 + 3 - 1 - 2 - 0.5 = 11.5.
                    double u = i - 1, v = j - 1, w = k * 0.5;
                    a.push_back(u), b.push_back(v), c.push_back(w);
                    y.push_back(10 + 2 * u - 3 * v - u * u - 2 * v * v + 0.5 * u * v + (third ? w + v * w : 0));
                }
        SmdVar *p = numbers("x1", a), *q = numbers("x2", b);
        SmdVar *r = third ? numbers("x3", c) : nullptr;
        // The attribute goes on the term just added, so this depends on term() appending to the
        // end of terms.
        auto surf = [&](std::vector<SmdVar *> cols) {
            term(cols);
            terms.back().attributes |= mdlAttrSurface;
        };
        surf({p}), surf({q});
        if (third) surf({r});
        surf({p, p}), surf({p, q}), surf({q, q});
        if (third) surf({q, r});
        return numbers("y", y);
    }
    // The analysis hangs on the cleanup list of the model's first effect. Null means none was
    // built, which is how the refusal tests use it.
    FitRsm *rsm() { return (FitRsm *)utilCleanupFind(report->run.model.effects[0].cleanup, (int32_t)kitFourCC("vxrs")); }
};

TEST_F(Surface, CanonicalAnalysisFindsTheMaximum) {
    ASSERT_EQ(runQuiet({grid()}), 0);
    FitRsm *r = rsm();
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->q, 2);
    EXPECT_NEAR(r->Q[1], 0.5, 1e-12);  // the x1*x2 estimate, halved only in A
    // Setting both slopes to zero gives 2 - 2x1 + 0.5x2 = 0 and -3 + 0.5x1 - 4x2 = 0, so x1 =
    // 0.83871 and x2 = -0.64516, where the surface is 11.80645.
    for (int i = 0; i < 2; i++) EXPECT_NEAR(r->xs[i], ref["rsm.xs"][i], 1e-12);
    EXPECT_NEAR(r->predicted, ref["rsm.pred"][0], 1e-11);
    for (int i = 0; i < 2; i++) EXPECT_NEAR(r->values[i], ref["rsm.values"][i], 1e-12);
    // The eigenvectors are stored one after another, so vector k starts at k * 2.
    for (int k = 0; k < 2; k++)
        for (int i = 0; i < 2; i++) EXPECT_NEAR(r->vectors[k * 2 + i], ref["rsm.vectors"][k * 2 + i], 1e-10);
    // Both eigenvalues are negative, so the surface falls away from the stationary point in every
    // direction.
    EXPECT_EQ(r->kind, 90);
    EXPECT_EQ(r->singular, 0);
    // Every reveal is opened first, so that a closed branch cannot keep the tables out of the
    // text.
    dspRevealSetOpenAll(report->doc.root, 1);
    std::string s = text();
    EXPECT_NE(s.find("Response Surface"), std::string::npos) << s;
    EXPECT_NE(s.find("Maximum"), std::string::npos);
    // A = [-1 0.25; 0.25 -2]: eigenvalues (-3 +- sqrt(1.25)) / 2 to 4
    // decimals above their eigenvectors (1, 0.236068) / |.| to 5.
    EXPECT_NE(s.find("Eigenvalue\t-0.9410\t-2.0590\r\nx1\t0.97325\t-0.22975\r\nx2\t0.22975\t0.97325\r\n"),
              std::string::npos)
        << s;
    // The contour check boxes beside the two factors, none beside the heading
    // or the response.
    EXPECT_NE(s.find("\r\n\tVariable\tLo\tHi\tStep\r\nX \tx1\t-1.5\t1.5\t0.5\r\nX \tx2\t-1.5\t1.5\t0.5\r\n\ty\t0\t"),
              std::string::npos)
        << s;
}

TEST_F(Surface, StandardLeastSquaresShowsTheCanonicalAnalysisToo) {
    SmdVar *y = grid();
    // The model is filled in by hand because run() always asks for the Screening personality.
    ys = {y};
    model.table = t;
    model.personality = fitPersStdLs;
    model.yCount = 1;
    model.ys = ys.data();
    model.termCount = int32_t(terms.size());
    model.terms = terms.data();
    for (int i = 0; i < 4; i++) TDAnswer("alert", 1);
    ASSERT_EQ(fitInitialize(&model, t, nullptr, &report), 0);
    TDReset();
    FitRsm *r = rsm();
    ASSERT_NE(r, nullptr);
    for (int i = 0; i < 2; i++) EXPECT_NEAR(r->xs[i], ref["rsm.xs"][i], 1e-12);
    EXPECT_NEAR(r->predicted, ref["rsm.pred"][0], 1e-11);
}

TEST_F(Surface, ContourFramesStepTheThirdFactor) {
    ASSERT_EQ(runQuiet({grid(true)}), 0);
    FitRsm *r = rsm();
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->q, 3);
    r->low[2] = 0, r->high[2] = 1, r->step[2] = 0.5;
    // Room for eight frames, each with six coefficients in c and three factor settings in set.
    double c[6 * 8], set[3 * 8];
    ASSERT_EQ(fitRsmContourFrames(r, c, set, 8), 3);
    // In (1, x1, x2, x1², x1x2, x2²) at x3 = w: 10 + w, 2, -3 + w, -1, 0.5, -2.
    for (int f = 0; f < 3; f++) {
        // Fixing x3 at w moves its own term into the constant and the x2*x3 term into the x2
        // slope. At w = 0.5 the frame is 10.5, 2, -2.5, -1, 0.5, -2.
        double w = 0.5 * f, want[6] = {10 + w, 2, -3 + w, -1, 0.5, -2};
        EXPECT_NEAR(set[3 * f + 2], w, 1e-12);
        for (int k = 0; k < 6; k++) EXPECT_NEAR(c[6 * f + k], want[k], 1e-9) << f << k;
    }
    // One ticked factor is refused with its message.
    r->checks[1] = 0;
    TDAnswer("alert", 1);
    // A refusal gives -1, which cannot be mistaken for a count of frames.
    EXPECT_EQ(fitRsmContourFrames(r, c, set, 8), -1);
    TDReset();
    EXPECT_NE(lastAlert().find("exactly two"), std::string::npos);
}

// The Contour Plot button draws one traced frame per setting of the third
// factor: their labels lie on that frame's quadratic at their levels.
TEST_F(Surface, ContourButtonTracesEveryFrame) {
    ASSERT_EQ(runQuiet({grid(true)}), 0);
    FitRsm *r = rsm();
    ASSERT_NE(r, nullptr);
    r->low[2] = 0, r->high[2] = 1, r->step[2] = 0.5;
    double c[6 * 8], set[3 * 8];
    ASSERT_EQ(fitRsmContourFrames(r, c, set, 8), 3);
    // A reference to the list's head, not a copy, so that records pushed at the front by the
    // button are seen through it.
    UtilCleanup *&list = report->run.model.effects[0].cleanup;
    ASSERT_EQ(fitRsmContourButton(r, 1), 0);
    ASSERT_NE(dspFirstChild(r->contours), nullptr);
    int32_t frames = 0;
    for (UtilCleanup *u = list; u; u = u->next) frames += u->key == (int32_t)kitFourCC("vxec");
    EXPECT_EQ(frames, 3);
    // The newest record is the last frame's (the list is pushed at its front).
    FitContour *f = fitContourFind(list);
    ASSERT_NE(f, nullptr);
    // Six numbers per frame put the third frame at 12. There x3 = 1, so its coefficients are 11,
    // 2, -2, -1, 0.5, -2.
    const double *lx, *ly, *lz, *k = c + 12;
    int32_t n = fitContourLabels(f, &lx, &ly, &lz);
    // Without at least one label the loop below would pass without checking anything.
    ASSERT_GT(n, 0);
    for (int32_t i = 0; i < n; i++)
        EXPECT_NEAR(k[0] + k[1] * lx[i] + k[2] * ly[i] + k[3] * lx[i] * lx[i] + k[4] * lx[i] * ly[i] + k[5] * ly[i] * ly[i],
                    lz[i], 1e-9);
    EXPECT_EQ(text().find("not built yet"), std::string::npos);
}

TEST_F(Surface, MixtureEliminatesTheLastFactor) {
    // The {3,2} simplex lattice with its centroid, fitted without intercept.
    double pts[7][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {.5, .5, 0}, {.5, 0, .5}, {0, .5, .5}, {1 / 3., 1 / 3., 1 / 3.}};
    std::vector<double> a, b, c, y;
    for (auto &p : pts) {
        a.push_back(p[0]), b.push_back(p[1]), c.push_back(p[2]);
        // At the centroid this gives 45 / 3 + (8 + 4 - 6) / 9 = 15.6667.
        y.push_back(10 * p[0] + 20 * p[1] + 15 * p[2] + 8 * p[0] * p[1] + 4 * p[0] * p[2] - 6 * p[1] * p[2]);
    }
    SmdVar *u = numbers("x1", a), *v = numbers("x2", b), *w = numbers("x3", c);
    // There are no squared terms: the components add to 1, so a square such as x1*x1 equals x1 -
    // x1*x2 - x1*x3 and would add nothing.
    for (auto cols : std::vector<std::vector<SmdVar *>>{{u}, {v}, {w}, {u, v}, {u, w}, {v, w}}) {
        term(cols);
        terms.back().attributes |= mdlAttrSurface;
    }
    ASSERT_EQ(runQuiet({numbers("y", y)}, mdlOptNoIntercept), 0);
    FitRsm *r = rsm();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->useConstraint, 1);
    // The relation taken from the fit is x1 + x2 + x3 = 1, and d is its right-hand side.
    EXPECT_NEAR(r->d, 1, 1e-12);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(r->xs[i], ref["mix.xs"][i], 1e-9) << i;
    EXPECT_NEAR(r->predicted, ref["mix.pred"][0], 1e-9);
    for (int i = 0; i < 2; i++) EXPECT_NEAR(r->values[i], ref["mix.values"][i], 1e-9);
    // With x3 = 1 - x1 - x2 the quadratic part is -4x1^2 + 10x1x2 + 6x2^2. Its matrix [-4 5; 5 6]
    // has determinant -49, so the two eigenvalues differ in sign.
    EXPECT_EQ(r->kind, 89);  // saddle
}

// A mixture through the origin, its response as it is and moved by 1e8:
// the components span the constant, so both fit about their mean with the
// same figures. R:
//   x1=c(1,0,0,.5,.5,0,.25,.5,.25,1); x2=c(0,1,0,.5,0,.5,.25,.25,.5,0); x3=1-x1-x2
//   y=c(11.2,9.8,7.1,12.4,9.9,8.3,9.6,11.7,10.5,10.8); f=lm(y~0+x1+x2+x3)
//   sse=sum(resid(f)^2); sst=sum((y-mean(y))^2); 1-sse/sst
TEST_F(Screen, MixtureWithoutInterceptFarFromZeroKeepsItsDigits) {
    const std::vector<double> x1 = {1, 0, 0, .5, .5, 0, .25, .5, .25, 1}, x2 = {0, 1, 0, .5, 0, .5, .25, .25, .5, 0};
    const std::vector<double> y0 = {11.2, 9.8, 7.1, 12.4, 9.9, 8.3, 9.6, 11.7, 10.5, 10.8};
    const double b[3] = {11.7794117647058858, 10.6208683473389307, 7.4399159663865548};
    const double sse = 6.0454481792717125, sst = 22.3209999999999980, rsq = 0.7291587214160784;
    std::vector<double> x3(10), y8(10);
    for (int i = 0; i < 10; i++) x3[i] = 1 - x1[i] - x2[i], y8[i] = 1e8 + y0[i];
    term({numbers("x1", x1)}), term({numbers("x2", x2)}), term({numbers("x3", x3)});
    ASSERT_EQ(runQuiet({numbers("y", y0), numbers("y8", y8)}, mdlOptNoIntercept), 0);
    FitScreen *s = screen();
    ASSERT_NE(s, nullptr);
    const double shift[2] = {0, 1e8};
    for (int j = 0; j < 2; j++) {
        SCOPED_TRACE(j);
        FitSummary &f = s->sums[j];
        // Around 1e8 each squared response is near 1e16, about the limit of a double's digits, so
        // an error sum of squares of 6 survives only if the responses are centred before they are
        // squared.
        EXPECT_NEAR(f.ssError, sse, 1e-6 * sse);
        EXPECT_NEAR(f.ssTotal, sst, 1e-6 * sst);
        EXPECT_NEAR(f.rsquare, rsq, 1e-6);
        // Ten rows less one for the mean: the total is the corrected one although no intercept was
        // asked for.
        EXPECT_EQ(f.dfTotal, 9);
        // Entry 0 is the intercept's place, so the components start at 1. They add to 1 in each
        // row, so a shift of the response by 1e8 moves every coefficient by the full 1e8.
        for (int k = 0; k < 3; k++) EXPECT_NEAR(f.est[k + 1], shift[j] + b[k], 1e-7 * (shift[j] + 12)) << k;
    }
}

TEST_F(Surface, ACategoricalSurfaceFactorIsRefused) {
    SmdVar *g = levels("g", {"a", "b", "c", "a", "b", "c", "a", "b", "c"});
    SmdVar *x = numbers("x", {1, 2, 3, 4, 5, 6, 7, 8, 9});
    term({g});
    terms.back().attributes |= mdlAttrSurface;
    term({x});
    ASSERT_EQ(runQuiet({numbers("y", {1, 3, 2, 5, 4, 6, 8, 7, 9})}), 0);
    // Only the surface analysis is left out; the fit above still succeeds.
    EXPECT_EQ(rsm(), nullptr);
    EXPECT_NE(lastAlert().find("continuous"), std::string::npos);
}

TEST_F(Surface, ANinthSurfaceFactorIsRefused) {
    for (int k = 0; k < 9; k++) {
        std::vector<double> col;
        // Each column is a sine of a different frequency, which keeps the nine columns from
        // repeating one another. Fourteen rows leave 4 error degrees of freedom after ten
        // parameters.
        for (int i = 0; i < 14; i++) col.push_back(std::sin(1.0 + i * (k + 1) * 0.7));
        char name[8];
        std::snprintf(name, sizeof name, "f%d", k);
        term({numbers(name, col)});
        terms.back().attributes |= mdlAttrSurface;
    }
    std::vector<double> yy;
    for (int i = 0; i < 14; i++) yy.push_back(i * 0.3 + std::cos(i));
    ASSERT_EQ(runQuiet({numbers("y", yy)}), 0);
    EXPECT_EQ(rsm(), nullptr);
    EXPECT_NE(lastAlert().find("at most eight"), std::string::npos);
}

TEST_F(Screen, CubeCornersArePredictions) {
    ASSERT_EQ(run({factorial(satY)}), 0);
    ASSERT_EQ(fitCubePlots(report), 0);
    FitCubePlot *c = screen()->cube;
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->k, 3);
    for (int i = 0; i < 8; i++) EXPECT_NEAR(c->predictions[i], ref["cube.pred"][i], 1e-9) << i;
    EXPECT_EQ(std::string((const char *)c->factors[0].low + 1, c->factors[0].low[0]), "-1");
    // Dropping a name on another swaps their places; on itself nothing changes.
    fitCubeSwap(c, 0, 2);
    EXPECT_EQ(c->factors[0].atPosition, 2);
    EXPECT_EQ(c->factors[2].atPosition, 0);
    // position and atPosition are inverse to each other: one says where a factor sits, the other
    // which factor sits at a place. A swap has to update both.
    EXPECT_EQ(c->factors[0].position, 2);
    fitCubeSwap(c, 1, 1);
    EXPECT_EQ(c->factors[1].atPosition, 1);
    EXPECT_EQ(fitCubePlots(report), 4);
}

TEST_F(Screen, CubePlotsNeedTwoToSixFactors) {
    term({numbers("x", {1, 2, 3, 4, 5, 6})});
    ASSERT_EQ(run({numbers("y", {1, 3, 2, 5, 4, 6})}), 0);
    TDAnswer("alert", 1);
    EXPECT_EQ(fitCubePlots(report), 2);
    TDReset();
    EXPECT_NE(lastAlert().find("two to six"), std::string::npos);
}

TEST_F(Screen, InteractionCellsArePredictionsAtTheProfilersSettings) {
    ASSERT_EQ(run({factorial(satY)}), 0);
    ASSERT_EQ(fitInterPlots(report), 0);
    FitInterPlot *p = screen()->inter;
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->m, 3);
    const double *ba = p->pred[1];  // pair (B, A): B's level b, A's a at b*5 + a
    for (int a = 0; a < 5; a++)
        for (int b = 0; b < 5; b++) EXPECT_NEAR(ba[b * 5 + a], ref["inter.AB"][a * 5 + b], 1e-9) << a << b;
    fitInterPlotsRefresh(p);
    // A refresh only marks the cells as out of date; the call after it recomputes them and clears
    // the mark.
    EXPECT_EQ(p->stale, 1);
    EXPECT_EQ(fitInterPlotsCompute(p), 0);
    EXPECT_EQ(p->stale, 0);
}

TEST_F(Screen, ProfilingItemsHideAndShowWithoutRecomputing) {
    ASSERT_EQ(run({factorial(satY)}), 0);
    FitScreen *s = screen();
    // Byte 1 holds the number of items, and a record with another count there is replaced by the
    // factory states. Item k's state is at byte 1 + k, so the loop below covers items 2 to 6.
    EXPECT_EQ(s->prefs[1], 6);
    EXPECT_EQ(s->prefs[2] & 1, 1);  // the profiler checked, nothing else
    for (int i = 3; i <= 7; i++) EXPECT_EQ(s->prefs[i] & 1, 0);
    EXPECT_EQ(fitProfilingMenu(report, 21055, 4, 3), 0);
    ScreenEffects *built = s->effects;
    ASSERT_NE(built, nullptr);
    EXPECT_NE(text().find("Screening for Effects"), std::string::npos);
    fitProfilingMenu(report, 21055, 4, 3);
    EXPECT_EQ(text().find("Screening for Effects"), std::string::npos);
    fitProfilingMenu(report, 21055, 4, 3);
    EXPECT_NE(text().find("Screening for Effects"), std::string::npos);
    // The same pointer after hiding and showing proves that the tool's record was kept, not
    // rebuilt.
    EXPECT_EQ(s->effects, built);
    fitProfilingMenu(report, 21055, 3, 3);
    EXPECT_NE(text().find("Cube Plots"), std::string::npos);
    fitProfilingMenu(report, 21055, 3, 3);
    EXPECT_EQ(text().find("Cube Plots"), std::string::npos);
    // Item 7 only says so and leaves the check marks alone.
    uint8_t before[8];
    memcpy(before, s->prefs, 8);
    TDAnswer("alert", 1);
    // Item 7 has to return before a state byte is looked up: 1 + 7 = 8 lies past the end of the
    // eight-byte record.
    fitProfilingMenu(report, 21055, 7, 3);
    TDReset();
    EXPECT_EQ(lastAlert(), "Not implemented yet");
    EXPECT_EQ(memcmp(before, s->prefs, 8), 0);
    // The contour profiler opens under its item and hides with it.
    EXPECT_EQ(fitProfilingMenu(report, 21055, 6, 3), 0);
    EXPECT_NE(text().find("Contour Profiler"), std::string::npos);
    fitProfilingMenu(report, 21055, 6, 3);
    EXPECT_EQ(text().find("Contour Profiler"), std::string::npos);
}

TEST_F(Screen, ACategoricalSecondResponseIsRefused) {
    nonOrthogonal();
    SmdVar *y = numbers("yn", ynY);
    SmdVar *g = levels("g", {"a", "b", "a", "b", "a", "b", "a", "b", "a", "b"});
    int32_t before = docCount();
    EXPECT_EQ(runQuiet({y, g}), 2);
    // The response is refused while the parameters are laid out, before a personality record
    // exists. The caller gets no report, and the unchanged document count shows that none is left
    // open.
    EXPECT_EQ(report, nullptr);
    EXPECT_EQ(docCount(), before);
}

// ---- preferences ------------------------------------------------------------

Handle stored(int16_t id) { return prefGetResource(kitFourCC("QOBA"), id); }

// A fresh preferences file, named in the program's resource file, in a folder of this test's own.
struct Prefs : Screen {
    void SetUp() override {
        Screen::SetUp();
        std::string dir = dsptest::tempDir("qob-screening-test");
        // A file left by an earlier run would bring its stored records into this test.
        std::remove((dir + "/QOB Prefs").c_str());
        headlessIniWrite("Preferences", "PrefDir", dir.c_str());
        appEnvironment()->programResFile = CurResFile();
        // The folder and the program's resource file are set first, because this call needs both
        // to find the preferences.
        ASSERT_NE(prefFileRef(), -1);
    }
    void TearDown() override {
        prefCloseFile();
        Screen::TearDown();
    }
};

TEST_F(Prefs, ScreeningPreferencesStoreTheirBytesAndResetRemovesThem) {
    // Box 7 (item 7) is factor profiling item 4: effect screening.
    TDAnswer("dialog", 7);
    // Answers are used in the order they are queued: 7 ticks the box, then 2 is Cancel. In the
    // next dialog 1 is OK.
    TDAnswer("dialog", 2);
    fitScreenPrefsDialog();  // Cancel changes nothing
    EXPECT_EQ(stored(207), nullptr);
    TDAnswer("dialog", 7);
    TDAnswer("dialog", 1);
    fitScreenPrefsDialog();
    Handle h = stored(207);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(GetHandleSize(h), 8);
    // Item 4 sits at byte 1 + 4 = 5, the one byte that differs from the factory record.
    const uint8_t want[8] = {0, 6, 1, 0, 0, 1, 0, 0};
    EXPECT_EQ(memcmp(*h, want, 8), 0);
    ReleaseResource(h);
    // A new report opens with effect screening.
    ASSERT_EQ(run({factorial(satY)}), 0);
    // No menu was chosen here. The run opens each item whose stored state has bit 0 set.
    EXPECT_NE(screen()->effects, nullptr);
    EXPECT_NE(text().find("Screening for Effects"), std::string::npos);
    // Reset and OK remove the record; the next report starts from the factory states.
    TDAnswer("dialog", 3);
    TDAnswer("dialog", 1);
    fitScreenPrefsDialog();
    EXPECT_EQ(stored(207), nullptr);
    uint8_t now[8];
    fitScreenPrefsLoad(now);
    const uint8_t factory[8] = {0, 6, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(now + 1, factory + 1, 7), 0);
}

TEST_F(Prefs, StdLsPreferencesChangeOnlyBitZero) {
    // Box 11 is option item 12, the sequential tests.
    TDAnswer("dialog", 11);
    TDAnswer("dialog", 1);
    fitStdLsPrefsDialog();
    Handle h = stored(206);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(GetHandleSize(h), 17);
    // Item 12 sits at byte 1 + 12 = 13 and is now 1. The bytes holding 4 or 2 carry bits above bit
    // 0, which the dialog must leave as they are.
    const uint8_t want[17] = {0, 15, 1, 0, 1, 4, 1, 1, 1, 0, 4, 0, 2, 1, 2, 0, 0};
    for (int i = 0; i < 17; i++) EXPECT_EQ((*h)[i], want[i]) << i;
    ReleaseResource(h);
    TDAnswer("dialog", 3);
    TDAnswer("dialog", 1);
    fitStdLsPrefsDialog();
    EXPECT_EQ(stored(206), nullptr);
}

TEST_F(Prefs, AnOversizedStoredRecordIsClampedWithItsMessage) {
    Handle h = NewHandle(40);
    ASSERT_NE(h, nullptr);
    memset(*h, 0x01, 40);
    (*h)[0] = 0, (*h)[1] = 6;
    prefPutResource(kitFourCC("QOBA"), 207, h, PSTR("Fit Model Screening"));
    // The guard follows the eight-byte record directly, so a load that copied all 40 stored bytes
    // would overwrite its 0xAA pattern.
    struct {
        uint8_t rec[8];
        uint8_t guard[16];
    } area;
    memset(area.guard, 0xAA, sizeof area.guard);
    TDAnswer("alert", 1);
    fitScreenPrefsLoad(area.rec);
    TDReset();
    EXPECT_NE(lastAlert().find("different QOB version"), std::string::npos);
    EXPECT_EQ(area.rec[1], 6);
    EXPECT_EQ(area.rec[2], 1);
    for (uint8_t g : area.guard) EXPECT_EQ(g, 0xAA);
    prefPutResource(kitFourCC("QOBA"), 207, nullptr, PSTR(""));
    fitScreenPrefsLoad(area.rec);
}

}  // namespace
