// The join dialogs: the second table and the mode, the column choice and
// the key pairs. What the two sub-dialogs make is kept while the main
// dialog is open and offered again for the same second table.
#include <cstring>

#include "tables/services.h"
#include "tables/dialogs.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "foundation/services.h"
#include "kit/sound.h"
#include "shell/appstate.h"
#include "table/services.h"
#include "table/smdata.h"
#include "table/smdretype.h"

// Runs the join command's dialogs, from choosing the second table to calling scdatJoinRun.
// scdatJoinDialog keeps one JoinDialog and passes it to the column dialog and the key dialog,
// which return 1 when confirmed, 0 when cancelled and -1 on failure, and store their results in it
// on confirmation. Each result is tagged with the second table it was made for and is used only
// while that table is the chosen one. On OK the main dialog turns the results into a signed column
// selection and key arrays, closes, and then starts the join.
struct JoinDialog {
    SmdTable *first, *second;
    int16_t mode;  // radio item: 7 row number, 8 cartesian, 9 matching
    SmdTable *selTable;
    int16_t *sel;  // count, then 0-based combined indices (room A + B + 1)
    int16_t *dup;  // per combined column: the same-named column's index in the other table, or -1
    SmdTable *matchTable;
    int16_t *pairs;  // count, A first-table indices, then at A + 1: count, B second-table indices
    int32_t firstOptions, secondOptions;
};

static int32_t colsOf(SmdTable *t) { return t ? smdGetColCount(t) : 0; }

// map uses the combined numbering, first table's columns at 0 to A - 1 and the second's from A on,
// and needs room for A + B entries. With A = 3, map[4] is the first table's index for the name of
// the second table's column 1.
void scdatJoinSameNames(SmdTable *first, SmdTable *second, int32_t A, int32_t B, int16_t *map) {
    for (int32_t i = 0; i < A; ++i) map[i] = (int16_t)smdVarIndexByName(second, smdVarName(smdGetVar(first, i)));
    for (int32_t i = 0; i < B; ++i) map[A + i] = (int16_t)smdVarIndexByName(first, smdVarName(smdGetVar(second, i)));
}

// column is the index within t, not the combined one. An index without a variable leaves the row
// as it is; qualified shows the derived name, for columns whose name occurs in both tables.
void scdatJoinListRow(SmdTable *t, int32_t column, ListHandle list, int16_t row, Boolean qualified) {
    SmdVar *v = smdGetVar(t, column);
    if (!v) return;
    Str255 name;
    if (qualified) smdVarDerivedName(t, v, name);
    else pstrCopy(smdVarName(v), name);
    svListSetRowText(list, name + 1, name[0], row);
}

// ---- shared list plumbing

static ListHandle plainList(DialogPtr d, int16_t item) {
    Rect r;
    dlgGetItemRect(d, item, &r);
    InsetRect(&r, 3, 3);
    ListHandle l = svListNewRows(d, 0, 1, &r, 0, 0);
    // The item becomes a user item painted by the shared draw proc. If no list could be made the
    // item is left alone and the caller gets null.
    if (l) SetDialogItem(d, item, userItem, (Handle)dlgListItemDrawProc, &r);
    return l;
}

static ListHandle columnList(DialogPtr d, int16_t item, SmdTable *t) {
    Rect r;
    dlgGetItemRect(d, item, &r);
    InsetRect(&r, 3, 3);
    ListHandle l = svListNewColumnList(d, &r, t, 0, nullptr, 0);
    if (l) SetDialogItem(d, item, userItem, (Handle)dlgListItemDrawProc, &r);
    return l;
}

// A dialog whose lists the filter clicks but whose buttons this module
// runs itself (flags bit 1 keeps the state's own enabling out).
static DialogPtr openListDialog(int16_t id, DlgState *st, DlgListGroup *g, DlgListEntry *lists, int32_t n,
                                int16_t *tab) {
    // Clears st and g but not lists, which callers pass in zeroed. The list handles are filled in
    // after this returns, since making them needs the open dialog; item 5 + k belongs to lists[k].
    // The dialog is given the address of st, so st must outlive it.
    std::memset(st, 0, sizeof *st);
    std::memset(g, 0, sizeof *g);
    st->helpItem = 3;
    st->tabOrder = tab;
    st->listGroup = g;
    st->flags = 1;
    g->firstListItem = 5;
    g->firstAddItem = 200;
    g->addCount = 1;
    g->listCount = n;
    g->lists = lists;
    g->drawProc = dlgListItemDrawProc;
    // Not built: a click in one list leaves the others' selections alone.
    for (int32_t k = 0; k < n; ++k) lists[k].flags = dlgListNoDoubleClick | dlgListNotBuilt;
    return dlgOpen(id, 0, &st->savedPort, (intptr_t)st);
}

