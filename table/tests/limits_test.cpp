// The native layout's limits: what the writer refuses before it writes a
// byte, and what the reader refuses in a file that declares more than it
// can hold or describes a column that cannot be.
#include "table/tests/tbltest.h"
#include "host/headless/headless.h"
#include "shell/appstate.h"
#include "table/smdfile.h"
#include "foundation/alerts.h"
#include "kit/memory.h"
#include <algorithm>
#include <filesystem>
#include <fstream>
#include "kit/file.h"

namespace {

// A file of `size` bytes whose first bytes are `head` and the rest zeros,
// without the memory: a sparse file as the reader sees it.
struct Sparse {
    std::vector<uint8_t> head;
    int32_t size = 0, pos = 0;
};
OSErr spRead(void *ctx, int32_t *count, void *buf) {
    Sparse *s = (Sparse *)ctx;
    int32_t n = *count, left = s->size - s->pos;
    if (n > left) n = left;
    for (int32_t i = 0; i < n; i++) {
        int64_t at = (int64_t)s->pos + i;
        ((uint8_t *)buf)[i] = at < (int64_t)s->head.size() ? s->head[(size_t)at] : 0;
    }
    s->pos += n;
    *count = n;
    return n < *count ? eofErr : noErr;
}
OSErr spWrite(void *, int32_t *count, const void *) {
    *count = 0;
    return wrPermErr;
}
OSErr spSetPos(void *ctx, int32_t pos) {
    Sparse *s = (Sparse *)ctx;
    if (pos < 0 || pos > s->size) return posErr;
    s->pos = pos;
    return noErr;
}
OSErr spGetPos(void *ctx, int32_t *pos) {
    *pos = ((Sparse *)ctx)->pos;
    return noErr;
}
OSErr spGetEof(void *ctx, int32_t *eof) {
    *eof = ((Sparse *)ctx)->size;
    return noErr;
}

struct Out {
    std::vector<uint8_t> b;
    Out &u8(uint8_t v) { return b.push_back(v), *this; }
    Out &u16(uint16_t v) { return u8(uint8_t(v >> 8)).u8(uint8_t(v)); }
    Out &u32(uint32_t v) { return u16(uint16_t(v >> 16)).u16(uint16_t(v)); }
    Out &name(const char *s) {
        size_t n = strlen(s);
        u8((uint8_t)n);
        for (size_t i = 0; i < 31; i++) u8(i < n ? (uint8_t)s[i] : 0);
        return *this;
    }
};

// A current-layout file of one column (type, cell width) declaring rows.
std::vector<uint8_t> oneColumn(int32_t rows, int8_t type, int16_t width) {
    Out f;
    f.u32(0x0000FFFF).u32(3).u32((uint32_t)rows).u16(1).u16(0);
    f.u16(1).u32(6).u16(0).u32(0);
    f.u16(4).u32(28 + 40);
    f.name("x").u8((uint8_t)type).u8(0).u8(10).u8(99).u16((uint16_t)width).u16(0).u16(0);
    return f.b;
}

SmdTable *openSparse(const std::vector<uint8_t> &head, int32_t size, std::string *alert) {
    Sparse s;
    s.head = head;
    s.size = size;
    SmdIo io = {&s, spRead, spWrite, spSetPos, spGetPos, spGetEof, false};
    FileSpecRec rec = {};
    rec.kind = 1;
    SmdTable *t = nullptr;
    tblAnswerAlert(1, [&] { t = smdataOpenIo(&rec, &io, nullptr, nullptr); }, alert);
    return t;
}

}  // namespace

// A table of n columns and two rows; ints of them store 2-byte integers.
SmdTable *wideTable(int32_t n, int32_t ints) {
    SmdTable *t = smdNew(n, 2);
    smdSetRowCount(t, 2);
    for (int32_t i = 0; i < n; i++) {
        // Names unique by making: the table's own check of each new name
        // against every other costs seconds at this width.
        std::string name = "c" + std::to_string(i);
        SmdVar *v = smdVarNew(nullptr, PStr(name), 8, i < ints ? -2 : smdNumeric, 0, 0);
        v->data = smdNewFilledHandle(t, v->cellWidth, smdVarStorage(v));
        EXPECT_GE(smdAddVar(t, v, -1), 0);
        double d = i;
        smdVarSetValue(t, v, 1, &d);
    }
    return t;
}

