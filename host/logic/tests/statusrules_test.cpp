/*
 * Checks which panes a status bar shows at a given width, which part of its clock must be redrawn,
 * and which help string belongs to a menu item. The layout and help numbers follow from the
 * arguments alone. The clock rule also depends on the time it last recorded in SbClockShown, so
 * the order of its calls matters.
 */
#include "host/logic/statusrules.h"

#include <gtest/gtest.h>

TEST(StatusBar, PanesDropAsTheBarNarrows) {
    // W is the width of a pane and m that of the message. The steps therefore lie at 350, 245 and
    // 140: a bar must be wider than the step, so 351 gives mode 3 and 350 gives mode 2.
    const int32_t W = 100, m = 120;
    struct Case {
        int32_t width;
        int16_t mode;
    } cases[] = {
        {2 * W + m + 31, 3}, {2 * W + m + 30, 2}, {m + W + 26, 2}, {m + W + 25, 1}, {m + 21, 1}, {m + 20, 0},
    };
    for (const Case &c : cases) {
        SbLayout l;
        sbComputeLayout(0, c.width, W, m, &l);
        EXPECT_EQ(l.mode, c.mode) << c.width;
    }
    SbLayout l;
    sbComputeLayout(0, 800, W, 30, &l);  // a short message still counts 100 wide
    EXPECT_EQ(l.mode, 3);
    // Working from the right with gaps of 5, the clock covers 695 to 795, the memory pane 590 to
    // 690, and the message ends at 585.
    EXPECT_EQ(l.messageRight, 800 - 5 - W - 5 - W - 5);
    EXPECT_EQ(l.memLeft, 800 - 10 - 2 * W);
    EXPECT_EQ(l.memRight, 800 - 10 - W);
    EXPECT_EQ(l.clockLeft, 800 - 5 - W);
    EXPECT_EQ(l.clockRight, 795);
    // Mode 3 would need more than 200 + 600 + 30 = 830. In mode 2 the memory pane takes over the
    // place of the clock, at 695.
    sbComputeLayout(0, 800, W, 600, &l);  // a long message pushes the clock out
    EXPECT_EQ(l.mode, 2);
    EXPECT_EQ(l.memLeft, 800 - 5 - W);
}

TEST(StatusBar, ClockRepaintsOnlyWhatChanged) {
    // Each call records the time it was given, and the next one compares against that. The largest
    // unit that changed decides: a new minute also repaints the seconds.
    SbClockShown shown = {10, 20, 30};
    EXPECT_EQ(sbClockRepaintPart(&shown, 10, 20, 30, true, false), sbClockNothing);  // seconds off, same minute
    EXPECT_EQ(sbClockRepaintPart(&shown, 10, 20, 30, true, true), sbClockNothing);
    EXPECT_EQ(sbClockRepaintPart(&shown, 10, 20, 31, true, true), sbClockFromSecond);
    EXPECT_EQ(sbClockRepaintPart(&shown, 10, 21, 0, true, true), sbClockFromMinute);
    EXPECT_EQ(sbClockRepaintPart(&shown, 11, 0, 0, true, true), sbClockAll);
    // The time equals the one just recorded, yet everything is repainted because the fourth
    // argument is false.
    EXPECT_EQ(sbClockRepaintPart(&shown, 11, 0, 0, false, true), sbClockAll);  // not clock-only
    EXPECT_EQ(shown.hour, 11);
}

TEST(StatusBar, MenuHelpNumbers) {
    EXPECT_EQ(sbTableForBarPosition(0, 10), 0);
    EXPECT_EQ(sbTableForBarPosition(9, 10), 9);
    EXPECT_EQ(sbTableForBarPosition(0, 11), sbNoTable);  // a maximised child's system menu
    // An eleventh entry shifts the menus by one, so position 10 means table 9.
    EXPECT_EQ(sbTableForBarPosition(10, 11), 9);
    EXPECT_EQ(sbSubTableFor(3, 6), 14);
    EXPECT_EQ(sbSubTableFor(3, 5), sbNoTable);
    EXPECT_EQ(sbSubTableFor(0, 2), 10);
    struct Case {
        int16_t table;
        int32_t p;
        bool win32s, debug;
        int32_t number;
        bool append;
    } cases[] = {
        {0, 0, false, false, 5000, false},  {0, 15, false, false, 5015, false},
        {0, 20, false, false, 5017, false},                                     // the fifth recent file
        {0, 13, true, false, 5015, false},                                      // Win32s: last of 14 fixed items
        {7, 3, false, false, -1, false},                                        // Tools shows nothing
        {8, 14, false, false, 5814, false}, {8, 16, false, false, 5815, true},  // a window entry
        {9, 4, false, false, 5904, false},  {9, 13, false, true, 5904, false},
        {9, 5, false, true, -1, false},     {10, 1, false, false, 5921, false},
        {14, 2, false, false, 5932, false},
    };
    for (const Case &c : cases) {
        // The third value is the number of fixed items in the first menu. The last of them gives
        // 5015 in both setups, at position 15 of 16 or 13 of 14.
        SbHelpQuery q = {c.table, c.p, int16_t(c.win32s ? 14 : 16), c.win32s, c.debug};
        bool append = false;
        EXPECT_EQ(sbHelpStringNumber(&q, &append), c.number) << c.table << "/" << c.p;
        EXPECT_EQ(append, c.append);
    }
    char out[60];
    // Only an ampersand directly before a character marks a mnemonic and is dropped. The one
    // followed by a blank is kept as text.
    hostStripMnemonic("&1 Big & Table", out, sizeof out);
    EXPECT_STREQ(out, "1 Big & Table");
}
