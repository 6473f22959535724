// The dendrogram and the label column of the hierarchical Cluster report:
// the clusters at the cut (leaders, numbers, painting), drawing from the
// join history with the rows' colours and hidden states, subtree and label
// clicks, the brush over the labels, the cut drag, and the row-state
// listener that keeps both leaves current.
#include <cstring>

#include "analyses/univariate/cluster/clust.h"
#include "display/services.h"
#include "foundation/alerts.h"
#include "foundation/numtext.h"
#include "kit/event.h"
#include "kit/quickdraw.h"
#include "kit/text.h"
#include "kit/window.h"
#include "shell/appmain.h"
#include "shell/appstate.h"
#include "shell/scwind.h"
#include "table/rowstate.h"
#include "table/smdlisten.h"

// Draws a clustering's join history as a tree, with a column of labels, and turns clicks and cut
// drags into row states. Several index spaces meet here: ptr and rtp link display positions and
// points, rTD and dTR link points and launch rows, and clusTableRow gives the table row or a
// negative number. Both leaves carry the Clust pointer as two 32-bit halves that their callbacks
// put together again. The score array is scratch, holding leaders or cluster numbers, so each user
// refills it first.
enum : int32_t { kMaxLeafHeight = 30000 };  // QuickDraw coordinates are 16-bit

Clust *clusFromHalves(int32_t v1, int32_t v2) {
    uintptr_t u = (uintptr_t)(uint32_t)v1;
    // Two shifts by 16 stand in for one by 32, which would be undefined where uintptr_t has 32
    // bits; the line is compiled there even though the test is false.
    if (sizeof(uintptr_t) > 4) u |= (uintptr_t)(uint64_t)(uint32_t)v2 << 16 << 16;
    return reinterpret_cast<Clust *>(u);
}

void clusToHalves(const Clust *c, int32_t *v1, int32_t *v2) {
    uint64_t u = (uint64_t)(uintptr_t)c;
    *v1 = (int32_t)(uint32_t)(u & 0xFFFFFFFFu);
    *v2 = (int32_t)(uint32_t)(u >> 32);
}

int16_t clusPosV(const Rect *r, int32_t m, int32_t p) {
    // Ten pixels at the bottom stay out of the scale, and H / 2 moves to the middle of the band: H
    // 100, m 4 and p 1 give 150 / 4 = 37, inside 25 to 50. The 64-bit product keeps height times
    // position from overflowing.
    int64_t H = r->bottom - r->top - 10;
    return (int16_t)(r->top + (H * p + H / 2) / m);
}

int16_t clusJoinH(const Rect *r, int32_t m, int32_t s) {
    // Joins are spaced evenly by their order, not by distance: with width 256 and m 4, the first
    // stands at 64 and the third at 192.
    int64_t W = r->right - r->left;
    return (int16_t)(r->left + W * s / m);
}

static int16_t portTextMode(void) {
    GrafPtr port;
    GetPort(&port);
    return port ? port->txMode : (int16_t)srcOr;
}

static const uint16_t *states(Clust *c) { return smdGetRowStates(c->table); }
// A point whose row was deleted reads excluded and hidden.
static uint16_t stateOf(Clust *c, int32_t point) { return states(c) ? smdRowMapState(c->rowMap, c->rTD[point]) : 0; }

// ---- clusters at the cut -------------------------------------------------------

void clusHierRootsAtCut(Clust *c, int32_t cut) {
    int32_t m = c->m;
    if (cut > c->joins) cut = c->joins;
    for (int32_t i = 0; i < m; i++) c->score[i] = i;
    // Each join hangs its L leader under K, so K goes on leading the merged cluster and points not
    // yet absorbed remain roots.
    for (int32_t s = 0; s < cut; s++) c->score[c->stepL[s]] = c->stepK[s];
    for (int32_t i = 0; i < m; i++) {
        int32_t root = i;
        while (c->score[root] != root) root = c->score[root];
        // Rewrites the whole chain, so that each point ends up naming its leader directly. With 3
        // under 2 and 2 under 0, the walk from 3 sets both to 0.
        for (int32_t q = i; c->score[q] != q;) {
            int32_t next = c->score[q];
            c->score[q] = root;
            q = next;
        }
    }
}

