// Lists and pages.
#include "display/dsplist.h"

#include "display/color.h"
#include "display/draw.h"
#include "display/dsptext.h"
#include "display/jrnout.h"
#include "display/marker.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "kit/text.h"
#include "shell/help.h"

// A child that starts this far below a page break stays on its page only
// when it also ends there.
static const int16_t kPageSlack = 40, kNoLimit = 32767;

// Both points are absolute: at is the child's top left, the answer its bottom right. The lists use
// that answer directly as the start of the next child.
static Point layoutChild(DspNode *c, Point at) { return c->cls->layout(c, at); }

static DspNode *newList(DspClass *cls, uint8_t letter, DspNode *a, DspNode *b) {
    DspNode *n = dspNewWithChildren(a, b, cls);
    // The cast is valid because the classes passed here are registered with sizeof(DspList).
    // Letter 0 means no alignment.
    if (n) reinterpret_cast<DspList *>(n)->align = letter;
    return n;
}

DspNode *dspNewHList(DspNode *a, DspNode *b) { return newList(dspClasses.hlist, 0, a, b); }
DspNode *dspNewVList(DspNode *a, DspNode *b) { return newList(dspClasses.vlist, 0, a, b); }
DspNode *dspNewVPage(DspNode *a, DspNode *b) { return newList(dspClasses.vpage, 0, a, b); }
DspNode *dspNewHPage(DspNode *a, DspNode *b) { return newList(dspClasses.hpage, 0, a, b); }
DspNode *dspNewHTab(DspNode *a, DspNode *b) { return newList(dspClasses.htab, 0, a, b); }
DspNode *dspNewHListAligned(uint8_t letter, DspNode *a, DspNode *b) { return newList(dspClasses.hlist, letter, a, b); }
DspNode *dspNewVListAligned(uint8_t letter, DspNode *a, DspNode *b) { return newList(dspClasses.vlist, letter, a, b); }

DspNode *dspNewHVList(const uint8_t *selector, int32_t match, DspNode *a, DspNode *b) {
    DspNode *n = dspNewWithChildren(a, b, dspClasses.hvlist);
    if (!n) return nullptr;
    DspHVList *l = reinterpret_cast<DspHVList *>(n);
    // The pointer is kept and read again at every layout, so the byte must outlive this node, and
    // changing it takes effect at the next layout.
    l->selector = selector;
    l->match = match;
    return n;
}

DspNode *dspNewHVListAlt(const uint8_t *selector, int32_t match, DspNode *a, DspNode *b) {
    return dspNewHVList(selector, match, a, b);
}

DspClass *dspListFlip(DspNode *node) {
    if (!node) return nullptr;
    // Any class other than HLIST turns into HLIST, so this is meant for the two plain lists, whose
    // records are the same. Positions stay those of the old direction until the next layout.
    node->cls = node->cls == dspClasses.hlist ? dspClasses.vlist : dspClasses.hlist;
    return node->cls;
}

Boolean dspIsVPage(const DspNode *node) { return dspIsClass(node, dspClasses.vpage); }

void dspSetLayoutLimit(Point limit) {
    // A zero stands for no limit and becomes the largest coordinate.
    dspLayoutLimit.v = limit.v ? limit.v : kNoLimit;
    dspLayoutLimit.h = limit.h ? limit.h : kNoLimit;
}

void dspSetPageSize(Point page) {
    dspPageSize = page;
    // One text line is held back from the height: a page of 700 with 12-point lines counts as 688.
    // dspDrawPageGrid works from the reduced height.
    dspPageSize.v = int16_t(page.v - dspTextLineHeight(0));
}

// ---- layouts ---------------------------------------------------------------------------

static void relayoutAt(DspNode *c, int16_t v, int16_t h) { layoutChild(c, Point{v, h}); }

static void alignChildren(DspNode *n) {
    // Second pass over the children, once the list's size is known. A, B, M and E move them
    // vertically and suit a row; C and R move them horizontally and suit a column. The letter is
    // not checked against the direction, and the wrong kind would lay children over one another.
    uint8_t a = reinterpret_cast<DspList *>(n)->align;
    if (!a) return;
    int16_t lw = int16_t(n->extent.h - n->origin.h), lh = int16_t(n->extent.v - n->origin.v);
    DspNode *first = n->firstChild, *last = dspLastChild(n);
    if (!first) return;
    switch (a) {
        case 'M':
        case 'E': {
            // M and E centre as A does, but just when the first (M) or last (E) child ends above
            // the list's bottom.
            DspNode *probe = a == 'M' ? first : last;
            if (probe->extent.v >= n->extent.v) return;
        }
            [[fallthrough]];
        case 'A':
        case 'B':
            for (DspNode *c = first; c; c = c->next) {
                // The spare height. In a list 40 high, a child 10 high has 30 spare: B moves it
                // down 30, the others 15.
                int16_t off = int16_t(lh - (c->extent.v - c->origin.v));
                if (a != 'B') off = int16_t(off / 2);
                if (off) relayoutAt(c, int16_t(n->origin.v + off), c->origin.h);
            }
            break;
        case 'C':
            // C does nothing when the last child already reaches the right edge; otherwise it
            // centres each child, while R sets it flush right.
            if (n->extent.h <= last->extent.h) return;
            [[fallthrough]];
        case 'R':
            for (DspNode *c = first; c; c = c->next) {
                int16_t off = int16_t(lw - (c->extent.h - c->origin.h));
                if (a == 'C') off = int16_t(off / 2);
                if (off) relayoutAt(c, c->origin.v, int16_t(n->origin.h + off));
            }
            break;
        default: break;
    }
}

