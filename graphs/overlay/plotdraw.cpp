// The overlay plot's display side: its frames with their axes, each series
// drawn as points, lines, step lines or needles clipped to the frame, the
// high-low and range-bar modes of the overlaid frame, the series outline,
// the options, the redraw after row-state changes, and the clicks.
#include <cstdlib>

#include "display/services.h"
#include "foundation/memblock.h"
#include "graphs/overlay/plot.h"
#include "graphs/services.h"
#include "kit/menu.h"
#include "kit/quickdraw.h"
#include "kit/resource.h"
#include "kit/scrap.h"
#include "shell/appstate.h"
#include "shell/docs.h"
#include "shell/layers.h"
#include "shell/menus.h"
#include "shell/scwind.h"
#include "shell/winobj.h"
#include "table/rowstate.h"
#include "table/smdata.h"

// Draws the plot from stored row positions and turns clicks and menu choices into changes of the
// record. plotBuild makes display nodes that hold pointers to the PlotRecord, its series and their
// flag bytes, so the record must stay in place while the nodes exist. The nodes call back into
// plotFrameDraw and plotFrameClick, with series 0 for the overlaid frame and a series pointer for
// a separate one. Y positions come from commonPos when overlaid and from ownPos when separate. The
// option functions change flags and return 1 or true when the caller has to lay out again;
// otherwise they invalidate what changed themselves.
constexpr uint8_t stOff = 0, stOn = 1, stEnabled = 2, stDisabled = 4, stKeepDisabled = 6;

// Both arrays hold the same column on different scales: commonPos on the shared Y axis, ownPos on
// the series' own axis. Either can be null, so callers test the result.
static const XyFract *positionsOf(PlotRecord *p, PlotSeries *s) { return p->overlaid ? s->commonPos : s->ownPos; }

// Turns a place in the drawing order into a table row. Without an xOrder the rows are taken in
// table order.
static int32_t rowAt(PlotRecord *p, int32_t k) { return p->xOrder ? p->xOrder[k] : k; }

// Merges a row's state word with the look of its series. In separate frames the row keeps its own
// colour and marker. Overlaid, the series' marker replaces the row's, so that the series can be
// told apart. With high-low on, or with range bars for a series without a line sample, the series'
// colour replaces the row's too, and only the bits in 0x800F survive from the row.
uint16_t plotMarkerState(PlotRecord *p, PlotSeries *s, uint16_t st) {
    if (p->separate) return st;
    if (!p->highLow && (!p->rangeBars || s->showLineSample)) return uint16_t((st & ~rsMarker) | (s->marker & rsMarker));
    return uint16_t((st & 0x800F) | ((s->color << 8) & rsColor) | (s->marker & rsMarker));
}

// What the previous point left behind. penNone means there is none to connect to, and penOutside
// that no marker is due. drawSeries tests for these two only, so penOn and penEnded act alike.
enum { penNone = 0, penOutside = 1, penOn = 2, penEnded = 3 };

// All four edges count as inside, unlike QuickDraw's own rectangles, which leave out the bottom
// and right edge.
static bool inside(const Rect *r, Point q) { return q.v >= r->top && q.v <= r->bottom && q.h >= r->left && q.h <= r->right; }

