// The direct marker writers on guard-padded memory buffers in all four
// formats: nothing lands outside the buffer or in row padding, whatever
// the marker and anchor; the shapes, the anchor bounds, the pixel value by
// scheme, depth and selection; Fast Mode; a released renderer stays still.
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "graphs/spin/spinrender.h"
#include "kit/testdriver.h"

namespace spintest {
namespace {

constexpr uint8_t guardByte = 0xA5;
constexpr size_t guard = 64;

// A buffer of w × h pixels in a format, with guard bytes before and after
// and a spare byte of padding at the end of every row.
struct Guarded {
    std::vector<uint8_t> mem;
    SpinRenderState s{};
    uint32_t rowBytes, body;
    int16_t w, h;
    uint16_t format;
    Guarded(int16_t w_, int16_t h_, uint16_t fmt) : w(w_), h(h_), format(fmt) {
        uint32_t used = fmt == spinRender16Bit ? 2u * w : fmt == spinRender4Bit ? (w + 1u) / 2 : fmt == spinRenderPlanes ? (w + 7u) / 8 : uint32_t(w);
        rowBytes = used + 1;
        body = rowBytes * h * (fmt == spinRenderPlanes ? 4 : 1);
        mem.assign(guard + body + guard, guardByte);
        std::memset(mem.data() + guard, 0, body);
        for (int32_t r = 0; r < h * (fmt == spinRenderPlanes ? 4 : 1); r++) mem[guard + r * rowBytes + used] = guardByte;
        for (int t = 0; t < 3; t++)
            for (int i = 0; i < spinColourCount; i++) s.pixel[t][i] = uint16_t(fmt == spinRender16Bit ? 0xBEEF : 0xFF);
        spinRenderAttach(&s, mem.data() + guard, w, h, rowBytes, fmt);
    }
    uint32_t used() const { return rowBytes - 1; }
    bool outsideIntact() const {
        for (size_t i = 0; i < guard; i++)
            if (mem[i] != guardByte || mem[guard + body + i] != guardByte) return false;
        for (int32_t r = 0; r < h * (format == spinRenderPlanes ? 4 : 1); r++)
            if (mem[guard + r * rowBytes + used()] != guardByte) return false;
        return true;
    }
    bool lit8(int x, int y) const { return mem[guard + y * rowBytes + x] != 0; }
};

TEST(SpinMarkers, NoMarkerWritesOutsideTheBufferInAnyFormat) {
    for (uint16_t fmt : {spinRender8Bit, spinRender16Bit, spinRender4Bit, spinRenderPlanes}) {
        for (int16_t size : {int16_t(5), int16_t(8), int16_t(13)}) {
            Guarded g(size, size, fmt);
            for (int32_t marker = 0; marker < 16; marker++)
                for (int32_t v = -2; v <= size + 1; v++)
                    for (int32_t hh = -2; hh <= size + 1; hh++)
                        for (uint16_t sel : {0, 1}) spinBlitMarker(&g.s, hh, v, 1, uint16_t(marker << 4 | sel));
            EXPECT_TRUE(g.outsideIntact()) << "format " << fmt << " size " << size;
        }
    }
}

using Pixels = std::set<std::pair<int, int>>;

TEST(SpinMarkers, EightBitShapesAndAnchorBounds) {
    struct Case {
        int marker;
        Pixels pixels;
    } cases[] = {
        {1, {{1, 0}, {0, 1}, {1, 1}, {2, 1}, {1, 2}}},
        {2, {{0, 0}, {2, 0}, {1, 1}, {0, 2}, {2, 2}}},
        {3, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}},
        {4, {{1, 0}, {0, 1}, {2, 1}, {1, 2}}},
        {5, {{1, -1}, {0, 0}, {1, 0}, {2, 0}, {-1, 1}, {0, 1}, {1, 1}, {2, 1}, {3, 1}}},
        {6, {{0, 0}, {2, 0}, {1, 1}, {1, 2}}},
        {7, {{0, 0}, {1, 0}, {2, 0}, {1, 1}, {0, 2}, {1, 2}, {2, 2}}},
        {9, {{1, 0}, {2, 0}, {0, 1}, {3, 1}, {0, 2}, {3, 2}, {1, 3}, {2, 3}}},
        {0, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {8, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {12, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
    };
    for (const Case &k : cases) {
        Guarded g(12, 12, spinRender8Bit);
        spinBlitMarker(&g.s, 5, 5, 0, uint16_t(k.marker << 4));
        Pixels got;
        for (int y = 0; y < 12; y++)
            for (int x = 0; x < 12; x++)
                if (g.lit8(x, y)) got.insert({x - 5, y - 5});
        EXPECT_EQ(got, k.pixels) << "marker " << k.marker;
    }
    // Anchors at 1 draw, at 0 and at the far bound (width - 2) do not.
    struct Anchor {
        int h, v;
        bool drawn;
    } anchors[] = {{1, 1, true}, {0, 5, false}, {5, 0, false}, {9, 9, true}, {10, 5, false}, {5, 10, false}};
    for (const Anchor &a : anchors) {
        Guarded g(12, 12, spinRender8Bit);
        spinBlitMarker(&g.s, a.h, a.v, 0, 0x0010);
        bool any = false;
        for (int y = 0; y < 12; y++)
            for (int x = 0; x < 12; x++) any |= g.lit8(x, y);
        EXPECT_EQ(any, a.drawn) << a.h << "," << a.v;
    }
}

TEST(SpinMarkers, OtherFormatsAddressTheirPixels) {
    {   // 4 bits packed: an odd x keeps the high nibble of its byte.
        Guarded g(8, 8, spinRender4Bit);
        for (auto &t : g.s.pixel)
            for (auto &p : t) p = 0x7;
        g.mem[guard + 2 * g.rowBytes + 1] = 0xC0; // pixel (2, 2) set, (3, 2) clear
        spinBlitMarker(&g.s, 3, 2, 0, 0x0080);     // dot at (3..4, 2..3)
        EXPECT_EQ(g.mem[guard + 2 * g.rowBytes + 1], 0xC7);
        EXPECT_EQ(g.mem[guard + 2 * g.rowBytes + 2], 0x70);
    }
    {   // 16 bits: the word of pixel (x, y).
        Guarded g(8, 8, spinRender16Bit);
        spinBlitMarker(&g.s, 2, 3, 0, 0x0080);
        uint16_t word;
        std::memcpy(&word, &g.mem[guard + 3 * g.rowBytes + 2 * 2], 2);
        EXPECT_EQ(word, 0xBEEF);
        std::memcpy(&word, &g.mem[guard + 3 * g.rowBytes + 2 * 4], 2);
        EXPECT_EQ(word, 0);
    }
    {   // Four planes: every marker is a dot; plane bits from 0x80, 0x20, 0x08, 0x02.
        Guarded g(16, 4, spinRenderPlanes);
        for (auto &t : g.s.pixel)
            for (auto &p : t) p = 0xA0; // planes 0 and 1 set, 2 and 3 clear
        spinBlitMarker(&g.s, 9, 1, 0, 0x0030); // a square asks, a dot is drawn
        auto byte = [&](int y, int p, int x) { return g.mem[guard + (4 * y + p) * g.rowBytes + x / 8]; };
        EXPECT_EQ(byte(1, 0, 9), 0x60);
        EXPECT_EQ(byte(1, 1, 9), 0x60);
        EXPECT_EQ(byte(1, 2, 9), 0x00);
        EXPECT_EQ(byte(2, 0, 9), 0x60);
        EXPECT_EQ(byte(3, 0, 9), 0x00);
    }
}

TEST(SpinMarkers, PixelValueByScheme) {
    SpinRenderState s{};
    for (int t = 0; t < 3; t++)
        for (int i = 0; i < spinColourCount; i++) s.pixel[t][i] = uint16_t(t * 100 + i);
    struct Case {
        bool white;
        int32_t depth;
        uint16_t word;
        uint16_t value;
    } cases[] = {
        {false, 0, 0x0500, 5},     {false, 0, 0x0501, 105},  {false, -1, 0x0501, 205},
        {false, 3, 0x0000, 2},     {false, -1, 0x0000, 202}, {true, 0, 0x0500, 5},
        {true, 0, 0x0501, 205},    {true, -1, 0x0501, 105},  {true, 0, 0x0000, 0},
    };
    for (const Case &k : cases) {
        s.flags = k.white ? spinRenderWhite : 0;
        EXPECT_EQ(spinMarkerPixel(&s, k.depth, k.word), k.value) << k.white << " " << k.depth << " " << k.word;
    }
}

// Each table's colour c at t * 80 + c + 1, with white and black ink where
// a renderer's calibration would find them, so that every pixel value the
// writers choose is told apart.
static void distinctPixels(Guarded &g, bool white) {
    for (int t = 0; t < 3; t++)
        for (int i = 0; i < spinColourCount; i++) g.s.pixel[t][i] = uint16_t(t * 80 + i + 1);
    g.s.inkWhite = 1, g.s.inkBlack = 2;
    g.s.flags = uint16_t(white ? g.s.flags | spinRenderWhite : g.s.flags & ~spinRenderWhite);
}

TEST(SpinMarkers, CloudWriterHidesAndOverlapsInOrder) {
    // At this scale a screen step is four units.
    const int32_t sx = 16384;
    auto unit = [](int d) { return int16_t(4 * d); };
    Guarded g(12, 12, spinRender8Bit);
    distinctPixels(g, false);
    const int16_t X[] = {unit(-1), unit(0), unit(-2), spinNotDrawn, unit(-3)};
    const int16_t Y[] = {unit(1), unit(0), unit(-2), unit(0), spinNotDrawn};
    const int16_t Z[] = {0, 0, 0, 0, 0};
    // A square at (5, 5) in colour 5, a dot over its corner at (6, 6) in
    // colour 9, then a hidden cross and two points not drawn.
    const uint16_t W[] = {0x0530, 0x0900, 0x0724, 0x0730, 0x0730};
    spinBlitMarkers(&g.s, 5, X, Y, Z, W, 6, 6, sx, sx);
    std::vector<std::vector<int>> want(12, std::vector<int>(12, 0));
    for (auto [x, y] : {std::pair{5, 5}, {6, 5}, {7, 5}, {5, 6}, {5, 7}}) want[y][x] = 6;
    for (auto [x, y] : {std::pair{6, 6}, {7, 6}, {6, 7}, {7, 7}}) want[y][x] = 10;
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 12; x++) EXPECT_EQ(g.mem[guard + y * g.rowBytes + x], want[y][x]) << x << "," << y;
    EXPECT_TRUE(g.outsideIntact());
}

// The cloud writer against one spinBlitMarker call per point: a crowded
// cloud over and past every edge, with every marker, colour, selection and
// side of the centre plane, some points not drawn and some hidden, longer
// than one run of points and not a whole number of vectors; at a scale and
// centre that fit 16 bits and at ones that do not.
TEST(SpinMarkers, CloudWriterDrawsAsOneMarkerAtATime) {
    const int32_t n = 2500;
    struct Screen {
        int32_t ch, cv, sx, sy;
    } screens[] = {{18, 11, 16384, 8192},
                   {18, 11, 32767, -16384},
                   {18, 11, 70000, 65536},
                   {16386, 16386, -32767, 32767}};
    for (uint16_t fmt : {spinRender8Bit, spinRender16Bit, spinRender4Bit, spinRenderPlanes}) {
        for (bool white : {false, true}) {
            for (const Screen &sc : screens) {
                // Units that land near a screen pixel: anchors from 5
                // before the buffer to 5 past its far edges.
                auto unitsFor = [](int32_t offset, int32_t scale, uint32_t r) {
                    int64_t u = (int64_t(offset) * 65536 + int64_t(r % 65536)) / scale;
                    return int16_t(u < -32766 ? -32766 : u > 32767 ? 32767 : u);
                };
                std::vector<int16_t> X(n), Y(n), Z(n);
                std::vector<uint16_t> W(n);
                uint32_t seed = 2024;
                auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
                for (int32_t i = 0; i < n; i++) {
                    int32_t h = int32_t(next() % 47) - 5, v = int32_t(next() % 33) - 5;
                    X[i] = unitsFor(h - sc.ch, sc.sx, next());
                    Y[i] = unitsFor(sc.cv - v, sc.sy, next());
                    Z[i] = int16_t(int32_t(next() % 201) - 100);
                    W[i] = uint16_t(next() & 0x7FF3); // colour, marker, selection; hidden below
                    if (i % 37 == 0) X[i] = spinNotDrawn;
                    if (i % 41 == 0) Y[i] = spinNotDrawn;
                    if (i % 43 == 0) W[i] = uint16_t(W[i] | 0x0004);
                }
                Guarded one(37, 23, fmt), cloud(37, 23, fmt);
                distinctPixels(one, white);
                distinctPixels(cloud, white);
                for (int32_t i = 0; i < n; i++) {
                    if (X[i] == spinNotDrawn || Y[i] == spinNotDrawn || (W[i] & 0x0004)) continue;
                    int32_t h = spinScreenH(sc.ch, sc.sx, X[i]), v = spinScreenV(sc.cv, sc.sy, Y[i]);
                    spinBlitMarker(&one.s, h, v, Z[i], W[i]);
                }
                spinBlitMarkers(&cloud.s, n, X.data(), Y.data(), Z.data(), W.data(), sc.ch, sc.cv, sc.sx, sc.sy);
                EXPECT_TRUE(cloud.mem == one.mem) << "format " << fmt << " white " << white << " scale " << sc.sx;
                EXPECT_TRUE(cloud.outsideIntact());
                // Enough of the cloud landed to tell a writer that drew
                // nothing from one that drew it all.
                size_t lit = 0;
                for (size_t i = guard; i < guard + cloud.body; i++)
                    lit += cloud.mem[i] != 0 && cloud.mem[i] != guardByte;
                EXPECT_GT(lit, cloud.body / 4) << "format " << fmt << " scale " << sc.sx;
            }
        }
    }
}

TEST(SpinMarkers, FastModeDotsAndReleasedRendererStaysUntouched) {
    Guarded g(20, 20, spinRender8Bit);
    int16_t X[] = {0, spinNotDrawn, 32767, -32767 + 1}, Y[] = {0, 0, 32767, -32767 + 1};
    int32_t sx = spinScreenScale(20, 2048);
    EXPECT_EQ(speedMark(&g.s, 4, X, Y, 10, 10, sx, sx), 0);
    EXPECT_TRUE(g.lit8(10, 10) && g.lit8(11, 10) && g.lit8(10, 11) && g.lit8(11, 11));
    EXPECT_TRUE(g.outsideIntact());

    Guarded w(20, 20, spinRender16Bit);
    for (int i = 0; i < 2; i++) TDAnswer("alert", 1); // the two refusals below
    EXPECT_EQ(speedMark(&w.s, 4, X, Y, 10, 10, sx, sx), 1);
    EXPECT_TRUE(w.s.released);
    std::vector<uint8_t> before = w.mem;
    spinBlitMarker(&w.s, 5, 5, 0, 0x0010);
    const int16_t Z[] = {0, 0, 0, 0};
    const uint16_t W[] = {0x0010, 0x0010, 0x0010, 0x0010};
    spinBlitMarkers(&w.s, 4, X, Y, Z, W, 10, 10, sx, sx);
    EXPECT_EQ(spinRenderBegin(&w.s, 20, 20, true), 1);
    EXPECT_EQ(speedMark(&w.s, 4, X, Y, 10, 10, sx, sx), 1);
    EXPECT_EQ(w.mem, before);
    TDReset();
}

TEST(SpinMarkers, LineWritersStayInsideTheBufferInAnyFormat) {
    const Point edges[] = {{-30000, -30000}, {30000, 30000}, {-5, 40}, {3, 3}, {0, 0}, {12, -7}, {11, 12}};
    for (uint16_t fmt : {spinRender8Bit, spinRender16Bit, spinRender4Bit, spinRenderPlanes}) {
        Guarded g(12, 12, fmt);
        // Every selected and plain line marker at and past every edge.
        for (int32_t marker = 0; marker < 16; marker++)
            for (int16_t v = -3; v <= 15; v++)
                for (int16_t hh = -3; hh <= 15; hh++)
                    for (uint16_t sel : {0, 1}) spinGdiMarker(&g.s, Point{v, hh}, uint16_t(marker << 4 | sel));
        for (const Point &a : edges)
            for (const Point &b : edges) spinRenderLineValue(&g.s, a, b, 0xFF);
        spinRenderAxes(&g.s, Point{6, 6}, edges);
        EXPECT_TRUE(g.outsideIntact()) << "format " << fmt;
    }
    // A line leaves out its last pixel; one crossing the buffer lights
    // exactly the pixels inside it.
    Guarded g(12, 12, spinRender8Bit);
    spinRenderLineValue(&g.s, Point{2, 1}, Point{2, 6}, 0xFF);
    for (int x = 0; x < 12; x++) EXPECT_EQ(g.lit8(x, 2), x >= 1 && x < 6) << x;
    spinRenderLineValue(&g.s, Point{-100, 9}, Point{100, 9}, 0xFF);
    for (int y = 0; y < 12; y++) EXPECT_TRUE(g.lit8(9, y)) << y;
    // The selected dot is drawn 3 × 3 about the anchor, the plain one 2 × 2.
    Guarded d(12, 12, spinRender8Bit);
    spinGdiMarker(&d.s, Point{5, 5}, 0x0081);
    int lit = 0;
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 12; x++) lit += d.lit8(x, y);
    EXPECT_EQ(lit, 9);
    EXPECT_TRUE(d.lit8(4, 4) && d.lit8(6, 6));
    Guarded e(12, 12, spinRender8Bit);
    spinGdiMarker(&e.s, Point{5, 5}, 0x0080);
    lit = 0;
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 12; x++) lit += e.lit8(x, y);
    EXPECT_EQ(lit, 4);
    // Anchors on the edge draw nothing (0 < h, v < size).
    Guarded z(12, 12, spinRender8Bit);
    spinGdiMarker(&z.s, Point{0, 5}, 0x0031);
    spinGdiMarker(&z.s, Point{5, 12}, 0x0031);
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 12; x++) EXPECT_FALSE(z.lit8(x, y));
}

TEST(SpinMarkers, OwnBufferClearsByBackgroundAndFollowsResize) {
    SpinRenderState *s = nullptr;
    ASSERT_EQ(spinRenderOpen(nullptr, 30, 10, &s), 0);
    EXPECT_EQ(s->rowBytes, 32u);
    ASSERT_EQ(spinRenderBegin(s, 30, 10, true), 0);
    EXPECT_EQ(s->bits[0], 0xFF);
    ASSERT_EQ(spinRenderBegin(s, 45, 12, false), 0);
    EXPECT_EQ(s->width, 45);
    EXPECT_EQ(s->rowBytes, 48u);
    EXPECT_EQ(s->bits[s->size - 1], 0x00);
    spinBlitMarker(s, 43, 9, 0, 0x0090); // a circle at the bottom-right corner
    spinRenderFree(s);
}

} // namespace
} // namespace spintest
