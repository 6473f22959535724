// Stand-in for the table commands: the distinct values, sort list, Shell
// sort and summary lookups the data table needs, kept minimal; the Tables
// menu's commands are not available.
#include "tables/services.h"

#include <cstring>

#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "table/smdcell.h"
#include "table/smdata.h"

// Small sorting and lookup helpers that work on column cells and on the record behind a summary
// table. A distinct-value request copies the column's cells into one block, sorts a list of
// pointers into that block with a comparator chosen by column type, then copies one cell from each
// run of equals. The summary lookups share one test, which must pass before the table's options
// pointer is read as a SummaryInfo.
#define TAG(s) PSTR(s)
ScdatSortEntry *scdatNewSortList(int32_t n) {
    // Zero or negative n still allocates one entry, so null means that memory ran out, not that
    // the list is empty.
    return (ScdatSortEntry *)MEMNewClearAlert((n > 0 ? n : 1) * (int32_t)sizeof(ScdatSortEntry), TAG("smdSortSiList"));
}

// The gap halves down to 1, so n = 5 sorts with gaps 2 and 1. Equal keys may change their relative
// order.
void scdatShellSort(ScdatSortEntry *e, int32_t n, ScdatCompare cmp) {
    for (int32_t gap = n / 2; gap > 0; gap /= 2)
        for (int32_t i = gap; i < n; i++)
            for (int32_t j = i - gap; j >= 0 && cmp(e[j].key, e[j + gap].key) >= 1; j -= gap) {
                ScdatSortEntry x = e[j];
                e[j] = e[j + gap];
                e[j + gap] = x;
            }
}

// Missing values sort before numbers and equal each other, which keeps the order total and folds
// them into one distinct value. The bytes are copied out, so a cell needs no alignment.
int32_t summCompareDoubles(const void *a, const void *b) {
    double x, y;
    memcpy(&x, a, 8);
    memcpy(&y, b, 8);
    if (numIsMissing(x)) return numIsMissing(y) ? 0 : -1;
    if (numIsMissing(y)) return 1;
    return x < y ? -1 : x > y ? 1 : 0;
}

int32_t summComparePstr(const void *a, const void *b) {
    return pstrCompare((const unsigned char *)a, (const unsigned char *)b);
}

// Sorted distinct values of a column: decoded (option 4) or raw cells.
int32_t scdatDistinctValues(SmdTable *t, int32_t zero, SmdVar *v, int32_t options, void **values, int32_t **map) {
    // Returns the number of distinct values, 0 without touching the outputs when there are no rows
    // or no width, or -1 when memory runs out. On success the caller owns the block in *values.
    int32_t n = t->rowCount;
    bool numeric = smdVarType(v) == smdNumeric;
    int32_t w = (options & 4) ? (numeric ? 8 : smdVarValueWidth(v, true)) : v->cellWidth;
    if (w < 1 || n <= 0) return 0;
    uint8_t *cells = (uint8_t *)MEMNewAlert(n * w, TAG("distinctCells"));
    ScdatSortEntry *e = scdatNewSortList(n);
    if (!cells || !e) {
        MEMFree(&cells);
        MEMFree(&e);
        return -1;
    }
    for (int32_t r = 0; r < n; r++) {
        uint8_t buf[256];
        if (options & 4) smdVarValue(t, v, r, buf);
        else smdVarDValue(t, v, r, buf);
        memcpy(cells + (size_t)r * w, buf, (size_t)w);
        // Keys point into cells, so that block must outlive the sort and the copying below.
        e[r].key = cells + (size_t)r * w;
        e[r].aux = r;
    }
    scdatShellSort(e, n, numeric ? summCompareDoubles : summComparePstr);
    uint8_t *out = (uint8_t *)MEMNewAlert(n * w, TAG("distinctValueTab"));
    if (!out) {
        MEMFree(&cells);
        MEMFree(&e);
        return -1;
    }
    int32_t k = 0;
    for (int32_t r = 0; r < n; r++) {
        ScdatCompare cmp = numeric ? summCompareDoubles : summComparePstr;
        // Sorting puts equals side by side, so comparing with the last value kept is enough: 3, 1,
        // 3 sorts to 1, 3, 3 and leaves k = 2.
        if (k > 0 && cmp(out + (size_t)(k - 1) * w, e[r].key) == 0) continue;
        memcpy(out + (size_t)k * w, e[r].key, (size_t)w);
        k++;
    }
    MEMFree(&cells);
    MEMFree(&e);
    *values = out;
    if (map) *map = nullptr;
    return k;
}

bool summIsSummaryTable(SmdTable *t) { return t && (t->spec.kind & smdFlagSummary) && t->spec.options; }

bool summIsGroupCol(SmdTable *t, SmdVar *v) {
    // Columns match by pointer identity, not by name.
    if (!summIsSummaryTable(t)) return false;
    SummaryInfo *s = (SummaryInfo *)t->spec.options;
    for (int32_t i = 0; i < s->groupColCount; i++)
        if (s->groupCols[i] == v) return true;
    return false;
}

SmdVar **summGroupCols(SmdTable *summary) {
    return summIsSummaryTable(summary) ? ((SummaryInfo *)summary->spec.options)->groupCols : nullptr;
}
int32_t summGroupColCount(SmdTable *summary) {
    return summIsSummaryTable(summary) ? ((SummaryInfo *)summary->spec.options)->groupColCount : 0;
}

// No summary windows exist yet.
Boolean summIsSummaryWindow(WinObject *) { return 0; }
void scdatTablesMenu(WinObject *, int32_t) { alertNotImplemented(); }
void scdatOpenGroupTables(WinObject *) {}
// Table windows keep their titles.
void scdatRenameTable(SmdTable *, ConstStr255Param) {}
