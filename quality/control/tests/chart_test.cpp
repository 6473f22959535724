// Control chart reports made through the platform's entry: each family's
// sigma, centre lines and limits against base R (data/calc.R, its output
// data/calc.txt), the launch checks of the settings, the stored settings
// record, stored limits read back into a new launch, and what a data change
// or a row-state change redraws.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "graphs/chart/tests/chartfixture.h"

#include "display/popleaf.h"
#include "foundation/memblock.h"
#include "kit/control.h"
#include "kit/menu.h"
#include "kit/os.h"
#include "kit/qdbuffer.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "quality/control/shw.h"
#include "quality/control/shwcalc.h"
#include "display/framexf.h"
#include "quality/cusum/cusum.h"
#include "quality/services.h"
#include "shell/menus.h"
#include "table/smdcell.h"

namespace charttest {
namespace {

std::vector<double> calc(const std::string &key) {
    std::ifstream f(std::string(QOB_TEST_DATA) + "/calc.txt");
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream s(line);
        std::string k, colon, w;
        s >> k >> colon;
        if (k != key) continue;
        std::vector<double> v;
        while (s >> w) v.push_back(w == "NA" ? numMissingValue() : std::stod(w));
        return v;
    }
    ADD_FAILURE() << "no reference " << key;
    return {};
}

void near(double got, double want, const char *what, int i = -1, double tol = 1e-9) {
    if (numIsMissing(want)) {
        EXPECT_TRUE(numIsMissing(got)) << what << " " << i;
        return;
    }
    EXPECT_NEAR(got, want, tol * (1 + std::fabs(want))) << what << " " << i;
}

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

// Whether the last alert showed message n of the platform's list.
bool lastAlertIs(int16_t n) {
    Str255 want;
    GetIndString(want, 129, n);
    return want[0] && std::memcmp(alertLast()->text[0], want, size_t(want[0]) + 1) == 0;
}

ShwPref pref(int32_t index) {
    ShwPref p;
    shwPrefDefaults(&p);
    p.chartIndex = int16_t(index);
    p.flags = 0x0002;
    return p;
}

struct Control : TableTest {
    DocRecord *report = nullptr;
    ShwRecord *r = nullptr;
    SmdVar *label = nullptr;  // the launch's label column
    double *known = nullptr;  // the launch's known parameters
    void SetUp() override {
        TableTest::SetUp();
        if (!winClassOfKind(winKindReport)) winRegisterReport();
    }
    int32_t launch(const ShwPref &p, std::vector<SmdVar *> procs, SmdVar *sample = nullptr,
                   SmdTable *limits = nullptr) {
        while (docCount() > 0) docClose(&((DocRecord *)docLast())->window->header, 0);
        report = nullptr;
        r = nullptr;
        ShwDlg *d = nullptr;
        int32_t msg = shwDlgFromPref(&p, sample, nullptr, limits, &d);
        if (msg) return -msg;
        d->knownParms = known;
        SmdRoles roles{};
        roles.yCount = int32_t(procs.size());
        roles.yList = procs.data();
        roles.freq = sample;
        roles.label = label;
        int32_t before = docCount(), out = 0;
        int32_t rc = shwStart(t, &roles, d, &out);
        MEMFree(&d);
        report = docCount() > before ? docLast() : nullptr;
        r = report && report->kind == kitFourCC("vxcc") ? shwOf(report) : nullptr;
        return rc;
    }
    // Another table in the same test.
    void fresh() {
        while (docCount() > 0) docClose(&((DocRecord *)docLast())->window->header, 0);
        if (t) smdRemoveListeners(t, own);
        t = nullptr;
        report = nullptr;
        r = nullptr;
    }
    ShwChart *chart(int32_t c, int32_t block = 0) { return &r->blocks[block].charts[c]; }
    double seriesAt(ShwChart *c, int32_t which, int32_t cell) {
        const double *s = c->series[which];
        if (!s) return numMissingValue();
        return s[0] == 1 ? s[1] : s[cell + 1];
    }
};

TEST_F(Control, MeanRangeAndStdChartsMatchR) {
    make({"x"}, column(calc("x")));
    ShwPref p = pref(0);
    p.options[0] = 3;
    ASSERT_EQ(launch(p, {var("x")}), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->cellCount, 25);
    near(r->blocks[0].sigma, calc("sigmaR")[0], "sigma R");
    std::vector<double> xb = calc("xbarK"), rk = calc("rangeK");
    near(chart(0)->limits[0], calc("grand")[0], "grand mean");
    near(chart(0)->limits[1], xb[0], "mean LCL");
    near(chart(0)->limits[2], xb[1], "mean UCL");
    for (int j = 0; j < 3; j++) near(chart(1)->limits[j], rk[j], "range", j);
    // The quartiles and median wait for box plots; the rest is there.
    std::vector<double> st = calc("stats");
    for (int i = 0; i < 25 * 8; i++) {
        bool quartile = i % 8 >= shwStatUpperQuartile && i % 8 <= shwStatLowerQuartile;
        if (quartile) EXPECT_TRUE(numIsMissing(r->blocks[0].stats[i])) << i;
        else near(r->blocks[0].stats[i], st[i], "stats", i);
    }
    EXPECT_EQ(chart(0)->testsAvail, 0xFFu);  // K = 3 with a spread

    p.options[0] = 5;  // mean and S
    ASSERT_EQ(launch(p, {var("x")}), 0);
    near(r->blocks[0].sigma, calc("sigmaS")[0], "sigma S");
    std::vector<double> sk = calc("stdK");
    for (int j = 0; j < 3; j++) near(chart(2)->limits[j], sk[j], "std", j);

    // Box plots on the mean chart fill the quartiles and medians.
    shwChartMenuItem(r, chart(0), 69, 1);
    EXPECT_TRUE(chart(0)->flags & shwBoxPlots);
    for (int i = 0; i < 25 * 8; i++) near(r->blocks[0].stats[i], st[i], "stats with box plots", i);
    // A changed cell keeps its subgroup's quartiles up to date: subgroup 0
    // becomes 1, 2, 3, 4, 5 (quartiles 1.5 and 4.5 by the same rule).
    for (int row = 0; row < 5; row++) {
        Str255 s;
        pstr(std::to_string(row + 1).c_str(), s);
        smdVarSetCellText(t, var("x"), row, s);
    }
    const double *e = r->blocks[0].stats;
    EXPECT_EQ(e[shwStatUpperQuartile], 4.5);
    EXPECT_EQ(e[shwStatMedian], 3);
    EXPECT_EQ(e[shwStatLowerQuartile], 1.5);
}

TEST_F(Control, AlphaGivesProbabilityLimits) {
    make({"x"}, column(calc("x")));
    for (int32_t opt : {3, 5}) {
        ShwPref p = pref(0);
        p.options[0] = int16_t(opt);
        p.flags |= 0x0004;
        p.alpha = 0.0027;
        ASSERT_EQ(launch(p, {var("x")}), 0);
        near(r->kSigma, calc("zA")[0], "K from alpha");
        EXPECT_TRUE(r->flags & shwKFromAlpha);
        int32_t c = opt == 3 ? 1 : 2;
        std::vector<double> want = calc(opt == 3 ? "rangeA" : "stdA");
        // The range quantile is good to four digits, the chi-square one to seven.
        double tol = opt == 3 ? 1e-4 : 1e-7;
        near(chart(c)->limits[1], want[0], "lower", -1, tol);
        near(chart(c)->limits[2], want[1], "upper", -1, tol);
        // Tests need K = 3 exactly.
        EXPECT_EQ(chart(0)->testsAvail, 0u);
    }
}

TEST_F(Control, SampleColumnRunsGiveSteppedLimits) {
    std::vector<double> w = calc("cwValues"), n = calc("cwSizes");
    std::vector<std::vector<std::string>> cells;
    size_t k = 0;
    for (size_t g = 0; g < n.size(); g++)
        for (int i = 0; i < int(n[g]); i++, k++) cells.push_back({std::to_string(w[k]), std::string(1, char('a' + g))});
    make({"weight", "feed"}, cells);
    ShwPref p = pref(0);
    p.flags = 0;
    ASSERT_EQ(launch(p, {var("weight")}, var("feed")), 0);
    ASSERT_EQ(r->cellCount, 6);
    near(r->blocks[0].sigma, calc("cwSigma")[0], "sigma");
    std::vector<double> up = calc("cwRangeUpper"), lo = calc("cwMeanLower");
    for (int g = 0; g < 6; g++) {
        near(seriesAt(chart(1), 2, g), up[g], "range upper", g);
        near(seriesAt(chart(0), 1, g), lo[g], "mean lower", g);
    }
    // Varying limits suspend the tests.
    EXPECT_TRUE(chart(0)->testsActive & 0x8000);
    EXPECT_TRUE(numIsMissing(chart(1)->limits[2]));
}

TEST_F(Control, IndividualAndMovingRangeOnNile) {
    make({"flow"}, column(calc("nile")));
    for (int32_t span : {2, 3}) {
        ShwPref p = pref(1);
        p.sizes[1] = int16_t(span);
        ASSERT_EQ(launch(p, {var("flow")}), 0) << span;
        std::string s = std::to_string(span);
        std::vector<double> ind = calc("nileInd" + s), mr = calc("nileMRLimits" + s), mrs = calc("nileMR" + s);
        for (int j = 0; j < 3; j++) near(chart(0)->limits[j], ind[j], "individual", j);
        near(r->blocks[0].sigma, ind[3], "sigma");
        for (int j = 0; j < 3; j++) near(chart(1)->limits[j], mr[j], "moving range", j);
        for (int i = 0; i < 100; i++) near(r->blocks[0].stats[2 * i + 1], mrs[i], "plotted MR", i);
    }
    // Excluded rows leave the estimate but keep their points.
    for (int row = 5; row < 10; row++) rowStateSetOne(t, row, rsExcluded);
    ASSERT_EQ(launch(pref(1), {var("flow")}), 0);
    std::vector<double> ex = calc("nileExcl");
    for (int j = 0; j < 3; j++) near(chart(0)->limits[j], ex[j], "excluded", j);
    near(r->blocks[0].sigma, ex[3], "sigma excluded");
}

TEST_F(Control, MovingAverageAndEwmaOnSubgroupsOfFive) {
    make({"x"}, column(calc("x")));
    ShwPref p = pref(6);
    p.sizes[6] = 5;
    p.sizes[9] = 3;
    ASSERT_EQ(launch(p, {var("x")}), 0);
    std::vector<double> ma = calc("ma"), lo = calc("maLower"), up = calc("maUpper");
    for (int i = 0; i < 25; i++) {
        near(r->blocks[0].stats[2 * i + 1], ma[i], "moving average", i);
        near(seriesAt(chart(0), 1, i), lo[i], "lower", i);
        near(seriesAt(chart(0), 2, i), up[i], "upper", i);
    }
    p = pref(7);
    p.sizes[7] = 5;
    p.ewmaWeight = 0.2;
    ASSERT_EQ(launch(p, {var("x")}), 0);
    std::vector<double> z = calc("ewma"), zl = calc("ewmaLower"), zu = calc("ewmaUpper");
    for (int i = 0; i < 25; i++) {
        near(r->blocks[0].stats[2 * i + 1], z[i], "ewma", i);
        near(seriesAt(chart(0), 1, i), zl[i], "lower", i);
        near(seriesAt(chart(0), 2, i), zu[i], "upper", i);
    }
}

TEST_F(Control, AttributeChartsMatchR) {
    make({"d"}, column(calc("binom")));
    struct Case {
        int32_t index;
        const char *ref;
    } cases[] = {{2, "pK"}, {3, "npK"}};
    for (const Case &c : cases) {
        ASSERT_EQ(launch(pref(c.index), {var("d")}), 0) << c.ref;
        std::vector<double> want = calc(c.ref);
        for (int j = 0; j < 3; j++) near(chart(0)->limits[j], want[j], c.ref, j);
    }
    // Probability limits: the bisection stops inside R's bracket.
    ShwPref p = pref(2);
    p.flags |= 0x0004;
    p.alpha = 0.0027;
    ASSERT_EQ(launch(p, {var("d")}), 0);
    std::vector<double> lo = calc("pAlower"), up = calc("pAupper");
    EXPECT_GE(chart(0)->limits[1], lo[0]);
    EXPECT_LE(chart(0)->limits[1], lo[1]);
    EXPECT_GE(chart(0)->limits[2], up[0]);
    EXPECT_LE(chart(0)->limits[2], up[1]);
}

TEST_F(Control, CChartAndPerRowSizes) {
    make({"n"}, column(calc("disc")));
    ASSERT_EQ(launch(pref(4), {var("n")}), 0);
    std::vector<double> ck = calc("cK");
    for (int j = 0; j < 3; j++) near(chart(0)->limits[j], ck[j], "c", j);
    fresh();
    std::vector<double> cases = calc("esCases"), sizes = calc("esSizes");
    std::vector<std::vector<std::string>> cells;
    for (size_t i = 0; i < cases.size(); i++) cells.push_back({std::to_string(cases[i]), std::to_string(sizes[i])});
    make({"cases", "size"}, cells);
    ShwPref p = pref(2);
    p.flags = 0;
    ASSERT_EQ(launch(p, {var("cases")}, var("size")), 0);
    std::vector<double> es = calc("esP");
    size_t m = cases.size();
    near(r->blocks[0].rate, es[0], "rate");
    for (size_t i = 0; i < m; i++) {
        near(seriesAt(chart(0), 1, int(i)), es[1 + i], "lower", int(i));
        near(seriesAt(chart(0), 2, int(i)), es[1 + m + i], "upper", int(i));
    }
}

TEST_F(Control, BadCountsBecomeMissing) {
    // c chart of 4, -2, 6, 0, 5: the negative count is dropped, centre
    // (4 + 6 + 0 + 5) / 4 = 3.75 by hand.
    make({"n"}, column({4, -2, 6, 0, 5}));
    ASSERT_EQ(launch(pref(4), {var("n")}), 0);
    EXPECT_DOUBLE_EQ(chart(0)->limits[0], 3.75);
    EXPECT_TRUE(numIsMissing(r->blocks[0].stats[1]));
    fresh();
    // p chart, sizes 20, 20, 20, 2 with counts 1, 2, 0, 5: a count above its
    // sample size is dropped, p-bar 3 / 60 = 0.05 by hand.
    make({"d", "n"}, {{"1", "20"}, {"2", "20"}, {"0", "20"}, {"5", "2"}});
    ShwPref p = pref(2);
    p.flags = 0;
    ASSERT_EQ(launch(p, {var("d")}, var("n")), 0);
    EXPECT_DOUBLE_EQ(r->blocks[0].rate, 0.05);
    EXPECT_TRUE(numIsMissing(r->blocks[0].stats[3]));
}

TEST_F(Control, LaunchChecksOfTheSettings) {
    struct Case {
        int32_t index, size, options;
        double weight;
        int32_t message;
    } cases[] = {
        {0, 40, 3, 0, 44},  // above 25 without the S chart
        {0, 40, 5, 0, 0},   // the S chart takes it
        {1, 1, 3, 0, 27},   // span below 2
        {1, 26, 3, 0, 27},  // span above 25
        {7, 5, 1, 1.0, 34},  // EWMA weight 1
        {7, 5, 1, 0.2, 0},
        {6, 5, 0, -2, 33},  // a negative span takes no subgroup
    };
    for (const Case &c : cases) {
        ShwPref p = pref(c.index);
        p.sizes[c.index] = int16_t(c.size);
        p.options[c.index] = int16_t(c.options);
        if (c.index == 7) p.ewmaWeight = c.weight;
        if (c.index == 6) p.sizes[9] = int16_t(c.weight);
        ShwDlg *d = nullptr;
        EXPECT_EQ(shwDlgFromPref(&p, nullptr, nullptr, nullptr, &d), c.message) << c.index << " " << c.size;
        if (!c.message) {
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->subgroupSize, c.size);
            if (c.index == 7) {
                EXPECT_EQ(d->weight, 0.2);
            }
        }
        MEMFree(&d);
    }
    // No size and no sample column; an attribute sample column must be numeric.
    make({"x", "s"}, {{"1", "a"}, {"2", "b"}});
    ShwPref p = pref(0);
    p.flags = 0;
    ShwDlg *d = nullptr;
    EXPECT_EQ(shwDlgFromPref(&p, nullptr, nullptr, nullptr, &d), 7);
    p.chartIndex = 2;
    EXPECT_EQ(shwDlgFromPref(&p, var("s"), nullptr, nullptr, &d), 32);
    // CUSUM in h mode passes minus h as alpha and the shift k as minus k.
    p = pref(8);
    p.flags = 0x0002 | 0x0008;
    p.h = 4;
    p.k = 0.5;
    ASSERT_EQ(shwDlgFromPref(&p, nullptr, nullptr, nullptr, &d), 0);
    EXPECT_EQ(d->alpha, -4);
    EXPECT_TRUE(numIsMissing(d->kSigma));
    EXPECT_EQ(d->beta, -0.5);
    MEMFree(&d);
    // The variability chart needs no subgroups and keeps its type.
    p = pref(9);
    p.flags = 0;
    ASSERT_EQ(shwDlgFromPref(&p, nullptr, nullptr, nullptr, &d), 0);
    EXPECT_EQ(d->chartType, 512u);
    MEMFree(&d);
    // Given beta reaches the CUSUM family with alpha.
    p = pref(8);
    p.flags = 0x0002 | 0x0004;
    p.alpha = 0.01;
    p.beta = 0.1;
    ASSERT_EQ(shwDlgFromPref(&p, nullptr, nullptr, nullptr, &d), 0);
    EXPECT_EQ(d->alpha, 0.01);
    EXPECT_EQ(d->beta, 0.1);
    MEMFree(&d);
}

