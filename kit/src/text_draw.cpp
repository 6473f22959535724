// QuickDraw text: the port's text state, measuring, and drawing glyphs
// with the text transfer mode at the pen, clipped like every other drawing.
#include <algorithm>
#include <cstring>

#include "qd_internal.h"

void InitFonts(void) {}
void TextFont(int16_t font) { qdPort()->txFont = font; }
void TextFace(Style face) { qdPort()->txFace = face; }
void TextSize(int16_t size) { qdPort()->txSize = size; }
void TextMode(int16_t mode) { qdPort()->txMode = mode; }
void SpaceExtra(Fixed extra) { qdPort()->spExtra = extra; }
void CharExtra(Fixed extra) {
    GrafPtr port = qdPort();
    if (IsColorPort(port)) reinterpret_cast<CGrafPtr>(port)->chExtra = int16_t(extra >> 12);
}

static bool gOutlinePreferred;
void SetOutlinePreferred(bool p) { gOutlinePreferred = p; }
bool GetOutlinePreferred(void) { return gOutlinePreferred; }
void SetFractEnable(bool) {}
bool RealFont(int16_t fontNum, int16_t size) { return size > 0; }  // outline fonts: every size is real
bool IsOutline(Point, Point) { return true; }

// Space extra is 16.16 per space character, rounded once per run.
static int32_t runWidth(GrafPtr port, const uint8_t *p, int32_t n) {
    int32_t w = 0, spaces = 0;
    for (int32_t i = 0; i < n; i++) {
        w += qdCharWidth(port->txFont, port->txFace, port->txSize, p[i]);
        if (p[i] == ' ') spaces++;
    }
    return w + int32_t((int64_t(port->spExtra) * spaces + 0x8000) >> 16);
}

int16_t CharWidth(int16_t ch) {
    GrafPtr port = qdPort();
    uint8_t c = uint8_t(ch);
    return int16_t(runWidth(port, &c, 1));
}

int16_t StringWidth(ConstStr255Param s) { return s ? TextWidth(s, 1, s[0]) : 0; }

int16_t TextWidth(const void *textBuf, int16_t firstByte, int16_t byteCount) {
    if (!textBuf || byteCount <= 0) return 0;
    const uint8_t *p = static_cast<const uint8_t *>(textBuf) + firstByte;
    return int16_t(std::min<int32_t>(32767, runWidth(qdPort(), p, byteCount)));
}

void GetFontInfo(FontInfo *info) {
    if (!info) return;
    GrafPtr port = qdPort();
    qdFontInfo(port->txFont, port->txFace, port->txSize, info);
}

OSErr OutlineMetrics(int16_t byteCount, const void *textPtr, Point, Point, int16_t *yMax, int16_t *yMin, Fixed *awArray,
                     Fixed *lsbArray, Rect *boundsArray) {
    GrafPtr port = qdPort();
    const uint8_t *p = static_cast<const uint8_t *>(textPtr);
    int32_t hi = 0, lo = 0;
    for (int16_t i = 0; i < byteCount && p; i++) {
        const QDGlyph *g = qdGlyph(port->txFont, port->txFace, port->txSize, p[i]);
        int32_t w = qdCharWidth(port->txFont, port->txFace, port->txSize, p[i]);
        hi = std::max(hi, -g->top);
        lo = std::min(lo, -(g->top + g->height));
        if (awArray) awArray[i] = w << 16;
        if (lsbArray) lsbArray[i] = g->left << 16;
        if (boundsArray)
            boundsArray[i] =
                Rect{int16_t(-g->top), int16_t(g->left), int16_t(-(g->top + g->height)), int16_t(g->left + g->width)};
    }
    if (yMax) *yMax = int16_t(hi);
    if (yMin) *yMin = int16_t(lo);
    return noErr;
}

static FMOutput gFMOut;
FMOutPtr FMSwapFont(const FMInput *in) {
    std::memset(&gFMOut, 0, sizeof gFMOut);
    if (!in) return &gFMOut;
    FontInfo fi;
    qdFontInfo(in->family, in->face, in->size, &fi);
    gFMOut.ascent = UInt8(fi.ascent);
    gFMOut.descent = UInt8(fi.descent);
    gFMOut.widMax = UInt8(fi.widMax);
    gFMOut.leading = SignedByte(fi.leading);
    gFMOut.ulOffset = 1;
    gFMOut.ulThick = 1;
    gFMOut.curStyle = SignedByte(in->face);
    gFMOut.numer = Point{1, 1};
    gFMOut.denom = Point{1, 1};
    return &gFMOut;
}

// ---- drawing

static bool inClip(const QDSpans &clip, int32_t x, int32_t y) {
    auto it = std::upper_bound(clip.bands.begin(), clip.bands.end(), y,
                               [](int32_t v, const QDBand &b) { return v < b.bottom; });
    if (it == clip.bands.end() || y < it->top) return false;
    for (size_t i = 0; i + 1 < it->xs.size(); i += 2)
        if (x >= it->xs[i] && x < it->xs[i + 1]) return true;
    return false;
}

