/*
 * Runs the resource manager on small files compiled from text: opening, searching, loading,
 * changing, writing back and refusing damaged input. Most tests use the Rsrc fixture, which
 * compiles source text, writes the bytes to a scratch folder and opens them as the current
 * resource file. Data then exists in two forms, big-endian in the file and native in a loaded
 * handle, and the tests check each against the other or against worked offsets. The chain of open
 * files, the swap callback and the armed file failure are shared state, so whatever a test sets
 * must be undone before the next one runs.
 */
#include "core_fixture.h"

#include "../../src/rsrc_swap.h"
#include "kit/asi.h"
#include "kit/memory.h"
#include "kit/os.h"
#include "kit/resource.h"
#include "kit/testdriver.h"

// The tests below depend on the exact contents. The title "Factors" takes 8 bytes with its length
// and so fixes the offset of the position word, and the two ranges make ERR# 14 bytes long. The
// unequal 40 and 41 reveal exchanged rectangle fields, and min -1 reveals a lost sign.
static const char kSource[] = R"(resource 'DLOG' 1128 "Factors" purgeable {
    rect 40 41 240 400
    proc 1
    visible
    refcon 305419896
    items 1128
    title "Factors"
    position 0x300A
}
resource 'DITL' 1128 {
    button 160 290 180 350 "OK"
    control 70 10 90 200 128
}
resource 'STR#' 24007 { "one" "two" "three" }
resource 'MENU' 129 { title "File" item "New" key "N" item "Open" disabled }
resource 'ALRT' 607 { rect 1 2 3 4 items 607 stages 0x5555 }
resource 'CNTL' 128 { rect 10 10 30 100 max 1 min -1 proc 1008 title "Pop" }
resource 'PICT' 128 { int16 12 rect 0 0 20 30 $"0011 02FF" }
resource 'ERR#' 128 { range -43 -43 1001 range -39 -33 1002 }
resource 'QOBA' 201 { $"00010203" }
)";

// Fixture whose tests may leave files open, even after a failed assertion, because TearDown closes
// the whole chain.
class Rsrc : public ScratchDir {
  protected:
    // Each call overwrites the same r.rsr, so an earlier reference to it must be closed first. The
    // result is above zero on success and -1 when the open is refused.
    int16_t openCompiled(const char *src, SignedByte perm = fsRdWrPerm) {
        writeBytes("r.rsr", compile(src));
        FSSpec s = spec("r.rsr");
        return FSpOpenResFile(&s, perm);
    }
    void TearDown() override {
        // Closing the current file makes the next one in the chain current, so the loop ends when
        // none is left. It runs before the base class's TearDown because closing a file can still
        // write a pending change into the folder.
        for (int16_t r = CurResFile(); r > 0; r = CurResFile()) CloseResFile(r);
        // The callback is global. Left in place, it would convert ERR# in tests that expect the
        // file's bytes.
        ASI_SetResSwap(nullptr, nullptr);
        ScratchDir::TearDown();
    }
};

TEST_F(Rsrc, CompiledFileReadsBackByteForByte) {
    std::vector<uint8_t> bytes = compile(kSource);
    RsrcFileImage img;
    ASSERT_EQ(rsrcParseFile(bytes.data(), bytes.size(), &img), 0);
    int16_t ref = openCompiled(kSource);
    ASSERT_GT(ref, 0) << ResError();
    for (const RsrcFileType &t : img.types)
        for (const RsrcFileRef &r : t.refs) {
            Handle h = Get1Resource(t.type, r.id);
            ASSERT_NE(h, nullptr);
            // The handle holds native data, so a copy is turned back into file order for the
            // comparison. rsrcToFile works in place, and running it on the handle would leave
            // swapped bytes in the loaded resource.
            std::vector<uint8_t> held(*h, *h + GetHandleSize(h));
            rsrcToFile(t.type, held.data(), held.size());
            EXPECT_EQ(held, r.data) << std::hex << t.type << " " << std::dec << r.id;
            EXPECT_EQ(GetResourceSizeOnDisk(h), int32_t(r.data.size()));
            int16_t id;
            ResType type;
            Str255 name;
            GetResInfo(h, &id, &type, name);
            EXPECT_EQ(std::string(reinterpret_cast<char *>(name + 1), name[0]), r.name);
            EXPECT_EQ(GetResAttrs(h), r.attrs);
        }
    // The untouched file writes back identically.
    Handle h = Get1Resource(kitFourCC("STR#"), 24007);
    // Marking a resource changed without altering it gives UpdateResFile something to write, so
    // the byte comparison below covers the writer as well as the reader.
    ChangedResource(h);
    UpdateResFile(ref);
    EXPECT_EQ(ResError(), noErr);
    CloseResFile(ref);
    EXPECT_EQ(readBytes("r.rsr"), bytes);
}

