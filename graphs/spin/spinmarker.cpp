// The memory buffer of the spinning plot and its direct marker writers.
#include <cstdlib>
#include <cstring>

#include "display/color.h"
#include "foundation/alerts.h"
#include "foundation/pstring.h"
#include "graphs/spin/spinrender.h"

uint32_t spinRowBytes8(int32_t width) { return uint32_t(((width * 8 + 31) & ~31) / 8); }

static bool allocBits(SpinRenderState *s, int16_t width, int16_t height) {
    uint32_t rb = spinRowBytes8(width), size = rb * uint32_t(height);
    uint8_t *b = (uint8_t *)calloc(size ? size : 1, 1);
    if (!b) return false;
    if (s->ownsBits) free(s->bits);
    s->bits = b;
    s->ownsBits = true;
    s->rowBytes = rb;
    s->size = size;
    s->width = width;
    s->height = height;
    return true;
}

int32_t spinRenderOpen(int16_t width, int16_t height, SpinRenderState **out) {
    *out = nullptr;
    if (width <= 0 || height <= 0) return 1;
    SpinRenderState *s = (SpinRenderState *)calloc(1, sizeof *s);
    if (!s) return 1;
    if (!allocBits(s, width, height)) {
        free(s);
        return 1;
    }
    s->flags = spinRender8Bit;
    spinRenderCalibrate(s);
    *out = s;
    return 0;
}

void spinRenderAttach(SpinRenderState *s, uint8_t *bits, int16_t width, int16_t height, uint32_t rowBytes,
                      uint16_t format) {
    if (s->ownsBits) free(s->bits);
    s->bits = bits;
    s->ownsBits = false;
    s->released = false;
    s->width = width;
    s->height = height;
    s->rowBytes = rowBytes;
    s->size = rowBytes * uint32_t(height) * (format == spinRenderPlanes ? 4 : 1);
    s->flags = uint16_t((s->flags & spinRenderWhite) | format);
}

// The memory buffer shows palette positions as they are: colour i in a
// shade is the palette entry of that shade.
void spinRenderCalibrate(SpinRenderState *s) {
    for (int32_t i = 0; i < spinColourCount; i++) {
        s->pixel[0][i] = uint16_t(clrShadeStep(i, 0));
        s->pixel[1][i] = uint16_t(clrShadeStep(i, 2));
        s->pixel[2][i] = uint16_t(clrShadeStep(i == 2 ? 3 : i, -2));
    }
}

int32_t spinRenderBegin(SpinRenderState *s, int16_t width, int16_t height, bool white) {
    if (!s || s->released || !s->bits) return 1;
    s->flags = uint16_t(white ? s->flags | spinRenderWhite : s->flags & ~spinRenderWhite);
    if ((width != s->width || height != s->height) && s->ownsBits) {
        if (width <= 0 || height <= 0 || !allocBits(s, width, height)) return 1;
    }
    memset(s->bits, white ? 0xFF : 0x00, s->size);
    return 0;
}

bool spinRenderIsGdiOnly(const SpinRenderState *s) { return s && (s->flags & spinRenderGdiOnly); }

void spinRenderRelease(SpinRenderState *s) {
    if (!s) return;
    if (s->ownsBits) free(s->bits);
    s->bits = nullptr;
    s->ownsBits = false;
    s->size = 0;
    s->released = true;
}

void spinRenderFree(SpinRenderState *s) {
    spinRenderRelease(s);
    free(s);
}

uint16_t spinMarkerPixel(const SpinRenderState *s, int32_t depth, uint16_t word) {
    int32_t c = (word >> 8) & 0x7F;
    if (c >= spinColourCount) c = 0;
    bool selected = word & 0x0001;
    if (s->flags & spinRenderWhite) return s->pixel[depth < 0 ? 1 : selected ? 2 : 0][c];
    if (c == 0) c = 2;
    return s->pixel[depth < 0 ? 2 : selected ? 1 : 0][c];
}

