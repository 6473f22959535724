// The Distribution platform's plots and options: the real FFT against a
// direct transform, the kernel density against R's density() (dens.R wrote
// dens.txt), the normal quantile plot's scores and band against R's qnorm,
// hand-worked stem-and-leaf plots, and the preferences dialog.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "analyses/univariate/diststem.h"
#include "analyses/univariate/tests/distfixture.h"
#include "display/draw.h"
#include "foundation/alerts.h"
#include "kit/testdriver.h"
#include "foundation/editbox.h"
#include "display/framexf.h"
#include "kit/text.h"
#include "shell/appstate.h"
#include "shell/prefs.h"
#include "tables/services.h"

namespace {
using namespace disttest;

const double kTwoPi = 6.283185307179586;

// The packed spectrum of a real signal, scaled by 1/M, by the definition.
std::vector<double> directPacked(const std::vector<double> &x) {
    int32_t M = int32_t(x.size());
    std::vector<double> out(M);
    for (int32_t k = 0; k <= M / 2; k++) {
        double re = 0, im = 0;
        for (int32_t j = 0; j < M; j++)
            re += x[j] * std::cos(kTwoPi * j * k / M), im -= x[j] * std::sin(kTwoPi * j * k / M);
        out[k] = re / M;
        if (k > 0 && k < M / 2) out[M / 2 + k] = im / M;
    }
    return out;
}

TEST(DistFft, RealTransformMatchesTheDefinitionAndInverts) {
    for (int32_t m = 2; m <= 8; m++) {  // odd and even log2 of the half length
        int32_t M = 1 << m;
        SCOPED_TRACE(M);
        std::vector<double> x(M);
        for (int32_t j = 0; j < M; j++) x[j] = std::sin(1.3 * j) + (j % 3) - 0.25 * j;
        std::vector<double> want = directPacked(x), a = x;
        rfftForward(a.data(), M, m);
        for (int32_t k = 0; k < M; k++) EXPECT_NEAR(a[k], want[k], 1e-12 * M) << "entry " << k;
        rfftInverse(a.data(), M, m);
        for (int32_t j = 0; j < M; j++) EXPECT_NEAR(a[j], x[j], 1e-12 * M) << "sample " << j;
    }
}

TEST(DistFft, ComplexTransformComesOutBitReversed) {
    for (int32_t bits = 1; bits <= 6; bits++) {
        int32_t n = 1 << bits;
        SCOPED_TRACE(n);
        std::vector<double> re(n), im(n);
        for (int32_t j = 0; j < n; j++) re[j] = std::cos(0.7 * j) + j, im[j] = std::sin(0.3 * j * j);
        std::vector<double> r = re, i = im;
        cfftRadix4(r.data(), i.data(), n, 1);
        rfftBitReverse(r.data(), n, bits);
        rfftBitReverse(i.data(), n, bits);
        for (int32_t k = 0; k < n; k++) {
            double sr = 0, si = 0;
            for (int32_t j = 0; j < n; j++) {
                double c = std::cos(kTwoPi * j * k / n), s = -std::sin(kTwoPi * j * k / n);
                sr += re[j] * c - im[j] * s, si += re[j] * s + im[j] * c;
            }
            EXPECT_NEAR(r[k], sr / n, 1e-12 * n);
            EXPECT_NEAR(i[k], si / n, 1e-12 * n);
        }
    }
}

TEST(DistFft, GridsThatAreNotPowersOfTwoAreRefused) {
    double x[1] = {1}, bins[48], out[48];
    EXPECT_EQ(kdeBinFft(x, nullptr, nullptr, 1, 0, 1, nullptr, bins, 48), 1);
    EXPECT_EQ(kdeSmooth(1, 0, 1, bins, out, 48), 1);
}

// R's density() bins onto 1024 points and interpolates; the platform bins
// linearly onto 64 cells of width d, which adds at most d^2/4 to a point's
// variance and so lowers a peak by at most d^2/(8h^2) of its height. The
// tolerance is that, plus 0.1% of the peak for R's own binning.
void expectCurve(const std::vector<double> &values, const std::vector<double> &freqs, double h, const char *key) {
    SCOPED_TRACE(key);
    double lo = -3 * h, hi = 30.0 * 64 / 63 + 3 * h, grid[64], transform[64], density[64];
    ASSERT_EQ(kdeBinFft(values.data(), nullptr, freqs.empty() ? nullptr : freqs.data(), int32_t(values.size()), lo, hi,
                        grid, transform, 64),
              0);
    ASSERT_EQ(kdeSmooth(h, lo, hi, transform, density, 64), 0);
    std::vector<double> want = refNum(std::string(key) + ".density");
    double peak = 0, d = (hi - lo) / 64;
    for (double v : want) peak = std::max(peak, v);
    double tol = peak * (d * d / (8 * h * h) + 1e-3);
    for (int32_t k = 0; k < 64; k++) {
        EXPECT_NEAR(grid[k], lo + k * (hi - lo) / 64, 1e-12);
        EXPECT_NEAR(density[k], want[k], tol) << "grid point " << k;
        EXPECT_GE(density[k], 0);
    }
}

TEST_F(Dist, KernelDensityMatchesR) {
    std::vector<double> speed;
    for (const std::string &s : column("cars_speed.tab")) speed.push_back(std::stod(s));
    double h = refNum("cars.h")[0];
    expectCurve(speed, {}, h, "cars");
    expectCurve(speed, {}, 8, "cars_h8");  // only the lowest frequencies pass
    expectCurve({10, 12, 20}, {1, 2, 5}, 1.5, "freq");
}

TEST_F(Dist, DensityOptionBuildsOnceWithThePartsBandwidth) {
    numbersFrom("cars_speed.tab");
    ASSERT_EQ(run(), 0);
    DistColumn *c = col();
    distMenuItem(doc, distMenuId, 10, 1);
    auto *b = reinterpret_cast<DistDensity *>(utilCleanupFind(c->blocks, kitFourCC("vxnd")));
    ASSERT_NE(b, nullptr);
    EXPECT_NEAR(b->h, refNum("cars.h")[0], 1e-9);
    EXPECT_NEAR(b->lo, c->sv.axis.orig - 3 * b->h, 1e-12);
    EXPECT_NEAR(b->s * b->s * b->span + b->floor, b->h, 1e-12);
    // Off and on again shows the same curve.
    distMenuItem(doc, distMenuId, 10, 2);
    distMenuItem(doc, distMenuId, 10, 1);
    EXPECT_EQ(utilCleanupFind(c->blocks, kitFourCC("vxnd")), &b->head);
    EXPECT_EQ(utilCleanupFind(b->head.next, kitFourCC("vxnd")), nullptr);
    // The slider at its top: h = span + floor, and a wider curve is lower.
    double peakBefore = 0, peakAfter = 0;
    for (double v : b->density) peakBefore = std::max(peakBefore, v);
    b->s = 1;
    distDensitySlider(b);
    EXPECT_DOUBLE_EQ(b->h, b->span + b->floor);
    for (double v : b->density) peakAfter = std::max(peakAfter, v);
    EXPECT_LT(peakAfter, peakBefore);
}

TEST_F(Dist, DensityOfAConstantColumnHasNoNaN) {
    numbers({3, 3, 3, 3});
    ASSERT_EQ(run(), 0);
    ASSERT_EQ(distDensityColumn(doc, col()), 0);
    auto *b = reinterpret_cast<DistDensity *>(utilCleanupFind(col()->blocks, kitFourCC("vxnd")));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->h, b->floor);
    EXPECT_EQ(b->s, 0);
    for (double v : b->density) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(Dist, NormalQuantilePlotScoresMatchR) {
    numbersFrom("cars_speed.tab");
    ASSERT_EQ(run(), 0);
    distMenuItem(doc, distMenuId, 6, 1);
    DistColumn *c = col();
    ASSERT_NE(c->qF, nullptr);
    EXPECT_EQ(c->normAxis.orig, -3);  // fewer than 740 rows
    EXPECT_EQ(c->normAxis.width, 6);
    std::vector<double> want = refNum("cars.qnorm");
    // Entries in sorted order; ties keep distinct scores in that order.
    for (int32_t e = 0; e < c->nEntries; e++) {
        int32_t row = distSortedRow(c, e);
        EXPECT_NEAR(c->qF[row], xyFract(want[e], 0, -3, 6), 1) << "entry " << e;
    }
    ASSERT_NE(c->qLimits, nullptr);
    expectClose(c->qLimits + 6, refNum("band50.upper"), 1e-9, "upper band");
    expectClose(c->qLimits + 27, refNum("band50.lower"), 1e-9, "lower band");
    XyFract *before = c->qF;
    distMenuItem(doc, distMenuId, 6, 2);
    distMenuItem(doc, distMenuId, 6, 1);
    EXPECT_EQ(c->qF, before);  // shown again, not rebuilt
}

TEST_F(Dist, NormalQuantilePlotWeighsFrequenciesAndScalesByRows) {
    numbers({20, 10, 12});
    addColumn("f", {5, 1, 2});
    smdSetFreqVar(t, smdGetVar(t, 1));
    ASSERT_EQ(run(), 0);
    distNormalQuantilePlot(doc);
    std::vector<double> want = refNum("freq.qnorm");
    const int32_t rowOf[3] = {1, 2, 0};  // 10, 12, 20
    for (int32_t k = 0; k < 3; k++) EXPECT_NEAR(col()->qF[rowOf[k]], xyFract(want[k], 0, -3, 6), 1);
    drop();
    std::vector<double> many(740);
    for (int32_t i = 0; i < 740; i++) many[i] = i % 17;
    numbers(many);
    ASSERT_EQ(run(), 0);
    distNormalQuantilePlot(doc);
    EXPECT_EQ(col()->normAxis.orig, -4);
}

TEST(DistNormalPlot, LillieforsCriticalValues) {
    struct Case {
        int32_t n;
        double c;
    } cases[] = {{3, 1}, {4, 0.381}, {19, 0.195}, {20, 0.19}, {25, 0.173}, {30, 0.161}, {50, 0.886 / std::sqrt(50.0)}};
    for (const Case &k : cases) EXPECT_NEAR(distLillieforsCritical(k.n), k.c, 1e-12) << k.n;
}

// Worked by hand from the rules: range, exponent, lines and steps.
TEST_F(Dist, StemAndLeafHandWorked) {
    struct Case {
        std::vector<double> x;
        int32_t lines, step, unit;
        double highStem, lowStem;  // labels of lines 0 and k - 1
    } cases[] = {
        // range 28: e = 1, d = 2 < 5 so e = 0, s = 1; stems 12..40 are 29 > 20, so 15 lines of two stems
        {{12, 15, 21, 37, 40}, 15, 20, -1, 40, 12},
        // range 8.9: e = 0, d = 8, s = 1; stems 1..9, made 0..9 by the even rule
        {{1.0, 2.5, 3.3, 5.1, 9.9}, 10, 10, -1, 9, 0},
        // range 5.3: s = 1, so -2.3 is -23, on the line of stem -3 with leaf 7; stems -3..3, made -4..3
        {{-2.3, 0.4, 3.0}, 8, 10, -1, 3, -4},
    };
    for (Case &k : cases) {
        SCOPED_TRACE(k.x[0]);
        numbers(k.x);
        ASSERT_EQ(run(), 0);
        StemLeafInfo *info = stemLeafCompute(col());
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->lineCount, k.lines);
        EXPECT_EQ(info->step, k.step);
        EXPECT_EQ(info->unit, k.unit);
        EXPECT_EQ(info->lines[0].stem, k.highStem);
        EXPECT_EQ(info->lines[k.lines - 1].stem, k.lowStem);
        int32_t leaves = 0;
        for (int32_t j = 0; j < info->lineCount; j++) leaves += info->lines[j].leafCount;
        EXPECT_EQ(leaves, int32_t(k.x.size()));
        if (k.x[0] < 0) {
            const StemLeafLine &l = info->lines[6];
            EXPECT_EQ(l.stem, -3);
            ASSERT_EQ(l.leafCount, 1);
            EXPECT_EQ(l.digits[0].ch, '7');
        }
        stemLeafFree(&info);
        drop();
    }
}
// A line of more leaves than QuickDraw's coordinates can hold says so and
// makes no plot; a long line that fits is drawn.
TEST_F(Dist, StemAndLeafTooWideToDrawSaysSo) {
    for (int32_t n : {50000, 4000}) {
        SCOPED_TRACE(n);
        std::vector<double> x(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; i++) x[size_t(i)] = 10 + (i % 5);  // five stems, n/5 leaves each
        numbers(x);
        ASSERT_EQ(run(), 0);
        int32_t alerts = alertLast()->count;
        TDAnswer("alert", 1);
        StemLeafInfo *info = stemLeafCompute(col());
        TDReset();
        if (n == 50000) {
            EXPECT_EQ(info, nullptr);
            ASSERT_EQ(alertLast()->count, alerts + 1);
            EXPECT_NE(S(alertLast()->text[0]).find("too many values on one line"), std::string::npos);
        } else {
            ASSERT_NE(info, nullptr);
            EXPECT_EQ(alertLast()->count, alerts);
            EXPECT_EQ(info->maxLeaves, n / 5);
            EXPECT_GT(stemLeafSize(info).h, n / 5);
            stemLeafFree(&info);
        }
        drop();
    }
}

