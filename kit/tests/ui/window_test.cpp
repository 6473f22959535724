// Window Manager: layering with floating windows, activation, parts, and
// update regions that limit what an update redraws.
#include "kit/event.h"
#include "kit/qdbuffer.h"
#include "kit/testdriver.h"
#include "kit/window.h"

#include "../../backend/backend.h"

#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIT_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KIT_TEST_ASAN 1
#endif
#ifdef KIT_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {
struct WindowTest : ::testing::Test {
    void SetUp() override {
        TDInstall();
        QDSetScreenSize(800, 600);
        InitWindows();
    }
    void TearDown() override {
        while (WindowPtr w = kitWindowList()) DisposeWindow(w);
        TDReset();
    }
    static WindowPtr doc(int16_t left, int16_t top, const char *title = "\003Doc") {
        Rect r{top, left, (int16_t)(top + 100), (int16_t)(left + 150)};
        return NewCWindow(nullptr, &r, (ConstStr255Param)title, true, zoomDocProc, (WindowPtr)-1, true, 0);
    }
    static WindowPtr palette(int16_t left, int16_t top) {
        Rect r{top, left, (int16_t)(top + 60), (int16_t)(left + 40)};
        return NewCWindow(nullptr, &r, (ConstStr255Param) "\003Pal", true, 2048, (WindowPtr)-1, false, 128);
    }
    static int order(WindowPtr w) {
        int i = 0;
        for (WindowPeek p = (WindowPeek)kitWindowList(); p; p = p->nextWindow, ++i)
            if ((WindowPtr)p == w) return i;
        return -1;
    }
};

uint32_t pixelAt(WindowPtr w, int h, int v) {
    QDBuffer b;
    if (!QDGetPortBuffer(w, &b)) return 0xDEADBEEF;
    return b.pixels[(size_t)v * (size_t)(b.rowBytes / 4) + (size_t)h];
}
}  // namespace

TEST_F(WindowTest, FloatingWindowsStayAboveDocuments) {
    WindowPtr pal = palette(600, 40);
    WindowPtr a = doc(50, 60);
    WindowPtr b = doc(80, 90);
    EXPECT_EQ(order(pal), 0);
    EXPECT_EQ(order(b), 1);
    SelectWindow(a);
    EXPECT_EQ(order(pal), 0);
    EXPECT_EQ(order(a), 1);
    BringToFront(b);
    EXPECT_EQ(order(pal), 0);
    SendBehind(pal, nullptr);  // a palette sent back stays above the documents
    EXPECT_EQ(order(pal), 0);
    // A new document asked to go in front still goes behind the palette.
    WindowPtr c = doc(10, 30);
    EXPECT_EQ(order(pal), 0);
    EXPECT_EQ(order(c), 1);
    EXPECT_EQ(FrontWindow(), pal);
    SendBehind(c, nullptr);
    EXPECT_EQ(order(c), 3);
}

TEST_F(WindowTest, SelectingActivatesAndDeactivates) {
    WindowPtr a = doc(50, 60);
    WindowPtr b = doc(80, 90);
    EventRecord e;
    while (GetNextEvent(activMask, &e)) {}
    EXPECT_TRUE(((WindowPeek)b)->hilited);
    EXPECT_FALSE(((WindowPeek)a)->hilited);
    SelectWindow(a);
    ASSERT_TRUE(GetNextEvent(activMask, &e));
    EXPECT_EQ((WindowPtr)e.message, b);
    EXPECT_FALSE(e.modifiers & activeFlag);
    ASSERT_TRUE(GetNextEvent(activMask, &e));
    EXPECT_EQ((WindowPtr)e.message, a);
    EXPECT_TRUE(e.modifiers & activeFlag);
    // Palettes neither take nor steal activation.
    palette(600, 40);
    EXPECT_FALSE(GetNextEvent(activMask, &e));
}

