// Font preferences: the [Fonts] keys of the INI file read and written for
// the shell's text styles, and the Choose Font dialog over template 1542
// that lets the user pick each of the three styles.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/hostglobals.h"
#include <commdlg.h>
#include "host/logic/fontprefs.h"
#include "kit/text.h"
#include "resources/win/resource_ids.h"
#include "shell/prefs.h"
#include "shell/services.h"
#include "shell/winobj.h"

struct FontStyleTexts {
    char face[iniFontValueSize], size[iniFontValueSize], style[iniFontValueSize];
};

// The three styles as read when the dialog opened (Cancel after Apply
// writes them back), and the texts the last Apply chose, which the shell's
// write-back takes instead of turning its numbers into names again.
static FontStyleTexts gKept[3];
static FontStyleTexts gChosen;
static int16_t gChosenKind = -1;
static bool gChanged;
static LOGFONTA gLogFont;
static char gStyleBuf[64];

static void pstrFromC(unsigned char *dst, const char *s) {
    std::strncpy(reinterpret_cast<char *>(dst), s, 255);
    reinterpret_cast<char *>(dst)[255] = 0;
    hostCStrToPStr(reinterpret_cast<char *>(dst));
}

static void copyFace(char *face, const std::string &text) {
    size_t n = text.size() < size_t(iniFontValueSize - 1) ? text.size() : size_t(iniFontValueSize - 1);
    std::memcpy(face, text.data(), n);
    face[n] = 0;
}

// The settings file keeps a face in UTF-8; here it is in the program's
// characters, as the font manager names it.
static void readFontPref(int16_t kind, FontStyleTexts *t) {
    iniRulesReadFontPref(&hostWinProfile, kind, t->face, t->size, t->style);
    copyFace(t->face, ASI_WideToMac(ASI_Utf8ToWide(t->face).c_str(), nullptr));
}
static void writeFontPref(int16_t kind, const FontStyleTexts &t) {
    std::string face = ASI_Utf8FromWide(ASI_MacToWide(t.face, int32_t(std::strlen(t.face))).c_str());
    iniRulesWriteFontPref(&hostWinProfile, kind, face.c_str(), t.size, t.style);
}

void iniReadFontPref(int16_t style, unsigned char *face, unsigned char *size, unsigned char *styleName) {
    FontStyleTexts t;
    readFontPref(style, &t);
    pstrFromC(face, t.face);
    pstrFromC(size, t.size);
    pstrFromC(styleName, t.style);
}

int16_t iniFontStyleCode(ConstStr255Param name) {
    char c[256];
    std::memcpy(c, name + 1, name[0]);
    c[name[0]] = 0;
    return iniFontStyleBits(c);
}

void iniWriteFontPrefs(int16_t kind, int16_t font, int16_t size, int16_t face) {
    if (kind == -1) {
        for (int16_t k = 0; k < 3; k++) {
            const FontStyleTexts &t = gKept[k];
            if (t.face[0] && t.size[0] && t.style[0]) writeFontPref(k, t);
        }
        return;
    }
    if (kind == gChosenKind) {
        writeFontPref(kind, gChosen);
        gChosenKind = -1;
        return;
    }
    // A choice made elsewhere than in the dialog comes as numbers.
    Str255 name;
    GetFontName(font, name);
    FontStyleTexts t;
    std::memcpy(t.face, name + 1, name[0] < iniFontValueSize ? name[0] : iniFontValueSize - 1);
    t.face[name[0] < iniFontValueSize ? name[0] : iniFontValueSize - 1] = 0;
    std::snprintf(t.size, sizeof t.size, "%d", size);
    std::strcpy(t.style, iniFontStyleName(int16_t(face & 3)));
    if (t.face[0] && size > 0 && size < 100) writeFontPref(kind, t);
}

static void fontBox(HWND owner, const char *text) { MessageBoxA(owner, text, "QOB Error", MB_ICONEXCLAMATION | MB_OK); }

void iniFontDialogShow(HWND dlg, int16_t kind, const char *face, const char *size, const char *style) {
    static const char *const samples[3] = {"Text", "Headings", "Titles"};
    SetDlgItemTextA(dlg, 1092, samples[kind >= 0 && kind <= 2 ? kind : 0]);
    std::wstring wideFace = ASI_MacToWide(face, int32_t(std::strlen(face)));
    SendDlgItemMessageW(dlg, 1136, CB_SELECTSTRING, WPARAM(-1), LPARAM(wideFace.c_str()));
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(1136, CBN_SELCHANGE), LPARAM(GetDlgItem(dlg, 1136)));
    SendDlgItemMessageA(dlg, 1137, CB_SELECTSTRING, WPARAM(-1), LPARAM(style));
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(1137, CBN_SELCHANGE), LPARAM(GetDlgItem(dlg, 1137)));
    if (SendDlgItemMessageA(dlg, 1138, CB_SELECTSTRING, WPARAM(-1), LPARAM(size)) == CB_ERR)
        SetDlgItemTextA(dlg, 1138, size);
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(1138, CBN_SELCHANGE), LPARAM(GetDlgItem(dlg, 1138)));
    InvalidateRect(dlg, nullptr, TRUE);
}

