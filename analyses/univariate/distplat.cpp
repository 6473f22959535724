// The Distribution platform's shell: the entry the launcher calls once per
// By-group, the report record with one column record per Y column, the
// option menu and its Save submenu, the preference record, the row-state
// listener that keeps the histograms' selected parts current, and close.
#include <climits>
#include <cstring>
#include <initializer_list>

#include "analyses/univariate/dist.h"
#include "analyses/univariate/diststem.h"
#include "analyses/univariate/services.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "kit/menu.h"
#include "kit/resource.h"
#include "numeric/colvec.h"
#include "shell/appstate.h"
#include "shell/prefs.h"
#include "shell/scwind.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdlisten.h"

// Turns a table and its chosen roles into a report window and keeps that report in step with the
// data. The start entry makes the document, computes one record per Y column, places the
// successful ones in rows of display nodes and only then begins to listen to the table. A change
// in the data does not rebuild at once: it queues one idle handler, which notes what the user had
// added, frees the tree and the records, computes afresh and applies the additions again. Menu
// choices act on the document's own copy of the preference bytes, where item i lives in byte i +
// 1.
uint8_t distPrefsDefault[distPrefsSize] = {0, 13, 1, 1, 1, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0};
uint8_t distPrefsWorking[distPrefsSize];

void distPrefsLoad(void) {
    prefLoadPlatform(distPrefsWorking, distPrefsDefault, distPrefsSize, distPrefsId);
    // Byte 1 is nonzero in the defaults, so a zero there is taken to mean that the record holds
    // nothing usable, and the whole of it is replaced.
    if (distPrefsWorking[1] == 0) std::memcpy(distPrefsWorking, distPrefsDefault, distPrefsSize);
    // Records stored by earlier versions marked the Save submenu disabled,
    // which left every saved column out of reach.
    distPrefsWorking[distByteSave] &= uint8_t(~4);
}

void distRecomputeAnyGraph(uint8_t *p) {
    p[distByteAnyGraph] = 0;
    // Relies on the graph options having consecutive byte numbers. Only bit 1 of each byte, the
    // option being on, is counted.
    for (int32_t b = distByteHist; b <= distByteQuantilePlot; b++)
        if (p[b] & 1) p[distByteAnyGraph] = 1;
}

static DocRecord *docOf(DistDoc *d) { return &d->doc; }

static void messageOf24001(int16_t k) { alertMessage(dspStrListItem(24001, k)); }

static void closeReport(DistDoc *d) {
    if (d->doc.window) docClose(&d->doc.window->header, 0);
    else docDispose(docOf(d));
}

// Rows of at most 50 column reports; a VPAGE over the rows from the 51st on.
struct Placer {
    DistDoc *doc;
    DspNode *row = nullptr, *page = nullptr;
    int32_t done = 0;
    DspNode *next() {
        // True for the 1st, 51st and 101st column. The first row stands alone; the page is made
        // around it when the second row arrives, so a small report has no page node.
        if (done % 50 == 0) {
            DspNode *r = dspNewHVList(&doc->prefs[distByteHorizontal], 0, nullptr, nullptr);
            if (row) {
                if (!page) page = dspNewVPage(row, nullptr);
                dspAppendChild(page, r);
            }
            row = r;
        }
        done++;
        return row;
    }
    // Null when no column was placed; distRecompute puts a message there instead.
    DspNode *root() const { return page ? page : row; }
};

static void rescaleProc(HistRecord *h) { distHistRescale(h); }

