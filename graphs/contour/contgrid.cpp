// Grid interpolation over the triangulation and the grid and triangle exports.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "foundation/alerts.h"
#include "foundation/launchdlg.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "graphs/contour/conteng.h"
#include "kit/resource.h"
#include "kit/types.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdretype.h"

namespace {
// crossSign and dotSign use this as an absolute bound on a product, while the box tests in
// contInterpolateGrid scale it by a coordinate.
constexpr double kE = 1e-9;

// Tells on which side of the directed line from a to b the point p lies: 1 for right, -1 for left,
// 0 for on the line within kE. With a (0,0), b (1,0) and p (0,1), c is 0*0 - 1*1 = -1, so p is on
// the left. A point inside a counter-clockwise triangle therefore never gives 1 for its three
// sides.
int crossSign(double px, double py, double ax, double ay, double bx, double by) {
    double c = (px - ax) * (by - ay) - (py - ay) * (bx - ax);
    return std::fabs(c) <= kE ? 0 : c > 0 ? 1 : -1;
}
int dotSign(double v) { return std::fabs(v) <= kE ? 0 : v > 0 ? 1 : -1; }

// The records of the list: triangles, then per hull vertex its vertex and edge records.
struct Rec {
    // Table rows rather than vertex numbers, so they index d->points directly. A triangle fills
    // all three, a hull edge has c = -1, and a hull vertex has b = c = -1.
    int32_t a, b, c;
};
// The order of the result matters: contInterpolateGrid works out a hull position from a record's
// index, so the triangles must stay first and number d->triCount, with vertex and edge records
// alternating after them.
std::vector<Rec> triangleRecords(const ContDataStr *d) {
    std::vector<Rec> r;
    // Each triangle once, from its first vertex in x-then-y order (vertex
    // numbers are in that order), counter-clockwise round that vertex's ring
    // from its first neighbour; the gap outside a hull vertex is no triangle.
    for (int32_t v = 0; v < d->vertCount; v++) {
        int32_t first = d->ringStart[v], end = d->ringStart[v + 1];
        for (int32_t k = first; k < end && end - first > 1; k++) {
            int32_t p = d->ring[k], q = d->ring[k + 1 < end ? k + 1 : first];
            const ContPoint *pv = &d->points[d->vertRow[v]], *pp = &d->points[d->vertRow[p]],
                            *pq = &d->points[d->vertRow[q]];
            // The last neighbour pairs with the first one again. Round an inner vertex that closes
            // the fan; at a hull vertex the pair spans the outside and does not turn
            // counter-clockwise, so it is dropped.
            if (k + 1 == end && triOrient(pv, pp, pq) < 1) continue;
            // A triangle turns up in the rings of its three corners; keeping it just at the lowest
            // vertex number lists it once. Triangle 0, 1, 2 is taken at v = 0 and refused at 1 and
            // 2.
            if (p > v && q > v) r.push_back({d->vertRow[v], d->vertRow[p], d->vertRow[q]});
        }
    }
    // The hull is read as a closed walk whose last entry repeats the first, so a hullLength of 4
    // stands for three corners and gives six records.
    for (int32_t k = 0; k + 1 < d->hullLength; k++) {
        int32_t v = d->vertRow[d->hull[k]], w = d->vertRow[d->hull[k + 1]];
        r.push_back({v, -1, -1});
        r.push_back({v, w, -1});
    }
    return r;
}
}  // namespace

// Fills out with count evenly spaced values, both ends included: 0 to 10 with count 5 gives 0,
// 2.5, 5, 7.5, 10. The caller provides room for count doubles.
void contGridAxis(double minimum, double maximum, int32_t count, double *out) {
    double step = count >= 2 ? (maximum - minimum) / (count - 1) : 0;
    if (step != 0) {
        for (int32_t i = 0; i < count; i++) out[i] = minimum + step * i;
        return;
    }
    // With a single value or an empty range there is no step to derive, so a tenth of the maximum
    // serves, or 0.1 when that is zero. Minimum and maximum both 10 with count 2 give 9.5 and
    // 10.5.
    step = maximum != 0 ? 0.1 * maximum : 0.1;
    for (int32_t i = 0; i < count; i++) out[i] = minimum - step / 2 + step * i;
}

