// Drawing primitives and picture comments.
#include "display/draw.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "display/color.h"
#include "display/marker.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "kit/event.h"
#include "kit/memory.h"
#include "kit/os.h"
#include "kit/text.h"
#include "shell/prefs.h"

// Works out points and rectangles, follows the mouse with XOR outlines, draws boxes and fitted
// pictures, and sends picture comments. The tracking loops remember the shape last drawn and draw
// it again to take it off before the next one goes up, so shape, pen pattern and pen mode must
// match between the two passes. The dash calls share one point count and must run as begin,
// segments, end, because the end turns that count into PostScript path operators. Drawing goes to
// the current port, which the caller sets beforehand.
static Boolean gToPicture = 0;
static Pattern gDashA, gDashB;
static Boolean gDashLoaded = 0;
// Points whose coordinates the dash calls have left on the PostScript operand stack; drawDashEnd
// takes off exactly this many.
static int32_t gDashPoints = 0;

// ---- Points and Rects ----------------------------------------------------------------

Point drawPt(int16_t h, int16_t v) { return Point{v, h}; }
Point drawPtDelta(Point a, Point b) { return Point{int16_t(b.v - a.v), int16_t(b.h - a.h)}; }

Rect drawPt2Rect(Point a, Point b) {
    return Rect{a.v < b.v ? a.v : b.v, a.h < b.h ? a.h : b.h, a.v > b.v ? a.v : b.v, a.h > b.h ? a.h : b.h};
}

void drawRectNormalize(Rect *r) {
    if (r->top > r->bottom) std::swap(r->top, r->bottom);
    if (r->left > r->right) std::swap(r->left, r->right);
}

// The larger of the two axis distances, not the straight-line length: (0,0) to (3,4) gives 4. It
// is 0 just when the points are equal, which the tracking loops use as their "mouse has not moved"
// test.
int16_t drawPtDistance(Point a, Point b) {
    int dh = std::abs(a.h - b.h), dv = std::abs(a.v - b.v);
    return int16_t(dh > dv ? dh : dv);
}

// Strict on all four sides, with 2 for a hit. A point on an edge is neither inside here nor
// outside by drawPtOutsideRect.
int16_t drawPtInsideRect(Point p, const Rect *r) {
    return r->top < p.v && p.v < r->bottom && r->left < p.h && p.h < r->right ? 2 : 0;
}

Boolean drawPtOutsideRect(Point p, const Rect *r) {
    return p.v < r->top || p.v > r->bottom || p.h < r->left || p.h > r->right;
}

// 0 when the two lie apart, 1 when b is strictly inside a, 2 when a is strictly inside b, 3 for
// the rest. Rects that merely touch, or are equal, give 3.
int16_t drawRectRelation(const Rect *a, const Rect *b) {
    if (a->bottom < b->top || b->bottom < a->top || a->left > b->right || b->left > a->right) return 0;
    if (b->top > a->top && b->bottom < a->bottom && b->left > a->left && b->right < a->right) return 1;
    if (a->top > b->top && a->bottom < b->bottom && a->left > b->left && a->right < b->right) return 2;
    return 3;
}

Rect drawPicFrame(PicHandle pic) { return pic && *pic ? (*pic)->picFrame : Rect{0, 0, 0, 0}; }

// Rounds the distance from the anchor up to a multiple of 8, away from the anchor on either side:
// with anchor 10, x = 13 gives 18 and x = 7 gives 2. A distance already a multiple of 8 stays.
int16_t drawSnap8(int16_t anchor, int16_t x) {
    int32_t d = std::abs(x - anchor);
    d = (d + 7) / 8 * 8;
    return int16_t(x >= anchor ? anchor + d : anchor - d);
}

