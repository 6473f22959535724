// The report against R 4.2 (data/make_refs.R): Puromycin's treated rows
// with Vm conc / (K + conc) from (200, 0.05) against nls and summary, the
// profile limits against a root of the profiled SSE, the saved limits of
// the prediction; a Poisson loss on airquality against glm; Eckerle4's
// SSE grid against R's SSE at the same points.
#include "fit/personalities/nonlinear/tests/nlinfixture.h"

#include "numeric/matrix.h"
#include "shell/appstate.h"
#include "table/rowstate.h"

using namespace nlintest;

namespace {

std::map<std::string, std::vector<double>> readRef(const std::string &file) {
    std::map<std::string, std::vector<double>> m;
    std::ifstream f(dataPath(file));
    EXPECT_TRUE(f.good()) << file;
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream s(line);
        std::string key, w;
        s >> key;
        while (s >> w) m[key].push_back(std::stod(w));
    }
    return m;
}

struct Tsv {
    std::vector<std::string> names;
    std::vector<std::vector<double>> cols;
    explicit Tsv(const std::string &file) {
        std::ifstream f(dataPath(file));
        EXPECT_TRUE(f.good()) << file;
        std::string line, cell;
        std::getline(f, line);
        std::istringstream h(line);
        while (std::getline(h, cell, '\t')) names.push_back(cell);
        cols.resize(names.size());
        while (std::getline(f, line)) {
            std::istringstream s(line);
            for (size_t k = 0; k < names.size() && std::getline(s, cell, '\t'); k++)
                cols[k].push_back(cell == "NaN" || cell == "NA" ? NAN : std::stod(cell));
        }
    }
    const std::vector<double> &operator[](const std::string &n) const {
        for (size_t k = 0; k < names.size(); k++)
            if (names[k] == n) return cols[k];
        static std::vector<double> none;
        return none;
    }
};

void near(double got, double want, double rel, const std::string &what) {
    EXPECT_NEAR(got, want, rel * std::fabs(want)) << what;
}

struct Report : Nlin {
    SmdVar *conc = nullptr, *rate = nullptr, *model = nullptr;
    void puromycin() {
        Tsv d("puromycin.tsv");
        conc = numbers("conc", d["conc"]);
        rate = numbers("rate", d["rate"]);
        model = formula("model", "Vm*conc/(K+conc)", {{"Vm", 200}, {"K", 0.05}});
        ASSERT_EQ(launch(model, rate), 0);
        ASSERT_NE(r, nullptr);
        r->limits[nlinObjective] = r->limits[nlinParameter] = r->limits[nlinGradient] = 1e-12;
    }
    SmdVar *last(int back = 0) { return smdGetVar(t, smdGetColCount(t) - 1 - back); }
};

TEST_F(Report, PuromycinAgainstNls) {
    puromycin();
    auto ref = readRef("puromycin.ref");
    run();
    ASSERT_GE(r->outcome, 2);
    ASSERT_TRUE(r->reportMade);
    near(r->sseReport, ref["sse"][0], 1e-9, "SSE");
    EXPECT_EQ(r->dfe, (int32_t)ref["dfe"][0]);
    near(r->mse, ref["mse"][0], 1e-9, "MSE");
    for (int k = 0; k < 2; k++) {
        near(r->est[k], ref["est"][k], 1e-7, "estimate");
        near(r->se[k], ref["se"][k], 1e-6, "std error");
    }
    near(r->corr[symIndex(1, 0)], ref["corr"][0], 1e-6, "correlation");
    EXPECT_DOUBLE_EQ(r->corr[0], 1.0);
    // The plot's curve never wrote into the X column.
    EXPECT_EQ(at(conc, 0), 0.02);
    // The model column shows the fitted values.
    for (int32_t row = 0; row < smdGetRowCount(t); row++) {
        double c = at(conc, row);
        near(at(model, row), r->est[0] * c / (r->est[1] + c), 1e-12, "fitted");
    }
}