// a over b with weight w of 255, per channel.
static uint32_t coverBlend(uint32_t a, uint32_t b, uint32_t w) {
    uint32_t out = 0;
    for (int sh = 0; sh <= 16; sh += 8) {
        uint32_t ca = (a >> sh) & 0xFF, cb = (b >> sh) & 0xFF;
        out |= ((ca * w + cb * (255 - w) + 127) / 255) << sh;
    }
    return out;
}
// A character's advance, its share of the port's space extra included
// (counted over the spaces so far, so the extras add up without drift).
static int32_t charAdvance(GrafPtr port, int16_t font, int16_t face, int16_t size, uint8_t ch, int32_t *spaces) {
    int32_t w = qdCharWidth(font, face, size, ch);
    if (ch == ' ') {
        int32_t n = ++*spaces;
        w += int32_t(((int64_t(port->spExtra) * n + 0x8000) >> 16) - ((int64_t(port->spExtra) * (n - 1) + 0x8000) >> 16));
    }
    return w;
}


// Copy modes paint each character's cell in the background colour first.
// On pixel maps, srcCopy and srcOr draw glyphs from their coverage (the fore
// colour blended over the cell's background or over what is there); the
// other modes, and 1-bit surfaces, keep the exact 1-bit image.
void qdDrawTextAt(GrafPtr port, const uint8_t *text, int32_t count, int16_t font, Style face, int16_t size,
                  int16_t mode, int32_t x, int32_t y) {
    QDSurface s;
    if (!qdPortSurface(port, &s) || !s.base || count <= 0) return;
    const QDSpans &clip = qdPortClip(port);
    if (clip.empty()) return;
    // Only the clip's box is visited, so a huge text size in a damaged
    // picture costs no more than the pixels it can reach.
    int32_t cl, ct, cr, cb;
    clip.bbox(&cl, &ct, &cr, &cb);
    QDInk ink = qdInkFor(port, mode);
    FontInfo fi;
    qdFontInfo(font, face, size, &fi);
    bool copy = (mode & 0x3B) == srcCopy;  // srcCopy or notSrcCopy
    bool smooth = s.depth == 32 && (mode == srcCopy || mode == srcOr);
    uint32_t fore = qdForeRGB(port), back = qdBackRGB(port);
    int32_t x0 = x, spaces = 0;
    for (int32_t i = 0; i < count; i++) {
        uint8_t ch = text[i];
        int32_t w = charAdvance(port, font, face, size, ch, &spaces);
        const QDGlyph *g = qdGlyph(font, face, size, ch);
        auto coverage = [&](int32_t gx, int32_t gy) -> uint32_t {
            if (gx < 0 || gy < 0 || gx >= g->width || gy >= g->height) return 0;
            size_t k = size_t(gy) * g->width + gx;
            return k < g->cov.size() ? g->cov[k] : (g->bits[k] ? 255 : 0);
        };
        if (copy)
            for (int32_t yy = std::max(y - fi.ascent, ct); yy < std::min(y + fi.descent, cb); yy++)
                for (int32_t xx = std::max(x, cl); xx < std::min(x + w, cr); xx++) {
                    int32_t gx = xx - x - g->left, gy = yy - y - g->top;
                    if (!inClip(clip, xx, yy)) continue;
                    if (smooth) {
                        qdPutPixel(s, xx, yy, coverBlend(fore, back, coverage(gx, gy)));
                        continue;
                    }
                    bool bit =
                        gx >= 0 && gy >= 0 && gx < g->width && gy < g->height && g->bits[size_t(gy) * g->width + gx];
                    bool wr;
                    uint32_t v = qdApplyBit(ink, bit, qdGetPixel(s, xx, yy), &wr);
                    if (wr) qdPutPixel(s, xx, yy, v);
                }
        else
            for (int32_t gy = std::max(0, ct - (y + g->top)); gy < std::min<int32_t>(g->height, cb - (y + g->top));
                 gy++)
                for (int32_t gx = std::max(0, cl - (x + g->left)); gx < std::min<int32_t>(g->width, cr - (x + g->left));
                     gx++) {
                    int32_t px = x + g->left + gx, py = y + g->top + gy;
                    if (smooth) {
                        uint32_t c = coverage(gx, gy);
                        if (!c || !inClip(clip, px, py)) continue;
                        qdPutPixel(s, px, py, coverBlend(fore, qdGetPixel(s, px, py), c));
                        continue;
                    }
                    if (!g->bits[size_t(gy) * g->width + gx]) continue;
                    if (!inClip(clip, px, py)) continue;
                    bool wr;
                    uint32_t v = qdApplyBit(ink, true, qdGetPixel(s, px, py), &wr);
                    if (wr) qdPutPixel(s, px, py, v);
                }
        x += w;
    }
    if (face & underline)
        for (int32_t xx = std::max(x0, cl); xx < std::min(x, cr); xx++)
            if (inClip(clip, xx, y + 1)) {
                bool wr;
                uint32_t v = qdApplyBit(ink, true, qdGetPixel(s, xx, y + 1), &wr);
                if (wr) qdPutPixel(s, xx, y + 1, v);
            }
    qdNotifyChanged(port, x0 - fi.widMax, y - fi.ascent - 1, x + fi.widMax, y + fi.descent + 2);
}

