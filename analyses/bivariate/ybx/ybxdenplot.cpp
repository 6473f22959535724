// What the density shows and offers once its grids exist: quantile
// contours in the scatterplot, the legend's level swatches, the density
// menu, modal clustering of the grid and its rows, and saving the grid.
#include <cstdio>
#include <cstring>

#include "analyses/bivariate/ybx/ybx.h"
#include "display/color.h"
#include "display/dsplist.h"
#include "display/dspnode.h"
#include "display/dspoutline.h"
#include "display/dsptext.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/progress.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "kit/quickdraw.h"
#include "kit/text.h"
#include "shell/appstate.h"
#include "shell/prefs.h"
#include "table/rowmap.h"
#include "table/rowstate.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/svdview.h"

// Turns a finished density into contours, clusters and tables. denContours goes through 19
// quantile levels and lets denContourCell append line segments to one growing point array, with a
// start index per level that denDrawContours uses to pick colour and pen. denPopupItem receives
// the density menu and starts the surface, denModalClusters or denSaveGrid, each of which needs a
// density grid to be present. Clustering also depends on the sorted index, the threshold and the
// used-row marks left by the estimate. In these grids node (i, j) is element i * ny + j, with i
// along X.
enum : int32_t { denLevels = 19 };

static const unsigned char *label(int32_t k) { return dspStrListItem(16, k); }

// Capacity and count are in points, each taking two doubles. The room starts at 64 and doubles
// when full. If the larger array cannot be had, the old one and its count stay valid.
static int32_t addPoint(double x, double y, double **xy, int32_t *capacity, int32_t *count) {
    if (*count >= *capacity) {
        int32_t room = *count > 0 ? 2 * *count : 64;
        double *grown = MEMNewDoubles(2 * room, PSTR("xy"));
        if (!grown) return 1;
        if (*xy) std::memcpy(grown, *xy, sizeof(double) * size_t(2 * *count));
        MEMFree(xy);
        *xy = grown, *capacity = room;
    }
    (*xy)[2 * *count] = x, (*xy)[2 * *count + 1] = y;
    ++*count;
    return 0;
}

// In the corner names the first digit stands for X and the second for Y, so z01 is the corner at
// x0, y1. The cell adds no points, or two or four, and consecutive points form a segment.
int32_t denContourCell(double x0, double x1, double y0, double y1, double z00, double z01, double z10, double z11,
                       double level, double **xy, int32_t *capacity, int32_t *count) {
    auto above = [level](double z) { return numIsMissing(z) || level < z; };
    // One bit per corner: code 8 means that only z00 is above the level, so the line crosses the
    // bottom and left edges. With 0 or 15 the corners agree and no line passes.
    int32_t code = 8 * above(z00) + 4 * above(z01) + 2 * above(z10) + above(z11);
    if (code == 0 || code == 15) return 0;
    // The crossing's position along the edge, from first to second: values 0.1 and 0.3 at level
    // 0.15 give 1 - 0.15 / 0.2 = 0.25. It is used on edges whose ends lie on different sides of
    // the level, so finite ends differ and the divisor is not zero.
    auto frac = [level](double first, double second) { return 1 - (second - level) / (second - first); };
    // Edges: 0 bottom, 1 left, 2 top, 3 right.
    static const uint8_t edges[16] = {0, 0xC, 0x9, 0x5, 0x6, 0xA, 0xF, 0x3, 0x3, 0xF, 0xA, 0x6, 0x5, 0x9, 0xC, 0};
    double px[4] = {}, py[4] = {}, t[4] = {};
    int32_t at[4], m = 0;
    for (int32_t e = 0; e < 4; e++) {
        if (!(edges[code] & (1 << e))) continue;
        switch (e) {
            case 0: t[e] = frac(z00, z10), px[e] = x0 + t[e] * (x1 - x0), py[e] = y0; break;
            case 1: t[e] = frac(z00, z01), px[e] = x0, py[e] = y0 + t[e] * (y1 - y0); break;
            case 2: t[e] = frac(z01, z11), px[e] = x0 + t[e] * (x1 - x0), py[e] = y1; break;
            default: t[e] = frac(z10, z11), px[e] = x1, py[e] = y0 + t[e] * (y1 - y0); break;
        }
        at[m++] = e;
    }
    int32_t order[4] = {at[0], at[1], m > 2 ? at[2] : 0, m > 3 ? at[3] : 0};
    if (m == 4) {
        // A saddle: join the crossings so the segments do not cross.
        if (t[2] > t[0]) order[0] = 0, order[1] = 3, order[2] = 2, order[3] = 1;
        else order[0] = 0, order[1] = 1, order[2] = 2, order[3] = 3;
    }
    for (int32_t k = 0; k < m; k++)
        if (addPoint(px[order[k]], py[order[k]], xy, capacity, count)) return 1;
    return 0;
}

