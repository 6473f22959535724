// Menu Manager: items and their metacharacters, menu bar picks by text,
// command keys, and pop-up menus answered by the driver.
#include "kit/event.h"
#include "kit/menu.h"
#include "kit/testdriver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

static std::string itemText(MenuHandle m, int16_t i) {
    Str255 s;
    GetItem(m, i, s);
    return std::string((char *)s + 1, s[0]);
}

namespace {
struct MenuTest : ::testing::Test {
    MenuHandle file = nullptr, edit = nullptr, sub = nullptr;
    void SetUp() override {
        TDInstall();
        InitMenus();
        file = NewMenu(128, (ConstStr255Param) "\004File");
        AppendMenu(file, (ConstStr255Param) "\037New/N;Open.../O;(Print;-;Quit/Q");
        edit = NewMenu(129, (ConstStr255Param) "\004Edit");
        AppendMenu(edit, (ConstStr255Param) "\024Undo/Z;Copy/C;Colors");
        SetItemCmd(edit, 3, hMenuCmd);
        SetItemMark(edit, 3, 200);
        sub = NewMenu(200, (ConstStr255Param) "\006Colors");
        AppendMenu(sub, (ConstStr255Param) "\016Red;Green;Blue");
        InsertMen(file, 0);
        InsertMen(edit, 0);
        InsertMen(sub, -1);
    }
    void TearDown() override {
        ClearMenuBar();
        DisposeMenu(file);
        DisposeMenu(edit);
        DisposeMenu(sub);
    }
};
}  // namespace

TEST_F(MenuTest, ItemsAndMetacharacters) {
    ASSERT_EQ(CountMItems(file), 5);
    EXPECT_EQ(itemText(file, 2), "Open...");
    int16_t key;
    GetItemCmd(file, 2, &key);
    EXPECT_EQ(key, 'O');
    EXPECT_EQ((*file)->enableFlags & (1 << 3), 0);  // "(" disables
    EXPECT_EQ((*file)->enableFlags & (1 << 4), 0);  // the separator too
    EXPECT_NE((*file)->enableFlags & (1 << 5), 0);
    CheckItem(file, 1, true);
    int16_t mark;
    GetItemMark(file, 1, &mark);
    EXPECT_EQ(mark, checkMark);
    SetItem(file, 1, (ConstStr255Param) "\011New Table");
    EXPECT_EQ(itemText(file, 1), "New Table");
    EXPECT_EQ(itemText(file, 2), "Open...");  // later items intact
    DeleteMenuItem(file, 1);
    EXPECT_EQ(CountMItems(file), 4);
    EXPECT_EQ(itemText(file, 1), "Open...");
    EXPECT_EQ((*file)->enableFlags & (1 << 2), 0);  // Print moved up, still disabled
    EXPECT_EQ(GetMHandle(200), sub);
    EXPECT_EQ(kitMenuBarCount(), 2);
}

TEST_F(MenuTest, MenuSelectTakesDriverPick) {
    TDMenuPick("File", "Quit");
    EventRecord e;
    ASSERT_TRUE(WaitNextEvent(mDownMask, &e, 0, nullptr));
    EXPECT_EQ(MenuSelect(e.where), (128 << 16) | 5);
    EXPECT_EQ(MenuChoice(), (128 << 16) | 5);
    // Through a submenu; a disabled item gives no choice.
    TDMenuPick("Edit", "Green");
    ASSERT_TRUE(WaitNextEvent(mDownMask, &e, 0, nullptr));
    EXPECT_EQ(MenuSelect(e.where), (200 << 16) | 2);
    TDMenuPick("File", "Print");
    ASSERT_TRUE(WaitNextEvent(mDownMask, &e, 0, nullptr));
    EXPECT_EQ(MenuSelect(e.where), 0);
}

// A backend that shows the menus itself hands its pick to the next
// MenuSelect, once.
TEST_F(MenuTest, MenuSelectTakesBackendPickOnce) {
    kitSetMenuChoice((128 << 16) | 3);
    Point p = {5, 5};
    EXPECT_EQ(MenuSelect(p), (128 << 16) | 3);
    EXPECT_EQ(MenuSelect(p), 0);
}

TEST_F(MenuTest, CommandKeys) {
    EXPECT_EQ(MenuKey('q'), (128 << 16) | 5);
    EXPECT_EQ(MenuKey('C'), (129 << 16) | 2);
    EXPECT_EQ(MenuKey('x'), 0);
    DisableItem(file, 0);  // the whole menu
    EXPECT_EQ(MenuKey('q'), 0);
}

