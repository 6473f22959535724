// The Screening personality: one least-squares fit of the same model to
// several continuous responses (the crossproducts of X and every Y are
// swept once), a compact report of each response's tables side by side,
// and the factor profiling menu whose tools hang on the personality
// record. A tool's report part sits under a visibility node on its item's
// state byte, so unchecking hides it and checking shows it again without
// recomputing anything.
#include <cmath>
#include <cstring>

#include "display/services.h"
#include "fit/core/screening/screen.h"
#include "fit/personalities/services.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "kit/menu.h"
#include "numeric/matrix.h"
#include "shell/prefs.h"

static const uint8_t screenFactory[screenPrefsSize] = {0, 6, 1, 0, 0, 0, 0, 0};

const unsigned char *screenText(int16_t item) { return dspStrListItem(screenList, item); }

StatVar *screenResponse(FitScreen *s, int32_t j) {
    FitRun *run = &s->report->run;
    return &run->columns[run->columnCount - run->yCount + j];
}

double screenPredictAt(FitScreen *s, int32_t j, const double *values, const int16_t *levels) {
    int32_t p = s->fit.nx;
    if (mdlDesignAtSettings(s->model, s->fit.x, values, levels) < 0) return numMissingValue();
    double v = 0;
    for (int32_t i = 0; i < p; i++) {
        double b = s->beta[j * p + i];
        if (!numIsMissing(b)) v += s->fit.x[i] * b;
    }
    return v;
}

// The profiler's starting settings: every continuous column at its mean,
// every categorical one at its first level, the axes over the columns'
// ranges and the responses' ranges. The cube and interaction plots read them.
static int32_t profilerStart(FitScreen *s) {
    ScreenProfiler *pr = &s->profiler;
    if (pr->open) return 0;
    FitRun *run = &s->report->run;
    int32_t n = run->columnCount, r = s->responseCount;
    pr->curValue = MEMNewDoublesZero(n, PSTR("curValue"));
    pr->curLevel = (int16_t *)MEMNewClear(n * 2 + 2, PSTR("curLevel"));
    pr->axisMin = MEMNewDoublesZero(n, PSTR("axisMin"));
    pr->axisMax = MEMNewDoublesZero(n, PSTR("axisMax"));
    pr->respMin = MEMNewDoublesZero(r, PSTR("respMin"));
    pr->respMax = MEMNewDoublesZero(r, PSTR("respMax"));
    if (!pr->curValue || !pr->curLevel || !pr->axisMin || !pr->axisMax || !pr->respMin || !pr->respMax) return 1;
    for (int32_t c = 0; c < n; c++) {
        StatVar *v = &run->columns[c];
        pr->curValue[c] = run->model.columnMeans ? run->model.columnMeans[c] : 0;
        if (numIsMissing(pr->curValue[c])) pr->curValue[c] = 0;
        pr->axisMin[c] = v->min, pr->axisMax[c] = v->max;
    }
    for (int32_t j = 0; j < r; j++) {
        StatVar *y = screenResponse(s, j);
        pr->respMin[j] = y->min, pr->respMax[j] = y->max;
    }
    pr->open = 1;
    return 0;
}

static void profilerFree(ScreenProfiler *pr) {
    MEMFree(&pr->curValue), MEMFree(&pr->curLevel), MEMFree(&pr->axisMin), MEMFree(&pr->axisMax);
    MEMFree(&pr->respMin), MEMFree(&pr->respMax);
    pr->open = 0;
}

// Walks the effects giving each its first parameter; p is the offset of
// the first response. 2 after message 6/42 for a categorical response.
static int32_t layoutParameters(FitModelInfo *m, int32_t *p) {
    int32_t offset = 0;
    m->randomCount = 0;
    for (int32_t e = 0; e < m->effectCount; e++) {
        MdlEffect *f = &m->effects[e];
        f->firstParm = offset;
        if (e == m->xEffectCount) *p = offset;
        // Every response, the first included: a categorical one has more
        // than the one parameter slot the accumulation gives each response.
        if (e >= m->xEffectCount && f->columnCount > 0 && f->columns[0]->modelType != 0) {
            alertMessage(screenText(42));
            return 2;
        }
        if (f->attributes & mdlAttrRandom) m->randomCount++;
        offset += f->parmCount;
    }
    m->xParmCount = *p;
    m->loadCount = m->effectCount;
    return 0;
}

static int32_t allocate(FitScreen *s, int32_t p, int32_t r) {
    s->sums = (FitSummary *)MEMNewClear(r * (int32_t)sizeof(FitSummary), PSTR("FitStat"));
    if (!s->sums) return 1;
    for (int32_t j = 0; j < r; j++)
        if (fitEstimatesAlloc(&s->sums[j], p)) return 1;
    s->tests = (FitPartialTests *)MEMNewClear(r * (int32_t)sizeof(FitPartialTests), PSTR("ftTst"));
    s->beta = MEMNewDoublesMissing(p * r, PSTR("beta"));
    if (!s->tests || !s->beta) return 1;
    return fitNew(&s->fit, p, r, p, symIndex(p + r, 0), s->model->table);
}

