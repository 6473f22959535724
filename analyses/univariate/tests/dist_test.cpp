// The Distribution platform against R's numbers (tests/data/refs.R wrote
// refs.txt and the data files): quantiles by the p(N + 1) rule, moments,
// the test of the mean, the signed-rank test, capability, Shapiro-Wilk,
// the Lilliefors D, level frequencies with the probability test, saved
// ranks; and the edge cases: one row, a constant column, missing values,
// excluded rows, an all-missing column; live selection of histogram bars.
#include "analyses/univariate/tests/distfixture.h"

namespace {
using namespace disttest;

TEST_F(Dist, QuantilesAndMomentsMatchR) {
    // cars$speed has ties, ozone30 missing values; one row and a constant
    // column leave the spread missing or 0 and the shape moments missing.
    for (const char *name : {"cars_speed", "ozone30", "one", "const", "four", "depress"}) {
        SCOPED_TRACE(name);
        numbersFrom(std::string(name) + ".tab");
        ASSERT_EQ(run(), 0);
        DistColumn *c = col();
        ASSERT_NE(c, nullptr);
        expectClose(c->quantiles, refNum(std::string(name) + ".quantiles"), 1e-12, "quantile");
        std::vector<double> m = refNum(std::string(name) + ".moments");
        if (std::string(name) == "const") m[1] = 0, m[2] = 0, m[3] = m[4] = 3, m[8] = 0, m[11] = 0;
        // The 95% limits use the numeric library's t critical values, good to 1e-6.
        expectClose(&c->moments.mean, {m[0], m[1], m[2]}, 1e-9, "moment");
        // The 95% limits use the program's tabled t critical values, good to about five digits.
        expectClose(&c->moments.upper95, {m[3], m[4]}, 1e-4, "mean limit");
        // The sum needs a standard deviation, which one row lacks (R's sum does not).
        if (std::string(name) == "one") m[7] = NAN;
        expectClose(&c->moments.count, std::vector<double>(m.begin() + 5, m.end()), 1e-9, "moment");
        drop();
    }
}

TEST_F(Dist, OneValueHasNoSpreadAndNoOutliers) {
    numbers({7});
    ASSERT_EQ(run(), 0);
    DistColumn *c = col();
    EXPECT_EQ(c->shortLo, 7);
    EXPECT_EQ(c->shortHi, 7);
    EXPECT_EQ(c->lowerWhisker, 7);
    EXPECT_EQ(c->upperWhisker, 7);
    EXPECT_EQ(c->nOutliers, 0);
    EXPECT_TRUE(numIsMissing(c->moments.stdDev));
    // The normal curve of a missing sd draws nothing rather than dividing by it.
    for (int32_t i = 0; i < c->curvePoints; i++) EXPECT_TRUE(numIsMissing(c->curveY[i]));
}

TEST_F(Dist, AllMissingOrExcludedMakesNoReport) {
    double m = numMissingValue();
    numbers({m, m, m});
    EXPECT_GE(answeringAlerts([&] { EXPECT_EQ(run(), 2); }), 1);
    EXPECT_EQ(doc, nullptr);
    drop();
    numbers({1, 2});
    rowStateSetRange(t, rsExcluded, 0, 1);
    EXPECT_GE(answeringAlerts([&] { EXPECT_EQ(run(), 2); }), 1);
    EXPECT_EQ(doc, nullptr);
}

TEST_F(Dist, ExcludedRowsAndFrequencies) {
    // An excluded outlier neither shows nor moves the whiskers; a frequency
    // of 0 leaves its row out, a frequency of 3 counts three times.
    numbers({1, 2, 3, 4, 100, 2});
    rowStateSetOne(t, 4, rsExcluded);
    SmdVar *f = addColumn("f", {1, 1, 1, 1, 1, 0});
    smdSetFreqVar(t, f);
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(col()->N, 4);
    EXPECT_EQ(col()->nOutliers, 0);
    EXPECT_EQ(col()->upperWhisker, 4);
    EXPECT_DOUBLE_EQ(col()->quantiles[5], 2.5);
    docClose(&doc->doc.window->header, 0), doc = nullptr;
    double three = 3;
    smdVarSetValue(t, f, 0, &three);  // 1, 1, 1, 2, 3, 4: median 1.5
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(col()->N, 6);
    EXPECT_DOUBLE_EQ(col()->quantiles[5], 1.5);
}

TEST_F(Dist, OutliersAreJitteredOnlyWhenClose) {
    // Fences at 2.5 +- 1.5 * 1.5 around the quartiles of 1..4 (plus the two
    // outliers): 50 and 50.001 are closer than (max - mean)/50.
    numbers({1, 2, 2, 3, 3, 3, 4, 4, 5, 50, 50.001});
    ASSERT_EQ(run(), 0);
    DistColumn *c = col();
    ASSERT_EQ(c->nOutliers, 2);
    EXPECT_EQ(c->outRows[0], 9);
    EXPECT_EQ(c->outVal[2], doubleToFract(0.5));
    int32_t second = c->outVal[3];
    EXPECT_GE(second, doubleToFract(0.375));
    EXPECT_LE(second, doubleToFract(0.625));
    EXPECT_EQ(c->upperWhisker, 5);
}

TEST_F(Dist, HistogramCountsAndRefinement) {
    // Everything in one fine bin: k = 5 gives bars of one fine bin (factor 4).
    numbers({0.5, 0.5, 0.5, 9.5});
    ASSERT_EQ(run(), 0);
    const HistRecord &h = col()->hist;
    int32_t total = 0;
    for (int32_t u = 0; u < h.nFine; u++) total += h.binCounts[u];
    EXPECT_EQ(total, 4);
    EXPECT_EQ(h.total, 4);
    EXPECT_EQ(h.countAxis.orig, 0);
    EXPECT_EQ(h.countAxis.width, double(h.maxFine) * h.binsPerBar);
    EXPECT_LE(h.countAxis.nbin * h.countAxis.tick, h.countAxis.width);
}

TEST_F(Dist, TestOfTheMeanAndSignedRank) {
    numbersFrom("cars_speed.tab");
    ASSERT_EQ(run(), 0);
    DistMeanTest r;
    distTestMeanCompute(col(), 15, numMissingValue(), false, &r);
    EXPECT_NEAR(r.t, refNum("cars_speed.ttest15.t")[0], 1e-9);
    EXPECT_NEAR(r.p, refNum("cars_speed.ttest15")[0], 1e-6);
    EXPECT_NEAR(r.pAbove + r.pBelow, 1, 1e-12);
    // Against the mean itself: t = 0, p = 1, both sides 0.5.
    distTestMeanCompute(col(), 15.4, numMissingValue(), false, &r);
    EXPECT_NEAR(r.p, 1, 1e-9);
    EXPECT_NEAR(r.pAbove, 0.5, 1e-9);
    drop();
    // Exact signed rank without ties: S = V - m(m + 1)/4.
    numbersFrom("depress.tab");
    ASSERT_EQ(run(), 0);
    distTestMeanCompute(col(), 0, numMissingValue(), true, &r);
    std::vector<double> w = refNum("depress.wilcox0");
    EXPECT_NEAR(r.S, w[0] - 9 * 10 / 4.0, 1e-12);
    EXPECT_NEAR(r.pS, w[1], 1e-12);
}

TEST_F(Dist, SignedRankHandWorkedCases) {
    // 1, 2, 3 against 0: W+ = 6, S = 3, p = 2/8; all equal to mu: p = 1.
    numbers({1, 2, 3});
    ASSERT_EQ(run(), 0);
    DistMeanTest r;
    distTestMeanCompute(col(), 0, numMissingValue(), true, &r);
    EXPECT_EQ(r.S, 3);
    EXPECT_DOUBLE_EQ(r.pS, 0.25);
    drop();
    numbers({5, 5, 5});
    ASSERT_EQ(run(), 0);
    distTestMeanCompute(col(), 5, numMissingValue(), true, &r);
    EXPECT_EQ(r.pS, 1);
    EXPECT_TRUE(numIsMissing(r.t));  // a zero standard error gives no t
}

TEST_F(Dist, CapabilityMatchesR) {
    numbersFrom("cars_speed.tab");
    ASSERT_EQ(run(), 0);
    DistColumn *c = col();
    distCapabilityCompute(c, 5, 25, 15, c->moments.stdDev);
    std::vector<double> want = refNum("cars_speed.capability");  // CPL CPU CPK CP CPM obs< obs> exp< exp>
    expectClose(&c->cap[4], want, 1e-9, "capability");
    // A target alone leaves every index missing, CPM too (its distance to a limit is unbounded).
    distCapabilityCompute(c, numMissingValue(), numMissingValue(), 15, c->moments.stdDev);
    for (int k : {4, 5, 6, 7, 8, 9, 10, 11, 12}) EXPECT_TRUE(numIsMissing(c->cap[k])) << k;
}

struct ShapiroCase {
    const char *file;
    double wTol, pTol;
};

TEST_F(Dist, NormalityAgainstR) {
    // R's shapiro.test is AS R94 (Royston 1995); this is AS 181 with the
    // normal scores of AS 177, whose coefficients are the 1965 table's (checked
    // below), so W differs from R's by up to about 0.01 on heavily tied data
    // (cars_speed, precip) and by 0.003 on untied data.
    const ShapiroCase cases[] = {
        {"cars_speed", 0.012, 0.15}, {"ozone30", 0.01, 1e-4}, {"depress", 4e-3, 0.03}, {"precip", 0.012, 0.02}};
    for (const ShapiroCase &k : cases) {
        SCOPED_TRACE(k.file);
        numbersFrom(std::string(k.file) + ".tab");
        ASSERT_EQ(run(), 0);
        ASSERT_EQ(distTestNormality(doc, col()), 0);
        std::vector<double> want = refNum(std::string(k.file) + ".shapiro");
        EXPECT_NEAR(col()->normStat, want[0], k.wTol);
        EXPECT_NEAR(col()->normProb, want[1], k.pTol);
        drop();
    }
    // Above 2000 observations: the Lilliefors D is the Kolmogorov-Smirnov D.
    numbersFrom("big.tab");
    ASSERT_EQ(run(), 0);
    distTestNormality(doc, col());
    EXPECT_NEAR(col()->normStat, refNum("big.ksD")[0], 1e-9);
    EXPECT_EQ(col()->normProb, 0.2);  // D* = D (sqrt n - 0.01 + 0.85 / sqrt n) < 0.775
}

TEST_F(Dist, NormalityOfClearlyNonNormalSamplesShowsBelowOneIn10000) {
    // skewed.R, R's shapiro.test in its comments. The upper normal tail is
    // taken whole, so a probability below 1e-16 stays above 0 (one half less
    // the lower half cancels to 0) and one below the doubles is the smallest
    // of them: both show as "<.0001", as R's do. This normalisation (AS 181)
    // gives smaller p than R's out there; W stays near R's.
    const struct {
        const char *file;
        double w, wTol, p;
    } cases[] = {{"skewed100.tab", 0.8291039, 0.01, 2.156e-09}, {"skewed.tab", 0.2439262, 0.04, 5.8254e-53}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.file);
        numbersFrom(k.file);
        ASSERT_EQ(run(), 0);
        ASSERT_EQ(distTestNormality(doc, col()), 0);
        EXPECT_NEAR(col()->normStat, k.w, k.wTol);
        double p = col()->normProb;
        EXPECT_GT(p, 0);
        EXPECT_LT(p, 1e-16);
        for (double v : {p, k.p}) {
            Str255 shown;
            numFormatDouble(shown, v, 6, numCodePValue);
            EXPECT_EQ(std::string((const char *)shown + 1, shown[0]), "<.0001");
        }
        drop();
    }
}

