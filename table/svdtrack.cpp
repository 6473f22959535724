// What the mouse does to the grid's frame: the header pop-up menus, the
// column-edge drag and the block selection by dragging over cells.
#include "display/color.h"
#include "display/draw.h"
#include "display/marker.h"
#include <algorithm>

#include "kit/event.h"
#include "kit/menu.h"
#include "kit/quickdraw.h"
#include "kit/sound.h"
#include "shell/menus.h"
#include "shell/scwind.h"
#include "shell/winobj.h"
#include "table/rowstate.h"
#include "table/smdedit.h"
#include "table/svdview.h"

// ---- header pop-up menus -----------------------------------------------------------

static const int16_t kHeaderMenu[4] = {24071, 24070, 22296, 18615};

// Separate bits, so one menu item can be both checked and disabled.
enum { stChecked = 1, stDisabled = 4 };

// Builds a state byte for each menu item, shows the menu and carries out the choice. Kinds 1 to 4
// act on a column and need one; kind 5 uses the view's own menu and leaves the choice to the
// view's boxProc.
void svdHeaderPopup(WinObject *o, SvdView *v, int32_t col, Point pt, int32_t kind) {
    SmdTable *t = v->table;
    MenuHandle m = nullptr;
    if (kind >= 1 && kind <= 4) m = GetMenuHandle(kHeaderMenu[kind - 1]);
    else if (kind == 5 && v->derivedMenu) m = GetMenuHandle(int16_t(v->derivedMenu));
    SvdVarDesc *d = kind < 5 ? svdColumnAt(v, col) : nullptr;
    if (!m || (kind < 5 && !d)) {
        SysBeep(1);
        return;
    }
    SmdVar *c = d ? d->column : nullptr;
    int32_t n = CountMItems(m);
    // The states travel as a Pascal string with one byte per item, whose length byte can count no
    // more than 255.
    if (n > 255) n = 255;
    Str255 st;
    st[0] = uint8_t(n);
    for (int32_t i = 1; i <= n; ++i) st[i] = 0;
    // Kinds 3 and 4 leave this at 1, so their first item is shown checked and choosing it does
    // nothing.
    int32_t checked = 1;
    Boolean character = c && smdVarType(c) == smdCharacter;
    switch (kind) {
        case 1:
            // A locked table disables every item; otherwise only item 1, which is model type 0, is
            // closed to a character column.
            for (int32_t i = 1; i <= n; ++i)
                if (smdIsLocked(t) || (i == 1 && character)) st[i] |= stDisabled;
            // Items count from 1 and values from 0: model type 2 checks item 3, and choosing item
            // 3 gives value 2 again.
            checked = smdVarModelType(c) + 1;
            break;
        case 2: {
            Boolean numeric = smdVarType(c) == smdNumeric;
            // Items 4 and 5 are for numeric columns only. Items 4, 5 and 6 are also closed once
            // the table has a weight, frequency or label column, even if it is this one. The tests
            // on n allow for a shorter menu.
            if (!numeric) {
                if (n >= 4) st[4] |= stDisabled;
                if (n >= 5) st[5] |= stDisabled;
            } else {
                if (n >= 4 && smdGetWeightVar(t)) st[4] |= stDisabled;
                if (n >= 5 && smdGetFreqVar(t)) st[5] |= stDisabled;
            }
            if (n >= 6 && smdGetLabelVar(t)) st[6] |= stDisabled;
            checked = smdVarRole(c) + 1;
            break;
        }
        case 3:
            if (n >= 1) st[1] |= stDisabled;
            if (d->lockState >= 1 && d->lockState <= 4)
                for (int32_t i = 2; i <= 3 && i <= n; ++i) st[i] |= stDisabled;
            break;
        case 4: break;
        // The derived item is already counted from 1, so nothing is added.
        default: checked = v->derivedItem; break;
    }
    if (checked >= 1 && checked <= n) st[checked] |= stChecked;
    int16_t item = menuPopUp(m, 0, st, pt, nullptr);
    if (item <= 0 || item == checked) return;
    int32_t value = item - 1;
    switch (kind) {
        case 1:
            // Refuses the same choice that the disabled item stands for; the role case does so for
            // value 3, which is item 4.
            if (!(character && value == 0)) smdVarSetModelType(t, c, value);
            break;
        case 2:
            if (!(character && value == 3)) smdVarSetRole(t, c, value);
            break;
        case 3:
            if (value == 1 || value == 2) rowStateSaveToColumn(t, c, value);
            break;
        case 4:
            if (value == 1 || value == 2) rowStateLoadFromColumn(t, c, value);
            break;
        default:
            // Box -1 says that a choice was already made and comes as the argument;
            // svdSummaryPopupProc reads it that way.
            if (v->boxProc) v->boxProc(o, v, -1, item);
            break;
    }
}

