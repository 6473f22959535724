// Control and pop-up leaves, the menu search by text path and the report's
// own pop-up menu: clicks driven through the headless driver's answers and
// mouse, in a report window as a user meets them.
#include <cstring>

#include "dspfixture.h"
#include "foundation/editbox.h"
#include "kit/event.h"
#include "kit/menu.h"
#include "kit/os.h"
#include "kit/text.h"
#include "kit/testdriver.h"
#include "shell/docs.h"
#include "shell/menus.h"
#include "shell/scwind.h"
#include "shell/winobj.h"

namespace {
using namespace dsptest;

// Pascal strings one after another, as a menu path is stored.
std::string path(std::initializer_list<const char *> parts) {
    std::string s;
    for (const char *p : parts) s += char(std::strlen(p)), s += p;
    return s;
}
const unsigned char *U(const std::string &s) { return reinterpret_cast<const unsigned char *>(s.data()); }

TEST(ChoiceText, EntriesAreFoundBySeparatorCount) {
    const struct {
        const char *list;
        int n;
        const char *want;  // null: no such entry
    } cases[] = {
        {"a;b;c", 0, "a"},     {"a;b;c", 1, "b"}, {"a;b;c", 2, "c"},
        {"a;b;c", 3, nullptr}, {"", 0, nullptr},  {"Mean;Median", 1, "Median"},
        {"one", 1, nullptr},
    };
    for (const auto &c : cases) {
        Str255 list;
        list[0] = uint8_t(std::strlen(c.list));
        std::memcpy(list + 1, c.list, list[0]);
        const unsigned char *got = dspChoiceText(list, c.n);
        SCOPED_TRACE(testing::Message() << '"' << c.list << "\" " << c.n);
        if (!c.want) {
            EXPECT_EQ(got, nullptr);
        } else {
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(S(got), c.want);
        }
    }
}

// A report window to click in, with a button-down event the leaves read
// their modifiers from.
struct Controls : DspTest {
    DocRecord *r = nullptr;
    EventRecord ev{};
    void SetUp() override {
        DspTest::SetUp();
        if (!winClassOfKind(winKindReport)) winRegisterReport();
        r = docNew(PSTR("Controls"), sizeof(DocRecord), nullptr, nullptr, kitFourCC("vxun"));
        ASSERT_NE(r, nullptr);
        SetPort(win());
    }
    void TearDown() override {
        utilEditBoxFinish();
        appSetEventRecord(nullptr);
        docClose(&r->window->header, 0);
        DspTest::TearDown();
    }
    GrafPtr win() const { return r->window->header.window; }
    void mods(uint16_t m) {
        ev = EventRecord{};
        ev.what = mouseDown;
        ev.modifiers = m;
        appSetEventRecord(&ev);
    }
};

TEST_F(Controls, MenuItemsAreFoundByTheirTextsThroughSubmenus) {
    const struct {
        std::string path;
        int32_t want;
    } cases[] = {
        {path({"open ALL   below"}), 436 * 65536 + 2},       // case and blank runs do not count
        {path({"Text Style", "headings"}), 63 * 65536 + 2},  // into the submenu
        {path({"Alignment", "Right"}), 64 * 65536 + 3},
        {path({"Text Style", "Bold"}), 0},  // no such submenu item
        {path({"Text Style"}), 0},          // a submenu item alone is no choice
        {path({"Nothing like it"}), 0},
        {path({""}), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(dspFindMenuItem(436, U(c.path)), c.want);
    }
    EXPECT_EQ(dspFindMenuItem(31999, U(path({"Help"}))), 0);  // no such menu
    // The search leaves no menu of its own behind.
    EXPECT_EQ(GetMenuHandle(63), nullptr);
}

struct HeardItem {
    int calls = 0;
    int16_t item = -1, menu = 0, mods = 0;
};
HeardItem gHeard;
int32_t hear(uintptr_t, uintptr_t, int16_t item, int16_t menuId, int16_t m, int32_t) {
    gHeard.calls++, gHeard.item = item, gHeard.menu = menuId, gHeard.mods = m;
    return 0;
}

TEST_F(Controls, AnOptionPopUpHandsEveryOutcomeToItsProcedure) {
    DspNode *leaf = dspNewPopupLeafStd(436, nullptr, 0, 0, hear);
    ASSERT_NE(leaf, nullptr);
    dspLayout(leaf, Point{20, 30}, 0);
    EXPECT_EQ(leaf->extent.v, 36);
    EXPECT_EQ(leaf->extent.h, 46);
    const Point in{28, 38};
    const struct {
        const char *answer;  // null: the menu closes without a choice
        uint16_t modifiers;
        int16_t item, wantMods;
    } cases[] = {
        {"Add Text", 0, 6, dspPopupPlain},
        {"Close All Below", cmdKey, 3, dspPopupCommand},
        {nullptr, 0, 0, dspPopupPlain},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer ? c.answer : "no choice");
        gHeard = HeardItem{};
        if (c.answer) TDAnswerText("popup", c.answer);
        mods(c.modifiers);
        EXPECT_EQ(dspClick(leaf, in, r), 1);
        EXPECT_EQ(gHeard.calls, 1);
        EXPECT_EQ(gHeard.item, c.item);
        EXPECT_EQ(gHeard.menu, 436);
        EXPECT_EQ(gHeard.mods, c.wantMods);
    }
    EXPECT_EQ(TDPendingAnswers(), 0);
    // Outside the icon nothing happens.
    gHeard = HeardItem{};
    EXPECT_EQ(dspClick(leaf, Point{50, 38}, r), 0);
    EXPECT_EQ(gHeard.calls, 0);
    dspDispose(leaf);
}

TEST_F(Controls, AnEmptyStateStringDisablesThePopUp) {
    unsigned char none[1] = {0};
    DspNode *off = dspNewPopupLeafStd(436, none, 0, 0, hear);
    DspNode *on = dspNewPopupLeafStd(436, nullptr, 0, 0, hear);
    dspLayout(off, Point{0, 0}, 0);
    dspLayout(on, Point{0, 40}, 0);
    gHeard = HeardItem{};
    EXPECT_EQ(dspClick(off, Point{8, 8}, r), 0);
    EXPECT_EQ(gHeard.calls, 0);
    // Drawn dimmed: fewer dark pixels than the live icon.
    Rect all{0, 0, 20, 60};
    EraseRect(&all);
    dspDraw(off, nullptr, 0);
    dspDraw(on, nullptr, 0);
    auto ink = [&](int left) {
        QDBuffer b;
        EXPECT_TRUE(QDGetPortBuffer(win(), &b));
        int n = 0;
        for (int v = 0; v < 16; v++)
            for (int h = left; h < left + 16; h++) {
                uint32_t px =
                    reinterpret_cast<const uint32_t *>(reinterpret_cast<const uint8_t *>(b.pixels) +
                                                       size_t(v - b.bounds.top) * b.rowBytes)[h - b.bounds.left];
                n += (px & 0xFF) < 0x80;
            }
        return n;
    };
    EXPECT_GT(ink(40), 0);
    EXPECT_LT(ink(0), ink(40));
    dspDispose(off);
    dspDispose(on);
}

// Item states that clear every mark leave the items that open submenus
// opening them (their mark is the submenu's id), and the check runs with
// the submenus loaded, so an item it disables there cannot be chosen.
std::string gRefused;
TEST_F(Controls, APopUpsSubmenusOpenAsItsCheckLeftThem) {
    static unsigned char states[11] = {10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    auto check = [](MenuHandle m, uintptr_t, uintptr_t, unsigned char *s) -> int32_t {
        menuApplyItemStates(m, s);
        MenuHandle style = GetMenuHandle(63);
        if (style) DisableItem(style, 3);  // Titles
        return 1;
    };
    DspNode *leaf = dspNewPopupLeaf(436, states, 0, 0, hear, check);
    dspLayout(leaf, Point{0, 0}, 0);
    mods(0);
    TDSetFailProc([](const char *message) { gRefused = message; });
    TDSetStrictAnswers(true);
    const struct {
        const char *item, *sub;
        int16_t wantItem, wantMenu;
        const char *refused;
    } cases[] = {
        {"Text Style", "Headings", 2, 63, ""},
        {"Alignment", "Left", 2, 64, ""},
        {"Text Style", "Titles", 0, 436, "the pop-up item \"Titles\" is disabled"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sub);
        gHeard = HeardItem{}, gRefused.clear();
        TDAnswerText("popup", c.item);
        TDAnswerText("popup", c.sub);
        EXPECT_EQ(dspClick(leaf, Point{8, 8}, r), 1);
        EXPECT_EQ(gHeard.item, c.wantItem);
        EXPECT_EQ(gHeard.menu, c.wantMenu);
        EXPECT_EQ(gRefused, c.refused);
    }
    TDSetStrictAnswers(false);
    TDSetFailProc(nullptr);
    EXPECT_EQ(TDPendingAnswers(), 0);
    EXPECT_EQ(GetMenuHandle(63), nullptr);  // loaded only while the pop-up is open
    dspDispose(leaf);
}

TEST_F(Controls, TheDefaultItemProcedureFlipsTheChosenItemsCheck) {
    unsigned char states[11] = {10, 2, 2, 2, 6, 2, 2, 6, 6, 6, 8};
    DspNode *leaf = dspNewPopupLeaf(436, states, uintptr_t(states), 0, nullptr, nullptr);
    dspLayout(leaf, Point{0, 0}, 0);
    TDAnswerText("popup", "Add Title");
    mods(0);
    EXPECT_EQ(dspClick(leaf, Point{8, 8}, r), 1);
    EXPECT_EQ(states[5], 3);
    TDAnswerText("popup", "Add Title");
    EXPECT_EQ(dspClick(leaf, Point{8, 8}, r), 1);
    EXPECT_EQ(states[5], 2);
    dspDispose(leaf);
}

TEST_F(Controls, ChoiceBoxTakesTheChosenEntry) {
    static int32_t current = 0, result = 0;
    auto proc = [](uintptr_t, uintptr_t, int32_t menuResult) { result = menuResult; };
    unsigned char choices[] = "\x12Mean;Median;Mode;";
    choices[0] = 16;  // "Mean;Median;Mode"
    unsigned char states[] = {3, 0, 0, 0x80};
    DspNode *leaf = dspNewPopoverLeaf(choices, &current, states, proc, 0, 0);
    dspSetTextStyle(0);
    EXPECT_EQ(reinterpret_cast<DspPopoverLeaf *>(leaf)->width, StringWidth(PSTR("Median")) + 20);
    dspLayout(leaf, Point{10, 10}, 0);
    TDAnswerText("popup", "Median");
    mods(0);
    EXPECT_EQ(dspClick(leaf, Point{14, 14}, r), 1);
    EXPECT_EQ(current, 1);
    EXPECT_EQ(result, 32000 * 65536 + 2);
    // A disabled choice cannot be taken; closing with nothing keeps the index.
    TDAnswerText("popup", "Mode");
    dspClick(leaf, Point{14, 14}, r);
    EXPECT_EQ(current, 1);
    EXPECT_EQ(result, 32000 * 65536);
    EXPECT_EQ(GetMenuHandle(32000), nullptr);
    dspDispose(leaf);
}

// The box's frame stays whole under its arrow, whatever the line height:
// a 16-pixel icon copied over it wiped the frame's end where it lay, and a
// box shorter than the icon kept only its shadow's edge, a stray bar.
TEST_F(Controls, ChoiceBoxArrowLeavesItsFrameWhole) {
    static int32_t current = 0;
    unsigned char choices[] = "\x10" "Forward;Backward";
    DspNode *leaf = dspNewPopoverLeaf(choices, &current, nullptr, nullptr, 0, 0);
    for (int16_t height : {int16_t(15), reinterpret_cast<DspPopoverLeaf *>(leaf)->height}) {
        reinterpret_cast<DspPopoverLeaf *>(leaf)->height = height;  // the line height of a smaller font
        dspLayout(leaf, Point{10, 10}, 0);
        SetGWorld(gw, nullptr);  // the offscreen port the pixels are read from
        clear();
        dspDraw(leaf, nullptr, 0);
        SetPort(win());
        Rect r = dspNodeRect(leaf);
        int top = 0, bottom = 0, right = 0, arrow = 0;
        for (int h = r.left + 1; h <= r.right - 2; h++)
            top += at(h, r.top + 1) == 0, bottom += at(h, r.bottom - 2) == 0;
        for (int v = r.top + 1; v <= r.bottom - 2; v++) right += at(r.right - 2, v) == 0;
        for (int v = r.top + 2; v < r.bottom - 2; v++)
            for (int h = r.right - 17; h < r.right - 2; h++) arrow += at(h, v) == 0;
        EXPECT_EQ(top, r.right - r.left - 2) << height;
        EXPECT_EQ(bottom, r.right - r.left - 2) << height;
        EXPECT_EQ(right, r.bottom - r.top - 2) << height;
        EXPECT_GT(arrow, 20) << height;  // the arrow itself
    }
    dspDispose(leaf);
}

struct CheckLog {
    int32_t answer = 1, calls = 0, index = -1;
};
CheckLog gCheck;
int32_t checkProc(intptr_t, int32_t index, uint8_t) {
    gCheck.calls++, gCheck.index = index;
    return gCheck.answer;
}

TEST_F(Controls, CheckBoxesFlipUnlessRefusedOrDisabled) {
    static const unsigned char a[] = "\x04Mean", b[] = "\x06Median", c[] = "\x04Mode";
    const unsigned char *labels[3] = {a, b, c};
    uint8_t states[3] = {dspCheckOn, 0, dspCheckDisabled};
    DspNode *leaf = dspNewCheckLeaf(3, states, labels);
    dspCheckLeafSetProc(leaf, checkProc, 7);
    dspLayout(leaf, Point{0, 0}, 0);
    int32_t rh = dspTextLineHeight(0);
    EXPECT_EQ(leaf->extent.v, 3 * rh);
    auto row = [&](int i) { return Point{int16_t(i * rh + rh / 2), 5}; };
    mods(0);
    const struct {
        int row;
        int32_t answer, result;
        uint8_t after;
        int calls;
    } cases[] = {
        {1, 1, 2, dspCheckOn, 1},        // accepted: checked
        {1, 0, 0, dspCheckOn, 1},        // refused: kept
        {0, 2, 2, 0, 1},                 // accepted with a redraw of the column
        {2, 1, 2, dspCheckDisabled, 0},  // disabled: handled, unchanged, not asked
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " answer " << c.answer);
        gCheck = CheckLog{c.answer};
        EXPECT_EQ(dspClick(leaf, row(c.row), r), c.result);
        EXPECT_EQ(states[c.row], c.after);
        EXPECT_EQ(gCheck.calls, c.calls);
    }
    EXPECT_EQ(copyText(leaf), "_ Mean\r\nX Median\r\n_ Mode\r\n");
    dspDispose(leaf);
}

TEST_F(Controls, SliderPositionsClampToTheTrack) {
    const struct {
        double value;
        int16_t want;
    } cases[] = {{0, 10}, {5, 60}, {10, 110}, {12, 110}, {-3, 10}, {2.55, 35}};
    for (const auto &c : cases) EXPECT_EQ(dspSliderValueToPos(c.value, 0, 10, 10, 110), c.want) << c.value;
    EXPECT_DOUBLE_EQ(dspSliderPosToValue(35, 0, 10, 10, 110), 2.5);
    // A degenerate scale gives the track's start, never a division by zero.
    EXPECT_EQ(dspSliderValueToPos(3, 4, 4, 10, 110), 10);
}

struct SliderLog {
    int drags = 0, ends = 0, lastEnd = 99;
};
SliderLog gSlide;

TEST_F(Controls, DraggingPinsTheThumbAndALimitDraggedOutIsRemoved) {
    static double values[1] = {5}, lows[1] = {0}, highs[1] = {10}, lower[1] = {2};
    gSlide = SliderLog{};
    DspNode *leaf = dspNewSliderLeaf(
        1, values, lows, highs, 0, [](intptr_t, int32_t) { gSlide.drags++; },
        [](intptr_t, int32_t i) { gSlide.ends++, gSlide.lastEnd = i; });
    dspSliderSetProc(leaf, lower, nullptr, nullptr);
    dspLayout(leaf, Point{10, 20}, 0);
    int16_t h = int16_t(dspTextLineHeight(0));
    int16_t line = int16_t(10 + 1 + h + h / 2);
    int16_t x0 = 20 + 1 + 4, x1 = int16_t(leaf->extent.h - 1);
    int16_t thumb = dspSliderValueToPos(5, 0, 10, x0, x1);
    // The thumb dragged past the right end stops at the high end.
    TDDragInWindow(win(), Point{line, thumb}, Point{line, int16_t(x1 + 40)}, 4, 0);
    EventRecord e;
    while (!GetNextEvent(mDownMask, &e)) {}
    appSetEventRecord(&e);
    EXPECT_EQ(dspClick(leaf, Point{line, thumb}, r), 2);
    EXPECT_EQ(values[0], 10);
    EXPECT_GT(gSlide.drags, 0);
    EXPECT_EQ(gSlide.ends, 1);
    EXPECT_EQ(gSlide.lastEnd, 0);
    // The lower limit, pressed at the track's start and dragged out left,
    // is no limit any more.
    FlushEvents(mUpMask, 0);
    TDDragInWindow(win(), Point{line, x0}, Point{line, 0}, 4, 0);
    while (!GetNextEvent(mDownMask, &e)) {}
    appSetEventRecord(&e);
    EXPECT_EQ(dspClick(leaf, Point{line, x0}, r), 2);
    EXPECT_TRUE(numIsMissing(lower[0]));
    EXPECT_EQ(values[0], 10);
    dspDispose(leaf);
}

TEST_F(Controls, AnOptionClickAsksForTheScale) {
    static double values[2] = {5, 5}, lows[2] = {0, 0}, highs[2] = {10, 10};
    gSlide = SliderLog{};
    DspNode *leaf = dspNewSliderLeaf(2, values, lows, highs, 0, nullptr,
                                     [](intptr_t, int32_t i) { gSlide.ends++, gSlide.lastEnd = i; });
    dspLayout(leaf, Point{0, 0}, 0);
    int16_t h = int16_t(dspTextLineHeight(0));
    Point second{int16_t(1 + 2 * h + h / 2), 50};
    mods(optionKey);
    TDAnswerText("dialog", "Cancel");
    EXPECT_EQ(dspClick(leaf, second, r), 0);
    EXPECT_EQ(gSlide.ends, 0);
    TDAnswerText("dialog", "OK");
    EXPECT_EQ(dspClick(leaf, second, r), 2);
    std::string shown;  // the slider's own words: prompt and labels
    for (int16_t item : {7, 5, 6}) {
        char text[256] = "";
        EXPECT_TRUE(TDLastModalItemText(item, text, sizeof text));
        shown += std::string(text) + "|";
    }
    EXPECT_EQ(shown, "Specify Slider Scale |Lower|Upper|");
    EXPECT_EQ(gSlide.ends, 1);
    EXPECT_EQ(gSlide.lastEnd, -2);  // the complement of slider 1: its scale changed
    dspDispose(leaf);
}

TEST_F(Controls, TreesOfControlsCopyWithoutEndlessRecursion) {
    static double v[1] = {1}, lo[1] = {0}, hi[1] = {2};
    uint8_t states[1] = {0};
    static const unsigned char packed[] = "\x03One";
    DspNode *list = dspNewVList(dspNewButLeaf(PSTR("Go"), 1, 0, nullptr), dspNewCheckLeaf(-1, states, packed));
    dspAppendChild(list, dspNewClicker(dspNewStrLeaf(PSTR("x")), 0, 0, nullptr));
    dspAppendChild(list, dspNewSliderLeaf(1, v, lo, hi, 0, nullptr, nullptr));
    dspAppendChild(list, dspNewPopupLeafStd(436, nullptr, 0, 0, hear));
    DspNode *copy = dspCopy(list);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copyText(copy), copyText(list));
    int n = 0;
    for (DspNode *c = dspFirstChild(copy); c; c = dspNextSibling(c)) n++;
    EXPECT_EQ(n, 5);
    dspDispose(copy);
    dspDispose(list);
}

