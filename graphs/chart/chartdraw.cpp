// The chart's display side: the plot frames of the vertical, horizontal and
// pie arrangements, the drawing of bars, lines, needles, points and slices
// cell by cell (the same walk finds the cell under a click and redraws only
// the cells whose rows changed), and the clicks that select rows.
#include <cmath>
#include <cstdlib>

#include "display/services.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "graphs/chart/chart.h"
#include "kit/event.h"
#include "kit/quickdraw.h"
#include "kit/text.h"
#include "shell/appstate.h"
#include "shell/docs.h"
#include "table/rowstate.h"
#include "table/smdcell.h"
#include "table/smdata.h"

// Builds the bar, line, needle, point and pie plots as display nodes, draws them, finds the row
// under a click and repaints cells whose states changed. Plot nodes carry their series and chart
// to chartPlotDraw and chartPlotClick, which lead to drawBars or walkPie. One walk over the cells
// serves drawing, hit search and partial redraw, so the three agree on positions. The axes, cell
// map and level states in the Chart must be ready before a draw. Plots are built when their slot
// is empty and later resized in place by chartFitWindow.
enum : int32_t { modeBar = 0, modeLine = 1, modeNeedle = 2, modePoints = 8 };

// The state of one walk over the cells. beginCtx sets the frame, axis and base, drawSeries resets
// spans and sums for each group, and drawCell leaves the bar in cell and the point in pt for the
// painting and hit code. Category positions are distances from base, added in vertical plots and
// subtracted in horizontal ones.
struct ChartCtx {
    Chart *c;
    ChartVars *v;
    const uint16_t *changed;  // cell states of a partial redraw, or null
    const uint16_t *rs;
    int32_t G, L, g, l, mode, slots, slot;
    bool vertical, draw, lineStart;
    int32_t pass;  // a connected line with markers: 1 its segments, 2 its markers over them; else 0
    const AxisRecord *axis;
    Rect frame;
    int32_t base, length, zero, spanStart, span;
    double posSum, negSum;
    int32_t posEdge, negEdge;
    Rect cell;
    Point pt;
    // Hit search.
    Point hitAt;
    int32_t hitRow;
    bool hitBars;
};

// k counts from 1, and slots is the number of bar series plus one, which leaves half a slot free
// at both ends. Two series give 3 slots: in a span of 60 from 0, the first bar runs from 10 to 30
// and the second from 30 to 50. Fewer than 3 slots mean a single bar, which takes the whole span.
int32_t chartBarSlot(int32_t start, int32_t span, int32_t k, int32_t slots, int32_t *end) {
    if (slots < 3) {
        *end = start + span;
        return start;
    }
    *end = start + ((2 * k + 1) * span) / (2 * slots);
    return start + ((2 * k - 1) * span) / (2 * slots);
}

int32_t chartPieArc(double value, double total) {
    // The negated comparisons also catch NaN, which would otherwise reach the conversion to an
    // integer.
    if (!(total > 0) || !(value > 0)) return 0;
    return int32_t(std::floor(value * 360 / total + 0.5));
}

static int32_t barSeriesCount(const Chart *c) {
    int32_t n = 0;
    for (int32_t j = 0; j < c->nY; j++) n += c->vars[j].bar > 0;
    return n;
}

static const AxisRecord *scaleOf(Chart *c, ChartVars *v) {
    if (c->overlay) return c->stacked ? &c->stackAxis : &c->axis;
    return c->stacked ? &v->stackAxis : &v->axis;
}

static int32_t valuePixel(ChartCtx *x, double y) {
    return x->vertical ? frameValueToV(&x->frame, y, x->axis) : frameValueToH(&x->frame, y, x->axis);
}

// Clears the whole context first, the click point included, so drawBars has to save that point and
// put it back.
static void beginCtx(ChartCtx *x, Chart *c, ChartVars *v, const uint16_t *changed, const Rect *frame, bool draw) {
    *x = ChartCtx{};
    x->c = c, x->v = v, x->changed = changed, x->frame = *frame, x->draw = draw;
    x->rs = smdGetRowStates(c->table);
    x->G = chartGroupCount(c), x->L = chartLevelCount(c);
    x->vertical = c->vertical != 0;
    x->hitRow = -1;
    if (c->pie) return;
    x->axis = scaleOf(c, v);
    // Overlaid plots with two bar series get 3 slots and those without bars get 0; separate plots
    // get -1. Both 0 and -1 make chartBarSlot use the whole span.
    x->slots = c->overlay ? (barSeriesCount(c) ? barSeriesCount(c) + 1 : 0) : -1;
    if (x->vertical) {
        x->base = frame->left, x->length = frame->right - frame->left;
        // With scaleType 1, where drawCell leaves out values of 0 and below, bars start at the
        // frame's low edge instead of the pixel of 0.
        x->zero = x->axis->scaleType == 1 ? frame->bottom : valuePixel(x, 0);
    } else {
        // Horizontal plots count categories upward from the bottom edge, so later steps subtract
        // from base.
        x->base = frame->bottom, x->length = frame->bottom - frame->top;
        x->zero = x->axis->scaleType == 1 ? frame->left : valuePixel(x, 0);
    }
    if (draw) {
        // Paired with the drawGroupEnd in drawBars; a hit search opens no group and paints no
        // separators.
        drawGroupBegin();
        if (x->G > 1 && !(c->stacked && !c->overlay)) nomAxisDrawSeparators(&c->catAxis, frame, !x->vertical);  // its flag: categories run down
    }
}

// The low three bits hold one shape, a line before a needle before a bar, and modePoints is added
// to it. A series with every option off also gets shape 0, the same as a bar, so code that wants
// bars must test v->bar as well; such a series gets modePoints so that its values still show.
// Suspended options are negative and count as off.
static int32_t modeOf(const ChartVars *v) {
    int32_t m = v->line > 0 ? modeLine : v->needle > 0 ? modeNeedle : v->bar > 0 ? modeBar : 0;
    if (v->showPoints > 0 || (m == 0 && v->bar <= 0)) m |= modePoints;
    return m;
}

// The cell's row and what to do: -9 nothing, -1 unchanged (partial redraw),
// 1 draw, 2 redraw a changed cell.
static int32_t nextCell(ChartCtx *x, int32_t cell, int32_t *row) {
    *row = chartCellRow(x->c, cell);
    if (*row < 0) return -9;
    // Bit 0x8000 marks a cell that has not changed. Hidden rows are let through here, because
    // drawCell must compare the old and new looks to remove one that has just been hidden.
    if (x->changed) return (x->changed[cell] & 0x8000) ? -1 : 2;
    return x->rs && (x->rs[*row] & rsHidden) ? -9 : 1;
}

