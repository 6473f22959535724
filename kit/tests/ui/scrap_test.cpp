// Scrap Manager: items by type, the scrap count, odd lengths, damage.
#include "kit/memory.h"
#include "kit/scrap.h"
#include "kit/sound.h"
#include "kit/testdriver.h"

#include <gtest/gtest.h>

#include <cstring>

// Stores and fetches scrap items by type, then checks beeps and sound channels under the test
// driver. The items share one block, each with an eight-byte header and data padded to an even
// length, and emptying the scrap raises its count.
TEST(Scrap, PutGetAndCount) {
    int16_t count0 = InfoScrap()->scrapCount;
    ASSERT_EQ(ZeroScrap(), noErr);
    EXPECT_EQ(InfoScrap()->scrapCount, count0 + 1);
    EXPECT_EQ(GetScrap(nil, kitFourCC("TEXT"), nullptr), noTypeErr);
    ASSERT_EQ(PutScrap(3, kitFourCC("TEXT"), "abc"), noErr);
    ASSERT_EQ(PutScrap(4, kitFourCC("Expr"), "\x01\x02\x03\x04"), noErr);
    EXPECT_EQ(InfoScrap()->scrapSize, 8 + 4 + 8 + 4);  // odd data padded to even
    Handle h = NewHandle(0);
    int32_t off = -1;
    EXPECT_EQ(GetScrap(h, kitFourCC("Expr"), &off), 4);
    // The TEXT item takes 8 + 4 bytes and the Expr header 8 more, so the Expr data starts at 20.
    EXPECT_EQ(off, 20);
    EXPECT_EQ(memcmp(*h, "\x01\x02\x03\x04", 4), 0);
    // The true length 3 comes back, not the padded 4.
    EXPECT_EQ(GetScrap(h, kitFourCC("TEXT"), &off), 3);
    EXPECT_EQ(memcmp(*h, "abc", 3), 0);
    EXPECT_EQ(PutScrap(-1, kitFourCC("TEXT"), "x"), paramErr);
    DisposeHandle(h);
}

TEST(Scrap, DamagedItemIsRefused) {
    ZeroScrap();
    PutScrap(2, kitFourCC("TEXT"), "ab");
    unsigned char *p = (unsigned char *)*InfoScrap()->scrapHandle;
    p[4] = 0x7F;  // length far past the end
    EXPECT_EQ(GetScrap(nil, kitFourCC("TEXT"), nullptr), noScrapErr);
    // Leaves no damaged item behind for later tests.
    ZeroScrap();
}

TEST(Sound, BeepsAreCountedHeadless) {
    TDInstall();
    SysBeep(10);
    SysBeep(10);
    EXPECT_EQ(TDBeepCount(), 2);
    static int called;
    SndChannelPtr chan = nullptr;
    // A lambda without captures converts to a plain function pointer; the counter is static so
    // that it can be used without one.
    ASSERT_EQ(SndNewChannel(&chan, 0, 0, [](SndChannelPtr, SndCommand *) { ++called; }), noErr);
    SndCommand cmd{callBackCmd, 0, 0};
    SndDoCommand(chan, &cmd, false);
    EXPECT_EQ(called, 1);
    Handle snd = NewHandle(4);
    EXPECT_NE(SndPlay(chan, snd, false), noErr);
    DisposeHandle(snd);
    SndDisposeChannel(chan, true);
}
