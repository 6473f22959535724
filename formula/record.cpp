// Formula records: life cycle, referenced columns and counters, and the
// listeners that turn table changes into evaluation requests.
#include "formula/record.h"
#include "formula/calc.h"
#include "formula/services.h"
#include "table/smdedit.h"
#include "table/smdfile.h"
#include "table/smdlisten.h"
#include "shell/winobj.h"
#include "foundation/tbutil.h"
#include "kit/control.h"
#include "kit/dialog.h"
#include "kit/window.h"
#include <cstring>

// Builds formula records, ties them to a table and column, and turns table messages into row
// ranges for exprQueueRows. exprNew makes the record and its table listeners, then exprAttach
// gives it nodes, a compressed blob and its place on the column. The refColumns handle holds an
// entry per table column with a reference count and a listener, which lives while the count is
// above zero. Those counts decide how wide a range a change queues. exprDispose takes the ties
// down again, and some listeners call it, so a record may be gone when a message returns.
static ExprColRef *refEntries(ExprRecord *rec, int32_t *n) {
    *n = rec->refColumns ? (int32_t)(GetHandleSize(rec->refColumns) / (int32_t)sizeof(ExprColRef)) : 0;
    return rec->refColumns ? (ExprColRef *)*rec->refColumns : nullptr;
}

// Entries start with count 0 and no listener, in the table's column order; listeners come later,
// with the first reference to a column.
static Handle newRefList(SmdTable *t) {
    int32_t n = smdGetColCount(t);
    Handle h = NewHandleClear((Size)sizeof(ExprColRef) * n);
    if (!h) return nullptr;
    for (int32_t i = 0; i < n; i++) ((ExprColRef *)*h)[i].column = smdGetVar(t, i);
    return h;
}

// Returns null on failure with nothing left behind. A null table gives a bare record: no reference
// list and no listeners, even if a column was passed.
ExprRecord *exprNew(SmdTable *t, SmdVar *v) {
    // A table read before start-up (tests, tools) still finds the functions.
    if (frmRegisterAll()) return nullptr;
    ExprRecord *rec = (ExprRecord *)MEMNewClear((int32_t)sizeof(ExprRecord), PSTR("ExprRecord"));
    if (!rec) return nullptr;
    rec->kind = exprKindExpr;
    rec->selection = -1;
    rec->table = t;
    rec->column = v;
    if (!t) return rec;
    rec->refColumns = newRefList(t);
    if (!rec->refColumns) {
        // Only the record block exists at this point, so freeing it is enough; once listeners may
        // have been added, the failure path below goes through exprDispose instead.
        MEMFree(&rec);
        return nullptr;
    }
    if (v) rec->ownColumnListener = smdVarAddListener(v, (intptr_t)rec, exprOwnColumnListener);
    SmdListenerSpec spec = {};
    spec.entry[0] = {(intptr_t)rec, 0, exprTableOwnerListener, 0};
    spec.entry[1] = {(intptr_t)rec, 0, exprTableChangeListener, 0};
    spec.entry[2] = {(intptr_t)rec, 0, exprTableAttrListener, 0};
    rec->tableListener = smdAddListeners(t, &spec, 7);
    if (!rec->tableListener || (v && !rec->ownColumnListener)) {
        exprDispose(rec);
        return nullptr;
    }
    return rec;
}

int32_t exprAttach(ExprRecord *rec, ExprNodes nodes, uint32_t flags) {
    rec->nodes = nodes;
    if (nodes) {
        // The owner is set before the add hooks run, because node code such as exprSubscriptAdded
        // reaches the record through its node and counts nothing without one.
        exprHeaderOf(nodes)->h.owner = rec;
        exprRunAddHooks(nodes, 0, exprNodesCount(nodes));
    }
    Handle blob = nodes ? exprCompress(nodes, 0) : nullptr;
    if (rec->blob) DisposeHandle(rec->blob);
    rec->blob = blob;
    // This has to be read before smdVarSetFormula, after which the column holds this record and
    // the test could no longer tell a new formula from a replaced one.
    bool gained = rec->column && smdVarFormula(rec->column) != rec;
    if (rec->column) smdVarSetFormula(rec->table, rec->column, rec);
    // Views lock the column's cells from now on, as they do one read from a file.
    if (gained && rec->table) {
        SmdMsgVarValue m = {rec->column, 2};
        smdBroadcastRec(rec->table, 35, &m);
    }
    // The flags must be in place before exprQueueAll. With exprSkipNextQueue set, that call still
    // runs the checks but then clears the flag and returns, so a formula read from a file is
    // type-checked without being queued and its stored cell values stand.
    rec->flags |= flags;
    exprRecordMarkChanged(rec, 1);
    return exprQueueAll(rec);
}

