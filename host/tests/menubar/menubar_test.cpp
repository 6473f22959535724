// The menu bar the program really shows. The whole program starts as
// WinMain starts it (no file named, so no table opens); once its event loop
// runs, the frame's Windows menu is prepared as for a click on the bar
// (WM_INITMENU, then WM_INITMENUPOPUP for the menu opened) and read back
// item by item; then Windows' own menu loop opens the Window menu and it
// is read while shown. Before each, the Toolbox menus are put in states
// the rules undo, so only the adjustment can bring the expected states
// back. The expected states follow the menu rules for no table, no
// window and no target object; the item layout follows the MENU resources.
//
// Real windows need a display: ctest gives this program a virtual one, and
// without any the test skips.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/hostglobals.h"
#include "host/logic/iniprefs.h"
#include "shell/appmain.h"
#include "shell/appstate.h"
#include "shell/menus.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show);

namespace {
// One top-level menu: its title and one letter per item, item 1 first:
// 'e' enabled, 'd' disabled, '-' a separator; null when not checked.
struct BarMenu {
    const char *title;
    const char *items;
};

// No table: Tables 1 to 14 disabled, 15 enabled; Rows, Cols, Analyze,
// Graph and Tools wholly disabled. File 5 to 8 and 12 disabled, the rest
// as the resource has them. Edit wholly disabled. Window 1 to 3 enabled
// (no front window), 5 to 7 and 9 to 14 disabled. Help is the host's.
const BarMenu kBar[] = {
    {"&File", "eee-dddd-eed-e-e"},  {"&Edit", "d-dddddd-d-d"},
    {"&Tables", "d-ddddddd-ddd-e"}, {"&Rows", "ddddd-dddd-dd-dd-d"},
    {"&Cols", "dd-dd-ddddd-d-d"},   {"&Analyze", "ddddddd"},
    {"&Graph", "ddddddd"},          {"T&ools", "ddddddddd"},
    {"&Window", "eee-ddd-dddddd"},  {"&Help", nullptr},
};
const int kBarCount = int(sizeof kBar / sizeof kBar[0]);

// Texts the rules set: Edit's Undo from its string list (with its key),
// Window item 14 from File item 5 (no target), the slash of Rows item 1,
// and the host's Exit standing in for File's last item.
struct ItemText {
    int menu, item;
    const char *text;
};
const ItemText kTexts[] = {
    {1, 1, "Undo\tCtrl+Z"},
    {8, 14, "Close"},
    {3, 1, "Exclude/Include\tCtrl+E"},
    {0, 16, "E&xit\tCtrl+Q"},
};

struct Run {
    UINT_PTR timer = 0;
    int ticks = 0;
    bool idleInstalled = false;
    bool checked = false;
    int openTick = -1;        // when Windows was asked to open the Window menu
    std::string shownWindow;  // its letters while Windows showed it
};
Run gRun;

std::string itemText(HMENU m, int pos) {
    char buf[256] = "";
    GetMenuStringA(m, UINT(pos), buf, sizeof buf, MF_BYPOSITION);
    return buf;
}

char itemLetter(HMENU m, int pos) {
    UINT s = GetMenuState(m, UINT(pos), MF_BYPOSITION);
    if (s == UINT(-1)) return '?';
    if (s & MF_SEPARATOR) return '-';
    return (s & (MF_GRAYED | MF_DISABLED)) ? 'd' : 'e';
}

// The letters of a popup's first `count` items.
std::string itemLetters(HMENU m, int count) {
    std::string got;
    for (int pos = 0; pos < count; pos++) got += itemLetter(m, pos);
    return got;
}

// Windows opening top-level menu `index`: the bar first, then its popup.
HMENU openPopup(HMENU bar, int index) {
    SendMessageA(hostFrameWnd, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
    HMENU popup = GetSubMenu(bar, index);
    if (popup) SendMessageA(hostFrameWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), MAKELPARAM(index, FALSE));
    return popup;
}

// Toolbox states that no rule for this state keeps, so that only a real
// adjustment before the menu opens brings the expected ones back.
void scrambleMenus(void) {
    menuSetItemsAt(menuRows, 0, nullptr);
    menuSetItemsAt(menuEdit, 0, nullptr);
    menuSetItemsAt(menuSearch, 0, nullptr);
    menuDisableItemAt(menuTables, 15);
    menuEnableItemAt(menuTables, 1);
    menuEnableItemAt(menuFile, 5);
    menuDisableItemAt(menuWindow, 1);
    menuEnableItemAt(menuWindow, 13);
}

void checkBar(void) {
    HMENU bar = GetMenu(hostFrameWnd);
    ASSERT_TRUE(bar);
    ASSERT_EQ(GetMenuItemCount(bar), kBarCount);
    scrambleMenus();
    for (int i = 0; i < kBarCount; i++) {
        const BarMenu &want = kBar[i];
        EXPECT_EQ(itemText(bar, i), want.title) << "top-level item " << i;
        EXPECT_EQ(GetMenuState(bar, UINT(i), MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED), 0u) << want.title;
        HMENU popup = openPopup(bar, i);
        ASSERT_TRUE(popup) << want.title;
        if (!want.items) continue;
        int count = int(std::strlen(want.items));
        // File may go on with the recent files of the settings file.
        if (i == 0) EXPECT_GE(GetMenuItemCount(popup), count) << want.title;
        else EXPECT_EQ(GetMenuItemCount(popup), count) << want.title;
        EXPECT_EQ(itemLetters(popup, count), want.items) << want.title;
    }
    for (const ItemText &t : kTexts) {
        HMENU popup = openPopup(bar, t.menu);
        EXPECT_EQ(itemText(popup, t.item - 1), t.text) << kBar[t.menu].title << " item " << t.item;
    }
}

// Edit's Search item opens the search submenu, wholly disabled too; Tools
// shows the pointer tool checked.
void checkSubmenuAndMarks(void) {
    HMENU bar = GetMenu(hostFrameWnd);
    HMENU edit = openPopup(bar, 1);
    HMENU search = GetSubMenu(edit, 11);
    ASSERT_TRUE(search);
    SendMessageA(hostFrameWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(search), MAKELPARAM(11, FALSE));
    EXPECT_EQ(GetMenuItemCount(search), 5);
    EXPECT_EQ(itemLetters(search, 5), "ddddd");
    HMENU tools = openPopup(bar, 7);
    EXPECT_TRUE(GetMenuState(tools, 0, MF_BYPOSITION) & MF_CHECKED);
    for (int pos = 1; pos < 9; pos++) EXPECT_FALSE(GetMenuState(tools, UINT(pos), MF_BYPOSITION) & MF_CHECKED) << pos;
}

// Runs once from the program's own loop turn; then Windows itself opens
// the Window menu, as Alt+W would.
int32_t checkFromLoop(intptr_t, intptr_t) {
    if (gRun.checked) return 0;
    gRun.checked = true;
    checkBar();
    checkSubmenuAndMarks();
    scrambleMenus();
    gRun.openTick = gRun.ticks;
    PostMessageA(hostFrameWnd, WM_SYSCOMMAND, SC_KEYMENU, 'w');
    return 0;
}

bool inMenuMode(void) {
    GUITHREADINFO g = {};
    g.cbSize = sizeof g;
    return GetGUIThreadInfo(GetCurrentThreadId(), &g) && (g.flags & GUI_INMENUMODE);
}

// While the menu is up: read what it shows, close it, end the loop.
void readOpenMenu(void) {
    if (gRun.openTick < 0 || !gRun.shownWindow.empty()) return;
    if (inMenuMode()) {
        HMENU window = GetSubMenu(GetMenu(hostFrameWnd), 8);
        gRun.shownWindow = itemLetters(window, GetMenuItemCount(window));
        EndMenu();
        appSetLoopOption(0, 1);
    } else if (gRun.ticks - gRun.openTick > 100) {
        gRun.shownWindow = "(never opened)";
        appSetLoopOption(0, 1);
    }
}

// The idle handler can go in only once start-up has built the menus (it
// clears the idle list first); a program that never gets there is ended.
VOID CALLBACK onTick(HWND, UINT, UINT_PTR, DWORD) {
    gRun.ticks++;
    readOpenMenu();
    if (!gRun.idleInstalled && hostFrameWnd && menuHandleAt(menuWindow)) {
        HMENU bar = GetMenu(hostFrameWnd);
        if (bar && GetMenuItemCount(bar) == kBarCount)
            gRun.idleInstalled = appAddIdleHandler(0, 0, checkFromLoop) != nullptr;
    }
    if (gRun.ticks > 300 && !gRun.checked) {
        ADD_FAILURE() << "the program's event loop never ran with its menu bar";
        gRun.checked = true;
        appSetLoopOption(0, 1);
    }
}

// Whether Windows windows can be made here: a frame with an MDI client.
bool haveDisplay(void) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "MenuBarProbe";
    if (!RegisterClassA(&wc)) return false;
    HWND top = CreateWindowExA(0, "MenuBarProbe", "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                               wc.hInstance, nullptr);
    CLIENTCREATESTRUCT ccs = {nullptr, 0};
    HWND client =
        top ? CreateWindowExA(0, "mdiclient", nullptr, WS_CHILD, 0, 0, 100, 50, top, nullptr, wc.hInstance, &ccs)
            : nullptr;
    if (top) DestroyWindow(top);
    UnregisterClassA("MenuBarProbe", wc.hInstance);
    return client != nullptr;
}

// The program takes its command line for files to open: gtest's own
// options must not reach it as documents.
template <typename C>
void dropArgumentsOf(C *c) {
    if (*c == '"') {
        c++;
        while (*c && *c != '"') c++;
        if (*c) c++;
    } else {
        while (*c && *c != ' ' && *c != '\t') c++;
    }
    *c = 0;
}
void dropArguments(void) {
    dropArgumentsOf(GetCommandLineA());
    dropArgumentsOf(GetCommandLineW());
}

TEST(MenuBar, ShowsTheAdjustedMenusWithNoTableOpen) {
    if (!haveDisplay()) GTEST_SKIP() << "no display: Windows windows cannot be made here";
    ASSERT_FALSE(FindWindowA("QOBMainWndClass", nullptr)) << "another copy of the program runs in this Wine session";
    dropArguments();
    // No untitled table at start-up (preference bit 0x400), for this run only.
    int16_t pref2 = iniRulesReadInt(&hostWinProfile, "Pref2", 12);
    iniRulesWriteInt(&hostWinProfile, "Pref2", pref2 | 0x400);
    gRun.timer = SetTimer(nullptr, 0, 50, onTick);
    ASSERT_TRUE(gRun.timer);
    wWinMain(GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOWNOACTIVATE);
    KillTimer(nullptr, gRun.timer);
    iniRulesWriteInt(&hostWinProfile, "Pref2", pref2);
    EXPECT_TRUE(gRun.idleInstalled) << "start-up never built the menu bar";
    EXPECT_TRUE(gRun.checked);
    EXPECT_EQ(gRun.shownWindow, kBar[8].items) << "the Window menu as Windows showed it";
}
}  // namespace
