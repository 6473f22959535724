// Lines, rectangles, rounded rectangles, ovals, arcs, regions and polygons:
// their pixels by the Toolbox's rules, and the drawing calls that record
// them into an open region, polygon or picture before drawing.
//
// Pixel rules: a pixel belongs to a shape when its centre lies inside (ovals
// and wedges include the boundary; polygons take left and top edges). A
// frame is the shape less the shape inset by the pen size. A line is the
// union of the pen's rectangle placed at each point of the line.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "qd_internal.h"

// Turns each shape into rows of pixels and hands those rows to the fill routines. Most calls share
// one path: a verb routine takes the current port, records the shape into an open picture, works
// out the rows, then fills them with the ink the verb selects. Small shapes are built in a
// QDSmallShape on the stack, and a full one falls back to QDSpans. Frames subtract an inset copy
// of the shape. Lines and polygons keep their state in the port, so OpenPoly, the line calls and
// ClosePoly must come in that order on the same port.
static int64_t isqrt64(int64_t n) {
    if (n <= 0) return 0;
    // A double carries 53 bits, so the root of a large n may come out slightly off. The two loops
    // step it to the exact floor.
    int64_t r = int64_t(std::sqrt(double(n)));
    while (r * r > n) r--;
    while ((r + 1) * (r + 1) <= n) r++;
    return r;
}

// Pixels of row y inside the oval of r: [*x0, *x1); false when none.
static bool ovalRow(const Rect &r, int32_t y, int32_t *x0, int32_t *x1) {
    int64_t W = r.right - r.left, H = r.bottom - r.top;
    if (W <= 0 || H <= 0 || y < r.top || y >= r.bottom) return false;
    // Twice the distance from the row's centre to the oval's centre, doubled to stay in whole
    // numbers. In a 4 by 4 oval at the origin, row 0 gives 1 - 4 = -3.
    int64_t dy = 2 * int64_t(y) + 1 - (r.top + r.bottom);
    if (dy * dy > H * H) return false;
    // W * W * (H * H - dy * dy) passes 2^63 for rectangles near 65,535 wide.
    int64_t K;
    // 46340 squared is just under 2^31, so the product of two such squares stays under 2^62.
    if (W <= 46340 && H <= 46340) {  // every product fits in 64 bits
        K = isqrt64(int64_t(uint64_t(W * W) * uint64_t(H * H - dy * dy) / uint64_t(H * H)));
    } else {
        __extension__ typedef unsigned __int128 U128;
        K = isqrt64(int64_t(U128(W * W) * U128(H * H - dy * dy) / U128(H * H)));
    }
    // K must be odd or even as s is, or the halving below would not be exact. In the 4 by 4 oval,
    // row 0 has K = isqrt(7) = 2, lowered to 1 because s is 3, and the row becomes [1, 3).
    int64_t parity = (1 - (int64_t(r.left) + r.right)) & 1;
    if ((K & 1) != parity) K--;
    // A row can pass between pixel centres near the tip of a narrow oval: K is 0, the parity step
    // makes it -1, and the row has no pixels.
    if (K < 0) return false;
    int64_t s = int64_t(r.left) + r.right - 1;
    *x0 = int32_t((-K + s) / 2);
    *x1 = int32_t((K + s) / 2 + 1);
    return *x0 < *x1;
}

// Only the rows that limit (when given) reaches: a huge oval seen through a
// small port costs what the port shows.
static QDSpans ovalSpansIn(const Rect &r, const Rect *limit) {
    QDSpans out;
    int32_t y0 = r.top, y1 = r.bottom;
    // The limit trims rows only. Pixels left and right of it stay in the result.
    if (limit) {
        y0 = std::max<int32_t>(y0, limit->top);
        y1 = std::min<int32_t>(y1, limit->bottom);
    }
    for (int32_t y = y0; y < y1; y++) {
        int32_t a, b;
        if (ovalRow(r, y, &a, &b)) out.addRect(a, y, b, y + 1);
    }
    return out;
}

QDSpans qdOvalSpans(const Rect &r) { return ovalSpansIn(r, nullptr); }

