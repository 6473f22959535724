// The variability chart: every model's analysis of variance, variance
// components, F tests and discrimination ratios against R (aov, solve,
// pf, Satterthwaite, lme), data far from zero, the Gage R&R numbers, the
// design checks and their messages, the plot table and the report.
#include "quality/pareto/tests/parfixture.h"

#include "quality/variability/vari.h"
#include "table/rowstate.h"
#include "table/smdedit.h"
#include "table/smdlisten.h"

namespace partest {
namespace {

struct Vari : TableTest {
    VariDoc *d = nullptr;
    int32_t rc = -1;
    // Runs a model with the first, second and third roles (model 1: the
    // first is the part); every alert answered.
    void run(int32_t model, const char *y, const char *a, const char *b = nullptr, const char *c = nullptr,
             double k = 0, double tol = 0) {
        SmdVar *ys[1] = {var(y)};
        SmdRoles r{};
        r.yCount = 1;
        r.yList = ys;
        r.label = var(a);
        r.freq = b ? var(b) : nullptr;
        r.weight = c ? var(c) : nullptr;
        for (int i = 0; i < 4; i++) TDAnswer("alert", 1);
        void *out = nullptr;
        rc = variStart(t, &r, model, k, tol, &out);
        TDReset();
        d = static_cast<VariDoc *>(out);
    }
    // The text the last alert showed.
    std::string shown() {
        char text[512] = "";
        TDLastModalItemText(2, text, sizeof text);
        return text;
    }
    static void near(const double *got, const std::vector<double> &want, double rel, const std::string &what) {
        for (size_t i = 0; i < want.size(); i++)
            EXPECT_NEAR(got[i], want[i], rel * (std::fabs(want[i]) + 1e-300) + 1e-12) << what << "[" << i << "]";
    }
    void expectModel(const std::string &key, bool satterthwaite = false) {
        ASSERT_NE(d, nullptr) << key;
        std::vector<double> ss = refNum(key + ".ss");
        ASSERT_EQ(d->effects, int32_t(ss.size())) << key;
        near(d->ss, ss, 1e-9, key + ".ss");
        near(d->df, refNum(key + ".df"), 0, key + ".df");
        near(d->ms, refNum(key + ".ms"), 1e-9, key + ".ms");
        near(d->component, refNum(key + ".comp"), 1e-9, key + ".comp");
        near(d->fRatio, refNum(key + ".f"), 1e-9, key + ".f");
        near(d->prob, refNum(key + ".p"), 1e-7, key + ".p");
        near(d->ratio, refNum(key + ".ratio"), 1e-9, key + ".ratio");
        if (satterthwaite) near(d->denomDf, refNum(key + ".ddf"), 1e-9, key + ".ddf");
    }
};

TEST_F(Vari, EveryModelMatchesR) {
    struct {
        const char *file;
        int32_t model;
        const char *key, *a, *b, *c;
        bool satterthwaite;
    } cases[] = {
        {"one.txt", 1, "m1", "P", nullptr, nullptr, false},
        {"warp.txt", 2, "m2", "O", "P", nullptr, false},
        {"warp.txt", 3, "m3", "O", "P", nullptr, false},
        {"nested2.txt", 3, "m3b", "O", "P", nullptr, false},
        {"three.txt", 4, "m4", "O", "P", "I", true},
        {"nested.txt", 5, "m5", "O", "P", "I", false},
        {"nested.txt", 6, "m6", "O", "P", "I", true},
        {"three.txt", 7, "m7", "O", "P", "I", false},
    };
    for (auto &c : cases) {
        if (t) TearDown(), SetUp();
        load(c.file);
        run(c.model, "y", c.a, c.b, c.c);
        EXPECT_EQ(rc, 0) << c.key;
        expectModel(c.key, c.satterthwaite);
    }
}

TEST_F(Vari, NestedComponentsAgreeWithLme) {
    load("nested2.txt");
    run(3, "y", "O", "P");
    ASSERT_NE(d, nullptr);
    near(d->component, refNum("m3b.lme"), 2e-6, "lme");
    EXPECT_EQ(d->partsPerGroup, 3);
    EXPECT_EQ(d->trials, 3);
    EXPECT_EQ(d->negative, 0);
}

TEST_F(Vari, DataFarFromZeroKeepsNineDigits) {
    load("warp_shifted.txt");
    run(2, "y", "O", "P");
    ASSERT_NE(d, nullptr);
    near(d->ss, refNum("m2.ss"), 1e-9, "shifted ss");
    near(d->component, refNum("m2.comp"), 1e-9, "shifted comp");
}

// The same with the response moved by 1e6 and 1e8 and scaled by 1e-8 and
// 1e8: sums of squares, mean squares and components scale with its
// square, the F ratios and probabilities stay (R's, data/refs.txt, m2).
TEST_F(Vari, FiguresKeepTheirDigitsWhereverTheDataSit) {
    struct {
        const char *name;
        double shift, scale, digits;
    } moves[] = {{"shift 1e6", 1e6, 1, 7}, {"shift 1e8", 1e8, 1, 6}, {"scale 1e-8", 0, 1e-8, 7},
                 {"scale 1e8", 0, 1e8, 7}};
    for (auto &mv : moves) {
        SCOPED_TRACE(mv.name);
        if (t) TearDown(), SetUp();
        load("warp.txt");
        SmdVar *y = var("y");
        for (int32_t r = 0; r < smdGetRowCount(t); r++) {
            double v;
            smdVarValue(t, y, r, &v);
            v = mv.shift + mv.scale * v;
            smdVarSetValue(t, y, r, &v);
        }
        run(2, "y", "O", "P");
        ASSERT_NE(d, nullptr);
        double tol = std::pow(10.0, -mv.digits), s2 = mv.scale * mv.scale;
        auto scaled = [&](const char *key, double by) {
            std::vector<double> v = refNum(key);
            for (double &x : v) x *= by;
            return v;
        };
        near(d->ss, scaled("m2.ss", s2), tol, "ss");
        near(d->ms, scaled("m2.ms", s2), tol, "ms");
        near(d->component, scaled("m2.comp", s2), tol, "components");
        near(d->fRatio, refNum("m2.f"), tol, "F");
        near(d->prob, refNum("m2.p"), tol, "p");
        near(d->ratio, refNum("m2.ratio"), tol, "discrimination");
    }
}

TEST_F(Vari, GageRandRMatchesR) {
    load("warp.txt");
    run(2, "y", "O", "P", nullptr, 5.15, 50);
    ASSERT_NE(d, nullptr);
    near(d->gage, refNum("m2.gage"), 1e-12, "gage");
    near(d->gageTolerance, refNum("m2.gagetol"), 1e-12, "gage tolerance");
    // Negative components: 0 percent of the total, the note flag raised.
    EXPECT_EQ(d->negative, 1);
    EXPECT_EQ(d->percent[0], 0);
    EXPECT_NEAR(d->root[0], std::sqrt(-d->component[0]), 1e-12);
    std::string text = copyText(d->doc.root);
    EXPECT_NE(text.find("Gage R&R"), std::string::npos);
    EXPECT_NE(text.find("represents Operator"), std::string::npos);
}

TEST_F(Vari, GageRandROfTheWorkedExample) {
    VariDoc v{};
    v.k = 5.15;
    v.tolerance = 0.4;
    double comp[4] = {0.01, 1.0, -0.002, 0.04};  // operator, part, interaction, error
    std::memcpy(v.component, comp, sizeof comp);
    variGageValues(&v);
    double want[6] = {1.03, 0.515, 0, 1.1515750084123917, 5.15, 5.277179644469194};  // python3 math.sqrt
    for (int i = 0; i < 6; i++) EXPECT_NEAR(v.gage[i], want[i], 1e-8) << i;
    double pct[5] = {257.5, 128.75, 0, 287.8937521030979, 1287.5};
    for (int i = 0; i < 5; i++) EXPECT_NEAR(v.gageTolerance[i], pct[i], 1e-6) << i;
    v.tolerance = 0;  // no division: the percents are missing
    variGageValues(&v);
    for (int i = 0; i < 5; i++) EXPECT_TRUE(numIsMissing(v.gageTolerance[i])) << i;
}

TEST_F(Vari, DesignsThatCannotBeAnalysed) {
    struct {
        std::vector<std::vector<std::string>> rows;
        int32_t model;
        const char *second;
    } cases[] = {
        // Crossed with an empty combination.
        {{{"A", "p", "1"}, {"A", "p", "2"}, {"A", "q", "1"}, {"A", "q", "3"}, {"B", "p", "2"}, {"B", "p", "4"}},
         2, "Some combination(s) of effects are missing."},
        // One trial a cell.
        {{{"A", "p", "1"}, {"A", "q", "2"}, {"B", "p", "3"}, {"B", "q", "5"}}, 2, ""},
        // Cells of different sizes.
        {{{"A", "p", "1"}, {"A", "p", "2"}, {"A", "q", "1"}, {"A", "q", "3"}, {"A", "q", "5"}}, 3,
         "The number of trials must be consistent."},
        // An operator with more parts than the first.
        {{{"A", "p", "1"}, {"A", "p", "2"}, {"B", "q", "1"}, {"B", "q", "3"}, {"B", "r", "5"}, {"B", "r", "6"}},
         3, "There are too many/too few different types of parts [Factor A]."},
        // A model code the dialog cannot give.
        {{{"A", "p", "1"}, {"A", "p", "2"}}, 9, "Please report this error."},
        // Values whose squares overflow, or fall to nothing (components of
        // 0 were shown, or the components said to be unsolvable).
        {{{"A", "p", "1e300"}, {"A", "p", "3e300"}, {"A", "q", "2e300"}, {"A", "q", "5e300"},
          {"B", "p", "4e300"}, {"B", "p", "1e300"}, {"B", "q", "6e300"}, {"B", "q", "2e300"}},
         2, "Their sums of squares overflow."},
        {{{"A", "p", "1e-300"}, {"A", "p", "3e-300"}, {"A", "q", "2e-300"}, {"A", "q", "5e-300"},
          {"B", "p", "4e-300"}, {"B", "p", "1e-300"}, {"B", "q", "6e-300"}, {"B", "q", "2e-300"}},
         2, "Their sums of squares fall to nothing."},
    };
    for (auto &c : cases) {
        if (t) TearDown(), SetUp();
        make({"O", "P", "y"}, c.rows);
        int32_t before = docCount();
        run(c.model, "y", "O", "P");
        EXPECT_EQ(rc, 0) << c.second;
        EXPECT_EQ(d, nullptr) << c.second;
        EXPECT_EQ(docCount(), before) << c.second;
        std::string text = shown();
        EXPECT_NE(text.find(c.second), std::string::npos) << text;
        EXPECT_EQ(text.find("Unkown"), std::string::npos) << text;
    }
}

TEST_F(Vari, RowsThatCountAndAConstantResponse) {
    // Excluded rows, a missing Y and a missing level do not count; equal
    // values in every cell leave no error: no division by zero, the F
    // ratios and discrimination ratio are missing.
    make({"P", "y"}, {{"a", "4"}, {"a", "4"}, {"b", "7"}, {"b", "7"}, {"b", "9"}, {"b", ""}, {"", "1"}});
    rowStateSetOne(t, 4, rsExcluded);
    run(1, "y", "P");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->n, 4);
    EXPECT_EQ(d->trials, 2);
    EXPECT_EQ(d->ms[1], 0);
    EXPECT_TRUE(numIsMissing(d->fRatio[0]));
    EXPECT_TRUE(numIsMissing(d->prob[0]));
    EXPECT_TRUE(numIsMissing(d->ratio[0]));
    ASSERT_EQ(d->plotCount, 2);
    EXPECT_EQ(d->plot[1].mean, 7);
    EXPECT_EQ(d->plot[1].minimum, 7);
    EXPECT_EQ(d->plot[1].maximum, 7);
}

TEST_F(Vari, PlotTableOfANestedLayout) {
    load("nested2.txt");
    run(3, "y", "O", "P");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->plotCount, 12);
    // Entry o x 3 + p: operator o's p-th part in level order, its mean of 3.
    double sum = 0;
    int32_t n = 0;
    for (int32_t r = 0; r < smdGetRowCount(t); r++) {
        Str255 s;
        smdCellText(t, var("P"), r, s, 0);
        if (S(s) != "B2") continue;
        double y;
        smdVarDValue(t, var("y"), r, &y);
        sum += y, n++;
    }
    ASSERT_EQ(n, 3);
    EXPECT_NEAR(d->plot[1 * 3 + 1].mean, sum / 3, 1e-12);
    EXPECT_EQ(d->chartCount, 1);
    EXPECT_EQ(d->charts[0]->xAxis.groupCount, 4);
    EXPECT_EQ(d->charts[0]->xAxis.cellCount, 3);
}

