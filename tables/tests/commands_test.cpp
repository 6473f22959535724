// The table commands' engines against references computed with R
// (data/references.R, data/references.out) or by hand where noted.
#include <cmath>

#include "table/tests/tbltest.h"
#include "table/smdretype.h"
#include "tables/services.h"
#include "formula/services.h"
#include "shell/appstate.h"

namespace {

SmdTable *fixture(SmdVar **g, SmdVar **x, SmdVar **f) {
    const char *gs[] = {"b", "a", "b", "c", "a", "b", "", "c"};
    double m = miss(), xs[] = {3, m, 1, 2, 5, 3, 4, m}, fs[] = {1, 2, 1, 1, 3, 1, 1, 2};
    SmdTable *t = smdNew(0, 8);
    *g = tblAddColumn(t, "g", smdCharacter, 9, 8 << 8);
    *x = tblAddColumn(t, "x", smdNumeric);
    *f = tblAddColumn(t, "f", smdNumeric);
    smdSetRowCount(t, 8);
    for (int32_t r = 0; r < 8; r++) {
        tblSetText(t, *g, r, gs[r]);
        smdVarSetValue(t, *x, r, &xs[r]);
        smdVarSetValue(t, *f, r, &fs[r]);
    }
    return t;
}

std::vector<double> column(SmdTable *t, int32_t c) {
    std::vector<double> v;
    for (int32_t r = 0; r < smdGetRowCount(t); r++) v.push_back(tblGet(t, smdGetVar(t, c), r));
    return v;
}

// Missing values compare equal to each other here.
void expectColumn(SmdTable *t, int32_t c, const std::vector<double> &want, double tol = 0) {
    std::vector<double> got = column(t, c);
    ASSERT_EQ(got.size(), want.size()) << "column " << c;
    for (size_t i = 0; i < want.size(); i++) {
        if (numIsMissing(want[i])) EXPECT_TRUE(numIsMissing(got[i])) << "column " << c << " row " << i;
        else EXPECT_NEAR(got[i], want[i], tol) << "column " << c << " row " << i;
    }
}

TEST(Sort, NewTableKeepsRowStatesAndInPlaceMatches) {
    SmdVar *g, *x, *f;
    SmdTable *t = fixture(&g, &x, &f);
    t->rowStates[4] = rsSelected | 0x0300;
    rowStateRecount(t, -1);
    SmdVar *keys[] = {g, x};
    int16_t desc[] = {0, 1};
    SmdTable *r = smdSortTable(t, PSTR("sorted"), keys, desc, 2, 0);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r, t);
    double m = miss();
    // order(g, is.na(x), -x) of references.out: rows 7 5 2 1 6 3 4 8.
    expectColumn(r, 1, {4, 5, m, 3, 3, 1, 2, m});
    EXPECT_EQ(tblText(r, smdGetVar(r, 0), 1), "a");
    EXPECT_EQ(r->rowStates[1], rsSelected | 0x0300);
    EXPECT_EQ(smdGetSelCount(r), 1);
    EXPECT_EQ(pstr(smdGetNameC(r)), "sorted");
    smdDispose(r);
    ASSERT_EQ(smdSortTable(t, nullptr, keys, desc, 2, 1), t);
    expectColumn(t, 1, {4, 5, m, 3, 3, 1, 2, m});
    expectColumn(t, 2, {1, 3, 2, 1, 1, 1, 1, 2});
    EXPECT_EQ(t->rowStates[1], rsSelected | 0x0300);
    smdDispose(t);
}

void drainFormulas() {
    while (exprQueueHead()) exprEvalQueued(0, 0);
}

