// Canonical analysis of a response surface: the fitted model is, in its
// response-surface factors, y = b0 + b'x + x'Ax. From the estimates come b
// and A, the stationary point -A⁻¹b/2 with the prediction there, and the
// eigen-decomposition of A that names the point a maximum, a minimum or a
// saddle. A mixture fitted without intercept first eliminates its last
// factor through the constraint the factors obey.
#include <cmath>
#include <cstring>

#include "display/services.h"
#include "display/ctlleaf.h"
#include "display/editleaf.h"
#include "fit/core/screening/screen.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "numeric/eigen.h"
#include "numeric/matrix.h"
#include "numeric/sweep.h"

static const unsigned char *label3(int16_t item) { return dspStrListItem(3, item); }

int32_t fitRsmFactorIndex(const StatVar *column, StatVar *const *list, int32_t count) {
    for (int32_t i = 0; i < count; i++)
        if (list[i] == column) return i;
    return -1;
}

// The records whose Contour Plot button is shown, so that the button's
// number finds its record (a button carries 32 bits, not a pointer).
enum : int32_t { rsmButtonRoom = 64 };
static FitRsm *gButtons[rsmButtonRoom];

static uint32_t buttonId(FitRsm *r) {
    for (int32_t i = 0; i < rsmButtonRoom; i++)
        if (!gButtons[i]) {
            gButtons[i] = r;
            return (uint32_t)i + 1;
        }
    return 0;
}

static void buttonForget(FitRsm *r) {
    for (int32_t i = 0; i < rsmButtonRoom; i++)
        if (gButtons[i] == r) gButtons[i] = nullptr;
}

void fitRsmFree(FitRsm *r) {
    buttonForget(r);
    MEMFree(&r->block);
    MEMFree(&r->names);
    MEMFree(&r->eigenTable);
    MEMFreePtr(r);
}

static void rsmCleanup(UtilCleanup *u) {
    FitRsm *r = (FitRsm *)u;
    buttonForget(r);
    MEMFree(&r->block), MEMFree(&r->names), MEMFree(&r->eigenTable);
    MEMFreePtr(u);
}

static int32_t findFactors(FitRsm *r, FitModelInfo *m) {
    for (int32_t e = 1; e < m->xEffectCount; e++) {
        MdlEffect *f = &m->effects[e];
        if (!(f->attributes & mdlAttrSurface)) continue;
        if (f->columnCount > 2) return alertMessage(screenText(57)), 2;
        for (int32_t j = 0; j < f->columnCount; j++)
            if (f->columns[j]->modelType != 0) return alertMessage(screenText(58)), 2;
        for (int32_t j = 0; j < f->columnCount; j++) {
            if (fitRsmFactorIndex(f->columns[j], r->factors, r->q) >= 0) continue;
            if (r->q >= rsmMaxFactors) return alertMessage(screenText(77)), 2;
            r->factors[r->q++] = f->columns[j];
        }
    }
    if (r->q == 0) return 2;
    for (int32_t i = 0; i < r->q; i++) {
        r->columnIndex[i] = (int32_t)(r->factors[i] - m->columns);
        if (r->columnIndex[i] < 0 || r->columnIndex[i] >= m->columnCount) return alertBug(PSTR("RSM noTerm")), 2;
    }
    return 0;
}

static double &Qel(FitRsm *r, int32_t i, int32_t j) { return r->Q[i >= j ? symIndex(i, j) : symIndex(j, i)]; }

static int32_t coefficients(FitRsm *r, FitModelInfo *m, const double *relation) {
    r->useConstraint = relation != nullptr;
    for (int32_t e = 1; e < m->xEffectCount; e++) {
        MdlEffect *f = &m->effects[e];
        int32_t k = 0, pos[2] = {-1, -1};
        double s = 1;
        for (int32_t j = 0; j < f->columnCount; j++) {
            int32_t at = fitRsmFactorIndex(f->columns[j], r->factors, r->q);
            if (at >= 0) {
                k++;
                pos[0] = pos[1], pos[1] = at;
            } else if (f->columns[j]->modelType == 0 && m->columnMeans) {
                s *= m->columnMeans[f->columns[j] - m->columns];
            }
        }
        if (k == 0 || f->parmCount < 1) continue;
        int32_t parm = f->firstParm + r->offset;
        double est = r->estimates[parm];
        if (numIsMissing(est)) est = 0;
        s *= est;
        if (k == 1) {
            r->b[pos[1]] += s;
            if (relation) r->constraint[pos[1]] = relation[f->firstParm];
        } else if (k == 2) {
            Qel(r, pos[0], pos[1]) += s;
            if (pos[0] == pos[1]) r->useConstraint = 0;
        } else {
            alertMessage(screenText(59));
            return 2;
        }
    }
    if (r->useConstraint) {
        double c = r->constraint[r->q - 1];
        if (c == 0) return alertMessage(PSTR("Bad Coefficent on factor")), 2;
        for (int32_t i = 0; i < r->q; i++) r->constraint[i] /= c;
        // The swept matrix keeps the relation with its signs turned: the
        // constant is -Σ c_i x_i, so x_t = d - Σ m_i x_i with d = -1/c.
        r->d = -1 / c;
    }
    return 0;
}

