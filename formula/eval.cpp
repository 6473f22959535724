// The evaluation driver and the idle job that drains the evaluation queue.
#include "formula/eval.h"
#include "formula/check.h"
#include "formula/services.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "shell/appstate.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdretype.h"
#include "foundation/alerts.h"
#include "kit/dialog.h"
#include "kit/sound.h"
#include <cstring>

// Evaluates formulas row by row and writes the results into their columns. exprEvalQueued takes
// the record at the head of the queue, puts it back if an input column's formula is still queued,
// and otherwise prepares the nodes, evaluates the pending rows, finishes the nodes and announces
// the change. Preparation must come before the first row, because it resets the constant flags
// that exprEvalNode relies on. Numeric formulas run through a built program where there is one;
// other formulas, and rows the program hands back, walk the tree. During a walk gCurrent names the
// active array, so lookups of children, arguments and payloads find its header directly.
static ExprNodes gCurrent;
static double gDeltaStep = 1e-6;
static ExprAutoEvalProc gAutoEval;
static Boolean gEditInProgress, gBroadcastPending, gForceEval;
// Set only while exprEvalQueued announces a column, and null otherwise, so code reached by the
// announcement can ask which record caused it.
static ExprRecord *gAnnouncing;

ExprRecord *exprAnnouncingRecord(void) { return gAnnouncing; }

double *exprDeltaStepAddr(void) { return &gDeltaStep; }
void exprSetAutoEvalProc(ExprAutoEvalProc proc) { gAutoEval = proc; }
void exprSetEditInProgress(Boolean on) { gEditInProgress = on; }
// Remembers a request made during an edit; the next evaluated record that has a table sends the
// broadcast and clears the flag.
void exprNoteQueueRequest(void) {
    if (gEditInProgress) gBroadcastPending = 1;
}

double exprMissing(void) { return numMissingValue(); }

// ---- values

OSErr exprValueCopy(const ExprValue *source, ExprValue *destination) { return exprCopyTypedValue(source, destination); }

ExprValue exprNodeValue(ExprNode *node) {
    ExprValue v;
    v.type = node->resultType;
    v.value = node->value;
    return v;
}

OSErr exprNodeTakeValue(ExprNode *node, const ExprValue *value) {
    ExprValue v = exprNodeValue(node);
    // The members of the value share storage, so a number's bits would look like a text handle.
    // Clearing text gives the copy a destination without a stray handle.
    if (v.type != exprTypeCharacter) v.value.text = nullptr;
    OSErr e = exprValueCopy(value, &v);
    if (e) {
        // On failure the text is released and the node's pointer cleared, so the node does not
        // keep a handle that is already freed.
        if (v.type == exprTypeCharacter && v.value.text) DisposeHandle(v.value.text);
        node->value.text = nullptr;
        return e;
    }
    node->resultType = v.type;
    node->value = v.value;
    return noErr;
}

OSErr exprNodeTakeNode(ExprNode *node, ExprNode *from) {
    if (!from) return paramErr;
    ExprValue v = exprNodeValue(from);
    return exprNodeTakeValue(node, &v);
}

void exprNodeClearValue(ExprNode *node) {
    switch (node->resultType) {
        case exprTypeCharacter:
            if (node->value.text) DisposeHandle(node->value.text);
            node->value.text = nullptr;
            break;
        case exprTypeRowState: memset(&node->value, 0, sizeof node->value); break;
        default: node->value.d = numMissingValue(); break;
    }
}

void exprNodeSetMissing(ExprNode *node) {
    exprNodeClearValue(node);
    // With the constant flag set, exprEvalNode returns early and leaves the missing value in place
    // for the following rows.
    node->flags |= exprNodeConstant;
}

void exprNodeSetNumber(ExprNode *node, double x) { node->value.d = numIsMissing(x) ? numMissingValue() : x; }

void exprNodeSetState(ExprNode *node, uint16_t state) {
    memset(&node->value, 0, sizeof node->value);
    node->value.state = state;
}

