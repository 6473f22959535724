// The frame window procedure: lays out the toolbar, status bar and MDI
// client, runs the accelerator commands, takes files handed over by a second
// start or dropped on the frame, and passes the rest to the kit.
#include <cstring>
#include <string>
#include <vector>

#include "host/hostglobals.h"
#include "display/services.h"
#include "foundation/alerts.h"
#include "foundation/services.h"
#include "foundation/tbutil.h"
#include "io/services.h"
#include "kit/asi_win.h"
#include "shell/appmain.h"
#include "shell/appstate.h"
#include "shell/menus.h"
#include "shell/services.h"
#include "shell/winobj.h"
#include "table/services.h"
#include "table/smdata.h"
#include "resources/win/resource_ids.h"

// Sorts the frame's messages in one switch, ASIWPROC, which passes those without a case to
// DefFrameProcA. Command codes pass through a fixed order of range tests and two tables before the
// named commands are tried. The layout, closing and shutdown code share hostFrameWnd and
// hostMdiClient, which are cleared when the frame is destroyed. Capture threads share only a
// locked list of memory blocks with the window's thread: a block must be on that list before its
// message is accepted.
void hostKitSetGrayRgn(int16_t width, int16_t height);
void hostKitDrawMenuBar(void);
int16_t hostKitWindowKind(WindowPtr w);

static LRESULT hostFrameDefault(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    return DefFrameProcA(w, hostMdiClient, msg, wp, lp);
}

// Shares out the client height from the top: toolbar, MDI client, status bar. With a client area
// 480 high, a toolbar of 30 and a status bar of 20, the MDI client gets 430 and the status bar
// starts at 460 - 30 + 20 - 20 + 30 = 460. A bar counts only when its flag is set and its window
// exists.
static void hostFrameLayout(LPARAM lp) {
    RECT cr;
    GetClientRect(hostFrameWnd, &cr);
    int width = cr.right, top = 0, h = cr.bottom;
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    bool tool = hostTestSysFlags(hostFlagToolBar) && hostToolBarWnd;
    bool status = hostTestSysFlags(hostFlagStatusBar) && hostStatusBarWnd;
    if (tool) {
        SetWindowPos(hostToolBarWnd, nullptr, 0, 0, width, hostToolBarHeight, flags);
        top = hostToolBarHeight;
        h = cr.bottom - hostToolBarHeight;
    }
    if (status) h -= sbBarHeight;
    // SWP_NOMOVE makes the two zeros meaningless: only the size changes here, and the client keeps
    // the position it already has.
    if (hostMdiClient) SetWindowPos(hostMdiClient, nullptr, 0, 0, width, h, flags | SWP_NOMOVE);
    if (status) SetWindowPos(hostStatusBarWnd, nullptr, 0, top + h, width, sbBarHeight, flags);
    // A minimized frame has no bars to repaint, and leaving here also keeps the icon's size from
    // reaching hostKitSetGrayRgn. The size passed there is the one WM_SIZE carries in lp.
    if (IsIconic(hostFrameWnd)) return;
    if (tool) InvalidateRect(hostToolBarWnd, nullptr, TRUE);
    if (status) InvalidateRect(hostStatusBarWnd, nullptr, TRUE);
    hostKitSetGrayRgn(int16_t(LOWORD(lp)), int16_t(HIWORD(lp)));
}

static LRESULT hostFrameActivate(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT r = ASI_EventActivate(w, msg, wp, lp);
    WindowPtr f = winFrontDocument();
    if (!f || !(LOWORD(wp) & 1)) return r;
    if (jrnIsJournalWindow(f)) {
        ASI_ForceDeactActPair(nullptr, f);
    } else if (hostKitWindowKind(f) == 2) {
        ASI_ForceDeactActPair(winNextVisible(f), f);
    } else if (!prtIsPrinting()) {
        ASI_ForceDeactActPair(nullptr, f);
        appActivateEvent(f, 1);
    }
    return r;
}

