// The engine's states and outcomes on small tables worked by hand: Step
// runs one state per click, exact fits stop with a zero SSE, every
// parameter locked leaves nothing to solve, the iteration and halving
// limits, row weights and frequencies, excluded rows, the set-up alerts
// and formula evaluation turned off.
#include "fit/personalities/nonlinear/tests/nlinfixture.h"

#include "shell/appstate.h"
#include "table/rowstate.h"
#include "tables/services.h"

using namespace nlintest;

namespace {

struct Engine : Nlin {
    SmdVar *x = nullptr, *y = nullptr, *model = nullptr;
    // y = 2 exp(0.5 x) + a small wobble, so the fit is not exact.
    void curve(double b1 = 1, double b2 = 0.1) {
        x = numbers("x", {0, 1, 2, 3, 4, 5});
        y = numbers("y", {2.1, 3.2, 5.5, 8.9, 14.8, 24.3});
        model = formula("model", "b1*exp(b2*x)", {{"b1", b1}, {"b2", b2}});
    }
    std::string state() { return std::string((const char *)r->status[0] + 1, r->status[0][0]); }
};

TEST_F(Engine, StepRunsOneStatePerClick) {
    curve(2, 0.5);
    ASSERT_EQ(launch(model, y), 0);
    const char *expected[] = {"Cross", "Step", "SSE", "Cross"};
    for (const char *want : expected) {
        nlinButton(r->doc.serial, 3);
        const unsigned char *name = nlinStateName(r->state);
        EXPECT_EQ(std::string((const char *)name + 1, name[0]), want);
        EXPECT_EQ(r->idle, nullptr);
    }
    EXPECT_EQ(r->outcome, 1);
    EXPECT_EQ(r->current[nlinIter], 2);
}

TEST_F(Engine, GoRunsInIdleTurnsUntilTheReport) {
    curve();
    ASSERT_EQ(launch(model, y), 0);
    nlinButton(r->doc.serial, 1);
    ASSERT_NE(r->idle, nullptr);
    for (int k = 0; k < 1000 && r->idle; k++) appRunIdleHandlers();
    EXPECT_EQ(r->idle, nullptr);
    EXPECT_TRUE(r->reportMade);
    EXPECT_GE(r->outcome, 2);
    EXPECT_EQ(r->state, nlinQuit);
    // Reset starts over from the current values and clears the report flag.
    nlinButton(r->doc.serial, 4);
    EXPECT_FALSE(r->reportMade);
    EXPECT_EQ(r->state, nlinStateSSE);
    EXPECT_EQ(r->current[nlinIter], 0);
    EXPECT_NEAR(r->sseShow[0], r->sseReport, 1e-9 * r->sseReport);
}

TEST_F(Engine, Outcomes) {
    struct Case {
        const char *name;
        std::function<void(Engine &)> set;
        int32_t outcome;
    } cases[] = {
        // y = 3x exactly from the first evaluation on.
        {"exact at start",
         [](Engine &e) {
             e.x = e.numbers("x", {1, 2, 3});
             e.y = e.numbers("y", {3, 6, 9});
             e.model = e.formula("model", "b*x", {{"b", 3}});
         },
         5},
        {"exact after a step",
         [](Engine &e) {
             e.x = e.numbers("x", {1, 2, 3});
             e.y = e.numbers("y", {3, 6, 9});
             e.model = e.formula("model", "b*x", {{"b", 1}});
         },
         5},
        {"all locked", [](Engine &e) { e.curve(); }, -3},
        {"iteration limit", [](Engine &e) { e.curve(); }, -2},
        {"halving limit", [](Engine &e) { e.curve(); }, -1},
    };
    for (Case &c : cases) {
        t = nullptr;
        c.set(*this);
        ASSERT_EQ(launch(model, y), 0) << c.name;
        if (c.outcome == -3)
            for (int32_t k = 0; k < r->p; k++) r->lockFlags[k] = 1;
        if (c.outcome == -2) r->limits[nlinIter] = 2;
        // No halving allowed: the first step that raises the SSE ends the fit.
        if (c.outcome == -1) {
            r->limits[nlinShorten] = 0;
            r->beta[0] = 1, r->beta[1] = 1.2;  // far past the curve: the first step overshoots
            nlinResetButton(r);
        }
        run();
        EXPECT_EQ(r->outcome, c.outcome) << c.name;
        EXPECT_EQ(std::string((const char *)r->status[1] + 1, r->status[1][0]),
                  std::string((const char *)nlinOutcomeText(c.outcome) + 1, nlinOutcomeText(c.outcome)[0]))
            << c.name;
        if (c.outcome == -2) {
            EXPECT_EQ(r->current[nlinIter], 2);
        }
        if (c.outcome == -3) {
            EXPECT_EQ(r->beta[0], 1);  // a locked parameter keeps its value
        }
        if (c.outcome < 0) {
            EXPECT_FALSE(r->reportMade) << c.name;
        }
        closeReport();
    }
}

// Frequencies are truncated to whole counts; rows of weight 0 take no part
// in the crossproducts or in the error df; missing weights are counted.
TEST_F(Engine, WeightsAndFrequencies) {
    x = numbers("x", {0, 1, 2, 3, 4, 5, 6});
    y = numbers("y", {2.1, 3.2, 5.5, 8.9, 14.8, 24.3, 99});
    SmdVar *w = numbers("w", {1, 1, 1, 1, 1, 1, 0});
    SmdVar *f = numbers("f", {1, 2.7, 1, 1, 1, NAN, 1});
    model = formula("model", "b1*exp(b2*x)", {{"b1", 1}, {"b2", 0.1}});
    ASSERT_EQ(launch(model, y, w, f), 0);
    run();
    ASSERT_TRUE(r->reportMade);
    // Rows used: 1 + 2 + 1 + 1 + 1 (row 5 has no frequency, row 6 no weight).
    EXPECT_EQ(r->rowsUsed, 6);
    EXPECT_EQ(r->dfe, 6 - 2);
    EXPECT_EQ(std::string((const char *)r->status[3] + 1, r->status[3][0]), "Warning: 1 missing Weights, ");
    // The same fit as the rows written out: row 1 twice, rows 5 and 6 gone.
    double sse = r->sseReport, b1 = r->est[0], b2 = r->est[1];
    closeReport();
    t = nullptr;
    x = numbers("x", {0, 1, 1, 2, 3, 4});
    y = numbers("y", {2.1, 3.2, 3.2, 5.5, 8.9, 14.8});
    model = formula("model", "b1*exp(b2*x)", {{"b1", 1}, {"b2", 0.1}});
    ASSERT_EQ(launch(model, y), 0);
    run();
    EXPECT_NEAR(r->sseReport, sse, 1e-9 * sse);
    EXPECT_NEAR(r->est[0], b1, 1e-7 * b1);
    EXPECT_NEAR(r->est[1], b2, 1e-7 * b2);
    EXPECT_EQ(r->dfe, 4);
}

// Excluded rows leave the fit at the next pass: exclude, Reset, Go.
TEST_F(Engine, ExcludedRowsLeaveTheFit) {
    curve();
    ASSERT_EQ(launch(model, y), 0);
    run();
    double all = r->sseReport;
    uint16_t *s = smdGetRowStates(t);
    s[5] |= rsExcluded;
    nlinResetButton(r);
    run();
    ASSERT_TRUE(r->reportMade);
    EXPECT_EQ(r->rowsUsed, 5);
    EXPECT_LT(r->sseReport, all);
}

// Show formulas: the model and one derivative a parameter as pictures.
TEST_F(Engine, FormulaPicturesOfTheDerivatives) {
    curve();
    ASSERT_EQ(launch(model, y, nullptr, nullptr, nullptr, true), 0);
    EXPECT_EQ(r->picCount, 3);
    ASSERT_NE(r->formulaList, nullptr);
    run();
    EXPECT_TRUE(r->reportMade);
}

// A model column without a formula, or a formula without parameters:
// the alert, and no report (closing it takes its table along).
TEST_F(Engine, SetUpAlerts) {
    for (int32_t rc : {2, 100}) {
        t = nullptr;
        x = numbers("x", {1, 2, 3});
        y = numbers("y", {1, 2, 3});
        SmdVar *m = rc == 2 ? numbers("plain", {1, 2, 3}) : formula("twice", "2*x", {});
        TDAnswer("alert", 1);
        EXPECT_EQ(launch(m, y), rc);
        EXPECT_EQ(r, nullptr);
        EXPECT_EQ(TDPendingAnswers(), 0);
        EXPECT_EQ(docCount(), 0);
    }
}

// Every Y missing, or every row excluded: no row takes part, so the fit
// stops with the no-data alert instead of calling an SSE of 0 converged.
TEST_F(Engine, NoUsableRowGetsTheNoDataAlert) {
    for (bool excluded : {false, true}) {
        SCOPED_TRACE(excluded ? "excluded" : "missing");
        t = nullptr;
        x = numbers("x", {1, 2, 3});
        y = numbers("y", excluded ? std::vector<double>{1, 2, 3} : std::vector<double>{NAN, NAN, NAN});
        model = formula("model", "b*x", {{"b", 1}});
        if (excluded)
            for (int32_t row = 0; row < 3; row++) smdGetRowStates(t)[row] |= rsExcluded;
        int32_t before = alertLast()->count;
        for (int i = 0; i < 3; i++) TDAnswer("alert", 1);
        ASSERT_EQ(launch(model, y), 0);
        nlinStep(r);  // the first SSE pass; the idle job stops there
        EXPECT_EQ(alertLast()->count - before, 1);
        EXPECT_EQ(std::string((const char *)alertLast()->text[0] + 1, alertLast()->text[0][0]),
                  "Data absent or expression missing with Model");
        EXPECT_FALSE(r->reportMade);
        EXPECT_NE(r->outcome, 5);
        TDReset();
        closeReport();
    }
}

TEST_F(Engine, EvaluationOffRefusesEveryButton) {
    curve();
    scdatToggleFormulaEval();
    ASSERT_EQ(scdatFormulaEvalOn(), 0);
    TDAnswer("alert", 1);
    ASSERT_EQ(launch(model, y), 0);
    EXPECT_EQ(TDPendingAnswers(), 0);
    for (int32_t button : {1, 3, 4}) {
        TDAnswer("alert", 1);
        nlinButton(r->doc.serial, button);
        EXPECT_EQ(TDPendingAnswers(), 0) << button;
        EXPECT_EQ(r->idle, nullptr);
        EXPECT_EQ(r->state, nlinStateSSE);
    }
    scdatToggleFormulaEval();
}

}  // namespace