static void drawLabel(ChartCtx *x, int32_t row, double value, int32_t flags) {
    // Bit 1 says the label is on the screen, bit 2 that it is wanted. With neither or both there
    // is nothing to do; 1 alone draws the same text at the same place in an erasing mode, and 2
    // alone draws it.
    if (!flags || flags == 3) return;
    Str255 s;
    smdRowLabelOrValue(x->c->table, x->v->column, row, value, s);
    int32_t w = StringWidth(s), lh = dspTextLineHeight(dspStyleText);
    // Labels stand beyond the end of the bar: above or to the right for values from 0 up, below or
    // to the left for negative ones.
    bool up = value >= 0;
    if (x->vertical) MoveT(int16_t(x->pt.h - w / 2), int16_t(up ? x->pt.v - 2 : x->pt.v + lh));
    else MoveT(int16_t(up ? x->pt.h + 2 : x->pt.h - 2 - w), int16_t(x->pt.v + lh / 2));
    TextMode(flags == 1 ? (clrIsWhiteBack() ? srcBic : notSrcXor) : srcOr);
    DrawString(s);
    TextMode(srcOr);
}

static void paintBar(ChartCtx *x, int32_t lv, uint16_t state, int32_t op, bool wasHidden) {
    Chart *c = x->c;
    // A row that was hidden had no bar to erase. A bar that is hidden now is erased here, and the
    // next line stops before repainting it.
    if (op == 2 && !wasHidden) EraseRect(&x->cell);
    if (state & rsHidden) return;
    // Overlaid bars that are not stacked stand side by side and take the look of their series. In
    // the other plots the colour and pattern tell the levels apart.
    bool seriesLook = c->overlay && !c->stacked;
    int32_t fill = seriesLook ? (x->v->style & rsColor) >> 8 : (c->levelStates[lv] & rsColor) >> 8;
    Pattern pat;
    const Pattern *pp = nullptr;
    if (c->patterns) {
        drawGetPattern(&pat, int16_t(seriesLook ? x->v->pattern : c->levelPatterns[lv]));
        pp = &pat;
    }
    drawPatternBar(&x->cell, (state & rsSelected) != 0, fill, -1, pp);
}

static void drawPointCell(ChartCtx *x, int32_t lv, uint16_t state, int32_t op, uint16_t old) {
    Chart *c = x->c;
    uint16_t style = c->levelStates[lv];
    // In an overlay the marker's shape tells the series, while its colour still tells the level.
    if (c->overlay) style = uint16_t((style & ~rsMarker) | (x->v->style & rsMarker));
    drawSetLargeMarkers(c->largeMarkers != 0);
    bool points = (x->mode & modePoints) != 0 && x->pass != 1;
    // The marker's previous look, with its old selection bit, is dealt with before anything new is
    // drawn. It is left out of the second pass, which comes after the line and would otherwise
    // damage it.
    if (op == 2 && (x->mode & modePoints) && x->pass != 2 && !(old & rsHidden))
        drawRowMarkerAlt(x->pt, uint16_t(style | (old & rsSelected)));
    int32_t m = x->mode & 7;
    // The empty branch keeps the second pass from drawing the line or needle again over the
    // markers.
    if (x->pass == 2) {
    } else if (m == modeLine && x->v->connect > 0) {
        clrSetFore((x->v->style & rsColor) >> 8);
        if (c->thickLines) PenSize(2, 2);
        // The first point of a group just places the pen; later ones draw a segment from where the
        // pen stands.
        if (x->lineStart) MoveT(x->pt.h, x->pt.v);
        else LineT(x->pt.h, x->pt.v);
        PenNormal();
        clrSetForeDefault();
    } else if (m == modeNeedle) {
        if (c->greyNeedles) drawPenPat4();
        MoveT(x->pt.h, x->pt.v);
        if (x->vertical) LineT(x->pt.h, int16_t(x->zero));
        else LineT(int16_t(x->zero), x->pt.v);
        PenNormal();
    }
    x->lineStart = false;
    if (points && !(state & rsHidden)) drawRowMarker(x->pt, uint16_t(style | (state & rsSelected)));
    drawSetLargeMarkers(false);
    // Drawing a marker or needle can move the pen, so it is put back on this point for the next
    // segment.
    MoveT(x->pt.h, x->pt.v);
}

static void hitTest(ChartCtx *x, int32_t row) {
    // The first hit wins, so the order in which drawBars walks the series decides between shapes
    // that overlap.
    if (x->hitRow >= 0) return;
    bool bar = (x->mode & 7) == modeBar && x->v->bar > 0;
    if (bar != x->hitBars) return;
    // A bar is hit inside its rectangle; a point is hit within 3 pixels both across and down.
    if (bar ? PtInRect(x->hitAt, &x->cell)
            : std::abs(x->hitAt.h - x->pt.h) <= 3 && std::abs(x->hitAt.v - x->pt.v) <= 3)
        x->hitRow = row;
}

