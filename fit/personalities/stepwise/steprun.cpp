// The Stepwise personality's set-up and report: the checks that refuse a
// model it cannot step, the crossproducts of the parameters and the
// response, the first fits (the full model for Cp, then the intercept
// alone), the control panel, the current estimates with their boxes and
// the step history; and the close.
#include <cmath>
#include <cstring>

#include "fit/personalities/services.h"
#include "fit/personalities/stepwise/step.h"
#include "display/ctlleaf.h"
#include "display/dsplist.h"
#include "display/dspnode.h"
#include "display/dspoutline.h"
#include "display/dsptext.h"
#include "display/editleaf.h"
#include "display/popleaf.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "numeric/matrix.h"
#include "numeric/sweep.h"
#include "shell/appstate.h"
#include "shell/docs.h"

const unsigned char *stepText(int16_t k) { return dspStrListItem(stepStrList, k); }

static inline double &E(FitStep *s, int32_t i, int32_t j) { return s->cross[symIndex(i, j)]; }

// ---- checks ---------------------------------------------------------------------------

// 0 when the model can be stepped, else 2 after its message (3 cancelled).
static int32_t checkModel(FitReport *r) {
    FitModelInfo *m = &r->run.model;
    if (r->run.yCount != 1 || m->effectCount != m->xEffectCount + 1) {
        alertBug(stepText(1));
        return 2;
    }
    for (int32_t i = 1; i < m->xEffectCount; i++) {
        const MdlEffect *e = &m->effects[i];
        if (e->nestCount > 0) {
            alertMessage(PSTR("Sorry. Stepwise does not handle nested effects."));
            return 2;
        }
        // Level cuts of categorical columns and crossed terms are later work.
        if (e->kind != 2) {
            alertMessage(PSTR("Stepwise of categorical or crossed effects is not built yet."));
            return 2;
        }
    }
    if (m->effects[m->effectCount - 1].columns[0]->modelType != 0) {
        alertMessage(stepText(2));
        return 2;
    }
    bool random = false;
    for (int32_t i = 0; i < m->effectCount; i++) random |= (m->effects[i].attributes & mdlAttrRandom) != 0;
    if (random && !alertGoAhead(stepText(3), PSTR(""))) return 3;
    return 0;
}

// ---- allocation and crossproducts --------------------------------------------------------

static int32_t allocate(FitStep *s) {
    int32_t n = s->n, n1 = n + 1, packed = n1 * (n1 + 1) / 2;
    s->x = MEMNewDoublesZero(n1, PSTR("x"));
    s->cross = MEMNewDoublesZero(packed, PSTR("cross"));
    s->cross1 = MEMNewDoublesZero(packed, PSTR("cross1"));
    s->d0 = MEMNewDoublesZero(n1, PSTR("d0"));
    s->df = (char *)MEMNewZero(n1 + 1, PSTR("df"));
    s->names = (const unsigned char **)MEMNewZero(n1 * (int32_t)sizeof(unsigned char *), PSTR("srcNam"));
    s->est = MEMNewDoublesMissing(4 * n, PSTR("beta"));
    s->nDF = (int32_t *)MEMNewZero(n1 * 4, PSTR("nDF"));
    s->lock = (uint8_t *)MEMNewZero(2 * n, PSTR("lock"));
    s->capacity = 4 * n;
    s->hStep = (int32_t *)MEMNewZero(s->capacity * 4, PSTR("stepNum"));
    s->hParm = (const unsigned char **)MEMNewZero(s->capacity * (int32_t)sizeof(unsigned char *), PSTR("stpParm"));
    s->hAct = (const unsigned char **)MEMNewZero(s->capacity * (int32_t)sizeof(unsigned char *), PSTR("stpAct"));
    s->hBlank = (const unsigned char **)MEMNewZero(s->capacity * (int32_t)sizeof(unsigned char *), PSTR("stpBlank"));
    s->hProb = MEMNewDoublesMissing(5 * s->capacity, PSTR("stpProb"));
    if (!s->x || !s->cross || !s->cross1 || !s->d0 || !s->df || !s->names || !s->est || !s->nDF || !s->lock ||
        !s->hStep || !s->hParm || !s->hAct || !s->hBlank || !s->hProb)
        return 1;
    for (int32_t k = 0; k < s->capacity; k++) s->hBlank[k] = PSTR("");
    s->ss = s->est + n;
    s->F = s->est + 2 * n;
    s->prob = s->est + 3 * n;
    s->entered = s->lock + n;
    s->hSeq = s->hProb + s->capacity;
    s->hRsq = s->hProb + 2 * s->capacity;
    s->hCp = s->hProb + 3 * s->capacity;
    s->hP = s->hProb + 4 * s->capacity;
    return 0;
}