// Asks the MDI children one after another and stops at the first that answers 0, so those behind
// it are not asked. Without an MDI client nothing can object, and the answer is 1.
Boolean hostQueryCloseChildren(void) {
    if (!hostMdiClient) return 1;
    for (HWND c = GetWindow(hostMdiClient, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        // A child of the MDI client that has an owner is the title window of a minimized document,
        // not a document, so it is not asked.
        if (!GetWindow(c, GW_OWNER) && !SendMessageA(c, WM_QUERYENDSESSION, 0, 0)) return 0;
    }
    return 1;
}

static LRESULT hostQueryEndSession(void) {
    if (MessageBoxA(nullptr, "Any unsaved data will be lost.\nProceed?", "QOB SHUTDOWN", MB_YESNO | MB_ICONHAND) !=
        IDYES)
        return 0;
    // The children are asked between the two ASI_EndSession calls. The second call must run
    // whatever they answer, since a refusal leaves the program running.
    ASI_EndSession(1);
    LRESULT r = hostQueryCloseChildren();
    ASI_EndSession(0);
    hostKitDrawMenuBar();
    return r;
}

static Boolean hostInChildSysMenuBox(HWND frame, LPARAM lp) {
    static int menuHeight = GetSystemMetrics(SM_CYMENU);
    // The message packs screen coordinates into two 16-bit halves. The casts to short keep the
    // sign, which matters on a monitor left of or above the primary one, where they are negative.
    POINT pt = {short(LOWORD(lp)), short(HIWORD(lp))};
    ScreenToClient(frame, &pt);
    (void)pt.y;
    // Only x is tested, because the caller has already made sure that the hit was on the menu bar.
    // With a menu height of 20, x from 1 to 19 counts as the box.
    return pt.x >= 1 && pt.x < menuHeight;
}

// A maximized MDI child shows its system menu box in the frame's menu bar, so a double-click there
// reaches the frame and not the child. True means the close was handled; on false the caller falls
// back to the default procedure.
static bool hostCloseMaxChildFromMenuBar(HWND w, WPARAM wp, LPARAM lp) {
    if (wp != HTMENU || w != hostFrameWnd || !hostMdiClient) return false;
    HWND child = reinterpret_cast<HWND>(SendMessageA(hostMdiClient, WM_MDIGETACTIVE, 0, 0));
    if (!child || !(GetWindowLongA(child, GWL_STYLE) & WS_MAXIMIZE)) return false;
    return hostInChildSysMenuBox(w, lp) && ASI_SysCommand(0, child, SC_CLOSE) != 0;
}

static void hostStatusFailure(const char *text) {
    std::strncpy(sbStatusText, text, sizeof sbStatusText - 1);
    sbRefresh();
    MessageBeep(0xFFFFFFFF);
}

// A Help command that cannot start the help engine. Without a help file
// beside the program, a box says so: the status bar alone is easily missed.
static void hostHelpFailure(const char *text) {
    hostStatusFailure(text);
    // An empty path is treated like a missing file, and a directory under that name does not count
    // as a help file either.
    DWORD a = hostHelpPath[0] ? GetFileAttributesA(hostHelpPath) : INVALID_FILE_ATTRIBUTES;
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY))
        hostInfoBox("Help is not available: no help file was installed beside the program.");
}

struct HostKeyCommand {
    int16_t command;
    int16_t modifier;  // 1 shift, 2 command, 3 option
    int16_t key;
};
static const HostKeyCommand hostKeyCommands[] = {
    {105, 3, 31}, {106, 3, 8},  {107, 3, 30}, {108, 3, 29}, {109, 3, 28},
    {110, 1, 28}, {125, 1, 30}, {126, 1, 29}, {127, 1, 31},
};

struct HostMenuCommand {
    int16_t command;
    int16_t menu, item;
    bool shifted, recorded;
};
static const HostMenuCommand hostMenuCommands[] = {
    {111, 32710, 8, true, false},  {112, 32710, 7, true, false},  {113, 58, 5, true, false},
    {120, 1634, 1, false, true},   {121, 1634, 3, false, true},   {122, 1634, 4, false, true},
    {123, 1634, 6, false, true},   {124, 1634, 10, false, true},  {160, 26777, 1, false, false},
    {161, 26777, 2, false, false}, {162, 26777, 4, false, false}, {163, 26777, 5, false, false},
    {164, 26777, 6, false, false}, {165, 26777, 7, false, false}, {166, 26777, 8, false, false},
};