// Works out the left corners alone and mirrors them to the right side. Corner sizes are first
// clamped to the rectangle, so oversized ones meet in the middle and negative ones become square.
QDSpans qdRRectSpans(const Rect &r, int32_t ow, int32_t oh) {
    int32_t W = r.right - r.left, H = r.bottom - r.top;
    QDSpans out;
    if (W <= 0 || H <= 0) return out;
    ow = std::max(0, std::min(ow, W));
    oh = std::max(0, std::min(oh, H));
    // A corner less than 2 wide or high has no curve to cut, so the plain rectangle is the answer.
    if (ow < 2 || oh < 2) return qdRectSpans(r.left, r.top, r.right, r.bottom);
    Rect top{r.top, r.left, int16_t(r.top + oh), int16_t(r.left + ow)};
    Rect bot{int16_t(r.bottom - oh), r.left, r.bottom, int16_t(r.left + ow)};
    for (int32_t y = r.top; y < r.bottom; y++) {
        int32_t a = r.left, b;
        // Rows in the top half of the corner oval take their left edge from it, and the bottom
        // rows do the same from the lower oval. Rows between keep a at r.left and run the full
        // width.
        if (y - r.top < oh / 2) {
            if (!ovalRow(top, y, &a, &b)) continue;
        } else if (r.bottom - 1 - y < oh / 2) {
            if (!ovalRow(bot, y, &a, &b)) continue;
        }
        // The right edge is pulled in as far as the left one. For a rectangle 10 wide with 4 by 4
        // corners, row 0 starts at 1 and so ends at 9.
        out.addRect(a, y, r.right - (a - r.left), y + 1);
    }
    return out;
}

// The angle of a pixel's centre, as PtToAngle measures it (in degrees).
static double pixelAngle(const Rect &r, int32_t x, int32_t y) {
    double w = r.right - r.left, h = r.bottom - r.top;
    // Offsets are divided by the width and height, so angles stretch with the rectangle and 45
    // degrees points at its top right corner whatever its proportions. Both sizes must be above
    // zero, which a successful ovalRow guarantees.
    double dx = (2.0 * x + 1 - r.left - r.right) / w, dy = (2.0 * y + 1 - r.top - r.bottom) / h;
    // Swapping the arguments and negating dy puts 0 at the top and makes angles grow clockwise: a
    // pixel straight to the right has dx > 0 and dy = 0, giving 90.
    double a = std::atan2(dx, -dy) * 180.0 / 3.14159265358979323846;
    return a < 0 ? a + 360 : a;
}

// Tests the oval's pixels one by one against the wedge. An arc of a full turn or more returns the
// whole oval and does not apply the limit.
QDSpans qdArcSpans(const Rect &r, int32_t start, int32_t arc, const Rect *limit) {
    if (arc <= -360 || arc >= 360) return qdOvalSpans(r);
    // A backward arc becomes the same wedge measured forward. Start 10 with arc -30 turns into
    // start -20 with arc 30, and the next step brings the start to 340.
    if (arc < 0) {
        start += arc;
        arc = -arc;
    }
    start = ((start % 360) + 360) % 360;
    QDSpans out;
    std::vector<int32_t> xs;
    int32_t y0 = r.top, y1 = r.bottom;
    if (limit) {
        y0 = std::max<int32_t>(y0, limit->top);
        y1 = std::min<int32_t>(y1, limit->bottom);
    }
    for (int32_t y = y0; y < y1; y++) {
        int32_t a, b;
        if (!ovalRow(r, y, &a, &b)) continue;
        if (limit) {
            a = std::max<int32_t>(a, limit->left);
            b = std::min<int32_t>(b, limit->right);
        }
        xs.clear();
        bool in = false;
        for (int32_t x = a; x < b; x++) {
            // The angle is taken relative to the start and wrapped into one turn, so a wedge that
            // crosses 0 needs no special case. The starting angle is inside, the angle at start +
            // arc is not, and a zero arc selects nothing.
            double d = pixelAngle(r, x, y) - start;
            if (d < 0) d += 360;
            bool now = d < arc;
            // Only the places where inside and outside swap are stored, in pairs. A wedge wider
            // than half a turn can leave two runs in one row.
            if (now != in) {
                xs.push_back(x);
                in = now;
            }
        }
        // A run still open at the row's end is closed here, which keeps the list in pairs.
        if (in) xs.push_back(b);
        out.addRow(y, y + 1, xs);
    }
    return out;
}