// The join after the cut that absorbs the cluster led by point, or m - 1
// (never written, leader and joiner 0) for the root cluster.
static int32_t absorbingJoin(const Clust *c, int32_t point, int32_t from) {
    for (int32_t s = from; s < c->m - 1; s++)
        if (c->stepK[s] == point || c->stepL[s] == point) return s;
    return c->m - 1;
}

// A number comes from the last join naming the leader, so a leader keeps it while the cut moves.
// For m 4, joins (0,1), (2,3), (0,2) and cut 2, leader 0 matches the unused entry 3 and gets 1,
// and leader 2 matches join 2 and gets 2. The search runs again just when the leader changes along
// ptr.
void clusHierNumberClusters(Clust *c) {
    int32_t m = c->m;
    clusHierRootsAtCut(c, c->cut);
    int32_t prevLeader = -1, number = 0;
    for (int32_t pos = 0; pos < m; pos++) {
        int32_t point = c->ptr[pos];
        int32_t leader = c->score[point];
        if (leader != prevLeader) {
            // The last join (from the top down to the cut) naming the leader.
            int32_t s = m - 1;
            while (s >= c->cut && !(c->stepK[s] == leader || c->stepL[s] == leader)) s--;
            number = m - s;
            prevLeader = leader;
        }
        c->score[point] = -number;  // kept apart from leaders until the walk ends
    }
    for (int32_t i = 0; i < m; i++) c->score[i] = -c->score[i];
}

void clusHierPaintRows(Clust *c, int32_t colour, int32_t marker, RowStateCollect *batch) {
    if (!colour && !marker) return;
    if (!batch) return;
    clusHierNumberClusters(c);
    rowStateCollectReset(batch);
    for (int32_t i = 0; i < c->m; i++) {
        int32_t q = c->score[i], row = clusTableRow(c, c->rTD[i]);
        if (row < 0) continue;
        uint16_t old = stateOf(c, i), w = old;
        // Numbers wrap: colours run from 3 to 14, so cluster 13 shares colour 3 with cluster 1,
        // and markers repeat after 8.
        if (colour) w = (uint16_t)((w & ~rsColor) | ((((q - 1) % 12) + 3) << 8));
        if (marker) w = (uint16_t)((w & ~rsMarker) | (((q - 1) % 8) << 4));
        if (w != old && !rowStateCollectAdd(batch, row, w)) {
            rowStateCollectReset(batch);
            return;
        }
    }
    rowStateCollectFlush(batch);
}

// ---- dendrogram ----------------------------------------------------------------

static int32_t colourOf(uint16_t w) { return (w & rsColor) >> 8; }

static void clusDrawCutMark(int16_t x, int16_t y) {
    // The four strokes share no pixel, each starting one step past the end of the last. In XOR
    // mode a pixel drawn twice would vanish.
    MoveT(x, (int16_t)(y - 2)), LineT((int16_t)(x + 2), (int16_t)(y - 4));
    MoveT((int16_t)(x + 3), (int16_t)(y - 5)), LineT((int16_t)(x + 5), (int16_t)(y - 3));
    MoveT((int16_t)(x + 6), (int16_t)(y - 2)), LineT((int16_t)(x + 4), y);
    MoveT((int16_t)(x + 3), (int16_t)(y + 1)), LineT((int16_t)(x + 1), (int16_t)(y - 1));
}

