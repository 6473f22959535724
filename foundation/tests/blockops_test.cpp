// Block operations, byte order and the arithmetic helpers.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/blockops.h"
#include "foundation/byteorder.h"
#include "foundation/numhelp.h"
#include "foundation/numtext.h"

namespace {

// Checks block moves, copies, comparisons, fills and searches on raw memory, then the big-endian
// readers and writers, and last the guarded arithmetic, sorting, quantile and scanning helpers.
// The tests share no state: they build their own buffers and compare results with literal bytes or
// values. Buffers of 50000 to 100010 bytes exercise the block routines on long runs, while short
// arrays pin argument order, sign handling and zero lengths.
TEST(BlockOps, LargeOverlappingMoveCopiesEveryByte) {
    std::vector<unsigned char> buf(100010), want(100000);
    // Because 7 is odd, the pattern repeats after 256 bytes, and bytes 10 apart differ by 70, so
    // data left unmoved or shifted wrongly cannot match by chance.
    for (size_t i = 0; i < buf.size(); ++i) buf[i] = (unsigned char)(i * 7 + 3);
    // The expected bytes are saved first, since the move overwrites most of its own source.
    memcpy(want.data(), buf.data(), 100000);
    blkMove(buf.data() + 10, buf.data(), 100000);
    EXPECT_EQ(memcmp(buf.data() + 10, want.data(), 100000), 0);
    // and downwards
    std::vector<unsigned char> down(buf);
    // After the first move the bytes from offset 10 on equal want, so moving them down by 10 must
    // yield want again, this time with the destination below the source.
    blkMove(down.data(), down.data() + 10, 100000);
    EXPECT_EQ(memcmp(down.data(), want.data(), 100000), 0);
}

TEST(BlockOps, MoveBackwardAndCopyAcrossChunks) {
    std::vector<unsigned char> a(70000), b(70000);
    for (size_t i = 0; i < a.size(); ++i) a[i] = (unsigned char)i;
    blkCopy(b.data(), a.data(), 70000);
    EXPECT_EQ(a, b);
    unsigned char s[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The source comes first here, unlike blkMove. Copying from the last byte down keeps the
    // overlap intact; a forward byte copy would give 1 2 1 2 1 2 1 2.
    blkMoveBackward(s, s + 2, 6);
    unsigned char want[8] = {1, 2, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(memcmp(s, want, 8), 0);
}

TEST(BlockOps, CompareFindsDifferenceFarIn) {
    std::vector<unsigned char> a(50000, 9), b(50000, 9);
    EXPECT_EQ(blkCompare(a.data(), b.data(), 50000), 0);
    b[39999] = 10;
    EXPECT_EQ(blkCompare(a.data(), b.data(), 50000), -1);
    EXPECT_EQ(blkCompare(b.data(), a.data(), 50000), 1);
    EXPECT_FALSE(blkEqual(a.data(), b.data(), 50000));
    // 0xFF is 255 unsigned but -1 signed, so the two comparisons must order the same pair in
    // opposite ways.
    unsigned char x[1] = {0xFF}, y[1] = {0x01};
    EXPECT_EQ(blkCompare(x, y, 1), 1);
    EXPECT_EQ(blkCompareSigned(x, y, 1), -1);
    EXPECT_EQ(blkCompare(x, y, 0), 0);
}

TEST(BlockOps, FillsSpansAndShortSearch) {
    unsigned char b[40];
    blkFill(b, 0x5A, 40);
    // The result is the index of the first byte that differs from the value, or -1 when the whole
    // span matches.
    EXPECT_EQ(blkSpanByte(b, 40, 0x5A), -1);
    blkFillOnes(b, 3);
    EXPECT_EQ(blkSpanByte(b, 40, -1), 3) << "0xFF is -1 as a signed byte";
    EXPECT_EQ(blkSpanByte(b, 40, 255), 0);
    blkFillBytes(7, b, 2);
    blkZeroLarge(b + 2, 0);
    EXPECT_EQ(b[1], 7);
    int16_t arr[4] = {5, -3, 8, -3};
    EXPECT_EQ(blkIndexOfShort(-3, arr, 4), 1);
    EXPECT_EQ(blkIndexOfShort(42, arr, 4), -1);
    // A null array gives back the sought value itself, not -1, so callers cannot read this result
    // as an index.
    EXPECT_EQ(blkIndexOfShort(42, nullptr, 3), 42);
    double d[3];
    blkFillMissing(d, 3);
    EXPECT_TRUE(numIsMissing(d[2]));
    // The low word comes before the high word: 0 and 0x3FF00000 together form the bits of 1.0.
    blkSetDoubles(d, 3, 0, 0x3FF00000u);
    EXPECT_EQ(d[1], 1.0);
    double c[3];
    blkCopyDoubles(d, c, 3);
    EXPECT_EQ(c[2], 1.0);
}

TEST(ByteOrder, SwappedValuesRoundTripAndMatchBigEndianBytes) {
    unsigned char b[10];
    blkPutSwappedDouble(b, 1.0);
    const unsigned char one[8] = {0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(b, one, 8), 0);
    EXPECT_EQ(blkGetSwappedDouble(b), 1.0);
    // The odd offset checks that the double needs no alignment.
    blkPutSwappedDouble(b + 1, -2.75e-300);
    EXPECT_EQ(blkGetSwappedDouble(b + 1), -2.75e-300);
    blkPutSwapped32(b, 0x12345678);
    EXPECT_EQ(b[0], 0x12);
    EXPECT_EQ(blkGetSwapped32(b), 0x12345678);
    blkPutSwapped16(b, -2);
    EXPECT_EQ(b[0], 0xFF);
    EXPECT_EQ(b[1], 0xFE);
    EXPECT_EQ(blkGetSwapped16(b), -2);
    // 80-bit 1.0: sign/exponent 0x3FFF then mantissa 0x8000000000000000
    const unsigned char ext[10] = {0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0};
    Extended80 e;
    blkGetSwapped80(ext, &e);
    EXPECT_EQ(e.high, 0x3FFF);
    EXPECT_EQ(e.mid, 0x80000000u);
    EXPECT_EQ(e.low, 0u);
    // The words go in low, mid, high order, the reverse of how they lie in the ten bytes.
    blkPutSwapped80(b, e.low, e.mid, e.high);
    EXPECT_EQ(memcmp(b, ext, 10), 0);
    int16_t shorts[2] = {0x0102, 0x0304};
    blkSwapArray(shorts, 2, blkSwapShorts, 0);
    EXPECT_EQ(shorts[1], 0x0403);
    uint32_t pt = 0x00010002u, out;
    blkSwapPointHalves(&pt, &out);
    EXPECT_EQ(out, 0x00020001u);
}

TEST(NumHelp, SafeArithmetic) {
    double miss = numMissingValue();
    EXPECT_EQ(numSafeSqrt(-4), 0);
    EXPECT_EQ(numSafeSqrt(miss), 0);
    EXPECT_EQ(numSafeSqrt(9), 3);
    EXPECT_EQ(numSafeDivide(1, 0), 0);
    EXPECT_EQ(numSafeDivide(1, miss), 0);
    EXPECT_EQ(numSafeExp(-101), 0);
    EXPECT_EQ(numSafeExp(miss), 0);
    EXPECT_DOUBLE_EQ(numSafeExp(1), std::exp(1.0));
    EXPECT_EQ(numMinDouble(1, 2), 1);
    // With a NaN the operand order decides: the minimum here gives its second operand, and the
    // maximum gives its first in both cases below.
    EXPECT_TRUE(std::isnan(numMinDouble(1, NAN)));
    EXPECT_TRUE(std::isnan(numMaxDouble(NAN, 2)));
    EXPECT_EQ(numMaxDouble(3, NAN), 3);
}

TEST(NumHelp, SortQuantileMultipleCross) {
    double a[] = {3, 1, 4, 1, 5, 9, 2, 6};
    numShellSort(a, 8);
    const double want[] = {1, 1, 2, 3, 4, 5, 6, 9};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(a[i], want[i]);
    const double q[] = {1, 2, 3, 4};
    EXPECT_EQ(numQuantileSorted(q, 0.5, 4), 2.5);
    EXPECT_EQ(numQuantileSorted(q, 0.0, 4), 1);
    EXPECT_EQ(numQuantileSorted(q, 1.0, 4), 4);
    // The results fit a 1-based position of p * (n + 1), clamped to the ends: 0.25 * 5 = 1.25 lies
    // a quarter of the way from 1 to 2, and 0.5 * 5 = 2.5 gives 2.5.
    EXPECT_EQ(numQuantileSorted(q, 0.25, 4), 1.25);
    EXPECT_TRUE(numIsWholeMultiple(6, 3));
    // In doubles 0.3 / 0.1 falls just short of 3, so the test for a whole multiple needs a
    // tolerance.
    EXPECT_TRUE(numIsWholeMultiple(0.3, 0.1));
    EXPECT_FALSE(numIsWholeMultiple(0.35, 0.1));
    EXPECT_EQ(numCrossSign(0, 0, 1, 0, 0, 1, 0), -1);
    // Exchanging the second and third points flips the sign; three points on one line give 0.
    EXPECT_EQ(numCrossSign(0, 0, 0, 1, 1, 0, 0), 1);
    EXPECT_EQ(numCrossSign(0, 0, 1, 1, 2, 2, -1), 0);
    EXPECT_EQ(numCompareAt(q, 0, 1), -1);
    EXPECT_EQ(numCompareAt(q, 1, 1), 0);
}

TEST(NumHelp, ScanCountsAssignedFields) {
    int a = 0, b = 0;
    EXPECT_EQ(txtScanV1("12 34", "%d %d", &a, &b), 2);
    EXPECT_EQ(a + b, 46);
    EXPECT_EQ(txtScanV2("7 x", "%d %d", &a, &b), 1);
}

}  // namespace