// Clearing the pointers lets a second call pass null to free, which does nothing.
void contGridFree(ContGridSpec *g) {
    free(g->xs), free(g->ys), free(g->zs);
    g->xs = g->ys = g->zs = nullptr;
}

// Fills g with the axes and a z per grid point, and returns the point count, or 0 on a bad size or
// failed allocation. Inside the hull z comes from the triangle's plane, outside it from the
// closest point of the hull. On success the caller owns the three arrays and releases them with
// contGridFree; arrays already held by g would be lost here.
int32_t contInterpolateGrid(ContDataStr *d, ContGridSpec *g) {
    int32_t nx = g->nx, ny = g->ny;
    if (nx < 1 || ny < 1 || (int64_t)nx * ny > contGridMaxPoints) return 0;
    g->xs = (double *)calloc(nx, sizeof(double));
    g->ys = (double *)calloc(ny, sizeof(double));
    g->zs = (double *)calloc((size_t)nx * ny, sizeof(double));
    if (!g->xs || !g->ys || !g->zs) {
        contGridFree(g);
        return 0;
    }
    contGridAxis(d->xMin, d->xMax, nx, g->xs);
    contGridAxis(d->yMin, d->yMax, ny, g->ys);
    // Points that no record reaches keep the missing value.
    for (int64_t k = 0; k < (int64_t)nx * ny; k++) g->zs[k] = numMissingValue();
    g->firstX = g->xs[0], g->lastX = g->xs[nx - 1], g->firstY = g->ys[0], g->lastY = g->ys[ny - 1];
    const ContPoint *pts = d->points;
    std::vector<Rec> recs = triangleRecords(d);
    int32_t nh = d->hullLength - 1;
    for (size_t ri = 0; ri < recs.size(); ri++) {
        const Rec &r = recs[ri];
        const ContPoint &A = pts[r.a];
        // The box starts as the whole grid and is narrowed per kind of record. It just saves work;
        // the exact tests further down decide.
        double x0 = g->firstX, x1 = g->lastX, y0 = g->firstY, y1 = g->lastY;
        if (r.b >= 0 && r.c >= 0) {
            const ContPoint &B = pts[r.b], &C = pts[r.c];
            x0 = std::min({A.x, B.x, C.x}), x1 = std::max({A.x, B.x, C.x});
            y0 = std::min({A.y, B.y, C.y}), y1 = std::max({A.y, B.y, C.y});
        } else if (r.b >= 0) {
            const ContPoint &B = pts[r.b];
            x0 = std::min(A.x, B.x), x1 = std::max(A.x, B.x), y0 = std::min(A.y, B.y), y1 = std::max(A.y, B.y);
            // The hull runs counter-clockwise, so its outside is to the right of an edge. An edge
            // going up opens the box to the last x, one going down to the first x, and likewise
            // for y below.
            if (B.y - A.y > std::fabs(B.y) * kE) x1 = g->lastX;
            if (B.y - A.y < std::fabs(B.y) * kE) x0 = g->firstX;
            if (B.x - A.x > std::fabs(B.x) * kE) y0 = g->firstY;
            if (B.x - A.x < std::fabs(B.x) * kE) y1 = g->lastY;
        } else {
            // The hull vertex's neighbours along the hull.
            int32_t k = (int32_t)(ri - d->triCount) / 2;
            const ContPoint &B = pts[d->vertRow[d->hull[k + 1]]];
            const ContPoint &C = pts[d->vertRow[d->hull[(k + nh - 1) % nh]]];
            // When the hull rises both into and out of this vertex, its outside region lies wholly
            // to the right, so the box can start at A.x. The next three lines do the same for the
            // other directions.
            if (B.y - A.y >= std::fabs(B.y) * kE && A.y - C.y >= std::fabs(A.y) * kE) x0 = A.x;
            if (B.y - A.y <= std::fabs(B.y) * kE && A.y - C.y <= std::fabs(A.y) * kE) x1 = A.x;
            if (B.x - A.x >= std::fabs(B.x) * kE && A.x - C.x >= std::fabs(A.x) * kE) y1 = A.y;
            if (B.x - A.x <= std::fabs(B.x) * kE && A.x - C.x <= std::fabs(A.x) * kE) y0 = A.y;
        }
        if (g->firstX - x1 > std::fabs(g->firstX) * kE || x0 - g->lastX > std::fabs(g->lastX) * kE ||
            g->firstY - y1 > std::fabs(g->firstY) * kE || y0 - g->lastY > std::fabs(g->lastY) * kE)
            continue;
        for (int32_t j = 0; j < ny; j++) {
            double py = g->ys[j];
            if (py < y0 - std::fabs(py) * kE || py - y1 > std::fabs(py) * kE) continue;
            for (int32_t i = 0; i < nx; i++) {
                double px = g->xs[i];
                if (px < x0 - std::fabs(px) * kE || px - x1 > std::fabs(px) * kE) continue;
                double z;
                if (r.b >= 0 && r.c >= 0) {
                    const ContPoint &B = pts[r.b], &C = pts[r.c];
                    if (crossSign(px, py, A.x, A.y, B.x, B.y) > 0 || crossSign(px, py, B.x, B.y, C.x, C.y) > 0 ||
                        crossSign(px, py, C.x, C.y, A.x, A.y) > 0)
                        continue;
                    double dx1 = B.x - A.x, dy1 = B.y - A.y, dz1 = B.z - A.z;
                    double dx2 = C.x - A.x, dy2 = C.y - A.y, dz2 = C.z - A.z;
                    // Normal of the plane through A, B and C. For A (0,0,1), B (1,0,2), C (0,1,3)
                    // it is (-1,-2,1) with D = 1, so the point (0.5,0.25) gets z = 1 + 0.5 + 0.5 =
                    // 2.
                    double Nx = dz2 * dy1 - dz1 * dy2, Ny = dz1 * dx2 - dz2 * dx1, Nz = dy2 * dx1 - dy1 * dx2;
                    if (Nz == 0) continue;
                    double D = Nx * A.x + Ny * A.y + Nz * A.z;
                    z = (D - Nx * px - Ny * py) / Nz;
                } else if (r.b >= 0) {
                    const ContPoint &B = pts[r.b];
                    if (crossSign(px, py, A.x, A.y, B.x, B.y) < 0) continue;
                    double dx = B.x - A.x, dy = B.y - A.y;
                    // Keeps points whose foot on the line falls between A and B; those beyond
                    // either end belong to the vertex records.
                    if (dotSign(dx * (px - A.x) + dy * (py - A.y)) < 0) continue;
                    if (dotSign(-(dx * (px - B.x) + dy * (py - B.y))) < 0) continue;
                    double len = dx * dx + dy * dy;
                    if (len == 0) continue;
                    // Linear between the ends by the position of the foot. From (0,0) with z 10 to
                    // (4,0) with z 20, the point (1,-3) gives 10 + 10 * 4 / 16 = 12.5.
                    z = A.z + (B.z - A.z) * ((px - A.x) * dx + (py - A.y) * dy) / len;
                } else {
                    int32_t k = (int32_t)(ri - d->triCount) / 2;
                    const ContPoint &B = pts[d->vertRow[d->hull[k + 1]]];
                    const ContPoint &C = pts[d->vertRow[d->hull[(k + nh - 1) % nh]]];
                    // A point leaning towards either neighbour is nearer to that edge; what
                    // remains has A as its closest hull point and takes A's z unchanged.
                    if (dotSign((C.x - A.x) * (px - A.x) + (C.y - A.y) * (py - A.y)) >= 1) continue;
                    if (dotSign((B.x - A.x) * (px - A.x) + (B.y - A.y) * (py - A.y)) >= 1) continue;
                    z = A.z;
                }
                // Rows of constant y, x varying fastest. A point on a shared border is written by
                // more than one record, and the last one stands.
                g->zs[(int64_t)j * nx + i] = z;
            }
        }
    }
    return nx * ny;
}