// The points of each row come first; the pen's height then widens each row
// over a window of rows. Along a line x moves one way only, so a window's
// extremes are at its ends and a huge pen costs no more than a thin one.
// lo and hi hold dy + 1 entries.
template <class Sink>
static void lineRows(Point from, Point to, Point pen, int32_t *lo, int32_t *hi, Sink &out) {
    int32_t pw = pen.h, ph = pen.v;
    int32_t x0 = from.h, y0 = from.v, x1 = to.h, y1 = to.v;
    int32_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    int32_t sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
    int32_t ymin = std::min(y0, y1);
    // The extreme starting values let the first point put into a row replace both bounds.
    std::fill(lo, lo + dy + 1, INT32_MAX);
    std::fill(hi, hi + dy + 1, INT32_MIN);
    // Widens row y to hold the pen placed at x: lo is the leftmost pixel and hi is one past the
    // rightmost. Rows are counted from the line's top, so the index cannot be negative.
    auto put = [&](int32_t x, int32_t y) {
        size_t i = size_t(y - ymin);
        lo[i] = std::min(lo[i], x);
        hi[i] = std::max(hi[i], x + pw);
    };
    // Steps along the longer axis, so no row is skipped, and rounds the other coordinate to the
    // nearest pixel. With dx = 4 and dy = 1, the five points have y offsets 0, 0, 1, 1, 1. The
    // test on dx covers a line whose two ends are the same point.
    if (dx >= dy) {
        for (int32_t i = 0; i <= dx; i++)
            put(x0 + sx * i, y0 + sy * int32_t(dx ? (2 * int64_t(i) * dy + dx) / (2 * int64_t(dx)) : 0));
    } else {
        for (int32_t i = 0; i <= dy; i++)
            put(x0 + sx * int32_t((2 * int64_t(i) * dx + dy) / (2 * int64_t(dy))), y0 + sy * i);
    }
    // x grows with row index when the line runs down-right or up-left
    bool rising = (sx > 0) == (sy > 0) || dx == 0;
    for (int32_t r = 0; r < dy + ph; r++) {
        // The line rows whose pen reaches output row r. With dy = 2 and a pen 3 high there are 5
        // output rows, and row 3 is covered from line rows 1 and 2.
        int32_t first = std::max(0, r - ph + 1), last = std::min(dy, r);
        // On a rising line the first row of the window has the smallest x and the last row the
        // largest; otherwise they trade places.
        int32_t l = rising ? lo[size_t(first)] : lo[size_t(last)];
        int32_t h = rising ? hi[size_t(last)] : hi[size_t(first)];
        if (l < h) out.addRect(l, ymin + r, h, ymin + r + 1);
    }
}

QDSpans qdLineSpans(Point from, Point to, Point pen) {
    QDSpans out;
    if (pen.h <= 0 || pen.v <= 0) return out;
    // One entry for each row the line touches, as lineRows requires. The subtraction is done in 32
    // bits because two 16-bit coordinates can lie up to 65,535 apart.
    size_t n = size_t(std::abs(int32_t(to.v) - from.v)) + 1;
    std::vector<int32_t> lo(n), hi(n);
    lineRows(from, to, pen, lo.data(), hi.data(), out);
    return out;
}

// The bounding box of the port's clip, not its exact shape. Callers use it to leave out rows and
// pixels that cannot show, so it may take in more than the clip does.
Rect qdClipBox(GrafPtr port) {
    int32_t l, t, r, b;
    qdPortClip(port).bbox(&l, &t, &r, &b);
    return Rect{int16_t(t), int16_t(l), int16_t(b), int16_t(r)};
}

QDSpans qdFrameSpans(const QDSpans &outer, const QDSpans &inner) { return qdCombine(outer, inner, qdDiff); }

// A pen larger than half the shape makes the edges cross: width 4 with a pen 3 wide gives left 3
// and right 1. The oval and round rectangle routines treat that as empty, so the frame then fills
// the whole shape. Results are cut to 16 bits and can wrap near the ends of the range.
static Rect insetBy(const Rect &r, Point pen) {
    Rect in = r;
    in.left = int16_t(in.left + pen.h);
    in.right = int16_t(in.right - pen.h);
    in.top = int16_t(in.top + pen.v);
    in.bottom = int16_t(in.bottom - pen.v);
    return in;
}

// ---- lines

void MoveT(int16_t h, int16_t v) { qdPort()->pnLoc = Point{v, h}; }
void Move(int16_t dh, int16_t dv) {
    GrafPtr port = qdPort();
    port->pnLoc = Point{int16_t(port->pnLoc.v + dv), int16_t(port->pnLoc.h + dh)};
}