TEST_F(Control, SettingsRecordRoundTripAndDamage) {
    ShwPref p, q;
    shwPrefDefaults(&p);
    EXPECT_EQ(p.chartIndex, 0);
    EXPECT_EQ(p.kSigma, 3.0);
    EXPECT_EQ(p.sizes[0], 5);
    EXPECT_EQ(p.options[0], 3);
    p.chartIndex = 7;
    p.ewmaWeight = 0.35;
    p.testsChosen[0] = 0x0F;
    uint8_t b[shwPrefBytes];
    shwPrefToBytes(&p, b);
    EXPECT_EQ(b[0], 7);  // little-endian
    EXPECT_EQ(b[1], 0);
    ASSERT_EQ(shwPrefFromBytes(b, shwPrefBytes, &q), 1);
    EXPECT_EQ(q.chartIndex, 7);
    EXPECT_EQ(q.ewmaWeight, 0.35);
    EXPECT_EQ(q.testsChosen[0], 0x0F);
    // Short, out of range or damaged records give the defaults.
    EXPECT_EQ(shwPrefFromBytes(b, 100, &q), 0);
    EXPECT_EQ(q.chartIndex, 0);
    uint8_t bad[shwPrefBytes];
    memcpy(bad, b, sizeof bad);
    bad[0] = 12;
    EXPECT_EQ(shwPrefFromBytes(bad, shwPrefBytes, &q), 0);
    memcpy(bad, b, sizeof bad);
    bad[45] = 0x80;  // a negative size
    EXPECT_EQ(shwPrefFromBytes(bad, shwPrefBytes, &q), 0);
    memcpy(bad, b, sizeof bad);
    memset(bad + 140, 0xFF, 8);  // a NaN weight
    EXPECT_EQ(shwPrefFromBytes(bad, shwPrefBytes, &q), 0);
}

