// Editable text, editable numbers and Flip. See editleaf.h. The text and
// number leaves draw and write as their plain classes do; only clicks
// differ. A NumvEdit stores an edited number by the element type and
// stride of its column, as the plain leaf reads it.
#include "display/editleaf.h"

#include <cmath>
#include <cstring>

#include "display/dsplist.h"
#include "display/marker.h"
#include "foundation/editbox.h"
#include "foundation/memblock.h"
#include "foundation/numhelp.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "kit/event.h"
#include "kit/menu.h"
#include "kit/os.h"
#include "kit/text.h"
#include "kit/window.h"
#include "shell/appstate.h"
#include "shell/docs.h"
#include "shell/menus.h"

// Gives report leaves that respond to clicks: text and number columns edited in place, and a
// container that shows its children one at a time, stacked or side by side. Each class is
// registered when its first node is made and its pointer kept here, so later nodes share it. A
// click on text or a number opens the shared edit box over the leaf, and a done callback stores
// the result when editing ends. The callbacks reach the leaf through the pointer given to the box,
// so a leaf closes its own box before it is disposed.
static DspClass *gStrEdit, *gNumvEdit, *gFlip;

// Half-open test: the top and left edges belong to the node, the bottom and right ones do not, so
// two touching nodes never both claim a point.
static bool inside(const DspNode *n, Point p) {
    return p.v >= n->origin.v && p.v < n->extent.v && p.h >= n->origin.h && p.h < n->extent.h;
}

// Returns the chosen item, counted from 1, or 0 when nothing was chosen or the menu can't be
// loaded. A menu that was not already installed is inserted only for this call.
static int16_t popUpAt(int16_t menuId, Point p, int16_t checked) {
    MenuHandle m = GetMenuHandle(menuId);
    bool inserted = false;
    if (!m && (m = GetMenu(menuId)) != nullptr) InsertMenu(m, -1), inserted = true;
    if (!m) return 0;
    for (int16_t i = 1; i <= CountMItems(m); i++) CheckItem(m, i, i == checked);
    // PopUpMenuSelect takes global coordinates; p is a copy, so the caller's point stays local.
    LocalToGlobal(&p);
    int32_t r = PopUpMenuSelect(m, p.v, p.h, checked > 0 ? checked : 1);
    if (inserted) DeleteMenu(menuId);
    // The result packs the menu ID in the high word and the item in the low word.
    return int16_t(r >> 16) == menuId ? int16_t(r & 0xFFFF) : 0;
}

// ---- editable text ---------------------------------------------------------------------

static DspStrEditLeaf *strOf(DspNode *n) { return reinterpret_cast<DspStrEditLeaf *>(n); }

// Text width plus 10, but at least minWidth: with a minimum of 50, text 30 wide gives 50 and text
// 43 wide gives 53.
static int16_t strWidth(DspStrEditLeaf *l) {
    dspStyleRecApply(&l->s.style);
    int16_t w = StringWidth(l->s.string ? l->s.string : PSTR(""));
    dspRestoreTextStyle();
    return int16_t(w + 10 > l->minWidth ? w + 10 : l->minWidth);
}

static Point strEditLayout(DspNode *n, Point o) {
    DspStrEditLeaf *l = strOf(n);
    // Measured first because the extent below reads the line height from this record.
    dspStyleRecMeasure(&l->s.style);
    dspRestoreTextStyle();
    n->origin = o;
    n->extent = Point{int16_t(o.v + l->s.style.lineHeight), int16_t(o.h + strWidth(l))};
    return n->extent;
}

static int32_t strEditClick(DspNode *n, Point p) {
    if (dspGetTool() != dspToolPointer || !inside(n, p)) return dspClasses.stvleaf->click(n, p);
    DspStrEditLeaf *l = strOf(n);
    // The styles are the text item pop-up's style submenu.
    if (appModifierCode() & 4) {
        // Items 1 to 3 stand for style kinds 0 to 2, hence the shift by one both ways.
        int16_t k = popUpAt(63, p, int16_t(l->s.style.kind + 1));
        if (k >= 1 && k <= 3 && k - 1 != l->s.style.kind) {
            l->s.style.kind = int16_t(k - 1);
            docInval(l->report);
        }
        return dspHandled;
    }
    Rect r = dspNodeRect(n);
    utilEditBoxOpen(n, l->s.string ? l->s.string : PSTR(""), &r, 0, l->s.style.kind, 0, dspStrEditDone);
    return dspHandled;
}

