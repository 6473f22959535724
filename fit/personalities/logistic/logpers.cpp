// The nominal and ordinal logistic personalities of Fit Model: each runs
// its engine and tests on the prepared run, builds the report page and
// answers its option and save menus.
#include <cstring>

#include "display/services.h"
#include "fit/personalities/logistic/logistic.h"
#include "foundation/alerts.h"
#include "foundation/dialogs.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/tbutil.h"
#include "numeric/colvec.h"
#include "kit/dialog.h"
#include "kit/memory.h"
#include "kit/menu.h"
#include "kit/quickdraw.h"
#include "shell/docs.h"
#include "shell/prefs.h"

// Takes a prepared run to an interactive report for a nominal or an ordinal logistic response. A
// run function numbers the parameters, allocates the personality record, calls setup and compute
// in the engine, then tests, and hangs the tables on one page. The click hook it leaves on the
// document opens the pop-up menus, whose choices come back through the menu functions. Those work
// on the same record, reached through r->personality, and add results to r->root, so both must be
// set first. The close functions release the record. Result codes are shared: 0 is success, 1 is
// lack of memory, and 2 is a refusal with a message of its own.
enum : int16_t { nomOptionsMenu = 8882, logSaveMenu = 8883, ordOptionsMenu = 6861, ordSaveMenuNumeric = 6862 };
enum : int16_t { nomPrefsId = 205, nomPrefsSize = 5 };

// Byte 0 is a flag, byte 1 must hold 3, and bytes 2 to 4 carry the on bit of menu items 1 to 3, so
// item i lives at index 1 + i. The same layout is copied into the options of each nominal fit.
static uint8_t nomPrefsDefault[nomPrefsSize] = {0, 3, 0, 0, 0};
static uint8_t nomPrefsWorking[nomPrefsSize];

// Adapter that lets the engine load rows without knowing the model type: the context it hands back
// is the FitModelInfo passed at setup.
static int32_t fitLoad(void *context, double *x, int32_t row) { return svFitLoad((FitModelInfo *)context, x, row); }

// The response sits in the effect slot right after the X effects, so index xEffectCount is valid
// here although loops over the X effects stop before it.
static StatVar *responseOf(FitModelInfo *m) { return m->effects[m->xEffectCount].columns[0]; }

// The outcome of a save: a message for each failure, so that none passes
// as done.
static void saveOutcome(int32_t result, bool values) {
    if (result == 1) alertNoMemory();
    else if (result == 2)
        alertMessage(values ? PSTR("Predicted values are saved only for a numeric response.")
                            : PSTR("Probability formulas are saved for at most 50 response levels."));
}

static DspNode *titleLine(FitModelInfo *m) {
    return dspNewHList(dspNewStrLeafTitle(dspStrListItem(3, 104)), dspNewStrLeafTitle(responseOf(m)->name));
}

// Only a document that already has a root is laid out again; the redraw is requested either way.
static void relayout(FitReport *r) {
    if (r->doc.root) docRelayout(&r->doc, r->root);
    docInval(&r->doc);
}

// ---- nominal ---------------------------------------------------------------

