// Standard controls and their tracking.
#include "ctl_internal.h"
#include "kit/event.h"
#include "kit/memory.h"
#include "kit/text.h"

#include <cstring>
#include <map>

// Creates, draws, hit-tests and tracks the controls of a window: buttons, check boxes, radio
// buttons, scroll bars, pop-ups and kinds with a registered definition. Controls hang on their
// window's controlList, newest first, and the procID kept in contrlDefProc decides how each is
// drawn and tested. Drawing passes through withOwner, which sets the port, to drawOne, which picks
// the routine. A press goes from FindControl through TestControl to a part code, and TrackControl
// follows the mouse from there. Changes to value, range, title or highlight redraw a visible
// control at once. kArrow is the length in pixels of an arrow box and of the thumb.
enum { kArrow = 16 };

// Keyed by definition id, which is procID / 16. It is consulted at each draw and hit test, so a
// registration also affects controls that already exist.
static std::map<int16_t, ControlDefProcPtr> gCDEFs;

void kitRegisterCDEF(int16_t id, ControlDefProcPtr proc) {
    if (proc) gCDEFs[id] = proc;
    else gCDEFs.erase(id);
}

// The procID lives in a two-byte block of its own. If that block could not be allocated, the
// control counts as procID 0.
static int16_t procOf(ControlHandle c) {
    Handle p = (*c)->contrlDefProc;
    return p && *p ? *(int16_t *)*p : 0;
}

int16_t kitControlProcID(ControlHandle c) { return c && *c ? procOf(c) : 0; }

// The registered definition of a control whose procID names one.
static ControlDefProcPtr customDef(ControlHandle c) {
    if (gCDEFs.empty()) return nullptr;
    // The upper 12 bits of a procID name the definition and the low 4 its variation: procID 1000
    // means id 62, variation 8.
    auto it = gCDEFs.find((int16_t)(procOf(c) >> 4));
    return it == gCDEFs.end() ? nullptr : it->second;
}

static bool isScroll(ControlHandle c) { return (procOf(c) & ~15) == scrollBarProc; }

// A square rectangle counts as horizontal.
static bool vertical(const Rect &r) { return r.bottom - r.top > r.right - r.left; }

// The thumb's rectangle for the current value.
static Rect thumbRect(ControlHandle c) {
    Rect r = (*c)->contrlRect;
    bool v = vertical(r);
    // Both arrow boxes and the thumb itself take 16 pixels each, which leaves the distance the
    // thumb can travel. A bar 200 long has 152; value 50 in 0..100 gives pos 76, so the thumb
    // starts at 92, midway. An empty range or a bar too short keeps it beside the first arrow.
    int len = (v ? r.bottom - r.top : r.right - r.left) - 3 * kArrow;
    int range = (*c)->contrlMax - (*c)->contrlMin;
    int pos = range > 0 && len > 0 ? (int)((long)((*c)->contrlValue - (*c)->contrlMin) * len / range) : 0;
    Rect t = r;
    if (v) {
        t.top = (int16_t)(r.top + kArrow + pos);
        t.bottom = (int16_t)(t.top + kArrow);
    } else {
        t.left = (int16_t)(r.left + kArrow + pos);
        t.right = (int16_t)(t.left + kArrow);
    }
    return t;
}

static void withOwner(ControlHandle c, void (*draw)(ControlHandle)) {
    if (!(*c)->contrlVis || !(*c)->contrlOwner) return;
    GrafPtr old;
    // contrlRect is in the owner's local coordinates, so its port must be current while drawing;
    // the caller's port comes back afterwards.
    GetPort(&old);
    SetPort((*c)->contrlOwner);
    PenNormal();
    draw(c);
    SetPort(old);
}

// A solid triangle in an arrow box, pointing up, down, left or right.
static void drawArrow(const Rect &box, bool vertical, bool towardStart) {
    int16_t cx = (int16_t)((box.left + box.right) / 2), cy = (int16_t)((box.top + box.bottom) / 2);
    // Four parallel lines reach i pixels to each side of the centre, so they widen by two at each
    // step. The tip, i = 0, lies at -2 when pointing to the start and at +1 when pointing to the
    // end.
    for (int16_t i = 0; i < 4; i++) {
        int16_t along = (int16_t)(towardStart ? -2 + i : 1 - i);
        if (vertical) {
            MoveT((int16_t)(cx - i), (int16_t)(cy + along));
            LineT((int16_t)(cx + i), (int16_t)(cy + along));
        } else {
            MoveT((int16_t)(cx + along), (int16_t)(cy - i));
            LineT((int16_t)(cx + along), (int16_t)(cy + i));
        }
    }
}

