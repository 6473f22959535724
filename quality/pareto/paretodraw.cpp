// What the Pareto report draws: each cell's bars or pie under the
// cumulative-percent curve, its N, the strips of bar numbers and cause
// labels under the cells, and the legend; with the geometry helpers the
// layout and the clicks share.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "display/services.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "kit/resource.h"
#include "kit/text.h"
#include "quality/pareto/pareto.h"
#include "table/rowstate.h"
#include "table/smdcell.h"
#include "table/smdata.h"

// Integer division drops the remainder, so 400 pixels over 7 bars gives 57 each and leaves one
// pixel blank at the right. With no bars shown the whole width comes back, which also avoids
// dividing by zero.
int32_t paretoBarWidth(const ParetoRecord *p, int32_t width) { return p->nShown > 0 ? width / p->nShown : width; }

// The string's "%" takes the group's number. The first group has it replaced by nothing, so a plot
// with a single group shows no number; numbering becomes visible from 2 on.
void paretoGroupLabel(unsigned char *buffer, int32_t k) {
    GetIndString(buffer, 16018, 38);
    if (k <= 1) pstrReplaceParam(buffer, PSTR("%"), PSTR(""));
    else pstrReplaceParamLong(buffer, PSTR("%"), k);
}

// A position that stands for one cause copies that cause's Pascal string out of the strided label
// table; a position that merges several causes gets a group label instead.
void paretoPositionLabel(ParetoRecord *p, int32_t position, unsigned char *out) {
    if (p->groupSize[position] <= 1) {
        pstrCopy(p->causeLabels + size_t(p->causeOrder[position]) * p->causeLabelWidth, out);
        return;
    }
    // The group's number is its rank among the merged positions up to and including this one. With
    // group sizes 1, 3, 1, 2, position 1 becomes group 1 and position 3 becomes group 2.
    int32_t k = 0;
    for (int32_t i = 0; i <= position; i++) k += p->groupSize[i] > 1;
    paretoGroupLabel(out, k);
}

// Measured in the port's current font and face, so the caller has to set the face first: the
// legend layout measures in bold italic, the label strip in whatever face it draws with.
int32_t paretoWidestLabel(ParetoRecord *p) {
    int32_t widest = 0;
    Str255 s;
    for (int32_t i = 0; i < p->nShown; i++) {
        paretoPositionLabel(p, i, s);
        int32_t w = StringWidth(s);
        if (w > widest) widest = w;
    }
    return widest;
}

int32_t paretoLongestTurnedLabel(ParetoRecord *p) {
    int32_t longest = 0;
    Str255 s;
    for (int32_t i = 0; i < p->nShown; i++) {
        paretoPositionLabel(p, i, s);
        int32_t n = drawTextTurnedLength(s);
        if (n > longest) longest = n;
    }
    return longest;
}

// Shrinks r in place to a centred square and returns the radius. Three text lines are held back
// from the shorter side to leave room around the pie: a 200 by 150 frame with 12-pixel lines gives
// a diameter of 150 - 36 = 114 and a radius of 57. A frame too small gives 0, on which plotPie
// draws nothing.
int32_t paretoPieRect(Rect *r, Point *centre) {
    int32_t w = r->right - r->left, h = r->bottom - r->top;
    int32_t d = (w < h ? w : h) - 3 * dspTextLineHeight(dspStyleText);
    if (d < 0) d = 0;
    centre->h = int16_t((r->left + r->right) / 2);
    centre->v = int16_t((r->top + r->bottom) / 2);
    r->left = int16_t(centre->h - d / 2);
    r->top = int16_t(centre->v - d / 2);
    r->right = int16_t(r->left + d);
    r->bottom = int16_t(r->top + d);
    return d / 2;
}

// A negative colour skips the fill and redraws the border alone, which is how a change of
// selection is shown without repainting the bar. Pattern 0 fills solid.
void paretoDrawBar(const Rect *r, Boolean selected, int32_t colour, int32_t frameColour, int32_t pattern) {
    if (EmptyRect(r)) return;
    if (colour >= 0) {
        clrSetFore(colour);
        if (pattern > 0) {
            Pattern pat;
            drawGetPattern(&pat, int16_t(pattern + 1));
            PenPat(&pat);
        }
        PaintRect(r);
        PenNormal();
    }
    // A frame colour below 1 lets the selection decide: the default foreground for a selected bar,
    // colour 1 for the others.
    if (frameColour < 1) frameColour = selected ? 0 : 1;
    if (frameColour == 0) clrSetForeDefault();
    else clrSetFore(frameColour);
    PenSize(2, 2);
    FrameRect(r);
    PenNormal();
    clrSetForeDefault();
}

