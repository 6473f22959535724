// List helpers and column lists.
#include "shell/services.h"
#include "foundation/lists.h"

#include <cstring>

#include "display/services.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "kit/sound.h"
#include "kit/text.h"
#include "shell/launch.h"
#include "table/smdlisten.h"

// Builds and runs List Manager lists: creation sized from the current font, row and selection
// helpers, lists of table columns that follow changes in the table, and lists drawn in host
// colours. A column list shows the column's name in cell column 0 and keeps the SmdVar pointer in
// hidden column 1, which is how rows are matched to columns. Registered column lists get table
// messages through two listeners that share one handler, so their listeners must be unlinked
// before the list is disposed. This counter holds the number of open coloured lists: creation
// raises it, and the definition procedure's close message lowers it.
static int32_t gColorLists;

// ---- making and disposing ---------------------------------------------------

static ListHandle svListCreate(WindowPtr window, int16_t columns, int16_t rows, Boolean scrollBar, Rect *rect,
                               int16_t procID, int16_t options) {
    ListBounds bounds = {0, 0, rows, 1};
    Rect view = *rect;
    // The scroll bar is drawn outside the list's view, so its width comes off the view first while
    // the caller's rect keeps its full width.
    if (scrollBar) view.right = (int16_t)(view.right - hostScrollBarWidth);
    FontInfo fi;
    GetFontInfo(&fi);
    int16_t cellH = (int16_t)(fi.ascent + fi.descent + fi.leading);
    if (cellH < 1) cellH = 1;
    // The cell is exactly as wide as the inset view, so an added second column falls past the
    // right edge and stays hidden. That is what lets column 1 carry data the user doesn't see.
    Point cell = {cellH, (int16_t)(view.right - rect->left - 2)};
    InsetRect(&view, 1, 1);
    // The view is cut to whole rows, with at least one, and the caller's rect shrinks to match so
    // that a frame drawn around it fits. With a rect from 0 to 100 and 12-pixel rows, the view is
    // 1 to 97, eight rows, and rect->bottom becomes 98.
    int16_t n = (int16_t)((view.bottom - view.top) / cellH);
    view.bottom = (int16_t)(view.top + cellH * (n > 1 ? n : 1));
    rect->bottom = (int16_t)(view.bottom + 1);
    // Grows a short view to 18 pixels, taking turns above and below so that it stays centred. A
    // single 12-pixel row gains three pixels on both sides. The caller's rect isn't changed again
    // here.
    for (Boolean up = 1; view.bottom - view.top < 18; up = !up) {
        if (up) --view.top;
        else ++view.bottom;
    }
    // In a view of one short row the cell takes the full 18 pixels, so no strip of a second row
    // shows beneath it.
    if (cell.v < 18 && view.bottom - view.top <= 18) cell.v = 18;
    ASI_LSetSelFlags((int16_t)(((options & 1) ? lOnlyOne : lNoNilHilite) | ((options & 4) ? 0x200 : 0)));
    ListHandle l = LNew(&view, &bounds, cell, procID, window, 1, 0, 0, scrollBar);
    if (!l) {
        alertNoMemory();
        return nullptr;
    }
    // LNew got bounds of one column, so further ones are added here to the right of column 0.
    if (columns > 1) LAddColumn((int16_t)(columns - 1), 1, l);
    return l;
}

ListHandle svListNew(WindowPtr window, int16_t columns, int16_t rows, Boolean scrollBar, Rect *rect, int16_t procID,
                     int16_t options) {
    return svListCreate(window, columns, rows, scrollBar, rect, procID, options);
}

ListHandle svListNewRows(WindowPtr window, int16_t rows, Boolean scrollBar, Rect *rect, int16_t procID,
                         int16_t options) {
    return svListCreate(window, 1, rows, scrollBar, rect, procID, options);
}