// Reuses the node's handle when it has one, so the value must already be a text handle or null. A
// failed allocation or resize returns before any character is copied.
OSErr exprNodeSetText(ExprNode *node, const void *chars, int32_t length) {
    if (length < 0) length = 0;
    Handle h = node->value.text;
    if (!h) {
        h = NewHandle(length);
        if (!h) return memFullErr;
        node->value.text = h;
    } else {
        SetHandleSize(h, length);
        if (OSErr e = MemError()) return e;
    }
    if (length) memcpy(*h, chars, (size_t)length);
    return noErr;
}

Boolean exprNodeIsTrue(ExprNode *node) {
    // A missing number counts as false, and so does any text or row state.
    return node && node->resultType == exprTypeNumeric && !numIsMissing(node->value.d) && node->value.d != 0;
}

// The array being evaluated holds every node a pass visits: its header is
// found by address instead of by stepping back through the array.
static inline ExprNodesHeader *headerOf(ExprNode *node, int32_t *index) {
    // A node outside the current array falls through to the slower search below, so the lookups
    // also work for arrays that are not being evaluated.
    if (gCurrent && node) {
        ExprNodesHeader *h = exprHeaderOf(gCurrent);
        // The header occupies one node-sized slot, so node 0 is the slot after it.
        ExprNode *first = &h->asNode + 1;
        if (node >= first && node < first + h->h.count) {
            *index = (int32_t)(node - first);
            return h;
        }
    }
    return exprNodeHeader(node, index);
}

// The node after node i when it is one level deeper; i becomes its index.
static inline ExprNode *firstChild(ExprNodesHeader *h, ExprNode *node, int32_t *i) {
    if (!h || *i + 1 >= h->h.count || node[1].depth != node->depth + 1) return nullptr;
    ++*i;
    return node + 1;
}

static inline ExprNode *nextSibling(ExprNodesHeader *h, ExprNode *node, int32_t *i) {
    ExprNode *first = &h->asNode + 1;
    int16_t d = node->depth;
    // Nodes are stored parent first, so deeper nodes on the way are descendants and are passed
    // over, while a shallower one ends the parent's list. With depths 0, 1, 2, 2, 1 the sibling of
    // node 1 is node 4.
    for (int32_t j = *i + 1; j < h->h.count; j++) {
        ExprNode *n = first + j;
        if (n->depth < d) return nullptr;
        if (n->depth == d) {
            *i = j;
            return n;
        }
    }
    return nullptr;
}

ExprNode *exprEvalFirstChild(ExprNode *node) {
    int32_t i;
    ExprNodesHeader *h = headerOf(node, &i);
    return firstChild(h, node, &i);
}

ExprNode *exprEvalNextSibling(ExprNode *node) {
    int32_t i;
    ExprNodesHeader *h = headerOf(node, &i);
    return h ? nextSibling(h, node, &i) : nullptr;
}

ExprRecord *exprEvalFormula(ExprNode *node) {
    int32_t i;
    ExprNodesHeader *h = headerOf(node, &i);
    return h ? h->h.owner : nullptr;
}

uint8_t *exprEvalPayload(ExprNode *node) {
    int32_t i;
    ExprNodesHeader *h = headerOf(node, &i);
    if (!h || !h->h.payload) return nullptr;
    // The pointer leads into a handle's block and must not be kept across a resize of that handle.
    return (uint8_t *)*h->h.payload + node->payloadOffset;
}

// k counts from 0; null comes back when the node has fewer arguments.
ExprNode *exprNodeArg(ExprNode *node, int32_t k) {
    int32_t i;
    ExprNodesHeader *h = headerOf(node, &i);
    ExprNode *c = firstChild(h, node, &i);
    while (c && k-- > 0) c = nextSibling(h, c, &i);
    return c;
}

// ---- the protocol

static uint32_t codeOf(ExprNode *n) { return n->descriptor->code; }