// W: A in its q x q block (half the cross coefficients off the diagonal),
// b in its last row, 0 in the corner; with a constraint, the last factor
// eliminated, leaving order m + 1.
static void workingMatrix(FitRsm *r, double *W) {
    int32_t q = r->q, n = q + 1;
    if (q < 1 || q > rsmMaxFactors) return;
    for (int32_t i = 0; i < symIndex(n, 0); i++) W[i] = 0;
    for (int32_t i = 0; i < q; i++)
        for (int32_t j = 0; j <= i; j++) W[symIndex(i, j)] = i == j ? Qel(r, i, i) : Qel(r, i, j) / 2;
    for (int32_t i = 0; i < q; i++) W[symIndex(q, i)] = r->b[i];
    r->m = q;
    if (!r->useConstraint) return;
    int32_t t = q - 1, m = q - 1;
    const double *mi = r->constraint;
    double d = r->d, wtt = W[symIndex(t, t)], bt = r->b[t];
    double *bp = W + symIndex(q, 0);
    double reduced[rsmMaxFactors * (rsmMaxFactors + 1) / 2];
    for (int32_t i = 0; i < m; i++)
        for (int32_t j = 0; j <= i; j++)
            // x_t² carries m_i m_j; d enters only the linear and constant parts.
            reduced[symIndex(i, j)] = W[symIndex(i, j)] + mi[i] * mi[j] * wtt - W[symIndex(t, i)] * mi[j] -
                                      W[symIndex(t, j)] * mi[i];
    double bnew[rsmMaxFactors];
    for (int32_t i = 0; i < m; i++) bnew[i] = bp[i] + 2 * d * W[symIndex(t, i)] - mi[i] * bt - 2 * d * mi[i] * wtt;
    for (int32_t i = 0; i < symIndex(n, 0); i++) W[i] = 0;
    for (int32_t i = 0; i < m; i++)
        for (int32_t j = 0; j <= i; j++) W[symIndex(i, j)] = reduced[symIndex(i, j)];
    for (int32_t i = 0; i < m; i++) W[symIndex(m, i)] = bnew[i];
    r->m = m;
}

static void stationaryPoint(FitRsm *r, double *W) {
    int32_t m = r->m;
    char flags[rsmMaxFactors + 2];
    double work[rsmMaxFactors + 2];
    memset(flags, '0', sizeof flags);
    r->singular = 0;
    for (int32_t k = 0; k < m; k++) {
        symSweep(W, k, m + 1, flags, work, -1.491668147e-154);
        if (flags[k] != '1') {
            r->singular = 1;
            for (int32_t j = 0; j <= m; j++) W[k >= j ? symIndex(k, j) : symIndex(j, k)] = 0;
        }
    }
    for (int32_t i = 0; i < m; i++) r->xs[i] = -0.5 * W[symIndex(m, i)];
    if (r->useConstraint) {
        double v = r->d;
        for (int32_t i = 0; i < m; i++) v -= r->constraint[i] * r->xs[i];
        r->xs[r->q - 1] = v;
    }
    r->outside = 0;
    for (int32_t i = 0; i < r->q; i++)
        if (r->xs[i] > r->factors[i]->max || r->xs[i] < r->factors[i]->min) r->outside = 1;
}

