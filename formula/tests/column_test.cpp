// Formula columns over a table: recomputing when inputs change, the queue's
// order, aggregates, subscripts, assignment, and the checks that refuse a
// formula (type mismatch, reference cycle, reading an uncomputed cell).
#include "formula/tests/fxtest.h"
#include "foundation/numtext.h"
#include "shell/appstate.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/rowstate.h"
#include <cmath>

namespace {
constexpr uint32_t C(const char (&c)[5]) { return frmCode(c); }
ExprNodes N(double x) { return exprMakeNumber(x); }
ExprNodes Ref(SmdVar *v) { return exprMakeColumnRef(v); }
ExprNodes Ref(SmdVar *v, ExprNodes sub) { return exprMakeColumnRefWith(v, sub); }
ExprNodes F(uint32_t code, std::initializer_list<ExprNodes> args) {
    ExprNodes forest = nullptr;
    for (ExprNodes a : args) forest = forest ? exprNodesJoin(forest, a) : a;
    return exprMakeOver(code, forest);
}

// A table (open from its making) of numeric columns; x holds 1 .. rows.
struct Sheet {
    SmdTable *t;
    std::vector<ExprRecord *> recs;
    Sheet(int32_t rows, std::initializer_list<const char *> names) {
        t = fxTable(rows, names);
        for (int32_t r = 0; r < rows; r++) set(0, r, r + 1.0);
    }
    ~Sheet() {
        fxDrainQueue();
        for (ExprRecord *r : recs)
            if (smdVarFormula(r->column) == r) exprDispose(r);
        smdDispose(t);
    }
    SmdVar *col(int32_t i) { return smdGetVar(t, i); }
    void set(int32_t c, int32_t row, double v) { smdVarSetValue(t, col(c), row, &v); }
    double at(int32_t c, int32_t row) {
        double d;
        smdVarValue(t, col(c), row, &d);
        return d;
    }
    ExprRecord *formula(int32_t c, ExprNodes n) {
        ExprRecord *r = exprNew(t, col(c));
        exprSetColumnFormula(r, n);
        recs.push_back(r);
        return r;
    }
    std::vector<double> column(int32_t c) {
        std::vector<double> v;
        for (int32_t r = 0; r < smdGetRowCount(t); r++) v.push_back(at(c, r));
        return v;
    }
};

void drain() {
    while (exprQueueHead()) exprEvalQueued(0, 0);
}

TEST(Columns, RecomputeWhenACellOrTheColumnChanges) {
    Sheet s(4, {"x", "y"});
    // y = if(x > 2, x * 10, nrmd(0) + x)
    s.formula(1, F(kCodeIf, {exprMakeGT(Ref(s.col(0)), N(2)), exprMakeMul(Ref(s.col(0)), N(10)),
                             exprMakeAdd(exprMakeNormalDist(N(0)), Ref(s.col(0)))}));
    drain();
    EXPECT_EQ(s.column(1), (std::vector<double>{1.5, 2.5, 30, 40}));
    s.set(0, 1, 7);
    smdVarChanged(s.t, s.col(0), 1, 2);
    ExprRecord *r = smdVarFormula(s.col(1));
    EXPECT_TRUE(r->queued);
    EXPECT_EQ(r->firstPending, 1);
    EXPECT_EQ(r->endPending, 2);  // one changed cell recomputes one row
    drain();
    EXPECT_EQ(s.at(1, 1), 70);
}

TEST(Columns, QueueWidensAndWaitsForItsInputs) {
    Sheet s(30, {"x", "a", "b"});
    ExprRecord *b = s.formula(2, exprMakeAdd(Ref(s.col(1)), N(1)));  // b reads a
    ExprRecord *a = s.formula(1, exprMakeMul(Ref(s.col(0)), N(2)));  // a queued behind b
    fxDrainQueue();
    exprQueueRows(b, 10, 20);
    exprQueueRows(b, 5, 12);
    EXPECT_EQ(b->firstPending, 5);
    EXPECT_EQ(b->endPending, 20);
    exprQueueRows(a, 0, 30);
    exprEvalQueued(0, 0);  // b waits: back to the tail
    EXPECT_EQ(exprQueueHead(), a);
    EXPECT_TRUE(b->queued);
    drain();
    EXPECT_EQ(s.at(1, 7), 16);
    EXPECT_EQ(s.at(2, 7), 17);
    // a's announcement of all its rows queued b over all of them too.
    EXPECT_EQ(s.at(2, 3), 9);
    // Removing a record from the middle keeps the others in order.
    ExprRecord *c = s.formula(0, N(1));
    fxDrainQueue();
    exprQueueRows(a, 0, 1);
    exprQueueRows(b, 0, 1);
    exprQueueRows(c, 0, 1);
    exprDequeue(b);
    EXPECT_EQ(exprQueueHead(), a);
    EXPECT_EQ(a->queueLink, c);
    fxDrainQueue();
}

TEST(Columns, EvaluateNowFillsEvenWhenAutomaticEvaluationIsOff) {
    Sheet s(3, {"x", "y"});
    exprSetAutoEvalProc([]() -> Boolean { return 0; });
    ExprRecord *r = s.formula(1, exprMakeAdd(Ref(s.col(0)), N(100)));
    exprEvalQueued(0, 0);
    EXPECT_TRUE(r->queued);  // switched off: the idle job waits
    exprEvalNow(r);
    EXPECT_FALSE(r->queued);
    EXPECT_EQ(s.column(1), (std::vector<double>{101, 102, 103}));
    exprSetAutoEvalProc(nullptr);
}

TEST(Columns, CyclesAreRefusedAndOwnColumnIsNot) {
    Sheet s(3, {"x", "A", "B"});
    ExprRecord *a = s.formula(1, Ref(s.col(0)));
    drain();
    ExprRecord *b = s.formula(2, exprMakeAdd(Ref(s.col(1)), N(1)));
    drain();
    std::string shown = fxAnswerAlerts({1}, [&] {
        exprAttach(a, exprMakeAdd(Ref(s.col(2)), N(1)), 0);  // A now reads B, B reads A
    });
    EXPECT_NE(shown.find("alert 193"), std::string::npos) << shown;
    char text[256] = "";
    TDLastModalItemText(2, text, sizeof text);
    // Checking A names A, then B whose reference closes the cycle, then A (Mac Roman quotes).
    EXPECT_NE(std::string(text).find("of \xD2"
                                     "A\xD3 cannot"),
              std::string::npos)
        << text;
    EXPECT_NE(std::string(text).find("\xD2"
                                     "B\xD3 reads column \xD2"
                                     "A\xD3"),
              std::string::npos)
        << text;
    EXPECT_TRUE(a->flags & exprTypeCheckFailed);
    EXPECT_FALSE(a->queued);
    (void)b;
    // A running sum reads its own column one row back: no cycle.
    ExprRecord *run =
        s.formula(0, exprMakeAdd(N(1), F(C("if  "), {exprMakeGT(exprMakeRowNumber(), N(1)),
                                                     Ref(s.col(0), exprMakeSub(exprMakeRowNumber(), N(1))), N(0)})));
    EXPECT_FALSE(run->flags & exprTypeCheckFailed);
    drain();
    EXPECT_EQ(s.column(0), (std::vector<double>{1, 2, 3}));
}

TEST(Columns, ReadingTheRowBeingComputedStops) {
    Sheet s(3, {"x", "y"});
    s.set(1, 0, 9);
    s.set(1, 1, 9);
    s.set(1, 2, 9);
    std::string shown;
    shown = fxAnswerAlerts({1}, [&] {
        s.formula(1, Ref(s.col(1), exprMakeRowNumber()));
        drain();
    });
    EXPECT_NE(shown.find("alert 138"), std::string::npos) << shown;
    EXPECT_EQ(s.at(1, 0), 9);  // the rows keep their old values
}

TEST(Columns, TypeMismatchOffersToChangeTheColumn) {
    Sheet s(2, {"x", "t"});
    SmdVar *t = s.col(1);
    smdVarChangeAttributes(s.t, t, nullptr, smdCharacter, smdVarModelType(t), smdVarFormat(t));
    ExprRecord *r = nullptr;
    std::string shown = fxAnswerAlerts({3}, [&] { r = s.formula(1, exprMakeAdd(Ref(s.col(0)), N(1))); });
    EXPECT_NE(shown.find("alert 160"), std::string::npos) << shown;
    EXPECT_EQ(smdVarType(s.col(1)), smdNumeric);
    // The mismatch opened the calculator; the column's new type presses its
    // Apply button, and the formula passes the check it failed.
    EXPECT_FALSE(r->flags & exprTypeCheckFailed);
    // A text given to sin: the argument is the offender.
    shown = fxAnswerAlerts({1}, [&] { exprAttach(r, exprMakeSin(exprMakeString(PSTR("a"))), 0); });
    EXPECT_NE(shown.find("alert 131"), std::string::npos) << shown;
    char text[256] = "";
    TDLastModalItemText(2, text, sizeof text);
    EXPECT_NE(std::string(text).find("character value where a number"), std::string::npos) << text;
    EXPECT_EQ(r->selection, 1);
}

TEST(Columns, AggregatesSumsAndSequences) {
    Sheet s(4, {"x", "y"});
    s.set(0, 0, 3);
    s.set(0, 1, 5);
    s.set(0, 2, 8);
    s.set(0, 3, 13);
    struct {
        const char *what;
        std::function<ExprNodes()> make;
        std::vector<double> want;
    } cases[] = {
        // mean(c(3,5,8,13)) = 7.25
        {"mean", [&] { return exprMakeMean(Ref(s.col(0))); }, {7.25, 7.25, 7.25, 7.25}},
        // sd(c(3,5,8,13)) = 4.349329450233296
        {"std",
         [&] { return exprMakeStd(Ref(s.col(0))); },
         {4.349329450233296, 4.349329450233296, 4.349329450233296, 4.349329450233296}},
        // quantile(c(3,5,8,13), 0.4) = 5.6
        {"quantile", [&] { return exprMakeQuantile(Ref(s.col(0)), N(0.4)); }, {5.6, 5.6, 5.6, 5.6}},
        {"N", [&] { return exprMakeCount(Ref(s.col(0))); }, {4, 4, 4, 4}},
        {"mean of list",
         [&] {
             return exprMakeMean(F(C("of  "), {N(1), exprMakeMissing(), Ref(s.col(0))}));
         },
         {2, 3, 4.5, 7}},
        {"n", [&] { return exprMakeRowCount(); }, {4, 4, 4, 4}},
        {"sum j 1..i", [&] { return exprMakeSum(exprMakeIndex(' '), N(1), exprMakeRowNumber()); }, {1, 3, 6, 10}},
        {"product j 1..4", [&] { return exprMakeProduct(exprMakeIndex(' '), N(1), N(4)); }, {24, 24, 24, 24}},
        {"sum 1..0 missing", [&] { return exprMakeSum(exprMakeIndex(' '), N(1), N(0)); }, {NAN, NAN, NAN, NAN}},
        {"sequence 1..3, 2 levels, 1 repeat",
         [&] {
             return F(C("coun"), {N(1), N(3), N(2), N(1)});
         },
         {1, 3, 1, 3}},
        {"sequence with one level",
         [&] {
             return F(C("coun"), {N(1), N(3), N(1), N(1)});
         },
         {NAN, NAN, NAN, NAN}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        ExprRecord *r = exprNew(s.t, s.col(1));
        exprSetColumnFormula(r, c.make());
        drain();
        for (size_t i = 0; i < c.want.size(); i++) {
            if (std::isnan(c.want[i])) EXPECT_TRUE(numIsMissing(s.at(1, (int32_t)i)));
            else EXPECT_NEAR(s.at(1, (int32_t)i), c.want[i], 1e-12 * fabs(c.want[i]));
        }
        exprDispose(r);
    }
    // A sequence of 3 levels, 2 repeats over 8 rows.
    Sheet e(8, {"x", "y"});
    e.formula(1, F(C("coun"), {N(1), N(3), N(3), N(2)}));
    drain();
    EXPECT_EQ(e.column(1), (std::vector<double>{1, 1, 2, 2, 3, 3, 1, 1}));
    // Random Shuffle gives each row number once.
    e.formula(0, exprMakeRandomShuffle());
    drain();
    std::vector<double> v = e.column(0);
    std::sort(v.begin(), v.end());
    EXPECT_EQ(v, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(Columns, AssignmentBlocksAndSubscripts) {
    Sheet s(3, {"x", "y", "z"});
    // z := { y[i] := x * 2; v := x + 1; v * 10 }
    ExprRecord *r = exprNew(s.t, s.col(2));
    int32_t v = exprParmAdd(r, kCodeVar, PSTR("v"));
    double m = numMissingValue();
    exprParmSetValue(r, kCodeVar, v, 1, &m, 8);
    exprSetColumnFormula(r, F(kCodeAssign, {Ref(s.col(1), exprMakeRowNumber()), exprMakeMul(Ref(s.col(0)), N(2)),
                                            exprMakeVar((int16_t)v), exprMakeAdd(Ref(s.col(0)), N(1)),
                                            exprMakeMul(exprMakeVar((int16_t)v), N(10))}));
    s.recs.push_back(r);
    drain();
    EXPECT_EQ(s.column(2), (std::vector<double>{20, 30, 40}));
    EXPECT_EQ(s.column(1), (std::vector<double>{2, 4, 6}));
    // Subscripts outside the rows read missing.
    ExprRecord *q = exprNew(s.t, s.col(1));
    exprSetColumnFormula(q, exprMakeAdd(Ref(s.col(0), N(0)), Ref(s.col(0), N(3))));
    drain();
    EXPECT_TRUE(numIsMissing(s.at(1, 0)));
    exprSetColumnFormula(q, Ref(s.col(0), N(3)));
    drain();
    EXPECT_EQ(s.column(1), (std::vector<double>{3, 3, 3}));
    exprDispose(q);
}

// Mean and Std Dev of a column moved far from 0 or scaled: the spread keeps
// its digits, the mean moves with the data. R: sd(c(3, 5, 8, 13)).
TEST(Columns, StatisticsKeepTheirDigitsWhereverTheDataSit) {
    const double x0[] = {3, 5, 8, 13}, mean = 7.25, sd = 4.349329450233296;
    struct {
        const char *name;
        double shift, scale, digits;
    } moves[] = {{"shift 1e6", 1e6, 1, 7}, {"shift 1e8", 1e8, 1, 6}, {"scale 1e-8", 0, 1e-8, 7},
                 {"scale 1e8", 0, 1e8, 7}};
    for (auto &mv : moves) {
        SCOPED_TRACE(mv.name);
        double tol = std::pow(10.0, -mv.digits);
        Sheet s(4, {"x", "m", "s"});
        for (int32_t i = 0; i < 4; i++) s.set(0, i, mv.shift + mv.scale * x0[i]);
        ExprRecord *m = exprNew(s.t, s.col(1)), *d = exprNew(s.t, s.col(2));
        exprSetColumnFormula(m, exprMakeMean(Ref(s.col(0))));
        exprSetColumnFormula(d, exprMakeStd(Ref(s.col(0))));
        drain();
        EXPECT_NEAR(s.at(1, 0), mv.shift + mv.scale * mean, tol * mv.scale * mean);
        EXPECT_NEAR(s.at(2, 0), mv.scale * sd, tol * mv.scale * sd);
        exprDispose(m);
        exprDispose(d);
    }
}
}  // namespace

// Rows 1-2 moved to the end: x reads 3 4 5 1 2. Formulas of the row order
// are computed again: Row() 1..5, the lag x[Row() - 1] missing then 3 4 5 1,
// the running sum c = If(Row() = 1, x, c[Row() - 1] + x) 3 7 12 13 15
// (Python: list(itertools.accumulate([3, 4, 5, 1, 2]))). Formulas of the row
// alone keep the values that moved with their rows: 10x, and random draws
// that are not drawn again.
TEST(Columns, RowOrderFormulasFollowMovedRows) {
    Sheet s(5, {"x", "n", "lag", "c", "tenx", "u"});
    s.formula(1, exprMakeRowNumber());
    s.formula(2, Ref(s.col(0), exprMakeSub(exprMakeRowNumber(), N(1))));
    s.formula(3, exprMakeIf(exprNodesJoin(exprNodesJoin(exprMakeEQ(exprMakeRowNumber(), N(1)), Ref(s.col(0))),
                                          exprMakeAdd(Ref(s.col(3), exprMakeSub(exprMakeRowNumber(), N(1))),
                                                      Ref(s.col(0))))));
    s.formula(4, exprMakeMul(Ref(s.col(0)), N(10)));
    s.formula(5, exprMakeRandomUniform());
    drain();
    ASSERT_EQ(s.column(3), (std::vector<double>{1, 3, 6, 10, 15}));
    std::vector<double> u = s.column(5);
    rowStateSetRange(s.t, rsSelected, 0, 1);
    ASSERT_TRUE(smdMoveSelectedRows(s.t, 5));
    drain();
    EXPECT_EQ(s.column(0), (std::vector<double>{3, 4, 5, 1, 2}));
    EXPECT_EQ(s.column(1), (std::vector<double>{1, 2, 3, 4, 5}));
    std::vector<double> lag = s.column(2);
    EXPECT_TRUE(numIsMissing(lag[0]));
    EXPECT_EQ(std::vector<double>(lag.begin() + 1, lag.end()), (std::vector<double>{3, 4, 5, 1}));
    EXPECT_EQ(s.column(3), (std::vector<double>{3, 7, 12, 13, 15}));
    EXPECT_EQ(s.column(4), (std::vector<double>{30, 40, 50, 10, 20}));
    EXPECT_EQ(s.column(5), (std::vector<double>{u[2], u[3], u[4], u[0], u[1]}));
}

// A formula whose text values meet a numeric column: "Change Column Type"
// makes it character with the numeric format's 8 characters, and the
// column widens to the values instead of cutting them. The whole text is the
// formula's own, evaluated alone; Upper of "naïve café" is "NAÏVE CAFÉ"
// (Mac Roman: Python 'NAÏVE CAFÉ'.encode('mac_roman')), and Char(1e-7) reads
// back as 1e-7.
TEST(Columns, TextResultsWidenTheirColumn) {
    auto whole = [](ExprNodes n) {
        ExprNode *root = exprNodeAt(n, 0);
        exprTypeCheckNodes(n, exprTypeAny);
        exprPrepareAll(root);
        exprEvalAtRow(root, 0);
        root = exprNodeAt(n, 0);
        std::string s(root->value.text ? *root->value.text : "",
                      root->value.text ? (size_t)GetHandleSize(root->value.text) : 0);
        exprFinishAll(root);
        exprNodesDispose(n);
        return s;
    };
    auto S = [](const char *s) { return exprMakeString(FxPStr(s)); };
    struct {
        const char *what;
        std::function<ExprNodes()> make;
        std::string want;
        double reads;  // the number the text reads as, or NaN
    } cases[] = {
        {"Uppercase", [&] { return exprMakeOver(C("ABCD"), S("na\x95ve caf\x8E")); }, "NA\xEC" "VE CAF\x83", NAN},
        {"Char(123456789012)", [] { return exprMakeOver(C("char"), N(123456789012.0)); }, "", NAN},
        {"Char(1e-7)", [] { return exprMakeOver(C("char"), N(1e-7)); }, "", 1e-7},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        Sheet s(2, {"x", "k"});
        std::string want = c.want.empty() ? whole(c.make()) : c.want;
        ASSERT_GT(want.size(), 8u);
        ExprRecord *r = nullptr;
        std::string shown = fxAnswerAlerts({3}, [&] { r = s.formula(1, c.make()); });
        EXPECT_NE(shown.find("alert 160"), std::string::npos) << shown;
        exprEvalNow(r);
        ASSERT_EQ(smdVarType(s.col(1)), smdCharacter);
        Str255 cell;
        smdCellText(s.t, s.col(1), 1, cell, 1);
        EXPECT_EQ(std::string((const char *)cell + 1, cell[0]), want);
        EXPECT_GE(smdVarWidth(s.col(1)), (int32_t)want.size() + 1);
        if (!std::isnan(c.reads)) EXPECT_DOUBLE_EQ(numFromText((const unsigned char *)want.data(), (int32_t)want.size()), c.reads);
    }
}

// Longer than any cell: the first 255 characters are kept and the alert says so.
TEST(Columns, TextLongerThanACellIsReported) {
    Sheet s(1, {"x", "t"});
    SmdVar *t = s.col(1);
    smdVarChangeAttributes(s.t, t, nullptr, smdCharacter, smdVarModelType(t), smdVarFormat(t));
    std::string a(200, 'a'), b(100, 'b');
    ExprRecord *r = s.formula(1, exprMakeOver(C("||  "), exprNodesJoin(exprMakeString(FxPStr(a.c_str())),
                                                                      exprMakeString(FxPStr(b.c_str())))));
    std::string shown = fxAnswerAlerts({1}, [&] { exprEvalNow(r); });
    EXPECT_NE(shown.find("longer than 255 characters"), std::string::npos) << shown;
    Str255 cell;
    smdCellText(s.t, t, 0, cell, 1);
    EXPECT_EQ(std::string((const char *)cell + 1, cell[0]), a + std::string(55, 'b'));
}
