// Scrolling windows: creation with the first MDI placement, bar layout,
// grow snapping, resizing, zooming, update, activation and box buttons.
#include "shell/scwind.h"

#include <climits>
#include <cstring>

#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "kit/resource.h"
#include "kit/sound.h"
#include "shell/appmain.h"
#include "shell/appstate.h"
#include "host/logic/filenames.h"
#include "host/services.h"
#include "shell/menus.h"
#include "shell/prefs.h"
#include "display/services.h"
#include "formula/services.h"
#include "foundation/services.h"
#include "io/services.h"
#include "kit/system.h"
#include "shell/services.h"
#include "table/services.h"
#include "tables/services.h"
#include "kit/asi.h"

// Makes and runs windows with two scroll bars and up to three 16-pixel box buttons left of the
// horizontal bar. winNewScrolling picks bounds, places the window in the MDI client, snaps its
// height, records the content rectangle and then adds the bars. Later winResize and winUpdate take
// the content rectangle afresh from the port and lay the bars out through winScrollBarPlace;
// winZoom ends in winResize. The cascade count and position are shared by all these windows, and a
// count of -1 makes the next placement start over.
static int32_t gCascadeCount = -1;
static Point gCascadePos;
static WindowPtr gBehind = (WindowPtr)-1;

// The cast holds because header is the first member of Scwind, so it must only be used on objects
// that were allocated as a Scwind.
static Scwind *scOf(WinObject *o) { return (Scwind *)o; }
static int16_t barWidth(void) { return hostScrollBarWidth; }

Rect *winContentRect(WinObject *o) { return &scOf(o)->content; }
ControlHandle winHScrollBar(WinObject *o) { return scOf(o)->hBar; }
ControlHandle winVScrollBar(WinObject *o) { return scOf(o)->vBar; }
int32_t winBoxButtonCount(WinObject *o) { return scOf(o)->boxCount; }
void winSetGrowBase(WinObject *o, int32_t base) { scOf(o)->growBase = base; }
void winSetGrowStep(WinObject *o, int32_t step) { scOf(o)->growStep = step; }
// Kept for callers only: winNewScrolling does not read it but takes its own behind window from
// layer slot 40.
void winSetBehindWindow(WindowPtr w) { gBehind = w; }
WindowPtr winGetBehindWindow(void) { return gBehind; }
Boolean winIsBehindWindow(WindowPtr w) { return w == gBehind; }
void winCascadeSetPos(Point p) { gCascadePos = p; }
void winCascadeGetPos(Point *p) { *p = gCascadePos; }
void winCascadeReset(void) { gCascadeCount = -1; }

// Only stores the values; the horizontal bar makes room for the new width at the next
// winScrollBarPlace.
void winSetHBarBox(WinObject *o, WinBoxDrawProc proc, intptr_t ref, int32_t width) {
    Scwind *s = scOf(o);
    s->boxWidth = width;
    if (width && proc) {
        s->boxProc = proc;
        s->boxRef = ref;
    }
}

// Rounds the height below top + bar + base down to whole steps. With top 0, bottom 300, a bar of
// 16, base 20 and step 17, the rows start at 36, 264 / 17 gives 15 rows, and the result is 36 +
// 255 = 291. A step of zero or less leaves the bottom alone and avoids the division.
int16_t winSnapBottom(const Rect *r, int32_t base, int32_t step) {
    if (step <= 0) return r->bottom;
    int32_t top = r->top + barWidth() + base;
    return (int16_t)(top + ((r->bottom - top) / step) * step);
}

static void contentFromPort(Scwind *s) {
    Rect p = s->header.window->portRect;
    s->content = p;
    s->content.right = (int16_t)(p.right - barWidth());
    s->content.bottom = (int16_t)(p.bottom - barWidth());
}