int32_t exprSetColumnFormula(ExprRecord *rec, ExprNodes nodes) {
    int32_t r = exprAttach(rec, nodes, 0);
    if (rec->table && rec->column) smdVarSetLocked(rec->table, rec->column, 1);
    return r;
}

int32_t exprAttachLoaded(ExprRecord *rec, ExprNodes nodes) { return exprAttach(rec, nodes, exprSkipNextQueue); }

// Attaches through exprAttachLoaded, so the placeholder does not cause an evaluation. Selection
// moves from exprNew's -1, which selects nothing, to 0, the root node.
ExprRecord *exprNewEmpty(SmdTable *t, SmdVar *v, Boolean show) {
    ExprRecord *rec = exprNew(t, v);
    if (!rec) return nullptr;
    ExprNodes n = exprNewPlaceholder();
    if (!n) {
        exprDispose(rec);
        return nullptr;
    }
    exprAttachLoaded(rec, n);
    rec->selection = 0;
    if (show) calcShowWindow(rec);
    return rec;
}

uint32_t exprBlobKind(Handle blob) {
    if (!blob) return 0;
    int32_t size = (int32_t)GetHandleSize(blob);
    // Anything of 32 bytes or less, or whose first 16-bit word is not 9, counts as a plain
    // formula. The size test also guarantees that the four bytes read at offset 10 lie inside the
    // handle.
    if (size <= 32 || blkGetSwapped16(*blob) != 9) return exprKindExpr;
    return (uint32_t)blkGetSwapped32(*blob + 10);
}

static void alertUnreadable(SmdVar *v) {
    ParamText(v ? smdVarName(v) : PSTR(""), PSTR(""), PSTR(""), PSTR(""));
    // The arrow is shown so the user can answer the alert; the watch comes back because loading
    // goes on afterwards.
    utilArrowCursor();
    alertShow(2, 156, nullptr);
    utilWatchCursor();
}

// Takes over the blob: a formula's blob is disposed of here once expanded, while a blob of another
// kind is handed on to the column. Problems are reported by an alert, not by a result.
void exprLoadStored(SmdTable *t, SmdVar *v, Handle blob) {
    if (!blob) {
        alertUnreadable(v);
        return;
    }
    uint32_t kind = exprBlobKind(blob);
    if (kind != exprKindExpr) {
        // Not a formula: the column keeps the record so the file saves back whole.
        if (kind == exprKindInst) commStartFromTool(t, v, blob);
        smdVarSetFormulaBlob(t, v, blob);
        return;
    }
    ExprRecord *rec = exprNew(t, v);
    if (!rec) {
        DisposeHandle(blob);
        alertUnreadable(v);
        return;
    }
    // Three outcomes follow. The declined marker drops the record silently and is tested first, so
    // it is not attached as if it were nodes; null drops the record with an alert; real nodes are
    // attached. The blob is disposed of before the branches, so none of them has to do it.
    ExprNodes nodes = exprExpand(rec, blob);
    DisposeHandle(blob);
    if (nodes == exprDeclined()) {
        exprDispose(rec);
        return;
    }
    if (!nodes) {
        exprDispose(rec);
        alertUnreadable(v);
        return;
    }
    exprAttachLoaded(rec, nodes);
}

// Builds a fresh handle from the current nodes rather than handing out rec->blob, so edits since
// the last save are included. Null means no formula, or a conversion that gave nothing; save
// version 1 takes the old format.
Handle exprSaveForColumn(SmdVar *v) {
    ExprRecord *rec = v ? smdVarFormula(v) : nullptr;
    if (!rec || !rec->nodes) return nullptr;
    if (rec->table && smdGetSaveVersion(rec->table) == 1) return exprToOldFormat(rec->nodes, 0);
    return exprCompress(rec->nodes, 0);
}

