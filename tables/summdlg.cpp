// The Summary dialog: group columns with their order marks, subgroup
// columns, and a list of statistics chosen from the statistics menu for
// the selected columns.
#include <cstring>

#include "tables/services.h"
#include "tables/dialogs.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "foundation/services.h"
#include "kit/menu.h"
#include "kit/resource.h"
#include "kit/sound.h"
#include "table/services.h"
#include "table/smdata.h"

// Runs a modal dialog and turns what the user leaves in its lists into a SummSpec. summDialog
// seeds the lists, then loops: each pass notes the selected statistics, waits for an item, acts on
// it and updates the buttons. Chosen statistics live twice, as visible rows and as StatStack
// entries, and both must change together because a row number is also the stack index. Group order
// is kept only in the first byte of each Group row. After OK, fillSpec reads the lists and the
// stack, so it must run while the dialog is still open.
enum { kGroup = 1, kSubgroup = 2, kStats = 3 };
static const unsigned char kDescMark = 18;

// The statistics chosen so far, parallel to the rows of the statistics list.
struct StatStack {
    // A null entry stands for a statistic chosen without a column. The stack owns both arrays
    // until fillSpec hands them to the spec.
    SmdVar **cols;
    int16_t *codes;
    // Entries in use, and entries that both arrays can hold.
    int32_t count, room;
};

static Boolean statPush(StatStack *s, SmdVar *v, int16_t code) {
    if (s->count == s->room) {
        int32_t more = s->room + 5;
        if (!MEMGrowAlert(&s->cols, s->room, more, (int32_t)sizeof(SmdVar *), PSTR("tempColStack")) ||
            !MEMGrowAlert(&s->codes, s->room, more, (int32_t)sizeof(int16_t), PSTR("tempStatStack")))
            return 0;
        // Raised only once both arrays have grown, so a failure halfway never leaves room larger
        // than either array.
        s->room = more;
    }
    s->cols[s->count] = v;
    s->codes[s->count++] = code;
    return 1;
}

static void statRowText(int16_t code, SmdVar *v, unsigned char *out) {
    Str255 name;
    MenuHandle m = GetMenu(2020);
    name[0] = 0;
    // Menu items count from 1 and codes from 0, so code 7 reads item 8. Without the menu the name
    // stays empty.
    if (m) GetMenuItemText(m, (int16_t)(code + 1), name);
    pstrPadAnnotated(name, v ? smdVarName(v) : nullptr, nullptr, out, 31);
}

// Adds the statistic for every selected source column, or once without a
// column; a non-numeric column takes only the counts.
static Boolean summStatAdd(DlgListGroup *g, StatStack *s, int16_t code) {
    ListHandle src = g->lists[0].list, stats = g->lists[kStats].list;
    Boolean any = 0;
    for (int16_t r = 0; r < svListRowCount(src); ++r) {
        if (!svListIsSelected(src, Cell{r, 0})) continue;
        // Set before the type test, so a selection made up only of rejected columns beeps and does
        // not fall through to the row without a column.
        any = 1;
        SmdVar *v = svListRowColumn(src, r);
        if (code > 1 && smdVarType(v) != smdNumeric) {
            SysBeep(10);
            continue;
        }
        if (!statPush(s, v, code)) return 0;
        Str255 text;
        statRowText(code, v, text);
        svListAddRow(stats, -1, text + 1, text[0]);
    }
    if (!any) {
        if (!statPush(s, nullptr, code)) return 0;
        Str255 text;
        statRowText(code, nullptr, text);
        svListAddRow(stats, -1, text + 1, text[0]);
    }
    return 1;
}

// The flags in selected use the row numbers from before any deletion, so rows go from last to
// first and the lower numbers stay valid. With 4 entries and rows 1 and 3 flagged, row 3 moves
// nothing; then count is 3, and row 1 moves 3 - 1 - 1 = 1 entry, the old row 2, into its place.
static void summStatRemove(ListHandle stats, const uint8_t *selected, StatStack *s) {
    for (int32_t r = s->count - 1; r >= 0; --r) {
        if (!selected[r]) continue;
        LDelRow(1, (int16_t)r, stats);
        std::memmove(s->cols + r, s->cols + r + 1, (size_t)(s->count - r - 1) * sizeof(SmdVar *));
        std::memmove(s->codes + r, s->codes + r + 1, (size_t)(s->count - r - 1) * sizeof(int16_t));
        --s->count;
    }
}

static void flipOrder(ListHandle l) {
    for (int16_t r = 0; r < svListRowCount(l); ++r) {
        if (!svListIsSelected(l, Cell{r, 0})) continue;
        char text[300];
        // LGetCell takes the buffer size in len and gives back the number of bytes copied;
        // LSetCell then writes that same length back.
        int16_t len = (int16_t)(sizeof text - 1);
        LGetCell(text, &len, Cell{r, 0}, l);
        if (len < 1) continue;
        text[0] = text[0] == (char)kDescMark ? ' ' : (char)kDescMark;
        LSetCell(text, len, Cell{r, 0}, l);
    }
}

