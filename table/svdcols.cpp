// Column commands of a data table window and their undo: hide, show,
// move to the front or the end, delete, with Undo taking each back and a
// second Undo doing it again; also the undo of a new column, and the Add
// Multiple Columns and Move Columns dialogs.
//
// The view changes its own descriptors and sets its quiet flag around each
// table edit, so that its own listeners do not redo what it did; other
// views of the table follow through their listeners.
#include <cstring>

#include "display/marker.h"
#include "foundation/alerts.h"
#include "foundation/dialogs.h"
#include "foundation/launchdlg.h"
#include "foundation/lists.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "kit/dialog.h"
#include "kit/resource.h"
#include "kit/sound.h"
#include "kit/text.h"
#include "shell/scwind.h"
#include "shell/winobj.h"
#include "table/services.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdlisten.h"
#include "table/svdview.h"

// ---- helpers ----------------------------------------------------------------------

// An index list: the count, then that many view indices.
static uint32_t *newIndexList(int32_t n, const unsigned char *tag) {
    // The block has n + 1 words, as word 0 holds the count. The count starts at 0 and callers
    // append with list[1 + list[0]++], so a list made for n entries may end up holding fewer, but
    // must not be given more.
    uint32_t *l = (uint32_t *)MEMNewClear((n + 1) * (int32_t)sizeof(uint32_t), tag);
    if (l) l[0] = 0;
    return l;
}

// Brings the window in step after the shown array has changed. A negative scrollTo leaves the
// scroll position alone, and a view without a window object is not touched at all.
static void refresh(SvdView *v, int32_t scrollTo) {
    WinObject *o = v->object;
    if (!o) return;
    SetPort(o->window);
    svdRecomputeEdges(v);
    svdSetScrollMax(o, 0, 0);
    svdLayoutVisible(o, v);
    // The placed cell was found under the old layout, so it is forgotten rather than kept pointing
    // at another column.
    v->placedRow = v->placedCol = -1;
    InvalRect(&o->window->portRect);
    if (scrollTo >= 0) svdScrollToColumn(o, v, scrollTo, 1);
    svdCountMarkedColumns(v);
}

static int32_t markedCount(SvdView *v) {
    int32_t n = 0;
    for (int32_t i = 0; i <= v->lastShown; ++i)
        if (v->shown[i]->marked) n++;
    return n;
}

// A null list just clears the marks. Indices past the last shown column are passed over, since the
// list was recorded earlier and the view may have fewer columns now.
static void markOnly(SvdView *v, const uint32_t *list) {
    for (int32_t i = 0; i <= v->lastShown; ++i) v->shown[i]->marked = 0;
    for (uint32_t k = 0; list && k < list[0]; ++k)
        if ((int32_t)list[1 + k] <= v->lastShown) v->shown[list[1 + k]]->marked = 1;
    svdCountMarkedColumns(v);
}

// Takes the descriptor at view index i out of the array.
static SvdVarDesc *removeDesc(SvdView *v, int32_t i) {
    // The index a column had when it left stays in viewIndex, which is what lets reinsertDesc find
    // its place. Callers that take out several columns go from right to left, so each recorded
    // index is still the original one.
    SvdVarDesc *d = v->shown[i];
    // The shift needs the old lastShown, so the decrement comes after it.
    svdShiftColumnDescs(v->shown, i, v->lastShown, d->left);
    v->lastShown--;
    // The current column follows its descriptor: it is dropped when that column itself goes, and
    // steps down by one when a column to its left goes.
    if (v->curCol == i) v->curCol = -1;
    else if (v->curCol > i) v->curCol--;
    d->viewIndex = i;
    d->marked = 0;
    d->link = nullptr;
    return d;
}

// Inserts at the remembered index if that is still a valid place, otherwise at the end. With
// lastShown 4, the indices 0 to 5 are accepted, 5 meaning after the last column. The current
// column moves up by one when the insertion is at or before it.
static int32_t reinsertDesc(SvdView *v, SvdVarDesc *d) {
    int32_t at = d->viewIndex >= 0 && d->viewIndex <= v->lastShown + 1 ? d->viewIndex : v->lastShown + 1;
    d->link = nullptr;
    int32_t i = svdInsertColumnDesc(v, d, at);
    if (i >= 0 && v->curCol >= i) v->curCol++;
    return i;
}

// Puts a hidden descriptor back at its remembered place; -1 when it is not
// on the hidden list.
static int32_t unhideDesc(SvdView *v, SvdVarDesc *d) {
    // Walks by the address of each link, so that taking out the head of the list needs no case of
    // its own.
    SvdVarDesc **p = &v->hidden;
    while (*p && *p != d) p = &(*p)->link;
    if (!*p) {
        alertBug(PSTR("Cannot find hidden column descriptor"));
        return -1;
    }
    *p = d->link;
    // The descriptor has to be off the hidden list by now, because reinsertDesc clears its link
    // and would cut off the rest of the list.
    int32_t i = reinsertDesc(v, d);
    if (i < 0) {
        // If the insertion fails, the descriptor goes back on the hidden list, at the head, so
        // that it is not lost.
        d->link = v->hidden;
        v->hidden = d;
    }
    return i;
}

