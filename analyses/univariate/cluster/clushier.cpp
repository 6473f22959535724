// The Cluster platform's launch dialog and the hierarchical report: the
// dialog fills the five-byte launch record and the roles; the start makes
// the report, runs the engine and lays out the join history, the
// dendrogram beside the labels and the join distances; the option menu
// colours or marks the clusters at the cut and saves them as a column.
#include <cstring>

#include "analyses/univariate/cluster/clust.h"
#include "analyses/univariate/services.h"
#include "display/services.h"
#include "foundation/alerts.h"
#include "foundation/launchdlg.h"
#include "foundation/lists.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "kit/event.h"
#include "kit/menu.h"
#include "kit/quickdraw.h"
#include "kit/resource.h"
#include "kit/window.h"
#include "shell/menus.h"
#include "shell/scwind.h"
#include "table/rowstate.h"
#include "table/services.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdlisten.h"
#include "table/svdview.h"

// Looks the text up in the Cluster string list; clusCommonMessage below uses list 1 instead, so
// the same number means a different string in each.
const unsigned char *clusText(int16_t k) { return dspStrListItem(clusStrList, k); }
void clusCommonMessage(int16_t k) { alertMessage(dspStrListItem(1, k)); }

// ---- launch dialog -------------------------------------------------------------

enum : int16_t {
    kSourceList = 6,
    kYList = 7,
    kLabelList = 8,
    kRemove = 9,
    kAddY = 10,
    kStandardise = 13,
    kHierarchical = 14,
    kKMeans = 15,
    kMethodLabel = 16,
    kMethodBox = 17,
    kCountField = 19,
    kPicture = 20,
};

static MenuHandle gMethodMenu;
// The 1-based item of the method menu, also stored as the method byte of the launch record. It is
// file-wide because drawMethodBox gets only the dialog and the item number.
static int16_t gMethod = 3;

static void drawMethodBox(DialogPtr d, int16_t item) {
    Rect r;
    dlgGetItemRect(d, item, &r);
    if (gMethodMenu) dlgDrawPopup(&r, gMethodMenu, gMethod);
}

static void drawPicture(DialogPtr d, int16_t item) {
    Rect r;
    dlgGetItemRect(d, item, &r);
    PicHandle pic = (PicHandle)GetResource(kitFourCC("PICT"), clusPictureId);
    if (pic) DrawPicture(pic, &r);
}

// Moves the check mark by setting or clearing all five items. Both callers first test that
// gMethodMenu was loaded.
static void checkMethod(int16_t chosen) {
    for (int16_t i = 1; i <= 5; i++) CheckItem(gMethodMenu, i, i == chosen);
}

// Keeps the two radio buttons exclusive by setting both from the one chosen, then moves the focus:
// to the source list for hierarchical, to the count field for k-means.
static void chooseKind(DialogPtr d, DlgState *st, int16_t radio) {
    dlgSetValue(d, kHierarchical, radio == kHierarchical);
    dlgSetValue(d, kKMeans, radio == kKMeans);
    dlgFocusItem(d, st, radio == kHierarchical ? kSourceList : kCountField);
}

// Collects the columns of list k through the source list, list 0. The array handed back in out is
// the caller's to free; readRoles takes a negative count as failure.
static int32_t readList(DlgListGroup *g, int32_t k, SmdVar ***out) {
    void *a = nullptr;
    int32_t n = svListGetStack(g->lists[0].list, g->lists[k].list, g->lists[k].rowMap, &a, (int16_t)sizeof(SmdVar *));
    *out = (SmdVar **)a;
    return n;
}

// Fills the roles from list 1 (Y) and list 2 (label). On failure both arrays are freed and roles
// is left untouched; on success roles takes over the Y array, while the label array is freed once
// its single entry is copied out.
static Boolean readRoles(DlgListGroup *g, SmdRoles *roles) {
    SmdVar **y = nullptr, **label = nullptr;
    int32_t ny = readList(g, 1, &y);
    int32_t nl = readList(g, 2, &label);
    if (ny < 0 || nl < 0) {
        MEMFree(&y);
        MEMFree(&label);
        return 0;
    }
    roles->yList = y;
    roles->yCount = ny;
    roles->label = nl > 0 && label ? label[0] : nullptr;
    MEMFree(&label);
    return 1;
}

