// Bit transfer: CopyBits with scaling, masks and transfer modes between
// 1-bit bitmaps and 32-bit pixel maps, CopyMask, ScrollRect and single
// pixels.
#include <algorithm>
#include <cstring>

#include "qd_internal.h"

// Surfaces are matched by the address of their pixels alone; two without pixels never match.
static bool sameSurface(const QDSurface &a, const QDSurface &b) { return a.base && a.base == b.base; }

// A copy of the source pixels, so overlapping copies read what was there.
struct SrcCopy {
    // The surface's base points into the bytes beside it. Moving the struct hands the same buffer
    // on, but copying it would leave the base pointing into the other struct's vector.
    QDSurface s;
    std::vector<uint8_t> bytes;
};
// Takes every row of the surface, not just the part to be copied, so the bounds and coordinates of
// the source hold for the copy unchanged.
static SrcCopy snapshot(const QDSurface &src) {
    SrcCopy c;
    c.s = src;
    int32_t h = src.bounds.bottom - src.bounds.top;
    c.bytes.assign(src.base, src.base + size_t(std::max(0, h)) * src.rowBytes);
    c.s.base = c.bytes.data();
    return c;
}

// A point outside the bounds reads as clear. The leftmost pixel is the high bit: with bx = 10 it
// is byte 1, shifted right by 7 - 2 = 5.
static bool srcBit(const QDSurface &s, int32_t x, int32_t y) {
    int32_t bx = x - s.bounds.left, by = y - s.bounds.top;
    if (bx < 0 || by < 0 || x >= s.bounds.right || y >= s.bounds.bottom) return false;
    return (s.base[size_t(by) * s.rowBytes + size_t(bx >> 3)] >> (7 - (bx & 7))) & 1;
}

// Whether a third or more of the source block [x0, x1) x [y0, y1) is set:
// a 1-bit image shrunk (text drawn large for a picture, shown at screen
// size) keeps its strokes, where the nearest bit would drop most of them,
// and its counters open, where any set bit would fill them.
static bool srcBlockBit(const QDSurface &s, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    int32_t on = 0;
    for (int32_t y = y0; y < y1; y++)
        for (int32_t x = x0; x < x1; x++) on += srcBit(s, x, y);
    // Compared without division: a 2 x 2 block needs two set bits (2 * 3 >= 4, while 1 * 3 is too
    // few), a 3 x 3 block needs three.
    return on * 3 >= (x1 - x0) * (y1 - y0);
}

// Copies srcRect of src onto dstRect of dst through the spans of `area`
// (destination coordinates), scaling by nearest pixel (a 1-bit source
// shrunk by its blocks).
static void transfer(GrafPtr port, const QDSurface &src, const QDSurface &dst, const Rect &sr, const Rect &dr, int mode,
                     const QDSpans &area, const QDSurface *mask, const Rect *mr) {
    // Both rectangles must have a width and a height, since dw and dh are divisors; copyCore turns
    // empty ones away. A mask must come with its rectangle, as mr is read whenever mask is set.
    QDInk ink = qdInkFor(port, mode);
    int32_t sw = sr.right - sr.left, sh = sr.bottom - sr.top, dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    int32_t mw = mr ? mr->right - mr->left : 0, mh = mr ? mr->bottom - mr->top : 0;
    bool shrunk = sw > dw || sh > dh;
    for (const QDBand &bd : area.bands)
        for (int32_t y = bd.top; y < bd.bottom; y++) {
            // The area lies within dr, so the offset is never negative and the result stays inside
            // sr: 10 rows shown in 4 read rows 0, 2, 5 and 7. The product is 64-bit because two
            // 16-bit extents can overflow 32 bits.
            int32_t sy = sr.top + int32_t(int64_t(y - dr.top) * sh / dh);
            int32_t my = mr ? mr->top + int32_t(int64_t(y - dr.top) * mh / dh) : 0;
            for (size_t i = 0; i + 1 < bd.xs.size(); i += 2)
                for (int32_t x = bd.xs[i]; x < bd.xs[i + 1]; x++) {
                    int32_t sx = sr.left + int32_t(int64_t(x - dr.left) * sw / dw);
                    if (mask) {
                        int32_t mx = mr->left + int32_t(int64_t(x - dr.left) * mw / dw);
                        // A 1-bit mask lets a pixel through where it is set, a deeper one wherever
                        // it isn't white; there is no partial blending.
                        bool on = mask->depth == 1 ? srcBit(*mask, mx, my) : (qdGetPixel(*mask, mx, my) != 0xFFFFFF);
                        if (!on) continue;
                    }
                    // The destination is read first because a mode may combine with it; w comes
                    // back telling whether the pixel is to be written at all.
                    uint32_t d = qdGetPixel(dst, x, y), v;
                    bool w;
                    if (src.depth == 1 && shrunk) {
                        // The block ends where the next pixel's begins: shrinking 10 to 4, pixel 1
                        // covers source columns 2 to 4. It is at least one bit wide and high, for
                        // the case where only the other direction shrinks.
                        int32_t sx1 = sr.left + int32_t(int64_t(x + 1 - dr.left) * sw / dw);
                        int32_t sy1 = sr.top + int32_t(int64_t(y + 1 - dr.top) * sh / dh);
                        bool on = srcBlockBit(src, sx, sx1 > sx ? sx1 : sx + 1, sy, sy1 > sy ? sy1 : sy + 1);
                        v = qdApplyBit(ink, on, d, &w);
                    } else if (src.depth == 1) v = qdApplyBit(ink, srcBit(src, sx, sy), d, &w);
                    else v = qdApplySrc(ink, qdGetPixel(src, sx, sy), d, &w);
                    if (w) qdPutPixel(dst, x, y, v);
                }
        }
}

