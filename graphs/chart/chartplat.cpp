// The Chart platform's entry and life: the launch (with the summary offered
// when categories repeat), the report's tree, the table listeners that only
// mark what changed, the draw and activate hooks that recompute lazily, the
// row-state listener that marks changed cells, and close.
#include <cstring>

#include "display/services.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "graphs/chart/chart.h"
#include "graphs/services.h"
#include "host/services.h"
#include "kit/resource.h"
#include "shell/appstate.h"
#include "shell/docs.h"
#include "shell/menus.h"
#include "shell/scwind.h"
#include "shell/winobj.h"
#include "table/rowstate.h"
#include "table/smdata.h"
#include "table/smdlisten.h"
#include "table/smdsubview.h"
#include "table/svdview.h"
#include "tables/services.h"

// Builds a chart record from a table and its column roles, falls back to a summary table when the
// categories repeat, and opens a report that owns the record. chartStart runs chartInitRecord and
// chartUpdateLevels until a table is accepted, then listenToColumns, setupSeries and openReport.
// From then on the table's listeners set dirty bits, which the draw and activate hooks turn into a
// recompute. The document begins with its DocRecord, so a DocRecord pointer can be cast to reach
// the chart, and chartClose releases both tree and record.
struct ChartDoc {
    DocRecord doc;
    Chart *chart;
};

Chart *chartOf(DocRecord *report) { return report ? reinterpret_cast<ChartDoc *>(report)->chart : nullptr; }

// Clears the record and fills it from the roles. The column pointers are copied out of the role
// lists, so the caller may free those lists afterwards. Returns 0 when the series array can't be
// allocated.
int32_t chartInitRecord(Chart *c, SmdTable *t, const SmdRoles *roles) {
    std::memset(c, 0, sizeof *c);
    c->vars = (ChartVars *)MEMNewClearAlert(roles->yCount * (int32_t)sizeof(ChartVars), TAG("ChartVars"));
    if (!c->vars) return 0;
    c->table = t;
    // Set after the allocation has succeeded, so a failed record has nY 0 and the loops in
    // chartFreeRecord don't touch the null array.
    c->nY = int16_t(roles->yCount);
    c->weightVar = smdGetWeightVar(t);
    c->catAxis.cellTable = t;
    c->catAxis.cellUnits = 4;
    c->catAxis.nomRecFlags = nomRecTitle;
    axisInit(&c->axis);
    axisInit(&c->stackAxis);
    c->stackAxis.nbin = 0;  // not scaled yet
    // The first of two categories is the outer one and the second the inner; a third or later one
    // is ignored. With no category cellCol stays null, and the rows themselves become the levels.
    if (roles->xCount >= 2) {
        c->catAxis.groupCol = roles->xList[0];
        c->catAxis.cellCol = roles->xList[1];
        c->dirty |= chartDirtyOuter;
    } else if (roles->xCount == 1) c->catAxis.cellCol = roles->xList[0];
    c->dirty |= chartDirtyInner | chartDirtyY;
    for (int32_t j = 0; j < c->nY; j++) {
        ChartVars *v = &c->vars[j];
        axisInit(&v->axis);
        axisInit(&v->stackAxis);
        v->stackAxis.nbin = 0;
        v->column = roles->yList[j];
        v->flags = chartVarChanged;
    }
    return 1;
}

