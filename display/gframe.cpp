// Graph frames. A frame's children are all laid out at its origin and drawn
// clipped to it; while it draws or takes a click it is the current frame.
#include "display/gframe.h"

#include "display/axisleaf.h"
#include "display/color.h"
#include "display/draw.h"
#include "display/dsptext.h"
#include "foundation/pstring.h"
#include "kit/quickdraw.h"
#include "shell/appstate.h"
#include "shell/debug.h"
#include "shell/docs.h"
#include "shell/help.h"

// Implements the graph frame class: layout, drawing, clicks, resizing, shared sizes and rendering
// to a picture. Layout stacks the children on the frame's origin, and drawing and clicks make the
// frame current, run the children, then put the previous frame back. Frames and axis leaves that
// must agree in width or height sit in circular lists, and a resize is copied around them. The
// drawing flag and the two regions let a child ask for the frame's clip both during a full draw
// and outside one.
static Point topLeft(const Rect &r) { return Point{r.top, r.left}; }
static Point botRight(const Rect &r) { return Point{r.bottom, r.right}; }

static void frameDraw(DspNode *node, RgnHandle region);
static int32_t frameClick(DspNode *node, Point p);
static void frameDispose(DspNode *node);
static DspNode *frameCopy(DspNode *node);

// Has to run before the first dspNewGFrame, which builds its node from dspClasses.gframe; until
// then dspIsGFrame answers false.
void dspFrameRegisterClass(void) {
    dspClasses.gframe = dspNewClassCopy(PSTR("GFRAME"), sizeof(DspGFrame), dspFrameLayout, frameDraw, frameClick,
                                        frameDispose, dspTextIdentity, frameCopy);
}

Boolean dspIsGFrame(const DspNode *node) { return node && dspClasses.gframe && dspIsClass(node, dspClasses.gframe); }

// The cast works for frames and axis leaves alike because DspGFrame starts with the same fields,
// in the same order, as DspFrameLeaf.
static DspFrameLeaf *leafOf(DspNode *n) { return reinterpret_cast<DspFrameLeaf *>(n); }
static DspGFrame *frameOf(DspNode *n) { return reinterpret_cast<DspGFrame *>(n); }

DspNode *dspNewGFrame(Point size, uint16_t frameId, DspNode *a, DspNode *b) {
    DspNode *n = dspNewWithChildren(a, b, dspClasses.gframe);
    if (!n) return nullptr;
    DspGFrame *f = frameOf(n);
    f->size = size;
    // A node linked to nothing is a ring of one that points at itself, which is what the ring
    // walks rely on to end.
    f->widthRing = f->heightRing = n;
    f->savedClip = NewRgn();
    f->frameClip = NewRgn();
    n->helpId = frameId;
    return n;
}

void dspFrameSetFlags(DspNode *frame, uint32_t flags) {
    if (frame) frameOf(frame)->flags = flags;
}

DspNode *dspFrameSetBackground(int8_t mode, DspNode *frame) {
    if (frame) frameOf(frame)->background = mode;
    return frame;
}

void dspFramePropagateSize(DspNode *frame) {
    if (!frame) return;
    DspFrameLeaf *f = leafOf(frame);
    // Copies the size to the other members only; their rectangles stay as they were until the next
    // layout.
    for (DspNode *m = f->heightRing; m && m != frame; m = leafOf(m)->heightRing) leafOf(m)->size.v = f->size.v;
    for (DspNode *m = f->widthRing; m && m != frame; m = leafOf(m)->widthRing) leafOf(m)->size.h = f->size.h;
}

void dspFrameSetSizePt(DspNode *frame, Point size) {
    if (!frame) return;
    leafOf(frame)->size = size;
    dspFramePropagateSize(frame);
}

void dspFrameSetSize(DspNode *frame, int16_t width, int16_t height) { dspFrameSetSizePt(frame, Point{height, width}); }

Point dspFrameGetSize(const DspNode *frame) {
    return frame ? reinterpret_cast<const DspFrameLeaf *>(frame)->size : Point{0, 0};
}

static void syncWalk(DspNode *node, DspNode *frame) {
    // Goes through the whole tree, children first, and resizes each other frame with the same ID.
    // dspFrameSetSizePt carries the size on to the axis leaves in that frame's rings.
    for (DspNode *c = node ? node->firstChild : nullptr; c; c = c->next) syncWalk(c, frame);
    if (node && node != frame && dspIsGFrame(node) && node->helpId == frame->helpId)
        dspFrameSetSizePt(node, leafOf(frame)->size);
}

void dspFrameSyncSize(DspNode *root, DspNode *frame) {
    // An ID of zero identifies no frame, so such a frame is never matched with others.
    if (frame && frame->helpId) syncWalk(root, frame);
}

