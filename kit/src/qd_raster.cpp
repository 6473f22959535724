// The rasterizer's inner loop: surfaces (32-bit pixel maps and 1-bit
// bitmaps), transfer modes, the port's clip, and filling clipped spans with
// a pattern.
#include <algorithm>
#include <cstring>

#include "qd_internal.h"

bool qdSurfaceOfBits(const BitMap *bits, QDSurface *s) {
    if (!bits) return false;
    uint16_t rb = uint16_t(bits->rowBytes);
    if ((rb & 0xC000) == 0xC000) {  // a colour port's words: baseAddr holds the PixMapHandle
        PixMapHandle pm = reinterpret_cast<PixMapHandle>(bits->baseAddr);
        if (!pm || !*pm) return false;
        s->base = reinterpret_cast<uint8_t *>((*pm)->baseAddr);
        s->rowBytes = uint16_t((*pm)->rowBytes) & 0x3FFF;
        s->bounds = (*pm)->bounds;
        s->depth = 32;
    } else if (rb & 0x8000) {
        s->base = reinterpret_cast<uint8_t *>(bits->baseAddr);
        s->rowBytes = rb & 0x3FFF;
        s->bounds = bits->bounds;
        s->depth = 32;
    } else {
        s->base = reinterpret_cast<uint8_t *>(bits->baseAddr);
        s->rowBytes = rb;
        s->bounds = bits->bounds;
        s->depth = 1;
    }
    int32_t w = s->bounds.right - s->bounds.left, h = s->bounds.bottom - s->bounds.top;
    if (w <= 0 || h <= 0) return s->base != nullptr;
    if (s->depth == 32 && s->rowBytes < w * 4) return false;
    if (s->depth == 1 && s->rowBytes * 8 < w) return false;
    return true;
}

bool qdPortSurface(GrafPtr port, QDSurface *s) { return qdSurfaceOfBits(&port->portBits, s); }

uint32_t qdGetPixel(const QDSurface &s, int32_t x, int32_t y) {
    if (!s.base || x < s.bounds.left || x >= s.bounds.right || y < s.bounds.top || y >= s.bounds.bottom)
        return 0xFFFFFF;
    int32_t bx = x - s.bounds.left, by = y - s.bounds.top;
    if (s.depth == 32) {
        uint32_t v;
        std::memcpy(&v, s.base + size_t(by) * s.rowBytes + size_t(bx) * 4, 4);
        return v & 0xFFFFFF;
    }
    uint8_t byte = s.base[size_t(by) * s.rowBytes + size_t(bx >> 3)];
    return (byte & (0x80 >> (bx & 7))) ? 0x000000 : 0xFFFFFF;
}

// A colour reads as black in a bitmap when it is darker than mid grey.
static bool darkRGB(uint32_t c) {
    uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return r * 30 + g * 59 + b * 11 < 128 * 100;
}

void qdPutPixel(const QDSurface &s, int32_t x, int32_t y, uint32_t rgb) {
    if (!s.base || x < s.bounds.left || x >= s.bounds.right || y < s.bounds.top || y >= s.bounds.bottom) return;
    int32_t bx = x - s.bounds.left, by = y - s.bounds.top;
    if (s.depth == 32) {
        uint32_t v = rgb & 0xFFFFFF;
        std::memcpy(s.base + size_t(by) * s.rowBytes + size_t(bx) * 4, &v, 4);
        return;
    }
    uint8_t &byte = s.base[size_t(by) * s.rowBytes + size_t(bx >> 3)];
    uint8_t m = uint8_t(0x80 >> (bx & 7));
    if (darkRGB(rgb)) byte |= m;
    else byte &= uint8_t(~m);
}

// ---- transfer modes

static uint32_t perChannel(uint32_t a, uint32_t b, int (*f)(int, int, int), int extra) {
    uint32_t out = 0;
    for (int sh = 16; sh >= 0; sh -= 8) {
        int x = int((a >> sh) & 0xFF), y = int((b >> sh) & 0xFF), e = int((uint32_t(extra) >> sh) & 0xFF);
        out |= uint32_t(f(x, y, e) & 0xFF) << sh;
    }
    return out;
}
static int fBlend(int s, int d, int w) { return (s * w + d * (255 - w) + 127) / 255; }