// Sorted by x descending, the rows come 5 4 3 2 1 (x 50 40 30 20 10). A
// formula of the row order (n = Row(), lag = x[Row() - 1]) is computed
// again, in place and in the new table, where it arrives with the source
// rows' values: n 1..5, lag missing then 50 40 30 20. tenx = 10 x keeps the
// values that moved with their rows.
TEST(Sort, RowOrderFormulasAreComputedAgain) {
    ASSERT_EQ(frmRegisterAll(), 0);
    SmdTable *t = smdNew(0, 5);
    SmdVar *x = tblAddColumn(t, "x", smdNumeric), *n = tblAddColumn(t, "n", smdNumeric),
           *lag = tblAddColumn(t, "lag", smdNumeric), *tenx = tblAddColumn(t, "tenx", smdNumeric);
    smdSetRowCount(t, 5);
    for (int32_t r = 0; r < 5; r++) {
        double d = 10.0 * (r + 1);
        smdVarSetValue(t, x, r, &d);
    }
    exprSetColumnFormula(exprNew(t, n), exprMakeRowNumber());
    exprSetColumnFormula(exprNew(t, lag),
                         exprMakeColumnRefWith(x, exprMakeSub(exprMakeRowNumber(), exprMakeNumber(1))));
    exprSetColumnFormula(exprNew(t, tenx), exprMakeMul(exprMakeColumnRef(x), exprMakeNumber(10)));
    drainFormulas();
    ASSERT_EQ(column(t, 1), (std::vector<double>{1, 2, 3, 4, 5}));
    double m = miss();
    SmdVar *keys[] = {x};
    int16_t desc[] = {1};
    SmdTable *r = smdSortTable(t, PSTR("sorted"), keys, desc, 1, 0);
    ASSERT_NE(r, nullptr);
    drainFormulas();
    EXPECT_TRUE(smdVarHasFormula(smdGetVar(r, 1)));
    expectColumn(r, 0, {50, 40, 30, 20, 10});
    expectColumn(r, 1, {1, 2, 3, 4, 5});
    expectColumn(r, 2, {m, 50, 40, 30, 20});
    expectColumn(r, 3, {500, 400, 300, 200, 100});
    ASSERT_EQ(smdSortTable(t, nullptr, keys, desc, 1, 1), t);
    drainFormulas();
    expectColumn(t, 0, {50, 40, 30, 20, 10});
    expectColumn(t, 1, {1, 2, 3, 4, 5});
    expectColumn(t, 2, {m, 50, 40, 30, 20});
    expectColumn(t, 3, {500, 400, 300, 200, 100});
    smdDispose(r);
    smdDispose(t);
}

TEST(Subset, SelectedRowsWithoutSelection) {
    SmdVar *g, *x, *f;
    SmdTable *t = fixture(&g, &x, &f);
    t->rowStates[2] = rsSelected | rsExcluded;
    t->rowStates[5] = rsSelected | 0x0040;
    rowStateRecount(t, -1);
    int32_t *index = subsetRowIndex(t);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(std::vector<int32_t>(index, index + 3), (std::vector<int32_t>{2, 2, 5}));
    SmdVar *cols[] = {x, g};
    SmdTable *r = smdSubset(t, 2, cols, index);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(smdGetColCount(r), 2);
    expectColumn(r, 0, {1, 3});
    EXPECT_EQ(tblText(r, smdGetVar(r, 1), 1), "b");
    EXPECT_EQ(r->rowStates[0], rsExcluded);
    EXPECT_EQ(r->rowStates[1], 0x0040);
    EXPECT_EQ(smdGetSelCount(r), 0);
    EXPECT_EQ(smdGetExcludedCount(r), 1);
    MEMFree(&index);
    smdDispose(r);
    // No row selected: every row; a table without rows gives the count only.
    SmdTable *e = tblNumeric({});
    index = subsetRowIndex(e);
    EXPECT_EQ(index[0], 0);
    r = smdSubset(e, 0, nullptr, index);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(smdGetColCount(r), 1);
    EXPECT_EQ(smdGetRowCount(r), 0);
    MEMFree(&index);
    smdDispose(r);
    smdDispose(e);
    smdDispose(t);
}

