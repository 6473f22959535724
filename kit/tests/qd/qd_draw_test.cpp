// Pixels of lines, rectangles, ovals, arcs, polygons, patterns and transfer
// modes, checked against the Toolbox's rules: the pen hangs below and to the
// right of its location, shapes cover the pixels whose centres lie inside,
// frames are drawn inside the shape.
#include "qd_fixture.h"

TEST(QDLines, WidePenHangsBelowAndRight) {
    QDWorld w(12, 8);
    PenSize(3, 2);
    MoveT(2, 2);
    LineT(6, 2);  // covers [2, 9) x [2, 4)
    EXPECT_EQ(w.ascii(0, 0, 12, 5),
              rows({"............", "............", "..#######...", "..#######...", "............"}));
    Point p;
    GetPen(&p);
    EXPECT_EQ(p.h, 6);
    EXPECT_EQ(p.v, 2);
}

TEST(QDLines, DiagonalAndVertical) {
    QDWorld w(6, 6);
    MoveT(0, 0);
    LineT(4, 4);  // one pixel at each (i, i), both ends included
    MoveT(5, 1);
    Line(0, 3);
    EXPECT_EQ(w.ascii(0, 0, 6, 6), rows({"#.....", ".#...#", "..#..#", "...#.#", "....##", "......"}));
}

// Level and upright strokes of every length from 1 to 20, in a colour:
// exactly their pixels change, whatever the length.
TEST(QDLines, StrokesOfEveryLengthCoverTheirPixels) {
    QDWorld w(48, 48);
    RGBColor red{0xFFFF, 0x1234, 0};
    RGBForeColor(&red);
    for (int16_t n = 1; n <= 20; n++) {
        MoveT(2, n);
        Line(int16_t(n - 1), 0);  // row n, [2, 2 + n)
        MoveT(int16_t(24 + n), 24);
        Line(0, int16_t(n - 1));  // column 24 + n, [24, 24 + n)
    }
    int32_t wrong = 0;
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < 48; x++) {
            bool level = y >= 1 && y <= 20 && x >= 2 && x < 2 + y;
            bool upright = x >= 25 && x <= 44 && y >= 24 && y < x;
            wrong += w.at(x, y) != (level || upright ? 0xFF1200u : 0xFFFFFFu);
        }
    EXPECT_EQ(wrong, 0);
}

TEST(QDLines, WideDiagonalIsTheUnionOfPenRects) {
    QDWorld w(5, 5);
    PenSize(2, 2);
    MoveT(0, 0);
    LineT(2, 2);
    EXPECT_EQ(w.ascii(0, 0, 5, 5), rows({"##...", "###..", ".###.", "..##.", "....."}));
}

TEST(QDLines, HiddenPenMovesButDoesNotDraw) {
    QDWorld w(4, 4);
    HidePen();
    MoveT(0, 1);
    LineT(3, 1);
    ShowPen();
    EXPECT_EQ(w.ascii(0, 0, 4, 4), rows({"....", "....", "....", "...."}));
}

TEST(QDRects, FramePaintEraseInvert) {
    QDWorld w(10, 8);
    Rect r{1, 1, 7, 9};  // top, left, bottom, right
    PenSize(2, 1);
    FrameRect(&r);
    EXPECT_EQ(w.ascii(0, 0, 10, 8), rows({"..........", ".########.", ".##....##.", ".##....##.", ".##....##.",
                                          ".##....##.", ".########.", ".........."}));
    PenNormal();
    Rect in{2, 3, 6, 7};
    PaintRect(&in);
    Rect inv{0, 0, 2, 10};
    InvertRect(&inv);
    Rect er{5, 0, 8, 10};
    EraseRect(&er);
    EXPECT_EQ(w.ascii(0, 0, 10, 8), rows({"##########", "#........#", ".########.", ".########.", ".########.",
                                          "..........", "..........", ".........."}));
}