// Releases what the record holds but not the Chart itself. It also serves half-built records:
// listeners and idle handlers are tested before removal, so it may run before any were installed.
void chartFreeRecord(Chart *c) {
    SmdTable *t = c->table;
    chartFreeLevels(c);
    axisRemoveAllDependents(&c->axis);
    axisRemoveAllDependents(&c->stackAxis);
    while (c->catAxis.dependents) hdlDeinstall(&c->catAxis.dependents, c->catAxis.dependents);
    for (int32_t j = 0; j < c->nY; j++) {
        ChartVars *v = &c->vars[j];
        // A listener is removed through the column it was added to, so this has to come before the
        // series array is freed.
        if (v->listener) smdVarRemoveListener(v->column, v->listener);
        MEMFree(&v->totals);
        axisRemoveAllDependents(&v->axis);
        axisRemoveAllDependents(&v->stackAxis);
    }
    if (c->outerListener) smdVarRemoveListener(chartOuter(c), c->outerListener);
    if (c->innerListener) smdVarRemoveListener(chartInner(c), c->innerListener);
    if (c->weightListener) smdVarRemoveListener(c->weightVar, c->weightListener);
    c->outerListener = c->innerListener = c->weightListener = nullptr;
    if (c->rowListener) smdRemoveWindowListener(t, c->rowListener);
    c->rowListener = nullptr;
    // Both handlers were installed with this record as their argument; left in the idle list they
    // would run on freed memory.
    if (c->invalIdle) appRemoveIdleHandler(c->invalIdle);
    if (c->noteIdle) appRemoveIdleHandler(c->noteIdle);
    c->invalIdle = c->noteIdle = nullptr;
    if (c->listeners) smdRemoveListeners(t, c->listeners);
    c->listeners = nullptr;
    MEMFree(&c->vars);
    // With the array gone, a zero count keeps later loops over the series from entering it.
    c->nY = 0;
}

// ---- listeners -------------------------------------------------------------------------

static SmdVar *messageVar(void *data) {
    // data is the address of a pointer to the message's record, and the column is that record's
    // first field. A null at either step gives null, which markColumn ignores.
    if (!data) return nullptr;
    void *rec = *static_cast<void **>(data);
    return rec ? *static_cast<SmdVar **>(rec) : nullptr;
}

static void markColumn(Chart *c, SmdVar *v) {
    // A null must stop here: it would equal an absent category or weight and mark parts of the
    // chart that did not change.
    if (!v) return;
    // These tests are not exclusive, since one column may have several roles. A change to the
    // weight column marks all the series, because their ranges and totals depend on it.
    if (v == chartOuter(c)) c->dirty |= chartDirtyOuter;
    if (v == chartInner(c)) c->dirty |= chartDirtyInner;
    for (int32_t j = 0; j < c->nY; j++)
        if (c->vars[j].column == v || v == c->weightVar) {
            c->vars[j].flags |= chartVarChanged;
            c->dirty |= chartDirtyY;
        }
}

// Codes 4 and 10 carry a column, so what uses that column is marked. Codes 7, 8, 9 and 13 mark
// everything. Nothing is computed here; chartRecompute does that at the next drawing or
// activation.
static int32_t chartColumnListener(intptr_t, intptr_t record, int32_t code, void *data) {
    Chart *c = reinterpret_cast<Chart *>(record);
    switch (code) {
        case 4:
        case 10: markColumn(c, messageVar(data)); break;
        case 7:
        case 8:
        case 9:
        case 13:
            c->dirty |= chartDirtyOuter | chartDirtyInner | chartDirtyY;
            c->rowCount = -1;  // rows as cells are counted again
            for (int32_t j = 0; j < c->nY; j++) c->vars[j].flags |= chartVarChanged;
            break;
        default: break;
    }
    return 1;
}

// Accepts format messages without marking anything, so they cause no recompute.
static int32_t chartFormatListener(intptr_t, intptr_t, int32_t, void *) { return 1; }

