// Event entry points called by the host's window procedures, and the
// backend's turn. Each entry point gives Windows the answer it expects
// (mostly the default processing of the window) and is the one place where
// a message becomes a Toolbox event: mouse buttons in a program window's
// client area become mouse-down and mouse-up events at the screen point
// (global coordinates are screen coordinates), typed characters and the
// special keys become key-down and auto-key events, Ctrl is the command
// key and Alt the option key, the application's activation becomes the
// suspend and resume events, and a chosen Windows menu item becomes a
// mouse-down in the menu bar whose MenuSelect gives that item.
#include "session.h"

#include "kit/event.h"
#include "kit/menu.h"
#include "kit/qdbuffer.h"
#include "kit/window.h"

#include "../backend.h"

bool win32IsMdiChild(HWND w) {
    const HostKitSession &s = win32Session.rec;
    return win32Session.open && s.mdiClient && w != s.mdiClient && GetParent(w) == s.mdiClient;
}

LRESULT win32DefProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    const HostKitSession &s = win32Session.rec;
    if (win32Session.open && w == s.frame && (s.options & kitOptionMdiFrame))
        return DefFrameProcA(w, s.mdiClient, msg, wp, lp);
    if (win32IsMdiChild(w)) return DefMDIChildProcA(w, msg, wp, lp);
    return DefWindowProcA(w, msg, wp, lp);
}

static bool win32IsFrame(HWND w) { return win32Session.open && w == win32Session.rec.frame; }

uint16_t win32Modifiers(void) {
    uint16_t m = 0;
    if (GetKeyState(VK_SHIFT) < 0) m |= shiftKey;
    if (GetKeyState(VK_CONTROL) < 0) m |= cmdKey;
    if (GetKeyState(VK_MENU) < 0) m |= optionKey;
    if (GetKeyState(VK_CAPITAL) & 1) m |= alphaLock;
    return m;
}

static void win32Queue(uint16_t what, uintptr_t message, Point where, uint16_t modifiers) {
    EventRecord e = {};
    e.what = what;
    e.message = message;
    e.where = where;
    e.when = kitTicks();
    e.modifiers = modifiers;
    kitQueueEvent(&e);
}

// ---- mouse ---------------------------------------------------------------

static Point win32ScreenPoint(HWND w, LPARAM lp) {
    POINT p = {short(LOWORD(lp)), short(HIWORD(lp))};
    ClientToScreen(w, &p);
    return Point{int16_t(p.y), int16_t(p.x)};
}

// Only the left button is the Toolbox's; the right button is left to the
// host's context menus.
static LRESULT win32ClientMouse(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    Point pt = win32ScreenPoint(w, lp);
    uint16_t mods = win32Modifiers();
    kitSetModifiers(mods);
    switch (msg) {
        case WM_LBUTTONDOWN:
            SetCapture(w);
            kitSetMouseState(pt, true);
            win32Queue(mouseDown, 0, pt, mods);
            break;
        case WM_LBUTTONUP:
            if (GetCapture() == w) ReleaseCapture();
            kitSetMouseState(pt, false);
            win32Queue(mouseUp, 0, pt, uint16_t(mods | btnState));
            break;
        case WM_MOUSEMOVE: kitSetMouseState(pt, (wp & MK_LBUTTON) != 0); break;
        default: return win32DefProc(w, msg, wp, lp);
    }
    return 0;
}

LRESULT ASI_EventMouse(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (!ASI_GetwPtr(w)) return win32DefProc(w, msg, wp, lp);
    switch (msg) {
        case WM_SETCURSOR:
            if (LOWORD(lp) == HTCLIENT && reinterpret_cast<HWND>(wp) == w && win32SetClientCursor()) return TRUE;
            return win32DefProc(w, msg, wp, lp);
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_MOUSEMOVE: return win32ClientMouse(w, msg, wp, lp);
        default: return win32DefProc(w, msg, wp, lp);
    }
}

// ---- keys ----------------------------------------------------------------

