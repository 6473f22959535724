// The control chart report: its entry from the launcher, the record every
// chart family shares, the subgroup bookkeeping (a fixed size or runs of a
// sample column), K sigma against alpha, the title-bar menus and the table
// listeners, which hand every change to the family by its chart type.
#include <cstring>
#include <initializer_list>

#include "display/services.h"
#include "foundation/alerts.h"
#include "foundation/handlers.h"
#include "foundation/memblock.h"
#include "foundation/numhelp.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "kit/menu.h"
#include "kit/quickdraw.h"
#include "kit/resource.h"
#include "kit/sound.h"
#include "quality/control/shw.h"
#include "quality/control/shwcalc.h"
#include "quality/services.h"
#include "shell/appstate.h"
#include "shell/docs.h"
#include "shell/menus.h"
#include "shell/scwind.h"
#include "shell/winobj.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdlisten.h"
#include "table/smdsubview.h"
#include "table/svdview.h"

// Runs a control chart report from launch to close. shwStart makes the document and a record
// reachable from it through shwOf, attaches listeners, lets the chart family build its charts and
// then joins them to the display tree. After that, menus, draws and table changes arrive at the
// hooks and listeners, which find the record and pass family work to the shwFam functions. The
// subgroup functions turn rows into cells and share cellCount, rowsUsed and the subgroupStarts
// handle. Closing disposes the tree before the record, since the leaves name it.
struct ShwDoc {
    DocRecord doc;
    ShwRecord *shw;
};

// The cast works because doc is the first member of ShwDoc. The result is null once shwClose has
// run, so the hooks test it.
ShwRecord *shwOf(DocRecord *report) { return report ? reinterpret_cast<ShwDoc *>(report)->shw : nullptr; }

// ---- K sigma and alpha -----------------------------------------------------------------------

int32_t shwResolveKAlpha(ShwRecord *r) { return shwResolveKAlphaOf(&r->kSigma, &r->alpha, &r->flags); }
int32_t shwCheckAlpha(ShwRecord *r) { return shwCheckAlphaOf(&r->kSigma, r->alpha, &r->flags); }

// ---- subgroups ----------------------------------------------------------------------------

static int32_t *starts(ShwRecord *r) {
    // The pointer holds only until the handle is resized, so it must be fetched again after
    // shwCellsReserve.
    return r->subgroupStarts && *r->subgroupStarts ? reinterpret_cast<int32_t *>(*r->subgroupStarts) : nullptr;
}

// Entry 0 of the starts holds the count, entry j + 1 the first row of subgroup j, and the entry
// after the last start the end row. Runs of 3 and 2 rows give 2, 0, 3, 5: row 4 yields subgroup 1
// and *row 3. With runs, a row at or past the end yields the count itself and the end row, the
// place where a new subgroup would start.
int32_t shwSubgroupOfRow(ShwRecord *r, int32_t *row) {
    if (r->subgroupSize > 0) {
        int32_t j = *row / r->subgroupSize;
        *row = j * r->subgroupSize;
        return j;
    }
    int32_t *s = starts(r), c = r->cellCount;
    if (!s || c <= 0) return 0;
    int32_t j = 0;
    while (j < c && s[j + 2] <= *row) j++;
    *row = s[j + 1];
    return j;
}

int32_t shwSubgroupOfRowOrNone(ShwRecord *r, int32_t *row) {
    if (r->subgroupSize > 0) {
        int32_t j = *row / r->subgroupSize;
        *row = j * r->subgroupSize;
        return j;
    }
    int32_t *s = starts(r), c = r->cellCount;
    // Unlike shwSubgroupOfRow, missing runs or a row past the end entry give -1, and the search
    // below stops at the last subgroup.
    if (!s || c <= 0 || *row > s[c + 1]) return -1;
    int32_t j = 0;
    while (j < c - 1 && s[j + 2] <= *row) j++;
    *row = s[j + 2];
    return j;
}

int32_t shwSameSample(SmdTable *t, SmdVar *v, int32_t a, int32_t b) {
    void *pa = smdVarCellPtr(t, v, a), *pb = smdVarCellPtr(t, v, b);
    if (!pa || !pb) return 0;
    // Samples are equal only when their stored bytes agree over the column's full width.
    return memcmp(pa, pb, size_t(smdVarWidth(v))) == 0;
}