static void closeListDialog(DialogPtr d, DlgState *st) { dlgStateClose(d, st); }

static void setNameItem(DialogPtr d, int16_t item, SmdTable *t, int32_t max) {
    Str255 s;
    pstrCopy(smdGetNameC(t), s);
    if (s[0] > max) s[0] = (unsigned char)max;
    dlgSetText(d, item, s);
}

static void deleteRow(int16_t *a, int32_t n, int32_t r) {
    // n is the count before the removal: n = 5 and r = 1 move the 3 entries behind r down by one.
    std::memmove(a + r, a + r + 1, (size_t)(n - r - 1) * sizeof(int16_t));
}

// ---- the column choice

int32_t scdatJoinSelectColumns(JoinDialog *j, ConstStr255Param title) {
    int32_t A = colsOf(j->first), B = colsOf(j->second);
    // An earlier choice is reused only for the same second table. Then dup is borrowed from j;
    // otherwise it is a new map owned here until OK hands it over.
    Boolean same = j->selTable == j->second && j->sel && j->dup;
    int16_t *dup = j->dup;
    if (!same) {
        dup = (int16_t *)MEMNewClearAlert((A + B + 1) * (int32_t)sizeof(int16_t), PSTR("tempJoinSelDupList"));
        if (!dup) return -1;
        scdatJoinSameNames(j->first, j->second, A, B, dup);
    }
    int16_t *work = (int16_t *)MEMNewClearAlert(2 * (A + B + 1) * (int32_t)sizeof(int16_t), PSTR("tempJoinSelList"));
    if (!work) {
        if (dup != j->dup) MEMFree(&dup);
        return -1;
    }
    // One block serves two arrays: used is indexed by combined column, rowIdx by row of the chosen
    // list. rowIdx[i] must keep naming the column shown in row i, so list and array change
    // together.
    int16_t *used = work, *rowIdx = work + A + B + 1;
    DlgState st;
    DlgListGroup g;
    DlgListEntry lists[3] = {};
    int16_t tab[6] = {0};
    DialogPtr d = openListDialog(3012, &st, &g, lists, 3, tab);
    // Stays -1 unless the dialog and its three lists exist; after the loop it becomes 0, and 1
    // once the choice is stored.
    int32_t result = -1;
    if (d) {
        tdlgWindowTitle(d, 7);
        Str255 t;
        pstrCopy(title ? title : PSTR(""), t);
        if (t[0] > 63) t[0] = 63;
        dlgSetText(d, 11, t);
        setNameItem(d, 10, j->first, 63);
        setNameItem(d, 12, j->second, 63);
        lists[0].list = columnList(d, 5, j->first);
        lists[1].list = columnList(d, 6, j->second);
        lists[2].list = plainList(d, 7);
        for (int16_t k = 5; k <= 7; ++k) dlgTabOrderAdd(d, &st, (int16_t)-k);
    }
    if (d && lists[0].list && lists[1].list && lists[2].list) {
        int16_t n = 0;
        if (same)
            for (int16_t i = 0; i < j->sel[0]; ++i) {
                int16_t c = j->sel[1 + i];
                // Entries out of range or already listed are dropped, so a column appears at most
                // once and n stays within A + B.
                if (c < 0 || c >= A + B || used[c]) continue;
                int16_t row = svListAddRow(lists[2].list, -1, "", 0);
                if (row < 0) break;
                scdatJoinListRow(c < A ? j->first : j->second, c < A ? c : c - A, lists[2].list, row, dup[c] >= 0);
                used[c] = 1;
                rowIdx[n++] = c;
            }
        dlgDisableItem(d, 8);
        dlgDisableItem(d, 9);
        Boolean ok = dlgStateShow(d, &st, !same);
        int16_t item = 0;
        while (ok) {
            item = dlgStateStep(d, &st);
            if (item == 1 || item == 2) break;
            // The add button takes the selections of both source lists, a double-click only that
            // of the list clicked.
            Boolean dbl = st.doubleClick && (item == 5 || item == 6);
            if (item == 9 || dbl) {
                for (int32_t k = 0; k < 2; ++k) {
                    if (dbl && item != 5 + k) continue;
                    ListHandle l = lists[k].list;
                    for (int16_t r = 0; r < svListRowCount(l); ++r) {
                        if (!svListIsSelected(l, Cell{r, 0})) continue;
                        // Deselecting comes before the used test, so a column that was chosen
                        // earlier loses its highlight without being added again.
                        LSetSelect(0, Cell{r, 0}, l);
                        // With A = 4, row 2 of the second list is combined column 6.
                        int16_t c = (int16_t)(k == 0 ? r : A + r);
                        if (used[c]) continue;
                        int16_t row = svListAddRow(lists[2].list, -1, "", 0);
                        if (row < 0) break;
                        scdatJoinListRow(k == 0 ? j->first : j->second, r, lists[2].list, row, dup[c] >= 0);
                        LSetSelect(1, Cell{row, 0}, lists[2].list);
                        used[c] = 1;
                        rowIdx[n++] = c;
                    }
                }
            }
            // Goes from the last row up, so that a deletion does not shift rows still to be
            // visited. The used mark is cleared before deleteRow overwrites rowIdx[r].
            if (item == 8)
                for (int16_t r = (int16_t)(n - 1); r >= 0; --r) {
                    if (!svListIsSelected(lists[2].list, Cell{r, 0})) continue;
                    LDelRow(1, r, lists[2].list);
                    used[rowIdx[r]] = 0;
                    deleteRow(rowIdx, n--, r);
                }
            dlgEnableItemIf(d, 9, svListSelectedCount(lists[0].list) + svListSelectedCount(lists[1].list) > 0);
            dlgEnableItemIf(d, 8, svListSelectedCount(lists[2].list) > 0);
            dlgEnableItemIf(d, 1, same || n > 0);
        }
        result = 0;
        if (ok && item == 1) {
            // The new array is allocated before the old one is freed, so a failure here leaves the
            // former choice in place.
            int16_t *sel = (int16_t *)MEMNewClearAlert((A + B + 1) * (int32_t)sizeof(int16_t), PSTR("tempJoinSelList"));
            if (!sel) result = -1;
            else {
                sel[0] = n;
                std::memcpy(sel + 1, rowIdx, (size_t)n * sizeof(int16_t));
                MEMFree(&j->sel);
                j->sel = sel;
                // A new map replaces the old one, while a borrowed map is the old one and must not
                // be freed. Setting dup to null keeps the clean-up below from freeing what j now
                // owns.
                if (dup != j->dup) MEMFree(&j->dup);
                j->dup = dup;
                dup = nullptr;
                j->selTable = j->second;
                result = 1;
            }
        }
    }
    if (d) closeListDialog(d, &st);
    if (dup && dup != j->dup) MEMFree(&dup);
    MEMFree(&work);
    return result;
}

