// Floating palettes and window layering. The Toolbox knows no floating
// windows, so the layering is done here: the window list is classified on
// demand into layer slots (10 the first document, 20 a window waiting to be
// selected, 30 and 40 the first and last visible palette), documents are
// brought forward just behind the palettes, and the palettes hide while a
// non-layered window is in front.
#include <cstring>

#include "display/services.h"
#include "host/services.h"
#include "kit/memory.h"
#include "kit/quickdraw.h"
#include "kit/sound.h"
#include "kit/text.h"
#include "shell/appmain.h"
#include "shell/menus.h"
#include "shell/prefs.h"
#include "shell/services.h"
#include "shell/winobj.h"
#include "table/services.h"

// State shared by everything here and, through palState, with the menu procedures. An entry's
// visible mark records that the palette is wanted; it survives palHideAll, so it can be set while
// the window is hidden. The slots hold what the last palScanLayers found and go stale once the
// window order changes, so rescan before relying on them.
static PalLayerState gPal;

PalLayerState *palState(void) { return &gPal; }

static const unsigned char *const kTitles[3] = {
    (const unsigned char *)"\007Markers", (const unsigned char *)"\006Colors", (const unsigned char *)"\005Tools"};
// The octal byte in front of each Pascal string is its length, 024 being 20 for the Markers text,
// and must change with the wording.
static const unsigned char *const kShowText[3] = {(const unsigned char *)"\024Show Markers Palette",
                                                  (const unsigned char *)"\023Show Colors Palette",
                                                  (const unsigned char *)"\022Show Tools Palette"};
static const unsigned char *const kHideText[3] = {(const unsigned char *)"\024Hide Markers Palette",
                                                  (const unsigned char *)"\023Hide Colors Palette",
                                                  (const unsigned char *)"\022Hide Tools Palette"};

static bool validIndex(int16_t i) { return i >= 0 && i < 3; }
static WindowPeek peek(WindowPtr w) { return (WindowPeek)w; }

// Any palette-looking window: made by NewWindow (kind 8), reference 128.
static bool looksLikePalette(WindowPtr w) {
    // Null and -1 are ruled out before the window record is read. The match is by kind and
    // reference number, not identity; palIndexOf narrows it to the three windows held in gPal.
    return w && w != (WindowPtr)-1 && GetWindowKind(w) == userKind && GetWRefCon(w) == palRefCon;
}

// ---- state access -------------------------------------------------------------------

Boolean palTestFlag(uint16_t mask) { return (gPal.flags & mask) != 0; }
void palSetFlag(uint16_t mask) { gPal.flags |= mask; }
void palClearFlag(uint16_t mask) { gPal.flags &= (uint16_t)~mask; }

static WindowPtr *slotFor(int16_t n) {
    // Layer numbers map to the array by n / 10 - 1, so 30 gives slots[2].
    if (n == 10 || n == 20 || n == 30 || n == 40) return &gPal.slots[n / 10 - 1];
    return nullptr;
}

// Palette indexes 0 to 2 and layer numbers 10 to 40 share one parameter without overlapping. A
// layer's answer is as old as the last scan; any other number gives null.
WindowPtr palLayerWindow(int16_t n) {
    if (validIndex(n)) return gPal.palettes[n].window;
    WindowPtr *slot = slotFor(n);
    return slot ? *slot : nullptr;
}

void palSetLayerWindow(int16_t n, WindowPtr w) {
    if (WindowPtr *slot = slotFor(n)) *slot = w;
}