TEST_F(Vari, ThreeFactorsMakeAChartPerOperator) {
    load("three.txt");
    run(4, "y", "O", "P", "I");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->chartCount, 2);
    EXPECT_EQ(S(d->charts[1]->title), "B");
    EXPECT_EQ(d->charts[1]->xAxis.groupCount, 3);
    EXPECT_EQ(d->charts[1]->xAxis.cellCount, 2);
    // The second chart takes the first one's levels: the same parts and
    // instruments, in the same order, from the same rows.
    const GageChart *a = d->charts[0], *b = d->charts[1];
    ASSERT_EQ(b->outerCount, a->outerCount);
    ASSERT_EQ(b->innerCount, a->innerCount);
    EXPECT_EQ(a->outerCount, 3);
    EXPECT_EQ(a->innerCount, 2);
    EXPECT_NE(b->outerValues, a->outerValues);  // copies: each chart frees its own
    EXPECT_EQ(std::memcmp(b->outerValues, a->outerValues, size_t(a->outerCount) * 8), 0);
    EXPECT_EQ(std::memcmp(b->innerIndex, a->innerIndex, size_t(a->innerCount) * 4), 0);
    std::string text = copyText(d->doc.root);
    for (const char *s : {"Analysis of Variance", "Variance Components", "O*P*I"})
        EXPECT_NE(text.find(s), std::string::npos) << s;
}

