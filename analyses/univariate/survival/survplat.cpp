// The Survival platform's spine: the launch dialog and its roles, the
// entry the launcher calls once per By-group (the groups' product-limit
// estimates, the axes, the row markers, the tests across groups, then the
// report), and the close procedure.
#include <cmath>
#include <cstring>

#include "analyses/univariate/survival/surv.h"
#include "foundation/alerts.h"
#include "foundation/launchdlg.h"
#include "foundation/lists.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "kit/dialog.h"
#include "numeric/colvec.h"
#include "shell/appstate.h"
#include "shell/scwind.h"
#include "table/rowstate.h"
#include "table/smdata.h"
#include "table/smdlisten.h"

// ---- launch dialog -------------------------------------------------------------

static SmdVar *readOne(DlgListGroup *g, int32_t k) {
    // The selection comes back as an allocated array of column pointers. Only its first entry is
    // kept and the array is freed here, so the caller gets a column pointer, or null when the list
    // is empty.
    void *a = nullptr;
    int32_t n = svListGetStack(g->lists[0].list, g->lists[k].list, g->lists[k].rowMap, &a, (int16_t)sizeof(SmdVar *));
    SmdVar *v = n > 0 && a ? ((SmdVar **)a)[0] : nullptr;
    MEMFree(&a);
    return v;
}

// Returns 1 only when the dialog is accepted with a time column. The choices travel in the general
// role fields: xList[0] is time, weight is the censor column, freq the frequency and label the
// grouping. survStart reads them back from the same places.
int32_t survLaunchDialog(SmdTable *t, SmdRoles *roles) {
    DlgListEntry lists[6] = {};
    lists[0].excludeMask = 8;  // row-state columns are not offered
    // time, censor, frequency, grouping; list 1 is hidden and takes nothing
    const uint32_t roleOf[6] = {0, 0, 2, 8, 16, 0};
    // Each visible list takes at most one column. The grouping list, 5, is the only one of the
    // four without exclusion bit 4.
    for (int32_t k = 2; k <= 5; k++) {
        lists[k].maxRows = 1;
        lists[k].roleMask = roleOf[k];
        lists[k].excludeMask = k < 5 ? 4 : 0;
    }
    lists[2].minRows = 1;
    DlgState st = {};
    DlgListGroup g = {};
    DlgItemKey keys[6];
    int16_t tab[8] = {0};
    st.helpItem = 3;
    st.helpTopic = 8799;
    st.tabOrder = tab;
    st.listGroup = &g;
    st.keyCount = 6;
    st.keyTable = keys;
    st.flags = 1;
    g.removeItem = 13;
    g.firstListItem = 7;
    g.firstAddItem = 14;
    g.listCount = 6;
    g.lists = lists;
    dlgFillItemTable(keys, 6, 13, '0');
    DialogPtr d = dlgLaunchOpen(t, &st, 183, 0);
    if (!d) return 0;
    HideDialogItem(d, 8);
    HideDialogItem(d, 14);
    dlgSetText(d, 6, smdGetNameC(t));
    st.flags = 0;
    Boolean ok = dlgStateShow(d, &st, svListRowCount(lists[2].list) < 1);
    int16_t item = 0;
    // Item 1 accepts and item 2 cancels; other items keep the dialog going. If dlgStateShow fails,
    // the loop is skipped and the launch counts as cancelled.
    while (ok) {
        item = dlgStateStep(d, &st);
        if (item == 1 || item == 2) break;
    }
    ok = ok && item == 1;
    if (ok) {
        // Time is read before the old roles are freed, so an empty time list leaves the caller's
        // roles as they were.
        SmdVar *time = readOne(&g, 2);
        ok = time != nullptr;
        if (ok) {
            smdRolesFreeLists(roles);
            roles->xList = (SmdVar **)MEMNewClear((int32_t)sizeof(SmdVar *), PSTR("survRoles"));
            ok = roles->xList != nullptr;
            if (ok) roles->xList[0] = time, roles->xCount = 1;
            roles->weight = readOne(&g, 3);
            roles->freq = readOne(&g, 4);
            roles->label = readOne(&g, 5);
        }
    }
    dlgLaunchClose(d, &st);
    return ok ? 1 : 0;
}