// The table takes the view's order: shown columns, then the hidden ones in
// hidden-list order.
static void tableFollowsView(SvdView *v) {
    SmdTable *t = v->table;
    int32_t n = smdGetColCount(t);
    // The order array has one slot for each table column. The three passes below fill it without
    // repeats, and the k < n tests keep them within it.
    SmdVar **order = (SmdVar **)MEMNewClear((n > 0 ? n : 1) * (int32_t)sizeof(SmdVar *), TAG("tempReorderVars"));
    if (!order) return;
    int32_t k = 0;
    for (int32_t i = 0; i <= v->lastShown && k < n; ++i) order[k++] = v->shown[i]->column;
    for (SvdVarDesc *d = v->hidden; d && k < n; d = d->link) order[k++] = d->column;
    // Columns this view never showed keep their order after the others.
    for (int32_t i = 0; i < n && k < n; ++i)
        if (!smdPtrListHas(k, (void *const *)order, smdGetVar(t, i))) order[k++] = smdGetVar(t, i);
    // Without the quiet flag this view's own listener would answer the reordering that the view
    // itself has just made.
    v->quiet = 1;
    smdReorderVars(t, order);
    v->quiet = 0;
    MEMFree(&order);
}

// Moves the marked columns as one block so that it starts where `insert`
// unmarked columns are before it.
static void moveMarkedBlock(SvdView *v, int32_t insertAfterUnmarked) {
    // Builds the new order in three passes: the first unmarked columns, then the marked ones, then
    // the remaining unmarked ones, each group in its old order. With A, B, C, D, where B and D are
    // marked, and a count of 1, the result is A, B, D, C.
    int32_t n = v->lastShown + 1;
    SvdVarDesc **a = (SvdVarDesc **)MEMNewClear((n > 0 ? n : 1) * (int32_t)sizeof(SvdVarDesc *), TAG("tempMoveCols"));
    if (!a) return;
    int32_t k = 0, unmarked = 0;
    for (int32_t i = 0; i < n && unmarked < insertAfterUnmarked; ++i)
        if (!v->shown[i]->marked) {
            a[k++] = v->shown[i];
            unmarked++;
        }
    for (int32_t i = 0; i < n; ++i)
        if (v->shown[i]->marked) a[k++] = v->shown[i];
    unmarked = 0;
    // The counter goes up only on unmarked columns, as the && skips it for marked ones. It passes
    // over exactly those that the first pass already copied.
    for (int32_t i = 0; i < n; ++i)
        if (!v->shown[i]->marked && unmarked++ >= insertAfterUnmarked) a[k++] = v->shown[i];
    std::memcpy(v->shown, a, sizeof(SvdVarDesc *) * (size_t)n);
    MEMFree(&a);
    // The descriptors changed places without the current column being followed, so its index no
    // longer means the same column.
    v->curCol = -1;
    svdRecomputeEdges(v);
    tableFollowsView(v);
}

// ---- hide and show --------------------------------------------------------------------

static int32_t svdHideColumns(WinObject *o, SvdView *v) {
    // Returns 3 once columns are hidden and 32767 when nothing was. These results are the same
    // numbers that the undo switch tests in undoCode.
    int32_t marked = markedCount(v);
    if (marked == 0) return 32767;
    // Hiding never empties the view: when all shown columns are marked, command 11 goes to the
    // window instead and the descriptors stay as they are.
    if (marked == v->lastShown + 1) {
        winMenuCommand(o, 11);
        return 32767;
    }
    if (!svdEndEdit(v)) return 32767;
    int32_t count = 0, leftmost = -1;
    // Going from right to left and pushing each descriptor on the head leaves the leftmost first
    // on the hidden list. With A, B, C, D and B and D marked, D leaves with index 3, then B with
    // index 1. Undo takes B back to 1 and then D to 3, and both land where they were.
    for (int32_t i = v->lastShown; i >= 0; --i) {
        if (!v->shown[i]->marked) continue;
        SvdVarDesc *d = removeDesc(v, i);
        d->link = v->hidden;
        v->hidden = d;
        count++;
        leftmost = i;
    }
    svdClearUndo(v);
    // The count is enough for undo, as the columns just hidden are the first ones on the hidden
    // list. It is stored in the pointer itself, so there is no memory behind it to free.
    svdSetUndo(v, (void *)(intptr_t)count, svdUndoNumber);
    refresh(v, leftmost);
    return 3;
}

// Shows the descriptors of the list; the smallest index restored, or -1.
static int32_t unhideList(SvdView *v, SvdVarDesc **list, int32_t n, uint32_t *restored) {
    // Works from an array of descriptors because unhideDesc takes each one off the hidden list and
    // clears its link, so the list could not be walked at the same time. The first failure ends
    // the loop, and the descriptors after it stay hidden.
    int32_t smallest = -1;
    for (int32_t k = 0; k < n; ++k) {
        int32_t i = unhideDesc(v, list[k]);
        if (i < 0) break;
        if (smallest < 0 || i < smallest) smallest = i;
        if (restored) restored[1 + restored[0]++] = (uint32_t)i;
    }
    return smallest;
}