TEST(DistNormality, CoefficientsMatchTheShapiroWilkTable) {
    // Shapiro and Wilk (1965), Table 5, n = 50: the first five coefficients.
    double a[25];
    swilkCoefficients(50, 25, a);
    const double table[5] = {0.3751, 0.2574, 0.2260, 0.2032, 0.1847};
    for (int i = 0; i < 5; i++) EXPECT_NEAR(a[i], table[i], 1e-4) << i;
}

TEST_F(Dist, NormalitySmallSamples) {
    // Two observations: W = 1, p = 1. Three: p by the arcsine formula, and
    // the equally spaced 1, 2, 3 give W = 1.
    numbers({1, 2});
    ASSERT_EQ(run(), 0);
    distTestNormality(doc, col());
    EXPECT_EQ(col()->normStat, 1);
    EXPECT_EQ(col()->normProb, 1);
    drop();
    numbers({1, 2, 3});
    ASSERT_EQ(run(), 0);
    distTestNormality(doc, col());
    // The four-digit coefficient 0.7071 leaves W just below 1.
    EXPECT_NEAR(col()->normStat, 1, 1e-4);
    EXPECT_NEAR(col()->normProb, 1, 0.01);
    drop();
    numbers({4, 4, 4, 4});  // constant: statistic and p missing, no division by zero
    ASSERT_EQ(run(), 0);
    distTestNormality(doc, col());
    EXPECT_TRUE(numIsMissing(col()->normStat));
}

