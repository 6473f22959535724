// The child window procedure of every document window: sizing, painting,
// activation beside the floating palettes, the context menu, dropped files
// and the stack of minimised windows that keeps the MDI maximised state.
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

// Routes the messages of a document window to the kit's event calls, adding its own steps before
// or after them, and falls back on the default procedure for an MDI child or a plain window.
// hostSubWndProc and hostSubMdiWndProc differ just in that choice. Two pieces of state outlast a
// message: the just-sized flag, set by WM_SIZE and used up by the next paint that finds a window
// object, and a list of minimised windows. System commands, closing and destruction keep that list
// current, so that the latest minimised window can be maximised when a maximised one goes.
int16_t hostKitWindowKind(WindowPtr w);
void hostKitHiliteWindow(WindowPtr w, Boolean on);
void hostSetJustSized(bool on);
bool hostIsJustSized(void);

enum { hostMinimizedMax = 50 };
// Oldest first, with the latest at the end. The entries are plain handles and may outlive their
// windows, which hostPopMinimized allows for.
static HWND hostMinimized[hostMinimizedMax];
static int16_t hostMinimizedCount;

// When the list is full, a further window is not recorded.
void hostPushMinimized(HWND w) {
    if (hostMinimizedCount < hostMinimizedMax) hostMinimized[hostMinimizedCount++] = w;
}

int16_t hostFindMinimized(HWND w) {
    for (int16_t i = 0; i < hostMinimizedCount; i++) {
        if (hostMinimized[i] == w) return i;
    }
    return -1;
}

// Closes the gap so that the order is kept. An index out of range does nothing, which lets
// hostForgetMinimized pass on the -1 of a failed search.
void hostRemoveMinimized(int16_t index) {
    if (index < 0 || index >= hostMinimizedCount) return;
    for (int16_t i = index; i + 1 < hostMinimizedCount; i++) hostMinimized[i] = hostMinimized[i + 1];
    hostMinimizedCount--;
}

// Takes entries off the end, dropping handles whose windows are gone, until one still exists;
// returns null when none is left.
HWND hostPopMinimized(void) {
    HWND w = nullptr;
    while (hostMinimizedCount > 0) {
        w = hostMinimized[--hostMinimizedCount];
        if (IsWindow(w)) return w;
    }
    return nullptr;
}

static void hostForgetMinimized(HWND w) { hostRemoveMinimized(hostFindMinimized(w)); }

int16_t hostChildQueryEnd(HWND w) {
    (void)ASI_GetwPtr(w);
    // Nonzero tells Windows that this window does not object to the end of the session.
    return 1;
}

// DefWindowProcA and DefMDIChildProcA share this signature, so the handlers can be given either.
typedef LRESULT(WINAPI *HostDefProc)(HWND, UINT, WPARAM, LPARAM);

static void hostChildSize(HWND w, WPARAM wp, LPARAM lp) {
    // Set for minimising too and before the early returns, so the paint that follows sees it for
    // any size change.
    hostSetJustSized(true);
    // Minimised sizes, and sizes that arrive while the window is still being created, must not
    // reach the window object.
    if ((wp != SIZE_RESTORED && wp != SIZE_MAXIMIZED) || hostIsCreatingWindow()) return;
    WindowPtr t = ASI_GetwPtr(w);
    if (!t) return;
    // Every window object follows the size Windows gives it, so a maximised
    // journal lays out again; one without a grow slot ignores it.
    winGrowTo(t, int16_t(LOWORD(lp)), int16_t(HIWORD(lp)));
}

static LRESULT hostChildPaint(HWND w, UINT msg, WPARAM wp, LPARAM lp, HostDefProc def) {
    // The kit handles the update first; the test of the update region below looks at what it
    // leaves.
    LRESULT r = ASI_EventUpdate(w);
    WindowPtr t = ASI_GetwPtr(w);
    if (t) {
        // A paint of the frame alone (rcPaint empty) leaves the port's
        // update region empty too: a refresh would draw the whole window
        // clipped to nothing.
        RgnHandle pending = reinterpret_cast<WindowPeek>(t)->updateRgn;
        // The flag holds back one refresh and is cleared here, so later paints refresh normally.
        if (hostIsJustSized()) hostSetJustSized(false);
        else if (pending && !EmptyRgn(pending)) dlgRefreshWindow(t);
    }
    // A result of 0 from the kit passes the paint on to the default procedure, which validates the
    // window; otherwise Windows would keep sending WM_PAINT.
    return r == 0 ? def(w, msg, wp, lp) : 0;
}

