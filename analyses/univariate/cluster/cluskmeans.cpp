// The k-means report: a control panel (four options, Go, Step, a spare
// button, a new count, the status line) above the cluster summary, means
// and standard deviations, which read the working arrays in place and so
// show each pass on redraw. The option menu colours or marks the rows by
// cluster and saves the cluster and distance columns.
#include <cstring>

#include "analyses/univariate/cluster/clust.h"
#include "analyses/univariate/services.h"
#include "display/services.h"
#include "foundation/alerts.h"
#include "foundation/launchdlg.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "kit/menu.h"
#include "shell/scwind.h"
#include "table/rowstate.h"
#include "table/services.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdlisten.h"

static KMeansReport *kmOf(DocRecord *r) { return reinterpret_cast<KMeansReport *>(r); }

// The count asked for: 0 when cancelled or not a whole number of clusters.
static int32_t askCount(int16_t promptItem, const unsigned char *fallback, int32_t current) {
    Str255 def;
    numFormatLongTrim(def, current, 5);
    const unsigned char *prompt = promptItem ? clusText(promptItem) : fallback;
    double v = dlgAskNumber(prompt, def);
    if (numIsMissing(v) || v < 1 || v > (double)INT32_MAX) return 0;
    return (int32_t)v;
}

// The launch rows deleted so far, as a digest: Undo that puts them back
// gives the digest they were built with again.
static uint64_t goneDigest(const KMeansReport *r) {
    uint64_t h = 14695981039346656037ull;
    for (int32_t row = 0; r->rowMap && row < r->n; row++)
        if (smdRowMapCurrent(r->rowMap, row) < 0) h = (h ^ (uint64_t)row) * 1099511628211ull;
    return h;
}

static int32_t build(KMeansReport *r) {
    int32_t rc = clusKMeansAlloc(r);
    if (!rc) rc = clusKMeansScale(r);
    if (!rc) rc = clusKMeansSeed(r);
    if (!rc) rc = clusKMeansReport(r);
    r->goneAtBuild = goneDigest(r);
    r->cellsChanged = 0;
    return rc;
}

static DspNode *panel(KMeansReport *r) {
    DspNode *boxes = dspNewBorderRect(2, 4, 0, 1, 0, dspNewCheckLeaf(-4, r->options, clusText(22)));
    uint32_t id = r->doc.serial;
    DspNode *buttons = dspNewHList(dspNewButLeaf(clusText(27), 1, id, clusKMeansButton),
                                   dspNewButLeaf(clusText(28), 2, id, clusKMeansButton));
    dspAppendChild(buttons, dspNewButLeaf(clusText(29), 3, id, clusKMeansButton));
    dspAppendChild(buttons, dspNewButLeaf(clusText(30), 4, id, clusKMeansButton));
    r->statusLeaf = dspNewStrLeaf(r->status);
    dspAppendChild(buttons, r->statusLeaf);
    DspNode *list = dspNewVList(boxes, dspNewBorderRect(5, 5, 5, 5, 0, buttons));
    return dspNewReveal(1, 5555, dspNewStrLeafTitle(clusText(32)), list);
}

// True when a table row in first .. end-1 is one of the launch rows.
static bool anyLaunchRow(KMeansReport *r, int32_t first, int32_t end) {
    if (!r->rowMap) return true;
    for (int32_t row = first; row < end; row++)
        if (smdRowMapLaunch(r->rowMap, row) >= 0) return true;
    return false;
}

// A column's messages: its deletion or change of kind is refused; a
// launch row's cells changing mark the seeds as made from other values
// (rows added since take no part).
static int32_t columnMessage(intptr_t column, intptr_t report, int32_t code, void *data) {
    KMeansReport *r = reinterpret_cast<KMeansReport *>(report);
    if (code + 10 == 14) {
        const SmdMsgVarRows *m = data ? *static_cast<SmdMsgVarRows **>(data) : nullptr;
        if (!m || anyLaunchRow(r, m->first, m->end)) r->cellsChanged = 1;
        return 1;
    }
    if (code + 10 == 20) {
        const SmdMsgVarValue *m = data ? *static_cast<SmdMsgVarValue **>(data) : nullptr;
        if (!m || m->value < 0 || anyLaunchRow(r, m->value, m->value + 1)) r->cellsChanged = 1;
        return 1;
    }
    return smdVarInUseListener(column, report, code, data);
}

