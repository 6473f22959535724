#include "core_fixture.h"

#include "kit/file.h"
#include "kit/os.h"
#include "kit/testdriver.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using File = ScratchDir;

static std::string readAll(int16_t ref) {
    int32_t eof = 0;
    GetEOF(ref, &eof);
    std::string s(size_t(eof), '\0');
    SetFPos(ref, fsFromStart, 0);
    int32_t n = eof;
    FSRead(ref, &n, s.data());
    return s;
}

static void writeFile(const FSSpec &s, const std::string &text) {
    int16_t ref = 0;
    ASSERT_EQ(FSpOpenDF(&s, fsRdWrPerm, &ref), noErr);
    int32_t n = int32_t(text.size());
    ASSERT_EQ(FSWrite(ref, &n, text.data()), noErr);
    SetEOF(ref, n);
    FSClose(ref);
}

TEST_F(File, ReadWritePositionsAndEof) {
    FSSpec s = spec("data.txt");
    ASSERT_EQ(FSpCreate(&s, kitFourCC("ttxt"), kitFourCC("TEXT"), 0), noErr);
    writeFile(s, "hello world");
    int16_t ref = 0;
    ASSERT_EQ(FSpOpenDF(&s, fsRdPerm, &ref), noErr);
    char buf[32];
    int32_t n = 5;
    EXPECT_EQ(FSRead(ref, &n, buf), noErr);
    EXPECT_EQ(std::string(buf, 5), "hello");
    EXPECT_EQ(SetFPos(ref, fsFromMark, 1), noErr);
    n = 20;
    EXPECT_EQ(FSRead(ref, &n, buf), eofErr);  // short read: the bytes there are, then eofErr
    EXPECT_EQ(n, 5);
    EXPECT_EQ(std::string(buf, 5), "world");
    int32_t pos = 0;
    EXPECT_EQ(SetFPos(ref, fsFromStart, 100), eofErr);
    GetFPos(ref, &pos);
    EXPECT_EQ(pos, 11);
    EXPECT_EQ(SetFPos(ref, fsFromLEOF, -12), posErr);
    EXPECT_EQ(SetFPos(ref, fsFromLEOF, -5), noErr);
    n = 1;
    EXPECT_EQ(FSWrite(ref, &n, "x"), wrPermErr);
    EXPECT_EQ(SetEOF(ref, 0), wrPermErr);
    EXPECT_EQ(FSClose(ref), noErr);
    EXPECT_EQ(FSClose(ref), rfNumErr);
    EXPECT_EQ(FSRead(ref, &n, buf), rfNumErr);
}

