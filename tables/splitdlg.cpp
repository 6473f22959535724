// The Split dialog: the split-by column, the columns to split, the group
// columns, and what becomes of the remaining columns (all kept, all
// dropped, or chosen in the keep dialog).
#include <cstring>

#include "tables/services.h"
#include "tables/dialogs.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "foundation/services.h"
#include "kit/sound.h"
#include "table/services.h"
#include "table/smdata.h"

// Runs two modal dialogs and turns the user's choices into a SplitSpec, an ordered list of column
// pointers with the size of each section. splitDialog lets the user move columns from the list at
// index 0 into the lists indexed by these constants, with roleFlags holding 0 for a column not yet
// assigned. Its item 15 opens splitKeepDialog, which marks leftover columns in an array that
// splitDialog owns. On OK fillSpec reads the lists, the role flags and those marks, so it has to
// run before the dialog is closed.
enum { kBy = 1, kSplits = 2, kGroups = 3 };
enum { kTaken = 0x0E };  // a linked summary's group column: in no list's reach

// Returns 1 when the selected columns are the ones to keep, -1 when they are the ones to drop, and
// previous on Cancel or failure. keep is indexed by row of the source list and changes only on OK.
int32_t splitKeepDialog(SmdTable *t, ListHandle source, const int16_t *roles, int16_t *keep, int32_t previous) {
    DlgState st;
    DlgListGroup g;
    DlgListEntry e = {};
    int16_t tab[4] = {0};
    std::memset(&st, 0, sizeof st);
    std::memset(&g, 0, sizeof g);
    st.helpItem = 3;
    st.helpTopic = 585;
    st.tabOrder = tab;
    st.listGroup = &g;
    g.firstListItem = 5;
    g.listCount = 1;
    g.lists = &e;
    g.drawProc = dlgListItemDrawProc;
    DialogPtr d = dlgOpen(180, 0, &st.savedPort, (intptr_t)&st);
    if (!d) return previous;
    tdlgWindowTitle(d, 16);
    Rect r;
    dlgGetItemRect(d, 5, &r);
    InsetRect(&r, 3, 3);
    e.list = svListNewRows(d, 0, 1, &r, 0, 0);
    int16_t n = svListRowCount(source), shown = 0;
    int16_t *rowOf = (int16_t *)MEMNewClearAlert((n ? n : 1) * (int32_t)sizeof(int16_t), PSTR("dlgSplitKeepRows"));
    if (!e.list || !rowOf) {
        MEMFree(&rowOf);
        dlgStateClose(d, &st);
        return previous;
    }
    SetDialogItem(d, 5, userItem, (Handle)g.drawProc, &r);
    dlgTabOrderAdd(d, &st, -5);
    for (int16_t s = 0; s < n; ++s) {
        if (roles[s]) continue;
        SmdVar *v = svListRowColumn(source, s);
        const unsigned char *name = smdVarName(v);
        int16_t row = svListAddRow(e.list, -1, name + 1, name[0]);
        if (row < 0) break;
        // Columns with a role are left out, so the two lists number their rows differently: with
        // roles 0, 2, 0 the dialog shows source rows 0 and 2, and rowOf holds 0, 2.
        rowOf[shown++] = s;
        if (keep[s]) LSetSelect(1, Cell{row, 0}, e.list);
    }
    e.minRows = 1;  // OK only with a selected row
    dlgSetRadioRange(d, 6, 2, previous == 7 ? 2 : 1);
    Boolean ok = dlgStateShow(d, &st, svListSelectedCount(e.list) == 0);
    int16_t item = 0;
    while (ok) {
        item = dlgStateStep(d, &st);
        if (item == 1 || item == 2) break;
        if (item == 6 || item == 7) dlgRadioGroup(d, 6, 7, item);
        dlgEnableItemIf(d, 1, svListSelectedCount(e.list) > 0);
    }
    int32_t result = previous;
    if (ok && item == 1) {
        for (int16_t k = 0; k < shown; ++k) keep[rowOf[k]] = svListIsSelected(e.list, Cell{k, 0}) ? 1 : 0;
        result = dlgGetValue(d, 6) ? 1 : -1;
    }
    MEMFree(&rowOf);
    dlgStateClose(d, &st);
    (void)t;
    return result;
}

static Boolean unassignedLeft(DlgListGroup *g, int16_t rows) {
    for (int16_t s = 0; s < rows; ++s)
        if (g->roleFlags[s] == 0) return 1;
    return 0;
}

