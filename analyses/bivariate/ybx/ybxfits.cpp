// The smoothing spline, density ellipse and paired t test of a bivariate
// pair, each with its curve or lines in the scatterplot, legend entry and
// report outline.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "analyses/bivariate/ybx/ybx.h"
#include "display/dsplist.h"
#include "display/dspnode.h"
#include "display/dspoutline.h"
#include "display/dsptext.h"
#include "display/plotleaf.h"
#include "display/popleaf.h"
#include "foundation/alerts.h"
#include "foundation/launchdlg.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "numeric/distcentral.h"
#include "numeric/moments.h"
#include "numeric/spline.h"
#include "table/rowstate.h"
#include "kit/quickdraw.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/svdview.h"

// Fits a smoothing spline, a density ellipse or a paired t test to the rows of one pair and adds
// the result to the plot, the legend and the page. Each fit allocates a cleared record, links it
// to the pair, titles it, selects usable rows, computes, and then builds display nodes that point
// at the record's own states and styles. The record must therefore outlive its nodes. The ask
// functions turn a menu item into the parameter beforehand, and ybxFitsFreeStorage later releases
// the arrays a spline holds.
static const unsigned char *label(int32_t k) { return dspStrListItem(16, k); }

// Puts the fit at the head of the pair's list, newest first. Callers link straight after
// allocating, so a fit that stops early can still be reached from the pair.
static void link(PairII *p, FitCurve *f, int32_t kind) {
    f->next = p->fits;
    p->fits = f;
    f->kind = kind;
}

// Colours run from 3 to 14 and then repeat: a counter of 13 gives 13 % 12 + 3 = 4. The counter
// moves on with each call.
static void takeColour(PairII *p, FitCurve *f, uint32_t mainBits) {
    uint32_t colour = uint32_t(p->fitCounter++ % 12 + 3);
    f->style = colour | mainBits;
    f->style2 = colour | 0x100;
}

// Strips the blanks the number format may pad with. The strings carry their length in byte 0, so a
// six-character "  0.95" has a = 3 and b = 6 and is appended with length 4; an all-blank number
// appends nothing.
static void appendTrimmed(unsigned char *title, double v, int32_t width, int32_t code, int32_t cap) {
    unsigned char num[64] = {0};
    numFormatDouble(num, v, width, code);
    int32_t a = 1, b = num[0];
    while (a <= b && num[a] == ' ') a++;
    while (b >= a && num[b] == ' ') b--;
    unsigned char t[64];
    t[0] = uint8_t(b >= a ? b - a + 1 : 0);
    if (t[0]) std::memcpy(t + 1, num + a, t[0]);
    pstrAppendMax(title, t, 63, cap);
}

// The pair's row states with every row of another group excluded; the caller frees them.
static uint16_t *groupCodes(YbyXReport *r, PairII *p) {
    // Works on a copy because the group's exclusions must not reach the report's own row states.
    // At least one element is requested, so a pair without rows still gets a pointer, and null is
    // left to mean failure.
    int32_t n = p->rowCount;
    uint16_t *codes = static_cast<uint16_t *>(MEMNewClear(std::max<int32_t>(n, 1) * int32_t(sizeof(uint16_t)), PSTR("codes")));
    if (!codes) return nullptr;
    const uint16_t *states = ybxRowStates(r);
    if (!states) {
        MEMFree(&codes);
        return nullptr;
    }
    for (int32_t i = 0; i < n; i++) {
        codes[i] = states[i];
        if (p->group.table && p->group.rowLevel && p->group.rowLevel[i] != p->currentGroup) codes[i] |= rsExcluded;
    }
    return codes;
}

// ---- smoothing spline --------------------------------------------------------------

int32_t ybxAskSplineLambda(int16_t item, double *out) {
    // Items 1 to 9 pick a fixed value and any other item asks for one. Returns 2 when the answer
    // is missing or not above zero; out has been written by then, so callers must look at the
    // result first.
    static const double lambdas[9] = {1000000, 100000, 10000, 1000, 100, 10, 1, 0.1, 0.01};
    if (item >= 1 && item <= 9) *out = lambdas[item - 1];
    else *out = dlgAskNumber(label(61), PSTR(""));
    return numIsMissing(*out) || !(*out > 0) ? 2 : 0;
}

