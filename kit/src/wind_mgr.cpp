// The window list, layers, regions and the update machinery.
#include "kit/event.h"
#include "kit/memory.h"
#include "kit/qdbuffer.h"
#include "kit/window.h"

#include "../backend/backend.h"

#include <cstring>
#include <map>

// The windows from front to back, linked through nextWindow, hidden ones included. linkBehind
// keeps floating windows ahead of the documents; code that sets kitFloating must relink the window
// to keep it so.
static WindowPeek gWindowList;
static RgnHandle gGrayRgn;
// Keyed by the definition id, which is procID >> 4; the low four bits of procID are the variation
// passed to the procedure. For example 2053 is id 128, variation 5.
static std::map<int16_t, WindowDefProcPtr> gWDEFs;
// visRgn saved by BeginUpdate for EndUpdate.
static std::map<WindowPeek, RgnHandle> gSavedVis;

// A window pointer is the address of the record's port, so this cast holds only while port is the
// record's first member.
static WindowPeek peek(WindowPtr w) { return (WindowPeek)w; }
static WindowPtr wptr(WindowPeek p) { return (WindowPtr)&p->port; }

static void notify(WindowPeek w, int16_t what) {
    if (const KitBackend *b = KitGetBackend()) b->windowChanged((struct GrafPort *)wptr(w), what);
}

void kitRegisterWDEF(int16_t id, WindowDefProcPtr proc) {
    if (proc) gWDEFs[id] = proc;
    else gWDEFs.erase(id);
}

static bool hasTitleBar(int16_t procID) {
    int v = procID & 15;
    return (procID >> 4) == 0 ? (v == documentProc || v == noGrowDocProc || v == movableDBoxProc || v == zoomDocProc ||
                                 v == zoomNoGrow || procID == rDocProc)
                              : (procID >> 4) != 1;
}

static bool hasGrow(WindowPeek w) {
    int p = w->kitProcID;
    return p == documentProc || p == zoomDocProc;
}

// Global content rectangle of a window from its port.
static Rect contentRect(WindowPeek w) {
    Rect r = wptr(w)->portRect;
    Point tl{r.top, r.left};
    GrafPtr old;
    GetPort(&old);
    SetPort(wptr(w));
    LocalToGlobal(&tl);
    SetPort(old);
    // The shift is the global position minus the local one, which holds for a moved origin too:
    // local left 10 shown at global 100 shifts by 90, turning 10-310 into 100-400.
    OffsetRect(&r, (int16_t)(tl.h - r.left), (int16_t)(tl.v - r.top));
    return r;
}

// The structure and content regions: by the registered WDEF when there is
// one, else the standard frame (a title bar for documents, 1 pixel border).
static void calcRegions(WindowPeek w) {
    Rect c = contentRect(w);
    // Set before the definition is called, so a definition that does not touch contRgn leaves the
    // plain content rectangle.
    RectRgn(w->contRgn, &c);
    int16_t id = (int16_t)(w->kitProcID >> 4);
    auto it = gWDEFs.find(id);
    // Id 0 keeps the standard frame even when a procedure is registered under it.
    if (id != 0 && it != gWDEFs.end()) {
        it->second((int16_t)(w->kitProcID & 15), wptr(w), wCalcRgns, 0);
        return;
    }
    Rect s = c;
    InsetRect(&s, -1, -1);
    // Adding 1 takes back the border row from the inset, so the frame starts exactly
    // kitTitleBarHeight above the content.
    if (hasTitleBar(w->kitProcID)) s.top = (int16_t)(s.top - kitTitleBarHeight + 1);
    else if ((w->kitProcID & 15) == dBoxProc) InsetRect(&s, -2, -2);
    RectRgn(w->strucRgn, &s);
}

// ---- the list ------------------------------------------------------------

