// Dialog events: the modal loop, modeless dialogs and alerts.
#include "dlg_internal.h"
#include "kit/memory.h"
#include "kit/resource.h"
#include "kit/sound.h"
#include "kit/testdriver.h"

#include "../backend/backend.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Feeds events to dialogs and turns them into item hits. runModal loops for ModalDialog and the
// alerts: each event goes to the filter, then to standardKey, then to dialogEvent, and with no
// event waiting the backend may answer instead. DialogSelect sends single events through the same
// dialogEvent for modeless dialogs, without the Return and Escape handling. runAlert builds a
// temporary dialog from an ALRT and picks its behaviour by how often the same alert came in a row.
// Each finished loop leaves its name, texts and hit for the test driver.
static int32_t gAlertID = -100000;
static int16_t gAlertStage;

// What the last modal loop showed and answered (for the test driver).
static std::string gLastName;
static std::vector<std::string> gLastTexts;
static int16_t gLastHit;

// Copies the texts, because an alert's dialog is disposed as soon as its loop ends. Parameters are
// already filled in, so the driver gets what the user would read.
void dlgRecordModal(DialogPtr d, const char *name, int16_t hit) {
    gLastName = name;
    gLastHit = hit;
    gLastTexts.clear();
    Str255 s;
    for (int16_t i = 1; i <= dlgCount(d); ++i) {
        kitDialogItemText(d, i, s);
        gLastTexts.emplace_back((const char *)s + 1, s[0]);
    }
}

// False until a loop has been recorded; runModal's names begin with "alert" or "dialog", so they
// are not empty.
bool TDLastModal(char *name, int32_t nameSize, int16_t *itemHit) {
    if (name && nameSize > 0) snprintf(name, (size_t)nameSize, "%s", gLastName.c_str());
    if (itemHit) *itemHit = gLastHit;
    return !gLastName.empty();
}

bool TDLastModalItemText(int16_t item, char *text, int32_t size) {
    bool ok = item >= 1 && item <= (int16_t)gLastTexts.size();
    if (size > 0) snprintf(text, (size_t)size, "%s", ok ? gLastTexts[(size_t)item - 1].c_str() : "");
    return ok;
}

// Accepts nil, which callers use for item numbers outside the list. A control is also off when its
// own highlight is 255, whatever the item's disable bit says.
static bool enabled(const KitDItem *it) {
    if (!it || (it->type & itemDisable) || dlgItemHidden(it)) return false;
    if (dlgItemIsControl(it) && it->handle && (*(ControlHandle)it->handle)->contrlHilite == 255) return false;
    return true;
}

// A button pressed from the keyboard flashes as if clicked.
static void flash(DialogPtr d, int16_t item) {
    KitDItem *it = dlgItem(d, item);
    if (it && dlgItemIsControl(it) && it->handle) {
        HiliteControl((ControlHandle)it->handle, inButton);
        HiliteControl((ControlHandle)it->handle, 0);
    }
}

// Starts after the current field and wraps: with 5 items and cur = 3 it tries 4, 0, 1, 2, 3. The
// last try is the field itself, so a lone field just has its text selected again.
static void nextEditField(DialogPtr d) {
    int16_t n = dlgCount(d), cur = dlgPeek(d)->editField;
    for (int16_t k = 1; k <= n; ++k) {
        int16_t idx = (int16_t)((cur + k) % n);
        KitDItem *it = dlgItem(d, (int16_t)(idx + 1));
        if (dlgItemIsEdit(it) && !dlgItemHidden(it)) {
            dlgSetEditField(d, idx, true);
            return;
        }
    }
}

static void updateWindow(WindowPtr w) {
    BeginUpdate(w);
    // Between BeginUpdate and EndUpdate, visRgn holds only the part that needs drawing, so that is
    // what UpdateDialog clips to.
    if (kitIsDialog(w)) UpdateDialog(w, w->visRgn);
    EndUpdate(w);
}