// Completes the pieces a + b*t + c*t^2 + d*t^3, t measured from the knot on the left, from the
// values a and the half second derivatives c. With h = 2, a going from 1 to 9 and c from 0 to 3, d
// is 0.5 and b is 4 - 0 - 2 = 2, and the piece ends at 1 + 4 + 4 = 9. The knots must be strictly
// increasing, because h is a divisor.
void fitCurveSplineCoefs(const double *x, int32_t n, const double *a, const double *c, double *b, double *d) {
    for (int32_t k = 0; k + 1 < n; k++) {
        double h = x[k + 1] - x[k];
        d[k] = (c[k + 1] - c[k]) * 0.333333333333 / h;
        b[k] = (a[k + 1] - a[k]) / h - c[k] * h - d[k] * h * h;
    }
    // The last knot starts no piece: its slope is the end slope of the piece before, no cubic term.
    if (n >= 2) {
        double h = x[n - 1] - x[n - 2];
        b[n - 1] = b[n - 2] + 2 * c[n - 2] * h + 3 * d[n - 2] * h * h;
        d[n - 1] = 0;
    } else if (n == 1) b[0] = d[0] = 0;
}

// ref1 is the fit given to the popup leaf when the outline was built. A table that could not be
// made is reported to the user here.
static int32_t splinePopupProc(uintptr_t ref1, uintptr_t, int16_t item, int16_t, int16_t, int32_t) {
    if (fitCurveSplinePopup(reinterpret_cast<FitCurveSpline *>(ref1), nullptr, item)) alertMessageIndex(1);
    return 0;
}

