// The options of a multivariate test (canonical details, the canonical
// centroid points, canonical scores saved as formulas) and the report's
// saves: discriminant distances and probabilities of a one-way model as
// formulas, and residuals or predicted values of every response.
#include <cmath>
#include <cstring>

#include "fit/core/fitlocal.h"
#include "fit/personalities/manova/manova.h"
#include "formula/builders.h"
#include "formula/lincomb.h"
#include "formula/nodes.h"
#include "formula/record.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "numeric/distcentral.h"
#include "numeric/matrix.h"
#include "numeric/sweep.h"
#include "kit/quickdraw.h"
#include "kit/text.h"
#include "shell/docs.h"
#include "table/smdcell.h"
#include "table/smdedit.h"

// Turns a finished multivariate test into extra report sections and saved columns. The centroid
// plot rescales the test's eigenvectors, projects means first through M and then through those
// vectors, and keeps the coordinates on the test, where the drawing callback reads them back.
// Canonical scores and discriminant results are saved as formulas over the response columns. The
// discriminant ones are chained: distances refer to Dist[0], probabilities to the distances and
// the predicted group to the probabilities, so their columns must be made in that order. Residuals
// and predicted values are stored as plain numbers, computed row by row.
int32_t manovaCanonDetails(Fitman *fm, ManovaTest *t) {
    // A test without canonical values has nothing to list, and one without an outline has nowhere
    // to put it; 2 reports that nothing was added.
    if (!t || !t->values || !t->outline) return 2;
    MMatrix *d = t->design;
    int32_t k = d->k;
    // Both leaves read one array of 2k numbers: with k = 3, entries 0 to 2 go to the first leaf
    // and 3 to 5 to the second.
    DspNode *vals = dspNewHTab(dspNewNumvLeaf(k, t->values, 10, 99, manovaText(40), 8506),
                               dspNewNumvLeaf(k, t->values + k, 10, 99, manovaText(41), 8506));
    // Eigenvector r is column r: element (i, r) at r k + i.
    const unsigned char *const *rows = d->code == mvDesignIdentity ? fm->responseNames : nullptr;
    // Response names fit the rows only under the identity design, where transformed response i is
    // response i itself; elsewhere a row stands for a combination and stays unnamed.
    DspNode *vec = dspNewMtxLeaf(k, k, 'c', t->can, 10, 99, manovaText(42), rows, nullptr, 8506);
    dspAppendChild(t->outline, dspNewVList(vals, vec));
    return 0;
}

// The canonical vectors scaled to unit error variance: w_i = v_i
// sqrt(dfE / v_i' E_M v_i), 0 for a root below 1e-8.
static void scaledVectors(Fitman *fm, ManovaTest *t, double *w) {
    MMatrix *d = t->design;
    int32_t k = d->k;
    for (int32_t i = 0; i < k; i++) {
        const double *v = t->can + i * k;
        double q = symQuadForm(v, d->mem, k);
        // A direction with quadratic form q has error variance q / dfE, so sqrt(dfE / q) brings it
        // to 1: dfE = 20 and q = 5 give s = 2, and 4 * 5 / 20 = 1. The q > 0 test keeps a
        // degenerate direction out of the division; a zero s puts the points at 0 in that
        // dimension.
        double s = t->values[i] >= 1e-8 && q > 0 ? sqrt(fm->dfE / q) : 0;
        for (int32_t j = 0; j < k; j++) w[i * k + j] = v[j] * s;
    }
}

// Takes one vector of ny response values to my = M y, then to its product with each canonical
// vector. Results are stored dimension by dimension, so point at of dimension i lands at i * count
// + at; my needs room for k values.
static void pointCoordinates(MMatrix *d, const double *w, const double *y, double *my, double *out, int32_t count,
                             int32_t at) {
    int32_t k = d->k, ny = d->ny;
    for (int32_t i = 0; i < k; i++) my[i] = vecDot(d->M + i * ny, y, ny);
    for (int32_t i = 0; i < k; i++) out[i * count + at] = vecDot(w + i * k, my, k);
}