// The settings inverse prediction starts from, in the fit's means: 1 for
// the intercept, 0 for categorical effects, and the weighted mean over the
// fitted rows for an effect of one continuous column. The logistic fit
// fills no column means of its own, so they are found here.
int32_t nomInvPredSettings(FITN *f, FitModelInfo *m) {
    // Results go into f->fit.means, indexed by parameter. Returns 1 when that array is absent or
    // the work vectors cannot be had, otherwise 0. The menu calls this only for two response
    // levels, where the (k - 1) * p parameters are just one block of p, so a single design row
    // lines up with the whole array.
    int32_t n = f->fit.nx;
    double *s = f->fit.means;
    if (!s) return 1;
    // Zero is the starting value for each parameter, and effects that match neither case further
    // down simply keep it.
    for (int32_t i = 0; i < n; i++) s[i] = 0;
    double *x = MEMNewDoublesZero(n + 1, PSTR("ipx"));
    double *sum = MEMNewDoublesZero(n + 1, PSTR("ipsum"));
    if (!x || !sum) {
        MEMFreeList(&x, &sum, nullptr);
        return 1;
    }
    // Weighted mean by running sums. With x values 2 and 5 and weights 1 and 3, sum is 2 + 15 = 17
    // and total is 4, which gives 4.25.
    double total = 0;
    for (int32_t at = 0; at < f->rowListCount; at++) {
        // Row list entries count from 1 and may be negative; the sign is dropped here, so both 7
        // and -7 lead to row 6.
        int32_t e = f->rowList[at], row = (e < 0 ? -e : e) - 1;
        double w = f->weights ? f->weights[row] : 1.0;
        // The weight is tested before the frequency is multiplied in, so a missing, zero or
        // negative weight drops the row whatever its frequency.
        if (numIsMissing(w) || !(w > 0)) continue;
        w *= f->freqs ? f->freqs[row] : 1;
        int32_t level = f->rowLevels[row];
        // The row must also have a positive combined weight, a level within range and a design row
        // that loads; otherwise neither sum nor total changes, which keeps the two in step.
        if (!(w > 0) || level < 0 || level >= f->levelCount || f->loadRow(f->loadContext, x, row) <= 0) continue;
        for (int32_t i = 0; i < f->xCount; i++) sum[i] += w * x[i];
        total += w;
    }
    for (int32_t e = 0; e < m->xEffectCount; e++) {
        MdlEffect *ef = &m->effects[e];
        // An effect without parameters, such as the intercept of a no-intercept model, shares its
        // firstParm with the next effect, so writing there would overwrite that effect's setting.
        if (ef->parmCount < 1 || ef->firstParm >= n) continue;
        if (ef->kind == 0) s[ef->firstParm] = 1;
        else if (ef->columnCount == 1 && ef->columns[0]->modelType == 0 && ef->parmCount == 1)
            s[ef->firstParm] = total > 0 ? sum[ef->firstParm] / total : numMissingValue();
    }
    MEMFreeList(&x, &sum, nullptr);
    return 0;
}

static void nomMenuHandler(DocRecord *doc, int16_t menu, int16_t item, int16_t how, intptr_t) {
    nomFitMenu((FitReport *)doc, menu, item, how);
}

// The menus are loaded once and shared by all nominal reports, while the item states come from
// this report's own options, starting at byte 1. The personality must exist by the time a click
// arrives.
static int32_t nomFitPopUp(DocRecord *doc, WinObject *, Point pt, void *command) {
    static MenuHandle options, save;
    if (!options) options = GetMenu(nomOptionsMenu);
    if (!save) save = GetMenu(logSaveMenu);
    FITN *f = (FITN *)((FitReport *)doc)->personality;
    return docPlatformPopUp(doc, pt, options, save, 4000, &f->options[1], nomMenuHandler,
                            static_cast<DocCommandRecord *>(command));
}

// Items 1 to 3 toggle an option and compute its result the first time it is turned on. Item 4 is
// an action and has no state. Also called by nomFitRun to restore saved options, so it must work
// before the click hook is installed.
int32_t nomFitMenu(FitReport *r, int16_t menu, int16_t item, int16_t mode) {
    FITN *f = (FITN *)r->personality;
    FitModelInfo *m = &r->run.model;
    if (!f) return 1;
    if (menu == logSaveMenu) {
        if (item == 1 && !docRefuseIfLocked(&r->doc)) {
            utilWatchCursor();
            saveOutcome(nomSaveFormulas(m, f), false);
        }
        return 1;
    }
    if (menu != nomOptionsMenu || item < 1 || item > 4) return 1;
    if (item == 4) {
        // Inverse prediction is limited to two response levels, since nomInvPredSettings fills one
        // block of parameters only.
        if (f->levelCount > 2) {
            alertMessage(dspStrListItem(logLabelList, 74));
            return 2;
        }
        // The settings must be filled before the dialog reads f->fit.means. The short circuit
        // skips the dialog if that fails, and either failure ends in the same single alert.
        if (nomInvPredSettings(f, m) == 1 ||
            fitInversePrediction(&r->doc, dspStrListItem(logLabelList, 248), &f->fit.summary.cleanup, r->root,
                                 f->fit.nx, f->fit.parmnames, f->fit.means, f->fit.summary.est, f->fit.cross, 1.0,
                                 (double)f->fit.summary.dfError, 1) == 1)
            alertNoMemory();
        relayout(r);
        return 1;
    }
    // Item i uses byte 1 + i, and bit 0 read afterwards tells whether the option is now on.
    menuToggleItemState(&f->options[1 + item], mode);
    int32_t result = 0;
    if (f->options[1 + item] & 1) {
        // A non-null partSS marks the likelihood ratio tests as already done. They are computed
        // and their table appended once; later toggles reach the table through the If node, which
        // watches options[2].
        if (item == 1 && !f->lrTests.partSS) {
            utilWatchCursor();
            result = logisticLRTests(m, f, 0);
            if (result == 0) {
                DspNode *slot = nullptr;
                DspNode *t = nomEffectTestsTable(&f->lrTests, m, &slot, 1);
                if (t) dspAppendChild(r->root, dspNewIfNode(&f->options[2], t));
            }
        } else if (item == 2 && !f->lower) {
            result = logisticAskLimits(m, f, 0);
        } else if (item == 3 && !f->OddsR) {
            result = nomOddsRatios(f, r->run.rowCount);
        }
    }
    if (result == 1) alertNoMemory();
    relayout(r);
    return 1;
}

