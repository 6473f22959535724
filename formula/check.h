// The checks a changed formula passes before it is queued: the type check
// of the whole formula against its column, with its messages, and the
// search for formulas that read each other's columns.
#pragma once
#include "formula/record.h"

int32_t exprTypeCheck(ExprRecord *rec);
void exprCycleCheck(ExprRecord *rec);
// While a referenced column's type changes, the check sees the new type.
void exprSetTypeOverride(SmdVar *column, int32_t type);
void exprNoteColumnChange(SmdVar *column, int32_t type);
uint32_t exprColumnTypeFor(SmdVar *column);
// An alert of a node's own that the check shows in place of its own (0: none).
void exprSetTypeAlert(int16_t alertId);
void exprSetTypeMessage(int32_t alertId);
ExprRecord *exprRefFormulaAt(ExprRecord *rec, int32_t i);
Boolean exprFindCycle(ExprRecord *rec, ExprRecord **a, ExprRecord **b);
// The name of a formula in messages: its calculator's title, else its column's.
void exprRecordTitle(ExprRecord *rec, StringPtr name);
