// Rank measures of association for every pair of Y columns: Spearman's rho,
// Kendall's tau-b and Hoeffding's D with their probabilities, from midranks
// with tie corrections and one merge-sort count of bivariate ranks.
#include <cmath>
#include <cstring>

#include "analyses/univariate/multivariate/multivar.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "kit/text.h"
#include "numeric/colvec.h"
#include "numeric/distcentral.h"
#include "numeric/moments.h"
#include "numeric/normal.h"
#include "numeric/sortties.h"
#include "table/smdata.h"

// Works from raw sums, so a caller with centred data passes zero for sx and sy, as the rho and tau
// computations below do. Too few points, or a spread no larger than rounding error beside its
// correction term, gives missing. The comparisons are negated so that a sum that is not a number
// also ends there.
double corrFromSums(double n, double sx, double sy, double sxx, double syy, double sxy) {
    const double eps = 1.110223024625157e-12;
    if (n < 2) return numMissingValue();
    double cx = sx * sx / n, dx = sxx - cx;
    double cy = sy * sy / n, dy = syy - cy;
    if (!(eps * cx < dx) || !(eps * cy < dy)) return numMissingValue();
    double c = sx * sy / n, num = sxy - c;
    // When the cross term is rounding noise beside the term subtracted from it, the result is
    // exactly 0. With zero sums this catches just an exact zero.
    if (std::fabs(num) <= eps * std::fabs(c)) return 0;
    double r = num / std::sqrt(dx * dy);
    return std::fabs(r) <= 1.4916681469999999e-151 ? 0.0 : r;
}

// Q is lowered by half a count for each earlier member of a run of equal
// keys: the merge counted them whole.
static void halveRuns(const double *key, const int32_t *order, int32_t n, double *Q) {
    // The order must be sorted by key so that equal keys are adjacent. A run of three has its
    // members lowered by 0, 0.5 and 1.
    for (int32_t p = 0, start = 0; p < n; p++) {
        if (p > 0 && key[order[p]] != key[order[p - 1]]) start = p;
        Q[order[p]] -= (p - start) / 2.0;
    }
}

// Needs 4n integers and n doubles of work. Q becomes the bivariate rank of a point: one, plus the
// points below it in both variables, plus a half for a tie in one variable and a quarter for a tie
// in both. Both outputs come from Q, and either pointer may be null.
void rankConcordance(const double *R, const double *S, int32_t n, int32_t *intWork, double *dblWork, double *outS,
                     double *outD) {
    int32_t *byXY = intWork, *byY = intWork + n, *work = intWork + 2 * n, *counts = intWork + 3 * n;
    double *Q = dblWork;
    sortPairMerge(R, S, n, byXY, byY, work, counts);
    for (int32_t i = 0; i < n; i++) Q[i] = counts[i];
    // Two identical points start with counts 1 and 2. The pass over R makes the second 1.5 and the
    // pass over S makes it 1; the loop below then gives both 1.25.
    halveRuns(R, byXY, n, Q);
    halveRuns(S, byY, n, Q);
    for (int32_t p = 0; p < n;) {
        int32_t e = p;
        while (e + 1 < n && R[byXY[e + 1]] == R[byXY[p]] && S[byXY[e + 1]] == S[byXY[p]]) e++;
        if (e > p) {
            // The two passes have lowered the members of an identical group by different amounts.
            // Its smallest Q is the value free of the group itself, and the other e - p members
            // then add a quarter each, so the result does not depend on the order within the
            // group.
            double low = Q[byXY[p]];
            for (int32_t q = p; q <= e; q++) low = Q[byXY[q]] < low ? Q[byXY[q]] : low;
            for (int32_t q = p; q <= e; q++) Q[byXY[q]] = low + (e - p) / 4.0;
        }
        p = e + 1;
    }
    double sumQ = 0;
    for (int32_t i = 0; i < n; i++) sumQ += Q[i];
    double dn = n;
    // Concordant less discordant pairs. Two points in agreement have Q 1 and 2, giving (12 - 10) /
    // 2 = 1; in disagreement both have Q 1, giving (8 - 10) / 2 = -1.
    if (outS) *outS = (4 * sumQ - dn * (dn + 3)) / 2;
    // The divisor below has the factor n - 4, so with fewer than five points outD is left as the
    // caller set it.
    if (n < 5 || !outD) return;
    // Five points in perfect agreement give D1 = 20, D2 = 50 and D3 = 184, so D = 30 * (120 + 184
    // - 300) / 120 = 1.
    double D1 = 0, D2 = 0, D3 = 0;
    for (int32_t i = 0; i < n; i++) {
        D1 += (Q[i] - 1) * (Q[i] - 2);
        D2 += (R[i] - 2) * (S[i] - 2) * (Q[i] - 1);
        D3 += (R[i] - 1) * (R[i] - 2) * (S[i] - 1) * (S[i] - 2);
    }
    *outD = 30 * ((dn - 2) * (dn - 3) * D1 + D3 - 2 * (dn - 2) * D2) / (dn * (dn - 1) * (dn - 2) * (dn - 3) * (dn - 4));
}

