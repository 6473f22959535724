// The numerical side of k-means: rows read with their weights and
// frequencies, the scaling pass, seeds chosen from the data by keeping the
// k most spread observations (a closest-pair replacement rule), and the
// assignment-and-update pass run once (Step) or until no centre moves (Go).
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "analyses/univariate/cluster/clust.h"
#include "display/services.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "numeric/moments.h"
#include "table/rowstate.h"
#include "table/smdata.h"
#include "table/smdcell.h"

static const double kBig = 1.7976931348623155e+308;
static const double kHugeDen = 1.340780793e+154;

static double cellNumber(SmdTable *t, SmdVar *v, int32_t row) {
    unsigned char cell[256];
    smdVarValue(t, v, row, cell);
    double x;
    std::memcpy(&x, cell, sizeof x);
    return x;
}

int32_t clusKMeansReadRow(SmdTable *t, int32_t p, SmdVar *const *columns, SmdVar *freq, SmdVar *weight, int32_t row,
                          double *x, double *w) {
    const uint16_t *s = smdGetRowStates(t);
    if (s && (s[row] & rsExcluded)) return 0;
    for (int32_t j = 0; j < p; j++) {
        x[j] = cellNumber(t, columns[j], row);
        if (numIsMissing(x[j])) return 0;
    }
    int32_t f = 1;
    if (freq) {
        double v = cellNumber(t, freq, row);
        if (numIsMissing(v) || v < 1) return 0;
        f = v >= (double)INT32_MAX ? INT32_MAX : (int32_t)v;
    }
    double wt = weight ? cellNumber(t, weight, row) : 1;
    *w = wt * f;
    return f;
}

// A report made without a map (a test's) reads the table's rows as they are.
static int32_t tableRow(const KMeansReport *r, int32_t row) { return r->rowMap ? smdRowMapCurrent(r->rowMap, row) : row; }

int32_t clusKMeansReadLaunchRow(KMeansReport *r, int32_t row, double *x, double *w) {
    int32_t now = tableRow(r, row);
    if (now < 0) return 0;
    return clusKMeansReadRow(r->doc.table, r->p, r->vList, r->freq, r->weight, now, x, w);
}

// ---- blocks ---------------------------------------------------------------------

static void *block(int64_t count, int32_t size, const unsigned char *name) {
    if (count < 1) count = 1;
    if (count > INT32_MAX / size) return nullptr;
    return MEMNewClear((int32_t)(count * size), name);
}

int32_t clusKMeansAlloc(KMeansReport *r) {
    int32_t p = r->p, k = r->k, n = r->n;
    int64_t pk1 = (int64_t)p * (k + 1), pk = (int64_t)p * k;
    r->xData = (double *)block(4 * (int64_t)p, sizeof(double), PSTR("xData"));
    r->Centers = (double *)block(pk1, sizeof(double), PSTR("Centers"));
    r->Scales = (double *)block(pk1, sizeof(double), PSTR("Scales"));
    r->cMean = (double *)block(pk, sizeof(double), PSTR("cMean"));
    r->cStd = (double *)block(pk, sizeof(double), PSTR("cStd"));
    r->cRadius = (double *)block(k, sizeof(double), PSTR("cRadius"));
    r->cSumWgt = (double *)block(k, sizeof(double), PSTR("cSumWgt"));
    r->cSumFreq = (double *)block(k, sizeof(double), PSTR("cSumFreq"));
    r->cNumber = (int32_t *)block(k, sizeof(int32_t), PSTR("cNumber"));
    r->cSeq = (int32_t *)block(k, sizeof(int32_t), PSTR("cSeq"));
    r->nearIdx = (int32_t *)block(k + 1, sizeof(int32_t), PSTR("nearIdx"));
    r->nearGap = (double *)block(k + 1, sizeof(double), PSTR("nearGap"));
    r->seedWgt = (double *)block(k + 1, sizeof(double), PSTR("seedWgt"));
    r->prior = (double *)block(k, sizeof(double), PSTR("prior"));
    r->dist = (double *)block(n, sizeof(double), PSTR("dist"));
    r->clID = (int32_t *)block(n, sizeof(int32_t), PSTR("clID"));
    bool ok = r->xData && r->Centers && r->Scales && r->cMean && r->cStd && r->cRadius && r->cSumWgt && r->cSumFreq &&
              r->cNumber && r->cSeq && r->nearIdx && r->nearGap && r->seedWgt && r->prior && r->dist && r->clID;
    if (!ok) {
        alertNoMemory();
        return 1;
    }
    for (int32_t c = 0; c < k; c++) r->cSeq[c] = c + 1;
    for (int32_t i = 0; i < n; i++) r->dist[i] = numMissingValue();
    return 0;
}