// The item number is stored even when the result is false. A control with the disable bit still
// tracks the mouse but reports no hit.
static bool clickItem(DialogPtr d, Point where, int16_t *item) {
    GrafPtr old;
    GetPort(&old);
    SetPort(d);
    Point pt = where;
    GlobalToLocal(&pt);
    SetPort(old);
    int16_t idx = FindDItem(d, pt);
    KitDItem *it = idx >= 0 ? dlgItem(d, (int16_t)(idx + 1)) : nullptr;
    if (!it) return false;
    *item = (int16_t)(idx + 1);
    if (dlgItemIsControl(it)) {
        ControlHandle c = (ControlHandle)it->handle;
        if (!c || (*c)->contrlHilite == 255) return false;
        SetPort(d);
        int16_t part = TrackControl(c, pt, nullptr);
        SetPort(old);
        return part != 0 && !(it->type & itemDisable);
    }
    if (dlgItemIsEdit(it) && dlgPeek(d)->textH) {
        // The text record must belong to the clicked field before TEClick sets a selection in it.
        if (dlgPeek(d)->editField != idx) dlgSetEditField(d, idx, false);
        SetPort(d);
        TEClick(pt, (kitCurrentModifiers() & shiftKey) != 0, dlgPeek(d)->textH);
        SetPort(old);
        dlgDrawItem(d, *item);
    }
    return !(it->type & itemDisable);
}

// The end of a shift-extended selection that stays put; the other end
// moves with the keys. Only good while the selection still ends there.
static TEHandle gAnchorTE;
static int16_t gAnchor;

// The keys a Windows edit field takes beyond typing: Ctrl+A selects the
// whole text; Home and End go to the start or end of the line; with Shift,
// they and the left and right arrows extend the selection from its anchor.
// False for any other key.
static bool windowsEditKey(TEHandle te, unsigned char ch, uint16_t mods) {
    // Example: from a caret at 2, Shift+Right keeps anchor 2 and selects 2 to 3. Two Shift+Left
    // then give 2 to 2 and 1 to 2, the anchor now being the right end.
    TERec &t = **te;
    if (mods & cmdKey) {
        if (ch != 'a' || (mods & optionKey)) return false;
        TESetSelect(0, t.teLength, te);
        gAnchorTE = te;
        gAnchor = 0;
        return true;
    }
    bool shift = (mods & shiftKey) != 0;
    if (ch != kHomeChar && ch != kEndChar && !(shift && (ch == kLeftArrowChar || ch == kRightArrowChar))) return false;
    // The anchor counts only for the same text record and while the selection still ends there;
    // otherwise selStart becomes the new one.
    bool anchored = gAnchorTE == te && (gAnchor == t.selStart || gAnchor == t.selEnd);
    int16_t anchor = shift && anchored ? gAnchor : t.selStart;
    int16_t caret = anchor == t.selStart ? t.selEnd : t.selStart;
    if (!shift) caret = ch == kHomeChar ? t.selStart : t.selEnd;
    // A caret exactly at a line's start belongs to that line, not to the one before.
    int16_t line = 0;
    while (line + 1 < t.nLines && t.lineStarts[line + 1] <= caret) ++line;
    int16_t lineStart = t.nLines > 0 ? t.lineStarts[line] : 0;
    int16_t lineEnd = t.nLines > 0 ? t.lineStarts[line + 1] : t.teLength;
    // The return belongs to its line, but End must stop before it. In "ab\rcd" with the caret at
    // 1, the end moves from 3 to 2.
    if (lineEnd > lineStart && (*t.hText)[lineEnd - 1] == '\r') --lineEnd;
    switch (ch) {
        case kHomeChar: caret = lineStart; break;
        case kEndChar: caret = lineEnd; break;
        case kLeftArrowChar: caret = caret > 0 ? int16_t(caret - 1) : caret; break;
        default: caret = caret < t.teLength ? int16_t(caret + 1) : caret; break;
    }
    // Without Shift the anchor joins the caret, so the selection collapses to a caret.
    if (!shift) anchor = caret;
    TESetSelect(anchor < caret ? anchor : caret, anchor < caret ? caret : anchor, te);
    gAnchorTE = te;
    gAnchor = anchor;
    return true;
}

static bool isRadio(DialogPtr d, int16_t i) {
    KitDItem *it = dlgItem(d, i);
    return it && (it->type & 0x7F) == (ctrlItem | radCtrl) && !dlgItemHidden(it) && it->handle;
}

