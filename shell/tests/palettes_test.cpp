// The floating palettes: layering above the documents, hiding for modal
// work and the background, clicks on the Tools, Colors and Markers
// palettes, and the palette menus' cell arithmetic.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "foundation/alerts.h"
#include "host/headless/headless.h"
#include "kit/event.h"
#include "kit/menu.h"
#include "kit/qdbuffer.h"
#include "kit/testdriver.h"
#include "shell/appmain.h"
#include "shell/appstate.h"
#include "shell/docs.h"
#include "shell/menus.h"
#include "shell/services.h"
#include "shell/tests/doubles/doubles.h"
#include "shell/winobj.h"
#include "table/smdata.h"

#include "shell/tests/shellfixture.h"

namespace palettestest {

namespace {
using namespace shelltest;

// The visible windows, front to back.
std::vector<WindowPtr> visibleOrder(void) {
    std::vector<WindowPtr> v;
    for (WindowPeek p = (WindowPeek)kitWindowList(); p; p = p->nextWindow)
        if (p->visible) v.push_back((WindowPtr)p);
    return v;
}

void turns(int n) {
    for (int i = 0; i < n; i++) appEventLoopTurn();
}

void runInput(void) {
    for (int i = 0; i < 200 && TDPendingInput() > 0; i++) appEventLoopTurn();
    turns(3);
}

struct Palettes : ShellBase {
    void SetUp() override {
        ShellBase::SetUp();
        // Saved as shown; the third one's position lies off every screen.
        headlessIniWrite("Preferences", "MarkersPalette", "1,600,100");
        headlessIniWrite("Preferences", "ColorsPalette", "1,600,220");
        headlessIniWrite("Preferences", "ToolsPalette", "1,-4000,-4000");
        ASSERT_TRUE(palCreate());
        palScanLayers();
        for (int16_t i = 0; i < 3; i++) palShow(i);
    }
    void TearDown() override {
        palDisposeAll();
        palClearFlag(0xFFFF);
        ShellBase::TearDown();
    }
    WindowPtr pal(int16_t i) { return palLayerWindow(i); }
    bool shown(int16_t i) { return ((WindowPeek)pal(i))->visible; }
    WinObject *report(const char *title) {
        Str255 t;
        t[0] = (unsigned char)std::strlen(title);
        std::memcpy(t + 1, title, t[0]);
        DocRecord *r = docNew(t, 0, nullptr, nullptr, kitFourCC("Dist"));
        if (!r) return nullptr;
        docShow(r, 0);
        turns(3);  // the activation shows the palettes
        return &r->window->header;
    }
};

TEST_F(Palettes, CreatedAtTheirSavedPlacesOrTheDefault) {
    EXPECT_EQ(palGetPosition(0).h, 600);
    EXPECT_EQ(palGetPosition(0).v, 100);
    EXPECT_EQ(palGetPosition(1).v, 220);
    // Off the desktop: back to v 100, h 50.
    EXPECT_EQ(palGetPosition(2).h, 50);
    EXPECT_EQ(palGetPosition(2).v, 100);
    // Content sizes at 32 bits per pixel: Tools cells of 24 pixels.
    Rect t = pal(2)->portRect, c = pal(1)->portRect, m = pal(0)->portRect;
    EXPECT_EQ(t.right - t.left, 75);
    EXPECT_EQ(t.bottom - t.top, 75);
    EXPECT_EQ(c.right - c.left, 102);
    EXPECT_EQ(c.bottom - c.top, 210);
    EXPECT_EQ(m.right - m.left, 102);
    EXPECT_EQ(m.bottom - m.top, 82);
    for (int16_t i = 0; i < 3; i++) {
        EXPECT_EQ(palIndexOf(pal(i)), i);
        EXPECT_EQ(GetWRefCon(pal(i)), 128);
    }
    EXPECT_EQ(palIndexOf(nullptr), -1);
    EXPECT_EQ(palIndexOf((WindowPtr)-1), -1);
    EXPECT_EQ(palLayerWindow(5), nullptr);
    EXPECT_EQ(palLayerWindow(50), nullptr);
    EXPECT_EQ(itemText(menuWindow, 3), "Hide Tools Palette");
}

// A place whose title bar would lie above the desktop (as a missing entry's
// (0, 0) does where the desktop starts at the screen's top) is not kept:
// the palette could not be dragged.
TEST_F(Palettes, TitleBarOffTheDesktopGivesTheDefault) {
    palDisposeAll();
    Rect desk = (*GetGrayRgn())->rgnBBox;
    char at[40];
    std::snprintf(at, sizeof at, "1,300,%d", desk.top + 3);
    headlessIniWrite("Preferences", "ToolsPalette", at);
    std::snprintf(at, sizeof at, "1,300,%d", desk.top + 20);
    headlessIniWrite("Preferences", "MarkersPalette", at);
    ASSERT_TRUE(palCreate());
    EXPECT_EQ(palGetPosition(2).v, 100);
    EXPECT_EQ(palGetPosition(2).h, 50);
    EXPECT_EQ(palGetPosition(0).v, desk.top + 20);
    EXPECT_EQ(palGetPosition(0).h, 300);
}

TEST_F(Palettes, StayAboveDocumentsWhenOneIsSelected) {
    SmdTable *ta = smdNew(1, 4), *tb = smdNew(1, 4);
    WinObject *a = standinOpenTableWindow(ta, PSTR("A"));
    WinObject *b = standinOpenTableWindow(tb, PSTR("B"));
    ASSERT_TRUE(a && b);
    ShowWindow(a->window);
    ShowWindow(b->window);
    for (WinObject *pick : {a, b, a}) {
        palSelectWindow(pick->window);
        std::vector<WindowPtr> v = visibleOrder();
        ASSERT_GE(v.size(), 5u);
        for (int k = 0; k < 3; k++) EXPECT_GE(palIndexOf(v[(size_t)k]), 0) << title(pick) << " " << k;
        EXPECT_EQ(v[3], pick->window) << title(pick);
        EXPECT_EQ(winFrontDocument(), pick->window);
        EXPECT_EQ(palLayerWindow(10), pick->window);
        EXPECT_TRUE(((WindowPeek)pick->window)->hilited);
    }
    // A click on the document behind, through the event loop, brings it
    // forward below the palettes.
    TDClickInWindow(b->window, 40, 40, 0);
    runInput();
    std::vector<WindowPtr> v = visibleOrder();
    EXPECT_GE(palIndexOf(v[0]), 0);
    EXPECT_EQ(v[3], b->window);
    EXPECT_FALSE(((WindowPeek)a->window)->hilited);
}

TEST_F(Palettes, HideOnSuspendAndComeBackOnResume) {
    WinObject *r = report("Report");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(palShownFlag(), 1);
    appOsEvent((uint32_t)suspendResumeMessage << 24);
    for (int16_t i = 0; i < 3; i++) {
        EXPECT_FALSE(shown(i)) << i;
        EXPECT_TRUE(palIsVisible(i)) << i;  // still wanted
    }
    EXPECT_EQ(palShownFlag(), 0);
    EXPECT_EQ(itemText(menuWindow, 1), "Show Markers Palette");
    EXPECT_EQ(itemText(menuWindow, 2), "Show Colors Palette");
    appOsEvent(((uint32_t)suspendResumeMessage << 24) | resumeFlag);
    for (int16_t i = 0; i < 3; i++) EXPECT_TRUE(shown(i)) << i;
    EXPECT_EQ(palShownFlag(), 1);
    EXPECT_EQ(itemText(menuWindow, 1), "Hide Markers Palette");
    EXPECT_EQ(visibleOrder()[3], r->window);
}

TEST_F(Palettes, ResumeWithoutDocumentsKeepsThemHidden) {
    appOsEvent((uint32_t)suspendResumeMessage << 24);
    appOsEvent(((uint32_t)suspendResumeMessage << 24) | resumeFlag);
    for (int16_t i = 0; i < 3; i++) EXPECT_FALSE(shown(i)) << i;
}

TEST_F(Palettes, AlertsAndDialogsHideThemMeanwhile) {
    WinObject *r = report("Report");
    ASSERT_NE(r, nullptr);
    TDAnswer("alert", 1);
    alertShow(1, 259, nullptr);
    for (int16_t i = 0; i < 3; i++) EXPECT_TRUE(shown(i)) << i;
    // A dialog in front: showing all does nothing until it goes.
    palHideAll();
    Rect b{100, 100, 200, 300};
    WindowPtr d = NewCWindow(nullptr, &b, PSTR(""), 1, dBoxProc, (WindowPtr)-1, 0, 0);
    ASSERT_NE(d, nullptr);
    palShowAll();
    for (int16_t i = 0; i < 3; i++) EXPECT_FALSE(shown(i)) << i;
    EXPECT_EQ(palShownFlag(), 0);
    DisposeWindow(d);
    palShowAll();
    for (int16_t i = 0; i < 3; i++) EXPECT_TRUE(shown(i)) << i;
}

TEST_F(Palettes, ToggleAndCloseBoxHideOnePalette) {
    palToggle(1);
    EXPECT_FALSE(shown(1));
    EXPECT_FALSE(palIsVisible(1));
    EXPECT_EQ(itemText(menuWindow, 2), "Show Colors Palette");
    palToggle(1);
    EXPECT_TRUE(shown(1));
    EXPECT_EQ(itemText(menuWindow, 2), "Hide Colors Palette");
    // The close box of the Markers palette: 2 below and 4 right of the
    // frame's top-left corner, inside the title bar.
    Rect s = (*((WindowPeek)pal(0))->strucRgn)->rgnBBox;
    TDClick(Point{(int16_t)(s.top + 5), (int16_t)(s.left + 7)}, 0);
    runInput();
    EXPECT_FALSE(shown(0));
    EXPECT_FALSE(palIsVisible(0));
    EXPECT_TRUE(shown(2));
}

TEST_F(Palettes, WindowDefinitionHitParts) {
    WindowPtr w = pal(2);
    Rect s = (*((WindowPeek)w)->strucRgn)->rgnBBox, c = (*((WindowPeek)w)->contRgn)->rgnBBox;
    EXPECT_EQ(c.top - s.top, 14);  // a 13-pixel title bar above the content
    auto hit = [&](int16_t v, int16_t h) { return palWdef(0, w, wHit, ((intptr_t)(uint16_t)v << 16) | (uint16_t)h); };
    EXPECT_EQ(hit(c.top + 3, c.left + 3), wInContent);
    EXPECT_EQ(hit(s.top + 5, s.left + 30), wInDrag);
    EXPECT_EQ(hit(s.top + 5, s.left + 7), wInGoAway);
    EXPECT_EQ(hit(s.top + 1, s.right + 4), wNoHit);
    EXPECT_EQ(hit(s.top + 12, s.left + 30), wNoHit);  // the frame line below the bar
}

// The window definition's frame drawn on a white screen-sized port: the
// structure's pixels, true for black, row by row from its top-left corner.
struct DrawnFrame {
    Rect s;
    std::vector<std::vector<bool>> ink;
    bool at(int v, int h) const { return ink[v][h]; }
};

DrawnFrame drawFrameAt(WindowPtr w, int16_t h, int16_t v, intptr_t param = 0, bool twice = false) {
    MoveWindo(w, h, v, 0);
    GrafPtr old;
    GetPort(&old);
    CGrafPort screen;
    OpenCPort(&screen);
    Rect sb = qd.screenBits.bounds;
    EXPECT_TRUE(QDAllocPortPixels((GrafPtr)&screen, (int16_t)(sb.right - sb.left), (int16_t)(sb.bottom - sb.top)));
    SetPort((GrafPtr)&screen);
    EraseRect(&screen.portRect);
    palWdef(0, w, wDraw, 0);
    if (param) palWdef(0, w, wDraw, param);
    if (twice) palWdef(0, w, wDraw, param);
    DrawnFrame f;
    f.s = (*((WindowPeek)w)->strucRgn)->rgnBBox;
    for (int16_t y = f.s.top; y < f.s.bottom; y++) {
        f.ink.emplace_back();
        for (int16_t x = f.s.left; x < f.s.right; x++) {
            RGBColor c;
            GetCPixel(x, y, &c);
            f.ink.back().push_back(c.red < 0x8000 && c.green < 0x8000 && c.blue < 0x8000);
        }
    }
    CloseCPort(&screen);
    SetPort(old);
    return f;
}

// The frame, the dotted title bar with its close box, and the shadow; the
// bar's dots keep their place in the bar wherever the window stands.
TEST_F(Palettes, WindowDefinitionDrawsTheTitleBarAlikeEverywhere) {
    WindowPtr w = pal(0);
    DrawnFrame f = drawFrameAt(w, 200, 300);
    int width = f.s.right - f.s.left, height = f.s.bottom - f.s.top;
    ASSERT_EQ(width, 102 + 2);
    ASSERT_EQ(height, 82 + 2 + 13);
    // The outer frame, one pixel short of the structure's right and bottom.
    for (int h = 0; h < width - 1; h++) EXPECT_TRUE(f.at(0, h) && f.at(height - 2, h)) << h;
    for (int v = 0; v < height - 1; v++) EXPECT_TRUE(f.at(v, 0) && f.at(v, width - 2)) << v;
    // The bar's lower edge, 12 pixels below the top.
    for (int h = 0; h < width - 1; h++) EXPECT_TRUE(f.at(12, h)) << h;
    // The shadow: the last row from h 1 and the last column from v 1.
    for (int h = 1; h < width; h++) EXPECT_TRUE(f.at(height - 1, h)) << h;
    for (int v = 1; v < height; v++) EXPECT_TRUE(f.at(v, width - 1)) << v;
    EXPECT_FALSE(f.at(height - 1, 0));
    // Inside the bar, right of the close box: dots on every other pixel of
    // the first row of each pair, the second row blank.
    for (int h = 20; h < width - 2; h++) {
        EXPECT_EQ(f.at(1, h), h % 2 == 0) << h;
        EXPECT_FALSE(f.at(2, h)) << h;
    }
    // The close box: a 7-pixel square 3 below and 5 right of the corner,
    // framed, white inside.
    for (int k = 0; k < 7; k++) {
        EXPECT_TRUE(f.at(3, 5 + k) && f.at(9, 5 + k) && f.at(3 + k, 5) && f.at(3 + k, 11)) << k;
    }
    for (int v = 4; v < 9; v++)
        for (int h = 6; h < 11; h++) EXPECT_FALSE(f.at(v, h)) << v << "," << h;
    // Every parity of the place draws the same bar.
    for (int16_t dh = 0; dh < 2; dh++)
        for (int16_t dv = 0; dv < 2; dv++) {
            DrawnFrame g = drawFrameAt(w, (int16_t)(201 + dh), (int16_t)(301 + dv));
            for (int v = 0; v < 13; v++)
                EXPECT_EQ(g.ink[v], f.ink[v]) << "moved by " << 1 + dh << "," << 1 + dv << " row " << v;
        }
    // Pressing the close box inverts its inside; releasing puts it back.
    DrawnFrame pressed = drawFrameAt(w, 200, 300, 1), released = drawFrameAt(w, 200, 300, 1, true);
    for (int v = 4; v < 9; v++)
        for (int h = 6; h < 11; h++) EXPECT_TRUE(pressed.at(v, h)) << v << "," << h;
    EXPECT_EQ(released.ink, f.ink);
}

// Tearing the Colors palette off its pulled-down menu: the menu rectangle
// at (40, 100)-(248, 200) in a port at the screen's origin.
struct TearOff {
    Point drop;
    int16_t item;
    bool torn;
    Point position;
};

TearOff tearOffColors(Point from, std::optional<Point> to) {
    palHide(1);
    palState()->palettes[1].tornOff = 0;
    GrafPtr old;
    GetPort(&old);
    CGrafPort port;
    OpenCPort(&port);
    Rect sb = qd.screenBits.bounds;
    EXPECT_TRUE(QDAllocPortPixels((GrafPtr)&port, (int16_t)(sb.right - sb.left), (int16_t)(sb.bottom - sb.top)));
    SetPort((GrafPtr)&port);
    Rect menuRect{40, 100, 248, 200};
    Point at = to ? *to : from;
    if (to) TDDrag(from, *to, 6, 0);
    // The press that starts the drags is already down.
    kitSetMouseState(from, 1);
    TearOff t{at, 7, false, {0, 0}};
    palTearOff(1, &menuRect, from, &t.item);
    t.torn = palState()->palettes[1].tornOff != 0;
    t.position = palState()->palettes[1].position;
    for (int i = 0; i < 50 && TDPendingInput() > 0; i++) StillDown();
    FlushEvents(everyEvent, 0);
    CloseCPort(&port);
    SetPort(old);
    return t;
}

TEST_F(Palettes, TearingColorsOffItsMenu) {
    // Within 15 pixels of the menu's sides and bottom: the menu stays.
    for (Point near : {Point{200, 86}, Point{200, 214}, Point{262, 150}, Point{5, 600}}) {
        TearOff t = tearOffColors(near, std::nullopt);
        EXPECT_EQ(t.item, 7) << near.v << "," << near.h;
        EXPECT_FALSE(t.torn);
    }
    // Dragged out and released at (400, 500): the palette's place is the
    // drop point less half the outline (102 + 4 wide), the menu says -1.
    TearOff out = tearOffColors(Point{270, 150}, Point{400, 500});
    EXPECT_EQ(out.item, -1);
    EXPECT_TRUE(out.torn);
    EXPECT_EQ(out.position.v, 400);
    EXPECT_EQ(out.position.h, 500 - 53);
    // Torn off once, a second drag does nothing.
    int16_t item = 3;
    Rect menuRect{40, 100, 248, 200};
    Point far{400, 500};
    palTearOff(1, &menuRect, far, &item);
    EXPECT_EQ(item, 3);
    // Out, then back over the menu before the release: no palette.
    TearOff back = tearOffColors(Point{300, 150}, Point{200, 150});
    EXPECT_EQ(back.item, 0);
    EXPECT_FALSE(back.torn);
}

TEST_F(Palettes, ToolsClickSelectsTheToolAndTheCursorFollows) {
    WinObject *r = report("Report");
    ASSERT_NE(r, nullptr);
    appSetTargetObject(r);
    palRefreshEnabled();
    ASSERT_TRUE(palState()->palettes[2].enabled);
    EXPECT_EQ(palCurrentTool(), 1);
    // Cell 5 (crosshair): second row, second column of 24-pixel cells.
    standinTraceClear();
    TDClickInWindow(pal(2), 1 + 24 + 12, 1 + 24 + 12, 0);
    runInput();
    EXPECT_EQ(palCurrentTool(), 5);
    EXPECT_EQ(dspGetTool(), 5);
    EXPECT_EQ(palState()->palettes[2].item, 5);
    int16_t mark = 0;
    GetItemMark(menuHandleAt(menuTools), 5, &mark);
    EXPECT_EQ(mark, checkMark);
    GetItemMark(menuHandleAt(menuTools), 1, &mark);
    EXPECT_EQ(mark, 0);
    const auto &t = standinTrace();
    EXPECT_NE(std::find(t.begin(), t.end(), "tbRedrawToolsButton"), t.end());
    EXPECT_NE(std::find(t.begin(), t.end(), "sbShowStringResource 5"), t.end());
    // Over the report's content the crosshair tool shows the cross cursor.
    Rect pr = r->window->portRect;
    Point inside{(int16_t)((pr.top + pr.bottom) / 2), (int16_t)((pr.left + pr.right) / 2)};
    SetPort(r->window);
    LocalToGlobal(&inside);
    kitSetMouseState(inside, 0);
    turns(2);
    int16_t id = -1;
    QDCurrentCursor(&id);
    EXPECT_EQ(id, crossCursor);
    // Back over the palette: the arrow.
    Point over{10, 10};
    SetPort(pal(0));
    LocalToGlobal(&over);
    kitSetMouseState(over, 0);
    turns(2);
    QDCurrentCursor(&id);
    EXPECT_EQ(id, arrowCursor);
    // A click that misses every cell selects nothing.
    TDClickInWindow(pal(2), 74, 74, 0);
    runInput();
    EXPECT_EQ(palCurrentTool(), 5);
}

TEST_F(Palettes, ToolsPaletteIgnoresClicksWithoutAReport) {
    SmdTable *tt = smdNew(1, 4);
    WinObject *a = standinOpenTableWindow(tt, PSTR("A"));
    ShowWindow(a->window);
    palSelectWindow(a->window);
    palRefreshEnabled();
    EXPECT_FALSE(palState()->palettes[2].enabled);
    standinTraceClear();
    TDClickInWindow(pal(2), 1 + 24 + 12, 1 + 12, 0);
    runInput();
    EXPECT_EQ(palCurrentTool(), 1);
    // The cell only shows its help line.
    const auto &t = standinTrace();
    EXPECT_NE(std::find(t.begin(), t.end(), "sbShowStringResource 2"), t.end());
}

TEST_F(Palettes, ColorAndMarkerPicksApplyToTheSelectedRows) {
    SmdTable *tt = smdNew(1, 4);
    WinObject *a = standinOpenTableWindow(tt, PSTR("A"));
    ShowWindow(a->window);
    palSelectWindow(a->window);
    appSetCurrentTable(tt);
    // Without selected rows the contents are off: nothing applies.
    palRefreshEnabled();
    EXPECT_FALSE(palState()->palettes[1].enabled);
    standinTraceClear();
    TDClickInWindow(pal(1), 25, 5, 0);
    runInput();
    for (const std::string &s : standinTrace()) EXPECT_EQ(s.rfind("rowStateApplyPalette", 0), std::string::npos) << s;
    palSetEnabled(0, 1);
    palSetEnabled(1, 1);
    palRefreshEnabled();
    ASSERT_TRUE(palState()->palettes[1].enabled);
    ASSERT_TRUE(palState()->palettes[0].enabled);
    struct Case {
        int16_t palette, h, v;
        const char *applied;
    };
    // Colour cells 20 x 16 from the top-left corner (item 7: row 1,
    // column 1); marker cells 50 x 20, two a row (item 6: row 2, column 1).
    const Case cases[] = {
        {1, 25, 21, "rowStateApplyPalette 0 7"}, {1, 95, 200, "rowStateApplyPalette 0 65"},
        {1, 5, 5, "rowStateApplyPalette 0 1"},   {0, 75, 50, "rowStateApplyPalette 1 6"},
        {0, 10, 5, "rowStateApplyPalette 1 1"},
    };
    for (const Case &c : cases) {
        standinTraceClear();
        TDClickInWindow(pal(c.palette), c.h, c.v, 0);
        runInput();
        const auto &t = standinTrace();
        EXPECT_NE(std::find(t.begin(), t.end(), c.applied), t.end()) << c.applied;
        EXPECT_EQ(palState()->palettes[c.palette].item, 0) << c.applied;  // the highlight goes after the pick
    }
    // The 2-pixel gap inside a marker cell's border is no cell.
    standinTraceClear();
    TDClickInWindow(pal(0), 1, 1, 0);
    runInput();
    for (const std::string &s : standinTrace()) EXPECT_EQ(s.rfind("rowStateApplyPalette", 0), std::string::npos) << s;
}

TEST_F(Palettes, DeferredSelectionOfANewWindowAndItsCancel) {
    WinObject *r = report("First");
    ASSERT_NE(r, nullptr);
    DocRecord *d = docNew(PSTR("Second"), 0, nullptr, nullptr, kitFourCC("Dist"));
    ASSERT_NE(d, nullptr);
    WindowPtr w = d->window->header.window;
    EXPECT_TRUE(palTestFlag(palDeferredSelect));
    EXPECT_EQ(palLayerWindow(20), w);
    ShowWindow(w);
    docClose(winObjectOf(w), 0);
    EXPECT_FALSE(palTestFlag(palDeferredSelect));
    EXPECT_EQ(palLayerWindow(20), nullptr);
}

TEST_F(Palettes, ClosingTheLastDocumentHidesThem) {
    WinObject *r = report("Report");
    ASSERT_NE(r, nullptr);
    docClose(r, 0);
    palSelectAfterClose(nullptr);
    for (int16_t i = 0; i < 3; i++) EXPECT_FALSE(shown(i)) << i;
}

TEST_F(Palettes, PositionsAreSavedAtDisposal) {
    MoveWindo(pal(0), 321, 123, 0);
    palHide(1);
    palDisposeAll();
    char v[64];
    ASSERT_TRUE(headlessIniRead("Preferences", "MarkersPalette", v, sizeof v));
    EXPECT_STREQ(v, "1,321,123");
    ASSERT_TRUE(headlessIniRead("Preferences", "ColorsPalette", v, sizeof v));
    EXPECT_STREQ(v, "0,600,220");
    ASSERT_TRUE(palCreate());
    EXPECT_EQ(palGetPosition(0).h, 321);
    EXPECT_FALSE(palIsVisible(1));
}

TEST_F(Palettes, ToolsPaletteLooksAsReference) {
    WinObject *r = report("Report");
    ASSERT_NE(r, nullptr);
    appSetTargetObject(r);
    palRefreshEnabled();
    WindowPtr w = pal(2);
    SetPort(w);
    palDrawContents(2);
    std::string ref = std::string(QOB_TEST_DATA) + "/tools_palette.png";
    std::string out = tempDir("qob-shell-test") + "/tools_palette.png";
    QDSavePNG(w, out.c_str());
    int32_t diff = QDComparePNG(w, ref.c_str());
    EXPECT_EQ(diff, 0) << "rendered: " << out << ", reference: " << ref;
}

// Every tool shows its own cursor; the drawn ones are whole cursors: a
// picture inside its mask (no pixel that would invert the screen) with
// the hot spot on the shape.
TEST_F(Palettes, EachToolShowsItsCursor) {
    struct Case {
        int16_t tool, cursorId;
    } cases[] = {{2, 20423}, {3, 3762}, {4, 22889}, {5, crossCursor}, {6, 27194}, {7, 133}, {8, 129}, {9, iBeamCursor}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tool);
        CursHandle want = GetCursor(c.cursorId);
        ASSERT_TRUE(want && *want);
        palToolCursor(c.tool);
        const Cursor *shown = QDCurrentCursor(nullptr);
        EXPECT_EQ(std::memcmp(shown, *want, sizeof(Cursor)), 0);
        if (c.cursorId <= watchCursor) continue;
        const Cursor &k = **want;
        int inked = 0;
        for (int v = 0; v < 16; v++) {
            EXPECT_EQ(k.data[v] & ~k.mask[v], 0) << "row " << v;
            inked += k.data[v] != 0;
        }
        EXPECT_GE(inked, 8);
        ASSERT_TRUE(k.hotSpot.v >= 0 && k.hotSpot.v < 16 && k.hotSpot.h >= 0 && k.hotSpot.h < 16);
        EXPECT_TRUE(k.mask[k.hotSpot.v] & (0x8000 >> k.hotSpot.h));
    }
    // The pointer, and a tool number the palette does not have, show the arrow.
    for (int16_t tool : {1, 0, 10}) {
        palToolCursor(5);
        palToolCursor(tool);
        int16_t id = -1;
        QDCurrentCursor(&id);
        EXPECT_EQ(id, arrowCursor) << tool;
    }
}

// ---- the palette menus' arithmetic --------------------------------------------------------

TEST(PaletteMenus, ColoursBelow8BitsUseNeighbouringEntries) {
    standinResetControls();
    standinControls()->screenDepth = 4;
    struct Case {
        int16_t index, want;
    };
    // Red's darkest shade and Fushia's two darkest fall back; Gray and
    // Green rows keep every shade.
    const Case cases[] = {{9, 8}, {63, 62}, {64, 62}, {4, 4}, {29, 29}, {0, 0}, {8, 8}, {53, 52}, {54, 52}};
    for (const Case &c : cases) EXPECT_EQ(palColorForDepth(c.index), c.want) << c.index;
    standinControls()->screenDepth = 8;
    for (const Case &c : cases) EXPECT_EQ(palColorForDepth(c.index), c.index) << c.index;
    standinResetControls();
}

TEST(PaletteMenus, ColoursPopUpPutsTheItemAtThePoint) {
    MenuHandle m = NewMenu(49, PSTR("Colors"));
    struct Case {
        Boolean colour;
        int16_t item, v, h;
        Rect want;
    };
    const Case cases[] = {
        {1, 1, 100, 300, {100, 300, 308, 400}},
        {1, 7, 100, 300, {84, 280, 292, 380}},
        {0, 7, 100, 300, {69, 194, 292, 380}},
        {1, 7, 30, 300, {21, 280, 229, 380}},  // never above 21
    };
    for (const Case &c : cases) {
        if (c.colour) palSetFlag(palColorMode);
        else palClearFlag(palColorMode);
        Rect r{0, 0, 0, 0};
        int16_t item = c.item;
        palMdefColor(mPopUpMsg, m, &r, Point{c.v, c.h}, &item);
        EXPECT_EQ(r.top, c.want.top) << c.item;
        EXPECT_EQ(r.left, c.want.left) << c.item;
        EXPECT_EQ(r.bottom, c.want.bottom) << c.item;
        EXPECT_EQ(r.right, c.want.right) << c.item;
    }
    palClearFlag(0xFFFF);
    DisposeMenu(m);
}

TEST(PaletteMenus, IconMenuLaysItsItemsOutByTheFirstText) {
    standinResetControls();
    // Three characters: three a row; a two-character "-" item is a
    // 2-pixel separator that moves the next row down by 2.
    MenuHandle m = NewMenu(300, PSTR("Icons"));
    AppendMenu(m, PSTR("abc^1;d^2;e^3;f^4;--;g^5"));
    Rect none{0, 0, 0, 0};
    int16_t item = 0;
    palMdefIcon(mSizeMsg, m, &none, Point{0, 0}, &item);
    EXPECT_EQ((*m)->menuWidth, 1 + 3 * 24 + 1);
    // Rows: 1..25, 25..49, then the separator (2) and the last row.
    EXPECT_EQ((*m)->menuHeight, 1 + 24 + 24 + 2 + 24 + 1);
    DisposeMenu(m);
}

TEST(PaletteMenus, PatternMenuChoosesEvenWhenDisabled) {
    MenuHandle m = NewMenu(48, PSTR("Patterns"));
    (*m)->enableFlags = 0;
    Rect r{0, 0, 100, 150};
    int16_t item = 0;
    palMdefLine(mChooseMsg, m, &r, Point{45, 120}, &item);  // row 2, column 2
    EXPECT_EQ(item, 9);
    palMdefLine(mChooseMsg, m, &r, Point{120, 120}, &item);
    EXPECT_EQ(item, 0);
    DisposeMenu(m);
}

}  // namespace

