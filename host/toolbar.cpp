// The toolbar below the frame's menu bar: 26 buttons drawn from the
// executable's bitmaps, enabled from the current table once per turn of the
// event loop, pressed like their menu commands, with tooltips from COMCTL32
// when it is there and the button's help line in the status bar.
#include "host/hostglobals.h"
#include <commctrl.h>

#include <cstring>

#include "host/logic/toolbar.h"
#include "shell/appmain.h"
#include "shell/appstate.h"
#include "shell/menus.h"
#include "shell/services.h"

// Runs the button bar as a small state machine on two shared values: the bits of TbStateWord (wide
// layout, mouse captured, held button drawn up) and gHeld, the button being pressed. tbWndProc
// passes mouse messages first to the tooltip and then to the press, move and release handlers, and
// a release over the held button selects a tool or sends a menu command. Drawing goes group by
// group: a group's bitmaps are loaded, blitted and freed on each pass, so nothing is cached
// between paints. For tooltips, tbLoadCommonControls has to succeed before tbCreateTooltips, and
// tbFreeCommonControls undoes both.
static uint16_t TbStateWord;
// Number of the button being pressed, counted from 1, or 0 for none. It keeps its value while the
// mouse is dragged off the button; tbUpAway then records that the button is drawn up.
static int16_t gHeld;
// Null until every button has been registered as a tool, and the relay and notify code do nothing
// while it is null.
static HWND gTooltip;
static HMODULE gComCtl;

static bool tbIsWide(void) { return TbStateWord & tbWide; }

// Button rectangles, hit tests and strip names all depend on this bit, so it is brought up to date
// before painting and before tooltip rectangles are computed.
static void tbUpdateLayoutBit(void) {
    if (GetSystemMetrics(SM_CXFULLSCREEN) >= tbWideScreen) TbStateWord |= tbWide;
    else TbStateWord &= uint16_t(~tbWide);
}

// Finds the colour table of a bitmap resource: its header and the number
// of entries, or null when it is not a 2, 16 or 256 colour bitmap.
static const BITMAPINFOHEADER *tbBitmapHeader(HINSTANCE instance, const char *name, int *colours) {
    HRSRC res = FindResourceA(instance, name, MAKEINTRESOURCEA(2));
    if (!res) return nullptr;
    DWORD size = SizeofResource(instance, res);
    HGLOBAL g = LoadResource(instance, res);
    const BITMAPINFOHEADER *h = g ? static_cast<const BITMAPINFOHEADER *>(LockResource(g)) : nullptr;
    if (!h || size < sizeof(BITMAPINFOHEADER) || h->biSize < sizeof(BITMAPINFOHEADER) || h->biSize > size)
        return nullptr;
    // A zero biClrUsed means a full table for the depth: 4 bits give 1 << 4 = 16 entries, 8 bits
    // give 256. Depths above 8 with no stated count give 0 and are refused on the next line.
    int n = h->biClrUsed ? int(h->biClrUsed) : (h->biBitCount <= 8 ? 1 << h->biBitCount : 0);
    if (n != 2 && n != 16 && n != 256) return nullptr;
    // The whole table must lie inside the resource, because the caller copies header and table in
    // one block. With a 40 byte header and 16 colours that is 40 + 64 = 104 bytes.
    if (h->biSize + DWORD(n) * 4 > size) return nullptr;
    *colours = n;
    return h;
}

static RGBQUAD tbQuad(COLORREF c) {
    RGBQUAD q;
    q.rgbRed = GetRValue(c);
    q.rgbGreen = GetGValue(c);
    q.rgbBlue = GetBValue(c);
    q.rgbReserved = 0;
    return q;
}

static bool tbSameColour(const RGBQUAD &q, int r, int g, int b) {
    return q.rgbRed == r && q.rgbGreen == g && q.rgbBlue == b;
}