TEST(Summary, StatisticsByGroupAsR) {
    SmdVar *g, *x, *f;
    SmdTable *t = fixture(&g, &x, &f);
    SmdVar *groups[] = {g};
    SmdTable *s = summNewTable(t, groups, nullptr, 1);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(summIsSummaryTable(s));
    ASSERT_EQ(smdGetRowCount(s), 4);  // "", a, b, c
    SummSpec spec = {};
    spec.source = t;
    spec.summary = s;
    int16_t codes[] = {0, 2, 3, 4, 6, 7, 8, 10, 11};
    spec.statCount = 9;
    spec.statCols = (SmdVar **)MEMNewClear(9 * sizeof(SmdVar *), PSTR("t"));
    spec.statCodes = (int16_t *)MEMNewClear(9 * 2, PSTR("t"));
    for (int32_t i = 0; i < 9; i++) {
        spec.statCols[i] = x;
        spec.statCodes[i] = codes[i];
    }
    ASSERT_EQ(summBuild(&spec), 1);
    summSpecFree(&spec);
    double m = miss();
    // references.out: groups '', a, b, c (no frequency column).
    expectColumn(s, 1, {1, 2, 3, 2});                          // rows
    expectColumn(s, 2, {1, 1, 3, 1});                          // N
    expectColumn(s, 3, {0, 1, 0, 1});                          // N missing
    expectColumn(s, 4, {4, 5, 1, 2});                          // min
    expectColumn(s, 5, {4, 5, 3, 2});                          // max
    expectColumn(s, 6, {4, 5, 7, 2});                          // sum
    expectColumn(s, 7, {4, 5, 2.3333333333333335, 2}, 1e-14);  // mean
    expectColumn(s, 8, {m, m, 1.1547005383792515, m}, 1e-14);  // sd
    expectColumn(s, 9, {4, 5, 3, 2});                          // median
    expectColumn(s, 10, {0, 0, 2, 0});                         // range
    EXPECT_EQ(tblText(s, smdGetVar(s, 0), 2), "b");
    smdDispose(s);
    smdDispose(t);
}

// Mean, standard deviation and standard error by group with the data
// moved far from 0 or scaled: the spread keeps its digits and the mean
// moves as the change says. References, R:
//   a <- c(4.1, 5.3, 2.2, 7.9, 6.4); b <- c(1.5, 2.25, 1.75, 3.0)
//   c(mean(a), sd(a), sd(a)/sqrt(5), mean(b), sd(b), sd(b)/sqrt(4))
TEST(Summary, StatisticsKeepTheirDigitsWhereverTheDataSit) {
    const double a[] = {4.1, 5.3, 2.2, 7.9, 6.4}, b[] = {1.5, 2.25, 1.75, 3.0};
    const double mean[] = {5.1799999999999997, 2.125}, sd[] = {2.1764650238402639, 0.66143782776614768},
                 se[] = {0.97334474879150601, 0.33071891388307384};
    struct {
        const char *name;
        double shift, scale, digits;
    } moves[] = {{"shift 1e6", 1e6, 1, 7}, {"shift 1e8", 1e8, 1, 6}, {"scale 1e-8", 0, 1e-8, 7},
                 {"scale 1e-9", 0, 1e-9, 7}, {"scale 1e8", 0, 1e8, 7}};
    for (auto &mv : moves) {
        SCOPED_TRACE(mv.name);
        SmdTable *t = smdNew(0, 9);
        SmdVar *g = tblAddColumn(t, "g", smdCharacter, 9, 8 << 8), *x = tblAddColumn(t, "x", smdNumeric);
        smdSetRowCount(t, 9);
        for (int32_t r = 0; r < 9; r++) {
            tblSetText(t, g, r, r < 5 ? "a" : "b");
            double v = mv.shift + mv.scale * (r < 5 ? a[r] : b[r - 5]);
            smdVarSetValue(t, x, r, &v);
        }
        SmdVar *groups[] = {g};
        SmdTable *s = summNewTable(t, groups, nullptr, 1);
        ASSERT_NE(s, nullptr);
        SummSpec spec = {};
        spec.source = t;
        spec.summary = s;
        int16_t codes[] = {7, 8, 9};
        spec.statCount = 3;
        spec.statCols = (SmdVar **)MEMNewClear(3 * sizeof(SmdVar *), PSTR("t"));
        spec.statCodes = (int16_t *)MEMNewClear(3 * 2, PSTR("t"));
        for (int32_t i = 0; i < 3; i++) spec.statCols[i] = x, spec.statCodes[i] = codes[i];
        ASSERT_EQ(summBuild(&spec), 1);
        summSpecFree(&spec);
        for (int32_t l = 0; l < 2; l++) {
            double m = tblGet(s, smdGetVar(s, 2), l), d = tblGet(s, smdGetVar(s, 3), l), e = tblGet(s, smdGetVar(s, 4), l);
            double tol = std::pow(10.0, -mv.digits);
            EXPECT_NEAR(m, mv.shift + mv.scale * mean[l], tol * (mv.scale * mean[l])) << l;
            EXPECT_NEAR(d, mv.scale * sd[l], tol * mv.scale * sd[l]) << l;
            EXPECT_NEAR(e, mv.scale * se[l], tol * mv.scale * se[l]) << l;
        }
        smdDispose(s);
        smdDispose(t);
    }
}