// Lets each bar reach one pixel past the port so that its outer frame line falls outside. For a
// port of 400 by 300, a bar width of 16 and boxes 48 wide, the vertical bar spans 384 to 401
// across and -1 to 285 down, and the horizontal bar spans 47 to 385 across.
void winScrollBarPlace(WinObject *o, const Rect *port, Boolean vertical) {
    Scwind *s = scOf(o);
    ControlHandle c = vertical ? s->vBar : s->hBar;
    if (!c) return;
    int16_t bw = barWidth();
    int16_t left, top, width, height;
    if (vertical) {
        left = (int16_t)(port->right - bw);
        top = (int16_t)(port->top - 1);
        width = (int16_t)(bw + 1);
        height = (int16_t)(port->bottom - port->top + 2 - bw);
    } else {
        left = (int16_t)(port->left - 1 + s->boxWidth);
        top = (int16_t)(port->bottom - bw);
        width = (int16_t)(port->right - port->left + 2 - bw - s->boxWidth);
        height = (int16_t)(bw + 1);
    }
    // Hidden while it moves and changes size, so the bar is not drawn at a halfway position.
    HideControl(c);
    MoveControl(c, left, top);
    SizeControl(c, width, height);
    ShowControl(c);
    // ShowControl has just drawn the bar, so its area is taken out of the pending update. This
    // uses the current port, which must be the bar's window.
    if (!hostIsMdiMaximized()) ValidRect(&(*c)->contrlRect);
}

// ---- box buttons -----------------------------------------------------------------

static void winDrawBoxButtons(WindowPtr w, intptr_t ref) {
    Scwind *s = (Scwind *)ref;
    Rect p = w->portRect;
    int16_t top = (int16_t)(p.bottom - barWidth());
    for (int i = 0; i < s->boxCount; i++) {
        Handle sicn = GetResource(kitFourCC("SICN"), 17107);
        int32_t index = s->boxKinds[i];
        // An icon is 16 rows of 2 bytes, 32 in all. Kind 2 starts at byte 64 and needs a resource
        // of at least 96 bytes; a kind beyond the resource draws nothing.
        if (sicn && GetHandleSize(sicn) >= (index + 1) * 32) {
            BitMap bm;
            bm.baseAddr = *sicn + index * 32;
            bm.rowBytes = 2;
            SetRect(&bm.bounds, 0, 0, 16, 16);
            Rect dst;
            SetRect(&dst, (int16_t)(p.left + 16 * i), top, (int16_t)(p.left + 16 * i + 16), (int16_t)(top + 16));
            CopyBits(&bm, GetPortBitMapForCopyBits((CGrafPtr)w), &bm.bounds, &dst, srcCopy, nullptr);
        }
    }
    // The icons are 16 high and start at the bar's top, so a bar of 17 leaves the port's last row
    // bare; this line fills it under the buttons.
    if (barWidth() >= 17) {
        MoveT(p.left, (int16_t)(p.bottom - 1));
        LineT((int16_t)(p.left + 16 * s->boxCount), (int16_t)(p.bottom - 1));
    }
}

// Takes a Pascal string with one icon index per byte; null or an empty string removes the buttons.
// The object itself becomes the ref that winDrawBoxButtons casts back.
void winSetBoxButtons(WinObject *o, ConstStr255Param kinds) {
    Scwind *s = scOf(o);
    Boolean had = s->boxCount > 0;
    if (kinds && kinds[0]) {
        // boxKinds holds three bytes, so a longer string is cut to three before the copy.
        s->boxCount = (uint8_t)(kinds[0] > 3 ? 3 : kinds[0]);
        std::memcpy(s->boxKinds, kinds + 1, s->boxCount);
        s->boxWidth = 16 * s->boxCount;
        s->boxProc = winDrawBoxButtons;
        s->boxRef = (intptr_t)s;
    } else {
        s->boxCount = 0;
        s->boxWidth = 0;
        s->boxProc = nullptr;
        s->boxRef = 0;
    }
    Boolean has = s->boxCount > 0;
    // The strip needs a redraw here when buttons appear or vanish. InvalRect works on the current
    // port, hence the switch and the restore.
    if (had != has && s->header.window) {
        GrafPtr saved;
        GetPort(&saved);
        SetPort(s->header.window);
        Rect strip = s->header.window->portRect;
        strip.top = s->content.bottom;
        InvalRect(&strip);
        SetPort(saved);
    }
}