// Makes an empty one-column coloured list in a dialog item's rectangle. listOut, if given, is set
// even on failure, when it receives null; unlike svListCreate, this shows no alert itself.
ListHandle svListNewInDialog(DialogPtr d, int16_t item, Boolean withGrowBox, ListHandle *listOut) {
    int16_t t;
    Handle h;
    Rect r;
    GetDialogItem(d, item, &t, &h, &r);
    Rect view = r;
    view.right = (int16_t)(view.right - hostScrollBarWidth);
    if (withGrowBox) view.bottom = (int16_t)(view.bottom - hostScrollBarWidth);
    view.top += 1;
    view.bottom -= 1;
    FontInfo fi;
    GetFontInfo(&fi);
    Point cell = {(int16_t)(fi.ascent + fi.descent + fi.leading), (int16_t)(r.right - r.left - 2)};
    ListBounds bounds = {0, 0, 0, 1};
    // The definition procedure has to be registered before LNew asks for 130. The count goes up
    // first and is taken back below if no list was made, so a failed first attempt registers again
    // next time.
    if (gColorLists++ == 0) kitRegisterLDEF(130, svListColorLDEF);
    // A view less than 24 pixels tall gets no vertical scroll bar.
    ListHandle l = LNew(&view, &bounds, cell, 130, d, 1, withGrowBox, 0, view.bottom - view.top >= 24);
    if (!l) --gColorLists;
    if (listOut) *listOut = l;
    return l;
}

// The value is stored as a bare pointer, not a true Handle. Coloured lists read it as their array
// of tab stops, so that array must stay valid for as long as the list can draw.
void svListSetUserHandle(ListHandle list, void *value) { (*list)->userHandle = (Handle)value; }

void svListDispose(ListHandle list) {
    if (list) LDispose(list);
}

// ---- cells and rows ---------------------------------------------------------

int16_t svListRowCount(ListHandle list) { return list ? (*list)->dataBounds.bottom : 0; }

// A negative or too large position appends: 9 in a list of five rows gives row 5. Returns the row
// used, or -1 when the list did not grow.
int16_t svListAddRow(ListHandle list, int16_t position, const void *text, int16_t length) {
    int16_t n = svListRowCount(list);
    int16_t row = position < 0 || position > n ? n : position;
    LAddRow(1, row, list);  // answers the row it added, 0 included
    // LAddRow's answer can't show failure, so success is judged by the row count.
    if (svListRowCount(list) != n + 1) return -1;
    svListSetRowText(list, text, length, row);
    return row;
}

void svListSetRowText(ListHandle list, const void *text, int16_t length, int16_t row) {
    LSetCell(text, length, Cell{row, 0}, list);
}

void svListGetCell(ListHandle list, Cell cell, void *buffer, int16_t *length) { LGetCell(buffer, length, cell, list); }
void svListSetCell(ListHandle list, const void *data, int16_t length, Cell cell) { LSetCell(data, length, cell, list); }
void svListSelectCell(ListHandle list, Cell cell) { LSetSelect(1, cell, list); }

// The old selection is cleared first because LAutoScroll goes to the first selected cell, which
// must be this one.
void svListSelectOnly(ListHandle list, Cell cell) {
    svListDeselectAll(list);
    LSetSelect(1, cell, list);
    LAutoScroll(list);
}

Boolean svListIsSelected(ListHandle list, Cell cell) {
    Cell c = cell;
    return LGetSelect(0, &c, list);
}

// With flags, a selected row counts only if its entry is zero; flags needs one entry per row. Null
// flags lets every selected row count.
Boolean svListAnySelected(ListHandle list, const int16_t *flags) {
    for (int16_t r = 0; r < svListRowCount(list); ++r)
        if (svListIsSelected(list, Cell{r, 0}) && (!flags || flags[r] == 0)) return 1;
    return 0;
}

int16_t svListSelectedCount(ListHandle list) {
    int16_t n = 0;
    for (int16_t r = 0; r < svListRowCount(list); ++r)
        if (svListIsSelected(list, Cell{r, 0})) ++n;
    return n;
}

// Steps through the selection: pass -1 to start, then the row last returned, until -1 comes back.
// On entry length is the buffer's capacity and on return the trimmed text length, so the caller
// must reset it before the next call. When nothing is found, buffer and length are left alone.
int16_t svListNextSelected(ListHandle list, int16_t after, unsigned char *buffer, int16_t *length) {
    for (int16_t r = (int16_t)(after + 1); r < svListRowCount(list); ++r) {
        if (!svListIsSelected(list, Cell{r, 0})) continue;
        if (buffer && length) {
            std::memset(buffer, ' ', (size_t)*length);
            LGetCell(buffer, length, Cell{r, 0}, list);
            *length = (int16_t)pstrTrimRightLen(buffer, *length);
        }
        return r;
    }
    return -1;
}