static void unlink(WindowPeek w) {
    // Walking the links and not the windows lets the head be removed like the others. A window not
    // in the list changes nothing.
    for (WindowPeek *pp = &gWindowList; *pp; pp = &(*pp)->nextWindow)
        if (*pp == w) {
            *pp = w->nextWindow;
            w->nextWindow = nullptr;
            return;
        }
}

// Inserts behind `behind` (nil: at the back, (WindowPeek)-1: at the front of
// its layer), never above a floating window unless it floats itself.
static void linkBehind(WindowPeek w, WindowPeek behind) {
    // pp is the link that will point to w; w must be unlinked already, or the list could form a
    // loop.
    WindowPeek *pp = &gWindowList;
    if (behind == (WindowPeek)-1) {
        if (!w->kitFloating)
            while (*pp && (*pp)->kitFloating) pp = &(*pp)->nextWindow;
    } else if (behind) {
        while (*pp && *pp != behind) pp = &(*pp)->nextWindow;
        if (*pp) pp = &(*pp)->nextWindow;
        if (!w->kitFloating)
            while (*pp && (*pp)->kitFloating) pp = &(*pp)->nextWindow;
    } else {
        while (*pp) pp = &(*pp)->nextWindow;
    }
    if (w->kitFloating) {
        // A floating window sent back stays above the first document.
        WindowPeek *q = &gWindowList;
        while (*q && *q != *pp && (*q)->kitFloating) q = &(*q)->nextWindow;
        // q stops at the earlier of the wanted place and the end of the floating windows, so
        // differing links mean the wanted place lies among the documents.
        if (*q != *pp) pp = q;
    }
    w->nextWindow = *pp;
    *pp = w;
}

WindowPtr kitWindowList(void) { return gWindowList ? wptr(gWindowList) : nullptr; }

WindowPtr FrontWindow(void) {
    for (WindowPeek w = gWindowList; w; w = w->nextWindow)
        if (w->visible) return wptr(w);
    return nullptr;
}

// The active document is worked out anew from order and visibility at each call, so callers read
// it before a change and compare afterwards.
static WindowPeek frontDocument(void) {
    for (WindowPeek w = gWindowList; w; w = w->nextWindow)
        if (w->visible && !w->kitFloating) return w;
    return nullptr;
}

static void *updateSource(void) {
    for (WindowPeek w = gWindowList; w; w = w->nextWindow)
        if (w->visible && !EmptyRgn(w->updateRgn)) return wptr(w);
    return nullptr;
}

void InitWindows(void) {
    if (!gGrayRgn) {
        gGrayRgn = NewRgn();
        Rect s = qd.screenBits.bounds;
        s.top = kitMenuBarHeight;
        RectRgn(gGrayRgn, &s);
    }
    kitSetUpdateSource(updateSource);
}

RgnHandle GetGrayRgn(void) {
    InitWindows();
    return gGrayRgn;
}

int16_t GetMBarHeight(void) { return kitMenuBarHeight; }

// The window is taken out before the flag changes and put back after, since linkBehind reads the
// flag. It lands at the front of its new layer; no activate event is posted here.
void kitSetWindowFloating(WindowPtr w, Boolean floating) {
    WindowPeek p = peek(w);
    if (!p || p->kitFloating == (floating != 0)) return;
    unlink(p);
    p->kitFloating = floating != 0;
    linkBehind(p, (WindowPeek)-1);
    notify(p, kitWinLayer);
}

static void invalAllGlobal(WindowPeek w) { UnionRgn(w->updateRgn, w->contRgn, w->updateRgn); }

// Uncovered content needs drawing only where windows share one screen;
// a platform that keeps each window's pixels shows them again itself.
static bool uncoveringDraws(void) {
    const KitBackend *b = KitGetBackend();
    return !b || !b->keepsPixels;
}

// ---- creation ------------------------------------------------------------