// Check box 6 (item 9) is the normal quantile plot; Defaults is item 3.
TEST_F(Dist, PreferencesDialogSetsWhatNewReportsShow) {
    TDAnswer("dialog", 9);
    TDAnswer("dialog", 2);
    distPrefsDialog();  // Cancel changes nothing
    EXPECT_EQ(distPrefsWorking[distByteQuantilePlot], 0);
    TDAnswer("dialog", 9);
    TDAnswer("dialog", 1);
    distPrefsDialog();
    EXPECT_EQ(distPrefsWorking[distByteQuantilePlot], 1);
    EXPECT_EQ(distPrefsWorking[distByteSave], 2);  // the Save submenu has no box
    EXPECT_EQ(distPrefsDefault[0], 1);             // the working copy is current
    numbersFrom("cars_speed.tab");
    ASSERT_EQ(run(), 0);
    EXPECT_NE(col()->qF, nullptr);  // a new report comes up with the plot built
    // Back to the defaults: the stored record goes and loading applies again.
    TDAnswer("dialog", 3);
    TDAnswer("dialog", 1);
    distPrefsDialog();
    EXPECT_EQ(distPrefsDefault[0], 0);
    EXPECT_EQ(std::memcmp(distPrefsWorking + 1, distPrefsDefault + 1, distPrefsSize - 2), 0);
}
TEST_F(Dist, CapabilityAgainMovesItsLimitLines) {
    numbersFrom("cars_speed.tab");
    ASSERT_EQ(run(), 0);
    DistColumn *c = col();
    double miss = numMissingValue(), first[4] = {5, 25, 15, 0}, second[4] = {miss, 30, 15, 0};
    distCapability(doc, c, first);
    DspNode *upper = c->capLines[2], *outline = dspLastChild(c->textList);
    ASSERT_NE(upper, nullptr);
    ASSERT_NE(c->capLines[0], nullptr);
    EXPECT_EQ(c->capHi[0], 25);
    distCapability(doc, c, second);
    EXPECT_EQ(c->capLines[2], upper);  // moved, not added
    EXPECT_EQ(c->capHi[0], 30);
    EXPECT_EQ(c->capHi[1], 30);
    EXPECT_EQ(c->capLo[0], 5);                      // a limit not given again keeps its lines
    EXPECT_EQ(dspLastChild(c->textList), outline);  // the table is updated in place
    EXPECT_TRUE(numIsMissing(c->cap[0]));
}
// A changed value, an excluded row and a deleted row make the report again
// in its window; what the user added comes back with the new numbers.
TEST_F(Dist, ChangedDataMakeTheReportAgain) {
    numbers({1, 2, 3, 4});
    ASSERT_EQ(run(), 0);
    double test[3] = {2, numMissingValue(), 0}, limits[4] = {0, 5, numMissingValue(), 0};
    distTestMean(doc, col(), test);
    distCapability(doc, col(), limits);
    distMenuItem(doc, distMenuId, 6, 1);
    WindowPtr w = doc->doc.window ? reinterpret_cast<WindowPtr>(doc->doc.window) : nullptr;
    struct Step {
        const char *what;
        std::function<void()> change;
        double mean;
        int32_t N;
    } steps[] = {
        {"cell",
         [&] {
             double ten = 10;
             smdVarSetValue(t, y, 0, &ten);
             smdVarChanged(t, y, 0, 1);
         },
         4.75, 4},
        {"excluded", [&] { rowStateSetOne(t, 0, rsExcluded); }, 3, 3},
        {"included", [&] { rowStateSetOne(t, 0, 0); }, 4.75, 4},
        {"deleted",
         [&] {
             rowStateSetOne(t, 3, rsSelected);
             SmdRowRanges *rr = smdCutSelectedRows(t);
             ASSERT_NE(rr, nullptr);
             smdDeleteOrRestoreRows(t, rr, -1);
             smdRowRangesFree(rr);
         },
         5, 3},
    };
    for (Step &s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        appRunIdleHandlers();
        ASSERT_EQ(doc->doc.window ? reinterpret_cast<WindowPtr>(doc->doc.window) : nullptr, w);
        DistColumn *c = col();
        EXPECT_DOUBLE_EQ(c->moments.mean, s.mean);
        EXPECT_EQ(c->N, s.N);
        EXPECT_EQ(doc->rowCount, smdGetRowCount(t));
        auto *m = reinterpret_cast<DistMeanBlock *>(utilCleanupFind(c->blocks, kitFourCC("vxmt")));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->test.mu0, 2);
        EXPECT_EQ(m->test.mean, s.mean);
        EXPECT_EQ(c->cap[1], 5);
        EXPECT_NE(c->qF, nullptr);  // the option's plot is built again
    }
    // A selection alone changes nothing.
    DistColumn before = *col();
    rowStateSetOne(t, 1, rsSelected);
    appRunIdleHandlers();
    EXPECT_EQ(col()->index, before.index);
}
// The sorted index against the table: used rows in value order, ties in
// row order with all but the last complemented, each value's own bits.
void expectIndexOf(DistColumn *c, SmdTable *t, SmdVar *y) {
    const uint16_t *states = smdGetRowStates(t);
    std::vector<std::pair<double, int32_t>> used;
    for (int32_t r = 0; r < smdGetRowCount(t); r++) {
        double x = numMissingValue();
        smdVarValue(t, y, r, &x);
        if (numIsMissing(x) || (states && (states[r] & rsExcluded))) {
            EXPECT_EQ(c->sv.rowLevel[r], -1) << "row " << r;
            continue;
        }
        used.push_back({x, r});
    }
    std::stable_sort(used.begin(), used.end(), [](auto &a, auto &b) { return a.first < b.first; });
    ASSERT_EQ(c->nEntries, int32_t(used.size()));
    for (size_t i = 0; i < used.size(); i++) {
        bool tieNext = i + 1 < used.size() && used[i + 1].first == used[i].first;
        ASSERT_EQ(c->index[i], tieNext ? ~used[i].second : used[i].second) << "entry " << i;
        ASSERT_EQ(std::memcmp(&c->sortedValues[i], &used[i].first, sizeof(double)), 0) << "entry " << i;
        EXPECT_GE(c->sv.rowLevel[used[i].second], 0) << "row " << used[i].second;
    }
}

