// Point and rectangle arithmetic, angles, scaling between rectangles, the
// random generator and StuffHex.
#include <algorithm>
#include <cmath>

#include "qd_internal.h"

// The arguments run left, top, right, bottom, while a braced Rect runs top, left, bottom, right. A
// braced Point likewise has v before h.
void SetRec(Rect *r, int16_t left, int16_t top, int16_t right, int16_t bottom) {
    if (!r) return;
    r->left = left;
    r->top = top;
    r->right = right;
    r->bottom = bottom;
}

void OffsetRec(Rect *r, int16_t dh, int16_t dv) {
    if (!r) return;
    r->left = int16_t(r->left + dh);
    r->right = int16_t(r->right + dh);
    r->top = int16_t(r->top + dv);
    r->bottom = int16_t(r->bottom + dv);
}

// Positive amounts shrink and negative ones grow. A rectangle with no inside left becomes all
// zeros: one 10 wide, inset by 5, has its left and right meet.
void InsetRec(Rect *r, int16_t dh, int16_t dv) {
    if (!r) return;
    r->left = int16_t(r->left + dh);
    r->right = int16_t(r->right - dh);
    r->top = int16_t(r->top + dv);
    r->bottom = int16_t(r->bottom - dv);
    if (r->left >= r->right || r->top >= r->bottom) *r = Rect{0, 0, 0, 0};
}

bool EmptyRect(const Rect *r) { return !r || r->left >= r->right || r->top >= r->bottom; }

// Worked out in a local, so dst may be a or b. Rectangles that only share an edge don't intersect,
// and dst is then zeroed.
bool SectRec(const Rect *a, const Rect *b, Rect *dst) {
    if (!a || !b || !dst) return false;
    Rect r;
    r.left = std::max(a->left, b->left);
    r.top = std::max(a->top, b->top);
    r.right = std::min(a->right, b->right);
    r.bottom = std::min(a->bottom, b->bottom);
    if (EmptyRect(&r)) {
        *dst = Rect{0, 0, 0, 0};
        return false;
    }
    *dst = r;
    return true;
}

// An empty input isn't skipped: joining with an all-zero rectangle stretches the result to (0, 0).
void UnionRec(const Rect *a, const Rect *b, Rect *dst) {
    if (!a || !b || !dst) return;
    Rect r;
    r.left = std::min(a->left, b->left);
    r.top = std::min(a->top, b->top);
    r.right = std::max(a->right, b->right);
    r.bottom = std::max(a->bottom, b->bottom);
    *dst = r;
}

bool PtInRec(Point pt, const Rect *r) {
    return r && pt.h >= r->left && pt.h < r->right && pt.v >= r->top && pt.v < r->bottom;
}

