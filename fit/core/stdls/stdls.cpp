// The Standard Least Squares personality: fits the model by least squares
// and builds its report (response title, whole-model tables, effect tests,
// per-effect details with least-squares means, singular dependencies), with
// the option menu's sequential tests and correlation of estimates.
#include <cmath>
#include <cstring>

#include "display/services.h"
#include "fit/core/fitlocal.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "kit/menu.h"
#include "numeric/distcentral.h"
#include "numeric/colvec.h"
#include "numeric/matrix.h"
#include <initializer_list>
#include "shell/prefs.h"

enum : int16_t { stdLsMenu = 21050, stdLsSaveMenu = 21700, stdLsEffectMenu = 31256, stdLsWholeMenu = 31259 };
// Two leading bytes and one state byte for each of the 15 option items make 17.
enum : int32_t { stdLsPrefsId = 206, stdLsPrefsSize = 17 };

// Byte 1 holds the item count, 15, which fitStdLsRun checks; the state of item i is at 1 + i, so
// items 1 to 15 fill bytes 2 to 16. Bit 0 of a state means the option is on.
static const uint8_t stdLsFactory[stdLsPrefsSize] = {0, 15, 1, 0, 1, 4, 1, 1, 1, 0, 4, 0, 0, 0, 0, 0, 0};

static FitRecord *fitOf(FitReport *r) { return (FitRecord *)r->personality; }

// Sequential (type 1) sums of squares: the drops of the residual sum of
// squares as each effect enters in model order.
struct SeqTests {
    // Must stay first, because seqFree receives the address of this link and casts it back to the
    // whole record.
    UtilCleanup link;
    double *ss, *f, *p;
    int32_t *df, *np;
};

static void seqFree(UtilCleanup *rec) {
    // The arrays go before the record, since their pointers are stored in it.
    SeqTests *s = (SeqTests *)rec;
    MEMFree(&s->ss), MEMFree(&s->f), MEMFree(&s->p), MEMFree(&s->df), MEMFree(&s->np);
    MEMFreePtr(rec);
}

