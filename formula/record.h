// The formula record: a column's formula, its stored form and lists, and
// what ties it to its data table: the referenced columns with a listener on
// each, the counters that say how its value depends on other rows, the
// table listeners, and its place in the evaluation queue. Table messages
// become requests to re-evaluate rows.
#pragma once
#include "formula/nodes.h"
#include "table/smdata.h"
#include "table/smdlisten.h"
#include "kit/quickdraw.h"

constexpr uint32_t exprKindExpr = 0x45787072;  // 'Expr'
constexpr uint32_t exprKindInst = 0x496E7374;  // 'Inst'

// Record flags.
enum : uint32_t {
    exprNeedsTypeCheck = 0x01,
    exprSkipNextQueue = 0x02,
    exprOutlineSymbolFont = 0x04,
    exprTypeCheckFailed = 0x08,
    exprScriptOption1 = 0x10,
    exprScriptOption2 = 0x20,
    exprSymbolGlyphs = 0x40,
    exprModified = 0x80,
    exprKeepOnColumnDelete = 0x100,
    exprEvaluatorFlag = 0x200,
};

// One entry per column of the table, in table order.
struct ExprColRef {
    SmdVar *column;
    int16_t count;         // 'col ' nodes naming it
    HandlerRec *listener;  // the record's listener while count > 0
};

struct ExprRecord {
    uint32_t kind;  // 'Expr'
    ExprNodes nodes;
    int16_t selection;  // -1 none
    Handle blob;        // stored form, refreshed at every attach and before a save
    void *window;       // the calculator window object, 0 when closed
    uint32_t flags;
    void *applyControl;
    void *browserColumnList;
    void *browserLists[2];
    void *textField;
    uint16_t symbolFont;
    SmdTable *table;
    SmdVar *column;
    int32_t currentRow;
    int16_t wholeTableCount;
    int16_t crossRowCount;
    SmdListenerBundle *tableListener;
    HandlerRec *ownColumnListener;
    void *styleListener;
    Handle refColumns;  // ExprColRef entries
    int16_t rowStateRefs;
    int16_t subscriptedRowStateRefs;
    HandlerRec *rowStateListener;
    ExprRecord *queueLink;
    int16_t queued;
    int32_t firstPending;
    int32_t endPending;
    Handle parmList;
    Handle varList;
};

ExprRecord *exprNew(SmdTable *t, SmdVar *v);
int32_t exprAttach(ExprRecord *rec, ExprNodes nodes, uint32_t flags);
int32_t exprSetColumnFormula(ExprRecord *rec, ExprNodes nodes);
int32_t exprAttachLoaded(ExprRecord *rec, ExprNodes nodes);
ExprRecord *exprNewEmpty(SmdTable *t, SmdVar *v, Boolean show);
void exprLoadStored(SmdTable *t, SmdVar *v, Handle blob);
uint32_t exprBlobKind(Handle blob);
Handle exprSaveForColumn(SmdVar *v);
int32_t calcShowForColumn(SmdVar *v);
PicHandle exprPicture(ExprRecord *rec);
uint32_t exprRecordKind(ExprRecord *rec);
void exprDispose(ExprRecord *rec);
void exprStatus(ConstStr255Param label, ExprRecord *rec);
void exprTitle(ExprRecord *rec, StringPtr buffer);
ExprNode *exprRecordNodeAt(ExprRecord *rec, int32_t i);
ExprNode *exprRecordSelectedNode(ExprRecord *rec);
void exprRecordMarkChanged(ExprRecord *rec, Boolean modified);
void exprPressCalcButton(ExprRecord *rec);
// After the table's rows changed their order: a formula whose values depend
// on the order (the row number, another row's cell, a count sequence, local
// variables carried from row to row) is computed again for every row, also
// one just read that would keep its stored values.
Boolean exprDependsOnRowOrder(ExprRecord *rec);
void exprRowsReordered(ExprRecord *rec);

void exprColumnRefAdd(ExprRecord *rec, SmdVar *column, int32_t n);
void exprColumnRefDrop(ExprRecord *rec, SmdVar *column, int32_t n);
int32_t exprColumnRefCount(ExprRecord *rec, SmdVar *column);
int32_t exprColumnRefCountAt(ExprRecord *rec, int32_t i);
int32_t exprColumnRefEntries(ExprRecord *rec);
int32_t exprColumnRefIndex(ExprRecord *rec, SmdVar *column);
ExprColRef *exprColumnRefFind(ExprRecord *rec, SmdVar *column);
void exprColumnRefGet(ExprRecord *rec, int32_t i, ExprColRef *out);
void exprColumnRefPut(ExprRecord *rec, int32_t i, const ExprColRef *entry);
void exprRowStateRefAdd(ExprRecord *rec, int32_t n);
void exprRowStateRefDrop(ExprRecord *rec, int32_t n);
void exprSubscriptAdded(ExprNode *node, int32_t n);

ExprNode *exprTypeCheckNode(ExprNode *node, uint32_t expected);
ExprNode *exprTypeCheckArray(ExprNodes nodes, uint32_t expected);
uint32_t exprExpectedType(void);
void exprSetExpectedType(uint32_t t);

// Listener procedures (table, columns, row states).
int32_t exprTableOwnerListener(intptr_t rec, intptr_t arg2, int32_t code, void *data);
int32_t exprTableChangeListener(intptr_t rec, intptr_t arg2, int32_t code, void *data);
int32_t exprTableAttrListener(intptr_t rec, intptr_t arg2, int32_t code, void *data);
int32_t exprOwnColumnListener(intptr_t column, intptr_t rec, int32_t code, void *data);
int32_t exprColumnListener(intptr_t column, intptr_t ownColumn, int32_t code, void *data);
int32_t exprRowStateListener(intptr_t rec, const int32_t *rows, const uint16_t *words, int32_t count);

// Re-points every reference to a column (none: each referencing subtree
// becomes a missing value and the selection is cleared).
OSErr exprReplaceColumnRefs(ExprRecord *rec, SmdVar *oldColumn, SmdVar *newColumn);

// The column a 'col ' node names (its payload), or none.
SmdVar *exprColumnOfNode(ExprNode *node);