void clusKMeansFreeArrays(KMeansReport *r) {
    MEMFreeList(&r->xData, &r->Centers, &r->Scales, &r->cMean, &r->cStd, &r->cRadius, &r->cSumWgt, &r->cSumFreq,
                &r->cNumber, &r->cSeq, &r->nearIdx, &r->nearGap, &r->seedWgt, &r->prior, &r->dist, &r->clID, nullptr);
}

static bool arraysReady(const KMeansReport *r) {
    return r->xData && r->Centers && r->Scales && r->cMean && r->cStd && r->cRadius && r->cSumWgt && r->cSumFreq &&
           r->cNumber && r->cSeq && r->prior && r->dist && r->clID;
}

// ---- scaling pass -------------------------------------------------------------------

// The one-pass sums of squares overflow near 1e300 and underflow near
// 1e-300: a running mean, then the deviations summed with a running scale,
// as a vector norm is.
int32_t clusKMeansScale(KMeansReport *r) {
    sbSetText(PSTR("ClusterKM: scaling"));
    int32_t p = r->p;
    double *x = r->xData, *mean = x + p, *sd = x + 2 * p, *ssq = x + 3 * p;
    for (int32_t j = 0; j < p; j++) mean[j] = 0, sd[j] = 0, ssq[j] = 0;
    r->weightSum = 0, r->freqSum = 0, r->usable = 0;
    for (int32_t row = 0; row < r->n; row++) {
        double w;
        int32_t f = clusKMeansReadLaunchRow(r, row, x, &w);
        if (f < 1) continue;
        r->weightSum += w, r->freqSum += f, r->usable++;
        if (w > 0)
            for (int32_t j = 0; j < p; j++) mean[j] += w / r->weightSum * (x[j] - mean[j]);
    }
    // A missing weight leaves the sum missing, which fails here too.
    if (!(r->usable > 1 && r->weightSum > 0 && r->freqSum > 1)) {
        alertMessage(clusText(19));
        return 2;
    }
    for (int32_t row = 0; row < r->n; row++) {
        double w;
        if (clusKMeansReadLaunchRow(r, row, x, &w) < 1 || !(w > 0)) continue;
        for (int32_t j = 0; j < p; j++) {
            double a = std::fabs(x[j] - mean[j]);
            if (a > sd[j]) ssq[j] = w + ssq[j] * (sd[j] / a) * (sd[j] / a), sd[j] = a;
            else if (a > 0) ssq[j] += w * (a / sd[j]) * (a / sd[j]);
        }
    }
    for (int32_t j = 0; j < p; j++) {
        double v = ssq[j] / (r->freqSum - 1);
        sd[j] = v > 0 && std::isfinite(sd[j]) ? sd[j] * std::sqrt(v) : 0;
    }
    return 0;
}

// A power of two near a column's spread: the cluster sums are taken in it
// so that they neither overflow nor underflow, and dividing by it is exact.
static double unitOf(double sd) { return sd > 0 ? vecScaleUnit(sd) : 1; }

// The unit of unscaled distances: that of the widest column.
static double commonUnit(const KMeansReport *r) {
    double big = 0;
    for (int32_t j = 0; j < r->p; j++) big = std::fmax(big, r->xData[2 * r->p + j]);
    return unitOf(big);
}