SmdTable *contSaveGridSized(ContDataStr *d, int32_t nx, int32_t ny) {
    if (nx < 1 || ny < 1) {
        alertMessageIndString(134, 19);
        return nullptr;
    }
    if ((int64_t)nx * ny > contGridMaxPoints) {
        alertMessageIndString(134, 20);
        return nullptr;
    }
    ContGridSpec g{};
    g.nx = nx, g.ny = ny;
    // The sizes have passed the same limits by now, so a zero here means an allocation failed; no
    // alert is shown for it.
    if (!contInterpolateGrid(d, &g)) return nullptr;
    // Sizes are checked above against a cap far below 2^31 rows.
    int32_t rows = nx * ny;
    SmdTable *t = smdNew(3, rows);
    bool ok = t != nullptr;
    SmdVar *v[3] = {};
    SmdVar *src[3] = {d->xVar, d->yVar, d->zVar};
    for (int k = 0; ok && k < 3; k++) ok = (v[k] = smdVarCloneInto(d->table, src[k], t)) != nullptr;
    if (ok) ok = smdAppendRows(t, rows) != 0;
    if (ok)
        for (int32_t j = 0; j < ny; j++)
            for (int32_t i = 0; i < nx; i++) {
                // The same index as in contInterpolateGrid, so zs can be read by table row.
                int32_t r = j * nx + i;
                smdVarSetValue(t, v[0], r, &g.xs[i]);
                smdVarSetValue(t, v[1], r, &g.ys[j]);
                smdVarSetValue(t, v[2], r, &g.zs[r]);
            }
    contGridFree(&g);
    if (!ok) {
        if (t) smdDispose(t);
        return nullptr;
    }
    return t;
}