// Centres the text over the bar with its baseline two pixels above the bar's top, then pushes it
// right or down if it would leave the frame at the left or top. A bar from 40 to 80 with text 30
// wide starts at (120 - 30) / 2 = 45. A baseline of 0 means take the height from the current font.
Point paretoBarLabelPoint(ConstStr255Param text, const Rect *bar, const Rect *frame, int32_t baseline) {
    int32_t x = (bar->left + bar->right - StringWidth(text)) / 2;
    if (x < frame->left) x = frame->left;
    int32_t y = bar->top - 2;
    if (baseline == 0) {
        FontInfo fi;
        GetFontInfo(&fi);
        baseline = fi.ascent + fi.leading;
    }
    if (y - baseline < frame->top) y = frame->top + baseline;
    // Point holds the vertical coordinate first.
    return Point{int16_t(y), int16_t(x)};
}


static int32_t styleColour(uint32_t style) { return int32_t((style & rsColor) >> 8); }

// The label of a bar whose label flag is set: the label column's text of
// the cause's first row in the cell, else the value.
static void barLabel(ParetoRecord *p, int32_t cellIndex, int32_t cause, double x, unsigned char *out) {
    paretoCauseLabel(p, cellIndex, cause, x, 2, out);
}

// Finds the block by its address, not its contents, since two cells may hold equal sums. The
// result indexes p->sums, which can differ from the display position; a pointer that matches no
// block yields 0.
static int32_t cellIndexOf(ParetoRecord *p, const double *sums) {
    for (int32_t k = 0; k < p->nCells; k++)
        if (p->sums[k] == sums) return k;
    return 0;
}

// Returns the bar width, or 0 with both arrays untouched when the cell has no usable total;
// writing the test as a negation rejects a NaN total too. Either array may be null; otherwise it
// needs room for nShown entries.
int32_t paretoBarGeometry(ParetoRecord *p, const double *sums, const Rect *frame, int16_t *tops, int16_t *curve) {
    double total = sums[1];
    int32_t w = paretoBarWidth(p, frame->right - frame->left);
    if (!(total > paretoTiny)) return 0;
    double s = p->showPercent ? 100 / total : 1, running = 0;
    const AxisRecord *axis = p->showPercent ? &p->percentAxis : &p->countAxis;
    for (int32_t i = 0; i < p->nShown; i++) {
        double x = sums[2 + p->causeOrder[i]];
        if (tops) tops[i] = x * s > 0 ? frameValueToV(frame, x * s, axis) : frame->bottom;
        // The curve is a percentage of this cell's own total whatever scale the bars use. Values
        // 25, 15 and 10 of a total of 50 give 50, 80 and 100.
        running += x * 100 / total;
        if (curve) curve[i] = frameValueToV(frame, running, &p->cumAxis);
    }
    return w;
}

// states selects between a full draw and a partial one. Null draws each bar from its style.
// Otherwise the entry for a cause means: 0 leave alone, 1 now selected, -1 now deselected, above 1
// draw from the style. For 1 and -1 the fill is skipped and just the border changes.
static void plotBars(ParetoRecord *p, int32_t cell, const double *sums, const int16_t *order, const uint32_t *styles,
                     const int16_t *states, const Rect *frame) {
    double total = sums[1], s = p->showPercent ? 100 / total : 1;
    int32_t w = paretoBarWidth(p, frame->right - frame->left);
    const AxisRecord *axis = p->showPercent ? &p->percentAxis : &p->countAxis;
    for (int32_t i = 0; i < p->nShown; i++) {
        int32_t c = order[i];
        double x = sums[2 + c] * s;
        // A cause without a positive value leaves its slot empty; later bars keep their places
        // because the position comes from i.
        if (!(x > 0)) continue;
        int32_t state = states ? states[c] : 9;
        if (state == 0) continue;
        bool selected = state > 1 ? (styles[c] & 1) != 0 : state == 1;
        int32_t colour = state > 1 ? styleColour(styles[c]) : -1;
        Rect bar{frameValueToV(frame, x, axis), int16_t(frame->left + i * w), frame->bottom,
                 int16_t(frame->left + (i + 1) * w)};
        // A value beyond the axis maximum would rise out of the cell, so the bar is cut at the
        // frame.
        if (bar.top < frame->top) bar.top = frame->top;
        paretoDrawBar(&bar, selected, colour, -1, p->causePattern[c]);
        if (styles[c] & rsLabelled) {
            Str255 label;
            // x is already scaled here, so when the value stands in for a missing label it is a
            // percentage if the bars are.
            barLabel(p, cell, c, x, label);
            Point at = paretoBarLabelPoint(label, &bar, frame, 0);
            MoveT(at.h, at.v);
            DrawString(label);
        }
    }
}

