// Recording pictures: OpenPicture keeps a list of version-2 opcodes for the
// port; each drawing call first writes the state it depends on when that
// changed, then its own opcode. ClosePicture fills the handle: picSize and
// picFrame in native byte order (as the clipboard code reads them), then the
// opcodes, big-endian as in a PICT file.
#include <cstring>
#include <map>
#include <memory>

#include "pict_format.h"
#include "qd_internal.h"

// Turns drawing calls on a port into a stream of picture opcodes. OpenPicture puts a recorder in
// gPics under the current port, and the qdPic functions look it up there and append to its writer.
// Most of them go through begin, which compares the port with PicState, the values last written,
// and emits the differences before the shape. ClosePicture copies the collected bytes into the
// handle and drops the recorder; until then the handle holds just a zeroed header.
struct PicState {
    Point pnSize{1, 1};
    int16_t pnMode = patCopy;
    Pattern pnPat{}, bkPat{}, fillPat{};
    RGBColor fg{0, 0, 0}, bg{0xFFFF, 0xFFFF, 0xFFFF};
    int16_t txFont = 0, txMode = srcOr, txSize = 0;
    Style txFace = 0;
    Fixed spExtra = 0;
    Point ovSize{0, 0};
    // Starts empty, so the first non-empty clip encoding counts as a change and is written.
    std::vector<uint8_t> clip;  // the clip's bytes when last written
    // Forces the font name out before the first text, even when the port's font equals the initial
    // txFont of 0.
    bool fontNamed = false;
};

// Owns the opcode bytes but not pic: erasing a recorder leaves the handle with whoever received it
// from OpenPicture.
struct PicRecorder {
    PicHandle pic;
    Rect frame;
    PictWriter w;
    PicState st;
};
static std::map<GrafPtr, std::unique_ptr<PicRecorder>> gPics;

// A port records only while picSave is set and gPics has an entry for it; either one missing gives
// nullptr.
static PicRecorder *recorder(GrafPtr port) {
    if (!port || !port->picSave) return nullptr;
    auto it = gPics.find(port);
    return it == gPics.end() ? nullptr : it->second.get();
}

bool qdPicOpen(GrafPtr port) { return recorder(port) != nullptr; }

// Returns nullptr for a null frame, a port that is already recording, or a failed allocation.
PicHandle OpenPicture(const Rect *picFrame) {
    GrafPtr port = qdPort();
    if (!picFrame || recorder(port)) return nullptr;
    // Ten bytes: two for picSize and eight for picFrame.
    PicHandle pic = PicHandle(NewHandleClear(10));
    if (!pic) return nullptr;
    auto rec = std::make_unique<PicRecorder>();
    rec->pic = pic;
    rec->frame = *picFrame;
    // PicState zeroes its patterns, so they get their real starting values here; an unchanged
    // black pen then costs no opcode.
    rec->st.pnPat = qd.black;
    rec->st.bkPat = qd.white;
    rec->st.fillPat = qd.black;
    PictWriter &w = rec->w;
    w.u16(opVersion);
    w.u16(0x02FF);
    // The header opcode is followed by 24 bytes of data: 2 + 2 + 4 + 4 + 8 for the frame + 4.
    w.u16(opHeader);
    w.u16(0xFFFE);
    w.u16(0);
    w.u32(0x00480000);
    w.u32(0x00480000);
    w.rect(*picFrame);
    w.u32(0);
    w.u16(opDefHilite);
    gPics[port] = std::move(rec);
    port->picSave = Handle(pic);
    HidePen();
    return pic;
}

void ClosePicture(void) {
    GrafPtr port = qdPort();
    PicRecorder *rec = recorder(port);
    if (!rec) return;
    rec->w.u16(opEndPic);
    PicHandle pic = rec->pic;
    // picSize keeps just the low 16 bits of this total: 70000 bytes would be stored as 4464, so
    // the handle's own size is the full length.
    int32_t total = int32_t(10 + rec->w.b.size());
    // Resizing can move the block, so *pic is dereferenced only afterwards.
    SetHandleSize(Handle(pic), total);
    // If the handle cannot grow, its zeroed header stays as it was, but the recording still ends
    // below.
    if (MemError() == noErr) {
        (*pic)->picSize = int16_t(total & 0xFFFF);
        (*pic)->picFrame = rec->frame;
        std::memcpy(reinterpret_cast<uint8_t *>(*pic) + 10, rec->w.b.data(), rec->w.b.size());
    }
    // Destroys the recorder, so rec must not be used from here on.
    gPics.erase(port);
    port->picSave = nullptr;
    ShowPen();
}

