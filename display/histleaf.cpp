// Tick-mark, box and histogram leaves. The histogram keeps its selected
// counts current from the row-state broadcast and repaints only the strip
// of a bar that changed, so a selection in a large table costs one strip
// per row rather than a redraw of the graph.
#include "display/histleaf.h"

#include <cmath>
#include <initializer_list>

#include "display/color.h"
#include "display/draw.h"
#include "display/gframe.h"
#include "display/marker.h"
#include "foundation/pstring.h"
#include "kit/event.h"
#include "kit/text.h"
#include "kit/window.h"
#include "shell/appstate.h"
#include "shell/prefs.h"
#include "table/rowstate.h"

// Draws tick marks, quantile boxes and histograms inside a graph frame, and lets the user select
// bars or rebin with the hand. A leaf picks up its frame when drawn and turns values into pixels
// through its axis. The histogram counts rows in fine bins and groups binsPerBar of them into each
// bar, starting from binOffset. Dragging changes only that grouping, while row changes adjust the
// selected counts and repaint strips. Drawing must come before strip painting, because it records
// the frame and window that the strips use. Each class is made when its first leaf is.
static DspClass *gHMark, *gVMark, *gBox, *gHist;
// Optional callback. dspHistShift calls it with the record after each repaint, and handTrack once
// more when the drag ends.
static DspHistRescaleProc gRescale;

// Tick widths for the eleven quantiles, in quarters of the box width: entries 4 to 6 span the
// whole box and the others are narrower.
static const int16_t kBoxTicks[11] = {4, 3, 2, 1, 4, 4, 4, 1, 2, 3, 4};

static int32_t neverHit(DspNode *, Point) { return dspNotHit; }

void dspHistSetRescale(DspHistRescaleProc proc) { gRescale = proc; }

static Rect leafFrameRect(DspPlotHead *hd) {
    // The frame is stored in the leaf because later row changes arrive outside any draw, when
    // there may be no current frame to ask.
    hd->frame = dspCurrentFrame();
    return dspNodeRectOrPage(hd->frame);
}

// ---- marks ---------------------------------------------------------------------------------

static void markDraw(DspNode *node, bool horizontal) {
    DspMarkLeaf *m = reinterpret_cast<DspMarkLeaf *>(node);
    Rect r = leafFrameRect(&m->hd);
    drawPicComment(picGrpBeg, 0, nullptr);
    TextSize(8);
    for (int32_t i = 0; i < m->count; i++) {
        // Labels are optional both as an array and one by one; a mark without one still gets its
        // tick.
        const unsigned char *label = m->labels ? m->labels[i] : nullptr;
        if (horizontal) {
            // The tick runs 5 pixels in from the right edge. The pen stays at its inner end, so
            // the label is placed relative to that and finishes one pixel before it.
            MoveT(r.right, frameValueToV(&r, m->values[i], m->axis));
            Line(-5, 0);
            if (label) Move(int16_t(-StringWidth(label) - 1), 3), DrawString(label);
        } else {
            MoveT(frameValueToH(&r, m->values[i], m->axis), r.top);
            Line(0, 2);
            if (label) Move(int16_t(-(StringWidth(label) / 2)), 8), DrawString(label);
        }
    }
    prefUseTextFont();
    drawPicComment(picGrpEnd, 0, nullptr);
}
static void hMarkDraw(DspNode *n, RgnHandle) { markDraw(n, true); }
static void vMarkDraw(DspNode *n, RgnHandle) { markDraw(n, false); }

static DspNode *newMark(DspClass **cls, const unsigned char *name, DspDrawProc draw, int32_t count,
                        const double *values, const AxisRecord *axis, const unsigned char *const *labels) {
    if (!*cls)
        *cls = dspNewClass(name, sizeof(DspMarkLeaf), dspGraphLeafLayout, draw, neverHit, dspDisposeDefault,
                           dspTextIdentity);
    DspNode *n = *cls ? dspNew(*cls) : nullptr;
    if (!n) return nullptr;
    DspMarkLeaf *m = reinterpret_cast<DspMarkLeaf *>(n);
    // The arrays and the axis are kept by pointer and read at every draw, so they have to outlive
    // the leaf. A negative count becomes 0 and draws no marks.
    m->count = count < 0 ? 0 : count, m->values = values, m->labels = labels, m->axis = axis;
    return n;
}