// One pixel in the buffer's format. Every pixel is clipped to the buffer:
// the circle and the triangle reach past the anchor's bounds test.
static void putPixel(SpinRenderState *s, int32_t x, int32_t y, uint16_t value) {
    if (x < 0 || y < 0 || x >= s->width || y >= s->height) return;
    uint8_t *row = s->bits + size_t(y) * s->rowBytes;
    switch (s->flags & 0x0F) {
    case spinRender8Bit: row[x] = uint8_t(value); break;
    case spinRender16Bit: memcpy(row + 2 * size_t(x), &value, 2); break;
    case spinRender4Bit: {
        uint8_t &b = row[x / 2];
        b = (x & 1) ? uint8_t((b & 0xF0) | (value & 0x0F)) : uint8_t((b & 0x0F) | ((value & 0x0F) << 4));
        break;
    }
    case spinRenderPlanes: {
        static const uint8_t planeBit[4] = {0x80, 0x20, 0x08, 0x02};
        uint8_t mask = uint8_t(0x80 >> (x % 8));
        for (int p = 0; p < 4; p++) {
            uint8_t &b = s->bits[(size_t(4) * y + p) * s->rowBytes + x / 8];
            b = (value & planeBit[p]) ? uint8_t(b | mask) : uint8_t(b & ~mask);
        }
        break;
    }
    }
}

struct Offset {
    int8_t dx, dy;
};
static const Offset shPlus[] = {{1, 0}, {0, 1}, {1, 1}, {2, 1}, {1, 2}};
static const Offset shCross[] = {{0, 0}, {2, 0}, {1, 1}, {0, 2}, {2, 2}};
static const Offset shSquare[] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}};
static const Offset shDiamond[] = {{1, 0}, {0, 1}, {2, 1}, {1, 2}};
static const Offset shTriangle[] = {{1, -1}, {0, 0}, {1, 0}, {2, 0}, {-1, 1}, {0, 1}, {1, 1}, {2, 1}, {3, 1}};
static const Offset shY[] = {{0, 0}, {2, 0}, {1, 1}, {1, 2}};
static const Offset shZ[] = {{0, 0}, {1, 0}, {2, 0}, {1, 1}, {0, 2}, {1, 2}, {2, 2}};
static const Offset shCircle[] = {{1, 0}, {2, 0}, {0, 1}, {3, 1}, {0, 2}, {3, 2}, {1, 3}, {2, 3}};
static const Offset shDot[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
struct Shape {
    const Offset *p;
    int n;
};
#define SHAPE(a) {a, int(sizeof a / sizeof a[0])}
static const Shape shapes[16] = {SHAPE(shDot),     SHAPE(shPlus),  SHAPE(shCross), SHAPE(shSquare),
                                 SHAPE(shDiamond), SHAPE(shTriangle), SHAPE(shY),  SHAPE(shZ),
                                 SHAPE(shDot),     SHAPE(shCircle), SHAPE(shDot),  SHAPE(shDot),
                                 SHAPE(shDot),     SHAPE(shDot),   SHAPE(shDot),   SHAPE(shDot)};

void spinBlitMarker(SpinRenderState *s, int32_t h, int32_t v, int32_t depth, uint16_t word) {
    if (!s || s->released || !s->bits || !(s->flags & 0x0F)) return;
    if (v < 1 || v >= s->height - 2 || h < 1 || h >= s->width - 2) return;
    uint16_t value = spinMarkerPixel(s, depth, word);
    const Shape &sh = (s->flags & spinRenderPlanes) ? shapes[0] : shapes[(word >> 4) & 0x0F];
    for (int k = 0; k < sh.n; k++) putPixel(s, h + sh.p[k].dx, v + sh.p[k].dy, value);
}

int32_t speedMark(SpinRenderState *s, int32_t count, const int16_t *X, const int16_t *Y, int32_t centreH,
                  int32_t centreV, int32_t sx, int32_t sy) {
    if (!s || s->released || !s->bits || (s->flags & (spinRender8Bit | spinRenderGdiOnly)) != spinRender8Bit) {
        alertNoteText(PSTR("Unable to speedMark.  Bad color depth."), nullptr, nullptr, nullptr);
        spinRenderRelease(s);
        return 1;
    }
    uint8_t value = uint8_t((s->flags & spinRenderWhite) ? s->pixel[0][0] : s->pixel[0][2]);
    for (int32_t i = 0; i < count; i++) {
        if (X[i] == spinNotDrawn || Y[i] == spinNotDrawn) continue;
        int32_t h = spinScreenH(centreH, sx, X[i]), v = spinScreenV(centreV, sy, Y[i]);
        if (v < 1 || v >= s->height - 2 || h < 1 || h >= s->width - 2) continue;
        uint8_t *p = s->bits + size_t(v) * s->rowBytes + h;
        p[0] = p[1] = p[s->rowBytes] = p[s->rowBytes + 1] = value;
    }
    return 0;
}
