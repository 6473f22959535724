// The least-squares report tables: Summary of Fit, Analysis of Variance,
// Lack of Fit, Parameter Estimates, Effect Tests, the least-squares means
// of each effect and the singular dependencies among the parameters. The
// values the tables show that are not kept in the fit record live in a
// block on the summary's clean-up list, so they go with the fit.
#include <cmath>
#include <cstring>

#include "display/services.h"
#include "fit/core/fitlocal.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/tbutil.h"

// The whole-model tables' own values.
struct FitTableValues {
    // Must stay the first member: utilCleanupAdd returns the address of the whole record, which
    // fitReportTables casts to this struct.
    UtilCleanup link;
    const unsigned char *sumLabels[5];
    const unsigned char *aovLabels[3], *lofLabels[3];
    // Rows run model, error, total in the variance table and lack of fit, pure error, total error
    // in the other.
    int32_t aovDf[3], lofDf[3];
    double aovSS[3], aovMS[3], lofSS[3], lofMS[3];
};

static const unsigned char *label(int16_t item) { return dspStrListItem(3, item); }

static DspNode *fitOutline(Boolean open, uint16_t help, int16_t title, DspNode *content) {
    return dspNewReveal(open, help, dspNewStrLeaf(label(title)), content);
}

// The first call passes a null tab and gets a new table; later calls append to that same table, so
// callers can ignore what they return.
static DspNode *column(DspNode *tab, DspNode *leaf) {
    if (!tab) return dspNewHTab(leaf, nullptr);
    dspAppendChild(tab, leaf);
    return tab;
}

// The element type of v is lost here. The int32_t arrays of this file are passed with negative
// decimals and the double arrays with positive ones, so change array type and decimals together. A
// heading of 0 gives an empty heading, not list item 0.
static DspNode *numbers(int32_t n, const void *v, int16_t width, int16_t decimals, int16_t heading, uint16_t help) {
    return dspNewNumvLeaf(n, v, width, decimals, heading ? label(heading) : PSTR(""), help);
}

static DspNode *summaryOfFit(FitSummary *s, FitTableValues *v, Boolean open) {
    for (int32_t i = 0; i < 5; i++) v->sumLabels[i] = label((int16_t)(63 + i));
    DspNode *tab = column(nullptr, dspNewStvLeaf(5, v->sumLabels, PSTR(""), 13100));
    // Reads five doubles in a row starting at rsquare, so the four fields after it in FitSummary
    // must stay adjacent and in the order of labels 63 to 67.
    column(tab, numbers(5, &s->rsquare, 8, 99, 0, 13100));
    return fitOutline(open, 3100, 62, tab);
}

// Source, DF, sums of squares, mean squares over an empty cell, and a
// column of F (and more) over its probability.
static DspNode *threeRowTable(const unsigned char **labels, int16_t firstLabel, int32_t *df, double *ss, double *ms,
                              DspNode *last, uint16_t help) {
    // Three consecutive list items name the rows: 17 to 19 for the analysis of variance, 20 to 22
    // for lack of fit.
    for (int32_t i = 0; i < 3; i++) labels[i] = label((int16_t)(firstLabel + i));
    DspNode *tab = column(nullptr, dspNewStvLeaf(3, labels, label(9), help + 1));
    // Degrees of freedom of a million rows take more than the usual five
    // places; the column widens rather than cut them.
    int16_t dfWidth = 5;
    // Counts decimal digits by dividing by ten. For 100000, w is 1 at the first test and 6 when d
    // has come down to 1, so the column becomes 6 wide; 0 never enters the inner loop and keeps
    // the width of 5.
    for (int32_t i = 0; i < 3; i++)
        for (int32_t d = df[i] < 0 ? -df[i] : df[i], w = 1; d > 0; d /= 10, w++)
            if (w > dfWidth) dfWidth = int16_t(w);
    // The help numbers follow the columns: a base of 3210 gives 3211 for the labels up to 3214 for
    // the mean squares, and the caller numbers its own cells from 3215.
    column(tab, numbers(3, df, dfWidth, -2, 10, help + 2));
    column(tab, numbers(3, ss, 10, 99, 11, help + 3));
    ms[2] = numMissingValue();
    // Two rows, not three, since a mean square belongs to the two component rows and the total row
    // has none.
    column(tab, numbers(2, ms, 8, 99, 12, help + 4));
    column(tab, last);
    return tab;
}

