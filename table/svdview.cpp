// The spreadsheet view: building and disposing views, the column
// descriptors and their free list, the stored window record, the kind-1
// window class and the small accessors.
#include "table/svdview.h"

#include <cstring>

#include "display/color.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "shell/appstate.h"
#include "shell/prefs.h"
#include "shell/scwind.h"
#include "shell/winobj.h"
#include "table/services.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdfile.h"

// Each spreadsheet window is driven from one view object that ties a table to its window, its
// column descriptors, an edit field and its change listeners. svdNewView builds it: read the
// stored record, open the window, measure, choose a size, register listeners, then make the
// descriptors. Later the window's events come in through the handlers set by svdRegisterClass,
// which recover the view with svdViewOf. Shown columns sit in a growing array with running pixel
// edges, hidden ones in a linked list. Freed descriptors from every view share the one list headed
// here. svdDisposeView undoes the building and also copes with a view that was only partly built.
static SvdVarDesc *gFreeDescs;

// Reuses the head of the free list before asking for new memory. A reused descriptor still holds
// its old contents, so it is cleared here, and either way the caller gets an all-zero descriptor,
// or null when allocation fails.
SvdVarDesc *svdAllocColumnDesc(void) {
    SvdVarDesc *d = gFreeDescs;
    if (d) {
        gFreeDescs = d->link;
        std::memset(d, 0, sizeof *d);
        return d;
    }
    return (SvdVarDesc *)MEMNewClear((int32_t)sizeof(SvdVarDesc), TAG("svdVar"));
}

// The memory is not released, only parked for svdAllocColumnDesc. The link field is overwritten,
// so a descriptor must be off its list, and its old link already read, before it is passed here.
void svdFreeColumnDesc(SvdVarDesc *d) {
    if (!d) return;
    d->link = gFreeDescs;
    gFreeDescs = d;
}

// Gives the parked descriptors back to the memory manager. The head moves on before each block is
// freed, because the link lies inside that block.
void svdFreeDeletedColumns(void) {
    while (SvdVarDesc *d = gFreeDescs) {
        gFreeDescs = d->link;
        MEMFree(&d);
    }
}

// ---- accessors --------------------------------------------------------------

SvdView *svdViewOf(WinObject *o) { return o && winKindOf(o) == winKindTable ? (SvdView *)winDataOf(o) : nullptr; }
SmdTable *svdGetTable(SvdView *v) { return v ? v->table : nullptr; }
// Any index outside 0 to lastShown gives null, so callers may pass -1 for no column.
SvdVarDesc *svdColumnAt(SvdView *v, int32_t i) { return v && i >= 0 && i <= v->lastShown ? v->shown[i] : nullptr; }
SmdVar *svdDescColumn(SvdVarDesc *d) { return d ? d->column : nullptr; }
SvdVarDesc *svdFindColumnDesc(SvdView *v, SmdVar *col) {
    int32_t i = svdColumnIndex(v, col);
    return i < 0 ? nullptr : v->shown[i];
}
// A linear search by column pointer over the shown columns only: a hidden column gives -1, as does
// a null view.
int32_t svdColumnIndex(SvdView *v, SmdVar *col) {
    for (int32_t i = 0; v && i <= v->lastShown; ++i)
        if (v->shown[i]->column == col) return i;
    return -1;
}
// This is the last valid index, not a count: -1 means that no column is shown. The view must not
// be null.
int32_t svdLastColumnIndex(SvdView *v) { return v->lastShown; }
int32_t svdFirstMarkedColumn(SvdView *v) { return v->firstMarked; }
int32_t svdLastMarkedColumn(SvdView *v) { return v->lastMarked; }
SmdVar *svdFirstMarkedVar(SvdView *v) {
    if (!v || v->firstMarked < 0 || v->firstMarked > v->lastShown) return nullptr;
    return v->shown[v->firstMarked]->column;
}
Boolean svdHasHiddenColumns(SvdView *v) { return v->hidden != nullptr; }
int32_t svdEditState(SvdView *v) { return v->editState; }
Boolean svdIsEditCell(SvdView *v, int32_t row, int32_t col) { return v->curRow == row && v->curCol == col; }
int32_t svdUndoCode(SvdView *v) { return v->undoCode; }
void svdSetUndoCode(SvdView *v, int32_t code) { v->undoCode = code; }
// The earlier undo data is overwritten, not released, so svdClearUndo has to run first if there is
// any. The kind must match the data, since it alone decides how svdClearUndo frees it.
void svdSetUndo(SvdView *v, void *data, int32_t kind) {
    v->undoData = data;
    v->undoKind = kind;
}
void svdSetQuietChange(SvdView *v, uint8_t flag) { v->quiet = flag; }
void svdSetCloseMark(SvdView *v, uint8_t mark) { v->closeMark = mark; }

