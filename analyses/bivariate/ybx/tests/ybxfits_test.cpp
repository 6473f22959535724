// The smoothing spline, density ellipse and paired t test against R
// (data/refs2.R made data/refs2.txt and data/sleep2.tab): the spline from
// the penalised least-squares solution written out directly, the ellipse
// from cor.test, the paired test from t.test(paired = TRUE).
#include "analyses/bivariate/services.h"
#include "analyses/bivariate/ybx/ybx.h"
#include "analyses/univariate/multivariate/tests/mvfixture.h"
#include "numeric/moments.h"
#include "table/smdedit.h"

using namespace mvtest;

namespace {
// Each line of refs2.txt is a key followed by its numbers, with NA read as NaN. The file is parsed
// on the first call and kept for the whole run. An unknown key records a test failure and returns
// an empty vector instead of aborting.
std::vector<double> ref2(const std::string &key) {
    static std::map<std::string, std::vector<double>> refs;
    if (refs.empty()) {
        std::ifstream f(std::string(QOB_TEST_DATA) + "/refs2.txt");
        std::string line;
        while (std::getline(f, line)) {
            std::istringstream s(line);
            std::string k, w;
            s >> k;
            while (s >> w) refs[k].push_back(w == "NA" ? NAN : std::stod(w));
        }
    }
    // Looked up with find, because operator[] would insert an empty entry for a misspelt key and
    // hide the mistake.
    auto it = refs.find(key);
    EXPECT_NE(it, refs.end()) << key;
    return it == refs.end() ? std::vector<double>() : it->second;
}

// Holds one report at a time. A test loads a table, calls run with Y first and X second, then
// reaches the fits through pair().
struct YbxFits : Mv {
    YbyXReport *rep = nullptr;
    int32_t run(SmdVar *y, SmdVar *x) {
        std::vector<SmdVar *> ys{y}, xs{x};
        SmdRoles roles{};
        roles.yCount = 1, roles.yList = ys.data();
        roles.xCount = 1, roles.xList = xs.data();
        // The count taken beforehand shows whether ybxStart opened a document. Only then is the
        // last document this test's report; otherwise rep keeps its earlier value.
        int32_t before = docCount(), out = 0;
        int32_t rc = ybxStart(t, &roles, &out);
        if (docCount() > before) rep = reinterpret_cast<YbyXReport *>(docLast());
        return rc;
    }
    // The report is closed before the base fixture tears down. A test that closes its report early
    // must set rep to null, or it would be closed a second time here.
    void TearDown() override {
        if (rep) docClose(&rep->doc.window->header, 0), rep = nullptr;
        Mv::TearDown();
    }
    // One Y and one X make a single pair, so index 0 is enough. Needs a successful run first,
    // since rep is dereferenced unchecked.
    PairII *pair() { return static_cast<PairII *>(rep->pairs[0]); }
};
}  // namespace

