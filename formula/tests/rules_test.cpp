// The registry, type rules, parameter lists, builders and the correctness pass.
#include "formula/tests/fxtest.h"
#include <algorithm>

namespace {
// The array bound of 5 counts the terminating zero, so only literals of exactly four characters
// compile; shorter codes are padded with blanks, as in "max ".
constexpr uint32_t C(const char (&c)[5]) { return frmCode(c); }
ExprNodes num(double x) { return exprMakeNumber(x); }
ExprNodes text(const char *s) { return exprMakeString(FxPStr(s)); }
ExprNodes miss() { return exprNewPlaceholder(); }

TEST(Registry, LookupsAndChildCounts) {
    // Every code registered once, the tree ordered by unsigned code.
    std::vector<uint32_t> inOrder;
    // Visits the lower branch, the node and then the higher branch, so the codes come out
    // ascending exactly when the tree is ordered correctly. It is a std::function because the
    // lambda has to call itself.
    std::function<void(FrmDescriptor *)> walk = [&](FrmDescriptor *d) {
        if (!d) return;
        walk(d->lower);
        inOrder.push_back(d->code);
        walk(d->higher);
    };
    walk(frmRoot());
    EXPECT_EQ(inOrder.size(), 143u);
    EXPECT_TRUE(std::is_sorted(inOrder.begin(), inOrder.end()));
    EXPECT_EQ(frmRoot()->code, C("flor"));  // the first registered
    // The old layout has a number for this code, 20, but no descriptor exists, which fits its
    // being read there as a missing value.
    EXPECT_EQ(frmLookup(C("stak")), nullptr);
    EXPECT_NE(frmLookup(C("abcd")), frmLookup(C("ABCD")));
    FrmDescriptor *sum = frmLookup(kCodeSum);
    // Registering a code a second time is refused with null, and the next line checks that the
    // first descriptor is still the one found.
    EXPECT_EQ(frmNew(frmSizeUnnamed, 0, 0, 1, kCodeSum, 0, 0, 0, 0, 0, nullptr), nullptr);
    EXPECT_EQ(frmLookup(kCodeSum), sum);
    // fixed + k × group + trailing.
    struct {
        uint32_t code;
        int children;
        bool fits;
    } counts[] = {{kCodeIf, 3, true},     {kCodeIf, 5, true},     {kCodeIf, 4, false},    {kCodeChoose, 4, true},
                  {kCodeChoose, 1, true}, {kCodeMatch, 2, true},  {kCodeMatch, 3, false}, {kCodeAdd, 2, true},
                  {kCodeAdd, 3, false},   {kCodeColumn, 0, true}, {kCodeColumn, 1, true}, {kCodeAssign, 1, true},
                  {kCodeAssign, 3, true}, {C("mung"), 4, true},   {C("max "), 5, true},   {kCodeNumber, 1, false}};
    // For 'if' the group is a condition with its value and the trailing child is the else: 3 = 2 +
    // 1 and 5 = 2 × 2 + 1 fit, while 4 leaves a pair without its second half.
    for (auto &c : counts) EXPECT_EQ(frmChildCountFits(frmLookup(c.code), c.children), c.fits) << std::hex << c.code;
    // A few descriptors as registered.
    EXPECT_EQ(frmLookup(C("-   "))->flags, 16u);
    EXPECT_EQ(frmLookup(C("and "))->flags, 9u);
    EXPECT_EQ(frmLookup(C("and "))->precedence, 1u);
    EXPECT_EQ(frmLookup(C("gam "))->flags, 64u);
    EXPECT_EQ(frmLookup(C("chdl"))->nameIndex, 18);
    EXPECT_EQ(frmLookup(kCodeDiv)->nameList, 0);
    EXPECT_EQ(frmLookup(kCodeText)->savedSize, 256);
}

struct TypeCase {
    const char *what;
    // Called once per case, since the check writes result types into the nodes it visits.
    std::function<ExprNodes()> make;
    uint32_t expected;
    int offender;       // node index, -1 none
    uint32_t rootType;  // a failed check stops before it sets the node's type
};

TEST(TypeRules, Table) {
    // Type 1 is numeric and 2 is text; an expected type of 0 accepts either. The offender is an
    // array index: in the 'if' with a text as else, the children are nodes 1, 2 and 3, so 3 is
    // reported. A root type of 0 appears where the result depends on arguments that did not agree,
    // as in 'if' and max, whereas comparisons, color and length show 1 even when an argument is
    // refused.
    TypeCase cases[] = {
        {"mung text find, missing replacement", [] { return exprMakeMung(text("abc"), num(1), text("b"), miss()); }, 0,
         -1, 1},
        {"mung text replacement", [] { return exprMakeMung(text("abc"), num(1), text("b"), text("x")); }, 0, -1, 2},
        {"mung used as number", [] { return exprMakeMung(text("abc"), num(1), text("b"), text("x")); }, 1, 0, 2},
        {"if: else of another type", [] { return exprMakeIf(exprNodesJoin(exprNodesJoin(num(1), num(2)), text("x"))); },
         0, 3, 0},
        {"if: all numeric", [] { return exprMakeIf(exprNodesJoin(exprNodesJoin(num(1), num(2)), num(3))); }, 1, -1, 1},
        {"assign to a literal",
         [] { return exprMakeOver(kCodeAssign, exprNodesJoin(exprNodesJoin(num(1), num(2)), num(3))); }, 0, 1, 0},
        {"max of number and text", [] { return exprMakeMax(exprNodesJoin(num(1), text("a"))); }, 0, 2, 0},
        {"max learns from a later argument", [] { return exprMakeMax(exprNodesJoin(miss(), num(2))); }, 0, -1, 1},
        {"color of text", [] { return exprMakeColorOf(text("a")); }, 0, 1, 1},
        {"color of where text is expected", [] { return exprMakeColorOf(exprMakeRowStateLiteral(1)); }, 2, 0, 1},
        {"comparison of text and number", [] { return exprMakeLT(text("a"), num(1)); }, 0, 2, 1},
        {"comparison used as text", [] { return exprMakeLT(num(2), num(1)); }, 2, 0, 1},
        {"substring arguments", [] { return exprMakeSubs(text("abc"), num(1), num(2)); }, 2, -1, 2},
        {"length of a number", [] { return exprMakeLength(num(1)); }, 1, 1, 1},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        ExprNodes n = c.make();
        ASSERT_NE(n, nullptr);
        ExprNode *bad = exprTypeCheckArray(n, c.expected);
        // Stays -1 when the check returns null, which is how the table writes "no offender".
        int at = -1;
        if (bad) exprNodeHeader(bad, &at);
        EXPECT_EQ(at, c.offender);
        EXPECT_EQ(exprNodeAt(n, 0)->resultType, c.rootType);
        exprNodesDispose(n);
    }
}

TEST(Hooks, CountersAndConstants) {
    SmdTable *t = fxTable(3, {"x", "z"});
    ExprRecord *rec = exprNew(t, smdGetVar(t, 1));
    exprAttach(
        rec, exprMakeAdd(exprMakeMean(exprMakeColumnRef(smdGetVar(t, 0))), exprMakeMul(exprMakePi(), exprMakeE())), 0);
    EXPECT_EQ(rec->wholeTableCount, 1);
    EXPECT_EQ(rec->crossRowCount, 1);
    // Array order is '+' 0, mean 1, column 2, product 3, pi 4 and e 5. Once attached, the two
    // constants carry their value and the constant flag in the node itself.
    EXPECT_EQ(exprNodeAt(rec->nodes, 4)->value.d, 3.141592653589793);
    EXPECT_TRUE(exprNodeAt(rec->nodes, 5)->flags & exprNodeConstant);
    // Takes out nodes 1 and 2, the mean with its column, and puts one placeholder at depth 1. Both
    // counters must fall back to 0, or the record would go on being treated as one that reads
    // whole columns.
    ASSERT_EQ(exprNodesSplice(&rec->nodes, 1, 2, miss(), 1), 0);
    EXPECT_EQ(rec->wholeTableCount, 0);
    EXPECT_EQ(rec->crossRowCount, 0);
    exprDispose(rec);
    // 'n   ' without a table counts nothing.
    ExprRecord *bare = exprNew(nullptr, nullptr);
    exprAttach(bare, exprMakeRowCount(), 0);
    EXPECT_EQ(bare->wholeTableCount, 0);
    exprDispose(bare);
    smdDispose(t);
}

TEST(ParmLists, Operations) {
    ExprRecord *rec = exprNew(nullptr, nullptr);
    // The result is the index of the new parameter, or -1 when the name is taken.
    EXPECT_EQ(exprParmAdd(rec, kCodeParm, PSTR("B1")), 0);
    EXPECT_EQ(exprParmAdd(rec, kCodeParm, PSTR("b1")), -1);  // names match without case
    exprParmAdd(rec, kCodeParm, PSTR("b2"));
    exprParmAdd(rec, kCodeParm, PSTR("b3"));
    // p0 + p1 × p2: deleting p1 turns it into a missing value and p2 into p1.
    exprAttach(rec, exprMakeAdd(exprMakeParm(0), exprMakeMul(exprMakeParm(1), exprMakeParm(2))), 0);
    // Before the deletion the nodes are '+' 0, p0 1, '*' 2, p1 3 and p2 4. Node 3 becomes a
    // missing value in place, so node 4 keeps its position, while the list index it holds drops
    // from 2 to 1 to follow the shortened list.
    ASSERT_EQ(exprParmDelete(rec, kCodeParm, 1), 0);
    EXPECT_EQ(exprParmCount(rec, kCodeParm), 2);
    EXPECT_EQ(exprNodeCode(exprNodeAt(rec->nodes, 3)), kCodeMissing);
    EXPECT_EQ(exprListIndexOfNode(exprNodeAt(rec->nodes, 4)), 1);
    // Two parameters are left, so index 5 is out of range and is reported as an error without
    // touching the list.
    EXPECT_EQ(exprParmDelete(rec, kCodeParm, 5), paramErr);
    // The only variable: deleting it removes the list.
    exprParmAdd(rec, kCodeVar, PSTR("v"));
    ASSERT_EQ(exprParmDelete(rec, kCodeVar, 0), 0);
    EXPECT_EQ(exprParmHasList(rec, kCodeVar), 0);
    // Texts: a short buffer gets the start and the whole length.
    exprParmSetValue(rec, kCodeParm, 0, 2, "hello", 5);
    char buf[3];
    int32_t size = 0;
    exprParmGetValue(rec, kCodeParm, 0, buf, 3, &size);
    // The size is the full length of the stored text, not the number of bytes copied, so a caller
    // can see that 3 bytes were not enough. No terminator is written.
    EXPECT_EQ(size, 5);
    EXPECT_EQ(0, memcmp(buf, "hel", 3));
    // A null pointer with length 0 stores an empty text.
    exprParmSetValue(rec, kCodeParm, 0, 2, nullptr, 0);
    exprParmGetValue(rec, kCodeParm, 0, buf, 3, &size);
    EXPECT_EQ(size, 0);
    // Unique names from a template.
    ExprRecord *cse = exprNew(nullptr, nullptr);
    exprParmAdd(cse, kCodeVar, PSTR("cse1"));
    exprParmAdd(cse, kCodeVar, PSTR("cse2"));
    int32_t counter = 1;
    Str255 name;
    // The counter takes the place of ^X. Starting at 1, cse1 and cse2 are taken, so cse3 is
    // returned and the counter is left at 3, where a following search can go on.
    exprParmUniqueName(cse, kCodeVar, PSTR("cse^X"), &counter, name);
    // The name is a Pascal string: its first byte is the length and the characters follow.
    EXPECT_EQ(std::string((char *)name + 1, name[0]), "cse3");
    EXPECT_EQ(counter, 3);
    exprDispose(cse);
    exprDispose(rec);
}

TEST(Builders, ShapesAndFailures) {
    ExprNodes add = exprMakeAdd(num(1), num(2));
    EXPECT_EQ(fxShape(add), (std::vector<std::pair<uint32_t, int>>{{kCodeAdd, 0}, {kCodeNumber, 1}, {kCodeNumber, 1}}));
    // The product takes over the array of the sum, so add must not be used or disposed after this
    // call.
    ExprNodes mul = exprMakeMul(add, num(3));  // (1 + 2) × 3 keeps the sum whole
    EXPECT_EQ(fxShape(mul)[1], std::make_pair((uint32_t)kCodeAdd, 1));
    EXPECT_EQ(fxShape(mul)[4], std::make_pair((uint32_t)kCodeNumber, 1));
    // Built nodes belong to no record until they are attached.
    EXPECT_EQ(exprHeaderOf(mul)->h.owner, nullptr);
    exprNodesDispose(mul);
    // A null operand makes the whole builder return null, so a failure deep inside nested calls
    // reaches the outermost result and one check there is enough.
    EXPECT_EQ(exprMakeInLELE(num(1), nullptr, num(3)), nullptr);
    EXPECT_EQ(exprMakePow(num(2), nullptr), nullptr);
    ExprNodes m = exprMakeNumber(numMissingValue());
    EXPECT_TRUE(exprNodeAt(m, 0)->flags & exprNodeConstant);
    exprNodesDispose(m);
    ExprNodes s = exprMakeSum(num(1), num(2), num(3));
    EXPECT_EQ(exprNodeChildCount(exprNodeAt(s, 0)), 3);
    // The letter of the index is still 0 here; the correctness pass hands it out.
    EXPECT_EQ(exprNodePayload(exprNodeAt(s, 0))[0], 0);
    exprNodesDispose(s);
}

// The codes of a checked formula, parentheses included.
std::vector<uint32_t> checked(ExprNodes n) {
    // Takes the address because added parentheses make the array grow, which can move it. The
    // function consumes n, so each caller can pass a freshly built formula.
    EXPECT_EQ(exprCheckCorrectness(&n), 0);
    std::vector<uint32_t> out;
    for (auto &p : fxShape(n)) out.push_back(p.first);
    exprNodesDispose(n);
    return out;
}

// The tree already fixes the grouping; parentheses are added where the written formula would
// otherwise read differently. At equal precedence only the right operand needs them: 1 - (2 - 3)
// is 2, but 1 - 2 - 3 is -4, which is what (1 - 2) - 3 means anyway. The operands of a division
// get none, and neither does a negative number or a negation inside a product.
TEST(Correctness, ParenthesesByPrecedence) {
    const uint32_t P = kCodeParens, N = kCodeNumber;
    EXPECT_EQ(checked(exprMakeMul(exprMakeAdd(num(1), num(2)), num(3))),
              (std::vector<uint32_t>{kCodeMul, P, kCodeAdd, N, N, N}));
    EXPECT_EQ(checked(exprMakeAdd(exprMakeMul(num(1), num(2)), num(3))),
              (std::vector<uint32_t>{kCodeAdd, kCodeMul, N, N, N}));
    EXPECT_EQ(checked(exprMakeSub(num(1), exprMakeSub(num(2), num(3)))),
              (std::vector<uint32_t>{kCodeSub, N, P, kCodeSub, N, N}));
    EXPECT_EQ(checked(exprMakeSub(exprMakeSub(num(1), num(2)), num(3))),
              (std::vector<uint32_t>{kCodeSub, kCodeSub, N, N, N}));
    EXPECT_EQ(checked(exprMakeDiv(num(1), exprMakeAdd(num(2), num(3)))),
              (std::vector<uint32_t>{kCodeDiv, N, kCodeAdd, N, N}));
    EXPECT_EQ(checked(exprMakeMul(num(-1), exprMakeNeg(num(2)))), (std::vector<uint32_t>{kCodeMul, N, kCodeNegate, N}));
    EXPECT_EQ(checked(exprMakeLT(num(1), exprMakeLT(num(2), num(3)))),
              (std::vector<uint32_t>{C("<   "), N, P, C("<   "), N, N}));
}

TEST(Correctness, IndexLetters) {
    // Five nested sums: j, k, l, m, then j again; an index outside every sum goes.
    ExprNodes body = exprMakeIndex(' ');
    // Each round wraps the body in another sum, so the last one built is the outermost and comes
    // first in the array. Reading the letters in array order therefore goes from outside to
    // inside, and the fifth, innermost sum starts again with j.
    for (int i = 0; i < 5; i++) body = exprMakeSum(body, num(1), num(2));
    ExprNodes f = exprMakeAdd(body, exprMakeIndex('j'));
    ASSERT_EQ(exprCheckCorrectness(&f), 0);
    std::string letters;
    for (int32_t i = 0; i < exprNodesCount(f); i++)
        if (exprNodeCode(exprNodeAt(f, i)) == kCodeSum) letters += (char)exprNodePayload(exprNodeAt(f, i))[0];
    EXPECT_EQ(letters, "jklmj");
    // The last node is the 'j' added beside the sums. It bears a letter in use, but no sum
    // encloses it, so it becomes a missing value.
    EXPECT_EQ(exprNodeCode(exprNodeAt(f, exprNodesCount(f) - 1)), kCodeMissing);
    exprNodesDispose(f);
    // A record whose formula is not modified is not checked again.
    ExprRecord *rec = exprNew(nullptr, nullptr);
    fxAttachUnchecked(rec, exprMakeMul(exprMakeAdd(num(1), num(2)), num(3)));
    rec->flags &= ~exprModified;
    ASSERT_EQ(exprCheckCorrectness(&rec->nodes), 0);
    // A check would have put parentheses around the sum and made it 6 nodes; 5 shows that the pass
    // left the array alone.
    EXPECT_EQ(exprNodesCount(rec->nodes), 5);
    exprDispose(rec);
}
}  // namespace