// ---- column-edge drag --------------------------------------------------------------

void svdDragColumnWidth(WinObject *o, SvdView *v, int32_t col) {
    // The field is put away so that it does not lie under the dragged line; svdPlaceEditField
    // brings it back whether or not the edge moved. A negative col means the edge of the row
    // headers.
    svdDeactivateField(v);
    Rect content = *winContentRect(o);
    SvdVarDesc *d = col >= 0 ? svdColumnAt(v, col) : nullptr;
    if (col >= 0 && !d) return;
    int16_t start, minH, colour;
    if (!d) {
        start = v->rowHeaderWidth;
        // A narrower header than the usual least is not widened by a click.
        minH = start < 80 ? start : int16_t(80);
        colour = 1;
    } else {
        int32_t left = svdColLeftX(v, col);
        start = int16_t(left + d->width);
        // The line cannot go left of this, so a dragged column stays at least 38 wide.
        minH = int16_t(left + 38);
        colour = 32;
    }
    int16_t moved = drawDragVLine(start, &content, minH, content.right, colour);
    if (!moved) {
        svdPlaceEditField(v);
        return;
    }
    v->placedRow = v->placedCol = -1;
    int32_t fromX;
    if (!d) {
        v->rowHeaderWidth = int16_t(v->rowHeaderWidth + moved);
        // The box beside the scroll bar takes its width from the view, so this must follow the new
        // header width.
        winSetHBarBox(o, svdDrawSelectionCount, (intptr_t)v, svdSelectionBoxWidth(v));
        fromX = 0;
    } else {
        d->width = int16_t(d->width + moved);
        d->right += moved;
        // Every later column stores its own edges and must shift along. If a column from 0 to 100
        // is moved by 20, a neighbour from 100 to 180 becomes 120 to 200.
        for (int32_t i = col + 1; i <= v->lastShown; ++i) {
            v->shown[i]->left += moved;
            v->shown[i]->right += moved;
        }
        // Nothing to the left of the column changed, so the redraw starts at its left edge.
        fromX = svdColLeftX(v, col);
    }
    svdLayoutVisible(o, v);
    svdPlaceEditField(v);
    Rect r = content;
    if (fromX > r.left) r.left = int16_t(fromX);
    InvalRect(&r);
    if (!d) {
        // The strip under the grid holds the box whose width was just changed.
        Rect strip = o->window->portRect;
        strip.top = content.bottom;
        InvalRect(&strip);
    }
    // Widths belong to the table's saved state, so a drag counts as a change to it.
    smdSetModified(v->table, 1);
}

// ---- drag selection ----------------------------------------------------------------

namespace {

struct Span {
    // Both ends are included. Code here uses {0, -1} for an empty span, which contains no index.
    int32_t first, last;  // last < first: none
};

Boolean inSpan(const Span &s, int32_t i) { return i >= s.first && i <= s.last; }

// Inverting twice restores the pixels, so a second call takes the mark off again. Rows out of view
// have no pixels to change and are skipped.
void invertRowHeader(SvdView *v, int32_t row) {
    if (row < v->firstRow || row > v->lastRow) return;
    Rect r;
    svdCellRect(&r, v, nullptr, row);
    r.right = v->rowHeaderWidth;
    r.top = int16_t(r.top + 1);
    InvertRect(&r);
}

void invertColHeader(SvdView *v, int32_t col) {
    if (col < v->firstCol || col > v->lastCol) return;
    svdDrawColumnMark(v, col);
}

// Inverts the headers that lie in one span and not the other.
void invertDifference(SvdView *v, const Span &oldR, const Span &newR, const Span &oldC, const Span &newC) {
    // Going from rows 2..4 to 2..6 touches only 5 and 6. With {0, -1} as one of the spans, the
    // whole of the other is inverted, which is how callers take marks off or put them back.
    for (int32_t r = std::min(oldR.first, newR.first); r <= std::max(oldR.last, newR.last); ++r)
        if (inSpan(oldR, r) != inSpan(newR, r)) invertRowHeader(v, r);
    for (int32_t c = std::min(oldC.first, newC.first); c <= std::max(oldC.last, newC.last); ++c)
        if (inSpan(oldC, c) != inSpan(newC, c)) invertColHeader(v, c);
}

void frameXor(const Point &a, const Point &b) {
    Rect r;
    Pt2Rect(a, b, &r);
    // In this pen mode the same frame drawn twice vanishes, so each frame must be erased with the
    // very corners it was drawn with.
    PenMode(patXor);
    drawPenPat4();
    FrameRect(&r);
    PenNormal();
}

}  // namespace

