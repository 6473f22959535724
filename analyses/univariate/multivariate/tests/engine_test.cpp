// The Multivariate computations against R: correlations and their inverse,
// principal components on three bases, varimax, rank measures, outlier
// distances and pairwise correlations (data/refs.R made the references).
#include "analyses/univariate/multivariate/tests/mvfixture.h"

#include "numeric/matrix.h"
#include "numeric/sortties.h"

using namespace mvtest;

TEST_F(Mv, CorrelationsInverseAndPartialMatchR) {
    tableFrom("mtcars4.tab");
    ASSERT_EQ(run(), 0);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->nvars, 4);
    EXPECT_EQ(doc->nUsed, 32);
    EXPECT_EQ(doc->nOmitted, 0);
    expectClose(doc->corr, packed(rref("corr"), 4), 1e-12, "corr");
    expectClose(doc->inv, packed(rref("inv"), 4), 1e-10, "inverse");
    expectClose(doc->mean, rref("mean"), 1e-12, "means");
    expectClose(doc->std, rref("std"), 1e-12, "std");
    std::vector<double> p = packed(rref("pcorr"), 4);
    for (int32_t i = 0; i < 4; i++) p[size_t(symIndex(i, i))] = NAN;  // no partial correlation with itself
    expectClose(doc->pcorr, p, 1e-10, "partial");
}

// A column given twice cannot be swept: its row and column of the inverse
// are 0 and its partial correlations missing; the others are those of the
// four distinct columns.
TEST_F(Mv, SingularMatrixHasZeroRowsAndMissingPartials) {
    tableFrom("mtcars4.tab");
    std::vector<SmdVar *> ys = vars;
    ys.push_back(vars[0]);
    ASSERT_EQ(run(ys), 0);
    ASSERT_NE(doc, nullptr);
    std::vector<double> inv4 = rref("inv"), want;
    for (int32_t i = 0; i < 5; i++)
        for (int32_t j = 0; j <= i; j++) want.push_back(i == 4 || j == 4 ? 0.0 : inv4[size_t(i * 4 + j)]);
    expectClose(doc->inv, want, 1e-8, "inverse");
    for (int32_t j = 0; j < 5; j++) EXPECT_TRUE(numIsMissing(doc->pcorr[symIndex(4, j)])) << j;
    EXPECT_NEAR(doc->corr[symIndex(4, 0)], 1.0, 1e-14);
}

struct BasisCase {
    int32_t basis;
    double tol;
};

TEST_F(Mv, PrincipalComponentsOnThreeBasesMatchR) {
    TabData iris = readTab("iris4.tab");
    const double *cols[4];
    for (int32_t j = 0; j < 4; j++) cols[j] = iris.cols[size_t(j)].data();
    for (BasisCase c : {BasisCase{0, 1e-9}, BasisCase{1, 1e-9}, BasisCase{2, 1e-8}}) {
        SCOPED_TRACE(c.basis);
        PrinComp *pc = nullptr;
        ASSERT_EQ(prinCompNew(cols, 4, nullptr, nullptr, nullptr, 150, 0, c.basis, &pc), 0);
        std::string b = std::to_string(c.basis);
        expectClose(pc->eigval, rref("eigval" + b), c.tol, "eigenvalues");
        expectClose(pc->eigprt, rref("eigprt" + b), c.tol, "percent");
        EXPECT_NEAR(pc->eigcum[3], 100, 1e-9);
        // Vectors of small eigenvalues are good to the gap between them.
        expectClose(pc->eigvec, rref("eigvec" + b), 1e-6, "vectors");
        std::vector<double> prin = rref("prin" + b);
        for (int32_t i = 0; i < 4; i++) {
            double *s = nullptr;
            prinCompScoreCol(pc, i, &s);
            ASSERT_NE(s, nullptr);
            expectClose(s, std::vector<double>(prin.begin() + 150 * i, prin.begin() + 150 * (i + 1)), 1e-6, "scores");
        }
        prinCompFree(&pc);
        EXPECT_EQ(pc, nullptr);
    }
}