// ---- seeding ----------------------------------------------------------------------

// Squared distance of two points, stopped once it reaches (or, with
// `above`, exceeds) the limit.
static double partial(const double *a, const double *b, int32_t p, double limit, bool above) {
    double s = 0;
    for (int32_t j = 0; j < p; j++) {
        double d = a[j] - b[j];
        s += d * d;
        if (above ? s > limit : s >= limit) break;
    }
    return s;
}

static double *slot(ClusSeedSet *s, int32_t i) { return s->centres + (int64_t)i * s->p; }

static void nearestBelow(ClusSeedSet *s, int32_t t) {
    double best = kBig;
    int32_t idx = 0;
    for (int32_t u = 0; u < t; u++) {
        double d = partial(slot(s, t), slot(s, u), s->p, best, false);
        if (d < best) best = d, idx = u;
    }
    s->nearGap[t] = best, s->nearIdx[t] = idx;
}

void clusKMeansSeedUpdate(const double *x, double w, ClusSeedSet *s, int32_t *count) {
    int32_t p = s->p, k = s->k, n = *count;
    if (!(w > 0)) return;
    for (int32_t j = 0; j < p; j++)
        if (numIsMissing(x[j])) return;
    double dmin = kBig;
    int32_t nearest = 0;
    for (int32_t i = 0; i < n; i++) {
        double d = partial(x, slot(s, i), p, dmin, false);
        if (d < dmin) dmin = d, nearest = i;
    }
    if (n < k && dmin > 0) {
        std::memcpy(slot(s, n), x, sizeof(double) * (size_t)p);
        s->seedWgt[n] = w, s->nearGap[n] = dmin, s->nearIdx[n] = nearest;
        *count = n + 1;
        return;
    }
    if (n < k || n == 1) return;
    // The closest pair among the seeds and x: (a, b) with b < a.
    double g = dmin;
    int32_t a = n;
    for (int32_t i = 0; i < n; i++)
        if (s->nearGap[i] < g && i > 0) g = s->nearGap[i], a = i;
    int32_t b = a == n ? nearest : s->nearIdx[a];
    std::memcpy(slot(s, n), x, sizeof(double) * (size_t)p);
    s->seedWgt[n] = w, s->nearGap[n] = dmin, s->nearIdx[n] = nearest;
    // b's nearest other than a.
    double d2 = s->nearGap[b];
    if (b == 0) d2 = kBig;
    for (int32_t t = b + 1; t <= n; t++) {
        if (t == a) continue;
        double d = partial(slot(s, b), slot(s, t), p, d2, false);
        if (d < d2) d2 = d;
    }
    int32_t replace = b;
    for (int32_t t = 0; t <= n; t++) {
        if (t == a || t == b) continue;
        if (partial(slot(s, a), slot(s, t), p, d2, true) <= d2) {
            replace = a;
            break;
        }
    }
    if (replace == n) return;
    std::memcpy(slot(s, replace), x, sizeof(double) * (size_t)p);
    s->seedWgt[replace] = w;
    s->nearIdx[replace] = replace;
    for (int32_t t = replace; t <= n; t++) {
        if (t == 0) continue;
        if (s->nearIdx[t] == replace) nearestBelow(s, t);
        else if (t > replace) {
            double d = partial(slot(s, t), slot(s, replace), p, s->nearGap[t], false);
            if (d < s->nearGap[t]) s->nearGap[t] = d, s->nearIdx[t] = replace;
        }
    }
}

