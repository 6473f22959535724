// Patterns, icons and marker shapes.
#include "display/marker.h"

#include <cstring>

#include "display/color.h"
#include "display/draw.h"
#include "kit/resource.h"
#include "shell/appstate.h"

// Draws small symbols into the current port: pen patterns, one-bit and colour icons, and marker
// shapes built from short pen strokes. A 16-bit row-state word drives the row markers: bits 4 to 7
// pick the shape, bits 8 to 14 the colour index and bit 0 the selected look, which markerOfSize
// turns into a small, medium or large drawing. Patterns and colour icons are fetched on first use
// and kept in file statics. Several calls reset the pen or leave colours changed, so a caller must
// set its own again afterwards.
static Pattern gPats[5];  // system list entries 4, 24, 3, 1, 20
static Boolean gPatsLoaded = 0;
static Pattern gRes21780, gRes24647;
static Boolean gRes21780Loaded = 0, gRes24647Loaded = 0;
static Boolean gLargeMarkers = 0;
static CIconHandle gStateIcons[3];

// Fills all five cached patterns on the first request, whichever one is asked for. The index is a
// position in gPats, 0 to 4, not a system list number: stored(1) gives list entry 24.
static const Pattern *stored(int i) {
    if (!gPatsLoaded) {
        static const int16_t kIndex[5] = {4, 24, 3, 1, 20};
        for (int k = 0; k < 5; k++) GetIndPattern(&gPats[k], 0, kIndex[k]);
        gPatsLoaded = 1;
    }
    return &gPats[i];
}

const Pattern *drawPattern4(void) { return stored(0); }
const Pattern *drawPattern24(void) { return stored(1); }
const Pattern *drawPattern3(void) { return stored(2); }
const Pattern *drawPattern1(void) { return stored(3); }
const Pattern *drawPattern20(void) { return stored(4); }
void drawPenPat4(void) { PenPat(drawPattern4()); }
void drawPenPat24(void) { PenPat(drawPattern24()); }
void drawPenPat3(void) { PenPat(drawPattern3()); }
void drawPenPat1(void) { PenPat(drawPattern1()); }
void drawPenPat20(void) { PenPat(drawPattern20()); }

// The pattern is zeroed before the lookup and marked loaded even when GetPattern fails, so a
// missing resource gives an all-zero pattern and is not looked up again.
static void resPattern(int16_t id, Pattern *p, Boolean *loaded) {
    if (!*loaded) {
        std::memset(p, 0, sizeof *p);
        if (PatHandle h = GetPattern(id)) std::memcpy(p, *h, 8);
        *loaded = 1;
    }
    PenPat(p);
}

void drawPenPatRes21780(void) { resPattern(21780, &gRes21780, &gRes21780Loaded); }
void drawPenPatRes24647(void) { resPattern(24647, &gRes24647, &gRes24647Loaded); }

// A colour port keeps its pen pattern and gets foreground index 0 or 1; other ports show the code
// by pattern alone. Code 2 differs from the other nonzero codes only on the latter.
void drawSetPenPatByCode(int16_t code) {
    GrafPtr port;
    GetPort(&port);
    if (!IsColorPort(port)) {
        if (code == 0) drawPenPat1();
        else if (code == 2) drawPenPat24();
        else drawPenPat4();
        return;
    }
    clrSetFore(code != 0 ? 1 : 0);
}

void drawSetHiliteFlag(Boolean on) {
    uint8_t m = LMGetHiliteMode();
    // Bit 6 carries the flag. Bit 7 is cleared either way, which makes Color QuickDraw use the
    // highlight colour for the next inversion. From 0x80, on gives 0x40 and off gives 0.
    m = uint8_t(on ? m | 0x40 : m & ~0x40);
    LMSetHiliteMode(uint8_t(m & ~0x80));
}

// ---- icons -----------------------------------------------------------------------------

