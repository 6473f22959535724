// Symbolic derivatives: their shapes for worked examples, and every rule
// against a central difference at points inside the functions' domains;
// the simplifying builders; the linear-combination builder.
#include "formula/tests/fxtest.h"
#include "foundation/alerts.h"
#include "foundation/numtext.h"
#include "table/smdcell.h"
#include <cmath>

namespace derivetest {

namespace {
// Turns a four-character literal into a node code. The array reference to five chars counts the
// terminator, so a literal of another length does not compile and short codes must be padded with
// spaces, as in "gam ".
constexpr uint32_t C(const char (&c)[5]) { return frmCode(c); }
ExprNodes N(double x) { return exprMakeNumber(x); }
ExprNodes Ref(SmdVar *v) { return exprMakeColumnRef(v); }
// Joins the arguments left to right into one forest and puts the operator over it, so the order in
// the braces is the order of the children. For kCodeIf that is condition, then-value, else-value;
// for kCodeAssign it is target, value pairs followed by the result.
ExprNodes F(uint32_t code, std::initializer_list<ExprNodes> args) {
    ExprNodes forest = nullptr;
    for (ExprNodes a : args) forest = forest ? exprNodesJoin(forest, a) : a;
    return exprMakeOver(code, forest);
}
// One call need not finish a formula: a record whose input column is still queued goes back to the
// tail, so the loop runs until the queue has no head. It relies on automatic evaluation being on;
// switched off, records stay queued and the loop would not end.
void drain() {
    while (exprQueueHead()) exprEvalQueued(0, 0);
}

// The codes of a tree in prefix order, with depths: "+(x,x)" style.
std::string shape(ExprNodes n, int32_t i = 0) {
    // Works on node indices, not pointers, so that the recursion can start at any node of the
    // forest. An index without a node gives an empty string.
    ExprNode *x = exprNodeAt(n, i);
    if (!x) return "";
    uint32_t c = x->descriptor->code;
    std::string s;
    if (c == kCodeNumber) {
        char b[32];
        snprintf(b, sizeof b, "%g", x->value.d);
        s = b;
    } else if (c == kCodeColumn) {
        const unsigned char *name = smdVarName(exprColumnOfNode(x));
        s.assign((const char *)name + 1, name[0]);
    } else if (c == kCodeParm) {
        s = "p" + std::to_string(exprListIndexOfNode(x));
    } else if (c == kCodeVar) {
        s = "v" + std::to_string(exprListIndexOfNode(x));
    } else {
        // Unpacks the code from its high byte down. Padding spaces are dropped, so "if  " prints
        // as "if", and bytes outside ASCII print as "?". Different operators can therefore look
        // alike: in the expected strings below "?(x)" is a negation and "?(x,0)" a comparison.
        for (int k = 0; k < 4; k++) {
            char ch = (char)(c >> (24 - 8 * k));
            if (ch != ' ') s += (uint8_t)ch < 0x80 ? ch : '?';
        }
    }
    // A leaf prints without parentheses; only a node with children gets a bracketed list.
    ExprNode *child = exprNodeFirstChild(x);
    if (!child) return s;
    s += "(";
    for (bool first = true; child; child = exprNodeNextSibling(child), first = false) {
        // The child comes as a pointer, while the recursive call needs its index in the same
        // array.
        int32_t k = -1;
        exprNodeArrayOf(child, &k);
        s += (first ? "" : ",") + shape(n, k);
    }
    return s + ")";
}

// Takes over f: the derivative is a separate forest and leaves its source alive, so both are
// disposed here. Callers pass a freshly built forest and must not use it afterwards.
std::string dshape(ExprNodes f, SmdVar *x) {
    ExprNodes d = exprDerivative(f, x, kCodeColumn);
    std::string s = shape(d);
    exprNodesDispose(d);
    exprNodesDispose(f);
    return s;
}

TEST(Derive, WorkedExamples) {
    SmdTable *t = fxTable(1, {"x", "y", "c"});
    SmdVar *x = smdGetVar(t, 0), *y = smdGetVar(t, 1), *c = smdGetVar(t, 2);
    EXPECT_EQ(dshape(Ref(x), x), "1");
    EXPECT_EQ(dshape(Ref(y), x), "0");
    EXPECT_EQ(dshape(N(5), x), "0");
    // The product rule gives 1*x + x*1. The factors of 1 are folded away, but equal terms are not
    // collected into 2*x.
    EXPECT_EQ(dshape(exprMakeMul(Ref(x), Ref(x)), x), "+(x,x)");
    EXPECT_EQ(dshape(exprMakePow(Ref(x), N(2)), x), "*(2,x)");
    EXPECT_EQ(dshape(exprMakeLn(Ref(x)), x), "/(1,x)");
    EXPECT_EQ(dshape(exprMakeLn(N(5)), x), "0");
    // The derivative of an absolute value is a choice on the sign of its argument: the inner
    // derivative, 1, or its negative, -1.
    EXPECT_EQ(dshape(exprMakeAbs(Ref(x)), x), "if(?(x,0),1,-1)");
    // Only the two branches are differentiated; the condition is carried over as it is. When both
    // branches have the same derivative, as in the next case, the whole choice collapses to it.
    EXPECT_EQ(dshape(F(kCodeIf, {Ref(c), Ref(x), exprMakeMul(N(3), Ref(x))}), x), "if(c,1,3)");
    EXPECT_EQ(dshape(F(kCodeIf, {Ref(c), Ref(x), Ref(x)}), x), "1");
    // The normal quantile gets no closed-form rule: its derivative is a central difference built
    // from formula nodes, with a delta node as the step.
    ExprNodes q = exprDerivative(exprMakeNormalQuantile(Ref(x)), x, kCodeColumn);
    EXPECT_TRUE(exprHasDelta(q));
    // Reads as (nrmq(x + delta) - nrmq(x - delta)) / (2 * delta). Each "()" is the code of a
    // parenthesis node, followed by the list of its one child.
    EXPECT_EQ(shape(q), "/(()(-(nrmq(+(x,?)),nrmq(-(x,?)))),()(*(2,?)))");
    exprNodesDispose(q);
    // With respect to parameter 1, references to parameter 0 stay alone.
    ExprNodes p = exprMakeAdd(exprMakeMul(exprMakeParm(0), Ref(x)), exprMakeMul(exprMakeParm(1), exprMakeParm(0)));
    // For kCodeParm the second argument is not a pointer to an object but the parameter's index,
    // cast to a pointer. The term p0*x does not contain parameter 1 and vanishes; p1*p0 leaves p0.
    ExprNodes dp = exprDerivative(p, (void *)(intptr_t)1, kCodeParm);
    EXPECT_EQ(shape(dp), "p0");
    exprNodesDispose(dp);
    exprNodesDispose(p);
    smdDispose(t);
}

// Every rule against (f(x + h) - f(x - h)) / 2h, evaluated as columns.
TEST(Derive, RulesAgreeWithACentralDifference) {
    // The step balances two errors of the central difference: truncation grows with h squared,
    // about 1e-10, and rounding with 1e-16 / h, about 1e-11. Both stay well under the relative
    // tolerance of 1e-6 used below.
    const double h = 1e-5;
    // The points keep clear of x = 1, where |x - 1| has its kink, the if case changes branch and a
    // logarithm to base x is undefined. They lie on both sides of it, and also on both sides of
    // the tangent's pole near 1.571, by far more than h.
    const double xs[] = {0.31, 0.57, 0.83, 1.27, 1.91};
    const int32_t n = 5;
    // The first three columns hold x, x + h and x - h; f, fp and fm hold the same formula over
    // each of them, and d the symbolic derivative.
    SmdTable *t = fxTable(n, {"x", "xp", "xm", "f", "fp", "fm", "d", "z"});
    for (int32_t r = 0; r < n; r++) {
        double v[3] = {xs[r], xs[r] + h, xs[r] - h};
        for (int k = 0; k < 3; k++) smdVarSetValue(t, smdGetVar(t, k), r, &v[k]);
        // z differs from row to row but is the same for x, x + h and x - h, so in each difference
        // it acts as a constant.
        double z = 0.4 + r * 0.1;
        smdVarSetValue(t, smdGetVar(t, 7), r, &z);
    }
    SmdVar *z = smdGetVar(t, 7);
    struct Case {
        const char *what;
        // Builds the formula over whichever column it is given. Each record needs a forest of its
        // own, so the function is called once for each of x, xp and xm.
        std::function<ExprNodes(SmdVar *)> f;
    } cases[] = {
        {"x*z + x/z", [&](SmdVar *x) { return exprMakeAdd(exprMakeMul(Ref(x), Ref(z)), exprMakeDiv(Ref(x), Ref(z))); }},
        {"z/x", [&](SmdVar *x) { return exprMakeDiv(Ref(z), Ref(x)); }},
        {"x^z", [&](SmdVar *x) { return exprMakePow(Ref(x), Ref(z)); }},
        {"z^x", [&](SmdVar *x) { return exprMakePow(Ref(z), Ref(x)); }},
        {"x^3", [&](SmdVar *x) { return exprMakePow(Ref(x), N(3)); }},
        {"root x of (x+1)", [&](SmdVar *x) { return exprMakeRoot(exprMakeAdd(Ref(x), N(1)), Ref(x)); }},
        {"sqrt", [&](SmdVar *x) { return exprMakeRoot(Ref(x), N(2)); }},
        {"ln(x*x)", [&](SmdVar *x) { return exprMakeLn(exprMakeMul(Ref(x), Ref(x))); }},
        {"log(x, x+2)", [&](SmdVar *x) { return exprMakeLog(Ref(x), exprMakeAdd(Ref(x), N(2))); }},
        {"-|x - 1|", [&](SmdVar *x) { return exprMakeNeg(exprMakeAbs(exprMakeSub(Ref(x), N(1)))); }},
        {"sin cos tan",
         [&](SmdVar *x) {
             return exprMakeAdd(exprMakeSin(Ref(x)), exprMakeMul(exprMakeCos(Ref(x)), exprMakeTan(Ref(x))));
         }},
        {"sinh cosh tanh",
         [&](SmdVar *x) {
             return exprMakeAdd(exprMakeSinh(Ref(x)), exprMakeMul(exprMakeCosh(Ref(x)), exprMakeTanh(Ref(x))));
         }},
        {"nrmd nrdn",
         [&](SmdVar *x) { return exprMakeAdd(exprMakeNormalDist(Ref(x)), exprMakeNormalDensity(Ref(x))); }},
        {"squash", [&](SmdVar *x) { return exprMakeSquash(exprMakeMul(Ref(x), N(2))); }},
        {"if",
         [&](SmdVar *x) {
             return F(kCodeIf, {exprMakeGT(Ref(x), N(1)), exprMakeMul(Ref(x), Ref(x)), exprMakeSin(Ref(x))});
         }},
        {"gamma(x + 1)", [&](SmdVar *x) { return F(C("gam "), {exprMakeAdd(Ref(x), N(1))}); }},
        {"pchisq(x*3, 4)",
         [&](SmdVar *x) {
             return F(C("chsd"), {exprMakeMul(Ref(x), N(3)), N(4), N(0)});
         }},
        {"(x)", [&](SmdVar *x) { return exprMakeParens(exprMakeMul(Ref(x), exprMakeParens(Ref(x)))); }},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        ExprRecord *fr = exprNew(t, smdGetVar(t, 3)), *pr = exprNew(t, smdGetVar(t, 4)),
                   *mr = exprNew(t, smdGetVar(t, 5));
        ExprRecord *dr = exprNew(t, smdGetVar(t, 6));
        exprSetColumnFormula(fr, c.f(smdGetVar(t, 0)));
        exprSetColumnFormula(pr, c.f(smdGetVar(t, 1)));
        exprSetColumnFormula(mr, c.f(smdGetVar(t, 2)));
        // Derived from the nodes the record now holds. The result is a new forest, and fr keeps
        // its formula.
        ExprNodes d = exprDerivative(fr->nodes, smdGetVar(t, 0), kCodeColumn);
        ASSERT_NE(d, nullptr);
        exprSetColumnFormula(dr, d);
        drain();
        for (int32_t r = 0; r < n; r++) {
            double fp, fm, dv;
            smdVarValue(t, smdGetVar(t, 4), r, &fp);
            smdVarValue(t, smdGetVar(t, 5), r, &fm);
            smdVarValue(t, smdGetVar(t, 6), r, &dv);
            double want = (fp - fm) / (2 * h);
            // The relative part covers the error of the difference; the absolute 1e-9 keeps the
            // bound from shrinking to nothing where the derivative is close to 0.
            EXPECT_NEAR(dv, want, 1e-6 * fabs(want) + 1e-9) << "x = " << xs[r];
        }
        // Frees the four columns for the next case's records, and after the last case leaves none
        // attached when the table is disposed.
        for (ExprRecord *r : {fr, pr, mr, dr}) exprDispose(r);
    }
    smdDispose(t);
}

// Reads the name as a Pascal string: the length is in byte 0 and the characters start at byte 1.
std::string varName(ExprRecord *r, int32_t i) {
    Str255 b;
    exprParmName(r, kCodeVar, i, b);
    return std::string((const char *)b + 1, b[0]);
}
// Adds a local variable and gives it a value, which also fixes its type: 1 with an 8-byte double
// is numeric, here starting as missing, and 2 with characters and their count is text. The
// returned index is the one V() takes and shape() prints after "v".
int32_t addVar(ExprRecord *r, const char *name, bool text = false) {
    int32_t i = exprParmAdd(r, kCodeVar, FxPStr(name));
    double m = numMissingValue();
    if (text) exprParmSetValue(r, kCodeVar, i, 2, "a", 1);
    else exprParmSetValue(r, kCodeVar, i, 1, &m, 8);
    return i;
}
ExprNodes V(int32_t i) { return exprMakeVarRef((int16_t)i); }

TEST(Derive, DerivedVariableNames) {
    // Names hold at most 63 characters. With 62 b's, adding 'x makes 64, so the cut drops the x
    // and keeps the prime. With 63 a's a plain cut would return the variable's own name, which is
    // why one character is given up first.
    std::string long63(63, 'a'), long62(62, 'b');
    struct {
        std::string var, x, want;
    } cases[] = {
        {"u", "x", "u'x"},
        {"u'x", "x", "u''x"},
        {"u'X", "x", "u''x"},  // the name compares as names do
        {"u'y", "x", "u'y'x"},
        {"a'xx", "x", "a'xx'x"},
        {"'x", "x", "''x"},
        {long63, "x", std::string(62, 'a') + "'"},  // the first character goes, then the cut
        {long62, "x", long62 + "'"},
        {"v", std::string(70, 'z'), "v'" + std::string(61, 'z')},
    };
    for (auto &c : cases) {
        Str255 out;
        exprDerivedVarName(FxPStr(c.var), FxPStr(c.x), out);
        EXPECT_EQ(std::string((const char *)out + 1, out[0]), c.want) << c.var << " by " << c.x;
    }
}

// u := x * x; u + 1 keeps the assignment, adds u'x := x + x and returns u'x.
TEST(Derive, AssignmentBlocksGainDerivedVariables) {
    SmdTable *t = fxTable(1, {"x", "f", "y"});
    SmdVar *x = smdGetVar(t, 0);
    ExprRecord *r = exprNew(t, smdGetVar(t, 1));
    int32_t u = addVar(r, "u");
    // The block has to belong to the record before it is derived: exprDerivative receives only the
    // nodes, yet it adds the derived variable to r's list.
    fxAttachUnchecked(r, F(kCodeAssign, {V(u), exprMakeMul(Ref(x), Ref(x)), exprMakeAdd(V(u), N(1))}));
    ExprNodes d = exprDerivative(r->nodes, x, kCodeColumn);
    // v0 is u and v1 the new u'x. The derivative of u + 1 is u'x alone, because the constant
    // contributes nothing.
    EXPECT_EQ(shape(d), "|?=(v0,*(x,x),v1,+(x,x),v1)");
    ASSERT_EQ(exprParmCount(r, kCodeVar), 2);
    EXPECT_EQ(varName(r, 1), "u'x");
    EXPECT_EQ(exprParmKind(r, kCodeVar, 1), 1);
    // Again: u'x is the derived variable of u, so it is not copied a second
    // time, and u'x's derivative 2 is the whole answer.
    fxAttachUnchecked(r, d);
    // The second derivation meets x + x, whose derivative is 1 + 1 = 2. A plain number needs no
    // assignments in front of it, so the block disappears, although u''x has already been added to
    // the list as variable 2.
    ExprNodes d2 = exprDerivative(r->nodes, x, kCodeColumn);
    EXPECT_EQ(shape(d2), "2");
    EXPECT_EQ(varName(r, 2), "u''x");
    exprNodesDispose(d2);
    // A one-node derivative stands for itself: d/db of { u := b * x; u } is x.
    int32_t b = exprParmAdd(r, kCodeParm, PSTR("b"));
    fxAttachUnchecked(r, F(kCodeAssign, {V(u), exprMakeMul(exprMakeParm((int16_t)b), Ref(x)), V(u)}));
    ExprNodes db = exprDerivative(r->nodes, (void *)(intptr_t)b, kCodeParm);
    // Parameters and variables are numbered in separate lists, so b is p0 beside u as v0. The
    // one-node derivative x takes the place of a reference to u'b, and no assignment to u'b is
    // written; the variable itself is still created, as the next check shows.
    EXPECT_EQ(shape(db), "|?=(v0,*(p0,x),x)");
    EXPECT_GE(exprParmFind(r, kCodeVar, PSTR("u'b")), 0);
    exprNodesDispose(db);
    // The derivative of a block whose result does not depend on x is the number 0.
    fxAttachUnchecked(r, F(kCodeAssign, {V(u), exprMakeMul(Ref(x), Ref(x)), Ref(smdGetVar(t, 2))}));
    ExprNodes d0 = exprDerivative(r->nodes, x, kCodeColumn);
    EXPECT_EQ(shape(d0), "0");
    exprNodesDispose(d0);
    exprDispose(r);
    smdDispose(t);
}

// Targets that are not numeric local variables fail the whole derivative.
TEST(Derive, AssignmentsToOtherTargetsFail) {
    SmdTable *t = fxTable(1, {"x", "f", "y"});
    SmdVar *x = smdGetVar(t, 0);
    ExprRecord *r = exprNew(t, smdGetVar(t, 1));
    int32_t s = addVar(r, "s", true);
    int32_t u = addVar(r, "u");
    addVar(r, "u'x", true);  // the derived variable's name is taken by text
    // In turn: a target that is a subscripted column, a target that is a text variable, and a
    // numeric target whose derived name u'x already belongs to a text variable.
    std::function<ExprNodes()> bad[] = {
        [&] {
            return F(kCodeAssign, {exprMakeColumnRefWith(smdGetVar(t, 2), exprMakeRowNumber()), Ref(x), Ref(x)});
        },
        [&] {
            return F(kCodeAssign, {V(s), Ref(x), Ref(x)});
        },
        [&] {
            return F(kCodeAssign, {V(u), exprMakeMul(Ref(x), Ref(x)), V(u)});
        },
    };
    for (auto &f : bad) {
        fxAttachUnchecked(r, f());
        // The failure is reported as a null forest, not as a partial block, so there is nothing to
        // dispose.
        EXPECT_EQ(exprDerivative(r->nodes, x, kCodeColumn), nullptr);
    }
    exprDispose(r);
    smdDispose(t);
}

// { u := x * x; w := sin(u); w * u + u }: by hand, 2x cos(x^2) x^2 + 2x sin(x^2) + 2x.
TEST(Derive, AssignmentBlocksAgreeWithACentralDifference) {
    const double h = 1e-5, xs[] = {0.31, 0.83, 1.27, 1.91};
    SmdTable *t = fxTable(4, {"x", "xp", "xm", "d", "fp", "fm"});
    for (int32_t i = 0; i < 4; i++) {
        double v[3] = {xs[i], xs[i] + h, xs[i] - h};
        for (int k = 0; k < 3; k++) smdVarSetValue(t, smdGetVar(t, k), i, &v[k]);
    }
    // Record k computes the block over column k into column 3 + k: the formula at x, x + h and x -
    // h. Each has its own u and w, since variables belong to a record.
    ExprRecord *recs[3];
    for (int k = 0; k < 3; k++) {
        ExprRecord *r = recs[k] = exprNew(t, smdGetVar(t, 3 + k));
        int32_t u = addVar(r, "u"), w = addVar(r, "w");
        SmdVar *x = smdGetVar(t, k);
        exprSetColumnFormula(r, F(kCodeAssign, {V(u), exprMakeMul(Ref(x), Ref(x)), V(w), exprMakeSin(V(u)),
                                                exprMakeAdd(exprMakeMul(V(w), V(u)), V(u))}));
    }
    ExprNodes d = exprDerivative(recs[0]->nodes, smdGetVar(t, 0), kCodeColumn);
    ASSERT_NE(d, nullptr);
    // The derivative goes back into the record it came from, replacing f there. It refers to
    // variables by index, including the derived ones just added to this record, which the other
    // two records do not have.
    exprSetColumnFormula(recs[0], d);
    drain();
    for (int32_t i = 0; i < 4; i++) {
        double dv, fp, fm, x = xs[i];
        smdVarValue(t, smdGetVar(t, 3), i, &dv);
        smdVarValue(t, smdGetVar(t, 4), i, &fp);
        smdVarValue(t, smdGetVar(t, 5), i, &fm);
        double hand = 2 * x * cos(x * x) * x * x + 2 * x * sin(x * x) + 2 * x;
        // Two bounds for two comparisons: the hand-worked formula differs only by rounding, the
        // central difference also by its truncation error.
        EXPECT_NEAR(dv, hand, 1e-12 * fabs(hand)) << "x = " << x;
        EXPECT_NEAR(dv, (fp - fm) / (2 * h), 1e-6 * fabs(hand)) << "x = " << x;
    }
    for (ExprRecord *r : recs) exprDispose(r);
    smdDispose(t);
}

// Only a column or parameter selected names a variable; the formula stays
// as it is otherwise.
TEST(Derive, BySelectionNeedsAVariableSelected) {
    SmdTable *t = fxTable(1, {"x", "f"});
    ExprRecord *r = exprNew(t, smdGetVar(t, 1));
    fxAttachUnchecked(r, exprMakeMul(Ref(smdGetVar(t, 0)), N(2)));
    struct {
        int16_t selection;
        // Nodes count in prefix order: 0 is the product, 1 is x, 2 is the number 2. Selections -1
        // and 5 point at no node and give 132; 0 and 2 point at nodes that name no variable and
        // give 1.
        int32_t want;
    } cases[] = {{-1, 132}, {0, 1}, {2, 1}, {5, 132}};
    for (auto &c : cases) {
        r->selection = c.selection;
        EXPECT_EQ(exprDeriveBySelection(r), c.want) << "selection " << c.selection;
        EXPECT_EQ(shape(r->nodes), "*(x,2)");
    }
    EXPECT_EQ(exprDeriveBySelection(nullptr), 132);
    exprDispose(r);
    smdDispose(t);
}

// The selected column or parameter becomes the variable, and the formula
// its derivative: f = b x^2 + 3x at x = 1.5, b = 4 gives df/dx = 2bx + 3 =
// 15 and df/db = x^2 = 2.25 (worked by hand).
TEST(Derive, BySelectionReplacesTheFormulaByItsDerivative) {
    SmdTable *t = fxTable(1, {"x", "f"});
    SmdVar *x = smdGetVar(t, 0), *f = smdGetVar(t, 1);
    double v = 1.5;
    smdVarSetValue(t, x, 0, &v);
    struct {
        // In prefix order the formula is 0 +, 1 *, 2 b, 3 ^, 4 x, 5 the exponent, 6 *, 7 the
        // factor 3, 8 x. Selecting one x chooses the column, so the x in 3x is differentiated too:
        // 2 * 4 * 1.5 + 3 = 15.
        int16_t selection;  // 4: x in b x^2, 2: b
        double want;
    } cases[] = {{4, 15}, {2, 2.25}};
    for (auto &c : cases) {
        // A new record for each case, because the derivation overwrites the formula it starts
        // from.
        ExprRecord *r = exprNew(t, f);
        int32_t b = exprParmAdd(r, kCodeParm, PSTR("b"));
        double four = 4;
        exprParmSetValue(r, kCodeParm, b, 1, &four, 8);
        fxAttachUnchecked(r, exprMakeAdd(exprMakeMul(exprMakeParm((int16_t)b), exprMakePow(Ref(x), N(2))),
                                         exprMakeMul(N(3), Ref(x))));
        std::string before = "+(*(p" + std::to_string(b) + ",^(x,2)),*(3,x))";
        ASSERT_EQ(shape(r->nodes), before);
        r->selection = c.selection;
        EXPECT_EQ(exprDeriveBySelection(r), -1);  // done, the calculator redrawn
        // The old index belonged to the replaced tree, so the selection returns to the root.
        EXPECT_EQ(r->selection, 0);
        EXPECT_NE(shape(r->nodes), before);
        exprEvalNow(r);
        double got;
        smdVarValue(t, f, 0, &got);
        EXPECT_NEAR(got, c.want, 1e-12) << shape(r->nodes);
        fxDrainQueue();
        exprDispose(r);
    }
    smdDispose(t);
}

TEST(Simplify, BuildersFoldWhatTheyCan) {
    SmdTable *t = fxTable(1, {"x"});
    SmdVar *x = smdGetVar(t, 0);
    // Prints and disposes a builder's result. A null forest is a valid result, shown as "none":
    // the builders use it for a zero term, both as an operand and as the answer.
    auto s = [](ExprNodes n) {
        std::string r = n ? shape(n) : "none";
        exprNodesDispose(n);
        return r;
    };
    EXPECT_EQ(s(exprAddSimplified(nullptr, Ref(x))), "x");
    EXPECT_EQ(s(exprAddSimplified(N(2), N(3))), "5");
    EXPECT_EQ(s(exprAddSimplified(Ref(x), N(0))), "x");
    EXPECT_EQ(s(exprSubSimplified(nullptr, Ref(x))), "?(x)");
    EXPECT_EQ(s(exprSubSimplified(N(0), N(4))), "-4");
    EXPECT_EQ(s(exprMulSimplified(N(2), N(3))), "6");
    // A zero factor yields the null forest and not the number 0, so that a sum taking it as a term
    // simply returns the other term, as in the first check.
    EXPECT_EQ(s(exprMulSimplified(N(0), Ref(x))), "none");
    EXPECT_EQ(s(exprMulSimplified(Ref(x), N(-1))), "?(x)");
    EXPECT_EQ(s(exprMulSimplified(N(1), Ref(x))), "x");
    // Division by the number 0 folds to a missing value instead of staying in the formula as a
    // quotient.
    EXPECT_TRUE(numIsMissing(exprNodeAt(exprDivSimplified(Ref(x), N(0)), 0)->value.d));
    EXPECT_EQ(s(exprDivSimplified(N(6), N(3))), "2");
    EXPECT_EQ(s(exprDivSimplified(nullptr, Ref(x))), "none");
    // Negating a difference swaps its operands, -(x - 1) = 1 - x, and so avoids a negation node.
    EXPECT_EQ(s(exprNegateSimplified(exprMakeSub(Ref(x), N(1)))), "-(1,x)");
    EXPECT_EQ(s(exprNegateSimplified(exprMakeNeg(Ref(x)))), "x");
    // Nested constant powers multiply their exponents: (x^2)^3 = x^6.
    EXPECT_EQ(s(exprPowSimplified(exprMakePow(Ref(x), N(2)), N(3))), "^(x,6)");
    EXPECT_EQ(s(exprPowSimplified(Ref(x), N(-1))), "/(1,x)");
    EXPECT_EQ(s(exprLnSimplified(exprMakeE())), "1");
    smdDispose(t);
}

// Values of a formula and of its rewritten form, as columns of the same table.
std::vector<double> columnValues(SmdTable *t, SmdVar *v) {
    std::vector<double> out;
    for (int32_t r = 0; r < smdGetRowCount(t); r++) {
        double d;
        smdVarValue(t, v, r, &d);
        out.push_back(d);
    }
    return out;
}

TEST(Simplify, SharedSubexpressionsAreComputedOnce) {
    SmdTable *t = fxTable(3, {"x", "y", "f"});
    double xs[3] = {0.5, 1.5, -2}, ys[3] = {2, -1, 0.25};
    for (int32_t r = 0; r < 3; r++) {
        smdVarSetValue(t, smdGetVar(t, 0), r, &xs[r]);
        smdVarSetValue(t, smdGetVar(t, 1), r, &ys[r]);
    }
    SmdVar *x = smdGetVar(t, 0), *y = smdGetVar(t, 1);
    // Every call builds a new product, so repeats in a case are separate subtrees with equal
    // content; the extraction has to find them by comparing, not by identity.
    auto xy = [&] { return exprMakeMul(Ref(x), Ref(y)); };
    struct {
        const char *what;
        std::function<ExprNodes(ExprRecord *)> f;
        std::string want;
        std::vector<std::string> vars;
        double (*value)(double x, double y);
    } cases[] = {
        // (x y + 1)(x y + 1) + sin(x y): x y and x y + 1 are kept, the rest inline.
        {"repeats",
         [&](ExprRecord *) {
             return exprMakeAdd(exprMakeMul(exprMakeAdd(xy(), N(1)), exprMakeAdd(xy(), N(1))), exprMakeSin(xy()));
         },
         "|?=(v0,*(x,y),v1,+(v0,1),+(*(v1,v1),sin(v0)))",
         {"t1", "t2"},
         [](double x, double y) { return (x * y + 1) * (x * y + 1) + sin(x * y); }},
        // Nothing repeats: the same formula, and no variable is left behind.
        {"no repeats",
         [&](ExprRecord *) { return exprMakeAdd(xy(), exprMakeSin(Ref(x))); },
         "+(*(x,y),sin(x))",
         {},
         [](double x, double y) { return x * y + sin(x); }},
        {"one node", [&](ExprRecord *) { return Ref(x); }, "x", {}, [](double x, double) { return x; }},
        // { u := x x; u u + u u }: u keeps its assignment, u u gets a variable.
        {"block",
         [&](ExprRecord *r) {
             // u is added before the extraction runs, so it is v0, and the extracted product
             // becomes v1 under the name t1.
             int32_t u = addVar(r, "u");
             ExprNodes uu1 = exprMakeMul(V(u), V(u)), uu2 = exprMakeMul(V(u), V(u));
             return F(kCodeAssign, {V(u), exprMakeMul(Ref(x), Ref(x)), exprMakeAdd(uu1, uu2)});
         },
         "|?=(v0,*(x,x),v1,*(v0,v0),+(v1,v1))",
         {"u", "t1"},
         [](double x, double) { return 2 * x * x * x * x; }},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        ExprRecord *fr = exprNew(t, smdGetVar(t, 2));
        // The record is passed along because the extraction adds its new variables to it; the
        // returned formula refers to them by index and is meaningful only in that record.
        ExprNodes g = exprExtractCommon(fr, c.f(fr));
        EXPECT_EQ(shape(g), c.want);
        std::vector<std::string> names;
        for (int32_t i = 0; i < exprParmCount(fr, kCodeVar); i++) names.push_back(varName(fr, i));
        EXPECT_EQ(names, c.vars);
        // The rewritten form evaluates with the record's variables.
        exprSetColumnFormula(fr, g);
        drain();
        std::vector<double> got = columnValues(t, smdGetVar(t, 2));
        // Checks that rewriting kept the value. For "repeats" in row 0, x y = 1, so both forms
        // give 2 * 2 + sin(1).
        for (int32_t r = 0; r < 3; r++) EXPECT_DOUBLE_EQ(got[r], c.value(xs[r], ys[r])) << "row " << r;
        exprDispose(fr);
    }
    EXPECT_EQ(exprExtractCommon(nullptr, nullptr), nullptr);
    smdDispose(t);
}

TEST(LinearCombination, PredictionMatchesTheCoefficientsByHand) {
    SmdTable *t = fxTable(3, {"A", "B", "C", "D", "P"});
    double vals[4][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {1, 1, 1}};
    for (int k = 0; k < 4; k++)
        for (int r = 0; r < 3; r++) smdVarSetValue(t, smdGetVar(t, k), r, &vals[k][r]);
    // The null column marks the constant term: its coefficient, 5, is added without a factor.
    SmdVar *cols[5] = {smdGetVar(t, 0), smdGetVar(t, 1), smdGetVar(t, 2), smdGetVar(t, 3), nullptr};
    // One coefficient for each way a term is written: 2 gives 2*A, 0 drops B, 1 gives C without a
    // factor, and a missing value drops D.
    double coef[5] = {2, 0, 1, numMissingValue(), 5};
    ASSERT_EQ(smeLinSetFormula(t, smdGetVar(t, 4), 5, cols, coef), 0);
    ExprRecord *rec = smdVarFormula(smdGetVar(t, 4));
    EXPECT_EQ(shape(rec->nodes), "+(+(*(2,A),C),5)");
    exprEvalNow(rec);
    for (int r = 0; r < 3; r++) {
        double p;
        smdVarValue(t, smdGetVar(t, 4), r, &p);
        // With B and D dropped, the rows are 2 + 7 + 5 = 14, 4 + 8 + 5 = 17 and 6 + 9 + 5 = 20.
        EXPECT_EQ(p, 2 * vals[0][r] + vals[2][r] + 5);
    }
    // Five terms fold as ((t1 + t2) + (t3 + t4)) + t5; pushes past the capacity are dropped.
    smeLinAlloc(5);
    for (int i = 1; i <= 6; i++) smeLinPush(N(i));
    ExprNodes sum = smeLinSum();
    EXPECT_EQ(shape(sum), "+(+(+(1,2),+(3,4)),5)");
    exprNodesDispose(sum);
    smeLinAlloc(1);
    smeLinPush(N(7));
    sum = smeLinSum();
    EXPECT_EQ(shape(sum), "7");
    exprNodesDispose(sum);
    // Summing closes the stack, so a second sum without a new smeLinAlloc finds nothing and
    // returns null.
    EXPECT_EQ(smeLinSum(), nullptr);
    // All coefficients 0: the formula 0.
    double zeros[5] = {0, 0, 0, 0, 0};
    smeLinSetFormula(t, smdGetVar(t, 4), 5, cols, zeros);
    EXPECT_EQ(shape(smdVarFormula(smdGetVar(t, 4))->nodes), "0");
    // A second stack opened before the first is summed is an internal error.
    smeLinAlloc(2);
    int32_t before = alertLast()->count;
    // The answer is set up before the call that raises the alert. The alert is then recognized by
    // the count of the last one rising by 1.
    TDAnswer("alert", 1);
    smeLinAlloc(2);
    EXPECT_EQ(alertLast()->count, before + 1);
    // Closes the stack left open by the check above, so that it does not outlast the test.
    exprNodesDispose(smeLinSum());
    // Setting P's formula can leave its record queued, so the queue is emptied while the table
    // still exists.
    fxDrainQueue();
    smdDispose(t);
}
}  // namespace

}  // namespace derivetest
