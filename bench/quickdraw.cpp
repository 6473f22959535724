// QuickDraw into a 1600 x 1200 offscreen world: a scatter of 100,000
// markers (small framed squares, ovals and crosses) and 1,000 lines of text,
// against a plain memset of the same buffer in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "kit/qdbuffer.h"
#include "kit/quickdraw.h"
#include "kit/text.h"

static double seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

int main() {
    GWorldPtr gw = nullptr;
    Rect bounds{0, 0, 1200, 1600};
    if (NewGWorld(&gw, 32, &bounds, nullptr, nullptr, 0) != noErr) {
        std::fprintf(stderr, "no world\n");
        return 1;
    }
    SetGWorld(gw, nullptr);
    QDBuffer buf;
    QDGetPortBuffer(reinterpret_cast<GrafPtr>(gw), &buf);
    size_t bytes = size_t(buf.rowBytes) * size_t(buf.height);

    auto t0 = std::chrono::steady_clock::now();
    const int memsets = 20;
    for (int i = 0; i < memsets; i++) std::memset(buf.pixels, i & 1 ? 0xFF : 0x00, bytes);
    double memsetTime = seconds(t0) / memsets;

    uint32_t s = 12345;
    auto next = [&s](int n) {
        s = s * 214013u + 2531011u;
        return int((s >> 16) & 0x7FFF) % n;
    };
    // The best of five runs of the same scatter: a busy machine only adds time.
    double markers = 1e9;
    for (int run = 0; run < 5; run++) {
        EraseRect(&bounds);
        s = 12345;
        t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 100000; i++) {
            int16_t x = int16_t(next(1590)), y = int16_t(next(1190));
            Rect m{y, x, int16_t(y + 7), int16_t(x + 7)};
            switch (i % 3) {
                case 0: FrameRect(&m); break;
                case 1: PaintOval(&m); break;
                default:
                    MoveT(x, int16_t(y + 3));
                    Line(6, 0);
                    MoveT(int16_t(x + 3), y);
                    Line(0, 6);
            }
        }
        markers = std::min(markers, seconds(t0));
    }

    // Each kind alone, a third of the markers each, to see where the time goes.
    double kinds[3];
    for (int k = 0; k < 3; k++) {
        EraseRect(&bounds);
        t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 33333; i++) {
            int16_t x = int16_t(next(1590)), y = int16_t(next(1190));
            Rect m{y, x, int16_t(y + 7), int16_t(x + 7)};
            if (k == 0) FrameRect(&m);
            else if (k == 1) PaintOval(&m);
            else {
                MoveT(x, int16_t(y + 3));
                Line(6, 0);
                MoveT(int16_t(x + 3), y);
                Line(0, 6);
            }
        }
        kinds[k] = seconds(t0);
    }

    t0 = std::chrono::steady_clock::now();
    TextFont(helvetica);
    TextSize(10);
    for (int i = 0; i < 1000; i++) {
        MoveT(int16_t(10 + (i % 4) * 400), int16_t(12 + (i / 4) % 100 * 12));
        DrawString(reinterpret_cast<const unsigned char *>("\x2CMean 12.345  Std Dev 0.678  N 1000  p<.0001"));
    }
    double text = seconds(t0);

    std::printf("memset of the %zu-byte buffer: %.3f ms\n", bytes, memsetTime * 1e3);
    std::printf("100000 markers: %.1f ms (%.0f x memset; goal 10 ms)\n", markers * 1e3, markers / memsetTime);
    std::printf("  33333 of each alone: frames %.1f ms, ovals %.1f ms, crosses %.1f ms\n", kinds[0] * 1e3,
                kinds[1] * 1e3, kinds[2] * 1e3);
    std::printf("1000 lines of text: %.1f ms (%.0f x memset)\n", text * 1e3, text / memsetTime);
    std::printf("total: %.1f ms (%.0f x memset)\n", (markers + text) * 1e3, (markers + text) / memsetTime);
    DisposeGWorld(gw);
    return 0;
}