DspNode *dspNewHMarkLeaf(int32_t count, const double *values, const AxisRecord *axis,
                         const unsigned char *const *labels) {
    return newMark(&gHMark, PSTR("HMARKLEAF"), hMarkDraw, count, values, axis, labels);
}
DspNode *dspNewVMarkLeaf(int32_t count, const double *values, const AxisRecord *axis,
                         const unsigned char *const *labels) {
    return newMark(&gVMark, PSTR("VMARKLEAF"), vMarkDraw, count, values, axis, labels);
}

// ---- box -----------------------------------------------------------------------------------

DspNode *dspNewBoxLeaf(const double *quantiles, const double *centre, const double *outliers, uint8_t kind,
                       const AxisRecord *axis) {
    if (!gBox)
        gBox = dspNewClass(PSTR("BoxLEAF"), sizeof(DspBoxLeaf), dspGraphLeafLayout, dspBoxLeafDraw, neverHit,
                           dspDisposeDefault, dspTextIdentity);
    DspNode *n = gBox ? dspNew(gBox) : nullptr;
    if (!n) return nullptr;
    DspBoxLeaf *b = reinterpret_cast<DspBoxLeaf *>(n);
    b->quantiles = quantiles, b->centre = centre, b->outliers = outliers, b->kind = kind, b->axis = axis;
    return n;
}

namespace {
// Positions along the box's axis and across it, in port coordinates.
struct BoxGeom {
    bool vertical;
    // L is the axis length in pixels, base the pixel of the axis origin, c the centre line across
    // the box, and q a quarter of the frame's size in that direction, which is half the box's
    // width.
    int32_t L, base, c, q;
    const AxisRecord *axis;
    int32_t along(double x) const {
        // Offsets grow upwards on a vertical box, against the port's coordinates, so they are
        // subtracted there.
        int32_t o = axisValueToOffset(x, axis, L);
        return vertical ? base - o : base + o;
    }
    // A segment from (a, across0) to (b, across1): a and b along the axis.
    void seg(int32_t a, int32_t x0, int32_t b, int32_t x1) const {
        if (vertical) MoveT(int16_t(x0), int16_t(a)), LineT(int16_t(x1), int16_t(b));
        else MoveT(int16_t(a), int16_t(x0)), LineT(int16_t(b), int16_t(x1));
    }
};
}  // namespace