// A design with one row has no second run of cenCount values to read, so its second coordinate is
// 0 and the points fall on a line.
static double coord(const ManovaTest *t, int32_t dim, int32_t i) {
    return dim < t->design->k ? t->cenVal[dim * t->cenCount + i] : 0;
}

// Both axes span the same width w around the Grand point: the largest
// distance of any point from it in either canonical dimension.
static void centroidAxes(ManovaTest *t) {
    // Point 0 is Grand, which is why its coordinates are the centre of both axes.
    double g1 = coord(t, 0, 0), g2 = coord(t, 1, 0), w = 0;
    for (int32_t i = 0; i < t->cenCount; i++)
        for (int32_t dim = 0; dim < 2; dim++) {
            double v = coord(t, dim, i), g = dim == 0 ? g1 : g2;
            if (!numIsMissing(v) && fabs(v - g) > w) w = fabs(v - g);
        }
    if (!(w > 0)) w = 1;  // a single point still gets a scale
    // The horizontal axis carries the second canonical dimension and the vertical one the first.
    // With g2 = 1 and w = 3 the horizontal axis is scaled over -2 to 4.
    axisNiceScale(100, g2 - w, g2 + w, &t->axes[0]);
    axisNiceScale(100, g1 - w, g1 + w, &t->axes[1]);
    t->axes[0].dlgFlags |= 2, t->axes[1].dlgFlags |= 2;
}

static int16_t mapX(const AxisRecord *a, const Rect *r, double x) {
    return (int16_t)(r->left + axisValueToOffset(x, a, r->right - r->left));
}
// Screen coordinates grow downward, so the offset is taken off the bottom edge and larger values
// plot higher.
static int16_t mapY(const AxisRecord *a, const Rect *r, double y) {
    return (int16_t)(r->bottom - axisValueToOffset(y, a, r->bottom - r->top));
}

// Points in order: Grand, the responses' rays from it, then the levels
// with their confidence circles (thick for the tested effect).
static void drawCentroids(const Rect *frame, intptr_t d1, intptr_t) {
    // The pointer was handed to the node by manovaCentroidPlot, so the test must outlive the graph
    // that draws it.
    const ManovaTest *t = (const ManovaTest *)d1;
    const AxisRecord *ax = &t->axes[0], *ay = &t->axes[1];
    int32_t ny = t->design->ny;
    Point grand{};
    for (int32_t i = 0; i < t->cenCount; i++) {
        double x = coord(t, 1, i), y = coord(t, 0, i);
        if (numIsMissing(x) || numIsMissing(y)) continue;
        // A QuickDraw Point lists v before h, hence y first.
        Point p{mapY(ay, frame, y), mapX(ax, frame, x)};
        if (i == 0) {
            // The rays start here, so Grand has to stay at index 0, ahead of the responses.
            grand = p;
        } else if (i <= ny) {
            clrSetFore(4);
            MoveT(grand.h, grand.v);
            LineT(p.h, p.v);
        } else {
            double r = fabs(t->cenRad[i]);
            // The radius is in axis units, so each edge is mapped separately; y + r is the top
            // edge because mapY runs upward.
            Rect o{mapY(ay, frame, y + r), mapX(ax, frame, x - r), mapY(ay, frame, y - r), mapX(ax, frame, x + r)};
            clrSetFore(t->cenRad[i] < 0 ? 3 : 5);
            if (t->cenRad[i] < 0) PenSize(2, 2);
            if (r > 0) FrameOval(&o);
            // Restores the one-pixel pen, or the thick outline of a tested level would carry over
            // to the marker and later points.
            PenNormal();
            drawMarkerSmall(p, 2);
        }
        if (t->cenName[i]) {
            MoveT((int16_t)(p.h + 4), (int16_t)(p.v + 3));
            DrawString(t->cenName[i]);
        }
        clrSetFore(0);
    }
}

