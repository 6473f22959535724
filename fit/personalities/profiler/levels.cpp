// The contour profiler's plot from its prediction grid, cell by cell
// (marching squares): for each response the shading of the region below
// its low limit and above its high limit, then its contour line with its
// name and small dots on the side where the predictions exceed the level.
#include <cmath>

#include "display/color.h"
#include "fit/personalities/profiler/profiler.h"
#include "kit/quickdraw.h"
#include "kit/text.h"

// Draws the contour plot in three sweeps over the prediction grid: low-limit shading, high-limit
// shading, then lines with names, so that the lines come out on top. A cell's four corner values
// become a 4-bit code, the code selects the crossed edges, and linear interpolation places the
// crossing points, which end up as line segments or as a filled polygon. The shading pattern
// reaches the cell routines through a file-level pointer set only while the levels are drawn. The
// tables here hold, by code, pixel offsets for the dot beside a line.
const int8_t profDotH[16] = {0, 3, 3, 3, -3, 0, 0, 3, -3, 0, 0, 3, -3, -3, -3, 0};
const int8_t profDotV[16] = {0, -3, 3, 0, 0, -3, 0, -3, 3, 0, 3, 3, 0, -3, 3, 0};

// The crossed edges of each code: bottom, left, top, right.
static const uint8_t crossed[16] = {0, 0x3, 0x9, 0xA, 0x6, 0x5, 0xF, 0xC, 0xC, 0xF, 0x5, 0x6, 0xA, 0x9, 0x3, 0};
// The bits of an entry in crossed. Code 1 has only the top right corner above the level, and its
// entry 0x3 is edgeTop + edgeRight.
enum : uint8_t { edgeBottom = 8, edgeLeft = 4, edgeTop = 2, edgeRight = 1 };

// The corners in v run bottom left, top left, bottom right, top right, weighted 8, 4, 2, 1. A
// corner equal to L counts as not above. With L 5 and v {6, 4, 7, 3} the code is 8 + 2 = 10.
int32_t profContourCode(const double *v, double L) {
    return 8 * (v[0] > L) + 4 * (v[1] > L) + 2 * (v[2] > L) + (v[3] > L);
}

// How far along from a to b the level lies: a 2, b 6, L 3 gives 0.25. Equal ends would divide by
// zero and give the middle instead.
static double fraction(double a, double b, double L) { return b != a ? (L - a) / (b - a) : 0.5; }

// Packs the crossing points at the front of pts, flags their edges in present and returns the
// count: 0, 2 or 4. Both arrays need room for four.
int32_t profContourCrossings(Point tl, Point br, const double *v, double L, Point *pts, bool *present) {
    int32_t code = profContourCode(v, L);
    int32_t left = tl.h, top = tl.v, right = br.h, bottom = br.v, width = right - left, height = bottom - top;
    uint8_t edges = crossed[code];
    Point bottomP{}, leftP{}, topP{}, rightP{};
    if (edges & edgeBottom) bottomP = Point{(int16_t)bottom, (int16_t)(int32_t)(left + width * fraction(v[0], v[2], L))};
    if (edges & edgeLeft) leftP = Point{(int16_t)(int32_t)(bottom - height * fraction(v[0], v[1], L)), (int16_t)left};
    if (edges & edgeTop) topP = Point{(int16_t)top, (int16_t)(int32_t)(left + width * fraction(v[1], v[3], L))};
    if (edges & edgeRight) rightP = Point{(int16_t)(int32_t)(bottom - height * fraction(v[2], v[3], L)), (int16_t)right};
    // In a saddle the pairs must not cross.
    if (edges == 0xF && bottomP.h < topP.h) {
        Point t = leftP;
        leftP = rightP, rightP = t;
    }
    int32_t n = 0;
    const uint8_t bits[4] = {edgeBottom, edgeLeft, edgeTop, edgeRight};
    const Point all[4] = {bottomP, leftP, topP, rightP};
    for (int32_t e = 0; e < 4; e++) {
        present[e] = edges & bits[e];
        if (present[e]) pts[n++] = all[e];
    }
    return n;
}

// Borrowed from the ProfContour being drawn. While it is null the fills keep the pattern the pen
// already has.
static Pattern *shadePattern;

static void paintCell(const Rect *r) {
    PenMode(patOr);
    if (shadePattern) PenPat(shadePattern);
    PaintRect(r);
    PenNormal();
}