static int32_t computeColumns(DistDoc *d, SmdVar *const *yList, const double *weights, Placer *place, int32_t *lastFail,
                              bool *memFail, bool *missFail) {
    SmdTable *t = d->doc.table;
    for (int32_t i = 0; i < d->nColumns; i++) {
        // Escape ends the loop but keeps the columns already done, so a partial report can still
        // be shown.
        if (hostEscPressed()) break;
        DistColumn *c = &d->columns[i];
        c->doc = d;
        SmdVar *v = yList[i];
        pstrCopyMax(smdVarName(v), c->sv.name, 39);
        c->sv.modelType = int16_t(smdVarModelType(v));
        c->sv.table = t;
        c->sv.column = v;
        bool level = c->sv.modelType == 1 || c->sv.modelType == 2;
        int32_t rc;
        if (level) {
            rc = distComputeNominal(c, t, weights, d->freq);
        } else {
            statVarListen(&c->sv);
            rc = distCompute(c, t, weights, d->freq);
        }
        // A result below 1 is success, 1 means out of memory, and anything higher is counted as a
        // column with no usable values. A place in the row is taken only on success, so failed
        // columns leave no gap.
        if (rc < 1) {
            DspNode *row = place->next();
            if (level) distReportNominal(c, row);
            else distReportCont(c, row);
            continue;
        }
        *lastFail = rc;
        if (rc == 1) *memFail = true;
        else *missFail = true;
        // A failed column is freed here and now; the model type of -1 set below keeps freeColumns
        // and distClose from freeing it a second time.
        if (level) distFreeNominal(c);
        else distFreeCont(c);
        statVarFree(&c->sv);
        c->sv.modelType = -1;  // no report: skipped by options and close
    }
    return place->done;
}

// ---- making the report again after the data changed ------------------------------

template <typename T>
static T *messageRecord(void *data) {
    // The message arrives as a pointer to a pointer. A null one gives a null record, which the
    // caller passes on as an unknown column.
    return data ? *static_cast<T **>(data) : nullptr;
}

static bool usesColumn(DistDoc *d, SmdVar *v) {
    if (!v) return true;  // cells changed, which not said
    // Frequencies and weights enter the figures of every column, so a change in either concerns
    // the whole report.
    if (v == d->freqColumn || v == d->weightColumn) return true;
    for (int32_t i = 0; i < d->nColumns; i++)
        if (d->columns[i].sv.column == v) return true;
    return false;
}

static int32_t tableChanged(intptr_t doc, intptr_t, int32_t code, void *data) {
    DistDoc *d = reinterpret_cast<DistDoc *>(doc);
    // The labels are the codes plus 10: 14 and 20 stand for codes 4 and 10, which name a column
    // and lead to a rebuild only if the report uses it. Codes 7, 8, 9, 12 and 13 rebuild without
    // asking.
    switch (code + 10) {
        case 14: {
            SmdMsgVarRows *m = messageRecord<SmdMsgVarRows>(data);
            if (usesColumn(d, m ? m->var : nullptr)) distRedoLater(d);
            break;
        }
        case 20: {
            SmdMsgVarValue *m = messageRecord<SmdMsgVarValue>(data);
            if (usesColumn(d, m ? m->var : nullptr)) distRedoLater(d);
            break;
        }
        case 17:
        case 18:
        case 19:
        case 22:
        case 23: distRedoLater(d); break;
        default: break;
    }
    return 1;
}

// Rows sorted in place keep their values but not their numbers: the index,
// the row-to-bin array and the outlier rows name old rows, so the report is
// made again. Only owners hear of it. Asked to close, this hold lets go of
// the table and leaves the close to the report's own owner.
static int32_t tableOwner(intptr_t doc, intptr_t, int32_t code, void *) {
    DistDoc *d = reinterpret_cast<DistDoc *>(doc);
    if (code == 4) distRedoLater(d);
    if (code == 3 && d->sorts) {
        smdUnlinkListeners(d->doc.table, d->sorts);
        // Cleared so that distClose does not unlink the same hold again.
        d->sorts = nullptr;
    }
    return 1;
}

