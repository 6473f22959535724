// Saving a table when the disk is full: every kind of save, native or
// exported, tells the user with the file-error alert and leaves the old
// file as it was. The save runs as the table's Save As handler runs it:
// the safe save around the writer its kind chooses.
#include "io/tests/iotest.h"

#include <filesystem>
#include <fstream>

#include "foundation/alerts.h"
#include "foundation/safesave.h"
#include "table/smdlisten.h"
#include "table/smdata.h"
#include "table/smdedit.h"

namespace {

SmdTable *smallTable(void) {
    SmdTable *t = smdNew(2, 3);
    smdAddVar(t, smdVarNew(t, PStr("x"), 0, smdNumeric, 0, 0), -1);
    smdAddVar(t, smdVarNew(t, PStr("name"), 8, smdCharacter, 2, 0), -1);
    smdSetRowCount(t, 3);
    for (int32_t r = 0; r < 3; r++) {
        double d = r + 0.5;
        smdVarSetValue(t, smdGetVar(t, 0), r, &d);
        smdVarSetValue(t, smdGetVar(t, 1), r, PStr("row").s);
    }
    smdSetName(t, PStr("Full"));
    return t;
}

std::string slurp(const std::filesystem::path &p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The Save As handler's steps; true when the new file is in place.
bool saveAsHandlerDoes(SmdTable *t) {
    int16_t ref = fileSafeSaveBegin(t);
    if (!ref) return false;
    FileSpecRec chosen = t->spec;
    int32_t r = (chosen.kind & smdFlagNative) ? smdSave(t, ref)
                                              : (txtExpWriteTable(t, chosen.fileName, chosen.kind, ref) == 0 ? 0 : -1);
    return fileSafeSaveEnd(t, ref, r == 0);
}

}  // namespace

TEST(SaveFailure, EveryKindShowsTheFileErrorAndKeepsTheOldFile) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / "qob_io_savefail";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string oldBytes = "the old contents\r\n";
    struct Kind {
        const char *what, *leaf;
        uint16_t kind;
    } kinds[] = {{"native", "full.QOB", smdFlagNative},
                 {"text", "full.txt", smdFlagText},
                 {"text with names", "names.txt", smdFlagText | 0x20},
                 {"text with header", "header.txt", smdFlagText | 0x40},
                 {"HTML", "full.htm", 0x4000},
                 {"transport", "full.xpt", smdFlagText | smdFlagTransport}};
    struct Fault {
        const char *call;
        OSErr err;
    } faults[] = {{"write", dskFulErr}, {"write", ioErr}};
    for (const Kind &k : kinds) {
        for (const Fault &f : faults) {
            fs::path file = dir / k.leaf;
            std::ofstream(file, std::ios::binary) << oldBytes;
            SmdTable *t = smallTable();
            FSSpec s;
            ASSERT_EQ(ASI_PathToFSSpec(file.string().c_str(), &s), noErr);
            t->spec.vRefNum = s.vRefNum;
            t->spec.dirID = s.parID;
            memcpy(t->spec.fileName, s.name, (size_t)s.name[0] + 1);
            t->spec.kind = k.kind;
            smdSetModified(t, 1);
            TDFailFileCall(f.call, 1, f.err);
            bool saved = true;
            std::vector<std::string> seen = withAlerts(1, [&] { saved = saveAsHandlerDoes(t); });
            TDFailFileCall(f.call, 0, noErr);
            EXPECT_FALSE(saved) << k.what;
            ASSERT_EQ(seen.size(), 1u) << k.what << " " << f.err;
            EXPECT_TRUE(contains(seen[0], "alert 1023")) << k.what << ": " << seen[0];
            EXPECT_TRUE(contains(seen[0], "Could not write the file")) << k.what << ": " << seen[0];
            if (f.err == dskFulErr) {
                EXPECT_TRUE(contains(seen[0], "The disk is full.")) << k.what << ": " << seen[0];
            }
            EXPECT_EQ(slurp(file), oldBytes) << k.what;
            EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1) << k.what << ": the temporary file stays";
            smdDispose(t);
            fs::remove(file);
        }
    }
    fs::remove_all(dir);
}

// The file-error alert reads as sentences: the volume's sentence ends
// before the error's text begins, whichever way the text is shown.
TEST(SaveFailure, FileErrorTextKeepsItsSentencesApart) {
    std::vector<std::string> seen = withAlerts(1, [] { alertFileError(dskFulErr, 5, 0, PSTR("data.txt")); });
    ASSERT_EQ(seen.size(), 1u);
    const std::string &s = seen[0];
    size_t at = s.find("The disk is full.");
    ASSERT_NE(at, std::string::npos) << s;
    ASSERT_GT(at, 2u);
    EXPECT_EQ(s.substr(at - 2, 2), ". ") << s;
}
