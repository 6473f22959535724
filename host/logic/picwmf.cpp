// A picture as Windows metafile bits, where no outside converter is at
// hand (always in the native build; in the Windows build when its filter
// library is absent): the picture is drawn into a 24-bit device-independent
// bitmap that one stretch record of the metafile paints over its frame.
// Word processors show it like any metafile picture.
#include "host/logic/picwmf.h"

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

// The picture's pixels, bottom row first, as 24-bit BGR rows padded to
// four bytes; false when no offscreen world could be made.
bool render(PicHandle pic, const Rect &frame, std::vector<uint8_t> *rows) {
    int w = frame.right - frame.left, h = frame.bottom - frame.top;
    Rect bounds = {0, 0, int16_t(h), int16_t(w)};
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr || !world) return false;
    CGrafPtr savedPort;
    GDHandle savedDevice;
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(world, nullptr);
    EraseRect(&bounds);
    DrawPicture(pic, &bounds);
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

}  // namespace

Handle picwmfFromPicture(PicHandle pic, int16_t *mode, int32_t *width, int32_t *height) {
    if (!pic || GetHandleSize(Handle(pic)) < int32_t(sizeof(Picture))) return nullptr;
    Rect frame = (**pic).picFrame;
    int32_t w = int32_t(frame.right) - frame.left, h = int32_t(frame.bottom) - frame.top;
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return nullptr;
    std::vector<uint8_t> rows;
    if (!render(pic, frame, &rows)) return nullptr;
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
    r = m.begin(kStretchDib);
    m.u32(kSrcCopy);
    m.u16(0);  // colours are RGB values
    m.u16(uint32_t(h));
    m.u16(uint32_t(w));
    m.u16(0);
    m.u16(0);
    m.u16(uint32_t(h));
    m.u16(uint32_t(w));
    m.u16(0);
    m.u16(0);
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