int32_t manovaCentroidPlot(Fitman *fm, ManovaTest *t) {
    // cenVal also marks a plot already made: a second request returns 2 instead of allocating over
    // the first one's arrays.
    if (!t || !t->values || t->cenVal) return 2;
    MMatrix *d = t->design;
    FitModelInfo *m = fm->model;
    FitRecord *fit = &fm->fit;
    int32_t k = d->k, ny = d->ny, nx = fit->nx;
    // One Grand point, one ray end per response and one point per cell of the effects with
    // least-squares means: 3 responses and one four-level effect give 1 + 3 + 4 = 8. The filling
    // loops below must visit the same effects, or at would run past the arrays.
    int32_t count = 1 + ny;
    for (int32_t e = 1; e < m->xEffectCount; e++)
        if (m->effects[e].lsMeans) count += m->effects[e].cellCount;
    t->cenName = (unsigned char **)MEMNewClear(count * (int32_t)sizeof(void *), PSTR("CenName"));
    t->cenVal = MEMNewDoublesMissing(k * count, PSTR("CenVal"));
    t->cenRad = MEMNewDoublesZero(count, PSTR("CenRad"));
    // Scratch for three pieces laid end to end: k * k scaled vectors, ny response values, then the
    // transformed responses.
    double *temp = MEMNewDoublesZero(k * k + 2 * ny + k, PSTR("temp"));
    if (!t->cenName || !t->cenVal || !t->cenRad || !temp) {
        MEMFree(&temp);
        return 1;
    }
    t->cenCount = count;
    int32_t r = 0;
    for (int32_t i = 0; i < k; i++) r += fabs(t->values[i]) > 1e-8;
    double q = 0;
    if (r < 1 || quantileGamma(0.95, r, &q) != 0) {
        if (r >= 1) alertMessage(PSTR("Cannot get chi-square quantile"));
        // With q at 0 the factor c is 0 too, so the levels get zero radii and drawCentroids leaves
        // out their circles.
        q = 0;
    }
    // The quantile of chi-square with r DF, half a gamma of shape r/2.
    double c = q > 0 ? sqrt(q) : 0;
    double *w = temp, *y = temp + k * k, *my = y + ny;
    scaledVectors(fm, t, w);
    // The means array holds the nx design columns first, then the responses.
    const double *means = fit->means + nx;
    memcpy(y, means, sizeof(double) * (size_t)ny);
    int32_t at = 0;
    t->cenName[at] = (unsigned char *)PSTR("Grand");
    pointCoordinates(d, w, y, my, t->cenVal, count, at++);
    for (int32_t j = 0; j < ny; j++, at++) {
        // The responses are the last ny columns of the run: with 10 columns and 3 responses they
        // are 7, 8 and 9.
        StatVar *v = &fm->report->run.columns[fm->report->run.columnCount - ny + j];
        // A ray shows where a point moves when one response alone rises by half its larger
        // distance from mean to extreme. With minimum 2, mean 5 and maximum 11 that is 0.5 * 6 =
        // 3, so the response is set to 8 and the others stay at their means.
        double half = 0.5 * fmax(v->max - means[j], means[j] - v->min);
        memcpy(y, means, sizeof(double) * (size_t)ny);
        y[j] += half;
        t->cenName[at] = fm->responseNames ? fm->responseNames[j] : nullptr;
        pointCoordinates(d, w, y, my, t->cenVal, count, at);
    }
    for (int32_t e = 1; e < m->xEffectCount; e++) {
        MdlEffect *f = &m->effects[e];
        if (!f->lsMeans) continue;
        for (int32_t l = 0; l < f->cellCount; l++, at++) {
            // Least-squares means are stored response by response: with 4 cells, cell 2 of
            // response 1 is at index 6.
            for (int32_t j = 0; j < ny; j++) y[j] = f->lsMeans[f->cellCount * j + l];
            t->cenName[at] = f->levelNames ? f->levelNames[l] : nullptr;
            pointCoordinates(d, w, y, my, t->cenVal, count, at);
            double err = f->lsMeanErrors ? f->lsMeanErrors[l] : 0;
            double rad = numIsMissing(err) ? 0 : c * err;
            // A radius needs no sign, so a minus marks the tested effect for drawCentroids, which
            // recovers the size with fabs.
            t->cenRad[at] = f == t->effect ? -rad : rad;
        }
    }
    MEMFree(&temp);
    centroidAxes(t);
    const unsigned char *heads[2] = {PSTR("Canon[1]"), PSTR("Canon[2]")};
    DspNode *tab = dspNewHTab(dspNewStvLeaf(count, t->cenName, PSTR(""), 8507), nullptr);
    // The table shows at most the two plotted dimensions, though cenVal holds k of them.
    for (int32_t i = 0; i < k && i < 2; i++)
        dspAppendChild(tab, dspNewNumvLeaf(count, t->cenVal + i * count, 10, 99, heads[i], 8507));
    dspAppendChild(t->outline, dspNewReveal(1, 8507, dspNewStrLeaf(manovaText(43)), tab));
    DspNode *frame = nullptr, *graph = nullptr;
    dspNewXYGraph(&t->axes[0], &t->axes[1], dspNewStrLeaf(manovaText(44)), dspNewVStrLeaf(manovaText(45)), 8507, &frame,
                  &graph);
    if (!frame || !graph) return 1;
    t->graphFrame = frame;
    dspAppendChild(frame, dspNewThing((intptr_t)t, 0, drawCentroids, nullptr));
    dspAppendChild(t->outline, dspNewReveal(1, 8507, dspNewStrLeaf(manovaText(46)), graph));
    return 0;
}