// Walks the rows in drawing order, joining each point to the one before and then drawing its
// marker, so a marker lies over the segment that leads to it.
static void drawSeries(PlotRecord *p, PlotSeries *s, const Rect *frame) {
    SmdTable *t = p->table;
    const uint16_t *rs = smdGetRowStates(t);
    const XyFract *yp = positionsOf(p, s);
    if (!yp || !p->xPos) return;
    uint32_t mode = s->lineMode;
    // The bar modes override the line mode for this drawing only; s->lineMode is kept and applies
    // again when the mode is turned off. High-low draws no lines, range bars only straight ones.
    if (p->overlaid && p->highLow) mode = plotLineNone;
    if (p->overlaid && p->rangeBars && (mode == plotLineStep || mode == plotLineNeedle)) mode = plotLineNone;
    int32_t state = penNone;
    Point prev{0, 0};
    clrSetFore(int32_t(s->color));
    for (int32_t k = 0; k < p->rowCount; k++) {
        int32_t r = rowAt(p, k);
        uint16_t st = rs ? rs[r] : 0;
        // A hidden row or one without a position breaks the line: the next usable point starts a
        // new run instead of being joined across the gap.
        if ((st & rsHidden) || xyFractSkipped(p->xPos[r]) || xyFractSkipped(yp[r])) {
            state = penNone;
            continue;
        }
        Point q = fractToPoint(p->xPos[r], yp[r], frame);
        bool in = inside(frame, q);
        switch (mode) {
            case plotLineLine:
                if (state == penNone) {
                    if (in) MoveT(q.h, q.v), state = penOn;
                    else state = penOutside;
                } else {
                    // drawClipSegment moves its first argument, so the test works on a copy and
                    // prev stays whole for the real clipping below.
                    Point a = prev;
                    Point b = q;
                    if (drawClipSegment(&a, b, frame) >= 0 || in || inside(frame, prev)) {
                        Point from = prev, to = q;
                        // Clip both ends into the frame, then draw what is left.
                        if (drawClipSegment(&from, to, frame) >= 0 && drawClipSegment(&to, from, frame) >= 0) {
                            MoveT(from.h, from.v);
                            LineT(to.h, to.v);
                        }
                    }
                    // The state describes the current point, not the segment: a line leaving the
                    // frame is drawn up to the edge, but its outside end gets no marker.
                    state = in ? penEnded : penOutside;
                }
                break;
            case plotLineStep:
                // The first point of a run has nothing to step from, so it only sets the state.
                if (state == penNone) state = in ? penEnded : penOutside;
                else {
                    Point a = prev, b = q;
                    int16_t rc = plotClipSegment(frame, &a, &b);
                    // The size of the result picks the strokes: 1 is the horizontal part alone, 3
                    // the horizontal then the vertical, 2 one stroke between the clipped ends.
                    // From h 10, v 50 to h 30, v 20, a result of 3 draws to h 30, v 50 and then up
                    // to v 20.
                    int16_t m = int16_t(std::abs(rc));
                    if (m == 1 || m == 3) {
                        MoveT(a.h, a.v);
                        LineT(b.h, a.v);
                        if (m == 3) LineT(b.h, b.v);
                    } else if (m == 2) {
                        MoveT(a.h, a.v);
                        LineT(b.h, b.v);
                    }
                    // The sign tells whether the new point lies outside (negative) or inside
                    // (positive). Zero leaves that open, so the point itself is tested.
                    state = rc < 0 ? penOutside : rc > 0 ? penEnded : (in ? penEnded : penOutside);
                }
                break;
            case plotLineNeedle:
                // A needle needs no previous point. One whose value lies above the frame is still
                // drawn, cut at the top, but without a marker: with top 10, bottom 110 and q.v 4
                // it runs from 109 to 10.
                if (q.h >= frame->left && q.h <= frame->right && q.v <= frame->bottom) {
                    int16_t top = q.v < frame->top ? frame->top : q.v;
                    MoveT(q.h, int16_t(frame->bottom - 1));
                    LineT(q.h, top);
                    state = q.v < frame->top ? penOutside : penEnded;
                } else state = penOutside;
                break;
            default: state = in ? penEnded : penOutside; break;
        }
        // penOutside is what keeps markers out of the area beyond the frame, in each line mode and
        // also when no line is drawn.
        if (s->showPoints && state != penOutside) {
            drawRowMarker(q, plotMarkerState(p, s, st));
            // Sets the series' colour again after the marker, which is drawn with the row state's
            // own colour bits, so that labels and later segments keep it.
            clrSetFore(int32_t(s->color));
            // In the bar modes drawHighLow labels the row once at the top of its bar; labelling
            // here as well would repeat the text at each series' point.
            if ((st & rsLabelled) && !p->highLow && !p->rangeBars) dspDrawRowLabel(t, q, r);
            if (mode == plotLineLine) MoveT(q.h, q.v);
        }
        // Kept for outside points too, so that the next segment can enter the frame from the right
        // direction.
        prev = q;
    }
    clrSetForeDefault();
}

// Draws one vertical bar per visible row, from the highest to the lowest of its values over all
// series. It reads commonPos directly, as the bars only make sense on the shared Y axis.
static void drawHighLow(PlotRecord *p, const Rect *frame) {
    SmdTable *t = p->table;
    const uint16_t *rs = smdGetRowStates(t);
    for (int32_t k = 0; k < p->rowCount; k++) {
        int32_t r = rowAt(p, k);
        if ((rs && (rs[r] & rsHidden)) || xyFractSkipped(p->xPos[r])) continue;
        int16_t h = fractToH(p->xPos[r], frame);
        if (h < frame->left || h > frame->right) continue;
        // Pixels grow downwards, so the highest value has the smallest v. Points at v 40, 70 and
        // 55 give hi 40 and lo 70.
        int32_t lo = INT32_MIN, hi = INT32_MAX;  // pixels: lo the lowest point (largest v)
        for (uint32_t j = 0; j < p->nY; j++) {
            const XyFract *yp = p->series[j].commonPos;
            if (!yp || xyFractSkipped(yp[r])) continue;
            int16_t v = fractToV(yp[r], frame);
            if (v > lo) lo = v;
            if (v < hi) hi = v;
        }
        // lo is untouched when no series has a value in this row, and equals hi when there is one
        // value or all fall on the same pixel. Neither case has a bar, nor a label.
        if (lo == INT32_MIN || lo == hi) continue;
        int16_t top = int16_t(hi < frame->top ? frame->top : hi), bottom = int16_t(lo > frame->bottom ? frame->bottom : lo);
        MoveT(h, top);
        LineT(h, bottom);
        // Range bars add a cap reaching 5 pixels to each side. The caps sit at the clipped ends,
        // so a bar cut by the frame has its cap on the frame's edge.
        if (p->rangeBars) {
            MoveT(int16_t(h - 5), top), LineT(int16_t(h + 5), top);
            MoveT(int16_t(h - 5), bottom), LineT(int16_t(h + 5), bottom);
        }
        if (rs && (rs[r] & rsLabelled)) dspDrawRowLabel(t, Point{top, h}, r);
    }
}