static void drawCell(ChartCtx *x, int32_t cell) {
    Chart *c = x->c;
    int32_t row, op = nextCell(x, cell, &row);
    if (op == -9) return;
    uint16_t state = x->rs ? x->rs[row] : 0, old = state;
    if (op == 2) {
        // The low four bits come from the changed array, the rest from the row. old keeps the
        // row's state as read, so the steps below know both looks. Hidden in both means there is
        // nothing to erase or draw.
        state = uint16_t((state & 0xFFF0) | (x->changed[cell] & 0x0F));
        if ((old & rsHidden) && (state & rsHidden)) return;
    }
    double y;
    // A cell without a value is passed over before it touches the sums, and lineStart stays as it
    // was, so a missing first value does not start the line.
    if (!smdVarWeightedValue(c->table, x->v->column, c->weightVar, row, &y)) return;
    if (x->axis->scaleType == 1 && y <= 0) return;
    int32_t start = x->spanStart, span = x->span;
    double pos = y;
    // Positive and negative values pile up separately from zero. The values 5, -2 and 3 give
    // segments from 0 to 5, from 0 to -2 and from 5 to 8. Without stacking, the level gets its own
    // part of the group's span instead.
    if (c->stacked) {
        if (y >= 0) pos = x->posSum += y;
        else pos = x->negSum += y;
    } else span = nomAxisCellSpan(&c->catAxis, x->span, x->l, &start);
    int32_t p = valuePixel(x, pos);
    int32_t across0 = start, across1 = start + span;
    // Only bars are narrowed to their slot. Points, lines and needles use the middle of the full
    // span, so overlaid series line up on the category.
    if ((x->mode & 7) == modeBar && x->v->bar > 0) across0 = chartBarSlot(start, span, x->slot, x->slots, &across1);
    // The last edge is kept as a pixel, not computed again from the sum, so neighbouring segments
    // meet exactly.
    int32_t from = c->stacked ? (y >= 0 ? x->posEdge : x->negEdge) : x->zero;
    if (c->stacked) (y >= 0 ? x->posEdge : x->negEdge) = p;
    // Pixels run downward in vertical plots, and negative values run the other way, so the two
    // ends are put in order before the rectangle is made.
    int32_t lo = from < p ? from : p, hi = from < p ? p : from;
    if (x->vertical) {
        x->cell = Rect{int16_t(lo), int16_t(x->base + across0), int16_t(hi), int16_t(x->base + across1)};
        x->pt = Point{int16_t(p), int16_t(x->base + start + span / 2)};
    } else {
        x->cell = Rect{int16_t(x->base - across1), int16_t(lo), int16_t(x->base - across0), int16_t(hi)};
        x->pt = Point{int16_t(x->base - start - span / 2), int16_t(p)};
    }
    // The bar is cut to the frame, but pt is not, so a line keeps its true direction towards a
    // point beyond the scale.
    SectRect(&x->cell, &x->frame, &x->cell);
    if (!x->draw) {
        if (!(state & rsHidden)) hitTest(x, row);
        return;
    }
    if (op == -1) {
        // An unchanged point is not painted but still places the pen, so that a changed cell after
        // it draws its segment from the right place.
        if ((x->mode & 7) != modeBar || !x->v->bar) x->lineStart = false, MoveT(x->pt.h, x->pt.v);
        return;
    }
    // A cell drawn in two passes is counted once, in the second.
    c->redrawCount += op == 2 && x->pass != 1;
    // Cells are numbered level first: with 3 levels, cell 7 is level 1 of group 2, both counted
    // from 0.
    int32_t lv = cell % x->L;
    bool bar = (x->mode & 7) == modeBar && x->v->bar > 0;
    if (bar) paintBar(x, lv, state, op, (old & rsHidden) != 0);
    else drawPointCell(x, lv, state, op, old);
    if (!c->stacked && x->pass != 1) {
        // The first bit stands for a label now on the screen, which can be so only in a partial
        // redraw, and the second for one that is wanted. A label that stays gives 3, which
        // drawLabel leaves alone. Stacked plots have no labels.
        int32_t flags = (op == 2 && (old & rsLabelled) && !(old & rsHidden) ? 1 : 0) |
                        ((state & rsLabelled) && !(state & rsHidden) ? 2 : 0);
        drawLabel(x, row, y, flags);
    }
}

static void drawSeries(ChartCtx *x, ChartVars *v, int32_t ordinal) {
    Chart *c = x->c;
    x->v = v;
    x->mode = modeOf(v);
    x->slot = ordinal;
    // The line's later segments would cross the markers drawn before them.
    bool twoPasses = x->draw && (x->mode & 7) == modeLine && (x->mode & modePoints) && v->connect > 0;
    for (int32_t g = 0; g < x->G; g++) {
        x->g = g;
        for (int32_t pass = twoPasses ? 1 : 0; pass <= (twoPasses ? 2 : 0); pass++) {
            // Both passes finish one group before the next begins, and the sums are reset inside
            // the loop, since a second pass would otherwise stack on top of the first.
            x->pass = pass;
            x->lineStart = true;
            x->span = nomAxisLevelSpan(&c->catAxis, x->length, g, &x->spanStart);
            if (c->stacked) {
                x->posSum = x->negSum = 0;
                x->posEdge = x->negEdge = x->zero;
                int32_t s = x->spanStart;
                // In a stacked plot the levels share one position, so the span of cell 0 serves
                // the whole group.
                x->span = nomAxisCellSpan(&c->catAxis, x->span, 0, &s);
                x->spanStart = s;
            }
            for (int32_t l = 0; l < x->L; l++) {
                x->l = l;
                drawCell(x, l + g * x->L);
            }
        }
        x->pass = 0;
        // Frames the whole stack in the colour of its series, since its segments are coloured by
        // level. The breadth comes from the last cell placed and the ends from the two edges;
        // equal edges mean an empty stack and no frame.
        if (x->draw && c->overlay && c->stacked && v->bar > 0 && x->posEdge != x->negEdge) {
            Rect r = x->cell;
            if (x->vertical) r.top = int16_t(x->posEdge), r.bottom = int16_t(x->negEdge);
            else r.left = int16_t(x->negEdge), r.right = int16_t(x->posEdge);
            InsetRect(&r, -1, -1);
            SectRect(&r, &x->frame, &r);
            clrSetFore((v->style & rsColor) >> 8);
            FrameRect(&r);
            clrSetForeDefault();
        }
    }
}

static void drawZeroLine(ChartCtx *x) {
    // Markers and lines leave their colour and pen set.
    clrSetForeDefault();
    PenNormal();
    if (x->vertical) {
        // The line is left out when it would lie outside the frame or within 2 pixels of the edge
        // where the scale starts.
        if (x->zero >= x->frame.bottom - 2 || x->zero < x->frame.top) return;
        MoveT(x->frame.left, int16_t(x->zero));
        LineT(int16_t(x->frame.right - 1), int16_t(x->zero));
    } else {
        if (x->zero <= x->frame.left + 2 || x->zero >= x->frame.right) return;
        MoveT(int16_t(x->zero), x->frame.top);
        LineT(int16_t(x->zero), int16_t(x->frame.bottom - 1));
    }
}

// Overlaid needle charts: one line per cell from the lowest to the highest value.
static void drawHighLow(ChartCtx *x) {
    Chart *c = x->c;
    for (int32_t g = 0; g < x->G; g++) {
        int32_t gs, gw = nomAxisLevelSpan(&c->catAxis, x->length, g, &gs);
        for (int32_t l = 0; l < x->L; l++) {
            int32_t row = chartCellRow(c, l + g * x->L);
            if (row < 0 || (x->rs && (x->rs[row] & rsHidden))) continue;
            int32_t s = gs, w = nomAxisCellSpan(&c->catAxis, gw, l, &s), mid = x->base + s + w / 2;
            // The extremes are kept in pixels, so the search works whichever way the scale runs.
            // Starting values the wrong way round leave lo above hi when no series has a value;
            // one value leaves them equal. In both cases no line is drawn.
            int32_t lo = INT32_MAX, hi = INT32_MIN;
            for (int32_t j = 0; j < c->nY; j++) {
                double y;
                if (!smdVarWeightedValue(c->table, c->vars[j].column, c->weightVar, row, &y)) continue;
                int32_t p = valuePixel(x, y);
                if (p < lo) lo = p;
                if (p > hi) hi = p;
                if (c->vars[j].showPoints > 0 && x->draw) {
                    // mid adds to base and so suits vertical plots; horizontal ones count back
                    // from the bottom.
                    Point pt = x->vertical ? Point{int16_t(p), int16_t(mid)} : Point{int16_t(x->base - s - w / 2), int16_t(p)};
                    uint16_t st = uint16_t((c->levelStates[l] & rsColor) | (c->vars[j].style & rsMarker) |
                                           (x->rs ? x->rs[row] & rsSelected : 0));
                    drawRowMarker(pt, st);
                }
            }
            if (!x->draw || lo >= hi) continue;
            clrSetForeDefault();
            if (c->greyNeedles) drawPenPat4();
            if (x->vertical) MoveT(int16_t(mid), int16_t(lo)), LineT(int16_t(mid), int16_t(hi));
            else MoveT(int16_t(lo), int16_t(x->base - s - w / 2)), LineT(int16_t(hi), int16_t(x->base - s - w / 2));
            PenNormal();
        }
    }
}

