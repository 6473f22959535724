// The Tables menu: dispatches each item to its command, on the current
// table (or a view's source), shows the result in a spreadsheet window,
// and keeps the formula-evaluation switch.
#include <cstring>

#include "tables/services.h"
#include "tables/contents.h"
#include "foundation/launchdlg.h"
#include "kit/menu.h"
#include "kit/quickdraw.h"
#include "kit/script.h"
#include "kit/sound.h"
#include "shell/appstate.h"
#include "shell/menus.h"
#include "shell/winobj.h"
#include "table/services.h"
#include "table/svdview.h"
#include "doe/window.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdlisten.h"
#include "table/smdsubview.h"


static void watchOn(void) {
    CursHandle c = GetCursor(watchCursor);
    if (c) SetCursor(*c);
}

static SmdTable *showOrDispose(SmdTable *r) {
    if (r && !svdShowTable(r)) {
        smdDispose(r);
        return nullptr;
    }
    return r;
}

SmdTable *scdatSortTable(SmdTable *t, SmdVar **keys, const int16_t *descending, int32_t keyCount, int32_t replace,
                         ConstStr255Param title) {
    if (!t) return nullptr;
    int32_t mode = replace ? 1 : 0;
    if (smdIsOwner(t, 2) || smdIsLocked(t) || summIsSummaryTable(t)) mode = -1;
    if (mode != -1 && title && title[0] && !EqualString(title, smdGetNameC(t), false, false)) mode = 0;
    SmdTable *r;
    if (keys && keyCount > 0) {
        if (mode == -1) mode = 0;
        Str255 name;
        if (title && title[0]) pstrCopy(title, name);
        else {
            name[0] = 0;
            winNumberTitle(name);
        }
        r = smdSortTable(t, name, keys, descending, keyCount, mode);
    } else r = scdatSortDialog(t, mode);
    if (r && r != t && !svdShowTable(r)) {
        smdDispose(r);
        r = nullptr;
    }
    return r;
}


SmdTable *scdatConcatTables(SmdTable **tables, int32_t count, ConstStr255Param title, int32_t keepFormulas) {
    SmdTable *r = showOrDispose(smdConcat(tables, count, keepFormulas));
    if (r && title && title[0]) smdRename(r, title);
    return r;
}

SmdTable *scdatJoinRun(JoinSpec *spec, int16_t *selection, int32_t mode, ConstStr255Param title) {
    watchOn();
    SmdTable *r = showOrDispose(smdJoin(spec, selection, mode, title));
    InitCursor();
    return r;
}


static bool frontIsLinkedSummary(WinObject *o) { return o && winIsLinkedSummary(o); }

static void subsetCommand(WinObject *o, SmdTable *t, bool linked) {
    SmdVar **cols = nullptr;
    int32_t n = -1;
    if (scdatContentsInfo(t)) {
        // A contents table: the columns its selected rows describe.
        n = scdatContentsSelectedCols(t, &cols);
        if (n < 0) return;
        if (n == 0) n = -1;
        t = smdGetSource(t);
    } else if (smdIsView(t) && smdGetSource(t) && !summIsSummaryTable(t)) {
        // Another view: the command works on the source table, all its columns.
        t = smdGetSource(t);
    } else if (o && o->cls && o->cls->kind == winKindTable && svdViewOf(o) && svdViewOf(o)->table == t) {
        n = svdSubsetColumns(svdViewOf(o), &cols);
        if (n == 0) {
            MEMFree(&cols);
            return;
        }
    }
    int32_t *index = subsetRowIndex(t);
    if (!index) {
        MEMFree(&cols);
        return;
    }
    watchOn();
    SmdTable *r;
    if (linked) r = smdNewSubView(t, n < 0 ? smdGetColCount(t) : n, cols, index, nullptr);
    else r = smdSubset(t, n < 0 ? smdGetColCount(t) : n, cols, index);
    MEMFree(&index);
    MEMFree(&cols);
    showOrDispose(r);
    InitCursor();
}

