// Symmetric eigen decomposition in the manner of the classic packed-storage
// routines, with descending order and a sign rule for the vectors.
#include "numeric/eigen.h"

#include <cmath>
#include <cstring>

#include "numeric/matrix.h"

// Finds all eigenvalues of a packed symmetric matrix and, on request, eigenvectors for the largest
// of them. The matrix is reduced to tridiagonal form, whose diagonal, off-diagonal and squared
// off-diagonal share one work array. Implicit QL finds the values, with bisection on a restored
// copy as the fallback, and inverse iteration and a back transformation give the vectors. The
// steps depend on their order: the reduction leaves its reflectors in the input matrix for the
// back transformation, and the value step marks block splits as zeros in the squares and numbers
// the blocks in tags, both of which inverse iteration relies on.
#define EIG_EPS 1.110223024625157e-16
#define EIG_HUGE 1.340780793e154

// Hypotenuse without squaring the larger argument, which could overflow: 3 and 4 give 4 * sqrt(1 +
// 0.75 * 0.75) = 5.
static double pythag(double a, double b) {
    double p = fmax(fabs(a), fabs(b));
    if (p == 0.0) return 0.0;
    double q = fmin(fabs(a), fabs(b)) / p;
    return p * sqrt(1.0 + q * q);
}

// Row i holds the reflector left of its diagonal and, in the diagonal
// position, the reflector's scale for the back transformation.
void symTridiagonalize(int32_t n, double *S, double *work) {
    // While row i is reduced, the first i elements of d and e serve as scratch. Their final values
    // are written only when their own row is reached.
    double *d = work, *e = work + n, *e2 = work + 2 * n;
    for (int32_t i = n - 1; i >= 0; i--) {
        int32_t l = i;  // elements 0..l-1 of row i lie left of the diagonal
        double *row = S + symIndex(i, 0);
        double h = 0.0, scale = 0.0;
        for (int32_t k = 0; k < l; k++) {
            d[k] = row[k];
            scale += fabs(d[k]);
        }
        if (scale == 0.0) {
            // Dividing by the sum of magnitudes keeps the squares in range. A row that is already
            // zero gets no reflector; its stored scale becomes 0 and the back transformation skips
            // it.
            e[i] = e2[i] = 0.0;
        } else {
            for (int32_t k = 0; k < l; k++) {
                d[k] /= scale;
                h += d[k] * d[k];
            }
            e2[i] = scale * scale * h;
            double f = d[l - 1];
            // g takes the sign opposite to f so that f - g cannot cancel. For the row (3, 4) this
            // gives e = -5, the stored reflector (3, 9) and the scale sqrt(45), whose square is
            // half the reflector's squared length.
            double g = f >= 0.0 ? -sqrt(h) : sqrt(h);
            e[i] = scale * g;
            h -= f * g;
            d[l - 1] = f - g;
            row[l - 1] = scale * d[l - 1];
            // With a single element the reflection only flips a sign, and the 1 by 1 block that
            // remains is unchanged by it.
            if (l > 1) {
                // p = A u / h into e, then q = p - (u'p / 2h) u, A -= u q' + q u'.
                const double *a = S;
                for (int32_t j = 0; j < l; j++) {
                    double fj = d[j], g2 = 0.0;
                    for (int32_t k = 0; k < j; k++, a++) {
                        g2 += *a * d[k];
                        e[k] += *a * fj;
                    }
                    // This assigns e[j] before any later row adds to it, so e needs no clearing
                    // beforehand. It uses only the packed lower triangle, taking each off-diagonal
                    // element for both of its positions.
                    e[j] = g2 + *a * fj;
                    a++;
                }
                double ff = 0.0;
                for (int32_t j = 0; j < l; j++) {
                    e[j] /= h;
                    ff += e[j] * d[j];
                }
                double hh = ff / (h + h);
                for (int32_t j = 0; j < l; j++) e[j] -= hh * d[j];
                double *w = S;
                for (int32_t j = 0; j < l; j++) {
                    double fj = d[j], gj = e[j];
                    for (int32_t k = 0; k <= j; k++, w++) *w = *w - fj * e[k] - gj * d[k];
                }
            }
        }
        d[i] = row[i];
        row[i] = scale * sqrt(h);
    }
}

