// The import row writer.
#include "io/obsio.h"

#include "foundation/memblock.h"
#include "table/smdedit.h"

static uint8_t *cellAt(SmdVar *v, int32_t row) {
    if (!v->data || !*v->data) return nullptr;
    return (uint8_t *)*v->data + (size_t)v->cellWidth * (size_t)row;
}

static void aimAll(ObsIOPtr w) {
    for (int32_t i = 0; i < w->count; i++) w->cells[i] = cellAt(w->vars[i], w->row);
}

uint8_t **obsIOOpen(SmdTable *t, SmdVar **vars, int32_t count, ObsIOPtr *var) {
    if (!vars) vars = smdGetVars(t);
    if (count <= 0) count = smdGetColCount(t);
    int32_t size = (int32_t)(sizeof(ObsIO) + sizeof(uint8_t *) * (size_t)(count > 0 ? count : 0));
    ObsIOPtr w = (ObsIOPtr)MEMNewClearAlert(size, PSTR("ObsIOPtr"));
    if (!w) return nullptr;
    w->table = t;
    w->count = count;
    w->vars = vars;
    aimAll(w);
    *var = w;
    return w->cells;
}

uint8_t **obsIONextRow(ObsIOPtr w) {
    SmdTable *t = w->table;
    w->row++;
    if (w->row >= smdGetRowCapacity(t)) {
        // Half again as many rows each time (still whole steps of 200), so
        // a long import copies its cells a bounded number of times.
        int64_t want = (int64_t)smdGetRowCapacity(t) * 3 / 2;
        if (want < w->row + 1) want = w->row + 1;
        if (want > INT32_MAX / 16) want = w->row + 1;
        if (!smdGrowRows(t, (int32_t)want) && !smdGrowRows(t, w->row + 1)) {
            w->row--;
            return nullptr;
        }
        aimAll(w);
    } else {
        for (int32_t i = 0; i < w->count; i++)
            if (w->cells[i]) w->cells[i] += w->vars[i]->cellWidth;
    }
    if (t->rowCount < w->row + 1) t->rowCount = w->row + 1;
    return w->cells;
}

void obsIOReaim(ObsIOPtr w, int32_t column) {
    if (column >= 0 && column < w->count) w->cells[column] = cellAt(w->vars[column], w->row);
}

void obsIOClose(ObsIOPtr *var) {
    ObsIOPtr w = *var;
    if (!w) return;
    // A count past the storage would let readers run off the cells.
    SmdTable *t = w->table;
    if (t->rowCapacity < w->row + 1 && !smdGrowRows(t, w->row + 1)) {
        MEMFree(var);
        return;
    }
    if (t->rowCount < w->row + 1) t->rowCount = w->row + 1;
    MEMFree(var);
}
