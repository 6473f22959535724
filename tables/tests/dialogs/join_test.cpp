// Join through its three dialogs.
#include "tables/tests/dialogs/harness.h"
#include "tables/services.h"

namespace {

struct JoinDialogs : TablesDialogs {
    SmdTable *a = nullptr, *b = nullptr, *empty = nullptr;
    void SetUp() override {
        TablesDialogs::SetUp();
        empty = showTable(newTable("Empty join table", 0));
        b = newTable("Towns", 3);
        addNumeric(b, "k", {2, 3, 4});
        addNumeric(b, "vb", {200, 300, 400});
        showTable(b);
        a = newTable("People", 4);
        addNumeric(a, "k", {1, 2, 2, 4});
        addNumeric(a, "va", {10, 20, 21, 40});
        showTable(a);
    }
    static ListHandle tablesList(DialogPtr d) { return ((DlgState *)GetWRefCon(d))->listGroup->lists[0].list; }
    static int16_t rowNamed(ListHandle l, const std::string &name) {
        for (int16_t r = 0; r < svListRowCount(l); ++r)
            if (listText(l, r) == name) return r;
        return -1;
    }
    static ListHandle subList(DialogPtr d, int32_t k) { return ((DlgState *)GetWRefCon(d))->listGroup->lists[k].list; }
};

// By matching k, the chosen columns va and vb. R:
//   merge(data.frame(k=c(1,2,2,4), va=c(10,20,21,40)),
//         data.frame(k=c(2,3,4), vb=c(200,300,400)), by="k")
//   gives k 2 2 4, va 20 21 40, vb 200 200 400.
TEST_F(JoinDialogs, MatchingColumnsWithAColumnChoice) {
    gSteps = {
        [&](DialogPtr d) {
            EXPECT_EQ(itemText(d, 11), "People");
            EXPECT_EQ(rowNamed(tablesList(d), "Empty join table"), -1);  // no rows: not offered
            EXPECT_GE(rowNamed(tablesList(d), "People"), 0);             // the table itself is
            EXPECT_FALSE(dlgItemEnabled(d, 1));
            EXPECT_FALSE(dlgItemEnabled(d, 9));
            clickListRow(d, tablesList(d), rowNamed(tablesList(d), "Towns"));
        },
        [&](DialogPtr d) {
            EXPECT_EQ(itemText(d, 12), "Towns");
            EXPECT_TRUE(dlgItemEnabled(d, 1));
            clickItem(d, 9);
        },
        // The key pairs: k with k.
        [&](DialogPtr d) {
            EXPECT_FALSE(dlgItemEnabled(d, 1));
            EXPECT_FALSE(dlgItemEnabled(d, 11));
            clickListRow(d, subList(d, 0), 0);
        },
        [&](DialogPtr d) { clickListRow(d, subList(d, 1), 0); },
        [&](DialogPtr d) {
            EXPECT_TRUE(dlgItemEnabled(d, 10));
            clickItem(d, 10);
        },
        [&](DialogPtr d) {
            ASSERT_EQ(svListRowCount(subList(d, 2)), 1);
            EXPECT_EQ(listText(subList(d, 3), 0), "k");
            EXPECT_TRUE(dlgItemEnabled(d, 1));
            clickItem(d, 1);
        },
        [&](DialogPtr d) {
            EXPECT_EQ(dlgGetValue(d, 9), 1);
            clickItem(d, 10);
        },
        // The column choice: va, then vb by double-click.
        [&](DialogPtr d) {
            EXPECT_EQ(itemText(d, 10), "People");
            EXPECT_FALSE(dlgItemEnabled(d, 1));
            clickListRow(d, subList(d, 0), 1);
        },
        [&](DialogPtr d) { clickItem(d, 9); },
        [&](DialogPtr d) { clickListRow(d, subList(d, 1), 1, true); },
        [&](DialogPtr d) {
            ASSERT_EQ(svListRowCount(subList(d, 2)), 2);
            EXPECT_EQ(listText(subList(d, 2), 1), "vb");
            clickItem(d, 1);
        },
        [&](DialogPtr d) {
            EXPECT_EQ(dlgGetValue(d, 10), 1);
            typeInto(d, 6, "Joined");
            clickItem(d, 1);
        },
    };
    EXPECT_EQ(scdatJoinDialog(a), 1);
    SmdTable *r = front();
    ASSERT_NE(r, a);
    EXPECT_EQ(std::string((char *)smdGetNameC(r) + 1, smdGetNameC(r)[0]), "Joined");
    ASSERT_EQ(smdGetColCount(r), 2);
    EXPECT_EQ(colName(r, 0), "va");
    EXPECT_EQ(colName(r, 1), "vb");
    expectNumbers(r, 0, {20, 21, 40});
    expectNumbers(r, 1, {200, 200, 400});
}

// Another second table after the key pairs and the column choice: the
// choice box goes off and the mode back to row number; the joined table
// then has every column, same names qualified (k of People, k of Towns).
TEST_F(JoinDialogs, AnotherSecondTableForgetsTheChoices) {
    gSteps = {
        [&](DialogPtr d) { clickListRow(d, tablesList(d), rowNamed(tablesList(d), "Towns")); },
        [&](DialogPtr d) { clickItem(d, 9); },
        [&](DialogPtr d) { clickListRow(d, subList(d, 0), 0); },
        [&](DialogPtr d) { clickListRow(d, subList(d, 1), 0); },
        [&](DialogPtr d) { clickItem(d, 10); },
        [&](DialogPtr d) { clickItem(d, 1); },
        [&](DialogPtr d) { clickItem(d, 10); },
        [&](DialogPtr d) { clickListRow(d, subList(d, 0), 0); },
        [&](DialogPtr d) { clickItem(d, 9); },
        [&](DialogPtr d) {
            EXPECT_EQ(listText(subList(d, 2), 0), "k of People");
            clickItem(d, 1);
        },
        [&](DialogPtr d) {
            EXPECT_EQ(dlgGetValue(d, 9), 1);
            EXPECT_EQ(dlgGetValue(d, 10), 1);
            clickListRow(d, tablesList(d), rowNamed(tablesList(d), "People"));
        },
        [&](DialogPtr d) {
            EXPECT_EQ(dlgGetValue(d, 7), 1);
            EXPECT_EQ(dlgGetValue(d, 10), 0);
            clickItem(d, 1);
        },
    };
    EXPECT_EQ(scdatJoinDialog(a), 1);
    SmdTable *r = front();
    ASSERT_EQ(smdGetColCount(r), 4);
    EXPECT_EQ(colName(r, 0), "k of People");
    EXPECT_EQ(colName(r, 1), "va of People");
    expectNumbers(r, 1, {10, 20, 21, 40});
    expectNumbers(r, 3, {10, 20, 21, 40});
}

// Matching a column that is already a key beeps and makes no pair; Cancel
// of a second visit keeps the pairs and options.
TEST_F(JoinDialogs, KeyPairsAreKeptAndAKeyIsNotPairedTwice) {
    int32_t beeps = 0;
    gSteps = {
        [&](DialogPtr d) { clickListRow(d, tablesList(d), rowNamed(tablesList(d), "Towns")); },
        [&](DialogPtr d) { clickItem(d, 9); },
        [&](DialogPtr d) { clickListRow(d, subList(d, 0), 0); },
        [&](DialogPtr d) { clickListRow(d, subList(d, 1), 0); },
        [&](DialogPtr d) { clickItem(d, 10); },
        [&](DialogPtr d) { clickListRow(d, subList(d, 0), 0); },
        [&](DialogPtr d) { clickListRow(d, subList(d, 1), 1); },
        [&](DialogPtr d) {
            beeps = TDBeepCount();
            clickItem(d, 10);
        },
        [&](DialogPtr d) {
            EXPECT_GT(TDBeepCount(), beeps);
            EXPECT_EQ(svListRowCount(subList(d, 2)), 1);
            clickItem(d, 13);  // include the first table's non-matches
        },
        [&](DialogPtr d) { clickItem(d, 1); },
        [&](DialogPtr d) { clickItem(d, 9); },
        [&](DialogPtr d) {
            EXPECT_EQ(svListRowCount(subList(d, 2)), 1);
            EXPECT_EQ(dlgGetValue(d, 13), 1);
            clickItem(d, 2);
        },
        [&](DialogPtr d) {
            EXPECT_EQ(dlgGetValue(d, 9), 1);
            clickItem(d, 1);
        },
    };
    EXPECT_EQ(scdatJoinDialog(a), 1);
    SmdTable *r = front();
    // merge(a, b, by="k", all.x=TRUE): k 1 2 2 4, vb NA 200 200 400.
    ASSERT_EQ(smdGetColCount(r), 4);
    expectNumbers(r, 1, {10, 20, 21, 40});
    expectNumbers(r, 3, {miss(), 200, 200, 400});
}

}  // namespace
