// Windows helpers for the Macintosh-side code: MDI arrangement, the layout
// of the frame's client area, metrics, system colours and help topics.
#include <cstdio>
#include <float.h>

#include "host/hostglobals.h"

// Turns window requests from the portable code into Win32 calls on the frame, the MDI client area
// and the document windows, mostly narrowing the results to 16 bits. The layout functions share
// one calculation, hostMdiClientRect, which takes the visible bars off the frame's client area;
// the bars are then placed against its edges, so the visibility flags must be set before any
// layout call. The remaining functions report metrics, text sizes and colours, open help topics
// and keep floating point exceptions masked.
static HWND hostWindowOf(WindowPtr w) { return w ? ASI_GethWnd(w) : nullptr; }

// Mode 1 maximises and any other value restores. A null window with mode -1 means the active
// document window; a null window with another mode does nothing.
void hostMdiMaximize(WindowPtr w, int16_t mode) {
    HWND h = (!w && mode == -1 && hostMdiClient)
                 ? reinterpret_cast<HWND>(SendMessageA(hostMdiClient, WM_MDIGETACTIVE, 0, 0))
                 : hostWindowOf(w);
    if (!h || !hostMdiClient) return;
    SendMessageA(hostMdiClient, mode == 1 ? WM_MDIMAXIMIZE : WM_MDIRESTORE, reinterpret_cast<WPARAM>(h), 0);
    hostSetMdiMaximized(mode == 1 ? 1 : 0);
}

// Cascading and tiling take windows out of the maximised state, so the stored flag is cleared with
// them. The zero argument makes WM_MDITILE place windows side by side.
static void hostArrange(UINT msg) {
    if (hostMdiClient) SendMessageA(hostMdiClient, msg, 0, 0);
    ASI_MDIDefaultState(1, 0);
    hostSetMdiMaximized(0);
}
void hostCascadeWindows(void) { hostArrange(WM_MDICASCADE); }
void hostTileWindows(void) { hostArrange(WM_MDITILE); }
// Bypasses hostArrange because lining up icons does not change whether documents are maximised.
void hostArrangeIcons(void) {
    if (hostMdiClient) SendMessageA(hostMdiClient, WM_MDIICONARRANGE, 0, 0);
}
void hostRestoreIfIconic(HWND w) {
    if (w && IsIconic(w) && hostMdiClient) SendMessageA(hostMdiClient, WM_MDIRESTORE, reinterpret_cast<WPARAM>(w), 0);
}

// Gives the screen position of the client area's top left corner, or 0, 0 when there is no MDI
// client.
void hostGetMdiClientOrigin(int16_t *x, int16_t *y) {
    POINT p = {0, 0};
    if (hostMdiClient) ClientToScreen(hostMdiClient, &p);
    *x = int16_t(p.x);
    *y = int16_t(p.y);
}

void hostGetMdiClientSize(int16_t *w, int16_t *h) {
    RECT r = {0, 0, 0, 0};
    if (hostMdiClient) GetClientRect(hostMdiClient, &r);
    *w = int16_t(r.right);
    *h = int16_t(r.bottom);
}

Boolean hostIsMainIconic(void) { return hostFrameWnd && IsIconic(hostFrameWnd); }
Boolean hostIsWindowIconic(WindowPtr w) {
    HWND h = hostWindowOf(w);
    return h && IsIconic(h);
}

void hostGetWindowOrigin(WindowPtr w, int16_t *x, int16_t *y) {
    HWND h = hostWindowOf(w);
    // The outputs are left untouched when there is no window, unlike in hostGetWindowClientSize,
    // which gives zeros. Callers need values of their own beforehand.
    if (!h) return;
    RECT r;
    GetWindowRect(h, &r);
    *x = int16_t(r.left);
    *y = int16_t(r.top);
}

void hostGetWindowClientSize(WindowPtr w, int16_t *width, int16_t *height) {
    HWND h = hostWindowOf(w);
    RECT r = {0, 0, 0, 0};
    if (h) GetClientRect(h, &r);
    *width = int16_t(r.right);
    *height = int16_t(r.bottom);
}

// Sets the size a maximised window will have once restored, without restoring it now. The width
// and height are those of the content; returns 0 for a window that is missing or not maximised.
Boolean hostSetRestoredSize(WindowPtr w, int16_t width, int16_t height) {
    HWND h = hostWindowOf(w);
    if (!h || !IsZoomed(h)) return 0;
    WINDOWPLACEMENT p;
    p.length = sizeof p;
    if (!GetWindowPlacement(h, &p)) return 0;
    RECT outer = {0, 0, width, height};
    // Adds the frame around the content, which moves left and top below zero; that is why only
    // differences are used further on. If the frame takes 16 by 39 pixels, a content of 300 by 200
    // becomes 316 by 239.
    AdjustWindowRectEx(&outer, DWORD(GetWindowLongPtrA(h, GWL_STYLE)), FALSE, DWORD(GetWindowLongPtrA(h, GWL_EXSTYLE)));
    // Restored, its caption stands inside the document area, where it can
    // be reached (a window made maximised has the cascade's place above it).
    RECT &n = p.rcNormalPosition;
    if (n.top < 0) n.top = 0;
    if (n.left < 0) n.left = 0;
    n.right = n.left + (outer.right - outer.left);
    n.bottom = n.top + (outer.bottom - outer.top);
    // The placement's show command would show a hidden window.
    if (!IsWindowVisible(h)) p.showCmd = SW_HIDE;
    return SetWindowPlacement(h, &p) != 0;
}

