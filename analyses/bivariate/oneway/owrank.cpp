// Rank tests of a one-way pair: Wilcoxon (Kruskal-Wallis), median and van
// der Waerden scores of the ranks of Y among all used rows, with the
// per-level score statistics, a two-sample normal approximation for two
// levels and a one-way chi-square approximation. Weights play no part;
// frequencies count rows.
#include <cmath>
#include <cstring>

#include "analyses/bivariate/oneway/oneway.h"
#include "display/dsplist.h"
#include "display/dspnode.h"
#include "display/dspoutline.h"
#include "display/dsptext.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "numeric/distcentral.h"
#include "numeric/normal.h"
#include "numeric/sortkeys.h"
#include "numeric/sortties.h"
#include "table/rowstate.h"

// Computes one rank test for a pair and appends its report to the display tree. onewayRankTest
// gathers the usable rows and obtains their tie groups in ascending Y, from the caller's kept
// order if it still matches or by sorting. scoreGroups turns the groups into score sums per level,
// levelStatistics into means and standardized values, and testStatistics into the test results;
// each step reads what the one before it wrote. Keeping the order lets the next kind of test on
// the same data skip the sort.
static const double kMiss = numMissingValue();

// N is the row count with frequencies, A the sum of the scores, B the sum of their squares, and T
// the tie factor: 1 without ties, 0 when every value is tied.
struct RankSums {
    double N, A, B, T;
};

static double groupScore(int32_t kind, double before, double t, double N, int32_t *medianFlag) {
    switch (kind) {
        // The mean of the ranks the group covers: 3 rows before and 2 tied give 3 + 1.5 = 4.5,
        // midway between ranks 4 and 5.
        case 0: return before + (t + 1) / 2;
        case 1:
            // Once set, the flag holds for all later groups, which is why groups must come in
            // ascending order. With N 5 the threshold is 3, so the group holding rank 3 scores 0
            // and groups after it score 1.
            if (*medianFlag == 0 && double(int64_t((N + 1) / 2)) <= before) *medianFlag = 1;
            return *medianFlag;
        default: {
            double s = 0;
            // Ranks are divided by N + 1 to stay strictly between 0 and 1, where the normal
            // quantile is finite. Tied rows share the average of their quantiles.
            for (int32_t i = 0; i < int32_t(t); i++) s += quantileNormal((before + i + 1) / (N + 1));
            return t > 0 ? s / t : 0;
        }
    }
}

// Walks the tie groups in ascending Y, adding each row's score to its level.
static void scoreGroups(int32_t kind, OnewayRankTest *t, const int32_t *heads, int32_t G, const int32_t *plink,
                        const int32_t *x, const int32_t *freq, RankSums *s) {
    double before = 0, D = s->N * s->N * s->N - s->N;
    int32_t medianFlag = 0;
    s->T = 1, s->A = s->B = 0;
    for (int32_t g = 0; g < G; g++) {
        double size = 0;
        for (int32_t r = heads[g]; r >= 0; r = plink[r]) size += freq ? freq[r] : 1;
        // One pair of ties among 5 rows takes off (8 - 2) / (125 - 5) = 0.05, leaving T at 0.95. D
        // is 0 for a single row, hence the test.
        if (size > 1 && D > 0) s->T -= (size * size * size - size) / D;
        double score = groupScore(kind, before, size, s->N, &medianFlag);
        for (int32_t r = heads[g]; r >= 0; r = plink[r]) t->rankScoreSum[x[r]] += (freq ? freq[r] : 1) * score;
        // before moves on last, because the group's score depends on the rows strictly below it.
        s->A += size * score, s->B += size * score * score, before += size;
    }
}

