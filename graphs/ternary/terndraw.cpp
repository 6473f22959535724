// The ternary plot's triangle: the barycentric transform, the fitting of an
// equilateral triangle into its frame, the outline, grid, ticks and names,
// the row markers clipped to the triangle, and the mouse: selection, the
// ruler under the cross-hair and the zoom into a sub-triangle.
#include <algorithm>
#include <cmath>
#include <vector>

#include "display/services.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "graphs/ternary/tern.h"
#include "host/services.h"
#include "kit/event.h"
#include "kit/quickdraw.h"
#include "kit/resource.h"
#include "kit/scrap.h"
#include "kit/text.h"
#include "shell/appstate.h"
#include "table/rowstate.h"
#include "table/smdata.h"

namespace {
// Turns the three parts of a row into pixels and back, draws the triangle with its grid, ticks,
// names and markers, and handles clicks in it. The three vertices in view define what is
// displayed: ternScalesFromView derives the plane scales from them, and ternGeometry fits the
// pixel box and rebuilds the clipping region. Markers use stored fractions of that box, so a
// change of view must be followed by new scales and then ternPositions. Clicks enter through
// ternClick, which passes them to the ruler, the zoom or the row selection.
const double kRoot3 = std::sqrt(3.0);

int16_t lineHeight(int16_t style) { return (int16_t)dspTextLineHeight(style); }

// The ruler's label: the Part's pattern with the part's name in it.
void rulerLabel(SmdVar *v, StringPtr out) {
    GetIndString(out, 16018, 52);
    pstrReplaceParam(out, PSTR("%"), smdVarName(v));
}

void formatValue(double v, int32_t width, StringPtr out) {
    numFormatDouble(out, v, width, 99);
    pstrTrim(out);
}
}  // namespace

// Places the centroid at the origin of a triangle with side 1: a = 1 lands at (0, 0.577), b = 1 at
// (-0.5, -0.289) and c = 1 at (0.5, -0.289). The b argument goes unused because the parts sum to 1
// and a and c already fix the point.
void ternXY(double a, double, double c, double *x, double *y) {
    *x = 0.5 * a + c - 0.5;
    *y = kRoot3 / 2 * a - kRoot3 / 6;
}

// Solves the two equations of ternXY for a and c and takes b as the remainder, so the sum stays 1.
// A point outside the triangle gives a negative part.
void ternABCFromXY(double x, double y, double *a, double *b, double *c) {
    *a = 2 * y / kRoot3 + 1.0 / 3;
    *c = x - (*a - 1) * 0.5;
    *b = 1 - *a - *c;
}

// Moves a point outside the displayed triangle onto its edge: the part below its minimum is raised
// to it, a second is capped at its maximum, and the third takes the rest. In the full view (0.7,
// 0.5, -0.2) becomes (0.7, 0.3, 0), and (1.2, 0.1, -0.3) becomes the corner (1, 0, 0).
void ternClamp(const TernPlotRec *p, double *a, double *b, double *c) {
    // Each vertex holds the maximum of one part and the minima of the other two, so the six limits
    // can be read straight from the view.
    double aMin = p->view[1].a, bMin = p->view[0].b, cMin = p->view[0].c;
    double aMax = p->view[0].a, bMax = p->view[1].b, cMax = p->view[2].c;
    if (*a > aMin && *c < cMin) {
        *c = cMin;
        *a = *a < aMax ? *a : aMax;
        *b = 1 - *a - *c;
    } else if (*a < aMin && *b > bMin) {
        *a = aMin;
        *b = *b < bMax ? *b : bMax;
        *c = 1 - *a - *b;
    } else if (*b < bMin && *c > cMin) {
        *b = bMin;
        *c = *c < cMax ? *c : cMax;
        *a = 1 - *b - *c;
    }
}

// Goes from pixel to plane to parts, the reverse of ternToPixel, and then clamps. The box passed
// in must be the one from ternGeometry, not the whole frame.
void ternPointToABC(const TernPlotRec *p, Point pt, const Rect *r, double *a, double *b, double *c) {
    double x = 0, y = 0;
    framePointToValuesOr(r, pt, &p->xScale, &p->yScale, &x, &y);
    ternABCFromXY(x, y, a, b, c);
    ternClamp(p, a, b, c);
}

Point ternToPixel(const TernPlotRec *p, const Rect *r, double a, double b, double c) {
    double x, y;
    ternXY(a, b, c, &x, &y);
    return frameValueToPoint(r, x, y, &p->xScale, &p->yScale);
}

