// Display nodes and classes: making, freeing and copying nodes, the shared
// state, the dispatchers, hit search, dispose hooks, the scissors selection,
// tree utilities and the registration of the base classes.
#include "display/dspnode.h"

#include "display/crosshair.h"

#include <cstring>

#include "display/color.h"
#include "display/draw.h"
#include "display/dsplist.h"
#include "display/dspoutline.h"
#include "display/dsptext.h"
#include "display/gframe.h"
#include "display/plotleaf.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "kit/os.h"
#include "kit/text.h"
#include "kit/window.h"
#include "shell/appstate.h"
#include "shell/help.h"
#include "shell/menus.h"
#include "shell/prefs.h"
#include "shell/services.h"

// Carries out requests on a node tree by calling through the class record of the root; how a
// request goes on to the children is up to that class's procedure. The dispatchers set up shared
// state around the call, such as the layout limit, the text region or the click root, and class
// procedures read it from these globals instead of taking it as arguments. dspInitClasses has to
// run before nodes are made from the base classes. Layout has to come before drawing, clicking or
// hit search, because those use the origin and extent that nodes hold. Parents own their children,
// so disposing or copying a node goes through its whole subtree by way of the child classes.
DspBaseClasses dspClasses;
Boolean dspDecorations = 1;
uint8_t dspBlackBack = 0;
Boolean dspDebugTreeOn = 0;
DspNode *dspClickRoot = nullptr;
RgnHandle dspTextRegion = nullptr;
// 32767 is the largest value a 16-bit coordinate can hold, so this limit means no limit.
Point dspLayoutLimit = {32767, 32767};
Point dspPageSize = {0, 0};

static int32_t gTool = dspToolPointer;
static int16_t gDrawMode = dspModeScreen;
static DspNode *gCurrentFrame = nullptr;
static DocRecord *gPictureHook = nullptr;
static Rect gSelRect;
// While this is 1, gSelRect has no meaning and is neither painted nor handed out.
static Boolean gSelEmpty = 1;
static HandlerRec *gStyleListener = nullptr;

// ---- making and freeing --------------------------------------------------------

DspClass *dspNewClassCopy(const unsigned char *name, uint16_t size, DspLayoutProc layout, DspDrawProc draw,
                          DspClickProc click, DspDisposeProc dispose, DspWriteTextProc writeText, DspCopyProc copy) {
    DspClass *c = reinterpret_cast<DspClass *>(NewPtrClear(sizeof(DspClass)));
    if (!c) alertQuit();
    c->name = name;
    c->size = size;
    c->layout = layout;
    c->draw = draw;
    c->click = click;
    c->dispose = dispose;
    // Only writeText and copy have a fallback. The other four procedures are stored as given, and
    // the dispatchers call them without a null check.
    c->writeText = writeText ? writeText : dspTextIdentity;
    c->copy = copy ? copy : dspCopyDefault;
    return c;
}

DspClass *dspNewClass(const unsigned char *name, uint16_t size, DspLayoutProc layout, DspDrawProc draw,
                      DspClickProc click, DspDisposeProc dispose, DspWriteTextProc writeText) {
    return dspNewClassCopy(name, size, layout, draw, click, dispose, writeText, dspCopyDefault);
}

DspNode *dspNew(DspClass *cls) {
    if (!cls) {
        alertBug(PSTR("dspNew:No Class"));
        return nullptr;
    }
    // The class size has to cover the DspNode header plus the fields of the kind. The zeroed block
    // is what gives a new node no children, no sibling and no hooks.
    DspNode *n = static_cast<DspNode *>(MEMNewZero(cls->size, cls->name));
    if (n) n->cls = cls;
    return n;
}

// b may be the head of a longer sibling chain, because only a's next is overwritten. If the node
// can't be made, a and b are left unlinked and still belong to the caller.
DspNode *dspNewWithChildren(DspNode *a, DspNode *b, DspClass *cls) {
    DspNode *n = dspNew(cls);
    if (!n) return nullptr;
    n->firstChild = a;
    if (a) a->next = b;
    return n;
}

// Returns a, so calls can be nested while a sibling chain is being built.
DspNode *dspSetNext(DspNode *a, DspNode *b) {
    if (a) a->next = b;
    return a;
}

// The parent's link is not touched. A node that is still in a tree has to be unlinked first, as
// dspRemoveChild does.
void dspDispose(DspNode *node) {
    if (node) node->cls->dispose(node);
}

