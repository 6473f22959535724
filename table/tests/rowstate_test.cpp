// Row states: the batch, its listeners, the kept counts and the collector.
#include "table/tests/tbltest.h"
#include <random>

namespace {
// Runs the row-state calls on small numeric tables and checks that three things agree: the word
// stored for a row, the counts the table keeps per bit, and what listeners are told. The two
// listener procs reach the running test through gCalls, so a test that registers them must first
// point gCalls at its own Calls and set t. Tables are built and disposed inside each test, so no
// row state passes from one to the next.
struct Calls {
    std::vector<std::string> log;
    SmdTable *t = nullptr;
    int32_t lastCount = 0;
};
Calls *gCalls;
// Compares the stored word of the batch's first row with the incoming one: "before-old" means they
// differ, plain "before" that they match or the batch is empty. The count test must come first,
// since rows[0] does not exist in an empty batch.
int32_t beforeProc(intptr_t, const int32_t *rows, const uint16_t *words, int32_t count) {
    gCalls->lastCount = count;
    // The words are not written yet.
    gCalls->log.push_back(count > 0 && gCalls->t->rowStates[rows[0]] != words[0] ? "before-old" : "before");
    return 1;
}
int32_t afterProc(intptr_t, const int32_t *rows, const uint16_t *words, int32_t count) {
    gCalls->log.push_back("after");
    return 1;
}
SmdTable *stateTable(int32_t n) { return tblNumeric(std::vector<double>(n, 1.0)); }
}  // namespace

TEST(RowState, CollectorSizes) {
    SmdTable *t = stateTable(50);
    RowStateCollect *c = rowStateCollectNew(t, 0);
    // The two sizes show that capacity is neither fixed nor a plain share of the rows: 1000 rows
    // give 200, a fifth, but 50 rows give 20, not 10.
    EXPECT_EQ(c->capacity, 20);
    // Row 50 is one past the last row, 49. Add still returns 1, and only the count shows that the
    // row was dropped.
    EXPECT_EQ(rowStateCollectAdd(c, 50, 1), 1);
    EXPECT_EQ(c->count, 0);
    rowStateCollectFree(c);
    smdDispose(t);
    t = stateTable(1000);
    c = rowStateCollectNew(t, 0);
    EXPECT_EQ(c->capacity, 200);
    rowStateCollectFree(c);
    smdDispose(t);
}

TEST(RowState, ListenersBeforeAndAfterTheWrite) {
    Calls calls;
    gCalls = &calls;
    SmdTable *t = stateTable(50);
    calls.t = t;
    // Registered ahead of the before listener, yet expected second in the log: registration order
    // does not decide who hears first.
    smdAddRowStateListener(t, 0, afterProc, 0);
    smdAddWindowListener(t, 0, beforeProc);
    rowStateSetOne(t, 3, rsSelected);
    rowStateSetOne(t, 7, rsSelected);
    calls.log.clear();
    EXPECT_EQ(rowStateSelectAll(t), 1);
    // Rows 3 and 7 are already selected, so the batch holds only the other 48.
    EXPECT_EQ(calls.lastCount, 48);
    EXPECT_EQ(smdGetSelCount(t), 50);
    EXPECT_EQ(calls.log, (std::vector<std::string>{"before-old", "after"}));
    calls.log.clear();
    rowStateSetOne(t, 3, rsSelected);  // unchanged, still heard
    EXPECT_EQ(calls.lastCount, 1);
    EXPECT_EQ(calls.log.size(), 2u);
    // A mask of 0 flips no bit, yet all 50 rows go through the listeners and the selection stays
    // at 50.
    rowStateInvert(t, 0);
    EXPECT_EQ(calls.lastCount, 50);
    EXPECT_EQ(smdGetSelCount(t), 50);
    smdDispose(t);
}

TEST(RowState, ToggleAndRanges) {
    SmdTable *t = stateTable(10);
    rowStateSetRange(t, rsSelected, 2, 4);
    rowStateSetOne(t, 3, rsSelected | rsExcluded);
    // Row 3 is already excluded, rows 2 and 4 are not. The toggle sets the bit on all three;
    // flipping each row separately would leave 2.
    rowStateToggleOnSelected(t, rsSelected, rsExcluded);
    EXPECT_EQ(smdGetExcludedCount(t), 3);
    rowStateToggleOnSelected(t, rsSelected, rsExcluded);
    EXPECT_EQ(smdGetExcludedCount(t), 0);
    rowStateSetRange(t, rsSelected, 0, 9);
    // The end row is left out here, so 4 to 7 clears rows 4, 5 and 6, whereas rowStateSetRange
    // above includes its last row.
    rowStateClearRange(t, rsSelected, 4, 7);
    for (int32_t r = 0; r < 10; r++) EXPECT_EQ((t->rowStates[r] & rsSelected) == 0, r >= 4 && r <= 6) << r;
    EXPECT_EQ(rowStateFirstSelected(t), 0);
    EXPECT_EQ(rowStateLastSelected(t), 9);
    smdDispose(t);
}