// Rows appended, given values, inserted, excluded and deleted: each time the
// report made again has the index the table's values give.
TEST_F(Dist, IndexFollowsRowsAddedInsertedAndDeleted) {
    std::vector<double> x(300);
    for (size_t i = 0; i < x.size(); i++) x[i] = double(int(i * 37 % 101)) / 4 - 5;
    x[3] = -0.0, x[50] = 0.0, x[51] = -0.0, x[7] = numMissingValue();
    numbers(x);
    ASSERT_EQ(run(), 0);
    expectIndexOf(col(), t, y);
    auto set = [&](int32_t r, double v) {
        smdVarSetValue(t, y, r, &v);
        smdVarChanged(t, y, r, 1);
    };
    struct Step {
        const char *what;
        std::function<void()> change;
        int32_t rows;
    } steps[] = {
        {"appended", [&] { ASSERT_GT(smdAppendRows(t, 40), 0); }, 340},
        {"values in them", [&] { for (int32_t r = 300; r < 340; r++) set(r, double(r % 7) - 3); }, 340},
        {"inserted at the top", [&] { ASSERT_GT(smdInsertRows(t, 25, 0), 0); }, 365},
        {"excluded", [&] {
             RowStateCollect *k = rowStateCollectNew(t, 64);
             for (int32_t r = 0; r < 365; r += 6) rowStateCollectAdd(k, r, rsExcluded);
             rowStateCollectEnd(k);
         }, 365},
        {"deleted", [&] {
             for (int32_t r = 100; r < 160; r++) rowStateSetOne(t, r, rsSelected);
             SmdRowRanges *rr = smdCutSelectedRows(t);
             ASSERT_NE(rr, nullptr);
             smdDeleteOrRestoreRows(t, rr, -1);
             smdRowRangesFree(rr);
         }, 305},
    };
    for (Step &s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        appRunIdleHandlers();
        ASSERT_NE(col(), nullptr);
        EXPECT_EQ(smdGetRowCount(t), s.rows);
        EXPECT_EQ(doc->rowCount, s.rows);
        expectIndexOf(col(), t, y);
        EXPECT_EQ(col()->N, col()->nEntries);
    }
    // The column in use may not be deleted: an alert says so and the report stays.
    int32_t may = -1;
    EXPECT_EQ(answeringAlerts([&] { may = smdVarMayDelete(y); }), 1);
    EXPECT_EQ(may, 0);
    appRunIdleHandlers();
    ASSERT_NE(col(), nullptr);
    expectIndexOf(col(), t, y);
}

