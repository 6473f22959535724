// Known process statistics of a control chart launch: the values typed per
// process column, kept by the column's place in its table until the chart
// type changes, and handed to the chart family in the launch spec.
#include <cmath>
#include <cstring>

#include "foundation/memblock.h"
#include "foundation/alerts.h"
#include "foundation/dialogs.h"
#include "foundation/launchdlg.h"
#include "foundation/lists.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "kit/quickdraw.h"
#include "kit/sound.h"
#include "quality/control/shw.h"
#include "table/smdata.h"

// A single static store holds one row of numbers per table column plus a flag telling whether that
// row was entered. The dialog first fits the store to the table, shape and chart type, then edits
// a private copy of the rows and writes them back on OK. At launch, shwDlgTakeParms looks up the
// launch's processes in the store and moves the launch spec into a larger block with their values
// behind it. Both paths take the number of values per column from the chart index, so that count
// is also the row stride of the store.
static ShwKnownStore gStore = {nullptr, 0, -1, 0, nullptr, nullptr, {0, 0, 0, 0, 0}, -1};

ShwKnownStore *shwKnownStore(void) { return &gStore; }

// Gives the number of values per process, and 0 for an index that takes none, which the dialog and
// the launch both read as nothing to do. No result may exceed 5, the size of the fixed arrays in
// the dialog.
int32_t shwKnownCountOfIndex(int32_t index) {
    if (index == 0) return 4;
    if (index == 1) return 3;
    if (index >= 2 && index <= 5) return 1;
    if (index == 6 || index == 7) return 2;
    if (index == 8) return 5;
    return 0;
}

// The last typed values and their index are left alone, so the dialog can still offer them after
// the rows are gone.
void shwKnownFree(ShwKnownStore *s) {
    MEMFree(&s->entered);
    MEMFree(&s->values);
    s->table = nullptr;
    s->columns = 0;
    s->index = -1;
    s->count = 0;
}

int32_t shwKnownParmsAlloc(ShwKnownStore *s, SmdTable *t, int32_t count, int32_t columns, int32_t index) {
    // Kept only for the same table, shape and chart type: other values would
    // belong to other columns.
    if (s->entered && s->table == t && s->columns == columns && s->count == count && s->index == index) return 1;
    // The old rows go before the new sizes are checked, so a failed call leaves an empty store and
    // not the earlier values.
    shwKnownFree(s);
    if (count < 1 || columns < 1) return 0;
    s->entered = static_cast<uint8_t *>(MEMNewClearAlert(columns, PSTR("ShwVPFlags")));
    s->values = s->entered ? MEMNewDoubleArray(count * columns, PSTR("vpAlloc")) : nullptr;
    if (!s->values) {
        shwKnownFree(s);
        return 0;
    }
    // Zero is a valid statistic, so untouched cells must hold the missing value instead.
    for (int32_t i = 0; i < count * columns; i++) s->values[i] = numMissingValue();
    s->table = t;
    s->columns = columns;
    s->count = count;
    s->index = index;
    return 1;
}

// Copies count values into the column's row and returns 0 if the column is not in the store's
// table. With a count of 3, column 2 fills cells 6 to 8. Missing values are copied too, and the
// column still counts as entered.
int32_t shwKnownEnter(ShwKnownStore *s, SmdVar *column, const double *values) {
    int32_t c = s->table ? smdVarIndex(s->table, column) : -1;
    if (c < 0 || c >= s->columns) return 0;
    for (int32_t k = 0; k < s->count; k++) s->values[c * s->count + k] = values[k];
    s->entered[c] = 1;
    return 1;
}

// The result points into the store itself, so it is valid only until the store is freed or
// allocated anew. Null means that nothing was entered for the column.
const double *shwKnownOf(ShwKnownStore *s, SmdVar *column) {
    int32_t c = s->table ? smdVarIndex(s->table, column) : -1;
    if (c < 0 || c >= s->columns || !s->entered[c]) return nullptr;
    return s->values + c * s->count;
}