// Clears hidden columns too, and returns whether something had been selected. The list must not be
// null, since its bounds are read directly.
Boolean svListDeselectAll(ListHandle list) {
    Boolean any = 0;
    int16_t cols = (*list)->dataBounds.right;
    for (int16_t r = 0; r < svListRowCount(list); ++r)
        for (int16_t c = 0; c < cols; ++c)
            if (svListIsSelected(list, Cell{r, c})) {
                LSetSelect(0, Cell{r, c}, list);
                any = 1;
            }
    return any;
}

// Deletes the lowest selected row on screen and returns its old index, or -1. A positive limit
// confines the search to the rows above it: 3 looks at rows 2, 1 and 0. Zero or less searches the
// whole list.
int16_t svListDeleteLastSelected(ListHandle list, int16_t limit) {
    int16_t top = limit > 0 ? limit : svListRowCount(list);
    if (top > svListRowCount(list)) top = svListRowCount(list);
    for (int16_t r = (int16_t)(top - 1); r >= 0; --r)
        if (svListIsSelected(list, Cell{r, 0})) {
            LDelRow(1, r, list);
            return r;
        }
    return -1;
}

// A column of zero or more requires the cell to be selected; a negative column deletes the row
// whatever its selection.
Boolean svListDeleteCell(ListHandle list, Cell cell) {
    if (cell.h >= 0 && !svListIsSelected(list, cell)) return 0;
    if (cell.v < 0 || cell.v >= svListRowCount(list)) return 0;
    LDelRow(1, cell.v, list);
    return 1;
}

// Empties the list and clears the flags of the rows it held. map turns a list row into the index
// used in flags, and a negative entry has no flag to clear. Returns 0 if the list was already
// empty.
int16_t svListDeleteRows(ListHandle list, const int16_t *map, int16_t *flags) {
    int16_t n = svListRowCount(list);
    if (n == 0) return 0;
    // Going from the bottom up keeps the remaining indexes in step with map while rows disappear.
    for (int16_t r = (int16_t)(n - 1); r >= 0; --r) {
        int16_t s = map ? map[r] : r;
        if (flags && s >= 0) flags[s] = 0;
        LDelRow(1, r, list);
    }
    return 1;
}

// Finds the first row whose hidden column 1 holds these bytes, or -1. Values longer than 8 bytes
// are not found, because the length read is capped at 8 and must equal the length asked for.
int16_t svListFindValue(ListHandle list, const void *value, int16_t length) {
    for (int16_t r = 0; r < svListRowCount(list); ++r) {
        unsigned char buf[8] = {0};
        int16_t len = length > 8 ? 8 : length;
        LGetCell(buf, &len, Cell{r, 1}, list);
        if (len == length && std::memcmp(buf, value, (size_t)length) == 0) return r;
    }
    return -1;
}

// Moves a row so that it ends at index to, by inserting a blank row, copying the cells and
// deleting the original. Up to 256 bytes per cell are carried over; the selection is not.
void svListMoveRow(int16_t from, int16_t to, ListHandle list) {
    if (from == to) return;
    // Moving down, the later deletion shifts the copy up by one, so it goes in one lower: from 1
    // to 3 inserts at 4 and ends at 3. Moving up from 3 to 1 inserts at 1, which pushes the
    // original to 4.
    int16_t at = from < to ? (int16_t)(to + 1) : to;
    LAddRow(1, at, list);
    if (from > to) ++from;
    int16_t cols = (*list)->dataBounds.right;
    for (int16_t c = 0; c < cols; ++c) {
        unsigned char buf[256];
        int16_t len = sizeof buf;
        LGetCell(buf, &len, Cell{from, c}, list);
        LSetCell(buf, len, Cell{at, c}, list);
    }
    LDelRow(1, from, list);
}

// last is the index of the final entry, not the count. {5, 6, 7, 8} with last 3 and index 1
// becomes {5, 7, 8, 8}; the caller must lower its own count.
void blkDeleteShort(int16_t *array, int32_t last, int32_t index) {
    for (int32_t i = index; i < last; ++i) array[i] = array[i + 1];
}

