// Regions: the band form the kit computes with, the Toolbox's stored form
// (rows of inversion points) kept in region handles, and the Region calls.
//
// A region handle holds rgnSize and rgnBBox, then for each row where the
// shape changes: y, the x positions where insideness flips, 32767; the list
// ends with 32767. A rectangle has no data (rgnSize 10). In memory the words
// are native; in pictures they are big-endian.
#include <algorithm>
#include <cstring>
#include <map>

#include "qd_internal.h"

// The clip cache in the rasterizer compares this stamp along with the handles. A region rewritten
// in place keeps its handle, so whatever changes a region's bytes must bump the stamp or drawing
// goes on with the old clip.
uint32_t qdRgnGeneration = 1;

// Rows must arrive from top to bottom, since only the last band is looked at. A row that touches
// it and has the same edges extends it: [0,1) and [1,2) with edges {3,8} become one band [0,2).
// EqualRg depends on this merging, because it compares band by band.
void QDSpans::addRow(int32_t top, int32_t bottom, const std::vector<int32_t> &xs) {
    // A band without edges is never stored, so bbox can take front() and back() of its list.
    if (top >= bottom || xs.empty()) return;
    if (!bands.empty()) {
        QDBand &last = bands.back();
        if (last.bottom == top && last.xs == xs) {
            last.bottom = bottom;
            return;
        }
    }
    bands.push_back(QDBand{top, bottom, xs});
}

void QDSpans::addRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (left >= right) return;
    addRow(top, bottom, std::vector<int32_t>{left, right});
}

// The fixed-size counterpart of addRow. When a row does not fit, it is dropped and full is set;
// the shape is then incomplete, so a caller has to look at full before drawing it.
void QDSmallShape::addRuns(int32_t top, int32_t bottom, const int32_t *xs, int32_t n) {
    if (top >= bottom || n <= 0) return;
    // Merging is tried before the capacity test, so a shape with its last band in use can still
    // grow downwards.
    if (count) {
        Band &last = band[count - 1];
        bool same = last.bottom == top && last.n == n;
        for (int32_t i = 0; same && i < n; i++) same = last.xs[i] == xs[i];
        if (same) {
            last.bottom = bottom;
            return;
        }
    }
    if (count == kBands || n > 4) {
        full = true;
        return;
    }
    Band &b = band[count++];
    b.top = top;
    b.bottom = bottom;
    b.n = n;
    for (int32_t i = 0; i < n; i++) b.xs[i] = xs[i];
}

void QDSmallShape::addRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (left >= right) return;
    int32_t xs[2] = {left, right};
    addRuns(top, bottom, xs, 2);
}

QDSpans QDSmallShape::spans() const {
    QDSpans out;
    for (int32_t i = 0; i < count; i++)
        out.addRow(band[i].top, band[i].bottom, std::vector<int32_t>(band[i].xs, band[i].xs + band[i].n));
    return out;
}

// Needs bands in vertical order and edges in ascending order: the ends of the lists are then the
// extremes. An empty shape gives four zeros.
void QDSpans::bbox(int32_t *l, int32_t *t, int32_t *r, int32_t *b) const {
    if (bands.empty()) {
        *l = *t = *r = *b = 0;
        return;
    }
    *t = bands.front().top;
    *b = bands.back().bottom;
    *l = INT32_MAX;
    *r = INT32_MIN;
    for (const QDBand &bd : bands) {
        *l = std::min(*l, bd.xs.front());
        *r = std::max(*r, bd.xs.back());
    }
}

void QDSpans::offset(int32_t dh, int32_t dv) {
    for (QDBand &bd : bands) {
        bd.top += dv;
        bd.bottom += dv;
        for (int32_t &x : bd.xs) x += dh;
    }
}

QDSpans qdRectSpans(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    QDSpans s;
    if (left < right && top < bottom) s.addRect(left, top, right, bottom);
    return s;
}

// All four operations give false when a point is outside both shapes, which lets qdCombine skip
// uncovered strips.
static bool keep(QDSetOp op, bool a, bool b) {
    switch (op) {
        case qdUnion: return a || b;
        case qdSect: return a && b;
        case qdDiff: return a && !b;
        case qdXor: return a != b;
    }
    return false;
}