void qdPicClosePort(GrafPtr port) {
    // The lookup depends on picSave, so the entry has to be erased before that field is cleared.
    // The unfinished picture's handle is not disposed.
    if (recorder(port)) gPics.erase(port);
    if (port) port->picSave = nullptr;
}

void KillPicture(PicHandle pic) {
    if (!pic) return;
    HClrCBit(Handle(pic));
    DisposeHandle(Handle(pic));
}

// ---- state opcodes, written only when they changed

static void syncClip(GrafPtr port, PicRecorder *r) {
    // Comparing encoded bytes rather than handles catches a region edited in place and ignores a
    // different handle with the same shape.
    std::vector<uint8_t> clip = qdRgnBytes(qdRgnSpans(port->clipRgn), true);
    if (clip == r->st.clip) return;
    r->st.clip = clip;
    r->w.u16(opClip);
    r->w.bytes(clip.data(), clip.size());
    r->w.align();
}

static void syncColors(GrafPtr port, PicRecorder *r) {
    PictWriter &w = r->w;
    if (std::memcmp(&port->rgbFgColor, &r->st.fg, sizeof(RGBColor))) {
        r->st.fg = port->rgbFgColor;
        w.u16(opRGBFgCol);
        w.u16(r->st.fg.red);
        w.u16(r->st.fg.green);
        w.u16(r->st.fg.blue);
    }
    if (std::memcmp(&port->rgbBkColor, &r->st.bg, sizeof(RGBColor))) {
        r->st.bg = port->rgbBkColor;
        w.u16(opRGBBkCol);
        w.u16(r->st.bg.red);
        w.u16(r->st.bg.green);
        w.u16(r->st.bg.blue);
    }
}

// Serves the pen, background and fill patterns; op says which one, and was must be the matching
// PicState field.
static void syncPat(PictWriter &w, uint16_t op, const Pattern &now, Pattern &was) {
    if (!std::memcmp(now.pat, was.pat, 8)) return;
    was = now;
    w.u16(op);
    w.bytes(now.pat, 8);
}

static void syncPen(GrafPtr port, PicRecorder *r) {
    PictWriter &w = r->w;
    if (port->pnSize.h != r->st.pnSize.h || port->pnSize.v != r->st.pnSize.v) {
        r->st.pnSize = port->pnSize;
        w.u16(opPnSize);
        w.pt(port->pnSize);
    }
    if (port->pnMode != r->st.pnMode) {
        r->st.pnMode = port->pnMode;
        w.u16(opPnMode);
        w.u16(uint16_t(port->pnMode));
    }
    syncPat(w, opPnPat, port->pnPat, r->st.pnPat);
}

// What every drawing opcode depends on; false when no picture is open.
static PicRecorder *begin(GrafPtr port, QDVerb verb, const Pattern *fill) {
    PicRecorder *r = recorder(port);
    if (!r) return nullptr;
    syncClip(port, r);
    syncColors(port, r);
    // State a verb does not use is left unsynced. Its cached value stays old, so the next verb
    // that needs it still sees the change.
    if (verb == qdFrame || verb == qdPaint) syncPen(port, r);
    if (verb == qdErase) syncPat(r->w, opBkPat, port->bkPat, r->st.bkPat);
    // A null fill stands for black.
    if (verb == qdFill) syncPat(r->w, opFillPat, fill ? *fill : qd.black, r->st.fillPat);
    return r;
}

void qdPicLine(GrafPtr port, Point from, Point to) {
    // A line is drawn with the pen, so it asks for the same state as a framed shape.
    PicRecorder *r = begin(port, qdFrame, nullptr);
    if (!r) return;
    r->w.u16(opLine);
    r->w.pt(from);
    r->w.pt(to);
}

void qdPicRect(GrafPtr port, QDVerb verb, const Rect &rc, const Pattern *pat) {
    PicRecorder *r = begin(port, verb, pat);
    if (!r) return;
    // The verb's number is added to the frame opcode, so QDVerb must keep the order of the PICT
    // opcodes: a verb of 1 gives 0x0031. The other shapes do the same from their own base.
    r->w.u16(uint16_t(opRect + int(verb)));
    r->w.rect(rc);
}

void qdPicRRect(GrafPtr port, QDVerb verb, const Rect &rc, int16_t ow, int16_t oh, const Pattern *pat) {
    PicRecorder *r = begin(port, verb, pat);
    if (!r) return;
    if (r->st.ovSize.h != ow || r->st.ovSize.v != oh) {
        // Point holds v first, so the height leads: ow 16 and oh 12 are written as 12, 16.
        r->st.ovSize = Point{oh, ow};
        r->w.u16(opOvSize);
        r->w.pt(r->st.ovSize);
    }
    r->w.u16(uint16_t(opRRect + int(verb)));
    r->w.rect(rc);
}

