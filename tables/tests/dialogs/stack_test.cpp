// Stack through its dialog.
#include "tables/tests/dialogs/harness.h"
#include "tables/services.h"

namespace {

struct StackDialog : TablesDialogs {};

// Stacking 3 of 5 columns of a 4-row table: 12 rows, the two others
// repeated, then the data and the ID column cycling in stacking order
// (R: data.frame(a=rep(a,each=3), e=rep(e,each=3), Data=c(t(cbind(d,b,c)))).
TEST_F(StackDialog, ThreeOfFiveColumnsInListOrder) {
    SmdTable *t = newTable("Wide", 4);
    addNumeric(t, "a", {1, 2, 3, 4});
    addNumeric(t, "b", {10, 20, 30, 40});
    addNumeric(t, "c", {100, 200, 300, 400});
    addNumeric(t, "d", {-1, -2, -3, -4});
    addText(t, "e", 3, {"p", "q", "r", "s"});
    showTable(t);
    gSteps = {
        [&](DialogPtr d) { clickRow(d, 0, 3); },  // d first
        [&](DialogPtr d) { clickItem(d, 7); },
        [&](DialogPtr d) { clickRow(d, 0, 1, true); },  // b, c by double-click
        [&](DialogPtr d) { clickRow(d, 0, 2, true); },
        [&](DialogPtr d) {
            EXPECT_EQ(svListRowCount(groupList(d, 1)), 3);
            typeInto(d, 9, "value");
            typeInto(d, 10, "source");
            typeInto(d, 11, "Long");
            clickItem(d, 1);
        },
    };
    EXPECT_EQ(scdatStackDialog(t), 3);
    SmdTable *r = front();
    ASSERT_NE(r, t);
    EXPECT_EQ(std::string((char *)smdGetNameC(r) + 1, smdGetNameC(r)[0]), "Long");
    ASSERT_EQ(smdGetColCount(r), 4);
    EXPECT_EQ(colName(r, 2), "value");
    EXPECT_EQ(colName(r, 3), "source");
    expectNumbers(r, 0, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4});
    expectTexts(r, 1, {"p", "p", "p", "q", "q", "q", "r", "r", "r", "s", "s", "s"});
    expectNumbers(r, 2, {-1, 10, 100, -2, 20, 200, -3, 30, 300, -4, 40, 400});
    expectTexts(r, 3, {"d", "b", "c", "d", "b", "c", "d", "b", "c", "d", "b", "c"});
}

TEST_F(StackDialog, EmptyIdNameGivesNoIdColumnAndCancelMakesNothing) {
    SmdTable *t = newTable("Two", 2);
    addNumeric(t, "u", {1, 2});
    addNumeric(t, "v", {3, 4});
    showTable(t);
    gSteps = {
        [&](DialogPtr d) { clickRow(d, 0, 0, true); },
        [&](DialogPtr d) { clickRow(d, 0, 1, true); },
        [&](DialogPtr d) {
            typeInto(d, 10, "");
            clickItem(d, 1);
        },
    };
    EXPECT_EQ(scdatStackDialog(t), 2);
    SmdTable *r = front();
    ASSERT_EQ(smdGetColCount(r), 1);
    expectNumbers(r, 0, {1, 3, 2, 4});

    gSteps = {[&](DialogPtr d) { clickItem(d, 2); }};
    gStep = 0;
    EXPECT_EQ(scdatStackDialog(t), 0);
    EXPECT_EQ(front(), r);
}

}  // namespace