// Returns the button index, or -1 outside the buttons. The point is in the window's local
// coordinates: with three buttons, 35 pixels from the left edge gives 35 / 16 = 2, while 48 is
// past the last one.
int32_t winBoxButtonAt(WinObject *o, Point pt) {
    Scwind *s = scOf(o);
    if (!s->boxCount || !s->header.window) return -1;
    Rect p = s->header.window->portRect;
    if (pt.v < p.bottom - barWidth()) return -1;  // the strip starts at the bar's top
    int32_t dx = pt.h - p.left;
    if (dx < 0 || dx >= 16 * s->boxCount) return -1;
    return dx / 16;
}

int16_t winBoxButtonPopUp(WinObject *o, MenuHandle menu, int32_t index, int16_t menuId, ConstStr255Param itemStates,
                          int16_t *chosenMenu) {
    Scwind *s = scOf(o);
    Rect p = s->header.window->portRect;
    Rect sq;
    int16_t left = (int16_t)(p.left + 16 * index), top = (int16_t)(p.bottom - barWidth());
    SetRect(&sq, left, top, (int16_t)(left + barWidth()), (int16_t)(top + barWidth()));
    // Inverting the same square twice restores it, so the button looks pressed just while the menu
    // is up. Both calls draw in the current port, which must be this window's.
    InvertRec(&sq);
    Point at;
    at.h = (int16_t)(left + 16);
    at.v = top;
    int16_t item = menuPopUp(menu, menuId, itemStates, at, chosenMenu);
    InvertRec(&sq);
    return item;
}

// ---- creation --------------------------------------------------------------------

static void cascadeStart(void) {
    int16_t fw, fh, cap;
    hostFrameBorderSize(&fw, &fh);
    hostCaptionHeight(&cap);
    gCascadeCount = 0;
    // The first position leaves room for one frame and caption at the client's top left corner.
    gCascadePos.v = (int16_t)(fh + cap);
    gCascadePos.h = fw;
}

// Moves the new window to the cascade position in the MDI client area and
// keeps it inside the client.
static void placeInClient(WindowPtr w) {
    if (hostIsMdiMaximized()) {
        // newBounds has already used and advanced the position for a maximised window, so only the
        // count is kept here. It restarts at 1 when no cascade is running or no windows are left.
        gCascadeCount = (gCascadeCount > 0 && winCountObjects() > 0) ? gCascadeCount + 1 : 1;
        return;
    }
    if (gCascadeCount < 0 || winCountObjects() == 0) cascadeStart();
    int16_t ox, oy, cw, ch;
    hostGetMdiClientOrigin(&ox, &oy);
    hostGetMdiClientSize(&cw, &ch);
    MoveWindo(w, (int16_t)(ox + gCascadePos.h), (int16_t)(oy + gCascadePos.v), 0);
    int16_t pw = (int16_t)(w->portRect.right - w->portRect.left);
    int16_t ph = (int16_t)(w->portRect.bottom - w->portRect.top);
    // The first four windows of a cascade are shrunk to fit, below. From the fifth on, one that
    // would cross the client's edge starts a new cascade at the corner instead.
    if (gCascadeCount >= 4 && (gCascadePos.v + ph > ch || gCascadePos.h + pw > cw - 16)) {
        cascadeStart();
        MoveWindo(w, (int16_t)(ox + gCascadePos.h), (int16_t)(oy + gCascadePos.v), 0);
    }
    // Keeps 16 pixels free at the right and bottom: in a client 800 wide at position 100 there is
    // room for 684, so a port 700 wide is cut to 684.
    int16_t room_w = (int16_t)(cw - 16 - gCascadePos.h), room_h = (int16_t)(ch - 16 - gCascadePos.v);
    int16_t nw = pw < room_w ? pw : room_w, nh = ph < room_h ? ph : room_h;
    if (nw != pw || nh != ph) SizeWindow(w, nw, nh, 0);
    int16_t fw, fh, cap, bw, second;
    hostFrameBorderSize(&fw, &fh);
    hostCaptionHeight(&cap);
    hostCaptionButtonWidth(&bw, &second);
    // Steps past the frame and caption so that the next window leaves this one's title bar in
    // view. With a frame of 4 and a caption of 19 the tops run 23, 46, 69.
    gCascadePos.h = (int16_t)(gCascadePos.h + fw + bw);
    gCascadePos.v = (int16_t)(gCascadePos.v + cap + fh);
    gCascadeCount++;
}