// Collects the hidden value for each row of list, reading it from source at the row map gives, or
// at the same row without a map. If *array is null a block is allocated and left to the caller;
// otherwise it must have room for a value per row. Returns the count, 0 for an empty list with
// nothing allocated, or -1 when allocation fails.
int32_t svListGetStack(ListHandle source, ListHandle list, const int16_t *map, void **array, int16_t size) {
    int16_t n = svListRowCount(list);
    if (n == 0) return 0;
    if (!*array) {
        *array = MEMNewArrayAlert(n, size, PSTR("svListGetStack"));
        if (!*array) return -1;
    }
    for (int16_t r = 0; r < n; ++r) {
        int16_t len = size;
        LGetCell((char *)*array + (size_t)r * size, &len, Cell{map ? map[r] : r, 1}, source);
    }
    return n;
}

Boolean svListClick(ListHandle list, Point *point, uint16_t modifiers) {
    Boolean dbl = LClick(*point, modifiers, list);
    // A click outside the cells, such as in the scroll bar, reports no double-click and leaves the
    // point as it was. Inside, the point is replaced by the cell last clicked, so callers must
    // then read it as row and column.
    if (!PtInRect(*point, &(*list)->rView)) return 0;
    *point = LLastClick(list);
    return dbl;
}

// ---- column lists -----------------------------------------------------------

SmdVar *svListRowColumn(ListHandle list, int16_t row) {
    SmdVar *v = nullptr;
    int16_t len = (int16_t)sizeof v;
    LGetCell(&v, &len, Cell{row, 1}, list);
    // A cell that doesn't hold exactly one pointer, such as an empty one, gives null instead of a
    // partly filled address.
    return len == (int16_t)sizeof v ? v : nullptr;
}

void svListSetColumnRow(ListHandle list, SmdVar *column, int16_t row) {
    // The pointer itself is stored, not the column's data, so the row must go when the column
    // does; message 3 in columnMessage does that for registered lists.
    LSetCell(&column, (int16_t)sizeof column, Cell{row, 1}, list);
    svListSetColumnName(list, column, row);
}

void svListSetColumnName(ListHandle list, SmdVar *column, int16_t row) {
    unsigned char *name = smdVarName(column);
    LSetCell(name + 1, name[0], Cell{row, 0}, list);
}

void svListInsertColumnRow(ListHandle list, SmdVar *column, int16_t position) {
    int16_t row = position < 0 || position > svListRowCount(list) ? svListRowCount(list) : position;
    LAddRow(1, row, list);
    svListSetColumnRow(list, column, row);
}

void svListAddColumnRow(ListHandle list, SmdVar *column) { svListInsertColumnRow(list, column, -1); }
void svListAppendColumn(ListHandle list, SmdVar *column) { svListInsertColumnRow(list, column, -1); }

void svListUpdateColumnRow(ListHandle list, SmdVar *column) {
    int16_t row = svListFindValue(list, &column, (int16_t)sizeof column);
    if (row >= 0) svListSetColumnRow(list, column, row);
}

// Lists the table's columns that do not match mask, in table order. Returns null without an alert
// if none remain, and in that case registrationOut is not written, so the caller should set it
// beforehand.
ListHandle svListNewColumnList(WindowPtr window, Rect *rect, SmdTable *table, int32_t mask,
                               SmdListenerBundle **registrationOut, int16_t options) {
    // Counting first lets the list be created with its final number of rows; the second pass must
    // use the same test to fill them.
    int16_t count = 0;
    for (int32_t i = 0; i < smdGetColCount(table); ++i)
        if (!smdVarMatchesMask(smdGetVar(table, i), mask)) ++count;
    if (count == 0) return nullptr;
    svListLDEFRegister();
    // Option 2 selects list definition 0 in place of 129. It is consumed here and removed before
    // the options reach svListNew.
    int16_t procID = (options & 2) ? 0 : 129;
    options = (int16_t)(options & ~2);
    ListHandle l = svListNew(window, 2, count, 1, rect, procID, options);
    if (!l) return nullptr;
    int16_t row = 0;
    for (int32_t i = 0; i < smdGetColCount(table); ++i) {
        SmdVar *v = smdGetVar(table, i);
        if (!smdVarMatchesMask(v, mask)) svListSetColumnRow(l, v, row++);
    }
    // The mask is kept in refCon because the listener has no other way to get it. Without a
    // registration the list is a snapshot that doesn't follow the table.
    if (registrationOut) {
        (*l)->refCon = mask;
        SmdListenerSpec spec = {};
        // the column-message list (kind 2)
        spec.entry[1] = {(intptr_t)l, (intptr_t)table, mask ? svListFilteredColumnListener : svListColumnListener, -1};
        *registrationOut = smdAddListeners(table, &spec, 2);
    }
    return l;
}

