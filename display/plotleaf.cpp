// Plot leaves and row picking. A marker leaf's row-state listener redraws
// only the rows whose state changed; picks and lassos change row states
// through the table, so every linked view hears them at once. A report
// that keeps its launch arrays names a row map; the leaf then reads each
// point's row through it, both ways, so rows deleted or inserted above a
// point never lend it another row's state or pick.
#include "display/plotleaf.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "display/color.h"
#include "display/draw.h"
#include "display/gframe.h"
#include "display/marker.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "kit/event.h"
#include "kit/memory.h"
#include "kit/os.h"
#include "kit/text.h"
#include "kit/scrap.h"
#include "numeric/statvar.h"
#include "shell/textwin.h"
#include "shell/appstate.h"
#include "shell/docs.h"
#include "shell/scwind.h"
#include "table/rowmap.h"
#include "table/rowstate.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdlisten.h"

// Draws points, paths, segments and callback-drawn things inside a plot frame, and turns clicks on
// points into row selections. The constructors register the node classes on first use and keep
// pointers to the caller's arrays. Each draw method records the current frame, which later clicks
// and row-state changes use to map between pixels and data. Point leaves hold their coordinates as
// fractions, mapped through a view that axisDragScaleXY must prepare, or as data values with axes;
// a null xFract marks the second kind. Selections are written to the table, and its listener call
// brings the repainting.
static DspClass *gMarkF, *gLine, *gThing, *gLineF, *gLinesF, *gLines;

static void markFDraw(DspNode *node, RgnHandle region);
static int32_t markFClick(DspNode *node, Point p);
static void markFDispose(DspNode *node);
static void lineDraw(DspNode *node, RgnHandle region);
static void thingDraw(DspNode *node, RgnHandle region);
static void lineFDraw(DspNode *node, RgnHandle region);
static void linesFDraw(DspNode *node, RgnHandle region);
static void linesDraw(DspNode *node, RgnHandle region);
static int32_t thingClick(DspNode *node, Point p);

// The click procedure of the line classes, which answer no click themselves.
static int32_t neverHit(DspNode *, Point) { return dspNotHit; }

void dspInitPlotClasses(void) {
    // One pointer stands for the whole set, so the constructors can all call this and the classes
    // are made once.
    if (gMarkF) return;
    gMarkF = dspNewClass(PSTR("MARKFLEAF"), sizeof(DspMarkFLeaf), dspGraphLeafLayout, markFDraw, markFClick,
                         markFDispose, dspTextIdentity);
    gLine = dspNewClass(PSTR("LINELEAF"), sizeof(DspLineLeaf), dspGraphLeafLayout, lineDraw, neverHit,
                        dspDisposeDefault, dspTextIdentity);
    // Shares the marker leaf's record but is a class of its own, so dspIsMarkFLeaf is false for
    // it. It is never attached to a table here, and so uses the default disposal.
    gLineF = dspNewClass(PSTR("LINEFLEAF"), sizeof(DspMarkFLeaf), dspGraphLeafLayout, lineFDraw, neverHit,
                         dspDisposeDefault, dspTextIdentity);
    gLinesF = dspNewClass(PSTR("LINESFLEAF"), sizeof(DspLinesFLeaf), dspGraphLeafLayout, linesFDraw, neverHit,
                          dspDisposeDefault, dspTextIdentity);
    gLines = dspNewClass(PSTR("LINESLEAF"), sizeof(DspLinesLeaf), dspGraphLeafLayout, linesDraw, neverHit,
                         dspDisposeDefault, dspTextIdentity);
    gThing = dspNewClass(PSTR("THING"), sizeof(DspThing), dspGraphLeafLayout, thingDraw, thingClick, dspDisposeDefault,
                         dspTextIdentity);
}

Boolean dspIsMarkFLeaf(const DspNode *node) { return node && gMarkF && dspIsClass(node, gMarkF); }

static DspMarkFLeaf *markOf(DspNode *n) { return reinterpret_cast<DspMarkFLeaf *>(n); }
static Rect frameRect(DspNode *frame) { return dspNodeRectOrPage(frame); }
static SmdTable *reportTable(const DocRecord *d) { return d ? d->table : nullptr; }

// How a leaf's points name table rows just now: through the report's row
// map when it has one, bounded by the table's rows.
struct LeafRows {
    SmdRowMap *map;
    int32_t rows;
};

// Taken afresh for each operation, because the map and the row count may change between them.
// Without a table the bound is INT32_MAX, so no point is turned away for its row number.
static LeafRows leafRows(const DspMarkFLeaf *m) {
    SmdTable *t = reportTable(m->report);
    return LeafRows{t ? smdRowMapOfReport(m->report) : nullptr, t ? smdGetRowCount(t) : INT32_MAX};
}

// The table row of point i, or -1.
static int32_t rowOfPoint(const DspMarkFLeaf *m, const LeafRows &lr, int32_t i) {
    // Two steps lead from a point to its row: the subset gives the row as it was when the report
    // was made, and the map then gives the place of that row now.
    int32_t row = m->subset ? m->subset[i] : i;
    if (lr.map) row = smdRowMapCurrent(lr.map, row);
    return row >= 0 && row < lr.rows ? row : -1;
}

// The point of a table row, or -1 when no point shows it.
static int32_t pointOfRow(const DspMarkFLeaf *m, const LeafRows &lr, int32_t row) {
    // The way back from rowOfPoint: first to the row's number at launch, then to the point that
    // carries it.
    int32_t key = lr.map ? smdRowMapLaunch(lr.map, row) : row;
    if (key < 0) return -1;
    if (!m->subset) return key < m->count ? key : -1;
    // The subset need not be sorted, so it is searched from the start; the first match wins if a
    // row occurs twice.
    for (int32_t i = 0; i < m->count; i++)
        if (m->subset[i] == key) return i;
    return -1;
}

DspNode *dspNewMarkFLeaf(int32_t count, const XyFract *xFract, const XyFract *yFract) {
    dspInitPlotClasses();
    DspNode *n = dspNew(gMarkF);
    if (!n) return nullptr;
    DspMarkFLeaf *m = markOf(n);
    m->count = count;
    m->xFract = xFract;
    m->yFract = yFract;
    // The brush calls back with the leaf as its argument, and the hit test chosen must match the
    // kind of coordinates the leaf holds.
    brushInit(&m->brush, n, nullptr, count, 16, 16, 0, xFract ? dspMarkFBrushHitFract : dspMarkFBrushHitXY, m);
    return n;
}

DspNode *dspNewMarkFLeafXY(int32_t count, const double *x, const double *y, const AxisRecord *xAxis,
                           const AxisRecord *yAxis) {
    // Null fractions mark the leaf as one in data units; drawing, picking and lassoing all branch
    // on that.
    DspNode *n = dspNewMarkFLeaf(count, nullptr, nullptr);
    if (!n) return nullptr;
    DspMarkFLeaf *m = markOf(n);
    m->x = x, m->y = y, m->xAxis = xAxis, m->yAxis = yAxis;
    m->brush.hit = dspMarkFBrushHitXY;
    return n;
}

void dspMarkFSetVectors(DspNode *leaf, const AxisBase *xBase, const AxisRecord *xAxis, const AxisBase *yBase,
                        const AxisRecord *yAxis) {
    if (!leaf) return;
    FractView &v = markOf(leaf)->view;
    v.h.base = xBase, v.h.display = xAxis, v.v.base = yBase, v.v.display = yAxis;
}

