// Safe save: the old file stays byte for byte through every failure the
// file system can give at each step (injected), and a success leaves
// exactly the new bytes under the old name, with no temporary file left.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/alerts.h"
#include "foundation/pstring.h"
#include "foundation/safesave.h"
#include "kit/dialog.h"
#include "kit/file.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "table/smdata.h"

namespace fs = std::filesystem;

namespace {

class SafeSave : public ::testing::Test {
  protected:
    fs::path dir;
    SmdTable table{};
    static void SetUpTestSuite() { OpenResFile(PSTR("QOB.RSR")); }
    void SetUp() override {
        TDInstall();
        ResetAlertStage();
        static int n = 0;
        dir = fs::temp_directory_path() / ("safesave-" + std::to_string(++n));
        fs::remove_all(dir);
        fs::create_directories(dir);
        target("table.QOB");
        table.spec.kind = smdFlagNative;
    }
    void TearDown() override {
        for (const char *k : {"create", "write", "flush", "exchange"}) TDFailFileCall(k, 0, noErr);
        EXPECT_EQ(TDPendingAnswers(), 0);
        fs::remove_all(dir);
    }
    void target(const std::string &leaf) {
        FSSpec s;
        OSErr e = ASI_PathToFSSpec((dir / leaf).string().c_str(), &s);
        ASSERT_TRUE(e == noErr || e == fnfErr) << e;
        table.spec.vRefNum = s.vRefNum;
        table.spec.dirID = s.parID;
        std::memcpy(table.spec.fileName, s.name, size_t(s.name[0]) + 1);
    }
    void put(const std::string &leaf, const std::string &bytes) {
        std::ofstream(dir / leaf, std::ios::binary) << bytes;
    }
    std::string get(const std::string &leaf) {
        std::ifstream f(dir / leaf, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    size_t files() { return size_t(std::distance(fs::directory_iterator(dir), {})); }
    static OSErr write(int16_t ref, const std::string &bytes) {
        int32_t n = int32_t(bytes.size());
        return FSWrite(ref, &n, bytes.data());
    }
    static std::string alertText() {
        const AlertRecord *a = alertLast();
        return a && a->alertId == alertFileErrorId ? std::string((const char *)a->text[0] + 1, a->text[0][0]) : "";
    }
};

const std::string kOld = "the old file, longer than the new one";

// One save, every way it can fail: the old file keeps its bytes, nothing
// else is left in its folder, and the failure has been told.
TEST_F(SafeSave, EveryFailureKeepsTheOldFile) {
    struct Case {
        const char *call;  // injected fault, or none
        OSErr err;
        bool writerFails;  // the writer's own failure or a cancel
        const char *alert;
    } cases[] = {
        {"create", dskFulErr, false, "Could not create the file"},
        {"write", dskFulErr, false, "Could not write the file"},
        {"write", ioErr, false, "Could not write the file"},
        {"flush", ioErr, false, "Could not write the file"},
        {"exchange", ioErr, false, "Could not write the file"},
        {nullptr, noErr, true, ""},
    };
    for (const Case &c : cases) {
        put("table.QOB", kOld);
        if (c.call) TDFailFileCall(c.call, 1, c.err);
        if (c.alert[0]) TDAnswer("alert", 1);
        int16_t ref = fileSafeSaveBegin(&table);
        bool wrote = false;
        if (ref) {
            EXPECT_TRUE(table.spec.kind & smdFlagTempFile);
            OSErr e = write(ref, "new");
            if (e) {
                EXPECT_EQ(e, c.err);
                alertFileError(e, 5, table.spec.vRefNum, table.spec.fileName);  // as the writer does
            }
            wrote = !e && !c.writerFails;
            EXPECT_FALSE(fileSafeSaveEnd(&table, ref, wrote)) << (c.call ? c.call : "cancel");
        }
        EXPECT_FALSE(table.spec.kind & smdFlagTempFile);
        EXPECT_EQ(get("table.QOB"), kOld) << (c.call ? c.call : "cancel");
        EXPECT_EQ(files(), 1u) << (c.call ? c.call : "cancel");
        if (c.alert[0]) {
            EXPECT_EQ(alertText(), c.alert) << c.call;
        }
        TDFailFileCall(c.call ? c.call : "write", 0, noErr);
    }
}

TEST_F(SafeSave, SuccessReplacesOrCreatesTheFileWhole) {
    put("table.QOB", kOld);
    int16_t ref = fileSafeSaveBegin(&table);
    ASSERT_NE(ref, 0);
    EXPECT_EQ(get("table.QOB"), kOld);  // untouched while the new one is written
    ASSERT_EQ(write(ref, "new"), noErr);
    EXPECT_TRUE(fileSafeSaveEnd(&table, ref, true));
    EXPECT_EQ(get("table.QOB"), "new");  // no tail of the longer old file
    EXPECT_EQ(files(), 1u);
    FInfo info;
    ASSERT_EQ(HGetFInfo(table.spec.vRefNum, table.spec.dirID, table.spec.fileName, &info), noErr);
    EXPECT_EQ(info.fdType, kitFourCC("VXKD"));

    target("fresh.txt");  // no old file: the new one is renamed into place
    table.spec.kind = smdFlagText;
    ref = fileSafeSaveBegin(&table);
    ASSERT_NE(ref, 0);
    ASSERT_EQ(write(ref, "a\tb\r"), noErr);
    EXPECT_TRUE(fileSafeSaveEnd(&table, ref, true));
    EXPECT_EQ(get("fresh.txt"), "a\tb\r");
    EXPECT_EQ(files(), 2u);
}

// A writer that updates the file in place works on a copy of it.
TEST_F(SafeSave, InPlaceWritersUpdateACopy) {
    put("table.QOB", kOld);
    table.spec.kind = smdFlagText | smdFlagInPlace;
    int16_t ref = fileSafeSaveBegin(&table);
    ASSERT_NE(ref, 0);
    char head[3];
    int32_t n = 3;
    ASSERT_EQ(FSRead(ref, &n, head), noErr);
    EXPECT_EQ(std::string(head, 3), "the");
    ASSERT_EQ(SetFPos(ref, fsFromStart, 0), noErr);
    ASSERT_EQ(write(ref, "THE"), noErr);
    EXPECT_FALSE(fileSafeSaveEnd(&table, ref, false));
    EXPECT_EQ(get("table.QOB"), kOld);
    ref = fileSafeSaveBegin(&table);
    ASSERT_EQ(write(ref, "THE"), noErr);
    EXPECT_TRUE(fileSafeSaveEnd(&table, ref, true));
    EXPECT_EQ(get("table.QOB"), "THE" + kOld.substr(3));
}

// Temporary names never clash with what is in the folder, and a folder in
// the file's place is refused before anything is written.
TEST_F(SafeSave, TemporaryNamesAndOddTargets) {
    put("QOB Temp 1", "someone's file");
    Str255 name;
    FSSpec s;
    ASI_PathToFSSpec((dir / "x").string().c_str(), &s);
    int16_t wd = 0;
    ASSERT_EQ(OpenWD(s.vRefNum, s.parID, 0, &wd), noErr);
    ASSERT_EQ(fileCreateTemp(name, &wd, kitFourCC("ttxt"), kitFourCC("TEXT")), noErr);
    EXPECT_EQ(std::string((const char *)name + 1, name[0]), "QOB Temp 2");
    EXPECT_EQ(get("QOB Temp 1"), "someone's file");
    CloseWD(wd);

    fs::create_directories(dir / "folder.QOB");
    target("folder.QOB");
    TDAnswer("alert", 1);
    EXPECT_EQ(fileSafeSaveBegin(&table), 0);
    EXPECT_EQ(alertText(), "Could not create the file");
    char shown[512] = {0};
    ASSERT_TRUE(TDLastModalItemText(2, shown, sizeof shown));
    EXPECT_NE(std::string(shown).find("\"folder.QOB\""), std::string::npos) << shown;
    EXPECT_NE(std::string(shown).find("It is a folder or a device, not a file."), std::string::npos) << shown;

    table.spec.vRefNum = 0;  // never saved: the file dialog chooses (none here)
    EXPECT_EQ(fileSafeSaveBegin(&table), 0);
}

}  // namespace
