// Node arrays: navigation, splice, replace, copy and join, and the hooks
// that keep a formula record's counters equal to the nodes it holds.
#include "formula/tests/fxtest.h"

namespace nodestest {

namespace {
constexpr uint32_t C(const char (&c)[5]) { return frmCode(c); }

ExprNodes num(double x) { return exprMakeNumber(x); }
ExprNodes miss() { return exprNewPlaceholder(); }

TEST(Nodes, OneNodeArrayAndNewRoot) {
    ExprNodes one = num(1);
    ExprNode *n = exprNodeAt(one, 0);
    int32_t index = -1;
    EXPECT_EQ(exprNodeHeader(n, &index), exprHeaderOf(one));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(exprNodeFirstChild(n), nullptr);
    EXPECT_EQ(exprNodeNextSibling(n), nullptr);
    EXPECT_EQ(exprNodeSubtreeSize(n), 1);
    EXPECT_EQ(exprNodeAt(one, 1), nullptr);
    EXPECT_EQ(exprNodeAt(one, -1), nullptr);
    exprNodesDispose(one);

    // A forest of three roots becomes the three arguments of a new root.
    ExprNodes forest = exprNodesJoin(exprNodesJoin(num(1), num(2)), num(3));
    ExprNodes maxNode = exprNewRoot(frmLookup(C("max ")), forest);
    ASSERT_NE(maxNode, nullptr);
    EXPECT_EQ(exprNodeChildCount(exprNodeAt(maxNode, 0)), 3);
    EXPECT_TRUE(fxPayloadsPacked(maxNode));
    EXPECT_EQ(exprNodeAt(maxNode, 3)->value.d, 3.0);
    exprNodesDispose(maxNode);
    ExprNodes lone = exprNewRoot(frmLookup(kCodeMissing), nullptr);
    EXPECT_EQ(exprNodesCount(lone), 1);
    exprNodesDispose(lone);
    EXPECT_EQ(exprNewRoot(nullptr, num(4)), nullptr);  // the array is disposed
}

// (1 + 2) * (3 - 4): navigation in every direction.
TEST(Nodes, Navigation) {
    ExprNodes f = exprMakeMul(exprMakeAdd(num(1), num(2)), exprMakeSub(num(3), num(4)));
    ASSERT_EQ(exprNodesCount(f), 7);
    ExprNode *mul = exprNodeAt(f, 0), *add = exprNodeAt(f, 1), *two = exprNodeAt(f, 3), *sub = exprNodeAt(f, 4);
    EXPECT_EQ(exprNodeFirstChild(mul), add);
    EXPECT_EQ(exprNodeNextSibling(add), sub);
    EXPECT_EQ(exprNodeNextSibling(two), nullptr);  // the parent's sibling is no sibling
    EXPECT_EQ(exprNodePrevSibling(sub), add);
    EXPECT_EQ(exprNodeParent(two), add);
    EXPECT_EQ(exprNodeParent(mul), nullptr);
    EXPECT_EQ(exprNodeSubtreeSize(add), 3);
    EXPECT_EQ(exprNodeNext(two), sub);
    EXPECT_EQ(exprNodePrev(sub), two);
    int32_t i = -1;
    exprNodeHeader(exprNodeAt(f, 6), &i);
    EXPECT_EQ(i, 6);
    exprNodesDispose(f);
}

// Nodes with payloads of several sizes, so that offsets must move.
ExprNodes payloadFormula() {
    ExprNodes a = exprMakeBinary(C("log "), num(8), num(2));             // 4 + 12 + 12
    ExprNodes b = exprMakeBinary(C("rnd "), num(1.25), num(1));          // 8 + 12 + 12
    ExprNodes c = exprMakeOver(C("()  "), exprMakeAdd(num(5), miss()));  // 8
    return exprMakeAdd(exprMakeMul(a, b), c);
}

TEST(Nodes, ReplaceAndSpliceKeepPayloadsAndAgree) {
    for (int route = 0; route < 2; route++) {
        SCOPED_TRACE(route);
        ExprNodes f = payloadFormula();
        // Replace the 'rnd ' subtree (index 5, three nodes) by a larger one.
        ASSERT_EQ(exprNodeCode(exprNodeAt(f, 5)), C("rnd "));
        ExprNodes big = exprMakeBinary(C("log "), exprMakeMul(num(6), num(7)), num(10));
        int32_t depth = exprNodeAt(f, 5)->depth;
        if (route == 0) ASSERT_EQ(exprNodesReplace(f, 5, 3, big, depth), 0);
        else ASSERT_EQ(exprNodesSplice(&f, 5, 3, big, depth), 0);
        EXPECT_TRUE(fxPayloadsPacked(f));
        auto shape = fxShape(f);
        std::vector<std::pair<uint32_t, int>> want = {
            {kCodeAdd, 0},  {kCodeMul, 1}, {C("log "), 2},   {kCodeNumber, 3}, {kCodeNumber, 3},
            {C("log "), 2}, {kCodeMul, 3}, {kCodeNumber, 4}, {kCodeNumber, 4}, {kCodeNumber, 3},
            {C("()  "), 1}, {kCodeAdd, 2}, {kCodeNumber, 3}, {kCodeMissing, 3}};
        EXPECT_EQ(shape, want);
        EXPECT_EQ(exprNodeAt(f, 8)->value.d, 7.0);
        EXPECT_EQ(exprNodeAt(f, 12)->value.d, 5.0);
        exprNodesDispose(f);
    }
}

TEST(Nodes, SpliceOfALargerSourceMovesTheOwner) {
    SmdTable *t = fxTable(3, {"x", "y"});
    SmdVar *x = smdGetVar(t, 0), *y = smdGetVar(t, 1);
    ExprRecord *rec = exprNew(t, y);
    exprAttach(rec, exprMakeAdd(exprMakeColumnRef(x), num(1)), 0);
    ExprNodes before = rec->nodes;
    // Three nodes replace the one literal: more than both sides (2 and 0).
    ExprNodes src = exprMakeMul(exprMakeColumnRef(x), exprMakeColumnRef(x));
    ASSERT_EQ(exprNodesSplice(&rec->nodes, 2, 1, src, 1), 0);
    EXPECT_EQ(rec->nodes, src);
    EXPECT_NE(rec->nodes, before);
    EXPECT_EQ(exprHeaderOf(rec->nodes)->h.owner, rec);
    EXPECT_EQ(exprColumnRefCount(rec, x), 3);
    EXPECT_TRUE(fxPayloadsPacked(rec->nodes));
    // Replacing one reference by another column drops it exactly once.
    ASSERT_EQ(exprNodesSplice(&rec->nodes, 1, 1, exprMakeColumnRef(y), 1), 0);
    EXPECT_EQ(exprColumnRefCount(rec, x), 2);
    EXPECT_EQ(exprColumnRefCount(rec, y), 1);
    exprDispose(rec);
    EXPECT_EQ(x->listeners.first, nullptr);
    smdDispose(t);
}

TEST(Nodes, CopiesOwnTheirTexts) {
    ExprNodes f = exprMakeConcat(exprMakeString(PSTR("abc")), exprMakeString(PSTR("de")));
    ExprNodes copy = exprNodesCopy(f, 1, 2);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(exprNodeAt(copy, 0)->depth, 0);
    EXPECT_NE(exprNodeAt(copy, 0)->value.text, exprNodeAt(f, 1)->value.text);
    exprNodesDispose(copy);
    Handle text = exprNodeAt(f, 1)->value.text;
    ASSERT_EQ(GetHandleSize(text), 3);
    EXPECT_EQ(0, memcmp(*text, "abc", 3));
    exprNodesDispose(f);
}

TEST(Nodes, JoinConsumesBoth) {
    EXPECT_EQ(exprNodesJoin(nullptr, num(1)), nullptr);
    EXPECT_EQ(exprNodesJoin(num(1), nullptr), nullptr);
    ExprNodes b = num(2);
    EXPECT_EQ(exprNodesJoinOpt(nullptr, b), b);
    ExprNodes j = exprNodesJoinOpt(num(1), b);
    EXPECT_EQ(fxShape(j), (std::vector<std::pair<uint32_t, int>>{{kCodeNumber, 0}, {kCodeNumber, 0}}));
    exprNodesDispose(j);
}

// The count is 16-bit: an array never grows beyond 32767 nodes.
TEST(Nodes, NodeCountCannotOverflow) {
    ExprNodes a = miss();
    for (int i = 0; i < 14; i++) a = exprNodesJoin(a, exprNodesCopy(a, 0, exprNodesCount(a)));
    ASSERT_EQ(exprNodesCount(a), 16384);
    ExprNodes b = exprNodesCopy(a, 0, 16383);
    ExprNodes full = exprNodesJoin(exprNodesCopy(a, 0, 16384), b);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(exprNodesCount(full), 32767);
    EXPECT_EQ(exprNewRoot(frmLookup(C("max ")), full), nullptr);
    ExprNodes more = exprNodesJoin(a, miss());  // 16385 still fits
    EXPECT_NE(more, nullptr);
    exprNodesDispose(more);
}

// Attaching runs every add hook once; removing nodes runs the remove hooks.
TEST(Nodes, HooksKeepTheCounters) {
    SmdTable *t = fxTable(4, {"x", "y"});
    SmdVar *x = smdGetVar(t, 0), *y = smdGetVar(t, 1);
    ExprRecord *rec = exprNew(t, y);
    ExprNodes f = exprMakeAdd(exprMakeMean(exprMakeColumnRef(x)), exprMakeColumnRefWith(x, exprMakeRowNumber()));
    exprAttach(rec, f, 0);
    EXPECT_EQ(exprColumnRefCount(rec, x), 2);
    EXPECT_EQ(rec->wholeTableCount, 1);
    EXPECT_EQ(rec->crossRowCount, 2);  // the mean and the subscripted reference
    // Take out the mean's subtree.
    ASSERT_EQ(exprNodesSplice(&rec->nodes, 1, 2, miss(), 1), 0);
    EXPECT_EQ(exprColumnRefCount(rec, x), 1);
    EXPECT_EQ(rec->wholeTableCount, 0);
    EXPECT_EQ(rec->crossRowCount, 1);
    exprDispose(rec);
    smdDispose(t);
}
}  // namespace

}  // namespace nodestest
