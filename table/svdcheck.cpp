// The range-check dialog: which side of each bound is allowed, the two
// bounds, and whether failing cells are announced before they become
// missing. One-sided checks are entered as a two-sided kind with one bound
// left empty.
#include "table/svdcheck.h"

#include <cmath>

#include "foundation/alerts.h"
#include "foundation/dialogs.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "kit/dialog.h"
#include "kit/sound.h"
#include "table/smdcell.h"
#include "table/smdedit.h"

// Lets the user edit a column's range check in a modal dialog, then stores the check and applies
// it to the cells. The dialog works on a copy of the record, shows it as a radio button and two
// texts, and writes the record back only when OK brings a change. Leaving one text empty picks a
// one-sided kind (5, 6, -5 or -6), and the effective bounds are derived as the record is written.
// Storing is a separate second step that takes the edited record and the confirm choice.
enum {
    vcFirstKind = 5,
    vcLastKind = 12,
    vcLow = 13,
    vcHigh = 14,
    vcConfirm = 15,
    vcTable = 18,
    vcColumn = 19,
    vcLowText = 23,
    vcHighText = 24
};

// Indexed by radio item minus vcFirstKind, so item 5 is kind 1 and item 9 is kind -1.
static const int16_t kKinds[8] = {1, 2, 3, 4, -1, -2, -3, -4};

// A bound's tolerance: its magnitude times a few units of its last place.
static double tolerance(double b) { return std::fabs(b) * 1.053671212772351e-8; }

// Positive kinds move a bound outward and negative ones inward; kinds not listed keep the entered
// bounds. Kind 4 with 0 and 100 leaves low at 0, since the tolerance scales with magnitude, and
// raises high to about 100.00000105.
void svdValueCheckBounds(smdValueCheckRec *r) {
    double lo = r->low, hi = r->high;
    r->effLow = lo;
    r->effHigh = hi;
    switch (r->kind) {
        case 2: r->effLow = lo - tolerance(lo); break;
        case 3: r->effHigh = hi + tolerance(hi); break;
        case 4:
            r->effLow = lo - tolerance(lo);
            r->effHigh = hi + tolerance(hi);
            break;
        case -1:
            r->effLow = lo + tolerance(lo);
            r->effHigh = hi - tolerance(hi);
            break;
        case -2: r->effHigh = hi - tolerance(hi); break;
        case -3: r->effLow = lo + tolerance(lo); break;
        case 6: r->effLow = lo - tolerance(lo); break;
        case -5: r->effLow = lo + tolerance(lo); break;
        default: break;
    }
}

// The radio button and the two texts that show a check.
static int16_t shownKind(const smdValueCheckRec *r, double *lo, double *hi) {
    *lo = r->low;
    *hi = r->high;
    double missing = numMissingValue();
    // One-sided kinds keep their single bound in low, so the upper-only kinds move it to the high
    // text. A -5 check at 10 shows kind 3 with low empty and high 10.
    switch (r->kind) {
        case 5: *hi = missing; return 1;
        case 6: *hi = missing; return 2;
        case -6:
            *hi = r->low;
            *lo = missing;
            return 1;
        case -5:
            *hi = r->low;
            *lo = missing;
            return 3;
        default: return r->kind;
    }
}

static void setBound(DialogPtr d, int16_t item, double x) {
    Str255 s = {0};
    if (!numIsMissing(x)) {
        numFormatDouble(s, x, 20, 99);
        pstrTrim(s);
    }
    dlgSetText(d, item, s);
}

// A bound typed: false when the text is there but not a number.
static Boolean readBound(DialogPtr d, int16_t item, double *x) {
    Str255 s;
    dlgGetText(d, item, s);
    pstrTrim(s);
    *x = numMissingValue();
    // An empty text is a valid answer: the bound stays missing and the caller turns the check into
    // a one-sided one.
    if (s[0] == 0) return 1;
    double v = 0;
    int32_t r = numParseText(s + 1, s[0], &v);
    if (r != 1 && r != 2) return 0;  // whole or fractional
    *x = v;
    return 1;
}

// Two missing bounds match, a missing and a present one don't. The tolerance is absolute, so
// bounds much larger than 1 match only when equal.
static Boolean near(double a, double b) {
    if (numIsMissing(a) || numIsMissing(b)) return numIsMissing(a) == numIsMissing(b);
    return std::fabs(a - b) <= 1.110223024625157e-16;
}