// The inverse of hostSetRestoredSize: takes the frame off the stored outer size, so 316 by 239
// with a 16 by 39 frame gives back 300 by 200.
Boolean hostGetRestoredSize(WindowPtr w, int16_t *width, int16_t *height) {
    HWND h = hostWindowOf(w);
    if (!h || !IsZoomed(h)) return 0;
    WINDOWPLACEMENT p;
    p.length = sizeof p;
    if (!GetWindowPlacement(h, &p)) return 0;
    RECT frame = {0, 0, 0, 0};
    // Adjusting an empty rectangle leaves just the frame's own thickness.
    AdjustWindowRectEx(&frame, DWORD(GetWindowLongPtrA(h, GWL_STYLE)), FALSE, DWORD(GetWindowLongPtrA(h, GWL_EXSTYLE)));
    const RECT &n = p.rcNormalPosition;
    int wide = (n.right - n.left) - (frame.right - frame.left), high = (n.bottom - n.top) - (frame.bottom - frame.top);
    // A stored size smaller than its frame has no content to report, and the outputs keep their
    // old values.
    if (wide <= 0 || high <= 0) return 0;
    *width = int16_t(wide);
    *height = int16_t(high);
    return 1;
}

// Moves the rectangle and keeps its size. For a 400 by 200 box in an 800 by 600 area whose origin
// is 10, 80, top is 80 + 200 = 280 and left is 10 + 200 = 210.
void hostCenterRect(int16_t mode, int16_t *left, int16_t *top, int16_t *right, int16_t *bottom) {
    int w = *right - *left, h = *bottom - *top;
    int16_t W, H, ox = 0, oy = 0;
    hostGetMdiClientSize(&W, &H);
    // In mode 4 the offsets stay 0, so the centring leaves out the area's position on the screen.
    if (mode != 4) hostGetMdiClientOrigin(&ox, &oy);
    int t, l;
    // Both sides must fit with room to spare. A box too large in just one direction is not centred
    // in the other either.
    if (h < H && w < W) {
        t = oy + (H - h) / 2;
        if (t < 26) t = 26;
        l = ox + (W - w) / 2;
    } else {
        t = 26;
        l = ox;
    }
    // The rectangle is the content, in screen coordinates for every window:
    // its caption stands above it and must stay inside the client area,
    // below the toolbar, to be reached (a tall window would hide it there).
    int16_t cx = 0, cy = 0;
    hostGetMdiClientOrigin(&cx, &cy);
    RECT frame = {0, 0, 0, 0};
    AdjustWindowRectEx(&frame, WS_CAPTION, FALSE, WS_EX_WINDOWEDGE);
    // frame.top is negative, so subtracting it adds the caption's height: with cy at 80 and a
    // caption frame of 23, top is at least 103.
    if (hostMdiClient && t < cy - frame.top) t = cy - frame.top;
    *top = int16_t(t);
    *left = int16_t(l);
    *bottom = int16_t(t + h);
    *right = int16_t(l + w);
}

// Works in the frame's client coordinates and moves nothing. In a frame 600 high with a 30 pixel
// toolbar and a 20 pixel status bar, y is 30 and height is 600 - 30 - 20 = 550.
void hostMdiClientRect(int16_t *x, int16_t *y, int16_t *width, int16_t *height) {
    RECT r = {0, 0, 0, 0};
    if (hostFrameWnd) GetClientRect(hostFrameWnd, &r);
    *x = int16_t(r.left);
    *width = int16_t(r.right);
    bool tool = hostTestSysFlags(hostFlagToolBar);
    *y = int16_t(tool ? r.top + hostToolBarHeight : r.top);
    *height = int16_t(tool ? r.bottom - hostToolBarHeight : r.bottom);
    if (hostTestSysFlags(hostFlagStatusBar)) *height = int16_t(*height - sbBarHeight);
}