int16_t palCount(void) { return 3; }
// Reports the mark, not what is on the screen: after palHideAll this is still true.
Boolean palIsVisible(int16_t i) { return validIndex(i) && gPal.palettes[i].visible; }
void palSetVisible(int16_t i, uint8_t v) {
    if (validIndex(i)) gPal.palettes[i].visible = v;
}
void palSetPosition(int16_t i, Point p) {
    if (validIndex(i)) gPal.palettes[i].position = p;
}
Boolean palIsTornOff(int16_t i) { return validIndex(i) && gPal.palettes[i].tornOff; }
void palSetTornOff(int16_t i, uint8_t t) {
    if (validIndex(i)) gPal.palettes[i].tornOff = t;
}
void palSetItem(int16_t i, int32_t item) {
    if (validIndex(i)) gPal.palettes[i].item = item;
}
int16_t palShownFlag(void) { return gPal.palettesShown; }
// With the three-by-three Tools grid this makes the window 3 * 36 + 3 = 111 pixels square on
// shallow screens and 75 on others.
int16_t palToolCellSize(void) { return hostScreenDepth() < 8 ? 36 : 24; }

// The content's top-left corner on the screen: the point MoveWindo takes
// back, so a saved position restores exactly.
static Point contentOrigin(WindowPtr w) {
    // LocalToGlobal works through the current port, so the window is made current for the
    // conversion and the caller's port is put back.
    GrafPtr saved;
    GetPort(&saved);
    SetPort(w);
    Point p{w->portRect.top, w->portRect.left};
    LocalToGlobal(&p);
    SetPort(saved);
    return p;
}

// Reads the window's present place, whereas the entry's position is where palShow will put it
// next.
Point palGetPosition(int16_t i) {
    if (!validIndex(i) || !gPal.palettes[i].window) return Point{0, 0};
    return contentOrigin(gPal.palettes[i].window);
}

// ---- creation and disposal -------------------------------------------------------

static Point contentSize(int16_t i) {
    // A Point starts with v, so heights come first. Markers are 4 rows of 20 plus 2 by 2 columns
    // of 50 plus 2; colour swatches are 13 * 16 + 2 = 210 by 102. With names, 15 more above and 86
    // more at the left give 225 by 188.
    if (i == 0) return Point{82, 102};
    if (i == 1) return palTestFlag(palColorMode) ? Point{210, 102} : Point{225, 188};
    int16_t c = palToolCellSize();
    return Point{(int16_t)(3 * c + 3), (int16_t)(3 * c + 3)};
}

static bool onDesktop(Point p) { return PtInRgn(p, GetGrayRgn()); }

static Boolean createOne(int16_t i) {
    // contentSize reads the colour-mode flag, so the depth must be checked before the colours
    // window is sized.
    if (i == 1) palCheckDepth();
    Point size = contentSize(i);
    Rect bounds{100, 50, (int16_t)(100 + size.v), (int16_t)(50 + size.h)};
    Boolean colour = appEnvironment()->qdVersion >= 0x100;
    // Made invisible and, with a null window to go behind, at the back, so it can be moved to its
    // saved place before it shows. The reference number is what looksLikePalette recognises later.
    WindowPtr w = colour ? NewCWindow(nullptr, &bounds, kTitles[i], 0, palProcID, nullptr, 1, palRefCon)
                         : NewWindow(nullptr, &bounds, kTitles[i], 0, palProcID, nullptr, 1, palRefCon);
    if (!w) return 0;
    PalEntry &e = gPal.palettes[i];
    e.window = w;
    e.item = 0;
    e.tornOff = e.visible = e.enabled = 0;
    int16_t shown = 0, h = 0, v = 0;
    prefLoadPalettePos(i, &shown, &h, &v);
    e.visible = shown ? 1 : 0;
    if (e.visible) palSetMenuText(i, 0);
    // The title bar above the content must be reachable too, or the
    // palette could never be dragged back: a missing entry reads as (0, 0),
    // which lies on a desktop that starts at the top of the screen.
    Point at{v, h}, bar{(int16_t)(v - 7), (int16_t)(h + 8)};
    // A saved (0, 0) gives a bar point of v -7, h 8; where the desktop starts at 0 that fails the
    // test and the palette opens at v 100, h 50.
    if (!onDesktop(at) || !onDesktop(bar)) at = Point{100, 50};
    e.position = at;
    MoveWindo(w, at.h, at.v, 0);
    // If the preference bit or an iconic main window keeps the palette off the screen, its mark
    // stays set and palRestack shows it later.
    if (e.visible && prefFlagBit10() && !hostIsMainIconic()) ShowHide(w, 1);
    return 1;
}

