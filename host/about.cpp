// The About box and the splash screen: one window class showing the title
// picture, the version and the notices, and a small figure that jumps into
// the title before a balloon with a message chosen at random. The splash
// screen closes itself after the balloon; the About box repeats the jump
// until it is closed.
#include "host/hostglobals.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/logic/aboutrules.h"

enum : int16_t { aboutTimerAnim = 555, aboutTimerAbout = 444, aboutTimerSplash = 666, aboutOkButton = 669 };

// 1 is the splash screen; 0 gives the window a caption and an OK button.
static int16_t AboutMode;
static HWND gAboutWnd;
// The id of the timer now running, or 0. aboutPaint starts a jump only at 0, so a repaint during a
// jump or a balloon does not restart it.
static int16_t gTimer;
// Nonzero lets the splash survive one loss of activation, which clears it again.
static int16_t gSplashHold;
// gPhase runs from 1 to 8 and indexes kFrames; gStep counts the timer ticks within a phase.
static int16_t gPhase = 1, gStep;
static int32_t gBaseX = 32, gBaseY = 170;
// The jump is a half circle: gOffset runs from -gRadius towards gRadius, and gHeight is the height
// above gBaseY at that offset.
static double gRadius, gOffset, gHeight;
static COLORREF gFigureColor = RGB(0, 0, 255);
static char gNote[400];

static bool aboutSplash(void) { return AboutMode == 1; }
// The top of the title picture, which must stay equal to 80 + dy in hostPaintAbout: the figure is
// clipped here and its landing is measured against it.
static int32_t aboutTitleLine(void) { return aboutSplash() ? 85 : 80; }

static double hostSafeDivide(double a, double b) { return b == 0 ? -1 : a / b; }
Boolean hostHasFdivFlaw(void) { return aboutHasFdivFlaw(hostSafeDivide); }

// The remainder keeps the argument within 0 to 32767 even where RAND_MAX is larger.
void hostPickFigureColor(void) { gFigureColor = COLORREF(aboutFigureColor(std::rand() % 32768)); }

static int32_t clientWidth(HWND w) {
    RECT r;
    GetClientRect(w, &r);
    return r.right - r.left;
}

// Draws nothing for a null bitmap, so callers need not check a failed load. The bitmap is selected
// out again before the memory DC goes, which lets the caller delete it.
static void aboutBlit(HDC dc, HBITMAP bm, int x, int y, int w, int h) {
    if (!bm) return;
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bm);
    BitBlt(dc, x, y, w, h, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
}

// The negative height asks for the character height rather than the cell height. "Arial Bold" is
// requested as Arial with a bold weight. The caller deletes the font.
static HFONT aboutFont(const char *face, int height) {
    bool bold = std::strcmp(face, "Arial Bold") == 0;
    return CreateFontA(-height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0,
                       bold ? "Arial" : face);
}

static int32_t dcTextWidth(void *ctx, const char *text, int32_t n) {
    int16_t w = 0, h = 0;
    hostTextExtent(static_cast<HDC>(ctx), text, int16_t(n), &w, &h);
    return w;
}

// Carries the pen position from one wrapped line to the next; lastY stays at the starting y when
// no line is drawn.
struct WrapDraw {
    HDC dc;
    int32_t x, y, lastY;
};

static void wrapLine(void *ctx, const char *s, int32_t n) {
    WrapDraw *d = static_cast<WrapDraw *>(ctx);
    TextOutA(d->dc, d->x, d->y, s, n);
    d->lastY = d->y;
    d->y += 13;
}

// Returns the y of the last line drawn, not the one after it, so callers add their own gap. Three
// lines from y 259 are drawn at 259, 272 and 285, and 285 is returned.
int32_t hostDrawWrappedText(HDC dc, int32_t x, int32_t y, const char *text, int32_t limit) {
    WrapDraw d = {dc, x, y, y};
    aboutWrapText(text, limit, dcTextWidth, dc, wrapLine, &d);
    return d.lastY;
}

static void aboutLoad(UINT id, char *buf, int size) {
    if (!LoadStringA(hostInstance, id, buf, size)) buf[0] = 0;
}