// ---- the key pairs

static void mirrorSelection(ListHandle from, ListHandle to) {
    // Each row of the target is set or cleared, so old highlights go, also in rows beyond the end
    // of a shorter source list.
    for (int16_t r = 0; r < svListRowCount(to); ++r)
        LSetSelect(r < svListRowCount(from) && svListIsSelected(from, Cell{r, 0}), Cell{r, 0}, to);
}

// Pass -1 to start from the top; -1 comes back when no selected row follows.
static int16_t nextSelected(ListHandle l, int16_t after) {
    for (int16_t r = (int16_t)(after + 1); r < svListRowCount(l); ++r)
        if (svListIsSelected(l, Cell{r, 0})) return r;
    return -1;
}

// Pairs the selected rows of the two lists in order: rows 0 and 2 against 1 and 4 give (0, 1) and
// (2, 4).
void scdatJoinMatchPair(JoinDialog *j, ListHandle *lists, int16_t *used, int16_t *rowIdx, int16_t *n) {
    int32_t A = colsOf(j->first);
    int16_t a = -1, b = -1;
    while ((a = nextSelected(lists[0], a)) >= 0 && (b = nextSelected(lists[1], b)) >= 0) {
        // A column can be in one pair only, which also keeps the first half of rowIdx from growing
        // into the second half at A. A refused pair beeps and stays selected, and the walk goes on
        // with the next.
        if (used[a] || used[A + b]) {
            SysBeep(10);
            continue;
        }
        int16_t r1 = svListAddRow(lists[2], -1, "", 0), r2 = svListAddRow(lists[3], -1, "", 0);
        if (r1 < 0 || r2 < 0) break;
        scdatJoinListRow(j->first, a, lists[2], r1, 0);
        scdatJoinListRow(j->second, b, lists[3], r2, 0);
        rowIdx[*n] = a;
        rowIdx[A + *n] = b;
        ++*n;
        used[a] = used[A + b] = 1;
        LSetSelect(0, Cell{a, 0}, lists[0]);
        LSetSelect(0, Cell{b, 0}, lists[1]);
        LSetSelect(1, Cell{r1, 0}, lists[2]);
        LSetSelect(1, Cell{r2, 0}, lists[3]);
    }
}

