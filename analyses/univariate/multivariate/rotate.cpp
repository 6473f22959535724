// Factor rotation of a PrinComp record: the first m components as loadings,
// turned by varimax (an orthomax kernel of planar rotations on pairs of
// factors with Kaiser normalization), and what follows from the rotation:
// rotated score coefficients, rotated scores and communalities.
#include <cmath>
#include <cstring>

#include "analyses/univariate/multivariate/multivar.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numhelp.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "numeric/matrix.h"

// Rotates the leading components so that each factor loads strongly on few variables.
// prinCompRotate scales eigenvectors to loadings, rotOrthomax turns them by sweeps of rotatePair
// until criterion settles, and the accumulated matrix then carries score coefficients and scores
// into the same position. Matrices are stored factor by factor, with factor f of a p-variable
// matrix starting at f * p. The record must have been through prinCompEigen first, and a new
// rotation replaces the previous one.
static double criterion(const double *A, const double *d, int32_t p, int32_t k, double g) {
    double q = 0, dd = 0;
    for (int32_t f = 0; f < k; f++) {
        for (int32_t c = 0; c < p; c++) {
            double a2 = A[f * p + c] * A[f * p + c];
            q += a2 * a2;
        }
        dd += d[f] * d[f];
    }
    // Concentrated loadings score higher. For one factor on two variables with g = 0.5, loadings
    // (1, 0) give (1 - 0.5) / 2 = 0.25, while equal squares of 0.5 give 0.
    return (q - g * dd) / (double(k) * p);
}

// One planar rotation of rows j and i; returns |theta|.
static double rotatePair(double *A, double *T, double *d, int32_t p, int32_t k, int32_t j, int32_t i, double g) {
    double *x = A + j * p, *y = A + i * p;
    double B = 0, C = 0, E = 0, D = 0;
    for (int32_t c = 0; c < p; c++) {
        double u = x[c] * x[c] - y[c] * y[c], v = x[c] * y[c];
        B += v, C += v * v, E += v * u, D += u * u;
    }
    // d holds the rows' sums of squares, so the difference is the sum of u without another pass.
    // This holds only while d is updated together with A.
    double delta = d[j] - d[i];
    double den = (C - g * B * B) - 0.25 * (D - g * delta * delta);
    double num = E - g * delta * B;
    // The guard matters because atan2 of two negative zeros is -pi, which would turn the pair by
    // 45 degrees for no gain. For rows (1, 1) and (1, -1) with g = 0.5, num is 0 and den is 2, so
    // theta is -pi/4 and the rows become about (-1.41, 0) and (0, -1.41).
    double theta = num == 0.0 && den == 0.0 ? 0.0 : 0.25 * std::atan2(-num, -den);
    double s = std::sin(theta), co = std::cos(theta);
    for (int32_t c = 0; c < p; c++) {
        double ox = x[c], oy = y[c];
        // The turn includes a reflection: at angle 0 row j changes sign and row i stays. T gets
        // the same treatment below, so it still maps the starting loadings to the current ones.
        x[c] = s * oy - co * ox;
        y[c] = s * ox + co * oy;
    }
    double *tx = T + j * k, *ty = T + i * k;
    for (int32_t c = 0; c < k; c++) {
        double ox = tx[c], oy = ty[c];
        tx[c] = s * oy - co * ox;
        ty[c] = s * ox + co * oy;
    }
    // Both old sums are saved because each update needs the two of them.
    double di = d[i], dj = d[j];
    d[i] = co * co * di + s * s * dj + 2 * co * s * B;
    d[j] = co * co * dj + s * s * di - 2 * co * s * B;
    return std::fabs(theta);
}