// Draws the bevel from right and bottom alone, so the rectangle must start at 0,0 as a client
// rectangle does.
static void aboutRaisedFrame(HDC dc, const RECT &r) {
    COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
    int R = r.right, B = r.bottom;
    POINT right[4] = {{R, 0}, {R, B}, {R - 5, B - 5}, {R - 5, 5}},
          bottom[4] = {{0, B}, {R, B}, {R - 5, B - 5}, {5, B - 5}};
    POINT left[4] = {{0, 0}, {0, B}, {5, B - 5}, {5, 5}}, top[4] = {{0, 0}, {R, 0}, {R - 5, 5}, {5, 5}};
    // Without a pen the four bevel sides are filled with no outline; the edge lines are drawn
    // afterwards.
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    HBRUSH sb = CreateSolidBrush(shadow), lb = CreateSolidBrush(light);
    HGDIOBJ oldBrush = SelectObject(dc, sb);
    Polygon(dc, right, 4);
    Polygon(dc, bottom, 4);
    SelectObject(dc, lb);
    Polygon(dc, left, 4);
    Polygon(dc, top, 4);
    // A brush must be out of the DC before it is deleted; the pens below follow the same rule.
    SelectObject(dc, oldBrush);
    DeleteObject(sb);
    DeleteObject(lb);
    HPEN sp = CreatePen(PS_SOLID, 1, shadow), lp = CreatePen(PS_SOLID, 1, light);
    SelectObject(dc, sp);
    // The hollow brush makes Rectangle draw outlines alone and leaves the filled bevel as it is.
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 5, 5, R - 5, B - 5);
    MoveToEx(dc, 0, 0, nullptr), LineTo(dc, 5, 5);
    MoveToEx(dc, R - 1, 0, nullptr), LineTo(dc, R - 6, 5);
    MoveToEx(dc, 0, B - 1, nullptr), LineTo(dc, 5, B - 6);
    MoveToEx(dc, R - 1, B - 1, nullptr), LineTo(dc, R - 6, B - 6);
    // A dark outline and a light one shifted by a pixel form a groove. Its innermost light row at
    // the top is row 11, which is why hostAnimStep erases from row 12 down in the splash.
    Rectangle(dc, 10, 10, R - 11, B - 11);
    SelectObject(dc, lp);
    Rectangle(dc, 11, 11, R - 10, B - 10);
    SelectObject(dc, oldPen);
    DeleteObject(sp);
    DeleteObject(lp);
}

