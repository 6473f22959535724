// The native file: round trips in both layouts, files of the other build,
// damaged and truncated files, stored records and failed saves.
#include "table/tests/tbltest.h"
#include "formula/services.h"
#include "table/smdata.h"
#include "table/smdfile.h"
#include "table/smdretype.h"
#include "foundation/byteorder.h"
#include "host/headless/headless.h"
#include "shell/appstate.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {
// The stored formula 2.5: header, one node-table entry, the double.
const uint8_t kBlob[] = {0,   9,   0, 0, 0,  0, 0, 0,  0,    0, 'E', 'x', 'p', 'r', 3, 0,   0x80,
                         0,   0,   0, 0, 32, 0, 0, 0,  0,    0, 0,   0,   0,   0,   1, '#', ' ',
                         ' ', ' ', 0, 0, 0,  0, 0, 42, 0x40, 4, 0,   0,   0,   0,   0, 0};

// One column of every type and storage width, with missing values, notes,
// row states, roles, a value table of each kind, a check and a formula.
SmdTable *referenceTable() {
    SmdTable *t = smdNew(0, 6);
    smdSetRowCount(t, 6);
    SmdVar *d = tblAddColumn(t, "dbl", smdNumeric, 0, (10 << 8) | 3);
    SmdVar *i1 = tblAddColumn(t, "i1", -1), *i2 = tblAddColumn(t, "i2", -2), *i4 = tblAddColumn(t, "i4", -4);
    SmdVar *c = tblAddColumn(t, "chr", smdCharacter, 0, 9 << 8);
    SmdVar *rs = tblAddColumn(t, "rs", smdRowState);
    SmdVar *cn = tblAddColumn(t, "codedNum", smdNumeric), *cc = tblAddColumn(t, "codedChr", smdCharacter, 0, 5 << 8);
    SmdVar *chk = tblAddColumn(t, "checked", smdNumeric), *w = tblAddColumn(t, "wt", smdNumeric);
    SmdVar *f = tblAddColumn(t, "formula", smdNumeric);
    const double dv[6] = {1.5, miss(), -2.25e300, 0, 4e-310, 7};
    const char *cv[6] = {"alpha", "", "beta gamma", "x", "", "z"};
    for (int32_t r = 0; r < 6; r++) {
        smdVarSetValue(t, d, r, &dv[r]);
        double iv = r == 1 ? miss() : (r - 2) * 60.0;
        smdVarSetValue(t, i1, r, &iv);
        double i2v = r == 1 ? miss() : (r - 2) * 16000.0, i4v = r == 1 ? miss() : (r - 2) * 1.0e9;
        smdVarSetValue(t, i2, r, &i2v);
        smdVarSetValue(t, i4, r, &i4v);
        tblSetText(t, c, r, cv[r]);
        uint16_t word = (uint16_t)(r * 0x0111);
        smdVarSetValue(t, rs, r, &word);
        double cnv = r % 3 == 0 ? miss() : r * 2.0;
        smdVarSetValue(t, cn, r, &cnv);
        tblSetText(t, cc, r, r % 2 ? "yes" : "no");
        double ck = r, wv = r + 1;
        smdVarSetValue(t, chk, r, &ck);
        smdVarSetValue(t, w, r, &wv);
        smdVarSetValue(t, f, r, &ck);
    }
    smdVarChangeStorage(t, cn, 1);
    smdVarChangeStorage(t, cc, 1);
    smdValueCheckRec k = {0, 10, 0, 10, 4};
    smdVarSetValueCheck(t, chk, &k, 1);
    Handle blob;
    PtrToHand(kBlob, &blob, sizeof kBlob);
    exprLoadStored(t, f, blob);
    EXPECT_NE(smdVarFormula(f), nullptr);
    smdSetNotes(t, PStr("table notes"));
    smdVarSetNotes(t, d, PStr("column notes"));
    smdVarSetLaunchFlag(t, c, true);
    smdVarSetRole(t, w, smdRoleWeight);
    smdVarSetRole(t, i2, smdRoleFreq);
    smdVarSetRole(t, c, smdRoleLabel);
    rowStateSetOne(t, 1, rsSelected | rsExcluded);
    rowStateSetOne(t, 4, (uint16_t)(rsHidden | 0x2350));
    smdSetLocked(t, 1);
    smdSetName(t, PStr("reference"));
    return t;
}

std::vector<uint8_t> save(SmdTable *t, int32_t version) {
    smdSetSaveVersion(t, version);
    return tblSaved(t);
}

// The alert the last load or save showed ("" none): its ID and text.
std::string gAlert;