// A and T are changed in place; T must come in as the identity for it to end as the rotation
// alone. h needs p doubles and d needs k. Returns 0 once settled and 1 when 50 sweeps end without
// the test passing.
int32_t rotOrthomax(double gamma, int32_t normalize, int32_t p, int32_t k, double *A, double *T, double *h, double *d) {
    double g = gamma / p;
    if (normalize)
        for (int32_t c = 0; c < p; c++) {
            double s = 0;
            for (int32_t f = 0; f < k; f++) s += A[f * p + c] * A[f * p + c];
            h[c] = 0;
            // Loadings 0.3 and 0.4 have length 0.5 and become 0.6 and 0.8, so weakly explained
            // variables count as much as others; the end of the routine multiplies the length
            // back. A variable with no loadings is left at 0 instead of being divided by 0.
            if (s > 0) {
                h[c] = std::sqrt(s);
                for (int32_t f = 0; f < k; f++) A[f * p + c] /= h[c];
            }
        }
    for (int32_t f = 0; f < k; f++) d[f] = vecDot(A + f * p, A + f * p, p);
    // Huge starting values keep the test from passing before the first sweep. Later it passes when
    // the largest angle was under one degree or the criterion changed by at most 1 part in 100000.
    double prevCrit = 1.340780793e154, maxAngle = 1.340780793e154;
    int32_t result = 1;
    for (int32_t iter = 1; iter <= 50; iter++) {
        double crit = criterion(A, d, p, k, g);
        if (maxAngle < 3.14159265358979323846 / 180 || std::fabs(crit - prevCrit) <= 1e-5 * std::fabs(crit)) {
            result = 0;
            break;
        }
        prevCrit = crit, maxAngle = 0;
        for (int32_t i = 1; i < k; i++)
            for (int32_t j = 0; j < i; j++) {
                double a = rotatePair(A, T, d, p, k, j, i, g);
                if (a > maxAngle) maxAngle = a;
            }
    }
    if (normalize)
        for (int32_t f = 0; f < k; f++)
            for (int32_t c = 0; c < p; c++) A[f * p + c] *= h[c];
    return result;
}

void prinCompRotFree(PrinComp *pc) {
    if (!pc) return;
    if (pc->rScore) {
        // Uses rotCount to find the rows, so the count is cleared last.
        for (int32_t f = 0; f < pc->rotCount; f++) MEMFree(&pc->rScore[f]);
        MEMFree(&pc->rScore);
    }
    MEMFreeList(&pc->rfact, &pc->rot, &pc->rScoreC, &pc->Commun, nullptr);
    pc->rotCount = 0;
}

static int32_t allocRotation(PrinComp *pc, int32_t m, double **work) {
    int32_t n = pc->nvars, rows = pc->nrows > 0 ? pc->nrows : 1;
    pc->rfact = MEMNewDoubles(m * n, PSTR("rfact"));
    pc->rot = MEMNewDoubles(m * m, PSTR("rot"));
    pc->rScoreC = MEMNewDoubles(m * n, PSTR("rScoreC"));
    pc->Commun = MEMNewDoublesZero(n, PSTR("Commun"));
    pc->rScore = (double **)MEMNewClear(m * (int32_t)sizeof(double *), PSTR("rScore"));
    *work = MEMNewDoubles(m * n + 1, PSTR("work"));
    if (!pc->rfact || !pc->rot || !pc->rScoreC || !pc->Commun || !pc->rScore || !*work) return 1;
    for (int32_t f = 0; f < m; f++)
        if (!(pc->rScore[f] = MEMNewDoublesMissing(rows, PSTR("RScore")))) return 1;
    return 0;
}

static void rotatedScores(PrinComp *pc, int32_t m) {
    double c[64];
    double *cs = m <= 64 ? c : MEMNewDoubles(m, PSTR("rScale"));
    if (!cs) return;
    for (int32_t k = 0; k < m; k++) {
        double l = pc->eigval[k] > 0 ? pc->eigval[k] : 0.0;
        // Scores already scaled to unit variance are used as they are; others are divided by the
        // root of their eigenvalue, so 4 gives a factor of 0.5.
        cs[k] = pc->scaleScores ? 1.0 : (l > 1.491668147e-154 ? 1.0 / std::sqrt(l) : 0.0);
    }
    for (int32_t r = 0; r < pc->nrows; r++) {
        if (numIsMissing(pc->scores[0][r])) continue;
        for (int32_t f = 0; f < m; f++) {
            double s = 0;
            for (int32_t k = 0; k < m; k++) s += pc->rot[f * m + k] * pc->scores[k][r] * cs[k];
            pc->rScore[f][r] = s;
        }
    }
    if (cs != c) MEMFree(&cs);
}