// One implicit QL step on the block l..mm; false when a rotation vanished
// (underflow recovery), as the step then ends early.
static void qlStep(int32_t l, int32_t mm, double *w, double *rv) {
    double p = w[l];
    // The shift comes from the leading 2 by 2 block. The caller guarantees rv[l] is not 0, since
    // otherwise the block would have been split at l. Adding r with the sign of g avoids
    // cancellation in the divisor.
    double g = (w[l + 1] - p) / (2.0 * rv[l]);
    double r = pythag(g, 1.0);
    g = w[mm] - p + rv[l] / (g + (g >= 0.0 ? r : -r));
    double s = 1.0, c = 1.0;
    p = 0.0;
    for (int32_t i = mm - 1; i >= l; i--) {
        double f = s * rv[i], b = c * rv[i];
        r = pythag(f, g);
        rv[i + 1] = r;
        // Takes back the shift still pending on w[i + 1]. The zero left in rv[i + 1] makes the
        // caller find a split there on its next scan.
        if (r == 0.0) {
            w[i + 1] -= p;
            rv[mm] = 0.0;
            return;
        }
        s = f / r;
        c = g / r;
        g = w[i + 1] - p;
        r = (w[i] - g) * s + 2.0 * c * b;
        p = s * r;
        w[i + 1] = g + p;
        g = c * r - b;
    }
    w[l] -= p;
    rv[l] = g;
    rv[mm] = 0.0;
}

// values[0..l-1] hold the final values in descending order, values[l..]
// the working diagonal.
int32_t symEigenTridiagQl(int32_t n, double *work, double *values, int16_t *tags, double *scratch) {
    const double *d = work, *e = work + n;
    double *e2 = work + 2 * n;
    double *w = values, *rv = scratch;
    // The off-diagonal moves down one place, so rv[i] couples w[i] and w[i + 1]. Working on copies
    // leaves d and e intact for inverse iteration.
    for (int32_t i = 0; i < n; i++) {
        w[i] = d[i];
        if (i > 0) rv[i - 1] = e[i];
    }
    rv[n - 1] = 0.0;
    int32_t blockEnd = -1, tag = 0;
    for (int32_t l = 0; l < n; l++) {
        for (int32_t its = 0;; its++) {
            int32_t mm = l;
            bool underflow = false;
            for (; mm < n - 1; mm++) {
                // An off-diagonal this small relative to its neighbours is treated as zero. A zero
                // in e2 also splits, as the square can underflow while the element itself does
                // not.
                if (fabs(rv[mm]) <= EIG_EPS * (fabs(w[mm]) + fabs(w[mm + 1]))) break;
                if (e2[mm + 1] == 0.0) {
                    underflow = true;
                    break;
                }
            }
            // Only a split beyond the last known block end opens a new block and is recorded in
            // e2. Splits found later inside a block keep its tag, so tags follow the zeros in e2.
            if (underflow || mm > blockEnd) {
                if (!underflow && mm != n - 1) e2[mm + 1] = 0.0;
                blockEnd = mm;
                tag++;
            }
            if (mm == l) break;
            if (its == 50) return -(l + 1);
            qlStep(l, mm, w, rv);
        }
        // Inserts the finished value among the earlier ones, largest first, and moves the tags
        // along with them. Slot l is free because its value was just taken out.
        double p = w[l];
        int32_t i = l;
        for (; i > 0 && w[i - 1] < p; i--) {
            w[i] = w[i - 1];
            tags[i] = tags[i - 1];
        }
        w[i] = p;
        tags[i] = (int16_t)tag;
        // No coupling uses e2[0], so it carries the sort direction: inverse iteration computes 1 -
        // 2 = -1 and reads that as descending.
        e2[0] = 2.0;
    }
    return 0;
}

