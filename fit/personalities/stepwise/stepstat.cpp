// The Stepwise report's statistics and steps: the test of every parameter
// against the current model (entered ones as the drop of their sum of
// squares, the others as what they would add), the summary of the current
// model, a step with its history row, Enter All and Remove All, automatic
// stepping in idle turns, the panel's buttons and boxes, and Make Model.
#include <cmath>
#include <cstring>

#include "fit/personalities/services.h"
#include "fit/personalities/stepwise/step.h"
#include "display/dspnode.h"
#include "display/dsptext.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "kit/quickdraw.h"
#include "kit/sound.h"
#include "numeric/distcentral.h"
#include "numeric/matrix.h"
#include "numeric/sweep.h"
#include "shell/appstate.h"
#include "shell/docs.h"

static inline double &E(FitStep *s, int32_t i, int32_t j) { return s->cross[symIndex(i, j)]; }

void fitStepInval(FitStep *s) { docInval(&s->report->doc); }

// ---- statistics ----------------------------------------------------------------------

int32_t fitStepTests(FitStep *s) {
    int32_t n = s->n;
    s->removeCand = s->enterCand = -1;
    for (int32_t i = 0; i < n; i++) s->F[i] = 0;
    for (int32_t i = 0; i < n; i++) {
        bool in = s->entered[i] & 1;
        if (i == 0) {
            s->F[0] = 0;
            s->nDF[0] = s->noInt ? 0 : 1;
            s->ss[0] = 0;
            s->prob[0] = numMissingValue();
            continue;
        }
        double d = E(s, i, i);
        if (in || (d > s->d0[i] * 1e-11 && s->dfe > 1)) {
            double b = E(s, i, n);
            s->ss[i] = d != 0 ? b * b / d : 0.0;
            s->nDF[i] = d != 0 ? 1 : 0;
        } else {
            s->ss[i] = 0;
            s->nDF[i] = 0;
        }
        int32_t df = s->nDF[i];
        s->F[i] = s->prob[i] = numMissingValue();
        if (df <= 0) continue;
        double ms = std::fabs(s->ss[i]) / df;
        int32_t den = 0;
        if (in) {
            den = s->dfe;
            if (!numIsMissing(s->mse) && s->mse > 0) s->F[i] = ms / s->mse;
        } else {
            den = s->dfe - df;
            if (den > 0) {
                double mse = (s->sse - s->ss[i]) / den;
                if (mse != 0) s->F[i] = ms / mse;
            }
        }
        if (!numIsMissing(s->F[i]) && den > 0)
            s->prob[i] = df == 1 ? probTTwoSided(s->F[i], den) : probF(s->F[i], df, den);
    }
    double lowIn = 0, highOut = 0;
    for (int32_t i = 0; i < n; i++) {
        if (s->lock[i] != 0 || numIsMissing(s->F[i])) continue;
        if (s->entered[i] & 1) {
            if (s->removeCand < 0 || s->F[i] < lowIn) s->removeCand = i, lowIn = s->F[i];
        } else if (s->enterCand < 0 || s->F[i] > highOut) {
            s->enterCand = i, highOut = s->F[i];
        }
    }
    return 0;
}

void fitStepSummary(FitStep *s) {
    int32_t n = s->n, p = 0;
    for (int32_t i = 0; i < n; i++) p += s->df[i] == '1';
    s->sse = E(s, n, n);
    s->dfe = s->N - p;
    s->mse = s->dfe != 0 ? s->sse / s->dfe : 0.0;
    s->ssModel = s->sst - s->sse;
    s->rsquare = 1 - (s->sst != 0 ? s->sse / s->sst : 0.0);
    s->dfTotal = s->df[0] != '0' ? s->N - 1 : s->N;
    s->rsquareAdj = s->sst > 0 ? 1 - s->dfTotal * s->mse / s->sst : numMissingValue();
    if (s->noInt) s->rsquare = s->rsquareAdj = numMissingValue();
    s->cp = !numIsMissing(s->fullMSE) && s->fullMSE > 0 ? s->sse / s->fullMSE - (s->N - 2 * p) : numMissingValue();
    s->p = p;
    s->aic = s->sse > 0 && s->N > 0 ? s->N * std::log(s->sse / s->N) + 2 * p : numMissingValue();
    for (int32_t j = 0; j < n; j++) s->est[j] = s->df[j] == '1' ? E(s, n, j) : numMissingValue();
}

