// The toolbar's buttons, the clipboard exchange and the optional libraries
// under Windows: real windows, the real clipboard, the real loader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/hostglobals.h"
#include <commctrl.h>
#include "host/logic/toolbar.h"
#include "kit/memory.h"

#include "host/tests/doubles/recorder.h"

// Drives the host's toolbar, clipboard callback, library loader and About window through real
// system calls and checks what comes out. The toolbar tests set gTableState, let the toolbar sync
// with it, send mouse messages and compare the calls recorded by the doubles below. The clipboard
// tests pass data out and in through clipScrapCallback while the fixture holds the clipboard open.
// The last tests change the process's current folder or hostInstance and put them back, since both
// are shared with the other tests.
static int16_t gTableState = 1, gTool = 1;
int16_t menuTableState(void) { return gTableState; }
int16_t palCurrentTool(void) { return gTool; }
// Only records the call; gTool keeps its value, so the toolbar goes on seeing tool 1 as current
// whatever a test clicks.
void palCheckTool(int16_t n) {
    char t[32];
    std::snprintf(t, sizeof t, "palCheckTool %d", n);
    hostTestRecord(t);
}
void palSelectTool(int16_t n) {
    char t[32];
    std::snprintf(t, sizeof t, "palSelectTool %d", n);
    hostTestRecord(t);
}

namespace {
struct ToolBar : ::testing::Test {
    HWND saved = nullptr;
    void SetUp() override {
        saved = hostToolBarWnd;
        WNDCLASSA wc = {};
        wc.lpfnWndProc = tbWndProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "QOBtoolBarTestClass";
        // The result is ignored on purpose of reuse: for the second test the class already exists
        // and registration fails, yet the window can still be created from it.
        RegisterClassA(&wc);
        hostToolBarWnd = CreateWindowExA(0, "QOBtoolBarTestClass", nullptr, WS_POPUP, 0, 0, 700, 34, nullptr, nullptr,
                                         wc.hInstance, nullptr);
        if (!hostToolBarWnd) GTEST_SKIP() << "no display: the window tests run in the end-to-end checks";
        SendMessageA(hostToolBarWnd, WM_PAINT, 0, 0);
    }
    void TearDown() override {
        if (hostToolBarWnd) DestroyWindow(hostToolBarWnd);
        hostToolBarWnd = saved;
        hostTestCalls(false);
    }
    // Presses three pixels inside button n and releases there, or with moveOff on y 33, the bottom
    // row of the 34-pixel window. The release must carry the moved position too, as it is the last
    // place the toolbar hears of.
    static void click(int16_t n, bool moveOff) {
        TbRect r = tbButtonRect(n, tbStateWord() & tbWide);
        LPARAM at = MAKELPARAM(r.left + 3, r.top + 3);
        SendMessageA(hostToolBarWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
        if (moveOff) {
            SendMessageA(hostToolBarWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(r.left + 3, 33));
            at = MAKELPARAM(r.left + 3, 33);
        }
        SendMessageA(hostToolBarWnd, WM_LBUTTONUP, 0, at);
    }
};
}  // namespace

TEST_F(ToolBar, ButtonsFollowTheTableAndSendTheirMenuChoices) {
    // The cases run in order on one window, so a state left by one would show in the next: the
    // last row expects Save to be disabled again after table state 0x14 enabled it. An empty want
    // means that the click must cause no recorded call. Button 19 asks for tool 2, while button 18
    // stands for tool 1, which gTool already holds.
    struct Case {
        int16_t table, button;
        bool moveOff;
        std::vector<std::string> want;
    } cases[] = {
        {1, 4, false, {}},  // no table: Distribution is disabled
        {1, 1, false, {"appSetEventModifier 0", "appMenuCommand 16173 1"}},
        {8, 16, false, {"appSetEventModifier 0", "appMenuCommand 201 6"}},  // Contour without rows
        {8, 15, false, {}},
        {2, 4, false, {"appSetEventModifier 0", "appMenuCommand 11601 1"}},
        {2, 4, true, {}},    // released away from the button
        {2, 19, false, {}},  // tools need a report window
        {4, 19, false, {"appSetEventModifier 0", "palCheckTool 2", "palSelectTool 2"}},
        {4, 18, false, {}},  // already the current tool
        {0x14, 3, false, {"appSetEventModifier 0", "appMenuCommand 16173 6"}},
        {4, 3, false, {}},  // Save off again
    };
    for (const Case &c : cases) {
        gTableState = c.table;
        // Syncing comes before recording starts, so that calls it may make do not count as the
        // click's.
        tbSyncWithFrontWindow();
        hostTestCalls(true);
        click(c.button, c.moveOff);
        EXPECT_EQ(hostTestCalls(false), c.want) << "table " << c.table << " button " << c.button;
        // Whether the click was accepted, refused or moved away, the mouse capture must have ended
        // with the release.
        EXPECT_FALSE(tbStateWord() & tbCaptured) << c.button;
    }
}

TEST_F(ToolBar, HelpLineWhileHeldAndTooltipsForEveryButton) {
    gTableState = 2;
    tbSyncWithFrontWindow();
    TbRect r = tbButtonRect(5, true);
    SendMessageA(hostToolBarWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left + 2, r.top + 2));
    EXPECT_STREQ(sbStatusText, "Display a plot/analysis for each pair of X and Y variables.");
    SendMessageA(hostToolBarWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(r.left + 2, 33));
    // Recording starts only after the press and the move, so the empty list speaks for the release
    // alone: let go off the button, it sends no command and clears the help line.
    hostTestCalls(true);
    SendMessageA(hostToolBarWnd, WM_LBUTTONUP, 0, MAKELPARAM(r.left + 2, 33));
    EXPECT_TRUE(hostTestCalls(false).empty());
    EXPECT_STREQ(sbStatusText, "");
    ASSERT_TRUE(tbLoadCommonControls());
    HWND tip = tbCreateTooltips(hostToolBarWnd);
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 26);
    char text[81] = "";
    TOOLINFOA ti = {};
    ti.cbSize = sizeof ti;
    ti.hwnd = hostToolBarWnd;
    ti.uId = 7;
    ti.lpszText = text;
    SendMessageA(tip, TTM_GETTEXTA, sizeof text, LPARAM(&ti));
    EXPECT_STREQ(text, "Correlation of Y's");
    tbFreeCommonControls();
}

