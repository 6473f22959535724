// Dialogs: making them from DLOG and DITL, their items, drawing, texts and
// ParamText.
#include "dlg_internal.h"
#include "kit/memory.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "kit/text.h"

#include <cstring>
#include <set>

// Turns a packed item image into a window with a KitDItemList, then serves item access, texts,
// drawing, editing and teardown from that list. dlgCreate is the common way in: it checks the
// image, opens a hidden window, registers it in gDialogs, builds the items and attaches one text
// record for the edit items. That record points straight at the current item's text handle, so the
// text record and SetIText work on the same bytes. Static texts take in gParams whenever they are
// drawn or asked for. CloseDialog takes everything down again, and DisposeDialog also frees a
// record allocated here.
static std::set<DialogPtr> gDialogs;
static Str255 gParams[4];

// Compares the pointer only and does not read through it, so nil or a plain window answers false.
// Callers rely on that before they cast to DialogPeek.
bool kitIsDialog(WindowPtr w) { return w && gDialogs.count(w) != 0; }

void InitDialogs(void *resumeProc) {}

// A nil argument leaves that parameter as it was; an empty string clears it. The four strings
// serve all dialogs, so a change reaches an open dialog when its text is next drawn.
void ParamText(ConstStr255Param p0, ConstStr255Param p1, ConstStr255Param p2, ConstStr255Param p3) {
    ConstStr255Param in[4] = {p0, p1, p2, p3};
    for (int i = 0; i < 4; ++i)
        if (in[i]) memcpy(gParams[i], in[i], (size_t)in[i][0] + 1);
}

// ---- the item list ----------------------------------------------------------

static KitDItemList *itemList(DialogPtr d) {
    // Nil until the list is built, which makes dlgCount 0 and lets the item loops in teardown run
    // zero times after a failed creation.
    Handle h = d ? dlgPeek(d)->items : nullptr;
    return h && *h ? (KitDItemList *)*h : nullptr;
}

int16_t dlgCount(DialogPtr d) {
    KitDItemList *l = itemList(d);
    return l ? (int16_t)l->count : 0;
}

int16_t CountDITL(DialogPtr d) { return dlgCount(d); }

// Item 1 is item[0]; 0 and count + 1 give nil. The pointer leads into the list's block and dies
// with it.
KitDItem *dlgItem(DialogPtr d, int16_t item) {
    KitDItemList *l = itemList(d);
    return l && item >= 1 && item <= l->count ? &l->item[item - 1] : nullptr;
}

// Hidden is a position, not a flag: HideDItem adds 16384, so a left edge of 20 becomes 16404 and
// passes this test. The item must not be nil, here and in the two tests below.
bool dlgItemHidden(const KitDItem *it) { return it->rect.left >= 8192; }
bool dlgItemIsEdit(const KitDItem *it) { return (it->type & 0x7F) == editText; }
bool dlgItemIsControl(const KitDItem *it) { return (it->type & ctrlItem) && (it->type & 0x7F) < statText; }

static int16_t rd16(const unsigned char *p) {
    int16_t v;
    memcpy(&v, p, 2);
    return v;
}

// Walks a DITL image: every item with its data must lie inside it.
static bool checkDITL(const unsigned char *p, Size n, int32_t *count) {
    if (!p || n < 2) return false;
    // The image stores the number of items less one, so 0 means one item. A stored -1, an empty
    // list, is refused like a count above 1000.
    int32_t c = rd16(p) + 1;
    if (c < 1 || c > 1000) return false;
    Size off = 2;
    for (int32_t i = 0; i < c; ++i) {
        if (n - off < 14) return false;
        Size len = p[off + 13];
        // Data is padded to an even length: 5 bytes of text move off by 14 + 5 + 1 = 20.
        off += 14 + len + (len & 1);
        // The last item may lack its pad byte. With n = 21 and one item of 5 data bytes, off ends
        // at 22, which still passes.
        if (off > n + (len & 1)) return false;
    }
    *count = c;
    return true;
}

// An empty text still asks for a handle, of size 0, because SetIText can grow that later but
// ignores a nil one.
static Handle textHandle(const unsigned char *p, Size len) {
    Handle h = NewHandle(len);
    if (h && len) memcpy(*h, p, (size_t)len);
    return h;
}

static int16_t controlProcFor(uint8_t kind) {
    switch (kind & 3) {
        case chkCtrl: return checkBoxProc;
        case radCtrl: return radioButProc;
        default: return pushButProc;
    }
}