// Paints the whole still picture each time and lets the paint DC clip it. In the splash the
// contents move down 5 pixels to make room for the raised frame.
static void hostPaintAbout(HWND w, HDC dc) {
    RECT r;
    GetClientRect(w, &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    int dy = 0;
    if (aboutSplash()) {
        aboutRaisedFrame(dc, r);
        dy = 5;
    }
    int cw = r.right - r.left;
    HBITMAP title = hostLoadSysColorBitmap(hostInstance, "QTITLE", true);
    aboutBlit(dc, title, cw - 232, 80 + dy, 182, 80);
    if (title) DeleteObject(title);
    SetBkMode(dc, TRANSPARENT);
    int c = cw / 2;
    char label[64], version[64], build[32];
    aboutLoad(2500, label, sizeof label);
    aboutLoad(2506, version, sizeof version);
    aboutLoad(2507, build, sizeof build);
    HFONT bold = aboutFont("Arial Bold", 13), plain = aboutFont("Arial", 13), small = aboutFont("ASI_System", 9);
    HGDIOBJ old = SelectObject(dc, bold);
    int16_t lw = 0, lh = 0;
    hostTextExtent(dc, label, int16_t(std::strlen(label)), &lw, &lh);
    // The label ends at the centre line and the version starts 5 pixels to the right of it.
    TextOutA(dc, c - lw, 180 + dy, label, int(std::strlen(label)));
    SelectObject(dc, plain);
    TextOutA(dc, c + 5, 180 + dy, version, int(std::strlen(version)));
    if (iniReadShowBuildNum() == 1) {
        int16_t vw = 0, vh = 0;
        hostTextExtent(dc, version, int16_t(std::strlen(version)), &vw, &vh);
        TextOutA(dc, c + 5 + vw + 5, 180 + dy, build, int(std::strlen(build)));
    }
    SelectObject(dc, small);
    char copyright[128], notice[256], web[128];
    aboutLoad(2504, copyright, sizeof copyright);
    aboutLoad(2505, notice, sizeof notice);
    aboutLoad(2516, web, sizeof web);
    int16_t cwid = 0, ch = 0;
    hostTextExtent(dc, copyright, int16_t(std::strlen(copyright)), &cwid, &ch);
    int x = c - cwid / 2, y = 241 + dy;
    TextOutA(dc, x, y, copyright, int(std::strlen(copyright)));
    y = hostDrawWrappedText(dc, x, y + 13, notice, cwid);
    y = hostDrawWrappedText(dc, x, y + 13, web, cwid);
    // This note uses the 80 extra pixels of height that hostShowAboutWindow adds under the same
    // condition.
    if (hostHasFdivFlaw()) {
        char a[200], b[200], d[200];
        aboutLoad(4098, a, sizeof a);
        aboutLoad(4099, b, sizeof b);
        aboutLoad(4100, d, sizeof d);
        std::snprintf(gNote, sizeof gNote, "%s%s%s", a, b, d);
        SetTextColor(dc, RGB(255, 0, 0));
        hostDrawWrappedText(dc, x, y + 18, gNote, cwid);
        SetTextColor(dc, RGB(0, 0, 0));
    }
    SelectObject(dc, old);
    DeleteObject(bold);
    DeleteObject(plain);
    DeleteObject(small);
    // A repaint in the middle of a jump also picks anew, so the figure may change colour on the
    // way.
    hostPickFigureColor();
}

static void hostAnimInit(HWND w) {
    gBaseX = 32;
    gBaseY = aboutSplash() ? 175 : 170;
    // For a client width of 400 the radius is 200 - 10 - 32 = 158, so x runs from 32 to at most
    // about 348 and the top of the arc lies 158 above the base.
    gRadius = double((clientWidth(w) / 2 - 10) - 32);
    gOffset = -gRadius;
    gHeight = 0;
    gPhase = 1;
    gStep = 0;
    hostPickFigureColor();
}

static const char *const kFrames[9] = {"",        "SPLASH1", "SPLASH2", "SPLASH3", "SPLASH2",
                                       "SPLASH4", "SPLASH5", "SPLASH6", "SPLASH7"};

// One step of the jump; true when the figure has landed (or a frame is
// missing, which ends the jump at once).
static bool hostAnimStep(HWND w) {
    // The position comes from the offset and height left by the previous step; they are advanced
    // after drawing.
    int x = int(gBaseX + gRadius + gOffset), y = int(gBaseY - gHeight);
    bool draw = true;
    // Phases 1 to 4 last 5, 3, 3 and 3 ticks and draw just on their first tick, as the figure
    // stands still. From phase 5 on each tick draws and moves. Phase 8 has no tick limit and lasts
    // until the landing.
    if (gPhase < 8) {
        if (gStep == 0) gStep = 1;
        else {
            gStep++;
            int len = gPhase >= 2 && gPhase <= 4 ? 3 : 5;
            if (gStep >= len) {
                gPhase++;
                gStep = 0;
            }
            if (gPhase < 5) draw = false;
        }
    }
    if (!draw) return false;
    HBITMAP bm = hostLoadMappedBitmap(hostInstance, kFrames[gPhase], true, gFigureColor);
    if (!bm) return true;
    HDC dc = GetDC(w);
    int line = aboutTitleLine();
    // On the way down, once the feet reach the title, drawing is cut off at the title's top edge
    // so that the figure seems to sink into it.
    bool sinking = gPhase == 8 && gOffset > 0 && y + 32 >= line;
    if (sinking) IntersectClipRect(dc, 0, aboutSplash() ? 5 : 0, clientWidth(w), line);
    aboutBlit(dc, bm, x, y, 32, 32);
    DeleteObject(bm);
    bool landed = false;
    if (gPhase >= 5) {
        // The rising figure leaves its old lower part below the new position. With a radius of 158
        // the first move lifts it sqrt(158² - 157²), about 17 pixels, well within the 32 rows
        // cleared here.
        if (gPhase <= 6) {
            RECT below = {x, y + 32, x + 32, y + 64};
            FillRect(dc, &below, GetSysColorBrush(COLOR_BTNFACE));
        }
        gOffset += gPhase == 5 ? 1 : gPhase == 8 ? 3 : 2;
        double hh = gRadius * gRadius - gOffset * gOffset;
        // The last step can pass the radius and make the difference negative, so the height is
        // held at 0.
        gHeight = hh > 0 ? std::sqrt(hh) : 0;
        if (gPhase == 8 && gOffset > 0) {
            // Clears part of the trail above the falling figure, stopping at the window's top or,
            // in the splash, inside the frame.
            int t = y - 32 < 0 ? 0 : y - 32;
            if (aboutSplash()) t += 12;
            RECT strip = {x, t, x + 5, y};
            FillRect(dc, &strip, GetSysColorBrush(COLOR_BTNFACE));
            // Landing comes when at least 8 of the 32 rows are hidden: in the About box, with the
            // line at 80, from y 56 on.
            landed = y + 24 >= line;
        }
        if (gOffset > gRadius) landed = true;  // never past the arc's end
    }
    ReleaseDC(w, dc);
    return landed;
}

// Draws straight into the window, outside WM_PAINT, so a later repaint of this area wipes the
// balloon.
void hostDrawBalloon(HWND w) {
    HDC dc = GetDC(w);
    int bx = 15, by = aboutSplash() ? 25 : 20;
    HBITMAP bm = hostLoadSysColorBitmap(hostInstance, "WBALLOON", false);
    aboutBlit(dc, bm, bx, by, 260, 50);
    if (bm) DeleteObject(bm);
    char msg[160];
    // 0 to 6 pick a fixed string, 7 the message from the settings and 8 a greeting built around
    // the user's name.
    int k = std::rand() % 9;
    if (k <= 6) {
        aboutLoad(UINT(3010 + k), msg, 80);
    } else if (k == 7) {
        char def[80], value[256];
        aboutLoad(3017, def, sizeof def);
        if (!iniRulesReadText(&hostWinProfile, "Preferences", "Message", value)) {
            std::strcpy(value, def);
        } else {
            // The settings' texts are UTF-8; the balloon draws in the code page.
            std::wstring wide = ASI_Utf8ToWide(value);
            // The length -1 converts the terminator too; a failed conversion, such as a text too
            // long for the buffer, gives an empty message.
            int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, value, sizeof value, nullptr, nullptr);
            if (n <= 0) value[0] = 0;
        }
        // Cuts the message to 50 characters and a terminator.
        std::snprintf(msg, 51, "%s", value);
    } else {
        char name[51] = "", a[40], b[40];
        DWORD n = sizeof name;
        // A name too long for the buffer makes the call fail, and the string resource takes its
        // place.
        if (!GetUserNameA(name, &n) || !name[0]) aboutLoad(3020, name, sizeof name);
        name[50] = 0;
        aboutLoad(3018, a, sizeof a);
        aboutLoad(3019, b, sizeof b);
        std::snprintf(msg, sizeof msg, "%s%s%s", a, name, b);
    }
    HFONT f = aboutFont("Arial Bold", 13);
    HGDIOBJ old = SelectObject(dc, f);
    SetBkMode(dc, TRANSPARENT);
    int len = int(std::strlen(msg));
    int16_t mw = 0, mh = 0;
    hostTextExtent(dc, msg, int16_t(len), &mw, &mh);
    if (mw < 221) {
        TextOutA(dc, bx + (251 - mw) / 2, by + (50 - mh) / 2, msg, len);
    } else {
        // The character at the split is left out: the first line ends before it and the second
        // starts after it.
        int split = aboutBalloonSplit(msg, len);
        int16_t w1 = 0, w2 = 0, h = 0;
        hostTextExtent(dc, msg, int16_t(split), &w1, &h);
        hostTextExtent(dc, msg + split + 1, int16_t(len - split - 1), &w2, &h);
        // Centres two lines with a 4 pixel gap in the 50 pixel balloon: a text height of 16 gives
        // (50 - 36) / 2 = 7 pixels above.
        int top = by + (50 - (2 * h + 4)) / 2;
        TextOutA(dc, bx + (251 - w1) / 2, top, msg, split);
        TextOutA(dc, bx + (251 - w2) / 2, top + h + 4, msg + split + 1, len - split - 1);
    }
    SelectObject(dc, old);
    DeleteObject(f);
    ReleaseDC(w, dc);
}

