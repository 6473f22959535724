// Services of the data table's windows: the spreadsheet window class and
// its start-up, opening documents, the menu handlers, and the commands
// other modules reach by name.
#pragma once
#include <cstdint>

#include "kit/list.h"
#include "kit/window.h"

struct SmdTable;
struct FileSpecRec;
struct WinObject;
struct SvdView;

Boolean svdRegisterClass(void);
Boolean svdModuleInit(void);
// Opens the document of the open-file record (file reference, show-default
// flag, optional column subset) in its windows; the table, or null.
SmdTable *svdOpenDocument(FileSpecRec *rec, int16_t refNum, int32_t showDefault, const int32_t *subset);
void svdFileMenu(WinObject *o, int32_t item);
void svdRowsMenu(WinObject *o, int32_t item);
void svdColsMenu(WinObject *o, int32_t item);
void svdSearch(WinObject *o, int32_t item);
void svdFreeScrap(void);
void svdFreeDeletedColumns(void);
// What part of a data table window a point (window coordinates) is over.
int16_t svdWindowPoint(WindowPtr w, int16_t x, int16_t y);
void rowStateApplyPalette(int16_t which, int16_t item);
void svdColumnListLDEF(int16_t message, Boolean select, Rect *cellRect, Cell cell, int16_t dataOffset, int16_t dataLen,
                       ListHandle list);
// Saving a table: mode 0 asks first (closing), 1 Save, 2 Save As, 3 asks
// without a Cancel choice; 1 when the caller may go on.
int32_t svdSaveTable(SmdTable *t, int32_t mode);

// Column and row commands. The column commands answer the undo code they
// leave, 32767 when they changed nothing that bears on it.
int32_t svdColsCommand(WinObject *o, SvdView *v, int32_t item);
// -1 a new column; 0 every marked column (option held: its value source).
int32_t svdColumnInfoCommand(WinObject *o, SvdView *v, int32_t which);
// The Column Info dialog for the view column, or -1 for new columns; 1
// when new columns were added.
int32_t svdColumnInfo(WinObject *o, SvdView *v, int32_t index);
// A count above 0 adds that many columns like the first (position 0) or
// last (-1) column without asking; 0 asks in the dialog.
void svdAddColumns(WinObject *o, SvdView *v, int32_t count, int32_t position);
void svdMoveColumnsDialog(WinObject *o, SvdView *v);
void svdUnhideAll(WinObject *o, SvdView *v);
void svdAddRowsCommand(WinObject *o, SvdView *v, int32_t count);
// A count above 0 inserts without asking; position -1 is the end.
int32_t svdAddRows(WinObject *o, SvdView *v, int32_t count, int32_t position);
int32_t svdMoveRowsDialog(WinObject *o, SvdView *v);
int32_t svdSelectWhere(WinObject *o, SvdView *v);

// Search and replace: one set of options and texts for the whole run.
int32_t svdSearchDialog(void);
Boolean svdSearchHasText(void);
void svdUndoReplace(WinObject *o, SvdView *v);
// The 0-based offset of needle in haystack, or -1; diacritics are not
// significant. The haystack is used as scratch: callers pass a copy.
int32_t pstrFindText(unsigned char *haystack, ConstStr255Param needle, int32_t caseSensitive);
