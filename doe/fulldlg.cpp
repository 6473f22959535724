// The full factorial dialog: ten factor pages seeded from the factor list,
// each with its kind, randomisation and up to ten levels.
#include <initializer_list>

#include "doe/designs.h"
#include "doe/dlgutil.h"
#include "doe/families.h"
#include "doe/factors.h"
#include "foundation/alerts.h"
#include "foundation/dialogs.h"
#include "foundation/pstring.h"
#include "shell/help.h"
#include "shell/menus.h"
#include "shell/winobj.h"

// Runs the dialog that edits ten factor pages held in a DoeFullRecord, with one page on screen at
// a time. doeFullOpen makes the window, seeds the pages and shows the first; doeFullItem then
// handles each hit. Typed texts reach the record only through doeFullStore, which runs before a
// page turn and before the design is made, while popup choices go into it at once. doeFullRef is
// null until a window is open.
static DialogPtr doeFullRef = nullptr;

DialogPtr doeFullDialog(void) { return doeFullRef; }

static DoeFullRecord *doeFR(DialogPtr d) { return (DoeFullRecord *)doeDialogRecord(d); }

void doeFullReset(DoeFullRecord *r) {
    doeFactorsInit();
    for (int32_t i = 0; i < doeFullPages; i++) {
        DoeFullFactor &p = r->pages[i];
        // Empties the ten level texts too, so a reset discards what was typed on all pages.
        p = DoeFullFactor{};
        pstrCopyMax(doeFactorName(i), p.name, 31);
        // Anything but categorical, including kind 0 when there is no list, counts as continuous.
        p.kind = doeFactorKind(i) == doeCategorical ? doeCategorical : doeContinuous;
        p.randomisation = 1;
    }
    r->page = 0;
}

void doeFullShow(DoeFullRecord *r) {
    DialogPtr d = r->base.object->window;
    DoeFullFactor &p = r->pages[r->page];
    Str255 t;
    pstrCopy(doeString(28), t);
    pstrAppendLong(t, r->page + 1);
    dlgSetText(d, 17, t);
    dlgSetText(d, 4, p.name);
    for (int32_t j = 0; j < doeFullLevels; j++) dlgSetText(d, (int16_t)(7 + j), p.levels[j]);
    // The popups are drawn from the record by doeFullDrawPopup, so hiding and showing them gets
    // them redrawn for the new page.
    for (int16_t i : {5, 6}) HideDialogItem(d, i), ShowDialogItem(d, i);
}

void doeFullStore(DoeFullRecord *r) {
    DialogPtr d = r->base.object->window;
    DoeFullFactor &p = r->pages[r->page];
    dlgGetTextMax(d, 4, p.name, 31);
    for (int32_t j = 0; j < doeFullLevels; j++) dlgGetTextMax(d, (int16_t)(7 + j), p.levels[j], 31);
    if (r->page > r->highest) r->highest = r->page;
}

static void doeFullDrawPopup(DialogPtr d, int16_t item) {
    DoeFullRecord *r = doeFR(d);
    if (!r) return;
    Rect box;
    dlgGetItemRect(d, item, &box);
    DoeFullFactor &p = r->pages[r->page];
    // Kind and randomisation are stored as menu item numbers counted from 1, so they go to the
    // popup unchanged.
    dlgDrawPopup(&box, GetMenuHandle(item == 5 ? 140 : 141), (int16_t)(item == 5 ? p.kind : p.randomisation));
}

static void doeFullTurn(DoeFullRecord *r, int32_t to) {
    // Storing must come before the page changes, or the texts on screen would land in the wrong
    // page.
    doeFullStore(r);
    r->page = to;
    doeFullShow(r);
    dlgSelectText(r->base.object->window, 7, nullptr);
}

void doeFullItem(WinObject *o, EventRecord *e, int16_t ch) {
    if (!o || !o->window || !doeFR(o->window)) return;
    DialogPtr d = o->window;
    DoeFullRecord *r = doeFR(d);
    int32_t item = ((WinDlgObject *)o)->itemHit;
    // A call without an event is an edit command, and itemHit is passed on with it.
    if (!e) {
        dlgEditCommand(o, (int16_t)item);
        return;
    }
    if (e->what == keyDown || e->what == autoKey) {
        if (ch != 13 && ch != 3) return;
        // Return and Enter step from one level field to the next; item 16 is the last and has no
        // successor.
        if (item >= 7 && item <= 16) {
            doeTrimReturn(d, (int16_t)item);
            if (item < 16) dlgSelectText(d, (int16_t)(item + 1), nullptr);
        }
        return;
    }
    DoeFullFactor &p = r->pages[r->page];
    switch (item) {
        case 1: doeFullFactorial(r); break;
        case 2:
            if (r->page > 0) doeFullTurn(r, r->page - 1);
            break;
        case 3:
            if (r->page < doeFullPages - 1) doeFullTurn(r, r->page + 1);
            break;
        case 5:
        case 6: {
            int16_t sel = (int16_t)(item == 5 ? p.kind : p.randomisation);
            if (dlgPopupSelect(e->where, GetMenuHandle(item == 5 ? 140 : 141), &sel, d, (int16_t)item))
                (item == 5 ? p.kind : p.randomisation) = sel;
            break;
        }
        case 24: helpOpenTopic(8680); break;
        case 25:
            doeFullReset(r);
            doeFullShow(r);
            break;
        default: break;
    }
}

static void doeFullActivate(WinObject *, EventRecord *) {}

int32_t doeFullClose(WindowPtr d, int16_t mode) {
    // A negative mode is answered with 0 and leaves doeFullRef alone.
    if (mode < 0 || !d) return 0;
    if (d == doeFullRef) doeFullRef = nullptr;
    return 1;
}

int32_t doeFullOpen(void) {
    WinDlgRecord *w = winDlgNew(1137, 0, (int32_t)sizeof(DoeFullRecord), doeFullItem, doeFullActivate,
                                doeFullClose, nullptr, nullptr);
    if (!w) return 1;
    DialogPtr d = w->object->window;
    // The cast holds because DoeFullRecord begins with its WinDlgRecord and winDlgNew was given
    // the full size.
    DoeFullRecord *r = (DoeFullRecord *)w;
    dlgSetItemProc(d, 5, doeFullDrawPopup);
    dlgSetItemProc(d, 6, doeFullDrawPopup);
    // The menus go in before the window is shown, because drawing the popups looks them up with
    // GetMenuHandle.
    menuInsertById(140);
    menuInsertById(141);
    doeFullReset(r);
    doeFullShow(r);
    doeFullRef = d;
    ShowWindow(d);
    dlgSelectText(d, 4, nullptr);
    return 0;
}