// Returns 0 if the mouse was released before the movement counted as a drag, and 1 once the
// covered rows and columns are selected. The table's selection is set only after the release;
// until then the drag shows as inverted headers and a frame.
Boolean svdDragSelect(WinObject *o, SvdView *v, int32_t row, int32_t col, Point start, int16_t modifiers) {
    SmdTable *t = v->table;
    WindowPtr w = o->window;
    Rect content = *winContentRect(o);
    // The cells alone, without the column headers above and the row headers at the left.
    Rect data = {v->headerHeight, int16_t(v->rowHeaderWidth + 1), content.bottom, content.right};
    int32_t anchorRow = row, anchorCol = col;
    if (modifiers & shiftKey) {
        if (v->markedCount > 0) {
            int32_t f = svdFirstMarkedColumn(v), l = svdLastMarkedColumn(v);
            // Shift extends the marked block from its far end. With columns 3 to 6 marked, a click
            // on 8 anchors at 3 and covers 3..8, a click on 1 anchors at 6 and covers 1..6, and a
            // click on 5 anchors at 3.
            if (col > f && col < l) anchorCol = f;
            else anchorCol = col < f ? l : f;
            svdClearColumnMarks(v, -1);
        }
        // Rows are extended by the same rule, independently of the columns.
        if (smdGetSelCount(t) > 0) {
            int32_t f = rowStateFirstSelected(t), l = rowStateLastSelected(t);
            if (row > f && row < l) anchorRow = f;
            else anchorRow = row < f ? l : f;
            rowStateDeselectAll(t, rsSelected);
        }
    } else {
        svdDeselectAll(v);
    }
    // What the deselection invalidated is drawn now: the drag inverts on top of it.
    winUpdateNow(w);
    // The update may have drawn elsewhere, so the port is set again before the drag draws.
    SetPort(w);
    Span covR = {0, -1}, covC = {0, -1};
    Boolean dragging = 0, framed = 0;
    Point last = start;
    while (StillDown()) {
        Point m;
        GetMouse(&m);
        // -1 means no scrolling on that axis. At most one row and one column are scrolled in each
        // pass, for as long as the button is held outside the cells.
        int32_t scrollR = -1, scrollC = -1;
        if (m.v >= data.bottom && v->lastRow + 1 < smdGetRowCount(t)) scrollR = v->lastRow + 1;
        else if (m.v < data.top && v->firstRow > 0) scrollR = v->firstRow - 1;
        if (m.h >= data.right && v->lastCol < v->lastShown) scrollC = v->lastCol + 1;
        else if (m.h < data.left && v->firstCol > 0) scrollC = v->firstCol - 1;
        // The frame uses this clamped point, while the scroll tests above need the raw one.
        Point p = m;
        if (p.v < data.top) p.v = data.top;
        if (p.v >= data.bottom) p.v = int16_t(data.bottom - 1);
        if (p.h < data.left) p.h = data.left;
        if (p.h >= data.right) p.h = int16_t(data.right - 1);
        int32_t r, c;
        // The hit test takes the point by address, so it gets a copy and p stays right for the
        // frame.
        Point hp = p;
        svdHitTest(v, &hp, &r, &c);
        // Below the last row or right of the last column, the drag holds to the last one.
        if (r >= smdGetRowCount(t)) r = smdGetRowCount(t) - 1;
        if (c > v->lastShown) c = v->lastShown;
        if (!dragging) {
            int32_t dh = p.h - start.h, dv = p.v - start.v;
            // A drag starts only after 5 units of movement and in another cell, so an unsteady
            // click selects nothing. Once started, it may return to the first cell.
            Boolean far = dh >= 5 || dh <= -5 || dv >= 5 || dv <= -5;
            if (!far || (r == row && c == col)) continue;
            dragging = 1;
        }
        if (scrollR >= 0 || scrollC >= 0) {
            // The scroll redraws the headers: take the inversion off, put it back after.
            if (framed) frameXor(start, last);
            framed = 0;
            invertDifference(v, covR, Span{0, -1}, covC, Span{0, -1});
            svdShowCell(o, scrollR, scrollC);
            winUpdateNow(w);
            SetPort(w);
            invertDifference(v, Span{0, -1}, covR, Span{0, -1}, covC);
            // r and c were found before the scroll, so the row or column just brought into view
            // replaces them.
            if (scrollR >= 0) r = scrollR;
            if (scrollC >= 0) c = scrollC;
        }
        Span nr = {std::min(anchorRow, r), std::max(anchorRow, r)};
        Span nc = {std::min(anchorCol, c), std::max(anchorCol, c)};
        // The old frame is erased here, before last is given its new corner.
        if (framed) frameXor(start, last);
        invertDifference(v, covR, nr, covC, nc);
        covR = nr;
        covC = nc;
        last = p;
        frameXor(start, last);
        framed = 1;
    }
    if (framed) frameXor(start, last);
    if (!dragging) return 0;
    // Handing the covered headers back to the grid's own drawing.
    invertDifference(v, covR, Span{0, -1}, covC, Span{0, -1});
    // The drag's own inversion is off by now, so the grid draws these marks itself. Columns
    // already marked are left out, because the call toggles.
    for (int32_t i = covC.first; i <= covC.last; ++i)
        if (SvdVarDesc *d = svdColumnAt(v, i); d && !d->marked) svdToggleColumnMark(v, i);
    svdCountMarkedColumns(v);
    // A single row is written as a full state word, so its other bits are kept by adding
    // rsSelected to them.
    if (covR.first == covR.last) rowStateSetOne(t, covR.first, uint16_t(smdGetRowStates(t)[covR.first] | rsSelected));
    else if (covR.last > covR.first) rowStateSetRange(t, rsSelected, covR.first, covR.last);
    return 1;
}