// ---- steps --------------------------------------------------------------------------------

static void historyRow(FitStep *s, int32_t i, double seq) {
    int32_t row = s->steps;
    if (s->steps >= s->capacity) {
        int32_t c = s->capacity;
        std::memmove(s->hStep, s->hStep + 1, sizeof(int32_t) * (size_t)(c - 1));
        std::memmove(s->hParm, s->hParm + 1, sizeof(void *) * (size_t)(c - 1));
        std::memmove(s->hAct, s->hAct + 1, sizeof(void *) * (size_t)(c - 1));
        double *cols[5] = {s->hProb, s->hSeq, s->hRsq, s->hCp, s->hP};
        for (double *v : cols) std::memmove(v, v + 1, sizeof(double) * (size_t)(c - 1));
        row = c - 1;
    } else {
        for (int k = 0; k < 9; k++) {
            if (!s->hLeaves[k]) continue;
            if (k >= 1 && k <= 3) dspStvSetCount(s->hLeaves[k], s->steps + 1);
            else dspNumvSetCount(s->hLeaves[k], s->steps + 1);
        }
    }
    s->hStep[row] = s->steps + 1;
    s->hParm[row] = s->names[i];
    s->hAct[row] = stepText(s->df[i] == '1' ? 26 : 27);
    s->hProb[row] = s->prob[i];
    s->hSeq[row] = seq;
    s->hRsq[row] = s->rsquare;
    s->hCp[row] = s->cp;
    s->hP[row] = s->p;
}

int32_t fitStepToggle(FitStep *s, int32_t i) {
    if (i < 0) return 2;
    int32_t n = s->n;
    double before = E(s, n, n);
    double factor = s->df[i] == '0' ? 1e-12 : 0.0;
    symSweep(s->cross, i, n + 1, s->df, s->x, s->d0[i] * factor);
    s->entered[i] = s->df[i] == '1' ? 1 : 0;
    fitStepSummary(s);
    historyRow(s, i, std::fabs(before - E(s, n, n)));
    s->steps++;
    s->prevGroup = i;
    return 0;
}

int32_t fitStepEnterAll(FitStep *s) {
    int32_t count = 0;
    for (int32_t i = 0; i < s->n; i++) {
        if ((s->entered[i] & 1) || (s->lock[i] & 1)) continue;
        symSweep(s->cross, i, s->n + 1, s->df, s->x, s->d0[i] * 1e-12);
        if (s->df[i] == '1') {
            s->entered[i] |= 1;
            count++;
        }
    }
    return count;
}

void fitStepRemoveAll(FitStep *s) {
    int32_t n = s->n, n1 = n + 1;
    for (int32_t i = 1; i < n; i++) {
        s->df[i] = '0';
        s->entered[i] &= (uint8_t)~1;
    }
    std::memcpy(s->cross, s->cross1, sizeof(double) * (size_t)(n1 * (n1 + 1) / 2));
}

// ---- automatic stepping ---------------------------------------------------------------------

int32_t fitStepOnce(FitStep *s) {
    if (hostEscPressed()) {
        fitStepStop(s);
        return 0;
    }
    utilWatchCursor();
    s->fruitless++;
    if (s->direction == 0 || (s->direction == 2 && s->phase == 0)) {
        s->phase = 1;
        int32_t c = s->enterCand;
        // A mixed run does not bring back at once what it has just removed.
        bool same = s->lastRemoved > 0 && c == s->lastRemoved;
        if (c >= 0 && !same && s->prob[c] < s->probEnter) {
            if (fitStepToggle(s, c) == 0) {
                s->fruitless = 0;
                fitStepTests(s);
                fitStepInval(s);
            }
            s->lastRemoved = -1;
        }
    } else if (s->direction == 1 || (s->direction == 2 && s->phase == 1)) {
        s->phase = 0;
        int32_t c = s->removeCand;
        if (c >= 0 && s->prob[c] > s->probLeave) {
            int32_t rc = fitStepToggle(s, c);
            s->lastRemoved = s->direction == 2 ? c : -1;
            if (rc == 0) {
                s->fruitless = 0;
                fitStepTests(s);
                fitStepInval(s);
            }
        }
    }
    docAdjustCursor();
    if (s->fruitless > 1 || (s->fruitless > 0 && s->direction != 2)) {
        fitStepStop(s);
        return 1;
    }
    return 0;
}

