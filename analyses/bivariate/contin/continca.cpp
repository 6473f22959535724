// Correspondence analysis of a crosstab: the X and Y levels placed in one
// plane by the singular value decomposition of the standardized residuals
//     S(x, y) = (n_xy / N - r_x c_y) / sqrt(r_x c_y),
// r and c the row and column masses; a level's coordinate on dimension d is
// its singular vector entry over the square root of its mass, times the
// d-th singular value. With the plot, its legend of markers, the details
// and the coordinate tables.
#include <cmath>
#include <cstring>

#include "analyses/bivariate/contin/contin.h"
#include "display/axisleaf.h"
#include "display/color.h"
#include "display/draw.h"
#include "display/dsplist.h"
#include "display/dspoutline.h"
#include "display/dsptext.h"
#include "display/framexf.h"
#include "display/gframe.h"
#include "display/marker.h"
#include "display/plotleaf.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "kit/menu.h"
#include "kit/text.h"
#include "kit/quickdraw.h"
#include "numeric/svd.h"
#include "shell/docs.h"
#include "shell/layers.h"
#include "shell/menus.h"

// Places the X and Y levels of a crosstab in one plane and builds the plot, legend and tables that
// show it. continCorresp first runs analyse, which checks the margins, allocates the pair's result
// block and has decompose fill it; display nodes are built after that succeeds. The draw and click
// callbacks get the pair, and the legend also the address of a marker field, so a click changes
// what the next drawing reads. The pair must therefore outlive its display nodes.
// continCorrespFree releases the results and clears the pointers into them.
enum : int16_t { markerSubmenuId = 50 };

static const unsigned char *L15(int32_t k) { return dspStrListItem(15, k); }

// The decomposition with the longer side as rows: the X levels' vectors
// come out in u (rows) or v (columns).
static int32_t decompose(ContinPair *p, double *work, double *rx, double *cy) {
    const int32_t nX = p->head.x->levelCount, nY = p->head.y->levelCount;
    const int32_t k = nX < nY ? nX : nY, m = nX < nY ? nY : nX;
    const bool xRows = nX >= nY;
    const double *n = p->cells[clCount], N = p->N;
    // The work block is cut in order into S (m by k), V (k by k), w (k) and rv1 (k); analyse
    // places rx and cy directly after these, so both layouts must change together.
    double *S = work, *V = S + int64_t(m) * k, *w = V + int64_t(k) * k, *rv1 = w + k;
    for (int32_t x = 0; x < nX; x++)
        for (int32_t y = 0; y < nY; y++) {
            // With rx and cy already one over the root of the mass, this is the standardized
            // residual. For counts 30, 10 / 20, 40 the first cell expects 20, so (30 - 20) / 100 /
            // sqrt(0.4 * 0.5) = 0.224.
            double s = (n[x * nY + y] - p->xMarg[x] * p->yMarg[y] / N) / N * cy[y] * rx[x];
            if (xRows) S[x * k + y] = s;
            else S[y * k + x] = s;
        }
    int32_t rc = matSvd(m, k, S, V, w, rv1);
    if (rc != 0) return rc;
    // Removing the expected counts costs one rank, so at most k - 1 singular values differ from
    // zero. Keeping the first k - 1 relies on matSvd returning them in descending order.
    const int32_t dims = k - 1;
    double total = 0;
    for (int32_t d = 0; d < dims; d++) {
        p->singular[d] = w[d];
        p->inertia[d] = w[d] * w[d];
        total += p->inertia[d];
    }
    // When every count equals its expectation the total inertia is zero, and the portions are
    // missing instead of a division by zero.
    for (int32_t d = 0; d < dims; d++) p->portion[d] = total > 0 ? p->inertia[d] / total : numMissingValue();
    // At most three dimensions get coordinates, X levels first and Y levels from index nX on. With
    // a two-level side only dim[0] is written, and the others keep their allocated zeros.
    for (int32_t d = 0; d < dims && d < 3; d++) {
        for (int32_t x = 0; x < nX; x++)
            p->dim[d][x] = (xRows ? S[x * k + d] : V[x * k + d]) * rx[x] * w[d];
        for (int32_t y = 0; y < nY; y++)
            p->dim[d][nX + y] = (xRows ? V[y * k + d] : S[y * k + d]) * cy[y] * w[d];
    }
    return 0;
}

