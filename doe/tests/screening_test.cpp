// The screening catalogue and dialog: every entry made, its runs, blocks and
// resolution found again from the table (a regular fraction's shortest
// word, orthogonal Plackett-Burman columns, foldovers whose main effects are
// free of two-factor interactions); the list lines; the design preferences.
#include <set>

#include "doe/designs.h"
#include "doe/factors.h"
#include "doe/tests/doefixture.h"
#include "doe/window.h"
#include "foundation/dialogs.h"
#include "kit/list.h"
#include "kit/resource.h"
#include "shell/appmain.h"
#include "shell/prefs.h"
#include "shell/winobj.h"
#include "table/smdata.h"
#include "table/smdcell.h"

namespace {
using namespace doetest;

double num(SmdTable *t, SmdVar *v, int32_t row) {
    double x;
    smdVarValue(t, v, row, &x);
    return x;
}

SmdVar *col(SmdTable *t, const std::string &name) {
    for (int32_t i = 0; i < smdGetColCount(t); i++)
        if (dsptest::S(smdVarName(smdGetVar(t, i))) == name) return smdGetVar(t, i);
    return nullptr;
}

struct Screening : Doe {
    void SetUp() override {
        Doe::SetUp();
        doeFactorsInit();
        doeFactorsDefaultNames(0);
        doeFactorsDefaultRanges(1);
    }
    std::vector<std::string> alerts;
    int32_t make(const std::function<int32_t()> &f) {
        int32_t r = 0;
        std::string a = alertOf([&] { r = f(); });
        if (!a.empty()) alerts.push_back(a);
        return r;
    }
    // The factor levels of the first `runs` rows, n columns X1..Xn.
    std::vector<std::vector<int32_t>> levels(SmdTable *t, int32_t n, int32_t runs) {
        std::vector<std::vector<int32_t>> x(runs, std::vector<int32_t>(n));
        for (int32_t j = 0; j < n; j++) {
            SmdVar *v = col(t, "X" + std::to_string(j + 1));
            for (int32_t r = 0; r < runs; r++) x[r][j] = (int32_t)num(t, v, r);
        }
        return x;
    }
};

// Sum over the runs of the product of the columns in the mask.
int64_t product(const std::vector<std::vector<int32_t>> &x, const std::vector<int32_t> &cols) {
    int64_t s = 0;
    for (auto &row : x) {
        int32_t p = 1;
        for (int32_t c : cols) p *= row[c];
        s += p;
    }
    return s;
}

// The shortest defining word of a regular two-level design, up to `most`
// letters; 0 when none is that short.
int32_t shortestWord(const std::vector<std::vector<int32_t>> &x, int32_t n, int32_t most) {
    int64_t N = (int64_t)x.size();
    for (int32_t s = 1; s <= most && s <= n; s++) {
        std::vector<int32_t> c(s);
        for (int32_t i = 0; i < s; i++) c[i] = i;
        for (;;) {
            if (llabs(product(x, c)) == N) return s;
            int32_t i = s - 1;
            while (i >= 0 && c[i] == n - s + i) i--;
            if (i < 0) break;
            c[i]++;
            for (int32_t j = i + 1; j < s; j++) c[j] = c[j - 1] + 1;
        }
    }
    return 0;
}

TEST_F(Screening, EveryCatalogueEntry) {
    int32_t count = 0;
    DoeScreeningEntry *cat = doeScreeningCatalogue(&count);
    ASSERT_NE(cat, nullptr);
    ASSERT_GT(count, 100);
    std::set<int32_t> pbRuns, foldRuns;
    std::vector<int32_t> perCount(32, 0);
    for (int32_t i = 0; i < count; i++) {
        const DoeScreeningEntry e = cat[i];
        perCount[e.factors]++;
        int32_t n = e.factors;
        SCOPED_TRACE("entry " + std::to_string(i) + ": " + std::to_string(n) + " factors, " +
                     std::to_string(e.runs) + " runs, 2^" + std::to_string(e.blockExponent) + " blocks, R " +
                     std::to_string(e.resolution));
        alerts.clear();
        SmdTable *t = nullptr;
        if (e.kind == 'c') {
            ASSERT_EQ(make([&] { return doeOneAtATime(n, 0, 0, 0); }), 0);
            t = doeLastTable();
            EXPECT_EQ(smdGetRowCount(t), 2 * n + 2);
            EXPECT_EQ(e.runs, 2 * n + 2);
            continue;
        }
        if (e.runExponent == 0) {
            ASSERT_EQ(make([&] { return doePlackettBurman(n, e.runs, e.resolution, 0, 0, 0); }), 0);
            t = doeLastTable();
            ASSERT_EQ(smdGetRowCount(t), e.runs);
            auto x = levels(t, n, e.runs);
            // Main effects orthogonal to each other and to the mean.
            for (int32_t a = 0; a < n; a++) {
                EXPECT_EQ(product(x, {a}), 0) << a;
                for (int32_t b = a + 1; b < n; b++) EXPECT_EQ(product(x, {a, b}), 0) << a << "," << b;
            }
            if (e.resolution == 4) {
                foldRuns.insert(e.runs);
                for (int32_t a = 0; a < n; a++)
                    for (int32_t b = 0; b < n; b++)
                        for (int32_t c = b + 1; c < n; c++)
                            if (a != b && a != c) {
                                EXPECT_EQ(product(x, {a, b, c}), 0);
                            }
            } else {
                EXPECT_EQ(e.resolution, 3);
                pbRuns.insert(e.runs);
            }
            continue;
        }
        ASSERT_EQ(e.runs, 1 << e.runExponent);
        ASSERT_EQ(make([&] {
                      return doeFractionalFactorial(n, e.runExponent, e.blockExponent, e.resolution, e.kind, 0, 0, 0,
                                                    4, 0);
                  }),
                  0);
        EXPECT_TRUE(alerts.empty()) << (alerts.empty() ? "" : alerts[0]);
        t = doeLastTable();
        ASSERT_EQ(smdGetRowCount(t), e.runs);
        auto x = levels(t, n, e.runs);
        if (e.runExponent < n) {
            // No word shorter than the resolution; exactly it below 6 (6
            // stands for 6 or more).
            int32_t R = e.resolution;
            ASSERT_GE(R, 3);
            EXPECT_EQ(shortestWord(x, n, R - 1), 0);
            if (R < 6) {
                EXPECT_EQ(shortestWord(x, n, R), R);
            }
        } else {
            // Full or replicated: every combination of levels, equally often.
            std::map<std::vector<int32_t>, int32_t> seen;
            for (auto &r : x) seen[r]++;
            EXPECT_EQ((int32_t)seen.size(), 1 << n);
        }
        if (e.blockExponent > 0) {
            SmdVar *b = col(t, "Block");
            ASSERT_NE(b, nullptr);
            std::map<int32_t, std::vector<std::vector<int32_t>>> blocks;
            for (int32_t r = 0; r < e.runs; r++) blocks[(int32_t)num(t, b, r)].push_back(x[r]);
            ASSERT_EQ((int32_t)blocks.size(), 1 << e.blockExponent);
            // Effects up to order (R - 1) / 2, at least the main effects,
            // sum to 0 in each block.
            int32_t low = std::max(1, (e.resolution - 1) / 2);
            for (auto &[k, rows] : blocks) {
                EXPECT_EQ((int32_t)rows.size(), e.runs >> e.blockExponent);
                for (int32_t a = 0; a < n; a++) {
                    EXPECT_EQ(product(rows, {a}), 0) << "block " << k;
                    if (low < 2) continue;
                    for (int32_t c = a + 1; c < n; c++) {
                        EXPECT_EQ(product(rows, {a, c}), 0) << "block " << k;
                    }
                }
            }
        }
    }
    EXPECT_EQ(pbRuns, (std::set<int32_t>{12, 20, 24, 28, 36, 40, 44, 48}));
    EXPECT_EQ(foldRuns, (std::set<int32_t>{24, 40, 48}));
    for (int32_t n = 2; n <= 31; n++) {
        EXPECT_GT(perCount[n], 0) << n;
        EXPECT_LE(perCount[n], doeScreeningRoom) << n;
    }
}

// Published maximum resolutions (Box and Hunter 1961) as listed.
TEST_F(Screening, ResolutionsOfPublishedFractions) {
    struct Case {
        int32_t n, p, b, R;
    } cases[] = {{3, 2, 0, 3}, {4, 3, 0, 4}, {7, 3, 0, 3}, {5, 4, 0, 5}, {8, 4, 0, 4}, {15, 4, 0, 3},
                 {6, 5, 0, 6}, {16, 5, 0, 4}, {17, 5, 0, 3}, {8, 6, 0, 5}, {7, 6, 0, 6}, {11, 7, 0, 5},
                 {12, 7, 0, 4}, {9, 7, 0, 6}, {5, 5, 0, 0}, {3, 3, 1, 5}};
    int32_t count = 0;
    DoeScreeningEntry *cat = doeScreeningCatalogue(&count);
    for (const Case &c : cases) {
        bool found = false;
        for (int32_t i = 0; i < count; i++)
            if (cat[i].factors == c.n && cat[i].runExponent == c.p && cat[i].blockExponent == c.b) {
                EXPECT_EQ(cat[i].resolution, c.R) << c.n << " " << c.p;
                found = true;
            }
        EXPECT_TRUE(found) << c.n << " in 2^" << c.p;
    }
}

TEST_F(Screening, ListLines) {
    struct Case {
        DoeScreeningEntry e;
        int32_t n;
        const char *line;
    } cases[] = {
        {{6, 4, 1, 4, 16, 0}, 6, "\t16\t8\tFractional Factorial\t4 - interactions aliased with each other"},
        {{6, 4, 0, 4, 16, 0}, 6, "\t16\t\tFractional Factorial\t4 - interactions aliased with each other"},
        {{4, 4, 0, 0, 16, 0}, 4, "\t16\t\tFull Factorial\t>6 - no aliasing of interest"},
        {{3, 4, 0, 0, 16, 0}, 3, "\t16\t\tFull Factorial, replicated\t>6 - no aliasing of interest"},
        {{7, 0, 0, 3, 12, 0}, 7, "\t12\t\tPlackett-Burman\t3 - main effects aliased with interactions"},
        {{7, 0, 0, 4, 24, 0}, 7, "\t24\t\tPlackett-Burman foldover\t4 - interactions aliased with each other"},
        {{5, 4, 0, 5, 16, 0}, 5, "\t16\t\tFractional Factorial\t5 - interactions free of each other"},
        {{5, 0, 0, 0, 12, 'c'}, 5, "\t12\t\tOne at a time\t   - each factor moved alone"},
    };
    for (const Case &c : cases) {
        Str255 line;
        doeScreeningLine(c.e, c.n, line);
        EXPECT_EQ(dsptest::S(line), c.line);
    }
}

void hit(DialogPtr d, int16_t item) {
    WinObject *o = winObjectOf(d);
    ((WinDlgObject *)o)->itemHit = item;
    EventRecord e = {};
    e.what = mouseDown;
    doeScreeningItem(o, &e, 0);
}

int32_t listRows(DialogPtr d) {
    ListHandle lists[2];
    if (kitListsOfPort(d, lists, 2) < 1) return -1;
    return (*lists[0])->dataBounds.bottom;
}

TEST_F(Screening, DialogListsMakesAndStaysOpen) {
    ASSERT_EQ(doeScreeningOpen(), 0);
    DialogPtr d = doeScreeningDialog();
    ASSERT_NE(d, nullptr);
    // Counts out of range or not numbers are refused, the list unchanged.
    for (const char *bad : {"1", "32", "x", ""}) {
        Str255 t = {(unsigned char)strlen(bad)};
        memcpy(t + 1, bad, t[0]);
        dlgSetText(d, 2, t);
        alerts.clear();
        make([&] {
            hit(d, 1);
            return 0;
        });
        ASSERT_EQ(alerts.size(), 1u) << bad;
        EXPECT_EQ(alerts[0], "The number of factors must be from 2 to 31.");
    }
    dlgSetText(d, 2, PSTR("5"));
    hit(d, 1);
    int32_t unblocked = listRows(d);
    EXPECT_GT(unblocked, 3);
    // Make without a selection.
    alerts.clear();
    make([&] {
        hit(d, 4);
        return 0;
    });
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "Select a design in the list first.");
    // The blocks box empties the list; listing again adds the blocked ones.
    hit(d, 6);
    EXPECT_EQ(listRows(d), 0);
    hit(d, 1);
    EXPECT_GT(listRows(d), unblocked);
    ListHandle lists[2];
    ASSERT_GE(kitListsOfPort(d, lists, 2), 1);
    LSetSelect(1, Cell{0, 0}, lists[0]);  // 8 runs, resolution 3
    dlgSetText(d, 15, PSTR("-2"));
    int32_t before = doeDesignCounter();
    alerts.clear();
    make([&] {
        hit(d, 4);
        return 0;
    });
    ASSERT_TRUE(alerts.empty()) << alerts[0];
    EXPECT_EQ(doeDesignCounter(), before + 1);
    ASSERT_NE(doeLastTable(), nullptr);
    EXPECT_EQ(smdGetRowCount(doeLastTable()), 8);  // negative centre points count as 0
    EXPECT_EQ(doeScreeningDialog(), d);
    // A changed count empties the list.
    dlgSetText(d, 2, PSTR("6"));
    hit(d, 2);
    EXPECT_EQ(listRows(d), 0);
    appCloseWindow(d, winObjectOf(d));
    EXPECT_EQ(doeScreeningDialog(), nullptr);
}