// Resets the view and the scales only. The row positions still belong to the old view until
// ternPositions runs.
int32_t ternResetView(TernPlotRec *p) {
    p->view[0] = TernABC{1, 0, 0, 0};
    p->view[1] = TernABC{0, 1, 0, 0};
    p->view[2] = TernABC{0, 0, 1, 0};
    ternScalesFromView(p);
    return 1;
}

void ternScalesFromView(TernPlotRec *p) {
    double x[3], y[3];
    for (int k = 0; k < 3; k++) ternXY(p->view[k].a, p->view[k].b, p->view[k].c, &x[k], &y[k]);
    AxisRecord *xs = &p->xScale, *ys = &p->yScale;
    xs->scaleType = ys->scaleType = 0;
    xs->orig = x[1];
    xs->width = x[2] - x[1];
    ys->orig = y[1];
    ys->width = y[0] - y[1];
}

// Reserves margins for ticks and names, the deepest at the bottom, then centres a box with the
// proportions of an equilateral triangle in what is left. A remaining area 400 wide and 300 high
// gives a side of 346 with height 300; one 300 wide and 500 high gives 300 by 259.
Rect ternFitBox(Rect r, int16_t L) {
    r.top += L + 6, r.left += L + 6, r.right -= L + 6, r.bottom -= 3 * L + 6;
    int32_t W = r.right - r.left, H = r.bottom - r.top;
    if (H < W) {
        int32_t side = (int32_t)std::trunc(2.0 * H / kRoot3);
        W = side > W ? H : side;
    }
    if (H >= W) H = (int32_t)std::trunc(kRoot3 / 2 * W);
    Rect box;
    box.left = (int16_t)(r.left + (r.right - r.left - W) / 2);
    box.top = (int16_t)(r.top + (r.bottom - r.top - H) / 2);
    box.right = (int16_t)(box.left + W);
    box.bottom = (int16_t)(box.top + H);
    return box;
}

// Returns the pixel box and stores it in plotRect, which brushHit reads later. A rectangle with a
// negative left edge stands for the frame node's own. A null region skips the region work.
Rect ternGeometry(TernPlotRec *p, const Rect *r, RgnHandle *region) {
    Rect from = *r;
    if (from.left < 0 && p->frame) from = dspNodeRect(p->frame);
    Rect box = ternFitBox(from, lineHeight(dspStyleText));
    p->plotRect = box;
    if (region && *region) {
        Point v[3];
        for (int k = 0; k < 3; k++) v[k] = ternToPixel(p, &box, p->view[k].a, p->view[k].b, p->view[k].c);
        // Between OpenRgn and CloseRgn the lines are collected into the region and not drawn on
        // screen.
        OpenRgn();
        MoveT(v[0].h, v[0].v);
        LineT(v[1].h, v[1].v);
        LineT(v[2].h, v[2].v);
        LineT(v[0].h, v[0].v);
        CloseRgn(*region);
    }
    return box;
}

// Steps up by the same repeated addition as ternGridValues, so the result falls on a drawn grid
// line or on the minimum. From 0 to 1 by 0.2, v = 0.5 gives 0.4 and v = 1 gives 0.8, since the
// maximum itself is not a cell's start. The spacing must be above 0 for the steps to advance.
double ternLowerBound(double minimum, double maximum, double spacing, double v) {
    double lo = minimum;
    for (double next = minimum + spacing; next < maximum && next <= v; next += spacing) lo = next;
    return lo;
}

// Takes the smaller bound of each part as the new minimum; the side of the new triangle is 1 less
// their sum. Bounds (0.2, 0.4, 0) and (0.4, 0.2, 0) give minima (0.2, 0.2, 0) and vertices (0.8,
// 0.2, 0), (0.2, 0.8, 0) and (0.2, 0.2, 0.6).
int32_t ternZoomView(const double *lo1, const double *lo2, TernABC *view) {
    double m[3];
    for (int k = 0; k < 3; k++) m[k] = lo1[k] < lo2[k] ? lo1[k] : lo2[k];
    // With a sum of 1 or more no area is left; view is then not written.
    if (!(m[0] + m[1] + m[2] < 1)) return 0;
    view[0] = TernABC{1 - m[1] - m[2], m[1], m[2], 0};
    view[1] = TernABC{m[0], 1 - m[0] - m[2], m[2], 0};
    view[2] = TernABC{m[0], m[1], 1 - m[0] - m[1], 0};
    return 1;
}