static void drawBars(const Rect *frame, ChartVars *first, Chart *c, const uint16_t *changed, ChartCtx *hit) {
    // A context passed in means a hit search: it receives the result and nothing is painted.
    // Drawing uses the local one.
    ChartCtx local, *x = hit ? hit : &local;
    Point at = hit ? hit->hitAt : Point{};
    beginCtx(x, c, first, changed, frame, !hit);
    if (hit) x->hitAt = at;
    if (c->overlay && (c->layoutFlags & chartLayoutNeedles)) {
        drawHighLow(x);
    } else {
        // Drawing puts bars under the other series; a click tries the
        // points first, then the bars.
        for (int pass = 0; pass < 2; pass++) {
            // When drawing, pass 0 takes the bars and pass 1 the rest; in a hit search draw is
            // false and the order turns round. What lies on top is therefore tried first.
            bool barPass = (pass == 0) == x->draw;
            x->hitBars = barPass;
            int32_t ordinal = 0;
            for (int32_t j = 0; j < c->nY; j++) {
                ChartVars *v = &c->vars[j];
                // Counted before the series is skipped, so a bar keeps its slot number whichever
                // pass reaches it. The count starts at 1, as chartBarSlot expects.
                if (v->bar > 0) ordinal++;
                if ((!c->overlay && v != first) || (v->bar > 0) != barPass) continue;
                drawSeries(x, v, v->bar > 0 ? ordinal : 0);
                if (x->draw && !c->overlay) drawZeroLine(x);
            }
        }
    }
    if (x->draw) {
        // Overlaid series share one zero line, drawn after the last of them; separate plots drew
        // theirs in the loop.
        if (c->overlay && x->zero != frame->top && x->zero != frame->bottom) drawZeroLine(x);
        drawGroupEnd();
        // The frame's border draws after the plot.
        clrSetForeDefault();
        PenNormal();
    }
}

int32_t chartPieGeometry(Chart *c, const double *totals, int32_t g, const Rect *frame, Rect *pie) {
    int32_t start, span = nomAxisLevelSpan(&c->catAxis, frame->right - frame->left, g, &start);
    int32_t cv = (frame->top + frame->bottom) / 2, ch = frame->left + start + span / 2;
    int32_t fh = frame->bottom - frame->top;
    // Three quarters of the smaller of the frame's height and the group's width: a height of 200
    // and a width of 120 give a diameter of 90.
    int32_t d = ((fh < span ? fh : span) * 3) / 4;
    if (chartGroupCount(c) >= 2) {
        // Groups that all total 0 draw no pie rather than divide by 0.
        double largest = totals ? totals[0] : 0, t = totals ? totals[g + 1] : 0;
        // The square root makes the area, not the diameter, follow the total. A group with a
        // quarter of the largest total gets half the diameter, 45 instead of 90.
        d = largest > 0 ? int32_t(d * std::sqrt(t / largest)) : 0;
    }
    *pie = Rect{int16_t(cv - d / 2), int16_t(ch - d / 2), int16_t(cv - d / 2 + d), int16_t(ch - d / 2 + d)};
    return d / 2;
}

// Slices take positive values only: the group's total counts them alone,
// so negative values would overrun the circle.
static int32_t walkPie(Chart *c, ChartVars *v, const Rect *frame, const uint16_t *changed, Point *hit) {
    uint16_t *rs = smdGetRowStates(c->table);
    int32_t L = chartLevelCount(c), G = chartGroupCount(c);
    if (!v->totals) return -1;
    for (int32_t g = 0; g < G; g++) {
        Rect pie;
        int32_t radius = chartPieGeometry(c, v->totals, g, frame, &pie);
        double total = v->totals[g + 1];
        if (radius <= 0 || !(total > 0)) continue;
        if (hit) {
            int32_t gs, gw = nomAxisLevelSpan(&c->catAxis, frame->right - frame->left, g, &gs);
            // Groups stand side by side, so a click is tested against the one whose strip holds
            // it. Missing that group's circle ends the search at once.
            if (hit->h < frame->left + gs || hit->h >= frame->left + gs + gw) continue;
            int32_t dh = hit->h - (pie.left + pie.right) / 2, dv = hit->v - (pie.top + pie.bottom) / 2;
            if (dh * dh + dv * dv > radius * radius) return -1;
        }
        int16_t angle = 0;
        if (hit) PtToAngle(&pie, *hit, &angle);
        int32_t startAngle = 0;
        double running = 0;
        for (int32_t l = 0; l < L; l++) {
            int32_t cell = l + g * L, row = chartCellRow(c, cell);
            if (row < 0) continue;
            double y;
            if (!smdVarWeightedValue(c->table, v->column, c->weightVar, row, &y) || !(y > 0)) continue;
            running += y;
            // Arcs are rounded to whole degrees, so the slice that completes the total takes what
            // is left of the circle. Seven equal values get 51 degrees each, and the last gets 360
            // - 306 = 54. The small tolerance allows for rounding in the running sum.
            int32_t arc = std::fabs(running - total) <= 1e-9 * total ? 360 - startAngle : chartPieArc(y, total);
            if (hit) {
                // Uses the start and arc that drawing uses, rounding included, so the hit agrees
                // with the slice on the screen.
                if (angle >= startAngle && angle < startAngle + arc) return row;
            } else if (!changed || !(changed[cell] & 0x8000)) {
                uint16_t state = rs ? rs[row] : 0;
                if (changed) state = uint16_t((state & 0xFFF0) | (changed[cell] & 0x0F));
                c->redrawCount += changed != nullptr;
                // A hidden row's slice is not painted, but its arc is still added below, so the
                // other slices keep their places.
                if (!(state & rsHidden)) {
                    int32_t slice[4] = {startAngle, (pie.left + pie.right) / 2, (pie.top + pie.bottom) / 2, arc};
                    int32_t colours[4] = {(state & rsSelected) != 0, (c->levelStates[l] & rsColor) >> 8,
                                          c->patterns ? c->levelPatterns[l] : -1, changed != nullptr};
                    Str255 label;
                    label[0] = 0;
                    if (state & rsLabelled) smdRowLabelOrValue(c->table, v->column, row, y, label);
                    drawPieSlice(&pie, nullptr, slice, colours, label[0] ? label : nullptr);
                }
            }
            startAngle += arc;
        }
        // The clicked group has been walked through without a match, and no other group can hold
        // the point.
        if (hit) return -1;
    }
    return -1;
}

