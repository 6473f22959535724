// Stand-in for the formula engine's services to the data table: a formula
// record that only keeps its stored form, so that tables with formulas load,
// copy and save. The formula engine replaces this module.
#pragma once
#include "table/smdata.h"

constexpr uint32_t exprKindExpr = 0x45787072;  // 'Expr'
constexpr uint32_t exprKindInst = 0x496E7374;  // 'Inst'

struct ExprRecord {
    uint32_t kind;  // 'Expr'
    Handle stored;  // the stored form as it was loaded
    SmdVar *column;
};

uint32_t exprRecordKind(Handle h);
Handle exprLoadStored(SmdTable *t, SmdVar *v, Handle h);
Handle exprSaveForColumn(SmdVar *v);
void exprDispose(ExprRecord *rec);
int32_t exprColumnRefCount(ExprRecord *rec, SmdVar *v);