// Slices run in cause order from angle 0, in whole degrees, with the same states as plotBars.
static void plotPie(ParetoRecord *p, int32_t cell, const double *sums, const int16_t *order, const uint32_t *styles,
                    const int16_t *states, const Rect *frame) {
    Rect pie = *frame;
    Point centre;
    if (paretoPieRect(&pie, &centre) <= 0) return;
    double total = sums[1], running = 0;
    int32_t start = 0, counter = 0;
    for (int32_t i = 0; i < p->nShown; i++) {
        int32_t c = order[i];
        double x = sums[2 + c];
        // Causes without a pattern of their own are numbered in turn. The count advances before
        // empty causes are skipped, as it does in paretoLegendPaint, so that slice and legend
        // swatch get the same pattern.
        int32_t pattern = p->causePattern[c] ? p->causePattern[c] : counter++;
        if (!(x > 0)) continue;
        running += x;
        // The slice that completes the total takes the degrees left over, so rounding opens no
        // gap. Seven equal causes round to 51 degrees each; six use 306 and the last gets 54. The
        // tolerance absorbs floating-point error in the running sum.
        int32_t arc = std::fabs(running - total) <= 1e-9 * total ? 360 - start : int32_t(x * 360 / total + 0.5);
        int32_t state = states ? states[c] : 9;
        if (state != 0) {
            bool selected = state > 1 ? (styles[c] & 1) != 0 : state == 1;
            int32_t slice[4] = {start, centre.h, centre.v, arc};
            int32_t colours[4] = {selected, styleColour(styles[c]), pattern + 1, states != nullptr};
            Str255 label;
            label[0] = 0;
            if (styles[c] & rsLabelled) barLabel(p, cell, c, x, label);
            drawPieSlice(&pie, nullptr, slice, colours, label[0] ? label : nullptr);
        }
        // Slices left undrawn still advance the angle, otherwise a partial redraw would put the
        // following ones in the wrong place.
        start += arc;
    }
}

// The connecting line belongs to full draws; a partial draw touches just the points, so without
// points there is nothing to do. Divides by the cell's total, which paretoCellPlot has checked
// beforehand.
static void plotCurve(ParetoRecord *p, const double *sums, const int16_t *order, const uint32_t *styles,
                      const int16_t *states, const Rect *frame) {
    if (!p->showCumPoints && (states || !p->showCumLine)) return;
    double total = sums[1], running = 0;
    int32_t w = paretoBarWidth(p, frame->right - frame->left);
    Point last{};
    for (int32_t i = 0; i < p->nShown; i++) {
        int32_t c = order[i];
        running += sums[2 + c] * 100 / total;
        // Points sit at the right edge of their bar, where that cause's value has been fully
        // added.
        Point pt{frameValueToV(frame, running, &p->cumAxis), int16_t(frame->left + (i + 1) * w)};
        if (!states && p->showCumLine) {
            clrSetFore(p->lineColour);
            if (i > 0) {
                MoveT(last.h, last.v);
                LineT(pt.h, pt.v);
            }
        }
        last = pt;
        int32_t state = states ? states[c] : 9;
        if (p->showCumPoints && state != 0) {
            uint16_t marker = uint16_t(styles[c] & 0x0FF1);
            // A deselected point is drawn twice: first its selected form through drawRowMarkerAlt,
            // then the marker with the selection bit cleared.
            if (state == -1) drawRowMarkerAlt(pt, uint16_t(marker | rsSelected));
            if (state == 1) marker |= rsSelected;
            if (state == -1) marker &= uint16_t(~rsSelected);
            drawRowMarker(pt, marker);
        }
    }
    clrSetFore(0);
    clrSetForeDefault();
}

// The check on the total protects the divisions in the three plot functions. Bars go first so that
// the curve lies on top of them; a pie has no curve.
void paretoCellPlot(ParetoRecord *p, int32_t cell, const double *sums, const int16_t *order, const uint32_t *styles,
                    const int16_t *states, const Rect *frame) {
    if (!sums || !(sums[1] > paretoTiny)) return;
    if (p->barMode) {
        plotBars(p, cell, sums, order, styles, states, frame);
        plotCurve(p, sums, order, styles, states, frame);
    } else plotPie(p, cell, sums, order, styles, states, frame);
    clrSetForeDefault();
}

