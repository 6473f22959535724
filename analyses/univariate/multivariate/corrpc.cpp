// Principal components of the Multivariate report: the components of its
// correlation, covariance or uncentered crossproduct matrix, varimax
// rotation of the first components, and components or rotated factors saved
// as columns whose linear formulas follow later changes of the data.
#include <cmath>
#include <cstring>

#include "analyses/univariate/multivariate/multivar.h"
#include "foundation/alerts.h"
#include "foundation/dialogs.h"
#include "foundation/launchdlg.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "formula/eval.h"
#include "formula/lincomb.h"
#include "kit/dialog.h"
#include "kit/sound.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdedit.h"

// Computes principal components for an open report and adds an outline whose pop-up rotates them
// or saves them as formula columns. corrPrinComp creates the record in d->factor that the other
// steps share, taking the matrix choice from corrAskBasis when none is passed. Pop-up choices go
// through corrFactorMenuItem, which has that record made if it is absent. A rotation sets
// rotCount, and that count limits which rotated factors corrSaveComponent will write, so factors
// are saved after a rotation.
int32_t corrAskBasis(int32_t initial) {
    GrafPtr saved;
    GetPort(&saved);
    DialogPtr dlg = dlgGetNew(corrBasisDialogId, nullptr, 4);
    if (!dlg) return -1;
    HideDItem(dlg, 5);
    int16_t chosen = int16_t(6 + (initial >= 0 && initial <= 2 ? initial : 0));
    for (int16_t b = 6; b <= 8; b++) dlgSetValue(dlg, b, b == chosen);
    ShowWindow(dlg);
    int16_t hit = 0;
    // The loop is bounded; running out of hits, like Cancel, leaves hit at something other than 1
    // and returns -1.
    for (int32_t n = 0; n < 1000; n++) {
        ModalDialog(dlgGetFilterProc(), &hit);
        if (hit == 1 || hit == 2) break;
        if (hit >= 6 && hit <= 8) {
            chosen = hit;
            for (int16_t b = 6; b <= 8; b++) dlgSetValue(dlg, b, b == chosen);
        }
    }
    DisposeDialog(dlg);
    SetPort(saved);
    return hit == 1 ? chosen - 6 : -1;
}

static int32_t factorPopupItem(uintptr_t doc, uintptr_t factor, int16_t item, int16_t menuId, int16_t mode, int32_t) {
    return corrFactorMenuItem(reinterpret_cast<CorrDoc *>(doc), reinterpret_cast<CorrFactor *>(factor), item, menuId,
                              mode, nullptr);
}

void corrPrinCompFree(CorrDoc *d) {
    CorrFactor *f = d->factor;
    if (!f) return;
    // prinCompRotFree needs f->pc, so it runs before that is freed. The outline is not removed
    // here; corrClose disposes of the tree first.
    if (f->rotCount > 0 && f->pc) prinCompRotFree(f->pc);
    prinCompFree(&f->pc);
    MEMFree(&d->factor);
}

// Returns 3 when the user cancels, 2 without a correlation matrix and 1 without memory; nonzero
// results of prinCompFromCorr are passed on.
int32_t corrPrinComp(CorrDoc *d, int32_t basis) {
    if (basis < 0) basis = corrAskBasis(0);
    if (basis < 0) return 3;
    if (!d->corr) return 2;
    sbSetText(PSTR("Principal Comp"));
    CorrFactor *f = (CorrFactor *)MEMNewClear((int32_t)sizeof(CorrFactor), PSTR("Factor"));
    if (!f) return 1;
    d->factor = f;
    // The last state belongs to the third item, which saves rotated factors: it is 4 until a
    // rotation succeeds, when rotate sets it to 0.
    f->states[0] = 3, f->states[1] = 0, f->states[2] = 0, f->states[3] = 4;
    f->basis = basis, f->nvars = d->nvars;
    // The components are computed before their outline goes into the report,
    // so a failure leaves no pop-up that names a released record.
    int32_t rc = prinCompFromCorr(d->corr, d->nvars, d->mean, d->std, d->sumWeights, d->nrows, 0, basis, &f->pc);
    if (rc != 0) {
        corrPrinCompFree(d);
        return rc;
    }
    DspNode *report = nullptr;
    prinCompReport(f->pc, d->names, &report);
    if (report) dspRevealSetOpenAll(report, 1);
    f->vlist = dspNewVList(report, nullptr);
    DspNode *popup = dspNewPopupLeafStd(corrFactorMenuId, f->states, uintptr_t(d), uintptr_t(f), factorPopupItem);
    DspNode *title = dspNewStrLeaf(PSTR("Prin. Components / Factor Analysis"));
    f->outline = dspNewIfNode(&d->prefs[9], dspNewReveal(1, 5460, title, dspNewHList(popup, f->vlist)));
    dspAppendChild(d->root, f->outline);
    docRelayout(&d->doc, nullptr);
    return 0;
}

