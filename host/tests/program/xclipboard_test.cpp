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
#include "kit/scrap.h"

namespace {
const OSType kText = 0x54455854;

bool exists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void touch(const std::string &path) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
}

// The clipboard's text as the program pastes it: the kit takes in what
// another program put there, choosing among its text formats.
std::string pasted(void) {
    std::string s;
    Handle h = NewHandle(0);
    int32_t offset = 0, size = GetScrap(h, kText, &offset);
    if (size > 0) s.assign(*h, size_t(size));
    DisposeHandle(h);
    return s;
}
}  // namespace

TEST(XClipboard, TextGoesToXProgramsAndComesBack) {
    char dirText[MAX_PATH] = "";
    if (!progRunning() || !GetEnvironmentVariableA("QOB_XCLIP_DIR", dirText, sizeof dirText))
        GTEST_SKIP() << "no X clipboard partner (win_clipboard.sh runs this with xclip)";
    std::string dir = dirText;
    // Mac Roman o-umlaut, sharp s, e-acute, and pi, less-or-equal and
    // infinity, which Windows-1252 lacks; X programs get them as UTF-8.
    const std::string ours = "Mean\t12.5\rGr\x9A\xA7" "e Caf\x8E \xB9\xB2\xB0";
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
        return got == "Gr\x9A\xA7" "e \xB9 from X\t7.25";
    });
    EXPECT_EQ(got, "Gr\x9A\xA7" "e \xB9 from X\t7.25");  // pi, no look-alike "p"
}