TEST_F(Control, SavedLimitsReadBackIntoANewLaunch) {
    make({"x"}, column(calc("x")));
    ASSERT_EQ(launch(pref(0), {var("x")}), 0);
    ASSERT_EQ(shwFamSaveLimits(r), 3);
    SmdTable *limits = r->tableToShow;
    r->tableToShow = nullptr;
    ASSERT_NE(limits, nullptr);
    EXPECT_EQ(smdGetRowCount(limits), 10);  // size, K, alpha, sigma and two charts
    // Change the data: the stored limits hold, the estimate would not.
    double v = 30;
    smdVarSetValue(t, var("x"), 0, &v);
    ASSERT_EQ(launch(pref(0), {var("x")}, nullptr, limits), 0);
    near(r->blocks[0].sigma, calc("sigmaR")[0], "stored sigma");
    std::vector<double> xb = calc("xbarK"), rk = calc("rangeK");
    near(chart(0)->limits[1], xb[0], "stored LCL");
    near(chart(0)->limits[2], xb[1], "stored UCL");
    near(chart(1)->limits[2], rk[2], "stored UCLR");
    EXPECT_EQ(chart(0)->nameIndex, 19);  // a given centre
    // Excluded keyword rows are not read: without the sigma and the average
    // range the sigma is estimated again, from the changed data.
    SmdVar *label = smdGetLabelVar(limits);
    ASSERT_NE(label, nullptr);
    for (int32_t row = 0; row < smdGetRowCount(limits); row++)
        if (cellText(limits, label, row) == "_Std Dev" || cellText(limits, label, row) == "_AvgR") rowStateSetOne(limits, row, rsExcluded);
    ASSERT_EQ(launch(pref(0), {var("x")}, nullptr, limits), 0);
    EXPECT_GT(std::fabs(r->blocks[0].sigma - calc("sigmaR")[0]), 1e-3);
    smdDispose(limits);
}

TEST_F(Control, DamagedLimitsTablesAreRefused) {
    make({"x"}, column(calc("x")));
    struct Case {
        const char *name;
        std::vector<std::vector<std::string>> rows;
        int32_t message;
    } cases[] = {
        {"x", {{"_Nothing", "1"}}, 6},
        {"y", {{"_Std Dev", "1"}}, 2},
        {"x", {{"_Std Dev", "-1"}}, 10},
        {"x", {{"_LCL", "5"}, {"_UCL", "4"}}, 5},
    };
    for (const Case &c : cases) {
        SmdTable *limits = smdNew(0, int32_t(c.rows.size()));
        smdSetRowCount(limits, int32_t(c.rows.size()));
        Str255 nm;
        pstr("_LimitsKey", nm);
        SmdVar *key = smdVarNew(limits, nm, 16, smdCharacter, 2, 0);
        smdAddVar(limits, key, -1);
        smdSetLabelVar(limits, key);
        pstr(c.name, nm);
        SmdVar *val = smdVarNew(limits, nm, 8, smdNumeric, 0, 0);
        smdAddVar(limits, val, -1);
        for (size_t i = 0; i < c.rows.size(); i++) {
            Str255 s;
            pstr(c.rows[i][0], s);
            smdVarSetCellFromText(limits, key, s, int32_t(i));
            double v = std::stod(c.rows[i][1]);
            smdVarSetValue(limits, val, int32_t(i), &v);
        }
        int32_t rc = 0;
        EXPECT_EQ(answeringAlerts([&] { rc = launch(pref(0), {var("x")}, nullptr, limits); }), 1) << c.message;
        EXPECT_EQ(rc, 1);
        EXPECT_TRUE(lastAlertIs(int16_t(c.message))) << c.message;
        smdDispose(limits);
    }
}

// Data measured in small units (1e-20 of R's) keep their spread: sigma,
// limits and tests are R's scaled (data/calc.R's sigmaR and xbarK), not
// zero; a u chart of esoph's cases over its controls counted in units of
// 1e20 likewise.
TEST_F(Control, ChartsOfDataInSmallUnitsKeepTheirSpread) {
    const double u = 1e-20;
    auto rel = [](double got, double want, const char *what, int i = -1) {
        EXPECT_LE(std::fabs(got - want), 1e-9 * std::fabs(want)) << what << " " << i << " " << got << " " << want;
    };
    std::vector<double> x = calc("x");
    for (double &v : x) v *= u;
    make({"x"}, column(x));
    ShwPref p = pref(0);
    p.options[0] = 3;
    ASSERT_EQ(launch(p, {var("x")}), 0);
    ASSERT_NE(r, nullptr);
    rel(r->blocks[0].sigma, u * calc("sigmaR")[0], "sigma R");
    std::vector<double> xb = calc("xbarK");
    rel(chart(0)->limits[2] - chart(0)->limits[1], u * (xb[1] - xb[0]), "mean limits' width");
    EXPECT_EQ(chart(0)->testsAvail, 0xFFu);
    fresh();

    // The u chart counts the rows with units only: u = X / C over them, limits u -+ 3 sqrt(u / c).
    std::vector<double> cases = calc("esCases"), sizes = calc("esSizes");
    std::vector<std::vector<std::string>> cells;
    double X = 0, C = 0;
    for (size_t i = 0; i < cases.size(); i++) {
        double ci = sizes[i] - cases[i];
        if (ci > 0) X += cases[i], C += ci;
        std::ostringstream c;
        c.precision(17);
        c << ci / u;
        cells.push_back({std::to_string(cases[i]), c.str()});
    }
    double ub = X / C;
    make({"cases", "units"}, cells);
    p = pref(5);
    p.flags = 0;
    ASSERT_EQ(launch(p, {var("cases")}, var("units")), 0);
    ASSERT_NE(r, nullptr);
    rel(r->blocks[0].rate, u * ub, "rate");
    for (size_t i = 0; i < cases.size(); i++) {
        double ci = sizes[i] - cases[i];
        if (ci == 0) continue;  // no units: no point
        double lo = ub - 3 * std::sqrt(ub / ci), hi = ub + 3 * std::sqrt(ub / ci);
        if (lo > 0) rel(seriesAt(chart(0), 1, int(i)), u * lo, "lower", int(i));
        rel(seriesAt(chart(0), 2, int(i)), u * hi, "upper", int(i));
    }
}

