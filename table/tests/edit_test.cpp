// Rows and columns edits and the messages they send.
#include "table/tests/tbltest.h"
#include "table/smdretype.h"
#include "kit/dialog.h"

// Runs row, column and cell edits on small in-memory tables, then compares the cells, row states,
// roles and counts with the values expected. Listeners are attached before the edit under test:
// some collect the message codes in order, others look at the table while the edit is still
// running and leave what they saw in a file-level variable for the test to read afterwards. Each
// test builds its own table and disposes of it at the end.
static std::vector<double> column(SmdTable *t, SmdVar *v) {
    std::vector<double> out;
    for (int32_t r = 0; r < t->rowCount; r++) out.push_back(tblGet(t, v, r));
    return out;
}

TEST(Edit, GrowthInStepsOf200) {
    SmdTable *t = tblNumeric(std::vector<double>(200, 1.0));
    EXPECT_EQ(smdGetRowCapacity(t), 200);
    // One row past the capacity takes a whole further step, 200 to 400, while 1000 is already a
    // multiple of 200 and is not rounded up.
    ASSERT_TRUE(smdGrowRows(t, 201));
    EXPECT_EQ(smdGetRowCapacity(t), 400);
    ASSERT_TRUE(smdGrowRows(t, 1000));
    EXPECT_EQ(smdGetRowCapacity(t), 1000);
    EXPECT_TRUE(numIsMissing(tblGet(t, smdGetVar(t, 0), 999)));
    smdDispose(t);
}

namespace {
// No table has -1 rows, so a listener that is never called fails the comparison.
int32_t gRowsAtInsert = -1;
int32_t insertSeen(intptr_t t, intptr_t, int32_t code, void *) {
    if (code == 7) gRowsAtInsert = ((SmdTable *)t)->rowCount;
    return 1;
}
}  // namespace

TEST(Edit, InsertRowsMovesCellsUp) {
    SmdTable *t = tblNumeric({0, 1, 2, 3, 4});
    rowStateSetOne(t, 3, rsSelected);
    SmdListenerSpec spec = {};
    // Only entry 1 is filled, but the count of 2 passed below has to take in the empty entry 0 as
    // well.
    spec.entry[1] = {(intptr_t)t, 0, insertSeen, 0};
    smdAddListeners(t, &spec, 2);
    // The count comes before the position: three rows go in at row 2, so old row 2 lands at row 5.
    ASSERT_TRUE(smdInsertRows(t, 3, 2));
    // The table grows to 8 rows, so seeing 5 means the message is sent before the row count
    // changes.
    EXPECT_EQ(gRowsAtInsert, 5);
    auto c = column(t, smdGetVar(t, 0));
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[1], 1);
    for (int32_t r = 2; r < 5; r++) EXPECT_TRUE(numIsMissing(c[r]));
    EXPECT_EQ(c[5], 2);
    EXPECT_EQ(c[7], 4);
    // A row's state travels with its cells, from row 3 to 3 + 3 = 6; row 3 is now a new row and
    // starts with no state.
    EXPECT_EQ(t->rowStates[6], rsSelected);
    EXPECT_EQ(t->rowStates[3], 0);
    smdDispose(t);
}

