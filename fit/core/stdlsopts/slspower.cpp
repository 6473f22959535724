// Power details of a hypothesis: an editable panel of ranges of alpha,
// sigma, delta and N and what to solve for; Done replaces it by tables of
// power (with the adjusted power and its limits), least significant number
// and least significant value. Also the power columns of the parameter
// estimates.
#include <cmath>
#include <cstring>

#include "display/services.h"
#include "fit/core/stdlsopts/slsopts.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "numeric/distnoncentral.h"
#include "numeric/power.h"
#include "shell/docs.h"

// Takes a hypothesis from a panel of editable ranges to tables of power and an optional plot, with
// one FitPower record holding the state throughout. fitPowerDialog fills the record and shows the
// panel, whose buttons reach fitPowerCompute through a registered id. That counts the ranges,
// allocates the ticked tables, lets powerLoops fill them and swaps the panel for the results.
// fitPowerPlot comes after this and depends on the row order of powerLoops. The record hangs on
// the caller's cleanup list, but a memory failure or Escape during the computation frees it early.
// fitPowerColumns works apart from the panel, one parameter at a time.
enum : int16_t { slsPowerPlotMenu = 31258 };
// The limit holds for each range by itself, not for the product of the counts that sizes a table.
static const double powerRangeLimit = 500;

// A cleanup list can hold records of several kinds, so the key must match before a record is cast
// to FitPower.
static const int32_t kPowerKey = (int32_t)kitFourCC("vxpw");
static const int32_t kPowerColsKey = (int32_t)kitFourCC("vxpc");
static const unsigned char *const kRangeRows[3] = {PSTR("From:"), PSTR("To:"), PSTR("By")};
// Shared by the panels and refilled with the same four strings whenever one is opened.
static const unsigned char *gOptionLabels[4];

// The axes let go of their dependents before their memory goes. The label set is reset as well
// because it points into the arrays and axes freed here.
static void plotFree(FitPower *p) {
    if (p->powerAxis) axisRemoveAllDependents(p->powerAxis);
    if (p->nAxis) axisRemoveAllDependents(p->nAxis);
    MEMFree(&p->powerAxis), MEMFree(&p->nAxis);
    MEMFree(&p->curveLabels), MEMFree(&p->labelXY), MEMFree(&p->labelText);
    p->curveCount = 0;
    p->labels = FitLabelSet{};
}

static void powerTablesFree(FitPower *p) {
    MEMFree(&p->power), MEMFree(&p->lsn), MEMFree(&p->lsv);
    p->powerRows = p->lsnRows = p->lsvRows = 0;
}

// Free callback of the cleanup list; the cast works because link is the first member of FitPower.
// The pop-up leaf is disposed of only after plotPopup has unlinked it, since until then it belongs
// to the report's tree.
static void powerFree(UtilCleanup *rec) {
    FitPower *p = (FitPower *)rec;
    slsPanelForget(p);
    powerTablesFree(p);
    plotFree(p);
    if (p->popupUnlinked) dspDispose(p->plotPopup);
    MEMFreePtr(rec);
}

static void unlinkRecord(UtilCleanup **list, UtilCleanup *rec) {
    // Walks the links rather than the records, so removing the head needs no special case. The
    // record is only taken off the list; freeing it is left to the caller.
    for (UtilCleanup **q = list; *q; q = &(*q)->next)
        if (*q == rec) {
            *q = rec->next;
            return;
        }
}

FitPower *fitPowerFindLast(UtilCleanup *list) {
    for (UtilCleanup *u = list; u; u = u->next)  // the newest stands first
        if (u->key == kPowerKey) return (FitPower *)u;
    return nullptr;
}

// A zero or missing operand gives 0 instead of a missing value, so the panel still opens with a
// usable number for delta or sigma.
static double safeDivide(double a, double b) { return b == 0 || numIsMissing(a) || numIsMissing(b) ? 0 : a / b; }
static double safeSqrt(double a) { return numIsMissing(a) || !(a > 0) ? 0 : std::sqrt(a); }

// Buttons carry the panel's id and not a pointer, so a click on a panel already forgotten ends
// here with 0. After fitPowerCompute returns, p may have been freed and must not be used. Only
// memory failure is announced here.
static int32_t buttonGlue(uintptr_t id, int32_t code) {
    FitPower *p = (FitPower *)slsPanelFind(id);
    if (!p) return 0;
    if (fitPowerCompute(p, code) == 1) alertNoMemory();
    return 1;
}

// The editor works on the record's own From, To and By, which is where fitPowerCompute reads them
// when Done is clicked.
static DspNode *rangeColumn(FitPower *p, int32_t which, int16_t width, int16_t decimals, int16_t label) {
    return dspNewNumvEdit(3, p->ranges[which], width, decimals, dspStrListItem(slsLabels, label), 0, nullptr, 0);
}