void plotFrameDraw(const Rect *frame, intptr_t series, intptr_t record) {
    PlotRecord *p = reinterpret_cast<PlotRecord *>(record);
    drawGroupBegin();
    // Series 0 stands for the overlaid frame with all its series. The bars go first so that lines
    // and markers lie on top of them.
    if (p->overlaid && series == 0) {
        if (p->highLow || p->rangeBars) drawHighLow(p, frame);
        for (uint32_t j = 0; j < p->nY; j++) drawSeries(p, &p->series[j], frame);
    } else if (series) drawSeries(p, reinterpret_cast<PlotSeries *>(series), frame);
    drawGroupEnd();
}

// ---- clicks ---------------------------------------------------------------------------

static int32_t brushRowMap(int32_t k, void *data) { return rowAt(static_cast<PlotRecord *>(data), k); }

// Tells whether a row's point is under the brush. The rectangle is converted once, on the call
// with first set, and kept in brushRect for the calls that follow; plotFrameClick must have stored
// brushFrame before that.
static Boolean brushHit(int32_t row, const Rect *r, Boolean first, void *data) {
    PlotRecord *p = static_cast<PlotRecord *>(data);
    if (first) {
        Point a = pointToFract(Point{r->top, r->left}, Point{p->brushFrame.top, p->brushFrame.left},
                               Point{p->brushFrame.bottom, p->brushFrame.right});
        Point b = pointToFract(Point{r->bottom, r->right}, Point{p->brushFrame.top, p->brushFrame.left},
                               Point{p->brushFrame.bottom, p->brushFrame.right});
        // Fractions need not run the same way as pixels, so the corners are sorted: a.v 900 and
        // b.v 300 give top 300 and bottom 900. Unsorted, the range tests below would match
        // nothing.
        p->brushRect = Rect{a.v < b.v ? a.v : b.v, a.h < b.h ? a.h : b.h, a.v < b.v ? b.v : a.v, a.h < b.h ? b.h : a.h};
    }
    if (row < 0 || row >= p->rowCount || xyFractSkipped(p->xPos[row])) return false;
    int16_t x = p->xPos[row];
    if (x < p->brushRect.left || x > p->brushRect.right) return false;
    // Overlaid, a row has one point per series, so x alone decides, in keeping with the
    // full-height brush of plotBuild.
    if (p->overlaid || !p->brushYPos) return true;
    int16_t y = p->brushYPos[row];
    return !xyFractSkipped(y) && y >= p->brushRect.top && y <= p->brushRect.bottom;
}

static int32_t seriesPopupItem(uintptr_t series, uintptr_t record, int16_t item, int16_t menu, int16_t, int32_t);

static void copyRowLabel(SmdTable *t, int32_t row) {
    Str255 s;
    dspRowLabelText(t, row, s);
    // Clears the scrap before adding the text, so that no older content in another format stays
    // beside it. The first byte of s is its length, and the text follows it.
    ZeroScrap();
    PutScrap(s[0], kitFourCC("TEXT"), s + 1);
}

// Handles a click by the current tool. Returns 0 for the lasso on an overlaid frame and 2
// otherwise.
static int32_t plotFrameClick(Point pt, const Rect *frame, intptr_t series, intptr_t record) {
    PlotRecord *p = reinterpret_cast<PlotRecord *>(record);
    PlotSeries *only = reinterpret_cast<PlotSeries *>(series);
    int32_t tool = dspGetTool();
    // The lasso reads one series' own positions. The overlaid frame passes no series, so only
    // would be null further down.
    if (p->overlaid && tool == dspToolLasso) return 0;
    if (tool == dspToolCrossHair) {
        dspRulerText(frame, &p->xAxis, p->overlaid ? &p->yAxis : &only->axis, pt);
        return 2;
    }
    if (tool == dspToolBrush) {
        // brushHit reads the frame and the Y positions while brushTrack runs, so both are set
        // before it. The rows are set again for the current count.
        p->brushFrame = *frame;
        p->brushYPos = only ? only->ownPos : nullptr;
        brushSetNode(&p->brush, dspHitNode(p->report->root, pt));
        brushSetRows(&p->brush, p->table, p->rowCount);
        brushTrack(&p->brush, pt);
        return 2;
    }
    brushStopIfNode(&p->brush);
    if (tool == dspToolLasso) return dspLassoRows(pt, frame, p->table, p->rowCount, p->xOrder, p->xPos, only->ownPos), 2;
    int16_t mods = appEventModifiers();
    // A plain click clears the selection before looking for a point, so clicking an empty spot
    // deselects everything. Shift and Command keep what is selected.
    if (!(mods & (shiftKey | cmdKey))) rowStateDeselectAll(p->table, rsSelected);
    int32_t hit = -1;
    RowPickBest best{0, 0, INT32_MAX};  // nearest so far: none
    for (uint32_t j = 0; j < p->nY; j++) {
        PlotSeries *s = &p->series[j];
        // Series whose points are not shown cannot be hit. best is handed from series to series,
        // so the search compares points across all of them and not just within one.
        if ((only && s != only) || !s->showPoints) continue;
        int32_t r = dspNearestRow(pt, frame, p->table, p->rowCount, p->xOrder, p->xPos, positionsOf(p, s), &best);
        if (r >= 0) hit = r;
    }
    if (hit >= 0) {
        uint16_t *rs = smdGetRowStates(p->table);
        uint16_t st = rs ? rs[hit] : 0;
        // Command toggles the row; without it the row is added to whatever selection is left.
        rowStateSetOne(p->table, hit, uint16_t((mods & cmdKey) ? st ^ rsSelected : st | rsSelected));
        if (mods & optionKey) copyRowLabel(p->table, hit);
    } else if (!p->overlaid && (mods & optionKey) && only) {
        MenuHandle m = GetMenu(26034);
        if (m) {
            uint8_t states[8];
            plotSeriesMenuStates(only, p, states);
            // The menu is shared by all series, so its marks are set for this series each time
            // before it opens.
            menuApplyItemStates(m, states);
            // PopUpMenuSelect needs the menu in the menu list; it is taken out again right after
            // the choice.
            InsertMenu(m, -1);
            Point g = pt;
            LocalToGlobal(&g);
            int32_t chosen = PopUpMenuSelect(m, g.v, g.h, 0);
            DeleteMenu(26034);
            // The low word is the item, the high word the menu or submenu it came from. A low word
            // of 0 means nothing was chosen.
            if (chosen & 0xFFFF)
                seriesPopupItem(uintptr_t(only), uintptr_t(p), int16_t(chosen & 0xFFFF), int16_t(chosen >> 16), 0, 0);
        }
    }
    return 2;
}

