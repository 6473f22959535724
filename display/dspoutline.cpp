// Outline and wrapper nodes.
#include "display/dspoutline.h"

#include "display/color.h"
#include "display/draw.h"
#include "display/dsplist.h"
#include "display/dsptext.h"
#include "display/jrnfile.h"
#include "display/jrnout.h"
#include "display/tableleaf.h"
#include "foundation/pstring.h"
#include "kit/event.h"
#include "shell/appstate.h"
#include "shell/help.h"
#include "shell/prefs.h"
#include "shell/services.h"

// Nodes here wrap, hide or choose among other nodes of a display tree, and are reached through the
// layout, draw, click and write procedures of their class. Layout runs first and stores origin and
// extent; drawing and clicks read those stored places, so a changed open state or flag byte needs
// a new layout before the next draw. REVEAL and IFNODE lay hidden children out at dspParkPoint,
// away from the visible ones. Write procedures count lines: a node gets a line number, writes if
// that line is its own, and hands back the number left for the nodes after it. A null region means
// draw without limits.
static Boolean meets(const DspNode *n, RgnHandle region) {
    Rect r = dspNodeRect(n);
    return !region || RectInRgn(&r, region);
}

// The edges do not count as a hit: in a node from 10 to 20, the values 11 to 19 are inside, while
// 10 and 20 are not.
static Boolean inside(const DspNode *n, Point p) {
    return p.v > n->origin.v && p.v < n->extent.v && p.h > n->origin.h && p.h < n->extent.h;
}

static Boolean insideRect(const Rect &r, Point p) {
    return p.v > r.top && p.v < r.bottom && p.h > r.left && p.h < r.right;
}

// A missing region becomes the whole coordinate range, so the frame tests in borderDraw and
// revealDraw have a box to compare with in either case.
static Rect regionBox(RgnHandle region) {
    return region && *region ? (*region)->rgnBBox : Rect{-32767, -32767, 32767, 32767};
}

// ---- BORDER ----------------------------------------------------------------------------

static DspBorder *asBorder(DspNode *n) { return reinterpret_cast<DspBorder *>(n); }

// The margins are four distances that borderLayout adds around the child; they are not a place on
// the page.
DspNode *dspNewBorder(Rect margins, uint8_t style, DspNode *child) {
    DspNode *n = dspNewWithChildren(child, nullptr, dspClasses.border);
    if (!n) return nullptr;
    asBorder(n)->margins = margins;
    asBorder(n)->style = style;
    return n;
}

// Rect holds top, left, bottom, right, so the arguments change order here. Calling with 1, 2, 3, 4
// gives left 1, top 2, right 3, bottom 4.
DspNode *dspNewBorderRect(int16_t left, int16_t top, int16_t right, int16_t bottom, uint8_t style, DspNode *child) {
    return dspNewBorder(Rect{top, left, bottom, right}, style, child);
}

// The top and left margins shift the child, the bottom and right ones are added to where it ends.
// With origin (10, 20) as (v, h), top 3 and left 5, the child starts at (13, 25); if it ends at
// (40, 100), bottom 2 and right 4 give the extent (42, 104). Without a child the node is just its
// margins.
static Point borderLayout(DspNode *n, Point o) {
    const Rect &m = asBorder(n)->margins;
    n->origin = o;
    Point in = {int16_t(o.v + m.top), int16_t(o.h + m.left)};
    Point e = n->firstChild ? n->firstChild->cls->layout(n->firstChild, in) : in;
    n->extent = Point{int16_t(e.v + m.bottom), int16_t(e.h + m.right)};
    return n->extent;
}