static void listenForChanges(DistDoc *d) {
    SmdListenerSpec spec = {};
    spec.entry[0] = {(intptr_t)d, 0, tableOwner, 2};
    spec.entry[1] = {(intptr_t)d, 0, tableChanged, 10};
    // One spec serves both calls, but the two handles are kept apart because they are let go by
    // different calls: changes by smdRemoveListeners, sorts by smdUnlinkListeners.
    d->changes = smdAddListeners(d->doc.table, &spec, 2);
    d->sorts = smdAddListeners(d->doc.table, &spec, 1);
}

static int32_t redoIdle(intptr_t doc, intptr_t) {
    DistDoc *d = reinterpret_cast<DistDoc *>(doc);
    HandlerRec *self = d->pendingRedo;
    // Cleared before the rebuild so that a change arriving meanwhile can queue a new one. The
    // handler's own record is kept in self and removed last, which makes it run once.
    d->pendingRedo = nullptr;
    distRecompute(d);
    appRemoveIdleHandler(self);
    return 0;
}

void distRedoLater(DistDoc *d) {
    // However many changes come in before the next idle moment, they share one handler and so one
    // rebuild.
    if (!d->pendingRedo) d->pendingRedo = appAddIdleHandler((intptr_t)d, 0, redoIdle);
}

// What the user added to a column's report, given again after the rebuild.
struct DistAddedProbs {
    // Number of entries in both names and given, which this record owns until forgetAdded frees
    // them.
    int32_t L;
    bool done;
    unsigned char (*names)[256];
    double *given;
};
struct DistAdded {
    // Lower limit, upper limit, target and sigma, in the order distCapability takes them.
    double cap[4];
    bool capability, normality, stem;
    int32_t nMeans;
    // Each row is an argument list for distTestMean. The eight rows match the most that
    // blocksOldestFirst returns.
    double means[8][3];
    double bandwidth;  // missing unless the slider was moved
    int32_t nProbs;
    DistAddedProbs probs[8];
};

// The newest block of a kind comes first: the last eight, oldest first.
static int32_t blocksOldestFirst(UtilCleanup *list, int32_t key, UtilCleanup **out) {
    UtilCleanup *found[8];
    int32_t n = 0;
    for (UtilCleanup *b = list; b && n < 8; b = b->next)
        if (b->key == key) found[n++] = b;
    // Turned round so that replaying puts the outlines back in their old order. With ten blocks,
    // found holds 10 down to 3 and out receives 3 up to 10.
    for (int32_t k = 0; k < n; k++) out[k] = found[n - 1 - k];
    return n;
}

// A probability test keeps its hypotheses by level name: a rebuild may
// bring levels in or take them out.
static void rememberProbs(DistColumn *c, DistAdded *a) {
    UtilCleanup *found[8];
    int32_t n = blocksOldestFirst(c->blocks, kitFourCC("vxfd"), found);
    for (int32_t k = 0; k < n; k++) {
        const DistProbBlock *b = reinterpret_cast<const DistProbBlock *>(found[k]);
        // The next free slot; nProbs moves on only once the slot is filled, so a test skipped
        // below leaves it for the one after.
        DistAddedProbs *p = &a->probs[a->nProbs];
        // The upper bound keeps L * 256, the size of the name block, within an int32_t.
        if (b->L < 1 || b->L > INT32_MAX / 256) continue;
        p->L = b->L, p->done = b->frozen != 0;
        p->names = (unsigned char(*)[256])MEMNew(b->L * 256, PSTR("probNames"));
        p->given = MEMNewDoubles(b->L, PSTR("probGiven"));
        if (!p->names || !p->given) {
            MEMFree(&p->names);
            MEMFree(&p->given);
            continue;
        }
        for (int32_t l = 0; l < b->L; l++) {
            const unsigned char *name = c->levelNames ? c->levelNames[l] : nullptr;
            if (name) std::memcpy(p->names[l], name, size_t(name[0]) + 1);
            else p->names[l][0] = 0;
            // A frozen test is read from given, one still open from prob, the array that
            // probsAgain writes to.
            p->given[l] = b->frozen ? b->given[l] : b->prob[l];
        }
        a->nProbs++;
    }
}