// Stores the edited text. With null chars or a negative length the leaf keeps its old string, as
// it does when the block can't be allocated.
void dspStrEditDone(void *leaf, const unsigned char *chars, int16_t length, const Rect *) {
    DspNode *n = static_cast<DspNode *>(leaf);
    DspStrEditLeaf *l = strOf(n);
    if (!chars || length < 0) return;
    // A Pascal string keeps its length in one byte, so 255 characters and that byte fill the
    // 256-byte block.
    if (length > 255) length = 255;
    // One block of a whole Pascal string serves every later edit.
    unsigned char *t = l->owned ? const_cast<unsigned char *>(l->s.string) : nullptr;
    if (!t && !(t = static_cast<unsigned char *>(MEMNew(256, PSTR("strEdit"))))) return;
    t[0] = uint8_t(length);
    std::memcpy(t + 1, chars, size_t(length));
    l->s.string = t;
    l->owned = 1;
    int16_t w = strWidth(l);
    int16_t d = int16_t(w - (n->extent.h - n->origin.h));
    // Only a width change of more than 3 invalidates the report. In a leaf 50 wide, new text
    // needing 53 keeps the layout, while 54 starts a new one.
    if (d < -3 || d > 3) docInval(l->report);
}

static void strEditDispose(DspNode *n) {
    DspStrEditLeaf *l = strOf(n);
    // The box must close while the leaf and its text still exist, since its callback writes to
    // both.
    if (utilEditBoxOwner() == n) utilEditBoxFinish();
    if (l->owned && l->s.string) {
        void *p = const_cast<unsigned char *>(l->s.string);
        MEMFree(&p);
    }
    dspDisposeNode(n);
}

// A copy holds its own text as a plain string leaf does.
static DspNode *strEditCopy(DspNode *n) {
    DspNode *c = dspClasses.strleaf->copy(n);
    // The plain class also gives the copy the plain click and dispose, so nothing treats it as an
    // editable leaf.
    if (c) c->cls = dspClasses.strleaf;
    return c;
}

DspNode *dspNewStrEditLeaf(int16_t minWidth, const unsigned char *text) {
    if (!gStrEdit)
        gStrEdit = dspNewClassCopy(PSTR("STREDITLEAF"), sizeof(DspStrEditLeaf), strEditLayout, dspClasses.strleaf->draw,
                                   strEditClick, strEditDispose, dspClasses.strleaf->writeText, strEditCopy);
    DspNode *n = dspNew(gStrEdit);
    if (!n) return nullptr;
    DspStrEditLeaf *l = strOf(n);
    // The caller's text is referenced, not copied, and must outlive its use here; the first edit
    // replaces the pointer with an owned block.
    l->s.string = text;
    l->minWidth = minWidth;
    l->report = docFront();
    return n;
}

// Returns 1 once the text has been edited. The pointer then refers to the leaf's own block, which
// later edits overwrite and disposal frees. A null leaf returns 0 and leaves *text unset.
uint8_t dspStrEditGetText(DspNode *leaf, const unsigned char **text) {
    if (!leaf) return 0;
    *text = strOf(leaf)->s.string;
    return strOf(leaf)->owned;
}

// ---- editable numbers -------------------------------------------------------------------

static DspNumvEdit *numvOf(DspNode *n) { return reinterpret_cast<DspNumvEdit *>(n); }
static bool intColumn(const DspNumvLeaf *l) { return l->decimals == -1 || l->decimals == -2; }

// Clicks, box placement and storing all subtract or add this same height, so they agree on where
// row 0 starts.
static int16_t labelHeight(const DspNumvLeaf *l) { return int16_t(l->label ? dspTextLineHeight(1) : 0); }

static int32_t numvEditClick(DspNode *n, Point p) {
    if (dspGetTool() != dspToolPointer || !inside(n, p)) return dspClasses.stvleaf->click(n, p);
    DspNumvLeaf *l = &numvOf(n)->n;
    if (appModifierCode() & 4) return dspNumFormatDialog(&l->width, &l->decimals);
    // With a label 16 high and rows of 12, a click 45 below the top gives (45 - 16) / 12, row 2.
    int32_t row = (p.v - n->origin.v - labelHeight(l)) / dspTextLineHeight(0);
    if (row >= 0) dspNumvEditRow(n, row);
    return dspHandled;
}

void dspNumvEditRow(DspNode *leaf, int32_t row) {
    if (!leaf || !dspIsNumvEdit(leaf)) return;
    DspNumvLeaf *l = &numvOf(leaf)->n;
    // Rows outside the column are ignored, which also ends the move to the next row after the last
    // one.
    if (row < 0 || row >= l->count) return;
    int16_t h = int16_t(dspTextLineHeight(0));
    int16_t top = int16_t(leaf->origin.v + labelHeight(l) + row * h);
    // The top of this box is what dspNumvEditDone later turns back into the row number, so both
    // must use the same formula.
    Rect r{top, leaf->origin.h, int16_t(top + h), leaf->extent.h};
    Str255 t = {0};
    dspNumFormatItem(t, l->values, row, l->width, l->decimals, l->stride);
    pstrTrim(t);
    utilEditBoxOpen(leaf, t, &r, -1, 0, 0, dspNumvEditDone);
}