SmdTable *load(const std::vector<uint8_t> &bytes, FileSpecRec *rec = nullptr, int32_t *propPos = nullptr,
               const int32_t *subset = nullptr) {
    FileSpecRec local = {};
    if (!rec) rec = &local;
    rec->kind = 1;
    SmdMemFile f;
    SmdIo io;
    smdMemFileInit(&f, bytes.data(), (int32_t)bytes.size(), &io);
    SmdTable *t = nullptr;
    TDAnswer("alert", 1);  // a damaged formula's own alert may come first
    tblAnswerAlert(
        1, [&] { t = smdataOpenIo(rec, &io, subset, propPos); }, &gAlert);
    smdMemFileFree(&f);
    return t;
}

bool has(const std::string &text, const char *part) { return text.find(part) != std::string::npos; }

// Equal as the reader should rebuild them; old: integers come back as doubles.
void expectSame(SmdTable *a, SmdTable *b, bool old) {
    ASSERT_EQ(smdGetColCount(a), smdGetColCount(b));
    ASSERT_EQ(a->rowCount, b->rowCount);
    EXPECT_EQ(a->lock, b->lock);
    EXPECT_EQ(pstr(smdGetNotes(a)), pstr(smdGetNotes(b)));
    for (int32_t r = 0; r < a->rowCount; r++) EXPECT_EQ(a->rowStates[r], b->rowStates[r]) << r;
    EXPECT_EQ(smdVarIndex(a, a->weightVar), smdVarIndex(b, b->weightVar));
    EXPECT_EQ(smdVarIndex(a, a->freqVar), smdVarIndex(b, b->freqVar));
    EXPECT_EQ(smdVarIndex(a, a->labelVar), smdVarIndex(b, b->labelVar));
    EXPECT_TRUE(tblCountsExact(b));
    for (int32_t i = 0; i < smdGetColCount(a); i++) {
        SmdVar *x = smdGetVar(a, i), *y = smdGetVar(b, i);
        SCOPED_TRACE(pstr(x->name));
        EXPECT_EQ(pstr(x->name), pstr(y->name));
        EXPECT_EQ(smdVarFormat(x), smdVarFormat(y));
        EXPECT_EQ(x->modelType, y->modelType);
        EXPECT_EQ(x->sourceKind, y->sourceKind);
        EXPECT_EQ(x->flags, y->flags);
        EXPECT_EQ(pstr(smdVarGetNotes(x) ? smdVarGetNotes(x) : PStr("").s),
                  pstr(smdVarGetNotes(y) ? smdVarGetNotes(y) : PStr("").s));
        if (old && x->dataType == smdInteger && !smdVarIsCoded(x)) {
            EXPECT_EQ(y->dataType, smdNumeric);
        } else {
            EXPECT_EQ(x->dataType, y->dataType);
            EXPECT_EQ(x->cellWidth, y->cellWidth);
        }
        EXPECT_EQ(smdVarCodeCount(x), smdVarCodeCount(y));
        if (smdVarIsCoded(x)) {
            EXPECT_EQ(
                0, memcmp(*smdVarValueTable(x), *smdVarValueTable(y), (size_t)smdVarCodeCount(x) * x->src.codes.width));
        }
        if (smdVarHasValueCheck(x)) {
            EXPECT_EQ(0, memcmp(&x->src.check, &y->src.check, 32));
        }
        if (smdVarHasFormula(x)) {
            Handle hx = exprSaveForColumn(x), hy = exprSaveForColumn(y);
            ASSERT_TRUE(hx && hy);
            EXPECT_EQ(GetHandleSize(hx), GetHandleSize(hy));
            EXPECT_EQ(0, memcmp(*hx, *hy, (size_t)GetHandleSize(hx)));
            DisposeHandle(hx);
            DisposeHandle(hy);
        }
        for (int32_t r = 0; r < a->rowCount; r++) {
            uint8_t u[256] = {}, v[256] = {};
            smdVarValue(a, x, r, u);
            smdVarValue(b, y, r, v);
            int32_t n = smdVarType(x) == smdCharacter ? u[0] + 1 : smdVarType(x) == smdRowState ? 2 : 8;
            EXPECT_EQ(0, memcmp(u, v, (size_t)n)) << "row " << r;
        }
    }
}

std::vector<uint8_t> readFile(const std::string &path) {
    std::vector<uint8_t> out;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return out;
    uint8_t buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    fclose(f);
    return out;
}
}  // namespace