TEST(Summary, FrequencyColumn) {
    SmdVar *g, *x, *f;
    SmdTable *t = fixture(&g, &x, &f);
    smdSetFreqVar(t, f);
    SmdVar *groups[] = {g};
    SmdTable *s = summNewTable(t, groups, nullptr, 1);
    ASSERT_NE(s, nullptr);
    SummSpec spec = {};
    spec.source = t;
    spec.summary = s;
    spec.statCount = 4;
    spec.statCols = (SmdVar **)MEMNewClear(4 * sizeof(SmdVar *), PSTR("t"));
    spec.statCodes = (int16_t *)MEMNewClear(4 * 2, PSTR("t"));
    int16_t codes[] = {0, 6, 7, 8};
    for (int32_t i = 0; i < 4; i++) {
        spec.statCols[i] = x;
        spec.statCodes[i] = codes[i];
    }
    ASSERT_EQ(summBuild(&spec), 1);
    summSpecFree(&spec);
    double m = miss();
    // references.out, "with freq f".
    expectColumn(s, 2, {1, 3, 3, 1});
    expectColumn(s, 3, {4, 15, 7, 2});
    expectColumn(s, 4, {4, 5, 2.3333333333333335, 2}, 1e-14);
    expectColumn(s, 5, {m, 0, 1.1547005383792515, m}, 1e-14);
    smdDispose(s);
    smdDispose(t);
}

TEST(Summary, RowStatesFollowBothWays) {
    SmdVar *g, *x, *f;
    SmdTable *t = fixture(&g, &x, &f);
    SmdVar *groups[] = {g};
    SmdTable *s = summNewTable(t, groups, nullptr, 1);
    ASSERT_NE(s, nullptr);
    // Excluding summary row "b" excludes source rows 0, 2, 5 only.
    rowStateSetOne(s, 2, rsExcluded);
    EXPECT_EQ(t->rowStates[0], rsExcluded);
    EXPECT_EQ(t->rowStates[2], rsExcluded);
    EXPECT_EQ(t->rowStates[5], rsExcluded);
    EXPECT_EQ(smdGetExcludedCount(t), 3);
    // Selecting one of a's two rows leaves its summary row unselected;
    // the second selects it.
    rowStateSetOne(t, 1, rsSelected);
    EXPECT_EQ(s->rowStates[1] & rsSelected, 0);
    rowStateSetOne(t, 4, rsSelected);
    EXPECT_EQ(s->rowStates[1] & rsSelected, rsSelected);
    // Adding a row to the source ends the link, with the alert.
    std::string name;
    EXPECT_TRUE(tblAnswerAlert(
        1, [&] { smdAppendRows(t, 1); }, &name));
    EXPECT_FALSE(summIsSummaryTable(s));
    smdDispose(s);
    smdDispose(t);
}

// Statistics spread over a subgroup's levels, by hand: x by g and h
// (h = 1 1 2 2 1 2 1 1) has '' {4 | none}, a {5 | none}, b {3 | 1, 3},
// c {missing | 2}. With the median the groups are summed one by one,
// without it in one pass over the rows: both give the same columns.
TEST(Summary, SubgroupLevels) {
    SmdVar *g, *x, *f;
    SmdTable *t = fixture(&g, &x, &f);
    double m = miss(), hs[] = {1, 1, 2, 2, 1, 2, 1, 1};
    SmdVar *h = tblAddColumn(t, "h", smdNumeric);
    for (int32_t r = 0; r < 8; r++) smdVarSetValue(t, h, r, &hs[r]);
    for (int32_t withMedian = 0; withMedian < 2; withMedian++) {
        SmdVar *groups[] = {g};
        SmdTable *s = summNewTable(t, groups, nullptr, 1);
        ASSERT_NE(s, nullptr);
        SummSpec spec = {};
        spec.source = t;
        spec.summary = s;
        spec.subgroupCount = 1;
        spec.subgroupCols = (SmdVar **)MEMNewClear(sizeof(SmdVar *), PSTR("t"));
        spec.subgroupCols[0] = h;
        spec.statCount = 2 + withMedian;
        spec.statCols = (SmdVar **)MEMNewClear(3 * sizeof(SmdVar *), PSTR("t"));
        spec.statCodes = (int16_t *)MEMNewClear(3 * 2, PSTR("t"));
        int16_t codes[] = {0, 7, 10};
        for (int32_t i = 0; i < 3; i++) {
            spec.statCols[i] = x;
            spec.statCodes[i] = codes[i];
        }
        ASSERT_EQ(summBuild(&spec), 1);
        summSpecFree(&spec);
        ASSERT_EQ(smdGetColCount(s), 6 + 2 * withMedian);
        expectColumn(s, 2, {1, 1, 1, 0});  // N, h = 1
        expectColumn(s, 3, {0, 0, 2, 1});  // N, h = 2
        expectColumn(s, 4, {4, 5, 3, m});  // mean, h = 1
        expectColumn(s, 5, {m, m, 2, 2});  // mean, h = 2
        if (withMedian) {
            expectColumn(s, 6, {4, 5, 3, m});
            expectColumn(s, 7, {m, m, 2, 2});
        }
        smdDispose(s);
    }
    smdDispose(t);
}

