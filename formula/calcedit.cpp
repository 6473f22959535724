// Editing in the calculator: the formula is changed as a tree, one selected
// subtree at a time, never as text. Every change keeps the whole formula
// before it for Undo; Copy keeps a subtree in the formula clipboard, which
// is exchanged with the system scrap when a calculator is activated or
// deactivated.
#include "formula/calc.h"
#include "formula/builders.h"
#include "formula/correct.h"
#include "formula/stored.h"
#include "display/color.h"
#include "display/draw.h"
#include "display/jrnout.h"
#include "foundation/alerts.h"
#include "foundation/numtext.h"
#include "foundation/tbutil.h"
#include "shell/layers.h"
#include "shell/menus.h"
#include "kit/event.h"
#include "kit/menu.h"
#include "kit/scrap.h"
#include "kit/sound.h"
#include "kit/text.h"
#include <cstring>
#include <initializer_list>

// Turns mouse clicks, keys and Edit menu commands into changes of the formula, and keeps the
// constant field in step with the selected node. A change usually takes an undo step, builds the
// new nodes, splices them over the old subtree, clears the selection, redraws and then selects
// again. Subtrees are named by their index in the node array, because pointers into it do not
// survive a splice. The undo state and the clipboard are compressed blobs shared by the whole run,
// not kept per record. calcSelectNode links the two halves: it also adjusts the Edit menu and
// loads the constant field.
enum : uint16_t { kCommand = 0x0100, kShift = 0x0200, kOption = 0x0800 };

static void setEditItem(int16_t item, bool on) {
    if (on) menuEnableItemAt(menuEdit, item);
    else menuDisableItemAt(menuEdit, item);
}

// One level of undo: the whole formula in compressed form, with the selection that went with it.
// Null means there is nothing to undo, and calcAdjustEditMenu disables item 1 on that basis.
static Handle gUndo;
static int16_t gUndoSelection = -1;
static Handle gClip;
// True from a Copy until the next exchange with the system scrap. calcScrapExport does nothing
// without it, so a clipboard that came from the scrap is not written back.
static bool gClipNewer;

Handle calcClipboard(void) { return gClip; }

void calcResetSession(void) {
    if (gUndo) DisposeHandle(gUndo);
    if (gClip) DisposeHandle(gClip);
    gUndo = gClip = nullptr;
    gClipNewer = false;
    gUndoSelection = -1;
}

// Gives -1 for a null node, the same value that stands for no selection, so the result can go
// straight to calcSelectNode.
static int32_t indexOf(ExprNode *n) {
    int32_t i = -1;
    if (n) exprNodeHeader(n, &i);
    return i;
}

// ---- selection

void calcSelectNode(ExprRecord *rec, int32_t index) {
    if (!rec) return;
    // The old node is invalidated before the selection changes, since afterwards its index is
    // lost; both rectangles need repainting because the highlight is drawn by inversion. An index
    // without a node, such as -1, clears the selection.
    ExprNode *old = exprRecordSelectedNode(rec);
    if (old) calcInvalidateNode(rec, old);
    rec->selection = (int16_t)(exprRecordNodeAt(rec, index) ? index : -1);
    if (ExprNode *n = exprRecordSelectedNode(rec)) calcInvalidateNode(rec, n);
    calcAdjustEditMenu(rec);
    calcConstLoad(rec, rec->selection);
}

void calcSelectShow(ExprRecord *rec, int32_t index) {
    calcSelectNode(rec, index);
    calcSetFocus(rec, calcFocusFormula);
    if (CalcWindow *cw = calcOf(rec)) calcScrollRanges(cw);
}

// The rectangle is held as top, left, bottom, right, and the bottom and right edges are outside.
// With left 20 and right 60, h 59 is a hit and h 60 is not, so adjoining nodes do not both claim a
// point.
static bool holds(ExprNode *n, Point p) {
    return p.v >= n->rect[0] && p.v < n->rect[2] && p.h >= n->rect[1] && p.h < n->rect[3];
}

// Takes a point in formula coordinates. A hit descends to the first child and a miss moves to the
// next sibling, so the last hit is the innermost node. If the root is hit, its first child missed
// and its childless second child hit, the second child's index is returned; outside the root it is
// -1.
int32_t calcSelectAt(ExprRecord *rec, Point pt) {
    ExprNode *n = exprRecordNodeAt(rec, 0), *found = nullptr;
    while (n) {
        if (holds(n, pt)) {
            found = n;
            n = exprNodeFirstChild(n);
        } else n = exprNodeNextSibling(n);
    }
    return indexOf(found);
}

static Point toFormula(CalcWindow *cw, Point local) {
    return Point{(int16_t)(local.v + cw->scrollV), (int16_t)(local.h + cw->scrollH)};
}

// While the mouse is down the selection follows the innermost node under it
// among the clicked node's ancestors.
static void trackSelect(ExprRecord *rec, int32_t clicked) {
    CalcWindow *cw = calcOf(rec);
    while (StillDown()) {
        Point p;
        GetMouse(&p);
        Point f = toFormula(cw, p);
        // Each pass climbs again from the clicked node, so moving the mouse back inward narrows
        // the selection again. Outside the whole formula the climb ends at null and the selection
        // stays as it was.
        ExprNode *n = exprRecordNodeAt(rec, clicked);
        while (n && !holds(n, f)) n = exprNodeParent(n);
        if (n && indexOf(n) != rec->selection) calcSelectNode(rec, indexOf(n));
    }
}

