// Version-2 PICT opcodes: numbers, and big-endian writing and checked
// reading shared by the recorder and the reader.
#pragma once
#include <cstdint>
#include <vector>

#include "kit/quickdraw.h"

// Numbers the PICT opcodes and moves values to and from big-endian bytes. PictWriter appends to a
// growing vector and builds its wider values from u8, so byte order is decided in one place.
// PictReader walks a buffer it does not own and checks the bytes left before each access. Once a
// read fails, ok stays false and later reads give zero or null, so a caller can read a whole
// record and test ok afterwards.
enum : uint16_t {
    opNOP = 0x0000,
    opClip = 0x0001,
    opBkPat = 0x0002,
    opTxFont = 0x0003,
    opTxFace = 0x0004,
    opTxMode = 0x0005,
    opSpExtra = 0x0006,
    opPnSize = 0x0007,
    opPnMode = 0x0008,
    opPnPat = 0x0009,
    opFillPat = 0x000A,
    opOvSize = 0x000B,
    opOrigin = 0x000C,
    opTxSize = 0x000D,
    opFgColor = 0x000E,
    opBkColor = 0x000F,
    opTxRatio = 0x0010,
    opVersion = 0x0011,
    opPnLocHFrac = 0x0015,
    opChExtra = 0x0016,
    opRGBFgCol = 0x001A,
    opRGBBkCol = 0x001B,
    opHiliteMode = 0x001C,
    opHiliteColor = 0x001D,
    opDefHilite = 0x001E,
    opOpColor = 0x001F,
    opLine = 0x0020,
    opLineFrom = 0x0021,
    opShortLine = 0x0022,
    opShortLineFrom = 0x0023,
    opLongText = 0x0028,
    opDHText = 0x0029,
    opDVText = 0x002A,
    opDHDVText = 0x002B,
    opFontName = 0x002C,
    opRect = 0x0030,
    opSameRect = 0x0038,
    opRRect = 0x0040,
    opSameRRect = 0x0048,
    opOval = 0x0050,
    opSameOval = 0x0058,
    opArc = 0x0060,
    opSameArc = 0x0068,
    opPoly = 0x0070,
    opRgn = 0x0080,
    opBitsRect = 0x0090,
    opBitsRgn = 0x0091,
    opPackBitsRect = 0x0098,
    opPackBitsRgn = 0x0099,
    opDirectBitsRect = 0x009A,
    opDirectBitsRgn = 0x009B,
    opShortComment = 0x00A0,
    opLongComment = 0x00A1,
    opEndPic = 0x00FF,
    opHeader = 0x0C00,
};

struct PictWriter {
    std::vector<uint8_t> b;
    void u8(uint32_t v) { b.push_back(uint8_t(v)); }
    // Narrowing in u8 drops the higher bits, which lets u32 pass its full value for the low half:
    // 0x00480000 goes out as 00 48 00 00.
    void u16(uint32_t v) {
        u8(v >> 8);
        u8(v);
    }
    void u32(uint32_t v) {
        u16(v >> 16);
        u16(v);
    }
    void pt(Point p) {
        u16(uint16_t(p.v));
        u16(uint16_t(p.h));
    }
    void rect(const Rect &r) {
        u16(uint16_t(r.top));
        u16(uint16_t(r.left));
        u16(uint16_t(r.bottom));
        u16(uint16_t(r.right));
    }
    void bytes(const void *p, size_t n) {
        const uint8_t *q = static_cast<const uint8_t *>(p);
        b.insert(b.end(), q, q + n);
    }
    // Adds a zero byte when the length is odd, so the next opcode starts at an even offset.
    void align() {
        if (b.size() & 1) u8(0);
    }
};

struct PictReader {
    const uint8_t *p;
    size_t len, pos = 0;
    bool ok = true;
    // Compares n with the bytes left instead of adding it to pos, so a huge n cannot wrap around
    // and pass.
    bool need(size_t n) {
        if (!ok || n > len - pos) ok = false;
        return ok;
    }
    uint32_t u8() { return need(1) ? p[pos++] : 0; }
    uint32_t u16() {
        if (!need(2)) return 0;
        uint32_t v = (uint32_t(p[pos]) << 8) | p[pos + 1];
        pos += 2;
        return v;
    }
    int16_t s16() { return int16_t(u16()); }
    uint32_t u32() {
        // Read in its own statement because the operands of | may be evaluated in either order.
        uint32_t hi = u16();
        return (hi << 16) | u16();
    }
    Point pt() {
        Point q;
        q.v = s16();
        q.h = s16();
        return q;
    }
    Rect rect() {
        Rect r;
        r.top = s16();
        r.left = s16();
        r.bottom = s16();
        r.right = s16();
        return r;
    }
    // The result points into the reader's buffer and is valid only as long as that buffer is.
    const uint8_t *take(size_t n) {
        if (!need(n)) return nullptr;
        const uint8_t *q = p + pos;
        pos += n;
        return q;
    }
};
