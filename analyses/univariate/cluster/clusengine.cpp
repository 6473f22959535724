// The agglomerative engine of the hierarchical Cluster report: the rows of
// the Y columns become points, optionally standardised, their squared
// distances a packed lower triangle, and the two closest clusters are
// joined m - 1 times with the chosen method's update. The join history,
// the leaf order and the labels are what the dendrogram and the report
// draw; the Clust record holds them for the report's life.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "analyses/univariate/cluster/clust.h"
#include "display/services.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/progress.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "kit/quickdraw.h"
#include "kit/text.h"
#include "numeric/moments.h"
#include "table/rowstate.h"
#include "table/smdcell.h"
#include "table/smdlisten.h"

static const double kBigDistance = 1.7976931348623155e+308;  // one unit below the largest double

double clusSqDistance(const double *a, const double *b, int32_t p) {
    double s = 0;
    for (int32_t j = 0; j < p; j++) {
        double d = a[j] - b[j];
        s += d * d;
    }
    return s;
}

// The one-pass sum of squares overflows near 1e300 and underflows near
// 1e-300: a running mean, then the deviations summed in units of the
// largest one, as a vector norm is.
void clusStandardise(double *x, int32_t m, int32_t p) {
    if (m < 2) return;
    for (int32_t j = 0; j < p; j++) {
        double mean = 0, big = 0, sq = 0;
        for (int32_t i = 0; i < m; i++) mean += (x[(int64_t)i * p + j] - mean) / (i + 1);
        for (int32_t i = 0; i < m; i++) big = std::fmax(big, std::fabs(x[(int64_t)i * p + j] - mean));
        if (big > 0 && std::isfinite(big))
            for (int32_t i = 0; i < m; i++) {
                double d = (x[(int64_t)i * p + j] - mean) / big;
                sq += d * d;
            }
        double scale = sq > 0 ? big * std::sqrt(sq / (m - 1)) : 1;
        if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
        for (int32_t i = 0; i < m; i++) x[(int64_t)i * p + j] = (x[(int64_t)i * p + j] - mean) / scale;
    }
}

// Divides the values by a power of two near the largest of them; that power.
static double clusDataUnit(double *x, int64_t count) {
    double big = 0;
    for (int64_t i = 0; i < count; i++) big = std::fmax(big, std::fabs(x[i]));
    if (!(big > 0) || !std::isfinite(big)) return 1;
    double unit = vecScaleUnit(big);
    for (int64_t i = 0; i < count; i++) x[i] /= unit;
    return unit;
}

// A block of count elements of size bytes, cleared unless told, or null
// when the byte count does not fit the allocator's 32-bit sizes.
static void *newBlock(int64_t count, int32_t size, const unsigned char *name, bool clear = true) {
    if (count < 1) count = 1;
    if (count > INT32_MAX / size) return nullptr;
    return clear ? MEMNewClear((int32_t)(count * size), name) : MEMNew((int32_t)(count * size), name);
}

