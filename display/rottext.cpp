// Rotated text.
#include "display/rottext.h"

#include <cstring>

#include "display/color.h"
#include "display/draw.h"
#include "display/dspnode.h"
#include "host/services.h"
#include "kit/memory.h"
#include "kit/text.h"
#include "kit/asi.h"

// Draws a string turned by a quarter: it is rendered level into a one-bit bitmap, the bitmap is
// turned pixel by pixel, and the result is copied to the current port at the pen. Where the host
// does not allow rotated text, upright letters are stacked in a column instead. The length
// functions choose between the same two cases, so measure and draw under the same host setting. A
// bitmap belongs to the caller that asked for it, until drawBitmapFree.
OSErr drawBitmapNew(BitMap *bm, int16_t width, int16_t height) {
    int16_t rb = int16_t((width + 7) / 8);
    // QuickDraw needs an even number of bytes per row: a width of 17 takes 3 bytes and gets 4.
    rb = int16_t((rb + 1) & ~1);
    bm->bounds = Rect{0, 0, height, width};
    bm->rowBytes = rb;
    // The extra byte keeps the request above zero for an empty bitmap.
    bm->baseAddr = NewPtr(int32_t(rb) * (height > 0 ? height : 0) + 1);
    if (!bm->baseAddr) return MemError() ? MemError() : OSErr(memFullErr);
    return MemError();
}

OSErr drawBitmapFree(BitMap *bm) {
    if (!bm->baseAddr) return paramErr;
    DisposePtr(bm->baseAddr);
    // Cleared so that a second call returns paramErr instead of disposing twice.
    bm->baseAddr = nullptr;
    return MemError();
}

static Boolean isItalic(GrafPtr port) { return (port->txFace & italic) != 0; }

OSErr drawTextToBitmap(ConstStr255Param s, BitMap *bm) {
    GrafPtr caller;
    GetPort(&caller);
    int16_t z = caller->txSize;
    // Off the screen the text is drawn at 25/6 of its size, 12 becoming 50, and CopyBits in
    // drawTurned shrinks the finer image to fit.
    int16_t zr = dspGetDrawMode() != dspModeScreen ? int16_t(z * 25 / 6) : z;
    TextSize(zr);
    FontInfo fi;
    GetFontInfo(&fi);
    int16_t height = int16_t(fi.ascent + fi.descent + fi.leading);
    int16_t width = StringWidth(s);
    // A slanted last letter can reach past StringWidth, so there is room for one more widest
    // letter.
    if (isItalic(caller)) width = int16_t(width + fi.widMax);
    // The caller's size goes back before the first return that can fail.
    TextSize(z);
    OSErr e = drawBitmapNew(bm, width, height);
    if (e) return e;
    std::memset(bm->baseAddr, 0, size_t(bm->rowBytes) * size_t(height));
    GrafPort tmp;
    OpenPort(&tmp);
    if (QDError()) {
        OSErr q = QDError();
        drawBitmapFree(bm);
        SetPort(caller);
        return q;
    }
    SetOrigin(bm->bounds.left, bm->bounds.top);
    SetPortBits(bm);
    ClipRect(&bm->bounds);
    // The visible region is opened wide so that the clip to the bitmap's bounds is what limits
    // drawing.
    SetRectRgn(tmp.visRgn, -32767, -32767, 32767, 32767);
    TextFont(caller->txFont);
    TextSize(zr);
    TextFace(caller->txFace);
    EraseRect(&bm->bounds);
    Move(0, fi.ascent);
#ifdef _WIN32
    Boolean print = dspGetDrawMode() != dspModeScreen;
    if (print) ASI_SystemValue(1, 46, 0);
#endif
    DrawString(s);
#ifdef _WIN32
    if (print) ASI_SystemValue(1, 46, 1);
#endif
    // The caller's port becomes current before the temporary one closes, so a closed port is never
    // left current.
    SetPort(caller);
    ClosePort(&tmp);
    return noErr;
}

static Boolean bit(const BitMap *b, int32_t x, int32_t y) {
    // The leftmost pixel is the high bit: x = 10 reads byte 1 shifted right by 5. Here x counts
    // from the start of the row, not from bounds.left.
    return (uint8_t(b->baseAddr[y * b->rowBytes + (x >> 3)]) >> (7 - (x & 7))) & 1;
}

static void setBit(BitMap *b, int32_t x, int32_t y) {
    b->baseAddr[y * b->rowBytes + (x >> 3)] =
        char(uint8_t(b->baseAddr[y * b->rowBytes + (x >> 3)]) | (0x80 >> (x & 7)));
}

static OSErr turn(const BitMap *src, BitMap *dst, Boolean clockwise) {
    int32_t W = src->bounds.right - src->bounds.left, H = src->bounds.bottom - src->bounds.top;
    OSErr e = drawBitmapNew(dst, int16_t(H), int16_t(W));
    if (e) return e;
    // setBit only turns bits on, so the image must start out clear.
    std::memset(dst->baseAddr, 0, size_t(dst->rowBytes) * size_t(W));
    if (clockwise) {
        // Right-aligned in its rows, as the row bytes round the width up.
        int16_t pad = int16_t(dst->rowBytes * 8 - H);
        // With H = 10 a row has 16 bits and pad is 6; bounds.left of -6 keeps the first image
        // column at coordinate 0.
        dst->bounds.left = int16_t(-pad);
        dst->bounds.right = int16_t(H);
        // The source's bottom row becomes the left column, so the text reads downward.
        for (int32_t r = 0; r < W; r++)
            for (int32_t c = 0; c < H; c++)
                if (bit(src, r, H - 1 - c)) setBit(dst, c + pad, r);
    } else {
        // The source's last column becomes the top row, so the text reads upward.
        for (int32_t r = 0; r < W; r++)
            for (int32_t c = 0; c < H; c++)
                if (bit(src, W - 1 - r, c)) setBit(dst, c, r);
    }
    return noErr;
}