static void rememberAdded(DistColumn *c, DistAdded *a) {
    *a = DistAdded{};
    // Must run before freeColumns, since everything noted here is read from the column record and
    // its cleanup blocks.
    a->bandwidth = numMissingValue();
    if (c->sv.modelType != 0) {
        rememberProbs(c, a);
        return;
    }
    a->capability = c->capBuilt != 0;
    for (int32_t k = 0; k < 4; k++) a->cap[k] = c->cap[k];
    a->normality = c->normDone != 0;
    a->stem = c->stem != nullptr;
    UtilCleanup *found[8];
    int32_t n = blocksOldestFirst(c->blocks, kitFourCC("vxmt"), found);
    for (int32_t k = 0; k < n; k++) {
        const DistMeanTest &t = reinterpret_cast<const DistMeanBlock *>(found[k])->test;
        double *v = a->means[a->nMeans++];
        // S is missing when the test was run without it, so its presence gives back the flag the
        // user chose.
        v[0] = t.mu0, v[1] = t.sigma, v[2] = numIsMissing(t.S) ? 0 : 1;
    }
    const DistDensity *b = (const DistDensity *)utilCleanupFind(c->blocks, kitFourCC("vxnd"));
    // A bandwidth the user never moved is not kept, so the rebuilt curve uses the one computed
    // from the new data.
    if (b && b->moved) a->bandwidth = b->h;
}

static void forgetAdded(DistAdded *a) {
    for (int32_t k = 0; k < a->nProbs; k++) {
        MEMFree(&a->probs[k].names);
        MEMFree(&a->probs[k].given);
    }
    a->nProbs = 0;
}

static void probsAgain(DistDoc *d, DistColumn *c, const DistAddedProbs *p) {
    // Starts a fresh test and then overwrites its starting values by level name. If the old test
    // had A and B and the column now has B and C, B gets its old value and C keeps what
    // distTestProbs gave it.
    if (distTestProbs(d, c) != 0) return;
    DistProbBlock *b = (DistProbBlock *)utilCleanupFind(c->blocks, kitFourCC("vxfd"));
    if (!b) return;
    for (int32_t l = 0; l < b->L; l++) {
        const unsigned char *name = c->levelNames ? c->levelNames[l] : nullptr;
        for (int32_t k = 0; name && k < p->L; k++)
            if (pstrEqual(name, p->names[k])) {
                b->prob[l] = p->given[k];
                break;
            }
    }
    // Comes last, so the test is finished with the restored values already in place.
    if (p->done) distTestProbsDone(b, 1);
}

static void addAgain(DistDoc *d, DistColumn *c, const DistAdded *a) {
    if (c->sv.modelType != 0) {
        for (int32_t k = 0; k < a->nProbs; k++) probsAgain(d, c, &a->probs[k]);
        return;
    }
    for (int32_t k = 0; k < a->nMeans; k++) distTestMean(d, c, a->means[k]);
    if (a->capability) distCapability(d, c, a->cap);
    if (a->normality) distTestNormality(d, c);
    if (a->stem) stemLeafStart(d, c);
    // The density block is looked up here, not made: distRecompute must have run distDensityAll
    // first for a moved bandwidth to be applied.
    DistDensity *b = (DistDensity *)utilCleanupFind(c->blocks, kitFourCC("vxnd"));
    if (b && !numIsMissing(a->bandwidth)) distDensitySetBandwidth(b, a->bandwidth);
}

