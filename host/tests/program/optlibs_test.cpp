// The optional libraries bound from the program's own folder: the test's
// folder holds our stand-ins for the mail library and the query tool's
// link, which write down what they were asked (QOB_STANDIN_LOG).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/alerts.h"
#include "host/hostglobals.h"
#include <mapi.h>
#include "host/tests/program/program.h"
#include "io/clearaccess.h"
#include "kit/testdriver.h"
#include "shell/appmain.h"
#include "shell/appstate.h"
#include "table/smdata.h"

namespace {
std::string logPath(void) {
    char p[MAX_PATH] = "";
    GetEnvironmentVariableA("QOB_STANDIN_LOG", p, sizeof p);
    return p;
}

// The log's lines written since `from` characters.
std::vector<std::string> logLines(size_t from) {
    std::string s = progReadFile(logPath());
    std::vector<std::string> lines;
    size_t at = from < s.size() ? from : s.size();
    while (at < s.size()) {
        size_t end = s.find('\n', at);
        if (end == std::string::npos) end = s.size();
        lines.push_back(s.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

size_t logSize(void) { return progReadFile(logPath()).size(); }

std::string pstr(const unsigned char *p) { return p ? std::string(reinterpret_cast<const char *>(p + 1), p[0]) : ""; }

// Presses Return in the program's alert once one more alert has been shown.
int32_t gAlertsBefore;
VOID CALLBACK pressReturn(HWND, UINT, UINT_PTR id, DWORD) {
    if (alertLast()->count <= gAlertsBefore) return;
    KillTimer(nullptr, id);
    HWND w = GetActiveWindow();
    if (!w) w = hostFrameWnd;
    PostMessageA(w, WM_KEYDOWN, VK_RETURN, 1);
    PostMessageA(w, WM_CHAR, '\r', 1);
    PostMessageA(w, WM_KEYUP, VK_RETURN, 0xC0000001);
}
// The last alert as shown: its ID and its text with the texts put in.
std::string shownAlert(void) {
    char name[400];
    int16_t hit = 0;
    return TDLastModal(name, sizeof name, &hit) ? name : "(none)";
}

void answerNextAlert(void) {
    gAlertsBefore = alertLast()->count;
    SetTimer(nullptr, 0, 100, pressReturn);
}
}  // namespace

TEST(Mail, SendsTheMessageThroughTheLibraryOfTheProgramsFolder) {
    if (!progRunning()) GTEST_SKIP() << "no display";
    size_t from = logSize();
    // A box says the mail went to the mail program: the status bar's word
    // is gone at the next turn.
    auto ok = [](HWND box) { PostMessageA(box, WM_COMMAND, IDOK, 0); };
    progAnswerWindow("QOB: For Your Information", ok);
    ASSERT_EQ(hostMailSendMessage(), 1);
    EXPECT_FALSE(progAnswerPending()) << "no box said the mail was handed over";
    EXPECT_STREQ(sbStatusText, "Mail sent");
    progAnswerWindow("QOB: For Your Information", ok);
    ASSERT_EQ(hostMailSendMessage(), 1);  // the session lasts for the run: one logon
    EXPECT_FALSE(progAnswerPending());
    hostMailLogoff();
    hostMailUnload();
    const std::vector<std::string> want = {
        "logon profile=(none) flags=" + std::to_string(MAPI_LOGON_UI | MAPI_NEW_SESSION),
        "send flags=" + std::to_string(MAPI_DIALOG) + " message-flags=1 recipients=0 files=0",
        "subject=[] note=[]",
        "date=[1995/11/06 12:00] type=[(none)]",
        "originator=[ONE] class=0",
        "send flags=" + std::to_string(MAPI_DIALOG) + " message-flags=1 recipients=0 files=0",
        "subject=[] note=[]",
        "date=[1995/11/06 12:00] type=[(none)]",
        "originator=[ONE] class=0",
        "logoff same session",
    };
    EXPECT_EQ(logLines(from), want);
}

TEST(QueryLink, BoundAtStartUpRunsTheQueryAndOpensItsResult) {
    if (!progRunning()) GTEST_SKIP() << "no display";
    ASSERT_TRUE(hostClaLibBound());
    EXPECT_TRUE(appEnvironment()->queryToolReady);
    std::vector<std::string> start = logLines(0);
    ASSERT_FALSE(start.empty());
    EXPECT_EQ(start.front(), "initialize");
    size_t from = logSize();
    SmdTable *before = appCurrentTable();
    clearAccessCommand(claRunQuery, nullptr);
    SmdTable *t = appCurrentTable();
    ASSERT_TRUE(t);
    ASSERT_NE(t, before);
    ASSERT_EQ(smdGetColCount(t), 2);
    EXPECT_EQ(smdGetRowCount(t), 2);
    EXPECT_EQ(pstr(smdVarName(smdGetVar(t, 0))), "region");
    EXPECT_EQ(pstr(smdVarName(smdGetVar(t, 1))), "sales");
    std::vector<std::string> got = logLines(from);
    ASSERT_EQ(got.size(), 11u);
    const std::vector<std::string> head = {
        "path dialog",     "clear", "set displayQueryResults=False",    "set ReturnColumnNames=True",
        "send Headers();", "run",   "script C:\\queries\\by region.qry"};
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 7), head);
    // The result file's full path, quoted, in the temporary folder.
    const std::string &save = got[7];
    ASSERT_EQ(save.rfind("send SAVE SELECTION AS \"", 0), 0u) << save;
    size_t q1 = save.find('"'), q2 = save.find('"', q1 + 1);
    ASSERT_NE(q2, std::string::npos);
    std::string path = save.substr(q1 + 1, q2 - q1 - 1);
    EXPECT_EQ(save.substr(q2), "\" in format TAB;");
    EXPECT_NE(path.find("\\CLEAR"), std::string::npos) << path;
    EXPECT_EQ(path.substr(path.size() - 4), ".IMP");
    EXPECT_EQ(got[8], "run");
    EXPECT_EQ(got[9], "wrote " + path);
    EXPECT_EQ(got[10], "clear");
    EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES) << "the result file was left behind";
}

TEST(QueryLink, AFailedScriptOrEditorShowsTheStopAlert) {
    if (!progRunning()) GTEST_SKIP() << "no display";
    size_t from = logSize();
    SmdTable *before = appCurrentTable();
    answerNextAlert();
    clearAccessCommand(claRunQuery, "C:\\queries\\fail.qry");
    EXPECT_EQ(appCurrentTable(), before);
    EXPECT_EQ(alertLast()->alertId, 12901);
    EXPECT_EQ(shownAlert(), "alert 12901 \"ClearAccess reported the following error to QOB: Table SALES not found\r"
                            "ClearAccess import aborted. Click on OK to proceed.\"");
    std::vector<std::string> got = logLines(from);
    ASSERT_GE(got.size(), 6u);
    EXPECT_EQ(got.back(), "script C:\\queries\\fail.qry");
    // The editor's refusal gets its own message.
    answerNextAlert();
    clearAccessCommand(claOpenEditor, nullptr);
    progPump(300);  // the rest of the keystroke
    EXPECT_EQ(shownAlert(),
              "alert 12901 \"Couldn't open ClearAccess Editor!\rClearAccess import aborted. Click on OK to proceed.\"");
}