TEST(NativeFile, RoundTripCurrentLayout) {
    SmdTable *a = referenceTable();
    auto bytes = save(a, 0);
    EXPECT_NE(smdIsModified(a), 0);  // writing alone is no save (smdSaveSafely)
    EXPECT_EQ(blkGetSwapped32(bytes.data() + 4), smdCurrentFileVersion());
    FileSpecRec rec = {};
    SmdTable *b = load(bytes, &rec);
    ASSERT_NE(b, nullptr);
    expectSame(a, b, false);
    EXPECT_EQ(smdIsModified(b), 0);
    EXPECT_TRUE(smdIsNativeFile(b));
    // Saving what was read writes the same bytes.
    EXPECT_EQ(save(b, smdGetSaveVersion(b)), bytes);
    smdDispose(a);
    smdDispose(b);
}

TEST(NativeFile, RoundTripOldLayout) {
    SmdTable *a = referenceTable();
    auto bytes = save(a, 1);
    EXPECT_EQ(blkGetSwapped32(bytes.data() + 4), 1);
    SmdTable *b = load(bytes);
    ASSERT_NE(b, nullptr);
    expectSame(a, b, true);
    EXPECT_EQ(smdGetSaveVersion(b), 1);
    smdDispose(a);
    smdDispose(b);
}

// A version-0 file is read as the old layout and saved so again.
TEST(NativeFile, VersionZeroSurvivesSaveAndReopen) {
    SmdTable *a = referenceTable();
    auto bytes = save(a, 1);
    blkPutSwapped32(bytes.data() + 4, 0);
    SmdTable *b = load(bytes);
    ASSERT_NE(b, nullptr);
    auto again = save(b, smdGetSaveVersion(b));
    SmdTable *c = load(again);
    ASSERT_NE(c, nullptr);
    expectSame(a, c, true);
    smdDispose(a);
    smdDispose(b);
    smdDispose(c);
}

TEST(NativeFile, ExtendedConversions) {
    struct {
        double x;
        uint8_t file[10];
    } cases[] = {
        {1.0, {0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}},
        {-2.5, {0xC0, 0x00, 0xA0, 0, 0, 0, 0, 0, 0, 0}},
        {0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (auto &c : cases) {
        uint8_t e[10], f[10];
        smdDoubleToExtended(c.x, e);
        blkCopyReversed(10, e, f);
        EXPECT_EQ(0, memcmp(f, c.file, 10)) << c.x;
        double back;
        smdExtendedToDouble(e, &back);
        EXPECT_EQ(back, c.x);
    }
    uint8_t e[10], f[10];
    smdDoubleToExtended(miss(), e);
    blkCopyReversed(10, e, f);
    const uint8_t want[10] = {0xFF, 0xFF, 0xD1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, memcmp(f, want, 10));
}

TEST(NativeFile, IntegerColumnsCountedInOffsetTable) {
    SmdTable *a = referenceTable();
    auto bytes = save(a, 0);
    // Header 16, then the property list: N, length, records.
    int32_t listLen = blkGetSwapped32(bytes.data() + 18);
    int32_t at = 22 + listLen;
    EXPECT_EQ((uint16_t)blkGetSwapped16(bytes.data() + at), 4 * (smdGetColCount(a) + 1));
    EXPECT_EQ(blkGetSwapped32(bytes.data() + at + 2 + 4 * smdGetColCount(a)), 3);
    int32_t subset[] = {2, 4, 0};
    SmdTable *b = load(bytes, nullptr, nullptr, subset);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pstr(smdGetVar(b, 0)->name), "chr");
    EXPECT_EQ(smdGetLabelVar(b), smdGetVar(b, 0));
    EXPECT_EQ(tblGet(b, smdGetVar(b, 1), 0), 1.5);
    smdDispose(b);
    // An extra entry below 1 is refused when a subset is read.
    blkPutSwapped32(bytes.data() + at + 2 + 4 * smdGetColCount(a), 0);
    EXPECT_EQ(load(bytes, nullptr, nullptr, subset), nullptr);
    EXPECT_TRUE(has(gAlert, "column table is wrong")) << gAlert;
    smdDispose(a);
}

TEST(NativeFile, NoRowsAndNotNative) {
    SmdTable *a = smdNewDefault();
    smdSetRowCount(a, 0);
    auto bytes = save(a, 0);
    SmdTable *b = load(bytes);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->rowCount, 0);
    EXPECT_EQ(smdGetRowCapacity(b), 200);
    smdDispose(b);
    bytes[3] = 0xF7;  // signature with low bit clear
    FileSpecRec rec = {};
    EXPECT_EQ(load(bytes, &rec), nullptr);
    EXPECT_EQ(rec.kind, 2);
    bytes[3] = 0xFF;
    bytes[0] = 0x12;  // upper bytes do not matter
    EXPECT_NE((b = load(bytes)), nullptr);
    smdDispose(b);
    EXPECT_EQ(gAlert, "");
    std::vector<uint8_t> empty;
    EXPECT_EQ(load(empty), nullptr);
    EXPECT_TRUE(has(gAlert, "alert 30923") && has(gAlert, "The file is empty.")) << gAlert;
    EXPECT_STREQ(headlessStatusText(), "Opening data table");
    smdDispose(a);
}

