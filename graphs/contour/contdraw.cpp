// Drawing the contours: the bands painted innermost last, or the traced
// lines in their levels' colours. The contour plot and the ternary plot
// both draw through here, each with its own scales and clip.
#include <algorithm>
#include <cstdlib>

#include "display/color.h"
#include "display/dsptext.h"
#include "display/framexf.h"
#include "graphs/contour/conteng.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "kit/quickdraw.h"
#include "kit/text.h"

namespace {
// Through the colour module, so that its memory of the last ink stays true
// and the default ink afterwards is really set again.
void setInk(uint32_t colour) { clrSetFore((int32_t)colour); }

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

// A band selected in the legend is painted in a pattern of its colour.
void paintBand(const GContStr *e, const Mapping &m, const ContCurveRec *c) {
    int32_t band = bandOf(e, c);
    setInk(e->colours[band]);
    PolyHandle h = curvePoly(m, c);
    if (e->levelStates && (e->levelStates[band] & contLevelFillSelected)) {
        Pattern p;
        GetIndPattern(&p, 0, 5);
        FillPoly(h, &p);
    } else PaintPoly(h);
    KillPoly(h);
}

// Parents before their children, so inner bands paint over outer ones.
void fillTree(const GContStr *e, const Mapping &m, const ContCurveRec *c) {
    for (; c; c = c->nextSibling) {
        paintBand(e, m, c);
        fillTree(e, m, c->firstChild);
    }
}
bool labelled(const GContStr *e, const ContCurveRec &c, int32_t fill) {
    if (!e->levelStates || c.levelIndex < 0) return false;
    int32_t k = fill ? c.band : c.levelIndex;
    return k >= 0 && k <= e->levelCount && (e->levelStates[k] & contLevelLabelled);
}

// The level's value at the curve's label point, kept inside the frame.
void drawLabel(const GContStr *e, const Mapping &m, const ContCurveRec &c) {
    int32_t first = c.pointCount - c.segCount;
    if (first < 0) first = 0;
    int32_t pairs = c.pointCount - first;
    if (pairs < 1) return;
    int16_t *xs = (int16_t *)malloc(sizeof(int16_t) * (size_t)pairs * 2);
    if (!xs) return;
    int16_t *ys = xs + pairs;
    for (int32_t i = 0; i < pairs; i++) {
        Point q = toPixel(m, c.points[2 * (first + i)], c.points[2 * (first + i) + 1]);
        xs[i] = q.h, ys[i] = q.v;
    }
    int32_t dir = 0, at = contLabelChoose(xs, ys, pairs, &dir);
    Point anchor{ys[at], xs[at]};
    free(xs);
    const Rect *r = m.r;
    if (anchor.h < r->left - 1 || anchor.h > r->right + 1 || anchor.v < r->top - 1 || anchor.v > r->bottom + 1) return;
    FontInfo fi;
    GetFontInfo(&fi);
    int32_t v = dir > 0 ? anchor.v + fi.ascent + fi.leading : anchor.v - fi.descent;
    v = std::max<int32_t>(v, r->top + fi.ascent + fi.leading);
    v = std::min<int32_t>(v, r->bottom - fi.descent);
    const ContDataStr *d = e->data;
    Str255 text;
    numFormatDouble(text, c.level, d && d->labelFormat[0] ? d->labelFormat[0] : 10, d ? d->labelFormat[1] : 2);
    pstrTrim(text);
    int32_t w = (StringWidth(text) + 1) / 2, h;
    if (anchor.h < r->left + w) h = r->left;
    else h = std::min<int32_t>(anchor.h, r->right - w) - w;
    MoveT((int16_t)h, (int16_t)v);
    DrawString(text);
}

void drawLabels(const GContStr *e, const Mapping &m, int32_t fill) {
    TextFont(3);
    TextSize(9);
    clrSetForeDefault();
    for (int32_t c = 1; c < e->curveCount; c++)
        if (e->curves[c].segCount > 0 && labelled(e, e->curves[c], fill)) drawLabel(e, m, e->curves[c]);
    dspSetTextStyle(dspStyleText);
}
}  // namespace

void contDrawCurves(const GContStr *e, int32_t fill, const Rect *r, const AxisRecord *xAxis, const AxisRecord *yAxis) {
    if (!e->curves || !e->colours) return;
    Mapping m{r, xAxis, yAxis};
    if (fill) {
        paintBand(e, m, &e->curves[0]);
        fillTree(e, m, e->curves[0].firstChild);
    }
    // Filled bands carry no lines of their own.
    for (int32_t c = 1; !fill && c < e->curveCount; c++) {
        const ContCurveRec &cr = e->curves[c];
        int32_t level = cr.levelIndex < 0 ? 0 : cr.levelIndex;
        setInk(e->colours[level]);
        bool wide = e->levelStates && (e->levelStates[level] & contLevelLineSelected);
        PenSize(wide ? 2 : 1, wide ? 2 : 1);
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
    PenNormal();
    drawLabels(e, m, fill);
    clrSetForeDefault();
}

void contDrawMesh(const ContDataStr *d, const Rect *r, const AxisRecord *xAxis, const AxisRecord *yAxis) {
    if (!d->ring || !d->ringStart || !d->vertRow) return;
    Mapping m{r, xAxis, yAxis};
    Pattern grey;
    GetIndPattern(&grey, 0, 3);
    PenPat(&grey);
    // Each edge once: from its lower-numbered vertex.
    for (int32_t v = 0; v < d->vertCount; v++)
        for (int32_t k = d->ringStart[v]; k < d->ringStart[v + 1]; k++) {
            int32_t w = d->ring[k];
            if (w <= v) continue;
            const ContPoint &a = d->points[d->vertRow[v]], &b = d->points[d->vertRow[w]];
            Point p = toPixel(m, a.x, a.y), q = toPixel(m, b.x, b.y);
            MoveT(p.h, p.v);
            LineT(q.h, q.v);
        }
    PenNormal();
}

void contDrawBoundary(const GContStr *e, const Rect *r, const AxisRecord *xAxis, const AxisRecord *yAxis) {
    if (!e->curves || e->curveCount < 1) return;
    Mapping m{r, xAxis, yAxis};
    const ContCurveRec &h = e->curves[0];
    for (int32_t k = 0; k < h.pointCount; k++) {
        Point q = toPixel(m, h.points[2 * k], h.points[2 * k + 1]);
        if (k == 0) MoveT(q.h, q.v);
        else LineT(q.h, q.v);
    }
}