// Leaves out both ends, where the outline already runs: 0 to 1 by 0.2 gives four values, 0.2 to
// 0.8.
int32_t ternGridValues(double minimum, double maximum, double spacing, double *out, int32_t max) {
    int32_t n = 0;
    if (!(spacing > 0)) return 0;
    for (double v = minimum + spacing; v < maximum && n < max; v += spacing) out[n++] = v;
    return n;
}

int32_t ternTickValues(double minimum, double maximum, double spacing, double *out, int32_t max) {
    int32_t n = 0;
    if (!(spacing > 0)) return 0;
    // The tolerance keeps the tick at the maximum when repeated addition carries it slightly past.
    // Unlike the grid, ticks include both ends, so 0 to 1 by 0.2 gives six.
    double e = spacing * 1e-10;
    for (double v = minimum; v <= maximum + e && n < max; v += spacing) out[n++] = v;
    return n;
}

// ---- drawing ---------------------------------------------------------------------

namespace {
// Size of the value arrays in drawGrid and drawTicks; values beyond it are not drawn.
enum { kMaxSteps = 1001 };

void segment(const TernPlotRec *p, const Rect *box, double a0, double b0, double c0, double a1, double b1, double c1) {
    Point s = ternToPixel(p, box, a0, b0, c0), e = ternToPixel(p, box, a1, b1, c1);
    MoveT(s.h, s.v);
    LineT(e.h, e.v);
}

// Each part's lines run between the two edges where the other parts are at their minimum. In the
// full view a = 0.4 goes from (0.4, 0.6, 0) on the left edge to (0.4, 0, 0.6) on the right, a
// horizontal line.
void drawGrid(const TernPlotRec *p, const Rect *box) {
    const TernABC *v = p->view;
    double aMin = v[1].a, bMin = v[0].b, cMin = v[0].c, aMax = v[0].a, bMax = v[1].b, cMax = v[2].c;
    static double vals[kMaxSteps];
    int32_t n = ternGridValues(aMin, aMax, p->spacing, vals, kMaxSteps);
    for (int32_t k = 0; k < n; k++) {
        double a = vals[k];
        segment(p, box, a, 1 - a - cMin, cMin, a, bMin, 1 - a - bMin);
    }
    n = ternGridValues(cMin, cMax, p->spacing, vals, kMaxSteps);
    for (int32_t k = 0; k < n; k++) {
        double c = vals[k];
        segment(p, box, 1 - c - bMin, bMin, c, aMin, 1 - c - aMin, c);
    }
    n = ternGridValues(bMin, bMax, p->spacing, vals, kMaxSteps);
    for (int32_t k = 0; k < n; k++) {
        double b = vals[k];
        segment(p, box, aMin, b, 1 - b - aMin, 1 - b - cMin, b, cMin);
    }
}

// Moves the pen equally far with marks off, so the labels, which start from the pen's position,
// stay in place.
void tickAt(Point at, int16_t dh, int16_t dv, bool marks) {
    MoveT(at.h, at.v);
    if (marks) Line(dh, dv);
    else Move(dh, dv);
}

// The a ticks stand on the left edge, the c ticks on the right and the b ticks on the bottom, each
// on an end of that part's grid lines.
void drawTicks(const TernPlotRec *p, const Rect *box) {
    const TernABC *v = p->view;
    double aMin = v[1].a, bMin = v[0].b, cMin = v[0].c, aMax = v[0].a, bMax = v[1].b, cMax = v[2].c;
    bool marks = (p->flags & ternShowTicks) != 0, labels = (p->flags & ternShowTickLabels) != 0;
    int16_t L = lineHeight(dspStyleText);
    static double vals[kMaxSteps];
    Str255 s;
    int32_t n = ternTickValues(aMin, aMax, p->spacing, vals, kMaxSteps);
    for (int32_t k = 0; k < n; k++) {
        double a = vals[k];
        tickAt(ternToPixel(p, box, a, 1 - cMin - a, cMin), -6, 0, marks);
        if (labels) {
            formatValue(a, 8, s);
            // Steps back by the label's width so that the text ends at the tick.
            Move((int16_t)-StringWidth(s), 0);
            DrawString(s);
        }
    }
    n = ternTickValues(cMin, cMax, p->spacing, vals, kMaxSteps);
    for (int32_t k = 0; k < n; k++) {
        double c = vals[k];
        tickAt(ternToPixel(p, box, 1 - bMin - c, bMin, c), 3, -5, marks);
        if (labels) formatValue(c, 8, s), DrawString(s);
    }
    n = ternTickValues(bMin, bMax, p->spacing, vals, kMaxSteps);
    for (int32_t k = 0; k < n; k++) {
        double b = vals[k];
        tickAt(ternToPixel(p, box, aMin, b, 1 - aMin - b), 3, 5, marks);
        if (labels) {
            formatValue(b, 8, s);
            Move((int16_t)-(StringWidth(s) / 2), L);
            DrawString(s);
        }
    }
}

// The names of a and c run vertically beside the box, so half their string width is an offset in
// height. The name of b goes below the tick labels, in the bottom margin that ternFitBox reserved.
void drawNames(const TernPlotRec *p, const Rect *box) {
    dspSetTextStyle(dspStyleText);
    FontInfo fi;
    GetFontInfo(&fi);
    int16_t L = lineHeight(dspStyleText), mid = (int16_t)((box->top + box->bottom) / 2);
    const unsigned char *a = smdVarName(p->comp[0].column), *b = smdVarName(p->comp[1].column),
                        *c = smdVarName(p->comp[2].column);
    MoveT(box->left, (int16_t)(mid - StringWidth(a) / 2));
    drawTextVertAt(a);
    MoveT(box->right, (int16_t)(mid - StringWidth(c) / 2));
    drawTextVertAt(c);
    MoveT((int16_t)((box->left + box->right - StringWidth(b)) / 2), (int16_t)(box->bottom + 3 * L - fi.descent));
    DrawString(b);
}

// Each plotted row's marker and label in row order; `words` (or the
// table's own states when null) gives each row's state word.
void drawMarkersOf(const TernPlotRec *p, const Rect *box, const uint16_t *words) {
    // The positions may not exist yet; then there is nothing to draw.
    if (!p->xFract || !p->yFract) return;
    for (int32_t r = 0; r < p->rowCount; r++) {
        // Tested before any conversion, because a skipped row's fraction is a mark and not a
        // position.
        if (xyFractSkipped(p->xFract[r]) || xyFractSkipped(p->yFract[r])) continue;
        uint16_t st = words ? words[r] : 0;
        if (st & rsHidden) continue;
        Point q = fractToPoint(p->xFract[r], p->yFract[r], box);
        drawRowMarker(q, st);
        if (st & rsLabelled) dspDrawRowLabel(p->table, q, r);
    }
    clrSetForeDefault();
}

void drawMarkers(const TernPlotRec *p, const Rect *box) { drawMarkersOf(p, box, smdGetRowStates(p->table)); }

// The outline and, when shown, the grid lines, in ink 1 and pen pattern 3.
void drawLines(const TernPlotRec *p, const Rect *box) {
    clrSetFore(1);
    drawPenPat3();
    Point v[3];
    for (int k = 0; k < 3; k++) v[k] = ternToPixel(p, box, p->view[k].a, p->view[k].b, p->view[k].c);
    MoveT(v[0].h, v[0].v);
    LineT(v[1].h, v[1].v);
    LineT(v[2].h, v[2].v);
    LineT(v[0].h, v[0].v);
    if (p->flags & ternShowGrid) drawGrid(p, box);
    PenNormal();
    clrSetForeDefault();
}

// Markers drawn only inside the triangle and the current clip.
void clipToTriangle(TernPlotRec *p) {
    // The caller must put savedClip back when done and must not nest calls, as a second one would
    // overwrite the saved clip. The triangle region has to be current, so ternGeometry goes first.
    GetClip(p->savedClip);
    RgnHandle both = NewRgn();
    SectRgn(p->triangle, p->savedClip, both);
    SetClip(both);
    DisposeRgn(both);
}
}  // namespace