Point dspHListLayout(DspNode *n, Point o) {
    n->origin = o;
    Point p = o;
    int16_t bottom = o.v;
    for (DspNode *c = n->firstChild; c; c = c->next) {
        // Children share the top o.v, and each starts where the one before ended. With no children
        // the extent equals the origin.
        Point r = layoutChild(c, Point{o.v, p.h});
        p.h = r.h;
        if (r.v > bottom) bottom = r.v;
    }
    n->extent = Point{bottom, p.h};
    // Must follow the extent, which the alignment reads.
    alignChildren(n);
    return n->extent;
}

Point dspVListLayout(DspNode *n, Point o) {
    n->origin = o;
    Point p = o;
    int16_t right = o.h;
    for (DspNode *c = n->firstChild; c; c = c->next) {
        Point r = layoutChild(c, Point{p.v, o.h});
        p.v = r.v;
        if (r.h > right) right = r.h;
    }
    n->extent = Point{p.v, right};
    alignChildren(n);
    return n->extent;
}

// A child that starts well below a break and ends on a later page moves to
// the next break. Page heights of 0 or less mean no breaks.
static Point pageTest(DspNode *c, Point p, Point r) {
    int32_t P = dspLayoutLimit.v;
    if (P <= 0) return r;
    // With P = 100, a child from 150 to 210 is 50 below a break and crosses the next, so it moves
    // to 200. One from 130 to 210 stays, since 30 is within the slack. Breaks are counted from
    // coordinate 0, not from the top of the list.
    if (p.v % P > kPageSlack && r.v / P > p.v / P) {
        p.v = int16_t((p.v / P + 1) * P);
        // The move changes the child's end, so it is laid out again. One taller than a page still
        // crosses a later break.
        r = layoutChild(c, p);
    }
    return r;
}

Point dspVPageLayout(DspNode *n, Point o) {
    n->origin = o;
    Point p = o;
    int16_t right = o.h;
    for (DspNode *c = n->firstChild; c; c = c->next) {
        // r has to be the result of a layout at p, since pageTest compares the two.
        Point r = layoutChild(c, p);
        r = pageTest(c, p, r);
        p.v = r.v;
        if (r.h > right) right = r.h;
    }
    n->extent = Point{p.v, right};
    return n->extent;
}

Point dspHPageLayout(DspNode *n, Point o) {
    n->origin = o;
    // A right edge in absolute coordinates, not a width. With W = 300 and three children 120 wide
    // from 0, the first two end at 120 and 240; the third would end at 360, so it starts a new
    // row, and the extent is 240 wide.
    int16_t W = dspLayoutLimit.h;
    Point p = o;
    int16_t rowBottom = o.v, widest = o.h;
    for (DspNode *c = n->firstChild; c; c = c->next) {
        // The child is first laid out without a limit, so that it shows its natural width and does
        // not wrap itself merely to fit what is left of the row.
        dspLayoutLimit.h = kNoLimit;
        Point r = layoutChild(c, p);
        if (r.h > W) {
            // A child already at the start of a row gains nothing from a new one.
            if (p.h > o.h) {
                if (p.h > widest) widest = p.h;
                p = Point{rowBottom, o.h};
                r = layoutChild(c, p);
            }
            if (r.h > W) {
                // Too wide even for a row of its own, so the child now gets the real limit and may
                // break up inside.
                dspLayoutLimit.h = W;
                r = layoutChild(c, p);
            }
            r = pageTest(c, p, r);
        }
        p.h = r.h;
        if (r.v > rowBottom) rowBottom = r.v;
    }
    // The loop changes this shared limit, so it has to be put back for the layouts that follow.
    dspLayoutLimit.h = W;
    n->extent = Point{rowBottom, widest > p.h ? widest : p.h};
    return n->extent;
}

static Point hvlistLayout(DspNode *n, Point o) {
    DspHVList *l = reinterpret_cast<DspHVList *>(n);
    // held matters only once the selector is gone, as in a copy. A matching value gives wrapping
    // rows, another one a column.
    int32_t cur = l->selector ? *l->selector : l->held;
    return cur == l->match ? dspHPageLayout(n, o) : dspVPageLayout(n, o);
}

