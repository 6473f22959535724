// The progress record: nothing shown for short tasks, Escape before the
// window, the window after its half second with its bar drawn, Cancel by
// button, Escape and command-period, counting, and the caller's variable
// after close.
#include <gtest/gtest.h>

#include "foundation/progress.h"
#include "foundation/tests/doubles/shell.h"
#include "foundation/pstring.h"
#include "host/headless/headless.h"
#include "kit/dialog.h"
#include "kit/event.h"
#include "kit/os.h"
#include "kit/qdbuffer.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "kit/window.h"

namespace {

TEST(Progress, ShortTaskNeverShowsAndEscapeCancelsBeforeTheWindow) {
    TDInstall();
    headlessClearKeys();
    ProgressRec *p = nullptr;
    progressOpen(&p, PSTR("Fitting"), 10);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string((const char *)p->title + 1, p->title[0]), "Fitting");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(progressUpdate(p, -1, nullptr), 0);
    EXPECT_EQ(p->dialog, nullptr);
    headlessQueueKey('A');
    EXPECT_EQ(progressUpdate(p, -1, nullptr), 0);
    headlessQueueKey(27);
    EXPECT_GT(progressUpdate(p, -1, nullptr), 0);
    EXPECT_EQ(progressUpdate(nullptr, 3, nullptr), 0);
    headlessQueueKey(27);
    EXPECT_GT(progressUpdate(nullptr, 3, nullptr), 0);
    progressClose(&p);
    EXPECT_EQ(p, nullptr);
    progressClose(&p);  // harmless
}

class ProgressWindow : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { OpenResFile(PSTR("QOB.RSR")); }
    void SetUp() override {
        TDInstall();
        headlessClearKeys();
        progressOpen(&p, PSTR("Fitting"), 4);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(progressUpdate(p, 1, nullptr), 0);
        EXPECT_EQ(p->dialog, nullptr);
        waitInterval();
        EXPECT_EQ(progressUpdate(p, 2, PSTR("half way")), 0);
    }
    void TearDown() override { progressClose(&p); }
    // TickCount is the real clock, not the test driver's: wait the half
    // second out.
    static void waitInterval() {
        UInt32 end;
        Delay(progressInterval + 1, &end);
    }
    int16_t refresh() {
        waitInterval();
        return progressUpdate(p, -1, nullptr);
    }
    ProgressRec *p = nullptr;
};

uint32_t pixel(GrafPort *port, int16_t h, int16_t v) {
    QDBuffer b;
    if (!QDGetPortBuffer(port, &b)) return 0xFFFFFFFF;
    return b.pixels[(v - b.bounds.top) * (b.rowBytes / 4) + (h - b.bounds.left)] & 0xFFFFFF;
}

TEST_F(ProgressWindow, OpensAfterItsGateAndDrawsTheBar) {
    ASSERT_NE(p->dialog, nullptr);
    GrafPort *d = (GrafPort *)p->dialog;
    Str255 title;
    GetWTitle(d, title);
    EXPECT_EQ(std::string((const char *)title + 1, title[0]), "QOB Progress");
    EXPECT_EQ(std::string((const char *)p->message + 1, p->message[0]), "half way");
    int16_t type;
    Handle h;
    Rect box;
    GetDialogItem(d, progressBarItem, &type, &h, &box);
    // Two of four: the inner width's first half is done.
    int16_t mid = (int16_t)((box.top + box.bottom) / 2);
    int16_t half = (int16_t)(box.left + 1 + (box.right - box.left - 2) / 2);
    EXPECT_EQ(pixel(d, box.left, mid), 0x000000u) << "frame";
    EXPECT_EQ(pixel(d, (int16_t)(box.left + 2), mid), 0x404040u) << "done part";
    EXPECT_EQ(pixel(d, (int16_t)(half - 2), mid), 0x404040u);
    EXPECT_EQ(pixel(d, (int16_t)(half + 2), mid), 0xCCCCFFu) << "rest";
    EXPECT_EQ(pixel(d, (int16_t)(box.right - 2), mid), 0xCCCCFFu);
    // Refreshes come at most twice a second: a call in between changes nothing.
    EXPECT_EQ(progressUpdate(p, 4, nullptr), 0);
    EXPECT_EQ(pixel(d, (int16_t)(half + 2), mid), 0xCCCCFFu);
    EXPECT_EQ(refresh(), 0);
    EXPECT_EQ(pixel(d, (int16_t)(box.right - 2), mid), 0x404040u) << "full after the refresh";
}