// A drag of the selected node: the selection shows the drop target while
// the mouse moves; true when it moved at all.
static bool dragTrack(ExprRecord *rec, Point start) {
    CalcWindow *cw = calcOf(rec);
    bool moved = false;
    while (StillDown()) {
        Point p;
        GetMouse(&p);
        // Stays true even if the mouse returns to its starting point; the caller also compares the
        // selection with the source to tell whether there is a drop.
        if (p.h != start.h || p.v != start.v) moved = true;
        int32_t at = calcSelectAt(rec, toFormula(cw, p));
        if (at >= 0 && at != rec->selection) calcSelectNode(rec, at);
    }
    return moved;
}

void calcFormulaClick(ExprRecord *rec, Point local, uint16_t modifiers) {
    CalcWindow *cw = calcOf(rec);
    if (!cw || !PtInRect(local, &cw->formulaArea)) return;
    calcSetFocus(rec, calcFocusFormula);
    Point f = toFormula(cw, local);
    ExprNode *sel = exprRecordSelectedNode(rec);
    // A click inside the selected node starts a drag and does not pick a deeper node. Without a
    // drop on another node the source is selected again, since tracking may have moved the
    // selection.
    if (sel && holds(sel, f)) {
        int32_t source = rec->selection;
        if (dragTrack(rec, local) && rec->selection != source) {
            int32_t r = calcDropSubtree(rec, source, rec->selection, modifiers);
            // Codes below -1 are system errors such as memFullErr; 0 and -1 pass without an alert.
            if (r < -1) alertErrorCode(r);
        } else calcSelectNode(rec, source);
        return;
    }
    if (modifiers & kShift) return;
    int32_t at = calcSelectAt(rec, f);
    calcSelectNode(rec, at);
    if (at >= 0) trackSelect(rec, at);
    utilArrowCursor();
}

Boolean calcFormulaKey(ExprRecord *rec, int16_t ch) {
    if (ch == 8 || ch == 127) {
        calcEditCommand(rec, 8);
        return 1;
    }
    if (ch < 28 || ch > 31 || !rec->nodes) return 0;
    // With nothing selected the arrows start from the root. Codes 28 and 29 step to the siblings,
    // 30 to the parent and 31 to the first child; a return of 0 tells the caller the key was not
    // used.
    int32_t s = rec->selection >= 0 ? rec->selection : 0;
    ExprNode *n = exprRecordNodeAt(rec, s), *t = nullptr;
    if (!n) return 0;
    if (ch == 28 || ch == 29) {
        t = ch == 28 ? exprNodePrevSibling(n) : exprNodeNextSibling(n);
        // At the end of a row, the step goes on across the operator chain.
        int32_t keep = rec->selection;
        if (!t) {
            // The selection is cleared first because the chain move reports its new place through
            // rec->selection; a value still negative means no move.
            rec->selection = -1;
            if (calcMoveAcrossChain(&rec->nodes, s, ch == 28 ? 0 : 1) == 0 && rec->selection >= 0) {
                int32_t moved = rec->selection;
                // The old selection is put back for a moment so that calcSelectNode finds the old
                // node to invalidate.
                rec->selection = (int16_t)keep;
                calcRedraw(rec);
                calcSelectShow(rec, moved);
                return 1;
            }
            rec->selection = (int16_t)keep;
        }
    } else t = ch == 30 ? exprNodeParent(n) : exprNodeFirstChild(n);
    if (!t) return 0;
    calcSelectShow(rec, indexOf(t));
    return 1;
}

// ---- changes

// Every edit of the formula keeps the undo state first, so this is where an
// edit of a column that a report uses is refused, before anything changes.
int32_t calcKeepUndo(ExprRecord *rec) {
    if (!smdVarMayChange(rec->column)) return 1;
    // The previous state is dropped before the new one is built, so a failure below leaves no undo
    // at all and item 1 stays disabled.
    if (gUndo) DisposeHandle(gUndo);
    gUndo = nullptr;
    setEditItem(1, 0);
    gUndo = rec->nodes ? exprCompress(rec->nodes, 0) : nullptr;
    // Without an undo copy the user decides: button 2 stops the edit with memFullErr, and another
    // answer lets it go on without Undo. Callers treat any nonzero result as a stop.
    if (!gUndo) return alertShow(2, 128, nullptr) == 2 ? memFullErr : 0;
    gUndoSelection = rec->selection;
    setEditItem(1, 1);
    return 0;
}

static int32_t depthAt(ExprRecord *rec, int32_t i) {
    ExprNode *n = exprRecordNodeAt(rec, i);
    return n ? n->depth : 0;
}
// The size counts the node itself, so a subtree at index 3 with size 4 fills places 3 to 6. A
// missing node gives 0.
static int32_t sizeAt(ExprRecord *rec, int32_t i) {
    ExprNode *n = exprRecordNodeAt(rec, i);
    return n ? exprNodeSubtreeSize(n) : 0;
}

