// What the program draws reaches the screen in one paint a turn: a
// thousand markers drawn one call each leave the window one rectangle to
// paint, not one per marker, a drawing made while the mouse is tracked
// shows at the next StillDown, as tracking feedback must, and one made
// before a pause shows during it.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

// The Toolbox's headers before Windows' (whose SetPort is a printing call).
#include "kit/event.h"
#include "kit/os.h"
#include "kit/quickdraw.h"
#include "kit/window.h"
#include "host/tests/program/program.h"
#include "kit/asi.h"
#include "shell/appmain.h"

#undef SetPort

namespace {
struct Paints {
    int count = 0;
    DWORD rects = 0;  // the most rectangles an update region had
} gPaints;
WNDPROC gProc;

LRESULT CALLBACK recordPaint(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PAINT) {
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        if (GetUpdateRgn(w, rgn, FALSE) != NULLREGION) {
            gPaints.count++;
            DWORD n = GetRegionData(rgn, 0, nullptr);
            std::vector<char> data(n);
            if (n && GetRegionData(rgn, n, reinterpret_cast<RGNDATA *>(data.data())))
                gPaints.rects = std::max(gPaints.rects, reinterpret_cast<RGNDATA *>(data.data())->rdh.nCount);
        }
        DeleteObject(rgn);
    }
    return CallWindowProcA(gProc, w, msg, wp, lp);
}

void turns(int n) {
    for (int i = 0; i < n; i++) {
        progPump(20);
        appEventLoopTurn();
    }
}

// The colour the screen shows at the window's local point.
COLORREF onScreen(HWND h, int x, int y) {
    HDC dc = GetDC(h);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(h, dc);
    return c;
}
}  // namespace

TEST(Painting, GathersAWindowsDrawingIntoOnePaintATurn) {
    if (!progRunning()) GTEST_SKIP() << "no display";
    Rect bounds = {120, 120, 420, 520};
    WindowPtr w =
        NewCWindow(nullptr, &bounds, (ConstStr255Param) "\005Paint", true, documentProc, (WindowPtr)-1, true, 0);
    ASSERT_NE(w, nullptr);
    SelectWindow(w);
    HWND h = ASI_GethWnd(w);
    ASSERT_NE(h, nullptr);
    turns(10);
    GrafPtr old;
    GetPort(&old);
    SetPort(w);
    EraseRect(&w->portRect);
    turns(10);

    gProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(recordPaint)));
    gPaints = {};
    // Markers 2 pixels wide, 8 apart: no two touch.
    for (int16_t i = 0; i < 1000; i++) {
        int16_t x = int16_t(10 + (i % 40) * 8), y = int16_t(10 + (i / 40) * 8);
        Rect m = {y, x, int16_t(y + 2), int16_t(x + 2)};
        PaintRect(&m);
    }
    turns(10);
    EXPECT_GE(gPaints.count, 1);
    EXPECT_LE(gPaints.count, 2);
    EXPECT_EQ(gPaints.rects, 1u) << "the update region had a rectangle per marker";
    EXPECT_EQ(onScreen(h, 10, 10), RGB(0, 0, 0));
    EXPECT_EQ(onScreen(h, 10 + 39 * 8, 10 + 24 * 8), RGB(0, 0, 0));
    SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gProc));

    // Feedback drawn inside a tracking loop shows at its next StillDown,
    // with no event taken in between.
    Rect band = {200, 100, 204, 300};
    EXPECT_EQ(onScreen(h, 150, 201), RGB(255, 255, 255));
    PaintRect(&band);
    StillDown();
    EXPECT_EQ(onScreen(h, 150, 201), RGB(0, 0, 0));

    // What was drawn before a pause is on the screen during it, with no
    // turn between: the lasso's region and its "In Region" count are
    // drawn, held for a third of a second and drawn over again.
    Rect flash = {240, 100, 244, 300};
    EXPECT_EQ(onScreen(h, 150, 241), RGB(255, 255, 255));
    PaintRect(&flash);
    Delay(1, nullptr);
    EXPECT_EQ(onScreen(h, 150, 241), RGB(0, 0, 0)) << "drawn before a pause";
    Rect held = {260, 100, 264, 300};
    PaintRect(&held);
    QDFlushPortBuffer(w);
    EXPECT_EQ(onScreen(h, 150, 261), RGB(0, 0, 0)) << "drawn before a busy wait";

    SetPort(old);
    DisposeWindow(w);
    turns(3);
}