// Every truncation point and every single damaged byte of a file: no crash,
// no overrun, and no table left open unless the read returned one.
TEST(NativeFile, DamagedAndTruncatedFiles) {
    SmdTable *a = referenceTable();
    auto bytes = save(a, 0);
    auto old = save(a, 1);
    int32_t open = appTableCount();
    for (auto *src : {&bytes, &old}) {
        for (size_t n = 0; n < src->size(); n++) {
            std::vector<uint8_t> cut(src->begin(), src->begin() + (long)n);
            FileSpecRec rec = {};
            SmdTable *t = load(cut, &rec);
            // Never silent: a partial table comes with the file-error alert,
            // a refusal with an alert or as not a native table.
            if (t) {
                EXPECT_TRUE(has(gAlert, "alert 1023") && has(gAlert, "Could not read")) << n << gAlert;
            } else {
                EXPECT_TRUE(rec.kind == 2 || !gAlert.empty()) << n;
            }
            if (t) {
                EXPECT_NE(smdIsModified(t), 0) << n;
                EXPECT_TRUE(tblCountsExact(t));
                smdDispose(t);
            }
            ASSERT_EQ(appTableCount(), open) << n;
        }
        for (size_t i = 0; i < src->size(); i++)
            for (uint8_t v : {(uint8_t)0xFF, (uint8_t)0x00, (uint8_t)0x7F}) {
                std::vector<uint8_t> bad(*src);
                bad[i] = v;
                FileSpecRec rec = {};
                SmdTable *t = load(bad, &rec);
                if (!t) {
                    EXPECT_TRUE(rec.kind == 2 || !gAlert.empty()) << i;
                }
                if (t) {
                    for (int32_t c = 0; c < smdGetColCount(t); c++)
                        for (int32_t r = 0; r < t->rowCount; r++) smdIsMissing(t, smdGetVar(t, c), r);
                    smdDispose(t);
                }
                ASSERT_EQ(appTableCount(), open) << i;
            }
    }
    smdDispose(a);
}

TEST(NativeFile, OversizeRecordsAreCut) {
    // Header, a property list with 300 bytes of notes, row states for 5 rows
    // when the table has 1, and a weight index past the columns.
    std::vector<uint8_t> f;
    auto p16 = [&](int32_t v) {
        f.push_back((uint8_t)(v >> 8));
        f.push_back((uint8_t)v);
    };
    auto p32 = [&](int32_t v) {
        p16(v >> 16);
        p16(v & 0xFFFF);
    };
    p32(0xFFFF);
    p32(3);
    p32(1);
    p16(1);
    p16(0);
    p16(3);
    p32(6 + 300 + 6 + 10 + 6 + 2);
    p16(1);
    p32(300);
    for (int32_t i = 0; i < 300; i++) f.push_back('n');
    p16(2);
    p32(10);
    p16(1);
    p16(1);
    p16(1);
    p16(1);
    p16(1);
    p16(13);
    p32(2);
    p16(7);
    p16(0);  // no offset table
    for (int32_t i = 0; i < 32; i++) f.push_back(i == 0 ? 1 : i == 1 ? 'a' : ' ');
    f.push_back(1);
    f.push_back(0);
    f.push_back(8);
    f.push_back(99);
    p16(8);
    p16(0);
    p16(0);
    for (uint8_t b : {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}) f.push_back(b);
    SmdTable *t = load(f);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(smdGetNotes(t)[0], 255);
    EXPECT_EQ(t->rowStates[0], 1);
    EXPECT_EQ(smdGetSelCount(t), 1);
    EXPECT_EQ(smdGetWeightVar(t), nullptr);
    EXPECT_EQ(tblGet(t, smdGetVar(t, 0), 0), 1.0);
    smdDispose(t);
}

namespace {
int32_t windowOwner(intptr_t, intptr_t, int32_t code, void *data) {
    if (code != 5) return 1;
    SmdFileProp *p = *(SmdFileProp **)data;
    uint8_t rec[4 * 3 + 16] = {};
    blkPutSwapped16(rec + 2, 2);  // two shown columns
    blkPutSwapped16(rec + 14, 1);
    blkPutSwapped16(rec + 16, 0);
    p->tag = (int16_t)0xFFFF;
    p->length = sizeof rec;
    p->payload = MEMNewAlert(sizeof rec, TAG("svdWindowRecord"));
    memcpy(p->payload, rec, sizeof rec);
    return 1;
}
}  // namespace