// Moves p along the segment towards q until coordinate a reaches x.
static void moveTo(Point *p, Point q, int16_t x, bool horizontal) {
    int32_t pa = horizontal ? p->h : p->v, qa = horizontal ? q.h : q.v;
    int32_t pb = horizontal ? p->v : p->h, qb = horizontal ? q.v : q.h;
    int32_t d = std::abs(qa - pa);
    // e is the distance left from x to q, so it runs from d at p down to 0 at q. Outside that
    // range x is not on the segment and p stays as it was.
    int32_t e = pa > qa ? x - qa : qa - x;
    if (d == 0 || e < 0 || e > d) return;
    // Weighted mean of the other coordinate. From (h 0, v 0) to (h 10, v 20) with x = 4: d = 10, e
    // = 6, so v becomes 4 * 20 / 10 + 0 = 8.
    int32_t nb = ((d - e) * qb) / d + (pb * e) / d;
    if (horizontal) {
        p->h = x;
        p->v = int16_t(nb);
    } else {
        p->v = x;
        p->h = int16_t(nb);
    }
}

// Moves p, the end outside r, along the segment to r's border; q is left alone. Returns 0 when p
// needed no move, 1 when it now lies on r, and 2 when it is still outside, as for a segment that
// misses r.
int16_t drawClipSegment(Point *p, Point q, const Rect *r) {
    Boolean needed = p->h > r->right || p->h < r->left || p->v > r->bottom || p->v < r->top;
    if (p->h > r->right) moveTo(p, q, r->right, true);
    else if (p->h < r->left) moveTo(p, q, r->left, true);
    // Tests p as the horizontal cut left it, so a point beyond a corner can be cut twice.
    if (p->v > r->bottom) moveTo(p, q, r->bottom, false);
    else if (p->v < r->top) moveTo(p, q, r->top, false);
    if (!needed) return 0;
    return int16_t(1 + (drawPtOutsideRect(*p, r) ? 1 : 0));
}

// ---- port and pen --------------------------------------------------------------------

GrafPtr drawSetPort(GrafPtr port) {
    GrafPtr old;
    GetPort(&old);
    // The old port is returned so that the caller can set it back.
    if (old != port) SetPort(port);
    return old;
}

void drawClipWideOpen(void) {
    Rect r = {0, 0, 32767, 32767};
    ClipRect(&r);
}

// Either mode undoes itself when the same shape is drawn twice with the same pattern; the
// background decides which one is used.
void drawSetXorPen(void) { PenMode(clrIsWhiteBack() ? patXor : notPatXor); }

static Point mouse(void) {
    Point m;
    GetMouse(&m);
    return m;
}

// ---- tracking loops -----------------------------------------------------------------

static Rect resizeLoop(Rect r, int16_t flags, Point *lastRaw) {
    Point anchor = {r.top, r.left};
    Point m = mouse();
    // The gap between mouse and corner at the start is kept throughout, so the corner does not
    // jump to the mouse on the first move.
    Point grab = {int16_t(r.bottom - m.v), int16_t(r.right - m.h)};
    Point corner = {r.bottom, r.right};
    drawPenPat4();
    drawSetXorPen();
    FrameRec(&r);
    *lastRaw = m;
    while (StillDown()) {
        m = mouse();
        *lastRaw = m;
        Point c = {int16_t(m.v + grab.v), int16_t(m.h + grab.h)};
        // Flag 1 keeps the sides equal by averaging the two offsets: 50 across and 30 down become
        // 40 by 40. Snapping for flag 4 comes afterwards and treats both equal offsets alike, so a
        // square stays square.
        if (flags & 1) {
            int16_t d = int16_t(((c.h - anchor.h) + (c.v - anchor.v)) >> 1);
            c = Point{int16_t(anchor.v + d), int16_t(anchor.h + d)};
        }
        if (flags & 4) c = Point{drawSnap8(anchor.v, c.v), drawSnap8(anchor.h, c.h)};
        // Compared after the constraints, so mouse moves that leave the corner in place cause no
        // flicker.
        if (c.h == corner.h && c.v == corner.v) continue;
        FrameRec(&r);
        corner = c;
        // The corner may have crossed the anchor; this puts the sides back in order.
        r = drawPt2Rect(c, anchor);
        FrameRec(&r);
    }
    FrameRec(&r);
    PenNormal();
    return r;
}