static SmdVar *newNumericColumn(SmdTable *t, const unsigned char *name) {
    SmdVar *v = smdVarNew(t, name, 8, smdNumeric, 0, 0);
    if (!v) return nullptr;
    smdAddVar(t, v, -1);
    return v;
}

int32_t manovaSaveCanon(FitReport *rep, ManovaTest *t) {
    if (!t || !t->can) return 2;
    MMatrix *d = t->design;
    Fitman *fm = manovaOf(rep);
    if (!fm) return 2;
    int32_t k = d->k, ny = d->ny;
    SmdTable *tab = rep->run.model.table;
    SmdVar **cols = (SmdVar **)MEMNewClear(ny * (int32_t)sizeof(void *), PSTR("canT"));
    double *C = MEMNewDoublesZero(k * ny, PSTR("CanScore"));
    if (!cols || !C) {
        MEMFree(&cols), MEMFree(&C);
        return 1;
    }
    for (int32_t j = 0; j < ny; j++) cols[j] = rep->run.columns[rep->run.columnCount - ny + j].column;
    // Multiplying the vectors into M lets the formula refer to the raw responses: an M row of 1,
    // -1 and a vector entry of 0.5 give 0.5 Y1 - 0.5 Y2. The vectors are taken as the test stores
    // them, without the scaling of scaledVectors.
    for (int32_t i = 0; i < k; i++)
        for (int32_t m = 0; m < ny; m++) {
            double s = 0;
            for (int32_t r = 0; r < k; r++) s += t->can[i * k + r] * d->M[r * ny + m];
            C[i * ny + m] = s;
        }
    int32_t result = 0;
    // Stops at the first failure; columns added before it stay in the table.
    for (int32_t i = 0; i < k && result == 0; i++) {
        Str255 name, num;
        pstrCopy(PSTR("Canon["), name);
        NumToString(i + 1, num);
        pstrAppend(name, num);
        pstrAppend(name, PSTR("]"));
        SmdVar *v = newNumericColumn(tab, name);
        if (!v || smeLinSetFormula(tab, v, ny, cols, C + i * ny) != 0) result = 1;
        else smdVarChanged(tab, v, 0, smdGetRowCount(tab));
    }
    MEMFree(&cols), MEMFree(&C);
    return result;
}