TEST_F(MenuTest, PopUpReturnsAnsweredItem) {
    MenuHandle pop = NewMenu(2020, (ConstStr255Param) "\005Stats");
    AppendMenu(pop, (ConstStr255Param) "\025N;Mean;Std Dev;Median");
    InsertMen(pop, -1);
    TDAnswerText("popup", "Std Dev");
    TDClick(Point{100, 100}, 0);
    EventRecord e;
    ASSERT_TRUE(WaitNextEvent(mDownMask, &e, 0, nullptr));
    EXPECT_EQ(PopUpMenuSelect(pop, 100, 100, 1), (2020 << 16) | 3);
    TDAnswer("popup", 4);
    TDClick(Point{100, 100}, 0);
    ASSERT_TRUE(WaitNextEvent(mDownMask, &e, 0, nullptr));
    EXPECT_EQ(PopUpMenuSelect(pop, 100, 100, 1), (2020 << 16) | 4);
    // No answer: the release ends the pop-up without a choice.
    TDClick(Point{100, 100}, 0);
    ASSERT_TRUE(WaitNextEvent(mDownMask, &e, 0, nullptr));
    EXPECT_EQ(PopUpMenuSelect(pop, 100, 100, 1), 0);
    DeleteMen(2020);
    DisposeMenu(pop);
}

// A test that walks every item answers each pop-up itself: the chooser sees
// the menu, then the submenu of the item it chose, and comes before the
// answers queued.
std::vector<int16_t> gChooserDepths;
int16_t chooseColourThenFirst(MenuInfo **, int16_t depth) {
    gChooserDepths.push_back(depth);
    return depth == 0 ? 2 : 1;
}

TEST_F(MenuTest, PopUpChooserAnswersThroughASubmenu) {
    MenuHandle pop = NewMenu(2021, (ConstStr255Param) "\004Plot");
    AppendMenu(pop, (ConstStr255Param) "\012Show;Color");
    MenuHandle sub = NewMenu(210, (ConstStr255Param) "\006Shades");
    AppendMenu(sub, (ConstStr255Param) "\010Red;Blue");
    InsertMen(pop, -1);
    InsertMen(sub, -1);
    SetItemCmd(pop, 2, hMenuCmd);
    SetItemMark(pop, 2, 210);
    TDAnswerText("popup", "Show");
    TDSetPopUpChooser(chooseColourThenFirst);
    gChooserDepths.clear();
    TDClick(Point{100, 100}, 0);
    EventRecord e;
    ASSERT_TRUE(WaitNextEvent(mDownMask, &e, 0, nullptr));
    EXPECT_EQ(PopUpMenuSelect(pop, 100, 100, 1), (210 << 16) | 1);
    EXPECT_EQ(gChooserDepths, (std::vector<int16_t>{0, 1}));
    EXPECT_EQ(TDPendingAnswers(), 1);
    TDSetPopUpChooser(nullptr);
    TDReset();
    DeleteMen(210);
    DeleteMen(2021);
    DisposeMenu(sub);
    DisposeMenu(pop);
}

// A platform menu bar: Alt plus a letter reaches one menu only, and no menu
// ends in a separator line.
TEST(MenuPlatform, AccessKeysNeverRepeatAndTrailingSeparatorsGo) {
    struct Case {
        std::vector<const char *> titles;
        std::vector<int16_t> offsets;
    } cases[] = {
        {{"File", "Edit", "Tables", "Rows", "Cols", "Analyze", "Graph", "Tools", "Window", "Help"},
         {0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},
        {{"Data", "Data", "Data Table"}, {0, 1, 5}},  // a later word's initial first
        {{"ab", "AB", "ba"}, {0, 1, -1}},             // nothing left
        {{"", "--", "x"}, {-1, -1, 0}},
    };
    for (const Case &c : cases) {
        std::vector<std::vector<unsigned char>> store;
        std::vector<ConstStr255Param> titles;
        for (const char *t : c.titles) {
            std::vector<unsigned char> p(1, (unsigned char)strlen(t));
            p.insert(p.end(), t, t + strlen(t));
            store.push_back(p);
        }
        for (auto &p : store) titles.push_back(p.data());
        std::vector<int16_t> got(titles.size());
        kitMenuAccessKeys(titles.data(), (int16_t)titles.size(), got.data());
        EXPECT_EQ(got, c.offsets) << c.titles[0];
    }
    MenuHandle m = NewMenu(300, (const unsigned char *)"\x01W");
    AppendMenu(m, (const unsigned char *)"\x0b"
                                         "A;(-;B;-;(-");
    EXPECT_EQ(CountMItems(m), 5);
    EXPECT_EQ(kitMenuShownItems(m), 3);
    DisposeMenu(m);
}
