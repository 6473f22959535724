// Test double for the Windows host's services beyond the headless host, for
// the shell's tests: the window metrics and MDI state come from the test
// controls, the INI keys from the headless host's INI file, and the calls
// the tests look for are recorded.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/headless/headless.h"
#include "host/logic/iniprefs.h"
#include "host/services.h"
#include "host/spinini.h"
#include "kit/asi.h"
#include "shell/menus.h"
#include "shell/tests/doubles/doubles.h"
#ifdef _WIN32
void hostRestoreIfIconic(HWND__ *) {}
#endif

int16_t hostScrollBarWidth = 16;
// These variables sit outside StandinControls, so they are changed only through their own setters
// below and hold their values from one test to the next until set again.
static int16_t gExitRequested;
static int16_t gLastOn, gLastMenu, gLastItem;

Boolean hostIsMainIconic(void) { return standinControls()->mainIconic; }
Boolean hostIsWindowIconic(WindowPtr) { return 0; }
int16_t hostFpuMaskIdle(void) { return 0; }
// Only mode 1 counts as maximised; any other value clears the flag that hostIsMdiMaximized reads.
void hostMdiMaximize(WindowPtr, int16_t mode) { standinControls()->mdiMaximized = mode == 1; }
void hostCascadeWindows(void) {}
void hostTileWindows(void) {}
void hostArrangeIcons(void) {}
void hostGetMdiClientOrigin(int16_t *x, int16_t *y) {
    *x = standinControls()->clientH;
    *y = standinControls()->clientV;
}
void hostGetMdiClientSize(int16_t *w, int16_t *h) {
    *w = standinControls()->clientWidth;
    *h = standinControls()->clientHeight;
}
// The size comes from the window's own portRect, not from the test controls, and a null window
// measures 0 by 0.
void hostGetWindowClientSize(WindowPtr w, int16_t *width, int16_t *height) {
    *width = w ? (int16_t)(w->portRect.right - w->portRect.left) : 0;
    *height = w ? (int16_t)(w->portRect.bottom - w->portRect.top) : 0;
}
// Succeeds only while the controls say maximised, and a refused call leaves no trace. The size is
// recorded but not stored, so hostGetRestoredSize keeps answering what the test set. A call with
// 640 and 480 records "hostSetRestoredSize 640 480".
Boolean hostSetRestoredSize(WindowPtr, int16_t width, int16_t height) {
    if (!standinControls()->mdiMaximized) return 0;
    char t[64];
    std::snprintf(t, sizeof t, "hostSetRestoredSize %d %d", width, height);
    standinTraceAdd(t);
    return 1;
}
// A restoredWidth of 0 or less means the test gave no restored size. On a 0 answer neither output
// is written, so the caller must not read them.
Boolean hostGetRestoredSize(WindowPtr, int16_t *width, int16_t *height) {
    if (!standinControls()->mdiMaximized || standinControls()->restoredWidth <= 0) return 0;
    *width = standinControls()->restoredWidth;
    *height = standinControls()->restoredHeight;
    return 1;
}
void hostFrameBorderSize(int16_t *w, int16_t *h) {
    *w = standinControls()->frameWidth;
    *h = standinControls()->frameHeight;
}
void hostCaptionHeight(int16_t *h) { *h = standinControls()->captionHeight; }
void hostCaptionButtonWidth(int16_t *w, int16_t *second) {
    *w = standinControls()->captionButtonWidth;
    *second = 0;
}
int32_t hostShowHelpTopic(int32_t topic) {
    char line[40];
    std::snprintf(line, sizeof line, "hostShowHelpTopic %ld", (long)topic);
    standinTraceAdd(line);
    return 1;
}
Boolean hostIsMdiMaximized(void) { return standinControls()->mdiMaximized; }
// As in hostMdiMaximize, exactly 1 sets the flag and other nonzero values clear it.
void hostSetMdiMaximized(int16_t on) { standinControls()->mdiMaximized = on == 1; }
void hostSetCreatingWindow(int16_t) {}
void hostSetLastMenuCommand(int16_t on, int16_t menu, int16_t item) {
    gLastOn = on;
    gLastMenu = menu;
    gLastItem = item;
}
// Both outputs are filled even when the returned flag is 0, so the caller has to test the result
// before using the menu and item.
int16_t hostGetLastMenuCommand(int16_t *menu, int16_t *item) {
    *menu = gLastMenu;
    *item = gLastItem;
    return gLastOn;
}
int16_t hostCheckPendingUpdate(void) { return 0; }
int16_t hostScreenDepth(void) { return standinControls()->screenDepth; }
int16_t hostOwnsWindowClose(void) { return 1; }
// The call is recorded whatever the answer; the test picks that answer through pendingFiles.
int16_t hostPostPendingFileList(void) {
    standinTraceAdd("hostPostPendingFileList");
    return standinControls()->pendingFiles;
}
void hostSetSplashHold(int16_t on) { standinTraceAdd(on ? "hostSetSplashHold 1" : "hostSetSplashHold 0"); }
void iniLoadRecentFilesMenu(void) { standinTraceAdd("iniLoadRecentFilesMenu"); }
int16_t hostFileMenuFixedItems(void) { return hostIsWin32s() ? 14 : 16; }
void hostSetRecentFileToOpen(uint16_t item) {
    char line[48];
    std::snprintf(line, sizeof line, "hostSetRecentFileToOpen %u", unsigned(item));
    standinTraceAdd(line);
}
int16_t hostIsExitRequested(void) { return gExitRequested; }
void hostSetExitRequested(int16_t value) { gExitRequested = value; }