static int32_t sequentialTests(FitReport *r) {
    FitRecord *fit = fitOf(r);
    FitModelInfo *m = &r->run.model;
    // The record doubles as the sign that the table was built. Choosing the option again only
    // flips the flag its node watches, and a second table is not added.
    if (utilCleanupFind(fit->cleanup, (int32_t)kitFourCC("vxsq"))) return 0;
    int32_t n = m->xEffectCount - 1;
    if (n < 1) return 0;
    // Put on the fit's clean-up list before its arrays exist, so seqFree is responsible for them
    // from the start.
    SeqTests *s = (SeqTests *)utilCleanupAdd((int32_t)sizeof(SeqTests), (int32_t)kitFourCC("vxsq"), &fit->cleanup, seqFree);
    if (!s) return 1;
    // The doubles start as missing and the counts as zero, so a test that cannot be computed shows
    // as missing instead of as 0.
    s->ss = MEMNewDoublesMissing(n, PSTR("seqSS")), s->f = MEMNewDoublesMissing(n, PSTR("seqF"));
    s->p = MEMNewDoublesMissing(n, PSTR("seqP"));
    s->df = (int32_t *)MEMNewClear(n * 4, PSTR("seqDF")), s->np = (int32_t *)MEMNewClear(n * 4, PSTR("seqNp"));
    if (!s->ss || !s->f || !s->p || !s->df || !s->np) return 1;
    FitSummary *sum = &fit->summary;
    // seqSSE[p] is the residual sum of squares once parameters 0 to p are in, so element 0 is the
    // starting point before the first effect.
    double before = fit->seqSSE[0];
    for (int32_t e = 1; e <= n; e++) {
        MdlEffect *f = &m->effects[e];
        int32_t k = e - 1, last = f->firstParm + f->parmCount - 1;
        s->np[k] = f->parmCount;
        // A parameter marked with the character '0', not the number, adds no degree of freedom; an
        // effect of 3 parameters with one so marked has 2.
        for (int32_t p = f->firstParm; p <= last; p++) s->df[k] += fit->df[p] != '0';
        // An effect without parameters would make last point before its own start, so it keeps the
        // previous value and gets a sum of squares of 0.
        double after = f->parmCount > 0 ? fit->seqSSE[last] : before;
        s->ss[k] = before - after;
        before = after;
        // Without degrees of freedom or a usable error mean square, F and its probability stay
        // missing. Otherwise a drop from 100 to 70 with 2 degrees of freedom and an error mean
        // square of 5 gives 30 / 2 / 5 = 3.
        if (s->df[k] != 0 && !numIsMissing(sum->msError) && sum->msError != 0) {
            s->f[k] = s->ss[k] / s->df[k] / sum->msError;
            double p = probF(s->f[k], s->df[k], sum->dfError);
            // A negative result from probF is no probability, so the missing value is left in
            // place.
            if (p >= 0) s->p[k] = p;
        }
    }
    const unsigned char *const *names = m->effectNames + 1;
    DspNode *tab = dspNewHTab(dspNewStvLeaf(n, names, dspStrListItem(3, 9), 0), nullptr);
    dspAppendChild(tab, dspNewNumvLeaf(n, s->np, 3, -1, dspStrListItem(3, 15), 0));
    dspAppendChild(tab, dspNewNumvLeaf(n, s->df, 3, 0 - 1, dspStrListItem(3, 10), 0));
    dspAppendChild(tab, dspNewNumvLeaf(n, s->ss, 10, 99, dspStrListItem(3, 182), 0));
    dspAppendChild(tab, dspNewNumvLeaf(n, s->f, 8, 4, dspStrListItem(3, 13), 0));
    dspAppendChild(tab, dspNewNumvLeaf(n, s->p, 8, 97, dspStrListItem(3, 14), 0));
    DspNode *o = dspNewReveal(1, 3450, dspNewStrLeaf(dspStrListItem(3, 221)), tab);
    // The node watches the state byte of item 12, so switching the option off hides the table and
    // keeps its numbers for the next time.
    dspAppendChild(r->leftColumn, dspNewIfNode(&r->optionStates[1 + 12], o));
    docRelayout(&r->doc, r->root);
    return 0;
}

static int32_t correlations(FitReport *r) {
    FitRecord *fit = fitOf(r);
    FitSummary *s = &fit->summary;
    // Built once; later choices of the item only show or hide it.
    if (s->corrb) return 0;
    int32_t n = fit->nx;
    // Only the lower triangle is stored, row by row: 6 parameters take 21 elements, and symIndex
    // finds the place of a pair.
    s->corrb = MEMNewDoublesMissing(n * (n + 1) / 2, PSTR("corrb"));
    if (!s->corrb) return 1;
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = 0; j <= i; j++) {
            double di = fit->cross[symIndex(i, i)], dj = fit->cross[symIndex(j, j)];
            // The error variance would cancel from the ratio, so cross is used unscaled: diagonals
            // 4 and 9 with 3 between them give 3 / 6 = 0.5. A parameter whose diagonal is not
            // positive leaves its pairs missing.
            if (di > 0 && dj > 0) s->corrb[symIndex(i, j)] = fit->cross[symIndex(i, j)] / sqrt(di * dj);
        }
    DspNode *mtx = dspNewMtxLeaf(n, n, 115, s->corrb, 6, 4, PSTR("Corr"), fit->parmnames, fit->parmnames, 0);
    DspNode *o = dspNewReveal(1, 3465, dspNewStrLeaf(dspStrListItem(3, 152)), mtx);
    dspAppendChild(r->leftColumn, dspNewIfNode(&r->optionStates[1 + 15], o));
    docRelayout(&r->doc, r->root);
    return 0;
}