int32_t clusHierAllocWork(Clust *c) {
    int32_t m = c->m;
    int64_t tri = (int64_t)m * (m + 1) / 2;
    // The fill writes every distance before any is read: clearing the
    // megabytes first would only touch them twice.
    c->dist = (double *)newBlock(tri, sizeof(double), PSTR("dist"), false);
    c->nxtpt = (int32_t *)newBlock(m, sizeof(int32_t), PSTR("nxtpt"));
    c->lstpt = (int32_t *)newBlock(m, sizeof(int32_t), PSTR("lstpt"));
    c->nxtcl = (int32_t *)newBlock(m, sizeof(int32_t), PSTR("nxtcl"));
    c->count = (int32_t *)newBlock(m, sizeof(int32_t), PSTR("count"));
    c->stepK = (int32_t *)newBlock(m, sizeof(int32_t), PSTR("stepK"));
    c->stepL = (int32_t *)newBlock(m, sizeof(int32_t), PSTR("stepL"));
    c->stepD = (double *)newBlock(m, sizeof(double), PSTR("stepD"));
    c->kLab = (const unsigned char **)newBlock(m, sizeof(void *), PSTR("kLab"));
    c->lLab = (const unsigned char **)newBlock(m, sizeof(void *), PSTR("lLab"));
    c->rtp = (int32_t *)newBlock(m, sizeof(int32_t), PSTR("rtp"));
    c->ptr = (int32_t *)newBlock(m, sizeof(int32_t), PSTR("ptr"));
    c->numb = (int32_t *)newBlock(m, sizeof(int32_t), PSTR("numb"));
    c->dnum = (double *)newBlock(m, sizeof(double), PSTR("dnum"));
    c->score = (int32_t *)newBlock(m, sizeof(int32_t), PSTR("score"));
    c->cShow = (ClusShow *)newBlock(m, sizeof(ClusShow), PSTR("cShow"));
    c->lab = (const unsigned char **)newBlock(m, sizeof(void *), PSTR("lab"));
    c->nnIdx = (int32_t *)newBlock(m, sizeof(int32_t), PSTR("nnIdx"));
    c->nnDist = (double *)newBlock(m, sizeof(double), PSTR("nnDist"));
    bool ok = c->nnIdx && c->nnDist && c->dist && c->nxtpt && c->lstpt && c->nxtcl && c->count && c->stepK && c->stepL && c->stepD && c->kLab &&
              c->lLab && c->rtp && c->ptr && c->numb && c->dnum && c->score && c->cShow && c->lab;
    return ok ? 0 : 1;
}

static void statusNumber(const char *format, int32_t v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, (long)v);
    Str255 s;
    pstrCopyC(buf, s);
    sbSetText(s);
}

// Fills the packed matrix row by row, polling Escape and the progress
// window once a row: 0, or 3 when cancelled.
static int32_t fillDistances(Clust *c, const double *x, ProgressRec *progress) {
    int32_t m = c->m, p = c->p;
    for (int32_t i = 0; i < m; i++) {
        if (progress) {
            statusNumber("Cluster dist %ld", i);
            if (hostEscPressed()) return 3;
        }
        double *row = c->dist + clusTriIndex(i, 0);
        const double *a = x + (int64_t)i * p;
        for (int32_t j = 0; j <= i; j++) row[j] = clusSqDistance(a, x + (int64_t)j * p, p);
        if (progress && progressUpdate(progress, i + 1, PSTR(""))) return 3;
    }
    if (c->method == clusWard)
        for (int64_t e = 0, tri = (int64_t)m * (m + 1) / 2; e < tri; e++) c->dist[e] /= 2;
    return 0;
}

int32_t clusHierDistances(Clust *c, const double *x) { return fillDistances(c, x, nullptr); }

void clusHierClosestPair(const Clust *c, int32_t *K, int32_t *L, double *d) {
    double best = kBigDistance;
    int32_t bk = -1, bl = -1;
    for (int32_t l = 0; l >= 0; l = c->nxtcl[l]) {
        const double *row = c->dist + clusTriIndex(l, 0);
        for (int32_t k = 0; k >= 0 && k < l; k = c->nxtcl[k])
            if (row[k] < best) best = row[k], bk = k, bl = l;
    }
    *K = bk, *L = bl, *d = best;
}

// The closest earlier cluster of L: the smallest K at the least distance,
// as the scan of every pair breaks ties.
static void nearestEarlier(Clust *c, int32_t L) {
    double best = kBigDistance;
    int32_t bk = -1;
    const double *row = c->dist + clusTriIndex(L, 0);
    for (int32_t k = 0; k >= 0 && k < L; k = c->nxtcl[k])
        if (row[k] < best) best = row[k], bk = k;
    c->nnIdx[L] = bk, c->nnDist[L] = best;
}