// The order matters: parameter numbering fixes the sizes that setup uses, setup must come before
// the names are written, and the tests need the computed estimates. A nonzero result ends the run
// at once.
int32_t nomFitRun(FitReport *r) {
    FitRun *run = &r->run;
    FitModelInfo *m = &run->model;
    int32_t p = 0;
    // Gives each effect its range of parameters. Effects of 1, 1 and 2 parameters start at 0, 1
    // and 2 with p = 4; without an intercept the first is emptied, the starts are 0, 0 and 1, and
    // p = 3.
    for (int32_t e = 0; e < m->xEffectCount; e++) {
        MdlEffect *ef = &m->effects[e];
        if (m->noIntercept && ef->kind == 0) ef->cellCount = ef->parmCount = 0;
        ef->firstParm = p;
        p += ef->parmCount;
    }
    StatVar *y = responseOf(m);
    int32_t k = y->levelCount;
    if (k <= 1) {
        alertMessageIndString(logLabelList, logStrNoLevels);
        return 2;
    }
    // Each response level but the last has its own block of p parameters: 3 levels and p = 4 make
    // 8.
    m->xParmCount = (k - 1) * p;
    m->loadCount = m->xEffectCount;
    FITN *f = (FITN *)MEMNewClear((int32_t)sizeof(FITN), PSTR("FITN"));
    if (!f) return 1;
    // Attached before setup and compute, so that nomFitClose can find and release the record even
    // if one of them fails.
    r->personality = f;
    f->xCount = p;
    f->levelCount = k;
    prefLoadPlatform(nomPrefsWorking, nomPrefsDefault, nomPrefsSize, nomPrefsId);
    // A loaded record whose byte 1 is not 3 does not fit this layout and is replaced whole by the
    // built-in one.
    if (nomPrefsWorking[1] != 3) memcpy(nomPrefsWorking, nomPrefsDefault, nomPrefsSize);
    memcpy(f->options, nomPrefsWorking, nomPrefsSize);
    int32_t result = nomFitSetup(f, m->table, run->weights, run->freqs, m, y->rowLevel, fitLoad, m->rowList,
                                 m->rowListCount);
    if (result) return result;
    for (int32_t e = 0; e < m->xEffectCount; e++) mdlEffectParmNames(&m->effects[e], f->fit.parmnames, m);
    // Repeats the first block's names for the other levels. With 3 levels and p = 4, names 0 to 3
    // are copied to 4 to 7; with 2 levels nothing is copied.
    for (int32_t j = 1; j < k - 1; j++)
        for (int32_t c = 0; c < p; c++) f->fit.parmnames[j * p + c] = f->fit.parmnames[c];
    if ((result = nomFitCompute(f, run->rowCount)) != 0) return result;
    if ((result = nomWaldTests(m, f)) != 0) return result;
    logisticLackOfFit(f, m->rowList, m->rowListCount, y, run->weights, run->freqs);
    DspNode *page = dspNewVPage(titleLine(m), nullptr);
    if (DspNode *h = nomIterHistNode(f->history)) dspAppendChild(page, h);
    logisticWholeModelTables(f, page);
    DspNode *slot = nullptr;
    if (DspNode *t = nomEffectTestsTable(&f->fit.tests, m, &slot, 0)) dspAppendChild(page, t);
    r->root = page;
    // Replays the saved options through the menu code. Each byte is cleared first so that the
    // toggle starts from off and the result gets computed. This has to follow the assignment of
    // r->root, to which nomFitMenu appends. Item 4 opens a dialog and is left out.
    for (int16_t item = 1; item <= 3; item++)
        if (f->options[1 + item] & 1) {
            f->options[1 + item] = 0;
            nomFitMenu(r, nomOptionsMenu, item, 5);
        }
    r->doc.clickHook = nomFitPopUp;
    MEMCheckAll();
    return 0;
}

