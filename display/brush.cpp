// The brush tool. See brush.h.
#include "display/brush.h"

#include "display/draw.h"
#include "display/dspoutline.h"
#include "display/gframe.h"
#include "display/marker.h"
#include "display/plotleaf.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "kit/event.h"
#include "kit/os.h"
#include "kit/quickdraw.h"
#include "shell/appstate.h"
#include "table/rowstate.h"
#include "table/smdata.h"
#include "table/smdlisten.h"

// Runs the brush from mouse press to release, and on into a glide. brushTrack follows the mouse
// and hands each new rectangle to brushApply, which turns the plot's hit test answers into row
// state words and flushes them through a collector. When a press with option and command ends in
// movement, gGlide takes over the collector, the rectangle and the velocity, and brushStep
// continues from the idle list until brushStop. Outlines are drawn in XOR, so whoever draws one
// must draw the same rectangle again to erase it.
static Boolean gBrushMode;

void dspSetBrushMode(Boolean on) { gBrushMode = on ? 1 : 0; }
Boolean dspGetBrushMode(void) { return gBrushMode; }

// The one continuous brush.
static struct {
    HandlerRec *idle;
    HandlerRec *listener;
    // Null means no glide is running; otherwise the BrushRec must stay alive, because the idle
    // handler and the listener hold its address too.
    BrushRec *brush;
    GrafPtr port;
    Rect rect;  // relative to the area's top-left
    // Pixels moved per idle step.
    Point velocity;
    uint16_t modifiers;
    // Owned by the glide from the release of the mouse, and freed in brushStop.
    RowStateCollect *collect;
    Boolean applying;
} gGlide;

// Clears the row map, so brushSetRowMap must come after this call.
void brushInit(BrushRec *b, DspNode *owner, SmdTable *table, int32_t rowCount, int16_t width, int16_t height,
               uint32_t flags, BrushHitProc hit, void *data) {
    b->owner = owner, b->table = table, b->rowCount = rowCount;
    b->defaultSize = b->size = Point{height, width};
    b->flags = flags, b->hit = hit, b->rowMap = nullptr, b->data = data;
}

void brushSetNode(BrushRec *b, DspNode *node) { b->owner = node; }
void brushSetRows(BrushRec *b, SmdTable *table, int32_t rowCount) { b->table = table, b->rowCount = rowCount; }
void brushSetRowMap(BrushRec *b, BrushRowMapProc map) { b->rowMap = map; }
void brushSetPoint(BrushRec *b, int16_t width, int16_t height, uint32_t flags) {
    b->defaultSize = b->size = Point{height, width};
    b->flags = flags;
}

// A node that is neither a graph frame nor a button leaf is read as a DspPlotHead, so an owner
// must be one of these three. The rectangle is filled in even when the answer is false, except for
// a null node.
Boolean brushNodeRect(DspNode *node, Rect *r) {
    if (!node) return 0;
    Boolean shown;
    if (dspIsGFrame(node) || (dspClasses.buttonleaf && dspIsClass(node, dspClasses.buttonleaf))) {
        *r = dspNodeRect(node);
        shown = r->left >= 0;
    } else {
        DspPlotHead *h = reinterpret_cast<DspPlotHead *>(node);
        *r = dspNodeRectOrPage(h->frame);
        shown = dspPlotShown(h) && h->frame;
    }
    r->right++;
    r->bottom++;
    return shown;
}

// Slides the rectangle back inside the area before clipping it, so it keeps its size at an edge. A
// full-height brush relies on this: in an area from 0 to 100, a click at 50 gives -50 to 50, which
// slides to 0 to 100.
Rect brushMoveRect(Point corner, Point other, const Rect *area) {
    Rect r = drawPt2Rect(corner, other);
    if (r.top < area->top) OffsetRect(&r, 0, int16_t(area->top - r.top));
    else if (r.bottom > area->bottom) OffsetRect(&r, 0, int16_t(area->bottom - r.bottom));
    if (r.left < area->left) OffsetRect(&r, int16_t(area->left - r.left), 0);
    else if (r.right > area->right) OffsetRect(&r, int16_t(area->right - r.right), 0);
    SectRect(&r, area, &r);
    return r;
}

void drawXorFrame(const Rect *r) {
    PenMode(patXor);
    drawPenPat4();
    FrameRect(r);
    PenNormal();
}