// Blending weighs 16-bit components by the op colour, as the Toolbox does.
static uint32_t blend16(uint32_t src, uint32_t dst, const RGBColor &w) {
    const uint16_t ws[3] = {w.red, w.green, w.blue};
    uint32_t out = 0;
    for (int c = 0; c < 3; c++) {
        int sh = 16 - 8 * c;
        int64_t s = ((src >> sh) & 0xFF) * 257, d = ((dst >> sh) & 0xFF) * 257;
        out |= uint32_t(((s * ws[c] + d * (65535 - ws[c])) / 65535) >> 8) << sh;
    }
    return out;
}
static int fAddPin(int s, int d, int pin) { return std::min(s + d, pin); }
static int fAddOver(int s, int d, int) { return (s + d) & 0xFF; }
static int fSubPin(int s, int d, int pin) { return std::max(d - s, pin); }
static int fSubOver(int s, int d, int) { return (d - s) & 0xFF; }
static int fMax(int s, int d, int) { return std::max(s, d); }
static int fMin(int s, int d, int) { return std::min(s, d); }

static uint32_t arith(const QDInk &ink, int mode, uint32_t src, uint32_t dst, bool *write) {
    *write = true;
    switch (mode) {
        case blend: return blend16(src, dst, ink.op16);
        case addPin: return perChannel(src, dst, fAddPin, int(ink.op));
        case addOver: return perChannel(src, dst, fAddOver, 0);
        case subPin: return perChannel(src, dst, fSubPin, int(ink.op));
        case transparent: *write = src != ink.bg; return src;
        case adMax: return perChannel(src, dst, fMax, 0);
        case subOver: return perChannel(src, dst, fSubOver, 0);
        case adMin: return perChannel(src, dst, fMin, 0);
        default: return src;
    }
}

// Highlighting swaps the background colour and the highlight colour.
static uint32_t hiliteSwap(const QDInk &ink, uint32_t dst, bool *write) {
    *write = true;
    if (dst == ink.bg) return ink.hilite;
    if (dst == ink.hilite) return ink.bg;
    *write = false;
    return dst;
}

// A pattern or 1-bit source bit: 1 is the foreground colour, 0 the background.
uint32_t qdApplyBit(const QDInk &ink, bool bit, uint32_t dst, bool *write) {
    int mode = ink.mode;
    *write = true;
    if (mode >= 32) {
        if (mode == hilite) {
            if (!bit) {
                *write = false;
                return dst;
            }
            return hiliteSwap(ink, dst, write);
        }
        if (mode == grayishTextOr) {
            if (!bit) {
                *write = false;
                return dst;
            }
            return perChannel(ink.fg, ink.bg, fBlend, 0x808080);
        }
        return arith(ink, mode, bit ? ink.fg : ink.bg, dst, write);
    }
    int m = mode & 3;
    if (mode & 4) bit = !bit;
    switch (m) {
        case 0: return bit ? ink.fg : ink.bg;  // copy
        case 1:                                // or
            if (!bit) *write = false;
            return bit ? ink.fg : dst;
        case 2:  // xor
            if (!bit) *write = false;
            return dst ^ 0xFFFFFF;
        default:  // bic
            if (!bit) *write = false;
            return ink.bg;
    }
}

// Colourizes a pixel: black becomes the foreground colour, white the background.
static uint32_t colorize(const QDInk &ink, uint32_t src) {
    if (ink.fg == 0 && ink.bg == 0xFFFFFF) return src;
    uint32_t out = 0;
    for (int sh = 16; sh >= 0; sh -= 8) {
        int s = int((src >> sh) & 0xFF), f = int((ink.fg >> sh) & 0xFF), b = int((ink.bg >> sh) & 0xFF);
        out |= uint32_t((f * (255 - s) + b * s + 127) / 255) << sh;
    }
    return out;
}

