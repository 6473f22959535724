// The Text Import Options dialog driven through its controls: the real
// template and dialog procedure, clicks and typing sent as messages, the
// option word read back. Needs a display (the end-to-end run has one).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/hostglobals.h"
#include "host/logic/importword.h"
#include "resources/win/resource_ids.h"

namespace {

std::string gBoxText;  // the message box the dialog raised

BOOL CALLBACK findBox(HWND w, LPARAM out) {
    char cls[16], title[32];
    if (IsWindowVisible(w) && GetClassNameA(w, cls, sizeof cls) && std::string(cls) == "#32770" &&
        GetWindowTextA(w, title, sizeof title) && std::string(title) == "QOB ERROR") {
        *reinterpret_cast<HWND *>(out) = w;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK readStatic(HWND w, LPARAM) {
    char cls[16], text[128];
    if (GetClassNameA(w, cls, sizeof cls) && std::string(cls) == "Static" && GetWindowTextA(w, text, sizeof text) &&
        text[0])
        gBoxText = text;
    return TRUE;
}

// Runs inside the message box's loop: read its text, press OK.
void CALLBACK closeBox(HWND, UINT, UINT_PTR id, DWORD) {
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), findBox, reinterpret_cast<LPARAM>(&box));
    if (!box) return;
    KillTimer(nullptr, id);
    EnumChildWindows(box, readStatic, 0);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
}

struct Options : ::testing::Test {
    TextImportOptions o{};
    HWND d = nullptr;
    bool open() {
        hostInstance = GetModuleHandleA(nullptr);
        d = CreateDialogParamA(hostInstance, MAKEINTRESOURCEA(hostDlgTextImportOptions), nullptr,
                               hostTextImportOptionsProc, LPARAM(&o));
        return d != nullptr;
    }
    void TearDown() override {
        if (d) DestroyWindow(d);
    }
    void click(int id) { SendMessageA(GetDlgItem(d, id), BM_CLICK, 0, 0); }
    bool ticked(int id) { return IsDlgButtonChecked(d, id) == BST_CHECKED; }
    std::string edit(int id) {
        char t[32] = "";
        GetDlgItemTextA(d, id, t, sizeof t);
        return t;
    }
    // OK or Cancel with a message box answered: its text, or "" for none.
    std::string press(int id) {
        gBoxText.clear();
        UINT_PTR t = SetTimer(nullptr, 0, 100, closeBox);
        SendMessageA(d, WM_COMMAND, id, 0);
        KillTimer(nullptr, t);
        return gBoxText;
    }
};

TEST_F(Options, ShowsTheWordAndFollowsClicks) {
    o.word = tiLabels | tiCR | tiLF | tiCRLF | tiFieldOther;
    std::strcpy(o.fieldOther, "|");
    if (!open()) GTEST_SKIP() << "no display: the dialog tests run in the end-to-end checks";
    EXPECT_TRUE(ticked(1002));
    EXPECT_FALSE(ticked(1001));
    // Both line ends show all three line boxes ticked.
    EXPECT_TRUE(ticked(1009) && ticked(1010) && ticked(1026));
    EXPECT_EQ(edit(1008), "|");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 1013)));
    // Unticking Other empties its edit; ticking it again brings the text back.
    click(1007);
    EXPECT_EQ(edit(1008), "");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 1008)));
    click(1007);
    EXPECT_EQ(edit(1008), "|");
    // More than seven characters cannot be typed.
    SetDlgItemTextA(d, 1008, "");
    for (char c : std::string("123456789")) SendMessageA(GetDlgItem(d, 1008), WM_CHAR, WPARAM(c), 0);
    EXPECT_EQ(edit(1008), "1234567");
    EXPECT_STREQ(o.fieldOther, "1234567");
    click(1001);
    click(1014);
    EXPECT_EQ(o.word, tiDataOnly | tiCR | tiLF | tiCRLF | tiFieldOther | tiStripQuotes);
    EXPECT_EQ(press(IDOK), "");
}

TEST_F(Options, CancelRestoresTheWordAndStillChecksOther) {
    o.word = tiHeader | tiTab | tiFieldOther;
    std::strcpy(o.fieldOther, ",");
    if (!open()) GTEST_SKIP() << "no display: the dialog tests run in the end-to-end checks";
    click(1002);  // Labels
    SetDlgItemTextA(d, 1008, "");
    EXPECT_EQ(press(IDCANCEL), "Please supply a value for End Of Field: Other!");
    EXPECT_EQ(o.word, tiHeader | tiTab | tiFieldOther);  // the earlier header choice
    EXPECT_TRUE(IsWindow(d) && IsWindowVisible(d));      // still open
    // The line's Other ticked only now: Cancel drops it without a message.
    SetDlgItemTextA(d, 1008, ";");
    click(1012);
    EXPECT_EQ(press(IDOK), "Please supply a value for End Of Line: Other!");
    EXPECT_EQ(press(IDCANCEL), "");
    EXPECT_EQ(o.word & tiLineOther, 0);
}

}  // namespace