// Assigning the flags wipes earlier ones; createOne then sets the colour mode for the current
// depth. The windows are nulled first so that, when a creation fails and 0 is returned,
// palDisposeAll can tell the made ones from the rest.
Boolean palCreate(void) {
    gPal.slots[1] = nullptr;
    gPal.flags = palStartupPending;
    for (PalEntry &e : gPal.palettes) e.window = nullptr;
    gPal.firstVisible = gPal.slots[0] = gPal.slots[2] = gPal.slots[3] = nullptr;
    gPal.palettesShown = 0;
    // The definition is the program's own, dispatched by the kit's registry
    // rather than by an address kept in a handle.
    kitRegisterWDEF(palWdefId, palWdef);
    for (int16_t i = 0; i < 3; i++)
        if (!createOne(i)) return 0;
    return 1;
}

void palDisposeAll(void) {
    for (int16_t i = 0; i < 3; i++) {
        PalEntry &e = gPal.palettes[i];
        if (!e.window) continue;
        // The position is taken from the window itself, so it must be saved before DisposeWindow.
        Point p = palGetPosition(i);
        prefSavePalettePos(i, e.visible, p.h, p.v);
        DisposeWindow(e.window);
        e.window = nullptr;
    }
    gPal.firstVisible = gPal.slots[0] = gPal.slots[2] = gPal.slots[3] = nullptr;
    // There are four procedures but three palettes: the fourth belongs to the pattern menu, which
    // has no window.
    for (int16_t i = 0; i < 4; i++) {
        Handle h = gPal.menuProcs[i];
        if (!h) continue;
        // The menu goes back to the standard definition before the
        // procedure handle it points at is freed.
        MenuHandle m = gPal.menus[i];
        if (m && *m && (*m)->menuProc == h) (*m)->menuProc = NewHandleClear(2);
        DisposeHandle(h);
        gPal.menuProcs[i] = nullptr;
    }
    palSetFlag(palDisposed);
}

// ---- classification -----------------------------------------------------------------

int16_t palIndexOf(WindowPtr w) {
    if (!looksLikePalette(w)) return -1;
    for (int16_t i = 0; i < 3; i++)
        if (gPal.palettes[i].window == w) return i;
    return -1;
}

// Walks the visible windows from front to back. With Tools, Colors, document A and a dialog in
// that order, slot 10 is A, 30 is Tools and 40 is Colors, and the dialog behind A is ignored. Slot
// 20 is not cleared at the start, so a window kept there for a deferred selection can outlast a
// scan.
void palScanLayers(void) {
    gPal.firstVisible = gPal.slots[0] = gPal.slots[2] = gPal.slots[3] = nullptr;
    for (WindowPeek p = peek(kitWindowList()); p; p = p->nextWindow) {
        if (!p->visible) continue;
        WindowPtr w = (WindowPtr)p;
        if (!gPal.firstVisible) gPal.firstVisible = w;
        if (looksLikePalette(w)) {
            if (!gPal.slots[2]) gPal.slots[2] = w;
            gPal.slots[3] = w;
        } else if (winIsLayered(w)) {
            if (!gPal.slots[0]) gPal.slots[0] = w;
        } else if (!gPal.slots[0]) {
            // A non-layered window ahead of the first document ends the scan: it takes slot 20,
            // slots 30 and 40 are emptied, and no document is reported.
            gPal.slots[1] = w;
            gPal.slots[2] = gPal.slots[3] = nullptr;
            return;
        }
    }
}

// A front window that is not a palette is returned as it is, even a dialog or null. With a palette
// in front the slots decide, and the result is null when the scan found no document.
WindowPtr winFrontDocument(void) {
    WindowPtr front = FrontWindow();
    if (!looksLikePalette(front)) return front;
    palScanLayers();
    return gPal.slots[0];
}

Boolean palIsFrontDocument(WindowPtr w) {
    WindowPtr front = FrontWindow();
    // The exact match comes first, so a front palette passes as well, and a null w matches when
    // there is no front window.
    if (w == front) return 1;
    if (!looksLikePalette(front)) return 0;
    palScanLayers();
    return w && w == gPal.slots[0];
}