// Makes the handle of one item from its DITL data.
static void buildItem(DialogPtr d, KitDItem *it, const unsigned char *data, Size len) {
    // handle is what the item shows; owned is set only for what disposeItems must free. Controls
    // stay out of owned because CloseDialog removes them with KillControls, and ICON and PICT
    // handles belong to the Resource Manager. A user item leaves here with a nil handle until
    // SetDItem gives it a procedure.
    uint8_t kind = it->type & 0x7F;
    if (kind == statText || kind == editText) {
        it->handle = it->owned = textHandle(data, len);
        it->ownedKind = 1;
    } else if (kind & ctrlItem) {
        if ((kind & 3) == resCtrl) {
            it->resID = len >= 2 ? rd16(data) : 0;
            // The item's rectangle places the control, whatever the CNTL says.
            ControlHandle c = GetNewControl(it->resID, d);
            it->handle = (Handle)c;
            if (c) (*c)->contrlRect = it->rect;
        } else {
            // The length came from a single byte, so at most 255 characters follow the length byte
            // and the title fits a Str255.
            Str255 title;
            title[0] = (unsigned char)len;
            memcpy(title + 1, data, (size_t)len);
            it->handle = (Handle)NewControl(d, &it->rect, title, true, 0, 0, 1, controlProcFor(kind), 0);
        }
    } else if (kind == iconItem) {
        it->resID = len >= 2 ? rd16(data) : 0;
        if (CIconHandle ci = GetCIcon(it->resID)) {
            it->handle = it->owned = (Handle)ci;
            it->ownedKind = 2;
        } else {
            it->handle = GetIcon(it->resID);
        }
    } else if (kind == picItem) {
        it->resID = len >= 2 ? rd16(data) : 0;
        it->handle = GetResource(kitFourCC("PICT"), it->resID);
    }
}

static bool buildItems(DialogPtr d, const unsigned char *p, Size n) {
    int32_t count;
    if (!checkDITL(p, n, &count)) return false;
    Size bytes = (Size)(offsetof(KitDItemList, item) + sizeof(KitDItem) * (size_t)count);
    Handle h = NewHandleClear(bytes);
    if (!h) return false;
    ((KitDItemList *)*h)->count = count;
    // The list is attached before it is filled. As it was cleared, a walk over it during buildItem
    // meets zeroed entries, not garbage.
    dlgPeek(d)->items = h;
    Size off = 2;
    for (int32_t i = 0; i < count; ++i) {
        // Each item is built in a local and stored through a fresh read of the list's address, so
        // no pointer into the block is held while buildItem allocates.
        KitDItem it{};
        memcpy(&it.rect, p + off + 4, 8);
        it.type = p[off + 12];
        Size len = p[off + 13];
        buildItem(d, &it, p + off + 14, len);
        ((KitDItemList *)*dlgPeek(d)->items)->item[i] = it;
        off += 14 + len + (len & 1);
    }
    return true;
}

static void setupTE(DialogPtr d) {
    // Stops at the first edit item: a dialog has one text record, which dlgSetEditField moves
    // between items. Without an edit item textH stays nil and editField -1.
    for (int16_t i = 1; i <= dlgCount(d); ++i)
        if (dlgItemIsEdit(dlgItem(d, i))) {
            GrafPtr old;
            GetPort(&old);
            // TENew ties the record to the current port, so the dialog must be that port during
            // the call.
            SetPort(d);
            Rect r = dlgItem(d, i)->rect;
            TEHandle te = TENew(&r, &r);
            SetPort(old);
            if (!te) return;
            // The text block TENew made is dropped because the record borrows the item's own
            // handle. dlgSetEditField supplies it next: editField is still -1, so it sees a change
            // of field.
            DisposeHandle((*te)->hText);
            (*te)->hText = nullptr;
            dlgPeek(d)->textH = te;
            dlgSetEditField(d, (int16_t)(i - 1), true);
            return;
        }
}