ListHandle svListNewColumnItem(DialogPtr d, SmdTable *table, int16_t item, int32_t mask, UserItemProcPtr drawProc) {
    int16_t t;
    Handle h;
    Rect r;
    GetDialogItem(d, item, &t, &h, &r);
    InsetRect(&r, 3, 3);
    ListHandle l = svListNewColumnList(d, &r, table, mask, nullptr, 2);
    // The item takes over the rectangle after svListNewColumnList has trimmed it to whole rows, so
    // drawProc sees the list's real extent. If no list was made, the item is left unchanged.
    if (l) SetDialogItem(d, item, userItem, (Handle)drawProc, &r);
    return l;
}

void svListCloseColumnList(SmdTable *table, ListHandle list, SmdListenerBundle *registration) {
    // Unlinking comes first because the listener holds the bare list handle and would otherwise be
    // called with a disposed list.
    if (registration) smdUnlinkListeners(table, registration);
    svListDispose(list);
}

// Moves rows so that the listed columns follow the new order (0 entries
// skipped); a column the list does not hold is passed over.
static void reorderRows(ListHandle l, SmdVar *const *order, int32_t n) {
    // Rows before i are already in their final place, so the search starts at i. Rows A, B, C with
    // the order C, X, A, B become C, A, B: C moves to row 0, X is not found, and A and B already
    // stand where they belong.
    int16_t i = 0;
    for (int32_t p = 0; p < n && i < svListRowCount(l); ++p) {
        if (!order[p]) continue;
        int16_t j = -1;
        for (int16_t r = i; r < svListRowCount(l) && j < 0; ++r)
            if (svListRowColumn(l, r) == order[p]) j = r;
        if (j < 0) continue;
        if (j != i) svListMoveRow(j, i, l);
        ++i;
    }
}

// Shared handler for both listeners. data points to a pointer whose target depends on the code: a
// column for 1, 2 and 3, an insertion record for 6, and an array of columns for 11. Unhandled
// codes are ignored, and the answer is 1 in either case.
static int32_t columnMessage(ListHandle l, SmdTable *t, int32_t code, void *data, Boolean filtered) {
    int32_t mask = (int32_t)(*l)->refCon;
    switch (code) {
        case 1: {
            SmdVar *v = *(SmdVar **)data;
            if (!filtered || !smdVarMatchesMask(v, mask)) svListAppendColumn(l, v);
            break;
        }
        case 2: {
            SmdVar *v = *(SmdVar **)data;
            if (!filtered) {
                svListUpdateColumnRow(l, v);
            } else {
                int16_t row = svListFindValue(l, &v, (int16_t)sizeof v);
                if (row >= 0) svListSetColumnName(l, v, row);
            }
            break;
        }
        case 3: {
            SmdVar *v = *(SmdVar **)data;
            // A filtered list may rightly lack the deleted column, so only an unfiltered list
            // beeps when no row is found.
            int16_t row = svListFindValue(l, &v, (int16_t)sizeof v);
            if (row >= 0) LDelRow(1, row, l);
            else if (!filtered) SysBeep(10);
            break;
        }
        case 6: {
            struct Ins {
                SmdVar *var;
                int32_t position;
            } *ins = *(Ins **)data;
            if (!filtered || !smdVarMatchesMask(ins->var, mask))
                svListInsertColumnRow(l, ins->var, (int16_t)ins->position);
            break;
        }
        case 11: {
            SmdVar *const *order = *(SmdVar *const **)data;
            // The message carries no length, so the order array is taken to have one entry per
            // column of the table.
            int32_t n = smdGetColCount(t);
            // A column the list does not show is passed over, so a filtered
            // list follows the new order too.
            reorderRows(l, order, n);
            break;
        }
        default: break;
    }
    return 1;
}