static void drawLine(GrafPtr port, Point from, Point to) {
    // Recording comes before the pen test, because a line drawn with the pen hidden must still
    // reach an open region, polygon or picture. OpenPoly depends on this.
    if (qdRecordingRgn(port)) qdRgnAddLine(port, from, to);
    if (port->polySave) qdPolyAddLine(port, from, to);
    qdPicLine(port, from, to);
    if (port->pnVis < 0 || port->pnSize.h <= 0 || port->pnSize.v <= 0) return;
    // A level or upright line is the one rectangle its pen sweeps.
    if (from.v == to.v || from.h == to.h) {
        QDSmallShape small;
        // The pen hangs right and down from each point, so its size is added to the larger end. A
        // level line from 2 to 10 with a pen 1 wide covers [2, 11).
        small.addRect(std::min(from.h, to.h), std::min(from.v, to.v), int32_t(std::max(from.h, to.h)) + port->pnSize.h,
                      int32_t(std::max(from.v, to.v)) + port->pnSize.v);
        qdFillSmall(port, small, port->pnPat, port->pnMode);
        return;
    }
    // Short lines (marker strokes) are drawn from the stack.
    int32_t dy = std::abs(int32_t(to.v) - from.v);
    // lineRows gives dy + pen height rows, and each may need its own band. The same bound is
    // enough for lo and hi, which need dy + 1 entries.
    if (dy + port->pnSize.v <= QDSmallShape::kBands) {
        int32_t lo[QDSmallShape::kBands], hi[QDSmallShape::kBands];
        QDSmallShape small;
        lineRows(from, to, port->pnSize, lo, hi, small);
        // A shape that ran out of bands is incomplete and must not be drawn; control then drops to
        // the general path below.
        if (!small.full) {
            qdFillSmall(port, small, port->pnPat, port->pnMode);
            return;
        }
    }
    qdFillShape(port, qdLineSpans(from, to, port->pnSize), port->pnPat, port->pnMode);
}

// Draws from the pen's position and leaves the pen at the new point, even when nothing was inked.
void LineT(int16_t h, int16_t v) {
    GrafPtr port = qdPort();
    Point to{v, h};
    drawLine(port, port->pnLoc, to);
    port->pnLoc = to;
}

// Turns the offset into a point and goes through LineT, so drawing, recording and the pen's move
// are the same for both.
void Line(int16_t dh, int16_t dv) {
    GrafPtr port = qdPort();
    LineT(int16_t(port->pnLoc.h + dh), int16_t(port->pnLoc.v + dv));
}

// ---- shapes: one routine per kind, the verb chooses the ink

static void shapeOut(GrafPtr port, QDVerb verb, const QDSpans &shape, const QDSpans &inner, const Pattern *pat) {
    if (verb == qdFrame) {
        QDSpans frame = qdFrameSpans(shape, inner);
        // An open region collects the full outer shape, not the ring that is drawn.
        if (qdRecordingRgn(port)) qdRgnAddShape(port, shape);
        qdDrawShape(port, verb, frame, pat);
        return;
    }
    if (port->pnVis < 0) return;
    qdDrawShape(port, verb, shape, pat);
}

// The same inks as qdDrawShape, for a shape on the stack. False when the
// shape ran out of room and the general path must draw it.
static bool smallOut(GrafPtr port, QDVerb verb, const QDSmallShape &shape, const Pattern *pat) {
    if (shape.full) return false;
    // True means there is nothing left to do. With the pen hidden, the caller must not go on to
    // the general path.
    if (verb != qdFrame && port->pnVis < 0) return true;
    switch (verb) {
        case qdFrame:
        case qdPaint:
            if (port->pnVis >= 0) qdFillSmall(port, shape, port->pnPat, port->pnMode);
            break;
        case qdErase: qdFillSmall(port, shape, port->bkPat, patCopy); break;
        case qdInvert: qdFillSmall(port, shape, qd.black, patXor); break;
        case qdFill:
            // The pattern is kept in the port before use, and a null pattern counts as black.
            port->fillPat = pat ? *pat : qd.black;
            qdFillSmall(port, shape, port->fillPat, patCopy);
            break;
    }
    return true;
}

// A row of the outer shape less a row of the inner one (frames): up to two runs.
static void addDiffRow(QDSmallShape &out, int32_t y0, int32_t y1, int32_t a, int32_t b, bool inner, int32_t c,
                       int32_t d) {
    if (a >= b) return;
    // With no inner row, or one that misses the outer row, the run is kept whole.
    if (!inner || c >= d || d <= a || c >= b) {
        out.addRect(a, y0, b, y1);
        return;
    }
    int32_t xs[4];
    int32_t n = 0;
    // What remains left of the hole, then right of it. Outer [0, 10) with inner [2, 8) gives 0, 2,
    // 8, 10. When the inner row covers the outer one, n stays 0 and no run is left.
    if (c > a) {
        xs[n++] = a;
        xs[n++] = c;
    }
    if (d < b) {
        xs[n++] = d;
        xs[n++] = b;
    }
    out.addRuns(y0, y1, xs, n);
}

