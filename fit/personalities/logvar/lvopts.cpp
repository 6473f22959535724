// The log-variance report's option menu: likelihood-ratio tests of each
// mean and variance effect by refits that hold its parameters at 0,
// profile-likelihood limits of every parameter, and least-squares means
// of the variance for categorical variance effects.
#include <cmath>
#include <cstring>

#include "display/dspoutline.h"
#include "display/dsptext.h"
#include "display/services.h"
#include "fit/core/fitlocal.h"
#include "fit/personalities/logistic/logistic.h"
#include "fit/personalities/logvar/logvar.h"
#include "foundation/alerts.h"
#include "foundation/launchdlg.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "kit/menu.h"
#include "numeric/distcentral.h"
#include "numeric/matrix.h"
#include "numeric/profile.h"
#include "shell/docs.h"

enum : int16_t { lvList = 24028, lvOptionsMenu = 8885 };

static const unsigned char *item(int16_t i) { return dspStrListItem(lvList, i); }
static FitLogVar *recordOf(FitReport *r) { return (FitLogVar *)r->personality; }

static void relayout(FitReport *r) {
    if (r->doc.root) docRelayout(&r->doc, r->root);
    docInval(&r->doc);
}

static void appendColumn(DspNode *tab, DspNode *leaf) {
    if (tab && leaf) dspAppendChild(tab, leaf);
}

// What a refit or a search changes, put back afterwards.
struct LvSaved {
    double *beta, *gamma, *seBeta, *seGamma;
    double objective, objective0;
    int32_t status, dfError, iterations;
};

static int32_t saveFit(LogVarEngine *e, LvSaved *s) {
    s->beta = MEMNewDoublesZero(2 * (e->nx + e->nv) + 1, PSTR("lvsaved"));
    if (!s->beta) return 1;
    s->gamma = s->beta + e->nx, s->seBeta = s->gamma + e->nv, s->seGamma = s->seBeta + e->nx;
    memcpy(s->beta, e->beta, sizeof(double) * (size_t)e->nx);
    memcpy(s->gamma, e->gamma, sizeof(double) * (size_t)e->nv);
    memcpy(s->seBeta, e->seBeta, sizeof(double) * (size_t)e->nx);
    memcpy(s->seGamma, e->seGamma, sizeof(double) * (size_t)e->nv);
    s->objective = e->objective, s->objective0 = e->objective0;
    s->status = e->status, s->dfError = e->dfError, s->iterations = e->iterations;
    return 0;
}

static void restoreFit(LogVarEngine *e, LvSaved *s) {
    memcpy(e->beta, s->beta, sizeof(double) * (size_t)e->nx);
    memcpy(e->gamma, s->gamma, sizeof(double) * (size_t)e->nv);
    logVarEngineObjective(e);  // the variances and weights of the fit
    memcpy(e->seBeta, s->seBeta, sizeof(double) * (size_t)e->nx);
    memcpy(e->seGamma, s->seGamma, sizeof(double) * (size_t)e->nv);
    e->objective = s->objective, e->objective0 = s->objective0;
    e->status = s->status, e->dfError = s->dfError, e->iterations = s->iterations;
    MEMFree(&s->beta);
}

// ---- likelihood-ratio effect tests --------------------------------------------------------

