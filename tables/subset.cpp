// Tables > Subset: chosen columns and rows of a table copied into a new,
// independent table; and the row index that Subset, Split and Transpose
// work on (the selected rows, or every row when none is selected).
#include <cstring>

#include "tables/services.h"
#include "formula/record.h"
#include "table/rowstate.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdretype.h"

// Copies chosen columns and rows into a new table and supplies the row index that says which rows.
// The index holds its length first and then zero-based source rows, so a table of 5 rows with 1
// and 3 selected gives 2, 1, 3; the caller frees it. smdSubset copies the values by that index,
// then uses the list from smdComplementCols to decide which formulas can follow, and carries the
// row states over last.
int32_t *subsetRowIndex(SmdTable *t) {
    int32_t rows = smdGetRowCount(t), n = smdGetSelCount(t);
    if (n <= 0 || n > rows) n = rows;
    int32_t *index = (int32_t *)MEMNewClearAlert((n + 1) * 4, TAG("subSourceRowIndex"));
    if (!index) return nullptr;
    index[0] = n;
    const uint16_t *states = smdGetRowStates(t);
    if (n == rows || !states)
        for (int32_t r = 0; r < n; r++) index[1 + r] = r;
    else
        for (int32_t r = 0, k = 0; r < rows && k < n; r++)
            if (states[r] & rsSelected) index[1 + k++] = r;
    return index;
}

// At least one place is allocated, so a null *out means failure, while a result of 0 with a block
// means that no column was left over.
int32_t smdComplementCols(SmdTable *t, SmdVar *const *list, int32_t count, SmdVar ***out) {
    int32_t cols = smdGetColCount(t), size = cols - count;
    *out = (SmdVar **)MEMNewClearAlert((size > 0 ? size : 1) * (int32_t)sizeof(SmdVar *), TAG("tempSubCompList"));
    if (!*out) return 0;
    int32_t k = 0;
    for (int32_t c = 0; c < cols; c++) {
        SmdVar *v = smdGetVar(t, c);
        // The test on k keeps the writes inside the block even when list names a column twice and
        // more columns than size are left over.
        if (!smdPtrListHas(count, (void *const *)list, v) && k < size) (*out)[k++] = v;
    }
    return k;
}

SmdTable *smdSubset(SmdTable *t, int32_t count, SmdVar **cols, const int32_t *rowIndex) {
    SmdVar **complement = nullptr;
    int32_t compCount = 0;
    // Null cols stands for the whole table; then, as when count equals the column count, there is
    // no complement and the formulas are copied without a test.
    if (!cols) count = smdGetColCount(t);
    else if (count != smdGetColCount(t)) {
        compCount = smdComplementCols(t, cols, count, &complement);
        if (!complement) return nullptr;
    }
    int32_t rows = rowIndex ? rowIndex[0] : smdGetRowCount(t), srcRows = smdGetRowCount(t);
    SmdTable *r = smdNew(count, rows);
    SmdVar **formulas =
        (SmdVar **)MEMNewClearAlert((count > 0 ? count : 1) * (int32_t)sizeof(SmdVar *), TAG("tempFlagsSmdataSubSet"));
    bool ok = r && formulas && smdAppendRows(r, rows);
    for (int32_t i = 0; ok && i < count; i++) {
        SmdVar *v = cols ? cols[i] : smdGetVar(t, i);
        SmdVar *d = v ? smdVarDuplicate(t, v, r, false, false) : nullptr;
        if (!d) {
            ok = false;
            break;
        }
        if (exprRecordKind(smdVarFormula(v)) == exprKindExpr) formulas[i] = d;
        uint8_t buf[256];
        for (int32_t k = 0; k < rows; k++) {
            int32_t s = rowIndex ? rowIndex[1 + k] : k;
            // A row number outside the source leaves the new cell as smdAppendRows made it.
            if (s < 0 || s >= srcRows) continue;
            smdVarDValue(t, v, s, buf);
            smdVarPutRaw(r, d, k, buf);
        }
        smdVarChanged(r, d, 0, rows);
    }
    if (ok) {
        for (int32_t i = 0; i < count; i++) {
            SmdVar *v = cols ? cols[i] : smdGetVar(t, i);
            // A formula that uses a column left behind is not copied, so that column keeps its
            // values only. This waits for a second loop because a formula may use a column
            // duplicated after its own.
            if (formulas[i] && (!complement || smdVarFormulaRefersTo(v, complement, compCount) == -1))
                smdVarCopyFormula(t, v, r, formulas[i]);
        }
        rowStateCopyUnselected(t, rowIndex, smdGetRowStates(r));
        rowStateRecount(r, 0);
    } else if (r) {
        smdDispose(r);
        r = nullptr;
    }
    MEMFree(&formulas);
    MEMFree(&complement);
    return r;
}