TEST_F(Report, PuromycinProfileLimitsAgainstProfiledSSE) {
    puromycin();
    auto ref = readRef("puromycin.ref");
    run();
    ASSERT_TRUE(r->reportMade);
    EXPECT_EQ(nlinConfidenceLimits(r), 0);
    near(r->sseShow[1], ref["goal"][0], 1e-9, "goal");
    for (int k = 0; k < 2; k++) {
        near(r->lower[k], ref["lower"][k], 1e-5, "lower limit");
        near(r->upper[k], ref["upper"][k], 1e-5, "upper limit");
        // The estimates are back in place after the searches.
        EXPECT_DOUBLE_EQ(r->beta[k], r->est[k]);
    }
    near(r->sse, r->sseReport, 0, "SSE restored");
}

TEST_F(Report, PuromycinSavedLimitsAgainstR) {
    puromycin();
    auto ref = readRef("puromycin.ref");
    run();
    ASSERT_TRUE(r->reportMade);
    struct {
        int16_t item;
        const char *lo, *hi;
    } cases[] = {{2, "L95M", "U95M"}, {3, "L95I", "U95I"}};
    for (auto &c : cases) {
        ASSERT_EQ(nlinPopupItem(r, nlinMenuId, c.item), 1);
        SmdVar *lo = last(1), *hi = last(0);
        Str255 s;
        pname(c.lo, s);
        EXPECT_TRUE(pstrEqual(smdVarName(lo), s)) << c.lo;
        for (int32_t row = 0; row < smdGetRowCount(t); row++) {
            near(at(lo, row), ref[c.lo][row], 1e-6, c.lo);
            near(at(hi, row), ref[c.hi][row], 1e-6, c.hi);
        }
    }
}

// The limits come from the report: before Go, and after Reset clears it,
// the items say so and add nothing; a report without error degrees of
// freedom (two rows, two parameters) has no MSE, so every limit is missing.
TEST_F(Report, SavedLimitsNeedTheReport) {
    puromycin();
    auto refused = [&](const char *when) {
        for (int16_t item : {2, 3}) {
            int32_t cols = smdGetColCount(t);
            TDAnswer("alert", 1);
            EXPECT_EQ(nlinPopupItem(r, nlinMenuId, item), 1);
            EXPECT_EQ(TDPendingAnswers(), 0) << when << ": no alert";
            EXPECT_EQ(smdGetColCount(t), cols) << when;
            std::string text((const char *)alertLast()->text[0] + 1, alertLast()->text[0][0]);
            EXPECT_NE(text.find("press Go"), std::string::npos) << when << ": " << text;
        }
    };
    refused("before Go");
    run();
    ASSERT_TRUE(r->reportMade);
    nlinButton(r->doc.serial, 4);  // Reset
    ASSERT_FALSE(r->reportMade);
    refused("after Reset");
    if (TDPendingAnswers()) TDReset();
}

TEST_F(Report, SavedLimitsWithoutErrorDfAreMissing) {
    conc = numbers("conc", {0.02, 0.22});
    rate = numbers("rate", {76, 159});
    model = formula("model", "Vm*conc/(K+conc)", {{"Vm", 200}, {"K", 0.05}});
    ASSERT_EQ(launch(model, rate), 0);
    run();
    ASSERT_TRUE(r->reportMade);
    ASSERT_EQ(r->dfe, 0);
    for (int16_t item : {2, 3}) {
        int32_t cols = smdGetColCount(t);
        EXPECT_EQ(nlinPopupItem(r, nlinMenuId, item), 1);
        ASSERT_EQ(smdGetColCount(t), cols + 2);
        for (int32_t row = 0; row < 2; row++) {
            EXPECT_TRUE(numIsMissing(at(last(1), row)));
            EXPECT_TRUE(numIsMissing(at(last(0), row)));
        }
    }
}

// "Second Deriv. Method" on a least-squares fit: the matrix is the SSE's
// full Hessian, whose residual term enters with a minus sign, so the
// standard errors are those of R's Newton form (puromycin_newton.ref);
// the estimates stay nls's.
TEST_F(Report, SecondDerivativesGiveTheFullHessian) {
    puromycin();
    auto ref = readRef("puromycin.ref"), newton = readRef("puromycin_newton.ref");
    ASSERT_EQ(nlinCheckChanged((intptr_t)r, nlinBoxSecond, 1), 1);
    r->boxes[nlinBoxSecond] = 1;
    run();
    ASSERT_TRUE(r->reportMade);
    for (int k = 0; k < 2; k++) {
        near(r->est[k], ref["est"][k], 1e-7, "estimate");
        near(r->se[k], newton["se"][k], 1e-5, "Newton std error");
    }
    nlinCheckChanged((intptr_t)r, nlinBoxSecond, 0);
    EXPECT_EQ(r->d2, nullptr);
}

