// QuickDraw's private interface between its modules: regions in band form,
// drawing surfaces, span filling with patterns and transfer modes, and the
// recording hooks for regions, polygons and pictures.
#pragma once
#include <cstdint>
#include <vector>

#include "kit/memory.h"
#include "kit/qdbuffer.h"
#include "kit/quickdraw.h"
#include "kit/text.h"

// ---- regions in band form: rows [top, bottom) with sorted x boundaries
// (pairs: inside from xs[2i] to xs[2i+1]). Coordinates are 32-bit inside.
struct QDBand {
    int32_t top, bottom;
    std::vector<int32_t> xs;
};
struct QDSpans {
    std::vector<QDBand> bands;
    bool empty() const { return bands.empty(); }
    void addRow(int32_t top, int32_t bottom, const std::vector<int32_t> &xs);  // appends, merging
    void addRect(int32_t left, int32_t top, int32_t right, int32_t bottom);    // only below the last band
    void bbox(int32_t *l, int32_t *t, int32_t *r, int32_t *b) const;
    void offset(int32_t dh, int32_t dv);
};
// A shape of a few bands kept on the stack, so markers and short lines draw
// without building a region. `full` is set when it runs out of room; the
// caller then takes the general path.
struct QDSmallShape {
    enum { kBands = 48 };
    struct Band {
        int32_t top, bottom, n, xs[4];
    };
    Band band[kBands];
    int32_t count = 0;
    bool full = false;
    void addRuns(int32_t top, int32_t bottom, const int32_t *xs, int32_t n);  // appends, merging like addRow
    void addRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    QDSpans spans() const;
};
enum QDSetOp { qdUnion, qdSect, qdDiff, qdXor };
QDSpans qdCombine(const QDSpans &a, const QDSpans &b, QDSetOp op);
QDSpans qdRectSpans(int32_t left, int32_t top, int32_t right, int32_t bottom);
QDSpans qdInset(const QDSpans &s, int32_t dh, int32_t dv);
// Reads a region handle; a damaged one reads as empty.
QDSpans qdRgnSpans(RgnHandle rgn);
void qdSetRgnSpans(RgnHandle rgn, const QDSpans &s);
// Region data from bytes in the Toolbox layout, big- or native-endian;
// false when the data are not a well-formed region.
bool qdParseRgn(const uint8_t *p, int32_t len, bool bigEndian, QDSpans *out);
std::vector<uint8_t> qdRgnBytes(const QDSpans &s, bool bigEndian);
extern uint32_t qdRgnGeneration;  // bumped by every change the kit makes to a region

// ---- shapes as spans (pixel rules of the Toolbox)
QDSpans qdOvalSpans(const Rect &r);
QDSpans qdRRectSpans(const Rect &r, int32_t ow, int32_t oh);
// Wedges and polygons may be computed only within `limit` (the clip's box),
// so huge shapes from damaged pictures cost no more than what shows.
QDSpans qdArcSpans(const Rect &r, int32_t start, int32_t arc, const Rect *limit = nullptr);  // wedge of the oval
QDSpans qdPolySpans(const Point *pts, int32_t n, const Rect *limit = nullptr);               // even-odd, pixel centres
Rect qdClipBox(GrafPtr port);
QDSpans qdLineSpans(Point from, Point to, Point pen);  // pen swept along the line
QDSpans qdFrameSpans(const QDSpans &outer, const QDSpans &inner);

// ---- surfaces: what a port or bitmap draws into
struct QDSurface {
    uint8_t *base;
    int32_t rowBytes;
    Rect bounds;  // local coordinates of the bitmap
    int depth;    // 1 or 32
};
bool qdSurfaceOfBits(const BitMap *bits, QDSurface *s);  // BitMap or pixel map (top bits)
bool qdPortSurface(GrafPtr port, QDSurface *s);
uint32_t qdGetPixel(const QDSurface &s, int32_t x, int32_t y);  // local coords, as 0x00RRGGBB
void qdPutPixel(const QDSurface &s, int32_t x, int32_t y, uint32_t rgb);

uint32_t qdRGB(const RGBColor &c);
RGBColor qdColorOf(uint32_t rgb);
uint32_t qdForeRGB(GrafPtr port);
uint32_t qdBackRGB(GrafPtr port);

