// The modal factor dialog (ten rows over the factor list, scrolled; in
// mixture mode the rows are component bounds) and the modal dialog of
// linear constraints for extreme vertices.
#include <cstring>

#include "doe/designs.h"
#include "doe/families.h"
#include "doe/factors.h"
#include "foundation/alerts.h"
#include "foundation/dialogs.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "kit/dialog.h"
#include "kit/quickdraw.h"
#include "shell/menus.h"

// Runs two modal dialogs that show up to ten factors at a time through a scrolled window on longer
// data. Typed text lives in the dialog items until it is read back, so the code stores the visible
// fields before it scrolls, steps or applies defaults, and shows them again afterwards. The factor
// dialog edits the shared factor list directly and restores a copy on cancelling. The constraint
// dialog edits one row of the caller's matrix at a time. Both keep their state in statics, so one
// dialog of each kind can be open at once.
enum : int16_t { doeFactorDlgId = 1134, doeConstraintDlgId = 1136 };

// Null while no factor dialog is open, which doeFactorDialogSync relies on.
static DialogPtr doeFD = nullptr;
// The factor count, the index of the first factor shown and the number of rows in use, at most
// ten. Scrolling keeps the top between 0 and count minus rows.
static int32_t doeFDCount = 0, doeFDTop = 0, doeFDRows = 0;
static Boolean doeFDMixture = 0;

// A row has five items starting at item 3: number, name, kind, low and high. The low field of row
// 2 is 5 * 2 + 3 + 3 = 16.
static int16_t doeFDItem(int32_t row, int32_t k) { return (int16_t)(5 * row + 3 + k); }

static void doeFDShowRows(void) {
    DoeFactorFields &f = doeFactorList()->f;
    for (int32_t r = 0; r < doeFDRows; r++) {
        int32_t i = doeFDTop + r;
        Str255 t;
        t[0] = 0;
        pstrAppendLong(t, i + 1);
        dlgSetText(doeFD, doeFDItem(r, 0), t);
        dlgSetText(doeFD, doeFDItem(r, 1), f.names[i]);
        // A categorical factor shows its two labels in the fields where others show their numeric
        // limits.
        if (f.kinds[i] == doeCategorical) {
            dlgSetText(doeFD, doeFDItem(r, 3), f.lowLabels[i]);
            dlgSetText(doeFD, doeFDItem(r, 4), f.highLabels[i]);
        } else {
            dlgSetNumber(doeFD, doeFDItem(r, 3), f.lows[i], 9, 99);
            dlgSetNumber(doeFD, doeFDItem(r, 4), f.highs[i], 9, 99);
        }
        Rect box;
        dlgGetItemRect(doeFD, doeFDItem(r, 2), &box);
        // The kind is painted by a draw procedure and holds no text to set, so its box is
        // invalidated to get it redrawn.
        InvalRect(&box);
    }
}

// Reads the fields according to the kind now stored, so it must run before a kind or the top row
// changes; otherwise a label would be read as a number or land in another factor. Limits are
// checked later, in doeFDAccept.
static void doeFDReadRows(void) {
    DoeFactorFields &f = doeFactorList()->f;
    for (int32_t r = 0; r < doeFDRows; r++) {
        int32_t i = doeFDTop + r;
        dlgGetTextMax(doeFD, doeFDItem(r, 1), f.names[i], 30);
        if (f.kinds[i] == doeCategorical) {
            dlgGetTextMax(doeFD, doeFDItem(r, 3), f.lowLabels[i], 15);
            dlgGetTextMax(doeFD, doeFDItem(r, 4), f.highLabels[i], 15);
        } else {
            dlgGetNumber(doeFD, doeFDItem(r, 3), &f.lows[i]);
            dlgGetNumber(doeFD, doeFDItem(r, 4), &f.highs[i]);
        }
    }
}