TEST_F(WindowTest, PartsAndTitle) {
    WindowPtr a = doc(100, 100, "\005Table");
    WindowPtr w;
    struct Case {
        int16_t h, v, part;
    } cases[] = {
        {150, 150, inContent}, {240, 190, inGrow}, {150, 90, inDrag},  {110, 90, inGoAway},
        {235, 90, inZoomOut},  {400, 400, inDesk}, {10, 5, inMenuBar},
    };
    for (auto &c : cases) {
        EXPECT_EQ(FindWindo(Point{c.v, c.h}, &w), c.part) << c.h << "," << c.v;
        if (c.part != inDesk && c.part != inMenuBar) {
            EXPECT_EQ(w, a);
        }
    }
    Str255 t;
    GetWTitle(a, t);
    EXPECT_EQ(std::string((char *)t + 1, t[0]), "Table");
    SetWRefCon(a, 42);
    EXPECT_EQ(GetWRefCon(a), 42);
    EXPECT_EQ(GetWindowKind(a), userKind);
}

TEST_F(WindowTest, DragMovesWindow) {
    WindowPtr a = doc(100, 100);
    TDDrag(Point{90, 150}, Point{120, 200}, 3, 0);
    EventRecord e;
    ASSERT_TRUE(WaitNextEvent(mDownMask, &e, 0, nullptr));
    WindowPtr w;
    ASSERT_EQ(FindWindo(e.where, &w), inDrag);
    DragWindow(w, e.where, &qd.screenBits.bounds);
    Point p{0, 0};
    SetPort(a);
    LocalToGlobal(&p);
    EXPECT_EQ(p.h, 150);
    EXPECT_EQ(p.v, 130);
}

TEST_F(WindowTest, UpdateRedrawsOnlyInvalidatedRegion) {
    WindowPtr a = doc(100, 100);
    EventRecord e;
    ASSERT_TRUE(GetNextEvent(updateMask, &e));  // the first, whole update
    BeginUpdate(a);
    SetPort(a);
    ForeColor(blueColor);
    PaintRect(&a->portRect);
    EndUpdate(a);
    EXPECT_FALSE(GetNextEvent(updateMask, &e));
    Rect bad{10, 20, 30, 60};
    InvalRect(&bad);
    ASSERT_TRUE(GetNextEvent(updateMask, &e));
    EXPECT_EQ((WindowPtr)e.message, a);
    BeginUpdate(a);
    ForeColor(redColor);
    PaintRect(&a->portRect);
    EndUpdate(a);
    EXPECT_EQ(pixelAt(a, 30, 15), 0xFF0000u);
    EXPECT_EQ(pixelAt(a, 5, 5), 0x0000FFu);
    EXPECT_EQ(pixelAt(a, 60, 15), 0x0000FFu);  // right edge excluded
    ForeColor(blackColor);
    // A validated part is not redrawn.
    InvalRect(&a->portRect);
    ValidRect(&bad);
    ASSERT_TRUE(GetNextEvent(updateMask, &e));
    EXPECT_FALSE(PtInRgn(Point{115, 130}, ((WindowPeek)a)->updateRgn));
    EXPECT_TRUE(PtInRgn(Point{105, 105}, ((WindowPeek)a)->updateRgn));
}

// Buffers of closed windows are used again: a new window never shows what
// an old one drew, and a window grown keeps what it showed.
TEST_F(WindowTest, BuffersStartWhiteAndGrowingKeepsTheDrawing) {
    auto blackWindow = [](int16_t w, int16_t h) {
        Rect r{40, 40, (int16_t)(40 + h), (int16_t)(40 + w)};
        WindowPtr win = NewCWindow(nullptr, &r, (ConstStr255Param) "\003Big", true, zoomDocProc, (WindowPtr)-1, true, 0);
        SetPort(win);
        PaintRect(&win->portRect);
        return win;
    };
    struct Size {
        int16_t w, h;
    } const sizes[] = {{400, 300}, {380, 290}, {300, 200}, {400, 300}};
    for (const Size &s : sizes) {
        WindowPtr old = blackWindow(s.w, s.h);
        ASSERT_EQ(pixelAt(old, s.w / 2, s.h / 2) & 0xFFFFFF, 0u);
        DisposeWindow(old);
        WindowPtr fresh = doc(10, 10);
        SizeWindow(fresh, s.w, s.h, true);
        QDBuffer b;
        ASSERT_TRUE(QDGetPortBuffer(fresh, &b));
        size_t dark = 0;
        for (int32_t v = 0; v < b.height; v++)
            for (int32_t h = 0; h < b.width; h++) dark += (b.pixels[(size_t)v * (size_t)(b.rowBytes / 4) + (size_t)h] & 0xFFFFFF) != 0xFFFFFF;
        EXPECT_EQ(dark, 0u) << s.w << "x" << s.h;
        DisposeWindow(fresh);
    }
    WindowPtr grown = blackWindow(300, 200);
    SizeWindow(grown, 420, 320, true);
    EXPECT_EQ(pixelAt(grown, 299, 199) & 0xFFFFFF, 0u);
    EXPECT_EQ(pixelAt(grown, 350, 250) & 0xFFFFFF, 0xFFFFFFu);
}

