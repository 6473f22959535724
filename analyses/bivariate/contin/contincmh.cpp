// Generalized Cochran-Mantel-Haenszel tests of X and Y by a stratifying
// column. For score matrices A (X) and B (Y) the statistic is G' V^- G with
//     G = sum_h (A (x) B) (n_h - E_h),
//     V = sum_h n_h^2 / (n_h - 1) (A (D_p - p p') A') (x) (B (D_q - q q') B'),
// p and q the stratum's X and Y proportions. A stratum of one observation
// has no variance (and adds nothing to G): it is left out. The degrees of
// freedom are the pivots that could be swept, so empty levels lower them.
#include <cmath>
#include <cstring>

#include "analyses/bivariate/contin/contin.h"
#include "display/dsplist.h"
#include "display/dspoutline.h"
#include "display/dsptext.h"
#include "foundation/launchdlg.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/progress.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "numeric/distcentral.h"
#include "numeric/matrix.h"
#include "numeric/sweep.h"
#include "shell/docs.h"
#include "table/smdata.h"

// Tests X against Y within the strata of a third column. cmhTests asks for that column and hands
// it to cmhTestsBy, which finds its levels, counts a table per stratum, has runTests call
// cmhStatistic with four pairs of score matrices and adds the report to the page. The results live
// in one record held by the pair, and while it exists a new request returns 3. cmhRemove takes the
// outline off the page before cmhFree releases the record.
double cmhStrideSum(const double *x, int32_t n, int32_t stride) {
    double s = 0;
    for (int32_t i = 0; i < n; i++) s += x[int64_t(i) * stride];
    return s;
}

// Returns 0 with the statistic in out and the number of swept pivots in swept, 1 for unusable
// sizes or lack of memory, 3 when the user cancels. On failure out stays missing and swept 0.
int32_t cmhStatistic(int32_t q, int32_t nX, int32_t nY, const double *table, int32_t ka, int32_t kb,
                     const double *A, const double *B, double *out, int32_t *swept) {
    const int32_t s = ka * kb, cells = nX * nY;
    *out = numMissingValue();
    if (swept) *swept = 0;
    // The limit keeps the sizes within 32 bits: at s = 4096 the packed matrix already takes 4097 *
    // 4098 / 2 = 8,394,753 doubles.
    if (ka < 1 || kb < 1 || s > 4096) return 1;
    // The extra row and column hold G beside V, so one run of sweeps yields the quadratic form
    // without a separate inverse.
    const int64_t packedSize = int64_t(s + 1) * (s + 2) / 2;
    // per stratum: p (nX), q (nY); then the packed matrix, the diagonal at start, the sweep work, G
    double *work = MEMNewDoublesZero(int32_t(nX + nY + packedSize + 3 * (s + 1)), PSTR("cmh"));
    char *dfs = static_cast<char *>(MEMNewClear(s + 1, PSTR("dfs")));
    if (!work || !dfs) {
        MEMFree(&work), MEMFree(&dfs);
        return 1;
    }
    double *px = work, *qy = px + nX, *V = qy + nY, *diag = V + packedSize, *sw = diag + (s + 1), *G = sw + (s + 1);
    ProgressRec *progress = nullptr;
    progressOpen(&progress, PSTR("Cochran-Mantel-Haenzsel"), int32_t((int64_t(s) * (s + 1) / 2 + 1) * q));
    for (int32_t h = 0; h < q; h++) {
        const double *t = table + int64_t(h) * cells;
        double nh = cmhStrideSum(t, cells, 1);
        // The test also drops weighted strata whose total is below 1, where nh - 1 would turn the
        // variance factor negative.
        if (!(nh > 1)) continue;
        // Cells of one X level are adjacent, so its total uses stride 1; cells of one Y level lie
        // nY apart.
        for (int32_t x = 0; x < nX; x++) px[x] = cmhStrideSum(t + x * nY, nY, 1) / nh;
        for (int32_t y = 0; y < nY; y++) qy[y] = cmhStrideSum(t + y, nX, nY) / nh;
        const double f = nh * nh / (nh - 1);
        for (int32_t a = 0; a < s; a++) {
            // Index a runs over pairs of score rows, Y fastest: with kb = 2, a = 3 means X row 1
            // and Y row 1.
            const double *Ai = A + (a / kb) * nX, *Bj = B + (a % kb) * nY;
            // V is symmetric and stored packed, so just the pairs with b up to a are added.
            for (int32_t b = 0; b <= a; b++) {
                const double *Ai2 = A + (b / kb) * nX, *Bj2 = B + (b % kb) * nY;
                // The covariance factors into an X part and a Y part.
                double vx = 0, vy = 0, sa = 0, sa2 = 0, sb = 0, sb2 = 0;
                for (int32_t x = 0; x < nX; x++) vx += Ai[x] * Ai2[x] * px[x], sa += Ai[x] * px[x], sa2 += Ai2[x] * px[x];
                for (int32_t y = 0; y < nY; y++) vy += Bj[y] * Bj2[y] * qy[y], sb += Bj[y] * qy[y], sb2 += Bj2[y] * qy[y];
                V[symIndex(a, b)] += f * (vx - sa * sa2) * (vy - sb * sb2);
                // Cancelling gives up the whole statistic, since sums over part of the strata
                // would mean nothing.
                if (progressUpdate(progress, -1, nullptr)) {
                    progressClose(&progress);
                    MEMFree(&work), MEMFree(&dfs);
                    return 3;
                }
            }
        }
        for (int32_t a = 0; a < s; a++) {
            const double *Ai = A + (a / kb) * nX, *Bj = B + (a % kb) * nY;
            for (int32_t x = 0; x < nX; x++)
                for (int32_t y = 0; y < nY; y++) {
                    // The expected count comes from the stratum's own margins, so differences
                    // between strata do not count as association.
                    double d = t[x * nY + y] - qy[y] * px[x] * nh;
                    if (Ai[x] != 0 && Bj[y] != 0) G[a] += Ai[x] * Bj[y] * d;
                }
        }
        progressUpdate(progress, -1, nullptr);
    }
    // The diagonal is copied before sweeping because the sweeps overwrite it, and the tolerances
    // below need the original sizes.
    for (int32_t a = 0; a < s; a++) V[symIndex(s, a)] = G[a], diag[a] = V[symIndex(a, a)];
    V[symIndex(s, s)] = 0;
    for (int32_t a = 0; a < s; a++) dfs[a] = '0';
    int32_t n = 0;
    // A pivot left near zero by the earlier sweeps is a dependent score: not swept.
    for (int32_t a = 0; a < s; a++) {
        // The tolerance follows the score's own variance: 50 gives 5e-9. The floor of 1e-30 keeps
        // a score with no variance from being swept.
        double tol = 1e-10 * diag[a];
        symSweep(V, a, s + 1, dfs, sw, tol > 1e-30 ? tol : 1e-30);
        if (dfs[a] == '1') n++;
    }
    *out = -V[symIndex(s, s)];
    // The sweeps turn the zero corner into -G' V^- G, so its negative is the statistic; a tiny
    // negative left by rounding becomes zero.
    if (*out < 0 && *out > -1e-9) *out = 0;
    if (swept) *swept = n;
    progressClose(&progress);
    MEMFree(&work), MEMFree(&dfs);
    return 0;
}