// Combines two boundary lists of one row.
static void combineRow(const std::vector<int32_t> *a, const std::vector<int32_t> *b, QDSetOp op,
                       std::vector<int32_t> &out) {
    out.clear();
    // A null list means that the shape does not cover this row.
    static const std::vector<int32_t> none;
    if (!a) a = &none;
    if (!b) b = &none;
    size_t i = 0, j = 0;
    bool inA = false, inB = false, in = false;
    while (i < a->size() || j < b->size()) {
        int32_t x;
        if (j >= b->size() || (i < a->size() && (*a)[i] <= (*b)[j])) x = (*a)[i];
        else x = (*b)[j];
        // Edges at the same x are consumed from both lists before insideness is judged. The union
        // of {0,5} and {5,9} switches a off and b on at 5, stays inside, and gives {0,9} with no
        // seam.
        while (i < a->size() && (*a)[i] == x) {
            inA = !inA;
            i++;
        }
        while (j < b->size() && (*b)[j] == x) {
            inB = !inB;
            j++;
        }
        bool now = keep(op, inA, inB);
        if (now != in) {
            out.push_back(x);
            in = now;
        }
    }
}

// Cuts both shapes at every top and bottom of either, so within a strip neither changes. Rows
// [0,10) and [5,15) give the strips 0 to 5, 5 to 10 and 10 to 15. Both inputs need sorted bands
// that do not overlap, as the two indices only move forward.
QDSpans qdCombine(const QDSpans &a, const QDSpans &b, QDSetOp op) {
    QDSpans out;
    std::vector<int32_t> ys;
    ys.reserve(2 * (a.bands.size() + b.bands.size()));
    for (const QDBand &bd : a.bands) {
        ys.push_back(bd.top);
        ys.push_back(bd.bottom);
    }
    for (const QDBand &bd : b.bands) {
        ys.push_back(bd.top);
        ys.push_back(bd.bottom);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    size_t ia = 0, ib = 0;
    std::vector<int32_t> row;
    for (size_t k = 0; k + 1 < ys.size(); k++) {
        int32_t y0 = ys[k], y1 = ys[k + 1];
        while (ia < a.bands.size() && a.bands[ia].bottom <= y0) ia++;
        while (ib < b.bands.size() && b.bands[ib].bottom <= y0) ib++;
        // Testing the strip's top is enough: the band's bottom is itself a cut, so the strip
        // cannot reach past it. A null result means that y0 falls in a gap between bands.
        const std::vector<int32_t> *ra = (ia < a.bands.size() && a.bands[ia].top <= y0) ? &a.bands[ia].xs : nullptr;
        const std::vector<int32_t> *rb = (ib < b.bands.size() && b.bands[ib].top <= y0) ? &b.bands[ib].xs : nullptr;
        if (!ra && !rb) continue;
        combineRow(ra, rb, op, row);
        // Drops strips left empty and joins neighbours with equal edges, undoing cuts that made no
        // difference.
        out.addRow(y0, y1, row);
    }
    return out;
}

// Inset by (dh, dv): positive shrinks, negative grows, as InsetRgn.
QDSpans qdInset(const QDSpans &s, int32_t dh, int32_t dv) {
    if (s.empty() || (dh == 0 && dv == 0)) return s;
    // Horizontal step: each row's intervals shrink or grow.
    QDSpans h;
    for (const QDBand &bd : s.bands) {
        std::vector<int32_t> xs;
        // Growing can make neighbouring runs meet, and they must be joined to keep the edges
        // ascending. With dh = -2, {0,4,7,9} becomes -2 to 6 and 5 to 11, stored as {-2,11}. With
        // dh = 1, the run {3,5} shrinks to nothing and is left out.
        for (size_t i = 0; i + 1 < bd.xs.size(); i += 2) {
            int32_t l = bd.xs[i] + dh, r = bd.xs[i + 1] - dh;
            if (l < r) {
                if (!xs.empty() && l <= xs.back()) xs.back() = std::max(xs.back(), r);
                else {
                    xs.push_back(l);
                    xs.push_back(r);
                }
            }
        }
        h.addRow(bd.top, bd.bottom, xs);
    }
    if (dv == 0) return h;
    // Vertical step: grow = union of copies shifted over [-|dv|, |dv|];
    // shrink = complement of the grown complement.
    int32_t n = dv < 0 ? -dv : dv;
    // Dilation by [-n, n] in steps that never leave gaps: after reaching m,
    // a shift by k <= m + 1 reaches m + k, so log(n) steps suffice.
    auto grow = [n](const QDSpans &in) {
        QDSpans acc = in;
        for (int32_t m = 0; m < n;) {
            // For n = 5 the shifts are 1, 2 and 2, reaching 1, 3 and 5 rows. The last shift is cut
            // to n - m so the growth does not overshoot.
            int32_t k = std::min(m + 1, n - m);
            QDSpans up = acc, down = acc;
            up.offset(0, -k);
            down.offset(0, k);
            acc = qdCombine(qdCombine(acc, up, qdUnion), down, qdUnion);
            m += k;
        }
        return acc;
    };
    if (dv < 0) return grow(h);
    int32_t l, t, r, b;
    h.bbox(&l, &t, &r, &b);
    // The frame leaves empty space around the shape, so the grown complement eats in from the
    // outside as well as from holes. For rows [10,20) and dv = 2, it reaches down to 12 and up to
    // 18, leaving [12,18).
    QDSpans frame = qdRectSpans(l - 1, t - n - 1, r + 1, b + n + 1);
    QDSpans comp = qdCombine(frame, h, qdDiff);
    return qdCombine(h, grow(comp), qdDiff);
}

// ---- the stored form

static void put16(std::vector<uint8_t> &out, int32_t v, bool big) {
    // Out-of-range coordinates are pinned instead of wrapping round: -40000 is stored as -32767.
    uint16_t u = uint16_t(int16_t(std::max<int32_t>(-32767, std::min<int32_t>(32767, v))));
    if (big) {
        out.push_back(uint8_t(u >> 8));
        out.push_back(uint8_t(u));
    } else {
        uint8_t b[2];
        std::memcpy(b, &u, 2);
        out.push_back(b[0]);
        out.push_back(b[1]);
    }
}

static int32_t get16(const uint8_t *p, bool big) {
    uint16_t u;
    if (big) u = uint16_t((p[0] << 8) | p[1]);
    else std::memcpy(&u, p, 2);
    // The cast restores the sign: the word 0xFFFE reads as -2.
    return int16_t(u);
}

static bool isRect(const QDSpans &s) { return s.bands.size() == 1 && s.bands[0].xs.size() == 2; }

// Stores differences between rows, not the rows themselves. Bands [0,2) with {0,4} and [2,4) with
// {0,2} give the flips 0 4 at y = 0, 2 4 at y = 2 and 0 2 at y = 4. The size word is written as
// zero first and patched once the length is known.
std::vector<uint8_t> qdRgnBytes(const QDSpans &s, bool big) {
    std::vector<uint8_t> out;
    int32_t l, t, r, b;
    s.bbox(&l, &t, &r, &b);
    put16(out, 0, big);
    put16(out, t, big);
    put16(out, l, big);
    put16(out, b, big);
    put16(out, r, big);
    if (!s.empty() && !isRect(s)) {
        const std::vector<int32_t> none;
        const std::vector<int32_t> *prev = &none;
        std::vector<int32_t> inv;
        auto emit = [&](int32_t y, const std::vector<int32_t> &now) {
            combineRow(prev, &now, qdXor, inv);  // boundaries that flip at y
            if (inv.empty()) return;
            put16(out, y, big);
            for (int32_t x : inv) put16(out, x, big);
            put16(out, 32767, big);
        };
        for (size_t i = 0; i < s.bands.size(); i++) {
            const QDBand &bd = s.bands[i];
            emit(bd.top, bd.xs);
            prev = &bd.xs;
            // A closing row is written only before a gap or at the end. If the next band starts
            // right here, its own emit holds the difference; closing as well would write the same
            // y twice, which qdParseRgn rejects.
            if (i + 1 == s.bands.size() || s.bands[i + 1].top != bd.bottom) {
                emit(bd.bottom, none);
                prev = &none;
            }
        }
        put16(out, 32767, big);
    }
    int32_t size = std::min<int32_t>(int32_t(out.size()), 32767);
    std::vector<uint8_t> sz;
    put16(sz, size, big);
    out[0] = sz[0];
    out[1] = sz[1];
    return out;
}

// On false, out may hold the rows read before the error, so the caller must discard them as
// qdRgnSpans does.
bool qdParseRgn(const uint8_t *p, int32_t len, bool big, QDSpans *out) {
    out->bands.clear();
    if (len < 10) return false;
    int32_t t = get16(p + 2, big), l = get16(p + 4, big), b = get16(p + 6, big), r = get16(p + 8, big);
    // The mask reads the size as unsigned; a large one would otherwise be negative and pass for a
    // rectangle below.
    int32_t size = get16(p, big) & 0xFFFF;
    if (size <= 10 || len == 10) {
        if (l < r && t < b) out->addRect(l, t, r, b);
        return true;
    }
    int32_t pos = 10;
    std::vector<int32_t> cur, inv, next;
    int32_t lastY = INT32_MIN;
    while (true) {
        if (pos + 2 > len) return false;
        int32_t y = get16(p + pos, big);
        pos += 2;
        if (y == 32767) break;
        // Rows, and the edges within a row, must strictly ascend: addRow and combineRow rely on
        // that order.
        if (y <= lastY) return false;
        inv.clear();
        while (true) {
            if (pos + 2 > len) return false;
            int32_t x = get16(p + pos, big);
            pos += 2;
            if (x == 32767) break;
            if (!inv.empty() && x <= inv.back()) return false;
            inv.push_back(x);
        }
        // cur is the state left by the previous row of flips, so it holds from lastY down to y.
        // Above the first row there is nothing to add.
        if (lastY != INT32_MIN) out->addRow(lastY, y, cur);
        // The result goes to a separate list because combineRow clears its output before reading
        // its inputs.
        combineRow(&cur, &inv, qdXor, next);
        cur.swap(next);
        lastY = y;
    }
    if (!cur.empty()) return false;  // a region must close
    return true;
}

// A nil or malformed region reads as empty, so callers need no error path.
QDSpans qdRgnSpans(RgnHandle rgn) {
    QDSpans s;
    if (!rgn || !*rgn) return s;
    int32_t len = GetHandleSize(Handle(rgn));
    if (!qdParseRgn(reinterpret_cast<const uint8_t *>(*rgn), len, false, &s)) s.bands.clear();
    return s;
}

// The bytes are built before the handle is resized, and *rgn is read again afterwards because
// resizing may move the block. If resizing fails, nothing is copied and the stamp stays as it was.
void qdSetRgnSpans(RgnHandle rgn, const QDSpans &s) {
    if (!rgn) return;
    std::vector<uint8_t> bytes = qdRgnBytes(s, false);
    SetHandleSize(Handle(rgn), int32_t(bytes.size()));
    if (MemError() != noErr || !*rgn) return;
    std::memcpy(*rgn, bytes.data(), bytes.size());
    qdRgnGeneration++;
}

// ---- Region calls

RgnHandle NewRgn(void) {
    // Ten bytes hold just the size and the bounding box, which is all an empty region needs.
    RgnHandle rgn = RgnHandle(NewHandle(10));
    if (rgn) qdSetRgnSpans(rgn, QDSpans());
    return rgn;
}

void DisposeRgn(RgnHandle rgn) {
    if (rgn) DisposeHandle(Handle(rgn));
    // A freed handle value may be handed out again, so the clip cache must not match on it.
    qdRgnGeneration++;
}

void CopyRg(RgnHandle src, RgnHandle dst) {
    if (!src || !dst || src == dst) return;
    qdSetRgnSpans(dst, qdRgnSpans(src));
}

void SetEmptyRgn(RgnHandle rgn) { qdSetRgnSpans(rgn, QDSpans()); }

void SetRectRg(RgnHandle rgn, int16_t left, int16_t top, int16_t right, int16_t bottom) {
    qdSetRgnSpans(rgn, qdRectSpans(left, top, right, bottom));
}

void RectRgn(RgnHandle rgn, const Rect *r) {
    if (r) SetRectRg(rgn, r->left, r->top, r->right, r->bottom);
}

void OffsetRg(RgnHandle rgn, int16_t dh, int16_t dv) {
    QDSpans s = qdRgnSpans(rgn);
    s.offset(dh, dv);
    qdSetRgnSpans(rgn, s);
}

void InsetRgn(RgnHandle rgn, int16_t dh, int16_t dv) { qdSetRgnSpans(rgn, qdInset(qdRgnSpans(rgn), dh, dv)); }

// dst may be the same region as a or b, since both are decoded into spans before it is written.
static void setOp(RgnHandle a, RgnHandle b, RgnHandle dst, QDSetOp op) {
    if (!a || !b || !dst) return;
    qdSetRgnSpans(dst, qdCombine(qdRgnSpans(a), qdRgnSpans(b), op));
}
void SectRgn(RgnHandle a, RgnHandle b, RgnHandle dst) { setOp(a, b, dst, qdSect); }
void UnionRg(RgnHandle a, RgnHandle b, RgnHandle dst) { setOp(a, b, dst, qdUnion); }
void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle dst) { setOp(a, b, dst, qdDiff); }
void XorRgn(RgnHandle a, RgnHandle b, RgnHandle dst) { setOp(a, b, dst, qdXor); }