int32_t fitPowerDialog(DocRecord *report, DspNode *parent, const unsigned char *title, double ssHyp, int32_t df,
                       double sse, double dfe, int32_t modelDf, double se, UtilCleanup **cleanupList) {
    FitPower *p = (FitPower *)utilCleanupAdd((int32_t)sizeof(FitPower), kPowerKey, cleanupList, powerFree);
    if (!p) return 1;
    p->report = report, p->parent = parent, p->df = df, p->owner = cleanupList;
    // The title is copied into the record, a length byte and at most 63 characters, so that
    // p->title does not depend on the caller's string.
    pstrCopyMax(title ? title : PSTR(""), p->titleCopy, 63);
    p->title = p->titleCopy;
    // Rebuilds the number of observations from the degrees of freedom, counting one for the
    // intercept: with modelDf 3 and dfe 16, N is 20 and p is 4, and N - p gives back 16.
    p->N = modelDf + dfe + 1;
    double delta = safeSqrt(safeDivide(ssHyp, p->N)), sigma = safeSqrt(safeDivide(sse, dfe));
    p->p = modelDf + 1;
    p->dfe = dfe;
    double miss = numMissingValue();
    for (int32_t i = 0; i < 4; i++)
        for (int32_t j = 0; j < 3; j++) p->ranges[i][j] = miss;
    // Only From is filled in, so each range starts as a single value and an untouched panel
    // computes one row per table.
    p->ranges[fitPowerAlpha][0] = 0.05, p->ranges[fitPowerN][0] = p->N;
    p->ranges[fitPowerDelta][0] = delta, p->ranges[fitPowerSigma][0] = sigma;
    // Kept apart from the editable range, because powerRow gives adjusted power and limits only
    // for this delta.
    p->delta0 = delta;
    bool oneDf = df == 1 && !numIsMissing(se) && se != 0;
    // K takes N and sigma out of the squared standard error, so that powerLoops can rescale it to
    // others. With N 20, se 0.5 and sigma 2, K is 20 * 0.25 / 4 = 1.25, and K / N * sigma * sigma
    // gives 0.25 again, the square of se.
    p->K = df == 1 && !numIsMissing(se) ? (sigma == 0 ? 0 : p->N * se * se / (sigma * sigma)) : miss;
    p->options[0] = 1;  // solving for power is what the panel is opened for most often
    // The least significant value needs one degree of freedom and a nonzero standard error. The
    // value 2 leaves bit 0 clear, so fitPowerCompute reads the box as not ticked.
    if (!oneDf) p->options[2] = 2;
    p->id = slsPanelRegister(p);
    // Relies on the four solve labels being consecutive in the enum and in the order of
    // p->options.
    for (int32_t i = 0; i < 4; i++) gOptionLabels[i] = dspStrListItem(slsLabels, slsTxtSolvePower + i);
    DspNode *tab = dspNewHTab(dspNewStvLeaf(3, kRangeRows, PSTR(""), 0), rangeColumn(p, fitPowerAlpha, 6, 3, slsTxtAlpha));
    dspAppendChild(tab, rangeColumn(p, fitPowerSigma, 8, 99, slsTxtSigma));
    dspAppendChild(tab, rangeColumn(p, fitPowerDelta, 8, 99, slsTxtDelta));
    dspAppendChild(tab, rangeColumn(p, fitPowerN, 7, 99, slsTxtNumber));
    DspNode *buttons = dspNewHList(dspNewButLeaf(dspStrListItem(slsLabels, slsTxtDone), 1, p->id, buttonGlue),
                                   dspNewButLeaf(dspStrListItem(slsLabels, slsTxtCancel), 2, p->id, buttonGlue));
    dspAppendChild(buttons, dspNewButLeaf(dspStrListItem(slsLabels, slsTxtHelp), 3, p->id, buttonGlue));
    DspNode *body = dspNewVList(dspNewStrLeafTitle(p->title), dspNewStrLeaf(dspStrListItem(slsLabels, slsTxtPowerHint)));
    dspAppendChild(body, tab);
    dspAppendChild(body, dspNewBorderRect(2, 8, 0, 4, 0, dspNewCheckLeaf(4, p->options, gOptionLabels)));
    dspAppendChild(body, buttons);
    dspAppendChild(body, dspNewStrLeaf(dspStrListItem(slsLabels, slsTxtPowerDone)));
    p->panel = dspNewReveal(1, 3910, dspNewStrLeaf(dspStrListItem(slsLabels, slsTxtPowerDetails)), body);
    dspPrependChild(parent, p->panel);
    docRelayout(report, docRoot(report));
    docInval(report);
    return 0;
}