// Returns 0 when drawn, 2 for an unusable lambda, 1 when memory fails and -2 when fewer than two
// knots remain; without row states the answer is that of ybxNoStates. The lambda is tested before
// anything is allocated or linked.
int32_t fitCurveSpline(YbyXReport *r, PairII *p, double lambda, const unsigned char *suffix) {
    if (numIsMissing(lambda) || !(lambda > 0)) return 2;
    FitCurveSpline *f =
        static_cast<FitCurveSpline *>(MEMNewClear(int32_t(sizeof(FitCurveSpline)), PSTR("fitCurveSpline")));
    if (!f) return 1;
    link(p, &f->head, 4);
    f->lambda = lambda;
    unsigned char *t = f->head.title;
    t[0] = 0;
    pstrAppendMax(t, label(60), 71, 71);
    appendTrimmed(t, lambda, 9, 99, 71);
    pstrAppendMax(t, suffix, 64, 71);
    const uint16_t *states = ybxRowStates(r);
    if (!states) return ybxNoStates(r);
    // The pair points into the report's column array, so the pointer difference is the column's
    // index in values.
    const double *xv = r->values[p->head.x - r->columns], *yv = r->values[p->head.y - r->columns];
    std::vector<int32_t> rows;
    for (int32_t i = 0; i < p->rowCount; i++) {
        if (states && (states[i] & rsExcluded)) continue;
        if (p->group.table && p->group.rowLevel && p->group.rowLevel[i] != p->currentGroup) continue;
        if (numIsMissing(xv[i]) || numIsMissing(yv[i])) continue;
        rows.push_back(i);
    }
    if (rows.empty()) return -2;
    // Both the range and the runs below rely on this order; the stable sort keeps rows with equal
    // X in table order.
    std::stable_sort(rows.begin(), rows.end(), [&](int32_t a, int32_t b) { return xv[a] < xv[b]; });
    // Knots: runs of rows whose X lies within a ten-thousandth of the range of the run's first X.
    double tol = (xv[rows.back()] - xv[rows.front()]) / 10000;
    // Distance is taken from the run's first X, so runs cannot creep. Over a range of 100 the
    // tolerance is 0.01: after 5.000, 5.006 joins the knot and 5.012 starts another. If every X is
    // equal the tolerance is 0, and the test for inequality is what keeps them in one run.
    std::vector<int32_t> start;  // index into rows where each knot begins
    for (size_t i = 0; i < rows.size(); i++)
        if (start.empty() || (!(xv[rows[i]] - xv[rows[size_t(start.back())]] < tol) &&
                                  xv[rows[i]] != xv[rows[size_t(start.back())]]))
            start.push_back(int32_t(i));
    // Knots without weight carry no mean: they join the knot before (or the first knot after).
    std::vector<double> W, ybar;
    std::vector<int32_t> kept;
    for (size_t k = 0; k < start.size(); k++) {
        size_t end = k + 1 < start.size() ? size_t(start[k + 1]) : rows.size();
        double sw = 0, swy = 0;
        for (size_t i = size_t(start[k]); i < end; i++) {
            int32_t row = rows[i];
            // Missing weight columns count as 1, and so do missing frequencies. A row with a
            // missing weight adds nothing to the mean but stays in rows, so it still gets a
            // predicted value and enters the error.
            double w = r->weights ? r->weights[row] : 1.0;
            if (numIsMissing(w)) continue;
            double wf = w * (r->freqs ? r->freqs[row] : 1);
            sw += wf, swy += wf * yv[row];
        }
        // Only the first knot can be kept with zero weight. The next run that has weight then
        // fills in its weight and mean while the knot keeps its own start, and so its X. Later
        // weightless runs are skipped, which leaves their rows to the knot before.
        if (!(sw > 0)) {
            if (!kept.empty()) continue;
        } else if (!kept.empty() && !(W.back() > 0)) {
            W.back() = sw, ybar.back() = swy / sw;
            continue;
        }
        kept.push_back(start[k]);
        W.push_back(sw);
        ybar.push_back(sw > 0 ? swy / sw : 0);
    }
    int32_t n = int32_t(kept.size());
    // A curve needs two knots. Having two also means the first has received weight, so the
    // reciprocals taken below are finite.
    if (n < 2 || !(W.back() > 0)) return -2;
    f->knotCount = n;
    f->coefs = MEMNewDoubles(5 * n, PSTR("Spline"));
    double *work = MEMNewDoubles(10 * n + 205, PSTR("work"));
    std::vector<double> vf(size_t(n), 0.0);
    if (!f->coefs || !work) {
        MEMFree(&work);
        return 1;
    }
    // The five blocks of n lie in the order X, a, b, c, d; fitCurveSplineTable reads them by that
    // order.
    double *kx = f->coefs, *a = kx + n, *b = a + n, *c = b + n, *d = c + n;
    // Each knot stands at the X of its first row, and the smoother gets the reciprocal of its
    // summed weight.
    for (int32_t k = 0; k < n; k++) kx[k] = xv[rows[size_t(kept[size_t(k)])]], vf[size_t(k)] = 1 / W[size_t(k)];
    const double *xy[2] = {kx, ybar.data()};
    // The smoother works with the reciprocal of lambda and supplies a and c; b and d follow from
    // them.
    vecSmoothingSpline(xy, n, 1 / lambda, vf.data(), a, c, work);
    fitCurveSplineCoefs(kx, n, a, c, b, d);
    // Predicted values and the fit's error, over every row collected, unweighted.
    sbSetText(PSTR("Spline SSE"));
    f->pred = MEMNewDoubles(std::max<int32_t>(p->rowCount, 1), PSTR("SplinePred"));
    if (!f->pred) {
        MEMFree(&work);
        return 1;
    }
    // Rows left out of the fit keep a missing prediction.
    for (int32_t i = 0; i < p->rowCount; i++) f->pred[i] = numMissingValue();
    double sse = 0, sy = 0;
    // Rows are predicted by the value at their knot, not by the curve at their own X. Running up
    // to the next kept start takes in the rows of skipped runs.
    for (int32_t k = 0, at = 0; k < n; k++) {
        size_t end = k + 1 < n ? size_t(kept[size_t(k + 1)]) : rows.size();
        for (size_t i = size_t(at); i < end; i++) {
            int32_t row = rows[i];
            f->pred[row] = a[k];
            double e = yv[row] - a[k];
            sse += e * e, sy += yv[row];
        }
        at = int32_t(end);
    }
    // The total about the mean, found first.
    double m = double(rows.size()), ybarAll = sy / m, total = 0, sd = 0;
    for (int32_t row : rows) {
        double d = yv[row] - ybarAll;
        sd += d, total += d * d;
    }
    // In exact arithmetic sd is zero; taking off its square over m removes most of the error left
    // by rounding the mean.
    total -= sd * sd / m;
    f->sse = sse;
    // With sse 20 and total 80 this is 0.75. If all Y are equal there is nothing to explain and
    // the result is missing.
    f->rsquare = total > 0 ? 1 - sse / total : numMissingValue();
    // The curve: the knots and at most 50 even steps across the range between them.
    sbSetText(PSTR("Spline Plot A"));
    int32_t cap = std::min<int32_t>((10 * n + 205) / 2 - 2, 32767);
    // Steps are counted anew from each knot. With a step of 2, knots at 0 and 5 give points at 0,
    // 2 and 4, then the knot at 5; the strict comparison keeps a knot from being added twice.
    double step = (kx[n - 1] - kx[0]) / std::min<int32_t>(cap, ybxCurvePoints);
    std::vector<double> px, py;
    for (int32_t k = 0; k + 1 < n && int32_t(px.size()) < cap; k++) {
        px.push_back(kx[k]), py.push_back(a[k]);
        for (int32_t j = 1; int32_t(px.size()) < cap; j++) {
            double tt = j * step;
            if (!(kx[k] + tt < kx[k + 1])) break;
            px.push_back(kx[k] + tt), py.push_back(((d[k] * tt + c[k]) * tt + b[k]) * tt + a[k]);
        }
    }
    if (int32_t(px.size()) < cap) px.push_back(kx[n - 1]), py.push_back(a[n - 1]);
    MEMFree(&work);
    sbSetText(PSTR("Spline Plot B"));
    // From here the points belong to the record, and ybxFitsFreeStorage releases them.
    f->plotCount = int32_t(px.size());
    f->plotX = MEMNewDoubles(f->plotCount, PSTR("xpCurv"));
    f->plotY = MEMNewDoubles(f->plotCount, PSTR("xpCurv"));
    if (!f->plotX || !f->plotY) return 1;
    std::memcpy(f->plotX, px.data(), sizeof(double) * px.size());
    std::memcpy(f->plotY, py.data(), sizeof(double) * py.size());
    // Taken only after the last step that can fail, so an abandoned spline uses up no colour.
    takeColour(p, &f->head, 0x8000);
    f->curve = dspNewIfNode(&f->head.states[1], dspNewLineLeafLinked(f->plotCount, f->plotX, f->plotY, &p->head.x->axis,
                                                                     &p->head.y->axis, &f->head.style));
    dspAppendChild(p->frame, f->curve);
    // The count is given because the bytes include zeros, at which a string copy would stop.
    std::memcpy(f->head.states, "\x09\x01\x04\x04\x02\x0a\x00\x00\x04\x0a", 10);
    f->head.legend = ybxLegendEntry(p, &f->head);
    dspAppendChild(p->legend, f->head.legend);
    f->stats[0] = f->rsquare, f->stats[1] = f->sse;
    // Static storage keeps the array valid after the return, and each spline fills it with the
    // same two labels.
    static const unsigned char *names[2];
    names[0] = label(58), names[1] = label(59);
    DspNode *tab = dspNewHTab(dspNewStvLeaf(2, names, PSTR(""), 0), dspNewNumvLeaf(2, f->stats, 8, 99, PSTR(""), 0));
    DspNode *menu = dspNewPopupLeaf(7097, nullptr, uintptr_t(f), 0, splinePopupProc, nullptr);
    f->head.outline = dspNewReveal(0, 2130, dspNewStrLeafTitle(f->head.title), dspNewVList(tab, menu));
    dspAppendChild(p->page, f->head.outline);
    docInval(&r->doc);
    return 0;
}

