// The overlay plot's entry and life: the launch dialog, the record with one
// series record per Y, the X and Y positions of every row on their scales
// (recomputed lazily after the table changed), the listeners, and close.
// A non-numeric X hands the launch to the Chart platform.
#include <cstring>
#include <initializer_list>

#include "display/services.h"
#include "foundation/alerts.h"
#include "foundation/dialogs.h"
#include "foundation/launchdlg.h"
#include "foundation/lists.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "graphs/overlay/plot.h"
#include "graphs/services.h"
#include "host/services.h"
#include "kit/resource.h"
#include "shell/appstate.h"
#include "shell/docs.h"
#include "shell/scwind.h"
#include "shell/winobj.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdlisten.h"
#include "table/smdsubview.h"
#include "tables/services.h"

// Builds the overlay plot from a table and its column roles, then keeps it current while the table
// changes. plotStart makes a PlotRecord, hangs it from the report through PlotDoc, fills its body
// with plotBuild and sets the hooks. From then on the column listener only sets dirty bits, and
// the draw and activate hooks pass through plotRecompute to plotUpdatePositions, which does the
// work those bits call for. An axis must be scaled before positions are computed on it, and
// plotClose must release the listeners before the record they carry is freed.
struct PlotDoc {
    DocRecord doc;
    PlotRecord *plot;
};

// The cast holds because doc is the first member of PlotDoc and plotStart asks docNew for
// sizeof(PlotDoc) bytes; a report made at another size must not be passed here.
PlotRecord *plotOf(DocRecord *report) { return report ? reinterpret_cast<PlotDoc *>(report)->plot : nullptr; }

static bool numeric(SmdVar *v) { return v && smdVarType(v) == smdNumeric; }

// ---- the launch dialog --------------------------------------------------------------

static int32_t readRole(DlgListGroup *g, int32_t k, SmdVar ***out) {
    // List k is 1 for X, 2 for Y and 3 for the label. The caller owns the array left in out and
    // releases it with MEMFree; runDialog takes a negative count as failure.
    void *a = nullptr;
    int32_t n = svListGetStack(g->lists[0].list, g->lists[k].list, g->lists[k].rowMap, &a, (int16_t)sizeof(SmdVar *));
    *out = (SmdVar **)a;
    return n;
}

// A non-numeric X makes a chart: the log scales and X order do not apply.
static void xScalesFollowX(DialogPtr d, DlgListGroup *g) {
    // Reads the X list afresh on each call, because any dialog step may have changed it. An empty
    // list counts as numeric, so the items stay enabled.
    SmdVar **x = nullptr;
    int32_t n = readRole(g, 1, &x);
    bool character = n > 0 && !numeric(x[0]);
    MEMFree(&x);
    if (character) {
        // The values are forced, not remembered: if the character column is removed later, the
        // items are enabled again but stay linear and unchecked.
        dlgSetValue(d, 15, 1);
        dlgSetValue(d, 16, 0);
        dlgSetValue(d, 18, 0);
        dlgSetValue(d, 17, 1);
        dlgSetValue(d, 19, 0);
    }
    for (int16_t item : {16, 18, 19}) dlgEnableItemIf(d, item, !character);
}