// Handles both the menu and the replay of saved options by fitStdLsRun, which passes mode 5. A
// builder returns 1 when memory ran out, and only that value raises the memory alert here.
void fitStdLsOptions(DocRecord *doc, int16_t menu, int16_t item, int16_t mode, intptr_t) {
    FitReport *r = (FitReport *)doc;
    if (menu == stdLsSaveMenu) {
        // Only saving is refused for a locked document; the display options stay available.
        if (docRefuseIfLocked(doc)) return;
        if ((item == 10 ? fitSaveLeveragePairs(r) : fitStdLsSaveItem(r, item)) == 1) alertNoMemory();
        return;
    }
    if (menu != stdLsMenu || item < 1 || item > 15) return;
    if (item == 11) {  // a new custom test each time; the item keeps no check mark
        if (mode == 3 && fitCustomTest(r, nullptr, r->leftColumn) == 1) alertNoMemory();
        return;
    }
    if (item == 13) {
        FitRecord *fit = fitOf(r);
        // The responses are the last columns of the run, so the first is at columnCount - yCount:
        // with 5 columns and 2 responses, index 3.
        FitRun *run = &r->run;
        if (fit && fitInversePrediction(doc, run->columns[run->columnCount - run->yCount].name, &fit->summary.cleanup,
                                        r->leftColumn, fit->nx, fit->parmnames, fit->means, fit->summary.est,
                                        fit->cross, fit->summary.msError, fit->summary.dfError, 0) == 1)
            alertNoMemory();
        return;
    }
    // The state changes before anything is built, and the code below reads the new state.
    if (menuToggleItemState(&r->optionStates[1 + item], mode)) {
        // The plots show or hide under their flags; the report is laid out again.
        if (item <= 3 && r->personality2) docRelayout(doc, r->root);
        docInval(doc);
    }
    // When the option has just been switched off there is nothing to build; its node hides the
    // table by the flag.
    if (!(r->optionStates[1 + item] & 1)) return;
    int32_t result = 0;
    // A null personality2 means the plots have not been built yet. They are made on first demand,
    // unless the model asks for none.
    if (item <= 3 && !r->personality2 && !(r->run.model.flags & mdlOptNoPlots)) result = fitLeveragePlots(r);
    if (item == 12) result = sequentialTests(r);
    else if (item == 15) result = correlations(r);
    else if (item == 14) result = fitStdLsDurbinWatson(r);
    else if (item == 10) result = fitPowerColumns(r);
    if (result == 1) alertNoMemory();
    docInval(doc);
}

static int32_t popupGlue(DocRecord *doc, WinObject *, Point pt, void *command) {
    static MenuHandle main, save;
    if (!main) main = GetMenu(stdLsMenu);
    if (!save) save = GetMenu(stdLsSaveMenu);
    FitReport *r = (FitReport *)doc;
    // Passing the states from element 1 puts the item count at index 0 and item i at index i.
    return docPlatformPopUp(doc, pt, main, save, 3040, &r->optionStates[1], fitStdLsOptions,
                            static_cast<DocCommandRecord *>(command));
}

// The effect pop-up: 1 contrast, 2 profile plot, 3 power details.
static int32_t effectPopup(uintptr_t report, uintptr_t effect, int16_t item, int16_t, int16_t, int32_t) {
    FitReport *r = (FitReport *)report;
    MdlEffect *f = (MdlEffect *)effect;
    FitRecord *fit = fitOf(r);
    int32_t result = 0;
    if (item == 1) result = fitContrast(r, f, nullptr, f->detailNode);
    else if (item == 2) fitEffectProfileCmd(r, f);
    else if (item == 3) {
        // The effect's index comes from its place in the model's array, so the pop-up must be
        // given a pointer into that array and not a copy. The same index finds its tests.
        int32_t e = (int32_t)(f - r->run.model.effects);
        FitSummary *s = &fit->summary;
        // A standard error is passed only for an effect of kind 1 or 2 with a single parameter; 0
        // stands for none.
        double se = f->parmCount == 1 && (f->kind == 1 || f->kind == 2) ? s->se[f->firstParm] : 0;
        double sse = s->ssError, dfe = s->dfError, ms, df;
        // The dialog takes a sum of squares, so the mean square is multiplied back: 4 on 6 degrees
        // of freedom becomes 24. On any other result the model's own error is kept.
        if (fitEmsDenominator(fit, e, &ms, &df) == 0) sse = ms * df, dfe = df;  // random effects: its own denominator
        result = fitPowerDialog(&r->doc, f->detailNode, f->name, fit->tests.partSS[e], fit->tests.partDF[e], sse, dfe,
                                s->dfModel, se, &f->cleanup);
    }
    if (result == 1) alertNoMemory();
    return 1;
}

