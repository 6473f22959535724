// The view's listeners on its table: every change of columns, rows, cells,
// types, roles and locks keeps the descriptors in step and invalidates the
// part of the window that changed. Row counts are taken from the table when
// the view next lays out, since some edits announce rows before counting
// them.
#include "foundation/pstring.h"
#include "kit/sound.h"
#include "shell/scwind.h"
#include "shell/winobj.h"
#include "table/rowstate.h"
#include "table/smdedit.h"
#include "table/smdlisten.h"
#include "table/svdview.h"

// Listeners get data as the address of a slot that holds the record pointer, hence the double
// indirection. Null data gives null, and the slot itself may hold null, so the result needs its
// own test.
template <class T>
static T *recOf(void *data) {
    return data ? *(T **)data : nullptr;
}

// The view's window is the port for the length of a listener call; the
// caller (often another window's click or command) goes on drawing in
// its own port afterwards.
struct ViewPort {
    GrafPtr caller;
    // A null object leaves the port as it is, but the caller's port is still saved, so the
    // destructor can restore it either way.
    explicit ViewPort(WinObject *o) {
        GetPort(&caller);
        if (o) SetPort(o->window);
    }
    ~ViewPort() { SetPort(caller); }
};

// InvalRect works in the current port, so the view's window must be set before this runs; the
// listeners do that with ViewPort.
static void invalContent(SvdView *v) {
    if (!v->object) return;
    Rect r = *winContentRect(v->object);
    InvalRect(&r);
    // The second rectangle is the strip under the content, down to the window's bottom edge and as
    // wide as the row headers. The content rectangle doesn't cover it.
    Rect b = v->object->window->portRect;
    b.top = r.bottom;
    b.right = v->rowHeaderWidth;
    InvalRect(&b);
}

// Lays out before invalidating. The placed row and column go to -1 because their old values belong
// to the layout just replaced.
static void relayout(SvdView *v) {
    if (!v->object) return;
    svdLayoutVisible(v->object, v);
    v->placedRow = v->placedCol = -1;
    invalContent(v);
}

// Passes half the content's width along with the new column, so 300 for a content 600 wide. A
// negative index back means no descriptor was added and nothing is redrawn.
static void columnAdded(SvdView *v, SmdVar *col, int32_t at) {
    Rect *c = winContentRect(v->object);
    int32_t i = svdAddColumnDesc(v, col, (c->right - c->left) / 2, at);
    if (i < 0) return;
    // Inside a batch the new index only stretches batchFirst..batchLast, and the scroll waits for
    // the batch's end. From the starting 0 and -1, adding column 4 gives 4..4, then column 5 gives
    // 4..5.
    if (v->closeMark) {
        if (v->batchLast < 0 || i < v->batchFirst) v->batchFirst = i;
        if (i > v->batchLast) v->batchLast = i;
        svdLayoutVisible(v->object, v);
        invalContent(v);
    } else {
        svdLayoutVisible(v->object, v);
        invalContent(v);
        svdScrollToColumn(v->object, v, i, 1);
    }
    svdCountMarkedColumns(v);
}

// A filled column takes the width its values need: their widest text and
// the margins a cell draws it within, as a new column gets.
static Boolean widenToValues(SvdView *v, int32_t i) {
    SvdVarDesc *d = v->shown[i];
    // Widths grow here and don't shrink: a need of 84 plus the margin of 10 makes 94, which widens
    // a column of 80 but leaves one of 120 alone.
    int32_t need = svdColumnWidth(v->table, d->column, nullptr) + 10;
    if (need <= d->width) return 0;
    // The width field has 16 bits, so a larger need is cut to 32767. The edges and the scroll
    // range depend on the width and are recomputed after it.
    d->width = int16_t(need > 32767 ? 32767 : need);
    svdRecomputeEdges(v);
    svdSetScrollMax(v->object, 0, 0);
    invalContent(v);
    return 1;
}

static void columnDeleted(SvdView *v, SmdVar *col) {
    int32_t i = svdColumnIndex(v, col);
    if (i >= 0) {
        SvdVarDesc *d = v->shown[i];
        // The edit state is dropped, not committed, because the cell's column is going away. A
        // current column further right moves down with its descriptor: deleting 3 turns 5 into 4.
        if (v->curCol == i) {
            v->editState = 0;
            svdDeactivateField(v);
            v->curCol = -1;
        } else if (v->curCol > i) {
            v->curCol--;
        }
        // The left edge is read and d is kept before the shift, which overwrites the deleted slot.
        // The descriptor is freed once the array no longer holds it.
        int32_t left = d->left;
        svdShiftColumnDescs(v->shown, i, v->lastShown, left);
        v->lastShown--;
        svdFreeColumnDesc(d);
        svdCountMarkedColumns(v);
        relayout(v);
        return;
    }
    // A column that isn't shown is looked for in the hidden chain. Walking the links by address
    // lets the head be unlinked like any other entry, and no new layout follows.
    for (SvdVarDesc **p = &v->hidden; *p; p = &(*p)->link)
        if ((*p)->column == col) {
            SvdVarDesc *d = *p;
            *p = d->link;
            svdFreeColumnDesc(d);
            return;
        }
}