// A rebuild sorts within the blocks it gives back: with memory for little
// more than the report holds, an excluded row still makes it again.
TEST_F(Dist, RebuildNeedsLittleMoreMemoryThanTheReportHolds) {
    std::vector<double> x(100000);
    for (size_t i = 0; i < x.size(); i++) x[i] = double((i * 7919) % 100003) / 1000;
    numbers(x);
    ASSERT_EQ(run(), 0);
    ASI_SetZoneLimit(ASI_ZoneInUse() + (1 << 20));
    rowStateSetOne(t, 5, rsExcluded);
    appRunIdleHandlers();
    ASI_SetZoneLimit(0);
    ASSERT_NE(col(), nullptr);
    EXPECT_EQ(col()->N, 99999);
    expectIndexOf(col(), t, y);
}

// The level pop-up's test: hypotheses given for every level, then Done.
TEST_F(Dist, ProbabilityTestOutlineAndDoneButton) {
    levelsFrom("chickwts.tab");
    ASSERT_EQ(run(), 0);
    DistColumn *c = col();
    ASSERT_EQ(distNominalPopup(doc, c, 1), 0);
    auto *b = reinterpret_cast<DistProbBlock *>(utilCleanupFind(c->blocks, kitFourCC("vxfd")));
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->L, 6);
    for (int32_t k = 0; k < 6; k++) EXPECT_TRUE(numIsMissing(b->prob[k]));
    EXPECT_EQ(b->instructionsShown, 1);
    // Typed into the editable column, Return going on to the next row; the
    // last one still open when Done is pressed. Equal hypotheses: 1/6 each.
    ASSERT_TRUE(dspIsNumvEdit(b->edit));
    docRelayout(&doc->doc, nullptr);
    dspNumvEditRow(b->edit, 0);
    for (int32_t k = 0; k < 6; k++) {
        utilEditBoxKey(8);
        utilEditBoxKey('1');
        if (k < 5) utilEditBoxKey(13);
    }
    EXPECT_TRUE(numIsMissing(b->prob[5]));
    EXPECT_EQ(b->prob[4], 1);
    EXPECT_EQ(distTestProbsDone(b, 1), 0);
    EXPECT_FALSE(dspIsNumvEdit(b->edit));  // no more editing
    EXPECT_TRUE(dspIsNumvLeaf(b->edit));
    EXPECT_EQ(b->given[5], 1);
    std::vector<double> want = refNum("chickwts.test");
    EXPECT_NEAR(b->stat[0], want[0], 1e-9);
    EXPECT_NEAR(b->stat[1], want[1], 1e-9);
    EXPECT_EQ(b->df[0], 5);
    EXPECT_EQ(b->df[1], 5);
    EXPECT_NEAR(b->p[0], want[3], 1e-6);
    EXPECT_NEAR(b->p[1], want[4], 1e-6);
    EXPECT_EQ(b->instructionsShown, 0);  // the buttons are gone
    EXPECT_EQ(b->frozen, 1);
    // Only one press counts.
    DspNode *last = dspLastChild(b->results);
    b->prob[0] = 5;
    distTestProbsDone(b, 1);
    EXPECT_EQ(dspLastChild(b->results), last);
    EXPECT_NEAR(b->stat[0], want[0], 1e-9);
}
// A click on a stem selects the line's rows; on a leaf, its row; with the
// command key a stem click toggles each of them.
TEST_F(Dist, StemAndLeafClicksSelectRows) {
    numbers({12, 15, 21, 37, 40, 41});
    ASSERT_EQ(run(), 0);
    ASSERT_EQ(stemLeafStart(doc, col()), 0);
    StemLeafInfo *info = col()->stem;
    ASSERT_NE(info, nullptr);
    dspSetTool(dspToolPointer);
    Rect r = {100, 50, 400, 300};
    int16_t headH = int16_t(dspTextLineHeight(dspStyleHeadings)), lineH = int16_t(dspTextLineHeight(dspStyleText));
    // Line 0 is the highest, stem 40: the rows of 40 and 41.
    Point onStem = {int16_t(r.top + headH + 1), int16_t(r.left + 1)};
    EXPECT_EQ(stemLeafClick(onStem, &r, info), dspHandled);
    const uint16_t *st = smdGetRowStates(t);
    std::vector<int32_t> selected;
    auto collect = [&] {
        selected.clear();
        for (int32_t i = 0; i < 6; i++)
            if (st[i] & rsSelected) selected.push_back(i);
    };
    collect();
    EXPECT_EQ(selected, (std::vector<int32_t>{4, 5}));
    // The second leaf of that line alone (leaf cells are a Text-style '0' wide).
    dspSetTextStyle(dspStyleText);
    Point onLeaf = {onStem.v, int16_t(r.left + stemLeafStemWidth(info) + dspTextFontInfo(dspStyleHeadings).widMax +
                                      CharWidth('0') + 1)};
    stemLeafClick(onLeaf, &r, info);
    collect();
    EXPECT_EQ(selected, (std::vector<int32_t>{5}));
    // Below the last line: nothing chosen, the selection was cleared.
    Point below = {int16_t(r.top + headH + info->lineCount * lineH + 2), onStem.h};
    stemLeafClick(below, &r, info);
    collect();
    EXPECT_TRUE(selected.empty());
    // Command toggles: 40 on, 41 on, then a second stem click turns both off.
    EventRecord click = {};
    click.what = mouseDown;
    click.modifiers = appCmdBit;
    appSetEventRecord(&click);
    stemLeafClick(onStem, &r, info);
    collect();
    EXPECT_EQ(selected, (std::vector<int32_t>{4, 5}));
    stemLeafClick(onStem, &r, info);
    appSetEventRecord(nullptr);
    collect();
    EXPECT_TRUE(selected.empty());
}
}  // namespace
// Rows sorted in place: the report is made again, so its row numbers name
// the rows where the values now are.
TEST_F(Dist, RowsSortedInPlaceAreFollowed) {
    numbers({30, 10, 20, 1000, 25, 15});
    ASSERT_EQ(run(), 0);
    ASSERT_EQ(col()->nOutliers, 1);
    EXPECT_EQ(col()->outRows[0], 3);
    EXPECT_EQ(distSortedRow(col(), 0), 1);
    int16_t up = 0;
    ASSERT_EQ(smdSortTable(t, nullptr, &y, &up, 1, 1), t);
    appRunIdleHandlers();
    DistColumn *c = col();
    ASSERT_EQ(c->nOutliers, 1);
    EXPECT_EQ(c->outRows[0], 5);
    for (int32_t i = 0; i < c->nEntries; i++) EXPECT_EQ(distSortedRow(c, i), i);
    // Ascending rows, ascending bins; 1000 alone far up.
    for (int32_t r = 0; r + 1 < 6; r++) EXPECT_LE(c->sv.rowLevel[r], c->sv.rowLevel[r + 1]) << r;
    EXPECT_GT(c->sv.rowLevel[5], c->sv.rowLevel[4] + 10);
    // A close request of the table still closes the report, then the table.
    smdUnlinkListeners(t, own);
    own = nullptr;
    int32_t before = docCount();
    EXPECT_EQ(smdCloseRequest(t, 0), 1);
    EXPECT_EQ(docCount(), before - 1);
    doc = nullptr, t = nullptr;
}