// Returns 0 on success, 1 when memory runs out, 2 when the table cannot be analysed, or else
// matSvd's own code. A side with a single level is refused without an alert.
static int32_t analyse(ContinPair *p) {
    const int32_t nX = p->head.x->levelCount, nY = p->head.y->levelCount;
    if (nX < 2 || nY < 2) return 2;
    // An empty level has mass zero, and the reciprocal root taken of it below would be infinite.
    for (int32_t x = 0; x < nX; x++)
        if (!(p->xMarg[x] > 0)) return alertMessage(PSTR("Cannot do Correspondence Analysis with row or col all zero")), 2;
    for (int32_t y = 0; y < nY; y++)
        if (!(p->yMarg[y] > 0)) return alertMessage(PSTR("Cannot do Correspondence Analysis with row or col all zero")), 2;
    const int32_t k = nX < nY ? nX : nY, m = nX < nY ? nY : nX;
    double *work = MEMNewDoublesZero(k * (nX + nY + 1) + nX + nY + m * k, PSTR("Corresp"));
    if (!work) return 1;
    // Three coordinate runs of nX + nY come first, then singular values, inertias and portions of
    // k each. A 3 by 2 table takes 3 * (5 + 2) = 21 doubles, with the singular values starting at
    // 15.
    p->corrBlock = MEMNewDoublesZero(3 * (nX + nY + k), PSTR("CorScore"));
    if (!p->corrBlock) {
        MEMFree(&work);
        return 1;
    }
    for (int32_t d = 0; d < 3; d++) p->dim[d] = p->corrBlock + d * (nX + nY);
    p->singular = p->corrBlock + 3 * (nX + nY), p->inertia = p->singular + k, p->portion = p->inertia + k;
    double *rx = work + m * k + k * k + 2 * k, *cy = rx + nX;
    for (int32_t x = 0; x < nX; x++) rx[x] = 1 / std::sqrt(p->xMarg[x] / p->N);
    for (int32_t y = 0; y < nY; y++) cy[y] = 1 / std::sqrt(p->yMarg[y] / p->N);
    int32_t rc = decompose(p, work, rx, cy);
    MEMFree(&work);
    if (rc != 0) {
        alertMessage(PSTR("Couldn't find singular values for Correspondence Analysis."));
        MEMFree(&p->corrBlock);
        return rc;
    }
    p->corrDims = k - 1;
    return 0;
}

// The entry carries the address of the pair's marker field, not its value, so drawing sees the
// current choice and a click can store a new one.
static DspNode *legendEntry(ContinPair *p, int32_t *marker) {
    DspNode *f = dspNewGFrame(Point{16, 24}, 2360, dspNewThing(intptr_t(marker), intptr_t(p), continCorrespLegendDraw,
                                                                continCorrespLegendClick),
                              nullptr);
    return f ? dspFrameSetBackground(3, f) : nullptr;
}

static DspNode *coordinates(ContinPair *p) {
    const int32_t nX = p->head.x->levelCount, nY = p->head.y->levelCount, dims = p->corrDims;
    // The Y table starts with a blank row a X level, so in text its rows follow the X rows.
    p->spacer = static_cast<const unsigned char **>(MEMNewClear(nX * int32_t(sizeof(unsigned char *)), PSTR("spacer")));
    for (int32_t i = 0; p->spacer && i < nX; i++) p->spacer[i] = PSTR("");
    DspNode *xs = dspNewHTab(dspNewStvLeaf(nX, p->xNames, p->head.x->name, 2360), nullptr);
    // Without memory for the blank names the Y table is still built, just without its leading
    // blank column.
    DspNode *ys = dspNewHTab(p->spacer ? dspNewStvLeaf(nX, p->spacer, PSTR("  "), 2360) : nullptr,
                             dspNewStvLeaf(nY, p->yNames, p->head.y->name, 2360));
    for (int32_t d = 0; d < dims && d < 3; d++) {
        dspAppendChild(xs, dspNewNumvLeaf(nX, p->dim[d], -7, 99, L15(12 + d), 2360));
        // The Y coordinates sit behind the nX X coordinates in the same run, hence the offset.
        dspAppendChild(ys, dspNewNumvLeaf(nY, p->dim[d] + nX, -7, 99, L15(12 + d), 2360));
    }
    return dspNewHList(dspNewBorderRect(5, 5, 5, 5, 0, xs), dspNewBorderRect(5, 5, 5, 5, 0, ys));
}