int32_t svdTableChanged(intptr_t view, intptr_t, int32_t code, void *data) {
    SvdView *v = (SvdView *)view;
    if (!v || !v->object) return 1;
    // The quiet flag lasts for one message: the listener that meets it clears it and skips its
    // work, so the following change is handled as usual.
    if (v->quiet) {
        v->quiet = 0;
        return 1;
    }
    ViewPort port(v->object);
    // The labels are the message code plus 10, so case 11 answers code 1. Keep the same offset in
    // the comparisons inside the cases.
    switch (code + 10) {
        case 11: columnAdded(v, recOf<SmdVar>(data), -1); break;
        case 16: {
            SmdMsgVarValue *m = recOf<SmdMsgVarValue>(data);
            if (m) columnAdded(v, m->var, m->value);
            break;
        }
        case 13: columnDeleted(v, recOf<SmdVar>(data)); break;
        case 12:
        case 20: {
            SmdMsgVarValue *m = recOf<SmdMsgVarValue>(data);
            // Without a record the change isn't tied to one cell, so a pending edit is committed
            // and the whole content redrawn.
            if (!m) {
                svdCommitEdit(v, 0);
                invalContent(v);
                break;
            }
            int32_t i = svdColumnIndex(v, m->var);
            if (i < 0) break;
            // A row count that differs from the table's means the layout is stale, so it is redone
            // before the cell is located.
            if (v->rowCount != smdGetRowCount(v->table)) relayout(v);
            svdInvalCell(v, m->value, i);
            if (v->editState && v->curCol == i && v->curRow == m->value) svdReloadField(v);
            break;
        }
        case 14:
        case 24: {
            // The two codes carry different records: 14 has a record with the column inside, 24
            // has the column itself.
            SmdVar *col = code + 10 == 14 ? (recOf<SmdMsgVarRows>(data) ? recOf<SmdMsgVarRows>(data)->var : nullptr)
                                          : recOf<SmdVar>(data);
            // Rows announced before they were counted (a paste into an
            // empty table) are laid out now, with their row headers.
            if (v->rowCount != smdGetRowCount(v->table)) {
                relayout(v);
                break;
            }
            int32_t i = svdColumnIndex(v, col);
            if (i < 0) break;
            // When the column was widened the whole content is already invalid, so the single
            // column needs no more.
            if (code + 10 == 24 && widenToValues(v, i)) break;
            svdInvalColumn(v, i);
            break;
        }
        case 15: {
            SmdMsgVarType *m = recOf<SmdMsgVarType>(data);
            SvdVarDesc *d = m ? svdFindColumnDesc(v, m->var) : nullptr;
            if (!d) break;
            d->just = smdVarType(m->var) == smdCharacter ? 0 : -1;
            // Lock state 255 is kept for row state columns only; a column that changes to another
            // type falls back to 0.
            if (d->lockState == 255 && smdVarType(m->var) != smdRowState) d->lockState = 0;
            svdInvalColumn(v, svdColumnIndex(v, m->var));
            break;
        }
        case 17:
        case 19:
        case 22:
        case 23:
        case 18:
            // Added rows are announced before the table counts them.
            if (code + 10 == 17 && recOf<SmdMsgRows>(data))
                svdFitCornerCounts(v, smdGetRowCount(v->table) + recOf<SmdMsgRows>(data)->count);
            if (code + 10 == 22 && recOf<SmdPutRowRequest>(data))
                svdFitCornerCounts(v, smdGetRowCount(v->table) + recOf<SmdPutRowRequest>(data)->n);
            // For this code the edit is abandoned without a commit before the rows are laid out
            // again.
            if (code + 10 == 19) {
                v->editState = 0;
                svdDeactivateField(v);
            }
            relayout(v);
            break;
        case 21: {
            // The new order comes with the message: the table takes it after.
            SmdTable *t = v->table;
            SmdVar **order = recOf<SmdVar *>(data);
            int32_t k = 0;
            for (int32_t ti = 0; order && ti < smdGetColCount(t) && k <= v->lastShown; ++ti) {
                int32_t i = svdColumnIndex(v, order[ti]);
                // Slots below k are already in their final order. A negative index, for a column
                // not shown, is skipped by the same test.
                if (i < k) continue;
                SvdVarDesc *d = v->shown[i];
                // Moves the descriptor to slot k and slides those between up by one. With A B C
                // shown and the order C A B, C moves from 2 to 0, and A and B then already stand
                // right.
                for (int32_t j = i; j > k; --j) v->shown[j] = v->shown[j - 1];
                v->shown[k++] = d;
            }
            svdRecomputeEdges(v);
            svdCountMarkedColumns(v);
            relayout(v);
            break;
        }
        default: break;
    }
    return 1;
}