static void rectVerb(QDVerb verb, const Rect *r, const Pattern *pat) {
    if (!r) return;
    GrafPtr port = qdPort();
    qdPicRect(port, verb, *r, pat);
    // The stack path does not add to an open region, so while one is recording the shape has to go
    // through shapeOut.
    if (!qdRecordingRgn(port)) {
        QDSmallShape small;
        if (r->left < r->right && r->top < r->bottom) {
            if (verb != qdFrame) {
                small.addRect(r->left, r->top, r->right, r->bottom);
            } else {
                Rect in = insetBy(*r, port->pnSize);
                bool hasIn = in.left < in.right && in.top < in.bottom;
                // A frame is three bands: a full top, a middle with a hole and a full bottom. A 10
                // by 10 rectangle with a 1 by 1 pen splits at rows 1 and 9. With no hole both
                // splits equal the bottom, and the first band is the whole rectangle.
                int32_t mid0 = hasIn ? std::max<int32_t>(in.top, r->top) : r->bottom;
                int32_t mid1 = hasIn ? std::min<int32_t>(in.bottom, r->bottom) : r->bottom;
                addDiffRow(small, r->top, mid0, r->left, r->right, false, 0, 0);
                addDiffRow(small, mid0, mid1, r->left, r->right, true, in.left, in.right);
                addDiffRow(small, mid1, r->bottom, r->left, r->right, false, 0, 0);
            }
        }
        if (smallOut(port, verb, small, pat)) return;
    }
    QDSpans shape = qdRectSpans(r->left, r->top, r->right, r->bottom);
    Rect in = insetBy(*r, port->pnSize);
    // Only a frame needs the inset shape.
    shapeOut(port, verb, shape, verb == qdFrame ? qdRectSpans(in.left, in.top, in.right, in.bottom) : QDSpans(), pat);
}
void FrameRec(const Rect *r) { rectVerb(qdFrame, r, nullptr); }
void PaintRect(const Rect *r) { rectVerb(qdPaint, r, nullptr); }
void EraseRect(const Rect *r) { rectVerb(qdErase, r, nullptr); }
void InvertRec(const Rect *r) { rectVerb(qdInvert, r, nullptr); }
void FillRec(const Rect *r, const Pattern *pat) { rectVerb(qdFill, r, pat); }

static void rrectVerb(QDVerb verb, const Rect *r, int16_t ow, int16_t oh, const Pattern *pat) {
    if (!r) return;
    GrafPtr port = qdPort();
    qdPicRRect(port, verb, *r, ow, oh, pat);
    Rect in = insetBy(*r, port->pnSize);
    // The inner corners shrink by twice the pen, in step with the inset rectangle: a 16 wide
    // corner with a pen 2 wide becomes 12. If that goes below zero, qdRRectSpans makes the inner
    // corners square.
    shapeOut(port, verb, qdRRectSpans(*r, ow, oh),
             verb == qdFrame ? qdRRectSpans(in, ow - 2 * port->pnSize.h, oh - 2 * port->pnSize.v) : QDSpans(), pat);
}
void FrameRoundRect(const Rect *r, int16_t ow, int16_t oh) { rrectVerb(qdFrame, r, ow, oh, nullptr); }
void PaintRoundRect(const Rect *r, int16_t ow, int16_t oh) { rrectVerb(qdPaint, r, ow, oh, nullptr); }
void EraseRoundRect(const Rect *r, int16_t ow, int16_t oh) { rrectVerb(qdErase, r, ow, oh, nullptr); }
void InvertRoundRect(const Rect *r, int16_t ow, int16_t oh) { rrectVerb(qdInvert, r, ow, oh, nullptr); }
void FillRoundRect(const Rect *r, int16_t ow, int16_t oh, const Pattern *pat) { rrectVerb(qdFill, r, ow, oh, pat); }

// Builds rows y0 to y1 and stops early once small is full. The caller must look at full before
// drawing, since the rows may be incomplete.
static void ovalRows(QDSmallShape &small, const Rect &r, int32_t y0, int32_t y1, bool frame, Point pen) {
    Rect in = insetBy(r, pen);
    for (int32_t y = y0; y < y1 && !small.full; y++) {
        int32_t a, b, c = 0, d = 0;
        if (!ovalRow(r, y, &a, &b)) continue;
        bool inner = frame && ovalRow(in, y, &c, &d);
        addDiffRow(small, y, y + 1, a, b, inner, c, d);
    }
}

