// Services of the formula engine that the built subsystems call: start-up
// and the formula records of computed columns (kept, copied, stored and
// disposed with their table). standin/formula.cpp answers for them until
// the engine lands.
#pragma once
#include <cstdint>

#include "kit/types.h"

struct SmdTable;
struct SmdVar;
struct ExprRecord;

constexpr uint32_t exprKindExpr = 0x45787072;  // 'Expr'
constexpr uint32_t exprKindInst = 0x496E7374;  // 'Inst'

Boolean exprInit(void);
// The kind word of a stored record, or 0 when the handle is too short.
uint32_t exprRecordKind(Handle h);
// Attaches a stored formula to the column; answers what is left of h
// (null when the record took it over).
Handle exprLoadStored(SmdTable *t, SmdVar *v, Handle h);
// A new handle with the column's stored formula, or null.
Handle exprSaveForColumn(SmdVar *v);
void exprDispose(ExprRecord *rec);
int32_t exprColumnRefCount(ExprRecord *rec, SmdVar *v);