// An analysis variable's saved scale is laid out as an AxisBase, and its
// display axis follows it in the record.
static_assert(sizeof(StatAxisSaved) == sizeof(AxisBase) && offsetof(StatAxisSaved, orig) == offsetof(AxisBase, orig) &&
                  offsetof(StatAxisSaved, width) == offsetof(AxisBase, width),
              "a saved scale is an axis base");
static const AxisRecord *axisAfterSaved(const StatAxisSaved *s) {
    if (!s) return nullptr;
    // Steps back from the saved scale to the variable that contains it, so the pointer must be to
    // the axisSaved member of a StatVar and not to a loose copy.
    const char *var = reinterpret_cast<const char *>(s) - offsetof(StatVar, axisSaved);
    return &reinterpret_cast<const StatVar *>(var)->axis;
}

// A null scale sets both the base and the display axis of its direction to null.
void dspMarkFSetColumns(DspNode *leaf, const StatAxisSaved *xScale, const StatAxisSaved *yScale) {
    dspMarkFSetVectors(leaf, reinterpret_cast<const AxisBase *>(xScale), axisAfterSaved(xScale),
                       reinterpret_cast<const AxisBase *>(yScale), axisAfterSaved(yScale));
}

// Rows deleted or put back change which points show; the next update draws
// the frame again without them (or with them).
static int32_t markFRowMessage(intptr_t leaf, intptr_t, int32_t code, void *) {
    DspMarkFLeaf *m = reinterpret_cast<DspMarkFLeaf *>(leaf);
    // Only codes 8 and 9 go further, as 8 + 10 = 18 and 9 + 10 = 19.
    if (code + 10 != 18 && code + 10 != 19) return 1;
    Scwind *w = m->report ? m->report->window : nullptr;
    // Without a row map the points do not follow deleted rows, so there is nothing to draw again.
    if (!w || !dspPlotShown(&m->hd) || !m->hd.frame || !smdRowMapOfReport(m->report)) return 1;
    GrafPtr save;
    GetPort(&save);
    // InvalRect marks the current port, so the report's window is made current for the call and
    // the old port put back afterwards.
    SetPort(reinterpret_cast<GrafPtr>(&w->windowStorage));
    Rect r = frameRect(m->hd.frame);
    InvalRect(&r);
    SetPort(save);
    return 1;
}

// Both fields are cleared after removal, so calling this again, as attaching and then disposing
// does, removes nothing twice.
static void detachTable(DspMarkFLeaf *m) {
    SmdTable *t = reportTable(m->report);
    if (t && m->listener) smdRemoveWindowListener(t, m->listener);
    if (t && m->rowMessages) smdUnlinkListeners(t, m->rowMessages);
    m->listener = nullptr;
    m->rowMessages = nullptr;
}

void dspMarkFAttachTable(DspNode *leaf, DocRecord *report) {
    if (!leaf || !report || !report->table) return;
    DspMarkFLeaf *m = markOf(leaf);
    // Must run while m->report still names the old report, as the listeners are removed from that
    // report's table. It also keeps a second attach from leaving two sets of listeners.
    detachTable(m);
    m->listener = smdAddWindowListener(report->table, intptr_t(leaf), dspMarkFRowsChanged);
    SmdListenerSpec spec = {};
    spec.entry[1] = {intptr_t(leaf), 0, markFRowMessage, 10};
    m->rowMessages = smdAddListeners(report->table, &spec, 2);
    m->report = report;
    brushSetRows(&m->brush, report->table, m->count);
    // From now on the brush turns point numbers into rows through the leaf, which takes in both
    // the subset and the row map.
    brushSetRowMap(&m->brush, dspMarkFRowOfIndex);
}

// Looks the map up again at each call, so a caller gets the row as it is now, or -1 when the point
// has none.
int32_t dspMarkFRowOfIndex(int32_t index, void *leaf) {
    const DspMarkFLeaf *m = static_cast<DspMarkFLeaf *>(leaf);
    return rowOfPoint(m, leafRows(m), index);
}

void dspMarkFSetSubset(DspNode *leaf, const int32_t *subset) {
    if (!leaf) return;
    DspMarkFLeaf *m = markOf(leaf);
    m->subset = subset;
    // With neither subset nor report, a point's number is its row and the brush needs no map.
    brushSetRowMap(&m->brush, subset || m->report ? dspMarkFRowOfIndex : nullptr);
}

Boolean dspMarkFBrushHitFract(int32_t i, const Rect *r, Boolean first, void *leaf) {
    DspMarkFLeaf *m = static_cast<DspMarkFLeaf *>(leaf);
    // The corners are converted once, on the first point of a pass, and kept in the leaf for the
    // rest. A pass must therefore begin with first set, and again whenever the rectangle moves.
    if (first) {
        Rect f = frameRect(m->hd.frame);
        axisDragScaleXY(&m->view, &f);
        m->hitFract[0] = pointToFractCached(Point{r->top, r->left}, &m->view);
        m->hitFract[1] = pointToFractCached(Point{r->bottom, r->right}, &m->view);
    }
    XyFract fx = m->xFract[i], fy = m->yFract[i];
    if (xyFractSkipped(fx) || xyFractSkipped(fy)) return 0;
    // Fractions grow upward, so the rectangle's bottom corner holds the lower v. Points exactly on
    // an edge do not count as hit.
    return m->hitFract[0].h < fx && fx < m->hitFract[1].h && m->hitFract[1].v < fy && fy < m->hitFract[0].v;
}

Boolean dspMarkFBrushHitXY(int32_t i, const Rect *r, Boolean first, void *leaf) {
    DspMarkFLeaf *m = static_cast<DspMarkFLeaf *>(leaf);
    if (first) {
        Rect f = frameRect(m->hd.frame);
        int32_t w = f.right - f.left, h = f.bottom - f.top;
        // The four values are left, right, bottom and top in data units. Vertical offsets are
        // measured from the frame's bottom, so that larger values lie higher.
        m->hitValue[0] = axisOffsetToValue(r->left - f.left, m->xAxis, w);
        m->hitValue[1] = axisOffsetToValue(r->right - f.left, m->xAxis, w);
        m->hitValue[2] = axisOffsetToValue(f.bottom - r->bottom, m->yAxis, h);
        m->hitValue[3] = axisOffsetToValue(f.bottom - r->top, m->yAxis, h);
    }
    double x = m->x[i], y = m->y[i];
    return m->hitValue[0] < x && x < m->hitValue[1] && m->hitValue[2] < y && y < m->hitValue[3];
}

// The pixel of point i, or false when it is not drawn.
static bool markPoint(DspMarkFLeaf *m, const Rect *r, int32_t i, Point *p) {
    // For fractions the view must already have been scaled to this frame by the caller.
    if (m->xFract) {
        if (xyFractSkipped(m->xFract[i]) || xyFractSkipped(m->yFract[i])) return false;
        *p = fractToPointCached(&m->view, m->xFract[i], m->yFract[i]);
    } else {
        if (numIsMissing(m->x[i]) || numIsMissing(m->y[i])) return false;
        *p = frameValueToPoint(r, m->x[i], m->y[i], m->xAxis, m->yAxis);
    }
    // Points on the frame's edge are drawn, those beyond it are not.
    return p->h >= r->left && p->h <= r->right && p->v >= r->top && p->v <= r->bottom;
}