WindowPtr winNextVisible(WindowPtr w) {
    if (!w || !peek(w)->visible) return nullptr;
    for (WindowPeek n = peek(w)->nextWindow; n; n = n->nextWindow)
        if (n->visible) return (WindowPtr)n;
    return nullptr;
}

// ---- selection ----------------------------------------------------------------------

static bool anyMarkedVisible(void) {
    // Tests the marks and not the screen, so palettes put away by palHideAll count and come back
    // when palSelectWindow selects a document.
    for (const PalEntry &e : gPal.palettes)
        if (e.visible && e.window) return 1;
    return 0;
}

// Brings the marked palettes to the front in their present order and returns the back-most, or
// null when none is marked. They are collected before any is moved, because moving relinks the
// list being walked. From Tools, a document, Colors and an unmarked Markers it makes Tools,
// Colors, document, and returns Colors.
WindowPtr palRestack(void) {
    WindowPtr kept[3] = {nullptr, nullptr, nullptr};
    int n = 0, seen = 0;
    for (WindowPeek p = peek(kitWindowList()); p && seen < 3; p = p->nextWindow) {
        int16_t i = palIndexOf((WindowPtr)p);
        if (i < 0) continue;
        seen++;
        if (gPal.palettes[i].visible) kept[n++] = (WindowPtr)p;
    }
    if (kept[0]) {
        BringToFront(kept[0]);
        ShowHide(kept[0], 1);
    }
    for (int k = 1; k < n; k++) {
        SendBehind(kept[k], kept[k - 1]);
        ShowHide(kept[k], 1);
    }
    return n ? kept[n - 1] : nullptr;
}

// Works from the slots, so palScanLayers must have run since the last reordering. The first
// palette and the first document take the requested state; the other marked palettes and the
// non-palette windows behind the document lose their highlight.
void palHiliteLayers(Boolean active) {
    if (WindowPtr first = gPal.slots[2]) {
        HiliteWindow(first, active);
        for (const PalEntry &e : gPal.palettes)
            if (e.visible && e.window && e.window != first) HiliteWindow(e.window, 0);
    }
    if (WindowPtr doc = gPal.slots[0]) {
        HiliteWindow(doc, active);
        for (WindowPeek p = peek(doc)->nextWindow; p; p = p->nextWindow)
            if (!looksLikePalette((WindowPtr)p)) HiliteWindow((WindowPtr)p, 0);
    }
}

// Puts the document just behind the back-most palette and repaints what
// that uncovers.
static void selectBelowPalettes(WindowPtr w) {
    WindowPtr first = gPal.firstVisible;
    if (first && !winIsLayered(first)) {
        appActivateWindow(first, 0);
        HiliteWindow(first, 0);
    }
    WindowPtr behind = palRestack();
    // palRestack does not rescan, so slot 10 still names the document that was in front before
    // this call.
    WindowPtr oldDoc = gPal.slots[0];
    RgnHandle hidden = NewRgn();
    if (hidden) {
        // Builds the covered part of w in global coordinates, before SendBehind changes the order.
        // The visible region is local, so it is shifted to where the content lies: content left 60
        // and port left 0 shift it by 60. Taking it from the structure region leaves the hidden
        // content plus the whole frame.
        CopyRgn(w->visRgn, hidden);
        Rect c = (*peek(w)->contRgn)->rgnBBox;
        OffsetRgn(hidden, (int16_t)(c.left - w->portRect.left), (int16_t)(c.top - w->portRect.top));
        DiffRgn(peek(w)->strucRgn, hidden, hidden);
    }
    // SendBehind with a null window would send w to the very back; palSelectWindow calls here just
    // when a palette is marked, so there is one to go behind. Moving a window forward this way
    // does not repaint it, hence the two calls that follow.
    SendBehind(w, behind);
    CalcVisBehind(w, hidden);
    PaintOne(w, hidden);
    if (hidden) DisposeRgn(hidden);
    if (oldDoc && oldDoc != w) appActivateWindow(oldDoc, 0);
    palScanLayers();
    palHiliteLayers(1);
    appActivateWindow(w, 1);
}