// Returns -111 when the column has no formula record, 0 once the window has been asked for.
int32_t calcShowForColumn(SmdVar *v) {
    ExprRecord *rec = v ? smdVarFormula(v) : nullptr;
    if (!rec) return -111;
    calcShowWindow(rec);
    return 0;
}

PicHandle exprPicture(ExprRecord *rec) { return rec ? exprDrawPicture(rec, rec->nodes) : nullptr; }

uint32_t exprRecordKind(ExprRecord *rec) { return rec ? rec->kind : 0; }

// The order matters. Nodes go while refColumns and the table are still there, since their remove
// hooks work on those counts and listeners. The record leaves the queue before it is freed, so no
// queueLink is left pointing at it. Callers must not touch rec afterwards.
void exprDispose(ExprRecord *rec) {
    if (!rec) return;
    calcDisposeWindow(rec);  // the window goes with its record
    if (rec->nodes) {
        ExprNodes n = rec->nodes;
        // Cleared first, so code reached from the remove hooks finds a record without nodes
        // instead of a half-disposed array.
        rec->nodes = nullptr;
        exprNodesDispose(n);  // its remove hooks drop every reference and listener
    }
    if (rec->blob) DisposeHandle(rec->blob);
    exprParmDisposeList(rec, kCodeParm);
    exprParmDisposeList(rec, kCodeVar);
    exprQueueRemove(rec);
    if (rec->table) {
        int32_t n;
        ExprColRef *e = refEntries(rec, &n);
        // Takes off listeners that the node hooks did not already remove, before the list that
        // holds them is disposed of.
        for (int32_t i = 0; i < n; i++)
            if (e[i].listener) smdVarRemoveListener(e[i].column, e[i].listener);
        if (rec->refColumns) DisposeHandle(rec->refColumns);
        if (rec->rowStateListener) smdRemoveWindowListener(rec->table, rec->rowStateListener);
        // The column is cleared only if it still points here; another record may have taken its
        // place, and that one must stay.
        if (rec->column && smdVarFormula(rec->column) == rec) smdVarSetFormula(rec->table, rec->column, nullptr);
        if (rec->ownColumnListener) smdVarRemoveListener(rec->column, rec->ownColumnListener);
        if (rec->tableListener) smdUnlinkListeners(rec->table, rec->tableListener);
    }
    MEMFree(&rec);
}

void exprTitle(ExprRecord *rec, StringPtr buffer) {
    buffer[0] = 0;
    if (rec && rec->column) pstrCopy(smdVarName(rec->column), buffer);
}

void exprStatus(ConstStr255Param label, ExprRecord *rec) {
    Str255 s, title;
    pstrCopy(label, s);
    exprTitle(rec, title);
    pstrAppendMax(s, title, 63, 255);
    sbSetText(s);
}

ExprNode *exprRecordNodeAt(ExprRecord *rec, int32_t i) { return rec ? exprNodeAt(rec->nodes, i) : nullptr; }
ExprNode *exprRecordSelectedNode(ExprRecord *rec) { return rec ? exprNodeAt(rec->nodes, rec->selection) : nullptr; }

// Marking asks for a type check at the next exprQueueRows; with modified set, that call runs the
// correctness check on the nodes as well. Nothing is queued here.
void exprRecordMarkChanged(ExprRecord *rec, Boolean modified) {
    rec->flags |= exprNeedsTypeCheck;
    if (modified) rec->flags |= exprModified;
}

// The apply control exists only while the calculator is open.
void exprPressCalcButton(ExprRecord *rec) {
    ControlHandle c = rec ? (ControlHandle)rec->applyControl : nullptr;
    // A highlight of 255 is the Control Manager's inactive state, so a disabled button is not
    // pressed. Otherwise the button is lit, its action runs as for a click, and it is unlit.
    if (!c || (*c)->contrlHilite == 255) return;
    HiliteControl(c, 10);
    if (ControlActionProcPtr a = GetCtlAction(c)) a(c, 10);
    HiliteControl(c, 0);
}

// ---- referenced columns and counters

int32_t exprColumnRefEntries(ExprRecord *rec) {
    int32_t n;
    refEntries(rec, &n);
    return n;
}

int32_t exprColumnRefIndex(ExprRecord *rec, SmdVar *column) {
    int32_t n;
    ExprColRef *e = rec ? refEntries(rec, &n) : nullptr;
    // Without a record n is never set, so e is tested before n is read.
    for (int32_t i = 0; e && i < n; i++)
        if (e[i].column == column) return i;
    return -1;
}