TEST_F(YbxFits, SplineOfCarsMatchesPenalisedSolution) {
    tableFrom("cars.tab");
    ASSERT_EQ(run(vars[1], vars[0]), 0);
    PairII *p = pair();
    std::vector<double> kx = ref2("spx");
    for (const char *lam : {"10", "100", "1000"}) {
        SCOPED_TRACE(lam);
        ASSERT_EQ(fitCurveSpline(rep, p, std::stod(lam), PSTR("")), 0);
        // A new fit goes to the head of the pair's list, so p->fits is the one just made for this
        // lambda.
        FitCurveSpline *f = reinterpret_cast<FitCurveSpline *>(p->fits);
        ASSERT_EQ(f->head.kind, 4);
        ASSERT_EQ(f->knotCount, int32_t(kx.size()));
        int32_t n = f->knotCount;
        // coefs holds columns of n values one after another: knots, a, b, c, d. The knots must
        // match exactly; a and c are compared with R, while b and d are checked only through the
        // continuity test below.
        expectClose(f->coefs, kx, 0, "knots");
        expectClose(f->coefs + n, ref2(std::string("spa") + lam), 1e-8, "a");
        expectClose(f->coefs + 3 * n, ref2(std::string("spc") + lam), 1e-9, "c");
        EXPECT_NEAR(f->sse, ref2(std::string("spsse") + lam)[0], 1e-6);
        EXPECT_NEAR(f->rsquare, ref2(std::string("sprsq") + lam)[0], 1e-10);
        // Each piece meets the next knot's value; the curve runs from the first knot to the last.
        const double *a = f->coefs + n, *b = a + n, *c = b + n, *d = c + n;
        for (int32_t k = 0; k + 1 < n; k++) {
            // The cubic is evaluated at the far end of its interval: with h = 3 it gives a + 3b +
            // 9c + 27d, which must equal the next knot's a.
            double h = kx[size_t(k + 1)] - kx[size_t(k)];
            EXPECT_NEAR(((d[k] * h + c[k]) * h + b[k]) * h + a[k], a[k + 1], 1e-8) << k;
        }
        EXPECT_EQ(f->plotX[0], 4);
        EXPECT_EQ(f->plotX[f->plotCount - 1], 25);
        // At most 50 points are added to the knots, so 19 knots allow up to 69. The strict
        // increase checked next also rules out a repeated X.
        EXPECT_LE(f->plotCount, n + 50);
        for (int32_t i = 1; i < f->plotCount; i++) EXPECT_LT(f->plotX[i - 1], f->plotX[i]);
        EXPECT_NE(f->curve, nullptr);
    }
}

TEST_F(YbxFits, SplineEdgesAndRefusals) {
    // Two distinct X: the line through the two means; near-equal X joins a knot.
    table(TabData{{"x", "y"}, {{1, 1, 1.00001, 3, 3}, {1, 2, 3, 10, 12}}});
    ASSERT_EQ(run(vars[1], vars[0]), 0);
    PairII *p = pair();
    ASSERT_EQ(fitCurveSpline(rep, p, 0.01, PSTR("")), 0);
    FitCurveSpline *f = reinterpret_cast<FitCurveSpline *>(p->fits);
    ASSERT_EQ(f->knotCount, 2);
    // With two knots the a column starts at index 2. The X values 1, 1 and 1.00001 share a knot
    // with mean (1 + 2 + 3) / 3 = 2, and the two rows at 3 have mean 11. The residuals -1, 0, 1,
    // -1, 1 give the sum of squares 4.
    EXPECT_NEAR(f->coefs[2], 2, 1e-12);
    EXPECT_NEAR(f->coefs[3], 11, 1e-12);
    EXPECT_NEAR(f->sse, 1 + 0 + 1 + 1 + 1, 1e-12);
    // A lambda that is not positive returns 2, distinct from the -2 given when the data cannot
    // support a spline.
    EXPECT_EQ(fitCurveSpline(rep, p, 0, PSTR("")), 2);
    EXPECT_EQ(fitCurveSpline(rep, p, -1, PSTR("")), 2);
    double v = 0;
    // Item 1 gives 10^6 and item 9 gives 10^-2; item 6, used in the menu test below, gives 10.
    EXPECT_EQ(ybxAskSplineLambda(1, &v), 0);
    EXPECT_EQ(v, 1000000);
    EXPECT_EQ(ybxAskSplineLambda(9, &v), 0);
    EXPECT_EQ(v, 0.01);
}