// ---- frames -----------------------------------------------------------------------------

static void xPosChanged(intptr_t record, intptr_t, int32_t flags, const AxisRecord *a) {
    PlotRecord *p = reinterpret_cast<PlotRecord *>(record);
    // Only a new scale moves the points; other axis changes leave the stored fractions valid.
    if ((flags & axisChangeScale) && p->xPos) plotComputePositions(p->table, p->xVar, a, p->xPos, p->rowCount);
}
static void ownPosChanged(intptr_t record, intptr_t series, int32_t flags, const AxisRecord *a) {
    PlotRecord *p = reinterpret_cast<PlotRecord *>(record);
    PlotSeries *s = reinterpret_cast<PlotSeries *>(series);
    // ownPos can still be null here: a plot that starts overlaid gets these arrays on its first
    // switch to separate frames.
    if ((flags & axisChangeScale) && s->ownPos) plotComputePositions(p->table, s->yVar, a, s->ownPos, p->rowCount);
}
static void commonPosChanged(intptr_t record, intptr_t series, int32_t flags, const AxisRecord *a) {
    PlotRecord *p = reinterpret_cast<PlotRecord *>(record);
    PlotSeries *s = reinterpret_cast<PlotSeries *>(series);
    if ((flags & axisChangeScale) && s->commonPos) plotComputePositions(p->table, s->yVar, a, s->commonPos, p->rowCount);
}

// Builds one frame for the overlaid plot or one per series, each with its axes, under an IF node
// tied to the matching flag. Both sets can then exist side by side, and switching only flips the
// flags. Returns null when a node cannot be made.
DspNode *plotNewFrames(PlotRecord *p, Point size, bool overlaid) {
    uint32_t n = overlaid ? 1 : p->nY;
    int16_t h = int16_t(dspTextLineHeight(dspStyleText));
    DspNode *list = dspNewVList(nullptr, nullptr), *first = nullptr;
    if (!list) return nullptr;
    for (uint32_t i = 0; i < n; i++) {
        PlotSeries *s = overlaid ? nullptr : &p->series[i];
        // The two numbers come back as series and record in plotFrameDraw and plotFrameClick; a
        // null series marks the overlaid frame.
        DspNode *thing = dspNewThing(intptr_t(s), intptr_t(p), plotFrameDraw, plotFrameClick);
        DspNode *frame = dspNewGFrame(size, 6200, thing, nullptr);
        DspNode *xLeaf = dspNewAxisLeaf(&p->xAxis, Point{size.h, 30}, 'h', 't');
        DspNode *yLeaf = dspNewAxisLeaf(overlaid ? &p->yAxis : &s->axis, Point{size.v, 30}, 'v', 'r');
        if (!frame || !xLeaf || !yLeaf) {
            dspDispose(list);
            return nullptr;
        }
        if (overlaid) p->overlayFrame = frame;
        else s->frame = frame;
        // Ties each later frame to the first, so that resizing one keeps the separate frames equal
        // in size.
        if (first) dspFrameLinkWidth(first, frame), dspFrameLinkHeight(first, frame);
        else first = frame;
        dspFrameLinkWidth(frame, xLeaf);
        dspFrameLinkHeight(frame, yLeaf);
        dspAxisLeafAttach(xLeaf, frame, intptr_t(xLeaf), dspFrameAxisChanged, 1);
        dspAxisLeafAttach(yLeaf, frame, intptr_t(yLeaf), dspFrameAxisChanged, 1);
        DspNode *xPart = p->xVar ? dspNewVListAligned('C', xLeaf, dspNewStrLeaf(smdVarName(p->xVar))) : xLeaf;
        bool last = overlaid || i == n - 1;
        // Frames above the last carry two forms of the X axis, the full one with its name and a
        // lower one without, each behind its own flag. The last frame has the full form whatever
        // the flags say.
        if (!last) {
            DspNode *alt = dspNewAxisLeaf(&p->xAxis, Point{size.h, 20}, 'h', 't');
            dspFrameLinkWidth(frame, alt);
            dspAxisLeafAttach(alt, frame, intptr_t(alt), dspFrameAxisChanged, 1);
            xPart = dspNewVList(dspNewIfNode(&p->fullXAxes, xPart), dspNewIfNode(&p->altXAxes, alt));
        }
        // The overlaid Y axis serves several columns and so carries no name; the outline lists
        // them instead.
        DspNode *yPart = overlaid ? yLeaf : dspNewHListAligned('M', dspNewVStrLeaf(smdVarName(s->yVar)), yLeaf);
        DspNode *column = dspNewVListAligned('C', dspNewBorderRect(0, 0, 0, 0, 31, frame), xPart);
        dspAppendChild(list, dspNewPicSet(dspNewBorderRect(h, h, h, h, 143, dspNewHList(yPart, column))));
    }
    DspNode *node = dspNewIfNode(overlaid ? &p->overlaid : &p->separate, list);
    (overlaid ? p->overlayList : p->separateList) = node;
    return node;
}

