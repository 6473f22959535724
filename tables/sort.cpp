// Tables > Sort: the rows of a table by one or more keys, into a new table
// or in place. An in-place sort makes every new cell block before it
// installs any, so that running out of memory leaves the table as it was.
#include <cstring>

#include "tables/services.h"
#include "formula/record.h"
#include "table/rowstate.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdlisten.h"
#include "table/smdretype.h"

// Copies the cell of source row `from` into result row `to` by its value,
// for a result column whose cells differ from the source's.
static void copyRawCell(SmdTable *src, SmdVar *v, int32_t from, SmdTable *dst, SmdVar *d, int32_t to) {
    uint8_t buf[256];
    smdVarDValue(src, v, from, buf);
    smdVarPutRaw(dst, d, to, buf);
}

// A cell width known to the compiler makes each copy a move, not a library
// call a cell (a third of a million-row sort's time, more on Windows).
template <size_t W>
static void gatherCells(const uint8_t *from, uint8_t *to, const SmdSortEntry *index, int32_t n) {
    for (int32_t i = 0; i < n; i++) memcpy(to + (size_t)i * W, from + (size_t)index[i].row * W, W);
}

static void gatherAny(const uint8_t *from, uint8_t *to, int32_t w, const SmdSortEntry *index, int32_t n) {
    switch (w) {
        case 8: gatherCells<8>(from, to, index, n); return;
        case 4: gatherCells<4>(from, to, index, n); return;
        case 2: gatherCells<2>(from, to, index, n); return;
        case 1: gatherCells<1>(from, to, index, n); return;
        default:
            for (int32_t i = 0; i < n; i++) memcpy(to + (size_t)i * w, from + (size_t)index[i].row * w, (size_t)w);
    }
}

int32_t smdSortColumn(SmdTable *src, SmdTable *dst, int32_t column, const SmdSortEntry *index) {
    int32_t n = smdGetRowCount(src);
    if (column < 0) {
        for (int32_t i = 0; i < n; i++) dst->rowStates[i] = src->rowStates[index[i].row];
        rowStateRecount(dst, -1);
        return 1;
    }
    SmdVar *v = smdGetVar(src, column);
    SmdVar *d = smdVarDuplicate(src, v, dst, false, false);
    if (!d) return 0;
    if (v->data && d->data && v->cellWidth == d->cellWidth) {
        gatherAny((const uint8_t *)*v->data, (uint8_t *)*d->data, v->cellWidth, index, n);
        return 1;
    }
    for (int32_t i = 0; i < n; i++) copyRawCell(src, v, (int32_t)index[i].row, dst, d, i);
    return 1;
}

// In place: new blocks for every moved column and the row states first.
static int32_t sortInPlace(SmdTable *t, const SmdSortEntry *index) {
    int32_t n = smdGetRowCount(t), cols = smdGetColCount(t), cap = smdGetRowCapacity(t);
    Handle *blocks = (Handle *)MEMNewClearAlert((cols > 0 ? cols : 1) * (int32_t)sizeof(Handle), TAG("sortBlocks"));
    uint16_t *states = (uint16_t *)MEMNewClearAlert((cap > 0 ? cap : 1) * 2, TAG("smRowcodes"));
    bool ok = blocks && states;
    for (int32_t c = 0; ok && c < cols; c++) {
        SmdVar *v = smdGetVar(t, c);
        if (smdVarHasSource(v) || !v->data) continue;
        blocks[c] = memSizeHandle(nullptr, (cap > 0 ? cap : 1) * v->cellWidth);
        ok = blocks[c] != nullptr;
    }
    if (!ok) {
        for (int32_t c = 0; blocks && c < cols; c++)
            if (blocks[c]) DisposeHandle(blocks[c]);
        MEMFree(&blocks);
        MEMFree(&states);
        return 0;
    }
    for (int32_t c = 0; c < cols; c++) {
        SmdVar *v = smdGetVar(t, c);
        if (!blocks[c]) continue;
        Handle old = v->data;
        int32_t w = v->cellWidth;
        gatherAny((const uint8_t *)*old, (uint8_t *)*blocks[c], w, index, n);
        smdVarSetDataHandle(v, blocks[c]);
        smdVarFillMissing(v, n, cap);
        DisposeHandle(old);
    }
    for (int32_t i = 0; i < n; i++) states[i] = t->rowStates[index[i].row];
    uint16_t *old = smdGetRowStates(t);
    smdSetRowStates(t, states);
    MEMFree(&old);
    MEMFree(&blocks);
    return 1;
}

SmdTable *smdSortTable(SmdTable *t, ConstStr255Param title, SmdVar *const *keys, const int16_t *descending,
                       int32_t keyCount, int32_t mode) {
    SmdSortEntry *index = scdatSortIndex(t, keys, descending, keyCount, nullptr);
    if (!index) return nullptr;
    int32_t n = smdGetRowCount(t), cols = smdGetColCount(t);
    SmdTable *r = t;
    if (mode == 0) {
        r = smdNew(cols, n);
        if (!r) {
            MEMFree(&index);
            return nullptr;
        }
        if (title) smdSetName(r, title);
        bool ok = true;
        for (int32_t c = 0; ok && c < cols; c++) ok = smdSortColumn(t, r, c, index) != 0;
        if (ok) ok = smdSetRowCount(r, n) != 0;
        if (!ok) {
            smdDispose(r);
            MEMFree(&index);
            return nullptr;
        }
        smdSortColumn(t, r, -1, index);
        for (int32_t c = 0; c < cols; c++) {
            SmdVar *v = smdGetVar(t, c);
            if (!smdVarHasFormula(v) || smdPtrListHas(keyCount, (void *const *)keys, v)) continue;
            smdVarCopyFormula(t, v, r, smdGetVar(r, c));
            // The copied values are the source rows'; a formula of the row
            // order computes its own once the new table is open.
            if (ExprRecord *f = smdVarFormula(smdGetVar(r, c))) exprRowsReordered(f);
        }
    } else {
        if (!sortInPlace(t, index)) {
            MEMFree(&index);
            return nullptr;
        }
        SmdSortEntry *data = index;
        smdBroadcast(t, 4, &data);
    }
    smdSetModified(r, 1);
    MEMFree(&index);
    return r;
}