TEST_F(Dist, LevelFrequenciesAndProbabilityTest) {
    levelsFrom("chickwts.tab");
    ASSERT_EQ(run(), 0);
    DistColumn *c = col();
    std::vector<std::string> names = ref("chickwts.levels");
    ASSERT_EQ(c->sv.levelCount, int32_t(names.size()));
    for (size_t k = 0; k < names.size(); k++) EXPECT_EQ(S(c->levelNames[k]), names[k]);
    std::vector<double> counts = refNum("chickwts.counts");
    for (size_t k = 0; k < counts.size(); k++) EXPECT_EQ(c->hist.binCounts[k], counts[k]);
    EXPECT_EQ(c->hist.binCounts[counts.size()], 71);
    expectClose(c->prob, refNum("chickwts.prob"), 1e-12, "prob");
    expectClose(c->cumProb, refNum("chickwts.cumprob"), 1e-12, "cum prob");
    expectClose(c->seProb, refNum("chickwts.se"), 1e-12, "se");
    double hyp[6], G2, X2, df, pG, pX;
    for (double &h : hyp) h = 1;  // equal hypotheses, scaled to 1/6 each
    distTestProbsCompute(6, c->prob, hyp, c->totalD, &G2, &X2, &df, &pG, &pX);
    std::vector<double> want = refNum("chickwts.test");
    EXPECT_NEAR(G2, want[0], 1e-9);
    EXPECT_NEAR(X2, want[1], 1e-9);
    EXPECT_EQ(df, 5);
    EXPECT_NEAR(pG, want[3], 1e-6);
    EXPECT_NEAR(pX, want[4], 1e-6);
}