int32_t clusKMeansSeed(KMeansReport *r) {
    sbSetText(PSTR("ClusterKM: seeding"));
    int32_t p = r->p;
    double *x = r->xData, *sd = x + 2 * p, *pooled = x + 3 * p;
    ClusSeedSet s = {p, r->k, r->Centers, r->nearIdx, r->nearGap, r->seedWgt};
    int32_t count = 0;
    bool scaled = r->options[clusOptStandardise] != 0;
    double unit = commonUnit(r);
    for (int32_t row = 0; row < r->n; row++) {
        double w;
        if (clusKMeansReadLaunchRow(r, row, x, &w) < 1) continue;
        for (int32_t j = 0; j < p; j++) x[j] = scaled && sd[j] > 0 ? x[j] / sd[j] : x[j] / unit;
        clusKMeansSeedUpdate(x, w, &s, &count);
    }
    if (count < r->k) {
        alertMessage(clusText(34));
        r->k = count;
    } else if (count > r->k) {
        alertBug(PSTR("nSeed>ncl"));
    }
    for (int32_t c = 0; c < r->k; c++)
        for (int32_t j = 0; j < p; j++) r->Centers[(int64_t)c * p + j] *= scaled && sd[j] > 0 ? sd[j] : unit;
    std::memcpy(r->cMean, r->Centers, sizeof(double) * (size_t)p * (size_t)r->k);
    for (int32_t c = 0; c < r->k; c++) r->prior[c] = 0;
    for (int32_t j = 0; j < p; j++) pooled[j] = sd[j];
    for (int64_t e = 0; e < (int64_t)p * r->k; e++) r->cStd[e] = 1;
    return 0;
}

// ---- passes ---------------------------------------------------------------------------

int32_t clusKMeansNearest(const double *x, const double *centres, int32_t p, int32_t k, const double *scales,
                          const double *offsets, int32_t perCluster, double *d2) {
    double best = kBig;
    int32_t win = -1;
    for (int32_t c = 0; c < k; c++) {
        const double *ctr = centres + (int64_t)c * p;
        const double *s = scales ? (perCluster ? scales + (int64_t)c * p : scales) : nullptr;
        double d = offsets ? offsets[c] * offsets[c] : 0;
        for (int32_t j = 0; j < p && d <= best; j++) {
            double e = x[j] - ctr[j];
            if (s) e /= s[j];
            d += e * e;
        }
        if (d < best) best = d, win = c;
    }
    *d2 = best;
    return win;
}

void clusKMeansDropCluster(KMeansReport *r, int32_t c) {
    int32_t p = r->p, k = r->k;
    if (c < 0 || c >= k) return;
    size_t rows = (size_t)(k - 1 - c);
    auto shiftD = [&](double *a, int32_t stride) {
        if (a && rows) std::memmove(a + (int64_t)c * stride, a + (int64_t)(c + 1) * stride, sizeof(double) * rows * (size_t)stride);
    };
    shiftD(r->Centers, p), shiftD(r->cMean, p), shiftD(r->cStd, p), shiftD(r->cRadius, 1), shiftD(r->cSumWgt, 1);
    shiftD(r->cSumFreq, 1), shiftD(r->nearGap, 1), shiftD(r->seedWgt, 1), shiftD(r->prior, 1);
    if (rows) {
        std::memmove(r->cNumber + c, r->cNumber + c + 1, sizeof(int32_t) * rows);
        if (r->nearIdx) std::memmove(r->nearIdx + c, r->nearIdx + c + 1, sizeof(int32_t) * rows);
    }
    // The rows of the later clusters follow them down one number, so a save
    // before the next pass names clusters that exist.
    for (int32_t i = 0; r->clID && i < r->n; i++)
        if (r->clID[i] > c + 1) r->clID[i]--;
    r->k = --k;
    double miss = numMissingValue();
    r->cSumFreq[k] = 0;
    r->prior[k] = miss, r->cRadius[k] = miss;
    for (int32_t j = 0; j < p; j++) r->cMean[(int64_t)k * p + j] = miss, r->cStd[(int64_t)k * p + j] = miss;
}

// A scale of 0 (a constant column, a one-row cluster) leaves its column
// unscaled rather than dividing by it.
static void safeScales(double *s, int64_t n) {
    for (int64_t i = 0; i < n; i++)
        if (!(s[i] > 0) || numIsMissing(s[i])) s[i] = 1;
}