static void hostChildPaletteRule(HWND w) {
    WindowPtr t = ASI_GetwPtr(w);
    if (!t) return;
    // A click on a window of kind 2 hides the palettes, unless flag 0x1000 is set. In the other
    // case a click on a window that is not the front document selects it.
    if (!palTestFlag(0x1000) && hostKitWindowKind(t) == 2) {
        palHideAll();
        WindowPtr first = palLayerWindow(10);
        if (first) hostKitHiliteWindow(first, 0);
    } else {
        WindowPtr front = winFrontDocument();
        if (front && front != t) palSelectWindow(t);
    }
}

static LRESULT hostChildSysCommand(HWND w, UINT msg, WPARAM wp, LPARAM lp, HostDefProc def) {
    // Windows uses the low four bits of the command itself: 0xF012 has to be read as 0xF010.
    WPARAM c = wp & ~WPARAM(0xF);
    // The kit is asked before the bookkeeping, which runs whatever the answer. The answer decides
    // at the end whether the default procedure gets the command.
    bool kitLeft = ASI_SysCommand(0, w, c) == 0;
    switch (c) {
        case SC_MAXIMIZE:
            hostSetMdiMaximized(1);
            hostForgetMinimized(w);
            break;
        case SC_MINIMIZE:
            hostSetMdiMaximized(0);
            hostPushMinimized(w);
            ASI_MDIDefaultState(1, 0);
            break;
        case SC_RESTORE:
            // Restoring a maximised window ends the maximised state for the documents; restoring a
            // minimised one leaves that state alone.
            if (IsZoomed(w)) {
                hostSetMdiMaximized(0);
                ASI_MDIDefaultState(1, 0);
            }
            hostForgetMinimized(w);
            break;
        case SC_CLOSE: hostForgetMinimized(w); break;
        default: break;
    }
    return kitLeft ? def(w, msg, wp, lp) : 0;
}

// A window on the minimised list is just taken off it. If instead a maximised window is concerned,
// the latest minimised one still alive is maximised in its place.
static void hostChildDestroyed(HWND w) {
    int16_t i = hostFindMinimized(w);
    if (i >= 0) {
        hostRemoveMinimized(i);
        return;
    }
    if (!IsZoomed(w)) return;
    HWND next = hostPopMinimized();
    if (next && hostMdiClient) SendMessageA(hostMdiClient, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(next), 0);
}

static LRESULT hostChildContextMenu(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    // The kit sees the click first; the front document is looked up afterwards, so the test uses
    // the state the click has left.
    LRESULT r = ASI_EventMouse(w, msg, wp, lp);
    WindowPtr t = ASI_GetwPtr(w);
    if (!t || t != winFrontDocument()) return r;
    winRefreshFront();
    int16_t x = int16_t(LOWORD(lp)), y = int16_t(HIWORD(lp));
    menuAdjust();
    int16_t menu = 0;
    switch (winKindOfWindow(t)) {
        case 1: {
            // Maps the area under the pointer to a menu: area 1 gives menu 3 and area 4 gives menu
            // 2. Other areas show no menu.
            static const int16_t byArea[5] = {0, 3, 4, 5, 2};
            int16_t area = svdWindowPoint(t, x, y);
            if (area >= 1 && area <= 4) menu = byArea[area];
            break;
        }
        case 2: menu = 251; break;
        case 4:
        case 6: menu = 2; break;
        default: break;
    }
    if (menu) {
        utilArrowCursor();
        menuPopUpAt(menu, x, y);
        // A menu command may have closed the window or given the handle another object, so both
        // are checked before t is used again.
        if (IsWindow(w) && ASI_GetwPtr(w) == t) winInvalPort(t);
    }
    return r;
}