// A formula column of the table; 0 when the column or formula cannot be made.
static SmdVar *formulaColumn(SmdTable *t, const unsigned char *name, ExprNodes f) {
    SmdVar *v = newNumericColumn(t, name);
    ExprRecord *rec = v && f ? exprNew(t, v) : nullptr;
    if (!rec) return nullptr;
    exprSetColumnFormula(rec, f);
    smdVarChanged(t, v, 0, smdGetRowCount(t));
    return v;
}

static ExprNodes term(double c, ExprNodes x) { return exprMakeMul(exprMakeNumber(c), x); }

// "Pred " + the X column: the level of the largest probability, the first
// on ties, as a match of their maximum against each level's column.
static SmdVar *predictedGroup(SmdTable *t, MdlEffect *f, SmdVar *const *prob, int32_t L) {
    SmdVar *x = f->columns[0]->column;
    bool numeric = smdVarType(x) == smdNumeric;
    Str255 name;
    pstrCopy(PSTR("Pred "), name);
    pstrAppend(name, f->columns[0]->name);
    // The new column copies the X column's type and width so that it can hold the same levels.
    SmdVar *v = smdVarNew(t, name, (int16_t)smdVarWidth(x), smdVarType(x), 2, 0);
    if (!v) return nullptr;
    smdAddVar(t, v, -1);
    ExprNodes args = exprMakeNumber(-VEC_BIG), pairs = nullptr;
    const double *values = (const double *)f->columns[0]->levelValues;
    for (int32_t l = 0; l < L; l++) {
        args = exprNodesJoin(args, exprMakeColumnRef(prob[l]));
        ExprNodes level = numeric && values ? exprMakeNumber(values[l])
                                            : exprMakeString(f->levelNames && f->levelNames[l] ? f->levelNames[l] : PSTR(""));
        ExprNodes pair = exprNodesJoin(exprMakeColumnRef(prob[l]), level);
        pairs = pairs ? exprNodesJoin(pairs, pair) : pair;
    }
    // The unpaired last item is the result when no level's probability equals the maximum.
    pairs = exprNodesJoin(pairs, numeric ? exprMakeMissing() : exprMakeString(PSTR("")));
    ExprNodes formula = exprMakeMatch(exprMakeMax(args), pairs);
    ExprRecord *rec = formula ? exprNew(t, v) : nullptr;
    if (!rec) return nullptr;
    exprSetColumnFormula(rec, formula);
    smdVarChanged(t, v, 0, smdGetRowCount(t));
    return v;
}