// A lasso or a hit test asks of one region for many points: the bytes of
// the region parsed last are kept with their spans, and a region with the
// same bytes takes those, with no parse and no allocation.
bool PtInRgn(Point pt, RgnHandle rgn) {
    if (!rgn || !*rgn) return false;
    // These are allocated once and never freed, so no destructor runs on them at exit.
    static std::vector<uint8_t> &lastBytes = *new std::vector<uint8_t>;
    static QDSpans &lastSpans = *new QDSpans;
    static bool parsed = false;
    int32_t len = GetHandleSize(Handle(rgn));
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(*rgn);
    if (len < 0) len = 0;
    // The contents are compared, not the handle, because a region can change under the same
    // handle. The parsed flag keeps a zero-length region from matching the cache before its first
    // use.
    if (!parsed || size_t(len) != lastBytes.size() || (len && std::memcmp(bytes, lastBytes.data(), size_t(len)) != 0)) {
        lastSpans = qdRgnSpans(rgn);
        lastBytes.assign(bytes, bytes + len);
        parsed = true;
    }
    const QDSpans &s = lastSpans;
    for (const QDBand &bd : s.bands) {
        if (pt.v < bd.top || pt.v >= bd.bottom) continue;
        for (size_t i = 0; i + 1 < bd.xs.size(); i += 2)
            if (pt.h >= bd.xs[i] && pt.h < bd.xs[i + 1]) return true;
        // Bands do not overlap, so no later one can hold this row.
        return false;
    }
    return false;
}

