// Exact pixels of the marker shapes, the colour rules, the picture
// comments of dashed lines and rotated text, from the tables of strokes,
// positions and comment kinds.
#include <cstring>

#include "dspfixture.h"
#include "host/services.h"
#include "kit/text.h"

namespace {
using namespace dsptest;

struct Drawing : DspTest {};

TEST_F(Drawing, MarkerShapesByTheirStrokes) {
    struct Case {
        int size;  // 0 small, 1 medium, 2 large
        int16_t shape;
        Boolean picture;
        std::vector<std::string> rows;  // x 7..14, y 7..14 around (10, 10)
    } cases[] = {
        {0, 3, 0, {"........", "........", "..###...", "..#.#...", "..###...", "........", "........", "........"}},
        {0, 1, 0, {"........", "........", "...#....", "..###...", "...#....", "........", "........", "........"}},
        {0, 2, 0, {"........", "........", "..#.#...", "...#....", "..#.#...", "........", "........", "........"}},
        {0, 4, 0, {"........", "........", "...#....", "..#.#...", "...#....", "........", "........", "........"}},
        {0, 8, 0, {"........", "........", "........", "...#....", "........", "........", "........", "........"}},
        // The default dot, also for shapes 0 and 10..15.
        {0, 0, 0, {"........", "........", "........", "...##...", "...##...", "........", "........", "........"}},
        {0, 12, 0, {"........", "........", "........", "...##...", "...##...", "........", "........", "........"}},
        {1, 0, 0, {"........", "........", "..###...", "..###...", "..###...", "........", "........", "........"}},
        // Large default dot: a 6 x 6 outline on screen, a filled 5 x 5 square in pictures.
        {2, 15, 0, {"........", ".######.", ".#....#.", ".#....#.", ".#....#.", ".#....#.", ".######.", "........"}},
        {2, 15, 1, {"........", ".#####..", ".#####..", ".#####..", ".#####..", ".#####..", "........", "........"}},
        {2, 3, 0, {"........", "........", "........", "........", "........", "........", "........", "........"}},
    };
    // The large square frames R(-4,-4,4,4): an 8 x 8 ring from 6 to 13.
    cases[10].rows = {"########", "#......#", "#......#", "#......#", "#......#", "#......#", "#......#", "########"};
    for (const Case &c : cases) {
        clear();
        drawSetPrintComments(c.picture);
        Point p = {10, 10};
        if (c.size == 0) drawMarkerSmall(p, c.shape);
        if (c.size == 1) drawMarkerMedium(p, c.shape);
        if (c.size == 2) drawMarkerLarge(p, c.shape);
        drawSetPrintComments(0);
        std::string want;
        for (const std::string &r : c.rows) want += r + "\n";
        if (c.size == 2 && c.shape == 3) EXPECT_EQ(ascii(6, 6, 14, 14), want) << "large square";
        else EXPECT_EQ(ascii(7, 7, 15, 15), want) << c.size << " " << c.shape << " " << int(c.picture);
    }
}

TEST_F(Drawing, RowMarkersFollowTheRowState) {
    clear();
    drawRowMarker(Point{10, 10}, 0x0004 | 0x0030);  // hidden: nothing
    for (int y = 5; y < 16; y++)
        for (int x = 5; x < 16; x++) ASSERT_EQ(at(x, y), 0xFFFFFFu) << x << "," << y;
    // Selected: one size up, the medium square's two rings.
    drawRowMarker(Point{10, 10}, 0x0001 | 0x0030);
    EXPECT_EQ(ascii(7, 7, 14, 14), ".......\n.######\n.######\n.##..##\n.##..##\n.######\n.######\n");
    clrSetForeDefault();
}

TEST_F(Drawing, ColourNumbersMapToChartPositions) {
    struct Case {
        int32_t cell, number;
    } chart[] = {{0, 3}, {13, 20}, {60, 3}, {11, 14}, {59, 78}};
    for (auto c : chart) EXPECT_EQ(clrChartToPalette(c.cell), c.number) << c.cell;
    // Hue column c holds hue [1,5,9,2,6,10,3,7,11,4,8,12][c]; band b shade [2,1,3,0,4][b].
    struct Pos {
        int32_t number, position;
    } pos[] = {{3, 7}, {4, 27}, {19, 6}, {35, 8}, {51, 5}, {67, 9}, {14, 62},
               {0, 0}, {1, 2},  {2, 4},  {16, 1}, {32, 3}, {15, 0}};
    for (auto p : pos) {
        EXPECT_EQ(clrChartPosition(p.number), p.position) << p.number;
        EXPECT_EQ(clrChartPosition(p.number + 80), p.position) << p.number + 80;
    }
    for (int32_t p = 0; p < 65; p++) EXPECT_EQ(clrChartPosition(clrPaletteEntry(p)), p) << p;
    EXPECT_EQ(clrShadeStep(51, -1), 5);  // darkest shade stays
    EXPECT_EQ(clrShadeStep(3, 1), 8);
    EXPECT_EQ(clrShadeStep(3, 2), 9);
    EXPECT_EQ(clrShadeStep(0, -1), 1);  // black stays black
    EXPECT_EQ(clrShadeStep(2, 1), 0);   // white stays white
    int32_t b = 19;                     // same hue as 3, another shade
    EXPECT_EQ(clrDistance(3, &b, 1), 1);
    EXPECT_EQ(b, 3);  // taken to the first colour's shade
    // Hue 12 (column 11, number 14) sits just below hue 1 (number 3).
    b = 14;
    EXPECT_EQ(clrDistance(3, &b, 1), 12);
    EXPECT_EQ(clrNextInRange(3, 3, 14, 1), clrPaletteEntry(5 * 2 + 2));
}

TEST_F(Drawing, ForegroundFollowsTheBackgroundScheme) {
    auto paint = [&](int32_t n) {
        clrSetFore(n);
        Rect r = {0, 0, 4, 4};
        PaintRect(&r);
        return at(1, 1);
    };
    clrSetWhiteBack();
    EXPECT_EQ(paint(0), 0x000000u);
    EXPECT_EQ(paint(80), 0x000000u);
    EXPECT_EQ(paint(3), 0xFF0000u);  // hue 1 at the middle shade: the palette's pure red
    EXPECT_EQ(paint(83), 0xFF0000u);
    EXPECT_EQ(paint(2), 0xFFFFFFu);
    clrSetBlackBack();
    EXPECT_EQ(paint(0), 0xFFFFFFu);
    EXPECT_EQ(paint(2), 0x000000u);
    clrSetWhiteBack();
    // The colour is set once: a change behind its back is not undone.
    paint(3);
    ForeColor(blueColor);
    EXPECT_EQ(paint(3), 0x0000FFu);
    clrSetForeShade(6);
}

// The comment kinds and PostScript texts of a recorded picture.
static std::vector<std::string> comments(PicHandle pic) {
    std::vector<std::string> out;
    Handle d = ASI_DumpPicture(pic);
    std::string dump(*d, size_t(GetHandleSize(d)));
    DisposeHandle(d);
    size_t at = 0;
    while ((at = dump.find("comment ", at)) != std::string::npos) {
        size_t e = dump.find_first_of(" \n", at + 8);
        out.push_back(dump.substr(at + 8, e - at - 8));
        at = e;
    }
    return out;
}

static std::vector<std::string> postScript(PicHandle pic) {
    std::vector<std::string> out;
    Handle b = ASI_PictToBytes(pic);
    const uint8_t *p = reinterpret_cast<const uint8_t *>(*b);
    int32_t n = GetHandleSize(b);
    for (int32_t i = 0; i + 6 <= n; i += 2)
        if (p[i] == 0x00 && p[i + 1] == 0xA1 && p[i + 2] == 0x00 && p[i + 3] == 192) {
            int32_t len = (p[i + 4] << 8) | p[i + 5];
            out.emplace_back(reinterpret_cast<const char *>(p + i + 6), size_t(len));
            i += 4 + len - (len & 1);
        }
    DisposeHandle(b);
    return out;
}

TEST_F(Drawing, DashedLineRecordsItsPostScriptPath) {
    Rect f = {0, 0, 100, 100};
    PicHandle pic = OpenPicture(&f);
    MoveT(10, 10);
    drawDashedLineTo(Point{40, 40});
    ClosePicture();
    EXPECT_EQ(comments(pic),
              (std::vector<std::string>{"140", "192", "190", "191", "192", "180", "192", "192", "192", "181", "141"}));
    EXPECT_EQ(postScript(pic), (std::vector<std::string>{"currentpoint\r", "currentpoint\r", "gsave newpath moveto\r",
                                                         "lineto\r", "stroke grestore\r"}));
    KillPicture(pic);

    pic = OpenPicture(&f);
    Rect r = {10, 10, 20, 20};
    drawRectSides(&r, 0);
    ClosePicture();
    EXPECT_EQ(comments(pic), (std::vector<std::string>{"140", "141"}));
    KillPicture(pic);
}

TEST_F(Drawing, DashPatternFollowsTheDiagonalClass) {
    // Down-right uses pattern 29453, straight right pattern 9310: the
    // pixels along each line follow that pattern's bits.
    Pattern a, b;
    std::memcpy(&a, *GetPattern(drawDashPatA), 8);
    std::memcpy(&b, *GetPattern(drawDashPatB), 8);
    clear();
    MoveT(16, 16);
    drawDashBegin(Point{16, 16});
    drawDashSegment(Point{16, 48});  // (v, h): straight right
    PenNormal();
    for (int x = 16; x < 48; x++) {
        Boolean bit = (b.pat[16 & 7] >> (7 - (x & 7))) & 1;
        EXPECT_EQ(at(x, 16) == 0, bit != 0) << x;
    }
    clear();
    MoveT(16, 16);
    drawDashSegment(Point{40, 40});
    PenNormal();
    for (int k = 0; k <= 24; k++) {
        int x = 16 + k, y = 16 + k;
        Boolean bit = (a.pat[y & 7] >> (7 - (x & 7))) & 1;
        EXPECT_EQ(at(x, y) == 0, bit != 0) << k;
    }
}

TEST_F(Drawing, RotatedTextIsTheTurnedHorizontalRendering) {
    hostSetSysFlags(0x20000);  // rotated text allowed
    TextFont(0);
    TextSize(12);
    TextFace(0);
    const unsigned char *s = PSTR("Prob>F 1.25");
    FontInfo fi;
    GetFontInfo(&fi);
    int16_t w = StringWidth(s);
    GrafPtr port;
    GetPort(&port);
    // On screen, every pixel of the turned text, its greys included, is the
    // level rendering's, a quarter turn round the pen.
    clear();
    MoveT(10, 30);
    DrawString(s);
    MoveT(100, 200);
    drawTextVert(s);
    EXPECT_EQ(port->pnLoc.v, 200 - w);  // the pen moved up the string
    EXPECT_EQ(port->pnLoc.h, 100);
    MoveT(200, 50);
    drawTextVert90(s);
    EXPECT_EQ(port->pnLoc.v, 50 + w);
    int32_t ink = 0, grey = 0;
    for (int v = -fi.ascent; v < fi.descent; v++)
        for (int u = 0; u < w; u++) {
            uint32_t level = at(10 + u, 30 + v);
            ink += level != 0xFFFFFFu;
            grey += level != 0xFFFFFFu && level != 0;
            // Upward: the string's end at the top, the letters' tops facing left.
            ASSERT_EQ(at(100 + v, 200 - 1 - u), level) << u << "," << v;
            ASSERT_EQ(at(200 - 1 - v, 50 + u), level) << u << "," << v;
        }
    EXPECT_GT(ink, 50);
    EXPECT_GT(grey, 20);  // smoothed, as level text is

    // Into a picture, which has no turned text, the string goes as the
    // one-bit horizontal rendering turned and copied.
    int16_t H = int16_t(fi.ascent + fi.descent + fi.leading);
    BitMap bm;
    ASSERT_EQ(drawBitmapNew(&bm, w, H), noErr);
    std::memset(bm.baseAddr, 0, size_t(bm.rowBytes) * size_t(H));
    GrafPtr keep;
    GetPort(&keep);
    GrafPort plain;
    OpenPort(&plain);
    SetPortBits(&bm);
    ClipRect(&bm.bounds);
    TextFont(0);
    TextSize(12);
    MoveT(0, fi.ascent);
    DrawString(s);
    SetPort(keep);
    ClosePort(&plain);
    Rect frame = {0, 0, 300, 300};
    PicHandle pic = OpenPicture(&frame);
    MoveT(100, 200);
    drawTextVert(s);
    ClosePicture();
    clear();
    DrawPicture(pic, &frame);
    KillPicture(pic);
    ink = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < w; x++) {
            Boolean src = (uint8_t(bm.baseAddr[y * bm.rowBytes + (x >> 3)]) >> (7 - (x & 7))) & 1;
            ink += src;
            ASSERT_EQ(at(100 - fi.ascent + y, 200 - w + (w - 1 - x)) == 0, src != 0) << x << "," << y;
        }
    EXPECT_GT(ink, 50);
    drawBitmapFree(&bm);
    // Bitmap rows round up to even byte counts.
    BitMap b9, b17;
    drawBitmapNew(&b9, 9, 1);
    drawBitmapNew(&b17, 17, 1);
    EXPECT_EQ(b9.rowBytes, 2);
    EXPECT_EQ(b17.rowBytes, 4);
    drawBitmapFree(&b9);
    drawBitmapFree(&b17);
    EXPECT_EQ(drawBitmapFree(&b9), paramErr);
}

TEST_F(Drawing, PictureFitKeepsProportions) {
    Rect f = {0, 0, 100, 200};
    PicHandle pic = OpenPicture(&f);
    PaintRect(&f);
    ClosePicture();
    clear();
    Rect into = {0, 0, 100, 100};
    drawPictureFit(pic, &into);
    // 200 x 100 into 100 x 100: drawn 100 x 50, 25 pixels down.
    EXPECT_EQ(at(50, 24), 0xFFFFFFu);
    EXPECT_EQ(at(50, 25), 0u);
    EXPECT_EQ(at(50, 74), 0u);
    EXPECT_EQ(at(50, 75), 0xFFFFFFu);
    KillPicture(pic);
}

}  // namespace