WindowPtr NewCWindow(void *storage, const Rect *bounds, ConstStr255Param title, Boolean visible, int16_t procID,
                     WindowPtr behind, Boolean goAwayFlag, intptr_t refCon) {
    InitWindows();
    WindowPeek w = (WindowPeek)storage;
    bool owns = !w;
    // Null storage means that the record is allocated here and DisposeWindow frees it; storage
    // from the caller is cleared and stays the caller's.
    if (owns && !(w = (WindowPeek)NewPtrClear((Size)sizeof(WindowRecord)))) return nullptr;
    if (!owns) memset((void *)w, 0, sizeof *w);
    w->kitOwnsStorage = owns;
    GrafPtr old;
    GetPort(&old);
    OpenCPort(&w->port);
    int16_t width = (int16_t)(bounds->right - bounds->left), height = (int16_t)(bounds->bottom - bounds->top);
    // Bounds that are empty or reversed still give an image at least 1 pixel wide and high. On
    // failure the port is closed, an allocated record freed and the current port put back; nothing
    // is linked yet.
    if (!QDAllocPortPixels(wptr(w), width < 1 ? 1 : width, height < 1 ? 1 : height)) {
        CloseCPort(&w->port);
        if (owns) DisposePtr((Ptr)w);
        SetPort(old);
        return nullptr;
    }
    QDSetPortScreenPos(wptr(w), bounds->left, bounds->top);
    w->windowKind = userKind;
    w->goAwayFlag = goAwayFlag;
    // Marks a zoom box: bit 3 of the variation, for the standard definition only, so procID 8 has
    // one and 4 does not.
    w->spareFlag = (procID & 8) != 0 && (procID >> 4) == 0;
    w->kitProcID = procID;
    w->kitFloating = (procID >> 4) == 128;  // the palette definition
    w->refCon = refCon;
    w->strucRgn = NewRgn();
    w->contRgn = NewRgn();
    w->updateRgn = NewRgn();
    w->titleHandle = NewString(title ? title : (ConstStr255Param) "");
    if (w->spareFlag) {
        w->dataHandle = NewHandleClear((Size)sizeof(WStateData));
        if (w->dataHandle) {
            WStateData *z = (WStateData *)*w->dataHandle;
            z->userState = *bounds;
            z->stdState = qd.screenBits.bounds;
            InsetRect(&z->stdState, 3, 3);
            // stdState is a content rectangle, so room is left above it: its title bar then starts
            // 2 pixels below the menu bar.
            z->stdState.top = (int16_t)(kitMenuBarHeight + kitTitleBarHeight + 2);
        }
    }
    calcRegions(w);
    linkBehind(w, behind == (WindowPtr)-1 ? (WindowPeek)-1 : peek(behind));
    SetPort(old);
    notify(w, kitWinCreated);
    if (visible) ShowWindo(wptr(w));
    return wptr(w);
}

WindowPtr NewWindow(void *storage, const Rect *bounds, ConstStr255Param title, Boolean visible, int16_t procID,
                    WindowPtr behind, Boolean goAwayFlag, intptr_t refCon) {
    return NewCWindow(storage, bounds, title, visible, procID, behind, goAwayFlag, refCon);
}

void CloseWindo(WindowPtr wp) {
    WindowPeek w = peek(wp);
    if (!w) return;
    bool wasFront = frontDocument() == w;
    if (w->visible) {
        notify(w, kitWinClosing);
        HideWindow(wp);
    }
    unlink(w);
    // Must follow HideWindow, which may just have posted a deactivate for this window.
    kitCancelActivate(wp);
    notify(w, kitWinDisposed);
    // An update still open leaves a saved region. Were it kept, a later window at the same address
    // would look as if it were inside BeginUpdate.
    auto sv = gSavedVis.find(w);
    if (sv != gSavedVis.end()) {
        DisposeRgn(sv->second);
        gSavedVis.erase(sv);
    }
    DisposeRgn(w->strucRgn);
    DisposeRgn(w->contRgn);
    DisposeRgn(w->updateRgn);
    if (w->titleHandle) DisposeHandle((Handle)w->titleHandle);
    if (w->dataHandle) DisposeHandle(w->dataHandle);
    w->strucRgn = w->contRgn = w->updateRgn = nullptr;
    w->titleHandle = nullptr;
    w->dataHandle = nullptr;
    CloseCPort(&w->port);
    if (wasFront)
        if (WindowPeek f = frontDocument()) {
            HiliteWindow(wptr(f), true);
            kitPostActivate(wptr(f), true);
        }
}