namespace {
using namespace shelltest;

struct ReportDrag : ShellBase {};

// The rubber band follows a drag and ends at the release point, not
// normalised.
TEST_F(ReportDrag, DragRectRunsFromTheStartToTheRelease) {
    DocRecord *r = docNew(PSTR("Report"), 0, nullptr, nullptr, kitFourCC("Dist"));
    ASSERT_NE(r, nullptr);
    docShow(r, 0);
    WindowPtr w = r->window->header.window;
    TDDragInWindow(w, Point{80, 90}, Point{30, 40}, 4, 0);
    EventRecord e;
    for (int i = 0; i < 20 && !(GetNextEvent(mDownMask, &e) & 0xFF); i++) {}
    ASSERT_EQ(e.what, mouseDown);
    SetPort(w);
    Rect band = docDragRect(r, Point{80, 90});
    EXPECT_EQ(band.top, 80);
    EXPECT_EQ(band.left, 90);
    EXPECT_EQ(band.bottom, 30);
    EXPECT_EQ(band.right, 40);
}

// A size given by the Windows side (a maximise, a drag of the frame) grows
// the report to exactly that size wherever the mouse stands, the grow box
// is drawn at the new corner and nothing is left at the old one; the same
// size again (the kit's own grow echoed back) changes nothing.
TEST_F(ReportDrag, GrowToTheSizeWindowsGave) {
    DocRecord *r = docNew(PSTR("Report"), 0, nullptr, nullptr, kitFourCC("Dist"));
    ASSERT_NE(r, nullptr);
    docShow(r, 0);
    WindowPtr w = r->window->header.window;
    auto size = [w] {
        Rect p = w->portRect;
        return std::make_pair(p.right - p.left, p.bottom - p.top);
    };
    auto pixel = [w](int x, int y) {
        QDBuffer b;
        if (!QDGetPortBuffer(w, &b) || !b.pixels || x < 0 || y < 0 || x >= b.width || y >= b.height) return ~0u;
        return b.pixels[size_t(y) * size_t(b.rowBytes / 4) + size_t(x)] & 0xFFFFFFu;
    };
    struct Case {
        Point mouse;
        int dw, dh;
    } cases[] = {{{300, 500}, 80, 60}, {{5, 5}, 150, 20}, {{700, 40}, -40, -30}};
    for (const Case &c : cases) {
        auto [w0, h0] = size();
        kitSetMouseState(c.mouse, false);
        int16_t nw = int16_t(w0 + c.dw), nh = int16_t(h0 + c.dh);
        winGrowTo(w, nw, nh);
        EXPECT_EQ(size(), std::make_pair(int(nw), int(nh))) << c.dw << "," << c.dh;
        EXPECT_EQ(pixel(nw - 16, nh - 16), 0x000000u) << "grow box at the new corner";
        if (c.dw > 0 && c.dh > 0) {
            EXPECT_EQ(pixel(w0 - 16, h0 - 16), 0xFFFFFFu) << "old grow box erased";
        }
        winGrowTo(w, nw, nh);
        EXPECT_EQ(size(), std::make_pair(int(nw), int(nh)));
    }
}

}  // namespace

}  // namespace palettestest
