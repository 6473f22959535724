// INI preferences and the recent-file list on the Windows profile calls,
// always with the bare name "QOB.INI" (the file in the system's INI folder).
#include <cstring>
#include <string>
#include <vector>

#include "host/hostglobals.h"
#include "display/services.h"
#include "foundation/alerts.h"
#include "foundation/services.h"
#include "foundation/tbutil.h"
#include "io/services.h"
#include "kit/asi_win.h"
#include "shell/appmain.h"
#include "shell/appstate.h"
#include "shell/menus.h"
#include "shell/services.h"
#include "shell/winobj.h"
#include "table/services.h"
#include "table/smdata.h"

// The profile's texts are UTF-8 on this side (paths among them) and go to
// the file through the wide calls, in a file kept in UTF-16 so that no
// letter of a path outside the code page is lost.
static const wchar_t *iniPathW(void) {
    // Converted once, on first use, and kept in a static, so the pointer handed out stays valid
    // for later calls.
    static std::wstring path = ASI_Utf8ToWide(hostIniPath);
    return path.c_str();
}
// Returns a temporary string. Its c_str() lasts until the end of the full expression that uses it,
// so take it inside the argument list of the call and do not store it.
static std::wstring iniW(const char *s) { return ASI_Utf8ToWide(s); }

// The profile call returns an unsigned number; the cast brings a negative value or default back as
// negative.
static int32_t winGetInt(const char *s, const char *k, int32_t def) {
    return int32_t(GetPrivateProfileIntW(iniW(s).c_str(), iniW(k).c_str(), def, iniPathW()));
}
// Fills buf with NUL-terminated UTF-8 and returns the length without the NUL. A null or zero-sized
// buffer gives 0 and is not written to.
static int32_t winGetString(const char *s, const char *k, const char *def, char *buf, int32_t size) {
    if (!buf || size <= 0) return 0;
    // A text never has more UTF-16 units than UTF-8 bytes, so this many units hold whatever could
    // fit in buf.
    std::vector<wchar_t> wide(size_t(size) + 1, L'\0');
    GetPrivateProfileStringW(iniW(s).c_str(), k ? iniW(k).c_str() : nullptr, iniW(def).c_str(), wide.data(),
                             DWORD(wide.size()), iniPathW());
    std::string u = ASI_Utf8FromWide(wide.data());
    // Leaves room for the NUL, then the next line steps back over continuation bytes. With size 4
    // and the text "abé" (61 62 C3 A9), n starts at 3, u[3] is A9, n drops to 2 and buf gets "ab".
    size_t n = u.size() < size_t(size - 1) ? u.size() : size_t(size - 1);
    while (n > 0 && n < u.size() && (uint8_t(u[n]) & 0xC0) == 0x80) n--;  // no letter cut in two
    std::memcpy(buf, u.data(), n);
    buf[n] = 0;
    return int32_t(n);
}
// A null v removes the key and a null k removes the whole section, as WritePrivateProfileString
// defines it; an empty v is different and stores an empty value. The converted texts are named
// here so that they outlive the call that takes their pointers.
static void winPut(const char *s, const char *k, const char *v) {
    std::wstring key = k ? iniW(k) : std::wstring(), value = v ? iniW(v) : std::wstring();
    WritePrivateProfileStringW(iniW(s).c_str(), k ? key.c_str() : nullptr, v ? value.c_str() : nullptr, iniPathW());
}

