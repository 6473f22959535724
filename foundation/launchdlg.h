// Launch dialogs and list dialogs: a source list of a table's columns and
// one list per role, with Add and Remove buttons, dragging between lists,
// double-clicks and command-key equivalents, on the DlgState of dialogs.h
// extended by a tab order and a list group. The same machinery runs the
// column, table and string choosers and the small asking dialogs.
#pragma once
#include <cstdint>

#include "foundation/dialogs.h"

struct SmdTable;
struct SmdVar;

struct DlgListEntry {
    int32_t maxRows;  // 0 takes nothing; negative: as many as the source has
    int32_t minRows;  // needed before OK is enabled
    uint32_t shareMask;
    uint32_t roleMask;
    uint32_t excludeMask;
    uint32_t flags;  // dlgListEntry... bits
    int32_t exclusiveMark;
    int32_t cellLength;
    ListHandle list;
    int16_t *rowMap;
    int16_t *excluded;
};

enum : uint32_t {
    dlgListNotBuilt = 1,
    dlgListReadOnly = 2,
    dlgListNoDoubleClick = 4,
    dlgListNoClicks = 8,
    dlgListRemoveDeselects = 0x8000,
};

struct DlgListGroup {
    UserItemProcPtr drawProc;
    uint32_t flags;  // 2: no dragging between lists
    int32_t removeItem;
    int32_t firstListItem;
    int32_t firstAddItem;
    int32_t addCount;
    int16_t *roleFlags;
    int32_t listCount;
    DlgListEntry *lists;
};

// Life of a dialog with a state.
Boolean dlgStateShow(DialogPtr d, DlgState *state, Boolean disableOK);
int16_t dlgStateStep(DialogPtr d, DlgState *state);
Boolean dlgStateRun(DialogPtr d, DlgState *state);
void dlgStateClose(DialogPtr d, DlgState *state);
ModalFilterProcPtr dlgStateFilterProc(void);
Boolean dlgStateFilter(DialogPtr d, EventRecord *event, int16_t *itemHit);
int16_t dlgFocusItem(DialogPtr d, DlgState *state, int16_t item);
void dlgTabOrderAdd(DialogPtr d, DlgState *state, int16_t entry);
void dlgTabOrderShowItem(DialogPtr d, DlgState *state, int16_t item);
void dlgStateItemHit(DialogPtr d, DlgState *state, int16_t item);
Boolean dlgStateItemChanged(DialogPtr d, DlgState *state, int16_t item);
Boolean dlgListKeyFilter(EventRecord *event, DialogPtr d, const int16_t *items, int16_t *itemHit);

// Lists of a group.
int16_t dlgListAddSelected(DlgListGroup *group, int16_t *roleFlags, int16_t from, int16_t to, int16_t row,
                           Boolean selectNew);
int16_t dlgListRemoveSelected(DlgListEntry *entry, int16_t *roleFlags, int16_t k, int16_t row);
void dlgListsDeselect(DlgListEntry *lists, int32_t count, int32_t except);
void dlgGetRoleList(DlgListGroup *group, int32_t k);
void dlgListItemDrawProc(DialogPtr d, int16_t item);
Boolean dlgListClick(int16_t k, ListHandle list, Point point, EventRecord *event, int16_t *itemHit);
Boolean dlgListDragCells(void);
void dlgListDragFeedback(void);
Boolean dlgListHitTest(DlgListGroup *group, int16_t item);
// A list of rows and a hidden second column in the given item, drawn by the
// state's list group and in its tab order; null when it cannot be made.
ListHandle dlgTwoColumnListNew(DialogPtr d, DlgState *state, int16_t item, int16_t rows);

// Launch dialogs.
DialogPtr dlgLaunchOpen(SmdTable *table, DlgState *state, int16_t dialogID, int16_t hideItem);
void dlgLaunchClose(DialogPtr d, DlgState *state);

// Other list dialogs.
int32_t dlgSelectColumns(SmdTable *table, int32_t want, int32_t mask, ConstStr255Param prompt, SmdVar ***out);
Boolean dlgSelectTable(SmdTable *exclude, ConstStr255Param prompt, int16_t helpTopic, SmdTable **inout);
int32_t dlgChooseTables(SmdTable *current, ConstStr255Param centerText, ConstStr255Param okTitle, SmdTable ***out,
                        int32_t want, int16_t helpTopic, Boolean *option);
int16_t *dlgChooseStrings(DlgState *state, const void *strings, int32_t n, int32_t stride,
                          ConstStr255Param fallbackPrompt, ConstStr255Param prompt, ConstStr255Param targetHeading);
DialogPtr dlgTwoListOpen(DlgState *state, ConstStr255Param okTitle, ConstStr255Param prompt,
                         ConstStr255Param targetHeading, Boolean withOption);

// Asking dialogs.
Boolean dlgRunTextEntry(int16_t id, unsigned char *text);
Boolean dlgAskText(int16_t ignored, ConstStr255Param prompt, ConstStr255Param p1, ConstStr255Param p2,
                   ConstStr255Param def, unsigned char *result);
double dlgAskNumber(ConstStr255Param prompt, ConstStr255Param def);
int32_t dlgAskLong(ConstStr255Param prompt, int32_t def);
Boolean dlgAskShorts(int16_t id, int16_t n, int16_t firstItem, int32_t *out);
Boolean dlgAskTwoNumbers(double *a, double *b);
