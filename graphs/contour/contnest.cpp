// Nesting of the closed curves by containment, and the band of levels that
// fills each curve's inside.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "graphs/contour/conteng.h"

namespace {
// This is an absolute tolerance, not one scaled to the coordinates, so for large values the tests
// in onSegment come close to plain equality.
constexpr double kT = 1.110223024625157e-16;

bool onSegment(double x0, double y0, double x1, double y1, double xq, double yq) {
    if ((std::fabs(x0 - xq) < kT && std::fabs(y0 - yq) < kT) || (std::fabs(x1 - xq) < kT && std::fabs(y1 - yq) < kT))
        return true;
    // An axis in which both ends agree has no usable parameter, so there the point must share the
    // coordinate. On a slanted segment the parameters tx and ty must agree. From (0,0) to (4,2)
    // the point (2,1) gives 0.5 for both and lies on it, while (2,2) gives 0.5 and 1 and does not.
    bool hasX = std::fabs(x0 - x1) >= kT, hasY = std::fabs(y0 - y1) >= kT;
    if (!hasX && std::fabs(x0 - xq) >= kT) return false;
    if (!hasY && std::fabs(y0 - yq) >= kT) return false;
    double tx = hasX ? (xq - x1) / (x0 - x1) : 0, ty = hasY ? (yq - y1) / (y0 - y1) : 0;
    if (hasX && hasY && std::fabs(ty - tx) >= kT) return false;
    double t = hasX ? tx : ty;
    return t >= 0 && t <= 1;
}

bool inside(const ContCurveRec *c, double x, double y) {
    return contPointInPolygon(x, y, c->points, c->pointCount, c->minX) != 0;
}

// Places c within the list that starts at *slot; returns c when it was not placed.
ContCurveRec *insertCurve(ContCurveRec **slot, ContCurveRec *c) {
    ContCurveRec *n = *slot;
    // When c lies in n it goes down a level: one of n's children takes it, or it becomes n's new
    // first child.
    if (inside(n, c->anchorX, c->anchorY)) {
        if (!n->firstChild || insertCurve(&n->firstChild, c)) {
            c->nextSibling = n->firstChild;
            n->firstChild = c;
        }
        return nullptr;
    }
    // Here c encloses n, so c takes n's place in the slot and n becomes its first child.
    if (inside(c, n->anchorX, n->anchorY)) {
        *slot = c;
        ContCurveRec *rest = n->nextSibling;
        n->nextSibling = c->firstChild;
        c->firstChild = n;
        ContCurveRec *after = c->nextSibling;
        // The siblings after n were not yet compared with c. Those within c move behind n as its
        // children, the others stay on c's own level. The next link is read first because both
        // branches overwrite it.
        while (rest) {
            ContCurveRec *next = rest->nextSibling;
            if (inside(c, rest->anchorX, rest->anchorY)) {
                rest->nextSibling = n->nextSibling;
                n->nextSibling = rest;
            } else {
                rest->nextSibling = after;
                after = rest;
            }
            rest = next;
        }
        c->nextSibling = after;
        return nullptr;
    }
    if (!n->nextSibling) return c;
    return insertCurve(&n->nextSibling, c);
}

// Returns 1 when values rise on entering n and -1 when they fall, judged by one data point,
// n->startRow. A point outside the curve proves the opposite of one inside: outside and below the
// level means that the inside is above.
int32_t insideUp(const GContStr *e, const ContCurveRec *n) {
    if (n->pointCount < 2) return 1;
    const ContPoint &v = e->data->points[n->startRow];
    double x = v.x, y = v.y;
    if (inside(n, x, y)) return v.z >= n->level ? 1 : -1;
    return v.z < n->level ? 1 : -1;
}

// Sets the band of n, its siblings and their descendants, and returns the highest band found just
// outside the siblings, or -1 for an empty list. A curve at level index L parts band L from L + 1.
// With L = 2, level 30 and a first child at level 20, the inside falls: n gets band 2 and reports
// 3 for its outside.
int32_t bandIndex(const GContStr *e, const ContCurveRec *p, ContCurveRec *n) {
    if (!n) return -1;
    int32_t L = n->levelIndex;
    double lam = n->level;
    auto rest = [&](int32_t v) {
        int32_t r = bandIndex(e, p, n->nextSibling);
        return r > v ? r : v;
    };
    if (ContCurveRec *c = n->firstChild) {
        bandIndex(e, n, c);
        if (c->level < lam) {
            n->band = L;
            return rest(L + 1);
        }
        if (c->level > lam) {
            n->band = L + 1;
            return rest(L);
        }
    }
    // A child at the same level, or no child, decides nothing, so the parent is asked next. A
    // negative level index marks a parent without a level. An equal parent level leaves the choice
    // to insideUp.
    if (p->levelIndex >= 0) {
        if (p->level > lam) {
            n->band = L;
            return rest(L + 1);
        }
        if (p->level < lam) {
            n->band = L + 1;
            return rest(L);
        }
    }
    if (insideUp(e, n) < 1) {
        n->band = L;
        return rest(L + 1);
    }
    n->band = L + 1;
    return rest(L);
}
}  // namespace