// In a dialog without an edit field whose radio buttons form one group (a
// run of radio items), the arrow keys move its choice to the next or the
// previous button, round the group, as Windows moves within a group: the
// item is hit as by a click. False when the dialog is not of that kind.
static bool radioArrow(DialogPtr d, unsigned char ch, int16_t *item) {
    if (ch != kUpArrowChar && ch != kDownArrowChar && ch != kLeftArrowChar && ch != kRightArrowChar) return false;
    int16_t n = dlgCount(d), first = 0, last = 0, on = 0;
    for (int16_t i = 1; i <= n; ++i) {
        if (dlgItemIsEdit(dlgItem(d, i)) && !dlgItemHidden(dlgItem(d, i))) return false;
        if (!isRadio(d, i)) continue;
        // Radio items must follow each other without a gap: items 3, 4, 5 are one group, while 3,
        // 4, 6 return false.
        if (last && last != i - 1) return false;  // a second group
        if (!first) first = i;
        last = i;
        if (GetControlValue((ControlHandle)dlgItem(d, i)->handle)) on = i;
    }
    if (!first || first == last) return false;
    bool back = ch == kUpArrowChar || ch == kLeftArrowChar;
    // With nothing chosen, the start is placed so that the first step lands on the first button
    // going forward, or on the last going back.
    int16_t to = on ? on : (back ? first : last);
    // At most one full round, skipping buttons that cannot be hit. In a group 3 to 5 with 5 on,
    // Down gives 3. The values are not changed here; that is left to whoever receives the hit.
    for (int16_t k = 0; k < last - first + 1; ++k) {
        to = back ? (to > first ? to - 1 : last) : (to < last ? to + 1 : first);
        ControlHandle c = (ControlHandle)dlgItem(d, to)->handle;
        if ((*c)->contrlHilite != 255 && enabled(dlgItem(d, to))) {
            *item = to;
            return true;
        }
    }
    return false;
}

static bool keyItem(DialogPtr d, const EventRecord *e, int16_t *item) {
    unsigned char ch = (unsigned char)(e->message & charCodeMask);
    DialogPeek dp = dlgPeek(d);
    if (!(e->modifiers & (cmdKey | optionKey | shiftKey)) && radioArrow(d, ch, item)) return true;
    // Command keys do not reach the text, except Ctrl+A, which windowsEditKey handles.
    if ((e->modifiers & cmdKey) && !(dp->textH && dp->editField >= 0 && ch == 'a')) return false;
    if (ch == kTabChar && dp->textH) {
        nextEditField(d);
        return false;
    }
    if (!dp->textH || dp->editField < 0) return false;
    GrafPtr old;
    GetPort(&old);
    SetPort(d);
    if (!windowsEditKey(dp->textH, ch, e->modifiers)) TEKey(ch, dp->textH);
    SetPort(old);
    *item = (int16_t)(dp->editField + 1);
    dlgDrawItem(d, *item);
    // Each key typed into an enabled edit item counts as a hit on it, so a modal loop returns
    // after every one.
    return enabled(dlgItem(d, *item));
}

// One event for a dialog; true with the item when an enabled item was hit.
static bool dialogEvent(DialogPtr d, const EventRecord *e, int16_t *item, bool modal) {
    *item = 0;
    switch (e->what) {
        case updateEvt: updateWindow((WindowPtr)e->message); return false;
        case activateEvt:
            if ((WindowPtr)e->message == d && dlgPeek(d)->textH) {
                if (e->modifiers & activeFlag) TEActivate(dlgPeek(d)->textH);
                else TEDeactivate(dlgPeek(d)->textH);
            }
            return false;
        case mouseDown: {
            WindowPtr w;
            int16_t part = FindWindo(e->where, &w);
            if (w != d) {
                // In a modal dialog a click elsewhere beeps and is swallowed; for a modeless one
                // it is ignored.
                if (modal) SysBeep(1);
                return false;
            }
            if (part == inDrag) {
                DragWindow(d, e->where, &qd.screenBits.bounds);
                return false;
            }
            return part == inContent && clickItem(d, e->where, item);
        }
        case keyDown:
        case autoKey: return keyItem(d, e, item);
        default:
            if (dlgPeek(d)->textH) TEIdle(dlgPeek(d)->textH);
            return false;
    }
}

// Update and activate events carry their window, a click is looked up by its place, and anything
// else, keys included, goes to the front window.
static WindowPtr eventWindow(const EventRecord *e) {
    switch (e->what) {
        case updateEvt:
        case activateEvt: return (WindowPtr)e->message;
        case mouseDown: {
            WindowPtr w;
            FindWindo(e->where, &w);
            return w;
        }
        default: return FrontWindow();
    }
}

Boolean IsDialogEvent(const EventRecord *e) { return e && kitIsDialog(eventWindow(e)); }

