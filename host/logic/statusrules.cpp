// Rules of the status bar, kept apart from the drawing so both builds test them.
#include "host/logic/statusrules.h"

#include <cstring>

// The fullest mode that fits wins, tested from 3 downwards; the tests are strict, so a bar exactly
// as wide as the sum drops a mode. Panes are placed from the right edge inwards with gaps of 5:
// left 0, right 500, w 100 and m 100 give 330 < 500, so mode 3 with messageRight 285, memory 290
// to 390 and clock 395 to 495. Edges a mode does not set stay 0.
void sbComputeLayout(int32_t left, int32_t right, int32_t w, int32_t m, SbLayout *out) {
    int32_t width = right - left;
    if (m < 100) m = 100;
    std::memset(out, 0, sizeof *out);
    if (2 * w + m + 30 < width) out->mode = 3;
    else if (m + w + 25 < width) out->mode = 2;
    else if (m + 20 < width) out->mode = 1;
    else out->mode = 0;
    switch (out->mode) {
        case 3:
            out->messageRight = right - 5 - w - 5 - w - 5;
            out->memLeft = right - 10 - 2 * w;
            out->memRight = right - 10 - w;
            out->clockLeft = right - 5 - w;
            out->clockRight = right - 5;
            break;
        case 2:
            out->messageRight = right - 5 - w - 5;
            out->memLeft = right - 5 - w;
            out->memRight = right - 5;
            break;
        case 1: out->messageRight = right - 5; break;
        default: break;
    }
}

int16_t sbTableForBarPosition(int32_t pos, int32_t barCount) {
    // A count other than 10 is taken as one extra item in front, so position 0 becomes -1 and has
    // no table.
    int32_t table = barCount == 10 ? pos : pos - 1;
    if (table < 0 || table > 9) return sbNoTable;
    return int16_t(table);
}

int16_t sbSubTableFor(int16_t table, int32_t p) {
    if (table == 0) return 10;
    if (table == 1) return 11;
    if (table == 3) {
        if (p == 3) return 12;
        if (p == 4) return 13;
        if (p == 6) return 14;
    }
    return sbNoTable;
}

// The -1 of table 7 is not used: sbHelpStringNumber returns before the lookup.
static const int32_t sbTableBase[15] = {5000, 5100, 5200, 5300, 5400, 5500, 5600, -1,
                                        5800, 5900, 5920, 5940, 5950, 5960, 5930};

int32_t sbHelpStringNumber(const SbHelpQuery *q, bool *appendTitle) {
    *appendTitle = false;
    int32_t p = q->position;
    if (q->table < 0 || q->table > 14 || p < 0) return -1;
    switch (q->table) {
        case 0:
            // Positions past the fixed items share string 5017, whatever their number.
            if (p > q->fileFixedItems - 1) p = 17;
            else if (q->win32s && p == q->fileFixedItems - 1) p = 15;
            break;
        case 7: return -1;
        case 8:
            if (p > 14) {
                p = 15;
                *appendTitle = true;
            }
            break;
        case 9:
            // The first nine positions then have no string, and position 9 gives 5900.
            if (q->debugMenu) p -= 9;
            if (p < 0) return -1;
            break;
        default: break;
    }
    return sbTableBase[q->table] + p;
}

void hostStripMnemonic(const char *text, char *out, int32_t outSize) {
    if (outSize <= 0) return;
    int32_t o = 0;
    bool stripped = false;
    // One byte is kept for the closing NUL, so longer text is cut. Only the first '&' is dropped:
    // "a&&b" gives "a&b".
    for (const char *s = text; *s && o < outSize - 1; s++) {
        if (*s == '&' && !stripped) {
            stripped = true;
            continue;
        }
        out[o++] = *s;
    }
    out[o] = 0;
}

int16_t sbClockRepaintPart(SbClockShown *shown, int32_t hour, int32_t minute, int32_t second, bool clockOnly,
                           bool showSeconds) {
    int16_t part;
    if (hour != shown->hour || !clockOnly) {
        shown->hour = hour;
        shown->minute = minute;
        part = sbClockAll;
    } else if (minute != shown->minute) {
        shown->minute = minute;
        part = sbClockFromMinute;
    } else {
        // Leaving early keeps shown->second at the value last recorded for a repaint.
        if (!showSeconds || second == shown->second) return sbClockNothing;
        part = sbClockFromSecond;
    }
    shown->second = second;
    return part;
}