// The bitmap with light grey, dark grey and (when asked) white replaced by
// the system's button colours, and pure blue by figure when figure is not
// CLR_INVALID; unchanged when one of the three greys is not in its table.
HBITMAP hostLoadMappedBitmap(HINSTANCE instance, const char *name, bool mapWhite, COLORREF figure) {
    int n = 0;
    const BITMAPINFOHEADER *h = tbBitmapHeader(instance, name, &n);
    if (!h || hostTestSysFlags(hostFlagWin32s)) return LoadBitmapA(instance, name);
    size_t headSize = h->biSize + size_t(n) * 4;
    BITMAPINFOHEADER *copy = static_cast<BITMAPINFOHEADER *>(std::malloc(headSize));
    if (!copy) return LoadBitmapA(instance, name);
    // Resource memory is not to be written to, so the colours are changed in this copy.
    std::memcpy(copy, h, headSize);
    RGBQUAD *table = reinterpret_cast<RGBQUAD *>(reinterpret_cast<char *>(copy) + copy->biSize);
    int light = -1, dark = -1, white = -1, blue = -1;
    // The first entry of each colour wins, and the search stops once all the wanted ones are
    // found. Blue holds the loop open only when a figure colour was given.
    for (int i = 0; i < n && (light < 0 || dark < 0 || white < 0 || (figure != CLR_INVALID && blue < 0)); i++) {
        if (light < 0 && tbSameColour(table[i], 192, 192, 192)) light = i;
        else if (dark < 0 && tbSameColour(table[i], 128, 128, 128)) dark = i;
        else if (white < 0 && tbSameColour(table[i], 255, 255, 255)) white = i;
        else if (blue < 0 && tbSameColour(table[i], 0, 0, 255)) blue = i;
    }
    // White is required even when mapWhite is false, whereas a missing blue merely leaves the
    // figure colour unused.
    if (light < 0 || dark < 0 || white < 0) {
        std::free(copy);
        return LoadBitmapA(instance, name);
    }
    table[light] = tbQuad(GetSysColor(COLOR_BTNFACE));
    table[dark] = tbQuad(GetSysColor(COLOR_BTNSHADOW));
    if (mapWhite) table[white] = tbQuad(GetSysColor(COLOR_BTNHIGHLIGHT));
    if (figure != CLR_INVALID && blue >= 0) table[blue] = tbQuad(figure);
    // The pixels follow the colour table directly, so the size of header and table together is
    // also their offset.
    const void *bits = reinterpret_cast<const char *>(h) + headSize;
    HDC screen = GetDC(nullptr);
    // Created against the screen so that the pixels are converted to its format and the result can
    // be selected into a memory context compatible with it.
    HBITMAP bm = CreateDIBitmap(screen, copy, CBM_INIT, bits, reinterpret_cast<BITMAPINFO *>(copy), DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    std::free(copy);
    return bm;
}

HBITMAP hostLoadSysColorBitmap(HINSTANCE instance, const char *name, bool mapWhite) {
    return hostLoadMappedBitmap(instance, name, mapWhite, CLR_INVALID);
}

// The bitmap stays selected for the next blit from it: under Wine each
// selection into the memory context asks for the displays afresh.
static void tbBlit(HDC dc, HDC mem, HBITMAP bm, int x, int y, int w, int h, int sx, int sy) {
    if (!bm) return;
    if (GetCurrentObject(mem, OBJ_BITMAP) != bm) SelectObject(mem, bm);
    BitBlt(dc, x, y, w, h, mem, sx, sy, SRCCOPY);
}

// The two bitmaps one group needs: face holds the up and down button backgrounds side by side,
// strip the icons with the enabled row above the disabled one. Filled by tbLoadGroup and released
// by tbFreeGroup.
struct TbBitmaps {
    HBITMAP face, strip;
    int iconSize;
};

// Takes groups 1 to 5 only, since the group is used as an index without a check. Group 5 alone has
// a second strip for the narrow layout.
static const char *tbStripName(int16_t group, bool wide) {
    static const char *const names[5] = {"FILEBUT", "SAVEAS", "ANALZBUT", "GRAPHBUT", "TMTOOLS"};
    if (group == 5 && !wide) return "SMTOOLS";
    return names[group - 1];
}

// Bit flags, so that one call can draw both parts and tbDrawGroup can step from one to the other
// by a shift.
enum { tbFace = 1, tbIcon = 2 };

// Draws button n up or down (pressed, or the current tool): its face, its
// icon or both (parts).
static void tbDrawButton(HDC dc, HDC mem, const TbBitmaps &b, int16_t n, bool down, bool forceEnabled, int parts) {
    bool wide = tbIsWide();
    TbRect r = tbButtonRect(n, wide);
    int face = r.right - r.left;
    // Faces are square, so the button's width serves as the height too and as the offset of the
    // pressed face in the bitmap.
    if (parts & tbFace) tbBlit(dc, mem, b.face, r.left, r.top, face, face, down ? face : 0, 0);
    if (!(parts & tbIcon)) return;
    int16_t dx, dy;
    tbIconOffset(n, wide, down, &dx, &dy);
    bool enabled = forceEnabled || tbIconRowEnabled(n, TbStateWord);
    int16_t group = tbButtonGroup(n), i = tbButtonIndex(n);
    // Indexes count from 1. The third icon of a 16 pixel strip starts at 16 * 2 = 32, and its
    // disabled form is at y = 16.
    int sx = b.iconSize * (i - 1), sy = enabled ? 0 : b.iconSize;
    // Every button of this group shows the first icon of its strip, whatever its index.
    if (group == 2) sx = 0;
    tbBlit(dc, mem, b.strip, r.left + dx, r.top + dy, b.iconSize, b.iconSize, sx, sy);
}

static TbBitmaps tbLoadGroup(int16_t group) {
    bool wide = tbIsWide();
    TbBitmaps b;
    const char *face = group < 5 ? "PLAINBT1" : (wide ? "ROUNDBTN" : "PLAINBT2");
    b.face = hostLoadSysColorBitmap(hostInstance, face, true);
    b.strip = hostLoadSysColorBitmap(hostInstance, tbStripName(group, wide), true);
    b.iconSize = group < 5 ? 16 : (wide ? 12 : 12);
    return b;
}

static void tbFreeGroup(TbBitmaps &b) {
    if (b.face) DeleteObject(b.face);
    if (b.strip) DeleteObject(b.strip);
}

// A button looks pressed while it is held or when it stands for the current tool. Passing 0 as
// held matches no button, as numbers start at 1.
static bool tbIsDown(int16_t n, int16_t held) {
    if (n == held) return true;
    return tbToolNumber(n) && tbToolNumber(n) == palCurrentTool();
}

// The faces first, then the icons over them: two selections a group, not
// two a button (the buttons never overlap).
static void tbDrawGroup(HDC dc, int16_t group) {
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = GetCurrentObject(mem, OBJ_BITMAP);
    TbBitmaps b = tbLoadGroup(group);
    for (int parts = tbFace; parts <= tbIcon; parts <<= 1)
        for (int16_t n = 1; n <= tbButtonCount; n++)
            if (tbButtonGroup(n) == group)
                tbDrawButton(dc, mem, b, n, tbIsDown(n, (TbStateWord & tbUpAway) ? 0 : gHeld), false, parts);
    // The last strip is still selected here, and GDI does not delete a bitmap that is selected
    // into a context, so the old one goes back before the group is freed.
    SelectObject(mem, old);
    tbFreeGroup(b);
    DeleteDC(mem);
}

// Bit g of the mask stands for group g, so group 3 is 1 << 3 = 8 and bit 0 has no meaning here.
static void tbRedrawGroups(uint16_t mask) {
    if (!hostToolBarWnd || !mask) return;
    HDC dc = GetDC(hostToolBarWnd);
    for (int16_t g = 1; g <= 5; g++)
        if (mask & (1 << g)) tbDrawGroup(dc, g);
    ReleaseDC(hostToolBarWnd, dc);
}

// One button drawn on its own while held: always its enabled row.
static void tbDrawOne(int16_t n, bool down) {
    HDC dc = GetDC(hostToolBarWnd);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = GetCurrentObject(mem, OBJ_BITMAP);
    TbBitmaps b = tbLoadGroup(tbButtonGroup(n));
    tbDrawButton(dc, mem, b, n, down, true, tbFace | tbIcon);
    SelectObject(mem, old);
    tbFreeGroup(b);
    DeleteDC(mem);
    ReleaseDC(hostToolBarWnd, dc);
}

static void tbPaint(HWND w) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    // The screen may have changed size since the last paint, so the layout is chosen again before
    // any button is placed.
    tbUpdateLayoutBit();
    RECT r;
    GetClientRect(w, &r);
    HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_PEN));
    // The client rectangle's bottom is exclusive, so the last visible row is bottom - 1.
    MoveToEx(dc, r.left, r.bottom - 1, nullptr);
    LineTo(dc, r.right, r.bottom - 1);
    SelectObject(dc, old);
    for (int16_t g = 1; g <= 5; g++) tbDrawGroup(dc, g);
    EndPaint(w, &ps);
}