static double &el(FitRecord *f, int32_t i, int32_t j) { return f->cross[symIndex(i, j)]; }

// Each response's effect tests: the engine tests the first response of a
// record, so each response takes that place in turn (its relations' Y
// entries swapped in) and its tests are moved into its own record.
static int32_t effectTests(FitScreen *s) {
    FitRecord *fit = &s->fit;
    FitModelInfo *m = s->model;
    int32_t nx = fit->nx, ny = fit->ny, result = 0;
    FitSummary saved = fit->summary;
    fit->ny = 1;
    for (int32_t j = 0; j < ny && result == 0; j++) {
        for (int32_t i = 0; i < nx; i++)
            if (fit->singLin[i]) std::swap(fit->singLin[i][nx], fit->singLin[i][nx + j]);
        fit->summary = s->sums[j];
        fit->tests = FitPartialTests{};
        result = fitEffectTests(m, fit, 0, 105);
        s->tests[j] = fit->tests;
        fit->tests = FitPartialTests{};
        s->sums[j] = fit->summary;
        for (int32_t i = 0; i < nx; i++)
            if (fit->singLin[i]) std::swap(fit->singLin[i][nx], fit->singLin[i][nx + j]);
    }
    fit->ny = ny;
    fit->summary = saved;
    return result;
}

static int32_t compute(FitScreen *s) {
    FitReport *rep = s->report;
    FitRun *run = &rep->run;
    FitModelInfo *m = s->model;
    FitRecord *fit = &s->fit;
    int32_t p = fit->nx, r = s->responseCount, result;
    fit->noInt = m->noIntercept;
    for (int32_t e = 0; e < m->xEffectCount; e++) mdlEffectParmNames(&m->effects[e], fit->parmnames, m);
    // Without an intercept only the responses are centred.
    if (mdlCenter(m->noIntercept ? 0 : m->xEffectCount, p + r, m->effects, &fit->center)) return 1;
    sbSetText(PSTR("Crossproducts"));
    if ((result = fitCollectCross(m, run->columnCount, run->columns, fit, run->weights, run->freqs, run->rowCount)))
        return result;
    double sumWgt = el(fit, 0, 0);
    for (int32_t j = 0; j < r; j++) {
        int32_t y = p + j;
        FitSummary *sj = &s->sums[j];
        sj->yMean = sumWgt > 0 ? el(fit, y, 0) / sumWgt + (fit->center ? fit->center[y] : 0) : numMissingValue();
        // A centred response gives its corrected sum of squares at once.
        sj->ssTotal = fit->center && sumWgt > 0 ? el(fit, y, y) - el(fit, y, 0) * el(fit, y, 0) / sumWgt : el(fit, y, y);
    }
    sbSetText(PSTR("Means"));
    if ((result = fitCalcMeans(m, fit))) return result;
    sbSetText(PSTR("Solve for Estimates"));
    if ((result = fitSolve(fit))) return result;
    for (int32_t j = 0; j < r; j++) {
        FitSummary *sj = &s->sums[j];
        if (!fit->center && !fit->noIntEffective && !numIsMissing(sj->yMean))
            sj->ssTotal -= sj->yMean * sj->yMean * fit->sumWgt;
        // A model through the origin that leaves the constant out is tested against the uncorrected total.
        if (fit->center && fit->noIntEffective && !numIsMissing(sj->yMean))
            sj->ssTotal += sj->yMean * sj->yMean * fit->sumWgt;
        fit->yIndex = p + j;
        if ((result = fitSummaries(fit, sj))) return result;
        fitPureError(sj, m->rowList, m->rowListCount, screenResponse(s, j), run->weights, run->freqs);
        for (int32_t i = 0; i < p; i++) s->beta[j * p + i] = sj->est[i];
    }
    fit->yIndex = p;
    return effectTests(s);
}

static int32_t clickHook(DocRecord *doc, WinObject *, Point pt, void *command);

static void buildReport(FitScreen *s) {
    FitReport *rep = s->report;
    FitModelInfo *m = s->model;
    fitEquationText(&s->fit, m, s->mainPage);
    DspNode *side = dspNewHPage(nullptr, nullptr);
    for (int32_t j = 0; j < s->responseCount; j++) {
        DspNode *list = dspNewVList(nullptr, nullptr);
        fitReportTables(&s->sums[j], &s->fit, list, list, 1, 1, 0, 1);
        fitReportEffectTests(&s->tests[j], m, list, 1);
        if (m->surfaceCount > 0) {
            // A mixture fit without intercept eliminates its last factor through the constant's relation.
            const double *constraint = s->fit.noInt && !s->fit.noIntEffective ? s->fit.singLin[0] : nullptr;
            fitResponseSurface(rep, s->sums[j].est, screenResponse(s, j), 0, constraint, list);
        }
        dspAppendChild(side, dspNewReveal(1, 8700, dspNewStrLeaf(screenResponse(s, j)->name), list));
    }
    dspAppendChild(s->mainPage, side);
    rep->root = s->mainPage;
    docSetRoot(&rep->doc, s->mainPage);
}