// Characters of the keys that give none through WM_CHAR.
static unsigned char win32SpecialChar(WPARAM vk) {
    switch (vk) {
        case VK_LEFT: return kLeftArrowChar;
        case VK_RIGHT: return kRightArrowChar;
        case VK_UP: return kUpArrowChar;
        case VK_DOWN: return kDownArrowChar;
        case VK_HOME: return kHomeChar;
        case VK_END: return kEndChar;
        case VK_PRIOR: return kPageUpChar;
        case VK_NEXT: return kPageDownChar;
        case VK_DELETE: return kDeleteChar;
        default: return 0;
    }
}

static void win32QueueKey(unsigned char macChar, LPARAM lp, uint16_t mods) {
    Boolean shift;
    uint32_t message = kitKeyMessage(macChar, &shift);
    Point where;
    kitGetMouseGlobal(&where);
    bool repeat = (lp & 0x40000000) != 0;
    win32Queue(repeat ? autoKey : keyDown, message, where, mods);
    kitSetKeyDown(uint8_t(message >> 8), true);
}

// A Ctrl+key (without Alt) is a command key: its character is that of the
// key without Ctrl, in lower case as the Toolbox gives it.
static bool win32CommandChar(WPARAM vk, unsigned char *out) {
    UINT c = MapVirtualKeyA(UINT(vk), MAPVK_VK_TO_CHAR) & 0x7FFF;
    if (c < 0x20 || c > 0x7E) return false;
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    *out = (unsigned char)c;
    return true;
}

static void win32KeyDown(WPARAM vk, LPARAM lp) {
    uint16_t mods = win32Modifiers();
    kitSetModifiers(mods);
    if (unsigned char sc = win32SpecialChar(vk)) {
        win32QueueKey(sc, lp, mods);
        return;
    }
    unsigned char c;
    if ((mods & cmdKey) && !(mods & optionKey) && win32CommandChar(vk, &c)) win32QueueKey(c, lp, mods);
}

static void win32Char(WPARAM ch, LPARAM lp) {
    uint16_t mods = win32Modifiers();
    // Ctrl+keys came as command keys with their key-down.
    if ((mods & cmdKey) && !(mods & optionKey)) return;
    char ansi = char(ch), mac;
    ASI_AnsiToMacBuf(&ansi, &mac, 1);
    unsigned char c = (unsigned char)mac;
    if (c == kReturnChar && (lp & 0x01000000)) c = kEnterChar;  // the keypad's Enter
    win32QueueKey(c, lp, mods);
}

LRESULT ASI_EventKey(HWND, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_KEYDOWN: win32KeyDown(wp, lp); break;
        case WM_CHAR: win32Char(wp, lp); break;
        case WM_KEYUP: {
            kitSetModifiers(win32Modifiers());
            unsigned char c = win32SpecialChar(wp);
            if (!c && !win32CommandChar(wp, &c)) break;
            Boolean shift;
            kitSetKeyDown(uint8_t(kitKeyMessage(c, &shift) >> 8), false);
            break;
        }
        default: break;
    }
    return 0;
}

// ---- activation ----------------------------------------------------------

// Windows' activation of a program window selects it in the Toolbox list,
// which posts the activate and deactivate events. Palettes never take the
// activation from a document.
LRESULT ASI_EventActivate(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    WindowPtr t = ASI_GetwPtr(w);
    WindowPeek p = reinterpret_cast<WindowPeek>(t);
    if (msg == WM_MOUSEACTIVATE) {
        if (p && p->kitFloating) return MA_NOACTIVATE;
        return win32DefProc(w, msg, wp, lp);
    }
    if (win32IsFrame(w) && msg == WM_ACTIVATE) return win32DefProc(w, msg, wp, lp);
    if (!t || win32Session.syncing) return 0;
    bool activated =
        (msg == WM_MDIACTIVATE && reinterpret_cast<HWND>(lp) == w) || (msg == WM_ACTIVATE && LOWORD(wp) != WA_INACTIVE);
    if (activated && !p->kitFloating && FrontWindow() != t) {
        Win32Sync sync;
        SelectWindow(t);
    }
    return 0;
}

void ASI_ForceDeactActPair(WindowPtr deactivate, WindowPtr activate) {
    if (deactivate && deactivate != activate) kitPostActivate(deactivate, false);
    if (activate) kitPostActivate(activate, true);
}

