// The least-squares fits of a bivariate pair: the mean of Y, a polynomial in
// X of degree 1 to 8, and a line between transformed Y and transformed X,
// each with its curve, confidence curves, legend entry and report outline.
#include <cmath>
#include <cstring>

#include "analyses/bivariate/ybx/ybx.h"
#include "display/dsplist.h"
#include "display/dspnode.h"
#include "display/dspoutline.h"
#include "display/dsptext.h"
#include "display/plotleaf.h"
#include "foundation/alerts.h"
#include "foundation/dialogs.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "numeric/distcentral.h"
#include "numeric/matrix.h"
#include "foundation/numtext.h"
#include "host/services.h"
#include "numeric/moments.h"
#include "shell/help.h"
#include "table/rowstate.h"
#include "table/smdata.h"

enum : int16_t { fitSpecialDialogId = 901, fitSpecialHelp = 19 };

int32_t ybxFitSpecialDialog(void) {
    GrafPtr saved;
    GetPort(&saved);
    DialogPtr d = dlgGetNew(fitSpecialDialogId, nullptr, 18);
    if (!d) return -1;
    dlgSetRadioRange(d, 4, 6, 1);
    dlgSetRadioRange(d, 10, 6, 1);
    ShowWindow(d);
    int16_t hit = 0;
    // A modal loop that never sees OK or Cancel still ends, as a Cancel.
    for (int32_t n = 0; n < 10000 && hit != 1 && hit != 2; n++) {
        ModalDialog(dlgGetFilterProc(), &hit);
        if (hit >= 4 && hit <= 9) dlgRadioGroup(d, 4, 9, hit);
        else if (hit >= 10 && hit <= 15) dlgRadioGroup(d, 10, 15, hit);
        else if (hit == fitSpecialHelp) helpShowTopic(2125);
    }
    int32_t y = dlgGetRadioRange(d, 4, 6) - 1, x = dlgGetRadioRange(d, 10, 6) - 1;
    DisposeDialog(d);
    SetPort(saved);
    if (hit != 1) return -1;
    return 100 * (y > 0 ? y : 0) + 10 * (x > 0 ? x : 0) + 1;
}

double ybxTransform(double value, int32_t code, int32_t *invalid) {
    if (numIsMissing(value)) return numMissingValue();
    double r;
    switch (code) {
        case 1:
        case -5: r = value > 0 ? std::log(value) : numMissingValue(); break;
        case 2:
        case -3: r = value >= 0 ? std::sqrt(value) : numMissingValue(); break;
        case 3:
        case -2: r = value * value; break;
        case 4:
        case -4: r = value != 0 ? 1 / value : numMissingValue(); break;
        case 5:
        case -1: r = value < 1000 ? std::exp(value) : numMissingValue(); break;
        default: r = value; break;
    }
    if (numIsMissing(r) && invalid) ++*invalid;
    return r;
}

static const unsigned char *label(int32_t k) { return dspStrListItem(16, k); }

// A row the pair's fits use: not excluded, in the current group, with a
// usable weight; its weight times frequency, else 0.
static double rowWeight(const YbyXReport *r, const PairII *p, const uint16_t *states, int32_t row, int32_t *freq) {
    if (states && (states[row] & rsExcluded)) return 0;
    if (p->group.table && p->group.rowLevel && p->group.rowLevel[row] != p->currentGroup) return 0;
    double w = r->weights ? r->weights[row] : 1.0;
    if (numIsMissing(w)) return 0;
    *freq = r->freqs ? r->freqs[row] : 1;
    double wf = w * *freq;
    return wf > 0 ? wf : 0;
}

static void takeColour(PairII *p, FitCurve *f, uint32_t mainBits) {
    uint32_t colour = uint32_t(p->fitCounter++ % 12 + 3);
    f->style = colour | mainBits;
    f->style2 = colour | 0x100;
}