// Meant to bracket a change to factor i: with before set, the typed fields are saved, and without
// it they are redrawn. Does nothing if the factor is scrolled out of view.
void doeFactorDialogSync(int32_t i, Boolean before) {
    if (!doeFD || i < doeFDTop || i >= doeFDTop + doeFDRows) return;
    if (before)
        doeFDReadRows();
    else
        doeFDShowRows();
}

static void doeFDDrawPopup(DialogPtr d, int16_t item) {
    // Kind items are 5, 10 and so on up to 50, so item 15 belongs to row 2.
    int32_t row = (item - 5) / 5;
    Rect r;
    dlgGetItemRect(d, item, &r);
    dlgDrawPopup(&r, GetMenuHandle(140), (int16_t)doeFactorKind(doeFDTop + row));
}

static void doeFDScrollTo(int32_t top) {
    if (top < 0) top = 0;
    // With 14 factors and 10 rows the top can reach 4 at most.
    if (top > doeFDCount - doeFDRows) top = doeFDCount - doeFDRows;
    if (top == doeFDTop) return;
    // The rows are read while doeFDTop still tells which factors they belong to.
    doeFDReadRows();
    doeFDTop = top;
    doeFDShowRows();
}

static ControlHandle doeFDBar(DialogPtr d, int16_t item) { return (ControlHandle)dlgGetItemHandle(d, item); }

static void doeFDTrack(Point where) {
    ControlHandle bar = doeFDBar(doeFD, 2), hit = nullptr;
    int16_t part = FindControl(where, doeFD, &hit);
    if (hit != bar) return;
    // A dragged thumb already holds its new value, so the list follows the bar. For the other
    // parts the list moves first and the bar is set from the clamped top.
    if (part == inThumb) {
        TrackControl(bar, where, nullptr);
        doeFDScrollTo(GetControlValue(bar));
        return;
    }
    // Arrows move one row and the page areas three.
    int32_t step = part == inUpButton ? -1 : part == inDownButton ? 1 : part == inPageUp ? -3 : 3;
    doeFDScrollTo(doeFDTop + step);
    SetControlValue(bar, (int16_t)doeFDTop);
}

static Boolean doeFDFilter(DialogPtr d, EventRecord *e, int16_t *item) {
    if (e->what == mouseDown) {
        Point p = e->where;
        GlobalToLocal(&p);
        int16_t at = dlgFindItemAt(d, &p);
        // Matches the kind items of the ten rows; the remainder test skips the fields between
        // them.
        if (at >= 5 && at <= 50 && (at - 5) % 5 == 0) {
            // Mixture components must stay continuous, so the click is swallowed without opening
            // the menu.
            if (doeFDMixture) return 1;
            int32_t i = doeFDTop + (at - 5) / 5;
            int16_t kind = (int16_t)doeFactorKind(i);
            if (dlgPopupSelect(e->where, GetMenuHandle(140), &kind, d, (int16_t)-at) && kind != doeFactorKind(i))
                doeFactorSetKind(i, kind, 1);
            return 1;
        }
        if (at == 2 && doeFDCount > 10) {
            doeFDTrack(p);
            *item = 2;
            return 1;
        }
    }
    if (e->what == keyDown || e->what == autoKey) {
        char c = (char)(e->message & charCodeMask);
        if (c == 3 || ((e->modifiers & cmdKey) && c == '.')) {
            *item = 1;
            return 1;
        }
        if ((e->modifiers & cmdKey) && (e->modifiers & shiftKey) && (c == 'b' || c == 'B')) dlgCopyAsPicture();
        // Return goes to the same field one row down, five items on; editField counts from 0,
        // hence the + 1. Item 9 leads to 14. From the last row the step would pass the last field,
        // so nothing moves. The key is consumed in both cases.
        if (c == 13) {
            int16_t at = (int16_t)(((DialogPeek)d)->editField + 1);
            if (at >= 3 && at + 5 <= doeFDItem(doeFDRows - 1, 4)) dlgSelectText(d, (int16_t)(at + 5), nullptr);
            return 1;
        }
    }
    return dlgStandardFilter(d, e, item);
}