static int32_t rotate(CorrDoc *d, CorrFactor *f, const int32_t *preset) {
    double answer;
    if (preset) answer = *preset;
    else answer = dlgAskNumber(PSTR("How many rotated factors?"), PSTR("2"));
    if (numIsMissing(answer)) return 0;
    // The count is cut to a whole number before the range checks, so 2.9 means 2 and 1.9 is
    // refused.
    double count = std::trunc(answer);
    if (count > f->nvars) {
        alertMessage(PSTR("Cannot rotate that many components"));
        return 2;
    }
    if (count < 2) {
        alertMessage(PSTR("Must be at least 2 components to rotate."));
        return 2;
    }
    // The previous rotated outline goes before prinCompRotate runs, so none is left showing an old
    // rotation if the new one fails.
    if (f->rotNode) {
        dspUnlinkChild(f->vlist, f->rotNode);
        dspDispose(f->rotNode);
        f->rotNode = nullptr;
    }
    int32_t m = int32_t(count);
    int32_t rc = prinCompRotate(f->pc, m);
    if (rc > 0) {
        // A zero count makes the item that saves factors do nothing until a later rotation
        // succeeds.
        f->rotCount = 0;
        prinCompRotFree(f->pc);
        f->states[3] = 4;
        docRelayout(&d->doc, nullptr);
        return rc;
    }
    f->rotCount = m;
    prinCompRotReport(f->pc, d->names, &f->rotNode);
    if (f->rotNode) {
        dspRevealSetOpenAll(f->rotNode, 1);
        dspAppendChild(f->vlist, f->rotNode);
    }
    f->states[3] = 0;
    docRelayout(&d->doc, nullptr);
    docInval(&d->doc);
    return 0;
}

static int32_t saveComponents(CorrDoc *d, CorrFactor *f) {
    if (f->nvars < 1) {
        SysBeep(5);
        return 0;
    }
    double answer = dlgAskNumber(PSTR("Specify number of components to save:"), PSTR("2"));
    if (numIsMissing(answer) || answer > f->nvars) {
        SysBeep(5);
        return 2;
    }
    int32_t n = int32_t(std::trunc(answer));
    // An answer below 1 saves nothing and returns 0. A failure stops the loop but leaves the
    // columns already added.
    for (int32_t i = 0; i < n; i++) {
        int32_t rc = corrSaveComponent(d, i, 112);
        if (rc != 0) return rc;
    }
    return 0;
}

int32_t corrFactorMenuItem(CorrDoc *d, CorrFactor *f, int16_t item, int16_t, int16_t, const int32_t *preset) {
    if (item < 1) return 2;
    if (!d->factor) corrMenuItem(d, corrMenuId, 8, 5);
    // The passed f is replaced by the document's current record, so an old pointer from the pop-up
    // is not followed.
    f = d->factor;
    if (!f) return 2;
    switch (item) {
        case 1: return rotate(d, f, preset);
        case 2: return saveComponents(d, f);
        case 3:
            for (int32_t i = 0; i < f->rotCount; i++) {
                int32_t rc = corrSaveComponent(d, i, 114);
                if (rc != 0) return rc;
            }
            return 0;
        default: return 0;
    }
}

static void componentName(int32_t i, int32_t kind, unsigned char *name) {
    pstrCopy(kind == 112 ? PSTR("Prin") : PSTR("Factor"), name);
    pstrAppendLong(name, i + 1);
}

int32_t corrSaveComponent(CorrDoc *d, int32_t i, int32_t kind) {
    CorrFactor *f = d->factor;
    if (!f || !f->pc) return 0;
    int32_t k = d->nvars;
    double *c = nullptr, *mean = nullptr, *std = nullptr;
    if (kind == 112) prinCompEigenArrays(f->pc, nullptr, nullptr, &c);
    else prinCompRotArrays(f->pc, nullptr, &c, nullptr);
    if (!c || i < 0 || i >= (kind == 112 ? k : f->rotCount)) return 0;
    prinCompMeanStd(f->pc, &mean, &std);
    SmdTable *t = d->doc.table;
    Str255 name;
    componentName(i, kind, name);
    SmdVar *v = smdVarNew(t, name, 8, smdNumeric, 0, 0);
    if (!v) return 1;
    if (smdAddVar(t, v, -1) < 0) {
        // The table has not taken v here, so it is released; on later failures the column is
        // already in the table and stays.
        smdVarDispose(v);
        return 1;
    }
    double zero = 0;
    for (int32_t r = 0, n = smdGetRowCount(t); r < n; r++) smdVarSetValue(t, v, r, &zero);
    double *coef = MEMNewDoubles(k + 1, PSTR("coef"));
    SmdVar **tlist = (SmdVar **)MEMNewClear((k + 1) * (int32_t)sizeof(SmdVar *), PSTR("tlist"));
    if (!coef || !tlist) {
        MEMFree(&coef);
        MEMFree(&tlist);
        return 1;
    }
    double constant = 0;
    for (int32_t j = 0; j < k; j++) {
        tlist[j] = d->terms[j].column;
        // Scores are sums of c * (x - mean) / divisor, multiplied out into one slope per column
        // and a single constant. With c = 0.6, deviation 2 and mean 10, the slope is 0.3 and the
        // constant gets -3, so x = 14 gives 1.2. Only basis 0 divides by the deviation.
        double divisor = f->basis == 0 ? std[j] : 1.0;
        coef[j] = divisor > 0 ? c[i * k + j] / divisor : 0.0;
        constant -= mean[j] * coef[j];
    }
    // tlist[k] stays null from the clearing allocation and pairs with the constant. Basis 2 is
    // uncentered, so its constant is 0.
    coef[k] = f->basis == 2 ? 0.0 : constant;
    int32_t rc = smeLinSetFormula(t, v, k + 1, tlist, coef);
    MEMFree(&coef);
    MEMFree(&tlist);
    if (rc != 0) return 1;
    exprEvalNow(smdVarFormula(v));
    smdAnnounceVar(t, v);
    return 0;
}
