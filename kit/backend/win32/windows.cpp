// Windows windows for the Toolbox windows. Document windows are MDI
// children of the host's MDI client (the session's MDI class); palettes and
// dialogs are pop-up windows of the session's plain class owned by the
// frame. Global coordinates are screen coordinates: a port's buffer lies at
// its window's client area, so LocalToGlobal gives the screen point Windows
// reports. The client area shows the port's 32-bit buffer on WM_PAINT, and
// whatever the program draws is invalidated at the next turn of the loop
// (win32BufferChanged, win32ShowChanges).
//
// Changes go both ways: the Window Manager's notices place, show, order and
// title the Windows window; Windows' own moves and sizes (dragging, the
// MDI commands) come back through ASI_WindChange as MoveWindo and
// SizeWindow. Win32Sync marks the backend's own changes so neither side
// echoes the other.
#include "session.h"

#include <cstring>
#include <set>
#include <vector>

#include "kit/qdbuffer.h"
#include "kit/window.h"

#include "../backend.h"

static WindowPeek win32Peek(GrafPtr p) { return reinterpret_cast<WindowPeek>(p); }

static bool win32IsDialogProc(int16_t procID) {
    int v = procID & 15;
    return (procID >> 4) == 0 && (v == dBoxProc || v == plainDBox || v == altDBoxProc || v == movableDBoxProc);
}

// Dialogs made while the program had the modal flag cleared: they take
// their clicks and keys beside the documents and leave the frame enabled.
static std::set<GrafPtr> &win32Modeless(void) {
    static std::set<GrafPtr> set;
    return set;
}

static bool win32IsModal(WindowPeek w) {
    return win32IsDialogProc(w->kitProcID) && !win32Modeless().count(reinterpret_cast<GrafPtr>(w));
}

static bool win32HasGrow(int16_t procID) {
    return procID == documentProc || procID == zoomDocProc || procID == rDocProc;
}

// A window becomes an MDI child when the session has an MDI frame and it is
// neither a palette nor a dialog.
static bool win32WantsMdi(WindowPeek w) {
    const HostKitSession &s = win32Session.rec;
    return (s.options & kitOptionMdiFrame) && s.mdiClient && s.subMdiClass && !w->kitFloating &&
           !win32IsDialogProc(w->kitProcID);
}

static void win32Styles(WindowPeek w, bool mdi, DWORD *style, DWORD *ex) {
    int16_t p = w->kitProcID;
    *ex = 0;
    if (mdi) {
        *style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
        if (win32HasGrow(p)) *style |= WS_THICKFRAME | WS_MAXIMIZEBOX;
        *ex = WS_EX_MDICHILD;
    } else if (w->kitFloating) {
        *style = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN | (w->goAwayFlag ? WS_SYSMENU : 0);
        *ex = WS_EX_TOOLWINDOW;
    } else if ((p & 15) == movableDBoxProc) {
        *style = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;
    } else if ((p & 15) == plainDBox) {
        *style = WS_POPUP | WS_BORDER | WS_CLIPCHILDREN;
    } else if (win32IsDialogProc(p)) {
        *style = WS_POPUP | WS_DLGFRAME | WS_CLIPCHILDREN;
    } else {
        *style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | (win32HasGrow(p) ? WS_THICKFRAME : 0);
    }
}

// The window's title in the ANSI code page, for the calls that make the
// window; true when every character of it is there.
static bool win32AnsiTitle(WindowPeek w, char *out, size_t size) {
    out[0] = 0;
    if (!w->titleHandle || !*w->titleHandle) return true;
    const unsigned char *t = *w->titleHandle;
    int32_t n = t[0] < size - 1 ? t[0] : int32_t(size - 1);
    n = ASI_MacToAnsiBuf(reinterpret_cast<const char *>(t + 1), out, n);
    out[n] = 0;
    for (int32_t i = 0; i < n; i++)
        if (out[i] == '?' && t[i + 1] != '?') return false;
    return true;
}

