// Moments, correlations, density ellipses, group quantiles, inverse
// prediction and Clenshaw series.
#include "numeric/moments.h"

#include <cmath>

#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "numeric/distcentral.h"
#include "numeric/matrix.h"
#include "foundation/alerts.h"
#include "host/services.h"
#include "shell/services.h"
#include "numeric/sortties.h"

// Turns columns of doubles into summary figures, with small row filters deciding which rows count.
// Moments and correlations first find the means, then take sums of squares in a power-of-two unit
// that is multiplied back into the standard deviations. The higher moments start from a VecMoments
// record that vecMoments has already filled, so both calls must be given the same rows. Quantiles
// sort row numbers into tie groups and walk their cumulative counts. Inverse prediction and the
// series evaluator stand apart, and both write to arguments they also read: the first changes x
// for a moment, the second replaces kind with a status.
double vecScaleUnit(double x) {
    return x != 0 && std::isfinite(x) ? std::ldexp(1.0, std::ilogb(x)) : 1;
}

// Frame coordinates of the display tree (a value as a 16-bit fraction of
// the axis); the program's final link takes it from there.
int16_t xyFract(double value, int32_t scaleType, double orig, double width);

enum : uint16_t { rowExcluded = 0x0002 };

// Weight times frequency of row i, or false when the row is left out.
static bool rowWeight(int32_t i, const double *values, const double *second, const double *weights, const int32_t *freq,
                      const uint16_t *rowStates, double *w, double *f) {
    if (rowStates && (rowStates[i] & rowExcluded)) return false;
    // The second column is looked at for missing values and nothing else, so the moments of one
    // column can be limited to rows where its partner is present too.
    if (numIsMissing(values[i]) || (second && numIsMissing(second[i]))) return false;
    *w = 1.0;
    *f = 1.0;
    if (weights) {
        if (numIsMissing(weights[i])) return false;
        *w = weights[i];
    }
    // Weight 0.5 with frequency 3 gives w = 1.5 and f = 3: sums use w, counts use f.
    if (freq) {
        if (freq[i] == 0) return false;
        *f = freq[i];
        *w *= *f;
    }
    // A row of weight 0 still gets here, so it adds to the count but nothing to the weighted sums;
    // a frequency of 0 drops the row from both.
    return true;
}

// The weighted sum of squares about the mean in units of a power of two
// near the largest deviation, which it returns in *unit.
static double momentsAboutMean(const double *values, const double *second, const double *weights,
                               const int32_t *freq, const uint16_t *rowStates, int32_t n, double mean, double *unit) {
    double top = 0.0, S = 0.0, w, f;
    // Rows of weight 0 have no say in the unit, since they add nothing to the sum. A largest
    // deviation of 5 gives the unit 4, so scaled deviations stay below 2 and their squares below
    // 4.
    for (int32_t i = 0; i < n; i++)
        if (rowWeight(i, values, second, weights, freq, rowStates, &w, &f) && w != 0)
            top = std::fmax(top, std::fabs(values[i] - mean));
    *unit = top > 0 && std::isfinite(top) ? vecScaleUnit(top) : 1.0;
    for (int32_t i = 0; i < n; i++)
        if (rowWeight(i, values, second, weights, freq, rowStates, &w, &f)) {
            double d = (values[i] - mean) / *unit;
            S += w * d * d;
        }
    // The sum is in squared units, so the caller takes the root first and then multiplies by the
    // unit.
    return S;
}

