// The contour engine: gathering, check, Delaunay triangulation, level curves.
#include "graphs/contour/conteng.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/alerts.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "kit/resource.h"
#include "kit/types.h"
#include "table/rowstate.h"
#include "table/smdata.h"
#include "table/smdcell.h"

namespace {
// This is 2 to the power -53. It scales the rounding tolerance in triOrient and is also the
// absolute limit under which a z range counts as flat.
constexpr double kEps = 1.110223024625157e-16;
constexpr double kTiny = 2.225073858507202e-308;

void stopAlert134(int16_t index, ConstStr255Param text) {
    Str255 s;
    pstrIndStringParam(134, index, text, s);
    alertStopText(s, PSTR(""), PSTR(""), PSTR(""));
}

// The jitter's own generator, so one seed gives one computation.
uint32_t nextDraw(uint32_t *state) {
    *state = *state * 1103515245u + 12345u;
    // The low bits of such a generator repeat quickly, so the result comes from bits 16 to 30 and
    // lies in 0..32767. The caller keeps the full 32-bit state.
    return (*state >> 16) & 0x7FFF;
}

// Asks for at least one element, so a null result means that memory ran out, never that the count
// was zero. The memory is zeroed and is released with free().
template <class T> T *allocN(int64_t n) {
    if (n < 1) n = 1;
    return (T *)calloc((size_t)n, sizeof(T));
}
}  // namespace

// Sign of the cross product of ab and ac: 1 when a, b, c turn counter-clockwise, -1 clockwise, 0
// when nearly on a line or when a pointer is null. For (0,0), (1,0), (0,1) the cross product is 1
// × 1 - 0 × 0 = 1, so the result is 1.
int32_t triOrient(const ContPoint *a, const ContPoint *b, const ContPoint *c) {
    if (!a || !b || !c) return 0;
    double bx = b->x - a->x, by = b->y - a->y, cx = c->x - a->x, cy = c->y - a->y;
    double cross = bx * cy - by * cx;
    // The tolerance grows with the lengths of both sides, as the rounding error of the products
    // does, and never falls below kEps.
    double t = std::max(kEps * (std::fabs(bx) + std::fabs(by)) * (std::fabs(cx) + std::fabs(cy)), kEps);
    if (std::fabs(cross) < t) return 0;
    return cross > 0 ? 1 : -1;
}

// Releases the arrays but not the record itself or its table. The pointers become null because
// contCollectData and later calls free them again.
void contDataFree(ContDataStr *d) {
    free(d->points);
    free(d->rowMap);
    free(d->vertRow);
    free(d->ringStart);
    free(d->ring);
    free(d->tris);
    free(d->hull);
    d->points = nullptr;
    d->rowMap = d->vertRow = d->ringStart = d->ring = d->tris = d->hull = nullptr;
    d->vertCount = d->triCount = d->hullLength = 0;
}