// Compares the incoming state words with those the table still holds, so it has to run before the
// table stores the new ones; otherwise no difference would be found and nothing redrawn.
static int32_t chartRowStateListener(intptr_t record, const int32_t *rows, const uint16_t *words, int32_t count) {
    Chart *c = reinterpret_cast<Chart *>(record);
    if (count <= 0 || !c->levelStates) return 1;
    int32_t L = chartLevelCount(c), G = chartGroupCount(c), n = smdGetRowCount(c->table);
    // levelStates holds L level words followed by L * G cell words. With 2 levels and 1 group the
    // cells are at indexes 2 and 3.
    uint16_t *cur = smdGetRowStates(c->table), *cells = c->levelStates + L;
    // The high bit means "leave this cell alone". It is set on all cells first, and the store
    // further down clears it for those whose row changed.
    for (int32_t i = 0; i < L * G; i++) cells[i] |= 0x8000;
    bool any = false;
    for (int32_t k = 0; k < count; k++) {
        int32_t r = rows[k];
        if (r < 0 || r >= n) continue;
        uint16_t old = cur ? cur[r] : 0;
        // Selecting, hiding and labelling alter the picture. Other bits, such as exclusion, don't,
        // so such a change costs no redraw.
        if (((old ^ words[k]) & (rsSelected | rsHidden | rsLabelled)) == 0) continue;
        // The map's first L * G entries go from cell to row and the rest from row to cell. With 4
        // levels and 3 groups, row 5 is looked up at 12 + 5 = 17. Rows added after the map was
        // built lie past its end and give -1. Without a map the row is its own cell.
        int32_t cell = c->cellMap ? (r < c->cellMapSize - L * G ? c->cellMap[L * G + r] : -1) : r;
        if (cell < 0 || cell >= L * G) continue;
        cells[cell] = uint16_t(words[k] & 0x0F);
        any = true;
    }
    if (any && c->report && c->report->window && (c->dirty || c->rowCount != n)) {
        // The map may name rows that are gone: the next drawing rebuilds it.
        winInvalPort(c->report->window->header.window);
    } else if (any && c->report && c->report->window) {
        WinObject *o = &c->report->window->header;
        WindowPtr w = nullptr;
        GrafPtr previous = nullptr;
        RgnHandle clip = nullptr;
        // This draws at once, outside the normal update. The port and clip handed back here are
        // what dspEndWindowDraw needs, so the two calls must stay paired.
        Boolean black = dspBeginWindowDraw(o, &w, &previous, &clip);
        chartRedrawChanged(c, w ? (GrafPtr)w : previous);
        dspEndWindowDraw(black, previous, clip);
    }
    return 1;
}

// ---- hooks -------------------------------------------------------------------------------

int32_t chartRecompute(Chart *c) {
    // Answers 1 when something was recomputed, 0 when nothing was due and -1 when the levels could
    // not be built. A failure returns before the ranges are touched, so chartDirtyY stays set for
    // the next attempt.
    int32_t answer = 0;
    if (c->dirty & (chartDirtyOuter | chartDirtyInner)) {
        if (chartUpdateLevels(c) < 1) return -1;
        answer = 1;
    } else if (!chartInner(c) && c->rowCount != smdGetRowCount(c->table)) {
        // Without an inner category the rows are the levels, so a different row count alone makes
        // them stale, even with no dirty bit set.
        if (chartUpdateLevels(c) < 1) return -1;
        answer = 1;
    }
    if (c->dirty & chartDirtyY) {
        chartYRanges(c);
        answer = 1;
    }
    return answer;
}

// Runs in an idle turn to ask for the full redraw that chartDrawHook put off. chartDrawHook
// installs another handler when invalIdle is null.
static int32_t invalIdleProc(intptr_t record, intptr_t) {
    Chart *c = reinterpret_cast<Chart *>(record);
    WinObject *o = c->report && c->report->window ? &c->report->window->header : nullptr;
    return winInvalAll(o, &c->invalIdle);
}

// An alert a recompute shows (out of memory) redraws the front window: that
// drawing must not recompute again inside the first.
static bool gRecomputing = false;

static int32_t repeatNoteIdle(intptr_t record, intptr_t) {
    Chart *c = reinterpret_cast<Chart *>(record);
    // The handler and the flag are cleared before the alert appears. The alert can cause a
    // drawing, and recomputeOnce would then see repeatNote still set and queue the same note
    // again.
    appRemoveIdleHandler(c->noteIdle);
    c->noteIdle = nullptr;
    c->repeatNote = 0;
    alertNoteIndString(15837, 6);
    return 1;  // the alert may have changed the idle list: this turn ends here
}

