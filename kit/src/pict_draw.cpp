// Reading pictures: DrawPicture plays the opcodes back scaled from the
// picture's frame to the destination, ASI_DumpPicture lists them, and the
// PICT file calls move pictures to and from disk.
//
// The reader trusts nothing: every opcode's data is checked against what
// remains, and an unknown or truncated opcode ends the picture. Handles
// marked with HSetCBit hold a Windows DIB after the 10-byte header instead
// of opcodes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "pict_format.h"
#include "qd_internal.h"

// ---- playback

struct Player {
    // Null when only listing, so it may be followed only where draw is true.
    GrafPtr port;
    // The two rectangles that map picture coordinates to the port. The positions kept below stay
    // in picture coordinates and are mapped at each use, so rounding does not add up.
    Rect frame, dst;
    bool draw;          // false: only list
    std::string *dump;  // the listing, when listing
    // Corner size for round rectangles, unscaled; shape scales it.
    Point ovSize{0, 0};
    // End of the last line, where the opcodes that give only an end point start.
    Point pnLoc{0, 0};
    // Shared by all the shape kinds: an opcode of the "same" form draws in the rectangle of the
    // shape before it, whatever kind that was.
    Rect lastRect{0, 0, 0, 0};
    // Origin of the last text, which the short text opcodes move by an offset.
    Point txLoc{0, 0};
    // The port's clip on entry. Clips from the picture are cut to it, and DrawPicture puts it back
    // and disposes of it.
    RgnHandle clipAtStart = nullptr;
    // The size as the picture gave it, before text scales it; 0 is scaled as 12.
    int16_t txSize = 0;
};

// The point is taken by value, so the caller's copy stays in picture coordinates.
static Point mapP(const Player &pl, Point p) {
    MapPt(&p, &pl.frame, &pl.dst);
    return p;
}
static Rect mapR(const Player &pl, Rect r) {
    MapRect(&r, &pl.frame, &pl.dst);
    return r;
}

static void note(Player &pl, uint16_t op, const char *name, const std::string &args = "") {
    if (!pl.dump) return;
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%04X ", op);
    *pl.dump += buf;
    *pl.dump += name;
    if (!args.empty()) *pl.dump += " " + args;
    *pl.dump += "\n";
}

static std::string rectText(const Rect &r) {
    char buf[64];
    // Printed left first, although a Rect holds top first.
    std::snprintf(buf, sizeof buf, "(%d,%d,%d,%d)", r.left, r.top, r.right, r.bottom);
    return buf;
}

static bool readRgn(PictReader &rd, QDSpans *s) {
    if (!rd.need(2)) return false;
    // The size word is read without moving on, because it counts itself and take must hand the
    // whole record to qdParseRgn. Ten bytes, the size and the bounding box, are the least a region
    // can have.
    uint32_t size = (uint32_t(rd.p[rd.pos]) << 8) | rd.p[rd.pos + 1];
    if (size < 10) return (rd.ok = false);
    const uint8_t *data = rd.take(size);
    if (!data || !qdParseRgn(data, int32_t(size), true, s)) return (rd.ok = false);
    return true;
}

static void setClipFromPicture(Player &pl, const QDSpans &s) {
    RgnHandle rgn = NewRgn();
    if (!rgn) return;
    qdSetRgnSpans(rgn, s);
    MapRgn(rgn, &pl.frame, &pl.dst);
    // The new clip is cut from the clip at the start, not from the current one, so a later clip
    // opcode may open up an area that an earlier one closed. Mapping comes first, as clipAtStart
    // is already in port coordinates.
    SectRgn(rgn, pl.clipAtStart, pl.port->clipRgn);
    DisposeRgn(rgn);
}

// Draws one shape in the current port. A verb other than the four named ones means fill, with the
// port's fill pattern; a and b are the arc's angles and are not used by the other kinds.
static void shape(Player &pl, uint16_t kind, int verb, const Rect &rc, int16_t a, int16_t b) {
    if (!pl.draw) return;
    Rect r = mapR(pl, rc);
    const Pattern *fill = &pl.port->fillPat;
    switch (kind) {
        case opRect:
            switch (verb) {
                case qdFrame: FrameRec(&r); break;
                case qdPaint: PaintRect(&r); break;
                case qdErase: EraseRect(&r); break;
                case qdInvert: InvertRec(&r); break;
                default: FillRec(&r, fill); break;
            }
            break;
        case opRRect: {
            Point ov = pl.ovSize;
            // The corners scale with the picture: a corner height of 16 in a frame 100 high drawn
            // 200 high becomes 32. max keeps an empty frame from dividing by zero. sz is used as a
            // size only, with right as the width and bottom as the height.
            Rect sz{0, 0, int16_t(ov.v * (pl.dst.bottom - pl.dst.top) / std::max(1, pl.frame.bottom - pl.frame.top)),
                    int16_t(ov.h * (pl.dst.right - pl.dst.left) / std::max(1, pl.frame.right - pl.frame.left))};
            switch (verb) {
                case qdFrame: FrameRoundRect(&r, sz.right, sz.bottom); break;
                case qdPaint: PaintRoundRect(&r, sz.right, sz.bottom); break;
                case qdErase: EraseRoundRect(&r, sz.right, sz.bottom); break;
                case qdInvert: InvertRoundRect(&r, sz.right, sz.bottom); break;
                default: FillRoundRect(&r, sz.right, sz.bottom, fill); break;
            }
            break;
        }
        case opOval:
            switch (verb) {
                case qdFrame: FrameOval(&r); break;
                case qdPaint: PaintOval(&r); break;
                case qdErase: EraseOval(&r); break;
                case qdInvert: InvertOval(&r); break;
                default: FillOval(&r, fill); break;
            }
            break;
        default:
            switch (verb) {
                case qdFrame: FrameArc(&r, a, b); break;
                case qdPaint: PaintArc(&r, a, b); break;
                case qdErase: EraseArc(&r, a, b); break;
                case qdInvert: InvertArc(&r, a, b); break;
                default: FillArc(&r, a, b, fill); break;
            }
    }
}