// Writes three rows per record under one running number, hull records included. A single triangle
// gives 1 + 3 + 3 = 7 records and so 21 rows.
SmdTable *contSaveTriangles(ContDataStr *d) {
    std::vector<Rec> recs = triangleRecords(d);
    int32_t k = (int32_t)recs.size();
    SmdTable *t = smdNew(3, 3 * k);
    if (!t) return nullptr;
    Str255 name;
    GetIndString(name, 134, 5);
    SmdVar *v0 = smdVarNew(t, name, 0, smdNumeric, 1, 0);
    bool ok = v0 && smdAddVar(t, v0, -1) >= 0;
    SmdVar *vx = ok ? smdVarCloneInto(d->table, d->xVar, t) : nullptr;
    SmdVar *vy = vx ? smdVarCloneInto(d->table, d->yVar, t) : nullptr;
    ok = ok && vy && smdAppendRows(t, 3 * k) != 0;
    if (!ok) {
        smdDispose(t);
        return nullptr;
    }
    for (int32_t r = 0; r < k; r++) {
        int32_t rows[3] = {recs[r].a, recs[r].b, recs[r].c};
        double num = r + 1;
        for (int e = 0; e < 3; e++) {
            smdVarSetValue(t, v0, 3 * r + e, &num);
            // Unused corners keep their number but get no x or y, so a hull vertex fills one of
            // its three rows and an edge two.
            if (rows[e] < 0) continue;
            double x, y;
            smdVarValue(d->table, d->xVar, rows[e], &x);
            smdVarValue(d->table, d->yVar, rows[e], &y);
            smdVarSetValue(t, vx, 3 * r + e, &x);
            smdVarSetValue(t, vy, 3 * r + e, &y);
        }
    }
    return t;
}

// Asks for the x count and the y count, in that order, and leaves the range checks and their
// alerts to contSaveGridSized.
SmdTable *contSaveGrid(ContDataStr *d) {
    int32_t n[2] = {0, 0};
    if (!dlgAskShorts(176, 2, 4, n)) return nullptr;
    return contSaveGridSized(d, n[0], n[1]);
}