static void markFDraw(DspNode *node, RgnHandle) {
    DspMarkFLeaf *m = markOf(node);
    sbSetText(PSTR("Markers"));
    drawPicComment(picGrpBeg, 0, nullptr);
    // Kept for later: clicks, the brush and row changes arrive outside a draw and need to know the
    // frame.
    m->hd.frame = dspCurrentFrame();
    Rect r = frameRect(m->hd.frame);
    SmdTable *t = m->listener ? reportTable(m->report) : nullptr;
    LeafRows lr = leafRows(m);
    // Rows reordered beyond following: the points stay, with no row's state.
    if (lr.map && !smdRowMapFollows(lr.map)) t = nullptr;
    const uint16_t *states = t ? smdGetRowStates(t) : nullptr;
    if (m->xFract) axisDragScaleXY(&m->view, &r);
    for (int32_t i = 0; i < m->count; i++) {
        Point p;
        // Without a usable table the point's own number stands in, so all points with coordinates
        // are drawn; with one, a point whose row is gone is passed over.
        int32_t row = t ? rowOfPoint(m, lr, i) : i;
        if (row < 0 || !markPoint(m, &r, i, &p)) continue;
        if (states) {
            uint16_t w = states[row];
            drawRowMarker(p, w);
            // A hidden row keeps its label bit, so both bits are looked at before the label is
            // drawn.
            if ((w & rsLabelled) && !(w & rsHidden)) dspDrawLeafRowLabel(m->report, p, row);
        } else {
            drawMarkerSmall(p, 1);
        }
    }
    clrSetForeDefault();
    drawPicComment(picGrpEnd, 0, nullptr);
}

// The areas a row-state change drew over, gathered on a grid of cells
// over the frame and a margin (markers reach 8 pixels out, labels 160 to
// the right): the update region is the cells' runs, at most one a cell
// whatever the count of rows, and no cut of a marker against it costs
// more than a look at a few runs.
enum { cellSide = 16, cellMargin = 16, cellMarginRight = 176 };
// A byte map of the area, one byte a cell, row after row. cellsBegin allocates it, cellsMark fills
// it, cellsInval reads it and cellsEnd frees it, in that order.
struct ChangedCells {
    Rect area;  // what the grid covers
    int32_t cols, rows;
    uint8_t *marked;
    Rect spill;  // marks beyond the grid (never expected), as one rectangle
};

// Keeps the widened frame within 16 bits, where a plain cast would wrap round to the other side.
static int16_t clampCoord(int32_t v) { return int16_t(v < -32767 ? -32767 : v > 32767 ? 32767 : v); }

static void cellsBegin(ChangedCells *c, const Rect &frame) {
    c->area = {clampCoord(frame.top - cellMargin), clampCoord(frame.left - cellMargin),
               clampCoord(frame.bottom + cellMargin), clampCoord(frame.right + cellMarginRight)};
    // Rounded up so a partial last cell counts: a frame 400 wide covers 400 + 16 + 176 = 592
    // pixels, or 37 columns.
    c->cols = (c->area.right - c->area.left + cellSide - 1) / cellSide;
    c->rows = (c->area.bottom - c->area.top + cellSide - 1) / cellSide;
    // The cells must start at zero, hence the clearing allocation. If it fails, marked stays null
    // and the areas are gathered in spill instead.
    c->marked = c->cols > 0 && c->rows > 0 ? reinterpret_cast<uint8_t *>(NewPtrClear(Size(c->cols) * Size(c->rows)))
                                           : nullptr;
    c->spill = {0, 0, 0, 0};
}

static void cellsMark(ChangedCells *c, Rect a) {
    Rect in;
    // An area not wholly on the grid goes to spill in full; the part that does touch the grid is
    // marked as well.
    if (!c->marked || !SectRect(&a, &c->area, &in) || !EqualRect(&in, &a)) {
        if (EmptyRect(&c->spill)) c->spill = a;
        else UnionRect(&c->spill, &a, &c->spill);
        if (!c->marked || !SectRect(&a, &c->area, &in)) return;
    }
    // The right and bottom edges are outside a rectangle, hence the - 1: an area from 14 to 32
    // touches columns 0 and 1, not column 2.
    int32_t c0 = (in.left - c->area.left) / cellSide, c1 = (in.right - 1 - c->area.left) / cellSide;
    int32_t r0 = (in.top - c->area.top) / cellSide, r1 = (in.bottom - 1 - c->area.top) / cellSide;
    for (int32_t y = r0; y <= r1; y++)
        for (int32_t x = c0; x <= c1; x++) c->marked[size_t(y) * size_t(c->cols) + size_t(x)] = 1;
}

// Invalidates the marked cells, a run of them a rectangle, in the port.
static void cellsInval(const ChangedCells *c) {
    if (!EmptyRect(&c->spill)) InvalRect(&c->spill);
    if (!c->marked) return;
    RgnHandle all = NewRgn(), run = NewRgn();
    if (!all || !run) {
        // No memory for the region: the whole grid is drawn again.
        InvalRect(&c->area);
    } else {
        for (int32_t y = 0; y < c->rows; y++)
            for (int32_t x = 0; x < c->cols;) {
                if (!c->marked[size_t(y) * size_t(c->cols) + size_t(x)]) {
                    x++;
                    continue;
                }
                // Neighbouring marked cells are joined into one rectangle, which keeps the number
                // of region unions down.
                int32_t x0 = x;
                while (x < c->cols && c->marked[size_t(y) * size_t(c->cols) + size_t(x)]) x++;
                Rect cell = {int16_t(c->area.top + y * cellSide), int16_t(c->area.left + x0 * cellSide),
                             int16_t(c->area.top + (y + 1) * cellSide), int16_t(c->area.left + x * cellSide)};
                RectRgn(run, &cell);
                UnionRgn(all, run, all);
            }
        if (!EmptyRgn(all)) InvalRgn(all);
    }
    // Either region may have been made without the other, so each is released on its own.
    if (all) DisposeRgn(all);
    if (run) DisposeRgn(run);
}

static void cellsEnd(ChangedCells *c) {
    if (c->marked) DisposePtr(reinterpret_cast<Ptr>(c->marked));
    c->marked = nullptr;
}

// True when a shown point's change hides its marker or takes its label away.
static bool rowsChangeErases(const DspMarkFLeaf *m, const LeafRows &lr, const uint16_t *states, const int32_t *rows,
                             const uint16_t *words, int32_t count) {
    // Compares the words still in the table with the new ones, so it must run before the table
    // takes the new words in. Rows with no point in this leaf do not count.
    for (int32_t k = 0; states && k < count; k++) {
        if (rows[k] < 0 || rows[k] >= lr.rows || pointOfRow(m, lr, rows[k]) < 0) continue;
        uint16_t old = states[rows[k]], now = words[k];
        // A label is on the screen only when its row is labelled and not hidden; it is lost when
        // either of these changes.
        bool shownLabel = (old & rsLabelled) && !(old & rsHidden);
        if (((now & rsHidden) && !(old & rsHidden)) || (shownLabel && (!(now & rsLabelled) || (now & rsHidden))))
            return true;
    }
    return false;
}