static bool polyOp(Player &pl, PictReader &rd, int verb) {
    uint32_t size = rd.u16();
    // The size counts its own two bytes and the eight of the bounding box, then four for each
    // point, so 26 means four points. Another remainder means the data is no polygon.
    if (!rd.ok || size < 10 || (size - 10) % 4) return false;
    Rect bb = rd.rect();
    uint32_t n = (size - 10) / 4;
    // The points must all be there before memory is taken for them.
    if (!rd.need(size_t(n) * 4)) return false;
    PolyHandle poly = PolyHandle(NewHandle(int32_t(size)));
    if (!poly) return false;
    (*poly)->polySize = int16_t(size);
    (*poly)->polyBBox = mapR(pl, bb);
    for (uint32_t i = 0; i < n; i++) {
        // Points are stored mapped and in the host's byte order, from offset 10 on, since the Poly
        // calls work on this handle directly.
        Point p = mapP(pl, rd.pt());
        std::memcpy(reinterpret_cast<uint8_t *>(*poly) + 10 + 4 * i, &p, 4);
    }
    note(pl, uint16_t(opPoly + verb), "poly", std::to_string(n) + " points " + rectText(bb));
    if (pl.draw) {
        switch (verb) {
            case qdFrame: FramePoly(poly); break;
            case qdPaint: PaintPoly(poly); break;
            case qdErase: ErasePoly(poly); break;
            case qdInvert: InvertPoly(poly); break;
            default: FillPoly(poly, &pl.port->fillPat); break;
        }
    }
    KillPoly(poly);
    return true;
}

static bool rgnOp(Player &pl, PictReader &rd, int verb) {
    QDSpans s;
    if (!readRgn(rd, &s)) return false;
    int32_t l, t, r, b;
    s.bbox(&l, &t, &r, &b);
    // bbox fills left, top, right, bottom, while a Rect is built top first.
    note(pl, uint16_t(opRgn + verb), "rgn", rectText(Rect{int16_t(t), int16_t(l), int16_t(b), int16_t(r)}));
    if (!pl.draw) return true;
    RgnHandle rgn = NewRgn();
    // The opcode's data has been read in full, so without memory for the region only this shape is
    // lost and the picture goes on.
    if (!rgn) return true;
    qdSetRgnSpans(rgn, s);
    MapRgn(rgn, &pl.frame, &pl.dst);
    switch (verb) {
        case qdFrame: FrameRgn(rgn); break;
        case qdPaint: PaintRg(rgn); break;
        case qdErase: EraseRgn(rgn); break;
        case qdInvert: InvertRg(rgn); break;
        default: FillRg(rgn, &pl.port->fillPat); break;
    }
    DisposeRgn(rgn);
    return true;
}

static void text(Player &pl, const uint8_t *t, uint32_t n, uint16_t op) {
    if (pl.dump) note(pl, op, "text", "\"" + std::string(reinterpret_cast<const char *>(t), n) + "\"");
    if (!pl.draw) return;
    Point at = mapP(pl, pl.txLoc);
    // Text scales with the picture's height.
    int32_t fh = std::max(1, pl.frame.bottom - pl.frame.top), dh = pl.dst.bottom - pl.dst.top;
    int16_t size = pl.txSize;
    // A size of 12 in a frame 100 high drawn 50 high becomes 6, and the result is at least 1. The
    // scaled size goes straight into the port and comes out again after drawing, so the next text
    // scales from the picture's size.
    if (fh != dh) pl.port->txSize = int16_t(std::max(1, (size ? size : 12) * dh / fh));
    MoveT(at.h, at.v);
    DrawTex(t, 0, int16_t(n));
    pl.port->txSize = size;
}