// ---- header drags ------------------------------------------------------------------

namespace {

// The row under the mouse, clamped to the table; a step beyond the grid's
// top or bottom scrolls one row first.
int32_t trackedRow(WinObject *o, SvdView *v, Point m, int32_t n, Span cov) {
    Rect content = *winContentRect(o);
    int32_t scroll = -1;
    if (m.v >= content.bottom && v->lastRow + 1 < n) scroll = v->lastRow + 1;
    else if (m.v < v->headerHeight && v->firstRow > 0) scroll = v->firstRow - 1;
    if (scroll >= 0) {
        // The scroll redraws the headers: take the inversion off, put it back after.
        invertDifference(v, cov, Span{0, -1}, Span{0, -1}, Span{0, -1});
        svdShowCell(o, scroll, -1);
        winUpdateNow(o->window);
        SetPort(o->window);
        invertDifference(v, Span{0, -1}, cov, Span{0, -1}, Span{0, -1});
        return scroll;
    }
    // Clamps the mouse to the grid before dividing. With a header of 20, rows of 16, y at 55 and
    // firstRow 10, 35 / 16 is 2 and the row is 12.
    int32_t y = m.v < v->headerHeight ? v->headerHeight : m.v >= content.bottom ? content.bottom - 1 : m.v;
    int32_t r = v->firstRow + (y - v->headerHeight) / (v->rowHeight > 0 ? v->rowHeight : 1);
    if (r > v->lastRow) r = v->lastRow;
    if (r >= n) r = n - 1;
    // An empty table makes r -1 above; 0 is returned instead.
    return r < 0 ? 0 : r;
}

// The column under the mouse; left of the row headers or right of the
// content, the next column that way, scrolled into view.
int32_t trackedColumn(WinObject *o, SvdView *v, Point m) {
    Rect content = *winContentRect(o);
    int32_t scroll = -1;
    if (m.h >= content.right && v->lastCol < v->lastShown) scroll = v->lastCol + 1;
    else if (m.h <= v->rowHeaderWidth && v->firstCol > 0) scroll = v->firstCol - 1;
    // No inversion has to be taken off here, unlike in trackedRow: the column drag keeps its marks
    // in the descriptors, so a redraw shows them.
    if (scroll >= 0) {
        svdShowCell(o, -1, scroll);
        winUpdateNow(o->window);
        SetPort(o->window);
        return scroll;
    }
    // Takes the first column whose right edge lies beyond the mouse.
    for (int32_t i = v->firstCol; i <= v->lastCol && i <= v->lastShown; ++i)
        if (m.h < svdColLeftX(v, i) + v->shown[i]->width) return i;
    return v->lastCol < v->lastShown ? v->lastCol : v->lastShown;
}

}  // namespace