// A coded text column of 256-byte entries, rows long: one byte a row in
// memory, but the old layout writes each row's entry.
SmdTable *codedTextTable(int32_t rows) {
    SmdTable *t = smdNew(1, 2);
    smdSetRowCount(t, 1);
    SmdVar *v = tblAddColumn(t, "v", smdCharacter, 256, 255 << 8);
    tblSetText(t, v, 0, "a");
    EXPECT_NE(smdVarChangeStorage(t, v, 1), 0);
    EXPECT_EQ(v->src.codes.width, 256);
    EXPECT_GE(smdEnsureRows(t, rows), 0);
    smdSetRowCount(t, rows);
    return t;
}

TEST(NativeLimits, SaveRefusesWhatTheLayoutCannotHoldBeforeWritingAByte) {
    // 2 GB: the largest file the File Manager's 32-bit positions reach.
    // Old layout, one coded column of 256-byte entries: header 16, list 12,
    // offsets 6, column head 42 + 4 + 6 + (2 + 256) = 344 bytes before the
    // cells; rows x 256 after them.
    const int32_t fits = (int32_t)((INT32_MAX - 344) / 256);
    struct Case {
        const char *what;
        int32_t cols, ints, version, rows;
        const char *message;  // "" saved
    } cases[] = {
        {"16,383 columns", 16383, 0, 3, 0, ""},
        {"16,384 columns", 16384, 0, 3, 0, "at most 16,383 columns"},
        {"16,382 columns, one of integers", 16382, 1, 3, 0, ""},
        {"16,383 columns, one of integers", 16383, 1, 3, 0, "16,382 columns when a column stores integers"},
        {"16,383 columns, one of integers, old layout", 16383, 1, 1, 0, ""},
        {"16,384 columns, old layout", 16384, 0, 1, 0, "at most 16,383 columns"},
        {"no columns", 0, 0, 3, 0, "needs at least one column"},
        {"old layout, one row past 2 GB", 0, 0, 1, fits + 1, "larger than 2 GB"},
        // Not refused: the writer starts, and the disk it writes to is full.
        {"old layout, 2 GB", 0, 0, 1, fits, "Could not write"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SmdTable *t = c.rows ? codedTextTable(c.rows) : wideTable(c.cols, c.ints);
        smdSetSaveVersion(t, c.version);
        SmdMemFile f;
        SmdIo io;
        smdMemFileInit(&f, nullptr, 0, &io);
        if (c.rows == fits) f.failAt = 65536;
        int32_t result = 0;
        std::string alert;
        tblAnswerAlert(1, [&] { result = smdataSaveIo(t, &io); }, &alert);
        if (c.rows == fits) {
            EXPECT_EQ(result, -1);
            EXPECT_NE(alert.find(c.message), std::string::npos) << alert;
        } else if (*c.message) {
            EXPECT_EQ(result, -1);
            EXPECT_NE(alert.find(c.message), std::string::npos) << alert;
            EXPECT_NE(alert.find("The table was not saved"), std::string::npos) << alert;
            EXPECT_EQ(f.size, 0) << "nothing written";
        } else {
            EXPECT_EQ(result, 0) << alert;
            EXPECT_EQ(alert, "");
            // The offset table's 16-bit length holds every entry.
            int32_t entries = c.cols + (c.ints && c.version != 1 ? 1 : 0);
            int32_t at = 22 + blkGetSwapped32(f.data + 18);
            EXPECT_EQ((uint16_t)blkGetSwapped16(f.data + at), 4 * entries);
        }
        smdMemFileFree(&f);
        smdDispose(t);
    }
}

// A file the reader opens but memory cannot hold: the allocator's alert,
// nothing opens, and the table that was current stays current.
TEST(NativeLimits, OutOfMemoryOpenKeepsTheCurrentTable) {
    SmdTable *cur = tblNumeric({1, 2, 3});
    int32_t open = appTableCount();
    ASI_SetZoneLimit(ASI_ZoneInUse() + (64 << 20));
    // 10,000,000 rows: 20 MB of row states fit, 80 MB of cells do not.
    for (int32_t rows : {10000000, 268435455}) {
        SCOPED_TRACE(rows);
        appSetCurrentTable(cur);
        int32_t boxes = headlessBoxCount();
        std::string alert;
        SmdTable *t = openSparse(oneColumn(rows, smdNumeric, 8), INT32_MAX, &alert);
        EXPECT_EQ(t, nullptr);
        EXPECT_EQ(headlessBoxCount(), boxes + 1);
        EXPECT_STREQ(headlessLastBoxText(), "Unable to allocate sufficient memory!");
        EXPECT_EQ(alert, "") << "no other alert";
        EXPECT_EQ(appTableCount(), open);
        EXPECT_EQ(appCurrentTable(), cur);
        if (t) smdDispose(t);
    }
    ASI_SetZoneLimit(0);
    smdDispose(cur);
}

namespace {
// The byte offset of a column's 40-byte head in a saved file.
size_t headOf(const std::vector<uint8_t> &bytes, const char *name) {
    std::string pascal = std::string(1, (char)strlen(name)) + name;
    auto at = std::search(bytes.begin(), bytes.end(), pascal.begin(), pascal.end());
    EXPECT_NE(at, bytes.end()) << name;
    return (size_t)(at - bytes.begin());
}
}  // namespace

// A column whose type and cell width the file gives in a way no column can
// be (a coded column of row states, integers three bytes wide ...): the
// file is damaged and nothing opens. The cells were read by their type
// before, past the width they were stored in.
TEST(NativeLimits, ColumnsWhoseTypeAndWidthDisagreeAreRefused) {
    SmdTable *a = smdNew(4, 3);
    smdSetRowCount(a, 3);
    SmdVar *coded = tblAddColumn(a, "coded", smdNumeric), *text = tblAddColumn(a, "text", smdCharacter, 0, 5 << 8);
    SmdVar *ints = tblAddColumn(a, "ints", -2), *rs = tblAddColumn(a, "rs", smdRowState);
    for (int32_t r = 0; r < 3; r++) {
        double d = r % 2;
        smdVarSetValue(a, coded, r, &d);
        smdVarSetValue(a, ints, r, &d);
        tblSetText(a, text, r, r ? "yes" : "no");
        uint16_t w = (uint16_t)r;
        smdVarSetValue(a, rs, r, &w);
    }
    ASSERT_NE(smdVarChangeStorage(a, coded, 1), 0);
    ASSERT_NE(smdVarChangeStorage(a, text, 1), 0);
    struct Case {
        const char *what;
        int32_t version;
        const char *column;
        int8_t type;    // 0 kept
        int16_t width;  // 0 kept
    } cases[] = {
        {"coded numbers as row states", 3, "coded", smdRowState, 0},
        {"coded numbers as row states, width 2", 3, "coded", smdRowState, 2},
        {"coded numbers of 8-byte cells", 3, "coded", 0, 8},
        {"coded text as row states", 3, "text", smdRowState, 0},
        {"integers of 3 bytes", 3, "ints", 0, 3},
        {"integers of 8 bytes", 3, "ints", 0, 8},
        {"row states of 1 byte", 3, "rs", 0, 1},
        {"row states of 4 bytes", 3, "rs", 0, 4},
        {"text of 300 bytes", 3, "text", smdCharacter, 300},
        {"old layout: numbers of 8 bytes", 1, "ints", 0, 8},
        {"old layout: coded numbers as row states", 1, "coded", smdRowState, 0},
        {"old layout: coded text narrower than its entries", 1, "text", 0, 3},
        {"old layout: integers", 1, "ints", -1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        smdSetSaveVersion(a, c.version);
        std::vector<uint8_t> bytes = tblSaved(a);
        size_t head = headOf(bytes, c.column);
        if (c.type) bytes[head + 32] = (uint8_t)c.type;
        if (c.width) {
            bytes[head + 36] = (uint8_t)(c.width >> 8);
            bytes[head + 37] = (uint8_t)c.width;
        }
        SmdMemFile f;
        SmdIo io;
        smdMemFileInit(&f, bytes.data(), (int32_t)bytes.size(), &io);
        FileSpecRec rec = {};
        rec.kind = 1;
        SmdTable *t = nullptr;
        std::string alert;
        int32_t open = appTableCount();
        tblAnswerAlert(1, [&] { t = smdataOpenIo(&rec, &io, nullptr, nullptr); }, &alert);
        smdMemFileFree(&f);
        EXPECT_EQ(t, nullptr);
        EXPECT_NE(alert.find("The file is damaged"), std::string::npos) << alert;
        EXPECT_EQ(appTableCount(), open);
        if (t) smdDispose(t);
    }
    // Unchanged, each layout opens.
    for (int32_t version : {1, 3}) {
        smdSetSaveVersion(a, version);
        std::vector<uint8_t> bytes = tblSaved(a);
        SmdMemFile f;
        SmdIo io;
        smdMemFileInit(&f, bytes.data(), (int32_t)bytes.size(), &io);
        FileSpecRec rec = {};
        rec.kind = 1;
        SmdTable *t = smdataOpenIo(&rec, &io, nullptr, nullptr);
        smdMemFileFree(&f);
        ASSERT_NE(t, nullptr) << version;
        EXPECT_EQ(smdGetColCount(t), 4);
        smdDispose(t);
    }
    smdDispose(a);
}

// Names the file repeats or leaves empty are made unique as the table
// makes its own (the reader looks names up in a hash of those made so far,
// not in a pass over every column).
TEST(NativeLimits, RepeatedAndEmptyNamesAreMadeUnique) {
    SmdTable *a = smdNew(4, 1);
    smdSetRowCount(a, 1);
    for (const char *n : {"x", "y", "x2", "z"}) tblAddColumn(a, n, smdNumeric);
    std::vector<uint8_t> bytes = tblSaved(a);
    bytes[headOf(bytes, "y") + 1] = 'x';  // "x", "x", "x2", "z"
    bytes[headOf(bytes, "z")] = 0;        // and an empty name
    SmdMemFile f;
    SmdIo io;
    smdMemFileInit(&f, bytes.data(), (int32_t)bytes.size(), &io);
    FileSpecRec rec = {};
    rec.kind = 1;
    SmdTable *t = smdataOpenIo(&rec, &io, nullptr, nullptr);
    smdMemFileFree(&f);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(smdGetColCount(t), 4);
    EXPECT_EQ(pstr(smdGetVar(t, 0)->name), "x");
    EXPECT_EQ(pstr(smdGetVar(t, 1)->name), "x2");
    EXPECT_EQ(pstr(smdGetVar(t, 2)->name), "x22");  // "x2" is taken by then
    EXPECT_FALSE(pstr(smdGetVar(t, 3)->name).empty());
    for (int32_t i = 0; i < 4; i++)
        for (int32_t j = 0; j < i; j++) EXPECT_NE(pstr(smdGetVar(t, i)->name), pstr(smdGetVar(t, j)->name));
    smdDispose(t);
    smdDispose(a);
}

// Saved over its file, a table the layout cannot hold leaves the old file
// as it was, no temporary file behind, and the table modified.
TEST(NativeLimits, RefusedSaveKeepsTheOldFile) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / "tbl-limits-safesave";
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path file = dir / "wide.QOB";
    const std::string oldBytes(5000, 'x');
    std::ofstream(file, std::ios::binary) << oldBytes;
    SmdTable *a = wideTable(16384, 0);
    FSSpec s;
    ASSERT_EQ(ASI_PathToFSSpec(file.string().c_str(), &s), noErr);
    a->spec.vRefNum = s.vRefNum;
    a->spec.dirID = s.parID;
    memcpy(a->spec.fileName, s.name, (size_t)s.name[0] + 1);
    a->spec.kind = smdFlagNative;
    smdSetSaveVersion(a, smdCurrentFileVersion());
    smdSetModified(a, 1);
    std::string alert;
    tblAnswerAlert(1, [&] { EXPECT_EQ(smdSaveSafely(a), -1); }, &alert);
    EXPECT_NE(alert.find("at most 16,383 columns"), std::string::npos) << alert;
    {
        std::ifstream in(file, std::ios::binary);  // closed before the folder goes
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), oldBytes);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1);
    EXPECT_EQ(smdIsModified(a), 1);
    smdDispose(a);
    fs::remove_all(dir);
}
