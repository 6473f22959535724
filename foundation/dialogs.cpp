// Dialog helpers over the kit's Dialog Manager.
#include "shell/services.h"
#include "foundation/dialogs.h"

#include <cstring>

#include "display/services.h"
#include "foundation/alerts.h"
#include "foundation/dates.h"
#include "foundation/lists.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "kit/control.h"
#include "kit/resource.h"
#include "kit/scrap.h"
#include "kit/sound.h"
#include "kit/system.h"
#include "kit/text.h"
#include "shell/appmain.h"
#include "shell/appstate.h"
#include "shell/help.h"
#include "shell/menus.h"
#include "shell/scwind.h"
#include "shell/winobj.h"

// Opens, lays out, reads, edits and closes dialogs and their items, and turns keystrokes into item
// hits. Changes to an item's type, handle or rect mostly follow one pattern: itemType fetches the
// whole item, one part is altered, and SetDialogItem writes it all back. A modal dialog runs
// through dlgOpenModal, repeated dlgModalStep calls and dlgCloseModal, with its DlgState kept in
// the window's refCon so that dlgModalFilter can find it. Modeless events go through
// dlgModelessEvent to the window object's class procedures. Two small memories are shared: the
// last dialog opened with its hidden item, and the dialogs whose buttons were swapped on loading.
// The last functions work out field widths and decimals for numbers.
static DialogPtr gLastDialog;
// Belongs to gLastDialog alone: opening another dialog replaces it, so dlgHiddenItem answers 0 for
// an older dialog that is still open.
static int16_t gLastHidden;

// Either output may be null when the caller wants just part of the item. The locals start at zero,
// so anything GetDialogItem leaves unset reads as type 0, a null handle and an empty rect.
static int16_t itemType(DialogPtr d, int16_t item, Handle *h, Rect *r) {
    int16_t type = 0;
    Handle hh = nullptr;
    Rect rr = {0, 0, 0, 0};
    GetDialogItem(d, item, &type, &hh, &rr);
    if (h) *h = hh;
    if (r) *r = rr;
    return type;
}

// ---- opening and closing ----------------------------------------------------

// DLOG: rect (8), procID (2), visible (1), filler (1), goAway, ...
DialogPtr dlgGetNew(int16_t id, void *storage, int16_t hideItem) {
    // Cleared before the first early return, so a failed open leaves no stale hidden item behind.
    gLastDialog = nullptr;
    gLastHidden = 0;
    if (!dlgCenterResource(id)) {
        alertMessage2(PSTR("Cannot get dialog resource"), PSTR(""));
        return nullptr;
    }
    Handle res = GetResource(kitFourCC("DLOG"), id);
    // The visible byte follows the 8-byte rect and the 2-byte procID, hence offset 10. It is
    // cleared in the loaded resource so that the window is built invisible and hideItem can be
    // hidden before anything shows on screen; ShowWindow below then follows the saved value.
    Boolean visible = (*res)[10] != 0;
    (*res)[10] = 0;
    // Paired with palShowAll, which runs below if the dialog cannot be made and otherwise in
    // dlgClose.
    palHideAll();
    DialogPtr d = GetNewDialog(id, storage, (WindowPtr)-1);
    if (!d) {
        palShowAll();
        alertMessage2(PSTR("Cannot get dialog resource"), PSTR(""));
        return nullptr;
    }
    // The handle is dereferenced afresh because the resource may have moved or been emptied while
    // the dialog was built.
    if (*res) (*res)[10] = visible;
    if (hideItem) HideDialogItem(d, hideItem);
    gLastDialog = d;
    gLastHidden = hideItem;
    if (visible) ShowWindow(d);
    SetPort(d);
    utilArrowCursor();
    return d;
}

// The dialogs whose OK and Cancel changed places as they were loaded: a
// later dlgOrderButtons with another second button puts them back first,
// so that it orders the dialog as it always has.
static DialogPtr gLoadOrdered[16];

// Passing nullptr finds a free slot, since empty entries hold null.
static int loadOrderedIndex(DialogPtr d) {
    for (int i = 0; i < 16; ++i)
        if (gLoadOrdered[i] == d) return i;
    return -1;
}

// Needs a non-null dialog: clearing an entry to null would match null again and the loop would not
// end.
static void forgetLoadOrdered(DialogPtr d) {
    for (int i; (i = loadOrderedIndex(d)) >= 0;) gLoadOrdered[i] = nullptr;
}

DialogPtr dlgOpen(int16_t id, int16_t hideItem, GrafPtr *portSave, intptr_t refCon) {
    utilArrowCursor();
    // The port has to be saved before dlgGetNew, which makes the new dialog the current port. If
    // the open fails, the port has not been changed.
    if (portSave) GetPort(portSave);
    DialogPtr d = dlgGetNew(id, nullptr, hideItem);
    if (!d) return nullptr;
    if (id == 1000) SetWTitle(d, PSTR("QOB"));
    if (refCon) SetWRefCon(d, refCon);
    return d;
}

void dlgClose(DialogPtr dialog, GrafPtr savedPort) {
    if (!dialog) return;
    // The entry must go before the dialog does, or a later dialog at the same address would be
    // taken for one already swapped.
    forgetLoadOrdered(dialog);
    if (dialog == gLastDialog) gLastDialog = nullptr;
    DisposeDialog(dialog);
    palShowAll();
    if (savedPort) SetPort(savedPort);
}

int16_t dlgHiddenItem(DialogPtr dialog) { return dialog && dialog == gLastDialog ? gLastHidden : 0; }

