// The contents table: built from the source's columns, edited like a data
// table, its edits written back to the source.
#include "tables/tests/dialogs/harness.h"
#include "tables/contents.h"
#include "tables/services.h"
#include "table/rowstate.h"
#include "shell/appstate.h"
#include "table/smdcell.h"
#include "table/smdlisten.h"
#include "table/svdview.h"
#include "host/services.h"
#include "shell/prefs.h"
#include "shell/winobj.h"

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

SvdView *frontView() { return svdViewOf(winObjectOf(FrontWindow())); }

// The window: the corner pop-up of a contents table, and the cell
// procedure on every column: a descriptive column refuses Column Info and
// editing its name.
TEST_F(Contents, WindowCornerAndCellProcedure) {
    SvdView *v = frontView();
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->table, c);
    EXPECT_EQ(v->derivedMenu, 152);
    EXPECT_EQ(v->derivedItem, 1);
    for (int32_t i = 0; i <= v->lastShown; ++i) EXPECT_EQ(v->shown[i]->click, scdatContentsCellProc);
    Point pt = {0, 0};
    WinObject *o = v->object;
    EXPECT_EQ(scdatContentsCellProc(pt, o, v, -1, 0, -2), 0);  // a header
    EXPECT_EQ(scdatContentsCellProc(pt, o, v, 1, 0, -2), 1);   // a cell
    EXPECT_EQ(scdatContentsCellProc(pt, o, v, 1, 3, -1), 0);   // Column Info
    // A text column has no value menu.
    EXPECT_EQ(scdatContentsCellProc(pt, o, v, 1, 0, 1), 0);
    // Its corner's items are far wider than the row numbers.
    expectCornerPopupWhole(v, "contents");
}

// The notes column added from the corner's menu after the window opened
// shows in the view with the cell procedure, as every other column.
TEST_F(Contents, NotesColumnAddedLaterTakesTheCellProcedure) {
    SvdView *v = frontView();
    ASSERT_NE(v, nullptr);
    int32_t before = v->lastShown;
    TDAnswer("popup", 3);  // Add notes column
    EXPECT_EQ(scdatContentsBoxButton(v->object, v, 0, 153), 1);
    EXPECT_EQ(TDPendingAnswers(), 0);
    ASSERT_NE(info->cols[9], nullptr);
    int32_t col = svdColumnIndex(v, info->cols[9]);
    ASSERT_GE(col, 0);
    EXPECT_EQ(v->lastShown, before + 1);
    for (int32_t i = 0; i <= v->lastShown; ++i) EXPECT_EQ(v->shown[i]->click, scdatContentsCellProc) << i;
    // Its header refuses editing, its cells take it, Column Info is refused.
    Point pt = {0, 0};
    EXPECT_EQ(scdatContentsCellProc(pt, v->object, v, -1, col, -2), 0);
    EXPECT_EQ(scdatContentsCellProc(pt, v->object, v, 0, col, -2), 1);
    EXPECT_EQ(scdatContentsCellProc(pt, v->object, v, 0, col, -1), 0);
}

// A coded cell's menu: the chosen item is stored as its rank, marks the
// row changed, and applying locks the column.
TEST_F(Contents, CodedCellMenuStoresTheChoice) {
    SvdView *v = frontView();
    ASSERT_NE(v, nullptr);
    int32_t col = svdColumnIndex(v, info->cols[5]);
    ASSERT_GE(col, 0);
    TDAnswer("popup", 2);  // Locked
    EXPECT_EQ(scdatContentsCellProc(Point{0, 0}, v->object, v, 1, col, 1), 1);
    EXPECT_EQ(TDPendingAnswers(), 0);
    expectTexts(c, 5, {"Unlocked", "Locked", "Unlocked"});
    EXPECT_EQ(info->rows[1].flags, 1 << 5);
    ASSERT_EQ(scdatContentsApply(c, info), 1);
    EXPECT_TRUE(smdVarIsLocked(smdGetVar(src, 1)));
    EXPECT_FALSE(smdVarIsLocked(smdGetVar(src, 2)));
}

// Which items of a cell's menu are enabled. Data type: a column whose
// listeners refuse a change has every item disabled. Formula: only "none"
// and the column's own kind. Storage: a new row offers only the first.
TEST_F(Contents, MenuStates) {
    smdAppendRows(c, 1);  // row 3, no column yet
    smdVarAddListener(smdGetVar(src, 2), 0, smdVarInUseListener);
    struct Case {
        int32_t k, row, mode;
        std::vector<int16_t> list;
    } cases[] = {
        {1, 1, 0, {}},  {1, -1, 0, {}},     {5, 1, 0, {}}, {6, 1, 1, {-1, 1}},
        {6, -1, 0, {}}, {7, 3, 1, {-1, 1}}, {7, 1, 0, {}}, {8, 1, 0, {}},
    };
    for (auto &k : cases) {
        int16_t list[8] = {0};
        EXPECT_EQ(scdatContentsMenuStates(c, k.k, k.row, list), k.mode) << "k " << k.k << " row " << k.row;
        for (size_t i = 0; i < k.list.size(); ++i) EXPECT_EQ(list[i], k.list[i]) << "k " << k.k;
    }
    TDAnswer("alert", 1);  // the refusing column says why
    int16_t list[8] = {0};
    EXPECT_EQ(scdatContentsMenuStates(c, 1, 2, list), -1);
}