TEST_F(YbxFits, SplineOfOneDistinctXIsRefused) {
    table(TabData{{"x", "y"}, {{2, 2, 2}, {1, 2, 3}}});
    ASSERT_EQ(run(vars[1], vars[0]), 0);
    EXPECT_EQ(fitCurveSpline(rep, pair(), 10, PSTR("")), -2);
    // From the menu the alert names the cause: the rows are usable, their X
    // is not spread.
    int32_t before = alertLast()->count;
    // The answer is set before the menu call so that the alert finds it waiting.
    TDAnswer("alert", 1);
    ybxFitMenu(rep, pair(), 6, 57, 0, nullptr);
    EXPECT_EQ(alertLast()->count - before, 1);
    Str255 want;
    GetIndString(want, 24001, 41);
    // Both are Pascal strings: byte 0 is the length and the text starts at byte 1.
    EXPECT_EQ(std::string((const char *)alertLast()->text[0] + 1, alertLast()->text[0][0]),
              std::string((const char *)want + 1, want[0]));
    // Checks the resource's own wording too, since the comparison above would also pass if index
    // 41 held some other message.
    EXPECT_NE(std::string((const char *)want + 1, want[0]).find("two distinct X"), std::string::npos);
    TDReset();
}

TEST_F(YbxFits, EllipseOfSleepMatchesCorTest) {
    tableFrom("sleep2.tab");
    ASSERT_EQ(run(vars[1], vars[0]), 0);
    PairII *p = pair();
    ASSERT_EQ(fitCurveEllipse(rep, p, 0.95, PSTR("")), 0);
    FitCurveEllipse *f = reinterpret_cast<FitCurveEllipse *>(p->fits);
    ASSERT_EQ(f->head.kind, 5);
    std::vector<double> e = ref2("ell");
    for (int32_t k = 0; k < 6; k++) EXPECT_NEAR(f->stats[k], e[size_t(k)], 1e-10) << k;
    EXPECT_EQ(f->count, int32_t(e[6]));
    EXPECT_NE(f->curve, nullptr);
    EXPECT_EQ(S(f->head.title), "Bivariate Normal Ellipse P=0.950");
    double v = 0;
    EXPECT_EQ(ybxAskEllipseLevel(2, &v), 0);
    EXPECT_EQ(v, 0.95);
    // Levels outside 0 to 1 return 2.
    EXPECT_EQ(fitCurveEllipse(rep, p, 1.5, PSTR("")), 2);
    EXPECT_EQ(fitCurveEllipse(rep, p, -0.1, PSTR("")), 2);
    // The level ends are accepted.
    EXPECT_EQ(fitCurveEllipse(rep, p, 0, PSTR("")), 0);
    EXPECT_EQ(fitCurveEllipse(rep, p, 1, PSTR("")), 0);
    // Frees the level 1 ellipse at the head of the list; the next one, also an ellipse, must take
    // its place.
    ybxFitFree(p, p->fits);
    EXPECT_EQ(p->fits->kind, 5);
}

TEST_F(YbxFits, EllipseOfPerfectAndTooFewRows) {
    // Y is exactly 2X + 1, so the correlation in stats[4] is 1 and its probability in stats[5] is
    // practically 0.
    table(TabData{{"x", "y"}, {{1, 2, 3, 4}, {3, 5, 7, 9}}});
    ASSERT_EQ(run(vars[1], vars[0]), 0);
    ASSERT_EQ(fitCurveEllipse(rep, pair(), 0.9, PSTR("")), 0);
    FitCurveEllipse *f = reinterpret_cast<FitCurveEllipse *>(pair()->fits);
    EXPECT_NEAR(f->stats[4], 1, 1e-12);
    EXPECT_LT(f->stats[5], 1e-12);  // r is 1 up to rounding
    // Two rows: no significance probability, the ellipse is still drawn.
    docClose(&rep->doc.window->header, 0), rep = nullptr;
    // The old table is dropped only after the report built on it has been closed.
    drop();
    table(TabData{{"x", "y"}, {{1, 2}, {3, 4}}});
    ASSERT_EQ(run(vars[1], vars[0]), 0);
    ASSERT_EQ(fitCurveEllipse(rep, pair(), 0.5, PSTR("")), 0);
    f = reinterpret_cast<FitCurveEllipse *>(pair()->fits);
    // Two rows leave n - 2 = 0 degrees of freedom for the test of the correlation.
    EXPECT_TRUE(numIsMissing(f->stats[5]));
    EXPECT_NE(f->curve, nullptr);
}