// True if at least one pixel is shared; the rectangle need not lie wholly inside.
bool RectInRgn(const Rect *r, RgnHandle rgn) {
    if (!r) return false;
    return !qdCombine(qdRectSpans(r->left, r->top, r->right, r->bottom), qdRgnSpans(rgn), qdSect).empty();
}

// Works on decoded spans, so a nil region equals an empty one.
bool EqualRg(RgnHandle a, RgnHandle b) {
    QDSpans sa = qdRgnSpans(a), sb = qdRgnSpans(b);
    if (sa.bands.size() != sb.bands.size()) return false;
    for (size_t i = 0; i < sa.bands.size(); i++) {
        const QDBand &x = sa.bands[i], &y = sb.bands[i];
        if (x.top != y.top || x.bottom != y.bottom || x.xs != y.xs) return false;
    }
    return true;
}

bool EmptyRgn(RgnHandle rgn) { return qdRgnSpans(rgn).empty(); }

void MapRgn(RgnHandle rgn, const Rect *srcRect, const Rect *dstRect) {
    if (!rgn || !srcRect || !dstRect) return;
    QDSpans s = qdRgnSpans(rgn), out;
    std::vector<QDSpans> parts;
    for (const QDBand &bd : s.bands) {
        Point a{int16_t(bd.top), 0}, b{int16_t(bd.bottom), 0};
        MapPt(&a, srcRect, dstRect);
        MapPt(&b, srcRect, dstRect);
        std::vector<int32_t> xs;
        for (int32_t x : bd.xs) {
            Point p{0, int16_t(x)};
            MapPt(&p, srcRect, dstRect);
            xs.push_back(p.h);
        }
        QDSpans row;
        row.addRow(a.v, b.v, xs);
        // Mapped rows may overlap or touch, so they are united instead of appended. The pass also
        // removes runs that scaling has squeezed to nothing: two edges at the same x cancel in
        // combineRow.
        out = qdCombine(out, row, qdUnion);
    }
    qdSetRgnSpans(rgn, out);
}