static void borderDraw(DspNode *n, RgnHandle region) {
    uint8_t st = asBorder(n)->style;
    Rect r = dspNodeRect(n);
    Boolean back = (st & (dspBorderWhite | dspBorderPrefBack)) != 0;
    if (back) {
        // If both background bits are set, the preference colour wins, since it is set last before
        // the erase.
        if (st & dspBorderWhite) BackColor(whiteColor);
        if (st & dspBorderPrefBack) BackColor(dspBlackBack ? blackColor : whiteColor);
        EraseRect(&r);
    }
    // The child comes after the erase, which would wipe it out, and before the frame, which must
    // lie on top.
    if (n->firstChild) n->firstChild->cls->draw(n->firstChild, region);
    Rect box = regionBox(region);
    // The mask covers the four sides and dspBorderKeepInk. dspBorderEtched lies outside it, so
    // that bit alone draws no frame; it needs one of the masked bits as well.
    if ((st & 0x1F) && drawRectRelation(&r, &box) >= 2) {
        if (!(st & dspBorderKeepInk)) ForeColor(cyanColor);
        // An etched box is a full box whatever side bits are set. In other draw modes, or with the
        // preference off, the sides in the low four bits are drawn instead.
        if ((st & dspBorderEtched) && dspGetDrawMode() == dspModeScreen && prefFlagBit11())
            drawEtchedBox(Point{r.top, r.left}, Point{r.bottom, r.right}, 1);
        else drawRectSides(&r, int16_t(st & 0x0F));
        // Later nodes draw with the port's current colours, so the ink goes back to its default
        // here and the background below.
        ForeColor(blackColor);
        clrSetForeDefault();
    }
    if (back) {
        if (dspBlackBack) BackColor(whiteColor);
        clrRestoreBack();
    }
}

// The child is asked first and any non-zero answer from it ends the search, so the border itself
// reacts just to clicks its child did not claim.
static int32_t borderClick(DspNode *n, Point p) {
    if (n->firstChild) {
        int32_t r = n->firstChild->cls->click(n->firstChild, p);
        if (r) return r;
    }
    if (!inside(n, p)) return dspNotHit;
    switch (dspGetTool()) {
        case dspToolScissors:
            // The selection reaches one unit past the extent at the bottom and right.
            dspSelRectAdd(n->origin, Point{int16_t(n->extent.v + 1), int16_t(n->extent.h + 1)});
            return dspHandled;
        case dspToolHelp: return dspHitUnhandled;
        default: return dspNotHit;
    }
}

// A border adds no line of its own: the child's answer is passed on, and without a child the line
// number goes back unused.
static int32_t writeFirstChild(DspNode *n, int32_t line) {
    return n->firstChild ? n->firstChild->cls->writeText(n->firstChild, line) : line;
}

// ---- REVEAL ------------------------------------------------------------------------------

static DspReveal *asReveal(DspNode *n) { return reinterpret_cast<DspReveal *>(n); }

// Children are told apart by position: first the title, then the content, then an optional aside,
// which is whatever already follows content in its chain. With no title the content moves to the
// first place, and the other procedures then treat it as the title.
DspNode *dspNewReveal(Boolean open, uint16_t helpId, DspNode *title, DspNode *content) {
    DspNode *n = dspNew(dspClasses.reveal);
    if (!n) return nullptr;
    if (title) {
        n->firstChild = title;
        title->next = content;
    } else {
        n->firstChild = content;
    }
    asReveal(n)->open = open ? 1 : 0;
    n->helpId = helpId;
    return n;
}

Boolean dspIsReveal(const DspNode *node) { return dspIsClass(node, dspClasses.reveal); }

// Walks the whole subtree, node included, and sets matrix leaves along with the reveals. It
// changes state only; the caller has to ask for a new layout and redraw.
void dspRevealSetOpenAll(DspNode *node, Boolean open) {
    if (!node) return;
    if (dspIsReveal(node)) asReveal(node)->open = open ? 1 : 0;
    if (dspIsMtxLeaf(node)) dspMtxSetOpen(node, open);
    for (DspNode *c = node->firstChild; c; c = c->next) dspRevealSetOpenAll(c, open);
}

