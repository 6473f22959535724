// The compiled form of numeric formulas against the tree evaluator: every
// formula of the table fills its column twice, once by each, over inputs
// chosen for their edges (missing values, signed zeros, infinities, a NaN
// that is not the missing value's own pattern, subnormals, huge values,
// halves, values outside every domain), and the two columns must agree bit
// for bit. The tree's own values are checked against references in
// eval_test.cpp; here the table also says which formulas the program must
// cover, so a fallback cannot pass for a compiled run.
#include "formula/tests/fxtest.h"
#include "formula/eval.h"
#include "foundation/numtext.h"
#include "table/smdcell.h"
#include <cmath>

namespace evalprogtest {

namespace {
// Taking the array by reference to five chars admits only literals of exactly four characters, so
// short codes must be padded with spaces, as in "rnd ".
constexpr uint32_t C(const char (&c)[5]) { return frmCode(c); }
ExprNodes N(double x) { return exprMakeNumber(x); }
// Joins the arguments in the order given and puts one node of the given code over them. The first
// argument starts the forest because there is nothing to join it to yet; an empty list would hand
// exprMakeOver a null forest.
ExprNodes F(uint32_t code, std::initializer_list<ExprNodes> args) {
    ExprNodes forest = nullptr;
    for (ExprNodes a : args) forest = forest ? exprNodesJoin(forest, a) : a;
    return exprMakeOver(code, forest);
}
// The same joining without a root on top: exprMakeIf takes its tests and values as one flat forest
// in this order.
ExprNodes Join(std::initializer_list<ExprNodes> args) {
    ExprNodes forest = nullptr;
    for (ExprNodes a : args) forest = forest ? exprNodesJoin(forest, a) : a;
    return forest;
}
// Copies the pattern byte for byte, so a NaN keeps its payload; a numeric conversion would turn
// the integer into a different double.
double bitsOf(uint64_t b) {
    double d;
    memcpy(&d, &b, 8);
    return d;
}
// Columns are compared through these patterns because == calls 0.0 and -0.0 equal and a NaN
// unequal to itself, which would hide the first difference and report the second where there is
// none.
uint64_t bitsIn(double d) {
    uint64_t b;
    memcpy(&b, &d, 8);
    return b;
}

// Inputs a, b, c row by row; y is the formula column.
const double kInf = INFINITY;
// Positions count: EdgesTheTableReliesOn reads indexes 0, 4, 5, 11 and 13 by number, so rows
// inserted before those would break it. The NAN at index 11 is only a marker, which Inputs
// replaces by a NaN with its own payload.
const double kA[] = {1, 2,     0, -0.0, -1.5, 2.5, 0.5, 0.25, 1e300, -1e300, 4.9e-324, NAN,  kInf,
                     3, 0.999, 7, 0,    10,   0.5, 1.5, 100,  -3,    0.75,   2,        1e-8, 40};
// The NAN at index 13 is a marker too, but Inputs turns it into the missing value. Zeros of both
// signs stand against nonzero a, and index 2 pairs 0 with 0.
const double kB[] = {2,   0,   0,     3,     -2, 0.5, -0.0, 1,   1e300, 2, 0.5, 1, 2,
                     NAN, 0.5, -kInf, 0.001, 2,  1.5, 3,    0.5, -3,    4, 26,  2, 1};
// Copied as it stands, without a marker. The column serves as probability for the quantiles, as
// selector for choose and, times 7, as a subscript, hence values inside 0 to 1 mixed with 2, 3, 99
// and 1e10.
const double kC[] = {0.5, 1,    3, 0,  2,   -1,     0.1, 0.9,  2,    1,   0.5, 2,    3,
                     1,   0.01, 2, 99, 0.5, 1e-300, 5.5, 0.25, 1e10, 0.3, 2,   0.75, 0};
constexpr int32_t kRows = (int32_t)(sizeof kA / sizeof kA[0]);
// Only kA sets the row count, so a shorter kB or kC would be read past its end by the loop in
// Inputs.
static_assert(sizeof kB == sizeof kA && sizeof kC == sizeof kA, "one value a row");

// Owns a fresh table whose columns stand in the order a, b, c, y, the order smdGetVar relies on
// below. The inputs are filled here, while y is left for fill to set. The tests dispose of their
// formula record before this object goes and takes the table with it.
struct Inputs {
    SmdTable *t;
    SmdVar *a, *b, *c, *y;
    Inputs() {
        t = fxTable(kRows, {"a", "b", "c", "y"});
        a = smdGetVar(t, 0), b = smdGetVar(t, 1), c = smdGetVar(t, 2), y = smdGetVar(t, 3);
        // The payload 0x123 makes this NaN recognizable: if an evaluator replaced it by the
        // missing value instead of passing it on, the bits would differ.
        double odd = bitsOf(0x7FF8000000000123ull);  // a NaN of its own
        for (int32_t r = 0; r < kRows; r++) {
            double x = std::isnan(kA[r]) ? odd : kA[r], z = std::isnan(kB[r]) ? numMissingValue() : kB[r];
            smdVarSetValue(t, a, r, &x);
            smdVarSetValue(t, b, r, &z);
            smdVarSetValue(t, c, r, &kC[r]);
        }
    }
    ~Inputs() { smdDispose(t); }
    // Each call builds new nodes, so a formula that uses a column twice calls this twice and no
    // node is shared between two places in a tree.
    ExprNodes A() { return exprMakeColumnRef(a); }
    ExprNodes B() { return exprMakeColumnRef(b); }
    ExprNodes Cc() { return exprMakeColumnRef(c); }
};

// The formula is kept as a plain function pointer, not as nodes, because its column references
// need the columns of an Inputs that exists only while the case runs.
struct Case {
    const char *what;
    bool compiled;  // the program covers it
    ExprNodes (*make)(Inputs &in);
};

// The body sees the lambda's parameter as in and captures nothing, which lets it convert to the
// function pointer. Commas in a body must lie inside parentheses, since braces do not shield them
// from the preprocessor.
#define CASE(what, compiled, body)                                                                                     \
    {                                                                                                                  \
        what, compiled, [](Inputs &in) -> ExprNodes { return body; }                                                   \
    }

// The comparison, range and logic cases weight each result by its own power of two, so one wrong
// answer shows in the sum and cannot cancel another. With a true test counting 1, a = 1 and b = 2
// give 1 for <=, 2 for < and 8 for the inequality, 11 in all. Cases marked false must be refused
// by exprProgramBuild, and a change that extends the program's coverage has to flip their flag.
const Case kCases[] = {
    CASE("a + b", true, exprMakeAdd(in.A(), in.B())),
    CASE("a - b", true, exprMakeSub(in.A(), in.B())),
    CASE("a * b", true, exprMakeMul(in.A(), in.B())),
    CASE("a / b, division by zero", true, exprMakeDiv(in.A(), in.B())),
    CASE("mod(a, b)", true, exprMakeMod(in.A(), in.B())),
    CASE("-a", true, exprMakeNeg(in.A())),
    CASE("a ^ b", true, exprMakePow(in.A(), in.B())),
    CASE("e ^ b", true, exprMakePow(exprMakeE(), in.B())),
    CASE("root(a, b)", true, exprMakeRoot(in.A(), in.B())),
    CASE("root(e, b)", true, exprMakeRoot(exprMakeE(), in.B())),
    CASE("sqrt(a)", true, exprMakeRoot(in.A(), N(2))),
    CASE("round(a * 10, b)", true, F(C("rnd "), {exprMakeMul(in.A(), N(10)), in.B()})),
    CASE("round(a, -1)", true, F(C("rnd "), {exprMakeMul(in.A(), N(37)), N(-1)})),
    CASE("ln0(a)", true, F(C("ln0 "), {in.A()})),
    CASE("log(a, b)", true, exprMakeLog(in.A(), in.B())),
    CASE("atan(a)", true, exprMakeAtan(in.A())),
    CASE("atan((a / b)) takes two arguments", false, exprMakeAtan(exprMakeParens(exprMakeDiv(in.A(), in.B())))),
    CASE("floor ceil abs", true,
         exprMakeAdd(exprMakeFloor(in.A()), exprMakeAdd(exprMakeCeil(in.B()), exprMakeAbs(in.Cc())))),
    CASE("ln sin cos tan", true,
         exprMakeAdd(exprMakeLn(in.A()),
                     exprMakeAdd(exprMakeSin(in.B()), exprMakeSub(exprMakeCos(in.A()), exprMakeTan(in.Cc()))))),
    CASE("asin acos", true, exprMakeSub(exprMakeAsin(in.A()), exprMakeAcos(in.Cc()))),
    CASE("sinh cosh tanh", true,
         exprMakeAdd(exprMakeSinh(in.A()), exprMakeSub(exprMakeCosh(in.B()), exprMakeTanh(in.Cc())))),
    CASE("asinh acosh atanh", true,
         exprMakeAdd(exprMakeAsinh(in.A()), exprMakeAdd(exprMakeAcosh(in.B()), exprMakeAtanh(in.Cc())))),
    CASE("squash(a)", true, exprMakeSquash(in.A())),
    CASE("normal distribution, density, quantile", true,
         exprMakeAdd(exprMakeNormalDist(in.A()),
                     exprMakeAdd(exprMakeNormalDensity(in.B()), exprMakeNormalQuantile(in.Cc())))),
    CASE("chi-square distribution and quantile", true,
         exprMakeAdd(F(C("chsd"), {in.A(), in.B(), N(0)}), F(C("chsq"), {in.Cc(), in.B(), in.A()}))),
    CASE("t distribution and quantile", true,
         exprMakeAdd(F(C("stTd"), {in.A(), in.B()}), F(C("stTq"), {in.Cc(), in.B()}))),
    CASE("F distribution, one degree", true, F(C("Fdst"), {in.A(), in.B()})),
    CASE("F quantile, degrees as a division", false, F(C("Fqua"), {in.Cc(), exprMakeDiv(in.B(), in.A())})),
    CASE("gamma distribution, density, quantile", true,
         exprMakeAdd(F(C("igam"), {in.A(), in.B()}),
                     exprMakeAdd(F(C("gmdn"), {in.A(), in.Cc()}), F(C("gamq"), {in.Cc(), in.B()})))),
    CASE("beta distribution, density, quantile", true,
         exprMakeAdd(F(C("betd"), {in.Cc(), in.A(), in.B()}),
                     exprMakeAdd(F(C("btdn"), {in.Cc(), in.B(), in.A()}), F(C("betq"), {in.Cc(), in.A(), in.B()})))),
    CASE("gamma and its logarithm", true, exprMakeAdd(F(C("gam "), {in.A()}), F(C("lgam"), {in.B()}))),
    CASE("comparisons", true,
         exprMakeAdd(exprMakeAdd(exprMakeLE(in.A(), in.B()), exprMakeMul(exprMakeLT(in.A(), in.B()), N(2))),
                     exprMakeAdd(exprMakeMul(exprMakeEQ(in.A(), in.B()), N(4)),
                                 exprMakeAdd(exprMakeMul(exprMakeNE(in.A(), in.B()), N(8)),
                                             exprMakeAdd(exprMakeMul(exprMakeGT(in.A(), in.B()), N(16)),
                                                         exprMakeMul(exprMakeGE(in.A(), in.B()), N(32))))))),
    CASE("range tests", true,
         exprMakeAdd(exprMakeAdd(exprMakeInLELE(in.B(), in.A(), in.Cc()),
                                 exprMakeMul(exprMakeInLELT(in.B(), in.A(), in.Cc()), N(2))),
                     exprMakeAdd(exprMakeMul(exprMakeInLTLE(in.B(), in.A(), in.Cc()), N(4)),
                                 exprMakeMul(exprMakeInLTLT(in.B(), in.A(), in.Cc()), N(8))))),
    CASE("not, and, or", true,
         exprMakeAdd(exprMakeNot(in.A()), exprMakeAdd(exprMakeMul(exprMakeAnd(in.A(), in.B()), N(2)),
                                                      exprMakeMul(exprMakeOr(in.B(), in.Cc()), N(4))))),
    CASE("if with an else", true,
         exprMakeIf(Join({exprMakeGT(in.A(), in.B()), exprMakeAdd(exprMakeMul(in.A(), N(2)), in.B()),
                          exprMakeNormalDist(exprMakeSub(in.A(), in.B()))}))),
    CASE("if passes a value through untouched", true,
         exprMakeIf(Join({exprMakeLT(in.Cc(), N(1)), in.A(), exprMakeParens(in.B())}))),
    CASE("if, two tests", true,
         exprMakeIf(Join({exprMakeLT(in.A(), N(0)), N(-1), exprMakeEQ(in.A(), N(0)), N(0), exprMakeMissing()}))),
    CASE("if with no else and no test true fails", true, exprMakeIf(Join({exprMakeLT(in.A(), N(2)), in.B()}))),
    CASE("match", true, F(kCodeMatch, {in.A(), N(1), N(10), N(2), N(20), exprMakeMissing(), N(30), N(99)})),
    CASE("match with no else", true, F(kCodeMatch, {in.B(), N(2), in.A(), N(0), in.Cc()})),
    CASE("choose", true, F(kCodeChoose, {in.Cc(), in.A(), in.B(), exprMakeMul(in.A(), in.B())})),
    CASE("max and min", true,
         exprMakeSub(F(C("max "), {in.A(), in.B(), in.Cc()}), F(C("min "), {in.A(), in.B(), in.Cc()}))),
    CASE("max of missing values", true, F(C("max "), {exprMakeMissing(), exprMakeDiv(in.A(), N(0))})),
    CASE("constants", true,
         exprMakeAdd(exprMakePi(), exprMakeAdd(exprMakeE(), exprMakeAdd(exprMakeDelta(), exprMakeMissing())))),
    CASE("constant subtree", true, exprMakeMul(exprMakeSin(N(3)), in.A())),
    CASE("the row number", true, exprMakeMul(exprMakeRowNumber(), in.A())),
    CASE("subscripts: the row before, outside the rows", true,
         exprMakeAdd(exprMakeColumnRefWith(in.a, exprMakeSub(exprMakeRowNumber(), N(1))),
                     exprMakeColumnRefWith(in.b, exprMakeMul(in.Cc(), N(7))))),
    CASE("subscript: a constant row", true, exprMakeAdd(exprMakeColumnRefWith(in.a, N(3)), in.B())),
    CASE("own column, rows computed already", true,
         exprMakeIf(Join({exprMakeEQ(exprMakeRowNumber(), N(1)), in.A(),
                          exprMakeAdd(exprMakeColumnRefWith(in.y, exprMakeSub(exprMakeRowNumber(), N(1))), N(1))}))),
    CASE("own column, the row being computed", true,
         exprMakeAdd(in.A(), exprMakeIf(Join({exprMakeGT(exprMakeRowNumber(), N(5)),
                                              exprMakeColumnRefWith(in.y, exprMakeRowNumber()), N(0)})))),
    CASE("own column without a subscript", false, exprMakeAdd(in.A(), exprMakeColumnRef(in.y))),
    CASE("text in the middle", false, exprMakeAdd(in.A(), exprMakeLength(exprMakeString(FxPStr("abc"))))),
    CASE("random numbers", false, exprMakeAdd(in.A(), exprMakeRandomUniform())),
};

// What one pass left behind: the bit pattern of y for each row, in row order, and the text of the
// alert it showed, empty if none.
struct Column {
    std::vector<uint64_t> bits;
    std::string alerts;
};

// Runs the formula once over all rows with the chosen evaluator and reads y back. It works on a
// record that attach has already set up, and can be called repeatedly on the same one because it
// resets y and the seed first.
Column fill(Inputs &in, ExprRecord *rec, bool compiled) {
    Column out;
    // Both passes must start from the same y, or a formula that reads its own column would see the
    // previous pass's results in the second one. The value also marks rows a stopped pass never
    // reached.
    double sentinel = -7777;
    for (int32_t r = 0; r < kRows; r++) smdVarSetValue(in.t, in.y, r, &sentinel);
    // The seed set right after this is the same for both passes, so a formula with random numbers
    // can be compared between them.
    exprSetCompiledEval(compiled);
    *exprSeedAddr() = 1;
    // Three answers are queued so that a formula that raises an alert does not wait for a user;
    // the alert's text becomes part of the comparison.
    out.alerts = fxAnswerAlerts({1, 1, 1}, [&] { exprEvalNow(rec); });
    // The switch outlasts this call, so it goes back on before the next case is attached, whose
    // first pass is meant to run by the program.
    exprSetCompiledEval(1);
    for (int32_t r = 0; r < kRows; r++) {
        double d;
        smdVarValue(in.t, in.y, r, &d);
        out.bits.push_back(bitsIn(d));
    }
    return out;
}

// Asks the program builder directly whether it accepts the formula, since the values alone cannot
// show which evaluator produced them. A nonzero result from exprPrepareAll counts as not covered;
// after a successful one exprFinishAll must follow. A refused formula gives a null program.
bool covered(ExprRecord *rec) {
    ExprNode *root = exprRecordNodeAt(rec, 0);
    if (exprPrepareAll(root)) return false;
    ExprProgram *p = exprProgramBuild(rec, exprRecordNodeAt(rec, 0));
    exprFinishAll(exprRecordNodeAt(rec, 0));
    exprProgramDispose(p);
    return p != nullptr;
}

// The formula installed and its first pass run (by the program); the
// alert that pass showed, if any.
ExprRecord *attach(Inputs &in, ExprNodes formula, std::string *alerts = nullptr) {
    ExprRecord *rec = exprNew(in.t, in.y);
    // The queue is emptied here, inside the answered block, so alerts of the first pass are
    // collected apart from those that fill compares later.
    std::string shown = fxAnswerAlerts({1, 1, 1}, [&] {
        exprSetColumnFormula(rec, formula);
        while (exprQueueHead()) exprEvalQueued(0, 0);
    });
    if (alerts) *alerts = shown;
    return rec;
}

TEST(CompiledFormulas, AgreeWithTheTreeBitForBit) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        // Every case gets its own table, because the formula writes into y and must not meet the
        // column of the case before.
        Inputs in;
        ExprRecord *rec = attach(in, c.make(in));
        // An expectation, not an assertion: the columns are still compared when the coverage flag
        // is wrong, and also for formulas the program refuses.
        EXPECT_EQ(covered(rec), c.compiled);
        Column tree = fill(in, rec, false), program = fill(in, rec, true);
        // Equal alert texts alone would not show that both passes stopped at the same row; the
        // sentinels left in y do, through the bits compared next.
        EXPECT_EQ(program.alerts, tree.alerts);
        for (int32_t r = 0; r < kRows; r++)
            EXPECT_EQ(program.bits[(size_t)r], tree.bits[(size_t)r])
                << "row " << r + 1 << ": " << bitsOf(program.bits[(size_t)r]) << " against "
                << bitsOf(tree.bits[(size_t)r]);
        // The queue holds records, so it is emptied before this one is disposed of.
        fxDrainQueue();
        exprDispose(rec);
    }
}