// Returns the number of usable rows, 0 when the data cannot be contoured, or -1 when memory runs
// out. A rowCount of 0 asks for new arrays sized from the table; otherwise points and rowMap must
// already hold rowCount entries. One pass finds the z range, which the jitter needs, and a second
// one stores the points.
int32_t contCollectData(ContDataStr *d) {
    bool fresh = false;
    if (d->rowCount == 0) {
        int32_t n = d->table ? smdGetRowCount(d->table) : 0;
        if (n <= 0) return 0;
        free(d->points);
        free(d->rowMap);
        d->points = allocN<ContPoint>(n);
        d->rowMap = allocN<int32_t>(n);
        if (!d->points || !d->rowMap) {
            free(d->points), free(d->rowMap);
            d->points = nullptr, d->rowMap = nullptr;
            return -1;
        }
        d->rowCount = n;
        fresh = true;
    }
    int32_t n = d->rowCount;
    uint16_t *states = d->table ? smdGetRowStates(d->table) : nullptr;
    // Starts from the stored point and lets the table override it: x and y only while their read
    // flags are set, z whenever there is a z column.
    auto readRow = [&](int32_t r, double *x, double *y, double *z) {
        ContPoint &p = d->points[r];
        *x = p.x, *y = p.y, *z = p.z;
        if (d->table) {
            if (d->flags & contFlagReadX) smdVarValue(d->table, d->xVar, r, x);
            if (d->flags & contFlagReadY) smdVarValue(d->table, d->yVar, r, y);
            if (d->zVar) smdVarValue(d->table, d->zVar, r, z);
        }
    };
    auto excluded = [&](int32_t r) { return states && (states[r] & rsExcluded); };
    // Only arrays made by this call are released; arrays that came with the record stay. Setting
    // rowCount back to 0 makes the next call allocate again.
    auto fail = [&](int32_t code) {
        if (fresh) {
            free(d->points), free(d->rowMap);
            d->points = nullptr, d->rowMap = nullptr;
            d->rowCount = 0;
        }
        return code;
    };
    // zLow is both input and output. A value set beforehand is the jitter's reference and skips
    // the flat-z test; a missing one is replaced by the smallest z. Either way it ends up as the
    // smallest jittered z.
    double ref = d->zLow;
    double zlo = 1.7976931348623155e308, zhi = -1.7976931348623155e308;
    for (int32_t r = 0; r < n; r++) {
        if (excluded(r)) continue;
        double x, y, z;
        readRow(r, &x, &y, &z);
        if (numIsMissing(z) || !std::isfinite(z)) continue;
        zlo = std::min(zlo, z), zhi = std::max(zhi, z);
    }
    if (numIsMissing(d->zLow)) {
        // With no usable z at all, zlo stays above zhi. That case passes this test and is caught
        // by the count of usable rows further down.
        if (zlo <= zhi && zhi - zlo < kEps) {
            Str255 name;
            pstrCopy(d->zVar ? smdVarName(d->zVar) : PSTR("Z"), name);
            stopAlert134(17, name);
            return fail(0);
        }
        ref = zlo;
    }
    // The jitter is relative to the z range: an absolute one vanishes in the
    // rounding of large z and leaves ties that the tracing cannot split.
    double scale = zlo <= zhi ? std::max(1.0, std::max(zhi - zlo, std::fabs(ref))) : 1.0;
    uint32_t seed = d->jitterSeed ? d->jitterSeed : 1;
    double xmn = 1.7976931348623155e308, xmx = -xmn, ymn = xmn, ymx = -xmn, zmn = xmn, zmx = -xmn;
    // rowMap is filled from both ends: usable rows ascending from the front, rejected ones from
    // the back. With 5 rows of which 1 and 3 are rejected it becomes 0, 2, 4, 3, 1.
    int32_t front = 0, back = n - 1;
    for (int32_t r = 0; r < n; r++) {
        double x, y, z;
        bool ok = !excluded(r);
        if (ok) {
            readRow(r, &x, &y, &z);
            ok = !numIsMissing(x) && !numIsMissing(y) && !numIsMissing(z) && std::isfinite(x) && std::isfinite(y) &&
                 std::isfinite(z);
        }
        if (!ok) {
            d->rowMap[back--] = r;
            continue;
        }
        double u = nextDraw(&seed) / 32767.0 * d->tolerance * scale;
        // A value at the reference, or within the jitter above or below it, moves down instead of
        // up. With tolerance 0.001, z from 10 to 60 and reference 10, scale is 50 and the largest
        // u is 0.05: z = 10 becomes 9.95, while z = 20 becomes 20.05.
        if (std::fabs(z - ref) <= u) u = -u;
        z += u;
        // The record's field order is x, z, y, so z goes second here.
        d->points[r] = ContPoint{x, z, y};
        xmn = std::min(xmn, x), xmx = std::max(xmx, x);
        ymn = std::min(ymn, y), ymx = std::max(ymx, y);
        zmn = std::min(zmn, z), zmx = std::max(zmx, z);
        d->rowMap[front++] = r;
    }
    if (front < 3) {
        stopAlert134(3, d->table ? smdGetNameC(d->table) : PSTR(""));
        return fail(0);
    }
    d->xMin = xmn, d->xMax = xmx, d->yMin = ymn, d->yMax = ymx, d->zLow = zmn, d->zMax = zmx;
    d->pointCount = front;
    // From now on the points block is the source of x and y; a later call reads them from the
    // table only if the flags are set again.
    d->flags &= ~(uint32_t)(contFlagReadX | contFlagReadY);
    return front;
}