void clusDendroDraw(const Rect *r, int32_t v1, int32_t v2) {
    Clust *c = clusFromHalves(v1, v2);
    if (!c || c->m < 2) return;
    int32_t m = c->m;
    for (int32_t p = 0; p < m; p++) {
        c->cShow[p].v = clusPosV(r, m, p);
        c->cShow[p].h = r->left;
        c->cShow[p].state = stateOf(c, c->ptr[p]);
    }
    for (int32_t s = 0; s < c->joins; s++) {
        int32_t pK = c->rtp[c->stepK[s]], pL = c->rtp[c->stepL[s]];
        if (pK < 0 || pK >= m || pL < 0 || pL >= m) {
            alertBug(PSTR("DendoShow rowToPos"));
            continue;
        }
        ClusShow &K = c->cShow[pK], &L = c->cShow[pL];
        int16_t x = clusJoinH(r, m, s + 1);
        clrSetFore(colourOf(K.state));
        if (!(K.state & rsHidden)) MoveT(K.h, K.v), LineT(x, K.v);
        clrSetFore(colourOf(L.state));
        if (!(L.state & rsHidden)) MoveT(L.h, L.v), LineT(x, L.v);
        // A branch keeps its colour as far as both sides agree; past a mixed join it goes on in
        // colour 0.
        if (colourOf(K.state) != colourOf(L.state)) {
            K.state = (uint16_t)(K.state & ~rsColor);
            clrSetFore(0);
        }
        // The merged branch stays hidden only if both sides are, so one visible side clears the
        // bit for the joins that follow.
        if (!((K.state & rsHidden) && (L.state & rsHidden))) {
            MoveT(x, K.v), LineT(x, L.v);
            K.state = (uint16_t)(K.state & ~rsHidden);
        }
        K.h = x;
        // K's entry now stands for the merged cluster, leaving halfway between the two: 12 and 37
        // give 24.
        K.v = (int16_t)((K.v + L.v) / 2);
    }
    // The last cluster is read at position 0, so its leader has to come first in ptr.
    ClusShow &root = c->cShow[0];
    clrSetFore(colourOf(root.state));
    if (!(root.state & rsHidden)) MoveT(root.h, root.v), LineT((int16_t)(r->right - 2), root.v);
    clrSetFore(0);
    // Must agree with clusDendroDrawCutLine, which puts its diamonds 3 left of a line at the join
    // x plus 2: the drag erases these marks by XOR and needs the same pixels.
    int16_t x = (int16_t)(clusJoinH(r, m, c->cut) - 1);
    clusDrawCutMark(x, (int16_t)(r->top + 5));
    clusDrawCutMark(x, (int16_t)(r->bottom - 5));
}

static void selectRun(Clust *c, int32_t lo, int32_t hi, uint16_t mods) {
    bool remove = (mods & appCmdBit) != 0;
    if (!remove && !(mods & appShiftBit)) rowStateDeselectAll(c->table, rsSelected);
    RowStateCollect *batch = rowStateCollectNew(c->table, 50);
    if (!batch) return;
    for (int32_t q = lo; q <= hi; q++) {
        int32_t point = c->ptr[q];
        uint16_t w = stateOf(c, point);
        uint16_t nw = remove ? (uint16_t)(w & ~rsSelected) : (uint16_t)(w | rsSelected);
        int32_t row = clusTableRow(c, c->rTD[point]);
        if (row >= 0 && nw != w && !rowStateCollectAdd(batch, row, nw)) break;
    }
    rowStateCollectEnd(batch);
}

// The run of positions around p that share its leader after the join at
// the click's x, and the join that later absorbs it.
static void subtreeAt(Clust *c, int32_t p, int32_t cAt, int32_t *lo, int32_t *hi, int32_t *s) {
    // Refills score for the clicked depth, not for the current cut. The absorbing join is looked
    // up through the first point of the run, so a cluster's leader must stand first in display
    // order.
    clusHierRootsAtCut(c, cAt);
    int32_t leader = c->score[c->ptr[p]];
    *lo = p, *hi = p;
    while (*lo > 0 && c->score[c->ptr[*lo - 1]] == leader) (*lo)--;
    while (*hi < c->m - 1 && c->score[c->ptr[*hi + 1]] == leader) (*hi)++;
    *s = absorbingJoin(c, c->ptr[*lo], cAt);
}

static void waitRelease(void) {
    while (StillDown()) appEventLoopTurn();
}