static void newBounds(Rect *r) {
    if (!hostIsMdiMaximized()) {
        // Just a starting size of 375 by 375; placeInClient moves the window afterwards.
        SetRect(r, 24, 44, 399, 419);
        return;
    }
#ifdef _WIN32
    ASI_MDIDefaultState(1, 0x1000000);
#endif
    int16_t fw, fh, cap;
    hostFrameBorderSize(&fw, &fh);
    hostCaptionHeight(&cap);
    // Must test the count the same way as placeInClient, which runs later and updates it;
    // otherwise position and count would restart at different windows.
    if (!(gCascadeCount > 0 && winCountObjects() > 0)) {
        gCascadePos.v = (int16_t)(44 - fh);
        gCascadePos.h = 24;
    }
    SetRect(r, gCascadePos.h, gCascadePos.v, (int16_t)(gCascadePos.h + 375), (int16_t)(gCascadePos.v + 375));
    gCascadePos.h = (int16_t)(gCascadePos.h + cap + fw);
    gCascadePos.v = (int16_t)(gCascadePos.v + cap + fh);
}

static Boolean makeBars(Scwind *s) {
    WindowPtr w = s->header.window;
    Rect p = w->portRect, r;
    // Reads the content rectangle and boxWidth, so contentFromPort and winSetBoxButtons must have
    // run first.
    SetRect(&r, s->content.right, (int16_t)(p.top - 1 + (s->growBase > 0 ? s->growBase : 0)), (int16_t)(p.right + 1),
            (int16_t)(s->content.bottom + 1));
    s->vBar = NewControl(w, &r, PSTR(""), 1, 0, 0, 0, scrollBarProc, 0);
    SetRect(&r, (int16_t)(p.left - 1 + s->boxWidth), s->content.bottom, (int16_t)(s->content.right + 1),
            (int16_t)(p.bottom + 1));
    s->hBar = NewControl(w, &r, PSTR(""), 1, 0, 0, 0, scrollBarProc, 0);
    return s->vBar && s->hBar;
}