int32_t manovaSaveDiscrim(FitModelInfo *m, Fitman *fm) {
    FitRecord *fit = &fm->fit;
    int32_t ny = fit->ny;
    MdlEffect *f = m->xEffectCount == 2 ? &m->effects[1] : nullptr;
    // Requires an intercept plus one effect with means. The limit of 30 responses matches the
    // fixed arrays y and ml below, and dfE of at least 1 keeps the covariance division valid.
    if (!f || f->kind != 1 || f->cellCount < 2 || f->cellCount > 50 || ny < 2 || ny > 30 || !f->lsMeans ||
        fm->dfE < 1) {
        alertMessage(manovaText(47));
        return 2;
    }
    SmdTable *t = m->table;
    FitRun *run = &fm->report->run;
    int32_t np = ny * (ny + 1) / 2, L = f->cellCount;
    double *si = MEMNewDoublesZero(np, PSTR("si"));
    char *flags = (char *)MEMNewClear(ny + 1, PSTR("si flags"));
    double *work = MEMNewDoublesZero(2 * ny, PSTR("si work"));
    // Slot 0 is the shared Dist[0], 1 to L the level distances and L + 1 to 2L the probabilities:
    // 7 slots for 3 levels.
    SmdVar **dist = (SmdVar **)MEMNewClear((2 * L + 1) * (int32_t)sizeof(void *), PSTR("dist cols"));
    if (!si || !flags || !work || !dist) {
        MEMFree(&si), MEMFree(&flags), MEMFree(&work), MEMFree(&dist);
        return 1;
    }
    for (int32_t i = 0; i < np; i++) si[i] = fm->E[i] / fm->dfE;
    memset(flags, '0', (size_t)ny);
    for (int32_t i = 0; i < ny; i++) symSweep(si, i, ny, flags, work, 1e-12);
    // A pivot the sweep rejected belongs to a response that depends on earlier ones; clearing its
    // row and column drops it from the distance.
    for (int32_t i = 0; i < ny; i++)
        if (flags[i] != '1')
            for (int32_t j = 0; j < ny; j++) si[symIndex(i, j)] = 0;
    SmdVar *y[30];
    for (int32_t j = 0; j < ny; j++) y[j] = run->columns[run->columnCount - ny + j].column;
    int32_t result = 0;
    ExprNodes q = 0;
    for (int32_t i = 0; i < ny; i++)
        for (int32_t j = 0; j <= i; j++) {
            // The loop covers one triangle, so an off-diagonal element counts twice: 2 on the
            // diagonal and -1 beside it give 2 y1 y1 - 2 y1 y2 + ....
            double c = si[symIndex(i, j)] * (i != j ? 2 : 1);
            if (c == 0) continue;
            ExprNodes tm = term(c, exprMakeMul(exprMakeColumnRef(y[i]), exprMakeColumnRef(y[j])));
            q = q ? exprMakeAdd(q, tm) : tm;
        }
    dist[0] = formulaColumn(t, PSTR("Dist[0]"), q ? q : exprMakeNumber(0));
    if (!dist[0]) result = 1;
    double *tl = work;
    // Expands (y - m)' S^-1 (y - m) into Dist[0] - 2 m' S^-1 y + m' S^-1 m, so the quadratic part
    // is computed once for the levels. For one response with S^-1 = 2, m = 3 and y = 4 this is 32
    // - 48 + 18 = 2.
    for (int32_t l = 0; l < L && result == 0; l++) {
        double ml[30];
        for (int32_t j = 0; j < ny; j++) ml[j] = f->lsMeans[L * j + l];
        symMulMat(si, ml, tl, ny, 1);
        ExprNodes e = exprMakeColumnRef(dist[0]);
        for (int32_t i = 0; i < ny; i++)
            if (tl[i] != 0) e = exprMakeAdd(e, term(-2 * tl[i], exprMakeColumnRef(y[i])));
        e = exprMakeAdd(e, exprMakeNumber(vecDot(ml, tl, ny)));
        Str255 name, level;
        pstrCopy(PSTR("Dist["), name);
        pstrCopy(f->levelNames && f->levelNames[l] ? f->levelNames[l] : PSTR(""), level);
        pstrAppend(name, level);
        pstrAppend(name, PSTR("]"));
        dist[l + 1] = formulaColumn(t, name, e);
        if (!dist[l + 1]) result = 1;
    }
    // The normal density without its constant, which is the same for the levels because they share
    // one covariance matrix.
    auto density = [&](int32_t l) {
        return exprMakePow(exprMakeE(), exprMakeMul(exprMakeNumber(-0.5), exprMakeColumnRef(dist[l + 1])));
    };
    SmdVar *p0 = nullptr;
    if (result == 0) {
        ExprNodes s = density(0);
        for (int32_t l = 1; l < L; l++) s = exprMakeAdd(s, density(l));
        p0 = formulaColumn(t, PSTR("Prob[0]"), s);
        if (!p0) result = 1;
    }
    SmdVar **prob = dist + L + 1;
    for (int32_t l = 0; l < L && result == 0; l++) {
        Str255 name;
        pstrCopy(PSTR("Prob["), name);
        pstrAppend(name, f->levelNames && f->levelNames[l] ? f->levelNames[l] : PSTR(""));
        pstrAppend(name, PSTR("]"));
        // 1 / sum over m of exp(-(Dist[m] - Dist[l])/2): the same ratio, but a
        // row far from every mean no longer gives 0/0.
        ExprNodes s = nullptr;
        // The term with m2 equal to l is 1, so the divisor is at least 1. Distances of 2 and 4
        // give the first level 1 / (1 + exp(-1)) = 0.731 and the second 1 / (exp(1) + 1) = 0.269.
        for (int32_t m2 = 0; m2 < L; m2++) {
            ExprNodes diff = exprMakeSub(exprMakeColumnRef(dist[m2 + 1]), exprMakeColumnRef(dist[l + 1]));
            // The power is capped where the formula engine's exponential would overflow.
            ExprNodes power = exprMakeMin(exprNodesJoin(exprMakeMul(exprMakeNumber(-0.5), diff), exprMakeNumber(700)));
            ExprNodes e = exprMakePow(exprMakeE(), power);
            s = s ? exprMakeAdd(s, e) : e;
        }
        prob[l] = formulaColumn(t, name, exprMakeDiv(exprMakeNumber(1), s));
        if (!prob[l]) result = 1;
    }
    if (result == 0 && !predictedGroup(t, f, prob, L)) result = 1;
    MEMFree(&si), MEMFree(&flags), MEMFree(&work), MEMFree(&dist);
    return result;
}