// A missing or empty key answers 0 and leaves buf as it was. Otherwise up to 255 characters and
// the terminator are copied with no length check, so buf needs room for 256 bytes.
int16_t iniReadPrefDir(char *buf) {
    char v[256];
    if (!headlessIniRead("Preferences", "PrefDir", v, sizeof v) || !v[0]) return 0;
    std::strcpy(buf, v);
    return 1;
}
void iniWritePrefDir(const char *dir) { headlessIniWrite("Preferences", "PrefDir", dir); }
// 12 is the default for a missing or empty key.
int16_t iniReadPref2(void) {
    char v[32];
    if (!headlessIniRead("Preferences", "Pref2", v, sizeof v) || !v[0]) return 12;
    return (int16_t)std::atoi(v);
}
void iniWritePref2(int16_t value) {
    char v[16];
    std::snprintf(v, sizeof v, "%d", value);
    headlessIniWrite("Preferences", "Pref2", v);
}
// The default applies only when the key is missing or empty. The test looks at the text, not the
// number, so a stored "0" returns 0 even where def is 1, and text that does not start with a
// number also gives 0 through atoi.
static int16_t iniKey(const char *key, int16_t def) {
    char v[32];
    if (!headlessIniRead("Preferences", key, v, sizeof v) || !v[0]) return def;
    return (int16_t)std::atoi(v);
}
static void iniPutKey(const char *key, int16_t value) {
    char v[16];
    std::snprintf(v, sizeof v, "%d", value);
    headlessIniWrite("Preferences", key, v);
}
int16_t iniReadShowToolBar(void) { return iniKey("ShowToolBar", 1); }
int16_t iniReadShowStatusBar(void) { return iniKey("ShowStatusBar", 1); }
// Any nonzero value is stored as 1, so the key holds only "0" or "1".
void iniWriteShowToolBar(int16_t on) { iniPutKey("ShowToolBar", on ? 1 : 0); }
void iniWriteShowStatusBar(int16_t on) { iniPutKey("ShowStatusBar", on ? 1 : 0); }
void iniReadClockPrefs(int16_t *show, int16_t *seconds, int16_t *twelve) {
    *show = iniKey("ClockShow", 0);
    *seconds = iniKey("ClockShowSeconds", 0);
    *twelve = iniKey("ClockUse12HrFormat", 0);
}
// The clock keys, and the clock started or stopped as the host does.
static int16_t gClockRunning;
int16_t standinClockRunning(void) { return gClockRunning; }
// Unlike the tool bar and status bar keys, the three values are stored as given. The running state
// follows the last write here and not the INI file, so reading the clock keys does not start the
// clock.
void iniWriteClockPrefs(int16_t show, int16_t seconds, int16_t twelve) {
    iniPutKey("ClockShow", show);
    iniPutKey("ClockShowSeconds", seconds);
    iniPutKey("ClockUse12HrFormat", twelve);
    gClockRunning = show;
}
int16_t iniReadSpinUseGdiOnly(void) { return iniKey("SpinUseGDIOnly", 0); }
void iniWriteSpinUseGdiOnly(int16_t on) { iniPutKey("SpinUseGDIOnly", on ? 1 : 0); }
int16_t iniReadSpinWin32UseDdb(void) { return iniKey("SpinWin32UseDDB", 0); }
// The palette keys through the host's own rules, over the headless INI file.
static int32_t profileGetString(const char *section, const char *key, const char *def, char *buf, int32_t size) {
    // def is used only when the read fails, and snprintf cuts it to fit size. The result is the
    // length of the text in buf without its terminator.
    if (!headlessIniRead(section, key, buf, size)) std::snprintf(buf, (size_t)size, "%s", def);
    return (int32_t)std::strlen(buf);
}
static int32_t profileGetInt(const char *section, const char *key, int32_t def) {
    char v[32];
    // Only a failed read gives def. A key that is present but empty gives 0 here, where iniKey
    // would return its default.
    return headlessIniRead(section, key, v, sizeof v) ? (int32_t)std::atoi(v) : def;
}
static void profilePutString(const char *section, const char *key, const char *value) {
    headlessIniWrite(section, key, value);
}
// The initialisers are positional, so their order must follow the fields of HostProfile: integer,
// string, write.
static const HostProfile kProfile = {profileGetInt, profileGetString, profilePutString};
// The shared rules do the work and reach the headless INI file only through kProfile, so the tests
// run the palette rules themselves and not a copy.
void iniReadPalettePos(int16_t index, int16_t *a, int16_t *b, int16_t *c) {
    iniRulesReadPalettePos(&kProfile, index, a, b, c);
}
void iniWritePalettePos(int16_t index, int16_t a, int16_t b, int16_t c) {
    iniRulesWritePalettePos(&kProfile, index, a, b, c);
}
void sbShowStringResource(int16_t n) { standinTraceAdd(("sbShowStringResource " + std::to_string(n)).c_str()); }
void tbRedrawToolsButton(void) { standinTraceAdd("tbRedrawToolsButton"); }
int16_t hostAskPrefsDirectory(char *) { return 0; }
int16_t hostStubSndPlay(void *, Handle, Boolean) { return -1; }