namespace {
// Keeps the clipboard open and emptied for a whole test, so the callback and the direct clipboard
// calls work on the same contents and no other program can change them in between.
struct Clipboard : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
    }
    void TearDown() override { CloseClipboard(); }
};
// Type codes of four ASCII characters, the first in the high byte: 0x54455854 is TEXT.
const OSType kText = 0x54455854, kPict = 0x50494354, kExpr = 0x45787072;
}  // namespace

TEST_F(Clipboard, TextGoesOutWithItsNulAndComesBackWithout) {
    std::string text(40000, 'x');
    // A varied letter at every 97th place makes lost or shifted blocks visible: index 97 gets 97 %
    // 26 = 19, the letter t.
    for (size_t i = 0; i < text.size(); i += 97) text[i] = char('a' + i % 26);
    int32_t n = int32_t(text.size());
    // A first argument of 1 puts data on the clipboard and 0 fetches it. The last argument points
    // to the length, read on the way out and filled on the way in.
    ASSERT_EQ(clipScrapCallback(1, 0, 0, 0, kText, intptr_t(text.data()), intptr_t(&n)), 1);
    HANDLE g = GetClipboardData(CF_TEXT);
    ASSERT_NE(g, nullptr);
    const char *p = static_cast<const char *>(GlobalLock(g));
    // The system may round a block up, so its size is only a lower bound: 40000 characters and the
    // NUL.
    EXPECT_GE(GlobalSize(g), 40001u);
    EXPECT_EQ(std::string(p), text);
    GlobalUnlock(g);
    Handle h = NewHandle(0);
    int32_t size = 0;
    EXPECT_EQ(clipScrapCallback(0, CF_TEXT, 0, intptr_t(h), kText, 0, intptr_t(&size)), 1);
    EXPECT_EQ(size, 40000);
    ASSERT_EQ(GetHandleSize(h), 40000);
    EXPECT_EQ(std::string(*h, 40000), text);
    // The clipboard holds text but a picture is asked for: the call fails, and size receives -102
    // instead of a length.
    EXPECT_EQ(clipScrapCallback(0, CF_TEXT, 0, intptr_t(h), kPict, 0, intptr_t(&size)), 0);
    EXPECT_EQ(size, -102);
    DisposeHandle(h);
}

