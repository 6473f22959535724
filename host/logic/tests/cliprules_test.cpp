/*
 * Checks the clipboard rules on plain values and byte buffers, with no clipboard involved. Format
 * names are turned into four-byte codes and back, bitmap sizes are computed and a ten-byte picture
 * header is read back as five 16-bit fields. The last test covers the lengths and offsets that
 * must not reach beyond a given block.
 */
#include "host/logic/cliprules.h"

#include <gtest/gtest.h>

#include <cstring>

// A private name is exactly eight characters, the prefix "Mac-" in that case and four bytes that
// form the code, the first one highest: 'E' (0x45) leads 0x45787072.
TEST(ClipRules, PrivateFormatNames) {
    struct Case {
        const char *name;
        bool priv;
        OSType code;
    } cases[] = {
        {"Mac-Expr", true, 0x45787072},  // 'Expr'
        {"Mac-PICT", true, 0x50494354},
        {"Mac-\xA9\x80z1", true, 0xA980'7A31},  // bytes of 128 and more read back unchanged
        {"Mac-Exprs", false, 0},                // nine characters
        {"mac-Expr", false, 0},                 // another case
        {"MAC-Expr", false, 0},
        {"Mac-Exp", false, 0},
        {"QOBFileList", false, 0},
    };
    for (const Case &c : cases) {
        OSType code = 0;
        EXPECT_EQ(clipMacFormatCodeRule(c.name, &code), c.priv) << c.name;
        if (!c.priv) continue;
        EXPECT_EQ(code, c.code) << c.name;
        char back[9];
        clipPrivateFormatName(code, back);
        EXPECT_STREQ(back, c.name);
    }
}

TEST(ClipRules, BitmapSizesAndPictureHeader) {
    // A 10 x 3 bitmap: rows of 30 bytes padded to 32, image 96, total 146.
    struct Case {
        // A row is three bytes a pixel rounded up to a multiple of four, so width 5 gives 15, then
        // 16, while width 4 needs no padding at 12. The total is 50 more than the image.
        int32_t w, h, row, image, total;
    } cases[] = {{10, 3, 32, 96, 146}, {1, 1, 4, 4, 54}, {4, 2, 12, 24, 74}, {5, 1, 16, 16, 66}};
    for (const Case &c : cases) {
        int32_t row, image, total;
        ASSERT_TRUE(clipBitmapSizes(c.w, c.h, &row, &image, &total));
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(image, c.image);
        EXPECT_EQ(total, c.total);
    }
    int32_t row, image, total;
    EXPECT_FALSE(clipBitmapSizes(0, 3, &row, &image, &total));
    // Rows of 98304 bytes times 32767 make about 3.2 billion, more than an int32_t holds.
    EXPECT_FALSE(clipBitmapSizes(0x7FFF, 0x7FFF, &row, &image, &total));  // beyond 2 GB
    unsigned char head[10];
    clipWritePictHeader(head, 146, 10, 3);
    int16_t f[5];
    std::memcpy(f, head, sizeof f);
    EXPECT_EQ(f[0], 146);
    EXPECT_EQ(f[1], 0);
    EXPECT_EQ(f[2], 0);
    // The height comes before the width.
    EXPECT_EQ(f[3], 3);
    EXPECT_EQ(f[4], 10);
    clipWritePictHeader(head, 0x12345, 10, 3);  // the low 16 bits of a larger handle
    std::memcpy(f, head, 2);
    EXPECT_EQ(uint16_t(f[0]), 0x2345);
}

TEST(ClipRules, TextLengthStaysInsideTheBlock) {
    EXPECT_EQ(clipTextLength("abc\0def", 8), 3);
    EXPECT_EQ(clipTextLength("abcdef", 4), 4);  // no NUL within the block
    EXPECT_EQ(clipTextLength("", 1), 0);
    EXPECT_EQ(clipTextLength(nullptr, 5), 0);
    const unsigned char placeable[22] = {0xD7, 0xCD, 0xC6, 0x9A};
    const unsigned char plain[22] = {1, 0, 9, 0};
    EXPECT_EQ(clipMetafileStart(placeable, 22), 22);
    // The same leading bytes give 0 here, because the block is shorter than the 22 bytes to be
    // skipped.
    EXPECT_EQ(clipMetafileStart(placeable, 10), 0);
    EXPECT_EQ(clipMetafileStart(plain, 22), 0);
}
