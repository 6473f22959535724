// Lists: cells, selection, clicks, scrolling and drawing.
#include "kit/event.h"
#include "kit/list.h"
#include "kit/memory.h"
#include "kit/text.h"

#include <cstddef>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// Keeps lists of cells for windows: their data, selection, scrolling, drawing and mouse tracking.
// Cell bytes lie end to end in one handle, with a second handle of offsets and a third of
// selection bytes, all indexed row by row from the top left of dataBounds. Adding or deleting rows
// and columns copies the cells out with takeCells, edits the copy, changes the bounds and writes
// it back with putCells. Drawing goes through a definition procedure looked up by id, and
// scrolling by bar, drag or call ends in LScroll, which keeps the visible range, the bars and the
// picture in step.
static std::map<int16_t, ListDefProcPtr> gLDEFs;
// One-shot flags: the next LNew that gets as far as filling in its record takes them and resets
// them to zero.
static uint16_t gNextSelFlags;

// A null procedure removes the registration, after which lists with that id fall back to
// standardDef, since defProc looks the id up at every call.
void kitRegisterLDEF(int16_t id, ListDefProcPtr proc) {
    if (proc) gLDEFs[id] = proc;
    else gLDEFs.erase(id);
}

void ASI_LSetSelFlags(int16_t flags) { gNextSelFlags = (uint16_t)flags; }

// ---- cells --------------------------------------------------------------------

static int16_t cols(ListHandle lh) { return (int16_t)((*lh)->dataBounds.right - (*lh)->dataBounds.left); }
static int16_t rows(ListHandle lh) { return (int16_t)((*lh)->dataBounds.bottom - (*lh)->dataBounds.top); }
static int32_t cellCount(ListHandle lh) { return (int32_t)cols(lh) * rows(lh); }

static bool inData(ListHandle lh, Cell c) {
    const Rect &b = (*lh)->dataBounds;
    return c.h >= b.left && c.h < b.right && c.v >= b.top && c.v < b.bottom;
}

// Row-major position: with bounds starting at 0,0 and 3 columns, row 2, column 1 gives 2 * 3 + 1 =
// 7. The cell must pass inData first, as no range check is made here.
static int32_t indexOf(ListHandle lh, Cell c) {
    return (int32_t)(c.v - (*lh)->dataBounds.top) * cols(lh) + (c.h - (*lh)->dataBounds.left);
}

// Holds one entry more than there are cells, so cell i occupies bytes offsets[i] up to offsets[i +
// 1] and the last entry is the total size. The pointer is fetched anew at each use because
// resizing a handle may move its block.
static int32_t *offsets(ListHandle lh) { return (int32_t *)*(*lh)->kitOffsets; }
static uint8_t *selection(ListHandle lh) { return (uint8_t *)*(*lh)->kitSelection; }

struct CellCopy {
    std::string data;
    uint8_t selected;
};

// Must run before dataBounds changes, because the cell count that sizes the copy comes from the
// bounds.
static std::vector<CellCopy> takeCells(ListHandle lh) {
    std::vector<CellCopy> v((size_t)cellCount(lh));
    for (int32_t i = 0; i < cellCount(lh); ++i) {
        int32_t a = offsets(lh)[i], b = offsets(lh)[i + 1];
        v[(size_t)i].data.assign(*(*lh)->cells + a, (size_t)(b - a));
        v[(size_t)i].selected = selection(lh)[i];
    }
    return v;
}

// Rewrites the cell storage from a copy laid out for the current bounds.
static bool putCells(ListHandle lh, const std::vector<CellCopy> &v) {
    size_t total = 0;
    for (const CellCopy &c : v) total += c.data.size();
    // Offsets and lengths reach definition procedures and callers as int16_t, so the total may not
    // pass 32767. The test comes before any resizing, so a refusal for size leaves the storage as
    // it was.
    if (total > 32767) return false;
    SetHandleSize((Handle)(*lh)->cells, (Size)total);
    SetHandleSize((*lh)->kitOffsets, (Size)(sizeof(int32_t) * (v.size() + 1)));
    SetHandleSize((*lh)->kitSelection, (Size)(v.size() + 1));
    if (MemError() != noErr) return false;
    int32_t at = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        offsets(lh)[i] = at;
        memcpy(*(*lh)->cells + at, v[i].data.data(), v[i].data.size());
        at += (int32_t)v[i].data.size();
        selection(lh)[i] = v[i].selected;
    }
    // The closing offset gives the last cell its end; in an empty list it is the only entry, 0.
    offsets(lh)[v.size()] = at;
    (*lh)->maxIndex = (int16_t)at;
    return true;
}

// ---- geometry -------------------------------------------------------------------

static void calcVisible(ListHandle lh) {
    // Rounds up so that a cell cut by the view's edge counts as visible: a view 100 high with
    // 16-high cells gives (100 + 15) / 16 = 7 rows. The range may run past the data, so drawing
    // tests inData as well. Only bottom and right are computed; top and left are the scroll
    // position.
    ListRec &l = **lh;
    int16_t ch = l.cellSize.v > 0 ? l.cellSize.v : 1, cw = l.cellSize.h > 0 ? l.cellSize.h : 1;
    int16_t vr = (int16_t)((l.rView.bottom - l.rView.top + ch - 1) / ch);
    int16_t vc = (int16_t)((l.rView.right - l.rView.left + cw - 1) / cw);
    l.visible.bottom = (int16_t)(l.visible.top + vr);
    l.visible.right = (int16_t)(l.visible.left + vc);
}