// Returns null on failure. The order of the steps matters, since later ones read the window, the
// box width and the content rectangle set by earlier ones.
Scwind *winNewScrolling(void *kindData, WinClass *cls, ConstStr255Param title, int32_t growBase, int32_t growStep,
                        ConstStr255Param boxKinds) {
    Scwind *s = (Scwind *)MEMNewClearAlert((int32_t)sizeof(Scwind), PSTR("Scwind"));
    if (!s) return nullptr;
    int32_t kind = cls ? cls->kind : 0;
    Boolean floats = kind == 1 || kind == 2 || kind == 7;
    palScanLayers();
    WindowPtr last = palLayerWindow(40);
    if (!floats && last) palHideAll();
    // A behind value of -1 puts the new window in front of all others; otherwise it goes directly
    // behind the layer's window.
    WindowPtr behind = last ? last : (WindowPtr)-1;
    if (hostCheckGdiMemory() == 3) {
        SysBeep(10);
        MEMFree(&s);
        return nullptr;
    }
    WinObject *prevTarget = nullptr;
    Boolean maximized = hostIsMdiMaximized();
    // Read before the window is made, because the previous target is laid out again at the end.
    if (maximized) prevTarget = appTargetObject();
    Rect bounds;
    newBounds(&bounds);
    hostSetCreatingWindow(1);
    WindowPtr w = appEnvironment()->qdVersion >= 0x100
                      ? NewCWindow(&s->windowStorage, &bounds, PSTR("Untitled %0"), 0, zoomDocProc, behind, 1, 0)
                      : NewWindow(&s->windowStorage, &bounds, PSTR("Untitled %0"), 0, zoomDocProc, behind, 1, 0);
    // Cleared before the null test, so the flag does not stay set when creation fails.
    hostSetCreatingWindow(0);
    if (!w) {
        SysBeep(10);
        MEMFree(&s);
        return nullptr;
    }
    // Set before winSetBoxButtons, which invalidates the strip only if the window is known.
    s->header.window = w;
    if (appEnvironment()->qdVersion >= 0x100 && !GetPalette(w)) {
        PaletteHandle pal = GetNewPalette(15015);
        if (pal) SetPalette(w, pal, 1);
    }
    SetPort(w);
    placeInClient(w);
    winApplyTitle(w, title);
    prefUseTextFont();
    if (growStep > 0) {
        Rect r = w->portRect;
        // Made maximised, the port has the size Windows gave it.
        if (!maximized) r.bottom = winSnapBottom(&r, growBase, growStep);
        // Sizes the window only when snapping moved the bottom edge. The bars do not exist yet, so
        // nothing has to follow.
        if (r.bottom != w->portRect.bottom) SizeWindow(w, (int16_t)(r.right - r.left), (int16_t)(r.bottom - r.top), 0);
        s->growStep = growStep;
    }
    s->growBase = growBase;
    winSetBoxButtons(&s->header, boxKinds);
    winLinkObject(&s->header, w, cls, kindData);
    s->self = s;
    if (behind != (WindowPtr)-1) {
        palSetLayerWindow(20, w);
        palSetFlag(2);
    } else {
        palSetLayerWindow(20, nullptr);
        palClearFlag(2);
    }
    contentFromPort(s);
    if (!makeBars(s)) return nullptr;
    // The cast inside winResize is valid only for scrolling kinds, so the previous target's kind
    // is checked before it is fitted to its client area.
    if (maximized && prevTarget && (winKindOf(prevTarget) == 1 || winKindOf(prevTarget) == 2)) {
        int16_t cw, ch;
        hostGetWindowClientSize(prevTarget->window, &cw, &ch);
        Rect r;
        SetRect(&r, 0, 0, cw, ch);
        winResize(prevTarget, &r);
    }
    return s;
}

// ---- resizing ------------------------------------------------------------------------

void winResize(WinObject *o, const Rect *given) {
    Scwind *s = scOf(o);
    WindowPtr w = o->window;
    if (!w) return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(w);
    SetOrigin(s->content.left, s->content.top);
    Rect r = given ? *given : w->portRect;
    // A size Windows gave (maximised, tiled, the frame sized) is the client
    // area's: snapped to whole rows, the bottom strip would stand above the
    // port's bottom, where the port is drawn again with nothing below it.
    Boolean snap = s->growStep > 0 && !winIsGrowingTo();
    // With no rectangle and no snapping, the size stays and only the bars, the grow icon and the
    // boxes are laid out again.
    if (given || snap) {
        if (snap) r.bottom = winSnapBottom(&r, s->growBase, s->growStep);
        Rect p = w->portRect, strip = p;
        strip.top = (int16_t)(p.bottom - barWidth());
        // The old bar strips are invalidated before the size changes, while the port still tells
        // where they are; in a grown window they would otherwise stay inside the content.
        InvalRect(&strip);
        strip = p;
        strip.left = (int16_t)(p.right - barWidth() - 1);
        InvalRect(&strip);
        SizeWindow(w, (int16_t)(r.right - r.left), (int16_t)(r.bottom - r.top), 1);
    }
    // Bars and boxes are placed with the port's top left at 0,0, and contentFromPort must read the
    // port after this shift.
    SetOrigin(0, 0);
    contentFromPort(s);
    Rect p = w->portRect;
    if (s->boxWidth) {
        Rect box;
        SetRect(&box, p.left, (int16_t)(p.bottom - barWidth()), (int16_t)(p.left + s->boxWidth), p.bottom);
        InvalRect(&box);
    }
    winScrollBarPlace(o, &p, 1);
    winScrollBarPlace(o, &p, 0);
    DrawGrowIcon(w);
    if (s->boxProc) s->boxProc(w, s->boxRef);
    SetOrigin(s->content.left, s->content.top);
    SetPort(saved);
}