// The splice without the undo step (callers keep it first).
static int32_t replaceAt(ExprRecord *rec, int32_t index, ExprNodes nodes, int32_t selection, Boolean modified) {
    // Takes over the new nodes: they are disposed here when the index is bad and otherwise handed
    // to the splice. The selection argument is an index into the formula as it is after the
    // splice.
    if (!exprRecordNodeAt(rec, index)) {
        exprNodesDispose(nodes);
        return paramErr;
    }
    OSErr e = exprNodesSplice(&rec->nodes, index, sizeAt(rec, index), nodes, depthAt(rec, index));
    if (e) return e;
    // The old index may now name an unrelated node, so it is cleared before the redraw could
    // highlight it.
    rec->selection = -1;
    exprRecordMarkChanged(rec, modified);
    calcRedraw(rec);
    calcSelectNode(rec, selection);
    return 0;
}

// Owns the nodes even when the undo step is refused. A refusal returns 0 just as success does, so
// the result does not show whether the formula changed.
int32_t calcReplaceNode(ExprRecord *rec, int32_t index, ExprNodes nodes, int32_t selection) {
    if (calcSaveUndo(rec)) {
        exprNodesDispose(nodes);
        return 0;
    }
    return replaceAt(rec, index, nodes, selection, 1);
}

int32_t calcReplaceSelectionNow(ExprRecord *rec, ExprNodes nodes) {
    if (!rec) return 200;
    if (!nodes) return memFullErr;
    if (rec->selection < 0) {
        exprNodesDispose(nodes);
        return 132;
    }
    int32_t r = calcReplaceNode(rec, rec->selection, nodes, rec->selection);
    // A zero result becomes -1, so callers see 200 for no record, 132 for no selection, a system
    // error, or -1 when there is nothing to report.
    return r ? r : -1;
}

int32_t calcPromoteChild(ExprRecord *rec, int32_t c) {
    if (calcSaveUndo(rec)) return 0;
    ExprNode *child = exprRecordNodeAt(rec, c), *p = child ? exprNodeParent(child) : nullptr;
    if (!p) return paramErr;
    int32_t pi = indexOf(p);
    // Promoting b out of a - b must give -b to keep its sign, while a keeps its own. The child is
    // copied before the splice, because the splice removes the parent together with all its
    // children.
    bool negate = p->descriptor->code == kCodeSub && exprNodeFirstChild(p) != child;
    ExprNodes copy = exprNodesCopy(rec->nodes, c, exprNodeSubtreeSize(child));
    if (copy && negate) copy = exprNegate(copy);
    if (!copy) return memFullErr;
    return replaceAt(rec, pi, copy, pi, 1);
}

static int32_t placeholderAt(ExprRecord *rec, int32_t i) {
    if (calcSaveUndo(rec)) return 0;
    return replaceAt(rec, i, exprNewPlaceholder(), i, 1);
}

static bool isPlaceholder(ExprNode *n) { return n && n->descriptor->code == kCodeMissing; }

// Replaces t by its one child that is not a placeholder, so a + placeholder becomes a. If the
// children are all placeholders, a neighbour of x, or else x or the first child, takes the place
// of t. A node without children, or with two or more real ones, becomes a placeholder itself.
static void unwrap(ExprRecord *rec, ExprNode *t, ExprNode *x) {
    int32_t kids = 0, real = 0;
    ExprNode *only = nullptr;
    for (ExprNode *c = exprNodeFirstChild(t); c; c = exprNodeNextSibling(c)) {
        kids++;
        if (!isPlaceholder(c)) real++, only = c;
    }
    int32_t ti = indexOf(t);
    if (kids && real == 1) {
        calcPromoteChild(rec, indexOf(only));
        return;
    }
    if (kids && real == 0) {
        ExprNode *pick = x ? (exprNodeNextSibling(x) ? exprNodeNextSibling(x) : exprNodePrevSibling(x)) : nullptr;
        if (!pick) pick = x ? x : exprNodeFirstChild(t);
        calcPromoteChild(rec, indexOf(pick));
        return;
    }
    placeholderAt(rec, ti);
}

// Repeated clearing works outward. In a * b with b selected, the first clear leaves a placeholder
// in place of b, and the second finds that placeholder and reduces the product to a. With Option
// the selected node is unwrapped at once.
void calcClearSelection(ExprRecord *rec, uint16_t modifiers) {
    ExprNode *x = exprRecordSelectedNode(rec);
    if (!x) return;
    if (modifiers & kOption) return unwrap(rec, x, nullptr);
    if (!isPlaceholder(x)) {
        placeholderAt(rec, rec->selection);
        return;
    }
    ExprNode *p = exprNodeParent(x);
    if (!p) return;
    FrmDescriptor *d = p->descriptor;
    if (d->flags & frmTakesSubscript) {
        if (calcSaveUndo(rec)) return;
        int32_t xi = rec->selection;
        if (exprNodesSplice(&rec->nodes, xi, 1, nullptr, 0)) return;
        rec->selection = -1;
        if (ExprNode *owner = exprRecordNodeAt(rec, xi - 1)) exprSubscriptAdded(owner, -1);
        exprRecordMarkChanged(rec, 1);
        calcRedraw(rec);
        calcSelectNode(rec, xi - 1);
        return;
    }
    if (d->flags & frmGroupEditable) {
        int32_t pos = 0, n = exprNodeChildCount(p);
        for (ExprNode *c = exprNodeFirstChild(p); c && c != x; c = exprNodeNextSibling(c)) pos++;
        // Only the repeating arguments can be removed as a group. With 1 fixed, 1 trailing and 6
        // arguments in all, positions 1 to 4 qualify.
        if (pos >= d->fixedArgs && pos < n - d->trailingArgs) {
            calcDeleteArgGroup(rec);
            return;
        }
    }
    unwrap(rec, p, x);
}