int32_t svListFilteredColumnListener(intptr_t list, intptr_t table, int32_t code, void *data) {
    return columnMessage((ListHandle)list, (SmdTable *)table, code, data, 1);
}

int32_t svListColumnListener(intptr_t list, intptr_t table, int32_t code, void *data) {
    return columnMessage((ListHandle)list, (SmdTable *)table, code, data, 0);
}

// Collects the columns of the given rows, packed to the front, in a zeroed block the caller owns.
// Rows {4, -1, 2} give the columns of 4 and 2, then null. With signs, rows is overwritten: an
// entry of zero or more becomes 1 if its sign is negative, else 0, and keeps its index, so rows is
// not packed like the block.
void *svListStackFromRows(ListHandle list, int16_t *rows, const int16_t *signs, int16_t n) {
    SmdVar **block = (SmdVar **)MEMNewZeroAlert((int32_t)(n * sizeof(SmdVar *)), PSTR("tempStackList"));
    if (!block) return nullptr;
    int16_t out = 0;
    for (int16_t k = 0; k < n; ++k) {
        if (rows[k] < 0) continue;
        block[out++] = svListRowColumn(list, rows[k]);
        if (signs) rows[k] = signs[rows[k]] < 0 ? 1 : 0;
    }
    return block;
}

// Like svListStackFromRows, but entry k of the block belongs to rows[k]: {4, -1, 2} gives column
// 4, null, column 2.
void *svListStackFromRowsAligned(ListHandle list, int16_t *rows, const int16_t *signs, int16_t n) {
    SmdVar **block = (SmdVar **)MEMNewZeroAlert((int32_t)(n * sizeof(SmdVar *)), PSTR("tempStackList"));
    if (!block) return nullptr;
    for (int16_t k = 0; k < n; ++k) {
        if (rows[k] < 0) continue;
        // The column must be fetched before the next step, which replaces the row number with its
        // sign flag.
        block[k] = svListRowColumn(list, rows[k]);
        if (signs) rows[k] = signs[rows[k]] < 0 ? 1 : 0;
    }
    return block;
}

// Drags an outline of the visible selected rows until the button is released, and returns the
// final mouse position in the current port's coordinates. The list's window must therefore be the
// current port.
Point svListDragSelection(ListHandle list, void (*moved)(Point where)) {
    RgnHandle rgn = NewRgn(), cellRgn = NewRgn();
    const Rect vis = (*list)->visible;
    for (int16_t r = vis.top; r < vis.bottom; ++r)
        if (svListIsSelected(list, Cell{r, 0})) {
            Rect cr;
            LRect(&cr, Cell{r, 0}, list);
            RectRgn(cellRgn, &cr);
            UnionRgn(rgn, cellRgn, rgn);
        }
    DisposeRgn(cellRgn);
    Point last;
    GetMouse(&last);
    PenState ps;
    GetPenState(&ps);
    // In XOR mode, framing the region a second time erases it, so the FrameRgn calls must stay in
    // pairs.
    PenMode(patXor);
    PenPat(&qd.gray);
    FrameRgn(rgn);
    while (StillDown()) {
        Point p;
        GetMouse(&p);
        if (p.h == last.h && p.v == last.v) continue;
        FrameRgn(rgn);
        OffsetRgn(rgn, (int16_t)(p.h - last.h), (int16_t)(p.v - last.v));
        last = p;
        // The outline is off the screen at this point, so the callback can draw feedback without
        // leaving stray pixels.
        moved(p);
        FrameRgn(rgn);
    }
    FrameRgn(rgn);
    SetPenState(&ps);
    DisposeRgn(rgn);
    GetMouse(&last);
    return last;
}

// ---- coloured lists ---------------------------------------------------------

void svListCellStyle(unsigned char *text) {
    for (int i = 1; i < text[0]; ++i) {
        if (text[i] != '/' || text[i + 1] != '*') continue;
        for (int j = i + 2; j < text[0]; ++j)
            if (text[j] == '*' && text[j + 1] == '/') {
                text[i] = text[i + 1] = text[j] = text[j + 1] = ' ';
                i = j + 1;
                break;
            }
    }
}