// The pair the scan of every pair would find, from each cluster's closest
// earlier cluster: the least distance, ties to the smallest L, then K.
static void closestCached(const Clust *c, int32_t *K, int32_t *L, double *d) {
    double best = kBigDistance;
    int32_t bk = -1, bl = -1;
    for (int32_t l = c->nxtcl[0]; l >= 0; l = c->nxtcl[l])
        if (c->nnIdx[l] >= 0 && c->nnDist[l] < best) best = c->nnDist[l], bk = c->nnIdx[l], bl = l;
    *K = bk, *L = bl, *d = best;
}

// After L joined K: the clusters whose closest earlier cluster was K or L,
// or that K now comes closer to, and K itself.
static void refreshCache(Clust *c, int32_t K, int32_t L) {
    nearestEarlier(c, K);
    for (int32_t j = c->nxtcl[K]; j >= 0; j = c->nxtcl[j]) {
        if (c->nnIdx[j] == K || c->nnIdx[j] == L) {
            nearestEarlier(c, j);
            continue;
        }
        double d = c->dist[clusTriIndex(j, K)];
        if (d < c->nnDist[j] || (d == c->nnDist[j] && K < c->nnIdx[j])) c->nnIdx[j] = K, c->nnDist[j] = d;
    }
}

// The method's distance from cluster k to the union of K and L.
static double updated(int32_t method, double dkK, double dkL, double D, double nK, double nL, double nk) {
    switch (method) {
        case clusAverage: return (nL * dkL + nK * dkK) / (nK + nL);
        case clusCentroid: return (nL * dkL + nK * dkK) / (nK + nL) - D * nK * nL / ((nK + nL) * (nK + nL));
        case clusWard: return ((nk + nL) * dkL + (nk + nK) * dkK - nk * D) / (nk + nK + nL);
        case clusSingle: return dkK < dkL ? dkK : dkL;
        case clusComplete: return dkK > dkL ? dkK : dkL;
        default: return dkK;
    }
}

static void clusHierMerge(Clust *c, int32_t K, int32_t L) {
    int32_t last = c->lstpt[K];
    if (c->nxtpt[last] != -1) alertBug(PSTR("last is not last"));
    c->nxtpt[last] = L;
    c->lstpt[K] = c->lstpt[L];
    c->count[K] += c->count[L];
    int32_t prev = 0;
    while (c->nxtcl[prev] != L && c->nxtcl[prev] >= 0) prev = c->nxtcl[prev];
    if (c->nxtcl[prev] == L) c->nxtcl[prev] = c->nxtcl[L];
}

static void joinStart(Clust *c) {
    int32_t m = c->m;
    for (int32_t i = 0; i < m; i++) c->nxtpt[i] = -1, c->lstpt[i] = i, c->nxtcl[i] = i + 1, c->count[i] = 1;
    c->nxtcl[m - 1] = -1;
    c->joins = 0;
    c->nnIdx[0] = -1;
    for (int32_t i = 1; i < m; i++) nearestEarlier(c, i);
}

// One join; false when no pair is left.
static bool joinOnce(Clust *c, int32_t s) {
    int32_t m = c->m;
    c->numb[s] = m - s - 1;
    c->dnum[s] = s + 1;
    int32_t K, L;
    double D;
    if (c->plainScan) clusHierClosestPair(c, &K, &L, &D);
    else closestCached(c, &K, &L, &D);
    if (K < 0) return false;
    c->stepD[s] = std::sqrt(D);
    c->stepK[s] = K;
    c->stepL[s] = L;
    double nK = c->count[K], nL = c->count[L];
    for (int32_t k = 0; k >= 0; k = c->nxtcl[k]) {
        if (k == K || k == L) continue;
        double *dkK = &c->dist[clusTriIndex(k, K)];
        double dkL = c->dist[clusTriIndex(k, L)];
        *dkK = updated(c->method, *dkK, dkL, D, nK, nL, (double)c->count[k]);
    }
    clusHierMerge(c, K, L);
    refreshCache(c, K, L);
    c->joins = s + 1;
    return true;
}