// Changes the range in place: reversed ends are swapped, and a missing or non-positive By becomes
// To - From, which leaves just the two ends. rangeValue and the later recount in fitPowerPlot
// depend on these changes. From 10, To 30, By 5 gives 20 / 5 + 1 = 5 values.
int32_t fitPowerRangeCount(double *range) {
    double &from = range[0], &to = range[1], &by = range[2];
    if (numIsMissing(from)) return 0;
    if (numIsMissing(to)) return 1;
    if (to < from) {
        double t = to;
        to = from, from = t;
    }
    if (numIsMissing(by) || by <= 0) {
        by = to - from;
        return 2;
    }
    double n = std::floor((to - from) / by + 1e-7 * by) + 1;
    return n > powerRangeLimit || n < 0 ? 0 : (int32_t)n;
}

// Value 0 is From itself, with no arithmetic done on it, so a delta range left at its default
// still compares equal to delta0 in powerRow.
static double rangeValue(const double *range, int32_t count, int32_t i) {
    // A running sum, as the values are listed From, From + By, ...
    double v = range[0];
    for (int32_t k = 0; k < i && count > 1; k++) v += range[2];
    return v;
}

struct PowerLoop {
    FitPower *p;
    int32_t n[4];
    // Set by any calculation that fails and not cleared during the run, so that fitPowerCompute
    // shows one alert at the end instead of one per row.
    bool failed;
};

// P is the probability below the critical value, so 1 - P is the power for the noncentrality
// lambda. A missing critical value is passed on as a missing result.
static double noncentralUpper(PowerLoop &L, double fc, double df1, double df2, double lambda) {
    double P;
    if (numIsMissing(fc) || probFNc(fc, df1, df2, lambda, &P) != 0) {
        L.failed = true;
        return numMissingValue();
    }
    return 1 - P;
}

// The critical value comes from the central distribution, hence the noncentrality of 0. An N no
// larger than the number of parameters leaves df2 at or below 0 and gives a missing value.
static double criticalF(PowerLoop &L, double alpha, double df1, double df2) {
    double f;
    if (!(df2 > 0) || quantileFNc(1 - alpha, df1, df2, 0, &f) != 0) {
        L.failed = true;
        return numMissingValue();
    }
    return f;
}

static void powerRow(PowerLoop &L, int32_t row, double alpha, double sigma, double delta, double N) {
    FitPower *p = L.p;
    // The table is stored column after column, so column j of a row lies at j * rows + row: with 6
    // rows, the power of row 2 is element 4 * 6 + 2 = 26.
    int32_t rows = p->powerRows;
    double *v = p->power;
    // The error degrees of freedom follow the N of this row, not the fit's own, while the number
    // of parameters stays fixed.
    double df = p->df, dfN = N - p->p, miss = numMissingValue();
    double fc = criticalF(L, alpha, df, dfN);
    double lambda = delta * delta * N / (sigma * sigma);
    v[row] = alpha, v[rows + row] = N, v[2 * rows + row] = delta, v[3 * rows + row] = sigma;
    v[4 * rows + row] = noncentralUpper(L, fc, df, dfN, lambda);
    // Without the adjusted option the table was allocated with five columns, so writing the next
    // three would run past its end.
    if (!(p->options[3] & 1)) return;
    v[5 * rows + row] = v[6 * rows + row] = v[7 * rows + row] = miss;
    // The adjustment and the limits describe the effect estimated from the data, so rows for any
    // other delta keep missing values in these columns.
    if (delta != p->delta0 || numIsMissing(fc)) return;
    // Shrinks the noncentrality for the bias of the estimate. With lambda 10, dfe 20 and df 1 it
    // is 10 * 18 / 20 - 1 = 8; a negative result is taken as 0 in the next step.
    double adj = lambda * (p->dfe - 2) / p->dfe - df;
    v[5 * rows + row] = noncentralUpper(L, fc, df, dfN, adj > 0 ? adj : 0);
    // The limits are formed on the square root scale and squared back. With lambda 9, df 1 and a
    // critical value of 4, s is 3 and r is 2, so the noncentralities are 1 and 25. A lower end
    // below 0 is held at 0.
    double s = std::sqrt(lambda / df), r = std::sqrt(fc);
    double lo = s - r > 0 ? s - r : 0;
    v[6 * rows + row] = noncentralUpper(L, fc, df, dfN, df * lo * lo);
    v[7 * rows + row] = noncentralUpper(L, fc, df, dfN, df * (s + r) * (s + r));
}

