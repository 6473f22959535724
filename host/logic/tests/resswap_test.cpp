#include "host/logic/resswap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

typedef std::vector<unsigned char> Bytes;

static void check(int16_t position, Bytes in, const Bytes &want) {
    int32_t r = hostSwapResource(int32_t(in.size()), position, 128, (char *)in.data());
    EXPECT_EQ(r, 1);
    EXPECT_EQ(in, want) << "position " << position;
}

TEST(ResourceSwap, TypeList) {
    EXPECT_EQ(strlen(hostResourceTypeList), 68u);
    EXPECT_EQ(memcmp(hostResourceTypeList, "HTEM", 4), 0);
    EXPECT_EQ(memcmp(hostResourceTypeList + 64, "TRWM", 4), 0);
    EXPECT_EQ(memcmp(hostResourceTypeList + 40, "#RRE", 4), 0);  // 'ERR#' at position 10
}

TEST(ResourceSwap, Layouts) {
    // 'ERR#' with count 0 swaps only the count.
    check(10, {0, 0, 1, 2}, {0, 0, 1, 2});
    check(10, {0, 1, 1, 2, 3, 4, 5, 6}, {1, 0, 2, 1, 4, 3, 6, 5});
    // 'METH': an empty first string takes 2 bytes, a 1-character second 2.
    check(0, {0, 1, 0xA, 0xB, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0xEE, 1, 'x'},
          {1, 0, 0xB, 0xA, 4, 3, 2, 1, 8, 7, 6, 5, 0, 0xEE, 1, 'x'});
    // 'VXPH': five words and a long.
    check(1, {0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14},
          {1, 0, 2, 1, 4, 3, 6, 5, 8, 7, 10, 9, 14, 13, 12, 11});
    // 'FMT#': 8 bytes left, two words.
    check(15, {0, 1, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 1, 2, 3, 4},
          {1, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 2, 1, 4, 3});
    // 'QOBP', 'QOBA' and positions past the list keep their bytes.
    check(3, {1, 2, 3, 4}, {1, 2, 3, 4});
    check(12, {1, 2, 3, 4}, {1, 2, 3, 4});
    check(40, {1, 2, 3, 4}, {1, 2, 3, 4});
}

TEST(ResourceSwap, MwrtEntries) {
    Bytes in = {0, 3, 9, 9, 9, 9,
                // K < 0: a rectangle; L = 6 so the next entry is 12 bytes on
                0, 6, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8,
                // K = 0: words at 4, 6, 14, 16, then c = 1 word from 18; L = 14
                0, 14, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0, 1, 0, 5, 6, 7, 8, 9, 10,
                // K > 0: m = 1, one byte and a pad, N = 6, one record
                0, 10, 0, 1, 0, 1, 'z', 0, 0, 6, 1, 2, 'q', 'r', 3, 4};
    Bytes want = {3, 0, 9, 9, 9, 9, 6, 0, 0xFF, 0xFF, 2, 1,  4, 3, 6, 5, 8, 7,   14, 0, 0, 0, 2, 1,   4,   3, 0,
                  0, 0, 0, 1, 0, 6, 5, 8, 7,    10,   9, 10, 0, 1, 0, 1, 0, 'z', 0,  6, 0, 2, 1, 'q', 'r', 4, 3};
    check(16, in, want);
}

TEST(ResourceSwap, DamagedCountsStayInside) {
    // Counts far beyond the data: nothing is touched past the end (ASan checks).
    for (int16_t pos : {0, 1, 10, 15, 16}) {
        Bytes in = {0xFF, 0xFF, 1, 2, 3};
        hostSwapResource(int32_t(in.size()), pos, 1, (char *)in.data());
        EXPECT_EQ(in[0], 0xFF);
    }
    Bytes mw = {0, 1, 0, 0, 0, 0, 0xFF, 0xF0, 0, 1, 0xFF, 0xFF};  // K > 0 with huge m and N
    hostSwapResource(int32_t(mw.size()), 16, 1, (char *)mw.data());
    EXPECT_EQ(hostSwapResource(0, 0, 1, nullptr), 1);
}
