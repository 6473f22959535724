// The Survival platform on a data table, as the launcher starts it: the
// report's groups and tests against R (aml by group), its copied text, the
// option menu, the fits of the transformed plots against survreg, the
// saved estimates table, the failures that make no report, and the
// preference record whose count byte comes from a file.
#include <gtest/gtest.h>

#include <cstdio>

#include "analyses/univariate/survival/tests/survfixture.h"
#include "display/tests/dspfixture.h"
#include "display/tests/markpick.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "kit/memory.h"
#include "kit/testdriver.h"
#include "shell/appmain.h"
#include "shell/appstate.h"
#include "kit/resource.h"
#include "shell/docs.h"
#include "shell/prefs.h"
#include "shell/winobj.h"
#include "table/rowstate.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdlisten.h"

namespace {
using namespace survtest;

int32_t keepProc(intptr_t, intptr_t, int32_t, void *) { return 1; }

struct SurvPlat : dsptest::DspTest {
    SmdTable *t = nullptr;
    SmdListenerBundle *own = nullptr;
    SmdVar *time = nullptr, *censor = nullptr, *group = nullptr, *freq = nullptr;
    SurvRecord *doc = nullptr;
    void SetUp() override {
        DspTest::SetUp();
        if (!winClassOfKind(winKindReport)) winRegisterReport();
        std::memcpy(survPrefsWorking, survPrefsDefault, survPrefsSize);
    }
    void TearDown() override {
        drop();
        DspTest::TearDown();
    }
    void drop() {
        if (doc) docClose(&doc->doc.window->header, 0), doc = nullptr;
        if (t) smdRemoveListeners(t, own);
        t = nullptr, own = nullptr;
    }
    SmdVar *numbers(const char *name, const std::vector<double> &x) {
        Str255 s;
        s[0] = uint8_t(std::strlen(name));
        std::memcpy(s + 1, name, s[0]);
        SmdVar *v = smdVarNew(t, s, 8, smdNumeric, 0, 0);
        smdAddVar(t, v, -1);
        for (size_t i = 0; i < x.size(); i++) smdVarSetValue(t, v, int32_t(i), &x[i]);
        return v;
    }
    SmdVar *texts(const char *name, const std::vector<std::string> &x) {
        Str255 s;
        s[0] = uint8_t(std::strlen(name));
        std::memcpy(s + 1, name, s[0]);
        SmdVar *v = smdVarNew(t, s, 16, smdCharacter, 2, 0);
        smdAddVar(t, v, -1);
        for (size_t i = 0; i < x.size(); i++) {
            s[0] = uint8_t(x[i].size());
            std::memcpy(s + 1, x[i].data(), x[i].size());
            smdVarSetCellFromText(t, v, s, int32_t(i));
        }
        return v;
    }
    void table(size_t rows) {
        t = smdNew(0, int32_t(rows));
        smdSetRowCount(t, int32_t(rows));
        smdSetName(t, PSTR("aml"));
        SmdListenerSpec spec = {};
        spec.entry[0] = {0, 0, keepProc, 10};
        own = smdAddListeners(t, &spec, 1);
    }
    void aml() {
        TabFile f("aml.tab");
        table(f.cols[0].size());
        time = numbers("time", f.numbers(0));
        censor = numbers("censor", f.numbers(1));
        group = texts("group", f.cols[2]);
    }
    int32_t run() {
        SmdRoles roles{};
        roles.xCount = 1;
        roles.xList = &time;
        roles.weight = censor;
        roles.freq = freq;
        roles.label = group;
        int32_t before = docCount(), out = 0;
        int32_t rc = survStart(t, &roles, &out);
        if (docCount() > before) doc = reinterpret_cast<SurvRecord *>(docLast());
        EXPECT_EQ(out != 0, doc != nullptr);
        return rc;
    }
    std::string text() { return dsptest::copyText(doc->doc.root); }
};

TEST_F(SurvPlat, AmlReportMatchesR) {
    aml();
    ASSERT_EQ(run(), 0);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->nGroups, 2);
    EXPECT_EQ(dsptest::S(doc->groups[0].name), "Maintained");
    EXPECT_EQ(dsptest::S(doc->groups[2].name), "Combined");
    expectClose(doc->groups[1].survival + 1, refNum("aml.1.surv"), 1e-13, "survival");
    expectClose(doc->groups[2].survival + 1, refNum("aml.all.surv"), 1e-13, "combined");
    ASSERT_TRUE(doc->tested);
    EXPECT_NEAR(doc->chiSq[0], refNum("aml.logrank")[0], 1e-10);
    EXPECT_NEAR(doc->chiSq[1], refNum("aml.wilcoxon")[0], 1e-10);
    std::string s = text();
    // R: survdiff chisq 3.396389, p 0.06534; Gehan 2.723312, p 0.09889
    EXPECT_NE(s.find("Log-Rank\t3.3964\t1\t0.0653"), std::string::npos) << s;
    EXPECT_NE(s.find("Wilcoxon\t2.7233\t1\t0.0989"), std::string::npos) << s;
    EXPECT_NE(s.find("Time: time"), std::string::npos);
    EXPECT_NE(s.find("Censored by: censor"), std::string::npos);
    // Maintained's last time (161) is censored: the mean is restricted.
    dspRevealSetOpenAll(doc->doc.root, 1);
    EXPECT_NE(text().find("Mean (restricted)"), std::string::npos);
    // The markers: an event row sits on its step, a censored row (28, the
    // sixth) just above the step before it.
    const AxisRecord &a = doc->survAxis;
    EXPECT_EQ(doc->yFract[0], xyFract(refNum("aml.0.surv")[0], 0, a.orig, a.width));
    EXPECT_EQ(doc->yFract[5], xyFract(refNum("aml.0.surv")[3] + 0.015, 0, a.orig, a.width));
}