// With a row excluded the limits' goal takes the report's own error df
// (9), not the table's rows less the parameters (10): qf(0.95, 1, 9) from R.
TEST_F(Report, LimitGoalUsesTheReportsErrorDf) {
    puromycin();
    smdGetRowStates(t)[0] |= rsExcluded;
    nlinResetButton(r);
    run();
    ASSERT_TRUE(r->reportMade);
    ASSERT_EQ(r->dfe, 9);
    EXPECT_EQ(nlinConfidenceLimits(r), 0);
    near(r->sseShow[1], r->sseReport + 5.1173550291992207 * r->mse, 1e-9, "goal");
}

// A weight of 2 on every row doubles the MSE and halves g'Mg: the mean
// limits stay those of the unweighted fit, and so do the individual ones,
// whose new observation has the variance MSE / w.
TEST_F(Report, SavedLimitsDoNotScaleWithTheRowWeight) {
    Tsv d("puromycin.tsv");
    auto ref = readRef("puromycin.ref");
    conc = numbers("conc", d["conc"]);
    rate = numbers("rate", d["rate"]);
    SmdVar *w = numbers("w", std::vector<double>(d["conc"].size(), 2.0));
    model = formula("model", "Vm*conc/(K+conc)", {{"Vm", 200}, {"K", 0.05}});
    ASSERT_EQ(launch(model, rate, w), 0);
    r->limits[nlinObjective] = r->limits[nlinParameter] = r->limits[nlinGradient] = 1e-12;
    run();
    ASSERT_TRUE(r->reportMade);
    near(r->mse, 2 * ref["mse"][0], 1e-9, "weighted MSE");
    for (int16_t item : {2, 3}) {
        nlinPopupItem(r, nlinMenuId, item);
        const char *lo = item == 2 ? "L95M" : "L95I";
        for (int32_t row = 0; row < smdGetRowCount(t); row++) near(at(last(1), row), ref[lo][row], 1e-6, lo);
    }
}

// Poisson regression as a loss: Model - Ozone log(Model) with the model
// exp(b0 + b1 Temp), second derivatives and "Loss is -LogLikelihood" on.
TEST_F(Report, PoissonLossAgainstGlm) {
    Tsv d("airquality.tsv");
    auto ref = readRef("airquality.ref");
    SmdVar *ozone = numbers("Ozone", d["Ozone"]);
    numbers("Temp", d["Temp"]);
    model = formula("model", "exp(b0 + b1*Temp)", {{"b0", 3.0}, {"b1", 0.0}});
    SmdVar *loss = formula("loss", "model - Ozone*log(model)", {});
    (void)ozone;
    ASSERT_EQ(launch(model, nullptr, nullptr, nullptr, loss), 0);
    EXPECT_TRUE(r->useLoss);
    EXPECT_EQ(nlinCheckChanged((intptr_t)r, nlinBoxSecond, 1), 1);
    r->boxes[nlinBoxSecond] = 1;
    r->boxes[nlinBoxLogLik] = 1;
    r->limits[nlinObjective] = r->limits[nlinParameter] = r->limits[nlinGradient] = 1e-12;
    run();
    ASSERT_TRUE(r->reportMade) << r->outcome;
    EXPECT_EQ(r->rowsUsed, (int32_t)ref["n"][0]);
    for (int k = 0; k < 2; k++) {
        near(r->est[k], ref["est"][k], 1e-7, "estimate");
        near(r->se[k], ref["se"][k], 1e-5, "std error");
    }
    // Profile likelihood limits: the loss rises by qchisq(0.95, 1) / 2 =
    // 1.920729410347062. R: for b_j fixed, the loss minimised over the other
    // parameter (optimize, tol 1e-14), then uniroot (tol 1e-13) of that less
    // the goal on either side of the estimate; MASS's confint agrees to 1e-6.
    r->limits[nlinCL] = 1e-10;
    ASSERT_EQ(nlinConfidenceLimits(r), 0);
    near(r->sseShow[1], r->sseReport + 1.920729410347062, 1e-12, "goal");
    double lo[2] = {-1.7182424762964783, 0.060909803089713777}, hi[2] = {-1.1562869617390594, 0.06764551451026414};
    for (int k = 0; k < 2; k++) {
        near(r->lower[k], lo[k], 1e-6, "lower");
        near(r->upper[k], hi[k], 1e-6, "upper");
    }
}