// Two passes: the mean from the deviations from the first usable value
// (exact for data with many leading digits in common), then the sum of
// squares about the mean itself, in units of a power of two near the
// largest deviation so that it neither overflows near 1e300 nor underflows
// near 1e-300.
void vecMoments(const double *values, const double *second, const double *weights, const int32_t *freq,
                const uint16_t *rowStates, int32_t n, VecMoments *m) {
    double miss = numMissingValue();
    double s = 0.0, S1 = 0.0, W = 0.0, N = 0.0;
    bool first = true, spread = false;
    for (int32_t i = 0; i < n; i++) {
        double w, f;
        if (!rowWeight(i, values, second, weights, freq, rowStates, &w, &f)) continue;
        // Taking deviations from a data value keeps the sums small. For 1000000001, 1000000002 and
        // 1000000003, s is the first, S1 = 0 + 1 + 2 = 3 and W = 3, which gives the mean
        // 1000000002.
        if (first) {
            s = values[i];
            first = false;
        }
        double d = values[i] - s;
        // Stays false when the weighted rows all hold the same value. The sum of squares is then
        // set to 0 outright, so rounding in the mean cannot produce a tiny false spread.
        spread |= d != 0 && w != 0;
        S1 += w * d;
        W += w;
        N += f;
    }
    m->mean = m->stdDev = m->stdErr = m->upper95 = m->lower95 = miss;
    // Without positive weight the mean, spread and limits stay missing, but count and sumWgt are
    // still filled in below.
    if (W > 0.0) {
        m->mean = (W * s + S1) / W;
        double unit = 1.0;
        double SS = spread && !numIsMissing(m->mean)
                        ? momentsAboutMean(values, second, weights, freq, rowStates, n, m->mean, &unit)
                        : 0.0;
        if (!std::isfinite(SS)) SS = miss;
        // A sum that overflowed all the same leaves the spread missing.
        if (N > 1.0 && !numIsMissing(SS) && !numIsMissing(m->mean)) {
            // The variance divides by the summed frequencies less one, while the standard error
            // divides by the root of the summed weights. Without weights N and W are equal; SS = 8
            // in unit 1 with N = 3 gives a standard deviation of 2.
            double v = SS / (N - 1.0);
            m->stdDev = v > 0.0 ? unit * sqrt(v) : 0.0;
            m->stdErr = m->stdDev / sqrt(W);
            double t = quantileTCritical(2, (int32_t)(N - 1.0));
            m->upper95 = m->mean + t * m->stdErr;
            m->lower95 = m->mean - t * m->stdErr;
        }
    }
    m->count = N;
    m->sumWgt = W;
}

// Needs the mean, stdDev and count that vecMoments left in m for the same arguments. If the mean
// or stdDev is missing, as with a count of 1, the five figures set here stay missing, the sum
// included.
void vecMomentsMore(const double *values, const double *second, const double *weights, const int32_t *freq,
                    const uint16_t *rowStates, int32_t n, VecMoments *m) {
    double miss = numMissingValue();
    m->sum = m->variance = m->skewness = m->kurtosis = m->cv = miss;
    if (numIsMissing(m->mean) || numIsMissing(m->stdDev)) return;
    double S3 = 0.0, S4 = 0.0;
    for (int32_t i = 0; i < n; i++) {
        double w, f;
        if (!rowWeight(i, values, second, weights, freq, rowStates, &w, &f)) continue;
        double z = (values[i] - m->mean) / m->stdDev;
        S3 += w * z * z * z;
        S4 += w * z * z * z * z;
    }
    double N = m->count;
    m->sum = N * m->mean;
    // The small-sample factors divide by N - 2 and, for kurtosis, N - 3, hence the two guards on
    // N.
    if (N > 2.0) m->skewness = N / ((N - 1.0) * (N - 2.0)) * S3;
    // This is excess kurtosis, near 0 for normal data. The values 1, 2, 3, 4 give S4 = 3.69, so 20
    // / 6 * 3.69 - 27 / 2 = -1.2.
    if (N > 3.0)
        m->kurtosis = N * (N + 1.0) / ((N - 1.0) * (N - 2.0) * (N - 3.0)) * S4 -
                      3.0 * (N - 1.0) * (N - 1.0) / ((N - 2.0) * (N - 3.0));
    // A stdDev of 0 makes z a division by zero; the non-finite result becomes missing here, while
    // variance and cv can still be reported.
    if (!std::isfinite(m->skewness)) m->skewness = miss;
    if (!std::isfinite(m->kurtosis)) m->kurtosis = miss;
    m->cv = m->mean == 0.0 ? 0.0 : 100.0 * m->stdDev / m->mean;
    m->variance = m->stdDev * m->stdDev;
    if (!std::isfinite(m->variance) || !std::isfinite(m->cv)) {
        if (!std::isfinite(m->variance)) m->variance = miss;
        if (!std::isfinite(m->cv)) m->cv = miss;
    }
}