// Swaps only when both items share a top and second is not to the right of first, so repeating the
// same call does nothing once first is on the left. Calling it with the two items exchanged undoes
// the swap.
void dlgSwapButtons(DialogPtr d, int16_t first, int16_t second) {
    Handle h1, h2;
    Rect r1, r2;
    int16_t t1 = itemType(d, first, &h1, &r1), t2 = itemType(d, second, &h2, &r2);
    if (r1.top != r2.top || r2.left > r1.left) return;
    // The left edges change places and each item keeps its own width. With first at 200 and second
    // at 100, dx is 100, so first goes to 100 and second to 200.
    int16_t dx = r1.left - r2.left;
    OffsetRect(&r1, -dx, 0);
    OffsetRect(&r2, dx, 0);
    // A control holds its own rect apart from the dialog's item list, so both have to be moved to
    // keep drawing and clicks in step.
    if (t1 & ctrlItem) MoveControl((ControlHandle)h1, r1.left, r1.top);
    if (t2 & ctrlItem) MoveControl((ControlHandle)h2, r2.left, r2.top);
    SetDialogItem(d, first, t1, h1, &r1);
    SetDialogItem(d, second, t2, h2, &r2);
}

void dlgOrderButtons(DialogPtr d, int16_t second) {
    if (hostUseMacButtonOrder()) return;
    // When second is 2, a dialog swapped on loading needs no undoing: item 1 is already on the
    // left, so the swap below leaves it alone. For another second button, the loaded order is
    // restored first.
    if (second != 2 && loadOrderedIndex(d) >= 0) {
        dlgSwapButtons(d, 2, 1);
        forgetLoadOrdered(d);
    }
    dlgSwapButtons(d, 1, second);
    // The item hidden at opening takes over the rect of button 1, so it follows the button to its
    // new place.
    if (int16_t hidden = dlgHiddenItem(d)) {
        Rect r;
        dlgGetItemRect(d, 1, &r);
        dlgSetItemRect(d, hidden, &r);
    }
}

// The mask drops the itemDisable bit, so a disabled push button still counts as a button.
static Boolean isButton(DialogPtr d, int16_t item, Rect *r) {
    Handle h;
    return (itemType(d, item, &h, r) & 0x7F) == (ctrlItem | btnCtrl);
}

// The match is exact in length, bytes and case.
static Boolean buttonTitled(DialogPtr d, int16_t item, const char *title) {
    Handle h;
    if (!(itemType(d, item, &h, nullptr) & ctrlItem) || !h) return 0;
    Str255 s;
    GetControlTitle((ControlHandle)h, s);
    size_t n = std::strlen(title);
    return s[0] == n && std::memcmp(s + 1, title, n) == 0;
}

void dlgOrderLoadedButtons(DialogPtr d) {
    if (!d) return;
    // Any earlier record is dropped first, so an early return below leaves the dialog unmarked.
    forgetLoadOrdered(d);
    if (hostUseMacButtonOrder() || CountDITL(d) < 2) return;
    Rect r1, r2, r;
    if (!isButton(d, 1, &r1) || !isButton(d, 2, &r2)) return;
    // Swaps only a row with item 2 left of item 1, and leaves it alone when item 1 is itself
    // titled Cancel.
    if (r1.top != r2.top || r2.left > r1.left || buttonTitled(d, 1, "Cancel")) return;
    // A button between them keeps the row as it is.
    for (int16_t i = 3; i <= CountDITL(d); ++i)
        if (isButton(d, i, &r) && r.top == r1.top && r.left > r2.left && r.left < r1.left) return;
    dlgSwapButtons(d, 1, 2);
    int i = loadOrderedIndex(nullptr);
    // With all 16 slots taken, slot 0 is overwritten, and the dialog it held is no longer known as
    // swapped.
    gLoadOrdered[i >= 0 ? i : 0] = d;
}

// ---- items ------------------------------------------------------------------

void dlgGetItemRect(DialogPtr d, int16_t item, Rect *r) { itemType(d, item, nullptr, r); }

void dlgSetItemRect(DialogPtr d, int16_t item, const Rect *r) {
    Handle h;
    int16_t t = itemType(d, item, &h, nullptr);
    SetDialogItem(d, item, t, h, r);
}

// For a user item the dialog keeps the drawing procedure where other items keep their handle,
// hence the cast.
void dlgSetItemProc(DialogPtr d, int16_t item, UserItemProcPtr proc) {
    Rect r;
    itemType(d, item, nullptr, &r);
    SetDialogItem(d, item, userItem, (Handle)proc, &r);
}

// The type is replaced whole, so an itemDisable bit is dropped along with the old kind.
void dlgMakeStatic(DialogPtr d, int16_t item) {
    Handle h;
    Rect r;
    itemType(d, item, &h, &r);
    SetDialogItem(d, item, statText, h, &r);
}

Handle dlgGetItemHandle(DialogPtr d, int16_t item) {
    Handle h;
    itemType(d, item, &h, nullptr);
    return h;
}

// Two things must agree: the itemDisable bit, which decides whether clicks are reported, and a
// control's highlight, where 255 draws it inactive and 0 active. Items that are not controls
// change only the bit.
static void setDisabled(DialogPtr d, int16_t item, Boolean off) {
    Handle h;
    Rect r;
    int16_t t = itemType(d, item, &h, &r);
    if ((t & ctrlItem) && h) HiliteControl((ControlHandle)h, off ? 255 : 0);
    SetDialogItem(d, item, off ? (int16_t)(t | itemDisable) : (int16_t)(t & ~itemDisable), h, &r);
}

