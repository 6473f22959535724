// Values of the formula functions, checked against values known to be
// right: R 4.2 for the numeric, probability and statistic functions (the
// expression that made each value stands beside it), the functions' own
// definitions and worked examples elsewhere.
#include "formula/tests/fxtest.h"
#include "foundation/numtext.h"
#include <cmath>

namespace evaltest {

namespace {
constexpr uint32_t C(const char (&c)[5]) { return frmCode(c); }
constexpr double kPi = 3.141592653589793;

ExprNodes N(double x) { return exprMakeNumber(x); }
ExprNodes S(const char *s) { return exprMakeString(FxPStr(s)); }
ExprNodes Miss() { return exprMakeMissing(); }
// A node whose evaluation fails: an index outside every sum.
ExprNodes Poison() { return exprMakeIndex('q'); }
ExprNodes F(uint32_t code, std::initializer_list<ExprNodes> args) {
    ExprNodes forest = nullptr;
    for (ExprNodes a : args) forest = forest ? exprNodesJoin(forest, a) : a;
    return exprMakeOver(code, forest);
}

struct Result {
    int32_t status;
    uint32_t type;
    double d;
    std::string text;
    uint16_t state;
};

// Type-checks and evaluates a formula that belongs to no table, at row 0.
Result eval(ExprNodes n, uint32_t expected = exprTypeAny) {
    Result r = {};
    EXPECT_NE(n, nullptr);
    if (!n) return r;
    EXPECT_EQ(exprTypeCheckNodes(n, expected), nullptr);
    ExprNode *root = exprNodeAt(n, 0);
    r.status = exprPrepareAll(root);
    if (!r.status) r.status = exprEvalAtRow(exprNodeAt(n, 0), 0);
    root = exprNodeAt(n, 0);
    r.type = root->resultType;
    r.d = root->value.d;
    r.state = root->value.state;
    if (r.type == exprTypeCharacter && root->value.text)
        r.text.assign(*root->value.text, (size_t)GetHandleSize(root->value.text));
    exprFinishAll(exprNodeAt(n, 0));
    exprNodesDispose(n);
    return r;
}

double num(ExprNodes n) { return eval(n, exprTypeNumeric).d; }
double bits(uint64_t b) {
    double d;
    memcpy(&d, &b, 8);
    return d;
}
bool isMissing(double d) { return numIsMissing(d); }

struct NumCase {
    const char *what;
    ExprNodes (*make)();
    double want;  // NAN: missing
    double tol;
};

void checkTable(const NumCase *cases, size_t n) {
    for (size_t i = 0; i < n; i++) {
        const NumCase &c = cases[i];
        SCOPED_TRACE(c.what);
        double got = num(c.make());
        if (std::isnan(c.want)) {
            EXPECT_TRUE(isMissing(got)) << got;
            continue;
        }
        if (c.tol == 0) EXPECT_EQ(got, c.want);
        else EXPECT_NEAR(got, c.want, c.tol * fabs(c.want));
    }
}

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
             return F(C("rnd "), {N(0.125), N(2)});
         },
         0.13, 0},
        {"Round(1.005, 2)",
         [] {
             return F(C("rnd "), {N(1.005), N(2)});
         },
         1, 0},
        {"Round(1234, -2)",
         [] {
             return F(C("rnd "), {N(1234), N(-2)});
         },
         1200, 0},
        {"floor(-1.5)", [] { return exprMakeFloor(N(-1.5)); }, -2, 0},
        {"ceil(1.2)", [] { return exprMakeCeil(N(1.2)); }, 2, 0},
        {"|-3|", [] { return exprMakeAbs(N(-3)); }, 3, 0},
        {"delta step", [] { return exprMakeDeltaStep(); }, 1e-6, 0},
    };
    checkTable(cases, sizeof cases / sizeof cases[0]);
}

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
             return F(C("chsd"), {N(3), N(4), N(2)});
         },
         0.24627270146198138, 1e-6},
        {"pchisq(-1) missing",
         [] {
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
             return F(C("Fdst"), {N(2), N(3), N(0)});
         },
         0.530477770932957, 1e-8},
        {"pf(2, 3, 5)",
         [] {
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
             return F(C("betq"), {N(1), N(2), N(5)});
         },
         1, 1e-9},
        {"pbeta(1.5) missing",
         [] {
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

TEST(Probability, RandomDrawsShareOneSeed) {
    *exprSeedAddr() = 1;
    EXPECT_DOUBLE_EQ(num(exprMakeRandomUniform()), 397204094.0 / 2147483647.0);
    EXPECT_EQ(*exprSeedAddr(), 397204094);
    *exprSeedAddr() = 0;
    EXPECT_EQ(num(exprMakeRandomUniform()), 0.0);
    *exprSeedAddr() = 12345;
    struct {
        const char *what;
        ExprNodes (*make)();
        bool missing;
    } cases[] = {
        {"binomial n 0",
         [] {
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
    EXPECT_EQ(num(F(C("?bin"), {N(5), N(1)})), 5);
    EXPECT_EQ(num(F(C("?bin"), {N(5), N(0)})), 0);
    // The seed assigned in an assignment block makes the draws repeat.
    auto draw = [] { return num(F(kCodeAssign, {exprMakeSeed(), N(777), exprMakeRandomNormal()})); };
    double first = draw();
    EXPECT_EQ(draw(), first);
    EXPECT_FALSE(isMissing(first));
}

struct CmpCase {
    const char *what;
    ExprNodes (*make)();
    double want;
};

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
             return F(kCodeIf, {N(0), N(1), Miss(), N(2), N(3)});
         },
         3},
        {"If(0, x, 1, 7, x)",
         [] {
             return F(kCodeIf, {N(0), Poison(), N(1), N(7), Poison()});
         },
         7},
        {"Match(2, 1, 10, 2, 20, 30)",
         [] {
             return F(kCodeMatch, {N(2), N(1), N(10), N(2), N(20), N(30)});
         },
         20},
        {"Match(missing, missing, 5, 6)",
         [] {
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
             return F(kCodeChoose, {N(2), N(1), N(2), Poison()});
         },
         2},
        {"Max(missing, missing)",
         [] {
             return F(C("max "), {Miss(), Miss()});
         },
         NAN},
        {"Max(3, missing, 5)",
         [] {
             return F(C("max "), {N(3), Miss(), N(5)});
         },
         5},
        {"Min(3, missing, 5)",
         [] {
             return F(C("min "), {N(3), Miss(), N(5)});
         },
         3},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        Result r = eval(c.make(), exprTypeNumeric);
        EXPECT_EQ(r.status, 0);
        if (std::isnan(c.want)) EXPECT_TRUE(isMissing(r.d));
        else EXPECT_EQ(r.d, c.want);
    }
    // The poison itself fails: the cases above never reached it.
    EXPECT_EQ(eval(exprMakeAnd(N(1), Poison()), exprTypeNumeric).status, -50);
    Result m = eval(F(C("min "), {S("b"), S(""), S("a")}), exprTypeCharacter);
    EXPECT_EQ(m.type, exprTypeCharacter);
    EXPECT_EQ(m.text, "");
}

struct TextCase {
    const char *what;
    ExprNodes (*make)();
    const char *want;
};

TEST(Text, FunctionsOnTheirOwnExamples) {
    static const TextCase cases[] = {
        {"concat", [] { return exprMakeConcat(S("ab"), S("cd")); }, "abcd"},
        {"concat empty", [] { return exprMakeConcat(S(""), S("cd")); }, "cd"},
        {"substr 3 2", [] { return exprMakeSubs(S("abcdef"), N(3), N(2)); }, "cd"},
        {"substr 0 99", [] { return exprMakeSubs(S("abcdef"), N(0), N(99)); }, "abcdef"},
        {"substr 9", [] { return exprMakeSubs(S("abcdef"), N(9), N(2)); }, ""},
        {"word 2",
         [] {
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
             return F(C("word"), {N(1), S("alpha beta"), S("")});
         },
         ""},
        {"item 2",
         [] {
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
        Result r = eval(c.make(), exprTypeCharacter);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.text, c.want);
    }
    static const NumCase numbers[] = {
        {"contains na in banana",
         [] {
             return F(C("cont"), {S("banana"), S("na")});
         },
         3, 0},
        {"contains absent",
         [] {
             return F(C("cont"), {S("banana"), S("x")});
         },
         0, 0},
        {"contains empty",
         [] {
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

TEST(Dates, PartsAndDurations) {
    // Days from 1 January 1904: (date(1999,12,31) - date(1904,1,1)).days = 35063 (Python).
    // Arguments are day, month, year, the order stored formulas keep.
    static const NumCase cases[] = {
        {"Date DMY(31, 12, 99)",
         [] {
             return F(C("date"), {N(31), N(12), N(99)});
         },
         35063.0 * 86400, 0},
        {"Date DMY(0, 3, 2000) is 29 Feb",
         [] {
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
             return F(C("doy "), {F(C("date"), {N(1), N(3), N(2001)})});
         },
         60, 0},
        {"Date DMY(2, 11, 2000) is in November",
         [] {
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
             return exprMakeOver(0xC7C82020, exprNodesJoin(exprMakeSelectedState(N(1)), exprMakeExcludedState(N(1))));
         },
         0x0003},
    };
    for (auto &c : states) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(eval(c.make(), exprTypeRowState).state, c.want);
    }
    static const NumCase reads[] = {
        {"Color Of 0x0530", [] { return exprMakeColorOf(exprMakeRowStateLiteral(0x0530)); }, 5, 0},
        {"Marker Of 0x0530", [] { return exprMakeMarkerOf(exprMakeRowStateLiteral(0x0530)); }, 3, 0},
        {"Excluded Of 0x0002", [] { return exprMakeExcludedOf(exprMakeRowStateLiteral(0x0002)); }, 1, 0},
        {"Selected Of 0x0002", [] { return exprMakeSelectedOf(exprMakeRowStateLiteral(0x0002)); }, 0, 0},
    };
    checkTable(reads, sizeof reads / sizeof reads[0]);
}

TEST(Driver, LiteralSubtreesBecomeConstant) {
    ExprNodes n = exprMakeMul(exprMakeAdd(N(2), N(3)), exprMakeRowNumber());
    exprTypeCheckNodes(n, exprTypeNumeric);
    ASSERT_EQ(exprPrepareAll(exprNodeAt(n, 0)), 0);
    ASSERT_EQ(exprEvalAtRow(exprNodeAt(n, 0), 0), 0);
    EXPECT_TRUE(exprNodeAt(n, 1)->flags & exprNodeConstant);  // 2 + 3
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