Rect drawTrackResizeRect(Rect r, int16_t flags) {
    Point raw;
    return resizeLoop(r, flags, &raw);
}

Boolean drawTrackResizeIn(const Rect *test, int16_t flags, Rect *r) {
    Point raw;
    *r = resizeLoop(*r, flags, &raw);
    // The test uses the mouse itself, not the corner with its grab offset. *r has received the new
    // rect even when the answer is false.
    return PtInRec(raw, test);
}

int16_t drawDragVLine(int16_t startH, const Rect *r, int16_t minH, int16_t maxH, int32_t colour) {
    PenState saved;
    GetPenState(&saved);
    drawPenPat4();
    // Drawn before XOR is set, in the pen mode the port already had; the first move then draws
    // over this line in XOR.
    MoveT(startH, r->top);
    LineT(startH, r->bottom);
    drawSetXorPen();
    int16_t h = startH;
    Point raw = mouse();
    while (StillDown()) {
        raw = mouse();
        // The line stops at minH and maxH while raw keeps the true mouse position for the release
        // test below.
        int16_t nh = raw.h < minH ? minH : raw.h > maxH ? maxH : raw.h;
        if (nh == h) continue;
        MoveT(h, r->top);
        LineT(h, r->bottom);
        h = nh;
        MoveT(h, r->top);
        LineT(h, r->bottom);
    }
    int16_t moved = int16_t(h - startH);
    // Releasing outside r cancels the drag: the tracking line comes off, the line goes back to
    // startH and the result is 0.
    if (!PtInRec(raw, r)) {
        MoveT(h, r->top);
        LineT(h, r->bottom);
        h = startH;
        moved = 0;
    }
    // The caller's pen must be back before the final line, or that line would come out patterned
    // and in XOR.
    SetPenState(&saved);
    clrSetFore(colour);
    MoveT(h, r->top);
    LineT(h, r->bottom);
    clrSetForeDefault();
    return moved;
}

Point drawRubberLine(Point anchor) {
    drawPenPat4();
    drawSetXorPen();
    Point m = mouse();
    MoveT(anchor.h, anchor.v);
    LineT(m.h, m.v);
    while (StillDown()) {
        Point n = mouse();
        if (drawPtDistance(n, m) == 0) continue;
        MoveT(anchor.h, anchor.v);
        LineT(m.h, m.v);
        m = n;
        MoveT(anchor.h, anchor.v);
        LineT(m.h, m.v);
    }
    MoveT(anchor.h, anchor.v);
    LineT(m.h, m.v);
    PenNormal();
    return m;
}

Rect drawDragFrame(Rect r) {
    drawPenPat4();
    drawSetXorPen();
    Point start = mouse(), m = start;
    Rect cur = r;
    FrameRec(&cur);
    while (StillDown()) {
        Point n = mouse();
        if (drawPtDistance(n, m) == 0) continue;
        FrameRec(&cur);
        m = n;
        // Starts again from the original rect with the whole offset, so steps do not add up in
        // cur.
        cur = r;
        OffsetRec(&cur, int16_t(m.h - start.h), int16_t(m.v - start.v));
        FrameRec(&cur);
    }
    FrameRec(&cur);
    PenNormal();
    return cur;
}

static void xorEdge(Point a, Point b) {
    MoveT(a.h, a.v);
    // The dot toggles the start pixel and the line toggles it again, so the start is left
    // unchanged. Edges joined end to start therefore paint each shared corner once instead of
    // cancelling it.
    Line(0, 0);
    LineT(b.h, b.v);
}

static void xorLine(Point a, Point b) {
    MoveT(a.h, a.v);
    LineT(b.h, b.v);
}