static DspNode *hvlistCopy(DspNode *n) {
    DspNode *c = dspCopyDefault(n);
    if (!c) return nullptr;
    DspHVList *l = reinterpret_cast<DspHVList *>(c);
    if (l->selector) {
        // Takes the value as it is now, so the copy no longer depends on the byte or on how long
        // it lives.
        l->held = *l->selector;
        l->selector = nullptr;  // a copy's layout is frozen
    }
    return c;
}

// ---- draw, click, text -------------------------------------------------------------

void dspListDraw(DspNode *n, RgnHandle region) {
    Rect r = dspNodeRect(n);
    // Skips the whole subtree when the list's own rect misses the region, so the rects must come
    // from a finished layout. A null region draws everything.
    if (region && !RectInRgn(&r, region)) return;
    for (DspNode *c = n->firstChild; c; c = c->next) c->cls->draw(c, region);
}

int32_t dspListClick(DspNode *n, Point p) {
    if (!(p.v > n->origin.v && p.v < n->extent.v && p.h > n->origin.h && p.h < n->extent.h)) return dspNotHit;
    for (DspNode *c = n->firstChild; c; c = c->next) {
        int32_t r = c->cls->click(c, p);
        if (r == dspHandled) return r;
        // The click fell on this child but it did nothing with it. Later children are not asked,
        // and the list may offer its own help instead.
        if (r == dspHitUnhandled) break;
    }
    if (dspGetTool() != dspToolHelp) return dspHitUnhandled;
    // Without a help id the answer stays unhandled, so an enclosing list stops at this one and can
    // try its own id in turn.
    return n->helpId ? helpToolClick(n->helpId) : dspHitUnhandled;
}

int32_t dspVListWriteText(DspNode *n, int32_t line) {
    if (!dspInTextRegion(n)) return line;
    for (DspNode *c = n->firstChild; c && line >= 0; c = c->next) line = c->cls->writeText(c, line);
    return line;
}

int32_t dspHListWriteText(DspNode *n, int32_t line) {
    if (!dspInTextRegion(n)) return line;
    int32_t least = line;
    Boolean any = 0;
    for (DspNode *c = n->firstChild; c; c = c->next) {
        int32_t r = c->cls->writeText(c, line);
        if (!any || r < least) least = r;
        any = 1;
        // A tab follows a child that answered below 1, that is, had not ended before this line.
        // Calls with a line below 1 write no tabs.
        if (r < 1 && line >= 1 && c->next) jrnPutTab();
    }
    return least;
}

static Boolean hasNumberColumn(const DspNode *c) {
    // Follows first children only, so a number leaf further along a list inside the column does
    // not count.
    for (; c; c = c->firstChild)
        if (dspIsClass(c, dspClasses.numvleaf)) return 1;
    return 0;
}

// A table that is a column of a table (the columns of a switched group)
// writes its cells into the outer table's line: only the outer one sets the
// stops and ends the line. Tables elsewhere inside a column are tables of
// their own.
static DspNode *gColumnTable;

static DspNode *innerTable(DspNode *c) {
    for (; c; c = c->firstChild)
        if (dspIsClass(c, dspClasses.htab)) return c;
    return nullptr;
}

static int32_t columnWriteText(DspNode *c, int32_t line) {
    DspNode *saved = gColumnTable;
    // Tells htabWriteText which table is a column of the current one. The old value is put back
    // because such tables can nest.
    gColumnTable = innerTable(c);
    int32_t r = c->cls->writeText(c, line);
    gColumnTable = saved;
    return r;
}

// How many text lines a child writes: asked for a line past any end, a
// child writes nothing and answers that line less its count.
static int32_t textLineCount(DspNode *c) {
    const int32_t past = 0x3FFFFFFF;
    return past - columnWriteText(c, past);
}

static void addStops(DspNode *n, DspNode *table) {
    for (DspNode *c = n->firstChild; c; c = c->next) {
        DspNode *inner = innerTable(c);
        // The columns of an inner table get stops of their own, measured from the outer table's
        // left edge. An inner table without width is treated as a plain column.
        if (inner && inner->extent.h > inner->origin.h) addStops(inner, table);
        else
            jrnTabAdd(int16_t(c->origin.h - table->origin.h), int16_t(c->extent.h - table->origin.h),
                      hasNumberColumn(c));
    }
}

static int32_t htabLine(DspNode *n, int32_t line);

