// The open dispatch (new, native, not native, text, transport), data sets
// through the data-set reader, cancelling a read or a write, and volumes
// that keep only the file name.
#include "table/tests/tbltest.h"
#include "table/smdfile.h"
#include "table/tests/doubles/io.h"
#include "host/headless/headless.h"
#include "kit/file.h"
#include "kit/memory.h"
#include "shell/appstate.h"
#include <cstdio>

namespace opentest {

namespace {

bool has(const std::string &text, const char *part) { return text.find(part) != std::string::npos; }

// A file in the tests' folder holding the given bytes, opened for reading.
struct TestFile {
    PStr name;
    int16_t ref = 0;
    TestFile(const char *leaf, const std::vector<uint8_t> &bytes) : name(leaf) {
        FSDelete(name, 0);
        EXPECT_EQ(Create(name, 0, kitFourCC("ttxt"), kitFourCC("TEXT")), noErr);
        EXPECT_EQ(HOpenDF(0, 0, name, fsRdWrPerm, &ref), noErr);
        int32_t n = (int32_t)bytes.size();
        EXPECT_EQ(FSWrite(ref, &n, bytes.data()), noErr);
        SetFPos(ref, fsFromStart, 0);
    }
    ~TestFile() {
        FSClose(ref);
        FSDelete(name, 0);
    }
};

std::vector<uint8_t> bytesOf(const char *text) { return std::vector<uint8_t>(text, text + strlen(text)); }

// A transport library's first two records.
std::vector<uint8_t> transportHead() {
    std::string r = "HEADER RECORD*******LIBRARY HEADER RECORD!!!!!!!000000000000000000000000000000  ";
    r += "ZEF     ZEF     ZEFLIB  6.06    MAC 7.5                         01JAN26:00:00:00";
    return bytesOf(r.c_str());
}

SmdTable *threeColumns() {
    SmdTable *t = tblNumeric({1, 2, 3, 4});
    tblAddColumn(t, "b", smdNumeric);
    tblAddColumn(t, "c", smdCharacter, 8);
    smdSetModified(t, 0);
    return t;
}

}  // namespace

TEST(OpenFile, NewTableHasOneNumericColumn) {
    FileSpecRec rec = {};
    SmdTable *t = smdOpenFile(&rec, 0, nullptr, nullptr);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(smdGetColCount(t), 1);
    SmdVar *v = smdGetVar(t, 0);
    EXPECT_EQ(v->dataType, smdNumeric);
    EXPECT_EQ(v->cellWidth, 8);
    EXPECT_EQ(v->index, 0);
    EXPECT_EQ(t->rowCount, 0);
    EXPECT_EQ(smdGetRowCapacity(t), 200);
    // A negative file reference hands back the table already read.
    FileSpecRec read = {};
    read.kind = 1;
    read.table = t;
    EXPECT_EQ(smdOpenFile(&read, -1, nullptr, nullptr), t);
    smdDispose(t);
}

// Each case: the record's kind and sub-kind, the file, the answer to alert
// 4003 (0: none expected), and what comes back.
TEST(OpenFile, Dispatch) {
    SmdTable *native = threeColumns();
    auto nativeBytes = tblSaved(native);
    struct Case {
        const char *what;
        uint16_t kind;
        int16_t subKind;
        std::vector<uint8_t> file;
        int16_t answer4003;
        bool failPrefs;
        int32_t cols;  // columns of the table returned, 0 none
        uint16_t kindAfter;
        int32_t textReads, transportReads;
        const char *lastAlert;  // text in the last alert, "" none
    } cases[] = {
        {"native", 1, 1, nativeBytes, 0, false, 3, 1, 0, 0, ""},
        {"text as native, imported", 1, 0, bytesOf("1\t2\r3\t4\r"), 1, false, 2, 2, 1, 0, "alert 4003"},
        {"text as native, cancelled", 1, 0, bytesOf("1\t2\r"), 2, false, 0, 1, 0, 0, "alert 4003"},
        {"text chosen as text", 1, 2, bytesOf("a b\r"), 0, false, 1, 2, 1, 0, ""},
        {"no import options", 1, 2, bytesOf("a\tb\r"), 0, true, 0, 1, 0, 0, ""},
        {"shorter than a signature", 1, 2, bytesOf("a\r"), 0, false, 0, 1, 0, 0, "end of the file"},
        {"text kind", 2, 0, bytesOf("x,y\r"), 0, false, 1, 2, 1, 0, ""},
        {"transport", 0x12, 0, bytesOf("HEADER RECORD"), 0, false, 0, 0x12, 0, 1, "Not Implemented"},
        // The import's own message says why: the reader adds none.
        {"text as native, no data", 1, 0, bytesOf("   \r\n\r\n"), 1, false, 0, 1, 1, 0, "The file holds no data."},
        {"native, too new", 1, 1, {0, 0, 0xFF, 0xFF, 0x7F, 0, 0, 0}, 1, false, 1, 2, 1, 0, "alert 4003"},
        // Files of the program's other readers are read by them, not as text.
        {"transport as native", 1, 0, transportHead(), 0, false, 0, 1, 0, 1, "Not Implemented"},
        {"flow cytometry as native", 1, 0, bytesOf("FCS3.0    000058  001024"), 0, false, 1, 2, 0, 0, ""},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        importStandinReset(c.failPrefs);
        TestFile f("tbl_open_test.dat", c.file);
        FileSpecRec rec = {};
        rec.kind = c.kind;
        rec.subKind = c.subKind;
        memcpy(rec.fileName, f.name.s, (size_t)f.name.s[0] + 1);
        int32_t before = alertLast()->count;
        if (c.answer4003) TDAnswer("alert", c.answer4003);
        TDAnswer("alert", 1);  // the importers' own messages
        TDAnswer("alert", 1);
        SmdTable *t = smdOpenFile(&rec, f.ref, nullptr, nullptr);
        char name[512] = "";
        int16_t hit = 0;
        bool shown = alertLast()->count != before && TDLastModal(name, sizeof name, &hit);
        TDReset();
        EXPECT_EQ(t ? smdGetColCount(t) : 0, c.cols);
        EXPECT_EQ(rec.kind, c.kindAfter);
        EXPECT_EQ(importStandinCalls()->textReads, c.textReads);
        EXPECT_EQ(importStandinCalls()->transportReads, c.transportReads);
        EXPECT_EQ(importStandinCalls()->fcsReads, strstr(c.what, "cytometry") ? 1 : 0);
        if (c.lastAlert[0]) EXPECT_TRUE(shown && has(name, c.lastAlert)) << name;
        else EXPECT_FALSE(shown) << name;
        // The question names the file; a text import after it has options.
        if (c.answer4003 == 1 && c.textReads) {
            EXPECT_TRUE(importStandinCalls()->optionsSeen);
            EXPECT_EQ(importStandinCalls()->kindSeen, 2);
        }
        MEMFree(&rec.options);
        smdDispose(t);
    }
    importStandinReset(false);
    smdDispose(native);
}

TEST(OpenFile, NotNativeQuestionNamesTheFile) {
    TestFile f("tbl_not_a_table.txt", bytesOf("a\tb\r"));
    FileSpecRec rec = {};
    rec.kind = 1;
    memcpy(rec.fileName, f.name.s, (size_t)f.name.s[0] + 1);
    std::string alert;
    SmdTable *t = nullptr;
    EXPECT_TRUE(tblAnswerAlert(
        2, [&] { t = smdOpenFile(&rec, f.ref, nullptr, nullptr); }, &alert));
    EXPECT_EQ(t, nullptr);
    EXPECT_TRUE(has(alert, "alert 4003") && has(alert, "tbl_not_a_table.txt") && has(alert, "text")) << alert;
    EXPECT_EQ(rec.kind, 1);
}

TEST(OpenFile, DamagedNativeFileShowsTheReaderMessage) {
    SmdTable *a = threeColumns();
    auto bytes = tblSaved(a);
    // The second column's property count says one record of length 0.
    int32_t listLen = blkGetSwapped32(bytes.data() + 18);
    int32_t offsets = 22 + listLen + 2;
    int32_t col1 = blkGetSwapped32(bytes.data() + offsets + 4);
    blkPutSwapped16(bytes.data() + col1 + 40, 1);
    TestFile f("tbl_damaged.QOB", bytes);
    FileSpecRec rec = {};
    rec.kind = 1;
    memcpy(rec.fileName, f.name.s, (size_t)f.name.s[0] + 1);
    importStandinReset(false);
    std::string alert;
    SmdTable *t = nullptr;
    EXPECT_TRUE(tblAnswerAlert(
        1, [&] { t = smdOpenFile(&rec, f.ref, nullptr, nullptr); }, &alert));
    EXPECT_EQ(t, nullptr);
    EXPECT_TRUE(has(alert, "alert 30923") && has(alert, "bad length")) << alert;
    EXPECT_EQ(rec.kind, 1);
    EXPECT_EQ(importStandinCalls()->textReads, 0);
    EXPECT_STREQ(headlessStatusText(), "b");  // the column being read
    smdDispose(a);
}

// A sparse file whose header declares more rows than memory holds: the
// allocator's alert, nothing opens, and the table that was current stays
// current, so the menus still act on it.
TEST(OpenFile, OutOfMemoryKeepsTheCurrentTable) {
    SmdTable *cur = threeColumns();
    std::vector<uint8_t> head = {0, 0, 0xFF, 0xFF, 0, 0, 0, 3, 0, 0x98, 0x96, 0x80, 0, 1, 0, 0,  // 10,000,000 rows
                                 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0,                          // tag 0
                                 0, 4, 0, 0, 0, 34};                                           // one offset
    std::vector<uint8_t> column(40, 0);
    column[0] = 1, column[1] = 'x', column[32] = smdNumeric, column[37] = 8;
    head.insert(head.end(), column.begin(), column.end());
    head.push_back(0), head.push_back(0);  // no column records
    TestFile f("tbl_huge.QOB", head);
    ASSERT_EQ(SetEOF(f.ref, 80000000 + (int32_t)head.size()), noErr);
    FileSpecRec rec = {};
    rec.kind = 1;
    memcpy(rec.fileName, f.name.s, (size_t)f.name.s[0] + 1);
    int32_t open = appTableCount(), boxes = headlessBoxCount();
    appSetCurrentTable(cur);
    ASI_SetZoneLimit(ASI_ZoneInUse() + (64 << 20));
    SmdTable *t = smdOpenFile(&rec, f.ref, nullptr, nullptr);
    ASI_SetZoneLimit(0);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(headlessBoxCount(), boxes + 1);
    EXPECT_STREQ(headlessLastBoxText(), "Unable to allocate sufficient memory!");
    EXPECT_EQ(appTableCount(), open);
    EXPECT_EQ(appCurrentTable(), cur);
    EXPECT_EQ(rec.kind, 1);
    if (t) smdDispose(t);
    smdDispose(cur);
}

namespace {
const WvStandinVar kVars[] = {
    {"height", "Height in cm", 0, 6},
    {"name", "Given name", 5, 0},
    {"weight", "", 0, 8},
};
const double kNumbers[] = {170.5, 0, 61, 180, 0, -1, 0, 0, 1e300};
const char *const kTexts[] = {"", "Ann  ", "", "", "Bo", "", "", "Carla", ""};

WvStandinDataSet dataSet() { return {"CLASS", "A small class", 3, 3, kVars, kNumbers, kTexts, -1, -1}; }
}  // namespace

TEST(DataSet, ReadsEveryVariableAndObservation) {
    WvStandinDataSet ds = dataSet();
    wvStandinOpen(&ds);
    FileSpecRec rec = {};
    rec.kind = 1;
    rec.subKind = 3;
    SmdTable *t = smdOpenFile(&rec, -100, nullptr, nullptr);
    wvStandinOpen(nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(headlessStatusText(), "Opening ZEF dataset");
    EXPECT_EQ(pstr(smdGetNameC(t)), "CLASS");
    EXPECT_EQ(pstr(smdGetNotes(t)), "A small class");
    EXPECT_EQ(rec.saveVersion, 3);
    EXPECT_EQ(smdIsModified(t), 0);
    ASSERT_EQ(smdGetColCount(t), 3);
    EXPECT_EQ(t->rowCount, 3);
    struct {
        const char *name, *notes;
        int32_t type, width, index;
    } cols[] = {
        {"height", "Height in cm", smdNumeric, 8, 0},
        {"name", "Given name", smdCharacter, 6, 1},
        {"weight", "", smdNumeric, 8, 2},
    };
    for (int32_t i = 0; i < 3; i++) {
        SmdVar *v = smdGetVar(t, i);
        EXPECT_EQ(pstr(v->name), cols[i].name);
        EXPECT_EQ(v->notes ? pstr(*v->notes) : std::string(), cols[i].notes);
        EXPECT_EQ(v->dataType, cols[i].type);
        EXPECT_EQ(v->cellWidth, cols[i].width);
        EXPECT_EQ(v->index, cols[i].index);
        EXPECT_EQ(v->flags, 0);
        EXPECT_EQ(v->sourceKind, 0);
    }
    EXPECT_EQ(tblGet(t, smdGetVar(t, 0), 0), 170.5);
    EXPECT_EQ(tblGet(t, smdGetVar(t, 2), 1), -1);
    EXPECT_EQ(tblGet(t, smdGetVar(t, 2), 2), 1e300);
    EXPECT_EQ(tblText(t, smdGetVar(t, 1), 0), "Ann");
    EXPECT_EQ(tblText(t, smdGetVar(t, 1), 2), "Carla");
    smdDispose(t);
}

// A data set of more observations than memory holds: the allocator's
// alert, no table, and the table that was current stays current.
TEST(DataSet, OutOfMemoryShowsTheAllocatorsAlert) {
    SmdTable *cur = threeColumns();
    WvStandinDataSet ds = dataSet();
    ds.obsCount = 10000000;  // 20 MB of row states fit, 80 MB of cells do not
    wvStandinOpen(&ds);
    FileSpecRec rec = {};
    rec.kind = 1;
    rec.subKind = 3;
    int32_t open = appTableCount(), boxes = headlessBoxCount();
    appSetCurrentTable(cur);
    ASI_SetZoneLimit(ASI_ZoneInUse() + (64 << 20));
    SmdTable *t = smdOpenFile(&rec, -100, nullptr, nullptr);
    ASI_SetZoneLimit(0);
    wvStandinOpen(nullptr);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(headlessBoxCount(), boxes + 1);
    EXPECT_STREQ(headlessLastBoxText(), "Unable to allocate sufficient memory!");
    EXPECT_EQ(appTableCount(), open);
    EXPECT_EQ(appCurrentTable(), cur);
    if (t) smdDispose(t);
    smdDispose(cur);
}

// Every failure gives no table and no message.
TEST(DataSet, FailuresGiveNothingSilently) {
    struct {
        const char *what;
        int16_t vars;
        int32_t failColumn, failRow;
        bool escape;
    } cases[] = {
        {"no variables", 0, -1, -1, false},
        {"column info fails", 3, 1, -1, false},
        {"row fails", 3, -1, 2, false},
        {"cancelled", 3, -1, -1, true},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        WvStandinDataSet ds = dataSet();
        ds.varCount = c.vars;
        ds.failColumn = c.failColumn;
        ds.failRow = c.failRow;
        wvStandinOpen(&ds);
        if (c.escape) headlessQueueKey(27);
        int32_t before = alertLast()->count, open = appTableCount();
        FileSpecRec rec = {};
        EXPECT_EQ(smdOpenDataSet(&rec), nullptr);
        EXPECT_EQ(alertLast()->count, before);
        EXPECT_EQ(appTableCount(), open);
        headlessClearKeys();
        wvStandinOpen(nullptr);
    }
}

// Escape during a read keeps the columns read so far, with no message; during
// a write it ends the save with -1 and leaves the table as it was.
TEST(Progress, EscapeCancelsReadAndWrite) {
    SmdTable *a = threeColumns();
    for (int32_t version : {0, 1}) {
        SCOPED_TRACE(version);
        smdSetSaveVersion(a, version);
        auto bytes = tblSaved(a);
        EXPECT_STREQ(headlessStatusText(), "Data Saved");
        SmdMemFile f;
        SmdIo io;
        smdMemFileInit(&f, bytes.data(), (int32_t)bytes.size(), &io);
        FileSpecRec rec = {};
        rec.kind = 1;
        int32_t before = alertLast()->count;
        headlessQueueKey(27);
        SmdTable *t = smdataOpenIo(&rec, &io, nullptr, nullptr);
        headlessClearKeys();
        smdMemFileFree(&f);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(smdGetColCount(t), 1);
        EXPECT_EQ(t->rowCount, 4);
        EXPECT_NE(smdIsModified(t), 0);
        EXPECT_EQ(t->spec.fileName[0], 0);  // a partial table keeps no file
        EXPECT_EQ(alertLast()->count, before);
        smdDispose(t);

        smdSetModified(a, 1);
        smdMemFileInit(&f, nullptr, 0, &io);
        headlessQueueKey(27);
        EXPECT_EQ(smdataSaveIo(a, &io), -1);
        headlessClearKeys();
        smdMemFileFree(&f);
        EXPECT_EQ(smdIsModified(a), 1);
        EXPECT_EQ(alertLast()->count, before);
        EXPECT_EQ(tblGet(a, smdGetVar(a, 0), 3), 4);
    }
    smdDispose(a);
}

// A table read from a volume that answers no volume information keeps only
// the file name; on a known volume it keeps the whole record.
TEST(OpenFile, VolumeNameOnly) {
    int16_t vol = 0;
    int32_t dir = 0;
    ASSERT_EQ(HGetVol(nullptr, &vol, &dir), noErr);
    EXPECT_FALSE(smdVolumeNameOnly(0));
    EXPECT_FALSE(smdVolumeNameOnly(vol));
    EXPECT_TRUE(smdVolumeNameOnly(31000));
    SmdTable *a = threeColumns();
    smdSetSaveVersion(a, 1);
    auto bytes = tblSaved(a);
    for (int16_t v : {(int16_t)0, (int16_t)31000}) {
        SmdMemFile f;
        SmdIo io;
        smdMemFileInit(&f, bytes.data(), (int32_t)bytes.size(), &io);
        FileSpecRec rec = {};
        rec.kind = 1;
        rec.vRefNum = v;
        rec.dirID = 77;
        memcpy(rec.fileName, PStr("vol.QOB").s, 8);
        SmdTable *t = smdataOpenIo(&rec, &io, nullptr, nullptr);
        smdMemFileFree(&f);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(pstr(t->spec.fileName), "vol.QOB");
        EXPECT_EQ(t->spec.vRefNum, 0);
        EXPECT_EQ(t->spec.dirID, v == 0 ? 77 : 0);
        EXPECT_EQ(smdGetSaveVersion(t), v == 0 ? 1 : 0);
        smdDispose(t);
    }
    smdDispose(a);
}

}  // namespace opentest