// Active: arrows, a grey track and a white thumb; inactive: the frame and
// the arrow boxes only.
static void drawScroll(ControlHandle c) {
    Rect r = (*c)->contrlRect;
    EraseRect(&r);
    FrameRect(&r);
    bool v = vertical(r);
    Rect a = r, b = r;
    if (v) {
        a.bottom = (int16_t)(r.top + kArrow);
        b.top = (int16_t)(r.bottom - kArrow);
    } else {
        a.right = (int16_t)(r.left + kArrow);
        b.left = (int16_t)(r.right - kArrow);
    }
    FrameRect(&a);
    FrameRect(&b);
    // TestControl reports no part under the same two conditions, highlight 255 or an empty range,
    // so the look matches the behaviour.
    if ((*c)->contrlHilite != 255 && (*c)->contrlMax > (*c)->contrlMin) {
        drawArrow(a, v, true);
        drawArrow(b, v, false);
        Rect track = r;
        if (v) {
            // The track starts one pixel inside the arrow box because InsetRect takes that pixel
            // back: with a.bottom at 16, top goes to 15 and then 16. Sideways the inset keeps the
            // grey off the outer frame.
            track.top = (int16_t)(a.bottom - 1);
            track.bottom = (int16_t)(b.top + 1);
        } else {
            track.left = (int16_t)(a.right - 1);
            track.right = (int16_t)(b.left + 1);
        }
        InsetRect(&track, 1, 1);
        FillRect(&track, &qd.gray);
        Rect t = thumbRect(c);
        EraseRect(&t);
        FrameRect(&t);
    }
}

static void drawButton(ControlHandle c) {
    Rect r = (*c)->contrlRect;
    int16_t p = procOf(c) & 7;
    // A disabled button is drawn in grey, so that a user sees it takes no click.
    bool dimmed = (*c)->contrlHilite == 255;
    RGBColor fore;
    // The port's colour is saved here and put back after the title, so a dimmed control doesn't
    // tint later drawing.
    GetForeColor(&fore);
    if (dimmed) {
        RGBColor grey = {0x8080, 0x8080, 0x8080};
        RGBForeColor(&grey);
    }
    EraseRect(&r);
    Rect box = r;
    if (p == pushButProc) {
        FrameRoundRect(&r, 16, 16);
    } else {
        int16_t mid = (int16_t)((r.top + r.bottom) / 2);
        // A 12-pixel box, centred vertically and 2 pixels in from the left; the title follows 4
        // pixels after it.
        box = Rect{(int16_t)(mid - 6), (int16_t)(r.left + 2), (int16_t)(mid + 6), (int16_t)(r.left + 14)};
        if (p == radioButProc) FrameOval(&box);
        else FrameRect(&box);
        if ((*c)->contrlValue && p == radioButProc) {
            Rect in = box;
            InsetRect(&in, 3, 3);
            PaintOval(&in);
        } else if ((*c)->contrlValue) {  // a checked box shows an X from corner to corner
            MoveT(box.left, box.top);
            LineT((int16_t)(box.right - 1), (int16_t)(box.bottom - 1));
            MoveT((int16_t)(box.right - 1), box.top);
            LineT(box.left, (int16_t)(box.bottom - 1));
        }
    }
    const unsigned char *t = (*c)->contrlTitle;
    FontInfo fi;
    GetFontInfo(&fi);
    int16_t w = TextWidth(t, 1, t[0]);
    int16_t h = p == pushButProc ? (int16_t)((r.left + r.right - w) / 2) : (int16_t)(box.right + 4);
    // Centres the text height, not the baseline: top 0, bottom 20, ascent 12 and descent 3 give
    // baseline 14, so the text spans 2 to 17.
    MoveT(h, (int16_t)((r.top + r.bottom + fi.ascent - fi.descent) / 2));
    DrawString(t);
    if (dimmed) RGBForeColor(&fore);
    // Inverting is right only because the button was just erased and redrawn; inverting twice
    // would cancel the highlight.
    if ((*c)->contrlHilite && !dimmed && p == pushButProc) InvertRoundRect(&r, 16, 16);
}

