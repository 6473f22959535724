// Block operations in bounded pieces, and arrays of doubles.
#include "foundation/blockops.h"

#include <cstring>

#include "foundation/numtext.h"

// Builds the copies, moves, fills and comparisons on a few loops, most of them over bounded
// pieces. blkCopy works upward with one memmove per piece, so an overlapping destination comes out
// right only when it lies below the source or the block fits one piece. blkMove and
// blkMoveBackward therefore test for overlap and turn to copyDown when the destination starts
// inside the source. Nothing is kept between calls.
void blkCopy(void *dst, const void *src, int32_t n) {
    unsigned char *d = (unsigned char *)dst;
    const unsigned char *s = (const unsigned char *)src;
    while (n > 0) {
        int32_t piece = n < blkChunk ? n : blkChunk;
        memmove(d, s, (size_t)piece);
        d += piece;
        s += piece;
        n -= piece;
    }
}

// Byte by byte from the last byte down, for a destination that lies after
// the source inside it.
static void copyDown(unsigned char *d, const unsigned char *s, int32_t n) {
    for (int32_t i = n - 1; i >= 0; --i) d[i] = s[i];
}

void blkMove(void *dst, const void *src, int32_t n) {
    if (n <= 0) return;
    unsigned char *d = (unsigned char *)dst;
    const unsigned char *s = (const unsigned char *)src;
    // Below 65536 bytes one memmove handles either overlap. Above that, with s at 0, d at 100 and
    // n at 70000, an upward copy would overwrite source bytes from 32768 on before reading them,
    // so copyDown runs.
    if (n < blkBackwardMin) memmove(d, s, (size_t)n);
    else if (s <= d && s + n > d) copyDown(d, s, n);
    else blkCopy(d, s, n);
}

void blkMoveBackward(const void *src, void *dst, int32_t n) {
    if (n <= 0) return;
    unsigned char *d = (unsigned char *)dst;
    const unsigned char *s = (const unsigned char *)src;
    if (d > s && d < s + n) copyDown(d, s, n);
    else blkCopy(d, s, n);
}

void blkFill(void *dst, int32_t value, int32_t n) {
    unsigned char *d = (unsigned char *)dst;
    while (n > 0) {
        int32_t piece = n < blkChunk ? n : blkChunk;
        memset(d, (unsigned char)value, (size_t)piece);
        d += piece;
        n -= piece;
    }
}

void blkZero(void *dst, int32_t n) { blkFill(dst, 0, n); }

void blkZeroLarge(void *dst, int32_t n) {
    unsigned char *d = (unsigned char *)dst;
    while (n > 0) {
        int32_t piece = n < blkZeroChunk ? n : blkZeroChunk;
        blkZero(d, piece);
        d += piece;
        n -= piece;
    }
}

void blkFillOnes(void *dst, int32_t n) { blkFill(dst, 0xFF, n); }
void blkFillByte(int32_t value, void *dst, int32_t n) { blkFill(dst, value, n); }

void blkFillBytes(int32_t value, void *dst, int32_t n) {
    unsigned char *d = (unsigned char *)dst;
    for (int32_t i = 0; i < n; ++i) d[i] = (unsigned char)value;
}

int32_t blkCompare(const void *a, const void *b, int32_t n) {
    const unsigned char *p = (const unsigned char *)a, *q = (const unsigned char *)b;
    while (n > 0) {
        int32_t piece = n < blkChunk ? n : blkChunk;
        int c = memcmp(p, q, (size_t)piece);
        // memcmp promises only the sign of its result, so it is brought to -1 or 1. Bytes rank
        // unsigned here: 0x80 follows 0x7F, the reverse of blkCompareSigned.
        if (c != 0) return c < 0 ? -1 : 1;
        p += piece;
        q += piece;
        n -= piece;
    }
    return 0;
}

Boolean blkEqual(const void *a, const void *b, int32_t n) { return blkCompare(a, b, n) == 0; }

int32_t blkCompareSigned(const void *a, const void *b, int32_t n) {
    const signed char *p = (const signed char *)a, *q = (const signed char *)b;
    for (int32_t i = 0; i < n; ++i)
        if (p[i] != q[i]) return p[i] < q[i] ? -1 : 1;
    return 0;
}

int32_t blkSpanByte(const void *bytes, int32_t n, int32_t value) {
    const signed char *p = (const signed char *)bytes;
    // Gives the index of the first byte that differs from value, or -1 when none does. Bytes are
    // read signed, so a run of 0xFF bytes matches -1 and not 255.
    for (int32_t i = 0; i < n; ++i)
        if ((int32_t)p[i] != value) return i;
    return -1;
}

int32_t blkIndexOfShort(int16_t value, const int16_t *array, int32_t n) {
    // With no array the value is its own index, unchecked against n; only n equal to 0 gives -1.
    if (!array) return n != 0 ? value : -1;
    for (int32_t i = 0; i < n; ++i)
        if (array[i] == value) return i;
    return -1;
}

void blkZeroDoubles(double *a, int32_t n) {
    for (int32_t i = 0; i < n; ++i) a[i] = 0.0;
}

void blkClearDoubles(double *a, int32_t n) { blkZeroDoubles(a, n); }

void blkFillDoubles(double *a, int32_t n, uint32_t low, uint32_t high) {
    // The halves are joined as bits: high 0x3FF00000 with low 0 fills with 1.0.
    uint64_t bits = ((uint64_t)high << 32) | low;
    double v;
    memcpy(&v, &bits, sizeof v);
    for (int32_t i = 0; i < n; ++i) a[i] = v;
}

void blkSetDoubles(double *a, int32_t n, uint32_t low, uint32_t high) { blkFillDoubles(a, n, low, high); }

void blkCopyDoubles(const double *src, double *dst, int32_t n) {
    // Keeps k * 8 within an int32_t: 268435455 doubles make 2147483640 bytes.
    const int32_t most = INT32_MAX / 8;
    while (n > 0) {
        int32_t k = n < most ? n : most;
        blkCopy(dst, src, k * 8);
        src += k;
        dst += k;
        n -= k;
    }
}

void blkCopyDoubleArray(const double *src, double *dst, int32_t n) { blkCopyDoubles(src, dst, n); }

void blkFillMissing(double *a, int32_t n) {
    blkFillDoubles(a, n, (uint32_t)numMissingBits, (uint32_t)(numMissingBits >> 32));
}