// This table lists every dimension while the coordinate tables stop at three: a 6 by 5 crosstab
// shows four singular values but three coordinate columns.
static DspNode *details(ContinPair *p) {
    const int32_t dims = p->corrDims;
    DspNode *t = dspNewHTab(dspNewNumvLeaf(dims, p->singular, -7, 99, L15(9), 2360),
                            dspNewNumvLeaf(dims, p->inertia, -7, 99, L15(10), 2360));
    dspAppendChild(t, dspNewNumvLeaf(dims, p->portion, 6, 4, L15(11), 2360));
    DspNode *v = dspNewVList(dspNewBorderRect(5, 5, 5, 5, 0, t), coordinates(p));
    return dspNewReveal(0, 2360, dspNewStrLeaf(L15(8)), v);
}

int32_t continCorresp(YbyXReport *r, ContinPair *p) {
    int32_t rc = analyse(p);
    if (rc != 0) return rc;
    const int32_t nX = p->head.x->levelCount, nY = p->head.y->levelCount;
    double R = 0;
    // The largest absolute coordinate of either plotted dimension over all X and Y points sets the
    // range, so the origin stays central.
    for (int32_t i = 0; i < nX + nY; i++) {
        double a = std::fabs(p->dim[0][i]), b = std::fabs(p->dim[1][i]);
        if (a > R) R = a;
        if (b > R) R = b;
    }
    // A tenth is added so the outermost point does not sit on the frame: a largest coordinate of
    // 0.5 asks for -0.55 to 0.55.
    R *= 1.1;
    // If all points fall on the origin there is no range to scale, so 1 stands in.
    if (!(R > 0)) R = 1;
    axisInit(&p->corrAxis);
    // One axis record serves both directions, so the two dimensions are drawn over the same range.
    axisNiceScale(100, -R, R, &p->corrAxis);
    p->xMarker = 2, p->yMarker = 3;
    DspNode *frame = nullptr, *graph = nullptr;
    // Dimension 1 runs across, dimension 2 up: each axis carries its own dimension's title.
    dspNewXYGraph(&p->corrAxis, &p->corrAxis, dspNewStrLeaf(L15(12)), dspNewVStrLeaf(L15(13)), 2360, &frame, &graph);
    // Nothing has been attached to the page yet, so dropping the graph and the results leaves the
    // report as it was.
    if (!frame || !graph) {
        dspDispose(graph);
        continCorrespFree(p);
        return 1;
    }
    dspAppendChild(frame, dspNewThing(0, intptr_t(p), continCorrespDraw, nullptr));
    DspNode *legend = dspNewHList(legendEntry(p, &p->xMarker), dspNewStrLeaf(p->head.x->name));
    dspAppendChild(legend, legendEntry(p, &p->yMarker));
    dspAppendChild(legend, dspNewStrLeaf(p->head.y->name));
    DspNode *plot = dspNewVListAligned('C', graph, legend);
    DspNode *outline = dspNewReveal(1, 2360, dspNewStrLeafTitle(L15(7)), dspNewVList(plot, details(p)));
    dspAppendChild(p->page, dspNewIfNode(&p->prefs[5], outline));
    docInval(&r->doc);
    return 0;
}