int32_t shwSampleRunLength(SmdTable *t, SmdVar *v, int32_t from, int32_t to) {
    int32_t n = 1;
    while (from + n < to && shwSameSample(t, v, from, from + n)) n++;
    return n;
}

// The axis's cells from `old` on, room for `needed`, and its label step.
static int32_t layCells(ShwRecord *r, int32_t old, int32_t needed) {
    int32_t step = needed * 15 / 100;
    if (step < 5) step = 5;
    if (step > 25) step = 25;
    // Rounding up leaves at least one spare cell: 100 cells from 0 take step 15 and make 7 * 15 =
    // 105.
    int32_t cap = old + ((needed - old + step) / step) * step;
    if (!nomAxisSetCount(&r->cellAxis, cap)) return 0;
    if (!r->labelCol) {
        AxisRecord a;
        axisInit(&a);
        axisNiceScale(r->rowsUsed > 0 ? r->rowsUsed : cap, 0, cap, &a);
        int32_t st = a.major >= 1 ? int32_t(a.major) : 1;
        // Labels lie flat when each has room on a frame of the usual width.
        int32_t digits = 1;
        for (int32_t c = cap; c >= 10; c /= 10) digits++;
        for (int32_t base = 1; base <= cap; base *= 10)
            for (int32_t m : {1, 2, 5}) {
                int32_t step = base * m;
                // Candidates run 1, 2, 5, 10, 20 and so on. With cap 105 and three digits the test
                // needs step * 198 >= 2835, so 20 is the first to pass it. The products are taken
                // in 64 bits because a large cap could overflow 32.
                if (step >= st && int64_t(step) * 198 >= int64_t(7 * digits + 6) * cap) {
                    st = step;
                    // Ends the outer loop too, since the break leaves only the inner one.
                    base = cap + 1;
                    break;
                }
            }
        r->cellAxis.labelStep = st;
    }
    return cap;
}

int32_t shwCellsGrow(ShwRecord *r, int32_t needed) { return layCells(r, r->cellAxis.cellCount, needed); }

int32_t shwCellsReserve(ShwRecord *r, int32_t cells) {
    int32_t cap = r->cellAxis.cellCount;
    if (cap == 0 || cap < cells) {
        cap = shwCellsGrow(r, cells);
        if (!cap) return 0;
    } else if (!r->labelCol && cells < r->cellAxis.labelStep) {
        // Too few cells left for the step to label any (rows deleted): the
        // axis is laid out as a fresh chart of them lays it out.
        cap = layCells(r, 0, cells);
        if (!cap) return 0;
    }
    if (r->sampleCol || r->labelCol) {
        // Two entries more than the cells: the count in front and the end row behind. Cap 15 takes
        // 17 entries, 68 bytes.
        int32_t bytes = (cap + 2) * 4;
        if (!r->subgroupStarts) {
            r->subgroupStarts = NewHandleClear(bytes);
            if (!r->subgroupStarts) return 0;
        } else if (GetHandleSize(r->subgroupStarts) < bytes) {
            int32_t old = int32_t(GetHandleSize(r->subgroupStarts));
            SetHandleSize(r->subgroupStarts, bytes);
            if (MemError() != noErr) return 0;
            // SetHandleSize leaves the added bytes undefined, so they are cleared as
            // NewHandleClear cleared the first ones.
            memset(*r->subgroupStarts + old, 0, size_t(bytes - old));
        }
        if (r->labelCol && (r->cellAxis.nomRecFlags & nomRecRowsHandle))
            r->cellAxis.cellSource = intptr_t(r->subgroupStarts);
    }
    return cap;
}

static void labelCount(ShwRecord *r) {
    // In this mode cellSource is the count itself, so it must follow each change of cellCount.
    if (r->cellAxis.nomRecFlags & nomRecCountOnly) r->cellAxis.cellSource = r->cellCount;
}