int32_t fitLogVarLRTests(FitReport *r) {
    FitLogVar *f = recordOf(r);
    if (f->testNames) return 2;
    FitModelInfo *m = &r->run.model;
    LogVarEngine *e = &f->e;
    int32_t count = 0;
    for (int32_t k = 1; k < m->xEffectCount; k++) count += m->effects[k].parmCount > 0;
    for (int32_t k = 1; k < f->var.xEffectCount; k++) count += f->var.effects[k].parmCount > 0;
    f->testNames = (const unsigned char **)MEMNewClear((2 * count + 1) * (int32_t)sizeof(void *), PSTR("efNam"));
    f->testDF = (int32_t *)MEMNewClear((count + 1) * (int32_t)sizeof(int32_t), PSTR("lvdf"));
    f->testChi = MEMNewDoublesMissing(2 * count + 1, PSTR("lvchi"));
    LvSaved saved{};
    if (!f->testNames || !f->testDF || !f->testChi || saveFit(e, &saved)) {
        MEMFree(&f->testNames), MEMFree(&f->testDF), MEMFree(&f->testChi);
        return 1;
    }
    f->testNotes = f->testNames + count;
    f->testProb = f->testChi + count;
    f->testCount = count;
    int32_t t = 0;
    for (int32_t side = 0; side < 2; side++) {
        FitModelInfo *model = side == 0 ? m : &f->var;
        for (int32_t k = 1; k < model->xEffectCount; k++) {
            MdlEffect *ef = &model->effects[k];
            if (ef->parmCount < 1) continue;
            f->testNames[t] = ef->name ? ef->name : PSTR("");
            f->testNotes[t] = item(side == 0 ? 30 : 31);
            memset(e->beta, 0, sizeof(double) * (size_t)e->nx);
            memset(e->gamma, 0, sizeof(double) * (size_t)e->nv);
            int32_t rc = logVarEngineFit(e, ef->firstParm + (side ? e->nx : 0), ef->parmCount);
            if (rc == 0 && e->status != lvIterLimit && e->status != lvHalvings) {
                double chi = e->objective - saved.objective;
                f->testDF[t] = ef->parmCount;
                f->testChi[t] = chi;
                f->testProb[t] = probChiSquare(chi > 0 ? chi : 0, ef->parmCount);
            }
            t++;
        }
    }
    restoreFit(e, &saved);
    DspNode *tab = dspNewHTab(dspNewStvLeaf(count, f->testNames, dspStrListItem(3, 40), 0), nullptr);
    appendColumn(tab, dspNewStvLeaf(count, f->testNotes, item(33), 0));
    appendColumn(tab, dspNewNumvLeaf(count, f->testDF, 5, -1, dspStrListItem(3, 41), 0));
    appendColumn(tab, dspNewNumvLeaf(count, f->testChi, -10, 99, item(34), 0));
    appendColumn(tab, dspNewNumvLeaf(count, f->testProb, 8, 97, item(41), 0));
    dspAppendChild(r->root, dspNewReveal(1, 4200, dspNewStrLeaf(item(32)), tab));
    return 0;
}

// ---- profile limits ---------------------------------------------------------------------------

struct LvSearch {
    FitLogVar *f;
    int32_t iterations;
};

static void setJoint(LogVarEngine *e, const double *joint) {
    memcpy(e->beta, joint, sizeof(double) * (size_t)e->nx);
    memcpy(e->gamma, joint + e->nx, sizeof(double) * (size_t)e->nv);
}

static double lvObjective(void *context, int32_t *code) {
    FitLogVar *f = ((LvSearch *)context)->f;
    setJoint(&f->e, f->joint);
    *code = 0;
    double o = logVarEngineObjective(&f->e);
    if (!std::isfinite(o)) *code = 1;
    return o;
}

// The gradient of the objective and its second derivatives as observed at
// the point, the block between mean and variance parameters included. Their
// expectations (that block 0, the variance block Z'Z) leave the search
// creeping towards a mean parameter's limit without reaching it.
static int32_t lvDerivs(void *context) {
    FitLogVar *f = ((LvSearch *)context)->f;
    LogVarEngine *e = &f->e;
    int32_t nx = e->nx, nv = e->nv, n = nx + nv;
    setJoint(e, f->joint);
    logVarEngineObjective(e);
    double *H = f->hessian, *g = H + symIndex(n, 0);
    memset(H, 0, sizeof(double) * (size_t)((n + 1) * (n + 2) / 2));
    for (int32_t i = 0; i < e->n; i++) {
        if (e->use && !e->use[i]) continue;
        double fr = e->freq ? e->freq[i] : 1.0, w = e->w[i];
        const double *x = &e->X[i * nx], *z = &e->Z[i * nv];
        double res = e->y[i];
        for (int32_t j = 0; j < nx; j++) res -= x[j] * e->beta[j];
        for (int32_t a = 0; a < nx; a++) {
            g[a] -= 2 * fr * w * res * x[a];
            for (int32_t b = 0; b <= a; b++) H[symIndex(a, b)] += 2 * fr * w * x[a] * x[b];
        }
        double u = 1 - w * res * res;
        for (int32_t a = 0; a < nv; a++) {
            g[nx + a] += fr * z[a] * u;
            for (int32_t b = 0; b <= a; b++) H[symIndex(nx + a, nx + b)] += fr * w * res * res * z[a] * z[b];
            for (int32_t b = 0; b < nx; b++) H[symIndex(nx + a, b)] += 2 * fr * w * res * z[a] * x[b];
        }
    }
    return 0;
}