int32_t calcDropSubtree(ExprRecord *rec, int32_t s, int32_t d, uint16_t modifiers) {
    bool copy = (modifiers & kOption) != 0, swap = (modifiers & kCommand) != 0;
    int32_t sSize = sizeAt(rec, s);
    // A move onto the source itself or into its own subtree changes nothing, as the target would
    // vanish with the source. A copy may go there.
    if (!copy && d >= s && d < s + sSize) return 0;
    if (calcSaveUndo(rec)) return 0;
    ExprNodes moved = exprNodesCopy(rec->nodes, s, sSize);
    if (!moved) return memFullErr;
    if (!copy) {
        int32_t dSize = sizeAt(rec, d);
        bool dHoldsS = s > d && s < d + dSize;
        // A swap is not possible when the target contains the source, since the target would be
        // copied into itself; a placeholder fills the gap instead.
        ExprNodes fill = swap && !dHoldsS ? exprNodesCopy(rec->nodes, d, dSize) : exprNewPlaceholder();
        if (!fill) {
            exprNodesDispose(moved);
            return memFullErr;
        }
        int32_t grow = exprNodesCount(fill) - sSize;
        if (OSErr e = exprNodesSplice(&rec->nodes, s, sSize, fill, depthAt(rec, s))) {
            exprNodesDispose(moved);
            return e;
        }
        // Filling the source shifts what follows it. Moving 3 nodes from index 2 and leaving 1
        // placeholder gives grow -2, so a target at 7 is now at 5. A target before the source
        // keeps its index.
        if (s < d) d += grow;
    }
    rec->selection = -1;
    // Size and depth are read again here, because the first splice may have changed the size of a
    // target that contains the source.
    if (OSErr e = exprNodesSplice(&rec->nodes, d, sizeAt(rec, d), moved, depthAt(rec, d))) return e;
    exprRecordMarkChanged(rec, 1);
    calcRedraw(rec);
    calcSelectNode(rec, d);
    return 0;
}

// ---- argument groups

int32_t calcArgGroup(ExprRecord *rec, int32_t *fixedOut) {
    // Climbs until the parent has repeating arguments, leaving s as the direct child that the
    // selection lies in. The groupArgs test also prevents a division by zero further down.
    ExprNode *s = exprRecordSelectedNode(rec), *p = s ? exprNodeParent(s) : nullptr;
    while (p && !(p->descriptor->flags & frmGroupEditable)) s = p, p = exprNodeParent(p);
    if (!p || !p->descriptor->groupArgs) return -1;
    FrmDescriptor *d = p->descriptor;
    int32_t k = 0, n = exprNodeChildCount(p);
    for (ExprNode *c = exprNodeFirstChild(p); c && c != s; c = exprNodeNextSibling(c)) k++;
    if (k >= n - d->trailingArgs || k < d->fixedArgs) return -1;
    // Finds the place within the group. With 1 fixed argument and groups of 2, child 4 gives (4 -
    // 1) % 2 = 1, so the group starts one sibling back, at child 3, and that position goes to
    // fixedOut.
    int32_t back = (k - d->fixedArgs) % d->groupArgs;
    ExprNode *first = s;
    while (back-- > 0 && first) first = exprNodePrevSibling(first);
    if (fixedOut) *fixedOut = k - ((k - d->fixedArgs) % d->groupArgs);
    return indexOf(first);
}

int32_t calcAddArgGroup(ExprRecord *rec) {
    int32_t first = calcArgGroup(rec, nullptr);
    if (first < 0) return 134;
    ExprNode *g = exprRecordNodeAt(rec, first);
    FrmDescriptor *d = exprNodeParent(g)->descriptor;
    // The new placeholders are built before the undo step, so running out of memory here leaves
    // both the formula and the old undo state untouched.
    ExprNodes row = nullptr;
    for (int i = 0; i < d->groupArgs; i++) {
        row = exprNodesJoinOpt(row, exprNewPlaceholder());
        if (!row) return memFullErr;
    }
    int16_t depth = g->depth;
    if (calcSaveUndo(rec)) {
        exprNodesDispose(row);
        return 0;
    }
    // Looked up again by index, since a pointer taken before the undo step may be stale.
    ExprNode *last = exprRecordNodeAt(rec, first);
    for (int i = 1; i < d->groupArgs; i++)
        if (!(last = exprNodeNextSibling(last))) {
            exprNodesDispose(row);
            return 1;
        }
    // The insertion point is just past the whole subtree of the group's last argument: index 9
    // with size 3 gives 12. The first new placeholder lands there and is selected.
    int32_t at = indexOf(last) + exprNodeSubtreeSize(last);
    if (OSErr e = exprNodesSplice(&rec->nodes, at, 0, row, depth)) return e;
    rec->selection = -1;
    exprRecordMarkChanged(rec, 0);
    calcRedraw(rec);
    calcSelectNode(rec, at);
    return 0;
}

