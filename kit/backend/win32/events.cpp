// Event entry points called by the host's window procedures. Each gives
// Windows the answer it expects (mostly the default processing of the
// window) and is the place where a message becomes a Toolbox event.
#include "session.h"

#include "../backend.h"

LRESULT win32DefProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    const HostKitSession &s = win32Session.rec;
    if (win32Session.open && w == s.frame && (s.options & kitOptionMdiFrame))
        return DefFrameProcW(w, s.mdiClient, msg, wp, lp);
    if (win32Session.open && s.subMdiClass) {
        char cls[64];
        if (GetClassNameA(w, cls, sizeof cls) && lstrcmpiA(cls, s.subMdiClass) == 0)
            return DefMDIChildProcW(w, msg, wp, lp);
    }
    return DefWindowProcW(w, msg, wp, lp);
}

static bool win32IsFrame(HWND w) { return win32Session.open && w == win32Session.rec.frame; }

LRESULT ASI_EventMouse(HWND w, UINT msg, WPARAM wp, LPARAM lp) { return win32DefProc(w, msg, wp, lp); }

LRESULT ASI_EventKey(HWND, UINT, WPARAM, LPARAM) { return 0; }

// The frame's activation and every WM_MOUSEACTIVATE need the default answer;
// a child's activation messages get their default processing from the host.
LRESULT ASI_EventActivate(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_MOUSEACTIVATE || (msg == WM_ACTIVATE && win32IsFrame(w))) return win32DefProc(w, msg, wp, lp);
    return 0;
}

// Paints the window from its Toolbox window's buffer; 0 when the window has
// none, so that the host runs the default painting.
LRESULT ASI_EventUpdate(HWND w) {
    if (!ASI_GetwPtr(w)) return 0;
    PAINTSTRUCT ps;
    BeginPaint(w, &ps);
    EndPaint(w, &ps);
    return 1;
}

LRESULT ASI_EventCommand(HWND, UINT, WPARAM, LPARAM) { return 0; }
LRESULT ASI_WindChange(HWND w, UINT msg, WPARAM wp, LPARAM lp) { return win32DefProc(w, msg, wp, lp); }
LRESULT ASI_NCMessage(HWND w, UINT msg, WPARAM wp, LPARAM lp) { return win32DefProc(w, msg, wp, lp); }
LRESULT ASI_UserItem(HWND w, UINT msg, WPARAM wp, LPARAM lp) { return win32DefProc(w, msg, wp, lp); }
LRESULT ASI_MenuUserItem(HWND w, UINT msg, WPARAM wp, LPARAM lp) { return win32DefProc(w, msg, wp, lp); }
LRESULT ASI_MenuSelect(HWND w, UINT msg, WPARAM wp, LPARAM lp) { return win32DefProc(w, msg, wp, lp); }
void ASI_EnterIdle(HWND, UINT, WPARAM, LPARAM) {}

// The quit selection ends the message loop until the kit's menus can
// deliver it as the File menu's Exit item.
void ASI_EventMenuSel(uint16_t command) {
    if (command == 0xFFFF) PostQuitMessage(0);
}

void ASI_InitMenuMsg(WPARAM) {}
int32_t ASI_SysCommand(int16_t, HWND, WPARAM) { return 0; }
int32_t ASI_GetMinMaxInfo(HWND, LPARAM) { return 0; }
void ASI_FixupSystemMenu(HWND, WPARAM) {}
void ASI_MDIDefaultState(int16_t, int16_t) {}
void ASI_ForceDeactActPair(WindowPtr, WindowPtr) {}
void ASI_ActivateApp(int16_t) {}
void ASI_WinIniChange(LPARAM) {}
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

// The backend table: one turn pumps the thread's messages through the
// session's accelerators.
static void win32Turn(uint32_t sleep) {
    MSG m;
    if (!PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE) && sleep > 0)
        MsgWaitForMultipleObjects(0, nullptr, FALSE, sleep * 1000 / 60, QS_ALLINPUT);
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            PostQuitMessage(int(m.wParam));
            return;
        }
        const HostKitSession &s = win32Session.rec;
        if (win32Session.open && s.mdiClient && TranslateMDISysAccel(s.mdiClient, &m)) continue;
        if (win32Session.open && s.accelerators && TranslateAcceleratorW(s.frame, s.accelerators, &m)) continue;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

static uint32_t win32Ticks(void) { return uint32_t(uint64_t(GetTickCount()) * 60 / 1000); }
static void win32WindowChanged(struct GrafPort *, int16_t) {}
static void win32MenuBarChanged(void) {}
static void win32Beep(int16_t) { MessageBeep(0xFFFFFFFF); }
static bool win32ModalIdle(const char *) { return false; }
static int16_t win32ModalAnswer(const char *, int16_t, const unsigned char *(*)(void *, int16_t), void *) {
    return 0;
}

static const KitBackend win32Backend = {"win32",        win32Turn, win32Ticks,     win32WindowChanged,
                                        win32MenuBarChanged, win32Beep, win32ModalIdle, win32ModalAnswer};

const KitBackend *KitWin32Backend(void) { return &win32Backend; }
