// Services of the data table whose modules are not built yet: the data
// table windows and their menus (opening documents among them) and the
// column lists' definition procedure. standin/table.cpp answers for them
// until those modules land.
#pragma once
#include <cstdint>

#include "kit/list.h"
#include "kit/window.h"

struct SmdTable;
struct FileSpecRec;
struct WinObject;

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
// Shows a table in a spreadsheet window; 0 when it could not be shown.
int32_t svdShowTable(SmdTable *t);
