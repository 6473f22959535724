// Names in the user's letters between the program (Mac Roman) and Windows
// (UTF-16, or the ANSI code page): the Save dialog offers a table's name as
// it is and saves under it, the recent-file list keeps the path whole in a
// UTF-16 settings file, captions and the Window menu show the program's
// letters whole, and a file whose name holds letters the program lacks
// still opens, with a note saying which.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstring>
#include <string>

#include "host/hostglobals.h"
#include "host/tests/program/program.h"
#include "kit/asi.h"
#include "kit/file.h"
#include "kit/window.h"
#include "shell/appmain.h"
#include "shell/winobj.h"

int16_t hostGetSaveTableFile(SFReply *reply, ConstStr255Param name);

namespace {
// Mac Roman of "Grüße_ærø": Python's "Grüße_ærø".encode("mac_roman").
const char kMacGruesse[] = "Gr\x9F\xA7\x65_\xBEr\xBF";
const wchar_t kGruesse[] = L"Gr\u00FC\u00DFe_\u00E6r\u00F8";

void turns(int n) {
    for (int i = 0; i < n; i++) {
        progPump(20);
        appEventLoopTurn();
    }
}

std::wstring wideTemp(const char *name) { return ASI_Utf8ToWide(progTempFolder(name).c_str()); }

std::string macOf(const unsigned char *p) { return std::string(reinterpret_cast<const char *>(p + 1), p[0]); }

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

// The file dialog's name box: the combo box of the newer dialogs, else
// the edit of the older ones.
HWND nameBox(HWND dlg) {
    HWND box = GetDlgItem(dlg, 1148);
    return box && IsWindowVisible(box) ? box : GetDlgItem(dlg, 1152);
}

std::wstring textOf(HWND w) {
    wchar_t text[1024] = L"";
    GetWindowTextW(w, text, 1024);
    return text;
}

// The caption Windows draws: the text it keeps for the window, not the one
// its ANSI procedure answers WM_GETTEXT with.
std::wstring captionOf(HWND w) {
    wchar_t text[1024] = L"";
    InternalGetWindowText(w, text, 1024);
    return text;
}

// The text of the message box's static item.
std::wstring boxText(HWND box) {
    wchar_t text[1024] = L"";
    GetDlgItemTextW(box, 0xFFFF, text, 1024);
    return text;
}

// The frame's Window menu, filled as Windows is about to show it.
HMENU windowMenu(void) {
    HMENU bar = GetMenu(hostFrameWnd);
    for (int i = 0; bar && i < GetMenuItemCount(bar); i++) {
        wchar_t title[64] = L"";
        GetMenuStringW(bar, UINT(i), title, 64, MF_BYPOSITION);
        if (std::wstring(title) != L"&Window" && std::wstring(title) != L"Window") continue;
        HMENU popup = GetSubMenu(bar, i);
        ASI_InitMenuMsg(WPARAM(popup));
        return popup;
    }
    return nullptr;
}

// The texts of the Window menu's items, a line each.
std::wstring windowMenuTexts(void) {
    HMENU popup = windowMenu();
    if (!popup) return L"(no Window menu)";
    std::wstring all;
    for (int k = 0; k < GetMenuItemCount(popup); k++) {
        wchar_t item[256] = L"";
        GetMenuStringW(popup, UINT(k), item, 256, MF_BYPOSITION);
        all += item;
        all += L"\n";
    }
    return all;
}

// The status bar's help for the Window menu's item of that text.
std::string windowItemHelp(const std::wstring &text) {
    HMENU popup = windowMenu();
    for (int k = 0; popup && k < GetMenuItemCount(popup); k++) {
        wchar_t item[256] = L"";
        GetMenuStringW(popup, UINT(k), item, 256, MF_BYPOSITION);
        if (text != item) continue;
        sbMenuSelectHelp(MAKEWPARAM(GetMenuItemID(popup, k), MF_STRING), LPARAM(popup));
        return sbStatusText;
    }
    return "(no such item)";
}
}  // namespace

