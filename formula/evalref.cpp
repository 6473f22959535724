// Values of column references (with an optional row subscript), the row
// number, parameters and local variables, and the assignment block that
// stores values into variables, cells or the random seed before it gives
// its result.
#include "formula/eval.h"
#include "formula/services.h"
#include "foundation/alerts.h"
#include "foundation/numtext.h"
#include "foundation/tbutil.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include <cmath>
#include <cstring>

// Evaluates reference nodes by fetching their current value into the node, and writes assignment
// targets back to where they live. exprRefRow turns an optional subscript child into a zero-based
// row that column reads, column writes and row-state reads share. The record owning the formula
// supplies the table and current row, and it also holds the parameters and variables. evalAssign
// evaluates each value and hands it to the target's frmAssign procedure, so a target is written
// without being evaluated first. exprRefHandlers connects these procedures to node codes.
static constexpr uint32_t C(const char (&c)[5]) { return frmCode(c); }
enum { kAlertOwnRow = 138 };

// Gives a zero-based row, or -1 when there is no record or the subscript is unusable. The
// subscript child must already be evaluated, since only its value is read here. Without a
// subscript the current row is returned with no check against the row count.
int32_t exprRefRow(ExprNode *node) {
    ExprRecord *rec = exprEvalFormula(node);
    if (!rec) return -1;
    ExprNode *sub = exprEvalFirstChild(node);
    if (!sub) return rec->currentRow;
    double d = sub->value.d;
    int32_t n = rec->table ? smdGetRowCount(rec->table) : 0;
    // The range test is done on the double so that huge values never reach the cast. With 10 rows,
    // 10.5 passes and truncates to row index 9, while 11 and 0.5 are refused.
    if (numIsMissing(d) || d < 1 || d >= (double)n + 1) return -1;
    return (int32_t)d - 1;
}

// Reading a cell not computed yet stops the evaluation.
static int32_t ownRowError(ExprRecord *rec, ExprNode *node) {
    // The offending node becomes the record's selection before its window is shown. The returned
    // paramErr ends the evaluation.
    int32_t index = -1;
    exprNodeArrayOf(node, &index);
    rec->selection = (int16_t)index;
    calcShowWindow(rec);
    utilArrowCursor();
    alertShow(2, kAlertOwnRow, nullptr);
    return paramErr;
}

// Character nodes keep their handle and are only cut to length 0.
static void clearRef(ExprNode *node) {
    if (node->resultType == exprTypeCharacter) {
        if (node->value.text) SetHandleSize(node->value.text, 0);
        return;
    }
    exprNodeClearValue(node);
    node->flags &= ~exprNodeConstant;
}

static SmdVar *columnOf(ExprNode *node) {
    // The payload stores the pointer as plain bytes, hence the memcpy.
    uint8_t *p = node->descriptor->code == kCodeColumn ? exprEvalPayload(node) : nullptr;
    SmdVar *v = nullptr;
    if (p) memcpy(&v, p, sizeof v);
    return v;
}

static int32_t evalColumn(ExprNode *node) {
    int32_t row = exprRefRow(node), status = 0;
    ExprRecord *rec = exprEvalFormula(node);
    SmdVar *v = columnOf(node);
    if (row >= 0 && rec && rec->table && v) {
        // While the formula's own column is computed at row 4, rows 0 to 3 may be read; row 4
        // itself and later rows are refused.
        if (v == rec->column && rec->currentRow <= row) status = ownRowError(rec, node);
        else {
            // Only the bytes a cell of each type fills are read back.
            uint8_t buf[256];
            memset(buf, 0, 8);
            smdVarValue(rec->table, v, row, buf);
            // Text arrives as a Pascal string, with its length in byte 0.
            if (node->resultType == exprTypeCharacter) return exprNodeSetText(node, buf + 1, buf[0]);
            if (node->resultType == exprTypeRowState) memcpy(&node->value.state, buf, 2);
            else memcpy(&node->value.d, buf, 8);
            return 0;
        }
    }
    clearRef(node);
    return status;
}

static int32_t assignColumn(ExprNode *node, void *typed) {
    const ExprValue *value = (const ExprValue *)typed;
    clearRef(node);
    // evalAssign does not evaluate targets, so the subscript is computed here before exprRefRow
    // reads it.
    if (ExprNode *sub = exprEvalFirstChild(node))
        if (int32_t e = exprEvalNode(sub)) return e;
    int32_t row = exprRefRow(node);
    ExprRecord *rec = exprEvalFormula(node);
    SmdVar *v = exprColumnOfNode(node);
    // A row outside the table stores nothing but still returns 0, so the rest of the block goes
    // on.
    if (row < 0 || !rec || !rec->table || !v) return 0;
    uint8_t buf[256] = {};
    if (value->type == exprTypeCharacter) {
        Handle h = value->value.text;
        int32_t len = h ? (int32_t)GetHandleSize(h) : 0;
        // The cell's length byte can count no further than 255.
        if (len > 255) len = 255;
        buf[0] = (uint8_t)len;
        if (len) memcpy(buf + 1, *h, (size_t)len);
    } else {
        memcpy(buf, &value->value, 8);
    }
    smdVarSetValue(rec->table, v, row, buf);
    smdVarChanged(rec->table, v, row, row + 1);
    return exprNodeTakeValue(node, value);
}