int32_t calcDeleteArgGroup(ExprRecord *rec) {
    int32_t first = calcArgGroup(rec, nullptr);
    if (first < 0) return 136;
    ExprNode *g = exprRecordNodeAt(rec, first), *p = exprNodeParent(g);
    FrmDescriptor *d = p->descriptor;
    // The last remaining group must stay. With 1 fixed, 2 per group and 1 trailing, 4 arguments
    // are refused with 135 while 6 leave one group to spare.
    if (d->fixedArgs + d->groupArgs + d->trailingArgs >= exprNodeChildCount(p)) return 135;
    int32_t size = 0;
    ExprNode *c = g;
    for (int i = 0; i < d->groupArgs; i++) {
        if (!c) return 1;
        size += exprNodeSubtreeSize(c);
        // The guard keeps c on the group's last argument after the loop, so that the sibling after
        // it can be found.
        if (i + 1 < d->groupArgs) c = exprNodeNextSibling(c);
    }
    ExprNode *after = c ? exprNodeNextSibling(c) : nullptr;
    ExprNode *before = exprNodePrevSibling(g);
    // What follows the group slides down to its index, so that index is selected. When nothing
    // follows, the argument before it is chosen, whose index the splice does not shift.
    int32_t select = after ? first : indexOf(before);
    if (calcSaveUndo(rec)) return 0;
    if (OSErr e = exprNodesSplice(&rec->nodes, first, size, nullptr, 0)) return e;
    rec->selection = -1;
    exprRecordMarkChanged(rec, 0);
    calcRedraw(rec);
    calcSelectNode(rec, select);
    return 0;
}

int32_t calcRevert(ExprRecord *rec) {
    if (!rec->blob) {
        SysBeep(1);
        return -1;
    }
    if (alertShow(3, 142, nullptr) == 2) return -1;
    // The undo step comes before the stored formula is brought in, so a revert can itself be
    // undone.
    if (calcSaveUndo(rec)) return -1;
    ExprNodes stored = exprExpand(rec, rec->blob);
    if (!stored || stored == exprDeclined()) return memFullErr;
    int32_t r = replaceAt(rec, 0, stored, 0, 1);
    calcSelectShow(rec, 0);
    return r;
}

// ---- the Edit menu and the clipboard

OSErr calcCopySelection(ExprNodes nodes, int32_t index) {
    // The new blob is made before the old one is freed, so a failed copy leaves the clipboard as
    // it was.
    Handle blob = exprCompress(nodes, index);
    if (!blob) return memFullErr;
    if (gClip) DisposeHandle(gClip);
    gClip = blob;
    gClipNewer = true;
    setEditItem(6, 1);
    return noErr;
}

// exprDeclined() is a marker and not a usable formula, so it is turned into null and callers have
// one failure to test for.
static ExprNodes expandClip(ExprRecord *rec) {
    ExprNodes n = gClip ? exprExpand(rec, gClip) : nullptr;
    return n == exprDeclined() ? nullptr : n;
}

void calcEditCommand(ExprRecord *rec, int16_t item) {
    switch (item) {
        case 1: {
            if (!gUndo) return;
            // The blob is expanded and its selection noted before the undo step, because
            // calcKeepUndo frees gUndo and overwrites gUndoSelection. As the present formula is
            // then kept, a second Undo brings it back.
            ExprNodes back = exprExpand(rec, gUndo);
            if (!back || back == exprDeclined()) {
                SysBeep(1);
                return;
            }
            int32_t sel = gUndoSelection;
            if (calcSaveUndo(rec)) {
                exprNodesDispose(back);
                return;
            }
            replaceAt(rec, 0, back, sel, 1);
            return;
        }
        case 3:
        case 4:
        case 8:
            if (rec->selection < 0) return;
            // Item 3 copies and clears, 4 only copies and 8 only clears. A failed copy returns
            // before the clear, so a cut does not lose the subtree.
            if (item != 8 && calcCopySelection(rec->nodes, rec->selection)) {
                SysBeep(1);
                return;
            }
            if (item != 4) calcClearSelection(rec, 0);
            return;
        case 6: {
            if (rec->selection < 0 || !gClip) return;
            ExprNodes n = expandClip(rec);
            if (!n) {
                SysBeep(1);
                return;
            }
            calcReplaceSelection(rec, n);
            if (CalcWindow *cw = calcOf(rec)) calcListPerform(rec, cw->lists[calcListCategories]);
            return;
        }
        case 10: {
            jrnSetOutput('j');
            if (!jrnBeginOutputSep()) return;
            Str255 title;
            exprTitle(rec, title);
            jrnPutTitle(title);
            jrnNewLine();
            PicHandle pic = exprDrawPicture(rec, rec->nodes);
            if (pic) jrnAddPicture(pic);
            jrnEndLine();
            jrnEndOutput();
            return;
        }
        default: return;
    }
}