int32_t clusHierJoins(Clust *c) {
    joinStart(c);
    for (int32_t s = 0; s < c->m - 1; s++)
        if (!joinOnce(c, s)) break;
    return 0;
}

void clusHierLeafOrder(Clust *c) {
    int32_t i = 0;
    for (int32_t pt = 0; pt >= 0 && i < c->m; pt = c->nxtpt[pt]) c->ptr[i] = pt, c->rtp[pt] = i, i++;
    if (i != c->m) alertBug(PSTR("leaf order"));
}

// ---- the engine as the report runs it ------------------------------------------

static int32_t prepare(Clust *c, SmdVar **columns) {
    sbSetText(PSTR("Cluster:prepare data"));
    int32_t n = c->n, p = c->p;
    if (n > 500 && !alertGoAhead(clusText(17), clusText(18))) return 2;
    c->xData = (double *)newBlock((int64_t)n * p, sizeof(double), PSTR("xData"));
    c->rTD = (int32_t *)newBlock(n, sizeof(int32_t), PSTR("rTD"));
    c->dTR = (int32_t *)newBlock(n, sizeof(int32_t), PSTR("dTR"));
    if (!c->xData || !c->rTD || !c->dTR) {
        alertNoMemory();
        return 1;
    }
    const uint16_t *states = smdGetRowStates(c->table);
    int32_t m = 0;
    for (int32_t r = 0; r < n; r++) {
        c->dTR[r] = -1;
        if (states && (states[r] & rsExcluded)) continue;
        double *row = c->xData + (int64_t)m * p;
        bool ok = true;
        for (int32_t j = 0; j < p && ok; j++) {
            unsigned char cell[256];
            smdVarValue(c->table, columns[j], r, cell);
            std::memcpy(&row[j], cell, sizeof(double));
            ok = !numIsMissing(row[j]);
        }
        if (!ok) continue;
        c->rTD[m] = r, c->dTR[r] = m, m++;
    }
    c->m = m;
    if (m <= 1) {
        alertMessage(clusText(19));
        return 2;
    }
    if (clusHierAllocWork(c)) {
        alertNoMemory();
        return 1;
    }
    return 0;
}

static int32_t joinAll(Clust *c, ProgressRec *progress) {
    joinStart(c);
    progressSetTitle(progress, clusText(21), c->m - 1);
    for (int32_t s = 0; s < c->m - 1; s++) {
        statusNumber("N of Clusters = %ld", c->m - s);
        if (hostEscPressed()) return 3;
        if (!joinOnce(c, s)) break;
        if (progressUpdate(progress, s + 1, PSTR(""))) return 3;
    }
    return 0;
}

static void makeLabels(Clust *c) {
    sbSetText(PSTR("Labels"));
    int32_t m = c->m;
    // Room for every label in the first block: the pack never has to chain,
    // so a label never lands in its one-byte fallback slot.
    c->strings = strPackNew(42, m + 1);
    dspSetTextStyle(dspStyleText);
    int32_t widest = 0;
    for (int32_t pos = 0; pos < m; pos++) {
        Str255 s;
        smdRowLabel(c->table, c->rTD[c->ptr[pos]], s);
        if (s[0] > 39) s[0] = 39;
        unsigned char *slot = c->strings ? strPackNext(c->strings) : nullptr;
        if (slot) std::memcpy(slot, s, (size_t)s[0] + 1);
        c->lab[pos] = slot ? slot : PSTR("");
        int32_t w = StringWidth(c->lab[pos]);
        if (w > widest) widest = w;
    }
    dspRestoreTextStyle();
    c->labelWidth = widest + 10;
    sbSetText(PSTR("Leader Labels"));
    for (int32_t s = 0; s < c->joins; s++) {
        c->kLab[s] = c->lab[c->rtp[c->stepK[s]]];
        c->lLab[s] = c->lab[c->rtp[c->stepL[s]]];
    }
}