Boolean DialogSelect(const EventRecord *e, DialogPtr *theDialog, int16_t *itemHit) {
    int16_t item = 0;
    WindowPtr w = e ? eventWindow(e) : nullptr;
    if (itemHit) *itemHit = 0;
    if (!kitIsDialog(w)) return false;
    if (theDialog) *theDialog = w;
    bool hit = dialogEvent(w, e, &item, false);
    // Filled in even when the result is false, as after a click on a disabled item, so the return
    // value decides whether there was a hit.
    if (itemHit) *itemHit = item;
    return hit;
}

// Return and Enter answer the default item, Escape and command-period the
// cancel item, as long as those items can be hit.
static bool standardKey(DialogPtr d, const EventRecord *e, int16_t *item) {
    if (e->what != keyDown && e->what != autoKey) return false;
    unsigned char ch = (unsigned char)(e->message & charCodeMask);
    DialogPeek dp = dlgPeek(d);
    int16_t target = 0;
    if (!(e->modifiers & cmdKey) && (ch == kReturnChar || ch == kEnterChar)) target = dp->aDefItem;
    else if ((!(e->modifiers & cmdKey) && ch == kEscapeChar) || ((e->modifiers & cmdKey) && ch == '.'))
        target = dp->kitCancelItem;
    // A target of 0, one outside the list or a disabled one is not taken. The key then goes on to
    // dialogEvent like any other.
    if (target <= 0 || !enabled(dlgItem(d, target))) return false;
    flash(d, target);
    *item = target;
    return true;
}

// An alert's window has an empty title, so its first static text is used instead, giving a name
// such as: alert 130 "Save Map?".
static std::string modalName(DialogPtr d) {
    DialogPeek dp = dlgPeek(d);
    std::string name = dp->kitIsAlert ? "alert" : "dialog";
    if (dp->kitResID) name += " " + std::to_string(dp->kitResID);
    Str255 s;
    if (dp->kitIsAlert) {
        for (int16_t i = 1; i <= dlgCount(d); ++i)
            if ((dlgItem(d, i)->type & 0x7F) == statText) {
                kitDialogItemText(d, i, s);
                break;
            }
    } else {
        GetWTitle(d, s);
    }
    if (s[0]) name += " \"" + std::string((const char *)s + 1, s[0]) + "\"";
    return name;
}

static DialogPtr frontDialog(void) {
    WindowPtr f = FrontWindow();
    if (kitIsDialog(f)) return f;
    // When another window is in front, the first visible dialog in the window list is used.
    for (WindowPeek w = (WindowPeek)kitWindowList(); w; w = w->nextWindow)
        if (w->visible && kitIsDialog((WindowPtr)w)) return (WindowPtr)w;
    return nullptr;
}

static void runModal(DialogPtr d, ModalFilterProcPtr filter, int16_t *itemHit) {
    const KitBackend *b = KitGetBackend();
    // Taken once at the start, so a title changed during the loop does not change the recorded
    // name.
    std::string name = modalName(d);
    const char *kind = dlgPeek(d)->kitIsAlert ? "alert" : "dialog";
    for (;;) {
        EventRecord e;
        int16_t item = 0;
        // A dialog waiting for the user waits as the main loop does.
        bool got = WaitNextEvent(everyEvent, &e, 0, nullptr) != 0;
        SetPort(d);
        // The filter runs first, also when no event came, and ends the loop by returning true with
        // its own item.
        if (filter && filter(d, &e, &item)) {
            *itemHit = item;
            break;
        }
        if (got) {
            if (standardKey(d, &e, &item) || dialogEvent(d, &e, &item, true)) {
                *itemHit = item;
                break;
            }
            // Goes back for the next event, so the backend is asked only once none is waiting.
            continue;
        }
        if (dlgPeek(d)->textH) TEIdle(dlgPeek(d)->textH);
        DlgTextCtx ctx{d, {0}};
        // An answer of 0 means none was given, and the loop goes on.
        if ((item = b->modalAnswer(kind, dlgCount(d), dlgItemTextCallback, &ctx)) != 0) {
            *itemHit = item;
            break;
        }
        // When the backend ends the wait, the cancel item is answered, or the default item if
        // there is no cancel item.
        if (b->modalIdle(name.c_str())) {
            *itemHit = dlgPeek(d)->kitCancelItem > 0 ? dlgPeek(d)->kitCancelItem : dlgPeek(d)->aDefItem;
            break;
        }
    }
    dlgRecordModal(d, name.c_str(), *itemHit);
}

