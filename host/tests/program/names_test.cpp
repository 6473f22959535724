// Names the program cannot use (too long a name or path; '?' put by a
// source in the code page for letters of another script) are refused with
// an alert that names the file and says why, never dropped without a word.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstring>
#include <string>

#include "host/hostglobals.h"
#include "host/tests/program/program.h"

namespace {
std::wstring gShown;

void readAndClose(HWND box) {
    wchar_t text[512] = L"";
    GetDlgItemTextW(box, 0xFFFF, text, 512);
    gShown = text;
    PostMessageA(box, WM_COMMAND, IDOK, 0);
}

// A drop of one file, as the shell hands it over: wide names.
HDROP dropOf(const std::wstring &path) {
    size_t bytes = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    auto *d = static_cast<DROPFILES *>(GlobalLock(g));
    d->pFiles = sizeof(DROPFILES);
    d->fWide = TRUE;
    std::memcpy(reinterpret_cast<char *>(d) + sizeof(DROPFILES), path.c_str(), path.size() * sizeof(wchar_t));
    GlobalUnlock(g);
    return static_cast<HDROP>(g);
}
}  // namespace

TEST(RefusedNames, EachGetsAnAlertNamingTheFileAndTheReason) {
    if (!progRunning()) GTEST_SKIP() << "no display";
    // (A name of another script opens, with a note: winnames_test.cpp.)
    const std::wstring deep = L"C:\\" + std::wstring(300, L'd') + L"\\x.txt";
    struct Case {
        std::wstring path;
        const wchar_t *want;
    } cases[] = {
        {L"C:\\data\\" + std::wstring(60, L'n') + L".txt",
         L"The file \u201C"
         L"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn.txt"
         L"\u201D cannot be opened: its name is longer than 63 characters."},
        {deep, L"The file \u201Cx.txt\u201D cannot be opened: its path is longer than 259 characters."},
    };
    for (const Case &c : cases) {
        gShown.clear();
        progAnswerWindow("QOB ERROR", readAndClose);
        hostOpenDroppedFiles(hostFrameWnd, dropOf(c.path));
        EXPECT_FALSE(progAnswerPending()) << "no alert for a refused name";
        EXPECT_EQ(gShown, c.want);
    }
    // A name from an ANSI source (the command line, a second start's list)
    // whose characters arrived as '?'.
    gShown.clear();
    progAnswerWindow("QOB ERROR", readAndClose);
    EXPECT_EQ(hostOpenPath("C:\\data\\??????.txt"), 0);
    EXPECT_EQ(gShown, L"The file \u201C??????.txt\u201D cannot be opened: its name holds characters of another "
                      L"script, which this program cannot read.");
}
