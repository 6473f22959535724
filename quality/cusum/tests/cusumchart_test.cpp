// CUSUM charts made through the control chart's entry: the sums of the
// three kinds against R (data/refs.R), the V-mask's arms drawn where the
// formulas put them, the hand tool's anchor, the option menu, the run-length
// item, the parameter table, saved limits read back, and the table's
// changes followed.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graphs/chart/tests/chartfixture.h"

#include "foundation/memblock.h"
#include "kit/menu.h"
#include "kit/window.h"
#include "shell/winobj.h"
#include "kit/resource.h"
#include "quality/control/shw.h"
#include "quality/cusum/cusum.h"
#include "quality/services.h"
#include "table/rowstate.h"
#include "table/smdedit.h"

namespace charttest {
namespace {

std::vector<double> refs(const std::string &key) {
    std::ifstream f(std::string(QOB_TEST_DATA) + "/refs.txt");
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream s(line);
        std::string k;
        s >> k;
        if (k != key) continue;
        std::vector<double> v;
        double x;
        while (s >> x) v.push_back(x);
        return v;
    }
    ADD_FAILURE() << "no reference " << key;
    return {};
}

const double M = numMissingValue();

std::vector<std::vector<std::string>> column(const std::vector<double> &x) {
    std::vector<std::vector<std::string>> cells;
    for (double v : x) {
        std::ostringstream s;
        s.precision(17);
        if (!numIsMissing(v)) s << v;
        cells.push_back({s.str()});
    }
    return cells;
}

bool lastAlertSays(const std::string &text) {
    const unsigned char *s = alertLast()->text[0];
    return std::string(reinterpret_cast<const char *>(s + 1), s[0]).find(text) != std::string::npos;
}

// Subgroups of five, alpha 0.0027 (two-sided) or h 4 and k 0.5 (h mode).
ShwPref cusumPref(uint32_t options, bool hMode) {
    ShwPref p;
    shwPrefDefaults(&p);
    p.chartIndex = 8;
    p.flags = int16_t(0x0002 | (hMode ? 0x0008 : 0x0004));
    p.sizes[8] = 5;
    p.options[8] = int16_t(options);
    p.alpha = 0.0027;
    p.beta = 0;
    p.h = 4, p.k = 0.5;
    return p;
}

struct CusumChart : TableTest {
    DocRecord *report = nullptr;
    ShwRecord *r = nullptr;
    CusumProcess *p = nullptr;
    double known[5] = {10, 2, 1, M, M};  // target, sigma, shift, shift in data units, head start
    void SetUp() override {
        TableTest::SetUp();
        if (!winClassOfKind(winKindReport)) winRegisterReport();
    }
    int32_t launch(const ShwPref &pref, SmdTable *limits = nullptr, bool withKnown = true, bool designFromTable = false,
                   SmdVar *sample = nullptr) {
        while (docCount() > 0) docClose(&((DocRecord *)docLast())->window->header, 0);
        report = nullptr, r = nullptr, p = nullptr;
        ShwDlg *d = nullptr;
        int32_t msg = shwDlgFromPref(&pref, sample, nullptr, limits, &d);
        if (msg) return -msg;
        d->knownParms = withKnown ? known : nullptr;
        if (designFromTable) d->alpha = d->beta = d->kSigma = M;
        SmdVar *procs[1] = {var("x")};
        SmdRoles roles{};
        roles.yCount = 1;
        roles.yList = procs;
        roles.freq = sample;
        int32_t before = docCount(), out = 0;
        int32_t rc = shwStart(t, &roles, d, &out);
        MEMFree(&d);
        report = docCount() > before ? docLast() : nullptr;
        r = report ? shwOf(report) : nullptr;
        p = r && r->cusum ? &r->cusum->procs[0] : nullptr;
        return rc;
    }
    // Another table in the same test.
    void fresh() {
        while (docCount() > 0) docClose(&((DocRecord *)docLast())->window->header, 0);
        if (t) smdRemoveListeners(t, own);
        t = nullptr;
        report = nullptr, r = nullptr, p = nullptr;
    }
    double sum(int32_t cell) const { return p->stats[size_t(cell) * 3 + 2]; }
    void expectSums(const std::vector<double> &want, const char *what) {
        ASSERT_EQ(r->cellCount, int32_t(want.size())) << what;
        for (size_t i = 0; i < want.size(); i++) EXPECT_NEAR(sum(int32_t(i)), want[i], 1e-12) << what << " " << i;
    }
};

TEST_F(CusumChart, SumsOfTheThreeKindsFromTheLaunchMatchR) {
    make({"x"}, column(refs("data")));
    struct {
        uint32_t options;
        bool hMode;
        double shift;
        int32_t kind;
        const char *key;
    } cases[] = {{1, false, 1, cusumKindTwoSided, "sums.two"},
                 {1, false, -1, cusumKindTwoSided, "sums.two"},
                 {0, true, 1, cusumKindUpper, "sums.upper"},
                 {0, true, -1, cusumKindLower, "sums.lower"},
                 {3, false, 1, cusumKindTwoSided, "sums.twodata"}};
    for (auto &c : cases) {
        known[2] = c.shift;
        ASSERT_EQ(launch(cusumPref(c.options, c.hMode)), 0) << c.key;
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(r->chartType, shwTypeCusum);
        EXPECT_EQ(p->kind, c.kind) << c.key;
        EXPECT_EQ(p->chart->kind, c.kind);
        EXPECT_EQ(p->shift, 1);  // stored positive
        expectSums(refs(c.key), c.key);
    }
    // Two-sided from alpha: h = ln(2/alpha)/delta, k = delta/2; in data
    // units both scaled by the standard error.
    std::vector<double> mask = refs("mask.two"), data = refs("mask.data");
    ASSERT_EQ(launch(cusumPref(1, false)), 0);
    EXPECT_NEAR(p->hUsed, mask[0], 1e-13);
    EXPECT_EQ(p->kUsed, mask[1]);
    ASSERT_EQ(launch(cusumPref(3, false)), 0);
    EXPECT_NEAR(p->hUsed, data[0], 1e-13);
    EXPECT_NEAR(p->kUsed, data[1], 1e-15);
    EXPECT_NEAR(p->h, mask[0], 1e-13);
}

TEST_F(CusumChart, SetupFaultsGiveTheirMessagesAndNoReport) {
    make({"x"}, column(refs("data")));
    struct {
        double target, shift;
        uint32_t options;
        bool hMode;
        const char *text;
    } cases[] = {{M, 1, 1, false, "target"},
                 {10, M, 1, false, "shift"},
                 {10, 1e-17, 1, false, "shift"},
                 {10, 1, 0, false, "decision interval"}};
    for (auto &c : cases) {
        known[0] = c.target, known[2] = c.shift;
        ShwPref pref = cusumPref(c.options, c.hMode);
        int32_t before = docCount();
        EXPECT_EQ(answeringAlerts([&] { launch(pref); }), 1) << c.text;
        EXPECT_TRUE(lastAlertSays(c.text)) << c.text;
        EXPECT_EQ(docCount(), before);
    }
    // Too few rows for one subgroup: no report, no message of its own.
    fresh();
    make({"x"}, column({10, 11, 12}));
    known[0] = 10, known[2] = 1;
    EXPECT_EQ(answeringAlerts([&] { launch(cusumPref(1, false)); }), 0);
    EXPECT_EQ(r, nullptr);
}

TEST_F(CusumChart, VMaskArmsAreDrawnWhereTheFormulasPutThem) {
    make({"x"}, column(refs("data")));
    ASSERT_EQ(launch(cusumPref(1, false)), 0);
    std::vector<double> m = refs("mask.two");
    ShwChart *c = p->chart;
    EXPECT_EQ(c->selLine, -1);  // the last subgroup
    EXPECT_TRUE(c->flags & cusumVMaskShown);
    EXPECT_NEAR(sum(19), m[2], 1e-12);
    // A tall frame so the whole mask fits; the axis spans the arms.
    c->valueAxis.orig = -10, c->valueAxis.width = 40;
    Rect f{10, 10, 390, 210};
    SetGWorld(gw, nullptr);
    clear();
    cusumDrawVMask(r, c, -1, cusumVMaskShown, &f);
    int16_t x0 = shwCellPoint(r, c, &f, 0, 0).h, xa = shwCellPoint(r, c, &f, 0, 19).h;
    auto y = [&](double v) { return frameValueToV(&f, v, &c->valueAxis); };
    // The ends of both arms at subgroup 0 and at the anchor, and the bar.
    for (double v : {m[3], m[5]}) EXPECT_NE(at(x0, y(v)), 0xFFFFFFu) << v;
    for (double v : {m[4], m[6], m[2]}) EXPECT_NE(at(xa, y(v)), 0xFFFFFFu) << v;
    // Between the arms at subgroup 0 nothing is drawn.
    EXPECT_EQ(at(x0, y((m[3] + m[5]) / 2)), 0xFFFFFFu);
    // The anchor line alone, in the centre-line colour, from x0 to xa.
    clear();
    cusumDrawVMask(r, c, -1, shwCentreLine, &f);
    EXPECT_NE(at((x0 + xa) / 2, y(m[2])), 0xFFFFFFu);
    EXPECT_EQ(at(x0, y(m[3])), 0xFFFFFFu);
    // An arm that leaves the frame is cut at its edge: nothing outside.
    c->valueAxis.orig = 0, c->valueAxis.width = 20;
    clear();
    cusumDrawVMask(r, c, -1, cusumVMaskShown, &f);
    for (int x = 0; x < 400; x++) EXPECT_EQ(at(x, 5), 0xFFFFFFu) << x;
    for (int x = 0; x < 400; x++) EXPECT_EQ(at(x, f.bottom + 3), 0xFFFFFFu) << x;
}

TEST_F(CusumChart, HLineOnlyInsideTheAxisRange) {
    make({"x"}, column(refs("data")));
    ASSERT_EQ(launch(cusumPref(0, true)), 0);
    ShwChart *c = p->chart;
    Rect f{10, 10, 210, 210};
    c->valueAxis.orig = 0, c->valueAxis.width = 10;
    SetGWorld(gw, nullptr);
    clear();
    cusumDrawHLine(&f, r, c);
    int16_t y = frameValueToV(&f, 4, &c->valueAxis);
    EXPECT_NE(at(100, y), 0xFFFFFFu);
    c->valueAxis.orig = 5;  // h = 4 below the range
    clear();
    cusumDrawHLine(&f, r, c);
    for (int yy = 0; yy < 220; yy++) EXPECT_EQ(at(100, yy), 0xFFFFFFu) << yy;
}

TEST_F(CusumChart, HandToolMovesTheAnchorFromSubgroupTwoOn) {
    make({"x"}, column(refs("data")));
    ASSERT_EQ(launch(cusumPref(1, false)), 0);
    ShwChart *c = p->chart;
    Rect f{0, 0, 198, 198};
    shwChartRange(r, c);
    auto click = [&](int32_t cell) { return cusumVMaskClick(r, &f, shwCellPoint(r, c, &f, sum(cell), cell), c); };
    dspSetTool(dspToolPointer);
    EXPECT_EQ(click(5), 0);  // not the hand
    dspSetTool(dspToolHand);
    EXPECT_EQ(click(1), 2);
    EXPECT_EQ(c->selLine, -1);
    EXPECT_EQ(click(0), 2);
    EXPECT_EQ(c->selLine, -1);
    EXPECT_EQ(click(5), 2);
    EXPECT_EQ(c->selLine, 5);
    const uint16_t *rs = smdGetRowStates(t);
    for (int32_t row = 0; row < 100; row++) EXPECT_EQ((rs[row] & rsSelected) != 0, row >= 25 && row < 30) << row;
    // With the mask off the click is taken and changes nothing.
    c->flags &= ~uint32_t(cusumVMaskShown);
    EXPECT_EQ(click(8), 2);
    EXPECT_EQ(c->selLine, 5);
    dspSetTool(dspToolPointer);
}

TEST_F(CusumChart, OptionMenuStatesAndToggles) {
    make({"x"}, column(refs("data")));
    MenuHandle m = GetMenu(146);
    ASSERT_NE(m, nullptr);
    auto enabled = [&](int i) { return ((*m)->enableFlags >> i) & 1; };
    auto checked = [&](int i) {
        int16_t mark = 0;
        GetItemMark(m, int16_t(i), &mark);
        return mark != 0;
    };
    Str255 s;
    ASSERT_EQ(launch(cusumPref(0, true)), 0);
    cusumMenuAdjust(m, nullptr, p->chart);
    EXPECT_FALSE(enabled(7));
    GetMenuItemText(m, 6, s);
    EXPECT_EQ(S(s), "Show H Line");
    EXPECT_TRUE(checked(1) && checked(2) && checked(6));
    EXPECT_EQ(cusumMenuItem(nullptr, p->chart, p->chart->frame, 6, 146), 0);  // no mask one-sided
    ASSERT_EQ(launch(cusumPref(1, false)), 0);
    cusumMenuAdjust(m, nullptr, p->chart);
    EXPECT_TRUE(enabled(7) && checked(7));
    GetMenuItemText(m, 6, s);
    EXPECT_EQ(S(s), "Show Anchor Line");
    struct {
        int32_t item;
        uint32_t flag;
    } toggles[] = {{0, shwShowPoints}, {1, shwConnect}, {5, shwCentreLine}, {6, cusumVMaskShown}};
    for (auto &g : toggles) {
        uint32_t before = p->chart->flags;
        EXPECT_EQ(cusumMenuItem(nullptr, p->chart, p->chart->frame, g.item, 146), 1);
        EXPECT_EQ(p->chart->flags ^ before, g.flag) << g.item;
    }
    EXPECT_EQ(cusumMenuItem(nullptr, p->chart, p->chart->frame, 0, 50), -1);
    int32_t colour = p->chart->colours[2];
    EXPECT_EQ(cusumMenuItem(nullptr, p->chart, p->chart->frame, 5, 49), 0);
    EXPECT_EQ(p->chart->colours[2], clrPaletteEntry(5));
    EXPECT_NE(p->chart->colours[2], colour);
    EXPECT_EQ(cusumMenuItem(nullptr, p->chart, p->chart->frame, 5, 49), 2);  // the same colour
}

TEST_F(CusumChart, RunLengthItemComputesOnceThenShowsAndHides) {
    make({"x"}, column(refs("data")));
    ShwPref pref = cusumPref(1, true);  // two-sided, h 4, k 0.5
    ASSERT_EQ(launch(pref), 0);
    EXPECT_EQ(p->arlCheck, 1);
    EXPECT_EQ(cusumArlItem(r, p, 1), 2);
    EXPECT_EQ(p->arlShown, 1);
    std::vector<double> want = refs("arl.two.4.0");
    EXPECT_NEAR(p->arlShift, want[0], 1e-5 * want[0]);
    EXPECT_NEAR(p->arlInControl, want[1], 1e-5 * want[1]);
    p->arlShift = 12345;  // a second use does not recompute
    EXPECT_EQ(cusumArlItem(r, p, 1), 2);
    EXPECT_EQ(p->arlShown, 0);
    EXPECT_EQ(cusumArlItem(r, p, 1), 2);
    EXPECT_EQ(p->arlShift, 12345);
    // h above 10: its message, and the pop-up switched off.
    pref.h = 10.5;
    ASSERT_EQ(launch(pref), 0);
    EXPECT_EQ(answeringAlerts([&] { EXPECT_EQ(cusumArlItem(r, p, 1), 2); }), 1);
    EXPECT_EQ(p->arlCheck, 0);
    EXPECT_EQ(p->arlShown, 0);
}

std::string tableText(ShwRecord *r, CusumProcess *p) {
    DspNode *reveal = cusumParamTable(r, p);
    DspNode *content = dspNextSibling(dspFirstChild(reveal));
    std::string s = copyText(content);
    dspDispose(reveal);
    return s;
}

TEST_F(CusumChart, ParameterTableRows) {
    make({"x"}, column(refs("data")));
    ASSERT_EQ(launch(cusumPref(1, false)), 0);
    std::string s = tableText(r, p);
    for (const char *label : {"Process", "Chart", "Two Sided", "Subgroup Size", "Alpha", "K Sigma", "h", "Target",
                              "Sigma", "Shift"})
        EXPECT_NE(s.find(label), std::string::npos) << label << "\n" << s;
    EXPECT_NE(s.find("6.60765"), std::string::npos) << s;  // h = ln(2/0.0027)
    EXPECT_EQ(s.find("Head Start"), std::string::npos);      // a head start of 0 has no row
    EXPECT_EQ(s.find("ARL"), std::string::npos);
    EXPECT_EQ(s.find("Data Units"), std::string::npos);
    known[4] = 0.5;
    ASSERT_EQ(launch(cusumPref(0, true)), 0);
    s = tableText(r, p);
    EXPECT_NE(s.find("Head Start"), std::string::npos);
    EXPECT_NE(s.find("0.5"), std::string::npos);
    EXPECT_EQ(s.find("Alpha"), std::string::npos);  // h given
    EXPECT_NE(s.find("Upper One Sided"), std::string::npos);
    ASSERT_EQ(launch(cusumPref(3, false)), 0);
    s = tableText(r, p);
    EXPECT_NE(s.find("Data Units"), std::string::npos);
    EXPECT_NE(s.find("5.91006"), std::string::npos) << s;  // h in data units
}

TEST_F(CusumChart, SavedLimitsReproduceTheDesign) {
    make({"x"}, column(refs("data")));
    ASSERT_EQ(launch(cusumPref(1, false)), 0);
    double h = p->h, k = p->k;
    ASSERT_EQ(cusumPopup(t, r, 1), 3);
    SmdTable *limits = r->tableToShow;
    r->tableToShow = nullptr;
    ASSERT_NE(limits, nullptr);
    // Target, sigma and shift from the table too.
    ASSERT_EQ(launch(cusumPref(1, false), limits, false, true), 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->h, h);
    EXPECT_EQ(p->k, k);
    EXPECT_EQ(p->target, 10);
    EXPECT_EQ(p->sigma, 2);
    EXPECT_EQ(p->shift, 1);
    expectSums(refs("sums.two"), "from limits");
    smdDispose(limits);
    // h 5 from the launch and k 0.25 from a table.
    ASSERT_EQ(launch(cusumPref(0, true)), 0);
    ASSERT_EQ(cusumPopup(t, r, 1), 3);
    limits = r->tableToShow;
    r->tableToShow = nullptr;
    SmdVar *label = smdGetLabelVar(limits);
    ASSERT_NE(label, nullptr);
    Str255 name;
    pstr("x", name);
    SmdVar *col = smdFindVar(limits, name);
    ASSERT_NE(col, nullptr);
    for (int32_t row = 0; row < smdGetRowCount(limits); row++)
        if (cellText(limits, label, row) == "_K") {
            double v = 0.25;
            smdVarSetValue(limits, col, row, &v);
        }
    ShwPref pref = cusumPref(0, true);
    pref.h = 5, pref.k = 0;
    ASSERT_EQ(launch(pref, limits), 0);
    EXPECT_EQ(p->hUsed, 5);
    EXPECT_EQ(p->kUsed, 0.25);
    smdDispose(limits);
}

TEST_F(CusumChart, ChangedCellMovesEveryLaterSum) {
    make({"x"}, column(refs("data")));
    ASSERT_EQ(launch(cusumPref(1, false)), 0);
    Str255 s;
    pstr("20", s);
    smdVarSetCellText(t, var("x"), 12, s);
    std::vector<double> want = refs("sums.two.changed");
    expectSums(want, "changed");
}

TEST_F(CusumChart, RowsBeyondTheLastSubgroupEnterWhenItFills) {
    std::vector<double> x = refs("data");
    x.resize(23);
    make({"x"}, column(x));
    ASSERT_EQ(launch(cusumPref(1, false)), 0);
    expectSums(refs("sums.two.23"), "23 rows");
    smdAppendRows(t, 2);
    std::vector<double> all = refs("data");
    for (int i = 23; i < 25; i++) smdVarSetValue(t, var("x"), i, &all[size_t(i)]);
    SmdMsgVarRows m = {var("x"), 23, 25};
    void *pm = &m;
    smdBroadcast(t, 14, &pm);
    std::vector<double> five = refs("sums.two");
    five.resize(5);
    expectSums(five, "25 rows");
}

TEST_F(CusumChart, EmptySubgroupCarriesTheSumOn) {
    std::vector<double> x = refs("data");
    x.resize(25);
    for (int i = 5; i < 10; i++) x[size_t(i)] = M;
    make({"x"}, column(x));
    ASSERT_EQ(launch(cusumPref(1, false)), 0);
    std::vector<double> two = refs("sums.two");
    EXPECT_NEAR(sum(0), two[0], 1e-12);
    EXPECT_TRUE(numIsMissing(sum(1)));
    EXPECT_EQ(p->counts[1], 0);
    // Subgroup 2 goes on from subgroup 0's sum: S2 = S0 + z2.
    EXPECT_NEAR(sum(2), two[0] + (two[2] - two[1]), 1e-12);
}

// Rows in and out, and a changed sample: the subgroups from the first one
// touched are split again and every sum from there follows (R: refs.R).
TEST_F(CusumChart, RowsInAndOutSplitAgainFromTheirSubgroup) {
    make({"x"}, column(refs("data")));
    ASSERT_EQ(launch(cusumPref(1, false)), 0);
    for (int32_t row = 25; row < 30; row++) rowStateSetOne(t, row, rsSelected);
    SmdRowRanges *cut = smdCutSelectedRows(t);
    ASSERT_NE(cut, nullptr);
    ASSERT_EQ(smdDeleteOrRestoreRows(t, cut, -1), 1);
    expectSums(refs("sums.two.deleted"), "deleted");
    EXPECT_EQ(r->rowsUsed, 95);
    ASSERT_EQ(smdDeleteOrRestoreRows(t, cut, 1), 1);  // undone: the rows come back
    expectSums(refs("sums.two"), "restored");
    smdRowRangesFree(cut);

    fresh();
    make({"x"}, column(refs("data")));
    ASSERT_EQ(launch(cusumPref(1, false)), 0);
    ASSERT_EQ(smdInsertRows(t, 5, 10), 1);
    for (int32_t row = 10; row < 15; row++) {
        double v = 14;
        smdVarSetValue(t, var("x"), row, &v);
    }
    SmdMsgVarRows m = {var("x"), 10, 15};
    void *pm = &m;
    smdBroadcast(t, 14, &pm);
    expectSums(refs("sums.two.inserted"), "inserted");

    // Every row deleted: no subgroup is left, and drawing shows none.
    for (int32_t row = 0; row < 105; row++) rowStateSetOne(t, row, rsSelected);
    SmdRowRanges *all = smdCutSelectedRows(t);
    ASSERT_NE(all, nullptr);
    ASSERT_EQ(smdDeleteOrRestoreRows(t, all, -1), 1);
    EXPECT_EQ(r->cellCount, 0);
    docLayout(report, Point{0, 0}, 0);
    docDraw(report, &report->window->header);
    smdRowRangesFree(all);
}

TEST_F(CusumChart, ChangedSampleMovesARowIntoTheRunBefore) {
    std::vector<double> x = refs("data");
    std::vector<std::vector<std::string>> cells;
    int sizes[6] = {3, 4, 5, 3, 4, 5}, row = 0;
    for (int g = 0; g < 6; g++)
        for (int i = 0; i < sizes[g]; i++, row++) {
            std::ostringstream v;
            v.precision(17);
            v << x[size_t(row)];
            cells.push_back({v.str(), std::to_string(g + 1)});
        }
    make({"x", "s"}, cells);
    ShwPref pref = cusumPref(1, false);
    pref.flags &= ~0x0002;
    ASSERT_EQ(launch(pref, nullptr, true, false, var("s")), 0);
    Str255 two;
    pstr("2", two);
    smdVarSetCellText(t, var("s"), 7, two);
    expectSums(refs("sums.sample.moved"), "moved");
    EXPECT_EQ(p->minSize, 3);
    EXPECT_EQ(p->maxSize, 5);
}

// A changed value redraws from its subgroup on, not the whole frame, when
// no V-mask reaches back over it.
TEST_F(CusumChart, ChangedValueRedrawsFromItsSubgroupOn) {
    make({"x"}, column(refs("data")));
    ASSERT_EQ(launch(cusumPref(0, true)), 0);  // upper, H line
    WinObject *o = &report->window->header;
    docLayout(report, Point{0, 0}, 0);
    docDraw(report, o);
    GrafPtr port = reinterpret_cast<GrafPtr>(o->window);
    SetPort(port);
    Rect all = port->portRect;
    ValidRect(&all);
    Rect f = dspNodeRect(p->chart->frame);
    int32_t frames = r->frameRedraws;
    // A small change, so the value axis keeps its scale.
    double v = refs("data")[77] + 0.3;
    smdVarSetValue(t, var("x"), 77, &v);
    SmdMsgVarValue m = {var("x"), 77};
    void *pm = &m;
    smdBroadcast(t, 20, &pm);  // subgroup 15 of 20
    RgnHandle upd = reinterpret_cast<WindowPeek>(port)->updateRgn;
    auto dirty = [&](int32_t cell) {
        Point q = shwCellPoint(r, p->chart, &f, 0, cell);
        q.v = int16_t((f.top + f.bottom) / 2);
        LocalToGlobal(&q);
        return bool(PtInRgn(q, upd));
    };
    EXPECT_FALSE(dirty(2));
    EXPECT_FALSE(dirty(12));
    EXPECT_TRUE(dirty(15));
    EXPECT_TRUE(dirty(19));
    EXPECT_EQ(r->frameRedraws, frames);
}

// The two-sided report as drawn in its window, the mask hung from subgroup
// 12 and the run lengths shown, against the picture kept beside the data
// (written afresh, to be looked at, when QOB_WRITE_PNG is set).
TEST_F(CusumChart, TheReportAsDrawn) {
    make({"x"}, column(refs("data")));
    ASSERT_EQ(launch(cusumPref(1, true)), 0);  // h 4, k 0.5
    p->chart->selLine = 12;
    dspRevealSetOpenAll(r->chartsList, 1);
    ASSERT_EQ(cusumArlItem(r, p, 1), 2);
    WinObject *o = &report->window->header;
    winGrowTo(o->window, 520, 330);  // room for the parameter table
    docLayout(report, Point{0, 0}, 0);
    docDraw(report, o);
    GrafPtr port = reinterpret_cast<GrafPtr>(o->window);
    std::string path = std::string(QOB_TEST_DATA) + "/cusum_two.png";
    if (std::getenv("QOB_WRITE_PNG")) {
        ASSERT_TRUE(QDSavePNG(port, path.c_str()));
    }
    EXPECT_EQ(QDComparePNG(port, path.c_str()), 0);
}

TEST_F(CusumChart, SampleColumnSubgroupsOfDifferentSizes) {
    std::vector<double> x = refs("data");
    std::vector<std::vector<std::string>> cells;
    int sizes[6] = {3, 4, 5, 3, 4, 5}, row = 0;
    for (int g = 0; g < 6; g++)
        for (int i = 0; i < sizes[g]; i++, row++) {
            std::ostringstream v;
            v.precision(17);
            v << x[size_t(row)];
            cells.push_back({v.str(), std::to_string(g + 1)});
        }
    make({"x", "s"}, cells);
    ShwPref pref = cusumPref(1, false);
    pref.flags &= ~0x0002;  // subgroups from the sample column
    ASSERT_EQ(launch(pref, nullptr, true, false, var("s")), 0);
    ASSERT_NE(p, nullptr);
    expectSums(refs("sums.sample"), "sample column");
    EXPECT_EQ(p->minSize, 3);
    EXPECT_EQ(p->maxSize, 5);
    // A shift in data units needs one subgroup size to become sigma units.
    known[2] = M, known[3] = 1;
    EXPECT_EQ(answeringAlerts([&] { launch(pref, nullptr, true, false, var("s")); }), 1);
    EXPECT_TRUE(lastAlertSays("one size"));
    EXPECT_EQ(r, nullptr);
}

}  // namespace
}  // namespace charttest