static DspNode *analysisOfVariance(FitSummary *s, FitRecord *fit, FitTableValues *v, Boolean open) {
    // The summary keeps these as separate fields, while a column leaf reads consecutive elements,
    // so they are gathered into arrays that live as long as the fit.
    v->aovDf[0] = s->dfModel, v->aovDf[1] = s->dfError, v->aovDf[2] = s->dfTotal;
    v->aovSS[0] = s->ssModel, v->aovSS[1] = s->ssError, v->aovSS[2] = s->ssTotal;
    v->aovMS[0] = s->msModel, v->aovMS[1] = s->msError;
    DspNode *f = dspNewVList(numbers(1, &s->fRatio, 8, 4, 13, 3215), numbers(1, &s->fProb, 8, 97, 14, 3216));
    DspNode *body = threeRowTable(v->aovLabels, 17, v->aovDf, v->aovSS, v->aovMS, f, 3210);
    // A model fitted without intercept gets a note under the table; noIntEffective selects which
    // of two texts, 264 when it is set and 265 when it is not.
    if (fit && fit->noInt) body = dspNewVList(body, dspNewStrLeaf(label(fit->noIntEffective ? 264 : 265)));
    return fitOutline(open, 3200, 8, body);
}

static DspNode *lackOfFit(FitSummary *s, FitTableValues *v, Boolean open) {
    v->lofDf[0] = s->dfLof, v->lofDf[1] = s->dfPure, v->lofDf[2] = s->dfTotErr;
    v->lofSS[0] = s->ssLof, v->lofSS[1] = s->ssPure, v->lofSS[2] = s->ssTotErr;
    v->lofMS[0] = s->msLof, v->lofMS[1] = s->msPure;
    DspNode *f = dspNewVList(numbers(1, &s->fLof, 8, 4, 13, 3155), numbers(1, &s->probLof, 8, 97, 14, 3156));
    // A third cell under F and its probability: the largest RSquare, which only this table shows.
    dspAppendChild(f, numbers(1, &s->maxRsq, 6, 4, 68, 3157));
    // List item 20 serves twice, as the outline's title and as the label of the first row.
    return fitOutline(open, 3150, 20, threeRowTable(v->lofLabels, 20, v->lofDf, v->lofSS, v->lofMS, f, 3150));
}

// Menu 21052 flips one of the six switchable columns.
static int32_t estimateColumnsPopup(uintptr_t states, uintptr_t, int16_t item, int16_t, int16_t, int32_t) {
    // The states pointer is the summary's estimateColumns, where byte 0 is a marker and bytes 1 to
    // 6 match the menu items, so the item number indexes it directly.
    unsigned char *on = (unsigned char *)states;
    if (item < 1 || item > 6) return 0;
    on[item] ^= 1;
    docInvalFront();
    return 1;
}

static DspNode *parameterEstimates(FitSummary *s, FitRecord *fit, Boolean open) {
    int32_t n = fit->nx;
    unsigned char *on = s->estimateColumns;
    // Byte 0 holds 6 once the flags have been set up. A newly cleared summary has 0 there and gets
    // the factory flags, with columns 1 to 3 shown and 4 to 6 hidden; flags already set up are
    // kept.
    if (on[0] != 6) {
        static const uint8_t factory[8] = {6, 1, 1, 1, 0, 0, 0, 0};
        memcpy(on, factory, sizeof factory);
    }
    DspNode *tab = column(nullptr, dspNewStvLeaf(n, fit->parmnames, label(24), 3301));
    column(tab, dspNewStvLeaf(n, fit->bias, PSTR(""), 3302));
    column(tab, numbers(n, s->est, 9, 99, 26, 3303));
    // The node is given the address of the flag, not its value, so the pop-up can show or hide the
    // column by changing the byte, without building the table again. The flags must therefore live
    // as long as the report.
    column(tab, dspNewIfNode(&on[1], numbers(n, s->se, 8, 99, 27, 3304)));
    column(tab, dspNewIfNode(&on[2], numbers(n, s->tRatio, 6, 2, 28, 3305)));
    column(tab, dspNewIfNode(&on[3], numbers(n, s->probT, 6, 97, 29, 3306)));
    // Both confidence limits sit in one inner table under a single flag, so they appear and
    // disappear together.
    column(tab, dspNewIfNode(&on[4], dspNewHTab(numbers(n, s->lower95, 9, 99, 102, 3307),
                                                numbers(n, s->upper95, 9, 99, 103, 3307))));
    column(tab, dspNewIfNode(&on[5], numbers(n, s->stdBeta, 8, 99, 71, 3307)));
    column(tab, dspNewIfNode(&on[6], numbers(n, s->vif, 9, 99, 270, 3307)));
    s->estimatesTable = tab;
    DspNode *pop = dspSetHelpId(3307, dspNewPopupLeafStd(21052, on, (uintptr_t)on, 0, estimateColumnsPopup));
    s->estimatesOutline = fitOutline(open, 3300, 23, dspNewVList(tab, pop));
    return s->estimatesOutline;
}