TEST(DistLevels, HypothesesScaleAndZeroHypothesis) {
    // Two of three stated as 1 and 1, the third estimated at 0.2: 0.4, 0.4, 0.2, df 1.
    double est[3] = {0.5, 0.3, 0.2}, hyp[3] = {1, 1, numMissingValue()}, G2, X2, df, pG, pX;
    distTestProbsCompute(3, est, hyp, 10, &G2, &X2, &df, &pG, &pX);
    EXPECT_DOUBLE_EQ(hyp[0], 0.4);
    EXPECT_DOUBLE_EQ(hyp[2], 0.2);
    EXPECT_EQ(df, 1);
    double hyp2[3] = {0, 1, 1};
    distTestProbsCompute(3, est, hyp2, 10, &G2, &X2, &df, &pG, &pX);
    EXPECT_TRUE(numIsMissing(G2));
    EXPECT_TRUE(numIsMissing(X2));
}

TEST_F(Dist, SavedRanksAndNormalScores) {
    numbersFrom("cars_speed.tab");
    ASSERT_EQ(run(), 0);
    for (int32_t item : {3, 4, 6}) distSaveColumn(doc, col(), item);
    std::vector<double> first = refNum("cars_speed.rankfirst"), mid = refNum("cars_speed.midrank"),
                        ns = refNum("cars_speed.normalscore");
    SmdVar *vr = smdGetVar(t, 1), *vm = smdGetVar(t, 2), *vn = smdGetVar(t, 3);
    for (int32_t r = 0; r < 50; r++) {
        double a, b, c;
        smdVarValue(t, vr, r, &a), smdVarValue(t, vm, r, &b), smdVarValue(t, vn, r, &c);
        EXPECT_EQ(a, first[r]) << r;
        EXPECT_EQ(b, mid[r]) << r;
        EXPECT_NEAR(c, ns[r], 1e-9) << r;
    }
    EXPECT_EQ(S(smdVarName(vr)), "Rank x");
}