// Records the corners of a freehand drag. L is the last fixed vertex, C the candidate for the next
// one and M the mouse. Returns the number of points stored, at most capacity; a click without
// movement stores the start twice if there is room, which drawPolygonRegion rejects as too few.
int32_t drawTrackPolygon(Point start, Point *pts, int32_t capacity) {
    if (capacity < 1) return 0;
    utilSetCursorId(133);
    drawSetXorPen();
    pts[0] = start;
    Point L = start, C = start, M = start;
    int32_t n = 1;
    xorLine(L, M);
    while (StillDown() && n < capacity) {
        Point nm = mouse();
        if (nm.h == M.h && nm.v == M.v) continue;
        xorLine(L, M);
        M = nm;
        xorLine(L, M);
        if (drawPtDistance(M, C) < 3) continue;
        Point a = drawPtDelta(L, C), b = drawPtDelta(C, M);
        // A cross product of zero means that the mouse went straight on, or that C is still at L,
        // so the candidate just moves along.
        if (int32_t(b.h) * a.v - int32_t(b.v) * a.h == 0) {
            C = M;
            continue;
        }
        // How far the new stretch leaves the old direction, on each axis. With a = 10 across and b
        // = 5 across, 4 down, dev1 is 4 and C becomes a vertex; at 2 down it does not, and C waits
        // while the mouse goes on.
        int32_t dev1 = a.h ? std::abs(b.v - (int32_t(b.h) * a.v) / a.h) : 0;
        int32_t dev2 = a.v ? std::abs(b.h - (int32_t(b.v) * a.h) / a.v) : 0;
        if (dev1 < 3 && dev2 < 3) continue;
        // The rubber line from L to the mouse gives way to a fixed edge L to C and a new rubber
        // line from C.
        xorLine(L, M);
        xorEdge(L, C);
        pts[n++] = C;
        L = C;
        C = M;
        xorLine(L, M);
    }
    xorLine(L, M);
    // The release point is the last vertex, unless the array filled up first.
    if (n < capacity) {
        xorEdge(L, M);
        pts[n++] = M;
    }
    // Draw the whole outline once more: XOR takes it off.
    xorLine(pts[n - 1], pts[0]);
    for (int32_t i = 1; i < n; i++) xorEdge(pts[i - 1], pts[i]);
    // The closing line was put up just before the edges; this second pass removes it.
    xorLine(pts[n - 1], pts[0]);
    PenNormal();
    return n;
}

RgnHandle drawPolygonRegion(const Point *pts, int32_t count) {
    RgnHandle rgn = NewRgn();
    OpenRgn();
    if (count > 0) {
        MoveT(pts[0].h, pts[0].v);
        for (int32_t i = 1; i < count; i++) LineT(pts[i].h, pts[i].v);
        LineT(pts[0].h, pts[0].v);
    }
    CloseRgn(rgn);
    // Tested after CloseRgn because the recording begun by OpenRgn has to be ended in any case.
    // The caller owns a region that is returned.
    if (count < 3) {
        DisposeRgn(rgn);
        return nullptr;
    }
    drawPenPat4();
    drawSetXorPen();
    PaintRg(rgn);
    // The flash must reach the screen before the wait, which does no drawing: 20 ticks, about a
    // third of a second, and longer while the button is held.
    QDFlushPortBuffer(nullptr);
    UInt32 until = TickCount() + 20;
    while (TickCount() < until) {}
    while (StillDown()) {}
    PaintRg(rgn);
    PenNormal();
    return rgn;
}

// Blocks until the mouse moves or the button is released; the result is 0 either way.
int16_t drawWaitMouseMove(void) {
    Point at = mouse();
    while (StillDown()) {
        Point m = mouse();
        if (m.h != at.h || m.v != at.v) break;
    }
    return 0;
}