// Replaces the status text with the button's help line. The text ends up empty when there is no
// string id or the string cannot be loaded, which is how callers clear it with 0.
void tbShowButtonHelp(int16_t n) {
    sbStatusText[0] = 0;
    int16_t id = tbHelpStringId(n);
    if (id && !LoadStringA(hostInstance, UINT(id), sbStatusText, 99)) sbStatusText[0] = 0;
    sbRefresh();
}

// The tools are registered without subclassing, so the tooltip learns of mouse activity only
// through the messages rebuilt and forwarded here.
static void tbRelay(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (!gTooltip) return;
    MSG m;
    m.hwnd = w;
    m.message = msg;
    m.wParam = wp;
    m.lParam = lp;
    m.time = GetTickCount();
    m.pt.x = short(LOWORD(lp));
    m.pt.y = short(HIWORD(lp));
    SendMessageA(gTooltip, TTM_RELAYEVENT, 0, LPARAM(&m));
}

static void tbButtonDown(HWND w, int16_t x, int16_t y) {
    int16_t n = tbHitTest(x, y, tbIsWide());
    if (!n) return;
    tbShowButtonHelp(n);
    SetCapture(w);
    // The capture is taken before the tests below, so pressing a disabled button or the current
    // tool still shows its help until the release. gHeld stays 0 then, and the release runs no
    // command.
    TbStateWord |= tbCaptured;
    if (tbIsButtonDisabledRule(n, TbStateWord)) return;
    if (tbToolNumber(n) && tbToolNumber(n) == palCurrentTool()) return;
    gHeld = n;
    tbDrawOne(n, true);
    // The button has just been drawn down, so the bit must agree or the next move would misjudge
    // what is on screen.
    TbStateWord &= uint16_t(~tbUpAway);
}