// Runs chartRecompute unless one is already under way; a nested call answers -1, the same as a
// failure, so the inner drawing is skipped. The note about repeats is queued for an idle turn
// because this may be running inside a drawing, and testing noteIdle keeps it to one pending note.
static int32_t recomputeOnce(Chart *c) {
    if (gRecomputing) return -1;
    gRecomputing = true;
    int32_t rc = chartRecompute(c);
    gRecomputing = false;
    if (c->repeatNote && !c->noteIdle) c->noteIdle = appAddIdleHandler(intptr_t(c), 0, repeatNoteIdle);
    return rc;
}

// Answers 1 when the chart can be drawn as it stands and 0 when this drawing should be skipped.
// After a recompute the redraw is left to an idle turn. After a failure none is queued, which
// avoids an endless cycle of redraws; the dirty bits remain, so the next drawing tries again.
static int32_t chartDrawHook(DocRecord *report, WinObject *) {
    Chart *c = chartOf(report);
    int32_t rc = c ? recomputeOnce(c) : 0;
    if (rc == 0 && c && chartFitWindow(c)) rc = 1;  // grown or shrunk: drawn at the new layout
    if (rc == 1) {
        if (!c->invalIdle) c->invalIdle = appAddIdleHandler(intptr_t(c), 0, invalIdleProc);
        return 0;
    }
    return rc == 0;
}

static void chartActivateHook(DocRecord *report, WinObject *o, Boolean active) {
    Chart *c = chartOf(report);
    // Any nonzero answer invalidates the window, so a failed rebuild also clears away the outdated
    // picture.
    if (active && c && recomputeOnce(c) != 0 && o) winInvalPort(o->window);
}

static void chartClose(DocRecord *report) {
    Chart *c = chartOf(report);
    if (!c) return;
    // The tree goes first because its nodes point into the record, for example at showOutline,
    // outlineLabel and the series' popupEnable bytes.
    dspDispose(report->root);
    report->root = nullptr;
    chartFreeRecord(c);
    MEMFree(&c);
    // MEMFree was given the local pointer, so the document's own field needs clearing too; chartOf
    // then answers null.
    reinterpret_cast<ChartDoc *>(report)->chart = nullptr;
}

// ---- the launch -----------------------------------------------------------------------------

static void freeContents(Chart *c) {
    chartFreeRecord(c);
    // Zeroing lets chartStart initialise the record again on its next pass. If it fails before
    // that, chartFreeRecord finds no series, listeners or handlers to release.
    std::memset(c, 0, sizeof *c);
}

// The table the summary is made from: a By-group subset stands for the
// table it was split from.
static SmdTable *summarySource(SmdTable *t) {
    if (!smdIsByGroupView(t)) return t;
    SmdTable *s = smdGetSource(t);
    // Goes two sources back where there are two, otherwise one. A view with no source gives null,
    // and chartStart then fails.
    return s ? smdGetSource(s) ? smdGetSource(s) : s : nullptr;
}

// The summary of the launch's table by its categories; null when the user
// cancelled or it could not be made. roles receives its roles.
static SmdTable *makeSummary(SmdTable *t, const SmdRoles *launch, SmdRoles *roles) {
    SummSpec spec = {};
    spec.source = t;
    spec.prompt = 17;
    SummPresets pre = {};
    // At most two categories are offered, matching what chartInitRecord can use: a launch with
    // three presets the first two.
    pre.groupCount = launch->xCount < 2 ? launch->xCount : 2;
    pre.groupCols = launch->xList;
    pre.colCount = launch->yCount;
    pre.cols = launch->yList;
    if (!summDialog(&spec, 0, &pre)) {
        summSpecFree(&spec);
        return nullptr;
    }
    SmdTable *s = summNewTable(spec.source, spec.groupCols, spec.order, spec.groupCount);
    if (s) {
        spec.summary = s;
        // With no statistics requested there is nothing to build. The numeric columns that have no
        // role become Y instead, so that the chart has series to show.
        if (spec.statCount == 0) {
            for (int32_t i = 0; i < smdGetColCount(s); i++) {
                SmdVar *v = smdGetVar(s, i);
                if (smdVarRole(v) == 0 && smdVarType(v) == smdNumeric) smdVarSetRoleByte(v, smdRoleY);
            }
        } else if (!summBuild(&spec)) {
            smdDispose(s);
            s = nullptr;
        }
    }
    summSpecFree(&spec);
    // Read last, after the role bytes have been set. The caller releases the lists with
    // smdRolesFree.
    if (s) smdGetRoles(s, roles);
    return s;
}