// Selects by layer: a non-layered window hides the palettes and comes to the front, a palette
// rises to the front, and a document goes behind the marked palettes or, with none marked, simply
// to the front.
void palSelectWindow(WindowPtr w) {
    if (!w) return;
    palScanLayers();
    if (!winIsLayered(w)) {
        palHideAll();
        SelectWindow(w);
        palScanLayers();
        return;
    }
    if (looksLikePalette(w)) {
        WindowPtr first = gPal.firstVisible;
        if (first && GetWindowKind(first) != userKind) {
            palRestack();
            SelectWindow(w);
        } else {
            // Raised and highlighted without SelectWindow, which would send the document below a
            // deactivate event.
            BringToFront(w);
            HiliteWindow(w, 1);
        }
        palScanLayers();
        return;
    }
    if (!anyMarkedVisible()) {
        SelectWindow(w);
        palScanLayers();
        return;
    }
    selectBelowPalettes(w);
}

static bool inWindowList(WindowPtr w) {
    for (WindowPeek p = peek(kitWindowList()); p; p = p->nextWindow)
        if ((WindowPtr)p == w) return 1;
    return 0;
}

void palSelectAfterClose(WindowPtr closed) {
    // The closed window may already be freed, so it is compared by address and not read. Finding
    // it in the list means it is still there, and the selection stays.
    if (closed && inWindowList(closed)) return;
    Boolean deferred = palTestFlag(palDeferredSelect);
    WindowPtr pending = deferred ? gPal.slots[1] : nullptr;
    // Emptied so that the scan can report a blocking window afresh. A window waiting for a
    // deferred selection then replaces that finding, but a document in slot 10 goes before either.
    gPal.slots[1] = nullptr;
    palScanLayers();
    if (deferred) gPal.slots[1] = pending;
    if (gPal.slots[0]) palSelectWindow(gPal.slots[0]);
    else if (gPal.slots[1]) palSelectWindow(gPal.slots[1]);
    else palHideAll();
}

void palForgetPending(WindowPtr w) {
    // Without the deferred flag slot 20 is a mere scan result and is left alone.
    if (palTestFlag(palDeferredSelect) && gPal.slots[1] == w) {
        gPal.slots[1] = nullptr;
        palClearFlag(palDeferredSelect);
    }
}

// ---- showing and hiding ---------------------------------------------------------------

void palSetMenuText(int16_t i, Boolean showText) {
    MenuHandle m = menuHandleAt(menuWindow);
    if (!m || !validIndex(i)) return;
    // The palettes must be the first three items of the Window menu, in index order. The "Show"
    // wording goes with a hidden palette.
    SetItem(m, (int16_t)(i + 1), showText ? kShowText[i] : kHideText[i]);
}

// Unlike palHide, this keeps the visible marks, so palRestack can bring back the same set.
void palHideAll(void) {
    for (int16_t i = 0; i < 3; i++) {
        PalEntry &e = gPal.palettes[i];
        if (!e.visible || !e.window) continue;
        HideWindow(e.window);
        palSetMenuText(i, 1);
    }
    gPal.palettesShown = 0;
}

void palShowAll(void) {
    if (!winIsLayered(FrontWindow())) return;
    palRestack();
    for (int16_t i = 0; i < 3; i++)
        if (gPal.palettes[i].visible && gPal.palettes[i].window) palSetMenuText(i, 0);
    gPal.palettesShown = 1;
}

// Opens the palette at its stored position, whether palHide, a drag or palTearOff left it there.
// Clearing tornOff lets palTearOff act on this palette again.
void palShow(int16_t i) {
    if (!validIndex(i) || !gPal.palettes[i].window) return;
    PalEntry &e = gPal.palettes[i];
    MoveWindo(e.window, e.position.h, e.position.v, 0);
    e.tornOff = 0;
    e.visible = 1;
    BringToFront(e.window);
    HiliteWindow(e.window, 1);
    for (const PalEntry &o : gPal.palettes)
        if (&o != &e && o.visible && o.window) HiliteWindow(o.window, 0);
    ShowHide(e.window, 1);
    palClearOtherHighlights(i);
    palScanLayers();
    palSetMenuText(i, 0);
}

