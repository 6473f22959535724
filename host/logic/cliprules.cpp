// The clipboard exchange's rules. See cliprules.h.
#include "host/logic/cliprules.h"

#include <cstring>

// Small stateless steps on buffers the caller owns: the first two functions pack a type's four
// bytes into a format name and unpack them again, and the others size, label or measure blocks of
// clipboard data.
void clipPrivateFormatName(OSType type, char *buf) {
    std::memcpy(buf, "Mac-", 4);
    for (int i = 0; i < 4; i++) buf[4 + i] = char((type >> (24 - 8 * i)) & 0xFF);
    buf[8] = 0;
}

bool clipMacFormatCodeRule(const char *name, OSType *code) {
    // The length test comes first and guarantees the four bytes read below.
    if (std::strlen(name) != 8 || std::strncmp(name, "Mac-", 4) != 0) return false;
    const unsigned char *c = reinterpret_cast<const unsigned char *>(name + 4);
    *code = OSType(c[0]) << 24 | OSType(c[1]) << 16 | OSType(c[2]) << 8 | OSType(c[3]);
    return true;
}

bool clipBitmapSizes(int32_t width, int32_t height, int32_t *rowBytes, int32_t *image, int32_t *total) {
    if (width <= 0 || height <= 0 || width > 0x7FFF || height > 0x7FFF) return false;
    // Rows are padded to a multiple of 4 bytes: width 5 needs 15 and gets 16. The 64-bit type
    // matters, as 32767 by 32767 passes the 32-bit range before the check below.
    int64_t row = (int64_t(width) * 3 + 3) & ~int64_t(3);
    int64_t img = row * height;
    if (img + clipDibOffset > 0x7FFFFFFF) return false;
    *rowBytes = int32_t(row);
    *image = int32_t(img);
    *total = int32_t(img + clipDibOffset);
    return true;
}

static void put16(unsigned char *p, int32_t v) {
    // Copied bytewise, so p need not be aligned.
    uint16_t u = uint16_t(v);
    std::memcpy(p, &u, 2);
}

void clipWritePictHeader(unsigned char *dst, int32_t handleSize, int32_t width, int32_t height) {
    put16(dst, handleSize & 0xFFFF);
    put16(dst + 2, 0);
    put16(dst + 4, 0);
    put16(dst + 6, height & 0xFFFF);
    put16(dst + 8, width & 0xFFFF);
}

int32_t clipTextLength(const char *data, int32_t blockSize) {
    if (!data || blockSize <= 0) return 0;
    const void *nul = std::memchr(data, 0, size_t(blockSize));
    return nul ? int32_t(static_cast<const char *>(nul) - data) : blockSize;
}

int32_t clipMetafileStart(const unsigned char *head, int32_t length) {
    static const unsigned char key[4] = {0xD7, 0xCD, 0xC6, 0x9A};
    // The length is tested first, so a short block is not read.
    return length >= clipPlaceableSize && std::memcmp(head, key, 4) == 0 ? clipPlaceableSize : 0;
}