TEST_F(SurvPlat, OptionsShowAndHidePlots) {
    aml();
    ASSERT_EQ(run(), 0);
    struct {
        int16_t item;
        int32_t byte;
        uint8_t before;
    } cases[] = {{1, survByteMarkers, 0}, {2, survByteCombined, 0}, {3, survByteSurvPlot, 1},
                 {4, survByteExpPlot, 0}, {5, survByteWeibPlot, 0}, {6, survByteLognPlot, 0}};
    for (auto &c : cases) {
        EXPECT_EQ(doc->flags[c.byte] & 1, c.before) << c.item;
        survMenuItem(doc, survMenuId, c.item, 3);
        EXPECT_EQ(doc->flags[c.byte] & 1, 1 - c.before) << c.item;
    }
    std::string s = text();
    EXPECT_NE(s.find("Weibull Plot"), std::string::npos);
    EXPECT_NE(s.find("Lognormal Plot"), std::string::npos);
    EXPECT_EQ(s.find("Survival Plot"), std::string::npos);
}

TEST_F(SurvPlat, FitsMatchSurvregAndRunOnce) {
    aml();
    ASSERT_EQ(run(), 0);
    ASSERT_EQ(survFitPopup(doc, 1, survWeibMenuId), 0);
    std::vector<double> est = refNum("fit.weibull.est"), lim = refNum("fit.weibull.limits");
    SurvFitSlot &w = doc->fits[1], &ss = doc->fits[3];
    EXPECT_NEAR(w.estA[0], est[0], 1e-6);
    EXPECT_NEAR(w.estB[0], est[1], 1e-6);
    EXPECT_NEAR(w.estA[2], lim[0], 1e-4);  // lower mu of group 0 (G = 2)
    EXPECT_NEAR(w.estA[4], lim[2], 1e-4);
    // Scale and shape: exp(mu) and 1/sigma, the shape's limits swapped.
    EXPECT_NEAR(ss.estA[0], std::exp(est[0]), 1e-5 * std::exp(est[0]));
    EXPECT_NEAR(ss.estB[0], 1 / est[1], 1e-6);
    EXPECT_NEAR(ss.estB[2], 1 / lim[3], 1e-4);
    EXPECT_NEAR(ss.estB[4], 1 / lim[1], 1e-4);
    EXPECT_EQ(doc->eventCount[0], 7);
    EXPECT_NE(doc->groups[0].fitLine[survKindWeibull], nullptr);
    double before = w.estA[0];
    // The pop-up is gone: a second choice does nothing.
    EXPECT_EQ(survFitPopup(doc, 1, survWeibMenuId), 0);
    EXPECT_EQ(w.estA[0], before);
    ASSERT_EQ(survFitPopup(doc, 1, survExpMenuId), 0);
    EXPECT_NEAR(doc->fits[0].estA[0], refNum("fit.exp.theta")[0], 1e-6);
    survMenuItem(doc, survMenuId, 4, 1);
    survMenuItem(doc, survMenuId, 5, 1);
    std::string s = text();
    EXPECT_NE(s.find("Extreme Value Parameters"), std::string::npos);
    EXPECT_NE(s.find("Weibull Parameters"), std::string::npos);
    EXPECT_NE(s.find("Exponential Parameters"), std::string::npos);
}

