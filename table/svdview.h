// The spreadsheet view: one window's presentation of a data table.
//
// A view (window kind 1, a scrolling window whose kind data is the view)
// owns which columns are shown, in which order and how wide, which are
// hidden and marked, the current cell with its single in-place edit field,
// the scroll position and the view's undo record. The table owns the data
// and the row states; the view only listens to it. Several views may show
// one table. svdgrid.cpp draws and scrolls, svdedit.cpp selects and edits,
// svdclip.cpp copies and pastes, svddoc.cpp opens, saves and closes.
#pragma once
#include <cstdint>

#include "kit/dialog.h"
#include "kit/list.h"
#include "kit/textedit.h"
#include "kit/window.h"
#include "table/smdata.h"
#include "table/smdfile.h"
#include "table/smdlisten.h"
#include "table/services.h"
#include "table/svdderived.h"

struct WinObject;
struct SvdView;
struct SvdVarDesc;
struct SvdScrap;

typedef int32_t (*SvdClickProc)(Point pt, WinObject *o, SvdView *v, int32_t row, int32_t col, int32_t mode);
typedef int32_t (*SvdBoxProc)(WinObject *o, SvdView *v, int32_t box, intptr_t ref);

struct SvdVarDesc {
    SmdVar *column;
    int32_t left;
    int32_t right;
    int16_t width;
    int16_t just;  // -1 right-aligned (numeric), 0 left
    int16_t marked;
    SvdVarDesc *link;
    SmdVar *kept;
    SvdClickProc click;
    uint8_t lockState;  // 0 editable, 1 locked, 2 formula, 3 table locked, 4 source, 255 row state
    int32_t isNew;      // -1 while a new column was never typed into
    int32_t viewIndex;  // where a hidden or deleted column stood in the view
};

struct SvdCellUndo {
    int32_t row, col;
    uint8_t selStartBefore, selEndBefore, selStartAfter, selEndAfter;
    uint8_t length;
    unsigned char text[255];
};

struct SvdView {
    int32_t undoCode;
    int32_t undoKind;
    void *undoData;
    SvdCellUndo cellUndo;
    TEHandle edit;
    SmdTable *table;
    SmdListenerBundle *listeners;
    HandlerRec *rowStateListener;
    HandlerRec *styleListener;
    WinObject *object;
    SvdVarDesc **shown;
    SvdVarDesc *hidden;
    int32_t lastShown;
    int32_t rowCount;
    int32_t shownCapacity;
    int32_t visibleRows;
    int32_t visibleWidth;
    int32_t rowsPerUnit;
    int32_t hUnit;
    int32_t vUnit;
    int16_t rowHeight;
    int16_t stdColWidth;
    int16_t headerHeight;
    int16_t rowHeaderWidth;
    int32_t placedRow, placedCol;
    int32_t curRow, curCol;
    int32_t firstRow, firstCol, lastRow, lastCol;
    int32_t topRow, leftPixel;
    int32_t rowLimit, pixelLimit;
    int32_t batchFirst, batchLast;
    uint8_t textLineHeight, headLineHeight, textAscent, headAscent;
    uint8_t editLimit;
    uint8_t editState;
    uint8_t fieldActive;
    uint8_t closeMark;
    uint8_t quiet;
    int32_t firstMarked, lastMarked, markedCount;
    uint32_t boxRefs[3];
    SvdBoxProc boxProc;
    int32_t derivedMenu, derivedItem;
    Rect cornerPopup;
};

// Undo kinds.
enum {
    svdUndoNone = 0,
    svdUndoNumber = 1,
    svdUndoBlock = 2,
    svdUndoColumns = 3,
    svdUndoRows = 4,
    svdUndoRegion = 5,
    svdUndoCell = -1
};
// Hit codes of the grid.
enum {
    svdHitCorner = -5,
    svdHitEdge = -4,
    svdHitRowHeader = -3,
    svdHitColHeader = -2,
    svdHitCell = -1,
    svdHitModelBox = 1,
    svdHitRoleBox = 2,
    svdHitCornerPopup = 5,
    svdHitRightOfColumns = 6,
    svdHitBelowRows = 7
};