// Pixel data of a bits opcode into a scratch bitmap, then CopyBits.
static bool bitsOp(Player &pl, PictReader &rd, uint16_t op) {
    bool direct = op == opDirectBitsRect || op == opDirectBitsRgn;
    bool packed = op == opPackBitsRect || op == opPackBitsRgn;
    // In each pair of bits opcodes the odd one has a mask region between the transfer mode and the
    // pixels.
    bool withRgn = op & 1;
    // The direct forms begin with a 32-bit base address that means nothing in a file.
    if (direct) rd.u32();
    uint32_t rbWord = rd.u16();
    Rect bounds = rd.rect();
    // The top bit of the row width marks a pixel map, which has a longer header. The mask 0x3FFF
    // leaves the bytes per row.
    bool pixmap = (rbWord & 0x8000) != 0;
    uint32_t rowBytes = rbWord & 0x3FFF;
    // These values describe a plain 1-bit bitmap. A direct opcode without the pixel map bit keeps
    // them and is refused below, because its depth is not 32.
    int16_t packType = 0, pixelSize = 1, cmpCount = 1;
    std::vector<RGBColor> table;
    if (pixmap) {
        // The rest of the pixel map header is read field by field in stored order. Those not
        // needed must be read as well, or the fields after them would come from the wrong place.
        rd.u16();
        packType = rd.s16();
        rd.u32();
        rd.u32();
        rd.u32();
        rd.u16();
        pixelSize = rd.s16();
        cmpCount = rd.s16();
        rd.u16();
        rd.u32();
        rd.u32();
        rd.u32();
        if (!direct) {  // indexed: a colour table follows
            rd.u32();
            rd.u16();
            // The table stores its count less one: 255 means 256 colours.
            uint32_t n = rd.u16() + 1;
            if (!rd.ok || n > 256) return false;
            for (uint32_t i = 0; i < n; i++) {
                // The entry's own index is skipped; a pixel value picks a colour by its position
                // in the table.
                rd.u16();
                RGBColor c{uint16_t(rd.u16()), uint16_t(rd.u16()), uint16_t(rd.u16())};
                table.push_back(c);
            }
        }
    }
    Rect sr = rd.rect(), dr = rd.rect();
    int16_t mode = rd.s16();
    QDSpans mask;
    if (withRgn && !readRgn(rd, &mask)) return false;
    int32_t w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
    // This test of rd.ok covers the reads since the start, before any size is used to take memory.
    // The width limit comes from the row width field: 4095 pixels of four bytes make 16380, which
    // still fits in 14 bits.
    if (!rd.ok || w <= 0 || h <= 0 || w > 4095 || h > 8192) return false;
    if (pixelSize != 1 && pixelSize != 8 && pixelSize != 32) return false;
    // A row must have room for w pixels; the loops below index up to row byte 4 * w - 1 or w - 1
    // and count on this.
    if (rowBytes * 8 < uint32_t(w * pixelSize) || (direct && pixelSize != 32)) return false;
    if (pixelSize == 32 && cmpCount != 3 && cmpCount != 4) return false;
    std::vector<uint8_t> rows(size_t(rowBytes) * size_t(h));
    // Rows shorter than 8 bytes are stored plain even under the packed opcodes.
    bool unpacked = rowBytes < 8 || (!packed && !direct) || (direct && packType == 1);
    for (int32_t y = 0; y < h; y++) {
        uint8_t *row = rows.data() + size_t(y) * rowBytes;
        if (unpacked) {
            const uint8_t *src = rd.take(rowBytes);
            if (!src) return false;
            std::memcpy(row, src, rowBytes);
            continue;
        }
        // Each packed row begins with its packed length, a word when rowBytes is over 250 and a
        // byte otherwise.
        uint32_t count = rowBytes > 250 ? rd.u16() : rd.u8();
        const uint8_t *src = rd.take(count);
        if (!src) return false;
        // direct pixels are packed by component (packType 4): R row, G row, B row
        size_t need = (direct && packType == 4) ? size_t(w) * size_t(cmpCount) : rowBytes;
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < count && out.size() < need;) {
            // A flag below 128 copies the next flag + 1 bytes; one above 128 repeats the next byte
            // 257 - flag times. FE AA 02 80 00 2A unpacks to AA AA AA 80 00 2A.
            uint8_t flag = src[i++];
            if (flag < 128) {
                uint32_t n = flag + 1u;
                if (i + n > count) return false;
                out.insert(out.end(), src + i, src + i + n);
                i += n;
            } else if (flag > 128) {
                if (i >= count) return false;
                out.insert(out.end(), size_t(257 - flag), src[i++]);
            } else {
                i++;
            }
        }
        // The last run may go past need, and the surplus is dropped, but a row that comes out
        // short ends the picture.
        if (out.size() < need) return false;
        if (direct && packType == 4) {
            // With four components the first one is not a colour, so its w bytes are stepped over.
            int32_t off = cmpCount == 4 ? 1 : 0;
            // Turns component rows into pixels of four bytes: with w = 2 and three components,
            // pixel 1 takes out[1], out[3] and out[5] as red, green and blue.
            for (int32_t x = 0; x < w; x++) {
                row[4 * x] = 0;
                row[4 * x + 1] = out[size_t(off) * w + x];
                row[4 * x + 2] = out[size_t(off + 1) * w + x];
                row[4 * x + 3] = out[size_t(off + 2) * w + x];
            }
        } else {
            std::memcpy(row, out.data(), rowBytes);
        }
    }
    note(pl, op, direct ? "directBits" : (packed ? "packBits" : "bits"), rectText(sr) + " -> " + rectText(dr));
    if (!pl.draw) return true;
    // Into a native scratch surface: 1-bit stays 1-bit, the rest become 32-bit.
    BitMap bm;
    std::vector<uint8_t> native;
    if (!pixmap || pixelSize == 1) {
        // native owns the pixels that bm points to, so it has to live until CopyBits is done.
        native = rows;
        bm.rowBytes = int16_t(rowBytes);
    } else {
        native.resize(size_t(w) * 4 * size_t(h));
        for (int32_t y = 0; y < h; y++)
            for (int32_t x = 0; x < w; x++) {
                const uint8_t *r = rows.data() + size_t(y) * rowBytes;
                uint32_t v;
                if (pixelSize == 32) {
                    // The scratch pixel is a 32-bit number in the host's byte order, with red in
                    // bits 16 to 23, green in 8 to 15 and blue in 0 to 7.
                    v = (uint32_t(r[4 * x + 1]) << 16) | (uint32_t(r[4 * x + 2]) << 8) | r[4 * x + 3];
                } else {
                    uint8_t idx = r[x];
                    // An index beyond the colour table gives 0, which is black.
                    v = idx < table.size() ? qdRGB(table[idx]) : 0;
                }
                std::memcpy(native.data() + (size_t(y) * w + x) * 4, &v, 4);
            }
        // The top bit marks 32-bit pixels here too; w * 4 is at most 16380 and cannot reach it.
        bm.rowBytes = int16_t(0x8000 | (w * 4));
    }
    bm.baseAddr = reinterpret_cast<Ptr>(native.data());
    bm.bounds = bounds;
    // Only the destination is mapped. sr lies in the coordinates of bounds, which bm carries, so
    // CopyBits does the scaling.
    Rect d = mapR(pl, dr);
    RgnHandle m = nullptr;
    if (withRgn) {
        m = NewRgn();
        if (m) {
            qdSetRgnSpans(m, mask);
            MapRgn(m, &pl.frame, &pl.dst);
        }
    }
    CopyBits(&bm, &pl.port->portBits, &sr, &d, mode, m);
    if (m) DisposeRgn(m);
    return true;
}