void continCorrespDraw(const Rect *frame, intptr_t, intptr_t pair) {
    ContinPair *p = reinterpret_cast<ContinPair *>(pair);
    // Once the results are released there are no coordinates to read, so nothing is drawn.
    if (!p || !p->corrBlock) return;
    const int32_t nX = p->head.x->levelCount, nY = p->head.y->levelCount;
    Point centre = frameValueToPoint(frame, 0, 0, &p->corrAxis, &p->corrAxis);
    clrSetFore(3);
    for (int32_t i = 0; i < nX + nY; i++) {
        if (i == nX) clrSetFore(5);
        Point pt = frameValueToPoint(frame, p->dim[0][i], p->dim[1][i], &p->corrAxis, &p->corrAxis);
        int32_t marker = i < nX ? p->xMarker : p->yMarker;
        // Marker -1 means a ray from the origin to the point, which is then finished with marker
        // 0.
        if (marker == -1) {
            MoveT(centre.h, centre.v);
            LineT(pt.h, pt.v);
            marker = 0;
        }
        drawMarkerMedium(pt, int16_t(marker));
        const unsigned char *name = i < nX ? p->xNames[i] : p->yNames[i - nX];
        int16_t w = StringWidth(name);
        // The name goes right of the marker if it fits. With the right edge at 300, a point at 290
        // and a name 60 wide, 358 is too far; centring gives 260 to 320, so it is pulled back to
        // start at 239.
        if (pt.h + 8 + w < frame->right) {
            MoveT(int16_t(pt.h + 8), int16_t(pt.v + 3));
        } else {
            // Past the right edge the name would be cut: above its marker, kept inside.
            int32_t h = pt.h - w / 2;
            if (h + w >= frame->right) h = frame->right - w - 1;
            MoveT(int16_t(h > frame->left ? h : frame->left), int16_t(pt.v - 6));
        }
        DrawString(name);
    }
    clrSetFore(0);
    MoveT(frame->left, centre.v);
    LineT(frame->right, centre.v);
    MoveT(centre.h, frame->top);
    LineT(centre.h, frame->bottom);
    clrSetForeDefault();
}

void continCorrespLegendDraw(const Rect *r, intptr_t marker, intptr_t) {
    Rect box = *r;
    box.right = int16_t(box.left + 22), box.bottom = int16_t(box.top + 14);
    drawShadowBox(&box);
    int32_t m = marker ? *reinterpret_cast<int32_t *>(marker) : 0;
    // A negative marker, the ray choice, is shown as a short slanted line.
    if (m >= 0) {
        drawMarkerMedium(Point{int16_t(r->top + 8), int16_t(r->left + 8)}, int16_t(m));
    } else {
        MoveT(int16_t(r->left + 2), int16_t(r->top + 11));
        Line(12, -8);
    }
}

int32_t continCorrespLegendClick(Point pt, const Rect *r, intptr_t marker, intptr_t pair) {
    int32_t *field = reinterpret_cast<int32_t *>(marker);
    ContinPair *p = reinterpret_cast<ContinPair *>(pair);
    if (!field || !p) return dspHandled;
    (void)pt;
    palSetEnabled(0, 1);
    MenuHandle sub = menuInsertById(markerSubmenuId);
    int16_t chosenMenu = 0;
    int16_t item = menuPopUp(nullptr, continMarkerMenuId, nullptr, Point{r->bottom, r->left}, &chosenMenu);
    if (sub) menuDeleteById(markerSubmenuId);
    palSetEnabled(0, 0);
    int32_t was = *field;
    if (item > 0) {
        // The submenu is tested first because its item 2 means marker 1, whereas item 2 of the
        // main menu selects rays. Submenu items count from 1 and markers from 0, so item 1 stores
        // 0; a cancelled menu leaves the field alone.
        if (chosenMenu == markerSubmenuId) *field = item - 1;
        else if (item == 2) *field = -1;
        else if (chosenMenu == continMarkerMenuId) *field = item;
    }
    if (*field != was) docInvalFront();
    return dspHandled;
}

void continCorrespFree(ContinPair *p) {
    axisRemoveAllDependents(&p->corrAxis);
    MEMFree(&p->corrBlock);
    MEMFree(&p->spacer);
    // These pointers lead into the block just released, so they are cleared with it.
    for (double *&d : p->dim) d = nullptr;
    p->singular = p->inertia = p->portion = nullptr;
}
