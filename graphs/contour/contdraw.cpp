// Drawing the contours: the bands painted innermost last, or the traced
// lines in their levels' colours. The contour plot and the ternary plot
// both draw through here, each with its own scales and clip.
#include "display/color.h"
#include "display/framexf.h"
#include "graphs/contour/conteng.h"
#include "kit/quickdraw.h"

namespace {
// A band's colour straight from the palette entry, whatever ink was set last.
void setInk(uint32_t colour) { clrSetForeEntry(clrDrawEntry((int32_t)colour)); }

struct Mapping {
    const Rect *r;
    const AxisRecord *x, *y;
};

Point toPixel(const Mapping &m, double x, double y) { return frameValueToPoint(m.r, x, y, m.x, m.y); }

PolyHandle curvePoly(const Mapping &m, const ContCurveRec *c) {
    PolyHandle h = OpenPoly();
    for (int32_t k = 0; k < c->pointCount; k++) {
        Point q = toPixel(m, c->points[2 * k], c->points[2 * k + 1]);
        if (k == 0) MoveT(q.h, q.v);
        else LineT(q.h, q.v);
    }
    ClosePoly();
    return h;
}

int32_t bandOf(const GContStr *e, const ContCurveRec *c) {
    return c->band < 0 ? 0 : c->band > e->levelCount ? e->levelCount : c->band;
}

// Parents before their children, so inner bands paint over outer ones.
void fillTree(const GContStr *e, const Mapping &m, const ContCurveRec *c) {
    for (; c; c = c->nextSibling) {
        setInk(e->colours[bandOf(e, c)]);
        PolyHandle h = curvePoly(m, c);
        PaintPoly(h);
        KillPoly(h);
        fillTree(e, m, c->firstChild);
    }
}
}  // namespace

void contDrawCurves(const GContStr *e, int32_t fill, const Rect *r, const AxisRecord *xAxis, const AxisRecord *yAxis) {
    if (!e->curves || !e->colours) return;
    Mapping m{r, xAxis, yAxis};
    if (fill) {
        setInk(e->colours[bandOf(e, &e->curves[0])]);
        PolyHandle h = curvePoly(m, &e->curves[0]);
        PaintPoly(h);
        KillPoly(h);
        fillTree(e, m, e->curves[0].firstChild);
    }
    for (int32_t c = 1; c < e->curveCount; c++) {
        const ContCurveRec &cr = e->curves[c];
        if (fill) clrSetForeEntry(clrDrawEntry(0));
        else setInk(e->colours[cr.levelIndex < 0 ? 0 : cr.levelIndex]);
        int32_t first = cr.pointCount - 1 - cr.segCount;
        if (first < 0) first = 0;
        // Only the traced part: the hull stretch that closes a curve is no contour.
        for (int32_t k = first; k < cr.pointCount - 1; k++) {
            Point q = toPixel(m, cr.points[2 * k], cr.points[2 * k + 1]);
            if (k == first) MoveT(q.h, q.v);
            else LineT(q.h, q.v);
        }
        if (cr.pointCount == cr.segCount + 1 && first == 0) {
            Point q = toPixel(m, cr.points[0], cr.points[1]);
            LineT(q.h, q.v);
        }
    }
    clrSetForeDefault();
}