// Called by the table with the changed rows and their new state words, while the table still holds
// the old ones. It either marks the whole frame for redrawing or repaints the changed points at
// once.
int32_t dspMarkFRowsChanged(intptr_t arg, const int32_t *rows, const uint16_t *words, int32_t count) {
    DspMarkFLeaf *m = reinterpret_cast<DspMarkFLeaf *>(arg);
    // A negative count is rows going: the row messages that follow redraw.
    if (count <= 0 || !dspPlotShown(&m->hd) || !m->hd.frame || !m->report || !m->report->table) return 0;
    Rect r = frameRect(m->hd.frame);
    GrafPtr save;
    GetPort(&save);
    if (Scwind *w = m->report->window) {
        // The call may come while another window is current, so the port is set here and restored
        // on each way out below.
        SetPort(reinterpret_cast<GrafPtr>(&w->windowStorage));
        winClipContent(&w->header);
    }
    const uint16_t *states = smdGetRowStates(m->report->table);
    LeafRows lr = leafRows(m);
    // A marker or label rubbed out in place takes the fitted lines and other
    // points beneath with it, and a smooth label's fringe stays: the frame
    // is drawn again at the next update instead.
    if (rowsChangeErases(m, lr, states, rows, words, count)) {
        InvalRect(&r);
        SetPort(save);
        return 0;
    }
    // Needed before markPoint, which reads the scaled view for points held as fractions.
    if (m->xFract) axisDragScaleXY(&m->view, &r);
    if (dspBlackBack) clrSetBlackBack();
    else clrSetWhiteBack();
    // Drawn at once for the feedback; the old marker's erasing also clears
    // its neighbours' pixels and the lines drawn over it, so the areas
    // around the changed points are drawn again whole by the next update,
    // and only they: the rest of the frame keeps its pixels.
    ChangedCells cells;
    cellsBegin(&cells, r);
    for (int32_t k = 0; states && k < count; k++) {
        if (rows[k] < 0 || rows[k] >= lr.rows) continue;
        int32_t i = pointOfRow(m, lr, rows[k]);
        Point p;
        if (i < 0 || !markPoint(m, &r, i, &p)) continue;
        uint16_t old = states[rows[k]], now = words[k];
        // The old marker goes first; the other way round its erasing would damage the new one.
        drawRowMarkerAlt(p, old);
        drawRowMarker(p, now);
        bool label = ((now | old) & rsLabelled) != 0;
        if ((now & rsLabelled) && !(now & rsHidden)) dspDrawLeafRowLabel(m->report, p, rows[k]);
        else if (old & rsLabelled) dspDrawRowLabelMode(m->report->table, p, rows[k], 3);
        // Without a label the area reaches 8 pixels each way from the point, 17 by 17 in all. With
        // one it reaches from 16 above to 8 below and 160 to the right, to take in the text.
        Rect around = {int16_t(p.v - (label ? 16 : 8)), int16_t(p.h - 8), int16_t(p.v + 9), int16_t(p.h + (label ? 160 : 9))};
        cellsMark(&cells, around);
    }
    // The port was set to the report's window only if there is one, so without it nothing is
    // invalidated.
    if (m->report->window) cellsInval(&cells);
    cellsEnd(&cells);
    clrSetForeDefault();
    if (dspBlackBack) clrSetWhiteBack();
    clrRestoreBack();
    SetPort(save);
    return 0;
}

// Hands the click to the current tool after any running brush has been stopped.
static int32_t markFClick(DspNode *node, Point p) {
    DspMarkFLeaf *m = markOf(node);
    brushStop();
    switch (dspGetTool()) {
        case dspToolPointer: dspMarkFPickRow(node, p); break;
        case dspToolBrush: brushTrack(&m->brush, p); break;
        case dspToolCrossHair: {
            Rect r = frameRect(m->hd.frame ? m->hd.frame : dspCurrentFrame());
            // A leaf in data units has axes of its own; one in fractions falls back on the display
            // axes of its view.
            const AxisRecord *xa = m->xAxis ? m->xAxis : m->view.h.display;
            const AxisRecord *ya = m->yAxis ? m->yAxis : m->view.v.display;
            dspMarkFRuler(&r, xa, ya, p);
            break;
        }
        case dspToolLasso: dspMarkFLasso(node, p); break;
        default: break;
    }
    return 0;
}

static void markFDispose(DspNode *node) {
    DspMarkFLeaf *m = markOf(node);
    // The table's listeners carry the leaf's address, so they must be gone before the node is
    // freed; the brush is stopped for the same reason.
    detachTable(m);
    brushStopIfNode(&m->brush);
    dspDisposeDefault(node);
}

// Lines

DspNode *dspNewLineLeaf(int32_t count, const double *x, const double *y, const AxisRecord *xAxis,
                        const AxisRecord *yAxis, uint32_t style) {
    dspInitPlotClasses();
    DspNode *n = dspNew(gLine);
    if (!n) return nullptr;
    DspLineLeaf *l = reinterpret_cast<DspLineLeaf *>(n);
    l->count = count, l->x = x, l->y = y, l->xAxis = xAxis, l->yAxis = yAxis, l->style = style;
    return n;
}

DspNode *dspNewLineLeafLinked(int32_t count, const double *x, const double *y, const AxisRecord *xAxis,
                              const AxisRecord *yAxis, const uint32_t *linked) {
    DspNode *n = dspNewLineLeaf(count, x, y, xAxis, yAxis, 0);
    // The linked word is read at each draw in place of the leaf's own style, so changing it
    // restyles the line without touching the leaf. It must outlive the leaf.
    if (n) reinterpret_cast<DspLineLeaf *>(n)->linked = linked;
    return n;
}

// Begins a path: mode 1 is dashed, mode 2 collects a polyline, and 0 draws with the plain pen. The
// three calls must use the same mode from beginning to end.
void dspLineMoveTo(Point p, int16_t mode) {
    if (mode == 1) drawDashBegin(p);
    if (mode == 2) drawPolyMoveTo(p);
    MoveT(p.h, p.v);
}

void dspLineLineTo(Point p, int16_t mode) {
    if (mode == 1) drawDashSegment(p);
    else if (mode == 2) drawPolyLineTo(p);
    else LineT(p.h, p.v);
}

// Dashed and polyline paths have to be finished here; plain lines are already on the screen and
// need nothing.
void dspLineEnd(int16_t mode) {
    if (mode == 1) drawDashEnd();
    if (mode == 2) drawPolyFlush();
}

struct DataPt {
    double x, y;
};
// Limits are in data units even on a logarithmic axis, so that points can be compared without
// taking logarithms.
struct Limits {
    double xl, xh, yl, yh;
    bool xlog, ylog;
};

static bool outside(const Limits &L, DataPt p) { return p.x < L.xl || p.x > L.xh || p.y < L.yl || p.y > L.yh; }

// Moves p's coordinate a to limit lim along the segment towards q.
static bool clipAxis(DataPt *p, DataPt q, double lim, bool onX, bool logA, bool logB) {
    double pa = onX ? p->x : p->y, pb = onX ? p->y : p->x, qa = onX ? q.x : q.y, qb = onX ? q.y : q.x, L = lim;
    // A line that is straight on a logarithmic axis is straight in the logarithms, so the crossing
    // is worked out there and turned back afterwards.
    if (logA) pa = std::log10(pa), qa = std::log10(qa), L = std::log10(L);
    if (logB) pb = std::log10(pb), qb = std::log10(qb);
    if (qa == pa) return false;
    // The fraction of the way from q back to p. From p (-10, 0) towards q (30, 40) with limit 0, t
    // is 30 / 40 = 0.75 and the other coordinate 0.25 * 40 + 0.75 * 0 = 10, so p becomes (0, 10).
    double t = (qa - L) / (qa - pa);
    // Negated so that a t that is not a number, as from the logarithm of a negative value, is
    // refused too.
    if (!(t >= 0 && t <= 1)) return false;
    double nb = (1 - t) * qb + t * pb;
    if (logB) nb = std::pow(10.0, nb);
    // The limit is stored as given, not as computed, so the point does not fall outside again by
    // rounding.
    if (onX) p->x = lim, p->y = nb;
    else p->y = lim, p->x = nb;
    return true;
}