void dspBoxLeafDraw(DspNode *node, RgnHandle) {
    DspBoxLeaf *b = reinterpret_cast<DspBoxLeaf *>(node);
    Rect r = leafFrameRect(&b->hd);
    if (!b->quantiles) return;
    drawPicComment(picGrpBeg, 0, nullptr);
    BoxGeom g;
    // Case matters in kind: v and V stand upright, H and V are the outlier form, and any other
    // value gives the plain horizontal box.
    g.vertical = b->kind == 'v' || b->kind == 'V';
    bool outlier = b->kind == 'H' || b->kind == 'V';
    int32_t B = g.vertical ? r.right - r.left : r.bottom - r.top;
    g.L = g.vertical ? r.bottom - r.top : r.right - r.left;
    g.base = g.vertical ? r.bottom : r.left;
    g.q = B / 4;
    g.c = (g.vertical ? r.left : r.top) + 2 * g.q;
    g.axis = b->axis;
    const double *Q = b->quantiles;
    for (int32_t k = 0; k < 11; k++) {
        // The outlier form keeps only ticks 4, 5 and 6, the two ends of the box and the line
        // between them.
        if (outlier && (k < 4 || k > 6)) continue;
        // With a frame 80 pixels across, q is 20 and the box 40 wide, so a table entry of 4 gives
        // a 40 pixel tick and an entry of 1 gives 10.
        int32_t t = kBoxTicks[k] * 2 * g.q / 4, p = g.along(Q[k]);
        g.seg(p, g.c - t / 2, p, g.c + t / 2);
    }
    int32_t q4 = g.along(Q[4]), q6 = g.along(Q[6]);
    // Only the two long sides are drawn here; the full-width ticks at Q[4] and Q[6] have already
    // closed the ends.
    g.seg(q4, g.c - g.q, q6, g.c - g.q);
    g.seg(q4, g.c + g.q, q6, g.c + g.q);
    bool dashed = b->kind == 'V';
    if (dashed) drawPenPat4();
    // In the outlier form the whiskers run to the supplied limits instead of the extreme
    // quantiles, and without the outliers array there are none.
    if (outlier && b->outliers) {
        g.seg(q4, g.c, g.along(b->outliers[1]), g.c);
        g.seg(q6, g.c, g.along(b->outliers[0]), g.c);
    } else if (!outlier) {
        g.seg(q4, g.c, g.along(Q[0]), g.c);
        g.seg(q6, g.c, g.along(Q[10]), g.c);
    }
    // The pen goes back to normal before the bracket and the diamond, so only the whiskers take
    // the pattern.
    if (dashed) PenNormal();
    if (outlier && b->outliers) {
        // A bracket between the third and fourth outlier entries, with 3 pixel ends, along the
        // left edge of an upright box or the bottom edge of a horizontal one.
        int32_t a = g.along(b->outliers[3]), z = g.along(b->outliers[2]);
        clrSetFore(3);
        if (g.vertical) {
            int32_t e = r.left;
            MoveT(int16_t(e + 3), int16_t(a)), LineT(int16_t(e), int16_t(a)), LineT(int16_t(e), int16_t(z)),
                LineT(int16_t(e + 3), int16_t(z));
        } else {
            int32_t e = r.bottom - 1;
            MoveT(int16_t(a), int16_t(e - 3)), LineT(int16_t(a), int16_t(e)), LineT(int16_t(z), int16_t(e)),
                LineT(int16_t(z), int16_t(e - 3));
        }
        clrSetForeDefault();
    }
    if (b->centre) {
        // Mean diamond: mean, upper 95%, lower 95% are VecMoments entries 0, 3, 4.
        int32_t m = g.along(b->centre[0]), u = g.along(b->centre[3]), l = g.along(b->centre[4]);
        // Without finite limits there is no diamond to show. The conversions above would have
        // pinned such limits far off the frame, and the sides would run right across it.
        if (std::isfinite(b->centre[3]) && std::isfinite(b->centre[4])) {
            g.seg(m, g.c - g.q, u, g.c);
            g.seg(u, g.c, m, g.c + g.q);
            g.seg(m, g.c + g.q, l, g.c);
            g.seg(l, g.c, m, g.c - g.q);
        }
    }
    drawPicComment(picGrpEnd, 0, nullptr);
}

// ---- histogram -----------------------------------------------------------------------------

Boolean dspIsHistLeaf(const DspNode *node) { return gHist && node && node->cls == gHist; }

DspNode *dspNewHistLeaf(HistRecord *hist, uint8_t orientation, SmdTable *table, int32_t rowCount,
                        const int32_t *rowBins, const int32_t *freqs, DspNode *a, DspNode *b) {
    if (!gHist)
        gHist = dspNewClass(PSTR("HistLEAF"), sizeof(DspHistLeaf), dspGraphLeafLayout, dspHistLeafDraw,
                            dspHistLeafClick, dspHistLeafDispose, dspTextIdentity);
    DspNode *n = gHist ? dspNew(gHist) : nullptr;
    if (!n) return nullptr;
    DspHistLeaf *h = reinterpret_cast<DspHistLeaf *>(n);
    h->hist = hist, h->orientation = orientation, h->table = table, h->rowCount = rowCount;
    // The bins and frequencies are indexed by row and held by pointer, so they must stay valid for
    // rowCount rows while the leaf lives.
    h->rowBins = rowBins, h->freqs = freqs, h->nodeA = a, h->nodeB = b;
    GetPort(&h->port);
    return n;
}