// Checks the image before making anything, so a damaged one costs no window. The window opens
// hidden and is shown last, once the items and edit field are in place. With nil storage the
// record is allocated here and DisposeDialog frees it; otherwise it stays the caller's.
DialogPtr dlgCreate(void *storage, const Rect *bounds, ConstStr255Param title, Boolean visible, int16_t procID,
                    WindowPtr behind, Boolean goAway, intptr_t refCon, const unsigned char *ditl, Size ditlSize) {
    int32_t count;
    if (!checkDITL(ditl, ditlSize, &count)) return nullptr;
    bool owns = !storage;
    DialogPeek dp = (DialogPeek)(owns ? NewPtrClear((Size)sizeof(DialogRecord)) : storage);
    if (!dp) return nullptr;
    if (!NewCWindow(dp, bounds, title, false, procID, behind, goAway, refCon)) {
        if (owns) DisposePtr((Ptr)dp);
        return nullptr;
    }
    DialogPtr d = (DialogPtr)&dp->window.port;
    dp->window.windowKind = dialogKind;
    // Storage from the caller is not cleared here, so the fields that teardown reads need their
    // values before buildItems can fail.
    dp->items = nullptr;
    dp->textH = nullptr;
    dp->editField = -1;
    dp->editOpen = 0;
    dp->aDefItem = 1;
    dp->kitResID = 0;
    dp->kitCancelItem = 0;
    dp->kitAlertIcon = -1;
    dp->kitIsAlert = false;
    dp->kitOwnsStorage = owns;
    // Must come before buildItems: on failure DisposeDialog acts only on a pointer it finds in
    // gDialogs.
    gDialogs.insert(d);
    if (!buildItems(d, ditl, ditlSize)) {
        DisposeDialog(d);
        return nullptr;
    }
    // Item 2 is the first guess, and only as a push button. The loop below lets the first button
    // titled exactly "Cancel" overrule it; with neither, the cancel item stays 0.
    if (KitDItem *two = dlgItem(d, 2))
        if ((two->type & 0x7F) == (ctrlItem | btnCtrl)) dp->kitCancelItem = 2;
    // Escape must never answer "Don't Save" or "Discard" where a Cancel
    // button stands elsewhere in the item list.
    for (int16_t i = 1; i <= dlgCount(d); ++i) {
        Str255 t;
        if ((dlgItem(d, i)->type & 0x7F) == (ctrlItem | btnCtrl) && kitDialogItemText(d, i, t) && t[0] == 6 &&
            memcmp(t + 1, "Cancel", 6) == 0) {
            dp->kitCancelItem = i;
            break;
        }
    }
    setupTE(d);
    if (visible) ShowWindo(d);
    return d;
}

DialogPtr NewDialog(void *storage, const Rect *bounds, ConstStr255Param title, Boolean visible, int16_t procID,
                    WindowPtr behind, Boolean goAway, intptr_t refCon, Handle items) {
    if (!items || !*items) return nullptr;
    // The handle stays the caller's: texts and titles are copied out of the image, and closing the
    // dialog does not free it.
    return dlgCreate(storage, bounds, title, visible, procID, behind, goAway, refCon, (const unsigned char *)*items,
                     GetHandleSize(items));
}

DialogPtr NewColorDialog(void *storage, const Rect *bounds, ConstStr255Param title, Boolean visible, int16_t procID,
                         WindowPtr behind, Boolean goAway, intptr_t refCon, Handle items) {
    return NewDialog(storage, bounds, title, visible, procID, behind, goAway, refCon, items);
}

// DLOG: rect, procID, visible, filler, goAway, filler, refCon, items ID,
// title (the title must lie inside the resource).
static ASI_DialogLoadProc gLoadProc;
void ASI_SetDialogLoadProc(ASI_DialogLoadProc proc) { gLoadProc = proc; }
// Called before the window is shown, by GetNewDialog and by the alerts, so the host can change
// items unseen. NewDialog does not call it.
void kitDialogLoaded(DialogPtr d) {
    if (gLoadProc && d) gLoadProc(d);
}

DialogPtr GetNewDialog(int16_t id, void *storage, WindowPtr behind) {
    Handle h = GetResource(kitFourCC("DLOG"), id);
    // 21 bytes reach through the title's length byte at offset 20, which the next test reads.
    if (!h || !*h || GetHandleSize(h) < 21) return nullptr;
    const unsigned char *p = (const unsigned char *)*h;
    Size n = GetHandleSize(h);
    if (21 + (Size)p[20] > n) return nullptr;
    Rect r;
    int32_t refCon;
    memcpy(&r, p, 8);
    memcpy(&refCon, p + 14, 4);
    int16_t procID = rd16(p + 8), itemsID = rd16(p + 18);
    Str255 title;
    memcpy(title, p + 20, (size_t)p[20] + 1);
    Boolean visible = p[10] != 0, goAway = p[12] != 0;
    Handle items = GetResource(kitFourCC("DITL"), itemsID);
    if (!items || !*items) return nullptr;
    // Passes false for visible and applies the resource's own flag at the end, so the load
    // procedure finds kitResID set and the window still hidden.
    DialogPtr d = dlgCreate(storage, &r, title, false, procID, behind, goAway, refCon, (const unsigned char *)*items,
                            GetHandleSize(items));
    if (!d) return nullptr;
    dlgPeek(d)->kitResID = id;
    kitDialogLoaded(d);
    if (visible) ShowWindo(d);
    return d;
}