// A pass's rows read a block at a time: each column's cells (the
// frequency's and weight's after them) as cellNumber reads them one by one.
enum : int32_t { rowBlock = 512 };
struct RowBlock {
    int32_t first, count;
    double *cells;  // rowBlock a column
};

static void readColumnBlock(SmdTable *t, SmdVar *v, int32_t first, int32_t count, double *out) {
    if (smdVarType(v) == smdNumeric) smdVarValues(t, v, first, count, out);
    else
        for (int32_t i = 0; i < count; i++) out[i] = cellNumber(t, v, first + i);
}

// clusKMeansReadRow from the block; rows in increasing order.
static int32_t blockReadRow(KMeansReport *r, RowBlock *b, int32_t row, double *x, double *w) {
    SmdTable *t = r->doc.table;
    int32_t p = r->p;
    const uint16_t *s = smdGetRowStates(t);
    if (s && (s[row] & rsExcluded)) return 0;
    if (row >= b->first + b->count) {
        b->first = row;
        b->count = r->n - row < rowBlock ? r->n - row : rowBlock;
        for (int32_t j = 0; j < p; j++) readColumnBlock(t, r->vList[j], row, b->count, b->cells + (size_t)j * rowBlock);
        if (r->freq) readColumnBlock(t, r->freq, row, b->count, b->cells + (size_t)p * rowBlock);
        if (r->weight) readColumnBlock(t, r->weight, row, b->count, b->cells + (size_t)(p + 1) * rowBlock);
    }
    const double *c = b->cells + (row - b->first);
    for (int32_t j = 0; j < p; j++) {
        x[j] = c[(size_t)j * rowBlock];
        if (numIsMissing(x[j])) return 0;
    }
    int32_t f = 1;
    if (r->freq) {
        double v = c[(size_t)p * rowBlock];
        if (numIsMissing(v) || v < 1) return 0;
        f = v >= (double)INT32_MAX ? INT32_MAX : (int32_t)v;
    }
    double wt = r->weight ? c[(size_t)(p + 1) * rowBlock] : 1;
    *w = wt * f;
    return f;
}

// The centres (and per-cluster scales) turned so that one coordinate of
// every centre lies together: the distances to all k centres then go on
// side by side, each summed over the coordinates in order as
// clusKMeansNearest sums it. Its early stop only skips centres that cannot
// win, so the winner and its distance are the same.
struct Turned {
    int32_t p, k, perCluster;
    double *centres, *scales, *d;  // p * k, p * k (or p, or none), k
    bool inverted;                 // scales hold reciprocals, to multiply by
};

// A power of two whose reciprocal is a number: dividing by it is
// multiplying by that reciprocal, to the bit.
static bool exactReciprocal(double s) {
    int e;
    return std::frexp(s, &e) == 0.5 && std::isfinite(1 / s);
}

static bool turnedNew(Turned *u, const KMeansReport *r, const double *scales, int32_t perCluster) {
    int32_t p = r->p, k = r->k;
    u->p = p, u->k = k, u->perCluster = scales ? perCluster : 0;
    u->centres = MEMNewDoubles(2 * p * k + k, PSTR("km turned"));
    if (!u->centres) return false;
    u->d = u->centres + (size_t)p * k;
    u->scales = scales ? u->d + k : nullptr;
    u->inverted = scales != nullptr;
    for (int32_t c = 0; c < k; c++)
        for (int32_t j = 0; j < p; j++) {
            u->centres[(size_t)j * k + c] = r->Centers[(int64_t)c * p + j];
            if (scales) {
                double v = perCluster ? scales[(int64_t)c * p + j] : scales[j];
                u->scales[(size_t)j * k + c] = v;
                u->inverted = u->inverted && exactReciprocal(v);
            }
        }
    if (u->inverted)
        for (size_t e = 0; e < (size_t)p * k; e++) u->scales[e] = 1 / u->scales[e];
    return true;
}

