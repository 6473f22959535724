// The scatterplot matrix: every pair of Y columns plotted against each
// other with a 95% density ellipse, the names on the diagonal, and the
// diagonal cells dragged to reorder the variables (the display only).
#include <cstring>

#include "analyses/univariate/multivariate/multivar.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "kit/event.h"
#include "kit/quickdraw.h"
#include "numeric/colvec.h"
#include "numeric/matrix.h"
#include "numeric/moments.h"
#include "table/smdata.h"

// Builds a grid of scatterplots with density ellipses and lets the user reorder it by dragging
// diagonal cells. corrScatterMatrix scales the columns to axis fractions, computes ellipse points,
// wraps them in nodes and hands these to buildMatrix, which lays out the grid. The CorrSplom
// record in d->splom keeps the arrays and the state shared by the plots, and corrPairwise has the
// ellipse points rewritten in place later. A drag goes from corrScatterDragDiag to
// corrScatterMove, which moves display nodes and leaves the variable order in d->terms alone.
void corrScatterFree(CorrDoc *d) {
    CorrSplom *s = d->splom;
    if (!s) return;
    for (int32_t i = 0; s->vFracts && i < d->nvars; i++) MEMFree(&s->vFracts[i]);
    MEMFreeList(&s->vFracts, &s->ellipses, &s->ellipsePts, &s->diag, nullptr);
    MEMFree(&d->splom);
}

static VecAxisScale scaleOf(const StatVar *sv) {
    return VecAxisScale{sv->axisSaved.scaleType, sv->axisSaved.orig, sv->axisSaved.width};
}

int32_t corrScatterEllipses(CorrDoc *d, CorrSplom *s) {
    int32_t k = d->nvars;
    for (int32_t i = 0, p = 0; i < k; i++)
        for (int32_t j = 0; j < i; j++, p++) {
            double r, mi, si, mj, sj;
            // Pairwise figures take precedence once they exist, so a later call replaces ellipses
            // made from the common matrix.
            if (d->pair) corrPairStats(d, p, &r, &mi, &mj, &si, &sj);
            else r = d->corr[symIndex(i, j)], mi = d->mean[i], si = d->std[i], mj = d->mean[j], sj = d->std[j];
            // Each pair owns 82 values, 41 for variable i and then 41 for variable j. Pair (2,1)
            // has p = 2 and starts at 164.
            int16_t *b = s->ellipsePts + p * 82;
            VecAxisScale ai = scaleOf(&d->terms[i]), aj = scaleOf(&d->terms[j]);
            if (numIsMissing(r) || numIsMissing(si) || numIsMissing(sj) || numIsMissing(mi) || numIsMissing(mj))
                for (int32_t q = 0; q < 82; q++) b[q] = XyFract(xyFractNone);
            else probDensityEllipsePoints(0.95, mi, si, mj, sj, r, b, b + 41, &ai, &aj);
            if (hostEscPressed()) return 3;
        }
    return 0;
}

static int32_t makeFractions(CorrDoc *d, CorrSplom *s) {
    int32_t k = d->nvars;
    for (int32_t i = 0; i < k; i++) {
        double *x = nullptr;
        corrRowValues(d, d->terms[i].column, &x);
        if (!x) return 1;
        const StatAxisSaved &a = d->terms[i].axisSaved;
        s->vFracts[i] = xyFractNew(x, d->nrows, a.scaleType, a.orig, a.width);
        // Only the scaled fractions are kept; the raw column is released before the next one is
        // fetched. If a later column fails, corrScatterFree releases the fractions already made.
        MEMFree(&x);
        if (!s->vFracts[i]) return 1;
        if (hostEscPressed()) return 3;
    }
    return 0;
}

static int32_t makeEllipses(CorrDoc *d, CorrSplom *s) {
    int32_t k = d->nvars;
    for (int32_t i = 0, p = 0; i < k; i++)
        for (int32_t j = 0; j < i; j++, p++) {
            int16_t *b = s->ellipsePts + p * 82;
            // One set of points serves both mirrored cells. The first index is the grid column,
            // whose variable runs horizontally, so the cell at column j takes the j half as its
            // horizontal values and the next line swaps the halves. The diagonal entries stay
            // null.
            s->ellipses[j * k + i] = dspNewIfNode(&s->states[1], dspNewLineFLeaf(41, b + 41, b, &s->lineStyle));
            s->ellipses[i * k + j] = dspNewIfNode(&s->states[1], dspNewLineFLeaf(41, b, b + 41, &s->lineStyle));
            if (hostEscPressed()) return 3;
        }
    return 0;
}