// A negative sign fills the part not above L, a positive one the part above it, and 0 draws the
// line. Only the line case writes label, so the last crossed cell decides where the name goes.
void profContourCell(Point tl, Point br, const double *v, double L, int32_t sign, Point *label) {
    for (int32_t q = 0; q < 4; q++)
        if (!std::isfinite(v[q])) return;  // a cell with a missing prediction draws nothing
    int32_t code = profContourCode(v, L);
    if (code == 0 || code == 15) {
        if ((sign < 0 && code == 0) || (sign > 0 && code == 15)) {
            Rect r = {tl.v, tl.h, br.v, br.h};
            paintCell(&r);
        }
        return;
    }
    Point pts[4];
    bool present[4];
    int32_t n = profContourCrossings(tl, br, v, L, pts, present);
    if (sign == 0) {
        for (int32_t q = 0; q + 1 < n; q += 2) {
            MoveT(pts[q].h, pts[q].v), LineT(pts[q + 1].h, pts[q + 1].v);
        }
        if (n > 0) *label = pts[n - 1];
        if (n == 2) {
            int32_t mh = (pts[0].h + pts[1].h) / 2, mv = (pts[0].v + pts[1].v) / 2;
            int32_t ph = pts[1].h, pv = pts[1].v;
            // A flat segment gets its dot above or below the midpoint, a steep one to the left or
            // right. For code 1 that is 3 pixels up or 3 pixels right; a zero offset draws no dot.
            if (abs(mv - pv) <= abs(mh - ph)) {
                if (profDotV[code]) MoveT((int16_t)mh, (int16_t)(mv + profDotV[code])), LineT((int16_t)mh, (int16_t)(mv + profDotV[code]));
            } else if (profDotH[code]) {
                MoveT((int16_t)(mh + profDotH[code]), (int16_t)mv), LineT((int16_t)(mh + profDotH[code]), (int16_t)mv);
            }
        }
        // A saddle's line pass draws its two segments only: shading it
        // here would cover part of the cell that no limit asked for.
        return;
    }
    // Flipping the four bits makes the corners at or below L the ones to fill, so one outline walk
    // serves both limits.
    if (sign < 0) code ^= 15;
    Point poly[8];
    int32_t m = 0;
    const Point bl{br.v, tl.h}, tlc{tl.v, tl.h}, trc{tl.v, br.h}, brc{br.v, br.h};
    // pts holds only the crossed edges, in the order bottom, left, top, right.
    Point at[4] = {};
    for (int32_t e = 0, q = 0; e < 4; e++)
        if (present[e]) at[e] = pts[q++];
    // The walk goes clockwise from the bottom left, taking filled corners and the crossings
    // between them. Code 8 yields the bottom left corner, the left crossing and the bottom
    // crossing: a triangle.
    if (code & 8) poly[m++] = bl;
    if (present[1]) poly[m++] = at[1];
    if (code & 4) poly[m++] = tlc;
    if (present[2]) poly[m++] = at[2];
    if (code & 1) poly[m++] = trc;
    if (present[3]) poly[m++] = at[3];
    if (code & 2) poly[m++] = brc;
    if (present[0]) poly[m++] = at[0];
    if (m < 3) return;
    PolyHandle h = OpenPoly();
    MoveT(poly[0].h, poly[0].v);
    for (int32_t q = 1; q <= m; q++) LineT(poly[q % m].h, poly[q % m].v);
    ClosePoly();
    if (!h) return;
    PenMode(patOr);
    if (shadePattern) PenPat(shadePattern);
    PaintPoly(h);
    PenNormal();
    KillPoly(h);
}

void profContourDrawLevels(ProfContour *c, const Rect *r) {
    if (!c->grid) return;
    shadePattern = &c->shade;
    int32_t N = c->gridN, P = c->gridPoints, width = r->right - r->left, height = r->bottom - r->top;
    for (int32_t pass = 1; pass <= 3; pass++) {
        for (int32_t j = 0; j < c->nResponses; j++) {
            double L = pass == 1 ? c->loLimit[j] : pass == 2 ? c->hiLimit[j] : c->contourValue[j];
            if (numIsMissing(L)) continue;
            int32_t sign = pass == 1 ? -1 : pass == 2 ? 1 : 0;
            clrSetFore(j + 3);
            Point label{0, 0};
            // Each response has its own block of P x P predictions. The cells read up to index N
            // in both directions, so P must be at least N + 1.
            const double *g = c->grid + (size_t)j * P * P;
            for (int32_t i = 0; i < N; i++)
                for (int32_t m = 0; m < N; m++) {
                    // A larger m lies higher on the plot. Neighbours compute their shared edge by
                    // the same formula and so meet without gaps: with height 100 and N 20, cell 0
                    // ends at bottom - 5, where cell 1 starts.
                    Point tl{(int16_t)(r->bottom - height * (m + 1) / N), (int16_t)(r->left + width * i / N)};
                    Point br{(int16_t)(r->bottom - height * m / N), (int16_t)(r->left + width * (i + 1) / N)};
                    const double v[4] = {g[i * P + m], g[i * P + m + 1], g[(i + 1) * P + m], g[(i + 1) * P + m + 1]};
                    profContourCell(tl, br, v, L, sign, &label);
                }
            // A label still at 0, 0 means that no line was drawn. The name is shifted left to end
            // at the right edge, and down to leave 12 pixels for its letters.
            if (pass == 3 && label.h != 0 && label.v != 0) {
                const unsigned char *name = c->responseName[j];
                int32_t h = label.h, v = label.v, w = StringWidth(name);
                if (h + w > r->right) h = r->right - w;
                if (v < r->top + 12) v = r->top + 12;
                MoveT((int16_t)h, (int16_t)v), DrawString(name);
            }
        }
    }
    clrSetForeDefault();
    shadePattern = nullptr;
}