TEST_F(SurvPlat, SavedEstimatesHaveARowPerTime) {
    aml();
    ASSERT_EQ(run(), 0);
    ASSERT_EQ(survMenuItem(doc, survSaveMenuId, 1, 3), 1);
    SmdTable *saved = nullptr;
    for (SmdTable *x = appNextTable(nullptr); x; x = appNextTable(x))
        if (dsptest::S(smdGetNameC(x)) == "aml Survival Estimates") saved = x;
    ASSERT_NE(saved, nullptr);
    // groups 0, 1 and the combined: D + 1 rows each
    int32_t rows = 0;
    for (int32_t g = 0; g <= 2; g++) rows += doc->groups[g].nTimes + 1;
    EXPECT_EQ(smdGetRowCount(saved), rows);
    EXPECT_EQ(smdGetColCount(saved), 11);
    double x = 0;
    smdVarValue(saved, smdGetVar(saved, 2), 1, &x);
    EXPECT_NEAR(x, refNum("aml.0.surv")[0], 1e-13);
    unsigned char cell[256];
    smdVarValue(saved, smdGetVar(saved, 0), rows - 1, cell);
    EXPECT_EQ(dsptest::S(cell), "Combined");
}

TEST_F(SurvPlat, UnusableInputMakesNoReportOrSaysSo) {
    // Only censored rows, negative and missing times: a report of S = 1.
    table(4);
    double m = numMissingValue();
    time = numbers("time", {-1, m, 4, 5});
    censor = numbers("censor", {0, 0, 1, 1});
    ASSERT_EQ(run(), 0);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->groups[0].nUsed, 2);
    EXPECT_EQ(doc->groups[0].survival[2], 1);
    EXPECT_FALSE(doc->tested);
    // A fit of a group without events leaves it missing and says nothing.
    ASSERT_EQ(survFitPopup(doc, 1, survLognMenuId), 0);
    EXPECT_TRUE(numIsMissing(doc->fits[2].estA[0]));
    drop();
    // Every time zero, or one row: a report, nothing divided by zero.
    for (std::vector<double> times : {std::vector<double>{0, 0, 0}, std::vector<double>{7}}) {
        table(times.size());
        time = numbers("time", times);
        censor = nullptr;
        ASSERT_EQ(run(), 0);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->groups[0].survival[doc->groups[0].nTimes], 0);
        // One event leaves the mean's error missing; three at time 0 give 0.
        if (times.size() == 1) EXPECT_TRUE(numIsMissing(doc->groups[0].meanStdErr));
        else EXPECT_EQ(doc->groups[0].mean, 0);
        EXPECT_FALSE(numIsMissing(doc->timeAxis.width));
        for (int32_t kind = 0; kind < 3; kind++) EXPECT_EQ(survFitDistribution(doc, kind), 0) << kind;
        docShow(&doc->doc, 0);
        winUpdateObject(&doc->doc.window->header);
        drop();
    }
    // A grouping column with no usable level: message 7, no report.
    table(2);
    time = numbers("time", {1, 2});
    censor = numbers("censor", {0, 0});
    group = numbers("g", {m, m});
    for (int i = 0; i < 4; i++) TDAnswer("alert", 1);
    EXPECT_NE(run(), 0);
    TDReset();
    EXPECT_EQ(doc, nullptr);
}

