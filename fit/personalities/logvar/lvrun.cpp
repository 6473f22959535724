// Fit Model's log-variance personality: the terms marked as log-variance
// terms model the log of the variance (with their own intercept), the
// others the mean. The run fits both, adds the weights and standard
// deviations to the table and shows the mean's estimates, the variance
// parameters and the likelihood-ratio test of the variance model.
#include <cmath>
#include <cstring>

#include "display/dspoutline.h"
#include "display/dsptext.h"
#include "display/services.h"
#include "fit/core/services.h"
#include "fit/personalities/logvar/logvar.h"
#include "fit/personalities/services.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "numeric/colvec.h"
#include "numeric/distcentral.h"
#include "shell/docs.h"
#include "table/smdcell.h"
#include "table/smdedit.h"

// Fits one response with a mean model and a log-variance model and builds the report page from the
// result. The model's effects array holds the mean effects, then the response, then the variance
// effects, and setUpVariance makes a second view of the model that starts at the last group. Both
// views fill a design matrix row by row, the engine fits the two together, and the tests, table
// columns and display read its estimates. Everything allocated for the fit hangs on the report's
// personality pointer until fitLogVarClose releases it. A nonzero return ends the run: 3 means the
// user declined.
enum : int32_t { lvList = 24028 };


static const unsigned char *item(int16_t i) { return dspStrListItem(lvList, i); }

static DspNode *column(DspNode *tab, DspNode *leaf) {
    if (tab && leaf) dspAppendChild(tab, leaf);
    return tab;
}

static int32_t loadRow(FitModelInfo *m, double *x, int32_t row) { return svFitLoad(m, x, row); }

// A numeric column named by a list item and the response's name.
static SmdVar *newColumn(SmdTable *t, int16_t label, const unsigned char *yName) {
    Str255 name;
    pstrCopy(item(label), name);
    pstrAppend(name, yName);
    if (name[0] > 31) name[0] = 31;
    SmdVar *v = smdVarNew(t, name, 8, smdNumeric, 0, 0);
    if (v && smdAddVar(t, v, -1) < 0) return nullptr;
    return v;
}

// Builds the variance view as a shallow copy, so it shares the effects and names arrays with m.
// Returns the number of variance parameters in nv, or 1 on failure.
static int32_t setUpVariance(FitModelInfo *m, FitModelInfo *v, int32_t *nv) {
    *v = *m;
    v->xEffectCount = v->effectCount = v->loadCount = m->logVarCount;
    // The extra 1 skips the response: with two mean effects, indices 0 and 1 are the mean, 2 is
    // the response and 3 starts the variance effects.
    v->effects = m->effects + m->xEffectCount + 1;
    v->effectNames = m->effectNames + m->xEffectCount + 1;
    // The variance model keeps its intercept even when the mean model was asked to have none.
    v->noIntercept = 0;
    for (int32_t e = 0; e < v->xEffectCount; e++) {
        MdlEffect *f = &v->effects[e];
        if (mdlEffectName(f, v)) return 1;
        v->effectNames[e] = f->name;
        if ((f->kind == 1 || f->kind == 3) && mdlNestTables(f, m->rowList, m->rowListCount)) return 1;
    }
    // v is a copy by value, so a change to its names field reaches m only through this assignment;
    // the layout pass below needs the same.
    m->names = v->names;
    int32_t p = 0;
    for (int32_t e = 0; e < v->xEffectCount; e++) {
        MdlEffect *f = &v->effects[e];
        if (mdlEffectLayout(f, v)) return 1;
        // Offsets are running sums: effects with 1, 2 and 1 parameters start at 0, 1 and 3, and nv
        // becomes 4.
        f->firstParm = p;
        p += f->parmCount;
    }
    m->names = v->names;
    v->xParmCount = *nv = p;
    return 0;
}