// Level k owns the points from starts[k] up to starts[k + 1], so starts needs one entry more than
// there are levels. Returns 1 if memory runs out.
int32_t denContours(int32_t nx, double x0, double dx, int32_t ny, double y0, double dy, const double *q, double **xy,
                    int32_t *capacity, int32_t *count, int32_t *starts) {
    ProgressRec *prog = nullptr;
    progressOpen(&prog, PSTR("Contours"), denLevels);
    double level = 0;
    starts[0] = *count;
    int32_t k = 0, result = 0;
    for (; k < denLevels; k++) {
        // The first level is 0.05 and the last 0.95. A level is the share of the mass outside its
        // line, so low levels give the outermost contours.
        level += 0.05;
        Str255 text = {0};
        pstrAppendMax(text, PSTR("Contour "), 8, 255);
        pstrAppendDouble(text, level);
        // Stopping through the progress window is not an error: result stays 0 and the levels
        // already traced are kept.
        if (prog && progressUpdate(prog, k + 1, text)) break;
        for (int32_t i = 0; i < nx - 1 && !result; i++)
            for (int32_t j = 0; j < ny - 1 && !result; j++) {
                double xa = x0 + i * dx, ya = y0 + j * dy;
                result = denContourCell(xa, xa + dx, ya, ya + dy, q[i * ny + j], q[i * ny + j + 1],
                                        q[(i + 1) * ny + j], q[(i + 1) * ny + j + 1], level, xy, capacity, count);
            }
        starts[k + 1] = *count;
        if (result) break;
    }
    // Levels that were not reached become empty ranges. When the user stops at k = 3, entries 4 to
    // 19 get the current count, and the drawing loop finds nothing in them.
    for (int32_t rest = k + 1; rest <= denLevels; rest++) starts[rest] = *count;
    progressClose(&prog);
    return result;
}

void denDrawContours(const Rect *r, FitCurveDen *f, PairII *p) {
    if (!f->xy || f->count == 0) return;
    frameSetXform(r, &p->head.x->axis, &p->head.y->axis);
    Boolean all = f->denStates[2] & 1;
    for (int32_t k = 0; k < denLevels; k++) {
        Boolean odd = k % 2 == 1;
        // Odd k are the tenths: k = 1 is level 0.10 and k = 17 is 0.90. They are drawn in either
        // mode, and get a thicker pen when the levels between them show too.
        if (!all && !odd) continue;
        // Must agree with denDrawLegendSwatch: k = 1 gives entry 46, the colour of the mark .1,
        // and k = 3 gives 41, the colour of .2.
        clrSetFore(clrPaletteEntry(51 - 5 * ((k + 1) / 2)));
        if (all && odd) PenSize(2, 2);
        else PenSize(1, 1);
        // Steps by whole segments, and the test on s + 1 ensures that the second end belongs to
        // the same level.
        for (int32_t s = f->levelStart[k]; s + 1 < f->levelStart[k + 1]; s += 2) {
            Point a = frameXformPoint(f->xy[2 * s], f->xy[2 * s + 1]);
            Point b = frameXformPoint(f->xy[2 * s + 2], f->xy[2 * s + 3]);
            MoveT(a.h, a.v);
            LineT(b.h, b.v);
        }
    }
    clrSetForeDefault();
    PenNormal();
}