// The preference dialog: boxes 4-6 stand for options 1-3; 3 resets them
// to the built-in states (all off). A record equal to the built-in one is
// removed from the preferences file rather than stored.
static void nomPrefsBoxes(DialogPtr d, const uint8_t *from) {
    for (int16_t k = 0; k < 3; k++) dlgSetValue(d, (int16_t)(4 + k), from[2 + k] & 1);
}

// Item 1 accepts, item 2 leaves without storing. The return value is 0 in all cases, even if the
// dialog or the handle cannot be made.
int32_t nomPrefsDialog(void) {
    prefLoadPlatform(nomPrefsWorking, nomPrefsDefault, nomPrefsSize, nomPrefsId);
    if (nomPrefsWorking[1] != 3) memcpy(nomPrefsWorking, nomPrefsDefault, nomPrefsSize);
    GrafPtr saved;
    GetPort(&saved);
    DialogPtr d = dlgGetNew(nomPrefsId, nullptr, 0);
    if (!d) return 0;
    nomPrefsBoxes(d, nomPrefsWorking);
    InitCursor();
    ShowWindow(d);
    int16_t hit = 1;
    // The loop is bounded at 200 hits, so it ends even if neither button is ever reported.
    for (int32_t n = 0; n < 200; n++) {
        ModalDialog(dlgGetFilterProc(), &hit);
        if (hit == 1 || hit == 2) break;
        if (hit == 3) nomPrefsBoxes(d, nomPrefsDefault);
        else if (hit >= 4 && hit <= 6) dlgToggleCheck(d, hit);
        hit = 1;  // the hits used up end as with OK
    }
    bool differs = false;
    if (hit == 1)
        for (int16_t k = 0; k < 3; k++) {
            uint8_t &b = nomPrefsWorking[2 + k];
            // Replaces bit 0 only and keeps the other bits: 4 with a checked box becomes 5. The
            // comparison that follows looks at bit 0 alone, so other bits never count as a
            // difference.
            b = (uint8_t)((b & ~1) | (dlgGetValue(d, (int16_t)(4 + k)) ? 1 : 0));
            if ((b ^ nomPrefsDefault[2 + k]) & 1) differs = true;
        }
    DisposeDialog(d);
    // The port saved before the dialog was made is restored on both the accepting and the
    // cancelling path.
    SetPort(saved);
    if (hit != 1) return 0;
    ResType type = kitFourCC("QOBA");
    if (!differs) {
        prefPutResource(type, nomPrefsId, nullptr, PSTR(""));
        nomPrefsDefault[0] = 0;
        return 0;
    }
    Handle h = NewHandle(nomPrefsSize);
    if (!h) return 0;
    memcpy(*h, nomPrefsWorking, nomPrefsSize);
    (*h)[0] = 0;  // the stored record never carries the flag
    prefPutResource(type, nomPrefsId, h, PSTR("Fit Model Nominal"));
    // Byte 0 of the built-in record is 1 after a record has been handed over for storing and goes
    // back to 0 when the record is removed.
    nomPrefsDefault[0] = 1;
    return 0;
}

// What the record owns must be released before the record itself, since nomFitFree still reads it.
int32_t nomFitClose(FitReport *r) {
    FITN *f = (FITN *)r->personality;
    if (f) nomFitFree(f);
    MEMFree(&r->personality);
    return 0;
}

// ---- ordinal ---------------------------------------------------------------