// A closed window's buffer is kept for the next one, but while kept it is
// still freed memory: a late draw into it must be reported, not land
// silently in the window that takes it next.
TEST_F(WindowTest, KeptBufferIsPoisonedUntilTheNextWindowTakesIt) {
    Rect r{40, 40, 340, 440};
    WindowPtr old = NewCWindow(nullptr, &r, (ConstStr255Param) "\003Old", true, zoomDocProc, (WindowPtr)-1, true, 0);
    SetPort(old);
    PaintRect(&old->portRect);
    QDBuffer was;
    ASSERT_TRUE(QDGetPortBuffer(old, &was));
    uint32_t *kept = was.pixels;
    DisposeWindow(old);
#ifdef KIT_TEST_ASAN
    size_t keptBytes = size_t(was.rowBytes) * size_t(was.height);
    EXPECT_TRUE(__asan_address_is_poisoned(kept));
    EXPECT_TRUE(__asan_address_is_poisoned(reinterpret_cast<char *>(kept) + keptBytes / 2));
    EXPECT_TRUE(__asan_address_is_poisoned(reinterpret_cast<char *>(kept) + keptBytes - 1));
#endif
    WindowPtr fresh = NewCWindow(nullptr, &r, (ConstStr255Param) "\003New", true, zoomDocProc, (WindowPtr)-1, true, 0);
    QDBuffer b;
    ASSERT_TRUE(QDGetPortBuffer(fresh, &b));
    ASSERT_EQ(b.pixels, kept) << "the same size should take the kept buffer";
    size_t bytes = size_t(b.rowBytes) * size_t(b.height);
#ifdef KIT_TEST_ASAN
    EXPECT_EQ(__asan_region_is_poisoned(b.pixels, bytes), nullptr);
#endif
    size_t dark = 0;
    for (size_t i = 0; i < bytes / 4; i++) dark += (b.pixels[i] & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_EQ(dark, 0u);
}

// A window that goes, or one that comes forward, leaves the others'
// update regions as they were where the platform keeps each window's
// pixels; with one screen for all (headless) the uncovered part is drawn.
TEST_F(WindowTest, UncoveringDrawsOnlyWhereWindowsShareTheScreen) {
    for (bool keeps : {false, true}) {
        KitBackend b = *KitHeadlessBackend();
        b.keepsPixels = keeps;
        KitSetBackend(&b);
        WindowPtr under = doc(100, 100, "\005Under"), other = doc(400, 300, "\005Other");
        WindowPtr over = doc(150, 130, "\004Over");
        for (WindowPtr w : {under, other, over}) SetEmptyRgn(((WindowPeek)w)->updateRgn);
        DisposeWindow(over);
        EXPECT_EQ(EmptyRgn(((WindowPeek)under)->updateRgn), keeps) << (keeps ? "kept pixels" : "one screen");
        EXPECT_TRUE(PtInRgn(Point{140, 160}, ((WindowPeek)under)->updateRgn) != keeps);
        SetEmptyRgn(((WindowPeek)under)->updateRgn);
        SelectWindow(other);
        SelectWindow(under);
        EXPECT_EQ(EmptyRgn(((WindowPeek)under)->updateRgn), keeps);
        // The program's own invalidation is drawn either way, as is a
        // window newly shown.
        SetPort(under);
        Rect bad{10, 10, 20, 20};
        InvalRect(&bad);
        EXPECT_FALSE(EmptyRgn(((WindowPeek)under)->updateRgn));
        HideWindow(other);
        SetEmptyRgn(((WindowPeek)other)->updateRgn);
        ShowWindo(other);
        EXPECT_FALSE(EmptyRgn(((WindowPeek)other)->updateRgn));
        DisposeWindow(other);
        DisposeWindow(under);
        KitSetBackend(KitHeadlessBackend());
    }
}