void DisposeWindow(WindowPtr wp) {
    WindowPeek w = peek(wp);
    if (!w) return;
    bool owns = w->kitOwnsStorage;
    CloseWindo(wp);
    if (owns) DisposePtr((Ptr)w);
}

// ---- showing and layering ---------------------------------------------------

void HiliteWindow(WindowPtr wp, Boolean on) {
    WindowPeek w = peek(wp);
    if (!w || w->hilited == (on != 0)) return;
    w->hilited = on != 0;
    notify(w, kitWinLayer);
}

// Activates the front document and deactivates the one it replaces.
static void changeFrontDocument(WindowPeek oldFront) {
    // oldFront must be taken by the caller before it changes order or visibility. The deactivate
    // is posted ahead of the activate, and either side may be missing.
    WindowPeek nf = frontDocument();
    if (nf == oldFront) return;
    if (oldFront) {
        HiliteWindow(wptr(oldFront), false);
        kitPostActivate(wptr(oldFront), false);
    }
    if (nf) {
        HiliteWindow(wptr(nf), true);
        kitPostActivate(wptr(nf), true);
    }
}

void ShowWindo(WindowPtr wp) {
    WindowPeek w = peek(wp);
    if (!w || w->visible) return;
    WindowPeek oldFront = frontDocument();
    w->visible = true;
    calcRegions(w);
    invalAllGlobal(w);
    // A floating window is hilited as soon as it is shown and leaves the active document alone.
    if (w->kitFloating) HiliteWindow(wp, true);
    else changeFrontDocument(oldFront);
    notify(w, kitWinShown);
}

void HideWindow(WindowPtr wp) {
    WindowPeek w = peek(wp);
    if (!w || !w->visible) return;
    WindowPeek oldFront = frontDocument();
    w->visible = false;
    notify(w, kitWinHidden);
    if (oldFront == w) {
        HiliteWindow(wp, false);
        kitPostActivate(wp, false);
        if (WindowPeek nf = frontDocument()) {
            HiliteWindow(wptr(nf), true);
            kitPostActivate(wptr(nf), true);
        }
    }
    // What the window covered needs redrawing.
    if (!uncoveringDraws()) return;
    for (WindowPeek o = gWindowList; o; o = o->nextWindow)
        if (o != w && o->visible) {
            RgnHandle r = NewRgn();
            SectRgn(o->contRgn, w->strucRgn, r);
            UnionRgn(o->updateRgn, r, o->updateRgn);
            DisposeRgn(r);
        }
}

void ShowHide(WindowPtr w, Boolean show) {
    if (show) ShowWindo(w);
    else HideWindow(w);
}

void BringToFront(WindowPtr wp) {
    WindowPeek w = peek(wp);
    if (!w) return;
    unlink(w);
    linkBehind(w, (WindowPeek)-1);
    if (uncoveringDraws()) invalAllGlobal(w);
    notify(w, kitWinLayer);
}

void SelectWindow(WindowPtr wp) {
    WindowPeek w = peek(wp);
    if (!w) return;
    WindowPeek oldFront = frontDocument();
    BringToFront(wp);
    if (!w->kitFloating) changeFrontDocument(oldFront);
}

void SendBehind(WindowPtr wp, WindowPtr behind) {
    WindowPeek w = peek(wp);
    if (!w) return;
    WindowPeek oldFront = frontDocument();
    // Once w is out of the list, naming it as its own behind matches nothing and sends it to the
    // back of its layer.
    unlink(w);
    linkBehind(w, peek(behind));
    if (!w->kitFloating) changeFrontDocument(oldFront);
    notify(w, kitWinLayer);
}

