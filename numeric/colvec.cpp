// Column vectors: doubles and frequencies read from a column of a table.
#include "numeric/colvec.h"

#include <cstring>

#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "table/smdcell.h"

// A numeric cell's decoded value; the missing value for any other column.
static double cellDouble(SmdTable *t, SmdVar *v, int32_t row) {
    if (smdVarType(v) != smdNumeric) return numMissingValue();
    unsigned char buf[256];
    smdVarValue(t, v, row, buf);
    double x;
    memcpy(&x, buf, sizeof x);
    return x;
}

void vecFromColumn(SmdTable *t, SmdVar *v, double **vector) {
    int32_t n = smdGetRowCount(t);
    double *x = MEMNewDoubles(n > 0 ? n : 1, PSTR("dataVec"));
    *vector = x;
    if (!x) return;
    // Plain double cells come over in one copy; integer storage, coded
    // cells and columns without a block of their own row by row.
    bool plain = smdVarType(v) == smdNumeric && smdVarWidth(v) == 8 && !smdVarIsCoded(v);
    Handle h = plain ? smdVarLockData(t, v) : nullptr;
    if (h && *h && GetHandleSize(h) >= (Size)n * 8) {
        memcpy(x, *h, (size_t)n * 8);
    } else {
        for (int32_t r = 0; r < n; r++) x[r] = cellDouble(t, v, r);
    }
    if (h) smdVarUnlockData(t, v);
}

void vecFreqFromColumn(SmdTable *t, SmdVar *v, int32_t **freq) {
    if (!v) return;
    int32_t n = smdGetRowCount(t);
    int32_t *f = (int32_t *)MEMNewZero((n > 0 ? n : 1) * (int32_t)sizeof(int32_t), PSTR("freq"));
    *freq = f;
    if (!f) return;
    bool bad = false;
    for (int32_t r = 0; r < n; r++) {
        double x = cellDouble(t, v, r);
        if (numIsMissing(x)) continue;
        if (x < 0 || x > 2147483647.0) {
            bad = true;
            continue;
        }
        f[r] = (int32_t)x;
    }
    if (bad) alertMessageIndex(18);
}
