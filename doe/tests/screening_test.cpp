// The screening catalogue and dialog: published resolutions, the list
// lines, the dialog's list and Make, the design preferences. Making every
// entry is catalogue/catalogue_test.cpp, a program of its own.
#include <set>

#include "doe/designs.h"
#include "doe/factors.h"
#include "doe/tests/screenfixture.h"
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

// Blocked fractions whose unblocked resolution is 5 or more. A blocked
// fraction's resolution is min(r, 2o), r its shortest word and o the lowest
// order of an effect confounded with blocks; by hand from the alias sets:
// 2^(5-1) (I = ABCDE): its 5 main effects and 10 two-factor interactions
// fill all 15 columns, so blocks take an interaction, 4. 2^(6-1) (I =
// ABCDEF): 2 blocks on ABC = DEF, 6; in 4 blocks two three-factor columns
// multiply to a two-factor one, 4. 2^(7-1) (I = ABCDEFG): blocks ABC, ADE
// and BCDE = AFG, 6. 2^(8-2) (G = ABCD, H = ABEF): blocks ACE (its aliases
// BDEG, BCFH, ADFGH) and BDF, 5; the 128-run ones likewise (a brute-force
// search over the generators, doe/tests/data/screening_catalogue.py).
TEST_F(Screening, BlockedFractionsOfHighResolution) {
    struct Case {
        int32_t n, p, b, R;
    } cases[] = {{5, 4, 1, 4},  {5, 4, 2, 4},  {6, 5, 1, 6},  {6, 5, 2, 4}, {7, 6, 1, 6}, {7, 6, 2, 6},
                 {8, 6, 1, 5},  {8, 6, 2, 5},  {8, 7, 1, 6},  {8, 7, 2, 6}, {9, 7, 1, 6}, {9, 7, 2, 6},
                 {10, 7, 1, 5}, {10, 7, 2, 5}, {11, 7, 1, 5}, {11, 7, 2, 5}};
    int32_t count = 0;
    DoeScreeningEntry *cat = doeScreeningCatalogue(&count);
    for (const Case &c : cases) {
        int32_t found = 0;
        for (int32_t i = 0; i < count; i++)
            if (cat[i].factors == c.n && cat[i].runExponent == c.p && cat[i].blockExponent == c.b) {
                EXPECT_EQ(cat[i].resolution, c.R) << c.n << " in 2^" << c.p << ", 2^" << c.b << " blocks";
                found++;
            }
        EXPECT_EQ(found, 1) << c.n << " in 2^" << c.p << ", 2^" << c.b << " blocks";
    }
    ASSERT_EQ(make([] { return doeFractionalFactorial(6, 5, 1, 6, 0, 0, 0, 0, 4, 0); }), 0);
    EXPECT_EQ(dsptest::S(smdGetNotes(doeLastTable())), " has 32 factorial runs in 2 blocks of size 16, resolution=6.");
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