static void lvSearchStatus(void *context, ConstStr255Param text) {
    LvSearch *s = (LvSearch *)context;
    Str255 line, num;
    pstrCopy(PSTR("PLCI  iter="), line);
    NumToString(s->iterations, num);
    pstrAppend(line, num);
    pstrAppend(line, PSTR(" "));
    if (line[0] + text[0] <= 255) pstrAppend(line, text);
    sbSetText(line);
}

static void limitHeading(unsigned char *out, int16_t first, double level) {
    Str255 num;
    numFormatDouble(num, level, 8, 99);
    pstrTrim(num);
    pstrCopy(item(first), out);
    if (out[0] + num[0] + item(19)[0] > 31) return;
    pstrAppend(out, num);
    pstrAppend(out, item(19));
}

static int32_t limitsAlloc(FitLogVar *f, int32_t n) {
    f->lower = MEMNewDoublesMissing(2 * n, PSTR("lower"));
    f->joint = MEMNewDoublesZero(2 * n, PSTR("ciBeta"));
    f->hessian = MEMNewDoublesZero((n + 1) * (n + 2) / 2, PSTR("hessian"));
    f->limitPoints = MEMNewDoublesMissing(2 * n * n, PSTR("ciStore"));
    f->limitNames = (const unsigned char **)MEMNewClear(4 * n * (int32_t)sizeof(void *), PSTR("parmNamesA"));
    if (!f->lower || !f->joint || !f->hessian || !f->limitPoints || !f->limitNames) return 1;
    f->upper = f->lower + n;
    f->limitSides = f->limitNames + 2 * n;
    for (int32_t i = 0; i < n; i++) {
        const unsigned char *name = i < f->e.nx ? f->meanNames[i] : f->varNames[i - f->e.nx];
        f->limitNames[2 * i] = f->limitNames[2 * i + 1] = name ? name : PSTR("");
        f->limitSides[2 * i] = item(21), f->limitSides[2 * i + 1] = item(22);
    }
    return 0;
}

static void limitsShow(FitReport *r, FitLogVar *f, int32_t n) {
    int32_t nx = f->e.nx, nv = f->e.nv;
    appendColumn(f->meanTable, dspNewNumvLeaf(nx, f->lower, 10, 99, f->lowerLabel, 4311));
    appendColumn(f->meanTable, dspNewNumvLeaf(nx, f->upper, 10, 99, f->upperLabel, 4311));
    appendColumn(f->varTable, dspNewNumvLeaf(nv, f->lower + nx, 10, 99, f->lowerLabel, 4311));
    appendColumn(f->varTable, dspNewNumvLeaf(nv, f->upper + nx, 10, 99, f->upperLabel, 4311));
    DspNode *tab = dspNewHTab(dspNewStvLeaf(2 * n, f->limitNames, item(24), 0), nullptr);
    appendColumn(tab, dspNewStvLeaf(2 * n, f->limitSides, item(25), 0));
    for (int32_t j = 0; j < n; j++)
        appendColumn(tab, dspNewNumvLeaf(2 * n, f->limitPoints + j * 2 * n, 10, 99, f->limitNames[2 * j], 0));
    DspNode *list = dspNewVList(tab, nullptr);
    dspAppendChild(list, dspNewStrLeaf(item(26)));
    dspAppendChild(r->root, dspNewReveal(1, 4200, dspNewStrLeaf(item(23)), list));
}