// ---- the entry -------------------------------------------------------------

int32_t survGroupCount(const SurvRecord *r) { return r->groupCol ? r->nGroups : 1; }

// A report that already has a window is closed through it; one that failed before getting a window
// is disposed of directly.
static void closeReport(SurvRecord *r) {
    if (r->doc.window) docClose(&r->doc.window->header, 0);
    else docDispose(&r->doc);
}

static void copyName(ConstStr255Param from, unsigned char *to, int32_t max) { pstrCopyMax(from, to, max); }

// The negated comparison catches NaN as well as a reversed range, and both fall back to 0 to 1. A
// single value is widened by one, so 5 to 5 becomes 5 to 6. The saved copy is taken after
// axisNiceScale, so it holds the settled origin and width.
static void setAxisScale(AxisRecord *a, StatAxisSaved *saved, int32_t type, double lo, double hi) {
    axisInit(a);
    a->scaleType = type;
    if (!(lo <= hi)) lo = 0, hi = 1;
    if (lo == hi) hi = lo + 1;
    axisNiceScale(200, lo, hi, a);
    if (saved) *saved = StatAxisSaved{a->scaleType, a->orig, a->width};
}

// Groups and names get one slot more than there are levels: index nGroups is the combined group.
// On failure the blocks already made stay in the record for survClose to free.
static int32_t allocBlocks(SurvRecord *r) {
    int32_t G = r->nGroups, n = r->nRows;
    r->groups = (SurvGroup *)MEMNewClear((G + 1) * (int32_t)sizeof(SurvGroup), PSTR("grpSurv"));
    r->groupNames = (unsigned char **)MEMNewClear((G + 1) * (int32_t)sizeof(unsigned char *), PSTR("GroupName"));
    r->timeData = MEMNewDoublesMissing(n > 0 ? n : 1, PSTR("timeData"));
    // One block serves both coordinates: with 100 rows, x takes entries 0 to 99 and y takes 100 to
    // 199. yFract points into it and must never be freed by itself.
    r->xFract = (XyFract *)MEMNewZero(2 * (n > 0 ? n : 1) * (int32_t)sizeof(XyFract), PSTR("xFract"));
    if (!r->groups || !r->groupNames || !r->timeData || !r->xFract) return 1;
    r->yFract = r->xFract + (n > 0 ? n : 1);
    // scaleAxes later overwrites x for every row, but a row that markRows doesn't reach keeps this
    // value as its y.
    for (int32_t i = 0; i < 2 * n; i++) r->xFract[i] = -32760;
    return 0;
}

static void groupName(SurvRecord *r, int32_t g) {
    SurvGroup *grp = &r->groups[g];
    if (g == r->nGroups || !r->groupCol) copyName(dspStrListItem(24018, 7), grp->name, 63);
    else {
        Str255 s;
        statVarLevelText(&r->groupVar, g, s);
        copyName(s, grp->name, 63);
    }
    // The pointer refers to storage inside the group, so it is valid only while the groups block
    // lives.
    r->groupNames[g] = grp->name;
    bool combined = r->groupCol && g == r->nGroups;
    // Group 0 gets 0x103 and group 1 gets 4, and the cycle repeats after 12 groups. Without
    // grouping the style is a plain 3.
    grp->survStyle = !r->groupCol ? 3 : combined ? 0x300 : uint32_t(g % 12 + 3 + (g % 2 == 0 ? 0x100 : 0));
    // Three cycles of 12, 8 and 2 are packed together, so line styles first repeat at group 24.
    // Group 0 gives 3 + 0x2000 + 0x400 + 0x100 = 0x2503.
    grp->lineStyle = uint32_t(g % 12 + 3 + 0x2000 + (((g + 1) % 8) << 10) + (g % 2 == 0 ? 0x100 : 0));
}