static void constEditCommand(ExprRecord *rec, int16_t item) {
    CalcWindow *cw = calcOf(rec);
    if (!cw->field || (cw->constMode != calcConstNumber && cw->constMode != calcConstText)) return;
    if (cw->constMode == calcConstText) {
        utilTEEditCommand(cw->field, item);
        return;
    }
    // A number is parsed again after the command, with the field's earlier state passed along, so
    // constValue follows the text. The saved text handle belongs to this function and is freed
    // here.
    NumTESaved saved = {};
    numTEFieldSave(cw->field, &saved);
    utilTEEditCommand(cw->field, item);
    numParseTEField(cw->field, &saved, &cw->constValue);
    if (saved.text) DisposeHandle(saved.text);
}

int32_t calcWinEdit(WinObject *o, int16_t item) {
    ExprRecord *rec = o && o->kindData ? ((CalcWindow *)o->kindData)->rec : nullptr;
    if (!rec) return 0;
    if (calcOf(rec)->focus == calcFocusField) constEditCommand(rec, item);
    else {
        calcSetFocus(rec, calcFocusFormula);
        calcEditCommand(rec, item);
    }
    // Tells the caller that the command belonged to a calculator, even when it had nothing to act
    // on.
    return 1;
}

void calcAdjustEditMenu(ExprRecord *rec) {
    bool sel = rec && rec->selection >= 0;
    setEditItem(1, gUndo != nullptr);
    for (int16_t i : {3, 4, 5, 8}) setEditItem(i, sel);
    setEditItem(6, sel && gClip);
    setEditItem(7, 0);
}

// A text scrap becomes a number literal when it reads as one, else a text
// literal of its first 255 characters.
static Handle importText(ExprRecord *rec) {
    Handle h = NewHandle(0);
    int32_t off = 0;
    // GetScrap gives a negative result when the scrap has no text, and a failed handle uses -1, so
    // both skip the conversion and return null.
    int32_t len = h ? GetScrap(h, kitFourCC("TEXT"), &off) : -1;
    Handle blob = nullptr;
    if (len >= 0) {
        int32_t n = len > 255 ? 255 : len;
        HLock(h);
        double x = numFromText((const unsigned char *)*h, n);
        ExprNodes node = numIsMissing(x) ? exprMakeStringBytes(*h, n) : exprMakeNumber(x);
        HUnlock(h);
        if (node) {
            blob = exprCompress(node, 0);
            exprNodesDispose(node);
        }
    }
    if (h) DisposeHandle(h);
    (void)rec;
    return blob;
}

OSErr calcScrapImport(ExprRecord *rec) {
    Handle h = NewHandle(0);
    int32_t off = 0;
    Handle blob = nullptr;
    // The scrap's own formula format is preferred to its text. The handle itself becomes the
    // clipboard blob, and clearing h keeps it from being disposed below. When neither format
    // yields a blob, the previous clipboard stays.
    if (h && GetScrap(h, kitFourCC("Expr"), &off) > 0) blob = h, h = nullptr;
    else blob = importText(rec);
    if (h) DisposeHandle(h);
    if (blob) {
        if (gClip) DisposeHandle(gClip);
        gClip = blob;
    }
    gClipNewer = false;
    return noErr;
}

OSErr calcScrapExport(ExprRecord *rec) {
    if (!gClipNewer || !gClip) return noErr;
    // The scrap must be emptied before PutScrap, or the new items would be added beside the old
    // ones.
    OSErr e = (OSErr)ZeroScrap();
    if (e) return e;
    ExprNodes n = expandClip(rec);
    PicHandle pic = nullptr;
    if (n) {
        // The expanded copy gets the record as owner just for the drawing and is detached again
        // before it is disposed. If no picture results, the formula format is still written.
        exprHeaderOf(n)->h.owner = rec;
        pic = exprDrawPicture(rec, n);
        exprHeaderOf(n)->h.owner = nullptr;
        exprNodesDispose(n);
    }
    if (pic) {
        HLock((Handle)pic);
        e = (OSErr)PutScrap(GetHandleSize((Handle)pic), kitFourCC("PICT"), *(Handle)pic);
        KillPicture(pic);
    }
    if (!e) {
        HLock(gClip);
        e = (OSErr)PutScrap(GetHandleSize(gClip), kitFourCC("Expr"), *gClip);
    }
    // The scrap holds the clipboard from here on, so the local copy goes even after an error;
    // calcScrapImport reads it back.
    DisposeHandle(gClip);
    gClip = nullptr;
    gClipNewer = false;
    return e;
}

// ---- the constant field

static void setFieldText(CalcWindow *cw, const void *text, int32_t len, int16_t just) {
    if (!cw->field) return;
    TESetAlignment(just, cw->field);
    TESetText(text, len, cw->field);
    // Selecting the whole text lets the first key typed replace it.
    TESetSelect(0, 32767, cw->field);
}