static int32_t runDialog(SmdTable *t, SmdRoles *roles, uint8_t *options) {
    DlgListEntry lists[4] = {};
    lists[0].excludeMask = 8;
    uint32_t masks[3] = {2, 4, 32};
    // X and label take at most one column and may be empty. Y needs at least one, which matches
    // the ny < 1 test after the dialog.
    for (int32_t k = 1; k <= 3; k++) {
        lists[k].maxRows = k == 2 ? -1 : 1;
        lists[k].roleMask = masks[k - 1];
        lists[k].minRows = k == 2 ? 1 : 0;
    }
    DlgState st = {};
    DlgListGroup g = {};
    DlgItemKey keys[8];
    int16_t tab[8] = {0};
    st.helpItem = 3;
    st.helpTopic = 6299;
    st.tabOrder = tab;
    st.listGroup = &g;
    st.flags = 1;
    g.removeItem = 11;
    g.firstListItem = 7;
    g.firstAddItem = 12;
    g.listCount = 4;
    g.lists = lists;
    st.keyCount = 4;
    st.keyTable = keys;
    dlgFillItemTable(keys, st.keyCount, 11, '0');
    DialogPtr d = dlgLaunchOpen(t, &st, 169, 0);
    if (!d) return 0;
    dlgSetText(d, 6, smdGetNameC(t));
    st.flags = 0;
    dlgSetValue(d, 15, 1);
    dlgSetValue(d, 17, 1);
    dlgSetValue(d, 19, 1);
    Boolean ok = dlgStateShow(d, &st, 1);
    // Item 1 accepts and item 2 cancels. Other items adjust the controls first, and then
    // xScalesFollowX has the last word, so a log choice cannot survive a character X.
    while (ok) {
        int16_t item = dlgStateStep(d, &st);
        if (item == 1 || item == 2) {
            ok = item == 1;
            break;
        }
        if (item == 15 || item == 16) dlgRadioGroup(d, 15, 16, item);
        if (item == 17 || item == 18) dlgRadioGroup(d, 17, 18, item);
        if (item == 19) dlgToggleCheck(d, 19);
        xScalesFollowX(d, &g);
    }
    // The arrays start null so that the frees at the end suit each path, cancel included. The
    // lists and item values must be read before dlgLaunchClose ends the dialog.
    SmdVar **x = nullptr, **y = nullptr, **label = nullptr;
    int32_t nx = ok ? readRole(&g, 1, &x) : 0, ny = ok ? readRole(&g, 2, &y) : 0, nl = ok ? readRole(&g, 3, &label) : 0;
    if (ok && (nx < 0 || ny < 1 || nl < 0)) ok = 0;
    if (ok) {
        *options = 0;
        if (dlgGetValue(d, 19)) *options |= plotLaunchXOrder;
        if (dlgGetValue(d, 16)) *options |= plotLaunchLogX;
        if (dlgGetValue(d, 18)) *options |= plotLaunchLogY;
        // A non-numeric X makes a chart: its scales and order do not apply.
        if (nx > 0 && !numeric(x[0])) *options = 0;
    }
    dlgLaunchClose(d, &st);
    if (ok) {
        if (nl > 0) smdSetLabelVar(t, label[0]);
        // The old lists go first, then roles takes over the new X and Y arrays. Clearing x and y
        // keeps the frees below from releasing what roles now owns; the label array is still freed
        // here.
        smdRolesFree(roles);
        roles->xList = x, roles->xCount = nx;
        roles->yList = y, roles->yCount = ny;
        x = y = nullptr;
    }
    MEMFree(&x);
    MEMFree(&y);
    MEMFree(&label);
    return ok ? 1 : 0;
}

int32_t plotLaunchDialog(SmdTable *t, SmdRoles *roles, uint8_t *options) {
    // Three bytes are cleared, so the caller's options array must hold at least three.
    options[0] = options[1] = options[2] = 0;
    // With one X and at least one numeric Y the roles suffice and the dialog is skipped. X may be
    // of any type here, since plotStart sorts that out. If no Y is numeric, the dialog opens.
    if (roles->xCount == 1 && roles->yCount >= 1) {
        int32_t n = 0;
        for (int32_t i = 0; i < roles->yCount; i++) n += numeric(roles->yList[i]);
        if (n > 0) {
            options[0] |= plotLaunchXOrder;
            if (n == roles->yCount) return 1;
            // Keeps the numeric columns in their order: for Y numeric, character, numeric, n is 2
            // and the new list holds the first and third. The old list is freed only after the
            // allocation succeeds, and it must be a MEM block.
            SmdVar **keep = (SmdVar **)MEMNewArrayAlert(n, (int32_t)sizeof(SmdVar *), TAG("PlotYList"));
            if (!keep) return 0;
            for (int32_t i = 0, k = 0; i < roles->yCount; i++)
                if (numeric(roles->yList[i])) keep[k++] = roles->yList[i];
            MEMFree(&roles->yList);
            roles->yList = keep;
            roles->yCount = n;
            return 1;
        }
    }
    return runDialog(t, roles, options);
}