// Distinct times count from 1, and survival[0] is the value before the first of them. An
// uncensored row sits at the estimate after its time; a censored one sits 0.015 above the previous
// estimate, so 0.8 gives 0.815.
static void markRows(SurvRecord *r, const SurvGroup *grp) {
    const AxisRecord &a = r->survAxis;
    for (int32_t d = 1; d <= grp->nTimes; d++)
        for (int32_t i = grp->runStart[d]; i < grp->runStart[d] + grp->rowCount[d]; i++) {
            int32_t row = grp->rowIndex[i];
            bool censored = r->censor && r->censor[row] != 0;
            double y = censored ? grp->survival[d - 1] + 0.015 : grp->survival[d];
            r->yFract[row] = xyFract(y, a.scaleType, a.orig, a.width);
        }
}

struct SurvRanges {
    double minPos, maxTime, nl[2], lnl[2], nq[2];
};

// Fills every group, the combined one included, and gathers the ranges the axes need.
// survCollectGroup is also handed timeData here, which scaleAxes and survLaunchGroups read
// afterwards, so this must run before either.
static int32_t computeGroups(SurvRecord *r, SurvRanges *rg) {
    SurvInput in = {};
    in.nRows = r->nRows;
    in.time = nullptr;
    double *times = nullptr;
    vecFromColumn(r->doc.table, r->timeCol, &times);
    if (!times) return 1;
    in.time = times;
    in.censor = r->censor;
    in.freq = r->freq;
    in.states = smdGetRowStates(r->doc.table);
    in.rowLevel = r->groupCol ? r->groupVar.rowLevel : nullptr;
    in.nGroups = r->nGroups;
    // Each low end starts huge and each high end hugely negative, so the first value replaces
    // both. A range that gets no values stays reversed, which the axis code recognises.
    double big = 1.797e308;
    *rg = SurvRanges{big, -big, {big, -big}, {big, -big}, {big, -big}};
    int32_t rc = 0;
    for (int32_t g = 0; g <= r->nGroups && rc == 0; g++) {
        sbPrintf("Surv group=%ld Sort", (long)g);
        SurvGroup *grp = &r->groups[g];
        groupName(r, g);
        if (survCollectGroup(&in, g, grp, r->timeData)) {
            rc = 1;
            break;
        }
        sbPrintf("Surv group=%ld Calc", (long)g);
        survGroupEstimates(grp);
        for (int32_t d = 1; d <= grp->nTimes; d++) {
            // Only positive times count for the minimum because it also starts the log time axis.
            // Times 0, 5 and 10 give 5 and 10.
            if (grp->times[d] > 0 && grp->times[d] < rg->minPos) rg->minPos = grp->times[d];
            if (grp->times[d] > rg->maxTime) rg->maxTime = grp->times[d];
            survRangeUpdate(grp->negLogSurv[d], &rg->nl[0], &rg->nl[1]);
            survRangeUpdate(grp->logNegLogSurv[d], &rg->lnl[0], &rg->lnl[1]);
            survRangeUpdate(grp->normQuant[d], &rg->nq[0], &rg->nq[1]);
        }
    }
    MEMFree(&times);
    return rc;
}

static void scaleAxes(SurvRecord *r, const SurvRanges &rg) {
    double lo = rg.minPos, hi = rg.maxTime;
    // Without any positive time the minimum is still huge, so 1 to 10 stands in and the log axis
    // keeps a positive start.
    if (hi < lo) lo = 1, hi = 10;
    setAxisScale(&r->timeAxis, &r->timeSaved, 0, lo, hi);
    setAxisScale(&r->logTimeAxis, nullptr, 1, lo, hi);
    // This axis always takes in 0 and 1, which also turns an empty range into 0 to 1.
    setAxisScale(&r->negLogAxis, nullptr, 0, fmin(rg.nl[0], 0), fmax(rg.nl[1], 1));
    setAxisScale(&r->logLogAxis, nullptr, 0, rg.lnl[0], rg.lnl[1]);
    setAxisScale(&r->quantAxis, nullptr, 0, rg.nq[0], rg.nq[1]);
    const AxisRecord &a = r->timeAxis;
    for (int32_t row = 0; row < r->nRows; row++) r->xFract[row] = xyFract(r->timeData[row], a.scaleType, a.orig, a.width);
    // The combined group is left out when there is grouping: yFract has one slot per row, so
    // marking it too would overwrite the heights set from the rows' own groups.
    int32_t last = r->groupCol ? r->nGroups - 1 : 0;
    for (int32_t g = 0; g <= last; g++) markRows(r, &r->groups[g]);
}