static Boolean listIsDescending(ListHandle l, int16_t r) {
    char text[300];
    int16_t len = (int16_t)(sizeof text - 1);
    LGetCell(text, &len, Cell{r, 0}, l);
    return len > 0 && text[0] == (char)kDescMark;
}

// Items 1 and 2 (codes 0 and 1) stay enabled without a column; from item 3 on they need one. This
// is the same boundary as the code > 1 test in summStatAdd.
static void enableStatItems(MenuHandle m, Boolean columnSelected) {
    for (int16_t i = 3; i <= CountMItems(m); ++i)
        if (columnSelected) EnableItem(m, i);
        else DisableItem(m, i);
}

// Returns a new array that the caller owns. Null has two meanings, told apart by n: 0 for an empty
// or absent list, -1 for a failed allocation.
static SmdVar **columnsOf(DlgListGroup *g, int32_t k, int32_t *n) {
    DlgListEntry &e = g->lists[k];
    *n = e.list ? svListRowCount(e.list) : 0;
    if (*n == 0) return nullptr;
    SmdVar **out = (SmdVar **)MEMNewClearAlert(*n * (int32_t)sizeof(SmdVar *), PSTR("tempSummCols"));
    if (!out) {
        *n = -1;
        return nullptr;
    }
    // rowMap leads from a row of this list to its row in the source list, which knows the column.
    for (int32_t r = 0; r < *n; ++r) out[r] = svListRowColumn(g->lists[0].list, e.rowMap[r]);
    return out;
}

// Fills the spec from the lists; false when an array cannot be made.
static Boolean fillSpec(SummSpec *spec, DlgListGroup *g, StatStack *s, int32_t statsOnly) {
    int32_t n;
    if (!statsOnly) {
        // With statsOnly the group fields keep what the caller put in the spec.
        spec->groupCols = columnsOf(g, kGroup, &n);
        if (n < 0) return 0;
        spec->groupCount = n;
        if (n > 0) {
            spec->order = (int16_t *)MEMNewClearAlert(n * (int32_t)sizeof(int16_t), PSTR("tempSummOrder"));
            if (!spec->order) return 0;
            for (int32_t r = 0; r < n; ++r) spec->order[r] = listIsDescending(g->lists[kGroup].list, (int16_t)r);
        }
    }
    spec->subgroupCols = columnsOf(g, kSubgroup, &n);
    if (n < 0) return 0;
    spec->subgroupCount = n;
    // OK is also enabled when only subgroups are chosen. Code 0 without a column is then added, so
    // that the spec has a statistic to spread over them.
    if (spec->groupCount == 0 && s->count == 0 && spec->subgroupCount > 0 && !statPush(s, nullptr, 0)) return 0;
    spec->statCount = s->count;
    spec->statCols = s->cols;
    spec->statCodes = s->codes;
    // The spec now holds these arrays; clearing the pointers keeps the MEMFree calls at the end of
    // summDialog from releasing them.
    s->cols = nullptr;
    s->codes = nullptr;
    // Also false when there is neither a group nor a statistic.
    return spec->groupCount > 0 || spec->statCount > 0;
}

static void enableOK(DialogPtr d, DlgListEntry *lists, const StatStack *s, int32_t statsOnly) {
    dlgEnableItemIf(d, 1,
                    (!statsOnly && svListRowCount(lists[kGroup].list) > 0) || s->count > 0 ||
                        svListRowCount(lists[kSubgroup].list) > 0);
}