// The long form gives a position; the others move from the origin of the text before, not from
// where its last letter ended, and draw at the new origin.
static bool textOps(Player &pl, PictReader &rd, uint16_t op) {
    if (op == opLongText) {
        pl.txLoc = rd.pt();
    } else {
        int32_t dh = 0, dv = 0;
        // The mask undoes the sign, so offsets run from 0 to 255: a byte of 200 moves by 200, not
        // by -56.
        if (op == opDHText || op == opDHDVText) dh = int8_t(rd.u8()) & 0xFF;
        if (op == opDVText || op == opDHDVText) dv = int8_t(rd.u8()) & 0xFF;
        pl.txLoc.h = int16_t(pl.txLoc.h + dh);
        pl.txLoc.v = int16_t(pl.txLoc.v + dv);
    }
    uint32_t n = rd.u8();
    const uint8_t *t = rd.take(n);
    if (!t) return false;
    text(pl, t, n, op);
    return true;
}

static RGBColor readRGB(PictReader &rd) {
    RGBColor c;
    c.red = uint16_t(rd.u16());
    c.green = uint16_t(rd.u16());
    c.blue = uint16_t(rd.u16());
    return c;
}

static bool readPat(PictReader &rd, Pattern *pat) {
    const uint8_t *p = rd.take(8);
    if (!p) return false;
    std::memcpy(pat->pat, p, 8);
    return true;
}