// The loops over alpha, then sigma; inside each, the LSV rows over N, then
// per delta the LSN row and the power rows over N. 2 when Escape stopped them.
static int32_t powerLoops(PowerLoop &L) {
    FitPower *p = L.p;
    // One running row number per table. They match the sizes computed in fitPowerCompute only
    // while the loops there and here run over the same ranges.
    int32_t pr = 0, nr = 0, vr = 0;
    for (int32_t a = 0; a < L.n[fitPowerAlpha]; a++) {
        double alpha = rangeValue(p->ranges[fitPowerAlpha], L.n[fitPowerAlpha], a);
        for (int32_t s = 0; s < L.n[fitPowerSigma]; s++) {
            double sigma = rangeValue(p->ranges[fitPowerSigma], L.n[fitPowerSigma], s);
            if (hostEscPressed()) return 2;
            // A null table means it was not asked for, and its loop is skipped. LSV rows do not
            // depend on delta, so they stand outside the delta loop.
            for (int32_t k = 0; p->lsv && k < L.n[fitPowerN]; k++, vr++) {
                double N = rangeValue(p->ranges[fitPowerN], L.n[fitPowerN], k);
                double fc = criticalF(L, alpha, p->df, N - p->p), v = numMissingValue();
                // The smallest estimate that would be significant: the standard error rescaled to
                // this N and sigma, times the root of the critical F. With K 1.25, N 20, sigma 2
                // and fc 4 this is sqrt(0.25 * 4) = 1.
                if (!numIsMissing(fc) && N > 0 && !numIsMissing(p->K)) v = std::sqrt(p->K / N * sigma * sigma * fc);
                int32_t rows = p->lsvRows;
                p->lsv[vr] = alpha, p->lsv[rows + vr] = sigma, p->lsv[2 * rows + vr] = N, p->lsv[3 * rows + vr] = v;
            }
            for (int32_t d = 0; d < L.n[fitPowerDelta]; d++) {
                double delta = rangeValue(p->ranges[fitPowerDelta], L.n[fitPowerDelta], d);
                if (hostEscPressed()) return 2;
                if (p->lsn) {
                    // The F ratio that this delta and sigma would give at the fit's own N: with N
                    // 20, delta 0.5, sigma 1 and df 1 it is 5. The solver then looks for the N at
                    // which such an effect just becomes significant.
                    double F = p->N * delta * delta / (sigma * sigma) / p->df, lsn;
                    if (!(sigma > 0) || probPowerSolve(1 - alpha, F, p->N, p->p, p->df, &lsn) != 0) {
                        lsn = numMissingValue();
                        L.failed = true;
                    }
                    int32_t rows = p->lsnRows;
                    p->lsn[nr] = alpha, p->lsn[rows + nr] = sigma, p->lsn[2 * rows + nr] = delta, p->lsn[3 * rows + nr] = lsn;
                    nr++;
                }
                // N varies fastest, so the rows of one alpha, sigma and delta lie together;
                // fitPowerPlot draws each such run as a curve straight from the table.
                for (int32_t k = 0; p->power && k < L.n[fitPowerN]; k++) {
                    double N = rangeValue(p->ranges[fitPowerN], L.n[fitPowerN], k);
                    powerRow(L, pr++, alpha, sigma, delta, N);
                }
            }
        }
    }
    return 0;
}

// The argument at is the column's place in the table, which differs from its place in the report.
static DspNode *column(int32_t rows, const double *v, int32_t at, int16_t width, int16_t decimals, int16_t label,
                       uint16_t help = 0) {
    return dspNewNumvLeaf(rows, v + (size_t)at * rows, width, decimals, dspStrListItem(slsLabels, label), help);
}

// "Alpha=0.05," and the like: the value in width 6, best format, trimmed.
static void appendValue(unsigned char *label, const unsigned char *name, double v) {
    Str255 num;
    numFormatDouble(num, v, 6, 99);
    int32_t lead = 0;
    while (lead < num[0] && num[1 + lead] == ' ') lead++;
    Str255 t;
    t[0] = (unsigned char)(num[0] - lead);
    for (int32_t k = 0; k < t[0]; k++) t[1 + k] = num[1 + lead + k];
    pstrAppendMax(label, name, name[0], 255);
    pstrAppendMax(label, t, t[0], 255);
    pstrAppendMax(label, PSTR(","), 1, 255);
}

// Drops the last character and cuts to 63, which fits the 64 byte label slots. "Alpha=0.05," goes
// from 11 characters to 10; an empty string stays empty.
static void dropComma(const unsigned char *from, unsigned char *to) {
    int32_t n = from[0] > 0 ? from[0] - 1 : 0;
    if (n > 63) n = 63;
    to[0] = (unsigned char)n;
    for (int32_t i = 0; i < n; i++) to[1 + i] = from[1 + i];
}