int32_t gButtonCalls = 0;
uintptr_t gButtonData = 0;
TEST_F(Controls, AButtonCallsItsProcedureWhenReleasedInside) {
    // A small number, and a record's address, which must arrive whole.
    static int32_t record = 0;
    for (uintptr_t data : {uintptr_t(5), uintptr_t(&record)}) {
        gButtonCalls = 0, gButtonData = 0;
        DspNode *b = dspNewButLeaf(PSTR("Recalc"), 17, data, [](auto d, int32_t code) {
            gButtonData = uintptr_t(d);
            gButtonCalls += code;
            return 0;
        });
        dspLayout(b, Point{10, 10}, 0);
        Point mid{int16_t((b->origin.v + b->extent.v) / 2), int16_t((b->origin.h + b->extent.h) / 2)};
        TDClickInWindow(win(), mid.h, mid.v, 0);
        EventRecord e;
        while (!GetNextEvent(mDownMask, &e)) {}
        appSetEventRecord(&e);
        EXPECT_EQ(dspClick(b, mid, r), 2);
        EXPECT_EQ(gButtonCalls, 17);
        EXPECT_EQ(gButtonData, data);
        dspDispose(b);
    }
}

// The report's own menu under the window's third box button.
struct ReportMenu : Controls {
    DspNode *titles = nullptr, *texts = nullptr, *reveal = nullptr;
    void SetUp() override {
        Controls::SetUp();
        titles = dspNewVList(nullptr, nullptr);
        texts = dspNewVList(nullptr, nullptr);
        reveal = dspNewReveal(1, 0, dspNewStrLeaf(PSTR("Fit")), dspNewStrLeaf(PSTR("body")));
        DspNode *root = dspNewVList(titles, reveal);
        dspAppendChild(root, texts);
        docSetRoot(r, root);
    }
    int32_t pick(const char *item) {
        TDAnswerText("popup", item);
        DspReportMenuFlags f{0, 1, 1, 0, 1, 1};
        return dspReportPopupMenu(r, &r->window->header, titles, texts, &f);
    }
};

