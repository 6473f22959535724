// The principal-components record: built from columns (the spinning plot)
// or from a correlation matrix already computed (the Multivariate report),
// decomposed on the basis of correlations, covariances or uncentered
// crossproducts, with the row scores and the components' outline.
#include <cmath>
#include <cstring>

#include "analyses/univariate/multivariate/multivar.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "numeric/eigen.h"
#include "numeric/matrix.h"
#include "numeric/moments.h"

// Turns a correlation matrix into principal components and, when the columns are at hand, into row
// scores. Both constructors call allocRecord, fill corr, mean and std, and run prinCompEigen;
// prinCompNew goes on to prinCompScores, which needs the score coefficients left by that step. The
// builders return 0 for success, 1 for failed memory, 2 for a matrix that cannot be decomposed and
// 3 for Escape, while prinCompNew also passes on codes from symCorrFromColumns. The record stays
// in *out after a failure past its own allocation, so the caller releases it with prinCompFree in
// either case.
static int32_t allocRecord(int32_t n, int32_t nrows, int32_t scaleScores, int32_t basis, PrinComp **out) {
    sbSetText(PSTR("PrinComp Alloc"));
    PrinComp *pc = (PrinComp *)MEMNewClear((int32_t)sizeof(PrinComp), PSTR("princomp"));
    *out = pc;
    if (!pc) return 1;
    pc->nvars = n, pc->nrows = nrows, pc->scaleScores = scaleScores, pc->basis = basis;
    if (n < 1) return 1;  // a block of no doubles cannot be had
    pc->corr = MEMNewDoubles(n * (n + 1) / 2, PSTR("corr"));
    pc->mean = MEMNewDoubles(n, PSTR("mean"));
    pc->std = MEMNewDoubles(n, PSTR("std"));
    pc->data = MEMNewDoubles(n, PSTR("data"));
    return pc->corr && pc->mean && pc->std && pc->data ? 0 : 1;
}

int32_t prinCompNew(const double *const *columns, int32_t n, const double *weights, const int32_t *freq,
                    const uint16_t *rowStates, int32_t nrows, int32_t scaleScores, int32_t basis, PrinComp **out) {
    int32_t rc = allocRecord(n, nrows, scaleScores, basis, out);
    if (rc != 0) return rc;
    PrinComp *pc = *out;
    sbSetText(PSTR("PrinComp Corr"));
    rc = symCorrFromColumns(columns, n, weights, freq, rowStates, nrows, pc->corr, pc->mean, pc->std, &pc->sumWeights,
                            &pc->nUsed, &pc->nOmitted);
    if (rc != 0) return rc;
    if (hostEscPressed()) return 3;
    rc = prinCompEigen(pc);
    if (rc != 0) return rc;
    if (hostEscPressed()) return 3;
    return prinCompScores(pc, columns, rowStates, nrows);
}

// The matrix, means and spreads are copied, so the caller's arrays are left as they were although
// applyBasis later rescales corr in place. No scores are made here; prinCompScores can add them
// once the columns are available.
int32_t prinCompFromCorr(const double *corr, int32_t n, const double *mean, const double *std, double sumWeights,
                         int32_t nrows, int32_t scaleScores, int32_t basis, PrinComp **out) {
    int32_t rc = allocRecord(n, nrows, scaleScores, basis, out);
    if (rc != 0) return rc;
    PrinComp *pc = *out;
    pc->sumWeights = sumWeights;
    // corr is a packed triangle with its diagonal: 3 variables take 6 doubles, not 9.
    std::memcpy(pc->corr, corr, sizeof(double) * size_t(n * (n + 1) / 2));
    std::memcpy(pc->mean, mean, sizeof(double) * size_t(n));
    std::memcpy(pc->std, std, sizeof(double) * size_t(n));
    rc = prinCompEigen(pc);
    if (rc != 0) return rc;
    return hostEscPressed() ? 3 : 0;
}