void drawSicn(int16_t h, int16_t v, int16_t resId, int16_t item, int16_t mode) {
    // Zero picks the default list, and a negative id reads list -resId but copies only the top
    // left 11 by 11 pixels: -257 means list 257, cropped.
    int16_t id = resId == 0 ? int16_t(drawSicnDefault) : resId < 0 ? int16_t(-resId) : resId;
    int16_t size = resId < 0 ? 11 : 16;
    Handle res = GetResource(kitFourCC("SICN"), id);
    if (!res || !*res || item < 0) return;
    // Each item takes 32 bytes, 16 rows of 2, so item 3 needs a list of at least 128 bytes.
    if ((int32_t(item) + 1) * 32 > GetHandleSize(res)) return;  // the item is past the list
    // baseAddr points straight into the relocatable block, so the handle stays locked until
    // CopyBits is done.
    HLock(res);
    BitMap src;
    src.baseAddr = *res + int32_t(item) * 32;
    src.rowBytes = 2;
    src.bounds = Rect{0, 0, 16, 16};
    Rect from = {0, 0, size, size};
    Rect to = {v, h, int16_t(v + size), int16_t(h + size)};
    GrafPtr port;
    GetPort(&port);
    CopyBits(&src, GetPortBitMapForCopyBits(reinterpret_cast<CGrafPtr>(port)), &from, &to, mode, nullptr);
    HUnlock(res);
}

void drawSicnAt(Point p, int16_t resId, int16_t item, Boolean invert) {
    drawSicn(p.h, p.v, resId, item, invert ? notSrcCopy : srcCopy);
}

void drawSicnState(Point p, int16_t resId, int16_t item, int16_t look) {
    drawSicn(p.h, p.v, resId, item, look == 1 ? notSrcCopy : srcCopy);
    // Look 2 dims the icon: patBic clears the pixels where pattern 4 is black and leaves the
    // others.
    if (look == 2) {
        PenMode(patBic);
        drawPenPat4();
        Rect r = {p.v, p.h, int16_t(p.v + 16), int16_t(p.h + 16)};
        PaintRect(&r);
        PenNormal();
    }
}

// States other than 0 and 1 all become 2. A colour port uses icons 128 to 130, cached once loaded;
// if a load fails nothing is drawn and the next call tries again. Other ports draw item 0 of the
// default list with k as its look.
void drawStateIcon(Point p, int16_t state) {
    int k = state == 0 ? 0 : state == 1 ? 1 : 2;
    GrafPtr port;
    GetPort(&port);
    if (IsColorPort(port)) {
        if (!gStateIcons[k]) gStateIcons[k] = GetCIcon(int16_t(128 + k));
        if (!gStateIcons[k]) return;
        Rect r = {p.v, p.h, int16_t(p.v + 15), int16_t(p.h + 14)};
        PlotCIcon(&r, gStateIcons[k]);
        return;
    }
    drawSicnState(p, 0, 0, int16_t(k));
}

// ---- markers ---------------------------------------------------------------------------

namespace {
// Offsets count from the marker centre. M jumps to an absolute offset, while L and m go on from
// where the pen stands, so the order of strokes matters. R takes left, top, right, bottom: around
// h 100, v 50, R(-5, -5, 5, 5) gives top 45, left 95, bottom 55, right 105.
struct Pen {
    int16_t h, v;
    void M(int x, int y) const { MoveT(int16_t(h + x), int16_t(v + y)); }
    static void L(int dx, int dy) { Line(int16_t(dx), int16_t(dy)); }
    static void m(int dx, int dy) { Move(int16_t(dx), int16_t(dy)); }
    Rect R(int l, int t, int r, int b) const {
        return Rect{int16_t(v + t), int16_t(h + l), int16_t(v + b), int16_t(h + r)};
    }
};
}  // namespace

// A picture gets one filled rectangle instead of several strokes. Size must be 0 to 2, since it
// indexes the table.
static void dot(const Pen &p, int size) {
    if (drawToPicture()) {
        static const int8_t k[3][4] = {{0, 0, 2, 2}, {-1, -1, 2, 2}, {-2, -2, 3, 3}};
        Rect r = p.R(k[size][0], k[size][1], k[size][2], k[size][3]);
        PaintRect(&r);
        return;
    }
    switch (size) {
        case 0: p.M(0, 0), Pen::L(0, 1), Pen::L(1, 0), Pen::L(0, -1); break;
        case 1:
            for (int y = -1; y <= 1; y++) p.M(-1, y), Pen::L(2, 0);
            break;
        default: p.M(-2, -2), Pen::L(0, 5), Pen::L(5, 0), Pen::L(0, -5), Pen::L(-5, 0); break;
    }
}

