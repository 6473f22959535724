// Drawing the contours: the bands painted innermost last, or the traced
// lines in their levels' colours. The contour plot and the ternary plot
// both draw through here, each with its own scales and clip.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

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

// A position in pixels, in wide arithmetic: a zoomed axis puts curve points
// far outside the frame, past what a 16-bit coordinate holds. In range it
// equals the frame's own transform, pixel for pixel.
struct PixD {
    double h, v;
    bool ok;
};

double axisOffset(double value, const AxisRecord *a, int32_t length) {
    if (a->scaleType == 1) value = std::log10(value);
    double rr = std::trunc((value - a->orig) / a->width * 65536 + 0.500001);
    if (!(rr > -1e12)) rr = -1e12;
    if (rr > 1e12) rr = 1e12;
    return double((int64_t(rr) * length) >> 16);
}

PixD toPixelD(const Mapping &m, double x, double y) {
    if (numIsMissing(x) || numIsMissing(y)) return PixD{0, 0, false};
    return PixD{m.r->left + axisOffset(x, m.x, m.r->right - m.r->left),
                m.r->bottom - axisOffset(y, m.y, m.r->bottom - m.r->top), true};
}

// What is drawn stays within the frame grown by a few pixels.
struct Box {
    double left, top, right, bottom;
};
Box clipBox(const Rect *r) { return Box{r->left - 3.0, r->top - 3.0, r->right + 3.0, r->bottom + 3.0}; }

int16_t px(double v) { return int16_t(std::lround(v)); }

// Liang-Barsky: false when nothing of a-b lies in the box.
bool clipSegment(const Box &b, PixD &a, PixD &c) {
    double t0 = 0, t1 = 1, dx = c.h - a.h, dy = c.v - a.v;
    const double p[4] = {-dx, dx, -dy, dy}, q[4] = {a.h - b.left, b.right - a.h, a.v - b.top, b.bottom - a.v};
    for (int k = 0; k < 4; k++) {
        if (p[k] == 0) {
            if (q[k] < 0) return false;
            continue;
        }
        double t = q[k] / p[k];
        if (p[k] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    PixD s{a.h + t0 * dx, a.v + t0 * dy, true}, e{a.h + t1 * dx, a.v + t1 * dy, true};
    a = s, c = e;
    return true;
}

void segment(const Box &b, PixD a, PixD c) {
    if (!a.ok || !c.ok || !clipSegment(b, a, c)) return;
    MoveT(px(a.h), px(a.v));
    LineT(px(c.h), px(c.v));
}

// Sutherland-Hodgman against one side of the box at a time.
std::vector<PixD> clipPolygon(const Box &b, std::vector<PixD> in) {
    for (int side = 0; side < 4 && !in.empty(); side++) {
        auto insideOf = [&](const PixD &p) {
            return side == 0 ? p.h >= b.left : side == 1 ? p.h <= b.right : side == 2 ? p.v >= b.top : p.v <= b.bottom;
        };
        auto cross = [&](const PixD &p, const PixD &q) {
            double t = side == 0 ? (b.left - p.h) / (q.h - p.h)
                     : side == 1 ? (b.right - p.h) / (q.h - p.h)
                     : side == 2 ? (b.top - p.v) / (q.v - p.v)
                                 : (b.bottom - p.v) / (q.v - p.v);
            return PixD{p.h + t * (q.h - p.h), p.v + t * (q.v - p.v), true};
        };
        std::vector<PixD> out;
        for (size_t k = 0; k < in.size(); k++) {
            const PixD &p = in[k], &q = in[(k + 1) % in.size()];
            bool pi = insideOf(p), qi = insideOf(q);
            if (pi) out.push_back(p);
            if (pi != qi) out.push_back(cross(p, q));
        }
        in.swap(out);
    }
    return in;
}

PolyHandle curvePoly(const Mapping &m, const ContCurveRec *c) {
    std::vector<PixD> pts;
    for (int32_t k = 0; k < c->pointCount; k++) {
        PixD q = toPixelD(m, c->points[2 * k], c->points[2 * k + 1]);
        if (q.ok) pts.push_back(q);
    }
    pts = clipPolygon(clipBox(m.r), pts);
    PolyHandle h = OpenPoly();
    for (size_t k = 0; k < pts.size(); k++) {
        if (k == 0) MoveT(px(pts[k].h), px(pts[k].v));
        else LineT(px(pts[k].h), px(pts[k].v));
    }
    if (!pts.empty()) LineT(px(pts[0].h), px(pts[0].v));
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
        PixD q = toPixelD(m, c.points[2 * (first + i)], c.points[2 * (first + i) + 1]);
        xs[i] = px(std::max(-32000.0, std::min(32000.0, q.h))), ys[i] = px(std::max(-32000.0, std::min(32000.0, q.v)));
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
        Box b = clipBox(r);
        PixD prev{0, 0, false};
        for (int32_t k = first; k < cr.pointCount - 1; k++) {
            PixD q = toPixelD(m, cr.points[2 * k], cr.points[2 * k + 1]);
            if (k > first) segment(b, prev, q);
            prev = q;
        }
        if (cr.pointCount == cr.segCount + 1 && first == 0)
            segment(b, prev, toPixelD(m, cr.points[0], cr.points[1]));
    }
    PenNormal();
    drawLabels(e, m, fill);
    clrSetForeDefault();
}

void contDrawMesh(const ContDataStr *d, const Rect *r, const AxisRecord *xAxis, const AxisRecord *yAxis) {
    if (!d->ring || !d->ringStart || !d->vertRow) return;
    Mapping m{r, xAxis, yAxis};
    Box box = clipBox(r);
    Pattern grey;
    GetIndPattern(&grey, 0, 3);
    PenPat(&grey);
    // Each edge once: from its lower-numbered vertex.
    for (int32_t v = 0; v < d->vertCount; v++)
        for (int32_t k = d->ringStart[v]; k < d->ringStart[v + 1]; k++) {
            int32_t w = d->ring[k];
            if (w <= v) continue;
            const ContPoint &a = d->points[d->vertRow[v]], &b = d->points[d->vertRow[w]];
            segment(box, toPixelD(m, a.x, a.y), toPixelD(m, b.x, b.y));
        }
    PenNormal();
}

void contDrawBoundary(const GContStr *e, const Rect *r, const AxisRecord *xAxis, const AxisRecord *yAxis) {
    if (!e->curves || e->curveCount < 1) return;
    Mapping m{r, xAxis, yAxis};
    const ContCurveRec &h = e->curves[0];
    Box b = clipBox(r);
    for (int32_t k = 1; k < h.pointCount; k++)
        segment(b, toPixelD(m, h.points[2 * k - 2], h.points[2 * k - 1]), toPixelD(m, h.points[2 * k], h.points[2 * k + 1]));
}
