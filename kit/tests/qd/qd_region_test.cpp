// Regions: set operations, the stored form, point tests, recording with
// OpenRgn, and damaged region data.
#include <cstring>

#include "qd_fixture.h"

namespace {
struct Rgn {
    RgnHandle h = NewRgn();
    ~Rgn() { DisposeRgn(h); }
    operator RgnHandle() const { return h; }
};
}  // namespace

TEST(QDRegions, SetOperationsOnOverlappingRects) {
    Rgn a, b, u, s, d, x;
    SetRectRgn(a, 0, 0, 10, 10);
    SetRectRgn(b, 5, 5, 15, 15);
    UnionRgn(a, b, u);
    SectRgn(a, b, s);
    DiffRgn(a, b, d);
    XorRgn(a, b, x);
    struct {
        int16_t h, v;
        bool u, s, d, x;
    } pts[] = {
        {2, 2, true, false, true, true},     {7, 7, true, true, false, false}, {12, 12, true, false, false, true},
        {12, 2, false, false, false, false}, {9, 9, true, true, false, false}, {10, 10, true, false, false, true},
    };
    for (auto &p : pts) {
        Point pt{p.v, p.h};
        EXPECT_EQ(PtInRgn(pt, u), p.u) << p.h << "," << p.v;
        EXPECT_EQ(PtInRgn(pt, s), p.s) << p.h << "," << p.v;
        EXPECT_EQ(PtInRgn(pt, d), p.d) << p.h << "," << p.v;
        EXPECT_EQ(PtInRgn(pt, x), p.x) << p.h << "," << p.v;
    }
    EXPECT_EQ((*u)->rgnBBox.right, 15);
    EXPECT_EQ((*s)->rgnSize, 10);  // the intersection is a rectangle again
    EXPECT_GT((*u)->rgnSize, 10);
    Rgn back;
    UnionRgn(d, s, back);  // (a - b) + (a . b) = a
    EXPECT_TRUE(EqualRgn(back, a));
    Rgn none;
    SectRgn(d, b, none);
    EXPECT_TRUE(EmptyRgn(none));
    Rect inHole{11, 1, 14, 4};
    EXPECT_FALSE(RectInRgn(&inHole, u));
    Rect touching{8, 8, 12, 12};
    EXPECT_TRUE(RectInRgn(&touching, x));
}

TEST(QDRegions, OffsetInsetAndCopyKeepShape) {
    Rgn a, b, c;
    SetRectRgn(a, 0, 0, 10, 10);
    SetRectRgn(b, 5, 5, 15, 15);
    UnionRgn(a, b, a);
    CopyRgn(a, c);
    OffsetRgn(c, 100, -3);
    EXPECT_EQ((*c)->rgnBBox.left, 100);
    EXPECT_EQ((*c)->rgnBBox.top, -3);
    EXPECT_TRUE(PtInRgn(Point{9, 111}, c));  // (11, 12) moved
    OffsetRgn(c, -100, 3);
    EXPECT_TRUE(EqualRgn(a, c));
    InsetRgn(c, 1, 1);
    EXPECT_FALSE(PtInRgn(Point{0, 0}, c));
    EXPECT_TRUE(PtInRgn(Point{1, 1}, c));
    EXPECT_TRUE(PtInRgn(Point{13, 13}, c));
    EXPECT_FALSE(PtInRgn(Point{14, 14}, c));
    EXPECT_FALSE(PtInRgn(Point{1, 10}, c));  // the notch's edge moved in by one
    InsetRgn(c, -1, -1);
    EXPECT_TRUE(PtInRgn(Point{0, 0}, c));
    SetEmptyRgn(c);
    EXPECT_TRUE(EmptyRgn(c));
}