#ifndef _WIN32
// A file past 2 GB (sparse): reads stop at the last 32-bit position with
// fileBoundsErr, never wrapping the mark or a caller's count.
TEST_F(File, ReadsStopAtTheLast32BitPosition) {
    FSSpec s = spec("big.dat");
    ASSERT_EQ(FSpCreate(&s, kitFourCC("ttxt"), kitFourCC("TEXT"), 0), noErr);
    ASSERT_EQ(truncate(path("big.dat").c_str(), (off_t)INT32_MAX + 4096), 0);
    int16_t ref = 0;
    ASSERT_EQ(FSpOpenDF(&s, fsRdPerm, &ref), noErr);
    int32_t eof = 0;
    EXPECT_EQ(GetEOF(ref, &eof), noErr);
    EXPECT_EQ(eof, INT32_MAX);
    ASSERT_EQ(SetFPos(ref, fsFromStart, INT32_MAX - 10), noErr);
    char buf[100];
    int32_t n = 100;
    EXPECT_EQ(FSRead(ref, &n, buf), fileBoundsErr);
    EXPECT_EQ(n, 10);
    int32_t pos = 0;
    EXPECT_EQ(GetFPos(ref, &pos), noErr);
    EXPECT_EQ(pos, INT32_MAX);
    n = 1;
    EXPECT_EQ(FSRead(ref, &n, buf), fileBoundsErr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(SetFPos(ref, fsFromLEOF, -1), fileBoundsErr);  // the true end lies past the range
    EXPECT_EQ(GetFPos(ref, &pos), noErr);
    EXPECT_EQ(pos, INT32_MAX);
    EXPECT_EQ(FSClose(ref), noErr);
}
#endif

TEST_F(File, CreateIsExclusive) {
    FSSpec s = spec("t.qob");
    EXPECT_EQ(FSpCreate(&s, kitFourCC("VXK "), kitFourCC("VXKD"), 0), noErr);
    EXPECT_EQ(FSpCreate(&s, kitFourCC("VXK "), kitFourCC("VXKD"), 0), dupFNErr);
    std::filesystem::create_directory(dir / "sub");
    FSSpec d = spec("sub");
    EXPECT_EQ(FSpCreate(&d, 0, 0, 0), dupFNErr);  // a folder of that name
    FSSpec deep;
    EXPECT_EQ(FSMakeFSSpec(s.vRefNum, s.parID, PStr(":nowhere:x"), &deep), dirNFErr);
    FSSpec bad = s;
    std::memcpy(bad.name, "\x02..", 3);
    EXPECT_EQ(FSpCreate(&bad, 0, 0, 0), bdNamErr);
    std::memcpy(bad.name,
                "\x03"
                "a/b",
                4);
    EXPECT_EQ(FSpCreate(&bad, 0, 0, 0), bdNamErr);
#ifndef _WIN32
    // A planted link is never followed, even a dangling one.
    ASSERT_EQ(symlink(path("target").c_str(), path("link").c_str()), 0);
    FSSpec l = spec("link");
    EXPECT_EQ(FSpCreate(&l, 0, 0, 0), dupFNErr);
    EXPECT_FALSE(std::filesystem::exists(dir / "target"));
#endif
}

TEST_F(File, ExchangeSwapsContentsWhole) {
    FSSpec a = spec("a.qob"), b = spec("b.tmp");
    FSpCreate(&a, 0, 0, 0);
    FSpCreate(&b, 0, 0, 0);
    writeFile(a, "old contents");
    writeFile(b, "new and longer contents");
    ASSERT_EQ(FSpExchangeFiles(&b, &a), noErr);
    int16_t ref = 0;
    ASSERT_EQ(FSpOpenDF(&a, fsRdPerm, &ref), noErr);
    EXPECT_EQ(readAll(ref), "new and longer contents");
    FSClose(ref);
    ASSERT_EQ(FSpOpenDF(&b, fsRdPerm, &ref), noErr);
    EXPECT_EQ(readAll(ref), "old contents");
    FSClose(ref);
    EXPECT_EQ(FSpDelete(&b), noErr);
    size_t files = 0;
    for (auto &e : std::filesystem::directory_iterator(dir)) (void)e, ++files;
    EXPECT_EQ(files, 1u);  // no copies left behind
    FSSpec missing = spec("none");
    EXPECT_EQ(FSpExchangeFiles(&a, &missing), fnfErr);
}

TEST_F(File, MissingAndLockedFilesGiveFileErrors) {
    FSSpec m = spec("missing.txt");
    int16_t ref = 0;
    FInfo fi;
    EXPECT_EQ(FSpOpenDF(&m, fsRdPerm, &ref), fnfErr);
    EXPECT_EQ(FSpDelete(&m), fnfErr);
    EXPECT_EQ(FSpRename(&m, PStr("x")), fnfErr);
    EXPECT_EQ(FSpGetFInfo(&m, &fi), fnfErr);

    FSSpec s = spec("locked.txt");
    FSpCreate(&s, 0, 0, 0);
    writeFile(s, "keep");
    ASSERT_EQ(FSpSetFLock(&s), noErr);
    EXPECT_EQ(FSpOpenDF(&s, fsWrPerm, &ref), permErr);
    EXPECT_EQ(FSpDelete(&s), fLckdErr);
    EXPECT_EQ(FSpRename(&s, PStr("other.txt")), fLckdErr);
    ASSERT_EQ(FSpOpenDF(&s, fsRdPerm, &ref), noErr);
    EXPECT_EQ(readAll(ref), "keep");
    FSClose(ref);
    ASSERT_EQ(FSpRstFLock(&s), noErr);

    // One writer at a time; a second gets opWrErr and the first refnum.
    int16_t w1 = 0, w2 = 0;
    ASSERT_EQ(FSpOpenDF(&s, fsRdWrPerm, &w1), noErr);
    EXPECT_EQ(FSpOpenDF(&s, fsWrPerm, &w2), opWrErr);
    EXPECT_EQ(w2, w1);
    EXPECT_EQ(FSpDelete(&s), fBsyErr);
    FSClose(w1);

    FSSpec other = spec("other.txt");
    FSpCreate(&other, 0, 0, 0);
    EXPECT_EQ(FSpRename(&s, PStr("other.txt")), dupFNErr);
    EXPECT_EQ(FSpDelete(&other), noErr);
    EXPECT_EQ(FSpRename(&s, PStr("other.txt")), noErr);
    writeBytes("plain.csv", {'1'});
    FSSpec plain = spec("plain.csv");
    EXPECT_EQ(FSpGetFInfo(&plain, &fi), noErr);
    EXPECT_EQ(fi.fdType, kitFourCC("TEXT"));  // by extension
    EXPECT_EQ(fi.fdCreator, kitFourCC("ttxt"));
}

TEST_F(File, NamesDirectoriesAndWorkingDirectories) {
    std::filesystem::create_directories(dir / "sub" / "deeper");
    FSSpec sub = spec("sub");
    FSSpec f;
    EXPECT_EQ(FSMakeFSSpec(sub.vRefNum, sub.parID, PStr(":sub:deeper:file.QOB"), &f), fnfErr);
    ASSERT_EQ(FSpCreate(&f, kitFourCC("VXK "), kitFourCC("VXKD"), 0), noErr);
    EXPECT_TRUE(std::filesystem::exists(dir / "sub" / "deeper" / "file.QOB"));
    FInfo fi;
    ASSERT_EQ(FSpGetFInfo(&f, &fi), noErr);
    EXPECT_EQ(fi.fdType, kitFourCC("VXKD"));
    EXPECT_EQ(fi.fdCreator, kitFourCC("VXK "));

    // A working directory on the parent folder, then "::" climbs from there.
    int16_t wd = 0, vol = 0;
    int32_t dirID = 0, proc = 0;
    ASSERT_EQ(OpenWD(f.vRefNum, f.parID, kitFourCC("VXKT"), &wd), noErr);
    ASSERT_EQ(GetWDInfo(wd, &vol, &dirID, &proc), noErr);
    EXPECT_EQ(dirID, f.parID);
    EXPECT_EQ(proc, int32_t(kitFourCC("VXKT")));
    int16_t ref = 0;
    EXPECT_EQ(HOpen(wd, 0, PStr("file.QOB"), fsRdPerm, &ref), noErr);
    FSClose(ref);
    EXPECT_EQ(FSOpen(PStr("::deeper:file.QOB"), wd, &ref), noErr);
    FSClose(ref);
    EXPECT_EQ(Create(PStr("made.txt"), wd, 0, 0), noErr);
    EXPECT_EQ(FSDelete(PStr("made.txt"), wd), noErr);
    EXPECT_EQ(CloseWD(wd), noErr);
    EXPECT_EQ(HOpen(wd, 0, PStr("file.QOB"), fsRdPerm, &ref), nsvErr);

    char back[1024];
    ASSERT_EQ(ASI_FSSpecToPath(&f, back, sizeof back), noErr);
    EXPECT_EQ(std::filesystem::path(back), dir / "sub" / "deeper" / "file.QOB");
    FCBPBRec pb;
    std::memset(&pb, 0, sizeof pb);
    Str63 name;
    ASSERT_EQ(FSpOpenDF(&f, fsRdPerm, &ref), noErr);
    pb.ioRefNum = ref;
    pb.ioNamePtr = name;
    ASSERT_EQ(PBGetFCBInfo(&pb, false), noErr);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(name + 1), name[0]), "file.QOB");
    EXPECT_EQ(pb.ioFCBParID, f.parID);
    FSClose(ref);
}