void dlgDisableItem(DialogPtr d, int16_t item) { setDisabled(d, item, 1); }
void dlgEnableItem(DialogPtr d, int16_t item) { setDisabled(d, item, 0); }
void dlgEnableItemIf(DialogPtr d, int16_t item, Boolean on) { setDisabled(d, item, !on); }
Boolean dlgIsItemDisabled(DialogPtr d, int16_t item) {
    return (itemType(d, item, nullptr, nullptr) & itemDisable) != 0;
}
Boolean dlgItemEnabled(DialogPtr d, int16_t item) { return !dlgIsItemDisabled(d, item); }

void dlgShowItemIf(DialogPtr d, int16_t item, int32_t n) {
    if (n > 0) ShowDialogItem(d, item);
    else HideDialogItem(d, item);
}

void dlgFrameItem(DialogPtr d, int16_t item) {
    Rect r;
    dlgGetItemRect(d, item, &r);
    FrameRect(&r);
}

// The handle is cast without a look at the item's type, so the item must be a control; the same
// holds for the other value and title helpers. A null handle reads as 0.
int16_t dlgGetValue(DialogPtr d, int16_t item) {
    ControlHandle c = (ControlHandle)dlgGetItemHandle(d, item);
    return c ? GetControlValue(c) : 0;
}

void dlgSetValue(DialogPtr d, int16_t item, int16_t value) {
    if (ControlHandle c = (ControlHandle)dlgGetItemHandle(d, item)) SetControlValue(c, value);
}

void dlgGetControlTitle(DialogPtr d, int16_t item, unsigned char *title) {
    title[0] = 0;
    if (ControlHandle c = (ControlHandle)dlgGetItemHandle(d, item)) GetControlTitle(c, title);
}

void dlgSetControlTitle(DialogPtr d, int16_t item, ConstStr255Param title) {
    if (ControlHandle c = (ControlHandle)dlgGetItemHandle(d, item)) SetControlTitle(c, title);
}

void dlgUncheckDisable(DialogPtr d, int16_t item) {
    if (dlgGetValue(d, item)) dlgSetValue(d, item, 0);
    dlgDisableItem(d, item);
}

int16_t dlgToggleCheck(DialogPtr d, int16_t item) {
    // Expects a value of 0 or 1, which 1 - v turns into the other.
    int16_t v = (int16_t)(1 - dlgGetValue(d, item));
    dlgSetValue(d, item, v);
    return v;
}

// Converts the caller's point in place to local coordinates of the current port, so the dialog
// must be that port and the point is no longer global afterwards.
int16_t dlgFindItemAt(DialogPtr d, Point *point) {
    GlobalToLocal(point);
    // FindDialogItem counts from zero and gives -1 for no item, so adding 1 yields the item
    // number, or 0 for a miss. A disabled item is reported as a miss too.
    int16_t item = (int16_t)(FindDialogItem(d, *point) + 1);
    if (item > 0 && dlgIsItemDisabled(d, item)) return 0;
    return item;
}

// Follows the mouse until the button is released and returns whether it was last seen inside the
// item. GetMouse answers in the current port's coordinates, so that port must be the dialog. If
// the button is already up on entry, the result is 0.
Boolean dlgTrackItem(DialogPtr d, int16_t item) {
    Rect r;
    dlgGetItemRect(d, item, &r);
    Boolean inside = 0;
    while (StillDown()) {
        Point p;
        GetMouse(&p);
        Boolean now = PtInRect(p, &r);
        if (now != inside) {
            // Inverting twice restores the pixels, so the rect is inverted once per crossing and
            // once more after the loop if the mouse ended inside.
            InvertRect(&r);
            inside = now;
        }
    }
    if (inside) InvertRect(&r);
    return inside;
}

void dlgCenterItemText(DialogPtr d, ConstStr255Param text, int16_t item) {
    if (text) dlgSetText(d, item, text);
    Str255 s;
    dlgGetText(d, item, s);
    Rect r;
    dlgGetItemRect(d, item, &r);
    // Half the spare width becomes the left margin: a 100-pixel item with 60 pixels of text moves
    // its left edge by 20. Text that fills the item or overflows it leaves the rect alone. The
    // width is measured in the current port's font.
    int16_t half = (int16_t)((r.right - r.left - StringWidth(s)) / 2);
    if (half > 0) {
        r.left += half;
        dlgSetItemRect(d, item, &r);
    }
}

ListHandle dlgNewItemList(DialogPtr d, int16_t item, int16_t columns, int16_t rows, Boolean scrollBar, int16_t procID,
                          UserItemProcPtr drawProc, int16_t flags) {
    Rect r;
    dlgGetItemRect(d, item, &r);
    InsetRect(&r, 3, 3);
    ListHandle l = svListNew(d, columns, rows, scrollBar, &r, procID, flags);
    if (!l) return nullptr;
    // The item becomes a user item with the inset rect, so its bounds match the list's. This is
    // done only once the list exists; on failure the item is untouched.
    SetDialogItem(d, item, userItem, (Handle)drawProc, &r);
    return l;
}

void dlgListItemDraw(DialogPtr d, int16_t item, ListHandle list) {
    if (list) LUpdate(((WindowPeek)d)->port.visRgn, list);
}

void dlgNothing(void) {}

// ---- text and numbers -------------------------------------------------------