// Lines come first and markers last, so markers lie on top. Ticks and names are drawn before the
// clip narrows, because they stand outside the triangle.
void ternDraw(const Rect *r, intptr_t d1, intptr_t) {
    TernPlotRec *p = reinterpret_cast<TernPlotRec *>(d1);
    Rect box = ternGeometry(p, r, &p->triangle);
    drawGroupBegin();
    drawLines(p, &box);
    dspSetTextStyle(dspStyleText);
    if (p->flags & (ternShowTicks | ternShowTickLabels)) drawTicks(p, &box);
    drawNames(p, &box);
    if (p->flags & ternShowPoints) {
        clipToTriangle(p);
        drawMarkers(p, &box);
        SetClip(p->savedClip);
    }
    drawGroupEnd();
}

namespace {
// Where a changed row's marker stood: the largest marker and its pen.
Rect markerBounds(Point q) { return Rect{int16_t(q.v - 6), int16_t(q.h - 6), int16_t(q.v + 7), int16_t(q.h + 7)}; }

// Erasing an old marker takes the grid lines and the neighbouring markers
// under it too: the lines and every marker are drawn again over the erased
// places, the changed rows with their new words.
void repairErased(TernPlotRec *p, const Rect *box, RgnHandle erased, const int32_t *rows, const uint16_t *words,
                  int32_t count) {
    const uint16_t *cur = smdGetRowStates(p->table);
    // Builds a full set of words, one per plotted row, as the table does not yet hold the new
    // ones. Rows past the table's count stay 0.
    std::vector<uint16_t> now((size_t)p->rowCount, 0);
    int32_t have = cur ? std::min(smdGetRowCount(p->table), p->rowCount) : 0;
    for (int32_t r = 0; r < have; r++) now[(size_t)r] = cur[r];
    for (int32_t k = 0; k < count; k++)
        if (rows[k] >= 0 && rows[k] < p->rowCount) now[(size_t)rows[k]] = words[k];
    RgnHandle clip = NewRgn();
    GetClip(clip);
    // Limits the repair to erased places within the triangle, since the caller has already clipped
    // to it. Redrawing everything under this clip leaves other pixels alone.
    SectRgn(clip, erased, erased);
    SetClip(erased);
    drawLines(p, box);
    drawMarkersOf(p, box, now.data());
    SetClip(clip);
    DisposeRgn(clip);
    // Contour fills under the markers are the contour nodes' to draw again.
    if (p->engine) InvalRgn(erased);
}
}  // namespace