namespace {
// (a + b) + c flattened at the outer '+' becomes a + (b + c); the record's
// counters stay exact and a selection inside a moves with it.
TEST(Chains, RotationsKeepValuesAndCounters) {
    SmdTable *t = fxTable(2, {"a", "z"});
    ExprRecord *rec = exprNew(t, smdGetVar(t, 1));
    SmdVar *a = smdGetVar(t, 0);
    exprAttach(rec, exprMakeAdd(exprMakeAdd(exprMakeColumnRef(a), exprMakeNumber(2)), exprMakeNumber(3)), 0);
    // Nodes are '+' 0, inner '+' 1, column 2, and the numbers 3 and 4. The rotation moves the
    // column to 1 and the inner '+' to 2, and the selection must follow the column.
    rec->selection = 2;  // the column reference
    int32_t p = 0;
    ASSERT_EQ(exprFlattenChainAt(&rec->nodes, &p), 0);
    std::vector<std::pair<uint32_t, int>> want = {
        {kCodeAdd, 0}, {kCodeColumn, 1}, {kCodeAdd, 1}, {kCodeNumber, 2}, {kCodeNumber, 2}};
    EXPECT_EQ(fxShape(rec->nodes), want);
    // The position is passed in as the outer '+' and comes back as the inner '+', now the right
    // operand, from where the chain can be followed further.
    EXPECT_EQ(p, 2);
    EXPECT_EQ(rec->selection, 1);
    // The rotation moves nodes without adding or removing a reference, so the count must neither
    // double nor drop.
    EXPECT_EQ(exprColumnRefCount(rec, a), 1);
    EXPECT_EQ(exprNodeAt(rec->nodes, 4)->value.d, 3.0);
    // (a - b) - c stays as it is: rotating would change its value.
    ExprRecord *sub = exprNew(t, nullptr);
    exprAttach(sub, exprMakeSub(exprMakeSub(exprMakeNumber(1), exprMakeNumber(2)), exprMakeNumber(3)), 0);
    p = 0;
    ExprNodes before = sub->nodes;
    ASSERT_EQ(exprFlattenChainAt(&sub->nodes, &p), 0);
    // (1 - 2) - 3 is -4 while 1 - (2 - 3) is 2, so nothing may be rotated; the same pointer shows
    // that the array was not even replaced.
    EXPECT_EQ(sub->nodes, before);
    EXPECT_EQ(exprNodeCode(exprNodeAt(sub->nodes, 1)), kCodeSub);
    exprDispose(sub);
    exprDispose(rec);
    smdDispose(t);
}
}  // namespace
