// The status bar: message, memory and clock panes, the once-a-second clock
// repaint and the help line of the menu item under the cursor.
#include <cstdio>
#include <cstring>

#include "host/hostglobals.h"
#include "host/logic/calendar.h"
#include "host/logic/statusrules.h"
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

// The pane texts live in the shared buffers sbStatusText and sbMemoryText; callers change them and
// then call sbRefresh, which paints at once, postpones the paint or skips it. sbPaint does all the
// drawing, for WM_PAINT as well as for these direct repaints, and remembers what it drew so that
// later calls can tell whether anything changed. A clock tick takes the same route with
// hostFlagClockRepaint set, which limits the work to the time. Menu help ends there too:
// sbMenuSelectHelp finds the string for an item, loads it into sbStatusText and refreshes.
int16_t sbBarHeight = 23, sbPaneWidth = 100;
// Right edge of the message pane at the last complete repaint. A different edge means the panes
// have moved, and sbPaint then redraws everything.
static int32_t sbLastEdge;
// The time last drawn. No real time has -1 in it, so this start value stands for "nothing drawn
// yet".
static SbClockShown sbShown = {-1, -1, -1};
// The submenu last highlighted and its help table. When the cursor moves into that submenu,
// sbMenuSelectHelp takes the table from here, because the search of the menu bar finds only
// top-level menus.
static HMENU sbLastSubMenu;
static int16_t sbLastSubTable = sbNoTable;

// The code is 110, plus 1 for seconds and plus 2 for the twelve-hour clock; both together give
// 113.
static int32_t sbTimeCode(void) {
    bool secs = hostTestSysFlags(hostFlagClockSeconds), twelve = hostTestSysFlags(hostFlagClock12);
    return twelve ? (secs ? 113 : 112) : (secs ? 111 : 110);
}

// Draws the left and top edges dark and the right and bottom edges light, which makes the pane
// look recessed. The lines form one path, so their order matters. The light pen is still selected
// on return, and the caller must deselect it before deleting it.
static void sbSunken(HDC dc, HPEN shadow, HPEN light, int x1, int x2, int top, int bottom) {
    SelectObject(dc, shadow);
    MoveToEx(dc, x1, bottom - 2, nullptr);
    LineTo(dc, x1, top + 2);
    LineTo(dc, x2, top + 2);
    SelectObject(dc, light);
    LineTo(dc, x2, bottom - 2);
    LineTo(dc, x1, bottom - 2);
}

static void sbFill(HDC dc, HBRUSH b, int l, int t, int r, int bt) {
    RECT rc = {l, t, r, bt};
    FillRect(dc, &rc, b);
}

// The bar's texts are in the program's characters; Windows draws them from
// UTF-16, every letter whole.
static void sbText(HDC dc, const char *text, int x, int y, int right, int top, int bottom) {
    // The text starts at the left edge of the clip, so a text too long for its pane is cut at the
    // right.
    RECT clip = {x, top, right, bottom};
    std::wstring wide = ASI_MacToWide(text, int32_t(std::strlen(text)));
    ExtTextOutW(dc, x, y, ETO_CLIPPED, &clip, wide.c_str(), UINT(wide.size()), nullptr);
}

// Measures the same UTF-16 text that sbText draws, so the widths match. If Windows cannot measure
// it, the width of the unconverted text is used.
static void sbTextExtent(HDC dc, const char *text, int16_t *w, int16_t *h) {
    std::wstring wide = ASI_MacToWide(text, int32_t(std::strlen(text)));
    SIZE size;
    if (GetTextExtentPoint32W(dc, wide.c_str(), int(wide.size()), &size)) {
        *w = int16_t(size.cx);
        *h = int16_t(size.cy);
        return;
    }
    hostTextExtent(dc, text, int16_t(std::strlen(text)), w, h);
}

// A text of Windows' (a string resource, a menu item) in the program's characters.
static void sbFromWide(const wchar_t *wide, char *out, size_t size) {
    std::string mac = ASI_WideToMac(wide, nullptr);
    // Keeps one byte for the terminator: a size of 59 takes at most 58 bytes. The size must be at
    // least 1, as size - 1 would wrap around at 0.
    size_t n = mac.size() < size - 1 ? mac.size() : size - 1;
    std::memcpy(out, mac.data(), n);
    out[n] = 0;
}

// The texts the bar shows, as last painted.
static char sbShownText[sizeof sbStatusText], sbShownMemory[sizeof sbMemoryText];

// Compares the two text panes only; the clock is tracked separately in sbShown.
static bool sbShowsCurrent(void) {
    return std::strcmp(sbShownText, sbStatusText) == 0 && std::strcmp(sbShownMemory, sbMemoryText) == 0;
}