// Folds the finer results of svdHitTest into 1 for the corner, 2 for row headers, 3 for the column
// header band, 4 for the body and 0 for elsewhere. Edges and the space right of the columns run
// through both band and body, so headerHeight decides between 3 and 4 for them.
int16_t svdHitKind(WinObject *o, Point pt) {
    SvdView *v = svdViewOf(o);
    if (!v) return 0;
    int32_t row, col;
    switch (svdHitTest(v, &pt, &row, &col)) {
        case svdHitCorner: return 1;
        case svdHitRowHeader: return 2;
        case svdHitColHeader:
        case svdHitModelBox:
        case svdHitRoleBox: return 3;
        case svdHitEdge: return pt.v < v->headerHeight ? 3 : 4;
        case svdHitCell:
        case svdHitBelowRows:
        case svdHitRightOfColumns: return pt.v < v->headerHeight ? 3 : 4;
        default: return 0;
    }
}

int16_t svdWindowPoint(WindowPtr w, int16_t x, int16_t y) {
    WinObject *o = w ? winObjectOf(w) : nullptr;
    if (!o || winKindOf(o) != winKindTable) return 0;
    // A Point holds the vertical coordinate first, hence y before x.
    return svdHitKind(o, Point{y, x});
}

// ---- descriptors --------------------------------------------------------------

void svdRecomputeEdges(SvdView *v) {
    // Edges are running sums in table pixels, before any scrolling: widths 50 and 30 give 0 to 50
    // and 50 to 80. They must be recomputed whenever a width or the order changes.
    int32_t x = 0;
    for (int32_t i = 0; i <= v->lastShown; ++i) {
        v->shown[i]->left = x;
        x += v->shown[i]->width;
        v->shown[i]->right = x;
    }
}

static Boolean svdReserveColumnDescs(SvdView *v) {
    // The next free slot is lastShown + 1, so there is room only while that index lies below the
    // capacity. With 10 slots and lastShown 9, slot 10 does not exist and the array grows to 20.
    if (v->lastShown + 1 < v->shownCapacity) return 1;
    int32_t cap = v->shownCapacity + 10;
    SvdVarDesc **a = (SvdVarDesc **)MEMNewClear(cap * (int32_t)sizeof(SvdVarDesc *), TAG("svdVarsList"));
    if (!a) return 0;
    // The old array is freed only after the new one is filled; when the allocation fails the view
    // keeps its old array and stays usable.
    if (v->shown) {
        std::memcpy(a, v->shown, size_t(v->lastShown + 1) * sizeof(SvdVarDesc *));
        MEMFree(&v->shown);
    }
    v->shown = a;
    v->shownCapacity = cap;
    return 1;
}

// Returns the position used, or -1 when the array cannot grow, in which case the descriptor still
// belongs to the caller.
int32_t svdInsertColumnDesc(SvdView *v, SvdVarDesc *d, int32_t index) {
    if (!svdReserveColumnDescs(v)) return -1;
    // An index out of range, such as the -1 that svdBuildDescs passes, means append.
    if (index < 0 || index > v->lastShown + 1) index = v->lastShown + 1;
    // The move runs from the end downwards so that no pointer is overwritten before it is copied.
    for (int32_t i = v->lastShown; i >= index; --i) v->shown[i + 1] = v->shown[i];
    v->shown[index] = d;
    v->lastShown++;
    svdRecomputeEdges(v);
    return index;
}

// Closes the gap at index and recomputes the edges from there on, starting at the given left edge.
// With index 1 and last 3, slots 1 and 2 take the old 2 and 3, while slot 3 keeps its stale
// pointer. The removed descriptor is not freed and no count changes here; both are left to the
// caller.
void svdShiftColumnDescs(SvdVarDesc **descs, int32_t index, int32_t last, int32_t left) {
    for (int32_t i = index; i < last; ++i) descs[i] = descs[i + 1];
    int32_t x = left;
    for (int32_t i = index; i < last; ++i) {
        descs[i]->left = x;
        x += descs[i]->width;
        descs[i]->right = x;
    }
}

int32_t svdAddColumnDesc(SvdView *v, SmdVar *col, int32_t hint, int32_t index) {
    SvdVarDesc *d = svdNewColumnDesc(v, col, hint);
    if (!d) return -1;
    int32_t i = svdInsertColumnDesc(v, d, index);
    // A failed insert leaves the new descriptor owned by nobody, so it goes back to the free list.
    if (i < 0) svdFreeColumnDesc(d);
    return i;
}

// ---- undo ---------------------------------------------------------------------