// The distances to centres c..c+3, each over the coordinates in order.
static inline void fourDistances(const Turned *u, const double *x, const double *offsets, int32_t c, double *out) {
    int32_t p = u->p, k = u->k;
    double d0 = 0, d1 = 0, d2 = 0, d3 = 0;
    if (offsets) {
        d0 = offsets[c] * offsets[c], d1 = offsets[c + 1] * offsets[c + 1];
        d2 = offsets[c + 2] * offsets[c + 2], d3 = offsets[c + 3] * offsets[c + 3];
    }
    const double *ctr = u->centres + c, *s = u->scales ? u->scales + c : nullptr;
    for (int32_t j = 0; j < p; j++, ctr += k) {
        double xj = x[j], e0 = xj - ctr[0], e1 = xj - ctr[1], e2 = xj - ctr[2], e3 = xj - ctr[3];
        if (s) {
            if (u->inverted) e0 *= s[0], e1 *= s[1], e2 *= s[2], e3 *= s[3];
            else e0 /= s[0], e1 /= s[1], e2 /= s[2], e3 /= s[3];
            s += k;
        }
        d0 += e0 * e0, d1 += e1 * e1, d2 += e2 * e2, d3 += e3 * e3;
    }
    out[0] = d0, out[1] = d1, out[2] = d2, out[3] = d3;
}

// The same for centres c and c+1.
static inline void twoDistances(const Turned *u, const double *x, const double *offsets, int32_t c, double *out) {
    int32_t p = u->p, k = u->k;
    double d0 = 0, d1 = 0;
    if (offsets) d0 = offsets[c] * offsets[c], d1 = offsets[c + 1] * offsets[c + 1];
    const double *ctr = u->centres + c, *s = u->scales ? u->scales + c : nullptr;
    for (int32_t j = 0; j < p; j++, ctr += k) {
        double xj = x[j], e0 = xj - ctr[0], e1 = xj - ctr[1];
        if (s) {
            if (u->inverted) e0 *= s[0], e1 *= s[1];
            else e0 /= s[0], e1 /= s[1];
            s += k;
        }
        d0 += e0 * e0, d1 += e1 * e1;
    }
    out[0] = d0, out[1] = d1;
}

static int32_t turnedNearest(Turned *u, const double *x, const double *offsets, double *d2) {
    int32_t p = u->p, k = u->k, c = 0;
    double *d = u->d;
    for (; c + 4 <= k; c += 4) fourDistances(u, x, offsets, c, d + c);
    for (; c + 2 <= k; c += 2) twoDistances(u, x, offsets, c, d + c);
    for (; c < k; c++) {
        double v = offsets ? offsets[c] * offsets[c] : 0;
        for (int32_t j = 0; j < p; j++) {
            double e = x[j] - u->centres[(size_t)j * k + c];
            if (u->scales) e = u->inverted ? e * u->scales[(size_t)j * k + c] : e / u->scales[(size_t)j * k + c];
            v += e * e;
        }
        d[c] = v;
    }
    double best = kBig;
    int32_t win = -1;
    for (c = 0; c < k; c++)
        if (d[c] < best) best = d[c], win = c;
    *d2 = best;
    return win;
}