// Scales x and y to 0..1, sorts rowMap by position and moves near-duplicates behind the distinct
// points. The points stay scaled on success, so contRestoreScale must follow once the triangles
// are made.
int32_t contCheckData(ContDataStr *d) {
    int32_t n = d->pointCount;
    double sx = d->xMax - d->xMin > kTiny ? 1.0 / (d->xMax - d->xMin) : 1.0;
    double sy = d->yMax - d->yMin > kTiny ? 1.0 / (d->yMax - d->yMin) : 1.0;
    double lx = 0, ly = 0;
    for (int32_t k = 0; k < n; k++) {
        ContPoint &p = d->points[d->rowMap[k]];
        // Cutting to five decimals puts the points on a fine lattice, and the loss remains after
        // rescaling. With x from 10 to 40, x = 20 becomes 0.33333 and comes back as 19.9999.
        p.x = std::trunc((p.x - d->xMin) * sx * 100000.0) / 100000.0;
        p.y = std::trunc((p.y - d->yMin) * sy * 100000.0) / 100000.0;
        lx = std::max(lx, p.x), ly = std::max(ly, p.y);
    }
    ContPoint *pts = d->points;
    std::sort(d->rowMap, d->rowMap + n, [pts](int32_t a, int32_t b) {
        if (pts[a].x != pts[b].x) return pts[a].x < pts[b].x;
        if (pts[a].y != pts[b].y) return pts[a].y < pts[b].y;
        // The row number breaks ties, so the order is the same on each run and the lowest row of
        // exactly coinciding points comes first.
        return a < b;
    });
    double tol = (lx + ly) * d->tolerance;
    std::vector<char> dup(n, 0);
    int32_t kept = n;
    // Only neighbours in sorted order are compared, each with the one before it. A run of points
    // that are each within tol of the previous one therefore shrinks to its first.
    for (int32_t k = n - 2; k >= 0; k--) {
        const ContPoint &a = pts[d->rowMap[k]], &b = pts[d->rowMap[k + 1]];
        if (std::fabs(a.x - b.x) < tol && std::fabs(a.y - b.y) < tol) dup[k + 1] = 1, kept--;
    }
    if (kept < n) {
        std::vector<int32_t> front, marked;
        for (int32_t k = 0; k < n; k++) (dup[k] ? marked : front).push_back(d->rowMap[k]);
        for (int32_t k = 0; k < kept; k++) d->rowMap[k] = front[k];
        // Dropped rows are stored as the complement, which is negative even for row 0: row 0
        // becomes -1, row 7 becomes -8. Applying ~ again gives the row back.
        for (size_t k = 0; k < marked.size(); k++) d->rowMap[kept + (int32_t)k] = ~marked[k];
    }
    Str255 name;
    pstrCopy(d->table ? smdGetNameC(d->table) : PSTR(""), name);
    if (kept < 3) {
        d->pointCount = kept;
        stopAlert134(3, name);
        return 0;
    }
    // Dropping duplicates is only reported, with the kept and the former count; the computation
    // goes on.
    if (kept < n) {
        Str255 s;
        GetIndString(s, 134, 2);
        pstrReplaceParam(s, PSTR("%0"), name);
        pstrReplaceParamLong(s, PSTR("%1"), kept);
        pstrReplaceParamLong(s, PSTR("%2"), n);
        alertStopText(s, PSTR(""), PSTR(""), PSTR(""));
    }
    d->pointCount = kept;
    return 1;
}

int32_t contTriangulate(ContDataStr *d) { return contDelaunay(d); }

// Undoes the scaling of contCheckData for the first pointCount rows. It relies on the same minima
// and maxima and must run once per check, since a second run would stretch the points again.
void contRestoreScale(ContDataStr *d) {
    double fx = d->xMax - d->xMin >= kTiny ? d->xMax - d->xMin : 1.0;
    double fy = d->yMax - d->yMin >= kTiny ? d->yMax - d->yMin : 1.0;
    for (int32_t k = 0; k < d->pointCount; k++) {
        ContPoint &p = d->points[d->rowMap[k]];
        p.x = p.x * fx + d->xMin;
        p.y = p.y * fy + d->yMin;
    }
}

