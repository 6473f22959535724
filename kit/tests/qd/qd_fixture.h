// A small offscreen world to draw into, and readers of its pixels.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "kit/memory.h"
#include "kit/qdbuffer.h"
#include "kit/quickdraw.h"
#include "kit/text.h"

struct QDWorld {
    GWorldPtr gw = nullptr;
    GrafPtr save = nullptr;
    QDWorld(int16_t w, int16_t h) {
        GetPort(&save);
        Rect r{0, 0, h, w};
        EXPECT_EQ(NewGWorld(&gw, 32, &r, nullptr, nullptr, 0), noErr);
        SetGWorld(gw, nullptr);
    }
    ~QDWorld() {
        SetPort(save);
        DisposeGWorld(gw);
    }
    GrafPtr port() const { return reinterpret_cast<GrafPtr>(gw); }
    uint32_t at(int x, int y) const {
        QDBuffer b;
        if (!QDGetPortBuffer(port(), &b)) return 0xDEAD;
        x -= b.bounds.left;
        y -= b.bounds.top;
        return reinterpret_cast<const uint32_t *>(reinterpret_cast<const uint8_t *>(b.pixels) +
                                                  size_t(y) * b.rowBytes)[x] &
               0xFFFFFF;
    }
    // Rows of '#' (black) and '.' (white) or '?' (other) for the rectangle.
    std::string ascii(int l, int t, int r, int b) const {
        std::string s;
        for (int y = t; y < b; y++) {
            for (int x = l; x < r; x++) {
                uint32_t c = at(x, y);
                s += c == 0 ? '#' : c == 0xFFFFFF ? '.' : '?';
            }
            s += '\n';
        }
        return s;
    }
};

inline std::string rows(std::initializer_list<const char *> lines) {
    std::string s;
    for (const char *l : lines) {
        s += l;
        s += '\n';
    }
    return s;
}

// This group's data folder: tests/qd/data beside the test sources (the
// build names the kit's tests/data folder).
inline std::string qdTestData() {
    std::string d = QOB_TEST_DATA;
    const std::string tail = "/tests/data";
    if (d.size() >= tail.size() && d.compare(d.size() - tail.size(), tail.size(), tail) == 0)
        d.replace(d.size() - tail.size(), tail.size(), "/tests/qd/data");
    return d;
}