// Joins two rings by crossing the links that close them.
static void linkRings(DspNode *a, DspNode *b, bool width) {
    // Returns a reference to the link itself, so the same code can both follow and rewrite either
    // ring.
    auto ring = [width](DspNode *n) -> DspNode *& { return width ? leafOf(n)->widthRing : leafOf(n)->heightRing; };
    // Crossing links inside a single ring would split it in two, so nodes that are already joined
    // are left alone.
    for (DspNode *m = a; (m = ring(m)) != a;)
        if (m == b) return;  // already one ring
    DspNode *aLast = a, *bLast = b;
    while (ring(aLast) != a) aLast = ring(aLast);
    while (ring(bLast) != b) bLast = ring(bLast);
    // With rings a, a2 and b, b2, the closing links of a2 and b2 are swapped, giving a, a2, b, b2
    // and back to a.
    ring(aLast) = b;
    ring(bLast) = a;
}

void dspFrameLinkWidth(DspNode *a, DspNode *b) {
    if (!a || !b) return;
    linkRings(a, b, true);
    // The first argument's width wins; all other members of the joined ring take it.
    for (DspNode *m = leafOf(a)->widthRing; m != a; m = leafOf(m)->widthRing) leafOf(m)->size.h = leafOf(a)->size.h;
}

void dspFrameLinkHeight(DspNode *a, DspNode *b) {
    if (!a || !b) return;
    linkRings(a, b, false);
    for (DspNode *m = leafOf(a)->heightRing; m != a; m = leafOf(m)->heightRing) leafOf(m)->size.v = leafOf(a)->size.v;
}

void dspFrameUnlinkWidth(DspNode *a, DspNode *b) {
    if (!a || !b || leafOf(a)->widthRing == a) return;
    DspNode *prev = a;
    // Finds the member before b, since the links run one way only. Coming back to a without
    // meeting b means b is not in this ring, and nothing changes. Only b leaves; the rest stay
    // linked.
    while (leafOf(prev)->widthRing != b) {
        prev = leafOf(prev)->widthRing;
        if (prev == a) return;
    }
    leafOf(prev)->widthRing = leafOf(b)->widthRing;
    leafOf(b)->widthRing = b;
}

Point dspFrameLayout(DspNode *node, Point origin) {
    node->origin = origin;
    for (DspNode *c = node->firstChild; c; c = c->next) c->cls->layout(c, origin);
    Point s = leafOf(node)->size;
    // The extent comes from the set size and not from the children, whose layout results are
    // ignored.
    node->extent = Point{int16_t(origin.v + s.v), int16_t(origin.h + s.h)};
    return node->extent;
}

// Returns the origin unchanged, so the leaf takes up no room in its parent. A negative origin.v is
// recorded as an extent.v of 0, anything else as 1.
Point dspGraphLeafLayout(DspNode *leaf, Point origin) {
    leaf->extent.v = origin.v >= 0 ? 1 : 0;
    return origin;
}

static int8_t frameBackground(const DspGFrame *f) {
    int8_t m = f->background;
    // Mode 0 is resolved at each use, so a change of dspBlackBack shows at the next draw.
    if (m == 0) m = dspBlackBack ? 2 : 1;
    return m;
}

static void setFrameColours(int8_t mode) {
    if (mode == 2) clrSetBlackBack();
    if (mode == 1) clrSetWhiteBack();
}

static void frameDraw(DspNode *node, RgnHandle region) {
    DspGFrame *f = frameOf(node);
    Rect r = dspNodeRect(node);
    Rect t = r;
    if (dspGetDrawMode() == dspModePrint) InsetRect(&t, 2, 2);
    if (region && !RectInRgn(&t, region)) return;
    // Rendered before the clip is saved and changed, because making the picture switches ports and
    // draws the children itself.
    PicHandle pic = dspGetDrawMode() == dspModePrint && appDebugOptions() ? dspFramePicture(node) : nullptr;
    drawPicComment(picGrpBeg, 0, nullptr);
    GetClip(f->savedClip);
    Rect g = r;
    // The clip reaches one pixel beyond the frame on each side, so marks on the edge are not cut
    // off.
    InsetRect(&g, -1, -1);
    RectRgn(f->frameClip, &g);
    // Intersected with the clip found on entry, so the frame cannot draw outside what its caller
    // allowed.
    SectRgn(f->frameClip, f->savedClip, f->frameClip);
    SetClip(f->frameClip);
    // While this is set, dspFrameClipBegin and dspFrameClipEnd do nothing. Without it a child
    // calling them during the draw would overwrite savedClip with the frame's own clip.
    f->drawing = 1;
    int8_t mode = frameBackground(f);
    setFrameColours(mode);
    if (mode < 3) {
        Rect e = r;
        e.top++, e.left++;
        EraseRect(&e);
    }
    DspNode *prev = dspSetCurrentFrame(node);
    if (pic) {
        DrawPicture(pic, &r);
        KillPicture(pic);
    } else {
        for (DspNode *c = node->firstChild; c; c = c->next) c->cls->draw(c, f->frameClip);
    }
    SetClip(f->savedClip);
    f->drawing = 0;
    // A black frame leaves the report's scheme white: the rest of the
    // window, the tables and the pop-up triangles stay on white.
    if (mode == 2 || dspGetDrawMode() == dspModePrint) clrSetWhiteBack();
    if (mode < 3) clrRestoreBack();
    drawPicComment(picGrpEnd, 0, nullptr);
    dspSetCurrentFrame(prev);
}