TEST_F(Control, EdgeDataGiveMessagesNotFaults) {
    // A constant column: sigma 0, no tests, limits on the centre.
    make({"x"}, column(std::vector<double>(20, 4.0)));
    ASSERT_EQ(launch(pref(0), {var("x")}), 0);
    EXPECT_EQ(r->blocks[0].sigma, 0);
    EXPECT_EQ(chart(0)->limits[2], 4.0);
    EXPECT_EQ(chart(0)->testsAvail, 0u);
    fresh();
    // Subgroups of one value each: message 43, the report has no charts.
    make({"x", "s"}, {{"1", "1"}, {"2", "2"}, {"3", "3"}});
    ShwPref p = pref(0);
    p.flags = 0;
    int32_t rc = -1;
    EXPECT_EQ(answeringAlerts([&] { rc = launch(p, {var("x")}, var("s")); }), 1);
    EXPECT_TRUE(lastAlertIs(43));
    EXPECT_EQ(rc, 0);
    fresh();
    // One row; all rows excluded.
    make({"x"}, {{"5"}});
    EXPECT_EQ(answeringAlerts([&] { rc = launch(pref(1), {var("x")}); }), 0);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(numIsMissing(chart(0)->limits[1]));
    fresh();
    make({"x"}, column({1, 2, 3, 4}));
    for (int row = 0; row < 4; row++) rowStateSetOne(t, row, rsExcluded);
    EXPECT_EQ(answeringAlerts([&] { rc = launch(pref(1), {var("x")}); }), 0);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(numIsMissing(chart(0)->limits[0]));
}

// A process column without a single value: the mean chart says there is
// nothing to estimate from (not that every subgroup holds one value), and
// an attribute chart that it has no row to estimate its rate from (not
// that a sample size is wanted, one being given).
TEST_F(Control, NoValuesSayThereIsNothingToEstimateFrom) {
    struct Case {
        int32_t index;
        bool sizes;
        const char *says;
    } cases[] = {
        {0, false, "There are no usable values to estimate from."},
        {2, true, "No usable row has a count and a positive sample size, so the rate cannot be estimated."},
        {4, false, "No usable row has a count and a positive sample size, so the rate cannot be estimated."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        fresh();
        make({"x", "n"}, {{"", "10"}, {"", "10"}, {"", "10"}, {"", "10"}, {"", "10"}});
        ShwPref p = pref(c.index);
        if (c.sizes) p.flags = 0;
        int32_t rc = -1;
        EXPECT_EQ(answeringAlerts([&] { rc = launch(p, {var("x")}, c.sizes ? var("n") : nullptr); }), 1);
        const unsigned char *a = alertLast()->text[0];
        EXPECT_EQ(std::string((const char *)a + 1, a[0]), c.says);
    }
    // A second process column without values fails the chart after the
    // first one's charts were built: they go with the report.
    fresh();
    make({"d", "x", "n"}, {{"1", "", "10"}, {"3", "", "10"}, {"2", "", "10"}, {"0", "", "10"}, {"4", "", "10"}});
    ShwPref p = pref(2);
    p.flags = 0;
    int32_t rc = -1;
    EXPECT_EQ(answeringAlerts([&] { rc = launch(p, {var("d"), var("x")}, var("n")); }), 1);
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(report, nullptr);
}

TEST_F(Control, ChangedCellMovesItsPointWithSigmaAndLimitsKept) {
    make({"x"}, column(calc("x")));
    ASSERT_EQ(launch(pref(0), {var("x")}), 0);
    double sigma = r->blocks[0].sigma, ucl = chart(0)->limits[2];
    std::vector<double> x = calc("x");
    // Row 12 is in subgroup 2 (rows 10 to 14).
    Str255 s;
    pstr("20", s);
    smdVarSetCellText(t, var("x"), 12, s);
    double mean = 0;
    for (int i = 10; i < 15; i++) mean += i == 12 ? 20 : x[i];
    near(r->blocks[0].stats[2 * 8 + shwStatMean], mean / 5, "moved mean");
    EXPECT_EQ(r->blocks[0].sigma, sigma);
    EXPECT_EQ(chart(0)->limits[2], ucl);
    EXPECT_GT(r->pointRedraws, 0);
    // Five appended rows fill the next subgroup.
    smdAppendRows(t, 5);
    for (int i = 125; i < 130; i++) {
        double v = 10;
        smdVarSetValue(t, var("x"), i, &v);
    }
    SmdMsgVarRows m = {var("x"), 125, 130};
    void *pm = &m;
    smdBroadcast(t, 14, &pm);
    EXPECT_EQ(r->cellCount, 26);
    near(r->blocks[0].stats[25 * 8 + shwStatMean], 10, "appended subgroup");
    EXPECT_EQ(chart(0)->limits[2], ucl);
}

// The value axis widens when a changed subgroup passes the extremes, and
// narrows back when the subgroup that held an extreme comes back inside.
TEST_F(Control, ValueAxisFollowsTheExtremesOfChangedSubgroups) {
    std::vector<double> x = calc("x");
    make({"x"}, column(x));
    ASSERT_EQ(launch(pref(0), {var("x")}), 0);
    ShwChart *mean = chart(0);
    double top = mean->valueAxis.orig + mean->valueAxis.width, bottom = mean->valueAxis.orig;
    auto set = [&](int32_t row, double v) {
        std::ostringstream o;
        o.precision(17);
        o << v;
        Str255 s;
        pstr(o.str(), s);
        smdVarSetCellText(t, var("x"), row, s);
    };
    set(12, 200);  // subgroup 2's mean passes 40
    EXPECT_GE(mean->valueAxis.orig + mean->valueAxis.width, (200 + 4 * 10) / 5.0);
    set(3, -200);  // and subgroup 0's goes below -30
    EXPECT_LE(mean->valueAxis.orig, -30);
    set(12, x[12]);
    set(3, x[3]);
    EXPECT_EQ(mean->valueAxis.orig + mean->valueAxis.width, top);
    EXPECT_EQ(mean->valueAxis.orig, bottom);
}

TEST_F(Control, ExcludingARowRedrawsOnlyItsPoint) {
    make({"x"}, column(calc("x")));
    ASSERT_EQ(launch(pref(1), {var("x")}), 0);
    double sigma = r->blocks[0].sigma;
    int32_t frames = r->frameRedraws, points = r->pointRedraws;
    rowStateSetOne(t, 3, rsSelected);
    EXPECT_EQ(r->frameRedraws, frames);
    EXPECT_EQ(r->pointRedraws, points + 2);  // both charts
    // The excluded bit alone changes nothing drawn, and no estimate.
    rowStateSetOne(t, 3, uint16_t(rsSelected | rsExcluded));
    EXPECT_EQ(r->pointRedraws, points + 2);
    EXPECT_EQ(r->blocks[0].sigma, sigma);
}

// Zone letters beside box plots: the first box stands where the letters
// go, so they move to the spare cells at the frame's right, inked where no
// box is (but on the zone lines, which cross the boxes); without box plots
// they stay at the left.
TEST_F(Control, ZoneLettersStandClearOfTheBoxPlots) {
    make({"x"}, column(calc("x")));
    ASSERT_EQ(launch(pref(0), {var("x")}), 0);
    ShwChart *c = chart(0);
    shwChartMenuItem(r, c, 69, 14);
    ASSERT_TRUE(c->flags & shwZones);
    c->flags &= ~(shwCentreLine | shwLimitLines);
    const Rect f = {10, 10, 208, 208};
    ASSERT_GT(r->cellAxis.cellCount, r->cellCount);  // room after the last subgroup
    auto ink = [&](void (*draw)(const Rect *, ShwRecord *, ShwChart *)) {
        SetGWorld(gw, nullptr);  // the report's window took the port
        clear();
        draw(&f, r, c);
        std::vector<bool> on(size_t(198 * 198));
        for (int v = f.top; v < f.bottom; v++)
            for (int h = f.left; h < f.right; h++) on[size_t((v - f.top) * 198 + h - f.left)] = at(h, v) != 0xFFFFFF;
        return on;
    };
    for (bool boxes : {true, false}) {
        if (boxes != ((c->flags & shwBoxPlots) != 0)) shwChartMenuItem(r, c, 69, 1);
        std::vector<int> zoneRows;  // on the value axis the box plots rescaled
        for (int k = -2; k <= 2; k++)
            zoneRows.push_back(frameValueToV(&f, c->limits[0] + k * c->sigma, &c->valueAxis) - f.top);
        auto onZoneLine = [&](int v) { return std::find(zoneRows.begin(), zoneRows.end(), v) != zoneRows.end(); };
        std::vector<bool> points = ink(shwChartDraw), zones = ink(shwLimitsLayerDraw);
        int letters = 0, clash = 0, leftLetters = 0;
        for (int v = 0; v < 198; v++)
            for (int h = 0; h < 198; h++) {
                if (!zones[size_t(v * 198 + h)] || onZoneLine(v)) continue;
                letters++;
                leftLetters += h < 12;
                clash += points[size_t(v * 198 + h)];
            }
        EXPECT_GT(letters, 30) << boxes;  // six letters drawn
        if (boxes) {
            EXPECT_EQ(clash, 0);
            EXPECT_EQ(leftLetters, 0);
        } else {
            EXPECT_EQ(leftLetters, letters);
        }
    }
}

TEST_F(Control, NoProcessColumnMakesNoReport) {
    make({"x"}, column({1, 2, 3}));
    ShwPref p = pref(0);
    ShwDlg *d = nullptr;
    ASSERT_EQ(shwDlgFromPref(&p, nullptr, nullptr, nullptr, &d), 0);
    SmdRoles roles{};
    int32_t before = docCount(), out = 0;
    EXPECT_EQ(shwStart(t, &roles, d, &out), 1);
    EXPECT_EQ(docCount(), before);
    MEMFree(&d);
}

}  // namespace
}  // namespace charttest