// The profile calls write a file they create in the code page; one that
// begins with the UTF-16 byte-order mark they keep in UTF-16. A file of an
// earlier run, in the code page, is turned into UTF-16 with all it holds.
void hostIniMakeUnicode(void) {
    // The profile calls look for a bare name in the Windows directory, but CreateFileW would look
    // in the current one, so the full path is built here.
    wchar_t dir[MAX_PATH];
    UINT n = GetWindowsDirectoryW(dir, MAX_PATH);
    // When the buffer is too small the call returns the size it needs and not a length, so a
    // result of MAX_PATH or more means that dir holds no path.
    if (n == 0 || n >= MAX_PATH) return;
    std::wstring path = std::wstring(dir) + L"\\" + iniPathW();
    std::string old;
    // When there is no file yet, old stays empty and the steps below create one that holds only
    // the byte-order mark, ready for the first profile write.
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
        LARGE_INTEGER size;
        // The limit of 1 MiB also keeps the size within the DWORD and int casts further down.
        if (!GetFileSizeEx(f, &size) || size.QuadPart > (1 << 20)) {
            CloseHandle(f);
            return;  // not a settings file of ours: left as it is
        }
        old.resize(size_t(size.QuadPart));
        DWORD got = 0;
        // An empty file needs no read. A short read counts as failure, since going on would
        // replace the settings with only a part of them.
        bool ok = old.empty() || (ReadFile(f, &old[0], DWORD(old.size()), &got, nullptr) && got == old.size());
        CloseHandle(f);
        if (!ok) return;
        if (old.size() >= 2 && uint8_t(old[0]) == 0xFF && uint8_t(old[1]) == 0xFE) return;  // UTF-16 already
    }
    // Stored little-endian, this becomes the bytes FF FE that the test above looks for, so a
    // converted file is left alone on the next run.
    std::wstring text(1, wchar_t(0xFEFF));
    if (!old.empty()) {
        // The first call only measures, the second fills the string. If the text cannot be
        // converted the old file stays as it is.
        int m = MultiByteToWideChar(CP_ACP, 0, old.data(), int(old.size()), nullptr, 0);
        if (m <= 0) return;
        std::wstring body(size_t(m), L'\0');
        MultiByteToWideChar(CP_ACP, 0, old.data(), int(old.size()), &body[0], m);
        text += body;
    }
    // Written beside it in full, then put in its place in one step.
    std::wstring tmp = path + L".new";
    HANDLE t = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (t == INVALID_HANDLE_VALUE) return;
    DWORD bytes = DWORD(text.size() * sizeof(wchar_t)), put = 0;
    // Flushed before the rename, so that the new name does not come to stand for data still
    // waiting to be written.
    bool ok = WriteFile(t, text.data(), bytes, &put, nullptr) && put == bytes && FlushFileBuffers(t);
    // The file was opened without sharing, so it has to be closed before it can be moved.
    CloseHandle(t);
    // If the write or the move fails, only the temporary file is removed and the old settings stay
    // in place.
    if (!ok || !MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        DeleteFileW(tmp.c_str());
}
// The table through which the iniRules functions reach the profile: read a number, read a text,
// write a text. The order must match the members of HostProfile.
const HostProfile hostWinProfile = {winGetInt, winGetString, winPut};
static const HostProfile *const P = &hostWinProfile;

static int16_t iniInt(const char *key, int32_t def) { return iniRulesReadInt(P, key, def); }