static void disposeItems(DialogPtr d) {
    DialogPeek dp = dlgPeek(d);
    // The record's hText is the current edit item's handle. It is cleared first, or TEDispose
    // would free the text and the loop below would free it again through owned.
    if (dp->textH) {
        (*dp->textH)->hText = nullptr;
        TEDispose(dp->textH);
        dp->textH = nullptr;
    }
    for (int16_t i = 1; i <= dlgCount(d); ++i) {
        KitDItem *it = dlgItem(d, i);
        if (it->ownedKind == 1) DisposeHandle(it->owned);
        else if (it->ownedKind == 2) DisposeCIcon((CIconHandle)it->owned);
    }
    if (dp->items) DisposeHandle(dp->items);
    dp->items = nullptr;
    dp->editField = -1;
}

// Leaves the set first, so a second call does nothing. Controls and items go while their window
// still exists; the record's memory is left to DisposeDialog.
void CloseDialog(DialogPtr d) {
    if (!kitIsDialog(d)) return;
    gDialogs.erase(d);
    KillControls(d);
    disposeItems(d);
    CloseWindo(d);
}

void DisposeDialog(DialogPtr d) {
    if (!kitIsDialog(d)) return;
    // Read before CloseDialog, while the record is still whole.
    bool owns = dlgPeek(d)->kitOwnsStorage;
    CloseDialog(d);
    if (owns) DisposePtr((Ptr)d);
}

// ---- item access ------------------------------------------------------------

void GetDItem(DialogPtr d, int16_t item, int16_t *type, Handle *h, Rect *box) {
    KitDItem *it = dlgItem(d, item);
    if (type) *type = it ? it->type : 0;
    if (h) *h = it ? it->handle : nullptr;
    if (box) {
        if (it) *box = it->rect;
        else *box = Rect{0, 0, 0, 0};
    }
}

// Replaces handle but leaves owned alone, so disposeItems still frees what the dialog allocated
// and does not free the caller's handle. A nil box keeps the rectangle.
void SetDItem(DialogPtr d, int16_t item, int16_t type, Handle h, const Rect *box) {
    KitDItem *it = dlgItem(d, item);
    if (!it) return;
    it->type = (uint8_t)type;
    it->handle = h;
    if (box) it->rect = *box;
}

// Erases and invalidates while the rectangle is still in its visible place, and moves it last. The
// margin of 4 covers the frame that edit items draw 3 pixels outside. An already hidden item
// returns early, so the offset is added just once and ShowDItem can undo it exactly.
void HideDItem(DialogPtr d, int16_t item) {
    KitDItem *it = dlgItem(d, item);
    if (!it || dlgItemHidden(it)) return;
    GrafPtr old;
    GetPort(&old);
    SetPort(d);
    Rect r = it->rect;
    InsetRect(&r, -4, -4);
    EraseRect(&r);
    InvalRect(&r);
    SetPort(old);
    if (dlgItemIsControl(it) && it->handle) HideControl((ControlHandle)it->handle);
    OffsetRect(&it->rect, 16384, 0);
}

void ShowDItem(DialogPtr d, int16_t item) {
    KitDItem *it = dlgItem(d, item);
    if (!it || !dlgItemHidden(it)) return;
    // Moved back first, since the invalidation and the drawing below use the real rectangle.
    OffsetRect(&it->rect, -16384, 0);
    if (dlgItemIsControl(it) && it->handle) ShowControl((ControlHandle)it->handle);
    GrafPtr old;
    GetPort(&old);
    SetPort(d);
    InvalRect(&it->rect);
    SetPort(old);
    dlgDrawItem(d, item);
}