// The count goes in the top right corner, where the cumulative curve nears
// 100%; a curve or a bar that runs through it there moves it down the right
// side, else down the left, to the first place clear of both. With no such
// place it stays where it was.
static void countPlace(ParetoRecord *p, const double *sums, const Rect *frame, int32_t width, const FontInfo &fi,
                       int32_t *x, int32_t *y) {
    if (!p->barMode || p->nShown < 1) return;
    bool curve = p->showCumLine || p->showCumPoints;
    std::vector<int16_t> tops(size_t(p->nShown)), cum(size_t(p->nShown));
    int32_t w = paretoBarGeometry(p, sums, frame, tops.data(), cum.data());
    // Tests the text's box, widened by two pixels above and below, with its left edge at l and its
    // baseline at base.
    auto clear = [&](int32_t l, int32_t base) {
        int32_t r = l + width, t = base - fi.ascent - 2, b = base + fi.descent + 2;
        if (b > frame->bottom) return false;
        for (int32_t i = 0; i < p->nShown; i++) {
            int32_t bl = frame->left + i * w, br = bl + w;
            // A bar fills its column down to the frame's bottom, so it meets the text whenever the
            // columns overlap and its top lies above the text's lower edge.
            if (tops[size_t(i)] < frame->bottom && bl < r && br > l && tops[size_t(i)] < b) return false;
            if (!curve) continue;
            int32_t h1 = br, v1 = cum[size_t(i)];
            // Three pixels around the point allow for its marker.
            if (h1 + 3 >= l && h1 - 3 <= r && v1 + 3 >= t && v1 - 3 <= b) return false;
            if (i + 1 >= p->nShown || !p->showCumLine) continue;
            // A steep segment inks a run of rows in each column, and the pen
            // hangs a pixel right and below: look a little past the text.
            int32_t h2 = h1 + w, v2 = cum[size_t(i + 1)];
            // Keeps the part of the segment over the text's columns and interpolates its height at
            // both ends. A segment from (100, 80) to (140, 40), clipped to 110 and 130, spans rows
            // 70 to 50, and that range is compared with the text's.
            int32_t a = std::max(h1, l - 2), e = std::min(h2, r + 2);
            if (a > e) continue;
            int32_t va = v1 + (v2 - v1) * (a - h1) / w, ve = v1 + (v2 - v1) * (e - h1) / w;
            if (std::max(va, ve) + 1 >= t && std::min(va, ve) <= b) return false;
        }
        return true;
    };
    // Tries the right-hand position a pixel lower at a time, then does the same from the starting
    // height near the left edge. Both outputs stay unchanged if neither side has room.
    for (int32_t l : {*x, int32_t(frame->left + 2)})
        for (int32_t base = *y; base + fi.descent <= frame->bottom; base++)
            if (clear(l, base)) {
                *x = l, *y = base;
                return;
            }
}

// display is a position on screen, while labels are looked up by storage index, so the sums are
// fetched by position and then mapped back to their index.
void paretoCellDraw(const Rect *frame, intptr_t display, intptr_t record) {
    ParetoRecord *p = reinterpret_cast<ParetoRecord *>(record);
    double *sums = paretoDisplaySums(p, int32_t(display));
    if (!sums) return;
    drawGroupBegin();
    paretoCellPlot(p, cellIndexOf(p, sums), sums, p->causeOrder, p->causeStyle, nullptr, frame);
    if (p->showN) {
        Str255 prefix, n;
        GetIndString(prefix, 16018, 27);
        numFormatDouble(n, sums[0], 10, 0);
        pstrTrim(n);
        int32_t x = frame->right - (StringWidth(prefix) + 5 + StringWidth(n));
        if (x < frame->left) x = frame->left;
        const FontInfo &fi = dspTextFontInfo(dspStyleHeadings);
        int32_t y = frame->top + 3 * (fi.ascent + fi.leading);
        // In a frame shorter than three heading lines the count falls back to the top edge.
        if (y > frame->bottom) y = frame->top;
        countPlace(p, sums, frame, StringWidth(prefix) + 5 + StringWidth(n), fi, &x, &y);
        MoveT(int16_t(x), int16_t(y));
        DrawString(prefix);
        MoveT(int16_t(x + StringWidth(prefix) + 5), int16_t(y));
        DrawString(n);
    }
    drawGroupEnd();
}

