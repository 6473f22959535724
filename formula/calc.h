// The calculator: the window in which a column's formula is built and
// edited as a tree. Its top panel (keypad, column list, function browser,
// constant field) is laid out from a dialog item list; below it the formula
// is drawn as mathematics, scrolled and selected. Editing keeps one undo
// state and one formula clipboard for the whole run.
#pragma once
#include "formula/layout.h"
#include "formula/parmlist.h"
#include "formula/record.h"
#include "kit/control.h"
#include "kit/list.h"
#include "kit/sane.h"
#include "kit/textedit.h"
#include "shell/scwind.h"

enum CalcFocus : int32_t {
    calcFocusFormula = 0,
    calcFocusColumns = 1,
    calcFocusField = 2,
    calcFocusCategories = 3,
    calcFocusFunctions = 4
};
enum CalcConstMode : int32_t { calcConstNone = 0, calcConstNumber = 1, calcConstText = 2, calcConstRowState = 3 };
enum { calcListColumns = 0, calcListCategories = 1, calcListFunctions = 2 };
enum : int16_t { calcPanelDitl = 8874, calcModeLabels = 131, calcSymbolFonts = 27399, calcDragCursor = 20423 };
// Command kinds of keypad buttons and browser rows.
enum : uint16_t {
    calcKindInsert = 0x6D74,
    calcKindAction = 0x6163,
    calcKindCategory = 0x6368,
    calcKindEntries = 0x656E
};
enum : int16_t { calcButtonCdefId = 128, calcValueDialogId = 129, calcKindMenuId = 129, calcRowStateMenuId = 31212 };

// The calculator's part of a formula record: the kind data of its window.
struct CalcWindow {
    ExprRecord *rec;
    Scwind *object;
    int16_t panelHeight, panelWidth;
    int32_t focus;
    ControlHandle applyButton, groupDeleteButton;
    int16_t panelFont, panelSize;
    ListHandle lists[3];
    Rect listRects[3];
    int32_t constMode;
    decimal constValue;
    uint16_t rowState;
    TEHandle field;
    Rect labelStrip;
    int16_t labelBaseline;
    ExprDisplayFonts fonts;
    int16_t scrollV, scrollH;
    Rect formulaArea;
    Point placedSize;  // the window size the bars were placed for
};

// A row of the browser or a keypad button: what picking it does.
struct CalcItem {
    uint16_t kind;
    intptr_t value;  // descriptor, action procedure or METH ID
    uint32_t extra;  // 'parm' or 'var ' for kind 'en'
};
typedef int32_t (*CalcActionProc)(ExprRecord *rec);

// ---- entry points (calchooks.cpp): the rest of the engine reaches the
// calculator through them, so that programs without the shell (the data
// table's and the numeric library's tests) link the engine without it.
// exprInit installs them; until then nothing is shown or drawn.
void calcShowWindow(ExprRecord *rec);
int32_t calcRedraw(ExprRecord *rec);
PicHandle exprDrawPicture(ExprRecord *rec, ExprNodes nodes);
int32_t exprInsertFunction(ExprRecord *rec, FrmDescriptor *d, ExprNodes defaults, int32_t position, int32_t selection);
void calcDisposeWindow(ExprRecord *rec);
// Keeps the undo state before a change (0, or -108: the change is cancelled).
int32_t calcSaveUndo(ExprRecord *rec);
// Replaces the selected subtree by the array.
int32_t calcReplaceSelection(ExprRecord *rec, ExprNodes nodes);
struct CalcEntryPoints {
    void (*show)(ExprRecord *rec);
    int32_t (*redraw)(ExprRecord *rec);
    PicHandle (*picture)(ExprRecord *rec, ExprNodes nodes);
    int32_t (*insert)(ExprRecord *rec, FrmDescriptor *d, ExprNodes defaults, int32_t position, int32_t selection);
    void (*dispose)(ExprRecord *rec);
    int32_t (*saveUndo)(ExprRecord *rec);
    int32_t (*replaceSelection)(ExprRecord *rec, ExprNodes nodes);
};
void calcSetEntryPoints(const CalcEntryPoints *e);
// Installs the entry points and gives every registered function its display
// and insert handlers (a slot already filled keeps its handler).
void calcInstall(void);