DspNode *dspCopy(DspNode *node) { return node ? node->cls->copy(node) : nullptr; }

int32_t dspTextIdentity(DspNode *, int32_t line) { return line; }

void dspDisposeDefault(DspNode *node) {
    if (!node) return;
    DspNode *c = node->firstChild;
    while (c) {
        // The sibling pointer is read first because the dispose call frees the block that holds
        // it.
        DspNode *next = c->next;
        dspDispose(c);
        c = next;
    }
    MEMFree(&node);
}

// A class needs this as its dispose procedure for hooks to run; dspDisposeDefault frees the node
// without calling them. The hooks run before anything is freed, so they still see the node with
// its children.
void dspDisposeNode(DspNode *node) {
    if (!node) return;
    if (node->dspNodeHandlers) {
        hdlCallAll(node->dspNodeHandlers);
        // The hooks are the node's own records; free what they left.
        while (node->dspNodeHandlers) hdlDeinstall(&node->dspNodeHandlers, node->dspNodeHandlers);
    }
    dspDisposeDefault(node);
}

DspNode *dspCopyDefault(DspNode *node) {
    if (!node) return nullptr;
    DspNode *c = dspNew(node->cls);
    if (!c) return nullptr;
    // Copies the fields of the kind bit by bit, so a pointer among them ends up shared by both
    // nodes. A class that owns memory through such a field needs a copy procedure of its own.
    std::memcpy(c, node, node->cls->size);
    // This has to be cleared before children are appended, or dspAppendChild would walk into the
    // original's child chain and link the copies there.
    c->firstChild = nullptr;
    c->next = nullptr;
    c->dspNodeHandlers = nullptr;  // hooks belong to the original's owners
    for (DspNode *k = node->firstChild; k; k = k->next) {
        DspNode *kc = dspCopy(k);
        // A child that can't be copied is left out, so the copy can have fewer children than the
        // original.
        if (kc) dspAppendChild(c, kc);
    }
    return c;
}

DspNode *dspCopyViaClass(DspNode *node) { return dspCopy(node); }

void dspNoop(void) {}
int32_t dspNullProc(void) { return 0; }

static Boolean strictlyInside(const DspNode *n, Point p) {
    // All four edges are excluded: a node from 0 to 10 is hit at 1 to 9. A point on an edge shared
    // by two neighbours therefore hits neither.
    return p.v > n->origin.v && p.v < n->extent.v && p.h > n->origin.h && p.h < n->extent.h;
}

// With the scissors, a hit adds the leaf's rectangle to the selection. This is how the tracking
// loop in scissorsClick collects leaves.
int32_t dspLeafClick(DspNode *node, Point pt) {
    if (!node || !strictlyInside(node, pt)) return dspNotHit;
    if (gTool == dspToolScissors) {
        dspSelRectAdd(node->origin, node->extent);
        return dspHandled;
    }
    if (gTool == dspToolHelp) return helpToolClick(node->helpId);
    return dspNotHit;
}

// Differs from dspLeafClick inside the node: the cross hair reports dspHitUnhandled, and the
// remaining tools get -1, which is not one of the DspClickResult values.
int32_t dspLeafClickTool(DspNode *node, Point pt) {
    if (!node || !strictlyInside(node, pt)) return dspNotHit;
    switch (gTool) {
        case dspToolScissors: dspSelRectAdd(node->origin, node->extent); return dspHandled;
        case dspToolHelp: return helpToolClick(node->helpId);
        case dspToolCrossHair: return dspHitUnhandled;
        default: return -1;
    }
}

// ---- debug tree view ---------------------------------------------------------------

static int16_t debugRow(const DspNode *n, int16_t h, int16_t v, Boolean draw, int16_t *right) {
    int16_t lh = int16_t(dspTextLineHeight(0));
    int16_t w = StringWidth(n->cls->name);
    int16_t bottom = v;
    int16_t childV = v;
    const DspNode *first = n->firstChild;
    // The first child's subtree goes above the node's own row and the other children go below it.
    // With a line height of 12 and two leaf children, the first child is at 0, the node at 12, the
    // second child at 24, and 36 is returned.
    if (first) childV = debugRow(first, int16_t(h + 36), v, draw, right);
    int16_t myV = childV;
    if (draw) {
        FontInfo fi;
        GetFontInfo(&fi);
        MoveT(h, int16_t(myV + fi.ascent + fi.leading));
        DrawString(n->cls->name);
    }
    // The right edge is measured whether or not drawing is on, so the layout pass finds the size
    // that the drawing pass will fill.
    if (h + w + 5 > *right) *right = int16_t(h + w + 5);
    bottom = int16_t(myV + lh);
    if (draw && first) {
        MoveT(h, int16_t(myV + lh / 2));
        LineT(int16_t(h + 36), int16_t(v + lh / 2));
    }
    for (const DspNode *k = first ? first->next : nullptr; k; k = k->next) {
        if (draw) {
            MoveT(h, int16_t(myV + lh / 2));
            LineT(int16_t(h + 36), int16_t(bottom + lh / 2));
        }
        bottom = debugRow(k, int16_t(h + 36), bottom, draw, right);
    }
    return bottom;
}

