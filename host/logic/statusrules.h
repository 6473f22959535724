// Rules of the status bar: which panes fit, where they stand, which part of
// the clock a tick repaints, and which help string a menu item shows.
#pragma once
#include <cstdint>

struct SbLayout {
    int16_t mode;          // 3 message+memory+clock, 2 message+memory, 1 message, 0 none
    int32_t messageRight;  // right edge of the message pane (modes 1-3)
    int32_t memLeft, memRight;
    int32_t clockLeft, clockRight;
};

// left/right: the bar's client edges; paneWidth: sbPaneWidth; messageWidth:
// the measured message text width (raised to at least 100 here).
void sbComputeLayout(int32_t left, int32_t right, int32_t paneWidth, int32_t messageWidth, SbLayout *out);

// Help tables of the menu bar: 0 File ... 9 Help, 10-14 sub-menus.
enum : int16_t { sbNoTable = -1 };
// The help table of a top-level menu at bar position pos; barCount is the
// number of bar items (11 when a maximised child adds its system menu).
int16_t sbTableForBarPosition(int32_t pos, int32_t barCount);
// The table of the sub-menu at position p of table, or sbNoTable.
int16_t sbSubTableFor(int16_t table, int32_t p);

struct SbHelpQuery {
    int16_t table;
    int32_t position;
    int16_t fileFixedItems;  // hostFileMenuFixedItems
    bool win32s;
    bool debugMenu;  // the Help menu carries the debug items
};
// The string number to load, or -1 for an empty text; *appendTitle is set
// when the Window menu entry's text follows the string.
int32_t sbHelpStringNumber(const SbHelpQuery *q, bool *appendTitle);
// Copies text into out without its first '&'.
void hostStripMnemonic(const char *text, char *out, int32_t outSize);

// What a clock repaint clears: the whole clock text, the text after its
// first ':' (the minute changed) or after its second (the second changed).
enum : int16_t { sbClockNothing = -1, sbClockAll = 0, sbClockFromMinute = 1, sbClockFromSecond = 2 };
struct SbClockShown {
    int32_t hour, minute, second;
};
// Updates *shown to what will be drawn.
int16_t sbClockRepaintPart(SbClockShown *shown, int32_t hour, int32_t minute, int32_t second, bool clockOnly,
                           bool showSeconds);