int32_t exprPrepareAll(ExprNode *root) {
    if (!root) return paramErr;
    int32_t n = exprNodeSubtreeSize(root);
    ExprNode *node = root;
    for (int32_t k = 0; k < n; k++, node = exprNodeNext(node)) {
        node->flags &= exprNodeConstant;
        uint32_t c = codeOf(node);
        bool children = k + 1 < n && exprNodeNext(node)->depth > node->depth;
        if (children || c == kCodeMissing || c == kCodeParm || c == kCodeVar) {
            // Only leaves such as literals may start out constant. A parent's flag is left from an
            // earlier run and is earned again in exprEvalNode, and a parameter or variable may
            // have changed since.
            node->flags &= ~exprNodeConstant;
            // The text is emptied but its handle kept, so the next result can reuse it.
            if (node->resultType == exprTypeCharacter && node->value.text) SetHandleSize(node->value.text, 0);
        }
        if (FrmStepProc p = node->descriptor->h.frmPrepare)
            if (int32_t e = p(node)) return e;
    }
    return 0;
}

int32_t exprEvalNode(ExprNode *node) {
    if (!node) return paramErr;
    if (node->flags & exprNodeConstant) return 0;
    FrmStepProc eval = node->descriptor->h.frmEvaluate;
    // These functions evaluate their arguments themselves, so the loop below must not do it for
    // them.
    if (node->descriptor->flags & frmOwnArguments) return eval ? eval(node) : paramErr;
    bool any = false, allConstant = true;
    int32_t i;
    ExprNodesHeader *h = headerOf(node, &i);
    for (ExprNode *c = firstChild(h, node, &i); c; c = nextSibling(h, c, &i)) {
        any = true;
        if (int32_t e = exprEvalNode(c)) return e;
        if (!(c->flags & exprNodeConstant)) allConstant = false;
    }
    if (!eval) return paramErr;
    int32_t e = eval(node);
    // A node whose arguments are all constant is computed once: in x + 2 * 3 the product is
    // evaluated for the first row and skipped afterwards. The test of any keeps a leaf such as a
    // column reference from being frozen at its first row.
    if (e == 0 && any && allConstant) node->flags |= exprNodeConstant;
    return e;
}

int32_t exprEvalAtRow(ExprNode *node, int32_t row) {
    if (!node) return paramErr;
    // The previous array is put back at the end, so evaluating another formula from within this
    // one does not lose the outer array.
    ExprNodes saved = gCurrent;
    ExprNodes nodes = exprNodeArray(node);
    if (!nodes) return paramErr;
    gCurrent = nodes;
    if (ExprRecord *rec = exprHeaderOf(nodes)->h.owner) rec->currentRow = row;
    int32_t e = exprEvalNode(node);
    gCurrent = saved;
    return e;
}

int32_t exprFinishAll(ExprNode *root) {
    if (!root) return paramErr;
    int32_t n = exprNodeSubtreeSize(root);
    ExprNode *node = root;
    for (int32_t k = 0; k < n; k++, node = exprNodeNext(node))
        if (FrmStepProc p = node->descriptor->h.frmFinish)
            if (int32_t e = p(node)) return e;
    return 0;
}

ExprNodes exprCurrentNodes(ExprNode *node, int32_t *index) {
    // Without an index pointer the current array is returned unchecked. With one, the node must
    // lie inside that array; otherwise the result is null and the index -1.
    if (!index) return gCurrent;
    *index = -1;
    if (!gCurrent || !node) return nullptr;
    ExprNodesHeader *h = exprHeaderOf(gCurrent);
    ExprNode *first = exprNodeAtPtr(h, 0);
    if (node < first || node >= first + h->h.count) return nullptr;
    *index = (int32_t)(node - first);
    return gCurrent;
}

// ---- the queue's idle job