static void prediction(FitRsm *r, FitModelInfo *m) {
    r->predicted = numMissingValue();
    int32_t total = 1;
    for (int32_t e = 0; e < m->effectCount; e++) total += m->effects[e].parmCount;
    double *values = MEMNewDoublesZero(m->columnCount + total, PSTR("rsm x"));
    int16_t *levels = (int16_t *)MEMNewClear(m->columnCount * 2 + 2, PSTR("rsm x"));
    if (values && levels) {
        double *x = values + m->columnCount;
        for (int32_t c = 0; c < m->columnCount; c++) values[c] = m->columnMeans ? m->columnMeans[c] : 0;
        for (int32_t i = 0; i < r->q; i++) values[r->columnIndex[i]] = r->xs[i];
        if (mdlDesignAtSettings(m, x, values, levels) >= 0) {
            double v = 0;
            for (int32_t i = 0; i < m->xParmCount; i++)
                if (!numIsMissing(r->estimates[i + r->offset])) v += x[i] * r->estimates[i + r->offset];
            r->predicted = v;
        }
    }
    MEMFree(&values);
    MEMFree(&levels);
}

// 0, 2 refused after message 4, or -19.. for an inexact decomposition (noted).
static int32_t canonical(FitRsm *r, const double *W, int32_t *note) {
    int32_t m = r->m;
    double A[rsmMaxFactors * (rsmMaxFactors + 1) / 2];
    for (int32_t i = 0; i < symIndex(m, 0); i++) A[i] = W[i];
    double work[8 * rsmMaxFactors + rsmMaxFactors];
    int32_t status = symEigen(m, A, r->values, m, r->vectors, work);
    *note = status < -19;
    if (status <= -30) return alertMessage(screenText(78)), 2;
    int32_t neg = 0, pos = 0;
    for (int32_t i = 0; i < m; i++) {
        if (fabs(r->values[i]) < 1e-20) r->values[i] = 0;
        neg += r->values[i] < 0, pos += r->values[i] > 0;
    }
    r->kind = neg && pos ? 89 : neg ? 90 : pos ? 91 : 92;
    return 0;
}

static int32_t contourButton(uintptr_t id, int32_t code) {
    if (id >= 1 && id <= (uint32_t)rsmButtonRoom && gButtons[id - 1]) fitRsmContourButton(gButtons[id - 1], (int16_t)code);
    return 0;
}

static int32_t contourClick(intptr_t a, intptr_t, Point, const Rect *) {
    fitRsmContourButton((FitRsm *)a, 1);
    return dspHandled;
}