void hostLayoutMdiClient(void) {
    int16_t x, y, w, h;
    hostMdiClientRect(&x, &y, &w, &h);
    if (hostMdiClient) SetWindowPos(hostMdiClient, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Hides the bar when its flag is off, otherwise sets it against the document area: with y 30 and
// height 550, the toolbar lands at 30 - 30 = 0 and the status bar at 30 + 550 = 580. The MDI
// client itself is moved by hostLayoutMdiClient.
static void hostLayoutBar(HWND bar, uint32_t flag, bool above, int height) {
    if (!bar) return;
    if (!hostTestSysFlags(flag)) {
        ShowWindow(bar, SW_HIDE);
        return;
    }
    int16_t x, y, w, h;
    hostMdiClientRect(&x, &y, &w, &h);
    ShowWindow(bar, SW_SHOW);
    SetWindowPos(bar, nullptr, x, above ? y - height : y + h, w, height, SWP_NOZORDER | SWP_NOACTIVATE);
    // The whole bar is redrawn, and at once, since a new width changes more than the newly exposed
    // strip.
    InvalidateRect(bar, nullptr, TRUE);
    UpdateWindow(bar);
}
void hostLayoutToolBar(void) { hostLayoutBar(hostToolBarWnd, hostFlagToolBar, true, hostToolBarHeight); }
void hostLayoutStatusBar(void) { hostLayoutBar(hostStatusBarWnd, hostFlagStatusBar, false, sbBarHeight); }

void hostFrameBorderSize(int16_t *w, int16_t *h) {
    *w = int16_t(GetSystemMetrics(SM_CXFRAME));
    *h = int16_t(GetSystemMetrics(SM_CYFRAME));
}
void hostCaptionHeight(int16_t *h) { *h = int16_t(GetSystemMetrics(SM_CYCAPTION)); }
void hostCaptionButtonWidth(int16_t *w, int16_t *second) {
    *w = int16_t(GetSystemMetrics(SM_CXSIZE));
    *second = 0;
}

// Measures with the first method that works: the real extent, then the font's average width, then
// fixed figures. For 10 characters averaging 6 pixels the second gives 11 * 6 = 66; without a
// device context the result is 44 by 9.
void hostTextExtent(HDC dc, const char *text, int16_t length, int16_t *width, int16_t *height) {
    SIZE s;
    if (dc && GetTextExtentPointA(dc, text, length, &s)) {
        *width = int16_t(s.cx);
        *height = int16_t(s.cy);
        return;
    }
    TEXTMETRICA tm;
    if (dc && GetTextMetricsA(dc, &tm)) {
        *width = int16_t((length + 1) * tm.tmAveCharWidth);
        *height = int16_t(tm.tmHeight);
        return;
    }
    *width = int16_t(4 * length + 4);
    *height = 9;
}

void hostMoveTo(HDC dc, int16_t x, int16_t y) { MoveToEx(dc, x, y, nullptr); }

// The global and the ASI library must hold the same width, so both are set together.
void hostUpdateScrollBarWidth(void) {
    hostScrollBarWidth = int16_t(GetSystemMetrics(SM_CXVSCROLL));
    ASI_SetScrollBarWH(hostScrollBarWidth);
}

// Widens each 8 bit part to 16 bits by a shift, so 192 becomes 49152 and full intensity becomes
// 65280, not 65535.
static void hostColorParts(int index, uint16_t *r, uint16_t *g, uint16_t *b) {
    COLORREF c = GetSysColor(index);
    *r = uint16_t(GetRValue(c) << 8);
    *g = uint16_t(GetGValue(c) << 8);
    *b = uint16_t(GetBValue(c) << 8);
}

int16_t hostGetButtonFaceColor(uint16_t *r, uint16_t *g, uint16_t *b) {
    // Returns 0 with the outputs unset, so the caller must test the result before using the
    // colour.
    if (hostIsWin32s()) return 0;
    hostColorParts(COLOR_BTNFACE, r, g, b);
    return 1;
}
int16_t hostGetBackColor(int16_t selected, uint16_t *r, uint16_t *g, uint16_t *b) {
    hostColorParts(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW, r, g, b);
    return 1;
}
int16_t hostGetTextColor(int16_t selected, uint16_t *r, uint16_t *g, uint16_t *b) {
    hostColorParts(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT, r, g, b);
    return 1;
}

// Returns 1 when the help call succeeds; otherwise it beeps and returns 0. With the ids flag set,
// the topic number is shown first in either case.
int32_t hostShowHelpTopic(int32_t topic) {
    if (hostTestSysFlags(hostFlagShowHelpIds)) {
        char text[64];
        std::snprintf(text, sizeof text, "The help topic you requested is: #%d", int(topic));
        hostInfoBox(text);
    }
    if (hostWinHelp(hostFrameWnd, HELP_CONTEXT, ULONG_PTR(topic))) return 1;
    MessageBeep(0xFFFFFFFF);
    return 0;
}

// A missing help file is refused here: the system's help engine would put
// up a box of its own process, and closing it leaves no window of ours with
// the keyboard until the user clicks.
BOOL hostWinHelp(HWND owner, UINT command, ULONG_PTR data) {
    DWORD a = GetFileAttributesA(hostHelpPath);
    if (!hostHelpPath[0] || a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) return FALSE;
    return WinHelpA(owner, hostHelpPath, command, data);
}

int16_t hostFpuMaskIdle(void) {
    const unsigned int all = _EM_INVALID | _EM_DENORMAL | _EM_ZERODIVIDE | _EM_OVERFLOW | _EM_UNDERFLOW | _EM_INEXACT;
    // The first call only reads the control word. The second changes nothing but exception bits,
    // so precision and rounding stay as they were; a masked exception yields a result such as
    // infinity instead of stopping the program.
    if ((_controlfp(0, 0) & all) != all) _controlfp(all, all);
    return 0;
}
