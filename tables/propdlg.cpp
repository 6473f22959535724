// Table properties: name, size, notes, lock and modified state, and for a
// view the table it comes from and what kind of view it is.
#include <cstring>

#include "tables/services.h"
#include "tables/dialogs.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "foundation/services.h"
#include "kit/sound.h"
#include "shell/appstate.h"
#include "table/services.h"
#include "table/smdata.h"
#include "table/smdedit.h"
#include "table/smdsubview.h"

static void setLong(DialogPtr d, int16_t item, int32_t n) {
    Str255 s;
    numFormatLongTrim(s, n, 12);
    dlgSetText(d, item, s);
}

static void rectAt(DialogPtr d, int16_t item, int16_t top, int16_t left, int16_t bottom, int16_t right) {
    Rect r = {top, left, bottom, right};
    dlgSetItemRect(d, item, &r);
    ShowDialogItem(d, item);
}

// A view: its source in 22/23 where the lock box was, its kind in 7 and,
// for linked columns or a summary, a count where item 9 is.
static Boolean layoutView(DialogPtr d, SmdTable *t) {
    Rect lock, nine, seven;
    dlgGetItemRect(d, 11, &lock);
    dlgGetItemRect(d, 9, &nine);
    dlgGetItemRect(d, 7, &seven);
    HideDialogItem(d, 11);
    HideDialogItem(d, 14);
    rectAt(d, 22, lock.top, lock.left, lock.bottom, (int16_t)(lock.left + 100));
    rectAt(d, 23, (int16_t)(lock.bottom + 2), lock.left, (int16_t)(lock.bottom + 18), lock.right);
    if (SmdTable *s = smdGetSource(t)) dlgSetText(d, 23, smdGetNameC(s));
    int16_t kind = summIsSummaryTable(t) ? 15 : smdIsByGroupView(t) ? 18 : smdHasLinkFlag(t) ? 21 : 0;
    if (!kind) return 0;
    Str255 text;
    dlgGetText(d, kind, text);
    dlgSetText(d, 7, text);
    HideDialogItem(d, 13);
    int16_t label = 0, count = 0, n = 0;
    if (kind == 21) {
        for (int32_t i = 0; i < smdGetColCount(t); ++i)
            if (!smdVarHasSource(smdGetVar(t, i))) ++n;
        if (n > 0) label = 24, count = 25;
    } else if (kind == 15) {
        label = 16, count = 17;
        n = (int16_t)summGroupColCount(t);
    }
    if (label) {
        rectAt(d, label, seven.bottom, nine.left, (int16_t)(seven.bottom + 16), (int16_t)(nine.left + 110));
        rectAt(d, count, seven.bottom, (int16_t)(nine.left + 112), (int16_t)(seven.bottom + 16), nine.right);
        setLong(d, count, n);
    }
    return 1;
}

static void showNotes(DialogPtr d, Boolean locked) {
    if (locked) {
        HideDialogItem(d, 3);
        ShowDialogItem(d, 13);
    } else {
        HideDialogItem(d, 13);
        ShowDialogItem(d, 3);
    }
}

int32_t scdatTableProperties(SmdTable *t) {
    if (!t) {
        SysBeep(10);
        return 0;
    }
    DlgState st;
    std::memset(&st, 0, sizeof st);
    DlgTextItems text[7] = {2, 4, 3, 255, 255, 0, 0};
    st.textItems = text;
    DialogPtr d = dlgOpenModal(1200, 0, &st);
    if (!d) return 1;
    tdlgWindowTitle(d, 10);
    for (int16_t i = 15; i <= 25; ++i) HideDialogItem(d, i);
    dlgSetText(d, 4, smdGetNameC(t));
    setLong(d, 5, smdGetRowCount(t));
    setLong(d, 6, smdGetColCount(t));
    unsigned char *notes = smdGetNotes(t);
    if (notes && notes[0]) {
        dlgSetText(d, 3, notes);
        dlgSetText(d, 13, notes);
        dlgSelectText(d, 3, nullptr);
    }
    Boolean view = smdHasSource(t), locked = smdIsLocked(t), modified = smdIsModified(t) != 0;
    Boolean kindShown = view && layoutView(d, t);
    if (!kindShown) {
        Rect r;
        dlgGetItemRect(d, 3, &r);
        dlgSetItemRect(d, 13, &r);
    }
    if (!view) {
        dlgSetValue(d, 11, locked);
        dlgSetValue(d, 14, modified);
        if (modified) dlgDisableItem(d, 11);
        showNotes(d, locked);
    } else if (!kindShown) HideDialogItem(d, 13);
    dlgDisableItem(d, 14);
    ShowWindow(d);
    Str255 name;
    int16_t item = 0;
    for (;;) {
        item = dlgModalStep(d, &st);
        if (item == 1 || item == 2) break;
        if (item == 4 && !view) {
            dlgGetText(d, 4, name);
            if (!pstrEqual(name, smdGetNameC(t))) {
                dlgSetValue(d, 11, 0);
                dlgSetValue(d, 14, 1);
                dlgDisableItem(d, 11);
                showNotes(d, 0);
            } else {
                dlgSetValue(d, 11, locked);
                if (!modified) {
                    dlgEnableItem(d, 11);
                    dlgSetValue(d, 14, 0);
                }
                showNotes(d, locked);
            }
        }
        if (item == 11 && !view) showNotes(d, dlgToggleCheck(d, 11) != 0);
    }
    if (item == 1) {
        dlgGetTextMax(d, 4, name, (int16_t)smdMaxTitleLen());
        if (name[0] && !pstrEqual(name, smdGetNameC(t))) scdatRenameTable(t, name);
        Boolean box = !view && dlgGetValue(d, 11) != 0;
        if (!view && box != smdIsLocked(t)) smdChangeLock(t, box);
        if (!box) {
            Str255 typed;
            dlgGetText(d, 3, typed);
            Boolean same = notes && notes[0] && pstrEqual(typed, notes);
            if (!same && (typed[0] || (notes && notes[0]))) smdSetNotes(t, typed);
        }
    }
    dlgCloseModal(d, &st);
    appNoop(nullptr);
    return 1;
}