static void copyCore(const BitMap *srcBits, const BitMap *maskBits, const BitMap *dstBits, const Rect *srcRect,
                     const Rect *maskRect, const Rect *dstRect, int16_t mode, RgnHandle maskRgn) {
    QDSurface src, dst, mask;
    if (!srcRect || !dstRect || !qdSurfaceOfBits(srcBits, &src) || !qdSurfaceOfBits(dstBits, &dst)) return;
    if (EmptyRect(srcRect) || EmptyRect(dstRect) || !src.base) return;
    GrafPtr port = qdPort();
    QDSurface portS;
    // The destination counts as the current port when it shares its pixels. Only then do the
    // port's clip, its pen visibility and the change notice apply.
    bool toPort = qdPortSurface(port, &portS) && sameSurface(portS, dst);
    // Comes before the checks on pixels and pen visibility, so qdPicBits gets the copy even when
    // nothing will be drawn.
    if (toPort) qdPicBits(port, src, *srcRect, *dstRect, mode, maskRgn);
    if (!dst.base || (toPort && port->pnVis < 0)) return;
    QDSpans area = qdRectSpans(dstRect->left, dstRect->top, dstRect->right, dstRect->bottom);
    // Keeps transfer from writing outside the destination's buffer when dstRect reaches past it.
    area = qdCombine(area, qdRectSpans(dst.bounds.left, dst.bounds.top, dst.bounds.right, dst.bounds.bottom), qdSect);
    if (maskRgn) area = qdCombine(area, qdRgnSpans(maskRgn), qdSect);
    if (toPort) area = qdCombine(area, qdPortClip(port), qdSect);
    if (area.empty()) return;
    SrcCopy copy;
    const QDSurface *s = &src;
    // Within one buffer an earlier write could change a pixel still to be read. The copy takes the
    // whole buffer, so it is made only in this case.
    if (sameSurface(src, dst)) {
        copy = snapshot(src);
        s = &copy.s;
    }
    // If the mask, its rectangle or its pixels are absent, the copy goes ahead unmasked.
    bool haveMask = maskBits && maskRect && qdSurfaceOfBits(maskBits, &mask) && mask.base;
    transfer(port, *s, dst, *srcRect, *dstRect, (mode & 0x3F) ? int(mode) : int(srcCopy), area,
             haveMask ? &mask : nullptr, haveMask ? maskRect : nullptr);
    if (toPort) {
        int32_t l, t, r, b;
        area.bbox(&l, &t, &r, &b);
        qdNotifyChanged(port, l, t, r, b);
    }
}

// The dither flag is cleared, so only the remaining bits choose the transfer mode.
void CopyBits(const BitMap *srcBits, const BitMap *dstBits, const Rect *srcRect, const Rect *dstRect, int16_t mode,
              RgnHandle maskRgn) {
    copyCore(srcBits, nullptr, dstBits, srcRect, nullptr, dstRect, int16_t(mode & ~ditherCopy), maskRgn);
}

// Takes no region of its own, but drawing to the current port is still held to the port's clip.
void CopyMask(const BitMap *srcBits, const BitMap *maskBits, const BitMap *dstBits, const Rect *srcRect,
              const Rect *maskRect, const Rect *dstRect) {
    copyCore(srcBits, maskBits, dstBits, srcRect, maskRect, dstRect, srcCopy, nullptr);
}

void CopyDeepMask(const BitMap *srcBits, const BitMap *maskBits, const BitMap *dstBits, const Rect *srcRect,
                  const Rect *maskRect, const Rect *dstRect, int16_t mode, RgnHandle maskRgn) {
    copyCore(srcBits, maskBits, dstBits, srcRect, maskRect, dstRect, int16_t(mode & ~ditherCopy), maskRgn);
}

// Points at the port's own field, not a copy, so it is good only as long as the port is.
const BitMap *GetPortBitMapForCopyBits(CGrafPtr port) { return &reinterpret_cast<GrafPtr>(port)->portBits; }