void denDrawLegendSwatch(const Rect *r) {
    PenSize(2, 2);
    TextSize(9);
    int16_t w = int16_t(CharWidth('.') + CharWidth('0'));
    // Nine marks labelled .1 to .9, matching the thick contours. The spacing of w + 4 is the one
    // buildReports allowed for when it set the swatch's width.
    for (int16_t i = 0; i < 9; i++) {
        clrSetFore(clrPaletteEntry(46 - 5 * i));
        int16_t x = int16_t(r->left + (w + 4) * i);
        MoveT(x, int16_t(r->bottom - 4));
        Line(w, 0);
        MoveT(int16_t(x + 1), int16_t(r->bottom - 7));
        DrawChar('.');
        DrawChar(int16_t('1' + i));
    }
    clrSetForeDefault();
    PenNormal();
    prefUseTextFont();
}

int32_t denPopupItem(FitCurveDen *f, PairII *p, int16_t item, int16_t) {
    DocRecord *doc = &f->report->doc;
    switch (item) {
        case 1: f->denStates[1] ^= 1, docInval(doc); break;
        case 2:
            f->denStates[2] ^= 1;
            // Switching the in-between levels changes the graph alone, so the frame is redrawn and
            // not the whole document.
            dspInvalNode(p->frame);
            break;
        case 3:
            // Turning it off only hides it; on again keeps its resolution and view.
            if (!f->density) break;
            f->denStates[3] ^= 1;
            // The surface is built the first time it is wanted. Later switches reuse f->xxm, and a
            // failed build clears the mark again.
            if ((f->denStates[3] & 1) && !f->xxm && denSurfaceBuild(f, (appModifierCode() & 4) != 0)) {
                f->denStates[3] = 0;
                alertMessageIndex(1);
            }
            docInval(doc);
            break;
        case 4:
            if (!f->density) break;
            if (denModalClusters(f)) alertMessageIndex(1);
            docInval(doc);
            break;
        case 5:
            if (!f->density) break;
            // The density was copied out of the padded array, so its stride is simply ny.
            if (denSaveGrid(f->x0, f->dx, f->nx, p->head.x->name, f->y0, f->dy, f->ny, p->head.y->name, f->ny,
                            f->density, f->quantile, f->cluster))
                alertMessageIndex(1);
            break;
        default: break;
    }
    return 0;
}