// The title as Windows shows it, whole in UTF-16. The windows' procedures
// are ANSI ones, through which SetWindowTextW would pass the code page's
// letters only; the default procedure stores the text as it is given.
static void win32SetCaption(HWND h, WindowPeek w) {
    std::wstring title;
    if (w->titleHandle && *w->titleHandle) title = ASI_PStrToWide(*w->titleHandle);
    LPARAM text = reinterpret_cast<LPARAM>(title.c_str());
    if (win32IsMdiChild(h)) DefMDIChildProcW(h, WM_SETTEXT, 0, text);
    else DefWindowProcW(h, WM_SETTEXT, 0, text);
}

// The port's content rectangle on the screen.
static RECT win32ContentRect(GrafPtr port) {
    Point pos = port->kitScreenPos;
    const Rect &r = port->portRect;
    return RECT{pos.h, pos.v, pos.h + (r.right - r.left), pos.v + (r.bottom - r.top)};
}

// The outer rectangle of a window for a content rectangle, in the
// coordinates of its parent (the MDI client) or of the screen.
static RECT win32OuterRect(HWND h, RECT content) {
    DWORD style = DWORD(GetWindowLongPtrA(h, GWL_STYLE)), ex = DWORD(GetWindowLongPtrA(h, GWL_EXSTYLE));
    AdjustWindowRectEx(&content, style, FALSE, ex);
    if (style & WS_CHILD) MapWindowPoints(nullptr, GetParent(h), reinterpret_cast<POINT *>(&content), 2);
    return content;
}

Point win32ClientOrigin(HWND w) {
    POINT p = {0, 0};
    ClientToScreen(w, &p);
    return Point{int16_t(p.y), int16_t(p.x)};
}

static WindowPeek win32FrontDocument(void) {
    for (WindowPeek w = win32Peek(kitWindowList()); w; w = w->nextWindow) {
        if (w->visible && !w->kitFloating) return w;
    }
    return nullptr;
}

// A hidden window is placed as it is shown: until then the port is where
// it stands, and every placing costs Windows a round of messages and an
// erase of the windows beneath. A maximised or minimised one is Windows'.
static bool win32PlacedAtShow(HWND h) {
    return !(GetWindowLongPtrA(h, GWL_STYLE) & WS_VISIBLE) && !IsIconic(h) && !IsZoomed(h);
}