void brushApply(BrushRec *b, const Rect *oldRect, const Rect *newRect, uint16_t mods, RowStateCollect *c) {
    rowStateCollectReset(c);
    bool hide = b->flags & brushHideMode;
    uint16_t bit = hide ? rsHidden : rsSelected, other = hide ? rsSelected : rsHidden;
    const uint16_t *states = b->table ? smdGetRowStates(b->table) : nullptr;
    int32_t rows = b->table ? smdGetRowCount(b->table) : 0;
    Boolean first = 1;
    for (int32_t i = 0; states && i < b->rowCount; i++) {
        int32_t row = b->rowMap ? b->rowMap(i, b->data) : i;
        if (row < 0 || row >= rows) continue;
        uint16_t w = states[row], was = w;
        // Hidden rows can't be selected by the brush, and in hide mode selected rows are left
        // alone.
        if (w & other) continue;
        // Flipping the bit lets both modes share the logic below, with a set bit meaning visible.
        // A visible row outside the brush goes from 0 to 1, is cleared to 0, and flips back to 1,
        // hidden.
        if (hide) w ^= rsHidden;
        Boolean in = b->hit(i, newRect, first, b->data);
        first = 0;
        if (!in) {
            // Shift keeps what earlier passes set, so the brush only adds.
            if (!(mods & appShiftBit)) w &= uint16_t(~bit);
        } else if (!(w & bit)) {
            w |= bit;
        } else if (mods & appCmdBit) {
            w &= uint16_t(~bit);
        }
        if (hide) w ^= rsHidden;
        if (w != was && !rowStateCollectAdd(c, row, w)) break;
    }
    // The old outline goes before the flush and the new one comes after it, so a redraw caused by
    // the row changes can't leave half an XOR pair behind.
    if (oldRect && !EmptyRect(oldRect)) drawXorFrame(oldRect);
    // Makes brushRowsChanged ignore the brush's own changes, which could otherwise end the glide.
    gGlide.applying = 1;
    rowStateCollectFlush(c);
    gGlide.applying = 0;
    if (newRect) drawXorFrame(newRect);
}

static Point mouseNow(void) {
    Point m;
    GetMouse(&m);
    return m;
}

static Point sub(Point a, Point b) { return Point{int16_t(a.v - b.v), int16_t(a.h - b.h)}; }

static int32_t brushRowsChanged(intptr_t arg, const int32_t *rows, const uint16_t *words, int32_t count);

void brushTrack(BrushRec *b, Point click) {
    Rect area;
    if (!brushNodeRect(b->owner, &area) || !b->table) return;
    brushStop();
    RowStateCollect *c = rowStateCollectNew(b->table, b->rowCount < 50 ? b->rowCount : 50);
    if (!c) return;
    sbSetText(PSTR("Brush"));
    // The mode is copied at the press, so a later dspSetBrushMode waits for the next press.
    if (dspGetBrushMode()) b->flags |= brushHideMode;
    else b->flags &= ~uint32_t(brushHideMode);
    uint16_t m = uint16_t(appEventModifiers());
    bool glide = (m & appOptionBit) && (m & appCmdBit);
    // Both bits are dropped so that a glide neither resizes the brush nor toggles rows.
    if (glide) m &= uint16_t(~(appOptionBit | appCmdBit));
    if (m & appOptionBit) b->size = b->defaultSize;
    if (b->flags & brushFullHeight) b->size.v = int16_t(area.bottom - area.top);
    if (b->flags & brushFullWidth) b->size.h = int16_t(area.right - area.left);
    InitCursor();
    Point other = sub(click, b->size);
    Rect cur = brushMoveRect(click, other, &area);
    Rect none{0, 0, 0, 0};
    brushApply(b, &none, &cur, m, c);
    Point last = click, prev = click;
    while (StillDown()) {
        Point p = mouseNow();
        if (b->flags & brushFullHeight) p.v = click.v;
        if (b->flags & brushFullWidth) p.h = click.h;
        prev = last;
        // With option the far corner stays put and the drag resizes. From a click at v 100, h 100
        // with size 20 by 30 the corner is 80, 70; a release at 110, 120 leaves a size of 30 by
        // 50.
        if (!(m & appOptionBit)) other = sub(p, b->size);
        Rect next = brushMoveRect(p, other, &area);
        bool moved = !EqualRect(&next, &cur);
        last = p;
        // Command forces a pass on every turn, so rows under a resting brush keep toggling.
        if (moved || (m & appCmdBit)) {
            brushApply(b, &cur, &next, m, c);
            cur = next;
        }
    }
    drawXorFrame(&cur);
    b->size = sub(last, other);
    if (b->size.v < 0) b->size.v = int16_t(-b->size.v);
    if (b->size.h < 0) b->size.h = int16_t(-b->size.h);
    if (!glide) {
        rowStateCollectFree(c);
        return;
    }
    Point v = sub(last, prev);
    // The mouse may rest during the last turn of the loop, so its movement is measured once more
    // over four ticks before the glide is given up.
    if (v.v == 0 && v.h == 0) {
        UInt32 t;
        Delay(4, &t);
        v = sub(mouseNow(), last);
    }
    if (b->flags & brushFullHeight) v.v = 0;
    if (b->flags & brushFullWidth) v.h = 0;
    if (v.v == 0 && v.h == 0) {
        rowStateCollectFree(c);
        return;
    }
    GetPort(&gGlide.port);
    gGlide.brush = b;
    gGlide.rect = cur;
    // Kept relative to the area, so the glide follows the plot if its frame moves.
    OffsetRect(&gGlide.rect, int16_t(-area.left), int16_t(-area.top));
    gGlide.velocity = v;
    gGlide.modifiers = m;
    gGlide.collect = c;
    gGlide.idle = appAddIdleHandler(intptr_t(b), 0, brushStep);
    gGlide.listener = smdAddWindowListener(b->table, intptr_t(b), brushRowsChanged);
}