static void drawPie(const Rect *frame, ChartVars *v, Chart *c, const uint16_t *changed) {
    drawGroupBegin();
    walkPie(c, v, frame, changed, nullptr);
    drawGroupEnd();
    clrSetForeDefault();
    PenNormal();
}

// The two numbers are the pointers given to dspNewThing, series first and then chart; the order
// must match there and in chartPlotClick.
static void chartPlotDraw(const Rect *frame, intptr_t series, intptr_t record) {
    Chart *c = reinterpret_cast<Chart *>(record);
    ChartVars *v = reinterpret_cast<ChartVars *>(series);
    // The painting code reads level colours from this array without testing it, so nothing is
    // drawn until it exists.
    if (!c->levelStates) return;
    if (c->pie) drawPie(frame, v, c, nullptr);
    else drawBars(frame, v, c, nullptr, nullptr);
}

static void clickFeedback(Chart *c, int32_t row, double value, ChartVars *v, Point at) {
    uint16_t *rs = smdGetRowStates(c->table);
    // Adds the selection bit to the row's present state, so its colour, marker and label bits are
    // kept.
    rowStateSetOne(c->table, row, uint16_t((rs ? rs[row] : 0) | rsSelected));
    Str255 s;
    smdRowLabelOrValue(c->table, v->column, row, value, s);
    // In srcXor mode, drawing the same text twice at the same place restores the pixels. The label
    // therefore shows while the button is down and vanishes without a redraw of the plot, provided
    // both MoveT calls agree.
    TextMode(srcXor);
    MoveT(int16_t(at.h + 3), int16_t(at.v + 3));
    DrawString(s);
    while (StillDown()) {
    }
    MoveT(int16_t(at.h + 3), int16_t(at.v + 3));
    DrawString(s);
    TextMode(srcOr);
}

// The row under a point of a plot frame, or -1.
int32_t chartRowAt(Chart *c, ChartVars *v, const Rect *frame, Point p, ChartVars **which) {
    *which = v;
    if (c->pie) {
        Point q = p;
        return walkPie(c, v, frame, nullptr, &q);
    }
    ChartCtx x{};
    x.hitAt = p;
    // Passing the context makes drawBars search for hitAt instead of painting.
    drawBars(frame, v, c, nullptr, &x);
    if (x.hitRow >= 0) *which = x.v;
    return x.hitRow;
}

// Returns 0 for a point outside the frame, 1 when a pie was clicked beside its slices, and
// otherwise 2. The options menu and the crosshair are dealt with before the selection, so neither
// of them changes it.
static int32_t chartPlotClick(Point p, const Rect *frame, intptr_t series, intptr_t record) {
    Chart *c = reinterpret_cast<Chart *>(record);
    ChartVars *v = reinterpret_cast<ChartVars *>(series);
    if (!PtInRect(p, frame)) return 0;
    int16_t mods = appEventModifiers();
    if (!c->pie && (mods & optionKey) && dspGetTool() == dspToolPointer) {
        chartOptionClick(c, v, p);
        return 2;
    }
    if (dspGetTool() == dspToolCrossHair) {
        if (c->pie) return 2;
        if (c->vertical) dspRulerText(frame, nullptr, scaleOf(c, v), p);
        else dspRulerText(frame, scaleOf(c, v), nullptr, p);
        return 2;
    }
    if (c->pie && (mods & optionKey)) return 2;
    // Done before the search, so a plain click on an empty part of the plot clears the selection.
    // With shift, command or option held, the clicked row is added to it.
    if (!(mods & (shiftKey | cmdKey | optionKey))) rowStateDeselectAll(c->table, rsSelected);
    ChartVars *which = v;
    int32_t row = chartRowAt(c, v, frame, p, &which);
    if (row < 0) return c->pie ? 1 : 2;
    double y = 0;
    smdVarWeightedValue(c->table, which->column, c->weightVar, row, &y);
    clickFeedback(c, row, y, which, p);
    return 2;
}

// ---- frames -----------------------------------------------------------------------------

void chartReserveSpace(Chart *c, Rect *room) {
    // Missing nodes count as height 0, so parts that have not been built take no space.
    auto height = [](DspNode *n) { return n ? dspNodeRect(n).bottom - dspNodeRect(n).top : 0; };
    // Shrinks the caller's rectangle itself, so callers that still need the full room must pass a
    // copy.
    room->top = int16_t(room->top + height(c->titleList));
    room->bottom = int16_t(room->bottom - height(c->tailList) - height(c->outline) -
                           (c->legendBelow ? height(c->legendBelowNode) : 0));
    if (c->legendRight && c->legendRightNode) {
        Rect r = dspNodeRect(c->legendRightNode);
        room->right = int16_t(room->right - (r.right - r.left));
    }
    room->right = int16_t(room->right - 30);
    room->bottom = int16_t(room->bottom - 30);
}

static int32_t categoryLength(Chart *c, int32_t room, bool vertical) {
    // cw is the width one position gets when the axis fills the room. It is weighed against a
    // least width that follows the line height: with a height of 12, three overlaid series want 24
    // and a separate plot wants 18.
    int32_t h = dspTextLineHeight(dspStyleText), cw = nomAxisUnitWidth(&c->catAxis, room);
    int32_t want = c->overlay ? ((c->nY + 1) * h) / 2 : (3 * h) / 2;
    if (cw > want) want = cw;
    if (vertical) {
        // Labels read across when the axis still fits the room at their
        // width: the levels' labels, or where each group is one position
        // (stacked), the groups' labels.
        int32_t wide = 0;
        const int32_t *rows;
        int32_t n = nomAxisCells(&c->catAxis, &rows);
        const NomAxisRecord *a = &c->catAxis;
        if (n >= 0 || a->groupCount >= 2) {
            int32_t count = n >= 0 ? n : a->groupCount;
            for (int32_t i = 0; i < count; i++) {
                Str255 s;
                if (n >= 0) smdCellDisplayText(nullptr, rows ? rows[i] : i, c->table, chartInner(c), s);
                else smdCellDisplayText(nullptr, a->groupRows ? a->groupRows[i] : i, c->table, chartOuter(c), s);
                if (StringWidth(s) > wide) wide = StringWidth(s);
            }
            wide += 4;
            // Wider positions for the labels are accepted only while the whole axis still fits the
            // room.
            if (wide > want && nomAxisLength(a, wide) <= room) want = wide;
        }
        if (h > want && nomAxisLength(&c->catAxis, h) <= room) want = h;
    } else if (want > h) want = h;
    // When the share of the room was wide enough, the room itself is returned, which avoids losing
    // the pixels that a length built from whole units would leave over.
    if (want == cw) return room;
    int32_t len = nomAxisLength(&c->catAxis, want);
    // Lengths end up in the 16-bit fields of a Point, so they are capped below 32767.
    return len > 32000 ? 32000 : len;
}

