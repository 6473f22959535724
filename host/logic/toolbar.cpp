// The toolbar's button rules. See toolbar.h.
#include "host/logic/toolbar.h"

#include <cstring>

// Answers what a toolbar button looks like and does from its number, 1 to 26, and the state word,
// keeping no state of its own. Group and position within the group come first; rectangles and menu
// items are built on them, and the hit test searches those rectangles to get back to a number.
// tbSyncRule turns the table's state into the next state word, which the two enabling rules then
// read bit by bit.
static const char *const kTips[tbButtonCount] = {"New",
                                                 "Open",
                                                 "Save",
                                                 "Distribution of Y",
                                                 "Fit Y by X",
                                                 "Fit Model",
                                                 "Nonlinear Fit",
                                                 "Correlation of Y's",
                                                 "Cluster",
                                                 "Survival",
                                                 "Bar/Pie Charts",
                                                 "Overlay Plots",
                                                 "Spinning Plot",
                                                 "Pareto Charts",
                                                 "Control Charts",
                                                 "Contour Plot",
                                                 "Ternary Plot",
                                                 "Pointer Tool",
                                                 "Hand Tool",
                                                 "Help Tool",
                                                 "Brush Tool",
                                                 "Crosshair Tool",
                                                 "Scissors Tool",
                                                 "Lasso Tool",
                                                 "Magnifier Tool",
                                                 "Annotate Tool"};

static bool valid(int16_t n) { return n >= 1 && n <= tbButtonCount; }

// There is no range check: 0 or less falls into group 1 and anything above 17, even 27, into group
// 5. kFirst must start its groups at these same limits.
int16_t tbButtonGroup(int16_t n) {
    if (n <= 2) return 1;
    if (n == 3) return 2;
    if (n <= 10) return 3;
    if (n <= 17) return 4;
    return 5;
}

static const int16_t kFirst[6] = {0, 1, 3, 4, 11, 18};
// Entry 0 is padding, as groups count from 1. The edges follow from 24-pixel faces: Save ends at
// 54 + 24 = 78 and group 3 starts 8 pixels on at 86; its seven faces end at 254, and group 4
// starts at 262.
static const int16_t kLeft[6] = {0, 6, 54, 86, 262, 438};

int16_t tbButtonIndex(int16_t n) { return int16_t(n - kFirst[tbButtonGroup(n)] + 1); }

TbRect tbButtonRect(int16_t n, bool wide) {
    int16_t g = tbButtonGroup(n), i = tbButtonIndex(n);
    TbRect r;
    if (g < 5 || wide) {
        r.left = int16_t(kLeft[g] + 24 * (i - 1));
        r.top = 5;
        r.right = int16_t(r.left + 24);
        r.bottom = 29;
    } else {
        // The narrow layout stacks the tools in two rows of 16-pixel faces: positions 1 to 5 run
        // from 438 to 518 and positions 6 to 9 from 454 to 518, so both rows end flush. Button 23
        // is position 6, at left 454 and top 17.
        r.left = int16_t(i <= 5 ? 438 + 16 * (i - 1) : 454 + 16 * (i - 6));
        r.top = int16_t(i <= 5 ? 1 : 17);
        r.right = int16_t(r.left + 16);
        r.bottom = int16_t(r.top + 16);
    }
    return r;
}

int16_t tbHitTest(int16_t x, int16_t y, bool wide) {
    for (int16_t n = 1; n <= tbButtonCount; n++) {
        TbRect r = tbButtonRect(n, wide);
        // Right and bottom edges lie outside the face, so x = 30 belongs to Open (30 to 54) and
        // not also to New.
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return n;
    }
    return 0;
}

bool tbIsButtonDisabledRule(int16_t n, uint16_t state) {
    // Save and button 16 answer to their own bits alone, so both tests must come before the
    // tbTools shortcut, which enables all the others.
    if (n == 3) return !(state & tbSave);
    if (n == 16) return !(state & tbContour);
    if (state & tbTools) return false;
    if (state & tbPlatforms) return n >= tbFirstTool;
    return n > 2;
}

bool tbIconRowEnabled(int16_t n, uint16_t state) {
    switch (tbButtonGroup(n)) {
        case 1: return true;
        case 2: return state & tbSave;
        case 3:
        case 4: return (state & tbPlatforms) || (n == 16 && (state & tbContour));
        default: return state & tbTools;
    }
}

void tbIconOffset(int16_t n, bool wide, bool down, int16_t *dx, int16_t *dy) {
    if (tbButtonGroup(n) < 5) {
        *dx = down ? 4 : 3;
        *dy = down ? 5 : 4;
    } else if (wide) {
        *dx = down ? 7 : 5;
        *dy = down ? 6 : 5;
    } else {
        *dx = *dy = down ? 3 : 2;
    }
}

const char *tbTooltipText(int16_t n) { return valid(n) ? kTips[n - 1] : ""; }

int16_t tbButtonOfTooltip(const char *text) {
    for (int16_t n = 1; n <= tbButtonCount; n++)
        if (std::strcmp(text, kTips[n - 1]) == 0) return n;
    return 0;
}

int16_t tbHelpStringId(int16_t n) {
    if (!valid(n)) return 0;
    if (n <= 2) return int16_t(5000 + n - 1);
    if (n == 3) return 5005;
    if (n <= 10) return int16_t(5500 + n - 4);
    if (n <= 17) return int16_t(5600 + n - 11);
    return int16_t(5700 + n - 18);
}

int16_t tbMenuChoice(int16_t n, int16_t *item) {
    *item = 0;
    if (!valid(n) || n >= tbFirstTool) return 0;
    if (n <= 3) {
        static const int16_t fileItems[3] = {1, 2, 6};
        *item = fileItems[n - 1];
        return 16173;
    }
    *item = tbButtonIndex(n);
    // Button 12 is second in group 4, so it gives item 2 of menu 201.
    return n <= 10 ? 11601 : 201;
}

int16_t tbToolNumber(int16_t n) { return valid(n) && n >= tbFirstTool ? int16_t(n - tbFirstTool + 1) : 0; }

uint16_t tbSyncRule(uint16_t state, int32_t tableState, uint16_t *redraw) {
    *redraw = 0;
    uint16_t next = state;
    if (tableState & 0x10) next |= tbSave;
    else next &= uint16_t(~tbSave);
    uint16_t enable;
    // Save's bit is masked off so that 18 (16 + 2) selects case 2. A remainder other than exactly
    // 4, 2 or 8 clears all three bits.
    switch (tableState & ~0x10) {
        case 4: enable = tbTools | tbPlatforms | tbContour; break;
        case 2: enable = tbPlatforms | tbContour; break;
        case 8: enable = tbContour; break;
        default: enable = 0; break;
    }
    const uint16_t bits = tbTools | tbPlatforms | tbContour;
    // Just these three bits are replaced; the held-button and wide-layout bits pass through.
    next = uint16_t((next & ~bits) | enable);
    uint16_t changed = uint16_t((state ^ next) & bits);
    if (!changed) {
        if ((state ^ next) & tbSave) *redraw = tbRedrawSave;
        return next;
    }
    if (changed & (tbPlatforms | tbContour)) *redraw |= tbRedrawGroups1to4;
    // From state 0, table state 18 gives 0x70 and a redraw of 0x3E: groups 1 to 4, and the tools
    // because tbPlatforms came on.
    if ((changed & tbTools) || ((changed & tbPlatforms) && (next & tbPlatforms))) *redraw |= tbRedrawTools;
    // Save keeps its look in step even when only the tools changed.
    if ((state ^ next) & tbSave) *redraw |= tbRedrawSave;
    return next;
}