// Text goes out as Unicode too, which holds every character of the
// program's: pi and less-or-equal, which Windows-1252 lacks, stay
// themselves there. Unicode text comes in with each character one, and
// one the program lacks (a CJK letter, an emoji's surrogate pair) as "?".
TEST_F(Clipboard, UnicodeTextKeepsTheProgramsLetters) {
    // The literal is split before the e because e is a hex digit, and \xA7e would be read as one
    // escape.
    const std::string text = "Gr\x9A\xA7" "e \xB9\xB2 1";  // Mac Roman "Größe π≤ 1"
    int32_t n = int32_t(text.size());
    ASSERT_EQ(clipScrapCallback(1, 0, 0, 0, kText, intptr_t(text.data()), intptr_t(&n)), 1);
    HANDLE w = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(w, nullptr);
    const wchar_t *p = static_cast<const wchar_t *>(GlobalLock(w));
    EXPECT_EQ(std::wstring(p), std::wstring(L"Gr\u00F6\u00DFe \u03C0\u2264 1"));
    GlobalUnlock(w);
    HANDLE a = GetClipboardData(CF_TEXT);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(static_cast<const char *>(GlobalLock(a)), "Gr\xF6\xDF" "e ?? 1");  // Windows-1252
    GlobalUnlock(a);

    // The emoji takes two UTF-16 units here but must yield one question mark, so with the CJK
    // letter there are two in want. The line end passes unchanged.
    const wchar_t in[] = L"Gr\u00F6\u00DFe \u03C0 \u65E5\U0001F600\r\n";
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, sizeof in);
    std::memcpy(GlobalLock(g), in, sizeof in);
    GlobalUnlock(g);
    EmptyClipboard();
    // On success the system owns the block, so the test does not free it.
    SetClipboardData(CF_UNICODETEXT, g);
    Handle h = NewHandle(0);
    int32_t size = 0;
    ASSERT_EQ(clipScrapCallback(0, CF_UNICODETEXT, 0, intptr_t(h), kText, 0, intptr_t(&size)), 1);
    const std::string want = "Gr\x9A\xA7" "e \xB9 ??\r\n";
    ASSERT_EQ(size, int32_t(want.size()));
    EXPECT_EQ(std::string(*h, size_t(size)), want);
    DisposeHandle(h);
}

TEST_F(Clipboard, PrivateFormatsRoundTripAndForeignTextPastes) {
    // The zeros at the front and in the middle would cut the data short if it were copied as a
    // string; all 8 bytes must return.
    const char expr[] = {0, 9, 'x', '\xA9', 0, 0, 1, 2};
    int32_t n = sizeof expr;
    ASSERT_EQ(clipScrapCallback(1, 0, 0, 0, kExpr, intptr_t(expr), intptr_t(&n)), 1);
    // Registering a name again returns the same format number, so this finds the one the callback
    // used.
    UINT format = RegisterClipboardFormatA("Mac-Expr");
    OSType code = 0;
    EXPECT_TRUE(clipMacFormatCode(format, &code));
    EXPECT_EQ(code, kExpr);
    Handle h = NewHandle(0);
    int32_t size = 0;
    EXPECT_EQ(clipScrapCallback(0, format, 0, 0, kExpr, 0, intptr_t(&size)), 0);  // measuring is refused
    ASSERT_EQ(clipScrapCallback(0, format, 0, intptr_t(h), kExpr, 0, intptr_t(&size)), 1);
    ASSERT_EQ(size, n);
    EXPECT_EQ(std::memcmp(*h, expr, sizeof expr), 0);
    // Text another program left without its NUL is read to the block's end.
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, 5);
    std::memcpy(GlobalLock(g), "hello", 5);
    GlobalUnlock(g);
    EmptyClipboard();
    SetClipboardData(CF_TEXT, g);
    ASSERT_EQ(clipScrapCallback(0, CF_TEXT, 0, intptr_t(h), kText, 0, intptr_t(&size)), 1);
    // What the system kept of it (Wine ends the block with a NUL).
    HANDLE kept = GetClipboardData(CF_TEXT);
    const char *p = static_cast<const char *>(GlobalLock(kept));
    // Bounded by the block's size, as the kept text need not end with a NUL.
    std::string want(p, strnlen(p, GlobalSize(kept)));
    GlobalUnlock(kept);
    // Only four letters are certain, since the fifth may have given way to the closing NUL.
    EXPECT_EQ(want.substr(0, 4), "hell");
    EXPECT_EQ(std::string(*h, size_t(size)), want);
    DisposeHandle(h);
}