// The selected item's text of a combo box; false when nothing is selected.
static bool comboSelection(HWND dlg, int id, char *out, int size) {
    LRESULT sel = SendDlgItemMessageA(dlg, id, CB_GETCURSEL, 0, 0);
    out[0] = 0;
    if (sel == CB_ERR) return false;
    LRESULT len = SendDlgItemMessageA(dlg, id, CB_GETLBTEXTLEN, WPARAM(sel), 0);
    if (len == CB_ERR || len >= size) return true;  // too long to keep: counts as empty
    SendDlgItemMessageA(dlg, id, CB_GETLBTEXT, WPARAM(sel), LPARAM(out));
    return true;
}

// The same for the face list, whose names Windows gives in UTF-16: in the
// program's characters.
static bool faceSelection(HWND dlg, char *out) {
    LRESULT sel = SendDlgItemMessageW(dlg, 1136, CB_GETCURSEL, 0, 0);
    out[0] = 0;
    if (sel == CB_ERR) return false;
    LRESULT len = SendDlgItemMessageW(dlg, 1136, CB_GETLBTEXTLEN, WPARAM(sel), 0);
    if (len == CB_ERR || len >= iniFontValueSize) return true;  // too long to keep: counts as empty
    wchar_t face[iniFontValueSize + 1] = L"";
    SendDlgItemMessageW(dlg, 1136, CB_GETLBTEXT, WPARAM(sel), LPARAM(face));
    copyFace(out, ASI_WideToMac(face, nullptr));
    return true;
}

static int16_t checkedKind(HWND dlg) {
    if (IsDlgButtonChecked(dlg, 1001)) return 0;
    if (IsDlgButtonChecked(dlg, 1002)) return 1;
    return 2;
}

void iniFontDialogApply(HWND dlg) {
    int16_t kind = checkedKind(dlg);
    FontStyleTexts t;
    if (!faceSelection(dlg, t.face)) {
        fontBox(dlg, "Unable to apply font preference.  No font name selected.");
        return;
    }
    if (!comboSelection(dlg, 1137, t.style, sizeof t.style)) {
        fontBox(dlg, "Unable to apply font preference.  No font style selected.");
        return;
    }
    if (!comboSelection(dlg, 1138, t.size, sizeof t.size)) {
        GetDlgItemTextA(dlg, 1138, t.size, sizeof t.size);
        if (!iniFontSizeTextOk(t.size)) {
            fontBox(dlg, "Unable to apply font preference.  Invalid font size.");
            return;
        }
    }
    // An item without text has nothing to apply; the dialog says nothing
    // rather than show an empty message.
    if (!t.face[0] || !t.size[0] || !t.style[0]) return;
    gChosen = t;
    gChosenKind = kind;
    Str255 pface;
    pstrFromC(pface, t.face);
    int16_t fnum = 0;
    GetFNum(pface, &fnum);
    int size = 0;
    std::sscanf(t.size, "%d", &size);
    prefApplyFontChoice(kind, fnum, int16_t(size), iniFontStyleBits(t.style));
    gChosenKind = -1;
}

static void readKept(int16_t kind) { readFontPref(kind, &gKept[kind]); }

UINT_PTR CALLBACK iniFontDialogHook(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    switch (msg) {
        case WM_INITDIALOG:
            CheckDlgButton(dlg, 1001, BST_CHECKED);
            for (int16_t k = 0; k < 3; k++) readKept(k);
            iniFontDialogShow(dlg, 0, gKept[0].face, gKept[0].size, gKept[0].style);
            gChanged = false;
            return 0;
        case WM_COMMAND: {
            int id = LOWORD(wp);
            if (id >= 1001 && id <= 1003) {
                if (!IsDlgButtonChecked(dlg, id)) return 0;
                FontStyleTexts t;
                readFontPref(int16_t(id - 1001), &t);
                iniFontDialogShow(dlg, int16_t(id - 1001), t.face, t.size, t.style);
                return 1;
            }
            if (id == 1026) {
                gChanged = true;
                iniFontDialogApply(dlg);
                winRefreshFront();
            } else if (id == 1038) {
                if (!hostWinHelp(dlg, HELP_CONTEXT, 626)) MessageBeep(0xFFFFFFFF);
            } else if (id == IDOK) {
                iniFontDialogApply(dlg);
            } else if (id == IDCANCEL && gChanged) {
                prefApplyFontChoice(int16_t(65535), 0, 0, 0);
            }
            return 0;
        }
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
            if (hostTestSysFlags(hostFlagWin32s)) return 0;
            SetBkColor(HDC(wp), GetSysColor(COLOR_BTNFACE));
            return UINT_PTR(GetSysColorBrush(COLOR_BTNFACE));
        default: return 0;
    }
}

void iniRunFontDialog(void) {
    CHOOSEFONTA cf;
    std::memset(&cf, 0, sizeof cf);
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = hostFrameWnd;
    cf.lpLogFont = &gLogFont;
    cf.lpszStyle = gStyleBuf;
    cf.Flags = CF_SCREENFONTS | CF_SHOWHELP | CF_ENABLEHOOK | CF_ENABLETEMPLATE | CF_INITTOLOGFONTSTRUCT | CF_APPLY |
               CF_ANSIONLY | CF_LIMITSIZE;
    cf.hInstance = hostInstance;
    cf.lpTemplateName = MAKEINTRESOURCEA(hostDlgChooseFont);
    cf.lpfnHook = iniFontDialogHook;
    cf.nSizeMin = 9;
    cf.nSizeMax = 40;
    hostSetSystemDialogUp(1);
    palHideAll();
    ChooseFontA(&cf);
    palShowAll();
    hostSetSystemDialogUp(0);
}