// ---- geometry --------------------------------------------------------------

void MoveWindo(WindowPtr wp, int16_t h, int16_t v, Boolean front) {
    WindowPeek w = peek(wp);
    if (!w) return;
    QDSetPortScreenPos(wp, h, v);
    calcRegions(w);
    if (front) SelectWindow(wp);
    notify(w, kitWinMoved);
}

void SizeWindow(WindowPtr wp, int16_t width, int16_t height, Boolean fUpdate) {
    WindowPeek w = peek(wp);
    if (!w || width < 1 || height < 1) return;
    Rect c = contentRect(w);
    RgnHandle oldCont = NewRgn();
    CopyRgn(w->contRgn, oldCont);
    GrafPtr old;
    GetPort(&old);
    SetPort(wp);
    Point org{wptr(w)->portRect.top, wptr(w)->portRect.left};
    // The origin is set to 0 while the pixels and position change and then restored, so the
    // program's scrolled coordinates survive the resize.
    SetOrigin(0, 0);
    QDAllocPortPixels(wp, width, height);
    QDSetPortScreenPos(wp, c.left, c.top);
    SetOrigin(org.h, org.v);
    SetPort(old);
    calcRegions(w);
    // Only the gain is marked: going from 100 to 120 wide adds the 20 columns at the right, and
    // shrinking adds nothing.
    if (fUpdate) {
        RgnHandle added = NewRgn();
        DiffRgn(w->contRgn, oldCont, added);
        UnionRgn(w->updateRgn, added, w->updateRgn);
        DisposeRgn(added);
    }
    DisposeRgn(oldCont);
    notify(w, kitWinMoved);
}

void ZoomWindow(WindowPtr wp, int16_t part, Boolean front) {
    WindowPeek w = peek(wp);
    if (!w || !w->dataHandle || GetHandleSize(w->dataHandle) < (Size)sizeof(WStateData)) return;
    WStateData *z = (WStateData *)*w->dataHandle;
    // The target is copied first. Zooming out also records the present rectangle as userState, to
    // which zooming in returns.
    Rect r = part == inZoomOut ? z->stdState : z->userState;
    if (part == inZoomOut) z->userState = contentRect(w);
    MoveWindo(wp, r.left, r.top, false);
    SizeWindow(wp, (int16_t)(r.right - r.left), (int16_t)(r.bottom - r.top), true);
    invalAllGlobal(w);
    if (front) SelectWindow(wp);
}

// Expects a point inside strucRgn, as FindWindo has checked, so a point outside the content is in
// the title bar or the border. With content from 100 to 400 across, the close box covers 108 to
// 118 and the zoom box 381 to 391.
static int16_t standardHit(WindowPeek w, Point pt) {
    Rect c = (*w->contRgn)->rgnBBox;
    if (PtInRect(pt, &c)) {
        Rect g = c;
        g.top = (int16_t)(g.bottom - 15);
        g.left = (int16_t)(g.right - 15);
        if (hasGrow(w) && PtInRect(pt, &g)) return inGrow;
        return inContent;
    }
    if (hasTitleBar(w->kitProcID) && pt.v < c.top) {
        Rect box{(int16_t)(c.top - kitTitleBarHeight + 4), (int16_t)(c.left + 8), (int16_t)(c.top - 4),
                 (int16_t)(c.left + 19)};
        if (w->goAwayFlag && PtInRect(pt, &box)) return inGoAway;
        Rect zoom{box.top, (int16_t)(c.right - 19), box.bottom, (int16_t)(c.right - 8)};
        if (w->spareFlag && PtInRect(pt, &zoom)) return inZoomOut;
        return inDrag;
    }
    return w->kitProcID == movableDBoxProc ? inDrag : inContent;
}

