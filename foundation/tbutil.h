// Toolbox utilities: cursors, Edit commands on a TextEdit record, the
// iteration prompt, clean-up lists, trap availability, command-period.
#pragma once
#include "kit/types.h"

struct UtilCleanup;
typedef void (*UtilCleanupProc)(UtilCleanup *rec);
// A clean-up record; the caller's own fields follow these.
struct UtilCleanup {
    UtilCleanup *next;
    UtilCleanupProc freeProc;
    int32_t key;
};

UtilCleanup *utilCleanupAdd(int32_t size, int32_t key, UtilCleanup **list, UtilCleanupProc proc);
UtilCleanup *utilCleanupFind(UtilCleanup *first, int32_t key);
void utilCleanupRun(UtilCleanup **list);
void utilCleanupFreeProc(UtilCleanup *rec);

Boolean utilIterationPrompt(int32_t *counter, int32_t maximum);
int32_t utilTrapTableSize(void);
Boolean utilIsToolboxTrap(uint16_t trap);
Boolean utilTrapAvailable(uint16_t trap);
int32_t utilRoundUp(int32_t value, int32_t step);
int32_t utilAlwaysTrue(void);
void utilNoOp(void);

struct EventRecord;
void utilArrowCursor(void);
void utilWatchCursor(void);
Boolean utilSetCursorId(int16_t cursorId);
// A colour cursor (SetCCursor) when colour is set, else the plain cursor
// the handle holds.
void utilSetCursorRec(Handle cursor, Boolean colour);
Handle utilGetCursorRec(Handle *var, int16_t cursorId);
// Edit menu items 3 cut, 4 copy, 6 paste, 8 clear on a TextEdit record;
// any other item beeps.
struct TERec;
void utilTEEditCommand(TERec **te, int16_t item);
int16_t utilScreenDepth(void);
Boolean utilKeyIs(const EventRecord *event, unsigned char ch);
Boolean utilIsCommandPeriod(const EventRecord *event);
Boolean utilIsCommandQuestion(const EventRecord *event);
// Redraws a List Manager list with its scroll bars.
struct ListRec;
void svListRedraw(ListRec **list);