static void freeColumns(DistDoc *d) {
    // The tree's leaves point into the column records: it goes first.
    dspDispose(d->doc.root);
    d->doc.root = nullptr;
    for (int32_t i = 0; i < d->nColumns; i++) {
        DistColumn *c = &d->columns[i];
        if (c->rowListener) smdRemoveWindowListener(c->sv.table, c->rowListener);
        c->rowListener = nullptr;
        if (c->sv.modelType < 0) continue;
        // The blocks on the cleanup list go before the column's own data, the same order as in
        // distClose.
        utilCleanupRun(&c->blocks);
        if (c->sv.modelType == 0) distFreeCont(c);
        else distFreeNominal(c);
        statVarFree(&c->sv);
    }
}

void distRecompute(DistDoc *d) {
    int32_t n = d->nColumns;
    if (n < 1 || !d->columns) return;
    SmdVar **yList = (SmdVar **)MEMNewClear(n * (int32_t)sizeof(SmdVar *), PSTR("yList"));
    DistAdded *added = (DistAdded *)MEMNewClear(n * (int32_t)sizeof(DistAdded), PSTR("distAdded"));
    // Both arrays are obtained before anything is freed, so when memory runs out the old report
    // stays as it was.
    if (!yList || !added) {
        MEMFree(&yList);
        MEMFree(&added);
        return;
    }
    for (int32_t i = 0; i < n; i++) {
        // Saved because the records, and the column pointers in them, are zeroed before
        // computeColumns needs the list.
        yList[i] = d->columns[i].sv.column;
        if (d->columns[i].sv.modelType >= 0) rememberAdded(&d->columns[i], &added[i]);
    }
    // The histograms draw selection changes into the port they are made in:
    // a rebuild in idle time, with another window's port current (a Fit
    // Model report, its launch dialog that closes later), makes them in the
    // report's own window.
    GrafPtr savedPort;
    GetPort(&savedPort);
    if (d->doc.window && d->doc.window->header.window) SetPort(d->doc.window->header.window);
    freeColumns(d);
    // Zeroing also resets normDone and capBuilt. Left set, they would make distTestNormality
    // return at once and distCapability skip its outline when the additions are applied again.
    std::memset(d->columns, 0, sizeof(DistColumn) * size_t(n));
    SmdTable *t = d->doc.table;
    // exclusionChanged uses this count as the limit for rows that the rebuilt arrays cover.
    d->rowCount = smdGetRowCount(t);
    MEMFree(&d->freq);
    if (d->freqColumn) vecFreqFromColumn(t, d->freqColumn, &d->freq);
    double *weights = nullptr;
    if (d->weightColumn) vecFromColumn(t, d->weightColumn, &weights);
    Placer place{d};
    int32_t lastFail = 0;
    bool memFail = false, missFail = false;
    computeColumns(d, yList, weights, &place, &lastFail, &memFail, &missFail);
    MEMFree(&weights);
    // The option procedures are called directly and not through distMenuItem, so the stored states
    // stay as the user left them.
    if (d->prefs[distByteQuantilePlot] & 1) distNormalQuantilePlot(d);
    if (d->prefs[distByteUniform] & 1) distUniformScaling(d, 1);
    if (d->prefs[distByteDensity] & 1) distDensityAll(d);
    for (int32_t i = 0; i < n; i++) {
        // Runs after the options above, as a kept bandwidth needs the density curve to exist. The
        // notes are freed for each column, including those that now fail.
        if (d->columns[i].sv.modelType >= 0) addAgain(d, &d->columns[i], &added[i]);
        forgetAdded(&added[i]);
    }
    MEMFree(&yList);
    MEMFree(&added);
    // With no column left the report says why rather than showing nothing.
    DspNode *root = place.root();
    if (!root) root = dspNewBorderRect(5, 5, 5, 5, 0, dspNewStrLeaf(dspStrListItem(24001, 7)));
    docSetRoot(docOf(d), root);
    docInval(docOf(d));
    SetPort(savedPort);
}