static void levelStatistics(int32_t kind, OnewayRankTest *t, int32_t L, const RankSums &s, double *Q) {
    double N = s.N, p = N > 0 ? s.A / N : 0;
    // Starts at -1 so that adding one for each level with data gives the number of such levels
    // less one.
    t->rankDf = -1, *Q = 0;
    for (int32_t l = 0; l < L; l++) {
        double n = t->rankCount[l];
        t->rankScoreMean[l] = kMiss;
        if (n > 0) t->rankScoreMean[l] = t->rankScoreSum[l] / n, t->rankDf += 1;
        // v becomes the variance of the level's score sum if levels do not matter. For ranks p is
        // (N + 1) / 2, so N 10, n 4 and no ties give 24 * 5.5 / 6 = 22, the usual n(N - n)(N + 1)
        // / 12.
        double v = (N - n) * n;
        if (kind == 0) v = v * p * s.T / 6;
        else if (kind == 1) v = N > 1 ? v * p * (1 - p) / (N - 1) : v;
        else v = N > 1 ? v * s.B / ((N - 1) * N) : 0;
        double sd = v > 0 && n > 0 ? std::sqrt(v) / n : 0;
        if (n > 0) *Q += t->rankScoreSum[l] * t->rankScoreSum[l] / n;
        // No spread, as when one level holds all the rows, leaves the standardized value missing
        // instead of dividing by zero.
        if (sd <= 0) {
            t->rankStd0[l] = kMiss;
            continue;
        }
        double z = t->rankScoreMean[l] - p;
        // Continuity correction: half a unit of the rank sum is 0.5 / n in the mean. With n 4, a
        // mean of 4 against 5.5 becomes -1.5 + 0.125 = -1.375.
        if (kind == 0) z = z <= 0 ? z + 0.5 / n : z - 0.5 / n;
        t->rankStd0[l] = z / sd;
    }
    if (*Q < 1e-12) *Q = 0;
}

static void testStatistics(int32_t kind, OnewayRankTest *t, int32_t L, const RankSums &s, double Q) {
    double N = s.N, p = N > 0 ? s.A / N : 0;
    // Two levels, one without data: nothing to compare, no statistic.
    t->rankS = t->rankZ = t->rankProbZ = kMiss;
    if (L == 2 && t->rankDf == 1) {
        // Reports the level with fewer rows; equal counts choose level 1.
        int32_t g = t->rankCount[1] <= t->rankCount[0] ? 1 : 0;
        t->rankS = t->rankScoreSum[g];
        t->rankZ = t->rankStd0[g];
        t->rankProbZ = numIsMissing(t->rankZ) ? kMiss : 2 * (1 - probNormal(std::fabs(t->rankZ)));
    }
    double h = kMiss;
    if (kind == 0) {
        // Kruskal-Wallis H from the squared sums: levels of 2 rows with rank sums 3 and 7 give Q =
        // 4.5 + 24.5 = 29, and H = 12 * 29 / 20 - 15 = 2.4.
        h = N > 0 ? 12 * Q / (N * (N + 1)) - 3 * (N + 1) : kMiss;
        // Every value tied (T 0): all scores equal, and H is only what rounding
        // of large rank sums leaves.
        if (!numIsMissing(h) && std::fabs(h) > 1e-12) h = s.T > 0 ? h / s.T : 0;
    } else if (kind == 1) {
        // Zero when all rows have the same median score; the statistic is then missing.
        double den = (1 - p) * N * p;
        h = den != 0 ? (Q - N * p * p) * (N - 1) / den : kMiss;
    } else {
        h = s.B != 0 ? (N - 1) * Q / s.B : kMiss;
    }
    // Fewer than two levels with data leave nothing to compare, whatever the formula gave.
    if (t->rankDf < 1) h = kMiss;
    t->rankChiSquare = h;
    t->rankProbChi = numIsMissing(h) ? kMiss : probChiSquare(h, int32_t(t->rankDf));
}

static const unsigned char *gTitles[3];

