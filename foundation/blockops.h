// Block operations: copying, moving, filling and comparing memory in pieces
// of at most 32 KB, and filling arrays of doubles. Counts are signed 32-bit;
// a count of 0 or less does nothing.
#pragma once
#include <cstdint>

#include "kit/types.h"

enum : int32_t { blkChunk = 32768, blkZeroChunk = 16384, blkBackwardMin = 65536 };

void blkCopy(void *dst, const void *src, int32_t n);
void blkMove(void *dst, const void *src, int32_t n);
void blkMoveBackward(const void *src, void *dst, int32_t n);
void blkFill(void *dst, int32_t value, int32_t n);
void blkZero(void *dst, int32_t n);
void blkZeroLarge(void *dst, int32_t n);
void blkFillOnes(void *dst, int32_t n);
void blkFillByte(int32_t value, void *dst, int32_t n);
void blkFillBytes(int32_t value, void *dst, int32_t n);
int32_t blkCompare(const void *a, const void *b, int32_t n);
Boolean blkEqual(const void *a, const void *b, int32_t n);
int32_t blkCompareSigned(const void *a, const void *b, int32_t n);
int32_t blkSpanByte(const void *bytes, int32_t n, int32_t value);
int32_t blkIndexOfShort(int16_t value, const int16_t *array, int32_t n);

void blkZeroDoubles(double *a, int32_t n);
void blkClearDoubles(double *a, int32_t n);
void blkFillDoubles(double *a, int32_t n, uint32_t low, uint32_t high);
void blkSetDoubles(double *a, int32_t n, uint32_t low, uint32_t high);
void blkCopyDoubles(const double *src, double *dst, int32_t n);
void blkCopyDoubleArray(const double *src, double *dst, int32_t n);
void blkFillMissing(double *a, int32_t n);
