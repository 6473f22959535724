// List helpers over the kit's List Manager: lists sized to whole rows,
// cells, selection queries, deleting and moving rows, clicks, and column
// lists, two-column lists of a table's columns (name, column reference)
// that can follow the table through a listener. Also the coloured list
// definition (LDEF 130) that draws tab-separated text in system colours.
#pragma once
#include <cstdint>

#include "kit/dialog.h"
#include "kit/list.h"

struct SmdTable;
struct SmdVar;
struct SmdListenerBundle;

ListHandle svListNew(WindowPtr window, int16_t columns, int16_t rows, Boolean scrollBar, Rect *rect, int16_t procID,
                     int16_t options);
ListHandle svListNewRows(WindowPtr window, int16_t rows, Boolean scrollBar, Rect *rect, int16_t procID,
                         int16_t options);
ListHandle svListNewInDialog(DialogPtr dialog, int16_t item, Boolean withGrowBox, ListHandle *listOut);
void svListSetUserHandle(ListHandle list, void *value);
void svListDispose(ListHandle list);

int16_t svListRowCount(ListHandle list);
int16_t svListAddRow(ListHandle list, int16_t position, const void *text, int16_t length);
void svListSetRowText(ListHandle list, const void *text, int16_t length, int16_t row);
void svListGetCell(ListHandle list, Cell cell, void *buffer, int16_t *length);
void svListSetCell(ListHandle list, const void *data, int16_t length, Cell cell);
void svListSelectCell(ListHandle list, Cell cell);
void svListSelectOnly(ListHandle list, Cell cell);
Boolean svListIsSelected(ListHandle list, Cell cell);
Boolean svListAnySelected(ListHandle list, const int16_t *flags);
int16_t svListSelectedCount(ListHandle list);
int16_t svListNextSelected(ListHandle list, int16_t after, unsigned char *buffer, int16_t *length);
Boolean svListDeselectAll(ListHandle list);
int16_t svListDeleteLastSelected(ListHandle list, int16_t limit);
Boolean svListDeleteCell(ListHandle list, Cell cell);
int16_t svListDeleteRows(ListHandle list, const int16_t *map, int16_t *flags);
int16_t svListFindValue(ListHandle list, const void *value, int16_t length);
void svListMoveRow(int16_t from, int16_t to, ListHandle list);
void blkDeleteShort(int16_t *array, int32_t last, int32_t index);
int32_t svListGetStack(ListHandle source, ListHandle list, const int16_t *map, void **array, int16_t size);
Boolean svListClick(ListHandle list, Point *point, uint16_t modifiers);
// A grey outline of the selected visible cells follows the mouse until the
// button is released; moved hears of each new mouse position. Returns where
// the mouse was released.
Point svListDragSelection(ListHandle list, void (*moved)(Point where));

// Column lists.
ListHandle svListNewColumnList(WindowPtr window, Rect *rect, SmdTable *table, int32_t mask,
                               SmdListenerBundle **registrationOut, int16_t options);
ListHandle svListNewColumnItem(DialogPtr dialog, SmdTable *table, int16_t item, int32_t mask, UserItemProcPtr drawProc);
void svListCloseColumnList(SmdTable *table, ListHandle list, SmdListenerBundle *registration);
SmdVar *svListRowColumn(ListHandle list, int16_t row);
void svListSetColumnRow(ListHandle list, SmdVar *column, int16_t row);
void svListSetColumnName(ListHandle list, SmdVar *column, int16_t row);
void svListAddColumnRow(ListHandle list, SmdVar *column);
void svListAppendColumn(ListHandle list, SmdVar *column);
void svListInsertColumnRow(ListHandle list, SmdVar *column, int16_t position);
void svListUpdateColumnRow(ListHandle list, SmdVar *column);
void *svListStackFromRows(ListHandle list, int16_t *rows, const int16_t *signs, int16_t n);
void *svListStackFromRowsAligned(ListHandle list, int16_t *rows, const int16_t *signs, int16_t n);
int32_t svListFilteredColumnListener(intptr_t list, intptr_t table, int32_t code, void *data);
int32_t svListColumnListener(intptr_t list, intptr_t table, int32_t code, void *data);

// Coloured lists (LDEF 130).
void svListColorLDEF(int16_t message, Boolean select, Rect *cellRect, Cell cell, int16_t dataOffset, int16_t dataLength,
                     ListHandle list);
// Draws a cell's content over its ground, with the port's colours set for its state.
typedef void (*SvListCellDrawProc)(const Rect *cellRect, Cell cell, ListHandle list);
// The draw and hilite messages of a list drawn in system colours; false for any
// other message, which the caller handles.
Boolean svListColorMessage(int16_t message, Boolean select, const Rect *cellRect, Cell cell, int16_t dataLength,
                           ListHandle list, SvListCellDrawProc draw);
void svListDrawTabbedText(Point point, ConstStr255Param text, const int16_t *tabStops);
void svListCellStyle(unsigned char *text);
