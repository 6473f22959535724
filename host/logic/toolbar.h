// Rules of the toolbar's 26 buttons that need no window: the layout in both
// widths, the hit test, which buttons are enabled for the state word, the
// tooltip and help texts, the menu choice of each button, and how the state
// word follows the current table.
#pragma once
#include <cstdint>

enum : uint16_t {
    tbUpAway = 0x01,     // the held button is drawn up: the pointer left it
    tbCaptured = 0x02,   // a button is being held
    tbTools = 0x08,      // tools enabled
    tbPlatforms = 0x10,  // Analyze and Graph buttons enabled
    tbContour = 0x20,    // Contour Plot enabled
    tbSave = 0x40,       // Save enabled
    tbWide = 0x80,       // wide layout
};
enum : int16_t { tbButtonCount = 26, tbFirstTool = 18, tbWideScreen = 648 };

struct TbRect {
    int16_t left, top, right, bottom;
};

// Group 1 (New, Open), 2 (Save), 3 (Analyze), 4 (Graph) or 5 (tools), and
// the 1-based position within the group.
int16_t tbButtonGroup(int16_t n);
int16_t tbButtonIndex(int16_t n);
// The button's face in toolbar client pixels.
TbRect tbButtonRect(int16_t n, bool wide);
// The first button, 1 to 26, whose face holds the point; 0 for none.
int16_t tbHitTest(int16_t x, int16_t y, bool wide);
bool tbIsButtonDisabledRule(int16_t n, uint16_t state);
// Whether the button's icon comes from the enabled row of its strip.
bool tbIconRowEnabled(int16_t n, uint16_t state);
// Top left of the icon on a face drawn up or down.
void tbIconOffset(int16_t n, bool wide, bool down, int16_t *dx, int16_t *dy);
const char *tbTooltipText(int16_t n);
// 0 for a text that names no button.
int16_t tbButtonOfTooltip(const char *text);
int16_t tbHelpStringId(int16_t n);
// The menu ID and item of a button 1 to 17; 0 for a tool.
int16_t tbMenuChoice(int16_t n, int16_t *item);
// Tool 1 to 9 of a button 18 to 26, else 0.
int16_t tbToolNumber(int16_t n);

// Which groups to redraw, bit (1 << group).
enum : uint16_t { tbRedrawGroups1to4 = 0x1E, tbRedrawSave = 0x04, tbRedrawTools = 0x20 };
// The state word after the shell reports tableState (menuTableState: 16
// for Save plus one of 4, 2, 8 or 1), and the groups whose look changed.
uint16_t tbSyncRule(uint16_t state, int32_t tableState, uint16_t *redraw);
