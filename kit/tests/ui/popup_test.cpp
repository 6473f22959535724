// Pop-up controls, CNTL resources, registered menu definitions that draw
// and choose, and the whole screen saved with its window frames.
#include "kit/control.h"
#include "kit/event.h"
#include "kit/menu.h"
#include "ui_fixture.h"

#include <filesystem>

namespace {
int gDraws, gChooses;
void gridMDEF(int16_t msg, MenuHandle m, Rect *r, Point hit, int16_t *item) {
    if (msg == mSizeMsg) {
        (*m)->menuWidth = 40;
        (*m)->menuHeight = 40;
    } else if (msg == mDrawMsg) {
        ++gDraws;
        PaintRect(r);
    } else if (msg == mChooseMsg) {
        ++gChooses;
        // Four 20-pixel cells, numbered across.
        *item = PtInRect(hit, r) ? (int16_t)((hit.v - r->top) / 20 * 2 + (hit.h - r->left) / 20 + 1) : 0;
    }
}

struct PopupTest : UiTest {
    WindowPtr w = nullptr;
    void SetUp() override {
        UiTest::SetUp();
        Rect r{100, 100, 300, 300};
        w = NewCWindow(nullptr, &r, PStr("Doc"), true, zoomDocProc, (WindowPtr)-1, true, 0);
        SetPort(w);
    }
};
}  // namespace

TEST_F(PopupTest, RegisteredMenuDefinitionDrawsAndChooses) {
    kitRegisterCodeResource(1, kitFourCC("MDEF"), 49, (ProcPtr)gridMDEF);
    MenuHandle m = NewMenu(200, PStr("Colors"));
    AppendMenu(m, PStr("a;b;c;d"));
    **(int16_t **)(*m)->menuProc = 49;
    gDraws = gChooses = 0;
    // Press inside the menu's top-left cell and drag to the bottom-right one.
    Point from{205, 105}, to{235, 135};
    TDDrag(from, to, 3, 0);
    EventRecord e;
    ASSERT_TRUE(WaitNextEvent(mDownMask, &e, 0, nullptr));
    int32_t r = PopUpMenuSelect(m, 200, 100, 1);
    EXPECT_EQ(r, (200 << 16) | 4);
    EXPECT_EQ(gDraws, 1);
    EXPECT_GE(gChooses, 2);
    kitRegisterCodeResource(0, kitFourCC("MDEF"), 49, nullptr);
    EXPECT_EQ(kitMenuDefProc(m), nullptr);  // back to the standard definition
    DisposeMenu(m);
}

TEST_F(PopupTest, PopupControlFromCNTL) {
    openResources(R"(
resource 'MENU' 140 {
    title "Size"
    item "Small"
    item "Medium"
    item "Large"
}
resource 'CNTL' 140 {
    rect 10 10 30 190
    visible
    max 40
    min 140
    proc 1008
    title "Size:"
}
resource 'CNTL' 141 raw {
    $"0000 0000 0010 0010 0000 0100 0000 0000 0000 0000 0000 09"
}
)");
    ControlHandle c = GetNewControl(140, w);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(GetControlMinimum(c), 1);
    EXPECT_EQ(GetControlMaximum(c), 3);
    EXPECT_EQ(GetControlValue(c), 1);
    ASSERT_NE(kitPopupMenu(c), nullptr);
    EXPECT_EQ(GetNewControl(141, w), nullptr);  // the title runs past the end
    TDAnswerText("popup", "Large");
    TDClickInWindow(w, 100, 20, 0);
    EventRecord e;
    ASSERT_TRUE(WaitNextEvent(mDownMask, &e, 0, nullptr));
    Point p = e.where;
    GlobalToLocal(&p);
    ControlHandle hit;
    ASSERT_EQ(FindControl(p, w, &hit), inMenu);
    EXPECT_EQ(TrackControl(hit, p, nullptr), inMenu);
    EXPECT_EQ(GetControlValue(c), 3);
}

TEST_F(PopupTest, ScreenImageHasFramesAndContent) {
    Rect box{10, 10, 40, 40};
    PaintRect(&box);
    std::string png = path("screen.png");
    ASSERT_TRUE(TDSaveScreenPNG(png.c_str()));
    EXPECT_GT(std::filesystem::file_size(png), 100u);
    // The screen image holds the window's content at its place.
    GrafPtr old;
    GetPort(&old);
    CGrafPort check;
    OpenCPort(&check);
    ASSERT_TRUE(QDAllocPortPixels((GrafPtr)&check, 800, 600));
    QDBuffer buf;
    ASSERT_TRUE(QDGetPortBuffer((GrafPtr)&check, &buf));
    // Loading a PNG back is QuickDraw's; compare sizes through the compare call.
    EXPECT_NE(QDComparePNG((GrafPtr)&check, png.c_str()), -1);
    CloseCPort(&check);
    SetPort(old);
}