TEST_F(Rsrc, StandardTypesAreNativeInMemory) {
    ASSERT_GT(openCompiled(kSource), 0);
    // Covers only the first 10 bytes. Later fields are read by offset, since a compiler would
    // normally pad a struct to move the 32-bit refcon from offset 14 to 16.
    struct DlogHead {
        Rect r;
        int16_t proc;
    };
    Handle d = GetResource(kitFourCC("DLOG"), 1128);
    ASSERT_NE(d, nullptr);
    DlogHead dh;
    std::memcpy(&dh, *d, sizeof dh);
    EXPECT_EQ(dh.r.top, 40);
    EXPECT_EQ(dh.r.left, 41);
    EXPECT_EQ(dh.r.right, 400);
    EXPECT_EQ(dh.proc, 1);
    int32_t refcon;
    // Offset 14 follows the 8-byte rectangle and the proc, visible and goaway words.
    std::memcpy(&refcon, *d + 14, 4);
    EXPECT_EQ(refcon, 305419896);
    int16_t pos;
    std::memcpy(&pos, *d + 28, 2);  // after the 8-byte title, word-aligned
    EXPECT_EQ(pos, 0x300A);

    Handle ditl = GetResource(kitFourCC("DITL"), 1128);
    int16_t count, ctlId;
    std::memcpy(&count, *ditl, 2);
    // The count word takes 2 bytes and the "OK" button 16: 4 reserved, 8 for the rectangle, type,
    // length and two characters. The control's own 14 bytes of header come next, so its ID is at
    // 32.
    std::memcpy(&ctlId, *ditl + 2 + 16 + 14, 2);
    // The list stores its item count less one, so two items read as 1.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(ctlId, 128);

    Handle cntl = GetResource(kitFourCC("CNTL"), 128);
    int16_t min;
    // The value, visible and max words follow the 8-byte rectangle, which puts min at 14.
    std::memcpy(&min, *cntl + 14, 2);
    EXPECT_EQ(min, -1);

    Str255 s;
    GetIndString(s, 24007, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(s + 1), s[0]), "three");
    // Indexes start at 1, so 4 is past the end of a three-string list. That and a missing list
    // both give an empty string.
    GetIndString(s, 24007, 4);
    EXPECT_EQ(s[0], 0);
    GetIndString(s, 999, 1);
    EXPECT_EQ(s[0], 0);

    // The program's own types stay as in the file without a callback.
    Handle e = GetResource(kitFourCC("ERR#"), 128);
    // The range count is still 00 02 as in the file, so its low byte is at index 1.
    EXPECT_EQ(uint8_t((*e)[1]), 2);
}

// These record the arguments of the latest callback, and how many calls there were, for the test
// that installs it.
static int gSwapCalls;
static int32_t gSwapSize;
static int16_t gSwapIndex, gSwapId;
// Stands in for a host's converter: it swaps ERR# word by word in place and leaves other types
// alone. The index is the type's position in the registered list, counted from 0.
static int16_t swapErrList(int32_t size, int16_t index, int16_t id, Ptr data) {
    ++gSwapCalls;
    gSwapSize = size;
    gSwapIndex = index;
    gSwapId = id;
    if (index == 10)
        for (int32_t o = 0; o + 2 <= size; o += 2) ASI_ByteSwapWORD(data + o);
    return 1;
}