// Button leaves carry two 32-bit words: the series pointer's halves.
static PlotSeries *seriesOf(int32_t lo, int32_t hi) {
    // The casts to uint32_t stop sign extension: a low half of 0x80000010 is negative as int32_t
    // and would otherwise fill the upper half with ones.
    return reinterpret_cast<PlotSeries *>(uintptr_t(uint32_t(lo)) | (uint64_t(uint32_t(hi)) << 32));
}

static void drawLineSample(const Rect *r0, int32_t lo, int32_t hi) {
    PlotSeries *s = seriesOf(lo, hi);
    Rect r = *r0;
    InsetRect(&r, 2, 2);
    clrSetFore(int32_t(s->color));
    int16_t midV = int16_t((r.top + r.bottom) / 2), midH = int16_t((r.left + r.right) / 2);
    if (s->lineMode == plotLineStep) {
        MoveT(r.left, r.top), LineT(midH, r.top), LineT(midH, r.bottom), LineT(r.right, r.bottom);
    } else if (s->lineMode == plotLineNeedle) {
        MoveT(midH, r.top), LineT(midH, r.bottom);
    } else {
        MoveT(r.left, midV), LineT(r.right, midV);
    }
    clrSetForeDefault();
}

static void drawMarkerSample(const Rect *r, int32_t lo, int32_t hi) {
    PlotSeries *s = seriesOf(lo, hi);
    PlotRecord *p = s->owner;
    Point c{int16_t((r->top + r->bottom) / 2), int16_t((r->left + r->right) / 2)};
    // Stands in for a row that is selected and has the series' colour, then goes through
    // plotMarkerState so that the sample matches the markers in the frame. It needs s->owner,
    // which plotBuild sets for overlaid plots.
    drawRowMarker(c, plotMarkerState(p, s, uint16_t(rsSelected | ((s->color << 8) & rsColor))));
}

static int32_t seriesPopupItem(uintptr_t series, uintptr_t record, int16_t item, int16_t menu, int16_t, int32_t) {
    PlotRecord *p = reinterpret_cast<PlotRecord *>(record);
    // Choices from the main menu are passed as submenu 0, others with their submenu's number. The
    // value -1 asks for a toggle.
    if (plotSetSeriesOption(reinterpret_cast<PlotSeries *>(series), p, item, menu == 26034 ? 0 : menu, -1)) {
        docRelayout(p->report, nullptr);
        docInval(p->report);
    }
    return 2;
}
// The leaf holds no item states: they are made afresh as the menu opens.
static int32_t seriesPopupPrepare(MenuHandle m, uintptr_t series, uintptr_t record, unsigned char *) {
    PlotRecord *p = reinterpret_cast<PlotRecord *>(record);
    PlotSeries *s = reinterpret_cast<PlotSeries *>(series);
    uint8_t states[8];
    plotSeriesMenuStates(s, p, states);
    menuApplyItemStates(m, states);
    // The wording of item 6 depends on the mode, so it is chosen anew at each opening: string 3
    // for plain overlaid series and for separate ones with a line, 2 in the bar modes, 1 for a
    // separate series without a line.
    int16_t k = p->overlaid ? (!p->highLow && !p->rangeBars ? 3 : 2) : (s->lineMode ? 3 : 1);
    Str255 text;
    GetIndString(text, 133, k);
    SetMenuItemText(m, 6, text);
    return 1;
}

