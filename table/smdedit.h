// Rows and columns edits, each announced to the listeners.
#pragma once
#include "table/smdata.h"

// Each of the two structs points to the other, so one name has to be known before either body.
struct SmdRangeDep;

// A record of variable length: copies is declared with one element but holds slots handles, so
// sizeof covers only the first of them. With 3 columns slots is 4: copies[0] to copies[2] belong
// to the columns and copies[3] to the row states.
struct SmdRowRanges {
    int32_t total;
    int32_t slots;  // column count + 1
    int32_t target;
    SmdRangeDep *deps;
    int32_t count;
    int32_t capacity;
    int32_t *ranges;   // pairs: first row, row count
    Handle copies[1];  // slots handles: one per column, then the row states
};

// One node of the list that SmdRowRanges heads in deps, chained by next; it pairs a view table
// with a ranges record for that view.
struct SmdRangeDep {
    SmdTable *view;
    SmdRowRanges *ranges;
    SmdRangeDep *next;
};

struct SmdPutRowEntry {
    SmdVar *var;
    int32_t stride;
    const void *source;
};

// entry is declared with one element, so a request with three entries needs room for two more
// SmdPutRowEntry past the struct's own size.
struct SmdPutRowRequest {
    int32_t first;
    int32_t n;
    int32_t m;
    SmdPutRowEntry entry[1];
};

int32_t smdGrowRows(SmdTable *t, int32_t n);
int32_t smdEnsureRows(SmdTable *t, int32_t n);
int32_t smdInsertRowSpace(SmdTable *t, int32_t n, int32_t at);
int32_t smdInsertRows(SmdTable *t, int32_t n, int32_t at);
int32_t smdAppendRows(SmdTable *t, int32_t n);
int32_t smdPutRowValues(SmdTable *t, SmdPutRowRequest *req);
SmdRowRanges *smdCutSelectedRows(SmdTable *t);
int32_t smdRemoveRangeRows(SmdTable *t, SmdRowRanges *r);
int32_t smdRemoveRangeRowsNotify(SmdTable *t, SmdRowRanges *r);
int32_t smdReinsertRangeRows(SmdTable *t, SmdRowRanges *r);
int32_t smdDeleteOrRestoreRows(SmdTable *t, SmdRowRanges *r, int32_t mode);
int32_t smdMoveSelectedRows(SmdTable *t, int32_t position);
void smdRowRangesFree(SmdRowRanges *r);
SmdRangeDep *smdRangeDepNew(SmdRowRanges *owner, SmdTable *view, SmdRowRanges *r);
SmdRowRanges *smdRangeDepFind(SmdRowRanges *owner, SmdTable *view);

// A negative result means failure, and v is then still the caller's: dataSetColumn in
// table/smdfile.cpp disposes it itself. That caller passes -1 as the position of each column it
// adds.
int32_t smdAddVar(SmdTable *t, SmdVar *v, int32_t position);
int32_t smdDeleteVar(SmdTable *t, SmdVar *v);
int32_t smdReorderVars(SmdTable *t, SmdVar **order);
int32_t smdRename(SmdTable *t, ConstStr255Param name);
void smdChangeLock(SmdTable *t, uint16_t lock);
int32_t smdVarSetLocked(SmdTable *t, SmdVar *v, int32_t lock);
int32_t smdVarChangeType(SmdTable *t, SmdVar *v, int32_t newType, int32_t newFormat);
int32_t smdVarSetModelType(SmdTable *t, SmdVar *v, int32_t type);
int32_t smdVarSetRole(SmdTable *t, SmdVar *v, int32_t role);
int32_t smdVarChangeFormat(SmdTable *t, SmdVar *v, int32_t format);
int32_t smdVarChangeAttributes(SmdTable *t, SmdVar *v, ConstStr255Param name, int32_t newType, int32_t newModel,
                               int32_t newFormat);
int32_t smdApplyRoles(SmdTable *t, SmdRoles *r);
int32_t smdClearRoles(SmdTable *t);
int32_t smdVarReplaceValueTable(SmdTable *t, SmdVar *v, const void *values, int32_t count, int32_t width);

void smdVarChanged(SmdTable *t, SmdVar *v, int32_t first, int32_t end);
int32_t smdAnnounceVar(SmdTable *t, SmdVar *v);
int32_t smdVarSetCellText(SmdTable *t, SmdVar *v, int32_t row, ConstStr255Param text);
int32_t smdVarPutRawNotify(SmdTable *t, SmdVar *v, int32_t row, void *raw);
int32_t smdVarSetCells(SmdTable *t, SmdVar *v, int32_t first, int32_t count, const void *values, int32_t stride);