// A pair goes when either of its rows is selected. Both lists and both halves of rowIdx shrink
// together, so that row r means the same pair in all of them, and working upward keeps the rows
// still to come in place.
void scdatJoinMatchRemove(JoinDialog *j, ListHandle *lists, int16_t *used, int16_t *rowIdx, int16_t *n) {
    int32_t A = colsOf(j->first);
    for (int16_t r = (int16_t)(*n - 1); r >= 0; --r) {
        if (!svListIsSelected(lists[2], Cell{r, 0}) && !svListIsSelected(lists[3], Cell{r, 0})) continue;
        LDelRow(1, r, lists[2]);
        LDelRow(1, r, lists[3]);
        // The marks are cleared first, because deleteRow overwrites the indices they are found by.
        used[rowIdx[r]] = 0;
        used[A + rowIdx[A + r]] = 0;
        deleteRow(rowIdx, *n, r);
        deleteRow(rowIdx + A, *n, r);
        --*n;
    }
}

// Nothing in j changes unless OK is chosen and the new array could be allocated, so a cancel
// leaves earlier pairs and options usable.
int32_t scdatJoinMatchDialog(JoinDialog *j) {
    int32_t A = colsOf(j->first), B = colsOf(j->second);
    // With each column in one pair at most, there can be no more pairs than the smaller table has
    // columns.
    int32_t most = A < B ? A : B;
    Boolean same = j->matchTable == j->second && j->pairs;
    int16_t *work =
        (int16_t *)MEMNewClearAlert(2 * (A + B + 1) * (int32_t)sizeof(int16_t), PSTR("tempJoinMatchLEdFlags"));
    if (!work) return -1;
    int16_t *used = work, *rowIdx = work + A + B + 1;  // first indices at 0, second at A
    DlgState st;
    DlgListGroup g;
    DlgListEntry lists[4] = {};
    int16_t tab[8] = {0};
    DialogPtr d = openListDialog(3011, &st, &g, lists, 4, tab);
    int32_t result = -1;
    if (d) {
        tdlgWindowTitle(d, 6);
        setNameItem(d, 15, j->first, 63);
        setNameItem(d, 16, j->second, 63);
        lists[0].list = columnList(d, 5, j->first);
        lists[1].list = columnList(d, 6, j->second);
        lists[2].list = plainList(d, 7);
        lists[3].list = plainList(d, 8);
        for (int16_t k = 5; k <= 8; ++k) dlgTabOrderAdd(d, &st, (int16_t)-k);
    }
    if (d && lists[0].list && lists[1].list && lists[2].list && lists[3].list) {
        ListHandle ls[4] = {lists[0].list, lists[1].list, lists[2].list, lists[3].list};
        int16_t n = 0;
        // The options belong to the pairs: a different second table starts with none set.
        int32_t o1 = same ? j->firstOptions : 0, o2 = same ? j->secondOptions : 0;
        if (same)
            for (int16_t i = 0; i < j->pairs[0] && i < most; ++i) {
                // The second half lies behind the first half's A slots and its own count: with A =
                // 3 it starts at pairs[5].
                int16_t a = j->pairs[1 + i], b = j->pairs[A + 2 + i];
                if (a < 0 || a >= A || b < 0 || b >= B || used[a] || used[A + b]) continue;
                int16_t r1 = svListAddRow(ls[2], -1, "", 0), r2 = svListAddRow(ls[3], -1, "", 0);
                if (r1 < 0 || r2 < 0) break;
                scdatJoinListRow(j->first, a, ls[2], r1, 0);
                scdatJoinListRow(j->second, b, ls[3], r2, 0);
                rowIdx[n] = a;
                rowIdx[A + n] = b;
                ++n;
                used[a] = used[A + b] = 1;
            }
        dlgSetValue(d, 11, (o1 & 1) != 0);
        dlgSetValue(d, 12, (o2 & 1) != 0);
        dlgSetValue(d, 13, (o1 & 2) != 0);
        dlgSetValue(d, 14, (o2 & 2) != 0);
        dlgDisableItem(d, 9);
        dlgDisableItem(d, 10);
        for (int16_t i = 11; i <= 14; ++i) dlgEnableItemIf(d, i, n > 0);
        Boolean ok = dlgStateShow(d, &st, n == 0);
        int16_t item = 0;
        while (ok) {
            item = dlgStateStep(d, &st);
            if (item == 1 || item == 2) break;
            // A click in a source list clears the pair lists, and the reverse below, so selections
            // to be paired and pairs to be removed do not mix.
            if (item == 5 || item == 6) {
                svListDeselectAll(ls[2]);
                svListDeselectAll(ls[3]);
            }
            if (item == 7 || item == 8) {
                svListDeselectAll(ls[0]);
                svListDeselectAll(ls[1]);
                // A pair is highlighted in both lists, whichever of them was clicked.
                mirrorSelection(item == 7 ? ls[2] : ls[3], item == 7 ? ls[3] : ls[2]);
            }
            if (item == 10) scdatJoinMatchPair(j, ls, used, rowIdx, &n);
            if (item == 9) scdatJoinMatchRemove(j, ls, used, rowIdx, &n);
            if (item >= 11 && item <= 14) dlgToggleCheck(d, item);
            int16_t s1 = svListSelectedCount(ls[0]), s2 = svListSelectedCount(ls[1]);
            // Equal counts above zero give each selected row a partner when scdatJoinMatchPair
            // walks the two selections.
            dlgEnableItemIf(d, 10, s1 == s2 && s1 > 0);
            dlgEnableItemIf(d, 9, s1 + s2 + svListSelectedCount(ls[2]) + svListSelectedCount(ls[3]) > 0);
            Boolean paired = svListRowCount(ls[2]) == svListRowCount(ls[3]) && svListRowCount(ls[2]) > 0;
            for (int16_t i = 11; i <= 14; ++i) dlgEnableItemIf(d, i, paired);
            dlgEnableItemIf(d, 1, paired);
        }
        result = 0;
        if (ok && item == 1) {
            // With A = 3, B = 4 and n = 2 the block has 9 entries: the counts at 0 and 4,
            // first-table indices at 1 and 2, second-table indices at 5 and 6.
            int16_t *pairs =
                (int16_t *)MEMNewClearAlert((A + B + 2) * (int32_t)sizeof(int16_t), PSTR("tempJoinMatchLists"));
            if (!pairs) result = -1;
            else {
                pairs[0] = n;
                pairs[A + 1] = n;
                std::memcpy(pairs + 1, rowIdx, (size_t)n * sizeof(int16_t));
                std::memcpy(pairs + A + 2, rowIdx + A, (size_t)n * sizeof(int16_t));
                MEMFree(&j->pairs);
                j->pairs = pairs;
                j->matchTable = j->second;
                // These are the bits joinWalk tests: 1 for one row per run of equal keys, 2 for
                // keeping unmatched rows. Items 11 and 13 checked give firstOptions = 3.
                j->firstOptions = (dlgGetValue(d, 11) ? 1 : 0) | (dlgGetValue(d, 13) ? 2 : 0);
                j->secondOptions = (dlgGetValue(d, 12) ? 1 : 0) | (dlgGetValue(d, 14) ? 2 : 0);
                result = 1;
            }
        }
    }
    if (d) closeListDialog(d, &st);
    MEMFree(&work);
    return result;
}