// Runs the dialog until item 1 (accept) or item 2 (cancel) comes back, and writes options and
// roles only on accept. The result is 1 only when the roles were read as well.
int32_t clusLaunchDialog(SmdTable *t, SmdRoles *roles, uint8_t *options) {
    // Old lists go first, because readRoles overwrites yList without freeing what was there.
    smdRolesFreeLists(roles);
    DlgListEntry lists[3] = {};
    lists[1].maxRows = -1;
    lists[1].minRows = 1;
    lists[1].roleMask = 4;
    lists[2].maxRows = 1;
    lists[2].roleMask = 32;
    DlgState st = {};
    DlgListGroup g = {};
    DlgItemKey keys[3];
    int16_t tab[6] = {0};
    DlgTextItems text[4] = {1, kCountField, 31, 0};
    st.helpItem = 3;
    st.textItems = text;
    st.helpTopic = 5499;
    st.tabOrder = tab;
    st.listGroup = &g;
    st.keyCount = 3;
    st.keyTable = keys;
    st.flags = 1;
    g.removeItem = kRemove;
    g.firstListItem = kSourceList;
    g.firstAddItem = kAddY;
    g.listCount = 3;
    g.lists = lists;
    dlgFillItemTable(keys, 3, kRemove, '0');
    DialogPtr d = dlgLaunchOpen(t, &st, clusDialogId, 0);
    if (!d) return 0;
    dlgSetText(d, 5, smdGetNameC(t));
    gMethodMenu = menuInsertById(clusMethodMenuId);
    // Each opening starts again from method 3; the choice made last time is not kept.
    gMethod = 3;
    if (gMethodMenu) checkMethod(gMethod);
    dlgSetItemProc(d, kMethodBox, drawMethodBox);
    dlgSetItemProc(d, kPicture, drawPicture);
    dlgSetValue(d, kStandardise, 1);
    st.flags = 0;
    Boolean ok = dlgStateShow(d, &st, svListRowCount(lists[1].list) < 1);
    // The table size picks the starting kind: 249 rows start as hierarchical, 250 as k-means. The
    // user can still switch.
    chooseKind(d, &st, smdGetRowCount(t) >= 250 ? kKMeans : kHierarchical);
    int16_t item = 0;
    while (ok) {
        item = dlgStateStep(d, &st);
        if (item == 1 || item == 2) break;
        switch (item) {
            case kStandardise: dlgToggleCheck(d, kStandardise); break;
            case kHierarchical:
            case kKMeans: chooseKind(d, &st, item); break;
            case kMethodLabel:
            case kMethodBox: {
                int16_t chosen = gMethod;
                Point where = {0, 0};
                // The menu opens once the click is done, the same from the
                // label as from the box.
                while (StillDown()) {
                }
                // The pick counts only if it differs from the current method and lies in 1 to 5,
                // so gMethod always fits the menu and the method byte. A new method also selects
                // hierarchical, as k-means makes no use of it.
                if (gMethodMenu && dlgPopupSelect(where, gMethodMenu, &chosen, d, kMethodBox) && chosen != gMethod &&
                    chosen >= 1 && chosen <= 5) {
                    gMethod = chosen;
                    checkMethod(chosen);
                    Rect box;
                    dlgGetItemRect(d, kMethodBox, &box);
                    InvalRect(&box);
                    chooseKind(d, &st, kHierarchical);
                }
                break;
            }
            case kCountField:
                // Working in the count field implies k-means. The test skips chooseKind when
                // k-means is already on, so the focus is not set again at each event in the field.
                if (!dlgGetValue(d, kKMeans)) chooseKind(d, &st, kKMeans);
                break;
            default: break;
        }
    }
    // If the dialog could not be shown, the loop never ran and ok is already false; otherwise only
    // item 1 counts as acceptance.
    ok = ok && item == 1;
    if (ok) {
        int32_t count = 0;
        // A count that cannot be read is stored as 0.
        if (!dlgGetLong(d, kCountField, &count)) count = 0;
        options[clusByteMethod] = (uint8_t)gMethod;
        options[clusByteStandardise] = dlgGetValue(d, kStandardise) ? 1 : 0;
        options[clusByteKind] = dlgGetValue(d, kKMeans) ? 2 : 1;
        // The count is split over two bytes, low one first: 300 is stored as 44 and 1, since 1 *
        // 256 + 44 = 300.
        options[clusByteCountLow] = (uint8_t)((uint32_t)count % 256);
        options[clusByteCountHigh] = (uint8_t)((uint32_t)count / 256 % 256);
        // The roles are read from the dialog's lists, so this has to come before dlgLaunchClose.
        ok = readRoles(&g, roles);
    }
    dlgLaunchClose(d, &st);
    return ok ? 1 : 0;
}