int32_t distStart(SmdTable *t, SmdRoles *roles, int32_t *out) {
    sbSetText(PSTR("Distribution Start"));
    // Set to 1 only when a report is shown. A return of 0 alone does not say so, since it also
    // covers an empty Y list and a run stopped by Escape before the first column.
    if (out) *out = 0;
    if (!roles || roles->yCount < 1) return 0;
    dspHistSetRescale(rescaleProc);
    DistDoc *d = reinterpret_cast<DistDoc *>(
        docNew(dspStrListItem(2, 1), (int32_t)sizeof(DistDoc), distClose, t, kitFourCC("vxun")));
    if (!d) return 2;
    utilWatchCursor();
    d->doc.clickHook = distMenuGlue;
    d->nColumns = roles->yCount;
    d->columns = (DistColumn *)MEMNewClear(roles->yCount * (int32_t)sizeof(DistColumn), PSTR("varlist"));
    if (!d->columns) {
        // Zeroed so that closing does not walk an array that was never allocated.
        d->nColumns = 0;
        alertNoMemory();
        messageOf24001(7);
        closeReport(d);
        return 2;
    }
    d->weightColumn = smdGetWeightVar(t);
    d->freqColumn = smdGetFreqVar(t);
    // Held until distClose releases them, because a rebuild reads the weight and frequency columns
    // again.
    smdHoldColumn(&d->held, d->weightColumn);
    smdHoldColumn(&d->held, d->freqColumn);
    smdHoldColumn(&d->held, roles->label ? roles->label : smdGetLabelVar(t));  // its points' labels
    d->rowCount = smdGetRowCount(t);
    if (d->freqColumn) vecFreqFromColumn(t, d->freqColumn, &d->freq);
    double *weights = nullptr;
    if (d->weightColumn) {
        vecFromColumn(t, d->weightColumn, &weights);
        // Stops here: going on with a null vector would give an unweighted report although a
        // weight column is set.
        if (!weights) {
            messageOf24001(1);
            closeReport(d);
            return 1;
        }
    }
    distPrefsLoad();
    // The report works on its own copy, so later menu choices in it do not touch the working
    // preferences.
    std::memcpy(d->prefs, distPrefsWorking, distPrefsSize);
    distRecomputeAnyGraph(d->prefs);
    Placer place{d};
    int32_t lastFail = 0;
    bool memFail = false, missFail = false;
    int32_t done = computeColumns(d, roles->yList, weights, &place, &lastFail, &memFail, &missFail);
    MEMFree(&weights);
    if (done == 0) {
        // With lastFail still 0 no column failed, so the report was stopped by Escape and closes
        // without a message.
        if (lastFail == 1) messageOf24001(1);
        else if (lastFail != 0) messageOf24001(7);
        closeReport(d);
        return lastFail;
    }
    if (memFail) alertMessage(PSTR("Some columns couldn't be done, due to running out of memory."));
    if (missFail) alertMessage(PSTR("Some columns were all missing."));
    // Mode 5 is 4 + 1: distMenuItem passes 5 & 3 = 1 to the state toggle and runs the procedure if
    // the option is on afterwards.
    if (d->prefs[distByteQuantilePlot] & 1) distMenuItem(d, distMenuId, 6, 5);
    if (d->prefs[distByteUniform] & 1) distMenuItem(d, distMenuId, 13, 5);
    if (d->prefs[distByteDensity] & 1) distMenuItem(d, distMenuId, 10, 5);
    docSetRoot(docOf(d), place.root());
    // Listening begins once the report is complete, so the early exits above have no listeners to
    // take off.
    listenForChanges(d);
    docInval(docOf(d));
    docShow(docOf(d), 1);
    docAdjustCursor();
    sbSetText(PSTR("Distribution Done"));
    if (out) *out = 1;
    return 0;
}

static void menuItemGlue(DocRecord *r, int16_t menu, int16_t item, int16_t how, intptr_t) {
    // The cast back holds only while doc is the first member of DistDoc; the listener and close
    // entries depend on the same layout.
    distMenuItem(reinterpret_cast<DistDoc *>(r), menu, item, how);
}

