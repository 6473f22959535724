// Model coding and the model checks: parameter coding of nominal, ordinal
// and nested columns, the odometer, effect relations, the hierarchy and
// nesting rules, and the bad inputs that a run must refuse or survive.
#include "fit/core/engine/tests/fitfixture.h"
#include "foundation/alerts.h"
#include "kit/testdriver.h"
#include "numeric/matrix.h"

using namespace fittest;

namespace {

std::string text(const unsigned char *p) { return p ? std::string((const char *)p + 1, p[0]) : std::string(); }
std::string lastAlert() {
    const AlertRecord *a = alertLast();
    std::string s;
    for (int i = 0; i < 4; i++) s += text(a->text[i]);
    return s;
}
// Runs f with every alert answered by button `item`; the number of alerts shown.
template <class F> int32_t answering(int16_t item, F f) {
    int32_t before = alertLast()->count;
    for (int i = 0; i < 6; i++) TDAnswer("alert", item);
    f();
    TDReset();
    return alertLast()->count - before;
}

struct Coding : Fit {
    // The design vector of row r, parameters of effect 1.
    std::vector<double> row(int32_t r) {
        std::vector<double> x(fit.nx + fit.ny);
        svFitLoad(&run.model, x.data(), r);
        return std::vector<double>(x.begin() + effect(1).firstParm,
                                   x.begin() + effect(1).firstParm + effect(1).parmCount);
    }
};

TEST_F(Coding, NominalAndOrdinalColumnsCodeAsTheirParameterNamesSay) {
    struct Case {
        int32_t type;
        std::vector<std::string> levels;
        std::vector<std::string> names;
        std::vector<std::vector<double>> rows;  // coding of each level in order
    } cases[] = {
        {2, {"a", "b", "c"}, {"X[a-c]", "X[b-c]"}, {{1, 0}, {0, 1}, {-1, -1}}},
        {1, {"1", "2", "3"}, {"X[2]", "X[3]"}, {{0, 0}, {1, 0}, {1, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        reset();
        std::vector<std::string> col;
        std::vector<double> y;
        for (int i = 0; i < 9; i++) col.push_back(c.levels[i % 3]), y.push_back(i * i);
        SmdVar *x = levels("X", col, c.type);
        SmdVar *yv = numbers("Y", y);
        term({x});
        ASSERT_EQ(compute(yv), 0);
        ASSERT_EQ(effect(1).parmCount, 2);
        for (int p = 0; p < 2; p++) EXPECT_EQ(parmName(1 + p), c.names[p]);
        for (int l = 0; l < 3; l++) EXPECT_EQ(row(l), c.rows[l]) << "level " << c.levels[l];
    }
}

// B nested in A where B's level z never occurs within A = 2 and only y
// occurs within A = 3: those cells carry fewer parameters, the last none.
TEST_F(Coding, NestedEffectHasABlockPerNestingCell) {
    std::vector<std::string> a = {"1", "1", "1", "2", "2", "3", "3", "1", "2", "3"};
    std::vector<std::string> b = {"x", "y", "z", "x", "y", "y", "y", "x", "x", "y"};
    std::vector<double> y = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11};
    SmdVar *av = levels("A", a), *bv = levels("B", b), *yv = numbers("Y", y);
    term({av});
    term({bv}, {av});
    ASSERT_EQ(compute(yv), 0);
    MdlEffect &nested = effect(2);
    EXPECT_EQ(nested.nestCount, 1);
    EXPECT_EQ(nested.parmCount, 2 + 1 + 0);
    EXPECT_EQ(nested.cellCount, 3 + 2 + 1);
    EXPECT_EQ(text(nested.name), "B[A]");
    EXPECT_EQ(parmName(3), "A[1]:B[x-z]");
    std::vector<double> x(fit.nx + 1);
    ASSERT_EQ(svFitLoad(&run.model, x.data(), 5), 1);  // A = 3: its cell adds nothing
    for (int p = 0; p < 3; p++) EXPECT_EQ(x[nested.firstParm + p], 0);
    ASSERT_EQ(svFitLoad(&run.model, x.data(), 4), 1);  // A = 2, B = y: the last level present there
    EXPECT_EQ(x[nested.firstParm + 2], -1);
}

// The crossproducts collect the table's rows a block at a time; given a
// column list of its own, the collection codes each row through svFitLoad.
// Both ways must give the same numbers to the last bit, over every form of
// effect, across block boundaries, with missing cells, excluded rows,
// weights and frequencies.
struct Collecting : Fit {
    struct Result {
        int32_t status = -1, rows = 0;
        std::vector<double> cross, center, columnMeans;
    };
    Result collect(bool ownColumns) {
        FitModelInfo *m = &run.model;
        int32_t p = 0;
        for (int32_t e = 0; e < m->effectCount; e++) {
            m->effects[e].firstParm = p;
            if (e == m->xEffectCount) m->xParmCount = p;
            p += m->effects[e].parmCount;
        }
        m->loadCount = m->effectCount;
        int32_t nx = m->xParmCount, n = nx + run.yCount;
        FitRecord f{};
        Result out;
        EXPECT_EQ(fitNew(&f, nx, run.yCount, nx, symIndex(n, 0), m->table), 0);
        EXPECT_EQ(mdlCenter(m->xEffectCount, n, m->effects, &f.center), 0);
        std::vector<StatVar> copy(run.columns, run.columns + run.columnCount);
        out.status = fitCollectCross(m, run.columnCount, ownColumns ? copy.data() : run.columns, &f, run.weights,
                                     run.freqs, run.rowCount);
        out.rows = f.nRows;
        out.cross.assign(f.cross, f.cross + symIndex(n, 0));
        out.center.assign(f.center, f.center + n);
        out.columnMeans.assign(m->columnMeans, m->columnMeans + run.columnCount);
        fitFree(&f);
        return out;
    }
};

static std::vector<uint64_t> bits(const std::vector<double> &v) {
    std::vector<uint64_t> b(v.size());
    std::memcpy(b.data(), v.data(), v.size() * 8);
    return b;
}

TEST_F(Collecting, BlocksOfRowsCodeAsEachRowAlone) {
    const int32_t n = 2600;
    std::vector<double> x1(n), x2(n), x3(n), y(n), w(n), f(n);
    std::vector<std::string> g(n), h(n), o(n), b(n);
    for (int32_t r = 0; r < n; r++) {
        x1[r] = r % 89 == 0 ? NAN : std::sin(r * 0.37) * 40 + 1000;
        x2[r] = r % 97 == 0 ? NAN : (r % 13) * 0.25;
        g[r] = r % 211 == 0 ? "" : std::string(1, char('a' + (r * 7) % 4));
        h[r] = std::string(1, char('p' + (r / 5) % 3));
        o[r] = std::to_string(1 + (r * 3) % 5);
        b[r] = std::string(1, char('u' + (r / 3) % (2 + (r / 5) % 3)));
        x3[r] = r % 7 - 3.5;
        y[r] = r % 101 == 0 ? NAN : 3 * x1[r] - 2 * x2[r] + (r % 4) + std::cos(r * 1.3);
        w[r] = r % 17 == 0 ? NAN : 0.5 + (r % 7) * 0.25;
        f[r] = r % 23 == 0 ? 0 : 1 + r % 3;
    }
    SmdVar *x1v = numbers("x1", x1), *x2v = numbers("x2", x2), *gv = levels("g", g), *hv = levels("h", h);
    SmdVar *ov = levels("o", o, 1), *yv = numbers("y", y), *wv = numbers("w", w), *fv = numbers("f", f);
    SmdVar *x3v = numbers("x3", x3), *bv = levels("b", b);
    for (int32_t r = 3; r < n; r += 401) smdGetRowStates(t)[r] |= 0x0002;
    term({x1v});
    term({x2v});
    term({gv});
    term({ov});
    term({hv});
    term({gv, x1v});
    term({x1v, x2v});
    term({ov, gv});
    term({x3v}, {hv});
    term({bv}, {hv});
    struct Case {
        const char *what;
        SmdVar *weight, *freq;
        int32_t options;
    } cases[] = {{"unweighted", nullptr, nullptr, 0},
                 {"weights and frequencies", wv, fv, 0},
                 {"no intercept", nullptr, fv, mdlOptNoIntercept}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (prepared) fitRunFree(&run), run = FitRun{}, prepared = false;
        model.weight = c.weight, model.freq = c.freq;
        ASSERT_EQ(prepare(yv, c.options), 0);
        Result blocks = collect(false), single = collect(true);
        ASSERT_EQ(blocks.status, 0);
        ASSERT_EQ(single.status, 0);
        EXPECT_GT(blocks.rows, n / 2);
        EXPECT_EQ(blocks.rows, single.rows);
        EXPECT_EQ(bits(blocks.cross), bits(single.cross));
        EXPECT_EQ(bits(blocks.center), bits(single.center));
        EXPECT_EQ(bits(blocks.columnMeans), bits(single.columnMeans));
    }
}

TEST(Odometer, WrapsToZerosAndReportsTheStuckPosition) {
    int16_t limits[3] = {2, 3, 4};
    int16_t d[3] = {1, 2, 3};
    EXPECT_EQ(mdlOdometerNext(3, d, limits), -1);
    EXPECT_EQ(d[0] + d[1] + d[2], 0);
    int16_t e[3] = {0, 1, 3};
    EXPECT_EQ(mdlOdometerNext(3, e, limits), 1);
    EXPECT_EQ(e[1], 2);
    EXPECT_EQ(e[2], 0);
}

TEST(Relation, ComparesColumnSets) {
    StatVar a{}, b{}, c{};
    auto eff = [](std::vector<StatVar *> cols) {
        MdlEffect e{};
        for (StatVar *v : cols) e.columns[e.columnCount++] = v;
        return e;
    };
    MdlEffect A = eff({&a}), AB = eff({&a, &b}), BA = eff({&b, &a}), BC = eff({&b, &c}), C = eff({&c});
    EXPECT_EQ(mdlEffectRelation(&AB, &A), 2);
    EXPECT_EQ(mdlEffectRelation(&A, &AB), 3);
    EXPECT_EQ(mdlEffectRelation(&AB, &BC), 1);
    EXPECT_EQ(mdlEffectRelation(&AB, &BA), 4);
    EXPECT_EQ(mdlEffectRelation(&A, &C), 0);
}

struct Checks : Fit {
    SmdVar *a = nullptr, *b = nullptr, *x = nullptr, *y = nullptr;
    void SetUp() override {
        Fit::SetUp();
        a = levels("A", {"p", "q", "p", "q", "p", "q", "p", "q"});
        b = levels("B", {"r", "r", "s", "s", "r", "r", "s", "s"});
        x = numbers("X", {1, 2, 3, 4, 5, 6, 7, 9});
        y = numbers("Y", {3, 1, 4, 1, 5, 9, 2, 6});
    }
};

TEST_F(Checks, MissingContainedEffectAsksAndDecliningRefuses) {
    term({b});
    term({a, b});
    int32_t r = -1;
    EXPECT_EQ(answering(2, [&] { r = prepare(y); }), 1);
    EXPECT_NE(r, 0);
    EXPECT_NE(lastAlert().find("A "), std::string::npos) << lastAlert();
}

TEST_F(Checks, MissingContainedEffectGoesOnWhenAccepted) {
    term({b});
    term({a, b});
    int32_t r = -1;
    EXPECT_EQ(answering(1, [&] { r = compute(y); }), 1);
    EXPECT_EQ(r, 0);
}

// A quadratic surface holds x*x beside x*z: neither is the other twice.
TEST_F(Checks, SquareAndCrossOfTheSameColumnAreDifferentEffects) {
    SmdVar *z = numbers("Z", {2, 1, 2, 5, 3, 1, 4, 2});
    term({x});
    term({z});
    term({x, x});
    term({x, z});
    term({z, z});
    int32_t r = -1;
    EXPECT_EQ(answering(1, [&] { r = prepare(y); }), 0) << lastAlert();
    EXPECT_EQ(r, 0);
}

TEST_F(Checks, RefusedModels) {
    struct Case {
        const char *what;
        std::function<void(Checks &)> build;
        const char *message;
    } cases[] = {
        {"nested in its own main effect", [](Checks &c) { c.term({c.b}); c.term({c.b}, {c.a}); },
         "Please remove effect: B"},
        {"Y inside an effect", [](Checks &c) { c.term({c.y}); }, "response cannot also be used"},
        {"continuous nesting", [](Checks &c) { c.term({c.a}, {c.x}); }, "must be categorical"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (prepared) fitRunFree(&run), prepared = false;
        run = FitRun{};
        terms.clear();
        c.build(*this);
        int32_t r = -1;
        EXPECT_EQ(answering(1, [&] { r = prepare(y); }), 1);
        EXPECT_EQ(r, 1);
        EXPECT_NE(lastAlert().find(c.message), std::string::npos) << lastAlert();
    }
}

// A response of 1e6 ± 0.1 keeps its digits: the fit is centred on the means.
TEST_F(Fit, LargeOffsetResponseKeepsItsDigits) {
    std::vector<double> x, y, y0;
    for (int i = 0; i < 30; i++) {
        x.push_back(i);
        y0.push_back(0.1 * std::sin(i) + 0.002 * i);
        y.push_back(1e6 + y0.back());
    }
    SmdVar *xv = numbers("X", x), *yv = numbers("Y", y), *y0v = numbers("Y0", y0);
    term({xv});
    ASSERT_EQ(compute(yv), 0);
    double slope = sum().est[1], sse = sum().ssError, r2 = sum().rsquare;
    fitFree(&fit), fitRunFree(&run);
    fit = FitRecord{};
    ASSERT_EQ(compute(y0v), 0);
    EXPECT_NEAR(slope, sum().est[1], 1e-9 * std::fabs(sum().est[1]));
    EXPECT_NEAR(sse, sum().ssError, 1e-7 * sum().ssError);
    EXPECT_NEAR(r2, sum().rsquare, 1e-7);
}

TEST_F(Fit, ExcludedAndIncompleteRowsTakeNoPartAndRowStatesStay) {
    SmdVar *xv = numbers("X", {1, 2, 3, 4, 5, NAN});
    SmdVar *yv = numbers("Y", {2, 4.1, 5.9, 8.2, 100, 7});
    smdGetRowStates(t)[4] |= 0x0002;
    term({xv});
    ASSERT_EQ(compute(yv), 0);
    EXPECT_EQ(fit.nRows, 4);
    EXPECT_EQ(smdGetRowStates(t)[5] & 0x0002, 0);
    EXPECT_EQ(run.rowCodes[5] & 0x0002, 0x0002);
    std::vector<double> x(3);
    EXPECT_EQ(svFitLoad(&run.model, x.data(), 4), 0);
    EXPECT_EQ(svFitLoad(&run.model, x.data(), 5), -1);
}

TEST_F(Fit, DegenerateInputsGetMessagesNotGarbage) {
    struct Case {
        const char *what;
        std::vector<double> x, y, w;
        int32_t result;
        const char *message;  // empty: none
    } cases[] = {
        {"no usable row", {NAN, NAN, 1}, {1, 2, NAN}, {}, 2, "most missing values is: X"},
        {"every row excluded", {1, 2, 3}, {1, 2, 4}, {}, 2, "most missing values is: Row State"},
        // No rows at all: neither a column nor the row states is to blame.
        {"no rows", {}, {}, {}, 2, "No rows are usable: every row is excluded or has a missing value."},
        {"no positive weight", {1, 2, 3}, {1, 2, 4}, {0, -1, NAN}, 2, "positive weight"},
        {"constant response", {1, 2, 3, 4}, {5, 5, 5, 5}, {}, 0, ""},
        {"saturated", {1, 2}, {3, 7}, {}, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        if (c.x.empty()) t = smdNew(0, 1), smdSetRowCount(t, 0);
        SmdVar *xv = numbers("X", c.x), *yv = numbers("Y", c.y);
        if (std::string(c.what) == "every row excluded")
            for (int32_t r = 0; r < 3; r++) smdGetRowStates(t)[r] |= 0x0002;
        if (!c.w.empty()) model.weight = numbers("W", c.w);
        term({xv});
        int32_t r = -1;
        int32_t shown = answering(1, [&] { r = compute(yv); });
        EXPECT_EQ(r, c.result);
        if (*c.message) {
            EXPECT_GE(shown, 1);
            EXPECT_NE(lastAlert().find(c.message), std::string::npos) << lastAlert();
            continue;
        }
        EXPECT_EQ(shown, 0);
        if (std::string(c.what) == "constant response") {
            EXPECT_TRUE(numIsMissing(sum().rsquare));
            EXPECT_EQ(sum().ssTotal, 0);
        } else {
            EXPECT_EQ(sum().rsquare, 1);
            EXPECT_EQ(sum().ssError, 0);
            EXPECT_TRUE(numIsMissing(sum().rmse));
            EXPECT_TRUE(numIsMissing(sum().fRatio));
            EXPECT_TRUE(numIsMissing(sum().se[1]) && numIsMissing(sum().tRatio[1]));
        }
    }
}

// Responses near 1e300: the estimates are 1e300 times those of 1, 3, 2, 5,
// 4 on 1..5 (0.6 and 0.8 by hand), but every sum of squares overflows, so
// RMSE, the sums of squares and the standard errors are missing (R's lm
// gives Inf for them), never 0.
TEST_F(Fit, OverflowingSumsOfSquaresAreMissing) {
    SmdVar *x = numbers("X", {1, 2, 3, 4, 5}), *y = numbers("Y", {1e300, 3e300, 2e300, 5e300, 4e300});
    term({x});
    ASSERT_EQ(compute(y), 0);
    EXPECT_NEAR(sum().est[0], 6e299, 1e287);
    EXPECT_NEAR(sum().est[1], 8e299, 1e287);
    for (double v : {sum().ssError, sum().rmse, sum().se[0], sum().se[1], sum().msError})
        EXPECT_TRUE(numIsMissing(v)) << v;
}

// Values whose sums of squares leave the range of doubles would make
// regressors look aliased or zeroed (or the error 0): the fit is refused
// with the message that names the cause, not the weights.
TEST_F(Fit, SumsOfSquaresOutOfRangeAreNamedAsTheCause) {
    struct Case {
        const char *what;
        std::vector<double> a, b, y;
        bool cross;
        const char *message;
    } cases[] = {
        {"cross term overflows", {1e300, 2e300, 3e300, 4e300}, {2e300, 1e300, 4e300, 3e300}, {1, 2, 3, 5}, true,
         "too large"},
        {"regressor near 1e300", {1e300, 2e300, 3e300, 5e300}, {1, 3, 2, 4}, {1, 2, 3, 5}, false, "too large"},
        {"regressor near 1e-300", {1e-300, 2e-300, 3e-300, 5e-300}, {1, 3, 2, 4}, {1, 2, 3, 5}, false, "too small"},
        {"response near 1e-300", {1, 2, 3, 5}, {1, 3, 2, 4}, {1e-300, 2e-300, 4e-300, 3e-300}, false, "too small"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        SmdVar *a = numbers("A", c.a), *b = numbers("B", c.b), *y = numbers("Y", c.y);
        term({a}), term({b});
        if (c.cross) term({a, b});
        int32_t r = -1;
        EXPECT_EQ(answering(1, [&] { r = compute(y); }), 1);
        EXPECT_EQ(r, 3);  // said: the driver adds nothing
        EXPECT_NE(lastAlert().find(c.message), std::string::npos) << lastAlert();
    }
}

// Two identical regressors: the second is aliased to the first.
TEST_F(Fit, IdenticalRegressorsGiveARelation) {
    SmdVar *x1 = numbers("X1", {1, 2, 3, 4, 6}), *x2 = numbers("X2", {1, 2, 3, 4, 6});
    SmdVar *yv = numbers("Y", {1, 3, 2, 5, 4});
    term({x1});
    term({x2});
    ASSERT_EQ(compute(yv), 0);
    EXPECT_EQ(fit.df[2], '0');
    EXPECT_EQ(sum().est[2], 0);
    EXPECT_EQ(fit.bias[2], fitLabelAliased);
    EXPECT_EQ(fit.bias[1], fitLabelBiased);
    ASSERT_NE(fit.singLin[2], nullptr);
    EXPECT_EQ(fit.singLin[2][2], -1);
    EXPECT_NEAR(fit.singLin[2][1], 1, 1e-12);
    EXPECT_EQ(fit.tests.partDF[2], 0);
    EXPECT_TRUE(numIsMissing(fit.tests.partTest[2]));
}

// Without an intercept, regressors that span the constant test about the
// mean; regressors that do not leave RSquare missing and total DF = rows.
TEST_F(Fit, NoInterceptEffectiveOrNot) {
    SmdVar *d1 = numbers("D1", {1, 1, 0, 0, 0}), *d2 = numbers("D2", {0, 0, 1, 1, 1});
    SmdVar *yv = numbers("Y", {2, 3, 7, 8, 9});
    term({d1});
    term({d2});
    ASSERT_EQ(compute(yv, mdlOptNoIntercept), 0);
    EXPECT_EQ(fit.noIntEffective, 0);
    EXPECT_EQ(sum().dfModel, 1);
    EXPECT_EQ(sum().dfTotal, 4);
    EXPECT_NEAR(sum().rsquare, 1 - 2.5 / (sum().ssTotal), 1e-12);
    fitFree(&fit), fitRunFree(&run);
    fit = FitRecord{};
    terms.pop_back();
    ASSERT_EQ(compute(yv, mdlOptNoIntercept), 0);
    EXPECT_EQ(fit.noIntEffective, 1);
    EXPECT_EQ(sum().dfTotal, 5);
    EXPECT_TRUE(numIsMissing(sum().rsquare) && numIsMissing(sum().rsquareAdj));
    // Through the origin on D1 alone: b = 2.5, SSE = .5 + 49 + 64 + 81, total = sum(y^2) = 207.
    EXPECT_NEAR(sum().est[1], 2.5, 1e-13);
    EXPECT_NEAR(sum().ssError, 194.5, 1e-11);
    EXPECT_NEAR(sum().ssTotal, 207, 1e-11);
    EXPECT_NEAR(sum().ssModel, 12.5, 1e-11);
}

}  // namespace