static void setOpenLike(DspNode *n, const unsigned char *s, Boolean open) {
    if (!n) return;
    if (dspIsReveal(n) && dspIsStrLeaf(n->firstChild)) {
        const unsigned char *t = reinterpret_cast<DspStrLeaf *>(n->firstChild)->string;
        // Equal pointers match without a comparison, which also covers two null strings; otherwise
        // both must be non-null and have the same text.
        if (t == s || (t && s && pstrCompare(t, s) == 0)) asReveal(n)->open = open ? 1 : 0;
    }
    for (DspNode *c = n->firstChild; c; c = c->next) setOpenLike(c, s, open);
}

// A title that is not a string leaf has no text to match, so nothing changes, not even the reveal
// it belongs to.
void dspRevealSetOpenLike(DspNode *root, DspNode *title, Boolean open) {
    if (!dspIsStrLeaf(title)) return;
    setOpenLike(root, reinterpret_cast<DspStrLeaf *>(title)->string, open);
}

// Example with origin (0, 0): the title starts at (6, 7) and ends at, say, (22, 60), so the title
// box runs from (4, 4) to (24, 61). Open content then starts at (26, 4) and an aside at (4, 64).
// Content ending at (100, 80) gives the extent (106, 86); closed, the extent is (28, 65).
static Point revealLayout(DspNode *n, Point o) {
    DspReveal *rv = asReveal(n);
    n->origin = o;
    DspNode *title = n->firstChild;
    DspNode *content = title ? title->next : nullptr;
    DspNode *aside = content ? content->next : nullptr;
    Point r = title ? title->cls->layout(title, Point{int16_t(o.v + 6), int16_t(o.h + 7)})
                    : Point{int16_t(o.v + 6), int16_t(o.h + 7)};
    rv->titleBox = Rect{int16_t(o.v + 4), int16_t(o.h + 4), int16_t(r.v + 2), int16_t(r.h + 1)};
    if (rv->open && content) {
        r = content->cls->layout(content, Point{int16_t(rv->titleBox.bottom + 2), int16_t(o.h + 4)});
        if (aside) {
            Point a = aside->cls->layout(aside, Point{int16_t(o.v + 4), int16_t(rv->titleBox.right + 3)});
            if (a.h > r.h) r.h = a.h;
        }
        r.v = int16_t(r.v + 2);
        r.h = int16_t(r.h + 2);
    } else {
        // revealClick passes clicks to the content without looking at the open state, so closed
        // content must not keep its old place, where it could still be hit.
        for (DspNode *c = content; c; c = c->next) c->cls->layout(c, dspParkPoint);
        r = Point{rv->titleBox.bottom, rv->titleBox.right};
    }
    // The title box may be wider than the content below it, and the outer frame has to enclose
    // both.
    int16_t right = rv->titleBox.right > r.h ? rv->titleBox.right : r.h;
    n->extent = Point{int16_t(r.v + 4), int16_t(right + 4)};
    return n->extent;
}

static void frameOutline(const Rect *r) {
    if (dspSquareOutlines()) FrameRec(r);
    else FrameRoundRect(r, 10, 10);
}

static void revealDraw(DspNode *n, RgnHandle region) {
    if (!meets(n, region)) return;
    DspReveal *rv = asReveal(n);
    drawGroupBegin();
    // The title part is skipped when the update misses its box; the content nodes get the region
    // and decide for themselves.
    if (!region || RectInRgn(&rv->titleBox, region)) {
        DspNode *title = n->firstChild;
        if (title) title->cls->draw(title, region);
        if (dspSquareOutlines() && dspGetDrawMode() == dspModeScreen && prefFlagBit11()) {
            Rect b = rv->titleBox;
            b.top--;
            b.left--;
            drawBevelBox(&b);
        } else {
            frameOutline(&rv->titleBox);
        }
    }
    if (rv->open && n->firstChild)
        for (DspNode *c = n->firstChild->next; c; c = c->next) c->cls->draw(c, region);
    Rect r = dspNodeRect(n), box = regionBox(region);
    if (drawRectRelation(&r, &box) >= 2) {
        InsetRec(&r, 1, 1);
        frameOutline(&r);
    }
    drawGroupEnd();
}