// Asks which hidden columns to show; the chosen descriptors in the order
// chosen, and their count.
static SvdVarDesc **chooseHidden(SvdView *v, int32_t n, int32_t *chosen) {
    // byRow and names run in parallel: row r of the dialog shows names[r] and stands for byRow[r].
    // The returned array belongs to the caller, who frees it.
    SvdVarDesc **byRow = (SvdVarDesc **)MEMNewClear(n * (int32_t)sizeof(SvdVarDesc *), TAG("TempUnhideSmdVar"));
    Str31 *names = (Str31 *)MEMNewClear(n * (int32_t)sizeof(Str31), TAG("TempUnhideNames"));
    *chosen = 0;
    // Stays null if either allocation failed, so that case leaves by the same path as a dialog
    // that gave no rows.
    int16_t *rows = nullptr;
    if (byRow && names) {
        int32_t k = 0;
        for (SvdVarDesc *d = v->hidden; d && k < n; d = d->link, ++k) {
            byRow[k] = d;
            pstrCopyMax(smdVarName(d->column), names[k], 31);
        }
        Str255 title, prompt, heading;
        pstrGetIndStringMax(title, 256, 16684, 11);
        pstrReplaceParam(title, PSTR("%"), smdGetNameC(v->table));
        pstrGetIndStringMax(prompt, 256, 16018, 45);
        pstrGetIndStringMax(heading, 256, 16018, 46);
        DlgState st = {};
        st.centerText = title;
        rows = dlgChooseStrings(&st, names, n, (int32_t)sizeof(Str31), prompt, prompt, heading);
    }
    MEMFree(&names);
    if (!rows) {
        MEMFree(&byRow);
        return nullptr;
    }
    SvdVarDesc **out = (SvdVarDesc **)MEMNewClear(n * (int32_t)sizeof(SvdVarDesc *), TAG("TempUnhideSmdVar"));
    // rows[0] is the number chosen and the row numbers follow it. Row numbers outside the names
    // offered are skipped, and no more than n are taken.
    for (int16_t r = 0; out && r < rows[0] && *chosen < n; ++r)
        if (rows[1 + r] >= 0 && rows[1 + r] < n) out[(*chosen)++] = byRow[rows[1 + r]];
    MEMFree(&rows);
    MEMFree(&byRow);
    return out;
}

// Shows all hidden columns, or those picked in a dialog. A result of 32767 means that nothing was
// shown, and the earlier undo is then still in place.
static int32_t svdUnhideColumns(WinObject *, SvdView *v, Boolean all) {
    int32_t n = 0;
    for (SvdVarDesc *d = v->hidden; d; d = d->link) n++;
    if (n == 0) return 32767;
    if (!svdEndEdit(v)) return 32767;
    SvdVarDesc **list = nullptr;
    int32_t chosen = 0;
    if (all) {
        list = (SvdVarDesc **)MEMNewClear(n * (int32_t)sizeof(SvdVarDesc *), TAG("TempUnhideSmdVar"));
        // Taking the list from its head brings back the columns hidden last first, which retraces
        // the hiding step by step, so the remembered indices fit again.
        for (SvdVarDesc *d = v->hidden; list && d; d = d->link) list[chosen++] = d;
    } else {
        list = chooseHidden(v, n, &chosen);
    }
    if (!list || chosen == 0) {
        MEMFree(&list);
        return 32767;
    }
    int32_t smallest = unhideList(v, list, chosen, nullptr);
    MEMFree(&list);
    svdClearUndo(v);
    refresh(v, smallest);
    return 0;
}

void svdUnhideAll(WinObject *o, SvdView *v) {
    if (svdUnhideColumns(o, v, 1) != 32767) v->undoCode = 0;
}

// ---- move ---------------------------------------------------------------------------

static Boolean isBlockAt(SvdView *v, int32_t marked, Boolean front) {
    // Tells whether the marked columns already form the block at that end, in which case a move
    // would change nothing. With six columns and two marked, the end block is indices 4 and 5.
    int32_t first = front ? 0 : v->lastShown + 1 - marked;
    for (int32_t i = 0; i < marked; ++i)
        if (!v->shown[first + i]->marked) return 0;
    return 1;
}

static int32_t svdMoveMarkedColumns(WinObject *, SvdView *v, int32_t where) {
    int32_t marked = markedCount(v);
    Boolean front = where == 0;
    if (marked == 0 || isBlockAt(v, marked, front)) return 32767;
    if (!svdEndEdit(v)) return 32767;
    // The old indices are recorded before the move, in ascending order, and the list is allocated
    // before anything changes, so a failure here leaves the columns as they were.
    uint32_t *list = newIndexList(marked, TAG("undoMoveUpList"));
    if (!list) return 32767;
    for (int32_t i = 0; i <= v->lastShown; ++i)
        if (v->shown[i]->marked) list[1 + list[0]++] = (uint32_t)i;
    // lastShown + 1 - marked is the number of unmarked columns. Putting that many before the block
    // sends it to the end, and the same number is then the index of its first column, to which
    // refresh scrolls.
    moveMarkedBlock(v, front ? 0 : v->lastShown + 1 - marked);
    svdClearUndo(v);
    svdSetUndo(v, list, svdUndoBlock);
    refresh(v, front ? 0 : v->lastShown + 1 - marked);
    return front ? 4 : 5;
}