// ---- bisection fallback ---------------------------------------------------
// The state of the block being searched is passed along explicitly, so the
// fallback is reentrant.
struct EigBlock {
    const double *d, *e, *e2;
    int32_t p, q;
};

// Counts the negative pivots of T - x I, which equals the number of eigenvalues below x. For a
// diagonal of 2, 2 and coupling 1, x = 2 makes the first pivot 0; the huge substitute quotient
// turns the next one negative, giving 1, which fits the eigenvalues 1 and 3.
static int32_t symEigenSturmCount(const EigBlock &b, double x) {
    int32_t count = 0;
    double u = 1.0;
    for (int32_t i = b.p; i <= b.q; i++) {
        double v;
        if (i == b.p) v = 0.0;
        else if (u != 0.0) v = b.e2[i] / u;
        else v = fabs(b.e[i]) / EIG_EPS;
        u = b.d[i] - x - v;
        if (u < 0.0) count++;
    }
    return count;
}

// Gershgorin bounds: each diagonal element widened by the couplings beside it. The outer couplings
// are left out, since the block is cut off there.
static void symEigenBounds(const EigBlock &b, double *lo, double *hi) {
    *lo = b.d[b.p];
    *hi = b.d[b.p];
    for (int32_t i = b.p; i <= b.q; i++) {
        double r = (i > b.p ? fabs(b.e[i]) : 0.0) + (i < b.q ? fabs(b.e[i + 1]) : 0.0);
        *lo = fmin(*lo, b.d[i] - r);
        *hi = fmax(*hi, b.d[i] + r);
    }
}

// The value with target index (count of values below it) in [lo, hi].
static double symEigenBisectStep(const EigBlock &b, int32_t target, double lo, double hi) {
    for (int32_t it = 0; it < 2000; it++) {
        double mid = 0.5 * (lo + hi);
        if (mid <= lo || mid >= hi || hi - lo <= 2.0 * EIG_EPS * (fabs(lo) + fabs(hi))) break;
        // More than target values below mid means the wanted one is below mid as well. With
        // eigenvalues 1 and 3, mid = 2 counts 1, so target 0 lowers hi and target 1 raises lo.
        if (symEigenSturmCount(b, mid) > target) hi = mid;
        else lo = mid;
    }
    return 0.5 * (lo + hi);
}

int32_t symEigenBisect(int32_t n, int32_t count, int32_t first, double *work, double *values, int16_t *tags,
                       double *scratch) {
    (void)first;
    (void)scratch;
    double *d = work, *e = work + n, *e2 = work + 2 * n;
    // Makes the splits explicit before the search, because the block scan below and inverse
    // iteration both look only for zeros in e2.
    for (int32_t i = 1; i < n; i++)
        if (fabs(e[i]) <= EIG_EPS * (fabs(d[i]) + fabs(d[i - 1]))) e2[i] = 0.0;
    int32_t found = 0;
    int16_t tag = 0;
    for (int32_t p = 0; p < n && found < count;) {
        int32_t q = p;
        while (q + 1 < n && e2[q + 1] != 0.0) q++;
        EigBlock b = {d, e, e2, p, q};
        double lo, hi;
        symEigenBounds(b, &lo, &hi);
        // Allows for rounding in the bounds, so that an eigenvalue right at an end stays inside.
        double widen = n * EIG_EPS * fmax(fabs(lo), fabs(hi));
        lo -= widen;
        hi += widen;
        tag++;
        for (int32_t t = 0; t <= q - p && found < count; t++) {
            double x = symEigenBisectStep(b, t, lo, hi);
            // A NaN is not counted, so the result falls short of count and symEigen reports
            // failure.
            if (x != x) continue;
            int32_t i = found++;
            for (; i > 0 && values[i - 1] > x; i--) {
                values[i] = values[i - 1];
                tags[i] = tags[i - 1];
            }
            values[i] = x;
            tags[i] = tag;
        }
        p = q + 1;
    }
    // The insertion above sorted upwards; reversing values and tags together gives the same
    // descending order as the QL path.
    for (int32_t i = 0, j = found - 1; i < j; i++, j--) {
        double t = values[i];
        values[i] = values[j];
        values[j] = t;
        int16_t g = tags[i];
        tags[i] = tags[j];
        tags[j] = g;
    }
    e2[0] = 2.0;
    return found;
}

