// A size Windows gives a report (maximise) is laid out at that size while
// the mouse moves: the grow slot measures it from the mouse, and a move
// taken in while it measures must not change the measure, else the bottom
// strip (box buttons, scroll bar) is placed across the middle of the
// window.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

// The Toolbox's headers before Windows' (whose SetPort is a printing call).
#include "kit/control.h"
#include "kit/window.h"
#include "analyses/bivariate/services.h"
#include "shell/appmain.h"
#include "shell/docs.h"
#include "shell/scwind.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdlisten.h"
#include "host/hostglobals.h"
#include "host/tests/program/program.h"
#include "host/tests/program/xytable.h"
#include "kit/asi.h"

namespace {
void turns(int n) {
    for (int i = 0; i < n; i++) {
        progPump(20);
        appEventLoopTurn();
    }
}
}  // namespace

TEST(ReportSize, AMaximisedReportPutsItsBottomStripAtItsBottomWhileTheMouseMoves) {
    if (!progRunning()) GTEST_SKIP() << "no display";
    std::vector<double> x = {1, 2, 3, 4, 5, 6}, y = {2, 4, 5, 4, 6, 7};
    ProgXYTable t = progXYTable(x, y);
    SmdRoles roles = {};
    roles.yCount = 1, roles.yList = &t.y, roles.xCount = 1, roles.xList = &t.x;
    int32_t out = 0;
    ASSERT_EQ(ybxStart(t.table, &roles, &out), 0);
    WinObject *o = &docLast()->window->header;
    WindowPtr w = o->window;
    HWND h = ASI_GethWnd(w);
    ASSERT_NE(h, nullptr);
    turns(5);
    ASSERT_FALSE(IsZoomed(h));
    // The mouse rests over the report's lower right; a move to its top
    // left waits in the queue as Windows maximises it.
    PostMessageA(h, WM_MOUSEMOVE, 0, MAKELPARAM(250, 200));
    turns(3);
    PostMessageA(h, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    SendMessageA(hostMdiClient, WM_MDIMAXIMIZE, (WPARAM)h, 0);
    turns(5);
    ASSERT_TRUE(IsZoomed(h));
    RECT client;
    GetClientRect(h, &client);
    EXPECT_EQ(w->portRect.bottom - w->portRect.top, client.bottom);
    EXPECT_EQ(w->portRect.right - w->portRect.left, client.right);
    // The horizontal scroll bar along the bottom edge, the vertical one
    // down to it along the right edge.
    const Rect &hb = (**winHScrollBar(o)).contrlRect, &vb = (**winVScrollBar(o)).contrlRect;
    EXPECT_EQ(hb.bottom, client.bottom + 1);
    EXPECT_EQ(vb.right, client.right + 1);
    EXPECT_EQ(vb.bottom, hb.top + 1);
    SendMessageA(hostMdiClient, WM_MDIRESTORE, (WPARAM)h, 0);
    turns(3);
    docClose(o, 0);
    progXYTableRelease(&t);
    turns(3);
}