// The frame follows the mouse, pinned to limit, and is hidden while the mouse is outside slop.
// Returns whether it was showing at release; r keeps the last place shown. step gets the start
// point first and then each new position.
int16_t drawDragRect(Rect *r, Point start, const Rect *limit, const Rect *slop, DrawDragStepProc step, void *data) {
    if (step) step(data, start);
    Point grab = {int16_t(start.v - r->top), int16_t(start.h - r->left)};
    PenState normal, xorState;
    GetPenState(&normal);
    drawPenPat4();
    drawSetXorPen();
    GetPenState(&xorState);
    FrameRec(r);
    Boolean shown = 1;
    Point last = start;
    // Unlike StillDown, WaitMouseUp also takes the mouse-up event off the queue, so the main loop
    // does not see it.
    while (WaitMouseUp()) {
        UInt32 until = TickCount() + 2;
        while (TickCount() < until) {}
        Point m = mouse();
        if (m.h == last.h && m.v == last.v) continue;
        last = m;
        if (shown) FrameRec(r);
        shown = 0;
        if (step) {
            // step draws with the caller's own pen and with the frame off the screen, so its
            // drawing cannot spoil the XOR.
            SetPenState(&normal);
            step(data, m);
            SetPenState(&xorState);
        }
        if (PtInRec(m, slop)) {
            // PinRect packs the point into a long, v in the high word and h in the low.
            int32_t pinned = PinRect(limit, m);
            Point p = {int16_t(pinned >> 16), int16_t(pinned & 0xFFFF)};
            OffsetRec(r, int16_t(p.h - grab.h - r->left), int16_t(p.v - grab.v - r->top));
            FrameRec(r);
            shown = 1;
        }
    }
    if (shown) FrameRec(r);
    SetPenState(&normal);
    return shown;
}

// ---- boxes and pictures --------------------------------------------------------------

void drawRectSides(const Rect *r, int16_t sides) {
    drawGroupBegin();
    MoveT(r->left, r->top);
    // Bits: 1 top, 8 right, 4 bottom, 2 left. A side left out still moves the pen, so that the
    // next one starts at its proper corner.
    if (sides & 1) LineT(r->right, r->top);
    else MoveT(r->right, r->top);
    if (sides & 8) LineT(r->right, r->bottom);
    else MoveT(r->right, r->bottom);
    if (sides & 4) LineT(r->left, r->bottom);
    else MoveT(r->left, r->bottom);
    if (sides & 2) LineT(r->left, r->top);
    else MoveT(r->left, r->top);
    drawGroupEnd();
}

void drawShadowBox(const Rect *r) {
    // The box is laid over this dark rect and ends one pixel short of it, leaving a one-pixel
    // shadow at the right and bottom that begins 4 pixels from the corners.
    Rect s = {int16_t(r->top + 4), int16_t(r->left + 4), r->bottom, r->right};
    PaintRect(&s);
    Rect b = {int16_t(r->top + 1), int16_t(r->left + 1), int16_t(r->bottom - 1), int16_t(r->right - 1)};
    EraseRect(&b);
    FrameRec(&b);
}

static void path(const Point *p, int n) {
    MoveT(p[0].h, p[0].v);
    for (int i = 1; i < n; i++) LineT(p[i].h, p[i].v);
}

void drawBevelBox(const Rect *r) {
    int16_t t = r->top, l = r->left, b = r->bottom, rt = r->right;
    clrSetForeShade(1);
    Point a[] = {{b, l}, {t, l}, {t, rt}};
    path(a, 3);
    Point a2[] = {
        {int16_t(b - 1), int16_t(l + 1)}, {int16_t(t + 1), int16_t(l + 1)}, {int16_t(t + 1), int16_t(rt - 1)}};
    path(a2, 3);
    clrSetForeShade(3);
    Point d[] = {{b, int16_t(l + 1)}, {b, rt}, {int16_t(t + 1), rt}};
    path(d, 3);
    Point d2[] = {
        {int16_t(b - 1), int16_t(l + 2)}, {int16_t(b - 1), int16_t(rt - 1)}, {int16_t(t + 2), int16_t(rt - 1)}};
    path(d2, 3);
    // Leaves the foreground at shade 6, not at the colour the caller had.
    clrSetForeShade(6);
}