// A point on the boundary counts as inside; the ray runs left from the point.
int32_t contPointInPolygon(double px, double py, const double *pts, int32_t count, int32_t minX) {
    (void)minX;
    bool in = false;
    // No edge joins the last point to the first, so a closed curve has to repeat its first point
    // at the end.
    for (int32_t k = 0; k + 1 < count; k++) {
        double x0 = pts[2 * k], y0 = pts[2 * k + 1], x1 = pts[2 * k + 2], y1 = pts[2 * k + 3];
        if (onSegment(x0, y0, x1, y1, px, py)) return 1;
        // The half-open test counts a vertex shared by two edges once when the boundary crosses
        // there, and it drops horizontal edges, so the division below has a nonzero divisor.
        if ((y0 > py) != (y1 > py)) {
            double xc = x0 + (py - y0) * (x1 - x0) / (y1 - y0);
            if (xc < px) in = !in;
        }
    }
    return in ? 1 : 0;
}

// Entry 0 of curves is the root, and the outermost curves become its children. Real curves start
// at 1, so a count below 2 leaves nothing to nest.
void contSortCurves(GContStr *e) {
    if (e->curveCount < 2) return;
    ContCurveRec *top = &e->curves[1];
    for (int32_t i = 2; i < e->curveCount; i++) {
        ContCurveRec *c = &e->curves[i];
        if (insertCurve(&top, c)) {
            c->nextSibling = top;
            top = c;
        }
    }
    e->curves[0].firstChild = top;
}

void contSetBands(GContStr *e) {
    ContCurveRec *h = &e->curves[0];
    int32_t b = bandIndex(e, h, h->firstChild);
    if (b < 0) {
        // No curve: the band of the first point's z.
        double z = e->data->points[e->data->vertRow[0]].z;
        // With levels 10, 20, 30 a z of 25 gives band 2, the first level not below it, and a z of
        // 35 keeps 3.
        b = e->levelCount;
        if (e->levelCount > 0 && e->levels[0] >= z) {
            b = 0;
        } else {
            for (int32_t i = 1; i < e->levelCount; i++)
                if (e->levels[i] >= z) {
                    b = i;
                    break;
                }
        }
    }
    h->band = b;
}

// The label point of a traced curve from its pixel pairs: where the curve
// turns back in x between two far-apart turns, so that the label sits at a
// curve's end of reach; else the point nearest the middle of its x range.
int32_t contLabelChoose(const int16_t *x, const int16_t *y, int32_t pairs, int32_t *direction) {
    *direction = 0;
    int32_t m = pairs - 1;
    if (m < 1) return 0;
    int32_t s = 0;
    while (s < m && x[s + 1] == x[s] && y[s + 1] == y[s]) s++;
    int32_t pdx = s < m ? x[s + 1] - x[s] : 0, pdy = s < m ? y[s + 1] - y[s] : 0;
    int32_t ePrev = 0, eLast = 0, best = 0, choice = -1, choiceDir = 0, cand = -1, candDir = 0;
    // Called at turn j, this rates the previous turn by the y distance between the turns on both
    // sides of it, so it must run before ePrev and eLast move on.
    auto score = [&](int32_t j) {
        int32_t d = std::abs(y[j] - y[ePrev]);
        if (cand >= 0 && d > best) best = d, choice = cand, choiceDir = candDir;
    };
    int32_t j = s + 1;
    for (; j < m; j++) {
        int32_t dx = x[j + 1] - x[j], dy = y[j + 1] - y[j];
        if (((dy == 0 || pdx == 0) && dx == 0) || (pdy == 0 && dy == 0)) {
            pdx = dx, pdy = dy;
            continue;
        }
        // 1 marks a turn at the left end of the reach, -1 one at the right end.
        int32_t xDir = (pdx <= 0 && dx >= 1) ? 1 : (pdx >= 1 && dx <= 0) ? -1 : 0;
        bool yTurn = (pdy <= 0 && dy > 0) || (pdy > 0 && dy <= 0);
        if (xDir || yTurn) {
            score(j);
            ePrev = eLast, eLast = j;
            cand = xDir ? j : -1;
            candDir = xDir;
        }
        pdx = dx, pdy = dy;
    }
    if (s + 1 >= m) j = s + 1;
    if (j > m) j = m;
    score(j);
    if (choice >= 0) {
        *direction = choiceDir;
        return choice;
    }
    int32_t lo = x[0], hi = x[0];
    for (int32_t i = 0; i < m; i++) lo = std::min<int32_t>(lo, x[i]), hi = std::max<int32_t>(hi, x[i]);
    int32_t mid = (lo + hi) / 2, at = 0;
    for (int32_t i = 0; i < m; i++)
        if (std::abs(x[i] - mid) < std::abs(x[at] - mid)) at = i;
    return at;
}