int32_t clusHierEngine(DocRecord *report, SmdVar **columns, int32_t p, int32_t method, int32_t standardise,
                       DspNode *root, Clust **slot) {
    Clust *c = (Clust *)MEMNewClear((int32_t)sizeof(Clust), PSTR("Clust"));
    if (!c) {
        alertNoMemory();
        return 1;
    }
    *slot = c;
    c->report = report;
    c->table = report->table;
    c->method = method;
    c->p = p;
    c->n = smdGetRowCount(c->table);
    if (!(c->rowMap = smdRowMapNew(c->table, c->n))) return 1;
    c->inUseCol = (SmdVar **)MEMNewClear(p * (int32_t)sizeof(SmdVar *), PSTR("inUseCol"));
    c->inUse = (HandlerRec **)MEMNewClear(p * (int32_t)sizeof(HandlerRec *), PSTR("inUse"));
    if (!c->inUseCol || !c->inUse) return 1;
    for (int32_t j = 0; j < p; j++)
        if ((c->inUseCol[j] = columns[j])) c->inUse[j] = smdVarAddListener(columns[j], intptr_t(columns[j]), smdVarInUseListener);
    int32_t rc = prepare(c, columns);
    if (rc) return rc;
    // Unscaled, the distances are taken in a power of two near the largest
    // value, so that their squares neither overflow nor underflow; the join
    // distances are given back in the data's units.
    double unit = 1;
    if (standardise) clusStandardise(c->xData, c->m, p);
    else unit = clusDataUnit(c->xData, (int64_t)c->m * p);
    sbSetText(PSTR("Cluster:initial distances"));
    ProgressRec *progress = nullptr;
    progressOpen(&progress, clusText(20), c->m);
    rc = fillDistances(c, c->xData, progress);
    MEMFree(&c->xData);
    if (!rc) rc = joinAll(c, progress);
    progressClose(&progress);
    MEMFree(&c->dist);
    if (rc) return rc;
    for (int32_t s = 0; s < c->joins; s++) c->stepD[s] *= unit;
    sbSetText(PSTR("Indexing"));
    clusHierLeafOrder(c);
    makeLabels(c);
    sbSetText(PSTR("Report Composition"));
    const FontInfo &fi = dspTextFontInfo(dspStyleText);
    c->lineHeight = fi.ascent + fi.descent + fi.leading;
    if (c->lineHeight < 1) c->lineHeight = 12;
    c->cut = c->m - c->m / 5;
    return clusHierComposeReport(c, root);
}

int32_t clusTableRow(const Clust *c, int32_t launchRow) { return smdRowMapCurrent(c->rowMap, launchRow); }
int32_t clusLaunchRow(Clust *c, int32_t row) { return smdRowMapLaunch(c->rowMap, row); }

void clusHierFree(Clust *c) {
    if (!c) return;
    if (c->listener) smdRemoveWindowListener(c->table, c->listener);
    c->listener = nullptr;
    brushStopIfNode(&c->brush);
    smdRowMapFree(c->rowMap);
    for (int32_t j = 0; c->inUse && j < c->p; j++)
        if (c->inUse[j]) smdVarRemoveListener(c->inUseCol[j], c->inUse[j]);
    MEMFreeList(&c->inUse, &c->inUseCol, nullptr);
    MEMFreeList(&c->rTD, &c->dTR, &c->dist, &c->nxtpt, &c->lstpt, &c->nxtcl, &c->count, &c->stepK, &c->stepL,
                &c->stepD, &c->kLab, &c->lLab, &c->rtp, &c->ptr, &c->numb, &c->dnum, &c->score, &c->cShow, &c->lab,
                &c->xData, &c->nnIdx, &c->nnDist, nullptr);
    strPackFree(&c->strings);
    MEMFree(&c);
}