TEST_F(Vari, ModelDescriptions) {
    EXPECT_STREQ(variModelDescription(0, false), "A, Error");
    EXPECT_STREQ(variModelDescription(1, false), "A, B, A*B, Error");
    EXPECT_STREQ(variModelDescription(1, true), "A=Operator, B=Part, A*B, Error");
    EXPECT_STREQ(variModelDescription(6, true), "A, B, A*B, C[A,B], Error");
    EXPECT_EQ(variSettings()->k, 5.15);
    EXPECT_EQ(variSettings()->tolerance, 0.4);
}

}  // namespace
}  // namespace partest

namespace partest {
namespace {

// The report as drawn in its window against the picture kept beside the
// data (written afresh, to be looked at, when QOB_WRITE_PNG is set).
TEST_F(Vari, TheReportAsDrawn) {
    load("warp.txt");
    run(2, "y", "O", "P", nullptr, 5.15, 50);
    ASSERT_NE(d, nullptr);
    d->groupMeans = 1;
    d->joinLines = 1;
    WinObject *o = &d->doc.window->header;
    docLayout(&d->doc, Point{0, 0}, 0);
    docDraw(&d->doc, o);
    GrafPtr port = reinterpret_cast<GrafPtr>(o->window);
    std::string path = std::string(QOB_TEST_DATA) + "/vari_warp.png";
    if (std::getenv("QOB_WRITE_PNG")) {
        ASSERT_TRUE(QDSavePNG(port, path.c_str()));
    }
    EXPECT_EQ(QDComparePNG(port, path.c_str()), 0);
}

}  // namespace
}  // namespace partest