// ---- correlations ------------------------------------------------------------

static bool corrRow(int32_t i, const double *const *cols, int32_t k, const double *weights, const int32_t *freq,
                    const uint16_t *rowStates, double *row, double *w, double *f) {
    if (rowStates && (rowStates[i] & rowExcluded)) return false;
    *w = weights ? weights[i] : 1.0;
    *f = freq ? freq[i] : 1.0;
    if (numIsMissing(*w)) return false;
    *w *= *f;
    // Unlike rowWeight, this filter drops a row whose weight is 0, so such a row adds nothing to
    // the summed frequency either.
    if (*w == 0.0) return false;
    for (int32_t v = 0; v < k; v++) {
        row[v] = cols[v][i];
        // One missing value drops the row for the whole set of columns, so the correlations all
        // rest on the same rows.
        if (numIsMissing(row[v])) return false;
    }
    return true;
}

// The first pass finds the weighted means and the largest magnitudes, the second adds scaled cross
// products into the packed triangle corr, and the last step divides these by the roots of the
// diagonal. Returns 1 without memory, before any output is written, 2 when no positive weight is
// left (means, sds and corr are then missing), and 0 otherwise.
int32_t symCorrFromColumns(const double *const *cols, int32_t k, const double *weights, const int32_t *freq,
                           const uint16_t *rowStates, int32_t n, double *corr, double *means, double *sds,
                           double *sumWgt, int32_t *sumFreq, int32_t *unused) {
    // Deviations are taken in units of a power of two near each column's
    // largest value: their squares neither overflow nor underflow, and the
    // sums are otherwise those of the plain deviations to the last bit.
    double *row = MEMNewDoubles(2 * k, PSTR("corrData"));
    if (!row) return 1;
    // One allocation serves both arrays, so freeing row frees unit too. unit holds each column's
    // largest magnitude until the means are final, and its power of two from then on.
    double *unit = row + k;
    double miss = numMissingValue(), W = 0.0, F = 0.0, w, f;
    int32_t used = 0, tri = k * (k + 1) / 2;
    for (int32_t v = 0; v < k; v++) means[v] = 0.0, unit[v] = 0.0;
    for (int32_t i = 0; i < n; i++) {
        if (!corrRow(i, cols, k, weights, freq, rowStates, row, &w, &f)) continue;
        for (int32_t v = 0; v < k; v++) means[v] += w * row[v], unit[v] = std::fmax(unit[v], std::fabs(row[v]));
        W += w;
        F += f;
        used++;
    }
    if (unused) *unused = n - used;
    *sumWgt = W;
    *sumFreq = (int32_t)F;
    if (!(W > 0.0)) {
        for (int32_t v = 0; v < k; v++) means[v] = sds[v] = miss;
        for (int32_t e = 0; e < tri; e++) corr[e] = miss;
        MEMFree(&row);
        return 2;
    }
    for (int32_t v = 0; v < k; v++) {
        means[v] /= W;
        unit[v] = unit[v] > 0.0 ? vecScaleUnit(unit[v]) : 1.0;
    }
    for (int32_t e = 0; e < tri; e++) corr[e] = 0.0;
    for (int32_t i = 0; i < n; i++) {
        if (!corrRow(i, cols, k, weights, freq, rowStates, row, &w, &f)) continue;
        for (int32_t v = 0; v < k; v++) row[v] = (row[v] - means[v]) / unit[v];
        symRank1Update(row, k, w, corr);
    }
    // From here row holds the root of each column's sum of squares. The roots must be taken before
    // the next loop, which overwrites the diagonal.
    for (int32_t v = 0; v < k; v++) {
        double d = corr[symIndex(v, v)];
        // A sum of squares that overflowed leaves its column's figures missing.
        row[v] = numIsMissing(d) ? miss : d > 0.0 ? sqrt(d) : 0.0;
    }
    for (int32_t i = 0; i < k; i++) {
        for (int32_t j = 0; j < i; j++) {
            // The units cancel between e and rr, so they need no undoing here. Sums of squares 4
            // and 9 with a cross product of 3 give 3 / (2 * 3) = 0.5. A constant column gives 0,
            // on the diagonal as well.
            double rr = row[i] * row[j];
            double &e = corr[symIndex(i, j)];
            e = numIsMissing(rr) || numIsMissing(e) ? miss : rr > 0.0 ? e / rr : 0.0;
        }
        corr[symIndex(i, i)] = numIsMissing(row[i]) ? miss : row[i] * row[i] > 0.0 ? 1.0 : 0.0;
    }
    // A standard deviation is in the column's own scale, so the unit is multiplied back, and it
    // needs a summed frequency of at least 2.
    for (int32_t v = 0; v < k; v++)
        sds[v] = F < 2.0 || numIsMissing(row[v]) ? miss : unit[v] * row[v] * sqrt(1.0 / (F - 1.0));
    MEMFree(&row);
    return 0;
}