// ---- hierarchical report --------------------------------------------------------

static ClusHierReport *hierOf(DocRecord *r) { return reinterpret_cast<ClusHierReport *>(r); }

// A document that has a window is closed through it; one without is disposed of directly.
static void closeWindow(DocRecord *d) {
    if (d->window) docClose(&d->window->header, 0);
    else docDispose(d);
}

// Makes the document, lets clusHierEngine compute and compose under h->root, and shows the window
// only when that returns 0. On failure everything made so far is torn down and the code returned:
// 1 for an error, 2 for a refused or unusable launch, 3 for a cancel. Where given, out becomes 1
// only on success.
int32_t clusHierStart(SmdTable *t, SmdRoles *roles, int32_t *out, uint8_t *options) {
    if (out) *out = 0;
    DocRecord *d = docNew(clusText(1), (int32_t)sizeof(ClusHierReport), clusHierClose, t, kitFourCC("vxcl"));
    if (!d) return 1;
    if (!roles || roles->yCount < 1) {
        closeWindow(d);
        return 1;
    }
    ClusHierReport *h = hierOf(d);
    h->root = dspNewVPage(nullptr, nullptr);
    if (roles->label) smdVarSetRole(t, roles->label, smdRoleLabel);
    // The hold on the label column lasts as long as the report; clusHierClose releases it.
    smdHoldColumn(&h->held, roles->label);
    int32_t method = options[clusByteMethod];
    // The launch record is plain bytes, so a method outside 1 to 5 falls back to Ward. The
    // report's heading relies on this range, as it picks its text by method + 3.
    if (method < 1 || method > 5) method = clusWard;
    // The engine stores its Clust in h->clust before doing anything else that can fail, so
    // clusHierClose can free a half-built one. Without a root the engine is not run and the code
    // is 1.
    int32_t rc = h->root ? clusHierEngine(d, roles->yList, roles->yCount, method, options[clusByteStandardise],
                                          h->root, &h->clust)
                         : 1;
    if (rc == 0) {
        h->flag = 0;
        d->clickHook = clusHierMenuGlue;
        docSetRoot(d, h->root);
        sbSetText(PSTR("Cluster Done"));
        docInval(d);
        docShow(d, 1);
        docAdjustCursor();
        if (out) *out = 1;
        return 0;
    }
    // Code 3, the user's own cancel, closes the report without a message.
    if (rc == 1) clusCommonMessage(1);
    else if (rc == 2) clusCommonMessage(7);
    // The document gets the root only on success, through docSetRoot. Until then it belongs to
    // this function, which must dispose of it here.
    if (!d->root && h->root) dspDispose(h->root);
    h->root = nullptr;
    closeWindow(d);
    docAdjustCursor();
    return rc;
}