// Puts the moved block back at the listed indices.
static void unmoveColumns(SvdView *v, const uint32_t *list, Boolean front) {
    // The reverse of moveMarkedBlock. The block's columns go back to their listed indices and the
    // others fill the free slots from left to right. For A, C, E, B, D with the list 1, 3 and the
    // block at the end, B goes to 1 and D to 3, then A, C and E take 0, 2 and 4.
    int32_t n = v->lastShown + 1, m = (int32_t)list[0];
    if (m <= 0 || m > n) return;
    // A list that reaches past the present columns no longer fits the view, so the order is left
    // alone.
    for (int32_t k = 0; k < m; ++k)
        if ((int32_t)list[1 + k] >= n) return;
    // The cleared memory matters here: a null entry is how the fill below recognises a free slot.
    SvdVarDesc **a = (SvdVarDesc **)MEMNewClear(n * (int32_t)sizeof(SvdVarDesc *), TAG("tempMoveCols"));
    if (!a) return;
    int32_t blockStart = front ? 0 : n - m;
    for (int32_t k = 0; k < m; ++k) a[list[1 + k]] = v->shown[blockStart + k];
    int32_t next = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (i >= blockStart && i < blockStart + m) continue;
        while (a[next]) next++;
        a[next] = v->shown[i];
    }
    std::memcpy(v->shown, a, sizeof(SvdVarDesc *) * (size_t)n);
    MEMFree(&a);
    v->curCol = -1;
    svdRecomputeEdges(v);
    tableFollowsView(v);
}

// ---- delete -------------------------------------------------------------------------

// Removes the column of view index i from the table; its descriptor, or
// none when the table refused.
static SvdVarDesc *deleteAt(SvdView *v, int32_t i) {
    SmdTable *t = v->table;
    SmdVar *col = v->shown[i]->column;
    Handle stored = nullptr;
    // Formula and source kind are read while the column is still in the table, because they have
    // to be put back on it after the removal.
    int32_t kind = smdVarSaveFormula(t, col, &stored);
    int32_t keptKind = smdVarSourceKind(col);
    v->quiet = 1;
    int32_t r = smdDeleteVar(t, col);
    v->quiet = 0;
    // When the table refuses, the saved formula is disposed of here and the descriptor stays in
    // the view unchanged.
    if (r <= 0) {
        if (stored) DisposeHandle(stored);
        return nullptr;
    }
    smdVarRestoreFormula(col, stored, kind == 1 ? 1 : keptKind);
    SvdVarDesc *d = removeDesc(v, i);
    // From here the descriptor carries the deleted column. It is through this pointer that undo
    // finds the column to add again, and kept is cleared once the table has it back.
    d->kept = col;
    return d;
}

static int32_t svdDeleteColumns(WinObject *o, SvdView *v) {
    SmdTable *t = v->table;
    if (!svdEndEdit(v)) return 32767;
    // A first pass sorts the marked columns before anything is changed. Those that may not be
    // deleted get the mark -1, so the deleting loop, which takes only mark 1, passes over them.
    // Their marks are set back to 1 afterwards, so they stay selected.
    int32_t may = 0;
    for (int32_t i = 0; i <= v->lastShown; ++i) {
        SvdVarDesc *d = v->shown[i];
        if (!d->marked) continue;
        if (!smdVarNotGroupCol(t, d->column) || !smdVarMayDelete(d->column)) d->marked = -1;
        else may++;
    }
    if (may == 0) {
        for (int32_t i = 0; i <= v->lastShown; ++i)
            if (v->shown[i]->marked) v->shown[i]->marked = 1;
        return 32767;
    }
    smdBroadcast(t, 53, nullptr);
    SvdVarDesc *chain = nullptr;
    int32_t leftmost = -1;
    // Deleting from right to left keeps the lower indices valid, and pushing on the head leaves
    // the leftmost column first in the chain, the order in which undo has to put them back.
    for (int32_t i = v->lastShown; i >= 0; --i) {
        if (v->shown[i]->marked != 1) continue;
        SvdVarDesc *d = deleteAt(v, i);
        if (!d) continue;
        d->link = chain;
        chain = d;
        leftmost = i;
    }
    for (int32_t i = 0; i <= v->lastShown; ++i)
        if (v->shown[i]->marked) v->shown[i]->marked = 1;
    // The table refused each column, so the earlier undo is kept. The 54 is still sent, to match
    // the 53 sent above.
    if (!chain) {
        smdBroadcast(t, 54, nullptr);
        refresh(v, -1);
        return 32767;
    }
    svdClearUndo(v);
    svdSetUndo(v, chain, svdUndoColumns);
    // Set here because the path that closes the window returns 32767 and so does not report the 6.
    // The undo is complete before the close, and v is not used after it.
    v->undoCode = 6;
    smdBroadcast(t, 54, nullptr);
    if (v->lastShown < 0) {
        // The window goes with its last column; the undo stays with the view
        // when the close is refused.
        o->cls->winCloseProc(o, winCloseUser);
        return 32767;
    }
    // If the rightmost columns were deleted, leftmost now lies past the end, and the last column
    // left is scrolled to instead.
    refresh(v, leftmost <= v->lastShown ? leftmost : v->lastShown);
    return 6;
}

// Every column's remembered position is its place again once the deleted
// columns are back, as after a delete nothing else changed.
static void renumber(SmdTable *t) {
    for (int32_t i = 0; i < smdGetColCount(t); ++i) smdGetVar(t, i)->index = (int16_t)i;
}

