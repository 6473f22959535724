// The report tables of the logistic fits: the convergence line, the whole
// model test, lack of fit, parameter estimates, and the effect tests table
// (Wald or likelihood ratio) that the survival fits share.
#include "display/services.h"
#include "fit/personalities/logistic/logistic.h"

// Turns the finished numbers of a logistic fit into display nodes. The whole-model function
// appends its tables to the caller's page in reading order, reading directly from the fit summary,
// and keeps the estimates table in the fit record. The effect tests function instead returns its
// node and leaves the placing to the caller. Labels come mostly from the shared string list, and a
// status outside 128 to 131 is shown with the text of 131.
const unsigned char *logStatusText(int32_t status) {
    return dspStrListItem(logLabelList, status >= 128 && status <= 131 ? status : 131);
}

static const unsigned char *item(int16_t i) { return dspStrListItem(logLabelList, i); }

// Adds a column only if both nodes exist, so a leaf that could not be made costs one column and
// not the table.
static DspNode *column(DspNode *tab, DspNode *leaf) {
    if (tab && leaf) dspAppendChild(tab, leaf);
    return tab;
}

void logisticWholeModelTables(FITN *f, DspNode *parent) {
    FitSummary *s = &f->fit.summary;
    // Static, so that the label pointers handed to the leaves stay valid after this function
    // returns.
    static const unsigned char *wholeRows[3], *lofRows[3], *boxLabels[2];
    for (int32_t i = 0; i < 3; i++) wholeRows[i] = item(logStrRowsWhole + i), lofRows[i] = item(logStrRowsLof + i);
    for (int32_t i = 0; i < 2; i++) boxLabels[i] = item(logStrRSquareU + i);
    dspAppendChild(parent, dspNewStrLeaf(logStatusText(f->status)));

    DspNode *tab = dspNewHTab(dspNewStvLeaf(3, wholeRows, item(logStrWholeHead), 4211), nullptr);
    // Three values are read starting at ssModel, so the two members after it in FitSummary must be
    // the values of the other two rows. The columns that follow pass a count of 1 and fill the
    // first row only.
    column(tab, dspNewNumvLeaf(3, &s->ssModel, 12, 99, item(42), 4213));
    column(tab, dspNewNumvLeaf(1, &s->dfModel, 7, -2, item(41), 4212));
    column(tab, dspNewNumvLeaf(1, &s->fRatio, 8, 99, item(43), 4214));
    column(tab, dspNewNumvLeaf(1, &s->fProb, 8, 97, item(44), 4215));
    // The order has to match boxLabels, which pairs the two lists line by line.
    DspNode *numbers = dspNewVList(dspNewNumLeaf(&s->rsquare, 7, 4), dspNewNumLeaf(&s->sumWgt, 7, 99));
    DspNode *labels = dspNewStvLeaf(2, boxLabels, nullptr, 4216);
    DspNode *box = dspNewBorderRect(0, 9, 0, 0, 0, dspNewHList(labels, numbers));
    dspAppendChild(parent, dspNewReveal(0, 4200, dspNewStrLeaf(dspStrListItem(3, 105)), dspNewVList(tab, box)));

    // Shown only if degrees of freedom are left for lack of fit. Both dfLof and ssLof are read as
    // runs of three, so their order in FitSummary matters as well.
    if (s->dfLof > 0) {
        DspNode *lof = dspNewHTab(dspNewStvLeaf(3, lofRows, item(40), 3151), nullptr);
        column(lof, dspNewNumvLeaf(3, &s->dfLof, 7, -2, item(41), 4502));
        column(lof, dspNewNumvLeaf(3, &s->ssLof, 12, 99, item(42), 4503));
        column(lof, dspNewNumvLeaf(1, &s->fLof, 8, 99, item(43), 4503));
        column(lof, dspNewNumvLeaf(1, &s->probLof, 8, 97, item(44), 4503));
        dspAppendChild(parent, dspNewReveal(0, 4500, dspNewStrLeaf(dspStrListItem(3, 20)), lof));
    }

    // One row for each parameter, so for a nominal fit the blocks of the response levels follow
    // one another with repeated names.
    int32_t n = f->fit.nx;
    DspNode *est = dspNewHTab(dspNewStvLeaf(n, f->fit.parmnames, dspStrListItem(3, 24), 4311), nullptr);
    column(est, dspNewStvLeaf(n, f->fit.bias, PSTR(""), 3302));
    column(est, dspNewNumvLeaf(n, s->est, 10, 99, dspStrListItem(3, 26), 4311));
    column(est, dspNewNumvLeaf(n, s->se, 9, 99, dspStrListItem(3, 27), 4311));
    column(est, dspNewNumvLeaf(n, s->tRatio, 6, 2, item(47), 4315));
    column(est, dspNewNumvLeaf(n, s->probT, 6, 97, item(48), 4315));
    f->paramTable = est;
    dspAppendChild(parent, dspNewReveal(0, 4300, dspNewStrLeaf(dspStrListItem(3, 23)), est));
}

// Entry 0 of each array belongs to the intercept, so the leaves start at + 1: three effects give
// two rows. With the intercept alone the result is null, and the callers append nothing. Mode 0
// labels the table as the ordinary effect tests, other modes as likelihood ratio tests.
DspNode *nomEffectTestsTable(FitPartialTests *t, FitModelInfo *model, DspNode **slot, int32_t mode) {
    int32_t n = model->xEffectCount - 1;
    if (n < 1) return *slot = nullptr;
    uint16_t help = mode == 0 ? 4414 : 4510;
    DspNode *tab = dspNewHTab(dspNewStvLeaf(n, model->effectNames + 1, item(40), 4410), nullptr);
    column(tab, dspNewNumvLeaf(n, t->partNp + 1, 5, -1, item(46), 4410));
    column(tab, dspNewNumvLeaf(n, t->partDF + 1, 5, -1, item(41), 4410));
    column(tab, dspNewNumvLeaf(n, t->partSS + 1, 12, 99, mode == 0 ? item(45) : PSTR("L-R ChiSquare"), help));
    column(tab, dspNewNumvLeaf(n, t->partProb + 1, 8, 4, item(44), help));
    column(tab, dspNewStvLeaf(n, t->notes + 1, PSTR(""), 0));
    const unsigned char *title = mode == 0 ? dspStrListItem(3, 16) : PSTR("Effect Likelihood-Ratio Tests");
    // The mode also selects the help number: 0 and 1 have their own, and other values share the
    // third.
    DspNode *o = dspNewReveal(1, mode == 0 ? 4400 : mode == 1 ? 4510 : 8861, dspNewStrLeaf(title), tab);
    if (slot) *slot = o;
    return o;
}