void palHide(int16_t i) {
    if (!validIndex(i) || !gPal.palettes[i].window) return;
    PalEntry &e = gPal.palettes[i];
    e.position = palGetPosition(i);
    HideWindow(e.window);
    // With enabled cleared, the next palRefreshEnabled after a palShow finds a change and enables
    // the contents anew.
    e.tornOff = e.visible = e.enabled = 0;
    e.item = 0;
    palScanLayers();
    if (gPal.slots[2]) HiliteWindow(gPal.slots[2], 1);
    palSetMenuText(i, 1);
}

void palToggle(int16_t i) {
    if (!validIndex(i)) return;
    // Goes by the mark, so toggling a palette that palHideAll put away clears the mark instead of
    // showing it.
    if (gPal.palettes[i].visible) palHide(i);
    else palShow(i);
}

// ---- contents ---------------------------------------------------------------------------

typedef void (*PalMdef)(int16_t, MenuHandle, Rect *, Point, int16_t *);
// Indexed by palette; the order must agree with kOffFlag and with the first three entries in
// palInstallMenuProc.
static const PalMdef kProcs[3] = {palMdefPattern, palMdefColor, palMdefIcon};
static const uint16_t kOffFlag[3] = {palMarkersOff, palColorsOff, palToolsOff};

static bool usable(int16_t i) {
    if (i == 0) return menuMarkersUsable();
    if (i == 1) return menuColorsUsable();
    return menuToolsUsable();
}

// Runs a message of palette i's menu procedure in the palette's port.
static void sendMessage(int16_t i, int16_t message, Rect *r, Point pt, int16_t *item) {
    MenuHandle m = gPal.menus[i];
    if (!m) return;
    // Font 0 is the system font, in which the colour names are drawn and measured.
    if (i == 1) TextFont(0);
    kProcs[i](message, m, r, pt, item);
}

static Rect zeroRect(WindowPtr w) {
    Rect r = w->portRect;
    OffsetRect(&r, (int16_t)-r.left, (int16_t)-r.top);
    return r;
}

static void invalContents(WindowPtr w) {
    GrafPtr saved;
    GetPort(&saved);
    SetPort(w);
    InvalRect(&w->portRect);
    SetPort(saved);
}

// A choose message far away from every cell takes the highlight off.
static void unhighlight(int16_t i, int32_t item) {
    WindowPtr w = gPal.palettes[i].window;
    if (!w) return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(w);
    Rect r = zeroRect(w);
    int16_t cur = (int16_t)item;
    // From h 6000 on, highlightMayMove skips its mouse test, and no cell reaches that far, so the
    // highlight goes from cur to none.
    sendMessage(i, mChooseMsg, &r, Point{6000, 6000}, &cur);
    SetPort(saved);
}

void palEnableContents(int16_t i) {
    if (!palIsVisible(i) || !gPal.palettes[i].window) return;
    gPal.palettes[i].item = 0;
    invalContents(gPal.palettes[i].window);
}

void palDisableContents(int16_t i) {
    if (!palIsVisible(i) || !gPal.palettes[i].window) return;
    // Tools are left out because their item is the framed tool, not a passing highlight.
    if (i < 2 && gPal.palettes[i].item > 0) unhighlight(i, gPal.palettes[i].item);
    gPal.palettes[i].item = 0;
    invalContents(gPal.palettes[i].window);
}

// Compares the wanted state with the stored one and acts on a change, so repeated calls cause no
// extra redrawing. A palette needs a document in slot 10 as well as usable contents.
void palRefreshEnabled(void) {
    palScanLayers();
    for (int16_t i = 0; i < 3; i++) {
        PalEntry &e = gPal.palettes[i];
        if (!e.visible || !e.window) continue;
        bool on = gPal.slots[0] && usable(i);
        if (on && !e.enabled) {
            e.enabled = 1;
            palEnableContents(i);
        } else if (!on && e.enabled) {
            e.enabled = 0;
            palDisableContents(i);
        }
    }
}

