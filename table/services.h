// Services of the data table's windows: the spreadsheet window class and
// its start-up, opening documents, the menu handlers, and the commands
// other modules reach by name. The column commands, Column Info, the row
// dialogs, search and the column lists' definition procedure are not built
// yet: standin/table.cpp answers for them until those modules land.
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

// Column and row commands (the column-commands issue); each answers the
// undo code it leaves, 32767 for none.
int32_t svdColsCommand(WinObject *o, SvdView *v, int32_t item);
int32_t svdColumnInfoCommand(WinObject *o, SvdView *v, int32_t column);
void svdAddColumns(WinObject *o, SvdView *v);
void svdMoveColumnsDialog(WinObject *o, SvdView *v);
void svdUnhideAll(WinObject *o, SvdView *v);
void svdAddRowsCommand(WinObject *o, SvdView *v, int32_t count);
int32_t svdMoveRowsDialog(WinObject *o, SvdView *v);
void svdSelectWhere(WinObject *o, SvdView *v);