TEST_F(Rsrc, HostCallbackConvertsItsTypesAndFileBytesSurvive) {
    // The host's list: each code with its bytes reversed.
    const char *list = "HTEMHPXVZISRPBOQffXVlmXVsrXVxmXVDGXVXTXV#RREPEODABOQLRNGTALX#TMFTRWM";
    // Four characters make one entry, so "#RRE" is entry 10 and "ABOQ" entry 12, the indexes
    // expected below.
    ASI_SetResSwap(swapErrList, list);
    int16_t ref = openCompiled(kSource);
    ASSERT_GT(ref, 0);
    // Cleared after the open so that only the loads below are counted.
    gSwapCalls = 0;
    Handle e = GetResource(kitFourCC("ERR#"), 128);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(gSwapCalls, 1);
    EXPECT_EQ(gSwapSize, 14);
    EXPECT_EQ(gSwapIndex, 10);
    EXPECT_EQ(gSwapId, 128);
    int16_t entries[7];
    std::memcpy(entries, *e, sizeof entries);
    EXPECT_EQ(entries[0], 2);
    EXPECT_EQ(entries[1], -43);
    EXPECT_EQ(entries[6], 1002);
    Handle q = GetResource(kitFourCC("QOBA"), 201);  // position 12: the callback leaves it alone
    EXPECT_EQ(gSwapCalls, 2);
    EXPECT_EQ(gSwapIndex, 12);
    EXPECT_EQ(uint8_t((*q)[1]), 1);
    // Writing the file keeps the ERR# bytes as they are in the file.
    Handle s = GetResource(kitFourCC("STR#"), 24007);
    // Only STR# is marked, while the loaded ERR# holds swapped words. The update must not let
    // those words reach the file.
    ChangedResource(s);
    std::vector<uint8_t> before = readBytes("r.rsr");
    UpdateResFile(ref);
    EXPECT_EQ(readBytes("r.rsr"), before);
}