// The result points into a relocatable handle and is good only until memory can move; look the
// entry up again after a call that may allocate.
ExprColRef *exprColumnRefFind(ExprRecord *rec, SmdVar *column) {
    int32_t i = exprColumnRefIndex(rec, column);
    return i < 0 ? nullptr : (ExprColRef *)*rec->refColumns + i;
}

void exprColumnRefGet(ExprRecord *rec, int32_t i, ExprColRef *out) {
    // The output is zeroed first, so a null record or an index out of range reads as an empty
    // entry. exprColumnRefCountAt relies on this to return 0.
    memset(out, 0, sizeof *out);
    if (rec && i >= 0 && i < exprColumnRefEntries(rec)) *out = ((ExprColRef *)*rec->refColumns)[i];
}

void exprColumnRefPut(ExprRecord *rec, int32_t i, const ExprColRef *entry) {
    if (rec && i >= 0 && i < exprColumnRefEntries(rec)) ((ExprColRef *)*rec->refColumns)[i] = *entry;
}

// The first reference to a column installs its listener, and further ones only raise the count. A
// column that is not in the list is ignored.
void exprColumnRefAdd(ExprRecord *rec, SmdVar *column, int32_t n) {
    ExprColRef *e = exprColumnRefFind(rec, column);
    if (!e) return;
    if (e->count == 0 && !e->listener) {
        // The listener is given the record's own column, not the record: exprColumnListener looks
        // the record up again from it on each message and gives up if the column no longer has
        // one.
        HandlerRec *h = smdVarAddListener(column, (intptr_t)rec->column, exprColumnListener);
        // Adding a listener may move the handle's block, so the entry is found afresh before it is
        // written.
        e = exprColumnRefFind(rec, column);
        e->listener = h;
    }
    e->count = (int16_t)(e->count + n);
}

// The count does not go below zero: dropping 3 from a count of 2 gives -1, which is set to 0, and
// the listener is removed.
void exprColumnRefDrop(ExprRecord *rec, SmdVar *column, int32_t n) {
    ExprColRef *e = exprColumnRefFind(rec, column);
    if (!e) return;
    e->count = (int16_t)(e->count - n);
    if (e->count >= 1) return;
    e->count = 0;
    if (e->listener) smdVarRemoveListener(column, e->listener);
    e->listener = nullptr;
}

int32_t exprColumnRefCount(ExprRecord *rec, SmdVar *column) {
    ExprColRef *e = exprColumnRefFind(rec, column);
    return e ? e->count : 0;
}

int32_t exprColumnRefCountAt(ExprRecord *rec, int32_t i) {
    ExprColRef e;
    exprColumnRefGet(rec, i, &e);
    return e.count;
}

// One window listener serves all row-state references of the record, added with the first and
// removed by exprRowStateRefDrop with the last. Without a table nothing is counted.
void exprRowStateRefAdd(ExprRecord *rec, int32_t n) {
    if (!rec->table) return;
    if (rec->rowStateRefs <= 0 && n > 0 && !rec->rowStateListener)
        rec->rowStateListener = smdAddWindowListener(rec->table, (intptr_t)rec, exprRowStateListener);
    rec->rowStateRefs = (int16_t)(rec->rowStateRefs + n);
}

void exprRowStateRefDrop(ExprRecord *rec, int32_t n) {
    if (!rec->table) return;
    rec->rowStateRefs = (int16_t)(rec->rowStateRefs - n);
    if (rec->rowStateRefs >= 1) return;
    rec->rowStateRefs = 0;
    if (rec->rowStateListener) smdRemoveWindowListener(rec->table, rec->rowStateListener);
    rec->rowStateListener = nullptr;
}

void exprSubscriptAdded(ExprNode *node, int32_t n) {
    ExprRecord *rec = exprNodeOwner(node);
    if (!rec) return;
    // A subscripted reference can read a row other than the one being evaluated, so these counts
    // make queueChanged and exprRowStateListener queue the whole table. The record's own column is
    // left out because queueChanged has a separate rule for it.
    if (exprNodeCode(node) == kCodeColumn && exprColumnOfNode(node) != rec->column)
        rec->crossRowCount = (int16_t)(rec->crossRowCount + n);
    else if (exprNodeCode(node) == kCodeRow) rec->subscriptedRowStateRefs = (int16_t)(rec->subscriptedRowStateRefs + n);
}