// Pen and pattern state; false when the opcode is not one of these.
static bool stateOp(Player &pl, PictReader &rd, uint16_t op, bool *handled) {
    GrafPtr port = pl.port;
    *handled = true;
    Pattern pat;
    switch (op) {
        case opPnSize: {
            Point p = rd.pt();
            int32_t fw = std::max(1, pl.frame.right - pl.frame.left), fh = std::max(1, pl.frame.bottom - pl.frame.top);
            int32_t h = p.h * (pl.dst.right - pl.dst.left) / fw, v = p.v * (pl.dst.bottom - pl.dst.top) / fh;
            // Scaling down must not make a visible pen vanish: width 1 in a frame 200 wide drawn
            // 100 wide comes to 0 and is raised to 1. A pen of size 0 stays 0.
            if (p.h > 0 && h < 1) h = 1;
            if (p.v > 0 && v < 1) v = 1;
            note(pl, op, "pnSize", std::to_string(p.h) + "x" + std::to_string(p.v));
            if (pl.draw) PenSize(int16_t(h), int16_t(v));
            return rd.ok;
        }
        case opPnMode: {
            int16_t m = rd.s16();
            note(pl, op, "pnMode", std::to_string(m));
            if (pl.draw) PenMode(m);
            return rd.ok;
        }
        case opPnPat:
            if (!readPat(rd, &pat)) return false;
            note(pl, op, "pnPat");
            if (pl.draw) PenPat(&pat);
            return true;
        case opBkPat:
            if (!readPat(rd, &pat)) return false;
            note(pl, op, "bkPat");
            if (pl.draw) BackPat(&pat);
            return true;
        case opFillPat:
            if (!readPat(rd, &pat)) return false;
            note(pl, op, "fillPat");
            if (pl.draw) port->fillPat = pat;
            return true;
        case opTxFont: {
            int16_t f = rd.s16();
            note(pl, op, "txFont", std::to_string(f));
            if (pl.draw) TextFont(f);
            return rd.ok;
        }
        case opTxFace: {
            Style f = Style(rd.u8());
            note(pl, op, "txFace", std::to_string(f));
            if (pl.draw) TextFace(f);
            return rd.ok;
        }
        case opTxMode: {
            int16_t m = rd.s16();
            note(pl, op, "txMode", std::to_string(m));
            if (pl.draw) TextMode(m);
            return rd.ok;
        }
        case opTxSize: {
            int16_t s = rd.s16();
            note(pl, op, "txSize", std::to_string(s));
            // Kept unscaled for text, which works out the drawn size each time.
            pl.txSize = s;
            if (pl.draw) TextSize(s);
            return rd.ok;
        }
        case opSpExtra: {
            Fixed f = Fixed(rd.u32());
            note(pl, op, "spExtra");
            if (pl.draw) SpaceExtra(f);
            return rd.ok;
        }
        case opFgColor: {
            int32_t c = int32_t(rd.u32());
            note(pl, op, "fgColor", std::to_string(c));
            if (pl.draw) ForeColor(c);
            return rd.ok;
        }
        case opBkColor: {
            int32_t c = int32_t(rd.u32());
            note(pl, op, "bkColor", std::to_string(c));
            if (pl.draw) BackColor(c);
            return rd.ok;
        }
        case opRGBFgCol: {
            RGBColor c = readRGB(rd);
            note(pl, op, "rgbFgCol");
            if (pl.draw) RGBForeColor(&c);
            return rd.ok;
        }
        case opRGBBkCol: {
            RGBColor c = readRGB(rd);
            note(pl, op, "rgbBkCol");
            if (pl.draw) RGBBackColor(&c);
            return rd.ok;
        }
        // These colours, and the origin, text ratio and fraction opcodes below, are read past and
        // listed but change nothing in the drawing.
        case opHiliteColor:
        case opOpColor:
            readRGB(rd);
            note(pl, op, "color");
            return rd.ok;
        case opOvSize:
            pl.ovSize = rd.pt();
            note(pl, op, "ovSize");
            return rd.ok;
        case opOrigin:
            rd.pt();
            note(pl, op, "origin");
            return rd.ok;
        case opTxRatio:
            rd.pt();
            rd.pt();
            note(pl, op, "txRatio");
            return rd.ok;
        case opPnLocHFrac:
        case opChExtra:
            rd.u16();
            note(pl, op, "frac");
            return rd.ok;
        case opHiliteMode:
        case opDefHilite:
        case opNOP: note(pl, op, "nop"); return true;
        case opFontName: {
            uint32_t len = rd.u16();
            const uint8_t *d = rd.take(len);
            // The data is a two-byte font number and then a name with a length byte, so a
            // six-letter name needs nine bytes.
            if (!d || len < 3 || uint32_t(d[2]) + 3 > len) return false;
            note(pl, op, "fontName", std::string(reinterpret_cast<const char *>(d + 3), d[2]));
            int16_t num = 0;
            GetFNum(d + 2, &num);
            // The number found by name replaces the one in the picture; a result of 0 leaves the
            // font as it is.
            if (pl.draw && num) TextFont(num);
            return true;
        }
        // An opcode that is not handled here still returns true, with *handled false, so that play
        // passes it on to drawOp. A false return ends the picture.
        default: *handled = false; return true;
    }
}

static void lineTo(Player &pl, Point from, Point to, uint16_t op) {
    note(pl, op, "line",
         "(" + std::to_string(from.h) + "," + std::to_string(from.v) + ")-(" + std::to_string(to.h) + "," +
             std::to_string(to.v) + ")");
    // Set before the test of draw, so that a listing also shows the right start for the next
    // joined line.
    pl.pnLoc = to;
    if (!pl.draw) return;
    Point a = mapP(pl, from), b = mapP(pl, to);
    MoveT(a.h, a.v);
    LineT(b.h, b.v);
}

static const char *kVerb[5] = {"frame", "paint", "erase", "invert", "fill"};