// Divides the rows up to `to` into subgroups and returns the axis capacity, or 0 on failure. A
// fixed size is laid out whole; runs of the sample column are measured again only from the
// subgroup holding `from`, and earlier starts are kept.
int32_t shwSplitSubgroups(ShwRecord *r, int32_t from, int32_t to) {
    int32_t n = r->subgroupSize;
    if (n > 0) {
        // An incomplete last subgroup is dropped: 23 rows of size 5 give 4 cells and end at row
        // 20.
        to = (to / n) * n;
        int32_t cells = to / n;
        int32_t cap = shwCellsReserve(r, cells);
        if (!cap) return 0;
        r->cellCount = cells;
        if (to > r->rowsUsed) r->rowsUsed = to;
        r->maxSubgroup = int16_t(n);
        if (r->subgroupStarts) {
            int32_t *s = starts(r);
            s[0] = cells;
            for (int32_t j = 0; j <= cells; j++) s[j + 1] = j * n;
        }
        labelCount(r);
        return cap;
    }
    SmdVar *v = r->sampleCol;
    if (!v) return 0;
    // A row that equals the one above it may extend that run, so the scan starts one row earlier
    // and measures the run as one.
    if (from > 0 && from < to && shwSameSample(r->table, v, from - 1, from)) from--;
    int32_t s0 = from;
    int32_t s = shwSubgroupOfRow(r, &s0);
    // Without cells there are no starts to search, so the column is measured from row 0.
    if (r->cellCount == 0) s = 0, s0 = 0;
    from = s0;
    int32_t cap = shwCellsReserve(r, s + 1);
    if (!cap) return 0;
    // The kept subgroups count too, as the largest may lie before the changed rows.
    int32_t maxSize = 0;
    int32_t *st = starts(r);
    for (int32_t j = 0; j < s; j++)
        if (st[j + 2] - st[j + 1] > maxSize) maxSize = st[j + 2] - st[j + 1];
    while (from < to) {
        int32_t len = shwSampleRunLength(r->table, v, from, to);
        if (len <= 0) return 0;
        if (len > maxSize) maxSize = len;
        if (s + 1 > cap) {
            cap = shwCellsReserve(r, s + 1);
            if (!cap) return 0;
            // The reserve may have moved the block, which leaves the old pointer stale.
            st = starts(r);
        }
        st[s + 1] = from;
        from += len;
        s++;
    }
    // The end row closes the last run: values A A B B B C leave 3, 0, 2, 5, 6.
    st[s + 1] = from;
    st[0] = s;
    r->cellCount = s;
    r->maxSubgroup = int16_t(maxSize > 32767 ? 32767 : maxSize);
    if (to > r->rowsUsed) r->rowsUsed = to;
    labelCount(r);
    return cap;
}

int32_t shwSetRowCells(ShwRecord *r, int32_t rows) {
    // Each row becomes its own cell; from 32768 rows on the call refuses and leaves the record as
    // it was.
    if (rows >= 32768) return 0;
    r->rowsUsed = r->cellCount = rows;
    labelCount(r);
    return 1;
}

int32_t shwCellFirstRow(ShwRecord *r, int32_t cell) {
    if (cell < 0 || cell >= r->cellCount) return -1;
    // These two types have one row a cell whatever subgroupSize says, so they are tested first.
    if (r->chartType == shwTypeInd || r->chartType == shwTypeAttr) return cell;
    if (r->subgroupSize > 0) return cell * r->subgroupSize;
    int32_t *s = starts(r);
    return s ? s[cell + 1] : -1;
}

int32_t shwCellEndRow(ShwRecord *r, int32_t cell) {
    if (cell < 0 || cell >= r->cellCount) return -1;
    if (r->chartType == shwTypeInd || r->chartType == shwTypeAttr) return cell + 1;
    // The end is the first row past the cell: cell 2 of size 5 ends at 15.
    if (r->subgroupSize > 0) return (cell + 1) * r->subgroupSize;
    int32_t *s = starts(r);
    return s ? s[cell + 2] : -1;
}

int32_t shwTakeRefreshFlag(ShwRecord *r) {
    bool set = r->flags & shwRefreshAll;
    r->flags &= ~shwRefreshAll;
    return set;
}