void LRect(Rect *r, Cell c, ListHandle lh) {
    if (!lh || !r) return;
    ListRec &l = **lh;
    if (!inData(lh, c)) {
        *r = Rect{0, 0, 0, 0};
        return;
    }
    // With the view's top at 10, 16-high cells and row 3 shown first, row 5 starts at 10 + 2 * 16
    // = 42 and ends at 58. Cells scrolled out of sight still get a rectangle, which lies outside
    // the view.
    r->top = (int16_t)(l.rView.top + (c.v - l.visible.top) * l.cellSize.v);
    r->left = (int16_t)(l.rView.left + (c.h - l.visible.left) * l.cellSize.h);
    r->bottom = (int16_t)(r->top + l.cellSize.v);
    r->right = (int16_t)(r->left + l.cellSize.h);
}

// The furthest scroll that still fills the view: 20 rows with 6 fitting gives 14, and data shorter
// than the view gives 0.
static int16_t maxScroll(int16_t dataCount, int16_t visibleCount) {
    int16_t m = (int16_t)(dataCount - visibleCount);
    return m < 0 ? 0 : m;
}

// Whole cells that fit the view.
static int16_t fullRows(ListHandle lh) {
    ListRec &l = **lh;
    // Rounds down, unlike calcVisible: 100 / 16 gives 6 whole rows where 7 are partly visible.
    // Scroll limits use this count so that the last row can be brought fully into view.
    return (int16_t)((l.rView.bottom - l.rView.top) / (l.cellSize.v > 0 ? l.cellSize.v : 1));
}

static int16_t fullCols(ListHandle lh) {
    ListRec &l = **lh;
    return (int16_t)((l.rView.right - l.rView.left) / (l.cellSize.h > 0 ? l.cellSize.h : 1));
}

// The maximum is set before the value, because a control pins its value to its current range.
// Values count from the first row or column of the data, so they start at 0 whatever the bounds
// are.
static void syncScrollBars(ListHandle lh) {
    ListRec &l = **lh;
    if (l.vScroll) {
        SetCtlMax(l.vScroll, maxScroll(rows(lh), fullRows(lh)));
        SetCtlValue(l.vScroll, (int16_t)(l.visible.top - l.dataBounds.top));
    }
    if (l.hScroll) {
        SetCtlMax(l.hScroll, maxScroll(cols(lh), fullCols(lh)));
        SetCtlValue(l.hScroll, (int16_t)(l.visible.left - l.dataBounds.left));
    }
}

// ---- drawing --------------------------------------------------------------------

static void standardDef(int16_t msg, Boolean sel, Rect *r, Cell c, int16_t off, int16_t len, ListHandle lh) {
    if (msg == lDrawMsg) {
        EraseRect(r);
        FontInfo fi;
        GetFontInfo(&fi);
        if (len > 0) {
            // MoveT sets the text baseline, so the font's ascent is added to the cell's top; the
            // text is also inset 5 pixels beyond the indent.
            MoveT((int16_t)(r->left + (*lh)->indent.h + 5), (int16_t)(r->top + (*lh)->indent.v + fi.ascent));
            DrawText(*(*lh)->cells, off, len);
        }
        if (sel) InvertRect(r);
    } else if (msg == lHiliteMsg) {
        // Inverting is its own undo, so the same message both selects and deselects. It must be
        // sent once per change of state, which setSel ensures.
        InvertRect(r);
    }
}

// The id is kept as two bytes in the listDefProc handle; a missing handle reads as id 0.
static ListDefProcPtr defProc(ListHandle lh) {
    Handle p = (*lh)->listDefProc;
    int16_t id = p && *p ? *(int16_t *)*p : 0;
    auto it = gLDEFs.find(id);
    return it == gLDEFs.end() ? standardDef : it->second;
}

static void callDef(ListHandle lh, int16_t msg, Cell c) {
    Rect r{0, 0, 0, 0};
    int16_t off = 0, len = 0;
    bool sel = false;
    // Only draw and highlight messages concern a cell, and for those the caller must have checked
    // that it lies in the data. Other messages get an empty rectangle, no text and an unselected
    // state.
    if (msg == lDrawMsg || msg == lHiliteMsg) {
        LRect(&r, c, lh);
        int32_t i = indexOf(lh, c);
        off = (int16_t)offsets(lh)[i];
        len = (int16_t)(offsets(lh)[i + 1] - off);
        sel = selection(lh)[i] != 0;
    }
    defProc(lh)(msg, sel, &r, c, off, len, lh);
}

