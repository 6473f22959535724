/*
 * Allocates, resizes, locks, empties and edits memory blocks, checking contents, sizes and error
 * codes along the way. MemError reports on a recent call, so it is read straight after the call in
 * question. The zone limit also outlives the call that sets it and must be reset before other
 * tests allocate. A resize may move a block while its handle stays the same, so contents are
 * reached through a fresh dereference of the handle.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "kit/memory.h"

TEST(Memory, HandleResizeKeepsContentsAndHandleIdentity) {
    Handle h = NewHandle(4);
    ASSERT_NE(h, nullptr);
    std::memcpy(*h, "abcd", 4);
    SetHandleSize(h, 100000);
    ASSERT_EQ(MemError(), noErr);
    EXPECT_EQ(GetHandleSize(h), 100000);
    EXPECT_EQ(std::memcmp(*h, "abcd", 4), 0);
    // After growing from 4 to 100000 bytes the block may sit at a new address, and that address
    // must still lead back to the same handle.
    EXPECT_EQ(RecoverHandle(*h), h);
    DisposeHandle(h);
    EXPECT_EQ(MemError(), noErr);
}

TEST(Memory, StateBitsSurviveEmptyAndRefill) {
    Handle h = NewHandle(8);
    HLock(h);
    HPurge(h);
    // 0xC0 is the lock bit 0x80 plus the purge bit 0x40. The cast avoids comparing a negative
    // signed byte.
    EXPECT_EQ(uint8_t(HGetState(h)), 0xC0);
    EXPECT_EQ((EmptyHandle(h), MemError()), memLockedErr);  // a locked block cannot be emptied
    HUnlock(h);
    EmptyHandle(h);
    EXPECT_EQ(*h, nullptr);
    EXPECT_EQ(GetHandleSize(h), 0);
    // Unlocking took away 0x80; the purge bit stays although the handle has no block now.
    EXPECT_EQ(uint8_t(HGetState(h)), 0x40);
    ReallocateHandle(h, 16);
    EXPECT_EQ(GetHandleSize(h), 16);
    HSetState(h, SignedByte(0xA0));
    EXPECT_EQ(uint8_t(HGetState(h)), 0xA0);
    DisposeHandle(h);
}

TEST(Memory, ZoneLimitMakesAllocationFailAndFreeMemTracksIt) {
    // The limit is set relative to what is in use, so memory held from before does not matter:
    // 1000 bytes fit in the 64 KB of headroom, 128 KB do not.
    ASI_SetZoneLimit(ASI_ZoneInUse() + 64 * 1024);
    EXPECT_LE(FreeMem(), 64 * 1024);
    Handle big = NewHandle(128 * 1024);
    EXPECT_EQ(big, nullptr);
    EXPECT_EQ(MemError(), memFullErr);
    Handle h = NewHandle(1000);
    ASSERT_NE(h, nullptr);
    SetHandleSize(h, 1 << 20);
    // A failed growth must leave the block as it was, still 1000 bytes long.
    EXPECT_EQ(MemError(), memFullErr);
    EXPECT_EQ(GetHandleSize(h), 1000);
    DisposeHandle(h);
    // Later tests need many megabytes and would fail if the small limit stayed in force.
    ASI_SetZoneLimit(0);
    EXPECT_GT(FreeMem(), 32 * 1024);
}

TEST(Memory, HandleUtilities) {
    Handle a = nullptr;
    ASSERT_EQ(PtrToHand("hello", &a, 5), noErr);
    Handle b = a;
    // HandToHand replaces the handle in b with a copy, so b starts out as a and ends up different,
    // and both need disposing.
    ASSERT_EQ(HandToHand(&b), noErr);
    EXPECT_NE(a, b);
    ASSERT_EQ(PtrAndHand(" world", b, 6), noErr);
    ASSERT_EQ(HandAndHand(a, b), noErr);
    ASSERT_EQ(GetHandleSize(b), 16);
    EXPECT_EQ(std::memcmp(*b, "hello worldhello", 16), 0);
    // Growing the destination may move the source too, as they are one block here. The 16 bytes
    // must be counted before the growth to give 32.
    ASSERT_EQ(HandAndHand(b, b), noErr);  // appending a handle to itself
    EXPECT_EQ(GetHandleSize(b), 32);
    DisposeHandle(a);
    DisposeHandle(b);
}

// The result is the offset just past the replacement, the offset of the match when only searching,
// or negative when nothing is found.
struct MungerCase {
    const char *start;
    int32_t offset;
    const char *find;  // null: the bytes at offset
    int32_t len1;
    const char *repl;  // null: search only
    const char *expect;
    int32_t result;
};

TEST(Memory, MungerCases) {
    // In the second case the search starts at 2, finds "one" at 8 and returns 8 + 4 = 12. With a
    // null find, length 2 replaces "cd" and returns 2 + 3 = 5, while length -1 replaces everything
    // from the offset to the end. A zero-length find inserts at the offset.
    const MungerCase cases[] = {
        {"one two one", 0, "one", 3, "1", "1 two one", 1},
        {"one two one", 2, "one", 3, "ONE!", "one two ONE!", 12},
        {"one two one", 0, "xyz", 3, "1", "one two one", -1},
        {"one two one", 0, "two", 3, nullptr, "one two one", 4},
        {"abcdef", 2, nullptr, 2, "XYZ", "abXYZef", 5},
        {"abcdef", 2, nullptr, -1, "!", "ab!", 3},
        {"abcdef", 3, "", 0, "++", "abc++def", 5},
    };
    for (const auto &c : cases) {
        Handle h = nullptr;
        PtrToHand(c.start, &h, int32_t(std::strlen(c.start)));
        int32_t r =
            Munger(h, c.offset, c.find, c.find ? c.len1 : c.len1, c.repl, c.repl ? int32_t(std::strlen(c.repl)) : 0);
        EXPECT_EQ(r, c.result) << c.start << " / " << (c.find ? c.find : "(null)");
        EXPECT_EQ(std::string(*h, size_t(GetHandleSize(h))), c.expect);
        DisposeHandle(h);
    }
}

TEST(Memory, PointerBlocks) {
    Ptr p = NewPtrClear(10);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GetPtrSize(p), 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(p[i], 0);
    SetPtrSize(p, 4);
    EXPECT_EQ(GetPtrSize(p), 4);
    DisposePtr(p);
    EXPECT_EQ(NewPtr(-1), nullptr);
    EXPECT_EQ(MemError(), paramErr);
}

// Blocks big enough to get a mapping of their own: contents must survive
// growing across the size where the block changes homes, growing and
// shrinking within it, emptying and refilling, and a cleared big block must
// read as zeros.
TEST(Memory, BigBlocksKeepContentsAcrossEveryResize) {
    const Size small = 1000, big = 9 << 20, bigger = 21 << 20;
    Handle h = NewHandle(small);
    ASSERT_NE(h, nullptr);
    for (Size i = 0; i < small; ++i) (*h)[i] = char(i * 7);
    SetHandleSize(h, big);
    ASSERT_EQ(MemError(), noErr);
    for (Size i = 0; i < small; ++i) ASSERT_EQ((*h)[i], char(i * 7)) << i;
    // The step is just under 4096, so marks are spread over the whole block at shifting page
    // offsets. Of the first 1000 bytes it touches only byte 0, writing the 0 already there, so the
    // earlier pattern still holds.
    for (Size i = 0; i < big; i += 4093) (*h)[i] = char(i);
    SetHandleSize(h, bigger);
    ASSERT_EQ(MemError(), noErr);
    EXPECT_EQ(GetHandleSize(h), bigger);
    for (Size i = 0; i < small; ++i) ASSERT_EQ((*h)[i], char(i * 7)) << i;
    for (Size i = 4093; i < big; i += 4093) ASSERT_EQ((*h)[i], char(i)) << i;
    (*h)[bigger - 1] = 'z';
    SetHandleSize(h, big + 1);  // a shrink that gives back whole units
    EXPECT_EQ(GetHandleSize(h), big + 1);
    for (Size i = 4093; i < big; i += 4093) ASSERT_EQ((*h)[i], char(i)) << i;
    SetHandleSize(h, 10);  // back under the size: stays where it is
    EXPECT_EQ(GetHandleSize(h), 10);
    // Byte 3 still has its first value, 3 * 7 = 21, after all the moves.
    EXPECT_EQ((*h)[3], char(21));
    EXPECT_EQ(RecoverHandle(*h), h);
    HLock(h);
    EXPECT_TRUE(HGetState(h) & kitHLockedBit);
    HUnlock(h);
    EmptyHandle(h);
    // An emptied handle has no block, so this resize has to allocate one afresh; the old contents
    // are not expected back.
    SetHandleSize(h, big);
    EXPECT_EQ(MemError(), noErr);
    DisposeHandle(h);

    Handle z = NewHandleClear(bigger);
    ASSERT_NE(z, nullptr);
    for (Size i = 0; i < bigger; i += 1021) ASSERT_EQ((*z)[i], 0) << i;
    DisposeHandle(z);
    Ptr p = NewPtrClear(big);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GetPtrSize(p), big);
    SetPtrSize(p, 5);
    EXPECT_EQ(GetPtrSize(p), 5);
    DisposePtr(p);
    EXPECT_EQ(MemError(), noErr);

    // Freed big blocks may be handed out again: a cleared one still reads
    // as zeros, whatever its last owner wrote.
    for (int round = 0; round < 3; round++) {
        Ptr q = NewPtrClear(big);
        ASSERT_NE(q, nullptr);
        for (Size i = 0; i < big; i += 1021) ASSERT_EQ(q[i], 0) << round << " " << i;
        // Filling the whole block means that, if the next round gets the same memory uncleared,
        // its zero check fails.
        std::memset(q, 0x5A, size_t(big));
        DisposePtr(q);
    }
}