void ModalDialog(ModalFilterProcPtr filter, int16_t *itemHit) {
    int16_t dummy;
    if (!itemHit) itemHit = &dummy;
    *itemHit = 0;
    if (DialogPtr d = frontDialog()) runModal(d, filter, itemHit);
}

// ---- alerts -------------------------------------------------------------------

static bool gShowAlerts = true;
void TDSetShowAlerts(Boolean show) { gShowAlerts = show != 0; }

// ALRT: rect, items ID, stages (a nibble a stage, the first in the low
// bits: bit 3 makes item 2 the default, bit 2 draws the alert, bits 0-1
// the number of beeps).
static int16_t runAlert(int16_t id, ModalFilterProcPtr filter, int16_t icon) {
    Handle h = GetResource(kitFourCC("ALRT"), id);
    if (!h || !*h || GetHandleSize(h) < 12) return -1;
    Rect r;
    int16_t itemsID;
    uint16_t stages;
    memcpy(&r, *h, 8);
    memcpy(&itemsID, *h + 8, 2);
    memcpy(&stages, *h + 10, 2);
    // The stage rises only while the same alert repeats and stops at 3; another id starts again at
    // 0.
    if (id == gAlertID) {
        if (gAlertStage < 3) ++gAlertStage;
    } else {
        gAlertID = id;
        gAlertStage = 0;
    }
    // With stages 0x7654 the first call takes nibble 4, drawn without a beep. Repeats take 5, 6
    // and 7, with one, two and three beeps.
    int nib = (stages >> (4 * gAlertStage)) & 15;
    for (int i = 0; i < (nib & 3); ++i) SysBeep(30);
    // The beeps have sounded and the stage has moved on even when nothing is drawn; -1 tells the
    // caller that no item was hit.
    if (!(nib & 4)) return -1;
    Handle items = GetResource(kitFourCC("DITL"), itemsID);
    if (!items || !*items) return -1;
    // runModal leaves the port on the alert's dialog, which is disposed below, so the caller's
    // port is kept here and restored at the end.
    GrafPtr old;
    GetPort(&old);
    // An alert never shown needs its items, not its pixels.
    if (!gShowAlerts) r.right = r.left, r.bottom = r.top;
    DialogPtr d = dlgCreate(nullptr, &r, (ConstStr255Param) "", false, dBoxProc, (WindowPtr)-1, false, 0,
                            (const unsigned char *)*items, GetHandleSize(items));
    if (!d) return -1;
    DialogPeek dp = dlgPeek(d);
    dp->kitIsAlert = true;
    dp->kitResID = id;
    dp->aDefItem = (nib & 8) ? 2 : 1;
    dp->kitAlertIcon = icon;
    // dlgCreate may have made item 2 the cancel item. When the stage makes it the default too,
    // Escape moves to item 1 so that the two keys differ.
    if (dp->aDefItem == 2 && dp->kitCancelItem == 2) dp->kitCancelItem = 1;
    // An alert with one button answers Escape with it, as a message box does.
    if (dp->kitCancelItem == 0) {
        int16_t only = 0, buttons = 0;
        for (int16_t i = 1; i <= dlgCount(d); ++i)
            if ((dlgItem(d, i)->type & 0x7F) == (ctrlItem | btnCtrl)) ++buttons, only = i;
        if (buttons == 1) dp->kitCancelItem = only;
    }
    // Comes after the alert fields are set, so the host's procedure sees the final default and
    // cancel items and can still change them.
    kitDialogLoaded(d);
    if (gShowAlerts) ShowWindo(d);
    int16_t hit = 0;
    runModal(d, filter, &hit);
    DisposeDialog(d);
    SetPort(old);
    return hit;
}

int16_t Alert(int16_t id, ModalFilterProcPtr f) { return runAlert(id, f, -1); }
int16_t StopAlert(int16_t id, ModalFilterProcPtr f) { return runAlert(id, f, stopIcon); }
int16_t NoteAlert(int16_t id, ModalFilterProcPtr f) { return runAlert(id, f, noteIcon); }
int16_t CautionAlert(int16_t id, ModalFilterProcPtr f) { return runAlert(id, f, cautionIcon); }

void ResetAlrtStage(void) {
    // Lies outside the range of a 16-bit id, so the next alert counts as new whatever its number.
    gAlertID = -100000;
    gAlertStage = 0;
}

int16_t GetAlrtStage(void) { return gAlertStage; }
