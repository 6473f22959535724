// Product-limit estimates of one group: the used rows sorted by time, the
// distinct times with their risk sets, Greenwood's errors, the transformed
// curves, the restricted mean; and the log-rank and Gehan-Wilcoxon tests
// across the level groups.
#include <cmath>
#include <cstring>

#include "analyses/univariate/survival/surv.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "numeric/distcentral.h"
#include "numeric/normal.h"
#include "numeric/sortties.h"
#include "numeric/matrix.h"
#include "numeric/sweep.h"
#include "shell/services.h"
#include "table/rowstate.h"

// Turns table rows into survival figures in stages that share the SurvGroup arrays, indexed by
// distinct time d with slot 0 standing for time zero. survCollectGroup must run first: it
// allocates the arrays and fills the counts and risk sets. survGroupEstimates then derives the
// curves and mean from those counts alone, without going back to the table. survTestGroups needs
// only the collected times, risk sets and events, and expects the combined group to follow the
// level groups in the same array. survGroupFree releases what survCollectGroup allocated.
static const double kTiny = 2.2250738585072019e-308;

// Hands the value back unchanged so a caller can store and range it in one expression; a missing
// value leaves both limits alone.
double survRangeUpdate(double value, double *min, double *max) {
    if (numIsMissing(value)) return value;
    if (value < *min) *min = value;
    if (value > *max) *max = value;
    return value;
}

// The named arrays are slices of two blocks, so only the blocks are freed and every slice pointer
// must be cleared with them. Also cleans up when just one block could be allocated.
void survGroupFree(SurvGroup *grp) {
    MEMFree(&grp->intBlock);
    MEMFree(&grp->dblBlock);
    grp->rowIndex = grp->runStart = grp->weight = grp->rowCount = grp->atRisk = grp->events = grp->censored = nullptr;
    grp->times = grp->logTimes = grp->survival = grp->failure = grp->stdErr = nullptr;
    grp->negLogSurv = grp->logNegLogSurv = grp->normQuant = grp->area = nullptr;
}

static bool rowUsed(const SurvInput *in, int32_t r, int32_t g) {
    if (in->rowLevel) {
        int32_t level = in->rowLevel[r];
        // Asking for g equal to nGroups takes the rows of all levels, but a row without a level
        // stays out of the combined group too.
        if (level < 0 || (level != g && g != in->nGroups)) return false;
    }
    if (in->freq && in->freq[r] < 1) return false;
    if (in->states && (in->states[r] & rsExcluded)) return false;
    double t = in->time[r];
    // Time zero is a valid time; only missing and negative ones drop the row.
    if (numIsMissing(t) || t < 0) return false;
    return !(in->censor && numIsMissing(in->censor[r]));
}

// Every per-time array holds D + 2 entries, D at most nUsed.
static int32_t allocGroup(SurvGroup *grp, int32_t nUsed) {
    int32_t m = nUsed + 2;
    // Zeroing matters: the counts are built up with += and slots 0 and D + 1 are not all written
    // later.
    grp->intBlock = (int32_t *)MEMNewZero(7 * m * (int32_t)sizeof(int32_t), PSTR("EvtIdx"));
    grp->dblBlock = MEMNewDoublesZero(9 * m, PSTR("surv"));
    if (!grp->intBlock || !grp->dblBlock) {
        survGroupFree(grp);
        return 1;
    }
    int32_t **ints[7] = {&grp->rowIndex, &grp->runStart, &grp->events, &grp->censored,
                         &grp->atRisk,   &grp->weight,   &grp->rowCount};
    for (int32_t k = 0; k < 7; k++) *ints[k] = grp->intBlock + k * m;
    double **dbls[9] = {&grp->times,      &grp->logTimes,      &grp->survival,  &grp->failure, &grp->stdErr,
                        &grp->negLogSurv, &grp->logNegLogSurv, &grp->normQuant, &grp->area};
    for (int32_t k = 0; k < 9; k++) *dbls[k] = grp->dblBlock + k * m;
    return 0;
}