int16_t FindWindo(Point pt, WindowPtr *which) {
    *which = nullptr;
    if (pt.v < kitMenuBarHeight && pt.v >= qd.screenBits.bounds.top) return inMenuBar;
    // The list runs front to back, so the first window whose structure holds the point is the
    // topmost.
    for (WindowPeek w = gWindowList; w; w = w->nextWindow) {
        if (!w->visible || !PtInRgn(pt, w->strucRgn)) continue;
        *which = wptr(w);
        int16_t id = (int16_t)(w->kitProcID >> 4);
        auto it = gWDEFs.find(id);
        if (id != 0 && it != gWDEFs.end()) {
            // v goes into the high word and h into the low one: v 50, h 100 gives 0x00320064. The
            // cast of h keeps a negative value from spreading its sign over v.
            intptr_t param = ((intptr_t)(uint16_t)pt.v << 16) | (uint16_t)pt.h;
            // Indexed by the definition's hit code; codes outside 0 to 6 count as content, and 0
            // gives inDesk although which is already set.
            static const int16_t parts[] = {inDesk, inContent, inDrag, inGrow, inGoAway, inZoomIn, inZoomOut};
            int32_t hit = it->second((int16_t)(w->kitProcID & 15), wptr(w), wHit, param);
            return hit >= 0 && hit <= 6 ? parts[hit] : (int16_t)inContent;
        }
        int16_t part = standardHit(w, pt);
        if (part == inZoomOut && w->dataHandle) {
            Rect std = ((WStateData *)*w->dataHandle)->stdState, c = (*w->contRgn)->rgnBBox;
            if (EqualRect(&std, &c)) part = inZoomIn;
        }
        return part;
    }
    return inDesk;
}

// Follows the mouse without moving the window and places it once on release. A release outside
// bounds cancels both the move and the selection.
void DragWindow(WindowPtr wp, Point start, const Rect *bounds) {
    WindowPeek w = peek(wp);
    if (!w) return;
    Point p = start;
    while (StillDown()) kitGetMouseGlobal(&p);
    kitGetMouseGlobal(&p);
    if (bounds && !PtInRect(p, bounds)) return;
    Rect c = contentRect(w);
    int16_t dh = (int16_t)(p.h - start.h), dv = (int16_t)(p.v - start.v);
    if (dh || dv) MoveWindo(wp, (int16_t)(c.left + dh), (int16_t)(c.top + dv), false);
    if (!w->kitFloating && !(kitCurrentModifiers() & cmdKey)) SelectWindow(wp);
}

// Only measures and returns the size, 0 meaning no change; the window itself is not resized.
int32_t GrowWindow(WindowPtr wp, Point start, const Rect *sizeRect) {
    WindowPeek w = peek(wp);
    if (!w) return 0;
    Point p = start;
    // With the button already up (a size the system gave, measured from a
    // start point put for it) no turn runs: a move taken in meanwhile
    // would change the measure.
    if (!(kitCurrentModifiers() & btnState))
        while (StillDown()) kitGetMouseGlobal(&p);
    kitGetMouseGlobal(&p);
    Rect c = contentRect(w);
    int32_t width = c.right - c.left + p.h - start.h, height = c.bottom - c.top + p.v - start.v;
    // sizeRect holds limits, not a place: left and right bound the width, top and bottom the
    // height.
    if (sizeRect) {
        width = width < sizeRect->left ? sizeRect->left : (width > sizeRect->right ? sizeRect->right : width);
        height = height < sizeRect->top ? sizeRect->top : (height > sizeRect->bottom ? sizeRect->bottom : height);
    }
    if (width == c.right - c.left && height == c.bottom - c.top) return 0;
    // Height goes in the high word, width in the low: 320 by 210 gives 13762880.
    return (height << 16) | (width & 0xFFFF);
}