static DspNode *cellFrame(CorrDoc *d, CorrSplom *s, int32_t i, int32_t r, int16_t size) {
    DspNode *frame;
    if (r == i) {
        DspNode *name = dspNewBorderRect(3, 3, 3, 3, 15, dspNewStrLeaf(d->names[i]));
        DspNode *drag = dspNewThing(intptr_t(d), intptr_t(i), nullptr, corrScatterDragDiag);
        frame = dspNewGFrame(Point{size, size}, 5420, name, drag);
        // Remembered for hit testing by diagUnder during a drag.
        s->diag[i] = frame;
    } else {
        DspNode *marks = dspNewMarkFLeaf(d->nrows, s->vFracts[i], s->vFracts[r]);
        if (marks) {
            dspMarkFSetColumns(marks, &d->terms[i].axisSaved, &d->terms[r].axisSaved);
            dspMarkFAttachTable(marks, &d->doc);
        }
        frame = dspNewGFrame(Point{size, size}, 5420, marks, s->ellipses[i * d->nvars + r]);
    }
    return dspFrameSetBackground(1, frame);
}

static DspNode *buildMatrix(CorrDoc *d, CorrSplom *s) {
    int32_t k = d->nvars;
    int32_t size = 400 / k;
    // The 400 pixels are shared out within limits: 4 variables get 100 each, 2 get 198 instead of
    // 200, and 10 get 64 instead of 40.
    size = size < 64 ? 64 : size > 198 ? 198 : size;
    int16_t sz = int16_t(size);
    DspNode *firstV = nullptr, *firstH = nullptr;
    DspNode *vpage = dspNewVPage(nullptr, nullptr);
    for (int32_t r = 0; r < k; r++) {
        DspNode *a = dspNewAxisLeaf(&d->terms[r].axis, Point{sz, 40}, 'v', 'r');
        dspAxisLeafKeepLabelsInside(a);  // the next row's axis starts 4 pixels on
        if (!firstV) firstV = a;
        else if (a) dspFrameLinkWidth(firstV, a), dspFrameLinkHeight(firstV, a);
        dspAppendChild(vpage, dspNewBorderRect(2, 2, 0, 2, 0, a));
    }
    // Child 0 of this page is the strip of vertical axes, and plot column i is child i + 1.
    // corrScatterMove depends on that offset.
    DspNode *hpage = dspNewHPage(vpage, nullptr);
    for (int32_t i = 0; i < k; i++) {
        DspNode *h = dspNewAxisLeaf(&d->terms[i].axis, Point{sz, 30}, 'h', 't');
        dspAxisLeafKeepLabelsInside(h);
        if (!firstH) firstH = h;
        else if (h) dspFrameLinkWidth(firstH, h), dspFrameLinkHeight(firstH, h);
        DspNode *col = dspNewVPage(dspNewBorderRect(2, 0, 2, 2, 0, h), nullptr);
        // Cells are prepended from the last row to the first, so row 0 ends on top and the
        // horizontal axis stays the last child.
        for (int32_t r = k - 1; r >= 0; r--) {
            DspNode *f = cellFrame(d, s, i, r, sz);
            // Widths follow the first horizontal axis and heights the first vertical one, which
            // keeps the cells and both sets of axes in step.
            if (f && firstH) dspFrameLinkWidth(firstH, f);
            if (f && firstV) dspFrameLinkHeight(firstV, f);
            dspPrependChild(col, dspNewBorderRect(2, 2, 2, 2, 63, f));
        }
        dspAppendChild(hpage, col);
    }
    return hpage;
}

int32_t corrScatterMatrix(CorrDoc *d) {
    sbSetText(PSTR("plot scaling"));
    int32_t k = d->nvars;
    CorrSplom *s = (CorrSplom *)MEMNewClear((int32_t)sizeof(CorrSplom), PSTR("splom"));
    if (!s) return 1;
    s->diag = (DspNode **)MEMNewClear(k * (int32_t)sizeof(DspNode *), PSTR("tdiag"));
    s->vFracts = (XyFract **)MEMNewClear(k * (int32_t)sizeof(XyFract *), PSTR("vFracts"));
    s->ellipses = (DspNode **)MEMNewClear(k * k * (int32_t)sizeof(DspNode *), PSTR("ellipses"));
    // This is 82 values for each of the k(k-1)/2 pairs; 4 variables need 492. A single variable
    // has no pairs, so the pointer stays null and the checks below allow for it.
    if (k > 1) s->ellipsePts = (int16_t *)MEMNewCount(k * (k - 1) * 41, (int32_t)sizeof(int16_t), PSTR("ElipsF"));
    s->lineStyle = 0x8003;
    s->states[0] = 2, s->states[1] = 1, s->states[2] = 10;
    int32_t rc = s->diag && s->vFracts && s->ellipses && (k == 1 || s->ellipsePts) ? 0 : 1;
    if (rc == 0) rc = makeFractions(d, s);
    // The record hangs on the report while it is built so one release path frees it.
    d->splom = s;
    if (rc == 0 && k > 1) rc = corrScatterEllipses(d, s);
    if (rc == 0) rc = makeEllipses(d, s);
    if (rc != 0) {
        // The ellipse nodes are not yet part of any cell, and corrScatterFree releases only the
        // array that lists them, so they are disposed here first.
        for (int32_t q = 0; q < k * k && s->ellipses; q++) dspDispose(s->ellipses[q]);
        corrScatterFree(d);
        return rc;
    }
    s->hpage = buildMatrix(d, s);
    DspNode *popup = dspNewPopupLeaf(corrScatterMenuId, s->states, uintptr_t(d), 0, corrScatterMenuItem,
                                     dspPopupMarkProc);
    DspNode *content = dspNewVList(dspNewPicSet(s->hpage), popup);
    dspAppendChild(d->root, dspNewIfNode(&d->prefs[7], dspNewReveal(1, 5420, dspNewStrLeaf(corrLabel(3)), content)));
    docRelayout(&d->doc, nullptr);
    return 0;
}