// Windows placement from the Toolbox window.
static void win32PlaceFromKit(HWND h, GrafPtr port) {
    if (IsIconic(h) || IsZoomed(h)) return;
    RECT r = win32OuterRect(h, win32ContentRect(port));
    // A window already where the port stands (just made there) is left
    // alone: each placing costs Windows a round of messages and requests.
    RECT now;
    GetWindowRect(h, &now);
    if (GetWindowLongPtrA(h, GWL_STYLE) & WS_CHILD)
        MapWindowPoints(nullptr, GetParent(h), reinterpret_cast<POINT *>(&now), 2);
    if (EqualRect(&now, &r)) return;
    Win32Placing placing(h);
    SetWindowPos(h, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The Toolbox window from the Windows placement.
// A move leaves the size to the WM_SIZE that follows it: the host grows
// the window's object to the new size before the port takes it.
void win32PlaceFromWindows(HWND h, GrafPtr port, bool size) {
    if (IsIconic(h)) return;
    RECT cr;
    GetClientRect(h, &cr);
    Point pos = win32ClientOrigin(h);
    const Rect &pr = port->portRect;
    Win32Placing placing(h);
    if (size && cr.right > 0 && cr.bottom > 0 && (cr.right != pr.right - pr.left || cr.bottom != pr.bottom - pr.top))
        SizeWindow(port, int16_t(cr.right), int16_t(cr.bottom), true);
    if (pos.h != port->kitScreenPos.h || pos.v != port->kitScreenPos.v) MoveWindo(port, pos.h, pos.v, false);
}

// A size Windows gave (maximise, restore, tile, the frame dragged) is drawn
// whole, as a zoom is: the buffer keeps the old picture, whose scroll bars
// and footer would stay where the window's edge stood.
void win32RedrawWhole(GrafPtr port) {
    WindowPeek w = win32Peek(port);
    if (w->updateRgn && w->contRgn) UnionRgn(w->updateRgn, w->contRgn, w->updateRgn);
}

// While the MDI children are maximised the program makes each new one
// maximised too: Windows restores the one maximised before when another is
// made, and a new child made restored would leave none maximised.
static uint32_t win32MdiNewStyle;

void win32SetMdiNewStyle(uint32_t style) { win32MdiNewStyle = style & WS_MAXIMIZE; }

static void win32Create(GrafPtr port) {
    WindowPeek w = win32Peek(port);
    const HostKitSession &s = win32Session.rec;
    bool mdi = win32WantsMdi(w);
    DWORD style, ex;
    win32Styles(w, mdi, &style, &ex);
    if (mdi) {
        if (win32HasGrow(w->kitProcID)) style |= win32MdiNewStyle;
        win32MdiNewStyle = 0;
    }
    char title[256];
    bool whole = win32AnsiTitle(w, title, sizeof title);
    HWND parent = mdi ? s.mdiClient : s.frame;
    HWND h;
    {
        Win32Sync sync;
        RECT r = win32ContentRect(port);
        if (mdi) {
            // An MDI child comes visible and active unless its client takes
            // every child style: a window made hidden would show, take the
            // activation from the front document (which draws itself
            // inactive) and hide again, giving it back. It is made hidden,
            // with the frame styles the client would add. While a child is
            // maximised Windows' way stays: its making restores that child.
            LONG_PTR clientStyle = GetWindowLongPtrA(parent, GWL_STYLE);
            BOOL maximised = FALSE;
            SendMessageA(parent, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximised));
            bool hidden = !w->visible && !(style & WS_MAXIMIZE) && !maximised && !(clientStyle & MDIS_ALLCHILDSTYLES);
            if (hidden) {
                style |= WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
                SetWindowLongPtrA(parent, GWL_STYLE, clientStyle | MDIS_ALLCHILDSTYLES);
            }
            // Sized for the frame it gets, so that it is made where the port stands.
            AdjustWindowRectEx(&r, style, FALSE, ex);
            MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&r), 2);
            h = CreateMDIWindowA(s.subMdiClass, title, style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                                 s.instance, 0);
            if (hidden) SetWindowLongPtrA(parent, GWL_STYLE, clientStyle);
        } else {
            AdjustWindowRectEx(&r, style, FALSE, ex);
            const char *cls = s.subClass ? s.subClass : s.mainClass;
            h = CreateWindowExA(ex, cls, title, style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                                nullptr, s.instance, nullptr);
        }
    }
    if (!h) return;
    if (!whole) win32SetCaption(h, w);
    win32MapWindow(h, port);
    if (win32IsDialogProc(w->kitProcID) && !(win32Session.flags[0] & win32FlagModalDialogs))
        win32Modeless().insert(port);
    if (!w->visible) {
        Win32Sync sync;
        ShowWindow(h, SW_HIDE);
    }
    if (win32PlacedAtShow(h)) return;
    win32PlaceFromKit(h, port);
    win32PlaceFromWindows(h, port);
}

// Windows keeps an owned window above its owner. Wine managing its windows
// itself, without a window manager, lifts the frame over its own pop-ups
// when it activates it, or after a click on it: the launch dialog would
// vanish behind the frame at Run Model. They go back above it in their
// order (this thread's windows come in z-order, the top first).
static BOOL CALLBACK win32CollectWindow(HWND h, LPARAM list) {
    reinterpret_cast<std::vector<HWND> *>(list)->push_back(h);
    return TRUE;
}