// Contrast and Profile Plot are for categorical effects: shown disabled
// for the others, which they could not work on.
static int32_t effectMenuCheck(MenuHandle m, uintptr_t, uintptr_t effect, unsigned char *) {
    const MdlEffect *f = (const MdlEffect *)effect;
    // The item is enabled explicitly as well as disabled, because the effects share one menu and
    // it may still carry the state left by another effect.
    if (fitContrastAllowed(f)) EnableItem(m, 1);
    else DisableItem(m, 1);
    if (fitEffectProfileAllowed(f)) EnableItem(m, 2);
    else DisableItem(m, 2);
    return 1;
}

// PRESS: the leverages are computed once, then a bordered line shows it.
static int32_t pressLine(FitReport *r) {
    FitRecord *fit = fitOf(r);
    FitRun *run = &r->run;
    // A non-null h shows that the leverages are already there, so the response need not be read
    // again.
    if (!fit->leverage.h) {
        double *y = nullptr;
        vecFromColumn(run->model.table, run->columns[run->columnCount - run->yCount].column, &y);
        if (!y) return 1;
        int32_t result = fitLeverages(fit, &run->model, run->weights, run->freqs, y);
        // The response is needed only for the computation and is freed before the result is looked
        // at, so a failure does not leak it.
        MEMFree(&y);
        if (result) return result;
    }
    DspNode *line = dspNewHList(dspNewStrLeaf(PSTR("Press ")), dspNewNumLeaf(&fit->leverage.press, 12, 99));
    dspAppendChild(r->wholeModelPage, dspNewBorderRect(5, 5, 5, 5, 31, line));
    docRelayout(&r->doc, r->root);
    docInval(&r->doc);
    return 0;
}

static int32_t wholeModelPopup(uintptr_t report, uintptr_t, int16_t item, int16_t, int16_t, int32_t) {
    FitReport *r = (FitReport *)report;
    if (item == 1) {
        FitRecord *fit = fitOf(r);
        FitSummary *s = &fit->summary;
        // The whole model has no single standard error, so 0 is passed, and its degrees of freedom
        // serve both as the tested and as the model value.
        if (fitPowerDialog(&r->doc, r->wholeModelPage, dspStrListItem(3, 241), s->ssModel, s->dfModel, s->ssError,
                           s->dfError, s->dfModel, 0, &fit->cleanup) == 1)
            alertNoMemory();
        return 1;
    }
    if (item != 2) return 1;
    if (pressLine(r) == 1) alertNoMemory();
    return 1;
}

int32_t fitStdLsWholeModelItem(FitReport *r, int16_t item) { return wholeModelPopup((uintptr_t)r, 0, item, 0, 0, 0); }

// Makes the empty frame: the title in the left column and the whole-model page at the head of the
// details. It needs only the run's columns, so it can come before the fit; the later steps append
// to the nodes it stores in r.
static void skeleton(FitReport *r) {
    FitRun *run = &r->run;
    DspNode *title = dspNewHList(dspNewStrLeafTitle(dspStrListItem(3, 104)),
                                 dspNewStrLeafTitle(run->columns[run->columnCount - run->yCount].name));
    r->leftColumn = dspNewVList(title, nullptr);
    r->wholeModelPage = dspNewVPage(nullptr, nullptr);
    DspNode *pop = dspNewPopupLeafStd(stdLsWholeMenu, nullptr, (uintptr_t)r, stdLsWholeMenu, wholeModelPopup);
    r->effectDetails = dspNewHPage(dspNewReveal(1, 0, dspNewStrLeaf(dspStrListItem(3, 105)),
                                                dspNewVList(r->wholeModelPage, pop)),
                                   nullptr);
    r->root = dspNewHPage(r->leftColumn, r->effectDetails);
}

