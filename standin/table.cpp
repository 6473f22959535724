// Stand-in for the data table's windows and menus: a kind-1 window class
// that shows nothing and closes, no document opened, menu commands not
// available.
#include "table/services.h"

#include "foundation/alerts.h"
#include "shell/scwind.h"
#include "shell/winobj.h"

static void svdActivate(WinObject *o, EventRecord *e) { winScrollActivate(o, e->modifiers & 1); }
static int32_t svdClose(WinObject *o, int16_t) {
    winDispose(o);
    return 1;
}

Boolean svdRegisterClass(void) {
    WinSlots s = {};
    s.activate = svdActivate;
    s.close = svdClose;
    return winNewClass(winKindTable, &s) != nullptr;
}
Boolean svdModuleInit(void) { return 1; }
// No document is opened (start-up's untitled table included).
SmdTable *svdOpenDocument(FileSpecRec *, int16_t, int32_t, const int32_t *) { return nullptr; }
void svdFileMenu(WinObject *, int32_t) { alertNotImplemented(); }
void svdRowsMenu(WinObject *, int32_t) { alertNotImplemented(); }
void svdColsMenu(WinObject *, int32_t) { alertNotImplemented(); }
void svdSearch(WinObject *, int32_t) { alertNotImplemented(); }
void svdFreeScrap(void) {}
void svdFreeDeletedColumns(void) {}
// Over no part of the window.
int16_t svdWindowPoint(WindowPtr, int16_t, int16_t) { return 0; }
void rowStateApplyPalette(int16_t, int16_t) { alertNotImplemented(); }
void svdColumnListLDEF(int16_t, Boolean, Rect *, Cell, int16_t, int16_t, ListHandle) {}
// No window is made: the table stays in the list of open tables.
int32_t svdShowTable(SmdTable *) { return 1; }
