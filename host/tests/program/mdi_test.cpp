// Documents as MDI children while Windows moves and sizes them: a
// maximised one that hides leaves nothing on the screen, a new one made
// while the documents are maximised is maximised too, and a size Windows
// gives is drawn whole, not over the old picture.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "foundation/progress.h"
#include "host/hostglobals.h"
#include "host/services.h"
#include "host/tests/program/program.h"
#include "kit/asi.h"
#include "kit/quickdraw.h"
#include "kit/window.h"
#include "shell/appmain.h"

namespace {
void turns(int n) {
    for (int i = 0; i < n; i++) {
        progPump(20);
        appEventLoopTurn();
    }
}

// A document of 300 x 200 at (left, top) of the MDI client area.
WindowPtr newDocument(const char *title, int16_t left, int16_t top, bool visible = true) {
    int16_t x, y;
    hostGetMdiClientOrigin(&x, &y);
    Rect r = {int16_t(y + top), int16_t(x + left), int16_t(y + top + 200), int16_t(x + left + 300)};
    return NewCWindow(nullptr, &r, (ConstStr255Param)title, visible, zoomDocProc, (WindowPtr)-1, true, 0);
}

HWND activeChild(void) { return (HWND)SendMessageA(hostMdiClient, WM_MDIGETACTIVE, 0, 0); }

void restoreAll(void) {
    if (HWND a = activeChild(); a && IsZoomed(a)) SendMessageA(hostMdiClient, WM_MDIRESTORE, (WPARAM)a, 0);
    turns(3);
}
}  // namespace

// Hiding a maximised document (the calculator's close) hands the maximised
// state to the next one; the frame's restore box then restores that one,
// and the hidden one stays hidden, not blank and dead on the screen.
TEST(MdiDocuments, AMaximisedDocumentThatHidesStaysHidden) {
    if (!progRunning()) GTEST_SKIP() << "no display";
    WindowPtr a = newDocument("\001A", 10, 10), b = newDocument("\001B", 40, 40);
    ASSERT_TRUE(a && b);
    SelectWindow(b);
    turns(3);
    HWND ha = ASI_GethWnd(a), hb = ASI_GethWnd(b);
    SendMessageA(hostMdiClient, WM_MDIMAXIMIZE, (WPARAM)hb, 0);
    turns(3);
    ASSERT_TRUE(IsZoomed(hb));
    HideWindow(b);
    turns(5);
    EXPECT_FALSE(IsWindowVisible(hb));
    EXPECT_EQ(activeChild(), ha);
    EXPECT_TRUE(IsZoomed(ha));
    SendMessageA(hostMdiClient, WM_MDIRESTORE, (WPARAM)activeChild(), 0);
    turns(5);
    EXPECT_FALSE(IsWindowVisible(hb));
    EXPECT_FALSE(IsZoomed(hb));
    EXPECT_FALSE(IsZoomed(ha));
    EXPECT_TRUE(IsWindowVisible(ha));
    DisposeWindow(b);

    // The last document maximised, hidden: restored first, so that no
    // restore box is left for it in the menu bar.
    SendMessageA(hostMdiClient, WM_MDIMAXIMIZE, (WPARAM)ha, 0);
    turns(3);
    ASSERT_TRUE(IsZoomed(ha));
    HideWindow(a);
    turns(5);
    EXPECT_FALSE(IsWindowVisible(ha));
    EXPECT_FALSE(IsZoomed(ha));
    DisposeWindow(a);
    turns(3);
}

// The shell asks for a maximised child before it makes a document while
// the documents are maximised: the new one fills the client area with its
// caption out of sight, and the one maximised before stands restored
// behind it.
TEST(MdiDocuments, ADocumentMadeWhileMaximisedIsMaximised) {
    if (!progRunning()) GTEST_SKIP() << "no display";
    WindowPtr a = newDocument("\001A", 10, 10);
    ASSERT_NE(a, nullptr);
    SelectWindow(a);
    turns(3);
    HWND ha = ASI_GethWnd(a);
    SendMessageA(hostMdiClient, WM_MDIMAXIMIZE, (WPARAM)ha, 0);
    turns(3);
    ASSERT_TRUE(IsZoomed(ha));
    ASI_MDIDefaultState(1, WS_MAXIMIZE);
    WindowPtr b = newDocument("\001B", 40, 40, false);
    ASSERT_NE(b, nullptr);
    ShowWindo(b);
    SelectWindow(b);
    turns(5);
    HWND hb = ASI_GethWnd(b);
    EXPECT_TRUE(IsZoomed(hb));
    EXPECT_FALSE(IsZoomed(ha));
    EXPECT_EQ(activeChild(), hb);
    RECT client, content;
    GetClientRect(hostMdiClient, &client);
    GetClientRect(hb, &content);
    EXPECT_EQ(content.right, client.right);
    EXPECT_EQ(content.bottom, client.bottom);
    // The port follows: its content starts at the client area's corner.
    int16_t x, y;
    hostGetMdiClientOrigin(&x, &y);
    EXPECT_EQ(b->kitScreenPos.h, x);
    EXPECT_EQ(b->kitScreenPos.v, y);
    EXPECT_EQ(b->portRect.right - b->portRect.left, client.right);

    // The request is taken by that one document: the next is made restored.
    restoreAll();
    WindowPtr c = newDocument("\001C", 70, 70);
    ASSERT_NE(c, nullptr);
    SelectWindow(c);
    turns(3);
    EXPECT_FALSE(IsZoomed(ASI_GethWnd(c)));
    DisposeWindow(c);
    DisposeWindow(b);
    DisposeWindow(a);
    turns(3);
}

