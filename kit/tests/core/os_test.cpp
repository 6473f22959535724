#include <gtest/gtest.h>

#include "kit/os.h"

TEST(Os, GestaltAnswersTheProgramRelies) {
    int32_t v = -1;
    ASSERT_EQ(Gestalt(kitFourCC("sysv"), &v), noErr);
    EXPECT_GE(v, 0x0410);
    ASSERT_EQ(Gestalt(kitFourCC("evnt"), &v), noErr);
    EXPECT_EQ(v & 1, 0);  // no Apple events
    ASSERT_EQ(Gestalt(kitFourCC("rsrc"), &v), noErr);
    EXPECT_EQ(v & 1, 0);  // no partial resources
    ASSERT_EQ(Gestalt(kitFourCC("fold"), &v), noErr);
    EXPECT_EQ(v & 1, 1);
    EXPECT_EQ(Gestalt(kitFourCC("none"), &v), gestaltUndefSelectorErr);
}

// Reference values: seconds from 1904-01-01 00:00, day counts by hand
// (1904..1999 holds 96 years with 24 leap days: 35064 days) and the
// Toolbox's last date, 2040-02-06 06:28:15 = 0xFFFFFFFF.
TEST(Os, DateConversions) {
    struct Case {
        uint32_t secs;
        int16_t y, mo, d, h, mi, s, dow;
    } cases[] = {
        {0, 1904, 1, 1, 0, 0, 0, 6},
        {3029529600u, 2000, 1, 1, 0, 0, 0, 7},
        {3029529600u + 59 * 86400 + 3661, 2000, 2, 29, 1, 1, 1, 3},
        {0xFFFFFFFFu, 2040, 2, 6, 6, 28, 15, 2},
    };
    for (const Case &c : cases) {
        DateTimeRec r;
        Secs2Date(c.secs, &r);
        EXPECT_EQ(r.year, c.y);
        EXPECT_EQ(r.month, c.mo);
        EXPECT_EQ(r.day, c.d);
        EXPECT_EQ(r.hour, c.h);
        EXPECT_EQ(r.minute, c.mi);
        EXPECT_EQ(r.second, c.s);
        EXPECT_EQ(r.dayOfWeek, c.dow) << c.secs;
        uint32_t back = 1;
        Date2Secs(&r, &back);
        EXPECT_EQ(back, c.secs);
    }
    DateTimeRec over = {1999, 13, 1, 0, 0, 0, 0};  // month 13 carries
    uint32_t s = 0;
    Date2Secs(&over, &s);
    EXPECT_EQ(s, 3029529600u);
}

TEST(Os, TicksRunAtSixtyHertz) {
    UInt32 t0 = TickCount(), t1 = 0;
    Delay(6, &t1);
    EXPECT_GE(t1 - t0, 5u);
    EXPECT_LE(t1 - t0, 60u);
}

namespace {
struct ExitSeen {};
int gExits;
void seeExit() {
    ++gExits;
    throw ExitSeen{};
}
}  // namespace

// The exit procedure sees ExitToShell; the real ending is tested by a
// child process that must end with status 0 and print nothing after it.
TEST(Os, ExitToShellCallsTheExitProcedureThenEnds) {
    KitExitProc old = KitSetExitProc(seeExit);
    EXPECT_THROW(ExitToShell(), ExitSeen);
    EXPECT_EQ(gExits, 1);
    EXPECT_EQ(KitSetExitProc(old), seeExit);
    EXPECT_EXIT(ExitToShell(), ::testing::ExitedWithCode(0), "");
}