static int32_t widestTick(const AxisRecord *a) { return dspAxisLabelRoom(a); }

// The series' names stand turned beside their value axes while the frames
// are as tall as every name turned; else they all stand above their plots,
// read across, so that none runs into another plot.
static bool titlesAbove(Chart *c, bool vertical, Point frameSize) {
    if (c->overlay || !vertical) return false;
    dspRestoreTextStyle();
    for (int32_t j = 0; j < c->nY; j++)
        if (drawTextVertHeight(smdVarName(c->vars[j].column)) + 10 > frameSize.v) return true;
    return false;
}

static DspNode *newPlot(Chart *c, ChartVars *v, bool vertical, Point frameSize, Point valueSize, Point catSize,
                        bool above, DspNode **frameOut, DspNode **catOut, DspNode **axisOut) {
    DspNode *thing = dspNewThing(intptr_t(v), intptr_t(c), chartPlotDraw, chartPlotClick);
    DspNode *frame = dspNewGFrame(frameSize, 6100, thing, nullptr);
    if (!thing || !frame) return nullptr;
    AxisRecord *axes[2] = {nullptr, nullptr};
    Point sizes[2] = {valueSize, valueSize};
    const unsigned char *titles[2] = {nullptr, nullptr};
    int32_t flags[2] = {axisLeafSide, axisLeafVertical};
    DspNode *leaves[2] = {nullptr, nullptr};
    // Selects the entry of the two-element arrays: 0 for a value axis along the side, 1 for a
    // vertical one. The other entry stays null, so the plot asks for one value axis.
    int k = vertical ? 1 : 0;
    axes[k] = const_cast<AxisRecord *>(scaleOf(c, v));
    const unsigned char *title = c->overlay ? nullptr : smdVarName(v->column);
    titles[k] = above ? nullptr : title;
    DspNode *valuePart = dspAddFrameAxes(frame, axes, sizes, titles, flags, leaves);
    DspNode *cat = dspNewNomAxisLeaf2(&c->catAxis, catSize, vertical ? 4 : 5);
    if (!valuePart || !cat) return nullptr;
    // The frame and its category leaf share a width in vertical plots and a height in horizontal
    // ones, which keeps the labels in line with the bars.
    if (vertical) dspFrameLinkWidth(frame, cat);
    else dspFrameLinkHeight(frame, cat);
    nomAxisAddDependent(&c->catAxis, intptr_t(frame), intptr_t(cat), dspNomAxisChanged);
    *frameOut = frame, *catOut = cat, *axisOut = leaves[k];
    DspNode *plot;
    if (vertical) {
        // The node gets the address of showLevelLabels, not its value, so the ChartVars array must
        // not move while the node is in use.
        DspNode *column = dspNewVList(dspNewBorderRect(0, 0, 0, 0, 31, frame), dspNewIfNode(reinterpret_cast<uint8_t *>(&v->showLevelLabels), cat));
        plot = dspNewHList(valuePart, column);
        // Half a line below the name clears the top tick label, which stands
        // half its height above the frame.
        if (above) plot = dspNewVList(dspNewBorderRect(0, 0, 0, int16_t(dspTextLineHeight(dspStyleText) / 2), 0, dspNewStrLeaf(title)), plot);
    } else {
        // The value axis under the frame alone, so that its scale meets the bars.
        plot = dspNewHList(cat, dspNewVList(dspNewBorderRect(0, 0, 0, 0, 31, frame), valuePart));
    }
    int16_t h = int16_t(dspTextLineHeight(dspStyleText));
    return dspNewPicSet(dspNewBorderRect(h, h, h, h, 143, plot));
}

// The frame, value-axis and category-leaf sizes of the bar plots in a room.
static void barSizes(Chart *c, const Rect *room, bool vertical, Point *frameOut, Point *valueOut, Point *catOut) {
    int32_t h = dspTextLineHeight(dspStyleText), W = room->right - room->left, H = room->bottom - room->top;
    int32_t n = c->overlay ? 1 : c->nY;
    int32_t valueWidth = 0;
    for (int32_t j = 0; j < c->nY; j++) {
        // The widest scale of the series is used for every plot, so that the frames line up.
        int32_t w = widestTick(scaleOf(c, &c->vars[j]));
        if (w > valueWidth) valueWidth = w;
    }
    valueWidth += h;
    int32_t catRoom = vertical ? W - valueWidth - 3 * h : H - 3 * h;
    int32_t length = categoryLength(c, catRoom, vertical);
    // Plots share the height equally, less a border of h above and below: 600 pixels, two plots
    // and an h of 12 leave 276 for each frame and its labels.
    int32_t plotH = H / n - 2 * h, labels = nomAxisLabelRoom(&c->catAxis, length, !vertical);
    Point frameSize, valueSize, catSize;
    if (vertical) {
        int32_t fh = plotH - labels < 30 ? 30 : plotH - labels;
        frameSize = Point{int16_t(fh), int16_t(length)};
        valueSize = Point{int16_t(fh), int16_t(valueWidth)};
        catSize = Point{int16_t(labels), int16_t(length)};
    } else {
        // The categories run along the height here, so the frame grows past its share of the room
        // when they need more length.
        int32_t fh = plotH - 2 * h > length ? plotH - 2 * h : length;
        if (fh < 30) fh = 30;
        // The labels, the frame and its border of h a side within the room.
        int32_t fw = W - 3 * h - labels;
        if (fw < 60) fw = 60;
        frameSize = Point{int16_t(fh), int16_t(fw)};
        valueSize = Point{int16_t(2 * h), int16_t(fw)};
        catSize = Point{int16_t(fh), int16_t(labels)};
    }
    *frameOut = frameSize, *valueOut = valueSize, *catOut = catSize;
}

