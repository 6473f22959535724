// A picture as Windows metafile bits, where no outside converter is at
// hand (always in the native build; in the Windows build when its filter
// library is absent): the picture is drawn, tile by tile, into 24-bit
// device-independent bitmaps that stretch records paint over its frame.
// Word processors show it like any metafile picture.
#include "host/logic/picwmf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kit/memory.h"
#include "kit/quickdraw.h"

namespace {

struct Wmf {
    std::vector<uint8_t> b;
    uint32_t maxRecord = 0;
    void u16(uint32_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    }
    void u32(uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    // A record of words; the size counts its own six bytes.
    size_t begin(uint16_t function) {
        size_t at = b.size();
        u32(0);
        u16(function);
        return at;
    }
    void end(size_t at) {
        uint32_t words = uint32_t((b.size() - at) / 2);
        std::memcpy(&b[at], &words, 4);  // both builds are little-endian
        if (words > maxRecord) maxRecord = words;
    }
};

const uint16_t kSetMapMode = 0x0103, kSetWindowOrg = 0x020B, kSetWindowExt = 0x020C, kStretchDib = 0x0F43;
const uint32_t kSrcCopy = 0x00CC0020;
const int16_t kAnisotropic = 8;

// Offscreen worlds are at most 4095 pixels wide: the picture is drawn a
// tile at a time, each tile a stretch record of its own.
const int kTileWidth = 2048, kTileHeight = 1024;
// The most pixels drawn: a larger picture is drawn at a lower resolution
// (each record stretches its tile over the tile's place in the frame), so
// a picture of any size is copied within about 100 MB of bits.
const double kMostPixels = 32.0 * 1024 * 1024;

// One tile (left, top, width, height in the drawn image of sw x sh) as
// 24-bit BGR rows, bottom row first, padded to four bytes; false when no
// offscreen world could be made.
bool renderTile(PicHandle pic, int sw, int sh, int left, int top, int w, int h, std::vector<uint8_t> *rows) {
    Rect bounds = {0, 0, int16_t(h), int16_t(w)};
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr || !world) return false;
    CGrafPtr savedPort;
    GDHandle savedDevice;
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(world, nullptr);
    EraseRect(&bounds);
    Rect dst = {int16_t(-top), int16_t(-left), int16_t(sh - top), int16_t(sw - left)};
    DrawPicture(pic, &dst);
    SetGWorld(savedPort, savedDevice);
    PixMapHandle pm = GetGWorldPixMap(world);
    LockPixels(pm);
    const uint8_t *base = reinterpret_cast<const uint8_t *>(GetPixBaseAddr(pm));
    int32_t rowBytes = (**pm).rowBytes & 0x3FFF;
    int32_t stride = (w * 3 + 3) & ~3;
    rows->assign(size_t(stride) * h, 0);
    for (int y = 0; y < h; y++) {
        uint8_t *out = rows->data() + size_t(h - 1 - y) * stride;
        for (int x = 0; x < w; x++) {
            uint32_t px;
            std::memcpy(&px, base + y * rowBytes + x * 4, 4);
            out[3 * x] = uint8_t(px);
            out[3 * x + 1] = uint8_t(px >> 8);
            out[3 * x + 2] = uint8_t(px >> 16);
        }
    }
    UnlockPixels(pm);
    DisposeGWorld(world);
    return true;
}

// The stretch record of a tile: the tile's pixels over (dx, dy, dw, dh) of the frame.
void stretchRecord(Wmf &m, const std::vector<uint8_t> &rows, int w, int h, int dx, int dy, int dw, int dh) {
    size_t r = m.begin(kStretchDib);
    m.u32(kSrcCopy);
    m.u16(0);  // colours are RGB values
    m.u16(uint32_t(h));
    m.u16(uint32_t(w));
    m.u16(0);
    m.u16(0);
    m.u16(uint32_t(dh));
    m.u16(uint32_t(dw));
    m.u16(uint32_t(dy));
    m.u16(uint32_t(dx));
    m.u32(40);
    m.u32(uint32_t(w));
    m.u32(uint32_t(h));
    m.u16(1);
    m.u16(24);
    m.u32(0);
    m.u32(uint32_t(rows.size()));
    m.u32(2835);  // 72 dots per inch
    m.u32(2835);
    m.u32(0);
    m.u32(0);
    m.b.insert(m.b.end(), rows.begin(), rows.end());
    m.end(r);
}

}  // namespace

Handle picwmfFromPicture(PicHandle pic, int16_t *mode, int32_t *width, int32_t *height) {
    if (!pic || GetHandleSize(Handle(pic)) < int32_t(sizeof(Picture))) return nullptr;
    Rect frame = (**pic).picFrame;
    int32_t w = int32_t(frame.right) - frame.left, h = int32_t(frame.bottom) - frame.top;
    if (w <= 0 || h <= 0) return nullptr;
    int sw = int(w), sh = int(h);
    double pixels = double(w) * double(h);
    if (pixels > kMostPixels) {
        double f = std::sqrt(kMostPixels / pixels);
        sw = std::max(1, int(w * f));
        sh = std::max(1, int(h * f));
    }
    Wmf m;
    for (int i = 0; i < 9; i++) m.u16(0);  // header, filled below
    size_t r = m.begin(kSetMapMode);
    m.u16(kAnisotropic);
    m.end(r);
    r = m.begin(kSetWindowOrg);
    m.u16(0);
    m.u16(0);
    m.end(r);
    r = m.begin(kSetWindowExt);
    m.u16(uint32_t(h));
    m.u16(uint32_t(w));
    m.end(r);
    std::vector<uint8_t> rows;
    for (int top = 0; top < sh; top += kTileHeight)
        for (int left = 0; left < sw; left += kTileWidth) {
            int tw = std::min(kTileWidth, sw - left), th = std::min(kTileHeight, sh - top);
            if (!renderTile(pic, sw, sh, left, top, tw, th, &rows)) return nullptr;
            // The tile's edges in the frame, so that neighbours meet exactly.
            int x0 = int(int64_t(left) * w / sw), x1 = int(int64_t(left + tw) * w / sw);
            int y0 = int(int64_t(top) * h / sh), y1 = int(int64_t(top + th) * h / sh);
            stretchRecord(m, rows, tw, th, x0, y0, x1 - x0, y1 - y0);
        }
    r = m.begin(0);  // end of file
    m.end(r);
    uint16_t head[9] = {1, 9, 0x0300, 0, 0, 0, 0, 0, 0};
    uint32_t total = uint32_t(m.b.size() / 2);
    head[3] = uint16_t(total);
    head[4] = uint16_t(total >> 16);
    head[6] = uint16_t(m.maxRecord);
    head[7] = uint16_t(m.maxRecord >> 16);
    std::memcpy(m.b.data(), head, sizeof head);
    Handle bits = NewHandle(int32_t(m.b.size()));
    if (!bits) return nullptr;
    std::memcpy(*bits, m.b.data(), m.b.size());
    *mode = kAnisotropic;
    *width = w * 2000 / 72;
    *height = h * 2000 / 72;
    return bits;
}
