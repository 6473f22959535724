// The Sort and Stack dialogs: launch dialogs over the table's columns with
// one target list each (the keys, the columns to stack) and a title for the
// new table.
#include <cstring>

#include "tables/services.h"
#include "tables/dialogs.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "foundation/services.h"
#include "kit/resource.h"
#include "foundation/launchdlg.h"
#include "foundation/lists.h"
#include "kit/quickdraw.h"
#include "shell/winobj.h"
#include "table/services.h"
#include "table/smdata.h"
#include "table/svdview.h"

static const unsigned char kDescMark = 18;

void tdlgWatch(void) {
    CursHandle c = GetCursor(watchCursor);
    if (c) SetCursor(*c);
}

void tdlgDefaultTitle(DialogPtr d, int16_t item) {
    Str255 s;
    dlgGetText(d, item, s);
    winNumberTitle(s);
    dlgSetText(d, item, s);
}

void tdlgReadTitle(DialogPtr d, int16_t item, int32_t max, unsigned char *title) {
    dlgGetTextMax(d, item, title, (int16_t)max);
    if (title[0] == 0) winNumberTitle(title);
}

void tdlgWindowTitle(DialogPtr d, int16_t index) {
    Str255 s;
    GetIndString(s, 141, index);
    if (s[0]) SetWTitle(d, s);
}

// One role list over the columns: the source is list 0 at `firstList`.
void tdlgInitGroup(DlgState *st, DlgListGroup *g, DlgListEntry *lists, int32_t count, int16_t *tab, int16_t firstList,
                   int16_t firstAdd, int16_t removeItem) {
    std::memset(st, 0, sizeof *st);
    std::memset(g, 0, sizeof *g);
    st->helpItem = 3;
    st->tabOrder = tab;
    st->listGroup = g;
    st->flags = 1;  // shown by the caller once its items are set
    g->firstListItem = firstList;
    g->firstAddItem = firstAdd;
    g->removeItem = removeItem;
    g->listCount = count;
    g->lists = lists;
}

// The key rows' marker: blank ascending, character 18 descending.
static void setMarker(ListHandle l, int16_t row, Boolean descending) {
    char text[300];
    int16_t len = (int16_t)(sizeof text - 1);
    LGetCell(text, &len, Cell{row, 0}, l);
    if (len < 1) return;
    text[0] = descending ? (char)kDescMark : ' ';
    LSetCell(text, len, Cell{row, 0}, l);
}

// Direction values by source row: 0 untouched, 1 ascending, -1 descending.
static void directionPress(DlgListEntry &keys, int16_t *dir) {
    for (int16_t r = 0; r < svListRowCount(keys.list); ++r) {
        if (!svListIsSelected(keys.list, Cell{r, 0})) continue;
        int16_t &v = dir[keys.rowMap[r]];
        v = v < 1 ? (int16_t)1 : (int16_t)-1;
        setMarker(keys.list, r, v < 0);
    }
}

// A column that left the key list starts again undecided when it returns.
static void forgetRemoved(DlgListGroup *g, int16_t *dir, int16_t rows) {
    for (int16_t s = 0; s < rows; ++s)
        if (g->roleFlags[s] == 0) dir[s] = 0;
}