// Turned text: each glyph's coverage placed a quarter turn round the pen,
// so it reads as smoothly as level text. Pixel (u, v) of the level run
// (u along the baseline, v down from it) lands at (x + v, y - 1 - u) going
// up, at (x - 1 - v, y + u) going down.
static void drawTextTurnedAt(GrafPtr port, const uint8_t *text, int32_t count, bool upward, int32_t x, int32_t y) {
    QDSurface s;
    if (!qdPortSurface(port, &s) || !s.base || count <= 0) return;
    const QDSpans &clip = qdPortClip(port);
    if (clip.empty()) return;
    int16_t font = port->txFont, size = port->txSize, mode = port->txMode;
    Style face = port->txFace;
    QDInk ink = qdInkFor(port, mode);
    FontInfo fi;
    qdFontInfo(font, face, size, &fi);
    bool copy = (mode & 0x3B) == srcCopy;
    bool smooth = s.depth == 32 && (mode == srcCopy || mode == srcOr);
    uint32_t fore = qdForeRGB(port), back = qdBackRGB(port);
    auto put = [&](int32_t u, int32_t v, uint32_t cov, bool cell) {
        int32_t px = upward ? x + v : x - 1 - v, py = upward ? y - 1 - u : y + u;
        if (!inClip(clip, px, py)) return;
        if (smooth) {
            if (!cell && !cov) return;
            qdPutPixel(s, px, py, coverBlend(fore, cell ? back : qdGetPixel(s, px, py), cov));
            return;
        }
        if (!cell && !cov) return;
        bool wr;
        uint32_t out = qdApplyBit(ink, cov != 0, qdGetPixel(s, px, py), &wr);
        if (wr) qdPutPixel(s, px, py, out);
    };
    int32_t u0 = 0, spaces = 0;
    for (int32_t i = 0; i < count; i++) {
        uint8_t ch = text[i];
        int32_t w = charAdvance(port, font, face, size, ch, &spaces);
        const QDGlyph *g = qdGlyph(font, face, size, ch);
        auto coverage = [&](int32_t gx, int32_t gy) -> uint32_t {
            if (gx < 0 || gy < 0 || gx >= g->width || gy >= g->height) return 0;
            size_t k = size_t(gy) * g->width + gx;
            if (!smooth) return g->bits[k] ? 255 : 0;
            return k < g->cov.size() ? g->cov[k] : (g->bits[k] ? 255 : 0);
        };
        if (copy)
            for (int32_t v = -fi.ascent; v < fi.descent; v++)
                for (int32_t u = u0; u < u0 + w; u++) put(u, v, coverage(u - u0 - g->left, v - g->top), true);
        else
            for (int32_t gy = 0; gy < g->height; gy++)
                for (int32_t gx = 0; gx < g->width; gx++)
                    put(u0 + g->left + gx, g->top + gy, coverage(gx, gy), false);
        u0 += w;
    }
    int32_t a = fi.ascent + fi.widMax, d = fi.descent + fi.widMax;
    if (upward) qdNotifyChanged(port, x - a, y - u0 - 1, x + d, y + 1);
    else qdNotifyChanged(port, x - d, y - 1, x + a, y + u0 + 1);
}

bool ASI_DrawStringTurned(ConstStr255Param s, bool upward) {
    GrafPtr port = qdPort();
    if (!s || qdPicOpen(port)) return false;
    if (port->pnVis >= 0) drawTextTurnedAt(port, s + 1, s[0], upward, port->pnLoc.h, port->pnLoc.v);
    int32_t w = runWidth(port, s + 1, s[0]);
    port->pnLoc.v = int16_t(upward ? port->pnLoc.v - w : port->pnLoc.v + w);
    return true;
}

static void drawRun(const uint8_t *p, int32_t n) {
    GrafPtr port = qdPort();
    if (!p || n <= 0) return;
    qdPicText(port, port->pnLoc, p, n);
    if (port->pnVis >= 0)
        qdDrawTextAt(port, p, n, port->txFont, port->txFace, port->txSize, port->txMode, port->pnLoc.h, port->pnLoc.v);
    port->pnLoc.h = int16_t(port->pnLoc.h + runWidth(port, p, n));
}

void DrawChar(int16_t ch) {
    uint8_t c = uint8_t(ch);
    drawRun(&c, 1);
}
void DrawString(ConstStr255Param s) {
    if (s) drawRun(s + 1, s[0]);
}
void DrawTex(const void *textBuf, int16_t firstByte, int16_t byteCount) {
    if (textBuf) drawRun(static_cast<const uint8_t *>(textBuf) + firstByte, byteCount);
}

void StdText(int16_t count, const void *textAddr, Point, Point) { DrawTex(textAddr, 0, count); }