static int32_t undeleteColumns(SvdView *v) {
    SmdTable *t = v->table;
    SvdVarDesc *chain = (SvdVarDesc *)v->undoData;
    int32_t n = 0;
    for (SvdVarDesc *d = chain; d; d = d->link) n++;
    // Allocated before the table is touched, so that running out of memory leaves the deletion and
    // its undo as they are.
    uint32_t *list = newIndexList(n, TAG("scrapUndelete"));
    if (!list) return 32767;
    smdBroadcast(t, 53, nullptr);
    int32_t first = -1;
    // Adds the columns back from the head of the chain, leftmost first, so each remembered index
    // is right when its turn comes. A refused column is still the head when the loop breaks, with
    // kept untouched.
    while (chain) {
        SvdVarDesc *d = chain;
        SmdVar *col = d->kept;
        v->quiet = 1;
        int32_t r = smdAddVar(t, col, 0);
        v->quiet = 0;
        if (r < 0) break;
        // The next link is read before reinsertDesc, which clears it.
        chain = d->link;
        d->kept = nullptr;
        smdVarReloadFormula(t, col);
        int32_t i = reinsertDesc(v, d);
        list[1 + list[0]++] = (uint32_t)i;
        if (first < 0 || i < first) first = i;
    }
    renumber(t);
    smdBroadcast(t, 54, nullptr);
    if (chain) {
        // A failed re-add stops here: what is left can still be put back.
        v->undoData = chain;
        // undoKind is still svdUndoColumns and the result is 6, so another Undo goes on with the
        // rest of the chain.
        MEMFree(&list);
        refresh(v, first);
        return 6;
    }
    // The chain is used up, so the undo data becomes the list of restored indices, from which a
    // redo marks the columns to delete again.
    v->undoData = list;
    v->undoKind = svdUndoBlock;
    refresh(v, first);
    return -6;
}

// ---- undo and redo --------------------------------------------------------------------

static int32_t undoNewColumn(SvdView *v) {
    // The undo data is the view index of the new column, held in the pointer itself. After the
    // deletion it becomes the descriptor, a chain of one, which redoNewColumn takes back.
    int32_t i = (int32_t)(intptr_t)v->undoData;
    if (i < 0 || i > v->lastShown) return 0;
    SvdVarDesc *d = deleteAt(v, i);
    if (!d) return 32767;
    renumber(v->table);
    v->undoData = d;
    v->undoKind = svdUndoColumns;
    refresh(v, i > 0 ? i - 1 : 0);
    return -2;
}

static int32_t redoNewColumn(SvdView *v) {
    SvdVarDesc *d = (SvdVarDesc *)v->undoData;
    // Without a kept column there is nothing to add again. If the table refuses the column below,
    // the undo data is left as it was and the redo can be tried once more.
    if (!d || !d->kept) return 0;
    SmdVar *col = d->kept;
    v->quiet = 1;
    int32_t r = smdAddVar(v->table, col, 0);
    v->quiet = 0;
    if (r < 0) return 32767;
    d->kept = nullptr;
    smdVarReloadFormula(v->table, col);
    int32_t i = reinsertDesc(v, d);
    renumber(v->table);
    // Back to a plain index, the form undoNewColumn expects, so undo and redo can alternate.
    v->undoData = (void *)(intptr_t)i;
    v->undoKind = svdUndoNumber;
    refresh(v, i);
    return 2;
}

static int32_t svdRedoColumns(WinObject *o, SvdView *v) {
    switch (v->undoCode) {
        case -2: return redoNewColumn(v);
        case -3:
        case -6: {
            if (v->undoKind != svdUndoBlock) return 0;
            // Redo of a hide or delete marks the recorded columns and runs the command itself,
            // which sets up a new undo. The marks must be made first, since the command clears the
            // undo data that holds the list.
            markOnly(v, (const uint32_t *)v->undoData);
            return v->undoCode == -3 ? svdHideColumns(o, v) : svdDeleteColumns(o, v);
        }
        default: return 0;
    }
}

static int32_t svdUndoColumnCommand(WinObject *o, SvdView *v) {
    if (!v->undoKind) return 0;
    if (!svdEndEdit(v)) return 32767;
    svdClearColumnMarks(v, 0);
    // The sign of undoCode gives the direction: a positive code is a command to take back, a
    // negative one a command that was taken back and can be done again.
    if (v->undoCode < 0) return svdRedoColumns(o, v);
    switch (v->undoCode) {
        case 2: return undoNewColumn(v);
        case 3: {
            int32_t n = (int32_t)(intptr_t)v->undoData;
            uint32_t *list = newIndexList(n, TAG("scrapUnHide"));
            if (!list) return 32767;
            int32_t smallest = -1;
            // unhideDesc takes the head off the list each time, so v->hidden is the next
            // descriptor on each pass. The list records where each one landed, and the loop stops
            // early if the hidden list runs out.
            for (int32_t k = 0; k < n && v->hidden; ++k) {
                int32_t i = unhideDesc(v, v->hidden);
                if (i < 0) break;
                list[1 + list[0]++] = (uint32_t)i;
                if (smallest < 0 || i < smallest) smallest = i;
            }
            v->undoData = list;
            v->undoKind = svdUndoBlock;
            refresh(v, smallest);
            return -3;
        }
        case 4:
        case 5:
            // The index list has to be read before svdClearUndo drops it. Code 4 is a move to the
            // front and 5 a move to the end, which tells unmoveColumns where the block now stands.
            if (v->undoKind == svdUndoBlock) unmoveColumns(v, (const uint32_t *)v->undoData, v->undoCode == 4);
            svdClearUndo(v);
            refresh(v, -1);
            return 0;
        case 6: return v->undoKind == svdUndoColumns ? undeleteColumns(v) : 0;
        default: svdCountMarkedColumns(v); return 0;
    }
}

