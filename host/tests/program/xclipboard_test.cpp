// The clipboard shared with X programs: win_clipboard.sh reads with xclip
// what this test copied, and puts text with xclip that this test pastes.
// The two meet through files in QOB_XCLIP_DIR (a Windows path): "copied"
// once the text is on the clipboard, "put" once xclip has put its own.
// Without that folder the test skips.
#include <gtest/gtest.h>

#include <string>

#include "host/hostglobals.h"
#include "host/tests/program/program.h"
#include "kit/memory.h"

namespace {
const OSType kText = 0x54455854;

bool exists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void touch(const std::string &path) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
}

// The clipboard's text as the program pastes it.
std::string pasted(void) {
    if (!OpenClipboard(hostFrameWnd)) return "(clipboard busy)";
    std::string s;
    Handle h = NewHandle(0);
    int32_t size = 0;
    if (clipScrapCallback(0, CF_TEXT, 0, intptr_t(h), kText, 0, intptr_t(&size)) == 1 && size > 0)
        s.assign(*h, size_t(size));
    DisposeHandle(h);
    CloseClipboard();
    return s;
}
}  // namespace

TEST(XClipboard, TextGoesToXProgramsAndComesBack) {
    char dirText[MAX_PATH] = "";
    if (!progRunning() || !GetEnvironmentVariableA("QOB_XCLIP_DIR", dirText, sizeof dirText))
        GTEST_SKIP() << "no X clipboard partner (win_clipboard.sh runs this with xclip)";
    std::string dir = dirText;
    const std::string ours = "Mean\t12.5\rCaf\x8E";  // Mac Roman e-acute: ANSI 0xE9 outside
    ASSERT_TRUE(OpenClipboard(hostFrameWnd));
    EmptyClipboard();
    int32_t n = int32_t(ours.size());
    ASSERT_EQ(clipScrapCallback(1, 0, 0, 0, kText, intptr_t(ours.data()), intptr_t(&n)), 1);
    CloseClipboard();
    touch(dir + "\\copied");
    // The script reads it with xclip, then puts its own text.
    EXPECT_TRUE(progPump(20000, [&] { return exists(dir + "\\put"); })) << "xclip never answered";
    std::string got;
    progPump(5000, [&] {
        got = pasted();
        return got == "from X\t7.25";
    });
    EXPECT_EQ(got, "from X\t7.25");
}