TEST(MvPrinComp, ConstantColumnsAndSmallEigenvalues) {
    // Column 2 constant: its correlations and diagonal are 0, one eigenvalue
    // is 0 and it contributes nothing to the scores.
    double a[] = {1, 2, 3, 4, 6}, b[] = {5, 5, 5, 5, 5}, c[] = {2, 1, 4, 3, 7};
    const double *cols[3] = {a, b, c};
    PrinComp *pc = nullptr;
    ASSERT_EQ(prinCompNew(cols, 3, nullptr, nullptr, nullptr, 5, 1, 0, &pc), 0);
    EXPECT_EQ(pc->corr == nullptr, false);
    EXPECT_NEAR(pc->eigval[2], 0, 1e-12);
    for (int32_t j = 0; j < 3; j++) EXPECT_EQ(pc->eigscore[2 * 3 + j], 0.0) << "scaled row of a zero eigenvalue";
    for (int32_t r = 0; r < 5; r++) EXPECT_EQ(pc->scores[2][r], 0.0);
    prinCompFree(&pc);
    // Every column constant: the percentages are missing.
    const double *flat[2] = {b, b};
    ASSERT_EQ(prinCompNew(flat, 2, nullptr, nullptr, nullptr, 5, 0, 0, &pc), 0);
    EXPECT_TRUE(numIsMissing(pc->eigprt[0]));
    EXPECT_TRUE(numIsMissing(pc->eigcum[1]));
    prinCompFree(&pc);
    // An excluded row, or one with a missing value, has no scores; a zero weight still does.
    double m[] = {1, 2, numMissingValue(), 4, 6};
    double w[] = {1, 1, 1, 1, 0};
    uint16_t rs[] = {0, 0x0002, 0, 0, 0};
    const double *cm[2] = {a, m};
    ASSERT_EQ(prinCompNew(cm, 2, w, nullptr, rs, 5, 0, 1, &pc), 0);
    EXPECT_EQ(pc->nUsed, 2);
    EXPECT_EQ(pc->nOmitted, 3);
    EXPECT_TRUE(numIsMissing(pc->scores[0][1]));
    EXPECT_TRUE(numIsMissing(pc->scores[1][2]));
    EXPECT_FALSE(numIsMissing(pc->scores[0][4]));
    prinCompFree(&pc);
    // No variables: a block of nothing cannot be had.
    EXPECT_EQ(prinCompNew(cols, 0, nullptr, nullptr, nullptr, 5, 0, 0, &pc), 1);
    prinCompFree(&pc);
}

// Rows of a k x n matrix match R's up to the order of the rows and their signs.
static void expectSameRows(const double *got, const std::vector<double> &want, int32_t k, int32_t n, double tol) {
    ASSERT_EQ(want.size(), size_t(k * n));
    std::vector<bool> used(size_t(k), false);
    for (int32_t f = 0; f < k; f++) {
        bool found = false;
        for (int32_t g = 0; g < k && !found; g++) {
            if (used[size_t(g)]) continue;
            for (double sign : {1.0, -1.0}) {
                bool all = true;
                for (int32_t j = 0; j < n; j++)
                    if (std::fabs(got[f * n + j] - sign * want[size_t(g * n + j)]) > tol) all = false;
                if (all && !found) found = true, used[size_t(g)] = true;
            }
        }
        EXPECT_TRUE(found) << "factor " << f;
    }
}

