// Stand-in formula records: the stored blob is kept as it is and given back
// on save; nothing is evaluated.
#include "table/formula_stub.h"
#include "foundation/byteorder.h"

// Carries a column's formula as an opaque handle: loading wraps it in a record attached to the
// column, saving hands out a duplicate, and disposal frees both. A handle too short for its
// four-byte tag has kind 0.
uint32_t exprRecordKind(Handle h) {
    if (!h || GetHandleSize(h) < 4) return 0;
    return (uint32_t)blkGetSwapped32(*h);
}

// Null means the record now owns h; a returned handle was not taken and stays with the caller.
Handle exprLoadStored(SmdTable *t, SmdVar *v, Handle h) {
    if (exprRecordKind(h) != exprKindExpr) return h;
    ExprRecord *rec = (ExprRecord *)MEMNewClearAlert(sizeof(ExprRecord), TAG("exprRecord"));
    if (!rec) return h;
    rec->kind = exprKindExpr;
    rec->stored = h;
    rec->column = v;
    smdVarSetFormula(t, v, rec);
    return nullptr;
}

Handle exprSaveForColumn(SmdVar *v) {
    ExprRecord *rec = smdVarFormula(v);
    if (!rec || !rec->stored) return nullptr;
    Handle copy = rec->stored;
    // HandToHand swaps in a duplicate, so the caller's handle is independent of the record's.
    if (HandToHand(&copy) != noErr) return nullptr;
    return copy;
}

void exprDispose(ExprRecord *rec) {
    if (!rec) return;
    // Detaches only if the column still points at this record, leaving a newer formula alone.
    if (rec->column && rec->column->sourceKind == 1 && rec->column->src.formula.record == rec)
        smdVarSetFormula(nullptr, rec->column, nullptr);
    if (rec->stored) DisposeHandle(rec->stored);
    MEMFree(&rec);
}

int32_t exprColumnRefCount(ExprRecord *rec, SmdVar *v) { return 0; }