// ---- OpenRgn / CloseRgn: lines and framed shapes drawn meanwhile make the
// outline; the region is what they enclose (even-odd over all outlines).

struct RgnRecorder {
    // Lines are kept raw until CloseRgn, since a single edge encloses nothing.
    std::vector<std::pair<Point, Point>> lines;
    QDSpans shapes;
};
static std::map<GrafPtr, RgnRecorder> gRecorders;

bool qdRecordingRgn(GrafPtr port) { return port && port->rgnSave; }

void qdRgnAddLine(GrafPtr port, Point a, Point b) {
    auto it = gRecorders.find(port);
    if (it != gRecorders.end()) it->second.lines.push_back({a, b});
}

void qdRgnAddShape(GrafPtr port, const QDSpans &shape) {
    auto it = gRecorders.find(port);
    // With xor, a shape drawn inside an earlier one cuts a hole in it.
    if (it != gRecorders.end()) it->second.shapes = qdCombine(it->second.shapes, shape, qdXor);
}

// Pixels whose centre lies inside an odd number of times, from edges.
static QDSpans edgeSpans(const std::vector<std::pair<Point, Point>> &lines, const Rect *limit = nullptr) {
    QDSpans out;
    if (lines.empty()) return out;
    int32_t ymin = INT32_MAX, ymax = INT32_MIN;
    for (auto &e : lines) {
        ymin = std::min<int32_t>(ymin, std::min(e.first.v, e.second.v));
        ymax = std::max<int32_t>(ymax, std::max(e.first.v, e.second.v));
    }
    // The limit trims rows alone, to save work; runs may still reach past its left and right.
    if (limit) {
        ymin = std::max<int32_t>(ymin, limit->top);
        ymax = std::min<int32_t>(ymax, limit->bottom);
    }
    std::vector<int32_t> xs, row;
    for (int32_t y = ymin; y < ymax; y++) {
        xs.clear();
        // In doubled units centres are odd and end points even, so a centre never falls exactly on
        // a vertex.
        int64_t cy2 = 2 * int64_t(y) + 1;  // doubled pixel centre
        for (auto &e : lines) {
            int64_t y0 = 2 * int64_t(e.first.v), y1 = 2 * int64_t(e.second.v);
            // Skips edges that do not cross this row's centre, horizontal ones included, so den
            // below is never zero.
            if ((cy2 > y0) == (cy2 > y1)) continue;
            int64_t x0 = e.first.h, x1 = e.second.h;
            // crossing x (real) = x0 + (x1-x0)*(cy2-y0)/(y1-y0); pixel x is
            // inside when its centre x+0.5 lies right of it: x >= ceil(cross - 0.5)
            int64_t num = (2 * x0) * (y1 - y0) + 2 * (x1 - x0) * (cy2 - y0) - (y1 - y0);
            int64_t den = 2 * (y1 - y0);
            // The line from (0,0) to h = 3, v = 2 crosses row 0 at x = 0.75: num is 2, den is 8,
            // and rounding up gives pixel 1. An edge running upwards has a negative den, so both
            // signs are flipped before rounding.
            if (den < 0) {
                num = -num;
                den = -den;
            }
            // Integer division truncates towards zero, so a ceiling needs a separate form for
            // negative values.
            int64_t q = num >= 0 ? (num + den - 1) / den : -((-num) / den);
            xs.push_back(int32_t(q));
        }
        std::sort(xs.begin(), xs.end());
        row.clear();
        for (size_t i = 0; i + 1 < xs.size(); i += 2)
            if (xs[i] < xs[i + 1]) {
                if (!row.empty() && row.back() == xs[i]) row.back() = xs[i + 1];
                else {
                    row.push_back(xs[i]);
                    row.push_back(xs[i + 1]);
                }
            }
        out.addRow(y, y + 1, row);
    }
    return out;
}

