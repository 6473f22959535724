// Split through its dialog and the keep dialog, from the Tables menu.
#include "tables/tests/dialogs/harness.h"
#include "tables/services.h"

namespace {

struct SplitDialog : TablesDialogs {
    SmdTable *t = nullptr;
    void SetUp() override {
        TablesDialogs::SetUp();
        t = newTable("Long", 5);
        addNumeric(t, "id", {1, 1, 2, 2, 2});
        addText(t, "lev", 2, {"a", "b", "a", "b", "b"});
        addNumeric(t, "val", {10, 20, 30, 40, 50});
        addText(t, "note", 2, {"x", "y", "z", "w", "v"});
        addNumeric(t, "w", {1, 2, 3, 4, 5});
        showTable(t);
    }
    // lev as split-by, val split, id as group.
    void chooseRoles() {
        gSteps = {
            [&](DialogPtr d) {
                EXPECT_FALSE(dlgItemEnabled(d, 15));
                clickRow(d, 0, 1);
            },
            [&](DialogPtr d) { clickItem(d, 10); },
            [&](DialogPtr d) { clickRow(d, 0, 2); },
            [&](DialogPtr d) { clickItem(d, 11); },
            [&](DialogPtr d) { clickRow(d, 0, 0); },
            [&](DialogPtr d) { clickItem(d, 12); },
        };
    }
};

// Per id the last value of each level: R
//   tapply(val, list(id, lev), function(v) tail(v, 1)) gives 1: 10 20, 2: 30 50;
// the kept columns come from each group's first row.
TEST_F(SplitDialog, ByGroupKeepingTheRemainingColumns) {
    chooseRoles();
    gSteps.push_back([&](DialogPtr d) {
        EXPECT_TRUE(dlgItemEnabled(d, 15));
        EXPECT_EQ(dlgGetValue(d, 13), 1);
        typeInto(d, 16, "Wide");
        clickItem(d, 1);
    });
    scdatTablesMenu(nullptr, 6);
    SmdTable *r = front();
    ASSERT_NE(r, t);
    EXPECT_EQ(std::string((char *)smdGetNameC(r) + 1, smdGetNameC(r)[0]), "Wide");
    ASSERT_EQ(smdGetColCount(r), 5);
    EXPECT_EQ(colName(r, 0), "id");
    EXPECT_EQ(colName(r, 1), "note");
    EXPECT_EQ(colName(r, 2), "w");
    EXPECT_EQ(colName(r, 3), "a");
    EXPECT_EQ(colName(r, 4), "b");
    expectNumbers(r, 0, {1, 2});
    expectTexts(r, 1, {"x", "z"});
    expectNumbers(r, 3, {10, 30});
    expectNumbers(r, 4, {20, 50});
}

// The keep dialog: "note" selected and dropped leaves only "w" carried.
TEST_F(SplitDialog, KeepDialogDropsTheSelectedColumns) {
    chooseRoles();
    gSteps.push_back([&](DialogPtr d) { clickItem(d, 15); });
    gSteps.push_back([&](DialogPtr d) {  // the keep dialog: note, w
        ListHandle l = ((DlgState *)GetWRefCon(d))->listGroup->lists[0].list;
        ASSERT_EQ(svListRowCount(l), 2);
        EXPECT_EQ(listText(l, 0), "note");
        EXPECT_FALSE(dlgItemEnabled(d, 1));
        clickListRow(d, l, 0);
    });
    gSteps.push_back([&](DialogPtr d) { clickItem(d, 7); });
    gSteps.push_back([&](DialogPtr d) { clickItem(d, 1); });
    gSteps.push_back([&](DialogPtr d) {
        EXPECT_EQ(dlgGetValue(d, 15), 1);
        clickItem(d, 1);
    });
    scdatTablesMenu(nullptr, 6);
    SmdTable *r = front();
    ASSERT_NE(r, t);
    ASSERT_EQ(smdGetColCount(r), 4);
    EXPECT_EQ(colName(r, 1), "w");
    expectNumbers(r, 1, {1, 3});
}

TEST_F(SplitDialog, CancelMakesNothing) {
    gSteps = {[&](DialogPtr d) { clickItem(d, 2); }};
    scdatTablesMenu(nullptr, 6);
    EXPECT_EQ(front(), t);
}

}  // namespace