static void report(int32_t kind, OnewayRankTest *t, int32_t L, unsigned char **names, DspNode *parent,
                   const uint8_t *visible) {
    const unsigned char *(*S)(int32_t, int32_t) = dspStrListItem;
    DspNode *tab = dspNewHTab(dspNewStvLeaf(L, names, S(3, 31), 0), dspNewNumvLeaf(L, t->rankCount, 6, 0, S(14, 43), 0));
    dspAppendChild(tab, dspNewNumvLeaf(L, t->rankScoreSum, int16_t(kind == 2 ? -9 : 9), int16_t(kind == 1 ? 0 : 99),
                                       S(14, 44), 0));
    dspAppendChild(tab, dspNewNumvLeaf(L, t->rankScoreMean, -8, 99, S(14, 45), 0));
    dspAppendChild(tab, dspNewNumvLeaf(L, t->rankStd0, 7, 3, S(14, 46), 0));
    DspNode *body = dspNewVList(dspNewBorderRect(5, 5, 5, 5, 0, tab), nullptr);
    // Depends on the number of levels, not on how many hold data, so the two-sample table may show
    // missing values.
    if (L == 2) {
        DspNode *two = dspNewHTab(dspNewNumvLeaf(1, &t->rankS, 9, 99, S(14, 48), 0),
                                  dspNewNumvLeaf(1, &t->rankZ, 8, 5, S(14, 49), 0));
        dspAppendChild(two, dspNewNumvLeaf(1, &t->rankProbZ, 6, 97, S(14, 50), 0));
        dspAppendChild(body, dspNewBorderRect(5, 5, 5, 5, 0, dspNewVList(dspNewStrLeaf(S(14, 47)), two)));
    }
    DspNode *one = dspNewHTab(dspNewNumvLeaf(1, &t->rankChiSquare, 9, 4, S(14, 92), 0),
                              dspNewNumvLeaf(1, &t->rankDf, 6, 0, S(14, 93), 0));
    dspAppendChild(one, dspNewNumvLeaf(1, &t->rankProbChi, 6, 97, S(14, 94), 0));
    dspAppendChild(body, dspNewBorderRect(5, 5, 5, 5, 0, dspNewVList(dspNewStrLeaf(S(14, 51)), one)));
    // kind indexes a three-entry table here, so it must be 0, 1 or 2.
    gTitles[kind] = S(14, 52 + kind);
    t->outline = dspNewReveal(1, 2280, dspNewStrLeaf(gTitles[kind]), body);
    dspAppendChild(parent, dspNewIfNode(visible, t->outline));
}

// Releases the two blocks and zeroes the counts; the structure itself stays with its owner.
void onewayRankOrderFree(OnewayRankOrder *o) {
    if (!o) return;
    MEMFree(&o->rows);
    MEMFree(&o->values);
    o->used = o->groups = 0;
}

// The kept order is valid only for the same rows with bitwise equal Y values. Levels and
// frequencies need no check, since scoreGroups reads them afresh and rows with a frequency below 1
// are already left out of the list.
static bool orderHolds(const OnewayRankOrder *o, const int32_t *rows, int32_t used, const double *y) {
    if (!o || !o->rows || o->used != used) return false;
    for (int32_t i = 0; i < used; i++)
        if (o->rows[i] != rows[i] || std::memcmp(&o->values[i], &y[rows[i]], sizeof(double)) != 0) return false;
    return true;
}

// Keeps the groups just sorted (heads in rows, links in plink) for the next test.
static void orderKeep(OnewayRankOrder *o, const int32_t *usedRows, const int32_t *heads, const int32_t *plink,
                      int32_t used, int32_t G, int32_t n, const double *y) {
    if (!o) return;
    onewayRankOrderFree(o);
    // One block holds three lists: the used rows, room for as many group heads, and the n + 2
    // links. With 5 used rows of 8, they start at 0, 5 and 10 in a block of 20.
    o->rows = static_cast<int32_t *>(MEMNewCount(2 * used + n + 2, 4, PSTR("rankOrder")));
    o->values = MEMNewDoubles(used > 0 ? used : 1, PSTR("rankValues"));
    if (!o->rows || !o->values) {
        // Running out of memory just leaves nothing kept; the current test goes on with its own
        // arrays.
        onewayRankOrderFree(o);
        return;
    }
    std::memcpy(o->rows, usedRows, sizeof(int32_t) * size_t(used));
    std::memcpy(o->rows + used, heads, sizeof(int32_t) * size_t(G));
    std::memcpy(o->rows + 2 * used, plink, sizeof(int32_t) * size_t(n + 2));
    for (int32_t i = 0; i < used; i++) o->values[i] = y[usedRows[i]];
    o->used = used, o->groups = G;
}

