// A program at work past a second shows the watch, over the frame's own
// parts too (here the status bar), and the cursor it had comes back once
// it waits for an event again.
#include <gtest/gtest.h>

// The Toolbox's headers before Windows' (whose SetPort is a printing call).
#include "kit/event.h"
#include "kit/qdbuffer.h"
#include "kit/quickdraw.h"
#include "foundation/pstring.h"
#include "host/hostglobals.h"
#include "host/services.h"
#include "host/tests/program/program.h"

namespace {
bool watchShows() { return GetCursor() == LoadCursorA(nullptr, IDC_WAIT); }

// One wait for an event, as the loop makes (a look with EventAvail is a
// poll of the work, no wait).
void waitOnce() {
    EventRecord e;
    WaitNextEvent(0, &e, 0, nullptr);
}
}  // namespace

TEST(BusyCursor, PastASecondOfWorkTheWatchShowsUntilTheNextWait) {
    if (!progRunning()) GTEST_SKIP() << "no display";
    RECT bar;
    ASSERT_TRUE(GetWindowRect(hostStatusBarWnd, &bar));
    SetCursorPos((bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2);
    progPump(100);
    InitCursor();
    waitOnce();
    EXPECT_FALSE(watchShows());

    // Work that polls Escape and sets status texts, as long loops do, and
    // waits for nothing.
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 400) hostEscPressed();
    EXPECT_FALSE(watchShows()) << "the watch came before a second";
    while (GetTickCount() - start < 1300) {
        hostEscPressed();
        sbSetText(PSTR("Working"));
    }
    EXPECT_TRUE(watchShows()) << "no watch after a second of work";
    int16_t id = -1;
    QDCurrentCursor(&id);
    EXPECT_EQ(id, watchCursor);

    waitOnce();
    QDCurrentCursor(&id);
    EXPECT_EQ(id, 0) << "the arrow is back";
    EXPECT_FALSE(watchShows());
}