// Unscaled distances come in units of `unit`, which the reported ones undo.
static void assignRows(KMeansReport *r, const double *scales, const double *offsets, int32_t perCluster, double unit) {
    int32_t p = r->p, k = r->k;
    double *x = r->xData, *sd = x + 2 * p;
    SmdTable *t = r->doc.table;
    const uint16_t *states = smdGetRowStates(t);
    // Blocks of table rows serve while the launch rows are the table's first.
    bool same = (!r->rowMap || smdRowMapSame(r->rowMap)) && smdGetRowCount(t) >= r->n;
    RowBlock block = {0, 0, same ? MEMNewDoubles((p + 2) * rowBlock, PSTR("km rows")) : nullptr};
    Turned turned;
    bool turn = turnedNew(&turned, r, scales, perCluster);
    // The units are powers of two, so multiplying by their reciprocals gives
    // the quotients to the bit, and costs far less than dividing; only a
    // unit whose reciprocal overflows keeps the division.
    double *inv = MEMNewDoubles(p, PSTR("km units"));
    for (int32_t j = 0; inv && j < p; j++) {
        inv[j] = 1 / unitOf(sd[j]);
        if (!std::isfinite(inv[j])) MEMFree(&inv);
    }
    for (int32_t row = 0; row < r->n; row++) {
        double w;
        int32_t f = block.cells ? blockReadRow(r, &block, row, x, &w)
                                : clusKMeansReadLaunchRow(r, row, x, &w);
        if (f < 1 || !(w > 0)) {
            r->dist[row] = numMissingValue();
            r->clID[row] = -1;
            continue;
        }
        double d;
        int32_t c = turn ? turnedNearest(&turned, x, offsets, &d)
                         : clusKMeansNearest(x, r->Centers, p, k, scales, offsets, perCluster, &d);
        if (c < 0) {
            alertBug(PSTR("no closest cluster"));
            r->dist[row] = numMissingValue();
            r->clID[row] = -1;
            continue;
        }
        double root = std::sqrt(d) * unit;
        r->dist[row] = root;
        r->clID[row] = c + 1;
        if (root > r->cRadius[c]) r->cRadius[c] = root;
        r->cSumWgt[c] += w, r->cSumFreq[c] += f, r->cNumber[c] += 1;
        double *mean = r->cMean + (int64_t)c * p, *sq = r->cStd + (int64_t)c * p;
        const double *ctr = r->Centers + (int64_t)c * p;
        for (int32_t j = 0; j < p; j++) {
            double e, xu;
            if (inv) e = (x[j] - ctr[j]) * inv[j], xu = x[j] * inv[j];
            else {
                double u = unitOf(sd[j]);
                e = (x[j] - ctr[j]) / u, xu = x[j] / u;
            }
            mean[j] += w * xu, sq[j] += w * e * e;
        }
        int32_t now = tableRow(r, row);
        if (r->options[clusOptColour] && states && now >= 0) {
            uint16_t old = smdGetRowStates(t)[now];
            uint16_t nw = (uint16_t)((old & ~rsColor) | (((c % 12) + 3) << 8));
            if (nw != old) rowStateSetOne(t, now, nw);
        }
    }
    MEMFree(&inv);
    MEMFree(&block.cells);
    if (turn) MEMFree(&turned.centres);
}

// The sums came in units u of each column, the squares about the old
// centre; the pooled sums of squares stay in u squared until the priors.
static void updateCentres(KMeansReport *r) {
    int32_t p = r->p;
    double *pooled = r->xData + 3 * p, *sd = r->xData + 2 * p;
    r->movement = 0;
    for (int32_t j = 0; j < p; j++) pooled[j] = 0;
    for (int32_t c = 0; c < r->k; c++) {
        while (c < r->k && !(r->cSumWgt[c] > 0)) {
            pstrCopyMax(clusText(35), r->status, 79);
            clusKMeansDropCluster(r, c);
        }
        if (c >= r->k) break;
        double *mean = r->cMean + (int64_t)c * p, *sq = r->cStd + (int64_t)c * p, *ctr = r->Centers + (int64_t)c * p;
        double den = r->cSumFreq[c] - 1;
        if (!(den > 0)) den = kHugeDen;
        for (int32_t j = 0; j < p; j++) {
            double u = unitOf(sd[j]), m = mean[j] / r->cSumWgt[c], shift = m - ctr[j] / u;
            double ss = sq[j] - shift * shift * r->cSumWgt[c];
            pooled[j] += ss;
            double v = ss / den;
            sq[j] = v > 0 ? u * std::sqrt(v) : 0;
            mean[j] = m * u;
            double e = ctr[j] - mean[j], e2 = e * e;
            // A move too small to square is still a move.
            r->movement += e != 0 && !(e2 > 0) ? 2.2250738585072014e-308 : e2;
            ctr[j] = mean[j];
        }
    }
}