TEST_F(Screening, PreferencesStoredResetAndShown) {
    // Box 4 (short words) on and OK: flag 2 reads 1, and a fresh load keeps it.
    TDAnswer("dialog", 4);
    TDAnswer("dialog", 1);
    doePrefs(0);
    EXPECT_EQ(doePrefs(2), 1);
    EXPECT_EQ(doePrefs(1), 0);
    doePrefs(-1);
    EXPECT_EQ(doePrefs(2), 1);
    ASSERT_EQ(doeScreeningOpen(), 0);
    DialogPtr d = doeScreeningDialog();
    Str255 w;
    dlgGetText(d, 19, w);
    EXPECT_EQ(dsptest::S(w), "3");
    appCloseWindow(d, winObjectOf(d));
    // Cancel leaves the flags as they were, ticks or not.
    TDAnswer("dialog", 3);
    TDAnswer("dialog", 2);
    doePrefs(0);
    EXPECT_EQ(doePrefs(1), 0);
    EXPECT_EQ(doePrefs(2), 1);
    // Box 3 on shows the one-at-a-time entries.
    TDAnswer("dialog", 3);
    TDAnswer("dialog", 1);
    doePrefs(0);
    ASSERT_EQ(doeScreeningOpen(), 0);
    d = doeScreeningDialog();
    dlgSetText(d, 2, PSTR("4"));
    hit(d, 1);
    int32_t with = listRows(d);
    appCloseWindow(d, winObjectOf(d));
    // Reset: all flags 0 and the record gone.
    TDAnswer("dialog", 8);
    doePrefs(0);
    for (int32_t k = 1; k <= 3; k++) EXPECT_EQ(doePrefs(k), 0) << k;
    EXPECT_EQ(prefGetResource(kitFourCC("DOEP"), 1), nullptr);
    ASSERT_EQ(doeScreeningOpen(), 0);
    d = doeScreeningDialog();
    dlgSetText(d, 2, PSTR("4"));
    hit(d, 1);
    EXPECT_EQ(listRows(d), with - 1);
    dlgGetText(d, 19, w);
    EXPECT_EQ(dsptest::S(w), "4");
    appCloseWindow(d, winObjectOf(d));
}

}  // namespace