TEST(QDRects, RectangleUtilities) {
    Rect a{0, 0, 10, 10}, b{5, 5, 20, 20}, c;
    EXPECT_TRUE(SectRect(&a, &b, &c));
    EXPECT_EQ(c.top, 5);
    EXPECT_EQ(c.right, 10);
    UnionRect(&a, &b, &c);
    EXPECT_EQ(c.right, 20);
    EXPECT_TRUE(PtInRec(Point{9, 9}, &a));
    EXPECT_FALSE(PtInRec(Point{10, 9}, &a));  // bottom and right edges are outside
    Rect d{30, 30, 40, 40};
    EXPECT_FALSE(SectRect(&a, &d, &c));
    EXPECT_TRUE(EmptyRect(&c));
    InsetRect(&a, 2, 3);
    EXPECT_EQ(a.left, 2);
    EXPECT_EQ(a.top, 3);
    OffsetRec(&a, 1, -1);
    EXPECT_EQ(a.right, 9);
    EXPECT_EQ(a.bottom, 6);
    Rect sq{0, 0, 20, 40};
    int16_t angle;
    PtToAngle(&sq, Point{0, 40}, &angle);  // the top-right corner is 45 degrees
    EXPECT_EQ(angle, 45);
    PtToAngle(&sq, Point{10, 40}, &angle);
    EXPECT_EQ(angle, 90);
    PtToAngle(&sq, Point{20, 20}, &angle);
    EXPECT_EQ(angle, 180);
}

// Centre-inside rule for the oval inscribed in r, in floating point.
static bool inOval(double x, double y, const Rect &r) {
    double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
    double a = (r.right - r.left) / 2.0, b = (r.bottom - r.top) / 2.0;
    double dx = (x + 0.5 - cx) / a, dy = (y + 0.5 - cy) / b;
    return dx * dx + dy * dy <= 1.0 + 1e-12;
}

TEST(QDOvals, PaintAndFrameFollowTheCentreRule) {
    QDWorld w(24, 16);
    Rect r{1, 2, 15, 22};
    PaintOval(&r);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 24; x++) ASSERT_EQ(w.at(x, y) == 0, inOval(x, y, r)) << x << "," << y;
    EraseRect(&w.port()->portRect);
    PenSize(2, 2);
    FrameOval(&r);
    Rect in{3, 4, 13, 20};
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 24; x++) ASSERT_EQ(w.at(x, y) == 0, inOval(x, y, r) && !inOval(x, y, in)) << x << "," << y;
}

TEST(QDOvals, ArcsAreWedgesClockwiseFromNoon) {
    QDWorld w(20, 20);
    Rect r{0, 0, 20, 20};
    PaintArc(&r, 0, 90);  // the top-right quarter
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 20; x++) ASSERT_EQ(w.at(x, y) == 0, inOval(x, y, r) && x >= 10 && y < 10) << x << "," << y;
    EraseRect(&r);
    PaintArc(&r, 270, -90);  // negative arcs run counter-clockwise: the bottom-left quarter
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 20; x++) ASSERT_EQ(w.at(x, y) == 0, inOval(x, y, r) && x < 10 && y >= 10) << x << "," << y;
}