TEST(NativeFile, StoredWindowRecords) {
    SmdTable *a = tblNumeric({1, 2});
    tblAddColumn(a, "b", smdNumeric);
    tblAddColumn(a, "c", smdNumeric);
    SmdListenerSpec spec = {};
    spec.entry[0] = {0, 0, windowOwner, 1};
    SmdListenerBundle *bundle = smdAddListeners(a, &spec, 1);
    auto bytes = save(a, 0);
    smdUnlinkListeners(a, bundle);
    int32_t pos = 0;
    FileSpecRec rec = {};
    SmdTable *b = load(bytes, &rec, &pos);
    ASSERT_NE(b, nullptr);
    ASSERT_GT(pos, 0);
    SmdMemFile f;
    SmdIo io;
    smdMemFileInit(&f, bytes.data(), (int32_t)bytes.size(), &io);
    int32_t n = smdatReadPropCountIo(&rec, &io, pos);
    EXPECT_EQ(n, 2);  // tag 0 and the window
    SmdFileProp prop = {(int16_t)0xFFFF, 0, nullptr};
    EXPECT_EQ(smdatRetrieveFromFileIo(&rec, &io, n, &prop), 1);
    EXPECT_EQ(prop.length, 28u);
    EXPECT_TRUE(smdWindowRecordValid((uint8_t *)prop.payload, prop.length, 3));
    EXPECT_FALSE(smdWindowRecordValid((uint8_t *)prop.payload, 16, 3));
    EXPECT_FALSE(smdWindowRecordValid((uint8_t *)prop.payload, prop.length, 1));
    MEMFree(&prop.payload);
    smdMemFileFree(&f);
    smdDispose(a);
    smdDispose(b);
}

TEST(NativeFile, FailedSaveLeavesTableAsItWas) {
    SmdTable *a = referenceTable();
    smdSetModified(a, 1);
    std::vector<std::vector<uint8_t>> cells;
    for (int32_t i = 0; i < smdGetColCount(a); i++) {
        SmdVar *v = smdGetVar(a, i);
        cells.emplace_back((uint8_t *)*v->data, (uint8_t *)*v->data + GetHandleSize(v->data));
    }
    std::vector<uint16_t> states(a->rowStates, a->rowStates + a->rowCount);
    for (int32_t failAt : {10, 200, 600}) {
        SmdMemFile f;
        SmdIo io;
        smdMemFileInit(&f, nullptr, 0, &io);
        f.failAt = failAt;
        std::string alert;
        tblAnswerAlert(
            1, [&] { EXPECT_EQ(smdataSaveIo(a, &io), -1); }, &alert);
        EXPECT_TRUE(has(alert, "alert 1023") && has(alert, "Could not write")) << alert;
        smdMemFileFree(&f);
    }
    EXPECT_EQ(smdIsModified(a), 1);
    for (int32_t i = 0; i < smdGetColCount(a); i++) {
        SmdVar *v = smdGetVar(a, i);
        EXPECT_EQ(0, memcmp(cells[i].data(), *v->data, cells[i].size())) << i;
    }
    EXPECT_EQ(states, std::vector<uint16_t>(a->rowStates, a->rowStates + a->rowCount));
    EXPECT_TRUE(smdVarFormula(smdGetVar(a, 10)) != nullptr);
    smdDispose(a);
}