// ---- update and activation -----------------------------------------------------------

static Boolean isScrolling(WinObject *o) {
    // Lists the kinds whose objects winUpdate may cast to Scwind.
    int32_t k = winKindOf(o);
    return k == 1 || k == 2 || k == 4 || k == 6 || k == 9;
}

void winUpdate(WindowPtr w, WinObject *o) {
    if (!w) return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(w);
    // Limits drawing to the update region until EndUpdate, so each path below has to reach that
    // call.
    BeginUpdate(w);
    if (palIndexOf(w) >= 0) {
        palDrawContents(palIndexOf(w));
    } else if (o) {
        Scwind *s = isScrolling(o) ? scOf(o) : nullptr;
        if (s && hostCheckPendingUpdate() && s->vBar && s->hBar) {
            contentFromPort(s);
            Rect p = w->portRect;
            winScrollBarPlace(o, &p, 1);
            winScrollBarPlace(o, &p, 0);
            DrawGrowIcon(w);
        }
        if (o->cls && o->cls->winUpdateProc) o->cls->winUpdateProc(o);
        if (s && s->boxProc) {
            // The class's update procedure may have left another origin, while the boxes are drawn
            // from 0,0; the content origin is set again afterwards.
            SetOrigin(0, 0);
            s->boxProc(w, s->boxRef);
            SetOrigin(s->content.left, s->content.top);
        }
    } else {
        sbRefreshMemoryIndicator(w);
    }
    EndUpdate(w);
    SetPort(saved);
}

void winUpdateObject(WinObject *o) {
    if (o) winUpdate(o->window, o);
}

void winScrollActivate(WinObject *o, Boolean active) {
    Scwind *s = scOf(o);
    if (s->vBar && s->hBar) DrawGrowIcon(o->window);
    if (active) {
        SetPort(o->window);
        appSetTargetObject(o);
    } else if (appTargetObject() == o) {
        appSetTargetObject(nullptr);
    }
    // Highlight 0 makes a bar usable and 255 makes it inactive.
    if (s->vBar) HiliteControl(s->vBar, active ? 0 : 255);
    if (s->hBar) HiliteControl(s->hBar, active ? 0 : 255);
}

// ---- zoom ---------------------------------------------------------------------------------

static int16_t clampSum(int32_t a, int32_t b) { return a + b > SHRT_MAX ? (int16_t)SHRT_MAX : (int16_t)(a + b); }

// Grows r from its top left corner to the wanted size plus title bar, with sums capped at 32767,
// and then treats each axis on its own.
void winZoomFit(Rect *r, const Rect *screen, int16_t titleBar, Point wanted) {
    r->right = clampSum(r->left, wanted.h);
    r->bottom = clampSum(r->top, clampSum(wanted.v, titleBar));
    int16_t sw = (int16_t)(screen->right - screen->left), sh = (int16_t)(screen->bottom - screen->top);
    // A rectangle that sticks out sideways is centred, or cut to the screen if too wide. On a
    // screen from 0 to 1000, a left of 700 and a width of 500 end at 1200, so it moves to 250
    // through 750.
    if (r->left < screen->left || r->right > screen->right) {
        OffsetRec(r, (int16_t)(screen->left - r->left), 0);
        int16_t width = (int16_t)(r->right - r->left);
        if (width > sw) r->right = screen->right;
        else OffsetRec(r, (int16_t)((sw - width) / 2), 0);
    }
    // Downwards, a third of the spare room goes above: a height of 500 on a screen of 800 starts
    // at 100.
    if (r->top < screen->top || r->bottom > screen->bottom) {
        OffsetRec(r, 0, (int16_t)(screen->top - r->top));
        int16_t height = (int16_t)(r->bottom - r->top);
        if (height > sh) r->bottom = screen->bottom;
        else OffsetRec(r, 0, (int16_t)((sh - height) / 3));
    }
}