int32_t fitPowerPlot(FitPower *p) {
    // Needs a finished power table, and a record that already has curves is refused, so the plot
    // is not added twice.
    if (!p || !p->power || p->powerRows <= 0 || p->curveCount > 0) return 2;
    int32_t nA = fitPowerRangeCount(p->ranges[fitPowerAlpha]), nS = fitPowerRangeCount(p->ranges[fitPowerSigma]);
    int32_t nD = fitPowerRangeCount(p->ranges[fitPowerDelta]), nN = fitPowerRangeCount(p->ranges[fitPowerN]);
    int32_t nc = nA * nS * nD, rows = p->powerRows;
    // The counts are taken again from the ranges and must account for every row, since the curves
    // below are cut from the table by these counts.
    if (nc <= 0 || nN <= 0 || nc * nN != rows) return 2;
    p->powerAxis = (AxisRecord *)MEMNewClear((int32_t)sizeof(AxisRecord), PSTR("powAxis"));
    p->nAxis = (AxisRecord *)MEMNewClear((int32_t)sizeof(AxisRecord), PSTR("nAxis"));
    p->curveLabels = (unsigned char *)MEMNewClear(64 * nc, PSTR("curveLab"));
    p->labelXY = MEMNewDoublesMissing(2 * nc, PSTR("xyz.x"));
    p->labelText = (const unsigned char **)MEMNewClear((int32_t)sizeof(unsigned char *) * nc, PSTR("xyzz"));
    if (!p->powerAxis || !p->nAxis || !p->curveLabels || !p->labelXY || !p->labelText) {
        plotFree(p);
        return 1;
    }
    p->curveCount = nc;
    AxisRecord *pa = axisInit(p->powerAxis), *na = axisInit(p->nAxis);
    // Power is a probability, so its axis is fixed at 0 to 1 in five steps of 0.2; only the N axis
    // is scaled to the data.
    pa->orig = 0, pa->width = 1, pa->major = 0.2, pa->tick = 0.2, pa->nbin = 5;
    // The N values repeat in every curve, so the first curve's ends give the range for all of
    // them.
    double firstN = p->power[rows], lastN = p->power[rows + nN - 1];
    axisNiceScale(10000, firstN, lastN, na);
    na->dlgFlags |= 2;

    DspNode *frame = dspNewGFrame(Point{118, 198}, 3905, nullptr, nullptr);
    DspNode *nLeaf = dspNewAxisLeaf(na, Point{198, 30}, 'h', 't');
    DspNode *pLeaf = dspNewAxisLeaf(pa, Point{118, 30}, 'v', 'r');
    if (!frame || !nLeaf || !pLeaf) {
        dspDispose(frame), dspDispose(nLeaf), dspDispose(pLeaf);
        plotFree(p);
        return 1;
    }
    // One curve per alpha, sigma and delta in the tables' order; a part with
    // one value stands once under the plot.
    Str255 shared;
    shared[0] = 0;
    int32_t k = 0;
    for (int32_t a = 0; a < nA; a++)
        for (int32_t s = 0; s < nS; s++)
            for (int32_t d = 0; d < nD; d++, k++) {
                // Curve k starts at row k * nN; with 5 values of N, curve 2 covers rows 10 to 14.
                int32_t row = k * nN;
                Str255 own;
                own[0] = 0;
                // The blocks are the table columns of alpha, sigma and delta, in the order of the
                // names below.
                const int32_t counts[3] = {nA, nS, nD}, blocks[3] = {0, 3, 2};
                const unsigned char *names[3] = {PSTR("Alpha="), PSTR("Sigma="), PSTR("Delta=")};
                // A part with several values goes into each curve's own label; one with a single
                // value is written to the shared text, and only at the first curve so that it does
                // not repeat.
                for (int32_t i = 0; i < 3; i++)
                    if (counts[i] > 1 || k == 0)
                        appendValue(counts[i] > 1 ? own : shared, names[i], p->power[blocks[i] * rows + row]);
                unsigned char *label = p->curveLabels + 64 * k;
                if (nA > 1 || nS > 1 || nD > 1) dropComma(own, label);
                p->labelText[k] = label;
                // The label sits at the curve's first point, moved one unit of N to the right.
                p->labelXY[k] = p->power[rows + row] + 1, p->labelXY[nc + k] = p->power[4 * rows + row];
                // The two parts cycle through 7 and 12 values, so a style comes back only after 84
                // curves; curve 0 gets 1024 + 3.
                uint32_t style = (uint32_t)(((k + 1) % 7) * 1024 + (k % 12) + 3);
                dspAppendChild(frame, dspNewLineLeaf(nN, p->power + rows + row, p->power + 4 * rows + row, na, pa, style));
            }
    dropComma(shared, p->sharedLabel);
    if (nc > 1) {
        // The drawing node is given the address of this label set, so the set lives in the record
        // and not on the stack. A single curve needs no label, as its values all stand under the
        // plot.
        p->labels = FitLabelSet{-nc, p->labelXY, p->labelXY + nc, nullptr, p->labelText, na, pa};
        dspAppendChild(frame, dspNewThing((intptr_t)&p->labels, 0, fitContourLabelsDraw, nullptr));
    }
    dspFrameLinkWidth(frame, nLeaf);
    dspFrameLinkHeight(pLeaf, frame);
    dspAxisLeafAttach(nLeaf, frame, intptr_t(nLeaf), dspFrameAxisChanged, 1);
    dspAxisLeafAttach(pLeaf, frame, intptr_t(pLeaf), dspFrameAxisChanged, 1);
    DspNode *below = dspNewVListAligned('C', dspNewBorderRect(0, 0, 0, 0, 31, frame), nLeaf);
    dspAppendChild(below, dspNewStrLeaf(dspStrListItem(slsLabels, slsTxtNumber)));
    dspAppendChild(below, dspNewStrLeaf(p->title));
    if (p->sharedLabel[0]) dspAppendChild(below, dspNewStrLeaf(p->sharedLabel));
    DspNode *left = dspNewHListAligned('M', dspNewVStrLeaf(dspStrListItem(slsLabels, slsTxtPower)), pLeaf);
    DspNode *pic = dspNewPicSet(dspNewBorderRect(5, 6, 7, 5, 143, dspNewHList(left, below)));
    if (!pic) return 1;
    dspAppendChild(p->resultsList, dspNewReveal(1, 3905, dspNewStrLeaf(dspStrListItem(slsLabels, slsTxtPowerPlot)), pic));
    return 0;
}