int32_t fitScreenRun(FitReport *rep) {
    FitRun *run = &rep->run;
    FitModelInfo *m = &run->model;
    int32_t p = 0, r = m->effectCount - m->xEffectCount, result;
    if (r < 1) return 2;
    if ((result = layoutParameters(m, &p))) return result;
    if (m->randomCount > 0 && !alertGoAhead(screenText(40), nullptr)) return 3;
    FitScreen *s = (FitScreen *)MEMNewClear((int32_t)sizeof(FitScreen), PSTR("FitScreen"));
    if (!s) return 1;
    rep->personality = s;
    s->report = rep;
    s->model = m;
    s->responseCount = r;
    s->responseNames = m->effectNames ? m->effectNames + m->xEffectCount : nullptr;
    fitScreenPrefsLoad(s->prefs);
    if (s->prefs[1] != 6) memcpy(s->prefs, screenFactory, sizeof s->prefs);
    if ((result = allocate(s, p, r))) return result;
    s->mainPage = dspNewVPage(dspNewStrLeafTitle(screenText(43)), nullptr);
    result = compute(s);
    MEMCheckAll();
    if (result) return result;
    buildReport(s);
    if (profilerStart(s)) return 1;
    for (int16_t item = 1; item <= 5; item++)
        if (s->prefs[1 + item] & 1) fitProfilingMenu(rep, screenProfMenu, item, 1);
    rep->doc.clickHook = clickHook;
    sbSetText(PSTR(""));
    return 0;
}

int32_t fitScreenClose(FitReport *rep) {
    FitScreen *s = screenOf(rep);
    if (!s) return 0;
    profilerFree(&s->profiler);
    MEMFree(&s->beta);
    if (s->sums) {
        for (int32_t j = 0; j < s->responseCount; j++) fitEstimatesFree(&s->sums[j]), utilCleanupRun(&s->sums[j].cleanup);
        MEMFree(&s->sums);
    }
    if (s->tests) {
        for (int32_t j = 0; j < s->responseCount; j++) fitPartialTestsFree(&s->tests[j]);
        MEMFree(&s->tests);
    }
    fitFree(&s->fit);
    if (s->boxCox) fitBoxCoxFree(s->boxCox);
    fitScreenEffectsFree(s);
    if (s->inter) fitInterPlotsFree(s->inter);
    if (s->cube) fitCubePlotsFree(s->cube);
    utilCleanupRun(&s->cleanup);
    MEMFree(&rep->personality);
    return 0;
}

int32_t fitNotImplemented(void) {
    alertMessage(PSTR("Not implemented yet"));
    return 0;
}

static int32_t runTool(FitReport *rep, int16_t item) {
    switch (item) {
        case 1: return profPredictionOpen(rep);
        case 2: return fitBoxCox(rep);
        case 3: return fitCubePlots(rep);
        case 4: return fitScreenEffects(rep);
        case 5: return fitInterPlots(rep);
        case 6: return profContourOpen(rep);
        default: return 0;
    }
}

int32_t fitProfilingMenu(FitReport *rep, int16_t menu, int16_t item, int16_t mode) {
    FitScreen *s = screenOf(rep);
    if (!s) return 0;
    if (menu == screenSaveMenu) {
        if (item == 1 || item == 2) manovaSaveResidPred(rep, item, s->responseNames, s->beta);
        else if (item == 3) desirGridOutput(s);
        return 0;
    }
    if (menu != screenProfMenu || item < 1 || item > 7) return 0;
    if (item == 7) return fitNotImplemented();
    uint8_t *state = &s->prefs[1 + item];
    int32_t changed = menuToggleItemState(state, (int16_t)(mode & 3));
    int32_t result = 0;
    if (*state & 1) result = runTool(rep, item);
    if (result == 1) alertNoMemory();
    if (changed || result == 0) {
        if (rep->root) docRelayout(&rep->doc, rep->root);
        docInval(&rep->doc);
    }
    return result;
}

static void menuGlue(DocRecord *doc, int16_t menu, int16_t item, int16_t mode, intptr_t) {
    fitProfilingMenu((FitReport *)doc, menu, item, mode);
}

static int32_t clickHook(DocRecord *doc, WinObject *, Point pt, void *command) {
    static MenuHandle tools, save;
    if (!tools) tools = GetMenu(screenProfMenu);
    if (!save) save = GetMenu(screenSaveMenu);
    FitScreen *s = screenOf((FitReport *)doc);
    return docPlatformPopUp(doc, pt, tools, save, 8700, &s->prefs[1], menuGlue, static_cast<DocCommandRecord *>(command));
}