TEST_F(Rsrc, AddChangeRemoveSurviveUpdateAndReopen) {
    int16_t ref = openCompiled(kSource);
    ASSERT_GT(ref, 0);
    Handle add = nullptr;
    // The literal is in two pieces because a hex escape takes in all hex digits after it, and
    // "\x03abc" would be one oversized escape. The 4 bytes are the length 3 and its characters.
    ASSERT_EQ(PtrToHand("\x03"
                        "abc",
                        &add, 4),
              noErr);
    AddResource(add, kitFourCC("STR "), 300, PStr("Added"));
    ASSERT_EQ(ResError(), noErr);
    AddResource(add, kitFourCC("STR "), 301, nullptr);  // already a resource
    EXPECT_EQ(ResError(), addResFailed);

    Handle alrt = GetResource(kitFourCC("ALRT"), 607);
    Rect r = {5, 6, 7, 8};
    std::memcpy(*alrt, &r, sizeof r);  // native in memory
    ChangedResource(alrt);
    SetResInfo(alrt, 608, PStr("Moved"));
    Handle menu = GetResource(kitFourCC("MENU"), 129);
    // Removal takes the resource out of the map but leaves the memory to the caller, hence the
    // DisposeHandle.
    RemoveResource(menu);
    EXPECT_EQ(ResError(), noErr);
    DisposeHandle(menu);
    // The only 'STR ' in the file has ID 300, so 128, the first ID outside the system's range, is
    // free.
    EXPECT_EQ(Unique1ID(kitFourCC("STR ")), 128);
    UpdateResFile(ref);
    ASSERT_EQ(ResError(), noErr);
    CloseResFile(ref);

    FSSpec s = spec("r.rsr");
    ref = FSpOpenResFile(&s, fsRdPerm);
    ASSERT_GT(ref, 0);
    // Added as "Added" and looked up as "added": names match without regard to case.
    Handle got = Get1NamedResource(kitFourCC("STR "), PStr("added"));
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::memcmp(*got,
                          "\x03"
                          "abc",
                          4),
              0);
    EXPECT_EQ(Get1Resource(kitFourCC("MENU"), 129), nullptr);
    EXPECT_EQ(ResError(), resNotFound);
    EXPECT_EQ(Get1Resource(kitFourCC("ALRT"), 607), nullptr);
    Handle moved = Get1Resource(kitFourCC("ALRT"), 608);
    ASSERT_NE(moved, nullptr);
    Rect back;
    std::memcpy(&back, *moved, sizeof back);
    EXPECT_EQ(back.top, 5);
    EXPECT_EQ(back.right, 8);
    std::vector<uint8_t> file = readBytes("r.rsr");
    RsrcFileImage img;
    ASSERT_EQ(rsrcParseFile(file.data(), file.size(), &img), 0);
    for (auto &t : img.types)
        if (t.type == kitFourCC("ALRT")) {
            EXPECT_EQ(t.refs[0].data[1], 5);  // big-endian on disk
            EXPECT_EQ(t.refs[0].name, "Moved");
        }
    // A read-only file takes no additions.
    Handle more = NewHandle(2);
    // A refused handle does not join the map, so the test still owns it and disposes of it.
    AddResource(more, kitFourCC("STR "), 302, nullptr);
    EXPECT_EQ(ResError(), addResFailed);
    DisposeHandle(more);
}

// A resource file is rewritten beside itself and swapped in: a failure at
// any step leaves the old file as it was, the change still pending, and no
// stray file in the folder; the next update writes it.
TEST_F(Rsrc, FailedWritesLeaveTheOldFileWhole) {
    // Each case makes the nth call of one kind fail with the given error, which UpdateResFile must
    // then report.
    struct Case {
        const char *call;
        int32_t nth;
        OSErr err;
    } cases[] = {{"create", 1, dskFulErr},
                 {"write", 1, dskFulErr},
                 {"write", 1, ioErr},
                 {"flush", 1, ioErr},
                 {"exchange", 1, ioErr}};
    for (const Case &c : cases) {
        int16_t ref = openCompiled(kSource);
        ASSERT_GT(ref, 0);
        std::vector<uint8_t> before = readBytes("r.rsr");
        Handle str = GetResource(kitFourCC("STR#"), 24007);
        ASSERT_NE(str, nullptr);
        // The list is 16 bytes (count 2, strings 4, 4 and 6), so it grows to 4016.
        const Size grown = GetHandleSize(str) + 4000;  // longer than the old file
        SetHandleSize(str, grown);
        ChangedResource(str);
        TDFailFileCall(c.call, c.nth, c.err);
        UpdateResFile(ref);
        EXPECT_EQ(ResError(), c.err) << c.call;
        // A count of 0 disarms the failure; otherwise it could also hit the write made by
        // CloseResFile below.
        TDFailFileCall(c.call, 0, noErr);
        EXPECT_EQ(readBytes("r.rsr"), before) << c.call;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << c.call;
        CloseResFile(ref);  // the pending change is written now
        EXPECT_EQ(ResError(), noErr) << c.call;
        EXPECT_EQ(readBytes("r.rsr").size(), before.size() + 4000) << c.call;
        FSSpec s = spec("r.rsr");
        ref = FSpOpenResFile(&s, fsRdPerm);
        ASSERT_GT(ref, 0);
        EXPECT_EQ(SizeResource(Get1Resource(kitFourCC("STR#"), 24007)), grown) << c.call;
        CloseResFile(ref);
    }
}