// b1 exp(b2) x has one direction the SSE does not see: the profile search
// cannot move along it. Confidence Limits says so once and leaves every
// limit missing.
TEST_F(Report, ConfoundedParametersGiveOneMessage) {
    SmdVar *x = numbers("x", {1, 2, 3, 4, 5});
    SmdVar *y = numbers("y", {2.1, 3.9, 6.2, 7.8, 10.1});
    model = formula("model", "b1*exp(b2)*x", {{"b1", 1}, {"b2", 0.5}});
    (void)x;
    int32_t before = alertLast()->count;
    for (int i = 0; i < 200; i++) TDAnswer("alert", 1);
    ASSERT_EQ(launch(model, y), 0);
    run();
    ASSERT_TRUE(r->reportMade) << r->outcome;
    int32_t afterFit = alertLast()->count;
    EXPECT_EQ(nlinConfidenceLimits(r), 0);
    EXPECT_LE(alertLast()->count - afterFit, 1) << "alerts before the limits: " << afterFit - before << " " << std::string((const char *)alertLast()->text[0] + 1, alertLast()->text[0][0]);
    for (int k = 0; k < 2; k++) {
        EXPECT_TRUE(numIsMissing(r->lower[k])) << k << " " << r->lower[k];
        EXPECT_TRUE(numIsMissing(r->upper[k])) << k << " " << r->upper[k];
    }
    TDReset();
}

TEST_F(Report, Eckerle4GridAgainstR) {
    NistFile f("Eckerle4.dat");
    numbers("x", f.x);
    SmdVar *y = numbers("y", f.y);
    model = formula("model", "(b1/b2) * exp[-0.5*((x-b3)/b2)**2]", {{"b1", 1.5}, {"b2", 5}, {"b3", 450}});
    ASSERT_EQ(launch(model, y), 0);
    r->limits[nlinObjective] = r->limits[nlinParameter] = r->limits[nlinGradient] = 1e-12;
    run();
    ASSERT_TRUE(r->reportMade);
    ASSERT_EQ(nlinPopupItem(r, nlinMenuId, 1), 1);
    ASSERT_NE(r->gridSection, nullptr);
    EXPECT_EQ(r->gridSpec[2 * 3 + 0], 11);
    EXPECT_EQ(r->gridSpec[2 * 3 + 2], 3);
    // 1000 points each would be 10^9 rows: refused before any table is made.
    double *pts = r->gridSpec + 2 * 3;
    pts[0] = pts[1] = pts[2] = 1000;
    TDAnswer("alert", 1);
    EXPECT_EQ(nlinGridOutput(r), 2);
    pts[0] = pts[1] = 11, pts[2] = 3;
    SmdTable *before = t;
    ASSERT_EQ(nlinGridOutput(r), 0);
    EXPECT_EQ(r->gridSection, nullptr);
    SmdTable *grid = appCurrentTable();
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(grid, before);
    Tsv ref("eckerle4_grid.tsv");
    ASSERT_EQ(smdGetRowCount(grid), 363);
    ASSERT_EQ(smdGetColCount(grid), 4);
    EXPECT_TRUE(pstrEqual(smdVarName(smdGetVar(grid, 3)), PSTR("SSE")));
    const uint16_t *states = smdGetRowStates(grid);
    int32_t selected = 0;
    for (int32_t row = 0; row < 363; row++) {
        for (int k = 0; k < 3; k++) {
            double v;
            smdVarValue(grid, smdGetVar(grid, k), row, &v);
            near(v, ref.cols[k][row], 1e-6, "grid point");
        }
        double sse;
        smdVarValue(grid, smdGetVar(grid, 3), row, &sse);
        near(sse, ref["SSE"][row], 1e-4, "grid SSE");
        if (states[row] == 801) selected = row;
    }
    // The middle point is the estimate itself.
    EXPECT_EQ(selected, 5 * 33 + 5 * 3 + 1);
    EXPECT_DOUBLE_EQ(r->beta[0], r->est[0]);
}