OSErr drawBitmapRot270(const BitMap *src, BitMap *dst) { return turn(src, dst, 0); }
OSErr drawBitmapRot90(const BitMap *src, BitMap *dst) { return turn(src, dst, 1); }

static OSErr drawTurned(ConstStr255Param s, Boolean upward) {
    // On screen the kit turns the glyphs themselves, as smooth as level text.
    if (dspGetDrawMode() == dspModeScreen && ASI_DrawStringTurned(s, upward)) return noErr;
    GrafPtr port;
    GetPort(&port);
    FontInfo fi;
    GetFontInfo(&fi);
    int16_t L = int16_t(fi.ascent + fi.descent + fi.leading);
    int16_t plain = StringWidth(s);
    int16_t w = isItalic(port) ? int16_t(plain + fi.widMax) : plain;
    BitMap text = {}, turned = {};
    OSErr e = drawTextToBitmap(s, &text);
    if (e) return e;
    e = upward ? drawBitmapRot270(&text, &turned) : drawBitmapRot90(&text, &turned);
    drawBitmapFree(&text);
    if (e) return e;
    Point pen = port->pnLoc;
    Rect to;
    // The baseline falls on pen.h. With ascent 9, descent 2, leading 1 and the pen at 50, upward
    // text covers 41 to 53 and downward text 47 to 59.
    if (upward) to = Rect{int16_t(pen.v - w), int16_t(pen.h - fi.ascent), pen.v, int16_t(pen.h - fi.ascent + L)};
    else
        to = Rect{pen.v, int16_t(pen.h - (fi.descent + fi.leading)), int16_t(pen.v + w),
                  int16_t(pen.h - (fi.descent + fi.leading) + L)};
    Rect from = turned.bounds;
    if (!upward) from.left = 0;  // the image lies right-aligned; skip the pad
    int16_t mode = port->txMode;
    if (mode == srcOr && !clrIsWhiteBack()) mode = notSrcOr;
    CopyBits(&turned, GetPortBitMapForCopyBits(reinterpret_cast<CGrafPtr>(port)), &from, &to, mode, nullptr);
    drawBitmapFree(&turned);
    // The pen moves on by the plain width, without the room added for italics, as after level
    // text.
    MoveT(pen.h, int16_t(upward ? pen.v - plain : pen.v + plain));
    return noErr;
}

OSErr drawTextRot270Bitmap(ConstStr255Param s) { return drawTurned(s, 1); }
OSErr drawTextRot90Bitmap(ConstStr255Param s) { return drawTurned(s, 0); }

void drawTextStacked(ConstStr255Param s, int16_t placement, int16_t angle) {
    GrafPtr port;
    GetPort(&port);
    FontInfo fi;
    GetFontInfo(&fi);
    int32_t L = fi.ascent + fi.descent + fi.leading;
    Point pen = port->pnLoc;
    int32_t n = s[0];
    int32_t x0 = pen.h + fi.descent + fi.leading - (fi.widMax >> 1);
    int32_t top = pen.v, finish = pen.v;
    // Letters run down the page in every case. Here the column ends at the pen: 3 letters of
    // height 12 from v = 100 start at 64, and the pen is left there. Placements other than 1 leave
    // the pen where it was.
    if (placement == 1 && angle == 270) {
        top = pen.v - n * L;
        finish = top;
    } else if (placement == 1) {
        finish = pen.v + n * L;
    }
    for (int32_t i = 0; i < n; i++) {
        unsigned char c = s[i + 1];
        MoveT(int16_t(x0 - (CharWidth(char(c)) >> 1)), int16_t(top + fi.ascent + i * L));
        DrawChar(char(c));
    }
    MoveT(pen.h, int16_t(finish));
}

void drawTextVert(ConstStr255Param s) {
    if (hostRotatedTextAllowed()) {
        // Zero means success, so the picture comment follows only text that was drawn.
        if (!drawTextRot270Bitmap(s)) drawPicComment(picTextEnd, 0, nullptr);
    } else {
        drawTextStacked(s, 1, 270);
    }
}

int16_t drawTextVertHeight(ConstStr255Param s) {
    if (hostRotatedTextAllowed()) return StringWidth(s);
    FontInfo fi;
    GetFontInfo(&fi);
    return int16_t(s[0] * (fi.ascent + fi.descent + fi.leading));
}

void drawTextVertAt(ConstStr255Param s) {
    if (hostRotatedTextAllowed()) {
        GrafPtr port;
        GetPort(&port);
        Point pen = port->pnLoc;
        // Upward text climbs from the pen, so the pen first drops by the text's length; the text
        // then fills the space below the starting point, as the stacked letters do.
        Move(0, StringWidth(s));
        if (!drawTextRot270Bitmap(s)) drawPicComment(picTextEnd, 0, nullptr);
        MoveT(pen.h, pen.v);
    } else {
        drawTextStacked(s, 3, 270);
    }
}

int32_t drawTextTurnedLength(ConstStr255Param s) {
    if (hostRotatedTextAllowed()) return StringWidth(s);
    FontInfo fi;
    GetFontInfo(&fi);
    // Kept in 32 bits: 255 letters of height 130 make 33150, more than an int16_t holds.
    return s[0] * (fi.ascent + fi.descent + fi.leading);
}

void drawTextVert90(ConstStr255Param s) {
    if (hostRotatedTextAllowed()) {
        if (!drawTextRot90Bitmap(s)) drawPicComment(picTextEnd, 0, nullptr);
    } else {
        drawTextStacked(s, 3, 90);
    }
}