static void zoomScreen(const Rect *r, Rect *screen, Boolean *isMain) {
    *screen = qd.screenBits.bounds;
    *isMain = 1;
    if (appEnvironment()->qdVersion < 0x100) return;
    int32_t best = 0;
    for (GDHandle d = GetDeviceList(); d; d = GetNextDevice(d)) {
        if (!TestDeviceAttribute(d, screenActive)) continue;
        Rect sect;
        if (!SectRect(r, &(*d)->gdRect, &sect)) continue;
        int32_t area = (int32_t)(sect.right - sect.left) * (sect.bottom - sect.top);
        // On equal areas the first device found wins; if r touches none, the main screen set above
        // stays.
        if (area > best) {
            best = area;
            *screen = (*d)->gdRect;
            *isMain = d == GetMainDevice();
        }
    }
}

int32_t winZoom(WinObject *o, Boolean standard, Point wanted) {
    Scwind *s = scOf(o);
    WindowPtr w = o->window;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(w);
    Rect r = w->portRect;
    Point tl = {r.top, r.left};
    LocalToGlobal(&tl);
    OffsetRec(&r, (int16_t)(tl.h - r.left), (int16_t)(tl.v - r.top));
    WindowPeek peek = (WindowPeek)w;
    int16_t titleBar = GetMBarHeight();
    // The title bar's height is measured from the window's regions; an invisible window falls back
    // on the menu bar's height.
    if (peek->visible && peek->strucRgn && peek->contRgn)
        titleBar = (int16_t)((*peek->contRgn)->rgnBBox.top - (*peek->strucRgn)->rgnBBox.top - 1);
    // The title bar is added so that it is fitted to the screen too, and taken off again after
    // winZoomFit.
    r.top = (int16_t)(r.top - titleBar);
    Rect screen;
    Boolean isMain;
    zoomScreen(&r, &screen, &isMain);
    if (isMain) screen.top = (int16_t)(screen.top + GetMBarHeight());
    // Takes 14 pixels off each side but adds 2 at top and bottom, since a negative inset enlarges.
    InsetRec(&screen, 14, -2);
    winZoomFit(&r, &screen, titleBar, wanted);
    r.top = (int16_t)(r.top + titleBar);
    if (s->growStep > 0) r.bottom = winSnapBottom(&r, s->growBase, s->growStep);
    if (peek->dataHandle) {
        WStateData *st = (WStateData *)*peek->dataHandle;
        Rect *slot = standard ? &st->stdState : &st->userState;
        if (!EqualRect(slot, &r)) *slot = r;
    }
    int16_t fw, fh, cap;
    hostFrameBorderSize(&fw, &fh);
    hostCaptionHeight(&cap);
    int16_t cw, ch, ox, oy;
    hostGetMdiClientSize(&cw, &ch);
    hostGetMdiClientOrigin(&ox, &oy);
    int16_t width = (int16_t)(r.right - r.left), height = (int16_t)(r.bottom - r.top);
    int32_t outerW = width + 2 * fw, outerH = height + 2 * fh + cap;
    int32_t rightEdge = cw - 2 * fw + ox, bottomEdge = ch - 2 * fh + oy;
    // What remains is the distance from the window's left edge to the limit. With a left of 800, a
    // width of 500 and a limit of 1000, 200 is left; that is under half, so the cascade goes back
    // to the corner.
    if (tl.h + outerW > rightEdge) {
        int32_t shrunk = outerW - (tl.h + outerW - rightEdge);
        if (shrunk < outerW / 2) {
            gCascadePos.v = (int16_t)(fh + cap);
            gCascadePos.h = fw;
        }
        outerW = shrunk;
    }
    if (tl.v + outerH > bottomEdge) {
        int32_t shrunk = outerH - (tl.v + outerH - bottomEdge);
        if (shrunk < outerH / 2) gCascadePos.v = (int16_t)(fh + cap);
        outerH = shrunk;
    }
    if (!hostIsMdiMaximized()) SizeWindow(w, (int16_t)outerW, (int16_t)outerH, 1);
    // Lays out the bars for the new size and, with a grow step set, snaps the height again.
    winResize(o, nullptr);
    SetPort(saved);
    return 1;
}