// ---- window (calcwin.cpp)
void calcShow(ExprRecord *rec);
WindowPtr calcWindowOf(ExprRecord *rec);
OSErr calcNewWindow(ExprRecord *rec);
CalcWindow *calcOf(ExprRecord *rec);
void calcWindowDispose(ExprRecord *rec);
Boolean calcRegisterClass(void);
void calcFormulaArea(CalcWindow *cw);
void calcPlaceScrollBars(CalcWindow *cw);
// Pins and lays out a size the window was given from outside its grow box.
void calcCheckWindowSize(CalcWindow *cw);
// The column list's click loop: with Command held, tracking ends after one turn.
Boolean calcColumnClickLoop(void);
int16_t calcBarSetRange(ControlHandle bar, int16_t extent, int16_t lo, int16_t hi, int16_t selLo, int16_t selHi);
void calcScrollRanges(CalcWindow *cw);
void calcScrollBy(CalcWindow *cw, int16_t dh, int16_t dv);
void calcSetFocus(ExprRecord *rec, int32_t focus);
void calcNextFocus(ExprRecord *rec);
Boolean calcActivate(ExprRecord *rec, Boolean active);
int32_t calcWinClose(WinObject *o, int16_t mode);
void calcClick(ExprRecord *rec, Point local, uint16_t modifiers);
// The modifiers of the click or key being handled (insert handlers read the option key).
uint16_t calcModifiers(void);
void calcWinKey(WinObject *o, EventRecord *e, int16_t ch);

// ---- drawing (calcdraw.cpp)
void calcBeginFormulaDrawing(ExprRecord *rec);
void calcEndFormulaDrawing(ExprRecord *rec);
int32_t calcReformat(ExprRecord *rec);
int32_t calcRedrawNow(ExprRecord *rec);
void calcInvalidateNode(ExprRecord *rec, ExprNode *node);
void calcDrawFormulaArea(ExprRecord *rec);
// Inverts the rectangle, clipped to the visible region, in the highlight colour.
void calcInvertRect(const Rect *rect);
void calcDrawPanels(ExprRecord *rec);
void calcUpdate(WinObject *o);
PicHandle calcDrawPicture(ExprRecord *rec, ExprNodes nodes);
int32_t calcButtonCdef(int16_t variation, ControlHandle c, int16_t message, intptr_t param);

// ---- editing (calcedit.cpp)
void calcSelectNode(ExprRecord *rec, int32_t index);
void calcSelectShow(ExprRecord *rec, int32_t index);
int32_t calcSelectAt(ExprRecord *rec, Point formulaPt);
void calcFormulaClick(ExprRecord *rec, Point local, uint16_t modifiers);
Boolean calcFormulaKey(ExprRecord *rec, int16_t ch);
int32_t calcKeepUndo(ExprRecord *rec);
int32_t calcReplaceNode(ExprRecord *rec, int32_t index, ExprNodes nodes, int32_t selection);
int32_t calcReplaceSelectionNow(ExprRecord *rec, ExprNodes nodes);
int32_t calcPromoteChild(ExprRecord *rec, int32_t child);
void calcClearSelection(ExprRecord *rec, uint16_t modifiers);
int32_t calcDropSubtree(ExprRecord *rec, int32_t source, int32_t destination, uint16_t modifiers);
int32_t calcArgGroup(ExprRecord *rec, int32_t *fixedOut);
int32_t calcAddArgGroup(ExprRecord *rec);
int32_t calcDeleteArgGroup(ExprRecord *rec);
int32_t calcRevert(ExprRecord *rec);
int32_t calcWinEdit(WinObject *o, int16_t item);
void calcEditCommand(ExprRecord *rec, int16_t item);
void calcAdjustEditMenu(ExprRecord *rec);
OSErr calcCopySelection(ExprNodes nodes, int32_t index);
OSErr calcScrapImport(ExprRecord *rec);
OSErr calcScrapExport(ExprRecord *rec);
Handle calcClipboard(void);
void calcResetSession(void);
Boolean calcConstKey(ExprRecord *rec, int16_t ch);
void calcConstLoad(ExprRecord *rec, int32_t index);
void calcConstSetMode(ExprRecord *rec, int32_t mode);
void calcRowStatePopup(ExprRecord *rec);
MenuHandle calcRowStateMenu(void);
int32_t calcReduceFont(ExprRecord *rec);
int32_t calcEnlargeFont(ExprRecord *rec);