Boolean exprWaitForInputs(ExprRecord *rec) {
    if (!rec || !rec->table) return 0;
    int32_t n = exprColumnRefEntries(rec);
    for (int32_t i = 0; i < n; i++) {
        ExprColRef e;
        exprColumnRefGet(rec, i, &e);
        if (e.count <= 0 || !e.column) continue;
        ExprRecord *other = smdVarFormula(e.column);
        if (other && other != rec && exprRecordKind(other) == exprKindExpr && other->queued) {
            // The record was taken off the queue just before, so it goes back with the same
            // pending rows, and the caller must not evaluate it now.
            exprQueueRows(rec, rec->firstPending, rec->endPending);
            return 1;
        }
    }
    return 0;
}

static Boolean autoEvalOn(void) { return gForceEval || !gAutoEval || gAutoEval(); }

// The root's value as a cell of the column: a double, a Pascal string (cut
// at 255 characters) or a row-state word.
enum { kAlertTextCut = 194, kMaxCellWidth = 256 };

// A text longer than its character column's cells widens the column, up to
// the longest cell; true when it is longer still and must be cut.
static bool fitTextCell(ExprRecord *rec, int32_t len) {
    SmdVar *col = rec->column;
    int32_t need = len + 1 < kMaxCellWidth ? len + 1 : kMaxCellWidth;
    if (smdVarType(col) == smdCharacter && smdVarWidth(col) < need &&
        smdVarSetCellWidth(rec->table, col, need, nullptr)) {
        // The format's high part follows the new width and its low byte is kept. A text of 20
        // characters needs 21 bytes with its length byte, so the high part becomes 20.
        int32_t format = smdVarFormat(col);
        smdVarSetFormat(col, ((need - 1) << 8) | (format & 0xFF));
    }
    return len > kMaxCellWidth - 1;
}

static void storeCell(ExprRecord *rec, int32_t row, uint32_t type, const ExprValue *v, bool *cut) {
    uint8_t buf[256];
    // A row state fills only two bytes, so the rest of the first eight is cleared beforehand.
    memset(buf, 0, 8);
    if (type == exprTypeCharacter) {
        Handle h = v->value.text;
        int32_t len = h ? (int32_t)GetHandleSize(h) : 0;
        if (fitTextCell(rec, len)) *cut = true;
        if (len > 255) len = 255;
        buf[0] = (uint8_t)len;
        if (len) memcpy(buf + 1, *h, (size_t)len);
    } else if (type == exprTypeRowState) {
        memcpy(buf, &v->value.state, 2);
    } else {
        memcpy(buf, &v->value.d, 8);
    }
    smdVarSetValue(rec->table, rec->column, row, buf);
}

// A row the program hands back is evaluated by the tree.
static int32_t runRange(ExprRecord *rec, const ExprProgram *prog, int32_t first, int32_t end) {
    for (int32_t row = first; row < end; row++) {
        ExprValue v = {exprTypeNumeric, {}};
        if (exprProgramRow(prog, rec, row, &v.value.d)) {
            ExprNode *root = exprRecordNodeAt(rec, 0);
            if (int32_t status = exprEvalAtRow(root, row)) return status;
            v = exprNodeValue(root);
        }
        // Passing null for cut is allowed because only the character branch writes through it.
        storeCell(rec, row, exprTypeNumeric, &v, nullptr);
    }
    return 0;
}

static int32_t evalRange(ExprRecord *rec, ExprNode *root, int32_t first, int32_t end) {
    if (first < end && root->resultType == exprTypeNumeric) {
        ExprNodes saved = gCurrent;
        // The build looks nodes up too, so it runs with this array as the current one; the old one
        // is restored before any row is evaluated.
        gCurrent = exprNodeArray(root);
        ExprProgram *prog = gCurrent ? exprProgramBuild(rec, root) : nullptr;
        gCurrent = saved;
        if (prog) {
            int32_t status = runRange(rec, prog, first, end);
            exprProgramDispose(prog);
            return status;
        }
    }
    uint32_t type = root->resultType;
    // One scratch value serves all rows and owns its text, so the root's own text is never handed
    // over, and the scratch text is disposed of once after the loop.
    ExprValue scratch = {type, {}};
    int32_t status = 0;
    bool cut = false;
    for (int32_t row = first; row < end; row++) {
        root = exprRecordNodeAt(rec, 0);
        if ((status = exprEvalAtRow(root, row)) != 0) break;
        if (!rec->table || !rec->column) continue;
        ExprValue v = exprNodeValue(root);
        if ((status = exprValueCopy(&v, &scratch)) != 0) break;
        storeCell(rec, row, type, &scratch, &cut);
    }
    if (scratch.type == exprTypeCharacter && scratch.value.text) DisposeHandle(scratch.value.text);
    // The alert comes once after the loop, however many rows had their text cut.
    if (cut) {
        ParamText(smdVarName(rec->column), PSTR(""), PSTR(""), PSTR(""));
        utilArrowCursor();
        alertShow(2, kAlertTextCut, nullptr);
    }
    return status;
}