void drawEtchedBox(Point tl, Point br, int16_t inset) {
    Rect r = {tl.v, tl.h, br.v, br.h};
    if (inset) InsetRec(&r, inset, inset);
    int16_t t = r.top, l = r.left, b = r.bottom, rt = r.right;
    clrSetForeShade(3);
    Point a[] = {{b, l}, {t, l}, {t, rt}};
    path(a, 3);
    Point a2[] = {
        {int16_t(b - 1), int16_t(l + 2)}, {int16_t(b - 1), int16_t(rt - 1)}, {int16_t(t + 2), int16_t(rt - 1)}};
    path(a2, 3);
    clrSetForeShade(1);
    // Shade 1 runs one pixel below and to the right of the shade 3 lines, and the pair make the
    // groove. The first point is repeated to close the path.
    Point c[] = {{int16_t(t + 1), int16_t(l + 1)},
                 {int16_t(t + 1), rt},
                 {b, rt},
                 {b, int16_t(l + 1)},
                 {int16_t(t + 1), int16_t(l + 1)}};
    path(c, 5);
    clrSetForeShade(6);
}

void drawPictureFit(PicHandle pic, const Rect *r) {
    if (!pic || !*pic) return;
    Rect f = drawPicFrame(pic);
    int32_t pw = f.right - f.left, ph = f.bottom - f.top;
    int32_t rw = r->right - r->left, rh = r->bottom - r->top;
    Rect d;
    // A picture that fits is centred at its own size and not enlarged.
    if (rw >= pw && rh >= ph) {
        int32_t x = (rw - pw) >> 1, y = (rh - ph) >> 1;
        d = Rect{int16_t(y), int16_t(x), int16_t(y + ph), int16_t(x + pw)};
    } else if (ph > 0 && pw > 0 && int64_t(ph) * rw >= int64_t(rh) * pw) {
        // Height is the tighter side, so it fills r and the width follows in proportion. The
        // products are 64-bit because two 16-bit extents can exceed 32 bits signed.
        int32_t w = int32_t(int64_t(rh) * pw / ph), x = (rw - w) >> 1;
        d = Rect{0, int16_t(x), int16_t(rh), int16_t(x + w)};
    } else if (pw > 0) {
        // Width is the tighter side: a picture 200 wide and 100 high in a 100 by 100 rect gets h =
        // 50 and y = 25.
        int32_t h = int32_t(int64_t(ph) * rw / pw), y = (rh - h) >> 1;
        d = Rect{int16_t(y), 0, int16_t(y + h), int16_t(rw)};
    } else {
        return;
    }
    OffsetRec(&d, r->left, r->top);
    DrawPicture(pic, &d);
}

void drawSystemString(ConstStr255Param s) {
    TextFont(0);
    TextFace(0);
    TextSize(0);
    FontInfo fi;
    GetFontInfo(&fi);
    // The move is relative, so the pen is expected at the top left of the text's space, not on the
    // baseline.
    Move(5, int16_t(fi.ascent + fi.leading));
    DrawString(s);
    prefUseTextFont();
}

Point drawSystemStringSize(ConstStr255Param s) {
    TextFont(0);
    TextFace(0);
    TextSize(0);
    FontInfo fi;
    GetFontInfo(&fi);
    // v is the height and h the width, without the 5-pixel indent drawSystemString adds. A null
    // string still gives the height.
    Point p = {int16_t(fi.ascent + fi.descent + fi.leading), s ? StringWidth(s) : int16_t(0)};
    prefUseTextFont();
    return p;
}

// ---- picture comments and PostScript ------------------------------------------------