// ---- positions -----------------------------------------------------------------------

void plotComputePositions(SmdTable *t, SmdVar *column, const AxisRecord *scale, XyFract *pos, int32_t n) {
    // Without a column the value is the row number from 1, so row 0 plots at 1. Missing values
    // become xyFractNone. The caller provides room for n positions.
    for (int32_t r = 0; r < n; r++) {
        double x = r + 1;
        if (column) smdVarValue(t, column, r, &x);
        pos[r] = numIsMissing(x) ? XyFract(xyFractNone) : xyFract(x, scale->scaleType, scale->orig, scale->width);
    }
}

// Old contents are dropped, not copied, so positions must be recomputed afterwards. Each takes 2
// bytes: 5 rows need 10. An empty table still gets 2 bytes, so a null pointer means failure only.
static bool resize(XyFract **p, int32_t n) {
    MEMFree(p);
    *p = (XyFract *)MEMNewAlert((n > 0 ? n : 1) * 2, TAG("positions"));
    return *p != nullptr;
}

// With rescale the axes are fitted to the data again; without it positions are computed on the
// axes as they stand. Returns 0 when memory, the sort or the X range fails.
int32_t plotUpdatePositions(PlotRecord *p, bool rescale) {
    SmdTable *t = p->table;
    int32_t n = smdGetRowCount(t);
    p->rowCount = n;
    // A series can have positions on the shared Y axis, on its own axis, or both. The lists
    // override the flags: with only separateList set, common is false and own is true, whatever
    // overlaid says.
    bool common = p->overlayList || (!p->separateList && p->overlaid);
    bool own = p->separateList || (!p->overlayList && p->separate);
    bool xChanged = p->dirty & (plotDirtyX | plotDirtyRows), yChanged = p->dirty & (plotDirtyY | plotDirtyRows);
    // A row change can alter the count, so each array is made anew and the sort index, which
    // refers to the old rows, is dropped. It also counts as a change of both X and Y, so the new
    // arrays get filled below.
    if (p->dirty & plotDirtyRows) {
        MEMFree(&p->xOrder);
        if (!resize(&p->xPos, n)) return 0;
        for (uint32_t j = 0; j < p->nY; j++) {
            PlotSeries *s = &p->series[j];
            if (common && !resize(&s->commonPos, n)) return 0;
            if (own && !resize(&s->ownPos, n)) return 0;
        }
    }
    // Without an X column the rows are already in X order, so no index is made.
    if ((p->options & plotXOrder) && xChanged && p->xVar) {
        MEMFree(&p->xOrder);
        SmdVar *keys[1] = {p->xVar};
        p->xOrder = scdatSortRowIndex(t, keys, nullptr, 1);
        if (!p->xOrder) return 0;
    }
    if (xChanged) {
        if (rescale && !plotAxisFromColumn(t, p->xVar, &p->xAxis)) return 0;
        if (p->xPos) plotComputePositions(t, p->xVar, &p->xAxis, p->xPos, n);
    }
    if (yChanged) {
        // The shared range is the union of the series ranges: 2 to 5 and 3 to 9 give 2 to 9. If no
        // series has a range, lo keeps its starting value, and that is the test used before
        // axisNiceScale.
        const double big = 1.7976931348623155e308;
        double lo = big, hi = -big;
        for (uint32_t j = 0; j < p->nY; j++) {
            PlotSeries *s = &p->series[j];
            if (rescale && plotAxisFromColumn(t, s->yVar, &s->axis)) {
                if (s->axis.dataMin < lo) lo = s->axis.dataMin;
                if (s->axis.dataMax > hi) hi = s->axis.dataMax;
            } else if (!rescale && s->axis.nbin > 0) {
                if (s->axis.dataMin < lo) lo = s->axis.dataMin;
                if (s->axis.dataMax > hi) hi = s->axis.dataMax;
            }
            if (own && s->ownPos) plotComputePositions(t, s->yVar, &s->axis, s->ownPos, n);
        }
        if (common) {
            if (rescale) {
                if (lo == big) {
                    p->dirty = 0;
                    return 1;
                }
                axisNiceScale(n, lo, hi, &p->yAxis);
            }
            for (uint32_t j = 0; j < p->nY; j++)
                if (p->series[j].commonPos) plotComputePositions(t, p->series[j].yVar, &p->yAxis, p->series[j].commonPos, n);
        }
        for (uint32_t j = 0; j < p->nY; j++) p->series[j].flags = 0;
    }
    p->dirty = 0;
    return 1;
}