// A faulty grid: 1001 points for a parameter.
TEST_F(Report, FaultyGridsAreRefused) {
    puromycin();
    run();
    ASSERT_EQ(nlinGridDialog(r), 0);
    r->gridSpec[4] = 1001;
    TDAnswer("alert", 1);
    EXPECT_EQ(nlinGridOutput(r), 2);
    EXPECT_NE(r->gridSection, nullptr);  // the section stays for another try
    // Points of 1 take the midpoint.
    r->gridSpec[4] = 1;
    r->gridSpec[5] = 1;
    double mid0 = (r->gridSpec[0] + r->gridSpec[2]) / 2;
    ASSERT_EQ(nlinGridOutput(r), 0);
    SmdTable *grid = appCurrentTable();
    ASSERT_EQ(smdGetRowCount(grid), 1);
    double v;
    smdVarValue(grid, smdGetVar(grid, 0), 0, &v);
    EXPECT_DOUBLE_EQ(v, mid0);
    if (TDPendingAnswers()) TDReset();
}

}  // namespace

// Go on a finished fit after rows 1-4 were deleted fits the rows left, from
// the current values, and makes the report again; R:
//   d <- subset(Puromycin, state == "treated")[-(1:4), ]
//   nls(rate ~ Vm * conc / (K + conc), d, start = list(Vm = 200, K = 0.05))
TEST_F(Report, GoAfterRowsWereDeletedFitsTheRowsLeft) {
    puromycin();
    run();
    ASSERT_TRUE(r->reportMade);
    rowStateSetRange(t, rsSelected, 0, 3);
    SmdRowRanges *gone = smdCutSelectedRows(t);
    ASSERT_EQ(smdDeleteOrRestoreRows(t, gone, -1), 1);
    nlinButton(r->doc.serial, 1);
    EXPECT_NE(r->state, nlinQuit);
    run();
    nlinStopIdle(r);
    ASSERT_TRUE(r->reportMade);
    near(r->est[0], 219.132270246698141136, 1e-6, "Vm");
    near(r->est[1], 0.078687304345392645, 1e-5, "K");
    near(r->sseReport, 349.73162133368271, 1e-8, "SSE");
    EXPECT_EQ(r->dfe, 6);
    smdRowRangesFree(gone);
}

// The fit reads its role columns at every pass: while it is open they
// refuse deletion.
TEST_F(Report, ItsColumnsAreInUse) {
    puromycin();
    for (SmdVar *v : {rate, model}) {
        TDAnswer("alert", 1);
        EXPECT_EQ(smdVarBroadcastUp(v, 2), 0);
    }
    EXPECT_EQ(TDPendingAnswers(), 0);
    closeReport();
    EXPECT_EQ(smdVarBroadcastUp(rate, 2), 1);
}

// Go in the middle of a fit (stopped after a Step) whose rows were deleted
// since starts again on the rows left: the same fit as from a finished one.
TEST_F(Report, GoInTheMiddleAfterRowsWereDeletedStartsAgain) {
    puromycin();
    nlinStep(r), nlinStep(r), nlinStep(r);
    ASSERT_NE(r->state, nlinQuit);
    rowStateSetRange(t, rsSelected, 0, 3);
    SmdRowRanges *gone = smdCutSelectedRows(t);
    ASSERT_EQ(smdDeleteOrRestoreRows(t, gone, -1), 1);
    nlinButton(r->doc.serial, 1);
    EXPECT_EQ(r->current[nlinIter], 0);  // from the start
    run();
    nlinStopIdle(r);
    ASSERT_TRUE(r->reportMade);
    near(r->est[0], 219.132270246698141136, 1e-6, "Vm");
    near(r->est[1], 0.078687304345392645, 1e-5, "K");
    EXPECT_EQ(r->dfe, 6);
    smdRowRangesFree(gone);
}