// A scatter draws one marker size many times: the rows of the last oval
// drawn whole are kept at the origin (they only move with the rectangle).
struct OvalRows {
    // Nothing is kept until the first oval is drawn; valid guards the other fields until then.
    bool valid = false, frame = false;
    int32_t width = 0, height = 0;
    Point pen{};
    QDSmallShape shape;
};
// One entry for the whole program. An oval of another size or kind, or a frame with another pen,
// replaces it.
static OvalRows gOvalRows;

static void ovalAt(QDSmallShape &small, const Rect &r, bool frame, Point pen) {
    int32_t w = r.right - r.left, h = r.bottom - r.top;
    // Where the inset rectangle would wrap, the rows are not the origin's.
    bool movable = w <= INT16_MAX && h <= INT16_MAX &&
                   (!frame || (int32_t(r.left) + pen.h <= INT16_MAX && int32_t(r.right) - pen.h >= INT16_MIN &&
                               int32_t(r.top) + pen.v <= INT16_MAX && int32_t(r.bottom) - pen.v >= INT16_MIN &&
                               w - pen.h <= INT16_MAX && h - pen.v <= INT16_MAX));
    // Here the rows are worked out in place, and the kept entry is left as it was.
    if (!movable) {
        ovalRows(small, r, r.top, r.bottom, frame, pen);
        return;
    }
    OvalRows &c = gOvalRows;
    // The pen counts only for frames. A filled oval has the same rows whatever the pen, so a pen
    // change must not discard them.
    if (!c.valid || c.width != w || c.height != h || c.frame != frame ||
        (frame && (c.pen.h != pen.h || c.pen.v != pen.v))) {
        c.shape = QDSmallShape();
        ovalRows(c.shape, Rect{0, 0, int16_t(h), int16_t(w)}, 0, h, frame, pen);
        c.valid = true;
        c.width = w;
        c.height = h;
        c.frame = frame;
        c.pen = pen;
    }
    // The full flag is copied with the rows. An oval too complex for the bands is remembered as
    // such, and smallOut sends it to the general path again.
    small.count = c.shape.count;
    small.full = c.shape.full;
    for (int32_t i = 0; i < c.shape.count; i++) {
        const QDSmallShape::Band &from = c.shape.band[i];
        QDSmallShape::Band &to = small.band[i];
        // Rows were built with the top left corner at 0, 0, so adding r.top and r.left puts them
        // in place.
        to.top = from.top + r.top;
        to.bottom = from.bottom + r.top;
        to.n = from.n;
        // All four: the kept shape was cleared, so the unused ones are 0.
        for (int32_t k = 0; k < 4; k++) to.xs[k] = from.xs[k] + r.left;
    }
}

static void ovalVerb(QDVerb verb, const Rect *r, const Pattern *pat) {
    if (!r) return;
    GrafPtr port = qdPort();
    qdPicOval(port, verb, *r, pat);
    Rect box = qdClipBox(port);
    bool recording = qdRecordingRgn(port);
    // An open region needs the whole oval, including parts outside the clip, so recording turns
    // the limit off.
    const Rect *limit = recording ? nullptr : &box;
    int32_t y0 = std::max<int32_t>(r->top, box.top), y1 = std::min<int32_t>(r->bottom, box.bottom);
    // Only an oval whose rows all lie within the clip box may use the kept rows.
    if (!recording && y0 == r->top && y1 == r->bottom && y1 - y0 <= QDSmallShape::kBands) {
        QDSmallShape small;
        ovalAt(small, *r, verb == qdFrame, port->pnSize);
        if (smallOut(port, verb, small, pat)) return;
    } else if (!recording && y1 - y0 <= QDSmallShape::kBands) {
        // The clip cuts this oval, so just the visible rows are built and the kept entry is not
        // touched. If no row is visible, y1 is not above y0 and the shape stays empty.
        QDSmallShape small;
        ovalRows(small, *r, y0, y1, verb == qdFrame, port->pnSize);
        if (smallOut(port, verb, small, pat)) return;
    }
    // Only a frame needs the inset shape.
    shapeOut(port, verb, ovalSpansIn(*r, limit),
             verb == qdFrame ? ovalSpansIn(insetBy(*r, port->pnSize), limit) : QDSpans(), pat);
}
void FrameOval(const Rect *r) { ovalVerb(qdFrame, r, nullptr); }
void PaintOval(const Rect *r) { ovalVerb(qdPaint, r, nullptr); }
void EraseOval(const Rect *r) { ovalVerb(qdErase, r, nullptr); }
void InvertOval(const Rect *r) { ovalVerb(qdInvert, r, nullptr); }
void FillOval(const Rect *r, const Pattern *pat) { ovalVerb(qdFill, r, pat); }

