// Insert handlers on a formula record: where the selection climbs to by
// precedence, the default arguments and the selection after, unary minus,
// the index letter, and the editing operations on the tree.
#include "formula/tests/fxtest.h"

namespace inserttest {

namespace {

constexpr uint32_t C(const char (&c)[5]) { return frmCode(c); }
using Shape = std::vector<std::pair<uint32_t, int>>;

struct Insert : ::testing::Test {
    SmdTable *t = nullptr;
    ExprRecord *rec = nullptr;
    void SetUp() override {
        t = fxTable(2, {"a", "b", "c"});
        rec = exprNew(t, smdGetVar(t, 2));
    }
    void TearDown() override {
        fxDrainQueue();
        smdDispose(t);
    }
    ExprNodes col(int i) { return exprMakeColumnRef(smdGetVar(t, i)); }
    void start(ExprNodes n, int16_t selection) {
        fxAttachUnchecked(rec, n);
        rec->selection = selection;
    }
    int32_t pick(uint32_t code) {
        FrmDescriptor *d = frmLookup(code);
        return d->h.frmInsert(rec, d);
    }
};

TEST_F(Insert, TheSelectionClimbsWhilePrecedenceBinds) {
    struct Case {
        uint32_t code;
        Shape shape;
        int16_t selection;
    } cases[] = {
        // b selected in a * b: a sum wraps the product, a power only b.
        {C("+   "), {{C("+   "), 0}, {C("*   "), 1}, {kCodeColumn, 2}, {kCodeColumn, 2}, {kCodeMissing, 1}}, 4},
        {C("^   "), {{C("*   "), 0}, {kCodeColumn, 1}, {C("^   "), 1}, {kCodeColumn, 2}, {kCodeNumber, 2}}, 4},
        // sin keeps the old selection as its argument, selected.
        {C("sin "), {{C("*   "), 0}, {kCodeColumn, 1}, {C("sin "), 1}, {kCodeColumn, 2}}, 3},
        // a sum takes 1 and NRow as limits and selects its body.
        {kCodeSum,
         {{C("*   "), 0}, {kCodeColumn, 1}, {kCodeSum, 1}, {kCodeColumn, 2}, {kCodeNumber, 2}, {C("n   "), 2}},
         3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        start(exprMakeMul(col(0), col(1)), 2);
        EXPECT_EQ(pick(c.code), 0);
        EXPECT_EQ(fxShape(rec->nodes), c.shape);
        EXPECT_EQ(rec->selection, c.selection);
        exprNodesDispose(rec->nodes);
        rec->nodes = nullptr;
    }
}

TEST_F(Insert, UnaryMinusTogglesAndFlips) {
    // On the second operand of a + b: a - b.
    start(exprMakeAdd(col(0), col(1)), 2);
    EXPECT_EQ(pick(kCodeNegate), 0);
    EXPECT_EQ(exprNodeCode(exprNodeAt(rec->nodes, 0)), C("-   "));
    exprNodesDispose(rec->nodes);
    // On the literal 3: -3.
    start(exprMakeNumber(3), 0);
    EXPECT_EQ(pick(kCodeNegate), 0);
    EXPECT_EQ(exprNodeAt(rec->nodes, 0)->value.d, -3.0);
    exprNodesDispose(rec->nodes);
    // Twice on a: a again.
    start(col(0), 0);
    EXPECT_EQ(pick(kCodeNegate), 0);
    EXPECT_EQ(fxShape(rec->nodes), (Shape{{kCodeNegate, 0}, {kCodeColumn, 1}}));
    EXPECT_EQ(pick(kCodeNegate), 0);
    EXPECT_EQ(fxShape(rec->nodes), (Shape{{kCodeColumn, 0}}));
    exprNodesDispose(rec->nodes);
    rec->nodes = nullptr;
}

TEST_F(Insert, IndexLetterNeedsASum) {
    start(col(0), 0);
    EXPECT_EQ(pick(kCodeIndex), 141);
    exprNodesDispose(rec->nodes);
    ExprNodes s = exprMakeOver(
        kCodeSum, exprNodesJoin(exprNodesJoin(exprNewPlaceholder(), exprMakeNumber(1)), exprMakeRowCount()));
    exprNodePayload(exprNodeAt(s, 0))[0] = 'j';
    start(s, 1);
    EXPECT_EQ(pick(kCodeIndex), -1);
    EXPECT_EQ(exprNodeCode(exprNodeAt(rec->nodes, 1)), kCodeIndex);
    EXPECT_EQ(exprNodePayload(exprNodeAt(rec->nodes, 1))[0], 'j');
    exprNodesDispose(rec->nodes);
    rec->nodes = nullptr;
}

TEST_F(Insert, ClearingPlaceholdersUnwraps) {
    // a + placeholder: clearing the placeholder leaves a.
    start(exprMakeAdd(col(0), exprNewPlaceholder()), 2);
    calcClearSelection(rec, 0);
    EXPECT_EQ(fxShape(rec->nodes), (Shape{{kCodeColumn, 0}}));
    exprNodesDispose(rec->nodes);
    // a - b: clearing a and then its placeholder leaves -b.
    start(exprMakeSub(col(0), col(1)), 1);
    calcClearSelection(rec, 0);
    EXPECT_EQ(fxShape(rec->nodes), (Shape{{C("-   "), 0}, {kCodeMissing, 1}, {kCodeColumn, 1}}));
    calcClearSelection(rec, 0);
    EXPECT_EQ(fxShape(rec->nodes), (Shape{{kCodeNegate, 0}, {kCodeColumn, 1}}));
    exprNodesDispose(rec->nodes);
    // sin of a placeholder: clearing it leaves a placeholder.
    start(exprMakeOver(C("sin "), exprNewPlaceholder()), 1);
    calcClearSelection(rec, 0);
    EXPECT_EQ(fxShape(rec->nodes), (Shape{{kCodeMissing, 0}}));
    exprNodesDispose(rec->nodes);
    rec->nodes = nullptr;
}

}  // namespace

}  // namespace inserttest