int32_t clusDendroClick(Point pt, const Rect *r, int32_t v1, int32_t v2) {
    Clust *c = clusFromHalves(v1, v2);
    if (!c || c->m < 2) return dspHandled;
    int32_t m = c->m;
    int64_t H = r->bottom - r->top - 10, W = r->right - r->left;
    if (H < 1 || W < 1) return dspHandled;
    // The resize corner is tested first because it lies in the bottom strip, where a press would
    // otherwise start the cut drag.
    if (pt.v >= r->bottom - 7 && pt.v <= r->bottom && pt.h >= r->right - 7 && pt.h <= r->right) {
        Rect nr = drawTrackResizeRect(*r, appEventModifiers());
        Point size = {(int16_t)(r->bottom - r->top), (int16_t)(nr.right - nr.left)};
        if (size.h > 20) {
            dspSetLeafSizeAlt(c->treeLeaf, size);
            docInval(c->report);
        }
        return dspHandled;
    }
    if (pt.v >= r->top + 6 && pt.v < r->bottom - 10) {
        brushStop();
        int32_t p = (int32_t)((pt.v - r->top) * (int64_t)m / H);
        p = p < 0 ? 0 : p >= m ? m - 1 : p;
        // Counts the joins left of the click: 130 of 256 pixels with m 4 gives 520 / 256 = 2, so
        // the subtree is one that stands after two joins.
        int32_t cAt = (int32_t)((pt.h - r->left) * (int64_t)m / W);
        cAt = cAt < 0 ? 0 : cAt > m - 1 ? m - 1 : cAt;
        int32_t lo, hi, s;
        subtreeAt(c, p, cAt, &lo, &hi, &s);
        Rect box = {(int16_t)(r->top + H * lo / m), r->left, (int16_t)(r->top + H * (hi + 1) / m),
                    (int16_t)(r->left + W * (s + 1) / m)};
        InvertRect(&box);
        selectRun(c, lo, hi, (uint16_t)appEventModifiers());
        waitRelease();
        InvertRect(&box);
        return dspHandled;
    }
    clusDendroDragCut(c, pt, r);
    return dspHandled;
}

// ---- the cut drag ----------------------------------------------------------------

struct CutOverlay {
    // These inputs stay fixed during one drag, because an XOR shape is erased only by drawing
    // exactly the same shape again.
    Clust *c;
    const Rect *r;
    int16_t baseline;
};

static void clusDendroDrawCutLine(const CutOverlay *o, int32_t cut, bool diamonds) {
    PenState pen;
    GetPenState(&pen);
    int16_t saveMode = portTextMode();
    PenMode(patXor);
    TextMode(srcXor);
    int16_t x = (int16_t)(clusJoinH(o->r, o->c->m, cut) + 2);
    drawPenPat4();
    MoveT(x, (int16_t)(o->r->top + 8)), LineT(x, (int16_t)(o->r->bottom - 10));
    drawPenPat1();
    Str255 s;
    numFormatLongTrim(s, o->c->m - cut, 10);
    MoveT((int16_t)(x - 3 - StringWidth(s)), o->baseline);
    DrawString(s);
    if (diamonds) {
        clusDrawCutMark((int16_t)(x - 3), (int16_t)(o->r->top + 5));
        clusDrawCutMark((int16_t)(x - 3), (int16_t)(o->r->bottom - 5));
    }
    TextMode(saveMode);
    SetPenState(&pen);
}

void clusDendroDragCut(Clust *c, Point start, const Rect *r) {
    int32_t m = c->m;
    int64_t W = r->right - r->left;
    if (W < 1) return;
    RowStateCollect *batch = rowStateCollectNew(c->table, m);
    FontInfo fi;
    GetFontInfo(&fi);
    CutOverlay o = {c, r, (int16_t)(start.v < r->bottom - 10 ? r->top + fi.ascent : r->bottom - fi.descent)};
    int32_t shown = m - c->cut;
    bool moved = false;
    // No diamonds here, because clusDendroDraw has already put them on the tree and XOR would wipe
    // them out.
    clusDendroDrawCutLine(&o, c->cut, false);
    while (StillDown()) {
        Point h;
        GetMouse(&h);
        // Turns the mouse x into a cluster count from 1 to m: 130 of 256 pixels with m 4 gives 4 -
        // 2 = 2.
        int32_t k = m - (int32_t)((h.h - r->left) * (int64_t)m / W);
        k = k < 1 ? 1 : k > m ? m : k;
        if (k != shown) {
            // The old overlay and marks come off before the cut changes and rows are painted; with
            // the new cut, XOR would miss the pixels drawn for the old one.
            clusDendroDrawCutLine(&o, c->cut, true);
            c->cut = m - k;
            clusHierPaintRows(c, c->colourFlag, c->markerFlag, batch);
            clusDendroDrawCutLine(&o, c->cut, true);
            shown = k;
            moved = true;
        } else {
            // Takes the overlay away while the event loop may draw, then puts the same shape back.
            // This happens once after a move, as moved is cleared below.
            if (moved) clusDendroDrawCutLine(&o, c->cut, !c->colourFlag);
            appEventLoopTurn();
            if (moved) clusDendroDrawCutLine(&o, c->cut, !c->colourFlag);
            moved = false;
        }
    }
    clusDendroDrawCutLine(&o, c->cut, false);
    rowStateCollectFree(batch);
    dspInvalNode(c->treeLeaf);
}