// Any stored value but 1 turns the dialogs off. With 1 or no key the system decides: yes with the
// Win95 flag, on NT only from major version 4, and no when neither flag is set.
Boolean iniUseWin95Dialogs(void) {
    if (iniInt("UseWin95Dialogs", 1) != 1) return 0;
    if (hostTestSysFlags(hostFlagWin95)) return 1;
    if (hostTestSysFlags(hostFlagWinNT)) return hostWinMajor >= 4;
    return 0;
}
Boolean iniReadUseMacButtonOrder(void) { return iniInt("UseMacButtonOrder", 0) == 1; }
Boolean iniReadNoRotatedText(void) { return iniInt("NoRotatedText", 0) == 1; }
// Compared with iniDebugAccessCode and not with 1, unlike the switches around it.
Boolean iniReadDebugMenu(void) { return iniInt("AddDebugItemsToHelpMenu", 0) == iniDebugAccessCode; }
Boolean iniReadShowHelpIds(void) { return iniInt("ShowHelpIDs", 0) == 1; }
// On by default: a missing key counts as 1, while another number, such as 2, turns it off.
Boolean iniReadGdiMemChecking(void) { return iniInt("UseGDIMemChecking", 1) == 1; }
Boolean iniReadFreeSpaceChecking(void) { return iniInt("UseFreeSpaceChecking", 1) == 1; }
// This and the next four return the stored number itself, so a caller can meet values other than 0
// and 1.
int16_t iniReadShowSplash(void) { return iniInt("ShowSplashScreen", 1); }
int16_t iniReadShowBuildNum(void) { return iniInt("ShowBuildNum", 0); }
int16_t iniReadSpinUseGdiOnly(void) { return iniInt("SpinUseGDIOnly", 0); }
int16_t iniReadSpinWin32UseDdb(void) { return iniInt("SpinWin32UseDDB", 0); }
int16_t iniReadPref2(void) { return iniInt("Pref2", 12); }
void iniWritePref2(int16_t value) { iniRulesWriteInt(P, "Pref2", value); }
void iniWriteSpinUseGdiOnly(int16_t on) { winPut("Preferences", "SpinUseGDIOnly", on ? "1" : "0"); }

// Reading has a side effect: the matching system flag is set or cleared to agree with the file. A
// missing key counts as shown.
static int16_t iniReadShown(const char *key, uint32_t flag) {
    if (iniInt(key, 1) == 1) {
        hostSetSysFlags(flag);
        return 1;
    }
    hostClearSysFlags(flag);
    return 0;
}
// Changes the file and the flag together, so that a later iniReadShown gives the state the flag
// already has.
static void iniWriteShown(const char *key, uint32_t flag, int16_t on) {
    winPut("Preferences", key, on ? "1" : "0");
    if (on) hostSetSysFlags(flag);
    else hostClearSysFlags(flag);
}
int16_t iniReadShowStatusBar(void) { return iniReadShown("ShowStatusBar", hostFlagStatusBar); }
int16_t iniReadShowToolBar(void) { return iniReadShown("ShowToolBar", hostFlagToolBar); }
void iniWriteShowStatusBar(int16_t on) { iniWriteShown("ShowStatusBar", hostFlagStatusBar, on); }
void iniWriteShowToolBar(int16_t on) { iniWriteShown("ShowToolBar", hostFlagToolBar, on); }

// No size is passed on, so buf must be as large as iniRulesReadText may fill.
int16_t iniReadPrefDir(char *buf) { return iniRulesReadText(P, "Preferences", "PrefDir", buf); }
// A null dir removes the key, through winPut.
void iniWritePrefDir(const char *dir) { winPut("Preferences", "PrefDir", dir); }
int16_t iniReadRealTimeCapture(char *buf) { return iniRulesReadText(P, "RealTimeDataCapture", "COMMSettings", buf); }
void iniWriteRealTimeCapture(const char *text) { winPut("RealTimeDataCapture", "COMMSettings", text); }

void iniReadClockPrefs(int16_t *show, int16_t *seconds, int16_t *twelve) {
    iniRulesReadClockPrefs(P, show, seconds, twelve);
}

void iniWriteClockPrefs(int16_t show, int16_t seconds, int16_t twelve) {
    iniRulesWriteClockPrefs(P, show, seconds, twelve);
    // The old flags are kept so that the timer is touched only when the clock appears or
    // disappears. Changing just the seconds option of a visible clock leaves the timer running.
    uint32_t before = HostSysFlags;
    uint32_t after = iniClockFlagsAfter(before, show, seconds, twelve);
    if ((before & hostFlagClock) && !(after & hostFlagClock)) KillTimer(hostFrameWnd, hostClockTimer);
    if (!(before & hostFlagClock) && (after & hostFlagClock)) SetTimer(hostFrameWnd, hostClockTimer, 1000, nullptr);
    // Stored before the refresh, so that sbRefresh runs with the new flags in place.
    HostSysFlags = after;
    if (after != before) sbRefresh();
}