TEST_F(SurvPlat, ManyGroupsAskBeforeTesting) {
    // 21 groups of two rows: the question comes first; Cancel skips the tests.
    std::vector<double> tm, cs, gr;
    for (int g = 0; g < 21; g++)
        for (int k = 0; k < 2; k++) tm.push_back(g + k + 1), cs.push_back(0), gr.push_back(g);
    table(tm.size());
    time = numbers("time", tm);
    censor = numbers("censor", cs);
    group = numbers("g", gr);
    int32_t before = alertLast()->count;
    TDAnswer("alert", 2);
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(alertLast()->count, before + 1);
    EXPECT_FALSE(doc->tested);
    EXPECT_EQ(doc->nGroups, 21);
}

TEST_F(SurvPlat, OverallRiskMultipliesTheCauses) {
    aml();
    group = nullptr;
    ASSERT_EQ(run(), 0);
    // Two causes as the cause fits leave them: Weibull scale and shape, the
    // second with a fifth of its events at time zero.
    doc->nCauses = 2;
    doc->causeNames = (unsigned char **)MEMNewClear(5 * (int32_t)sizeof(unsigned char *), PSTR("CauseName"));
    doc->causeEst = (SurvCauseEst *)MEMNewDoublesMissing(12, PSTR("CauseEst"));
    doc->causeNames[0] = (unsigned char *)PSTR("a");
    doc->causeNames[1] = (unsigned char *)PSTR("b");
    doc->causeEst[0] = SurvCauseEst{40, 1.5, 10, 13, 1, -20};
    doc->causeEst[1] = SurvCauseEst{90, 0.8, 8, 15, 0.8, -30};
    ASSERT_EQ(survOverallRisk(doc, nullptr), 0);
    const double *S = doc->causeSurv, *x = doc->causeSurv + 32;
    const double steps[16] = {0, 1, 2, 3, 4, 6, 8, 10, 12, 16, 20, 24, 28, 36, 44, 52};
    for (int i = 0; i < 16; i++) {
        EXPECT_NEAR(x[i], doc->timeAxis.orig + steps[i] * doc->timeAxis.width / 60, 1e-9) << i;
        double want = std::exp(-std::pow(x[i] / 40, 1.5)) * std::exp(-std::pow(x[i] / 90, 0.8)) * 0.8;
        EXPECT_NEAR(S[i], want, 1e-12) << i;
    }
    // Without cause b; then without both: survival 1.
    int16_t one[2] = {1, 1}, both[3] = {2, 0, 1};
    ASSERT_EQ(survOverallRisk(doc, one), 0);
    EXPECT_NEAR(S[5], std::exp(-std::pow(x[5] / 40, 1.5)), 1e-12);
    ASSERT_EQ(survOverallRisk(doc, both), 0);
    for (int i = 0; i < 16; i++) EXPECT_EQ(S[i], 1) << i;
    // Every event of a cause at time zero: nothing survives unless it is left out.
    doc->causeEst[1].survZero = 0;
    ASSERT_EQ(survOverallRisk(doc, nullptr), 0);
    for (int i = 0; i < 16; i++) EXPECT_EQ(S[i], 0) << i;
    EXPECT_EQ(survDistSurvival(1, 5, &doc->causeEst[0].scale, 0), std::exp(-std::pow(5.0 / 40, 1.5)));
    double none[2] = {numMissingValue(), 1};
    EXPECT_EQ(survDistSurvival(1, 5, none, 0), 1);
    EXPECT_EQ(survDistSurvival(1, 5, none, 1), 0);
}