void shwInvalNode(DspNode *n, int16_t grow) {
    if (!n) return;
    Rect rc = dspNodeRect(n);
    // A negative inset enlarges the rectangle. InvalRect works on the current port, so the caller
    // must have set the report's.
    InsetRect(&rc, int16_t(-grow), int16_t(-grow));
    InvalRect(&rc);
}

// ---- hooks and listeners -------------------------------------------------------------------

static int32_t invalIdleProc(intptr_t record, intptr_t) {
    ShwRecord *r = reinterpret_cast<ShwRecord *>(record);
    WinObject *o = r->report && r->report->window ? &r->report->window->header : nullptr;
    return winInvalAll(o, &r->invalIdle);
}

static int32_t shwDrawHook(DocRecord *report, WinObject *) {
    ShwRecord *r = shwOf(report);
    if (r && shwTakeRefreshFlag(r)) {
        // A refresh found pending during a draw is put off to idle time; a nonzero invalIdle means
        // one is already queued.
        if (!r->invalIdle) r->invalIdle = appAddIdleHandler(intptr_t(r), 0, invalIdleProc);
        return 0;
    }
    return 1;
}

static void shwActivateHook(DocRecord *report, WinObject *o, Boolean active) {
    ShwRecord *r = shwOf(report);
    // active is tested first, so a deactivation leaves the flag set for later.
    if (active && r && shwTakeRefreshFlag(r) && o) winInvalPort(o->window);
}

static int32_t shwIdleShowTable(intptr_t record, intptr_t) {
    ShwRecord *r = reinterpret_cast<ShwRecord *>(record);
    if (r->tableToShow) {
        GrafPtr port;
        GetPort(&port);
        // Shown or disposed, the table is no longer the record's to free, which is why the pointer
        // is cleared below and shwFree passes it by.
        if (!svdShowTable(r->tableToShow)) smdDispose(r->tableToShow);
        SetPort(port);
        r->tableToShow = nullptr;
    }
    if (r->showIdle) appRemoveIdleHandler(r->showIdle);
    r->showIdle = nullptr;
    return 0;
}

static void afterPopup(ShwRecord *r, int32_t result) {
    // A negative result toggles a part of the report: -2 flips showFlags[1] and then goes on as 1,
    // a relayout. Numbers beyond showCount are ignored.
    if (result < 0) {
        int32_t k = -result;
        if (k > r->showCount) return;
        r->showFlags[k - 1] = uint8_t(!r->showFlags[k - 1]);
        result = 1;
    }
    if (result == 1) {
        docRelayout(r->report, nullptr);
        docInval(r->report);
    } else if (result == 3 && r->tableToShow && !r->showIdle) {
        r->showIdle = appAddIdleHandler(intptr_t(r), 0, shwIdleShowTable);
    }
}

static void menuHandler(DocRecord *report, int16_t menu, int16_t item, int16_t, intptr_t) {
    ShwRecord *r = shwOf(report);
    if (!r) return;
    if (menu == 71) {
        afterPopup(r, shwFamPopupItem(r, item));
        return;
    }
    if (menu == shwFamMenuId(r)) afterPopup(r, shwFamMenuItem(r, item));
}

static int32_t shwPopup(DocRecord *report, WinObject *, Point pt, void *command) {
    ShwRecord *r = shwOf(report);
    if (!r) return 0;
    // Static, so the states outlive the call; the reports share the array, so it is filled anew at
    // each popup.
    static uint8_t states[12];
    int16_t id = shwFamMenuId(r);
    MenuHandle main = GetMenu(id), second = GetMenu(71);
    shwFamMenuStates(r, states);
    return docPlatformPopUp(report, pt, main, second, 6400, states, menuHandler,
                            static_cast<DocCommandRecord *>(command));
}

static int32_t shwRowStateListener(intptr_t record, const int32_t *rows, const uint16_t *words, int32_t count) {
    ShwRecord *r = reinterpret_cast<ShwRecord *>(record);
    if (count < 0 || !r->report || !r->report->window) return 1;
    WindowPtr w = nullptr;
    GrafPtr previous = nullptr;
    RgnHandle clip = nullptr;
    // The family's changes are drawn straight into the window, so dspEndWindowDraw must give back
    // the port and clip saved here.
    Boolean black = dspBeginWindowDraw(&r->report->window->header, &w, &previous, &clip);
    shwFamRowStates(r, rows, words, count);
    dspEndWindowDraw(black, previous, clip);
    return 1;
}

