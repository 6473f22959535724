// The Multivariate report's rows read through its row map, so that an
// option chosen after rows were deleted or inserted computes over the rows
// the report was made from, with arrays of the report's own length.
#include <cstring>

#include "analyses/univariate/multivariate/multivar.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "numeric/colvec.h"
#include "table/rowstate.h"
#include "table/smdata.h"
#include "table/smdcell.h"

void corrRowValues(CorrDoc *d, SmdVar *v, double **out) {
    *out = nullptr;
    double *now = nullptr;
    vecFromColumn(d->doc.table, v, &now);
    if (!now) return;
    double *x = MEMNewDoublesMissing(d->nrows > 0 ? d->nrows : 1, PSTR("dataVec"));
    if (x)
        for (int32_t r = 0; r < d->nrows; r++) {
            int32_t c = smdRowMapCurrent(d->rowMap, r);
            if (c >= 0) x[r] = now[c];
        }
    MEMFree(&now);
    *out = x;
}

void corrRowFreq(CorrDoc *d, SmdVar *v, int32_t **out) {
    *out = nullptr;
    if (!v) return;
    int32_t *now = nullptr;
    vecFreqFromColumn(d->doc.table, v, &now);
    if (!now) return;
    int32_t *f = (int32_t *)MEMNewZero((d->nrows > 0 ? d->nrows : 1) * (int32_t)sizeof(int32_t), PSTR("freq"));
    if (f)
        for (int32_t r = 0; r < d->nrows; r++) {
            int32_t c = smdRowMapCurrent(d->rowMap, r);
            if (c >= 0) f[r] = now[c];
        }
    MEMFree(&now);
    *out = f;
}

uint16_t *corrRowStates(CorrDoc *d) {
    uint16_t *s = (uint16_t *)MEMNewZero((d->nrows > 0 ? d->nrows : 1) * 2, PSTR("rowStates"));
    if (s)
        for (int32_t r = 0; r < d->nrows; r++) s[r] = smdRowMapState(d->rowMap, r);
    return s;
}

double corrRowValue(CorrDoc *d, SmdVar *v, int32_t row) {
    int32_t c = smdRowMapCurrent(d->rowMap, row);
    if (c < 0) return numMissingValue();
    unsigned char buf[256];
    double x;
    smdVarValue(d->doc.table, v, c, buf);
    std::memcpy(&x, buf, sizeof x);
    return x;
}
