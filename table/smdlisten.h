// Table listeners and change messages.
//
// A table has an owner list (which decides its life), three message lists
// and a row-state list; each column has its own list. Every change is a
// numbered message; a listener that answers 0 refuses a question.
#pragma once
#include "table/smdata.h"
#include "table/rowstate.h"

typedef int32_t (*SmdListenerProc)(intptr_t arg1, intptr_t arg2, int32_t code, void *data);

struct SmdListenerBundle {
    HandlerRec *owner;
    HandlerRec *list[3];
};

struct SmdListenerEntry {
    intptr_t arg1;
    intptr_t arg2;
    SmdListenerProc proc;
    int32_t priority;
};

struct SmdListenerSpec {
    SmdListenerEntry entry[4];  // 0 owner, 1..3 message lists
};

// Message records (the data of a message points to a pointer to one).
struct SmdMsgVarRows {
    SmdVar *var;
    int32_t first;
    int32_t end;
};
struct SmdMsgVarValue {
    SmdVar *var;
    int32_t value;
};
struct SmdMsgVarType {
    SmdVar *var;
    int32_t oldType;
    int32_t newType;
};
struct SmdMsgRows {
    int32_t count;
    int32_t first;
};

SmdListenerBundle *smdAddListeners(SmdTable *t, const SmdListenerSpec *spec, int32_t mask);
void smdUnlinkListeners(SmdTable *t, SmdListenerBundle *b);
void smdRemoveListeners(SmdTable *t, SmdListenerBundle *b);
// The save question (the data table document's save, mode 3) asked before a
// table that was kept open for its reports goes with the last of them; set
// by the document code that keeps it, so that the listeners link without
// the dialogs.
typedef int32_t (*SmdSaveQuestion)(SmdTable *t, int32_t mode);
void smdSetSaveQuestion(SmdSaveQuestion ask);
int32_t smdBroadcast(SmdTable *t, int32_t code, void *data);
int32_t smdBroadcastList3(SmdTable *t, int32_t code, void *data);
int32_t smdCloseRequest(SmdTable *t, int32_t request);
int32_t smdSave(SmdTable *t, int16_t refNum);
HandlerRec *smdVarAddListener(SmdVar *v, intptr_t arg2, SmdListenerProc proc);
void smdVarRemoveListener(SmdVar *v, HandlerRec *node);
int32_t smdVarBroadcast(HandlerList *list, int32_t code, void *data);
int32_t smdVarBroadcastUp(SmdVar *v, int32_t code);
HandlerRec *smdAddRowStateListener(SmdTable *t, intptr_t arg, RowStateProc proc, int32_t priority);
HandlerRec *smdAddWindowListener(SmdTable *t, intptr_t arg, RowStateProc proc);
void smdRemoveWindowListener(SmdTable *t, HandlerRec *node);
int32_t smdVarInUseListener(intptr_t column, intptr_t arg2, int32_t code, void *data);
// The in-use listeners a report keeps on the columns it reads besides its
// analysis variables (weight, frequency, label, censor, sample ...), so
// that none of them is deleted or retyped while it is open. Cleared before
// the first hold.
enum : int32_t { smdHeldMax = 8 };
struct SmdHeldColumns {
    SmdVar *column[smdHeldMax];
    HandlerRec *node[smdHeldMax];
};
// Holds the column; none, or a column already held, is ignored. 0 when no
// listener could be installed.
int32_t smdHoldColumn(SmdHeldColumns *h, SmdVar *v);
void smdReleaseColumns(SmdHeldColumns *h);
// The two questions every deletion or change of a column asks its listeners
// first (column messages 102 and 103): 1 when it may go on, 0 when one
// refused (a report that uses the column says why in its alert).
int32_t smdVarMayDelete(SmdVar *v);
int32_t smdVarMayChange(SmdVar *v);

// Sends a message whose record is rec: data = &recPtr, as listeners expect.
int32_t smdBroadcastRec(SmdTable *t, int32_t code, void *rec);
int32_t smdVarBroadcastRec(SmdVar *v, int32_t code, void *rec);