namespace charttest {
namespace {

TEST_F(Control, ClickOnAPointSelectsItsSubgroupsRows) {
    make({"x"}, column(calc("x")));
    ASSERT_EQ(launch(pref(0), {var("x")}), 0);
    ShwChart *c = chart(0);
    ASSERT_NE(c->frame, nullptr);
    Rect f = {0, 0, 198, 198};
    double mean = r->blocks[0].stats[3 * 8 + shwStatMean];
    Point p = shwCellPoint(r, c, &f, mean, 3);
    EXPECT_EQ(shwChartHitCell(r, c, &f, p), 3);
    // Ten pixels or more away from every point hits nothing.
    EXPECT_EQ(shwChartHitCell(r, c, &f, Point{-10, p.h}), -1);
    EXPECT_EQ(shwSelectCellRows(r, 3, 0), 15);
    const uint16_t *rs = smdGetRowStates(t);
    for (int32_t row = 0; row < 25; row++) EXPECT_EQ((rs[row] & rsSelected) != 0, row >= 15 && row < 20) << row;
}

// A click in the legend selects the line whose label is nearest; with the
// option key the colour pop-up, titled for that line, recolours it.
TEST_F(Control, LegendClickSelectsALineAndOptionClickRecoloursIt) {
    make({"x"}, column(calc("x")));
    ASSERT_EQ(launch(pref(0), {var("x")}), 0);
    ShwChart *c = chart(0);
    ASSERT_NE(c->legend, nullptr);
    Rect f = {0, 0, 198, 60};
    int16_t centre = frameValueToV(&f, c->limits[0], &c->valueAxis);
    int16_t upper = frameValueToV(&f, c->limits[2], &c->valueAxis);
    int16_t lower = frameValueToV(&f, c->limits[1], &c->valueAxis);
    ASSERT_GT(lower - centre, 40);  // labels far apart for the cases below
    struct Case {
        int16_t v;
        int32_t line;
    } cases[] = {{int16_t(centre + 3), 1}, {int16_t(upper - 2), 2}, {int16_t(lower + 4), 2},
                 {int16_t((centre + lower) / 2), 0}, {int16_t(centre - 1), 1}};
    for (const Case &k : cases) {
        EXPECT_EQ(shwLegendClick(r, c, &f, Point{k.v, 20}, 0), 2);
        EXPECT_EQ(c->selLine, k.line) << k.v;
    }
    EXPECT_EQ(shwLegendClick(r, c, &f, Point{int16_t(centre), 70}, 0), 0);  // outside the legend

    TDSetStrictAnswers(true);
    TDAnswerText("popup", "Center Line Color");
    TDAnswerText("popup", "Red 3");
    EXPECT_EQ(shwLegendClick(r, c, &f, Point{centre, 20}, optionKey), 2);
    TDSetStrictAnswers(false);
    EXPECT_EQ(TDPendingAnswers(), 0);
    EXPECT_EQ(c->selLine, 1);
    EXPECT_EQ(c->colours[1], clrPaletteEntry(7));
    EXPECT_EQ(GetMenuHandle(80), nullptr);  // the pop-up lets go of its menus
}

// The option pop-up beside a chart's title, as its leaf prepares it: a
// letter per item, "-" disabled, ">" opening its submenu, "x" checked, "o"
// neither (menu 69, or its submenu `sub` loaded beside it as the leaf does).
std::string optionStates(ShwChart *c, int16_t sub = 0) {
    DspPopupLeaf *l = reinterpret_cast<DspPopupLeaf *>(c->popup);
    MenuHandle m = menuInsertById(69);
    int16_t subs[8];
    int32_t loaded = menuLoadSubmenus(m, subs, 0, 8);
    std::string s;
    if (l->check(m, l->ref1, l->ref2, l->itemStates) == 1) {
        MenuHandle shown = sub ? GetMenuHandle(sub) : m;
        for (int16_t i = 1; shown && i <= CountMItems(shown); i++) {
            int16_t mark = 0, key = 0;
            GetItemMark(shown, i, &mark);
            GetItemCmd(shown, i, &key);
            bool opens = key == hMenuCmd && mark && GetMenuHandle(mark);
            s += !((*shown)->enableFlags & (1 << i)) ? '-' : opens ? '>' : mark ? 'x' : 'o';
        }
    }
    menuDropSubmenus(subs, loaded);
    menuDeleteById(69);
    DisposeMenu(m);
    return s;
}

// Box plots only on the mean chart; points, connecting lines, centre line,
// limits and legend on; Tests and Show Zones only where tests are offered
// (the mean chart, not the range chart). Color, Marker and Tests open their
// submenus, and a test chosen there is on and checked in it.
TEST_F(Control, ChartPopupOpensWithItsItemStatesAndActs) {
    make({"x"}, column(calc("x")));
    ASSERT_EQ(launch(pref(0), {var("x")}), 0);
    ShwChart *mean = chart(0), *range = chart(1);
    EXPECT_EQ(optionStates(mean), "oo-xx>>-xxx->o");
    EXPECT_EQ(optionStates(range), "-o-xx>>-xxx---");
    EXPECT_EQ(optionStates(mean, 76), "ooooooooo");
    // Chosen through the leaf: Needle turns on needles, which disable Connect Points.
    docLayout(report, Point{0, 0}, 0);
    SetPort(reinterpret_cast<GrafPtr>(report->window->header.window));
    Point at{int16_t(mean->popup->origin.v + 8), int16_t(mean->popup->origin.h + 8)};
    EventRecord e{};
    e.what = mouseDown;
    appSetEventRecord(&e);
    TDSetStrictAnswers(true);
    TDAnswerText("popup", "Needle");
    EXPECT_EQ(dspClick(mean->popup, at, report), 1);
    TDAnswerText("popup", "Tests");
    TDAnswerText("popup", "Test 2");
    EXPECT_EQ(dspClick(mean->popup, at, report), 1);
    TDSetStrictAnswers(false);
    appSetEventRecord(nullptr);
    EXPECT_EQ(TDPendingAnswers(), 0);
    EXPECT_TRUE(mean->flags & shwNeedles);
    EXPECT_EQ(mean->testsActive & 0x1FF, 2u);
    EXPECT_EQ(optionStates(mean), "ox-x->>-xxx->o");
    EXPECT_EQ(optionStates(mean, 76), "ooxoooooo");
    EXPECT_EQ(GetMenuHandle(76), nullptr);  // the pop-up lets go of its submenus
}

// An alarm sounds its test and blinks its point: four times the menu
// blink count, four ticks apart, leaving the marker drawn.
TEST_F(Control, AlarmPointBlinksAsOftenAsAMenuItem) {
    std::vector<double> x = calc("x");
    for (int i = 60; i < 65; i++) x[i] = 30;
    make({"x"}, column(x));
    ShwPref p = pref(0);
    p.testsChosen[0] = 0xFF;
    ASSERT_EQ(launch(p, {var("x")}), 0);
    WinObject *o = &report->window->header;
    docLayout(report, Point{0, 0}, 0);
    UInt8 flash = LMGetMenuFlash();
    std::string still = ::testing::TempDir() + "alarm_still.png";
    for (UInt8 count : {UInt8(0), UInt8(2)}) {
        LMSetMenuFlash(count);
        ShwChart *c = chart(0);
        ASSERT_TRUE(shwFirstMarked(r, c, 1));
        EXPECT_EQ(c->marks[r->cellCount], 12);
        GrafPtr port = reinterpret_cast<GrafPtr>(o->window);
        SetPort(port);
        EraseRect(&port->portRect);
        uint32_t t0 = TickCount();
        docDraw(report, o);
        uint32_t took = TickCount() - t0;
        DrawControls(o->window);  // erased above with the rest
        DrawGrowIcon(o->window);
        EXPECT_EQ(c->marks[r->cellCount], 0xFFFF);  // the alarm is used up
        if (!count) {
            ASSERT_TRUE(QDSavePNG(port, still.c_str()));
            continue;
        }
        EXPECT_GE(took, uint32_t(4 * 4 * count - 1));
        EXPECT_EQ(QDComparePNG(port, still.c_str()), 0);  // nothing of the blinking left
    }
    std::remove(still.c_str());
    LMSetMenuFlash(flash);
}

// A flagged point redrawn for a selection change looks as the full draw
// draws it: its red test mark, never a black square, and nothing left of
// the larger mark it had while selected (click, shift-click, click).
TEST_F(Control, FlaggedPointsRedrawnForASelectionLookAsDrawnWhole) {
    std::vector<double> x = calc("x");
    for (int i = 60; i < 65; i++) x[i] = 30;  // the top of the axis
    for (int i = 70; i < 75; i++) x[i] = 22;  // flagged, inside the frame
    make({"x"}, column(x));
    ShwPref p = pref(0);
    p.testsChosen[0] = 0xFF;
    ASSERT_EQ(launch(p, {var("x")}), 0);
    ASSERT_TRUE(chart(0)->marks[14] & 1);
    UInt8 flash = LMGetMenuFlash();
    LMSetMenuFlash(0);
    WinObject *o = &report->window->header;
    docLayout(report, Point{0, 0}, 0);
    GrafPtr port = reinterpret_cast<GrafPtr>(o->window);
    auto whole = [&] {
        SetPort(port);
        EraseRect(&port->portRect);
        InvalRect(&port->portRect);
        winUpdateObject(o);
    };
    whole();
    rowStateSetOne(t, 70, rsSelected);  // click the flagged point
    rowStateSetOne(t, 10, rsSelected);  // shift-click another
    rowStateSetOne(t, 70, 0);           // click a third
    rowStateSetOne(t, 10, 0);
    rowStateSetOne(t, 30, rsSelected);
    winUpdateObject(o);
    std::string changed = ::testing::TempDir() + "flagged_changed.png";
    ASSERT_TRUE(QDSavePNG(port, changed.c_str()));
    whole();
    EXPECT_EQ(QDComparePNG(port, changed.c_str()), 0);
    std::remove(changed.c_str());
    LMSetMenuFlash(flash);
}

TEST_F(Control, ChosenTestsFlagTheirCellsOnlyAtKThree) {
    std::vector<double> x = calc("x");
    for (int i = 60; i < 65; i++) x[i] = 30;  // subgroup 12 far above
    make({"x"}, column(x));
    ShwPref p = pref(0);
    p.testsChosen[0] = 0xFF;
    ASSERT_EQ(launch(p, {var("x")}), 0);
    ShwChart *c = chart(0);
    EXPECT_EQ(c->testsActive & 0xFF, 0xFFu);
    ASSERT_NE(c->marks, nullptr);
    EXPECT_TRUE(c->marks[12] & 1);  // beyond the upper limit
    EXPECT_TRUE(c->testsFired & 1);
    p.kSigma = 2.5;
    ASSERT_EQ(launch(p, {var("x")}), 0);
    EXPECT_EQ(chart(0)->testsAvail, 0u);
    EXPECT_TRUE(chart(0)->testsActive & 0x8000);
}

}  // namespace
}  // namespace charttest