// Updates only the rows whose state word changed. Here words[k] belongs to rows[k], whereas
// drawMarkersOf indexes its words by row number.
void ternRedrawRows(SmdTable *t, TernPlotRec *p, const int32_t *rows, const uint16_t *words, int32_t count) {
    if (!p->frame || !(p->flags & ternShowPoints) || !p->xFract) return;
    Rect fr = dspNodeRect(p->frame);
    Rect box = ternGeometry(p, &fr, &p->triangle);
    clipToTriangle(p);
    const uint16_t *cur = smdGetRowStates(t);
    RgnHandle erased = NewRgn(), one = NewRgn();
    for (int32_t k = 0; k < count; k++) {
        int32_t r = rows[k];
        if (r < 0 || r >= p->rowCount || xyFractSkipped(p->xFract[r]) || xyFractSkipped(p->yFract[r])) continue;
        // The table still holds the old words; the listener is given the new.
        uint16_t old = cur ? cur[r] : 0, now = words[k];
        if (old == now) continue;
        Point q = fractToPoint(p->xFract[r], p->yFract[r], &box);
        // A row that was hidden had no marker on screen, so there is nothing to erase or repair.
        if (!(old & rsHidden)) {
            drawRowMarkerAlt(q, old);
            Rect b = markerBounds(q);
            RectRgn(one, &b);
            UnionRgn(erased, one, erased);
        }
        if (!(now & rsHidden)) drawRowMarker(q, now);
        if ((old ^ now) & rsLabelled) dspDrawRowLabelMode(t, q, r, (now & rsLabelled) ? srcOr : 3);
    }
    // The repair waits until the loop has gathered all erased places, so one pass restores them
    // together.
    if (!EmptyRgn(erased)) repairErased(p, &box, erased, rows, words, count);
    DisposeRgn(one);
    DisposeRgn(erased);
    clrSetForeDefault();
    SetClip(p->savedClip);
}

// ---- the mouse ------------------------------------------------------------------------