// A circle as wide as coordinates go: its arithmetic passes 64 bits unless
// done with care. Views on the boundary at noon, 45 degrees and 9 o'clock
// (regions reach -32767, so the top row stays outside).
TEST(QDOvals, OversizedOvalsKeepTheCentreRule) {
    QDWorld w(24, 16);
    const Rect r{-32768, -32768, 32767, 32767}, in{-32767, -32767, 32766, 32766};
    const Point views[] = {{-32767, 600}, {-23180, -23180}, {-5008, -32395}};
    for (Point o : views) {
        SetOrigin(o.h, o.v);
        const Rect &port = w.port()->portRect;
        EraseRect(&port);
        PaintOval(&r);
        int inside = 0;
        for (int y = o.v; y < o.v + 16; y++)
            for (int x = o.h; x < o.h + 24; x++) {
                inside += inOval(x, y, r);
                ASSERT_EQ(w.at(x, y) == 0, inOval(x, y, r)) << x << "," << y;
            }
        EXPECT_GT(inside, 0);
        EXPECT_LT(inside, 24 * 16);
        EraseRect(&port);
        FrameOval(&r);
        for (int y = o.v; y < o.v + 16; y++)
            for (int x = o.h; x < o.h + 24; x++)
                ASSERT_EQ(w.at(x, y) == 0, inOval(x, y, r) && !inOval(x, y, in)) << x << "," << y;
        EraseRect(&port);
        PaintArc(&r, 270, 90);  // the top-left quarter
        for (int y = o.v; y < o.v + 16; y++)
            for (int x = o.h; x < o.h + 24; x++)
                ASSERT_EQ(w.at(x, y) == 0, inOval(x, y, r) && x < 0 && y < 0) << x << "," << y;
    }
    SetOrigin(0, 0);
}

TEST(QDShapes, RoundRectCornersAreQuarterOvals) {
    QDWorld w(12, 8);
    Rect r{0, 0, 8, 12};
    PaintRoundRect(&r, 4, 4);
    EXPECT_EQ(w.ascii(0, 0, 12, 8), rows({".##########.", "############", "############", "############",
                                          "############", "############", "############", ".##########."}));
}

TEST(QDShapes, PolygonsFillByPixelCentres) {
    QDWorld w(8, 8);
    PolyHandle tri = OpenPoly();
    MoveT(0, 0);
    LineT(6, 0);
    LineT(0, 6);
    LineT(0, 0);
    ClosePoly();
    EXPECT_EQ((*tri)->polyBBox.right, 6);
    EXPECT_EQ((*tri)->polySize, 10 + 4 * 4);
    PaintPoly(tri);
    // Pixel (x, y) is inside when its centre is: x + 0.5 + y + 0.5 < 6.
    EXPECT_EQ(w.ascii(0, 0, 8, 7),
              rows({"#####...", "####....", "###.....", "##......", "#.......", "........", "........"}));
    KillPoly(tri);
}

TEST(QDPatterns, StandardPatternsAlignWithTheBitmap) {
    QDWorld w(8, 4);
    Rect r{0, 0, 4, 8};
    FillRect(&r, &qd.gray);
    EXPECT_EQ(w.ascii(0, 0, 8, 4), rows({"#.#.#.#.", ".#.#.#.#", "#.#.#.#.", ".#.#.#.#"}));
    SetOrigin(10, 10);  // moving the origin does not move the pattern on the bitmap
    Rect r2{10, 10, 14, 18};
    FillRect(&r2, &qd.ltGray);
    EXPECT_EQ(w.ascii(10, 10, 18, 14), rows({"#...#...", "..#...#.", "#...#...", "..#...#."}));
    Pattern p;
    GetIndPattern(&p, 0, 1);
    EXPECT_EQ(p.pat[0], 0xFF);
    GetIndPattern(&p, 0, 20);
    EXPECT_EQ(p.pat[3], 0x00);
}

// Each pattern mode on a destination whose left half is black: columns
// are (pattern bit, dest) = (1, black) (0, black) (1, white) (0, white).
TEST(QDModes, PatternModesFollowTheTruthTable) {
    struct Case {
        int16_t mode;
        const char *row;
    } cases[] = {
        {patCopy, "#.#."},    {patOr, "###."},    {patXor, ".##."},    {patBic, ".#.."},
        {notPatCopy, ".#.#"}, {notPatOr, "##.#"}, {notPatXor, "#..#"}, {notPatBic, "#..."},
    };
    Pattern cols = {{0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}};  // 1 0 1 0 ...
    for (const Case &c : cases) {
        QDWorld w(4, 1);
        Rect left{0, 0, 1, 2}, all{0, 0, 1, 4};
        PaintRect(&left);
        PenPat(&cols);
        PenMode(c.mode);
        PaintRect(&all);
        EXPECT_EQ(w.ascii(0, 0, 4, 1), std::string(c.row) + "\n") << "mode " << c.mode;
    }
}