static Point debugTree(DspNode *root, Point origin, Boolean draw) {
    int16_t right = origin.h;
    int16_t bottom = debugRow(root, origin.h, origin.v, draw, &right);
    return Point{bottom, right};
}

// ---- dispatch ------------------------------------------------------------------------

Point dspLayout(DspNode *root, Point origin, Boolean paginate) {
    // Pagination lays out in picture mode against the page size, then puts the old mode back.
    // Without pagination only screen mode resets the limit; in the other modes the limit from
    // before stays in force.
    int16_t oldMode = gDrawMode;
    if (paginate) {
        dspSetDrawMode(dspModePicture);
        dspLayoutLimit = dspPageSize;
    } else if (gDrawMode == dspModeScreen) {
        dspLayoutLimit = Point{32767, 32767};
    }
    Point e = origin;
    if (dspDebugTreeOn && root) {
        e = debugTree(root, origin, 0);
    } else if (root) {
        e = root->cls->layout(root, origin);
        if (paginate) {
            // A paginated report fills whole pages: with a page height of 500, an end at 1200
            // becomes 1500.
            e.h = int16_t(utilRoundUp(e.h, dspLayoutLimit.h));
            e.v = int16_t(utilRoundUp(e.v, dspLayoutLimit.v));
        }
    }
    if (paginate) dspSetDrawMode(oldMode);
    return e;
}

void dspDraw(DspNode *root, RgnHandle region, Boolean pageGrid) {
    if (!root) return;
    // The debug tree starts at 0,0 and ignores the region.
    if (dspDebugTreeOn) debugTree(root, Point{0, 0}, 1);
    else root->cls->draw(root, region);
    // The grid comes last so that it lies over the report.
    if (pageGrid) dspDrawPageGrid(root);
}

void dspEraseDraw(DspNode *node, RgnHandle region) {
    if (!node) return;
    // EraseRect fills with the port's background, so that has to be put back first.
    clrRestoreBack();
    Rect r = dspNodeRect(node);
    // The erased area starts one pixel in, so the lines along the top and left edges of the node
    // stay on screen.
    r.top++;
    r.left++;
    EraseRect(&r);
    node->cls->draw(node, region);
}

static RgnHandle portVisRgn(void) {
    GrafPtr port;
    GetPort(&port);
    return port ? port->visRgn : nullptr;
}

void dspRedraw(DspNode *node) { dspEraseDraw(node, portVisRgn()); }

void dspDrawInPort(DspNode *node) {
    if (node) node->cls->draw(node, portVisRgn());
}

int32_t dspWriteText(DspNode *root, int32_t line, RgnHandle region) {
    if (!root) return line;
    // Set only while the class procedures run, so that they can ask dspInTextRegion about their
    // own nodes. Both ways out clear it again; otherwise later calls would test against an old
    // region.
    dspTextRegion = region;
    if (!dspInTextRegion(root)) {
        dspTextRegion = nullptr;
        return line;
    }
    int32_t r = root->cls->writeText(root, line);
    dspTextRegion = nullptr;
    return r;
}

Boolean dspInTextRegion(DspNode *node) {
    // No region means no restriction, so every node counts as inside.
    if (!dspTextRegion) return 1;
    Rect r = dspNodeRect(node);
    return RectInRgn(&r, dspTextRegion);
}

