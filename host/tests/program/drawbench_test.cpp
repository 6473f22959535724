// A measurement, not a check (disabled; run it with
// --gtest_also_run_disabled_tests --gtest_filter='DrawBench.*'): a Fit Y
// by X report of 100,000 rows drawn in its Windows window. It prints the
// time from the report's whole window made invalid to the window painted,
// with Windows told of each change as drawn, and the time of the same
// drawing into the buffer alone (what the headless build does).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <vector>

// The Toolbox's headers before Windows' (whose SetPort is a printing call).
#include "kit/qdbuffer.h"
#include "kit/window.h"
#include "analyses/bivariate/services.h"
#include "shell/appmain.h"
#include "shell/docs.h"
#include "shell/scwind.h"
#include "shell/winobj.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdlisten.h"
#include "host/tests/program/program.h"
#include "host/tests/program/xytable.h"
#include "kit/asi.h"

#undef SetPort

namespace {
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Turns the loop until the window has nothing left to draw or to paint.
double drawn(WindowPtr w) {
    HWND h = ASI_GethWnd(w);
    double t0 = now();
    for (int i = 0; i < 2000; i++) {
        appEventLoopTurn();
        bool toolbox = !EmptyRgn(((WindowPeek)w)->updateRgn);
        if (i >= 2 && !toolbox && !GetUpdateRect(h, nullptr, FALSE)) break;
    }
    return now() - t0;
}
}  // namespace

TEST(DrawBench, DISABLED_FitYByXOf100000Rows) {
    if (!progRunning()) GTEST_SKIP() << "no display";
    const int32_t rows = 100000;
    std::vector<double> x(rows), y(rows);
    uint32_t s = 12345;
    for (int32_t r = 0; r < rows; r++) {
        s = s * 1103515245u + 12345u;
        x[r] = double((s >> 8) % 100000) / 1000.0;
        s = s * 1103515245u + 12345u;
        y[r] = 3 + 0.5 * x[r] + double((s >> 8) % 10000) / 1000.0;
    }
    ProgXYTable t = progXYTable(x, y);
    SmdRoles roles = {};
    roles.yCount = 1, roles.yList = &t.y, roles.xCount = 1, roles.xList = &t.x;
    int32_t out = 0, before = docCount();
    double t0 = now();
    ASSERT_EQ(ybxStart(t.table, &roles, &out), 0);
    ASSERT_GT(docCount(), before);
    WindowPtr w = docLast()->window->header.window;
    double first = now() - t0 + drawn(w);

    GrafPtr old;
    GetPort(&old);
    SetPort(w);
    double shown[3], alone[3];
    for (int k = 0; k < 3; k++) {
        InvalRect(&w->portRect);
        shown[k] = drawn(w);
    }
    // The same drawing with nothing told to Windows, then shown at once.
    for (int k = 0; k < 3; k++) {
        QDChangedProc proc = QDSetChangedProc(nullptr);
        InvalRect(&w->portRect);
        alone[k] = drawn(w);
        QDSetChangedProc(proc);
        InvalidateRect(ASI_GethWnd(w), nullptr, FALSE);
        UpdateWindow(ASI_GethWnd(w));
    }
    SetPort(old);
    std::printf("report of %d rows: opened and drawn %.3f s\n", rows, first);
    for (int k = 0; k < 3; k++)
        std::printf("redraw %d: shown %.3f s, drawn into the buffer alone %.3f s (ratio %.2f)\n", k + 1, shown[k],
                    alone[k], shown[k] / alone[k]);
    docClose(&docLast()->window->header, 0);
    progXYTableRelease(&t);
}