namespace {
// On the first call for a brush rectangle, its corners are turned into fractions of the plot box
// and kept in brushRect. The rows after that need only integer comparisons, with the edges counted
// as inside.
Boolean brushHit(int32_t row, const Rect *r, Boolean first, void *data) {
    TernPlotRec *p = static_cast<TernPlotRec *>(data);
    if (first) {
        Point tl{p->plotRect.top, p->plotRect.left}, br{p->plotRect.bottom, p->plotRect.right};
        Point a = pointToFract(Point{r->top, r->left}, tl, br), b = pointToFract(Point{r->bottom, r->right}, tl, br);
        // The corners are sorted, so the test holds whichever way the fractions run along each
        // axis.
        p->brushRect = Rect{a.v < b.v ? a.v : b.v, a.h < b.h ? a.h : b.h, a.v < b.v ? b.v : a.v, a.h < b.h ? b.h : a.h};
    }
    if (row < 0 || row >= p->rowCount || !p->xFract) return false;
    int16_t x = p->xFract[row], y = p->yFract[row];
    if (xyFractSkipped(x) || xyFractSkipped(y)) return false;
    return x >= p->brushRect.left && x <= p->brushRect.right && y >= p->brushRect.top && y <= p->brushRect.bottom;
}

void copyRowLabel(SmdTable *t, int32_t row) {
    Str255 s;
    dspRowLabelText(t, row, s);
    // Empties the clipboard first, so that the label replaces its contents. The text starts at s +
    // 1 because s[0] holds the length.
    ZeroScrap();
    PutScrap(s[0], kitFourCC("TEXT"), s + 1);
}

int32_t pickRows(TernPlotRec *p, Point pt, const Rect *box, int32_t tool) {
    if (tool == dspToolBrush) {
        brushSetNode(&p->brush, p->frame);
        // The row count is handed over before each track, because it can differ from the one given
        // when the brush was set up.
        brushSetRows(&p->brush, p->table, p->rowCount);
        brushTrack(&p->brush, pt);
        return 2;
    }
    brushStopIfNode(&p->brush);
    if (tool == dspToolLasso) {
        dspLassoRows(pt, box, p->table, p->rowCount, nullptr, p->xFract, p->yFract);
        return 2;
    }
    int16_t mods = appEventModifiers();
    // Happens before the search for a row, so a plain click on an empty place clears the
    // selection.
    if (!(mods & (shiftKey | cmdKey))) rowStateDeselectAll(p->table, rsSelected);
    RowPickBest best{0, 0, 32000};
    int32_t hit = dspNearestRow(pt, box, p->table, p->rowCount, nullptr, p->xFract, p->yFract, &best);
    if (hit >= 0) {
        uint16_t *rs = smdGetRowStates(p->table);
        uint16_t st = rs ? rs[hit] : 0;
        // Command toggles the row and leaves the others alone; otherwise the row is added to
        // whatever selection remains, which after a plain click is none.
        rowStateSetOne(p->table, hit, uint16_t((mods & cmdKey) ? st ^ rsSelected : st | rsSelected));
        if (mods & optionKey) copyRowLabel(p->table, hit);
    }
    return 2;
}

// Fixed for the length of one drag, so each text can be redrawn at exactly the same place to erase
// it.
struct RulerText {
    Str255 label[3];
    int16_t left, top, line;
};

// Each line keeps one part constant and ends on the edge carrying that part's ticks. In the full
// view (0.5, 0.3, 0.2) is joined to (0.5, 0.5, 0), (0, 0.3, 0.7) and (0.8, 0, 0.2).
void rulerSegments(const TernPlotRec *p, const Rect *box, const double *abc) {
    double a = abc[0], b = abc[1], c = abc[2];
    double aMin = p->view[1].a, bMin = p->view[0].b, cMin = p->view[0].c;
    segment(p, box, a, b, c, a, 1 - a - cMin, cMin);
    segment(p, box, a, b, c, aMin, b, 1 - aMin - b);
    segment(p, box, a, b, c, 1 - c - bMin, bMin, c);
}

void rulerTexts(const RulerText *rt, const double *abc) {
    Str255 s, v;
    for (int k = 0; k < 3; k++) {
        pstrCopy(rt->label[k], s);
        formatValue(abc[k], 7, v);
        pstrAppend(s, v);
        MoveT(rt->left, (int16_t)(rt->top + k * rt->line));
        DrawString(s);
    }
}

// Follows the mouse until the button is released, drawing in XOR so that a second drawing with the
// same values removes the first.
void ruler(TernPlotRec *p, Point pt, const Rect *r) {
    sbSetText(PSTR("Ruler"));
    RgnHandle region = NewRgn();
    Rect box = ternGeometry(p, r, &region);
    // Grows the region by 5 pixels, so a press just outside an edge still counts; ternPointToABC
    // then pulls it onto the edge.
    InsetRgn(region, -5, -5);
    if (!PtInRgn(pt, region)) {
        DisposeRgn(region);
        return;
    }
    TextFont(3);
    TextSize(9);
    FontInfo fi;
    GetFontInfo(&fi);
    RulerText rt;
    int16_t widest = 0;
    for (int k = 0; k < 3; k++) {
        rulerLabel(p->comp[k].column, rt.label[k]);
        int16_t w = StringWidth(rt.label[k]);
        if (w > widest) widest = w;
    }
    rt.line = (int16_t)(fi.ascent + fi.descent + fi.leading);
    rt.top = (int16_t)(r->top + rt.line);
    rt.left = (int16_t)(r->right - 2 * widest);
    PenMode(patXor);
    TextMode(srcXor);
    double abc[3];
    ternPointToABC(p, pt, &box, &abc[0], &abc[1], &abc[2]);
    rulerSegments(p, &box, abc);
    rulerTexts(&rt, abc);
    Point last = pt;
    while (StillDown()) {
        Point now;
        GetMouse(&now);
        // Outside the region the ruler stays at its last place.
        if (EqualPt(now, last) || !PtInRgn(now, region)) continue;
        // Erases with the old values, so it must come before abc is changed.
        rulerSegments(p, &box, abc);
        rulerTexts(&rt, abc);
        ternPointToABC(p, now, &box, &abc[0], &abc[1], &abc[2]);
        rulerSegments(p, &box, abc);
        rulerTexts(&rt, abc);
        last = now;
    }
    rulerSegments(p, &box, abc);
    rulerTexts(&rt, abc);
    PenNormal();
    TextMode(srcOr);
    dspSetTextStyle(dspStyleText);
    DisposeRgn(region);
}

// Finds the grid cell of a point, measured from the minima of the current view, so a zoomed view
// can be zoomed again.
void lowerBounds(const TernPlotRec *p, const double *abc, double *lo) {
    double mins[3] = {p->view[1].a, p->view[0].b, p->view[0].c};
    double maxs[3] = {p->view[0].a, p->view[1].b, p->view[2].c};
    for (int k = 0; k < 3; k++) lo[k] = ternLowerBound(mins[k], maxs[k], p->spacing, abc[k]);
}

void outline(const TernPlotRec *p, const Rect *box, const TernABC *v) {
    Point q[3];
    for (int k = 0; k < 3; k++) q[k] = ternToPixel(p, box, v[k].a, v[k].b, v[k].c);
    MoveT(q[0].h, q[0].v);
    LineT(q[1].h, q[1].v);
    LineT(q[2].h, q[2].v);
    LineT(q[0].h, q[0].v);
}

// Drags out a sub-triangle that snaps to the grid. lo1 keeps the cell where the drag began and lo2
// follows the mouse.
void zoom(TernPlotRec *p, Point pt, const Rect *r) {
    RgnHandle region = NewRgn();
    Rect box = ternGeometry(p, r, &region);
    InsetRgn(region, -5, -5);
    bool inside = PtInRgn(pt, region);
    int16_t mods = appEventModifiers();
    // A double click anywhere in the frame, or an option click in the triangle, goes back to the
    // full view.
    if (appIsDoubleClick() || (inside && (mods & optionKey))) {
        DisposeRgn(region);
        ternResetView(p);
        ternPositions(p);
        dspInvalNode(p->frame);
        return;
    }
    if (!inside) {
        DisposeRgn(region);
        return;
    }
    double abc[3], lo1[3], lo2[3];
    ternPointToABC(p, pt, &box, &abc[0], &abc[1], &abc[2]);
    lowerBounds(p, abc, lo1);
    // Both ends start in the same cell, so a click without dragging zooms to that cell's triangle.
    // With spacing 0.2, (0.35, 0.35, 0.3) has bounds (0.2, 0.2, 0.2) and gives a triangle of side
    // 0.4.
    for (int k = 0; k < 3; k++) lo2[k] = lo1[k];
    TernABC view[3];
    bool shown = ternZoomView(lo1, lo2, view) != 0;
    PenMode(patXor);
    PenSize(2, 2);
    if (shown) outline(p, &box, view);
    Point last = pt, now = pt;
    while (StillDown()) {
        GetMouse(&now);
        if (EqualPt(now, last)) continue;
        last = now;
        if (!PtInRgn(now, region)) {
            if (now.v < box.top) now.v = box.top;
            if (now.v > box.bottom) now.v = box.bottom;
        }
        // The outline is in XOR: the old one must go before view is overwritten, and shown tells
        // whether one is on screen.
        if (shown) outline(p, &box, view);
        ternPointToABC(p, now, &box, &abc[0], &abc[1], &abc[2]);
        lowerBounds(p, abc, lo2);
        shown = ternZoomView(lo1, lo2, view) != 0;
        if (shown) outline(p, &box, view);
    }
    if (shown) outline(p, &box, view);
    PenNormal();
    // Widens the region by 10 more pixels, 15 in all. Releasing the button beyond that abandons
    // the zoom.
    InsetRgn(region, -10, -10);
    bool keep = shown && PtInRgn(now, region);
    DisposeRgn(region);
    if (keep) ternZoomTo(p, view);
    InitCursor();
}
}  // namespace