// CopyBits of a 1-bit source (1 0 1 0) onto (black black white white).
TEST(QDModes, SourceModesFromABitmap) {
    struct Case {
        int16_t mode;
        const char *row;
    } cases[] = {
        {srcCopy, "#.#."},    {srcOr, "###."},    {srcXor, ".##."},    {srcBic, ".#.."},
        {notSrcCopy, ".#.#"}, {notSrcOr, "##.#"}, {notSrcXor, "#..#"}, {notSrcBic, "#..."},
    };
    uint8_t bits[2] = {0xA0, 0};
    BitMap bm{reinterpret_cast<Ptr>(bits), 2, Rect{0, 0, 1, 4}};
    for (const Case &c : cases) {
        QDWorld w(4, 1);
        Rect left{0, 0, 1, 2};
        PaintRect(&left);
        CopyBits(&bm, &w.port()->portBits, &bm.bounds, &bm.bounds, c.mode, nullptr);
        EXPECT_EQ(w.ascii(0, 0, 4, 1), std::string(c.row) + "\n") << "mode " << c.mode;
    }
}

TEST(QDModes, ArithmeticModesAndColour) {
    QDWorld w(3, 1);
    RGBColor red{0xFFFF, 0, 0}, grey{0x8080, 0x8080, 0x8080}, half{0x8000, 0x8000, 0x8000};
    RGBForeColor(&red);
    Rect all{0, 0, 1, 3};
    PaintRect(&all);
    EXPECT_EQ(w.at(0, 0), 0xFF0000u);
    RGBForeColor(&grey);
    OpColor(&half);
    PenMode(blend);  // (src * w + dst * (65535 - w)) / 65535 on 16-bit components, w = 0x8000
    Rect one{0, 0, 1, 1};
    PaintRect(&one);
    // red: (0x8080 * 0x8000 + 0xFFFF * 0x7FFF) / 0xFFFF = 0xC03F; green, blue: 0x8080 * 0x8000 / 0xFFFF = 0x4040
    EXPECT_EQ(w.at(0, 0), 0xC04040u);
    PenMode(adMin);
    Rect two{0, 1, 1, 2};
    PaintRect(&two);
    EXPECT_EQ(w.at(1, 0), 0x800000u);
    PenMode(addPin);
    RGBColor pin{0xFFFF, 0xFFFF, 0xFFFF};
    OpColor(&pin);
    Rect three{0, 2, 1, 3};
    PaintRect(&three);
    EXPECT_EQ(w.at(2, 0), 0xFF8080u);
    RGBColor got;
    GetCPixel(2, 0, &got);
    EXPECT_EQ(got.green, 0x8080);
    ForeColor(blackColor);
    GetForeColor(&got);
    EXPECT_EQ(got.red, 0);
}

TEST(QDClip, DrawingStaysInsideClipAndPortBits) {
    QDWorld w(8, 4);
    Rect clip{1, 2, 3, 6};
    ClipRect(&clip);
    Rect all{-100, -100, 100, 100};
    PaintRect(&all);
    EXPECT_EQ(w.ascii(0, 0, 8, 4), rows({"........", "..####..", "..####..", "........"}));
    RgnHandle hole = NewRgn(), big = NewRgn();
    SetRectRgn(big, 0, 0, 8, 4);
    Rect h{1, 1, 3, 7};
    RectRgn(hole, &h);
    DiffRgn(big, hole, big);
    SetClip(big);
    EraseRect(&all);
    EXPECT_EQ(w.ascii(0, 0, 8, 4), rows({"........", "..####..", "..####..", "........"}));
    DisposeRgn(hole);
    DisposeRgn(big);
}

