// Values of the formula functions, checked against values known to be
// right: R 4.2 for the numeric, probability and statistic functions (the
// expression that made each value stands beside it), the functions' own
// definitions and worked examples elsewhere.
#include "formula/tests/fxtest.h"
#include "foundation/numtext.h"
#include <cmath>
#include <ctime>

namespace evaltest {

namespace {
// Takes a reference to an array of five chars, that is four characters and the terminator, so a
// code of any other length does not compile. Short codes are therefore padded with spaces, as in
// "gam " or "of  ".
constexpr uint32_t C(const char (&c)[5]) { return frmCode(c); }
constexpr double kPi = 3.141592653589793;

// The three one-line makers keep the case tables short; each call builds a fresh node, so a
// formula is never shared between two cases.
ExprNodes N(double x) { return exprMakeNumber(x); }
ExprNodes S(const char *s) { return exprMakeString(FxPStr(s)); }
ExprNodes Miss() { return exprMakeMissing(); }
// A node whose evaluation fails: an index outside every sum.
ExprNodes Poison() { return exprMakeIndex('q'); }
// Joins the arguments left to right into one forest and puts the function over it, so the order in
// the braces is the argument order. With an empty list the forest stays null, and the tables here
// give F at least one argument.
ExprNodes F(uint32_t code, std::initializer_list<ExprNodes> args) {
    ExprNodes forest = nullptr;
    for (ExprNodes a : args) forest = forest ? exprNodesJoin(forest, a) : a;
    return exprMakeOver(code, forest);
}

// Holds copies of what the root node had after evaluation, because eval disposes of the nodes
// before it returns. The fields d and state are copied whatever the type is; look at type to know
// which of them means something.
struct Result {
    int32_t status;
    uint32_t type;
    double d;
    std::string text;
    uint16_t state;
};

// Type-checks and evaluates a formula that belongs to no table, at row 0.
Result eval(ExprNodes n, uint32_t expected = exprTypeAny) {
    // A null formula is reported by the expectation below and comes back as this zeroed result, so
    // its status reads 0 although nothing ran.
    Result r = {};
    EXPECT_NE(n, nullptr);
    if (!n) return r;
    // A null return means that the types fit. The check does not stop the function: on a mismatch
    // the failure is recorded and evaluation still goes on.
    EXPECT_EQ(exprTypeCheckNodes(n, expected), nullptr);
    ExprNode *root = exprNodeAt(n, 0);
    // Preparation has to come before evaluation, and evaluation is skipped when it fails. Both
    // codes land in status, so a caller sees the first failure, whichever step it came from.
    r.status = exprPrepareAll(root);
    if (!r.status) r.status = exprEvalAtRow(exprNodeAt(n, 0), 0);
    // The root is asked for again after each step instead of keeping the earlier pointer, so the
    // reads below do not depend on the node array staying where it was.
    root = exprNodeAt(n, 0);
    r.type = root->resultType;
    r.d = root->value.d;
    r.state = root->value.state;
    // The length comes from the handle's size, not from a terminator. The copy must be made before
    // the finish and dispose calls below. A null handle leaves text empty, the same as an empty
    // value does.
    if (r.type == exprTypeCharacter && root->value.text)
        r.text.assign(*root->value.text, (size_t)GetHandleSize(root->value.text));
    // Finishing runs on the failing paths too, and before the nodes are disposed of, since it
    // still walks them from the root.
    exprFinishAll(exprNodeAt(n, 0));
    exprNodesDispose(n);
    return r;
}

// Returns just the number and drops the status, so in the tables that use it a failed evaluation
// shows through the value alone. Cases that must prove that nothing failed call eval and check the
// status themselves.
double num(ExprNodes n) { return eval(n, exprTypeNumeric).d; }
// Copies the bit pattern into a double, which gives an exact value with no rounding of a decimal
// literal. The pattern used for ln0(0) has the sign bit set and the last mantissa bit clear: a
// finite value one step short of -DBL_MAX.
double bits(uint64_t b) {
    double d;
    memcpy(&d, &b, 8);
    return d;
}
// Whether a computed value is missing is left to numIsMissing; std::isnan is applied just to the
// expected side, where NAN serves as a mark in the table.
bool isMissing(double d) { return numIsMissing(d); }

// One row of a numeric table. The maker is a plain function pointer, so its lambda cannot capture
// anything, and the nodes are built when the row runs, not when the static table is initialised.
struct NumCase {
    const char *what;
    ExprNodes (*make)();
    double want;  // NAN: missing
    double tol;
};

// Runs the rows in order and goes on after a failure, as the expectations are not fatal. A
// tolerance of 0 asks for equality; any other is relative: 1e-6 on an expected 6.2513886 allows an
// error of about 6.25e-6.
void checkTable(const NumCase *cases, size_t n) {
    for (size_t i = 0; i < n; i++) {
        const NumCase &c = cases[i];
        // The rows share the same expectation lines, so without this trace a failure would not
        // tell which row it came from.
        SCOPED_TRACE(c.what);
        double got = num(c.make());
        // The missing case is settled first because NAN equals nothing, not even itself: neither
        // comparison below could ever pass for it.
        if (std::isnan(c.want)) {
            EXPECT_TRUE(isMissing(got)) << got;
            continue;
        }
        // An expected 0 needs equality whatever its tolerance, because a relative margin around 0
        // is itself 0.
        if (c.tol == 0) EXPECT_EQ(got, c.want);
        else EXPECT_NEAR(got, c.want, c.tol * fabs(c.want));
    }
}

// The zero and missing powers differ from C's pow, which gives 1 for a NaN to the power 0 and
// infinity for 0 to the power -2; here the first is missing and the second is 0. A division by
// zero, an even root of a negative number and a fractional power of one are missing too.
TEST(Numeric, ArithmeticPowerRootAndRounding) {
    static const NumCase cases[] = {
        {"2 + 3", [] { return exprMakeAdd(N(2), N(3)); }, 5, 0},
        {"7 mod 3", [] { return exprMakeMod(N(7), N(3)); }, 1, 0},
        {"-(4)", [] { return exprMakeNeg(N(4)); }, -4, 0},
        {"1 / 0 is missing", [] { return exprMakeDiv(N(1), N(0)); }, NAN, 0},
        {"missing + 1", [] { return exprMakeAdd(Miss(), N(1)); }, NAN, 0},
        {"0 ^ 0", [] { return exprMakePow(N(0), N(0)); }, 1, 0},
        {"0 ^ -2", [] { return exprMakePow(N(0), N(-2)); }, 0, 0},
        {"missing ^ 0", [] { return exprMakePow(Miss(), N(0)); }, NAN, 0},
        {"e ^ 2", [] { return exprMakePow(exprMakeE(), N(2)); }, exp(2.0), 0},
        {"(-8) ^ 0.5", [] { return exprMakePow(N(-8), N(0.5)); }, NAN, 0},
        {"root 3 of 8", [] { return exprMakeRoot(N(8), N(3)); }, 2, 1e-15},
        {"root 2 of -4", [] { return exprMakeRoot(N(-4), N(2)); }, NAN, 0},
        {"Round(2.5, 0)",
         [] {
             // Halves go up, toward positive infinity: 2.5 becomes 3, and the next case takes -2.5
             // to -2 and not to -3. Rounding away from zero or to even would break one of the two.
             return F(C("rnd "), {N(2.5), N(0)});
         },
         3, 0},
        {"Round(-2.5, 0)",
         [] {
             return F(C("rnd "), {N(-2.5), N(0)});
         },
         -2, 0},
        {"Round(0.125, 2)",
         [] {
             // 0.125 is exact in binary, so this is a true half at the second decimal and goes up
             // to 0.13. Compare the next case, which only looks like a half.
             return F(C("rnd "), {N(0.125), N(2)});
         },
         0.13, 0},
        {"Round(1.005, 2)",
         [] {
             // The double nearest to 1.005 lies slightly below it, so there is no half to round up
             // and the result is 1, not 1.01.
             return F(C("rnd "), {N(1.005), N(2)});
         },
         1, 0},
        {"Round(1234, -2)",
         [] {
             // A negative digit count rounds to the left of the decimal point: -2 means hundreds,
             // and 1234 is 12.34 hundreds, which gives 12 hundreds.
             return F(C("rnd "), {N(1234), N(-2)});
         },
         1200, 0},
        {"floor(-1.5)", [] { return exprMakeFloor(N(-1.5)); }, -2, 0},
        {"ceil(1.2)", [] { return exprMakeCeil(N(1.2)); }, 2, 0},
        {"|-3|", [] { return exprMakeAbs(N(-3)); }, 3, 0},
        {"delta step", [] { return exprMakeDeltaStep(); }, 1e-6, 0},
    };
    // The row count is taken from the array, so a row can be added without touching anything else.
    checkTable(cases, sizeof cases / sizeof cases[0]);
}

// Parentheses around a quotient change the arctangent. Given (1 / -1) it uses the signs of both
// parts and finds the angle in the second quadrant, 3 pi / 4; given the bare 1 / -1 it sees the
// value -1 and gives -pi / 4. With (0 / 0) the answer is missing, where C's atan2 would give 0.
// The inverse hyperbolic cosine takes -2 as 2, and squash falls as its argument grows.
TEST(Numeric, LogarithmsTrigAndHyperbolic) {
    static const NumCase cases[] = {
        {"ln0(0)", [] { return exprMakeLn0(N(0)); }, bits(0xFFEFFFFFFFFFFFFEull), 0},
        {"ln(0) is missing", [] { return exprMakeLn(N(0)); }, NAN, 0},
        {"ln(-1) is missing", [] { return exprMakeLn(N(-1)); }, NAN, 0},
        {"log(8, 2)", [] { return exprMakeLog(N(8), N(2)); }, 3, 1e-15},        // log(8, base=2)
        {"log(100, 10)", [] { return exprMakeLog(N(100), N(10)); }, 2, 1e-15},  // log(100, base=10)
        {"asin(1.5) is missing", [] { return exprMakeAsin(N(1.5)); }, NAN, 0},
        {"asin(0.3)", [] { return exprMakeAsin(N(0.3)); }, 0.30469265401539752, 1e-15},   // asin(0.3)
        {"acos(-0.2)", [] { return exprMakeAcos(N(-0.2)); }, 1.7721542475852274, 1e-15},  // acos(-0.2)
        {"atan((1 / -1))", [] { return exprMakeAtan(exprMakeParens(exprMakeDiv(N(1), N(-1)))); }, 3 * kPi / 4, 1e-15},
        {"atan(1 / -1)", [] { return exprMakeAtan(exprMakeDiv(N(1), N(-1))); }, -kPi / 4, 1e-15},
        {"atan((0 / 0))", [] { return exprMakeAtan(exprMakeParens(exprMakeDiv(N(0), N(0)))); }, NAN, 0},
        {"sinh(1.2)", [] { return exprMakeSinh(N(1.2)); }, 1.5094613554121725, 1e-15},    // sinh(1.2)
        {"cosh(-0.4)", [] { return exprMakeCosh(N(-0.4)); }, 1.0810723718384549, 1e-15},  // cosh(-0.4)
        {"cosh(1000) overflows", [] { return exprMakeCosh(N(1000)); }, NAN, 0},
        {"tanh(0.8)", [] { return exprMakeTanh(N(0.8)); }, 0.66403677026784913, 1e-15},          // tanh(0.8)
        {"asnh(-1)", [] { return exprMakeAsinh(N(-1)); }, -0.88137358701954305, 1e-15},          // asinh(-1)
        {"acsh(-2) = acsh(2)", [] { return exprMakeAcosh(N(-2)); }, 1.3169578969248166, 1e-15},  // acosh(2)
        {"acsh(0.5) is missing", [] { return exprMakeAcosh(N(0.5)); }, NAN, 0},
        {"atnh(-0.5)", [] { return exprMakeAtanh(N(-0.5)); }, -0.54930614433405478, 1e-15},  // atanh(-0.5)
        {"atnh(1) is missing", [] { return exprMakeAtanh(N(1)); }, NAN, 0},
        {"squash(0.3)", [] { return exprMakeSquash(N(0.3)); }, 0.42555748318834102, 1e-15},  // 1/(1+exp(0.3))
    };
    checkTable(cases, sizeof cases / sizeof cases[0]);
}

// Arguments run value or probability first, then the parameters, with the noncentrality last where
// there is one; 0 there means the central distribution. Tolerances are wider for the quantiles and
// the noncentral forms than for the plain distribution functions.
TEST(Probability, DistributionsAgainstR) {
    static const NumCase cases[] = {
        {"pnorm(1.5)", [] { return exprMakeNormalDist(N(1.5)); }, 0.93319279873114191, 1e-12},
        {"dnorm(0.7)", [] { return exprMakeNormalDensity(N(0.7)); }, 0.31225393336676127, 1e-14},
        {"qnorm(0.975)", [] { return exprMakeNormalQuantile(N(0.975)); }, 1.9599639845400536, 1e-9},
        {"qnorm(0) missing", [] { return exprMakeNormalQuantile(N(0)); }, NAN, 0},
        {"qnorm(1) missing", [] { return exprMakeNormalQuantile(N(1)); }, NAN, 0},
        {"pchisq(3, 4)",
         [] {
             return F(C("chsd"), {N(3), N(4), N(0)});
         },
         0.44217459962892536, 1e-9},
        {"pchisq(3, 4, ncp=2)",
         [] {
             // The same point as the central case above with noncentrality 2: the probability
             // drops from 0.442 to 0.246, so an ignored third argument would be noticed.
             return F(C("chsd"), {N(3), N(4), N(2)});
         },
         0.24627270146198138, 1e-6},
        {"pchisq(-1) missing",
         [] {
             // A value below the range of the distribution is missing here, where R's pchisq
             // returns 0. The expected value follows the function's own rule and not R.
             return F(C("chsd"), {N(-1), N(4), N(0)});
         },
         NAN, 0},
        {"qchisq(0.9, 3)",
         [] {
             return F(C("chsq"), {N(0.9), N(3), N(0)});
         },
         6.2513886311703235, 1e-6},
        {"qchisq(0.9, 3, ncp=1.5)",
         [] {
             return F(C("chsq"), {N(0.9), N(3), N(1.5)});
         },
         9.1604169773581532, 1e-5},
        {"qchisq(0, 3)",
         [] {
             // Probability 0 is a valid end for this quantile and gives the lower end of the
             // range, 0. The normal quantile has no finite value at 0 or 1, so there both are
             // missing.
             return F(C("chsq"), {N(0), N(3), N(0)});
         },
         0, 0},
        {"pt(1.2, 7)",
         [] {
             return F(C("stTd"), {N(1.2), N(7), N(0)});
         },
         0.86541403158639674, 1e-9},
        {"pt(1.2, 7, ncp=0.5)",
         [] {
             return F(C("stTd"), {N(1.2), N(7), N(0.5)});
         },
         0.73464505059770735, 1e-6},
        {"qt(0.95, 7)",
         [] {
             return F(C("stTq"), {N(0.95), N(7), N(0)});
         },
         1.8945786050900062, 1e-6},
        {"qt(0.95, 7, ncp=0.5)",
         [] {
             return F(C("stTq"), {N(0.95), N(7), N(0.5)});
         },
         2.5504049859630271, 1e-5},
        {"pf(2, 3, 1): df2 = 1",
         [] {
             // A plain number as the second argument is the numerator's degrees of freedom, and
             // the denominator's are then taken as 1.
             return F(C("Fdst"), {N(2), N(3), N(0)});
         },
         0.530477770932957, 1e-8},
        {"pf(2, 3, 5)",
         [] {
             // Both degrees of freedom travel in one argument, as a division node: 3 / 5 stands
             // for 3 and 5. If the quotient were folded to 0.6 before the function saw it, the
             // pair would be lost and the expected value could not come out.
             return F(C("Fdst"), {N(2), exprMakeDiv(N(3), N(5)), N(0)});
         },
         0.76737608199992136, 1e-8},
        {"pf(2, 3, 5, ncp=1)",
         [] {
             return F(C("Fdst"), {N(2), exprMakeDiv(N(3), N(5)), N(1)});
         },
         0.67536872057155384, 1e-6},
        {"qf(0.9, 3, 5)",
         [] {
             return F(C("Fqua"), {N(0.9), exprMakeDiv(N(3), N(5)), N(0)});
         },
         3.6194774125395912, 1e-6},
        {"pgamma(2.5, 3)",
         [] {
             // The value comes first and the shape second; the density and the quantile below take
             // them in the same order.
             return F(C("igam"), {N(2.5), N(3)});
         },
         0.45618688411667041, 1e-9},
        {"dgamma(2.5, 3)",
         [] {
             return F(C("gmdn"), {N(2.5), N(3)});
         },
         0.25651562069968376, 1e-9},
        {"qgamma(0.7, 3)",
         [] {
             return F(C("gamq"), {N(0.7), N(3)});
         },
         3.6155676658659903, 1e-6},
        {"pbeta(0.3, 2, 5)",
         [] {
             // The value and then the two shape parameters. Swapping 2 and 5 would give another
             // probability, so the case also pins their order.
             return F(C("betd"), {N(0.3), N(2), N(5)});
         },
         0.57982500000000015, 1e-9},
        {"dbeta(0.3, 2, 5)",
         [] {
             return F(C("btdn"), {N(0.3), N(2), N(5)});
         },
         2.1608999999999998, 1e-9},
        {"qbeta(0.6, 2, 5)",
         [] {
             return F(C("betq"), {N(0.6), N(2), N(5)});
         },
         0.30944442754531443, 1e-6},
        {"qbeta(1, 2, 5)",
         [] {
             // Probability 1 is the upper end of the beta's bounded range, so the quantile is 1
             // and not missing.
             return F(C("betq"), {N(1), N(2), N(5)});
         },
         1, 1e-9},
        {"pbeta(1.5) missing",
         [] {
             // Above the range is missing as well, where R's pbeta would return 1.
             return F(C("betd"), {N(1.5), N(2), N(5)});
         },
         NAN, 0},
        {"gamma(4.5)", [] { return F(C("gam "), {N(4.5)}); }, 11.63172839656745, 1e-12},
        {"gamma(-2) pole", [] { return F(C("gam "), {N(-2)}); }, NAN, 0},
        {"lgamma(10.3)", [] { return F(C("lgam"), {N(10.3)}); }, 13.482036786138359, 1e-12},
        {"lgamma(0) missing", [] { return F(C("lgam"), {N(0)}); }, NAN, 0},
        {"lgamma(-1) missing", [] { return F(C("lgam"), {N(-1)}); }, NAN, 0},
    };
    checkTable(cases, sizeof cases / sizeof cases[0]);
}

// The draws read and write one global seed, so the order of the statements in this test matters:
// each part sets the seed it needs before it draws.
TEST(Probability, RandomDrawsShareOneSeed) {
    *exprSeedAddr() = 1;
    // From seed 1 the generator moves to 397204094 and returns that state over 2147483647, which
    // is 2^31 - 1. The next line checks that the new state was written back to the shared seed.
    EXPECT_DOUBLE_EQ(num(exprMakeRandomUniform()), 397204094.0 / 2147483647.0);
    EXPECT_EQ(*exprSeedAddr(), 397204094);
    *exprSeedAddr() = 0;
    // Seed 0 gives a draw of exactly 0, as a multiplicative generator does when its state is zero.
    // The seed is set to a nonzero value before the draws that follow.
    EXPECT_EQ(num(exprMakeRandomUniform()), 0.0);
    *exprSeedAddr() = 12345;
    // These rows ask only whether a draw is missing. Its value would depend on the seed and on the
    // draws made by the rows before it.
    struct {
        const char *what;
        ExprNodes (*make)();
        bool missing;
    } cases[] = {
        {"binomial n 0",
         [] {
             // A binomial with no trials is missing, not 0. So are a probability outside 0 to 1
             // and a missing probability, in the rows below.
             return F(C("?bin"), {N(0), N(0.5)});
         },
         true},
        {"binomial p 1.5",
         [] {
             return F(C("?bin"), {N(5), N(1.5)});
         },
         true},
        {"binomial p missing",
         [] {
             return F(C("?bin"), {N(5), Miss()});
         },
         true},
        {"binomial p 0",
         [] {
             // The ends 0 and 1 belong to the allowed range of the probability; their exact
             // results are checked after the loop.
             return F(C("?bin"), {N(5), N(0)});
         },
         false},
        {"binomial p 1",
         [] {
             return F(C("?bin"), {N(5), N(1)});
         },
         false},
        {"gamma", [] { return F(C("?gam"), {N(2.5)}); }, false},
        {"poisson", [] { return F(C("?poi"), {N(3)}); }, false},
        {"triangular 2", [] { return F(C("?tri"), {N(2)}); }, true},
        {"geometric", [] { return F(C("?geo"), {N(0.3)}); }, false},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(isMissing(num(c.make())), c.missing);
    }
    // With probability 1 all five trials succeed and with probability 0 none does, so these two
    // values hold whatever the seed is.
    EXPECT_EQ(num(F(C("?bin"), {N(5), N(1)})), 5);
    EXPECT_EQ(num(F(C("?bin"), {N(5), N(0)})), 0);
    // The seed assigned in an assignment block makes the draws repeat.
    auto draw = [] { return num(F(kCodeAssign, {exprMakeSeed(), N(777), exprMakeRandomNormal()})); };
    // The block sets the seed to 777 and then yields its last argument, the normal draw. The
    // second call starts from a seed that the first has moved on, so equal values show that the
    // assignment took effect before the draw.
    double first = draw();
    EXPECT_EQ(draw(), first);
    EXPECT_FALSE(isMissing(first));
}

// Has no tolerance, since the results are truth values or one of the arguments and are compared
// exactly; NAN again marks a missing result.
struct CmpCase {
    const char *what;
    ExprNodes (*make)();
    double want;
};

// Missing sorts below the numbers, equals itself and counts as false in a condition. A Poison
// argument marks a place that evaluation must not reach: if it were reached, the status would be
// nonzero and the row would fail even where the value happened to be right.
TEST(Compare, MissingHasItsPlaceAndArgumentsNotNeededAreNotEvaluated) {
    static const CmpCase cases[] = {
        {"missing = missing", [] { return exprMakeEQ(Miss(), Miss()); }, 1},
        {"missing < 0", [] { return exprMakeLT(Miss(), N(0)); }, 1},
        {"0 > missing", [] { return exprMakeGT(N(0), Miss()); }, 1},
        {"missing != 3", [] { return exprMakeNE(Miss(), N(3)); }, 1},
        {"2 <= 2", [] { return exprMakeLE(N(2), N(2)); }, 1},
        {"3 >= 4", [] { return exprMakeGE(N(3), N(4)); }, 0},
        {"'b' > 'a'", [] { return exprMakeGT(S("b"), S("a")); }, 1},
        {"'' < 'a'", [] { return exprMakeLT(S(""), S("a")); }, 1},
        {"1 < 2 < 2, third never evaluated", [] { return exprMakeInLTLT(N(2), N(2), Poison()); }, 0},
        {"1 <= 2 <= 2", [] { return exprMakeInLELE(N(1), N(2), N(2)); }, 1},
        {"1 < 2 <= 2", [] { return exprMakeInLTLE(N(1), N(2), N(2)); }, 1},
        {"1 <= 2 < 2", [] { return exprMakeInLELT(N(1), N(2), N(2)); }, 0},
        {"And(0, x)", [] { return exprMakeAnd(N(0), Poison()); }, 0},
        {"Or(1, x)", [] { return exprMakeOr(N(1), Poison()); }, 1},
        {"And(missing, 1)", [] { return exprMakeAnd(Miss(), N(1)); }, 0},
        {"Or(0, 2)", [] { return exprMakeOr(N(0), N(2)); }, 1},
        {"Not(missing)", [] { return exprMakeNot(Miss()); }, 1},
        {"Not(3)", [] { return exprMakeNot(N(3)); }, 0},
        {"If(0, 1, missing, 2, 3)",
         [] {
             // Conditions and values alternate and a last unpaired argument is the value when none
             // holds. Here 0 and missing both count as false, so the result is the final 3.
             return F(kCodeIf, {N(0), N(1), Miss(), N(2), N(3)});
         },
         3},
        {"If(0, x, 1, 7, x)",
         [] {
             // The value behind the false first condition and the final value are both poison. The
             // second condition holds and gives 7, so neither may be evaluated.
             return F(kCodeIf, {N(0), Poison(), N(1), N(7), Poison()});
         },
         7},
        {"Match(2, 1, 10, 2, 20, 30)",
         [] {
             // The first argument is looked for among the pairs that follow: 1 does not match, 2
             // does and gives 20. The unpaired 30 is for no match.
             return F(kCodeMatch, {N(2), N(1), N(10), N(2), N(20), N(30)});
         },
         20},
        {"Match(missing, missing, 5, 6)",
         [] {
             // Missing matches missing, in line with the comparison in the first row of this
             // table.
             return F(kCodeMatch, {Miss(), Miss(), N(5), N(6)});
         },
         5},
        {"Match(9, 1, 10, 30)",
         [] {
             return F(kCodeMatch, {N(9), N(1), N(10), N(30)});
         },
         30},
        {"Choose(0, a, b, c)",
         [] {
             // Choices are counted from 1, and an index outside them picks the last: both 0 here
             // and 7 in the next case give 3.
             return F(kCodeChoose, {N(0), N(1), N(2), N(3)});
         },
         3},
        {"Choose(7, a, b, c)",
         [] {
             return F(kCodeChoose, {N(7), N(1), N(2), N(3)});
         },
         3},
        {"Choose(2, a, b, c)",
         [] {
             // Only the chosen argument is evaluated, so the poison in third place does no harm
             // when the second is picked.
             return F(kCodeChoose, {N(2), N(1), N(2), Poison()});
         },
         2},
        {"Max(missing, missing)",
         [] {
             // With no number left to compare the result is missing.
             return F(C("max "), {Miss(), Miss()});
         },
         NAN},
        {"Max(3, missing, 5)",
         [] {
             // Missing arguments are skipped, so this is the larger of 3 and 5.
             return F(C("max "), {N(3), Miss(), N(5)});
         },
         5},
        {"Min(3, missing, 5)",
         [] {
             // Missing is skipped here as well, although a comparison puts it below the numbers;
             // treating it as the least value would make this case missing instead of 3.
             return F(C("min "), {N(3), Miss(), N(5)});
         },
         3},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        Result r = eval(c.make(), exprTypeNumeric);
        // The status is checked beside the value because it is what reveals an evaluated Poison.
        EXPECT_EQ(r.status, 0);
        if (std::isnan(c.want)) EXPECT_TRUE(isMissing(r.d));
        else EXPECT_EQ(r.d, c.want);
    }
    // The poison itself fails: the cases above never reached it.
    EXPECT_EQ(eval(exprMakeAnd(N(1), Poison()), exprTypeNumeric).status, -50);
    // Min works on texts too and gives a text. The empty string takes part as the least one and is
    // not skipped as a missing number is.
    Result m = eval(F(C("min "), {S("b"), S(""), S("a")}), exprTypeCharacter);
    EXPECT_EQ(m.type, exprTypeCharacter);
    EXPECT_EQ(m.text, "");
}

// Like the numeric row, but the expected value is a C string compared with the whole text, length
// included.
struct TextCase {
    const char *what;
    ExprNodes (*make)();
    const char *want;
};

// Character positions count from 1. Substring limits itself to what exists: from 0 for 99
// characters gives all of "abcdef", and a start past the end gives an empty text with no failure.
// Trim removes trailing blanks and keeps the leading ones.
TEST(Text, FunctionsOnTheirOwnExamples) {
    static const TextCase cases[] = {
        {"concat", [] { return exprMakeConcat(S("ab"), S("cd")); }, "abcd"},
        {"concat empty", [] { return exprMakeConcat(S(""), S("cd")); }, "cd"},
        {"substr 3 2", [] { return exprMakeSubs(S("abcdef"), N(3), N(2)); }, "cd"},
        {"substr 0 99", [] { return exprMakeSubs(S("abcdef"), N(0), N(99)); }, "abcdef"},
        {"substr 9", [] { return exprMakeSubs(S("abcdef"), N(9), N(2)); }, ""},
        {"word 2",
         [] {
             // Runs of delimiters count as one and leading ones are passed over: the words are
             // alpha, beta and gamma, and the second is beta.
             return F(C("word"), {N(2), S("  alpha  beta gamma"), S(" ")});
         },
         "beta"},
        {"word 0",
         [] {
             return F(C("word"), {N(0), S("alpha beta"), S(" ")});
         },
         ""},
        {"word no delimiters",
         [] {
             // With no delimiters given the result is empty; the text is not taken as one single
             // word.
             return F(C("word"), {N(1), S("alpha beta"), S("")});
         },
         ""},
        {"item 2",
         [] {
             // Unlike words, items end at each single delimiter: "a,,b" holds "a", an empty item
             // and "b". So item 2 is empty and item 3 is "b".
             return F(C("item"), {N(2), S("a,,b"), S(",")});
         },
         ""},
        {"item 3",
         [] {
             return F(C("item"), {N(3), S("a,,b"), S(",")});
         },
         "b"},
        {"item 0",
         [] {
             // Item 0 gives the whole text, whereas word 0 above gives an empty one.
             return F(C("item"), {N(0), S("a,,b"), S(",")});
         },
         "a,,b"},
        {"item 9",
         [] {
             return F(C("item"), {N(9), S("a,,b"), S(",")});
         },
         ""},
        {"lower", [] { return F(C("abcd"), {S("AbC")}); }, "abc"},
        {"upper", [] { return F(C("ABCD"), {S("AbC")}); }, "ABC"},
        {"trim keeps leading", [] { return F(C("trim"), {S("  ab  ")}); }, "  ab"},
        {"char", [] { return F(C("char"), {N(2.5)}); }, "2.5"},
        {"munger extract", [] { return exprMakeMung(S("abcdef"), N(2), N(3), Miss()); }, "bcd"},
        {"munger replace", [] { return exprMakeMung(S("banana"), N(1), S("an"), S("AN")); }, "bANana"},
        {"munger replace count", [] { return exprMakeMung(S("abcdef"), N(2), N(2), S("XY")); }, "aXYdef"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Asking for a character result matters for munger, whose result depends on its arguments:
        // with a length and no replacement it extracts text, but with a search text and no
        // replacement it gives a position, tested in the numeric table below.
        Result r = eval(c.make(), exprTypeCharacter);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.text, c.want);
    }
    static const NumCase numbers[] = {
        {"contains na in banana",
         [] {
             // The result is the position of the first match, counted from 1: "na" begins at the
             // third letter of "banana" and again at the fifth.
             return F(C("cont"), {S("banana"), S("na")});
         },
         3, 0},
        {"contains absent",
         [] {
             // Not found is 0, a number, which no real match can give because positions start at
             // 1.
             return F(C("cont"), {S("banana"), S("x")});
         },
         0, 0},
        {"contains empty",
         [] {
             // Searching for an empty text is missing, and so can be told from a search that found
             // nothing.
             return F(C("cont"), {S("banana"), S("")});
         },
         NAN, 0},
        {"length", [] { return F(C("leng"), {S("abc")}); }, 3, 0},
        {"length empty", [] { return F(C("leng"), {S("")}); }, 0, 0},
        {"num", [] { return F(C("num "), {S("12.5")}); }, 12.5, 0},
        {"num of text", [] { return F(C("num "), {S("abc")}); }, NAN, 0},
        {"num empty", [] { return F(C("num "), {S("")}); }, NAN, 0},
        {"munger search", [] { return exprMakeMung(S("banana"), N(1), S("na"), Miss()); }, 3, 0},
        {"munger search absent", [] { return exprMakeMung(S("banana"), N(1), S("x"), Miss()); }, 0, 0},
    };
    checkTable(numbers, sizeof numbers / sizeof numbers[0]);
}

// A date is a count of seconds, so whole days are multiplied by 86400. The durations at the end
// turn their unit into seconds as well: 2 minutes are 120, and a year is 365.25 days, or 31557600
// seconds.
TEST(Dates, PartsAndDurations) {
    // Days from 1 January 1904: (date(1999,12,31) - date(1904,1,1)).days = 35063 (Python).
    // Arguments are day, month, year, the order stored formulas keep.
    static const NumCase cases[] = {
        {"Date DMY(31, 12, 99)",
         [] {
             // Year 99 is read as 1999, while a later case reads year 5 as 2005, so short years do
             // not all fall in the same century.
             return F(C("date"), {N(31), N(12), N(99)});
         },
         35063.0 * 86400, 0},
        {"Date DMY(0, 3, 2000) is 29 Feb",
         [] {
             // Day 0 is the day before the first of the month. As 2000 is a leap year, the day
             // before 1 March is the 29th.
             return F(C("day "), {F(C("date"), {N(0), N(3), N(2000)})});
         },
         29, 0},
        {"Date DMY(1, 1, 5) lies in 2005",
         [] {
             return F(C("year"), {F(C("date"), {N(1), N(1), N(5)})});
         },
         2005, 0},
        {"Date with missing",
         [] {
             // One missing part makes the whole date missing.
             return F(C("date"), {N(1), Miss(), N(2000)});
         },
         NAN, 0},
        {"Month",
         [] {
             return F(C("mon "), {F(C("date"), {N(14), N(7), N(1990)})});
         },
         7, 0},
        {"Day of week of 1 Jan 1904 (a Friday)", [] { return F(C("dow "), {N(0)}); }, 6, 0},
        {"Day of year of 1 Mar 2001",
         [] {
             // Counted from 1: 31 days of January, 28 of February in the common year 2001, and 1
             // more make 60.
             return F(C("doy "), {F(C("date"), {N(1), N(3), N(2001)})});
         },
         60, 0},
        {"Date DMY(2, 11, 2000) is in November",
         [] {
             // Day 2 and month 11 would each be valid in the other's place, so a swapped order
             // would still give a date, 11 February. This case and the next two check the parts
             // one by one to catch that.
             return F(C("mon "), {F(C("date"), {N(2), N(11), N(2000)})});
         },
         11, 0},
        {"Date DMY(2, 11, 2000) is the 2nd",
         [] {
             return F(C("day "), {F(C("date"), {N(2), N(11), N(2000)})});
         },
         2, 0},
        {"Date DMY(2, 11, 2000) lies in 2000",
         [] {
             return F(C("year"), {F(C("date"), {N(2), N(11), N(2000)})});
         },
         2000, 0},
        {"Year of missing", [] { return F(C("year"), {Miss()}); }, NAN, 0},
        {"In minutes", [] { return F(C("amin"), {N(2)}); }, 120, 0},
        {"In years", [] { return F(C("ayea"), {N(1)}); }, 31557600, 0},
    };
    checkTable(cases, sizeof cases / sizeof cases[0]);
}

// A row state packs its parts into 16 bits: selected is 0x0001, excluded 0x0002, the marker number
// starts at bit 4 and the color at bit 8. Thus 0x0530 reads back as color 5 and marker 3. A
// missing argument gives state 0 in the cases that try it.
TEST(RowStates, BuiltAndRead) {
    struct {
        const char *what;
        ExprNodes (*make)();
        uint16_t want;
    } states[] = {
        {"Hue(13) = Hue(1)", [] { return F(C("hue "), {N(13)}); }, 0x0600},
        {"Hue(missing)", [] { return F(C("hue "), {Miss()}); }, 0},
        {"Shade(5) = Shade(2)", [] { return F(C("shad"), {N(5)}); }, 0x4000},
        {"Shade(-9)", [] { return F(C("shad"), {N(-9)}); }, 0x3000},
        {"Color(5)", [] { return exprMakeColorState(N(5)); }, 0x0500},
        {"Marker(3)", [] { return exprMakeMarkerState(N(3)); }, 0x0030},
        {"Excluded(missing)", [] { return exprMakeExcludedState(Miss()); }, 0},
        {"Combine(Selected(1), Excluded(1))",
         [] {
             // The flags of both states are merged: 0x0001 and 0x0002 give 0x0003. The code is
             // written in hexadecimal because its first two bytes lie outside ASCII.
             return exprMakeOver(0xC7C82020, exprNodesJoin(exprMakeSelectedState(N(1)), exprMakeExcludedState(N(1))));
         },
         0x0003},
    };
    // Row states have no missing value to allow for, so a plain equality is enough.
    for (auto &c : states) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(eval(c.make(), exprTypeRowState).state, c.want);
    }
    // The readers go the other way, from a stored state to a number, so they belong in a numeric
    // table. The last two use the same state, 0x0002, to show that the excluded flag is not read
    // as selected.
    static const NumCase reads[] = {
        {"Color Of 0x0530", [] { return exprMakeColorOf(exprMakeRowStateLiteral(0x0530)); }, 5, 0},
        {"Marker Of 0x0530", [] { return exprMakeMarkerOf(exprMakeRowStateLiteral(0x0530)); }, 3, 0},
        {"Excluded Of 0x0002", [] { return exprMakeExcludedOf(exprMakeRowStateLiteral(0x0002)); }, 1, 0},
        {"Selected Of 0x0002", [] { return exprMakeSelectedOf(exprMakeRowStateLiteral(0x0002)); }, 0, 0},
    };
    checkTable(reads, sizeof reads / sizeof reads[0]);
}

// Nodes are numbered with a parent before its arguments: 0 is the product, 1 the sum, 2 and 3 its
// literals, and 4 the row number.
TEST(Driver, LiteralSubtreesBecomeConstant) {
    ExprNodes n = exprMakeMul(exprMakeAdd(N(2), N(3)), exprMakeRowNumber());
    exprTypeCheckNodes(n, exprTypeNumeric);
    // Fatal checks, because the flags and values read below mean nothing unless preparation and
    // evaluation both succeeded.
    ASSERT_EQ(exprPrepareAll(exprNodeAt(n, 0)), 0);
    ASSERT_EQ(exprEvalAtRow(exprNodeAt(n, 0), 0), 0);
    EXPECT_TRUE(exprNodeAt(n, 1)->flags & exprNodeConstant);  // 2 + 3
    // One argument that is not constant is enough to keep the product from being constant, though
    // its other side is.
    EXPECT_FALSE(exprNodeAt(n, 0)->flags & exprNodeConstant);
    EXPECT_FALSE(exprNodeAt(n, 4)->flags & exprNodeConstant);  // the row number is a leaf
    // A constant node's value stands: the sum is not computed again.
    exprNodeAt(n, 1)->value.d = 100;
    ASSERT_EQ(exprEvalAtRow(exprNodeAt(n, 0), 0), 0);
    EXPECT_TRUE(isMissing(exprNodeAt(n, 0)->value.d));  // no record: the row number is missing
    exprNodesDispose(n);
}
}  // namespace

}  // namespace evaltest