static bool doeFDAccept(int32_t n, int32_t *box) {
    // Visible edits are fetched first so the checks see them; the loop then covers factors
    // scrolled out of view as well.
    doeFDReadRows();
    *box = dlgGetValue(doeFD, 58);
    DoeFactorFields &f = doeFactorList()->f;
    int32_t categorical = 0;
    for (int32_t i = 0; i < n; i++) {
        if (f.kinds[i] == doeCategorical) {
            // Categorical factors are numbered among themselves from 0 and skip the limit checks.
            // If factors 1 and 3 are categorical, they get 0 and 1.
            f.categoricalIndex[i] = categorical++;
            continue;
        }
        // Equal limits pass; only a missing limit or a low above the high is refused, and the
        // dialog stays open.
        if (numIsMissing(f.lows[i]) || numIsMissing(f.highs[i]) || f.lows[i] > f.highs[i]) {
            alertMessage(doeString(2));
            return false;
        }
        if (doeFDMixture && (f.lows[i] < 0 || f.highs[i] > 1)) {
            alertMessage(doeString(3));
            return false;
        }
    }
    return true;
}

// Gives the state of check box 58 when accepted and -1 when cancelled or not opened. A count above
// doeMaxFactors is cut down, not refused.
int32_t doeFactorDialog(int32_t n, Boolean mixture) {
    if (n > doeMaxFactors) n = doeMaxFactors;
    if (n < 1 || doeFactorsInit()) return -1;
    menuInsertById(140);
    GrafPtr port;
    GetPort(&port);
    DialogPtr d = dlgGetNew(doeFactorDlgId, nullptr, 0);
    if (!d) return -1;
    SetPort(d);
    doeFD = d, doeFDCount = n, doeFDTop = 0, doeFDRows = n < 10 ? n : 10, doeFDMixture = mixture;
    for (int32_t r = doeFDRows; r < 10; r++)
        for (int32_t k = 0; k < 5; k++) HideDialogItem(d, doeFDItem(r, k));
    DoeFactorList *list = doeFactorList();
    if (mixture) {
        for (int32_t i = 0; i < n; i++) doeFactorSetKind(i, doeContinuous, 1);
        for (int32_t i = 0; i < n; i++) {
            double &lo = list->f.lows[i], &hi = list->f.highs[i];
            // Limits that cannot be proportions are replaced: -1 and 100 become 0 and 1. A high of
            // 0 also becomes 1.
            if (numIsMissing(lo) || lo < 0) lo = 0;
            if (numIsMissing(hi) || !(hi > 0) || hi > 1) hi = 1;
        }
    }
    doeFDShowRows();
    HideDialogItem(d, mixture ? 57 : 58);
    // The copy is taken after the mixture limits are set, so cancelling returns to those.
    list->backup = list->f;
    for (int32_t r = 0; r < 10; r++) dlgSetItemProc(d, doeFDItem(r, 2), doeFDDrawPopup);
    ControlHandle bar = doeFDBar(d, 2);
    if (n > 10) {
        // The bar's range equals the range of the top row, so its value can be used as the top
        // directly.
        SetControlMinimum(bar, 0), SetControlMaximum(bar, (int16_t)(n - 10)), SetControlValue(bar, 0);
    } else {
        HideDialogItem(d, 2);
    }
    ShowWindow(d);
    dlgSelectText(d, mixture ? 6 : 4, nullptr);
    int32_t result = -1;
    for (;;) {
        // Cleared on each pass because the filter may handle a click without setting an item; an
        // old value could otherwise repeat the last command.
        int16_t hit = 0;
        ModalDialog(doeFDFilter, &hit);
        if (hit == 57) {
            // Saves what was typed, lets the defaults change the list, then redraws; without the
            // read, edits to other fields would be lost.
            doeFDReadRows();
            doeFactorsDefaultRanges(0);
            doeFDShowRows();
        } else if (hit == 58) {
            dlgToggleCheck(d, 58);
        } else if (hit == 60 || hit == 61) {
            doeFDReadRows();
            doeFactorsDefaultNames(hit == 61);
            doeFDShowRows();
        } else if (hit == 63) {
            list->f = list->backup;
            break;
        } else if (hit == 1) {
            int32_t box = 0;
            if (doeFDAccept(n, &box)) {
                result = box;
                break;
            }
        }
    }
    DisposeDialog(d);
    // Cleared so that later calls of doeFactorDialogSync do not touch the disposed dialog.
    doeFD = nullptr;
    SetPort(port);
    return result;
}