TEST(Edit, DeleteAndRestoreSelectedRows) {
    SmdTable *t = tblNumeric({0, 1, 2, 3, 4, 5, 6, 7});
    rowStateSetOne(t, 6, rsExcluded);
    for (int32_t r : {1, 2, 5}) rowStateSetOne(t, r, rsSelected | (r == 5 ? rsHidden : 0));
    Heard h;
    tblListen(t, &h);
    SmdRowRanges *rr = smdCutSelectedRows(t);
    ASSERT_NE(rr, nullptr);
    // Adjacent rows share a range: rows 1 and 2 make one, row 5 the other.
    EXPECT_EQ(rr->count, 2);
    ASSERT_TRUE(smdDeleteOrRestoreRows(t, rr, -1));
    EXPECT_EQ(t->rowCount, 5);
    EXPECT_EQ(column(t, smdGetVar(t, 0)), (std::vector<double>{0, 3, 4, 6, 7}));
    EXPECT_EQ(smdGetSelCount(t), 0);
    EXPECT_EQ(smdGetHiddenCount(t), 0);
    EXPECT_EQ(smdGetExcludedCount(t), 1);
    // The same ranges put the rows back with their cells and states, so they must not be freed
    // between the two calls.
    ASSERT_TRUE(smdDeleteOrRestoreRows(t, rr, 1));
    EXPECT_EQ(column(t, smdGetVar(t, 0)), (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(smdGetSelCount(t), 3);
    EXPECT_EQ(t->rowStates[5], rsSelected | rsHidden);
    EXPECT_TRUE(tblCountsExact(t));
    EXPECT_EQ(h.codes, (std::vector<int32_t>{3101, 1008, 1009}));
    smdRowRangesFree(rr);
    smdDispose(t);
}

TEST(Edit, MoveSelectedRows) {
    SmdTable *t = tblNumeric({0, 1, 2, 3, 4, 5});
    rowStateSetRange(t, rsSelected, 0, 1);
    // The target is counted before the move: rows 0 and 1 go in front of old row 4 and end up as
    // rows 2 and 3.
    ASSERT_TRUE(smdMoveSelectedRows(t, 4));
    EXPECT_EQ(column(t, smdGetVar(t, 0)), (std::vector<double>{2, 3, 0, 1, 4, 5}));
    EXPECT_EQ(t->rowStates[2], rsSelected);
    EXPECT_EQ(t->rowStates[0], 0);
    EXPECT_TRUE(tblCountsExact(t));
    smdDispose(t);
}

TEST(Edit, DeletedLabelColumnComesBackInPlace) {
    SmdTable *t = tblNumeric({1});
    SmdVar *lab = tblAddColumn(t, "lab", smdCharacter, 0, 8 << 8);
    tblAddColumn(t, "z", smdNumeric);
    ASSERT_TRUE(smdVarSetRole(t, lab, smdRoleLabel));
    EXPECT_EQ(smdGetLabelVar(t), lab);
    ASSERT_GT(smdDeleteVar(t, lab), 0);
    EXPECT_EQ(smdGetLabelVar(t), nullptr);
    // Although position 0 is passed, the column returns to index 1, where it stood before the
    // delete, and is the label again. The result, 3, is the new column count.
    EXPECT_EQ(smdAddVar(t, lab, 0), 3);
    EXPECT_EQ(smdGetVar(t, 1), lab);
    EXPECT_EQ(smdGetLabelVar(t), lab);
    smdDispose(t);
}

TEST(Edit, RolesMoveBetweenColumns) {
    SmdTable *t = tblNumeric({1});
    SmdVar *a = tblAddColumn(t, "a", smdNumeric), *b = tblAddColumn(t, "b", smdNumeric);
    Heard h;
    tblListen(t, &h);
    smdVarSetRole(t, a, smdRoleLabel);
    // Drops what the first role change sent, so the list below holds the handover alone.
    h.codes.clear();
    smdVarSetRole(t, b, smdRoleLabel);
    EXPECT_EQ(a->role, 0);
    EXPECT_EQ(smdGetLabelVar(t), b);
    EXPECT_EQ(h.codes, (std::vector<int32_t>{2002, 2002}));
    ASSERT_TRUE(smdVarSetRole(t, a, smdRoleWeight));
    // A character column cannot keep the weight role, so the retype clears it in both the column
    // and the table.
    ASSERT_EQ(smdVarChangeAttributes(t, a, nullptr, smdCharacter, -1, 8 << 8), 1);
    EXPECT_EQ(a->role, 0);
    EXPECT_EQ(smdGetWeightVar(t), nullptr);
    EXPECT_EQ(a->modelType, 2);
    smdDispose(t);
}

TEST(Edit, CellTextAndMessages) {
    SmdTable *t = tblNumeric({1});
    SmdVar *v = smdGetVar(t, 0);
    Heard h;
    tblListen(t, &h);
    // Writing to row 4 of a one-row table extends it to 5 rows.
    ASSERT_TRUE(smdVarSetCellText(t, v, 4, PStr("2.5")));
    EXPECT_EQ(t->rowCount, 5);
    EXPECT_EQ(tblGet(t, v, 4), 2.5);
    // Row -1 stands for the column's name instead of a cell.
    smdVarSetCellText(t, v, -1, PStr("renamed"));
    EXPECT_EQ(pstr(v->name), "renamed");
    double vals[2] = {7, 8};
    smdVarSetCells(t, v, 0, 2, vals, 8);
    smdRename(t, PStr("T"));
    EXPECT_EQ(h.codes, (std::vector<int32_t>{1010, 1002, 1004, 1}));
    smdDispose(t);
}

namespace {
// What a list-1 listener finds in the table when a column is announced.
struct AddSeen {
    int32_t code = 0, count = -1;
    SmdVar *at = nullptr;
};
AddSeen gAddSeen;
int32_t addSeen(intptr_t t, intptr_t, int32_t code, void *rec) {
    SmdTable *tab = (SmdTable *)t;
    // List 1 hears message 11 as its code 1 and message 16 as its code 6.
    if (code == 1) gAddSeen = {11, tab->colCount, smdGetVar(tab, tab->colCount - 1)};
    // An inserted column need not be the last, so its index is taken from the record, which is
    // reached through a pointer to a pointer.
    if (code == 6) gAddSeen = {16, tab->colCount, smdGetVar(tab, (*(SmdMsgVarValue **)rec)->value)};
    return 1;
}
}  // namespace

// Column edits: listeners hear of an added column once it is counted, a
// rename marks the table modified (or closing would not ask to save it),
// a delete starts its listeners' questions at the first alert stage, and a
// retype to no known storage beeps and leaves the column as it was.
TEST(Edit, ColumnEditsAnnounceCountAndMark) {
    SmdTable *t = tblNumeric({1, 2});
    SmdListenerSpec spec = {};
    spec.entry[1] = {(intptr_t)t, 0, addSeen, 0};
    smdAddListeners(t, &spec, 2);
    SmdVar *a = smdVarNew(t, PStr("a"), 0, smdNumeric, 0, 0);
    // Position -1 appends; the later add at 1 puts b between the first column and a.
    ASSERT_EQ(smdAddVar(t, a, -1), 2);
    EXPECT_EQ(gAddSeen.code, 11);
    EXPECT_EQ(gAddSeen.count, 2);
    EXPECT_EQ(gAddSeen.at, a);
    SmdVar *b = smdVarNew(t, PStr("b"), 0, smdNumeric, 0, 0);
    ASSERT_EQ(smdAddVar(t, b, 1), 3);
    EXPECT_EQ(gAddSeen.code, 16);
    EXPECT_EQ(gAddSeen.count, 3);
    EXPECT_EQ(gAddSeen.at, b);

    // Cleared here so that the checks below see only what the two name calls do.
    t->modified = 0;
    smdVarSetCellText(t, a, -1, nullptr);  // an announcement only
    EXPECT_EQ(t->modified, 0);
    smdVarSetCellText(t, a, -1, PStr("renamed"));
    EXPECT_EQ(t->modified & 1, 1);

    TDAnswer("alert", 1);
    TDAnswer("alert", 1);
    Alert(606, nullptr);
    Alert(606, nullptr);  // the same alert again: its second stage
    TDReset();
    // Stages count from 0, so the second showing gives 1. Without this starting value the 0
    // expected after the delete would prove nothing.
    ASSERT_EQ(GetAlrtStage(), 1);
    ASSERT_GT(smdDeleteVar(t, b), 0);
    EXPECT_EQ(GetAlrtStage(), 0);
    // A deleted column stays allocated and can be added again, so the test frees it itself.
    smdVarDispose(b);

    int32_t beeps = TDBeepCount();
    EXPECT_EQ(smdVarRetype(t, a, 8 << 8, 7), 0);
    EXPECT_EQ(TDBeepCount(), beeps + 1);
    EXPECT_EQ(smdVarType(a), smdNumeric);
    smdDispose(t);
}

// A new column's name: the template's "%1" takes the next free number; a
// template whose number never shows gets it at the end instead of trying
// one taken name for ever.
TEST(Edit, UniqueColumnNames) {
    SmdTable *t = tblNumeric({1, 2});
    tblAddColumn(t, "Column 3", 0);
    // At 31 characters this is what the last template becomes once it is cut to length and loses
    // its number.
    tblAddColumn(t, "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE", 0);
    struct Case {
        const char *templ;
        // The search starts one above this: with 2 it tries "Column 3", finds it taken and settles
        // on "Column 4".
        int32_t counter;
        const char *want;
    } cases[] = {
        {"Column %1", 2, "Column 4"},
        {"x", 0, "x 1"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF%1", 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZABC 1"},
    };
    for (const Case &c : cases) {
        Str255 name;
        // The template is passed in the same buffer that receives the result, so each case needs
        // its own writable copy.
        memcpy(name, PStr(c.templ).s, 256);
        smdUniqueVarName(t, name, c.counter);
        EXPECT_EQ(pstr(name), c.want) << c.templ;
    }
    smdDispose(t);
}