namespace partest {
namespace {

TEST_F(Vari, TheLaunchDialogCancelledHandsNothingOver) {
    load("warp.txt");
    SmdRoles roles{};
    void *block = reinterpret_cast<void *>(1);
    TDAnswer("dialog", 2);
    EXPECT_EQ(variLaunchDialog(t, &roles, &block), 0);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(roles.yCount, 0);
    char name[128] = "";
    int16_t hit = 0;
    ASSERT_TRUE(TDLastModal(name, sizeof name, &hit));
    EXPECT_NE(std::string(name).find("212"), std::string::npos) << name;
    EXPECT_EQ(hit, 2);
    char text[128] = "";
    ASSERT_TRUE(TDLastModalItemText(13, text, sizeof text));
    EXPECT_STREQ(text, ">> Operator >>");  // Gage R&R mode: model 2 with the option on
}

// The charts read Y again: while the report exists its deletion is refused.
TEST_F(Vari, TheYColumnIsRefusedDeletion) {
    load("one.txt");
    run(1, "y", "P");
    ASSERT_EQ(rc, 0);
    for (int i = 0; i < 2; i++) TDAnswer("alert", 1);
    int32_t before = alertLast()->count;
    EXPECT_EQ(smdVarBroadcastUp(var("y"), 2), 0);
    TDReset();
    EXPECT_EQ(alertLast()->count - before, 1);
}

}  // namespace
}  // namespace partest