// Returns 0 when p was not moved, 1 when it now lies inside and 2 when it was moved but is still
// outside, as happens when the segment passes the frame by.
static int32_t clipTowards(const Limits &L, DataPt *p, DataPt q) {
    bool moved = false;
    if (p->x < L.xl) moved |= clipAxis(p, q, L.xl, true, L.xlog, L.ylog);
    else if (p->x > L.xh) moved |= clipAxis(p, q, L.xh, true, L.xlog, L.ylog);
    // Works on the point as the x step left it, so a point beyond a corner is brought in along
    // both directions in turn.
    if (p->y < L.yl) moved |= clipAxis(p, q, L.yl, false, L.ylog, L.xlog);
    else if (p->y > L.yh) moved |= clipAxis(p, q, L.yh, false, L.ylog, L.xlog);
    if (!moved) return 0;
    return outside(L, *p) ? 2 : 1;
}

// Where a path is clipped: in data units before the points become pixels
// (far points would overflow a pixel), or in pixels.
struct DataSpace {
    using Pt = DataPt;
    const Limits *L;
    bool out(DataPt p) const { return outside(*L, p); }
    int32_t clip(DataPt *p, DataPt towards) const { return clipTowards(*L, p, towards); }
    // Relies on the transform that lineDraw sets up with frameSetXform before the walk.
    Point pixel(DataPt p) const { return frameXformPoint(p.x, p.y); }
};
struct PixelSpace {
    using Pt = Point;
    const Rect *r;
    bool out(Point p) const { return drawPtOutsideRect(p, r); }
    int32_t clip(Point *p, Point towards) const { return drawClipSegment(p, towards, r); }
    Point pixel(Point p) const { return p; }
};

// The path walk of a line: state 0 no path, 1 the last point outside, 2 a
// path started at the last point, 3 a path with a segment whose last point
// is inside.
template <class Space>
struct ClippedPath {
    using Pt = typename Space::Pt;
    // The walk is the same for both spaces; only the outside test, the clipping and the step to
    // pixels come from here.
    Space space;
    int16_t mode;
    int32_t state = 0;
    Pt prev{};
    Point last{0, 0};
    void end() {
        // A path of one point has no segment yet; drawing to the same place makes it show as a
        // dot.
        if (state == 2) dspLineLineTo(last, mode);
        if (state == 2 || state == 3) dspLineEnd(mode);
        state = 0;
    }
    // A segment ending at q, clipped there unless cc is 0.
    void segmentTo(Pt q, int32_t cc) {
        last = space.pixel(q);
        dspLineLineTo(last, mode);
        if (cc == 0) {
            state = 3;
        } else {
            // The segment left the frame, so the path is finished at the edge and a later point
            // that comes back in begins a new one.
            dspLineEnd(mode);
            state = 1;
        }
    }
    void add(Pt c) {
        bool out = space.out(c);
        if (state == 0) {
            if (!out) {
                last = space.pixel(c);
                dspLineMoveTo(last, mode);
                state = 2;
            } else {
                state = 1;
            }
        } else if (state == 1) {
            Pt p = prev, q = c;
            // Both ends may be outside and the segment still cross the frame, so the earlier point
            // is clipped first. If it stays outside, the segment misses the frame and nothing is
            // drawn.
            space.clip(&p, c);
            if (!space.out(p)) {
                int32_t cc = space.clip(&q, p);
                dspLineMoveTo(space.pixel(p), mode);
                segmentTo(q, cc);
            }
        } else {
            Pt q = c;
            // The last point was inside here, so only the new end can need clipping.
            int32_t cc = space.clip(&q, prev);
            if (space.out(q)) {
                dspLineEnd(mode);
                state = 1;
            } else {
                segmentTo(q, cc);
            }
        }
        // The unclipped point is kept, so the next segment is cut along its true slope and not
        // from the edge.
        prev = c;
    }
};

static void lineDraw(DspNode *node, RgnHandle) {
    DspLineLeaf *l = reinterpret_cast<DspLineLeaf *>(node);
    drawPicComment(picGrpBeg, 0, nullptr);
    l->hd.frame = dspCurrentFrame();
    Rect r = frameRect(l->hd.frame);
    frameSetXform(&r, l->xAxis, l->yAxis);
    Limits L{l->xAxis->orig,           l->xAxis->orig + l->xAxis->width,
             l->yAxis->orig,           l->yAxis->orig + l->yAxis->width,
             l->xAxis->scaleType == 1, l->yAxis->scaleType == 1};
    // A logarithmic axis stores its range as powers of ten: an origin of 0 and a width of 3 stand
    // for 1 to 1000.
    if (L.xlog) L.xl = std::pow(10.0, L.xl), L.xh = std::pow(10.0, L.xh);
    if (L.ylog) L.yl = std::pow(10.0, L.yl), L.yh = std::pow(10.0, L.yh);
    uint32_t style = l->linked ? *l->linked : l->style;
    clrSetFore(int32_t(style & 0xFF));
    // The polyline bit wins when the dash bit is set as well.
    int16_t mode = (style & 0x8000) ? 2 : (style & 0x100) ? 1 : 0;
    if (style & 0x4000) PenSize(2, 2);
    // Four bits above the line's own carry the marker: a style of 0x1400 gives 5, a medium marker
    // 5, while 0x2400 gives 9, whose top bit means a small marker 1.
    int32_t marker = (style >> 10) & 0xF;
    ClippedPath<DataSpace> path{DataSpace{&L}, mode};
    for (int32_t i = 0; i < l->count; i++) {
        DataPt c{l->x[i], l->y[i]};
        if (numIsMissing(c.x) || numIsMissing(c.y)) {
            // A missing value breaks the line, so the points on its two sides are not joined.
            path.end();
            continue;
        }
        path.add(c);
        // State 1 means that this point is outside the frame, where no marker belongs; otherwise
        // path.last is its pixel.
        if (marker && path.state != 1) {
            Point last = path.last;
            if (style & 0x100) drawPenPat1();
            if (marker & 8) drawMarkerSmall(last, int16_t(marker & 7));
            else drawMarkerMedium(last, int16_t(marker & 7));
            // Drawing the marker may move the pen, and a plain line goes on from wherever the pen
            // is, so it is put back on the point.
            MoveT(last.h, last.v);
        }
    }
    path.end();
    clrSetForeDefault();
    PenNormal();
    drawPicComment(picGrpEnd, 0, nullptr);
}

// ---- lines in fractions and segments --------------------------------------------------

DspNode *dspNewLineFLeaf(int32_t count, const XyFract *xFract, const XyFract *yFract, const uint32_t *style) {
    dspInitPlotClasses();
    DspNode *n = dspNew(gLineF);
    if (!n) return nullptr;
    DspMarkFLeaf *m = markOf(n);
    // The style is kept by pointer and read at each draw.
    m->count = count, m->xFract = xFract, m->yFract = yFract, m->lineStyle = style;
    return n;
}