TEST_F(Rsrc, ChainSearchOrderAndCounts) {
    writeBytes("a.rsr", compile("resource 'STR ' 1 { \"low\" } resource 'STR ' 2 { \"only low\" }"));
    writeBytes("b.rsr", compile("resource 'STR ' 1 { \"high\" } resource 'TEXT' 1 { chars \"t\" }"));
    FSSpec a = spec("a.rsr"), b = spec("b.rsr");
    // The file opened last heads the chain and becomes current, so b is searched before a.
    int16_t ra = FSpOpenResFile(&a, fsRdPerm), rb = FSpOpenResFile(&b, fsRdPerm);
    ASSERT_GT(ra, 0);
    ASSERT_GT(rb, 0);
    EXPECT_EQ(CurResFile(), rb);
    // Reopening returns the existing reference and leaves b current, as the next lookup finding
    // "high" shows.
    EXPECT_EQ(FSpOpenResFile(&a, fsRdPerm), ra);  // already open
    EXPECT_EQ((*GetResource(kitFourCC("STR "), 1))[1], 'h');
    EXPECT_NE(GetResource(kitFourCC("STR "), 2), nullptr);
    EXPECT_EQ(Get1Resource(kitFourCC("STR "), 2), nullptr);
    // Counting over the chain includes duplicates: two from a and one from b, although ID 1 is in
    // both.
    EXPECT_EQ(CountResources(kitFourCC("STR ")), 3);
    EXPECT_EQ(Count1Resources(kitFourCC("STR ")), 1);
    EXPECT_EQ(CountTypes(), 2);
    Handle h = GetResource(kitFourCC("STR "), 2);
    EXPECT_EQ(HomeResFile(h), ra);
    // A search starts at the current file and goes down, so b and its TEXT are now out of reach.
    UseResFile(ra);
    EXPECT_EQ((*GetResource(kitFourCC("STR "), 1))[1], 'l');
    EXPECT_EQ(GetResource(kitFourCC("TEXT"), 1), nullptr);
    UseResFile(999);
    EXPECT_EQ(ResError(), resFNotFound);
    EXPECT_EQ(CurResFile(), ra);
    // The loaded copy must go first, or the lookup below would return it with its data instead of
    // an empty handle. Loading is a global switch, so it is turned back on at once.
    ReleaseResource(GetResource(kitFourCC("STR "), 1));
    SetResLoad(false);
    Handle empty = GetResource(kitFourCC("STR "), 1);
    SetResLoad(true);
    EXPECT_EQ(*empty, nullptr);
    LoadResource(empty);
    EXPECT_EQ(GetHandleSize(empty), 4);
    ReleaseResource(empty);
    EXPECT_EQ(ResError(), noErr);
}

TEST_F(Rsrc, CreateResFileMakesAnEmptyMapOnce) {
    FSSpec s = spec("new.rsr");
    FSpCreateResFile(&s, kitFourCC("VXK "), kitFourCC("VXKP"), 0);
    ASSERT_EQ(ResError(), noErr);
    FSpCreateResFile(&s, kitFourCC("VXK "), kitFourCC("VXKP"), 0);
    EXPECT_EQ(ResError(), dupFNErr);
    int16_t ref = FSpOpenResFile(&s, fsRdWrPerm);
    ASSERT_GT(ref, 0);
    EXPECT_EQ(Count1Types(), 0);
    // Once added, the handle belongs to the resource file, so the test does not dispose of it.
    Handle h = NewHandleClear(2);
    AddResource(h, kitFourCC("DOEP"), 1, nullptr);
    WriteResource(h);
    EXPECT_EQ(ResError(), noErr);
    CloseResFile(ref);
    ref = FSpOpenResFile(&s, fsRdPerm);
    EXPECT_EQ(Count1Resources(kitFourCC("DOEP")), 1);
}

