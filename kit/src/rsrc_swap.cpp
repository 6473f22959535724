// Conversion of resources between file order (big-endian) and native order.
// Each layout is walked once with every access checked against the size,
// so a short or inconsistent resource is converted as far as it goes and
// never read beyond its end.
#include "rsrc_swap.h"

#include <cstring>
#include <string>
#include <vector>

#include "kit/asi.h"

namespace {

ASI_ResSwapProc gSwapProc = nullptr;
std::vector<ResType> &gHostTypes = *new std::vector<ResType>;

// One walk over a resource in one direction. Each accessor converts the
// field and returns its value in native terms, or -1 when it does not fit.
struct Walk {
    uint8_t *p;
    size_t n;
    bool toNative;

    int32_t f16(size_t o) {
        if (o > n || n - o < 2) return -1;
        uint16_t v;
        if (toNative) {
            v = uint16_t((p[o] << 8) | p[o + 1]);
            std::memcpy(p + o, &v, 2);
        } else {
            std::memcpy(&v, p + o, 2);
            p[o] = uint8_t(v >> 8);
            p[o + 1] = uint8_t(v);
        }
        return v;
    }
    void f32(size_t o) {
        if (o > n || n - o < 4) return;
        uint32_t v;
        if (toNative) {
            v = (uint32_t(p[o]) << 24) | (uint32_t(p[o + 1]) << 16) | (uint32_t(p[o + 2]) << 8) | p[o + 3];
            std::memcpy(p + o, &v, 4);
        } else {
            std::memcpy(&v, p + o, 4);
            p[o] = uint8_t(v >> 24);
            p[o + 1] = uint8_t(v >> 16);
            p[o + 2] = uint8_t(v >> 8);
            p[o + 3] = uint8_t(v);
        }
    }
    void rect(size_t o) {
        for (int i = 0; i < 4; ++i) f16(o + 2 * size_t(i));
    }
    // The optional position word after a Pascal string at o, word-aligned.
    void positionAfter(size_t o) {
        if (o >= n) return;
        size_t at = o + 1 + p[o];
        at += at & 1;
        f16(at);
    }
};

void alrt(Walk &w) {
    w.rect(0);
    w.f16(8);
    w.f16(10);
    w.f16(12);
}

void window(Walk &w, bool dialog) {
    w.rect(0);
    w.f16(8);
    w.f32(14);
    if (dialog) w.f16(18);
    w.positionAfter(dialog ? 20 : 18);
}

void cntl(Walk &w) {
    w.rect(0);
    w.f16(8);
    w.f16(12);
    w.f16(14);
    w.f16(16);
    w.f32(18);
}

void menu(Walk &w) {
    for (size_t o = 0; o < 8; o += 2) w.f16(o);
    w.f32(10);
}

void countedWords(Walk &w) {
    int32_t count = w.f16(0);
    for (int32_t i = 0; i < count; ++i)
        if (w.f16(2 + 2 * size_t(i)) < 0) break;
}

void ditl(Walk &w) {
    int32_t raw = w.f16(0);
    if (raw < 0) return;
    int32_t count = int16_t(uint16_t(raw)) + 1;
    size_t o = 2;
    for (int32_t i = 0; i < count; ++i) {
        if (o > w.n || w.n - o < 14) return;
        w.rect(o + 4);
        uint8_t kind = w.p[o + 12] & 0x7F, len = w.p[o + 13];
        size_t data = o + 14;
        if ((kind == 7 || kind == 32 || kind == 64) && len == 2) w.f16(data);
        if (kind == 1)
            for (size_t k = 0; k + 2 <= len; k += 2) w.f16(data + k);
        o = data + len + (len & 1);
    }
}

void pict(Walk &w) {
    w.f16(0);
    w.rect(2);
}

// 'pltt' (every field of the header and of each 16-byte entry) and 'CURS'
// (image, mask and hot spot) are all 16-bit words.
void words16(Walk &w) {
    for (size_t o = 0; o + 2 <= w.n; o += 2) w.f16(o);
}

bool convertStandard(ResType type, Walk &w) {
    switch (type) {
        case kitFourCC("ALRT"): alrt(w); return true;
        case kitFourCC("DLOG"): window(w, true); return true;
        case kitFourCC("WIND"): window(w, false); return true;
        case kitFourCC("CNTL"): cntl(w); return true;
        case kitFourCC("MENU"): menu(w); return true;
        case kitFourCC("MBAR"): countedWords(w); return true;
        case kitFourCC("STR#"): w.f16(0); return true;
        case kitFourCC("DITL"): ditl(w); return true;
        case kitFourCC("PICT"): pict(w); return true;
        case kitFourCC("PAT#"): w.f16(0); return true;
        case kitFourCC("pltt"): words16(w); return true;
        case kitFourCC("CURS"): words16(w); return true;
        default: return false;
    }
}

int hostIndexOf(ResType type) {
    for (size_t i = 0; i < gHostTypes.size(); ++i)
        if (gHostTypes[i] == type) return int(i);
    return -1;
}

}  // namespace

void rsrcToNative(ResType type, int16_t id, uint8_t *data, size_t size) {
    int host = hostIndexOf(type);
    if (host >= 0) {
        if (gSwapProc && size) gSwapProc(int32_t(size), int16_t(host), id, reinterpret_cast<Ptr>(data));
        return;
    }
    Walk w{data, size, true};
    convertStandard(type, w);
}

void rsrcToFile(ResType type, uint8_t *data, size_t size) {
    if (hostIndexOf(type) >= 0) return;
    Walk w{data, size, false};
    convertStandard(type, w);
}

void ASI_SetResSwap(ASI_ResSwapProc proc, const char *typeList) {
    gSwapProc = proc;
    gHostTypes.clear();
    if (!proc || !typeList) return;
    size_t n = std::strlen(typeList);
    for (size_t i = 0; i + 4 <= n; i += 4) {
        const uint8_t *c = reinterpret_cast<const uint8_t *>(typeList + i);
        gHostTypes.push_back((ResType(c[3]) << 24) | (ResType(c[2]) << 16) | (ResType(c[1]) << 8) | c[0]);
    }
}

void ASI_ByteSwapWORD(void *word) {
    uint8_t *p = static_cast<uint8_t *>(word);
    uint8_t t = p[0];
    p[0] = p[1];
    p[1] = t;
}

void ASI_ByteSwapLONG(void *longWord) {
    uint8_t *p = static_cast<uint8_t *>(longWord);
    uint8_t a = p[0], b = p[1];
    p[0] = p[3];
    p[1] = p[2];
    p[2] = b;
    p[3] = a;
}

void ASI_ByteSwapRect(Rect *rect) {
    uint8_t *p = reinterpret_cast<uint8_t *>(rect);
    for (int i = 0; i < 4; ++i) ASI_ByteSwapWORD(p + 2 * i);
}