// With z = 10 at p0, z = 20 at p1 and level 12, t is 0.2, so the point lies a fifth of the way
// from p0 to p1.
void contInterpolate(const ContPoint *p0, const ContPoint *p1, double level, double *x, double *y) {
    double dz = p1->z - p0->z;
    // An edge whose ends both lie on the level has no single crossing: take its middle.
    double t = dz != 0 ? (level - p0->z) / dz : 0.5;
    *x = p0->x + t * (p1->x - p0->x);
    *y = p0->y + t * (p1->y - p0->y);
}

// Accepts the edge in either direction. Because the hull list repeats its first vertex at the end,
// the closing edge is found like the others; -1 means an inner edge.
int32_t contHullEdgeIndex(const ContDataStr *d, int32_t v, int32_t w) {
    for (int32_t k = 0; k + 1 < d->hullLength; k++)
        if ((d->hull[k] == v && d->hull[k + 1] == w) || (d->hull[k] == w && d->hull[k + 1] == v)) return k;
    return -1;
}

// Each curve owns its points, so these go before the array that holds them. The data record is
// left alone.
void contEngineFree(GContStr *e) {
    if (e->curves)
        for (int32_t i = 0; i < e->curveCount; i++) free(e->curves[i].points);
    free(e->curves);
    e->curves = nullptr;
    e->curveCount = 0;
    free(e->levels);
    free(e->levelStates);
    free(e->colours);
    e->levels = nullptr;
    e->levelStates = e->colours = nullptr;
    e->levelCount = 0;
}

namespace {
struct Traced {
    std::vector<double> pts;  // x, y
    int32_t headA, headB, tailA, tailB;
    bool closed;
    int32_t firstA;
};
}  // namespace