void dspHistLeafDispose(DspNode *node) { dspDisposeDefault(node); }

// A row change is drawn straight into the window the leaf was last drawn
// in. The port current when the leaf was made may be another window's (a
// report rebuilt while another was in front), which may since have closed.
static bool openWindowPort(GrafPtr p) {
    // Only compares pointers and never looks inside p, so the port of a window that has since
    // closed can be passed.
    for (WindowPeek w = (WindowPeek)FrontWindow(); p && w; w = w->nextWindow)
        if ((GrafPtr)w == p) return true;
    return false;
}

void dspHistBarRange(const HistRecord *h, int32_t bar, int32_t *first, int32_t *end) {
    // The offset shortens the first bar. With 5 bins per bar, offset 2 and 23 fine bins, bar 0
    // covers bins 0 to 2, bar 1 bins 3 to 7 and bar 4 bins 18 to 22; end is one past the last bin.
    int32_t f = h->binsPerBar * bar - h->binOffset;
    int32_t e = f + h->binsPerBar;
    if (f < 0) f = 0;
    if (e > h->nFine) e = h->nFine;
    *first = f, *end = e;
}

static int32_t histScale(const HistRecord *h) {
    // The count that fills the frame. With maxFine 12 and 5 bins per bar it is 60, so 30 rows on a
    // 200 pixel extent draw 100 pixels. It is at least 1 because it is used as a divisor.
    int32_t s = h->maxFine * h->binsPerBar;
    return s > 0 ? s : 1;
}

static bool plainDraw(void) { return clrIsWhiteBack() && dspGetDrawMode() == dspModeScreen; }

// The rectangle of a bar of extent e between positions prev and pos.
static Rect barRect(const DspHistLeaf *h, const Rect &fr, int32_t prev, int32_t pos, int32_t e) {
    // Built around the frame's bottom left corner as zero and then moved there. Orientation 'h'
    // has bars standing up from the bottom edge, anything else has them running right from the
    // left edge. The extra pixel makes neighbours share a border line: a bar from 20 to 40
    // includes pixel 40, where the next one starts.
    Rect b = h->orientation == 'h' ? Rect{int16_t(-e), int16_t(prev), 0, int16_t(pos + 1)}
                                   : Rect{int16_t(-pos), 0, int16_t(1 - prev), int16_t(e)};
    OffsetRec(&b, fr.left, fr.bottom);
    return b;
}

static Rect innerOf(const DspHistLeaf *h, Rect b) {
    // Steps in so that a fill keeps off the lines shared with neighbouring bars. When bars run to
    // the right, the right edge is the count end and is left as it is.
    b.top++, b.left++, b.bottom--;
    if (h->orientation == 'h') b.right--;
    return b;
}

static void paintSelected(const Rect &inner) {
    // On a plain white screen the pen mode is left as the caller set it, so callers set it first;
    // otherwise it is replaced here.
    if (plainDraw()) {
        drawPenPatRes24647();
        clrSetFore(0);
    } else {
        PenMode(8);
        drawPenPat1();
        clrSetFore(4);
    }
    PaintRect(&inner);
}

