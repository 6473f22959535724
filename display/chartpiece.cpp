// Chart drawing pieces. See chartpiece.h.
#include "display/chartpiece.h"

#include <cmath>

#include "display/color.h"
#include "display/dsptext.h"
#include "display/marker.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "kit/text.h"

// Draws the parts of pie, bar and legend displays with QuickDraw calls into the current port. The
// pie path runs from drawPieSlice, which turns a value into whole degrees, through
// dspPieLabelPoint and drawArcPoint to drawAngleQuadrant, so radii and labels agree on where an
// angle meets the circle. Text is measured with StringWidth in the port's current font, so the
// text style has to be set beforehand. Routines that change the colour or pen put the defaults
// back before they return.
void dspLabelLeafDraw(const Rect *r, const int32_t *count, const int16_t *numbers) {
    int32_t n = count ? *count : 0;
    if (n <= 0) return;
    int32_t slot = (r->right - r->left) / n;
    const FontInfo &fi = dspTextFontInfo(dspStyleText);
    int32_t pen = r->left + slot / 2, base = r->top + fi.leading + fi.ascent + 2;
    for (int32_t k = 1; k <= n; k++, pen += slot) {
        Str255 s;
        numFormatLongTrim(s, numbers ? numbers[k - 1] : k, 10);
        MoveT(int16_t(pen - StringWidth(s) / 2), int16_t(base));
        DrawString(s);
    }
}

// The folded angle is measured from the vertical, 0 at 12 and 6 o'clock and 90 at 3 and 9, so one
// sine and cosine pair serves all quadrants. An angle of 120 gives quadrant 2 and 60. Angles are
// not wrapped, so they should lie in 0 to 360.
int32_t drawAngleQuadrant(double a, double *folded) {
    int32_t q;
    double f;
    if (a < 90) q = 1, f = a;
    else if (a < 180) q = 2, f = 180 - a;
    else if (a < 270) q = 3, f = a - 180;
    else q = 4, f = 360 - a;
    if (folded) *folded = f;
    return q;
}

Point drawArcPoint(const Rect *r, double a) {
    // The radius comes from the width alone, so the rectangle has to be square for the point to
    // lie on the drawn arc.
    int32_t radius = (r->right - r->left) / 2;
    int32_t cv = (r->top + r->bottom) / 2, ch = (r->left + r->right) / 2;
    double f;
    int32_t q = drawAngleQuadrant(a, &f);
    double rad = f * (4 * std::atan(1.0)) / 180;
    int32_t dv = int32_t(radius * std::cos(rad)), dh = int32_t(radius * std::sin(rad));
    switch (q) {
        case 1: return Point{int16_t(cv - dv), int16_t(ch + dh)};
        case 2: return Point{int16_t(cv + dv), int16_t(ch + dh)};
        case 3: return Point{int16_t(cv + dv), int16_t(ch - dh)};
        default: return Point{int16_t(cv - dv), int16_t(ch - dh)};
    }
}

Point dspPieLabelPoint(ConstStr255Param label, const Rect *r, double start, double arc) {
    double mid = start + arc / 2, f;
    Point p = drawArcPoint(r, mid);
    const FontInfo &fi = dspTextFontInfo(dspStyleText);
    int32_t d = fi.descent, lh = dspTextLineHeight(dspStyleText), w = StringWidth(label);
    switch (drawAngleQuadrant(mid, &f)) {
        case 1: return Point{int16_t(p.v + d), int16_t(p.h + 1)};
        case 2: return Point{int16_t(p.v + lh - d), p.h};
        case 3: return Point{int16_t(p.v + lh - d), int16_t(p.h - 1 - w)};
        default:
            // Near the top the label slides left with the angle: its full width at 45 degrees,
            // half at 22.5, nothing at 12 o'clock.
            if (f > 45) return Point{int16_t(p.v + d), int16_t(p.h - 1 - w)};
            return Point{int16_t(p.v - d), int16_t(p.h - int32_t(w * f / 45))};
    }
}