// Needs at least two groups, and asks first when there are more than 20. Declining, or a failed
// test, just leaves the tested flag unset and the report goes on.
static void runTests(SurvRecord *r) {
    if (!r->groupCol || r->nGroups < 2) return;
    if (r->nGroups > 20 && !alertOkCancel(PSTR("Do you want to test across groups?"))) return;
    sbSetText(PSTR("Surv Test"));
    if (survTestGroups(r->groups, r->nGroups, r->chiSq, r->df, r->prob) == 0) r->tested = 1;
}

// Closes the report after a failure, saying why; the code goes back.
static int32_t failWith(SurvRecord *r, int32_t code) {
    alertMessage(dspStrListItem(24001, code == 1 ? 1 : 7));
    closeReport(r);
    return code;
}

// Returns 0 and sets out to 1 on success, 2 when no time column was given, 1 when a needed block
// or step fails, or the code from statVarLevels. The order matters: levels fix nGroups before
// allocBlocks sizes by it, and frequency and censor vectors must exist before computeGroups.
int32_t survStart(SmdTable *t, SmdRoles *roles, int32_t *out) {
    if (out) *out = 0;
    if (!roles || roles->xCount < 1 || !roles->xList || !roles->xList[0]) return 2;
    SurvRecord *r = reinterpret_cast<SurvRecord *>(
        docNew(dspStrListItem(24018, 25), (int32_t)sizeof(SurvRecord), survClose, t, kitFourCC("vxsv")));
    if (!r) return 1;
    utilWatchCursor();
    r->nRows = smdGetRowCount(t);
    if (!(r->rowMap = smdRowMapNew(t, r->nRows))) return failWith(r, 1);
    smdRowMapSetReport(r->rowMap, &r->doc);
    survPrefsLoad();
    // The report works from its own copy of the preferences, which must be loaded first.
    std::memcpy(r->flags, survPrefsWorking, survPrefsSize);
    r->timeCol = roles->xList[0];
    r->censorCol = roles->weight;
    r->freqCol = roles->freq;
    r->groupCol = roles->label;
    // survClose rebuilds this array in the same order to match each column with its listener.
    SmdVar *used[3] = {r->timeCol, r->censorCol, r->freqCol};
    for (int k = 0; k < 3; k++)
        if (used[k]) r->inUse[k] = smdVarAddListener(used[k], intptr_t(used[k]), smdVarInUseListener);
    copyName(smdVarName(r->timeCol), r->timeName, 39);
    // The survival axis has a fixed range, and it must be set before markRows converts heights
    // with it.
    setAxisScale(&r->survAxis, &r->survSaved, 0, 0, 1);
    if (r->freqCol) {
        vecFreqFromColumn(t, r->freqCol, &r->freq);
        if (!r->freq) return failWith(r, 1);
    }
    if (r->groupCol) {
        StatVar *sv = &r->groupVar;
        copyName(smdVarName(r->groupCol), sv->name, 39);
        sv->modelType = 2;
        sv->table = t;
        sv->column = r->groupCol;
        int32_t rc = statVarLevels(t, sv, nullptr);
        if (rc != 0) return failWith(r, rc);
        r->nGroups = sv->levelCount;
    }
    if (r->censorCol) {
        copyName(smdVarName(r->censorCol), r->censorName, 39);
        vecFromColumn(t, r->censorCol, &r->censor);
        if (!r->censor) return failWith(r, 1);
    }
    // Out of memory here is a failure like any other, not a silent success.
    if (allocBlocks(r)) return failWith(r, 1);
    SurvRanges rg;
    if (computeGroups(r, &rg)) return failWith(r, 1);
    sbSetText(PSTR("Surv Plot"));
    scaleAxes(r, rg);
    runTests(r);
    sbSetText(PSTR("Surv Present"));
    if (survBuildReport(r)) return failWith(r, 1);
    sbSetText(PSTR("Surv Finish"));
    r->doc.clickHook = survMenuGlue;
    docSetRoot(&r->doc, r->root);
    docInval(&r->doc);
    docShow(&r->doc, 1);
    docAdjustCursor();
    sbSetText(PSTR("Surv Done"));
    if (out) *out = 1;
    return 0;
}