// One row per knot, one column per coefficient block. Returns null when the table or a column
// cannot be made, with a half-built table disposed of first.
SmdTable *fitCurveSplineTable(const FitCurveSpline *f) {
    int32_t n = f->knotCount;
    SmdTable *t = smdNew(5, n);
    if (!t) return nullptr;
    static const unsigned char *const names[5] = {PSTR("0"), PSTR("A"), PSTR("B"), PSTR("C"), PSTR("D")};
    SmdVar *cols[5];
    for (int32_t k = 0; k < 5; k++) {
        cols[k] = smdVarNew(t, names[k], 8, smdNumeric, 0, 0);
        if (!cols[k]) {
            smdDispose(t);
            return nullptr;
        }
        smdAddVar(t, cols[k], -1);
    }
    smdAppendRows(t, n);
    // Column k is block k of coefs: with four knots, row 3 of column 2 is element 2 * 4 + 3 = 11.
    for (int32_t k = 0; k < 5; k++)
        for (int32_t i = 0; i < n; i++) smdVarSetValue(t, cols[k], i, &f->coefs[k * n + i]);
    return t;
}

// Only item 1 does anything. Other items, or a fit that stopped before it had coefficients, return
// 0 as no error; 1 means the table could not be made.
int32_t fitCurveSplinePopup(FitCurveSpline *f, void *, int16_t item) {
    if (item != 1 || !f->coefs || f->knotCount < 1) return 0;
    SmdTable *t = fitCurveSplineTable(f);
    if (!t) return 1;
    GrafPtr saved;
    // Showing the table may change the current drawing port, so the one in use is put back
    // afterwards.
    GetPort(&saved);
    svdShowTable(t);
    SetPort(saved);
    return 0;
}