static bool drawOp(Player &pl, PictReader &rd, uint16_t op) {
    // The bits of a shape opcode say what to do: the high digit is the kind, the low three bits
    // the verb, and bit 3 means no rectangle follows and the last one is used again. 0x39 is kind
    // 0x30, verb 1, same rectangle: paint the last rectangle.
    if (op >= 0x30 && op <= 0x6F && (op & 7) <= 4) {
        uint16_t kind = op & 0xF0;
        int verb = op & 7;
        bool same = op & 8;
        Rect r = same ? pl.lastRect : rd.rect();
        pl.lastRect = r;
        int16_t a = 0, b = 0;
        // The angles follow even when the rectangle is left out.
        if (kind == opArc) {
            a = rd.s16();
            b = rd.s16();
        }
        if (!rd.ok) return false;
        static const char *kinds[4] = {"Rect", "RRect", "Oval", "Arc"};
        note(pl, op, (std::string(kVerb[verb]) + kinds[(kind - opRect) >> 4]).c_str(), rectText(r));
        shape(pl, kind, verb, r, a, b);
        return true;
    }
    if (op >= opPoly && op <= opPoly + 4) return polyOp(pl, rd, op - opPoly);
    if (op >= opRgn && op <= opRgn + 4) return rgnOp(pl, rd, op - opRgn);
    switch (op) {
        case opLine: {
            Point a = rd.pt(), b = rd.pt();
            if (!rd.ok) return false;
            lineTo(pl, a, b, op);
            return true;
        }
        case opLineFrom: {
            Point b = rd.pt();
            if (!rd.ok) return false;
            lineTo(pl, pl.pnLoc, b, op);
            return true;
        }
        case opShortLine: {
            Point a = rd.pt();
            int8_t dh = int8_t(rd.u8()), dv = int8_t(rd.u8());
            if (!rd.ok) return false;
            // The offsets are signed bytes, horizontal first in the data, while a Point is built
            // vertical first.
            lineTo(pl, a, Point{int16_t(a.v + dv), int16_t(a.h + dh)}, op);
            return true;
        }
        case opShortLineFrom: {
            int8_t dh = int8_t(rd.u8()), dv = int8_t(rd.u8());
            if (!rd.ok) return false;
            lineTo(pl, pl.pnLoc, Point{int16_t(pl.pnLoc.v + dv), int16_t(pl.pnLoc.h + dh)}, op);
            return true;
        }
        case opLongText:
        case opDHText:
        case opDVText:
        case opDHDVText: return textOps(pl, rd, op);
        case opBitsRect:
        case opBitsRgn:
        case opPackBitsRect:
        case opPackBitsRgn:
        case opDirectBitsRect:
        case opDirectBitsRgn: return bitsOp(pl, rd, op);
        case opShortComment: {
            int16_t kind = rd.s16();
            if (!rd.ok) return false;
            note(pl, op, "comment", std::to_string(kind));
            if (pl.draw) qdPicComment(pl.port, kind, nullptr, 0);
            return true;
        }
        case opLongComment: {
            int16_t kind = rd.s16();
            uint32_t n = rd.u16();
            const uint8_t *d = rd.take(n);
            if (!d) return false;
            note(pl, op, "comment", std::to_string(kind) + " size " + std::to_string(n));
            if (pl.draw) qdPicComment(pl.port, kind, d, int32_t(n));
            return true;
        }
        case opClip: {
            QDSpans s;
            if (!readRgn(rd, &s)) return false;
            int32_t l, t, r, b;
            s.bbox(&l, &t, &r, &b);
            note(pl, op, "clip", rectText(Rect{int16_t(t), int16_t(l), int16_t(b), int16_t(r)}));
            if (pl.draw) setClipFromPicture(pl, s);
            return true;
        }
        // rd.ok is still true here, which is how play tells an unknown opcode from a truncated
        // one.
        default: return false;
    }
}

// Plays opcodes; stops at the end opcode, at an unknown or truncated one.
static void play(Player &pl, const uint8_t *data, size_t len) {
    PictReader rd{data, len};
    // Version 2 has two-byte opcodes and opens with 00 11 02 FF; version 1 has one-byte opcodes
    // and opens with 11 01. This choice sets how the loop below reads.
    bool v2 = len >= 4 && data[0] == 0x00 && data[1] == 0x11 && data[2] == 0x02 && data[3] == 0xFF;
    bool v1 = len >= 2 && data[0] == 0x11 && data[1] == 0x01;
    if (!v1 && !v2) {
        note(pl, 0xFFFF, "bad version: stop");
        return;
    }
    rd.pos = v2 ? 4 : 2;
    note(pl, opVersion, v2 ? "version 2" : "version 1");
    while (rd.ok && rd.pos < len) {
        // Opcodes of version 2 start at even offsets. Data of odd length, such as a text of an odd
        // number of letters, is followed by a filler byte that is skipped here.
        if (v2 && (rd.pos & 1)) rd.pos++;
        uint16_t op = uint16_t(v2 ? rd.u16() : rd.u8());
        if (!rd.ok) break;
        if (op == opEndPic) {
            note(pl, op, "end");
            return;
        }
        if (op == opHeader) {
            if (!rd.take(24)) break;
            note(pl, op, "header");
            continue;
        }
        bool handled;
        // State opcodes are tried first; what stateOp does not know goes to drawOp.
        if (!stateOp(pl, rd, op, &handled)) break;
        if (handled) continue;
        if (!drawOp(pl, rd, op)) {
            // The length of an unknown opcode's data is not known either, so there is no place to
            // go on from. What was drawn so far stays.
            note(pl, op, rd.ok ? "unknown: stop" : "truncated: stop");
            return;
        }
    }
    // Reached when the data runs out before the end opcode, or when a state opcode or the header
    // is cut short.
    note(pl, 0xFFFF, "truncated: stop");
}