void survClose(DocRecord *doc) {
    SurvRecord *r = reinterpret_cast<SurvRecord *>(doc);
    sbSetText(PSTR("Survival Close"));
    MEMCheckAll();
    // The tree's leaves point into the records: it goes first.
    dspDispose(doc->root);
    doc->root = nullptr;
    if (r->groupCol) statVarFree(&r->groupVar);
    survCausesFree(r);
    AxisRecord *axes[6] = {&r->timeAxis, &r->survAxis, &r->logTimeAxis, &r->negLogAxis, &r->logLogAxis, &r->quantAxis};
    for (AxisRecord *a : axes)
        if (a->dependents) axisRemoveAllDependents(a);
    // Each group's own arrays go before the block that holds the groups. The null check covers a
    // report given up before allocBlocks ran.
    if (r->groups)
        for (int32_t g = 0; g <= r->nGroups; g++) survGroupFree(&r->groups[g]);
    MEMFree(&r->timeData);
    MEMFree(&r->censor);
    MEMFree(&r->freq);
    MEMFree(&r->groups);
    MEMFree(&r->xFract);
    survFitsFree(r);
    MEMFree(&r->groupNames);
    smdRowMapFree(r->rowMap);
    r->rowMap = nullptr;
    SmdVar *used[3] = {r->timeCol, r->censorCol, r->freqCol};
    for (int k = 0; k < 3; k++)
        if (r->inUse[k]) smdVarRemoveListener(used[k], r->inUse[k]), r->inUse[k] = nullptr;
}

// Recomputes the first G groups from the row states at launch, leaving the report's own groups
// alone. The caller owns the result and releases it with survGroupsFree and the same G; null means
// failure.
SurvGroup *survLaunchGroups(SurvRecord *r, int32_t G) {
    SurvGroup *now = (SurvGroup *)MEMNewClearAlert(G * (int32_t)sizeof(SurvGroup), PSTR("groupsNow"));
    uint16_t *states = now ? (uint16_t *)MEMNewCountAlert(r->nRows > 0 ? r->nRows : 1, 2, PSTR("statesNow")) : nullptr;
    if (!states) {
        MEMFree(&now);
        return nullptr;
    }
    const uint16_t *launch = smdRowMapLaunchStates(r->rowMap);
    // If no launch states were kept, each row's state is asked of the row map instead.
    for (int32_t i = 0; i < r->nRows; i++) states[i] = launch ? launch[i] : smdRowMapState(r->rowMap, i);
    SurvInput in = {};
    in.nRows = r->nRows;
    in.time = r->timeData;
    in.censor = r->censor;
    in.freq = r->freq;
    in.states = states;
    in.rowLevel = r->groupCol ? r->groupVar.rowLevel : nullptr;
    in.nGroups = r->nGroups;
    bool failed = false;
    for (int32_t g = 0; g < G && !failed; g++) {
        failed = survCollectGroup(&in, g, &now[g], nullptr) != 0;
        if (!failed) survGroupEstimates(&now[g]);
    }
    MEMFree(&states);
    // The array was allocated cleared, so groups the loop never reached are still zeroed when they
    // are freed.
    if (failed) survGroupsFree(&now, G);
    return now;
}

void survGroupsFree(SurvGroup **now, int32_t G) {
    for (int32_t g = 0; *now && g < G; g++) survGroupFree(&(*now)[g]);
    MEMFree(now);
}

int32_t survTableRow(const SurvRecord *r, int32_t launchRow) { return smdRowMapCurrent(r->rowMap, launchRow); }

// Gives the group's first row that still maps to a table row, or -1 when none does.
int32_t survGroupTableRow(const SurvRecord *r, const SurvGroup *grp) {
    for (int32_t i = 0; i < grp->nUsed; i++) {
        int32_t row = survTableRow(r, grp->rowIndex[i]);
        if (row >= 0) return row;
    }
    return -1;
}