// ---- density ellipse -------------------------------------------------------

void probDensityEllipsePoints(double p, double mx, double sx, double my, double sy, double rho, int16_t *xs,
                              int16_t *ys, const VecAxisScale *xAxis, const VecAxisScale *yAxis) {
    static const double cosines[11] = {1,       0.98769, 0.95105, 0.891,   0.80901, 0.7071,
                                       0.58778, 0.45399, 0.30902, 0.15643, 0};
    // This is the chi-square quantile with 2 degrees of freedom: p = 0.95 gives c = 5.99 and L =
    // 2.45, the half-width in standard deviations. With p = 0 every point falls on the centre.
    double c = -2.0 * log(1.0 - p);
    double L = c > 0.0 ? sqrt(c) : 0.0;
    auto fx = [&](double v) { return xyFract(v, xAxis->scaleType, xAxis->orig, xAxis->width); };
    auto fy = [&](double v) { return xyFract(v, yAxis->scaleType, yAxis->orig, yAxis->width); };
    if (appTraceOn()) logPrintf("\nc=%g corr=%g xlimit=%g", c, rho, L);
    for (int32_t i = 0; i <= 10; i++) {
        double u = cosines[i] * L;
        double xr = mx + sx * u, xl = mx - sx * u;
        // At a distance u from the mean of x, the ellipse spans rho * u plus or minus h in
        // standard units of y. At the outer ends c - u * u is about 0 and may round below it,
        // hence the guard on the root.
        double prod = (c - u * u) * (1.0 - rho * rho);
        double h = prod > 0.0 ? sqrt(prod) : 0.0;
        double yUR = (rho * u + h) * sy + my, yUL = (-rho * u + h) * sy + my;
        double yDR = (rho * u - h) * sy + my, yDL = (-rho * u - h) * sy + my;
        if (appTraceOn())
            logPrintf("\ni=%d xRight=%g xLeft=%g yUpR=%g yUpL=%g yDnR=%g yDnL=%g", (int)i, xr, xl, yUR, yUL, yDR, yDL);
        // The four arcs form one closed outline of 41 points: 0 is the left end, 10 the top
        // middle, 20 the right end, 30 the bottom middle and 40 the left end again. Both xs and ys
        // need room for all 41.
        xs[i] = fx(xl);
        ys[i] = fy(yUL);
        xs[20 - i] = fx(xr);
        ys[20 - i] = fy(yUR);
        xs[20 + i] = fx(xr);
        ys[20 + i] = fy(yDR);
        xs[40 - i] = fx(xl);
        ys[40 - i] = fy(yDL);
    }
}

// ---- quantiles -----------------------------------------------------------