// The order matters: scales come from the view, and the positions are renewed before the frame is
// redrawn.
void ternZoomTo(TernPlotRec *p, const TernABC *view) {
    for (int k = 0; k < 3; k++) p->view[k] = view[k];
    ternScalesFromView(p);
    ternPositions(p);
    if (p->frame) dspInvalNode(p->frame);
}

namespace {
int32_t clickWith(TernPlotRec *p, Point pt, const Rect *r, int32_t tool);
}

// The frame has just framed its resize handle in XOR for this click (every
// tool but the cross-hair); taken off again, a click leaves the plot as it
// is drawn, not a square in its corner until the next drawing.
int32_t ternClick(Point pt, const Rect *r, intptr_t d1, intptr_t) {
    TernPlotRec *p = reinterpret_cast<TernPlotRec *>(d1);
    int32_t tool = dspGetTool();
    int32_t result = clickWith(p, pt, r, tool);
    if (tool != dspToolCrossHair && p->frame) dspFrameDrawHandle(p->frame);
    return result;
}

namespace {
// Returns 2 when a tool has dealt with the click, otherwise 0 or 1. The cross-hair with shift,
// command or option held falls through to 1.
int32_t clickWith(TernPlotRec *p, Point pt, const Rect *r, int32_t tool) {
    int16_t mods = appEventModifiers();
    if (tool == dspToolCrossHair && !(mods & (shiftKey | cmdKey | optionKey))) {
        ruler(p, pt, r);
        return 2;
    }
    if (tool == dspToolMagnifier) {
        zoom(p, pt, r);
        return 2;
    }
    if (tool == dspToolPointer || tool == dspToolBrush || tool == dspToolLasso) {
        if (!(p->flags & ternShowPoints)) return (mods & optionKey) ? 0 : 1;
        // Looks for a row before pickRows is called, because pickRows would clear the selection
        // even where no row is near.
        if (tool == dspToolPointer && (mods & optionKey)) {
            Rect box = ternGeometry(p, r, nullptr);
            RowPickBest best{0, 0, 32000};
            if (dspNearestRow(pt, &box, p->table, p->rowCount, nullptr, p->xFract, p->yFract, &best) < 0) return 0;
        }
        Rect box = ternGeometry(p, r, nullptr);
        return pickRows(p, pt, &box, tool);
    }
    return 1;
}
}  // namespace