// The layout mode decides what fits: 0 draws an empty frame, 1 the message, 2 adds the memory pane
// and 3 the clock. A full paint redraws background and borders, any other only clears the insides
// of the panes. With hostFlagClockRepaint set, a paint that is not full touches nothing but the
// time.
void sbPaint(HDC dc, bool full) {
    // Created on the first paint and kept in a global for the next ones. Under Win32s it is not
    // created, and the stock gray brush serves instead.
    if (!hostIsWin32s() && !hostFaceBrush) hostFaceBrush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    HBRUSH fill = hostFaceBrush ? hostFaceBrush : static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, fill);
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    RECT cr;
    GetClientRect(hostStatusBarWnd, &cr);
    int16_t mw, mh, rh, rw;
    sbTextExtent(dc, sbStatusText, &mw, &mh);
    int W = sbPaneWidth;
    SbLayout l;
    sbComputeLayout(cr.left, cr.right, W, mw, &l);
    // A short message still gets 100 pixels of room: a width of 40 gives 100, a width of 140 stays
    // 140.
    int m = mw < 100 ? 100 : mw;
    bool clockOnly = hostTestSysFlags(hostFlagClockRepaint);
    bool clock = hostTestSysFlags(hostFlagClock);
    char timeText[256] = "";
    int32_t hh = 0, mm = 0, ss = 0;
    if (clock) {
        double now = calNow();
        calFormat(now, timeText, sbTimeCode());
        calTimeParts(now, &hh, &mm, &ss);
    }
    bool draw = true;
    // Left edge of the time text, 10 pixels inside its pane: a right edge of 640 and a pane width
    // of 100 give 545.
    int clockFrom = cr.right - 5 - W + 10;
    if (l.mode == 0) {
        FillRect(dc, &cr, fill);
        sbSunken(dc, shadow, light, cr.left + 5, cr.right - 5, cr.top, cr.bottom);
        draw = false;
    } else {
        if (l.messageRight != sbLastEdge) full = true;
        if (full) {
            FillRect(dc, &cr, fill);
            sbSunken(dc, shadow, light, cr.left + 5, l.messageRight, cr.top, cr.bottom);
            if (l.mode >= 2) sbSunken(dc, shadow, light, l.memLeft, l.memRight, cr.top, cr.bottom);
            if (l.mode == 3) sbSunken(dc, shadow, light, l.clockLeft, l.clockRight, cr.top, cr.bottom);
            sbLastEdge = l.messageRight;
            // A complete repaint draws the whole time, so it is recorded here; otherwise the next
            // tick would be compared with an older time.
            if (l.mode == 3 && clock) sbShown = {hh, mm, ss};
        } else {
            if (!clockOnly) {
                sbFill(dc, fill, cr.left + 6, cr.top + 4, l.messageRight - 1, cr.bottom - 4);
                if (l.mode != 1) sbFill(dc, fill, l.memLeft + 1, cr.top + 4, l.memRight - 1, cr.bottom - 4);
            }
            if (clockOnly && l.mode != 3) draw = false;
            if (draw && l.mode == 3) {
                if (clock) {
                    int16_t part =
                        sbClockRepaintPart(&sbShown, hh, mm, ss, clockOnly, hostTestSysFlags(hostFlagClockSeconds));
                    if (part == sbClockNothing) {
                        draw = !clockOnly;
                    } else {
                        int from = clockFrom;
                        const char *colon = timeText;
                        // Finds the colon after which the time has changed. With "10:05:09", part
                        // 1 stops at the first colon and keeps "10:", part 2 stops at the second
                        // and keeps "10:05:". Part 0 skips the loop, and the whole time is erased.
                        for (int k = 0; k < part && colon; k++) colon = std::strchr(colon + (k ? 1 : 0), ':');
                        if (part > 0 && colon) {
                            int16_t pw, ph;
                            hostTextExtent(dc, timeText, int16_t(colon - timeText + 1), &pw, &ph);
                            from += pw;
                        }
                        // Erasing only the changed end avoids flicker. The full time is drawn
                        // again below, and its unchanged beginning falls on the same pixels.
                        sbFill(dc, fill, from, cr.top + 4, cr.right - 6, cr.bottom - 4);
                    }
                } else {
                    sbFill(dc, fill, clockFrom, cr.top + 4, cr.right - 6, cr.bottom - 4);
                }
            }
        }
    }
    if (draw) {
        SetBkMode(dc, TRANSPARENT);
        // The height of a fixed word centres all panes, so an empty message does not move the
        // line.
        hostTextExtent(dc, "Ready", 5, &rw, &rh);
        int y = (cr.bottom - cr.top - rh) / 2;
        if (!clockOnly) {
            sbText(dc, sbStatusText, cr.left + 15, y, cr.left + 15 + m, cr.top + 5, cr.bottom - 4);
            if (l.mode != 1) sbText(dc, sbMemoryText, l.memLeft + 10, y, l.memLeft + 10 + W, cr.top + 5, cr.bottom - 4);
        }
        if (clock && l.mode == 3) sbText(dc, timeText, clockFrom, y, clockFrom + W, cr.top + 2, cr.bottom - 3);
    }
    // The old objects go back first, because a pen must not be deleted while it is selected.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldFont);
    DeleteObject(shadow);
    DeleteObject(light);
    // A clock repaint did not draw these texts. Recording them anyway would make sbShowsCurrent
    // report a message as shown that never reached the screen.
    if (!clockOnly) {
        std::memcpy(sbShownText, sbStatusText, sizeof sbShownText);
        std::memcpy(sbShownMemory, sbMemoryText, sizeof sbShownMemory);
    }
}

