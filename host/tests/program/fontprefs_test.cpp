// The font preferences chosen in the Choose Font dialog are stored in the
// INI file, reloaded from it into the text styles, and shown again when
// the dialog opens next.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/hostglobals.h"
#include "host/logic/fontprefs.h"
#include "host/tests/program/program.h"
#include "kit/text.h"
#include "shell/prefs.h"

namespace {
// Chooses a heading font through the real dialog, checks what reached the INI file and the text
// style, then opens the dialog again to see what it shows. The callbacks run from the timer behind
// progAnswerWindow while the dialog is open, so they hand their results to the test through gFace
// and gShown.
struct Shown {
    std::string face, style, size;
};
Shown gShown;
std::string gFace;

// With no list entry selected, the text of the control itself is taken, such as a size typed in.
std::string comboText(HWND dlg, int id) {
    char text[128] = "";
    LRESULT sel = SendDlgItemMessageA(dlg, id, CB_GETCURSEL, 0, 0);
    if (sel != CB_ERR) SendDlgItemMessageA(dlg, id, CB_GETLBTEXT, WPARAM(sel), LPARAM(text));
    else GetDlgItemTextA(dlg, id, text, sizeof text);
    return text;
}

// CB_SELECTSTRING takes the first entry that begins with the text and sends no notification, so
// CBN_SELCHANGE is sent by hand for the dialog to notice.
void pick(HWND dlg, int id, const char *text) {
    SendDlgItemMessageA(dlg, id, CB_SELECTSTRING, WPARAM(-1), LPARAM(text));
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(GetDlgItem(dlg, id)));
}

void showHeadings(HWND dlg) {
    CheckRadioButton(dlg, 1001, 1003, 1002);
    // CheckRadioButton only moves the mark; the click message tells the dialog.
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(1002, BN_CLICKED), LPARAM(GetDlgItem(dlg, 1002)));
}

// Headings: a face other than the current one, Bold, 14 points; OK.
void chooseHeadings(HWND dlg) {
    showHeadings(dlg);
    std::string now = comboText(dlg, 1136);
    LRESULT n = SendDlgItemMessageA(dlg, 1136, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; i++) {
        char face[128] = "";
        SendDlgItemMessageA(dlg, 1136, CB_GETLBTEXT, WPARAM(i), LPARAM(face));
        // Names with a leading @ are the vertical-writing variants of other faces.
        if (now != face && face[0] != '@') {
            gFace = face;
            break;
        }
    }
    pick(dlg, 1136, gFace.c_str());
    pick(dlg, 1137, "Bold");
    pick(dlg, 1138, "14");
    // Posted, not sent, so this callback returns before the dialog acts on OK.
    PostMessageA(dlg, WM_COMMAND, IDOK, LPARAM(GetDlgItem(dlg, IDOK)));
}

void readHeadings(HWND dlg) {
    showHeadings(dlg);
    gShown = {comboText(dlg, 1136), comboText(dlg, 1137), comboText(dlg, 1138)};
    PostMessageA(dlg, WM_COMMAND, IDCANCEL, LPARAM(GetDlgItem(dlg, IDCANCEL)));
}
}  // namespace

TEST(FontPreferences, ChosenInTheDialogStoredAndReloaded) {
    if (!progRunning()) GTEST_SKIP() << "no display";
    char face[iniFontValueSize], size[iniFontValueSize], style[iniFontValueSize];
    iniRulesReadFontPref(&hostWinProfile, 1, face, size, style);
    // Copied, as the buffers are read into again below.
    const std::string keptFace = face, keptSize = size, keptStyle = style;

    progAnswerWindow("QOB Choose Font", chooseHeadings);
    iniRunFontDialog();
    ASSERT_FALSE(progAnswerPending()) << "the dialog never showed";
    ASSERT_FALSE(gFace.empty()) << "no second face to choose";
    iniRulesReadFontPref(&hostWinProfile, 1, face, size, style);
    EXPECT_EQ(std::string(face), gFace);
    EXPECT_EQ(std::string(size), "14");
    EXPECT_EQ(std::string(style), "Bold");
    // The text style came back from the file.
    PrefTextStyle ps;
    prefGetTextStyle(1, &ps);
    Str255 pface;
    // A Pascal string: "Arial" becomes the length byte 5 and five letters, with no terminator.
    pface[0] = uint8_t(gFace.size());
    std::memcpy(pface + 1, gFace.data(), gFace.size());
    int16_t fnum = -1;
    GetFNum(pface, &fnum);
    EXPECT_EQ(ps.font, fnum);
    EXPECT_EQ(ps.size, 14);
    // Bit 0 of a QuickDraw style is bold.
    EXPECT_EQ(ps.face & 1, 1);

    progAnswerWindow("QOB Choose Font", readHeadings);
    iniRunFontDialog();
    EXPECT_EQ(gShown.face, gFace);
    EXPECT_EQ(gShown.style, "Bold");
    EXPECT_EQ(gShown.size, "14");

    // The settings file as it was.
    iniRulesWriteFontPref(&hostWinProfile, 1, keptFace.c_str(), keptSize.c_str(), keptStyle.c_str());
    // Brings the styles in memory back in line with the restored file.
    prefLoadTextStyles();
}