// The saved columns of cars$speed against R (refs.R): item, key, tolerance.
TEST_F(Dist, SavedScoresAndStandardizedMatchR) {
    numbersFrom("cars_speed.tab");
    ASSERT_EQ(run(), 0);
    struct Case {
        int32_t item;
        const char *key, *name;
        double tol;
    } cases[] = {{5, "cars_speed.probscore", "Prob x", 1e-14},
                 {6, "cars_speed.normalscore", "N-Score x", 1e-9},
                 {7, "cars_speed.standardized", "Std x", 1e-12}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.key);
        int32_t before = smdGetColCount(t);
        distSaveColumn(doc, col(), k.item);
        ASSERT_EQ(smdGetColCount(t), before + 1);
        SmdVar *v = smdGetVar(t, before);
        std::vector<double> want = refNum(k.key), got(50);
        for (int32_t r = 0; r < 50; r++) smdVarValue(t, v, r, &got[r]);
        expectClose(got.data(), want, k.tol, k.key);
    }
}

// A constant column has no spread: its standardized column is all missing,
// and saving the same item again gives a second column of its own name.
TEST_F(Dist, SavedStandardizedOfAConstantColumnIsMissing) {
    numbers({4, 4, 4});
    ASSERT_EQ(run(), 0);
    distSaveColumn(doc, col(), 7);
    distSaveColumn(doc, col(), 7);
    ASSERT_EQ(smdGetColCount(t), 3);
    for (int32_t r = 0; r < 3; r++) {
        double v;
        smdVarValue(t, smdGetVar(t, 1), r, &v);
        EXPECT_TRUE(numIsMissing(v)) << r;
    }
    EXPECT_NE(S(smdVarName(smdGetVar(t, 1))), S(smdVarName(smdGetVar(t, 2))));
}

// A row of frequency 3 takes three rank positions, one of frequency 0 none.
TEST_F(Dist, SavedRanksCountFrequencies) {
    numbers({5, 3, 5, 1, 4});
    SmdVar *f = addColumn("f", {1, 3, 1, 1, 0});
    smdSetFreqVar(t, f);
    ASSERT_EQ(run(), 0);
    for (int32_t item : {3, 4, 6}) distSaveColumn(doc, col(), item);
    const char *keys[] = {"freq.rankfirst", "freq.midrank", "freq.normalscore"};
    for (int32_t k = 0; k < 3; k++) {
        SCOPED_TRACE(keys[k]);
        std::vector<double> want = refNum(keys[k]), got(5);
        for (int32_t r = 0; r < 5; r++) smdVarValue(t, smdGetVar(t, 2 + k), r, &got[r]);
        expectClose(got.data(), want, 1e-12, keys[k]);
    }
}

// Level numbers and midpoints name each row's bar: the row's value lies in
// the bar, whose midpoint is the axis origin plus (number - 0.5) bar widths.
TEST_F(Dist, SavedBarsHoldTheirRows) {
    numbersFrom("cars_speed.tab");
    ASSERT_EQ(run(), 0);
    DistColumn *c = col();
    distSaveColumn(doc, c, 1);
    distSaveColumn(doc, c, 2);
    const HistRecord &h = c->hist;
    double fine = c->sv.axis.width / h.nFine, bar = h.binsPerBar * fine, start = c->sv.axis.orig - h.binOffset * fine;
    for (int32_t r = 0; r < 50; r++) {
        double x, bin, mid;
        smdVarValue(t, y, r, &x), smdVarValue(t, smdGetVar(t, 1), r, &bin), smdVarValue(t, smdGetVar(t, 2), r, &mid);
        EXPECT_EQ(bin, std::floor(bin)) << r;
        EXPECT_NEAR(mid, start + (bin - 0.5) * bar, 1e-9) << r;
        EXPECT_LE(mid - bar / 2, x + 1e-9) << r;
        EXPECT_LT(x, mid + bar / 2 + 1e-9) << r;
    }
    EXPECT_EQ(smdVarModelType(smdGetVar(t, 1)), 2);
    EXPECT_EQ(smdVarModelType(smdGetVar(t, 2)), 0);
}