// The result is 0-based, unlike item numbers elsewhere: a hit on item 1 gives 0, and no hit gives
// -1. Where items overlap, the lower number wins.
int16_t FindDItem(DialogPtr d, Point pt) {
    for (int16_t i = 1; i <= dlgCount(d); ++i) {
        KitDItem *it = dlgItem(d, i);
        if (!dlgItemHidden(it) && PtInRect(pt, &it->rect)) return (int16_t)(i - 1);
    }
    return -1;
}

// The item number is not checked here; standardKey tests it when the key arrives.
OSErr SetDialogDefaultItem(DialogPtr d, int16_t item) {
    if (!kitIsDialog(d)) return paramErr;
    dlgPeek(d)->aDefItem = item;
    return noErr;
}

OSErr SetDialogCancelItem(DialogPtr d, int16_t item) {
    if (!kitIsDialog(d)) return paramErr;
    dlgPeek(d)->kitCancelItem = item;
    return noErr;
}

// ---- texts ------------------------------------------------------------------

// The dialog whose current edit item uses this handle, if any.
static DialogPtr editOwner(Handle h) {
    // SetIText gets only a handle, so the dialog has to be found by comparing text handles.
    for (DialogPtr d : gDialogs) {
        DialogPeek dp = dlgPeek(d);
        if (dp->textH && (*dp->textH)->hText == h) return d;
    }
    return nullptr;
}

static int16_t itemOfHandle(DialogPtr d, Handle h) {
    for (int16_t i = 1; i <= dlgCount(d); ++i)
        if (dlgItem(d, i)->handle == h) return i;
    return 0;
}

void GetIText(Handle h, Str255 text) {
    text[0] = 0;
    if (!h || !*h) return;
    Size n = GetHandleSize(h);
    if (n > 255) n = 255;
    text[0] = (unsigned char)n;
    memcpy(text + 1, *h, (size_t)n);
}

void SetIText(Handle h, ConstStr255Param text) {
    if (!h || !text) return;
    SetHandleSize(h, text[0]);
    // When the handle cannot be resized, the text record and the screen are left as they were.
    if (MemError() != noErr) return;
    memcpy(*h, text + 1, text[0]);
    // The text record keeps its own length and selection. After "Untitled" becomes "Map", teLength
    // must drop from 8 to 3 or the record would run past the new text; the caret goes to the end.
    if (DialogPtr d = editOwner(h)) {
        TEHandle te = dlgPeek(d)->textH;
        (*te)->teLength = text[0];
        (*te)->selStart = (*te)->selEnd = text[0];
        TECalText(te);
    }
    for (DialogPtr d : gDialogs)
        if (int16_t item = itemOfHandle(d, h)) dlgDrawItem(d, item);
}

// Moves the one text record to another edit item by pointing hText at that item's handle. Nothing
// is copied back from the old field, because its edits already went into its own handle. Without
// selectAll the caller sets the selection afterwards, as SelIText does.
void dlgSetEditField(DialogPtr d, int16_t index, bool selectAll) {
    DialogPeek dp = dlgPeek(d);
    KitDItem *it = dlgItem(d, (int16_t)(index + 1));
    TEHandle te = dp->textH;
    if (!te || !it || !dlgItemIsEdit(it)) return;
    int16_t old = dp->editField;
    if (old != index) {
        if (!it->handle) it->handle = it->owned = NewHandle(0), it->ownedKind = 1;
        (*te)->hText = it->handle;
        (*te)->teLength = (int16_t)(GetHandleSize(it->handle) > teMaxLength ? teMaxLength : GetHandleSize(it->handle));
        (*te)->destRect = (*te)->viewRect = it->rect;
        // Set before the redraws below, as drawItemNow uses it to choose between the text record
        // and plain text.
        dp->editField = index;
        TECalText(te);
    }
    if (selectAll) TESetSelect(0, (*te)->teLength, te);
    if (((WindowPeek)d)->hilited) TEActivate(te);
    // The field that lost the focus is drawn again as plain text, without selection or caret.
    if (old >= 0 && old != index) dlgDrawItem(d, (int16_t)(old + 1));
    dlgDrawItem(d, (int16_t)(index + 1));
}

void SelIText(DialogPtr d, int16_t item, int16_t start, int16_t end) {
    KitDItem *it = dlgItem(d, item);
    if (!it || !dlgItemIsEdit(it) || !dlgPeek(d)->textH) return;
    dlgSetEditField(d, (int16_t)(item - 1), false);
    TESetSelect(start, end, dlgPeek(d)->textH);
    dlgDrawItem(d, item);
}