// Sets up the axes, positions, frames and outline of a new plot. A result below 1 from plotRanges
// is passed on before any node is made.
int32_t plotBuild(DspNode *root, PlotRecord *p, Point size, uint8_t options) {
    axisAddDependent(&p->xAxis, intptr_t(p), 0, xPosChanged);
    int32_t rc = plotRanges(p, options);
    if (rc < 1) return rc;
    for (uint32_t i = 0; i < p->nY; i++) {
        PlotSeries *s = &p->series[i];
        s->showPoints = s->showLineSample = 1;
        s->lineMode = plotLineLine;
        s->color = uint32_t(clrChartToPalette(int32_t(i)));
        // Markers run through eight values in bits 4-7 and then repeat: series 0 gets 0x10, series
        // 7 gets 0x80 and series 8 gets 0x10 again.
        s->marker = uint32_t(((i % 8) + 1) << 4);
        // Each series listens to both its own and the common axis, whichever mode is on. The
        // callbacks skip an array that does not exist yet.
        axisAddDependent(&s->axis, intptr_t(p), intptr_t(s), ownPosChanged);
        axisAddDependent(&p->yAxis, intptr_t(p), intptr_t(s), commonPosChanged);
    }
    // The frames get a list of their own so that the separate set, made later by plotDoMenuItem,
    // still lands above the outline.
    p->frameList = dspNewVList(nullptr, nullptr);
    DspNode *frames = plotNewFrames(p, size, p->overlaid != 0);
    if (!p->frameList || !frames) return 0;
    dspAppendChild(p->frameList, frames);
    dspAppendChild(root, p->frameList);
    // Overlaid, the brush is as high as the frame and selects by x; in separate frames it is a 16
    // by 16 square that tests y as well.
    brushInit(&p->brush, nullptr, p->table, p->rowCount, 16, int16_t(p->overlaid ? size.v : 16),
              p->overlaid ? uint32_t(brushFullHeight) : 0u, brushHit, p);
    brushSetRowMap(&p->brush, brushRowMap);
    DspNode *list = dspNewVList(nullptr, nullptr);
    for (uint32_t i = 0; i < p->nY; i++) {
        PlotSeries *s = &p->series[i];
        s->popup = dspSetHelpId(6220, dspNewPopupLeaf(26034, nullptr, uintptr_t(s), uintptr_t(p), seriesPopupItem,
                                                      seriesPopupPrepare));
        DspNode *row = dspNewHList(s->popup, nullptr);
        // Only the overlaid plot needs a legend of lines and markers. In a separate plot the
        // sample pointers are not set here, and invalNode accepts null.
        if (p->overlaid) {
            // A button leaf takes two 32-bit numbers, so the pointer is split here and joined
            // again by seriesOf.
            int32_t lo = int32_t(uint32_t(uintptr_t(s))), hi = int32_t(uint32_t(uint64_t(uintptr_t(s)) >> 32));
            s->owner = p;
            s->lineSample = dspNewButtonLeaf(Point{16, 20}, lo, hi, drawLineSample, nullptr);
            s->markerSample = dspNewButtonLeaf(Point{16, 16}, lo, hi, drawMarkerSample, nullptr);
            dspAppendChild(row, dspNewIfNode(&s->showLineSample, s->lineSample));
            dspAppendChild(row, dspNewIfNode(&s->showPoints, s->markerSample));
        }
        dspAppendChild(row, dspNewStrLeaf(smdVarName(s->yVar)));
        dspAppendChild(list, row);
    }
    p->outline = dspNewPicSet(dspNewBorderRect(5, 5, 5, 5, 143, list));
    dspAppendChild(root, p->outline);
    return 1;
}

// ---- options ---------------------------------------------------------------------------

void plotMenuStates(PlotRecord *p, uint8_t *s) {
    // The first byte is the number of items, and items count from 1. With fewer than two series
    // the overlay, bar and axis items stay disabled.
    s[0] = 7;
    s[1] = s[2] = s[3] = s[5] = stDisabled;
    s[4] = s[6] = stOff;
    s[7] = (p->options & plotRescale) ? stOn : stOff;
    if (p->nY >= 2) {
        if (p->overlaid) {
            s[1] = stOn;
            s[2] = p->highLow ? stOn : stOff;
            s[3] = p->rangeBars ? stOn : stOff;
        } else {
            s[1] = stOff;
            // Item 5 matters only with several separate frames, as the overlaid plot has a single
            // X axis.
            s[5] = p->fullXAxes ? stOn : stOff;
        }
    }
}

// Brings each line sample in step with what drawSeries will draw in the current mode, and returns
// whether any changed, as showing or hiding one alters the layout. Under range bars the flag also
// decides in plotMarkerState whether a series' markers keep their row colours.
static bool updateLineSamples(PlotRecord *p) {
    bool changed = false;
    for (uint32_t j = 0; j < p->nY; j++) {
        PlotSeries *s = &p->series[j];
        uint8_t show = s->showLineSample;
        if (p->highLow) {
            if (s->lineMode) show = 0;
        } else if (p->rangeBars) {
            // Range bars keep straight lines only, and their samples.
            show = s->lineMode == plotLineLine;
        } else if (s->lineMode) show = 1;
        if (show != s->showLineSample) s->showLineSample = show, changed = true;
    }
    return changed;
}

static void invalNode(DspNode *n, int16_t grow) {
    if (!n) return;
    Rect r = dspNodeRect(n);
    // A negative inset enlarges the rectangle, taking in what is drawn just over the node's edge.
    // InvalRect works on the current port, so the plot's window must be the port by then.
    InsetRect(&r, int16_t(-grow), int16_t(-grow));
    InvalRect(&r);
}