// A phase without a total draws no bar at all: neither frame nor parts,
// whatever the count says.
TEST_F(ProgressWindow, ZeroTotalDrawsNoBar) {
    ASSERT_NE(p->dialog, nullptr);
    GrafPort *d = (GrafPort *)p->dialog;
    progressSetTitle(p, PSTR("Counting"), 0);
    EXPECT_EQ(refresh(), 0);
    EXPECT_EQ(p->count, 1);
    int16_t type;
    Handle h;
    Rect box;
    GetDialogItem(d, progressBarItem, &type, &h, &box);
    int16_t mid = (int16_t)((box.top + box.bottom) / 2);
    for (int16_t x :
         {box.left, (int16_t)(box.left + 2), (int16_t)((box.left + box.right) / 2), (int16_t)(box.right - 2)})
        EXPECT_EQ(pixel(d, x, mid), 0xFFFFFFu) << x - box.left;
}

TEST_F(ProgressWindow, CancelButtonEscapeAndCommandPeriodStopTheTask) {
    ASSERT_NE(p->dialog, nullptr);
    GrafPort *d = (GrafPort *)p->dialog;
    TDKey('a', 0);
    EXPECT_EQ(refresh(), 0) << "another key goes on";
    TDKey(27, 0);
    EXPECT_EQ(refresh(), 1);
    TDKey('.', cmdKey);
    EXPECT_EQ(refresh(), 1);
    headlessQueueKey(27);  // the frame's Escape no longer counts
    EXPECT_EQ(refresh(), 0);
    int16_t type;
    Handle h;
    Rect box;
    GetDialogItem(d, progressCancelItem, &type, &h, &box);
    TDClickInWindow(d, (int16_t)((box.left + box.right) / 2), (int16_t)((box.top + box.bottom) / 2), 0);
    EXPECT_EQ(refresh(), 1);
}

// A window behind the progress window keeps redrawing while the task runs.
TEST_F(ProgressWindow, OtherWindowsUpdatesAreHandedOn) {
    ASSERT_NE(p->dialog, nullptr);
    Rect r = {40, 40, 140, 240};
    WindowPtr w = NewCWindow(nullptr, &r, PSTR("behind"), 1, documentProc, (WindowPtr)-1, 0, 0);
    ASSERT_NE(w, nullptr);
    SelectWindow((WindowPtr)p->dialog);
    GrafPtr saved;
    GetPort(&saved);
    SetPort(w);
    InvalRect(&w->portRect);
    SetPort(saved);
    int32_t before = standinWindowUpdates();
    EXPECT_EQ(refresh(), 0);
    EXPECT_GT(standinWindowUpdates(), before);
    EXPECT_TRUE(EmptyRgn(((WindowPeek)w)->updateRgn));
    DisposeWindow(w);
}

// A click in another window while the task runs is the event loop's once
// the task ends, in its order with what followed it.
TEST_F(ProgressWindow, ClicksElsewhereWaitForTheTaskToEnd) {
    ASSERT_NE(p->dialog, nullptr);
    Rect r = {300, 40, 400, 240};
    WindowPtr w = NewCWindow(nullptr, &r, PSTR("behind"), 1, documentProc, (WindowPtr)-1, 0, 0);
    ASSERT_NE(w, nullptr);
    SelectWindow((WindowPtr)p->dialog);
    TDClickInWindow(w, 50, 50, 0);
    TDKey('b', 0);
    EXPECT_EQ(refresh(), 0);
    EXPECT_EQ(refresh(), 0);
    EventRecord ev;
    ASSERT_TRUE(GetNextEvent(mDownMask, &ev)) << "the click was dropped";
    WindowPtr hit = nullptr;
    FindWindow(ev.where, &hit);
    EXPECT_EQ(hit, w);
    ASSERT_TRUE(GetNextEvent(keyDownMask, &ev)) << "the key after it was dropped";
    EXPECT_EQ(ev.message & charCodeMask, (uint32_t)'b');
    DisposeWindow(w);
}

TEST(Progress, EveryStepCountsAndTitleResets) {
    TDInstall();
    headlessClearKeys();
    ProgressRec *p = nullptr;
    progressOpen(&p, nullptr, 10000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->title[0], 0);
    for (int i = 0; i < 10000; ++i) progressUpdate(p, -1, PSTR("rows"));
    EXPECT_EQ(p->count, 10000);
    progressUpdate(p, 42, nullptr);
    EXPECT_EQ(p->count, 42);
    progressSetTitle(p, PSTR("Phase 2"), 7);
    EXPECT_EQ(p->count, 0);
    EXPECT_EQ(p->total, 7);
    progressClose(&p);
}

TEST(Progress, BarWidth) {
    EXPECT_EQ(progressDoneWidth(5, 100, 0), 0);  // a total of 0 draws an empty frame
    EXPECT_EQ(progressDoneWidth(5, 100, 10), 50);
    EXPECT_EQ(progressDoneWidth(1, 98, 3), 32);
    EXPECT_EQ(progressDoneWidth(30, 100, 10), 100);
    EXPECT_EQ(progressDoneWidth(-1, 100, 10), 0);
    EXPECT_EQ(progressDoneWidth(2000000000, 200, 2000000000), 200);  // no overflow
}

}  // namespace
