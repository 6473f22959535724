// Named memory blocks: layout, rings, report text, tag checks, frees.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "foundation/tests/doubles/shell.h"
#include "kit/resource.h"
#include "kit/testdriver.h"

namespace {

// Allocates named blocks, damages or resizes some of them, and checks what the frees, the checks
// and the report say about them. MEMInit runs once for the whole program, so the block lists and
// their totals carry over from test to test, and a block left behind would spoil the totals that
// later tests expect. Console text comes from the shell double and alert text from the last alert
// raised. Tests that break a tag mend it before the final free, because a damaged block is not
// released.
struct MemEnv : ::testing::Environment {
    void SetUp() override { MEMInit(); }
};
// Registering during static initialization puts MEMInit ahead of the first test. The framework
// owns the object and deletes it.
[[maybe_unused]] const auto *gEnv = ::testing::AddGlobalTestEnvironment(new MemEnv);

// Damaged blocks raise the internal-error alert; the answer is Go Ahead,
// as from a user who goes on. Answers left over are dropped.
class MemBlockTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { OpenResFile(PSTR("QOB.RSR")); }
    void SetUp() override {
        TDInstall();
        for (int i = 0; i < 16; ++i) TDAnswer("alert", 1);
    }
    void TearDown() override { TDReset(); }
};

std::string report() {
    // Clearing first leaves nothing but the report's own text in the result.
    standinClearConsole();
    MEMReport();
    return standinConsoleText();
}

std::string lastAlertText(int i) {
    const unsigned char *t = alertLast()->text[i];
    return std::string((const char *)t + 1, t[0]);
}

TEST_F(MemBlockTest, ReportListsLiveBlocksOldestFirstInExactFormat) {
    void *a = MEMNew(10, PSTR("alpha"));
    void *b = MEMNew(7, PSTR("beta"));
    void *c = MEMNew(123456, PSTR("gamma"));
    Handle h = HNew(33, PSTR("hblock"));
    ASSERT_TRUE(a && b && c && h);
    MEMFree(&b);
    EXPECT_EQ(b, nullptr);
    // The total counts the sizes asked for, without headers or tags: 10 + 123456 = 123466, the
    // freed 7 being gone. Sizes are right-aligned in seven columns.
    EXPECT_EQ(report(), "Non-relocatable allocations:\nMEMORY Report total=123466\n"
                        "     10 [alpha]\n"
                        " 123456 [gamma]\n"
                        "\nRelocatable allocations:\nMEMORY Report total=33\n"
                        "     33 [hblock]\n"
                        "end of report\n");
    MEMFree(&a);
    MEMFree(&c);
    HFree(&h);
    EXPECT_EQ(report(), "Non-relocatable allocations:\nMEMORY Report total=0\n"
                        "\nRelocatable allocations:\nMEMORY Report total=0\n"
                        "end of report\n");
}

TEST_F(MemBlockTest, OddSizeKeepsRoundingByteBeforeEndTag) {
    unsigned char *p = (unsigned char *)MEMNew(5, PSTR("odd"));
    ASSERT_TRUE(p);
    // The header sits directly in front of the address handed to the caller.
    MemBlock *hdr = (MemBlock *)(p - memHeaderSize);
    EXPECT_EQ(hdr->size, 5);
    EXPECT_EQ(hdr->startTag, memStartTag);
    int16_t tag;
    // Five bytes are rounded up to six, so the end tag begins at offset 6 while the header still
    // says 5.
    memcpy(&tag, p + 6, 2);
    EXPECT_EQ(tag, memEndTag);
    memset(p, 0xAB, 6);  // the rounding byte may be written without harm
    EXPECT_EQ(MEMCheck(hdr), 1);
    MEMFree(&p);
}

TEST_F(MemBlockTest, OverwrittenEndTagIsReportedWithNameAndFreeKeepsBlock) {
    // Eight is even, so no rounding byte lies between the data and the end tag, and the very next
    // byte belongs to the tag.
    char *p = (char *)MEMNew(8, PSTR("victim"));
    ASSERT_TRUE(p);
    int before = alertLast()->count;
    p[8] = 0;  // one byte past the end: the end tag
    char *keep = p;
    MEMFree(&p);
    EXPECT_EQ(p, keep) << "a damaged block stays with its owner";
    EXPECT_GT(alertLast()->count, before);
    EXPECT_EQ(alertLast()->alertId, alertBugId);
    // The last alert is the free's own, naming the block.
    EXPECT_EQ(lastAlertText(1), "MEMFree invalid, name=");
    EXPECT_EQ(lastAlertText(2), "victim");
    // The check alone reports the block by name.
    MEMCheck((MemBlock *)(keep - memHeaderSize));
    EXPECT_EQ(lastAlertText(0), "Please report bug: ");
    EXPECT_EQ(lastAlertText(1), "MEMORY INVALID, id=");
    EXPECT_EQ(lastAlertText(2), "victim");
    // The refused free left the block on the list, so its 8 bytes still count.
    EXPECT_NE(report().find("MEMORY Report total=8\n"), std::string::npos);
    // Mend the tag so the block can go.
    int16_t tag = memEndTag;
    memcpy(keep + 8, &tag, 2);
    MEMFree(&keep);
    EXPECT_EQ(keep, nullptr);
}