int16_t hostInstallStatusBarHandler(void) {
    standinTraceAdd("hostInstallStatusBarHandler");
    return 0;
}
int16_t hostInstallToolBarHandler(void) {
    standinTraceAdd("hostInstallToolBarHandler");
    return 0;
}
void tbSyncWithFrontWindow(void) {}
void commResetQueues(void) { standinTraceAdd("commResetQueues"); }
int16_t hostClaLibInitialize(void) { return 0; }
Boolean hostClaLibBound(void) { return 0; }
void hostMailSend(void) {}
void hostMailLogoff(void) {}
void hostMailUnload(void) {}
void hostRemoveMemoryTask(void) { standinTraceAdd("hostRemoveMemoryTask"); }
int16_t hostCheckGdiMemory(void) { return -1; }

// Turns a C string into a Pascal string: "Bold" becomes the length 4 followed by its four letters,
// with no terminator. dst needs one byte more than the text, and the text may have at most 255
// characters, as the length is a single byte.
static void copyText(unsigned char *dst, const char *s) {
    int n = 0;
    while (s[n]) {
        dst[n + 1] = (unsigned char)s[n];
        n++;
    }
    dst[0] = (unsigned char)n;
}

// Size overrides for styles 0 to 2; 0 means the usual size.
static int16_t gFontSizes[3];
void standinSetFontSize(int16_t style, int16_t size) {
    // A style outside the table is ignored, which keeps the write inside the array.
    if (style >= 0 && style < 3) gFontSizes[style] = size;
}

void iniReadFontPref(int16_t style, unsigned char *face, unsigned char *size, unsigned char *styleName) {
    copyText(face, "Arial");
    // The range test must come before the array is indexed. After standinSetFontSize(1, 14), style
    // 1 reads "14"; without an override, style 2 reads "12" and other styles "10".
    if (style >= 0 && style < 3 && gFontSizes[style] > 0) {
        char s[8];
        std::snprintf(s, sizeof s, "%d", gFontSizes[style]);
        copyText(size, s);
    } else {
        copyText(size, style == 2 ? "12" : "10");
    }
    copyText(styleName, style == 0 ? "Regular" : "Bold");
}

// The index in names is the code returned, so the order matters: it matches QuickDraw's style
// bits, with bold 1, italic 2 and both 3. The match is exact, including case, and an unknown name
// gives 0, the same as Regular.
int16_t iniFontStyleCode(ConstStr255Param name) {
    static const char *names[4] = {"Regular", "Bold", "Italic", "Bold Italic"};
    for (int16_t i = 0; i < 4; i++) {
        const char *n = names[i];
        int len = 0;
        while (n[len]) len++;
        // Comparing lengths first tells "Bold" from "Bold Italic" and keeps the loop below from
        // reading past the end of name.
        if (name[0] != len) continue;
        bool same = true;
        for (int k = 0; k < len; k++) same = same && name[k + 1] == (unsigned char)n[k];
        if (same) return i;
    }
    return 0;
}

static StandinFontPref gFontPref;
void iniWriteFontPrefs(int16_t kind, int16_t font, int16_t size, int16_t face) {
    // The old count is read before the assignment replaces the record, so calls grows by one with
    // each write while the other fields hold only the latest values.
    gFontPref = {kind, font, size, face, gFontPref.calls + 1};
}
// The pointer leads to the live record, so a test that compares before and after must copy the
// fields first.
const StandinFontPref *standinLastFontPref(void) { return &gFontPref; }
void hostPlaySound(int16_t) { standinTraceAdd("hostPlaySound"); }