static void makeTitle(FitCurve *f, const unsigned char *first, const unsigned char *suffix) {
    f->title[0] = 0;
    pstrAppendMax(f->title, first, 71, 71);
    pstrAppendMax(f->title, suffix, 64, 71);
}

static void link(PairII *p, FitCurve *f, int32_t kind) {
    f->next = p->fits;
    p->fits = f;
    f->kind = kind;
}

// ---- mean ------------------------------------------------------------------------

int32_t fitCurveMean(YbyXReport *r, PairII *p, const unsigned char *suffix) {
    FitCurveMean *f = static_cast<FitCurveMean *>(MEMNewClear(int32_t(sizeof(FitCurveMean)), PSTR("fitCurveMean")));
    if (!f) return 1;
    link(p, &f->head, 1);
    makeTitle(&f->head, label(17), suffix);
    int32_t n = p->rowCount;
    uint16_t *codes = static_cast<uint16_t *>(MEMNewClear(n * int32_t(sizeof(uint16_t)), PSTR("codes")));
    if (!codes && n > 0) return 1;
    const uint16_t *states = ybxRowStates(r);
    if (!states) {
        MEMFree(&codes);
        return ybxNoStates(r);
    }
    const double *xv = r->values[p->head.x - r->columns], *yv = r->values[p->head.y - r->columns];
    for (int32_t i = 0; i < n; i++) {
        codes[i] = states[i];
        bool other = p->group.table && p->group.rowLevel && p->group.rowLevel[i] != p->currentGroup;
        if (other || numIsMissing(xv[i])) codes[i] |= rsExcluded;
    }
    VecMoments m{};
    vecMoments(yv, nullptr, r->weights, r->freqs, codes, n, &m);
    MEMFree(&codes);
    if (!(m.sumWgt > 0)) return -2;
    double *s = f->stats;
    s[0] = m.mean, s[1] = m.stdDev, s[2] = m.stdErr, s[3] = m.upper95, s[4] = m.lower95, s[5] = m.count;
    s[6] = m.sumWgt;
    takeColour(p, &f->head, 0);
    const StatAxisSaved &ay = p->head.y->axisSaved;
    int32_t df = int32_t(m.count) - 1;
    double half = (df > 0 ? quantileTCritical(2, df) : 0) * (numIsMissing(m.stdErr) ? 0 : m.stdErr);
    double at[3] = {m.mean, m.mean + half, m.mean - half};
    f->xEnds[0] = p->xMinPos, f->xEnds[1] = p->xMaxPos;
    for (int32_t k = 0; k < 3; k++) {
        f->yPos[2 * k] = f->yPos[2 * k + 1] = xyFract(at[k], ay.scaleType, ay.orig, ay.width);
        f->lines[k] = dspNewIfNode(&f->head.states[k == 0 ? 1 : 2],
                                   dspNewLineFLeaf(2, f->xEnds, &f->yPos[2 * k], k == 0 ? &f->head.style : &f->head.style2));
        dspAppendChild(p->frame, f->lines[k]);
    }
    std::memcpy(f->head.states, "\x08\x01\x00\x04\x02\x0a\x04\x04\x04", 9);
    f->head.legend = ybxLegendEntry(p, &f->head);
    dspAppendChild(p->legend, f->head.legend);
    s[3] = (m.count - 1) * m.stdDev * m.stdDev;
    static const unsigned char *names[4];
    for (int32_t k = 0; k < 4; k++) names[k] = label(4 + k);
    DspNode *tab = dspNewHTab(dspNewStvLeaf(4, names, PSTR(""), 0), dspNewNumvLeaf(4, s, 8, 99, PSTR(""), 0));
    f->head.outline = dspNewReveal(0, 2110, dspNewStrLeafTitle(f->head.title), tab);
    dspAppendChild(p->page, f->head.outline);
    docInval(&r->doc);
    return 0;
}

// ---- polynomial and transformed line -------------------------------------------