// The order must match the test numbers in runTests. X levels are the crosstab's columns, so test
// 1, with contrasts on X and scores on Y, is the row score by column categories.
static const unsigned char *gTestNames[4] = {PSTR("Correlation of Scores"), PSTR("Row Score by Col Categories"),
                                             PSTR("Col Score by Row Categories"),
                                             PSTR("General Assoc. of Categories")};

// Scores 0 .. L - 1 (one row) or the L - 1 contrasts against the last level.
static void scores(double *m, int32_t L, bool contrasts) {
    if (!contrasts) {
        for (int32_t i = 0; i < L; i++) m[i] = i;
        return;
    }
    // For three levels the rows are 1, 0, -1 and 0, 1, -1. The last level needs no row of its own,
    // as it would depend on the others.
    for (int32_t r = 0; r < L - 1; r++)
        for (int32_t c = 0; c < L; c++) m[r * L + c] = c == r ? 1 : c == L - 1 ? -1 : 0;
}

static void runTests(CmhRecord *c, int32_t nX, int32_t nY, double *a, double *b) {
    const int32_t q = c->strata.levelCount;
    for (int32_t test = 0; test < 4; test++) {
        bool rowContrast = test == 1 || test == 3, colContrast = test == 2 || test == 3;
        int32_t ka = rowContrast ? nX - 1 : 1, kb = colContrast ? nY - 1 : 1;
        scores(a, nX, rowContrast);
        scores(b, nY, colContrast);
        sbPrintf("CMH calc %d", test);
        double chi = 0;
        int32_t swept = 0;
        // The results start as missing, so a test that is skipped or fails shows as missing while
        // the others still run.
        c->chi[test] = c->df[test] = c->prob[test] = numMissingValue();
        // Contrasts on a side with a single level leave no score rows.
        if (ka < 1 || kb < 1) continue;
        if (cmhStatistic(q, nX, nY, c->table, ka, kb, a, b, &chi, &swept) != 0) continue;
        c->chi[test] = chi;
        // With nothing swept there are no degrees of freedom, so DF and probability stay missing.
        if (swept < 1) continue;
        c->df[test] = swept;
        c->prob[test] = probChiSquare(chi, swept);
    }
}