static void storeValue(DspNumvLeaf *l, int32_t row, double v) {
    // The stride counts elements, not bytes: row 3 with stride 2 is element 6.
    int64_t at = int64_t(row) * l->stride;
    if (!intColumn(l)) {
        static_cast<double *>(const_cast<void *>(l->values))[at] = v;
        return;
    }
    // A whole-number column keeps what it had for a missing number.
    if (numIsMissing(v) || !(std::fabs(v) < 2147483647.0)) return;
    static_cast<int32_t *>(const_cast<void *>(l->values))[at] = int32_t(std::lround(v));
}

void dspNumvEditDone(void *leaf, const unsigned char *chars, int16_t length, const Rect *box) {
    DspNode *n = static_cast<DspNode *>(leaf);
    DspNumvEdit *e = numvOf(n);
    DspNumvLeaf *l = &e->n;
    if (!chars || !box) return;
    int32_t row = (box->top - n->origin.v - labelHeight(l)) / dspTextLineHeight(0);
    if (row < 0 || row >= l->count) return;
    // Entries of 40 characters or more are not parsed and count as a missing number.
    double v = length >= 40 ? numMissingValue() : numFromText(chars, length);
    storeValue(l, row, v);
    // Called after the store, so the callback finds the new value already in the column.
    if (e->proc) e->proc(e->refcon, row);
    int16_t key = utilEditBoxEndKey();
    // Return or Enter moves down a row. Tab goes to the same row of the next sibling if that is an
    // editable column, otherwise down a row too.
    if (key == 13 || key == 3) {
        dspNumvEditRow(n, row + 1);
    } else if (key == 9) {
        if (n->next && dspIsNumvEdit(n->next)) dspNumvEditRow(n->next, row);
        else dspNumvEditRow(n, row + 1);
    }
}

static void numvEditDispose(DspNode *n) {
    if (utilEditBoxOwner() == n) utilEditBoxFinish();
    dspClasses.numvleaf->dispose(n);
}

// A copy is a plain column: its numbers are its own, and nobody hears them.
static DspNode *numvEditCopy(DspNode *n) {
    DspNode *c = dspClasses.numvleaf->copy(n);
    if (c) c->cls = dspClasses.numvleaf;
    return c;
}

DspNode *dspNewNumvEdit(int32_t count, void *values, int16_t width, int16_t decimals, const unsigned char *label,
                        uint16_t helpId, DspNumvEditProc proc, intptr_t refcon) {
    if (!gNumvEdit)
        gNumvEdit = dspNewClassCopy(PSTR("NumvEdit"), sizeof(DspNumvEdit), dspClasses.numvleaf->layout,
                                    dspClasses.numvleaf->draw, numvEditClick, numvEditDispose,
                                    dspClasses.numvleaf->writeText, numvEditCopy);
    DspNode *n = dspNewNumvLeafOf(gNumvEdit, count, values, width, decimals, label, helpId);
    if (!n) return nullptr;
    numvOf(n)->proc = proc;
    numvOf(n)->refcon = refcon;
    return n;
}

// The class pointer is null until the first editable column is made, and no node can match before
// then.
Boolean dspIsNumvEdit(const DspNode *node) { return node && gNumvEdit && dspIsClass(node, gNumvEdit); }
Boolean dspIsNumvLeaf(const DspNode *node) {
    return node && (dspIsClass(node, dspClasses.numvleaf) || dspIsNumvEdit(node));
}

// Turns the editable columns among this node, its later siblings and all their descendants into
// plain ones, in place.
void dspFreezeNumvEdit(DspNode *tree) {
    for (DspNode *n = tree; n; n = n->next) {
        if (dspIsNumvEdit(n)) {
            // Closed before the class changes, because dspNumvEditRow ignores a node that is no
            // longer editable.
            if (utilEditBoxOwner() == n) utilEditBoxFinish();
            n->cls = dspClasses.numvleaf;
        }
        dspFreezeNumvEdit(n->firstChild);
    }
}

// ---- Flip --------------------------------------------------------------------------------

enum : int16_t { kFlipIcons = 20, kFlipMenu = 21900 };

static DspFlip *flipOf(DspNode *n) { return reinterpret_cast<DspFlip *>(n); }

static DspNode *flipCurrent(DspNode *n) {
    int32_t i = flipOf(n)->current;
    return i < 0 ? nullptr : dspNthChild(n, i);
}