// Every kind of damage is refused with the Resource Manager's error.
TEST_F(Rsrc, DamagedFilesAreRefused) {
    // The first resource has a name so that there is a valid name offset to damage.
    const std::vector<uint8_t> good = compile(R"(resource 'STR ' 1 "n" { "abc" } resource 'TEXT' 2 { chars "xy" })");
    auto put32 = [](std::vector<uint8_t> &v, size_t at, uint32_t x) { kitPutBE32(&v[at], x); };
    uint32_t mapOff = kitGetBE32(&good[4]);
    // The type list starts 28 bytes into the map with a 2-byte count less one, then 8 bytes for
    // each of the two types. The 12-byte references follow: ID, name offset at 2, attributes at 4
    // and a three-byte data offset at 5.
    size_t typeList = mapOff + 28, refs = typeList + 2 + 16;
    struct Case {
        const char *what;
        // Some of the lambdas capture the offsets above, which a plain function pointer could not
        // hold.
        std::function<void(std::vector<uint8_t> &)> damage;
        OSErr err;
    } cases[] = {
        {"empty", [](std::vector<uint8_t> &v) { v.clear(); }, eofErr},
        {"short header", [](std::vector<uint8_t> &v) { v.resize(10); }, mapReadErr},
        {"truncated map", [](std::vector<uint8_t> &v) { v.resize(v.size() - 3); }, mapReadErr},
        {"truncated data", [&](std::vector<uint8_t> &v) { v.resize(mapOff - 1); }, mapReadErr},
        {"map beyond file", [&](std::vector<uint8_t> &v) { put32(v, 4, 0xFFFFFFF0u); }, mapReadErr},
        {"map too short", [&](std::vector<uint8_t> &v) { put32(v, 12, 20); }, mapReadErr},
        {"type count too big", [&](std::vector<uint8_t> &v) { kitPutBE16(&v[typeList], 0x4000); }, mapReadErr},
        {"ref list outside map", [&](std::vector<uint8_t> &v) { kitPutBE16(&v[typeList + 2 + 6], 0xFFF0); },
         mapReadErr},
        {"name outside map", [&](std::vector<uint8_t> &v) { kitPutBE16(&v[refs + 2], 0x7000); }, mapReadErr},
        {"data offset outside", [&](std::vector<uint8_t> &v) { v[refs + 5] = 0x7F; }, mapReadErr},
        {"data length too long", [&](std::vector<uint8_t> &v) { put32(v, 256, 0x00100000); }, mapReadErr},
        {"duplicate type", [&](std::vector<uint8_t> &v) { std::memcpy(&v[typeList + 10], &v[typeList + 2], 4); },
         mapReadErr},
    };
    for (const Case &c : cases) {
        // Each case damages a fresh copy, so an error comes from that damage alone.
        std::vector<uint8_t> bad = good;
        c.damage(bad);
        writeBytes("bad.rsr", bad);
        FSSpec s = spec("bad.rsr");
        EXPECT_EQ(FSpOpenResFile(&s, fsRdPerm), -1) << c.what;
        EXPECT_EQ(ResError(), c.err) << c.what;
    }
    EXPECT_EQ(OpenRFPerm(PStr("missing.rsr"), 0, fsRdPerm), -1);
    EXPECT_EQ(ResError(), fnfErr);
}

// The files the build compiles beside the program.
TEST(RsrcInit, OpensTheKitAndProgramFiles) {
    // This test has no fixture, so it closes the whole chain itself at the end.
    int16_t ref = InitResources();
    ASSERT_GT(ref, 0) << ResError();
    EXPECT_EQ(CurResFile(), ref);
    Str255 s;
    GetIndString(s, 128, 2);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(s + 1), s[0]), "QOB Prefs");
    EXPECT_NE(GetResource(kitFourCC("STR "), 128), nullptr);  // from ASIPORT.RSR, below in the chain
    EXPECT_EQ(Get1Resource(kitFourCC("STR "), 128), nullptr);
    for (int16_t r = CurResFile(); r > 0; r = CurResFile()) CloseResFile(r);
}