namespace walk {

// A second definition is needed, since the helpers above sit in an unnamed namespace inside
// evaltest and cannot be seen from here without qualification.
constexpr uint32_t C(const char (&c)[5]) { return frmCode(c); }
bool isMissing(double d) { return numIsMissing(d); }

// The value of one formula in a formula record over a table of three rows
// whose column x holds 7, 8, 9; the record has parameter 0 (4.5) and local
// variable 0. Evaluated at row 0 with the random seed at 1.
struct Value {
    uint32_t type;
    double d;
    std::string text;
    uint16_t state;
    // Set when some node of the formula has the code under test. It keeps a row from passing on
    // the right value without using the function that it is listed for.
    bool hasCode;
};

// Builds the table, the record and the formula anew for each case and tears them down afterwards,
// so no case sees another's variables or values. Unlike eval, it gives the formula a table, so
// that column references, the row number and the row count have something to read.
Value evalInTable(uint32_t code, ExprNodes (*make)(SmdVar *x)) {
    Value out = {};
    SmdTable *t = fxTable(3, {"x"});
    SmdVar *x = smdGetVar(t, 0);
    // Rows are numbered from 0 here but from 1 inside formulas: the value 9 stored at r = 2 is
    // what a column reference with subscript 3 returns.
    for (int32_t r = 0; r < 3; r++) {
        double d = 7 + r;
        smdVarSetValue(t, x, r, &d);
    }
    ExprRecord *rec = exprNew(t, nullptr);
    double parm = 4.5;
    EXPECT_EQ(exprParmAdd(rec, kCodeParm, PSTR("b0")), 0);
    // The value is passed by address with its size, the 8 bytes of a double.
    EXPECT_EQ(exprParmSetValue(rec, kCodeParm, 0, 1, &parm, 8), noErr);
    // The variable gets no value, which is why the case that reads it before any assignment
    // expects missing.
    EXPECT_EQ(exprParmAdd(rec, kCodeVar, PSTR("t1")), 0);
    // The formula is made after the parameter and the variable exist, so that references to number
    // 0 of either have a target in the record.
    ExprNodes n = make(x);
    EXPECT_NE(n, nullptr);
    if (!n) return out;
    // From here on the nodes belong with the record: the root is later reached through rec->nodes,
    // and no separate dispose call is made for them as in eval.
    fxAttachUnchecked(rec, n);
    // Searches all nodes and not just the root, because in some cases the function tested lies
    // deeper, such as the index inside a sum or the missing value inside an addition.
    for (int32_t i = 0; i < exprNodesCount(n); i++) out.hasCode |= exprNodeAt(n, i)->descriptor->code == code;
    EXPECT_EQ(exprTypeCheckNodes(n, exprTypeAny), nullptr);
    *exprSeedAddr() = 1;
    // The seed was just set to 1 for this formula, so a random case gives the same draw wherever
    // it stands in the run.
    ExprNode *root = exprNodeAt(n, 0);
    int32_t status = exprPrepareAll(root);
    if (!status) status = exprEvalAtRow(exprNodeAt(rec->nodes, 0), 0);
    EXPECT_EQ(status, 0);
    root = exprNodeAt(rec->nodes, 0);
    out.type = root->resultType;
    out.d = root->value.d;
    out.state = root->value.state;
    // The text has to be copied while the handle still exists, before the finishing and disposal
    // that follow.
    if (out.type == exprTypeCharacter && root->value.text)
        out.text.assign(*root->value.text, (size_t)GetHandleSize(root->value.text));
    // Taken down in the reverse order of building: the evaluation first, then the record, and last
    // the table that the record was made over.
    exprFinishAll(root);
    exprDispose(rec);
    smdDispose(t);
    return out;
}

// The kind of a case is told by its fields, tried in this order: a non-null text, then a state of
// 0 or more, then the number. State 0 is a real expected value, for the row's own state, so -1 has
// to be the mark for none. Text and state rows carry a want of 0 that is not compared.
struct Case {
    uint32_t code;  // the function the case gives a value of
    ExprNodes (*make)(SmdVar *x);
    double want;  // numbers: NaN is missing
    const char *text;  // texts; rows with a text compare it
    int32_t state;  // row states: -1 when not one
    double tol;  // relative
};

// These three do the same as N, S and F in the other namespace, under names of their own.
ExprNodes Nx(double d) { return exprMakeNumber(d); }
ExprNodes Sx(const char *s) { return exprMakeString(FxPStr(s)); }
ExprNodes Fx(uint32_t code, std::initializer_list<ExprNodes> args) {
    ExprNodes forest = nullptr;
    for (ExprNodes a : args) forest = forest ? exprNodesJoin(forest, a) : a;
    return exprMakeOver(code, forest);
}
ExprNodes of4() { return Fx(C("of  "), {Nx(1), Nx(2), Nx(3), Nx(4)}); }
constexpr double kDec31_1999 = 3029443200;  // (date(1999,12,31) - date(1904,1,1)).days * 86400, Python
// The usual relative tolerance for functions whose last digits may differ between math libraries;
// results that must come out exact use 0 instead.
constexpr double T = 1e-14;

// References: Python 3 math (m), R 4.2 (R), the calendar through Python's
// datetime (cal), the seed-1 draws of the generator's recurrence and each
// method as the numeric library documents it, worked in Python (py), or
// the function's own definition worked by hand (def).
const Case kCases[] = {
    {C("flor"), [](SmdVar *) { return exprMakeFloor(Nx(-2.5)); }, -3, nullptr, -1, 0},
    {C("ceil"), [](SmdVar *) { return exprMakeCeil(Nx(2.1)); }, 3, nullptr, -1, 0},
    {0x7C78207C, [](SmdVar *) { return exprMakeAbs(Nx(-3)); }, 3, nullptr, -1, 0},
    {C("rnd "), [](SmdVar *) { return Fx(C("rnd "), {Nx(2.345), Nx(2)}); }, 2.35, nullptr, -1, T},  // def
    {C("()  "), [](SmdVar *) { return exprMakeParens(Nx(4)); }, 4, nullptr, -1, 0},
    {C("sin "), [](SmdVar *) { return exprMakeSin(Nx(1)); }, 0.8414709848078965, nullptr, -1, T},  // m
    {C("cos "), [](SmdVar *) { return exprMakeCos(Nx(1)); }, 0.5403023058681398, nullptr, -1, T},
    {C("tan "), [](SmdVar *) { return exprMakeTan(Nx(1)); }, 1.5574077246549023, nullptr, -1, T},
    {C("asin"), [](SmdVar *) { return exprMakeAsin(Nx(0.5)); }, 0.5235987755982989, nullptr, -1, T},
    {C("acos"), [](SmdVar *) { return exprMakeAcos(Nx(0.5)); }, 1.0471975511965979, nullptr, -1, T},
    {C("atan"), [](SmdVar *) { return exprMakeAtan(Nx(1)); }, 0.7853981633974483, nullptr, -1, T},
    {C("sinh"), [](SmdVar *) { return exprMakeSinh(Nx(1)); }, 1.1752011936438014, nullptr, -1, T},
    {C("cosh"), [](SmdVar *) { return exprMakeCosh(Nx(1)); }, 1.5430806348152437, nullptr, -1, T},
    {C("tanh"), [](SmdVar *) { return exprMakeTanh(Nx(1)); }, 0.7615941559557649, nullptr, -1, T},
    {C("asnh"), [](SmdVar *) { return exprMakeAsinh(Nx(1)); }, 0.881373587019543, nullptr, -1, T},
    {C("acsh"), [](SmdVar *) { return exprMakeAcosh(Nx(2)); }, 1.3169578969248166, nullptr, -1, T},
    {C("atnh"), [](SmdVar *) { return exprMakeAtanh(Nx(0.5)); }, 0.5493061443340548, nullptr, -1, T},
    {C("ln  "), [](SmdVar *) { return exprMakeLn(Nx(2)); }, 0.6931471805599453, nullptr, -1, T},
    {C("ln0 "), [](SmdVar *) { return Fx(C("ln0 "), {Nx(0)}); }, -1.7976931348623155e308, nullptr, -1, 0},  // def
    {C("log "), [](SmdVar *) { return exprMakeLog(Nx(8), Nx(2)); }, 3, nullptr, -1, T},
    {kCodeNegate, [](SmdVar *) { return exprMakeNeg(Nx(4)); }, -4, nullptr, -1, 0},
    {C("of  "), [](SmdVar *) { return Fx(C("of  "), {Nx(5), Nx(6)}); }, 5, nullptr, -1, 0},  // its first item
    {C("mean"), [](SmdVar *) { return exprMakeMean(of4()); }, 2.5, nullptr, -1, 0},
    {C("%   "), [](SmdVar *) { return exprMakeQuantile(of4(), Nx(0.25)); }, 1.75, nullptr, -1, T},
    // statistics.stdev([1, 2, 3, 4]) (Python)
    {C("std "), [](SmdVar *) { return exprMakeStd(of4()); }, 1.2909944487358056, nullptr, -1, T},
    {C("N   "), [](SmdVar *x) { return exprMakeCount(exprMakeColumnRef(x)); }, 3, nullptr, -1, 0},
    {kCodeSum, [](SmdVar *) { return exprMakeSum(exprMakeIndexLetter(' '), Nx(1), Nx(4)); }, 10, nullptr, -1, 0},
    {kCodeProduct, [](SmdVar *) { return exprMakeProduct(exprMakeIndexLetter(' '), Nx(1), Nx(4)); }, 24, nullptr, -1, 0},
    {kCodeIndex, [](SmdVar *) { return exprMakeSum(exprMakeMul(exprMakeIndexLetter(' '), exprMakeIndexLetter(' ')), Nx(1), Nx(3)); }, 14, nullptr, -1, 0},
    {C("+   "), [](SmdVar *) { return exprMakeAdd(Nx(2), Nx(3)); }, 5, nullptr, -1, 0},
    {C("-   "), [](SmdVar *) { return exprMakeSub(Nx(2), Nx(3)); }, -1, nullptr, -1, 0},
    {C("*   "), [](SmdVar *) { return exprMakeMul(Nx(2), Nx(3)); }, 6, nullptr, -1, 0},
    {C("mod "), [](SmdVar *) { return exprMakeMod(Nx(7), Nx(3)); }, 1, nullptr, -1, 0},
    {C("/   "), [](SmdVar *) { return exprMakeDiv(Nx(3), Nx(4)); }, 0.75, nullptr, -1, 0},
    // t1 = 6, then 2 t1
    {kCodeAssign, [](SmdVar *) { return Fx(kCodeAssign, {exprMakeVarRef(0), Nx(6), exprMakeMul(Nx(2), exprMakeVarRef(0))}); }, 12, nullptr, -1, 0},
    {C("mung"), [](SmdVar *) { return exprMakeMung(Sx("abcdef"), Nx(2), Nx(2), Sx("XY")); }, 0, "aXYdef", -1, 0},
    {C("subs"), [](SmdVar *) { return exprMakeSubs(Sx("abcdef"), Nx(3), Nx(2)); }, 0, "cd", -1, 0},
    {C("leng"), [](SmdVar *) { return exprMakeLength(Sx("abcd")); }, 4, nullptr, -1, 0},
    {C("abcd"), [](SmdVar *) { return Fx(C("abcd"), {Sx("AbC")}); }, 0, "abc", -1, 0},
    {C("ABCD"), [](SmdVar *) { return Fx(C("ABCD"), {Sx("AbC")}); }, 0, "ABC", -1, 0},
    {C("trim"), [](SmdVar *) { return exprMakeTrim(Sx(" ab  ")); }, 0, " ab", -1, 0},
    {C("num "), [](SmdVar *) { return exprMakeNum(Sx("12.5")); }, 12.5, nullptr, -1, 0},
    {C("char"), [](SmdVar *) { return Fx(C("char"), {Nx(2.5)}); }, 0, "2.5", -1, 0},
    {C("||  "), [](SmdVar *) { return exprMakeConcat(Sx("ab"), Sx("cd")); }, 0, "abcd", -1, 0},
    {C("word"), [](SmdVar *) { return Fx(C("word"), {Nx(2), Sx("  alpha  beta gamma"), Sx(" ")}); }, 0, "beta", -1, 0},
    {C("item"), [](SmdVar *) { return Fx(C("item"), {Nx(3), Sx("a,,b"), Sx(",")}); }, 0, "b", -1, 0},
    {C("cont"), [](SmdVar *) { return Fx(C("cont"), {Sx("banana"), Sx("na")}); }, 3, nullptr, -1, 0},
    {kCodeIf, [](SmdVar *) { return Fx(kCodeIf, {Nx(0), Nx(1), Nx(2)}); }, 2, nullptr, -1, 0},
    {kCodeMatch, [](SmdVar *) { return Fx(kCodeMatch, {Nx(2), Nx(1), Nx(10), Nx(2), Nx(20), Nx(30)}); }, 20, nullptr, -1, 0},
    {kCodeChoose, [](SmdVar *) { return Fx(kCodeChoose, {Nx(2), Nx(10), Nx(20), Nx(30)}); }, 20, nullptr, -1, 0},
    {0xB2202020, [](SmdVar *) { return exprMakeLE(Nx(2), Nx(2)); }, 1, nullptr, -1, 0},
    {C("<   "), [](SmdVar *) { return exprMakeLT(Nx(2), Nx(2)); }, 0, nullptr, -1, 0},
    {C("=   "), [](SmdVar *) { return exprMakeEQ(Nx(2), Nx(2)); }, 1, nullptr, -1, 0},
    {0xAD202020, [](SmdVar *) { return exprMakeNE(Nx(2), Nx(3)); }, 1, nullptr, -1, 0},
    {C(">   "), [](SmdVar *) { return exprMakeGT(Nx(2), Nx(3)); }, 0, nullptr, -1, 0},
    {0xB3202020, [](SmdVar *) { return exprMakeGE(Nx(3), Nx(2)); }, 1, nullptr, -1, 0},
    {C("not "), [](SmdVar *) { return exprMakeNot(Nx(0)); }, 1, nullptr, -1, 0},
    {C("and "), [](SmdVar *) { return exprMakeAnd(Nx(1), Nx(0)); }, 0, nullptr, -1, 0},
    {C("or  "), [](SmdVar *) { return exprMakeOr(Nx(0), Nx(1)); }, 1, nullptr, -1, 0},
    {0xB278B220, [](SmdVar *) { return exprMakeInLELE(Nx(1), Nx(2), Nx(2)); }, 1, nullptr, -1, 0},
    {0xB2783C20, [](SmdVar *) { return exprMakeInLELT(Nx(1), Nx(2), Nx(2)); }, 0, nullptr, -1, 0},
    {0x3C78B220, [](SmdVar *) { return exprMakeInLTLE(Nx(1), Nx(2), Nx(2)); }, 1, nullptr, -1, 0},
    {C("<x< "), [](SmdVar *) { return exprMakeInLTLT(Nx(1), Nx(2), Nx(2)); }, 0, nullptr, -1, 0},
    {C("^   "), [](SmdVar *) { return exprMakePow(Nx(2), Nx(10)); }, 1024, nullptr, -1, 0},
    {0xC3202020, [](SmdVar *) { return exprMakeRoot(Nx(27), Nx(3)); }, 3, nullptr, -1, T},
    {kCodeMissing, [](SmdVar *) { return exprMakeAdd(exprMakeMissing(), Nx(1)); }, NAN, nullptr, -1, 0},
    {kCodeColumn, [](SmdVar *x) { return exprMakeColumnRefWith(x, Nx(3)); }, 9, nullptr, -1, 0},
    {kCodeNumber, [](SmdVar *) { return Nx(2.5); }, 2.5, nullptr, -1, 0},
    {kCodeText, [](SmdVar *) { return Sx("abc"); }, 0, "abc", -1, 0},
    {C("i   "), [](SmdVar *) { return exprMakeRowNumber(); }, 1, nullptr, -1, 0},
    {C("n   "), [](SmdVar *) { return exprMakeRowCount(); }, 3, nullptr, -1, 0},
    {kCodePi, [](SmdVar *) { return exprMakePi(); }, 3.141592653589793, nullptr, -1, 0},
    {kCodeE, [](SmdVar *) { return exprMakeE(); }, 2.718281828459045, nullptr, -1, 0},
    {kCodeDelta, [](SmdVar *) { return exprMakeDeltaStep(); }, 1e-6, nullptr, -1, 0},
    // The seed-1 draws (py): u = 397204094 / 2147483647 and the next ones.
    {C("seed"), [](SmdVar *) { return exprMakeSeed(); }, 1, nullptr, -1, 0},
    {C("?uni"), [](SmdVar *) { return exprMakeRandomUniform(); }, 0.18496256982207418, nullptr, -1, T},
    {C("?exp"), [](SmdVar *) { return exprMakeRandomExponential(); }, 1.6876017996604196, nullptr, -1, T},
    {C("?nor"), [](SmdVar *) { return exprMakeRandomNormal(); }, 1.8048229506419473, nullptr, -1, T},
    {C("?cau"), [](SmdVar *) { return exprMakeRandomCauchy(); }, 0.4163554858924688, nullptr, -1, T},
    {C("?bin"), [](SmdVar *) { return Fx(C("?bin"), {Nx(5), Nx(0.5)}); }, 1, nullptr, -1, 0},
    {C("?gam"), [](SmdVar *) { return Fx(C("?gam"), {Nx(2.5)}); }, 2.0404943808014457, nullptr, -1, T},
    {C("?poi"), [](SmdVar *) { return Fx(C("?poi"), {Nx(3)}); }, 1, nullptr, -1, 0},
    {0x3FD0626E, [](SmdVar *) { return Fx(0x3FD0626E, {Nx(3), Nx(0.5)}); }, 4, nullptr, -1, 0},
    {C("?tri"), [](SmdVar *) { return Fx(C("?tri"), {Nx(0.3)}); }, 0.23556054624368286, nullptr, -1, T},
    {C("?geo"), [](SmdVar *) { return Fx(C("?geo"), {Nx(0.2)}); }, 8, nullptr, -1, 0},
    // Shuffling 1 2 3 from the top with the seed-1 draws gives 3 2 1 (py).
    {C("?shf"), [](SmdVar *) { return exprMakeRandomShuffle(); }, 3, nullptr, -1, 0},
    {kCodeRow, [](SmdVar *) { return exprMakeRowStateRef(nullptr); }, 0, nullptr, 0, 0},
    {kCodeRowState, [](SmdVar *) { return exprMakeRowStateLiteral(0x0530); }, 0, nullptr, 0x0530, 0},
    {0xC7C82020, [](SmdVar *) { return exprMakeCombineStates(exprNodesJoin(exprMakeSelectedState(Nx(1)), exprMakeExcludedState(Nx(1)))); }, 0, nullptr, 0x0003, 0},
    {C("hue "), [](SmdVar *) { return Fx(C("hue "), {Nx(13)}); }, 0, nullptr, 0x0600, 0},
    {C("shad"), [](SmdVar *) { return Fx(C("shad"), {Nx(5)}); }, 0, nullptr, 0x4000, 0},
    {C("colr"), [](SmdVar *) { return exprMakeColorState(Nx(5)); }, 0, nullptr, 0x0500, 0},
    {C("mark"), [](SmdVar *) { return exprMakeMarkerState(Nx(3)); }, 0, nullptr, 0x0030, 0},
    {C("excl"), [](SmdVar *) { return exprMakeExcludedState(Nx(1)); }, 0, nullptr, 0x0002, 0},
    {C("labl"), [](SmdVar *) { return exprMakeLabeledState(Nx(1)); }, 0, nullptr, 0x0008, 0},
    {C("hide"), [](SmdVar *) { return exprMakeHiddenState(Nx(1)); }, 0, nullptr, 0x0004, 0},
    {C("sel "), [](SmdVar *) { return exprMakeSelectedState(Nx(1)); }, 0, nullptr, 0x0001, 0},
    {C("clof"), [](SmdVar *) { return exprMakeColorOf(exprMakeRowStateLiteral(0x0530)); }, 5, nullptr, -1, 0},
    {C("mkof"), [](SmdVar *) { return exprMakeMarkerOf(exprMakeRowStateLiteral(0x0530)); }, 3, nullptr, -1, 0},
    {C("excd"), [](SmdVar *) { return exprMakeExcludedOf(exprMakeExcludedState(Nx(1))); }, 1, nullptr, -1, 0},
    {C("lbld"), [](SmdVar *) { return exprMakeLabeledOf(exprMakeSelectedState(Nx(1))); }, 0, nullptr, -1, 0},
    {C("hidn"), [](SmdVar *) { return exprMakeHiddenOf(exprMakeHiddenState(Nx(1))); }, 1, nullptr, -1, 0},
    {C("seld"), [](SmdVar *) { return exprMakeSelectedOf(exprMakeSelectedState(Nx(1))); }, 1, nullptr, -1, 0},
    {C("max "), [](SmdVar *) { return exprMakeMax(exprNodesJoin(exprNodesJoin(Nx(3), exprMakeMissing()), Nx(5))); }, 5, nullptr, -1, 0},
    {C("min "), [](SmdVar *) { return exprMakeMin(exprNodesJoin(exprNodesJoin(Nx(3), Nx(1)), Nx(2))); }, 1, nullptr, -1, 0},
    {kCodeParm, [](SmdVar *) { return exprMakeParmRef(0); }, 4.5, nullptr, -1, 0},
    {kCodeVar, [](SmdVar *) { return exprMakeVarRef(0); }, NAN, nullptr, -1, 0},  // read before any assignment
    // R: pnorm(1), dnorm(1), qnorm(0.975), pchisq(3, 2, ncp = 1), qchisq(0.5, 2, ncp = 1),
    // pt(1, 5, ncp = 0.5), qt(0.975, 5), pf(2, 3, 4, ncp = 1), qf(0.5, 3, 4), pgamma(2, 3),
    // dgamma(2, 3), qgamma(0.5, 3), pbeta(0.3, 2, 3), dbeta(0.3, 2, 3), qbeta(0.5, 2, 3),
    // gamma(4.5), lgamma(10)
    {C("nrmd"), [](SmdVar *) { return exprMakeNormalDist(Nx(1)); }, 0.84134474606854293, nullptr, -1, 1e-14},
    {C("nrdn"), [](SmdVar *) { return Fx(C("nrdn"), {Nx(1)}); }, 0.24197072451914337, nullptr, -1, 1e-14},
    {C("nrmq"), [](SmdVar *) { return exprMakeNormalQuantile(Nx(0.975)); }, 1.9599639845400536, nullptr, -1, 1e-13},
    {C("chsd"), [](SmdVar *) { return Fx(C("chsd"), {Nx(3), Nx(2), Nx(1)}); }, 0.62064365321954396, nullptr, -1, 1e-9},
    {C("chsq"), [](SmdVar *) { return Fx(C("chsq"), {Nx(0.5), Nx(2), Nx(1)}); }, 2.1770385503039771, nullptr, -1, 1e-7},
    {C("stTd"), [](SmdVar *) { return Fx(C("stTd"), {Nx(1), Nx(5), Nx(0.5)}); }, 0.66653570268699236, nullptr, -1, 1e-8},
    {C("stTq"), [](SmdVar *) { return Fx(C("stTq"), {Nx(0.975), Nx(5), Nx(0)}); }, 2.5705818356363137, nullptr, -1, 1e-9},
    {C("Fdst"), [](SmdVar *) { return Fx(C("Fdst"), {Nx(2), exprMakeDiv(Nx(3), Nx(4)), Nx(1)}); }, 0.65448006991649477, nullptr, -1, 1e-8},
    {C("Fqua"), [](SmdVar *) { return Fx(C("Fqua"), {Nx(0.5), exprMakeDiv(Nx(3), Nx(4)), Nx(0)}); }, 0.94053407636775488, nullptr, -1, 1e-9},
    {C("igam"), [](SmdVar *) { return Fx(C("igam"), {Nx(2), Nx(3)}); }, 0.3233235838169366, nullptr, -1, 1e-12},
    {C("gmdn"), [](SmdVar *) { return Fx(C("gmdn"), {Nx(2), Nx(3)}); }, 0.2706705664732254, nullptr, -1, 1e-12},
    {C("gamq"), [](SmdVar *) { return Fx(C("gamq"), {Nx(0.5), Nx(3)}); }, 2.6740603137235608, nullptr, -1, 1e-9},
    {C("betd"), [](SmdVar *) { return Fx(C("betd"), {Nx(0.3), Nx(2), Nx(3)}); }, 0.3483, nullptr, -1, 1e-12},
    {C("btdn"), [](SmdVar *) { return Fx(C("btdn"), {Nx(0.3), Nx(2), Nx(3)}); }, 1.764, nullptr, -1, 1e-12},
    {C("betq"), [](SmdVar *) { return Fx(C("betq"), {Nx(0.5), Nx(2), Nx(3)}); }, 0.38572756813238951, nullptr, -1, 1e-9},
    {C("gam "), [](SmdVar *) { return Fx(C("gam "), {Nx(4.5)}); }, 11.63172839656745, nullptr, -1, 1e-13},
    {C("lgam"), [](SmdVar *) { return Fx(C("lgam"), {Nx(10)}); }, 12.801827480081469, nullptr, -1, 1e-13},
    {C("squa"), [](SmdVar *) { return exprMakeSquash(Nx(1)); }, 0.2689414213699951, nullptr, -1, T},  // m: 1 / (1 + e)
    // cal: 31 December 1999 is a Friday (6), day 365, week 53 counted from
    // the week of 1 January, weeks starting on Sunday.
    {C("date"), [](SmdVar *) { return Fx(C("date"), {Nx(31), Nx(12), Nx(99)}); }, kDec31_1999, nullptr, -1, 0},
    {C("day "), [](SmdVar *) { return Fx(C("day "), {Nx(kDec31_1999)}); }, 31, nullptr, -1, 0},
    {C("mon "), [](SmdVar *) { return Fx(C("mon "), {Nx(kDec31_1999)}); }, 12, nullptr, -1, 0},
    {C("year"), [](SmdVar *) { return Fx(C("year"), {Nx(kDec31_1999)}); }, 1999, nullptr, -1, 0},
    {C("dow "), [](SmdVar *) { return Fx(C("dow "), {Nx(kDec31_1999)}); }, 6, nullptr, -1, 0},
    {C("doy "), [](SmdVar *) { return Fx(C("doy "), {Nx(kDec31_1999)}); }, 365, nullptr, -1, 0},
    {C("woy "), [](SmdVar *) { return Fx(C("woy "), {Nx(kDec31_1999)}); }, 53, nullptr, -1, 0},
    {C("numd"), [](SmdVar *) { return Fx(C("numd"), {Sx("12/31/1999")}); }, kDec31_1999, nullptr, -1, 0},
    {C("chds"), [](SmdVar *) { return Fx(C("chds"), {Nx(kDec31_1999)}); }, 0, "12/31/1999", -1, 0},
    {C("chdl"), [](SmdVar *) { return Fx(C("chdl"), {Nx(kDec31_1999)}); }, 0, "Friday, December 31, 1999", -1, 0},
    {C("chda"), [](SmdVar *) { return Fx(C("chda"), {Nx(kDec31_1999)}); }, 0, "Fri, Dec 31, 1999", -1, 0},
    {C("tday"), [](SmdVar *) { return exprMakeToday(); }, -1, nullptr, -1, 0},  // the clock: below
    {C("amin"), [](SmdVar *) { return Fx(C("amin"), {Nx(2)}); }, 120, nullptr, -1, 0},
    {C("anhr"), [](SmdVar *) { return Fx(C("anhr"), {Nx(2)}); }, 7200, nullptr, -1, 0},
    {C("aday"), [](SmdVar *) { return Fx(C("aday"), {Nx(2)}); }, 172800, nullptr, -1, 0},
    {C("awee"), [](SmdVar *) { return Fx(C("awee"), {Nx(2)}); }, 1209600, nullptr, -1, 0},
    {C("ayea"), [](SmdVar *) { return Fx(C("ayea"), {Nx(2)}); }, 63115200, nullptr, -1, 0},
    // Rows 1 2 3 counted from 1 to 3 in 3 levels: 1 at row 1 (def).
    {C("coun"), [](SmdVar *) { return Fx(C("coun"), {Nx(1), Nx(3), Nx(3), Nx(1)}); }, 1, nullptr, -1, 0},
};

// Walks the tree of descriptors in order, the lower branch, the node and then the higher one, and
// appends each code once. A null branch ends the recursion, so an empty tree adds nothing.
void registryCodes(FrmDescriptor *d, std::vector<uint32_t> *out) {
    if (!d) return;
    registryCodes(d->lower, out);
    out->push_back(d->code);
    registryCodes(d->higher, out);
}

// Every registered function has its value at one point, against a value
// computed elsewhere.
TEST(Registry, EveryFunctionHasItsValueAtOnePoint) {
    // Registration comes first because the walk below reads the tree that frmRoot returns.
    ASSERT_EQ(frmRegisterAll(), 0);
    std::vector<uint32_t> codes;
    registryCodes(frmRoot(), &codes);
    // Pins the number of registered functions. Adding one means raising this count and giving the
    // new code a row in kCases.
    ASSERT_EQ(codes.size(), 143u);
    // The loop is driven by the registry and not by the table, so a function without a case cannot
    // go unnoticed.
    for (uint32_t code : codes) {
        SCOPED_TRACE(testing::Message() << "code " << std::hex << code);
        const Case *c = nullptr;
        int found = 0;
        for (const Case &k : kCases)
            if (k.code == code) c = &k, found++;
        // Exactly one row per code: 0 means an untested function, 2 a repeated row. The check is
        // fatal, which also keeps the null c from being used below.
        ASSERT_EQ(found, 1);
        Value v = evalInTable(code, c->make);
        EXPECT_TRUE(v.hasCode);
        // Text and state come before the numeric branches, since their want is a filler 0 that
        // would otherwise be compared with the node's number.
        if (c->text) {
            EXPECT_EQ(v.type, exprTypeCharacter);
            EXPECT_EQ(v.text, c->text);
        } else if (c->state >= 0) {
            EXPECT_EQ(v.type, exprTypeRowState);
            EXPECT_EQ(v.state, c->state);
        } else if (code == C("tday")) {
            // The local clock's fields counted from 1 January 1904 by the
            // civil calendar (days of whole years, then of whole months).
            time_t now = time(nullptr);
            // Copied at once, because localtime returns a pointer to storage that a later call may
            // overwrite.
            struct tm local = *localtime(&now);
            // The field tm_year counts from 1900, so 1900 is added to get the calendar year.
            int32_t y = local.tm_year + 1900, days = 0;
            // Adds the length of each whole year before the current one. Years divisible by 4 are
            // leap years, except centuries not divisible by 400: 2000 adds 366 days, while 2100
            // would add 365.
            for (int32_t k = 1904; k < y; k++) days += (k % 4 == 0 && (k % 100 != 0 || k % 400 == 0)) ? 366 : 365;
            // The field tm_yday starts at 0, so on 1 January nothing is added.
            days += local.tm_yday;
            // Multiplying by a double matters: from day 24856 on, the seconds no longer fit in 32
            // signed bits. The time of day is included, so the function is expected to give the
            // present moment and not midnight.
            double want = days * 86400.0 + local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
            // The formula was evaluated before the clock was read here, so the two may differ by
            // the time that passed; 5 seconds are allowed for it.
            EXPECT_NEAR(v.d, want, 5);
        } else if (std::isnan(c->want)) {
            EXPECT_TRUE(isMissing(v.d)) << v.d;
        } else if (c->tol == 0) {
            EXPECT_EQ(v.d, c->want);
        } else {
            // The margin scales with the expected value: 1e-7 on 2.177 allows about 2.2e-7.
            EXPECT_NEAR(v.d, c->want, c->tol * fabs(c->want));
        }
    }
}

}  // namespace walk