// Only the place of release counts, so leaving the box cancels and coming back restores it.
static Boolean trackPart(WindowPtr wp, Point pt, int16_t part) {
    Point p = pt;
    while (StillDown()) kitGetMouseGlobal(&p);
    kitGetMouseGlobal(&p);
    WindowPtr hit;
    int16_t now = FindWindo(p, &hit);
    // FindWindo decides between the two zoom parts by the window's present rectangle, so either
    // one matches.
    if (part == inZoomIn || part == inZoomOut) return hit == wp && (now == inZoomIn || now == inZoomOut);
    return hit == wp && now == part;
}

Boolean TrackGoAway(WindowPtr wp, Point pt) { return trackPart(wp, pt, inGoAway); }
Boolean TrackBox(WindowPtr wp, Point pt, int16_t part) { return trackPart(wp, pt, part); }

void DrawGrowIcon(WindowPtr wp) {
    WindowPeek w = peek(wp);
    if (!w || !w->visible || !hasGrow(w)) return;
    GrafPtr old;
    GetPort(&old);
    SetPort(wp);
    Rect r = wptr(w)->portRect;
    r.top = (int16_t)(r.bottom - 16);
    r.left = (int16_t)(r.right - 16);
    PenNormal();
    FrameRect(&r);
    Rect in = r;
    InsetRect(&in, 4, 4);
    FrameRect(&in);
    SetPort(old);
}

// ---- titles and fields --------------------------------------------------------

void SetWTitle(WindowPtr wp, ConstStr255Param title) {
    WindowPeek w = peek(wp);
    if (!w || !title) return;
    if (w->titleHandle) SetString(w->titleHandle, title);
    else w->titleHandle = NewString(title);
    notify(w, kitWinTitle);
}

void GetWTitle(WindowPtr wp, Str255 title) {
    WindowPeek w = peek(wp);
    title[0] = 0;
    if (w && w->titleHandle && *w->titleHandle) memcpy(title, *w->titleHandle, (size_t)(*w->titleHandle)[0] + 1);
}

void SetWRefCon(WindowPtr w, intptr_t data) {
    if (w) peek(w)->refCon = data;
}
intptr_t GetWRefCon(WindowPtr w) { return w ? peek(w)->refCon : 0; }
void SetWindowKind(WindowPtr w, int16_t kind) {
    if (w) peek(w)->windowKind = kind;
}
int16_t GetWindowKind(WindowPtr w) { return w ? peek(w)->windowKind : 0; }

// ---- update regions -----------------------------------------------------------

// The current port's window, or nil when the port is no window.
static WindowPeek currentWindow(void) {
    GrafPtr port;
    GetPort(&port);
    // An offscreen port matches no window, so the Inval and Valid calls do nothing there.
    for (WindowPeek w = gWindowList; w; w = w->nextWindow)
        if (wptr(w) == port) return w;
    return nullptr;
}

static void localRgnToGlobal(WindowPeek w, RgnHandle rgn) {
    // Converts through the current port, so w must be that port's window; changeUpdate gets it
    // from currentWindow.
    Point p{0, 0};
    LocalToGlobal(&p);
    OffsetRgn(rgn, p.h, p.v);
}

static void changeUpdate(RgnHandle local, bool add) {
    WindowPeek w = currentWindow();
    if (!w) return;
    // Works on a copy, so the caller's region stays in local coordinates. Clipping to contRgn
    // keeps areas outside the content from being marked.
    RgnHandle g = NewRgn();
    CopyRgn(local, g);
    localRgnToGlobal(w, g);
    SectRgn(g, w->contRgn, g);
    if (add) UnionRgn(w->updateRgn, g, w->updateRgn);
    else DiffRgn(w->updateRgn, g, w->updateRgn);
    DisposeRgn(g);
}

void InvalRgn(RgnHandle r) { changeUpdate(r, true); }
void ValidRgn(RgnHandle r) { changeUpdate(r, false); }

void InvalRect(const Rect *r) {
    RgnHandle g = NewRgn();
    RectRgn(g, r);
    changeUpdate(g, true);
    DisposeRgn(g);
}