// Without modifier bit 4 the user drags a free rectangle. With it, each new mouse position is sent
// to the tree as a click, and the leaves under it add themselves through dspSelRectAdd.
static int32_t scissorsClick(DspNode *root, Point pt, DocRecord *report) {
    Rect sel;
    if (!(appModifierCode() & 4)) {
        sel = docDragRect(report, pt);
        drawRectNormalize(&sel);
    } else {
        dspSelRectClear();
        // No previous position yet: this start value lies outside normal mouse positions, so the
        // first one read is handled even if the mouse never moves.
        Point last = {-32768, -32768};
        while (StillDown()) {
            Point m;
            GetMouse(&m);
            if (m.h == last.h && m.v == last.v) continue;
            last = m;
            if (!docPtInContent(report, m)) {
                // The highlight is taken off before scrolling and put back after. Otherwise its
                // inverted pixels would move with the content and the next inversion would not
                // cancel them.
                dspSelRectInvert();
                docAutoScroll(report, m);
                dspSelRectInvert();
            } else {
                root->cls->click(root, m);
            }
        }
        // Takes the tracking highlight off the screen before the rectangle is handed to the
        // report. If no leaf was picked, the selection becomes an empty rectangle.
        dspSelRectInvert();
        if (!dspSelRectGet(&sel)) sel = Rect{0, 0, 0, 0};
    }
    docSetSelection(report, &sel);
    return dspHitUnhandled;
}

int32_t dspClick(DspNode *root, Point pt, DocRecord *report) {
    if (!root) return dspNotHit;
    palToolCursor(int16_t(gTool));
    if (gTool == dspToolCrossHair) {
        // All three low modifier bits must be down to turn the debug tree on; a cross hair click
        // without them turns it off again. The window is only invalidated when the state changes.
        Boolean on = (appModifierCode() & 7) == 7;
        if (on != dspDebugTreeOn) {
            dspDebugTreeOn = on;
            docInvalFront();
        }
        dspClickRoot = root;
        dspCrossHairTrack(root);
        dspClickRoot = nullptr;
        return dspHandled;
    }
    if (gTool == dspToolScissors) return scissorsClick(root, pt, report);
    // The click root is valid only during the call and is cleared afterwards, so it can't outlive
    // the tree.
    dspClickRoot = root;
    int32_t r = root->cls->click(root, pt);
    dspClickRoot = nullptr;
    return r;
}

// ---- state accessors -----------------------------------------------------------------

int16_t dspGetDrawMode(void) { return gDrawMode; }

// Decorations, print comments and the black background all follow from the mode and are worked out
// again here, so gDrawMode must not be set on its own. Printing never uses the black background,
// whatever the preference says. The old mode is returned so that callers can restore it.
int16_t dspSetDrawMode(int16_t mode) {
    int16_t old = gDrawMode;
    gDrawMode = mode;
    dspDecorations = mode == dspModeScreen || prefFlagBit9();
    drawSetPrintComments(mode != dspModeScreen);
    dspBlackBack = mode == dspModePrint ? 0 : uint8_t(prefFlagBit0() ? 1 : 0);
    return old;
}

int32_t dspGetTool(void) { return gTool; }
void dspSetTool(int16_t tool) { gTool = tool; }
DspNode *dspCurrentFrame(void) { return gCurrentFrame; }
// Returns the previous frame so that a caller can put it back when it is done.
DspNode *dspSetCurrentFrame(DspNode *frame) {
    DspNode *old = gCurrentFrame;
    gCurrentFrame = frame;
    return old;
}
uint8_t dspBlackBackPref(void) { return dspBlackBack; }
void dspSetPictureHook(DocRecord *report) { gPictureHook = report; }
DocRecord *dspPictureHook(void) { return gPictureHook; }

// ---- queries -------------------------------------------------------------------------

Rect dspNodeRect(const DspNode *n) { return Rect{n->origin.v, n->origin.h, n->extent.v, n->extent.h}; }

Rect dspNodeRectOrPage(const DspNode *n) { return n ? dspNodeRect(n) : Rect{0, 0, 0, 0}; }

// A null class matches nothing, so a slot in dspClasses that isn't filled yet is never taken for a
// match.
Boolean dspIsClass(const DspNode *node, const DspClass *cls) { return node && cls && node->cls == cls; }

DspNode *dspHitNode(DspNode *node, Point pt) {
    if (!node) return nullptr;
    Rect r = dspNodeRect(node);
    if (!PtInRec(pt, &r)) return nullptr;
    for (;;) {
        // The search stops at a graph frame even if it has children. Elsewhere it goes down as
        // long as a child contains the point, and the first such child in sibling order wins.
        if (dspIsClass(node, dspClasses.gframe)) return node;
        DspNode *in = nullptr;
        for (DspNode *c = node->firstChild; c; c = c->next) {
            Rect cr = dspNodeRect(c);
            if (PtInRec(pt, &cr)) {
                in = c;
                break;
            }
        }
        if (!in) return node;
        node = in;
    }
}