int32_t exprEvalQueued(intptr_t, intptr_t) {
    ExprRecord *rec = exprQueueHead();
    if (!rec || !autoEvalOn()) return 0;
    exprDequeue(rec);
    // The table may have been closed while the record waited; the record has already left the
    // queue and is simply dropped.
    if (rec->table && !appIsOpenTable(rec->table)) return 0;
    if (exprWaitForInputs(rec)) return 0;
    ExprNode *root = exprRecordNodeAt(rec, 0);
    if (!root) return 0;
    exprStatus(PSTR("Eval "), rec);
    utilWatchCursor();
    // If preparation fails, no row is written and the record stays off the queue.
    if (exprPrepareAll(root)) {
        utilArrowCursor();
        SysBeep(1);
        return 0;
    }
    int32_t first = rec->firstPending, end = rec->endPending;
    // Rows outside the table are never written.
    int32_t rows = rec->table ? smdGetRowCount(rec->table) : end;
    // Pending rows are clipped to the table: with 12 rows, a pending range of 5 to 20 evaluates
    // rows 5 to 11. The end is exclusive.
    int32_t from = first < 0 ? 0 : first, to = end > rows ? rows : end;
    int32_t status = evalRange(rec, root, from, to);
    // Finishing runs even after a row has failed, and the row's error takes precedence over one
    // from here.
    int32_t fin = exprFinishAll(exprRecordNodeAt(rec, 0));
    if (!status) status = fin;
    if (rec->table && rec->column) {
        gAnnouncing = rec;
        smdVarChanged(rec->table, rec->column, first, end);
        // Filled whole, as a platform fills a new column: the sheet widens
        // it to its values.
        if (from == 0 && to == rows && !status) smdAnnounceVar(rec->table, rec->column);
        gAnnouncing = nullptr;
    }
    utilArrowCursor();
    rec->flags &= ~exprNeedsTypeCheck;
    ResetAlertStage();
    if (rec->window) calcRedraw(rec);
    if (rec->table && gBroadcastPending) {
        SmdVar *column = rec->column;
        smdBroadcast(rec->table, 52, &column);
        gBroadcastPending = 0;
    }
    if (status) SysBeep(1);
    return 0;
}

// Callers expect the column filled when this returns, so the queue is
// drained even while automatic evaluation is switched off.
int32_t exprEvalNow(ExprRecord *rec) {
    if (!rec) return 0;
    exprRecordMarkChanged(rec, 0);
    exprQueueAll(rec);
    gForceEval = 1;
    // Waiting re-queues a record behind its inputs; the cycle check bounds
    // that, and the turn limit guards against a table that changed since.
    for (int32_t turns = 0; exprQueueHead() && turns < 100000; turns++) exprEvalQueued(0, 0);
    gForceEval = 0;
    return 0;
}

void exprEvalHandlers(uint32_t code, FrmHandlers *h) {
    // The families are asked in turn and the first that accepts the code ends the search, so their
    // order decides if two accept the same code.
    if (exprNumericHandlers(code, h) || exprCompareHandlers(code, h) || exprRefHandlers(code, h) ||
        exprTextHandlers(code, h) || exprProbHandlers(code, h) || exprAggregateHandlers(code, h))
        return;
}
