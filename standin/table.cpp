// Stand-in for the data table's commands not built yet: the column
// commands with undo, Column Info and the column dialogs, search, the row
// dialogs and the column lists' definition procedure. Each command says
// in one note alert that it is not available.
#include "table/services.h"

#include "foundation/alerts.h"

void svdSearch(WinObject *, int32_t) { alertNotImplemented(); }
int32_t svdColsCommand(WinObject *, SvdView *, int32_t) { return alertNotImplemented(), 32767; }
int32_t svdColumnInfoCommand(WinObject *, SvdView *, int32_t) { return alertNotImplemented(), 32767; }
void svdAddColumns(WinObject *, SvdView *) { alertNotImplemented(); }
void svdMoveColumnsDialog(WinObject *, SvdView *) { alertNotImplemented(); }
void svdUnhideAll(WinObject *, SvdView *) { alertNotImplemented(); }
void svdAddRowsCommand(WinObject *, SvdView *, int32_t) { alertNotImplemented(); }
int32_t svdMoveRowsDialog(WinObject *, SvdView *) { return alertNotImplemented(), 32767; }
void svdSelectWhere(WinObject *, SvdView *) { alertNotImplemented(); }
void svdColumnListLDEF(int16_t, Boolean, Rect *, Cell, int16_t, int16_t, ListHandle) {}