// Draws tab-separated text. stops holds offsets from the starting point and ends with 32767; the
// first entry is used unchecked, so it must be a real stop. Null stops simply leaves 12 pixels at
// each tab.
void svListDrawTabbedText(Point point, ConstStr255Param text, const int16_t *stops) {
    int16_t x0 = point.h;
    MoveT(point.h, point.v);
    int i = 0;
    int start = 1;
    // The loop runs one past the text so that the last piece is drawn as well; the length test
    // comes first, so that extra byte isn't read.
    for (int k = 1; k <= text[0] + 1; ++k) {
        if (k <= text[0] && text[k] != 9) continue;
        DrawText(text, (int16_t)start, (int16_t)(k - start));
        if (k > text[0]) break;
        PenState ps;
        GetPenState(&ps);
        int16_t stop = stops ? stops[i] : 0;
        int16_t x = (int16_t)(x0 + stop);
        // Text that overruns its stop still gets a 12-pixel gap. Starting at 16 with a stop of
        // 100, the next piece begins at 116, but if the pen is already at 110 it begins at 122.
        if (x < ps.pnLoc.h + 12) x = (int16_t)(ps.pnLoc.h + 12);
        MoveT(x, point.v);
        // The last real stop is reused for further tabs, which keeps i from reaching the end mark.
        if (stops && stops[i + 1] != 32767) ++i;
        start = k + 1;
    }
}

// Erases with the host's background before drawing the text, then restores the port's colours so
// that other drawing in the window is unaffected.
static void drawInColors(const Rect *r, Cell cell, ListHandle list, Boolean hilite, SvListCellDrawProc draw) {
    RGBColor oldBack, oldFore, back, fore;
    GetBackColor(&oldBack);
    GetForeColor(&oldFore);
    hostGetBackColor(hilite, &back.red, &back.green, &back.blue);
    RGBBackColor(&back);
    EraseRect(r);
    hostGetTextColor(hilite, &fore.red, &fore.green, &fore.blue);
    RGBForeColor(&fore);
    draw(r, cell, list);
    RGBBackColor(&oldBack);
    RGBForeColor(&oldFore);
}

// Handles drawing and highlighting for a list definition procedure. Returns 1 when the message is
// dealt with, including an empty cell, which is left undrawn, and 0 so that the caller can treat
// other messages itself.
Boolean svListColorMessage(int16_t message, Boolean select, const Rect *cellRect, Cell cell, int16_t dataLength,
                           ListHandle list, SvListCellDrawProc draw) {
    switch (message) {
        case lDrawMsg:
            if (dataLength <= 0) return 1;
            drawInColors(cellRect, cell, list, 0, draw);
            if (select) {
                drawSetHiliteFlag(1);
                drawInColors(cellRect, cell, list, 1, draw);
            }
            return 1;
        case lHiliteMsg:
            drawSetHiliteFlag(select);
            // Highlighting repaints the whole cell in the colours of its new state instead of
            // inverting pixels.
            drawInColors(cellRect, cell, list, select, draw);
            return 1;
        default: return 0;
    }
}

static void drawTabbedCell(const Rect *r, Cell cell, ListHandle list) {
    unsigned char s[129];
    // One byte of the buffer is kept for the Pascal length, so text past 128 characters is not
    // shown.
    int16_t len = 128;
    LGetCell(s + 1, &len, cell, list);
    s[0] = (unsigned char)len;
    svListCellStyle(s);
    FontInfo fi;
    GetFontInfo(&fi);
    svListDrawTabbedText(Point{(int16_t)(r->top + fi.ascent), (int16_t)(r->left + 16)}, s,
                         (const int16_t *)(*list)->userHandle);
}

void svListColorLDEF(int16_t message, Boolean select, Rect *cellRect, Cell cell, int16_t, int16_t dataLength,
                     ListHandle list) {
    if (svListColorMessage(message, select, cellRect, cell, dataLength, list, drawTabbedCell)) return;
    // LDispose sends this message, so the count falls without help from svListDispose. Once it is
    // back at zero, the next svListNewInDialog registers the procedure again.
    if (message == lCloseMsg) {
        sbSetText(PSTR("ListClose"));
        if (gColorLists > 0) --gColorLists;
    }
}