int32_t distMenuGlue(DocRecord *doc, WinObject *, Point pt, void *command) {
    static MenuHandle main, save;
    // Both menus are loaded on first use and then shared by all reports.
    if (!main) main = GetMenu(distMenuId);
    if (!save) save = GetMenu(distSaveMenuId);
    DistDoc *d = reinterpret_cast<DistDoc *>(doc);
    uint8_t states[distPrefsSize - 1];
    distMenuStates(d, states);
    return docPlatformPopUp(doc, pt, main, save, 1000, states, menuItemGlue, static_cast<DocCommandRecord *>(command));
}

// The items that would work on no column of the report are shown disabled
// and unmarked: the mosaic needs a level column, the plots, curves and
// scaling a continuous one, the saved columns either.
void distMenuStates(const DistDoc *d, uint8_t *states) {
    // The copy starts at byte 1, so states[item] is prefs[item + 1]. Disabling works on the copy
    // and leaves the user's choice in the report alone.
    std::memcpy(states, &d->prefs[1], distPrefsSize - 1);
    bool anyCont = false, anyLevel = false, anyNominal = false;
    for (int32_t i = 0; i < d->nColumns; i++) {
        int16_t type = d->columns[i].sv.modelType;
        anyCont |= type == 0, anyLevel |= type == 1 || type == 2, anyNominal |= type == 2;
    }
    auto off = [&](int32_t item, bool usable) {
        // Clears bit 8 and sets bits 4 and 2 while bit 1, the option itself, is kept: a state of 9
        // becomes 7.
        if (!usable) states[item] = uint8_t((states[item] & ~8) | 6);
    };
    off(3, anyLevel);
    for (int32_t item : {4, 5, 6, 9, 10, 13}) off(item, anyCont);
    off(7, anyCont || anyNominal);
}

static bool savable(const DistColumn *c, int16_t item) {
    // Type 0 takes any item; among level columns only type 2 passes, and only for item 1.
    // distMenuStates enables the submenu by the same types.
    return c->sv.modelType == 0 || (item == 1 && c->sv.modelType == 2);
}

static void saveAll(DistDoc *d, int16_t item) {
    if (docRefuseIfLocked(docOf(d))) return;
    int32_t done = 0;
    for (int32_t i = 0; i < d->nColumns; i++) {
        DistColumn *c = &d->columns[i];
        // Counts the columns tried, not those saved, so the message below means that no column
        // qualified and not that a save failed.
        if (savable(c, item)) distSaveColumn(d, c, item), done++;
    }
    if (done == 0 && item >= 1 && item <= 7)
        alertMessage(item == 1 ? PSTR("Level numbers are saved for continuous and nominal columns; this report has none.")
                               : PSTR("These values are saved for continuous columns only; this report has none."));
}

int32_t distMenuItem(DistDoc *d, int16_t menu, int16_t item, int16_t mode) {
    if (menu == distSaveMenuId) {
        saveAll(d, item);
        return 1;
    }
    if (item < 1 || item > 13) return 1;
    if (item == distByteSave - 1) {
        // The Save item stands for the submenu its box button shows: chosen,
        // it opens that menu beside the button.
        if (!(mode & 4) && d->doc.window) {
            int16_t chosenMenu = 0;
            int16_t pick = winBoxButtonPopUp(&d->doc.window->header, nullptr, 1, distSaveMenuId, nullptr, &chosenMenu);
            if (pick > 0) saveAll(d, pick);
        }
        return 1;
    }
    uint8_t *b = &d->prefs[item + 1];
    uint8_t before = *b;
    menuToggleItemState(b, int16_t(mode & 3));
    // Plots and curves are made when switched on; switching them off only changes the byte and
    // redraws. Uniform scaling has work to do both ways, so it is called with either state.
    if (*b & 1) {
        if (item == 6) distNormalQuantilePlot(d);
        if (item == 10) distDensityAll(d);
    }
    if (item == 13) distUniformScaling(d, *b & 1);
    if (*b != before) docInval(docOf(d));
    distRecomputeAnyGraph(d->prefs);
    docAdjustCursor();
    return 1;
}