static Point flipLayout(DspNode *n, Point o) {
    DspFlip *f = flipOf(n);
    // The top 16 are kept for the icon row. All children are laid out, even hidden ones, so
    // flipping never changes the extent. For heights 40 and 30 from v = 100, stacking ends at 186
    // and showing one at 156.
    Point at{int16_t(o.v + 16), o.h}, far{at.v, at.h};
    int32_t count = 0;
    for (DspNode *c = n->firstChild; c; c = c->next, count++) {
        Point e = c->cls->layout(c, at);
        if (e.v > far.v) far.v = e.v;
        if (e.h > far.h) far.h = e.h;
        if (f->mode == dspFlipStacked) at.v = e.v;
        else if (f->mode == dspFlipSideBySide) at.h = e.h;
    }
    f->count = count;
    n->origin = o;
    // At least 64 wide, room for four icons of 16.
    n->extent = Point{far.v, int16_t(far.h > o.h + 64 ? far.h : o.h + 64)};
    return n->extent;
}

static void flipDraw(DspNode *n, RgnHandle region) {
    Rect r = dspNodeRect(n);
    if (region && !RectInRgn(&r, region)) return;
    DspFlip *f = flipOf(n);
    // A single child needs no controls. When all children show, only the fourth icon, the mode
    // menu, is drawn.
    if (f->count > 1)
        for (int16_t k = 0; k < 4; k++)
            if (f->mode == dspFlipOne || k == 3)
                drawSicn(int16_t(r.left + 16 * k), r.top, 0, int16_t(kFlipIcons + k), srcCopy);
    if (f->mode != dspFlipOne) {
        dspListDraw(n, region);
        return;
    }
    if (DspNode *c = flipCurrent(n)) {
        c->cls->draw(c, region);
    } else {
        MoveT(int16_t(r.left + 20), int16_t(r.top + dspTextFontInfo(0).ascent));
        DrawString(PSTR("out-of-range"));
    }
}

static void flipStep(DspNode *n, int32_t by) {
    DspFlip *f = flipOf(n);
    if (f->count < 1) return;
    // The remainder of a negative number is negative in C++, so count is added before the second
    // one: from 0 back by 1 with three children gives (-1 + 3) % 3 = 2.
    f->current = ((f->current + by) % f->count + f->count) % f->count;
}

static void flipAnimate(DspNode *n, bool untilPressed) {
    // Held: while the button is down; with shift: until the next press or
    // Escape.
    while (untilPressed ? !Button() : StillDown()) {
        flipStep(n, 1);
        dspRedraw(n);
        UInt32 ticks;
        // Six ticks, about a tenth of a second, between steps.
        Delay(6, &ticks);
        if (hostEscPressed()) break;
    }
}

static int32_t flipClick(DspNode *n, Point p) {
    DspFlip *f = flipOf(n);
    if (f->count > 1 && p.v - n->origin.v < 17 && p.v >= n->origin.v && p.h >= n->origin.h && p.h - n->origin.h < 64) {
        // Each icon is 16 wide, so a click 37 from the left gives 2, the animation.
        switch ((p.h - n->origin.h) / 16) {
            case 0: flipStep(n, -1), dspInvalNode(n); break;
            case 1: flipStep(n, 1), dspInvalNode(n); break;
            case 2: flipAnimate(n, (appModifierCode() & 1) != 0); break;
            default: {
                int16_t k = popUpAt(kFlipMenu, p, int16_t(f->mode + 1));
                if (k >= 1 && k <= 3 && k - 1 != f->mode) {
                    f->mode = k - 1;
                    // A new mode places the children differently, so the whole front document is
                    // invalidated, not just this node.
                    docInvalFront();
                }
            }
        }
        return dspHandled;
    }
    if (f->mode == dspFlipOne) {
        DspNode *c = flipCurrent(n);
        return c ? c->cls->click(c, p) : dspNotHit;
    }
    return dspListClick(n, p);
}

// Text output follows the display: one child when one is shown, otherwise all. With no current
// child the line number comes back unchanged.
static int32_t flipWriteText(DspNode *n, int32_t line) {
    if (flipOf(n)->mode != dspFlipOne) return dspVListWriteText(n, line);
    DspNode *c = flipCurrent(n);
    return c ? c->cls->writeText(c, line) : line;
}

DspNode *dspNewFlip(DspNode *a, DspNode *b) {
    if (!gFlip)
        gFlip =
            dspNewClass(PSTR("Flip"), sizeof(DspFlip), flipLayout, flipDraw, flipClick, dspDisposeNode, flipWriteText);
    return dspNewWithChildren(a, b, gFlip);
}