static LRESULT hostChildColor(HWND w, UINT msg, WPARAM wp, LPARAM lp, HostDefProc def) {
    if (hostIsWin32s()) return def(w, msg, wp, lp);
    // Made on first use and kept in the shared variable. Windows goes on using the returned brush,
    // so it must not be deleted here.
    if (!hostFaceBrush) hostFaceBrush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    if (!hostFaceBrush) return def(w, msg, wp, lp);
    SetBkColor(reinterpret_cast<HDC>(wp), GetSysColor(COLOR_BTNFACE));
    return reinterpret_cast<LRESULT>(hostFaceBrush);
}

LRESULT hostChildWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp, bool mdi) {
    HostDefProc def = mdi ? DefMDIChildProcA : DefWindowProcA;
    switch (msg) {
        case WM_CREATE: DragAcceptFiles(w, TRUE); return def(w, msg, wp, lp);
        case WM_DESTROY: DragAcceptFiles(w, FALSE); return def(w, msg, wp, lp);
        case WM_MOVE:
        case WM_ERASEBKGND:
        case WM_HSCROLL:
        case WM_VSCROLL: return ASI_WindChange(w, msg, wp, lp);
        // The window object takes its new size before the kit hears of the change.
        case WM_SIZE: hostChildSize(w, wp, lp); return ASI_WindChange(w, msg, wp, lp);
        case WM_ACTIVATE:
        case WM_CHILDACTIVATE:
        case WM_MDIACTIVATE: ASI_EventActivate(w, msg, wp, lp); return def(w, msg, wp, lp);
        case WM_PAINT: return hostChildPaint(w, msg, wp, lp, def);
        // Returning 0 without the default procedure keeps Windows from destroying the window here.
        case WM_CLOSE: hostForgetMinimized(w); return 0;
        case WM_QUERYENDSESSION: return hostChildQueryEnd(w);
        case WM_SETCURSOR:
        case WM_NCHITTEST:
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONUP:
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONUP: return ASI_EventMouse(w, msg, wp, lp);
        case WM_RBUTTONDOWN: return hostChildContextMenu(w, msg, wp, lp);
        // The palettes and the front document are settled before the kit handles the activation
        // and supplies the answer to Windows.
        case WM_MOUSEACTIVATE: hostChildPaletteRule(w); return ASI_EventActivate(w, msg, wp, lp);
        case WM_GETMINMAXINFO:
            if (ASI_GetMinMaxInfo(w, lp)) return 0;
            return def(w, msg, wp, lp);
        case WM_DRAWITEM:
        case WM_MEASUREITEM: return ASI_UserItem(w, msg, wp, lp);
        case WM_NCCALCSIZE:
        case WM_NCPAINT:
        case WM_NCACTIVATE: return ASI_NCMessage(w, msg, wp, lp);
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
        case WM_DEADCHAR: ASI_EventKey(w, msg, wp, lp); return 0;
        case WM_COMMAND: ASI_EventCommand(w, msg, wp, lp); return def(w, msg, wp, lp);
        case WM_SYSCOMMAND: return hostChildSysCommand(w, msg, wp, lp, def);
        case WM_INITMENUPOPUP: ASI_FixupSystemMenu(w, wp); return def(w, msg, wp, lp);
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORSTATIC: return hostChildColor(w, msg, wp, lp, def);
        case WM_PARENTNOTIFY:
            // The notice goes to the parent, so w is the window that receives it, not the child
            // being destroyed.
            if (LOWORD(wp) == WM_DESTROY) hostChildDestroyed(w);
            return 0;
        case WM_DROPFILES: hostOpenDroppedFiles(w, reinterpret_cast<HDROP>(wp)); return 0;
        default: return def(w, msg, wp, lp);
    }
}

LRESULT CALLBACK hostSubWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    return hostChildWndProc(w, msg, wp, lp, false);
}

LRESULT CALLBACK hostSubMdiWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    return hostChildWndProc(w, msg, wp, lp, true);
}