// Static text with ^0 .. ^3 replaced, cut at 255 characters.
static void substituted(Handle h, Str255 out) {
    out[0] = 0;
    if (!h || !*h) return;
    Size n = GetHandleSize(h);
    const unsigned char *s = (const unsigned char *)*h;
    int len = 0;
    // With "Map" as parameter 0, "Save ^0?" becomes "Save Map?". The ++i steps over the digit,
    // inserted text is not searched for further marks, and "^4" or a lone "^" is copied as it is.
    for (Size i = 0; i < n && len < 255; ++i) {
        if (s[i] == '^' && i + 1 < n && s[i + 1] >= '0' && s[i + 1] <= '3') {
            const unsigned char *p = gParams[s[++i] - '0'];
            for (int k = 1; k <= p[0] && len < 255; ++k) out[++len] = p[k];
        } else {
            out[++len] = s[i];
        }
    }
    out[0] = (unsigned char)len;
}

// False means there is no such dialog or item. An icon, picture or user item answers true with an
// empty text.
bool kitDialogItemText(DialogPtr d, int16_t item, Str255 text) {
    text[0] = 0;
    KitDItem *it = kitIsDialog(d) ? dlgItem(d, item) : nullptr;
    if (!it) return false;
    uint8_t kind = it->type & 0x7F;
    if (kind == statText) substituted(it->handle, text);
    else if (kind == editText) GetIText(it->handle, text);
    else if ((kind & ctrlItem) && it->handle) GetCTitle((ControlHandle)it->handle, text);
    return true;
}

const unsigned char *dlgItemTextCallback(void *ctx, int16_t item) {
    DlgTextCtx *c = (DlgTextCtx *)ctx;
    kitDialogItemText(c->d, item, c->buf);
    return c->buf;
}

bool TDDialogItemText(struct GrafPort *dialog, int16_t item, char *text, int32_t size) {
    Str255 s;
    bool ok = kitDialogItemText(dialog, item, s);
    if (size > 0) {
        // Leaves room for the closing zero: with size 5, a text of 9 characters gives 4. A size of
        // 0 or less writes nothing.
        int32_t n = s[0] < size - 1 ? s[0] : size - 1;
        memcpy(text, s + 1, (size_t)n);
        text[n] = 0;
    }
    return ok;
}

// ---- drawing ----------------------------------------------------------------

static void drawIconShape(const Rect &r, int16_t which);

// The caller has set the port and made sure the item is not hidden. The mask drops itemDisable, so
// a disabled item is drawn the same way as an enabled one.
static void drawItemNow(DialogPtr d, int16_t item, KitDItem *it) {
    uint8_t kind = it->type & 0x7F;
    Rect r = it->rect;
    DialogPeek dp = dlgPeek(d);
    if (kind & ctrlItem) {
        if (it->handle && kind < statText) Draw1Control((ControlHandle)it->handle);
    } else if (kind == statText) {
        Str255 s;
        substituted(it->handle, s);
        TextBox(s + 1, s[0], &r, teJustLeft);
    } else if (kind == editText) {
        Rect f = r;
        InsetRect(&f, -3, -3);
        PenNormal();
        FrameRect(&f);
        // Only the current field is drawn by the text record, which knows its selection. The
        // others go through GetIText and show at most 255 characters.
        if (dp->textH && dp->editField == item - 1) {
            TEUpdate(&r, dp->textH);
        } else {
            Str255 s;
            GetIText(it->handle, s);
            TextBox(s + 1, s[0], &r, teJustLeft);
        }
    } else if (kind == iconItem) {
        if (it->ownedKind == 2) PlotCIcon(&r, (CIconHandle)it->handle);
        else if (it->handle) PlotIcon(&r, it->handle);
    } else if (kind == picItem) {
        if (it->handle && *it->handle && GetHandleSize(it->handle) >= (Size)sizeof(Picture))
            DrawPicture((PicHandle)it->handle, &r);
    } else if (kind == userItem) {
        // For a user item the handle field holds a procedure address, not a handle, so it is
        // called and not dereferenced.
        if (it->handle) ((UserItemProcPtr)(void *)it->handle)(d, item);
    }
}

