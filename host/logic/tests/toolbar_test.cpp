/*
 * Checks a toolbar with buttons numbered 1 to 26: their rectangles, the state bits that enable
 * them, their texts and command numbers, and the state update when the table changes. The button
 * number links these rules, and hit testing must return the number whose rectangle holds the
 * point. The state word passes through tbSyncRule, which gives the new word and the parts to
 * redraw; the enabling rules then read that word.
 */
#include "host/logic/toolbar.h"

#include <gtest/gtest.h>

TEST(Toolbar, LayoutAndHitTestInBothWidths) {
    struct Case {
        int16_t n;
        bool wide;
        TbRect r;
    } cases[] = {
        {1, true, {6, 5, 30, 29}},       {2, false, {30, 5, 54, 29}},    {3, true, {54, 5, 78, 29}},
        {4, true, {86, 5, 110, 29}},     {10, true, {230, 5, 254, 29}},  {11, false, {262, 5, 286, 29}},
        {17, true, {406, 5, 430, 29}},   {18, true, {438, 5, 462, 29}},  {26, true, {630, 5, 654, 29}},
        {18, false, {438, 1, 454, 17}},  {22, false, {502, 1, 518, 17}}, {23, false, {454, 17, 470, 33}},
        {26, false, {502, 17, 518, 33}},
    };
    // Buttons are 24 wide with 8 between groups: button 3 ends at 78 and button 4 starts at 86.
    // When not wide, the tools from 18 on shrink to 16 and form two rows. The second starts with
    // 23 at 454, below button 19, so 26 lies below 22.
    for (const Case &c : cases) {
        TbRect r = tbButtonRect(c.n, c.wide);
        EXPECT_EQ(r.left, c.r.left) << c.n;
        EXPECT_EQ(r.top, c.r.top) << c.n;
        EXPECT_EQ(r.right, c.r.right) << c.n;
        EXPECT_EQ(r.bottom, c.r.bottom) << c.n;
        EXPECT_EQ(tbHitTest(c.r.left, c.r.top, c.wide), c.n);
        // Right and bottom lie outside the button. Button 1 ends at 30, where button 2 begins, so
        // the last point inside is one less in each direction.
        EXPECT_EQ(tbHitTest(int16_t(c.r.right - 1), int16_t(c.r.bottom - 1), c.wide), c.n);
    }
    EXPECT_EQ(tbHitTest(40, 30, true), 0);  // below the faces
    EXPECT_EQ(tbHitTest(80, 10, true), 0);  // the gap before Analyze
    EXPECT_EQ(tbHitTest(520, 10, false), 0);
    // The same point falls past the narrow tools, which end at 518, but inside a wide one: 438 + 3
    // * 24 = 510 is the left edge of button 21.
    EXPECT_EQ(tbHitTest(520, 10, true), 21);
}

TEST(Toolbar, EnabledButtonsFollowTheStateWord) {
    // Which of New, Save, Distribution, Contour and the Pointer tool can be pressed.
    struct Case {
        uint16_t state;
        bool newOk, save, dist, contour, pointer;
    } cases[] = {
        {0, true, false, false, false, false},
        {tbContour, true, false, false, true, false},  // a table without rows
        {tbPlatforms | tbContour, true, false, true, true, false},
        {tbTools | tbPlatforms | tbContour | tbSave, true, true, true, true, true},
        {tbSave, true, true, false, false, false},
    };
    for (const Case &c : cases) {
        // The rule answers whether a button is disabled, so it is negated to match the columns.
        // Buttons 1 and 2 stay enabled in each state listed, even at 0.
        EXPECT_EQ(!tbIsButtonDisabledRule(1, c.state), c.newOk) << c.state;
        EXPECT_EQ(!tbIsButtonDisabledRule(2, c.state), c.newOk) << c.state;
        EXPECT_EQ(!tbIsButtonDisabledRule(3, c.state), c.save) << c.state;
        EXPECT_EQ(!tbIsButtonDisabledRule(4, c.state), c.dist) << c.state;
        EXPECT_EQ(!tbIsButtonDisabledRule(15, c.state), c.dist) << c.state;
        EXPECT_EQ(!tbIsButtonDisabledRule(16, c.state), c.contour) << c.state;
        EXPECT_EQ(!tbIsButtonDisabledRule(18, c.state), c.pointer) << c.state;
        // The icon row must agree with the rule above; otherwise a button could look usable and
        // refuse the press, or the reverse.
        EXPECT_EQ(tbIconRowEnabled(3, c.state), c.save) << c.state;
        EXPECT_EQ(tbIconRowEnabled(4, c.state), c.dist) << c.state;
        EXPECT_EQ(tbIconRowEnabled(16, c.state), c.contour) << c.state;
        EXPECT_EQ(tbIconRowEnabled(26, c.state), c.pointer) << c.state;
        EXPECT_TRUE(tbIconRowEnabled(2, c.state));
    }
}