static int32_t shwDataListener(intptr_t, intptr_t record, int32_t code, void *data) {
    ShwRecord *r = reinterpret_cast<ShwRecord *>(record);
    if (!data) return 1;
    switch (code) {
        case 2:
        case 4:
        case 7:
        case 8:
        case 9:
        case 10:
        case 12:
        case 13: break;
        default: return 1;
    }
    if (!r->report || !r->report->window) return 1;
    GrafPtr port;
    GetPort(&port);
    // Invalidating through shwInvalNode needs the report's port to be current.
    SetPort(r->report->window->header.window);
    shwFamDataChanged(r->table, r, code, data);
    SetPort(port);
    return 1;
}

static void shwFree(ShwRecord *r) {
    SmdTable *t = r->table;
    // The family closes first, while the listeners and handles are still in place. The tests below
    // let a half-started record pass: what was not added is still null.
    shwFamClose(r);
    if (r->rowStateListener) smdRemoveWindowListener(t, r->rowStateListener);
    if (r->sampleColListener) smdVarRemoveListener(r->sampleCol, r->sampleColListener);
    if (r->labelColListener) smdVarRemoveListener(r->labelCol, r->labelColListener);
    if (r->tableListeners) smdRemoveListeners(t, r->tableListeners);
    if (r->invalIdle) appRemoveIdleHandler(r->invalIdle);
    if (r->showIdle) appRemoveIdleHandler(r->showIdle);
    if (r->tableToShow) smdDispose(r->tableToShow);
    if (r->subgroupStarts) DisposeHandle(r->subgroupStarts);
    while (r->cellAxis.dependents) hdlDeinstall(&r->cellAxis.dependents, r->cellAxis.dependents);
    MEMFree(&r->blocks);
    MEMFree(&r->attrSizes);
}

static void shwClose(DocRecord *report) {
    ShwRecord *r = shwOf(report);
    if (!r) return;
    dspDispose(report->root);
    report->root = nullptr;
    shwFree(r);
    MEMFree(&r);
    reinterpret_cast<ShwDoc *>(report)->shw = nullptr;
}

// ---- the entry ---------------------------------------------------------------------------------

static int16_t titleItem(uint32_t type, int32_t options) {
    switch (type) {
        case shwTypeSub: return 1;
        case shwTypeInd: return 40;
        case shwTypeMa: return (options & 1) ? 50 : 49;
        case shwTypeCusum: return 51;
        case shwTypeAttr:
            // The lowest set bit of four decides: options 4 gives 38, and none gives 36.
            for (int b = 0; b < 4; b++)
                if (options & (1 << b)) return int16_t(36 + b);
            return 36;
        default: return 1;
    }
}

static void failStart(DocRecord *d) {
    if (d->window) docClose(&d->window->header, 0);
    else docDispose(d);
}

static bool listenColumns(ShwRecord *r) {
    if (r->labelCol) {
        r->labelColListener = smdVarAddListener(r->labelCol, intptr_t(r->labelCol), smdVarInUseListener);
        if (!r->labelColListener) return false;
    }
    if (r->sampleCol) {
        r->sampleColListener = smdVarAddListener(r->sampleCol, intptr_t(r->sampleCol), smdVarInUseListener);
        // A label listener added above stays noted in the record, so shwFree can remove it.
        if (!r->sampleColListener) return false;
    }
    return true;
}