static int32_t plotPopup(uintptr_t ref, uintptr_t, int16_t item, int16_t, int16_t, int32_t) {
    FitPower *p = (FitPower *)ref;
    if (item != 1 || !p) return 1;
    // The pop-up goes from the report; its own click is still running, so
    // the record keeps the leaf until it is freed.
    if (p->plotPopup && !p->popupUnlinked && p->powerBody) {
        dspUnlinkChild(p->powerBody, p->plotPopup);
        p->popupUnlinked = 1;
    }
    int32_t r = fitPowerPlot(p);
    if (r == 1) alertNoMemory();
    docRelayout(p->report, docRoot(p->report));
    docInval(p->report);
    return 1;
}

// Builds an outline for each table that exists and then puts the results in place of the panel.
// The cleared panel pointer marks the record as finished, and fitPowerCompute refuses it from then
// on.
static void powerResults(FitPower *p) {
    DspNode *list = dspNewVList(dspNewHList(dspNewStrLeaf(dspStrListItem(slsLabels, slsTxtTest)), dspNewStrLeafTitle(p->title)), nullptr);
    if (p->power) {
        int32_t n = p->powerRows;
        // The report shows alpha, sigma, delta, N and power, which are table columns 0, 3, 2, 1
        // and 4.
        DspNode *tab = dspNewHTab(column(n, p->power, 0, 6, 4, slsTxtAlpha), column(n, p->power, 3, 8, 99, slsTxtSigma));
        dspAppendChild(tab, column(n, p->power, 2, 8, 99, slsTxtDelta));
        dspAppendChild(tab, column(n, p->power, 1, 6, 99, slsTxtNumber));
        dspAppendChild(tab, column(n, p->power, 4, 6, 4, slsTxtPower));
        // Depends on the labels for adjusted, lower and upper following one another, in the order
        // of table columns 5 to 7.
        if (p->options[3] & 1)
            for (int32_t k = 0; k < 3; k++) dspAppendChild(tab, column(n, p->power, 5 + k, 6, 4, slsTxtAdjPower + k, 3904));
        // Unlike the panel's buttons, the pop-up carries the record's address, so the record must
        // outlive this leaf.
        p->plotPopup = dspNewPopupLeafStd(slsPowerPlotMenu, nullptr, (uintptr_t)p, 0, plotPopup);
        p->powerBody = dspNewVList(tab, p->plotPopup);
        p->powerOutline = dspNewReveal(1, 3903, dspNewStrLeaf(dspStrListItem(slsLabels, slsTxtPower)), p->powerBody);
        dspAppendChild(list, p->powerOutline);
    }
    if (p->lsn) {
        int32_t n = p->lsnRows;
        DspNode *tab = dspNewHTab(column(n, p->lsn, 0, 6, 4, slsTxtAlpha), column(n, p->lsn, 1, 8, 99, slsTxtSigma));
        dspAppendChild(tab, column(n, p->lsn, 2, 8, 99, slsTxtDelta));
        dspAppendChild(tab, column(n, p->lsn, 3, 8, 99, slsTxtLsn));
        dspAppendChild(list, dspNewReveal(1, 3901, dspNewStrLeaf(dspStrListItem(slsLabels, slsTxtLsnTitle)), tab));
    }
    if (p->lsv) {
        int32_t n = p->lsvRows;
        DspNode *tab = dspNewHTab(column(n, p->lsv, 0, 6, 4, slsTxtAlpha), column(n, p->lsv, 1, 8, 99, slsTxtSigma));
        dspAppendChild(tab, column(n, p->lsv, 2, 8, 99, slsTxtNumber));
        dspAppendChild(tab, column(n, p->lsv, 3, 8, 99, slsTxtLsv));
        dspAppendChild(list, dspNewReveal(1, 3902, dspNewStrLeaf(dspStrListItem(slsLabels, slsTxtLsvTitle)), tab));
    }
    p->resultsList = list;
    p->results = dspNewReveal(1, 3900, dspNewStrLeaf(dspStrListItem(slsLabels, slsTxtPowerDetails)), list);
    dspRemoveChild(p->parent, p->panel);
    p->panel = nullptr;
    dspAppendChild(p->parent, p->results);
}