int32_t svdValueCheckDialog(SmdTable *t, SmdVar *col, ConstStr255Param name, int32_t, smdValueCheckRec *rec,
                            Boolean *confirm) {
    smdValueCheckRec start = *rec;
    if (col && !smdVarHasValueCheck(col) && !smdValueCheckFromData(t, col, &start))
        start = smdValueCheckRec{0, 0, 0, 0, 4};
    if (start.kind == 0) start.kind = 4;
    DlgState st = {};
    DialogPtr d = dlgOpenModal(174, 0, &st);
    if (!d) return -1;
    dlgSetText(d, vcTable, smdGetNameC(t));
    dlgSetText(d, vcColumn, name);
    double lo, hi;
    int16_t kind = shownKind(&start, &lo, &hi);
    int16_t radio = vcFirstKind;
    for (int16_t i = 0; i < 8; ++i)
        if (kKinds[i] == kind) radio = (int16_t)(vcFirstKind + i);
    dlgRadioGroup(d, vcFirstKind, vcLastKind, radio);
    setBound(d, vcLow, lo);
    setBound(d, vcHigh, hi);
    dlgSetValue(d, vcConfirm, 1);
    // With no column or no rows there are no cells to announce; *confirm is then reported as true
    // without reading the box.
    if (!col || smdGetRowCount(t) == 0) HideDialogItem(d, vcConfirm);
    Boolean locked = smdIsLocked(t) || (col && smdVarIsLocked(col));
    if (locked) {
        dlgCopyItemText(d, vcLow, vcLowText);
        dlgCopyItemText(d, vcHigh, vcHighText);
        HideDialogItem(d, vcLow);
        HideDialogItem(d, vcHigh);
        for (int16_t i = vcFirstKind; i <= vcConfirm; ++i) dlgDisableItem(d, i);
    } else {
        HideDialogItem(d, vcLowText);
        HideDialogItem(d, vcHighText);
        dlgSelectText(d, vcLow, nullptr);
    }
    ShowWindow(d);
    int32_t result = -1;
    for (;;) {
        int16_t item = dlgModalStep(d, &st);
        if (item == 2) break;
        if (locked && item == 1) break;
        if (item >= vcFirstKind && item <= vcLastKind) {
            dlgRadioGroup(d, vcFirstKind, vcLastKind, item);
            continue;
        }
        if (item == vcConfirm) {
            dlgToggleCheck(d, vcConfirm);
            continue;
        }
        if (item != 1) continue;
        // Passing 0 reads the chosen item without changing it.
        int16_t k = kKinds[dlgRadioGroup(d, vcFirstKind, vcLastKind, 0) - vcFirstKind];
        double low, high;
        if (!readBound(d, vcLow, &low) || !readBound(d, vcHigh, &high)) {
            SysBeep(1);
            continue;
        }
        Boolean noLow = numIsMissing(low), noHigh = numIsMissing(high);
        if (noLow && noHigh) break;
        // The kind keeps what the radio button said about the remaining bound. Button 4 with only
        // high = 10 becomes -5 with low = 10; with only low = 10 it becomes 6.
        if (noLow) {
            k = (k == 1 || k == 2) ? -6 : (k == 3 || k == 4) ? -5 : k;
            low = high;
        } else if (noHigh) {
            k = (k == 1 || k == 3) ? 5 : (k == 2 || k == 4) ? 6 : k;
        }
        if (noLow || noHigh) {
            if (k < -6 || (k > -5 && k < 5)) {  // a one-sided form of an excluding kind
                SysBeep(1);
                continue;
            }
            high = low;
        } else {
            // Equal bounds are accepted only for kinds 4 and -4; the others need high above low.
            int32_t m = k < 0 ? -k : k;
            if ((m <= 3 && !(high > low)) || (m == 4 && !(high >= low))) {
                SysBeep(1);
                continue;
            }
        }
        // Compared with the caller's record, not with the copy shown, so accepting bounds proposed
        // from the data counts as a change.
        if (k == rec->kind && near(low, rec->low) && near(high, rec->high)) {
            result = 0;
        } else {
            rec->kind = k;
            rec->low = low;
            rec->high = high;
            svdValueCheckBounds(rec);
            result = 1;
        }
        if (confirm) *confirm = !col || smdGetRowCount(t) == 0 || dlgGetValue(d, vcConfirm) != 0;
        break;
    }
    dlgCloseModal(d, &st);
    return result;
}

int32_t svdApplyValueCheck(SmdTable *t, SmdVar *col, const smdValueCheckRec *rec, Boolean confirm) {
    // Counted before the check is stored, so a refusal can return with the column untouched.
    int32_t failing = smdCountCheckFailures(t, col, rec);
    if (confirm && failing > 0) {
        Str255 msg;
        pstrGetIndStringMax(msg, 256, 15837, 11);
        if (!alertGoAhead(msg, PSTR(""))) return 0;
    }
    if (!smdVarSetValueCheck(t, col, rec, 1)) return 0;
    smdSetModified(t, 1);
    // The cells are skipped only when the count was just shown to be zero under confirm; without
    // confirm they are processed whatever the count.
    if (!(confirm && failing == 0)) smdApplyValueCheck(t, col, rec);
    return 1;
}