bool EqualRec(const Rect *a, const Rect *b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

void Pt2Rect(Point a, Point b, Rect *dst) {
    if (!dst) return;
    dst->left = std::min(a.h, b.h);
    dst->right = std::max(a.h, b.h);
    dst->top = std::min(a.v, b.v);
    dst->bottom = std::max(a.v, b.v);
}

// Angles are measured as if the rectangle were a square: 45 degrees always
// points at its top-right corner. Clockwise from 12 o'clock, 0 to 359.
void PtToAngle(const Rect *r, Point pt, int16_t *angle) {
    if (!r || !angle) return;
    double w = std::max(1, r->right - r->left), h = std::max(1, r->bottom - r->top);
    // Distances from the centre, doubled to avoid halves and divided by the size, so each edge
    // lies at 1 or -1 whatever the proportions. The sizes are at least 1, which keeps the division
    // defined.
    double dx = (2.0 * pt.h - r->left - r->right) / w, dy = (2.0 * pt.v - r->top - r->bottom) / h;
    if (dx == 0 && dy == 0) {
        *angle = 0;
        return;
    }
    double a = std::atan2(dx, -dy) * 180.0 / 3.14159265358979323846;
    // With dy negated, straight up is 0 and right is 90. The left half comes out negative and is
    // wrapped below: -90 becomes 270.
    int32_t deg = int32_t(std::lround(a));
    *angle = int16_t(((deg % 360) + 360) % 360);
}

// Returns v in the high word and h in the low. The unsigned casts keep a negative h from spilling
// into v: v = 2, h = -1 gives 0x0002FFFF. The right and bottom edges are outside, so the point is
// held to one less.
int32_t PinRect(const Rect *r, Point pt) {
    if (!r) return 0;
    if (pt.h < r->left) pt.h = r->left;
    if (pt.h >= r->right) pt.h = int16_t(r->right - 1);
    if (pt.v < r->top) pt.v = r->top;
    if (pt.v >= r->bottom) pt.v = int16_t(r->bottom - 1);
    return (int32_t(uint16_t(pt.v)) << 16) | uint16_t(pt.h);
}

void AddPt(Point src, Point *dst) {
    if (!dst) return;
    dst->h = int16_t(dst->h + src.h);
    dst->v = int16_t(dst->v + src.v);
}
void SubPt(Point src, Point *dst) {
    if (!dst) return;
    dst->h = int16_t(dst->h - src.h);
    dst->v = int16_t(dst->v - src.v);
}
void SetPt(Point *pt, int16_t h, int16_t v) {
    if (pt) *pt = Point{v, h};
}
bool EqualPt(Point a, Point b) { return a.h == b.h && a.v == b.v; }

// Park and Miller's minimal standard generator, as the Toolbox's Random.
int16_t Random(void) {
    // A zero seed would stay zero for good, so 1 stands in and the first result is 16807. The
    // product needs 64 bits.
    int64_t seed = qd.randSeed ? qd.randSeed : 1;
    seed = (seed * 16807) % 2147483647;
    qd.randSeed = int32_t(seed);
    int16_t r = int16_t(seed & 0xFFFF);
    return r == -32768 ? 0 : r;
}

// Two digits make a byte and an odd last one is dropped: "1A2B3" writes 0x1A and 0x2B. Other
// characters count as 0. The target must have room for half the string's length.
void StuffHex(void *thingPtr, ConstStr255Param s) {
    if (!thingPtr || !s) return;
    uint8_t *out = static_cast<uint8_t *>(thingPtr);
    int n = s[0];
    for (int i = 0; i + 1 < n + 1; i += 2) {
        auto nib = [](uint8_t c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return 0;
        };
        if (i + 2 > n) break;
        out[i / 2] = uint8_t((nib(s[1 + i]) << 4) | nib(s[2 + i]));
    }
}

// Scaling between rectangles: the offset from the source's top-left scaled
// by the ratio of the sizes, truncated toward zero like the Toolbox.
static int32_t mapCoord(int32_t x, int32_t s0, int32_t s1, int32_t d0, int32_t d1) {
    int32_t sw = s1 - s0;
    if (sw == 0) return d0;
    int64_t v = d0 + int64_t(x - s0) * (d1 - d0) / sw;
    return int32_t(std::max<int64_t>(-32767, std::min<int64_t>(32767, v)));  // wide-open clips stay wide open
}

void MapPt(Point *pt, const Rect *src, const Rect *dst) {
    if (!pt || !src || !dst) return;
    pt->h = int16_t(mapCoord(pt->h, src->left, src->right, dst->left, dst->right));
    pt->v = int16_t(mapCoord(pt->v, src->top, src->bottom, dst->top, dst->bottom));
}

// Scales a size, not a position, so the rectangles' origins don't matter. Neither side falls below
// 1: a 1 x 1 size halved stays 1 x 1.
void ScalePt(Point *pt, const Rect *src, const Rect *dst) {
    if (!pt || !src || !dst) return;
    int32_t sw = std::max(1, src->right - src->left), sh = std::max(1, src->bottom - src->top);
    int32_t h = int32_t(int64_t(pt->h) * (dst->right - dst->left) / sw);
    int32_t v = int32_t(int64_t(pt->v) * (dst->bottom - dst->top) / sh);
    pt->h = int16_t(std::max(1, h));
    pt->v = int16_t(std::max(1, v));
}

// Maps the corners rather than the size, so rectangles that share an edge still share it
// afterwards.
void MapRect(Rect *r, const Rect *src, const Rect *dst) {
    if (!r) return;
    Point a{r->top, r->left}, b{r->bottom, r->right};
    MapPt(&a, src, dst);
    MapPt(&b, src, dst);
    r->top = a.v;
    r->left = a.h;
    r->bottom = b.v;
    r->right = b.h;
}
