// The Distribution platform's shell: the entry the launcher calls once per
// By-group, the report record with one column record per Y column, the
// option menu and its Save submenu, the preference record, the row-state
// listener that keeps the histograms' selected parts current, and close.
#include <cstring>
#include <initializer_list>

#include "analyses/univariate/dist.h"
#include "analyses/univariate/services.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "kit/menu.h"
#include "kit/resource.h"
#include "numeric/colvec.h"
#include "shell/prefs.h"
#include "shell/scwind.h"
#include "table/smdata.h"
#include "table/smdlisten.h"

uint8_t distPrefsDefault[distPrefsSize] = {0, 13, 1, 1, 1, 1, 0, 0, 6, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0};
uint8_t distPrefsWorking[distPrefsSize];

void distRecomputeAnyGraph(uint8_t *p) {
    p[distByteAnyGraph] = 0;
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
    DspNode *root() const { return page ? page : row; }
};

static void rescaleProc(HistRecord *h) { distHistRescale(h); }

static int32_t computeColumns(DistDoc *d, SmdRoles *roles, const double *weights, Placer *place, int32_t *lastFail,
                              bool *memFail, bool *missFail) {
    SmdTable *t = d->doc.table;
    for (int32_t i = 0; i < d->nColumns; i++) {
        if (hostEscPressed()) break;
        DistColumn *c = &d->columns[i];
        c->doc = d;
        SmdVar *v = roles->yList[i];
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
        if (rc < 1) {
            DspNode *row = place->next();
            if (level) distReportNominal(c, row);
            else distReportCont(c, row);
            continue;
        }
        *lastFail = rc;
        if (rc == 1) *memFail = true;
        else *missFail = true;
        if (level) distFreeNominal(c);
        else distFreeCont(c);
        statVarFree(&c->sv);
        c->sv.modelType = -1;  // no report: skipped by options and close
    }
    return place->done;
}

int32_t distStart(SmdTable *t, SmdRoles *roles, int32_t *out) {
    sbSetText(PSTR("Distribution Start"));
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
        d->nColumns = 0;
        alertNoMemory();
        messageOf24001(7);
        closeReport(d);
        return 2;
    }
    d->weightColumn = smdGetWeightVar(t);
    d->freqColumn = smdGetFreqVar(t);
    d->rowCount = smdGetRowCount(t);
    if (d->freqColumn) vecFreqFromColumn(t, d->freqColumn, &d->freq);
    double *weights = nullptr;
    if (d->weightColumn) {
        vecFromColumn(t, d->weightColumn, &weights);
        if (!weights) {
            messageOf24001(1);
            closeReport(d);
            return 1;
        }
    }
    prefLoadPlatform(distPrefsWorking, distPrefsDefault, distPrefsSize, distPrefsId);
    if (distPrefsWorking[1] == 0) std::memcpy(distPrefsWorking, distPrefsDefault, distPrefsSize);
    std::memcpy(d->prefs, distPrefsWorking, distPrefsSize);
    distRecomputeAnyGraph(d->prefs);
    Placer place{d};
    int32_t lastFail = 0;
    bool memFail = false, missFail = false;
    int32_t done = computeColumns(d, roles, weights, &place, &lastFail, &memFail, &missFail);
    MEMFree(&weights);
    if (done == 0) {
        if (lastFail == 1) messageOf24001(1);
        else if (lastFail != 0) messageOf24001(7);
        closeReport(d);
        return lastFail;
    }
    if (memFail) alertMessage(PSTR("Some columns couldn't be done, due to running out of memory."));
    if (missFail) alertMessage(PSTR("Some columns were all missing."));
    if (d->prefs[distByteQuantilePlot] & 1) distMenuItem(d, distMenuId, 6, 5);
    if (d->prefs[distByteUniform] & 1) distMenuItem(d, distMenuId, 13, 5);
    if (d->prefs[distByteDensity] & 1) distMenuItem(d, distMenuId, 10, 5);
    docSetRoot(docOf(d), place.root());
    docInval(docOf(d));
    docShow(docOf(d), 1);
    docAdjustCursor();
    sbSetText(PSTR("Distribution Done"));
    if (out) *out = 1;
    return 0;
}

static void menuItemGlue(DocRecord *r, int16_t menu, int16_t item, int16_t how, intptr_t) {
    distMenuItem(reinterpret_cast<DistDoc *>(r), menu, item, how);
}

int32_t distMenuGlue(DocRecord *doc, WinObject *, Point pt, void *command) {
    static MenuHandle main, save;
    if (!main) main = GetMenu(distMenuId);
    if (!save) save = GetMenu(distSaveMenuId);
    DistDoc *d = reinterpret_cast<DistDoc *>(doc);
    return docPlatformPopUp(doc, pt, main, save, 1000, &d->prefs[1], menuItemGlue,
                            static_cast<DocCommandRecord *>(command));
}

static void saveAll(DistDoc *d, int16_t item) {
    if (docRefuseIfLocked(docOf(d))) return;
    for (int32_t i = 0; i < d->nColumns; i++) {
        DistColumn *c = &d->columns[i];
        if (c->sv.modelType == 0 || (item == 1 && c->sv.modelType == 2)) distSaveColumn(d, c, item);
    }
}

int32_t distMenuItem(DistDoc *d, int16_t menu, int16_t item, int16_t mode) {
    if (menu == distSaveMenuId) {
        saveAll(d, item);
        return 1;
    }
    if (item < 1 || item > 13) return 1;
    uint8_t *b = &d->prefs[item + 1];
    uint8_t before = *b;
    menuToggleItemState(b, int16_t(mode & 3));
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

int32_t distHistRowsListener(intptr_t column, const int32_t *rows, const uint16_t *states, int32_t count) {
    DistColumn *c = reinterpret_cast<DistColumn *>(column);
    if (count < 0) {
        if (c->rowListener) smdRemoveWindowListener(c->sv.table, c->rowListener);
        c->rowListener = nullptr;
        return 0;
    }
    DspNode *leaf = (c->doc->prefs[distByteHorizontal] & 1) ? c->histH : c->histV;
    if (leaf) dspHistRowsChanged(leaf, rows, states, count);
    return 0;
}

void distClose(DocRecord *doc) {
    DistDoc *d = reinterpret_cast<DistDoc *>(doc);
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