void fitReportTables(FitSummary *s, FitRecord *fit, DspNode *leftParent, DspNode *rightParent, Boolean openSummary,
                     Boolean openAnova, Boolean openLackOfFit, Boolean openEstimates) {
    // No free routine is given because the block owns nothing besides itself: its labels point at
    // list strings. If it cannot be had, none of the tables is added.
    FitTableValues *v = (FitTableValues *)utilCleanupAdd((int32_t)sizeof(FitTableValues), (int32_t)kitFourCC("tabv"), &s->cleanup, nullptr);
    if (!v) return;
    dspAppendChild(leftParent, summaryOfFit(s, v, openSummary));
    dspAppendChild(rightParent, analysisOfVariance(s, fit, v, openAnova));
    // The test needs both parts of the error. Two rows at each of 4 x values and a fitted line
    // give 4 degrees of freedom for pure error and 2 for lack of fit; with no repeated x, pure
    // error has 0 and the F ratio has no denominator.
    if (s->dfLof != 0 && s->dfPure != 0) dspAppendChild(leftParent, lackOfFit(s, v, openLackOfFit));
    dspAppendChild(leftParent, parameterEstimates(s, fit, openEstimates));
}

void fitReportEffectTests(FitPartialTests *t, FitModelInfo *model, DspNode *parent, Boolean open) {
    // Element 0 of the effect arrays is not shown. Two main effects give an xEffectCount of 3, so
    // n is 2 and each column starts at element 1.
    int32_t n = model->xEffectCount - 1;
    if (n < 1) return;
    DspNode *tab = column(nullptr, dspNewStvLeaf(n, model->effectNames + 1, label(9), 3410));
    column(tab, numbers(n, t->partNp + 1, 3, -1, 15, 3410));
    column(tab, numbers(n, t->partDF + 1, 3, -1, 10, 3410));
    column(tab, numbers(n, t->partSS + 1, 10, 99, 11, 3420));
    column(tab, numbers(n, t->partTest + 1, 8, 4, 13, 3420));
    column(tab, numbers(n, t->partProb + 1, 8, 97, 14, 3420));
    column(tab, dspNewStvLeaf(n, t->notes + 1, PSTR(""), 0));
    dspAppendChild(parent, fitOutline(open, 3400, 16, tab));
}

void fitReportEffectTestsAll(FitPartialTests *t, FitModelInfo *model, DspNode *parent) {
    fitReportEffectTests(t, model, parent, 1);
    for (int32_t e = 1; e < model->xEffectCount; e++) {
        MdlEffect *f = &model->effects[e];
        // The detail pages are made by effectOutlines, which must have run before this; an effect
        // without a page appears only in the joint table.
        if (!f->detailNode) continue;
        // One-row columns point straight into the arrays of t at element e, so t must outlive the
        // report nodes.
        DspNode *tab = column(nullptr, numbers(1, t->partSS + e, 10, 99, 11, 3420));
        column(tab, numbers(1, t->partTest + e, 8, 4, 13, 3420));
        column(tab, numbers(1, t->partDF + e, 3, -1, 10, 3410));
        column(tab, numbers(1, t->partProb + e, 8, 97, 14, 3420));
        dspAppendChild(f->detailNode, fitOutline(1, 3400, 16, tab));
    }
}

void fitReportLsMeans(FitRecord *fit, FitModelInfo *model) {
    bool any = false;
    // With no effect of more than one cell there is nothing to compare, and no outline is added.
    for (int32_t e = 1; e < model->xEffectCount; e++) any = any || model->effects[e].cellCount > 1;
    if (!any) return;
    for (int32_t e = 1; e < model->xEffectCount; e++) {
        MdlEffect *f = &model->effects[e];
        if (!f->lsMeans || !f->detailNode || !f->levelNames) continue;
        int32_t n = f->cellCount;
        DspNode *tab = column(nullptr, dspNewStvLeaf(n, f->levelNames, label(31), 3510));
        column(tab, numbers(n, f->lsMeans, 12, 99, 32, 3510));
        column(tab, dspNewStvLeaf(n, f->lsMeanMarks, PSTR(""), 3510));
        column(tab, numbers(n, f->lsMeanErrors, 12, 99, 33, 3510));
        if (f->cellMeans) column(tab, numbers(n, f->cellMeans, 8, 4, 34, 3510));
        // With random effects in the model, a note is set below the table.
        DspNode *body = model->randomCount > 0 ? dspNewVList(tab, dspNewStrLeaf(label(181))) : tab;
        // Long tables start closed: 9 levels open the outline, 10 leave it shut.
        dspAppendChild(f->detailNode, fitOutline(n < 10, 3500, 30, body));
    }
    (void)fit;
}