// Runs fn with the list's port current and clipped to the view.
template <typename F>
static void inView(ListHandle lh, F fn) {
    // The old port and clip are saved first and put back after fn. The view is intersected with
    // the old clip rather than replacing it, so drawing stays inside any narrower clip the caller
    // had set.
    GrafPtr old;
    GetPort(&old);
    SetPort((*lh)->port);
    RgnHandle clip = NewRgn(), view = NewRgn();
    GetClip(clip);
    RectRgn(view, &(*lh)->rView);
    SectRgn(view, clip, view);
    SetClip(view);
    fn();
    SetClip(clip);
    DisposeRgn(clip);
    DisposeRgn(view);
    SetPort(old);
}

static bool cellVisible(ListHandle lh, Cell c) {
    const Rect &v = (*lh)->visible;
    return inData(lh, c) && c.v >= v.top && c.v < v.bottom && c.h >= v.left && c.h < v.right;
}

void LDraw(Cell c, ListHandle lh) {
    if (!lh || !cellVisible(lh, c)) return;
    inView(lh, [&] { callDef(lh, lDrawMsg, c); });
}

static void drawAll(ListHandle lh, RgnHandle rgn) {
    // With drawing turned off nothing is erased either; the list's state still changes, and a
    // later LUpdate with drawing on shows it.
    if (!(*lh)->kitDoDraw) return;
    inView(lh, [&] {
        EraseRect(&(*lh)->rView);
        Rect v = (*lh)->visible;
        for (int16_t row = v.top; row < v.bottom; ++row)
            for (int16_t col = v.left; col < v.right; ++col) {
                Cell c{row, col};
                Rect r;
                LRect(&r, c, lh);
                // A null region means draw every visible cell; otherwise only cells whose
                // rectangle touches the region are drawn.
                if (inData(lh, c) && (!rgn || RectInRgn(&r, rgn))) callDef(lh, lDrawMsg, c);
            }
    });
}

void LUpdate(RgnHandle rgn, ListHandle lh) {
    if (!lh) return;
    drawAll(lh, rgn);
    if ((*lh)->vScroll) Draw1Control((*lh)->vScroll);
    if ((*lh)->hScroll) Draw1Control((*lh)->hScroll);
}

void LDoDraw(Boolean drawIt, ListHandle lh) {
    if (lh) (*lh)->kitDoDraw = drawIt != 0;
}

static void redraw(ListHandle lh) { drawAll(lh, nullptr); }

// ---- making and disposing ----------------------------------------------------------

static void scrollAction(ControlHandle c, int16_t part);

// A bar is 16 pixels thick and reaches one pixel past the view at both ends: for a view from 0 to
// 100 high and 80 wide, the vertical bar spans -1 to 101 and 80 to 96. The list handle goes into
// the reference value, where scrollAction finds it.
static ControlHandle makeBar(ListHandle lh, bool vertical, bool visible) {
    Rect v = (*lh)->rView, r;
    if (vertical) r = Rect{(int16_t)(v.top - 1), v.right, (int16_t)(v.bottom + 1), (int16_t)(v.right + 16)};
    else r = Rect{v.bottom, (int16_t)(v.left - 1), (int16_t)(v.bottom + 16), (int16_t)(v.right + 1)};
    ControlHandle c = NewControl((*lh)->port, &r, (ConstStr255Param) "", visible, 0, 0, 0, scrollBarProc, (intptr_t)lh);
    if (c) SetCtlAction(c, scrollAction);
    return c;
}

// Every list alive, oldest first, so a scripted run finds a window's lists.
static std::vector<ListHandle> gLiveLists;

// Returns the full number of matching lists even when it exceeds max, so a caller can pass null to
// count first and then fetch.
int32_t kitListsOfPort(GrafPtr port, ListHandle *lists, int32_t max) {
    int32_t n = 0;
    for (ListHandle lh : gLiveLists)
        if (*lh && (*lh)->port == port) {
            if (n < max && lists) lists[n] = lh;
            ++n;
        }
    return n;
}