TEST_F(ReportMenu, AddTitleOpensTheEditorOnANewTitleAsWideAsTheFirst) {
    ASSERT_EQ(pick("Add Title"), 1);
    DspNode *first = dspFirstChild(titles);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(dspItemTxtEdited(), first);
    EXPECT_EQ(utilEditBoxOwner(), first);
    utilEditBoxFinish();
    int16_t w = reinterpret_cast<DispItemTxt *>(first)->size.h;
    DspNode *second = dspNewTitleItem(titles, nullptr, 1, PSTR("A"));
    EXPECT_EQ(reinterpret_cast<DispItemTxt *>(second)->size.h, w);
    // Editing the second down to nothing takes it out of the ring too.
    dspItemTxtDone(second, reinterpret_cast<const unsigned char *>(""), 0, nullptr);
    EXPECT_EQ(dspNextSibling(first), nullptr);
    EXPECT_EQ(reinterpret_cast<DispItemTxt *>(first)->widthRing, first);
    // No choice: nothing happens.
    TDAnswer("popup", 0);
    DspReportMenuFlags f{0, 1, 1, 0, 1, 1};
    EXPECT_EQ(dspReportPopupMenu(r, &r->window->header, titles, texts, &f), 0);
}

TEST_F(ReportMenu, OutlinesCloseAndOpenAndDisabledItemsCannotBeChosen) {
    ASSERT_EQ(pick("Close All Below"), 1);
    EXPECT_EQ(reinterpret_cast<DspReveal *>(reveal)->open, 0);
    ASSERT_EQ(pick("Open All Below"), 1);
    EXPECT_EQ(reinterpret_cast<DspReveal *>(reveal)->open, 1);
    // Without an open text item the style submenus are disabled: no choice.
    TDAnswerText("popup", "Text Style");
    DspReportMenuFlags f{0, 1, 1, 0, 0, 0};
    EXPECT_EQ(dspReportPopupMenu(r, &r->window->header, titles, texts, &f), 0);
    TDAnswerText("popup", "Add Text");  // item 6 off by its flag
    EXPECT_EQ(dspReportPopupMenu(r, &r->window->header, titles, texts, &f), 0);
    EXPECT_EQ(dspFirstChild(texts), nullptr);
}