double hoeffdingProb(double b) {
    static const double A[] = {-13.145926, 4.427304, -1.054153, 0.206566, -0.029546};
    static const double B[] = {0.518064, 0.249346, 0.009285439, -0.00992474, 0.001302208, 0.0002119578, -0.000121901,
                               2.231717e-05};
    static const double C[] = {1.57784,      0.225536,    -0.073433,   0.017752,   -0.00313598,
                               0.0002067599, 0.000131244, -8.22966e-05, 2.827751e-05};
    static const double E[] = {-14.52232,     -4.125331,    0.055652,    -0.013043,  0.003656397,
                               -0.001109509, 0.0003531254, -0.00011444, 3.50438e-05};
    if (b < 0.3) return 1;
    if (b > 10.3) return 1e-5;
    int32_t kind = 5;
    if (b < 0.55) return 1 - std::exp(vecSeriesEval(A, 5, (2 * b - 0.9) / 0.3, &kind));
    if (b < 1.1) return 1 - vecSeriesEval(B, 8, (2 * b - 1.703) / 0.603, &kind);
    if (b < 2.95) return 1 - vecSeriesEval(C, 9, (2 * b - 4.05) / 1.85, &kind);
    return std::exp(vecSeriesEval(E, 9, (2 * b - 13.4) / 7.6, &kind));
}

// A null output is skipped, which lets a caller of corrNonparPair ask for some of the measures.
static void setPair(double *out, double stat, double prob) {
    if (out) out[0] = stat, out[1] = prob;
}