// Turns an accelerator code into the key or menu choice it stands for. Code 110 sets modifier 1
// and posts key 28; code 111 sets modifiers 1 and 2 and runs item 8 of menu 32710; code 120 sets
// modifier 2 and records its item first. No code is in both tables, so their order does not
// matter. Modifiers must be set before the key or menu call.
static bool hostRunTableCommand(int cmd) {
    for (const HostKeyCommand &k : hostKeyCommands) {
        if (k.command == cmd) {
            appSetEventModifier(k.modifier);
            appPostKey(k.key);
            return true;
        }
    }
    for (const HostMenuCommand &m : hostMenuCommands) {
        if (m.command != cmd) continue;
        if (m.shifted) appSetEventModifier(1);
        if (m.shifted || m.recorded) appSetEventModifier(2);
        if (m.recorded) hostSetLastMenuCommand(1, m.menu, m.item);
        appMenuCommand(m.menu, m.item, -1, -1);
        return true;
    }
    return false;
}

static LRESULT hostFrameCommand(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    int cmd = LOWORD(wp);
    // System commands such as SC_CLOSE, 0xF060, lie in this range. The test has to come before the
    // next one, which would otherwise take them for menu choices, as they are also above 255.
    if ((cmd & 0xF000) == 0xF000) return hostFrameDefault(w, msg, wp, lp);
    if (cmd >= 256) {
        ASI_EventMenuSel(uint16_t(cmd));
        return 0;
    }
    if (hostRunTableCommand(cmd)) return 0;
    switch (cmd) {
        case hostCmdAbout:
            if (!hostShowAboutWindow(0)) hostStatusFailure("Unable to launch About QOB screen.");
            return 0;
        case hostCmdHelpContents:
            if (!hostWinHelp(w, HELP_CONTENTS, 0))
                hostHelpFailure("Unable to launch Windows Help Contents.");
            return 0;
        case hostCmdHelpSearch:
            if (!hostWinHelp(w, HELP_PARTIALKEY, reinterpret_cast<ULONG_PTR>("")))
                hostHelpFailure("Unable to launch Windows Help Search.");
            return 0;
        case hostCmdHelpOnHelp:
            if (!hostWinHelp(w, HELP_HELPONHELP, 0))
                hostHelpFailure("Unable to launch Windows Help on Help.");
            return 0;
        case hostCmdExit:
            hostSetExitRequested(1);
            PostQuitMessage(0);
            return 0;
        default: return hostFrameDefault(w, msg, wp, lp);
    }
}