// Redraws only when the pointer crosses the edge of the held button. tbUpAway remembers the last
// state drawn, so moves within or outside the button cost nothing.
static void tbMouseMove(int16_t x, int16_t y) {
    if (!(TbStateWord & tbCaptured) || !gHeld) return;
    bool over = tbHitTest(x, y, tbIsWide()) == gHeld;
    if (over && (TbStateWord & tbUpAway)) {
        tbDrawOne(gHeld, true);
        TbStateWord &= uint16_t(~tbUpAway);
    } else if (!over && !(TbStateWord & tbUpAway)) {
        tbDrawOne(gHeld, false);
        TbStateWord |= tbUpAway;
    }
}

static void tbButtonUp(void) {
    tbShowButtonHelp(0);
    ReleaseCapture();
    TbStateWord &= uint16_t(~tbCaptured);
    if (!gHeld) return;
    int16_t n = gHeld;
    // Read before the bit is changed below: the press counts only if the button was still drawn
    // down at the release.
    bool released = !(TbStateWord & tbUpAway);
    // Cleared before the command runs, so a repaint during it finds no held button.
    gHeld = 0;
    TbStateWord |= tbUpAway;
    if (!released) return;
    // A tool button's look depends on the current tool as well, so its whole group is redrawn
    // instead of this one button being forced up.
    if (tbToolNumber(n)) tbRedrawGroups(tbRedrawTools);
    else tbDrawOne(n, false);
    // 0 is sent first and then one call for each key held down, so the command sees the keys as
    // they are at the release.
    appSetEventModifier(0);
    if (GetKeyState(VK_SHIFT) < 0) appSetEventModifier(1);
    if (GetKeyState(VK_CONTROL) < 0) appSetEventModifier(2);
    if (GetKeyState(VK_MENU) < 0) appSetEventModifier(3);
    if (int16_t tool = tbToolNumber(n)) {
        palCheckTool(tool);
        palSelectTool(tool);
        // Drawn again because the selection has just moved: the former tool comes up and the new
        // one goes down.
        tbRedrawGroups(tbRedrawTools);
        return;
    }
    int16_t item;
    int16_t menu = tbMenuChoice(n, &item);
    appMenuCommand(menu, item, -1, -1);
}

// The help line follows the tooltip. On show, the tip's text is fetched and matched back to a
// button number; on pop, the line is cleared.
static void tbNotify(const NMHDR *h) {
    if (!gTooltip || h->hwndFrom != gTooltip) return;
    if (h->code == TTN_SHOW) {
        char text[81];
        TOOLINFOA ti;
        std::memset(&ti, 0, sizeof ti);
        ti.cbSize = sizeof ti;
        text[0] = 0;
        ti.lpszText = text;
        ti.hwnd = hostToolBarWnd;
        ti.uId = h->idFrom;
        SendMessageA(gTooltip, TTM_GETTEXTA, sizeof text, LPARAM(&ti));
        text[80] = 0;
        tbShowButtonHelp(tbButtonOfTooltip(text));
    } else if (h->code == TTN_POP) {
        tbShowButtonHelp(0);
    }
}