static void relayout(FitPower *p) {
    docRelayout(p->report, docRoot(p->report));
    docInval(p->report);
}

int32_t fitPowerCompute(FitPower *p, int32_t button) {
    if (!p || !p->panel) return 2;
    if (button == 3) {
        hostShowHelpTopic(3910);
        return 0;
    }
    // Cancel takes the panel away and forgets its id, but the record stays on the cleanup list and
    // is freed with it.
    if (button == 2) {
        dspRemoveChild(p->parent, p->panel);
        p->panel = nullptr;
        slsPanelForget(p);
        relayout(p);
        return 0;
    }
    if (button != 1) return 2;
    utilWatchCursor();
    sbSetText(PSTR("Power"));
    // The adjusted power and its limits are columns of the power table, so asking for them asks
    // for power too.
    if (p->options[3] & 1) p->options[0] |= 1;
    PowerLoop L{p, {}, false};
    bool tooMany = false;
    for (int32_t i = 0; i < 4; i++) {
        double *r = p->ranges[i];
        L.n[i] = fitPowerRangeCount(r);
        if (L.n[i] == 0 && !numIsMissing(r[0])) tooMany = true;
    }
    int32_t nA = L.n[fitPowerAlpha], nS = L.n[fitPowerSigma], nD = L.n[fitPowerDelta], nN = L.n[fitPowerN];
    powerTablesFree(p);
    // A table depends only on its own factors. Counts of 2 alphas, 1 sigma, 3 deltas and 5 Ns give
    // 30 power, 6 LSN and 10 LSV rows; with N missing, LSN alone can still be computed.
    int32_t want[3] = {nA * nS * nD * nN, nA * nS * nD, nA * nS * nN};
    bool any = false;
    for (int32_t t = 0; t < 3; t++) {
        if (!(p->options[t] & 1)) continue;
        any = true;
        // Refusing here leaves the panel up and the record alive, so the ranges can be corrected
        // and Done clicked again.
        if (want[t] == 0) {
            // A range of more than 500 values is not a missing one: say which it is.
            alertNoteText(tooMany ? PSTR("A range has more than 500 values.") : PSTR("One of the values is all missing."),
                          nullptr, nullptr, nullptr);
            sbSetText(PSTR(""));
            utilArrowCursor();
            return 2;
        }
    }
    if (!any) {
        sbSetText(PSTR(""));
        utilArrowCursor();
        return 2;
    }
    if (p->options[0] & 1) {
        p->powerRows = want[0];
        p->power = MEMNewDoublesMissing(want[0] * ((p->options[3] & 1) ? 8 : 5), PSTR("Power"));
    }
    if (p->options[1] & 1) p->lsnRows = want[1], p->lsn = MEMNewDoublesMissing(want[1] * 4, PSTR("LSN"));
    if (p->options[2] & 1) p->lsvRows = want[2], p->lsv = MEMNewDoublesMissing(want[2] * 4, PSTR("LSV"));
    // Must be settled before powerLoops runs, because the loops take a null table as one not
    // wanted and would skip it silently.
    bool memory = ((p->options[0] & 1) && !p->power) || ((p->options[1] & 1) && !p->lsn) || ((p->options[2] & 1) && !p->lsv);
    int32_t result = memory ? 1 : powerLoops(L);
    sbSetText(PSTR(""));
    utilArrowCursor();
    if (result) {
        // Aborted: the panel goes, and the record with it.
        DocRecord *report = p->report;
        dspRemoveChild(p->parent, p->panel);
        p->panel = nullptr;
        unlinkRecord(p->owner, &p->link);
        powerFree(&p->link);
        docRelayout(report, docRoot(report));
        docInval(report);
        // The record is freed by now, and 2 here means Escape, while the refusals above return 2
        // with the record intact. A caller cannot tell them apart and must not use the record
        // after a nonzero result.
        return result;
    }
    powerResults(p);
    // Only the id is given up; the record and its tables stay, since the pop-up still refers to
    // them.
    slsPanelForget(p);
    relayout(p);
    if (L.failed) alertNoteText(PSTR("Some Probability Calculations Signaled Errors"), nullptr, nullptr, nullptr);
    return 0;
}