Boolean summDialog(SummSpec *spec, int32_t statsOnly, const SummPresets *presets) {
    SmdTable *t = spec->source;
    if (!t) return 0;
    DlgState st;
    DlgListGroup g;
    DlgListEntry lists[4] = {};
    int16_t tab[8] = {0};
    tdlgInitGroup(&st, &g, lists, 4, tab, 5, 10, 9);
    g.addCount = 1;  // Group; Subgroup (12) and the statistics pop-up (11) are run here
    st.helpTopic = 6050;
    lists[kGroup].maxRows = -1;
    lists[kGroup].exclusiveMark = -1;  // room for the order mark
    lists[kSubgroup].maxRows = -1;
    lists[kStats].maxRows = 0;
    // Declared outside the if because st.centerText points into it for as long as the dialog is
    // open.
    Str255 prompt;
    if (spec->prompt) {
        GetIndString(prompt, 16684, (int16_t)spec->prompt);
        st.centerItem = 14;
        st.centerText = prompt;
    }
    DialogPtr d = dlgLaunchOpen(t, &st, 145, 0);
    if (!d) return 0;
    tdlgWindowTitle(d, 15);
    StatStack s = {};
    Boolean ok = 1;
    MenuHandle m = GetMenu(2020);
    // A missing menu clears ok and does not return, so the dialog is still closed below.
    if (!m) ok = 0;
    else InsertMenu(m, -1);
    int16_t popupItem = 8;  // Mean
    if (statsOnly) {
        if (SmdVar **gc = summGroupCols(spec->summary))
            for (int32_t i = 0; i < summGroupColCount(spec->summary); ++i) {
                // Columns not found in the source table give a negative index and are skipped.
                int32_t r = smdVarIndex(t, gc[i]);
                if (r >= 0) dlgListAddSelected(&g, g.roleFlags, 0, kGroup, (int16_t)r, 0);
            }
        HideDialogItem(d, 6);
        HideDialogItem(d, 10);
        HideDialogItem(d, 13);
    }
    if (presets) {
        for (int32_t i = 0; i < presets->groupCount; ++i) {
            int32_t r = smdVarIndex(t, presets->groupCols[i]);
            if (r >= 0) dlgListAddSelected(&g, g.roleFlags, 0, kGroup, (int16_t)r, 0);
        }
        for (int32_t i = 0; ok && i < presets->colCount; ++i) {
            Str255 text;
            // Preset columns enter with code 7, the mean, the same statistic the pop-up starts on.
            statRowText(7, presets->cols[i], text);
            ok = statPush(&s, presets->cols[i], 7);
            if (ok) svListAddRow(lists[kStats].list, -1, text + 1, text[0]);
        }
    }
    dlgDisableItem(d, 12);
    dlgDisableItem(d, 13);
    st.flags = 0;
    if (ok) ok = dlgStateShow(d, &st, 1);
    if (ok) enableOK(d, lists, &s, statsOnly);  // presets may have filled the lists
    int16_t item = 0;
    uint8_t *selected = nullptr;
    int32_t selRoom = 0;
    while (ok) {
        // Remove deselects the statistics rows before this loop sees the
        // item, so their selection is noted beforehand.
        if (s.count + 1 > selRoom) {
            MEMFree(&selected);
            selRoom = s.room + 1;
            selected = (uint8_t *)MEMNewClearAlert(selRoom, PSTR("tempSummSel"));
            // item cannot be 1 here, since OK leaves the loop at once, so the result is false.
            if (!selected) break;
        }
        for (int32_t r = 0; r < s.count; ++r) selected[r] = svListIsSelected(lists[kStats].list, Cell{(int16_t)r, 0});
        item = dlgStateStep(d, &st);
        if (item == 1 || item == 2) break;
        ListHandle src = lists[0].list;
        Boolean columnSelected = svListSelectedCount(src) > 0;
        if (item == 9) summStatRemove(lists[kStats].list, selected, &s);
        if (item == 12) dlgListAddSelected(&g, g.roleFlags, 0, kSubgroup, -1, 1);
        if (item == 13) flipOrder(lists[kGroup].list);
        if (item == 11) {
            enableStatItems(m, columnSelected);
            int16_t chosen = popupItem;
            Point where = {0, 0};
            if (dlgPopupSelect(where, m, &chosen, d, 11)) {
                // Remembered so that the pop-up next opens on the last choice.
                popupItem = chosen;
                if (!summStatAdd(&g, &s, (int16_t)(chosen - 1))) {
                    // A failed allocation ends the dialog as Cancel does.
                    item = 2;
                    break;
                }
            }
        }
        columnSelected = svListSelectedCount(src) > 0;
        dlgEnableItemIf(d, 12, columnSelected);
        dlgEnableItemIf(d, 13, !statsOnly && svListSelectedCount(lists[kGroup].list) > 0);
        dlgEnableItemIf(d, 9,
                        svListSelectedCount(lists[kStats].list) > 0 || svListSelectedCount(lists[kGroup].list) > 0 ||
                            svListSelectedCount(lists[kSubgroup].list) > 0);
        enableOK(d, lists, &s, statsOnly);
    }
    MEMFree(&selected);
    // The tests run left to right, so Cancel or a failure leaves the spec untouched by fillSpec.
    Boolean result = ok && item == 1 && fillSpec(spec, &g, &s, statsOnly);
    if (m) DeleteMenu(2020);
    dlgLaunchClose(d, &st);
    MEMFree(&s.cols);
    MEMFree(&s.codes);
    return result;
}

// Without presets the lists start empty, except that statsOnly still shows the summary's group
// columns.
Boolean summDialogBlank(SummSpec *spec, int32_t statsOnly) { return summDialog(spec, statsOnly, nullptr); }