void quantFromGroups(const int32_t *heads, const int32_t *plink, const int32_t *freq, int32_t m, int32_t N, int32_t np,
                     const double *probs, const double *values, double *out) {
    // The group index i and the cumulative count C carry over from one probability to the next, so
    // probs must be in ascending order. At least one group is needed, as group 0 is read at once.
    int32_t i = 0;
    int64_t C = sortGroupCount(heads, plink, freq, 0);
    for (int32_t k = 0; k < np; k++) {
        double z = probs[k] * (N + 1.0);
        int64_t j = (int64_t)z;
        while (j > C) {
            // Past the last group, as for p = 1 where z = N + 1, the walk stays there and gives
            // the largest value.
            if (++i >= m) {
                i = m - 1;
                break;
            }
            C += sortGroupCount(heads, plink, freq, i);
        }
        double q = values[heads[i]];
        // Ranks j and j + 1 lie in different groups just when j equals C, and interpolation is
        // needed only then. For the values 1, 2, 3, 4 and p = 0.25, z = 1.25 and j = C = 1, so q =
        // 0.75 * 1 + 0.25 * 2 = 1.25.
        if (j == C) {
            int32_t next = i + 1 >= m ? m - 1 : i + 1;
            double frac = z - (double)j;
            q = (1.0 - frac) * q + frac * values[heads[next]];
        }
        if (appTraceRowsOn())
            logPrintf(" prob=%g z=%g jcum=%ld i=%ld icum=%ld quant=%g\n", probs[k], z, (long)j, (long)i, (long)C, q);
        out[k] = q;
    }
}

// Orders row numbers by ascending value, with 0 for equal values so that they count as ties.
// Missing values are filtered out before the sort.
static int32_t compareValues(void *context, int32_t i, int32_t j) {
    const double *v = (const double *)context;
    return v[i] < v[j] ? -1 : (v[i] > v[j] ? 1 : 0);
}

// Sorts and summarises one group at a time, reusing the same work arrays. The two result arrays
// pass to the caller, also when 1 is returned for lack of memory, in which case either may be
// null.
int32_t quantForGroups(const double *values, int32_t n, const uint16_t *rowStates, const int32_t *groups,
                       const int32_t *freq, int32_t G, int32_t indexSize, double **quantiles, int16_t **positions,
                       const VecAxisScale *axis) {
    static const double probs[11] = {0, 0.005, 0.025, 0.1, 0.25, 0.5, 0.75, 0.9, 0.975, 0.995, 1};
    *quantiles = MEMNewDoubles(G * 11, PSTR("quantiles"));
    *positions = (int16_t *)MEMNew(G * 11 * (int32_t)sizeof(int16_t), PSTR("quantF"));
    int32_t size = (indexSize > n ? indexSize : n) + 2;
    int32_t *order = (int32_t *)MEMNew(size * 4, PSTR("p")), *work = (int32_t *)MEMNew(size * 4, PSTR("q"));
    int32_t *runs = (int32_t *)MEMNew(size * 4, PSTR("r")), *plink = (int32_t *)MEMNew(size * 4, PSTR("plink"));
    int32_t *tlink = (int32_t *)MEMNew(size * 4, PSTR("tlink"));
    int32_t rc = 1;
    if (*quantiles && *positions && order && work && runs && plink && tlink) {
        rc = 0;
        for (int32_t g = 0; g < G; g++) {
            int32_t u = 0;
            for (int32_t i = 0; i < n; i++) {
                if (groups && groups[i] != g) continue;
                if (numIsMissing(values[i]) || (rowStates && (rowStates[i] & rowExcluded))) continue;
                if (freq && freq[i] <= 0) continue;
                order[u++] = i;
                // Clears the tie link an earlier group may have left for this row.
                plink[i] = -1;
            }
            // A group without usable rows is skipped, and its 11 slots are not written here.
            if (u == 0) continue;
            int32_t m = zmsort(order, work, runs, plink, tlink, u, compareValues, (void *)values);
            int32_t N = sortGroupCounts(order, plink, nullptr, m, freq);
            double q[11];
            quantFromGroups(order, plink, freq, m, N, 11, probs, values, q);
            for (int32_t k = 0; k < 11; k++) {
                // Results are stored from high to low: slot 0 is the maximum, slot 5 the median
                // and slot 10 the minimum.
                double v = q[10 - k];
                (*quantiles)[g * 11 + k] = v;
                (*positions)[g * 11 + k] = xyFract(v, axis->scaleType, axis->orig, axis->width);
            }
        }
    }
    MEMFree(&order);
    MEMFree(&work);
    MEMFree(&runs);
    MEMFree(&plink);
    MEMFree(&tlink);
    return rc;
}

// ---- inverse prediction ----------------------------------------------------