ListHandle LNew(const Rect *rView, const ListBounds *bounds, Point cSize, int16_t theProc, WindowPtr w, Boolean drawIt,
                Boolean hasGrow, Boolean scrollH, Boolean scrollV) {
    // Bounds may be empty, with right equal to left or bottom equal to top, but not reversed.
    if (!rView || !bounds || !w || bounds->right < bounds->left || bounds->bottom < bounds->top) return nullptr;
    ListHandle lh = (ListHandle)NewHandleClear((Size)sizeof(ListRec));
    if (!lh) return nullptr;
    ListRec &l = **lh;
    l.rView = *rView;
    l.port = w;
    l.dataBounds = *bounds;
    l.kitSelFlags = gNextSelFlags;
    l.selFlags = (SignedByte)(gNextSelFlags & 0xFF);
    gNextSelFlags = 0;
    l.lActive = true;
    l.kitDoDraw = drawIt != 0;
    l.kitHasGrow = hasGrow != 0;
    // Starts as an empty range at the data's first cell; calcVisible extends it once the cell size
    // is known.
    l.visible = Rect{bounds->top, bounds->left, bounds->top, bounds->left};
    l.lastClick = Cell{-1, -1};
    l.kitAnchor = Cell{-1, -1};
    // Keeps an early first click from looking like the second of a pair: at tick 5 the elapsed
    // time comes out as 5 + 1000 = 1005.
    l.clikTime = -1000;
    GrafPtr old;
    GetPort(&old);
    // The default cell height comes from the window's font, so its port must be current while the
    // metrics are read.
    SetPort(w);
    FontInfo fi;
    GetFontInfo(&fi);
    SetPort(old);
    // Without a given width the columns share the view equally: 200 pixels over 4 columns gives
    // 50, and a list with no columns uses the full width. From here on fields are reached through
    // lh, not l, because the allocations below may move the record.
    int16_t nc = (int16_t)(bounds->right - bounds->left);
    (*lh)->cellSize.v = cSize.v > 0 ? cSize.v : (int16_t)(fi.ascent + fi.descent + fi.leading);
    (*lh)->cellSize.h = cSize.h > 0 ? cSize.h : (int16_t)((rView->right - rView->left) / (nc > 0 ? nc : 1));
    (*lh)->listDefProc = NewHandleClear(2);
    (*lh)->cells = (DataHandle)NewHandle(0);
    (*lh)->kitOffsets = NewHandleClear((Size)sizeof(int32_t));
    (*lh)->kitSelection = NewHandleClear(1);
    if (!(*lh)->listDefProc || !(*lh)->cells || !(*lh)->kitOffsets || !(*lh)->kitSelection) {
        LDispose(lh);
        return nullptr;
    }
    *(int16_t *)*(*lh)->listDefProc = theProc;
    // Storing empty cells for the whole bounds sizes the offset and selection handles before
    // anything indexes them.
    if (!putCells(lh, std::vector<CellCopy>((size_t)cellCount(lh)))) {
        LDispose(lh);
        return nullptr;
    }
    calcVisible(lh);
    if (scrollV) (*lh)->vScroll = makeBar(lh, true, drawIt);
    if (scrollH) (*lh)->hScroll = makeBar(lh, false, drawIt);
    syncScrollBars(lh);
    // The definition procedure gets its init message before the first redraw asks it to draw
    // cells.
    callDef(lh, lInitMsg, Cell{0, 0});
    redraw(lh);
    gLiveLists.push_back(lh);
    return lh;
}

// Also cleans up after an LNew that failed partway, so each handle and bar is tested before use.
void LDispose(ListHandle lh) {
    if (!lh || !*lh) return;
    for (size_t i = 0; i < gLiveLists.size(); ++i)
        if (gLiveLists[i] == lh) {
            gLiveLists.erase(gLiveLists.begin() + (std::ptrdiff_t)i);
            break;
        }
    // The close message goes out while the record and its cell storage still exist, since the
    // procedure receives lh.
    if ((*lh)->kitOffsets && (*lh)->listDefProc) callDef(lh, lCloseMsg, Cell{0, 0});
    if ((*lh)->vScroll) DisposeControl((*lh)->vScroll);
    if ((*lh)->hScroll) DisposeControl((*lh)->hScroll);
    Handle hs[] = {(*lh)->listDefProc, (Handle)(*lh)->cells, (*lh)->kitOffsets, (*lh)->kitSelection};
    for (Handle h : hs)
        if (h) DisposeHandle(h);
    DisposeHandle((Handle)lh);
}

// ---- rows and columns ---------------------------------------------------------------

int16_t LAddRow(int16_t count, int16_t rowNum, ListHandle lh) {
    if (!lh || count <= 0) return 0;
    std::vector<CellCopy> v = takeCells(lh);
    int16_t top = (*lh)->dataBounds.top, bottom = (*lh)->dataBounds.bottom;
    int16_t r = rowNum < top || rowNum > bottom ? bottom : rowNum;  // outside: at the end
    // Rows are contiguous, so one insertion is enough: with 2 columns, adding 2 rows at the second
    // row puts 4 empty cells at index 2.
    v.insert(v.begin() + (long)(r - top) * cols(lh), (size_t)count * (size_t)cols(lh), CellCopy{});
    (*lh)->dataBounds.bottom = (int16_t)((*lh)->dataBounds.bottom + count);
    // If the cells cannot be stored, the bounds are put back to match the old cell count.
    if (!putCells(lh, v)) {
        (*lh)->dataBounds.bottom = (int16_t)((*lh)->dataBounds.bottom - count);
        return 0;
    }
    syncScrollBars(lh);
    redraw(lh);
    return r;
}

int16_t LAddColumn(int16_t count, int16_t colNum, ListHandle lh) {
    if (!lh || count <= 0) return 0;
    std::vector<CellCopy> v = takeCells(lh), out;
    int16_t left = (*lh)->dataBounds.left, nc = cols(lh);
    int16_t right = (*lh)->dataBounds.right, c = colNum < left || colNum > right ? right : colNum;
    // Columns are not contiguous, so the cells are rebuilt row by row. The inner loop runs one
    // step past the last column so that new cells can also be placed at the right edge.
    for (int16_t row = 0; row < rows(lh); ++row)
        for (int16_t k = 0; k <= nc; ++k) {
            if (k == c - left) out.insert(out.end(), (size_t)count, CellCopy{});
            if (k < nc) out.push_back(v[(size_t)row * (size_t)nc + (size_t)k]);
        }
    (*lh)->dataBounds.right = (int16_t)((*lh)->dataBounds.right + count);
    if (!putCells(lh, out)) {
        (*lh)->dataBounds.right = (int16_t)((*lh)->dataBounds.right - count);
        return 0;
    }
    calcVisible(lh);
    syncScrollBars(lh);
    redraw(lh);
    return c;
}