void svdTrackRowSelect(WinObject *o, SvdView *v, int32_t anchor, int32_t first, int32_t last) {
    SmdTable *t = v->table;
    int32_t n = smdGetRowCount(t);
    if (anchor < 0 || anchor >= n) return;
    // The anchor's state decides what the drag does: it selects if the anchor is selected and
    // deselects if not.
    Boolean select = (smdGetRowStates(t)[anchor] & rsSelected) != 0;
    // base is the span whose rows are taken to hold the click's change already; only differences
    // from it are shown and later written.
    Span base = {first, last}, cov = base;
    winUpdateNow(o->window);
    SetPort(o->window);
    while (StillDown()) {
        Point m;
        GetMouse(&m);
        int32_t r = trackedRow(o, v, m, n, Span{std::min(cov.first, base.first), std::max(cov.last, base.last)});
        Span next = {std::min(anchor, r), std::max(anchor, r)};
        if (next.first == cov.first && next.last == cov.last) continue;
        // Inverted: the rows whose selection the drag changes from what the table holds.
        for (int32_t i = std::min(cov.first, next.first); i <= std::max(cov.last, next.last); ++i) {
            // With base 3..3 and a drag from row 3 to 5, rows 4 and 5 differ from base now and did
            // not before, so both are inverted. Moving back to 4 inverts 5 again.
            Boolean a = inSpan(cov, i) != inSpan(base, i), b = inSpan(next, i) != inSpan(base, i);
            if (a != b) invertRowHeader(v, i);
        }
        cov = next;
    }
    // Takes off what the drag inverted before the table changes and the views redraw.
    for (int32_t i = std::min(cov.first, base.first); i <= std::max(cov.last, base.last); ++i)
        if (inSpan(cov, i) != inSpan(base, i)) invertRowHeader(v, i);
    if (cov.first == base.first && cov.last == base.last) return;
    // One change through the table, so that every view and report follows.
    uint16_t *states = smdGetRowStates(t);
    RowStateCollect *c = rowStateCollectNew(t, 64);
    if (!c) {
        SysBeep(1);
        return;
    }
    for (int32_t i = std::min(cov.first, base.first); i <= std::max(cov.last, base.last); ++i) {
        Boolean in = inSpan(cov, i);
        if (in == inSpan(base, i)) continue;
        // Rows gained take the anchor's state and rows given up take the opposite. With a selected
        // anchor at 3 and base 3..6, a drag that ends at 4 deselects 5 and 6.
        Boolean want = in ? select : !select;
        uint16_t w = uint16_t(want ? states[i] | rsSelected : states[i] & ~rsSelected);
        // Rows already in the wanted state are not added. If an addition fails, the loop ends, but
        // the collection is still closed below.
        if (w != states[i] && !rowStateCollectAdd(c, i, w)) break;
    }
    rowStateCollectEnd(c);
}

// Unlike the row drag, this changes the marks while the mouse moves, so nothing is left to apply
// on release.
void svdTrackColumnSelect(WinObject *o, SvdView *v, int32_t anchor, int32_t first, int32_t last) {
    SvdVarDesc *a = svdColumnAt(v, anchor);
    if (!a) return;
    uint8_t mark = a->marked;
    Span base = {first, last}, cov = base;
    while (StillDown()) {
        Point m;
        GetMouse(&m);
        int32_t c = trackedColumn(o, v, m);
        Span next = {std::min(anchor, c), std::max(anchor, c)};
        if (next.first == cov.first && next.last == cov.last) continue;
        for (int32_t i = std::min(cov.first, next.first); i <= std::max(cov.last, next.last); ++i) {
            if (inSpan(cov, i) == inSpan(next, i)) continue;
            SvdVarDesc *d = svdColumnAt(v, i);
            // Columns the drag enters take the anchor's mark, and those it leaves take the
            // opposite. The comparison that follows is needed because the call toggles rather than
            // sets.
            uint8_t want = inSpan(next, i) ? mark : uint8_t(!mark);
            if (d && d->marked != want) svdToggleColumnMark(v, i);
        }
        cov = next;
        // Shows the new marks while the button is still down.
        winUpdateNow(o->window);
        SetPort(o->window);
    }
}