// The option menu's Save item opens the Save submenu: it is reachable from
// the menu that lists it as well as from its own box button.
TEST_F(Dist, SaveItemOpensTheSaveMenu) {
    numbersFrom("cars_speed.tab");
    ASSERT_EQ(run(), 0);
    WinObject *o = &doc->doc.window->header;
    SetPort(o->window);
    Rect p = o->window->portRect;
    for (const char *path : {"", "box"}) {
        SCOPED_TRACE(path);
        int32_t before = smdGetColCount(t);
        bool viaItem = *path == 0;
        if (viaItem) TDAnswerText("popup", "Save");
        TDAnswerText("popup", "Ranks averaged");
        Point at = {int16_t(p.bottom - 8), int16_t(p.left + (viaItem ? 8 : 24))};
        EXPECT_EQ(distMenuGlue(&doc->doc, o, at, nullptr), 1);
        ASSERT_EQ(smdGetColCount(t), before + 1);
        double r0;
        smdVarValue(t, smdGetVar(t, before), 0, &r0);
        EXPECT_EQ(r0, refNum("cars_speed.midrank")[0]);
        EXPECT_EQ(TDPendingAnswers(), 0);
    }
}

// Items with nothing to work on are disabled: the mosaic with no level
// column; the box and quantile plots, the curves, uniform scaling with no
// continuous one; Save with neither a continuous nor a nominal column.
TEST_F(Dist, ItemsWithNothingToWorkOnAreDisabled) {
    numbers({1, 2, 3});
    ASSERT_EQ(run(), 0);
    uint8_t st[distPrefsSize - 1];
    distMenuStates(doc, st);
    for (int32_t item = 1; item <= 13; item++) EXPECT_EQ((st[item] & 4) != 0, item == 3) << item;
    drop();
    levelsFrom("chickwts.tab");
    ASSERT_EQ(run(), 0);
    distMenuStates(doc, st);
    for (int32_t item = 1; item <= 13; item++)
        EXPECT_EQ((st[item] & 4) != 0, item == 4 || item == 5 || item == 6 || item == 9 || item == 10 || item == 13)
            << item;
    // A Save item that no column of the report takes says so.
    int32_t before = smdGetColCount(t);
    EXPECT_EQ(answeringAlerts([&] { distMenuItem(doc, distSaveMenuId, 3, 3); }), 1);
    EXPECT_EQ(smdGetColCount(t), before);
    EXPECT_EQ(answeringAlerts([&] { distMenuItem(doc, distSaveMenuId, 1, 3); }), 0);
    EXPECT_EQ(smdGetColCount(t), before + 1);
}

TEST_F(Dist, SelectionUpdatesBarCounts) {
    numbers({1, 1, 2, 8, 9});
    ASSERT_EQ(run(), 0);
    DistColumn *c = col();
    const HistRecord &h = c->hist;
    // Selecting rows in the table grows the selected counts of their bins.
    rowStateSetOne(t, 3, rsSelected);
    int32_t sel = 0;
    for (int32_t u = 0; u < h.nFine; u++) sel += h.binSelCounts[u];
    EXPECT_EQ(sel, 1);
    EXPECT_EQ(h.binSelCounts[c->sv.rowLevel[3]], 1);
    rowStateDeselectAll(t, rsSelected);
    sel = 0;
    for (int32_t u = 0; u < h.nFine; u++) sel += h.binSelCounts[u];
    EXPECT_EQ(sel, 0);
    // A click on the upright histogram at row 0's fine bin selects the rows
    // of that bar and no others; with command held it deselects them again.
    docLayout(&doc->doc, Point{0, 0}, dspModeScreen);
    Rect fr = dspNodeRect(c->frameV);
    int32_t len = fr.bottom - fr.top, bin = c->sv.rowLevel[0], first, end;
    dspHistBarRange(&h, (bin + h.binOffset) / h.binsPerBar, &first, &end);
    int16_t v = int16_t(fr.bottom - (bin * len + len / 2) / h.nFine);
    dspSetTool(dspToolPointer);
    reinterpret_cast<DspHistLeaf *>(c->histV)->hd.frame = c->frameV;
    dspHistLeafClick(c->histV, Point{v, int16_t(fr.left + 5)});
    const uint16_t *st = smdGetRowStates(t);
    for (int32_t r = 0; r < 5; r++) {
        int32_t b = c->sv.rowLevel[r];
        EXPECT_EQ((st[r] & rsSelected) != 0, b >= first && b < end) << r;
    }
    EXPECT_TRUE(st[0] & rsSelected);
    EXPECT_FALSE(st[4] & rsSelected);
}