// Reference texts: Python's "ß ü ö ä æ ø å é è ç ñ ¿ ¡ π ≤".encode("mac_roman")
// and, for the code page, .encode("cp1252") (π and ≤ are not in it).
TEST(WindowsNames, TextsConvertBetweenTheProgramsLettersAndWindows) {
    if (!progRunning()) GTEST_SKIP() << "no display";
    const char mac[] = "\xA7 \x9F \x9A \x8A \xBE \xBF \x8C \x8E \x8F \x8D \x96 \xC0 \xC1 \xB9 \xB2";
    const std::wstring wide =
        L"\u00DF \u00FC \u00F6 \u00E4 \u00E6 \u00F8 \u00E5 \u00E9 \u00E8 \u00E7 \u00F1 \u00BF \u00A1 "
        L"\u03C0 \u2264";
    EXPECT_EQ(ASI_MacToWide(mac, int32_t(std::strlen(mac))), wide);
    std::wstring lacked = L"x";
    EXPECT_EQ(ASI_WideToMac(wide.c_str(), &lacked), mac);
    EXPECT_EQ(lacked, L"");
    // Cyrillic, the half and a letter beyond the BMP are not the program's.
    EXPECT_EQ(ASI_WideToMac(L"Gr\u00FC\u00DFe \u0416\u00BD\u0416 \U0001D11E", &lacked), "Gr\x9F\xA7\x65 ??? ?");
    EXPECT_EQ(lacked, L"\u0416\u00BD\U0001D11E");
    EXPECT_EQ(ASI_Utf8FromWide(wide.c_str()), "\xC3\x9F \xC3\xBC \xC3\xB6 \xC3\xA4 \xC3\xA6 \xC3\xB8 \xC3\xA5 \xC3\xA9 "
                                              "\xC3\xA8 \xC3\xA7 \xC3\xB1 \xC2\xBF \xC2\xA1 \xCF\x80 \xE2\x89\xA4");
    EXPECT_EQ(ASI_Utf8ToWide(ASI_Utf8FromWide(wide.c_str()).c_str()), wide);
    if (GetACP() == 1252) {
        char ansi[64] = "";
        int32_t n = ASI_MacToAnsiBuf(mac, ansi, int32_t(std::strlen(mac)));
        EXPECT_EQ(std::string(ansi, size_t(n)), "\xDF \xFC \xF6 \xE4 \xE6 \xF8 \xE5 \xE9 \xE8 \xE7 \xF1 \xBF \xA1 ? ?");
        char back[64] = "";
        ASI_AnsiToMacBuf("\xDF\xFC\x8A", back, 3);  // 0x8A is S caron in the code page
        EXPECT_EQ(std::string(back, 3), "\xA7\x9F?");
    } else {
        std::printf("the ANSI code page is %u, not 1252: its bytes are not checked\n", GetACP());
    }
}

// "Grüße_ærø" was offered as "GrŸ§e_¾r¿.qob" (the Mac Roman bytes read in
// the code page) and could not be saved.
TEST(WindowsNames, SaveAsOffersTheTablesNameAndSavesUnderIt) {
    if (!progRunning()) GTEST_SKIP() << "no display";
    std::wstring folder = wideTemp("winnames-save");
    std::wstring offered;
    progAnswerWindow("Save QOB File", [&](HWND dlg) {
        HWND box = nameBox(dlg);
        offered = textOf(box);
        SetWindowTextW(box, (folder + kGruesse + L".qob").c_str());
        PostMessageA(dlg, WM_COMMAND, IDOK, 0);
    });
    unsigned char name[32];
    name[0] = uint8_t(std::strlen(kMacGruesse));
    std::memcpy(name + 1, kMacGruesse, name[0]);
    SFReply reply;
    ASSERT_EQ(hostGetSaveTableFile(&reply, name), 1);
    EXPECT_FALSE(progAnswerPending());
    EXPECT_EQ(offered, std::wstring(kGruesse) + L".qob");
    EXPECT_EQ(reply.good, 1);
    EXPECT_EQ(macOf(reply.fName), std::string(kMacGruesse) + ".qob");
    // The reply names the file by the name the user gave it.
    FSSpec spec;
    ASSERT_EQ(FSMakeFSSpec(reply.vRefNum, 0, reply.fName, &spec), fnfErr);
    ASSERT_EQ(FSpCreate(&spec, kitFourCC("VXK "), kitFourCC("VXKD"), 0), noErr);
    std::wstring path = folder + kGruesse + L".qob";
    EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
    // The recent-file list keeps the path whole, in a settings file in UTF-16.
    char recent[iniRecentPathSize];
    ASSERT_EQ(iniReadRecentFile(recent, 1), 1);
    EXPECT_EQ(ASI_Utf8ToWide(recent), path);
    wchar_t windows[MAX_PATH];
    GetWindowsDirectoryW(windows, MAX_PATH);
    std::string ini = progReadFile(ASI_Utf8FromWide((std::wstring(windows) + L"\\QOB.INI").c_str()));
    ASSERT_GE(ini.size(), 2u);
    EXPECT_EQ(ini.substr(0, 2), "\xFF\xFE");
    std::wstring iniText(reinterpret_cast<const wchar_t *>(ini.data() + 2), (ini.size() - 2) / 2);
    EXPECT_NE(iniText.find(path), std::wstring::npos);
    FSpDelete(&spec);
}