static int32_t newBarPlots(Chart *c, Rect *room, bool vertical) {
    int32_t n = c->overlay ? 1 : c->nY;
    Point frameSize, valueSize, catSize;
    barSizes(c, room, vertical, &frameSize, &valueSize, &catSize);
    DspNode *list = dspNewVList(nullptr, nullptr);
    if (!list) return 0;
    DspNode *firstFrame = nullptr;
    bool above = titlesAbove(c, vertical, frameSize);
    for (int32_t j = 0; j < n; j++) {
        ChartVars *v = &c->vars[j];
        v->showLevelLabels = 1;
        DspNode *frame, *cat, *axis;
        DspNode *plot = newPlot(c, v, vertical, frameSize, valueSize, catSize, above, &frame, &cat, &axis);
        // The list is not yet linked into the chart, so disposing of it removes the plots made so
        // far and the caller sees an empty slot.
        if (!plot) {
            dspDispose(list);
            return 0;
        }
        // The other frames are linked to the first in both directions, so that the plots keep one
        // size when one of them is resized.
        if (firstFrame) {
            dspFrameLinkWidth(firstFrame, frame);
            dspFrameLinkHeight(firstFrame, frame);
        } else firstFrame = frame;
        if (c->overlay) {
            (vertical ? c->vOverlayFrame : c->hOverlayFrame) = frame;
            (vertical ? c->vOverlayCatLeaf : c->hOverlayCatLeaf) = cat;
            (vertical ? c->vOverlayAxisLeaf : c->hOverlayAxisLeaf) = axis;
        } else {
            (vertical ? v->vFrame : v->hFrame) = frame;
            (vertical ? v->vCatLeaf : v->hCatLeaf) = cat;
            (vertical ? v->vAxisLeaf : v->hAxisLeaf) = axis;
        }
        dspAppendChild(list, plot);
    }
    // The plots hang on the flag for the present state, so separate and overlaid sets can both
    // exist under one list while the flags decide which is shown.
    DspNode *node = dspNewIfNode(c->overlay ? &c->overlay : &c->separate, list);
    dspAppendChild(vertical ? c->vList : c->hList, node);
    // The slot plotsFor looks at is filled last, after the steps that can fail, so a failed build
    // is tried again next time.
    DspNode **slot = vertical ? (c->overlay ? &c->vOverlay : &c->vSeparate) : (c->overlay ? &c->hOverlay : &c->hSeparate);
    *slot = node;
    return 1;
}

// Stacked or overlaid plots get a legend once they are built: leave it the
// room it will take, so that it shows inside the window beside them.
static void reserveNewLegend(Chart *c, Rect *room) {
    // A legend that is already shown has been allowed for in chartReserveSpace, and reserving it
    // here too would count it twice.
    if (!(c->stacked || c->overlay) || c->legendRight || c->legendBelow) return;
    bool right = (c->layoutFlags & chartLayoutRight) != 0;
    Point size{int16_t(room->bottom - room->top), int16_t(room->right - room->left)}, cell;
    uint8_t pie = c->pie;
    c->pie = 0;  // the entries of the bar arrangement
    chartLegendLayout(c, &size, &cell, right, false);
    c->pie = pie;
    if (right) room->right = int16_t(room->right - size.h - 10);
    else room->bottom = int16_t(room->bottom - size.v - 10);
}

// Plots built for one overlay and stacking state show the cell count's
// sign; a change of either builds the other set.
static DspNode **plotsFor(Chart *c, bool vertical) {
    return vertical ? (c->overlay ? &c->vOverlay : &c->vSeparate) : (c->overlay ? &c->hOverlay : &c->hSeparate);
}

// Entries of fitRoom: 0 vertical separate, 1 vertical overlaid, 2 horizontal separate, 3
// horizontal overlaid.
static int32_t fitIndex(const Chart *c, bool vertical) { return (vertical ? 0 : 2) + (c->overlay ? 1 : 0); }

// Returns 1 when plots were made, 0 when they already existed and -1 on failure. Whichever it is,
// the axis count is set for the present stacking first, since the sizes depend on it.
int32_t chartBuildBarPlots(Chart *c, Rect *room, bool vertical) {
    if (c->stacked && c->stackAxis.nbin == 0) chartStackRanges(c);
    DspNode **list = vertical ? &c->vList : &c->hList;
    if (!*list) {
        *list = dspNewVList(nullptr, nullptr);
        if (!*list) return -1;
        dspAppendChild(c->root, dspNewIfNode(vertical ? &c->vertical : &c->horizontal, *list));
    }
    if (c->catAxis.cellUnits == 0) c->catAxis.cellUnits = 4;
    int32_t L = chartLevelCount(c);
    // A negative count makes each group one position, as stacking needs. chartLevelCount drops the
    // sign, so L stays right when stacking is switched on or off.
    nomAxisSetCount(&c->catAxis, c->stacked ? -L : L);
    int32_t built = 0;
    if (!*plotsFor(c, vertical)) {
        Rect r = *room;
        chartReserveSpace(c, &r);
        reserveNewLegend(c, &r);
        if (!newBarPlots(c, &r, vertical)) return -1;
        // Records the full room, not the reduced copy, because chartFitWindow compares it with the
        // whole content rectangle.
        c->fitRoom[fitIndex(c, vertical)] = Point{int16_t(room->bottom - room->top), int16_t(room->right - room->left)};
        built = 1;
    }
    chartSetOrientation(c, vertical ? 1 : 0);
    if (c->stacked || c->overlay) chartPlaceLegend(c, -1);
    return built;
}

int32_t chartFitWindow(Chart *c) {
    if (!c || !c->report || c->pie || !(c->vertical || c->horizontal)) return 0;
    bool vertical = c->vertical != 0;
    if (!*plotsFor(c, vertical)) return 0;
    Rect room = *docContentRect(c->report);
    Point size{int16_t(room.bottom - room.top), int16_t(room.right - room.left)};
    Point &was = c->fitRoom[fitIndex(c, vertical)];
    // An unchanged window ends here, so calling this repeatedly costs no layout. The new size is
    // stored for this arrangement alone; the others are fitted when they are shown.
    if (size.v == was.v && size.h == was.h) return 0;
    was = size;
    chartReserveSpace(c, &room);
    Point frameSize, valueSize, catSize;
    barSizes(c, &room, vertical, &frameSize, &valueSize, &catSize);
    int32_t n = c->overlay ? 1 : c->nY;
    for (int32_t j = 0; j < n; j++) {
        ChartVars *v = &c->vars[j];
        DspNode *cat = c->overlay ? (vertical ? c->vOverlayCatLeaf : c->hOverlayCatLeaf) : (vertical ? v->vCatLeaf : v->hCatLeaf);
        DspNode *frame = c->overlay ? (vertical ? c->vOverlayFrame : c->hOverlayFrame) : (vertical ? v->vFrame : v->hFrame);
        // The category leaf first: the frame's size then holds along its ring.
        dspFrameSetSizePt(cat, catSize);
        dspFrameSetSizePt(frame, frameSize);
    }
    for (int32_t j = 0; j < c->nY; j++) {
        ChartVars *v = &c->vars[j];
        DspNode *leaf = c->overlay ? (vertical ? c->vOverlayAxisLeaf : c->hOverlayAxisLeaf) : (vertical ? v->vAxisLeaf : v->hAxisLeaf);
        AxisRecord *axis = c->overlay ? (c->stacked ? &c->stackAxis : &c->axis) : (c->stacked ? &v->stackAxis : &v->axis);
        // The axis is laid out again after the frames have their new size, since its labels depend
        // on the length.
        if (leaf) dspAxisLeafLayout(leaf, axis);
        // Overlaid series share one value-axis leaf, so one round is enough.
        if (c->overlay) break;
    }
    if (c->stacked || c->overlay) chartPlaceLegend(c, -1);
    docRelayout(c->report, nullptr);
    return 1;
}