namespace partest {
namespace {

// The chart keeps the figures it was launched with, so its axis names the
// launch levels: the texts the axis leaf reads, group by group and cell by
// cell, stay those of the launch rows after rows are moved or deleted.
TEST_F(Vari, AxisLabelsNameTheLaunchLevelsAfterRowsChange) {
    make({"O", "P", "y"}, {{"o1", "a", "1"}, {"o1", "a", "2"}, {"o1", "b", "4"}, {"o1", "b", "3"},
                           {"o2", "a", "5"}, {"o2", "a", "7"}, {"o2", "b", "6"}, {"o2", "b", "9"}});
    run(2, "y", "O", "P");
    ASSERT_NE(d, nullptr);
    const NomAxisRecord *x = &d->charts[0]->xAxis;
    auto labels = [&] {
        std::string out;
        for (int32_t g = 0; g < x->groupCount; g++) {
            Str255 s;
            smdCellDisplayText(x->groupLevels, x->groupRows ? x->groupRows[g] : g, t, x->groupCol, s);
            out += S(s) + ":";
        }
        const int32_t *rows;
        int32_t n = nomAxisCells(x, &rows);
        for (int32_t j = 0; j < n; j++) {
            Str255 s;
            smdCellDisplayText(x->cellLevels, rows ? rows[j] : j, t, x->cellCol, s);
            out += S(s) + " ";
        }
        return out;
    };
    ASSERT_EQ(labels(), "o1:o2:a b ");
    for (int32_t r : {0, 1}) rowStateSetOne(t, r, rsSelected);
    ASSERT_EQ(smdMoveSelectedRows(t, -1), 1);  // o1's two a rows last
    EXPECT_EQ(labels(), "o1:o2:a b ");
    for (int32_t r = 0; r < smdGetRowCount(t); r++) rowStateSetOne(t, r, 0);
    for (int32_t r : {0, 1, 2, 3}) rowStateSetOne(t, r, rsSelected);
    SmdRowRanges *cut = smdCutSelectedRows(t);
    ASSERT_NE(cut, nullptr);
    ASSERT_EQ(smdDeleteOrRestoreRows(t, cut, -1), 1);
    smdRowRangesFree(cut);
    EXPECT_EQ(labels(), "o1:o2:a b ");
}

}  // namespace
}  // namespace partest
