// Stepwise of categorical and crossed effects on R's warpbreaks (breaks on
// wool, tension and wool*tension) against R 4.2 (data/make_cuts_refs.R):
// the level cuts by mean response, their names and dependencies, the
// group tests under each rule against the anova F of nested lm fits, a
// step that moves a whole group, and Make Model with the cuts' formula
// columns.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "fit/core/engine/tests/fitfixture.h"
#include "fit/core/fitlocal.h"
#include "fit/personalities/stepwise/step.h"
#include "display/dspnode.h"
#include "display/popleaf.h"
#include "formula/services.h"
#include "formula/eval.h"
#include "foundation/alerts.h"
#include "kit/testdriver.h"
#include "shell/appstate.h"
#include "shell/docs.h"
#include "shell/winobj.h"

using namespace fittest;

namespace {

struct ParmRef {
    int ndf = 0;
    double ss = 0, F = 0, p = 0;
};
struct StateRef {
    double sse = 0;
    std::map<int, ParmRef> parms;
};

std::map<std::string, StateRef> readCuts() {
    std::map<std::string, StateRef> out;
    std::ifstream f(dataPath("cuts.ref"));
    EXPECT_TRUE(f.good());
    std::string line, current, w;
    while (std::getline(f, line)) {
        std::istringstream s(line);
        std::string key;
        s >> key;
        if (key == "state") {
            s >> current >> w >> out[current].sse;
        } else if (key == "parm") {
            int i;
            ParmRef r;
            s >> i >> w >> r.ndf;
            if (r.ndf > 0) s >> w >> r.ss >> w >> r.F >> w >> r.p;
            out[current].parms[i] = r;
        }
    }
    return out;
}

std::string text(const unsigned char *p) { return p ? std::string((const char *)p + 1, p[0]) : std::string(); }

struct Cuts : Fit {
    FitReport *report = nullptr;
    FitStep *s = nullptr;
    SmdVar *wool = nullptr, *tension = nullptr, *breaks = nullptr;
    // Builds the model of the columns' terms (indices into wool, tension,
    // breaks' x columns) and runs it; the run's code.
    int32_t run(const std::vector<std::vector<SmdVar *>> &model, SmdVar *y) {
        if (!winClassOfKind(winKindReport)) winRegisterReport();
        MdlModel m{};
        m.table = t;
        m.personality = fitPersStepwise;
        std::vector<MdlTerm> terms(model.size());
        for (size_t k = 0; k < model.size(); k++) {
            terms[k] = MdlTerm{};
            for (size_t c = 0; c < model[k].size(); c++) terms[k].columns[c] = model[k][c];
            terms[k].columnCount = terms[k].crossCount = (int32_t)model[k].size();
        }
        m.terms = terms.data();
        m.termCount = m.termCapacity = (int32_t)terms.size();
        m.ys = &y;
        m.yCount = m.yCapacity = 1;
        int32_t rc = fitInitialize(&m, t, nullptr, &report);
        s = report ? (FitStep *)report->personality : nullptr;
        return rc;
    }
    void warp(int32_t tensionType = 2) {
        Tsv d("warpbreaks.tsv");
        std::vector<std::string> w, te;
        for (auto &r : d.rows) w.push_back(r[d.col("wool")]), te.push_back(r[d.col("tension")]);
        breaks = numbers("breaks", d.num("breaks"));
        wool = levels("wool", w);
        tension = levels("tension", te, tensionType);
    }
    void TearDown() override {
        if (report && report->doc.window) docClose(&report->doc.window->header, 0);
        Fit::TearDown();
    }
    void checkState(const StateRef &ref, const std::string &at) {
        EXPECT_NEAR(s->sse, ref.sse, 1e-9 * ref.sse) << at;
        for (auto &[i, r] : ref.parms) {
            EXPECT_EQ(s->nDF[i], r.ndf) << at << " parameter " << i;
            if (r.ndf == 0) {
                EXPECT_TRUE(numIsMissing(s->F[i])) << at << " parameter " << i;
                continue;
            }
            EXPECT_NEAR(s->ss[i], r.ss, 1e-8 * r.ss) << at << " parameter " << i;
            EXPECT_NEAR(s->F[i], r.F, 1e-9 * r.F) << at << " parameter " << i;
            EXPECT_NEAR(s->prob[i], r.p, 1e-9 * r.p) << at << " parameter " << i;
        }
    }
    void rules(int32_t r) { fitStepRulesChanged(s, r); }
    std::vector<int> deps(const int32_t *list) {
        std::vector<int> v;
        for (int32_t k = 0; k < s->n && list[k] >= 1; k++) v.push_back(list[k]);
        return v;
    }
};

TEST_F(Cuts, CutsNamesAndDependencies) {
    warp();
    ASSERT_EQ(run({{wool}, {tension}, {wool, tension}}, breaks), 0);
    ASSERT_EQ(s->n, 6);
    std::vector<std::string> names = {"wool{B-A}", "tension{H&M-L}", "tension{H-M}", "wool{B-A}*tension{H&M-L}",
                                      "wool{B-A}*tension{H-M}"};
    for (int i = 1; i < 6; i++) EXPECT_EQ(text(s->names[i]), names[i - 1]) << i;
    struct Row {
        int parm;
        std::vector<int> fore, back;
    } rows[] = {{1, {}, {4, 5}}, {2, {}, {3, 4, 5}}, {3, {2}, {5}}, {4, {2, 1}, {}}, {5, {3, 2, 1}, {}}};
    for (auto &r : rows) {
        EXPECT_EQ(deps(s->sources[r.parm].fore), r.fore) << r.parm;
        EXPECT_EQ(deps(s->sources[r.parm].back), r.back) << r.parm;
    }
    // Tension's cuts in level order H, M, L: the first splits H&M from L,
    // the second H from M inside the first's left side.
    const TermLev *t = s->sources[2].lev;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->parent[0], -1);
    EXPECT_EQ(t->parent[1], 0);
    EXPECT_EQ(t->point[0], 2);
    EXPECT_EQ(t->size[1], 2);
}