void ASI_ActivateApp(int16_t active) {
    win32ScrapNotify(active ? 4 : 3);
    uintptr_t message = uintptr_t(suspendResumeMessage) << 24;
    if (active) {
        message |= resumeFlag;
        win32ScrapRefresh();
        message |= convertClipboardFlag;
    }
    Point where;
    kitGetMouseGlobal(&where);
    win32Queue(osEvt, message, where, win32Modifiers());
}

// ---- menus and commands --------------------------------------------------

// A Windows menu choice is delivered as the Toolbox delivers one: a
// mouse-down in the menu bar, whose MenuSelect returns the choice.
void win32QueueMenuChoice(int32_t choice) {
    if (!choice) return;
    // An item with a command key goes as that key, which MenuKey maps back
    // to the same item.
    MenuHandle m = GetMHandle(int16_t(choice >> 16));
    int16_t key = 0;
    if (m) GetItemCmd(m, int16_t(choice & 0xFFFF), &key);
    if (key > 0x20 && key < 0x7F && key != hMenuCmd) {
        Boolean shift;
        unsigned char c = (unsigned char)(key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key);
        Point where;
        kitGetMouseGlobal(&where);
        win32Queue(keyDown, kitKeyMessage(c, &shift), where, cmdKey);
        return;
    }
    win32SetMenuChoice(choice);
    Point bar = {qd.screenBits.bounds.top, int16_t(qd.screenBits.bounds.left + 1)};
    win32Queue(mouseDown, 0, bar, win32Modifiers());
}

// 0xFFFF is the quit selection: the File menu's Quit, or, before the
// program has a menu bar, the end of the message loop.
void ASI_EventMenuSel(uint16_t command) {
    if (command == 0xFFFF) {
        int32_t quit = win32QuitChoice();
        if (quit) win32QueueMenuChoice(quit);
        else PostQuitMessage(0);
        return;
    }
    win32QueueMenuChoice(win32MenuChoiceOf(command));
}

void ASI_InitMenuMsg(WPARAM menu) { win32FillMenuPopup(reinterpret_cast<HMENU>(menu)); }

// The go-away box of a window's Toolbox frame, where a close click lands.
static Point win32GoAwayPoint(WindowPeek p) {
    Rect c = (*p->contRgn)->rgnBBox;
    return Point{int16_t(c.top - kitTitleBarHeight / 2), int16_t(c.left + 12)};
}

// Closing a program window is the program's decision: the close command
// becomes a click in its close box. Everything else is Windows' own.
int32_t ASI_SysCommand(int16_t isFrame, HWND w, WPARAM command) {
    if (isFrame || (command & 0xFFF0) != SC_CLOSE) return 0;
    WindowPeek p = reinterpret_cast<WindowPeek>(ASI_GetwPtr(w));
    if (!p) return 0;
    if (!p->goAwayFlag || !p->contRgn || !*p->contRgn) return 1;
    Point box = win32GoAwayPoint(p);
    kitSetMouseState(box, false);
    win32Queue(mouseDown, 0, box, win32Modifiers());
    return 1;
}

LRESULT ASI_EventCommand(HWND, UINT, WPARAM, LPARAM) { return 0; }
LRESULT ASI_NCMessage(HWND w, UINT msg, WPARAM wp, LPARAM lp) { return win32DefProc(w, msg, wp, lp); }
LRESULT ASI_UserItem(HWND w, UINT msg, WPARAM wp, LPARAM lp) { return win32DefProc(w, msg, wp, lp); }
LRESULT ASI_MenuUserItem(HWND w, UINT msg, WPARAM wp, LPARAM lp) { return win32DefProc(w, msg, wp, lp); }
LRESULT ASI_MenuSelect(HWND w, UINT msg, WPARAM wp, LPARAM lp) { return win32DefProc(w, msg, wp, lp); }
void ASI_EnterIdle(HWND, UINT, WPARAM, LPARAM) {}
int32_t ASI_GetMinMaxInfo(HWND, LPARAM) { return 0; }
void ASI_FixupSystemMenu(HWND, WPARAM) {}
void ASI_MDIDefaultState(int16_t, int16_t) {}
void ASI_WinIniChange(LPARAM) {
    QDSetScreenSize(int16_t(GetSystemMetrics(SM_CXSCREEN)), int16_t(GetSystemMetrics(SM_CYSCREEN)));
}
void ASI_EndSession(int16_t) {}
void ASI_DrawClipboard(void) {}
LRESULT ASI_QueryNewPalette(HWND) { return 0; }
void ASI_PaletteChanged(HWND, WPARAM) {}
void ASI_InitColors(void) {}