// The indexes list the usable rows of each column in ascending order of value, as makeWork builds
// them. Ranks need nrows doubles each, the compact arrays room for the shared rows, and the work
// arrays what rankConcordance asks. Returns 2 with missing results when either column has no
// usable row, otherwise 0, even if single measures are missing.
int32_t corrNonparPair(int32_t nrows, int32_t count1, int32_t count2, const double *x, const double *y,
                       const int32_t *index1, const int32_t *index2, double *rank1, double *rank2, double *compact1,
                       double *compact2, int32_t *intWork, double *dblWork, double *outRho, double *outTau,
                       double *outD) {
    const double miss = numMissingValue();
    setPair(outRho, 0, 0), setPair(outTau, 0, 0), setPair(outD, 0, 0);
    if (count1 < 1 || count2 < 1) {
        setPair(outRho, miss, miss), setPair(outTau, miss, miss), setPair(outD, miss, miss);
        return 2;
    }
    // Midranks start at 1, so a rank of zero marks a row that takes no part in the pair.
    for (int32_t r = 0; r < nrows; r++) rank1[r] = rank2[r] = 0;
    double tx[4], ty[4];
    sortMidRanks(x, y, rank1, count1, index1, tx);
    int32_t n = sortMidRanks(y, x, rank2, count2, index2, ty);
    double R = 0;
    int32_t m = 0;
    for (int32_t k = 0; k < count1; k++) {
        int32_t r = index1[k];
        if (!(rank1[r] > 0 && rank2[r] > 0)) continue;
        R += rank1[r] * rank2[r];
        // rankConcordance expects its points packed together, so the ranks of the shared rows are
        // copied without gaps.
        if (outTau || outD) compact1[m] = rank1[r], compact2[m] = rank2[r], m++;
    }
    double dn = n;
    if (outRho) {
        double mid = (dn + 1) / 2;
        // The sums are all twelve times the centred ones, which cancels in the ratio and keeps the
        // tie correction simple. For ranks 1, 2, 3 in agreement R = 14, the cross term is 12 * (14
        // - 12) = 24 and both squares are 27 - 3 = 24, so rho = 1.
        double rho = corrFromSums(dn, 0, 0, dn * dn * dn - dn - tx[3], dn * dn * dn - dn - ty[3], 12 * (R - dn * mid * mid));
        double p = miss;
        // Two rows leave no degrees of freedom. A rho of exactly 1 or -1 would divide by zero in
        // the t statistic, so it gets probability 0 directly.
        if (n > 2 && !numIsMissing(rho))
            p = rho * rho < 1 ? probTTwoSided((dn - 2) * rho * rho / (1 - rho * rho), n - 2) : 0.0;
        setPair(outRho, rho, p);
    }
    double S = 0, D = miss;
    if ((outTau || outD) && n > 1) rankConcordance(compact1, compact2, n, intWork, dblWork, &S, &D);
    if (outTau) {
        double tau = miss, p = miss;
        if (n > 1) {
            // The squares are the counts of pairs not tied in x and in y, which makes this tau-b.
            // Four untied rows with one neighbouring swap have S = 4 over 6 pairs, so tau = 0.667.
            tau = corrFromSums(dn, 0, 0, (dn * (dn - 1) - tx[1]) / 2, (dn * (dn - 1) - ty[1]) / 2, S);
            // The variance divides by n - 2, so three rows are the least that can be tested.
            if (n >= 3 && !numIsMissing(tau)) {
                double var = ((2 * dn + 5) * dn * (dn - 1) - tx[0] - ty[0]) / 18 +
                             ty[2] * tx[2] / (9 * dn * (dn - 1) * (dn - 2)) + ty[1] * tx[1] / (2 * dn * (dn - 1));
                // With no variance (or a missing tau) the probability stays missing.
                if (var > 0) p = 1 - probErf(std::fabs(S) / std::sqrt(var) / 1.4142135623730951);
            }
        }
        setPair(outTau, tau, p);
    }
    if (outD) {
        // The statistic needs five rows and its probability six. With n = 10 and D = 0.1 the
        // argument is 9 * 0.1 * 1.62348485 + 1.3529 = 2.814, which falls in the third piece of
        // hoeffdingProb.
        double stat = n > 4 ? D : miss, p = miss;
        if (n > 5 && !numIsMissing(stat)) p = stat < 1 ? hoeffdingProb((dn - 1) * stat * 1.62348485 + 1.3529) : 0.0;
        setPair(outD, stat, p);
    }
    return 0;
}

// ---- the outline ------------------------------------------------------------------------

void corrNonparFree(CorrDoc *d) {
    CorrNonpar *np = d->nonpar;
    if (!np) return;
    // The six measure pointers and the bar cells point into values, so that block is released once
    // and they are not freed themselves.
    MEMFreeList(&np->names1, &np->names2, &np->values, nullptr);
    MEMFree(&d->nonpar);
}

struct NonparWork {
    int32_t **vidx;
    int32_t *vCount;
    int32_t *workL;
    double *workD;
    double **values;
    int32_t k;
};

// Also clears up after makeWork has failed part way, which is why the outer arrays are tested
// before their entries are reached.
static void freeWork(NonparWork *w) {
    for (int32_t i = 0; i < w->k; i++) {
        if (w->vidx) MEMFree(&w->vidx[i]);
        if (w->values) MEMFree(&w->values[i]);
    }
    MEMFreeList(&w->vidx, &w->vCount, &w->workL, &w->workD, &w->values, nullptr);
}