TEST_F(Cuts, GroupTestsUnderEachRuleAgainstAnova) {
    auto ref = readCuts();
    warp();
    ASSERT_EQ(run({{wool}, {tension}, {wool, tension}}, breaks), 0);
    checkState(ref["combine"], "combine");
    rules(1);
    checkState(ref["restrict"], "restrict");
    rules(2);
    checkState(ref["norules"], "norules");
    rules(0);
    // Entering the crossed cut brings the cuts it depends on.
    EXPECT_EQ(fitStepToggle(s, 5), 0);
    fitStepTests(s);
    for (int i : {1, 2, 3, 5}) EXPECT_EQ(s->entered[i] & 1, 1) << i;
    EXPECT_EQ(s->entered[4] & 1, 0);
    EXPECT_EQ(s->p, 5);
    checkState(ref["combine5"], "combine5");
    // Removing wool's cut takes the crossed cut that depends on it along.
    EXPECT_EQ(fitStepToggle(s, 1), 0);
    EXPECT_EQ(s->entered[1] & 1, 0);
    EXPECT_EQ(s->entered[5] & 1, 0);
    EXPECT_EQ(s->entered[3] & 1, 1);
    // Restrict with the two main cuts in.
    fitStepButton(report->doc.serial, 6);
    rules(1);
    fitStepToggle(s, 1);
    fitStepToggle(s, 2);
    fitStepTests(s);
    checkState(ref["restrict12"], "restrict12");
}

// Make Model of the model the crossed cut brought in: wool (two levels)
// as itself, each entered cut of tension as its formula column, the
// crossed cut as wool by the second cut's column; a second Make Model
// reuses the columns of those names.
TEST_F(Cuts, MakeModelSavesCutFormulas) {
    ASSERT_EQ(frmRegisterAll(), 0);
    warp();
    ASSERT_EQ(run({{wool}, {tension}, {wool, tension}}, breaks), 0);
    fitStepToggle(s, 5);
    fitStepTests(s);
    int32_t before = smdGetColCount(t);
    EXPECT_EQ(fitStepMakeModel(s), 0);
    ASSERT_EQ(smdGetColCount(t), before + 2);
    SmdVar *c0 = smdFindVar(t, PSTR("tension{H&M-L}")), *c1 = smdFindVar(t, PSTR("tension{H-M}"));
    ASSERT_NE(c0, nullptr);
    ASSERT_NE(c1, nullptr);
    while (exprQueueHead()) exprEvalQueued(0, 0);
    std::map<std::string, std::pair<double, double>> coded = {{"H", {1, 1}}, {"M", {1, -1}}, {"L", {-1, 0}}};
    Tsv d("warpbreaks.tsv");
    for (int32_t row = 0; row < smdGetRowCount(t); row++) {
        StatVar a{}, b{};
        a.table = b.table = t;
        a.column = c0, b.column = c1;
        auto want = coded[d.rows[row][d.col("tension")]];
        EXPECT_EQ(fitCellValue(&a, row), want.first) << row;
        EXPECT_EQ(fitCellValue(&b, row), want.second) << row;
    }
    EXPECT_EQ(s->sources[2].saved, c0);
    EXPECT_EQ(s->sources[3].saved, c1);
    WinObject *front = appFrontObject();
    ASSERT_NE(front, nullptr);
    fitStepMakeModel(s);
    EXPECT_EQ(smdGetColCount(t), before + 2);
}

// Every alert's texts as it shows, each answered with its first button.
std::vector<std::string> gAlerts;
void recordAlert(const char *kind) {
    if (std::string(kind) != "alert") return;
    const auto *a = alertLast();
    std::string s;
    for (int i = 0; a && a->count && i < 4; i++) s += std::string((const char *)a->text[i] + 1, a->text[i][0]);
    gAlerts.push_back(s);
    TDAnswer("alert", 1);
}