// Every pass reads the columns again: while the report is open they can
// be neither deleted nor changed.
static bool listenInUse(KMeansReport *r) {
    r->inUse = (HandlerRec **)MEMNewClear((r->p + 2) * (int32_t)sizeof(HandlerRec *), PSTR("inUse"));
    if (!r->inUse) return false;
    SmdVar *cols[2] = {r->freq, r->weight};
    for (int32_t j = 0; j < r->p + 2; j++) {
        SmdVar *v = j < r->p ? r->vList[j] : cols[j - r->p];
        if (v && !(r->inUse[j] = smdVarAddListener(v, intptr_t(r), columnMessage))) return false;
    }
    return true;
}

static void dropInUse(KMeansReport *r) {
    SmdVar *cols[2] = {r->freq, r->weight};
    for (int32_t j = 0; r->inUse && j < r->p + 2; j++) {
        SmdVar *v = j < r->p ? r->vList[j] : cols[j - r->p];
        if (v && r->inUse[j]) smdVarRemoveListener(v, r->inUse[j]);
    }
    MEMFree(&r->inUse);
}

int32_t clusKMeansStart(SmdTable *t, SmdRoles *roles, int32_t *out, uint8_t *options) {
    if (out) *out = 0;
    int32_t n = smdGetRowCount(t);
    int32_t k = options[clusByteCountHigh] * 256 + options[clusByteCountLow];
    if (k < 2 || k > n) {
        k = askCount(0, PSTR("Specify Number of Clusters"), k);
        if (k < 1 || k > n) return 2;
    }
    DocRecord *d = docNew(clusText(1), (int32_t)sizeof(KMeansReport), clusKMeansClose, t, kitFourCC("vxcl"));
    if (!d) return 1;
    KMeansReport *r = kmOf(d);
    if (!roles || roles->yCount < 1) {
        if (d->window) docClose(&d->window->header, 0);
        else docDispose(d);
        return 1;
    }
    if (roles->label) smdVarSetRole(t, roles->label, smdRoleLabel);
    smdHoldColumn(&r->held, roles->label);
    utilWatchCursor();
    int32_t rc = 0;
    r->vList = (SmdVar **)MEMNewArray(roles->yCount, (int32_t)sizeof(SmdVar *), PSTR("vList"));
    if (!r->vList) rc = 1;
    else {
        std::memcpy(r->vList, roles->yList, sizeof(SmdVar *) * (size_t)roles->yCount);
        r->freq = roles->freq;
        r->weight = roles->weight;
        r->p = roles->yCount;
        r->k = r->kAsked = k;
        r->options[clusOptStandardise] = options[clusByteStandardise] ? 1 : 0;
        r->options[clusOptColour] = 1;
        r->n = n;
        r->rowMap = smdRowMapNew(t, n);
        r->root = r->rowMap && listenInUse(r) ? dspNewVPage(nullptr, nullptr) : nullptr;
        if (!r->root) rc = 1;
        else {
            dspAppendChild(r->root, panel(r));
            rc = build(r);
        }
    }
    if (rc == 0) {
        r->flag = 0;
        d->clickHook = clusKMeansMenuGlue;
        docSetRoot(d, r->root);
        sbSetText(PSTR("K-Means Done"));
        docInval(d);
        docShow(d, 50);
        docAdjustCursor();
        if (out) *out = 1;
        return 0;
    }
    if (rc == 1) clusCommonMessage(1);
    else if (rc != 3) clusCommonMessage(7);
    if (!d->root && r->root) dspDispose(r->root);
    r->root = nullptr;
    if (d->window) docClose(&d->window->header, 0);
    else docDispose(d);
    return rc;
}