// A clip of many small squares, as an update of scattered markers has:
// shapes in its gaps draw nothing, shapes across or inside its squares
// draw exactly their pixels that lie in it (each pixel against the shape
// drawn unclipped and PtInRgn).
TEST(QDClip, ShapesUnderAClipOfManySquaresDrawOnlyWhereTheyMeetIt) {
    const int16_t W = 64, H = 48;
    QDWorld w(W, H);
    RgnHandle clip = NewRgn(), sq = NewRgn();
    for (int16_t y = 2; y < H; y += 12)
        for (int16_t x = 3 + (y / 12) % 2 * 5; x < W; x += 10) {
            SetRectRgn(sq, x, y, int16_t(x + 4), int16_t(y + 3));
            UnionRgn(clip, sq, clip);
        }
    struct Shape {
        Rect r;
        bool oval;
    };
    const Shape shapes[] = {
        {{6, 0, 10, 3}, false},    // a gap between two rows of squares
        {{0, 8, 2, 11}, false},    // between two squares of a row
        {{1, 2, 6, 9}, false},     // across a square's corner
        {{14, 0, 40, 64}, false},  // across several rows and columns
        {{2, 3, 5, 7}, false},     // a square exactly
        {{20, 10, 29, 19}, true},  // a marker-sized oval across squares
        {{40, 50, 47, 57}, true},
    };
    for (const Shape &sh : shapes) {
        Rect all{0, 0, H, W};
        ClipRect(&all);
        EraseRect(&all);
        sh.oval ? PaintOval(&sh.r) : PaintRect(&sh.r);
        std::string want;
        for (int16_t y = 0; y < H; y++)
            for (int16_t x = 0; x < W; x++)
                want += w.at(x, y) == 0 && PtInRgn(Point{y, x}, clip) ? '#' : '.';
        EraseRect(&all);
        SetClip(clip);
        sh.oval ? PaintOval(&sh.r) : PaintRect(&sh.r);
        std::string got;
        for (int16_t y = 0; y < H; y++)
            for (int16_t x = 0; x < W; x++) got += w.at(x, y) == 0 ? '#' : '.';
        EXPECT_EQ(got, want) << "shape at " << sh.r.left << "," << sh.r.top;
    }
    Rect all{0, 0, H, W};
    ClipRect(&all);
    DisposeRgn(sq);
    DisposeRgn(clip);
}

TEST(QDBits, CopyBitsScalesByWholePixels) {
    QDWorld w(8, 4);
    Rect src{0, 0, 2, 2}, dst{0, 2, 4, 6};
    MoveT(0, 0);
    LineT(0, 0);  // source: black at (0, 0) and (1, 1)
    MoveT(1, 1);
    LineT(1, 1);
    CopyBits(&w.port()->portBits, &w.port()->portBits, &src, &dst, srcCopy, nullptr);
    EXPECT_EQ(w.ascii(2, 0, 6, 4), rows({"##..", "##..", "..##", "..##"}));
    Rect down{0, 6, 2, 8}, from{0, 2, 4, 6};
    CopyBits(&w.port()->portBits, &w.port()->portBits, &from, &down, srcCopy, nullptr);  // halved back
    EXPECT_EQ(w.ascii(6, 0, 8, 2), rows({"#.", ".#"}));
}

TEST(QDBits, ScrollRectMovesPixelsAndReportsWhatItUncovered) {
    QDWorld w(6, 3);
    Rect col{0, 1, 3, 2};
    PaintRect(&col);
    Rect r{0, 0, 3, 6};
    RgnHandle upd = NewRgn();
    ScrollRect(&r, 2, 0, upd);
    EXPECT_EQ(w.ascii(0, 0, 6, 3), rows({"...#..", "...#..", "...#.."}));
    Rect want{0, 0, 3, 2};
    RgnHandle wantRgn = NewRgn();
    RectRgn(wantRgn, &want);
    EXPECT_TRUE(EqualRgn(upd, wantRgn));
    DisposeRgn(upd);
    DisposeRgn(wantRgn);
}