// The numbers are display positions counted from 1, the same ones the bar legend prints before
// "=", and they use the bar width of the cells so that they line up beneath them.
void paretoBarNumbersDraw(const Rect *frame, intptr_t, intptr_t record) {
    ParetoRecord *p = reinterpret_cast<ParetoRecord *>(record);
    int32_t w = paretoBarWidth(p, frame->right - frame->left);
    FontInfo fi;
    GetFontInfo(&fi);
    for (int32_t i = 0; i < p->nShown; i++) {
        Str255 s;
        s[0] = 0;
        pstrAppendLong(s, i + 1);
        MoveT(int16_t(frame->left + w / 2 + i * w - StringWidth(s) / 2), int16_t(frame->top + fi.ascent + 1));
        DrawString(s);
    }
}

void paretoCauseLabelsDraw(const Rect *frame, intptr_t, intptr_t record) {
    ParetoRecord *p = reinterpret_cast<ParetoRecord *>(record);
    int32_t w = paretoBarWidth(p, frame->right - frame->left);
    // One label too wide for its bar turns the whole strip, so the labels share one orientation.
    bool turned = paretoWidestLabel(p) > w;
    FontInfo fi;
    GetFontInfo(&fi);
    int32_t y = turned ? frame->top + 2 + ((fi.ascent - fi.descent - fi.leading) / 2) / 2
                       : frame->top + 2 + fi.ascent + fi.leading;
    for (int32_t i = 0; i < p->nShown; i++) {
        Str255 s;
        paretoPositionLabel(p, i, s);
        int32_t x = frame->left + w / 2 + i * w;
        if (turned) {
            // Centred on the bar: turned text stands left of the pen by its
            // ascent; stacked letters centre half the widest glyph left of it.
            int32_t h = hostRotatedTextAllowed() ? x + fi.ascent - (fi.ascent + fi.descent + fi.leading) / 2
                                                 : x - fi.descent - fi.leading + fi.widMax / 2;
            // Rotated text reaches left of the pen by its ascent, so a label on a narrow first bar
            // would otherwise start outside the strip.
            if (hostRotatedTextAllowed() && h - fi.ascent < frame->left) h = frame->left + fi.ascent;
            MoveT(int16_t(h), int16_t(y));
            drawTextVertAt(s);
        } else {
            MoveT(int16_t(x - StringWidth(s) / 2), int16_t(y));
            DrawString(s);
        }
    }
}

// ---- legend ----------------------------------------------------------------------------------

static int32_t widestChar() {
    FontInfo fi;
    GetFontInfo(&fi);
    return fi.widMax;
}

// Narrows r to the area of the items, right of the cause column's name, fills in the grid and item
// size, and returns the baseline's offset within an item. Measuring is done in bold italic because
// selected items are drawn that way and must fit their cell too. The face is plain again on
// return.
int32_t paretoLegendLayout(ParetoRecord *p, Rect *r, Point *grid, Point *itemSize) {
    TextFace(bold | italic);
    int32_t wide = widestChar(), swatch;
    if (p->barMode) {
        swatch = 0;
        for (int32_t i = 1; i <= p->nShown; i++) {
            Str255 s;
            s[0] = 0;
            pstrAppendLong(s, i);
            pstrAppend(s, PSTR("="));
            if (StringWidth(s) > swatch) swatch = StringWidth(s);
        }
    } else swatch = 15;
    swatch += wide / 2;
    int32_t labels = paretoWidestLabel(p);
    FontInfo fi;
    GetFontInfo(&fi);
    int32_t lh = fi.ascent + fi.descent + fi.leading;
    itemSize->h = int16_t(labels + wide + swatch);
    itemSize->v = int16_t(lh + 2);
    r->left = int16_t(r->left + 2 * wide + StringWidth(smdVarName(p->causeCol)));
    int32_t cols = itemSize->h > 0 ? (r->right - r->left) / itemSize->h : 1;
    if (cols < 1) cols = 1;
    // Rounds up: 7 items in 3 columns need (7 + 2) / 3 = 3 rows. Rows that take less than the
    // available height are centred in it.
    int32_t rows = (p->nShown + cols - 1) / cols;
    if (rows * itemSize->v < r->bottom - r->top) r->top = int16_t(r->top + (r->bottom - r->top - rows * itemSize->v) / 2);
    grid->v = int16_t(rows);
    grid->h = int16_t(cols);
    TextFace(0);
    return fi.ascent + fi.leading;
}