// Carries out an item of the plot's menu. A negative value toggles, others set the option. Returns
// 1 when the caller must lay out and redraw, and 0 when nothing more is to be done, which includes
// a refusal or a lack of memory.
int32_t plotDoMenuItem(PlotRecord *p, int32_t item, int32_t value) {
    switch (item) {
        case 1: {
            // separate is the opposite of overlaid, so taking its value is the toggle.
            uint8_t overlaid = uint8_t(value >= 0 ? value : p->separate);
            if (!overlaid && !p->separateList) {
                Point size = dspFrameGetSize(p->overlayFrame);
                // The separate frames share the overlaid frame's height but none gets less than 30
                // pixels: 320 over 3 series gives 106 each, over 20 series 16, raised to 30.
                size.v = int16_t(size.v / int16_t(p->nY));
                if (size.v < 30) size.v = 30;
                for (uint32_t j = 0; j < p->nY; j++) {
                    PlotSeries *s = &p->series[j];
                    MEMFree(&s->ownPos);
                    // Two bytes per position, with room for one row when the table is empty. A
                    // failure returns before the flags change, so the plot stays overlaid.
                    s->ownPos = (XyFract *)MEMNewAlert((p->rowCount > 0 ? p->rowCount : 1) * 2, TAG("ownPos"));
                    if (!s->ownPos) return 0;
                    plotComputePositions(p->table, s->yVar, &s->axis, s->ownPos, p->rowCount);
                }
                DspNode *frames = plotNewFrames(p, size, false);
                if (!frames) return 0;
                dspAppendChild(p->frameList, frames);
            } else if (overlaid && !p->overlayList) {
                return 0;
            }
            p->overlaid = overlaid;
            // The two flags must stay opposites: each drives the IF node of its own set of frames,
            // and equal values would show both sets or neither.
            p->separate = uint8_t(1 - overlaid);
            return 1;
        }
        case 2:
        case 3: {
            uint8_t *b = item == 2 ? &p->highLow : &p->rangeBars;
            *b = uint8_t(value >= 0 ? value : !*b);
            // High-low and range bars exclude each other, so turning one on turns the other off.
            if (*b) (item == 2 ? p->rangeBars : p->highLow) = 0;
            // A changed sample needs a new layout, which the caller does with a full redraw.
            // Otherwise the frame alone is invalidated.
            if (updateLineSamples(p)) return 1;
            invalNode(p->overlayFrame, 1);
            return 0;
        }
        case 5: {
            uint8_t old = p->fullXAxes;
            p->fullXAxes = uint8_t(value >= 0 ? value : !old);
            p->altXAxes = uint8_t(1 - p->fullXAxes);
            return p->fullXAxes != old;
        }
        case 7:
            if (value == 0 || (value < 0 && (p->options & plotRescale))) {
                p->options &= ~plotRescale;
                return 1;
            }
            p->options |= plotRescale;
            // Turning rescale on marks both axes and each series' values as changed, so that
            // plotRecompute works them out at once instead of waiting for the next change of data.
            p->dirty |= plotDirtyX | plotDirtyY;
            for (uint32_t j = 0; j < p->nY; j++) p->series[j].flags |= 2;
            plotRecompute(p);
            return 0;
        default: return 0;
    }
}

void plotSeriesMenuStates(PlotSeries *s, PlotRecord *p, uint8_t *st) {
    st[0] = 6;
    st[1] = s->showPoints ? stOn : stOff;
    st[5] = s->showPoints ? stEnabled : stKeepDisabled;
    st[6] = stEnabled;
    // Items 2 to 4 stand for line modes 1 to 3, so mode 2, the step line, checks item 3.
    for (int k = 2; k <= 4; k++) st[k] = s->lineMode == uint32_t(k - 1) ? stOn : stOff;
    if (p->separate) {
        st[5] = stKeepDisabled;
        if (!s->lineMode) st[6] = stKeepDisabled;
    } else if (p->highLow) {
        // High-low draws no lines, so none of the line items can be chosen; range bars below leave
        // only the straight one.
        st[2] = st[3] = st[4] = stDisabled;
    } else if (p->rangeBars) {
        st[2] = s->lineMode == plotLineLine ? stOn : stOff;
        st[3] = st[4] = stDisabled;
    } else if (!s->lineMode) st[6] = stKeepDisabled;
}

// Applies one choice to a series. Returns true only when the layout must be redone; colour and
// marker changes keep all sizes, so they just invalidate the samples and the frame.
Boolean plotSetSeriesOption(PlotSeries *s, PlotRecord *p, int32_t item, int32_t submenu, int32_t value) {
    DspNode *frame = p->overlaid ? p->overlayFrame : s->frame;
    if (submenu == 49) {
        uint32_t c = uint32_t(clrPaletteEntry(item - 1));
        if (c == s->color) return false;
        s->color = c;
        invalNode(s->lineSample, 0);
        invalNode(s->markerSample, 0);
        invalNode(frame, 2);
        return false;
    }
    if (submenu == 50) {
        // Item 1 gives 0 and item 2 gives 0x10; the mask keeps the value within the marker bits
        // that plotMarkerState copies.
        uint32_t m = uint32_t(((item - 1) << 4) & rsMarker);
        if (m == s->marker) return false;
        s->marker = m;
        invalNode(s->markerSample, 0);
        invalNode(frame, 0);
        return false;
    }
    if (item == 1) s->showPoints = uint8_t(value >= 0 ? value : !s->showPoints);
    else if (item >= 2 && item <= 4) {
        // Choosing the mode that is already on turns the line off: item 3 sets mode 2, and item 3
        // again sets 0.
        s->lineMode = s->lineMode == uint32_t(item - 1) ? 0 : uint32_t(item - 1);
        s->showLineSample = 1;
    } else return false;
    // Overlaid, the samples in the outline come and go with these options, so a new layout is
    // needed. Separate frames have no samples, and redrawing the one frame is enough.
    if (p->overlaid) return true;
    invalNode(frame, 0);
    return false;
}