TEST(DistHist, RegroupingKeepsBinsPerBarInRange) {
    int32_t counts[10] = {}, sel[10] = {};
    HistRecord h{};
    h.nFine = 10, h.binsPerBar = 5, h.binOffset = 0, h.binCounts = counts, h.binSelCounts = sel;
    DspNode *leaf = dspNewHistLeaf(&h, 'v', nullptr, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(leaf, nullptr);
    dspHistShift(leaf, 0, 2);
    EXPECT_EQ(h.binOffset, 2);
    EXPECT_EQ(h.nBars, (2 + 10 + 4) / 5);
    int32_t first, end;
    dspHistBarRange(&h, 0, &first, &end);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(end, 3);  // the first bar covers 3 fine bins
    dspHistShift(leaf, -9, 0);
    EXPECT_EQ(h.binsPerBar, 1);
    EXPECT_EQ(h.binOffset, 0);
    dspHistShift(leaf, 50, 0);
    EXPECT_EQ(h.binsPerBar, 10);
    dspDispose(leaf);
}

}  // namespace

namespace disttest {
namespace {

// Every rebuild reads the frequency and weight columns again: while the
// report is open, neither may be deleted, each refused with its alert.
TEST_F(Dist, FrequencyAndWeightColumnsAreRefusedDeletion) {
    numbers({1, 2, 3, 4, 5, 6});
    SmdVar *f = addColumn("f", {1, 2, 1, 2, 1, 2}), *w = addColumn("w", {1, 1, 2, 2, 3, 3});
    smdSetFreqVar(t, f);
    smdSetWeightVar(t, w);
    ASSERT_EQ(run(), 0);
    for (SmdVar *v : {f, w, y}) {
        int32_t agreed = 1;
        EXPECT_EQ(answeringAlerts([&] { agreed = smdVarMayDelete(v); }), 1) << S(v->name);
        EXPECT_EQ(agreed, 0) << S(v->name);
        EXPECT_NE(S(alertLast()->text[0]).find("cannot be deleted"), std::string::npos) << S(alertLast()->text[0]);
    }
    docClose(&doc->doc.window->header, 0), doc = nullptr;
    EXPECT_EQ(smdVarMayDelete(f), 1);
    EXPECT_EQ(smdVarMayDelete(w), 1);
}

// The moments, quantiles and Shapiro-Wilk W of data moved far from 0 or
// scaled keep their digits; the mean and quantiles move with the data.
// References, R: x <- c(4.1, 5.3, 2.2, 7.9, 6.4); n <- 5; m <- mean(x);
// s <- sd(x); skewness and kurtosis as in the moments' formulas
// (n/((n-1)(n-2)) sum(z^3), n(n+1)/((n-1)(n-2)(n-3)) sum(z^4) - 3(n-1)^2/((n-2)(n-3)));
// W from the 1965 table's coefficients for n = 5, xs <- sort(x):
// (0.6646*(xs[5]-xs[1]) + 0.2413*(xs[4]-xs[2]))^2 / ((n-1)*s^2).
TEST_F(Dist, FiguresKeepTheirDigitsWhereverTheDataSit) {
    const double x0[] = {4.1, 5.3, 2.2, 7.9, 6.4};
    const double mean = 5.1799999999999997, sd = 2.1764650238402639, se = 0.97334474879150601,
                 skew = -0.23367797334366236, kurt = -0.358570765254278, W = 0.99553900697171194;
    struct {
        const char *name;
        double shift, scale, digits;
    } moves[] = {{"shift 1e6", 1e6, 1, 7}, {"shift 1e8", 1e8, 1, 6}, {"scale 1e-8", 0, 1e-8, 7},
                 {"scale 1e8", 0, 1e8, 7}};
    for (auto &mv : moves) {
        SCOPED_TRACE(mv.name);
        double tol = std::pow(10.0, -mv.digits);
        auto near = [&](double got, double want, const char *what) {
            EXPECT_LE(std::fabs(got - want), tol * std::fabs(want)) << what << " " << got << " " << want;
        };
        std::vector<double> x;
        for (double v : x0) x.push_back(mv.shift + mv.scale * v);
        numbers(x);
        ASSERT_EQ(run(), 0);
        DistColumn *c = col();
        EXPECT_NEAR(c->moments.mean, mv.shift + mv.scale * mean, tol * mv.scale * mean);
        near(c->moments.stdDev, mv.scale * sd, "std dev");
        near(c->moments.stdErr, mv.scale * se, "std err");
        near(c->moments.skewness, skew, "skewness");
        near(c->moments.kurtosis, kurt, "kurtosis");
        // 100%, 99.5%, 97.5%, 90%, 75%, 50%, 25%, 10%, 2.5%, 0.5%, 0%: the
        // p(N + 1) rule puts the middle three at 6.4 + 0.5 (7.9 - 6.4), 5.3
        // and 2.2 + 0.5 (4.1 - 2.2), the rest at the ends.
        const double q[11] = {7.9, 7.9, 7.9, 7.9, 7.15, 5.3, 3.15, 2.2, 2.2, 2.2, 2.2};
        for (int k = 0; k < 11; k++)
            EXPECT_NEAR(c->quantiles[k], mv.shift + mv.scale * q[k], tol * mv.scale * q[k]) << k;
        ASSERT_EQ(distTestNormality(doc, c), 0);
        near(c->normStat, W, "W");
        drop();
    }
}

// Two thousand values, moved by 1e8: W's numerator is a sum of signed
// coefficients times values, and the values' common leading digits cancel
// in it unless it is formed about the mean. The reference is the pairwise
// form sum a_k (x_(n-k) - x_(k+1)) of the unmoved data in long double, with
// the same coefficients (AS 181, whose W at this n lies about 0.015 below
// that of R's AS R94), over
//   i=1:2000; x=((i*7919)%%2003 + (i*104729)%%2011 + (i*1299709)%%1999)/512
TEST_F(Dist, ShapiroWilkOfTwoThousandValuesFarFromZeroKeepsItsDigits) {
    const int32_t n = 2000, h = n / 2;
    std::vector<double> x0(n), a(h);
    for (int32_t i = 1; i <= n; i++)
        x0[i - 1] = ((i * 7919LL) % 2003 + (i * 104729LL) % 2011 + (i * 1299709LL) % 1999) / 512.0;
    swilkCoefficients(n, h, a.data());
    std::vector<double> xs = x0;
    std::sort(xs.begin(), xs.end());
    long double mean = 0, ss = 0, num = 0;
    for (double v : xs) mean += v;
    mean /= n;
    for (double v : xs) ss += (v - mean) * (v - mean);
    for (int32_t k = 0; k < h; k++) num += a[k] * ((long double)xs[n - 1 - k] - xs[k]);
    double W = double(num * num / ss);
    const double moves[][2] = {{0, 1}, {1e6, 1}, {1e8, 1}, {0, 1e-8}, {0, 1e8}};
    for (auto &mv : moves) {
        SCOPED_TRACE(testing::Message() << "shift " << mv[0] << " scale " << mv[1]);
        std::vector<double> x;
        for (double v : x0) x.push_back(mv[0] + mv[1] * v);  // shifts exact: the values are multiples of 1/512
        numbers(x);
        ASSERT_EQ(run(), 0);
        ASSERT_EQ(distTestNormality(doc, col()), 0);
        EXPECT_NEAR(col()->normStat, W, 1e-9 * W) << col()->normStat;
        drop();
    }
}

}  // namespace
}  // namespace disttest