// The stored form: an L shape as rows of inversion points.
TEST(QDRegions, StoredFormIsInversionPoints) {
    Rgn a, b;
    SetRectRgn(a, 0, 0, 4, 2);
    SetRectRgn(b, 0, 2, 2, 4);
    UnionRgn(a, b, a);
    const int16_t want[] = {0, 0, 0, 4, 4, 0, 0, 4, 32767, 2, 2, 4, 32767, 4, 0, 2, 32767, 32767};
    ASSERT_EQ(GetHandleSize(Handle(a.h)), int32_t(sizeof want));
    int16_t got[18];
    std::memcpy(got, *a.h, sizeof got);
    got[0] = 0;
    for (int i = 0; i < 18; i++) EXPECT_EQ(got[i], want[i]) << i;
    EXPECT_EQ((*a.h)->rgnSize, int16_t(sizeof want));
}

TEST(QDRegions, DamagedRegionDataReadsAsEmpty) {
    Rgn a;
    SetRectRgn(a, 0, 0, 4, 2);
    Rgn b;
    SetRectRgn(b, 0, 2, 2, 4);
    UnionRgn(a, b, a);
    int32_t size = GetHandleSize(Handle(a.h));
    SetHandleSize(Handle(a.h), size - 4);  // the terminators are gone
    EXPECT_TRUE(EmptyRgn(a));
    EXPECT_FALSE(PtInRgn(Point{1, 1}, a));
}

// A point test reads the region's bytes as they are now: regions of the
// same size in turn, and one whose bytes were rewritten in place, each
// answer for their own shape.
TEST(QDRegions, PointTestsReadEachRegionAsItIsNow) {
    Rgn l, r;
    SetRectRgn(l, 0, 0, 4, 2);
    SetRectRgn(r, 0, 2, 2, 4);
    UnionRgn(l, r, l);  // an L: the top bar and the left leg
    Rgn mirror, leg;
    SetRectRgn(mirror, 0, 0, 4, 2);
    SetRectRgn(leg, 2, 2, 4, 4);
    UnionRgn(mirror, leg, mirror);  // the top bar and the right leg
    ASSERT_EQ(GetHandleSize(Handle(l.h)), GetHandleSize(Handle(mirror.h)));
    for (int round = 0; round < 2; round++) {
        EXPECT_TRUE(PtInRgn(Point{3, 1}, l));
        EXPECT_FALSE(PtInRgn(Point{3, 1}, mirror));
        EXPECT_FALSE(PtInRgn(Point{3, 3}, l));
        EXPECT_TRUE(PtInRgn(Point{3, 3}, mirror));
    }
    std::memcpy(*l.h, *mirror.h, size_t(GetHandleSize(Handle(mirror.h))));
    EXPECT_FALSE(PtInRgn(Point{3, 1}, l));
    EXPECT_TRUE(PtInRgn(Point{3, 3}, l));
    Rgn box, other;
    SetRectRgn(box, 0, 0, 10, 10);
    SetRectRgn(other, 20, 20, 30, 30);
    EXPECT_TRUE(PtInRgn(Point{5, 5}, box));
    std::memcpy(*box.h, *other.h, 10);
    EXPECT_FALSE(PtInRgn(Point{5, 5}, box));
    EXPECT_TRUE(PtInRgn(Point{25, 25}, box));
    EXPECT_FALSE(PtInRgn(Point{5, 5}, nullptr));
}

TEST(QDRegions, OpenRgnRecordsTheLassoOutline) {
    QDWorld w(8, 8);
    Rgn lasso;
    OpenRgn();
    MoveT(0, 0);
    LineT(6, 0);
    LineT(6, 6);
    LineT(0, 0);
    CloseRgn(lasso);
    EXPECT_TRUE(PtInRgn(Point{1, 5}, lasso));   // above the diagonal, inside
    EXPECT_FALSE(PtInRgn(Point{5, 1}, lasso));  // below it, outside
    EXPECT_EQ(w.at(3, 0), 0xFFFFFFu);           // nothing was drawn while recording
    Rgn box;
    OpenRgn();
    Rect r{2, 2, 5, 6};
    FrameRect(&r);
    CloseRgn(box);
    Rgn want;
    RectRgn(want, &r);
    EXPECT_TRUE(EqualRgn(box, want));
    PaintRgn(box);
    EXPECT_EQ(w.at(2, 2), 0u);
    EXPECT_EQ(w.at(6, 2), 0xFFFFFFu);
}