// Files written by each build read the same in both builds. Set
// QOB_WRITE_TEST_DATA to rewrite this build's file.
TEST(NativeFile, FilesOfBothBuilds) {
#ifdef _WIN32
    const char *mine = "win.QOB";
#else
    const char *mine = "native.QOB";
#endif
    SmdTable *a = referenceTable();
    std::string dir = QOB_TEST_DATA;
    if (getenv("QOB_WRITE_TEST_DATA")) {
        auto bytes = save(a, 0);
        FILE *f = fopen((dir + "/" + mine).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        // The old layout seeds the reader's fuzz target.
        auto old = save(a, 1);
        if ((f = fopen((dir + "/../../fuzz/seeds/old-layout.QOB").c_str(), "wb"))) {
            fwrite(old.data(), 1, old.size(), f);
            fclose(f);
        }
    }
    for (const char *name : {"native.QOB", "win.QOB"}) {
        SCOPED_TRACE(name);
        auto bytes = readFile(dir + "/" + name);
        ASSERT_FALSE(bytes.empty());
        SmdTable *b = load(bytes);
        ASSERT_NE(b, nullptr);
        expectSame(a, b, false);
        EXPECT_EQ(save(b, smdGetSaveVersion(b)), bytes);
        smdDispose(b);
    }
    smdDispose(a);
}

#include "kit/file.h"

// Through the File Manager: save into a new file, open it and read it back.
TEST(NativeFile, ThroughTheFileManager) {
    SmdTable *a = referenceTable();
    smdSetSaveVersion(a, 0);
    PStr name("tbl_fm_test.QOB");
    FSDelete(name, 0);
    ASSERT_EQ(Create(name, 0, kitFourCC("VXK "), kitFourCC("VXKD")), noErr);
    int16_t ref = 0;
    ASSERT_EQ(HOpenDF(0, 0, name, 3, &ref), noErr);
    EXPECT_EQ(smdataSave(a, ref), 0);
    FSClose(ref);
    ASSERT_EQ(HOpenDF(0, 0, name, 1, &ref), noErr);
    FileSpecRec rec = {};
    rec.kind = 1;
    memcpy(rec.fileName, name.s, (size_t)name.s[0] + 1);
    SmdTable *b = smdataOpen(&rec, ref, nullptr, nullptr);
    FSClose(ref);
    ASSERT_NE(b, nullptr);
    expectSame(a, b, false);
    EXPECT_EQ(pstr(b->spec.fileName), "tbl_fm_test.QOB");
    // A shorter table written over it leaves none of the longer one behind.
    SmdTable *small = tblNumeric({1, 2});
    ASSERT_EQ(HOpenDF(0, 0, name, 3, &ref), noErr);
    EXPECT_EQ(smdataSave(small, ref), 0);
    int32_t end = 0, eof = 0;
    GetFPos(ref, &end);
    GetEOF(ref, &eof);
    EXPECT_EQ(eof, end);
    FSClose(ref);
    smdDispose(small);
    smdDispose(a);
    smdDispose(b);
    FSDelete(name, 0);
}

#include <filesystem>
#include <fstream>

#include "foundation/safesave.h"

// Saving into the table's file goes through the safe save: whatever fails,
// the old file keeps its bytes, the table stays modified and keeps its file
// record; a success leaves exactly the new table in the file (no tail of a
// longer old one) and only then clears the mark.
TEST(NativeFile, SafeSaveKeepsTheOldFileUntilTheNewIsInPlace) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / "tbl-safesave";
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path file = dir / "saved.QOB";
    const std::string oldBytes(100000, 'x');
    std::ofstream(file, std::ios::binary) << oldBytes;
    SmdTable *a = referenceTable();
    FSSpec s;
    ASSERT_EQ(ASI_PathToFSSpec(file.string().c_str(), &s), noErr);
    a->spec.vRefNum = s.vRefNum;
    a->spec.dirID = s.parID;
    memcpy(a->spec.fileName, s.name, (size_t)s.name[0] + 1);
    a->spec.kind = smdFlagNative;
    smdSetSaveVersion(a, smdCurrentFileVersion());
    const FileSpecRec spec = a->spec;
    auto contents = [&] {
        std::ifstream f(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    struct Fault {
        const char *call;
        OSErr err;
    } faults[] = {{"create", dskFulErr}, {"write", dskFulErr}, {"write", ioErr}, {"flush", ioErr}, {"exchange", ioErr}};
    for (const Fault &f : faults) {
        smdSetModified(a, 1);
        TDFailFileCall(f.call, 1, f.err);
        std::string alert;
        tblAnswerAlert(
            1, [&] { EXPECT_EQ(smdSaveSafely(a), -1); }, &alert);
        TDFailFileCall(f.call, 0, noErr);
        EXPECT_TRUE(has(alert, "alert 1023")) << f.call << alert;
        EXPECT_EQ(contents(), oldBytes) << f.call;
        EXPECT_EQ(smdIsModified(a), 1) << f.call;
        EXPECT_EQ(0, memcmp(&a->spec, &spec, sizeof spec)) << f.call;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1) << f.call;
    }
    std::vector<uint8_t> expected = save(a, smdCurrentFileVersion());
    EXPECT_EQ(smdIsModified(a), 1);
    EXPECT_EQ(smdSaveSafely(a), 0);
    EXPECT_EQ(smdIsModified(a), 0);
    std::string now = contents();
    EXPECT_EQ(std::vector<uint8_t>(now.begin(), now.end()), expected);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1);
    smdDispose(a);
    fs::remove_all(dir);
}