// Swaps in new data without making a new leaf; the arrays must again outlive it, and nothing is
// redrawn here.
void dspLineFSet(DspNode *leaf, int32_t count, const XyFract *xFract, const XyFract *yFract) {
    if (!leaf) return;
    DspMarkFLeaf *m = markOf(leaf);
    m->count = count, m->xFract = xFract, m->yFract = yFract;
}

static void lineFDraw(DspNode *node, RgnHandle) {
    DspMarkFLeaf *m = markOf(node);
    drawPicComment(picGrpBeg, 0, nullptr);
    m->hd.frame = dspCurrentFrame();
    Rect r = frameRect(m->hd.frame);
    axisDragScaleXY(&m->view, &r);
    uint32_t style = m->lineStyle ? *m->lineStyle : 0;
    clrSetFore(int32_t(style & 0xFF));
    ClippedPath<PixelSpace> path{PixelSpace{&r}, int16_t((style & 0x8000) ? 2 : (style & 0x100) ? 1 : 0)};
    for (int32_t k = 0; m->xFract && m->yFract && k < m->count; k++) {
        int32_t i = m->subset ? m->subset[k] : k;
        XyFract fx = m->xFract[i], fy = m->yFract[i];
        // An x of -32767 is not a point but a change of colour, with the colour in y. It does not
        // break the path.
        if (fx == -32767) {
            clrSetFore(fy);
            continue;
        }
        if (xyFractSkipped(fx) || xyFractSkipped(fy)) {
            path.end();
            continue;
        }
        // Fractions become pixels first, so this path is clipped in pixels and not in data units
        // as in lineDraw.
        path.add(fractToPointCached(&m->view, fx, fy));
    }
    path.end();
    clrSetForeDefault();
    PenNormal();
    drawPicComment(picGrpEnd, 0, nullptr);
}

DspNode *dspNewLinesFLeaf(int32_t count, const XyFract *x0, const XyFract *x1, const XyFract *y0, const XyFract *y1) {
    dspInitPlotClasses();
    DspNode *n = dspNew(gLinesF);
    if (!n) return nullptr;
    DspLinesFLeaf *l = reinterpret_cast<DspLinesFLeaf *>(n);
    // Four parallel arrays: segment i runs from (x0, y0) to (x1, y1) at index i.
    l->count = count, l->x0 = x0, l->x1 = x1, l->y0 = y0, l->y1 = y1;
    return n;
}

void dspLinesFSetData(DspNode *leaf, const AxisBase *xBase, const AxisRecord *xAxis, const AxisBase *yBase,
                      const AxisRecord *yAxis) {
    if (!leaf) return;
    FractView &v = reinterpret_cast<DspLinesFLeaf *>(leaf)->view;
    v.h.base = xBase, v.h.display = xAxis, v.v.base = yBase, v.v.display = yAxis;
}

static void linesFDraw(DspNode *node, RgnHandle) {
    DspLinesFLeaf *l = reinterpret_cast<DspLinesFLeaf *>(node);
    drawPicComment(picGrpBeg, 0, nullptr);
    l->hd.frame = dspCurrentFrame();
    Rect r = frameRect(l->hd.frame);
    axisDragScaleXY(&l->view, &r);
    clrSetFore(3);
    drawPenPat4();
    for (int32_t i = 0; i < l->count; i++) {
        // One missing coordinate drops the whole segment, and its neighbours are not affected.
        if (xyFractSkipped(l->x0[i]) || xyFractSkipped(l->x1[i]) || xyFractSkipped(l->y0[i]) ||
            xyFractSkipped(l->y1[i]))
            continue;
        Point a = fractToPointCached(&l->view, l->x0[i], l->y0[i]);
        Point b = fractToPointCached(&l->view, l->x1[i], l->y1[i]);
        MoveT(a.h, a.v);
        LineT(b.h, b.v);
    }
    clrSetForeDefault();
    PenNormal();
    drawPicComment(picGrpEnd, 0, nullptr);
}

DspNode *dspNewLinesLeaf(int32_t count, const double *x0, const double *x1, const double *y0, const double *y1,
                         const AxisRecord *xAxis, const AxisRecord *yAxis, const uint32_t *style) {
    dspInitPlotClasses();
    DspNode *n = dspNew(gLines);
    if (!n) return nullptr;
    DspLinesLeaf *l = reinterpret_cast<DspLinesLeaf *>(n);
    l->count = count, l->x0 = x0, l->x1 = x1, l->y0 = y0, l->y1 = y1;
    l->xAxis = xAxis, l->yAxis = yAxis, l->style = style;
    return n;
}

static void linesDraw(DspNode *node, RgnHandle) {
    DspLinesLeaf *l = reinterpret_cast<DspLinesLeaf *>(node);
    drawPicComment(picGrpBeg, 0, nullptr);
    l->hd.frame = dspCurrentFrame();
    Rect r = frameRect(l->hd.frame);
    frameSetXform(&r, l->xAxis, l->yAxis);
    // The sign of the count is a flag: -5 means 5 segments, each joined to the next by a line, and
    // 5 means 5 separate ones.
    bool joined = l->count < 0;
    int32_t n = joined ? -l->count : l->count;
    double xl = l->xAxis->orig, xh = l->xAxis->orig + l->xAxis->width;
    uint32_t style = l->style ? *l->style : 0;
    clrSetFore(int32_t(style & 0xFF));
    if (style & 0x100) drawPenPat4();
    if (style & 0x200) PenSize(2, 2);
    bool penUp = true;
    for (int32_t i = 0; i < n; i++) {
        double sx = l->x0[i], sy = l->y0[i], ex = l->x1[i], ey = l->y1[i];
        if (numIsMissing(sx) || numIsMissing(sy)) {
            penUp = true;
            continue;
        }
        // Only level segments can be cut at the axis end without working out a new y: on an axis
        // from 0 to 100, one from -5 to 20 is drawn from 0 to 20. Sloping ones are left out and
        // break the chain.
        if (sx < xl) {
            if (sy != ey) {
                penUp = true;
                continue;
            }
            sx = xl;
        }
        Point s = frameXformPoint(sx, sy);
        if (!joined || penUp) MoveT(s.h, s.v);
        else LineT(s.h, s.v);
        // With a start but no end, a joined chain is still drawn up to the start and breaks there.
        if (numIsMissing(ex) || numIsMissing(ey)) {
            penUp = true;
            continue;
        }
        if (ex > xh) {
            if (sy != ey) {
                penUp = true;
                continue;
            }
            ex = xh;
        }
        Point e = frameXformPoint(ex, ey);
        LineT(e.h, e.v);
        penUp = false;
    }
    clrSetForeDefault();
    PenNormal();
    drawPicComment(picGrpEnd, 0, nullptr);
}

// The two values are kept as given and handed back to both procedures, which alone know their
// meaning. Either procedure may be null.
DspNode *dspNewThing(intptr_t d1, intptr_t d2, DspThingDrawProc draw, DspThingClickProc click) {
    dspInitPlotClasses();
    DspNode *n = dspNew(gThing);
    if (!n) return nullptr;
    DspThing *t = reinterpret_cast<DspThing *>(n);
    t->d1 = d1, t->d2 = d2, t->draw = draw, t->click = click;
    return n;
}

static void thingDraw(DspNode *node, RgnHandle) {
    DspThing *t = reinterpret_cast<DspThing *>(node);
    // The click procedure gets the rectangle of this same frame, so it can use the geometry the
    // drawing used.
    t->hd.frame = dspCurrentFrame();
    Rect r = frameRect(t->hd.frame);
    if (t->draw) t->draw(&r, t->d1, t->d2);
}