static void report(FitRsm *r, DspNode *parent, int32_t note) {
    int32_t q = r->q, m = r->m;
    DspNode *results = dspNewVList(nullptr, nullptr);
    r->results = results;
    if (r->singular) dspAppendChild(results, dspNewStrLeaf(screenText(60)));
    if (note) dspAppendChild(results, dspNewStrLeaf(screenText(61)));
    // The coefficient table: the lower triangle of Q, then the row b.
    double *coef = r->block + 2 * q * q + 5 * q;  // (q + 1) x q, by columns
    for (int32_t j = 0; j < q; j++) {
        for (int32_t i = 0; i < q; i++) coef[j * (q + 1) + i] = i >= j ? Qel(r, i, j) : numMissingValue();
        coef[j * (q + 1) + q] = r->b[j];
    }
    DspNode *ctab = dspNewHTab(dspNewStvLeaf(q + 1, r->names, PSTR(""), 3600), nullptr);
    for (int32_t j = 0; j < q; j++) dspAppendChild(ctab, dspNewNumvLeaf(q + 1, coef + j * (q + 1), 9, 99, r->names[j], 3600));
    dspAppendChild(results, dspNewReveal(1, 3600, dspNewStrLeaf(PSTR("Coef")), ctab));
    if (!r->singular) {
        DspNode *tab = dspNewHTab(dspNewStvLeaf(q, r->names, label3(94), 3610), nullptr);
        dspAppendChild(tab, dspNewNumvLeaf(q, r->xs, 9, 98, label3(95), 3610));
        DspNode *body = dspNewVList(tab, dspNewHList(dspNewStrLeaf(label3(96)), dspNewStrLeaf(label3((int16_t)r->kind))));
        if (r->useConstraint) dspAppendChild(body, dspNewStrLeaf(screenText(73)));
        if (r->outside) dspAppendChild(body, dspNewStrLeaf(screenText(62)));
        if (!numIsMissing(r->predicted))
            dspAppendChild(body, dspNewHList(dspNewStrLeaf(screenText(63)), dspNewNumLeaf(&r->predicted, 9, 99)));
        dspAppendChild(results, dspNewReveal(1, 3610, dspNewStrLeaf(label3(93)), body));
    }
    // Each eigenvalue above its eigenvector.
    static const unsigned char eigenLabel[] = "\x0a" "Eigenvalue";
    const unsigned char **rows = r->names + q + 1;
    rows[0] = eigenLabel;
    for (int32_t i = 0; i < m; i++) rows[i + 1] = r->names[i];
    for (int32_t k = 0; k < m; k++) {
        r->eigenTable[k * (m + 1)] = r->values[k];
        for (int32_t i = 0; i < m; i++) r->eigenTable[k * (m + 1) + 1 + i] = r->vectors[k * m + i];
    }
    DspNode *etab = dspNewHTab(dspNewStvLeaf(m + 1, rows, label3(94), 3620), nullptr);
    for (int32_t k = 0; k < m; k++) dspAppendChild(etab, dspNewNumvLeaf(m + 1, r->eigenTable + k * (m + 1), 8, 5, PSTR(""), 3620));
    dspAppendChild(results, dspNewReveal(0, 3620, dspNewStrLeaf(label3(98)), dspNewVList(dspNewStrLeaf(label3(97)), etab)));
    // Contour settings from each column's axis.
    for (int32_t i = 0; i <= q; i++) {
        const AxisRecord *a = &r->factors[i]->axis;
        r->low[i] = a->orig, r->high[i] = a->orig + a->width, r->step[i] = a->major;
        r->checks[i] = i < 2 ? dspCheckOn : 0;
    }
    if (r->useConstraint) r->low[q - 1] = r->high[q - 1] = r->step[q - 1] = numMissingValue();
    if (q > 1 && r->factors[q]->modelType == 0) {
        DspNode *tab = dspNewHTab(dspNewCheckLeaf(q, r->checks, nullptr), nullptr);
        dspAppendChild(tab, dspNewStvLeaf(q + 1, r->names, label3(94), 3630));
        dspAppendChild(tab, dspNewNumvEdit(q + 1, r->low, 7, 99, screenText(66), 3630, nullptr, 0));
        dspAppendChild(tab, dspNewNumvEdit(q + 1, r->high, 7, 99, screenText(67), 3630, nullptr, 0));
        dspAppendChild(tab, dspNewNumvEdit(q + 1, r->step, 7, 99, screenText(68), 3630, nullptr, 0));
        DspNode *body = dspNewVList(dspNewStrLeaf(screenText(65)), tab);
        dspAppendChild(body, dspNewClicker(dspNewButLeaf(screenText(69), 1, buttonId(r), contourButton), (intptr_t)r, 1, contourClick));
        r->contours = dspNewVList(nullptr, nullptr);
        dspAppendChild(body, r->contours);
        dspAppendChild(results, dspNewReveal(0, 3630, dspNewStrLeaf(screenText(64)), body));
    }
    dspAppendChild(parent, dspNewReveal(0, 3600, dspNewStrLeaf(label3(88)), results));
}

int32_t fitResponseSurface(FitReport *rep, const double *estimates, StatVar *response, int32_t offset,
                           const double *constraint, DspNode *parent) {
    FitModelInfo *m = &rep->run.model;
    if (m->xEffectCount < 2 || !m->effects) return 2;
    sbSetText(PSTR("Surface"));
    FitRsm probe{};
    probe.estimates = estimates, probe.offset = offset;
    int32_t result = findFactors(&probe, m);
    if (result) return result;
    FitRsm *r = (FitRsm *)utilCleanupAdd((int32_t)sizeof(FitRsm), (int32_t)kitFourCC("vxrs"), &m->effects[0].cleanup,
                                         rsmCleanup);
    if (!r) return 1;
    UtilCleanup link = r->link;
    *r = probe;
    r->link = link;
    r->report = rep;
    int32_t q = r->q;
    r->factors[q] = response;
    r->block = MEMNewDoublesZero(2 * q * q + 5 * q + (q + 1) * q + symIndex(q + 1, 0), PSTR("RSM matrices"));
    r->names = (const unsigned char **)MEMNewClear((2 * q + 3) * (int32_t)sizeof(void *), PSTR("RSMNames"));
    r->eigenTable = MEMNewDoublesZero((q + 1) * q, PSTR("RSM matrices"));
    if (!r->block || !r->names || !r->eigenTable) return 1;
    r->Q = r->block, r->b = r->Q + q * q, r->xs = r->b + q, r->values = r->xs + q;
    r->constraint = r->values + q, r->vectors = r->constraint + q;
    for (int32_t i = 0; i <= q; i++) r->names[i] = r->factors[i]->name;
    if ((result = coefficients(r, m, constraint))) return result;
    double *W = r->block + 2 * q * q + 5 * q + (q + 1) * q;
    workingMatrix(r, W);
    double Wsweep[symIndex(rsmMaxFactors + 1, 0)];
    memcpy(Wsweep, W, sizeof(double) * (size_t)symIndex(r->m + 1, 0));
    stationaryPoint(r, Wsweep);
    prediction(r, m);
    int32_t note = 0;
    if ((result = canonical(r, W, &note))) return result;
    report(r, parent, note);
    sbSetText(PSTR(""));
    return 0;
}