// A damaged value table is the file's fault: the reader's message, the
// open refused, never the report-a-bug alert that can end the program.
TEST(NativeFile, DamagedValueTableIsRefusedWithoutTheBugAlert) {
    SmdTable *a = referenceTable();
    for (int32_t version : {1, smdCurrentFileVersion()}) {
        auto bytes = save(a, version);
        const char name[] = "\x08"
                            "codedNum";
        auto at = std::search(bytes.begin(), bytes.end(), name, name + 9);
        ASSERT_NE(at, bytes.end());
        // Column head (40), P (2), sum (4), tag (2), length (4), then the count.
        size_t count = (size_t)(at - bytes.begin()) + 52;
        ASSERT_EQ(bytes[count - 6 + 1], 4) << "the value-table record";
        for (uint8_t k : {(uint8_t)0x7F, (uint8_t)(bytes[count + 1] + 1), (uint8_t)0xFF}) {
            auto bad = bytes;
            bad[count + 1] = k;
            EXPECT_EQ(load(bad), nullptr) << version << " " << int(k);
            EXPECT_FALSE(gAlert.empty());
            EXPECT_FALSE(has(gAlert, "12897")) << gAlert;
        }
    }
    smdDispose(a);
}

// An old-layout header that counts one column too few: the reader calls
// the file damaged, so nothing opens (a table without the column it
// left out could be saved over the file), and the table that was current
// stays current.
TEST(NativeFile, HeaderCountingTooFewColumnsOpensNothing) {
    SmdTable *a = referenceTable();
    for (int32_t version : {1}) {
        auto bytes = save(a, version);
        int16_t cols = smdGetColCount(a);
        bytes[12] = (uint8_t)((cols - 1) >> 8);
        bytes[13] = (uint8_t)(cols - 1);
        FileSpecRec rec = {};
        int32_t open = appTableCount();
        appSetCurrentTable(a);
        EXPECT_EQ(load(bytes, &rec), nullptr) << version;
        EXPECT_TRUE(has(gAlert, "The file is damaged")) << gAlert;
        EXPECT_EQ(appTableCount(), open);
        EXPECT_EQ(appCurrentTable(), a);
    }
    smdDispose(a);
}

namespace {
// A file laid out byte by byte from the format, not made by the writer:
// version 3, two rows, a double column, a 2-byte integer column (cells in
// memory order, least significant byte first) and a row-state column with
// notes; table notes "hi" and row 0 selected.
struct Bytes {
    std::vector<uint8_t> b;
    uint8_t fill = 0;  // the rest of a name's slot
    Bytes &u8(uint8_t v) { return b.push_back(v), *this; }
    Bytes &u16(uint16_t v) { return u8(uint8_t(v >> 8)).u8(uint8_t(v)); }
    Bytes &u32(uint32_t v) { return u16(uint16_t(v >> 16)).u16(uint16_t(v)); }
    Bytes &u64(uint64_t v) { return u32(uint32_t(v >> 32)).u32(uint32_t(v)); }
    Bytes &text(const char *s) {
        while (*s) u8((uint8_t)*s++);
        return *this;
    }
    Bytes &name(const char *s) {  // a 32-byte Pascal string slot
        size_t n = strlen(s);
        u8((uint8_t)n).text(s);
        for (size_t i = n + 1; i < 32; i++) u8(fill);
        return *this;
    }
};

std::vector<uint8_t> handLaidFile(uint8_t nameFill = 0) {
    Bytes f;
    f.fill = nameFill;
    f.u32(0x0000FFFF).u32(3).u32(2).u16(3).u16(0);  // header
    f.u16(3).u32(6 + 8 + 10);                       // three table records
    f.u16(0).u32(0);                                // tag 0
    f.u16(1).u32(2).text("hi");                     // notes
    f.u16(2).u32(4).u16(0x0001).u16(0x0000);        // row states
    f.u16(16).u32(64).u32(122).u32(168).u32(1);     // offsets, one integer column
    EXPECT_EQ(f.b.size(), 64u);
    f.name("x").u8(1).u8(0).u8(10).u8(2).u16(8).u16(0).u16(0);  // doubles
    f.u64(0x3FF8000000000000ull).u64(0xFFFFD10000000000ull);    // 1.5, missing
    EXPECT_EQ(f.b.size(), 122u);
    f.name("i").u8(0xFF).u8(0).u8(6).u8(0).u16(2).u16(0).u16(0);  // 2-byte integers
    f.u8(0xD4).u8(0xFE).u8(0x07).u8(0x00);                        // -300, 7
    EXPECT_EQ(f.b.size(), 168u);
    f.name("rs").u8(3).u8(3).u8(0).u8(0).u16(2).u16(0).u16(1).u32(3);  // one record of 3 bytes
    f.u16(1).u32(3).text("not");                                       // column notes
    f.u16(0x0011).u16(0x0100);                                         // big-endian words
    return f.b;
}
}  // namespace