static void drawOne(ControlHandle c) {
    // A registered definition is tried first, so it also replaces a built-in kind with the same
    // id.
    if (ControlDefProcPtr def = customDef(c)) def((int16_t)(procOf(c) & 15), c, drawCntl, 0);
    else if (kitIsPopupControl(c)) kitDrawPopup(c);
    else if (isScroll(c)) drawScroll(c);
    else drawButton(c);
}

ControlHandle NewControl(WindowPtr owner, const Rect *r, ConstStr255Param title, Boolean visible, int16_t value,
                         int16_t min, int16_t max, int16_t procID, intptr_t refCon) {
    if (!owner || !r) return nullptr;
    ControlHandle c = (ControlHandle)NewHandleClear((Size)sizeof(ControlRecord));
    if (!c) return nullptr;
    (*c)->contrlDefProc = NewHandleClear(2);
    // Must be set before kitPopupInit and ShowControl, which lead to code that asks for the
    // procID.
    if ((*c)->contrlDefProc) *(int16_t *)*(*c)->contrlDefProc = procID;
    (*c)->contrlOwner = owner;
    (*c)->contrlRect = *r;
    (*c)->contrlMin = min;
    (*c)->contrlMax = max < min ? min : max;
    (*c)->contrlValue = value < min ? min : (value > (*c)->contrlMax ? (*c)->contrlMax : value);
    (*c)->contrlRfCon = refCon;
    if (title) memcpy((*c)->contrlTitle, title, (size_t)title[0] + 1);
    // A pop-up gets the raw arguments, not the adjusted fields. With menu ID 128 as min and title
    // width 60 as max, contrlMax has already been raised to 128 and the width would be lost.
    if ((procID & ~15) == popupMenuProc) kitPopupInit(c, min, max);
    WindowPeek w = (WindowPeek)owner;
    (*c)->nextControl = w->controlList;
    w->controlList = c;
    // Drawing comes last, once the value is in range and the control is on its window's list.
    if (visible) ShowControl(c);
    return c;
}

void DisposeControl(ControlHandle c) {
    if (!c || !*c) return;
    // Hiding needs the owner and rectangle, so it comes before anything is unlinked or freed.
    HideControl(c);
    WindowPeek w = (WindowPeek)(*c)->contrlOwner;
    // pp points at the link itself, so removing the head needs no special case.
    for (ControlHandle *pp = &w->controlList; *pp; pp = &(**pp)->nextControl)
        if (*pp == c) {
            *pp = (*c)->nextControl;
            break;
        }
    kitPopupDispose(c);
    if ((*c)->contrlDefProc) DisposeHandle((*c)->contrlDefProc);
    DisposeHandle((Handle)c);
}

void KillControls(WindowPtr wp) {
    WindowPeek w = (WindowPeek)wp;
    while (w && w->controlList) DisposeControl(w->controlList);
}

void ShowControl(ControlHandle c) {
    if (!c || (*c)->contrlVis) return;
    (*c)->contrlVis = 1;
    withOwner(c, drawOne);
}

void HideControl(ControlHandle c) {
    if (!c || !(*c)->contrlVis) return;
    (*c)->contrlVis = 0;
    GrafPtr old;
    GetPort(&old);
    SetPort((*c)->contrlOwner);
    EraseRect(&(*c)->contrlRect);
    // InvalRect acts on the current port. Marking the area lets the window's next update restore
    // whatever lay beneath the control.
    InvalRect(&(*c)->contrlRect);
    SetPort(old);
}

void Draw1Control(ControlHandle c) {
    if (c) withOwner(c, drawOne);
}

void DrawControls(WindowPtr wp) {
    for (ControlHandle c = ((WindowPeek)wp)->controlList; c; c = (*c)->nextControl) Draw1Control(c);
}

