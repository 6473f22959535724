// The table-contents table: one row per column of a source table, with
// descriptive columns whose edits stay pending until they are written back
// to the source.
#pragma once
#include <cstdint>

#include "kit/types.h"

struct SmdTable;
struct SmdVar;
struct SmdListenerBundle;
struct HandlerRec;
struct SvdView;
struct WinObject;

enum { kContentsCols = 10, kContentsNew = 0x8000, kContentsRestored = 0x4000 };

struct SmdContentsRow {
    SmdVar *column;  // none for a row the user added
    int32_t flags;   // bit k: descriptive column k changed
};

struct SmdContentsInfo {
    uint8_t *rankMap[kContentsCols];  // rank -> item index, then item index -> rank
    uint8_t itemCount[kContentsCols];
    int32_t flags;  // 1 some column stored as integers, 2 the data type menu lists them
    SmdListenerBundle *srcBundle, *selfBundle;
    HandlerRec *stateNode;
    HandlerRec *prefNode;
    int32_t suppress;  // 1 the contents table's listeners, 2 the source's
    int32_t rowCount;
    SmdContentsRow *rows;
    int32_t removedCount, removedTotal;
    SmdContentsRow *removed;
    SmdVar *cols[kContentsCols];
    SmdTable *source;
};

int32_t scdatContentsTable(SmdTable *source);
int32_t scdatContentsBuild(SmdTable *source, SmdContentsInfo *info, SmdTable **out);
SmdContentsInfo *scdatContentsInfo(SmdTable *contents);
int32_t scdatContentsColIndex(SmdTable *contents, SmdVar *v);
int32_t scdatContentsSelectedCols(SmdTable *contents, SmdVar ***out);
int16_t scdatContentsMenuId(SmdTable *contents, int32_t k);
SmdVar *scdatContentsCodedColumn(SmdTable *contents, int32_t rows, int32_t k);
SmdVar *scdatContentsNewColumn(SmdTable *contents, int32_t k, int32_t width, int32_t format);
int32_t scdatContentsAddNotes(SmdContentsInfo *info, SmdTable *contents);
int32_t scdatContentsBoxButton(WinObject *o, SvdView *v, int32_t button, intptr_t menu);
int32_t scdatContentsApply(SmdTable *contents, SmdContentsInfo *info);
int32_t scdatContentsWriteBack(SmdTable *contents, SmdContentsInfo *info);
void scdatContentsFree(SmdTable *contents, SmdContentsInfo *info);
int32_t scdatContentsOwnerProc(intptr_t info, intptr_t contents, int32_t code, void *data);
int32_t scdatContentsRowsProc(intptr_t info, intptr_t contents, int32_t code, void *data);
int32_t scdatContentsSourceOwnerProc(intptr_t source, intptr_t contents, int32_t code, void *data);
int32_t scdatContentsRowStatesProc(intptr_t contents, const int32_t *rows, const uint16_t *words, int32_t count);
int32_t scdatContentsList3Proc(intptr_t info, intptr_t contents, int32_t code, void *data);
int32_t scdatContentsSourceList1Proc(intptr_t source, intptr_t contents, int32_t code, void *data);
int32_t scdatContentsSourceList2Proc(intptr_t source, intptr_t contents, int32_t code, void *data);
int32_t scdatContentsSourceList3Proc(intptr_t source, intptr_t contents, int32_t code, void *data);
struct PrefStyleChange;
int32_t scdatContentsStyleProc(intptr_t contents, intptr_t info, const PrefStyleChange *change);
// The cell's menu items: -1 all disabled, 0 all enabled, 1 with list[0] a
// signed count n and list[1..|n|] items (n >= 0: all enabled but those;
// n < 0: all disabled but those).
int32_t scdatContentsMenuStates(SmdTable *contents, int32_t k, int32_t row, int16_t *list);
int32_t scdatContentsCellMenu(WinObject *o, SvdView *v, int32_t row, int32_t col, Point pt);
int32_t scdatContentsCellProc(Point pt, WinObject *o, SvdView *v, int32_t row, int32_t col, int32_t mode);