TEST(RowState, DuplicateRowsInOneBatchCountOnce) {
    SmdTable *t = stateTable(5);
    int32_t rows[] = {1, 1, 2, 2};
    uint16_t words[] = {rsSelected, rsSelected | rsHidden, rsExcluded, 0};
    // The last word for a row wins, and each entry must be counted against the one before it.
    // Measured against the initial 0 instead, row 1 would count as selected twice and row 2 would
    // stay counted as excluded.
    rowStateApply(t, rows, words, 4);
    EXPECT_EQ(t->rowStates[1], rsSelected | rsHidden);
    EXPECT_EQ(t->rowStates[2], 0);
    EXPECT_EQ(smdGetSelCount(t), 1);
    EXPECT_EQ(smdGetHiddenCount(t), 1);
    EXPECT_EQ(smdGetExcludedCount(t), 0);
    smdDispose(t);
}

// Random batches (duplicates and rows out of range included) keep every
// count equal to the number of rows with its bit.
TEST(RowState, CountsStayExactThroughRandomBatches) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(12345);
    SmdTable *t = stateTable(300);
    for (int32_t round = 0; round < 400; round++) {
        RowStateCollect *c = rowStateCollectNew(t, 0);
        int32_t n = (int32_t)(rng() % 120);
        // Rows run from -10 to 309 against valid rows 0 to 299, and words use all 16 bits.
        for (int32_t i = 0; i < n; i++) rowStateCollectAdd(c, (int32_t)(rng() % 320) - 10, (uint16_t)(rng() & 0xFFFF));
        rowStateCollectEnd(c);
        switch (round % 7) {
            case 1: rowStateInvert(t, rsSelected | rsLabelled); break;
            case 3: rowStateToggleOnSelected(t, rsSelected, rsHidden); break;
            case 5: rowStateFollowBits(t, rsExcluded, rsSelected); break;
        }
        ASSERT_TRUE(tblCountsExact(t)) << "round " << round;
    }
    rowStateClearAll(t);
    EXPECT_EQ(smdGetSelCount(t) + smdGetExcludedCount(t) + smdGetHiddenCount(t) + smdGetLabelledCount(t), 0);
    smdDispose(t);
}

TEST(RowState, ColumnMerge) {
    SmdTable *t = stateTable(2);
    SmdVar *col = tblAddColumn(t, "rs", smdRowState);
    rowStateSetOne(t, 0, (uint16_t)(rsSelected | 0x0300));
    ASSERT_TRUE(rowStateSaveToColumn(t, col, 0));
    // Wipes the table's own words, so the values checked below can only come from the column.
    rowStateClearAll(t);
    rowStateLoadFromColumn(t, col, 2);
    EXPECT_EQ(t->rowStates[0], rsSelected | 0x0300);
    EXPECT_TRUE(tblCountsExact(t));
    smdDispose(t);
}

// Row states are saved with the table: a change other than the selection
// marks it modified; selecting, or writing a word it already has, does not.
TEST(RowState, ChangesOtherThanTheSelectionMarkTheTableModified) {
    struct Case {
        uint16_t before, after;
        bool marks;
    } cases[] = {
        {0, rsSelected, false},
        {rsSelected | rsExcluded, rsExcluded, false},
        {rsHidden, rsHidden, false},
        {0, rsExcluded, true},
        {rsSelected, rsSelected | rsHidden, true},
        {0, rsLabelled, true},
        {0, 0x0050, true},   // a marker
        {0, 0x2300, true},   // a colour
        {0, 0x8000, true},   // the bit carried along
        {rsExcluded, 0, true},
    };
    for (const Case &c : cases) {
        SmdTable *t = stateTable(3);
        // Written straight into the array, which bypasses the counts; the recount brings them back
        // in line, and clearing the modified flag leaves rowStateSetOne as the only call that can
        // set it.
        t->rowStates[1] = c.before;
        rowStateRecount(t, -1);
        smdSetModified(t, 0);
        rowStateSetOne(t, 1, c.after);
        EXPECT_EQ(smdIsModified(t) != 0, c.marks) << std::hex << c.before << " to " << c.after;
        smdDispose(t);
    }
    // The flag is not cleared here, so the check also relies on a new table starting unmodified.
    SmdTable *t = stateTable(3);
    rowStateSetOne(t, 5, rsExcluded);  // beyond the rows: nothing changes
    EXPECT_EQ(smdIsModified(t), 0);
    smdDispose(t);
}
