// Delaunay triangulation by divide and conquer: the sorted points fall into
// small groups (a collinear run, closed by a point off its line), whose
// triangulations are merged pairwise, pass after pass, along the lower and
// upper tangents of neighbouring groups. Each vertex keeps its neighbours in
// a counter-clockwise ring; a hull vertex's ring starts at the next hull
// vertex counter-clockwise.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/alerts.h"
#include "foundation/pstring.h"
#include "graphs/contour/conteng.h"

namespace {
// Serves twice in the geometric tests: as a relative margin scaled by the coordinates' size, and
// as an absolute floor, so a cross product smaller than this counts as zero at every scale.
constexpr double kE = 1.110223024625157e-16;
constexpr double kH = 1.053671212772351e-08;  // the square root of kE

// One entry of a vertex's circular, doubly linked ring. The links are indices into the pool, not
// pointers, so they stay valid when the pool grows; in a freed record next chains the free list
// instead.
struct Adj {
    int32_t nb, next, prev;
};

struct Tri {
    std::vector<double> x, y;
    std::vector<int32_t> first;  // per vertex: its first ring record, or -1
    std::vector<Adj> pool;
    int32_t freeList = -1;

    // The new record is linked to itself, so it is already a valid ring of one. Taking one may
    // grow the pool, so no reference into the pool may be held across this call.
    int32_t take(int32_t nb) {
        int32_t r;
        if (freeList >= 0) r = freeList, freeList = pool[r].next;
        else r = (int32_t)pool.size(), pool.push_back(Adj{});
        pool[r] = Adj{nb, r, r};
        return r;
    }
    // Gives 1 when c lies left of the line from a to b, -1 when right, 0 when on it within
    // rounding. For (0,0), (1,0), (0,1) the cross product is 1, so the answer is 1. A missing
    // vertex (-1) also gives 0, which is what stops the tangent walks at a vertex without
    // neighbours.
    int32_t orient(int32_t a, int32_t b, int32_t c) const {
        if (a < 0 || b < 0 || c < 0) return 0;
        double bx = x[b] - x[a], by = y[b] - y[a], cx = x[c] - x[a], cy = y[c] - y[a];
        double cross = bx * cy - by * cx;
        double t = std::max(kE * (std::fabs(bx) + std::fabs(by)) * (std::fabs(cx) + std::fabs(cy)), kE);
        if (std::fabs(cross) < t) return 0;
        return cross > 0 ? 1 : -1;
    }
    // 1 when d is not inside the circle through a, b and c.
    int32_t inCircle(int32_t a, int32_t b, int32_t c, int32_t d) const {
        // Without a real third point there is no circle, and 1 tells the caller to keep its edge.
        if (c == b || c < 0 || d < 0) return 1;
        double dx1 = x[b] - x[a], dy1 = y[b] - y[a], dx2 = x[c] - x[a], dy2 = y[c] - y[a];
        double cross = dy2 * dx1 - dx2 * dy1;
        // Nearly collinear points have no usable circle. The 0 returned here looks like "inside",
        // so the deletion loops in merge check orient before they delete.
        if (std::fabs(cross) <= std::max(kE * (std::fabs(dy2) + std::fabs(dx2)) * (std::fabs(dy1) + std::fabs(dx1)), kE))
            return 0;
        // The centre is the midpoint of a-c shifted at right angles to it. For a (0,0), b (2,0), c
        // (0,2): cross is 4, t is -1, and the centre comes out at (1,1).
        double t = ((dy2 - dy1) * dy1 + (dx2 - dx1) * dx1) / cross;
        double cx = (x[a] + x[c] - t * dy2) / 2, cy = (y[a] + y[c] + t * dx2) / 2;
        double ra2 = (cx - x[a]) * (cx - x[a]) + (cy - y[a]) * (cy - y[a]);
        double rd2 = (cx - x[d]) * (cx - x[d]) + (cy - y[d]) * (cy - y[d]);
        // A point on the circle counts as outside, so four points on one circle cause no deletion.
        return rd2 * kE + rd2 >= ra2 ? 1 : 0;
    }
    double dist2(int32_t a, int32_t b) const {
        return (x[a] - x[b]) * (x[a] - x[b]) + (y[a] - y[b]) * (y[a] - y[b]);
    }
    int32_t firstNb(int32_t v) const { return v < 0 || first[v] < 0 ? -1 : pool[first[v]].nb; }
    // The ring is circular, so the record before the first is the last; for a hull vertex that is
    // the previous hull vertex counter-clockwise.
    int32_t lastNb(int32_t v) const { return v < 0 || first[v] < 0 ? -1 : pool[pool[first[v]].prev].nb; }
    // The record of w in v's ring: from the one after the first, the first last.
    int32_t find(int32_t v, int32_t w) const {
        if (v < 0 || w < 0 || first[v] < 0) return -1;
        int32_t f = first[v];
        for (int32_t r = pool[f].next;; r = pool[r].next) {
            if (pool[r].nb == w) return r;
            if (r == f) return -1;
        }
    }
    int32_t nbAfter(int32_t v, int32_t w) const {
        int32_t r = find(v, w);
        return r < 0 ? -1 : pool[pool[r].next].nb;
    }
    int32_t nbBefore(int32_t v, int32_t w) const {
        int32_t r = find(v, w);
        return r < 0 ? -1 : pool[pool[r].prev].nb;
    }
    // Leaves first alone, so linking before a ring's first record appends at the ring's end.
    void linkBefore(int32_t at, int32_t r) {
        int32_t p = pool[at].prev;
        pool[r].prev = p, pool[r].next = at;
        pool[p].next = r, pool[at].prev = r;
    }
    // Adds w to v's ring just before c. When c is -1 or not in the ring, w becomes the last
    // neighbour.
    void insertBefore(int32_t v, int32_t w, int32_t c) {
        int32_t r = take(w);
        if (first[v] < 0) {
            first[v] = r;
            return;
        }
        int32_t at = c < 0 ? first[v] : find(v, c);
        if (at < 0) at = first[v];
        linkBefore(at, r);
    }
    // Adds w to v's ring just after c. When c is -1 or not in the ring, w becomes the second
    // neighbour, and first[v] stays as it was.
    void insertAfter(int32_t v, int32_t w, int32_t c) {
        int32_t r = take(w);
        if (first[v] < 0) {
            first[v] = r;
            return;
        }
        int32_t at = c < 0 ? first[v] : find(v, c);
        if (at < 0) at = first[v];
        linkBefore(pool[at].next, r);
    }
    // Takes w out of v's ring; note that the owner of the ring is the second argument here, unlike
    // in the insert methods. If w was first, its successor becomes first.
    void removeNb(int32_t w, int32_t v) {
        int32_t r = find(v, w);
        if (r < 0) return;
        if (pool[r].next == r) first[v] = -1;
        else {
            if (first[v] == r) first[v] = pool[r].next;
            pool[pool[r].prev].next = pool[r].next;
            pool[pool[r].next].prev = pool[r].prev;
        }
        // Only now may next be overwritten, since the unlinking above still reads it.
        pool[r].next = freeList;
        freeList = r;
    }
    void deleteEdge(int32_t v, int32_t w) {
        removeNb(w, v);
        removeNb(v, w);
    }
    // Turns the ring's starting point only; the cyclic order of the neighbours does not change.
    void makeFirst(int32_t v, int32_t w) {
        int32_t r = find(v, w);
        if (r < 0) alertBug(PSTR("failure in makefirst"));
        else first[v] = r;
    }
    void makeLast(int32_t v, int32_t w) {
        int32_t r = find(v, w);
        if (r < 0) alertBug(PSTR("failure in makelast"));
        else first[v] = pool[r].next;
    }
};

// The highest and lowest vertex of a triangulated group, from which the tangent walks start.
struct Group {
    int32_t top, bottom;
};

// Moves l and r along their hulls until neither tested neighbour lies above the line l-r. The
// higher end decides the direction: with l higher both walk clockwise, with r higher
// counter-clockwise. Level tops need no walk.
void upperTangent(const Tri &t, int32_t &l, int32_t &r) {
    if (t.y[l] > t.y[r]) {
        for (;;) {
            if (t.orient(l, r, t.lastNb(r)) >= 1) r = t.lastNb(r);
            else if (t.orient(l, r, t.lastNb(l)) >= 1) l = t.lastNb(l);
            else break;
        }
    } else if (t.y[l] < t.y[r]) {
        for (;;) {
            if (t.orient(l, r, t.firstNb(l)) >= 1) l = t.firstNb(l);
            else if (t.orient(l, r, t.firstNb(r)) >= 1) r = t.firstNb(r);
            else break;
        }
    }
    // Among hull vertices on the tangent itself the ones nearest the other group are taken, so the
    // new edge does not run over a vertex. With l at (0,1), its neighbour at (1,1) and r at (3,1),
    // 9 > 4 moves l to the neighbour.
    for (int32_t c; (c = t.lastNb(l)) >= 0 && t.orient(l, r, c) == 0 && t.dist2(l, r) > t.dist2(c, r);) l = c;
    for (int32_t c; (c = t.firstNb(r)) >= 0 && t.orient(l, r, c) == 0 && t.dist2(l, r) > t.dist2(c, l);) r = c;
}

// The mirror image of upperTangent: orient is asked from r to l, so 1 now means below the line.
void lowerTangent(const Tri &t, int32_t &l, int32_t &r) {
    if (t.y[r] > t.y[l]) {
        for (;;) {
            if (t.orient(r, l, t.firstNb(r)) >= 1) r = t.firstNb(r);
            else if (t.orient(r, l, t.firstNb(l)) >= 1) l = t.firstNb(l);
            else break;
        }
    } else if (t.y[r] < t.y[l]) {
        for (;;) {
            if (t.orient(r, l, t.lastNb(l)) >= 1) l = t.lastNb(l);
            else if (t.orient(r, l, t.lastNb(r)) >= 1) r = t.lastNb(r);
            else break;
        }
    }
    for (int32_t c; (c = t.firstNb(l)) >= 0 && t.orient(l, r, c) == 0 && t.dist2(l, r) > t.dist2(c, r);) l = c;
    for (int32_t c; (c = t.lastNb(r)) >= 0 && t.orient(l, r, c) == 0 && t.dist2(l, r) > t.dist2(c, l);) r = c;
}

// Sews two neighbouring groups together with a base edge l-r that climbs from the lower tangent to
// the upper one. Both tangents must be found before the first cross edge goes in, because they
// read the hulls from the rings.
Group merge(Tri &t, const Group &L, const Group &R) {
    int32_t lt = L.top, rt = R.top, l0 = L.bottom, r0 = R.bottom;
    upperTangent(t, lt, rt);
    lowerTangent(t, l0, r0);
    int32_t l = l0, r = r0;
    // The candidates for the next triangle: the neighbours of l and r on the hull sides that face
    // each other.
    int32_t lc = t.firstNb(l), rc = t.nbBefore(r, t.firstNb(r));
    // Every step adds a cross edge; there are fewer than the vertices' count times three.
    size_t guard = 3 * t.x.size() + 8;
    for (bool done = false; !done && guard-- > 0;) {
        // Tested before the edge is inserted, so the upper tangent itself still gets its edge. The
        // advance at the end of that last pass has no effect, as l and r are not read again.
        done = l == lt && r == rt;
        t.insertBefore(l, r, lc);
        t.insertAfter(r, l, rc);
        bool rightValid = t.orient(l, r, rc) >= 1;
        if (rightValid) {
            int32_t nx = t.nbBefore(r, rc);
            if (nx != l)
                while (t.inCircle(r, rc, nx, l) == 0) {
                    // Here nx is not clockwise from rc, so there is no triangle r, rc, nx behind
                    // the edge to give up.
                    if (t.orient(r, rc, nx) >= 0) break;
                    t.deleteEdge(r, rc);
                    rc = nx;
                    nx = t.nbBefore(r, nx);
                }
        }
        bool leftValid = t.orient(l, r, lc) >= 1;
        if (leftValid) {
            int32_t nx = t.nbAfter(l, lc);
            if (nx != r)
                while (t.inCircle(l, lc, nx, r) == 0) {
                    if (t.orient(l, lc, nx) <= 0) break;
                    t.deleteEdge(l, lc);
                    lc = nx;
                    nx = t.nbAfter(l, nx);
                }
        }
        auto advanceL = [&] {
            int32_t n2 = lc;
            // Looked up with the old l, so it must come before l moves on.
            lc = t.nbAfter(n2, l);
            l = n2;
        };
        auto advanceR = [&] {
            int32_t n2 = rc;
            rc = t.nbBefore(n2, r);
            r = n2;
        };
        if (!rightValid) advanceL();
        else if (!leftValid) advanceR();
        else if (t.inCircle(l, r, rc, lc) == 1) advanceR();
        else advanceL();
    }
    t.makeFirst(l0, r0);
    t.makeLast(r0, l0);
    t.makeFirst(rt, lt);
    t.makeLast(lt, rt);
    int32_t a = l0, b = r0;
    size_t steps = t.x.size() + 2;
    // Walks the joined hull counter-clockwise from the lower tangent. Each ring must start at the
    // next hull vertex again, or later tangent walks and the final hull would follow inner edges.
    // The step count bounds the walk if it does not close.
    do {
        int32_t c = t.nbAfter(b, a);
        if (c < 0) break;
        if (t.firstNb(b) != c) t.makeFirst(b, c);
        a = b, b = c;
    } while (a != l0 && steps-- > 0);
    Group g;
    g.top = t.y[L.top] > t.y[R.top] ? L.top : R.top;
    g.bottom = t.y[L.bottom] < t.y[R.bottom] ? L.bottom : R.bottom;
    return g;
}

// The first groups: a collinear run from p1, closed by the first point off
// its line (the apex), with their rings, tops and bottoms.
std::vector<Group> initialGroups(Tri &t, int32_t n, std::vector<int32_t> &changedY) {
    std::vector<Group> groups;
    for (int32_t p1 = 0; p1 < n;) {
        int32_t k = p1 + 1, s = 0;  // the group is p1 .. k - 1
        while (k < n) {
            // Two points always fit a line, so testing starts with the third. If 0, 1, 2 are
            // collinear and 3 is not, the group is 0 to 3 and the next starts at 4.
            if (k - p1 >= 2) {
                s = t.orient(p1, k - 1, k);
                if (s != 0) {
                    k++;
                    break;
                }
            }
            k++;
        }
        int32_t last = k - 1;
        // The chain p1 .. last, each ring (next, previous).
        for (int32_t j = p1; j <= last; j++) {
            if (j < last) t.insertAfter(j, j + 1, -1);
            if (j > p1) t.insertAfter(j, j - 1, -1);
        }
        // The fan from the apex to the run.
        if (s != 0) {
            int32_t pk = last;
            for (int32_t j = p1; j <= last - 2; j++) {
                // The apex's side decides the ring order. With run 0, 1, 2 and apex 3 on the left,
                // the apex's ring grows as 2, 0, 1, and the turn after the loop makes it 0, 1, 2.
                if (s == 1) {
                    t.insertAfter(j, pk, -1);
                    t.insertBefore(pk, j, -1);
                } else {
                    t.insertBefore(j, pk, -1);
                    t.first[j] = t.pool[t.first[j]].next;
                    t.insertAfter(pk, j, -1);
                }
            }
            if (s == 1) t.first[pk] = t.pool[t.first[pk]].next;
            else t.first[last - 1] = t.pool[t.first[last - 1]].next;
        }
        Group g{p1, p1};
        for (int32_t j = p1 + 1; j <= last; j++) {
            // Heights that differ by no more than about one part in 10^8 count as level, and the
            // earlier vertex is kept.
            if (t.y[j] - t.y[g.top] > kH * std::fabs(t.y[g.top])) g.top = j;
            if (t.y[g.bottom] - t.y[j] > kH * std::fabs(t.y[g.bottom])) g.bottom = j;
        }
        // A level group would have no distinct top and bottom, so its ends are tilted slightly: at
        // height 5 by 5e-12 each way. The vertices are noted so that the caller can store the new
        // heights.
        if (t.y[g.top] == t.y[g.bottom]) {
            double y0 = t.y[g.top], d = y0 != 0 ? 1e-12 * std::fabs(y0) : 1e-12;
            t.y[p1] -= d;
            t.y[last] += d;
            changedY.push_back(p1);
            changedY.push_back(last);
            g.bottom = p1, g.top = last;
        }
        groups.push_back(g);
        p1 = last + 1;
    }
    return groups;
}
}  // namespace