namespace charttest {
namespace {

// Rows deleted at the top and inserted in the middle: the individual chart
// regroups and reloads its points from the first row changed, on the
// table's rows now; sigma, the centre line and the limits stay as built.
TEST_F(Control, IndividualChartFollowsDeletedAndInsertedRows) {
    std::vector<double> x = {45, 52, 48, 61, 50, 47, 55, 49, 53, 46, 51, 58, 44, 50, 54, 52};
    make({"x"}, column(x));
    ASSERT_EQ(launch(pref(1), {var("x")}), 0);
    ASSERT_NE(r, nullptr);
    double sigma = r->blocks[0].sigma, centre = chart(0)->limits[0], ucl = chart(0)->limits[2];
    for (int32_t row = 0; row < 4; row++) rowStateSetOne(t, row, rsSelected);
    SmdRowRanges *rr = smdCutSelectedRows(t);
    ASSERT_NE(rr, nullptr);
    ASSERT_EQ(smdDeleteOrRestoreRows(t, rr, -1), 1);
    smdRowRangesFree(rr);
    EXPECT_EQ(r->cellCount, 12);
    for (int32_t i = 0; i < 12; i++) near(r->blocks[0].stats[2 * i], x[size_t(i + 4)], "value", i);
    // Span 2: the moving range of row i is |x[i] - x[i - 1]| over the rows now.
    EXPECT_TRUE(numIsMissing(r->blocks[0].stats[1]));
    for (int32_t i = 1; i < 12; i++) near(r->blocks[0].stats[2 * i + 1], std::fabs(x[size_t(i + 4)] - x[size_t(i + 3)]), "range", i);
    EXPECT_EQ(r->blocks[0].sigma, sigma);
    EXPECT_EQ(chart(0)->limits[0], centre);
    EXPECT_EQ(chart(0)->limits[2], ucl);
    ASSERT_EQ(smdInsertRows(t, 2, 5), 1);
    EXPECT_EQ(r->cellCount, 14);
    EXPECT_TRUE(numIsMissing(r->blocks[0].stats[2 * 5]) && numIsMissing(r->blocks[0].stats[2 * 6]));
    near(r->blocks[0].stats[2 * 7], x[9], "value after the inserted rows");
    near(r->blocks[0].stats[2 * 7 + 1], std::fabs(x[9] - x[8]), "range across the inserted rows");
    docShow(report, 0);
    winUpdateObject(&report->window->header);
    EXPECT_EQ(shwFamSaveLimits(r), 3);
}

}  // namespace
}  // namespace charttest

