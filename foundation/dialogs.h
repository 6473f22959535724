// Dialog helpers: every dialog of the program is a Dialog Manager dialog
// loaded by its 'DLOG' number. This layer places it, puts its buttons in
// Windows order unless the user asked for Macintosh order, reads and writes
// its items, runs radio groups, pop-up and combo boxes, supplies the modal
// filters with their keyboard equivalents and keeps the windows behind a
// modal dialog redrawn. DlgState carries a modal dialog's help item, key
// table and text fields; the launch dialogs (launchdlg.h) extend its use.
#pragma once
#include <cstdint>

#include "kit/dialog.h"
#include "kit/list.h"
#include "kit/menu.h"

struct WinObject;
struct DlgListGroup;

struct DlgItemKey {
    int16_t key;  // a character code
    int16_t item;
};

// A run of i16: n, n item numbers, n maximum lengths, n kinds (2: takes Return).
typedef int16_t DlgTextItems;

struct DlgState {
    ModalFilterProcPtr filterProc;
    GrafPtr savedPort;
    int16_t flags;
    int16_t helpItem;
    int16_t helpTopic;
    int16_t centerItem;
    int16_t paramItem;
    int16_t titleFlag;
    unsigned char *centerText;
    unsigned char *paramText;
    unsigned char *title;
    int16_t keyCount;
    DlgItemKey *keyTable;
    DlgTextItems *textItems;
    int16_t *tabOrder;
    DlgListGroup *listGroup;
    int16_t focusIndex;
    int16_t clickList, clickRow, nextFocus;
    uint8_t doubleClick;
};

// Opening and closing.
DialogPtr dlgGetNew(int16_t id, void *storage, int16_t hideItem);
// Moves a dialog resource's rectangle to where the host puts dialogs, for
// the dialog made from it next; false when the resource is missing or short.
bool dlgCenterResource(int16_t id);
DialogPtr dlgOpen(int16_t id, int16_t hideItem, GrafPtr *portSave, intptr_t refCon);
void dlgClose(DialogPtr dialog, GrafPtr savedPort);
int16_t dlgHiddenItem(DialogPtr dialog);
void dlgOrderButtons(DialogPtr dialog, int16_t second);
// Windows' order for every dialog and alert as the kit loads it (its
// dialog-load procedure): OK and Cancel (items 1 and 2) change places where
// Cancel stands left of OK on one row with no other button left of OK.
void dlgOrderLoadedButtons(DialogPtr dialog);
void dlgSwapButtons(DialogPtr dialog, int16_t first, int16_t second);

// Items.
void dlgGetItemRect(DialogPtr d, int16_t item, Rect *r);
void dlgSetItemRect(DialogPtr d, int16_t item, const Rect *r);
void dlgSetItemProc(DialogPtr d, int16_t item, UserItemProcPtr proc);
void dlgMakeStatic(DialogPtr d, int16_t item);
Handle dlgGetItemHandle(DialogPtr d, int16_t item);
void dlgDisableItem(DialogPtr d, int16_t item);
void dlgEnableItem(DialogPtr d, int16_t item);
void dlgEnableItemIf(DialogPtr d, int16_t item, Boolean on);
Boolean dlgIsItemDisabled(DialogPtr d, int16_t item);
Boolean dlgItemEnabled(DialogPtr d, int16_t item);
void dlgShowItemIf(DialogPtr d, int16_t item, int32_t n);
void dlgFrameItem(DialogPtr d, int16_t item);
int16_t dlgGetValue(DialogPtr d, int16_t item);
void dlgSetValue(DialogPtr d, int16_t item, int16_t value);
void dlgGetControlTitle(DialogPtr d, int16_t item, unsigned char *title);
void dlgSetControlTitle(DialogPtr d, int16_t item, ConstStr255Param title);
void dlgUncheckDisable(DialogPtr d, int16_t item);
int16_t dlgToggleCheck(DialogPtr d, int16_t item);
int16_t dlgFindItemAt(DialogPtr d, Point *point);
Boolean dlgTrackItem(DialogPtr d, int16_t item);
void dlgCenterItemText(DialogPtr d, ConstStr255Param text, int16_t item);
ListHandle dlgNewItemList(DialogPtr d, int16_t item, int16_t columns, int16_t rows, Boolean scrollBar, int16_t procID,
                          UserItemProcPtr drawProc, int16_t flags);
void dlgListItemDraw(DialogPtr d, int16_t item, ListHandle list);
void dlgNothing(void);