TEST(FileFolders, TemporaryAndPreferencesFolders) {
    int16_t vol = 0;
    int32_t dirID = 0;
    ASSERT_EQ(FindFolder(kOnSystemDisk, kTemporaryFolderType, kCreateFolder, &vol, &dirID), noErr);
    FSSpec t;
    EXPECT_EQ(FSMakeFSSpec(vol, dirID, PStr("kitcore probe"), &t), fnfErr);
    ASSERT_EQ(FSpCreate(&t, 0, 0, 0), noErr);
    EXPECT_EQ(FSpDelete(&t), noErr);
    EXPECT_EQ(FindFolder(kOnSystemDisk, kitFourCC("zzzz"), kCreateFolder, &vol, &dirID), fnfErr);
}

// Only regular files open: a folder is notAFileErr, and a pipe with no
// writer is refused at once instead of holding the open forever.
TEST_F(File, OnlyRegularFilesOpen) {
    std::filesystem::create_directories(dir / "folder");
    FSSpec folder = spec("folder");
    int16_t ref = 0;
    EXPECT_EQ(FSpOpenDF(&folder, fsRdPerm, &ref), notAFileErr);
#ifndef _WIN32
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    FSSpec pipe = spec("pipe");
    EXPECT_EQ(FSpOpenDF(&pipe, fsRdPerm, &ref), notAFileErr);
    EXPECT_EQ(FSpOpenDF(&pipe, fsRdWrPerm, &ref), notAFileErr);
    EXPECT_EQ(ref, 0);
#endif
}