static void setupSeries(Chart *c, bool fromOverlay) {
    for (int32_t j = 0; j < c->nY; j++) {
        ChartVars *v = &c->vars[j];
        v->popupEnable = 6;
        if (fromOverlay) {
            v->line = 1;
            v->showPoints = v->connect = 1;
        } else {
            v->bar = 1;
            // Points and connecting lines don't apply to bars, so they are held as on but
            // suspended and come back when the series is turned into a line.
            v->showPoints = v->connect = chartOnSuspended;
        }
    }
}

// Called once the table is settled, so passes of chartStart that are thrown away have no column
// listeners to undo. A column with two roles gets two registrations, which are kept and removed
// separately.
static void listenToColumns(Chart *c) {
    if (c->weightVar) c->weightListener = smdVarAddListener(c->weightVar, intptr_t(c->weightVar), smdVarInUseListener);
    if (chartOuter(c)) c->outerListener = smdVarAddListener(chartOuter(c), intptr_t(chartOuter(c)), smdVarInUseListener);
    if (chartInner(c)) c->innerListener = smdVarAddListener(chartInner(c), intptr_t(chartInner(c)), smdVarInUseListener);
    for (int32_t j = 0; j < c->nY; j++)
        c->vars[j].listener = smdVarAddListener(c->vars[j].column, intptr_t(c->vars[j].column), smdVarInUseListener);
}

static int32_t levelsPopupItem(uintptr_t, uintptr_t record, int16_t item, int16_t menu, int16_t, int32_t) {
    return chartLevelsPopupItem(reinterpret_cast<Chart *>(record), item, menu);
}
// The check procedures prepare the menus: the states they make are applied.
static int32_t levelsPopupPrepare(MenuHandle m, uintptr_t, uintptr_t record, unsigned char *states) {
    chartLevelsMenuStates(reinterpret_cast<Chart *>(record), states);
    menuApplyItemStates(m, states);
    return 1;
}
static int32_t seriesPopupItem(uintptr_t series, uintptr_t record, int16_t item, int16_t menu, int16_t, int32_t) {
    Chart *c = reinterpret_cast<Chart *>(record);
    // Items of the pop-up's own menu, 9129, are passed on as menu 0, while other menu ids go
    // through unchanged. An answer of 2 calls for a new layout and a redraw of the report.
    if (chartSetYOption(reinterpret_cast<ChartVars *>(series), c, item, menu == 9129 ? 0 : menu, -1) == 2) {
        docRelayout(c->report, nullptr);
        docInval(c->report);
    }
    return 2;
}
// The series leaf's states are its one enable byte: the menu's item states
// are made in a buffer of their own (they were written over the series'
// options that follow the byte).
static int32_t seriesPopupPrepare(MenuHandle m, uintptr_t series, uintptr_t record, unsigned char *) {
    ChartVars *v = reinterpret_cast<ChartVars *>(series);
    uint8_t states[16];
    chartYMenuStates(reinterpret_cast<Chart *>(record), v, states);
    menuApplyItemStates(m, states);
    Str255 text;
    // Item 8 is worded by whether this series is now a line, so its text is set again whenever the
    // menu is prepared.
    GetIndString(text, 133, v->line > 0 ? 1 : 7);
    SetMenuItemText(m, 8, text);
    return 1;
}