static void circle(const Pen &p, int size) {
    Rect r = p.R(-5, -5, 5, 5);
    FrameOval(&r);
    dot(p, size);
}

// Shapes outside 1 to 9 fall to the plain dot. Shape 1 shows how strokes chain: right from (-1, 0)
// to (1, 0), a move to (0, -1), then down to (0, 1).
void drawMarkerSmall(Point pt, int16_t shape) {
    Pen p{pt.h, pt.v};
    Rect r;
    switch (shape) {
        case 1: p.M(-1, 0), Pen::L(2, 0), Pen::m(-1, -1), Pen::L(0, 2); break;
        case 2: p.M(-1, -1), Pen::L(2, 2), Pen::m(0, -2), Pen::L(-2, 2); break;
        case 3: r = p.R(-1, -1, 2, 2), FrameRec(&r); break;
        case 4: p.M(-1, 0), Pen::L(1, -1), Pen::L(1, 1), Pen::L(-1, 1), Pen::L(-1, -1); break;
        case 5: p.M(0, -1), Pen::L(-2, 2), Pen::L(4, 0), Pen::L(-2, -2), Pen::L(0, 2); break;
        case 6: p.M(-1, -1), Pen::L(1, 1), Pen::L(1, -1), Pen::m(-1, 1), Pen::L(0, 1); break;
        case 7: p.M(-1, -1), Pen::L(2, 0), Pen::L(-2, 2), Pen::L(2, 0); break;
        case 8: p.M(0, 0), Pen::L(0, 0); break;
        case 9: circle(p, 0); break;
        default: dot(p, 0); break;
    }
}

// Lines are thickened by repeating strokes one pixel apart, as in the two bars each way of shape
// 1. The closing PenNormal drops the caller's pen size, mode and pattern.
void drawMarkerMedium(Point pt, int16_t shape) {
    Pen p{pt.h, pt.v};
    PenSize(1, 1);
    switch (shape) {
        case 1:
            p.M(-2, 0), Pen::L(5, 0), p.M(-2, 1), Pen::L(5, 0), p.M(0, -2), Pen::L(0, 5), p.M(1, -2), Pen::L(0, 5);
            break;
        case 2:
            p.M(-2, -2), Pen::L(4, 4), p.M(-1, -2), Pen::L(4, 4), p.M(2, -2), Pen::L(-4, 4), p.M(3, -2), Pen::L(-4, 4);
            break;
        case 3:
            p.M(-2, -2), Pen::L(5, 0), Pen::L(0, 5), Pen::L(-5, 0), Pen::L(0, -5);
            p.M(-1, -1), Pen::L(3, 0), Pen::L(0, 3), Pen::L(-3, 0), Pen::L(0, -3);
            break;
        case 4:
            p.M(0, -2), Pen::L(2, 2), Pen::L(-2, 2), Pen::L(-2, -2), Pen::L(2, -2);
            p.M(0, -1), Pen::L(1, 1), Pen::L(-1, 1), Pen::L(-1, -1), Pen::L(1, -1), Pen::L(0, 2);
            break;
        case 5:
            p.M(0, -2), Pen::L(-3, 3), Pen::L(6, 0), Pen::L(-3, -3), p.M(0, -2), Pen::L(0, 3), p.M(-1, 0), Pen::L(2, 0);
            break;
        case 6:
            p.M(-2, -2), Pen::L(2, 2), p.M(-1, -2), Pen::L(2, 2), p.M(2, -2), Pen::L(-2, 2), p.M(3, -2), Pen::L(-2, 2);
            p.M(0, 0), Pen::L(0, 2), p.M(1, 0), Pen::L(0, 2);
            break;
        case 7:
            p.M(-2, -2), Pen::L(4, 0), p.M(-2, -1), Pen::L(4, 0), p.M(2, -2), Pen::L(-4, 4), p.M(2, -1), Pen::L(-3, 3);
            p.M(-2, 2), Pen::L(4, 0), p.M(-2, 3), Pen::L(4, 0);
            break;
        case 8: p.M(0, 0), Pen::L(1, 0), p.M(0, 1), Pen::L(1, 0); break;
        case 9: circle(p, 1); break;
        default: dot(p, 1); break;
    }
    PenNormal();
}