// ---- ranges --------------------------------------------------------------------------

static void axisDecimalsFrom(AxisRecord *a, SmdVar *v) {
    // Only 0 to 19 decimals reach formatFloor; other values leave it as it was, while format is
    // reset either way.
    int32_t d = smdVarDecimals(v);
    a->format = 0;
    if (d != 98 && d != 99 && d >= 0 && d < 20) a->formatFloor = int8_t(d);
}

// Does the first scaling. Returns -1 after showing an alert and 0 on a silent failure. The options
// come first because plotAxisFromColumn reads scaleType: without an X column, a log axis starts at
// 1 instead of 0.
int32_t plotRanges(PlotRecord *p, uint8_t options) {
    SmdTable *t = p->table;
    if (options & plotLaunchXOrder) p->options |= plotXOrder;
    if (options & plotLaunchLogX) p->xAxis.scaleType = 1;
    if (p->xVar) {
        axisDecimalsFrom(&p->xAxis, p->xVar);
        p->xListener = smdVarAddListener(p->xVar, intptr_t(p->xVar), smdVarInUseListener);
        if (!p->xListener) return 0;
    }
    if (!plotAxisFromColumn(t, p->xVar, &p->xAxis)) {
        alertIndString2(24001, 35, smdGetNameC(t));
        return -1;
    }
    const double big = 1.7976931348623155e308;
    double lo = big, hi = -big;
    for (uint32_t j = 0; j < p->nY; j++) {
        PlotSeries *s = &p->series[j];
        if (options & plotLaunchLogY) s->axis.scaleType = 1;
        s->listener = smdVarAddListener(s->yVar, intptr_t(s->yVar), smdVarInUseListener);
        if (!s->listener) return 0;
        axisDecimalsFrom(&s->axis, s->yVar);
        s->flags |= 2;
        // A Y column without a usable range is tolerated; the launch fails only if none has one.
        if (plotAxisFromColumn(t, s->yVar, &s->axis)) {
            if (s->axis.dataMin < lo) lo = s->axis.dataMin;
            if (s->axis.dataMax > hi) hi = s->axis.dataMax;
        }
    }
    if (lo == big) {
        alertIndString2(9131, 1, smdGetNameC(t));
        return -1;
    }
    p->yAxis.scaleType = (options & plotLaunchLogY) ? 1 : 0;
    axisNiceScale(smdGetRowCount(t), lo, hi, &p->yAxis);
    // Setting the rows bit makes plotUpdatePositions allocate the arrays. It gets false because
    // the axes were scaled just above, while plotRescale makes later changes fit them again.
    p->dirty |= plotDirtyY | plotDirtyX | plotDirtyRows;
    p->options |= plotRescale;
    return plotUpdatePositions(p, false);
}

// ---- listeners and hooks ---------------------------------------------------------------