int32_t manovaSaveResidPred(FitReport *rep, int32_t kind, unsigned char *const *names, const double *coef) {
    FitRun *run = &rep->run;
    FitModelInfo *m = &run->model;
    SmdTable *t = m->table;
    int32_t ny = run->yCount, nx = m->xParmCount, rows = run->rowCount;
    if (ny < 1 || nx < 1 || !coef) return 2;
    if (!fitRowsFollow(m)) return 3;
    // Per row of the fit, each saved on its own row of the table as it is now.
    double *out = MEMNewDoublesMissing(ny * (rows > 0 ? rows : 1), PSTR("vCol"));
    double *x = MEMNewDoublesZero(nx + ny + 1, PSTR("vCol x"));
    if (!out || !x) {
        MEMFree(&out), MEMFree(&x);
        return 2;
    }
    double miss = numMissingValue();
    for (int32_t r = 0; r < rows; r++) {
        // A row that cannot be loaded keeps the missing values out was filled with.
        if (svFitLoad(m, x, r) <= 0) continue;
        for (int32_t j = 0; j < ny; j++) {
            double p = 0;
            // Skips missing coefficients, so a parameter without an estimate adds nothing instead
            // of making the whole prediction missing.
            for (int32_t i = 0; i < nx; i++)
                if (!numIsMissing(coef[j * nx + i])) p += x[i] * coef[j * nx + i];
            double v = p;
            if (kind == 1) {
                // The loaded row carries the responses straight after its nx design values.
                double yv = x[nx + j];
                v = numIsMissing(yv) ? miss : yv - p;
            }
            // Stored one response after another, so out + j * rows is a complete column for
            // saving.
            out[j * rows + r] = v;
        }
    }
    int32_t result = 0;
    for (int32_t j = 0; j < ny && result == 0; j++) {
        Str255 name;
        pstrCopy(kind == 1 ? PSTR("Resid ") : PSTR("Pred "), name);
        const unsigned char *yn = names && names[j] ? names[j] : run->columns[run->columnCount - ny + j].name;
        pstrAppend(name, yn);
        SmdVar *v = newNumericColumn(t, name);
        if (!v || fitSaveRunValues(m, v, out + j * rows)) result = 2;
    }
    MEMFree(&out), MEMFree(&x);
    return result;
}