// The last slice closes the circle. Totals computed elsewhere differ from
// the running sum by rounding, so the end is found relative to the total.
int32_t drawPieSlice(const Rect *r, double *totals, int32_t *slice, const int32_t *colours, ConstStr255Param label) {
    int32_t arc;
    if (totals) {
        double total = totals[0], value = totals[2];
        // Rounds to the nearest degree, exact halves down. Seven equal slices get 51 each; the
        // closing rule below then gives the last one 360 - 306 = 54.
        arc = total > 0 ? int32_t(value * 360 / total + 0.49999999) : 0;
        totals[1] += value;
        if (std::fabs(totals[1] - total) <= 1e-9 * std::fabs(total) && slice) arc = 360 - slice[0];
    } else {
        arc = slice ? slice[3] : 0;
    }
    // With any of these null the call only measures, yet the running sum has already advanced.
    if (!r || !slice || !colours) return arc;
    int16_t start = int16_t(slice[0]);
    if (colours[1] >= 0) {
        if (colours[3] > 0) {
            clrSetFore(2);
            PaintArc(r, start, int16_t(arc));
        }
        clrSetFore(colours[1]);
        if (colours[2] >= 0) {
            Pattern pat;
            drawGetPattern(&pat, int16_t(colours[2]));
            PenPat(&pat);
        }
        PaintArc(r, start, int16_t(arc));
        PenNormal();
    }
    if (colours[0]) clrSetForeDefault();
    else clrSetFore(1);
    Point c{int16_t(slice[2]), int16_t(slice[1])};
    Point s = drawArcPoint(r, start);
    MoveT(c.h, c.v);
    LineT(s.h, s.v);
    if (colours[0]) PenSize(2, 2);
    FrameArc(r, start, int16_t(arc));
    PenNormal();
    Point e = start + arc >= 360 ? Point{r->top, c.h} : drawArcPoint(r, start + arc);
    MoveT(c.h, c.v);
    LineT(e.h, e.v);
    clrSetForeDefault();
    if (label) {
        Point lp = dspPieLabelPoint(label, r, start, arc);
        MoveT(lp.h, lp.v);
        DrawString(label);
    }
    return arc;
}

void drawLegendLine(const Rect *r, int16_t w, uint16_t state) {
    PenSize(w, w);
    // Bits 8 to 14 of the row state hold the colour number: 0x0503 draws in colour 5.
    clrSetFore((state & 0x7F00) >> 8);
    int16_t v = int16_t((r->top + r->bottom) / 2);
    MoveT(r->left, v);
    LineT(r->right, v);
    clrSetForeDefault();
    PenNormal();
}

void drawLegendMarker(const Rect *r, int32_t, uint16_t state) {
    drawRowMarker(Point{int16_t(r->top + (r->bottom - r->top) / 2), int16_t(r->left + (r->right - r->left) / 2)},
                  uint16_t(state | 1));
    clrSetForeDefault();
}

void drawPatternBar(const Rect *r0, Boolean emph, int32_t fill, int32_t outer, const Pattern *pattern) {
    Rect r = *r0;
    if (EmptyRect(&r)) return;
    // Borders are made by painting solid rectangles inside each other. An emphasised bar 10 pixels
    // wide with an outer colour loses 1 + 2 pixels a side and keeps 4 for the fill.
    if (outer >= 0) {
        clrSetFore(outer);
        PaintRect(&r);
        InsetRect(&r, 1, 1);
    }
    if (emph) clrSetForeDefault();
    else clrSetFore(1);
    PaintRect(&r);
    if (fill >= 0) {
        InsetRect(&r, emph ? 2 : 1, emph ? 2 : 1);
        clrSetFore(fill);
        if (pattern) PenPat(pattern);
        PaintRect(&r);
        PenNormal();
    }
    clrSetForeDefault();
}

void drawGetPattern(Pattern *out, int16_t n) {
    // List 0 is the system pattern list, which holds 38 patterns counted from 1.
    if (n == 0 || n > 38) n = 1;
    GetIndPattern(out, 0, n);
}

// The sign of n picks the source: n values from x[0] in steps (10, 15, 20 for step 5 and n = 3),
// or for negative n the -n values of the array x, which then must not be null.
int32_t dspMaxNumberWidth(const double *x, double step, int32_t n, int32_t decimals, int32_t width) {
    if (width < 1 || width > 20) width = 20;
    int32_t count = n < 0 ? -n : n, widest = 0;
    for (int32_t i = 0; i < count; i++) {
        double v = n >= 0 ? (x ? x[0] : 0) + i * step : x[i];
        Str255 s;
        numFormatDouble(s, v, width, decimals);
        pstrTrim(s);
        int32_t w = StringWidth(s);
        if (w > widest) widest = w;
    }
    return widest;
}