// ---- dispose hooks -------------------------------------------------------------------

HandlerRec *dspNodeAddHandler(DspNode *node, intptr_t arg1, intptr_t arg2, HandlerProc proc) {
    if (!node) return nullptr;
    // The returned record is what dspNodeRemoveHandler needs. It must not be used once the node is
    // disposed, because dspDisposeNode removes the records that are left.
    return hdlInstall(&node->dspNodeHandlers, arg1, arg2, proc, 0);
}

void dspNodeRemoveHandler(DspNode *node, HandlerRec *rec) {
    if (node && rec) hdlDeinstall(&node->dspNodeHandlers, rec);
}

// ---- scissors selection --------------------------------------------------------------

void dspSelRectInvert(void) {
    if (gSelEmpty) return;
    // Painting in xor mode a second time restores the pixels, so the same call shows and hides the
    // highlight. That works only if gSelRect is unchanged between the two calls.
    PenMode(patXor);
    PaintRect(&gSelRect);
    PenNormal();
}

void dspSelRectAdd(Point tl, Point br) {
    Rect add = {tl.v, tl.h, br.v, br.h};
    if (gSelEmpty) {
        gSelRect = add;
        gSelEmpty = 0;
        dspSelRectInvert();
        return;
    }
    Rect u;
    UnionRec(&gSelRect, &add, &u);
    // A leaf already inside the selection changes nothing, so the highlight isn't redrawn.
    if (EqualRec(&u, &gSelRect)) return;
    // The old rectangle has to be inverted away before gSelRect changes. Adding 5,5 to 20,20 to a
    // selection of 0,0 to 10,10 gives 0,0 to 20,20.
    dspSelRectInvert();
    gSelRect = u;
    dspSelRectInvert();
}

Boolean dspSelRectGet(Rect *r) {
    // When the selection is empty, the caller's rectangle is left as it was.
    if (gSelEmpty) return 0;
    *r = gSelRect;
    return 1;
}

// Changes only the state. A highlight that is showing has to be inverted away first, since
// afterwards dspSelRectInvert does nothing.
void dspSelRectClear(void) {
    gSelEmpty = 1;
    gSelRect = Rect{0, 0, 0, 0};
}

// ---- tree utilities ------------------------------------------------------------------

void dspAppendChild(DspNode *parent, DspNode *child) {
    if (!parent || !child) return;
    // Exactly one node is appended; any siblings linked after it are cut off.
    child->next = nullptr;
    DspNode **link = &parent->firstChild;
    while (*link) link = &(*link)->next;
    *link = child;
}

void dspPrependChild(DspNode *parent, DspNode *child) {
    if (!parent || !child) return;
    child->next = parent->firstChild;
    parent->firstChild = child;
}

void dspInsertAfter(DspNode *parent, DspNode *sibling, DspNode *node) {
    if (!node) return;
    // Without a sibling the node becomes the first child. With one, the parent isn't used, and
    // nothing checks that the sibling belongs to it.
    if (!sibling) {
        dspPrependChild(parent, node);
        return;
    }
    node->next = sibling->next;
    sibling->next = node;
}

// Looks at direct children only and does not free the child. The child's next still points at its
// old sibling, so clear it before treating the child as a node on its own.
void dspUnlinkChild(DspNode *parent, DspNode *child) {
    if (!parent || !child) return;
    for (DspNode **link = &parent->firstChild; *link; link = &(*link)->next) {
        if (*link == child) {
            *link = child->next;
            return;
        }
    }
    alertBugIndex(3);
}

void dspRemoveChild(DspNode *parent, DspNode *child) {
    if (!parent || !child) return;
    // Membership is checked here first because dspUnlinkChild returns nothing that would tell
    // whether the child was found.
    for (DspNode *c = parent->firstChild; c; c = c->next) {
        if (c == child) {
            dspUnlinkChild(parent, child);
            child->next = nullptr;  // its siblings stay with the parent
            dspDispose(child);
            return;
        }
    }
    alertBugIndex(3);  // not a child: freeing it could free a linked node
}

// The link that points at target anywhere in the subtree under parent.
static DspNode **findLink(DspNode *parent, DspNode *target) {
    // Returns the address of the link, so the caller can rewrite a firstChild or a next field in
    // the same way. Each child's subtree is searched before its next sibling, and the parent
    // itself is never matched.
    for (DspNode **link = &parent->firstChild; *link; link = &(*link)->next) {
        if (*link == target) return link;
        if (DspNode **deeper = findLink(*link, target)) return deeper;
    }
    return nullptr;
}