// Basis 1 scales to covariances; basis 2 then adds mean_i mean_j times the
// weight sum (not the covariances' divisor), as the record has always done.
// False when an element overflows, or falls below the normal doubles though
// its correlation and spreads are not 0: the components would be wrong.
static bool applyBasis(PrinComp *pc) {
    int32_t n = pc->nvars;
    if (pc->basis < 1) return true;
    bool inRange = true;
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = 0; j <= i; j++) {
            // The correlation is kept in r because e is overwritten, and the underflow test must
            // tell a true 0 from a product that shrank. For r = 0.5, spreads 2 and 3, means 10 and
            // 20 and weight sum 5, e becomes 3 under basis 1 and 1003 under basis 2.
            double &e = pc->corr[symIndex(i, j)], r = e;
            e *= pc->std[i] * pc->std[j];
            // Tested before the mean term is added, which would hide the lost digits. Spreads of
            // 1e-160 with r = 0.5 give about 5e-321 and are refused.
            if (r != 0 && !numIsMissing(r) && pc->std[i] > 0 && pc->std[j] > 0 && std::fabs(e) < 2.2250738585072014e-308)
                inRange = false;
            if (pc->basis == 2) e += pc->mean[i] * pc->mean[j] * pc->sumWeights;
            if (std::isinf(e)) inRange = false;
        }
    return inRange;
}

int32_t prinCompEigen(PrinComp *pc) {
    sbSetText(PSTR("PrinComp Eig"));
    int32_t n = pc->nvars;
    if (n < 1) return 2;
    pc->eigval = MEMNewDoubles(n, PSTR("eigval"));
    pc->eigprt = MEMNewDoubles(n, PSTR("eigprt"));
    pc->eigcum = MEMNewDoubles(n, PSTR("eigcum"));
    pc->eigvec = MEMNewDoubles(n * n, PSTR("eigvec"));
    pc->eigscore = MEMNewDoubles(n * n, PSTR("eigscore"));
    double *work = MEMNewDoubles(10 * n, PSTR("eigWork"));
    if (!pc->eigval || !pc->eigprt || !pc->eigcum || !pc->eigvec || !pc->eigscore || !work) {
        MEMFree(&work);
        return 1;
    }
    if (!applyBasis(pc)) {
        MEMFree(&work);
        alertMessage(corrLabel(34));
        return 2;
    }
    // This test comes after applyBasis and before symEigen, so a missing element ends the work
    // with code 2 and no alert.
    for (int32_t i = 0; i < n * (n + 1) / 2; i++)
        if (numIsMissing(pc->corr[i])) {
            // No usable row left missing figures: nothing to decompose.
            MEMFree(&work);
            return 2;
        }
    int32_t rc = symEigen(n, pc->corr, pc->eigval, n, pc->eigvec, work);
    MEMFree(&work);
    // The shared message list leaves these two to the platform's own list.
    if (rc <= -30) {
        alertMessage(corrLabel(9));
        return 2;
    }
    // Codes from -29 to -20 warn but keep the result, unlike those at -30 and below, which end the
    // decomposition.
    if (rc <= -20 && rc >= -29) alertMessage(corrLabel(8));
    double sum = vecSum(pc->eigval, n);
    // Eigenvalues 3 and 1 give a factor of 25, shares of 75 and 25, and cumulative shares of 75
    // and 100.
    double factor = 100.0 / sum;  // infinite for all eigenvalues 0: the percentages go missing
    double cum = 0;
    for (int32_t i = 0; i < n; i++) {
        pc->eigprt[i] = pc->eigval[i] * factor;
        if (std::isinf(factor) || std::isnan(pc->eigprt[i])) pc->eigprt[i] = numMissingValue();
        cum += pc->eigprt[i];
        pc->eigcum[i] = numIsMissing(cum) ? numMissingValue() : cum;
    }
    std::memcpy(pc->eigscore, pc->eigvec, sizeof(double) * size_t(n * n));
    // Dividing a component's coefficients by the root of its eigenvalue brings its scores to unit
    // variance; an eigenvalue of 4 scales them by 0.5. Eigenvalues up to 1e-20 get zero
    // coefficients, which avoids dividing by nearly nothing. eigvec itself stays unscaled for the
    // report and the rotation.
    if (pc->scaleScores)
        for (int32_t i = 0; i < n; i++) {
            double s = pc->eigval[i] > 1e-20 ? 1.0 / std::sqrt(pc->eigval[i]) : 0.0;
            vecScale(pc->eigscore + i * n, pc->eigscore + i * n, s, n);
        }
    return 0;
}