void win32KeepOwnedAbove(void) {
    HWND frame = win32Session.rec.frame;
    if (!win32Session.open || !frame || !IsWindowVisible(frame)) return;
    std::vector<HWND> mine, owned;
    EnumThreadWindows(GetCurrentThreadId(), win32CollectWindow, reinterpret_cast<LPARAM>(&mine));
    bool under = false, passed = false;
    for (HWND h : mine) {
        if (h == frame) passed = true;
        else if (GetWindow(h, GW_OWNER) == frame && IsWindowVisible(h)) {
            owned.push_back(h);
            under = under || passed;
        }
    }
    if (!under) return;
    Win32Sync sync;
    for (size_t i = owned.size(); i-- > 0;)
        SetWindowPos(owned[i], HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Brings the Windows window of the front document (or a pop-up that was
// ordered) forward, as the Toolbox list says.
static void win32Order(HWND h, WindowPeek w) {
    // A window on its way to the screen is ordered by its show: activated
    // while still hidden, it would be activated twice.
    if (!w->visible || !(GetWindowLongPtrA(h, GWL_STYLE) & WS_VISIBLE)) return;
    Win32Sync sync;
    if (win32IsMdiChild(h)) {
        if (w != win32FrontDocument()) return;
        HWND active = reinterpret_cast<HWND>(SendMessageA(win32Session.rec.mdiClient, WM_MDIGETACTIVE, 0, 0));
        if (active != h) SendMessageA(win32Session.rec.mdiClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(h), 0);
        // A modeless dialog of the program that holds the activation gives
        // it to the frame, so that Windows' active window is the Toolbox's
        // front window and a click on the dialog activates it again.
        HWND frame = win32Session.rec.frame;
        HWND top = GetActiveWindow();
        if (frame && top && top != frame && ASI_GetwPtr(top) && !win32Peek(ASI_GetwPtr(top))->kitFloating &&
            IsWindowEnabled(frame))
            SetActiveWindow(frame);
    } else if (w->kitFloating) {
        SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    } else if (w == win32FrontDocument()) {
        // Its show has made it the active window at the top already.
        if (GetActiveWindow() == h && !GetWindow(h, GW_HWNDPREV)) return;
        SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetActiveWindow(h);
    }
}

// What the program drew shows at the next turn: a window's changes since
// the last are gathered into their bounding rectangle, which the turn
// invalidates once, to be painted from the buffer by its WM_PAINT. (One
// invalidation per drawing call makes an update region of a rectangle per
// marker, which Windows takes seconds to paint.)
namespace {
struct Win32Changed {
    HWND window;
    RECT area;
};
std::vector<Win32Changed> &win32Changes(void) {
    static std::vector<Win32Changed> list;
    return list;
}
}  // namespace

void win32BufferChanged(GrafPtr port, const Rect *r) {
    win32NoteActivity();
    // Drawing that lasts is work the user waits for.
    ASI_BusyPoll();
    HWND h = ASI_GethWnd(port);
    if (!h || !r || r->left >= r->right || r->top >= r->bottom) return;
    RECT wr = {r->left, r->top, r->right, r->bottom};
    for (Win32Changed &c : win32Changes()) {
        if (c.window != h) continue;
        UnionRect(&c.area, &c.area, &wr);
        return;
    }
    win32Changes().push_back({h, wr});
}

void win32ShowChanges(void) {
    std::vector<Win32Changed> list;
    list.swap(win32Changes());
    for (const Win32Changed &c : list) InvalidateRect(c.window, &c.area, FALSE);
}

void win32FlushChanges(GrafPtr port) {
    HWND only = port ? ASI_GethWnd(port) : nullptr;
    if (port && !only) return;
    std::vector<Win32Changed> list, kept;
    list.swap(win32Changes());
    for (const Win32Changed &c : list) {
        if (only && c.window != only) {
            kept.push_back(c);
            continue;
        }
        InvalidateRect(c.window, &c.area, FALSE);
        UpdateWindow(c.window);
    }
    for (const Win32Changed &c : kept) win32Changes().push_back(c);
    // Wine hands a window's painted pixels to the X server when a look at
    // the queue finds nothing; a look for a message never posted does that
    // without taking the program's input.
    MSG m;
    PeekMessageA(&m, HWND(-1), WM_APP + 0x3FFF, WM_APP + 0x3FFF, PM_NOREMOVE);
}

static void win32ForgetChanges(HWND h) {
    auto &list = win32Changes();
    for (size_t i = 0; i < list.size();) {
        if (list[i].window == h) list.erase(list.begin() + long(i));
        else i++;
    }
}

// While a dialog is up the frame (and with it its menus and documents)
// takes no input, as Windows does for an owned modal dialog: a click
// outside the dialog beeps and the dialog keeps the focus. `leaving` is a
// window on its way out, not counted.
static void win32ModalFrame(GrafPtr leaving) {
    HWND frame = win32Session.rec.frame;
    if (!frame) return;
    bool modal = false;
    for (WindowPeek w = win32Peek(kitWindowList()); w && !modal; w = w->nextWindow)
        modal = reinterpret_cast<GrafPtr>(w) != leaving && w->visible && !w->kitFloating && win32IsModal(w);
    if (!IsWindowEnabled(frame) != modal) EnableWindow(frame, modal ? FALSE : TRUE);
}

// A maximised MDI child that hides gives the maximised state to the next
// document before it goes (or, as the last one, is restored first): Windows
// keeps the hidden child as the maximised one otherwise, and shows it again,
// blank and dead to the program, when the frame's restore box is clicked.
static void win32HideMaximised(HWND h) {
    HWND client = win32Session.rec.mdiClient;
    if (!client || !win32IsMdiChild(h) || !IsZoomed(h)) return;
    for (WindowPeek w = win32Peek(kitWindowList()); w; w = w->nextWindow) {
        HWND nh = w->visible ? ASI_GethWnd(reinterpret_cast<WindowPtr>(w)) : nullptr;
        if (nh && nh != h && win32IsMdiChild(nh)) {
            SendMessageA(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(nh), 0);
            break;
        }
    }
    if (IsZoomed(h)) SendMessageA(client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(h), 0);
}

// A pop-up on its way out (CloseWindo hides it, then disposes of it).
// Wine, managing a window it has activated, waits for the window manager
// to take the window's map before it unmaps it: two seconds where there
// is none, at every alert and dialog that goes. A window Windows already
// takes as hidden is destroyed without that unmap, so the close only
// marks it hidden and the dispose destroys it.
static HWND win32Closing;

// Activation for the window after a dropped one, as Windows gives it when
// an active pop-up hides: its owner when enabled, else the program's
// topmost enabled window.
static void win32ActivateAfter(HWND gone, HWND owner) {
    HWND next = owner && IsWindowVisible(owner) && IsWindowEnabled(owner) ? owner : nullptr;
    std::vector<HWND> mine;
    EnumThreadWindows(GetCurrentThreadId(), win32CollectWindow, reinterpret_cast<LPARAM>(&mine));
    for (size_t i = 0; !next && i < mine.size(); i++)
        if (mine[i] != gone && IsWindowVisible(mine[i]) && IsWindowEnabled(mine[i])) next = mine[i];
    if (next) SetActiveWindow(next);
}

void KitWin32DropWindow(HWND h) {
    if (!IsWindow(h)) return;
    RECT r;
    GetWindowRect(h, &r);
    bool active = GetActiveWindow() == h;
    HWND owner = GetWindow(h, GW_OWNER);
    SetWindowLongPtrA(h, GWL_STYLE, GetWindowLongPtrA(h, GWL_STYLE) & ~WS_VISIBLE);
    DestroyWindow(h);
    if (active) win32ActivateAfter(h, owner);
    // Nothing beneath took the hide: where the window stood is drawn again,
    // whoever's window it covered.
    RedrawWindow(nullptr, &r, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

static void win32Show(HWND h, WindowPeek w, bool show) {
    {
        Win32Sync sync;
        if (!show) win32HideMaximised(h);
        // The frame is enabled again before the dialog goes, so that
        // Windows gives the activation back to it, not to another program.
        if (!show) win32ModalFrame(reinterpret_cast<GrafPtr>(w));
        if (!show && h == win32Closing) return;
        if (show && win32PlacedAtShow(h)) win32PlaceFromKit(h, reinterpret_cast<GrafPtr>(w));
        if (!show) ShowWindow(h, SW_HIDE);
        else ShowWindow(h, w->kitFloating ? SW_SHOWNOACTIVATE : SW_SHOW);
        if (show) win32ModalFrame(nullptr);
    }
    if (show) win32Order(h, w);
}

static void win32Dispose(HWND h, GrafPtr port) {
    win32ForgetChanges(h);
    win32ModalFrame(port);
    win32Modeless().erase(port);
    win32UnmapWindow(h);
    Win32Sync sync;
    bool dropping = h == win32Closing;
    win32Closing = nullptr;
    if (win32IsMdiChild(h)) SendMessageA(win32Session.rec.mdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(h), 0);
    else if (dropping && IsWindowVisible(h)) KitWin32DropWindow(h);
    else DestroyWindow(h);
}

void win32WindowChanged(struct GrafPort *port, int16_t what) {
    win32NoteActivity();
    if (!win32Session.open || !port) return;
    if (what == kitWinCreated) {
        win32Create(port);
        return;
    }
    HWND h = ASI_GethWnd(port);
    if (!h) return;
    WindowPeek w = win32Peek(port);
    switch (what) {
        case kitWinDisposed: win32Dispose(h, port); break;
        case kitWinShown: win32Show(h, w, true); break;
        case kitWinHidden: win32Show(h, w, false); break;
        case kitWinClosing:
            if (!win32IsMdiChild(h)) win32Closing = h;
            break;
        case kitWinMoved:
            if (!win32Session.syncing && !win32PlacedAtShow(h)) win32PlaceFromKit(h, port);
            break;
        case kitWinTitle: {
            win32SetCaption(h, w);
            break;
        }
        case kitWinLayer:
            if (!win32Session.syncing) win32Order(h, w);
            break;
        default: break;
    }
}

static LPCSTR win32StandardCursor(int16_t id) {
    switch (id) {
        case iBeamCursor: return IDC_IBEAM;
        case crossCursor:
        case plusCursor: return IDC_CROSS;
        case watchCursor: return IDC_WAIT;
        default: return IDC_ARROW;
    }
}

// The system's cursors are shared: each is loaded once (a load asks
// Windows for the displays' sizes).
static HCURSOR win32LoadStandardCursor(int16_t id) {
    static HCURSOR loaded[4];
    LPCSTR name = win32StandardCursor(id);
    int slot = name == IDC_IBEAM ? 1 : name == IDC_CROSS ? 2 : name == IDC_WAIT ? 3 : 0;
    if (!loaded[slot]) loaded[slot] = LoadCursorA(nullptr, name);
    return loaded[slot];
}

// A program cursor becomes a Windows cursor of the system's size with the
// 16 x 16 picture in its top-left corner: black where image and mask are
// set, white where only the mask is, the screen inverted where only the
// image is. Each one made is kept (a program has a handful), so a cursor
// on the screen is never destroyed.
static HCURSOR win32OwnCursor(const Cursor *c) {
    struct Made {
        Cursor cursor;
        HCURSOR handle;
    };
    static Made made[32];
    static int count;
    if (!c) return nullptr;
    for (int i = 0; i < count; i++)
        if (!std::memcmp(&made[i].cursor, c, sizeof *c)) return made[i].handle;
    if (count == 32) return nullptr;
    int w = GetSystemMetrics(SM_CXCURSOR), h = GetSystemMetrics(SM_CYCURSOR);
    if (w < 16 || h < 16 || w > 256 || h > 256) w = h = 32;
    int rowBytes = ((w + 15) / 16) * 2;
    std::vector<uint8_t> andBits(size_t(rowBytes) * h, 0xFF), xorBits(size_t(rowBytes) * h, 0);
    for (int v = 0; v < 16; v++) {
        uint16_t data = uint16_t(c->data[v]), mask = uint16_t(c->mask[v]);
        uint16_t a = uint16_t(~mask), x = uint16_t(data ^ mask);
        andBits[size_t(v) * rowBytes] = uint8_t(a >> 8);
        andBits[size_t(v) * rowBytes + 1] = uint8_t(a);
        xorBits[size_t(v) * rowBytes] = uint8_t(x >> 8);
        xorBits[size_t(v) * rowBytes + 1] = uint8_t(x);
    }
    int hx = c->hotSpot.h < 0 || c->hotSpot.h > 15 ? 0 : c->hotSpot.h;
    int hy = c->hotSpot.v < 0 || c->hotSpot.v > 15 ? 0 : c->hotSpot.v;
    HCURSOR handle = CreateCursor(GetModuleHandleA(nullptr), hx, hy, w, h, andBits.data(), xorBits.data());
    if (!handle) return nullptr;
    made[count].cursor = *c;
    made[count].handle = handle;
    count++;
    return handle;
}

bool win32SetClientCursor(void) {
    if (!QDCursorVisible()) {
        SetCursor(static_cast<HCURSOR>(nullptr));
        return true;
    }
    int16_t id = -1;
    const Cursor *c = QDCurrentCursor(&id);
    HCURSOR own = id < 0 ? win32OwnCursor(c) : nullptr;
    SetCursor(own ? own : win32LoadStandardCursor(id));
    return true;
}

// A cursor change shows at once when the mouse is over a program window.
// The watch shows over any window of the program (its frame, menu bar and
// status bar too), since a busy program answers no WM_SETCURSOR; another
// cursor there is the window's own again.
void win32CursorChanged(void) {
    // The program sets its cursor again and again (the arrow at each alert
    // and report): a cursor it already shows needs no look at the mouse.
    static Cursor shown;
    static int16_t shownId = -2;
    static bool shownVisible;
    int16_t nowId = -1;
    const Cursor *now = QDCurrentCursor(&nowId);
    bool visible = QDCursorVisible();
    if (now && nowId == shownId && visible == shownVisible && !std::memcmp(now, &shown, sizeof shown)) return;
    if (now) shown = *now;
    shownId = nowId, shownVisible = visible;
    POINT p;
    if (!GetCursorPos(&p)) return;
    HWND h = WindowFromPoint(p);
    DWORD process = 0;
    if (!h || !GetWindowThreadProcessId(h, &process) || process != GetCurrentProcessId()) return;
    int16_t id = -1;
    QDCurrentCursor(&id);
    POINT in = p;
    ScreenToClient(h, &in);
    RECT cr;
    GetClientRect(h, &cr);
    static bool watchOutside;
    if (ASI_GetwPtr(h) && PtInRect(&cr, in)) {
        win32SetClientCursor();
    } else if (id == watchCursor && QDCursorVisible()) {
        SetCursor(win32LoadStandardCursor(id));
        watchOutside = true;
        return;
    } else if (watchOutside) {
        LRESULT hit = SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
        SendMessageA(h, WM_SETCURSOR, WPARAM(h), MAKELPARAM(hit, WM_MOUSEMOVE));
        // A window with no cursor of its own leaves the watch up.
        if (GetCursor() == win32LoadStandardCursor(watchCursor)) SetCursor(win32LoadStandardCursor(arrowCursor));
    }
    watchOutside = false;
}