// Changes made to the source in its own window show at once, without
// marking the contents table changed; locking the source locks every
// descriptive column but the role column.
TEST_F(Contents, FollowsModelingRoleAndLockOfTheSource) {
    ASSERT_EQ(smdVarSetModelType(src, smdGetVar(src, 1), 1), 1);
    smdVarSetRole(src, smdGetVar(src, 2), 2);
    expectTexts(c, 2, {"Nominal", "Ordinal", "Continuous"});
    EXPECT_EQ(text(c, 8, 2), [&] {
        MenuHandle m = GetMenu(24070);
        Str255 it;
        GetMenuItemText(m, 3, it);
        return std::string((char *)it + 1, it[0]);
    }());
    EXPECT_EQ(info->rows[1].flags, 0);
    EXPECT_EQ(info->rows[2].flags, 0);
    EXPECT_EQ(smdIsModified(c), 0);
    smdChangeLock(src, 1);
    for (int32_t k = 0; k <= 8; ++k) EXPECT_EQ(smdVarIsLocked(info->cols[k]), k != 8) << "column " << k;
    expectTexts(c, 5, {"Locked", "Locked", "Locked"});
}

// Deleting a row whose column a report uses is refused with the alert, and
// the row stays.
TEST_F(Contents, RowOfAColumnInUseCannotBeDeleted) {
    smdVarAddListener(smdGetVar(src, 1), 0, smdVarInUseListener);
    rowStateSetOne(c, 1, rsSelected);
    TDAnswer("alert", 1);  // the column's own alert
    TDAnswer("alert", 1);
    SmdRowRanges *r = smdCutSelectedRows(c);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(smdDeleteOrRestoreRows(c, r, -1), 0);
    EXPECT_EQ(TDPendingAnswers(), 0);
    char alert[512] = "";
    ASSERT_TRUE(TDLastModal(alert, sizeof alert, nullptr));
    EXPECT_NE(std::string(alert).find("cannot be deleted"), std::string::npos) << alert;
    smdRowRangesFree(r);
    EXPECT_EQ(smdGetRowCount(c), 3);
    EXPECT_EQ(info->rowCount, 3);
}

// A new storage for a column a report uses is asked of the report before
// anything is written back: refused, the column stays plain; once the
// report is gone the same edit goes through.
TEST_F(Contents, StorageOfAColumnInUseIsAskedFirst) {
    SmdVar *y = smdGetVar(src, 2);
    HandlerRec *report = smdVarAddListener(y, 0, smdVarInUseListener);
    setText(7, 2, "Coded");
    TDAnswer("alert", 1);
    EXPECT_EQ(scdatContentsApply(c, info), 0);
    EXPECT_EQ(TDPendingAnswers(), 0);
    char alert[512] = "";
    ASSERT_TRUE(TDLastModal(alert, sizeof alert, nullptr));
    EXPECT_NE(std::string(alert).find("cannot be changed"), std::string::npos) << alert;
    EXPECT_FALSE(smdVarIsCoded(y));
    expectNumbers(src, 2, {3, 4});
    smdVarRemoveListener(y, report);
    EXPECT_EQ(scdatContentsApply(c, info), 1);
    EXPECT_TRUE(smdVarIsCoded(y));
    expectNumbers(src, 2, {3, 4});
}

// Saving the source from the File menu with edits pending asks first:
// Apply writes them back, Discard drops them, Cancel refuses the save.
TEST_F(Contents, SavingFromTheFileMenuAsks) {
    struct Case {
        int16_t answer;
        int32_t result;
        const char *name;
        int32_t modified;
    } cases[] = {{1, 0, "x", 1}, {3, 1, "x", 0}, {2, 1, "w", 0}};
    for (auto &k : cases) {
        setText(0, 1, "w");
        ASSERT_NE(smdIsModified(c), 0);
        TDAnswer("alert", k.answer);
        int32_t mode = 0, *mp = &mode;
        EXPECT_EQ(smdBroadcastList3(src, 105, &mp), k.result) << "answer " << k.answer;
        EXPECT_EQ(TDPendingAnswers(), 0);
        EXPECT_EQ(colName(src, 1), k.name) << "answer " << k.answer;
        EXPECT_EQ(smdIsModified(c) != 0, k.modified != 0) << "answer " << k.answer;
        if (k.answer == 3) setText(0, 1, "x");  // the dropped edit is still in the cell
    }
}

// The preference that lists the integer kinds: turning it on switches the
// data type column to the longer menu, keeping every cell's item.
TEST_F(Contents, PreferenceSwitchesTheDataTypeMenu) {
    ASSERT_EQ(prefFlagBit12(), 0);
    EXPECT_EQ(scdatContentsMenuId(c, 1), 129);
    int16_t before = iniReadPref2();
    iniWritePref2((int16_t)(before | 0x1000));
    prefLoadTextStyles();
    PrefStyleChange change = {};
    change.bits = 0x1000;
    prefNotifyStyles(&change);
    EXPECT_EQ(scdatContentsMenuId(c, 1), 126);
    EXPECT_EQ(info->itemCount[1], 6);
    expectTexts(c, 1, {"Character", "Numeric", "Numeric"});
    iniWritePref2(before);
    prefLoadTextStyles();
    prefNotifyStyles(&change);
    EXPECT_EQ(scdatContentsMenuId(c, 1), 129);
    expectTexts(c, 1, {"Character", "Numeric", "Numeric"});
}

}  // namespace