void ASI_TopMainWnd(void) {
    if (!win32Session.open || !win32Session.rec.frame) return;
    HWND f = win32Session.rec.frame;
    if (IsIconic(f)) ShowWindow(f, SW_RESTORE);
    SetWindowPos(f, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// ---- the backend's turn --------------------------------------------------

// A Ctrl+key accelerator is also the command key it was typed as, so that
// the program sees every command key (it drops those whose command the
// host ran itself). The kit's own Exit shortcut is the quit selection only.
static void win32AcceleratorKey(const MSG &m) {
    if (m.message != WM_KEYDOWN || GetKeyState(VK_CONTROL) >= 0 || GetKeyState(VK_MENU) < 0) return;
    unsigned char c;
    if (!win32CommandChar(m.wParam, &c)) return;
    char exitKey = win32KitItemShortcut();
    if (exitKey && (c == exitKey || c == exitKey - 'A' + 'a')) return;
    win32KeyDown(m.wParam, m.lParam);
}

// Windows' WM_QUIT (the host's Exit command) is the quit selection; the
// program decides, and may refuse.
static bool win32Dispatch(MSG &m) {
    if (m.message == WM_QUIT) {
        int32_t quit = win32QuitChoice();
        if (quit) {
            win32QueueMenuChoice(quit);
            return false;
        }
        PostQuitMessage(int(m.wParam));
        return true;
    }
    const HostKitSession &s = win32Session.rec;
    if (win32Session.open && s.mdiClient && TranslateMDISysAccel(s.mdiClient, &m)) return false;
    if (win32Session.open && s.accelerators && s.frame && TranslateAcceleratorA(s.frame, s.accelerators, &m)) {
        win32AcceleratorKey(m);
        return false;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
    return false;
}

static void win32Turn(uint32_t sleep) {
    win32SyncMenuBar();
    MSG m;
    if (!PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE) && sleep > 0)
        MsgWaitForMultipleObjects(0, nullptr, FALSE, sleep > 600 ? 10000 : sleep * 1000 / 60, QS_ALLINPUT);
    // A bounded number of messages a turn, so that a flood of paints or
    // timer ticks never starves the program's own loop.
    for (int i = 0; i < 64 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); i++) {
        if (win32Dispatch(m)) return;
    }
    // A button released outside every window of the program (capture lost).
    Point where;
    kitGetMouseGlobal(&where);
    if (!(kitCurrentModifiers() & btnState) && !GetCapture() && GetAsyncKeyState(VK_LBUTTON) >= 0)
        kitSetMouseState(where, false);
}

static uint32_t win32Ticks(void) { return uint32_t(uint64_t(GetTickCount()) * 60 / 1000); }
static void win32Beep(int16_t) { MessageBeep(0xFFFFFFFF); }
static bool win32ModalIdle(const char *) { return false; }

// Pop-up menus are Windows pop-up menus; the dialogs and alerts answer
// through the events of their own loops.
static int16_t win32ModalAnswer(const char *kind, int16_t count, const unsigned char *(*itemText)(void *, int16_t),
                                void *ctx) {
    if (kind && itemText && lstrcmpA(kind, "popup") == 0) return win32PopUpMenu(count, itemText, ctx);
    return 0;
}

static const KitBackend win32Backend = {
    "win32",   win32Turn,      win32Ticks,      win32WindowChanged, win32MenuBarChanged,
    win32Beep, win32ModalIdle, win32ModalAnswer};

const KitBackend *KitWin32Backend(void) { return &win32Backend; }