// Returns 1 when the launch can go on, with or without values, 0 when memory runs out and -1 when
// a CUSUM launch lacks what it needs. On 0 and -1 the caller's spec is unchanged; on 1 *dlg may
// point to a new block.
int32_t shwDlgTakeParms(ShwDlg **dlg, ShwKnownStore *s, SmdTable *t, SmdVar **procs, int32_t np, int32_t index) {
    int32_t count = shwKnownCountOfIndex(index);
    bool here = count > 0 && s->entered && s->table == t && s->index == index && s->count == count;
    int32_t with = 0;
    for (int32_t i = 0; here && i < np; i++)
        if (shwKnownOf(s, procs[i])) with++;
    bool cusum = index == 8;
    if (with == 0) return cusum && !(*dlg)->limitsTable ? -1 : 1;
    if (cusum && !(*dlg)->limitsTable)
        for (int32_t i = 0; i < np; i++) {
            const double *v = shwKnownOf(s, procs[i]);
            // Without a limits table every process needs a target and at least one of delta and
            // shift; sigma and head start may stay missing.
            if (!v || numIsMissing(v[0]) || (numIsMissing(v[1]) && numIsMissing(v[2]))) {
                alertIndString(129, 42);
                return -1;
            }
        }
    // The values travel at the end of the launch spec's own block, so the
    // launcher's one free releases them too.
    int32_t head = int32_t(sizeof(ShwDlg));
    uint8_t *block = static_cast<uint8_t *>(
        MEMNewClearAlert(head + count * np * int32_t(sizeof(double)), PSTR("shwCusVParms")));
    if (!block) return 0;
    std::memcpy(block, *dlg, sizeof(ShwDlg));
    // Two CUSUM processes take 2 * 5 = 10 doubles after the spec, the second one starting at
    // out[5].
    double *out = reinterpret_cast<double *>(block + head);
    // The CUSUM fields are typed as target, delta, shift, sigma, head start;
    // the family takes target, sigma, delta, shift, head start.
    static const int32_t cusumOrder[5] = {0, 3, 1, 2, 4};
    for (int32_t i = 0; i < np; i++) {
        // A process without an entry gets a row of missing values, which keeps the rows in step
        // with procs.
        const double *v = shwKnownOf(s, procs[i]);
        for (int32_t k = 0; k < count; k++)
            out[i * count + k] = v ? v[cusum ? cusumOrder[k] : k] : numMissingValue();
    }
    ShwDlg *d = reinterpret_cast<ShwDlg *>(block);
    // This pointer leads into its own block, so copying the spec elsewhere means setting it again.
    d->knownParms = out;
    MEMFree(dlg);
    *dlg = d;
    return 1;
}

// ---- the dialog --------------------------------------------------------------------------------

namespace {
enum : int16_t { kItemOK = 1, kItemCancel = 2, kSet = 5, kList = 6, kField1 = 7, kLabel1 = 12, kHeading1 = 26 };

// Working copy of one process row, sized for the largest count; the store sees it only on OK.
struct KnownEntry {
    SmdVar *column;
    double values[5];
};

// The labels of the fields and the heading by chart index.
void labelsOf(int32_t index, int16_t *first, int16_t *heading) {
    // Both tables have nine places, so the index must be 0 to 8; the dialog ensures this by
    // leaving early when the count is 0.
    static const int16_t firstOf[9] = {19, 19, 17, 17, 18, 18, 19, 19, 12};
    static const int16_t headOf[9] = {26, 27, 28, 28, 29, 29, 30, 30, 31};
    *first = firstOf[index];
    *heading = headOf[index];
}

void showFields(DialogPtr d, const double *v, int32_t count) {
    for (int32_t k = 0; k < count; k++) {
        if (numIsMissing(v[k])) dlgSetText(d, int16_t(kField1 + k), PSTR(""));
        else dlgSetNumber(d, int16_t(kField1 + k), v[k], 15, 99);
    }
}

// The fields as numbers: an empty field is missing; 0 when one holds text
// that is no number (its item is then *bad).
int32_t readFields(DialogPtr d, int32_t count, double *v, int16_t *bad) {
    for (int32_t k = 0; k < count; k++) {
        Str255 text;
        dlgGetText(d, int16_t(kField1 + k), text);
        // Set before the blank test, so a field that is empty or holds only spaces is left as
        // missing and accepted.
        v[k] = numMissingValue();
        bool blank = true;
        for (int32_t i = 1; i <= text[0]; i++)
            if (text[i] != ' ') blank = false;
        if (blank) continue;
        dlgGetNumber(d, int16_t(kField1 + k), &v[k]);
        if (numIsMissing(v[k]) || !std::isfinite(v[k])) return *bad = int16_t(kField1 + k), 0;
    }
    return 1;
}
}  // namespace

