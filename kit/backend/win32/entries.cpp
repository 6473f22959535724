// The entry points the host's window procedures call, one for each kind of
// message. Each gives Windows the answer it expects (mostly the default
// processing of the window) and is the one place where a message becomes a
// Toolbox event: mouse buttons in a program window's client area become
// mouse-down and mouse-up events at the screen point (global coordinates
// are screen coordinates), typed characters and the special keys become
// key-down and auto-key events, Ctrl is the command key and Alt the option
// key, the application's activation becomes the suspend and resume events,
// and a chosen Windows menu item becomes a mouse-down in the menu bar whose
// MenuSelect gives that item. They live apart from the backend's turn so
// that a test of the window procedures can put recorders in their place.
#include <cstring>

#include "session.h"

#include "kit/event.h"
#include "kit/menu.h"
#include "kit/qdbuffer.h"
#include "kit/window.h"

#include "../backend.h"

// ---- mouse ---------------------------------------------------------------

static Point win32ScreenPoint(HWND w, LPARAM lp) {
    POINT p = {short(LOWORD(lp)), short(HIWORD(lp))};
    ClientToScreen(w, &p);
    return Point{int16_t(p.y), int16_t(p.x)};
}

// Windows sends a click to the window it shows under the mouse. When the
// Toolbox list has another window there in front of it (a pop-up that
// kept the activation while a document was brought forward behind it),
// the clicked window comes to the front first, as its activation would
// have brought it, so that the click lands where it was aimed.
static void win32RaiseClicked(HWND w, Point pt) {
    WindowPtr t = ASI_GetwPtr(w), found = nullptr;
    if (!t || reinterpret_cast<WindowPeek>(t)->kitFloating) return;
    FindWindo(pt, &found);
    if (found == t || !found) return;
    Win32Sync sync;
    SelectWindow(t);
}