static DspNode *report(CmhRecord *c) {
    DspNode *title = dspNewHList(dspNewStrLeaf(PSTR("Stratified by ")), dspNewStrLeaf(c->strata.name));
    DspNode *t = dspNewHTab(dspNewStvLeaf(4, gTestNames, PSTR("CMH Test"), 0),
                            dspNewNumvLeaf(4, c->chi, 9, 4, PSTR("Chi-Square"), 0));
    dspAppendChild(t, dspNewNumvLeaf(4, c->df, 5, 0, PSTR("DF"), 0));
    dspAppendChild(t, dspNewNumvLeaf(4, c->prob, 9, 97, PSTR("Prob>Chisq"), 0));
    return dspNewReveal(1, 0, dspNewStrLeafTitle(PSTR("Cochran-Mantel-Haenszel Tests")), dspNewVList(title, t));
}

// Returns 0 when done, 1 without memory, 2 without a column or any level in it, and 3 when the
// pair already has these tests.
int32_t cmhTestsBy(YbyXReport *r, ContinPair *p, SmdVar *column) {
    if (p->cmh) return 3;
    if (!column) return 2;
    CmhRecord *c = static_cast<CmhRecord *>(MEMNewClear(int32_t(sizeof(CmhRecord)), PSTR("cmh")));
    if (!c) return 1;
    SmdTable *table = r->doc.table;
    c->strata.table = table, c->strata.column = column, c->strata.modelType = 2;
    pstrCopyMax(smdVarName(column), c->strata.name, 31);
    int32_t rc = ybxLaunchLevels(r, &c->strata);
    if (rc == 0 && c->strata.levelCount < 1) rc = 2;
    if (rc != 0) {
        statVarFree(&c->strata);
        MEMFree(&c);
        return rc;
    }
    // From here the pair owns the record, so later failures go through cmhFree; before this point
    // the record is released directly.
    p->cmh = c;
    const int32_t nX = p->head.x->levelCount, nY = p->head.y->levelCount, q = c->strata.levelCount;
    c->table = MEMNewDoublesZero(int32_t(int64_t(q) * nX * nY), PSTR("CMHTab"));
    double *a = MEMNewDoublesZero(nX * nX, PSTR("r")), *b = MEMNewDoublesZero(nY * nY, PSTR("c"));
    if (!c->table || !a || !b || int64_t(q) * nX * nY > INT32_MAX) {
        MEMFree(&a), MEMFree(&b);
        cmhFree(p);
        return 1;
    }
    const int32_t *xl = p->head.x->rowLevel, *yl = p->head.y->rowLevel, *hl = c->strata.rowLevel;
    const double *weights = r->weights;
    const int32_t *freqs = r->freqs;
    for (int32_t row = 0, rows = r->rowCount; row < rows; row++) {
        double w = 1;
        if (weights) {
            w = weights[row];
            // Rows are weighted as in continCount: a missing or zero weight or a zero frequency
            // drops the row, otherwise weight times frequency is added.
            if (numIsMissing(w) || w == 0) continue;
        }
        if (freqs) {
            if (freqs[row] == 0) continue;
            w *= freqs[row];
        }
        int32_t x = xl ? xl[row] : -1, y = yl ? yl[row] : -1, h = hl ? hl[row] : -1;
        // A row needs a level in all three columns, so the strata can hold fewer rows than the
        // crosstab.
        if (x < 0 || y < 0 || h < 0 || x >= nX || y >= nY || h >= q) continue;
        c->table[(int64_t(h) * nX + x) * nY + y] += w;
    }
    runTests(c, nX, nY, a, b);
    MEMFree(&a), MEMFree(&b);
    c->outline = report(c);
    if (c->outline) dspAppendChild(p->page, c->outline);
    docInval(&r->doc);
    return 0;
}

int32_t cmhTests(YbyXReport *r, ContinPair *p) {
    if (p->cmh) return 3;
    SmdVar **cols = nullptr;
    int32_t n = dlgSelectColumns(r->doc.table, 1, 8, dspStrListItem(16, 1), &cols);
    // However many columns come back, the first one is used.
    SmdVar *v = n > 0 && cols ? cols[0] : nullptr;
    MEMFree(&cols);
    if (n < 1) return 3;
    return cmhTestsBy(r, p, v);
}

void cmhFree(ContinPair *p) {
    CmhRecord *c = p->cmh;
    if (!c) return;
    statVarFree(&c->strata);
    MEMFree(&c->table);
    MEMFree(&c);
    // The release above worked on a local copy, so the pair's own pointer has to be cleared here.
    p->cmh = nullptr;
}

void cmhRemove(ContinPair *p) {
    if (!p->cmh) return;
    if (p->cmh->outline) dspRemoveChild(p->page, p->cmh->outline);
    p->cmh->outline = nullptr;
    cmhFree(p);
}
