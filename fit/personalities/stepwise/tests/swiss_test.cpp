// Stepwise on R's swiss (Fertility on the other five columns) against R
// 4.2 (data/make_refs.R): along the forward path, the F and p of add1 for
// every parameter out of the model and of drop1 for every one in it, the
// SSE, RSquare, extractAIC and Cp (by hand) of each model; the rules of
// automatic stepping; Enter All and Remove All with a lock.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "fit/core/engine/tests/fitfixture.h"
#include "fit/personalities/stepwise/step.h"
#include "display/dspnode.h"
#include "display/popleaf.h"
#include "kit/testdriver.h"
#include "shell/appstate.h"
#include "shell/docs.h"
#include "shell/winobj.h"

using namespace fittest;

namespace {

struct Ref {
    double sse, rsq, aic, cp;
    std::map<std::string, std::pair<double, double>> tests;  // F, p
    std::string enter;
};

std::vector<Ref> readRef() {
    std::vector<Ref> steps;
    std::ifstream f(dataPath("swiss.ref"));
    EXPECT_TRUE(f.good());
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream s(line);
        std::string key;
        s >> key;
        if (key == "step") {
            Ref r{};
            std::string w;
            int k;
            s >> k >> w >> r.sse >> w >> r.rsq >> w >> r.aic >> w >> r.cp;
            steps.push_back(r);
        } else if (key == "in" || key == "out") {
            std::string name;
            double F, p;
            s >> name >> F >> p;
            steps.back().tests[name] = {F, p};
        } else if (key == "enter") {
            s >> steps.back().enter;
        }
    }
    return steps;
}

struct Swiss : Fit {
    FitReport *report = nullptr;
    FitStep *s = nullptr;
    std::vector<std::string> names;
    void SetUp() override {
        Fit::SetUp();
        if (!winClassOfKind(winKindReport)) winRegisterReport();
        Tsv d("swiss.tsv");
        SmdVar *y = numbers("Fertility", d.num("Fertility"));
        std::vector<SmdVar *> xs;
        names = {"Agriculture", "Examination", "Education", "Catholic", "Infant.Mortality"};
        for (auto &n : names) xs.push_back(numbers(n, d.num(n)));
        MdlModel m{};
        m.table = t;
        m.personality = fitPersStepwise;
        std::vector<MdlTerm> terms(xs.size());
        for (size_t k = 0; k < xs.size(); k++) {
            terms[k] = MdlTerm{};
            terms[k].columns[0] = xs[k];
            terms[k].columnCount = terms[k].crossCount = 1;
        }
        m.terms = terms.data();
        m.termCount = m.termCapacity = (int32_t)terms.size();
        m.ys = &y;
        m.yCount = m.yCapacity = 1;
        ASSERT_EQ(fitInitialize(&m, t, nullptr, &report), 0);
        ASSERT_NE(report, nullptr);
        s = (FitStep *)report->personality;
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->n, 6);
    }
    void TearDown() override {
        if (report) docClose(&report->doc.window->header, 0);
        Fit::TearDown();
    }
    int32_t index(const std::string &name) {
        for (size_t k = 0; k < names.size(); k++)
            if (names[k] == name) return (int32_t)k + 1;
        return -1;
    }
    void checkStep(const Ref &ref, int step) {
        std::string at = "step " + std::to_string(step);
        EXPECT_NEAR(s->sse, ref.sse, 1e-9 * ref.sse) << at;
        EXPECT_NEAR(s->rsquare, ref.rsq, 1e-12) << at;
        EXPECT_NEAR(s->aic, ref.aic, 1e-9 * std::fabs(ref.aic)) << at;
        EXPECT_NEAR(s->cp, ref.cp, 1e-8 * std::fabs(ref.cp)) << at;
        for (auto &t : ref.tests) {
            int32_t i = index(t.first);
            EXPECT_NEAR(s->F[i], t.second.first, 1e-9 * t.second.first) << at << " " << t.first;
            EXPECT_NEAR(s->prob[i], t.second.second, 1e-9 * t.second.second + 1e-15) << at << " " << t.first;
        }
    }
};