static int32_t crossproducts(FitStep *s) {
    FitRun *run = &s->report->run;
    sbSetText(PSTR("Crossproducts"));
    int32_t n1 = s->n + 1, used = 0, rows = run->rowCount;
    for (int32_t row = 0; row < rows; row++) {
        double w = run->weights ? run->weights[row] : 1.0;
        int32_t f = run->freqs ? run->freqs[row] : 1;
        if (numIsMissing(w)) continue;
        w *= f;
        if (!(w > 0)) continue;
        if (svFitLoad(s->model, s->x, row) <= 0) continue;
        if (!symRank1Update(s->x, n1, w, s->cross)) continue;
        s->N += f;
        used++;
    }
    if (!(E(s, 0, 0) > 0)) {
        alertMessage(PSTR("No rows can be used: each is excluded or has a missing value or no weight."));
        return 2;
    }
    s->notUsed = smdGetRowCount(s->table) - used;
    return 0;
}

static void firstFits(FitStep *s) {
    int32_t n = s->n, n1 = n + 1;
    double mean = E(s, n, 0) / E(s, 0, 0);
    s->sst = E(s, n, n) - (s->noInt ? 0.0 : E(s, n, 0) * mean);
    s->d0[0] = 1;
    std::memset(s->df, '0', (size_t)n1);
    if (!s->noInt) symSweep(s->cross, 0, n1, s->df, s->x, 1e-12);
    else
        for (int32_t i = 0; i < n; i++) E(s, i, 0) = 0;
    for (int32_t i = 1; i <= n; i++) s->d0[i] = E(s, i, i);
    s->nDF[0] = s->noInt ? 0 : 1;
    std::memcpy(s->cross1, s->cross, sizeof(double) * (size_t)(n1 * (n1 + 1) / 2));
    fitStepEnterAll(s);
    fitStepSummary(s);
    int32_t more = fitStepEnterAll(s);
    s->fullDFE = s->dfe - more;
    s->fullSSE = E(s, n, n);
    s->fullMSE = s->fullDFE >= 1 ? s->fullSSE / s->fullDFE : numMissingValue();
    fitStepRemoveAll(s);
    fitStepSummary(s);
}

// ---- report ------------------------------------------------------------------------------

static const unsigned char kDirections[] = "\x16" "Forward;Backward;Mixed";

// The pop-up hands over a menu code (menu * 65536 + item); item 0 is a
// dismissed menu.
static void directionGlue(uintptr_t step, uintptr_t, int32_t code) {
    int32_t item = code & 0xFFFF;
    if (item > 0) fitStepDirectionChanged(reinterpret_cast<FitStep *>(step), item - 1);
}

static DspNode *labelled(const unsigned char *label, DspNode *value) {
    return dspNewHList(dspNewBorderRect(0, 2, 4, 0, 0, dspNewStrLeaf(label)), value);
}