// ---- power columns of the parameter estimates --------------------------------------

struct FitPowerCols {
    UtilCleanup link;
    // One value per parameter in each, missing where it could not be computed.
    double *lsv, *lsn, *pow05;
};

static void powerColumnsFree(UtilCleanup *rec) {
    FitPowerCols *c = (FitPowerCols *)rec;
    MEMFree(&c->lsv), MEMFree(&c->lsn), MEMFree(&c->pow05);
    MEMFreePtr(rec);
}

int32_t fitPowerColumns(FitReport *report) {
    FitRecord *fit = (FitRecord *)report->personality;
    if (!fit) return 2;
    FitSummary *s = &fit->summary;
    // A fit that already has this record is left alone, so its table does not get the columns a
    // second time.
    if (utilCleanupFind(s->cleanup, kPowerColsKey)) return 0;
    int32_t n = fit->nx;
    FitPowerCols *c = (FitPowerCols *)utilCleanupAdd((int32_t)sizeof(FitPowerCols), kPowerColsKey, &s->cleanup, powerColumnsFree);
    if (!c) return 1;
    c->lsv = MEMNewDoublesMissing(n, PSTR("lsv"));
    c->lsn = MEMNewDoublesMissing(n, PSTR("lsn"));
    c->pow05 = MEMNewDoublesMissing(n, PSTR("pow05"));
    if (!c->lsv || !c->lsn || !c->pow05) return 1;
    sbSetText(PSTR("Power"));
    double dfe = s->dfError, N = fit->nRows, tc = fit->tCrit;
    for (int32_t i = 0; i < n; i++) {
        if (numIsMissing(s->se[i]) || numIsMissing(s->tRatio[i]) || numIsMissing(tc)) continue;
        // The same quantity as LSV in powerLoops, reached directly: the estimate that would just
        // meet the critical t.
        c->lsv[i] = s->se[i] * tc;
        // With one numerator degree of freedom F is the square of t, and for the same reason tc *
        // tc serves as the critical F below.
        double F = s->tRatio[i] * s->tRatio[i], r;
        // N - dfe is the number of parameters. When the solver fails, the entry just stays missing
        // and no alert is shown.
        if (probPowerSolve(0.95, F, N, N - dfe, 1, &r) == 0) c->lsn[i] = r;
        if (dfe > 0) {
            // The adjustment of powerRow with one degree of freedom: t 3 and dfe 20 give 9 * 18 /
            // 20 - 1 = 7.1.
            double lambda = F * (dfe - 2) / dfe - 1, P;
            if (probFNc(tc * tc, 1, dfe, lambda > 0 ? lambda : 0, &P) == 0) c->pow05[i] = 1 - P;
        }
    }
    if (s->estimatesTable) {
        DspNode *cols[3] = {dspNewNumvLeaf(n, c->lsv, 8, 99, dspStrListItem(slsLabels, slsTxtLsv), 3902),
                            dspNewNumvLeaf(n, c->lsn, 8, 99, dspStrListItem(slsLabels, slsTxtLsn), 3901),
                            dspNewNumvLeaf(n, c->pow05, 6, 4, dspStrListItem(slsLabels, slsTxtAdjPower), 3900)};
        for (DspNode *col : cols) dspAppendChild(s->estimatesTable, dspNewIfNode(&report->optionStates[1 + 10], col));
        if (s->estimatesOutline) dspRevealSetOpenAll(s->estimatesOutline, 1);
        docRelayout(&report->doc, report->root);
    }
    sbSetText(PSTR(""));
    return 0;
}