TEST_F(Swiss, ForwardPathAgainstAdd1AndDrop1) {
    auto ref = readRef();
    ASSERT_EQ(ref.size(), 6u);
    s->probEnter = 1;  // every candidate enters, in the order of its F
    for (int step = 0; step < 6; step++) {
        checkStep(ref[step], step);
        if (step == 5) break;
        EXPECT_EQ(s->enterCand, index(ref[step].enter)) << step;
        fitStepButton(report->doc.serial, 3);
        EXPECT_EQ(s->entered[index(ref[step].enter)] & 1, 1) << step;
        EXPECT_EQ(s->steps, step + 1);
    }
}

TEST_F(Swiss, ForwardStopsAtProbToEnterAndMixedRaisesProbToLeave) {
    auto ref = readRef();
    // Forward at 0.25: every model of the path until the last two columns'
    // p exceed it (Examination's add1 p at step 4 is 0.32).
    fitStepButton(report->doc.serial, 1);
    for (int k = 0; k < 100 && s->idle; k++) appRunIdleHandlers();
    EXPECT_EQ(s->idle, nullptr);
    EXPECT_EQ(s->steps, 4);
    checkStep(ref[4], 4);
    fitStepDirectionChanged(s, 2);
    EXPECT_EQ(s->probLeave, 0.25);
}

TEST_F(Swiss, EnterAllRemoveAllAndLocks) {
    auto ref = readRef();
    int32_t agri = index("Agriculture");
    // As the box column does: the procedure, then the box toggles.
    auto clickLock = [&](int32_t i) {
        if (fitStepLockClick((intptr_t)s, i, (uint8_t)(s->lock[i] ^ 1))) s->lock[i] ^= 1;
    };
    clickLock(agri);
    EXPECT_EQ(s->lock[agri], 1);
    EXPECT_EQ(s->entered[agri] & 2, 2);  // its entered box cannot be clicked
    EXPECT_EQ(fitStepEnteredClick((intptr_t)s, agri, 1), 0);
    fitStepButton(report->doc.serial, 5);
    EXPECT_EQ(s->entered[agri] & 1, 0);  // a locked parameter stays out of Enter All
    EXPECT_EQ(s->p, 5);
    clickLock(agri);
    EXPECT_EQ(s->lock[agri], 0);
    fitStepButton(report->doc.serial, 5);
    checkStep(ref[5], 5);
    fitStepButton(report->doc.serial, 6);
    checkStep(ref[0], 0);
}

}  // namespace