// Transfer: combines a source pixel (its colour) with the destination for
// a mode; `bit` is the pattern or 1-bit source bit when the source has one.
struct QDInk {
    int mode;
    uint32_t fg, bg, op, hilite;
    RGBColor op16;  // the op colour at full precision, the blend weights
};
QDInk qdInkFor(GrafPtr port, int mode);
uint32_t qdApplyBit(const QDInk &ink, bool bit, uint32_t dst, bool *write);
uint32_t qdApplySrc(const QDInk &ink, uint32_t src, uint32_t dst, bool *write);

// The clip of a port in local coordinates: clipRgn ∩ visRgn ∩ its bits.
const QDSpans &qdPortClip(GrafPtr port);
// The same, for the surface of the port already read.
const QDSpans &qdPortClipOn(GrafPtr port, const QDSurface &s, bool ok);
// Fills a shape (local coordinates) in a port with a pattern and mode,
// clipped; tells the backend what changed.
void qdFillShape(GrafPtr port, const QDSpans &shape, const Pattern &pat, int mode);
void qdFillSmall(GrafPtr port, const QDSmallShape &shape, const Pattern &pat, int mode);
void qdNotifyChanged(GrafPtr port, int32_t l, int32_t t, int32_t r, int32_t b);
// The watch cursor shown for a busy program, and the cursor before it back.
void qdBusyCursorBegin(void);
void qdBusyCursorEnd(void);
// True once the program has been at work past a second without waiting
// for the user (evt_queue.cpp).
bool kitProgramBusy(void);
void qdNotifyChangedOn(GrafPtr port, const QDSurface &s, int32_t l, int32_t t, int32_t r, int32_t b);

// Kinds of shape drawing, in the order of the picture opcodes.
enum QDVerb { qdFrame = 0, qdPaint = 1, qdErase = 2, qdInvert = 3, qdFill = 4 };
void qdDrawShape(GrafPtr port, QDVerb verb, const QDSpans &shape, const Pattern *fillPat);

// ---- recording
bool qdRecordingRgn(GrafPtr port);
void qdRgnAddLine(GrafPtr port, Point a, Point b);
void qdRgnAddShape(GrafPtr port, const QDSpans &shape);
void qdPolyAddLine(GrafPtr port, Point a, Point b);

// Picture recording (pict_record.cpp); each call is a no-op unless the port
// has an open picture.
bool qdPicOpen(GrafPtr port);
void qdPicLine(GrafPtr port, Point from, Point to);
void qdPicRect(GrafPtr port, QDVerb verb, const Rect &r, const Pattern *pat);
void qdPicRRect(GrafPtr port, QDVerb verb, const Rect &r, int16_t ow, int16_t oh, const Pattern *pat);
void qdPicOval(GrafPtr port, QDVerb verb, const Rect &r, const Pattern *pat);
void qdPicArc(GrafPtr port, QDVerb verb, const Rect &r, int16_t start, int16_t arc, const Pattern *pat);
void qdPicPoly(GrafPtr port, QDVerb verb, PolyHandle poly, const Pattern *pat);
void qdPicRgn(GrafPtr port, QDVerb verb, RgnHandle rgn, const Pattern *pat);
void qdPicText(GrafPtr port, Point at, const uint8_t *text, int32_t count);
void qdPicBits(GrafPtr port, const QDSurface &src, const Rect &srcRect, const Rect &dstRect, int16_t mode,
               RgnHandle maskRgn);
void qdPicComment(GrafPtr port, int16_t kind, const uint8_t *data, int32_t size);
void qdPicClosePort(GrafPtr port);

// ---- text (text_*.cpp)
struct QDGlyph {
    int32_t left, top;          // offset of the bitmap from the pen on the baseline
    int32_t width, height;      // bitmap size
    std::vector<uint8_t> bits;  // one byte per pixel, 0 or 1
    std::vector<uint8_t> cov;   // the same pixels' coverage, 0..255
};
const QDGlyph *qdGlyph(int16_t font, Style face, int16_t size, uint8_t ch);
int32_t qdCharWidth(int16_t font, Style face, int16_t size, uint8_t ch);
void qdFontInfo(int16_t font, Style face, int16_t size, FontInfo *info);
void qdDrawTextAt(GrafPtr port, const uint8_t *text, int32_t count, int16_t font, Style face, int16_t size,
                  int16_t mode, int32_t x, int32_t y);

// ---- the current port, or a scratch port when none was set
GrafPtr qdPort(void);
int qdPortVisibleFor(GrafPtr port);  // pnVis >= 0

// A resource when the Resource Manager is part of the build, else null.
Handle qdGetResource(ResType type, int16_t id);