// ---- the view (svdview.cpp) ----
SvdView *svdNewView(SmdTable *t, const uint8_t *stored, const int32_t *list, const uint32_t *boxRefs, SvdBoxProc proc);
int32_t svdShowTable(SmdTable *t);
SvdView *svdShowNewTable(SmdTable *t, const uint32_t *boxRefs, SvdBoxProc proc);
SvdView *svdShowContentsTable(SmdTable *t, const uint8_t *widths, const uint32_t *boxRefs, SvdBoxProc proc);
int32_t svdShowStoredView(SmdTable *t, uint8_t *stored, uint32_t length, const int32_t *list);
void svdDisposeView(SvdView *v);
int32_t svdStoreViewState(WinObject *o, SvdView *v, SmdFileProp *rec);
void svdClearUndo(SvdView *v);
void svdFreeRegionUndo(SvdView *v);
SvdVarDesc *svdAllocColumnDesc(void);
void svdFreeColumnDesc(SvdVarDesc *d);
int32_t svdAddColumnDesc(SvdView *v, SmdVar *col, int32_t hint, int32_t index);
int32_t svdInsertColumnDesc(SvdView *v, SvdVarDesc *d, int32_t index);
void svdShiftColumnDescs(SvdVarDesc **descs, int32_t index, int32_t last, int32_t left);
void svdRecomputeEdges(SvdView *v);
SvdView *svdViewOf(WinObject *o);
SmdTable *svdGetTable(SvdView *v);
SvdVarDesc *svdColumnAt(SvdView *v, int32_t i);
SmdVar *svdDescColumn(SvdVarDesc *d);
SvdVarDesc *svdFindColumnDesc(SvdView *v, SmdVar *col);
int32_t svdColumnIndex(SvdView *v, SmdVar *col);
int32_t svdLastColumnIndex(SvdView *v);
int32_t svdFirstMarkedColumn(SvdView *v);
int32_t svdLastMarkedColumn(SvdView *v);
SmdVar *svdFirstMarkedVar(SvdView *v);
// A modal dialog's list of the table's columns in its user item, drawn by the
// dialog's updates.
ListHandle svdDialogColumnList(DialogPtr d, SmdTable *t, int16_t item);
void svdDialogColumnListDispose(ListHandle l);
Boolean svdHasHiddenColumns(SvdView *v);
int32_t svdEditState(SvdView *v);
Boolean svdIsEditCell(SvdView *v, int32_t row, int32_t col);
int32_t svdUndoCode(SvdView *v);
void svdSetUndoCode(SvdView *v, int32_t code);
void svdSetUndo(SvdView *v, void *data, int32_t kind);
void svdSetQuietChange(SvdView *v, uint8_t flag);
void svdSetCloseMark(SvdView *v, uint8_t mark);
int16_t svdHitKind(WinObject *o, Point pt);
// The marked shown columns, or every shown column when none is marked, as
// columns or as view positions; the count (0 when the block cannot be made).
int32_t svdSubsetColumns(SvdView *v, SmdVar ***out);
int32_t svdSubsetColumnIndexes(SvdView *v, int16_t **out);
// The stored window record's block from a view (big-endian, see smdfile.h).
enum { svdStoredTag = -1 };