// Text and numbers.
void dlgGetText(DialogPtr d, int16_t item, unsigned char *text);
void dlgSetText(DialogPtr d, int16_t item, ConstStr255Param text);
Boolean dlgGetTextMax(DialogPtr d, int16_t item, unsigned char *text, int16_t max);
void dlgSelectText(DialogPtr d, int16_t item, ConstStr255Param text);
void dlgFocusText(DialogPtr d, int16_t item, int16_t start);
void dlgCopyItemText(DialogPtr d, int16_t from, int16_t to);
void dlgSetItemParam(DialogPtr d, int16_t item, ConstStr255Param text);
void dlgSetLong(DialogPtr d, int16_t item, int32_t n);
void dlgSetInteger(DialogPtr d, int16_t item, int32_t n);
Boolean dlgGetLong(DialogPtr d, int16_t item, int32_t *out);
Boolean dlgGetInteger(DialogPtr d, int16_t item, int32_t *out);
Boolean dlgIsDigitsText(DialogPtr d, int16_t item);
void dlgSetNumber(DialogPtr d, int16_t item, double value, int32_t width, int32_t format);
void dlgGetNumber(DialogPtr d, int16_t item, double *out);
void dlgSetDate(DialogPtr d, int16_t item, double date);
void dlgGetNumbers(DialogPtr d, const int16_t *list, double *values);
void dlgGetTextsMax(DialogPtr d, const DlgTextItems *textItems, unsigned char **buffers);

// Radio buttons.
int16_t dlgRadioGroup(DialogPtr d, int16_t first, int16_t last, int16_t item);
void dlgSetRadioRange(DialogPtr d, int16_t first, int16_t n, int16_t chosen);
int16_t dlgGetRadioRange(DialogPtr d, int16_t first, int16_t n);

// Pop-up boxes and combo boxes.
void dlgDrawPopup(const Rect *rect, MenuHandle menu, int16_t itemNo);
Boolean dlgPopupSelect(Point where, MenuHandle menu, int16_t *selection, DialogPtr d, int16_t item);
MenuHandle dlgComboBuild(DialogPtr d, MenuHandle menu, int16_t menuID, int16_t item, int16_t option);
Boolean dlgComboGet(Point where, MenuHandle menu, int16_t *selection, DialogPtr d, int16_t item);
void dlgComboSet(DialogPtr d, int16_t item, int16_t value);

// Default-button outline.
void dlgDrawDefaultOutline(DialogPtr d, int16_t item);
UserItemProcPtr dlgGetOutlineProc(void);
void dlgMoveDefaultOutline(DialogPtr d, int16_t button, int16_t outlineItem);

// Filters and events.
Boolean dlgStandardFilter(DialogPtr d, EventRecord *event, int16_t *itemHit);
ModalFilterProcPtr dlgGetFilterProc(void);
void dlgPassEvent(DialogPtr d, EventRecord *event);
Boolean dlgNeedsRefresh(WindowPtr w);
void dlgRefreshWindow(WindowPtr w);
void dlgModelessEvent(WindowPtr dialog, EventRecord *event);
int32_t dlgEditCommand(WinObject *o, int16_t item);
void dlgCopyAsPicture(void);

// Dialogs with a DlgState.
DialogPtr dlgOpenModal(int16_t id, int16_t hideItem, DlgState *state);
int16_t dlgModalStep(DialogPtr d, DlgState *state);
void dlgCloseModal(DialogPtr d, DlgState *state);
Boolean dlgModalFilter(DialogPtr d, EventRecord *event, int16_t *itemHit);
Boolean dlgFilterProc(DialogPtr d, EventRecord *event, const DlgTextItems *textItems, int16_t *itemHit);
Boolean dlgStateKey(DialogPtr d, EventRecord *event, int16_t *itemHit);
Boolean dlgEditMenuKey(DialogPtr d, TEHandle textEdit, int16_t ch);
void dlgFillItemTable(DlgItemKey *table, int16_t n, int16_t firstItem, int16_t firstKey);
int16_t dlgItemForKey(DialogPtr d, const DlgItemKey *table, int16_t n, int16_t key);
Boolean dlgIsEditItem(DialogPtr d, int16_t item);
int16_t dlgFindEditField(DialogPtr d, const int16_t *items, int16_t n, int16_t *itemOut);
Boolean dlgReturnAllowed(DialogPtr d, const DlgTextItems *textItems, int16_t *itemOut);
void dlgActivateTE(DialogPtr d, Boolean on);
Boolean dlgIsReturnKey(DialogPtr d, int16_t ch);

// Field widths for numbers.
int32_t numDecimalExponent(double value);
int32_t numWidthForValue(double value);
int32_t numDecimalsForWidth(double value, int32_t width);