// ---- listeners

static void *msgRecord(void *data) { return data ? *(void **)data : nullptr; }

static int32_t rows(ExprRecord *rec) { return rec->table ? smdGetRowCount(rec->table) : 0; }

// Code 2 stores the formula: the record keeps one handle and the column gets a duplicate, so each
// can dispose of its own. It returns 0 if there is no formula to save or the copy fails. Code 3
// frees the record, which is not used again after that.
int32_t exprTableOwnerListener(intptr_t arg, intptr_t, int32_t code, void *) {
    ExprRecord *rec = (ExprRecord *)arg;
    if (code == 2) {
        Handle blob = exprSaveForColumn(rec->column);
        if (!blob) return 0;
        if (rec->blob) DisposeHandle(rec->blob);
        rec->blob = blob;
        Handle copy = blob;
        if (HandToHand(&copy) != noErr) return 0;
        smdVarSetFormulaBlob(rec->table, rec->column, copy);
        return 1;
    }
    if (code == 3) exprDispose(rec);
    if (code == 4) exprRowsReordered(rec);  // sorted in place
    return 1;
}

// A formula whose nodes read just their own row gives the same values after a sort, so it needs no
// new evaluation. One node with a listed code, or a column or row-state node with a child, which
// is its subscript, is enough to answer 1.
Boolean exprDependsOnRowOrder(ExprRecord *rec) {
    int32_t n = rec && rec->nodes ? exprNodesCount(rec->nodes) : 0;
    for (int32_t i = 0; i < n; i++) {
        ExprNode *node = exprNodeAt(rec->nodes, i);
        uint32_t code = node->descriptor->code;
        if (code == frmCode("i   ") || code == frmCode("coun") || code == kCodeVar || code == kCodeAssign) return 1;
        if ((code == kCodeColumn || code == kCodeRow) && exprNodeFirstChild(node)) return 1;
    }
    return 0;
}

void exprRowsReordered(ExprRecord *rec) {
    if (!exprDependsOnRowOrder(rec)) return;  // its values moved with their rows
    // A leftover skip flag would make exprQueueRows swallow this request, and the old values would
    // stay beside rows that have moved.
    rec->flags &= ~exprSkipNextQueue;
    if (!(rec->flags & exprTypeCheckFailed)) exprQueueRows(rec, 0, rows(rec));
}

// A new referenced-column list in the table's new column order.
static int32_t reorderRefs(ExprRecord *rec, SmdVar **order) {
    int32_t n = smdGetColCount(rec->table);
    Handle h = NewHandleClear((Size)sizeof(ExprColRef) * n);
    // On failure the old list is left as it was, and the caller passes the 0 on.
    if (!h) return 0;
    for (int32_t i = 0; i < n; i++) {
        ExprColRef *old = exprColumnRefFind(rec, order[i]);
        ExprColRef e = {order[i], 0, nullptr};
        // Known columns carry their count and listener to the new position; a column without an
        // old entry starts at zero.
        if (old) e = *old;
        ((ExprColRef *)*h)[i] = e;
    }
    DisposeHandle(rec->refColumns);
    rec->refColumns = h;
    return 1;
}

static void appendRef(ExprRecord *rec, SmdVar *v) {
    // A column already listed is not added twice, since a second entry would split its count.
    if (!v || exprColumnRefIndex(rec, v) >= 0) return;
    ExprColRef e = {v, 0, nullptr};
    PtrAndHand(&e, rec->refColumns, (int32_t)sizeof e);
}

static void removeRef(ExprRecord *rec, SmdVar *v) {
    int32_t i = exprColumnRefIndex(rec, v);
    if (i < 0) return;
    ExprColRef *e = (ExprColRef *)*rec->refColumns + i;
    // The listener must go before the entry is cut out, as the entry holds the only pointer to it
    // used here. Munger then replaces the entry's bytes with nothing, closing the gap.
    if (e->listener) smdVarRemoveListener(v, e->listener);
    Munger(rec->refColumns, i * (int32_t)sizeof(ExprColRef), nullptr, (int32_t)sizeof(ExprColRef), "", 0);
}