// Refusals, each with its message: a crossed term before its main effect,
// a crossed term whose lower term is missing.
TEST_F(Cuts, RefusedModels) {
    // A failed run closes its report and with it the table: each case
    // starts on a table of its own.
    enum { crossedFirst, lowerMissing };
    struct Case {
        int model;
        int32_t rc;
        std::string says;
    } cases[] = {
        {crossedFirst, 2, "A contained effect must come before the effects that contain it: wool*tension contains wool"},
        {lowerMissing, 3, "tension is missing from the model"},
    };
    TDSetModalHook(recordAlert);
    for (auto &c : cases) {
        reset();
        warp();
        gAlerts.clear();
        std::vector<std::vector<SmdVar *>> model;
        if (c.model == crossedFirst) model = {{wool, tension}, {wool}, {tension}};
        else model = {{wool}, {wool, tension}};
        EXPECT_EQ(run(model, breaks), c.rc);
        EXPECT_EQ(report, nullptr);
        // The launch's own question about a missing contained term may come first.
        bool said = false;
        std::string all;
        for (auto &a : gAlerts) said |= a.find(c.says) != std::string::npos, all += a + "\n";
        EXPECT_TRUE(said) << all;
        report = nullptr;
    }
    TDSetModalHook(nullptr);
}

// Values whose squares leave the range of numbers are refused once, with
// the message that names the cause (x near 1e300 showed aliased, near
// 1e-300 with RSquare 1); a constant response has no RSquare, not 1.
TEST_F(Cuts, OutOfRangeValuesAndAConstantResponse) {
    struct Case {
        const char *what;
        double xs, ys;
        bool constant;
        const char *says;  // empty: a report
    } cases[] = {
        {"x near 1e300", 1e300, 1, false, "too large"},
        {"x near 1e-300", 1e-300, 1, false, "too small"},
        {"y near 1e-300", 1, 1e-300, false, "too small"},
        {"constant y", 1, 1, true, ""},
    };
    TDSetModalHook(recordAlert);
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        std::vector<double> x = {1, 2, 3, 4, 5, 6}, y = {2, 1, 4, 3, 6, 4};
        for (double &v : x) v *= c.xs;
        for (double &v : y) v = c.constant ? 5 : v * c.ys;
        SmdVar *xv = numbers("x", x), *yv = numbers("y", y);
        gAlerts.clear();
        int32_t rc = run({{xv}}, yv);
        if (*c.says) {
            EXPECT_EQ(rc, 3);
            EXPECT_EQ(report, nullptr);
            ASSERT_EQ(gAlerts.size(), 1u);
            EXPECT_NE(gAlerts[0].find(c.says), std::string::npos) << gAlerts[0];
            report = nullptr;
            continue;
        }
        ASSERT_EQ(rc, 0);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->sse, 0);
        EXPECT_TRUE(numIsMissing(s->rsquare)) << s->rsquare;
        EXPECT_TRUE(numIsMissing(s->rsquareAdj)) << s->rsquareAdj;
        docClose(&report->doc.window->header, 0), report = nullptr;
    }
    TDSetModalHook(nullptr);
}

// An ordinal column keeps its level order: tension as ordinal orders H, L,
// M (the sorted order of the texts), whatever their means.
TEST_F(Cuts, OrdinalKeepsItsLevelOrder) {
    warp(1);
    ASSERT_EQ(run({{tension}}, breaks), 0);
    const TermLev *t = s->sources[1].lev;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::vector<int32_t>(t->order, t->order + 3), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_FALSE(s->plainOnly);
}


void popovers(DspNode *n, std::vector<DspNode *> &out) {
    for (; n; n = n->next) {
        if (dspIsPopoverLeaf(n)) out.push_back(n);
        popovers(n->firstChild, out);
    }
}

// The Rules pop-up, the panel's second, as a click picks it: Restrict
// takes the tests of parameters with dependents away, No Rules tests each
// alone, Combine brings the group tests back.
TEST_F(Cuts, RulesPopupTakesThePickedItem) {
    warp();
    ASSERT_EQ(run({{wool}, {tension}, {wool, tension}}, breaks), 0);
    std::vector<DspNode *> pops;
    popovers(s->root, pops);
    ASSERT_EQ(pops.size(), 2u);
    DspNode *pop = pops[1];
    Point inside = {int16_t(pop->origin.v + 2), int16_t(pop->origin.h + 4)};
    struct Pick {
        const char *item;
        int32_t rules, ndf5;
    } picks[] = {{"Restrict", 1, 0}, {"No Rules", 2, 1}, {"Combine", 0, 4}};
    for (auto &p : picks) {
        TDAnswerText("popup", p.item);
        pop->cls->click(pop, inside);
        EXPECT_EQ(s->rules, p.rules) << p.item;
        EXPECT_EQ(s->nDF[5], p.ndf5) << p.item;
    }
}

}  // namespace