TEST_F(Clipboard, BitmapComesInAsAPictureOfTheWorkedSize) {
    HDC screen = GetDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(screen, 10, 3);
    SetClipboardData(CF_BITMAP, bm);
    Handle h = NewHandle(0);
    int32_t size = 0;
    ASSERT_EQ(clipScrapCallback(0, CF_BITMAP, intptr_t(screen), intptr_t(h), kPict, 0, intptr_t(&size)), 1);
    // The size is 10 bytes of leading words, a 40-byte BITMAPINFOHEADER and the pixels: a row of
    // 10 at 24 bits takes 30 bytes, padded to 32, and three rows make 96; 10 + 40 + 96 = 146.
    EXPECT_EQ(size, 146);
    ASSERT_EQ(GetHandleSize(h), 146);
    int16_t head[5];
    std::memcpy(head, *h, sizeof head);
    EXPECT_EQ(head[0], 146);
    EXPECT_EQ(head[3], 3);
    EXPECT_EQ(head[4], 10);
    BITMAPINFOHEADER bi;
    std::memcpy(&bi, *h + 10, sizeof bi);
    EXPECT_EQ(bi.biBitCount, 24);
    EXPECT_EQ(bi.biSizeImage, 96u);
    EXPECT_EQ(bi.biXPelsPerMeter, 2800);
    DisposeHandle(h);
    ReleaseDC(nullptr, screen);
}

TEST(OptionalLibraries, NeverFromTheCurrentFolder) {
    // A library of a system name copied into the current folder is not the
    // one bound: the system's is.
    char sys[MAX_PATH], cwd[MAX_PATH], tmp[MAX_PATH];
    GetSystemDirectoryA(sys, MAX_PATH);
    GetCurrentDirectoryA(MAX_PATH, cwd);
    GetTempPathA(MAX_PATH, tmp);
    ASSERT_TRUE(SetCurrentDirectoryA(tmp));
    std::string planted = std::string(tmp) + "CLINKA32.DLL";
    // A real library under the optional one's name would load if the current folder were searched,
    // so the null results below mean that it was not.
    ASSERT_TRUE(CopyFileA((std::string(sys) + "\\version.dll").c_str(), planted.c_str(), FALSE));
    EXPECT_EQ(hostLoadOptionalLibrary("CLINKA32.DLL", false), nullptr);
    EXPECT_EQ(hostClaLoad(), 0);  // absent: no message, no link
    EXPECT_FALSE(hostClaLibBound());
    EXPECT_EQ(hostClaLibInitialize(), 0);
    EXPECT_EQ(hostLoadOptionalLibrary("..\\CLINKA32.DLL", false), nullptr);
    HMODULE comctl = hostLoadOptionalLibrary("COMCTL32.DLL", true);
    EXPECT_NE(comctl, nullptr);
    if (comctl) FreeLibrary(comctl);
    DeleteFileA(planted.c_str());
    SetCurrentDirectoryA(cwd);
}

bool hostTestSaveScreen(const RECT &r, const std::string &path);

// Runs the window's messages for ms milliseconds.
static void pumpFor(DWORD ms) {
    DWORD end = GetTickCount() + ms;
    while (GetTickCount() < end) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        Sleep(5);
    }
}

// The About box and the splash screen show, jump, draw the balloon and are
// photographed into QOB_SHOT_DIR (set by the end-to-end run).
TEST(AboutBox, ShowsAnimatesAndCloses) {
    const char *dir = std::getenv("QOB_SHOT_DIR");
    WNDCLASSA wc = {};
    wc.lpfnWndProc = hostSplashWndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = "QOBsplashClass";
    RegisterClassA(&wc);
    HINSTANCE savedInstance = hostInstance;
    hostInstance = wc.hInstance;
    for (int16_t mode : {int16_t(0), int16_t(1)}) {
        if (!hostShowAboutWindow(mode)) {
            hostInstance = savedInstance;
            GTEST_SKIP() << "no display: the window tests run in the end-to-end checks";
        }
        HWND w = hostAboutWindow();
        ASSERT_NE(w, nullptr);
        RECT r;
        GetClientRect(w, &r);
        EXPECT_EQ(r.right - r.left, 400);
        EXPECT_EQ(r.bottom - r.top, hostHasFdivFlaw() ? 420 : 340);
        EXPECT_EQ(hostSplashShowing(), mode == 1);
        // The hold keeps the splash from closing itself before it is checked and photographed; it
        // is released below so that the closing can be tested.
        if (mode == 1) hostSetSplashHold(1);
        pumpFor(1800);  // the jump and the balloon
        ASSERT_EQ(hostAboutWindow(), w) << "closed too early";
        if (dir) {
            GetWindowRect(w, &r);
            std::string path = std::string(dir) + (mode ? "\\splash_screen.bmp" : "\\about_box.bmp");
            EXPECT_TRUE(hostTestSaveScreen(r, path));
        }
        if (mode == 0) {
            SendMessageA(w, WM_COMMAND, 669, 0);
        } else {
            hostSetSplashHold(0);
            pumpFor(3000);  // closes itself 2.5 s after the balloon
        }
        pumpFor(100);
        EXPECT_EQ(hostAboutWindow(), nullptr) << "mode " << mode;
    }
    hostInstance = savedInstance;
}