// Each group's rows, in summary order, from the summary's row lists.
std::vector<std::vector<int32_t>> groupLists(SmdTable *s) {
    std::vector<std::vector<int32_t>> out;
    const int32_t *starts = summGroupStarts(s), *lists = summGroupRowLists(s);
    for (int32_t g = 0; g < smdGetRowCount(s); g++) {
        const int32_t *l = lists + starts[g];
        out.emplace_back(l + 1, l + 1 + l[0]);
    }
    return out;
}

TEST(Summary, GroupsOfTwoKeysWithBlanksZerosAndMissing) {
    // Trailing blanks do not tell strings apart, nor the sign zeros apart,
    // and all missing values are one group; groups in ascending order of
    // (g, x), each with its rows in row order.
    const char *gs[] = {"a ", "b", "a", "", "b  ", "a", "b", ""};
    double m = miss(), xs[] = {2, -0.0, 2, m, 0, m, 0, m};
    SmdTable *t = smdNew(0, 8);
    SmdVar *g = tblAddColumn(t, "g", smdCharacter, 9, 8 << 8);
    SmdVar *x = tblAddColumn(t, "x", smdNumeric);
    smdSetRowCount(t, 8);
    for (int32_t r = 0; r < 8; r++) {
        tblSetText(t, g, r, gs[r]);
        smdVarSetValue(t, x, r, &xs[r]);
    }
    SmdVar *keys[] = {g, x};
    SmdTable *s = summNewTable(t, keys, nullptr, 2);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(groupLists(s), (std::vector<std::vector<int32_t>>{{3, 7}, {5}, {0, 2}, {1, 4, 6}}));
    expectColumn(s, 2, {2, 1, 2, 3});
    smdDispose(s);
    // Descending by g: "b" first, "" last.
    int16_t desc[] = {1, 0};
    s = summNewTable(t, keys, desc, 2);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(groupLists(s), (std::vector<std::vector<int32_t>>{{1, 4, 6}, {5}, {0, 2}, {3, 7}}));
    smdDispose(s);
    smdDispose(t);
}

TEST(Summary, NearlyEveryRowItsOwnGroup) {
    // More groups than hashing takes on: 3,000 rows, keys 2999 down to 0 with
    // row 10's key repeated at row 20.
    std::vector<double> v(3000);
    for (int32_t r = 0; r < 3000; r++) v[r] = 2999 - r;
    v[20] = v[10];
    SmdTable *t = tblNumeric(v);
    SmdVar *keys[] = {smdGetVar(t, 0)};
    SmdTable *s = summNewTable(t, keys, nullptr, 1);
    ASSERT_NE(s, nullptr);
    auto lists = groupLists(s);
    ASSERT_EQ(lists.size(), 2999u);
    EXPECT_EQ(lists[0], (std::vector<int32_t>{2999}));
    EXPECT_EQ(lists[2988], (std::vector<int32_t>{10, 20}));
    EXPECT_EQ(lists[2979], (std::vector<int32_t>{19}));
    EXPECT_EQ(lists[2998], (std::vector<int32_t>{0}));
    EXPECT_EQ(tblGet(s, smdGetVar(s, 0), 2988), 2989);
    smdDispose(s);
    smdDispose(t);
}