// --- linear constraints ---

static DialogPtr doeCD = nullptr;
static int32_t doeCDn = 0, doeCDmax = 0, doeCDcur = 0, doeCDtop = 0, doeCDrows = 0;
// Has 64 entries, which is why the number of constraints is capped at 64.
static int16_t doeCDdir[64];
static double *doeCDrowsData = nullptr;

// A constraint takes n + 1 numbers: the coefficients, then the negated right-hand side. With n =
// 3, constraint 2 starts at offset 8.
static double *doeCDRow(int32_t c) { return doeCDrowsData + c * (doeCDn + 1); }

static void doeCDShow(void) {
    double *row = doeCDRow(doeCDcur);
    for (int32_t r = 0; r < doeCDrows; r++) {
        int32_t i = doeCDtop + r;
        Str255 t;
        t[0] = 0;
        pstrAppendLong(t, i + 1);
        dlgSetText(doeCD, (int16_t)(3 * r + 10), t);
        dlgSetText(doeCD, (int16_t)(3 * r + 11), doeFactorName(i));
        dlgSetNumber(doeCD, (int16_t)(3 * r + 12), row[i], 9, 99);
    }
    // The sign is turned back for display, so a stored -10 is shown as 10.
    dlgSetNumber(doeCD, 9, -row[doeCDn], 9, 99);
    dlgSetRadioRange(doeCD, 7, 2, doeCDdir[doeCDcur]);
}

static void doeCDStore(void) {
    double *row = doeCDRow(doeCDcur), rhs = 0;
    for (int32_t r = 0; r < doeCDrows; r++) dlgGetNumber(doeCD, (int16_t)(3 * r + 12), &row[doeCDtop + r]);
    dlgGetNumber(doeCD, 9, &rhs);
    row[doeCDn] = -rhs;
    doeCDdir[doeCDcur] = (int16_t)dlgGetRadioRange(doeCD, 7, 2);
    // Falls back to the first direction when neither radio button is on.
    if (doeCDdir[doeCDcur] < 1) doeCDdir[doeCDcur] = 1;
}

static int32_t doeConstraintStep(int32_t delta) {
    // Stored before the target is checked, so a refused step keeps the edits too.
    doeCDStore();
    int32_t target = doeCDcur + delta;
    if (target >= doeCDmax) {
        alertMessage(doeString(58));
        return 1;
    }
    // Stepping back from the first constraint is refused quietly, while passing the last one gives
    // an alert.
    if (target < 0) return 1;
    doeCDcur = target;
    Str255 t;
    t[0] = 0;
    pstrAppendLong(t, doeCDcur + 1);
    dlgSetText(doeCD, 5, t);
    doeCDShow();
    return 0;
}

static void doeCDScrollTo(int32_t top) {
    if (top < 0) top = 0;
    if (top > doeCDn - doeCDrows) top = doeCDn - doeCDrows;
    if (top == doeCDtop) return;
    // As with the factors, the fields are stored before the top changes, since it decides which
    // coefficients they belong to.
    doeCDStore();
    doeCDtop = top;
    doeCDShow();
}