// Items fill the grid row by row: index 4 in 3 columns lands in row 1, column 1, both counted from
// 0.
void paretoLegendItemRect(Point origin, Point grid, Point itemSize, int32_t index, Rect *out) {
    int32_t cols = grid.h > 0 ? grid.h : 1;
    int32_t row = index / cols, col = index % cols;
    out->left = int16_t(origin.h + col * itemSize.h);
    out->top = int16_t(origin.v + row * itemSize.v);
    out->right = int16_t(out->left + itemSize.h);
    out->bottom = int16_t(out->top + itemSize.v);
}

// Lays the legend out in a rectangle of no height, where the vertical centring cannot apply, and
// measures down to the bottom of the last item.
int32_t paretoLegendHeight(ParetoRecord *p, int32_t width) {
    Rect r{0, 0, 0, int16_t(width)};
    Point grid, item;
    paretoLegendLayout(p, &r, &grid, &item);
    if (p->nShown <= 0) return 0;
    Rect last;
    paretoLegendItemRect(Point{r.top, r.left}, grid, item, p->nShown - 1, &last);
    return last.bottom - r.top;
}

void paretoLegendPaint(const Rect *frame, ParetoRecord *p, const int16_t *states) {
    Rect r = *frame;
    r.top = int16_t(r.top + 2);
    Point grid, item;
    Rect whole = r;
    int32_t baseline = paretoLegendLayout(p, &r, &grid, &item);
    if (!states) {
        MoveT(int16_t(whole.left + 2), int16_t(whole.top + baseline));
        DrawString(smdVarName(p->causeCol));
    }
    TextFace(bold | italic);
    // Recovers the swatch width by taking off what paretoLegendLayout added to the item width.
    // This works only in the same bold italic face, which the layout has just reset, hence the
    // switch around it.
    int32_t swatch = item.h - paretoWidestLabel(p) - widestChar(), counter = 0;
    TextFace(0);
    for (int32_t i = 0; i < p->nShown; i++) {
        int32_t c = p->causeOrder[i];
        int32_t pattern = p->causePattern[c] ? p->causePattern[c] : counter++;
        int32_t state = states ? states[c] : 9;
        if (state == 0) continue;
        Rect box;
        paretoLegendItemRect(Point{r.top, r.left}, grid, item, i, &box);
        // The old bold italic label is wider than the plain one and would show behind it, so it is
        // erased first. In a pie legend the swatch is spared, as its border is redrawn over it.
        if (state == -1) {
            Rect e = box;
            if (!p->barMode) e.left = int16_t(e.left + swatch);
            EraseRect(&e);
        }
        bool selected = state == 1 || (state > 1 && (p->causeStyle[c] & 1));
        TextFace(selected ? bold | italic : 0);
        if (p->barMode) {
            Str255 s;
            s[0] = 0;
            pstrAppendLong(s, i + 1);
            pstrAppend(s, PSTR("="));
            MoveT(box.left, int16_t(box.top + baseline));
            DrawString(s);
        } else {
            // Swatches are 15 pixels wide, the width the layout reserved for pies, and as tall as
            // the baseline offset.
            Rect sw{int16_t(box.top + 1), box.left, int16_t(box.top + 1 + baseline), int16_t(box.left + 15)};
            int32_t colour = int32_t((p->causeStyle[c] & rsColor) >> 8);
            paretoDrawBar(&sw, selected, colour, -1, pattern);
        }
        Str255 label;
        paretoPositionLabel(p, i, label);
        MoveT(int16_t(box.left + swatch), int16_t(box.top + baseline));
        DrawString(label);
        TextFace(0);
    }
}

void paretoLegendDraw(const Rect *frame, intptr_t, intptr_t record) {
    paretoLegendPaint(frame, reinterpret_cast<ParetoRecord *>(record), nullptr);
}

// Draws nothing itself: it invalidates the rectangles of the changed items, or of each shown item
// when states is null. The two-pixel offset and the layout call must match paretoLegendPaint, or
// the wrong areas would be repainted.
void paretoLegendRefresh(const Rect *frame, ParetoRecord *p, const int16_t *states) {
    Rect r = *frame;
    r.top = int16_t(r.top + 2);
    Point grid, item;
    paretoLegendLayout(p, &r, &grid, &item);
    for (int32_t i = 0; i < p->nShown; i++) {
        if (states && states[p->causeOrder[i]] == 0) continue;
        Rect box;
        paretoLegendItemRect(Point{r.top, r.left}, grid, item, i, &box);
        InvalRect(&box);
    }
}