// Runs one column command and returns its code. 32767 is also the answer to a command not listed
// here and to a missing window or view.
int32_t svdColsCommand(WinObject *o, SvdView *v, int32_t command) {
    if (!o || !v) return 32767;
    SetPort(o->window);
    switch (command) {
        case -1: return svdUndoColumnCommand(o, v);
        case 7: return svdMoveMarkedColumns(o, v, 0);
        case 8: return svdMoveMarkedColumns(o, v, -1);
        case 10: return svdHideColumns(o, v);
        case 11: return svdUnhideColumns(o, v, 0);
        case 15: return svdDeleteColumns(o, v);
        default: return 32767;
    }
}

// ---- Add Multiple Columns ----------------------------------------------------------------

enum {
    // Dialog item numbers. acStart to acAfter and acNumeric to acRowState must each stay
    // consecutive, because they are handled as radio ranges and the column type is worked out from
    // the item number.
    acList = 5,
    acStart = 6,
    acEnd = 7,
    acAfter = 8,
    acNumeric = 9,
    acRowState = 11,
    acPrefix = 12,
    acCount = 13,
    acWidth = 14,
    acTable = 15
};

// What makeColumns needs, filled in by the dialog or from a neighbouring column. The format holds
// the width in bits 8 to 15, and prefix is the text put into each new name.
struct AddColumnsSpec {
    int32_t count;
    int32_t position;  // 0 start, -1 end, else the table position after which
    int32_t type;
    int32_t format;
    int32_t model;
    Str255 prefix;
};

static Boolean addColumnsDialog(SvdView *v, AddColumnsSpec *spec) {
    SmdTable *t = v->table;
    DlgState st = {};
    DialogPtr d = dlgOpenModal(177, 0, &st);
    if (!d) return 0;
    Str255 s;
    pstrGetIndStringMax(s, 256, 141, 11);
    SetWTitle(d, s);
    dlgSetText(d, acTable, smdGetNameC(t));
    ListHandle list = svdDialogColumnList(d, t, acList);
    SmdVar *first = svdFirstMarkedVar(v);
    // With a marked column the dialog starts on "after", with that column selected in the list;
    // otherwise new columns go to the end.
    int16_t where = first ? acAfter : acEnd;
    if (first && list) {
        for (int16_t r = 0; r < svListRowCount(list); ++r)
            if (svListRowColumn(list, r) == first) svListSelectOnly(list, Cell{r, 0});
    }
    dlgRadioGroup(d, acStart, acStart + 2, where);
    dlgRadioGroup(d, acNumeric, acNumeric + 2, acNumeric);
    dlgSetText(d, acPrefix, PSTR("Column"));
    dlgSetInteger(d, acCount, 1);
    dlgSetInteger(d, acWidth, 8);
    dlgFocusText(d, acCount, 0);
    ShowWindow(d);
    Boolean ok = 0;
    for (;;) {
        // Worked out anew on each pass, so the OK button follows the selection: "after" is of no
        // use until a list row is selected.
        Boolean anySel = list && svListSelectedCount(list) > 0;
        dlgEnableItemIf(d, 1, where != acAfter || anySel);
        int16_t item = dlgModalStep(d, &st);
        if (item == 2) break;
        if (item == acList && list) {
            Point p;
            GetMouse(&p);
            svListClick(list, &p, 0);
            where = acAfter;
            dlgRadioGroup(d, acStart, acStart + 2, where);
            continue;
        }
        if (item >= acStart && item <= acAfter) {
            where = item;
            dlgRadioGroup(d, acStart, acStart + 2, where);
            continue;
        }
        if (item >= acNumeric && item <= acRowState) {
            dlgRadioGroup(d, acNumeric, acNumeric + 2, item);
            continue;
        }
        if (item != 1) continue;
        if (where == acAfter && !anySel) continue;
        int32_t count = 0, width = 0;
        // The limit is on the whole table: with 32000 columns present, 767 more are accepted and
        // 768 beep and return to the field.
        if (!dlgGetLong(d, acCount, &count) || count < 1 || count + smdGetColCount(t) > 32767) {
            SysBeep(1);
            dlgSelectText(d, acCount, nullptr);
            continue;
        }
        if (!dlgGetLong(d, acWidth, &width) || width < 1) {
            SysBeep(1);
            dlgSelectText(d, acWidth, nullptr);
            continue;
        }
        if (count > 500) {
            Str255 ask;
            pstrGetIndStringMax(ask, 256, 130, 21);
            pstrReplaceParamLong(ask, PSTR("%0"), count);
            pstrReplaceParam(ask, PSTR("%1"), smdGetNameC(t));
            // Declining the question about more than 500 columns returns to the dialog with its
            // fields unchanged.
            if (!alertOkCancel(ask)) continue;
        }
        int16_t type = dlgRadioGroup(d, acNumeric, acNumeric + 2, 0);
        spec->count = count;
        // Items 9, 10 and 11 give the types 1, 2 and 3.
        spec->type = type - acNumeric + 1;
        spec->model = spec->type == smdCharacter ? 2 : spec->type == smdRowState ? 3 : 0;
        // A width of 8 in a numeric column gives (8 << 8) | 99, or 2147. Numeric widths are cut to
        // 40 and the others to 255, which is the most the width byte can hold.
        if (spec->type == smdNumeric) spec->format = ((width < 40 ? width : 40) << 8) | 99;
        else spec->format = (width < 255 ? width : 255) << 8;
        if (where == acStart) spec->position = 0;
        else if (where == acEnd) spec->position = -1;
        else {
            int16_t row = svListNextSelected(list, -1, nullptr, nullptr);
            // One more than the zero-based index, that is, the number of columns up to and
            // including the chosen one. For the third column, index 2, the position is 3 and
            // makeColumns adds the first new column at place 4.
            spec->position = smdVarIndex(t, svListRowColumn(list, row)) + 1;
        }
        dlgGetText(d, acPrefix, spec->prefix);
        ok = 1;
        break;
    }
    if (list) svdDialogColumnListDispose(list);
    dlgCloseModal(d, &st);
    return ok;
}