// The whole subtree is searched, the new node takes the old one's place in
// its chain, and a node that is not found is left alone: it may still be
// linked where freeing it would leave a dangling pointer.
void dspReplaceChild(DspNode *parent, DspNode *oldNode, DspNode *newNode) {
    if (!parent || !oldNode) return;
    DspNode **link = findLink(parent, oldNode);
    if (!link) {
        alertBugIndex(3);
        return;
    }
    DspNode *rest = oldNode->next;
    if (newNode) {
        // The replacement may be a chain: putting x, y in place of 2 in 1, 2, 3 gives 1, x, y, 3.
        // It must not contain the old node, which is freed below.
        DspNode *last = newNode;
        while (last->next) last = last->next;
        last->next = rest;
        *link = newNode;
    } else {
        *link = rest;
    }
    oldNode->next = nullptr;
    dspDispose(oldNode);  // its class frees what it owns, then the node
}

DspNode *dspFirstChild(const DspNode *node) { return node ? node->firstChild : nullptr; }
DspNode *dspNextSibling(const DspNode *node) { return node ? node->next : nullptr; }

DspNode *dspLastChild(const DspNode *node) {
    if (!node || !node->firstChild) return nullptr;
    DspNode *c = node->firstChild;
    while (c->next) c = c->next;
    return c;
}

DspNode *dspNthChild(const DspNode *node, int32_t n) {
    // Counting starts at 0, so n = 2 takes two steps and gives the third child. A negative n or
    // one past the end gives null.
    if (!node || n < 0) return nullptr;
    DspNode *c = node->firstChild;
    while (c && n-- > 0) c = c->next;
    return c;
}

DspNode *dspSetHelpId(uint16_t helpId, DspNode *node) {
    if (node) node->helpId = helpId;
    return node;
}

void dspInvalNode(const DspNode *node) {
    // Skips nodes whose extent is still zero because they haven't been laid out, and those that
    // lie wholly at negative coordinates, such as parked ones.
    if (!node || node->extent.v <= 0 || node->extent.h <= 0) return;
    Rect r = dspNodeRect(node);
    InvalRect(&r);
}

Boolean dspTreeMeetsRect(const DspNode *node, const Rect *r) {
    if (!node) return 0;
    if (dspIsClass(node, dspClasses.ifnode)) {
        // Only the chosen branch counts; with none chosen the node meets nothing.
        const DspNode *c = dspIfNodeChosen(node);
        return c ? dspTreeMeetsRect(c, r) : 0;
    }
    const DspClass *k = node->cls;
    // These containers are judged by their children, so a rectangle that falls in a gap between
    // children doesn't count. Other nodes are judged by their own rectangle.
    if (k == dspClasses.hlist || k == dspClasses.vlist || k == dspClasses.hvlist || k == dspClasses.hpage ||
        k == dspClasses.vpage || k == dspClasses.reveal) {
        for (const DspNode *c = node->firstChild; c; c = c->next)
            if (dspTreeMeetsRect(c, r)) return 1;
        return 0;
    }
    Rect nr = dspNodeRect(node);
    return drawRectRelation(&nr, r) != 0;
}

// ---- class registration ----------------------------------------------------------

static int32_t styleChanged(intptr_t, intptr_t, const PrefStyleChange *) {
    dspComputeTextMetrics();
    return 0;
}

Boolean dspInitClasses(void) {
    // Class records live for the run: a second start-up reuses them.
    static DspBaseClasses made;
    std::memset(&dspClasses, 0, sizeof dspClasses);
    gTool = dspToolPointer;
    dspSetDrawMode(dspModeScreen);
    // A filled hlist slot shows that the classes were made before. Reusing the same records
    // matters because dspIsClass compares class pointers.
    if (made.hlist) {
        dspClasses = made;
    } else {
        dspListRegisterClasses();
        dspOutlineRegisterClasses();
        dspFrameRegisterClass();
        dspTextRegisterClasses();
        // Saved after the four register calls have filled dspClasses. A later start copies this
        // back and skips the plot class setup as well.
        made = dspClasses;
        dspInitPlotClasses();
    }
    dspBlackBack = uint8_t(prefFlagBit0() ? 1 : 0);
    // The listener is kept across starts, so a second call doesn't install another one.
    if (!gStyleListener) gStyleListener = prefAddStyleListener(styleChanged, 0, 0);
    dspComputeTextMetrics();
    return 1;
}