LRESULT CALLBACK tbWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    // Taken as signed values because, with the mouse captured, positions left of or above the bar
    // are negative.
    int16_t x = int16_t(short(LOWORD(lp))), y = int16_t(short(HIWORD(lp)));
    switch (msg) {
        case WM_PAINT: tbPaint(w); return 0;
        case WM_NOTIFY: tbNotify(reinterpret_cast<const NMHDR *>(lp)); return 0;
        case WM_MOUSEMOVE:
            tbRelay(w, msg, wp, lp);
            tbMouseMove(x, y);
            return 0;
        case WM_LBUTTONDOWN:
            tbRelay(w, msg, wp, lp);
            tbButtonDown(w, x, y);
            return 0;
        case WM_LBUTTONUP:
            tbRelay(w, msg, wp, lp);
            tbButtonUp();
            return 0;
        default: return DefWindowProcA(w, msg, wp, lp);
    }
}

// Lets the rule compare the old state word with the current menu table state, then redraws just
// the groups it reports as changed. Without a toolbar the state word is left alone.
void tbSyncWithFrontWindow(void) {
    if (!hostToolBarWnd) return;
    uint16_t redraw;
    TbStateWord = tbSyncRule(TbStateWord, menuTableState(), &redraw);
    tbRedrawGroups(redraw);
}

void tbRedrawToolsButton(void) { tbRedrawGroups(tbRedrawTools); }

uint16_t tbStateWord(void) { return TbStateWord; }

// Bound from the system folder only, so that a planted copy in the
// documents' folder is never loaded.
int16_t tbLoadCommonControls(void) {
    if (hostTestSysFlags(hostFlagWin32s) || gComCtl) return gComCtl != nullptr;
    gComCtl = hostLoadOptionalLibrary("COMCTL32.DLL", true);
    if (!gComCtl) return 0;
    INITCOMMONCONTROLSEX icc;
    icc.dwSize = sizeof icc;
    icc.dwICC = ICC_BAR_CLASSES;
    typedef BOOL(WINAPI * InitProc)(const INITCOMMONCONTROLSEX *);
    // Looked up at run time because older COMCTL32 libraries do not export it. The function
    // reports success without it.
    InitProc init =
        reinterpret_cast<InitProc>(reinterpret_cast<void *>(GetProcAddress(gComCtl, "InitCommonControlsEx")));
    if (init) init(&icc);
    return 1;
}

void tbFreeCommonControls(void) {
    // The window goes first because its class code lives in the library released below. Both
    // handles are then cleared, so a second call does nothing.
    if (gTooltip) DestroyWindow(gTooltip);
    gTooltip = nullptr;
    if (gComCtl) FreeLibrary(gComCtl);
    gComCtl = nullptr;
}

// All or nothing: if one button cannot be added, the window is destroyed and null is returned,
// leaving gTooltip null. The library must have been loaded beforehand.
HWND tbCreateTooltips(HWND toolbar) {
    gTooltip = nullptr;
    if (hostTestSysFlags(hostFlagWin32s) || !gComCtl) return nullptr;
    HWND tip = CreateWindowExA(0, "tooltips_class32", nullptr, TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, toolbar, nullptr, hostInstance, nullptr);
    if (!tip) return nullptr;
    tbUpdateLayoutBit();
    for (int16_t n = 1; n <= tbButtonCount; n++) {
        TOOLINFOA ti;
        std::memset(&ti, 0, sizeof ti);
        ti.cbSize = sizeof ti;
        ti.hwnd = toolbar;
        // Tool ids count from 0 while buttons count from 1, so button 1 has id 0.
        ti.uId = UINT_PTR(n - 1);
        TbRect r = tbButtonRect(n, tbIsWide());
        SetRect(&ti.rect, r.left, r.top, r.right, r.bottom);
        ti.hinst = hostInstance;
        ti.lpszText = const_cast<char *>(tbTooltipText(n));
        if (!SendMessageA(tip, TTM_ADDTOOLA, 0, LPARAM(&ti))) {
            DestroyWindow(tip);
            return nullptr;
        }
    }
    gTooltip = tip;
    return tip;
}

HWND tbTooltipWindow(void) { return gTooltip; }