static int32_t plotColumnListener(intptr_t, intptr_t record, int32_t code, void *data) {
    PlotRecord *p = reinterpret_cast<PlotRecord *>(record);
    SmdVar *v = nullptr;
    // data leads to the column through two pointers, and either of the first two may be null; v
    // then stays null and matches no column.
    if (data && *static_cast<void **>(data)) v = **static_cast<SmdVar ***>(data);
    switch (code) {
        case 7:
        case 8:
        case 9:
        case 13: p->dirty |= plotDirtyRows; break;
        case 2:
        case 4:
        case 10: {
            bool name = code == 2;
            if (v && v == p->xVar) p->dirty |= name ? plotDirtyXName : plotDirtyX;
            // The loop runs on after a match, because one column may serve as several Ys and as X
            // too.
            for (uint32_t j = 0; j < p->nY; j++)
                if (v && p->series[j].yVar == v) {
                    p->series[j].flags |= name ? 1 : 2;
                    if (!name) p->dirty |= plotDirtyY;
                }
            break;
        }
        default: break;
    }
    return 1;
}

// A pending name change redraws the titles; values changed with it are
// recomputed as well, so no position is left stale.
int32_t plotRecompute(PlotRecord *p) {
    // The result tells the hooks whether anything was pending and so whether to redraw. A changed
    // X name alone returns 1 without touching positions.
    if (!p->dirty) return 0;
    if (p->dirty & ~plotDirtyXName) plotUpdatePositions(p, (p->options & plotRescale) != 0);
    p->dirty = 0;
    return 1;
}

static int32_t invalIdleProc(intptr_t record, intptr_t) {
    PlotRecord *p = reinterpret_cast<PlotRecord *>(record);
    WinObject *o = p->report && p->report->window ? &p->report->window->header : nullptr;
    return winInvalAll(o, &p->invalIdle);
}

static int32_t plotDrawHook(DocRecord *report, WinObject *) {
    PlotRecord *p = plotOf(report);
    if (p && plotRecompute(p)) {
        // The window is invalidated from an idle handler, not from inside the draw that found the
        // change. The test keeps repeated draws from adding a second handler.
        if (!p->invalIdle) p->invalIdle = appAddIdleHandler(intptr_t(p), 0, invalIdleProc);
        return 0;
    }
    return 1;
}

static void plotActivateHook(DocRecord *report, WinObject *o, Boolean active) {
    PlotRecord *p = plotOf(report);
    // The order of the tests matters: plotRecompute runs even when o is null, and the port is
    // invalidated only if something was pending.
    if (active && p && plotRecompute(p) && o) winInvalPort(o->window);
}

// Copes with a record that plotStart or plotRanges left half built: the record was allocated
// cleared, so listeners not yet added are null and skipped. The record itself is left to the
// caller.
static void plotFree(PlotRecord *p) {
    SmdTable *t = p->table;
    MEMFree(&p->xOrder);
    MEMFree(&p->xPos);
    if (p->rowListener) smdRemoveWindowListener(t, p->rowListener);
    if (p->listeners) smdRemoveListeners(t, p->listeners);
    if (p->xListener) smdVarRemoveListener(p->xVar, p->xListener);
    if (p->invalIdle) appRemoveIdleHandler(p->invalIdle);
    axisRemoveAllDependents(&p->xAxis);
    axisRemoveAllDependents(&p->yAxis);
    for (uint32_t j = 0; p->series && j < p->nY; j++) {
        PlotSeries *s = &p->series[j];
        if (s->listener) smdVarRemoveListener(s->yVar, s->listener);
        MEMFree(&s->ownPos);
        MEMFree(&s->commonPos);
        axisRemoveAllDependents(&s->axis);
    }
    MEMFree(&p->series);
}

static void plotClose(DocRecord *report) {
    PlotRecord *p = plotOf(report);
    sbSetText(PSTR("Plot CLOSE"));
    // plotStart may close the report before a record is attached, so there may be nothing to free.
    if (!p) return;
    dspDispose(report->root);
    report->root = nullptr;
    brushStopIfNode(&p->brush);
    plotFree(p);
    MEMFree(&p);
    reinterpret_cast<PlotDoc *>(report)->plot = nullptr;
}

// ---- the entry ---------------------------------------------------------------------------