static void transposeCommand(WinObject *o, SmdTable *t) {
    bool summary = frontIsLinkedSummary(o) && summIsSummaryTable(t);
    int32_t *index = subsetRowIndex(t);
    if (!index) return;
    watchOn();
    showOrDispose(smdTranspose(t, nullptr, index, summary));
    MEMFree(&index);
    InitCursor();
}

// A linked summary gets its own view, which the summary learns; an
// unlinked one is an ordinary table.
static void summaryCommand(SmdTable *t) {
    SummSpec spec = {};
    spec.source = t;
    if (summDialogBlank(&spec, 0)) {
        SmdTable *s = summNewTable(spec.source, spec.groupCols, spec.order, spec.groupCount);
        if (s) {
            spec.summary = s;
            Boolean ok = spec.statCount == 0 || summBuild(&spec);
            if (ok && smdGetColCount(s) > 0) {
                if (summIsSummaryTable(s)) {
                    static const uint32_t boxes[] = {51, 137, 0};
                    summSetEndLinkProc(svdEndSummaryLink);
                    SvdView *v = svdShowNewTable(s, boxes, svdSummaryPopupProc);
                    if (v) {
                        svdSetDerivedKind(v, 130, 2);
                        summSetInfoWindow(s, svdAuxRecord(v));
                    } else ok = 0;
                } else ok = svdShowTable(s) != 0;
            } else ok = 0;
            if (!ok) smdDispose(s);
        }
    }
    summSpecFree(&spec);
}

static void splitCommand(WinObject *o, SmdTable *t) {
    int32_t linked = frontIsLinkedSummary(o) && summIsSummaryTable(t);
    SplitSpec *spec = nullptr;
    Str255 title;
    if (splitDialog(t, &spec, linked, title)) {
        int32_t *index = subsetRowIndex(t);
        if (index) {
            watchOn();
            showOrDispose(scdatSplit(t, spec, index, linked, title));
            MEMFree(&index);
            InitCursor();
        }
    }
    splitSpecFree(spec);
}

static void concatCommand(SmdTable *t) {
    Str255 prompt, ok;
    pstrGetIndStringMax(prompt, 256, 4253, 32);
    pstrGetIndStringMax(ok, 256, 16018, 23);
    SmdTable **list = nullptr;
    Boolean keep = 1;
    int32_t n = dlgChooseTables(t, prompt, ok, &list, -1, 588, &keep);
    if (n > 0) {
        watchOn();
        scdatConcatTables(list, n, nullptr, keep);
        InitCursor();
    }
    MEMFree(&list);
}

int32_t scdatTablesMenu(WinObject *o, int32_t item) {
    SmdTable *t = appCurrentTable();
    bool linked = item < 0;
    if (linked) item = -item;
    if (t) smdBroadcast(t, 20, nullptr);
    else if (item != 15) return 0;
    switch (item) {
        case 1:
        case 4:
        case 5:
        case 6:
        case 7:
        case 9:
        case 11:
        case 13:
            if (smdIsView(t)) {
                if (item == 13) return 0;
                if (smdGetSource(t)) t = smdGetSource(t);
            }
            break;
    }
    switch (item) {
        case 3: subsetCommand(o, t, linked); break;
        case 4: scdatSortTable(t, nullptr, nullptr, 0, 0, nullptr); break;
        case 5: scdatStackDialog(t); break;
        case 6: splitCommand(o, t); break;
        case 7: transposeCommand(o, t); break;
        case 8: concatCommand(t); break;
        case 9: scdatJoinDialog(t); break;
        case 11: scdatTableProperties(t); break;
        case 12:
            scdatToggleFormulaEval();
            if (MenuHandle m = menuHandleAt(menuTables)) CheckItem(m, 12, scdatFormulaEvalOn() != 0);
            break;
        case 1: summaryCommand(t); break;
        case 13:
            if (summIsSummaryTable(t) && smdGetSource(t)) t = smdGetSource(t);
            scdatContentsTable(t);
            break;
        case 15: doeOpenWindow(); break;
        default: break;
    }
    appNoop(nullptr);
    return 0;
}
