// Application state and the open-table list. Everything here is cleared at
// start-up and lives until the program ends; the table module keeps the
// list through appTableListUpdate.
#include "shell/appstate.h"

#include <cstring>

#include "kit/file.h"
#include "kit/os.h"
#include "kit/resource.h"
#include "kit/script.h"
#include "kit/sound.h"
#include "shell/appmain.h"
#include "table/smdata.h"
#include "table/smdfile.h"

// Holds the single record of program-wide references, reached through small accessors, and answers
// questions by walking the open-table list it heads. Tables enter and leave that list through
// appTableListUpdate, which also moves the current-table reference. A second, fixed array
// remembers files for tables that are not tied to one, and appFindTableByFile consults it last.
// The event reference is borrowed from whoever set it, so the modifier functions read and change
// that caller's record. Lists are chained through smdNextTable or the handler records' own links.
static AppState gState;
static uint32_t gLastClickTicks;
static void forgetTableSources(void);
static void forgetTableSource(SmdTable *t);

AppState *appState(void) { return &gState; }

// The idle records are separate blocks, so they are deinstalled before the memset wipes the list
// head that leads to them. The link is read first because the record is gone after hdlDeinstall.
void appClearState(void) {
    HandlerRec *idle = gState.idleList.first;
    while (idle) {
        HandlerRec *next = idle->next;
        hdlDeinstall(&gState.idleList.first, idle);
        idle = next;
    }
    std::memset(&gState, 0, sizeof gState);
    forgetTableSources();
}

WinObject *appWindowList(void) { return gState.windowList; }
void appSetWindowList(WinObject *first) { gState.windowList = first; }
WinObject *appFrontObject(void) { return gState.frontObject; }
void appSetFrontObject(WinObject *object) { gState.frontObject = object; }
WinObject *appTargetObject(void) { return gState.targetObject; }
WinObject *appSetTargetObject(WinObject *object) { return gState.targetObject = object; }
SmdTable *appCurrentTable(void) { return gState.currentTable; }
void appSetCurrentTable(SmdTable *t) { gState.currentTable = t; }
void appSetEventRecord(EventRecord *event) { gState.event = event; }

// With no event set, or a null event, this reports no keys held instead of stale modifier bits.
int16_t appEventModifiers(void) {
    if (!gState.event || gState.event->what == nullEvent) return 0;
    return (int16_t)gState.event->modifiers;
}

// Codes are ordinals, not bits: 3 means option here, while appModifierCode reports option as 4.
// Codes 1 to 3 add to what is already set, so a combination takes several calls, and 0 clears the
// modifiers. The change lands in the caller's event record.
void appSetEventModifier(int16_t code) {
    EventRecord *e = gState.event;
    if (!e) return;
    switch (code) {
        case 0: e->modifiers = 0; break;
        case 1: e->modifiers |= appShiftBit; break;
        case 2: e->modifiers |= appCmdBit; break;
        case 3: e->modifiers |= appOptionBit; break;
        default: break;
    }
}

// Packs the keys into a sum of 1 for shift, 2 for command and 4 for option; shift with option
// gives 1 + 4 = 5.
int16_t appModifierCode(void) {
    uint16_t m = (uint16_t)appEventModifiers();
    return (int16_t)(((m & appShiftBit) ? 1 : 0) + ((m & appCmdBit) ? 2 : 0) + ((m & appOptionBit) ? 4 : 0));
}

HandlerRec *appAddIdleHandler(intptr_t arg1, intptr_t arg2, AppIdleProc proc) {
    HandlerRec *r = hdlInstall(&gState.idleList.first, arg1, arg2, (HandlerProc)proc, 0);
    if (r) gState.idleList.changeCount++;
    return r;
}

HandlerRec *appFindIdleHandler(intptr_t arg1, AppIdleProc proc) {
    HandlerRec *r = hdlInstallSelf(&gState.idleList.first, arg1, (HandlerProc)proc, 0);
    if (r) gState.idleList.changeCount++;
    return r;
}

void appRemoveIdleHandler(HandlerRec *rec) {
    if (!rec) return;
    hdlDeinstall(&gState.idleList.first, rec);
    gState.idleList.changeCount--;
}

int32_t appRunIdleHandlers(void) { return hdlCallUntil(gState.idleList.first); }

// ---- open tables ----------------------------------------------------------

void appTableListUpdate(SmdTable *t, int32_t operation) {
    if (operation == 1) {
        gState.openTables = smdListPush(t, gState.openTables);
        gState.currentTable = t;
    } else if (operation == 2) {
        // Removing the current table leaves no current table; a neighbour in the list is not
        // promoted. Its source slot is released too, so a later table at the same address cannot
        // inherit the file.
        gState.openTables = smdListRemove(gState.openTables, t);
        forgetTableSource(t);
        if (gState.currentTable == t) gState.currentTable = nullptr;
    }
}

void appDisposeTableList(void) {
    // The list head and current table are cleared before disposal starts, so code called during it
    // finds no open tables through this state.
    SmdTable *first = gState.openTables;
    gState.openTables = nullptr;
    gState.currentTable = nullptr;
    smdDisposeAllTables(first);
}

int32_t appTableCount(void) {
    int32_t n = 0;
    for (SmdTable *t = gState.openTables; t; t = smdNextTable(t)) n++;
    return n;
}

// Null starts the walk at the first table, and the null returned after the last one ends it.
SmdTable *appNextTable(SmdTable *t) { return t ? smdNextTable(t) : gState.openTables; }