int32_t prinCompRotate(PrinComp *pc, int32_t m) {
    if (!pc) return 2;
    if (pc->rfact || pc->rScore) prinCompRotFree(pc);
    // Set before allocation, since prinCompRotFree needs the count to release a partial set of
    // score rows.
    pc->rotCount = m;
    int32_t n = pc->nvars;
    if (m < 2 || m > n || !pc->eigvec) return 2;
    double *work = nullptr;
    if (allocRotation(pc, m, &work) != 0) {
        MEMFree(&work);
        prinCompRotFree(pc);
        return 1;
    }
    for (int32_t f = 0; f < m; f++)
        vecScale(pc->eigvec + f * n, pc->rfact + f * n, numSafeSqrt(pc->eigval[f]), n);
    // Taken before the rotation, which leaves these sums unchanged: loadings 0.6 and 0.8 give 1
    // whichever way the factors are turned.
    for (int32_t j = 0; j < n; j++)
        for (int32_t f = 0; f < m; f++) pc->Commun[j] += pc->rfact[f * n + j] * pc->rfact[f * n + j];
    for (int32_t i = 0; i < m * m; i++) pc->rot[i] = i % (m + 1) == 0 ? 1.0 : 0.0;
    // work lends its first n doubles to h and the next m to d. That fits because n + m is at most
    // m * n + 1; for 2 by 2 it is 4 of 5. An unsettled rotation is kept only if the user agrees.
    if (rotOrthomax(1.0, 1, n, m, pc->rfact, pc->rot, work, work + n) != 0 &&
        !alertGoAhead(PSTR("Did Not converge in rotation."), PSTR(""))) {
        MEMFree(&work);
        prinCompRotFree(pc);
        return 1;
    }
    for (int32_t f = 0; f < m; f++) {
        double inv = pc->eigval[f] == 0.0 ? 0.0 : 1.0 / pc->eigval[f];
        vecScale(pc->eigvec + f * n, work + f * n, numSafeSqrt(inv), n);
    }
    // The rotation is orthogonal, so the matrix that turned the loadings also turns the score
    // coefficients, without an inverse.
    matMul(pc->rot, work, pc->rScoreC, m, m, n);
    if (pc->scores) rotatedScores(pc, m);
    MEMFree(&work);
    return 0;
}

void prinCompRotScoreCol(PrinComp *pc, int32_t f, double **out) {
    *out = pc && pc->rScore && f >= 0 && f < pc->rotCount ? pc->rScore[f] : nullptr;
}

// These pointers last until the next prinCompRotate or prinCompRotFree, both of which release the
// arrays.
void prinCompRotArrays(PrinComp *pc, double **rfact, double **rScoreC, double **rot) {
    if (rfact) *rfact = pc->rfact;
    if (rScoreC) *rScoreC = pc->rScoreC;
    if (rot) *rot = pc->rot;
}

void prinCompRotReport(PrinComp *pc, const unsigned char *const *names, DspNode **out) {
    if (!pc || !out) return;
    *out = nullptr;
    int32_t n = pc->nvars, m = pc->rotCount;
    if (!pc->rfact || m < 1) return;
    DspNode *v = dspNewVList(dspNewMtxLeaf(n, m, 'c', pc->rfact, -9, 0, corrPcLabel(11), names, nullptr, 0), nullptr);
    dspAppendChild(v, dspNewMtxLeaf(m, m, 'c', pc->rot, 9, 5, corrPcLabel(12), nullptr, nullptr, 0));
    dspAppendChild(v, dspNewMtxLeaf(n, 1, 'r', pc->Commun, 9, 5, corrPcLabel(13), names, nullptr, 0));
    dspAppendChild(v, dspNewMtxLeaf(n, m, 'c', pc->rScoreC, -9, 0, corrPcLabel(14), names, nullptr, 0));
    *out = dspNewReveal(0, 5200, dspNewStrLeafTitle(corrPcLabel(10)), v);
}
