// Colour and marker by column through its dialog, and the value pop-up.
#include "tables/tests/dialogs/harness.h"
#include "tables/services.h"
#include "table/rowstate.h"

namespace {

struct ColorMark : TablesDialogs {};

TEST_F(ColorMark, ColoursAndMarksByTheLevelsOfAColumn) {
    SmdTable *t = newTable("Levels", 4);
    addNumeric(t, "x", {1, 2, 3, 4});
    addText(t, "g", 2, {"p", "q", "p", "r"});
    showTable(t);
    gSteps = {
        [&](DialogPtr d) {
            EXPECT_EQ(itemText(d, 8), "Levels");
            EXPECT_EQ(dlgGetValue(d, 6), 1);
            EXPECT_EQ(dlgGetValue(d, 7), 0);
            EXPECT_FALSE(dlgItemEnabled(d, 1));
            clickRow(d, 0, 1);
        },
        [&](DialogPtr d) {
            EXPECT_TRUE(dlgItemEnabled(d, 1));
            clickItem(d, 6);  // colour off: nothing asked
        },
        [&](DialogPtr d) {
            EXPECT_FALSE(dlgItemEnabled(d, 1));
            clickItem(d, 7);
        },
        [&](DialogPtr d) { clickItem(d, 6); },
        [&](DialogPtr d) { clickItem(d, 1); },
    };
    EXPECT_NE(scdatColorMarkByColumn(t), 0);
    const uint16_t *s = smdGetRowStates(t);
    // Rows of one level share colour and marker; other levels differ.
    EXPECT_EQ(s[0], s[2]);
    EXPECT_NE(s[0] & rsColor, s[1] & rsColor);
    EXPECT_NE(s[1] & rsMarker, s[3] & rsMarker);
    EXPECT_NE(s[3] & rsColor, 0);
    EXPECT_NE(s[3] & rsMarker, 0);
}

// A negative number's item starts with a blank (no separator line), and
// the chosen value is the level's stored cell.
TEST_F(ColorMark, ValueMenuGivesTheStoredValue) {
    SmdTable *t = newTable("Values", 4);
    SmdVar *x = addNumeric(t, "x", {2.5, -1.125, 2.5, 7});
    smdVarSetModelType(t, x, 1);
    SmdVar *g = addText(t, "g", 4, {"bb", "Aa", "cc", "aa"});
    smdVarSetModelType(t, g, 2);
    showTable(t);
    double value = 7;
    TDAnswerText("popup", " -1.125");
    EXPECT_EQ(scdatValueMenu(Point{10, 10}, t, x, &value, 1), 1);
    EXPECT_EQ(value, -1.125);
    Str255 text = {2, 'c', 'c'};
    TDAnswerText("popup", "bb");
    EXPECT_EQ(scdatValueMenu(Point{10, 10}, t, g, text, 1), 1);
    EXPECT_EQ(std::string((char *)text + 1, text[0]), "bb");
    // A continuous column gets no menu.
    smdVarSetModelType(t, x, 0);
    EXPECT_EQ(scdatValueMenu(Point{10, 10}, t, x, &value, 1), 0);
}

}  // namespace