// Makes the columns of the spec; the number made.
static int32_t makeColumns(SmdTable *t, const AddColumnsSpec *spec) {
    // Unlike the view's other edits, this one does not set the quiet flag, so this view learns of
    // the new columns through its listener, as other views do.
    int32_t made = 0, at = spec->position;
    utilWatchCursor();
    smdBroadcast(t, 53, nullptr);
    int32_t counter = smdGetColCount(t);
    for (; made < spec->count; ++made) {
        // Escape or a lack of memory stops the run, but the columns already made stay. The caller
        // sees it from the smaller count.
        if (hostEscPressed() || sbCheckFreeMemory()) break;
        Str255 name;
        pstrGetIndStringMax(name, 256, 16018, 53);
        pstrReplaceParam(name, PSTR("%0"), spec->prefix);
        // The counter returned for one name is passed in for the next, so numbering carries on
        // from the last name.
        counter = smdUniqueVarName(t, name, counter);
        // One more than the width held in the format: a character width of 8 gives 9. Other types
        // pass 0.
        int32_t cellWidth = spec->type == smdCharacter ? ((spec->format >> 8) & 0xFF) + 1 : 0;
        SmdVar *col = smdVarNew(t, name, cellWidth, spec->type, spec->model, spec->format);
        if (!col) break;
        // Places count from 1 here, and -1 means the end. As at goes up with each column added, a
        // start of 3 gives places 4, 5, 6, and the columns stand in the order they were made.
        int32_t r = smdAddVar(t, col, at < 0 ? -1 : at + 1);
        if (r < 0) {
            // The table did not take the column, so it still belongs to this function and is
            // disposed of here.
            smdVarDispose(col);
            break;
        }
        if (spec->type == smdRowState) smdVarSetRole(t, col, smdRoleRowState);
        if (at >= 0) at++;
        sbSetText(name);
    }
    smdBroadcast(t, 54, nullptr);
    utilArrowCursor();
    return made;
}

void svdAddColumns(WinObject *o, SvdView *v, int32_t count, int32_t position) {
    if (!o || !v) return;
    SmdTable *t = v->table;
    // Bit 2 of the rights must be set; without it the command only beeps.
    if (!(smdColumnEditRights(t) & 2)) {
        SysBeep(1);
        return;
    }
    if (!svdEndEdit(v)) return;
    AddColumnsSpec spec = {};
    if (count > 0) {
        if (count + smdGetColCount(t) > 32767) {
            SysBeep(1);
            return;
        }
        // With a count given there is no dialog, and the new columns copy type, model and format
        // from their neighbour: the first column when adding at the start, otherwise the last. An
        // empty table gives numeric columns of width 8, like the dialog's own defaults.
        SmdVar *like = smdGetColCount(t) > 0 ? smdGetVar(t, position == 0 ? 0 : smdGetColCount(t) - 1) : nullptr;
        spec.count = count;
        spec.position = position == 0 ? 0 : -1;
        spec.type = like ? smdVarTypeCode(like) : smdNumeric;
        if (spec.type != smdNumeric && spec.type != smdCharacter && spec.type != smdRowState) spec.type = smdNumeric;
        spec.model = like ? smdVarModelType(like) : 0;
        spec.format = like ? smdVarFormat(like) : (8 << 8) | 99;
        pstrCopy(PSTR("Column"), spec.prefix);
    } else if (!addColumnsDialog(v, &spec)) {
        return;
    }
    int32_t made = makeColumns(t, &spec);
    // Fewer columns than asked for means the run was stopped or failed, and the user is told how
    // many were made.
    if (made < spec.count) {
        Str255 msg;
        pstrGetIndStringMax(msg, 256, 130, 19);
        pstrReplaceParamLong(msg, PSTR("%0"), made);
        alertNoteText(msg, PSTR(""), PSTR(""), PSTR(""));
    }
}

