// The import row writer: one cell pointer per column aimed at the current
// row, so that importers write cells straight into the columns' storage.
// The pointers point into unlocked handles: they hold only until the next
// call that may move memory, and every growth re-aims them all.
#pragma once
#include "table/smdata.h"

struct ObsIO {
    SmdTable *table;
    int32_t row;
    int32_t count;
    SmdVar **vars;
    uint8_t *cells[1];  // count of them
};
typedef ObsIO *ObsIOPtr;

// The cell pointers (aimed at row 0), or null when memory ran out; *var
// then stays as it was.
uint8_t **obsIOOpen(SmdTable *t, SmdVar **vars, int32_t count, ObsIOPtr *var);
// The next row's pointers, or null when the rows cannot grow (the writer
// then stays on the last row written).
uint8_t **obsIONextRow(ObsIOPtr w);
// Makes the row count cover the current row and frees the writer.
void obsIOClose(ObsIOPtr *var);
// Re-aims one column's pointer at the current row (after its cells moved).
void obsIOReaim(ObsIOPtr w, int32_t column);