void dspHistLeafDraw(DspNode *node, RgnHandle) {
    DspHistLeaf *h = reinterpret_cast<DspHistLeaf *>(node);
    Rect fr = leafFrameRect(&h->hd);
    GrafPtr now;
    GetPort(&now);
    // The port is remembered only if it belongs to an open window, so drawing offscreen or for
    // print does not redirect later strips.
    if (openWindowPort(now)) h->port = now;
    const HistRecord *H = h->hist;
    if (!H || H->nFine < 1 || H->binsPerBar < 1 || !H->binCounts) return;
    drawPicComment(picGrpBeg, 0, nullptr);
    bool vert = h->orientation != 'h';
    int32_t A = vert ? fr.bottom - fr.top : fr.right - fr.left, E = vert ? fr.right - fr.left : fr.bottom - fr.top;
    int32_t scale = histScale(H);
    int16_t mode = plainDraw() ? 9 : 8;
    PenMode(mode);
    int32_t prevEnd = 0, prev = 0;
    for (int32_t b = 0; prevEnd < H->nFine; b++) {
        // Only the first bar is shortened by the offset, which gives the same ends as
        // dspHistBarRange: 3, 8, 13, 18 and 23 in its example.
        int32_t end = prevEnd + H->binsPerBar - (b == 0 ? H->binOffset : 0);
        if (end > H->nFine) end = H->nFine;
        // Every pass moves on by at least one bin, so the loop ends even if the offset is as large
        // as a whole bar.
        if (end <= prevEnd) end = prevEnd + 1;
        int64_t total = 0, sel = 0;
        for (int32_t u = prevEnd; u < end; u++) {
            total += H->binCounts[u];
            if (H->binSelCounts) sel += H->binSelCounts[u];
        }
        // The bar's end rounded to the nearest pixel: bin 3 of 23 on 200 pixels is 26.09 and gives
        // 26. paintStrip uses the same formula, so that its strips line up with the bars drawn
        // here.
        int32_t pos = int32_t((int64_t(A) * end * 2 + H->nFine) / (2 * int64_t(H->nFine)));
        if (total != 0) {
            // A bar of a few rows beside a tall one keeps three pixels, so
            // that its frame still shows.
            int32_t extent = int32_t(total * E / scale);
            if (extent < 3) extent = 3;
            // The fill is taken from the full rectangle before the outline is trimmed below, so
            // the two differ at the count end.
            Rect o = barRect(h, fr, prev, pos, extent), in = innerOf(h, o);
            PenMode(mode);
            drawPenPatRes21780();
            clrSetFore(4);
            PaintRect(&in);
            if (vert) o.right--;
            else o.top++;
            drawPenPat1();
            clrSetFore(0);
            FrameRect(&o);
        }
        if (sel != 0) {
            // The selected part is painted over the bar from the same base line and to the same
            // scale, with the same three pixel minimum.
            int32_t extent = int32_t(sel * E / scale);
            Rect in = innerOf(h, barRect(h, fr, prev, pos, extent < 3 ? 3 : extent));
            PenMode(mode);
            paintSelected(in);
        }
        prev = pos, prevEnd = end;
    }
    PenNormal();
    clrSetFore(0);
    drawPicComment(picGrpEnd, 0, nullptr);
}