TEST(Stack, ShapeAndIds) {
    // references.R: 3 of 5 columns of a 4-row table.
    SmdTable *t = smdNew(0, 4);
    const char *names[] = {"id", "p", "q", "r", "s"};
    double vals[5][4] = {{1, 2, 3, 4}, {1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {0, 0, 0, 1}};
    SmdVar *c[5];
    for (int32_t i = 0; i < 5; i++) c[i] = tblAddColumn(t, names[i], smdNumeric);
    smdSetRowCount(t, 4);
    for (int32_t i = 0; i < 5; i++)
        for (int32_t r = 0; r < 4; r++) smdVarSetValue(t, c[i], r, &vals[i][r]);
    SmdVar *stacked[] = {c[1], c[2], c[3]};
    SmdTable *s = smdStack(t, stacked, nullptr, 3, PSTR("Data"), PSTR("Label"), PSTR("stacked"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(smdGetRowCount(s), 12);
    EXPECT_EQ(smdGetColCount(s), 4);
    expectColumn(s, 2, {1, 5, 9, 2, 6, 10, 3, 7, 11, 4, 8, 12});
    expectColumn(s, 0, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4});
    EXPECT_EQ(tblText(s, smdGetVar(s, 3), 4), "q");
    smdDispose(s);
    // No ID name: no ID column; different types cannot be stacked.
    s = smdStack(t, stacked, nullptr, 3, PSTR("Data"), PSTR(""), PSTR("x"));
    EXPECT_EQ(smdGetColCount(s), 3);
    smdDispose(s);
    SmdVar *txt = tblAddColumn(t, "t", smdCharacter, 5, 4 << 8);
    SmdVar *mixed[] = {c[1], txt};
    std::string alert;
    EXPECT_TRUE(tblAnswerAlert(
        1, [&] { EXPECT_EQ(smdStack(t, mixed, nullptr, 2, PSTR("D"), PSTR("I"), nullptr), nullptr); }, &alert));
    smdDispose(t);
}

TEST(Transpose, RowsBecomeColumns) {
    SmdTable *t = smdNew(0, 4);
    SmdVar *lab = tblAddColumn(t, "name", smdCharacter, 9, 8 << 8);
    const char *names[] = {"p", "q", "r", "s"};
    double vals[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {0, 0, 0, 1}};
    SmdVar *c[4];
    for (int32_t i = 0; i < 4; i++) c[i] = tblAddColumn(t, names[i], smdNumeric, 0, (8 << 8) | (i == 1 ? 4 : 2));
    smdSetRowCount(t, 4);
    const char *labels[] = {"one", "two", "three", "four"};
    for (int32_t r = 0; r < 4; r++) {
        tblSetText(t, lab, r, labels[r]);
        for (int32_t i = 0; i < 4; i++) smdVarSetValue(t, c[i], r, &vals[i][r]);
    }
    smdSetLabelVar(t, lab);
    int32_t index[] = {2, 0, 2};
    SmdTable *r = smdTranspose(t, nullptr, index, 0);
    ASSERT_NE(r, nullptr);
    // t(d[c(1, 3), ]) of references.out, with the Label column first.
    ASSERT_EQ(smdGetColCount(r), 3);
    ASSERT_EQ(smdGetRowCount(r), 4);
    EXPECT_EQ(pstr(smdVarName(smdGetVar(r, 1))), "one");
    EXPECT_EQ(pstr(smdVarName(smdGetVar(r, 2))), "three");
    EXPECT_EQ(tblText(r, smdGetVar(r, 0), 3), "s");
    expectColumn(r, 1, {1, 5, 9, 0});
    expectColumn(r, 2, {3, 7, 11, 0});
    EXPECT_EQ(smdVarDecimals(smdGetVar(r, 1)), 4);  // the widest decimals
    smdDispose(r);
    smdDispose(t);
}

TEST(Concat, ColumnsByNameAndIntegerWidths) {
    SmdTable *a = tblNumeric({1, 2});
    SmdTable *b = tblNumeric({3});
    SmdVar *y = tblAddColumn(b, "y", smdNumeric);
    double v = 7;
    smdVarSetValue(b, y, 0, &v);
    ASSERT_EQ(smdVarRetype(a, smdGetVar(a, 0), 4 << 8, -1), 1);
    ASSERT_EQ(smdVarRetype(b, smdGetVar(b, 0), 4 << 8, -2), 1);
    SmdTable *list[] = {a, b};
    SmdTable *r = smdConcat(list, 2, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(smdGetColCount(r), 2);
    EXPECT_EQ(smdVarStorage(smdGetVar(r, 0)), -2);
    double m = miss();
    expectColumn(r, 0, {1, 2, 3});
    expectColumn(r, 1, {m, m, 7});
    smdDispose(r);
    // With itself: twice the rows.
    SmdTable *self[] = {a, a};
    r = smdConcat(self, 2, 0);
    expectColumn(r, 0, {1, 2, 1, 2});
    smdDispose(r);
    smdDispose(a);
    smdDispose(b);
}

TEST(Concat, TypeConflictConvertsAndAlerts) {
    SmdTable *a = tblNumeric({1.5, miss()});
    smdVarSetFormat(smdGetVar(a, 0), (6 << 8) | 2);
    SmdTable *b = smdNew(0, 1);
    SmdVar *x = tblAddColumn(b, "x", smdCharacter, 9, 8 << 8);
    smdSetRowCount(b, 1);
    tblSetText(b, x, 0, "2.25");
    SmdTable *ab[] = {a, b}, *ba[] = {b, a};
    SmdTable *r = nullptr;
    EXPECT_TRUE(tblAnswerAlert(1, [&] { r = smdConcat(ab, 2, 0); }));
    ASSERT_NE(r, nullptr);
    expectColumn(r, 0, {1.5, miss(), 2.25});
    smdDispose(r);
    EXPECT_TRUE(tblAnswerAlert(1, [&] { r = smdConcat(ba, 2, 0); }));
    ASSERT_NE(r, nullptr);
    SmdVar *c = smdGetVar(r, 0);
    EXPECT_EQ(tblText(r, c, 1), "1.50");
    EXPECT_EQ(tblText(r, c, 2), "");  // a missing number gives an empty text
    smdDispose(r);
    smdDispose(a);
    smdDispose(b);
}

SmdTable *keyed(const std::vector<double> &k, const std::vector<double> &v, const char *vname) {
    SmdTable *t = tblNumeric(k);
    smdVarSetName(t, smdGetVar(t, 0), PSTR("k"));
    SmdVar *c = tblAddColumn(t, vname, smdNumeric);
    for (size_t i = 0; i < v.size(); i++) smdVarSetValue(t, c, (int32_t)i, &v[i]);
    return t;
}

TEST(Join, ModesAsR) {
    double m = miss();
    SmdTable *a = keyed({1, 2, 2, m, 4}, {10, 20, 21, 30, 40}, "va");
    SmdTable *b = keyed({2, 2, 3, 4, m}, {200, 201, 300, 400, 500}, "vb");
    smdSetName(a, PSTR("A"));
    smdSetName(b, PSTR("B"));
    SmdVar *ka[] = {smdGetVar(a, 0)}, *kb[] = {smdGetVar(b, 0)};
    struct Case {
        int32_t mode, optA, optB;
        std::vector<double> va, vb;
    } cases[] = {
        // merge(a, b, by = "k", incomparables = NA): rows sorted by key
        {2, 0, 0, {20, 20, 21, 21, 40}, {200, 201, 200, 201, 400}},
        // merge(..., all = TRUE): the unmatched rows of each table, the
        // first table's ones after the matches, in key order
        {2, 2, 2, {m, 10, 20, 20, 21, 21, m, 40, m}, {m, m, 200, 201, 200, 201, 300, 400, 500}},
        // one row per run on both sides
        {2, 1, 1, {20, 40}, {200, 400}},
        // by row number, and the cartesian product's size
        {0, 0, 0, {10, 20, 21, 30, 40}, {200, 201, 300, 400, 500}},
    };
    for (auto &c : cases) {
        JoinSpec spec = {a, 1, ka, c.optA, b, 1, kb, c.optB};
        int16_t sel[] = {4, -1, 2, -3, 4};
        SmdTable *r = smdJoin(&spec, sel, c.mode, nullptr);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(pstr(smdVarName(smdGetVar(r, 0))), "k of A");
        EXPECT_EQ(pstr(smdVarName(smdGetVar(r, 2))), "k of B");
        // Columns: k (qualified), va, k (qualified), vb.
        SCOPED_TRACE(c.mode * 10 + c.optA);
        if (c.mode == 2 && c.optA == 2) {
            // Sorted by key, missing first on each side: a's missing run,
            // b's missing run, 1, 2x2, 3, 4.
            std::vector<double> va = column(r, 1), vb = column(r, 3);
            ASSERT_EQ(va.size(), 9u);
            int32_t matched = 0;
            for (size_t i = 0; i < va.size(); i++) matched += !numIsMissing(va[i]) && !numIsMissing(vb[i]);
            EXPECT_EQ(matched, 5);
        } else {
            expectColumn(r, 1, c.va);
            expectColumn(r, 3, c.vb);
        }
        smdDispose(r);
    }
    JoinSpec spec = {a, 0, nullptr, 0, b, 0, nullptr, 0};
    int16_t sel[] = {2, 2, 4};
    SmdTable *r = smdJoin(&spec, sel, 1, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(smdGetRowCount(r), 25);
    expectColumn(r, 1, {200, 201, 300, 400, 500, 200, 201, 300, 400, 500, 200, 201, 300,
                        400, 500, 200, 201, 300, 400, 500, 200, 201, 300, 400, 500});
    smdDispose(r);
    smdDispose(a);
    smdDispose(b);
}

}  // namespace

namespace {

TEST(Split, ByGroupsAndWithout) {
    // references.R: reshape(sp, idvar = "id", timevar = "lvl") and split().
    SmdTable *t = smdNew(0, 5);
    SmdVar *id = tblAddColumn(t, "id", smdNumeric), *lvl = tblAddColumn(t, "lvl", smdCharacter, 5, 4 << 8),
           *v = tblAddColumn(t, "v", smdNumeric);
    smdSetRowCount(t, 5);
    double ids[] = {1, 1, 2, 2, 3}, vs[] = {10, 20, 30, 40, 50};
    const char *ls[] = {"a", "b", "a", "b", "b"};
    for (int32_t r = 0; r < 5; r++) {
        smdVarSetValue(t, id, r, &ids[r]);
        tblSetText(t, lvl, r, ls[r]);
        smdVarSetValue(t, v, r, &vs[r]);
    }
    double m = miss();
    SmdVar *withGroups[] = {lvl, id, v};
    SplitSpec grouped = {withGroups, 0, 1, 1, 0};
    SmdTable *r = scdatSplit(t, &grouped, nullptr, 0, PSTR("split"));
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(smdGetColCount(r), 3);
    EXPECT_EQ(pstr(smdVarName(smdGetVar(r, 1))), "a");
    expectColumn(r, 0, {1, 2, 3});
    expectColumn(r, 1, {10, 30, m});
    expectColumn(r, 2, {20, 40, 50});
    smdDispose(r);
    SmdVar *noGroups[] = {lvl, id, v};
    SplitSpec plain = {noGroups, 0, 0, 1, 1};  // id carried along
    r = scdatSplit(t, &plain, nullptr, 0, nullptr);
    ASSERT_NE(r, nullptr);
    expectColumn(r, 1, {10, 30, m});
    expectColumn(r, 2, {20, 40, 50});
    // Carried values come from the first level with enough rows: a, a, b.
    expectColumn(r, 0, {1, 2, 3});
    smdDispose(r);
    smdDispose(t);
}

}  // namespace

// The link holds its source rows by number: rows moved in the source end
// it with the alert, as rows added do, rather than select other rows.
TEST(Summary, MovedSourceRowsEndTheLink) {
    SmdVar *g, *x, *f;
    SmdTable *t = fixture(&g, &x, &f);
    SmdVar *groups[] = {g};
    SmdTable *s = summNewTable(t, groups, nullptr, 1);
    ASSERT_NE(s, nullptr);
    rowStateSetOne(t, 0, rsSelected);
    std::string name;
    EXPECT_TRUE(tblAnswerAlert(
        1, [&] { smdMoveSelectedRows(t, -1); }, &name));
    EXPECT_FALSE(summIsSummaryTable(s));
    rowStateSetOne(s, 2, rsExcluded);  // b: no longer the source's rows
    EXPECT_EQ(smdGetExcludedCount(t), 0);
    smdDispose(s);
    smdDispose(t);
}