TEST_F(Mv, VarimaxMatchesRUpToOrderAndSign) {
    TabData iris = readTab("iris4.tab");
    const double *cols[4];
    for (int32_t j = 0; j < 4; j++) cols[j] = iris.cols[size_t(j)].data();
    PrinComp *pc = nullptr;
    ASSERT_EQ(prinCompNew(cols, 4, nullptr, nullptr, nullptr, 150, 0, 0, &pc), 0);
    struct Case {
        int32_t m;
        double tol;
    };
    for (Case c : {Case{2, 1e-5}, Case{3, 2e-3}}) {
        SCOPED_TRACE(c.m);
        ASSERT_EQ(prinCompRotate(pc, c.m), 0);
        EXPECT_EQ(pc->rotCount, c.m);
        expectSameRows(pc->rfact, rref("rfact" + std::to_string(c.m)), c.m, 4, c.tol);
        expectClose(pc->Commun, rref("commun" + std::to_string(c.m)), 1e-9, "communalities");
        // The rotation is orthogonal, and rotated scores exist for every row.
        for (int32_t a = 0; a < c.m; a++)
            for (int32_t b = 0; b < c.m; b++) {
                double s = 0;
                for (int32_t j = 0; j < c.m; j++) s += pc->rot[a * c.m + j] * pc->rot[b * c.m + j];
                EXPECT_NEAR(s, a == b ? 1 : 0, 1e-12);
            }
        double *rs = nullptr;
        prinCompRotScoreCol(pc, 0, &rs);
        ASSERT_NE(rs, nullptr);
        EXPECT_FALSE(numIsMissing(rs[149]));
    }
    // Rotating again with the same count gives the same loadings.
    ASSERT_EQ(prinCompRotate(pc, 2), 0);
    std::vector<double> first(pc->rfact, pc->rfact + 8);
    ASSERT_EQ(prinCompRotate(pc, 2), 0);
    for (int32_t i = 0; i < 8; i++) EXPECT_EQ(pc->rfact[i], first[size_t(i)]);
    // Too few or too many factors: nothing is allocated.
    EXPECT_EQ(prinCompRotate(pc, 1), 2);
    EXPECT_EQ(pc->rfact, nullptr);
    EXPECT_EQ(prinCompRotate(pc, 5), 2);
    prinCompFree(&pc);
}

// Two variables, two factors: one pair update per sweep; already simple
// loadings stop at once; a zero column keeps its zeros.
TEST(MvRotation, KernelCases) {
    double A[] = {0.9, 0.1, 0.0, 0.2, 0.8, 0.0};  // 2 factors x 3 variables, variable 2 all zero
    double T[] = {1, 0, 0, 1}, h[3], d[2];
    EXPECT_EQ(rotOrthomax(1.0, 1, 3, 2, A, T, h, d), 0);
    EXPECT_EQ(A[2], 0.0);
    EXPECT_EQ(A[5], 0.0);
    double det = T[0] * T[3] - T[1] * T[2];
    EXPECT_NEAR(std::fabs(det), 1.0, 1e-12);
    double S[] = {1, 0, 0, 1}, U[] = {1, 0, 0, 1};
    EXPECT_EQ(rotOrthomax(1.0, 1, 2, 2, S, U, h, d), 0);
    EXPECT_NEAR(std::fabs(S[0]), 1, 1e-12);
    EXPECT_NEAR(std::fabs(S[3]), 1, 1e-12);
}

// ---- rank measures -----------------------------------------------------------------------

struct RankRun {
    double rho[2], tau[2], D[2];
    int32_t status;
};

static RankRun ranks(const std::vector<double> &x, const std::vector<double> &y) {
    int32_t n = int32_t(x.size());
    std::vector<int32_t> i1, i2;
    for (int32_t r = 0; r < n; r++) {
        if (!numIsMissing(x[size_t(r)])) i1.push_back(r);
        if (!numIsMissing(y[size_t(r)])) i2.push_back(r);
    }
    auto byValue = [](const std::vector<double> &v, std::vector<int32_t> &idx) {
        std::stable_sort(idx.begin(), idx.end(), [&](int32_t a, int32_t b) { return v[size_t(a)] < v[size_t(b)]; });
    };
    byValue(x, i1), byValue(y, i2);
    size_t un = size_t(n);
    std::vector<double> r1(un), r2(un), c1(un), c2(un), wd(5 * un + 5);
    std::vector<int32_t> wl(4 * un + 4);
    RankRun out{};
    out.status = corrNonparPair(n, int32_t(i1.size()), int32_t(i2.size()), x.data(), y.data(), i1.data(), i2.data(),
                                r1.data(), r2.data(), c1.data(), c2.data(), wl.data(), wd.data(), out.rho, out.tau,
                                out.D);
    return out;
}