// ---- inverse iteration ----------------------------------------------------

struct InvIter {
    // rv1 holds the pivots, rv2 and rv3 the two superdiagonals left by row interchanges, rv4 the
    // multipliers and rv6 the vector. Indices p to q bound the current block, both inclusive.
    const double *d, *e;
    double *rv1, *rv2, *rv3, *rv4, *rv6;
    int32_t p, q;
    double eps3, eps4, uk;
};

// Gaussian elimination of T - x I with interchanges; returns the last u.
static double invFactor(InvIter &s, double x1, double *vOut) {
    double u = 0.0, v = 0.0, xu = 1.0;
    for (int32_t i = s.p; i <= s.q; i++) {
        s.rv6[i] = s.uk;
        if (i != s.p) {
            // Swaps rows when the subdiagonal element is at least as large as the pivot. The
            // division is defined because couplings inside a block are nonzero.
            if (fabs(s.e[i]) >= fabs(u)) {
                xu = u / s.e[i];
                s.rv4[i] = xu;
                s.rv1[i - 1] = s.e[i];
                s.rv2[i - 1] = s.d[i] - x1;
                s.rv3[i - 1] = i != s.q ? s.e[i + 1] : 0.0;
                u = v - xu * s.rv2[i - 1];
                v = -xu * s.rv3[i - 1];
                continue;
            }
            xu = s.e[i] / u;
            s.rv4[i] = xu;
            s.rv1[i - 1] = u;
            s.rv2[i - 1] = v;
            s.rv3[i - 1] = 0.0;
        }
        u = s.d[i] - x1 - xu * v;
        if (i != s.q) v = s.e[i + 1];
    }
    // At an exact eigenvalue the last pivot vanishes. The small replacement makes the solution
    // grow strongly along the eigenvector.
    if (u == 0.0) u = s.eps3;
    s.rv1[s.q] = u;
    s.rv2[s.q] = 0.0;
    s.rv3[s.q] = 0.0;
    *vOut = v;
    return u;
}

static void invBackSubstitute(InvIter &s, double u, double v) {
    for (int32_t i = s.q; i >= s.p; i--) {
        s.rv6[i] = (s.rv6[i] - u * s.rv2[i] - v * s.rv3[i]) / s.rv1[i];
        v = u;
        u = s.rv6[i];
    }
}

static void invForward(InvIter &s) {
    for (int32_t i = s.p + 1; i <= s.q; i++) {
        double u = s.rv6[i];
        // Equality marks a row interchange: invFactor stores e[i] itself as the pivot only then,
        // and otherwise a pivot strictly larger in magnitude. The right-hand side must be swapped
        // the same way.
        if (s.rv1[i - 1] == s.e[i]) {
            u = s.rv6[i - 1];
            s.rv6[i - 1] = s.rv6[i];
        }
        s.rv6[i] = u - s.rv4[i] * s.rv6[i - 1];
    }
}