int32_t svdAttributesChanged(intptr_t view, intptr_t, int32_t code, void *data) {
    SvdView *v = (SvdView *)view;
    if (!v || !v->object) return 1;
    if (v->quiet) {
        v->quiet = 0;
        return 1;
    }
    ViewPort port(v->object);
    if (code + 30 == 35) {
        SmdMsgVarValue *m = recOf<SmdMsgVarValue>(data);
        // The table's own lock is announced before it is set.
        bool tableLocked = m && !m->var ? m->value != 0 : smdIsLocked(v->table);
        for (int32_t i = 0; i <= v->lastShown; ++i) {
            SvdVarDesc *d = v->shown[i];
            if (m && m->var && d->column != m->var) continue;
            d->lockState = svdColumnLockState(d->column, tableLocked);
            // An edit can't stay open in a column that has just become locked, so it is ended
            // here.
            if (d->lockState && v->curCol == i && v->curRow >= 0) svdEndEdit(v);
        }
    }
    invalContent(v);
    return 1;
}

int32_t svdBatchListener(intptr_t view, intptr_t window, int32_t code, void *data) {
    SvdView *v = (SvdView *)view;
    if (!v) return 1;
    switch (code) {
        // Codes 104 and 105 are questions whose answer the sender uses. They are handled before
        // the quiet test, so they don't use up the flag.
        case 104: {
            int32_t *mode = recOf<int32_t>(data);
            return svdMayClose((WinObject *)window, v, mode ? *mode : 0);
        }
        case 105: return svdCommitEdit(v, 0) ? 1 : 0;
        default: break;
    }
    if (v->quiet) {
        v->quiet = 0;
        return 1;
    }
    ViewPort port(v->object);
    switch (code + 50) {
        case 53:
            v->closeMark = 3;
            v->batchFirst = 0;
            v->batchLast = -1;
            break;
        case 54:
            v->closeMark = 0;
            // Scrolls once, to the leftmost column added. A batchLast still at -1 means the batch
            // added none and the view stays put.
            if (v->batchLast >= 0 && v->object) svdScrollToColumn(v->object, v, v->batchFirst, 1);
            break;
        case 55: {
            SmdVar *col = recOf<SmdVar>(data);
            SvdVarDesc *d = svdFindColumnDesc(v, col);
            if (!d) SysBeep(1);
            else d->click = smdVarIsCoded(col) ? svdCodedCellClick : nullptr;
            break;
        }
        case 56: svdClearUndo(v); break;
        default: break;
    }
    return 1;
}

// The words are the new states and are compared with those the table holds, so this must run
// before the table stores them; afterwards no row would differ and nothing would be redrawn.
int32_t svdRowStatesChanged(intptr_t object, const int32_t *rows, const uint16_t *words, int32_t count) {
    WinObject *o = (WinObject *)object;
    SvdView *v = svdViewOf(o);
    if (!v) return 1;
    if (v->quiet) {
        v->quiet = 0;
        return 1;
    }
    if (count < 0) return 1;
    ViewPort port(o);
    uint16_t *states = smdGetRowStates(v->table);
    uint16_t marks = 0;
    for (int32_t k = 0; k < count; ++k) marks = uint16_t(marks | words[k]);
    svdFitRowMarks(o, v, marks);
    Boolean selChanged = 0;
    for (int32_t k = 0; k < count; ++k) {
        int32_t r = rows[k];
        if (!states || r < 0 || r >= smdGetRowCount(v->table) || states[r] == words[k]) continue;
        // The exclusive or leaves the bits that differ, so a change of other marks alone doesn't
        // count as a selection change.
        if ((states[r] ^ words[k]) & rsSelected) selChanged = 1;
        if (r >= v->firstRow && r <= v->lastRow) {
            Rect cell;
            svdCellRect(&cell, v, nullptr, r);
            InvalRect(&cell);
        }
    }
    if (selChanged && winBoxButtonCount(o) == 0) svdInvalSelectionCount(v);
    if (selChanged && v->editState) svdEndEdit(v);
    return 1;
}