int32_t plotStart(SmdTable *t, SmdRoles *roles, uint8_t *options, int32_t *out) {
    SmdVar *x = roles->xCount > 0 ? roles->xList[0] : nullptr;
    // The hand-over comes before a report or record is made, so nothing needs undoing.
    if (x && !numeric(x)) {
        alertNoteIndString(130, 10);
        int32_t flag = 1;
        return chartStart(t, roles, &flag, out);
    }
    if (roles->yCount < 1) return 1;
    uint8_t opts = options ? uint8_t(options[0]) : 0;
    // The rows are already in order when X is the row number.
    if (!x) opts &= ~plotLaunchXOrder;
    DocRecord *r = docNew(PSTR("Plot"), (int32_t)sizeof(PlotDoc), plotClose, t, kitFourCC("vxop"));
    if (!r) return 1;
    PlotRecord *p = (PlotRecord *)MEMNewClearAlert((int32_t)sizeof(PlotRecord), TAG("Plot"));
    // One test on series covers both allocations. Until the record is attached to the report, it
    // must be freed here; after that, plotClose frees it.
    PlotSeries *series = p ? (PlotSeries *)MEMNewClearAlert(roles->yCount * (int32_t)sizeof(PlotSeries), TAG("PlotSeries")) : nullptr;
    if (!series) {
        MEMFree(&p);
        docClose(&r->window->header, 0);
        return 1;
    }
    reinterpret_cast<PlotDoc *>(r)->plot = p;
    p->report = r;
    p->series = series;
    p->table = t;
    p->xVar = x;
    p->nY = uint32_t(roles->yCount);
    axisInit(&p->xAxis);
    axisInit(&p->yAxis);
    // The record keeps the column pointers, not the role lists, so plotOpenFor can pass lists that
    // live on its stack.
    for (uint32_t j = 0; j < p->nY; j++) {
        axisInit(&series[j].axis);
        series[j].yVar = roles->yList[j];
    }
    SmdListenerSpec spec = {};
    spec.entry[1] = {intptr_t(t), intptr_t(p), plotColumnListener, 2};
    p->listeners = smdAddListeners(t, &spec, 2);
    if (!p->listeners) {
        docClose(&r->window->header, 0);
        return 1;
    }
    utilWatchCursor();
    if (out) *out = 1;
    p->options |= plotRescale;
    p->fullXAxes = 1;
    // This choice decides which positions plotUpdatePositions makes: one Y gets ownPos, several
    // get commonPos. It must be made before plotBuild.
    if (p->nY == 1) p->separate = 1;
    else p->overlaid = 1;
    DspNode *body = dspNewVList(nullptr, nullptr);
    docSetRoot(r, body);
    p->titleList = dspFirstChild(r->root);
    p->tailList = dspNextSibling(dspNextSibling(p->titleList));
    Rect content = *docContentRect(r);
    Str255 title;
    GetIndString(title, 130, 9);
    if (!smdIsByGroupView(t)) dspNewTitleItem(p->titleList, &content, 1, title);
    int32_t lh = dspTextLineHeight(dspStyleTitles);
    // The frame takes four fifths of the room, less 30. With content 400 high and title lines of
    // 15, h is 370 * 4 / 5 - 30 = 266. Small windows fall back to 60 by 80.
    int32_t h = ((content.bottom - content.top) - 2 * lh) * 4 / 5 - 30, w = (content.right - content.left) * 4 / 5 - 30;
    if (h < 60) h = 60;
    if (w < 80) w = 80;
    int32_t rc = plotBuild(body, p, Point{int16_t(h), int16_t(w)}, opts);
    if (rc < 1) {
        docClose(&r->window->header, 0);
        return 1;
    }
    // The hooks and the row listener are set only once the build has succeeded, so the failure
    // exits above close a report without them.
    r->clickHook = plotPopup;
    r->activateHook = plotActivateHook;
    r->drawHook = plotDrawHook;
    p->rowListener = smdAddWindowListener(t, intptr_t(p), plotRowStateListener);
    r->relayout = 1;
    docInvalFront();
    docShow(r, 1);
    docAdjustCursor();
    sbSetText(PSTR("Plot Created"));
    return 0;
}