// ---- Move Columns --------------------------------------------------------------------------

enum { mcList = 5, mcFront = 6, mcEnd = 7, mcAfter = 8, mcTable = 9 };

void svdMoveColumnsDialog(WinObject *o, SvdView *v) {
    if (!o || !v) return;
    if (markedCount(v) == 0) {
        SysBeep(1);
        return;
    }
    if (!svdEndEdit(v)) return;
    DlgState st = {};
    DialogPtr d = dlgOpenModal(178, 0, &st);
    if (!d) return;
    Str255 s;
    pstrGetIndStringMax(s, 256, 141, 12);
    SetWTitle(d, s);
    dlgSetText(d, mcTable, smdGetNameC(v->table));
    // The shown columns that are not marked, by view index.
    Rect r;
    dlgGetItemRect(d, mcList, &r);
    InsetRect(&r, 3, 3);
    ListHandle list = svListNew(d, 1, 0, 1, &r, 0, 0);
    // Translates a list row to a view index, since the list leaves out the marked columns. With B
    // marked among A, B, C, the rows are A and C and the map is 0, 2.
    int32_t *rowIndex = (int32_t *)MEMNewClear((v->lastShown + 2) * (int32_t)sizeof(int32_t), TAG("tempMoveRows"));
    int16_t rows = 0;
    for (int32_t i = 0; list && rowIndex && i <= v->lastShown; ++i) {
        if (v->shown[i]->marked) continue;
        unsigned char *name = smdVarName(v->shown[i]->column);
        svListAddRow(list, rows, name + 1, name[0]);
        rowIndex[rows++] = i;
    }
    dlgSetItemProc(d, mcList, dlgGetOutlineProc());
    int16_t where = mcEnd;
    dlgRadioGroup(d, mcFront, mcFront + 2, where);
    ShowWindow(d);
    Boolean ok = 0;
    int32_t after = -1;
    for (;;) {
        Boolean anySel = list && svListSelectedCount(list) > 0;
        dlgEnableItemIf(d, 1, where != mcAfter || anySel);
        int16_t item = dlgModalStep(d, &st);
        if (item == 2) break;
        if (item == mcList && list) {
            Point p;
            GetMouse(&p);
            // A click in the list also switches the choice to "after", as a selected row has a
            // meaning only there.
            svListClick(list, &p, 0);
            where = mcAfter;
            dlgRadioGroup(d, mcFront, mcFront + 2, where);
            continue;
        }
        if (item >= mcFront && item <= mcAfter) {
            where = item;
            dlgRadioGroup(d, mcFront, mcFront + 2, where);
            continue;
        }
        if (item != 1 || (where == mcAfter && !anySel)) continue;
        if (where == mcAfter) {
            // Read while the list and the row map still exist, as both are disposed of before the
            // move is made.
            int16_t row = svListNextSelected(list, -1, nullptr, nullptr);
            after = row >= 0 && row < rows ? rowIndex[row] : -1;
        }
        ok = 1;
        break;
    }
    if (list) svListDispose(list);
    MEMFree(&rowIndex);
    dlgCloseModal(d, &st);
    if (!ok) return;
    SetPort(o->window);
    // Unmarked columns before the insertion point.
    int32_t before = 0;
    // moveMarkedBlock wants a number of unmarked columns, not an index. For A, B, C, D, E with B
    // and D marked and C chosen, after is 2 and the unmarked ones up to it are A and C, so before
    // is 2 and the order becomes A, C, B, D, E.
    if (where == mcEnd) before = v->lastShown + 1 - markedCount(v);
    else if (where == mcAfter)
        for (int32_t i = 0; i <= after; ++i)
            if (!v->shown[i]->marked) before++;
    moveMarkedBlock(v, before);
    // As that many columns now precede the block, the same number is the index of its first
    // column.
    refresh(v, before);
}

// ---- column lists' definition procedure -------------------------------------------------

// A cell holds two marker bytes and the name; two blanks mean icon 0.
static void drawColumnCell(const Rect *r, Cell cell, ListHandle list) {
    unsigned char data[258];
    // LGetCell takes the buffer size in len and returns the length of the cell's data there, so
    // len must be set before the call.
    int16_t len = (int16_t)sizeof data;
    LGetCell(data, &len, cell, list);
    if (len < 0) len = 0;
    FontInfo fi;
    GetFontInfo(&fi);
    // The name starts 16 pixels in, leaving room for the icon at the left edge. The pen is set on
    // the baseline, so the font's ascent is added to the top.
    MoveT((int16_t)(r->left + 16), (int16_t)(r->top + fi.ascent));
    if (len > 2) DrawText(data, 2, (int16_t)(len - 2));
    Boolean blank = len >= 2 && data[0] == ' ' && data[1] == ' ';
    drawSicn(r->left, r->top, 256, blank ? 0 : 1, srcCopy);
}

void svdColumnListLDEF(int16_t message, Boolean select, Rect *cellRect, Cell cell, int16_t, int16_t dataLen,
                       ListHandle list) {
    // The list handling is left to svListColorMessage, and drawColumnCell is passed to it to draw
    // the contents of a cell.
    svListColorMessage(message, select, cellRect, cell, dataLen, list, drawColumnCell);
}