static int32_t frameClickInner(DspNode *node, Point p) {
    DspGFrame *f = frameOf(node);
    Rect r = dspNodeRect(node);
    int32_t tool = dspGetTool();
    // The tools are tried before anything else. A flag that lets a tool pass sends the click on to
    // the resize corner and then to the children.
    if (tool == dspToolScissors && !(f->flags & 0x40)) {
        dspSelRectAdd(topLeft(r), botRight(r));
        return dspHandled;
    }
    if (tool == dspToolHelp && !(f->flags & 0x08)) return helpToolClick(node->helpId);
    if (tool == dspToolMagnifier && !(f->flags & 0x100)) {
        Rect test = r;
        InsetRect(&test, -20, -20);
        // The band starts empty at the click and is grown by the tracking; the zoom gets its two
        // corners together with the original point.
        Rect band{p.v, p.h, p.v, p.h};
        if (!drawTrackResizeIn(&test, appModifierCode(), &band)) return dspHandled;
        return dspFrameAxisZoom(node, topLeft(band), botRight(band), p, appModifierCode());
    }
    if (dspFrameTrackResize(node, p) > 0) {
        // With modifier code 2 the new size also goes to every frame in the clicked tree that has
        // the same ID.
        if ((appModifierCode() & 2) && dspClickRoot) dspFrameSyncSize(dspClickRoot, node);
        return dspHandled;
    }
    int8_t mode = frameBackground(f);
    setFrameColours(mode);
    int32_t result = 0;
    // Children are asked in order, and the first non-zero result ends the search.
    for (DspNode *c = node->firstChild; c && !result; c = c->next) result = c->cls->click(c, p);
    if (mode == 2) clrSetWhiteBack();
    if (mode < 3) clrRestoreBack();
    return result;
}

static int32_t frameClick(DspNode *node, Point p) {
    Rect r = dspNodeRect(node);
    // All four tests are strict, so a click exactly on an edge coordinate does not count as a hit.
    if (!(p.v > r.top && p.v < r.bottom && p.h > r.left && p.h < r.right)) return dspNotHit;
    DspNode *prev = dspSetCurrentFrame(node);
    int32_t result = frameClickInner(node, p);
    dspSetCurrentFrame(prev);
    return result;
}

int32_t dspFrameTrackResize(DspNode *frame, Point p) {
    if (dspGetTool() == dspToolCrossHair) return 0;
    Rect r = dspNodeRect(frame);
    // The handle is the bottom right corner. With bottom 100 and right 200, it takes v from 96 to
    // 99 and h from 196 to 199.
    if (p.v > r.bottom - 5 && p.v < r.bottom && p.h > r.right - 5 && p.h < r.right) {
        Rect n = drawTrackResizeRect(r, appModifierCode());
        // The origin and extent are set by hand so that the frame's rectangle is already right
        // before the next layout.
        frame->origin = topLeft(n);
        frame->extent = botRight(n);
        dspFrameSetSize(frame, int16_t(n.right - n.left), int16_t(n.bottom - n.top));
        docInvalFront();
        return 2;
    }
    // A click elsewhere inside shows the handle but still returns 0, so the caller goes on to the
    // children.
    if (p.v > r.top && p.v < r.bottom && p.h > r.left && p.h < r.right) dspFrameDrawHandle(frame);
    return 0;
}

void dspFrameDrawHandle(DspNode *frame) {
    if (!frame || !dspDecorations) return;
    Rect h{int16_t(frame->extent.v - 5), int16_t(frame->extent.h - 5), frame->extent.v, frame->extent.h};
    PenMode(10);
    FrameRect(&h);
    PenMode(8);
}