static Boolean doeConstraintFilter(DialogPtr d, EventRecord *e, int16_t *item) {
    if ((e->what == keyDown || e->what == autoKey) && (e->message & charCodeMask) == 13) {
        // Return is rewritten as a Tab before the standard filter sees it.
        e->message = (e->message & ~charCodeMask) | 9;
    } else if (e->what == mouseDown && doeCDn > 10) {
        Point p = e->where;
        GlobalToLocal(&p);
        ControlHandle bar = (ControlHandle)dlgGetItemHandle(d, 6), hit = nullptr;
        int16_t part = FindControl(p, d, &hit);
        if (hit == bar && part) {
            if (part == inThumb) {
                TrackControl(bar, p, nullptr);
                doeCDScrollTo(GetControlValue(bar));
            } else {
                int32_t step = part == inUpButton ? -1 : part == inDownButton ? 1 : part == inPageUp ? -3 : 3;
                doeCDScrollTo(doeCDtop + step);
                SetControlValue(bar, (int16_t)doeCDtop);
            }
            *item = 6;
            return 1;
        }
    }
    return dlgStandardFilter(d, e, item);
}

// The caller's array needs room for the smaller of room and 64 constraints of n + 1 numbers each;
// its former contents are wiped. Returns the number of constraints, which may be 0, or -1 when
// cancelled or refused.
int32_t doeConstraintDialog(int32_t n, int32_t room, double *rows) {
    if (n < 1 || n > doeMaxFactors || room < 1) return -1;
    doeCDn = n, doeCDmax = room < 64 ? room : 64, doeCDcur = 0, doeCDtop = 0, doeCDrows = n < 10 ? n : 10;
    doeCDrowsData = rows;
    memset(rows, 0, (size_t)doeCDmax * (n + 1) * sizeof(double));
    for (int32_t i = 0; i < 64; i++) doeCDdir[i] = 1;
    GrafPtr port;
    GetPort(&port);
    DialogPtr d = dlgGetNew(doeConstraintDlgId, nullptr, 0);
    if (!d) return -1;
    doeCD = d;
    SetPort(d);
    for (int32_t r = doeCDrows; r < 10; r++)
        for (int32_t k = 0; k < 3; k++) HideDialogItem(d, (int16_t)(3 * r + 10 + k));
    doeCDShow();
    ControlHandle bar = (ControlHandle)dlgGetItemHandle(d, 6);
    if (n >= 11) {
        SetControlMinimum(bar, 0), SetControlMaximum(bar, (int16_t)(n - 10)), SetControlValue(bar, 0);
    } else {
        HideDialogItem(d, 6);
    }
    dlgSetRadioRange(d, 7, 2, 1);
    ShowWindow(d);
    dlgSelectText(d, 12, nullptr);
    int16_t hit = 0;
    for (;;) {
        ModalDialog(doeConstraintFilter, &hit);
        if (hit == 3) doeConstraintStep(1);
        if (hit == 4) doeConstraintStep(-1);
        // Items 7 and 8 become directions 1 and 2.
        if (hit == 7 || hit == 8) dlgSetRadioRange(d, 7, 2, (int16_t)(hit - 6));
        if (hit == 1 || hit == 2) break;
    }
    // The constraint on screen has not been stored yet if the user pressed a closing button
    // straight after typing.
    doeCDStore();
    int32_t count = 0;
    // Counts up to the first constraint whose coefficients are all zero, whatever its right-hand
    // side. If 0, 1 and 3 are filled and 2 is blank, the count is 2.
    while (count < doeCDmax) {
        const double *row = doeCDRow(count);
        int32_t i = 0;
        while (i < n && row[i] == 0) i++;
        if (i == n) break;
        count++;
    }
    // Constraints of direction 1 are negated whole, so both directions leave in one form.
    // Coefficients 2 and 1 with right-hand side 10 are stored as 2, 1, -10 and come out as -2, -1,
    // 10.
    for (int32_t c = 0; c < count; c++)
        if (doeCDdir[c] == 1)
            for (int32_t i = 0; i <= n; i++) doeCDRow(c)[i] = -doeCDRow(c)[i];
    DisposeDialog(d);
    doeCD = nullptr;
    SetPort(port);
    return hit == 1 ? count : -1;
}
