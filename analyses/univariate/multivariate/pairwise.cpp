// Pairwise correlations: for every pair of Y columns, the correlation over
// the rows where both are present, with its count, probability and bars.
#include <cmath>
#include <cstring>

#include "analyses/univariate/multivariate/multivar.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "kit/text.h"
#include "numeric/colvec.h"
#include "numeric/distcentral.h"
#include "numeric/moments.h"
#include "table/smdata.h"

// Computes a correlation for every pair of columns and shows the figures as a table with bars.
// corrPairwise allocates one record of parallel arrays in d->pair, fills it pair by pair, then
// builds the display nodes from those arrays. Pairs are numbered p = i(i-1)/2 + j with j < i, so
// (1,0), (2,0), (2,1) are 0, 1, 2. corrScatterEllipses walks the same order and reads the figures
// back through corrPairStats, so the arrays have to be filled before the ellipses are recomputed.
void corrPairwiseFree(CorrDoc *d) {
    CorrPair *p = d->pair;
    if (!p) return;
    MEMFreeList(&p->pcorr, &p->number, &p->sigProb, &p->names1, &p->names2, &p->pMean, &p->pStd, nullptr);
    MEMFree(&d->pair);
}

void corrPairStats(CorrDoc *d, int32_t p, double *r, double *mean1, double *mean2, double *std1, double *std2) {
    CorrPair *pr = d->pair;
    // The mean and spread arrays hold 2P values, the first P for variable i of the pairs and the
    // next P for variable j. With 4 variables P is 6, so pair 2 has its means at 2 and 8.
    int32_t P = d->nvars * (d->nvars - 1) / 2;
    *r = pr->pcorr[p];
    *mean1 = pr->pMean[p], *std1 = pr->pStd[p];
    *mean2 = pr->pMean[P + p], *std2 = pr->pStd[P + p];
}

static int32_t allocPair(CorrDoc *d, int32_t P) {
    // A single variable has no pairs; one slot is requested anyway, so that a null pointer below
    // means a failed allocation and not an empty request.
    int32_t slots = P > 0 ? P : 1;
    CorrPair *p = (CorrPair *)MEMNewClear((int32_t)sizeof(CorrPair), PSTR("Pair"));
    if (!p) return 1;
    // Attached before its arrays exist, so that corrPairwise can release a half-built record
    // through corrPairwiseFree.
    d->pair = p;
    p->pcorr = MEMNewDoublesZero(slots, PSTR("pcorr"));
    p->number = MEMNewDoubles(slots, PSTR("number"));
    p->sigProb = MEMNewDoubles(slots, PSTR("sigProb"));
    p->names1 = (StatVar **)MEMNewClear(slots * (int32_t)sizeof(StatVar *), PSTR("name1"));
    p->names2 = (StatVar **)MEMNewClear(slots * (int32_t)sizeof(StatVar *), PSTR("name2"));
    p->pMean = MEMNewDoubles(2 * slots, PSTR("pMean"));
    p->pStd = MEMNewDoubles(2 * slots, PSTR("pStd"));
    return p->pcorr && p->number && p->sigProb && p->names1 && p->names2 && p->pMean && p->pStd ? 0 : 1;
}

