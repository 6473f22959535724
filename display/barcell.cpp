// Bar cells: the bars beside correlation and rank tables. The scale line
// takes the first text line of the cell so that each bar stands level with
// its value in the table's following lines.
#include "display/barcell.h"

#include <cmath>
#include <cstring>

#include "display/color.h"
#include "display/dspoutline.h"
#include "display/dsptext.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "kit/text.h"

static int16_t lineHeight(void) {
    FontInfo fi;
    dspStyleFontInfo(dspStyleText, &fi);
    int16_t h = int16_t(fi.ascent + fi.descent + fi.leading);
    return h > 0 ? h : 12;
}

// The scale stands inset from the cell's sides so its end labels stay inside.
enum : int16_t { barInset = 12 };

static int16_t xAt(const Rect *r, double fraction) {
    int16_t left = int16_t(r->left + barInset), width = int16_t(r->right - r->left - 2 * barInset);
    return int16_t(left + std::lround(fraction * width));
}

static void drawScale(const Rect *r, const DspBarCell *b, int16_t base) {
    int32_t steps = b->centred ? 10 : 5;
    MoveT(xAt(r, 0), base);
    LineT(xAt(r, 1), base);
    for (int32_t k = 0; k <= steps; k++) {
        int16_t x = xAt(r, double(k) / steps);
        MoveT(x, base);
        LineT(x, int16_t(base - 3));
        if (!b->centred || k % 2 != 0) continue;
        // Every tenth has its tick; the labels every fifth keep the scale legible.
        double v = b->origin + b->span * k / steps;
        Str255 s;
        numFormatDouble(s, std::fabs(v) < 1e-12 ? 0.0 : v, 4, 1);
        pstrTrim(s);
        int16_t w = StringWidth(s);
        MoveT(int16_t(x - w / 2), int16_t(base - 4));
        DrawString(s);
    }
}

void dspBarCellDraw(const Rect *r, const DspBarCell *b) {
    if (!r || !b || b->count < 0 || !(b->span > 0)) return;
    int16_t lh = lineHeight();
    drawScale(r, b, int16_t(r->top + lh - 1));
    double zero = b->centred ? (0.0 - b->origin) / b->span : 0.0;
    double running = 0;
    Point last = {0, 0};
    bool haveLast = false;
    for (int32_t i = 0; i < b->count; i++) {
        double v = b->values ? b->values[i] : numMissingValue();
        int16_t top = int16_t(r->top + lh * (i + 1) + 2), bottom = int16_t(r->top + lh * (i + 2) - 2);
        if (numIsMissing(v)) continue;
        double f = std::fabs(v - b->origin) / b->span;
        if (f > 1.1) f = 1.1;
        Rect bar;
        if (b->centred) {
            double at = (v - b->origin) / b->span;
            if (at > 1.1) at = 1.1;
            if (at < -0.1) at = -0.1;
            int16_t a = xAt(r, zero), e = xAt(r, at);
            bar = Rect{top, a < e ? a : e, bottom, int16_t(a < e ? e : a + 1)};
            if (bar.right == bar.left) bar.right++;
        } else {
            bar = Rect{top, xAt(r, 0), bottom, xAt(r, f)};
        }
        clrSetForeDefault();
        FrameRect(&bar);
        if (b->cumulative) {
            running += f;
            Point p = {int16_t((top + bottom) / 2), xAt(r, running > 1.1 ? 1.1 : running)};
            if (haveLast) {
                MoveT(last.h, last.v);
                LineT(p.h, p.v);
            }
            last = p, haveLast = true;
        }
    }
}

static void drawGlue(const Rect *r, int32_t low, int32_t high) {
    uintptr_t p = uintptr_t(uint32_t(low)) | (uintptr_t(uint32_t(high)) << 16 << 16);
    dspBarCellDraw(r, reinterpret_cast<const DspBarCell *>(p));
}

DspNode *dspNewBarCellLeaf(Point size, const DspBarCell *bars) {
    // The leaf keeps two 32-bit values: the record's address goes in halves.
    uintptr_t p = reinterpret_cast<uintptr_t>(bars);
    int32_t low = int32_t(uint32_t(p & 0xFFFFFFFFu)), high = int32_t(uint32_t((uint64_t(p) >> 32) & 0xFFFFFFFFu));
    return dspNewButtonLeaf(size, low, high, drawGlue, nullptr);
}