OSErr drawPicComment(int16_t kind, int16_t size, const void *data) {
    Handle h = nullptr;
    if (size) {
        OSErr e = PtrToHand(data, &h, size);
        if (e) return e;
    }
    PicComment(kind, size, h);
    // The comment's data has been recorded by now, so the temporary handle can go. An error is
    // returned just when making that handle fails.
    if (h) DisposeHandle(h);
    return noErr;
}

void drawGroupBegin(void) { drawPicComment(picGrpBeg, 0, nullptr); }
void drawGroupEnd(void) { drawPicComment(picGrpEnd, 0, nullptr); }

void drawSetPrintComments(Boolean on) {
    gToPicture = on;
    if (on && prefFlagBit4()) {
        // A Point with v = 2 and h = 4, in the stored (big-endian) order.
        const uint8_t bytes[4] = {0, 2, 0, 4};
        drawPicComment(picSetLineWidth, 4, bytes);
    }
}

Boolean drawToPicture(void) { return gToPicture; }

void drawPostScriptText(ConstStr255Param s) { drawPicComment(picPostScriptHandle, s[0], s + 1); }

static void loadDashPatterns(void) {
    if (gDashLoaded) return;
    std::memset(&gDashA, 0, sizeof gDashA);
    std::memset(&gDashB, 0, sizeof gDashB);
    if (PatHandle a = GetPattern(drawDashPatA)) std::memcpy(&gDashA, *a, 8);
    if (PatHandle b = GetPattern(drawDashPatB)) std::memcpy(&gDashB, *b, 8);
    // Set even when a pattern was not found; that one then stays all zero and is not looked up
    // again.
    gDashLoaded = 1;
}

static void markPoint(Point p) {
    // With an empty pen the move and line leave no pixels but set the printer's current point,
    // which the PostScript text then pushes on the operand stack.
    PenSize(0, 0);
    MoveT(p.h, p.v);
    Line(0, 0);
    PenSize(1, 1);
    drawPostScriptText(PSTR("currentpoint\r"));
    gDashPoints++;
}

void drawDashBegin(Point start) {
    loadDashPatterns();
    drawGroupBegin();
    gDashPoints = 0;
    markPoint(start);
}

void drawDashSegment(Point q) {
    GrafPtr port;
    GetPort(&port);
    // The pen is where markPoint left it, at the end of the previous segment.
    Point pen = port->pnLoc;
    int16_t dh = int16_t(q.h - pen.h), dv = int16_t(q.v - pen.v);
    drawPicComment(picPostScriptBegin, 0, nullptr);
    // v grows downwards, so equal signs mean a line from top left to bottom right. Horizontal and
    // vertical lines take the other pattern.
    Boolean downRight = (dh > 0 && dv > 0) || (dh < 0 && dv < 0);
    PenPat(downRight ? &gDashA : &gDashB);
    Line(dh, dv);
    drawPicComment(picPostScriptEnd, 0, nullptr);
    markPoint(q);
}

void drawDashEnd(void) {
    PenNormal();
    Line(0, 0);
    if (gDashPoints > 0) {
        const uint8_t dash[4] = {0, 0, 1, 2};
        drawPicComment(picDashedLine, 4, dash);
        // The points come off the stack last first, so the path runs backwards. Three points give
        // one moveto and two linetos.
        drawPostScriptText(PSTR("gsave newpath moveto\r"));
        gDashPoints--;
        while (gDashPoints > 0) {
            drawPostScriptText(PSTR("lineto\r"));
            gDashPoints--;
        }
        drawPostScriptText(PSTR("stroke grestore\r"));
        drawPicComment(picDashedStop, 0, nullptr);
    }
    drawGroupEnd();
}

void drawDashedLineTo(Point q) {
    GrafPtr port;
    GetPort(&port);
    drawDashBegin(port->pnLoc);
    drawDashSegment(q);
    drawDashEnd();
}

void drawPolyMoveTo(Point p) { MoveT(p.h, p.v); }
void drawPolyLineTo(Point p) { LineT(p.h, p.v); }
void drawPolyFlush(void) {}