// One row per join made. The first column is the number of clusters left after the join, so five
// points give 4, 3, 2, 1. The leaves are given the Clust's own arrays, the same ones clusHierFree
// releases.
static DspNode *historyTable(Clust *c) {
    int32_t rows = c->joins;
    DspNode *tab = dspNewHTab(nullptr, nullptr);
    if (!tab) return nullptr;
    dspAppendChild(tab, dspNewNumvLeaf(rows, c->numb, 5, -2, clusText(12), 0));
    dspAppendChild(tab, dspNewNumvLeaf(rows, c->stepD, 12, 99, clusText(13), 0));
    dspAppendChild(tab, dspNewStvLeaf(0, nullptr, PSTR("   "), 0));
    dspAppendChild(tab, dspNewStvLeaf(rows, c->kLab, clusText(14), 0));
    dspAppendChild(tab, dspNewStvLeaf(rows, c->lLab, clusText(15), 0));
    return tab;
}

static DspNode *distancePlot(Clust *c) {
    double top = 0;
    for (int32_t s = 0; s < c->joins; s++)
        if (c->stepD[s] > top) top = c->stepD[s];
    // When all points coincide every join distance is 0; a top of 1 keeps the vertical axis from
    // having no width.
    if (!(top > 0)) top = 1;
    axisInit(&c->xRange);
    axisScaleFromRange(&c->xRange, 0, c->m);
    // Sets the axis to run exactly from 0 to m, whatever range the scaling chose; the vertical
    // axis is treated likewise below.
    c->xRange.orig = 0, c->xRange.width = c->m;
    axisInit(&c->yRange);
    axisScaleFromRange(&c->yRange, 0, top);
    c->yRange.orig = 0, c->yRange.width = top;
    // Three pixels a point, held between 256 and 30000 so that it fits 16 bits: 50 points give
    // 256, 200 give 600, 12000 give 30000.
    int16_t w = (int16_t)(3 * c->m > 256 ? (3 * c->m > 30000 ? 30000 : 3 * c->m) : 256);
    DspNode *line = dspNewLineLeaf(c->joins, c->dnum, c->stepD, &c->xRange, &c->yRange, 2053);
    DspNode *frame = dspNewGFrame(Point{54, w}, 5540, line, nullptr);
    return dspNewBorderRect(0, 0, 0, 0, 15, frame);
}

static int32_t brushTableRow(int32_t launchRow, void *clust) {
    return clusTableRow(static_cast<Clust *>(clust), launchRow);
}

// Called at the end of clusHierEngine, since it needs the join history, the labels, labelWidth and
// lineHeight to be ready.
int32_t clusHierComposeReport(Clust *c, DspNode *root) {
    DspNode *list = dspNewVList(nullptr, nullptr);
    if (!list) return 1;
    dspAppendChild(list, dspNewHList(dspNewStrLeaf(clusText(3)), dspNewStrLeaf(clusText((int16_t)(c->method + 3)))));
    dspAppendChild(list, dspNewReveal(0, 5510, dspNewStrLeafTitle(clusText(11)), historyTable(c)));
    DspNode *right = dspNewVPage(clusNewTreeLeaf(c), distancePlot(c));
    DspNode *pair = dspNewHTab(clusNewLabelLeaf(c), right);
    DspNode *body = dspNewBorderRect(5, 5, 5, 5, 0, dspNewPicSet(dspNewBorderRect(7, 5, 3, 5, 143, pair)));
    dspAppendChild(list, dspNewReveal(1, 5520, dspNewStrLeafTitle(clusText(16)), body));
    dspAppendChild(root, list);
    // Checked after the list was hung under root, which clusHierStart disposes of when this
    // returns 1. No listener has been added yet at this point.
    if (!c->treeLeaf || !c->labelLeaf) return 1;
    docInval(c->report);
    c->listener = smdAddWindowListener(c->table, (intptr_t)c, clusRowStateListener);
    brushInit(&c->brush, c->labelLeaf, c->table, c->n, (int16_t)(c->labelWidth + 11), (int16_t)(c->lineHeight - 1),
              brushFullWidth, clusLabelsBrushHit, c);
    // The brush is set up with the launch row count, and this callback turns a launch row into the
    // table's current row, which may have moved since.
    brushSetRowMap(&c->brush, brushTableRow);
    // Integer division: 23 points give 23 - 4 = 19, and fewer than five give m itself.
    c->cut = c->m - c->m / 5;
    return 0;
}