void dlgGetText(DialogPtr d, int16_t item, unsigned char *text) {
    text[0] = 0;
    if (Handle h = dlgGetItemHandle(d, item)) GetDialogItemText(h, text);
}

void dlgSetText(DialogPtr d, int16_t item, ConstStr255Param text) {
    if (Handle h = dlgGetItemHandle(d, item)) hostSetDialogItemText(h, text);
}

// Stores at most max characters and returns 0 if the text had to be cut; the cut text is stored
// all the same.
Boolean dlgGetTextMax(DialogPtr d, int16_t item, unsigned char *text, int16_t max) {
    Str255 s;
    dlgGetText(d, item, s);
    pstrCopyMax(s, text, max);
    return s[0] <= max;
}

// A null text keeps the present contents and just selects them.
void dlgSelectText(DialogPtr d, int16_t item, ConstStr255Param text) {
    if (text) dlgSetText(d, item, text);
    Str255 s;
    dlgGetText(d, item, s);
    SelectDialogItemText(d, item, 0, s[0]);
}

void dlgFocusText(DialogPtr d, int16_t item, int16_t start) {
    // 32767 lies beyond the end of any Str255-sized text, so the selection runs from start to the
    // end.
    SelectDialogItemText(d, item, start, 32767);
    if (TEHandle te = ((DialogPeek)d)->textH) ASI_MaintainTEFocus(te);
}

void dlgCopyItemText(DialogPtr d, int16_t from, int16_t to) {
    Str255 s;
    dlgGetText(d, from, s);
    dlgSetText(d, to, s);
}

void dlgSetItemParam(DialogPtr d, int16_t item, ConstStr255Param text) {
    Str255 cur;
    dlgGetText(d, item, cur);
    // An empty item has no %0 to replace, so it takes the text whole.
    if (!cur[0]) {
        dlgSetText(d, item, text);
        return;
    }
    Str255 t;
    pstrCopy(text, t);
    // Keeps the result within a Str255: with 200 characters present and 100 to insert, the insert
    // is cut to 55. The two characters of %0 that disappear are not counted as room.
    if (cur[0] + t[0] > 255) t[0] = (unsigned char)(255 - cur[0]);
    pstrReplaceParam(cur, PSTR("%0"), t);
    dlgSetText(d, item, cur);
}

void dlgSetLong(DialogPtr d, int16_t item, int32_t n) {
    Str255 s;
    NumToString(n, s);
    dlgSetText(d, item, s);
}

void dlgSetInteger(DialogPtr d, int16_t item, int32_t n) { dlgSetLong(d, item, n); }

// Blanks around the number and carriage returns within it are dropped before the check. Text that
// fails the check leaves value untouched, and the two callers below differ in what they then leave
// in their output.
static Boolean readInteger(DialogPtr d, int16_t item, int32_t *value) {
    Str255 s;
    dlgGetText(d, item, s);
    pstrTrim(s);
    pstrRemoveAll(s, PSTR("\r"));
    if (!numIsIntegerText(s + 1, s[0])) return 0;
    StringToNum(s, value);
    return 1;
}

Boolean dlgGetLong(DialogPtr d, int16_t item, int32_t *out) {
    *out = 0;
    // On failure the output stays at the 0 set above.
    return readInteger(d, item, out);
}

// Unlike dlgGetLong, leaves the caller's value as it was on failure, so a default can be set
// beforehand.
Boolean dlgGetInteger(DialogPtr d, int16_t item, int32_t *out) {
    int32_t v;
    if (!readInteger(d, item, &v)) return 0;
    *out = v;
    return 1;
}

// Empty text passes, since there is no character to refuse.
Boolean dlgIsDigitsText(DialogPtr d, int16_t item) {
    Str255 s;
    dlgGetText(d, item, s);
    for (int i = 1; i <= s[0]; ++i)
        if (s[i] < '0' || s[i] > '9') return 0;
    return 1;
}

void dlgSetNumber(DialogPtr d, int16_t item, double value, int32_t width, int32_t format) {
    Str255 s;
    numFormatDouble(s, value, width > 38 ? 38 : width, format);
    pstrTrim(s);
    dlgSetText(d, item, s);
}

void dlgGetNumber(DialogPtr d, int16_t item, double *out) {
    Str255 s;
    dlgGetText(d, item, s);
    *out = numFromText(s + 1, s[0]);
}

void dlgSetDate(DialogPtr d, int16_t item, double date) {
    Str255 s;
    dateFormatValue(s, date, 10, 101);
    pstrTrim(s);
    dlgSetText(d, item, s);
}

// The list starts with its count: {2, 5, 7} reads item 5 into values[0] and item 7 into values[1].
void dlgGetNumbers(DialogPtr d, const int16_t *list, double *values) {
    for (int16_t i = 0; i < list[0]; ++i) dlgGetNumber(d, list[1 + i], &values[i]);
}

void dlgGetTextsMax(DialogPtr d, const DlgTextItems *t, unsigned char **buffers) {
    // The table holds the count n, then n item numbers, then n maximum lengths. For n = 2 the
    // items are t[1] and t[2] and their limits t[3] and t[4]. A null buffer skips its item, and
    // text that is too long is cut without notice.
    int16_t n = t[0];
    for (int16_t i = 0; i < n; ++i)
        if (buffers[i]) dlgGetTextMax(d, t[1 + i], buffers[i], t[1 + n + i]);
}

// ---- radio buttons ----------------------------------------------------------