// If no timer can be had, gTimer stays 0 and the next paint tries again. Otherwise the first frame
// is drawn at once.
static void aboutStartAnimation(HWND w) {
    hostAnimInit(w);
    if (!SetTimer(w, aboutTimerAnim, 10, nullptr)) {
        MessageBeep(UINT(-1));
        return;
    }
    gTimer = aboutTimerAnim;
    hostAnimStep(w);
}

static void aboutPaint(HWND w) {
    // After a finished jump the old balloon and figure must go. Widening the update region has to
    // come before BeginPaint, which would otherwise clip the painting to the small corner that
    // aboutTimer invalidated.
    if (!aboutSplash() && gTimer == 0 && gPhase != 1) {
        RECT band = {0, 0, clientWidth(w), 80}, balloon = {0, 0, 305, 100};
        InvalidateRect(w, &band, TRUE);
        InvalidateRect(w, &balloon, TRUE);
    }
    hostSetSystemDialogUp(1);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    hostPaintAbout(w, dc);
    EndPaint(w, &ps);
    // This follows the painting, as the first frame is drawn immediately and would be painted
    // over.
    if (gTimer == 0) aboutStartAnimation(w);
}

static void aboutTimer(HWND w, WPARAM id) {
    if (id == aboutTimerAnim) {
        if (!hostAnimStep(w)) return;
        KillTimer(w, aboutTimerAnim);
        hostDrawBalloon(w);
        int16_t next = aboutSplash() ? aboutTimerSplash : aboutTimerAbout;
        gTimer = SetTimer(w, UINT_PTR(next), 2500, nullptr) ? next : 0;
    } else if (id == aboutTimerAbout) {
        KillTimer(w, aboutTimerAbout);
        gTimer = 0;
        // The corner only serves to bring a WM_PAINT; with gTimer at 0, aboutPaint enlarges the
        // area and starts the next jump.
        RECT corner = {0, 0, 5, 5};
        InvalidateRect(w, &corner, FALSE);
    } else if (id == aboutTimerSplash) {
        PostMessageA(w, WM_CLOSE, 0, 0);
    }
}