// Items 3 to 6 of the row-state menu and the bits they stand for.
static const uint16_t kRowStateBits[4] = {0x2, 0x8, 0x4, 0x1};

static void checkRowStateMenu(MenuHandle m, uint16_t state) {
    for (int16_t i = 0; i < 4; i++) CheckItem(m, (int16_t)(i + 3), (state & kRowStateBits[i]) != 0);
}

static void showMode(ExprRecord *rec, int32_t mode) {
    CalcWindow *cw = calcOf(rec);
    cw->constMode = mode;
    if (mode == calcConstNumber && cw->field) numParseTEField(cw->field, nullptr, &cw->constValue);
    if (mode == calcConstRowState)
        if (MenuHandle m = calcRowStateMenu()) checkRowStateMenu(m, cw->rowState);
    GrafPtr old;
    GetPort(&old);
    SetPort(cw->object->header.window);
    // Covers the label strip and the field together, widened by 5 to take in the frame that
    // calcDrawPanels draws around the field.
    Rect r = cw->labelStrip;
    if (cw->field) UnionRect(&r, &(*cw->field)->viewRect, &r);
    InsetRect(&r, -5, -5);
    InvalRect(&r);
    SetPort(old);
}

// A submenu chosen in the pop-up: the kit's pop-ups have no hierarchy, so
// releasing on Color or Marker opens that submenu beside its item. The
// palettes' menus may be in the menu list already: then they are used there.
static int32_t popSubmenu(int16_t id, Point at) {
    MenuHandle listed = GetMHandle(id), sub = listed ? listed : GetMenu(id);
    if (!sub) return 0;
    if (!listed) InsertMenu(sub, -1);
    int32_t r = PopUpMenuSelect(sub, at.v, at.h, 1);
    // Only a menu inserted here is removed and disposed; one already listed belongs to the
    // palettes and must stay.
    if (!listed) {
        DeleteMenu(id);
        DisposeMenu(sub);
    }
    return r;
}

// One row-state menu for the run: its check marks follow the constant.
static MenuHandle gRowStateMenu;
MenuHandle calcRowStateMenu(void) {
    if (!gRowStateMenu) gRowStateMenu = GetMenu(calcRowStateMenuId);
    return gRowStateMenu;
}

void calcRowStatePopup(ExprRecord *rec) {
    CalcWindow *cw = calcOf(rec);
    MenuHandle m = calcRowStateMenu();
    if (!cw || !cw->field || !m) return;
    Rect r = (*cw->field)->viewRect;
    InsetRect(&r, -4, -4);
    Point at = {(int16_t)(r.bottom + 1), r.left};
    LocalToGlobal(&at);
    checkRowStateMenu(m, cw->rowState);
    bool listed = GetMHandle(calcRowStateMenuId) != nullptr;
    if (!listed) InsertMenu(m, -1);
    // The Markers and Colors palettes count as usable while the menu is up.
    const uint16_t palBits[] = {palMarkersForced, palColorsForced, palMarkersOff, palColorsOff};
    bool had[4];
    for (int k = 0; k < 4; k++) had[k] = palTestFlag(palBits[k]);
    palSetEnabled(0, 1);
    palSetEnabled(1, 1);
    int32_t pick = PopUpMenuSelect(m, at.v, at.h, 1);
    int16_t item = (int16_t)(pick & 0xFFFF);
    // The first two items open submenus, whose choice replaces pick. Item 2 opens 16 pixels lower
    // than item 1, one menu row further down.
    if (pick && item <= 2) {
        Point beside = {(int16_t)(at.v + (item - 1) * 16), (int16_t)(at.h + (*m)->menuWidth)};
        pick = popSubmenu(item == 1 ? 49 : 50, beside);
        item = (int16_t)(pick & 0xFFFF);
    }
    // Each flag returns to the value read before the menu came up, whether set or clear, so the
    // forced state ends with the pop-up.
    for (int k = 0; k < 4; k++) (had[k] ? palSetFlag : palClearFlag)(palBits[k]);
    palRefreshEnabled();
    // Leaves the menu list but is not disposed, because calcRowStateMenu hands out the same handle
    // next time.
    if (!listed) DeleteMenu(calcRowStateMenuId);
    int16_t menu = (int16_t)(pick >> 16);
    uint16_t &st = cw->rowState;
    // The colour goes into bits 8 to 14 and the marker into bits 4 to 7, leaving the other bits
    // alone; marker item 3 stores 2 << 4 = 0x20. Items 3 to 6 of the main menu toggle a single
    // bit. A cancelled menu gives 0, which matches no case.
    if (menu == 49 && item >= 1)
        st = (uint16_t)((st & ~0x7F00u) | (((uint32_t)clrPaletteEntry(item - 1) << 8) & 0x7F00u));
    else if (menu == 50 && item >= 1) st = (uint16_t)((st & ~0x00F0u) | (((uint32_t)(item - 1) << 4) & 0x00F0u));
    else if (menu == calcRowStateMenuId && item >= 3 && item <= 6) st ^= kRowStateBits[item - 3];
    checkRowStateMenu(m, st);
    Rect f = (*cw->field)->viewRect;
    InsetRect(&f, -5, -5);
    InvalRect(&f);
}