int32_t chartBuildPie(Chart *c, Rect *room) {
    int32_t L = chartLevelCount(c), oldUnits = c->catAxis.cellUnits;
    // A pie needs one position per group, hence the negative count. The units are changed as well,
    // so the old value is kept for the failure path.
    nomAxisSetCount(&c->catAxis, -L);
    c->catAxis.cellUnits = 0;
    nomAxisDivisor(&c->catAxis);
    if (!c->pieSet) {
        Rect r = *room;
        chartReserveSpace(c, &r);
        // The totals come first because the pies are sized from them. If they fail, the list stays
        // null, the loop is skipped and the cleanup below runs.
        DspNode *list = chartStackTotals(c, true) ? dspNewVList(nullptr, nullptr) : nullptr;
        int32_t h = dspTextLineHeight(dspStyleText);
        int32_t fw = (r.right - r.left) - 2 * CharWidth('W'), fh = (r.bottom - r.top) / c->nY;
        if (fw < 40) fw = 40;
        if (fh < 40) fh = 40;
        DspNode *first = nullptr;
        for (int32_t j = 0; list && j < c->nY; j++) {
            ChartVars *v = &c->vars[j];
            // The pies stand under each other on the same category axis, so the labels appear
            // under the last one.
            v->showLevelLabels = j == c->nY - 1;
            DspNode *frame = dspNewGFrame(Point{int16_t(fh), int16_t(fw)}, 6100,
                                          dspNewThing(intptr_t(v), intptr_t(c), chartPlotDraw, chartPlotClick), nullptr);
            DspNode *cat = dspNewNomAxisLeaf2(&c->catAxis, Point{int16_t(dspTextLineHeight(1) + 5), int16_t(fw)}, 4);
            DspNode *pad = dspFrameSetBackground(3, dspNewGFrame(Point{int16_t(fh), 1}, 0, nullptr, nullptr));
            if (!frame || !cat || !pad) {
                dspDispose(list);
                list = nullptr;
                break;
            }
            v->pieFrame = frame;
            if (first) dspFrameLinkWidth(first, frame), dspFrameLinkHeight(first, frame);
            else first = frame;
            dspFrameLinkWidth(frame, cat);
            DspNode *column = dspNewVList(frame, dspNewIfNode(reinterpret_cast<uint8_t *>(&v->showLevelLabels), cat));
            DspNode *row = dspNewHList(dspNewHListAligned('M', dspNewVStrLeaf(smdVarName(v->column)), pad), column);
            dspAppendChild(list, dspNewBorderRect(int16_t(h / 2), int16_t(h / 2), int16_t(h / 2), int16_t(h / 2), 0, row));
        }
        if (!list) {
            // Nothing was attached to the chart yet, so it is enough to free the totals and put
            // the axis back to one position per level with its old units.
            for (int32_t j = 0; j < c->nY; j++) MEMFree(&c->vars[j].totals);
            nomAxisSetCount(&c->catAxis, L);
            c->catAxis.cellUnits = oldUnits;
            nomAxisDivisor(&c->catAxis);
            return 0;
        }
        c->pieSet = dspNewPicSet(list);
        dspAppendChild(c->root, dspNewIfNode(&c->pie, c->pieSet));
    }
    if (!c->legendBelow && !c->legendRight && c->root) {
        Rect r = dspNodeRect(c->root);
        int32_t w = r.right - r.left, hh = r.bottom - r.top;
        // While no legend is shown, its side follows the shape of the plot area: 400 wide by 300
        // high puts it below, a tall area puts it on the right, and a square one leaves the choice
        // as it was.
        if (w > hh) c->layoutFlags = (c->layoutFlags & ~chartLayoutRight) | chartLayoutBelow;
        else if (hh > w) c->layoutFlags = (c->layoutFlags & ~chartLayoutBelow) | chartLayoutRight;
    }
    chartSetOrientation(c, -1);
    chartPlaceLegend(c, -1);
    return 1;
}

static bool meets(DspNode *n, GrafPtr port) {
    if (!n) return false;
    Rect r = dspNodeRect(n);
    // Without a port or a visible region the node counts as visible, so a redraw is done rather
    // than missed.
    return port && port->visRgn ? RectInRgn(&r, port->visRgn) : true;
}

static void redrawFrame(Chart *c, DspNode *frame, ChartVars *v, GrafPtr port) {
    if (!meets(frame, port)) return;
    Rect r = dspNodeRect(frame);
    // Drawing is confined to the frame, because markers and labels near its edge would otherwise
    // paint over the axes. The caller's clip is restored afterwards.
    RgnHandle save = NewRgn();
    GetClip(save);
    ClipRect(&r);
    // The array begins with one style per level, and the cell states follow. Skipping the levels
    // lets the drawing code index it by cell number.
    const uint16_t *changed = c->levelStates + chartLevelCount(c);
    if (c->pie) drawPie(&r, v, c, changed);
    else drawBars(&r, v, c, changed, nullptr);
    SetClip(save);
    DisposeRgn(save);
}

void chartRedrawChanged(Chart *c, GrafPtr port) {
    if (!c->levelStates) return;
    // Overlaid series share one frame, and drawing it once covers them all. Pies have a frame for
    // each series even when overlay is set.
    if (c->overlay && !c->pie) {
        redrawFrame(c, c->vertical ? c->vOverlayFrame : c->hOverlayFrame, &c->vars[0], port);
    } else {
        for (int32_t j = 0; j < c->nY; j++) {
            ChartVars *v = &c->vars[j];
            redrawFrame(c, c->pie ? v->pieFrame : c->vertical ? v->vFrame : v->hFrame, v, port);
        }
    }
    DspNode *legend = c->legendRight ? c->legendRightFrame : c->legendBelow ? c->legendBelowFrame : nullptr;
    if (legend && meets(legend, port)) {
        Rect r = dspNodeRect(legend);
        chartLegendDrawEntries(&r, c, c->levelStates + chartLevelCount(c));
    }
}

void chartInvalSeries(Chart *c, ChartVars *v) {
    DspNode *n;
    // In an overlay a series cannot be repainted apart from the others, so the whole list is
    // invalidated.
    if (c->overlay) n = c->pie ? c->pieSet : c->vertical ? c->vList : c->hList;
    else n = c->pie ? v->pieFrame : c->vertical ? v->vFrame : v->hFrame;
    if (n && c->report) {
        Rect r = dspNodeRect(n);
        InvalRect(&r);
    }
    DspNode *legend = c->legendRight ? c->legendRightNode : c->legendBelow ? c->legendBelowNode : nullptr;
    if (legend && c->report) {
        Rect r = dspNodeRect(legend);
        InvalRect(&r);
    }
}