void HiliteControl(ControlHandle c, int16_t state) {
    // An unchanged state draws nothing, which keeps the tracking loop from redrawing on each pass.
    if (!c || (*c)->contrlHilite == (uint8_t)state) return;
    (*c)->contrlHilite = (uint8_t)state;
    Draw1Control(c);
}

void MoveControl(ControlHandle c, int16_t h, int16_t v) {
    if (!c) return;
    Rect &r = (*c)->contrlRect;
    bool vis = (*c)->contrlVis;
    // Hide while the rectangle still has its old place, or the old image would stay on screen. A
    // control that was hidden stays hidden.
    HideControl(c);
    OffsetRect(&r, (int16_t)(h - r.left), (int16_t)(v - r.top));
    if (vis) ShowControl(c);
}

void SizeControl(ControlHandle c, int16_t w, int16_t h) {
    if (!c) return;
    bool vis = (*c)->contrlVis;
    HideControl(c);
    (*c)->contrlRect.right = (int16_t)((*c)->contrlRect.left + w);
    (*c)->contrlRect.bottom = (int16_t)((*c)->contrlRect.top + h);
    if (vis) ShowControl(c);
}

void SetCtlValue(ControlHandle c, int16_t v) {
    if (!c) return;
    if (v < (*c)->contrlMin) v = (*c)->contrlMin;
    if (v > (*c)->contrlMax) v = (*c)->contrlMax;
    if (v == (*c)->contrlValue) return;
    (*c)->contrlValue = v;
    Draw1Control(c);
}

int16_t GetCtlValue(ControlHandle c) { return c ? (*c)->contrlValue : 0; }

void SetCtlMin(ControlHandle c, int16_t v) {
    if (!c) return;
    (*c)->contrlMin = v;
    // Raising the minimum pushes maximum and value up: 0..10 with value 5 and a new minimum of 20
    // ends with all three at 20.
    if ((*c)->contrlMax < v) (*c)->contrlMax = v;
    if ((*c)->contrlValue < v) (*c)->contrlValue = v;
    Draw1Control(c);
}

int16_t GetCtlMin(ControlHandle c) { return c ? (*c)->contrlMin : 0; }

void SetCtlMax(ControlHandle c, int16_t v) {
    if (!c) return;
    // Here the new maximum gives way instead: it never falls below the minimum.
    if (v < (*c)->contrlMin) v = (*c)->contrlMin;
    (*c)->contrlMax = v;
    if ((*c)->contrlValue > v) (*c)->contrlValue = v;
    Draw1Control(c);
}

int16_t GetCtlMax(ControlHandle c) { return c ? (*c)->contrlMax : 0; }

void SetCTitle(ControlHandle c, ConstStr255Param t) {
    if (!c || !t) return;
    memcpy((*c)->contrlTitle, t, (size_t)t[0] + 1);
    Draw1Control(c);
}

void GetCTitle(ControlHandle c, Str255 t) {
    t[0] = 0;
    if (c) memcpy(t, (*c)->contrlTitle, (size_t)(*c)->contrlTitle[0] + 1);
}

void SetCRefCon(ControlHandle c, intptr_t d) {
    if (c) (*c)->contrlRfCon = d;
}
intptr_t GetCRefCon(ControlHandle c) { return c ? (*c)->contrlRfCon : 0; }
void SetCtlAction(ControlHandle c, ControlActionProcPtr a) {
    if (c) (*c)->contrlAction = a;
}
ControlActionProcPtr GetCtlAction(ControlHandle c) { return c ? (*c)->contrlAction : nullptr; }