// On failure the caller still has to call freeWork, since what was obtained so far stays in w.
static int32_t makeWork(CorrDoc *d, NonparWork *w) {
    int32_t k = d->nvars, n = d->nrows > 0 ? d->nrows : 1;
    w->k = k;
    w->vidx = (int32_t **)MEMNewClear(k * (int32_t)sizeof(int32_t *), PSTR("vdix"));
    w->values = (double **)MEMNewClear(k * (int32_t)sizeof(double *), PSTR("values"));
    w->vCount = (int32_t *)MEMNewClear(k * (int32_t)sizeof(int32_t), PSTR("vCount"));
    w->workL = (int32_t *)MEMNewCount(4 * n, (int32_t)sizeof(int32_t), PSTR("workL"));
    w->workD = MEMNewDoubles(5 * n, PSTR("workD"));
    if (!w->vidx || !w->values || !w->vCount || !w->workL || !w->workD) return 1;
    uint16_t *states = corrRowStates(d);
    if (!states) return 1;
    for (int32_t i = 0; i < k; i++) {
        w->vidx[i] = (int32_t *)MEMNewCount(n, (int32_t)sizeof(int32_t), PSTR("vidx"));
        corrRowValues(d, d->terms[i].column, &w->values[i]);
        if (!w->vidx[i] || !w->values[i]) {
            MEMFree(&states);
            return 1;
        }
        int32_t c = 0;
        for (int32_t r = 0; r < d->nrows; r++)
            if (!numIsMissing(w->values[i][r]) && !(states[r] & 0x0002)) w->vidx[i][c++] = r;
        // The sort is descending while the ranking wants ascending order, so the index is turned
        // round afterwards.
        sortShellIndexDesc(w->values[i], w->vidx[i], c);
        for (int32_t a = 0, b = c - 1; a < b; a++, b--) {
            int32_t t = w->vidx[i][a];
            w->vidx[i][a] = w->vidx[i][b];
            w->vidx[i][b] = t;
        }
        w->vCount[i] = c;
    }
    MEMFree(&states);
    return 0;
}

// t picks the measure: 0 for rho, 1 for tau, 2 for Hoeffding's D. The table shows while states[1 +
// t] allows it, the same byte the menu item t + 1 changes.
static DspNode *rankTable(CorrNonpar *np, int32_t P, int32_t t, const double *stat, const double *prob) {
    static const uint16_t help[3] = {5437, 5438, 5439};
    DspNode *tab = dspNewHTab(dspNewStvLeaf(P, np->names1, corrLabel(1), help[t]),
                              dspNewStvLeaf(P, np->names2, corrLabel(20), help[t]));
    dspAppendChild(tab, dspNewNumvLeaf(P, stat, 7, 4, corrLabel(25 + 2 * t), help[t]));
    dspAppendChild(tab, dspNewNumvLeaf(P, prob, 6, 97, corrLabel(26 + 2 * t), help[t]));
    FontInfo fi;
    dspStyleFontInfo(dspStyleText, &fi);
    Point size = {int16_t((P + 1) * (fi.ascent + fi.descent + fi.leading)), 180};
    dspAppendChild(tab, dspNewBarCellLeaf(size, &np->bars[t]));
    return dspNewIfNode(&np->states[1 + t], dspNewBorderRect(5, 5, 5, 5, 0, tab));
}

static void resetStates(CorrNonpar *np) { np->states[0] = 3, np->states[1] = 1, np->states[2] = 1, np->states[3] = 0; }