// What the user set up in a report comes back when a changed cell or an
// excluded row makes it again: a done probability test with its typed
// hypotheses (tested on the new counts) and a bandwidth set on the slider.
TEST_F(Dist, ProbabilityTestAndBandwidthOutliveARebuild) {
    levelsFrom("chickwts.tab");
    ASSERT_EQ(run(), 0);
    ASSERT_EQ(distNominalPopup(doc, col(), 1), 0);
    auto probs = [&] { return reinterpret_cast<DistProbBlock *>(utilCleanupFind(col()->blocks, kitFourCC("vxfd"))); };
    DistProbBlock *b = probs();
    ASSERT_NE(b, nullptr);
    b->prob[0] = 2;  // casein; the rest 1
    for (int32_t k = 1; k < 6; k++) b->prob[k] = 1;
    ASSERT_EQ(distTestProbsDone(b, 1), 0);
    struct Step {
        const char *what;
        std::function<void()> change;
        const char *ref;
    } steps[] = {
        {"excluded", [&] { rowStateSetOne(t, 0, rsExcluded); }, "chickwts.excluded"},
        {"changed",
         [&] {
             rowStateSetOne(t, 0, 0);
             smdVarSetCellFromText(t, y, PSTR("casein"), 0);
             smdVarChanged(t, y, 0, 1);
         },
         "chickwts.changed"},
    };
    for (Step &s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        appRunIdleHandlers();
        b = probs();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->frozen, 1);
        EXPECT_EQ(b->given[0], 2);
        EXPECT_EQ(b->given[5], 1);
        EXPECT_NEAR(b->prob[0], 2.0 / 7, 1e-12);
        std::vector<double> want = refNum(s.ref);
        EXPECT_NEAR(b->stat[0], want[0], 1e-9);
        EXPECT_NEAR(b->stat[1], want[1], 1e-9);
        EXPECT_EQ(b->df[0], 5);
        EXPECT_NEAR(b->p[0], want[3], 1e-6);
        EXPECT_NEAR(b->p[1], want[4], 1e-6);
    }
    drop();

    numbersFrom("cars_speed.tab");
    ASSERT_EQ(run(), 0);
    distMenuItem(doc, distMenuId, 10, 1);
    auto density = [&] { return reinterpret_cast<DistDensity *>(utilCleanupFind(col()->blocks, kitFourCC("vxnd"))); };
    DistDensity *k = density();
    ASSERT_NE(k, nullptr);
    double unmoved = k->h;
    k->s = 0.5;
    distDensitySlider(k);
    double h = k->h;
    ASSERT_NE(h, unmoved);
    rowStateSetOne(t, 0, rsExcluded);  // 4 of 50 speeds: the axis keeps its range
    appRunIdleHandlers();
    k = density();
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(col()->N, 49);
    EXPECT_DOUBLE_EQ(k->h, h);
    EXPECT_NEAR(k->s * k->s * k->span + k->floor, h, 1e-12);
    // The curve is smoothed with the kept bandwidth, as the slider does it.
    double curve[64];
    std::memcpy(curve, k->density, sizeof curve);
    distDensitySlider(k);
    for (int32_t i = 0; i < 64; i++) EXPECT_DOUBLE_EQ(k->density[i], curve[i]) << i;
}

