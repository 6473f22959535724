// Swapped reads and writes between the stored big-endian order and the
// machine's little-endian order, done byte by byte so that any address
// works.
#include "foundation/byteorder.h"

#include <cstring>

// Reverses values of 2, 4, 8 and 10 bytes between stored and native order; the readers, the
// writers and blkSwapArray all go through blkCopyReversed. Its source and destination must not
// overlap, because bytes are written to mirrored places while others are still unread. That is why
// blkSwapArray reverses each element into a temporary first.
void blkCopyReversed(int32_t n, const void *src, void *dst) {
    const unsigned char *s = (const unsigned char *)src;
    unsigned char *d = (unsigned char *)dst;
    for (int32_t i = 0; i < n; ++i) d[n - 1 - i] = s[i];
}

int16_t blkGetSwapped16(const void *src) {
    int16_t v;
    blkCopyReversed(2, src, &v);
    return v;
}

int32_t blkGetSwapped32(const void *src) {
    int32_t v;
    blkCopyReversed(4, src, &v);
    return v;
}

double blkGetSwappedDouble(const void *src) {
    double v;
    blkCopyReversed(8, src, &v);
    return v;
}

void blkGetSwapped80(const void *src, Extended80 *dst) {
    // Reversing all ten bytes puts the sign and exponent word, which is stored first, at offset 8.
    unsigned char native[10];
    blkCopyReversed(10, src, native);
    memcpy(&dst->low, native, 4);
    memcpy(&dst->mid, native + 4, 4);
    memcpy(&dst->high, native + 8, 2);
}

void blkPutSwapped16(void *dst, int16_t v) { blkCopyReversed(2, &v, dst); }
void blkPutSwapped32(void *dst, int32_t v) { blkCopyReversed(4, &v, dst); }
void blkPutSwappedDouble(void *dst, double v) { blkCopyReversed(8, &v, dst); }

void blkPutSwapped80(void *dst, uint32_t low, uint32_t mid, uint16_t high) {
    unsigned char native[10];
    memcpy(native, &low, 4);
    memcpy(native + 4, &mid, 4);
    memcpy(native + 8, &high, 2);
    blkCopyReversed(10, native, dst);
}

// Reversal is its own inverse, so the direction does not change the bytes.
void blkSwapArray(void *array, int32_t n, int32_t kind, int32_t direction) {
    // An unknown kind gives width 0, and the array is left as it is.
    int32_t width = kind == blkSwapDoubles ? 8 : kind == blkSwapShorts ? 2 : 0;
    unsigned char *p = (unsigned char *)array;
    for (int32_t i = 0; width && i < n; ++i, p += width) {
        unsigned char tmp[8];
        blkCopyReversed(width, p, tmp);
        memcpy(p, tmp, (size_t)width);
    }
}

void blkSwapPointHalves(const void *src, void *dst) {
    // Bytes 1 2 3 4 become 3 4 1 2: the halves change places but keep their inner order. The local
    // copies let src and dst be the same.
    unsigned char s[4], d[4];
    memcpy(s, src, 4);
    d[0] = s[2];
    d[1] = s[3];
    d[2] = s[0];
    d[3] = s[1];
    memcpy(dst, d, 4);
}
