// Test double for the data table's windows and menus: the kind-1 class (its
// close slot records the mode and closes as the tests ask), the module's
// start-up and the menu handlers.
#include <cstdio>

#include "shell/scwind.h"
#include "shell/tests/doubles/doubles.h"
#include "shell/winobj.h"
#include "table/svdview.h"

// Supplies the table window class with handlers that mostly do nothing, plus the entry points that
// menus and other modules call, which mostly just trace their name. svdRegisterClass must run
// before standinOpenTableWindow, which looks the class up by its kind. Closing then comes back
// through svdClose, where the test controls decide the outcome. Here only the low bit of the
// modifiers, the activate flag, is passed on.
static void svdActivate(WinObject *o, EventRecord *e) { winScrollActivate(o, e->modifiers & 1); }
static void svdUpdate(WinObject *) {}
static void svdKey(WinObject *, EventRecord *, int16_t) {}
static void svdGrow(WinObject *, Point) {}
static void svdZoom(WinObject *, int16_t) {}
static void svdClick(WinObject *, Point) {}
static int32_t svdEdit(WinObject *, int16_t) { return 0; }
static void dblPrint(WinObject *, GrafPtr, const Rect *) {}
static void svdIdle(WinObject *, Point *) {}
static void svdMenus(WinObject *) {}

// Mode 2 is traced as "svdClose 2" and also kept in lastCloseMode, so a test can check either.
static int32_t svdClose(WinObject *o, int16_t mode) {
    char line[32];
    std::snprintf(line, sizeof line, "svdClose %d", mode);
    standinTraceAdd(line);
    standinControls()->lastCloseMode = mode;
    int32_t answer = standinControls()->tableCloseAnswer;
    // Only a positive answer disposes of the window; with zero or a negative one it stays open and
    // the object remains valid for the caller.
    if (answer > 0) winDispose(o);
    return answer;
}

Boolean svdRegisterClass(void) {
    standinTraceAdd("svdRegisterClass");
    // The initialiser is positional, so the handlers must stay in the order of the WinSlots
    // fields; the last slot has no handler.
    WinSlots s = {svdActivate, svdUpdate, svdKey,   svdGrow, svdZoom,  svdClick,
                  svdEdit,     dblPrint,  svdClose, svdIdle, svdMenus, nullptr};
    return winNewClass(winKindTable, &s) != nullptr;
}

Boolean svdModuleInit(void) {
    standinTraceAdd("svdModuleInit");
    // The hook runs before failSpreadsheet is read, so a hook that sets the flag makes this same
    // call fail.
    if (standinControls()->onModuleInit) standinControls()->onModuleInit();
    return !standinControls()->failSpreadsheet;
}

SmdTable *svdOpenDocument(FileSpecRec *, int16_t, int32_t, const int32_t *) {
    standinTraceAdd("svdOpenDocument");
    return nullptr;
}

WinObject *standinOpenTableWindow(SmdTable *t, ConstStr255Param title) {
    // The result points into the Scwind itself, so it is gone once svdClose disposes of the
    // window.
    Scwind *s = winNewScrolling(t, winClassOfKind(winKindTable), title, 0, 0, nullptr);
    return s ? &s->header : nullptr;
}

void svdFileMenu(WinObject *, int32_t) { standinTraceAdd("svdFileMenu"); }
void svdRowsMenu(WinObject *, int32_t) { standinTraceAdd("svdRowsMenu"); }
void svdColsMenu(WinObject *, int32_t) { standinTraceAdd("svdColsMenu"); }
void svdSearch(WinObject *, int32_t) {}
void rowStateApplyPalette(int16_t which, int16_t item) {
    // Both numbers go into the entry, so which 1 and item 3 give "rowStateApplyPalette 1 3".
    standinTraceAdd(("rowStateApplyPalette " + std::to_string(which) + " " + std::to_string(item)).c_str());
}
void svdFreeScrap(void) { standinTraceAdd("svdFreeScrap"); }
void svdFreeDeletedColumns(void) { standinTraceAdd("svdFreeDeletedColumns"); }
int32_t svdShowTable(SmdTable *) {
    standinTraceAdd("svdShowTable");
    return 1;
}
// The table commands' other ways into the data table's windows: no view.
SvdView *svdShowNewTable(SmdTable *, const uint32_t *, SvdBoxProc) {
    standinTraceAdd("svdShowNewTable");
    return nullptr;
}
SvdView *svdShowContentsTable(SmdTable *, const uint8_t *, const uint32_t *, SvdBoxProc) {
    standinTraceAdd("svdShowContentsTable");
    return nullptr;
}
// Without a view there is no corner pop-up and no summary window.
int32_t svdSetDerivedKind(SvdView *, int32_t, int32_t) { return 1; }
int32_t svdSummaryPopupProc(WinObject *, SvdView *, int32_t, intptr_t) { return 0; }
void svdEndSummaryLink(SmdTable *) {}
SvdVarDesc *svdColumnAt(SvdView *, int32_t) { return nullptr; }
// Gives the caller an empty rectangle to work with, whereas svdCellTextRect leaves its rectangle
// as it was.
void svdCellRect(Rect *r, SvdView *, SvdVarDesc *, int32_t) { SetRect(r, 0, 0, 0, 0); }
void svdCellTextRect(SvdView *, Rect *, Boolean) {}
void svdEditCellAt(WinObject *, SvdView *, int32_t, int32_t, int32_t) {}
SvdView *svdViewOf(WinObject *) { return nullptr; }
int32_t svdSubsetColumns(SvdView *, SmdVar ***out) {
    *out = nullptr;
    return 0;
}
