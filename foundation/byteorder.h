// Byte order: values stored big-endian (the program's files, its stored
// formulas) read and written on a little-endian machine. Each swap reverses
// the value's full width; addresses need no alignment.
#pragma once
#include <cstdint>

#include "kit/types.h"

// An 80-bit extended value held natively: the low 8 bytes as two 32-bit
// words (low first), then the sign and exponent word.
struct Extended80 {
    uint32_t low;
    uint32_t mid;
    uint16_t high;
};

void blkCopyReversed(int32_t n, const void *src, void *dst);
int16_t blkGetSwapped16(const void *src);
int32_t blkGetSwapped32(const void *src);
double blkGetSwappedDouble(const void *src);
void blkGetSwapped80(const void *src, Extended80 *dst);
void blkPutSwapped16(void *dst, int16_t v);
void blkPutSwapped32(void *dst, int32_t v);
void blkPutSwappedDouble(void *dst, double v);
void blkPutSwapped80(void *dst, uint32_t low, uint32_t mid, uint16_t high);

enum : int32_t { blkSwapDoubles = -2, blkSwapShorts = -1 };
void blkSwapArray(void *array, int32_t n, int32_t kind, int32_t direction);
void blkSwapPointHalves(const void *src, void *dst);
