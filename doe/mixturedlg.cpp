// The mixture dialog: the number of components, the method and its order,
// and for extreme vertices the factor dialog in mixture mode first.
#include <initializer_list>

#include "doe/designs.h"
#include "doe/dlgutil.h"
#include "doe/families.h"
#include "doe/factors.h"
#include "foundation/alerts.h"
#include "foundation/dialogs.h"
#include "shell/help.h"
#include "shell/winobj.h"

// Maps a component count and one of three methods to a design generator. Each change of the count
// passes through doeMixtureCount, which suggests orders, and doeMixtureEnable, which opens or
// closes the controls; doeMixtureMake then reads the fields afresh and checks them before
// generating. The remembered count links these steps, so that defaults are written once per new
// count and later edits of the orders survive.
static DialogPtr doeMixtureRef = nullptr;
// The count the order fields were last filled for; 0 means none, and closing the dialog resets it
// so that the next opening fills them again.
static int32_t doeMixtureLast = 0;

DialogPtr doeMixtureDialog(void) { return doeMixtureRef; }

// Below two components, or with an unreadable count, button 1 and the three methods are disabled.
// If no method is chosen, the first one is set.
static void doeMixtureEnable(DialogPtr d) {
    int32_t n = doeReadInteger(d, 2, -1);
    for (int16_t i : {1, 3, 4, 5}) dlgEnableItemIf(d, i, n >= 2);
    if (!dlgGetRadioRange(d, 3, 3)) dlgSetRadioRange(d, 3, 3, 1);
}

// A new count gives the three order fields their defaults.
static void doeMixtureCount(DialogPtr d) {
    int32_t n = doeReadInteger(d, 2, -1);
    if (n > 8) {
        alertMessage(doeString(59));
        dlgSetInteger(d, 2, 8);
        n = 8;
    }
    // An unchanged count must not overwrite orders the user has edited, and a count below 2 has no
    // defaults.
    if (n == doeMixtureLast || n < 2) return;
    doeMixtureLast = n;
    // For 5 components the three orders become 4, 3 and 4; for 7 they become 6, 3 and 4.
    dlgSetInteger(d, 6, n - 1);
    dlgSetInteger(d, 7, n < 4 ? 5 : n == 4 ? 4 : 3);
    dlgSetInteger(d, 8, n < 6 ? n - 1 : n - 3);
}

static int32_t doeMixtureMake(DialogPtr d) {
    int32_t n = doeReadInteger(d, 2, -1);
    Boolean randomise = dlgGetValue(d, 21), model = dlgGetValue(d, 22);
    if (n < 1 || n > 8) {
        alertMessage(doeString(34));
        return 0;
    }
    switch (dlgGetRadioRange(d, 3, 3)) {
        case 1: {
            int32_t m = doeReadInteger(d, 6, -1);
            if (m < 1 || m > n) {
                alertMessage(doeString(61));
                return 0;
            }
            // Order n gives the same points as n - 1, since the blend of all components is the
            // centroid, which is written anyway. With n = 1 this passes 0, which
            // doeSimplexCentroid raises to 1.
            doeSimplexCentroid(n, m == n ? n - 1 : m, randomise, model);
            break;
        }
        case 2: {
            int32_t deg = doeReadInteger(d, 7, -1);
            if (deg < 1) {
                alertMessage(doeString(62));
                return 0;
            }
            doeSimplexLattice(n, deg, randomise, model);
            break;
        }
        case 3: {
            int32_t deg = doeReadInteger(d, 8, -1);
            if (deg < 1 || deg > n) {
                alertMessage(doeString(61));
                return 0;
            }
            // The bounds are fetched after the factor dialog has answered. Answer 0 leads to
            // doeExtremeVertices and 1 to doeXVertLinear; with another answer no table is made.
            int32_t answer = doeFactorDialog(n, 1);
            double *lo = nullptr, *hi = nullptr;
            doeFactorBounds(&lo, &hi);
            if (answer == 0) doeExtremeVertices(n, deg, lo, hi, randomise, model);
            if (answer == 1) doeXVertLinear(n, deg, lo, hi, randomise, model);
            break;
        }
        default: break;
    }
    return 0;
}

void doeMixtureItem(WinObject *o, EventRecord *e, int16_t ch) {
    if (!o || !o->window || !doeDialogRecord(o->window)) return;
    DialogPtr d = o->window;
    int32_t item = ((WinDlgObject *)o)->itemHit;
    if (!e) {
        dlgEditCommand(o, (int16_t)item);
        return;
    }
    if (e->what == keyDown || e->what == autoKey) {
        // Ordinary typing ends here after the defaults and controls are updated, so a key never
        // falls through to a button's action.
        if (ch != 13 && ch != 3) {
            if (item == 2) doeMixtureCount(d);
            doeMixtureEnable(d);
            return;
        }
        if (item == 2 || (item >= 6 && item <= 8)) doeTrimReturn(d, (int16_t)item);
        // Return does nothing without a positive count. A count of 1 gets through even though
        // button 1 is disabled for it.
        if (doeReadInteger(d, 2, -1) <= 0) return;
        item = 1;
    }
    switch (item) {
        case 1: doeMixtureMake(d); break;
        case 2: doeMixtureCount(d); break;
        case 3:
        case 4:
        // Items 3 to 5 are numbered 1 to 3 within the radio group, the values that doeMixtureMake
        // switches on.
        case 5: dlgSetRadioRange(d, 3, 3, (int16_t)(item - 2)); break;
        case 9: helpOpenTopic(8670); break;
        case 21:
        case 22: dlgToggleCheck(d, (int16_t)item); break;
        default: break;
    }
    if (doeDialogRecord(d)) doeMixtureEnable(d);
}

static void doeMixtureActivate(WinObject *, EventRecord *) {}

static int32_t doeMixtureClose(WindowPtr d, int16_t mode) {
    doeMixtureLast = 0;
    if (d == doeMixtureRef) doeMixtureRef = nullptr;
    return mode >= 0 ? 1 : 0;
}

int32_t doeMixtureOpen(void) {
    WinDlgRecord *w = winDlgNew(1135, 0, (int32_t)sizeof(WinDlgRecord), doeMixtureItem, doeMixtureActivate,
                                doeMixtureClose, nullptr, nullptr);
    if (!w) return 1;
    DialogPtr d = w->object->window;
    dlgMoveDefaultOutline(d, 1, 20);
    // Filling the orders and setting the controls before ShowWindow lets the dialog appear in a
    // consistent state.
    doeMixtureCount(d);
    doeMixtureEnable(d);
    doeMixtureRef = d;
    ShowWindow(d);
    dlgSelectText(d, 2, nullptr);
    return 0;
}