// The title box is tried first, then the content, then the aside if the content did not handle the
// click. An unhandled help click falls back to this reveal's own help id, so the innermost reveal
// with an answer wins.
static int32_t revealClick(DspNode *n, Point p) {
    if (!inside(n, p)) return dspNotHit;
    DspReveal *rv = asReveal(n);
    int32_t tool = dspGetTool();
    if (insideRect(rv->titleBox, p)) {
        switch (tool) {
            case dspToolScissors: dspSelRectAdd(n->origin, n->extent); return dspHandled;
            case dspToolHelp: return helpToolClick(n->helpId);
            case dspToolCrossHair: return dspHitUnhandled;
            default: break;
        }
        // Releasing the button outside the box cancels the toggle, yet the click counts as handled
        // so that no other node gets it.
        if (!dspTrackButtonBox(&rv->titleBox)) return dspHandled;
        Boolean open = !rv->open;
        rv->open = open;
        int16_t mods = appModifierCode();
        // With modifier bit 2, reveals under dspClickRoot with the same title text follow the new
        // state; with other modifiers, the reveals nested in this one do. Both get the state just
        // set rather than each flipping its own.
        if (mods & 2) dspRevealSetOpenLike(dspClickRoot, n->firstChild, open);
        else if (mods) dspRevealSetOpenAll(n, open);
        docInvalFront();
        return dspHandled;
    }
    DspNode *content = n->firstChild ? n->firstChild->next : nullptr;
    int32_t r = dspNotHit;
    if (content) {
        r = content->cls->click(content, p);
        if (r < dspHandled && content->next) r = content->next->cls->click(content->next, p);
    }
    if (r < dspHandled && tool == dspToolHelp) return helpToolClick(n->helpId);
    return r;
}

static int32_t revealWriteText(DspNode *n, int32_t line) {
    // A closed reveal uses up no lines, so its title is left out of the text too.
    if (!asReveal(n)->open) return line;
    return dspVListWriteText(n, line);
}

// ---- IFNODE, IFSHOW, PICSET ------------------------------------------------------------

static DspIfNode *asIf(const DspNode *n) { return reinterpret_cast<DspIfNode *>(const_cast<DspNode *>(n)); }

// Tests bit 0 of the flag, while dspIfNodeWritten accepts any non-zero value. With a flag of 2 the
// alternative is shown on screen but the first child is written and copied. A null flag picks the
// alternative in both.
DspNode *dspIfNodeChosen(const DspNode *n) {
    const uint8_t *f = asIf(n)->flag;
    return f && (*f & 1) ? n->firstChild : n->firstChild ? n->firstChild->next : nullptr;
}

DspNode *dspIfNodeWritten(const DspNode *n) {
    const uint8_t *f = asIf(n)->flag;
    return f && *f ? n->firstChild : n->firstChild ? n->firstChild->next : nullptr;
}

// The flag is kept as a pointer and read again at each use, so the byte must outlive the node. The
// shown child's old sibling link is overwritten, even by a null alternative.
DspNode *dspNewIfNodeAlt(const uint8_t *flag, DspNode *shown, DspNode *alternative) {
    DspNode *n = dspNew(dspClasses.ifnode);
    if (!n) return nullptr;
    asIf(n)->flag = flag;
    // Without a shown child the alternative still sits second.
    n->firstChild = shown;
    if (shown) shown->next = alternative;
    else if (alternative) alternative->next = nullptr;
    if (!shown && alternative) {
        // Both choosers find the alternative through the first child's sibling link, so an empty
        // list takes the first place when there is no shown child.
        DspNode *ph = dspNewVList(nullptr, nullptr);
        if (ph) {
            ph->next = alternative;
            n->firstChild = ph;
        }
    }
    return n;
}

