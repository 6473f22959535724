// Dialog Manager: dialogs and alerts from DLOG, ALRT and DITL resources,
// their items, the modal loop with filter procedures, modeless dialogs,
// ParamText substitution, and the kit's combo boxes.
//
// A dialog is a window (window kind dialogKind) whose record continues with
// the item list and the one TextEdit record its edit-text items share. The
// item list is the kit's own (pointer-sized handles), built from the DITL
// when the dialog is made; the DITL resource itself is only read. A DITL or
// ALRT whose counts or lengths do not fit the resource is refused.
//
// In the headless backend ModalDialog and the alerts take the test driver's
// answer for the next "dialog" or "alert" (kit/testdriver.h) once the input
// queued before it has been used; a loop that sees only idle turns fails
// the test with a message naming the dialog.
#pragma once
#include "kit/control.h"
#include "kit/event.h"
#include "kit/menu.h"
#include "kit/textedit.h"
#include "kit/window.h"

struct DialogRecord {
    WindowRecord window;
    Handle items;       // the kit's item list
    TEHandle textH;     // shared by the edit-text items; nil without one
    int16_t editField;  // current edit-text item, 0-based; -1 for none
    int16_t editOpen;
    int16_t aDefItem;  // the default item (Return and Enter)
    // the kit's own
    int16_t kitResID;  // DLOG or ALRT id, 0 for NewDialog
    int16_t kitCancelItem;
    int16_t kitAlertIcon;  // -1 none, else stopIcon, noteIcon or cautionIcon
    Boolean kitIsAlert;
    Boolean kitOwnsStorage;
};
typedef DialogRecord *DialogPeek;
typedef WindowPtr DialogPtr;
typedef DialogPtr DialogRef;

// Item types.
enum {
    userItem = 0,
    ctrlItem = 4,
    btnCtrl = 0,
    chkCtrl = 1,
    radCtrl = 2,
    resCtrl = 3,
    statText = 8,
    editText = 16,
    iconItem = 32,
    picItem = 64,
    itemDisable = 128,
};
enum { ok = 1, cancel = 2, kOK = 1, kCancel = 2 };
enum { stopIcon = 0, noteIcon = 1, cautionIcon = 2 };

typedef Boolean (*ModalFilterProcPtr)(DialogPtr theDialog, EventRecord *theEvent, int16_t *itemHit);
typedef void (*UserItemProcPtr)(DialogPtr theDialog, int16_t itemNo);
typedef ModalFilterProcPtr ModalFilterUPP;
typedef UserItemProcPtr UserItemUPP;

void InitDialogs(void *resumeProc);
// From DLOG `id` and its DITL; nil when either is missing or damaged.
DialogPtr GetNewDialog(int16_t dialogID, void *dStorage, WindowPtr behind);
// `items` is a DITL image in the kit's memory order (as the Resource
// Manager holds a loaded DITL); the dialog copies what it needs.
DialogPtr NewDialog(void *dStorage, const Rect *boundsRect, ConstStr255Param title, Boolean visible, int16_t procID,
                    WindowPtr behind, Boolean goAwayFlag, intptr_t refCon, Handle items);
DialogPtr NewColorDialog(void *dStorage, const Rect *boundsRect, ConstStr255Param title, Boolean visible,
                         int16_t procID, WindowPtr behind, Boolean goAwayFlag, intptr_t refCon, Handle items);
void CloseDialog(DialogPtr d);
void DisposeDialog(DialogPtr d);
inline void DisposDialog(DialogPtr d) { DisposeDialog(d); }

void ModalDialog(ModalFilterProcPtr filterProc, int16_t *itemHit);
Boolean IsDialogEvent(const EventRecord *theEvent);
Boolean DialogSelect(const EventRecord *theEvent, DialogPtr *theDialog, int16_t *itemHit);
void DrawDialog(DialogPtr d);
void UpdateDialog(DialogPtr d, RgnHandle updateRgn);
inline void UpdtDialog(DialogPtr d, RgnHandle r) { UpdateDialog(d, r); }

void DlgCut(DialogPtr d);
void DlgCopy(DialogPtr d);
void DlgPaste(DialogPtr d);
void DlgDelete(DialogPtr d);
inline void DialogCut(DialogPtr d) { DlgCut(d); }
inline void DialogCopy(DialogPtr d) { DlgCopy(d); }
inline void DialogPaste(DialogPtr d) { DlgPaste(d); }
inline void DialogDelete(DialogPtr d) { DlgDelete(d); }