// A colour source pixel. Or, Bic and Xor act as on bitmaps where black is
// a set bit: Or keeps the darker (AND of the colours), Bic the lighter,
// Xor inverts where the source is dark.
uint32_t qdApplySrc(const QDInk &ink, uint32_t src, uint32_t dst, bool *write) {
    int mode = ink.mode;
    *write = true;
    if (mode >= 32) {
        if (mode == hilite) {
            if (src == 0xFFFFFF) {
                *write = false;
                return dst;
            }
            return hiliteSwap(ink, dst, write);
        }
        return arith(ink, mode, src, dst, write);
    }
    if (mode & 4) src ^= 0xFFFFFF;
    switch (mode & 3) {
        case 0: return colorize(ink, src);
        case 1: return dst & colorize(ink, src);
        case 2: return dst ^ (~src & 0xFFFFFF);
        default: return dst | (~src & 0xFFFFFF);
    }
}

// ---- the port's clip, cached while nothing changes

struct ClipCache {
    GrafPtr port = nullptr;
    uint32_t generation = 0;
    RgnHandle clip = nullptr, vis = nullptr;
    Rect bounds{};
    Ptr base = nullptr;
    QDSpans spans;
};
static ClipCache gClip;

const QDSpans &qdPortClip(GrafPtr port) {
    QDSurface s;
    bool ok = qdPortSurface(port, &s);
    return qdPortClipOn(port, s, ok);
}

const QDSpans &qdPortClipOn(GrafPtr port, const QDSurface &s, bool ok) {
    Rect b = ok ? s.bounds : Rect{0, 0, 0, 0};
    if (gClip.port == port && gClip.generation == qdRgnGeneration && gClip.clip == port->clipRgn &&
        gClip.vis == port->visRgn && std::memcmp(&gClip.bounds, &b, sizeof b) == 0 && gClip.base == Ptr(s.base))
        return gClip.spans;
    gClip.port = port;
    gClip.generation = qdRgnGeneration;
    gClip.clip = port->clipRgn;
    gClip.vis = port->visRgn;
    gClip.bounds = b;
    gClip.base = ok ? Ptr(s.base) : nullptr;
    QDSpans area = qdRectSpans(b.left, b.top, b.right, b.bottom);
    if (!ok || !s.base) area.bands.clear();
    area = qdCombine(area, qdRgnSpans(port->clipRgn), qdSect);
    gClip.spans = qdCombine(area, qdRgnSpans(port->visRgn), qdSect);
    return gClip.spans;
}

// Fills a run of one row of a 32-bit surface fast for the common modes.
static void fillRun32(uint32_t *row, int32_t x0, int32_t x1, uint8_t patRow, int32_t px0, const QDInk &ink) {
    if (patRow == 0xFF && (ink.mode == patCopy || ink.mode == patOr || ink.mode == srcOr || ink.mode == srcCopy)) {
        std::fill(row + x0, row + x1, ink.fg);
        return;
    }
    for (int32_t x = x0; x < x1; x++) {
        bool bit = (patRow >> (7 - ((x + px0) & 7))) & 1;
        bool w;
        uint32_t v = qdApplyBit(ink, bit, row[x] & 0xFFFFFF, &w);
        if (w) row[x] = v;
    }
}

// Writes n pixels of one colour; the short runs of markers and lines take
// a few overlapping stores instead of a loop.
static inline void fillSolid(uint32_t *p, int32_t n, uint32_t colour) {
    if (n == 1) {
        *p = colour;
        return;
    }
    if (n <= 0) return;
    if (n < 4) {
        p[0] = p[n - 1] = colour;
        p[n >> 1] = colour;
        return;
    }
    if (n <= 8) {
        uint64_t two = uint64_t(colour) << 32 | colour;
        std::memcpy(p, &two, 8);
        std::memcpy(p + 2, &two, 8);
        std::memcpy(p + n - 4, &two, 8);
        std::memcpy(p + n - 2, &two, 8);
        return;
    }
    std::fill(p, p + n, colour);
}