TEST_F(SurvPlat, TableChangesLeaveTheReportAsMade) {
    aml();
    ASSERT_EQ(run(), 0);
    doc->flags[survByteMarkers] = 1;
    double S = doc->groups[0].survival[1];
    // A changed cell: the estimates stay as they were made.
    double ten = 100;
    smdVarSetValue(t, time, 0, &ten);
    smdVarChanged(t, time, 0, 1);
    EXPECT_EQ(doc->groups[0].survival[1], S);
    // Deleted rows: the markers read the rows the table still has where
    // they are now, and the report draws and saves without reading past them.
    for (int32_t r = 0; r < 8; r++) rowStateSetOne(t, r, rsSelected);
    SmdRowRanges *rr = smdCutSelectedRows(t);
    ASSERT_NE(rr, nullptr);
    EXPECT_EQ(smdDeleteOrRestoreRows(t, rr, -1), 1);
    smdRowRangesFree(rr);
    ASSERT_EQ(smdGetRowCount(t), 15);
    dsptest::copyText(doc->doc.root);
    docShow(&doc->doc, 0);
    winUpdateObject(&doc->doc.window->header);
    // A click on launch row 9's marker selects the row it is now.
    EXPECT_EQ(dsptest::pickRows(doc->markers, 8), std::vector<int32_t>{0});
    rowStateSetOne(t, 0, rsSelected);  // launch row 9's marker
    winUpdateObject(&doc->doc.window->header);
    EXPECT_EQ(survMenuItem(doc, survSaveMenuId, 1, 3), 1);
}

TEST_F(SurvPlat, StoredCountByteIsNotTrusted) {
    // A preference record whose count byte says 255 items keeps the
    // platform's own count.
    // The preferences file is named in the program's resource file; a
    // fresh one each run, in a folder of this test's own.
    std::string dir = dsptest::tempDir("qob-survival-test");
    std::remove((dir + "/QOB Prefs").c_str());
    headlessIniWrite("Preferences", "PrefDir", dir.c_str());
    appEnvironment()->programResFile = CurResFile();
    ASSERT_NE(prefFileRef(), -1);
    Handle h = NewHandle(survPrefsSize);
    ASSERT_NE(h, nullptr);
    const uint8_t bad[survPrefsSize] = {0, 255, 1, 1, 1, 1, 1, 1, 1};
    std::memcpy(*h, bad, survPrefsSize);
    prefPutResource(kitFourCC("QOBA"), survPrefsId, h, PSTR("Survival"));
    survPrefsDefault[0] = 0;
    survPrefsLoad();
    EXPECT_EQ(survPrefsWorking[1], 6);
    EXPECT_EQ(survPrefsWorking[2], 1);
    prefPutResource(kitFourCC("QOBA"), survPrefsId, nullptr, PSTR(""));
    prefCloseFile();
}

}  // namespace

namespace {
// Rows deleted at the top: the saved estimates name each group by a row
// of that group the table still has.
TEST_F(SurvPlat, SavedEstimatesAfterRowsDeletedNameTheirGroups) {
    aml();
    ASSERT_EQ(run(), 0);
    for (int32_t r = 0; r < 5; r++) rowStateSetOne(t, r, rsSelected);  // five of Maintained's eleven
    SmdRowRanges *rr = smdCutSelectedRows(t);
    ASSERT_NE(rr, nullptr);
    ASSERT_EQ(smdDeleteOrRestoreRows(t, rr, -1), 1);
    smdRowRangesFree(rr);
    ASSERT_EQ(survMenuItem(doc, survSaveMenuId, 1, 3), 1);
    SmdTable *saved = nullptr;
    for (SmdTable *x = appNextTable(nullptr); x; x = appNextTable(x))
        if (dsptest::S(smdGetNameC(x)) == "aml Survival Estimates") saved = x;
    ASSERT_NE(saved, nullptr);
    unsigned char cell[256];
    smdVarValue(saved, smdGetVar(saved, 0), 1, cell);
    EXPECT_EQ(dsptest::S(cell), "Maintained");
    smdVarValue(saved, smdGetVar(saved, 0), doc->groups[0].nTimes + 2, cell);
    EXPECT_EQ(dsptest::S(cell), "Nonmaintained");
}

// The time, censor and frequency columns are read again by the fits and
// saves: while the report exists their deletion is refused.
TEST_F(SurvPlat, UsedColumnsAreRefusedDeletion) {
    aml();
    ASSERT_EQ(run(), 0);
    for (SmdVar *v : {time, censor}) {
        int32_t before = alertLast()->count;
        TDAnswer("alert", 1);
        EXPECT_EQ(smdVarBroadcastUp(v, 2), 0);
        TDReset();
        EXPECT_EQ(alertLast()->count - before, 1);
    }
}
}  // namespace