TEST(NativeFile, ReadsAFileLaidOutByHand) {
    SmdTable *t = load(handLaidFile());
    ASSERT_NE(t, nullptr) << gAlert;
    EXPECT_EQ(gAlert, "");
    EXPECT_EQ(t->rowCount, 2);
    ASSERT_EQ(smdGetColCount(t), 3);
    SmdVar *x = smdGetVar(t, 0), *i = smdGetVar(t, 1), *rs = smdGetVar(t, 2);
    EXPECT_EQ(pstr(x->name), "x");
    EXPECT_EQ(tblGet(t, x, 0), 1.5);
    EXPECT_TRUE(numIsMissing(tblGet(t, x, 1)));
    EXPECT_EQ(pstr(i->name), "i");
    EXPECT_EQ(i->cellWidth, 2);
    EXPECT_EQ(tblGet(t, i, 0), -300);
    EXPECT_EQ(tblGet(t, i, 1), 7);
    EXPECT_EQ(pstr(rs->name), "rs");
    EXPECT_EQ(smdVarType(rs), smdRowState);
    uint16_t w[2] = {};
    smdVarValue(t, rs, 0, &w[0]);
    smdVarValue(t, rs, 1, &w[1]);
    EXPECT_EQ(w[0], 0x0011);
    EXPECT_EQ(w[1], 0x0100);
    EXPECT_EQ(pstr(smdVarGetNotes(rs)), "not");
    EXPECT_EQ(pstr(smdGetNotes(t)), "hi");
    EXPECT_EQ(t->rowStates[0], 0x0001);
    EXPECT_EQ(t->rowStates[1], 0x0000);
    // The writer lays the same table out byte for byte; its column records
    // keep their names blank-filled.
    std::vector<uint8_t> again = save(t, 3), want = handLaidFile(' ');
    ASSERT_EQ(again.size(), want.size());
    for (size_t k = 0; k < want.size(); k++) EXPECT_EQ(again[k], want[k]) << "byte " << k;
    smdDispose(t);
}

// A file past 2 GB (sparse here: a table, then nothing) cannot be read with
// 32-bit positions: opening it shows the file-size alert, and no table.
TEST(NativeFile, AFileLargerThan2GBIsRefusedWithTheSizeAlert) {
    namespace fs = std::filesystem;
    SmdTable *a = tblNumeric({1, 2});
    std::vector<uint8_t> bytes = save(a, 0);
    smdDispose(a);
    PStr name("tbl_large_test.QOB");
    FSDelete(name, 0);
    ASSERT_EQ(Create(name, 0, kitFourCC("VXK "), kitFourCC("VXKD")), noErr);
    int16_t ref = 0;
    ASSERT_EQ(HOpenDF(0, 0, name, 3, &ref), noErr);
    int32_t n = (int32_t)bytes.size();
    ASSERT_EQ(FSWrite(ref, &n, bytes.data()), noErr);
    FSClose(ref);
    FSSpec spec;
    ASSERT_EQ(FSMakeFSSpec(0, 0, name, &spec), noErr);
    char path[1024];
    ASSERT_EQ(ASI_FSSpecToPath(&spec, path, sizeof path), noErr);
    std::error_code ec;
    fs::resize_file(path, 3ull << 30, ec);
    ASSERT_FALSE(ec) << ec.message();
    for (int16_t kind : {1, 0x81}) {
        SCOPED_TRACE(kind);
        ASSERT_EQ(HOpenDF(0, 0, name, 1, &ref), noErr);
        FileSpecRec rec = {};
        rec.kind = kind & 0x7F;
        memcpy(rec.fileName, name.s, (size_t)name.s[0] + 1);
        SmdTable *t = nullptr;
        TDAnswer("alert", 1);
        tblAnswerAlert(
            1, [&] { t = kind == 1 ? smdataOpen(&rec, ref, nullptr, nullptr) : smdOpenFile(&rec, ref, nullptr, nullptr); },
            &gAlert);
        FSClose(ref);
        EXPECT_EQ(t, nullptr);
        if (t) smdDispose(t);
        EXPECT_TRUE(has(gAlert, "larger than 2 GB")) << gAlert;
    }
    FSDelete(name, 0);
}

// A data type the format has no such code for (0, or 0x81 with its top bit
// set) is refused as damaged: read as text, the column's doubles would show
// as their raw bytes.
TEST(NativeFile, AnUnknownDataTypeIsRefusedAsDamaged) {
    for (uint8_t type : {(uint8_t)0x00, (uint8_t)0x81, (uint8_t)0x04}) {
        SCOPED_TRACE(type);
        std::vector<uint8_t> f = handLaidFile();
        ASSERT_EQ(f[64 + 32], 1);  // column x: doubles
        f[64 + 32] = type;
        FileSpecRec rec = {};
        SmdTable *t = load(f, &rec);
        EXPECT_EQ(t, nullptr);
        if (t) smdDispose(t);
        EXPECT_TRUE(has(gAlert, "The file is damaged")) << gAlert;
    }
}