// A row now excluded that the column used, or now included that it could use.
static bool exclusionChanged(DistColumn *c, const int32_t *rows, const uint16_t *states, int32_t count) {
    if (!c->sv.rowLevel || !states) return false;
    int32_t n = smdGetRowCount(c->sv.table);
    const int32_t *freq = c->doc->freq;
    for (int32_t i = 0; i < count; i++) {
        int32_t r = rows[i];
        // Rows added since the last computation lie beyond rowCount and have no entry in rowLevel
        // or freq, so they must not be looked up.
        if (r < 0 || r >= n || r >= c->doc->rowCount) continue;
        bool excluded = (states[i] & rsExcluded) != 0, used = c->sv.rowLevel[r] >= 0;
        if (excluded && used) return true;
        // Passes on only a row that is included now but was not used. A frequency of zero or less
        // would keep it out anyway, so it is no reason to rebuild.
        if (excluded || used || (freq && freq[r] <= 0)) continue;
        double x;
        unsigned char cell[256];
        if (smdVarType(c->sv.column) != smdNumeric) return true;  // a level column's rows: rebuild
        smdVarValue(c->sv.table, c->sv.column, r, cell);
        // The value is fetched as raw bytes; copying them into a double avoids reading it through
        // a buffer that may not be aligned for one.
        std::memcpy(&x, cell, sizeof x);
        if (!numIsMissing(x)) return true;
    }
    return false;
}

int32_t distHistRowsListener(intptr_t column, const int32_t *rows, const uint16_t *states, int32_t count) {
    DistColumn *c = reinterpret_cast<DistColumn *>(column);
    // A negative count carries no rows: it tells the listener to let go. The pointer is cleared so
    // that closing does not remove it again.
    if (count < 0) {
        if (c->rowListener) smdRemoveWindowListener(c->sv.table, c->rowListener);
        c->rowListener = nullptr;
        return 0;
    }
    // Only the histogram in the current orientation is updated. The selection shows at once, while
    // a change in which rows count waits for the idle rebuild.
    DspNode *leaf = (c->doc->prefs[distByteHorizontal] & 1) ? c->histH : c->histV;
    if (leaf) dspHistRowsChanged(leaf, rows, states, count);
    if (exclusionChanged(c, rows, states, count)) distRedoLater(c->doc);
    return 0;
}

void distClose(DocRecord *doc) {
    DistDoc *d = reinterpret_cast<DistDoc *>(doc);
    // The queued handler holds a pointer to this document, so it has to go before the records are
    // freed.
    if (d->pendingRedo) appRemoveIdleHandler(d->pendingRedo);
    d->pendingRedo = nullptr;
    if (d->changes) smdRemoveListeners(d->doc.table, d->changes);
    d->changes = nullptr;
    if (d->sorts) smdUnlinkListeners(d->doc.table, d->sorts);
    d->sorts = nullptr;
    smdReleaseColumns(&d->held);
    // The tree's leaves point into the column records: it goes first.
    dspDispose(doc->root);
    doc->root = nullptr;
    for (int32_t i = 0; i < d->nColumns; i++) {
        DistColumn *c = &d->columns[i];
        if (c->sv.modelType < 0) continue;
        if (c->rowListener) smdRemoveWindowListener(c->sv.table, c->rowListener);
        c->rowListener = nullptr;
        utilCleanupRun(&c->blocks);
        if (c->sv.modelType == 0) distFreeCont(c);
        else distFreeNominal(c);
        statVarFree(&c->sv);
    }
    MEMFree(&d->columns);
    MEMFree(&d->freq);
    d->nColumns = 0;
}