// Returns 0 on success, 1 when memory or the sort fails, and 2 when no row is usable. The out
// pointer is set only on success, and the caller then releases the result with onewayRankTestFree.
int32_t onewayRankTest(int32_t kind, const double *y, int32_t n, const uint16_t *rowStates, const int32_t *x,
                       const int32_t *freq, int32_t L, unsigned char **levelNames, DspNode *parent,
                       OnewayRankTest **out, const uint8_t *visible, OnewayRankOrder *order) {
    OnewayRankTest *t = static_cast<OnewayRankTest *>(MEMNewClear(int32_t(sizeof(OnewayRankTest)), PSTR("np")));
    if (!t) return 1;
    // One zeroed block serves four arrays of L values, split up below once the allocation is known
    // to have worked.
    t->rankScoreSum = MEMNewDoublesZero(4 * L, PSTR("scoreSum"));
    int32_t *rows = static_cast<int32_t *>(MEMNewCount(n + 2, 4, PSTR("rows")));
    int32_t *plink = static_cast<int32_t *>(MEMNewCount(n + 2, 4, PSTR("plink")));
    if (!t->rankScoreSum || !rows || !plink) {
        MEMFreeList(&rows, &plink, nullptr);
        onewayRankTestFree(t);
        return 1;
    }
    t->rankCount = t->rankScoreSum + L, t->rankScoreMean = t->rankCount + L, t->rankStd0 = t->rankScoreMean + L;
    RankSums s = {0, 0, 0, 1};
    int32_t used = 0;
    for (int32_t r = 0; r < n; r++) {
        int32_t c = x[r];
        if (c < 0 || c >= L || numIsMissing(y[r]) || (rowStates && (rowStates[r] & rsExcluded))) continue;
        int32_t f = freq ? freq[r] : 1;
        if (f < 1) continue;
        rows[used++] = r;
        s.N += f;
        t->rankCount[c] += f;
    }
    int32_t G = 0;
    if (used > 0 && orderHolds(order, rows, used, y)) {
        G = order->groups;
        std::memcpy(rows, order->rows + used, sizeof(int32_t) * size_t(G));
        std::memcpy(plink, order->rows + 2 * used, sizeof(int32_t) * size_t(n + 2));
    } else if (used > 0) {
        // The sort replaces the row list with the group heads, so the list is copied first to be
        // the key of the kept order. Without the copy, the test still runs but keeps nothing.
        int32_t *usedRows = order ? static_cast<int32_t *>(MEMNewCount(used, 4, PSTR("usedRows"))) : nullptr;
        if (usedRows) std::memcpy(usedRows, rows, sizeof(int32_t) * size_t(used));
        G = sortDoubleGroups(y, rows, plink, used);
        if (usedRows && G >= 0) orderKeep(order, usedRows, rows, plink, used, G, n, y);
        MEMFree(&usedRows);
    }
    if (used == 0 || G < 0) {
        MEMFreeList(&rows, &plink, nullptr);
        onewayRankTestFree(t);
        return used == 0 ? 2 : 1;
    }
    scoreGroups(kind, t, rows, G, plink, x, freq, &s);
    double Q = 0;
    levelStatistics(kind, t, L, s, &Q);
    testStatistics(kind, t, L, s, Q);
    MEMFreeList(&rows, &plink, nullptr);
    report(kind, t, L, levelNames, parent, visible);
    *out = t;
    return 0;
}

// Counts, means and standardized values point into the score sum block, so one release covers all
// four; the outline node is not released here.
void onewayRankTestFree(OnewayRankTest *t) {
    if (!t) return;
    MEMFree(&t->rankScoreSum);
    MEMFree(&t);
}