namespace {

// A regressor that repeats another (x2 = 2 x1) cannot enter once x1 is in:
// its pivot is singular, it has no test, and its entered box shows it out.
struct Collinear : Fit {};

TEST_F(Collinear, SingularParameterStaysOutAndItsBoxSaysSo) {
    if (!winClassOfKind(winKindReport)) winRegisterReport();
    SmdVar *y = numbers("y", {1, 3, 2, 5, 4, 6});
    SmdVar *x1 = numbers("x1", {1, 2, 3, 4, 5, 6});
    SmdVar *x2 = numbers("x2", {2, 4, 6, 8, 10, 12});
    MdlModel m{};
    m.table = t;
    m.personality = fitPersStepwise;
    MdlTerm terms[2] = {};
    terms[0].columns[0] = x1, terms[1].columns[0] = x2;
    terms[0].columnCount = terms[0].crossCount = terms[1].columnCount = terms[1].crossCount = 1;
    m.terms = terms, m.termCount = m.termCapacity = 2;
    m.ys = &y, m.yCount = m.yCapacity = 1;
    FitReport *report = nullptr;
    ASSERT_EQ(fitInitialize(&m, t, nullptr, &report), 0);
    FitStep *s = (FitStep *)report->personality;
    auto clickEntered = [&](int32_t i) {
        if (fitStepEnteredClick((intptr_t)s, i, (uint8_t)(s->entered[i] ^ 1))) s->entered[i] ^= 1;
    };
    clickEntered(1);
    EXPECT_EQ(s->entered[1] & 1, 1);
    EXPECT_EQ(s->nDF[2], 0);
    EXPECT_TRUE(numIsMissing(s->F[2]));
    EXPECT_EQ(s->enterCand, -1);
    clickEntered(2);
    EXPECT_EQ(s->entered[2] & 1, 0);
    EXPECT_EQ(s->p, 2);
    docClose(&report->doc.window->header, 0);
}

// A constant response leaves SSE at rounding level, which may fall below 0:
// then F and its probability cannot be computed and are missing, never a
// negative F or a probability outside 0..1.
TEST_F(Collinear, ConstantResponseHasNoNegativeFOrProbability) {
    if (!winClassOfKind(winKindReport)) winRegisterReport();
    SmdVar *y = numbers("y", {0.3, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3});
    SmdVar *x1 = numbers("x1", {1, 2, 3, 4, 5, 6, 7});
    SmdVar *x2 = numbers("x2", {0.3, 2, 1.7, 4, 9, 6.1, 2});
    MdlModel m{};
    m.table = t;
    m.personality = fitPersStepwise;
    MdlTerm terms[2] = {};
    terms[0].columns[0] = x1, terms[1].columns[0] = x2;
    terms[0].columnCount = terms[0].crossCount = terms[1].columnCount = terms[1].crossCount = 1;
    m.terms = terms, m.termCount = m.termCapacity = 2;
    m.ys = &y, m.yCount = m.yCapacity = 1;
    FitReport *report = nullptr;
    ASSERT_EQ(fitInitialize(&m, t, nullptr, &report), 0);
    FitStep *s = (FitStep *)report->personality;
    for (int32_t step = 0; step < 3; step++) {
        for (int32_t i = 1; i < s->n; i++) {
            if (!numIsMissing(s->F[i])) EXPECT_GE(s->F[i], 0) << step << " " << i;
            if (!numIsMissing(s->prob[i])) {
                EXPECT_GE(s->prob[i], 0) << step << " " << i;
                EXPECT_LE(s->prob[i], 1) << step << " " << i;
            }
        }
        EXPECT_GE(s->sse, 0) << step;
        int32_t i = step + 1 < s->n ? step + 1 : 1;
        if (fitStepEnteredClick((intptr_t)s, i, (uint8_t)(s->entered[i] ^ 1))) s->entered[i] ^= 1;
    }
    docClose(&report->doc.window->header, 0);
}

DspNode *findPopover(DspNode *n) {
    for (; n; n = n->next) {
        if (dspIsPopoverLeaf(n)) return n;
        if (DspNode *d = findPopover(n->firstChild)) return d;
    }
    return nullptr;
}

// The Direction pop-up as a click picks it: Mixed takes effect (Prob to
// Leave rises to Prob to Enter), and a dismissed menu changes nothing.
TEST_F(Swiss, DirectionPopupTakesThePickedItem) {
    DspNode *pop = findPopover(s->root);
    ASSERT_NE(pop, nullptr);
    s->probEnter = 0.3;
    Point inside = {int16_t(pop->origin.v + 2), int16_t(pop->origin.h + 4)};
    TDAnswerText("popup", "Mixed");
    pop->cls->click(pop, inside);
    EXPECT_EQ(s->direction, 2);
    EXPECT_EQ(s->probLeave, 0.3);
    TDAnswerText("popup", "Backward");
    pop->cls->click(pop, inside);
    EXPECT_EQ(s->direction, 1);
    EXPECT_EQ(s->phase, 0);
}

}  // namespace