static void menuHandler(DocRecord *report, int16_t menu, int16_t item, int16_t, intptr_t) {
    PlotRecord *p = plotOf(report);
    if (!p || menu != 73) return;
    if (plotDoMenuItem(p, item, -1) == 1) {
        docRelayout(report, nullptr);
        docInval(report);
    }
}

int32_t plotPopup(DocRecord *report, WinObject *, Point pt, void *command) {
    static MenuHandle options;
    if (!options) options = GetMenu(73);
    PlotRecord *p = plotOf(report);
    if (!p) return 0;
    static uint8_t states[9];
    // The array is static and shared by all plots, so it is filled for this plot before each
    // opening.
    plotMenuStates(p, states);
    return docPlatformPopUp(report, pt, options, nullptr, 6200, states, menuHandler,
                            static_cast<DocCommandRecord *>(command));
}

// ---- row states ------------------------------------------------------------------------

static void redrawMarkers(PlotRecord *p, PlotSeries *only, DspNode *frameNode, const int32_t *rows,
                          const uint16_t *words, int32_t count) {
    if (!frameNode) return;
    Rect frame = dspNodeRect(frameNode);
    RgnHandle save = NewRgn();
    // The markers are drawn at once rather than through an update, so they are clipped to the
    // frame here, and the caller's clip is put back at the end.
    GetClip(save);
    ClipRect(&frame);
    const uint16_t *cur = smdGetRowStates(p->table);
    for (int32_t k = 0; k < count; k++) {
        int32_t r = rows[k];
        if (r < 0 || r >= p->rowCount || !p->xPos || xyFractSkipped(p->xPos[r])) continue;
        // The table is read as still holding the old states, while words carries the new ones.
        // Called after the table was changed, the two would be equal and nothing would be drawn.
        uint16_t old = cur ? cur[r] : 0, now = words[k];
        if (old == now) continue;
        for (uint32_t j = 0; j < p->nY; j++) {
            PlotSeries *s = &p->series[j];
            if (only && s != only) continue;
            const XyFract *yp = positionsOf(p, s);
            if (!yp || xyFractSkipped(yp[r]) || !s->showPoints) continue;
            uint16_t a = plotMarkerState(p, s, old), b = plotMarkerState(p, s, now);
            Point q = fractToPoint(p->xPos[r], yp[r], &frame);
            // States can differ while the markers look the same: overlaid, a change of the row's
            // own marker is covered by the series' marker and needs no drawing.
            if (a != b) {
                drawRowMarkerAlt(q, a);
                drawRowMarker(q, b);
                p->markerRedraws++;
            }
            if (!p->highLow && !p->rangeBars && ((old ^ now) & rsLabelled))
                dspDrawRowLabelMode(p->table, q, r, (now & rsLabelled) ? srcOr : 3);
        }
    }
    SetClip(save);
    DisposeRgn(save);
}

// Shows changed row states with as little drawing as possible: single markers where that is
// enough, whole frames where lines are affected. Without a window there is nothing to do.
int32_t plotRowStateListener(intptr_t record, const int32_t *rows, const uint16_t *words, int32_t count) {
    PlotRecord *p = reinterpret_cast<PlotRecord *>(record);
    if (count < 0 || !p->report || !p->report->window) return 1;
    if (p->dirty || p->rowCount != smdGetRowCount(p->table)) {
        // Positions may name rows that are gone: the next drawing recomputes them.
        winInvalPort(p->report->window->header.window);
        return 1;
    }
    const uint16_t *cur = smdGetRowStates(p->table);
    bool hiddenChanged = false;
    for (int32_t k = 0; k < count; k++)
        if (rows[k] >= 0 && rows[k] < p->rowCount && ((cur ? cur[rows[k]] : 0) ^ words[k]) & rsHidden) hiddenChanged = true;
    // Hiding or showing a row breaks or joins the line at its neighbours, which redrawing one
    // marker cannot show.
    bool lines = false;
    for (uint32_t j = 0; j < p->nY; j++) lines |= p->series[j].lineMode != 0;
    WinObject *o = &p->report->window->header;
    WindowPtr w = nullptr;
    GrafPtr previous = nullptr;
    RgnHandle clip = nullptr;
    // Makes the plot's window the drawing target, which both invalNode and redrawMarkers rely on.
    // dspEndWindowDraw must follow on each path to put back the previous port and clip.
    Boolean black = dspBeginWindowDraw(o, &w, &previous, &clip);
    if (hiddenChanged && lines) {
        // Lines must be drawn whole again.
        if (p->overlaid) invalNode(p->overlayFrame, 0), p->frameRedraws++;
        else
            for (uint32_t j = 0; j < p->nY; j++)
                if (p->series[j].lineMode) invalNode(p->series[j].frame, 0), p->frameRedraws++;
    } else if (p->overlaid) {
        redrawMarkers(p, nullptr, p->overlayFrame, rows, words, count);
    } else {
        // Each separate frame shows one series, so the rows are gone through once per frame, with
        // that series alone.
        for (uint32_t j = 0; j < p->nY; j++) redrawMarkers(p, &p->series[j], p->series[j].frame, rows, words, count);
    }
    dspEndWindowDraw(black, previous, clip);
    return 1;
}