int16_t dlgRadioGroup(DialogPtr d, int16_t first, int16_t last, int16_t item) {
    // Item 0 only asks: the first button that is on is returned, or 0 if none is.
    if (item == 0) {
        for (int16_t i = first; i <= last; ++i)
            if (dlgGetValue(d, i)) return i;
        return 0;
    }
    int16_t was = 0;
    for (int16_t i = first; i <= last; ++i) {
        // The old value has to be read before the button is cleared, as it becomes the result.
        if (dlgGetValue(d, i)) was = i;
        if (i != item) dlgSetValue(d, i, 0);
    }
    dlgSetValue(d, item, 1);
    return was;
}

// chosen counts from 1 within the range and is not an item number: with first 10, chosen 2 turns
// on item 11. A chosen of 0 turns all n buttons off.
void dlgSetRadioRange(DialogPtr d, int16_t first, int16_t n, int16_t chosen) {
    for (int16_t i = 0; i < n; ++i) dlgSetValue(d, (int16_t)(first + i), i + 1 == chosen);
}

int16_t dlgGetRadioRange(DialogPtr d, int16_t first, int16_t n) {
    for (int16_t i = 0; i < n; ++i)
        if (dlgGetValue(d, (int16_t)(first + i))) return (int16_t)(i + 1);
    return 0;
}

// ---- pop-up and combo boxes -------------------------------------------------

void dlgDrawPopup(const Rect *rect, MenuHandle menu, int16_t itemNo) {
    Rect box = *rect;
    // The box is 20 pixels high whatever the height of the item's rect.
    box.bottom = (int16_t)(box.top + 20);
    drawShadowBox(&box);
    if (itemNo == 0 || !menu) return;
    Str255 s;
    if (itemNo > 0) {
        GetMenuItemText(menu, itemNo, s);
    } else {
        // A negative itemNo shows the menu's title, the Pascal string at the start of menuData.
        pstrCopyMax((*menu)->menuData, s, 79);
    }
    MoveT((int16_t)(box.left + 16), (int16_t)(box.top + 14));
    GrafPtr port;
    GetPort(&port);
    Style face = port->txFace;
    // The 35 pixels are the 16 before the text plus the 19 kept for the icon at the right. In a
    // box 120 wide, text of 85 pixels or more is drawn condensed, and the old face is put back
    // afterwards.
    if (StringWidth(s) >= box.right - box.left - 35) TextFace((Style)(face | condense));
    DrawString(s);
    TextFace(face);
    drawSicn((int16_t)(box.right - 19), (int16_t)(box.top + 1), 0, 19, srcCopy);
}

Boolean dlgPopupSelect(Point where, MenuHandle menu, int16_t *selection, DialogPtr d, int16_t item) {
    // A negative item asks for no redraw: -7 uses the rect of item 7 and leaves drawing the new
    // choice to the caller.
    Boolean redraw = item > 0;
    if (item < 0) item = (int16_t)-item;
    int16_t chosen = *selection < 1 ? 1 : *selection;
    Rect r;
    dlgGetItemRect(d, item, &r);
    Point tl = {r.top, r.left};
    LocalToGlobal(&tl);
    tl.h += 2;
    tl.v += 2;
    int16_t n = CountMItems(menu);
    // Counts the 16-pixel rows between the box and the bottom of the screen.
    int16_t fit = (int16_t)((qd.screenBits.bounds.bottom - tl.v) / 16);
    // If the rows from the chosen one down do not fit, a later row is aligned with the box so that
    // the menu starts higher. With 20 items, 3 chosen and room for 10, over is 18 - 10 + 1 = 9 and
    // row 12 is used. The menu is then shifted to the right of the mouse.
    int16_t over = (int16_t)((n - chosen + 1) - fit + 1);
    if (over > 0) {
        chosen = (int16_t)(chosen + over > n ? n : chosen + over);
        tl.h = (int16_t)(where.h + 18);
    }
    int32_t res = PopUpMenuSelect(menu, tl.v, tl.h, chosen);
    int16_t picked = (int16_t)(res & 0xFFFF);
    // Without a pick, the caller's selection is left as it was.
    if (res == 0 || picked < 1) return 0;
    *selection = picked;
    if (redraw) dlgDrawPopup(&r, menu, picked);
    return 1;
}

MenuHandle dlgComboBuild(DialogPtr d, MenuHandle menu, int16_t menuID, int16_t item, int16_t option) {
    // Pass the menu from an earlier call to reuse it; with null, one is inserted by its ID, and
    // the result is null if that fails.
    if (!menu && !(menu = menuInsertById(menuID))) return nullptr;
    menuSetItems(menu, 0, nullptr);
    ASI_BuildComboBox(d, item, menu, option);
    return menu;
}

// Has the parameters of dlgPopupSelect but ignores the point and the menu. It returns 1 even if
// the selection is the same as before.
Boolean dlgComboGet(Point, MenuHandle, int16_t *selection, DialogPtr d, int16_t item) {
    *selection = ASI_GetComboBoxSelect(d, item);
    return 1;
}

void dlgComboSet(DialogPtr d, int16_t item, int16_t value) {
    ASI_SetComboBoxSelect(d, item, value);
    // Hiding and showing the item forces it to be redrawn with the new value.
    HideDialogItem(d, item);
    ShowDialogItem(d, item);
}

// ---- default-button outline -------------------------------------------------