// FSFlushFork passes a flush failure on; a read-only file has nothing to flush.
TEST_F(File, FlushForkReportsFailure) {
    FSSpec s = spec("f.txt");
    ASSERT_EQ(FSpCreate(&s, kitFourCC("ttxt"), kitFourCC("TEXT"), 0), noErr);
    int16_t ref = 0;
    ASSERT_EQ(FSpOpenDF(&s, fsRdWrPerm, &ref), noErr);
    int32_t n = 3;
    ASSERT_EQ(FSWrite(ref, &n, "abc"), noErr);
    TDFailFileCall("flush", 1, ioErr);
    EXPECT_EQ(FSFlushFork(ref), ioErr);
    EXPECT_EQ(FSFlushFork(ref), noErr);
    FSClose(ref);
    EXPECT_EQ(FSFlushFork(ref), rfNumErr);
}

// Host names in UTF-8, as the File Manager takes them.
static std::filesystem::path u8leaf(const std::filesystem::path &dir, const char *utf8) {
    return dir / std::u8string(reinterpret_cast<const char8_t *>(utf8));
}
static std::string u8str(const std::filesystem::path &p) {
    std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}
static std::string macName(const FSSpec &s) {
    return std::string(reinterpret_cast<const char *>(s.name + 1), s.name[0]);
}

// A host name with characters the program lacks goes by a stand-in with
// '?' in their place: the file opens, reads and resolves back by it, a
// second name of the same stand-in gets a number, and the program's own
// letters reach the host name whole.
TEST_F(File, NamesWithCharactersTheProgramLacksGoByStandIns) {
    // U+00BD and U+00BC are not in Mac Roman; u-umlaut and sharp s are
    // (0x9F and 0xA7).
    auto half = u8leaf(dir, "Gr\xC3\xBC\xC3\x9F\x65\xC2\xBD.txt");
    auto quarter = u8leaf(dir, "Gr\xC3\xBC\xC3\x9F\x65\xC2\xBC.txt");
    std::ofstream(half, std::ios::binary) << "half";
    std::ofstream(quarter, std::ios::binary) << "quarter";
    FSSpec h, q;
    ASSERT_EQ(ASI_PathToFSSpec(u8str(half).c_str(), &h), noErr);
    ASSERT_EQ(ASI_PathToFSSpec(u8str(quarter).c_str(), &q), noErr);
    EXPECT_EQ(macName(h), "Gr\x9F\xA7\x65?.txt");
    EXPECT_EQ(macName(q), "Gr\x9F\xA7\x65? 2.txt");
    FSSpec again;
    ASSERT_EQ(ASI_PathToFSSpec(u8str(half).c_str(), &again), noErr);
    EXPECT_EQ(macName(again), macName(h));
    int16_t ref = 0;
    ASSERT_EQ(FSpOpenDF(&h, fsRdPerm, &ref), noErr);
    EXPECT_EQ(readAll(ref), "half");
    FSClose(ref);
    // By name from the folder, as a reply's working directory finds it.
    FSSpec byName;
    ASSERT_EQ(FSMakeFSSpec(q.vRefNum, q.parID, q.name, &byName), noErr);
    ASSERT_EQ(FSpOpenDF(&byName, fsRdPerm, &ref), noErr);
    EXPECT_EQ(readAll(ref), "quarter");
    FSClose(ref);
    char back[1024];
    ASSERT_EQ(ASI_FSSpecToPath(&h, back, sizeof back), noErr);
    EXPECT_EQ(std::string(back), u8str(half));
    // Written through the stand-in, the file keeps its own name.
    writeFile(h, "written");
    std::ifstream in(half, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "written");
    // A name in the program's letters makes the host name in UTF-8.
    FSSpec made;
    EXPECT_EQ(FSMakeFSSpec(h.vRefNum, h.parID, PStr("M\x9Fller.txt"), &made), fnfErr);
    ASSERT_EQ(FSpCreate(&made, kitFourCC("ttxt"), kitFourCC("TEXT"), 0), noErr);
    EXPECT_TRUE(std::filesystem::exists(u8leaf(dir, "M\xC3\xBCller.txt")));
}
