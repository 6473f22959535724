// The Multivariate report's rows as they were when it was made. The report
// recomputes nothing when its table changes, so an option chosen later
// computes over the same rows, values and row states as the correlations
// beside it: the launch cells of the role columns are kept, and the row
// states are the row map's launch states. Arrays have the report's own
// length, one entry per launch row.
#include <cstring>

#include "analyses/univariate/multivariate/multivar.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "numeric/colvec.h"
#include "table/rowstate.h"
#include "table/smdata.h"

int32_t corrKeepLaunchRows(CorrDoc *d, double *weights, int32_t *freq) {
    d->launchWeights = weights;
    d->launchFreq = freq;
    int32_t k = d->nvars;
    d->launchValues = (double **)MEMNewClear((k > 0 ? k : 1) * (int32_t)sizeof(double *), PSTR("launchValues"));
    if (!d->launchValues) return 1;
    for (int32_t i = 0; i < k; i++) {
        vecFromColumn(d->doc.table, d->terms[i].column, &d->launchValues[i]);
        if (!d->launchValues[i]) return 1;
    }
    return 0;
}

void corrLaunchRowsFree(CorrDoc *d) {
    for (int32_t i = 0; d->launchValues && i < d->nvars; i++) MEMFree(&d->launchValues[i]);
    MEMFree(&d->launchValues);
    MEMFree(&d->launchWeights);
    MEMFree(&d->launchFreq);
}

// The kept cells of a role column, or none for a column the report has not.
static const double *launchColumn(const CorrDoc *d, const SmdVar *v) {
    if (v && v == d->weightCol) return d->launchWeights;
    for (int32_t i = 0; d->launchValues && i < d->nvars; i++)
        if (d->terms[i].column == v) return d->launchValues[i];
    return nullptr;
}

void corrRowValues(CorrDoc *d, SmdVar *v, double **out) {
    const double *kept = launchColumn(d, v);
    *out = kept ? MEMNewDoubles(d->nrows > 0 ? d->nrows : 1, PSTR("dataVec")) : nullptr;
    if (*out && d->nrows > 0) std::memcpy(*out, kept, sizeof(double) * (size_t)d->nrows);
}

void corrRowFreq(CorrDoc *d, SmdVar *v, int32_t **out) {
    *out = nullptr;
    if (!v || v != d->freqCol || !d->launchFreq) return;
    *out = (int32_t *)MEMNewCount(d->nrows > 0 ? d->nrows : 1, (int32_t)sizeof(int32_t), PSTR("freq"));
    if (*out && d->nrows > 0) std::memcpy(*out, d->launchFreq, sizeof(int32_t) * (size_t)d->nrows);
}

uint16_t *corrRowStates(CorrDoc *d) {
    uint16_t *s = (uint16_t *)MEMNewZero((d->nrows > 0 ? d->nrows : 1) * 2, PSTR("rowStates"));
    const uint16_t *launch = smdRowMapLaunchStates(d->rowMap);
    if (s && launch && d->nrows > 0) std::memcpy(s, launch, sizeof(uint16_t) * (size_t)d->nrows);
    return s;
}

double corrRowValue(CorrDoc *d, SmdVar *v, int32_t row) {
    if (row < 0 || row >= d->nrows) return numMissingValue();
    if (v && v == d->freqCol) return d->launchFreq ? d->launchFreq[row] : numMissingValue();
    const double *kept = launchColumn(d, v);
    return kept ? kept[row] : numMissingValue();
}