// Draws with the menu's own procedure and leaves the palette's port current, so callers must save
// theirs.
void palDrawContents(int16_t i) {
    if (!validIndex(i) || !gPal.palettes[i].window || !gPal.menus[i]) return;
    PalEntry &e = gPal.palettes[i];
    SetPort(e.window);
    Rect r = e.window->portRect;
    r.bottom--;
    r.right--;
    // Settled before the draw message, because the marker and colour procedures read this flag to
    // dim their cells.
    if (usable(i)) palClearFlag(kOffFlag[i]);
    else palSetFlag(kOffFlag[i]);
    MenuHandle m = gPal.menus[i];
    // The window borrows the menu's enable flags: all ones or zero for this drawing, by the
    // palette's own state, then put back for the pulled-down menu.
    int32_t saved = (*m)->enableFlags;
    (*m)->enableFlags = e.enabled ? -1 : 0;
    int16_t none = 0;
    sendMessage(i, mDrawMsg, &r, Point{0, 0}, &none);
    // The draw message shows plain cells, so the highlight is added by a choose message at a point
    // inside the item's cell, starting from no item.
    if (i < 2 && e.item > 0) {
        Point p;
        if (i == 0) palMarkerItemPoint(&r, (int16_t)e.item, &p);
        else palColorItemPoint(&r, (int16_t)e.item, &p);
        int16_t cur = 0;
        sendMessage(i, mChooseMsg, &r, p, &cur);
    }
    (*m)->enableFlags = saved;
    PenNormal();
    // The window frame's right and bottom edges fall on the content's last column and row, so they
    // are drawn again after the contents.
    MoveT(r.left, r.bottom);
    LineT(r.right, r.bottom);
    LineT(r.right, (int16_t)(r.top - 13));
}

void palClearHighlight(int16_t i) {
    if (!validIndex(i) || !gPal.palettes[i].window) return;
    int32_t old = gPal.palettes[i].item;
    gPal.palettes[i].item = 0;
    unhighlight(i, old);
}

void palClearOtherHighlights(int16_t i) {
    for (int16_t k = 0; k < 3; k++) {
        PalEntry &e = gPal.palettes[k];
        if (k == i || !e.visible || e.item <= 0) continue;
        int32_t old = e.item;
        e.item = 0;
        if (k < 2) unhighlight(k, old);
    }
}

// The tool's frame moves from the old tool to the new one.
static void applyTool(int16_t n, int16_t oldTool) {
    palCheckTool(n);
    // palTrackClick has stored the clicked tool here, but palSelectTool erases the frame at this
    // item, so it must name the old tool again.
    gPal.palettes[2].item = oldTool;
    palSelectTool(n);
    tbRedrawToolsButton();
}

void palTrackClick(int16_t i, Point globalPt) {
    if (!validIndex(i) || !gPal.palettes[i].window || !gPal.menus[i]) return;
    PalEntry &e = gPal.palettes[i];
    GrafPtr saved;
    GetPort(&saved);
    SetPort(e.window);
    Point pt = globalPt;
    GlobalToLocal(&pt);
    // While this is set, highlightMayMove lets the highlight follow the mouse in every direction.
    palSetFlag(palTracking);
    MenuHandle m = gPal.menus[i];
    int16_t cur = i < 2 ? (int16_t)e.item : 0;
    int16_t oldTool = palCurrentTool();
    int32_t savedFlags = (*m)->enableFlags;
    if (i == 2 && e.enabled) (*m)->enableFlags = -1;
    Rect r = zeroRect(e.window);
    Point last{-600, -600};
    // At least one look: a quick click is released before the first poll.
    do {
        if (pt.h != last.h || pt.v != last.v) {
            // Tools get the message even when disabled, so that iconsChoose can show the help
            // string of the tool under the mouse.
            if (i == 2 || e.enabled) sendMessage(i, mChooseMsg, &r, pt, &cur);
        }
        last = pt;
        GetMouse(&pt);
    } while (WaitMouseUp());
    if (i == 2) (*m)->enableFlags = savedFlags;
    if (!e.enabled || cur < 0) cur = 0;
    e.item = cur;
    if (cur > 0) {
        if (i == 0) {
            rowStateApplyPalette(1, cur);
            palClearHighlight(0);
        } else if (i == 1) {
            rowStateApplyPalette(0, cur);
            palClearHighlight(1);
        } else {
            int16_t press = cur;
            // The pressed cell is still inverted and must be turned back before applyTool moves
            // the frame.
            sendMessage(2, mChooseMsg, &r, Point{6000, 6000}, &press);
            applyTool(cur, oldTool);
        }
    }
    palClearFlag(palTracking);
    SetPort(saved);
}