// Finds the local peaks, lets each claim the nodes that climb towards it, then scores the rows by
// their nearest node. Returns 1 if the grid arrays cannot be had. Esc ends the claiming early, and
// the scoring goes on with what has been assigned.
int32_t denModalClusters(FitCurveDen *f) {
    PairII *p = f->pair;
    YbyXReport *r = f->report;
    // The old table shows the arrays freed next, so it has to leave the list first.
    if (f->modesTable) dspRemoveChild(f->list, f->modesTable), f->modesTable = nullptr;
    MEMFree(&f->cluster), MEMFree(&f->modeX), MEMFree(&f->modeCounts);
    f->modeCount = 0;
    int32_t nx = f->nx, ny = f->ny, nn = nx * ny;
    const double *d = f->density;
    f->cluster = static_cast<int16_t *>(MEMNewClear(nn * int32_t(sizeof(int16_t)), PSTR("cluster")));
    int32_t *mode = static_cast<int32_t *>(MEMNew(nn * int32_t(sizeof(int32_t)), PSTR("Mode")));
    if (!f->cluster || !mode) {
        MEMFree(&f->cluster), MEMFree(&mode);
        return 1;
    }
    int32_t modes = 0;
    for (int32_t i = 0; i < nx; i++)
        for (int32_t j = 0; j < ny; j++) {
            double v = d[i * ny + j];
            // A mode is at or above the threshold with no strictly higher neighbour among the four
            // beside it. Two equal nodes side by side on a peak therefore count as two modes.
            if (!(v >= f->threshold)) continue;
            if ((i > 0 && d[(i - 1) * ny + j] > v) || (i < nx - 1 && d[(i + 1) * ny + j] > v) ||
                (j > 0 && d[i * ny + j - 1] > v) || (j < ny - 1 && d[i * ny + j + 1] > v))
                continue;
            // Cluster numbers are stored in 16 bits, so the modes stop at 32767.
            if (modes < 32767) mode[modes++] = i * ny + j;
        }
    // One block holds X and then Y, each with an extra slot 0 for nodes that belong to no cluster.
    // With two modes it has six doubles and modeY starts at the fourth; freeing modeX frees both.
    f->modeX = MEMNewDoubles(2 * (modes + 1), PSTR("ModeX"));
    f->modeCounts = MEMNewDoublesZero(modes + 1, PSTR("modeCount"));
    if (!f->modeX || !f->modeCounts) {
        MEMFree(&f->cluster), MEMFree(&f->modeX), MEMFree(&f->modeCounts), MEMFree(&mode);
        return 1;
    }
    double *modeY = f->modeX + modes + 1;
    f->modeX[0] = modeY[0] = numMissingValue();
    for (int32_t q = 1; q <= modes; q++) {
        int32_t at = mode[q - 1];
        f->cluster[at] = int16_t(q);
        // Undoes i * ny + j: with ny = 51, node 107 is i = 2, j = 5.
        f->modeX[q] = f->x0 + (at / ny) * f->dx, modeY[q] = f->y0 + (at % ny) * f->dy;
    }
    f->modeCount = modes;
    MEMFree(&mode);
    sbSetText(PSTR("Cluster Painting"));
    int32_t assigned = modes;
    // A node takes the cluster of the labelled neighbour with the steepest rise. Going down the
    // density order settles many nodes in one pass, but ties and nodes below the threshold may
    // have to wait for a neighbour to be labelled, so passes repeat until one assigns nothing.
    for (;;) {
        int32_t pass = 0;
        for (int32_t k = 0; k < nn; k++) {
            int32_t at = f->index[k];
            if (f->cluster[at]) continue;
            int32_t i = at / ny, j = at % ny;
            // Below the threshold a node counts as height 0, so small ripples in the tail cannot
            // stop it from joining a cluster.
            double v = d[at] < f->threshold ? 0 : d[at], best = 0;
            int32_t to = 0;
            const int32_t nb[4] = {i > 0 ? at - ny : -1, i < nx - 1 ? at + ny : -1, j > 0 ? at - 1 : -1,
                                   j < ny - 1 ? at + 1 : -1};
            for (int32_t e = 0; e < 4; e++) {
                if (nb[e] < 0 || !f->cluster[nb[e]]) continue;
                double rise = d[nb[e]] - v;
                if (rise > best) best = rise, to = f->cluster[nb[e]];
            }
            if (to) f->cluster[at] = int16_t(to), pass++;
        }
        assigned += pass;
        char text[64];
        std::snprintf(text, sizeof text, "Modes=%ld Clusters=%ld", long(modes), long(assigned));
        Str255 s;
        pstrCopyC(text, s);
        sbSetText(s);
        if (!pass || hostEscPressed()) break;
    }
    sbSetText(PSTR("Cluster Scoring"));
    // Each launch row the estimate was made from gets its cluster, saved on
    // its own row (a row deleted since is counted, as the estimate was made
    // from it, and has no row to save on): rows added since and rows
    // excluded before the estimate get missing, rows excluded after it keep
    // the cluster of the estimate they are in.
    const uint16_t *states = ybxRowStates(r);
    const double *xv = r->values[p->head.x - r->columns], *yv = r->values[p->head.y - r->columns];
    // Starts out missing, so a row skipped below ends up without a cluster. If this array is null
    // the scoring is skipped and the table of modes shows zero counts.
    double *cells = states && f->used ? MEMNewDoublesMissing(p->rowCount > 0 ? p->rowCount : 1, PSTR("clusters")) : nullptr;
    for (int32_t i = 0; cells && i < p->rowCount; i++) {
        if (!f->used[i] || numIsMissing(xv[i]) || numIsMissing(yv[i])) continue;
        // Adding 0.5 before truncating picks the nearest node: with origin 0 and step 2, x = 6.9
        // gives 3.95 and so node 3, at 6.
        double fu = (xv[i] - f->x0) / f->dx + 0.5, fv = (yv[i] - f->y0) / f->dy + 0.5;
        // Rows nearest the last grid line are scored too: those nodes exist.
        if (fu >= 0 && fv >= 0 && fu < nx && fv < ny) {
            int32_t q = f->cluster[int32_t(fu) * ny + int32_t(fv)];
            cells[i] = q;
            // Rows on a node without a cluster have q = 0 and are counted in slot 0, the table's
            // row with missing coordinates.
            f->modeCounts[q] += 1;
        }
    }
    if (cells && ybxRowsFollow(r)) {
        SmdTable *t = r->doc.table;
        SmdVar *v = smdVarNew(t, label(22), 8, smdNumeric, 2, 0);
        if (v) {
            smdAddVar(t, v, -1);
            ybxPutLaunchValues(r, v, cells);
        }
    }
    MEMFree(&cells);
    DspNode *tab = dspNewHTab(dspNewNumvLeaf(modes + 1, f->modeX, 8, 99, p->head.x->name, 0),
                              dspNewNumvLeaf(modes + 1, modeY, 8, 99, p->head.y->name, 0));
    if (tab) dspAppendChild(tab, dspNewNumvLeaf(modes + 1, f->modeCounts, 6, 0, PSTR("Count"), 0));
    f->modesTable = tab;
    if (tab) dspAppendChild(f->list, tab);
    sbSetText(PSTR(""));
    return 0;
}