// ---- the label column --------------------------------------------------------------

static Rect bandOf(const Rect *r, int32_t m, int32_t pos) {
    int64_t h = r->bottom - r->top;
    // A band ends where the next begins, so no gap is left: height 100 and m 3 give 0 to 33, 33 to
    // 66 and 66 to 100.
    return Rect{(int16_t)(r->top + h * pos / m), r->left, (int16_t)(r->top + h * (pos + 1) / m), r->right};
}

static void clusLabelDrawRow(Clust *c, const Rect *r, int32_t row, uint16_t w) {
    if (row < 0 || row >= c->n) return;
    int32_t point = c->dTR[row];
    if (point < 0 || point >= c->m) return;
    int32_t pos = c->rtp[point];
    Rect band = bandOf(r, c->m, pos);
    FontInfo fi;
    GetFontInfo(&fi);
    clrSetFore(colourOf(w));
    Point at = {(int16_t)(band.top + fi.ascent - 3), (int16_t)(r->left + 6)};
    if (w & rsSelected) {
        PaintRect(&band);
        clrSetFore(2);
        drawRowMarker(at, (uint16_t)(w | rsSelected));
        clrSetFore(colourOf(w));
    } else {
        EraseRect(&band);
        drawRowMarker(at, (uint16_t)(w | rsSelected));
    }
    if (!(w & rsHidden)) {
        // On a painted band the text is cut out of the paint.
        int16_t mode = portTextMode();
        if (w & rsSelected) TextMode(srcBic);
        MoveT((int16_t)(r->left + 10), (int16_t)(band.top + fi.ascent));
        DrawString(c->lab[pos]);
        TextMode(mode);
    }
    clrSetFore(0);
}

void clusLabelsDraw(const Rect *r, int32_t v1, int32_t v2) {
    Clust *c = clusFromHalves(v1, v2);
    if (!c || c->m < 1) return;
    PenState pen;
    GetPenState(&pen);
    int16_t mode = portTextMode();
    const uint16_t *s = states(c);
    for (int32_t row = 0; row < c->n; row++) clusLabelDrawRow(c, r, row, s ? smdRowMapState(c->rowMap, row) : 0);
    TextMode(mode);
    SetPenState(&pen);
}

int32_t clusLabelsClick(Point pt, const Rect *r, int32_t v1, int32_t v2) {
    Clust *c = clusFromHalves(v1, v2);
    if (!c || c->m < 1) return dspHandled;
    if (dspGetTool() == dspToolBrush) {
        brushTrack(&c->brush, pt);
        return dspHandled;
    }
    brushStop();
    int32_t h = r->bottom - r->top;
    if (h < 1) return dspHandled;
    int32_t p = (int32_t)((pt.v - r->top) * (int64_t)c->m / h);
    p = p < 0 ? 0 : p >= c->m ? c->m - 1 : p;
    int32_t row = clusTableRow(c, c->rTD[c->ptr[p]]);
    if (row < 0) return dspHandled;
    uint16_t mods = (uint16_t)appEventModifiers();
    if (!(mods & (appCmdBit | appShiftBit))) rowStateDeselectAll(c->table, rsSelected);
    uint16_t w = stateOf(c, c->ptr[p]);
    // Command toggles the row here, whereas in the tree it only removes rows from the selection.
    w = (mods & appCmdBit) ? (uint16_t)(w ^ rsSelected) : (uint16_t)(w | rsSelected);
    rowStateSetOne(c->table, row, w);
    return dspHandled;
}