// A name typed into Save As with a letter the program lacks (S caron, in
// the code page but not in Mac Roman): the note says so, and the file is
// made under the name typed, through the stand-in the reply names.
TEST(WindowsNames, SaveAsUnderANameWithALetterTheProgramLacksSaysSo) {
    if (!progRunning()) GTEST_SKIP() << "no display";
    std::wstring folder = wideTemp("winnames-lacked");
    std::wstring path = folder + L"\u0160koda.qob";
    progAnswerWindow("Save QOB File", [&](HWND dlg) {
        SetWindowTextW(nameBox(dlg), path.c_str());
        PostMessageA(dlg, WM_COMMAND, IDOK, 0);
        progAnswerWindow("QOB: For Your Information", [](HWND box) { PostMessageA(box, WM_COMMAND, IDOK, 0); });
    });
    SFReply reply;
    ASSERT_EQ(hostGetSaveTableFile(&reply, reinterpret_cast<ConstStr255Param>("\x05Skoda")), 1);
    turns(3);
    EXPECT_FALSE(progAnswerPending()) << "no note";
    EXPECT_EQ(reply.good, 1);
    EXPECT_EQ(macOf(reply.fName), "?koda.qob");
    FSSpec spec;
    ASSERT_EQ(FSMakeFSSpec(reply.vRefNum, 0, reply.fName, &spec), fnfErr);
    ASSERT_EQ(FSpCreate(&spec, kitFourCC("VXK "), kitFourCC("VXKD"), 0), noErr);
    EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
    FSpDelete(&spec);
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

// Letters of the program that the code page lacks (pi, less-or-equal) and
// those it has, in a caption (the Window menu lists the program's
// documents only: the next test).
TEST(WindowsNames, CaptionsAndTheWindowMenuShowTheProgramsLetters) {
    if (!progRunning()) GTEST_SKIP() << "no display";
    // "Grüße_ærø π≤" in Mac Roman.
    const char title[] = "\x0CGr\x9F\xA7\x65_\xBEr\xBF \xB9\xB2";
    const std::wstring shown = std::wstring(kGruesse) + L" \u03C0\u2264";
    int16_t x, y;
    hostGetMdiClientOrigin(&x, &y);
    Rect r = {int16_t(y + 20), int16_t(x + 20), int16_t(y + 220), int16_t(x + 320)};
    WindowPtr w = NewCWindow(nullptr, &r, reinterpret_cast<ConstStr255Param>("\003abc"), true, zoomDocProc,
                             WindowPtr(-1), true, 0);
    ASSERT_NE(w, nullptr);
    turns(3);
    SetWTitle(w, reinterpret_cast<ConstStr255Param>(title));
    turns(3);
    EXPECT_EQ(captionOf(ASI_GethWnd(w)), shown);
    DisposeWindow(w);
    // Made with such a title from the start.
    w = NewCWindow(nullptr, &r, reinterpret_cast<ConstStr255Param>(title), true, zoomDocProc, WindowPtr(-1), true, 0);
    ASSERT_NE(w, nullptr);
    turns(3);
    EXPECT_EQ(captionOf(ASI_GethWnd(w)), shown);
    DisposeWindow(w);
    turns(3);
}

// Dropped (as File > Open and a recent file reach it too, by its UTF-16
// path), the file opens as a table whose window, caption and Window menu
// show the name with '?' for each letter the program lacks.
TEST(WindowsNames, AFileWhoseNameHoldsLettersTheProgramLacksOpensWithANote) {
    if (!progRunning()) GTEST_SKIP() << "no display";
    std::wstring folder = wideTemp("winnames-open");
    // "Жёлтый ½ ü.txt": Cyrillic and the half are not in Mac Roman; ü is.
    std::wstring leaf = L"\u0416\u0451\u043B\u0442\u044B\u0439 \u00BD \u00FC.txt";
    std::wstring path = folder + leaf;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    const char text[] = "x\r\n1\r\n2\r\n";
    DWORD put = 0;
    WriteFile(f, text, DWORD(std::strlen(text)), &put, nullptr);
    CloseHandle(f);
    std::wstring note;
    progAnswerWindow("QOB: For Your Information", [&](HWND box) {
        note = boxText(box);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    });
    WindowPtr before = FrontWindow();
    hostOpenDroppedFiles(hostFrameWnd, dropOf(path));
    turns(5);
    EXPECT_FALSE(progAnswerPending()) << "no note";
    EXPECT_EQ(note, L"The name of the file \u201C" + leaf +
                        L"\u201D holds letters this program does not have (\u0416\u0451\u043B\u0442\u044B\u0439"
                        L"\u00BD). The file keeps its name; the program shows it as \u201C?????? ? \u00FC.txt\u201D.");
    WindowPtr table = FrontWindow();
    ASSERT_NE(table, before) << "the table did not open";
    EXPECT_EQ(captionOf(ASI_GethWnd(table)), L"?????? ? \u00FC");
    EXPECT_NE(windowMenuTexts().find(L"?????? ? \u00FC"), std::wstring::npos) << windowMenuTexts().c_str();
    // The status bar's help for that item, in the program's characters as
    // the bar keeps its text (u-umlaut is 0x9F), was the code page's bytes.
    EXPECT_EQ(windowItemHelp(L"?????? ? \u00FC"), "Select the window titled: ?????? ? \x9F");
    appCloseWindow(table, winObjectOf(table));
    turns(5);
    DeleteFileW(path.c_str());
}