// Colours move with the pixels, whichever way the scroll goes, inside the
// clip and with the origin moved: each pixel of the rectangle shows the
// one dh, dv away when that one lies in the rectangle and the clip, else
// the background; outside them nothing changes.
TEST(QDBits, ScrollRectMovesColoursWithinTheClip) {
    const int16_t shifts[][2] = {{2, 0}, {-3, 1}, {1, -2}, {0, 3}, {-1, -1}};
    for (const auto &d : shifts) {
        SCOPED_TRACE(std::to_string(d[0]) + ", " + std::to_string(d[1]));
        QDWorld w(9, 7);
        SetOrigin(10, 20);
        for (int16_t y = 20; y < 27; y++)
            for (int16_t x = 10; x < 19; x++) {
                RGBColor c{uint16_t(x * 0x1500), uint16_t(y * 0x0900), uint16_t((x * y) * 0x0100)};
                SetCPixel(x, y, &c);
            }
        uint32_t before[7][9];
        for (int y = 0; y < 7; y++)
            for (int x = 0; x < 9; x++) before[y][x] = w.at(10 + x, 20 + y);
        Rect clip{21, 11, 27, 18}, r{20, 12, 26, 19};
        ClipRect(&clip);
        ScrollRect(&r, d[0], d[1], nullptr);
        auto inArea = [&](int x, int y) {
            return x >= 12 && x < 18 && y >= 21 && y < 26;  // the rectangle within the clip
        };
        for (int y = 20; y < 27; y++)
            for (int x = 10; x < 19; x++) {
                uint32_t want = before[y - 20][x - 10];
                if (inArea(x, y)) want = inArea(x - d[0], y - d[1]) ? before[y - d[1] - 20][x - d[0] - 10] : 0xFFFFFFu;
                ASSERT_EQ(w.at(x, y), want) << x << ", " << y;
            }
    }
}

TEST(QDPorts, OriginAndCoordinates) {
    QDWorld w(10, 10);
    SetOrigin(100, 50);
    EXPECT_EQ(w.port()->portRect.left, 100);
    Rect r{50, 100, 51, 101};
    PaintRect(&r);
    EXPECT_EQ(w.at(100, 50), 0u);  // the first pixel of the buffer
    Point p{50, 100};
    LocalToGlobal(&p);
    EXPECT_EQ(p.h, 0);
    EXPECT_EQ(p.v, 0);
    GlobalToLocal(&p);
    EXPECT_EQ(p.h, 100);
    EXPECT_TRUE(IsColorPort(w.port()));
    PenState ps;
    PenSize(3, 3);
    GetPenState(&ps);
    PenNormal();
    SetPenState(&ps);
    EXPECT_EQ(w.port()->pnSize.h, 3);
}

// A 1-bit bitmap as a port's bits, as rotated text rendering uses it.
TEST(QDPorts, DrawingIntoAOneBitBitmap) {
    GrafPort port;
    GrafPtr save;
    GetPort(&save);
    OpenPort(&port);
    uint8_t bits[4 * 4] = {};
    BitMap bm{reinterpret_cast<Ptr>(bits), 4, Rect{0, 0, 4, 32}};
    SetPortBits(&bm);
    ClipRect(&bm.bounds);
    SetRectRgn(port.visRgn, -32767, -32767, 32767, 32767);
    Rect r{1, 4, 3, 12};
    PaintRect(&r);
    EXPECT_EQ(bits[4], 0x0F);
    EXPECT_EQ(bits[5], 0xF0);
    EXPECT_EQ(bits[0], 0x00);
    ClosePort(&port);
    SetPort(save);
}