// Everything again from the allocation on, with k clusters.
static void rebuild(KMeansReport *r, int32_t k) {
    clusKMeansRemoveReport(r);
    clusKMeansFreeArrays(r);
    r->k = r->kAsked = k;
    if (build(r) == 0) {
        docInval(&r->doc);
        r->iterations = 0;
        r->movement = 0;
    } else {
        // The panel stays without a result; Go, Step and the menu wait for
        // a count that works.
        clusKMeansRemoveReport(r);
        clusKMeansFreeArrays(r);
        docInval(&r->doc);
    }
}

static void newCount(KMeansReport *r) {
    int32_t k = askCount(33, nullptr, r->k);
    if (k == r->k || k < 1 || k > r->usable) return;
    rebuild(r, k);
}

// Seeds and scales made from rows since deleted, or from cells since
// changed, would let those rows and values take part in the passes: the
// first pass after such a change starts again on the launch rows left, as
// they are now, as a fresh report on them starts. False when the rows
// cannot be followed (after the message): no pass then.
static bool restartIfChanged(KMeansReport *r) {
    if (r->rowMap && !smdRowMapCheck(r->rowMap)) return false;
    if (r->cellsChanged || goneDigest(r) != r->goneAtBuild) rebuild(r, r->kAsked);
    return true;
}

int32_t clusKMeansButton(uintptr_t serial, int32_t code) {
    DocRecord *d = nullptr;
    if (docFindSerial(serial, kitFourCC("vxcl"), nullptr, &d) != 0 || !d || d->closeProc != clusKMeansClose) return 0;
    KMeansReport *r = kmOf(d);
    r->status[0] = 0;
    if ((code == 1 || code == 2) && !restartIfChanged(r)) code = 0;
    switch (code) {
        case 1:
            clusKMeansGo(r);
            docInval(d);
            break;
        case 2:
            if (r->clID) {
                r->iterations += 1;
                clusKMeansStep(r);
            }
            docInval(d);
            break;
        case 4: newCount(r); break;
        default: break;
    }
    if (r->statusLeaf) dspInvalNode(r->statusLeaf);
    return 0;
}

// ---- result body -------------------------------------------------------------------

static DspNode *numColumn(int32_t k, const void *values, int16_t width, int16_t decimals, const unsigned char *title,
                          int32_t stride) {
    DspNode *n = dspNewNumvLeaf(k, values, width, decimals, title, 0);
    if (n && stride > 1) dspNumvSetCount(n, -stride);
    return n;
}

static DspNode *byColumn(KMeansReport *r, const double *values) {
    DspNode *tab = dspNewHTab(numColumn(r->k, r->cSeq, 7, -2, clusText(37), 1), nullptr);
    for (int32_t j = 0; j < r->p; j++)
        dspAppendChild(tab, numColumn(r->k, values + j, 10, 99, smdVarName(r->vList[j]), r->p));
    return tab;
}

int32_t clusKMeansReport(KMeansReport *r) {
    int32_t k = r->k;
    DspNode *summary = dspNewHTab(numColumn(k, r->cSeq, 7, -2, clusText(37), 1),
                                  numColumn(k, r->cSumFreq, 6, 0, clusText(38), 1));
    dspAppendChild(summary, numColumn(k, r->cRadius, 10, 99, clusText(39), 1));
    dspAppendChild(summary, numColumn(k, r->prior, 10, 99, clusText(40), 1));
    DspNode *head = dspNewBorderRect(5, 5, 5, 5, 0,
                                     dspNewHList(dspNewStrLeaf(clusText(36)), dspNewNumLeaf(&r->iterations, 4, 0)));
    DspNode *first = dspNewReveal(1, 5600, dspNewStrLeafTitle(clusText(41)), dspNewVList(head, summary));
    DspNode *means = dspNewReveal(1, 5650, dspNewStrLeafTitle(clusText(42)), byColumn(r, r->cMean));
    DspNode *sds = dspNewReveal(1, 5650, dspNewStrLeafTitle(clusText(43)), byColumn(r, r->cStd));
    r->body = dspNewVPage(first, means);
    if (!r->body) return 1;
    dspAppendChild(r->body, sds);
    dspAppendChild(r->root, r->body);
    return 0;
}