TEST_F(Mv, RankMeasuresMatchR) {
    TabData mc = readTab("mtcars_rank.tab");
    for (int32_t v : {1, 2}) {
        SCOPED_TRACE(mc.names[size_t(v)]);
        std::vector<double> want = rref("rank_" + mc.names[size_t(v)]);
        RankRun got = ranks(mc.cols[0], mc.cols[size_t(v)]);
        ASSERT_EQ(got.status, 0);
        EXPECT_NEAR(got.rho[0], want[0], 1e-12);
        EXPECT_NEAR(got.rho[1], want[1], 1e-9 * want[1] + 1e-15);
        EXPECT_NEAR(got.tau[0], want[2], 1e-12);
        EXPECT_NEAR(got.tau[1], want[3], 1e-6 * want[3]);
        EXPECT_NEAR(got.D[0], want[4], 1e-12);
        EXPECT_NEAR(got.D[1], want[5], 3e-3);
    }
}

TEST(MvRanks, HoeffdingSeriesAgainstImhof) {
    std::vector<double> b = rref("imhof_b"), p = rref("imhof_p");
    for (size_t i = 0; i < b.size(); i++) EXPECT_NEAR(hoeffdingProb(b[i]), p[i], 3e-3) << b[i];
    EXPECT_EQ(hoeffdingProb(0.2), 1.0);
    EXPECT_EQ(hoeffdingProb(11), 1e-5);
}

TEST(MvRanks, SmallAndDegenerateSamples) {
    double miss = numMissingValue();
    // Two complete pairs: rho is +-1 with no probability; no D.
    RankRun two = ranks({1, 2, miss}, {3, 1, 2});
    EXPECT_NEAR(two.rho[0], -1, 1e-12);
    EXPECT_TRUE(numIsMissing(two.rho[1]));
    EXPECT_TRUE(numIsMissing(two.D[0]));
    EXPECT_TRUE(numIsMissing(two.tau[1]));
    // Identical rankings with ties: rho and tau-b are 1.
    RankRun same = ranks({1, 2, 2, 3, 4, 4, 5}, {10, 20, 20, 30, 40, 40, 50});
    EXPECT_NEAR(same.rho[0], 1, 1e-12);
    EXPECT_NEAR(same.tau[0], 1, 1e-12);
    // Five pairs: D without probability; six: with one.
    RankRun five = ranks({1, 2, 3, 4, 5}, {2, 1, 4, 3, 5});
    EXPECT_FALSE(numIsMissing(five.D[0]));
    EXPECT_TRUE(numIsMissing(five.D[1]));
    RankRun six = ranks({1, 2, 3, 4, 5, 6}, {2, 1, 4, 3, 6, 5});
    EXPECT_FALSE(numIsMissing(six.D[1]));
    // No rows in common: every measure missing.
    RankRun none = ranks({1, 2, miss, miss}, {miss, miss, 3, 4});
    for (double v : {none.rho[0], none.rho[1], none.tau[0], none.tau[1], none.D[0], none.D[1]})
        EXPECT_TRUE(numIsMissing(v));
    // One variable all tied: no tau-b (its variance is 0) and no rho.
    RankRun flat = ranks({1, 1, 1, 1, 1, 1}, {1, 2, 3, 4, 5, 6});
    EXPECT_TRUE(numIsMissing(flat.rho[0]));
    EXPECT_TRUE(numIsMissing(flat.tau[0]));
    EXPECT_TRUE(numIsMissing(flat.tau[1]));
}

TEST(MvRanks, CorrelationFromSums) {
    EXPECT_TRUE(numIsMissing(corrFromSums(1, 0, 0, 1, 1, 1)));
    EXPECT_TRUE(numIsMissing(corrFromSums(5, 0, 0, 0, 1, 0)));
    EXPECT_EQ(corrFromSums(5, 0, 0, 2, 2, 0), 0.0);
    EXPECT_NEAR(corrFromSums(5, 0, 0, 4, 9, 3), 0.5, 1e-15);
}

// ---- outlier distances and pairwise correlations ---------------------------------------