// Counts from 0, so n = 1 is the second table. The final test of the loop takes n down to -1,
// which marks the place as reached; past the end the result is null.
SmdTable *appNthTable(int32_t n) {
    SmdTable *t = gState.openTables;
    while (t && n-- > 0) t = smdNextTable(t);
    return n < 0 || !t ? t : nullptr;
}

bool appIsOpenTable(SmdTable *t) {
    for (SmdTable *p = gState.openTables; p; p = smdNextTable(p))
        if (p == t) return true;
    return false;
}

// The untied tables' files; a table is forgotten as it leaves the list.
struct TableSource {
    SmdTable *table;
    FSSpec file;
};
enum { kTableSources = 64 };
// A null table marks a free slot, which is why zeroing the array empties it.
static TableSource gSources[kTableSources];

static void forgetTableSources(void) { std::memset(gSources, 0, sizeof gSources); }

static void forgetTableSource(SmdTable *t) {
    for (TableSource &s : gSources)
        if (s.table == t) s.table = nullptr;
}

// One file named through a working directory, a volume and folder, or the
// default folder: the start-up's, the dialogs' and the drops' names differ.
static bool fileOf(int16_t vRefNum, int32_t dirID, ConstStr255Param name, FSSpec *out) {
    if (!name[0]) return false;
    OSErr e = FSMakeFSSpec(vRefNum, dirID, name, out);
    // A missing file still yields a complete FSSpec with fnfErr, so a name not yet on disk can be
    // compared as well.
    return e == noErr || e == fnfErr;
}

// Names are compared without regard to case or diacritical marks.
static bool sameFile(const FSSpec &a, const FSSpec &b) {
    return a.vRefNum == b.vRefNum && a.parID == b.parID && EqualString(a.name, b.name, false, false);
}

void appNoteTableSource(SmdTable *t, int16_t vRefNum, int32_t dirID, ConstStr255Param name) {
    FSSpec file;
    if (!t || !fileOf(vRefNum, dirID, name, &file)) return;
    // Dropping an earlier entry first keeps a table to one slot when it is noted again.
    forgetTableSource(t);
    // With every slot taken the file is only read again on the next open.
    for (TableSource &s : gSources)
        if (!s.table) {
            s.table = t;
            s.file = file;
            return;
        }
}

// Tries the tables' own match first, then compares resolved specs, so that a working directory and
// a volume with folder can meet on one file. The remembered sources come last, and count only
// while the table is open and still has no vRefNum of its own.
SmdTable *appFindTableByFile(int16_t vRefNum, ConstStr255Param name) {
    for (SmdTable *t = gState.openTables; t; t = smdNextTable(t))
        if (smdIsFromFile(t, vRefNum, name)) return t;
    FSSpec file, other;
    if (!fileOf(vRefNum, 0, name, &file)) return nullptr;
    for (SmdTable *t = gState.openTables; t; t = smdNextTable(t)) {
        const FileSpecRec *s = smdGetFileSpec(t);
        if (s->vRefNum && fileOf(s->vRefNum, s->dirID, s->fileName, &other) && sameFile(file, other)) return t;
    }
    for (const TableSource &s : gSources)
        if (s.table && appIsOpenTable(s.table) && !smdGetFileSpec(s.table)->vRefNum && sameFile(s.file, file))
            return s.table;
    return nullptr;
}

int32_t appModifiedTableCount(void) {
    int32_t n = 0;
    for (SmdTable *t = gState.openTables; t; t = smdNextTable(t))
        if (smdIsModified(t)) n++;
    return n;
}

int32_t appOtherTableWithRows(SmdTable *t) {
    int32_t count = appTableCount();
    if (count < 2) return 0;
    SmdTable *p = gState.openTables;
    for (int32_t i = 0; i < count && p; i++, p = smdNextTable(p))
        if (p != t && smdGetRowCount(p) > 0) return 1;
    return 0;
}

// ---- other ------------------------------------------------------------------

Handle appVersRes(int16_t id) {
    int16_t saved = CurResFile();
    // Get1Resource searches the current resource file alone, so the program's file is made current
    // for the call and the caller's put back.
    UseResFile(appEnvironment()->programResFile);
    Handle h = Get1Resource(kitFourCC("vers"), id);
    UseResFile(saved);
    return h;
}

int32_t appVersMinor(int16_t id) {
    Handle h = appVersRes(id);
    if (!h || !*h || GetHandleSize(h) < 2) {
        if (h) ReleaseResource(h);
        SysBeep(10);
        return -1;
    }
    // Byte 1 of a 'vers' resource holds the minor and bug-fix digits as BCD, so x.2.3 comes back
    // as 0x23, or 35. The unsigned cast keeps results at 0 to 255, apart from the -1 for failure.
    int32_t v = (uint8_t)(*h)[1];
    ReleaseResource(h);
    return v;
}

Boolean appIsDoubleClick(void) {
    uint32_t now = TickCount();
    // Unsigned subtraction stays right when the tick counter wraps. The time is stored after every
    // call, so a quick third click counts as a double click too.
    Boolean dbl = now - gLastClickTicks < GetDblTime();
    gLastClickTicks = now;
    return dbl;
}

void appDelayTicks(int32_t ticks) {
    UInt32 end;
    Delay(ticks, &end);
}

int32_t appNoop(void *) { return 0; }