void ValidRect(const Rect *r) {
    RgnHandle g = NewRgn();
    RectRgn(g, r);
    changeUpdate(g, false);
    DisposeRgn(g);
}

void BeginUpdate(WindowPtr wp) {
    WindowPeek w = peek(wp);
    // One update per window at a time: a second BeginUpdate before EndUpdate is ignored, so the
    // saved visRgn is not replaced by the narrowed one.
    if (!w || gSavedVis.count(w)) return;
    RgnHandle saved = NewRgn();
    CopyRgn(wptr(w)->visRgn, saved);
    gSavedVis[w] = saved;
    RgnHandle local = NewRgn();
    CopyRgn(w->updateRgn, local);
    GrafPtr old;
    GetPort(&old);
    SetPort(wp);
    // Global 0,0 in local coordinates is the shift from global to local: with content at 100,50
    // and origin 0 it is -100,-50.
    Point p{0, 0};
    GlobalToLocal(&p);
    SetPort(old);
    OffsetRgn(local, p.h, p.v);
    // Drawing is now limited to the part that needs it. The caller must still set the port, as the
    // old one was restored.
    SectRgn(wptr(w)->visRgn, local, wptr(w)->visRgn);
    DisposeRgn(local);
    // Emptied now so that the window stops asking for updates, and areas marked while drawing
    // count for the next one.
    SetEmptyRgn(w->updateRgn);
}

void EndUpdate(WindowPtr wp) {
    WindowPeek w = peek(wp);
    auto it = gSavedVis.find(w);
    if (!w || it == gSavedVis.end()) return;
    // Puts back the region as BeginUpdate found it, so changes made to visRgn in between are lost.
    CopyRgn(it->second, wptr(w)->visRgn);
    DisposeRgn(it->second);
    gSavedVis.erase(it);
}

void CalcVisBehind(WindowPtr startWindow, RgnHandle clobbered) {}

// Draws nothing; it marks the clobbered part of the content, given in global coordinates, or all
// of it when clobbered is null.
void PaintOne(WindowPtr wp, RgnHandle clobbered) {
    WindowPeek w = peek(wp);
    if (!w || !w->visible) return;
    RgnHandle r = NewRgn();
    if (clobbered) SectRgn(w->contRgn, clobbered, r);
    else CopyRgn(w->contRgn, r);
    UnionRgn(w->updateRgn, r, w->updateRgn);
    DisposeRgn(r);
}

// ---- WIND resources ------------------------------------------------------------

#include "kit/resource.h"

// rect, procID, visible, goAway (bytes with fillers), refCon, title; the
// title must lie inside the resource.
static WindowPtr newFromWIND(int16_t id, void *storage, WindowPtr behind) {
    Handle h = GetResource(kitFourCC("WIND"), id);
    if (!h || !*h) return nullptr;
    Size n = GetHandleSize(h);
    const unsigned char *p = (const unsigned char *)*h;
    // 18 bytes of fields and the title's length byte make 19; a title of 5 letters needs 24.
    if (n < 19 || 19 + (Size)p[18] > n) return nullptr;
    Rect r;
    int16_t procID;
    int32_t refCon;
    // The fields are copied as they lie, with no byte swapping. The offsets skip the filler bytes
    // after visible and goAway.
    memcpy(&r, p, 8);
    memcpy(&procID, p + 8, 2);
    memcpy(&refCon, p + 14, 4);
    Str255 title;
    memcpy(title, p + 18, (size_t)p[18] + 1);
    return NewCWindow(storage, &r, title, p[10] != 0, procID, behind, p[12] != 0, refCon);
}

WindowPtr GetNewWindow(int16_t id, void *storage, WindowPtr behind) { return newFromWIND(id, storage, behind); }
WindowPtr GetNewCWindow(int16_t id, void *storage, WindowPtr behind) { return newFromWIND(id, storage, behind); }