// Returns the outer node to place in a document, or null on failure; p->frame keeps the inner
// frame for redrawing. The nodes and the brush hold p's address, so the record must not move while
// they exist.
DspNode *ternFrameNew(SmdTable *t, TernPlotRec *p, Point size) {
    p->triangle = NewRgn();
    p->savedClip = NewRgn();
    if (!p->triangle || !p->savedClip) return nullptr;
    p->spacing = 0.2;
    // The flag for points is not set here, so without it from elsewhere no markers are drawn.
    p->flags |= ternShowGrid | ternShowTicks | ternShowTickLabels;
    DspNode *thing = dspNewThing(intptr_t(p), 0, ternDraw, ternClick);
    DspNode *frame = dspNewGFrame(size, 6700, thing, nullptr);
    if (!frame) return nullptr;
    dspFrameSetFlags(frame, 0x0120);
    p->frame = frame;
    // Kept so that further nodes, such as the contour legend, can be added beside the frame.
    p->frameList = dspNewVList(frame, nullptr);
    DspNode *node = dspNewPicSet(dspNewBorderRect(3, 3, 3, 3, 143, p->frameList));
    if (!node) return nullptr;
    brushInit(&p->brush, frame, t, smdGetRowCount(t), 16, 16, 0, brushHit, p);
    return node;
}