// Limits top and left to the furthest useful scroll, then to the start of the data, and recomputes
// the far edges. If 20 rows with 6 fitting shrink to 10, a top of 14 becomes 4.
static void pinVisible(ListHandle lh) {
    ListRec &l = **lh;
    int16_t maxTop = (int16_t)(l.dataBounds.top + maxScroll(rows(lh), fullRows(lh)));
    int16_t maxLeft = (int16_t)(l.dataBounds.left + maxScroll(cols(lh), fullCols(lh)));
    int16_t top = l.visible.top > maxTop ? maxTop : l.visible.top;
    int16_t left = l.visible.left > maxLeft ? maxLeft : l.visible.left;
    l.visible.top = top < l.dataBounds.top ? l.dataBounds.top : top;
    l.visible.left = left < l.dataBounds.left ? l.dataBounds.left : left;
    calcVisible(lh);
}

void LDelRow(int16_t count, int16_t rowNum, ListHandle lh) {
    if (!lh) return;
    int16_t top = (*lh)->dataBounds.top, bottom = (*lh)->dataBounds.bottom;
    // A count of zero means every row, whatever rowNum holds.
    if (count == 0) {
        rowNum = top;
        count = (int16_t)(bottom - top);
    }
    if (rowNum < top || rowNum >= bottom || count <= 0) return;
    // Deletion stops at the end of the data: 5 rows from row 8 of 10 removes 2.
    if (count > bottom - rowNum) count = (int16_t)(bottom - rowNum);
    std::vector<CellCopy> v = takeCells(lh);
    auto at = v.begin() + (long)(rowNum - top) * cols(lh);
    v.erase(at, at + (long)count * cols(lh));
    (*lh)->dataBounds.bottom = (int16_t)(bottom - count);
    putCells(lh, v);
    // The old scroll position may now lie past the end of the data, so it is pinned before the
    // bars and cells are drawn.
    pinVisible(lh);
    syncScrollBars(lh);
    redraw(lh);
}

void LDelColumn(int16_t count, int16_t colNum, ListHandle lh) {
    if (!lh) return;
    int16_t left = (*lh)->dataBounds.left, right = (*lh)->dataBounds.right, nc = cols(lh);
    // As with rows, a count of zero removes every column and ignores colNum.
    if (count == 0) {
        colNum = left;
        count = nc;
    }
    if (colNum < left || colNum >= right || count <= 0) return;
    if (count > right - colNum) count = (int16_t)(right - colNum);
    std::vector<CellCopy> v = takeCells(lh), out;
    // Keeps the cells on both sides of the removed span: deleting 2 of 4 columns from the second
    // keeps positions 0 and 3 of each row.
    for (int16_t row = 0; row < rows(lh); ++row)
        for (int16_t k = 0; k < nc; ++k)
            if (k < colNum - left || k >= colNum - left + count) out.push_back(v[(size_t)row * (size_t)nc + (size_t)k]);
    (*lh)->dataBounds.right = (int16_t)(right - count);
    putCells(lh, out);
    pinVisible(lh);
    syncScrollBars(lh);
    redraw(lh);
}

// ---- cell data ------------------------------------------------------------------------

static void replaceData(ListHandle lh, Cell c, const void *p, int16_t len, bool append) {
    if (!lh || !inData(lh, c) || len < 0) return;
    int32_t i = indexOf(lh, c), a = offsets(lh)[i], b = offsets(lh)[i + 1];
    int32_t total = offsets(lh)[cellCount(lh)];
    // Appending removes nothing and inserts at the cell's end; replacing removes the old bytes and
    // inserts at its start.
    int32_t remove = append ? 0 : b - a, at = append ? b : a;
    if (total - remove + len > 32767) return;
    // Munger given a null replacement pointer only searches, so a zero length still passes a
    // non-null pointer, which makes the call a deletion.
    Munger((Handle)(*lh)->cells, at, nullptr, remove, len ? p : "", len);
    if (MemError() != noErr) return;
    // Later cells move by the change in length. With offsets 0, 3, 7, 12, setting the second cell
    // to 6 bytes gives 0, 3, 9, 14.
    for (int32_t k = i + 1; k <= cellCount(lh); ++k) offsets(lh)[k] += len - remove;
    (*lh)->maxIndex = (int16_t)offsets(lh)[cellCount(lh)];
    LDraw(c, lh);
}

void LSetCell(const void *p, int16_t len, Cell c, ListHandle lh) { replaceData(lh, c, p, len, false); }
void LAddToCell(const void *p, int16_t len, Cell c, ListHandle lh) { replaceData(lh, c, p, len, true); }
void LClrCell(Cell c, ListHandle lh) { replaceData(lh, c, "", 0, false); }

