// Counting a crosstab and its tests of association: margins and the cell
// lines, the likelihood-ratio and Pearson chi-squares with the uncertainty
// coefficient and the small-cell warnings, the exact test of 2 by 2 tables
// and kappa when both sides share their level names.
#include <cmath>
#include <cstring>

#include "analyses/bivariate/contin/contin.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "numeric/distcentral.h"
#include "table/smdata.h"

// a / b, missing when b is not positive: an empty level or a zero total
// never divides by zero.
static double ratio(double a, double b) { return b > 0 ? a / b : numMissingValue(); }

// Returns 1 on failure. The margins then stay with the pair, while the cell block, not yet
// reachable from it, is released here.
static int32_t allocate(ContinPair *p, int32_t nX, int32_t nY) {
    int64_t cells = int64_t(nX) * nY * clLineCount;
    // Dividing by 8, the size of a double, keeps the byte count within 32 bits as well.
    if (nX < 1 || nY < 1 || cells > INT32_MAX / 8) return 1;
    double *tab = MEMNewDoublesZero(int32_t(cells), PSTR("xTab"));
    p->yMarg = MEMNewDoublesZero(4 * nY, PSTR("yMarg"));
    p->xMarg = MEMNewDoublesZero(2 * nX, PSTR("xMarg"));
    if (!tab || !p->yMarg || !p->xMarg) {
        MEMFree(&tab);
        return 1;
    }
    for (int32_t k = 0; k < clLineCount; k++) p->cells[k] = tab + int64_t(k) * nX * nY;
    return 0;
}

int32_t continCount(SmdTable *table, StatVar *x, StatVar *y, const double *weights, const int32_t *freqs,
                    ContinPair *p) {
    const int32_t nX = x->levelCount, nY = y->levelCount;
    if (allocate(p, nX, nY)) return 1;
    statVarLevelNames(x, &p->xNames, &p->xStrings);
    statVarLevelNames(y, &p->yNames, &p->yStrings);
    if (!p->xNames || !p->yNames) return 1;
    sbSetText(PSTR("Pair Counting Data"));
    double *n = p->cells[clCount];
    int32_t rows = smdGetRowCount(table);
    int64_t count = 0;
    for (int32_t r = 0; r < rows; r++) {
        double w = 1;
        if (weights) {
            w = weights[r];
            // A missing weight would spoil its cell's sum, and a zero weight must not raise the
            // row count either.
            if (numIsMissing(w) || w == 0) continue;
        }
        int32_t f = freqs ? freqs[r] : 1;
        if (freqs) {
            if (f == 0) continue;
            w *= f;
        }
        int32_t xi = x->rowLevel ? x->rowLevel[r] : -1, yi = y->rowLevel ? y->rowLevel[r] : -1;
        // Rows without a level on either side are left out of both the cells and the count.
        if (xi < 0 || yi < 0 || xi >= nX || yi >= nY) continue;
        n[int64_t(xi) * nY + yi] += w;
        // The cells add weight times frequency, the count just the frequency: weight 0.5 with
        // frequency 4 adds 2 to the cell and 4 to the count behind the degrees of freedom.
        count += f;
    }
    // Must precede continStatistics, which derives its degrees of freedom from this count.
    p->df[3] = count > INT32_MAX ? INT32_MAX : count < INT32_MIN ? INT32_MIN : int32_t(count);
    continStatistics(p);
    return 0;
}

