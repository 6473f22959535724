// Sort and Stack through their dialogs.
#include "tables/tests/dialogs/harness.h"
#include "tables/services.h"

namespace {

struct SortDialog : TablesDialogs {
    SmdTable *t = nullptr;
    void SetUp() override {
        TablesDialogs::SetUp();
        // Rows 1..6: g b a b a c b, x 3 1 2 5 4 6.
        t = newTable("Heights", 6);
        addText(t, "g", 4, {"b", "a", "b", "a", "c", "b"});
        addNumeric(t, "x", {3, 1, 2, 5, 4, 6});
        addNumeric(t, "y", {10, 20, 30, 40, 50, 60});
        showTable(t);
    }
};

// Keys g ascending, x descending (one press of Order makes it ascending,
// the second descending): order(g, -x) in R gives rows 4 2 6 1 3 5.
TEST_F(SortDialog, KeysInListOrderWithDirectionButton) {
    gSteps = {
        [&](DialogPtr d) {
            EXPECT_EQ(itemText(d, 4), "Heights");
            EXPECT_FALSE(dlgItemEnabled(d, 1));  // no key yet
            EXPECT_FALSE(dlgItemEnabled(d, 9));
            EXPECT_EQ(itemText(d, 11).rfind("Untitled ", 0), 0u);
            clickRow(d, 0, 0);
        },
        [&](DialogPtr d) { clickItem(d, 7); },
        [&](DialogPtr d) { clickRow(d, 0, 1); },
        [&](DialogPtr d) { clickItem(d, 7); },  // x, selected in the key list
        [&](DialogPtr d) {
            EXPECT_TRUE(dlgItemEnabled(d, 9));
            clickItem(d, 9);
        },
        [&](DialogPtr d) {
            EXPECT_EQ(listText(groupList(d, 1), 1)[0], ' ');  // 0 -> 1: ascending
            clickItem(d, 9);
        },
        [&](DialogPtr d) {
            EXPECT_EQ(listText(groupList(d, 1), 1)[0], '\x12');  // 1 -> -1: descending
            EXPECT_EQ(listText(groupList(d, 1), 0)[0], ' ');
            typeInto(d, 11, "by g and x");
            clickItem(d, 1);
        },
    };
    SmdTable *r = scdatSortTable(t, nullptr, nullptr, 0, 0, nullptr);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r, t);
    EXPECT_EQ(std::string((char *)smdGetNameC(r) + 1, smdGetNameC(r)[0]), "by g and x");
    expectTexts(r, 0, {"a", "a", "b", "b", "b", "c"});
    expectNumbers(r, 1, {5, 1, 6, 3, 2, 4});
    expectNumbers(r, 2, {40, 20, 60, 10, 30, 50});
    expectNumbers(t, 1, {3, 1, 2, 5, 4, 6});  // the source is untouched
}

TEST_F(SortDialog, ReplaceSortsInPlaceAndLockedTableOffersOnlyANewTable) {
    gSteps = {
        [&](DialogPtr d) {
            EXPECT_TRUE(dlgItemEnabled(d, 10));
            clickRow(d, 0, 1, true);  // x by double-click
        },
        [&](DialogPtr d) { clickItem(d, 10); },
        [&](DialogPtr d) {
            EXPECT_EQ(dlgGetValue(d, 10), 1);
            clickItem(d, 1);
        },
    };
    SmdTable *r = scdatSortTable(t, nullptr, nullptr, 0, 0, nullptr);
    EXPECT_EQ(r, t);
    expectNumbers(t, 1, {1, 2, 3, 4, 5, 6});
    expectNumbers(t, 2, {20, 30, 10, 50, 40, 60});

    smdChangeLock(t, 1);
    gSteps.clear();
    gStep = 0;
    gSteps = {[&](DialogPtr d) {
        EXPECT_EQ(dlgGetValue(d, 10), 0);
        EXPECT_FALSE(dlgItemEnabled(d, 10));
        clickItem(d, 2);
    }};
    EXPECT_EQ(scdatSortTable(t, nullptr, nullptr, 0, 1, nullptr), nullptr);
    smdChangeLock(t, 0);
}

}  // namespace