LRESULT CALLBACK hostSplashWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_PAINT: aboutPaint(w); return 0;
        case WM_TIMER: aboutTimer(w, wp); return 0;
        case WM_ACTIVATE:
            if (LOWORD(wp) == WA_INACTIVE) {
                // The hold is used up by this one deactivation, and clearing it puts the splash
                // back on top.
                if (gSplashHold) hostSetSplashHold(0);
                else PostMessageA(w, WM_CLOSE, 0, 0);
            }
            return 0;
        case WM_CHAR:
            if (wp == 13 || wp == 27) PostMessageA(w, WM_CLOSE, 0, 0);  // Enter, or Escape as in any box
            return 0;
        case WM_COMMAND:
            if (!aboutSplash() && LOWORD(wp) == aboutOkButton) PostMessageA(w, WM_CLOSE, 0, 0);
            return 0;
        case WM_LBUTTONDOWN:
            if (aboutSplash()) PostMessageA(w, WM_CLOSE, 0, 0);
            return 0;
        case WM_CLOSE:
            // Undoes the SetCapture made when the splash was shown.
            if (aboutSplash()) ReleaseCapture();
            if (gTimer) KillTimer(w, UINT_PTR(gTimer));
            gTimer = 0;
            hostSetSystemDialogUp(0);
            KitWin32DropWindow(w);
            return 0;
        case WM_DESTROY:
            // From here on hostShowAboutWindow can create a new window.
            if (w == gAboutWnd) gAboutWnd = nullptr;
            return 0;
        default: return DefWindowProcA(w, msg, wp, lp);
    }
}