// The powers of z = (xt - centre) / scale, 0 through the degree.
static void zPowers(const FitCurvePoly *f, double xt, double *v) {
    double z = (xt - f->zCentre) / f->zScale;
    v[0] = 1;
    for (int32_t j = 1; j <= f->degree; j++) v[j] = v[j - 1] * z;
}

double fitCurvePolyLinear(const FitCurvePoly *f, double xt) {
    double v[ybxMaxDegree + 1];
    zPowers(f, xt, v);
    double lin = 0;
    for (int32_t j = 0; j <= f->degree; j++) lin += v[j] * f->zEst[j];
    return lin;
}

void fitCurvePolyValues(const FitCurvePoly *f, double x, double out[5]) {
    double v[ybxMaxDegree + 1];
    double xt = ybxTransform(x, f->xTrans, nullptr);
    for (int32_t k = 0; k < 5; k++) out[k] = numMissingValue();
    if (numIsMissing(xt)) return;
    zPowers(f, xt, v);
    double pred = 0;
    for (int32_t j = 0; j <= f->degree; j++) pred += v[j] * f->zEst[j];
    double q = symQuadForm(v, f->zInv, f->degree + 1);
    if (!(q > 0)) q = 0;
    double mse = f->fit.summary.msError;
    if (numIsMissing(mse)) mse = 0;
    double a = f->t * std::sqrt(mse * q), b = f->t * std::sqrt(mse * (q + 1));
    double vals[5] = {pred, pred + a, pred - a, pred + b, pred - b};
    for (int32_t k = 0; k < 5; k++) out[k] = f->yTrans ? ybxTransform(vals[k], -f->yTrans, nullptr) : vals[k];
}

static void transformed(unsigned char *out, int32_t code, const unsigned char *name) {
    out[0] = 0;
    if (code) pstrAppendMax(out, label(29 + code), 10, 47), pstrAppendMax(out, PSTR("("), 1, 47);
    pstrAppendMax(out, name, 31, 47);
    if (code) pstrAppendMax(out, PSTR(")"), 1, 47);
}

static void polyTitle(FitCurvePoly *f, const unsigned char *suffix) {
    unsigned char *t = f->head.title;
    t[0] = 0;
    pstrAppendMax(t, label(f->xTrans || f->yTrans ? 28 : f->degree == 1 ? 26 : 27), 71, 71);
    if (f->degree != 1) {
        pstrAppendMax(t, label(35), 64, 71);
        unsigned char digit[2] = {1, uint8_t('0' + f->degree)};
        pstrAppendMax(t, digit, 64, 71);
    }
    // A blank keeps Y's transform apart from the title: "Transformed Fit Log".
    if (f->yTrans) pstrAppendMax(t, PSTR(" "), 64, 71), pstrAppendMax(t, label(29 + f->yTrans), 64, 71);
    if (f->xTrans) pstrAppendMax(t, label(29), 64, 71), pstrAppendMax(t, label(29 + f->xTrans), 64, 71);
    pstrAppendMax(t, suffix, 64, 71);
}

static void polyEquation(FitCurvePoly *f, const unsigned char *yName) {
    unsigned char *e = f->equation;
    transformed(e, f->yTrans, yName);
    pstrAppendMax(e, PSTR(" = "), 3, 255);
    const double *est = f->fit.summary.est;
    for (int32_t j = 0; j <= f->degree; j++) {
        double b = est[j];
        if (j > 0) {
            if (numIsMissing(b) || b >= 0) pstrAppendMax(e, PSTR(" + "), 3, 255);
            else pstrAppendMax(e, PSTR(" \xD0 "), 3, 255), b = -b;
        }
        Str255 num = {0};
        pstrAppendDouble7(num, b);
        pstrAppendMax(e, num, 40, 255);
        if (j > 0) pstrAppendMax(e, PSTR(" "), 1, 255), pstrAppendMax(e, f->names[j], 47, 255);
    }
}