// On entry len holds the buffer's capacity and on return the number of bytes copied; longer data
// is cut to fit. A cell outside the data gives 0.
void LGetCell(void *p, int16_t *len, Cell c, ListHandle lh) {
    if (!len) return;
    if (!lh || !inData(lh, c)) {
        *len = 0;
        return;
    }
    int32_t i = indexOf(lh, c), a = offsets(lh)[i], n = offsets(lh)[i + 1] - a;
    if (n > *len) n = *len < 0 ? 0 : *len;
    memcpy(p, *(*lh)->cells + a, (size_t)n);
    *len = (int16_t)n;
}

void LGetCellDataLocation(int16_t *offset, int16_t *len, Cell c, ListHandle lh) {
    // An offset and length of -1 mark a missing cell, which keeps it distinct from an empty one,
    // whose length is 0.
    if (!lh || !inData(lh, c)) {
        *offset = *len = -1;
        return;
    }
    int32_t i = indexOf(lh, c);
    *offset = (int16_t)offsets(lh)[i];
    *len = (int16_t)(offsets(lh)[i + 1] - offsets(lh)[i]);
}

// ---- selection -----------------------------------------------------------------------

static void setSel(ListHandle lh, Cell c, bool on) {
    if (!inData(lh, c)) return;
    uint8_t &s = selection(lh)[indexOf(lh, c)];
    // Stops when the state already matches, because a repeated highlight message would invert the
    // cell back.
    if ((s != 0) == on) return;
    // The byte is stored before drawing, so the definition procedure sees the new state and s is
    // not used after calls that may move memory.
    s = on;
    if ((*lh)->kitDoDraw && cellVisible(lh, c)) inView(lh, [&] { callDef(lh, lHiliteMsg, c); });
}

void LSetSelect(Boolean setIt, Cell c, ListHandle lh) {
    if (lh) setSel(lh, c, setIt != 0);
}

// With both flags set this walks row by row, wrapping to the first column. With only vNext it
// stays in the column. The cell is left alone when there is no next one.
Boolean LNextCell(Boolean hNext, Boolean vNext, Cell *c, ListHandle lh) {
    if (!lh || !c) return false;
    const Rect &b = (*lh)->dataBounds;
    if (hNext && c->h + 1 < b.right) {
        ++c->h;
        return true;
    }
    if (vNext && c->v + 1 < b.bottom) {
        ++c->v;
        if (hNext) c->h = b.left;
        return true;
    }
    return false;
}

// Without next it tests the given cell. With next it searches row by row starting at that cell
// itself, so a caller looping over the selection must step past each hit, for example with
// LNextCell. The cell is unchanged when nothing is found.
Boolean LGetSelect(Boolean next, Cell *c, ListHandle lh) {
    if (!lh || !c) return false;
    if (!next) return inData(lh, *c) && selection(lh)[indexOf(lh, *c)];
    Cell k = *c;
    const Rect &b = (*lh)->dataBounds;
    if (k.v < b.top) k = Cell{b.top, b.left};
    if (k.h < b.left) k.h = b.left;
    // A column past the right edge continues at the start of the next row, which is how a stepped
    // position wraps.
    if (k.h >= b.right) {
        k.h = b.left;
        ++k.v;
    }
    for (; inData(lh, k); k.h = b.left, ++k.v) {
        for (; k.h < b.right; ++k.h)
            if (selection(lh)[indexOf(lh, k)]) {
                *c = k;
                return true;
            }
    }
    return false;
}

// A cell outside the data matches nothing and so clears the whole selection.
static void selectOnly(ListHandle lh, Cell keep) {
    for (int16_t v = (*lh)->dataBounds.top; v < (*lh)->dataBounds.bottom; ++v)
        for (int16_t h = (*lh)->dataBounds.left; h < (*lh)->dataBounds.right; ++h) {
            Cell c{v, h};
            setSel(lh, c, c.v == keep.v && c.h == keep.h);
        }
}

// Selects exactly the rectangle between a and b (and what `base` held, for
// extending with shift).
static void selectRange(ListHandle lh, Cell a, Cell b, const std::vector<uint8_t> &base) {
    // The corners may come in any order, so they are sorted first; both edges belong to the range.
    int16_t t = a.v < b.v ? a.v : b.v, bo = a.v < b.v ? b.v : a.v;
    int16_t l = a.h < b.h ? a.h : b.h, r = a.h < b.h ? b.h : a.h;
    for (int16_t v = (*lh)->dataBounds.top; v < (*lh)->dataBounds.bottom; ++v)
        for (int16_t h = (*lh)->dataBounds.left; h < (*lh)->dataBounds.right; ++h) {
            Cell c{v, h};
            bool in = v >= t && v <= bo && h >= l && h <= r;
            setSel(lh, c, in || base[(size_t)indexOf(lh, c)]);
        }
}

// ---- scrolling -----------------------------------------------------------------------

void LScroll(int16_t dCols, int16_t dRows, ListHandle lh) {
    if (!lh) return;
    ListRec &l = **lh;
    int16_t oldTop = l.visible.top, oldLeft = l.visible.left;
    l.visible.top = (int16_t)(l.visible.top + dRows);
    l.visible.left = (int16_t)(l.visible.left + dCols);
    pinVisible(lh);
    // When pinning cancels the move, as at either end of the data, nothing is redrawn.
    if (l.visible.top == oldTop && l.visible.left == oldLeft) return;
    syncScrollBars(lh);
    redraw(lh);
}