namespace {

// Rows deleted under the open report, then Competing Causes: the causes of
// the deleted rows are gone with them, so the report says that its rows
// changed and fits nothing, rather than fit causes over fewer rows than
// its estimates; with no row deleted that took part (the deleted rows were
// excluded at launch) it fits every cause of the launch rows (R: refs.R).
TEST_F(SurvPlat, CompetingCausesAfterDeletionsSayTheRowsChanged) {
    TabFile f("mgus2.tab");
    table(f.cols[0].size());
    time = numbers("time", f.numbers(0));
    censor = numbers("censor", f.numbers(1));
    SmdVar *cause = numbers("cause", f.numbers(2));
    group = nullptr;
    ASSERT_EQ(run(), 0);
    for (int32_t r = 0; r < 12; r++) rowStateSetOne(t, r, rsSelected);
    SmdRowRanges *rr = smdCutSelectedRows(t);
    ASSERT_NE(rr, nullptr);
    ASSERT_EQ(smdDeleteOrRestoreRows(t, rr, -1), 1);
    smdRowRangesFree(rr);
    int32_t shown = alertLast()->count;
    TDAnswer("alert", 1);
    EXPECT_EQ(survCompetingCauses(doc, cause), 2);
    TDReset();
    EXPECT_EQ(alertLast()->count, shown + 1);
    EXPECT_EQ(doc->causeEst, nullptr);
    // Rows excluded at launch and then deleted took no part.
    docClose(&doc->doc.window->header, 0), doc = nullptr;
    ASSERT_EQ(smdGetRowCount(t), int32_t(f.cols[0].size()) - 12);
    for (int32_t r = 0; r < 5; r++) rowStateSetOne(t, r, rsExcluded);
    ASSERT_EQ(run(), 0);
    for (int32_t r = 0; r < 5; r++) rowStateSetOne(t, r, rsSelected | rsExcluded);
    rr = smdCutSelectedRows(t);
    ASSERT_NE(rr, nullptr);
    ASSERT_EQ(smdDeleteOrRestoreRows(t, rr, -1), 1);
    smdRowRangesFree(rr);
    ASSERT_EQ(survCompetingCauses(doc, cause), 0);
    ASSERT_EQ(doc->nCauses, 2);
    for (int32_t k = 0; k < 2; k++) {
        SCOPED_TRACE(k);
        std::vector<double> want = refNum("mgus2.later.cause" + std::to_string(k + 1));
        const SurvCauseEst &e = doc->causeEst[k];
        EXPECT_NEAR(e.scale, want[0], 1e-5 * want[0]);
        EXPECT_NEAR(e.shape, want[1], 1e-6);
        EXPECT_EQ(e.events, want[2]);
        EXPECT_EQ(e.censored, want[3]);
        EXPECT_NEAR(e.logLik, want[4], 1e-5);
    }
}

}  // namespace

namespace {

// A fit chosen after rows were deleted and excluded under the report is
// made on the launch rows, as the estimates beside it are: R's survreg on
// the whole group (refs.R), its line drawn on the launch plot.
TEST_F(SurvPlat, FitsAfterTheTableChangedFitTheLaunchRows) {
    aml();
    ASSERT_EQ(run(), 0);
    for (int32_t r = 0; r < 3; r++) rowStateSetOne(t, r, rsSelected);
    SmdRowRanges *rr = smdCutSelectedRows(t);
    ASSERT_NE(rr, nullptr);
    ASSERT_EQ(smdDeleteOrRestoreRows(t, rr, -1), 1);
    smdRowRangesFree(rr);
    rowStateSetOne(t, 0, rsExcluded);
    ASSERT_EQ(survFitPopup(doc, 1, survWeibMenuId), 0);
    std::vector<double> w = refNum("fit.weibull.est");
    EXPECT_NEAR(doc->fits[1].estA[0], w[0], 1e-6);
    EXPECT_NEAR(doc->fits[1].estB[0], w[1], 1e-6);
    EXPECT_EQ(doc->eventCount[0], 7);
    EXPECT_NE(doc->groups[0].fitLine[survKindWeibull], nullptr);
    ASSERT_EQ(survFitPopup(doc, 1, survExpMenuId), 0);
    EXPECT_NEAR(doc->fits[0].estA[0], refNum("fit.exp.theta")[0], 1e-6);
}

}  // namespace