int32_t corrNonpar(CorrDoc *d) {
    if (d->nonpar) {
        resetStates(d->nonpar);
        return 0;
    }
    sbSetText(PSTR("Nonpar"));
    // The message does not stop the work: a row counts once whatever its frequency.
    if (d->freqCol) alertMessage(PSTR("Nonparametric measures do not support the Freq variable."));
    int32_t k = d->nvars, P = k * (k - 1) / 2, slots = P > 0 ? P : 1;
    CorrNonpar *np = (CorrNonpar *)MEMNewClear((int32_t)sizeof(CorrNonpar), PSTR("Nonpar"));
    if (!np) return 1;
    d->nonpar = np;
    np->names1 = (StatVar **)MEMNewClear(slots * (int32_t)sizeof(StatVar *), PSTR("name"));
    np->names2 = (StatVar **)MEMNewClear(slots * (int32_t)sizeof(StatVar *), PSTR("name"));
    np->values = MEMNewDoublesMissing(6 * slots, PSTR("kendall"));
    if (!np->names1 || !np->names2 || !np->values) return 1;
    double *v[6];
    // One block holds six runs of slots values, statistics first and probabilities after them in
    // the same order.
    for (int32_t t = 0; t < 6; t++) v[t] = np->values + t * slots;
    np->rho = v[0], np->tau = v[1], np->hoeffD = v[2], np->rhoProb = v[3], np->tauProb = v[4], np->hoeffProb = v[5];
    for (int32_t t = 0; t < 3; t++) np->bars[t] = DspBarCell{P, v[t], -1.0, 2.0, 0, 1};
    resetStates(np);
    np->vlist = dspNewVList(nullptr, nullptr);
    DspNode *popup =
        dspNewPopupLeaf(corrNonparMenuId, np->states, uintptr_t(d), uintptr_t(np), corrNonparMenuItem, dspPopupMarkProc);
    DspNode *content = dspNewHList(popup, np->vlist);
    dspAppendChild(d->root, dspNewIfNode(&d->prefs[6], dspNewReveal(1, 5436, dspNewStrLeaf(corrLabel(24)), content)));
    NonparWork w = {};
    int32_t rc = makeWork(d, &w);
    int32_t n = d->nrows > 0 ? d->nrows : 1;
    // Pairs run through the lower triangle, so pair p is i(i - 1) / 2 + j; columns 2 and 1 make
    // pair 2.
    for (int32_t i = 0, p = 0; rc == 0 && i < k; i++)
        for (int32_t j = 0; j < i; j++, p++) {
            np->names1[p] = &d->terms[i], np->names2[p] = &d->terms[j];
            double rho[2], tau[2], D[2];
            // The five parts of workD are the two rank arrays, the two compact arrays and the work
            // of rankConcordance, n doubles each.
            rc = corrNonparPair(n, w.vCount[i], w.vCount[j], w.values[i], w.values[j], w.vidx[i], w.vidx[j],
                                w.workD, w.workD + n, w.workD + 2 * n, w.workD + 3 * n, w.workL, w.workD + 4 * n, rho,
                                tau, D);
            np->rho[p] = rho[0], np->rhoProb[p] = rho[1], np->tau[p] = tau[0], np->tauProb[p] = tau[1];
            np->hoeffD[p] = D[0], np->hoeffProb[p] = D[1];
            if (rc == 2) rc = 0;  // a pair with no rows shows missing measures
        }
    freeWork(&w);
    if (rc != 0) return rc;
    dspAppendChild(np->vlist, rankTable(np, P, 0, np->rho, np->rhoProb));
    dspAppendChild(np->vlist, rankTable(np, P, 1, np->tau, np->tauProb));
    dspAppendChild(np->vlist, rankTable(np, P, 2, np->hoeffD, np->hoeffProb));
    docRelayout(&d->doc, nullptr);
    return 0;
}

int32_t corrNonparMenuItem(uintptr_t doc, uintptr_t, int16_t item, int16_t, int16_t mode, int32_t) {
    CorrDoc *d = reinterpret_cast<CorrDoc *>(doc);
    if (item < 1 || item > 3) return 2;
    if (!d->nonpar) {
        int32_t rc = corrNonpar(d);
        if (rc != 0) return rc;
    }
    unsigned char *b = &d->nonpar->states[item];
    unsigned char before = *b;
    // A mode with neither low bit set is passed on as 3.
    menuToggleItemState(b, int16_t(mode & 3 ? mode & 3 : 3));
    if (*b != before) {
        docRelayout(&d->doc, nullptr);
        docInval(&d->doc);
    }
    return 0;
}
