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

// A value list as the value-list dialog leaves it: the sorted value table
// (entryWidth bytes an entry; Pascal strings or doubles), and for each
// entry the code it had (new entries count up from the old entry count).
struct SvdValueList {
    Handle values;
    Handle codes;  // int32_t per entry
    int32_t count;
    int16_t fieldWidth, decimals, dataType, entryWidth;
};
void svdValueListDispose(SvdValueList *rec);
// The list starts from rec when it holds one, else from the column's value
// table, else from its distinct values. 1 changed, 0 unchanged (rec holds
// the list either way), -1 cancelled.
int32_t svdValueListDialog(SmdTable *t, SmdVar *col, ConstStr255Param name, SvdValueList *rec, int32_t dataType,
                           int32_t fieldWidth, int32_t decimals);
// Recodes the column's cells for the list, asking first when some cells
// would become missing; an empty list removes the coding. 1 done, 0 refused.
int32_t svdApplyValueList(SmdTable *t, SmdVar *col, const SvdValueList *rec);