int32_t fitLogVarConfidenceLimits(FitReport *r, double alpha, int32_t trace) {
    FitLogVar *f = recordOf(r);
    LogVarEngine *e = &f->e;
    int32_t nx = e->nx, n = nx + e->nv;
    bool first = !f->lower;
    if (first && limitsAlloc(f, n)) return 1;
    f->alpha = alpha;
    for (int32_t i = 0; i < 2 * n; i++) f->lower[i] = numMissingValue();
    for (int32_t i = 0; i < 2 * n * n; i++) f->limitPoints[i] = numMissingValue();
    LvSaved saved{};
    if (saveFit(e, &saved)) return 1;
    // The objective is minus twice the log-likelihood: its limits lie the
    // whole chi-square quantile above the minimum.
    double q = 0;
    quantileGamma(1 - alpha, 1, &q);
    double goal = saved.objective + q;
    double *direction = f->joint + n;
    LvSearch search = {f, 0};
    bool stopped = false;
    for (int32_t i = 0; i < n && !stopped; i++) {
        for (int32_t j = 0; j < n; j++) direction[j] = j == i ? 1 : 0;
        for (int32_t side = -1; side <= 1; side += 2) {
            memcpy(f->joint, saved.beta, sizeof(double) * (size_t)nx);
            memcpy(f->joint + nx, saved.gamma, sizeof(double) * (size_t)e->nv);
            int32_t rc = ZPRCI(&search, lvObjective, lvDerivs, lvSearchStatus, trace ? -n : n, &search.iterations,
                               f->joint, f->hessian + symIndex(n, 0), f->hessian, direction, goal, saved.objective,
                               1e-5, 40, side);
            if (rc < 0) {
                stopped = true;
                break;
            }
            if (rc != prConverged) continue;
            (side < 0 ? f->lower : f->upper)[i] = f->joint[i];
            for (int32_t j = 0; j < n; j++) f->limitPoints[j * 2 * n + 2 * i + (side > 0)] = f->joint[j];
        }
    }
    restoreFit(e, &saved);
    limitHeading(f->lowerLabel, 18, (1 - alpha) * 100);
    limitHeading(f->upperLabel, 20, (1 - alpha) * 100);
    if (first) limitsShow(r, f, n);
    return 0;
}

// ---- least-squares means of the variance ---------------------------------------------------------

// The variance model's design at the neutral settings: the intercept, the
// weighted mean of each design column of an effect with a continuous
// column, and each categorical effect's coding averaged over its cells.
static int32_t neutralRow(FitLogVar *f, double *z) {
    LogVarEngine *e = &f->e;
    int32_t nv = e->nv;
    for (int32_t j = 0; j < nv; j++) z[j] = 0;
    double total = 0;
    for (int32_t i = 0; i < e->n; i++)
        if (!e->use || e->use[i]) total += e->freq ? e->freq[i] : 1.0;
    double *block = MEMNewDoublesZero(nv + 1, PSTR("lsblock"));
    if (!block) return 1;
    for (int32_t k = 0; k < f->var.xEffectCount; k++) {
        MdlEffect *ef = &f->var.effects[k];
        if (ef->parmCount < 1) continue;
        if (ef->kind == 0) {
            z[ef->firstParm] = 1;
            continue;
        }
        bool continuous = false;
        for (int32_t j = 0; j < ef->columnCount; j++) continuous = continuous || ef->columns[j]->modelType == 0;
        if (continuous) {
            for (int32_t i = 0; i < e->n && total > 0; i++) {
                if (e->use && !e->use[i]) continue;
                double fr = e->freq ? e->freq[i] : 1.0;
                for (int32_t p = 0; p < ef->parmCount; p++)
                    z[ef->firstParm + p] += fr * e->Z[i * nv + ef->firstParm + p] / total;
            }
            continue;
        }
        int16_t levels[mdlMaxColumns] = {-1};
        int32_t cells = 0;
        while (mdlNextCell(ef, levels, 0) >= 0) {
            for (int32_t p = 0; p < ef->parmCount; p++) block[ef->firstParm + p] = 0;
            if (fitCodeBlock(ef, levels, 1.0, block) < 0) continue;
            for (int32_t p = 0; p < ef->parmCount; p++) z[ef->firstParm + p] += block[ef->firstParm + p];
            cells++;
        }
        for (int32_t p = 0; p < ef->parmCount && cells > 0; p++) z[ef->firstParm + p] /= cells;
    }
    MEMFree(&block);
    return 0;
}

static bool categorical(const MdlEffect *ef) {
    if (ef->kind == 0 || ef->parmCount < 1 || ef->cellCount < 1) return false;
    for (int32_t j = 0; j < ef->columnCount; j++)
        if (ef->columns[j]->modelType == 0) return false;
    return true;
}