// Only the left button is the Toolbox's; the right button is left to the
// host's context menus.
static LRESULT win32ClientMouse(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    Point pt = win32ScreenPoint(w, lp);
    uint16_t mods = win32Modifiers();
    kitSetModifiers(mods);
    switch (msg) {
        case WM_LBUTTONDOWN:
            win32RaiseClicked(w, pt);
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
void ASI_MDIDefaultState(int16_t a, int32_t style) {
    if (a == 1) win32SetMdiNewStyle(uint32_t(style));
}
void ASI_WinIniChange(LPARAM) {
    QDSetScreenSize(int16_t(GetSystemMetrics(SM_CXSCREEN)), int16_t(GetSystemMetrics(SM_CYSCREEN)));
}
void ASI_EndSession(int16_t) {}
void ASI_DrawClipboard(void) {}
LRESULT ASI_QueryNewPalette(HWND) { return 0; }
void ASI_PaletteChanged(HWND, WPARAM) {}
void ASI_InitColors(void) {}

// ---- painting and moves --------------------------------------------------

static void win32Blit(HDC dc, const RECT &paint, const QDBuffer &b) {
    BITMAPINFO bi;
    std::memset(&bi, 0, sizeof bi);
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = b.rowBytes / 4;
    bi.bmiHeader.biHeight = -b.height;  // top-down rows, as the buffer holds them
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, 0, 0, DWORD(b.width), DWORD(b.height), 0, 0, 0, UINT(b.height), b.pixels, &bi,
                      DIB_RGB_COLORS);
    // A client area larger than the buffer (between a size and the
    // program's reply) shows white beyond it.
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RECT right = {b.width, paint.top, paint.right, paint.bottom};
    RECT below = {paint.left, b.height, b.width, paint.bottom};
    if (right.left < right.right) FillRect(dc, &right, white);
    if (below.top < below.bottom && below.left < below.right) FillRect(dc, &below, white);
}

LRESULT ASI_EventUpdate(HWND w) {
    WindowPtr t = ASI_GetwPtr(w);
    if (!t) return 0;
    // A paint that a Windows loop (a menu, a move) dispatches between our
    // turns shows what was drawn before it too.
    win32ShowChanges();
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    QDBuffer b;
    if (dc && QDGetPortBuffer(t, &b) && b.pixels) win32Blit(dc, ps.rcPaint, b);
    else if (dc) FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EndPaint(w, &ps);
    return 1;
}

// Moves and sizes made by Windows (dragging, MDI maximise, tile, cascade)
// become the Toolbox window's; the buffer is never erased by Windows.
LRESULT ASI_WindChange(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    WindowPtr t = ASI_GetwPtr(w);
    if (t && msg == WM_ERASEBKGND) return 1;
    if (t && w != win32Session.placing && (msg == WM_MOVE || (msg == WM_SIZE && wp != SIZE_MINIMIZED))) {
        win32PlaceFromWindows(w, t, msg == WM_SIZE);
        // The host's window object may have taken the size already.
        if (msg == WM_SIZE) win32RedrawWhole(t);
    }
    return win32DefProc(w, msg, wp, lp);
}

// ---- GDI drawing into a port's buffer --------------------------------------

// One context at a time: a drawing pass takes one and gives it back before
// the next event.
static struct {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ previous;
    uint32_t *bits;
    GrafPtr port;
    Rect area;  // buffer pixels
} gPortDC;

static bool win32CutToRegion(Rect *r, RgnHandle rgn, const Rect &bounds) {
    if (!rgn || !*rgn) return true;
    Rect b = (**rgn).rgnBBox;
    OffsetRect(&b, int16_t(-bounds.left), int16_t(-bounds.top));
    return SectRect(r, &b, r);
}

HDC ASI_GetPortDC(GrafPtr port, const Rect *r) {
    QDBuffer b;
    if (gPortDC.dc || !port || !r || !QDGetPortBuffer(port, &b) || !b.pixels) return nullptr;
    Rect area = *r, whole = {0, 0, int16_t(b.height), int16_t(b.width)};
    OffsetRect(&area, int16_t(-b.bounds.left), int16_t(-b.bounds.top));
    if (!SectRect(&area, &whole, &area) || !win32CutToRegion(&area, port->clipRgn, b.bounds) ||
        !win32CutToRegion(&area, port->visRgn, b.bounds))
        return nullptr;
    int32_t w = area.right - area.left, h = area.bottom - area.top;
    BITMAPINFO bi;
    std::memset(&bi, 0, sizeof bi);
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = dc ? CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (!bm || !bits) {
        if (bm) DeleteObject(bm);
        if (dc) DeleteDC(dc);
        return nullptr;
    }
    uint32_t *dib = static_cast<uint32_t *>(bits);
    for (int32_t y = 0; y < h; y++)
        std::memcpy(dib + size_t(y) * w, b.pixels + size_t(area.top + y) * (b.rowBytes / 4) + area.left,
                    size_t(w) * 4);
    gPortDC = {dc, bm, SelectObject(dc, bm), dib, port, area};
    // Local point (h, v) lands on pixel (h - left, v - top) of the section.
    SetViewportOrgEx(dc, -(area.left + b.bounds.left), -(area.top + b.bounds.top), nullptr);
    return dc;
}

void ASI_ReleasePortDC(GrafPtr port, HDC dc) {
    if (!dc || dc != gPortDC.dc || port != gPortDC.port) return;
    GdiFlush();
    QDBuffer b;
    const Rect &a = gPortDC.area;
    int32_t w = a.right - a.left;
    if (QDGetPortBuffer(port, &b) && b.pixels && a.right <= b.width && a.bottom <= b.height) {
        for (int32_t y = a.top; y < a.bottom; y++)
            std::memcpy(b.pixels + size_t(y) * (b.rowBytes / 4) + a.left, gPortDC.bits + size_t(y - a.top) * w,
                        size_t(w) * 4);
        win32BufferChanged(port, &a);
    }
    SelectObject(dc, gPortDC.previous);
    DeleteObject(gPortDC.bitmap);
    DeleteDC(dc);
    gPortDC = {};
}