namespace charttest {
namespace {

// Rows moved as a block: the sums are those of a chart launched on the
// table in its new order, with the same design.
TEST_F(CusumChart, MovedRowsSumInTheirNewOrder) {
    make({"x"}, column(refs("data")));
    for (int32_t row = 0; row < 5; row++) rowStateSetOne(t, row, rsSelected);
    ASSERT_EQ(smdMoveSelectedRows(t, 60), 1);
    ASSERT_EQ(launch(cusumPref(1, false)), 0);
    std::vector<double> want;
    for (int32_t i = 0; i < r->cellCount; i++) want.push_back(sum(i));
    for (int32_t row = 0; row < smdGetRowCount(t); row++) rowStateSetOne(t, row, row >= 55 && row < 60 ? rsSelected : 0);
    ASSERT_EQ(smdMoveSelectedRows(t, 0), 1);  // back as launched
    ASSERT_EQ(launch(cusumPref(1, false)), 0);
    expectSums(refs("sums.two"), "as launched");
    for (int32_t row = 0; row < smdGetRowCount(t); row++) rowStateSetOne(t, row, row < 5 ? rsSelected : 0);
    ASSERT_EQ(smdMoveSelectedRows(t, 60), 1);
    expectSums(want, "moved");
}

}  // namespace
}  // namespace charttest