// ---- the main dialog

static SmdTable *rowTable(ListHandle l, int16_t row) {
    // Column 1 of the list holds the raw bytes of the table pointer, stored there by
    // scdatJoinDialog. t starts as null in case the cell is empty.
    SmdTable *t = nullptr;
    int16_t len = (int16_t)sizeof t;
    LGetCell(&t, &len, Cell{row, 1}, l);
    return t;
}

// Radio group and j->mode change together here, so they stay in step.
static void setMode(DialogPtr d, JoinDialog *j, int16_t item) {
    dlgRadioGroup(d, 7, 9, item);
    j->mode = item;
}

// The selection the join engine reads: count, then signed 1-based entries.
static int16_t *joinSelection(JoinDialog *j, Boolean chosen) {
    int32_t A = colsOf(j->first), B = colsOf(j->second);
    int16_t *out = (int16_t *)MEMNewClearAlert((A + B + 1) * (int32_t)sizeof(int16_t), PSTR("joinSelList"));
    if (!out) return nullptr;
    // Without a choice the result takes the columns of both tables in their own order. j->dup must
    // be set, and j->sel too if chosen; the caller frees the array.
    int16_t n = chosen ? j->sel[0] : (int16_t)(A + B);
    out[0] = n;
    for (int16_t i = 0; i < n; ++i) {
        int16_t c = chosen ? j->sel[1 + i] : i;
        // Counting from 1 lets column 0 carry a sign too: column 4 with a namesake in the other
        // table becomes -5, column 2 without one becomes 3.
        out[1 + i] = (int16_t)(j->dup[c] >= 0 ? -(c + 1) : c + 1);
    }
    return out;
}