int32_t exprTableChangeListener(intptr_t arg, intptr_t, int32_t code, void *data) {
    ExprRecord *rec = (ExprRecord *)arg;
    switch (code) {
        case 1: appendRef(rec, (SmdVar *)msgRecord(data)); break;
        case 6: {
            SmdMsgVarValue *m = (SmdMsgVarValue *)msgRecord(data);
            if (m) appendRef(rec, m->var);
            break;
        }
        case 3: {
            SmdVar *v = (SmdVar *)msgRecord(data);
            // Losing its own column ends the record, so the function returns at once; going on
            // would use freed memory.
            if (v == rec->column) {
                exprDispose(rec);
                return 1;
            }
            removeRef(rec, v);
            break;
        }
        case 5: {
            SmdMsgVarType *m = (SmdMsgVarType *)msgRecord(data);
            // A new type for the own column calls for a new type check. The button press has an
            // effect only with the calculator open; otherwise the flag waits for the next request.
            if (m && m->var == rec->column) {
                exprRecordMarkChanged(rec, 0);
                exprPressCalcButton(rec);
            }
            break;
        }
        case 7: {
            SmdMsgRows *m = (SmdMsgRows *)msgRecord(data);
            if (!m || (rec->flags & exprTypeCheckFailed)) break;
            int32_t old = rows(rec);
            // The row count is taken as the count before the insertion. With 10 rows, 3 added at
            // row 10 queue just 10 to 13, unless wholeTableCount shows that earlier rows are
            // affected too; 3 added at row 4 queue 0 to 13.
            if (rec->wholeTableCount == 0 && m->first >= old) exprQueueRows(rec, m->first, m->first + m->count);
            else exprQueueRows(rec, 0, old + m->count);
            break;
        }
        case 8:
        case 9:
            if (!(rec->flags & exprTypeCheckFailed)) exprQueueRows(rec, 0, rows(rec));
            break;
        case 11:
            // Returning 0 reports that the list could not be rebuilt in the new column order.
            if (!reorderRefs(rec, (SmdVar **)msgRecord(data))) return 0;
            break;
        case 13: exprRowsReordered(rec); break;  // rows moved
        case 12: {
            SmdPutRowRequest *m = (SmdPutRowRequest *)msgRecord(data);
            if (m && !(rec->flags & exprTypeCheckFailed)) exprQueueRows(rec, m->first, m->first + m->n);
            break;
        }
        default: break;
    }
    return 1;
}

int32_t exprTableAttrListener(intptr_t arg, intptr_t, int32_t code, void *data) {
    ExprRecord *rec = (ExprRecord *)arg;
    SmdMsgVarValue *m = (SmdMsgVarValue *)msgRecord(data);
    // Only a formula whose root gives text is evaluated again for this message about its own
    // column.
    if (code == 3 && m && m->var == rec->column) {
        ExprNode *root = exprNodeAt(rec->nodes, 0);
        if (root && root->resultType == exprTypeCharacter) exprQueueAll(rec);
    }
    return 1;
}

// Here the second argument is the record itself, unlike exprColumnListener, which receives a
// column.
int32_t exprOwnColumnListener(intptr_t column, intptr_t arg, int32_t code, void *) {
    ExprRecord *rec = (ExprRecord *)arg;
    // The calculator's window object; its Window-menu entry follows when the
    // calculator itself is built.
    if (code == 2 && rec->window) SetWTitle(((WinObject *)rec->window)->window, smdVarName((SmdVar *)column));
    return 1;
}

// Rows to queue when a referenced column's rows first..end-1 changed.
static void queueChanged(ExprRecord *rec, SmdVar *changed, int32_t first, int32_t end) {
    if (rec->flags & exprTypeCheckFailed) return;
    // A change in another column affects the same rows here, unless a subscript reads across rows;
    // then every row is queued.
    if (changed != rec->column) {
        if (rec->crossRowCount > 0) exprQueueRows(rec, 0, rows(rec));
        else exprQueueRows(rec, first, end);
        return;
    }
    int32_t n = rows(rec);
    // A change in the record's own column can matter to later rows only. With 10 rows, a change at
    // row 3 queues 4 to 10, and one at row 9, the last, queues nothing.
    if (first + 1 >= n) return;
    // A pending range from first to the end already covers first + 1 onward, so another request
    // would widen nothing.
    if (rec->queued && rec->firstPending == first && rec->endPending == n) return;
    exprQueueRows(rec, first + 1, n);
}

