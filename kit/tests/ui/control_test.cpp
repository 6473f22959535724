// Control Manager: scroll bar parts, live tracking with the action
// procedure, thumb drags, and buttons released outside.
#include "kit/control.h"
#include "kit/event.h"
#include "kit/qdbuffer.h"
#include "kit/testdriver.h"

#include <gtest/gtest.h>

namespace {
// Drives a scroll bar and a push button with scripted mouse input and checks the part and value
// that come back. The test driver queues a hold, drag or click in global coordinates,
// WaitNextEvent takes the press, and TrackControl follows the rest until the release. These
// counters are globals because the action procedure is a plain function with no context argument;
// SetUp clears only gCalls.
int gCalls, gLastPart;
// Steps the value up by 1 for the down arrow and down by 1 for other parts, so the value also
// shows how many calls were made.
void action(ControlHandle c, int16_t part) {
    ++gCalls;
    gLastPart = part;
    SetCtlValue(c, (int16_t)(GetCtlValue(c) + (part == inDownButton ? 1 : -1)));
}

struct ControlTest : ::testing::Test {
    WindowPtr w = nullptr;
    ControlHandle bar = nullptr;
    void SetUp() override {
        TDInstall();
        QDSetScreenSize(800, 600);
        InitWindows();
        Rect r{100, 100, 300, 300};
        w = NewCWindow(nullptr, &r, (ConstStr255Param) "\001W", true, documentProc, (WindowPtr)-1, false, 0);
        SetPort(w);
        Rect sr{0, 184, 185, 200};  // vertical, 185 high
        bar = NewControl(w, &sr, (ConstStr255Param) "", true, 0, 0, 100, scrollBarProc, 0);
        gCalls = 0;
    }
    void TearDown() override { DisposeWindow(w); }
    // Presses at a local point and tracks as the program does after FindControl.
    int16_t track(Point local, int16_t holdTurns, ControlActionProcPtr proc) {
        FlushEvents(mUpMask, 0);  // the event loop takes the last release
        // Events carry global positions while FindControl and TrackControl take local ones, so the
        // point is converted out and back.
        Point g = local;
        LocalToGlobal(&g);
        TDHold(g, holdTurns, 0);
        EventRecord e;
        EXPECT_TRUE(WaitNextEvent(mDownMask, &e, 0, nullptr));
        Point p = e.where;
        GlobalToLocal(&p);
        ControlHandle hit;
        int16_t part = FindControl(p, w, &hit);
        EXPECT_EQ(hit, bar);
        return part ? TrackControl(hit, p, proc) : 0;
    }
};
}  // namespace

TEST_F(ControlTest, PartsOfAScrollBar) {
    ControlHandle hit;
    EXPECT_EQ(FindControl(Point{5, 190}, w, &hit), inUpButton);
    EXPECT_EQ(FindControl(Point{180, 190}, w, &hit), inDownButton);
    // At value 0 the 16-pixel thumb sits right under the 16-pixel up arrow, at 16 to 32, so 20
    // hits it and 100 is below it. At the maximum it lies below 100, which then pages up.
    EXPECT_EQ(FindControl(Point{20, 190}, w, &hit), inThumb);
    EXPECT_EQ(FindControl(Point{100, 190}, w, &hit), inPageDown);
    SetCtlValue(bar, 100);
    EXPECT_EQ(FindControl(Point{100, 190}, w, &hit), inPageUp);
    EXPECT_EQ(FindControl(Point{100, 50}, w, &hit), 0);
    HiliteControl(bar, 255);  // inactive controls are not hit
    EXPECT_EQ(FindControl(Point{5, 190}, w, &hit), 0);
}

TEST_F(ControlTest, TrackingCallsActionWhileHeld) {
    EXPECT_EQ(track(Point{180, 190}, 5, action), inDownButton);
    EXPECT_EQ(gCalls, 6);  // at the press and on each of 5 turns held
    EXPECT_EQ(gLastPart, inDownButton);
    EXPECT_EQ(GetCtlValue(bar), 6);
    SetCtlAction(bar, action);
    gCalls = 0;
    // kitUseControlAction stands in for a procedure, so the one stored by SetCtlAction runs: a
    // press and 2 held turns make 3 calls, taking the value from 6 to 3.
    EXPECT_EQ(track(Point{5, 190}, 2, kitUseControlAction), inUpButton);
    EXPECT_EQ(gCalls, 3);
    EXPECT_EQ(GetCtlValue(bar), 3);
    SetCtlValue(bar, 0);
    EXPECT_EQ(GetCtlValue(bar), 0);
    SetCtlValue(bar, 500);  // pinned to the maximum
    EXPECT_EQ(GetCtlValue(bar), 100);
}

TEST_F(ControlTest, ThumbDragSetsValue) {
    // The track between the arrows is 185 - 48 = 137 pixels for 100 units.
    Point from{24, 192}, to{(int16_t)(24 + 137 / 2), 192};
    // The drag starts at the thumb's middle, 16 + 8 = 24, and moves 137 / 2 = 68 pixels down,
    // staying within the bar's width.
    Point gf = from, gt = to;
    LocalToGlobal(&gf);
    LocalToGlobal(&gt);
    TDDrag(gf, gt, 3, 0);
    EventRecord e;
    ASSERT_TRUE(WaitNextEvent(mDownMask, &e, 0, nullptr));
    Point p = e.where;
    GlobalToLocal(&p);
    EXPECT_EQ(TrackControl(bar, p, nullptr), inThumb);
    // The division gives 49.6 and is truncated; rounding would give 50.
    EXPECT_EQ(GetCtlValue(bar), 49);  // 68 * 100 / 137
}

TEST_F(ControlTest, ButtonReleasedOutsideIsNoHit) {
    Rect br{10, 10, 30, 80};
    ControlHandle ok = NewControl(w, &br, (ConstStr255Param) "\002OK", true, 0, 0, 1, pushButProc, 0);
    // Point is (v, h): a is inside the button, and b, at v = 100, is below its bottom edge of 30.
    Point a{20, 40}, b{100, 40};
    LocalToGlobal(&a);
    LocalToGlobal(&b);
    TDDrag(a, b, 2, 0);
    EventRecord e;
    ASSERT_TRUE(WaitNextEvent(mDownMask, &e, 0, nullptr));
    Point p = e.where;
    GlobalToLocal(&p);
    EXPECT_EQ(TrackControl(ok, p, nullptr), 0);
    // The same button clicked in place returns its part, so the 0 above came from where the mouse
    // was released. The point a is already global here.
    TDClick(a, 0);
    ASSERT_TRUE(WaitNextEvent(mDownMask, &e, 0, nullptr));
    p = e.where;
    GlobalToLocal(&p);
    EXPECT_EQ(TrackControl(ok, p, nullptr), inButton);
}