void dlgDrawDefaultOutline(DialogPtr d, int16_t item) {
    Rect r;
    dlgGetItemRect(d, item, &r);
    // A rect 4 pixels out drawn with a 3-pixel pen leaves a 1-pixel gap around the button.
    // PenNormal then resets the pen instead of restoring the caller's.
    InsetRect(&r, -4, -4);
    PenSize(3, 3);
    FrameRoundRect(&r, 16, 16);
    PenNormal();
}

UserItemProcPtr dlgGetOutlineProc(void) { return dlgDrawDefaultOutline; }

void dlgMoveDefaultOutline(DialogPtr d, int16_t button, int16_t outlineItem) {
    Rect a, b;
    dlgGetItemRect(d, outlineItem, &a);
    dlgGetItemRect(d, button, &b);
    // A margin of 5 covers the whole outline, which reaches 4 pixels beyond the button.
    InsetRect(&a, -5, -5);
    EraseRect(&a);
    InvalRect(&a);
    Rect bb = b;
    InsetRect(&bb, -5, -5);
    EraseRect(&bb);
    InvalRect(&bb);
    // The outline item gets the button's plain rect because dlgDrawDefaultOutline adds the margin
    // itself.
    SetDialogItem(d, outlineItem, userItem, (Handle)dlgDrawDefaultOutline, &b);
    // The erasing above also wiped the button, so the button and then the outline are hidden and
    // shown to bring both back.
    HideDialogItem(d, button);
    ShowDialogItem(d, button);
    HideDialogItem(d, outlineItem);
    ShowDialogItem(d, outlineItem);
}

// ---- filters and events -----------------------------------------------------

static Boolean isKeyEvent(const EventRecord *e) { return e->what == keyDown || e->what == autoKey; }

// Escape answers the dialog's Cancel button wherever it stands (the save
// question's is item 3); item 2 where there is none.
static int16_t escapeItem(DialogPtr d) {
    int16_t c = ((DialogPeek)d)->kitCancelItem;
    return c > 0 ? c : 2;
}

// Needs no DlgState. Return and Enter answer item 1 without asking whether it is enabled, unlike
// dlgStateKey.
Boolean dlgStandardFilter(DialogPtr d, EventRecord *e, int16_t *itemHit) {
    if (e->what == mouseDown && (e->modifiers & (cmdKey | shiftKey | optionKey)) == (cmdKey | shiftKey | optionKey)) {
        winCopyAsPicture(nullptr, 1);
        return 0;
    }
    if (isKeyEvent(e)) {
        int16_t ch = (int16_t)(e->message & charCodeMask);
        if (ch == 3 || ch == 13) {
            *itemHit = 1;
            return 1;
        }
        if (ch == 27 || utilIsCommandPeriod(e)) {
            *itemHit = escapeItem(d);
            return 1;
        }
        return 0;
    }
    if (e->what == updateEvt) dlgPassEvent(d, e);
    return 0;
}

ModalFilterProcPtr dlgGetFilterProc(void) { return dlgStandardFilter; }

Boolean dlgNeedsRefresh(WindowPtr w) { return hostIsSystemDialogUp() || w != FrontWindow(); }

void dlgRefreshWindow(WindowPtr w) {
    // Dialog windows are left out; only other windows are redrawn through their window object.
    if (w && dlgNeedsRefresh(w) && ((WindowPeek)w)->windowKind != dialogKind) winUpdate(w, winObjectOf(w));
}

void dlgModelessEvent(WindowPtr dialog, EventRecord *e) {
    DialogPtr hitDialog = nullptr;
    int16_t item = 0;
    // Runs before any other test, so the Dialog Manager handles typing, clicks and updates even
    // when the code below returns early.
    Boolean hit = DialogSelect(e, &hitDialog, &item);
    if (dialog && dialog == appAboutBoxWindow()) {
        appAboutBoxEvent(e, dialog);
        return;
    }
    // Only a dialog's object holds an item hit.
    WinObject *o = winObjectOf(dialog);
    // The cast to WinDlgObject further down relies on this check of the window kind.
    if (!o || !o->cls || GetWindowKind(dialog) != dialogKind) return;
    if (e->what == activateEvt) {
        Boolean on = (e->modifiers & activeFlag) != 0;
        appSetFrontObject(on ? o : nullptr);
        appSetTargetObject(on ? o : nullptr);
        if (on) SetPort(dialog);
        if (o->cls->winActivateProc) o->cls->winActivateProc(o, e);
    } else if (e->what == keyDown || hit) {
        WinDlgObject *dob = (WinDlgObject *)o;
        // The hit is stored in the object only while the class's key procedure runs, which is how
        // that procedure learns which item was hit.
        dob->itemHit = item;
        if (o->cls->winKeyProc) o->cls->winKeyProc(o, e, (int16_t)(e->message & charCodeMask));
        // The event procedure may have closed the dialog and freed its object.
        if (winObjectOf(dialog) == o) dob->itemHit = 0;
    }
}

int32_t dlgEditCommand(WinObject *o, int16_t item) {
    // Both items have the same effect: the whole dialog is copied as a picture. The port is set
    // first because dlgCopyAsPicture draws whatever port is current.
    if (item == 3 || item == 4) {
        SetPort(o->window);
        dlgCopyAsPicture();
    }
    return 0;
}