void svdClearUndo(SvdView *v) {
    // Each kind of undo data has its own owner rules, so the kind picks the way to free it.
    switch (v->undoKind) {
        case svdUndoBlock: MEMFree(&v->undoData); break;
        case svdUndoColumns:
            for (SvdVarDesc *d = (SvdVarDesc *)v->undoData; d;) {
                // The next pointer is read first because svdFreeColumnDesc reuses the link field.
                SvdVarDesc *next = d->link;
                // A kept column belongs to the undo record, so it goes with it.
                if (d->kept) smdVarDispose(d->kept);
                svdFreeColumnDesc(d);
                d = next;
            }
            break;
        case svdUndoRows: smdRowRangesFree((SmdRowRanges *)v->undoData); break;
        case svdUndoRegion: svdFreeRegionUndo(v); break;
        default: break;
    }
    // All three fields are reset together, so a second call finds nothing to free.
    v->undoCode = 0;
    v->undoKind = 0;
    v->undoData = nullptr;
}

// ---- the stored window record ---------------------------------------------------

static uint16_t rd16(const uint8_t *p) { return uint16_t((p[0] << 8) | p[1]); }
// Stores the low 16 bits, high byte first, whatever the machine's byte order. A negative
// coordinate survives: -8 is written as FF F8 and becomes -8 again through the int16_t cast in
// svdReadStored.
static void wr16(uint8_t *p, int32_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

// Writes a 14-byte head of seven words, then the column indexes, then the widths, in the layout
// that svdReadStored parses. Returns 0 and leaves the record untouched if memory runs out.
int32_t svdStoreViewState(WinObject *o, SvdView *v, SmdFileProp *rec) {
    SmdTable *t = v->table;
    int32_t nHidden = 0;
    for (SvdVarDesc *d = v->hidden; d; d = d->link) nHidden++;
    // The size is the larger of two needs: one by the table's column count, one by the descriptors
    // actually written. With 5 table columns, 4 shown and 1 hidden, that is 36 against 34 bytes,
    // so 36; the spare bytes stay zero.
    int32_t n = v->lastShown + 1, size = 4 * smdGetColCount(t) + 16;
    if (14 + 4 * (n + nHidden) > size) size = 14 + 4 * (n + nHidden);
    uint8_t *b = (uint8_t *)MEMNewClear(size, TAG("SvdFStore"));
    if (!b) return 0;
    Rect pr = o->window->portRect;
    // A maximised window keeps the size it has restored: the document
    // area's size would open it past the frame's edges elsewhere.
    int16_t restoredW, restoredH;
    if (hostGetRestoredSize(o->window, &restoredW, &restoredH)) {
        pr.right = int16_t(pr.left + restoredW);
        pr.bottom = int16_t(pr.top + restoredH);
    }
    // A first word other than 0xFFFF tells svdReadStored that counts, a rectangle and an index
    // list follow.
    wr16(b, 0);
    wr16(b + 2, n);
    wr16(b + 4, nHidden);
    wr16(b + 6, pr.top);
    wr16(b + 8, pr.left);
    wr16(b + 10, pr.bottom);
    wr16(b + 12, pr.right);
    // Both lists hold shown plus hidden entries, so the widths start after two bytes for each of
    // them: with 3 shown and 1 hidden, at byte 22.
    uint8_t *idx = b + 14, *wid = b + 14 + 2 * (n + nHidden);
    int32_t k = 0;
    auto put = [&](SvdVarDesc *d) {
        wr16(idx + 2 * k, smdVarIndex(t, d->column));
        // Widths above 10 are stored less 10, so 80 is written as 70, while 10 or less is written
        // unchanged and cannot reach zero or below this way.
        wr16(wid + 2 * k, d->width > 10 ? d->width - 10 : d->width);
        k++;
    };
    // The counter k runs on through both loops: shown columns come first and hidden ones follow,
    // and entry k of either list speaks of the same column. The reader splits them by the two
    // counts in the head.
    for (int32_t i = 0; i < n; ++i) put(v->shown[i]);
    for (SvdVarDesc *d = v->hidden; d; d = d->link) put(d);
    rec->tag = -1;
    rec->length = (uint32_t)size;
    // The buffer passes to the record; it is not freed here.
    rec->payload = b;
    return 1;
}

// ---- building a view ----------------------------------------------------------------

static int32_t svdOwnerProcThunk(intptr_t a, intptr_t b, int32_t c, void *d) { return svdOwnerProc(a, b, c, d); }

static int32_t svdStyleChanged(intptr_t object, intptr_t view, const PrefStyleChange *change);

static Boolean svdRegister(SvdView *v) {
    SmdTable *t = v->table;
    // Each handle is stored in the view even if another registration fails, so that svdDisposeView
    // can remove exactly those that were made.
    v->rowStateListener = smdAddWindowListener(t, (intptr_t)v->object, svdRowStatesChanged);
    SmdListenerSpec spec = {};
    SmdListenerProc procs[4] = {svdOwnerProcThunk, svdTableChanged, svdAttributesChanged, svdBatchListener};
    for (int k = 0; k < 4; ++k) spec.entry[k] = {(intptr_t)v, (intptr_t)v->object, procs[k], 1};
    v->listeners = smdAddListeners(t, &spec, 15);
    // The two values given here come back as the first two arguments of svdStyleChanged, window
    // object first.
    v->styleListener = prefAddStyleListener(svdStyleChanged, (intptr_t)v->object, (intptr_t)v);
    return v->rowStateListener && v->listeners && v->styleListener;
}

// The stored record's lists, once its length has been checked.
struct SvdStored {
    // n counts the columns to show and m the hidden ones, which follow them in both lists.
    int32_t n, m;
    // These point into the caller's record, which must stay alive until the descriptors are built.
    const uint8_t *indexes, *widths;
    Rect rect;
    // With widthsOnly there is no index list, and the widths are looked up by the column's place
    // in the table.
    Boolean hasRect, widthsOnly;
};

static void svdReadStored(const uint8_t *s, SmdTable *t, const int32_t *list, SvdStored *st) {
    std::memset(st, 0, sizeof *st);
    // Without a record every table column is shown, in table order.
    st->n = smdGetColCount(t);
    if (s && rd16(s) == 0xFFFF) {
        st->widthsOnly = 1;
        st->widths = s + 14;
    } else if (s) {
        st->n = rd16(s + 2);
        st->m = rd16(s + 4);
        st->rect = Rect{(int16_t)rd16(s + 6), (int16_t)rd16(s + 8), (int16_t)rd16(s + 10), (int16_t)rd16(s + 12)};
        st->hasRect = 1;
        st->indexes = s + 14;
        // This offset uses the record's own counts, so it has to be worked out before a column
        // list replaces them below.
        st->widths = s + 14 + 2 * (st->n + st->m);
    }
    if (list) {
        // A list begins with its count, which is held to the number of columns in the table.
        st->n = list[0] < smdGetColCount(t) ? list[0] : smdGetColCount(t);
        st->m = 0;
    }
}

// The stored width of a column: by position, or with a column list by its
// file index in the stored index list.
static int32_t svdStoredWidth(const SvdStored *st, const int32_t *list, int32_t i, int32_t tableIndex) {
    // Zero stands for no stored width; svdBuildDescs then uses its hint.
    if (!st->widths) return 0;
    if (st->widthsOnly) return rd16(st->widths + 2 * tableIndex);
    if (!list) return rd16(st->widths + 2 * i);
    if (!st->indexes) return 0;
    for (int32_t k = 0; k < st->n + st->m; ++k)
        if (rd16(st->indexes + 2 * k) == list[1 + i]) return rd16(st->widths + 2 * k);
    return 0;
}

// Takes the stored rectangle's size if it has one that is not empty, else shrinks the window to a
// short table. It divides by the row height, so svdMeasure has to run before it.
static void svdChooseSize(SvdView *v, const SvdStored *st) {
    // Made maximised, the window keeps the size Windows gave it: a port cut
    // to the table's rows would be drawn short, white below it.
    if (hostIsMdiMaximized()) return;
    WindowPtr w = v->object->window;
    Rect pr = w->portRect;
    int16_t width = int16_t(pr.right - pr.left), height = int16_t(pr.bottom - pr.top);
    int32_t rows = smdGetRowCount(v->table);
    if (st->hasRect && st->rect.right > st->rect.left && st->rect.bottom > st->rect.top) {
        width = int16_t(st->rect.right - st->rect.left);
        height = int16_t(st->rect.bottom - st->rect.top);
    } else if (rows > 0 && rows < (height - v->headerHeight) / v->rowHeight - 2) {
        height = int16_t(v->rowHeight * (rows + 2) + v->headerHeight);
    }
    if (width > 3200) width = 3200;
    if (height > 3200) height = 3200;
    if (width != pr.right - pr.left || height != pr.bottom - pr.top) {
        // The port changes first, and the window object is then laid out again from the new
        // rectangle.
        SizeWindow(w, width, height, 1);
        Rect r = w->portRect;
        winResize(v->object, &r);
    }
}

// Returns 0 only when memory fails. What was built by then already hangs on the view, so
// svdDisposeView can release it.
static Boolean svdBuildDescs(SvdView *v, const SvdStored *st, const int32_t *list, int32_t hint) {
    SmdTable *t = v->table;
    for (int32_t i = 0; i < st->n; ++i) {
        int32_t ti = st->indexes ? rd16(st->indexes + 2 * i) : i;
        SmdVar *col = smdGetVar(t, ti);
        // An index that yields no column ends the list quietly: the view opens with the columns
        // found so far.
        if (!col) break;
        int32_t w = svdStoredWidth(st, list, i, ti);
        // A stored width is passed negated and the hint positive, so the sign tells an exact width
        // from a suggestion.
        SvdVarDesc *d = svdNewColumnDesc(v, col, w > 0 ? -w : hint);
        if (!d) return 0;
        if (svdInsertColumnDesc(v, d, -1) < 0) {
            svdFreeColumnDesc(d);
            return 0;
        }
    }
    for (int32_t k = 0; st->indexes && k < st->m; ++k) {
        int32_t ti = rd16(st->indexes + 2 * (st->n + k));
        SmdVar *col = smdGetVar(t, ti);
        if (!col) break;
        int32_t w = rd16(st->widths + 2 * (st->n + k));
        SvdVarDesc *d = svdNewColumnDesc(v, col, w > 0 ? -w : hint);
        if (!d) return 0;
        // A hidden column has no pixel edge, so the right field carries its table index instead.
        d->right = ti;
        d->viewIndex = ti;
        // Each one goes to the front, so the hidden list ends up in the reverse of the record's
        // order.
        d->link = v->hidden;
        v->hidden = d;
    }
    return 1;
}

static Boolean svdNameTaken(SmdTable *t, ConstStr255Param name) {
    // The table itself is skipped, or its own name would count as taken.
    for (SmdTable *o = appNextTable(nullptr); o; o = appNextTable(o))
        if (o != t && pstrEqual(smdGetNameC(o), name)) return 1;
    return 0;
}

// One name, one table: a second table of one name (two summaries by the same
// column) is numbered, so that its caption, the Join and Concatenate lists
// and the quit question all name it the same way.
static void svdNumberName(SmdTable *t) {
    const unsigned char *name = smdGetNameC(t);
    // A view keeps its source's name; its window is numbered instead.
    if (smdIsView(t) || !name[0] || !svdNameTaken(t, name)) return;
    Str255 base, numbered;
    pstrCopy(name, base);
    // Cutting to 250 leaves room for a space and up to three digits, 254 at most, within the 255 a
    // Str255 can hold.
    if (base[0] > 250) base[0] = 250;
    // Counting starts at 2, so the second table named Totals becomes Totals 2 and the first keeps
    // its name.
    for (int32_t n = 2; n < 1000; ++n) {
        pstrCopy(base, numbered);
        pstrAppend(numbered, PSTR(" "));
        pstrAppendLong(numbered, n);
        if (!svdNameTaken(t, numbered)) break;
    }
    smdSetName(t, numbered);
}

// Returns null on failure with everything made so far released; the table itself is not disposed.
// The stored record and the list are used only during the call.
SvdView *svdNewView(SmdTable *t, const uint8_t *stored, const int32_t *list, const uint32_t *boxRefs, SvdBoxProc proc) {
    sbCheckFreeMemory();
    SvdView *v = (SvdView *)MEMNewClear((int32_t)sizeof(SvdView), TAG("svdata"));
    if (!v) return nullptr;
    v->rowCount = smdGetRowCount(t);
    SvdStored st;
    svdReadStored(stored, t, list, &st);
    // kinds[0] is a count and the entries after it are slot numbers from 1. References {0, 7, 9}
    // give kinds {2, 2, 3} and boxRefs {7, 9}, so the view holds them closed up, without the empty
    // slot.
    unsigned char kinds[4] = {0};
    for (int k = 0; boxRefs && k < 3; ++k)
        if (boxRefs[k]) {
            v->boxRefs[kinds[0]] = boxRefs[k];
            kinds[1 + kinds[0]++] = uint8_t(k + 1);
        }
    if (kinds[0]) v->boxProc = proc;
    v->table = t;
    // The view starts cleared, and a zero here would mean one column at index 0. So -1 has to be
    // set before the array is reserved.
    v->lastShown = -1;
    v->curRow = v->curCol = v->placedRow = v->placedCol = -1;
    v->cellUndo.row = v->cellUndo.col = -1;
    v->firstMarked = v->lastMarked = -1;
    v->batchLast = -1;
    v->shownCapacity = 0;
    if (!svdReserveColumnDescs(v)) {
        MEMFree(&v);
        return nullptr;
    }
    // The name is settled before it is copied into the window title.
    svdNumberName(t);
    Str255 title;
    pstrCopy(smdGetNameC(t), title);
    Scwind *s = winNewScrolling(v, winClassOfKind(winKindTable), title, 0, 0, kinds[0] ? kinds : nullptr);
    if (!s) {
        MEMFree(&v->shown);
        MEMFree(&v);
        return nullptr;
    }
    v->object = &s->header;
    SetPort(s->header.window);
    // The header and row heights are needed by the grow settings and by svdChooseSize below.
    svdMeasure(v, winContentRect(v->object), 3);
    winSetGrowBase(v->object, v->headerHeight);
    winSetGrowStep(v->object, v->rowHeight);
    if (!kinds[0]) {
        winSetHBarBox(v->object, svdDrawSelectionCount, (intptr_t)v, svdSelectionBoxWidth(v));
        Rect pr = v->object->window->portRect;  // the bar moves right of the wider box
        winResize(v->object, &pr);
    }
    svdChooseSize(v, &st);
    Boolean ok = svdRegister(v);
    if (ok) {
        GetWTitle(s->header.window, title);
        // A table without a name takes the title of its window, so the two agree.
        if (!smdGetNameC(t)[0]) smdSetName(t, title);
        Rect empty = {0, 0, 0, 0};
        v->edit = TENew(&empty, &empty);
        if (!v->edit) {
            alertIndString(4253, 11);
            ok = 0;
        }
    }
    if (ok) {
        Rect *c = winContentRect(v->object);
        // Half the content width is the hint for columns that have no stored width.
        ok = svdBuildDescs(v, &st, list, (c->right - c->left) / 2);
    }
    if (!ok) {
        // The view goes first, since it still needs its window object to detach itself; the window
        // is disposed after it.
        svdDisposeView(v);
        winDispose(&s->header);
        return nullptr;
    }
    for (int32_t i = 0; i <= v->lastShown; ++i)
        if (smdVarIsCoded(v->shown[i]->column)) v->shown[i]->click = svdCodedCellClick;
    TEAutoView(1, v->edit);
    // The layout is done while the window is still hidden, and only then is it shown.
    svdLayoutVisible(v->object, v);
    sbCheckFreeMemory();
    ShowWindow(s->header.window);
    return v;
}

int32_t svdShowTable(SmdTable *t) {
    SvdView *v = svdNewView(t, nullptr, nullptr, nullptr, nullptr);
    if (!v) return 0;
    // One column and no rows is a table nobody has filled yet, so its column is marked as new.
    if (v->lastShown == 0 && smdGetRowCount(t) == 0) v->shown[0]->isNew = -1;
    return 1;
}

SvdView *svdShowNewTable(SmdTable *t, const uint32_t *boxRefs, SvdBoxProc proc) {
    return svdNewView(t, nullptr, nullptr, boxRefs, proc);
}

// The widths argument goes to svdReadStored as a record: one that starts with 0xFFFF holds a
// 16-bit width for each table column from byte 14 on.
SvdView *svdShowContentsTable(SmdTable *t, const uint8_t *widths, const uint32_t *boxRefs, SvdBoxProc proc) {
    return svdNewView(t, widths, nullptr, boxRefs, proc);
}

// A missing or rejected record is no failure: the table opens with default widths instead. Returns
// nonzero if a view was opened.
int32_t svdShowStoredView(SmdTable *t, uint8_t *stored, uint32_t length, const int32_t *list) {
    if (!stored) return svdShowTable(t);
    // A record whose lists would pass its end, or name no column, is not used.
    if (!smdWindowRecordValid(stored, length, smdGetColCount(t))) return svdShowTable(t);
    return svdNewView(t, stored, list, nullptr, nullptr) != nullptr;
}

void svdDisposeView(SvdView *v) {
    if (!v) return;
    // The array exists from early in svdNewView on, so a view that failed later still passes
    // through here, and each handle is tested before it is removed.
    if (v->shown) {
        // Undo data is released while the view, its table and its columns are still there.
        svdClearUndo(v);
        svdatEditExport();
        while (SvdVarDesc *d = v->hidden) {
            v->hidden = d->link;
            svdFreeColumnDesc(d);
        }
        for (int32_t i = 0; i <= v->lastShown; ++i) svdFreeColumnDesc(v->shown[i]);
        v->lastShown = -1;
        if (v->rowStateListener) smdRemoveWindowListener(v->table, v->rowStateListener);
        if (v->styleListener) prefRemoveStyleListener(v->styleListener);
        v->rowStateListener = v->styleListener = nullptr;
        SmdListenerBundle *b = v->listeners;
        v->listeners = nullptr;
        if (b) smdRemoveListeners(v->table, b);
        MEMFree(&v->shown);
    }
    if (v->edit) TEDispose(v->edit);
    // The window can outlive the view, as in the failure path of svdNewView, so its pointer is
    // cleared before the memory goes. The handlers then find no view.
    if (v->object && v->object->kindData == v) v->object->kindData = nullptr;
    MEMFree(&v);
}

// ---- the window class -----------------------------------------------------------------

// The grow box and the bars take the grid's ink, as the update draws them
// after the grid: an activation draws over what stays on the screen.
static void svdScrollActivate(WinObject *o, Boolean on) {
    clrSetFore(1);
    winScrollActivate(o, on);
    clrSetForeDefault();
}

static void svdActivate(WinObject *o, EventRecord *e) {
    SvdView *v = svdViewOf(o);
    Boolean on = (e->modifiers & activeFlag) != 0;
    SetPort(o->window);
    if (!v) {
        svdScrollActivate(o, on);
        return;
    }
    if (on) {
        appSetCurrentTable(v->table);
        svdScrollActivate(o, 1);
        // An edit that was open when the window lost the front gets its field back.
        if (v->editState) svdPlaceEditField(v);
        svdSummarySyncReset(o, v->table);
        return;
    }
    svdScrollActivate(o, 0);
    // Leaving the window commits the open edit. If the value is refused, the window is brought
    // back to the front with its cell selected, so the unfinished entry is not lost.
    if (svdCommitEdit(v, 0)) {
        svdDeactivateField(v);
        svdatEditExport();
        utilArrowCursor();
    } else {
        SelectWindow(o->window);
        svdSelectCell(o, v);
    }
}

static void svdUpdate(WinObject *o) {
    SvdView *v = svdViewOf(o);
    SetPort(o->window);
    if (v) {
        // The listener invalidated the window when the rows were announced.
        svdCatchUpRows(o, v, 0);
        // The field is taken down before the grid is drawn and put back last, or the grid would be
        // painted over it.
        svdDeactivateField(v);
        svdDrawGrid(o);
    }
    DrawGrowIcon(o->window);
    DrawControls(o->window);
    // Only the target window gets its field back, so a window updated in the background shows
    // none.
    if (v && v->editState && appTargetObject() == o) {
        v->placedRow = v->placedCol = -1;
        svdPlaceEditField(v);
    }
}

static void svdGrow(WinObject *o, Point pt) {
    SvdView *v = svdViewOf(o);
    if (!v) return;
    svdDeactivateField(v);
    // The smallest width keeps the row headers, the first column and 16 pixels for the scroll bar;
    // the smallest height keeps the header and one row.
    int32_t minW = 16 + v->rowHeaderWidth + (v->lastShown >= 0 ? v->shown[0]->right : 0);
    int32_t minH = 16 + v->rowHeight + v->headerHeight;
    // GrowWindow reads this as limits, not as a place: least height, least width, greatest height,
    // greatest width.
    Rect lim = {(int16_t)(minH > 3200 ? 3200 : minH), (int16_t)(minW > 3200 ? 3200 : minW), 3200, 3200};
    int32_t size = GrowWindow(o->window, pt, &lim);
    if (!size) return;
    // The width is in the low word of the result and the height in the high word.
    SizeWindow(o->window, (int16_t)(size & 0xFFFF), (int16_t)(size >> 16), 1);
    Rect r = o->window->portRect;
    winResize(o, &r);
    svdLayoutVisible(o, v);
    v->placedRow = v->placedCol = -1;
    InvalRect(&o->window->portRect);
}

static void svdZoom(WinObject *o, int16_t part) {
    SvdView *v = svdViewOf(o);
    if (!v) return;
    svdDeactivateField(v);
    int32_t w = (v->lastShown >= 0 ? v->shown[v->lastShown]->right : 0) + v->hUnit + v->rowHeaderWidth + 16;
    int32_t h = v->rowHeight * (smdGetRowCount(v->table) + 1) + v->headerHeight + 16;
    // Capped so that the 16-bit coordinates cannot wrap: 5000 rows of 16 pixels already need more
    // than 80000.
    Point want = {(int16_t)(h > 32767 ? 32767 : h), (int16_t)(w > 32767 ? 32767 : w)};
    winZoom(o, part == inZoomOut, want);
    svdLayoutVisible(o, v);
    v->placedRow = v->placedCol = -1;
    InvalRect(&o->window->portRect);
}

static void svdClick(WinObject *o, Point global) {
    SvdView *v = svdViewOf(o);
    SetPort(o->window);
    svdCatchUpRows(o, v, 1);
    Point p = global;
    GlobalToLocal(&p);
    ControlHandle c = nullptr;
    int16_t part = FindControl(p, o->window, &c);
    if (c && (c == winVScrollBar(o) || c == winHScrollBar(o))) {
        // The open edit is committed before scrolling, and if the value is refused the click does
        // nothing.
        if (v && svdCommitEdit(v, 0)) svdScrollBarClick(o, c, part, p);
        return;
    }
    if (!v) return;
    int32_t box = winBoxButtonAt(o, p);
    if (box >= 0) {
        // The index counts the boxes as closed up by svdNewView, so it matches boxRefs but not the
        // slot in the caller's array.
        if (box < 2 && v->boxProc) v->boxProc(o, v, box, (intptr_t)v->boxRefs[box]);
        return;
    }
    if (PtInRect(p, winContentRect(o))) svdContentClick(o, p, appEventModifiers());
}

static int32_t svdClose(WinObject *o, int16_t mode) {
    SvdView *v = svdViewOf(o);
    utilArrowCursor();
    if (!v) {
        winDispose(o);
        return 1;
    }
    // The request below names only the table, so the view whose window is closing is marked first.
    v->closeMark = 1;
    int32_t r = smdCloseRequest(v->table, mode);
    // Only this window closed: for the caller the window is gone.
    return r < 0 ? 1 : r;
}

// Keeps the insertion point blinking and picks the cursor. With a null point only the blinking is
// done.
static void svdIdle(WinObject *o, Point *pt) {
    SvdView *v = svdViewOf(o);
    if (!v) return;
    if (v->editState && v->edit) TEIdle(v->edit);
    if (!pt) return;
    if (!PtInRect(*pt, winContentRect(o))) {
        utilArrowCursor();
        return;
    }
    Point p = *pt;
    int32_t row, col;
    int32_t hit = svdHitTest(v, &p, &row, &col);
    int16_t id = 0;
    if (hit == svdHitEdge) id = 256;
    else if (hit == svdHitRowHeader || hit == svdHitColHeader) id = 3;
    else if (hit == svdHitCell && row >= 0) {
        SvdVarDesc *d = svdColumnAt(v, col);
        // The order sets the priority: a lock wins over an open edit, the edit over a coded
        // column, and that over a value check.
        if (smdIsLocked(v->table) || (d && d->lockState)) id = 3;
        else if (v->editState && svdIsEditCell(v, row, col)) id = 1;
        else if (d && smdVarIsCoded(d->column)) id = 128;
        else if (d && smdVarHasValueCheck(d->column)) id = 131;
        else id = 2;
    }
    CursHandle h = id ? GetCursor(id) : nullptr;
    if (h) SetCursor(*h);
    else utilArrowCursor();
}

static int32_t svdEditSlot(WinObject *o, int16_t item) { return svdEditMenu(o, item); }

Boolean svdRegisterClass(void) {
    // The slots are filled by position, so the order here must match the fields of WinSlots.
    WinSlots s = {svdActivate, svdUpdate, svdKeyDown, svdGrow, svdZoom,        svdClick,
                  svdEditSlot, svdPrint,  svdClose,   svdIdle, svdAdjustMenus, nullptr};
    return winNewClass(winKindTable, &s) != nullptr;
}

// ---- text styles ----------------------------------------------------------------------

static int32_t svdStyleChanged(intptr_t object, intptr_t view, const PrefStyleChange *change) {
    SvdView *v = (SvdView *)view;
    WinObject *o = (WinObject *)object;
    if (!v || !change) return 1;
    GrafPtr save;
    GetPort(&save);
    SetPort(o->window);
    // Read before svdMeasure replaces it, because the refit compares the widths with the old
    // standard.
    int32_t oldStd = v->stdColWidth;
    svdMeasure(v, winContentRect(o), 3);
    // Widths made for the old text would cut every number at a larger size.
    svdRefitColumnWidths(v, oldStd);
    // The scroll position and both bars return to zero together, since the old offsets were
    // counted in the old row and column sizes.
    v->topRow = v->leftPixel = v->firstRow = v->firstCol = 0;
    winSetGrowBase(o, v->headerHeight);
    winSetGrowStep(o, v->rowHeight);
    SetCtlValue(winVScrollBar(o), 0);
    SetCtlValue(winHScrollBar(o), 0);
    svdLayoutVisible(o, v);
    v->placedRow = v->placedCol = -1;
    InvalRect(&o->window->portRect);
    SetPort(save);
    return 1;
}

// ---- subsets of the shown columns ---------------------------------------------------------

int32_t svdSubsetColumns(SvdView *v, SmdVar ***out) {
    *out = nullptr;
    // With no column marked, all shown columns are taken; with A, B and C shown and B marked, the
    // result is B alone and the return value 1.
    int32_t n = v->lastShown + 1;
    // At least one entry is allocated even for an empty view, so a null array means only that
    // memory failed. The caller owns the array and must free it.
    SmdVar **a = (SmdVar **)MEMNewClear((n > 0 ? n : 1) * (int32_t)sizeof(SmdVar *), TAG("tempSubSetColList"));
    if (!a) return 0;
    int32_t k = 0;
    for (int32_t i = 0; i < n; ++i)
        if (v->markedCount <= 0 || v->shown[i]->marked) a[k++] = v->shown[i]->column;
    *out = a;
    return k;
}

// Chooses as svdSubsetColumns does but gives positions in the shown array, not table indexes, so
// they hold only until the columns are moved, hidden or removed.
int32_t svdSubsetColumnIndexes(SvdView *v, int16_t **out) {
    *out = nullptr;
    int32_t n = v->lastShown + 1;
    int16_t *a = (int16_t *)MEMNewClear((n > 0 ? n : 1) * (int32_t)sizeof(int16_t), TAG("tempSubSetColList"));
    if (!a) return 0;
    int32_t k = 0;
    for (int32_t i = 0; i < n; ++i)
        if (v->markedCount <= 0 || v->shown[i]->marked) a[k++] = (int16_t)i;
    *out = a;
    return k;
}
