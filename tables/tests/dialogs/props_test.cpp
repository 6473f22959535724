// Table properties through its dialog.
#include "tables/tests/dialogs/harness.h"
#include "tables/services.h"
#include "table/smdsubview.h"

namespace {

struct Properties : TablesDialogs {
    SmdTable *t = nullptr;
    void SetUp() override {
        TablesDialogs::SetUp();
        t = newTable("Props", 3);
        addNumeric(t, "x", {1, 2, 3});
        addNumeric(t, "y", {4, 5, 6});
        showTable(t);
    }
    static bool shown(DialogPtr d, int16_t item) {
        int16_t k;
        Handle h;
        Rect r;
        GetDialogItem(d, item, &k, &h, &r);
        return r.left < 8192;  // hidden items are moved off by 16384
    }
};

// A new name turns the modified box on and the lock box off; the old name
// back restores them. OK renames, forgets the file and keeps the notes.
TEST_F(Properties, RenameForgetsTheFileAndTypingBackRestoresTheBoxes) {
    smdGetFileSpec(t)->vRefNum = -3;
    gSteps = {
        [&](DialogPtr d) {
            EXPECT_EQ(itemText(d, 4), "Props");
            EXPECT_EQ(itemText(d, 5), "3");
            EXPECT_EQ(itemText(d, 6), "2");
            EXPECT_EQ(dlgGetValue(d, 14), 0);
            EXPECT_TRUE(dlgItemEnabled(d, 11));
            EXPECT_FALSE(dlgItemEnabled(d, 14));
            typeInto(d, 4, "Renamed");
            clickItem(d, 4);
        },
        [&](DialogPtr d) {
            EXPECT_EQ(dlgGetValue(d, 14), 1);
            EXPECT_FALSE(dlgItemEnabled(d, 11));
            typeInto(d, 4, "Props");
            clickItem(d, 4);
        },
        [&](DialogPtr d) {
            EXPECT_EQ(dlgGetValue(d, 14), 0);
            EXPECT_TRUE(dlgItemEnabled(d, 11));
            typeInto(d, 4, "Renamed");
            typeInto(d, 3, "Measured in May");
            clickItem(d, 1);
        },
    };
    EXPECT_EQ(scdatTablesMenu(nullptr, 11), 0);
    EXPECT_EQ(std::string((char *)smdGetNameC(t) + 1, smdGetNameC(t)[0]), "Renamed");
    EXPECT_EQ(smdGetFileSpec(t)->vRefNum, 0);
    EXPECT_NE(smdIsModified(t), 0);
    unsigned char *notes = smdGetNotes(t);
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(std::string((char *)notes + 1, notes[0]), "Measured in May");
}

// Locking shows the notes read-only; OK without changes leaves an
// unmodified table unmodified.
TEST_F(Properties, LockAndNoChanges) {
    gSteps = {
        [&](DialogPtr d) {
            EXPECT_TRUE(shown(d, 3));
            EXPECT_FALSE(shown(d, 13));
            clickItem(d, 11);
        },
        [&](DialogPtr d) {
            EXPECT_FALSE(shown(d, 3));
            EXPECT_TRUE(shown(d, 13));
            clickItem(d, 1);
        },
    };
    scdatTableProperties(t);
    EXPECT_TRUE(smdIsLocked(t));
    smdChangeLock(t, 0);
    smdSetModified(t, 0);
    gSteps = {[&](DialogPtr d) { clickItem(d, 1); }};
    gStep = 0;
    scdatTableProperties(t);
    EXPECT_EQ(smdIsModified(t), 0);
    EXPECT_EQ(smdGetNotes(t) ? smdGetNotes(t)[0] : 0, 0);
}

TEST_F(Properties, SubsetViewShowsItsSourceAndNoBoxes) {
    int32_t rows[] = {2, 0, 2};
    SmdTable *v = smdNewSubView(t, smdGetColCount(t), nullptr, rows, nullptr);
    ASSERT_NE(v, nullptr);
    showTable(v);
    gSteps = {[&](DialogPtr d) {
        EXPECT_EQ(itemText(d, 23), "Props");
        EXPECT_EQ(itemText(d, 5), "2");
        EXPECT_FALSE(shown(d, 11));
        EXPECT_FALSE(shown(d, 14));
        clickItem(d, 2);
    }};
    EXPECT_EQ(scdatTableProperties(v), 1);
    EXPECT_EQ(scdatTableProperties(nullptr), 0);
}

}  // namespace