static int32_t idleGlue(intptr_t, intptr_t step) {
    fitStepOnce(reinterpret_cast<FitStep *>(step));
    return 0;
}

void fitStepGo(FitStep *s) {
    if (!s->idle) s->idle = appAddIdleHandler((intptr_t)s->report->doc.window, (intptr_t)s, idleGlue);
    s->lastRemoved = -1;
    s->fruitless = 0;
}

void fitStepStop(FitStep *s) {
    if (s->idle) {
        HandlerRec *h = s->idle;
        s->idle = nullptr;
        appRemoveIdleHandler(h);
    }
    s->fruitless = 2;
}

// ---- panel ---------------------------------------------------------------------------------

static FitStep *stepOfSerial(uint32_t serial) {
    DocRecord *d = nullptr;
    if (docFindSerial(serial, kitFourCC("vxft"), nullptr, &d) != 0 || !d || d->closeProc != fitClose) return nullptr;
    FitReport *r = (FitReport *)d;
    return (r->run.model.flags >> 4) == fitPersStepwise ? (FitStep *)r->personality : nullptr;
}

int32_t fitStepButton(uint32_t serial, int32_t code) {
    FitStep *s = stepOfSerial(serial);
    if (!s) return 0;
    switch (code) {
        case 1: fitStepGo(s); break;
        case 2: fitStepStop(s); break;
        case 3:
            fitStepStop(s);
            s->fruitless = 0;
            if (fitStepOnce(s) == 1) SysBeep(1);
            break;
        case 4: fitStepMakeModel(s); break;
        case 5:
        case 6:
            if (code == 5) fitStepEnterAll(s);
            else fitStepRemoveAll(s);
            fitStepSummary(s);
            fitStepTests(s);
            fitStepInval(s);
            break;
        default: break;
    }
    return 0;
}

int32_t fitStepEnteredClick(intptr_t step, int32_t i, uint8_t) {
    FitStep *s = reinterpret_cast<FitStep *>(step);
    if (i < 0 || i >= s->n || (s->lock[i] & 1)) return 0;
    fitStepToggle(s, i);
    fitStepTests(s);
    fitStepInval(s);
    // The box shows whether the sweep took place: a singular pivot stays out.
    s->entered[i] ^= 1;  // the leaf toggles it back after this
    return 1;
}

int32_t fitStepLockClick(intptr_t step, int32_t i, uint8_t value) {
    FitStep *s = reinterpret_cast<FitStep *>(step);
    if (i <= 0 || i >= s->n) return 0;
    if (value & 1) s->entered[i] |= 2;
    else s->entered[i] &= (uint8_t)~2;
    // The candidates read the new lock; the leaf toggles the box after this.
    s->lock[i] = value;
    fitStepTests(s);
    s->lock[i] ^= 1;
    fitStepInval(s);
    return 2;
}

void fitStepDirectionChanged(FitStep *s, int32_t direction) {
    if (direction < 0 || direction > 2) return;
    s->direction = direction;
    s->phase = 0;
    if (direction == 2 && s->probLeave < s->probEnter) {
        s->probLeave = s->probEnter;
        docInvalFront();
    }
}

// ---- Make Model -------------------------------------------------------------------------------

int32_t fitStepMakeModel(FitStep *s) {
    MdlDialog *dlg = nullptr;
    GrafPtr saved;
    GetPort(&saved);
    mdlDialogOpen(s->table, nullptr, &dlg, 0);
    if (dlg) {
        FitModelInfo *m = s->model;
        for (int32_t e = 1; e < m->xEffectCount; e++) {
            const MdlEffect *eff = &m->effects[e];
            if (s->entered[eff->firstParm] & 1) mdlDialogAddEffect(dlg, eff->columns[0]->column, nullptr, 0);
        }
        mdlDialogAddY(dlg, s->response, 0);
    }
    SetPort(saved);
    return dlg ? 0 : 1;
}