int16_t TestControl(ControlHandle c, Point pt) {
    if (!c || !(*c)->contrlVis || (*c)->contrlHilite == 255 || !PtInRect(pt, &(*c)->contrlRect)) return 0;
    // The point travels as one 32-bit number, v in the high word and h in the low. The uint16_t
    // cast keeps a negative h from overwriting v.
    if (ControlDefProcPtr def = customDef(c))
        return (int16_t)def((int16_t)(procOf(c) & 15), c, testCntl, (intptr_t)(((int32_t)pt.v << 16) | (uint16_t)pt.h));
    if (kitIsPopupControl(c)) return inMenu;
    if (!isScroll(c)) {
        int16_t p = procOf(c) & 7;
        return p == pushButProc ? (int16_t)inButton : (int16_t)inCheckBox;
    }
    if ((*c)->contrlMax <= (*c)->contrlMin) return 0;
    Rect r = (*c)->contrlRect, t = thumbRect(c);
    // The thumb is tested before the page areas. On a vertical bar 200 long with the thumb at 92,
    // offset 50 is page up, 150 page down, and 184 or more the down arrow.
    if (PtInRect(pt, &t)) return inThumb;
    int at = vertical(r) ? pt.v - r.top : pt.h - r.left;
    int len = vertical(r) ? r.bottom - r.top : r.right - r.left;
    int thumbAt = vertical(r) ? t.top - r.top : t.left - r.left;
    if (at < kArrow) return inUpButton;
    if (at >= len - kArrow) return inDownButton;
    return at < thumbAt ? (int16_t)inPageUp : (int16_t)inPageDown;
}

int16_t FindControl(Point pt, WindowPtr w, ControlHandle *which) {
    *which = nullptr;
    if (!w || !((WindowPeek)w)->visible) return 0;
    // The newest control comes first, so it takes the click where two overlap.
    for (ControlHandle c = ((WindowPeek)w)->controlList; c; c = (*c)->nextControl)
        if (int16_t part = TestControl(c, pt)) {
            *which = c;
            return part;
        }
    return 0;
}

static void localMouse(ControlHandle c, Point *p) {
    GrafPtr old;
    GetPort(&old);
    SetPort((*c)->contrlOwner);
    GetMouse(p);
    SetPort(old);
}

static int16_t trackThumb(ControlHandle c, Point start) {
    Point p = start;
    while (StillDown()) localMouse(c, &p);
    Rect r = (*c)->contrlRect;
    bool v = vertical(r);
    int len = (v ? r.bottom - r.top : r.right - r.left) - 3 * kArrow;
    int delta = v ? p.v - start.v : p.h - start.h;
    int range = (*c)->contrlMax - (*c)->contrlMin;
    // A press without movement must leave the value alone, since the thumb's position is rounded:
    // with travel 152 and range 1000, value 503 sits at pixel 76, which converts back to 500.
    if (len > 0 && delta) {
        Rect t = thumbRect(c);
        // Dragged past an end of the track, the box stops at that end: the
        // value must not wrap round past the maximum to the other end.
        int pos = (v ? t.top - r.top : t.left - r.left) - kArrow + delta;
        if (pos < 0) pos = 0;
        if (pos > len) pos = len;
        // Thumb at 76 dragged by 38 gives pos 114; with travel 152 and range 0..100 the value
        // becomes 75. The 64-bit product cannot overflow.
        SetCtlValue(c, (int16_t)((*c)->contrlMin + (int64_t)pos * range / len));
    }
    return inThumb;
}

int16_t TrackControl(ControlHandle c, Point start, ControlActionProcPtr action) {
    int16_t part = TestControl(c, start);
    if (!part) return 0;
    if (action == kitUseControlAction) action = (*c)->contrlAction;
    // The thumb is followed without calling the action; its value is set once, on release.
    if (part == inThumb) return trackThumb(c, start);
    if (part == inMenu) return kitTrackPopup(c);
    bool live = isScroll(c);
    Point p = start;
    bool inside = true;
    HiliteControl(c, part);
    if (live && action) action(c, part);  // the first step happens at the press
    while (StillDown()) {
        localMouse(c, &p);
        // A scroll bar needs the mouse on the same part, so paging pauses when the thumb arrives
        // under it. Other controls accept their whole rectangle.
        inside = TestControl(c, p) == part || (!live && PtInRect(p, &(*c)->contrlRect));
        HiliteControl(c, inside ? part : 0);
        if (inside && action) action(c, part);
    }
    HiliteControl(c, 0);
    // The mouse is read once more after release, because that position decides the result. Buttons
    // and check boxes keep their value here; changing it is up to the caller.
    localMouse(c, &p);
    inside = live ? TestControl(c, p) == part : PtInRect(p, &(*c)->contrlRect) != 0;
    return inside ? part : 0;
}