void dspFrameClipBegin(DspNode *frame) {
    if (!frame) return;
    DspGFrame *f = frameOf(frame);
    if (f->drawing) return;
    // There is one slot for the saved clip, so begin and end must be paired and not nested. The
    // clip applied is the one the last full draw worked out; before that the region is empty and
    // nothing would show.
    GetClip(f->savedClip);
    SetClip(f->frameClip);
}

void dspFrameClipEnd(DspNode *frame) {
    if (!frame) return;
    DspGFrame *f = frameOf(frame);
    if (f->drawing) return;
    SetClip(f->savedClip);
}

// The frame owns both regions and must release them before the node that holds their handles goes.
static void frameDispose(DspNode *node) {
    DspGFrame *f = frameOf(node);
    if (f->savedClip) DisposeRgn(f->savedClip);
    if (f->frameClip) DisposeRgn(f->frameClip);
    dspDisposeNode(node);
}

static DspNode *frameCopy(DspNode *node) {
    DspNode *c = dspCopyDefault(node);
    if (!c) return nullptr;
    DspGFrame *f = frameOf(c);
    // The copy needs regions of its own, as frameDispose releases them for each frame. It also
    // starts alone in its rings, because the original's members do not link back to it.
    f->savedClip = NewRgn();
    f->frameClip = NewRgn();
    f->widthRing = f->heightRing = c;
    return c;
}

// Nibbles of 0 would ask for half a bit or half the size: no picture then,
// and the frame prints as ordinary drawing. Depths stop at 32 bits and
// scales at 8 so the big rectangle stays within 16-bit coordinates.
PicHandle dspFramePictureWith(DspNode *frame, uint8_t option) {
    if (!frame) return nullptr;
    // Option 0x42 gives a = 4 and m = 2, so 8 bits deep at scale 2; a 200 by 100 frame is then
    // rendered at 400 by 200.
    int a = option >> 4, m = option & 0xF;
    if (a < 1 || a > 6 || m < 1 || m > 4) return nullptr;
    int16_t depth = int16_t(1 << (a - 1)), scale = int16_t(1 << (m - 1));
    Rect r = dspNodeRect(frame);
    int32_t w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0 || int32_t(r.left) + w * scale > 32767 || int32_t(r.top) + h * scale > 32767) return nullptr;
    Rect big{r.top, r.left, int16_t(r.top + h * scale), int16_t(r.left + w * scale)};
    CGrafPtr savePort;
    GDHandle saveDevice;
    GetGWorld(&savePort, &saveDevice);
    GWorldPtr gw = nullptr;
    if (NewGWorld(&gw, depth, &big, nullptr, nullptr, 0) != noErr || !gw) return nullptr;
    SetGWorld(gw, nullptr);
    DspGFrame *f = frameOf(frame);
    dspSetTextStyle(0);
    // The children are recorded at normal size first. Replaying that picture into the big
    // rectangle enlarges it without the children knowing about the scale.
    PicHandle first = OpenPicture(&r);
    int8_t mode = frameBackground(f);
    setFrameColours(mode);
    EraseRect(&r);
    DspNode *prev = dspSetCurrentFrame(frame);
    // Set here as in frameDraw, so that clip calls from the children leave the port alone.
    f->drawing = 1;
    RgnHandle rg = NewRgn();
    RectRgn(rg, &r);
    for (DspNode *c = frame->firstChild; c; c = c->next) c->cls->draw(c, rg);
    DisposeRgn(rg);
    f->drawing = 0;
    dspSetCurrentFrame(prev);
    ClosePicture();
    if (mode < 3) clrRestoreBack();
    EraseRect(&big);
    if (first) {
        DrawPicture(first, &big);
        KillPicture(first);
    }
    PicHandle bits = OpenPicture(&big);
    const BitMap *pix = GetPortBitMapForCopyBits(reinterpret_cast<CGrafPtr>(gw));
    // Copying the pixels onto themselves changes nothing on the port, but with a picture open it
    // records them as a bitmap.
    CopyBits(pix, pix, &big, &big, srcCopy, nullptr);
    ClosePicture();
    PicHandle result = bits;
    // At scale 1 the bitmap picture already has the frame's size. Otherwise it is recorded again
    // into the frame's rectangle and the intermediate one released.
    if (scale > 1 && bits) {
        result = OpenPicture(&r);
        DrawPicture(bits, &r);
        ClosePicture();
        KillPicture(bits);
    }
    // The caller's port comes back before the world is disposed, so the current port is never a
    // freed one.
    SetGWorld(savePort, saveDevice);
    DisposeGWorld(gw);
    return result;
}

PicHandle dspFramePicture(DspNode *frame) { return dspFramePictureWith(frame, appDebugOptions()); }