// One strip of a bar that a row's selection change grew or shrank.
static void paintStrip(DspHistLeaf *h, const Rect &fr, int32_t bin, int32_t delta) {
    const HistRecord *H = h->hist;
    bool vert = h->orientation != 'h';
    int32_t A = vert ? fr.bottom - fr.top : fr.right - fr.left, E = vert ? fr.right - fr.left : fr.bottom - fr.top;
    int32_t scale = histScale(H);
    // Adding the offset first turns a fine bin into its bar: with 5 bins per bar and offset 2, bin
    // 7 is in bar 9 / 5 = 1.
    int32_t bar = (bin + H->binOffset) / H->binsPerBar, first, end;
    dspHistBarRange(H, bar, &first, &end);
    int64_t sel = 0;
    for (int32_t u = first; u < end; u++) sel += H->binSelCounts[u];
    int32_t pos = int32_t((int64_t(A) * end * 2 + H->nFine) / (2 * int64_t(H->nFine)));
    int32_t prev = int32_t((int64_t(A) * first * 2 + H->nFine) / (2 * int64_t(H->nFine)));
    // The caller has already added delta to the counts, so the old extent comes from sel - delta.
    // At scale 60 on 200 pixels, going from 3 to 6 selected rows moves the end from 10 to 20, and
    // only that stretch is painted.
    int32_t before = int32_t((sel - delta) * E / scale), after = int32_t(sel * E / scale);
    if (before < 1) before = 1;
    if (after < 1) after = 1;
    // In a large table one row often moves the end by less than a pixel, and then nothing is
    // drawn.
    if (before == after) return;
    int32_t lo = before < after ? before : after, hi = before < after ? after : before;
    Rect o = barRect(h, fr, prev, pos, hi), in = innerOf(h, o);
    // Only the part between the two extents.
    if (vert) in.left = int16_t(fr.left + lo);
    else in.bottom = int16_t(fr.bottom - lo);
    // Growth is painted just as a full draw paints selection. Shrinking uses the selected pattern
    // in another pen mode on a plain screen, and elsewhere the fill of an unselected bar.
    if (delta > 0) {
        PenMode(plainDraw() ? 9 : 8);
        paintSelected(in);
    } else {
        if (plainDraw()) {
            PenMode(11);
            drawPenPatRes24647();
            clrSetFore(0);
        } else {
            PenMode(8);
            drawPenPatRes21780();
            clrSetFore(4);
        }
        PaintRect(&in);
    }
}

int32_t dspHistRowsChanged(DspNode *leaf, const int32_t *rows, const uint16_t *states, int32_t count) {
    DspHistLeaf *h = reinterpret_cast<DspHistLeaf *>(leaf);
    HistRecord *H = h->hist;
    if (!H || !H->binSelCounts || !h->rowBins || !h->table || count <= 0) return 0;
    // The table must still hold the old states when this is called, since each change is found by
    // comparing them with the incoming ones.
    const uint16_t *old = smdGetRowStates(h->table);
    if (!old) return 0;
    // Drawing is optional but counting is not: a hidden leaf, or one whose window has closed,
    // still gets its counts updated below.
    bool draw = dspPlotShown(&h->hd) && h->hd.frame && openWindowPort(h->port) && H->binsPerBar > 0 && H->nFine > 0;
    GrafPtr savePort = nullptr;
    DspNode *saveFrame = nullptr;
    Rect fr{};
    if (draw) {
        GetPort(&savePort);
        SetPort(h->port);
        fr = dspNodeRect(h->hd.frame);
        // A frame wholly outside the visible region is not painted, and the port is put back at
        // once because the closing block will be skipped.
        draw = RectInRgn(&fr, h->port->visRgn);
        if (!draw) SetPort(savePort);
    }
    if (draw) {
        saveFrame = dspSetCurrentFrame(h->hd.frame);
        clrSetWhiteBack();
        dspFrameClipBegin(h->hd.frame);
    }
    int32_t n = smdGetRowCount(h->table);
    for (int32_t i = 0; i < count; i++) {
        int32_t row = rows[i];
        // The table may have more or fewer rows than the leaf's arrays, so a row must lie within
        // both.
        if (row < 0 || row >= n || row >= h->rowCount) continue;
        // Changes to other state bits leave the selection, and so the counts, alone.
        if (((old[row] ^ states[i]) & rsSelected) == 0) continue;
        int32_t bin = h->rowBins[row];
        if (bin < 0 || bin >= H->nFine) continue;
        // A row counts by its frequency if there are any, otherwise as 1. A row that was selected
        // is now losing that state, so its amount is taken away.
        int32_t delta = h->freqs ? h->freqs[row] : 1;
        if (old[row] & rsSelected) delta = -delta;
        H->binSelCounts[bin] += delta;
        if (draw && delta != 0) paintStrip(h, fr, bin, delta);
    }
    if (draw) {
        PenNormal();
        clrSetFore(0);
        dspFrameClipEnd(h->hd.frame);
        // Strips may have painted over whatever else lies in the frame, so the other children are
        // drawn again, while the frame is still the current one.
        for (DspNode *c = dspFirstChild(h->hd.frame); c; c = dspNextSibling(c))
            if (c != leaf) dspDrawInPort(c);
        dspSetCurrentFrame(saveFrame);
        clrRestoreBack();
        SetPort(savePort);
    }
    return 0;
}

