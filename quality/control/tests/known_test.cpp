// Known process statistics: what each chart family does with them (against
// base R, data/known.R and its output data/known.txt), and how the values
// typed per column are kept and handed to the launch spec.
#include <cmath>
#include <fstream>
#include <sstream>

#include "graphs/chart/tests/chartfixture.h"

#include "foundation/memblock.h"
#include "kit/dialog.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "kit/window.h"
#include "quality/control/shw.h"
#include "quality/services.h"

namespace charttest {
namespace known {

// Reads the file from the top on each call and returns the numbers of the first line whose first
// word equals key. The second word is skipped as a separator, so "k : 1 NA" gives 1 and a missing
// value. An absent key, or a file that does not open, records a failure and returns an empty
// vector, so a caller that indexes the result needs the key to exist.
std::vector<double> ref(const std::string &file, const std::string &key) {
    std::ifstream f(std::string(QOB_TEST_DATA) + "/" + file);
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

// The tolerance is absolute near zero and relative for large values: a wanted 0 allows 1e-9, a
// wanted 900 about 9e-7. The index i only labels a failure.
void near(double got, double want, const char *what, int i = -1) {
    EXPECT_NEAR(got, want, 1e-9 * (1 + std::fabs(want))) << what << " " << i;
}

std::vector<std::vector<std::string>> column(const std::vector<double> &x) {
    std::vector<std::vector<std::string>> cells;
    for (double v : x) {
        std::ostringstream s;
        // Seventeen significant digits identify a double, so the trip through cell text costs no
        // precision ahead of comparisons at 1e-9.
        s.precision(17);
        s << v;
        cells.push_back({s.str()});
    }
    return cells;
}

bool lastAlertIs(int16_t n) {
    Str255 want;
    GetIndString(want, 129, n);
    // An index without a string leaves want empty, which is refused so that it cannot match an
    // empty alert. The compare includes the length byte, so a longer alert that begins with the
    // same words does not match either.
    return want[0] && std::memcmp(alertLast()->text[0], want, size_t(want[0]) + 1) == 0;
}

// Starts from the defaults so that a test states just what it varies. The index picks the chart
// type and also the slot of sizes that gets the size: pref(0, 5) sets sizes[0] to 5. A test that
// needs another slot sets it afterwards.
ShwPref pref(int32_t index, int32_t size) {
    ShwPref p;
    shwPrefDefaults(&p);
    p.chartIndex = int16_t(index);
    p.flags = 0x0002;
    p.sizes[index] = int16_t(size);
    return p;
}

const double M = numMissingValue();

// r belongs to the report opened by the latest launch and is good only while that document stays
// open.
struct Known : TableTest {
    ShwRecord *r = nullptr;
    void SetUp() override {
        TableTest::SetUp();
        // The registration outlasts a single test, so it is made only when no earlier test has
        // made it.
        if (!winClassOfKind(winKindReport)) winRegisterReport();
        // The store is shared between tests. It is emptied here and again at the end, so values
        // typed in one test cannot reach the next.
        shwKnownFree(shwKnownStore());
    }
    // Reports and store go before the base fixture's own teardown, the reverse of the order in
    // SetUp.
    void TearDown() override {
        while (docCount() > 0) docClose(&((DocRecord *)docLast())->window->header, 0);
        shwKnownFree(shwKnownStore());
        TableTest::TearDown();
    }
    // Launches with the known values of one process column.
    int32_t launch(const ShwPref &p, SmdVar *v, std::vector<double> known) {
        while (docCount() > 0) docClose(&((DocRecord *)docLast())->window->header, 0);
        // Cleared once the old reports are closed, so after a refused launch r is null instead of
        // pointing into a closed report.
        r = nullptr;
        ShwDlg *d = nullptr;
        if (shwDlgFromPref(&p, nullptr, nullptr, nullptr, &d)) return -1;
        // The spec borrows the storage of this function's own copy of the list, which lasts until
        // launch returns. The tests pass four values for chart index 0, three for 1, one for 2 and
        // two for 6.
        d->knownParms = known.data();
        SmdRoles roles{};
        roles.yCount = 1;
        roles.yList = &v;
        int32_t before = docCount(), out = 0;
        int32_t rc = shwStart(t, &roles, d, &out);
        MEMFree(&d);
        // The document count has to have risen before docLast is taken as the new report; a launch
        // can return without opening one.
        DocRecord *report = docCount() > before ? docLast() : nullptr;
        r = report ? shwOf(report) : nullptr;
        return rc;
    }
    // Looks in the first block, which is that of the one process column launch hands over. r must
    // not be null, so call it only after a launch that succeeded.
    ShwChart *chart(int32_t c) { return &r->blocks[0].charts[c]; }
    void fresh() {
        while (docCount() > 0) docClose(&((DocRecord *)docLast())->window->header, 0);
        // The fixture's listeners are taken off while t still points at the table; with t cleared,
        // the next make in the same test starts without one.
        if (t) smdRemoveListeners(t, own);
        t = nullptr;
        r = nullptr;
    }
};

TEST_F(Known, SubgroupedChartsTakeSigmaAndMean) {
    make({"x"}, column(ref("calc.txt", "x")));
    // sigma 2 and mean 10 known; the range centre is left to the known sigma.
    ASSERT_EQ(launch(pref(0, 5), var("x"), {2, 10, M, M}), 0);
    std::vector<double> xb = ref("known.txt", "kMean"), rk = ref("known.txt", "kRange");
    // Compared exactly, because a known sigma must pass through unchanged; the limits are computed
    // and get a tolerance.
    EXPECT_EQ(r->blocks[0].sigma, 2);
    for (int j = 0; j < 3; j++) near(chart(0)->limits[j], xb[j], "mean", j);
    for (int j = 0; j < 3; j++) near(chart(1)->limits[j], rk[j], "range", j);
    // Without known values the same data give the estimate (not 2).
    ASSERT_EQ(launch(pref(0, 5), var("x"), {M, M, M, M}), 0);
    near(r->blocks[0].sigma, ref("calc.txt", "sigmaR")[0], "estimated sigma");
    // A negative known sigma is refused, as a stored one is.
    int32_t rc = 0;
    // The launch runs inside answeringAlerts, which counts the alerts raised meanwhile, and its
    // return code comes out through the captured rc. One alert and code 1 together mean a refusal
    // that the user was told about.
    EXPECT_EQ(answeringAlerts([&] { rc = launch(pref(0, 5), var("x"), {-1, M, M, M}); }), 1);
    EXPECT_EQ(rc, 1);
    EXPECT_TRUE(lastAlertIs(10));
}

TEST_F(Known, IndividualAttributeAndMovingAverageCharts) {
    make({"flow"}, column(ref("calc.txt", "nile")));
    ASSERT_EQ(launch(pref(1, 2), var("flow"), {150, 900, M}), 0);
    std::vector<double> ind = ref("known.txt", "kInd"), mr = ref("known.txt", "kMR");
    for (int j = 0; j < 3; j++) near(chart(0)->limits[j], ind[j], "individual", j);
    for (int j = 0; j < 3; j++) near(chart(1)->limits[j], mr[j], "moving range", j);
    // The next part needs a column of its own, so the report and table of this part are dropped
    // before make builds another.
    fresh();
    make({"d"}, column(ref("calc.txt", "binom")));
    ASSERT_EQ(launch(pref(2, 100), var("d"), {0.04}), 0);
    std::vector<double> pk = ref("known.txt", "kP");
    for (int j = 0; j < 3; j++) near(chart(0)->limits[j], pk[j], "p", j);
    fresh();
    make({"x"}, column(ref("calc.txt", "x")));
    ShwPref p = pref(6, 5);
    p.sizes[9] = 3;
    ASSERT_EQ(launch(p, var("x"), {2, 10}), 0);
    std::vector<double> ma = ref("known.txt", "kMa"), lo = ref("known.txt", "kMaLower"),
                        up = ref("known.txt", "kMaUpper");
    near(chart(0)->limits[0], 10, "centre");
    // Limits are checked subgroup by subgroup here, since this chart keeps them as series and not
    // just as three fixed numbers.
    for (int i = 0; i < 25; i++) {
        // The statistics lie in pairs with the moving average second, so subgroup 0 is stats[1]
        // and subgroup 12 is stats[25]. The limit series are shifted by one place instead:
        // subgroup 0 is at index 1.
        near(r->blocks[0].stats[2 * i + 1], ma[i], "moving average", i);
        near(chart(0)->series[1][i + 1], lo[i], "lower", i);
        near(chart(0)->series[2][i + 1], up[i], "upper", i);
    }
}

TEST_F(Known, EnteredValuesReachTheLaunchSpec) {
    make({"a", "b", "c"}, {{"1", "2", "3"}, {"2", "3", "4"}});
    ShwKnownStore *s = shwKnownStore();
    // Room for four values in each of three columns, for chart index 0. The later calls for this
    // store must agree with that index to find the values.
    ASSERT_EQ(shwKnownParmsAlloc(s, t, 4, 3, 0), 1);
    double va[4] = {2, 10, M, M};
    ASSERT_EQ(shwKnownEnter(s, var("a"), va), 1);
    ShwPref p = pref(0, 5);
    ShwDlg *d = nullptr;
    ASSERT_EQ(shwDlgFromPref(&p, nullptr, nullptr, nullptr, &d), 0);
    // In process order; a column without values gets missing values.
    SmdVar *procs[2] = {var("b"), var("a")};
    // The result is laid out by position in procs, four values a column: b fills places 0 to 3 and
    // a fills 4 to 7. As a was entered and b was not, the 2 and 10 must appear at 4 and 5,
    // although a comes first in the table.
    ASSERT_EQ(shwDlgTakeParms(&d, s, t, procs, 2, 0), 1);
    ASSERT_NE(d->knownParms, nullptr);
    EXPECT_EQ(d->chartType, shwTypeSub);
    for (int k = 0; k < 4; k++) EXPECT_TRUE(numIsMissing(d->knownParms[k])) << k;
    EXPECT_EQ(d->knownParms[4], 2);
    EXPECT_EQ(d->knownParms[5], 10);
    MEMFree(&d);
    // Another chart type: nothing was entered for it, and the store resets.
    p = pref(1, 2);
    ASSERT_EQ(shwDlgFromPref(&p, nullptr, nullptr, nullptr, &d), 0);
    // Finding nothing is still a success here: the call returns 1 and leaves knownParms null, so
    // the launch can go on with estimates.
    EXPECT_EQ(shwDlgTakeParms(&d, s, t, procs, 2, 1), 1);
    EXPECT_EQ(d->knownParms, nullptr);
    MEMFree(&d);
    // Asking for room under another chart index must discard what was entered for the old one, so
    // column a has no values afterwards.
    ASSERT_EQ(shwKnownParmsAlloc(s, t, 3, 3, 1), 1);
    EXPECT_EQ(shwKnownOf(s, var("a")), nullptr);
}

TEST_F(Known, CusumNeedsTargetAndAShiftOfEveryColumn) {
    make({"a", "b"}, {{"1", "2"}, {"2", "3"}});
    ShwKnownStore *s = shwKnownStore();
    ShwPref p = pref(8, 5);
    SmdVar *procs[2] = {var("a"), var("b")};
    // a and b hold what is typed for the two columns, want is the expected return code, and
    // message is the string of list 129 expected in the alert, 0 for no alert.
    struct Case {
        double a[5], b[5];
        bool entered;
        int32_t want;
        int16_t message;
    } cases[] = {
        // typed as target, delta, shift, sigma, head start
        {{10, 1, M, 2, 0.5}, {20, M, 3, 4, M}, true, 1, 0},
        {{10, 1, M, 2, M}, {M, 1, M, 2, M}, true, -1, 42},  // no target
        {{10, 1, M, 2, M}, {20, M, M, 2, M}, true, -1, 42},  // no shift
        {{10, 1, M, 2, M}, {}, false, -1, 0},                // nothing entered: the dialog opens
    };
    for (const Case &c : cases) {
        // Emptied for each case, or the values of an earlier case could count as entered in the
        // last one, which relies on there being none.
        shwKnownFree(s);
        ASSERT_EQ(shwKnownParmsAlloc(s, t, 5, 2, 8), 1);
        if (c.entered) {
            shwKnownEnter(s, var("a"), c.a);
            shwKnownEnter(s, var("b"), c.b);
        }
        ShwDlg *d = nullptr;
        ASSERT_EQ(shwDlgFromPref(&p, nullptr, nullptr, nullptr, &d), 0);
        int32_t rc = 0;
        EXPECT_EQ(answeringAlerts([&] { rc = shwDlgTakeParms(&d, s, t, procs, 2, 8); }), c.message ? 1 : 0);
        EXPECT_EQ(rc, c.want);
        if (c.message) {
            EXPECT_TRUE(lastAlertIs(c.message));
        }
        if (c.want == 1) {
            // The family takes target, sigma, delta, shift, head start.
            const double want[10] = {10, 2, 1, M, 0.5, 20, 4, M, 3, M};
            // The typed order is rearranged on the way. Column b is typed as 20, missing, 3, 4,
            // missing and comes out as 20, 4, missing, 3, missing: the sigma 4 moves up to second
            // place and the shift 3 down to fourth.
            for (int k = 0; k < 10; k++) {
                // A missing value is recognised by numIsMissing and not by equality, so the two
                // sorts of expectation need separate checks.
                if (numIsMissing(want[k])) {
                    EXPECT_TRUE(numIsMissing(d->knownParms[k])) << k;
                } else {
                    EXPECT_EQ(d->knownParms[k], want[k]) << k;
                }
            }
        }
        MEMFree(&d);
    }
}

// A stored limits table for column "x" (or the given name) with one value a keyword.
SmdTable *limitsTable(const char *column, std::vector<std::pair<std::string, double>> rows) {
    // The table is handed to the caller, who disposes of it after use.
    SmdTable *limits = smdNew(0, int32_t(rows.size()));
    smdSetRowCount(limits, int32_t(rows.size()));
    Str255 nm;
    pstr("_LimitsKey", nm);
    SmdVar *key = smdVarNew(limits, nm, 16, smdCharacter, 2, 0);
    smdAddVar(limits, key, -1);
    // The key column is made the label variable, so that a row goes by its keyword, such as "_Std
    // Dev".
    smdSetLabelVar(limits, key);
    pstr(column, nm);
    SmdVar *val = smdVarNew(limits, nm, 8, smdNumeric, 0, 0);
    smdAddVar(limits, val, -1);
    for (size_t i = 0; i < rows.size(); i++) {
        Str255 s;
        pstr(rows[i].first, s);
        smdVarSetCellFromText(limits, key, s, int32_t(i));
        smdVarSetValue(limits, val, int32_t(i), &rows[i].second);
    }
    return limits;
}

TEST_F(Known, StoredLimitsReplaceOrKeepTheKnownSigma) {
    make({"x"}, column(ref("calc.txt", "x")));
    // The subgrouped charts take the stored sigma over the known one; the
    // individual and moving-average charts keep the known one.
    struct Case {
        // index and size go to pref, known is the typed list, and want is the sigma the report
        // must end up with when the stored table says 1.5.
        int32_t index, size;
        std::vector<double> known;
        double want;
    } cases[] = {
        {0, 5, {2, M, M, M}, 1.5},
        {1, 2, {2, M, M}, 2},
        {6, 5, {2, M}, 2},
    };
    for (const Case &c : cases) {
        SmdTable *limits = limitsTable("x", {{"_Std Dev", 1.5}});
        ShwPref p = pref(c.index, c.size);
        p.sizes[9] = 3;
        ShwDlg *d = nullptr;
        ASSERT_EQ(shwDlgFromPref(&p, nullptr, nullptr, limits, &d), 0);
        // Points into the case itself, which outlives the launch; freeing the spec later leaves
        // the vector alone.
        d->knownParms = const_cast<double *>(c.known.data());
        SmdVar *v = var("x");
        SmdRoles roles{};
        roles.yCount = 1;
        roles.yList = &v;
        int32_t out = 0, before = docCount();
        EXPECT_EQ(shwStart(t, &roles, d, &out), 0) << c.index;
        MEMFree(&d);
        // Stops the test if no report opened, because the next line reads the last document
        // without a check.
        ASSERT_GT(docCount(), before);
        EXPECT_EQ(shwOf(docLast())->blocks[0].sigma, c.want) << c.index;
        while (docCount() > 0) docClose(&((DocRecord *)docLast())->window->header, 0);
        smdDispose(limits);
    }
}

// The modal hook is a lambda without captures, so what it needs from the test has to live in
// globals or statics.
int gDialogTurns = 0;
const char *gTyped = "";

// The cases run in sequence on one store: the first stores 2 and 10, and the other two check that
// those values survive a Cancel and a refused text.
TEST_F(Known, DialogStoresTheTypedValuesOfTheSelectedColumn) {
    make({"a", "b"}, {{"1", "2"}, {"2", "3"}});
    ShwKnownStore *s = shwKnownStore();
    SmdVar *one[1] = {var("b")};
    struct Case {
        const char *typed;
        int16_t button;
        int32_t want;
        double sigma, mean;
    } cases[] = {
        {"2\t10", 1, 1, 2, 10},  // the only column is selected; OK stores its values
        {"7", 2, 0, 2, 10},       // Cancel keeps what was stored
        {"x", 1, 0, 2, 10},       // text that is no number: OK beeps and stays
    };
    for (const Case &c : cases) {
        gDialogTurns = 0;
        gTyped = c.typed;
        static int16_t button;
        // Assigned apart from the declaration, because the initialiser of a static would run for
        // the first case only.
        button = c.button;
        TDSetModalHook([](const char *kind) {
            if (std::strcmp(kind, "dialog") != 0) return;
            // Each pass of the dialog is one turn: the first types, the second presses the case's
            // button, and a further one cancels. That last turn keeps the test from hanging when
            // OK is refused.
            int turn = gDialogTurns++;
            if (turn == 0) {
                TDType(gTyped);
            } else if (turn == 1) {
                TDAnswer("dialog", button);
            } else
                TDAnswer("dialog", 2);
        });
        int32_t beeps = TDBeepCount();
        EXPECT_EQ(shwKnownParmsDialog(s, t, one, 1, 0), c.want) << c.typed;
        EXPECT_EQ(TDBeepCount() - beeps, c.typed[0] == 'x' ? 1 : 0) << c.typed;
        // Text "x" takes three turns: typing, the refused OK, and the Cancel that closes the
        // dialog, which is also why its expected result is 0.
        EXPECT_EQ(gDialogTurns, c.typed[0] == 'x' ? 3 : 2) << c.typed;
        TDSetModalHook(nullptr);
        TDReset();
        const double *v = shwKnownOf(s, var("b"));
        ASSERT_NE(v, nullptr) << c.typed;
        EXPECT_EQ(v[0], c.sigma);
        EXPECT_EQ(v[1], c.mean);
        // The tab in the typed text moves to the second field and nothing is typed beyond it, so
        // the third value stays missing.
        EXPECT_TRUE(numIsMissing(v[2]));
        EXPECT_EQ(shwKnownOf(s, var("a")), nullptr);
    }
}

// The launch dialog set to the variability chart: the limits' radios are
// hidden, and with them their value field, which its note would only cover
// in part (a piece of the field's frame stayed below the note).
TEST_F(Known, VariabilityChartTypeHidesTheLimitsValueField) {
    make({"a"}, {{"1"}, {"2"}});
    static int turns;
    static bool hiddenK, hiddenRadios, noteShown;
    // Statics keep their values if the test is repeated in one process, so they are set again
    // before the hook can run.
    turns = 0;
    hiddenK = hiddenRadios = noteShown = false;
    TDSetModalHook([](const char *kind) {
        if (std::strcmp(kind, "dialog") != 0) return;
        DialogPtr d = FrontWindow();
        auto hidden = [&](int16_t item) {
            int16_t k;
            Handle h;
            Rect r;
            GetDialogItem(d, item, &k, &h, &r);
            // The Dialog Manager hides an item by moving its rectangle 16384 to the right, so a
            // left edge of 8192 or more marks a hidden one.
            return r.left >= 8192;
        };
        int turn = turns++;
        if (turn == 0) {
            int16_t k;
            Handle h;
            Rect r;
            GetDialogItem(d, 37, &k, &h, &r);
            // The popup's answer is queued before the click, since the click itself opens the
            // popup and needs the answer at that moment.
            TDAnswerText("popup", "Variability Chart");
            TDClickInWindow(d, int16_t((r.left + r.right) / 2), int16_t((r.top + r.bottom) / 2), 0);
        } else if (turn == 1) {
            // Read one turn after the popup choice, when the dialog has dealt with the new chart
            // type.
            hiddenRadios = hidden(15) && hidden(16);
            hiddenK = hidden(40);
            noteShown = !hidden(56);
            TDAnswer("dialog", 2);
        } else {
            TDAnswer("dialog", 2);
        }
    });
    SmdRoles roles{};
    void *out = nullptr;
    shwLaunchDialog(t, &roles, &out);
    TDSetModalHook(nullptr);
    TDReset();
    // Fewer than two turns would mean the flags were never read and still hold their starting
    // values.
    EXPECT_GE(turns, 2);
    EXPECT_TRUE(hiddenRadios);
    EXPECT_TRUE(noteShown);
    EXPECT_TRUE(hiddenK);
}

// The R and S charts exclude each other whenever either is switched, and
// after the chart type goes away and back: the one turned on unchecks and
// disables the other, turning it off enables the other again.
TEST_F(Known, RangeAndStdChartsExcludeEachOtherAtEverySwitch) {
    make({"a"}, {{"1"}, {"2"}});
    ShwPref *p = shwPrefCurrent();
    // shwPrefCurrent hands out the live preferences, so a copy is kept and written back at the
    // end; otherwise later launches would start from this test's settings.
    ShwPref saved = *p;
    p->chartIndex = 0;
    p->options[0] = 3;
    static std::vector<std::string> seen;
    static int turns;
    seen.clear();
    turns = 0;
    TDSetModalHook([](const char *kind) {
        if (std::strcmp(kind, "dialog") != 0) return;
        DialogPtr d = FrontWindow();
        auto state = [&](int16_t item) {
            int16_t k;
            Handle h;
            Rect r;
            GetDialogItem(d, item, &k, &h, &r);
            ControlHandle c = (ControlHandle)h;
            // An item counts as disabled when its control is drawn inactive (hilite 255) or when
            // the dialog item carries the disable bit.
            bool off = (*c)->contrlHilite == 255 || (k & itemDisable);
            return std::string(GetControlValue(c) ? "on" : "off") + (off ? " disabled" : "");
        };
        auto click = [&](int16_t item) {
            int16_t k;
            Handle h;
            Rect r;
            GetDialogItem(d, item, &k, &h, &r);
            if (item == 37) TDAnswerText("popup", turns == 4 ? "IR" : "XBar");
            TDClickInWindow(d, int16_t((r.left + r.right) / 2), int16_t((r.top + r.bottom) / 2), 0);
        };
        int turn = turns++;
        // The state is recorded before this turn's click, so an entry shows the effect of the
        // click made one turn earlier.
        if (turn != 5) seen.push_back(state(19) + ", " + state(20));
        // From "on, off disabled", the first click turns item 19 off and frees both. The next
        // three switch item 20 on, off and on again, giving "off disabled, on", "off, off" and
        // "off disabled, on".
        const int16_t clicks[] = {19, 20, 20, 20, 37, 37};
        if (turn < 6) click(clicks[turn]);
        else TDAnswer("dialog", 2);
    });
    SmdRoles roles{};
    void *out = nullptr;
    shwLaunchDialog(t, &roles, &out);
    TDSetModalHook(nullptr);
    TDReset();
    *p = saved;
    EXPECT_EQ(seen, (std::vector<std::string>{"on, off disabled", "off, off", "off disabled, on", "off, off", "off disabled, on", "off disabled, on"}));
}

}  // namespace known
}  // namespace charttest