// Each triangle crossed by a level has two crossed edges (z at or above the
// level counts as above); a curve runs from triangle to triangle through them.
int32_t contBuildCurves(GContStr *e) {
    ContDataStr *d = e->data;
    int32_t nt = d->triCount;
    const int32_t *T = d->tris;
    auto P = [&](int32_t v) -> const ContPoint * { return &d->points[d->vertRow[v]]; };
    // Edge → its one or two triangles.
    struct EdgeTris {
        int32_t a, b, t0, t1;
    };
    std::vector<EdgeTris> et;
    et.reserve(3 * nt);
    for (int32_t t = 0; t < nt; t++)
        for (int k = 0; k < 3; k++) {
            int32_t a = T[3 * t + k], b = T[3 * t + (k + 1) % 3];
            // Storing the smaller vertex first makes the two copies of a shared side equal,
            // whichever way each triangle runs through it.
            et.push_back({std::min(a, b), std::max(a, b), t, -1});
        }
    std::sort(et.begin(), et.end(), [](const EdgeTris &p, const EdgeTris &q) {
        return p.a != q.a ? p.a < q.a : p.b != q.b ? p.b < q.b : p.t0 < q.t0;
    });
    std::vector<EdgeTris> edges;
    for (size_t i = 0; i < et.size(); i++) {
        // Equal sides are adjacent after the sort, so the second copy only adds its triangle.
        // Triangles (0,1,2) and (0,2,3) give edge (0,2) with t0 = 0 and t1 = 1, while (0,1) keeps
        // t1 = -1, the mark of a hull edge.
        if (!edges.empty() && edges.back().a == et[i].a && edges.back().b == et[i].b)
            edges.back().t1 = et[i].t0;
        else
            edges.push_back(et[i]);
    }
    auto findEdge = [&](int32_t a, int32_t b) -> int32_t {
        EdgeTris key{std::min(a, b), std::max(a, b), -1, -1};
        auto it = std::lower_bound(edges.begin(), edges.end(), key, [](const EdgeTris &p, const EdgeTris &q) {
            return p.a != q.a ? p.a < q.a : p.b < q.b;
        });
        return it != edges.end() && it->a == key.a && it->b == key.b ? (int32_t)(it - edges.begin()) : -1;
    };
    std::vector<ContCurveRec> out;
    // Entry 0 is the hull outline, told from the level curves by level index -1. Its points hold
    // hullLength pairs including the closing one, but its pointCount leaves that pair out; a
    // traced curve's pointCount includes it.
    ContCurveRec hullRec{};
    hullRec.segCount = d->hullLength;
    hullRec.pointCount = d->hullLength - 1;
    hullRec.levelIndex = -1;
    hullRec.level = numMissingValue();
    hullRec.points = allocN<double>(2 * (int64_t)d->hullLength);
    if (!hullRec.points) return 0;
    double hminx = 1e308;
    for (int32_t k = 0; k < d->hullLength; k++) {
        hullRec.points[2 * k] = P(d->hull[k])->x, hullRec.points[2 * k + 1] = P(d->hull[k])->y;
        hminx = std::min(hminx, P(d->hull[k])->x);
    }
    // The clamp comes before the cast because converting a double outside the int32_t range is
    // undefined.
    hullRec.minX = (int32_t)std::trunc(std::max(-2e9, std::min(2e9, hminx)));
    hullRec.startRow = d->vertRow[d->hull[0]];
    out.push_back(hullRec);
    int32_t h = d->hullLength - 1;
    std::vector<char> used(edges.size());
    for (int32_t li = 0; li < e->levelCount; li++) {
        double L = e->levels[li];
        // A vertex exactly on the level counts as above, so no curve passes ambiguously through a
        // vertex, and a triangle has either no crossed edge or exactly two.
        auto above = [&](int32_t v) { return P(v)->z >= L; };
        auto crossed = [&](int32_t ei) { return above(edges[ei].a) != above(edges[ei].b); };
        std::fill(used.begin(), used.end(), 0);
        // The other crossed edge of triangle t.
        auto otherEdge = [&](int32_t t, int32_t ei) -> int32_t {
            for (int k = 0; k < 3; k++) {
                int32_t f = findEdge(T[3 * t + k], T[3 * t + (k + 1) % 3]);
                if (f != ei && crossed(f)) return f;
            }
            return -1;
        };
        // Goes from triangle to triangle, marking edges, until it leaves through a hull edge,
        // where t becomes -1, or meets a used edge. That used edge is still appended, so a closed
        // curve's chain ends with its starting edge.
        auto walk = [&](int32_t ei, int32_t t, std::vector<int32_t> &chain) {
            while (t >= 0) {
                int32_t f = otherEdge(t, ei);
                if (f < 0 || used[f]) {
                    if (f >= 0) chain.push_back(f);
                    break;
                }
                used[f] = 1;
                chain.push_back(f);
                t = edges[f].t0 == t ? edges[f].t1 : edges[f].t0;
                ei = f;
            }
        };
        // Open curves start on hull edges, then the closed ones.
        for (int pass = 0; pass < 2; pass++)
            for (int32_t ei = 0; ei < (int32_t)edges.size(); ei++) {
                if (used[ei] || !crossed(ei)) continue;
                bool onHull = edges[ei].t1 < 0;
                // The walk follows one direction only, so an open curve begun at an inner edge
                // would lose its other half. Once the hull edges are done, the crossed edges left
                // belong to closed curves.
                if ((pass == 0) != onHull) continue;
                used[ei] = 1;
                std::vector<int32_t> chain{ei};
                walk(ei, edges[ei].t0, chain);
                bool closed = !onHull && chain.size() > 1 && chain.back() == ei;
                if (closed) chain.pop_back();
                // Points in chain order; open curves run from hull edge to hull edge.
                std::vector<int32_t> ins;
                int32_t headE = chain.front(), tailE = chain.back();
                if (!closed && chain.size() > 1) {
                    int32_t i = contHullEdgeIndex(d, edges[headE].a, edges[headE].b);
                    int32_t j = contHullEdgeIndex(d, edges[tailE].a, edges[tailE].b);
                    if (i >= 0 && j >= 0 && i != j) {
                        // An open curve is closed along the hull from its tail edge j round to its
                        // head edge i, which adds (i - j) mod h vertices. If the other way has
                        // fewer, the chain is reversed. With h = 6, i = 1, j = 3 the counts are 4
                        // and 2, so the ends swap and only hull vertices 2 and 3 are added.
                        int32_t d1 = ((i - j) % h + h) % h, d2 = ((j - i) % h + h) % h;
                        if (d1 > d2) {
                            std::reverse(chain.begin(), chain.end());
                            std::swap(i, j);
                        }
                        for (int32_t k = (j + 1) % h;; k = (k + 1) % h) {
                            ins.push_back(d->hull[k]);
                            if (k == i) break;
                        }
                    }
                }
                std::vector<double> pts;
                // The hull vertices come first and the crossings after them, so the first crossing
                // sits at pair index ins.size(), on which the anchor below relies.
                for (int32_t v : ins) pts.push_back(P(v)->x), pts.push_back(P(v)->y);
                for (int32_t f : chain) {
                    double px, py;
                    contInterpolate(P(edges[f].a), P(edges[f].b), L, &px, &py);
                    pts.push_back(px), pts.push_back(py);
                }
                pts.push_back(pts[0]), pts.push_back(pts[1]);
                ContCurveRec c{};
                c.segCount = (int32_t)chain.size();
                c.pointCount = (int32_t)pts.size() / 2;
                c.points = allocN<double>((int64_t)pts.size());
                if (!c.points) {
                    for (auto &r : out) free(r.points);
                    return 0;
                }
                memcpy(c.points, pts.data(), sizeof(double) * pts.size());
                double mx = 1e308;
                for (int32_t k = 0; k + 1 < c.pointCount; k++) mx = std::min(mx, pts[2 * k]);
                if (c.pointCount == 1) mx = pts[0];
                c.minX = (int32_t)std::trunc(std::max(-2e9, std::min(2e9, mx)));
                c.startRow = ins.empty() ? d->vertRow[edges[chain.front()].a] : d->vertRow[ins[0]];
                // The anchor lies off the hull: an open curve's ends sit on
                // hull edges, which bound other curves' polygons too, so an
                // end would nest by rounding.
                int32_t at = (int32_t)ins.size();
                if (at == 0 || c.segCount < 2) {
                    c.anchorX = pts[0], c.anchorY = pts[1];
                } else if (c.segCount < 3) {
                    // With just two crossings, both are on the hull, so their midpoint inside the
                    // triangle serves.
                    c.anchorX = (pts[2 * at] + pts[2 * at + 2]) / 2, c.anchorY = (pts[2 * at + 1] + pts[2 * at + 3]) / 2;
                } else {
                    // The second crossing of a longer open curve lies on an inner edge.
                    c.anchorX = pts[2 * at + 2], c.anchorY = pts[2 * at + 3];
                }
                c.levelIndex = li;
                c.level = L;
                out.push_back(c);
            }
    }
    e->curveCount = (int32_t)out.size();
    e->curves = allocN<ContCurveRec>(e->curveCount);
    if (!e->curves) {
        for (auto &r : out) free(r.points);
        return 0;
    }
    // The records are copied with their point pointers, so ownership passes to e->curves and out
    // must not free them.
    memcpy(e->curves, out.data(), sizeof(ContCurveRec) * out.size());
    return 1;
}

// Expects collected data and levels already in place; returns 1 on success and 0 on failure. The
// check and triangulation run only when the data changed, so new levels alone reuse the triangles.
int32_t contEngine(GContStr *e) {
    ContDataStr *d = e->data;
    if (d->flags & contFlagDataChanged) {
        if (!contCheckData(d)) return 0;
        if (!contTriangulate(d)) {
            // All distinct points on one line: no triangle to contour.
            stopAlert134(18, d->table ? smdGetNameC(d->table) : PSTR(""));
            return 0;
        }
        // Must come before the tracing, so that the curves are in the data's own units.
        contRestoreScale(d);
        d->flags &= ~(uint32_t)contFlagDataChanged;
    }
    // Only the old curves go here; contEngineFree would also drop the levels that the tracing is
    // about to use.
    if (e->curves) {
        for (int32_t i = 0; i < e->curveCount; i++) free(e->curves[i].points);
        free(e->curves);
        e->curves = nullptr;
    }
    if (!contBuildCurves(e)) {
        contEngineFree(e);
        return 0;
    }
    contSortCurves(e);
    contSetBands(e);
    return 1;
}