void dspHistShift(DspNode *leaf, int32_t dBinsPerBar, int32_t dOffset) {
    DspHistLeaf *h = reinterpret_cast<DspHistLeaf *>(leaf);
    HistRecord *H = h->hist;
    if (!H || H->nFine < 1) return;
    // At least one fine bin per bar, and at most all of them in a single bar.
    int32_t k = H->binsPerBar + dBinsPerBar;
    if (k < 1) k = 1;
    if (k > H->nFine) k = H->nFine;
    int32_t off = H->binOffset + dOffset;
    while (off < 0) off += k;
    // Keeps the offset from 0 to k - 1. With k = 5, both -3 and 7 become 2, since shifting by a
    // whole bar gives the same grouping.
    off %= k;
    H->binsPerBar = k, H->binOffset = off;
    // Rounded up to count a partly filled last bar: offset 2, 23 bins and 5 per bar make 29 / 5 =
    // 5 bars.
    H->nBars = (off + H->nFine + k - 1) / k;
    // The grouping has changed by now even if the leaf is not shown; only the repainting is
    // skipped.
    if (!h->hd.frame || !dspPlotShown(&h->hd)) return;
    Rect r = dspNodeRect(h->hd.frame);
    if (h->orientation == 'h') r.top--, r.right++;
    else r.right++, r.top--;
    EraseRect(&r);
    dspDrawInPort(h->hd.frame);
    if (gRescale) gRescale(H);
    // Companion nodes with a negative vertical origin are passed over, as in invalWider.
    for (DspNode *n : {h->nodeA, h->nodeB})
        if (n && n->origin.v >= 0) dspDrawInPort(n);
}

Boolean dspHistBrushHit(int32_t row, const Rect *brush, Boolean recompute, DspNode *leaf) {
    DspHistLeaf *h = reinterpret_cast<DspHistLeaf *>(leaf);
    if (!h->rowBins || !h->hist || row < 0 || row >= h->rowCount) return false;
    // The brush is turned into fine bins only when asked, and the range is kept in the leaf. A
    // caller testing many rows against one brush therefore passes true for the first row and false
    // after it.
    if (recompute) {
        Rect fr = h->hd.frame ? dspNodeRect(h->hd.frame) : Rect{};
        bool vert = h->orientation != 'h';
        int32_t len = vert ? fr.bottom - fr.top : fr.right - fr.left;
        if (len < 1) len = 1;
        // Bins run upwards in the upright case, so the brush's bottom edge gives the low end.
        int32_t s = vert ? fr.bottom - brush->bottom : brush->left - fr.left;
        int32_t e = vert ? fr.bottom - brush->top : brush->right - fr.left;
        // With 50 fine bins on 200 pixels, a brush from 40 to 80 gives bins 10 to 20, and both
        // ends count as hits.
        int32_t lo = int32_t(int64_t(h->hist->nFine) * s / len), hi = int32_t(int64_t(h->hist->nFine) * e / len);
        h->brushLow = lo < 0 ? 0 : lo;
        h->brushHigh = hi > h->hist->nFine ? h->hist->nFine : hi;
    }
    int32_t bin = h->rowBins[row];
    return h->brushLow <= bin && bin <= h->brushHigh;
}

static void invalWider(DspNode *n) {
    if (!n || n->origin.v < 0) return;
    Rect r = dspNodeRect(n);
    r.right += 12;
    InvalRect(&r);
}