void drawMarkerLarge(Point pt, int16_t shape) {
    Pen p{pt.h, pt.v};
    Rect r;
    switch (shape) {
        case 1: p.M(-4, -2), Pen::L(6, 0), Pen::m(-3, -3), Pen::L(0, 6); break;
        case 2: p.M(-4, -4), Pen::L(6, 6), Pen::m(0, -6), Pen::L(-6, 6); break;
        case 3: r = p.R(-4, -4, 4, 4), FrameRec(&r); break;
        case 4: p.M(-4, -2), Pen::L(3, -3), Pen::L(3, 3), Pen::L(-3, 3), Pen::L(-3, -3); break;
        case 5: p.M(-2, -4), Pen::L(-3, 6), Pen::L(6, 0), Pen::L(-3, -6); break;
        case 6: p.M(-4, -4), Pen::L(3, 3), Pen::L(3, -3), Pen::m(-3, 3), Pen::L(0, 3); break;
        case 7: p.M(-4, -4), Pen::L(6, 0), Pen::L(-6, 6), Pen::L(6, 0); break;
        case 8: p.M(0, 0), Pen::L(0, 3), Pen::L(3, 0), Pen::L(0, -3), Pen::L(-3, 0); break;
        case 9: circle(p, 2); break;
        default: dot(p, 2); break;
    }
    PenNormal();
}

void drawSetLargeMarkers(Boolean on) { gLargeMarkers = on; }

static void markerOfSize(Point p, uint16_t w, Boolean selected) {
    int16_t shape = int16_t((w >> 4) & 0xF);
    // Selection raises the size one step and so does the large setting: neither gives 0, one of
    // them 1, both 2.
    int size = gLargeMarkers ? (selected ? 2 : 1) : (selected ? 1 : 0);
    if (size == 0) drawMarkerSmall(p, shape);
    else if (size == 1) drawMarkerMedium(p, shape);
    else drawMarkerLarge(p, shape);
}

// Bit 2 suppresses the marker. For 0x0531 the colour index is 5, the shape 3 and the selected size
// is used. The foreground stays at that colour on return.
void drawRowMarker(Point p, uint16_t w) {
    if (w & 0x0004) return;
    clrSetFore((w >> 8) & 0x7F);
    markerOfSize(p, w, (w & 1) != 0);
}

void drawRowMarkerAlt(Point p, uint16_t w) {
    if (w & 0x0004) return;
    clrSetFore(2);
    markerOfSize(p, w, (w & 1) != 0);
    clrSetFore(0);
}

// Bit 2 does not hide the marker here as it does in drawRowMarker; it adds an icon further right.
void drawRowStateCell(const Rect *cell, uint16_t w, Boolean force, Boolean inverted) {
    if (!force && !w) return;
    Rect r = *cell;
    r.top++;
    if (!inverted && (w & 1)) {
        InvertRec(&r);
        // From here on the flag means the cell is dark, whether the caller or this call inverted
        // it.
        inverted = 1;
    }
    // The marker sits a fifth of the way in: a cell with top 10, left 0, bottom 30, right 100 puts
    // it at h 20, v 20, and the icons start at h 25, 40 and 60.
    Point mp = {int16_t((r.top + r.bottom) / 2), int16_t(r.left + (r.right - r.left) / 5)};
    if (inverted) clrSetBlackBack();
    else clrSetWhiteBack();
    // The mask covers the shape and colour bits; force draws a marker even when both are zero.
    if (force || (w & 0x7FF0)) {
        clrSetFore((w >> 8) & 0x7F);
        markerOfSize(mp, w, 1);
    }
    int16_t top = int16_t(mp.v - 7);
    if (w & 0x0008) {
        drawSicn(int16_t(mp.h + 5), top, drawSicnRowState, 0, srcCopy);
        clrSetWhiteBack();
        clrSetForeDefault();
    }
    if (w & 0x0002) drawSicn(int16_t(mp.h + 20), top, drawSicnRowState, 1, inverted ? notSrcCopy : srcCopy);
    if (w & 0x0004) drawSicn(int16_t(mp.h + 40), top, drawSicnRowState, 3, inverted ? notSrcCopy : srcCopy);
    // A dark cell must not leave its black paper for the next erase.
    clrSetWhiteBack();
    clrSetForeDefault();
    PenNormal();
}