// Sum of squared errors, RMSE, R square and sum of residuals on Y's own
// scale; the total about the mean a first pass finds.
static void originalScale(YbyXReport *r, PairII *p, FitCurvePoly *f, const double *xv, const double *yv,
                          const uint16_t *states) {
    double sse = 0, sres = 0, sw = 0, swy = 0, obs = 0, sd = 0, sdd = 0;
    for (int32_t pass = 0; pass < 2; pass++) {
        double ybar = sw > 0 ? swy / sw : 0;
        for (int32_t i = 0; i < p->rowCount; i++) {
            int32_t fr = 1;
            double w = rowWeight(r, p, states, i, &fr);
            double xt = ybxTransform(xv[i], f->xTrans, nullptr), yt = ybxTransform(yv[i], f->yTrans, nullptr);
            if (!(w > 0) || numIsMissing(xt) || numIsMissing(yt) || numIsMissing(yv[i])) continue;
            if (pass == 1) {
                double d = yv[i] - ybar;
                sd += w * d, sdd += w * d * d;
                continue;
            }
            double res = yv[i] - ybxTransform(fitCurvePolyLinear(f, xt), -f->yTrans, nullptr);
            sse += w * res * res, sres += w * res;
            sw += w, swy += w * yv[i];
            obs += fr;
        }
    }
    double total = sw > 0 ? sdd - sd * sd / sw : 0;
    // Sums that overflowed are missing.
    if (numIsMissing(sse)) sse = numMissingValue();
    f->yStats[0] = sse;
    f->yStats[1] = numIsMissing(sse) ? sse : obs - 2 > 0 ? std::sqrt(sse / (obs - 2)) : 0;
    double rsq = total > 0 ? (total - sse) / total : 0;
    f->yStats[2] = std::fabs(rsq) < 1e-5 ? 0 : rsq;
    f->yStats[3] = sres;
}

// ---- the fit in z and back on X's scale -------------------------------------------

struct PolyRow {
    double x, y, w;  // transformed X and Y, weight times frequency
};

// a = T b for the powers of x = centre + scale z: T[k][j] = C(j, k) (-centre)^(j-k) / scale^j.
static void zToX(int32_t d, double centre, double scale, double T[ybxMaxDegree + 1][ybxMaxDegree + 1]) {
    for (int32_t k = 0; k <= d; k++)
        for (int32_t j = 0; j <= d; j++) T[k][j] = 0;
    double inv = 1;  // scale^-j
    for (int32_t j = 0; j <= d; j++, inv /= scale) {
        double binom = 1, pw = 1;  // C(j, k) and (-centre)^(j-k), k running down from j
        for (int32_t k = j; k >= 0; k--) {
            T[k][j] = binom * pw * inv;
            binom = binom * k / (j - k + 1);
            pw *= -centre;
        }
    }
}