// Long loops set the status text once a row or a step, and the main loop
// once an event ("Updating Window", then "Ready"); under Wine every paint
// is a dozen requests to the display. The bar is painted at once at most
// every sbPaintGap ms; a change in between is painted when the gap is over
// (a timer of the bar's), or by the next change after it, and only if the
// bar does not show it already.
enum : DWORD { sbPaintGap = 50 };
// Timer numbers belong to a window, so this one cannot clash with the clock timer of the frame.
enum : UINT_PTR { sbPaintTimer = 1 };
static DWORD sbLastPaint;
// What is still owed when the gap ends: a change of the texts, or just a clock tick. If either is
// set, the timer is already running.
static bool sbPaintPending, sbClockPending;

// Paints outside WM_PAINT. The gap counts from the end of the painting; without a device context
// nothing is painted and the old time stays.
static void sbPaintNow(bool full) {
    HDC dc = GetDC(hostStatusBarWnd);
    if (!dc) return;
    sbPaint(dc, full);
    ReleaseDC(hostStatusBarWnd, dc);
    sbLastPaint = GetTickCount();
}

// The change left by the gap, unless the bar shows it by now.
static void sbPaintLeft(HWND w) {
    // A Windows timer repeats until it is stopped, and this one should fire once.
    KillTimer(w, sbPaintTimer);
    // The flags are copied and cleared before painting, as sbClockTick goes through sbRefresh,
    // which reads and may set them again. A changed text repaints the clock as well, so the tick
    // counts only when no text changed.
    bool clock = sbClockPending, change = sbPaintPending && !sbShowsCurrent();
    sbPaintPending = sbClockPending = false;
    if (!hostTestSysFlags(hostFlagStatusBar)) return;
    if (change) sbPaintNow(true);
    else if (clock) sbClockTick();
}

// Windows may ask for any part of the bar, so WM_PAINT always repaints it whole. A postponed
// change stays marked, but sbPaintLeft then finds its text already shown and drops it.
LRESULT CALLBACK sbWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_TIMER && wp == sbPaintTimer) {
        sbPaintLeft(w);
        return 0;
    }
    if (msg != WM_PAINT) return DefWindowProcA(w, msg, wp, lp);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    sbPaint(dc, true);
    EndPaint(w, &ps);
    sbLastPaint = GetTickCount();
    return 0;
}

void sbRefresh(void) {
    ASI_BusyPoll();
    if (!hostStatusBarWnd || !hostTestSysFlags(hostFlagStatusBar)) return;
    bool clockOnly = hostTestSysFlags(hostFlagClockRepaint);
    if (!clockOnly && !sbPaintPending && sbShowsCurrent()) return;
    // Unsigned subtraction stays right when the tick count wraps: now 10 and a last paint at
    // 0xFFFFFFF6 give 20.
    DWORD now = GetTickCount(), since = now - sbLastPaint;
    if (since < sbPaintGap) {
        // The timer covers only the rest of the gap: 20 ms after a paint it is set to 30. Later
        // changes do not restart it, so a steady stream of them cannot put the paint off for ever.
        if (!sbPaintPending && !sbClockPending) SetTimer(hostStatusBarWnd, sbPaintTimer, sbPaintGap - since, nullptr);
        if (clockOnly) sbClockPending = true;
        else sbPaintPending = true;
        return;
    }
    // A clock's repaint leaves the message pane as it is.
    bool full = sbPaintPending && !clockOnly;
    // A text repaint includes the clock and settles both debts. A clock repaint must leave a
    // waiting text change and its timer alone.
    if (!clockOnly) {
        KillTimer(hostStatusBarWnd, sbPaintTimer);
        sbPaintPending = sbClockPending = false;
    }
    sbPaintNow(full);
}