// Shifts the pixels of r (within the port's clip) by (dh, dv); what the
// shift uncovers is erased and becomes the update region.
void ScrollRect(const Rect *r, int16_t dh, int16_t dv, RgnHandle updateRgn) {
    GrafPtr port = qdPort();
    if (!r) return;
    QDSpans area = qdCombine(qdRectSpans(r->left, r->top, r->right, r->bottom), qdPortClip(port), qdSect);
    QDSpans moved = area;
    // What can be moved is the area shifted and cut by itself, so each pixel's source is also in
    // the area. For columns 0 to 100 shifted by 10, columns 10 to 100 are moved and 0 to 10
    // uncovered.
    moved.offset(dh, dv);
    moved = qdCombine(moved, area, qdSect);
    QDSpans uncovered = qdCombine(area, moved, qdDiff);
    QDSurface s;
    if (qdPortSurface(port, &s) && s.base && !moved.empty()) {
        SrcCopy copy = snapshot(s);
        for (const QDBand &bd : moved.bands)
            for (int32_t y = bd.top; y < bd.bottom; y++)
                for (size_t i = 0; i + 1 < bd.xs.size(); i += 2) {
                    int32_t x = bd.xs[i], end = bd.xs[i + 1];
                    // A 32-bit run whose source and destination lie in the
                    // buffer goes a row at a time: scrolling a large window
                    // a pixel at a time took most of its redraw.
                    int32_t from = std::max({x, int32_t(s.bounds.left), s.bounds.left + int32_t(dh)});
                    // Keeps both x and x - dh inside the buffer: with bounds 0 to 200, a shift of
                    // 10 starts the run no earlier than 10, and a shift of -10 ends it by 190.
                    int32_t to = std::min({end, int32_t(s.bounds.right), s.bounds.right + int32_t(dh)});
                    bool rows = s.depth == 32 && y >= s.bounds.top && y < s.bounds.bottom && y - dv >= s.bounds.top &&
                                y - dv < s.bounds.bottom && from < to;
                    // Does the whole run when the fast path can't be used, otherwise just the
                    // pixels left of it; the loop after the fast path does those on the right.
                    for (; x < (rows ? from : end); x++) qdPutPixel(s, x, y, qdGetPixel(copy.s, x - dh, y - dv));
                    if (!rows) continue;
                    uint32_t *d = reinterpret_cast<uint32_t *>(s.base + size_t(y - s.bounds.top) * s.rowBytes) + (from - s.bounds.left);
                    const uint32_t *c = reinterpret_cast<const uint32_t *>(copy.s.base + size_t(y - dv - s.bounds.top) * s.rowBytes) +
                                        (from - dh - s.bounds.left);
                    for (int32_t k = 0; k < to - from; k++) d[k] = c[k] & 0xFFFFFF;
                    for (x = to; x < end; x++) qdPutPixel(s, x, y, qdGetPixel(copy.s, x - dh, y - dv));
                }
        int32_t l, t, rr, b;
        moved.bbox(&l, &t, &rr, &b);
        qdNotifyChanged(port, l, t, rr, b);
    }
    // Also reached when nothing could be moved: a shift larger than the area leaves all of it
    // uncovered.
    qdFillShape(port, uncovered, port->bkPat, patCopy);
    if (updateRgn) qdSetRgnSpans(updateRgn, uncovered);
}

// True only for pure black; any other colour, or a port without pixels, gives false.
bool GetPixel(int16_t h, int16_t v) {
    QDSurface s;
    if (!qdPortSurface(qdPort(), &s) || !s.base) return false;
    uint32_t c = qdGetPixel(s, h, v);
    return c == 0;
}

void SetCPixel(int16_t h, int16_t v, const RGBColor *color) {
    GrafPtr port = qdPort();
    QDSurface s;
    if (!color || !qdPortSurface(port, &s) || !s.base) return;
    // The pixel is written only if a span of the clip holds it; a span's right end and a band's
    // bottom are outside.
    const QDSpans &clip = qdPortClip(port);
    for (const QDBand &bd : clip.bands) {
        if (v < bd.top || v >= bd.bottom) continue;
        for (size_t i = 0; i + 1 < bd.xs.size(); i += 2)
            if (h >= bd.xs[i] && h < bd.xs[i + 1]) {
                qdPutPixel(s, h, v, qdRGB(*color));
                qdNotifyChanged(port, h, v, h + 1, v + 1);
            }
    }
}

// Reads without regard to the clip, and gives white when the port has no pixels.
void GetCPixel(int16_t h, int16_t v, RGBColor *color) {
    QDSurface s;
    if (!color) return;
    if (!qdPortSurface(qdPort(), &s) || !s.base) {
        *color = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
        return;
    }
    *color = qdColorOf(qdGetPixel(s, h, v));
}