TEST_F(YbxFits, PairedTOfSleepMatchesTTest) {
    tableFrom("sleep2.tab");
    ASSERT_EQ(run(vars[1], vars[0]), 0);
    PairII *p = pair();
    ASSERT_EQ(fitCurveTTest(rep, p, PSTR("")), 0);
    FitCurveTTest *f = reinterpret_cast<FitCurveTTest *>(p->fits);
    ASSERT_EQ(f->head.kind, 6);
    expectClose(f->stats, ref2("tt"), 1e-10, "t test");
    // Negative mean difference: Prob < t is half the two-sided one.
    expectClose(f->probs, ref2("ttp"), 1e-8, "probabilities");
    std::vector<double> ci = ref2("ttci");
    // The upper limit is stored first, whereas the reference lists the lower one first, hence the
    // crossed indices.
    EXPECT_NEAR(f->limits[0], ci[1], 1e-4);  // the table's t critical value
    EXPECT_NEAR(f->limits[1], ci[0], 1e-4);
    EXPECT_EQ(S(f->diffLabel), "g1 - g2");
    // The mean line is y = x - mean difference over both columns' range.
    EXPECT_EQ(f->lines[1][0], -1.6);
    EXPECT_EQ(f->lines[1][1], 5.5);
    // The mean of g1 - g2 is -1.58, so at x = -1.6 the line stands at -1.6 + 1.58 = -0.02.
    EXPECT_NEAR(f->lines[1][2], -1.6 + 1.58, 1e-12);
    for (DspNode *n : f->nodes) EXPECT_NE(n, nullptr);
}

TEST_F(YbxFits, PairedTOfShiftedColumnsAndMissingHalves) {
    const double m = NAN;
    table(TabData{{"x", "y"}, {{3, 4, 6, 9, m, 5}, {1, 2, 4, 7, 8, m}}});
    ASSERT_EQ(run(vars[1], vars[0]), 0);
    ASSERT_EQ(fitCurveTTest(rep, pair(), PSTR("")), 0);
    FitCurveTTest *f = reinterpret_cast<FitCurveTTest *>(pair()->fits);
    // The four complete rows each have X - Y = 2, so the mean difference is 2 and the degrees of
    // freedom are 4 - 1 = 3.
    EXPECT_EQ(f->stats[0], 2);
    EXPECT_EQ(f->stats[3], 3);  // rows with one value missing are left out
    EXPECT_EQ(f->lines[1][2], f->lines[1][0] - 2);
}

// The fit menu and its submenus make the three fits, each with its legend entry.
TEST_F(YbxFits, FitMenuMakesEachFit) {
    tableFrom("sleep2.tab");
    ASSERT_EQ(run(vars[1], vars[0]), 0);
    PairII *p = pair();
    // Each case gives the menu item, its menu, the kind of fit expected and the parameter that
    // item stands for. The paired test takes no parameter, so its 0 is not compared.
    struct Case {
        int16_t item, menu;
        int32_t kind;
        double param;
    } cases[] = {{6, 57, 4, 10}, {2, 56, 5, 0.95}, {9, 26873, 6, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        ybxFitMenu(rep, p, c.item, c.menu, 0, nullptr);
        ASSERT_NE(p->fits, nullptr);
        EXPECT_EQ(p->fits->kind, c.kind);
        EXPECT_NE(p->fits->legend, nullptr);
        EXPECT_NE(p->fits->outline, nullptr);
        if (c.kind == 4) { EXPECT_EQ(reinterpret_cast<FitCurveSpline *>(p->fits)->lambda, c.param); }
        if (c.kind == 5) { EXPECT_EQ(reinterpret_cast<FitCurveEllipse *>(p->fits)->level, c.param); }
    }
    while (p->fits) ybxFitFree(p, p->fits);
}