// ---- pictures that hold a Windows DIB

static uint32_t le32(const uint8_t *p) {
    // Put together byte by byte, so neither the host's byte order nor the alignment of p matters.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
static uint16_t le16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }

static void drawDIB(const uint8_t *d, size_t len, const Rect &dst) {
    // The header's first field is its own length, which is also where the data after it begins. A
    // DIB of a form not handled below returns early and draws nothing.
    if (len < 40 || le32(d) < 40 || le32(d) > len) return;
    int32_t w = int32_t(le32(d + 4)), h = int32_t(le32(d + 8));
    uint16_t bits = le16(d + 14);
    uint32_t comp = le32(d + 16), used = le32(d + 32);
    // A positive height means the rows are stored from the bottom up, a negative one from the top
    // down.
    bool bottomUp = h > 0;
    if (h < 0) h = -h;
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return;
    if (comp != 0 && !(comp == 3 && bits == 32)) return;
    // With compression 3, twelve bytes of colour masks stand between the header and the pixels and
    // are stepped over.
    size_t pos = le32(d) + (comp == 3 ? 12 : 0);
    // A count of 0 stands for the full palette of the depth: 16 colours at 4 bits.
    uint32_t colors = bits <= 8 ? (used ? used : 1u << bits) : 0;
    if (colors > 256 || pos + size_t(colors) * 4 > len) return;
    const uint8_t *pal = d + pos;
    pos += size_t(colors) * 4;
    // Rows are padded to four bytes: 5 pixels at 24 bits are 120 bits, which become 16 bytes.
    size_t stride = ((size_t(w) * bits + 31) / 32) * 4;
    if (stride * size_t(h) > len - pos) return;
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; y++) {
        const uint8_t *row = d + pos + stride * size_t(bottomUp ? h - 1 - y : y);
        for (int32_t x = 0; x < w; x++) {
            uint32_t v;
            if (bits >= 24) {
                const uint8_t *q = row + size_t(x) * (bits / 8);
                v = (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
            } else {
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts the byte by
                // 4 and x = 1 by 0.
                uint32_t idx = (row[(size_t(x) * bits) / 8] >> (8 - bits - (x * bits) % 8)) & ((1u << bits) - 1);
                // An index beyond a short palette takes its last colour, so the read stays inside
                // the table. Entries are four bytes, blue first.
                const uint8_t *c = pal + 4 * std::min(idx, colors - 1);
                v = (uint32_t(c[2]) << 16) | (uint32_t(c[1]) << 8) | c[0];
            }
            px[size_t(y) * w + x] = v;
        }
    }
    // The row width has 14 bits for its value, so a picture wider than 4095 pixels is not drawn.
    if (w * 4 > 0x3FFF) return;
    BitMap bm;
    bm.baseAddr = reinterpret_cast<Ptr>(px.data());
    bm.rowBytes = int16_t(0x8000 | (w * 4));
    bm.bounds = Rect{0, 0, int16_t(h), int16_t(w)};
    CopyBits(&bm, &qdPort()->portBits, &bm.bounds, &dst, srcCopy, nullptr);
}

// ---- DrawPicture

void DrawPicture(PicHandle pic, const Rect *dstRect) {
    if (!pic || !*pic || !dstRect) return;
    int32_t size = GetHandleSize(Handle(pic));
    if (size < 10) return;
    GrafPtr port = qdPort();
    SignedByte state = HGetState(Handle(pic));
    // bytes points into the handle for the whole playback, so the block must not move while
    // drawing calls take memory. The old state is put back on both ways out.
    HLock(Handle(pic));
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(*pic);
    // A DIB changes none of the port's settings, so this branch returns before they are saved.
    if (HGetCBit(Handle(pic))) {
        drawDIB(bytes + 10, size_t(size - 10), *dstRect);
        HSetState(Handle(pic), state);
        return;
    }
    // The picture's state starts from the defaults; the port's is restored after.
    PenState pen;
    GetPenState(&pen);
    int16_t font = port->txFont, txSize = port->txSize, txMode = port->txMode;
    Style face = port->txFace;
    Fixed spExtra = port->spExtra;
    RGBColor fg = port->rgbFgColor, bg = port->rgbBkColor;
    int32_t fgc = port->fgColor, bgc = port->bkColor;
    Pattern bk = port->bkPat, fill = port->fillPat;
    // From here the player draws in the current port, so the settings below must be the picture's
    // defaults before play starts.
    Player pl{port, (*pic)->picFrame, *dstRect, true, nullptr};
    pl.clipAtStart = NewRgn();
    GetClip(pl.clipAtStart);
    PenNormal();
    TextFont(0);
    TextFace(0);
    // Agrees with the player's own txSize, which starts at 0 too.
    TextSize(0);
    TextMode(srcOr);
    SpaceExtra(0);
    ForeColor(blackColor);
    BackColor(whiteColor);
    BackPat(&qd.white);
    port->fillPat = qd.black;
    play(pl, bytes + 10, size_t(size - 10));
    // The clip must be back in the port before its saved copy is disposed of.
    SetClip(pl.clipAtStart);
    DisposeRgn(pl.clipAtStart);
    SetPenState(&pen);
    TextFont(font);
    TextFace(face);
    TextSize(txSize);
    TextMode(txMode);
    SpaceExtra(spExtra);
    // Both forms of each colour are written back as fields, so the port gets exactly the pairs it
    // had.
    port->rgbFgColor = fg;
    port->rgbBkColor = bg;
    port->fgColor = fgc;
    port->bkColor = bgc;
    port->bkPat = bk;
    port->fillPat = fill;
    HSetState(Handle(pic), state);
}