// What shows each path was taken: a row handed back to the tree stops the
// pass with its alert and the rows before it keep their new values; a NaN
// that is not the missing value passes through a conditional untouched.
TEST(CompiledFormulas, EdgesTheTableReliesOn) {
    {
        Inputs in;
        // a + if(row() > 5, y[row()], 0)
        ExprRecord *rec =
            attach(in, exprMakeAdd(in.A(), exprMakeIf(Join({exprMakeGT(exprMakeRowNumber(), N(5)),
                                                            exprMakeColumnRefWith(in.y, exprMakeRowNumber()), N(0)}))));
        Column got = fill(in, rec, true);
        EXPECT_NE(got.alerts.find("alert 138"), std::string::npos) << got.alerts;
        // Rows 1 to 5 take the 0 branch, so index 0 gives 1 + 0 and index 4 gives -1.5 + 0. Row 6
        // is the first to read the row being computed; the pass stops there and index 5 keeps the
        // sentinel.
        EXPECT_EQ(bitsOf(got.bits[0]), 1.0);
        EXPECT_EQ(bitsOf(got.bits[4]), -1.5);
        EXPECT_EQ(bitsOf(got.bits[5]), -7777.0);
        fxDrainQueue();
        exprDispose(rec);
    }
    Inputs in;
    ExprRecord *rec = attach(in, exprMakeIf(Join({exprMakeGT(in.Cc(), N(1)), in.A(), in.B()})));
    // Without a compiled program the bit checks below would only describe the tree, so the test
    // ends here if there is none.
    ASSERT_TRUE(covered(rec));
    Column got = fill(in, rec, true);
    // At index 11 c is 2, so the test holds and a's marked NaN comes through. At index 13 c is 1,
    // which is not greater than 1, so b is taken.
    EXPECT_EQ(got.bits[11], 0x7FF8000000000123ull);
    EXPECT_EQ(got.bits[13], numMissingBits);  // b's missing value
    fxDrainQueue();
    exprDispose(rec);
}
}  // namespace

}  // namespace evalprogtest
