// The range-check dialog of a column and applying a check to its cells.
#pragma once
#include "table/smdata.h"

// Edits the check in place; 1 changed, 0 unchanged, -1 cancelled (or no
// check left). *confirm takes the confirm box (checked unless hidden).
int32_t svdValueCheckDialog(SmdTable *t, SmdVar *col, ConstStr255Param name, int32_t dataType, smdValueCheckRec *rec,
                            Boolean *confirm);
// Stores the check; with confirm, failing cells are announced first and a
// refusal leaves the column as it was. 1 stored, 0 refused.
int32_t svdApplyValueCheck(SmdTable *t, SmdVar *col, const smdValueCheckRec *rec, Boolean confirm);
// The effective bounds of a check from its entered bounds and kind.
void svdValueCheckBounds(smdValueCheckRec *rec);