static void ordMenuHandler(DocRecord *doc, int16_t menu, int16_t item, int16_t how, intptr_t) {
    ordFitMenu((FitReport *)doc, menu, item, how);
}

// A numeric response gets the save menu that also offers plain values; other responses, or one
// without a column, get the menu shared with the nominal fit.
static int32_t ordFitPopUp(DocRecord *doc, WinObject *, Point pt, void *command) {
    static MenuHandle options, saveNumeric, save;
    if (!options) options = GetMenu(ordOptionsMenu);
    if (!saveNumeric) saveNumeric = GetMenu(ordSaveMenuNumeric);
    if (!save) save = GetMenu(logSaveMenu);
    FitReport *r = (FitReport *)doc;
    FITO *o = (FITO *)r->personality;
    SmdVar *yc = responseOf(&r->run.model)->column;
    MenuHandle second = yc && smdVarType(yc) == smdNumeric ? saveNumeric : save;
    return docPlatformPopUp(doc, pt, options, second, 4000, &o->n.options[1], ordMenuHandler,
                            static_cast<DocCommandRecord *>(command));
}

int32_t ordFitMenu(FitReport *r, int16_t menu, int16_t item, int16_t mode) {
    FITO *o = (FITO *)r->personality;
    if (!o) return 1;
    FITN *f = &o->n;
    FitModelInfo *m = &r->run.model;
    // Item 1 saves formulas from either save menu. Further items exist only for the numeric menu,
    // and their number is passed on because ordSaveValues picks its output by it.
    if (menu == ordSaveMenuNumeric || menu == logSaveMenu) {
        if (docRefuseIfLocked(&r->doc)) return 1;
        utilWatchCursor();
        if (item == 1) saveOutcome(ordSaveFormulas(m, o), false);
        else if (menu == ordSaveMenuNumeric) saveOutcome(ordSaveValues(r, item), true);
        return 1;
    }
    if (menu != ordOptionsMenu || item < 1 || item > 2) return 1;
    menuToggleItemState(&f->options[1 + item], mode);
    int32_t result = 0;
    if (f->options[1 + item] & 1) {
        // As in the nominal menu, a non-null partSS or lower means the result exists, so turning
        // the option on again computes nothing.
        if (item == 1 && !f->lrTests.partSS) {
            utilWatchCursor();
            result = logisticLRTests(m, f, 1);
            DspNode *slot = nullptr;
            if (result == 0)
                if (DspNode *t = nomEffectTestsTable(&f->lrTests, m, &slot, 1)) dspAppendChild(r->root, t);
        } else if (item == 2 && !f->lower) {
            result = logisticAskLimits(m, f, 1);
        }
    }
    if (result == 1) alertNoMemory();
    relayout(r);
    return 1;
}

// The probability plot of a one-column model with its square (X, X*X),
// kept on the last X effect's clean-up list.
struct OrdPlotCleanup {
    // Must stay the first member: the clean-up list hands back a pointer to the head, which
    // ordPlotCleanup casts to the whole record.
    UtilCleanup head;
    LogisticPlot plot;
};

static void ordPlotCleanup(UtilCleanup *rec) {
    OrdPlotCleanup *c = (OrdPlotCleanup *)rec;
    // Dependents of the axis go first, while the plot they refer to still exists; the record
    // holding both is freed last.
    axisRemoveAllDependents(&c->plot.axis);
    pairPlotFree(&c->plot);
    MEMFreePtr(rec);
}