// A framed arc is the curve only: the oval's frame within the wedge.
static void arcVerb(QDVerb verb, const Rect *r, int16_t start, int16_t arc, const Pattern *pat) {
    if (!r) return;
    GrafPtr port = qdPort();
    qdPicArc(port, verb, *r, start, arc, pat);
    Rect box = qdClipBox(port);
    QDSpans wedge = qdArcSpans(*r, start, arc, &box);
    if (verb == qdFrame) {
        QDSpans ring = qdFrameSpans(ovalSpansIn(*r, &box), ovalSpansIn(insetBy(*r, port->pnSize), &box));
        // The ring and the wedge are cut to the same box before they are combined. The result goes
        // straight to qdDrawShape rather than shapeOut, so this path adds no arc to an open
        // region.
        qdDrawShape(port, verb, qdCombine(ring, wedge, qdSect), pat);
        return;
    }
    if (port->pnVis >= 0) qdDrawShape(port, verb, wedge, pat);
}
void FrameArc(const Rect *r, int16_t s, int16_t a) { arcVerb(qdFrame, r, s, a, nullptr); }
void PaintArc(const Rect *r, int16_t s, int16_t a) { arcVerb(qdPaint, r, s, a, nullptr); }
void EraseArc(const Rect *r, int16_t s, int16_t a) { arcVerb(qdErase, r, s, a, nullptr); }
void InvertArc(const Rect *r, int16_t s, int16_t a) { arcVerb(qdInvert, r, s, a, nullptr); }
void FillArc(const Rect *r, int16_t s, int16_t a, const Pattern *pat) { arcVerb(qdFill, r, s, a, pat); }

// ---- regions drawn

static void rgnVerb(QDVerb verb, RgnHandle rgn, const Pattern *pat) {
    if (!rgn) return;
    GrafPtr port = qdPort();
    qdPicRgn(port, verb, rgn, pat);
    QDSpans s = qdRgnSpans(rgn);
    // The inset takes the pen's width and height from the region's own rows. shapeOut uses it for
    // frames alone.
    shapeOut(port, verb, s, qdInset(s, port->pnSize.h, port->pnSize.v), pat);
}
void FrameRgn(RgnHandle rgn) { rgnVerb(qdFrame, rgn, nullptr); }
void PaintRg(RgnHandle rgn) { rgnVerb(qdPaint, rgn, nullptr); }
void EraseRgn(RgnHandle rgn) { rgnVerb(qdErase, rgn, nullptr); }
void InvertRg(RgnHandle rgn) { rgnVerb(qdInvert, rgn, nullptr); }
void FillRg(RgnHandle rgn, const Pattern *pat) { rgnVerb(qdFill, rgn, pat); }

// ---- polygons: polySize, polyBBox, then the points

static int32_t polyCount(PolyHandle poly) {
    if (!poly || !*poly) return 0;
    // The count comes from the handle's size, because polySize stays at 10 until the polygon is
    // closed and cannot pass 32,767. After the 10-byte header each point takes 4 bytes, so 22
    // bytes means 3 points.
    int32_t size = GetHandleSize(Handle(poly));
    return size < 10 ? 0 : (size - 10) / 4;
}

// Copies the point out byte by byte through the handle, so no pointer into the block is kept. The
// index must be below polyCount.
static Point polyPoint(PolyHandle poly, int32_t i) {
    Point p;
    std::memcpy(&p, reinterpret_cast<uint8_t *>(*poly) + 10 + 4 * i, 4);
    return p;
}

// Recomputes the bounding box and size from the stored points. polySize stops at 32,767, which
// 8,190 points reach (10 + 4 * 8,190 = 32,770); polyCount still sees them all. The handle must not
// be null.
static void polyFinish(PolyHandle poly) {
    int32_t n = polyCount(poly);
    Rect bb{0, 0, 0, 0};
    for (int32_t i = 0; i < n; i++) {
        Point p = polyPoint(poly, i);
        // The box starts at the first point. Starting from zeros would wrongly pull the origin
        // into it.
        if (i == 0) bb = Rect{p.v, p.h, p.v, p.h};
        bb.left = std::min(bb.left, p.h);
        bb.right = std::max(bb.right, p.h);
        bb.top = std::min(bb.top, p.v);
        bb.bottom = std::max(bb.bottom, p.v);
    }
    (*poly)->polyBBox = bb;
    (*poly)->polySize = int16_t(std::min<int32_t>(32767, 10 + 4 * n));
}