// The column list in its order: split-by, A, B, D (table order), C.
static Boolean fillSpec(SplitSpec *spec, DlgListGroup *g, SmdVar *const *linked, int32_t A, const int16_t *keep,
                        int32_t radio, int32_t keepChoice) {
    ListHandle src = g->lists[0].list;
    int16_t rows = svListRowCount(src);
    int32_t B = svListRowCount(g->lists[kGroups].list), C = svListRowCount(g->lists[kSplits].list), D = 0;
    // Counts all source rows as possible remaining columns, the most that D can reach.
    int32_t total = 1 + A + B + C + rows;
    spec->cols = (SmdVar **)MEMNewClearAlert(total * (int32_t)sizeof(SmdVar *), PSTR("dlgSplitSmdVList"));
    if (!spec->cols) return 0;
    int32_t k = 0;
    spec->cols[k++] = svListRowColumn(src, g->lists[kBy].rowMap[0]);
    for (int32_t i = 0; i < A; ++i) spec->cols[k++] = linked[i];
    for (int32_t i = 0; i < B; ++i) spec->cols[k++] = svListRowColumn(src, g->lists[kGroups].rowMap[i]);
    if (radio != 14)
        for (int16_t s = 0; s < rows; ++s) {
            if (g->roleFlags[s]) continue;
            // A keepChoice of 1 keeps the marked columns and -1 the unmarked ones. Marks on
            // columns that were given a role later have no effect, because the role test above
            // skips those first.
            if (radio == 15 && (keepChoice > 0) != (keep && keep[s] != 0)) continue;
            spec->cols[k++] = svListRowColumn(src, s);
            ++D;
        }
    // With A = 1, B = 2, D = 3 and C = 2 the split-by column is at 0, the linked one at 1, the
    // groups at 2 and 3, the remaining ones at 4 to 6 and these at 7 and 8.
    for (int32_t i = 0; i < C; ++i) spec->cols[k++] = svListRowColumn(src, g->lists[kSplits].rowMap[i]);
    spec->linked = A;
    spec->groups = B;
    spec->splits = C;
    spec->kept = D;
    return 1;
}

// The spec is stored in *out before the tests, so the caller has it to free even when the result
// is 0. Its cols array holds pointers to columns that still belong to the source table.
Boolean splitDialog(SmdTable *t, SplitSpec **out, int32_t linkedSummary, unsigned char *title) {
    SplitSpec *spec = (SplitSpec *)MEMNewClearAlert((int32_t)sizeof(SplitSpec), PSTR("tempDlgSplit"));
    *out = spec;
    if (!spec || !t) return 0;
    SmdVar **linked = nullptr;
    int32_t A = 0;
    SmdTable *source = t;
    // A linked summary is split through its source: the dialog lists the source's columns, and the
    // summary's group columns are put in by fillSpec without being asked for.
    if (linkedSummary && summIsSummaryTable(t) && smdGetSource(t)) {
        linked = summGroupCols(t);
        A = summGroupColCount(t);
        source = smdGetSource(t);
    }
    DlgState st;
    DlgListGroup g;
    DlgListEntry lists[4] = {};
    int16_t tab[8] = {0};
    DlgTextItems text[4] = {1, 16, 255, 0};
    tdlgInitGroup(&st, &g, lists, 4, tab, 5, 10, 9);
    st.helpTopic = 584;
    st.textItems = text;
    lists[kBy].maxRows = 1;
    lists[kBy].minRows = 1;
    lists[kSplits].maxRows = -1;
    lists[kSplits].minRows = 1;
    lists[kGroups].maxRows = -1;
    DialogPtr d = dlgLaunchOpen(source, &st, 179, 0);
    if (!d) return 0;
    tdlgWindowTitle(d, 4);
    tdlgDefaultTitle(d, 16);
    int16_t rows = svListRowCount(lists[0].list);
    for (int32_t i = 0; i < A; ++i) {
        int32_t s = smdVarIndex(source, linked[i]);
        // Being nonzero, the flag makes unassignedLeft and fillSpec pass over the column, so it
        // does not enter cols a second time as a remaining one.
        if (s >= 0 && s < rows) g.roleFlags[s] = kTaken;
    }
    dlgSetRadioRange(d, 13, 3, 1);
    dlgDisableItem(d, 15);
    int16_t *keep = nullptr;
    int32_t keepChoice = 0;
    st.flags = 0;
    Boolean ok = dlgStateShow(d, &st, 1);
    int16_t item = 0;
    while (ok) {
        item = dlgStateStep(d, &st);
        if (item == 1 || item == 2) break;
        if (item == 13 || item == 14) dlgRadioGroup(d, 13, 15, item);
        if (item == 15) {
            // Made on first use and held until the dialog ends, so earlier marks are still there
            // when the keep dialog is opened again.
            if (!keep)
                keep = (int16_t *)MEMNewClearAlert((rows ? rows : 1) * (int32_t)sizeof(int16_t), PSTR("dlgSplitKeep"));
            if (!keep) {
                SysBeep(10);
                item = 2;
                break;
            }
            int32_t was = keepChoice;
            keepChoice = splitKeepDialog(source, lists[0].list, g.roleFlags, keep, keepChoice);
            // A result of 0 means that the keep dialog has not been confirmed yet, so the radio
            // buttons stay as they were.
            if (keepChoice != 0 && (keepChoice != was || dlgGetValue(d, 15) == 0)) dlgRadioGroup(d, 13, 15, 15);
        }
        Boolean choose =
            svListRowCount(lists[kBy].list) == 1 && svListRowCount(lists[kSplits].list) > 0 && unassignedLeft(&g, rows);
        dlgEnableItemIf(d, 15, choose);
        // Moving columns can take away the conditions for a choice; the setting then falls back to
        // keeping all.
        if (!choose && dlgGetValue(d, 15)) dlgRadioGroup(d, 13, 15, 13);
    }
    Boolean result = 0;
    if (ok && item == 1 && svListRowCount(lists[kBy].list) == 1 && svListRowCount(lists[kSplits].list) > 0) {
        // The range counts from 1, so adding 12 gives the item number: 13 keeps all, 14 drops all
        // and 15 goes by the marks.
        int32_t radio = dlgGetRadioRange(d, 13, 3) + 12;
        result = fillSpec(spec, &g, linked, A, keep, radio, keepChoice);
        tdlgReadTitle(d, 16, smdMaxTitleLen(), title);
    }
    dlgLaunchClose(d, &st);
    MEMFree(&keep);
    return result;
}