void calcConstLoad(ExprRecord *rec, int32_t index) {
    CalcWindow *cw = calcOf(rec);
    if (!cw || !cw->field) return;
    ExprNode *n = exprRecordNodeAt(rec, index);
    if (!n) return showMode(rec, -1);
    if (n->resultType == exprTypeNumeric && n->descriptor->code == kCodeNumber) {
        Str255 s;
        // The precision follows the field's width: 100 pixels with zeros 7 wide hold 14 digits, of
        // which 2 are set aside, so 12 are asked for. The width is measured in the font of the
        // current port.
        int16_t zero = CharWidth('0');
        int16_t digits =
            (int16_t)(((*cw->field)->viewRect.right - (*cw->field)->viewRect.left) / (zero > 0 ? zero : 1));
        if (digits > 19) digits = 19;
        numFormatDouble(s, n->value.d, digits - 2 > 1 ? digits - 2 : 1, 99);
        // Leading blanks are dropped so that the field holds just the number. Byte 0 of the string
        // is its length, so the text starts at s + 1 + lead.
        int lead = 0;
        while (lead < s[0] && s[lead + 1] == ' ') lead++;
        setFieldText(cw, s + 1 + lead, s[0] - lead, teJustRight);
    } else if (n->resultType == exprTypeCharacter && n->descriptor->code == kCodeText) {
        Handle t = n->value.text;
        if (t) {
            // Setting the text may move memory, so the node's text must be locked while a plain
            // pointer to it is in use.
            HLock(t);
            setFieldText(cw, *t, GetHandleSize(t), teJustLeft);
            HUnlock(t);
        } else setFieldText(cw, "", 0, teJustLeft);
    } else if (n->descriptor->code == kCodeRowState) cw->rowState = n->value.state;
    // The node's result type is used directly as the mode, so the two sets of values must agree.
    // This also applies to nodes that are not constants, and the label then shows their type.
    showMode(rec, (int32_t)n->resultType);
}

void calcConstSetMode(ExprRecord *rec, int32_t mode) {
    CalcWindow *cw = calcOf(rec);
    if (!cw) return;
    // The modes form a ring from 1 to 3: 0 wraps to 3 and 4 wraps to 1. Each change starts from an
    // empty constant.
    if (mode < 1) mode = 3;
    if (mode > 3) mode = 1;
    if (mode == calcConstRowState) cw->rowState = 0;
    else setFieldText(cw, "", 0, mode == calcConstNumber ? teJustRight : teJustLeft);
    showMode(rec, mode);
}

Boolean calcConstKey(ExprRecord *rec, int16_t ch) {
    CalcWindow *cw = calcOf(rec);
    if (!cw || !cw->field) return 0;
    bool focused = cw->focus == calcFocusField;
    int32_t implied = 0;
    if (ch == 0xA8) implied = calcConstRowState;
    else if (ch == '"' || ch == '\'') implied = calcConstText;
    else if (ch == '.' || (ch >= '0' && ch <= '9') || (ch == '-' && focused)) implied = calcConstNumber;
    if (!implied) {
        if (!focused) return 0;
        if (cw->constMode <= 0) calcConstSetMode(rec, calcConstText);
    } else if (!(focused && (cw->constMode == calcConstText || cw->constMode == implied))) {
        calcConstSetMode(rec, implied);
        calcSetFocus(rec, calcFocusField);
        // A quote or the row-state character only switches the mode and is not entered, while a
        // digit or point goes on to become the first character of the number.
        if (implied != calcConstNumber) return 1;
    }
    if (cw->constMode == calcConstRowState) return 1;
    if (cw->constMode != calcConstNumber) {
        TEKey(ch, cw->field);
        return 1;
    }
    NumTESaved saved = {};
    numTEFieldSave(cw->field, &saved);
    TEKey(ch, cw->field);
    decimal d;
    OSErr e = numParseTEField(cw->field, &saved, &d);
    if (saved.text) DisposeHandle(saved.text);
    // A key that leaves no readable number ends the constant: calcEnter is called and 0 tells the
    // caller that the key is still to be handled.
    if (e) {
        calcEnter(rec);
        return 0;
    }
    cw->constValue = d;
    return 1;
}

// ---- display size

static int32_t stepFont(ExprRecord *rec, bool larger) {
    CalcWindow *cw = calcOf(rec);
    if (!cw) return 0;
    GrafPtr old;
    GetPort(&old);
    SetPort(cw->object->header.window);
    calcBeginFormulaDrawing(rec);
    if (larger) exprFontLarger(rec);
    else exprFontSmaller(rec);
    GrafPtr p;
    GetPort(&p);
    // The step changes the text size of the port, so the new size is read back before
    // calcEndFormulaDrawing sets the panel's size again. Kept in cw->fonts, it applies the next
    // time formula drawing begins.
    cw->fonts.displaySize = p->txSize;
    calcEndFormulaDrawing(rec);
    SetPort(old);
    return 0;
}
int32_t calcReduceFont(ExprRecord *rec) { return stepFont(rec, false); }
int32_t calcEnlargeFont(ExprRecord *rec) { return stepFont(rec, true); }