namespace charttest {
namespace {

// References of data/changes.R: the table after each change of the
// sequence a person makes under an open report.
std::vector<double> changed(const std::string &key) {
    std::ifstream f(std::string(QOB_TEST_DATA) + "/changes.txt");
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream s(line);
        std::string k, colon, w;
        s >> k >> colon;
        if (k != key) continue;
        std::vector<double> v;
        while (s >> w) v.push_back(w == "NA" ? numMissingValue() : std::stod(w));
        return v;
    }
    ADD_FAILURE() << "no reference " << key;
    return {};
}

struct Changes : Control {
    void table() {
        std::vector<double> x = changed("x"), s = changed("s"), cnt = changed("cnt"), sz = changed("sz");
        std::vector<std::vector<std::string>> cells;
        for (size_t i = 0; i < x.size(); i++) {
            std::vector<std::string> row;
            for (double v : {x[i], s[i], cnt[i], sz[i]}) {
                std::ostringstream o;
                o.precision(17);
                o << v;
                row.push_back(o.str());
            }
            cells.push_back(row);
        }
        make({"x", "s", "cnt", "sz"}, cells);
    }
    void set(const char *col, int32_t row, const std::string &text) {
        Str255 p;
        pstr(text, p);
        smdVarSetCellText(t, var(col), row, p);
    }
    // Step k of changes.R, through the table's own edits.
    void step(int k) {
        int32_t n = smdGetRowCount(t);
        if (k == 1) {
            ASSERT_EQ(smdAppendRows(t, 3), 1);
            for (const char *c : {"x", "s", "cnt", "sz"})
                for (int32_t i = 0; i < 3; i++) {
                    Str255 p;
                    smdCellText(t, var(c), i, p, 0);
                    smdVarSetCellText(t, var(c), n + i, p);
                }
        } else if (k == 2) {
            rowStateSetOne(t, 0, rsSelected);
            rowStateSetOne(t, 1, rsSelected);
            SmdRowRanges *rr = smdCutSelectedRows(t);
            ASSERT_NE(rr, nullptr);
            ASSERT_EQ(smdDeleteOrRestoreRows(t, rr, -1), 1);
            smdRowRangesFree(rr);
        } else if (k == 3) {
            ASSERT_EQ(smdInsertRows(t, 2, n / 2), 1);
        } else if (k == 4) {
            set("x", n / 2 - 2, "30");
            set("cnt", n / 2 - 2, "9");
        } else {
            for (int32_t row = 0; row < n; row++) rowStateSetOne(t, row, row >= n - 3 ? rsSelected : 0);
            SmdRowRanges *rr = smdCutSelectedRows(t);
            ASSERT_NE(rr, nullptr);
            ASSERT_EQ(smdDeleteOrRestoreRows(t, rr, -1), 1);
            smdRowRangesFree(rr);
        }
        ASSERT_EQ(smdGetRowCount(t), int32_t(changed("rows." + std::to_string(k))[0]));
    }
    void points(const std::string &key, int32_t cells, int32_t stride, int32_t at, int k) {
        std::vector<double> want = changed(key + "." + std::to_string(k));
        ASSERT_EQ(cells, int32_t(want.size())) << key << " after step " << k;
        for (int32_t i = 0; i < cells; i++)
            near(r->blocks[0].stats[size_t(i) * size_t(stride) + size_t(at)], want[size_t(i)], (key + " " + std::to_string(k)).c_str(), i);
    }
    // Sigma, the rate and every chart's constant values as built.
    std::vector<double> fixedValues() {
        ShwBlock *b = &r->blocks[0];
        std::vector<double> v = {b->sigma, b->rate};
        for (auto &row : b->limits) v.insert(v.end(), row, row + 3);
        return v;
    }
    std::vector<std::string> savedLimits() {
        EXPECT_EQ(shwFamPopupItem(r, 1), 3);
        std::vector<std::string> cells;
        SmdTable *s = r->tableToShow;
        for (int32_t c = 0; s && c < smdGetColCount(s); c++)
            for (int32_t row = 0; row < smdGetRowCount(s); row++) {
                Str255 p;
                smdCellText(s, smdGetVar(s, c), row, p, 0);
                cells.push_back(std::string(reinterpret_cast<const char *>(p + 1), p[0]));
            }
        return cells;
    }
};

// Each family's points follow the rows appended, deleted at the top,
// inserted in the middle and the cell edited, exactly as a fresh
// computation on the changed table gives them; sigma, the centre lines and
// the constant limits stay as built, and Save Limits writes those.
TEST_F(Changes, EveryFamilysPointsFollowTheChangedTable) {
    struct Case {
        const char *what;
        int32_t index, size;
        uint16_t options;
        const char *process, *sample, *label;
    } cases[] = {
        {"XBar and R", 0, 5, 3, "x", nullptr, nullptr},
        {"XBar and S by sample", 0, 0, 5, "x", "s", nullptr},
        {"XBar and R labelled", 0, 5, 3, "x", nullptr, "sz"},
        {"XBar and S by sample, labelled", 0, 0, 5, "x", "s", "cnt"},
        {"IR", 1, 2, 3, "x", nullptr, nullptr},
        {"IR labelled", 1, 2, 3, "x", nullptr, "sz"},
        {"EWMA", 7, 5, 1, "x", nullptr, nullptr},
        {"UWMA labelled", 6, 5, 0, "x", nullptr, "sz"},
        {"P by sample size", 2, 0, 1, "cnt", "sz", nullptr},
        {"C labelled", 4, 1, 4, "cnt", nullptr, "s"},
        {"CUSUM", 8, 5, 1, "x", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        table();
        ShwPref p = pref(c.index);
        if (c.sample) p.flags = 0;
        if (c.size) p.sizes[c.index] = int16_t(c.size);
        if (c.index == 6) p.sizes[9] = 3;
        if (c.index == 7) p.ewmaWeight = 0.2;
        p.options[c.index] = int16_t(c.options);
        label = c.label ? var(c.label) : nullptr;
        // Target 50, sigma 4, a shift of one sigma.
        double given[5] = {50, 4, 1, numMissingValue(), numMissingValue()};
        known = c.index == 8 ? given : nullptr;
        if (c.index == 8) p.flags = 0x0002 | 0x0004, p.alpha = 0.0027;
        ASSERT_EQ(launch(p, {var(c.process)}, c.sample ? var(c.sample) : nullptr), 0);
        ASSERT_NE(r, nullptr);
        docShow(report, 0);
        if (c.index == 7 || c.index == 6) near(r->blocks[0].rate, changed("launch.mu")[0], "mu");
        std::vector<double> built = c.index == 8 ? std::vector<double>() : fixedValues();
        std::vector<std::string> saved = savedLimits();
        for (int k = 0; k <= 5; k++) {
            if (k > 0) step(k);
            if (HasFatalFailure()) return;
            winUpdateObject(&report->window->header);
            int32_t cells = r->cellCount;
            switch (c.index) {
                case 0:
                    if (c.sample) {
                        points("samp.mean", cells, 8, shwStatMean, k);
                        points("samp.sd", cells, 8, shwStatStd, k);
                        std::vector<double> n = changed("samp.count." + std::to_string(k));
                        for (int32_t i = 0; i < cells && i < int32_t(n.size()); i++)
                            EXPECT_EQ(r->blocks[0].counts[i], n[size_t(i)]) << k << " " << i;
                        // The mean chart's limits step with each subgroup's
                        // count, on the launch sigma and grand mean.
                        ShwChart *m = chart(0);
                        double centre = r->blocks[0].limits[0][0], sigma = r->blocks[0].sigma;
                        ASSERT_NE(m->series[2], nullptr);
                        EXPECT_EQ(m->series[2][0], cells) << "upper limits after step " << k;
                        for (int32_t i = 0; i < cells && i < int32_t(n.size()); i++) {
                            double ucl = n[size_t(i)] > 0 ? centre + 3 * sigma / std::sqrt(n[size_t(i)]) : numMissingValue();
                            near(seriesAt(m, 2, i), ucl, "upper limit", i);
                        }
                    } else {
                        points("sub.mean", cells, 8, shwStatMean, k);
                        points("sub.range", cells, 8, shwStatRange, k);
                        points("sub.sd", cells, 8, shwStatStd, k);
                    }
                    break;
                case 1:
                    points("ind.x", cells, 2, 0, k);
                    points("ind.mr", cells, 2, 1, k);
                    break;
                case 6: points("uwma", cells, 2, 1, k); break;
                case 7: points("ewma", cells, 2, 1, k); break;
                case 2: points("p", cells, 1, 0, k); break;
                case 4: points("c", cells, 1, 0, k); break;
                case 8: {
                    std::vector<double> want = changed("cusum." + std::to_string(k));
                    ASSERT_EQ(cells, int32_t(want.size())) << k;
                    for (int32_t i = 0; i < cells; i++) near(r->cusum->procs[0].stats[size_t(i) * 3 + 2], want[size_t(i)], "cusum", i);
                    break;
                }
            }
            if (c.index == 8) continue;
            std::vector<double> now = fixedValues();
            for (size_t i = 0; i < now.size(); i++)
                EXPECT_TRUE(now[i] == built[i] || (numIsMissing(now[i]) && numIsMissing(built[i])))
                    << "value " << i << " after step " << k;
        }
        EXPECT_EQ(savedLimits(), saved);
        label = nullptr;
        known = nullptr;
    }
}

}  // namespace
}  // namespace charttest

namespace charttest {
namespace {

// The process, sample and label columns of an open chart refuse deletion,
// each with the in-use alert, and are free again once the report closes.
TEST_F(Changes, ItsColumnsAreInUse) {
    table();
    for (int32_t index : {0, 1, 8}) {
        SCOPED_TRACE(index);
        ShwPref p = pref(index);
        p.flags = index == 8 ? 0x0008 : 0;
        if (index == 1) p.sizes[1] = 2;
        ShwDlg *d = nullptr;
        ASSERT_EQ(shwDlgFromPref(&p, index == 1 ? nullptr : var("s"), var("sz"), nullptr, &d), 0);
        double known[5] = {50, 4, 1, numMissingValue(), numMissingValue()};
        if (index == 8) d->knownParms = known;
        SmdVar *procs[1] = {var("x")};
        SmdRoles roles{};
        roles.yCount = 1;
        roles.yList = procs;
        roles.freq = index == 1 ? nullptr : var("s");
        roles.label = var("sz");
        int32_t before = docCount(), out = 0;
        shwStart(t, &roles, d, &out);
        d->knownParms = nullptr;
        MEMFree(&d);
        ASSERT_EQ(docCount(), before + 1);
        std::vector<SmdVar *> used = {var("x"), var("sz")};
        if (index != 1) used.push_back(var("s"));
        for (SmdVar *v : used) {
            TDAnswer("alert", 1);
            EXPECT_EQ(smdVarBroadcastUp(v, 2), 0);
            const unsigned char *said = alertLast()->text[0];
            EXPECT_NE(std::string(reinterpret_cast<const char *>(said + 1), said[0]).find("in use"), std::string::npos);
        }
        EXPECT_EQ(TDPendingAnswers(), 0);
        while (docCount() > 0) docClose(&((DocRecord *)docLast())->window->header, 0);
        for (SmdVar *v : used) EXPECT_EQ(smdVarBroadcastUp(v, 2), 1);
    }
}

}  // namespace
}  // namespace charttest

namespace charttest {
namespace {

// A sample column that also labels the subgroups still splits them anew
// when one of its cells changes: the subgrouped charts and the CUSUM alike.
TEST_F(Changes, SampleColumnThatLabelsToo) {
    for (int32_t index : {0, 8}) {
        SCOPED_TRACE(index);
        fresh();
        table();
        ShwPref p = pref(index);
        p.flags = index == 8 ? 0x0008 : 0;
        ShwDlg *d = nullptr;
        ASSERT_EQ(shwDlgFromPref(&p, var("s"), var("s"), nullptr, &d), 0);
        double known[5] = {50, 4, 1, numMissingValue(), numMissingValue()};
        if (index == 8) d->knownParms = known;
        SmdVar *procs[1] = {var("x")};
        SmdRoles roles{};
        roles.yCount = 1;
        roles.yList = procs;
        roles.freq = roles.label = var("s");
        int32_t before = docCount(), out = 0;
        shwStart(t, &roles, d, &out);
        d->knownParms = nullptr;
        MEMFree(&d);
        ASSERT_EQ(docCount(), before + 1);
        report = docLast();
        r = shwOf(report);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->cellCount, 5);
        // Row 2 (0-based) of the first run of four takes sample 9: the run
        // splits into three subgroups.
        set("s", 2, "9");
        EXPECT_EQ(r->cellCount, 7);
        if (index == 0) {
            std::vector<double> x = changed("x");
            near(r->blocks[0].stats[1 * 8 + shwStatMean], x[2], "the row on its own");
            near(r->blocks[0].stats[2 * 8 + shwStatMean], x[3], "the row after it");
        }
    }
}

}  // namespace
}  // namespace charttest