int32_t corrScatterMenuItem(uintptr_t doc, uintptr_t, int16_t item, int16_t menuId, int16_t, int32_t) {
    CorrDoc *d = reinterpret_cast<CorrDoc *>(doc);
    if (!d->splom) return 0;
    // Replaces the low byte of the line style with the chosen palette entry and keeps the other
    // bits: 0x8003 with entry 0x23 becomes 0x8023. Items count from 1 and entries from 0. The
    // other branch flips the flag that shows or hides all ellipses.
    if (menuId == 49) d->splom->lineStyle = (d->splom->lineStyle & ~0xFFu) | uint32_t(clrPaletteEntry(item - 1) & 0xFF);
    else if (item == 1) d->splom->states[1] ^= 1;
    docInval(&d->doc);
    return 0;
}

// ---- reordering ----------------------------------------------------------------------

static void moveChild(DspNode *page, int32_t s, int32_t t) {
    DspNode *c = dspNthChild(page, s);
    if (!c) return;
    dspUnlinkChild(page, c);
    // Positions are counted after the node is unlinked. Moving 0 to 2 in A B C D leaves B C D, and
    // inserting after child 1 gives B C A D. Target 0 has no predecessor, so null is passed.
    dspInsertAfter(page, t > 0 ? dspNthChild(page, t - 1) : nullptr, c);
}

void corrScatterMove(CorrDoc *d, int32_t s, int32_t t) {
    CorrSplom *sp = d->splom;
    int32_t k = d->nvars;
    if (!sp || s == t || s < 0 || t < 0 || s >= k || t >= k) return;
    DspNode *col = dspNthChild(sp->hpage, s + 1);
    dspUnlinkChild(sp->hpage, col);
    // Child 0 holds the axes, so inserting after child t puts the column at t + 1, its place as
    // plot column t.
    dspInsertAfter(sp->hpage, dspNthChild(sp->hpage, t), col);
    // The same move is applied to the vertical axes and to the rows of every column, which keeps
    // names on the diagonal. The horizontal axis is child k of its column and is not reached,
    // since s and t are below k.
    for (int32_t c = 0; c <= k; c++) moveChild(dspNthChild(sp->hpage, c), s, t);
    // diag is indexed by displayed position, so it is read again from the new layout; otherwise
    // the next drag would find the wrong cells.
    for (int32_t i = 0; i < k; i++) {
        // Each cell sits in a border: the frame is the border's child.
        DspNode *cell = dspNthChild(dspNthChild(sp->hpage, i + 1), i);
        sp->diag[i] = cell ? dspNthChild(cell, 0) : nullptr;
    }
    docRelayout(&d->doc, nullptr);
    docInval(&d->doc);
}

static int32_t diagUnder(CorrSplom *s, int32_t k, Point p) {
    for (int32_t i = 0; i < k; i++) {
        if (!s->diag[i]) continue;
        Rect r = dspNodeRect(s->diag[i]);
        if (drawPtInsideRect(p, &r)) return i;
    }
    return -1;
}

int32_t corrScatterDragDiag(Point p, const Rect *frame, intptr_t doc, intptr_t) {
    CorrDoc *d = reinterpret_cast<CorrDoc *>(doc);
    if (!d || !d->splom || dspGetTool() == 5) return 0;
    CorrSplom *s = d->splom;
    // The start is looked up by position because the variable index stored with the cell no longer
    // gives its place after a reorder.
    int32_t k = d->nvars, start = diagUnder(s, k, p), target = -1;
    Rect outline = *frame, lit = {0, 0, 0, 0};
    docXorFrame(&outline);
    Point last = p;
    while (StillDown()) {
        Point m;
        GetMouse(&m);
        if (m.h == last.h && m.v == last.v) continue;
        // Drawing the frame a second time erases it, so this must happen before the rectangle is
        // moved.
        docXorFrame(&outline);
        OffsetRect(&outline, int16_t(m.h - last.h), int16_t(m.v - last.v));
        docXorFrame(&outline);
        last = m;
        int32_t under = diagUnder(s, k, m);
        if (under >= 0 && under != start && under != target) {
            if (target >= 0) InvertRect(&lit);
            lit = dspNodeRect(s->diag[under]);
            InvertRect(&lit);
            target = under;
        } else if (under < 0 && target >= 0) {
            // Leaving the diagonal cells removes the highlight and the target, so releasing the
            // button there moves nothing.
            InvertRect(&lit);
            target = -1;
        }
    }
    // The outline and highlight are undone while the old layout is still on screen, before
    // corrScatterMove changes it.
    docXorFrame(&outline);
    if (target >= 0) InvertRect(&lit);
    if (start >= 0 && target >= 0) corrScatterMove(d, start, target);
    return 0;
}