void dlgDrawItem(DialogPtr d, int16_t item) {
    KitDItem *it = dlgItem(d, item);
    if (!it || dlgItemHidden(it) || !((WindowPeek)d)->visible) return;
    GrafPtr old;
    GetPort(&old);
    SetPort(d);
    drawItemNow(d, item, it);
    SetPort(old);
}

// Icons drawn by the kit for alerts when no ICON resource 0 .. 2 exists.
static void drawIconShape(const Rect &r, int16_t which) {
    PenNormal();
    Rect b = r;
    InsetRect(&b, 2, 2);
    if (which == stopIcon) {
        PolyHandle p = OpenPoly();
        // The corner cut of the octagon: the 32-pixel icon is 28 wide after the inset, so c = 28 *
        // 3 / 10 = 8.
        int16_t c = (int16_t)((b.right - b.left) * 3 / 10);
        MoveT((int16_t)(b.left + c), b.top);
        LineT((int16_t)(b.right - c), b.top);
        LineT(b.right, (int16_t)(b.top + c));
        LineT(b.right, (int16_t)(b.bottom - c));
        LineT((int16_t)(b.right - c), b.bottom);
        LineT((int16_t)(b.left + c), b.bottom);
        LineT(b.left, (int16_t)(b.bottom - c));
        LineT(b.left, (int16_t)(b.top + c));
        LineT((int16_t)(b.left + c), b.top);
        ClosePoly();
        PaintPoly(p);
        KillPoly(p);
        Rect bar{(int16_t)((b.top + b.bottom) / 2 - 2), (int16_t)(b.left + 5), (int16_t)((b.top + b.bottom) / 2 + 2),
                 (int16_t)(b.right - 5)};
        EraseRect(&bar);
    } else if (which == cautionIcon) {
        PolyHandle p = OpenPoly();
        int16_t mid = (int16_t)((b.left + b.right) / 2);
        MoveT(mid, b.top);
        LineT(b.right, b.bottom);
        LineT(b.left, b.bottom);
        LineT(mid, b.top);
        ClosePoly();
        FramePoly(p);
        KillPoly(p);
        Rect bar{(int16_t)(b.top + 9), (int16_t)(mid - 1), (int16_t)(b.bottom - 9), (int16_t)(mid + 2)};
        PaintRect(&bar);
        Rect dot{(int16_t)(b.bottom - 6), (int16_t)(mid - 1), (int16_t)(b.bottom - 3), (int16_t)(mid + 2)};
        PaintRect(&dot);
    } else {
        Rect bubble = b;
        bubble.bottom = (int16_t)(b.bottom - 6);
        FrameRoundRect(&bubble, 12, 12);
        int16_t mid = (int16_t)((b.left + b.right) / 2);
        Rect dot{(int16_t)(b.top + 5), (int16_t)(mid - 1), (int16_t)(b.top + 8), (int16_t)(mid + 2)};
        PaintRect(&dot);
        Rect bar{(int16_t)(b.top + 10), (int16_t)(mid - 1), (int16_t)(bubble.bottom - 4), (int16_t)(mid + 2)};
        PaintRect(&bar);
        MoveT((int16_t)(b.left + 6), bubble.bottom);
        LineT((int16_t)(b.left + 4), b.bottom);
        LineT((int16_t)(b.left + 12), (int16_t)(bubble.bottom - 1));
    }
}

static void drawAlertIcon(DialogPtr d) {
    // Negative means no icon, as in ordinary dialogs and plain Alert. Otherwise a colour icon is
    // tried first, then an ICON, then the kit's own shape.
    int16_t which = dlgPeek(d)->kitAlertIcon;
    if (which < 0) return;
    Rect r{10, 20, 42, 52};
    if (CIconHandle ci = GetCIcon(which)) {
        PlotCIcon(&r, ci);
        DisposeCIcon(ci);
    } else if (Handle ic = GetIcon(which)) {
        PlotIcon(&r, ic);
    } else {
        drawIconShape(r, which);
    }
}

// Alerts frame their default button with a thick rounded outline.
static void drawDefaultOutline(DialogPtr d) {
    DialogPeek dp = dlgPeek(d);
    KitDItem *it = dlgItem(d, dp->aDefItem);
    if (!dp->kitIsAlert || !it || dlgItemHidden(it) || (it->type & 0x7F) != (ctrlItem | btnCtrl)) return;
    Rect r = it->rect;
    // Four pixels out with a pen of 3 leaves a gap of one pixel between outline and button.
    InsetRect(&r, -4, -4);
    PenSize(3, 3);
    FrameRoundRect(&r, 16, 16);
    PenNormal();
}