// Iterates one vector into rv6; returns its status (0, -10, -20, -30).
static int32_t invVector(InvIter &s, double x1, int32_t r, int32_t group, int32_t n, const int16_t *tags, int16_t tag,
                         const double *vectors) {
    double v, u = invFactor(s, x1, &v);
    int32_t next = s.p;
    for (int32_t its = 1;; its++) {
        invBackSubstitute(s, u, v);
        // Removes the components along the last group vectors of this block, whose eigenvalues lie
        // close by. Without this, the iteration could return nearly the same vector for each of
        // them.
        for (int32_t j = r - 1, left = group; left > 0 && j >= 0; j--) {
            if (tags[j] != tag) continue;
            left--;
            const double *z = vectors + (int64_t)j * n;
            double xu = 0.0;
            for (int32_t i = s.p; i <= s.q; i++) xu += s.rv6[i] * z[i];
            for (int32_t i = s.p; i <= s.q; i++) s.rv6[i] -= xu * z[i];
        }
        double growth = 0.0;
        for (int32_t i = s.p; i <= s.q; i++) growth += fabs(s.rv6[i]);
        if (growth >= 1.0) return 0;
        // The iterate starts out tiny, so reaching a sum of 1 shows convergence. Weaker growth is
        // accepted after more rounds, with a status that falls as the quality does.
        if (its >= 3 && growth >= 0.01) return -10;
        if (its >= 10 && growth >= 1e-4) return -20;
        if (its >= 10 && growth > 0.0) return -30;
        // A vector that stays zero would iterate for ever: give up on it.
        if (its >= 60) {
            // A NaN iterate ends here too, because the growth tests above are false for it. The
            // caller then receives a unit vector.
            for (int32_t i = s.p; i <= s.q; i++) s.rv6[i] = i == next ? 1.0 : 0.0;
            return -30;
        }
        if (growth != 0.0) {
            double xu = s.eps4 / growth;
            for (int32_t i = s.p; i <= s.q; i++) s.rv6[i] *= xu;
        } else {
            // The iterate vanished, so it restarts from a single element, moving to another
            // position each time.
            s.rv6[next] = s.eps4;
            next = next + 1 > s.q ? s.p : next + 1;
        }
        invForward(s);
        // The last row of the factors has no superdiagonal terms, so the
        // back substitution does not depend on u and v at its start.
        u = v = 0.0;
    }
}

static void invStore(const InvIter &s, int32_t n, double *z) {
    int32_t b = s.q - s.p + 1;
    double big = 0.0;
    for (int32_t i = s.p; i <= s.q; i++) big = fmax(big, fabs(s.rv6[i]));
    // Scales first only when the sum of b squares could overflow; otherwise the elements are used
    // as they are.
    double pre = big > EIG_HUGE / sqrt((double)b) ? big : 1.0;
    double ss = 0.0;
    for (int32_t i = s.p; i <= s.q; i++) {
        double t = s.rv6[i] / pre;
        ss += t * t;
    }
    double len = sqrt(ss);
    for (int32_t i = 0; i < n; i++) z[i] = 0.0;
    for (int32_t i = s.p; i <= s.q; i++) z[i] = s.rv6[i] / pre / len;
}

int32_t symEigenInverseIteration(int32_t n, int32_t m, const double *work, const double *values, const int16_t *tags,
                                 double *vectors, double *scratch) {
    const double *d = work, *e = work + n, *e2 = work + 2 * n;
    double order = 1.0 - e2[0];
    InvIter s = {d, e, scratch, scratch + n, scratch + 2 * n, scratch + 3 * n, scratch + 4 * n, 0, -1, 0.0, 0.0, 0.0};
    int32_t status = 0;
    int16_t tag = 0;
    while (s.q < n - 1) {
        s.p = s.q + 1;
        s.q = s.p;
        while (s.q < n - 1 && e2[s.q + 1] != 0.0) s.q++;
        tag++;
        bool first = true;
        double x0 = 0.0, eps2 = 0.0;
        int32_t group = 0;
        for (int32_t r = 0; r < m; r++) {
            if (tags[r] != tag) continue;
            double *z = vectors + (int64_t)r * n;
            double x1 = values[r];
            // A block of one row is its own eigenvector, and the factorization is not needed.
            if (s.p == s.q) {
                for (int32_t i = 0; i < n; i++) z[i] = i == s.p ? 1.0 : 0.0;
                continue;
            }
            if (first) {
                double norm = 0.0;
                for (int32_t i = s.p; i <= s.q; i++) norm += fabs(d[i]) + (i > s.p ? fabs(e[i]) : 0.0);
                // Values closer than eps2 form a cluster whose vectors are orthogonalized against
                // each other. eps3 is a rounding-sized step relative to the block's norm.
                eps2 = 1e-3 * norm;
                s.eps3 = EIG_EPS * norm;
                double b = s.q - s.p + 1;
                s.eps4 = b * s.eps3;
                s.uk = s.eps4 / sqrt(b);
                group = 0;
                first = false;
            } else if (fabs(x1 - x0) >= eps2) {
                group = 0;
            } else {
                group++;
                // Equal values would give identical factorizations, so each is pushed just past
                // its predecessor. As x0 keeps the shifted value, three equal values 5 become 5, 5
                // - eps3 and 5 - 2 eps3.
                if (order * (x1 - x0) <= 0.0) x1 = x0 + order * s.eps3;
            }
            int32_t st = invVector(s, x1, r, group, n, tags, tag, vectors);
            if (st < status) status = st;
            invStore(s, n, z);
            x0 = x1;
        }
    }
    return status;
}

