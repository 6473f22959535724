// The contents table: built from the source's columns, edited like a data
// table, its edits written back to the source.
#include "tables/tests/dialogs/harness.h"
#include "tables/contents.h"
#include "tables/services.h"
#include "table/rowstate.h"
#include "shell/appstate.h"
#include "table/smdcell.h"
#include "table/smdlisten.h"

namespace {

struct Contents : TablesDialogs {
    SmdTable *src = nullptr, *c = nullptr;
    SmdContentsInfo *info = nullptr;
    void SetUp() override {
        TablesDialogs::SetUp();
        src = newTable("Src", 2);
        addText(src, "name", 9, {"p", "q"});
        addNumeric(src, "x", {1, 2});
        addNumeric(src, "y", {3, 4});
        showTable(src);
        ASSERT_EQ(scdatContentsTable(src), 1);
        c = front();
        info = scdatContentsInfo(c);
        ASSERT_NE(info, nullptr);
    }
    void setText(int32_t k, int32_t row, const char *s) {
        Str255 p;
        p[0] = (unsigned char)strlen(s);
        memcpy(p + 1, s, p[0]);
        smdVarSetCellText(c, info->cols[k], row, p);
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (int32_t i = 0; i < smdGetColCount(src); ++i) out.push_back(colName(src, i));
        return out;
    }
};

TEST_F(Contents, DescribesEveryColumn) {
    EXPECT_EQ(std::string((char *)smdGetNameC(c) + 1, smdGetNameC(c)[0]), "Contents of Src");
    ASSERT_EQ(smdGetRowCount(c), 3);
    expectTexts(c, 0, {"name", "x", "y"});
    expectTexts(c, 1, {"Character", "Numeric", "Numeric"});
    expectTexts(c, 5, {"Unlocked", "Unlocked", "Unlocked"});
    EXPECT_EQ(scdatContentsColIndex(c, info->cols[3]), 3);
    EXPECT_EQ(scdatContentsColIndex(c, nullptr), -1);
    EXPECT_EQ(scdatContentsColIndex(src, smdGetVar(src, 0)), -1);
    // Contents of a contents table: nothing.
    appSetCurrentTable(c);
    scdatTablesMenu(nullptr, 13);
    EXPECT_EQ(front(), c);
}

// A renamed row renames its column; a name taken twice stops the apply
// with the alert and changes nothing.
TEST_F(Contents, RenameAppliesAndDuplicateNamesStop) {
    setText(0, 1, "height");
    EXPECT_EQ(info->rows[1].flags, 1);
    ASSERT_EQ(scdatContentsApply(c, info), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"name", "height", "y"}));
    EXPECT_EQ(info->rows[1].flags, 0);
    EXPECT_EQ(smdIsModified(c), 0);
    setText(0, 2, "height");
    TDAnswer("alert", 1);
    EXPECT_EQ(scdatContentsApply(c, info), 0);
    EXPECT_EQ(TDPendingAnswers(), 0);
    char alert[512] = "";
    ASSERT_TRUE(TDLastModal(alert, sizeof alert, nullptr));
    EXPECT_NE(std::string(alert).find("same name"), std::string::npos);
    EXPECT_EQ(names(), (std::vector<std::string>{"name", "height", "y"}));
}

// Added, deleted and moved rows: a new column of field width 8, the
// deleted row's column gone, and the columns in the rows' order.
TEST_F(Contents, AddedDeletedAndMovedRows) {
    smdAppendRows(c, 1);
    ASSERT_EQ(info->rowCount, 4);
    EXPECT_EQ(info->rows[3].flags, kContentsNew);
    setText(0, 3, "z");
    rowStateSetOne(c, 0, rsSelected);  // "name" deleted
    smdDeleteOrRestoreRows(c, smdCutSelectedRows(c), -1);
    ASSERT_EQ(info->rowCount, 3);
    rowStateSetOne(c, 2, rsSelected);  // z before x
    smdMoveSelectedRows(c, 0);
    ASSERT_EQ(scdatContentsApply(c, info), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"z", "x", "y"}));
    EXPECT_EQ(smdVarFieldWidth(smdGetVar(src, 0)), 8);
    EXPECT_EQ(smdVarType(smdGetVar(src, 0)), smdNumeric);
    expectNumbers(src, 1, {1, 2});  // untouched columns keep their values
    expectNumbers(src, 2, {3, 4});
}

// Excluding a row sets its column's exclude flag at once; a column deleted
// in the source's own window is left alone by the write-back.
TEST_F(Contents, ExcludeAtOnceAndDeletedSourceColumnsAreSkipped) {
    EXPECT_EQ(c->excludedCount, 0);
    rowStateSetOne(c, 2, rsExcluded);
    EXPECT_TRUE(smdVarPassesAll(smdGetVar(src, 2)));  // refused by the launch dialogs
    rowStateSetOne(c, 2, 0);
    EXPECT_FALSE(smdVarPassesAll(smdGetVar(src, 2)));
    // A column with the flag starts with its row excluded.
    smdVarSetLaunchFlag(src, smdGetVar(src, 1), true);
    ASSERT_EQ(scdatContentsTable(src), 1);
    EXPECT_EQ(front()->rowStates[1] & rsExcluded, rsExcluded);
    EXPECT_EQ(front()->excludedCount, 1);
    setText(0, 0, "label");
    setText(0, 1, "renamed x");
    ASSERT_EQ(smdDeleteVar(src, smdGetVar(src, 1)), 1);  // x, in the source's own window
    ASSERT_EQ(scdatContentsApply(c, info), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"label", "y"}));
    expectTexts(src, 0, {"p", "q"});
}

// Saving the source writes the pending edits back first.
TEST_F(Contents, SavingTheSourceWritesBack) {
    setText(0, 2, "w");
    smdBroadcast(src, 2, nullptr);
    EXPECT_EQ(colName(src, 2), "w");
    EXPECT_EQ(smdIsModified(c), 0);
}

// Subset from a contents table takes the columns of its selected rows.
TEST_F(Contents, SubsetTakesTheSelectedRowsColumns) {
    rowStateSetOne(c, 0, rsSelected);
    rowStateSetOne(c, 2, rsSelected);
    appSetCurrentTable(c);
    scdatTablesMenu(nullptr, 3);
    SmdTable *r = front();
    ASSERT_NE(r, c);
    ASSERT_EQ(smdGetColCount(r), 2);
    EXPECT_EQ(colName(r, 0), "name");
    EXPECT_EQ(colName(r, 1), "y");
    expectNumbers(r, 1, {3, 4});
}

}  // namespace