int32_t vecInvPredTerms(double *x, const double *A, const double *b, int32_t p, int32_t j, double *Q, double *P,
                        double *c) {
    // With a slope of 0 no value of x[j] can reach a target, so there is nothing to solve.
    if (b[j] == 0.0) return 1;
    double keep = x[j];
    // Q and c must be taken while x[j] is 0, so that they describe the prediction without term j.
    // The caller's value is put back before returning.
    x[j] = 0.0;
    *Q = symQuadForm(x, A, p);
    double s = 0.0;
    for (int32_t k = 0; k < p; k++)
        if (k != j) s += A[symIndex(j, k)] * x[k];
    *P = s;
    *c = vecDot(x, b, p);
    x[j] = keep;
    return 0;
}

// out holds nt estimates, then nt lower limits, then nt upper limits. The limits are the roots in
// x of (y - c - bj * x)^2 = t^2 * s * (Q + 2 * P * x + Ajj * x^2), with Ajj the diagonal element
// of A for term j.
int32_t vecInversePrediction(double t, int32_t p, double *x, int32_t nt, const double *targets, const double *A,
                             double s, const double *b, int32_t j, double *out) {
    double miss = numMissingValue();
    for (int32_t i = 0; i < 3 * nt; i++) out[i] = miss;
    double Q, P, c;
    if (vecInvPredTerms(x, A, b, p, j, &Q, &P, &c) != 0) return 1;
    if (s != 1.0) {
        Q *= s;
        P *= s;
    }
    int32_t rc = 0;
    double bj = b[j], t2 = t * t;
    for (int32_t k = 0; k < nt; k++) {
        double y = targets[k];
        out[k] = (y - c) / bj;
        // Q and P already contain s, so it appears only here. With bj = 2, Ajj = 0.25, t = 2, s =
        // 1, c = P = Q = 0 and y = 6, the estimate is 3, a = 3, bq = -24, cq = 36 and the limits
        // are 2 and 6.
        double a = bj * bj - A[symIndex(j, j)] * t2 * s;
        double bq = 2.0 * bj * (c - y) - 2.0 * t2 * P;
        double cq = (y - c) * (y - c) - t2 * Q;
        double disc = bq * bq - 4.0 * a * cq;
        // Unless a is positive, the limits do not enclose a bounded interval. The estimate is
        // kept, the limits stay missing, and the remaining targets are still worked out.
        if (!(a > 0.0) || !(disc >= 0.0)) {
            rc = 99;
            continue;
        }
        double r = sqrt(disc);
        double lo = (-bq - r) / (2.0 * a), hi = (-bq + r) / (2.0 * a);
        out[nt + k] = fmin(lo, hi);
        out[2 * nt + k] = fmax(lo, hi);
    }
    return rc;
}

// ---- Clenshaw series ---------------------------------------------------------

double vecSeriesEval(const double *coef, int32_t n, double x, int32_t *kind) {
    // kind selects the series on entry and returns the status, 0 or 1, so the caller must set it
    // again before each call.
    if (fabs(x) > 1.0 || n < 0) {
        *kind = 1;
        return VEC_BIG;
    }
    // Kinds 1 and 2 are the odd and even Chebyshev series, run in 2x^2 - 1; kind 3 maps 0 to 1
    // onto -1 to 1.
    double y = (*kind == 1 || *kind == 2) ? 2.0 * x * x - 1.0 : (*kind == 3 ? 2.0 * x - 1.0 : x);
    double c0 = *kind == 5 ? coef[0] / 2.0 : (n > 0 ? coef[0] : 0.0);
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
    // Coefficients 1, 2, 3 at y = 0.5 make b0 run 3, 5, 3, and 3 - 0.5 * 5 = 0.5 equals 1 + 2 *
    // 0.5 + 3 * (-0.5).
    for (int32_t k = n - 1; k >= 0; k--) {
        b2 = b1;
        b1 = b0;
        b0 = 2.0 * y * b1 - b2 + (k == 0 ? c0 : coef[k]);
    }
    double r = *kind == 1 ? (b0 - b1) * x : b0 - y * b1;
    *kind = 0;
    return r;
}