static void updatePriors(KMeansReport *r) {
    int32_t p = r->p;
    double *pooled = r->xData + 3 * p, *sd = r->xData + 2 * p;
    double F = r->freqSum > 1 ? r->freqSum - 1 : 0;
    if (r->options[clusOptStandardise]) {
        // The mean of the p sums, in units of the widest column.
        double top = 0, sum = 0;
        for (int32_t j = 0; j < p; j++) top = std::fmax(top, unitOf(sd[j]));
        for (int32_t j = 0; j < p; j++) sum += pooled[j] * (unitOf(sd[j]) / top) * (unitOf(sd[j]) / top);
        double v = F > 0 ? sum / p / F : 0;
        for (int32_t j = 0; j < p; j++) pooled[j] = v > 0 ? top * std::sqrt(v) : 0;
    } else {
        for (int32_t j = 0; j < p; j++) {
            double v = F > 0 ? pooled[j] / F : 0;
            pooled[j] = v > 0 ? unitOf(sd[j]) * std::sqrt(v) : 0;
        }
    }
    // A pooled spread of 0 makes T minus infinity and so every prior 0.
    double T = p * std::log(2 * 3.14159265358979323846) + 2 * std::log(r->usable + r->k / 2.0);
    for (int32_t j = 0; j < p; j++) T += pooled[j] > 0 ? std::log(pooled[j]) : -HUGE_VAL;
    for (int32_t c = 0; c < r->k; c++) {
        double v = T - 2 * std::log(r->cNumber[c] + 0.5);
        r->prior[c] = v > 0 ? std::sqrt(v) : 0;
    }
}

int32_t clusKMeansStep(KMeansReport *r) {
    if (!arraysReady(r)) return 2;
    int32_t p = r->p, k = r->k;
    int64_t pk = (int64_t)p * k;
    for (int32_t c = 0; c < k; c++) r->cSumWgt[c] = 0, r->cRadius[c] = 0, r->cSumFreq[c] = 0, r->cNumber[c] = 0;
    std::memcpy(r->Scales, r->cStd, sizeof(double) * (size_t)pk);
    for (int64_t e = 0; e < pk; e++) r->cMean[e] = 0, r->cStd[e] = 0;
    const double *scales = nullptr, *offsets = nullptr;
    int32_t perCluster = 0;
    double *work = nullptr, unit = 1;
    if (r->options[clusOptOwn]) {
        safeScales(r->Scales, pk);
        scales = r->Scales, perCluster = 1;
    } else if (r->options[clusOptPooled] || r->options[clusOptStandardise]) {
        const double *src = r->options[clusOptPooled] ? r->xData + 3 * p : r->xData + 2 * p;
        work = r->Scales + pk;  // the spare row
        std::memcpy(work, src, sizeof(double) * (size_t)p);
        safeScales(work, p);
        scales = work;
    } else {
        unit = commonUnit(r);
        work = r->Scales + pk;
        for (int32_t j = 0; j < p; j++) work[j] = unit;
        scales = work;
    }
    if (r->options[clusOptPooled]) offsets = r->prior;
    assignRows(r, scales, offsets, perCluster, unit);
    updateCentres(r);
    updatePriors(r);
    return 0;
}

int32_t clusKMeansGo(KMeansReport *r) {
    if (!arraysReady(r)) return 0;
    int32_t i = (int32_t)r->iterations;
    double M = 0;
    do {
        if (!utilIterationPrompt(&i, 50)) break;
        char buf[80];
        std::snprintf(buf, sizeof buf, "KM Iter=%d M=%g", (int)i, M);
        Str255 s;
        pstrCopyC(buf, s);
        sbSetText(s);
        if (hostEscPressed()) break;
        if (clusKMeansStep(r) != 0) break;
        M = r->movement;
        r->iterations = i;
        if (r->root) dspRedraw(r->root);
    } while (M > 0);
    return 0;
}