int32_t brushStep(intptr_t arg, intptr_t) {
    BrushRec *b = reinterpret_cast<BrushRec *>(arg);
    Rect area;
    if (!b || gGlide.brush != b || !brushNodeRect(b->owner, &area)) return 0;
    GrafPtr save;
    GetPort(&save);
    SetPort(gGlide.port);
    Rect old = gGlide.rect;
    OffsetRect(&old, area.left, area.top);
    SectRect(&old, &area, &old);
    // No outline stays on screen between steps. This draws the old one for brushApply to erase,
    // and the last call below erases the new one.
    drawXorFrame(&old);
    Rect moved = old;
    OffsetRect(&moved, gGlide.velocity.h, gGlide.velocity.v);
    // The velocity turns only when heading outward, so a rectangle still over the edge isn't
    // turned back again. With the right edge at 200, a move to 205 at velocity 10 makes it -10 for
    // the next step.
    if ((moved.left < area.left && gGlide.velocity.h < 0) || (moved.right > area.right && gGlide.velocity.h > 0))
        gGlide.velocity.h = int16_t(-gGlide.velocity.h);
    if ((moved.top < area.top && gGlide.velocity.v < 0) || (moved.bottom > area.bottom && gGlide.velocity.v > 0))
        gGlide.velocity.v = int16_t(-gGlide.velocity.v);
    gGlide.rect = moved;
    OffsetRect(&gGlide.rect, int16_t(-area.left), int16_t(-area.top));
    SectRect(&moved, &area, &moved);
    brushApply(b, &old, &moved, gGlide.modifiers, gGlide.collect);
    drawXorFrame(&moved);
    SetPort(save);
    return 0;
}

// A negative count or a change in a row's selected bit ends the glide; changes to other bits let
// it run on.
static int32_t brushRowsChanged(intptr_t arg, const int32_t *rows, const uint16_t *words, int32_t count) {
    if (gGlide.applying) return 1;
    BrushRec *b = reinterpret_cast<BrushRec *>(arg);
    bool stop = count < 0;
    const uint16_t *states = b->table ? smdGetRowStates(b->table) : nullptr;
    for (int32_t k = 0; !stop && states && k < count; k++)
        if ((states[rows[k]] ^ words[k]) & rsSelected) stop = true;
    if (stop) brushStopIfNode(b);
    return 1;
}

Boolean brushRunning(void) { return gGlide.brush != nullptr; }

// Does nothing when no glide runs. The listener is removed through b->table, which must still be
// the table the glide started with.
void brushStop(void) {
    if (!gGlide.brush) return;
    BrushRec *b = gGlide.brush;
    if (gGlide.idle) appRemoveIdleHandler(gGlide.idle);
    if (gGlide.listener && b->table) smdRemoveWindowListener(b->table, gGlide.listener);
    if (gGlide.collect) rowStateCollectFree(gGlide.collect);
    gGlide = {};
}

void brushStopIfNode(BrushRec *b) {
    if (b && gGlide.brush == b) brushStop();
}