// Makes one table row per node with Y varying fastest. Rows are numbered by ny but read by stride,
// so a padded array can be passed as well. The cluster column is present only when clusters are
// given. Returns null if the table or a column cannot be made.
SmdTable *denGridTable(double x0, double dx, int32_t nx, const unsigned char *xName, double y0, double dy,
                       int32_t ny, const unsigned char *yName, int32_t stride, const double *density,
                       const double *quantile, const int16_t *cluster) {
    int32_t nn = nx * ny;
    SmdTable *t = smdNew(3, nn);
    if (!t) return nullptr;
    const unsigned char *names[5] = {xName, yName, label(20), label(21), label(22)};
    int32_t ncol = cluster ? 5 : 4;
    SmdVar *cols[5] = {};
    for (int32_t k = 0; k < ncol; k++) {
        cols[k] = smdVarNew(t, names[k], 8, smdNumeric, k == 4 ? 2 : 0, 0);
        if (!cols[k]) {
            smdDispose(t);
            return nullptr;
        }
        smdAddVar(t, cols[k], -1);
    }
    smdAppendRows(t, nn);
    for (int32_t i = 0; i < nx; i++)
        for (int32_t j = 0; j < ny; j++) {
            int32_t row = i * ny + j, at = i * stride + j;
            double v[5] = {x0 + i * dx, y0 + j * dy, density[at], quantile[at], cluster ? double(cluster[at]) : 0};
            for (int32_t k = 0; k < ncol; k++) smdVarSetValue(t, cols[k], row, &v[k]);
        }
    return t;
}

int32_t denSaveGrid(double x0, double dx, int32_t nx, const unsigned char *xName, double y0, double dy, int32_t ny,
                    const unsigned char *yName, int32_t stride, const double *density, const double *quantile,
                    const int16_t *cluster) {
    SmdTable *t = denGridTable(x0, dx, nx, xName, y0, dy, ny, yName, stride, density, quantile, cluster);
    if (!t) return 1;
    // Showing the table may change the current drawing port, so the caller's is put back
    // afterwards.
    GrafPtr saved;
    GetPort(&saved);
    svdShowTable(t);
    SetPort(saved);
    return 0;
}