static void iniRectOf(HWND w, HostIniRect *r) {
    RECT rc;
    GetWindowRect(w, &rc);
    *r = {rc.left, rc.top, rc.right, rc.bottom};
}

int16_t iniReadMainWindow(int32_t rect[4]) {
    HostIniRect desk, bar;
    iniRectOf(GetDesktopWindow(), &desk);
    // The taskbar is not looked for under Win32s. Without one, bar is never filled, and a null
    // pointer is passed in its place.
    HWND tray = hostIsWin32s() ? nullptr : FindWindowA("Shell_TrayWnd", nullptr);
    if (tray) iniRectOf(tray, &bar);
    return iniRulesReadMainWindow(P, rect, &desk, tray ? &bar : nullptr);
}

void iniWriteMainWindow(void) {
    // Without a frame window nothing is written and the position saved earlier remains.
    if (!hostFrameWnd) return;
    RECT r;
    GetWindowRect(hostFrameWnd, &r);
    // The corners become a position and a size: left 100 and right 740 give a width of 640. The
    // maximized state goes along separately, because the rectangle is then that of the maximized
    // window.
    iniRulesWriteMainWindow(P, IsZoomed(hostFrameWnd) != 0, r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void iniReadPalettePos(int16_t index, int16_t *a, int16_t *b, int16_t *c) { iniRulesReadPalettePos(P, index, a, b, c); }
void iniWritePalettePos(int16_t index, int16_t a, int16_t b, int16_t c) { iniRulesWritePalettePos(P, index, a, b, c); }

// Recent files and the File-menu switches.
static uint16_t hostPendingRecent = 65535;
static int16_t hostExitRequested;

int16_t iniReadRecentFile(char *buf, int16_t n) { return iniRulesReadRecentFile(P, buf, n); }
void iniWriteRecentFile(const char *path, int16_t n) { iniRulesWriteRecentFile(P, path, n); }
void iniPushRecentFile(const char *path) { iniRulesPushRecentFile(P, path); }

// The menu shows the paths in the program's characters ('?' for a letter
// it lacks); the list keeps them whole for opening.
void iniLoadRecentFilesMenu(void) {
    char buf[iniRecentPathSize];
    // Stops at the first slot that iniReadRecentFile reports as 0, so entries after a gap are not
    // added.
    for (int16_t n = 1; n <= 4 && iniReadRecentFile(buf, n); n++) {
        std::string mac = ASI_WideToMac(ASI_Utf8ToWide(buf).c_str(), nullptr);
        char shown[512];
        size_t len = mac.size() < sizeof shown - 1 ? mac.size() : sizeof shown - 1;
        std::memcpy(shown, mac.data(), len);
        shown[len] = 0;
        // Shortening works on the C string and so comes before the conversion in place to a Pascal
        // string, whose length byte can count no further than 255.
        hostShortenRecentPath(shown);
        hostCStrToPStr(shown);
        menuAddRecentFile(reinterpret_cast<ConstStr255Param>(shown));
    }
}

void hostRememberRecentFile(const char *path) {
    // A false result leaves the menu as it is.
    if (!iniRulesRememberRecentFile(P, path)) return;
    // The loader only appends, so the old entries must go first or they would appear twice.
    menuClearRecentFiles();
    iniLoadRecentFilesMenu();
}

int16_t hostFileMenuFixedItems(void) { return hostIsWin32s() ? 14 : 16; }
void hostSetRecentFileToOpen(uint16_t item) { hostPendingRecent = item; }
// Reading does not reset the value; it starts at 65535 and stays until the next
// hostSetRecentFileToOpen.
uint16_t hostRecentFileToOpen(void) { return hostPendingRecent; }
int16_t hostIsExitRequested(void) { return hostExitRequested; }
void hostSetExitRequested(int16_t value) { hostExitRequested = value; }