void dlgCopyAsPicture(void) {
    sbSetText(PSTR("Copy Dialog"));
    SystemEdit(3);
    if (ZeroScrap() != noErr) return;
    GrafPtr port;
    GetPort(&port);
    Rect r = port->portRect;
    // One pixel more on each side makes room for the frame drawn around the contents.
    InsetRect(&r, -1, -1);
    PicHandle pic = OpenPicture(&r);
    if (!pic) return;
    DrawDialog(port);
    FrameRect(&r);
    ClosePicture();
    // PutScrap is given a bare pointer, so the picture must not move during the call.
    HLock((Handle)pic);
    PutScrap(GetHandleSize((Handle)pic), kitFourCC("PICT"), *(Handle)pic);
    HUnlock((Handle)pic);
    KillPicture(pic);
}

// ---- dialogs with a state ---------------------------------------------------

DialogPtr dlgOpenModal(int16_t id, int16_t hideItem, DlgState *state) {
    // The refCon holds the state's address, so the state must outlive the dialog.
    DialogPtr d = dlgOpen(id, hideItem, &state->savedPort, (intptr_t)state);
    if (!d) return nullptr;
    // A dialog with a help button orders item 1 against that button instead of against item 2.
    dlgOrderButtons(d, state->helpItem ? state->helpItem : 2);
    // Set after opening, so a filter stored in the state beforehand is replaced; a caller with its
    // own must set it after this returns.
    state->filterProc = dlgModalFilter;
    menuEditForText();
    return d;
}

int16_t dlgModalStep(DialogPtr d, DlgState *state) {
    int16_t item = 0;
    ModalDialog(state->filterProc, &item);
    // Items 1 and 2 never open help, nor does a helpItem of 0. The help item is still returned, so
    // the caller's loop sees it as an ordinary hit.
    if (item > 2 && item == state->helpItem) helpShowTopic(state->helpTopic);
    return item;
}

void dlgCloseModal(DialogPtr d, DlgState *state) { dlgClose(d, state->savedPort); }

Boolean dlgModalFilter(DialogPtr d, EventRecord *e, int16_t *itemHit) {
    DlgState *state = (DlgState *)GetWRefCon(d);
    *itemHit = 0;
    // Without a state there are no tables to consult, so the event is left to ModalDialog.
    if (!state || e->what == nullEvent) return 0;
    if (isKeyEvent(e)) {
        Boolean handled = dlgFilterProc(d, e, state->textItems, itemHit);
        // dlgStateKey reports Command-question as item 3, which is exchanged here for this
        // dialog's own help item.
        if (*itemHit == 3) *itemHit = state->helpItem;
        if (handled) return 1;
        // The key table is consulted only for Command keys that the standard answers and the Edit
        // menu did not take.
        if (e->modifiers & cmdKey) {
            *itemHit = dlgItemForKey(d, state->keyTable, state->keyCount, (int16_t)(e->message & charCodeMask));
            return *itemHit != 0;
        }
        return 0;
    }
    if (e->what == updateEvt) dlgPassEvent(d, e);
    return 0;
}

Boolean dlgFilterProc(DialogPtr d, EventRecord *e, const DlgTextItems *textItems, int16_t *itemHit) {
    int16_t ch = (int16_t)(e->message & charCodeMask);
    int16_t field = 0;
    // Where the active field accepts Return, answering 0 lets the key reach the text instead of
    // pressing the default button.
    if (ch == 13 && dlgReturnAllowed(d, textItems, &field)) {
        *itemHit = field;
        return 0;
    }
    return dlgStateKey(d, e, itemHit);
}

Boolean dlgStateKey(DialogPtr d, EventRecord *e, int16_t *itemHit) {
    int16_t ch = (int16_t)(e->message & charCodeMask);
    Boolean cmd = (e->modifiers & cmdKey) != 0;
    if (cmd && (e->modifiers & optionKey) && ch == 141) {
        dlgCopyAsPicture();
        *itemHit = 0;
        return 1;
    }
    if (!cmd) {
        if (dlgIsReturnKey(d, ch)) {
            *itemHit = dlgItemEnabled(d, 1) ? 1 : 2;
            return 1;
        }
        if (ch == 27) {
            *itemHit = escapeItem(d);
            return 1;
        }
        return 0;
    }
    if (utilIsCommandPeriod(e)) {
        *itemHit = escapeItem(d);
        return 1;
    }
    if (utilIsCommandQuestion(e)) {
        *itemHit = 3;
        return 1;
    }
    // Command keys not taken above are tried as Edit menu shortcuts, provided the dialog has a
    // text record.
    if (TEHandle te = ((DialogPeek)d)->textH) return dlgEditMenuKey(d, te, ch);
    return 0;
}

Boolean dlgEditMenuKey(DialogPtr d, TEHandle te, int16_t ch) {
    DialogPeek dp = (DialogPeek)d;
    // editField counts from zero and is negative when no field is active, which is why 1 is added
    // to get the item number.
    if (dp->editField < 0) return 0;
    int32_t mk = MenuKey(ch);
    // MenuKey returns the menu ID in the high word and the item in the low word. Keys of other
    // menus are declined, so dlgModalFilter can still look them up in its key table.
    if ((mk >> 16) != 1634) return 0;
    Boolean off = dlgIsItemDisabled(d, (int16_t)(dp->editField + 1));
    switch (mk & 0xFFFF) {
        case 1: SysBeep(10); break;
        case 3:
            // A disabled field refuses cut, paste and delete but still allows copy.
            if (off) break;
            DialogCut(d);
            // The cut text first lands in TextEdit's private scrap; the desk scrap is emptied and
            // refilled from it so that the text can be pasted elsewhere.
            ZeroScrap();
            TEToScrap();
            break;
        case 4:
            DialogCopy(d);
            ZeroScrap();
            TEToScrap();
            break;
        case 6:
            if (off) break;
            // The reverse transfer has to come before the paste, or text copied elsewhere would be
            // missed.
            TEFromScrap();
            DialogPaste(d);
            break;
        case 8:
            if (!off) DialogDelete(d);
            break;
        default: break;
    }
    HiliteMenu(0);
    // A refused command also counts as handled, so its key is not typed into the field.
    return 1;
}