static DspNode *buildOutline(Chart *c) {
    // Static because the pop-up leaf is given this address and is used long after this function
    // returns.
    static unsigned char levelStates[16];
    levelStates[0] = 3;
    // Without a category each row is a level: the label names none.
    c->outlineLabel[0] = 0;
    if (chartInner(c)) {
        GetIndString(c->outlineLabel, 9131, 3);
        pstrReplaceParam(c->outlineLabel, PSTR("%0"), smdVarName(chartInner(c)));
    }
    DspNode *list = dspNewVList(nullptr, nullptr);
    DspNode *head = dspNewPopupLeaf(9130, levelStates, 0, uintptr_t(c), levelsPopupItem, levelsPopupPrepare);
    dspAppendChild(list, dspNewHList(dspSetHelpId(6130, head), dspNewStrLeaf(c->outlineLabel)));
    for (int32_t j = 0; j < c->nY; j++) {
        ChartVars *v = &c->vars[j];
        // The leaf points at a byte inside the series array, so that array must stay in place for
        // as long as the tree exists.
        DspNode *p = dspNewPopupLeaf(9129, &v->popupEnable, uintptr_t(v), uintptr_t(c), seriesPopupItem,
                                     seriesPopupPrepare);
        dspAppendChild(list, dspNewHList(dspSetHelpId(6120, p), dspNewStrLeaf(smdVarName(v->column))));
    }
    return dspNewBorderRect(5, 5, 5, 5, 143, list);
}

// The report: title, the plots in a row beside the legend, the option
// outline under its if-node.
static int32_t buildReport(Chart *c, bool fromOverlay) {
    DocRecord *r = c->report;
    SmdTable *t = c->table;
    c->plotRow = dspNewHList(nullptr, nullptr);
    c->root = dspNewHList(nullptr, nullptr);
    c->plotColumn = dspNewVList(c->plotRow, nullptr);
    c->outline = buildOutline(c);
    if (!c->plotRow || !c->root || !c->plotColumn || !c->outline) return 0;
    dspAppendChild(c->plotRow, c->root);
    int16_t h = int16_t(dspTextLineHeight(dspStyleText));
    DspNode *body = dspNewVList(dspNewBorderRect(h, h, h, h, 143, c->plotColumn), nullptr);
    // The if-node is given the address of showOutline, so the field itself decides whether the
    // outline appears.
    dspAppendChild(body, dspNewIfNode(&c->showOutline, c->outline));
    docSetRoot(r, body);
    c->titleList = dspFirstChild(r->root);
    // The third child of the document's root, found by position, so docSetRoot must already have
    // run.
    c->tailList = dspNextSibling(dspNextSibling(c->titleList));
    Rect content = *docContentRect(r);
    Str255 title;
    GetIndString(title, 130, fromOverlay ? 8 : 7);
    if (!smdIsByGroupView(t)) dspNewTitleItem(c->titleList, &content, 1, title);
    Rect room = content;
    return chartBuildBarPlots(c, &room, true) >= 0;
}