// Returns 1 when triangles and a closed hull were stored, otherwise 0. The rings, triangles and
// hull hold positions in the sorted order; vertRow turns these into rows of points.
int32_t contDelaunay(ContDataStr *d) {
    int32_t n = d->pointCount;
    if (n < 3) return 0;
    Tri t;
    t.x.resize(n), t.y.resize(n), t.first.assign(n, -1);
    // A planar triangulation has fewer than 3n edges, and each edge takes two records.
    t.pool.reserve(6 * (size_t)n + 6);
    for (int32_t i = 0; i < n; i++) t.x[i] = d->points[d->rowMap[i]].x, t.y[i] = d->points[d->rowMap[i]].y;
    std::vector<int32_t> changedY;
    std::vector<Group> groups = initialGroups(t, n, changedY);
    // Only adjacent groups are merged, and their order is kept; an odd one out waits for the next
    // pass, so 5 groups become 3, then 2, then 1.
    while (groups.size() > 1) {
        std::vector<Group> next;
        for (size_t i = 1; i <= groups.size(); i += 2) {
            if (i < groups.size()) next.push_back(merge(t, groups[i - 1], groups[i]));
            else next.push_back(groups[i - 1]);
        }
        groups.swap(next);
    }
    for (int32_t v : changedY) d->points[d->rowMap[v]].y = t.y[v];
    // Rings into the record's arrays.
    free(d->vertRow), free(d->ringStart), free(d->ring), free(d->tris), free(d->hull);
    // Cleared at once, so an early return below leaves no pointer to freed memory.
    d->vertRow = d->ringStart = d->ring = d->tris = d->hull = nullptr;
    size_t total = 0;
    for (int32_t v = 0; v < n; v++) {
        if (t.first[v] < 0) continue;
        int32_t f = t.first[v], r = f;
        do total++, r = t.pool[r].next;
        while (r != f);
    }
    d->vertCount = n;
    d->vertRow = (int32_t *)malloc(sizeof(int32_t) * (size_t)n);
    // One entry more than there are vertices: v's ring runs from ringStart[v] up to, but not
    // including, ringStart[v + 1], also for the last vertex.
    d->ringStart = (int32_t *)malloc(sizeof(int32_t) * ((size_t)n + 1));
    d->ring = (int32_t *)malloc(sizeof(int32_t) * (total + 1));
    if (!d->vertRow || !d->ringStart || !d->ring) return 0;
    int32_t pos = 0;
    for (int32_t v = 0; v < n; v++) {
        d->vertRow[v] = d->rowMap[v];
        d->ringStart[v] = pos;
        if (t.first[v] < 0) continue;
        int32_t f = t.first[v], r = f;
        do d->ring[pos++] = t.pool[r].nb, r = t.pool[r].next;
        while (r != f);
    }
    d->ringStart[n] = pos;
    // Triangles: each once, from its first vertex, round that vertex's ring.
    std::vector<int32_t> tris;
    for (int32_t v = 0; v < n; v++) {
        int32_t s = d->ringStart[v], e = d->ringStart[v + 1];
        for (int32_t k = s; k < e && e - s > 1; k++) {
            int32_t p = d->ring[k], q = d->ring[k + 1 < e ? k + 1 : s];
            // The pair that wraps from last to first spans the outside at a hull vertex. In a
            // single triangle vertex 0 has the ring 1, 2; the pair 2, 1 turns clockwise and is
            // skipped.
            if (k + 1 == e && t.orient(v, p, q) < 1) continue;
            if (p > v && q > v) tris.push_back(v), tris.push_back(p), tris.push_back(q);
        }
    }
    d->triCount = (int32_t)tris.size() / 3;
    // The extra element keeps the size above zero, so null means failure even when there are no
    // triangles.
    d->tris = (int32_t *)malloc(sizeof(int32_t) * (tris.size() + 1));
    if (!d->tris) return 0;
    if (!tris.empty()) memcpy(d->tris, tris.data(), sizeof(int32_t) * tris.size());
    // The hull: first neighbours from vertex 0 until it comes back.
    std::vector<int32_t> hull{0};
    int32_t v = t.firstNb(0);
    while (v > 0 && (int32_t)hull.size() <= n) hull.push_back(v), v = t.firstNb(v);
    // Points all on one line end here, having no triangles.
    if (v != 0 || d->triCount == 0) return 0;
    // The start is repeated to close the ring, so a triangle gives 0, 1, 2, 0 and a length of 4.
    hull.push_back(0);
    d->hullLength = (int32_t)hull.size();
    d->hull = (int32_t *)malloc(sizeof(int32_t) * hull.size());
    if (!d->hull) return 0;
    memcpy(d->hull, hull.data(), sizeof(int32_t) * hull.size());
    return 1;
}