static int32_t ordProbPlot(FitReport *r, FITO *o, DspNode *page) {
    FitRun *run = &r->run;
    FitModelInfo *m = &run->model;
    // Returning 0 here means that the model does not call for a plot, not that something failed.
    // Effect 0 is the intercept, so effects[1] is the plain X term.
    if (run->columnCount != 2 || m->surfaceCount <= 0 || m->xEffectCount < 2 || m->effects[1].columnCount != 1)
        return 0;
    MdlEffect *last = &m->effects[m->xEffectCount - 1];
    // The record is registered before the plot data is filled, so an early return leaves it to the
    // last effect's clean-up instead of losing it.
    OrdPlotCleanup *c = (OrdPlotCleanup *)utilCleanupAdd((int32_t)sizeof(OrdPlotCleanup), (int32_t)kitFourCC("vxfp"),
                                                         &last->cleanup, ordPlotCleanup);
    if (!c) return 1;
    StatVar *x = m->effects[1].columns[0];
    double *values = nullptr;
    vecFromColumn(m->table, x->column, &values);
    if (!values) return 1;
    int32_t rc = logisticPlotData(&o->n, 1, x, values, run->rowCount, responseOf(m)->rowLevel, nullptr, &c->plot);
    // The column copy is needed only to build the plot data and is freed before rc is tested, so
    // both outcomes release it.
    MEMFree(&values);
    if (rc) return rc;
    if (DspNode *plot = logisticPlotNode(&r->doc, responseOf(m), x, &o->n, &c->plot, run->rowCount))
        dspAppendChild(page, plot);
    return 0;
}

int32_t ordFitRun(FitReport *r) {
    FitRun *run = &r->run;
    FitModelInfo *m = &run->model;
    int32_t q = 0;
    // The intercept effect is skipped, because an ordinal fit has k - 1 intercepts, which are
    // counted separately. Here firstParm counts slopes only, from 0.
    for (int32_t e = 1; e < m->xEffectCount; e++) {
        m->effects[e].firstParm = q;
        q += m->effects[e].parmCount;
    }
    if (m->xEffectCount > 0) m->effects[0].firstParm = 0;
    StatVar *y = responseOf(m);
    int32_t k = y->levelCount;
    if (k <= 1) {
        alertMessageIndString(logLabelList, logStrNoLevels);
        return 2;
    }
    // One intercept for each level but the last, plus one shared set of slopes: 4 levels and q = 2
    // give 5 parameters.
    m->xParmCount = k - 1 + q;
    m->loadCount = m->xEffectCount;
    FITO *o = (FITO *)MEMNewClear((int32_t)sizeof(FITO), PSTR("FITO"));
    if (!o) return 1;
    r->personality = o;
    FITN *f = &o->n;
    f->xCount = q;
    f->levelCount = k;
    // Two menu items carry a state. The cleared allocation leaves both off, and no preferences are
    // read for the ordinal fit.
    f->options[1] = 2;
    int32_t result = ordFitSetup(o, m->table, run->weights, run->freqs, m, y->rowLevel, fitLoad, m->rowList,
                                 m->rowListCount);
    if (result) return result;
    unsigned char **names = f->fit.parmnames;
    for (int32_t e = 1; e < m->xEffectCount; e++) mdlEffectParmNames(&m->effects[e], names, m);
    // Moves the slope names up behind the k - 1 intercepts. It must run downward because the
    // ranges can overlap: with k = 3 and q = 5, an upward pass would overwrite names[2] with
    // names[0] before names[2] had been moved to names[4].
    for (int32_t s = q - 1; s >= 0; s--) names[k - 1 + s] = names[s];
    for (int32_t j = 0; j < k - 1; j++) names[j] = fitLabelIntercept;
    if ((result = ordFitCompute(o, run->rowCount)) != 0) return result;
    if ((result = fitEffectTests(m, &f->fit, k - 1, 111)) != 0) return result;
    logisticLackOfFit(f, m->rowList, m->rowListCount, y, run->weights, run->freqs);
    DspNode *page = dspNewVPage(titleLine(m), nullptr);
    // Called while the page holds only the title, so the plot comes above the tables.
    if ((result = ordProbPlot(r, o, page)) != 0) return result;
    sbSetText(PSTR("Define Report"));
    if (DspNode *h = nomIterHistNode(f->history)) dspAppendChild(page, h);
    logisticWholeModelTables(f, page);
    DspNode *slot = nullptr;
    if (DspNode *t = nomEffectTestsTable(&f->fit.tests, m, &slot, 0)) dspAppendChild(page, t);
    r->root = page;
    r->doc.clickHook = ordFitPopUp;
    MEMCheckAll();
    return 0;
}

// The same order as in the nominal close: contents first, then the record, and the pointer is
// reached through the report.
int32_t ordFitClose(FitReport *r) {
    FITO *o = (FITO *)r->personality;
    if (o) ordFitFree(o);
    MEMFree(&r->personality);
    return 0;
}