Boolean clusLabelsBrushHit(int32_t row, const Rect *b, Boolean first, void *data) {
    Clust *c = static_cast<Clust *>(data);
    if (!c || row < 0 || row >= c->n) return false;
    // The covered positions are worked out once and kept for the later rows, so a sweep must begin
    // with first set. With height 100 and m 4, a brush from 30 to 60 covers positions 1 to 2.
    if (first) {
        Rect leaf = dspNodeRect(c->labelLeaf);
        int32_t h = leaf.bottom - leaf.top, m = c->m;
        if (h < 1) return false;
        int32_t f = (int32_t)((b->top - leaf.top) * (int64_t)m / h), l = (int32_t)((b->bottom - leaf.top) * (int64_t)m / h);
        c->bandFirst = f < 0 ? 0 : f >= m ? m - 1 : f;
        c->bandLast = l < 0 ? 0 : l >= m ? m - 1 : l;
    }
    int32_t point = c->dTR[row];
    if (point < 0) return false;
    int32_t pos = c->rtp[point];
    return pos >= c->bandFirst && pos <= c->bandLast;
}

void clusRowStatesChanged(Clust *c, const int32_t *rows, const uint16_t *words, int32_t count) {
    DocRecord *d = c->report;
    if (!d || !d->window || !c->labelLeaf) return;
    GrafPtr save;
    GetPort(&save);
    docClipContent(d);
    PenState pen;
    GetPenState(&pen);
    int16_t mode = portTextMode();
    dspSetTextStyle(dspStyleText);
    const uint16_t *s = states(c);
    Rect lr = dspNodeRect(c->labelLeaf);
    bool tree = false;
    for (int32_t i = 0; i < count; i++) {
        int32_t row = rows[i], launch = clusLaunchRow(c, row);
        if (launch < 0 || !s) continue;
        // The table must still hold the old words here, or no difference would show. Colour 3 to 4
        // gives 0x0700, which redraws the label and, by the second mask, the tree; marker 0 to 1
        // gives 0x0010 and redraws the label alone.
        uint16_t diff = (uint16_t)((s[row] ^ words[i]) & 0x7FF5);
        if (!diff) continue;
        if (c->labelLeaf->extent.v > 0) clusLabelDrawRow(c, &lr, launch, words[i]);
        if (diff & 0x7F04) tree = true;
    }
    dspRestoreTextStyle();
    clrSetFore(0);
    TextMode(mode);
    SetPenState(&pen);
    if (tree) dspInvalNode(c->treeLeaf);
    SetPort(save);
}

int32_t clusRowStateListener(intptr_t clust, const int32_t *rows, const uint16_t *words, int32_t count) {
    Clust *c = reinterpret_cast<Clust *>(clust);
    // A negative count tells of rows deleted: their labels and branches are
    // drawn again as the table has them now, and the listener stays.
    if (count < 0) {
        if (c->report) docInval(c->report);
        return 0;
    }
    if (rows && words) clusRowStatesChanged(c, rows, words, count);
    return 0;
}

// ---- the leaves ----------------------------------------------------------------------

DspNode *clusNewTreeLeaf(Clust *c) {
    // The extra 10 pixels are those clusPosV leaves out, so branches line up with the labels; the
    // two height caps also differ by 10 to keep this for tall trees.
    int64_t h = (int64_t)c->m * c->lineHeight + 10;
    if (h > kMaxLeafHeight) h = kMaxLeafHeight;
    int32_t w = 3 * c->m > 256 ? 3 * c->m : 256;
    if (w > kMaxLeafHeight) w = kMaxLeafHeight;
    int32_t v1, v2;
    clusToHalves(c, &v1, &v2);
    c->treeLeaf = dspNewButtonLeaf(Point{(int16_t)h, (int16_t)w}, v1, v2, clusDendroDraw, clusDendroClick);
    return c->treeLeaf;
}

DspNode *clusNewLabelLeaf(Clust *c) {
    int64_t h = (int64_t)c->m * c->lineHeight;
    if (h > kMaxLeafHeight - 10) h = kMaxLeafHeight - 10;
    int32_t v1, v2;
    clusToHalves(c, &v1, &v2);
    c->labelLeaf = dspNewButtonLeaf(Point{(int16_t)h, (int16_t)(c->labelWidth + 11)}, v1, v2, clusLabelsDraw,
                                    clusLabelsClick);
    return c->labelLeaf;
}
