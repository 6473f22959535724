// The Multivariate report's rows read through its row map, so that an
// option chosen after rows were deleted or inserted computes over the rows
// the report was made from, with arrays of the report's own length.
#include <cstring>

#include "analyses/univariate/multivariate/multivar.h"
#include "display/framexf.h"
#include "display/plotleaf.h"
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

void corrKeepMarks(CorrDoc *d, DspNode *marks) {
    if (!marks) return;
    DspNode **list = (DspNode **)MEMNewClear((d->markCount + 1) * (int32_t)sizeof(DspNode *), PSTR("marks"));
    if (!list) return;
    if (d->marks) std::memcpy(list, d->marks, sizeof(DspNode *) * (size_t)d->markCount);
    list[d->markCount++] = marks;
    MEMFree(&d->marks);
    d->marks = list;
    if (d->rowSubset) dspMarkFSetSubset(marks, d->rowSubset);
}

// The positions of the points, put back for rows restored by Undo and
// taken away for rows deleted.
static void refreshPositions(CorrDoc *d) {
    if (CorrSplom *s = d->splom)
        for (int32_t i = 0; i < d->nvars; i++) {
            double *x = nullptr;
            corrRowValues(d, d->terms[i].column, &x);
            if (!x) continue;
            const StatAxisSaved &a = d->terms[i].axisSaved;
            xyFractFill(x, d->nrows, a.scaleType, a.orig, a.width, s->vFracts[i]);
            MEMFree(&x);
        }
    if (CorrOutlier *o = d->outlier) {
        const XyFract none = XyFract(xyFractNone);
        for (int32_t r = 0; r < d->nrows; r++) {
            bool gone = d->rowSubset[r] < 0;
            const AxisBase &b = o->rowSaved;
            o->rowPos[r] = gone ? none : xyFract(r + 1, b.scaleType, b.orig, b.width);
            const AxisBase &m = o->mahalSaved;
            if (o->mahalPos)
                o->mahalPos[r] = gone || numIsMissing(o->mahalDist[r]) ? none : xyFract(o->mahalDist[r], m.scaleType, m.orig, m.width);
            const AxisBase &j = o->jackSaved;
            if (o->jackPos)
                o->jackPos[r] = gone || numIsMissing(o->jackDist[r]) ? none : xyFract(o->jackDist[r], j.scaleType, j.orig, j.width);
        }
    }
}

void corrFollowRows(CorrDoc *d) {
    if (!d->rowMap || (!d->rowSubset && smdRowMapSame(d->rowMap))) return;
    if (!d->rowSubset) {
        d->rowSubset = (int32_t *)MEMNewCount(d->nrows > 0 ? d->nrows : 1, 4, PSTR("rowSubset"));
        if (!d->rowSubset) return;
        for (int32_t k = 0; k < d->markCount; k++) dspMarkFSetSubset(d->marks[k], d->rowSubset);
    }
    for (int32_t r = 0; r < d->nrows; r++) d->rowSubset[r] = smdRowMapCurrent(d->rowMap, r);
    refreshPositions(d);
}
