// List Manager: lists of cells in a rectangle of a window, with selection,
// the click loop, scroll bars, and drawing through list definitions.
//
// Cells are kept as in the Toolbox: one data handle (`cells`) holding every
// cell's bytes in row order, so a definition procedure may read a cell at
// its data offset. Definitions are procedures registered for an LDEF id
// (kitRegisterLDEF, or ASI_CodeResource in the win build); an id with no
// registered procedure draws with the standard definition (the cell's
// bytes as text).
#pragma once
#include "kit/control.h"

typedef Point Cell;
typedef Rect ListBounds;
typedef char **DataHandle;
typedef Boolean (*ListClickLoopProcPtr)(void);

struct ListRec;
typedef ListRec *ListPtr;
typedef ListPtr *ListHandle;

struct ListRec {
    Rect rView;
    GrafPtr port;
    Point indent;
    Point cellSize;
    Rect visible;  // the visible cells, bottom and right exclusive
    ControlHandle vScroll;
    ControlHandle hScroll;
    SignedByte selFlags;
    Boolean lActive;
    SignedByte lReserved;
    SignedByte listFlags;
    int32_t clikTime;
    Point clikLoc;
    Point mouseLoc;
    ListClickLoopProcPtr lClikLoop;
    Cell lastClick;
    intptr_t refCon;
    Handle listDefProc;  // holds the 16-bit LDEF id
    Handle userHandle;
    ListBounds dataBounds;
    DataHandle cells;
    int16_t maxIndex;
    // the kit's own
    uint16_t kitSelFlags;  // the flags ASI_LSetSelFlags gave, all 16 bits
    Boolean kitDoDraw;
    Boolean kitHasGrow;
    Handle kitOffsets;    // int32 offset of each cell in `cells`, and the end
    Handle kitSelection;  // one byte per cell
    Cell kitAnchor;       // where shift-click extends from
};

// selFlags
enum : uint16_t {
    lOnlyOne = 0x80,
    lExtendDrag = 0x40,
    lNoDisjoint = 0x20,
    lNoExtend = 0x10,
    lNoRect = 0x08,
    lUseSense = 0x04,
    lNoNilHilite = 0x02,
};
// LDEF messages.
enum { lInitMsg = 0, lDrawMsg = 1, lHiliteMsg = 2, lCloseMsg = 3 };

typedef void (*ListDefProcPtr)(int16_t lMessage, Boolean lSelect, Rect *lRect, Cell lCell, int16_t lDataOffset,
                               int16_t lDataLen, ListHandle lHandle);
void kitRegisterLDEF(int16_t id, ListDefProcPtr proc);

ListHandle LNew(const Rect *rView, const ListBounds *dataBounds, Point cSize, int16_t theProc, WindowPtr theWindow,
                Boolean drawIt, Boolean hasGrow, Boolean scrollHoriz, Boolean scrollVert);
void LDispose(ListHandle lh);
// Rows and columns are inserted before rowNum / colNum (at the end when
// beyond); the count added is returned.
int16_t LAddRow(int16_t count, int16_t rowNum, ListHandle lh);
int16_t LAddColumn(int16_t count, int16_t colNum, ListHandle lh);
void LDelRow(int16_t count, int16_t rowNum, ListHandle lh);  // count 0: every row
void LDelColumn(int16_t count, int16_t colNum, ListHandle lh);

void LSetCell(const void *dataPtr, int16_t dataLen, Cell theCell, ListHandle lh);
// dataLen is the buffer's size in, the cell's length out (at most the size).
void LGetCell(void *dataPtr, int16_t *dataLen, Cell theCell, ListHandle lh);
void LAddToCell(const void *dataPtr, int16_t dataLen, Cell theCell, ListHandle lh);
void LClrCell(Cell theCell, ListHandle lh);
void LGetCellDataLocation(int16_t *offset, int16_t *len, Cell theCell, ListHandle lh);
inline void LFind(int16_t *offset, int16_t *len, Cell c, ListHandle lh) { LGetCellDataLocation(offset, len, c, lh); }

void LSetSelect(Boolean setIt, Cell theCell, ListHandle lh);
// With next, the first selected cell at or after theCell in row order.
Boolean LGetSelect(Boolean next, Cell *theCell, ListHandle lh);
Boolean LNextCell(Boolean hNext, Boolean vNext, Cell *theCell, ListHandle lh);

// Clicks: plain selects the cell alone, shift extends from the last click,
// command adds or removes one cell; a drag follows the mouse; lClikLoop is
// called at every turn while the button is down (false stops the click).
// True for a double-click in the same cell.
Boolean LClick(Point pt, uint16_t modifiers, ListHandle lh);
Cell LLastClick(ListHandle lh);

void LScroll(int16_t dCols, int16_t dRows, ListHandle lh);
void LAutoScroll(ListHandle lh);
void LUpdate(RgnHandle theRgn, ListHandle lh);
void LDraw(Cell theCell, ListHandle lh);
void LDoDraw(Boolean drawIt, ListHandle lh);
inline void LSetDrawingMode(Boolean drawIt, ListHandle lh) { LDoDraw(drawIt, lh); }
void LSize(int16_t listWidth, int16_t listHeight, ListHandle lh);
void LActivate(Boolean act, ListHandle lh);
void LCellSize(Point cSize, ListHandle lh);
void LRect(Rect *cellRect, Cell theCell, ListHandle lh);

// The lists alive whose port is port, oldest first: how many, and up to
// max of them.
int32_t kitListsOfPort(GrafPtr port, ListHandle *lists, int32_t max);

// The selection flags of the next list LNew makes (then 0 again): the low
// byte becomes its selFlags; all 16 bits are kept in kitSelFlags.
void ASI_LSetSelFlags(int16_t flags);