// The flag is set only for the length of this call, as both sbRefresh and sbPaint read it. A tick
// postponed by the gap comes back here through sbPaintLeft.
void sbClockTick(void) {
    if (!hostStatusBarWnd || !hostTestSysFlags(hostFlagStatusBar) || !hostTestSysFlags(hostFlagClock)) return;
    hostSetSysFlags(hostFlagClockRepaint);
    sbRefresh();
    hostClearSysFlags(hostFlagClockRepaint);
}

// The text is cleared first, so a negative number or a missing string leaves the message empty. At
// most 99 bytes and a terminator are stored.
static void sbLoad(int32_t number) {
    sbStatusText[0] = 0;
    wchar_t text[100] = L"";
    if (number >= 0 && LoadStringW(hostInstance, UINT(number), text, 99) > 0) sbFromWide(text, sbStatusText, 100);
}

// String numbers start at 5700 for n = 1.
void sbShowStringResource(int16_t n) {
    sbLoad(int32_t(n) + 5699);
    sbRefresh();
}

// Returns -1 when the item is not in this menu. Submenus are not found this way, since Windows
// reports no id for them.
static int32_t hostMenuItemPosition(HMENU menu, UINT id) {
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; i++) {
        if (GetMenuItemID(menu, i) == id) return i;
    }
    return -1;
}

static void sbUnknownItem(void) {
    sbStatusText[0] = 0;
    palResetMenuHelpItem();
    sbRefresh();
}

// Takes the parameters of WM_MENUSELECT: the low word is an item's id, or its position if it opens
// a submenu, and the high word holds the flags. The menu gives a help table, table and position
// give a string number, and an item that cannot be placed clears the message.
void sbMenuSelectHelp(WPARAM wp, LPARAM lp) {
    UINT item = LOWORD(wp), flags = HIWORD(wp);
    HMENU menu = reinterpret_cast<HMENU>(lp);
    // Flags of 0xFFFF with no menu mean that the menu was closed. The system menu has no help
    // texts here.
    if ((flags == 0xFFFF && !menu) || (flags & MF_SYSMENU)) {
        sbStatusText[0] = 0;
        sbRefresh();
        return;
    }
    int16_t table;
    if (menu && menu == sbLastSubMenu) {
        if (sbLastSubTable == sbNoTable) return sbUnknownItem();
        table = sbLastSubTable;
    } else {
        HMENU bar = hostFrameWnd ? GetMenu(hostFrameWnd) : nullptr;
        if (!bar) return;
        int count = GetMenuItemCount(bar);
        table = sbNoTable;
        // Ten entries are searched from position 0, any other count from 1 to 10, as when a
        // maximised MDI child puts its system menu in front and shifts the rest by one.
        for (int pos = count == 10 ? 0 : 1; pos <= (count == 10 ? 9 : 10) && table == sbNoTable; pos++) {
            if (GetSubMenu(bar, pos) == menu) table = sbTableForBarPosition(pos, count);
        }
        if (table == sbNoTable) return sbUnknownItem();
    }
    int32_t p = (flags & MF_POPUP) ? int32_t(item) : hostMenuItemPosition(menu, item);
    if (p == -1) return sbUnknownItem();
    if (flags & MF_POPUP) {
        // Remembered for the next message, which may come from inside this submenu.
        sbLastSubMenu = GetSubMenu(menu, p);
        sbLastSubTable = sbSubTableFor(table, p);
    }
    SbHelpQuery q = {table, p, hostFileMenuFixedItems(), hostIsWin32s() != 0, iniReadDebugMenu() != 0};
    bool append = false;
    sbLoad(sbHelpStringNumber(&q, &append));
    // Some help strings end with the item's own name, which is added without its mnemonic mark.
    // The length given to strncat is the room left, less the terminator.
    if (append) {
        char title[59], plain[59];
        wchar_t wide[59] = L"";
        GetMenuStringW(menu, UINT(p), wide, 59, MF_BYPOSITION);
        sbFromWide(wide, title, sizeof title);
        hostStripMnemonic(title, plain, sizeof plain);
        std::strncat(sbStatusText, plain, sizeof sbStatusText - std::strlen(sbStatusText) - 1);
    }
    sbRefresh();
}

// Start-up hooks of the shell: layout listeners and the memory idle task.
int16_t sbMemoryIdle(void) {
    sbCheckFreeMemory();
    return 0;
}
// The arguments are not used; both layout calls work from the current state.
void hostToolBarStyleChanged(int32_t, int32_t) {
    hostLayoutMdiClient();
    hostLayoutToolBar();
}
void hostStatusBarStyleChanged(int32_t, int32_t) {
    hostLayoutMdiClient();
    hostLayoutStatusBar();
}