// One pair's statistics over the rows both columns have. A pair with no
// usable rows or no spread has no correlation: it shows missing rather than
// a perfect one.
static void pairStats(CorrDoc *d, int32_t p, int32_t P, const double *const *cols, const double *weights,
                      const int32_t *freq, const uint16_t *states) {
    CorrPair *pr = d->pair;
    double c[3], m[2], s[2], W = 0;
    int32_t N = 0, unused = 0;
    int32_t rc = symCorrFromColumns(cols, 2, weights, freq, states, d->nrows, c, m, s, &W, &N,
                                    &unused);
    bool spread = rc == 0 && W > 0 && !numIsMissing(s[0]) && !numIsMissing(s[1]) && s[0] > 0 && s[1] > 0;
    // c is the packed 2 by 2 triangle, with the correlation between its two diagonal elements.
    double r = spread ? c[1] : numMissingValue();
    pr->pcorr[p] = r;
    pr->pMean[p] = m[0], pr->pMean[P + p] = m[1];
    pr->pStd[p] = s[0], pr->pStd[P + p] = s[1];
    pr->number[p] = N;
    int32_t df = int32_t(pr->number[p] - 2);
    pr->sigProb[p] = numMissingValue();
    // The first argument is t squared. With r = 0.5 and 27 rows, df is 25 and t squared is 25 *
    // 0.25 / 0.75 = 8.33. When r is 1 or -1 the division would be by zero, so the probability is
    // set to 0; fewer than 3 rows leave it missing.
    if (df > 0 && !numIsMissing(r)) pr->sigProb[p] = r * r < 1 ? probTTwoSided(df * r * r / (1 - r * r), df) : 0.0;
}

static void pairTable(CorrDoc *d, int32_t P) {
    CorrPair *pr = d->pair;
    pr->table = dspNewHTab(dspNewStvLeaf(P, pr->names1, corrLabel(1), 5425),
                           dspNewStvLeaf(P, pr->names2, corrLabel(20), 5425));
    dspAppendChild(pr->table, dspNewNumvLeaf(P, pr->pcorr, 7, 4, corrLabel(21), 5425));
    dspAppendChild(pr->table, dspNewNumvLeaf(P, pr->number, 6, 0, corrLabel(22), 5425));
    dspAppendChild(pr->table, dspNewNumvLeaf(P, pr->sigProb, 6, 4, corrLabel(23), 5425));
    FontInfo fi;
    dspStyleFontInfo(dspStyleText, &fi);
    pr->bars = DspBarCell{P, pr->pcorr, -1.0, 2.0, 0, 1};
    Point size = {int16_t((P + 1) * (fi.ascent + fi.descent + fi.leading)), 180};
    dspAppendChild(pr->table, dspNewBarCellLeaf(size, &pr->bars));
    dspAppendChild(pr->vlist, pr->table);
}

int32_t corrPairwise(CorrDoc *d) {
    sbSetText(PSTR("Pair Distance"));
    int32_t k = d->nvars, P = k * (k - 1) / 2;
    if (allocPair(d, P) != 0) {
        corrPairwiseFree(d);
        return 1;
    }
    double *weights = nullptr, *cols[2] = {nullptr, nullptr};
    int32_t *freq = nullptr;
    if (d->weightCol) corrRowValues(d, d->weightCol, &weights);
    if (d->freqCol) corrRowFreq(d, d->freqCol, &freq);
    uint16_t *states = corrRowStates(d);
    bool ok = (!d->weightCol || weights) && states;
    for (int32_t i = 0, p = 0; ok && i < k; i++)
        for (int32_t j = 0; ok && j < i; j++, p++) {
            corrRowValues(d, d->terms[i].column, &cols[0]);
            corrRowValues(d, d->terms[j].column, &cols[1]);
            ok = cols[0] && cols[1];
            if (ok) pairStats(d, p, P, cols, weights, freq, states);
            d->pair->names1[p] = &d->terms[i], d->pair->names2[p] = &d->terms[j];
            MEMFree(&cols[0]);
            MEMFree(&cols[1]);
        }
    MEMFree(&weights);
    MEMFree(&freq);
    MEMFree(&states);
    if (!ok) {
        corrPairwiseFree(d);
        return 1;
    }
    // pairTable appends to this list, so it has to exist first.
    d->pair->vlist = dspNewVList(nullptr, nullptr);
    dspAppendChild(d->root,
                   dspNewIfNode(&d->prefs[5], dspNewReveal(1, 5425, dspNewStrLeaf(corrLabel(19)), d->pair->vlist)));
    pairTable(d, P);
    // With d->pair now filled, this rewrites the existing plot's ellipses from the pairwise
    // figures.
    if (d->splom) corrScatterEllipses(d, d->splom);
    docRelayout(&d->doc, nullptr);
    return 0;
}