// Go after rows 1-4 were deleted, a row inserted (conc 0.3, no rate), one
// appended (0.8, 195) and a cell of the model column typed over: the saved
// limits are the fresh fit's on the table as it is now, each on its own
// row, the inserted row's too. R, with the estimates polished past nls's
// tolerance:
//   p <- subset(Puromycin, state == "treated")[, c("conc", "rate")]; d <- p[-(1:4), ]
//   d2 <- rbind(d[1:2, ], data.frame(conc = 0.3, rate = NA), d[3:8, ], data.frame(conc = 0.8, rate = 195))
//   u <- d2[!is.na(d2$rate), ]; sse <- function(b) sum((u$rate - b[1] * u$conc / (b[2] + u$conc))^2)
//   b <- optim(coef(nls(rate ~ Vm * conc / (K + conc), d2, start = list(Vm = 200, K = 0.05))), sse,
//              method = "BFGS", control = list(reltol = 1e-16))$par
//   J <- function(cc) cbind(cc / (b[2] + cc), -b[1] * cc / (b[2] + cc)^2); mse <- sse(b) / 7
//   V <- solve(crossprod(J(u$conc))) * mse; G <- J(d2$conc); q <- rowSums((G %*% V) * G)
//   fit <- b[1] * d2$conc / (b[2] + d2$conc)
//   fit -+ qt(0.975, 7) * sqrt(q)          # L95M, U95M
//   fit -+ qt(0.975, 7) * sqrt(q + mse)    # L95I, U95I
TEST_F(Report, SavedLimitsAfterGoOnTheChangedTableAreTheFreshFits) {
    puromycin();
    rowStateSetRange(t, rsSelected, 0, 3);
    SmdRowRanges *gone = smdCutSelectedRows(t);
    ASSERT_EQ(smdDeleteOrRestoreRows(t, gone, -1), 1);
    ASSERT_EQ(smdInsertRows(t, 1, 2), 1);
    ASSERT_EQ(smdAppendRows(t, 1), 1);
    const double miss = numMissingValue(), values[][2] = {{0.3, miss}, {0.8, 195}};
    for (int32_t k = 0; k < 2; k++) {
        int32_t row = k == 0 ? 2 : 9;
        smdVarSetValue(t, conc, row, &values[k][0]);
        smdVarSetValue(t, rate, row, &values[k][1]);
    }
    ASSERT_EQ(smdVarSetCellText(t, model, 5, PSTR("1")), 1);
    nlinButton(r->doc.serial, 1);
    run();
    nlinStopIdle(r);
    ASSERT_TRUE(r->reportMade);
    ASSERT_EQ(r->dfe, 7);
    ASSERT_EQ(nlinGridDialog(r), 0);
    ASSERT_EQ(nlinGridOutput(r), 0);
    struct {
        int16_t item;
        std::vector<double> lo, hi;
    } cases[] = {
        {2,
         {117.88802968731135, 117.88802968731135, 167.17425208801944, 154.25724795942111, 154.25724795942111,
          184.86533741087393, 184.86533741087393, 194.98791094298403, 194.98791094298403, 191.0415313210612},
         {137.94699660572667, 137.94699660572667, 179.19690069918079, 168.09778962265241, 168.09778962265241,
          197.91731435583742, 197.91731435583742, 212.03069288797653, 212.03069288797653, 206.19606223087874}},
        {3,
         {108.09375641788321, 108.09375641788321, 155.06026778148325, 142.73081337352323, 142.73081337352323,
          173.08888566570772, 173.08888566570772, 184.40420059453061, 184.40420059453061, 179.91570226859588},
         {147.74126987515481, 147.74126987515481, 191.31088500571698, 179.62422420855029, 179.62422420855029,
          209.69376610100363, 209.69376610100363, 222.61440323642995, 222.61440323642995, 217.32189128334406}},
    };
    for (auto &c : cases) {
        ASSERT_EQ(nlinPopupItem(r, nlinMenuId, c.item), 1);
        SmdVar *lo = last(1), *hi = last(0);
        ASSERT_EQ(smdGetRowCount(t), 10);
        for (int32_t row = 0; row < 10; row++) {
            near(at(lo, row), c.lo[row], 1e-6, "lower, row " + std::to_string(row));
            near(at(hi, row), c.hi[row], 1e-6, "upper, row " + std::to_string(row));
        }
    }
    smdRowRangesFree(gone);
}