// One relation's terms: parameter m's coefficient against parameter j;
// false when it has none.
static bool relationTerms(FitRecord *fit, int32_t k, int32_t j, unsigned char *text) {
    // Row k has coefficients for parameters 0 to k only, so no loop may go past k.
    const double *v = fit->singLin[k];
    double big = 0;
    for (int32_t m = 0; m <= k; m++) big = fabs(v[m]) > big ? fabs(v[m]) : big;
    bool first = true;
    for (int32_t m = 0; m <= k; m++) {
        // Coefficients under a millionth of the row's largest count as rounding noise. The negated
        // comparison also skips a NaN.
        if (m == j || !(fabs(v[m]) >= 1e-6 * big)) continue;
        // The row says that the sum of v[m] times parameter m is zero; solving for j divides by
        // -v[j]. Coefficients 1, -1, -1, -1 with j = 0 give parameter 0 = 1 + 2 + 3, each with
        // factor 1. The caller has checked that v[j] is not zero.
        double c = v[m] / -v[j];
        if (c < 0) pstrAppend(text, PSTR(" - ")), c = -c;
        else if (!first) pstrAppend(text, PSTR(" + "));
        first = false;
        // A factor within 1e-5 of 1 is left out, so the name stands alone.
        if (!(fabs(c - 1) < 1e-5)) {
            Str255 num;
            numFormatDouble(num, c, 7, 99);
            pstrTrim(num);
            pstrAppend(text, num);
            pstrAppend(text, PSTR("*"));
        }
        if (fit->parmnames[m]) pstrAppend(text, fit->parmnames[m]);
    }
    return !first;
}

// Writes one line for each leading parameter and chains onto it the relations that share that
// parameter, as in A = B + C = D. Relations already used are marked in written, so none is shown
// twice.
void fitEquationText(FitRecord *fit, FitModelInfo *model, DspNode *parent) {
    if (fit->nSing < 1) return;
    int32_t nx = fit->nx;
    char *written = (char *)MEMNewClear(nx + 1, PSTR("eqwritten"));
    if (!written) return;
    DspNode *list = nullptr;
    for (int32_t i = 0; i < nx; i++) {
        const double *v = fit->singLin[i];
        if (!v || written[i]) continue;
        double big = 0;
        for (int32_t m = 0; m <= i; m++) big = fabs(v[m]) > big ? fabs(v[m]) : big;
        double threshold = 1e-6 * big;
        int32_t j = -1;
        // The leading parameter is the first with a coefficient that matters; a row of zeros
        // leaves j at -1 and is passed over.
        for (int32_t m = 0; m <= i && j < 0; m++)
            if (fabs(v[m]) >= threshold && big > 0) j = m;
        if (j < 0) continue;
        Str255 text;
        pstrCopy(fit->parmnames[j] ? fit->parmnames[j] : PSTR(""), text);
        bool any = false;
        // Starting at i keeps k at or above j, so singLin[k][j] lies within row k. The threshold
        // comes from row i and is applied to the later rows too.
        for (int32_t k = i; k < nx; k++) {
            if (!fit->singLin[k] || written[k] || !(fabs(fit->singLin[k][j]) >= threshold)) continue;
            // Left out of a model without intercept, the constant is a
            // combination of later parameters: no relation among the
            // parameters before it, so nothing to show.
            Str255 terms;
            terms[0] = 0;
            // Marked before the terms are known, so a relation without terms is not tried again
            // under another leading parameter.
            written[k] = 1;
            if (!relationTerms(fit, k, j, terms)) continue;
            pstrAppend(text, PSTR(" = "));
            pstrAppend(text, terms);
            any = true;
        }
        if (!any) continue;
        // The leaf keeps a pointer to its text, so the text goes into the fit's names.
        DspNode *leaf = dspNewStrLeaf(fitNamesAdd(model, text));
        if (!list) list = dspNewVList(leaf, nullptr);
        else dspAppendChild(list, leaf);
    }
    MEMFree(&written);
    // The outline is added only when a line was written, and it starts closed.
    if (list) dspAppendChild(parent, fitOutline(0, 3350, 35, list));
}