// Items are 1-based. A hidden item's rectangle is moved 16384 to the right,
// as in the Toolbox.
void GetDItem(DialogPtr d, int16_t item, int16_t *itemType, Handle *itemHandle, Rect *box);
void SetDItem(DialogPtr d, int16_t item, int16_t itemType, Handle itemHandle, const Rect *box);
void HideDItem(DialogPtr d, int16_t item);
void ShowDItem(DialogPtr d, int16_t item);
// 0-based index of the first item under the point, -1 for none.
int16_t FindDItem(DialogPtr d, Point thePt);
int16_t CountDITL(DialogPtr d);
void GetIText(Handle item, Str255 text);
void SetIText(Handle item, ConstStr255Param text);
void SelIText(DialogPtr d, int16_t item, int16_t strtSel, int16_t endSel);
void ParamText(ConstStr255Param param0, ConstStr255Param param1, ConstStr255Param param2, ConstStr255Param param3);
OSErr SetDialogDefaultItem(DialogPtr d, int16_t newItem);
OSErr SetDialogCancelItem(DialogPtr d, int16_t newItem);

inline void GetDialogItem(DialogPtr d, int16_t i, int16_t *t, Handle *h, Rect *r) { GetDItem(d, i, t, h, r); }
inline void SetDialogItem(DialogPtr d, int16_t i, int16_t t, Handle h, const Rect *r) { SetDItem(d, i, t, h, r); }
inline void HideDialogItem(DialogPtr d, int16_t i) { HideDItem(d, i); }
inline void ShowDialogItem(DialogPtr d, int16_t i) { ShowDItem(d, i); }
inline int16_t FindDialogItem(DialogPtr d, Point p) { return FindDItem(d, p); }
inline void GetDialogItemText(Handle h, Str255 s) { GetIText(h, s); }
inline void SetDialogItemText(Handle h, ConstStr255Param s) { SetIText(h, s); }
inline void SelectDialogItemText(DialogPtr d, int16_t i, int16_t a, int16_t b) { SelIText(d, i, a, b); }

// Alerts: the item hit, or -1 when the current stage draws no alert. Each
// call of the same alert moves it one stage on (up to the fourth);
// another alert, or ResetAlertStage, starts again at the first.
int16_t Alert(int16_t alertID, ModalFilterProcPtr filterProc);
int16_t StopAlert(int16_t alertID, ModalFilterProcPtr filterProc);
int16_t NoteAlert(int16_t alertID, ModalFilterProcPtr filterProc);
int16_t CautionAlert(int16_t alertID, ModalFilterProcPtr filterProc);
void ResetAlrtStage(void);
inline void ResetAlertStage(void) { ResetAlrtStage(); }
int16_t GetAlrtStage(void);
inline int16_t GetAlertStage(void) { return GetAlrtStage(); }

// ---- the kit's own ------------------------------------------------------

// A combo box in item `item`: a pop-up of the menu's items (whatever their
// enabled state, which the program uses to keep the menu out of the menu
// bar) whose selection is a menu item number.
void ASI_BuildComboBox(DialogPtr d, int16_t item, MenuHandle menu, int16_t option);
int16_t ASI_GetComboBoxSelect(DialogPtr d, int16_t item);
void ASI_SetComboBoxSelect(DialogPtr d, int16_t item, int16_t value);
// Keeps the typing focus in a TextEdit record: activates it and shows its
// selection.
void ASI_MaintainTEFocus(TEHandle te);
// Called with every dialog GetNewDialog makes and every alert, before it
// is shown: where the host lays out buttons in its own order. Null: none.
typedef void (*ASI_DialogLoadProc)(DialogPtr d);
void ASI_SetDialogLoadProc(ASI_DialogLoadProc proc);

// The dialog's item texts as a test or the modal driver sees them: button
// and control titles, static text with ParamText applied, edit text; empty
// for the other kinds. False for an item that does not exist.
bool kitDialogItemText(DialogPtr d, int16_t item, Str255 text);
// Whether a window is one of the Dialog Manager's.
bool kitIsDialog(WindowPtr w);