// ---- contour frames -----------------------------------------------------------

static int32_t ticked(FitRsm *r, int32_t *x, int32_t *y) {
    int32_t q = r->q, n = 0;
    for (int32_t i = 0; i < q; i++) {
        if (r->useConstraint && i == q - 1) continue;
        if (!(r->step[i] > 0)) return alertMessage(screenText(74)), -1;
    }
    for (int32_t i = 0; i < q; i++)
        if (r->checks[i] & dspCheckOn) {
            if (n == 0) *x = i;
            else if (n == 1) *y = i;
            n++;
        }
    if (n != 2) return alertMessage(screenText(70)), -1;
    if (r->useConstraint && (*x == q - 1 || *y == q - 1))
        return alertMessage(PSTR("The last term must not be checked for mixture/noint model")), -1;
    return 0;
}

// One frame's six coefficients: the design row at the settings (x, y and
// the eliminated factor at 1) times the estimates, summed per effect, goes
// to the slot of the effect's powers of x and y. 1 when a slot lies beyond
// the quadratic (the frames end there).
static int32_t frameCoefficients(FitRsm *r, int32_t x, int32_t y, const double *set, double *c, double *values,
                                 int16_t *levels, double *design) {
    FitModelInfo *m = &r->report->run.model;
    int32_t q = r->q, t = r->useConstraint ? q - 1 : -1;
    for (int32_t k = 0; k < 6; k++) c[k] = 0;
    static const int8_t slot[3][3] = {{0, 2, 5}, {1, 4, -1}, {3, -1, -1}};
    for (int32_t col = 0; col < m->columnCount; col++) values[col] = m->columnMeans ? m->columnMeans[col] : 0;
    for (int32_t i = 0; i < q; i++) values[r->columnIndex[i]] = i == x || i == y || i == t ? 1 : set[i];
    if (mdlDesignAtSettings(m, design, values, levels) < 0) return -1;
    for (int32_t e = 0; e < m->xEffectCount; e++) {
        MdlEffect *f = &m->effects[e];
        if (f->parmCount < 1) continue;
        int32_t nx = 0, ny = 0, elim = 0;
        double s = 0;
        for (int32_t p = f->firstParm; p < f->firstParm + f->parmCount; p++) {
            double b = r->estimates[p + r->offset];
            if (!numIsMissing(b)) s += design[p] * b;
        }
        for (int32_t j = 0; j < f->columnCount; j++) {
            int32_t at = fitRsmFactorIndex(f->columns[j], r->factors, q);
            nx += at == x, ny += at == y, elim += at >= 0 && at == t;
        }
        if (nx > 2 || ny > 2 || nx + ny > 2) {
            alertMessage2(screenText(71), f->name);
            return -1;
        }
        if (!elim) {
            c[slot[nx][ny]] += s;
            continue;
        }
        // x_t = d - Σ m_j x_j.
        if (elim > 1) return 1;
        for (int32_t j = 0; j < q - 1; j++) {
            double w = -r->constraint[j] * s;
            int32_t a = nx + (j == x), b = ny + (j == y);
            if (a > 2 || b > 2 || slot[a][b] < 0) return 1;
            c[slot[a][b]] += j == x || j == y ? w : w * set[j];
        }
        c[slot[nx][ny]] += r->d * s;
    }
    return 0;
}