// Needs eigscore, mean and std from the earlier steps. Scores start out missing, and a row is
// written for all components or for none, which rotatedScores relies on when it tests just the
// first component.
int32_t prinCompScores(PrinComp *pc, const double *const *columns, const uint16_t *rowStates, int32_t nrows) {
    sbSetText(PSTR("PrinComp Score"));
    int32_t n = pc->nvars;
    pc->nrows = nrows;
    pc->scores = (double **)MEMNewClear(n * (int32_t)sizeof(double *), PSTR("scores"));
    if (!pc->scores) return 1;
    for (int32_t i = 0; i < n; i++)
        if (!(pc->scores[i] = MEMNewDoublesMissing(nrows > 0 ? nrows : 1, PSTR("score[j]")))) return 1;
    for (int32_t r = 0; r < nrows; r++) {
        if (rowStates && (rowStates[r] & 0x0002)) continue;
        bool complete = true;
        for (int32_t j = 0; j < n && complete; j++) {
            double x = columns[j][r];
            if (numIsMissing(x)) complete = false;
            // The value is prepared to match the matrix that was decomposed. With x = 14, mean 10
            // and spread 2, basis 0 uses 2, basis 1 uses 4 and basis 2 uses 14. A column without
            // spread contributes 0 under basis 0.
            if (pc->basis <= 1) x -= pc->mean[j];
            if (pc->basis == 0) x = pc->std[j] > 0 ? x / pc->std[j] : 0.0;
            pc->data[j] = x;
        }
        if (!complete) continue;
        for (int32_t i = 0; i < n; i++) pc->scores[i][r] = vecDot(pc->data, pc->eigscore + i * n, n);
    }
    return 0;
}

void prinCompScoreCol(PrinComp *pc, int32_t i, double **out) {
    *out = pc && pc->scores && i >= 0 && i < pc->nvars ? pc->scores[i] : nullptr;
}

// The pointers handed out still belong to the record and end with prinCompFree. Callers pass null
// for an array they do not want.
void prinCompEigenArrays(PrinComp *pc, double **eigvec, double **eigval, double **eigscore) {
    if (eigvec) *eigvec = pc->eigvec;
    if (eigval) *eigval = pc->eigval;
    if (eigscore) *eigscore = pc->eigscore;
}

void prinCompMeanStd(PrinComp *pc, double **mean, double **std) {
    if (mean) *mean = pc->mean;
    if (std) *std = pc->std;
}

void prinCompFree(PrinComp **slot) {
    PrinComp *pc = slot ? *slot : nullptr;
    if (!pc) return;
    // Rotation results go first, while the record that holds their pointers and count still
    // exists.
    prinCompRotFree(pc);
    if (pc->scores) {
        for (int32_t i = 0; i < pc->nvars; i++) MEMFree(&pc->scores[i]);
        MEMFree(&pc->scores);
    }
    MEMFreeList(&pc->corr, &pc->mean, &pc->std, &pc->data, &pc->eigval, &pc->eigprt, &pc->eigvec, &pc->eigscore,
                &pc->eigcum, nullptr);
    MEMFree(slot);
}

void prinCompReport(PrinComp *pc, const unsigned char *const *names, DspNode **out) {
    if (!pc || !out) return;
    *out = nullptr;
    int32_t n = pc->nvars;
    if (!pc->eigval) return;
    DspNode *v = dspNewVList(nullptr, nullptr);
    if (pc->basis == 1) dspAppendChild(v, dspNewStrLeaf(corrPcLabel(17)));
    if (pc->basis == 2) dspAppendChild(v, dspNewStrLeaf(PSTR("On Uncentered Unscaled")));
    DspNode *labels = dspNewVList(nullptr, nullptr);
    for (int32_t k = 2; k <= 5; k++) dspAppendChild(labels, dspNewStrLeaf(corrPcLabel(k)));
    dspAppendChild(labels, dspNewStvLeaf(n, names, nullptr, 0));
    DspNode *tab = dspNewHTab(labels, nullptr);
    for (int32_t i = 0; i < n; i++) {
        DspNode *c = dspNewVList(dspNewNumvLeaf(1, &pc->eigval[i], 8, 4, nullptr, 5142), nullptr);
        dspAppendChild(c, dspNewNumvLeaf(1, &pc->eigprt[i], 8, 4, nullptr, 5144));
        dspAppendChild(c, dspNewNumvLeaf(1, &pc->eigcum[i], 8, 4, nullptr, 5146));
        // The blank line stands opposite the fourth label, so that the eigenvector elements start
        // level with the variable names.
        dspAppendChild(c, dspNewStrLeaf(PSTR(" ")));
        dspAppendChild(c, dspNewNumvLeaf(n, pc->eigvec + i * n, 8, 5, nullptr, 5148));
        dspAppendChild(tab, c);
    }
    dspAppendChild(v, tab);
    if (pc->nOmitted > 0) {
        dspAppendChild(v, dspNewHList(dspNewNumLeaf(&pc->nOmitted, 6, -2), dspNewStrLeaf(corrLabel(33))));
    }
    *out = dspNewReveal(0, 5100, dspNewStrLeafTitle(corrPcLabel(6)), v);
}