// The rows of group g, sorted, and their distinct times; 0, or 1 when out
// of memory.
int32_t survCollectGroup(const SurvInput *in, int32_t g, SurvGroup *grp, double *timeData) {
    int32_t n = 0;
    for (int32_t r = 0; r < in->nRows; r++)
        if (rowUsed(in, r, g)) n++;
    if (allocGroup(grp, n)) return 1;
    grp->nUsed = n;
    n = 0;
    // Same filter as the counting pass, so the rows exactly fill the space allocated. timeData is
    // indexed by table row and keeps its old content for rows not used.
    for (int32_t r = 0; r < in->nRows; r++)
        if (rowUsed(in, r, g)) {
            if (timeData) timeData[r] = in->time[r];
            grp->rowIndex[n++] = r;
        }
    sortShellIndexDesc(in->time, grp->rowIndex, n);
    int32_t D = 0;
    double last = 0;
    // Walking the descending order backwards meets the times in ascending order. Times 5, 3, 3, 1
    // give D = 3 with times 1, 3, 5, runStart 3, 1, 0 and, at frequency 1, atRisk 4, 3, 1.
    for (int32_t i = n - 1; i >= 0; i--) {
        int32_t r = grp->rowIndex[i];
        double t = in->time[r];
        // The test on i is needed because last starts at 0, which would otherwise swallow a first
        // time of 0.
        if (i == n - 1 || t != last) {
            D++;
            grp->times[D] = t;
            grp->logTimes[D] = t > 0 ? std::log(t) : numMissingValue();
            grp->runStart[D] = i;
            last = t;
        } else {
            grp->runStart[D] = i;  // the run's first row in the descending order
        }
        int32_t f = in->freq ? in->freq[r] : 1;
        grp->rowCount[D]++;
        grp->weight[D] += f;
        // A non-zero censor value means censored; frequencies count as that many subjects.
        if (in->censor && in->censor[r] != 0) grp->censored[D] += f;
        else grp->events[D] += f;
    }
    grp->nTimes = D;
    grp->times[0] = 0;
    grp->logTimes[0] = numMissingValue();
    // Comes after times[0] is set, so an empty group (D = 0) gets 0 here.
    grp->times[D + 1] = grp->times[D];
    int32_t sum = 0;
    // Summed from the latest time down: a subject is at risk at its own time and at every earlier
    // one.
    for (int32_t d = D; d >= 1; d--) grp->atRisk[d] = sum += grp->weight[d];
    grp->atRisk[0] = sum;
    return 0;
}

// Integrates the survival step function up to the last time with an event, m. Events at 1, 2, 3
// give S = 2/3, 1/3, 0, a mean of 1 + 2/3 + 1/3 = 2, areas 1 and 1/3, V = 1/6 + 1/18 = 2/9 and a
// standard error of sqrt(3/2 * 2/9) = 0.577.
static void restrictedMean(SurvGroup *grp) {
    int32_t m = 0;
    for (int32_t d = 1; d <= grp->nTimes; d++)
        if (grp->events[d] > 0) m = d;
    const double *t = grp->times, *S = grp->survival;
    double run = 0, mean = 0, E = 0, V = 0;
    // area[d] is the area under the curve from time d to time m, accumulated backwards.
    for (int32_t d = m - 1; d >= 1; d--) grp->area[d] = run += (t[d + 1] - t[d]) * S[d];
    for (int32_t d = 1; d <= m; d++) {
        mean += (t[d] - t[d - 1]) * S[d - 1];
        E += grp->events[d];
    }
    for (int32_t d = 1; d <= m - 1; d++) {
        double nd = grp->atRisk[d], ed = grp->events[d];
        if (ed > 0 && nd > ed) V += ed * grp->area[d] * grp->area[d] / (nd * (nd - ed));
    }
    grp->mean = mean;
    // One event leaves E/(E - 1) undefined.
    grp->meanStdErr = E > 1 ? std::sqrt(E / (E - 1) * V) : numMissingValue();
    // Set when the last time has no event; a tie of event and censoring there leaves it 0.
    grp->lastCensored = m != grp->nTimes;
}

void survGroupEstimates(SurvGroup *grp) {
    int32_t D = grp->nTimes;
    double S = 1, G = 0, S0 = 1;
    for (int32_t d = 0; d <= D; d++) {
        double n = grp->atRisk[d], e = grp->events[d];
        if (d >= 1 && n > 0) {
            S *= 1 - e / n;
            // When everyone at risk fails the term would divide by zero; S is 0 from then on, and
            // so is the error.
            if (e != n) G += e / ((n - e) * n);
        }
        grp->survival[d] = S;
        grp->failure[d] = 1 - S;
        grp->stdErr[d] = S * std::sqrt(G);
        // Keeps the survival left after events at time 0, for the rescaling below.
        if (d >= 1 && grp->times[d] == 0) S0 = S;
    }
    double miss = numMissingValue();
    for (int32_t d = 0; d <= D; d++) {
        // The transformed curves are conditional on surviving time 0: with S0 = 0.9, a survival of
        // 0.45 becomes q = 0.5. Values whose log or quantile is undefined are stored as missing.
        double q = S0 > 0 ? grp->survival[d] / S0 : 0;
        double nl = q > 0 ? -std::log(q) : miss;
        grp->negLogSurv[d] = nl;
        grp->logNegLogSurv[d] = (q > 0 && nl > 0 && grp->events[d] > 0) ? std::log(nl) : miss;
        grp->normQuant[d] = (q > 0 && q < 1) ? quantileNormal(1 - q) : miss;
    }
    restrictedMean(grp);
}