int32_t fitRsmContourFrames(FitRsm *r, double *coefficients, double *settings, int32_t capacity) {
    int32_t x = -1, y = -1, q = r->q;
    if (ticked(r, &x, &y)) return -1;
    double set[rsmMaxFactors];
    for (int32_t i = 0; i < q; i++) set[i] = r->low[i];
    set[x] = set[y] = 1;
    if (r->useConstraint) set[q - 1] = 1;
    FitModelInfo *m = &r->report->run.model;
    int32_t total = 1;
    for (int32_t e = 0; e < m->effectCount; e++) total += m->effects[e].parmCount;
    double *values = MEMNewDoublesZero(m->columnCount + total, PSTR("contour x"));
    int16_t *levels = (int16_t *)MEMNewClear(m->columnCount * 2 + 2, PSTR("contour x"));
    if (!values || !levels) {
        MEMFree(&values), MEMFree(&levels);
        return alertNoMemory(), -1;
    }
    int32_t count = 0;
    for (;;) {
        if (count >= capacity) break;
        int32_t res = frameCoefficients(r, x, y, set, coefficients + 6 * count, values, levels, values + m->columnCount);
        if (res < 0) {
            count = -1;
            break;
        }
        if (res > 0) break;
        memcpy(settings + q * count, set, sizeof(double) * (size_t)q);
        count++;
        // The odometer over the other factors, the last one fastest.
        int32_t i = q - 1;
        for (; i >= 0; i--) {
            if (i == x || i == y || (r->useConstraint && i == q - 1)) continue;
            set[i] += r->step[i];
            if (set[i] <= r->high[i] + 1e-9 * fabs(r->step[i])) break;
            set[i] = r->low[i];
        }
        if (i < 0) break;
    }
    MEMFree(&values), MEMFree(&levels);
    return count;
}

int32_t fitRsmContourButton(FitRsm *r, int16_t button) {
    if (button != 1) return 0;
    double coef[6 * 64], set[rsmMaxFactors * 64];
    int32_t n = fitRsmContourFrames(r, coef, set, 64);
    if (n < 0) return 2;
    int32_t x = -1, y = -1, q = r->q;
    for (int32_t i = 0; i < q; i++)
        if (r->checks[i] & dspCheckOn) (x < 0 ? x : y) = i;
    // The levels are the ticks of a response axis from its low to its high value.
    StatVar z{};
    pstrCopy(r->factors[q]->name, z.name);
    axisInit(&z.axis);
    z.axis.orig = r->low[q], z.axis.width = r->high[q] - r->low[q];
    z.axis.major = z.axis.tick = r->step[q];
    FitModelInfo *m = &r->report->run.model;
    DspNode *flip = nullptr, *previous = nullptr;
    int32_t built = 0;
    for (int32_t f = 0; f < n; f++) {
        Str255 status;
        pstrCopy(PSTR("Contour frame="), status);
        pstrAppendLong(status, f + 1);
        pstrAppend(status, PSTR(" "));
        sbSetText(status);
        if (f > 0 && hostEscPressed()) break;
        DspNode *graph = nullptr, *frame = nullptr;
        int32_t rc = fitContourTrace(coef + 6 * f, &m->effects[0].cleanup, r->factors[x], r->factors[y], &z, &graph,
                                     &frame);
        if (rc) {
            dspDispose(graph), dspDispose(flip);
            return rc;
        }
        if (previous) dspFrameLinkWidth(previous, frame), dspFrameLinkHeight(previous, frame);
        previous = frame;
        // The label's text lives as long as the frame's contour record.
        struct FrameLabel {
            UtilCleanup link;
            Str255 text;
        };
        FrameLabel *label = (FrameLabel *)utilCleanupAdd((int32_t)sizeof(FrameLabel), (int32_t)kitFourCC("vxcl"),
                                                         &m->effects[0].cleanup, utilCleanupFreeProc);
        if (!label) {
            dspDispose(graph), dspDispose(flip);
            return alertNoMemory(), 1;
        }
        unsigned char *text = label->text;
        text[0] = 0;
        for (int32_t i = 0; i < q; i++) {
            if (i == x || i == y || (r->useConstraint && i == q - 1)) continue;
            Str255 v;
            numFormatDouble(v, set[q * f + i], 7, 99);
            pstrAppend(text, r->factors[i]->name), pstrAppend(text, PSTR("=")), pstrAppend(text, v),
                pstrAppend(text, PSTR(" "));
        }
        DspNode *item = dspNewVList(dspNewStrLeaf(text), graph);
        if (flip) dspAppendChild(flip, item);
        else flip = dspNewFlip(item, nullptr);
        built++;
    }
    if (!flip) return 0;
    dspAppendChild(r->contours, flip);
    r->frameCount += built;
    docRelayout(&r->report->doc, r->report->root);
    docInval(&r->report->doc);
    return 0;
}