TEST_F(ReportMenu, StyleAndAlignmentChoicesReachTheItem) {
    DspNode *it = dspNewTitleItem(texts, nullptr, 0, PSTR("Note"));
    DispItemTxt *t = reinterpret_cast<DispItemTxt *>(it);
    const struct {
        int16_t menu, index;
        int32_t style, alignment;
    } cases[] = {
        {63, 1, 1, 0},   // Headings
        {64, 0, 1, 1},   // centred
        {64, 2, 1, -1},  // right
        {63, 5, 1, -1},  // no such style: nothing
        {64, 1, 1, 0},   // left
    };
    for (const auto &c : cases) {
        dspItemTxtStyleMenu(it, c.menu, c.index);
        EXPECT_EQ(t->style, c.style) << c.menu << " " << c.index;
        EXPECT_EQ(t->alignment, c.alignment) << c.menu << " " << c.index;
    }
    // The submenus show the item's style and alignment checked.
    dspItemTxtMarkMenus(it);
    int16_t mark = 0;
    GetItemMark(GetMenuHandle(63), 2, &mark);
    EXPECT_EQ(mark, checkMark);
    GetItemMark(GetMenuHandle(64), 2, &mark);
    EXPECT_EQ(mark, checkMark);
    GetItemMark(GetMenuHandle(64), 1, &mark);
    EXPECT_EQ(mark, noMark);
    dspItemTxtDropMenus();
    EXPECT_EQ(GetMenuHandle(63), nullptr);
}

}  // namespace