static void polyAppend(PolyHandle poly, Point p) {
    int32_t size = GetHandleSize(Handle(poly));
    SetHandleSize(Handle(poly), size + 4);
    // Without room the point is dropped and the polygon keeps its earlier ones. On success the
    // block may have moved, which is why *poly is read again below.
    if (MemError() != noErr) return;
    std::memcpy(reinterpret_cast<uint8_t *>(*poly) + size, &p, 4);
}

void qdPolyAddLine(GrafPtr port, Point a, Point b) {
    PolyHandle poly = PolyHandle(port->polySave);
    // The first line stores both its ends and later ones only their far end. Lines A to B and B to
    // C give A, B, C, and the handle grows from 10 to 22 bytes.
    if (polyCount(poly) == 0) polyAppend(poly, a);
    polyAppend(poly, b);
}

PolyHandle OpenPoly(void) {
    GrafPtr port = qdPort();
    PolyHandle poly = PolyHandle(NewHandleClear(10));
    if (!poly) return nullptr;
    (*poly)->polySize = 10;
    // From here drawLine sends each line to this handle. The caller gets the same handle now, but
    // its box is filled in only by ClosePoly, and it must not be disposed of before then.
    port->polySave = Handle(poly);
    HidePen();
    return poly;
}

void ClosePoly(void) {
    GrafPtr port = qdPort();
    // With no polygon open there was no HidePen to undo, so ShowPen must not run.
    if (!port->polySave) return;
    polyFinish(PolyHandle(port->polySave));
    port->polySave = nullptr;
    ShowPen();
}

void KillPoly(PolyHandle poly) {
    if (poly) DisposeHandle(Handle(poly));
}

// Shifts each stored point in place, then has polyFinish rebuild the box. An empty or null polygon
// is left alone.
void OffsetPoly(PolyHandle poly, int16_t dh, int16_t dv) {
    int32_t n = polyCount(poly);
    for (int32_t i = 0; i < n; i++) {
        Point p = polyPoint(poly, i);
        p.h = int16_t(p.h + dh);
        p.v = int16_t(p.v + dv);
        std::memcpy(reinterpret_cast<uint8_t *>(*poly) + 10 + 4 * i, &p, 4);
    }
    if (n) polyFinish(poly);
}

void MapPoly(PolyHandle poly, const Rect *src, const Rect *dst) {
    int32_t n = polyCount(poly);
    for (int32_t i = 0; i < n; i++) {
        Point p = polyPoint(poly, i);
        MapPt(&p, src, dst);
        std::memcpy(reinterpret_cast<uint8_t *>(*poly) + 10 + 4 * i, &p, 4);
    }
    // A null handle gives n = 0, and polyFinish would dereference it.
    if (n) polyFinish(poly);
}

// The copy stays put while drawing allocates memory, which could move the handle's block.
static std::vector<Point> polyPoints(PolyHandle poly) {
    std::vector<Point> pts;
    int32_t n = polyCount(poly);
    for (int32_t i = 0; i < n; i++) pts.push_back(polyPoint(poly, i));
    return pts;
}

void FramePoly(PolyHandle poly) {
    GrafPtr port = qdPort();
    std::vector<Point> pts = polyPoints(poly);
    if (pts.empty()) return;
    qdPicPoly(port, qdFrame, poly, nullptr);
    Handle picSave = port->picSave;
    port->picSave = nullptr;  // the polygon is recorded whole, not as lines
    // Joins neighbouring points only. The last is not linked back to the first, so an open outline
    // stays open.
    for (size_t i = 1; i < pts.size(); i++) drawLine(port, pts[i - 1], pts[i]);
    port->picSave = picSave;
    // The pen ends at the last point, as if the lines had been drawn with LineT.
    port->pnLoc = pts.back();
}

static void polyVerb(QDVerb verb, PolyHandle poly, const Pattern *pat) {
    GrafPtr port = qdPort();
    std::vector<Point> pts = polyPoints(poly);
    if (pts.size() < 2) return;
    qdPicPoly(port, verb, poly, pat);
    // The picture has the polygon by now; a hidden pen stops only the drawing.
    if (port->pnVis >= 0) {
        Rect box = qdClipBox(port);
        qdDrawShape(port, verb, qdPolySpans(pts.data(), int32_t(pts.size()), &box), pat);
    }
}
void PaintPoly(PolyHandle poly) { polyVerb(qdPaint, poly, nullptr); }
void ErasePoly(PolyHandle poly) { polyVerb(qdErase, poly, nullptr); }
void InvertPoly(PolyHandle poly) { polyVerb(qdInvert, poly, nullptr); }
void FillPoly(PolyHandle poly, const Pattern *pat) { polyVerb(qdFill, poly, pat); }