// ---- the grid (svdgrid.cpp) ----
void svdMeasure(SvdView *v, const Rect *content, int32_t parts);
SvdVarDesc *svdNewColumnDesc(SvdView *v, SmdVar *col, int32_t hint);
// A column descriptor's lock state: 3 table locked, 4 a source or group
// column, 2 a formula, 1 locked, 255 row states, 0 editable.
uint8_t svdColumnLockState(SmdVar *col, bool tableLocked);
int32_t svdColumnWidth(SmdTable *t, SmdVar *col, const int32_t *rows);
// After a change of the text styles: each width scaled from the old
// standard column width to the new one, and, when the text grew, at least
// what its name and sampled cells take now.
void svdRefitColumnWidths(SvdView *v, int32_t oldStdWidth);
int32_t svdValuesWidth(SmdTable *t, SmdVar *col, const int32_t *rows);
int32_t svdColLeftX(SvdView *v, int32_t i);
int32_t svdRowTopY(SvdView *v, int32_t row);
void svdCellRect(Rect *r, SvdView *v, SvdVarDesc *d, int32_t row);
void svdCellTextRect(SvdView *v, Rect *r, Boolean nameCell);
void svdPopupRect(Rect *r, SvdView *v, int32_t col, int32_t box);
// A header pop-up box with its text centred and its shadow; the small font.
void svdDrawPopupBox(Rect b, ConstStr255Param s);
void svdUseSmallFont(void);
int32_t svdHitTest(SvdView *v, Point *pt, int32_t *row, int32_t *col);
void svdLayoutVisible(WinObject *o, SvdView *v);
// Rows the table announced before it counted them (Add Rows, rows put from
// values: the view's listener hears of them while the table still has its
// old count) are laid out at the view's next draw, key or click; true when
// the count changed. `inval` invalidates the window, for a key or click.
Boolean svdCatchUpRows(WinObject *o, SvdView *v, Boolean inval);
// Widens the row-header column until the corner's counts fit it in the
// small font with their inset (a table of tens of rows would otherwise read
// "21 R…"); rows being added are counted before the table counts them.
void svdFitCornerCounts(SvdView *v, int32_t rowCount);
// Widens the row headers (and draws the window again) when the marks of
// these states, with those the table has, would cover its row numbers;
// true when it did.
Boolean svdFitRowMarks(WinObject *o, SvdView *v, uint16_t marks);
void svdSetScrollMax(WinObject *o, int32_t bar, Boolean inval);
int32_t svdScrollToBars(WinObject *o);
// Scrolls by rows (exact at any row count) and by units of the horizontal bar.
int32_t svdScrollBy(WinObject *o, int32_t rows, int32_t hUnits);
void svdShowCell(WinObject *o, int32_t row, int32_t col);
int32_t svdScrollKey(WinObject *o, SvdView *v, int16_t modifiers, int16_t key);
void svdScrollBarClick(WinObject *o, ControlHandle bar, int16_t part, Point pt);
void svdScrollToColumn(WinObject *o, SvdView *v, int32_t index, Boolean inval);
void svdDrawGrid(WinObject *o);
void svdDrawSelectionCount(WindowPtr w, intptr_t ref);
int16_t svdSelectionBoxWidth(SvdView *v);
// Invalidates the whole selection count box (wider than the row header).
void svdInvalSelectionCount(SvdView *v);
void svdDrawRowHeaderCell(SvdView *v, int32_t row, uint16_t word, const Rect *r);
// Inverts a column's header outside its two pop-up boxes.
void svdDrawColumnMark(SvdView *v, int32_t col);
void svdInvalColumn(SvdView *v, int32_t index);
void svdInvalRowsFrom(SvdView *v, int32_t row);
void svdInvalCell(SvdView *v, int32_t row, int32_t col);
void svdPrint(WinObject *o, GrafPtr port, const Rect *page);

// ---- selection and editing (svdedit.cpp) ----
void svdContentClick(WinObject *o, Point pt, int16_t modifiers);
void svdCellClick(WinObject *o, SvdView *v, const Point *pt, int16_t modifiers, int32_t row, int32_t col);
void svdColumnClick(WinObject *o, int32_t col, int16_t modifiers, const Point *pt);
void svdRowHeaderClick(WinObject *o, int32_t row, int16_t modifiers);
void svdToggleColumnMark(SvdView *v, int32_t index);
void svdClearColumnMarks(SvdView *v, int32_t mode);
void svdCountMarkedColumns(SvdView *v);
void svdDeselectAll(SvdView *v);
void svdSelectCell(WinObject *o, SvdView *v);
void svdEditCellAt(WinObject *o, SvdView *v, int32_t row, int32_t col, int32_t state);
Boolean svdEndEdit(SvdView *v);
Boolean svdCommitEdit(SvdView *v, int32_t mode);
void svdPlaceEditField(SvdView *v);
void svdDeactivateField(SvdView *v);
void svdReloadField(SvdView *v);
Boolean svdCanEditCell(SvdView *v);
void svdEditKey(WinObject *o, SvdView *v, int32_t message, int16_t modifiers, int16_t ch);
int32_t svdEditCommand(WinObject *o, SvdView *v, int32_t command, int16_t ch);
void svdGoToSelectedRow(WinObject *o, SvdView *v, SmdTable *t, int32_t direction);
void svdKeyDown(WinObject *o, EventRecord *e, int16_t ch);
int32_t svdCodedCellClick(Point pt, WinObject *o, SvdView *v, int32_t row, int32_t col, int32_t mode);
// The coded column's values at pt (row -1: the name cell); the chosen item,
// 1 for the missing value, or 0.
int32_t svdValuePopup(WinObject *o, SvdView *v, int32_t row, int32_t col, Point pt);
// Stores value-table entry index (-1: missing) into the cell, or into the
// column's selected rows (all rows when none) for the name cell.
void svdStoreCellValue(WinObject *o, SvdView *v, int32_t row, int32_t col, int32_t index);

