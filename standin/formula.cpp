// Stand-in for the formula engine: nothing is evaluated; a formula column's
// stored record is kept as it was read and written back on save, so tables
// with formulas load, copy and save without losing them.
#include "formula/services.h"

#include "foundation/byteorder.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "kit/memory.h"

#include "table/smdata.h"

struct ExprRecord {
    uint32_t kind;  // 'Expr'
    Handle stored;  // the stored form as it was loaded
    SmdVar *column;
};

// No formula editor windows are made: nothing to register.
Boolean exprInit(void) { return 1; }

uint32_t exprRecordKind(Handle h) {
    if (!h || GetHandleSize(h) < 4) return 0;
    return (uint32_t)blkGetSwapped32(*h);
}

// Keeps the stored form in a record on the column.
Handle exprLoadStored(SmdTable *t, SmdVar *v, Handle h) {
    if (exprRecordKind(h) != exprKindExpr) return h;
    ExprRecord *rec = (ExprRecord *)MEMNewClearAlert(sizeof(ExprRecord), PSTR("exprRecord"));
    if (!rec) return h;
    rec->kind = exprKindExpr;
    rec->stored = h;
    rec->column = v;
    smdVarSetFormula(t, v, rec);
    return nullptr;
}

// A copy of the stored form as it was loaded.
Handle exprSaveForColumn(SmdVar *v) {
    ExprRecord *rec = smdVarFormula(v);
    if (!rec || !rec->stored) return nullptr;
    Handle copy = rec->stored;
    if (HandToHand(&copy) != noErr) return nullptr;
    return copy;
}

void exprDispose(ExprRecord *rec) {
    if (!rec) return;
    if (rec->column && rec->column->sourceKind == 1 && rec->column->src.formula.record == rec)
        smdVarSetFormula(nullptr, rec->column, nullptr);
    if (rec->stored) DisposeHandle(rec->stored);
    MEMFree(&rec);
}

// Nothing is parsed, so no column is known to be referenced.
int32_t exprColumnRefCount(ExprRecord *, SmdVar *) { return 0; }