static void freeJoin(JoinDialog *j) {
    MEMFree(&j->sel);
    MEMFree(&j->dup);
    MEMFree(&j->pairs);
}

// Returns 0 when t is null, the dialog or its list cannot be made, the user cancels, a sub-dialog
// fails or the key array cannot be allocated.
int32_t scdatJoinDialog(SmdTable *t) {
    if (!t) return 0;
    JoinDialog j = {};
    j.first = t;
    j.mode = 7;
    DlgState st;
    DlgListGroup g;
    DlgListEntry e = {};
    int16_t tab[4] = {0};
    DlgTextItems text[4] = {1, 6, 255, 0};
    std::memset(&st, 0, sizeof st);
    std::memset(&g, 0, sizeof g);
    st.helpItem = 3;
    st.tabOrder = tab;
    st.listGroup = &g;
    st.textItems = text;
    st.flags = 1;
    g.firstListItem = 5;
    g.listCount = 1;
    g.lists = &e;
    g.drawProc = dlgListItemDrawProc;
    e.flags = dlgListNoDoubleClick;
    DialogPtr d = dlgOpen(3010, 0, &st.savedPort, (intptr_t)&st);
    if (!d) return 0;
    tdlgWindowTitle(d, 5);
    setNameItem(d, 11, t, 63);
    int16_t n = 0;
    // Tables without rows are not offered, since smdJoin refuses them. t itself is not excluded,
    // so a table can be joined with itself. The loop that fills the list applies the same test, so
    // it matches the n rows counted here.
    for (SmdTable *o = appNextTable(nullptr); o; o = appNextTable(o))
        if (smdGetRowCount(o) > 0) ++n;
    e.list = dlgTwoColumnListNew(d, &st, 5, n);
    if (!e.list) {
        dlgStateClose(d, &st);
        return 0;
    }
    int16_t row = 0;
    for (SmdTable *o = appNextTable(nullptr); o && row < n; o = appNextTable(o)) {
        if (smdGetRowCount(o) <= 0) continue;
        Str255 name;
        pstrCopy(smdGetNameC(o), name);
        if (name[0] > 63) name[0] = 63;
        LSetCell(name + 1, name[0], Cell{row, 0}, e.list);
        LSetCell(&o, (int16_t)sizeof o, Cell{row, 1}, e.list);
        ++row;
    }
    tdlgDefaultTitle(d, 6);
    setMode(d, &j, 7);
    // The modes and the column choice depend on the second table, so they stay disabled until one
    // is selected.
    for (int16_t i = 7; i <= 10; ++i) dlgDisableItem(d, i);
    Boolean ok = dlgStateShow(d, &st, 1);
    int16_t item = 0;
    while (ok) {
        item = dlgStateStep(d, &st);
        if (item == 1 || item == 2) break;
        if (item == 5) {
            // With no row selected second is null, which disables the modes and OK again.
            int16_t s = svListNextSelected(e.list, -1, nullptr, nullptr);
            SmdTable *second = s >= 0 ? rowTable(e.list, s) : nullptr;
            for (int16_t i = 7; i <= 10; ++i) dlgEnableItemIf(d, i, second != nullptr);
            if (second && second != j.second) setNameItem(d, 12, second, 63);
            j.second = second;
            // Results made for another table do not apply here: the column box is cleared and
            // matching falls back to row number. The arrays stay in j, so going back to the former
            // table offers them again.
            if (second && j.selTable != second) dlgSetValue(d, 10, 0);
            if (second && j.mode == 9 && j.matchTable != second) setMode(d, &j, 7);
        }
        if (item == 7 || item == 8) setMode(d, &j, item);
        if (item == 9) {
            int32_t got = scdatJoinMatchDialog(&j);
            // A failed sub-dialog ends the main dialog as if it had been cancelled.
            if (got < 0) {
                item = 2;
                break;
            }
            // Matching is switched on only by confirmed pairs. A cancel sets the former mode
            // again, which may itself be matching with its earlier pairs.
            setMode(d, &j, got == 1 ? 9 : j.mode);
        }
        if (item == 10) {
            // Unchecking goes back to all columns without a dialog and keeps the choice for later;
            // checking opens the dialog and holds only if it is confirmed.
            if (dlgGetValue(d, 10)) dlgSetValue(d, 10, 0);
            else {
                Str255 title;
                dlgGetText(d, 6, title);
                int32_t got = scdatJoinSelectColumns(&j, title);
                if (got < 0) {
                    item = 2;
                    break;
                }
                dlgSetValue(d, 10, got == 1);
            }
        }
        dlgEnableItemIf(d, 1, j.second != nullptr);
    }
    Boolean go = ok && item == 1 && j.second;
    int16_t *selection = nullptr;
    Str255 title;
    JoinSpec spec = {};
    SmdVar **keys = nullptr;
    int16_t mode = 0;
    if (go) {
        int32_t A = colsOf(j.first), B = colsOf(j.second);
        Boolean chosen = dlgGetValue(d, 10) && j.selTable == j.second && j.sel;
        // Without a usable choice the name map may be absent or belong to another second table, so
        // it is built afresh; joinSelection needs it to sign the entries.
        if (!chosen || !j.dup) {
            MEMFree(&j.dup);
            j.dup = (int16_t *)MEMNewClearAlert((A + B + 1) * (int32_t)sizeof(int16_t), PSTR("joinSelDupList"));
            if (j.dup) scdatJoinSameNames(j.first, j.second, A, B, j.dup);
            chosen = 0;
        }
        selection = j.dup ? joinSelection(&j, chosen) : nullptr;
        spec.first = j.first;
        spec.second = j.second;
        if (j.mode == 9 && j.pairs && j.matchTable == j.second) {
            int16_t count = j.pairs[0];
            // One block holds both key arrays, the first table's keys at 0 and the second's at
            // count, so a single free releases both.
            keys = (SmdVar **)MEMNewClearAlert(2 * (count ? count : 1) * (int32_t)sizeof(SmdVar *), PSTR("matchStack"));
            if (keys) {
                for (int16_t i = 0; i < count; ++i) {
                    keys[i] = smdGetVar(j.first, j.pairs[1 + i]);
                    keys[count + i] = smdGetVar(j.second, j.pairs[A + 2 + i]);
                }
                spec.firstKeyCount = spec.secondKeyCount = count;
                spec.firstKeys = keys;
                spec.secondKeys = keys + count;
                spec.firstOptions = j.firstOptions;
                spec.secondOptions = j.secondOptions;
            } else go = 0;
        }
        // Items 7, 8 and 9 become 0, 1 and 2, the mode numbers smdJoin uses.
        mode = (int16_t)(j.mode - 7);
        // The title must be read while the dialog is still open; the join itself runs after it has
        // closed.
        tdlgReadTitle(d, 6, smdMaxTitleLen(), title);
    }
    dlgStateClose(d, &st);
    if (go && selection) scdatJoinRun(&spec, selection, mode, title);
    // spec points into keys, so the arrays are released only after the join has run.
    MEMFree(&selection);
    MEMFree(&keys);
    freeJoin(&j);
    return go ? 1 : 0;
}