// ---- density ellipse --------------------------------------------------------------

int32_t ybxAskEllipseLevel(int16_t item, double *out) {
    static const double levels[4] = {0.99, 0.95, 0.90, 0.50};
    if (item >= 1 && item <= 4) *out = levels[item - 1];
    else *out = dlgAskNumber(label(62), PSTR(""));
    return numIsMissing(*out) || *out < 0 || *out > 1 ? 2 : 0;
}

// Returns 0 when the report is added, even if no contour could be drawn, 2 for a level outside 0
// to 1 and 1 when memory fails. Missing row states give the answer of ybxNoStates.
int32_t fitCurveEllipse(YbyXReport *r, PairII *p, double level, const unsigned char *suffix) {
    sbSetText(PSTR("Ellipsoid"));
    if (numIsMissing(level) || level < 0 || level > 1) return 2;
    FitCurveEllipse *f =
        static_cast<FitCurveEllipse *>(MEMNewClear(int32_t(sizeof(FitCurveEllipse)), PSTR("fitCurveEllipse")));
    if (!f) return 1;
    link(p, &f->head, 5);
    f->level = level;
    unsigned char *t = f->head.title;
    t[0] = 0;
    pstrAppendMax(t, label(63), 79, 79);
    unsigned char num[64] = {0};
    numFormatDouble(num, level, 5, 3);
    pstrAppendMax(t, num, 63, 79);
    pstrAppendMax(t, suffix, 64, 79);
    // The outline has its own title without the level, since its statistics do not depend on it.
    f->outlineTitle[0] = 0;
    pstrAppendMax(f->outlineTitle, PSTR("Bivariate "), 10, 79);
    pstrAppendMax(f->outlineTitle, suffix, 64, 79);
    uint16_t *codes = groupCodes(r, p);
    if (!codes) return ybxNoStates(r);
    const double *cols[2] = {r->values[p->head.x - r->columns], r->values[p->head.y - r->columns]};
    double corr[3], means[2], sds[2];
    int32_t count = 0, unused = 0;
    // corr is the packed triangle of the 2 by 2 matrix, so element 1 is the correlation between X
    // and Y. The codes confine the count and moments to the current group.
    int32_t rc = symCorrFromColumns(cols, 2, r->weights, r->freqs, codes, p->rowCount, corr, means, sds, &f->sumWgt,
                                    &count, &unused);
    MEMFree(&codes);
    if (rc == 1) return 1;
    // A result other than 0 or 1 does not stop the fit: the correlation becomes missing and the
    // outline is still built.
    double rho = rc == 0 && count >= 2 ? corr[1] : numMissingValue();
    f->count = count;
    f->stats[0] = means[0], f->stats[1] = means[1], f->stats[2] = sds[0], f->stats[3] = sds[1];
    f->stats[4] = rho;
    int32_t df = count - 2;
    double &prob = f->stats[5];
    // The probability function takes t squared. With 12 rows and a correlation of 0.6 that is 10 *
    // 0.36 / 0.64 = 5.625 on 10 degrees of freedom. A perfect correlation would divide by zero, so
    // it is given probability 0 directly.
    if (df <= 0 || numIsMissing(rho)) prob = numMissingValue();
    else if (rho * rho >= 1) prob = 0;
    else prob = probTTwoSided(df * rho * rho / (1 - rho * rho), df);
    f->stats[6] = f->sumWgt;
    // Without a correlation and both deviations there is no contour; the fit then takes no colour
    // and f->curve stays null.
    if (!numIsMissing(rho) && !numIsMissing(sds[0]) && !numIsMissing(sds[1])) {
        takeColour(p, &f->head, 0x8000);
        // The contour is worked out with the scale type, origin and width of both axes, so that it
        // can follow an axis that is not linear.
        const StatAxisSaved &ax = p->head.x->axisSaved, &ay = p->head.y->axisSaved;
        VecAxisScale xs{ax.scaleType, ax.orig, ax.width}, ys{ay.scaleType, ay.orig, ay.width};
        // A level of 1 has no finite contour; draw the largest one a double can tell from 1.
        double pl = level >= 1 ? 1 - 1e-15 : level;
        probDensityEllipsePoints(pl, means[0], sds[0], means[1], sds[1], rho, f->xs, f->ys, &xs, &ys);
        f->curve = dspNewIfNode(&f->head.states[1], dspNewLineFLeaf(41, f->xs, f->ys, &f->head.style));
        dspAppendChild(p->frame, f->curve);
    }
    std::memcpy(f->head.states, "\x09\x01\x04\x04\x02\x0a\x04\x04\x04\x0a", 10);
    f->head.legend = ybxLegendEntry(p, &f->head);
    dspAppendChild(p->legend, f->head.legend);
    f->names[0] = p->head.x->name, f->names[1] = p->head.y->name;
    // The columns are slices of stats: means at 0, deviations at 2, correlation at 4, its
    // probability at 5 and summed weight at 6. The names are kept in the record because they
    // differ from pair to pair.
    DspNode *tab = dspNewHTab(dspNewStvLeaf(2, f->names, label(64), 0), dspNewNumvLeaf(2, f->stats, 8, 99, label(65), 0));
    dspAppendChild(tab, dspNewNumvLeaf(2, f->stats + 2, 8, 99, label(66), 0));
    dspAppendChild(tab, dspNewNumvLeaf(1, f->stats + 4, 8, 99, label(67), 2141));
    dspAppendChild(tab, dspNewNumvLeaf(1, f->stats + 5, 8, 4, label(68), 2142));
    dspAppendChild(tab, dspNewNumvLeaf(1, f->stats + 6, 6, 0, label(69), 0));
    f->head.outline = dspNewReveal(0, 2140, dspNewStrLeafTitle(f->outlineTitle), tab);
    dspAppendChild(p->page, f->head.outline);
    docInval(&r->doc);
    return 0;
}