SmdTable *scdatSortDialog(SmdTable *t, int32_t mode) {
    DlgState st;
    DlgListGroup g;
    DlgListEntry lists[2] = {};
    int16_t tab[6] = {0};
    DlgTextItems text[4] = {1, 11, 255, 0};
    tdlgInitGroup(&st, &g, lists, 2, tab, 5, 7, 8);
    lists[1].maxRows = -1;
    lists[1].minRows = 1;
    lists[1].exclusiveMark = -1;  // room for the direction marker
    st.textItems = text;
    DialogPtr d = dlgLaunchOpen(t, &st, 3002, 0);
    if (!d) return nullptr;
    tdlgWindowTitle(d, 2);
    tdlgDefaultTitle(d, 11);
    if (mode == -1) dlgUncheckDisable(d, 10);
    else if (mode == 1) {
        HideDialogItem(d, 11);
        HideDialogItem(d, 12);
        dlgSetValue(d, 10, 1);
        dlgDisableItem(d, 10);
        st.textItems = nullptr;
    }
    dlgDisableItem(d, 9);
    int16_t rows = svListRowCount(lists[0].list);
    int16_t *dir = (int16_t *)MEMNewZeroAlert((rows ? rows : 1) * (int32_t)sizeof(int16_t), PSTR("tempSortDirs"));
    st.flags = 0;
    Boolean ok = dir && dlgStateShow(d, &st, 1);
    dlgDisableItem(d, 8);
    int16_t item = 0;
    while (ok) {
        item = dlgStateStep(d, &st);
        if (item == 1 || item == 2) break;
        if (item == 9) directionPress(lists[1], dir);
        if (item == 10) {
            Boolean replace = dlgToggleCheck(d, 10) != 0;
            dlgShowItemIf(d, 11, !replace);
            dlgShowItemIf(d, 12, !replace);
            dlgEnableItemIf(d, 11, !replace);
            dlgFocusItem(d, &st, replace ? 5 : 11);
        }
        forgetRemoved(&g, dir, rows);
        dlgEnableItemIf(d, 9, svListSelectedCount(lists[1].list) > 0);
    }
    SmdTable *r = nullptr;
    int16_t n = ok && item == 1 ? svListRowCount(lists[1].list) : 0;
    SmdVar **keys = nullptr;
    int16_t *desc = nullptr;
    Str255 title;
    int32_t how = 0;
    if (n > 0) {
        how = dlgGetValue(d, 10);
        desc = (int16_t *)MEMNewZeroAlert(n * (int32_t)sizeof(int16_t), PSTR("tempSortFlags"));
        if (desc) {
            for (int16_t k = 0; k < n; ++k) desc[k] = lists[1].rowMap[k];
            keys = (SmdVar **)svListStackFromRows(lists[0].list, desc, dir, n);
        }
        tdlgReadTitle(d, 11, smdMaxTitleLen(), title);
    }
    dlgLaunchClose(d, &st);
    MEMFree(&dir);
    if (keys) {
        tdlgWatch();
        r = smdSortTable(t, how ? smdGetNameC(t) : title, keys, desc, n, how);
        InitCursor();
        if (!r) alertIndString(4253, 20);
    }
    MEMFree(&keys);
    MEMFree(&desc);
    return r;
}

int32_t scdatStackDialog(SmdTable *t) {
    DlgState st;
    DlgListGroup g;
    DlgListEntry lists[2] = {};
    int16_t tab[8] = {0};
    DlgTextItems text[10] = {3, 9, 10, 11, 31, 31, 255, 0, 0, 0};
    tdlgInitGroup(&st, &g, lists, 2, tab, 5, 7, 8);
    lists[1].maxRows = -1;
    lists[1].minRows = 1;
    st.textItems = text;
    DialogPtr d = dlgLaunchOpen(t, &st, 3001, 0);
    if (!d) return 0;
    tdlgWindowTitle(d, 3);
    tdlgDefaultTitle(d, 11);
    st.flags = 0;
    Boolean ok = dlgStateShow(d, &st, 1) && dlgStateRun(d, &st);
    int16_t n = ok ? svListRowCount(lists[1].list) : 0;
    Str255 dataName, idName, title;
    SmdVar **cols = nullptr;
    if (n > 0) {
        dlgGetTextMax(d, 9, dataName, (int16_t)smdMaxVarNameLen());
        dlgGetTextMax(d, 10, idName, (int16_t)smdMaxVarNameLen());
        tdlgReadTitle(d, 11, smdMaxTitleLen(), title);
        int16_t rows[256];
        int16_t *map = n <= 256 ? rows : (int16_t *)MEMNewAlert(n * (int32_t)sizeof(int16_t), PSTR("tempStackRows"));
        if (map) {
            for (int16_t k = 0; k < n; ++k) map[k] = lists[1].rowMap[k];
            cols = (SmdVar **)svListStackFromRows(lists[0].list, map, nullptr, n);
            if (map != rows) MEMFree(&map);
        }
    }
    dlgLaunchClose(d, &st);
    if (!cols) return 0;
    tdlgWatch();
    SmdTable *r = smdStack(t, cols, nullptr, n, dataName, idName, title);
    if (r && !svdShowTable(r)) smdDispose(r);
    InitCursor();
    MEMFree(&cols);
    return n;
}