int32_t fitLogVarLsMeans(FitReport *r) {
    FitLogVar *f = recordOf(r);
    if (f->lsShown) return 2;
    LogVarEngine *e = &f->e;
    int32_t nv = e->nv, cells = 0;
    for (int32_t k = 1; k < f->var.xEffectCount; k++)
        if (categorical(&f->var.effects[k])) cells += f->var.effects[k].cellCount;
    if (cells == 0) return 2;
    f->lsVariance = MEMNewDoublesMissing(2 * cells, PSTR("lsvar"));
    double *z = MEMNewDoublesZero(2 * nv + 1, PSTR("lsz"));
    if (!f->lsVariance || !z || neutralRow(f, z)) {
        MEMFree(&f->lsVariance), MEMFree(&z);
        return 1;
    }
    f->lsStdDev = f->lsVariance + cells;
    double *row = z + nv;
    DspNode *outline = dspNewVList(nullptr, nullptr);
    int32_t at = 0;
    for (int32_t k = 1; k < f->var.xEffectCount; k++) {
        MdlEffect *ef = &f->var.effects[k];
        if (!categorical(ef)) continue;
        int16_t levels[mdlMaxColumns] = {-1};
        int32_t first = at;
        for (int32_t c = 0; c < ef->cellCount && mdlNextCell(ef, levels, 0) >= 0; c++, at++) {
            memcpy(row, z, sizeof(double) * (size_t)nv);
            for (int32_t p = 0; p < ef->parmCount; p++) row[ef->firstParm + p] = 0;
            if (fitCodeBlock(ef, levels, 1.0, row) < 0) continue;
            double s = 0;
            for (int32_t j = 0; j < nv; j++) s += row[j] * e->gamma[j];
            f->lsVariance[at] = exp(s);
            f->lsStdDev[at] = sqrt(f->lsVariance[at]);
        }
        int32_t n = at - first;
        DspNode *tab = dspNewHTab(dspNewStvLeaf(n, ef->levelNames, dspStrListItem(3, 31), 0), nullptr);
        appendColumn(tab, dspNewNumvLeaf(n, f->lsVariance + first, -12, 99, item(35), 0));
        appendColumn(tab, dspNewNumvLeaf(n, f->lsStdDev + first, -12, 99, item(36), 0));
        dspAppendChild(outline, dspNewReveal(n < 10, 4200, dspNewStrLeaf(ef->name ? ef->name : PSTR("")), tab));
    }
    MEMFree(&z);
    dspAppendChild(r->root, dspNewReveal(1, 4200, dspNewStrLeaf(item(37)), outline));
    f->lsShown = true;
    return 0;
}

// ---- the menu ------------------------------------------------------------------------------------

static int32_t askLimits(FitReport *r, int32_t trace) {
    Str255 answer;
    if (!dlgAskText(0, item(17), PSTR(""), PSTR(""), PSTR(".05"), answer)) return 2;
    double alpha = logisticLimitsAlpha(answer);
    if (alpha < 0) {
        alertMessage(dspStrListItem(logLabelList, 255));
        return 2;
    }
    return fitLogVarConfidenceLimits(r, alpha, trace);
}

int32_t fitLogVarPopupItem(FitReport *r, int16_t menu, int16_t which) {
    FitLogVar *f = recordOf(r);
    if (!f || menu != lvOptionsMenu || which < 1 || which > 4) return 1;
    utilWatchCursor();
    int32_t result = which == 1 ? fitLogVarLRTests(r)
                     : which == 3 ? fitLogVarLsMeans(r)
                                  : askLimits(r, which == 4);
    if (result == 1) alertNoMemory();
    relayout(r);
    return 1;
}

static void lvMenuHandler(DocRecord *doc, int16_t menu, int16_t which, int16_t, intptr_t) {
    fitLogVarPopupItem((FitReport *)doc, menu, which);
}

int32_t fitLogVarPopup(DocRecord *doc, WinObject *, Point pt, void *command) {
    static MenuHandle options;
    if (!options) options = GetMenu(lvOptionsMenu);
    FitLogVar *f = recordOf((FitReport *)doc);
    if (!f) return 0;
    f->options[0] = 4;
    return docPlatformPopUp(doc, pt, options, nullptr, 0, f->options, lvMenuHandler,
                            static_cast<DocCommandRecord *>(command));
}

void fitLogVarOptionsFree(FitLogVar *f) {
    MEMFree(&f->testNames), MEMFree(&f->testDF), MEMFree(&f->testChi);
    MEMFree(&f->lower), MEMFree(&f->joint), MEMFree(&f->hessian), MEMFree(&f->limitPoints);
    MEMFree(&f->limitNames), MEMFree(&f->lsVariance);
}