// ---- the mouse on the grid's frame (svdtrack.cpp) ----
// kind 1 modeling type, 2 role, 3 and 4 the boxes of a row-state column, 5 the corner.
void svdHeaderPopup(WinObject *o, SvdView *v, int32_t col, Point pt, int32_t kind);
// col -1: the row-header edge.
void svdDragColumnWidth(WinObject *o, SvdView *v, int32_t col);
// Whether the mouse moved far enough to select a block.
Boolean svdDragSelect(WinObject *o, SvdView *v, int32_t row, int32_t col, Point start, int16_t modifiers);
// While the button is down, the rows (columns) between the anchor and the
// mouse take the anchor's state, and those the mouse leaves go back; first..
// last is the range the click already set.
void svdTrackRowSelect(WinObject *o, SvdView *v, int32_t anchor, int32_t first, int32_t last);
void svdTrackColumnSelect(WinObject *o, SvdView *v, int32_t anchor, int32_t first, int32_t last);

// ---- change handlers (svdlisten.cpp) ----
int32_t svdTableChanged(intptr_t view, intptr_t window, int32_t code, void *arg);
int32_t svdAttributesChanged(intptr_t view, intptr_t window, int32_t code, void *arg);
int32_t svdBatchListener(intptr_t view, intptr_t window, int32_t code, void *arg);
int32_t svdRowStatesChanged(intptr_t object, const int32_t *rows, const uint16_t *words, int32_t count);

// ---- the clipboard (svdclip.cpp) ----
struct SvdRegion {
    int32_t colTotal, colTotalCopy;
    int32_t rowTotal, rowTotalCopy;
    int32_t colRangeCount, colRangeCapacity;
    int32_t *colRanges;  // pairs: first view index, one past the last
    int32_t rowRangeCount, rowRangeCapacity;
    int32_t *rowRanges;  // pairs: first row, row count
};
Boolean svdSelectionRegion(SvdView *v, SvdRegion *r, int32_t command);
void svdFreeRegion(SvdRegion *r);
int32_t svdCopy(SvdView *v, SvdRegion *r);
void svdatEditExport(void);
Boolean svdPaste(SvdView *v, SvdRegion *r);
Boolean svdCanPaste(SvdView *v);
Boolean svdPutScrapText(SvdView *v, ConstStr255Param text);
void svdClearRegion(SvdView *v, SvdRegion *r);
Boolean svdCheckRegionEditable(SvdView *v, SvdRegion *r);
int32_t svdRegionEdit(WinObject *o, SvdView *v, int32_t command);
Boolean svdPasteIntoCell(SvdView *v);
int32_t svdPasteLinesAtCell(WinObject *o, SvdView *v);

// ---- documents (svddoc.cpp) ----
void svdRevert(WinObject *o, SvdView *v, SmdTable *t);
int32_t svdSaveTableAs(WinObject *o, SvdView *v, SmdTable *t, int32_t mode);
int32_t svdMayClose(WinObject *o, SvdView *v, int32_t mode);
int32_t svdOwnerProc(intptr_t view, intptr_t window, int32_t message, void *arg);
int32_t svdDisposeWindow(WinObject *o, SvdView *v);
int32_t svdEditMenu(WinObject *o, int16_t item);
// Lists the marked columns (or all shown) of the selected rows (or all) in the journal.
void svdJournalTable(SvdView *v);
void svdAdjustMenus(WinObject *o);