// ---- inserting (calcinsert.cpp)
int32_t exprInsertWrapped(ExprRecord *rec, FrmDescriptor *d, ExprNodes extras, int32_t position, int32_t selected);
int32_t exprInsertTarget(ExprRecord *rec, FrmDescriptor *d);
int32_t calcInsertNodes(ExprRecord *rec, ExprNodes nodes);
int32_t exprInsertPlain(ExprRecord *rec, FrmDescriptor *d);
int32_t exprInsertScriptDefault(ExprRecord *rec, FrmDescriptor *d);
int32_t exprInsertUnaryMinus(ExprRecord *rec, FrmDescriptor *d);
int32_t exprInsertLiteral(ExprRecord *rec, FrmDescriptor *d);
int32_t exprInsertLeaf(ExprRecord *rec, FrmDescriptor *d);
int32_t exprInsertColumn(ExprRecord *rec, FrmDescriptor *d);
int32_t exprInsertBigOperator(ExprRecord *rec, FrmDescriptor *d);
int32_t calcInsertExpOfE(ExprRecord *rec);
int32_t exprScaleSelection(ExprRecord *rec, double scale, double offset);
void exprCalcInsertHandlers(uint32_t code, FrmHandlers *h);

// ---- browser, keypad and commands (calcbrowse.cpp)
Boolean calcResolveItem(uint16_t kind, intptr_t *value, uint32_t extra);
void calcSetupControl(ExprRecord *rec, ControlHandle c);
int16_t calcListAddMeth(ListHandle list, int16_t methId, int16_t extraRows);
void calcListLoadMeth(ListHandle list, const Rect *r, int16_t methId);
Boolean calcListSelectedItem(ListHandle list, CalcItem *item);
void calcListPerform(ExprRecord *rec, ListHandle list);
Boolean calcListClick(ExprRecord *rec, int32_t which, Point local, uint16_t modifiers);
Boolean calcListKey(ExprRecord *rec, int16_t ch, int32_t which, Boolean leftAllowed, Boolean rightAllowed);
Boolean calcKey(ExprRecord *rec, int16_t ch);
void calcEnter(ExprRecord *rec);
void calcTypedName(ExprRecord *rec, int16_t ch, uint32_t when);
// A key the calculator handled ends the typed name.
void calcTypedNameReset(void);
// Forgets a typed name waiting to be inserted into the record (all, for none).
void calcTypedNameForget(ExprRecord *rec);
Boolean calcFindFunction(ExprRecord *rec, ConstStr255Param name);
void calcSelectParameter(ExprRecord *rec, int32_t index);
void calcCommand(ExprRecord *rec, uint16_t code, intptr_t item, uint32_t extra);
int32_t calcPerformItem(ExprRecord *rec, uint16_t kind, intptr_t value, uint32_t extra);
void calcControlAction(ControlHandle c, int16_t part);
int32_t calcLastResult(void);
int32_t calcSelectEnclosing(ExprRecord *rec);
int32_t calcNewParameter(ExprRecord *rec);
int32_t calcNewVariable(ExprRecord *rec);
int16_t calcValueDialog(ExprParmEntry *entry, Boolean deleteAllowed, Boolean valueShown);
int16_t calcDitlFirstItem(int16_t id, Handle *ditl, int32_t *offset);
Boolean calcDitlNextItem(Handle ditl, int32_t *offset, int16_t *type, Rect *r, int16_t *dataId);
// Process-wide calculator flags: 1 an action runs, 2 keep the focus.
uint32_t *calcFlags(void);