// Small shapes in a rectangular clip are drawn from the stack; through any
// other clip they take the region path. Both must give the same pixels.
TEST(QDShapes, StackPathMatchesTheRegionPath) {
    struct Case {
        const char *what;
        Point pen;
        void (*draw)();
    };
    static const Case cases[] = {
        {"frame rect",
         {1, 1},
         [] {
             Rect r{3, 4, 12, 15};
             FrameRect(&r);
         }},
        {"frame rect, wide pen",
         {2, 3},
         [] {
             Rect r{3, 4, 12, 15};
             FrameRect(&r);
         }},
        {"frame rect, pen fills it",
         {6, 6},
         [] {
             Rect r{3, 4, 12, 15};
             FrameRect(&r);
         }},
        {"frame rect, zero-wide pen",
         {2, 0},
         [] {
             Rect r{3, 4, 12, 15};
             FrameRect(&r);
         }},
        {"paint, invert, fill",
         {1, 1},
         [] {
             Rect r{2, 2, 9, 20};
             PaintRect(&r);
             Rect s{5, 6, 14, 12};
             InvertRect(&s);
             Rect t{15, 1, 22, 9};
             FillRect(&t, &qd.gray);
         }},
        {"ovals",
         {1, 1},
         [] {
             Rect r{1, 1, 8, 8};
             PaintOval(&r);
             Rect s{2, 9, 21, 23};
             FrameOval(&s);
         }},
        {"oval, wide pen",
         {3, 2},
         [] {
             Rect r{2, 3, 20, 22};
             FrameOval(&r);
         }},
        {"lines",
         {1, 1},
         [] {
             MoveT(1, 1);
             LineT(20, 7);
             MoveT(3, 20);
             LineT(9, 2);
             MoveT(12, 12);
             Line(0, 8);
         }},
        {"lines, wide pen",
         {3, 2},
         [] {
             MoveT(2, 18);
             LineT(19, 3);
             MoveT(4, 4);
             LineT(4, 4);
         }},
        {"colours, erasing, or and a clear pattern",
         {1, 1},
         [] {
             RGBColor red{0xFFFF, 0x1234, 0}, blue{0, 0x8000, 0xFFFF};
             RGBForeColor(&red);
             RGBBackColor(&blue);
             Rect r{1, 1, 9, 12};
             PaintOval(&r);
             Rect s{4, 3, 12, 20};
             EraseOval(&s);
             for (int16_t w = 1; w <= 10; w++) {  // runs of every short length, and longer
                 MoveT(1, int16_t(12 + w));
                 Line(int16_t(w - 1), 0);
             }
             PenMode(patOr);
             Rect f{13, 12, 20, 19};
             FrameRect(&f);
             PenPat(&qd.white);
             Rect t{2, 14, 22, 22};
             PaintRect(&t);  // or with no bit set: nothing
             PenMode(patCopy);
             Rect u{15, 2, 22, 9};
             PaintOval(&u);  // copy with no bit set: the background colour
         }},
    };
    for (const Case &c : cases) {
        QDWorld fast(24, 24), general(24, 24);
        // A hole at the far corner makes the second clip no rectangle.
        RgnHandle clip = NewRgn(), hole = NewRgn();
        SetRectRgn(clip, 0, 0, 24, 24);
        SetRectRgn(hole, 23, 23, 24, 24);
        DiffRgn(clip, hole, clip);
        SetPort(general.port());
        SetClip(clip);
        for (const QDWorld *w : {&fast, &general}) {
            SetPort(w->port());
            PenSize(c.pen.h, c.pen.v);
            c.draw();
        }
        EXPECT_EQ(fast.ascii(0, 0, 23, 23), general.ascii(0, 0, 23, 23)) << c.what;
        int32_t differ = 0;
        for (int y = 0; y < 23; y++)
            for (int x = 0; x < 23; x++) differ += fast.at(x, y) != general.at(x, y);
        EXPECT_EQ(differ, 0) << c.what;
        DisposeRgn(clip);
        DisposeRgn(hole);
        SetPort(fast.save);
    }
}