static int32_t evalRowNumber(ExprNode *node) {
    ExprRecord *rec = exprEvalFormula(node);
    node->value.d = rec ? rec->currentRow + 1.0 : numMissingValue();
    return 0;
}

static int32_t evalRowState(ExprNode *node) {
    int32_t row = exprRefRow(node);
    ExprRecord *rec = exprEvalFormula(node);
    uint16_t *states = rec && rec->table ? smdGetRowStates(rec->table) : nullptr;
    uint16_t w = 0;
    // Repeats the upper bound because an unsubscripted row comes back unchecked; without a valid
    // row the state is 0.
    if (row >= 0 && states && row < smdGetRowCount(rec->table)) w = states[row];
    exprNodeSetState(node, w);
    return 0;
}

// Serves parameters and variables alike; only parameters are marked constant, since an assignment
// can change a variable between evaluations.
static int32_t evalListEntry(ExprNode *node) {
    uint32_t code = node->descriptor->code;
    exprNodeClearValue(node);
    if (code == kCodeVar) node->flags &= ~exprNodeConstant;
    else node->flags |= exprNodeConstant;
    ExprNodes nodes = exprCurrentNodes(nullptr, nullptr);
    ExprRecord *rec = nodes ? exprHeaderOf(nodes)->h.owner : nullptr;
    if (!rec) return paramErr;
    ExprValue v;
    if (exprParmLoadValue(rec, code, exprListIndexOfNode(node), &v)) return paramErr;
    if (v.type == 0) return 0;  // never set: missing
    return exprNodeTakeValue(node, &v);
}

static int32_t prepareVar(ExprNode *node) {
    exprNodeClearValue(node);
    node->flags &= ~exprNodeConstant;
    return 0;
}

// Stores the value twice: in the node, and in the record's list, where evalListEntry finds it for
// later references to the same variable.
static int32_t assignVar(ExprNode *node, void *typed) {
    const ExprValue *value = (const ExprValue *)typed;
    clearRef(node);
    if (int32_t e = exprNodeTakeValue(node, value)) return e;
    ExprNodes nodes = exprCurrentNodes(nullptr, nullptr);
    ExprRecord *rec = nodes ? exprHeaderOf(nodes)->h.owner : nullptr;
    if (!rec) return paramErr;
    return exprParmStoreValue(rec, kCodeVar, exprListIndexOfNode(node), value);
}

// Accepts and drops the value, so a block with an empty target still runs.
static int32_t assignNothing(ExprNode *, void *) { return 0; }

// Children alternate target and value, with one unpaired result last: t1 v1 t2 v2 r. Pairs run in
// order, so v2 already sees what was stored in t1.
static int32_t evalAssign(ExprNode *node) {
    ExprNode *t = exprEvalFirstChild(node);
    while (t) {
        ExprNode *v = exprEvalNextSibling(t);
        if (!v) break;
        if (int32_t e = exprEvalNode(v)) return e;
        FrmAssignProc a = t->descriptor->h.frmAssign;
        if (!a) return paramErr;
        ExprValue value = exprNodeValue(v);
        if (int32_t e = a(t, &value)) return e;
        t = exprEvalNextSibling(v);
    }
    // An even number of children leaves no result and fails, after the pairs have been stored.
    if (!t) return paramErr;
    if (int32_t e = exprEvalNode(t)) return e;
    return exprNodeTakeNode(node, t);
}

// Fills in just the members listed for a code and returns 0, with h untouched, for codes it does
// not handle.
Boolean exprRefHandlers(uint32_t code, FrmHandlers *h) {
    switch (code) {
        case kCodeColumn:
            h->frmEvaluate = evalColumn;
            h->frmAssign = assignColumn;
            return 1;
        case C("i   "): h->frmEvaluate = evalRowNumber; return 1;
        case kCodeRow: h->frmEvaluate = evalRowState; return 1;
        case kCodeParm: h->frmEvaluate = evalListEntry; return 1;
        case kCodeVar:
            h->frmPrepare = prepareVar;
            h->frmEvaluate = evalListEntry;
            h->frmAssign = assignVar;
            return 1;
        case kCodeMissing: h->frmAssign = assignNothing; return 1;
        case kCodeAssign: h->frmEvaluate = evalAssign; return 1;
        default: return 0;
    }
}