int32_t fitLogVarRun(FitReport *r) {
    FitRun *run = &r->run;
    FitModelInfo *m = &run->model;
    if (!alertGoAhead(item(1), item(2))) return 3;
    // The variance intercept counts as an effect, so a model without log-variance terms still
    // passes, with nv equal to 1.
    if (m->logVarCount < 1) {
        alertMessage(item(3));
        return 2;
    }
    StatVar *yv = m->effects[m->xEffectCount].columns[0];
    if (run->yCount != 1 || yv->modelType != 0) {
        alertMessage(item(7));
        return 2;
    }
    int32_t nx = 0, random = 0;
    for (int32_t e = 0; e < m->xEffectCount; e++) {
        MdlEffect *f = &m->effects[e];
        // A suppressed intercept takes no columns, so the next effect also starts at column 0.
        if (m->noIntercept && f->kind == 0) f->cellCount = f->parmCount = 0;
        f->firstParm = nx;
        nx += f->parmCount;
        random += (f->attributes & mdlAttrRandom) != 0;
    }
    if (random && !alertGoAhead(item(8), nullptr)) return 3;
    m->xParmCount = nx;
    m->loadCount = m->xEffectCount;
    FitLogVar *f = (FitLogVar *)MEMNewClear((int32_t)sizeof(FitLogVar), PSTR("FitLogVar"));
    if (!f) return 1;
    // Attached before the remaining setup, so an early return leaves the record where
    // fitLogVarClose can find it.
    r->personality = f;
    int32_t nv = 0;
    if (setUpVariance(m, &f->var, &nv)) return 2;
    int32_t n = run->rowCount;
    // The tests cast the personality pointer straight to LogVarEngine, so e has to stay the first
    // member of FitLogVar.
    LogVarEngine *e = &f->e;
    e->n = n, e->nx = nx, e->nv = nv;
    // The designs are stored by rows: with nx of 3, row 2 starts at element 6. The extra element
    // keeps the request above zero when there are no columns.
    f->X = MEMNewDoublesZero(n * nx + 1, PSTR("lvX"));
    f->Z = MEMNewDoublesZero(n * nv + 1, PSTR("lvZ"));
    f->use = (uint8_t *)MEMNewClear(n + 1, PSTR("lvuse"));
    f->tRatio = MEMNewDoublesZero(nx + 1, PSTR("lvt"));
    f->probT = MEMNewDoublesZero(nx + 1, PSTR("lvp"));
    f->tGamma = MEMNewDoublesZero(nv + 1, PSTR("lvtg"));
    f->expGamma = MEMNewDoublesZero(nv + 1, PSTR("lveg"));
    f->exp2Gamma = MEMNewDoublesZero(nv + 1, PSTR("lve2g"));
    f->meanNames = (unsigned char **)MEMNewClear((nx + 1) * (int32_t)sizeof(void *), PSTR("lvmn"));
    f->varNames = (unsigned char **)MEMNewClear((nv + 1) * (int32_t)sizeof(void *), PSTR("lvvn"));
    vecFromColumn(m->table, yv->column, &f->y);
    if (!f->X || !f->Z || !f->use || !f->tRatio || !f->probT || !f->tGamma || !f->expGamma || !f->exp2Gamma ||
        !f->meanNames || !f->varNames || !f->y || logVarEngineAlloc(e))
        return 1;
    for (int32_t i = 0; i < n; i++) {
        int32_t a = loadRow(m, &f->X[i * nx], i), b = loadRow(&f->var, &f->Z[i * nv], i);
        if (a < 0 || b < 0) return 2;
        // A row missing in either design or in the response stays in place but is marked unused,
        // so index i remains the table's row number throughout.
        f->use[i] = a == 1 && b == 1 && !numIsMissing(f->y[i]);
    }
    // The engine only borrows these arrays; the record owns X, Z, y and use, and the close frees
    // them itself.
    e->X = f->X, e->Z = f->Z, e->y = f->y, e->wt = run->weights, e->freq = run->freqs, e->use = f->use;
    // The zeros hold no parameter fixed; the tests pass nx + 1 and 1 to hold gamma[1] at 0.
    int32_t result = logVarEngineFit(e, 0, 0);
    if (result) return result;

    // The mean's t tests on its error degrees of freedom.
    for (int32_t k = 0; k < nx; k++) {
        f->tRatio[k] = e->seBeta[k] > 0 ? e->beta[k] / e->seBeta[k] : numMissingValue();
        // The function takes the squared ratio, so t of -2 and of 2 both pass 4.
        f->probT[k] = numIsMissing(f->tRatio[k]) || e->dfError < 1 ? numMissingValue()
                                                                   : probTTwoSided(f->tRatio[k] * f->tRatio[k], e->dfError);
    }
    for (int32_t k = 0; k < nv; k++) {
        f->expGamma[k] = exp(e->gamma[k]);
        // The variance ratio between -1 and +1 in a column, larger over smaller: gamma of 0.5 or
        // -0.5 gives exp(1), about 2.72.
        f->exp2Gamma[k] = exp(2 * fabs(e->gamma[k]));
        f->tGamma[k] = e->seGamma[k] > 0 ? e->gamma[k] / e->seGamma[k] : numMissingValue();
    }
    for (int32_t x = 0; x < m->xEffectCount; x++) mdlEffectParmNames(&m->effects[x], f->meanNames, m);
    for (int32_t x = 0; x < f->var.xEffectCount; x++) mdlEffectParmNames(&f->var.effects[x], f->varNames, &f->var);
    f->lr[0] = e->objective0, f->lr[1] = e->objective, f->lr[2] = e->objective0 - e->objective;
    // The constant-variance model keeps only the intercept, so three variance parameters give 2
    // degrees of freedom.
    f->lr[3] = nv - 1;
    // A slightly negative difference is tested as 0. With the intercept alone there is nothing to
    // test, and the probability is missing.
    f->lr[4] = nv > 1 ? probChiSquare(f->lr[2] > 0 ? f->lr[2] : 0, nv - 1) : numMissingValue();

    // The weights and standard deviations go into the table; rows outside
    // the fit get missing values.
    SmdTable *t = m->table;
    SmdVar *resp = newColumn(t, 4, yv->name), *wc = newColumn(t, 5, yv->name), *sc = newColumn(t, 6, yv->name);
    if (!resp || !wc || !sc) return 2;
    for (int32_t i = 0; i < n; i++) {
        // The first new column gets 0 in every row, even those outside the fit; only the other two
        // get missing values.
        double zero = 0, w = f->use[i] ? e->w[i] : numMissingValue();
        double s = f->use[i] ? sqrt(e->s2[i]) : numMissingValue();
        smdVarSetValue(t, resp, i, &zero);
        smdVarSetValue(t, wc, i, &w);
        smdVarSetValue(t, sc, i, &s);
    }

    DspNode *page = dspNewVPage(dspNewStrLeafTitle(item(38)), nullptr);
    if (DspNode *h = nomIterHistNode(e->history)) dspAppendChild(page, h);
    DspNode *est = dspNewHTab(dspNewStvLeaf(nx, f->meanNames, dspStrListItem(3, 24), 4311), nullptr);
    column(est, dspNewNumvLeaf(nx, e->beta, 10, 99, dspStrListItem(3, 26), 4311));
    column(est, dspNewNumvLeaf(nx, e->seBeta, 9, 99, item(10), 4311));
    column(est, dspNewNumvLeaf(nx, f->tRatio, 6, 2, item(11), 4315));
    column(est, dspNewNumvLeaf(nx, f->probT, 6, 97, item(40), 4315));
    f->meanTable = est;
    DspNode *meanPart = dspNewReveal(1, 4300, dspNewStrLeaf(dspStrListItem(3, 23)), est);
    dspAppendChild(page, dspNewReveal(1, 4300, dspNewStrLeaf(yv->name), dspNewVList(meanPart, nullptr)));

    DspNode *var = dspNewHTab(dspNewStvLeaf(nv, f->varNames, dspStrListItem(3, 24), 4311), nullptr);
    column(var, dspNewNumvLeaf(nv, e->gamma, 9, 99, dspStrListItem(3, 26), 4311));
    column(var, dspNewNumvLeaf(nv, e->seGamma, 7, 99, item(10), 4311));
    column(var, dspNewNumvLeaf(nv, f->tGamma, 7, 4, item(11), 4311));
    column(var, dspNewNumvLeaf(nv, f->expGamma, 7, 99, item(12), 4311));
    column(var, dspNewNumvLeaf(nv, f->exp2Gamma, 7, 99, item(13), 4311));
    f->varTable = var;
    dspAppendChild(page, dspNewReveal(1, 4300, dspNewStrLeaf(item(9)), var));

    // The row labels are one list item, split at semicolons.
    pstrCopy(item(39), f->lrText);
    static const unsigned char empty[1] = {0};
    // A list item with fewer than five pieces still leaves five valid labels, the rest having zero
    // length.
    for (int32_t k = 0; k < 5; k++) f->lrRows[k] = empty;
    // The total length is saved first because the first label's length overwrites byte 0.
    int32_t row = 0, at = 1, length = f->lrText[0];
    while (row < 5 && at <= length) {
        int32_t end = at;
        while (end <= length && f->lrText[end] != ';') end++;
        // Each label becomes a Pascal string in place: its length byte
        // overwrites the separator before it (the first uses byte 0).
        int32_t start = at - 1;
        // For "ab;cde", byte 0 becomes 2 and the separator at byte 3 becomes 3, giving the labels
        // "ab" and "cde".
        f->lrText[start] = (unsigned char)(end - at);
        f->lrRows[row++] = &f->lrText[start];
        at = end + 1;
    }
    DspNode *lr = dspNewHTab(dspNewStvLeaf(5, f->lrRows, item(15), 4211), nullptr);
    column(lr, dspNewNumvLeaf(5, f->lr, 12, 99, item(16), 4213));
    dspAppendChild(page, dspNewReveal(1, 4200, dspNewStrLeaf(item(14)), lr));
    r->root = page;
    r->doc.clickHook = fitLogVarPopup;
    return 0;
}

int32_t fitLogVarClose(FitReport *r) {
    FitLogVar *f = (FitLogVar *)r->personality;
    if (!f) return 0;
    logVarEngineFree(&f->e);
    fitLogVarOptionsFree(f);
    MEMFree(&f->X), MEMFree(&f->Z), MEMFree(&f->y), MEMFree(&f->use);
    MEMFree(&f->tRatio), MEMFree(&f->probT), MEMFree(&f->tGamma), MEMFree(&f->expGamma), MEMFree(&f->exp2Gamma);
    // Only the pointer arrays are freed here, not the name strings they point to.
    MEMFree(&f->meanNames), MEMFree(&f->varNames);
    // Must come last, since every other block is reached through this record.
    MEMFree(&r->personality);
    return 0;
}