Handle ASI_DumpPicture(PicHandle pic) {
    if (!pic || !*pic || GetHandleSize(Handle(pic)) < 10) return nullptr;
    std::string out;
    Picture &p = **pic;
    out += "frame " + rectText(p.picFrame) + "\n";
    // With the frame as its own destination and no port, the player only reads opcodes and writes
    // the listing.
    Player pl{nullptr, p.picFrame, p.picFrame, false, &out};
    if (HGetCBit(Handle(pic))) out += "windows data\n";
    else play(pl, reinterpret_cast<const uint8_t *>(*pic) + 10, size_t(GetHandleSize(Handle(pic)) - 10));
    // The text has no closing zero; the handle's size is its length. The handle goes to the
    // caller.
    Handle h = NewHandle(int32_t(out.size()));
    if (h) std::memcpy(*h, out.data(), out.size());
    return h;
}

// ---- files and bytes

PicHandle ASI_PictFromBytes(const void *data, int32_t length) {
    if (!data || length < 10) return nullptr;
    const uint8_t *b = static_cast<const uint8_t *>(data);
    PicHandle pic = PicHandle(NewHandle(length));
    if (!pic) return nullptr;
    // Only the first ten bytes, the size and the frame, are turned into the host's byte order. The
    // opcodes are copied as they stand, because the player reads them from bytes.
    PictReader rd{b, size_t(length)};
    (*pic)->picSize = int16_t(rd.u16());
    (*pic)->picFrame = rd.rect();
    std::memcpy(reinterpret_cast<uint8_t *>(*pic) + 10, b + 10, size_t(length - 10));
    return pic;
}

Handle ASI_PictToBytes(PicHandle pic) {
    if (!pic || !*pic || GetHandleSize(Handle(pic)) < 10) return nullptr;
    int32_t size = GetHandleSize(Handle(pic));
    Handle h = NewHandle(size);
    if (!h) return nullptr;
    PictWriter w;
    // The reverse of ASI_PictFromBytes: the header goes back to file byte order in ten bytes, and
    // the rest is copied unchanged.
    w.u16(uint16_t((*pic)->picSize));
    w.rect((*pic)->picFrame);
    std::memcpy(*h, w.b.data(), 10);
    std::memcpy(*h + 10, reinterpret_cast<uint8_t *>(*pic) + 10, size_t(size - 10));
    return h;
}

bool ASI_WritePictFile(PicHandle pic, const char *path) {
    Handle bytes = ASI_PictToBytes(pic);
    if (!bytes || !path) return false;
    FILE *f = std::fopen(path, "wb");
    bool ok = f != nullptr;
    if (f) {
        // A PICT file starts with 512 bytes that belong to the program that wrote it; zeros fill
        // them here.
        static const uint8_t zeros[512] = {};
        ok = std::fwrite(zeros, 1, 512, f) == 512 &&
             std::fwrite(*bytes, 1, size_t(GetHandleSize(bytes)), f) == size_t(GetHandleSize(bytes));
        // Buffered data may fail to reach the disk only at closing, so the result of fclose
        // counts. It stands first so that the file is closed even after a failed write.
        ok = (std::fclose(f) == 0) && ok;
    }
    DisposeHandle(bytes);
    return ok;
}

static bool versionAt(const std::string &d, size_t at) {
    // Ten bytes of size and frame come before the version, and two bytes of it are looked at. play
    // checks the full version mark later.
    if (d.size() < at + 12) return false;
    const uint8_t *p = reinterpret_cast<const uint8_t *>(d.data()) + at + 10;
    return (p[0] == 0x11 && p[1] == 0x01) || (p[0] == 0x00 && p[1] == 0x11);
}

PicHandle ASI_ReadPictFile(const char *path) {
    if (!path) return nullptr;
    FILE *f = std::fopen(path, "rb");
    if (!f) return nullptr;
    std::string d;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && d.size() < 0x7FFFFFF0 - sizeof buf) d.append(buf, n);
    std::fclose(f);
    // Files from other programs sometimes lack the 512-byte header.
    size_t at = versionAt(d, 512) ? 512 : (versionAt(d, 0) ? 0 : std::string::npos);
    if (at == std::string::npos) return nullptr;
    // Everything from the picture's start to the end of the file goes into the handle; bytes after
    // the end opcode are kept but not played.
    return ASI_PictFromBytes(d.data() + at, int32_t(d.size() - at));
}
