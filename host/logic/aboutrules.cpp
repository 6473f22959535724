// The About box's rules. See aboutrules.h.
#include "host/logic/aboutrules.h"

#include <cstring>

// Text scanning and arithmetic that keep no state; measuring, line output and the division come in
// as function pointers, so the caller decides how text is drawn and which division is tested.
int32_t aboutWrapText(const char *text, int32_t limit, AboutTextWidth width, void *ctx,
                      void (*line)(void *ctx, const char *start, int32_t n), void *lineCtx) {
    int32_t count = 0, len = int32_t(std::strlen(text)), start = 0;
    while (start < len) {
        while (start < len && text[start] == ' ') start++;
        if (start >= len) break;
        int32_t end = start, best = -1;
        while (end <= len) {
            if ((end == len || text[end] == ' ') && text[end - 1] != ' ') {
                // At 10 pixels a letter and a limit of 60, "aa bb cc" takes "aa bb" (50), stops at
                // 80 and leaves "cc" for the next line.
                if (width(ctx, text + start, end - start) < limit || best < 0) best = end;
                else break;
                if (width(ctx, text + start, end - start) >= limit) break;
            }
            end++;
        }
        line(lineCtx, text + start, best - start);
        count++;
        start = best;
    }
    return count;
}

int32_t aboutBalloonSplit(const char *text, int32_t length) {
    int32_t mid = length / 2;
    // In "Hello big world" (15) the search starts at 7 and finds the blank at 9.
    for (int32_t i = mid; i < length; i++)
        if (text[i] == ' ') return i;
    return mid;
}

uint32_t aboutFigureColor(int32_t r) {
    static const uint32_t colours[9] = {0x0000FF, 0x00FF00, 0x00FFFF, 0xFF00FF, 0x800080,
                                        0x000080, 0xFFFF00, 0x008000, 0xFF0000};
    // Only r = 32767 gives 9, which shares the last colour with 8.
    int32_t k = int32_t(double(r) / 32767.0 * 9.0);
    return k >= 0 && k < 8 ? colours[k] : colours[8];
}

bool aboutHasFdivFlaw(double (*divide)(double, double)) {
    double x = 4195835.0, y = 3145727.0;
    return x - divide(x, y) * y > 255.0;
}