// The brush and the lasso over the leaves select their rows, live, through
// the table: the brush leaves behind only what it ends over.
TEST_F(Dist, StemAndLeafBrushAndLassoSelectLeaves) {
    numbers({12, 15, 21, 37, 40, 41});
    ASSERT_EQ(run(), 0);
    ASSERT_EQ(stemLeafStart(doc, col()), 0);
    StemLeafInfo *info = col()->stem;
    ASSERT_NE(info, nullptr);
    docRelayout(&doc->doc, nullptr);
    Rect r = dspNodeRect(info->leaf);
    ASSERT_GE(r.left, 0);
    GrafPtr win = reinterpret_cast<GrafPtr>(doc->doc.window->header.window);
    SetPort(win);
    int16_t headH = int16_t(dspTextLineHeight(dspStyleHeadings)), lineH = int16_t(dspTextLineHeight(dspStyleText));
    dspSetTextStyle(dspStyleText);
    int16_t c = CharWidth('0'),
            leafLeft = int16_t(r.left + stemLeafStemWidth(info) + dspTextFontInfo(dspStyleHeadings).widMax);
    auto centre = [&](int32_t line, int32_t slot) {
        return Point{int16_t(r.top + headH + line * lineH + lineH / 2), int16_t(leafLeft + slot * c + c / 2)};
    };
    // Lines from the top: stem 40 (rows 4, 5), then down to 12 and 15 at the bottom.
    const uint16_t *st = smdGetRowStates(t);
    auto selected = [&] {
        std::string s;
        for (int32_t i = 0; i < 6; i++) s += (st[i] & rsSelected) ? 'S' : '.';
        return s;
    };
    auto press = [&](Point at) {
        EventRecord e;
        while (!GetNextEvent(mDownMask, &e)) {}
        appSetEventRecord(&e);
        EXPECT_EQ(stemLeafClick(at, &r, info), dspHandled);
        appSetEventRecord(nullptr);
    };
    rowStateSetOne(t, 0, rsSelected);  // cleared by a plain press
    dspSetTool(dspToolBrush);
    // A 16 x 16 brush pressed over the lowest line (12), dragged up to line 0
    // (40 and 41, closer together than the brush is wide).
    Point from = centre(info->lineCount - 1, 0), to = centre(0, 0);
    from.h = int16_t(from.h + 8), from.v = int16_t(from.v + 8);
    to.h = int16_t(to.h + 8), to.v = int16_t(to.v + 8);
    TDDragInWindow(win, from, to, 6, 0);
    press(from);
    EXPECT_EQ(selected(), "....SS");
    EXPECT_FALSE(brushRunning());
    EXPECT_EQ(info->brush.h, 16);
    // The lasso: a straight drag encloses nothing, and the plain press
    // cleared the brush's row.
    dspSetTool(dspToolLasso);
    Point a = {int16_t(r.top + headH + 1), int16_t(leafLeft - 2)};
    TDDragInWindow(win, a, Point{a.v, int16_t(a.h + 3 * c)}, 2, 0);
    press(a);
    EXPECT_EQ(selected(), "......");
    rowStateSetOne(t, 5, rsSelected);
    // A loop round both leaves of line 0, down past the empty line 1 to a
    // quarter into line 2 (37): the leaf cells' third inset keeps 37 out.
    int16_t line2 = int16_t(r.top + headH + 2 * lineH), right = int16_t(leafLeft + 2 * c + 2);
    Point loop[] = {a, {a.v, right}, {int16_t(line2 + lineH / 4), right}, {int16_t(line2 + lineH / 4), a.h}};
    RgnHandle rgn = drawPolygonRegion(loop, 4);
    ASSERT_NE(rgn, nullptr);
    stemLeafSelectInRegion(info, &r, rgn);
    DisposeRgn(rgn);
    EXPECT_EQ(selected(), "....SS");
    // Down to the middle of line 2; selected rows stay selected.
    Point deeper[] = {a, {a.v, right}, {int16_t(line2 + lineH / 2 + 1), right}, {int16_t(line2 + lineH / 2 + 1), a.h}};
    rgn = drawPolygonRegion(deeper, 4);
    stemLeafSelectInRegion(info, &r, rgn);
    DisposeRgn(rgn);
    EXPECT_EQ(selected(), "...SSS");
    ASSERT_EQ(info->lines[1].leafCount, 0);
    ASSERT_EQ(info->lines[2].slots[0], 3);
}