int32_t shwKnownParmsDialog(ShwKnownStore *s, SmdTable *t, SmdVar **procs, int32_t np, int32_t index) {
    int32_t count = shwKnownCountOfIndex(index);
    if (np < 1 || count < 1) return 0;
    // This runs before the dialog opens, so after a change of table or chart type the old values
    // are gone even if the user cancels.
    if (!shwKnownParmsAlloc(s, t, count, smdGetColCount(t), index)) return 0;
    KnownEntry *e = static_cast<KnownEntry *>(
        MEMNewClearAlert(np * int32_t(sizeof(KnownEntry)), PSTR("DlgParmsTParms")));
    if (!e) return 0;
    int32_t firstEntered = -1;
    for (int32_t i = 0; i < np; i++) {
        e[i].column = procs[i];
        const double *v = shwKnownOf(s, procs[i]);
        for (int32_t k = 0; k < 5; k++) e[i].values[k] = v && k < count ? v[k] : numMissingValue();
        if (v && firstEntered < 0) firstEntered = i;
    }
    DlgState st;
    DlgListGroup g;
    DlgListEntry le = {};
    int16_t tab[8] = {0};
    // The fields shown take the focus with their text selected: a second
    // visit shows the values entered before, which typing replaces.
    DlgTextItems text[16] = {int16_t(count)};
    for (int32_t k = 0; k < count; k++) {
        // For a count of 2 the array reads 2, 7, 8, 31, 31.
        text[1 + k] = int16_t(kField1 + k);
        text[1 + count + k] = 31;
    }
    std::memset(&st, 0, sizeof st);
    // The dialog state keeps pointers to these locals, which must therefore live until
    // dlgStateClose.
    st.textItems = text;
    std::memset(&g, 0, sizeof g);
    st.helpItem = 3;
    st.helpTopic = 6438;
    st.tabOrder = tab;
    st.listGroup = &g;
    g.firstListItem = kList;
    g.listCount = 1;
    g.lists = &le;
    g.drawProc = dlgListItemDrawProc;
    DialogPtr d = dlgOpen(190, 0, &st.savedPort, intptr_t(&st));
    if (!d) {
        MEMFree(&e);
        return 0;
    }
    Rect r;
    dlgGetItemRect(d, kList, &r);
    InsetRect(&r, 3, 3);
    le.list = svListNewRows(d, 0, 1, &r, 0, 0);
    if (!le.list) {
        MEMFree(&e);
        dlgStateClose(d, &st);
        return 0;
    }
    SetDialogItem(d, kList, userItem, reinterpret_cast<Handle>(g.drawProc), &r);
    dlgTabOrderAdd(d, &st, -kList);
    // Rows are added in the order of procs, so list row i stands for e[i] in the code below.
    for (int32_t i = 0; i < np; i++) {
        const unsigned char *name = smdVarName(procs[i]);
        svListAddRow(le.list, -1, name + 1, name[0]);
    }
    int16_t firstLabel, heading;
    labelsOf(index, &firstLabel, &heading);
    // Index 6 has first label 19 and count 2, so items 19 and 20 show and the rest of 12 to 22 are
    // hidden.
    for (int16_t it = kLabel1; it <= 22; it++)
        dlgShowItemIf(d, it, it >= firstLabel && it < firstLabel + count ? 1 : 0);
    for (int16_t it = kHeading1; it <= 31; it++) dlgShowItemIf(d, it, it == heading ? 1 : 0);
    for (int16_t k = 0; k < 5; k++) dlgShowItemIf(d, int16_t(kField1 + k), k < count ? 1 : 0);
    dlgShowItemIf(d, 24, index == 8 ? 1 : 0);
    dlgShowItemIf(d, 25, index == 8 ? 0 : 1);
    // Start on the first process that has an entry; if there is none, start on the first row and
    // offer the values last typed for the same chart type.
    if (firstEntered >= 0) {
        LSetSelect(1, Cell{int16_t(firstEntered), 0}, le.list);
        showFields(d, e[firstEntered].values, count);
    } else {
        LSetSelect(1, Cell{0, 0}, le.list);
        if (s->lastIndex == index) showFields(d, s->last, count);
    }
    int32_t result = 0;
    Boolean ok = dlgStateShow(d, &st, 0);
    while (ok) {
        dlgEnableItemIf(d, kSet, svListSelectedCount(le.list) > 0);
        int16_t item = dlgStateStep(d, &st);
        if (item == kItemCancel) break;
        if (item != kSet && item != kItemOK) continue;
        double v[5];
        int16_t bad = 0;
        if (!readFields(d, count, v, &bad)) {
            SysBeep(10);
            dlgFocusText(d, bad, 0);
            continue;
        }
        // OK passes here as well as Set, so the fields reach the selected rows even if Set was
        // never pressed.
        for (int32_t i = 0; i < np; i++)
            if (svListIsSelected(le.list, Cell{int16_t(i), 0}))
                for (int32_t k = 0; k < count; k++) e[i].values[k] = v[k];
        if (item == kItemOK) {
            // All processes are written, including those never selected, whose missing values then
            // count as an entry.
            for (int32_t i = 0; i < np; i++) shwKnownEnter(s, e[i].column, e[i].values);
            for (int32_t k = 0; k < 5; k++) s->last[k] = k < count ? v[k] : numMissingValue();
            s->lastIndex = index;
            result = 1;
            break;
        }
    }
    MEMFree(&e);
    dlgStateClose(d, &st);
    return result;
}