void qdPicOval(GrafPtr port, QDVerb verb, const Rect &rc, const Pattern *pat) {
    PicRecorder *r = begin(port, verb, pat);
    if (!r) return;
    r->w.u16(uint16_t(opOval + int(verb)));
    r->w.rect(rc);
}

void qdPicArc(GrafPtr port, QDVerb verb, const Rect &rc, int16_t start, int16_t arc, const Pattern *pat) {
    PicRecorder *r = begin(port, verb, pat);
    if (!r) return;
    r->w.u16(uint16_t(opArc + int(verb)));
    r->w.rect(rc);
    // Angles are signed and go out as two's complement: -90 becomes 0xFFA6.
    r->w.u16(uint16_t(start));
    r->w.u16(uint16_t(arc));
}

void qdPicPoly(GrafPtr port, QDVerb verb, PolyHandle poly, const Pattern *pat) {
    PicRecorder *r = begin(port, verb, pat);
    // begin may already have written state by now; that stays valid because the cache was updated
    // along with it.
    if (!r || !poly || !*poly) return;
    // The point count comes from the handle size, less a 10-byte header, at 4 bytes a point: 26
    // bytes give 4 points.
    int32_t n = (GetHandleSize(Handle(poly)) - 10) / 4;
    // The size word must fit a signed 16-bit value, which allows at most 8189 points; a larger
    // polygon is not recorded.
    if (n < 0 || 10 + 4 * n > 32767) return;
    r->w.u16(uint16_t(opPoly + int(verb)));
    r->w.u16(uint16_t(10 + 4 * n));
    r->w.rect((*poly)->polyBBox);
    for (int32_t i = 0; i < n; i++) {
        Point p;
        std::memcpy(&p, reinterpret_cast<uint8_t *>(*poly) + 10 + 4 * i, 4);
        r->w.pt(p);
    }
}

void qdPicRgn(GrafPtr port, QDVerb verb, RgnHandle rgn, const Pattern *pat) {
    PicRecorder *r = begin(port, verb, pat);
    if (!r) return;
    std::vector<uint8_t> bytes = qdRgnBytes(qdRgnSpans(rgn), true);
    r->w.u16(uint16_t(opRgn + int(verb)));
    r->w.bytes(bytes.data(), bytes.size());
    r->w.align();
}

void qdPicText(GrafPtr port, Point at, const uint8_t *text, int32_t count) {
    // qdErase is passed for the state it selects: clip, colors and background pattern, without the
    // pen.
    PicRecorder *r = begin(port, qdErase, nullptr);
    if (!r) return;
    PictWriter &w = r->w;
    PicState &st = r->st;
    if (port->txFont != st.txFont || !st.fontNamed) {
        Str255 name;
        GetFontName(port->txFont, name);
        w.u16(opFontName);
        // Counts the two-byte font number, the length byte and the characters: a 6-letter name
        // gives 9.
        w.u16(uint16_t(3 + name[0]));
        w.u16(uint16_t(port->txFont));
        w.bytes(name, size_t(name[0]) + 1);
        w.align();
        st.fontNamed = true;
        st.txFont = port->txFont;
        w.u16(opTxFont);
        w.u16(uint16_t(port->txFont));
    }
    if (port->txFace != st.txFace) {
        st.txFace = port->txFace;
        w.u16(opTxFace);
        w.u8(port->txFace);
        // The face is a single byte, so the stream needs padding before the next opcode.
        w.align();
    }
    if (port->txMode != st.txMode) {
        st.txMode = port->txMode;
        w.u16(opTxMode);
        w.u16(uint16_t(port->txMode));
    }
    if (port->txSize != st.txSize) {
        st.txSize = port->txSize;
        w.u16(opTxSize);
        w.u16(uint16_t(port->txSize));
    }
    if (port->spExtra != st.spExtra) {
        st.spExtra = port->spExtra;
        w.u16(opSpExtra);
        w.u32(uint32_t(port->spExtra));
    }
    for (int32_t done = 0; done < count;) {  // at most 255 characters an opcode
        // A run of 600 characters becomes pieces of 255, 255 and 90.
        int32_t n = std::min<int32_t>(255, count - done);
        w.u16(opLongText);
        w.pt(at);
        w.u8(uint32_t(n));
        w.bytes(text + done, size_t(n));
        w.align();
        // Each piece carries its own absolute start, so at moves on by the widths just written;
        // otherwise the pieces would overlap. It is a by-value copy, so the caller's point is
        // unchanged.
        for (int32_t i = 0; i < n; i++) at.h = int16_t(at.h + CharWidth(text[done + i]));
        done += n;
    }
}

