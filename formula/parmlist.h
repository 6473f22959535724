// Parameter and local-variable lists of a formula record: named typed
// values that 'parm' and 'var ' nodes refer to by index. The two kinds share
// one layout and one set of operations, chosen by the list kind (the code).
#pragma once
#include "formula/record.h"

// A typed value: result type, then 8 value bytes (a text handle is owned).
struct ExprValue {
    uint32_t type;
    ExprValueBytes value;
};

struct ExprParmEntry {
    uint32_t kind;  // 0 no value yet, 1 number, 2 text, 3 16-bit value
    ExprValueBytes value;
    uint32_t flags;  // bit 0 is transient
    Str63 name;
};

Handle exprParmList(ExprRecord *rec, uint32_t kind);
void exprParmSetList(ExprRecord *rec, uint32_t kind, Handle list);
int32_t exprParmHasList(ExprRecord *rec, uint32_t kind);
int32_t exprParmCount(ExprRecord *rec, uint32_t kind);
int32_t exprParmFind(ExprRecord *rec, uint32_t kind, ConstStr255Param name);
int32_t exprParmAdd(ExprRecord *rec, uint32_t kind, ConstStr255Param name);
OSErr exprParmSetValue(ExprRecord *rec, uint32_t kind, int32_t i, uint32_t valueKind, const void *data, int32_t length);
void exprParmGetValue(ExprRecord *rec, uint32_t kind, int32_t i, void *buffer, int32_t maximum, int32_t *size);
OSErr exprParmStoreValue(ExprRecord *rec, uint32_t kind, int32_t i, const ExprValue *value);
OSErr exprParmLoadValue(ExprRecord *rec, uint32_t kind, int32_t i, ExprValue *value);
OSErr exprParmPutEntry(ExprRecord *rec, uint32_t kind, int32_t i, const ExprParmEntry *entry);
OSErr exprParmGetEntry(ExprRecord *rec, uint32_t kind, int32_t i, ExprParmEntry *entry);
void exprParmName(ExprRecord *rec, uint32_t kind, int32_t i, StringPtr buffer);
int32_t exprParmKind(ExprRecord *rec, uint32_t kind, int32_t i);
OSErr exprParmSetKind(ExprRecord *rec, uint32_t kind, int32_t i, uint32_t valueKind);
uint32_t exprParmFlags(ExprRecord *rec, uint32_t kind, int32_t i);
OSErr exprParmSetFlags(ExprRecord *rec, uint32_t kind, int32_t i, uint32_t bits);
OSErr exprParmOrFlags(ExprRecord *rec, uint32_t kind, int32_t i, uint32_t bits);
OSErr exprParmClearFlags(ExprRecord *rec, uint32_t kind, int32_t i, uint32_t bits);
void exprParmUniqueName(ExprRecord *rec, uint32_t kind, ConstStr255Param templ, int32_t *counter, StringPtr buffer);
int32_t exprParmRefCount(ExprNodes nodes, uint32_t kind, int32_t i);
OSErr exprParmDelete(ExprRecord *rec, uint32_t kind, int32_t i);
void exprParmDisposeList(ExprRecord *rec, uint32_t kind);
// Copies a typed value: text handles refilled, duplicated or emptied; -50 for an unknown type.
OSErr exprCopyTypedValue(const ExprValue *source, ExprValue *destination);
// The 16-bit list index a 'parm' or 'var ' node holds.
int32_t exprListIndexOfNode(ExprNode *node);