// ---- paired t test ----------------------------------------------------------------

int32_t fitCurveTTest(YbyXReport *r, PairII *p, const unsigned char *suffix) {
    FitCurveTTest *f = static_cast<FitCurveTTest *>(MEMNewClear(int32_t(sizeof(FitCurveTTest)), PSTR("fitCurveTTest")));
    if (!f) return 1;
    link(p, &f->head, 6);
    unsigned char *t = f->head.title;
    t[0] = 0;
    pstrAppendMax(t, label(16), 71, 71);
    pstrAppendMax(t, suffix, 64, 71);
    f->diffLabel[0] = 0;
    pstrAppendMax(f->diffLabel, p->head.x->name, 120, 255);
    pstrAppendMax(f->diffLabel, PSTR(" - "), 3, 255);
    pstrAppendMax(f->diffLabel, p->head.y->name, 120, 255);
    uint16_t *codes = groupCodes(r, p);
    double *diff = MEMNewDoubles(std::max<int32_t>(p->rowCount, 1), PSTR("xx"));
    if (!codes || !diff) {
        int32_t rc = codes ? 1 : ybxNoStates(r);
        MEMFree(&codes), MEMFree(&diff);
        return rc;
    }
    const double *xv = r->values[p->head.x - r->columns], *yv = r->values[p->head.y - r->columns];
    double lo = 0, hi = 0;
    bool any = false;
    // lo and hi span the X and Y values together, because both ends of the identity line use them.
    // A row with only one of the two present still widens the span, but its difference is missing.
    for (int32_t i = 0; i < p->rowCount; i++) {
        bool both = !numIsMissing(xv[i]) && !numIsMissing(yv[i]);
        diff[i] = both ? xv[i] - yv[i] : numMissingValue();
        for (double v : {xv[i], yv[i]}) {
            if (numIsMissing(v) || (codes[i] & rsExcluded)) continue;
            if (!any || v < lo) lo = v;
            if (!any || v > hi) hi = v;
            any = true;
        }
    }
    VecMoments m{};
    vecMoments(diff, nullptr, r->weights, r->freqs, codes, p->rowCount, &m);
    MEMFree(&codes), MEMFree(&diff);
    double miss = numMissingValue();
    double *s = f->stats;
    // Everything starts as missing, so a figure that cannot be computed below is not shown as
    // zero.
    for (double &v : f->stats) v = miss;
    for (double &v : f->probs) v = miss;
    if (m.count >= 1 && !numIsMissing(m.mean)) {
        s[0] = m.mean, s[1] = m.stdErr, s[3] = m.count - 1;
        f->limits[0] = m.upper95, f->limits[1] = m.lower95;
        int32_t df = int32_t(m.count - 1);
        // With one row or with identical differences there is no usable error, so t and the
        // probabilities stay missing while the mean is still reported.
        if (df > 0 && !numIsMissing(m.stdErr) && m.stdErr > 0) {
            s[2] = m.mean / m.stdErr;
            double pv = probTTwoSided(s[2] * s[2], df);
            f->probs[0] = pv;
            // The two-sided value is halved for the tail on the side of the mean. A positive mean
            // with pv 0.04 gives 0.02 here and 0.98 for the other tail; a negative mean swaps
            // them.
            f->probs[1] = m.mean > 0 ? pv / 2 : 1 - pv / 2;
            f->probs[2] = m.mean > 0 ? 1 - pv / 2 : pv / 2;
        }
    }
    uint32_t colour = uint32_t(p->fitCounter++ % 12 + 3);
    f->head.style = colour, f->head.style2 = colour + 256;
    f->identStyle = 0x4001;
    // As the difference is X minus Y, a difference d is the line Y = X - d. With lo 10, hi 50 and
    // a mean of 4 the line runs from (10, 6) to (50, 46). A shift of 0 gives the identity line.
    const double shift[4] = {0, s[0], f->limits[0], f->limits[1]};
    // One switch shows the identity and mean lines together, the other both confidence limits.
    const unsigned char *on[4] = {&f->head.states[1], &f->head.states[1], &f->head.states[2], &f->head.states[2]};
    const uint32_t *style[4] = {&f->identStyle, &f->head.style, &f->head.style2, &f->head.style2};
    for (int32_t k = 0; k < 4; k++) {
        double *ln = f->lines[k];
        ln[0] = lo, ln[1] = hi;
        bool ok = any && (k == 0 || !numIsMissing(shift[k]));
        ln[2] = ok ? lo - shift[k] : miss, ln[3] = ok ? hi - shift[k] : miss;
        // A skipped line leaves its node null from the cleared record.
        if (!ok) continue;
        f->nodes[k] = dspNewIfNode(on[k], dspNewLineLeafLinked(2, ln, ln + 2, &p->head.x->axis, &p->head.y->axis, style[k]));
        dspAppendChild(p->frame, f->nodes[k]);
    }
    std::memcpy(f->head.states, "\x08\x01\x01\x04\x06\x0a\x04\x04\x04", 9);
    f->head.legend = ybxLegendEntry(p, &f->head);
    dspAppendChild(p->legend, f->head.legend);
    static const unsigned char *left[4], *right[3], *blank[3];
    for (int32_t k = 0; k < 4; k++) left[k] = label(9 + k);
    // Labels 9 to 12 stand beside the four statistics and 13 to 15 beside the three probabilities,
    // so their order must match stats and probs.
    for (int32_t k = 0; k < 3; k++) right[k] = label(13 + k), blank[k] = PSTR("");
    DspNode *tab = dspNewHTab(dspNewStvLeaf(4, left, PSTR(""), 0), dspNewNumvLeaf(4, f->stats, 8, 99, PSTR(""), 0));
    dspAppendChild(tab, dspNewStvLeaf(3, blank, PSTR("   "), 0));
    dspAppendChild(tab, dspNewStvLeaf(3, right, PSTR(""), 0));
    dspAppendChild(tab, dspNewNumvLeaf(3, f->probs, 6, 97, PSTR(""), 0));
    f->head.outline = dspNewReveal(1, 2160, dspNewStrLeafTitle(f->head.title),
                                   dspNewVList(dspNewStrLeafCentered(f->diffLabel), tab));
    dspAppendChild(p->page, f->head.outline);
    docInval(&r->doc);
    return 0;
}

// ---- removal ----------------------------------------------------------------------

void ybxFitsFreeStorage(FitCurve *f) {
    if (f->kind == 4) {
        FitCurveSpline *s = reinterpret_cast<FitCurveSpline *>(f);
        MEMFree(&s->coefs), MEMFree(&s->pred), MEMFree(&s->plotX), MEMFree(&s->plotY);
    }
}