// The group's risk set and events at time t, walking its times upwards.
static void riskAt(const SurvGroup *grp, int32_t *pos, double t, double *n, double *e) {
    while (*pos <= grp->nTimes && grp->times[*pos] < t) (*pos)++;
    // pos only moves forward, so calls must come with ascending t. Between two of the group's
    // times the risk set is that of the next one, with no events.
    if (*pos > grp->nTimes) {
        *n = *e = 0;
        return;
    }
    *n = grp->atRisk[*pos];
    *e = grp->times[*pos] == t ? grp->events[*pos] : 0;
}

// Log-rank (slot 0) and Gehan-Wilcoxon (slot 1) across the nGroups level
// groups over the combined group's times; 0, or 1 when out of memory.
int32_t survTestGroups(const SurvGroup *groups, int32_t nGroups, double chiSq[2], double df[2], double prob[2]) {
    // Each packed matrix holds the covariance of the G groups, bordered by row G with their
    // observed minus expected events.
    int32_t G = nGroups, dim = G + 1, tri = dim * (dim + 1) / 2;
    double *block = MEMNewDoublesZero(2 * tri + 3 * dim, PSTR("vl"));
    int32_t *pos = (int32_t *)MEMNewZero(dim * (int32_t)sizeof(int32_t), PSTR("vl"));
    char *flags = (char *)MEMNew(dim + 1, PSTR("vl"));
    if (!block || !pos || !flags) {
        MEMFree(&block);
        MEMFree(&pos);
        MEMFree(&flags);
        return 1;
    }
    double *L = block, *W = block + tri, *ni = block + 2 * tri, *ei = ni + dim, *work = ei + dim;
    const SurvGroup *all = &groups[G];
    // Index 0 holds no rows: a group's walk starts at its first time, or
    // its events at time 0 would go uncounted.
    for (int32_t i = 0; i < G; i++) pos[i] = 1;
    bool tracing = appTraceOn();
    for (int32_t j = 1; j <= all->nTimes; j++) {
        double t = all->times[j], nj = all->atRisk[j], ej = all->events[j];
        if (nj <= 0) continue;
        for (int32_t i = 0; i < G; i++) riskAt(&groups[i], &pos[i], t, &ni[i], &ei[i]);
        if (tracing) appDebugPrintf("\r it=%ld sumw=%g ", (long)j, nj);
        // Hypergeometric variance factor; a single subject at risk has none. With 2 and 3 at risk
        // and one event, in group 0, c = 0.04, the score is 1 - 2/5 = 0.6 and its variance (10 -
        // 4) * 0.04 = 0.24.
        double c = nj > 1 ? (nj - ej) * ej / ((nj - 1) * nj * nj) : 0;
        for (int32_t i = 0; i < G; i++) {
            double oe = ei[i] - ni[i] * ej / nj;
            L[symIndex(i, G)] += oe;
            // Wilcoxon weights each time by the number at risk, hence the squared weight in its
            // variance.
            W[symIndex(i, G)] += oe * nj;
            if (c == 0) continue;
            for (int32_t k = 0; k <= i; k++) {
                double v = ((i == k ? nj * ni[k] : 0) - ni[i] * ni[k]) * c;
                L[symIndex(i, k)] += v;
                W[symIndex(i, k)] += nj * nj * v;
            }
        }
    }
    if (tracing) {
        logSymMatrix("LogRank before", L, dim);
        logSymMatrix("Wilcoxon before", W, dim);
    }
    double *mats[2] = {L, W};
    for (int32_t s = 0; s < 2; s++) {
        double *A = mats[s];
        std::memset(flags, '0', size_t(dim));
        flags[dim] = 0;
        df[s] = 0;
        // The scores sum to zero over the groups, so the covariance is singular and the last group
        // is left out. A pivot that is practically zero is skipped and costs a degree of freedom.
        for (int32_t k = 0; k <= G - 2; k++)
            if (std::fabs(A[symIndex(k, k)]) > kTiny) {
                symSweep(A, k, dim, flags, work, kTiny);
                df[s] += 1;
            }
        // The corner started at 0, so sweeping leaves minus the quadratic form of the scores in
        // it. A single group sweeps nothing and gets a missing probability.
        chiSq[s] = -A[symIndex(G, G)];
        prob[s] = df[s] >= 1 ? probChiSquare(chiSq[s], (int32_t)df[s]) : numMissingValue();
    }
    if (tracing) {
        logSymMatrix("LogRank after", L, dim);
        logSymMatrix("Wilcoxon after", W, dim);
    }
    MEMFree(&block);
    MEMFree(&pos);
    MEMFree(&flags);
    return 0;
}