void LAutoScroll(ListHandle lh) {
    Cell c{0, 0};
    // A cell cut by the view's edge already counts as visible, so it causes no scroll.
    if (!lh || !LGetSelect(true, &c, lh) || cellVisible(lh, c)) return;
    int16_t dRows = 0, dCols = 0;
    ListRec &l = **lh;
    // Each axis moves only if the cell is outside its whole rows or columns, and then brings the
    // cell to the top or left edge as far as pinning allows.
    if (c.v < l.visible.top || c.v >= l.visible.top + fullRows(lh)) dRows = (int16_t)(c.v - l.visible.top);
    if (c.h < l.visible.left || c.h >= l.visible.left + fullCols(lh)) dCols = (int16_t)(c.h - l.visible.left);
    LScroll(dCols, dRows, lh);
}

static void scrollAction(ControlHandle c, int16_t part) {
    ListHandle lh = (ListHandle)GetCRefCon(c);
    if (!lh) return;
    bool vert = c == (*lh)->vScroll;
    int16_t page = vert ? fullRows(lh) : fullCols(lh);
    // Arrows move one cell and the page areas one viewful of whole cells: with 6 whole rows, page
    // up gives -6.
    int16_t d = part == inUpButton     ? -1
                : part == inDownButton ? 1
                : part == inPageUp     ? (int16_t)-page
                : part == inPageDown   ? page
                                       : 0;
    if (vert) LScroll(0, d, lh);
    else LScroll(d, 0, lh);
}

// ---- clicks -----------------------------------------------------------------------

static Cell cellAt(ListHandle lh, Point pt) {
    ListRec &l = **lh;
    int16_t dv = (int16_t)(pt.v - l.rView.top), dh = (int16_t)(pt.h - l.rView.left);
    Cell c;
    // Points above or left of the view are handled apart, because integer division rounds toward
    // zero: -5 / 16 would be 0 and hit the first visible row instead of the one before it.
    c.v = (int16_t)(l.visible.top + (dv < 0 ? -1 : dv / l.cellSize.v));
    c.h = (int16_t)(l.visible.left + (dh < 0 ? -1 : dh / l.cellSize.h));
    return c;
}

static bool trackBar(ListHandle lh, ControlHandle bar, Point pt) {
    if (!bar || TestControl(bar, pt) == 0) return false;
    int16_t part = TestControl(bar, pt);
    // The thumb gets no action while it is dragged; the list scrolls once afterwards.
    TrackControl(bar, pt, part == inThumb ? nullptr : kitUseControlAction);
    if (part == inThumb) {
        ListRec &l = **lh;
        // Scrolls by the difference between the bar's value and the current position: a value of 8
        // with the list at 5 moves 3 rows.
        if (bar == l.vScroll) LScroll(0, (int16_t)(GetCtlValue(bar) - (l.visible.top - l.dataBounds.top)), lh);
        else LScroll((int16_t)(GetCtlValue(bar) - (l.visible.left - l.dataBounds.left)), 0, lh);
    }
    return true;
}

static void applyClick(ListHandle lh, Cell c, Cell anchor, uint16_t mods, bool sense,
                       const std::vector<uint8_t> &base) {
    // Widening through uint8_t keeps a flag in the top bit from spreading: 0x80 held as a signed
    // byte would otherwise become 0xFF80.
    uint16_t f = (uint16_t)(uint8_t)(*lh)->selFlags;
    if (!inData(lh, c)) return;
    if (f & lOnlyOne) {
        selectOnly(lh, c);
    } else if ((mods & cmdKey) && !(f & lNoDisjoint)) {
        // Starts from the selection as it was at mouse down, then gives the dragged rectangle a
        // single state. Cells the drag leaves again therefore get their earlier state back.
        std::vector<uint8_t> b = base;
        b[(size_t)indexOf(lh, c)] = sense;
        int16_t t = anchor.v < c.v ? anchor.v : c.v, bo = anchor.v < c.v ? c.v : anchor.v;
        int16_t l = anchor.h < c.h ? anchor.h : c.h, r = anchor.h < c.h ? c.h : anchor.h;
        for (int16_t v = t; v <= bo; ++v)
            for (int16_t h = l; h <= r; ++h)
                if (inData(lh, Cell{v, h})) b[(size_t)indexOf(lh, Cell{v, h})] = sense;
        for (int16_t v = (*lh)->dataBounds.top; v < (*lh)->dataBounds.bottom; ++v)
            for (int16_t h = (*lh)->dataBounds.left; h < (*lh)->dataBounds.right; ++h)
                setSel(lh, Cell{v, h}, b[(size_t)indexOf(lh, Cell{v, h})] != 0);
    } else if ((mods & shiftKey) && !(f & lNoExtend) && inData(lh, anchor)) {
        selectRange(lh, anchor, c, std::vector<uint8_t>(base.size(), 0));
    } else {
        selectRange(lh, anchor, c, std::vector<uint8_t>(base.size(), 0));
    }
}