void clusKMeansRemoveReport(KMeansReport *r) {
    if (r->body && r->root) dspRemoveChild(r->root, r->body);
    r->body = nullptr;
}

// ---- option menu ----------------------------------------------------------------------

static void menuItemGlue(DocRecord *d, int16_t menu, int16_t item, int16_t how, intptr_t) {
    clusKMeansMenuItem(d, menu, item, how);
}

int32_t clusKMeansMenuGlue(DocRecord *report, WinObject *, Point pt, void *command) {
    MenuHandle main = GetMenu(clusMenuId), save = GetMenu(clusSaveMenuId);
    return docPlatformPopUp(report, pt, main, save, 5500, nullptr, menuItemGlue,
                            static_cast<DocCommandRecord *>(command));
}

static int32_t paint(KMeansReport *r, bool colour) {
    SmdTable *t = r->doc.table;
    int32_t n = r->n;
    RowStateCollect *batch = rowStateCollectNew(t, n > 0 ? n : 1);
    if (!batch) return 2;
    const uint16_t *s = smdGetRowStates(t);
    for (int32_t row = 0; row < n && s; row++) {
        int32_t q = r->clID[row], now = smdRowMapCurrent(r->rowMap, row);
        if (q < 1 || now < 0) continue;  // 0 before the first pass, -1 unassigned: no cluster
        uint16_t w = s[now];
        w = colour ? (uint16_t)((w & ~rsColor) | ((((q - 1) % 12) + 3) << 8))
                   : (uint16_t)((w & ~rsMarker) | (((q - 1) % 8) << 4));
        if (w != s[now] && !rowStateCollectAdd(batch, now, w)) break;
    }
    rowStateCollectEnd(batch);
    return 1;
}

// Each row gets the values of the launch row it is; rows added since get
// missing.
static int32_t save(KMeansReport *r) {
    SmdTable *t = r->doc.table;
    if (!smdRowMapCheck(r->rowMap)) return 1;
    SmdVar *ids = smdVarNew(t, clusText(2), 8, smdNumeric, 2, 0);
    SmdVar *dist = smdVarNew(t, clusText(13), 8, smdNumeric, 0, 0);
    if (!ids || !dist) {
        if (ids) smdVarDispose(ids);
        if (dist) smdVarDispose(dist);
        return 0;
    }
    if (smdAddVar(t, ids, -1) < 0) {
        smdVarDispose(ids);
        smdVarDispose(dist);
        return 0;
    }
    if (smdAddVar(t, dist, -1) < 0) {
        smdVarDispose(dist);
        return 0;
    }
    int32_t n = r->n > 0 ? r->n : 1;
    double *q = MEMNewDoublesMissing(n, PSTR("clusters")), *e = MEMNewDoublesMissing(n, PSTR("distances"));
    if (q && e) {
        for (int32_t row = 0; row < r->n; row++)
            if (r->clID[row] >= 1) q[row] = (double)r->clID[row], e[row] = r->dist[row];
        smdRowMapPutDoubles(r->rowMap, ids, q);
        smdRowMapPutDoubles(r->rowMap, dist, e);
    }
    MEMFreeList(&q, &e, nullptr);
    return 1;
}

int32_t clusKMeansMenuItem(DocRecord *report, int16_t menu, int16_t item, int16_t) {
    KMeansReport *r = kmOf(report);
    // After a failed change of count there is nothing to colour or save.
    if (!r->clID || !r->dist) return 1;
    utilWatchCursor();
    int32_t rc = 1;
    if (menu == clusMenuId && (item == 1 || item == 2)) rc = paint(r, item == 1);
    else if (menu == clusSaveMenuId && item == 1) rc = save(r);
    docAdjustCursor();
    return rc;
}

void clusKMeansClose(DocRecord *report) {
    KMeansReport *r = kmOf(report);
    dropInUse(r);
    smdReleaseColumns(&r->held);
    MEMFree(&r->vList);
    smdRowMapFree(r->rowMap);
    r->rowMap = nullptr;
    clusKMeansFreeArrays(r);
}