static void margins(ContinPair *p, int32_t nX, int32_t nY) {
    double *n = p->cells[clCount];
    double *xTot = p->xMarg, *xPct = p->xMarg + nX;
    double *yTot = p->yMarg, *yPct = yTot + nY, *yCum = yTot + 2 * nY, *yProb = yTot + 3 * nY;
    double N = 0;
    for (int32_t i = 0; i < nX; i++) {
        // The totals are reset and rebuilt from the cells, so the statistics can be run again on
        // the same pair.
        xTot[i] = 0;
        for (int32_t j = 0; j < nY; j++) xTot[i] += n[i * nY + j];
        N += xTot[i];
    }
    for (int32_t j = 0; j < nY; j++) {
        yTot[j] = 0;
        for (int32_t i = 0; i < nX; i++) yTot[j] += n[i * nY + j];
    }
    p->N = N;
    for (int32_t i = 0; i < nX; i++) xPct[i] = 100 * ratio(xTot[i], N);
    double run = 0;
    for (int32_t j = 0; j < nY; j++) {
        yPct[j] = 100 * ratio(yTot[j], N);
        yProb[j] = ratio(yTot[j], N);
        run += yProb[j];
        yCum[j] = run;
    }
    for (int32_t i = 0; i < nX; i++) {
        double cum = 0;
        for (int32_t j = 0; j < nY; j++) {
            int32_t c = i * nY + j;
            // This is the share of the Y level within its X level, accumulated over Y: counts 10
            // and 30 give 0.25 and 0.75, cumulating to 0.25 and 1.
            double cond = ratio(n[c], xTot[i]);
            cum += cond;
            p->cells[clCondProb][c] = cond;
            p->cells[clCumProb][c] = cum;
            p->cells[clTotalPct][c] = 100 * ratio(n[c], N);
            p->cells[clRowPct][c] = 100 * ratio(n[c], xTot[i]);
            p->cells[clColPct][c] = 100 * ratio(n[c], yTot[j]);
        }
    }
}

// The likelihood-ratio and Pearson tests; the small-cell count.
static int32_t chiSquares(ContinPair *p, int32_t nX, int32_t nY, int32_t *s, int32_t *t) {
    const double *n = p->cells[clCount], *xTot = p->xMarg, *yTot = p->yMarg;
    const double N = p->N;
    double hT = 0, hE = 0, pearson = 0;
    int32_t small = 0;
    *s = *t = 0;
    // Only occupied Y levels are counted and summed, because the logarithm of zero is undefined.
    for (int32_t j = 0; j < nY; j++)
        if (yTot[j] > 0) (*s)++, hT -= yTot[j] * std::log(yTot[j] / N);
    for (int32_t i = 0; i < nX; i++) {
        if (!(xTot[i] > 0)) continue;
        (*t)++;
        for (int32_t j = 0; j < nY; j++) {
            int32_t c = i * nY + j;
            // For counts 30, 10 / 20, 40 the first cell expects 50 * 40 / 100 = 20, deviates by 10
            // and adds 5 to a Pearson sum of 16.67.
            double E = yTot[j] * xTot[i] / N, D = n[c] - E;
            p->cells[clExpected][c] = E;
            p->cells[clDeviation][c] = D;
            if (yTot[j] > 0) {
                double chi = E > 0 ? D * D / E : 0;
                p->cells[clCellChi][c] = chi;
                pearson += chi;
                if (E < 5) small++;
            }
            if (n[c] > 0) hE -= n[c] * std::log(n[c] / xTot[i]);
        }
    }
    double hM = hT - hE;
    // The model part cannot be negative in exact arithmetic, so a value just below zero is
    // rounding. One below -0.001 is also reported before it is set to zero.
    if (hM < 0) {
        if (hM < -0.001) alertBug(PSTR("LR Chisq<0)"));
        hM = 0;
    }
    p->logLike[0] = hM, p->logLike[1] = hE, p->logLike[2] = hT;
    p->chi[1] = pearson;
    return small;
}