TEST_F(Mv, MahalanobisAndJackknifeMatchR) {
    TabData m = readTab("mtcars4.tab");
    m.names.resize(3), m.cols.resize(3);
    table(m);
    ASSERT_EQ(run(), 0);
    ASSERT_NE(doc, nullptr);
    corrMenuItem(doc, corrMenuId, 7, 5);
    ASSERT_NE(doc->outlier, nullptr);
    expectClose(doc->outlier->mahalDist, rref("mahal"), 1e-9, "Mahalanobis");
    ASSERT_TRUE(doc->outlier->limitOk);
    EXPECT_NEAR(doc->outlier->lineY[0], rref("limit")[0], 1e-9);
    corrOutlierMenuItem(uintptr_t(doc), uintptr_t(doc->outlier), 2, corrOutlierMenuId, 1, 0);
    ASSERT_NE(doc->outlier->jackDist, nullptr);
    expectClose(doc->outlier->jackDist, rref("jack"), 1e-8, "jackknife");
    // Turning the jackknife plot off and on shows the same plot again.
    double *kept = doc->outlier->jackDist;
    corrOutlierMenuItem(uintptr_t(doc), uintptr_t(doc->outlier), 2, corrOutlierMenuId, 2, 0);
    corrOutlierMenuItem(uintptr_t(doc), uintptr_t(doc->outlier), 2, corrOutlierMenuId, 1, 0);
    EXPECT_EQ(doc->outlier->jackDist, kept);
}

// x = 1..5, y = 2 1 4 3 5, times a scale: the distances do not change with
// it, though the squares of the values leave the range of numbers at 1e±200.
// R 4.2, M <- cbind(1:5, c(2, 1, 4, 3, 5)):
//   sqrt(mahalanobis(M, colMeans(M), cov(M)))
//   sapply(1:5, function(i) sqrt(mahalanobis(M[i, ], colMeans(M[-i, ]), cov(M[-i, ]))))
TEST_F(Mv, DistancesDoNotChangeWithTheScale) {
    const std::vector<double> mahal = {1.41421356237309, 1.41421356237310, 1.05409255338946, 1.05409255338946,
                                       1.33333333333333};
    const std::vector<double> jack = {2.5, 2.5, 1.41233170716508, 1.41233170716508, 2.16506350946110};
    for (double scale : {1.0, 1e200, 1e-200}) {
        SCOPED_TRACE(scale);
        if (doc) docClose(&doc->doc.window->header, 0), doc = nullptr;
        std::vector<double> x = {1, 2, 3, 4, 5}, y = {2, 1, 4, 3, 5};
        for (double &v : x) v *= scale;
        for (double &v : y) v *= scale;
        t = nullptr;
        vars.clear();
        table(TabData{{"x", "y"}, {x, y}});
        ASSERT_EQ(run(), 0);
        corrMenuItem(doc, corrMenuId, 7, 5);
        ASSERT_NE(doc->outlier, nullptr);
        expectClose(doc->outlier->mahalDist, mahal, 1e-12, "Mahalanobis");
        ASSERT_EQ(corrJackknife(doc), 0);
        expectClose(doc->outlier->jackDist, jack, 1e-12, "jackknife");
    }
}

// Components on covariances of the same data: eigen(cov(M))$values 4.5 0.5
// at scale 1; at 1e±200 the covariances leave the range of numbers and the
// report says so (nothing was shown, nothing said).
TEST_F(Mv, ComponentsOnCovariancesOutOfRangeSaySo) {
    static std::vector<std::string> said;
    TDSetModalHook([](const char *kind) {
        if (std::string(kind) != "alert") return;
        said.push_back(std::string((const char *)alertLast()->text[0] + 1, alertLast()->text[0][0]));
        TDAnswer("alert", 1);
    });
    for (double scale : {1.0, 1e200, 1e-200}) {
        SCOPED_TRACE(scale);
        said.clear();
        std::vector<double> x = {1, 2, 3, 4, 5}, y = {2, 1, 4, 3, 5};
        for (double &v : x) v *= scale;
        for (double &v : y) v *= scale;
        const double *cols[2] = {x.data(), y.data()};
        PrinComp *pc = nullptr;
        int32_t rc = prinCompNew(cols, 2, nullptr, nullptr, nullptr, 5, 0, 1, &pc);
        if (scale == 1) {
            ASSERT_EQ(rc, 0);
            EXPECT_NEAR(pc->eigval[0], 4.5, 1e-13);
            EXPECT_NEAR(pc->eigval[1], 0.5, 1e-13);
            EXPECT_TRUE(said.empty());
        } else {
            EXPECT_EQ(rc, 2);
            ASSERT_EQ(said.size(), 1u);
            EXPECT_EQ(said[0], "The values are too large or too small: the covariances leave the range of numbers.");
        }
        prinCompFree(&pc);
    }
    TDSetModalHook(nullptr);
}