namespace {
using namespace dsptest;

// What the scenario runner's popup line does: the outline found by its
// title, its pop-up clicked where it is drawn, the item answered by text.
TEST_F(Controls, AnOutlinesPopUpIsFoundByItsTitle) {
    DspNode *other = dspNewReveal(1, 0, dspNewStrLeaf(PSTR("Moments")), dspNewStrLeaf(PSTR("x")));
    DspNode *dist = dspNewReveal(1, 0, dspNewStrLeaf(PSTR("Distributions")), dspNewStrLeaf(PSTR("body")));
    dspAppendChild(dist, dspNewPopupLeafStd(436, nullptr, 0, 0, hear));  // beside the title box
    DspNode *root = dspNewVList(other, dist);
    dspLayout(root, Point{0, 0}, 0);
    DspNode *leaf = dspFindOutlinePopup(root, PSTR("distributions"));
    ASSERT_NE(leaf, nullptr);
    EXPECT_TRUE(dspIsPopupLeaf(leaf));
    EXPECT_EQ(dspFindOutlinePopup(root, PSTR("Moments")), nullptr);  // an outline without a pop-up
    EXPECT_EQ(dspFindOutlinePopup(root, PSTR("Quantiles")), nullptr);
    Rect lr = dspNodeRect(leaf);
    Point mid{int16_t((lr.top + lr.bottom) / 2), int16_t((lr.left + lr.right) / 2)};
    gHeard = HeardItem{};
    TDAnswerText("popup", "Open All Below");
    TDClickInWindow(win(), mid.h, mid.v, 0);
    EventRecord e;
    while (!GetNextEvent(mDownMask, &e)) {}
    appSetEventRecord(&e);
    GlobalToLocal(&e.where);
    EXPECT_EQ(dspClick(root, e.where, r), 1);
    EXPECT_EQ(gHeard.item, 2);
    EXPECT_EQ(TDPendingAnswers(), 0);
    dspDispose(root);
}


// The option pop-up beside an outline's title, drawn in a report window:
// the small icon of the program's resource file, black on white pixel for
// pixel, whatever the build (its rows as the resource gives them).
TEST_F(Controls, TheOptionIconBesideAnOutlinesTitleIsDrawn) {
    // A downward triangle, the option marker.
    static const uint16_t kIcon[16] = {0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x3FF8, 0x1FF0, 0x0FE0,
                                       0x07C0, 0x0380, 0x0100, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000};
    DspNode *dist = dspNewReveal(1, 0, dspNewStrLeaf(PSTR("Column 1")), dspNewStrLeaf(PSTR("body")));
    DspNode *leaf = dspNewPopupLeafStd(436, nullptr, 0, 0, hear);
    dspAppendChild(dist, leaf);
    dspLayout(dist, Point{4, 4}, 0);
    Rect all = win()->portRect;
    EraseRect(&all);
    dspDraw(dist, nullptr, 0);
    QDBuffer b;
    ASSERT_TRUE(QDGetPortBuffer(win(), &b));
    auto ink = [&](int h, int v) {
        const uint32_t *row = reinterpret_cast<const uint32_t *>(reinterpret_cast<const uint8_t *>(b.pixels) +
                                                                 size_t(v - b.bounds.top) * b.rowBytes);
        uint32_t px = row[h - b.bounds.left] & 0xFFFFFF;
        EXPECT_TRUE(px == 0 || px == 0xFFFFFF) << std::hex << px << " at " << std::dec << h << "," << v;
        return px == 0;
    };
    Point o = leaf->origin;
    EXPECT_GT(o.h, dspNodeRect(dist->firstChild).right - 1);  // right of the title
    std::string got, want;
    for (int v = 0; v < 16; v++) {
        for (int h = 0; h < 16; h++) {
            got += ink(o.h + h, o.v + v) ? '#' : '.';
            want += (kIcon[v] >> (15 - h)) & 1 ? '#' : '.';
        }
        got += '\n', want += '\n';
    }
    EXPECT_EQ(got, want);
    dspDispose(dist);
}

// Types into the open edit box over whatever it selected, then ends it.
void typeAndEnd(const char *s, int16_t endKey) {
    utilEditBoxKey(8);
    for (const char *c = s; *c; c++) utilEditBoxKey(*c);
    utilEditBoxKey(endKey);
}

TEST_F(Controls, AnEditedTextBecomesTheLeafsOwnAndItsStyleComesFromThePopUp) {
    DspNode *leaf = dspNewStrEditLeaf(40, PSTR("ab"));
    dspLayout(leaf, Point{10, 10}, 0);
    EXPECT_EQ(leaf->extent.h - leaf->origin.h, 40);  // the minimum width
    const unsigned char *t = nullptr;
    EXPECT_EQ(dspStrEditGetText(leaf, &t), 0);
    mods(0);
    EXPECT_EQ(dspClick(leaf, Point{14, 20}, r), 2);
    EXPECT_EQ(utilEditBoxOwner(), leaf);
    typeAndEnd("a much longer title", 13);
    EXPECT_EQ(dspStrEditGetText(leaf, &t), 1);
    EXPECT_EQ(S(t), "a much longer title");
    dspLayout(leaf, Point{10, 10}, 0);
    EXPECT_EQ(leaf->extent.h - leaf->origin.h, StringWidth(t) + 10);
    mods(optionKey);
    TDAnswerText("popup", "Titles");
    EXPECT_EQ(dspClick(leaf, Point{14, 20}, r), 2);
    EXPECT_EQ(reinterpret_cast<DspStrEditLeaf *>(leaf)->s.style.kind, dspStyleTitles);
    EXPECT_EQ(TDPendingAnswers(), 0);
    dspDispose(leaf);  // frees the owned text
}

struct Edits {
    int32_t calls = 0, row = -1;
    static void heard(intptr_t e, int32_t row) {
        reinterpret_cast<Edits *>(e)->calls++;
        reinterpret_cast<Edits *>(e)->row = row;
    }
};

TEST_F(Controls, EditedNumbersAreStoredAndTheKeyThatEndedThemMovesOn) {
    double a[3] = {1.5, 2.5, 3.5}, b[3] = {10, 20, 30};
    Edits ea, eb;
    DspNode *ca = dspNewNumvEdit(3, a, 8, 2, PSTR("A"), 0, Edits::heard, intptr_t(&ea));
    DspNode *cb = dspNewNumvEdit(3, b, 8, 2, PSTR("B"), 0, Edits::heard, intptr_t(&eb));
    DspNode *root = dspNewHList(ca, cb);
    dspLayout(root, Point{10, 10}, 0);
    EXPECT_TRUE(dspIsNumvLeaf(ca));
    int16_t h = int16_t(dspTextLineHeight(0)), top = int16_t(10 + dspTextLineHeight(1));
    mods(0);
    EXPECT_EQ(dspClick(root, Point{int16_t(top + h + 2), int16_t(ca->origin.h + 5)}, r), 2);
    EXPECT_EQ(utilEditBoxOwner(), ca);
    typeAndEnd("7", 13);  // Return: the next row of the same column
    EXPECT_EQ(a[1], 7);
    EXPECT_EQ(ea.row, 1);
    EXPECT_EQ(utilEditBoxOwner(), ca);
    typeAndEnd("1234567890123456789012345678901234567890", 9);  // 40 characters: missing
    EXPECT_TRUE(numIsMissing(a[2]));
    EXPECT_EQ(ea.calls, 2);
    // Tab on the last row goes to the same row of the next column.
    EXPECT_EQ(utilEditBoxOwner(), cb);
    typeAndEnd("-4", 9);
    EXPECT_EQ(b[2], -4);
    EXPECT_EQ(eb.row, 2);
    EXPECT_EQ(utilEditBoxOwner(), nullptr);  // no row after the last, no column after the last
    EXPECT_EQ(a[0], 1.5);
    dspFreezeNumvEdit(root);
    EXPECT_FALSE(dspIsNumvEdit(ca));
    EXPECT_TRUE(dspIsNumvLeaf(ca));
    dspDispose(root);
}

TEST_F(Controls, AWholeNumberColumnIsEditedInItsOwnElementsAndStride) {
    // Every second int of the array is the column; its neighbours must stay.
    int32_t v[6] = {1, 100, 2, 200, 3, 300};
    DspNode *col = dspNewNumvEdit(3, v, 6, -2, nullptr, 0, nullptr, 0);
    dspNumvSetCount(col, -2);
    dspLayout(col, Point{0, 0}, 0);
    dspNumvEditRow(col, 1);
    typeAndEnd("42", 9);
    const int32_t want[6] = {1, 100, 42, 200, 3, 300};
    for (int i = 0; i < 6; i++) EXPECT_EQ(v[i], want[i]) << i;
    utilEditBoxFinish();
    dspDispose(col);
}

TEST_F(Controls, AFlipStepsThroughItsChildrenAndWraps) {
    DspNode *flip = dspNewFlip(box(20, 30), dspSetNext(box(20, 40), box(20, 50)));
    dspLayout(flip, Point{0, 0}, 0);
    DspFlip *f = reinterpret_cast<DspFlip *>(flip);
    EXPECT_EQ(f->count, 3);
    mods(0);
    EXPECT_EQ(dspClick(flip, Point{5, 5}, r), 2);  // back from the first: the last
    EXPECT_EQ(f->current, 2);
    EXPECT_EQ(dspClick(flip, Point{5, 21}, r), 2);  // forward
    EXPECT_EQ(f->current, 0);
    TDAnswerText("popup", "Stacked");
    EXPECT_EQ(dspClick(flip, Point{5, 53}, r), 2);
    EXPECT_EQ(f->mode, dspFlipStacked);
    dspLayout(flip, Point{0, 0}, 0);
    EXPECT_EQ(flip->extent.v, 16 + 60);
    dspDispose(flip);

    // One child: no icons, and the click goes to the child.
    DspNode *one = dspNewFlip(dspNewStrLeaf(PSTR("only")), nullptr);
    dspLayout(one, Point{0, 0}, 0);
    SetPort(port());
    clear();
    dspDraw(one, nullptr, 0);
    std::string blank;
    for (int i = 0; i < 16; i++) blank += std::string(64, '.') + "\n";
    EXPECT_EQ(ascii(0, 0, 64, 16), blank);
    EXPECT_EQ(copyText(one), "only\r\n");
    dspDispose(one);
}

TEST_F(Controls, WindowDrawingClipsToTheContentAndPutsEverythingBack) {
    WinObject *o = &r->window->header;
    GrafPtr before;
    SetPort(port());
    GetPort(&before);
    RgnHandle clip = NewRgn();
    GetClip(clip);
    Rect oldClip = (*clip)->rgnBBox;
    RgnHandle winClip = NewRgn();
    SetPort(win());
    GetClip(winClip);
    Rect oldWinClip = (*winClip)->rgnBBox;
    SetPort(port());
    for (uint8_t black : {0, 1}) {
        dspBlackBack = black;
        WindowPtr w = nullptr;
        GrafPtr prev = nullptr;
        RgnHandle saved = nullptr;
        EXPECT_EQ(dspBeginWindowDraw(o, &w, &prev, &saved), black != 0);
        EXPECT_EQ(w, win());
        EXPECT_EQ(prev, before);
        GrafPtr now;
        GetPort(&now);
        EXPECT_EQ(now, win());
        GetClip(clip);
        Rect c = (*clip)->rgnBBox, content = *winContentRect(o);
        EXPECT_TRUE(EqualRect(&c, &content));
        EXPECT_EQ(clrIsWhiteBack(), !black);
        dspEndWindowDraw(black != 0, prev, saved);
        GetPort(&now);
        EXPECT_EQ(now, before);
        EXPECT_TRUE(clrIsWhiteBack());
        GetClip(clip);
        EXPECT_TRUE(EqualRect(&(*clip)->rgnBBox, &oldClip));
        SetPort(win());
        GetClip(winClip);
        EXPECT_TRUE(EqualRect(&(*winClip)->rgnBBox, &oldWinClip));
        SetPort(port());
    }
    dspBlackBack = 0;
    DisposeRgn(clip);
    DisposeRgn(winClip);
}

}  // namespace