static void aboutTrimSystemMenu(HWND w) {
    // FALSE gives the window its own copy of the system menu, so the deletions leave other windows
    // alone.
    HMENU m = GetSystemMenu(w, FALSE);
    if (!m) return;
    static const UINT removed[] = {SC_RESTORE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_TASKLIST};
    for (UINT id : removed) DeleteMenu(m, id, MF_BYCOMMAND);
    // Runs backwards because removing an item shifts the ones after it. The id test finds
    // candidates, and the type test below makes sure that just separators go.
    for (int i = GetMenuItemCount(m) - 1; i >= 0; i--)
        if (GetMenuItemID(m, i) == 0 || GetMenuItemID(m, i) == UINT(-1)) {
            MENUITEMINFOA mi;
            std::memset(&mi, 0, sizeof mi);
            mi.cbSize = sizeof mi;
            mi.fMask = MIIM_FTYPE;
            if (GetMenuItemInfoA(m, UINT(i), TRUE, &mi) && (mi.fType & MFT_SEPARATOR))
                RemoveMenu(m, UINT(i), MF_BYPOSITION);
        }
}

// Returns 1 when the window is up and 0 when it could not be created. A window already open is
// brought forward whatever the mode asked for.
int16_t hostShowAboutWindow(int16_t mode) {
    if (gAboutWnd) {
        SetForegroundWindow(gAboutWnd);
        return 1;
    }
    AboutMode = mode;
    gTimer = 0;
    gPhase = 1;
    int width = 400, height = 340 + (hostHasFdivFlaw() ? 80 : 0);
    DWORD style = WS_POPUP | WS_VISIBLE | WS_BORDER | WS_SYSMENU | (mode == 0 ? WS_CAPTION : 0);
    RECT want = {0, 0, width, height};
    // Width and height are client sizes; this turns them into the outer size for the style.
    AdjustWindowRect(&want, style, FALSE);
    int ww = want.right - want.left, wh = want.bottom - want.top;
    int x = (GetSystemMetrics(SM_CXSCREEN) - ww) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - wh) / 2;
    if (mode == 0) {
        int16_t mx, my, mw, mh;
        hostGetMdiClientSize(&mw, &mh);
        hostGetMdiClientOrigin(&mx, &my);
        // The About box is centred over the MDI client area if it fits there, else on the screen.
        // An origin of 100, a width of 1000 and a window of 402 give x = 100 + 299 = 399.
        if (mw > ww && mh > wh) {
            x = mx + (mw - ww) / 2;
            y = my + (mh - wh) / 2;
        }
    }
    // Created hidden, so that the menu and the button are in place before it appears.
    HWND w = CreateWindowExA(0, "QOBsplashClass", "About QOB", style & ~WS_VISIBLE, x, y, ww, wh, hostFrameWnd, nullptr,
                             hostInstance, nullptr);
    if (!w) {
        MessageBeep(UINT(-1));
        return 0;
    }
    gAboutWnd = w;
    aboutTrimSystemMenu(w);
    if (mode == 0) {
        CreateWindowExA(0, "BUTTON", "OK", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, width - 75, 10, 65, 30, w,
                        reinterpret_cast<HMENU>(intptr_t(aboutOkButton)), hostInstance, nullptr);
    } else {
        SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        // With the capture, a click on another of the program's windows also reaches the splash
        // and closes it.
        SetCapture(w);
    }
    ShowWindow(w, mode == 1 ? SW_SHOWNOACTIVATE : SW_SHOW);
    // Paints at once, which also starts the first jump before this call returns.
    UpdateWindow(w);
    return 1;
}

Boolean hostSplashShowing(void) { return gAboutWnd != nullptr && AboutMode == 1; }
HWND hostAboutWindow(void) { return gAboutWnd; }

// Ending the hold makes a visible splash topmost again without moving, resizing or redrawing it.
void hostSetSplashHold(int16_t value) {
    gSplashHold = value;
    if (value == 0 && hostSplashShowing())
        SetWindowPos(gAboutWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOREDRAW);
}

int16_t hostIsSplashHold(void) { return gSplashHold; }
