// The type check of a whole formula and the reference-cycle search.
#include "formula/check.h"
#include "formula/services.h"
#include "foundation/alerts.h"
#include "foundation/pstring.h"
#include "table/smdedit.h"
#include "shell/winobj.h"
#include "kit/dialog.h"
#include "kit/window.h"

// Compares a formula's result type with its column and looks for formulas that read one another in
// a ring. exprTypeCheck copies an override into the nodes, walks them, and hands the first bad
// node to reportMismatch, which marks the record, selects the node and shows an alert. The statics
// carry an override set before the check and an alert id set during the walk; a check on a record
// clears both. exprCycleCheck skips records already marked exprTypeCheckFailed, so it belongs
// after the type check and adds no second alert.
enum { kTypeNamesList = 131, kAlertMismatch = 131, kAlertRootMismatch = 160, kAlertCycle = 193 };

static SmdVar *gOverrideColumn;
static int32_t gOverrideType;
static int16_t gPendingAlert;

void exprSetTypeOverride(SmdVar *column, int32_t type) {
    gOverrideColumn = column;
    gOverrideType = column ? type : 0;
}
void exprNoteColumnChange(SmdVar *column, int32_t type) { exprSetTypeOverride(column, type); }
void exprSetTypeAlert(int16_t alertId) { gPendingAlert = alertId; }
void exprSetTypeMessage(int32_t alertId) { gPendingAlert = (int16_t)alertId; }

static uint32_t asResultType(int32_t dataType) {
    switch (dataType) {
        case smdCharacter: return exprTypeCharacter;
        case smdRowState: return exprTypeRowState;
        case 0: return exprTypeAny;
        default: return exprTypeNumeric;
    }
}

uint32_t exprColumnTypeFor(SmdVar *column) {
    if (!column) return exprTypeAny;
    if (gOverrideColumn && column == gOverrideColumn) return asResultType(gOverrideType);
    return asResultType(smdVarType(column));
}

void exprRecordTitle(ExprRecord *rec, StringPtr name) {
    name[0] = 0;
    if (!rec) return;
    if (rec->window && ((WinObject *)rec->window)->window) {
        GetWTitle(((WinObject *)rec->window)->window, name);
        return;
    }
    exprTitle(rec, name);
}

// References to the overridden column take its new type before the walk.
static void applyOverride(ExprRecord *rec) {
    // Without this test, a node for which exprColumnOfNode gives null would match the null
    // override column.
    if (!gOverrideColumn) return;
    for (int32_t i = 0; i < exprNodesCount(rec->nodes); i++) {
        ExprNode *n = exprNodeAt(rec->nodes, i);
        if (exprColumnOfNode(n) == gOverrideColumn) n->resultType = exprColumnTypeFor(gOverrideColumn);
    }
}

static void typeName(uint32_t type, StringPtr out) {
    // String lists count from 1 while the type values start at 0, so type 0 takes string 1.
    pstrGetIndStringMax(out, 256, kTypeNamesList, (int16_t)(type + 1));
}

static void reportMismatch(ExprRecord *rec, ExprNode *bad, int32_t index) {
    rec->flags &= ~exprNeedsTypeCheck;
    rec->flags |= exprTypeCheckFailed;
    rec->selection = (int16_t)index;
    calcShowWindow(rec);
    calcRedraw(rec);
    // A pending id replaces the standard text and, for the root, also the offer to change the
    // column's type.
    if (gPendingAlert) {
        int16_t id = gPendingAlert;
        gPendingAlert = 0;
        alertShow(2, id, nullptr);
        return;
    }
    Str255 found, expected;
    typeName(bad->resultType, found);
    typeName(exprTypeCheckExpected(), expected);
    ParamText(found, expected, PSTR(""), PSTR(""));
    if (index != 0) {
        alertShow(2, kAlertMismatch, nullptr);
        return;
    }
    // Index 0 is the root, whose type is the formula's own, so the column can be adapted to it
    // instead. That happens only on answer 3, and only when the record has both a table and a
    // column.
    if (alertShow(3, kAlertRootMismatch, nullptr) != 3 || !rec->table || !rec->column) return;
    int32_t type = bad->resultType == exprTypeCharacter  ? smdCharacter
                   : bad->resultType == exprTypeRowState ? smdRowState
                                                         : smdNumeric;
    smdVarChangeAttributes(rec->table, rec->column, nullptr, type, smdVarModelType(rec->column),
                           smdVarFormat(rec->column));
}

int32_t exprTypeCheck(ExprRecord *rec) {
    if (!rec) return paramErr;
    exprStatus(PSTR("Type check for "), rec);
    rec->flags &= ~exprTypeCheckFailed;
    uint32_t expected = exprColumnTypeFor(rec->column);
    applyOverride(rec);
    // Cleared just before the walk, so that an id reaching reportMismatch was set by this walk and
    // not by an earlier one.
    gPendingAlert = 0;
    ExprNode *bad = rec->nodes ? exprTypeCheckNodes(rec->nodes, expected) : nullptr;
    exprSetTypeOverride(nullptr, 0);
    if (!bad) {
        gPendingAlert = 0;
        return 0;
    }
    int32_t index = -1;
    exprNodeArrayOf(bad, &index);
    reportMismatch(rec, bad, index);
    return 1;
}

ExprRecord *exprRefFormulaAt(ExprRecord *rec, int32_t i) {
    if (!rec || exprColumnRefCountAt(rec, i) <= 0) return nullptr;
    ExprColRef e;
    exprColumnRefGet(rec, i, &e);
    ExprRecord *f = e.column ? smdVarFormula(e.column) : nullptr;
    return f && exprRecordKind(f) == exprKindExpr ? f : nullptr;
}

// Depth-first search in which exprEvaluatorFlag marks the formulas on the current path, so it must
// be clear on every reachable record at the start. If A reads B, B reads C and C reads B, the
// search from A flags all three, and C then meets the flagged B: a is C and b is B. Without a
// cycle, a and b stay untouched.
Boolean exprFindCycle(ExprRecord *rec, ExprRecord **a, ExprRecord **b) {
    rec->flags |= exprEvaluatorFlag;
    Boolean found = 0;
    int32_t n = exprColumnRefEntries(rec);
    for (int32_t i = 0; i < n && !found; i++) {
        ExprRecord *f = exprRefFormulaAt(rec, i);
        // A formula that reads its own column is not counted as a cycle.
        if (!f || f == rec) continue;
        if (f->flags & exprEvaluatorFlag) {
            *a = rec;
            *b = f;
            found = 1;
        } else {
            found = exprFindCycle(f, a, b);
        }
    }
    // Cleared on the way out, also after a find, so two paths to the same formula do not look like
    // a cycle.
    rec->flags &= ~exprEvaluatorFlag;
    return found;
}

void exprCycleCheck(ExprRecord *rec) {
    if (!rec || (rec->flags & exprTypeCheckFailed)) return;
    ExprRecord *a = nullptr, *b = nullptr;
    if (!exprFindCycle(rec, &a, &b)) return;
    Str255 n0, n1, n2;
    exprRecordTitle(rec, n0);
    exprRecordTitle(a, n1);
    exprRecordTitle(b, n2);
    ParamText(n0, n1, n2, PSTR(""));
    alertShow(2, kAlertCycle, nullptr);
    rec->flags &= ~exprNeedsTypeCheck;
    rec->flags |= exprTypeCheckFailed;
}