// Pairs consecutive keys with consecutive items: firstItem 5, firstKey '1' and n 3 give '1' to
// item 5, '2' to 6 and '3' to 7.
void dlgFillItemTable(DlgItemKey *table, int16_t n, int16_t firstItem, int16_t firstKey) {
    for (int16_t k = 0; k < n; ++k) {
        table[k].key = (int16_t)(firstKey + k);
        table[k].item = (int16_t)(firstItem + k);
    }
}

// The first matching entry decides: if its item is disabled the result is 0, even if a later entry
// has the same key. A null table also gives 0.
int16_t dlgItemForKey(DialogPtr d, const DlgItemKey *table, int16_t n, int16_t key) {
    for (int16_t k = 0; table && k < n; ++k)
        if (table[k].key == key) return dlgItemEnabled(d, table[k].item) ? table[k].item : 0;
    return 0;
}

Boolean dlgIsEditItem(DialogPtr d, int16_t item) { return ((DialogPeek)d)->editField + 1 == item; }

// Returns the position of the active field within items, not its item number, which goes to
// itemOut. The result is -1, with itemOut untouched, if the field is not listed or is disabled.
int16_t dlgFindEditField(DialogPtr d, const int16_t *items, int16_t n, int16_t *itemOut) {
    int16_t cur = (int16_t)(((DialogPeek)d)->editField + 1);
    for (int16_t i = 0; i < n; ++i)
        if (items[i] == cur) {
            if (dlgIsItemDisabled(d, cur)) return -1;
            if (itemOut) *itemOut = cur;
            return i;
        }
    return -1;
}

Boolean dlgReturnAllowed(DialogPtr d, const DlgTextItems *t, int16_t *itemOut) {
    if (!t) return 0;
    int16_t n = t[0];
    int16_t i = dlgFindEditField(d, t + 1, n, itemOut);
    // A third run of n entries follows the items and the limits in the table, and a 2 there lets
    // the field take Return. For n = 2 it occupies t[5] and t[6], so the second field is judged by
    // t[6].
    return i >= 0 && t[1 + 2 * n + i] == 2;
}

void dlgActivateTE(DialogPtr d, Boolean on) {
    TEHandle te = ((DialogPeek)d)->textH;
    if (!te) return;
    if (on) TEActivate(te);
    else TEDeactivate(te);
}

Boolean dlgIsReturnKey(DialogPtr, int16_t ch) { return ch == 13 || ch == 3; }

// ---- field widths -----------------------------------------------------------

static const double kPow10[16] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// For values from 1 up this equals the number of digits before the decimal point, held to 15: 250
// gives 3, and 100 also gives 3 because the power must be strictly greater.
static int32_t firstPowerAbove(double a) {
    for (int32_t k = 1; k <= 14; ++k)
        if (kPow10[k] > a) return k;
    return 15;
}

int32_t numDecimalExponent(double v) {
    if (v == 0) return -15;
    double a = v < 0 ? -v : v;
    // Values below 1 are measured by their reciprocal and marked with a minus sign: 0.05 becomes
    // 20 and gives -2. Zero is handled first, which also avoids dividing by it.
    return a >= 1 ? firstPowerAbove(a) : -firstPowerAbove(1 / a);
}

int32_t numWidthForValue(double v) {
    int32_t e = numDecimalExponent(v);
    // A negative value gets one place more for its sign, and a value below 1 three more still. For
    // zero, 15 + 4 = 19 exceeds the limit and becomes 17; for -250, 3 + 2 = 5 is raised to 7.
    int32_t s = v >= 0 ? 1 : 2;
    if (e < 0) {
        s += 3;
        e = -e;
    }
    int32_t w = e + s;
    if (w < 7) w = 7;
    if (w > 18) w = 17;
    return w;
}

int32_t numDecimalsForWidth(double v, int32_t width) {
    if (numIsMissing(v) || v == 0) return 0;
    // 99 is a marker and not a count of decimals; it is also returned below when the whole part
    // does not fit the width.
    if (v > 0 && v < 1e-5) return 99;
    double a = v < 0 ? -v : v;
    int32_t k = 15;
    for (int32_t i = 0; i <= 14; ++i)
        if (kPow10[i] >= a) {
            k = i;
            break;
        }
    // One place is added to the digits of the whole part, and the decimal point takes another
    // below. For 250 in width 10, k is 3 and d is 4, leaving 10 - 4 - 1 = 5 decimals.
    int32_t d = k + 1;
    if (d > width) return 99;
    int32_t dec = width - d - 1 > 0 ? width - d - 1 : 0;
    // Rounding can add a digit to the whole part: 999.9999999 in width 10 would round to 1000 at 5
    // decimals, so one decimal is given up and 4 are returned. An exact power such as 1000 takes
    // the same path.
    double rounded = a + 0.5 / kPow10[dec > 15 ? 15 : dec];
    if (rounded < kPow10[k]) return dec;
    if (d + 1 > width) return 99;
    return width - d - 2 > 0 ? width - d - 2 : 0;
}