static DspNode *panel(FitStep *s) {
    uint32_t id = s->report->doc.serial;
    // Prob to Enter and Prob to Leave lie side by side in the record: one
    // edit column of two rows beside their labels.
    static const unsigned char kProbLabels[] = "\x0dProb to Enter\x0dProb to Leave";
    DspNode *probs = dspNewHTab(dspNewStvLeaf(-2, kProbLabels, PSTR(""), 0),
                                dspNewNumvEdit(2, &s->probEnter, 6, 3, PSTR(""), 0, nullptr, 0));
    DspNode *list = dspNewVList(probs, nullptr);
    dspAppendChild(list, labelled(stepText(5), dspNewPopoverLeaf(kDirections, &s->direction, nullptr, directionGlue,
                                                                 (uintptr_t)s, 0)));
    DspNode *all = dspNewVList(dspNewButLeaf(stepText(6), 5, id, fitStepButton),
                               dspNewButLeaf(stepText(7), 6, id, fitStepButton));
    DspNode *four = dspNewHList(dspNewButLeaf(stepText(8), 1, id, fitStepButton),
                                dspNewButLeaf(stepText(9), 2, id, fitStepButton));
    dspAppendChild(four, dspNewButLeaf(stepText(10), 3, id, fitStepButton));
    dspAppendChild(four, dspNewButLeaf(stepText(11), 4, id, fitStepButton));
    dspAppendChild(list, all);
    dspAppendChild(list, dspSetHelpId(8161, four));
    if (s->notUsed > 0)
        dspAppendChild(list, dspNewHList(dspNewNumLeaf(&s->notUsed, 6, -2), dspNewStrLeaf(dspStrListItem(5, 33))));
    return dspNewReveal(1, 8100, dspNewStrLeafTitle(stepText(4)), dspNewBorderRect(4, 4, 4, 4, 0, list));
}

static DspNode *oneRow(const void *v, int16_t width, int16_t decimals, const unsigned char *label) {
    return dspNewNumvLeaf(1, v, width, decimals, label, 0);
}

static DspNode *estimates(FitStep *s) {
    DspNode *fit = dspNewHTab(oneRow(&s->sse, 9, 99, dspStrListItem(3, 55)), oneRow(&s->dfe, 5, -2, dspStrListItem(3, 174)));
    dspAppendChild(fit, oneRow(&s->mse, 8, 99, dspStrListItem(3, 175)));
    dspAppendChild(fit, oneRow(&s->rsquare, 6, 4, dspStrListItem(3, 63)));
    dspAppendChild(fit, oneRow(&s->rsquareAdj, 6, 4, dspStrListItem(3, 64)));
    dspAppendChild(fit, oneRow(&s->cp, 8, 99, stepText(14)));
    dspAppendChild(fit, oneRow(&s->aic, 8, 99, stepText(15)));
    int32_t n = s->n;
    static unsigned char noLabels[256];
    DspNode *lock = dspNewCheckLeaf(-n, s->lock, noLabels);
    dspCheckLeafSetProc(lock, fitStepLockClick, (intptr_t)s);
    DspNode *entered = dspNewCheckLeaf(-n, s->entered, noLabels);
    dspCheckLeafSetProc(entered, fitStepEnteredClick, (intptr_t)s);
    DspNode *tab = dspNewHTab(dspNewVList(dspNewStrLeaf(stepText(16)), lock),
                              dspNewVList(dspNewStrLeaf(stepText(17)), entered));
    dspAppendChild(tab, dspNewStvLeaf(n, s->names, dspStrListItem(3, 177), 0));
    dspAppendChild(tab, dspNewNumvLeaf(n, s->est, 10, 99, dspStrListItem(3, 26), 0));
    dspAppendChild(tab, dspNewNumvLeaf(n, s->nDF, 4, -2, stepText(18), 0));
    dspAppendChild(tab, dspNewNumvLeaf(n, s->ss, 8, 99, dspStrListItem(3, 83), 0));
    dspAppendChild(tab, dspNewNumvLeaf(n, s->F, 8, 3, stepText(19), 0));
    dspAppendChild(tab, dspNewNumvLeaf(n, s->prob, 7, 4, stepText(20), 0));
    DspNode *body = dspNewVList(dspNewBorderRect(4, 2, 4, 6, 0, fit), tab);
    return dspNewReveal(1, 8110, dspNewStrLeafTitle(stepText(13)), body);
}