static int32_t columnDeleted(ExprRecord *rec, SmdVar *changed) {
    // The flag comes from mayDelete, which asks the user beforehand. Without it the formula goes
    // with the column; with it the references become null and the formula stays. It is cleared at
    // once, so it covers one deletion.
    if (!(rec->flags & exprKeepOnColumnDelete)) {
        exprDispose(rec);
        return 1;
    }
    rec->flags &= ~exprKeepOnColumnDelete;
    exprReplaceColumnRefs(rec, changed, nullptr);
    calcRedraw(rec);
    return 1;
}

// Item 2 answers 0 to refuse, item 3 allows the deletion but keeps this formula, and any other
// item allows it and lets columnDeleted dispose of the record.
static int32_t mayDelete(ExprRecord *rec, SmdVar *changed) {
    ParamText(smdVarName(rec->column), smdVarName(changed), PSTR(""), PSTR(""));
    int16_t item = alertShow(2, 130, nullptr);
    if (item == 2) return 0;
    if (item == 3) rec->flags |= exprKeepOnColumnDelete;
    return 1;
}

int32_t exprColumnListener(intptr_t column, intptr_t ownColumn, int32_t code, void *data) {
    SmdVar *changed = (SmdVar *)column;
    // The record is looked up through its own column, so a message that comes after the formula
    // has left that column finds null and returns 0.
    ExprRecord *rec = ownColumn ? smdVarFormula((SmdVar *)ownColumn) : nullptr;
    if (!rec) return 0;
    bool other = changed != rec->column;
    switch (code) {
        case 2: calcRedraw(rec); return 1;
        case 3: return other ? columnDeleted(rec, changed) : 1;
        case 4: {
            SmdMsgVarRows *m = (SmdMsgVarRows *)msgRecord(data);
            if (m) queueChanged(rec, changed, m->first, m->end);
            return 1;
        }
        case 10: {
            SmdMsgVarValue *m = (SmdMsgVarValue *)msgRecord(data);
            // This message names a single row, so row 6 becomes the range 6 to 7, with the end
            // excluded.
            if (m) queueChanged(rec, changed, m->value, m->value + 1);
            return 1;
        }
        case 5: {
            SmdMsgVarType *m = (SmdMsgVarType *)msgRecord(data);
            exprNoteColumnChange(changed, m ? m->newType : 0);
            exprReplaceColumnRefs(rec, changed, changed);
            calcRedraw(rec);
            if (other) {
                // Set before the press, so the next exprQueueRows for this record checks the types
                // but queues nothing, and a mere type change in another column does not
                // recalculate the values.
                rec->flags |= exprSkipNextQueue;
                exprPressCalcButton(rec);
            }
            return 1;
        }
        case 102: return other ? mayDelete(rec, changed) : 1;
        default: return 1;
    }
}

int32_t exprRowStateListener(intptr_t arg, const int32_t *rowList, const uint16_t *, int32_t count) {
    ExprRecord *rec = (ExprRecord *)arg;
    if (count < 0) return 1;
    // A missing list stands for all rows and is tested before the zero count, so a null list with
    // count 0 still queues the table.
    if (rec->subscriptedRowStateRefs > 0 || !rowList) {
        exprQueueRows(rec, 0, rows(rec));
        return 1;
    }
    if (count == 0) return 1;
    // The list need not be sorted, and the queue holds one range, so the lowest and highest rows
    // are used: 7, 2, 5 queues 2 to 8, including rows not listed.
    int32_t lo = rowList[0], hi = rowList[0];
    for (int32_t i = 1; i < count; i++) {
        if (rowList[i] < lo) lo = rowList[i];
        if (rowList[i] > hi) hi = rowList[i];
    }
    exprQueueRows(rec, lo, hi + 1);
    return 1;
}

SmdVar *exprColumnOfNode(ExprNode *node) {
    if (exprNodeCode(node) != kCodeColumn) return nullptr;
    uint8_t *p = exprNodePayload(node);
    SmdVar *v;
    // The payload is a byte pointer that may not be aligned for a pointer read, so the column
    // pointer is copied out.
    memcpy(&v, p, sizeof v);
    return v;
}
