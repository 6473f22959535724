/*
 * Sets up the kit once for the whole run and gives the import and export tests their common steps.
 * Bytes go to a file in the temporary folder, which is opened through the kit; importText reads
 * such a file into a table, and cellText and colName turn the result into strings to compare.
 * withAlerts runs a call with its alert answers queued beforehand. A table returned by importText
 * belongs to the caller.
 */
#include "io/tests/iotest.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "kit/file.h"
#include "kit/resource.h"

namespace {
struct IoEnv : ::testing::Environment {
    void SetUp() override {
        MEMInit();
        TDInstall();
        OpenResFile(PSTR("QOB.RSR"));
    }
};
// googletest takes ownership of the environment; adding it during static initialization puts it in
// place before the tests run.
const auto *env = ::testing::AddGlobalTestEnvironment(new IoEnv);
}  // namespace

TempFile::TempFile(const std::string &leaf, const Bytes &bytes) {
    path = (std::filesystem::temp_directory_path() / ("qob_io_" + leaf)).string();
    std::ofstream(path, std::ios::binary).write((const char *)bytes.data(), (std::streamsize)bytes.size());
    FSSpec spec;
    EXPECT_EQ(ASI_PathToFSSpec(path.c_str(), &spec), noErr);
    // A working directory number stands for volume and parent folder together, so rec can name the
    // file without a folder ID.
    int16_t wd = 0;
    OpenWD(spec.vRefNum, spec.parID, 0, &wd);
    rec.vRefNum = wd;
    memcpy(rec.fileName, spec.name, (size_t)spec.name[0] + 1);
    EXPECT_EQ(FSpOpenDF(&spec, fsRdWrPerm, &ref), noErr);
}

TempFile::~TempFile() {
    FSClose(ref);
    std::remove(path.c_str());
}

Bytes TempFile::contents() {
    int32_t eof = 0;
    GetEOF(ref, &eof);
    Bytes b((size_t)eof);
    SetFPos(ref, fsFromStart, 0);
    int32_t n = eof;
    if (eof) FSRead(ref, &n, b.data());
    return b;
}

Bytes fixture(const char *name) {
    std::ifstream in(std::string(QOB_TEST_DATA) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double cellNumber(SmdTable *t, int32_t col, int32_t row) {
    double d;
    smdVarValue(t, smdGetVar(t, col), row, &d);
    return d;
}

std::string cellText(SmdTable *t, int32_t col, int32_t row) {
    SmdVar *v = smdGetVar(t, col);
    if (smdVarType(v) == smdCharacter) {
        Str255 s;
        smdVarValue(t, v, row, s);
        return pstr(s);
    }
    double d = cellNumber(t, col, row);
    if (numIsMissing(d)) return "NA";
    char buf[40];
    snprintf(buf, sizeof buf, "%.17g", d);
    return buf;
}

std::string colName(SmdTable *t, int32_t col) { return pstr(smdVarName(smdGetVar(t, col))); }

ImportPref defaultPrefs() {
    txtPrefsReset();
    return *txtImpGetPrefs();
}

SmdTable *importText(const Bytes &bytes, const ImportPref &prefs) {
    TempFile f("import.txt", bytes);
    // The record has to be set first, because the file's options are built from the stored
    // preferences, not from the argument.
    txtImpSetPrefs(&prefs);
    EXPECT_TRUE(txtImpFileInfoFromPrefs(&f.rec));
    SmdTable *t = txtImpReadFile(&f.rec, f.ref, nullptr, nullptr);
    MEMFree(&f.rec.options);
    return t;
}

std::vector<std::string> withAlerts(int16_t item, const std::function<void()> &f, int32_t answers) {
    std::vector<std::string> seen;
    // The count tells a new alert from an older one. Only the last text is fetched, so seen holds
    // one string at most, however many alerts f shows.
    int32_t before = alertLast()->count;
    for (int32_t i = 0; i < answers; i++) TDAnswer("alert", item);
    f();
    if (alertLast()->count != before) {
        char text[1024] = "";
        int16_t hit = 0;
        if (TDLastModal(text, sizeof text, &hit)) seen.push_back(text);
    }
    TDReset();
    return seen;
}

bool contains(const std::string &s, const char *part) { return s.find(part) != std::string::npos; }