static DspNode *history(FitStep *s) {
    static const unsigned char blank[] = "\x01 ";
    s->hLeaves[0] = dspNewNumvLeaf(0, s->hStep, 4, -2, stepText(21), 0);
    s->hLeaves[1] = dspNewStvLeaf(0, s->hBlank, blank, 0);
    s->hLeaves[2] = dspNewStvLeaf(0, s->hParm, dspStrListItem(3, 177), 0);
    s->hLeaves[3] = dspNewStvLeaf(0, s->hAct, stepText(22), 0);
    s->hLeaves[4] = dspNewNumvLeaf(0, s->hProb, 7, 4, stepText(23), 0);
    s->hLeaves[5] = dspNewNumvLeaf(0, s->hSeq, 8, 99, stepText(24), 0);
    s->hLeaves[6] = dspNewNumvLeaf(0, s->hRsq, 6, 4, dspStrListItem(3, 63), 0);
    s->hLeaves[7] = dspNewNumvLeaf(0, s->hCp, 6, 99, stepText(14), 0);
    s->hLeaves[8] = dspNewNumvLeaf(0, s->hP, 4, 0, stepText(31), 0);
    DspNode *tab = dspNewHTab(s->hLeaves[0], s->hLeaves[1]);
    for (int k = 2; k < 9; k++) dspAppendChild(tab, s->hLeaves[k]);
    return dspNewReveal(1, 8130, dspNewStrLeafTitle(PSTR("Step History")), tab);
}

static int32_t popGlue(DocRecord *report, WinObject *, Point pt, void *command) {
    return docPlatformPopUp(report, pt, nullptr, nullptr, 8100, nullptr, nullptr,
                            static_cast<DocCommandRecord *>(command));
}

static int32_t build(FitReport *r, FitStep *s) {
    FitModelInfo *m = &r->run.model;
    int32_t p = 0;
    for (int32_t e = 0; e < m->effectCount; e++) {
        m->effects[e].firstParm = p;
        if (e == m->xEffectCount) m->xParmCount = p;
        p += m->effects[e].parmCount;
    }
    m->loadCount = m->effectCount;
    s->n = m->xParmCount;
    s->noInt = m->noIntercept;
    s->table = m->table;
    s->response = m->effects[m->effectCount - 1].columns[0]->column;
    pstrCopyMax(m->effects[m->effectCount - 1].columns[0]->name, s->responseName, 39);
    sbSetText(PSTR("Allocations"));
    if (allocate(s)) return 1;
    s->direction = 0;
    s->lastRemoved = -1;
    s->probEnter = 0.25;
    s->probLeave = 0.1;
    s->removeCand = s->enterCand = -1;
    s->prevGroup = -1;
    unsigned char **names = (unsigned char **)MEMNewZero((s->n + 1) * (int32_t)sizeof(unsigned char *), PSTR("pn"));
    if (!names) return 1;
    for (int32_t e = 0; e < m->xEffectCount; e++) mdlEffectParmNames(&m->effects[e], names, m);
    for (int32_t i = 0; i < s->n; i++) s->names[i] = names[i] ? names[i] : PSTR("");
    MEMFree(&names);
    s->lock[0] = s->entered[0] = 3;
    int32_t rc = crossproducts(s);
    if (rc) return rc;
    MEMCheckAll();
    firstFits(s);
    DspNode *title = dspNewHList(dspNewStrLeaf(stepText(25)), dspNewStrLeaf(s->responseName));
    s->root = dspNewVList(title, panel(s));
    dspAppendChild(s->root, estimates(s));
    dspAppendChild(s->root, history(s));
    if (!s->root) return 1;
    r->root = s->root;
    fitStepTests(s);
    r->doc.clickHook = popGlue;
    return 0;
}

int32_t fitStepRun(FitReport *r) {
    int32_t rc = checkModel(r);
    if (rc) return rc;
    FitStep *s = (FitStep *)MEMNewZero((int32_t)sizeof(FitStep), PSTR("FitStep"));
    if (!s) return 1;
    r->personality = s;
    s->report = r;
    s->model = &r->run.model;
    return build(r, s);
}

void fitStepClose(FitReport *r) {
    FitStep *s = (FitStep *)r->personality;
    if (!s) return;
    fitStepStop(s);
    MEMFree(&s->x);
    MEMFree(&s->cross);
    MEMFree(&s->cross1);
    MEMFree(&s->d0);
    MEMFree(&s->df);
    MEMFree(&s->names);
    MEMFree(&s->est);
    MEMFree(&s->nDF);
    MEMFree(&s->lock);
    MEMFree(&s->hStep);
    MEMFree(&s->hParm);
    MEMFree(&s->hAct);
    MEMFree(&s->hBlank);
    MEMFree(&s->hProb);
    MEMFree(&r->personality);
}
