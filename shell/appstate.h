// Application state: the program-wide references every subsystem reads (the
// window object list, the front and target objects, the open tables and the
// current table, the current event record, the idle handler list), with the
// questions asked about the open tables, the modifier keys of the current
// event, the program's 'vers' resource and double-click timing.
#pragma once
#include <cstdint>

#include "foundation/handlers.h"
#include "kit/event.h"
#include "kit/types.h"

struct WinObject;
struct SmdTable;

struct AppState {
    WinObject *windowList;
    WinObject *frontObject;
    WinObject *targetObject;
    SmdTable *openTables;
    SmdTable *currentTable;
    EventRecord *event;
    HandlerList idleList;
};

AppState *appState(void);
void appClearState(void);

WinObject *appWindowList(void);
void appSetWindowList(WinObject *first);
WinObject *appFrontObject(void);
void appSetFrontObject(WinObject *object);
WinObject *appTargetObject(void);
WinObject *appSetTargetObject(WinObject *object);
void appSetCurrentTable(SmdTable *t);
void appSetEventRecord(EventRecord *event);

// Modifier bits of the event record and the hooks' modifier code.
enum : uint16_t { appCmdBit = 0x0100, appShiftBit = 0x0200, appOptionBit = 0x0800 };
int16_t appEventModifiers(void);
void appSetEventModifier(int16_t code);
int16_t appModifierCode(void);

// Idle handlers: procedure(argument 1, argument 2) each turn; non-zero ends it.
typedef int32_t (*AppIdleProc)(intptr_t arg1, intptr_t arg2);
HandlerRec *appAddIdleHandler(intptr_t arg1, intptr_t arg2, AppIdleProc proc);
HandlerRec *appFindIdleHandler(intptr_t arg1, AppIdleProc proc);
void appRemoveIdleHandler(HandlerRec *rec);
int32_t appRunIdleHandlers(void);

// Open tables: the list (operation 1 adds and makes current, 2 removes),
// its questions, and the program's file version.
void appTableListUpdate(SmdTable *t, int32_t operation);
void appDisposeTableList(void);
SmdTable *appCurrentTable(void);
int32_t appTableCount(void);
bool appIsOpenTable(SmdTable *t);
int32_t appVersMinor(int16_t id);
SmdTable *appNextTable(SmdTable *t);
SmdTable *appNthTable(int32_t n);
SmdTable *appFindTableByFile(int16_t vRefNum, ConstStr255Param name);
// A table read from a file it is not tied to (a text file: its next save
// asks for a name) is still found by that file while it stays untied.
void appNoteTableSource(SmdTable *t, int16_t vRefNum, int32_t dirID, ConstStr255Param name);
int32_t appModifiedTableCount(void);
int32_t appOtherTableWithRows(SmdTable *t);

Handle appVersRes(int16_t id);
Boolean appIsDoubleClick(void);
void appDelayTicks(int32_t ticks);
int32_t appNoop(void *routine);
