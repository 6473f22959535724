// The query tool link against a stand-in link library that records what it
// is sent and, asked to save its selection, writes a TAB result file.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/headless/headless.h"
#include "io/tests/iotest.h"

namespace {

// Drives clearAccessImport with a fake query tool and checks what it sends, which result file it
// picks and what it shows on failure. The callbacks log into gTool, and toolSend also plays the
// tool's save by writing a small table to the path quoted in the command. The import opens that
// file through openResult, which keeps the table for the test to inspect. The fixture resets the
// log, the name counter and the result files, so each test starts again at CLEAR1.IMP.
struct Tool {
    std::vector<std::string> calls;
    bool scriptFails = false;
    std::string savedTo;
} gTool;

int32_t toolClear() {
    gTool.calls.push_back("clear");
    return 1;
}
int32_t toolSet(const char *n, const char *v) {
    gTool.calls.push_back(std::string("set ") + n + "=" + v);
    return 1;
}
int32_t toolSend(const char *line) {
    std::string l = line;
    gTool.calls.push_back("send " + l);
    size_t a = l.find('"'), b = l.rfind('"');
    // The rfind from position 0 is a prefix test. The comparison of a and b rejects a line with no
    // quotes or just one, where both searches give the same position.
    if (l.rfind("SAVE SELECTION AS ", 0) == 0 && a != b) {
        gTool.savedTo = l.substr(a + 1, b - a - 1);
        // The first line holds the column names and lines end in a carriage return, so the import
        // should yield two columns and two rows.
        std::ofstream(gTool.savedTo, std::ios::binary) << "name\tcount\rAnn\t3\rBo\t12\r";
    }
    return 1;
}
int32_t toolRunLines() {
    gTool.calls.push_back("run");
    return 1;
}
// Zero reports a failed script, after which toolError supplies the text that the failure test
// looks for in the alert.
int32_t toolRunScript(const char *p) {
    gTool.calls.push_back(std::string("script ") + p);
    return gTool.scriptFails ? 0 : 1;
}
int32_t toolError(char *buf, int32_t size) {
    snprintf(buf, size_t(size), "%s", "Table SALES not found");
    return 1;
}
const HeadlessQueryTool kTool = {toolClear, toolSet, toolSend, toolRunLines, toolRunScript,
                                 nullptr,   nullptr, nullptr,  toolError};

// Holds the imported tables until TearDown disposes them, so a test may read them but must not
// dispose them.
std::vector<SmdTable *> gOpened;
SmdTable *openResult(FileSpecRec *rec, int16_t ref, int32_t, const int32_t *) {
    SmdTable *t = txtImpReadFile(rec, ref, nullptr, nullptr);
    if (t) gOpened.push_back(t);
    return t;
}

// The host path of result file n in the temporary folder.
std::string resultPath(int n) {
    int16_t v = 0;
    int32_t d = 0;
    EXPECT_EQ(FindFolder(kOnSystemDisk, kTemporaryFolderType, kCreateFolder, &v, &d), noErr);
    FSSpec s;
    FSMakeFSSpec(v, d, PStr("CLEAR" + std::to_string(n) + ".IMP"), &s);
    char path[1024] = "";
    ASI_FSSpecToPath(&s, path, sizeof path);
    return path;
}

struct QueryLink : ::testing::Test {
    void SetUp() override {
        gTool = Tool{};
        gOpened.clear();
        headlessSetQueryTool(&kTool);
        clearAccessSetOpener(openResult);
        clearAccessResetCounter();
        // A file left by an earlier run would make the import move on to the next number and break
        // the expected names.
        for (int i = 1; i <= 3; i++) std::filesystem::remove(resultPath(i));
    }
    void TearDown() override {
        headlessSetQueryTool(nullptr);
        clearAccessSetOpener(nullptr);
        for (SmdTable *t : gOpened) smdDispose(t);
        for (int i = 1; i <= 3; i++) std::filesystem::remove(resultPath(i));
    }
};

TEST_F(QueryLink, RunsTheScriptAndImportsTheResult) {
    clearAccessImport(claRunQuery, "C:\\queries\\sales q1.qry");
    std::string result = resultPath(1);
    // The whole log is compared, so an added, missing or reordered call fails the test. The
    // settings and the Headers line must be sent before the script runs, and the save after it.
    std::vector<std::string> expected = {"clear",
                                         "set displayQueryResults=False",
                                         "set ReturnColumnNames=True",
                                         "send Headers();",
                                         "run",
                                         "script C:\\queries\\sales q1.qry",
                                         "send SAVE SELECTION AS \"" + result + "\" in format TAB;",
                                         "run",
                                         "clear"};
    EXPECT_EQ(gTool.calls, expected);
    ASSERT_EQ(gOpened.size(), 1u);
    SmdTable *t = gOpened[0];
    ASSERT_EQ(smdGetColCount(t), 2);
    EXPECT_EQ(colName(t, 0), "name");
    EXPECT_EQ(colName(t, 1), "count");
    // Rows count from 0 and the heading line is not one of them, so row 1 is the second person.
    EXPECT_EQ(cellText(t, 0, 1), "Bo");
    EXPECT_EQ(cellText(t, 1, 1), "12");
    EXPECT_FALSE(std::filesystem::exists(result));  // deleted after the import
    // The next import takes the next name.
    clearAccessImport(claRunQuery, "q.qry");
    // The first file is already deleted, so the 2 comes from the counter and not from a name being
    // taken.
    EXPECT_EQ(gTool.savedTo, resultPath(2));
}

TEST_F(QueryLink, ALeftOverResultFileIsSkipped) {
    std::ofstream(resultPath(1)) << "old";
    clearAccessImport(claRunQuery, "q.qry");
    EXPECT_EQ(gTool.savedTo, resultPath(2));
    // The import must neither overwrite nor delete a file it did not make.
    EXPECT_TRUE(std::filesystem::exists(resultPath(1)));
}

TEST_F(QueryLink, FailuresEndTheCommand) {
    gTool.scriptFails = true;
    auto seen = withAlerts(1, [] { clearAccessImport(claRunQuery, "q.qry"); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(contains(seen[0], "ClearAccess reported the following error to QOB:")) << seen[0];
    EXPECT_TRUE(contains(seen[0], "Table SALES not found")) << seen[0];
    EXPECT_TRUE(contains(seen[0], "ClearAccess import aborted.")) << seen[0];
    // The script fails before the save is sent, so no result file may appear and no table may be
    // opened.
    EXPECT_FALSE(std::filesystem::exists(resultPath(1)));
    EXPECT_TRUE(gOpened.empty());
    // No script chosen: nothing happens, silently.
    gTool.calls.clear();
    auto none = withAlerts(1, [] { clearAccessImport(claRunQuery, nullptr); });
    EXPECT_TRUE(none.empty());
    // The log was cleared above, so an empty log proves that not even the opening clear was sent.
    EXPECT_TRUE(gTool.calls.empty());
    // A path too long for the tool is refused before anything is sent.
    clearAccessImport(claRunQuery, std::string(300, 'q').c_str());
    EXPECT_TRUE(gTool.calls.empty());
}

TEST_F(QueryLink, WithoutTheLibraryTheEditorAndToolDoNotOpen) {
    headlessSetQueryTool(nullptr);
    struct Case {
        int16_t command;
        const char *message;
    } cases[] = {{claOpenEditor, "Couldn't open ClearAccess Editor!"}, {claLaunchTool, "Couldn't open ClearAccess!"}};
    for (const Case &c : cases) {
        auto seen = withAlerts(1, [&] { clearAccessImport(c.command, nullptr); });
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_TRUE(contains(seen[0], c.message)) << seen[0];
    }
    // A command number outside the known ones is ignored without an alert.
    EXPECT_TRUE(withAlerts(1, [] { clearAccessImport(9, nullptr); }).empty());
}

}  // namespace