TEST_F(Mv, DistancesOfExcludedMissingAndDeletedRows) {
    tableFrom("mtcars4.tab");
    double miss = numMissingValue();
    smdVarSetValue(t, vars[1], 3, &miss);
    rowStateSetOne(t, 5, 0x0002);
    ASSERT_EQ(run(), 0);
    corrMenuItem(doc, corrMenuId, 7, 5);
    ASSERT_NE(doc->outlier, nullptr);
    EXPECT_TRUE(numIsMissing(doc->outlier->mahalDist[3]));
    EXPECT_FALSE(numIsMissing(doc->outlier->mahalDist[5]));  // excluded rows still get distances
    EXPECT_EQ(doc->outlier->mahalPos[3], xyFractNone);
    // Saving after rows went away writes only the rows the table has.
    smdSetRowCount(t, 20);
    ASSERT_EQ(corrSaveDistance(doc, 2), 0);
    SmdVar *saved = smdGetVar(t, smdGetColCount(t) - 1);
    EXPECT_EQ(pstrEqual(smdVarName(saved), corrLabel(18)), true);
    std::vector<double> got = column(saved);
    ASSERT_EQ(got.size(), 20u);
    EXPECT_FALSE(numIsMissing(got[0]));
}

TEST_F(Mv, PairwiseCorrelationsMatchR) {
    tableFrom("airquality4.tab");
    ASSERT_EQ(run(), 0);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->nUsed, 111);
    corrMenuItem(doc, corrMenuId, 4, 5);
    ASSERT_NE(doc->pair, nullptr);
    expectClose(doc->pair->pcorr, rref("pair_r"), 1e-12, "r");
    expectClose(doc->pair->number, rref("pair_n"), 0, "count");
    expectClose(doc->pair->sigProb, rref("pair_p"), 1e-9, "probability");
}

TEST_F(Mv, ConstantPairHasNoCorrelation) {
    t = nullptr;
    table(TabData{{"a", "b", "c"}, {{1, 2, 3, 4}, {7, 7, 7, 7}, {1, 2, 1, numMissingValue()}}});
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(doc->corr[symIndex(1, 0)], 0.0);  // the report's own matrix
    corrMenuItem(doc, corrMenuId, 4, 5);
    ASSERT_NE(doc->pair, nullptr);
    EXPECT_TRUE(numIsMissing(doc->pair->pcorr[0]));  // (b, a): constant b
    EXPECT_TRUE(numIsMissing(doc->pair->sigProb[0]));
    EXPECT_EQ(doc->pair->number[1], 3);  // (c, a): the row c lacks is dropped from its pairs only
    EXPECT_EQ(doc->pair->number[0], 4);
}

// A row with frequency 2 leaves with both its copies: its jackknife
// distance is that of the row from the other rows (R's leave-one-out of the
// table without the frequency). The divisor the distance keeps for one
// removed unit differs from the exact one by (31 x 31 / 32) / 30 here.
TEST_F(Mv, JackknifeOfARowWithFrequencyRemovesAllItsCopies) {
    TabData m = readTab("mtcars4.tab");
    m.names.resize(3), m.cols.resize(3);
    std::vector<double> f(32, 1.0);
    f[0] = 2;
    m.names.push_back("f"), m.cols.push_back(f);
    table(m);
    SmdVar *freq = vars[3];
    ASSERT_EQ(run({vars[0], vars[1], vars[2]}, nullptr, freq), 0);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->nUsed, 33);
    corrMenuItem(doc, corrMenuId, 7, 5);
    ASSERT_EQ(corrJackknife(doc), 0);
    EXPECT_NEAR(doc->outlier->jackDist[0], rref("jack")[0], 1e-3 * rref("jack")[0]);
}