// Maximise, restore and tile give the window a new size: all of it is to
// be drawn again, the middle of its old bottom edge (where the box buttons
// and the scroll bar stood) included.
TEST(MdiDocuments, ASizeWindowsGivesIsDrawnWhole) {
    if (!progRunning()) GTEST_SKIP() << "no display";
    WindowPtr a = newDocument("\001A", 10, 10), b = newDocument("\001B", 40, 40);
    ASSERT_TRUE(a && b);
    SelectWindow(b);
    turns(3);
    HWND hb = ASI_GethWnd(b);
    struct Step {
        const char *name;
        UINT msg;
    } steps[] = {{"maximise", WM_MDIMAXIMIZE}, {"restore", WM_MDIRESTORE}, {"tile", WM_MDITILE}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        turns(3);
        RgnHandle update = ((WindowPeek)b)->updateRgn;
        SetEmptyRgn(update);
        int16_t oldH = int16_t(b->portRect.bottom - b->portRect.top);
        int16_t oldW = int16_t(b->portRect.right - b->portRect.left);
        SendMessageA(hostMdiClient, s.msg, s.msg == WM_MDITILE ? 0 : (WPARAM)hb, 0);
        int16_t h = int16_t(b->portRect.bottom - b->portRect.top), w = int16_t(b->portRect.right - b->portRect.left);
        ASSERT_TRUE(h != oldH || w != oldW);
        int16_t keepH = oldH < h ? oldH : h, keepW = oldW < w ? oldW : w;
        Point oldBottom = {int16_t(b->kitScreenPos.v + keepH - 5), int16_t(b->kitScreenPos.h + keepW / 2)};
        Point corner = {int16_t(b->kitScreenPos.v + 5), int16_t(b->kitScreenPos.h + 5)};
        EXPECT_TRUE(PtInRgn(oldBottom, update));
        EXPECT_TRUE(PtInRgn(corner, update));
    }
    restoreAll();
    DisposeWindow(b);
    DisposeWindow(a);
    turns(3);
}

namespace {
// The activation messages each window of this thread is sent.
std::vector<std::pair<HWND, UINT>> gSent;
LRESULT CALLBACK noteSent(int code, WPARAM wp, LPARAM lp) {
    const CWPSTRUCT *m = reinterpret_cast<const CWPSTRUCT *>(lp);
    if (code == HC_ACTION && (m->message == WM_MDIACTIVATE || m->message == WM_NCACTIVATE || m->message == WM_SHOWWINDOW))
        gSent.push_back({m->hwnd, m->message});
    return CallNextHookEx(nullptr, code, wp, lp);
}

int sentTo(HWND h) {
    int n = 0;
    for (const auto &s : gSent) n += s.first == h;
    return n;
}
}  // namespace

// A document made hidden (a report while it is built) never shows or takes
// the activation from the front one, which would draw itself inactive and
// active again; shown, it comes active, with the frame a visible one has.
TEST(MdiDocuments, ADocumentMadeHiddenLeavesTheFrontOneActive) {
    if (!progRunning()) GTEST_SKIP() << "no display";
    restoreAll();
    for (int16_t proc : {zoomDocProc, noGrowDocProc}) {
        SCOPED_TRACE(proc);
        int16_t x, y;
        hostGetMdiClientOrigin(&x, &y);
        Rect r = {int16_t(y + 30), int16_t(x + 30), int16_t(y + 230), int16_t(x + 330)};
        WindowPtr a = NewCWindow(nullptr, &r, (ConstStr255Param) "\001A", true, proc, (WindowPtr)-1, true, 0);
        ASSERT_TRUE(a);
        turns(3);
        HWND ha = ASI_GethWnd(a);
        ASSERT_EQ(activeChild(), ha);
        gSent.clear();
        HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, noteSent, nullptr, GetCurrentThreadId());
        OffsetRect(&r, 30, 30);
        WindowPtr b = NewCWindow(nullptr, &r, (ConstStr255Param) "\001B", false, proc, (WindowPtr)-1, true, 0);
        UnhookWindowsHookEx(hook);
        ASSERT_TRUE(b);
        HWND hb = ASI_GethWnd(b);
        EXPECT_EQ(sentTo(ha), 0);
        EXPECT_EQ(sentTo(hb), 0);
        EXPECT_FALSE(IsWindowVisible(hb));
        EXPECT_EQ(activeChild(), ha);
        ShowWindo(b);
        turns(3);
        EXPECT_TRUE(IsWindowVisible(hb));
        EXPECT_EQ(activeChild(), hb);
        LONG_PTR frame = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CHILD;
        EXPECT_EQ(GetWindowLongPtrA(hb, GWL_STYLE) & frame, GetWindowLongPtrA(ha, GWL_STYLE) & frame);
        DisposeWindow(b);
        DisposeWindow(a);
        turns(3);
    }
}

// The progress window stands where dialogs do: its caption inside the
// document area, under the toolbar, not behind it.
TEST(MdiDocuments, TheProgressWindowsCaptionShows) {
    if (!progRunning()) GTEST_SKIP() << "no display";
    restoreAll();
    ProgressRec *p = nullptr;
    progressOpen(&p, (ConstStr255Param) "\026Exporting text file...", 100);
    ASSERT_NE(p, nullptr);
    progressShow(p);
    ASSERT_NE(p->dialog, nullptr);
    HWND h = ASI_GethWnd(static_cast<WindowPtr>(p->dialog));
    ASSERT_NE(h, nullptr);
    RECT outer, client;
    GetWindowRect(h, &outer);
    GetWindowRect(hostMdiClient, &client);
    EXPECT_GE(outer.top, client.top) << "the caption is above the document area";
    EXPECT_GE(outer.left, client.left);
    progressClose(&p);
    turns(3);
}