// Applies the reflectors in ascending row order, the reverse of the reduction, which turns
// eigenvectors of the tridiagonal matrix into those of the original.
void symEigenBackTransform(int32_t n, int32_t m, const double *S, double *vectors) {
    for (int32_t i = 1; i < n; i++) {
        const double *row = S + symIndex(i, 0);
        double h = row[i];
        if (h == 0.0) continue;
        for (int32_t r = 0; r < m; r++) {
            double *z = vectors + (int64_t)r * n;
            // Divides by h twice instead of by its square, which could underflow or overflow. For
            // the reflector (3, 9) and z = (1, 0), s is 3/45 and z becomes (0.8, -0.6).
            double s = (vecDot(row, z, i) / h) / h;
            vecAxpyInPlace(z, row, i, -s);
        }
    }
}

// An eigenvector is determined only up to its sign, so the one with a nonnegative element sum is
// chosen: (-0.8, 0.6) becomes (0.8, -0.6).
void symEigenSignFix(int32_t n, int32_t m, double *vectors) {
    for (int32_t r = 0; r < m; r++) {
        double *z = vectors + (int64_t)r * n;
        if (!(vecSum(z, n) >= 0.0)) vecScale(z, z, -1.0, n);
    }
}

// Overwrites S, and fills all n values even when fewer vectors are wanted. The work area must hold
// 8n doubles followed by n 16-bit tags.
int32_t symEigen(int32_t n, double *S, double *values, int32_t m, double *vectors, void *workArea) {
    if (n <= 0) return 0;
    double *work = (double *)workArea;
    int16_t *tags = (int16_t *)(work + 8 * n);
    symTridiagonalize(n, S, work);
    // The copy sits beyond the n scratch elements that QL uses. Inverse iteration overwrites it
    // later, when it is no longer needed.
    memcpy(work + 4 * n, work, 3 * sizeof(double) * n);
    int32_t r = symEigenTridiagQl(n, work, values, tags, work + 3 * n);
    if (r != 0) {
        // A failed QL run may have left extra zeros in e2, so bisection starts again from the
        // saved copy.
        memcpy(work, work + 4 * n, 3 * sizeof(double) * n);
        if (symEigenBisect(n, n, 0, work, values, tags, work + 3 * n) < n) return 98;
    }
    if (m < 1 || !vectors) return r != 0 ? -1 : 0;
    if (m > n) m = n;
    int32_t v = symEigenInverseIteration(n, m, work, values, tags, vectors, work + 3 * n);
    symEigenBackTransform(n, m, S, vectors);
    symEigenSignFix(n, m, vectors);
    // After the fallback the status is lowered by 1, so a vector status of -10 becomes -11 and a
    // clean one becomes -1.
    return r != 0 ? v - 1 : v;
}