DspNode *dspNewIfNode(const uint8_t *flag, DspNode *child) { return dspNewIfNodeAlt(flag, child, nullptr); }

static Point ifLayout(DspNode *n, Point o) {
    DspNode *c = dspIfNodeChosen(n);
    n->origin = o;
    // With nothing chosen the node has no size and takes no room in its parent.
    n->extent = c ? c->cls->layout(c, o) : o;
    for (DspNode *k = n->firstChild; k; k = k->next)
        if (k != c) k->cls->layout(k, dspParkPoint);
    return n->extent;
}

static void ifDraw(DspNode *n, RgnHandle region) {
    if (DspNode *c = dspIfNodeChosen(n)) c->cls->draw(c, region);
}

static int32_t ifClick(DspNode *n, Point p) {
    DspNode *c = dspIfNodeChosen(n);
    return c ? c->cls->click(c, p) : dspNotHit;
}

static int32_t ifWriteText(DspNode *n, int32_t line) {
    DspNode *c = dspIfNodeWritten(n);
    return c ? c->cls->writeText(c, line) : line;
}

// The copy is of the written child itself, without the IFNODE around it, so later changes of the
// flag do not affect it.
static DspNode *ifCopy(DspNode *n) { return dspCopy(dspIfNodeWritten(n)); }

DspNode *dspNewIfShow(DspNode *child) { return dspNewWithChildren(child, nullptr, dspClasses.ifshow); }
DspNode *dspNewPicSet(DspNode *child) { return dspNewWithChildren(child, nullptr, dspClasses.picset); }

// The child is laid out whether or not decorations are on, so its room stays reserved when it is
// not drawn.
static void ifShowDraw(DspNode *n, RgnHandle region) {
    if (dspDecorations && n->firstChild) n->firstChild->cls->draw(n->firstChild, region);
}

static int32_t picSetWriteText(DspNode *n, int32_t line) {
    if (!jrnIsOpen()) return line;
    if (line != 1) return line - 1;
    Rect r = dspNodeRect(n);
    // A negative inset grows the frame by 2 on each side, so lines drawn on the node's edge fall
    // inside the picture.
    InsetRec(&r, -2, -2);
    RgnHandle saveClip = NewRgn();
    GetClip(saveClip);
    // The clip is narrowed before recording starts and put back after ClosePicture, so that the
    // restore is not recorded into the picture.
    ClipRect(&r);
    PicHandle pic = OpenPicture(&r);
    // Print mode keeps the screen-only looks, such as bevelled and etched boxes, out of the
    // picture.
    int16_t mode = dspSetDrawMode(dspModePrint);
    RgnHandle rgn = NewRgn();
    RectRgn(rgn, &r);
    dspListDraw(n, rgn);
    ClosePicture();
    SetClip(saveClip);
    DisposeRgn(saveClip);
    DisposeRgn(rgn);
    dspSetDrawMode(mode);
    jrnAddPicture(pic);
    return 0;
}

// ---- BUTTONLEAF --------------------------------------------------------------------------

static DspButtonLeaf *asButton(DspNode *n) { return reinterpret_cast<DspButtonLeaf *>(n); }

// A negative height is a signal: size.v of -20 makes a leaf 20 high that also receives clicks
// outside its rectangle.
DspNode *dspNewButtonLeaf(Point size, int32_t v1, int32_t v2, DspButtonDrawProc draw, DspButtonClickProc click) {
    DspNode *n = dspNew(dspClasses.buttonleaf);
    if (!n) return nullptr;
    DspButtonLeaf *b = asButton(n);
    if (size.v < 0) {
        size.v = int16_t(-size.v);
        b->outsideClicks = 1;
    }
    b->size = size;
    b->value1 = v1;
    b->value2 = v2;
    b->draw = draw;
    b->click = click;
    return n;
}