namespace charttest {
namespace {

// Every row deleted under an open chart, then rows typed in again: no
// point is left, nothing reads past the cells there are, and the new rows
// chart again.
TEST_F(Changes, EveryRowDeletedAndTypedAgain) {
    struct Case {
        int32_t index, size;
        uint16_t options;
        const char *process, *sample;
    } cases[] = {{0, 5, 3, "x", nullptr}, {0, 0, 5, "x", "s"}, {1, 2, 3, "x", nullptr}, {7, 5, 1, "x", nullptr},
                 {6, 5, 0, "x", nullptr}, {2, 0, 1, "cnt", "sz"}, {4, 1, 4, "cnt", nullptr}, {8, 5, 1, "x", nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        fresh();
        table();
        ShwPref p = pref(c.index);
        if (c.sample) p.flags = 0;
        if (c.size) p.sizes[c.index] = int16_t(c.size);
        if (c.index == 6) p.sizes[9] = 3;
        p.options[c.index] = int16_t(c.options);
        double given[5] = {50, 4, 1, numMissingValue(), numMissingValue()};
        known = c.index == 8 ? given : nullptr;
        if (c.index == 8) p.flags = 0x0002 | 0x0004, p.alpha = 0.0027;
        ASSERT_EQ(launch(p, {var(c.process)}, c.sample ? var(c.sample) : nullptr), 0);
        ASSERT_NE(r, nullptr);
        docShow(report, 0);
        winUpdateObject(&report->window->header);
        int32_t n = smdGetRowCount(t);
        for (int32_t row = 0; row < n; row++) rowStateSetOne(t, row, rsSelected);
        SmdRowRanges *rr = smdCutSelectedRows(t);
        ASSERT_NE(rr, nullptr);
        ASSERT_EQ(smdDeleteOrRestoreRows(t, rr, -1), 1);
        smdRowRangesFree(rr);
        EXPECT_EQ(r->cellCount, 0);
        winUpdateObject(&report->window->header);
        ASSERT_EQ(smdAppendRows(t, 5), 1);
        for (int32_t row = 0; row < 5; row++) {
            set("x", row, std::to_string(48 + row));
            set("s", row, "1");
            set("cnt", row, "3");
            set("sz", row, "50");
        }
        winUpdateObject(&report->window->header);
        EXPECT_EQ(r->cellCount, c.index == 1 || c.index == 2 || c.index == 4 ? 5 : 1);
        if (c.index == 0) near(r->blocks[0].stats[shwStatMean], 50, "the new subgroup's mean");
        if (c.index == 1) near(r->blocks[0].stats[2 * 4 + 1], 1, "the last moving range");
        if (c.index != 8) EXPECT_EQ(shwFamSaveLimits(r), 3);
        known = nullptr;
    }
}

}  // namespace
}  // namespace charttest

namespace charttest {
namespace {

// Rows moved as a block: the points are the table's rows in their new
// order, as after a deletion and an insertion; the limits stay as built.
TEST_F(Control, IndividualChartFollowsMovedRows) {
    std::vector<double> x = {45, 52, 48, 61, 50, 47, 55, 49, 53, 46, 51, 58, 44, 50, 54, 52};
    make({"x"}, column(x));
    ASSERT_EQ(launch(pref(1), {var("x")}), 0);
    ASSERT_NE(r, nullptr);
    double sigma = r->blocks[0].sigma, ucl = chart(0)->limits[2];
    for (int32_t row = 0; row < 5; row++) rowStateSetOne(t, row, rsSelected);
    ASSERT_EQ(smdMoveSelectedRows(t, -1), 1);
    std::vector<double> now(x.begin() + 5, x.end());
    now.insert(now.end(), x.begin(), x.begin() + 5);
    ASSERT_EQ(r->cellCount, 16);
    for (int32_t i = 0; i < 16; i++) near(r->blocks[0].stats[2 * i], now[size_t(i)], "value", i);
    for (int32_t i = 1; i < 16; i++)
        near(r->blocks[0].stats[2 * i + 1], std::fabs(now[size_t(i)] - now[size_t(i - 1)]), "range", i);
    EXPECT_EQ(r->blocks[0].sigma, sigma);
    EXPECT_EQ(chart(0)->limits[2], ucl);
}

}  // namespace
}  // namespace charttest

namespace charttest {
namespace {

// Rows appended under the chart give a sample column more subgroups than a
// chart holds: the regrouping runs inside the table's listener, so it says
// nothing (an alert there came once for every row typed) and the chart
// keeps what it shows.
TEST_F(Control, SubgroupsPastTheLimitAfterAnAppendSayNothing) {
    const int32_t n = 30000, more = 3000;
    std::vector<double> x(n), s(n);
    for (int32_t i = 0; i < n; i++) x[size_t(i)] = i % 7, s[size_t(i)] = i;
    make({"x", "s"}, {});
    smdAppendRows(t, n);
    smdVarSetCells(t, var("x"), 0, n, x.data(), 8);
    smdVarSetCells(t, var("s"), 0, n, s.data(), 8);
    ShwPref p = pref(1);
    p.flags = 0;
    ASSERT_EQ(launch(p, {var("x")}, var("s")), 0);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->cellCount, n);
    std::vector<double> mx(more, 3), ms(more);
    for (int32_t i = 0; i < more; i++) ms[size_t(i)] = 40000 + i;
    struct {
        SmdPutRowRequest head;
        SmdPutRowEntry second;
    } req = {};
    req.head.first = -1, req.head.n = more, req.head.m = 2;
    req.head.entry[0] = {var("x"), 8, mx.data()};
    req.second = {var("s"), 8, ms.data()};
    int32_t alerts = alertLast()->count;
    for (int i = 0; i < 2; i++) TDAnswer("alert", 1);
    ASSERT_EQ(smdPutRowValues(t, &req.head), 1);
    TDReset();
    EXPECT_EQ(alertLast()->count, alerts);
    EXPECT_EQ(r->cellCount, n);
    docShow(report, 0);
    winUpdateObject(&report->window->header);
}

}  // namespace
}  // namespace charttest

namespace charttest {
namespace {

// 18 of an IR chart's 20 rows deleted leave 2 cells on an axis laid out
// for 20, whose step of 5 labelled none: the axis is laid out as a fresh
// chart of 2 rows lays it out, its second cell labelled.
TEST_F(Control, FewRowsLeftStillNumberTheSubgroupAxis) {
    std::vector<double> x;
    for (int i = 0; i < 20; i++) x.push_back(50 + (i * 7) % 11);
    make({"x"}, column(x));
    ASSERT_EQ(launch(pref(1), {var("x")}), 0);
    ASSERT_NE(r, nullptr);
    ASSERT_GT(r->cellAxis.labelStep, 2);
    int32_t fullCap = r->cellAxis.cellCount;
    for (int32_t row = 2; row < 20; row++) rowStateSetOne(t, row, rsSelected);
    SmdRowRanges *rr = smdCutSelectedRows(t);
    ASSERT_NE(rr, nullptr);
    ASSERT_EQ(smdDeleteOrRestoreRows(t, rr, -1), 1);
    EXPECT_EQ(r->cellCount, 2);
    EXPECT_LE(r->cellAxis.labelStep, 2);
    EXPECT_LT(r->cellAxis.cellCount, fullCap);
    docShow(report, 0);
    winUpdateObject(&report->window->header);
    // Undo gives the rows back, and the axis grows for them again.
    ASSERT_EQ(smdDeleteOrRestoreRows(t, rr, 1), 1);
    smdRowRangesFree(rr);
    EXPECT_EQ(r->cellCount, 20);
    EXPECT_GE(r->cellAxis.cellCount, 20);
    EXPECT_LE(r->cellAxis.labelStep, 20);
    winUpdateObject(&report->window->header);
}

// A centre that rounds to zero at the label's decimals reads as zero.
TEST_F(Control, CentreLabelOfARoundedZeroHasNoSign) {
    make({"x"}, column({-1, 1, -2, 2, 0.5, -0.5}));
    ASSERT_EQ(launch(pref(1), {var("x")}), 0);
    ShwChart *c = chart(0);
    auto label = [&](double v) {
        c->limits[0] = v;
        Str255 s;
        shwLegendLabel(c, 0, s);
        return std::string((const char *)s + 1, s[0]);
    };
    std::string zero = label(0);
    EXPECT_EQ(zero.find('-'), std::string::npos) << zero;
    EXPECT_EQ(label(-1e-16), zero);
    EXPECT_EQ(label(-0.0), zero);
    EXPECT_NE(label(-2.5).find("=-2.5"), std::string::npos) << label(-2.5);
    EXPECT_NE(label(-1e-16 - 1).find("=-1"), std::string::npos) << label(-1e-16 - 1);
}

}  // namespace
}  // namespace charttest