TEST_F(MemBlockTest, DamagedNeighbourStopsFree) {
    char *a = (char *)MEMNew(4, PSTR("left"));
    char *b = (char *)MEMNew(4, PSTR("middle"));
    a[4] = 1;  // breaks left's end tag
    char *keep = b;
    // The middle block itself is whole, but the free also checks the neighbouring block, and the
    // alert names that one, left, as the damaged block.
    MEMFree(&b);
    EXPECT_EQ(b, keep);
    EXPECT_EQ(lastAlertText(2), "left");
    // Mending left is not enough: middle stays refused until its own start tag is put back as
    // well.
    int16_t tag = memEndTag;
    memcpy(a + 4, &tag, 2);
    // b's start tag was cleared by the stopped free: a stale free fails.
    MEMFree(&b);
    EXPECT_EQ(b, keep);
    ((MemBlock *)(keep - memHeaderSize))->startTag = memStartTag;
    MEMFree(&b);
    MEMFree(&a);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
}

TEST_F(MemBlockTest, FreeFormsAndNullVariables) {
    void *none = nullptr;
    // Neither a variable holding null nor a null address is an error; both calls do nothing.
    MEMFree(&none);
    MEMFree(nullptr);
    void *p = MEMNew(16, PSTR("p"));
    void *copy = p;
    // The block is passed by value here, so the caller's variable keeps a stale address and must
    // not be used again.
    MEMFreePtr(copy);
    EXPECT_EQ(copy, p) << "MEMFreePtr leaves the caller's variable";
    void *x = MEMNew(1, PSTR("x")), *y = MEMNew(2, PSTR("y")), *z = MEMNew(3, PSTR("z"));
    // The list ends at the first null. The cast matters because a plain 0 passed through variable
    // arguments need not be as wide as a pointer.
    MEMFreeList(&x, &y, &z, (void *)nullptr);
    EXPECT_TRUE(!x && !y && !z);
    void *a = MEMNew(1, PSTR("a")), *b = MEMNew(1, PSTR("b"));
    MEMFree5(&a, &b, nullptr, nullptr, nullptr);
    EXPECT_TRUE(!a && !b);
    // With no blocks to list, the blank line and the next heading follow the total directly, so
    // this match proves that the first section is empty.
    EXPECT_NE(report().find("total=0\n\nRel"), std::string::npos);
}

TEST_F(MemBlockTest, BadSizesAndOverflowingCountsGiveNull) {
    EXPECT_EQ(MEMNew(0, PSTR("zero")), nullptr);
    EXPECT_EQ(MEMNew(-5, PSTR("neg")), nullptr);
    // The product is 0x100010000, which would wrap to 0x10000 in 32 bits and look like a
    // reasonable size.
    EXPECT_EQ(MEMNewCount(0x10000, 0x10001, PSTR("wrap")), nullptr);
    EXPECT_EQ(MEMNewArray(-1, 8, PSTR("negcount")), nullptr);
    // 536870911 doubles need 4294967288 bytes, more than a 32-bit signed size can hold.
    EXPECT_EQ(MEMNewDoubles(INT32_MAX / 4, PSTR("huge")), nullptr);
    // The size itself is a valid number, but adding the header and end tag would overflow it.
    EXPECT_EQ(MEMNew(INT32_MAX, PSTR("max")), nullptr);
    EXPECT_EQ(HNew(0, PSTR("h0")), nullptr);
}