static int32_t handTrack(DspHistLeaf *h, Point p) {
    Point last = p;
    while (StillDown()) {
        Point m;
        GetMouse(&m);
        // One step for every 10 pixels, positive to the left and downwards. Moving from h 100 to
        // 85 gives a = 1.
        int32_t a = (last.h - m.h) / 10, b = (m.v - last.v) / 10;
        // Small movements leave last alone, so a slow drag adds up until it reaches a step.
        if (a == 0 && b == 0) continue;
        // Movement along the bins shifts the offset and movement along the counts changes the bar
        // width, so the two swap with the orientation.
        if (h->orientation == 'h') dspHistShift(&h->hd.node, b, a);
        else dspHistShift(&h->hd.node, a, b);
        last = m;
    }
    if (gRescale) gRescale(h->hist);
    invalWider(h->nodeA);
    invalWider(h->nodeB);
    return dspHandled;
}

// Selects the rows of the clicked bar.
static int32_t barSelect(DspHistLeaf *h, Point p) {
    HistRecord *H = h->hist;
    if (!h->rowBins || !h->table || H->nFine < 1 || H->binsPerBar < 1) return dspHandled;
    // A leaf that has not been given a frame yet falls back on the current one, or on the page.
    Rect fr = h->hd.frame ? dspNodeRect(h->hd.frame) : dspNodeRectOrPage(dspCurrentFrame());
    bool vert = h->orientation != 'h';
    int32_t len = vert ? fr.bottom - fr.top : fr.right - fr.left, off = vert ? fr.bottom - p.v : p.h - fr.left;
    if (len < 1) return dspHandled;
    // From pixel to fine bin, then to its bar: with 23 bins on 230 pixels, offset 75 is bin 7, and
    // in the earlier example that selects bins 3 to 7.
    int32_t bin = int32_t(int64_t(H->nFine) * off / len);
    if (bin < 0) bin = 0;
    if (bin >= H->nFine) bin = H->nFine - 1;
    int32_t first, end;
    dspHistBarRange(H, (bin + H->binOffset) / H->binsPerBar, &first, &end);
    int16_t mods = appModifierCode();
    // A plain click replaces the selection. This has to happen before the states are fetched, so
    // that the loop compares against the cleared ones.
    if (mods == 0) rowStateDeselectAll(h->table, rsSelected);
    const uint16_t *states = smdGetRowStates(h->table);
    RowStateCollect *c = rowStateCollectNew(h->table, 200);
    if (!c || !states) {
        rowStateCollectFree(c);
        return dspHandled;
    }
    int32_t n = smdGetRowCount(h->table);
    // The bins exist only for the rows the leaf was made with, so rows beyond them are not looked
    // at.
    if (n > h->rowCount) n = h->rowCount;
    for (int32_t row = 0; row < n; row++) {
        int32_t b = h->rowBins[row];
        if (b < first || b >= end) continue;
        // Modifier code 2 takes the bar's rows out of the selection; any other code adds them, and
        // the remaining state bits are kept.
        uint16_t w = mods == 2 ? uint16_t(states[row] & ~rsSelected) : uint16_t(states[row] | rsSelected);
        // Only rows whose state really changes are collected. If one cannot be added the loop
        // stops, and the collection is still ended normally.
        if (w != states[row] && !rowStateCollectAdd(c, row, w)) break;
    }
    rowStateCollectEnd(c);
    return dspHandled;
}

int32_t dspHistLeafClick(DspNode *leaf, Point p) {
    DspHistLeaf *h = reinterpret_cast<DspHistLeaf *>(leaf);
    if (!h->hist) return dspNotHit;
    // The brush test and rebinning read the stored frame, so a leaf clicked before it has one
    // takes the current frame.
    if (!h->hd.frame) h->hd.frame = dspCurrentFrame();
    switch (dspGetTool()) {
        case dspToolHand: return handTrack(h, p);
        case dspToolCrossHair: return dspHitUnhandled;  // the frame's own cross-hair reads the axes
        default: return barSelect(h, p);
    }
}