Boolean LClick(Point pt, uint16_t mods, ListHandle lh) {
    if (!lh) return false;
    // The bars lie outside the view, so they are tried before the view test; a click they take
    // leaves the last-click fields unchanged.
    if (trackBar(lh, (*lh)->vScroll, pt) || trackBar(lh, (*lh)->hScroll, pt)) return false;
    ListRec &l = **lh;
    if (!PtInRect(pt, &l.rView)) return false;
    Cell c = cellAt(lh, pt);
    uint32_t now = kitTicks();
    bool dbl =
        c.v == l.lastClick.v && c.h == l.lastClick.h && now - (uint32_t)l.clikTime <= GetDblTime() && inData(lh, c);
    // A snapshot taken before any change, which applyClick uses as the starting point at every
    // step of the drag.
    std::vector<uint8_t> base(selection(lh), selection(lh) + cellCount(lh));
    if (!inData(lh, c)) {
        // A plain click beyond the cells clears the selection, while one with shift or command
        // keeps it.
        if (!(mods & (shiftKey | cmdKey))) selectOnly(lh, Cell{-1, -1});
    } else {
        bool extend = (mods & shiftKey) && !(mods & cmdKey) && inData(lh, (*lh)->kitAnchor) &&
                      !((uint8_t)(*lh)->selFlags & (lOnlyOne | lNoExtend));
        // A shift click that extends keeps the old anchor; other clicks on a cell move the anchor
        // there.
        if (!extend) (*lh)->kitAnchor = c;
        // Fixed at mouse down from the clicked cell: a command drag that starts on a selected cell
        // deselects everything it covers, and one that starts on an unselected cell selects it.
        bool sense = !base[(size_t)indexOf(lh, c)];
        Cell anchor = (*lh)->kitAnchor, cur = c;
        applyClick(lh, c, (mods & cmdKey) ? c : anchor, mods, sense, base);
        while (StillDown()) {
            // The list's own click loop runs on every pass and ends tracking by returning false.
            if ((*lh)->lClikLoop && !(*lh)->lClikLoop()) break;
            Point m;
            GrafPtr old;
            GetPort(&old);
            SetPort((*lh)->port);
            GetMouse(&m);
            SetPort(old);
            (*lh)->mouseLoc = m;
            // Dragging above or below the view scrolls one row per pass; the cell is looked up
            // afterwards so that it reflects the new position.
            if (m.v < (*lh)->rView.top) LScroll(0, -1, lh);
            else if (m.v >= (*lh)->rView.bottom) LScroll(0, 1, lh);
            Cell at = cellAt(lh, m);
            if (inData(lh, at) && (at.v != cur.v || at.h != cur.h)) {
                cur = at;
                applyClick(lh, at, (mods & cmdKey) ? c : anchor, mods, sense, base);
            }
        }
        // The last click becomes the cell where the drag ended, while the stored location and time
        // are those of the press.
        c = cur;
    }
    (*lh)->lastClick = c;
    (*lh)->clikLoc = pt;
    (*lh)->clikTime = (int32_t)now;
    return dbl;
}

Cell LLastClick(ListHandle lh) { return lh ? (*lh)->lastClick : Cell{-1, -1}; }

// ---- size and state ---------------------------------------------------------------

void LSize(int16_t w, int16_t h, ListHandle lh) {
    if (!lh) return;
    ListRec &l = **lh;
    l.rView.right = (int16_t)(l.rView.left + w);
    l.rView.bottom = (int16_t)(l.rView.top + h);
    if (l.vScroll) {
        // Repeats makeBar's geometry, one pixel past the view at both ends, which is why the
        // length is h + 2.
        MoveControl(l.vScroll, l.rView.right, (int16_t)(l.rView.top - 1));
        SizeControl(l.vScroll, 16, (int16_t)(h + 2));
    }
    if (l.hScroll) {
        MoveControl(l.hScroll, (int16_t)(l.rView.left - 1), l.rView.bottom);
        SizeControl(l.hScroll, (int16_t)(w + 2), 16);
    }
    // A larger view lowers the furthest scroll, so the position is pinned again before the bars
    // are updated.
    pinVisible(lh);
    syncScrollBars(lh);
    redraw(lh);
}

void LCellSize(Point cSize, ListHandle lh) {
    // Sizes of zero or less are refused, since cellAt divides by the cell size.
    if (!lh || cSize.v <= 0 || cSize.h <= 0) return;
    (*lh)->cellSize = cSize;
    pinVisible(lh);
    syncScrollBars(lh);
    redraw(lh);
}

void LActivate(Boolean act, ListHandle lh) {
    if (!lh || (*lh)->lActive == (act != 0)) return;
    (*lh)->lActive = act != 0;
    // Highlight 255 shows a control as inactive and 0 as normal; the selection is not changed.
    if ((*lh)->vScroll) HiliteControl((*lh)->vScroll, act ? 0 : 255);
    if ((*lh)->hScroll) HiliteControl((*lh)->hScroll, act ? 0 : 255);
}