QDSpans qdPolySpans(const Point *pts, int32_t n, const Rect *limit) {
    std::vector<std::pair<Point, Point>> lines;
    // The modulo closes the outline from the last point to the first. If those are equal, the
    // extra edge has no height and is skipped.
    for (int32_t i = 0; i < n; i++) lines.push_back({pts[i], pts[(i + 1) % n]});
    return edgeSpans(lines, limit);
}

void OpenRgn(void) {
    GrafPtr port = qdPort();
    // Opening again on the same port discards what was recorded before.
    gRecorders[port] = RgnRecorder();
    port->rgnSave = Handle(port);  // non-null marks the recording
    // A hidden pen makes qdDrawShape return early for frame and paint, so the outline is not
    // drawn; CloseRgn must balance it with ShowPen.
    HidePen();
}

void CloseRgn(RgnHandle dstRgn) {
    GrafPtr port = qdPort();
    auto it = gRecorders.find(port);
    // Without a matching OpenRgn, the pen level and dstRgn are left alone.
    if (it == gRecorders.end()) return;
    // Lines and shapes are combined by xor too, so the even-odd rule holds across both kinds.
    QDSpans s = qdCombine(edgeSpans(it->second.lines), it->second.shapes, qdXor);
    gRecorders.erase(it);
    port->rgnSave = nullptr;
    ShowPen();
    qdSetRgnSpans(dstRgn, s);
}