// With pe = 1 both raters put every row in one level: no kappa.
static void kappa(ContinPair *p, int32_t L) {
    const double *n = p->cells[clCount], *xTot = p->xMarg, *yTot = p->yMarg;
    const double N = p->N;
    if (!(N > 0)) return;
    double po = 0, pe = 0;
    for (int32_t i = 0; i < L; i++) po += n[i * L + i] / N, pe += yTot[i] * xTot[i] / (N * N);
    if (!(1 - pe > 1e-12)) {
        p->kappa = p->kappaSe = numMissingValue();
        return;
    }
    // For counts 40, 10 / 20, 30 agreement is 0.7 and chance agreement 0.5, so kappa is 0.2 / 0.5
    // = 0.4.
    double k = (po - pe) / (1 - pe), A = 0, B = 0;
    for (int32_t i = 0; i < L; i++) {
        double d = 1 - (yTot[i] + xTot[i]) / N * (1 - k);
        A += n[i * L + i] / N * d * d;
        for (int32_t j = 0; j < L; j++) {
            if (i == j) continue;
            // Off the diagonal the Y total of level i is paired with the X total of level j,
            // crosswise to the cell's own margins.
            double m = (yTot[i] + xTot[j]) / N;
            B += n[i * L + j] / N * m * m;
        }
    }
    B *= (1 - k) * (1 - k);
    double C = k - pe * (1 - k);
    C *= C;
    double v = (A + B - C) / ((1 - pe) * (1 - pe) * N);
    p->kappa = k;
    // Rounding can push the variance below zero, which leaves the error missing instead of taking
    // its root.
    p->kappaSe = v >= 0 ? std::sqrt(v) : numMissingValue();
}

// Names are compared position by position, so the same names in another order do not qualify. Both
// sides must have L levels, which the caller checks first.
static bool sameNames(const ContinPair *p, int32_t L) {
    for (int32_t i = 0; i < L; i++)
        if (pstrCompare(p->xNames[i], p->yNames[i]) != 0) return false;
    return true;
}

void continStatistics(ContinPair *p) {
    const int32_t nX = p->head.x->levelCount, nY = p->head.y->levelCount;
    sbSetText(PSTR("Pair Calc"));
    // The margins and N must be ready before anything below, since the tests read them from the
    // pair.
    margins(p, nX, nY);
    sbSetText(PSTR("Ordinal constraints"));
    sbSetText(PSTR("Pair Statistics"));
    const double missing = numMissingValue();
    const double N = p->N;
    int32_t s = 0, t = 0, small = 0;
    if (N > 0) small = chiSquares(p, nX, nY, &s, &t);
    else p->logLike[0] = p->logLike[1] = p->logLike[2] = p->chi[1] = 0;
    // Only occupied levels count: a 3 by 3 table with one empty X level has (3 - 1) * (2 - 1) = 2.
    p->df[0] = s > 0 && t > 0 ? (s - 1) * (t - 1) : 0;
    p->df[2] = p->df[3] - s + 1;
    p->df[1] = p->df[2] - p->df[0];
    p->rsquareU = ratio(p->logLike[0], p->logLike[2]);
    p->chi[0] = 2 * p->logLike[0];
    // No degrees of freedom (one occupied row or column): no probabilities.
    p->chi[2] = p->df[0] > 0 ? probChiSquare(p->chi[0], p->df[0]) : missing;
    p->chi[3] = p->df[0] > 0 ? probChiSquare(p->chi[1], p->df[0]) : missing;
    double cells = double(nX) * nY;
    // Warns when over a fifth of the cells expect fewer than 5: in a 3 by 2 table two such cells
    // suffice, as 2 exceeds 1.2. Tables with one degree of freedom are exempt.
    p->warn[0] = small > 0.2 * cells && p->df[0] >= 2;
    // These two flags mean an average count per cell below 1 and below 5.
    p->warn[1] = cells > N;
    p->warn[2] = 5 * cells > N;
    p->fisher[0] = p->fisher[1] = p->fisher[2] = -1;
    if (nX == 2 && nY == 2)
        p->fisher[0] = continFisherExact(N, p->xMarg[0], p->yMarg[0], p->cells[clCount][0], &p->fisher[1],
                                         &p->fisher[2]);
    // Zero remains when the sides do not share their names; missing means they do but kappa is
    // undefined.
    p->kappa = p->kappaSe = 0;
    if (nX == nY && sameNames(p, nX)) kappa(p, nX);
}