void palAfterDrag(EventRecord *e, WindowPtr w) {
    int16_t i = palIndexOf(w);
    if (i < 0) return;
    // Holding Command leaves the stacking order alone, and the front palette needs no raising.
    if (!(e && (e->modifiers & cmdKey)) && w != gPal.slots[2]) {
        BringToFront(w);
        GrafPtr saved;
        GetPort(&saved);
        palDrawContents(i);
        SetPort(saved);
    }
    gPal.palettes[i].position = contentOrigin(w);
    if (i == 1) palResizeColors();
}

void palSetEnabled(int16_t i, Boolean on) {
    if (i == 0 || i == 1) {
        // The forced and off flags of a palette are kept opposite; Tools have no such pair here
        // and a call for them just beeps.
        uint16_t forced = i == 0 ? palMarkersForced : palColorsForced, off = kOffFlag[i];
        if (on) {
            palSetFlag(forced);
            palClearFlag(off);
        } else {
            palClearFlag(forced);
            palSetFlag(off);
        }
    } else if (i == 2) {
        SysBeep(-1);
    }
}

// ---- tools ---------------------------------------------------------------------------

void palSelectTool(int16_t n) {
    MenuHandle m = gPal.menus[2];
    if (!m) return;
    for (int16_t k = 1; k <= 9; k++) {
        int16_t mark = 0;
        GetItemMark(m, k, &mark);
        if (mark) {
            SetItemMark(m, k, noMark);
            break;
        }
    }
    if (n < 1) return;
    SetItemMark(m, n, checkMark);
    tbRedrawToolsButton();
    PalEntry &e = gPal.palettes[2];
    // With the palette not marked visible its item is left as it was; iconsDraw stores the marked
    // tool when it next draws.
    if (!e.visible || !e.window) return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(e.window);
    Rect r = zeroRect(e.window);
    if (e.item > 0) palToolFrame(&r, (int16_t)e.item, 0);
    palToolFrame(&r, n, 1);
    e.item = n;
    SetPort(saved);
}

int16_t palCurrentTool(void) {
    MenuHandle m = gPal.menus[2];
    for (int16_t k = 1; m && k <= 9; k++) {
        int16_t mark = 0;
        GetItemMark(m, k, &mark);
        if (mark) return k;
    }
    // No menu or no mark counts as tool 1.
    return 1;
}

// ---- colour mode -------------------------------------------------------------------------

void palCheckDepth(void) {
    if (hostScreenDepth() >= 4) palSetFlag(palColorMode);
    else palClearFlag(palColorMode);
    // The menu's size depends on the mode: 100 by 208 with swatches, 186 by 223 with names.
    if (gPal.menus[1]) CalcMenuSize(gPal.menus[1]);
}

void palResizeColors(void) {
    // The old mode must be read before palCheckDepth updates the flag; without a change the window
    // keeps its size.
    Boolean was = palTestFlag(palColorMode);
    palCheckDepth();
    WindowPtr w = gPal.palettes[1].window;
    if (!w || was == palTestFlag(palColorMode)) return;
    Point size = contentSize(1);
    SizeWindow(w, size.h, size.v, 1);
    invalContents(w);
}