TEST_F(MemBlockTest, ClearedFormsAndGrow) {
    double *m = MEMNewDoublesMissing(3, PSTR("miss"));
    double *z = MEMNewDoublesZero(3, PSTR("zero"));
    int32_t *a = (int32_t *)MEMNewArray(4, 4, PSTR("arr"));
    ASSERT_TRUE(m && z && a);
    uint64_t bits;
    // The missing value is a NaN and so compares unequal even to itself; its bits have to be
    // compared.
    memcpy(&bits, &m[2], 8);
    EXPECT_EQ(bits, 0xFFFFD10000000000ull);
    EXPECT_EQ(z[1], 0.0);
    a[3] = 7;
    // The counts are old then new, followed by the element size. The first four elements are kept,
    // the added six are zero, and the variable is updated through its address.
    EXPECT_EQ(MEMGrow(&a, 4, 10, 4, PSTR("arr")), 1);
    EXPECT_EQ(a[3], 7);
    EXPECT_EQ(a[9], 0);
    EXPECT_EQ(MEMGrow(&a, 10, 2, 4, PSTR("arr")), 1) << "shrinking copies only what fits";
    // The first and last match coincide, so the earlier arrays are gone from the report after two
    // moves.
    EXPECT_EQ(report().find("[arr]"), report().rfind("[arr]"));
    MEMFree5(&m, &z, &a, nullptr, nullptr);
}

TEST_F(MemBlockTest, HandleBlocksResizeKeepDataAndTotals) {
    Handle h = HNew(10, PSTR("grow"));
    ASSERT_TRUE(h);
    // HData is called afresh after each resize, since a relocatable block may have moved and an
    // older pointer would be stale.
    memcpy(HData(h), "0123456789", 10);
    EXPECT_EQ(HSetSize(&h, 3), noErr);
    EXPECT_EQ(HSize(h), 3);
    EXPECT_EQ(memcmp(HData(h), "012", 3), 0);
    EXPECT_EQ(HCheck(h), 1);
    EXPECT_NE(report().find("Relocatable allocations:\nMEMORY Report total=3\n      3 [grow]"), std::string::npos);
    EXPECT_EQ(HSetSize(&h, 1001), noErr);
    // Growing from 3 to 1001 bytes promises just the first 3; the digits cut off by the shrink are
    // not expected back.
    EXPECT_EQ(memcmp(HData(h), "012", 3), 0);
    EXPECT_EQ(HDeref(h)->size, 1001);
    HFree(&h);
    EXPECT_EQ(h, nullptr);
    // The first free set the variable to null, so a second one has nothing to do.
    HFree(&h);
}

TEST_F(MemBlockTest, HandleEndTagDamageNamesTheBlock) {
    Handle h = HNew(4, PSTR("hdamaged"));
    ((char *)HData(h))[4] = 9;
    standinClearConsole();
    EXPECT_EQ(HCheck(h), 0);
    EXPECT_EQ(lastAlertText(1), "MEMORY HANDLE INVALID; bad endtag, id=");
    EXPECT_EQ(lastAlertText(2), "hdamaged");
    // The check writes the name to the console as well as raising the alert. The console was
    // cleared just before, so the whole text can be compared.
    EXPECT_EQ(standinConsoleText(), "\n text=hdamaged\n");
    Handle keep = h;
    HFree(&h);
    // As with fixed blocks, a damaged handle is not released and the caller's variable keeps it.
    EXPECT_EQ(h, keep);
    int16_t tag = memEndTag;
    memcpy((char *)HData(h) + 4, &tag, 2);
    HFree(&h);
    EXPECT_EQ(h, nullptr);
}

TEST_F(MemBlockTest, TraceWritesHandleFrees) {
    standinSetTrace(1);
    Handle h = HNew(2, PSTR("traced"));
    // Clearing after the allocation leaves the free's trace line alone in the console.
    standinClearConsole();
    HFree(&h);
    standinSetTrace(0);
    EXPECT_EQ(standinConsoleText(), "HFree[traced]\n");
}

TEST_F(MemBlockTest, ShreddingStillFreesCleanly) {
    standinSetShred(1);
    void *p = MEMNew(40, PSTR("shred"));
    MEMFree(&p);
    // The switch is a static variable in the shell double, so it must be turned off again or it
    // would affect later tests.
    standinSetShred(0);
    EXPECT_EQ(p, nullptr);
    EXPECT_NE(report().find("total=0\n\nRel"), std::string::npos);
}

TEST_F(MemBlockTest, FailureAlertNamesLastFailedAllocation) {
    // The limit of 1 MiB makes the 4 MiB request fail for lack of room, not because of a bad size.
    // It is lifted again before the checks.
    ASI_SetZoneLimit(1 << 20);
    void *p = MEMNew(4 << 20, PSTR("toolarge"));
    ASI_SetZoneLimit(0);
    EXPECT_EQ(p, nullptr);
    // The alert takes no argument: the failed allocation must have left its name behind for it.
    MEMFailureAlert();
    EXPECT_EQ(lastAlertText(0), "while trying to allocate: ");
    EXPECT_EQ(lastAlertText(1), "toolarge");
}

}  // namespace