TEST(Toolbar, TextsHelpIdsAndChoices) {
    struct Case {
        int16_t n;
        const char *tip;
        int16_t help, menu, item, tool;
    } cases[] = {
        {1, "New", 5000, 16173, 1, 0},
        {2, "Open", 5001, 16173, 2, 0},
        {3, "Save", 5005, 16173, 6, 0},
        {4, "Distribution of Y", 5500, 11601, 1, 0},
        {8, "Correlation of Y's", 5504, 11601, 5, 0},
        {10, "Survival", 5506, 11601, 7, 0},
        {11, "Bar/Pie Charts", 5600, 201, 1, 0},
        {16, "Contour Plot", 5605, 201, 6, 0},
        {17, "Ternary Plot", 5606, 201, 7, 0},
        {18, "Pointer Tool", 5700, 0, 0, 1},
        {26, "Annotate Tool", 5708, 0, 0, 9},
    };
    // A tool button has no menu choice, so menu and item are 0 and its tool number is n - 17:
    // button 26 is tool 9. The other buttons have a menu and item, and tool 0.
    for (const Case &c : cases) {
        EXPECT_STREQ(tbTooltipText(c.n), c.tip);
        EXPECT_EQ(tbButtonOfTooltip(c.tip), c.n);
        EXPECT_EQ(tbHelpStringId(c.n), c.help) << c.n;
        // Not initialised here, so tbMenuChoice must set it for tool buttons too.
        int16_t item;
        EXPECT_EQ(tbMenuChoice(c.n, &item), c.menu) << c.n;
        EXPECT_EQ(item, c.item) << c.n;
        EXPECT_EQ(tbToolNumber(c.n), c.tool) << c.n;
    }
    // The text must match exactly; one trailing blank is enough to find no button. Numbers just
    // outside 1 to 26 give help id 0.
    EXPECT_EQ(tbButtonOfTooltip("Open "), 0);
    EXPECT_EQ(tbHelpStringId(0), 0);
    EXPECT_EQ(tbHelpStringId(27), 0);
}

TEST(Toolbar, SyncFollowsTheTableAndRedrawsWhatChanged) {
    // The bits that a table with rows and enough columns turns on. tbSave is apart from them: in
    // the cases it comes with 0x10 in the table word, whatever the other bits are.
    const uint16_t all = tbTools | tbPlatforms | tbContour;
    struct Case {
        uint16_t before;
        int32_t table;
        uint16_t after, redraw;
    } cases[] = {
        {0, 1, 0, 0},                                                         // nothing open, nothing new
        {0, 0x11, tbSave, tbRedrawSave},                                   // Save alone
        {0, 8, tbContour, tbRedrawGroups1to4},                                // no rows, 3+ columns
        {0, 2, tbPlatforms | tbContour, tbRedrawGroups1to4 | tbRedrawTools},  // Platforms just on
        {tbPlatforms | tbContour, 4, all, tbRedrawTools},                     // only the tools change
        {tbPlatforms | tbContour, 0x14, all | tbSave, tbRedrawTools | tbRedrawSave},
        {all | tbSave, 1, 0, tbRedrawGroups1to4 | tbRedrawTools},
        {all | tbWide | tbCaptured, 4, all | tbWide | tbCaptured, 0},  // other bits stay
    };
    // The table word decides these bits afresh, so a bit set before is dropped when the table no
    // longer supports it. tbWide and tbCaptured are carried over.
    for (const Case &c : cases) {
        uint16_t redraw;
        EXPECT_EQ(tbSyncRule(c.before, c.table, &redraw), c.after) << c.before << " " << c.table;
        // Redraw flags come from comparing the old and new states. Going from Platforms and
        // Contour to table 4 adds only tbTools, so only the tools are redrawn; an unchanged state
        // gives 0.
        EXPECT_EQ(redraw, c.redraw) << c.before << " " << c.table;
    }
}