// The summary's estimates and their columns on X's powers from the fit in
// z, whose estimates and inverse the curve keeps; the swept matrix holds
// X's as the engine would have left them.
static void toUserScale(FitCurvePoly *f, const double *zCross) {
    FitRecord *fit = &f->fit;
    FitSummary *s = &fit->summary;
    int32_t d = f->degree, m = d + 1, y = d + 1;
    for (int32_t j = 0; j < m; j++) f->zEst[j] = s->est[j];
    for (int32_t e = 0; e < m * (m + 1) / 2; e++) f->zInv[e] = fit->cross[e];
    double T[ybxMaxDegree + 1][ybxMaxDegree + 1], TC[ybxMaxDegree + 1][ybxMaxDegree + 1];
    zToX(d, f->zCentre, f->zScale, T);
    for (int32_t k = 0; k < m; k++) {
        double a = 0;
        for (int32_t j = k; j < m; j++) a += T[k][j] * f->zEst[j];
        s->est[k] = a;
        fit->cross[symIndex(y, k)] = a;
        for (int32_t j = 0; j < m; j++) {
            double t = 0;
            for (int32_t i = k; i < m; i++) t += T[k][i] * f->zInv[symIndex(i, j)];
            TC[k][j] = t;
        }
    }
    for (int32_t k = 0; k < m; k++)
        for (int32_t l = 0; l <= k; l++) {
            double c = 0;
            for (int32_t j = l; j < m; j++) c += TC[k][j] * T[l][j];
            fit->cross[symIndex(k, l)] = c;
        }
    // Each power's mean and corrected sum of squares from z's: x^j less its
    // mean is the sum over l of C(j, l) centre^(j-l) scale^l (z^l less its
    // mean); z lies within 2 of its mean, so its own crossproducts centre
    // without losing digits.
    double W = zCross[0], zMean[ybxMaxDegree + 1];
    for (int32_t l = 0; l < m; l++) zMean[l] = W > 0 ? zCross[symIndex(l, 0)] / W : 0;
    for (int32_t j = 1; j < m; j++) {
        double a[ybxMaxDegree + 1], mean = 0, ss = 0, binom = 1;
        for (int32_t l = 0; l <= j; l++) {
            a[l] = binom * std::pow(f->zCentre, j - l) * std::pow(f->zScale, l);
            mean += a[l] * zMean[l];
            binom = binom * (j - l) / (l + 1);
        }
        for (int32_t l = 1; l <= j; l++)
            for (int32_t q = 1; q <= j; q++) ss += a[l] * a[q] * (zCross[symIndex(l, q)] - W * zMean[l] * zMean[q]);
        fit->means[j] = mean;
        fit->corrSS[j] = ss > 0 ? ss : 0;
    }
    for (int32_t i = 0; i < m; i++) fitParameterStats(fit, s, i, fit->cross[symIndex(i, i)]);
}

// A row the fit takes: its weight times frequency, frequency and
// transformed values; invalid (when given) counts the transforms that fail.
static bool polyRow(YbyXReport *r, const PairII *p, const uint16_t *states, int32_t i, const FitCurvePoly *f,
                    const double *xv, const double *yv, PolyRow *out, int32_t *fr, int32_t *invalid) {
    *fr = 1;
    double w = rowWeight(r, p, states, i, fr);
    if (!(w > 0) || numIsMissing(xv[i]) || numIsMissing(yv[i])) return false;
    double xt = f->xTrans ? ybxTransform(xv[i], f->xTrans, invalid) : xv[i];
    double yt = f->yTrans ? ybxTransform(yv[i], f->yTrans, invalid) : yv[i];
    if (numIsMissing(xt) || numIsMissing(yt)) return false;
    *out = PolyRow{xt, yt, w};
    return true;
}

// The rows into the fit's crossproducts of z's powers and Y less its mean
// (the centre the solve undoes), z = (x - mean) / scale lying within 2 of 0.
static void zCrossproducts(YbyXReport *r, PairII *p, const uint16_t *states, FitCurvePoly *f, const double *xv,
                           const double *yv, double yMean) {
    int32_t d = f->degree, n = d + 2, fr;
    // Blocks of rows through the packed rank-k update, which keeps the sums
    // of rank-1 updates row by row to the bit.
    enum : int32_t { block = 256 };
    double X[block * (ybxMaxDegree + 2)], scaled[block * (ybxMaxDegree + 2)], w[block];
    int32_t list[block], k = 0;
    PolyRow row;
    for (int32_t i = 0; i < p->rowCount; i++) {
        if (polyRow(r, p, states, i, f, xv, yv, &row, &fr, nullptr) && std::isfinite(row.w) && std::isfinite(row.x) &&
            std::isfinite(row.y)) {
            double *x = X + k * n;
            zPowers(f, row.x, x);
            x[d + 1] = row.y - yMean;
            w[k++] = row.w;
        }
        if (k == block || (k > 0 && i + 1 == p->rowCount)) {
            symRankKUpdate(X, k, n, w, f->fit.cross, scaled, list);
            k = 0;
        }
    }
}