static void fillCommon(ShwRecord *r, SmdTable *t, SmdRoles *roles, const ShwDlg *dlg) {
    r->table = t;
    r->chartType = dlg->chartType;
    r->showCount = 3;
    r->showFlags[0] = r->showFlags[1] = 1;
    r->showFlags[2] = 0;
    r->rowsUsed = smdGetRowCount(t);
    r->processCount = int16_t(roles->yCount);
    r->testsChosen = dlg->testsChosen;
    r->weight = dlg->weight;
    r->kSigma = dlg->kSigma;
    r->alpha = dlg->alpha;
    r->beta = dlg->beta;
    r->subgroupSize = int16_t(dlg->subgroupSize);
    r->cellAxis.cellTable = t;
    r->labelCol = roles->label;
    r->sampleCol = roles->freq;
    r->cellAxis.cellCol = r->labelCol;
    r->cellAxis.nomRecFlags = nomRecCountOnly;
}

static bool buildRoot(ShwRecord *r, DocRecord *d, int32_t options) {
    DspNode *body = dspNewVList(r->chartsList, nullptr);
    if (!body) return false;
    docSetRoot(d, body);
    r->titleList = dspFirstChild(d->root);
    r->tailList = dspNextSibling(dspNextSibling(r->titleList));
    Str255 title;
    if (smdIsByGroupView(r->table)) pstrCopy(smdGetNameC(r->table), title);
    else GetIndString(title, 4009, titleItem(r->chartType, options));
    Rect content = *docContentRect(d);
    dspNewTitleItem(r->titleList, &content, 1, title);
    return true;
}

int32_t shwStart(SmdTable *t, SmdRoles *roles, void *block, int32_t *out) {
    ShwDlg *dlg = static_cast<ShwDlg *>(block);
    if (!roles || roles->yCount < 1 || !dlg) return 1;
    utilWatchCursor();
    if (dlg->chartType == shwTypeVari) {
        void *vout = nullptr;
        return variStart(t, roles, int32_t(dlg->testsChosen), dlg->kSigma, dlg->alpha, &vout);
    }
    dlg->processCount = roles->yCount;
    dlg->sampleCol = roles->freq;
    dlg->labelCol = roles->label;
    int32_t size = shwFamSize(dlg->chartType, roles->yCount);
    if (size <= 0) {
        // A negative size is a refusal whose absolute value picks the alert text; 0 ends without a
        // message.
        if (size < 0) alertIndString(129, int16_t(-size));
        return 1;
    }
    DocRecord *d = docNew(PSTR("Shewhart"), int32_t(sizeof(ShwDoc)), shwClose, t, kitFourCC("vxcc"));
    if (!d) return 1;
    ShwRecord *r = static_cast<ShwRecord *>(MEMNewClearAlert(int32_t(sizeof(ShwRecord)), PSTR("ShwRecord")));
    if (!r) {
        failStart(d);
        return 1;
    }
    // Linked before the steps that can fail from here on, so that shwClose finds the record and
    // frees it.
    reinterpret_cast<ShwDoc *>(d)->shw = r;
    r->report = d;
    fillCommon(r, t, roles, dlg);
    SmdListenerSpec spec = {};
    // Only entry 1 is filled and the rest stays zero. The record is its second value, the one
    // shwDataListener reads.
    spec.entry[1] = {intptr_t(t), intptr_t(r), shwDataListener, 2};
    r->tableListeners = smdAddListeners(t, &spec, 2);
    if (!r->tableListeners || !listenColumns(r)) {
        failStart(d);
        return 1;
    }
    d->clickHook = shwPopup;
    d->drawHook = shwDrawHook;
    d->activateHook = shwActivateHook;
    if (!shwFamBuild(t, r, roles->yList, dlg->limitsTable, dlg->knownParms, dlg->optionFlags) || !r->chartsList) {
        // The charts' list joins the report's tree only once it is built:
        // it goes first, while the record its leaves name still exists.
        if (r->chartsList) dspDispose(r->chartsList), r->chartsList = nullptr;
        failStart(d);
        return 1;
    }
    // Row states are listened to only once the family is built, so shwRowStateListener does not
    // hand rows to charts that are not there.
    r->rowStateListener = smdAddWindowListener(t, intptr_t(r), shwRowStateListener);
    if (!r->rowStateListener || !buildRoot(r, d, dlg->optionFlags)) {
        failStart(d);
        return 1;
    }
    d->relayout = 1;
    docInvalFront();
    docShow(d, 0);
    docAdjustCursor();
    if (out) *out = 1;
    return 0;
}