// One band's runs: rows [top, bottom), runs xs[0..n) in pairs.
static void fillBand(const QDSurface &s, int32_t top, int32_t bottom, const int32_t *xs, size_t n, const Pattern &pat,
                     const QDInk &ink) {
    // Patterns are aligned with the bitmap's top-left, so scrolling the
    // origin does not move them on the screen.
    bool solidMode = ink.mode == patCopy || ink.mode == patOr || ink.mode == srcOr || ink.mode == srcCopy;
    if (s.depth == 32 && solidMode) {
        bool copy = (ink.mode & 3) == 0;
        const int32_t left = s.bounds.left;
        uint8_t *line = s.base + size_t(top - s.bounds.top) * s.rowBytes;
        for (int32_t y = top; y < bottom; y++, line += s.rowBytes) {
            uint32_t *row = reinterpret_cast<uint32_t *>(line) - left;
            uint8_t patRow = pat.pat[(y - s.bounds.top) & 7];
            // A row of the pattern all set or all clear is one colour (or none).
            if (patRow == 0 && !copy) continue;
            if (patRow != 0xFF && patRow != 0) {
                for (size_t i = 0; i + 1 < n; i += 2)
                    fillRun32(row + left, xs[i] - left, xs[i + 1] - left, patRow, 0, ink);
                continue;
            }
            uint32_t colour = patRow == 0 ? ink.bg : ink.fg;
            for (size_t i = 0; i + 1 < n; i += 2) fillSolid(row + xs[i], xs[i + 1] - xs[i], colour);
        }
        return;
    }
    for (int32_t y = top; y < bottom; y++) {
        int32_t by = y - s.bounds.top;
        uint8_t patRow = pat.pat[by & 7];
        for (size_t i = 0; i + 1 < n; i += 2) {
            int32_t x0 = xs[i] - s.bounds.left, x1 = xs[i + 1] - s.bounds.left;
            if (s.depth == 32) {
                fillRun32(reinterpret_cast<uint32_t *>(s.base + size_t(by) * s.rowBytes), x0, x1, patRow, 0, ink);
            } else {
                for (int32_t x = x0; x < x1; x++) {
                    bool bit = (patRow >> (7 - (x & 7))) & 1, w;
                    int32_t lx = x + s.bounds.left;
                    uint32_t v = qdApplyBit(ink, bit, qdGetPixel(s, lx, y), &w);
                    if (w) qdPutPixel(s, lx, y, v);
                }
            }
        }
    }
}

// Whether fillBand would write every pixel of a shape in one colour: a
// pattern all set (or, copying, all clear) in a mode that writes it; then
// *fore tells whether that is the foreground colour.
static bool solidFill(const QDSurface &s, const Pattern &pat, int mode, bool *fore) {
    bool solidMode = mode == patCopy || mode == patOr || mode == srcOr || mode == srcCopy;
    uint64_t bits;
    std::memcpy(&bits, pat.pat, 8);
    *fore = bits != 0;
    return s.depth == 32 && solidMode && (bits == ~uint64_t(0) || (bits == 0 && (mode & 3) == 0));
}

// A marker in one colour, the common case, as fillBand fills it.
static void fillSmallSolid(const QDSurface &s, const QDSmallShape &shape, uint32_t colour) {
    size_t stride = size_t(s.rowBytes) / 4;
    for (int32_t i = 0; i < shape.count; i++) {
        const QDSmallShape::Band &bd = shape.band[i];
        uint32_t *row = reinterpret_cast<uint32_t *>(s.base + size_t(bd.top - s.bounds.top) * s.rowBytes) - s.bounds.left;
        if (bd.n == 2) {
            row += bd.xs[0];
            int32_t w = bd.xs[1] - bd.xs[0];
            if (w == 1)  // an upright stroke
                for (int32_t y = bd.top; y < bd.bottom; y++, row += stride) *row = colour;
            else
                for (int32_t y = bd.top; y < bd.bottom; y++, row += stride) fillSolid(row, w, colour);
            continue;
        }
        for (int32_t y = bd.top; y < bd.bottom; y++, row += stride)
            for (int32_t k = 0; k + 1 < bd.n; k += 2) fillSolid(row + bd.xs[k], bd.xs[k + 1] - bd.xs[k], colour);
    }
}

static bool clipHolds(const QDSpans &clip, int32_t l, int32_t t, int32_t r, int32_t b) {
    return clip.bands.size() == 1 && clip.bands[0].xs.size() == 2 && clip.bands[0].top <= t &&
           clip.bands[0].bottom >= b && clip.bands[0].xs[0] <= l && clip.bands[0].xs[1] >= r;
}