// ---- option menu -------------------------------------------------------------------

static void menuItemGlue(DocRecord *r, int16_t menu, int16_t item, int16_t how, intptr_t) {
    clusHierMenuItem(r, menu, item, how);
}

int32_t clusHierMenuGlue(DocRecord *report, WinObject *, Point pt, void *command) {
    MenuHandle main = GetMenu(clusMenuId), save = GetMenu(clusSaveMenuId);
    Clust *c = hierOf(report)->clust;
    if (main && c) {
        // The check marks are set anew from this report's flags at each opening, because the same
        // menu serves whichever report was clicked.
        CheckItem(main, 1, c->colourFlag != 0);
        CheckItem(main, 2, c->markerFlag != 0);
    }
    return docPlatformPopUp(report, pt, main, save, 5500, nullptr, menuItemGlue,
                            static_cast<DocCommandRecord *>(command));
}

// Each row gets the cluster of the launch row it is; rows added since get
// missing.
static void saveClusters(Clust *c) {
    SmdTable *t = c->table;
    // Nothing is added to the table unless the row map passes its check.
    if (!smdRowMapCheck(c->rowMap)) return;
    SmdVar *v = smdVarNew(t, clusText(2), 8, smdNumeric, 2, 0);
    if (!v) return;
    if (smdAddVar(t, v, -1) < 0) {
        smdVarDispose(v);
        return;
    }
    clusHierNumberClusters(c);
    // Starts all missing, so launch rows that were excluded or had a missing Y, whose dTR is -1,
    // stay missing. The other rows go from launch row to point through dTR, then to the cluster
    // number that clusHierNumberClusters put in score.
    double *x = MEMNewDoublesMissing(c->n > 0 ? c->n : 1, PSTR("clusters"));
    if (x) {
        for (int32_t r = 0; r < c->n; r++)
            if (c->dTR[r] >= 0) x[r] = (double)c->score[c->dTR[r]];
        smdRowMapPutDoubles(c->rowMap, v, x);
    }
    MEMFree(&x);
}

int32_t clusHierMenuItem(DocRecord *report, int16_t menu, int16_t item, int16_t flags) {
    Clust *c = hierOf(report)->clust;
    if (!c) return 1;
    utilWatchCursor();
    if (menu == clusSaveMenuId) {
        if (item == 1) saveClusters(c);
    } else if (menu == clusMenuId && (item == 1 || item == 2)) {
        uint8_t &flag = item == 1 ? c->colourFlag : c->markerFlag;
        uint8_t before = flag;
        // The low two bits of flags say how to change the option: 1 turns it on, 2 turns it off,
        // anything else toggles it.
        switch (flags & 3) {
            case 1: flag = 1; break;
            case 2: flag = 0; break;
            default: flag = !flag; break;
        }
        MenuHandle main = GetMenu(clusMenuId);
        if (main) CheckItem(main, item, flag != 0);
        // Rows are painted only when the option goes from off to on. Turning it off leaves the row
        // states as they are, and turning it on twice does not paint again.
        if (flag && !before) {
            RowStateCollect *batch = rowStateCollectNew(c->table, c->m);
            clusHierPaintRows(c, item == 1, item == 2, batch);
            rowStateCollectFree(batch);
        }
    }
    docAdjustCursor();
    return 1;
}

// Given to docNew as the close routine, so it must cope with a report whose engine failed early or
// never ran. The Clust goes first, taking its listeners with it, and then the held label column is
// released.
void clusHierClose(DocRecord *report) {
    sbSetText(PSTR("Cluster CLOSE document"));
    ClusHierReport *h = hierOf(report);
    if (h->clust) clusHierFree(h->clust);
    h->clust = nullptr;
    smdReleaseColumns(&h->held);
}