// 32-bit pixels as DirectBitsRect (unpacked), 1-bit bits as BitsRect;
// only the copied rectangle of the source is stored.
void qdPicBits(GrafPtr port, const QDSurface &src, const Rect &sr, const Rect &dr, int16_t mode, RgnHandle maskRgn) {
    PicRecorder *r = begin(port, qdErase, nullptr);
    if (!r || !src.base) return;
    PictWriter &w = r->w;
    int32_t wdt = sr.right - sr.left, hgt = sr.bottom - sr.top;
    if (wdt <= 0 || hgt <= 0) return;
    if (src.depth == 32) {
        // Row bytes must stay below the flag bits of their word, so 4095 pixels is the widest row;
        // anything wider is not recorded.
        if (wdt * 4 > 0x3FFF) return;
        w.u16(maskRgn ? opDirectBitsRgn : opDirectBitsRect);
        w.u32(0x000000FF);
        // The high bit marks a pixel map rather than a bitmap: 100 pixels are 400 bytes, written
        // as 0x8190.
        w.u16(uint16_t(0x8000 | (wdt * 4)));
        w.rect(sr);
        w.u16(0);           // pmVersion
        w.u16(1);           // packType: none
        w.u32(0);           // packSize
        w.u32(0x00480000);  // hRes
        w.u32(0x00480000);  // vRes
        w.u16(16);          // RGBDirect
        w.u16(32);
        w.u16(3);
        w.u16(8);
        w.u32(0);
        w.u32(0);
        w.u32(0);
    } else {
        // Rows are rounded up to whole 16-bit words: 17 pixels take 4 bytes.
        int32_t rb = ((wdt + 15) / 16) * 2;
        if (rb > 0x3FFF) return;
        w.u16(maskRgn ? opBitsRgn : opBitsRect);
        w.u16(uint16_t(rb));
        w.rect(sr);
    }
    // The source rectangle equals the bounds written above, because the stored pixels are exactly
    // the copied area.
    w.rect(sr);
    w.rect(dr);
    w.u16(uint16_t(mode));
    // The mask belongs between the mode and the pixel rows, and is present just when the Rgn form
    // of the opcode was chosen.
    if (maskRgn) {
        std::vector<uint8_t> m = qdRgnBytes(qdRgnSpans(maskRgn), true);
        w.bytes(m.data(), m.size());
    }
    for (int32_t y = sr.top; y < sr.bottom; y++) {
        if (src.depth == 32) {
            for (int32_t x = sr.left; x < sr.right; x++) w.u32(qdGetPixel(src, x, y));
        } else {
            int32_t rb = ((wdt + 15) / 16) * 2;
            std::vector<uint8_t> row(size_t(rb), 0);
            // A pixel value of 0 sets a bit, leftmost pixel in the highest bit: offset 10 sets
            // 0x20 in byte 1. The row starts zeroed, so padding bits stay clear.
            for (int32_t x = sr.left; x < sr.right; x++)
                if (qdGetPixel(src, x, y) == 0) row[size_t((x - sr.left) >> 3)] |= uint8_t(0x80 >> ((x - sr.left) & 7));
            w.bytes(row.data(), row.size());
        }
    }
    w.align();
}

void qdPicComment(GrafPtr port, int16_t kind, const uint8_t *data, int32_t size) {
    // Uses recorder instead of begin, since a comment draws nothing and needs no state written
    // first.
    PicRecorder *r = recorder(port);
    if (!r) return;
    if (!data || size <= 0) {
        r->w.u16(opShortComment);
        r->w.u16(uint16_t(kind));
        return;
    }
    // The size is a signed 16-bit word, so a longer comment is dropped whole rather than cut.
    if (size > 32767) return;
    r->w.u16(opLongComment);
    r->w.u16(uint16_t(kind));
    r->w.u16(uint16_t(size));
    r->w.bytes(data, size_t(size));
    r->w.align();
}

void PicComment(int16_t kind, int16_t dataSize, Handle dataHandle) {
    GrafPtr port = qdPort();
    if (dataHandle && *dataHandle && dataSize > 0) {
        // Limits the count to what the handle holds: a dataSize of 100 on a 40-byte handle records
        // 40 bytes. An empty handle gives 0 and so a short comment.
        int32_t n = std::min<int32_t>(dataSize, GetHandleSize(dataHandle));
        qdPicComment(port, kind, reinterpret_cast<const uint8_t *>(*dataHandle), n);
    } else {
        qdPicComment(port, kind, nullptr, 0);
    }
}