static void drawAll(DialogPtr d) {
    for (int16_t i = 1; i <= dlgCount(d); ++i) {
        KitDItem *it = dlgItem(d, i);
        if (!dlgItemHidden(it)) drawItemNow(d, i, it);
    }
    drawAlertIcon(d);
    drawDefaultOutline(d);
}

void DrawDialog(DialogPtr d) {
    if (!kitIsDialog(d)) return;
    GrafPtr old;
    GetPort(&old);
    SetPort(d);
    EraseRect(&d->portRect);
    drawAll(d);
    SetPort(old);
}

// Narrows the clip to its overlap with rgn, so drawing cannot spill past either, and puts the old
// clip back afterwards. A nil rgn keeps the current clip.
void UpdateDialog(DialogPtr d, RgnHandle rgn) {
    if (!kitIsDialog(d)) return;
    GrafPtr old;
    GetPort(&old);
    SetPort(d);
    RgnHandle clip = NewRgn();
    GetClip(clip);
    if (rgn) {
        RgnHandle c = NewRgn();
        SectRgn(clip, rgn, c);
        SetClip(c);
        DisposeRgn(c);
    }
    EraseRect(&d->portRect);
    drawAll(d);
    SetClip(clip);
    DisposeRgn(clip);
    SetPort(old);
}

// ---- editing ------------------------------------------------------------------

static TEHandle editTE(DialogPtr d) {
    // Nil unless an edit item is current, so the four commands below then do nothing.
    return kitIsDialog(d) && dlgPeek(d)->editField >= 0 ? dlgPeek(d)->textH : nullptr;
}

void DlgCut(DialogPtr d) {
    if (TEHandle te = editTE(d)) TECut(te);
}
void DlgCopy(DialogPtr d) {
    if (TEHandle te = editTE(d)) TECopy(te);
}
void DlgPaste(DialogPtr d) {
    if (TEHandle te = editTE(d)) TEPaste(te);
}
void DlgDelete(DialogPtr d) {
    if (TEHandle te = editTE(d)) TEDelete(te);
}

void ASI_MaintainTEFocus(TEHandle te) {
    if (!te || !*te) return;
    TEActivate(te);
    TEUpdate(&(*te)->viewRect, te);
}

// ---- combo boxes ----------------------------------------------------------------

static ControlHandle comboOf(DialogPtr d, int16_t item) {
    KitDItem *it = kitIsDialog(d) ? dlgItem(d, item) : nullptr;
    if (!it || !dlgItemIsControl(it) || !it->handle) return nullptr;
    ControlHandle c = (ControlHandle)it->handle;
    return kitPopupMenu(c) ? c : nullptr;
}

// The first call turns the item into a popup control; later calls find it through comboOf and only
// change the menu.
void ASI_BuildComboBox(DialogPtr d, int16_t item, MenuHandle menu, int16_t option) {
    KitDItem *it = kitIsDialog(d) ? dlgItem(d, item) : nullptr;
    if (!it || !menu || !*menu) return;
    if (comboOf(d, item)) {
        kitSetPopupMenu((ControlHandle)it->handle, menu, true);
        return;
    }
    if (dlgItemIsControl(it) && it->handle) DisposeControl((ControlHandle)it->handle);
    // Made invisible, so it does not appear before its menu is attached; a hidden item's control
    // stays that way.
    ControlHandle c = NewControl(d, &it->rect, (ConstStr255Param) "", false, 0, 0, 0, popupMenuProc, option);
    if (!c) return;
    kitSetPopupMenu(c, menu, true);
    // Only the disable bit survives the change: a disabled button, 0x84, becomes 0x87. owned is
    // left alone, so a text handle the item had is still freed with the dialog.
    it->type = (uint8_t)(ctrlItem | resCtrl | (it->type & itemDisable));
    it->handle = (Handle)c;
    if (!dlgItemHidden(it)) ShowControl(c);
}

int16_t ASI_GetComboBoxSelect(DialogPtr d, int16_t item) {
    ControlHandle c = comboOf(d, item);
    return c ? GetCtlValue(c) : 0;
}

void ASI_SetComboBoxSelect(DialogPtr d, int16_t item, int16_t value) {
    if (ControlHandle c = comboOf(d, item)) SetCtlValue(c, value);
}
