// Test double for the formula engine's start-up: it registers the formula
// editor's window class (kind 4) with no slots; formula records keep
// their stored form, as the shipping stand-in does.
#include "shell/tests/doubles/doubles.h"
#include "foundation/byteorder.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "kit/memory.h"
#include "shell/winobj.h"
#include "table/smdata.h"

Boolean exprInit(void) {
    standinTraceAdd("exprInit");
    WinSlots s = {};
    return winNewClass(winKindFormula, &s) != nullptr;
}

struct ExprRecord {
    uint32_t kind;  // 'Expr'
    Handle stored;  // the stored form as it was loaded
    SmdVar *column;
};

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