static void effectOutlines(FitReport *r) {
    FitModelInfo *m = &r->run.model;
    for (int32_t e = 1; e < m->xEffectCount; e++) {
        MdlEffect *f = &m->effects[e];
        // Starts as an empty page above the pop-up, for the tests, means and contrasts that are
        // added later. The report functions skip effects whose page is null, so this must run
        // before them.
        f->detailNode = dspNewVPage(nullptr, nullptr);
        DspNode *pop = dspNewPopupLeaf(stdLsEffectMenu, nullptr, (uintptr_t)r, (uintptr_t)f, effectPopup, effectMenuCheck);
        dspAppendChild(r->effectDetails,
                       dspNewReveal(1, 0, dspNewStrLeaf(f->name), dspNewVList(f->detailNode, pop)));
    }
}

int32_t fitStdLsRun(FitReport *r) {
    uint8_t prefs[stdLsPrefsSize];
    fitStdLsPrefsLoad(prefs);
    // Saved preferences whose item count is not 15 do not match this layout and are replaced as a
    // whole by the factory states.
    if (prefs[1] != 15) memcpy(prefs, stdLsFactory, sizeof prefs);
    memcpy(r->optionStates, prefs, sizeof prefs);
    FitRecord *fit = (FitRecord *)MEMNewClear((int32_t)sizeof(FitRecord), PSTR("fit"));
    if (!fit) return 1;
    // Stored before the fit is computed, so fitStdLsClose can find and free the record when a
    // later step fails.
    r->personality = fit;
    skeleton(r);
    int32_t result = fitStdLsCompute(&r->run, fit);
    if (result) return result;
    effectOutlines(r);
    sbSetText(PSTR("define report"));
    FitModelInfo *m = &r->run.model;
    fitReportTables(&fit->summary, fit, r->leftColumn, r->wholeModelPage, 1, 1, 0, 0);
    fitEquationText(fit, m, r->leftColumn);
    int32_t random = m->randomCount > 0 ? fitStdLsRandomEffects(r) : 0;
    if (random == 1) return 1;
    // A result of 3 from the random effects leaves out the usual effect tests; 1 is lack of memory
    // and has already returned.
    if (random != 3) fitReportEffectTestsAll(&fit->tests, m, r->leftColumn);
    fitReportLsMeans(fit, m);
    if (m->surfaceCount > 0) {
        // The relation in row 0 is passed only for a model without intercept whose noIntEffective
        // is not set, as when mixture components add up to 1; otherwise null.
        const double *mixture = fit->noInt && !fit->noIntEffective ? fit->singLin[0] : nullptr;
        FitRun *run = &r->run;
        fitResponseSurface(r, fit->summary.est, &run->columns[run->columnCount - run->yCount], 0, mixture, r->leftColumn);
    }
    r->doc.clickHook = popupGlue;
    // Replays the saved options that add a table of their own. Items 11 and 13 are missing because
    // they act once per request, and the plots are handled below.
    for (int16_t item : {10, 12, 14, 15})
        if (r->optionStates[1 + item] & 1) fitStdLsOptions(&r->doc, stdLsMenu, item, 5, 0);
    if (m->flags & mdlOptNoPlots)
        for (int32_t item = 1; item <= 3; item++) r->optionStates[1 + item] &= (uint8_t)~1;
    // Pressing Escape skips the plots but not the report; while personality2 is null, switching on
    // one of items 1 to 3 can still build them.
    if (!(m->flags & mdlOptNoPlots) && !hostEscPressed()) fitLeveragePlots(r);
    return 0;
}

int32_t fitStdLsClose(FitReport *r) {
    FitRecord *fit = fitOf(r);
    fitLeveragePlotsFree(r);
    if (fit) {
        // Both calls work on the contents of the record, so the record's own memory is released
        // after them. The pointer is null when the run failed before allocating it.
        fitFree(fit);
        fitLeverageDataFree(&r->run.model, fit);
        MEMFree(&r->personality);
    }
    MEMFree(&r->personality2);
    return 0;
}