// As an HLIST writes, but a column that has ended keeps its cell: a tab
// stands for it while a later column still writes on the line, so that
// the later columns' cells stay under their headings.
static int32_t htabWriteText(DspNode *n, int32_t line) {
    if (!dspInTextRegion(n)) return line;
    Boolean outer = n != gColumnTable;
    if (line == 1 && outer) {
        jrnTabsReset();
        addStops(n, n);
        jrnTabsFinish();
    }
    int32_t least = htabLine(n, line);
    if (least == 0 && outer && line >= 1) jrnEndLine();
    return least;
}

static int32_t htabLine(DspNode *n, int32_t line) {
    if (line < 1) return dspHListWriteText(n, line);
    // The last column that writes this line; columns without text are no cells.
    DspNode *lastWriter = nullptr;
    for (DspNode *c = n->firstChild; c; c = c->next)
        if (textLineCount(c) >= line) lastWriter = c;
    int32_t least = line;
    // before holds while a column that writes this line is still to come.
    Boolean any = 0, before = lastWriter != nullptr;
    for (DspNode *c = n->firstChild; c; c = c->next) {
        int32_t r = columnWriteText(c, line);
        if (!any || r < least) least = r;
        any = 1;
        if (c == lastWriter) before = 0;
        if (c->next && (r < 1 || (before && textLineCount(c) > 0))) jrnPutTab();
    }
    return least;
}

// ---- page grid ---------------------------------------------------------------------------

void dspDrawPageGrid(DspNode *root) {
    int32_t P = dspPageSize.v, W = dspPageSize.h;
    if (P <= 0 || W <= 0 || !root) return;
    // Whole pages plus one, so that the closing line is drawn too. With P = 100, an extent of 250
    // or 301 gives 301, and 302 gives 401.
    int32_t H = ((root->extent.v + P - 2) / P) * P + 1;
    int32_t Wt = ((root->extent.h + W - 2) / W) * W + 1;
    drawPenPat4();
    PenMode(patCopy);
    PenSize(3, 3);
    clrSetFore(5);
    for (int32_t y = 0; y <= H; y += P) {
        MoveT(0, int16_t(y));
        LineT(int16_t(Wt - 1), int16_t(y));
    }
    for (int32_t x = 0; x <= Wt; x += W) {
        MoveT(int16_t(x), 0);
        LineT(int16_t(x), int16_t(H - 1));
    }
    // The numbers need a normal pen again after the wide patterned one.
    PenNormal();
    if (dspGetDrawMode() == dspModeScreen) {
        const FontInfo &fi = dspTextFontInfo(0);
        int32_t page = 0;
        // The + 1 keeps the last grid line from starting another row of pages: with H = 301, y
        // stops at 200.
        for (int32_t y = 0; y + 1 < H; y += P) {
            for (int32_t x = 0; x + 1 < Wt; x += W) {
                Rect pr = {int16_t(y), int16_t(x), int16_t(y + P), int16_t(x + W)};
                // Pages that the tree does not touch are left blank and use up no number. Counting
                // goes across each row, then down.
                if (!dspTreeMeetsRect(root, &pr)) continue;
                Str255 num;
                numFormatLong(num, ++page, 6);
                // Trimmed before its width is measured, so that the digits end 2 pixels from the
                // page's right edge.
                pstrTrim(num);
                MoveT(int16_t(pr.right - 2 - StringWidth(num)), int16_t(pr.bottom - (fi.descent + fi.leading)));
                DrawString(num);
            }
        }
    }
    clrSetForeDefault();
}

// Has to run before any list is made, since the constructors read these class pointers. HTAB
// shares the HLIST layout and differs in writing text; both page classes write their children as a
// column, even where HPAGE sets them side by side. HVLIST has its own copy routine because its
// selector must not be carried over.
void dspListRegisterClasses(void) {
    dspClasses.hlist = dspNewClass(PSTR("HLIST"), sizeof(DspList), dspHListLayout, dspListDraw, dspListClick,
                                   dspDisposeNode, dspHListWriteText);
    dspClasses.vlist = dspNewClass(PSTR("VLIST"), sizeof(DspList), dspVListLayout, dspListDraw, dspListClick,
                                   dspDisposeNode, dspVListWriteText);
    dspClasses.hvlist = dspNewClassCopy(PSTR("HVLIST"), sizeof(DspHVList), hvlistLayout, dspListDraw, dspListClick,
                                        dspDisposeNode, dspVListWriteText, hvlistCopy);
    dspClasses.hpage = dspNewClass(PSTR("HPAGE"), sizeof(DspList), dspHPageLayout, dspListDraw, dspListClick,
                                   dspDisposeNode, dspVListWriteText);
    dspClasses.vpage = dspNewClass(PSTR("VPAGE"), sizeof(DspList), dspVPageLayout, dspListDraw, dspListClick,
                                   dspDisposeNode, dspVListWriteText);
    dspClasses.htab = dspNewClass(PSTR("HTAB"), sizeof(DspList), dspHListLayout, dspListDraw, dspListClick,
                                  dspDisposeNode, htabWriteText);
}