static int32_t thingClick(DspNode *node, Point p) {
    DspThing *t = reinterpret_cast<DspThing *>(node);
    Rect r = frameRect(t->hd.frame);
    return t->click ? t->click(p, &r, t->d1, t->d2) : 0;
}

// Row labels

void dspRowLabelText(SmdTable *t, int32_t row, unsigned char *out) {
    // Emptied first, so that a missing table gives an empty label and the callers draw nothing.
    out[0] = 0;
    if (t) smdRowLabel(t, row, out);
}

void dspDrawRowLabel(SmdTable *t, Point p, int32_t row) {
    Str255 s;
    dspRowLabelText(t, row, s);
    if (!s[0]) return;
    // The text starts 4 pixels right of the point and 3 below it, to stand clear of the marker.
    // dspDrawRowLabelMode uses the same offset, so it can rub out what was drawn here.
    MoveT(int16_t(p.h + 4), int16_t(p.v + 3));
    TextMode(srcOr);
    DrawString(s);
}

void dspDrawRowLabelMode(SmdTable *t, Point p, int32_t row, int16_t mode) {
    Str255 s;
    dspRowLabelText(t, row, s);
    if (!s[0]) return;
    // Erasing needs another transfer mode when the background is not white.
    if (mode == 3 && !clrIsWhiteBack()) mode = 6;
    MoveT(int16_t(p.h + 4), int16_t(p.v + 3));
    TextMode(mode);
    DrawString(s);
    // The transfer mode belongs to the port, so it is put back for whoever draws text next.
    TextMode(srcOr);
}

void dspDrawLeafRowLabel(DocRecord *report, Point p, int32_t row) {
    if (report) dspDrawRowLabel(report->table, p, row);
}

// Returns the row nearest to p if it improves on best, else -1. Since best goes in and out, the
// caller must set its distance first, and can carry it through several calls to find the nearest
// of several sets.
int32_t dspNearestRow(Point p, const Rect *r, SmdTable *t, int32_t n, const int32_t *rowMap, const XyFract *xf,
                      const XyFract *yf, RowPickBest *best) {
    if (!t || smdGetHiddenCount(t) >= n) return -1;
    const uint16_t *states = smdGetRowStates(t);
    Point c = pointToFract(p, Point{r->top, r->left}, Point{r->bottom, r->right});
    // Six pixels in fraction units, with 4096 to the frame: a frame 400 wide gives 24576 / 400 =
    // 61. The two directions differ when the frame is not square.
    int32_t tx = 6 * 4096 / (r->right - r->left), ty = 6 * 4096 / (r->bottom - r->top);
    int32_t found = -1;
    for (int32_t k = 0; k < n; k++) {
        int32_t row = rowMap ? rowMap[k] : k;
        if (row < 0 || (states && (states[row] & rsHidden))) continue;
        // The fractions are indexed by row, not by k, so they must cover the table rows the map
        // names.
        if (xyFractSkipped(xf[row]) || xyFractSkipped(yf[row])) continue;
        int32_t dx = std::abs(xf[row] - c.h), dy = std::abs(yf[row] - c.v), d = dx + dy;
        if (d < best->distance) {
            *best = RowPickBest{dx, dy, d};
            found = row;
        }
    }
    // The nearest point still has to lie within the six pixels both ways, or the click hit
    // nothing.
    if (found < 0 || best->dx > tx || best->dy > ty) return -1;
    return found;
}

// Shared by all lassos: the vertices stay until the next one is drawn, which lets dspMarkFLasso
// list them after the region is made.
static Point gLassoPts[512];
static int32_t gLassoCount;

static RgnHandle trackLasso(Point p) {
    gLassoCount = drawTrackPolygon(p, gLassoPts, 512);
    // Fewer than three points enclose nothing and give no region. The caller disposes of the
    // region it gets.
    return gLassoCount > 2 ? drawPolygonRegion(gLassoPts, gLassoCount) : nullptr;
}

int32_t dspLassoRows(Point p, const Rect *r, SmdTable *t, int32_t n, const int32_t *rowMap, const XyFract *xf,
                     const XyFract *yf) {
    sbSetText(PSTR("Lasso"));
    if (!t || !smdGetRowStates(t)) return 0;
    RgnHandle rgn = trackLasso(p);
    if (!rgn) return 0;
    // Without either of these two modifier bits the lasso starts a new selection; with one it adds
    // to the old.
    if (!(appModifierCode() & 3)) rowStateDeselectAll(t, rsSelected);
    RowStateCollect *c = rowStateCollectNew(t, 200);
    if (!c) {
        DisposeRgn(rgn);
        return 2;
    }
    // Read again after the deselection, so that the words written below do not bring old
    // selections back.
    const uint16_t *states = smdGetRowStates(t);
    for (int32_t k = 0; k < n; k++) {
        int32_t row = rowMap ? rowMap[k] : k;
        if (row < 0 || xyFractSkipped(xf[row]) || xyFractSkipped(yf[row]) || (states[row] & rsHidden)) continue;
        // Rows already selected are left out, so the table hears only of real changes. When the
        // collector takes no more, the loop stops and what was gathered is still sent.
        if (PtInRgn(fractToPoint(xf[row], yf[row], r), rgn) && !(states[row] & rsSelected))
            if (!rowStateCollectAdd(c, row, uint16_t(states[row] | rsSelected))) break;
    }
    rowStateCollectEnd(c);
    DisposeRgn(rgn);
    return 0;
}

// The nearest point that may be picked: one whose row is in the table and
// neither excluded nor hidden.
static int32_t pickCandidate(DspMarkFLeaf *m, const Rect *r, Point p, const uint16_t *states) {
    int32_t cand = -1;
    LeafRows lr = leafRows(m);
    // Looking up a row can be costly, so the loops below call this last, after the distance tests
    // have passed.
    auto skipped = [&](int32_t i) {
        int32_t row = rowOfPoint(m, lr, i);
        return row < 0 || (states && (states[row] & (rsExcluded | rsHidden)));
    };
    if (m->xFract) {
        axisDragScaleXY(&m->view, r);
        Point c = pointToFractCached(p, &m->view);
        int32_t best = 32000;
        for (int32_t i = 0; i < m->count; i++) {
            if (xyFractSkipped(m->xFract[i]) || xyFractSkipped(m->yFract[i])) continue;
            int32_t dx = std::abs(m->xFract[i] - c.h);
            if (dx >= best) continue;
            int32_t dy = std::abs(m->yFract[i] - c.v);
            if (dy >= best || skipped(i)) continue;
            // Distance is the larger of the two offsets, so a point must be nearer in both
            // directions to replace the best; the first of equals stays.
            best = dx > dy ? dx : dy;
            cand = i;
        }
        // The distance in whole percent of the frame's 4096 units: 368 gives 8 and is taken, 369
        // gives 9 and is refused.
        if (((100 * best) >> 12) > 8) cand = -1;
    } else {
        double x = axisOffsetToValue(p.h - r->left, m->xAxis, r->right - r->left);
        double y = axisOffsetToValue(r->bottom - p.v, m->yAxis, r->bottom - r->top);
        double bx = 1.7976931348623157e308, by = bx, s = 0;
        for (int32_t i = 0; i < m->count; i++) {
            if (numIsMissing(m->x[i]) || numIsMissing(m->y[i])) continue;
            double dx = std::fabs(m->x[i] - x);
            if (!(dx < bx)) continue;
            double dy = std::fabs(m->y[i] - y);
            if (!(dy < by) || skipped(i)) continue;
            // The larger offset as a share of its axis sets the new box both ways: axes 100 and 10
            // wide with offsets 2 and 0.5 give s = 0.05 and a box of 5 by 0.5.
            s = std::fmax(dx / m->xAxis->width, dy / m->yAxis->width);
            bx = s * m->xAxis->width, by = s * m->yAxis->width;
            cand = i;
        }
        // A point further off than a tenth of an axis is no hit.
        if (s > 0.1) cand = -1;
    }
    return cand;
}