// The file hand-off of a second start: only the program's own clipboard
// format is read, and the list must be a text that ends inside its block.
static void hostTakeFileList(WPARAM wp) {
    if (IsIconic(hostFrameWnd)) ShowWindow(hostFrameWnd, SW_RESTORE);
    else SetWindowPos(hostFrameWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // A zero wp asks only for the window to be brought forward; the clipboard is then left alone.
    if (wp == 0) return;
    WindowPtr f = winFrontDocument();
    if (hostIsSystemDialogUp() ||
        (f && hostKitWindowKind(f) == 2 && winKindOfWindow(f) != 3 && winKindOfWindow(f) != 7)) {
        MessageBeep(0xFFFFFFFF);
        return;
    }
    // Windows gives the same number to every process that registers the same name, which is how
    // both starts agree on the format.
    UINT format = RegisterClipboardFormatA("QOBFileList");
    if (!format) {
        hostErrorBox("ASIWPROC: RegisterClipboardFormat Failed");
        return;
    }
    if (!OpenClipboard(nullptr)) return;
    HANDLE data = GetClipboardData(format);
    if (!data) {
        hostErrorBox("ASIWPROC: GetClipboardData Failed");
        CloseClipboard();
        return;
    }
    SIZE_T size = GlobalSize(data);
    const char *p = static_cast<const char *>(GlobalLock(data));
    if (!p) {
        CloseClipboard();
        return;
    }
    std::vector<char> list;
    // The search for the terminator is bounded by the block's size, so strlen runs only once an
    // end is known to exist. A 16-byte block holding a 5-character text yields 6 bytes, terminator
    // included. The copy is needed because the clipboard owns the memory and is closed before the
    // files are opened.
    if (size > 0 && std::memchr(p, 0, size)) list.assign(p, p + std::strlen(p) + 1);
    GlobalUnlock(data);
    CloseClipboard();
    if (!list.empty()) hostOpenFileList(list.data());
}

// Blocks posted by the program's own capture threads; any other WM_USER+50
// is ignored.
static CRITICAL_SECTION *hostCommLock(void) {
    static CRITICAL_SECTION cs;
    // The static initializer runs once, at the first call, so the lock is ready whichever thread
    // comes first.
    static bool ready = (InitializeCriticalSection(&cs), true);
    (void)ready;
    return &cs;
}
static std::vector<HGLOBAL> hostCommBlocks;

// Call this before posting the message that carries the block. If the message were handled first,
// the block would not be on the list and would be ignored.
void hostCommBlockPosted(HGLOBAL block) {
    EnterCriticalSection(hostCommLock());
    hostCommBlocks.push_back(block);
    LeaveCriticalSection(hostCommLock());
}

// Removes one entry at most, so each posting lets one message through; a repeated message with the
// same handle finds nothing.
static bool hostCommTakeBlock(HGLOBAL block) {
    bool found = false;
    EnterCriticalSection(hostCommLock());
    for (size_t i = 0; i < hostCommBlocks.size(); i++) {
        if (hostCommBlocks[i] == block) {
            hostCommBlocks.erase(hostCommBlocks.begin() + long(i));
            found = true;
            break;
        }
    }
    LeaveCriticalSection(hostCommLock());
    return found;
}

// Takes back a posting whose message will not come. The memory itself is not freed here.
void hostCommBlockWithdrawn(HGLOBAL block) { hostCommTakeBlock(block); }

static void hostFrameDestroy(HWND w) {
    DragAcceptFiles(w, FALSE);
    // Another window using this procedure must not end the session, so only the real frame goes
    // further. The handles are cleared last, so the steps before can still use them.
    if (w != hostFrameWnd) return;
    if (hostTestSysFlags(hostFlagClock)) KillTimer(w, hostClockTimer);
    iniWriteMainWindow();
    WinHelpA(w, hostHelpPath, HELP_QUIT, 0);
    hostEndSession();
    hostFrameWnd = nullptr;
    hostMdiClient = nullptr;
}

LRESULT CALLBACK ASIWPROC(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CREATE: DragAcceptFiles(w, TRUE); return 0;
        case WM_DESTROY: hostFrameDestroy(w); return 0;
        case WM_SIZE:
            // The default procedure would stretch the MDI client over the whole client area, bars
            // included, so the frame does its own layout and does not call it.
            if (w != hostFrameWnd) return hostFrameDefault(w, msg, wp, lp);
            hostFrameLayout(lp);
            return 0;
        case WM_ACTIVATE:
        case WM_MOUSEACTIVATE: return hostFrameActivate(w, msg, wp, lp);
        case WM_CLOSE:
            if (!hostQueryCloseChildren()) return 0;
            if (w == hostFrameWnd) {
                // The default handling of WM_CLOSE would destroy the window at once. The frame
                // sends a menu selection instead and stays open for now.
                ASI_EventMenuSel(0xFFFF);
                return 0;
            }
            return hostFrameDefault(w, msg, wp, lp);
        case WM_QUERYENDSESSION: return hostQueryEndSession();
        case WM_SYSCOLORCHANGE:
            ASI_InitColors();
            if (!hostIsWin32s()) {
                if (hostFaceBrush) DeleteObject(hostFaceBrush);
                hostFaceBrush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
            }
            return 0;
        case WM_WININICHANGE:
            if (iniUseWin95Dialogs()) {
                void hostSetMetricsChanged(void);
                hostSetMetricsChanged();
                hostUpdateScrollBarWidth();
            }
            ASI_WinIniChange(lp);
            return 0;
        case WM_ACTIVATEAPP: ASI_ActivateApp(wp ? 1 : 0); return 0;
        case WM_SETCURSOR:
        case WM_NCHITTEST:
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONUP:
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP: return ASI_EventMouse(w, msg, wp, lp);
        case WM_DRAWITEM:
        case WM_MEASUREITEM: return ASI_MenuUserItem(w, msg, wp, lp);
        case WM_NCCALCSIZE:
        case WM_NCPAINT:
        case WM_NCACTIVATE: return ASI_NCMessage(w, msg, wp, lp);
        case WM_NCLBUTTONDBLCLK:
            if (hostCloseMaxChildFromMenuBar(w, wp, lp)) return 0;
            return hostFrameDefault(w, msg, wp, lp);
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
        case WM_DEADCHAR: ASI_EventKey(w, msg, wp, lp); return 0;
        case WM_INITDIALOG: return 0;
        case WM_COMMAND: return hostFrameCommand(w, msg, wp, lp);
        case WM_SYSCOMMAND: {
            // Windows uses the low four bits of a system command itself, so they are masked off
            // before comparing: 0xF063 becomes 0xF060, SC_CLOSE. The default procedure still gets
            // the unmasked value.
            WPARAM c = wp & ~WPARAM(0xF);
            if (c == SC_CLOSE) hostSetExitRequested(1);
            if (ASI_SysCommand(1, w, c)) return 0;
            return hostFrameDefault(w, msg, wp, lp);
        }
        case WM_TIMER:
            if (hostTestSysFlags(hostFlagClock)) sbClockTick();
            return 0;
        case WM_INITMENU: menuAdjust(); return 1;
        case WM_INITMENUPOPUP: ASI_InitMenuMsg(wp); return 1;
        case WM_MENUSELECT: sbMenuSelectHelp(wp, lp); return ASI_MenuSelect(w, msg, wp, lp);
        case WM_ENTERIDLE: ASI_EnterIdle(w, msg, wp, lp); return 0;
        case WM_DROPFILES: hostOpenDroppedFiles(w, reinterpret_cast<HDROP>(wp)); return 0;
        case WM_DRAWCLIPBOARD:
            // Each viewer has to pass this message on, or those further down the chain would miss
            // the change.
            if (hostNextViewer) SendMessageA(hostNextViewer, msg, wp, lp);
            ASI_DrawClipboard();
            return 0;
        case WM_CHANGECBCHAIN:
            // Keeps the viewer chain whole when the next viewer leaves it.
            if (reinterpret_cast<HWND>(wp) == hostNextViewer) hostNextViewer = reinterpret_cast<HWND>(lp);
            else if (hostNextViewer) SendMessageA(hostNextViewer, msg, wp, lp);
            return 0;
        case WM_QUERYNEWPALETTE: return ASI_QueryNewPalette(w);
        case WM_PALETTECHANGED: ASI_PaletteChanged(w, wp); return 0;
        case WM_USER + 1:
        case WM_USER + 2: return 0;
        case hostMsgFileList: hostTakeFileList(wp); return 0;
        case hostMsgCommData:
            // No block: the thread reports an error for the capture to show.
            if (lp == 0 || hostCommTakeBlock(reinterpret_cast<HGLOBAL>(lp)))
                commQueuePush(int16_t(wp), reinterpret_cast<HGLOBAL>(lp));
            return 0;
        default: return hostFrameDefault(w, msg, wp, lp);
    }
}

void hostOpenDroppedFiles(HWND, HDROP drop) {
    UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    if (count > 0) ASI_TopMainWnd();
    for (UINT i = 0; i < count; i++) {
        UINT n = DragQueryFileW(drop, i, nullptr, 0);
        std::wstring path(size_t(n) + 1, L'\0');
        // The length excludes the terminator: a path of 8 characters needs a buffer of 9 and is
        // cut back to 8 afterwards. A name that is empty or comes back with another length is
        // skipped, and the rest are still opened.
        if (!n || DragQueryFileW(drop, i, &path[0], n + 1) != n) continue;
        path.resize(n);
        hostOpenDroppedPath(path.c_str());
    }
    // Frees the drop's memory, so it must wait until the last path has been read.
    DragFinish(drop);
}