int32_t fitCurvePoly(YbyXReport *r, PairII *p, int32_t code, const unsigned char *suffix) {
    int32_t yTrans = code / 100, xTrans = (code / 10) % 10, degree = code % 10;
    if (degree > ybxMaxDegree || degree < 1 || yTrans > 5 || xTrans > 5) return 2;
    FitCurvePoly *f = static_cast<FitCurvePoly *>(MEMNewClear(int32_t(sizeof(FitCurvePoly)), PSTR("fitCurvePoly")));
    if (!f) return 1;
    link(p, &f->head, 2);
    f->degree = degree, f->xTrans = xTrans, f->yTrans = yTrans;
    polyTitle(f, suffix);
    int32_t n = degree + 2;
    if (fitNew(&f->fit, degree + 1, 1, degree + 1, symIndex(n, 0), r->doc.table)) return 1;
    std::memset(f->fit.cross, 0, sizeof(double) * size_t(symIndex(n, 0)));
    sbSetText(PSTR("YbyX Calc Crossproducts"));
    const uint16_t *states = ybxRowStates(r);
    if (!states) return ybxNoStates(r);
    const double *xv = r->values[p->head.x - r->columns], *yv = r->values[p->head.y - r->columns];
    int32_t invalid = 0, rows = 0, fr;
    bool outOfRange = false;  // a power of a usable X overflowed or fell to 0
    // The first pass finds the means and X's range the fit in z takes, and
    // the extremes that say whether the report's figures on X's own scale
    // (its powers and their sums of squares) stay in the range of numbers.
    double W = 0, wx = 0, wy = 0, xLo = HUGE_VAL, xHi = -HUGE_VAL, xSmall = HUGE_VAL, yBig = 0;
    PolyRow row;
    for (int32_t i = 0; i < p->rowCount; i++) {
        if (!polyRow(r, p, states, i, f, xv, yv, &row, &fr, &invalid)) continue;
        double xt = row.x, yt = row.y, w = row.w;
        if (!std::isfinite(xt)) outOfRange = true;
        if (!std::isfinite(w) || !std::isfinite(yt) || !std::isfinite(xt)) continue;
        rows += fr;
        W += w, wx += w * xt, wy += w * yt;
        if (xt < xLo) xLo = xt;
        if (xt > xHi) xHi = xt;
        double ax = std::fabs(xt), ay = std::fabs(yt);
        if (ax > 0 && ax < xSmall) xSmall = ax;
        if (ay > yBig) yBig = ay;
    }
    if (invalid > 0) {
        Str255 count = {0};
        pstrAppendLongMax(count, invalid, 5);
        alertMessage2(PSTR("Number of invalid arguments to transformation: "), count);
    }
    // Powers of the largest and smallest |X| bound every row's; W times the
    // largest square bounds each sum of squares.
    const double tiny = 2.2250738585072014e-308;
    double xBig = std::fmax(std::fabs(xLo), std::fabs(xHi)), big = 1, small = 1;
    bool sumsLost = W > 0 && yBig > 0 && W * yBig * yBig < tiny;
    for (int32_t j = 1; j <= degree && W > 0; j++) {
        big *= xBig, small *= xSmall;
        if (!std::isfinite(big) || (xSmall < HUGE_VAL && small == 0)) outOfRange = true;
        double sq = W * big * big;
        if (!std::isfinite(sq) || (sq < tiny && xBig > 0)) sumsLost = true;
    }
    // Rows whose powers left the range of numbers are usable rows, not
    // missing ones: the fit says why it cannot go on.
    if (outOfRange) {
        alertMessageIndex(37);
        return 3;
    }
    if (!(W > 0)) return -2;
    // A term whose sum of squares overflowed, or underflowed although it
    // holds values, would show as zeroed: the fit says so instead.
    if (sumsLost) {
        alertMessageIndex(37);
        return 3;
    }
    f->fit.nRows = rows;
    f->fit.parmnames[0] = fitLabelIntercept;
    unsigned char xName[48];
    transformed(xName, xTrans, p->head.x->name);
    for (int32_t j = 1; j <= degree; j++) {
        pstrCopyMax(xName, f->names[j], 44);
        if (j > 1) {
            unsigned char pw[3] = {2, '^', uint8_t('0' + j)};
            pstrAppendMax(f->names[j], pw, 2, 47);
        }
        f->fit.parmnames[j] = f->names[j];
    }
    f->fit.parmnames[degree + 1] = p->head.y->name;
    f->zCentre = wx / W;
    double far = std::fmax(xHi - f->zCentre, f->zCentre - xLo);
    f->zScale = far > 0 ? vecScaleUnit(far) : 1;
    f->fit.center = MEMNewDoublesZero(n, PSTR("centre"));
    if (!f->fit.center) return 1;
    f->fit.center[n - 1] = wy / W;
    zCrossproducts(r, p, states, f, xv, yv, f->fit.center[n - 1]);
    // The crossproducts of z's powers, before the solve sweeps them.
    double zCross[(ybxMaxDegree + 2) * (ybxMaxDegree + 3) / 2];
    std::memcpy(zCross, f->fit.cross, sizeof(double) * size_t(symIndex(n, 0)));
    if (fitSolveAndSummarize(&f->fit)) return 1;
    toUserScale(f, zCross);
    int32_t dfe = f->fit.summary.dfError;
    // The engine's exact quantile; the table only where it had none.
    f->t = f->fit.tCrit > 0 ? f->fit.tCrit : dfe > 0 ? std::fabs(quantileTCritical(2, dfe)) : 0;
    // The curve over X's range at evenly spaced points.
    int32_t np = ybxCurvePoints;
    f->curve = MEMNewDoubles(6 * np, PSTR("PairCurve"));
    if (!f->curve) return 1;
    f->nPoints = np;
    double lo = p->head.x->min, hi = p->head.x->max;
    for (int32_t k = 0; k < np; k++) {
        double x = lo + (hi - lo) * k / (np - 1), out[5];
        fitCurvePolyValues(f, x, out);
        double *c = f->curve;
        c[k] = x, c[np + k] = out[0], c[2 * np + k] = out[2], c[3 * np + k] = out[1];
        c[4 * np + k] = out[4], c[5 * np + k] = out[3];
    }
    takeColour(p, &f->head, 0x8000);
    std::memcpy(f->head.states, "\x09\x01\x00\x00\x02\x0a\x02\x02\x00\x0a", 10);
    AxisRecord *xa = &p->head.x->axis, *ya = &p->head.y->axis;
    static const int32_t state[5] = {1, 2, 2, 3, 3};
    for (int32_t k = 0; k < 5; k++) {
        DspNode *line = dspNewLineLeafLinked(np, f->curve, f->curve + (k + 1) * np, xa, ya,
                                             k == 0 ? &f->head.style : &f->head.style2);
        f->lines[k] = dspNewIfNode(&f->head.states[state[k]], line);
        dspAppendChild(p->frame, f->lines[k]);
    }
    f->head.legend = ybxLegendEntry(p, &f->head);
    dspAppendChild(p->legend, f->head.legend);
    polyEquation(f, p->head.y->name);
    DspNode *page = f->page = dspNewVPage(dspNewStrLeaf(f->equation), nullptr);
    fitReportTables(&f->fit.summary, &f->fit, page, page, 1, 1, 0, 1);
    if (yTrans) {
        originalScale(r, p, f, xv, yv, states);
        static const unsigned char *names[4];
        for (int32_t k = 0; k < 4; k++) names[k] = label(37 + k);
        DspNode *tab = dspNewHTab(dspNewStvLeaf(4, names, PSTR(""), 0), dspNewNumvLeaf(4, f->yStats, 9, 99, PSTR(""), 0));
        dspAppendChild(page, dspNewReveal(1, 2127, dspNewStrLeafTitle(label(36)), tab));
    }
    f->head.outline = dspNewReveal(1, 2120, dspNewStrLeafTitle(f->head.title), page);
    dspAppendChild(p->page, f->head.outline);
    docInval(&r->doc);
    return 0;
}