static int32_t openReport(Chart *c, bool fromOverlay, DocRecord **out) {
    SmdTable *t = c->table;
    // Done before the document is made, so a failure here leaves no report to close.
    if (!chartYRanges(c)) return 0;
    chartAssignStyles(c, 0, false);
    DocRecord *r = docNew(PSTR("Chart"), (int32_t)sizeof(ChartDoc), chartClose, t, kitFourCC("vxch"));
    if (!r) return 0;
    *out = r;
    // From here the document owns the chart. *out is already set, so when a later step fails
    // chartStart closes the document, and chartClose needs this field to free the record.
    reinterpret_cast<ChartDoc *>(r)->chart = c;
    c->report = r;
    SmdListenerSpec spec = {};
    spec.entry[1] = {intptr_t(t), intptr_t(c), chartColumnListener, 2};
    spec.entry[2] = {intptr_t(t), intptr_t(c), chartFormatListener, 2};
    // Entries 1 and 2 are filled in, and 6 has just bits 1 and 2 set (2 + 4).
    c->listeners = smdAddListeners(t, &spec, 6);
    if (!c->listeners) return 0;
    utilWatchCursor();
    c->winObj = r->window ? &r->window->header : nullptr;
    c->separate = 1;
    c->showOutline = 1;
    if (fromOverlay && c->nY >= 2) c->overlay = 1, c->separate = 0;
    // With fewer than two groups, or no outer category, the right-hand layout is chosen. Three
    // groups under an outer category give the one below.
    c->layoutFlags = chartGroupCount(c) < 2 || !chartOuter(c) ? chartLayoutRight : chartLayoutBelow;
    c->greyNeedles = 0;
    c->thickLines = 1;
    if (!buildReport(c, fromOverlay)) return 0;
    // The hooks are attached after the tree is complete and before docShow, so the first drawing
    // already passes through chartDrawHook.
    r->clickHook = chartPopup;
    r->drawHook = chartDrawHook;
    r->activateHook = chartActivateHook;
    docInvalFront();
    docShow(r, 1);
    docAdjustCursor();
    return 1;
}

// Answers 0 when the given table was charted and also when its levels came out as 0, and 1 on
// failure or when a summary was charted. *out becomes 1 only when a report opened, which tells
// these cases apart.
int32_t chartStart(SmdTable *table, SmdRoles *launch, void *fromOverlay, int32_t *out) {
    Chart *c = (Chart *)MEMNewClearAlert((int32_t)sizeof(Chart), TAG("Chart"));
    if (!c) return 1;
    SmdTable *t = table, *summary = nullptr;
    SmdRoles roles = *launch, summaryRoles = {};
    int32_t answer = 1;
    DocRecord *report = nullptr;
    for (;;) {
        if (!chartInitRecord(c, t, &roles)) goto fail;
        // A positive answer accepts the table, 0 ends the launch without a report, and a negative
        // one means the categories repeat, so a summary is made and the loop tries again with it.
        int32_t rc = chartUpdateLevels(c);
        if (rc == 0) {
            freeContents(c);
            MEMFree(&c);
            if (summary) smdCloseRequest(summary, 1);
            smdRolesFree(&summaryRoles);
            return 0;
        }
        if (rc > 0) break;
        freeContents(c);
        if (summary) {
            smdCloseRequest(summary, 1);
            summary = nullptr;
        }
        SmdTable *source = summarySource(t);
        if (!source) goto fail;
        // Releases the lists of an earlier pass before makeSummary fills them again; on the first
        // pass they are still zero.
        smdRolesFree(&summaryRoles);
        summary = makeSummary(source, launch, &summaryRoles);
        if (!summary) goto fail;
        if (!svdShowTable(summary)) goto fail;
        t = summary;
        roles = summaryRoles;
        if (roles.yCount < 1 || roles.xCount < 1) {
            alertIndString2(9131, 1, smdGetNameC(t));
            goto fail;
        }
    }
    listenToColumns(c);
    setupSeries(c, fromOverlay != nullptr);
    if (!openReport(c, fromOverlay != nullptr, &report)) goto fail;
    if (out) *out = 1;
    // Added after the report is open, so a row-state change finds finished levels and a window to
    // redraw.
    c->rowListener = smdAddWindowListener(t, intptr_t(c), chartRowStateListener);
    answer = summary ? 1 : 0;
    if (summary) summUnlink(summary, (SummaryInfo *)smdGetByInfo(summary));
    smdRolesFree(&summaryRoles);
    return answer;
fail:
    // Once the document exists, closing it frees the chart through chartClose. Freeing the record
    // here as well would release it twice, hence the either-or.
    if (report) docClose(&report->window->header, 0);
    else if (c) {
        chartFreeRecord(c);
        MEMFree(&c);
    }
    smdRolesFree(&summaryRoles);
    return 1;
}