// Finds the point near the click, changes its row's selection and shows the row's label while the
// button is held. Without a listener the label is shown but the selection left alone.
int32_t dspMarkFPickRow(DspNode *node, Point p) {
    DspMarkFLeaf *m = markOf(node);
    sbSetText(PSTR("ID"));
    SmdTable *t = reportTable(m->report);
    if (!t) return 0;
    const uint16_t *states = m->listener ? smdGetRowStates(t) : nullptr;
    Rect r = frameRect(m->hd.frame ? m->hd.frame : dspCurrentFrame());
    int32_t cand = pickCandidate(m, &r, p, states);
    int32_t row = cand < 0 ? -1 : dspMarkFRowOfIndex(cand, m);
    int16_t mods = appModifierCode();
    if (m->listener) {
        // A click on empty space deselects too: a plain click always starts
        // a new selection.
        if (!(mods & 3)) rowStateDeselectAll(t, rsSelected);
        if (row >= 0) {
            // Fetched after the deselection, which may have changed this word; the earlier states
            // served only for finding the point.
            uint16_t w = smdGetRowStates(t)[row];
            // Modifier bit 2 takes the row out of the selection; otherwise it is added.
            rowStateSetOne(t, row, uint16_t((mods & 2) ? (w & ~rsSelected) : (w | rsSelected)));
        }
    }
    if (row < 0) return 0;
    Str255 s;
    dspRowLabelText(t, row, s);
    // Modifier bit 4 also puts the label on the clipboard, replacing what was there.
    if ((mods & 4) && s[0]) {
        ZeroScrap();
        PutScrap(s[0], kitFourCC("TEXT"), s + 1);
    }
    if (s[0]) {
        MoveT(p.h, p.v);
        // Drawn in exclusive-or mode, so drawing the same text again at the same place, once the
        // button is up, restores the pixels beneath.
        TextMode(srcXor);
        DrawString(s);
        while (StillDown()) {}
        MoveT(p.h, p.v);
        DrawString(s);
        TextMode(srcOr);
    }
    return 0;
}

// Selects the rows of the points inside the region, which stays the caller's to dispose of.
int32_t dspMarkFSelectInRegion(DspNode *node, RgnHandle rgn, int16_t mods) {
    DspMarkFLeaf *m = markOf(node);
    SmdTable *t = reportTable(m->report);
    if (!t || !m->listener) return 0;
    if (!(mods & 3)) rowStateDeselectAll(t, rsSelected);
    RowStateCollect *c = rowStateCollectNew(t, 200);
    if (!c) return 2;
    Rect r = frameRect(m->hd.frame ? m->hd.frame : dspCurrentFrame());
    if (m->xFract) axisDragScaleXY(&m->view, &r);
    // Taken after the deselection above, so rows it cleared are seen as unselected and gathered
    // again if they lie in the region.
    const uint16_t *states = smdGetRowStates(t);
    LeafRows lr = leafRows(m);
    int32_t inRegion = 0;
    for (int32_t i = 0; states && i < m->count; i++) {
        int32_t row = rowOfPoint(m, lr, i);
        if (row < 0) continue;
        Point p;
        if (m->xFract) {
            if (xyFractSkipped(m->xFract[i]) || xyFractSkipped(m->yFract[i])) continue;
            p = fractToPointCached(&m->view, m->xFract[i], m->yFract[i]);
        } else {
            if (numIsMissing(m->x[i]) || numIsMissing(m->y[i])) continue;
            p = frameValueToPoint(&r, m->x[i], m->y[i], m->xAxis, m->yAxis);
        }
        if (!PtInRgn(p, rgn)) continue;
        // Counted before the selection is looked at, so the number includes points whose rows were
        // selected already.
        inRegion++;
        if (!(states[row] & rsSelected))
            if (!rowStateCollectAdd(c, row, uint16_t(states[row] | rsSelected))) break;
    }
    rowStateCollectEnd(c);
    return inRegion;
}

// Makes a full axis from a bare base: axisInit fills in the rest, then the scale type and range
// are copied over.
static AxisRecord axisOfBase(const AxisBase *b) {
    AxisRecord a;
    axisInit(&a);
    a.scaleType = b->scaleType;
    a.orig = b->orig;
    a.width = b->width;
    return a;
}

Handle dspMarkFListVertices(DspNode *node, const Point *pts, int32_t n) {
    DspMarkFLeaf *m = markOf(node);
    // The vertices are converted through the view's bases, so a leaf without both of them lists
    // nothing.
    if (!m->view.h.base || !m->view.v.base) return nullptr;
    Handle log = logNewTextWindow(PSTR("Lasso Polygon"), nullptr, nullptr, 0, 0);
    if (!log) return nullptr;
    Rect r = frameRect(m->hd.frame ? m->hd.frame : dspCurrentFrame());
    AxisRecord ax = axisOfBase(m->view.h.base), ay = axisOfBase(m->view.v.base);
    for (int32_t i = 0; i < n; i++) {
        double x, y;
        // Turns a pixel back into data values; each vertex becomes one line, x and y separated by
        // a tab.
        framePointToValues(&r, &ax, &ay, pts[i], &x, &y);
        Str255 t;
        numFormatDouble(t, x, 8, 99);
        logAppendPString(log, t);
        logAppendChar(log, '\t');
        numFormatDouble(t, y, 8, 99);
        logAppendPString(log, t);
        logAppendChar(log, '\r');
    }
    return log;
}

int32_t dspMarkFLasso(DspNode *node, Point p) {
    DspMarkFLeaf *m = markOf(node);
    sbSetText(PSTR("Lasso"));
    if (!reportTable(m->report) || !m->listener) return 0;
    RgnHandle rgn = trackLasso(p);
    if (!rgn) return 0;
    // The listing reads the shared vertices, so it has to come before another lasso is tracked.
    if (appModifierCode() & 4) dspMarkFListVertices(node, gLassoPts, gLassoCount);
    int32_t n = dspMarkFSelectInRegion(node, rgn, appModifierCode());
    Rect r = frameRect(m->hd.frame);
    Str255 s;
    numFormatLong(s, n, 10);
    pstrAppend(s, PSTR(" In Region"));
    // The count is drawn twice in exclusive-or mode at the same place, so after 20 ticks, a third
    // of a second, it disappears and leaves the plot as it was.
    TextMode(srcXor);
    MoveT(int16_t(r.left + 12), int16_t(r.top + 20));
    DrawString(s);
    UInt32 ticks;
    Delay(20, &ticks);
    MoveT(int16_t(r.left + 12), int16_t(r.top + 20));
    DrawString(s);
    TextMode(srcOr);
    DisposeRgn(rgn);
    docAdjustCursor();
    return 0;
}