// The cast has no class check, so the node must be a BUTTONLEAF. The size takes effect at the next
// layout, and a negative height has no special meaning here.
void dspSetLeafSize(DspNode *node, Point size) {
    if (node) asButton(node)->size = size;
}
void dspSetLeafSizeAlt(DspNode *node, Point size) { dspSetLeafSize(node, size); }

static Point buttonLayout(DspNode *n, Point o) {
    n->origin = o;
    n->extent = Point{int16_t(o.v + asButton(n)->size.v), int16_t(o.h + asButton(n)->size.h)};
    return n->extent;
}

static void buttonDraw(DspNode *n, RgnHandle region) {
    if (!meets(n, region)) return;
    DspButtonLeaf *b = asButton(n);
    Rect r = dspNodeRect(n);
    drawGroupBegin();
    if (b->draw) b->draw(&r, b->value1, b->value2);
    drawGroupEnd();
}

static int32_t buttonClick(DspNode *n, Point p) {
    DspButtonLeaf *b = asButton(n);
    // With outsideClicks set, the tool cases below also run for points outside the leaf, and the
    // click procedure must check the point itself.
    if (!inside(n, p) && !b->outsideClicks) return dspNotHit;
    Rect r = dspNodeRect(n);
    switch (dspGetTool()) {
        case dspToolScissors: dspSelRectAdd(n->origin, n->extent); return dspHandled;
        case dspToolHelp: return n->helpId ? helpToolClick(n->helpId) : dspHitUnhandled;
        case dspToolCrossHair: return dspHitUnhandled;
        default: return b->click ? b->click(p, &r, b->value1, b->value2) : dspNotHit;
    }
}

// Follows the mouse until the button is released, inverting the box while the pointer is in it.
// The shown flag matches the inverted state on screen; inverting twice restores the pixels, so
// each change needs exactly one call.
Boolean dspTrackButtonBox(const Rect *r) {
    Boolean shown = 0, in = 0;
    while (StillDown()) {
        Point m;
        GetMouse(&m);
        in = insideRect(*r, m);
        if (in != shown) {
            InvertRoundRect(r, 10, 10);
            shown = in;
        }
    }
    // The mouse is read once more after release, so the answer depends on the final position
    // rather than the last one seen in the loop.
    Point m;
    GetMouse(&m);
    in = insideRect(*r, m);
    if (shown) InvertRoundRect(r, 10, 10);
    return in;
}

// Must run before any node of these classes is made, since the constructors read dspClasses. Each
// class is given the size of its own struct, which begins with the DspNode header that the casts
// depend on. IFNODE brings its own copy procedure, because the copy is a different node.
void dspOutlineRegisterClasses(void) {
    dspClasses.border = dspNewClass(PSTR("BORDER"), sizeof(DspBorder), borderLayout, borderDraw, borderClick,
                                    dspDisposeNode, writeFirstChild);
    dspClasses.reveal = dspNewClass(PSTR("REVEAL"), sizeof(DspReveal), revealLayout, revealDraw, revealClick,
                                    dspDisposeNode, revealWriteText);
    dspClasses.ifnode = dspNewClassCopy(PSTR("IFNODE"), sizeof(DspIfNode), ifLayout, ifDraw, ifClick, dspDisposeNode,
                                        ifWriteText, ifCopy);
    dspClasses.buttonleaf = dspNewClass(PSTR("BUTTONLEAF"), sizeof(DspButtonLeaf), buttonLayout, buttonDraw,
                                        buttonClick, dspDisposeNode, dspTextIdentity);
    dspClasses.picset = dspNewClass(PSTR("PICSET"), sizeof(DspList), dspVPageLayout, dspListDraw, dspListClick,
                                    dspDisposeNode, picSetWriteText);
    dspClasses.ifshow = dspNewClass(PSTR("IFSHOW"), sizeof(DspList), dspVListLayout, ifShowDraw, dspListClick,
                                    dspDisposeNode, dspTextIdentity);
}