// True when the clip has nothing inside the rectangle. An update of many
// small areas (the markers a lasso changed) clips to a region of many
// rectangles, and the frame's other markers are dropped at this look
// instead of each being cut against the whole region.
static bool clipMisses(const QDSpans &clip, int32_t l, int32_t t, int32_t r, int32_t b) {
    auto band = std::upper_bound(clip.bands.begin(), clip.bands.end(), t,
                                 [](int32_t y, const QDBand &bd) { return y < bd.bottom; });
    for (; band != clip.bands.end() && band->top < b; ++band) {
        const std::vector<int32_t> &xs = band->xs;
        size_t k = size_t(std::upper_bound(xs.begin(), xs.end(), l) - xs.begin());
        // An odd count of edges at or left of l puts l inside a run.
        if (k % 2 == 1 || (k < xs.size() && xs[k] < r)) return false;
    }
    return true;
}

void qdFillShape(GrafPtr port, const QDSpans &shape, const Pattern &pat, int mode) {
    if (shape.empty()) return;
    QDSurface s;
    if (!qdPortSurface(port, &s) || !s.base) return;
    const QDSpans &clip = qdPortClip(port);
    // A shape inside a rectangular clip is its own visible area: markers
    // and lines then skip building a copy of themselves.
    int32_t l, t, r, b;
    shape.bbox(&l, &t, &r, &b);
    bool inside = clipHolds(clip, l, t, r, b);
    if (!inside && clipMisses(clip, l, t, r, b)) return;
    QDSpans clipped;
    if (!inside) {
        clipped = qdCombine(shape, clip, qdSect);
        if (clipped.empty()) return;
        clipped.bbox(&l, &t, &r, &b);
    }
    const QDSpans &area = inside ? shape : clipped;
    QDInk ink = qdInkFor(port, mode);
    for (const QDBand &bd : area.bands) fillBand(s, bd.top, bd.bottom, bd.xs.data(), bd.xs.size(), pat, ink);
    qdNotifyChanged(port, l, t, r, b);
}

void qdFillSmall(GrafPtr port, const QDSmallShape &shape, const Pattern &pat, int mode) {
    if (!shape.count) return;
    QDSurface s;
    if (!qdPortSurface(port, &s) || !s.base) return;
    int32_t l = INT32_MAX, r = INT32_MIN;
    int32_t t = shape.band[0].top, b = shape.band[shape.count - 1].bottom;
    for (int32_t i = 0; i < shape.count; i++) {
        l = std::min(l, shape.band[i].xs[0]);
        r = std::max(r, shape.band[i].xs[shape.band[i].n - 1]);
    }
    const QDSpans &clip = qdPortClipOn(port, s, true);
    if (!clipHolds(clip, l, t, r, b)) {
        if (clipMisses(clip, l, t, r, b)) return;
        qdFillShape(port, shape.spans(), pat, mode);
        return;
    }
    bool fore;
    if (solidFill(s, pat, mode, &fore)) {
        fillSmallSolid(s, shape, fore ? qdForeRGB(port) : qdBackRGB(port));
    } else {
        QDInk ink = qdInkFor(port, mode);
        for (int32_t i = 0; i < shape.count; i++) {
            const QDSmallShape::Band &bd = shape.band[i];
            fillBand(s, bd.top, bd.bottom, bd.xs, size_t(bd.n), pat, ink);
        }
    }
    qdNotifyChangedOn(port, s, l, t, r, b);
}

// Frame uses the pen, paint the pen's pattern and mode, erase the
// background pattern, invert xor, fill a given pattern in copy mode.
void qdDrawShape(GrafPtr port, QDVerb verb, const QDSpans &shape, const Pattern *fillPat) {
    switch (verb) {
        case qdFrame:
        case qdPaint:
            if (port->pnVis < 0) return;
            qdFillShape(port, shape, port->pnPat, port->pnMode);
            break;
        case qdErase: qdFillShape(port, shape, port->bkPat, patCopy); break;
        case qdInvert: qdFillShape(port, shape, qd.black, patXor); break;
        case qdFill:
            port->fillPat = fillPat ? *fillPat : qd.black;
            qdFillShape(port, shape, port->fillPat, patCopy);
            break;
    }
}
