// State and helpers shared by the modules of the Windows host layer.
#pragma once
#include <windows.h>

#include "host/logic/iniprefs.h"
#include "host/spinini.h"
#include "host/services.h"
#include "kit/asi_win.h"

// System flags beyond those of host/services.h.
enum : uint32_t {
    hostFlagClockRepaint = 0x2,
    hostFlagClock = 0x4,
    hostFlagClock12 = 0x8,
    hostFlagClockSeconds = 0x10,
    hostFlagStatusBar = 0x20,
    hostFlagToolBar = 0x40,
    hostFlagWinG = 0x800,
    hostFlagGdiCheck = 0x1000,
    hostFlagBackground = 0x2000,
    hostFlagFreeSpaceCheck = 0x8000,
    hostFlagRotatedText = 0x20000,
};

enum : UINT {
    hostMsgFileList = WM_USER + 10,
    hostMsgCommData = WM_USER + 50,
    hostClockTimer = 555,
    hostToolBarHeight = 34,
};

extern HINSTANCE hostInstance;
extern HWND hostFrameWnd, hostMdiClient, hostToolBarWnd, hostStatusBarWnd;
extern HACCEL hostAccelerators;
extern const char hostIniPath[];
extern char hostHelpPath[MAX_PATH];
extern HBRUSH hostFaceBrush;
extern HWND hostNextViewer;
extern RgnHandle hostGrayRgn;
extern uint32_t HostSysFlags;
extern uint16_t HostShellFlags;
extern int16_t hostWinMajor, hostWinMinor;
extern char sbStatusText[100];
extern char sbMemoryText[32];
extern int16_t sbBarHeight, sbPaneWidth;
extern const HostProfile hostWinProfile;

void hostSetSystemDialogUp(int16_t on);
// WinHelp on the program's help file; false, with nothing shown, when the
// file is not there.
BOOL hostWinHelp(HWND owner, UINT command, ULONG_PTR data);
Boolean hostIsCreatingWindow(void);
void hostEndSession(void);
int32_t PutFileListOnClipboard(const char *text);
Boolean hostSingleInstanceAccepts(WPARAM wp, LPARAM lp);

// Start-up.
Boolean hostRegisterClasses(HINSTANCE instance, UINT extraStyle);
void hostUnregisterClasses(HINSTANCE instance);
int16_t hostInitInstance(HINSTANCE instance, int show);

// The stack of minimised child windows.
void hostPushMinimized(HWND w);
int16_t hostFindMinimized(HWND w);
void hostRemoveMinimized(int16_t index);
HWND hostPopMinimized(void);

LRESULT CALLBACK ASIWPROC(HWND w, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK hostSubWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK hostSubMdiWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK sbWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
void hostOpenDroppedFiles(HWND w, HDROP drop);

// Status bar.
void sbPaint(HDC dc, bool full);
void sbRefresh(void);
void sbClockTick(void);
void sbMenuSelectHelp(WPARAM wp, LPARAM lp);

// INI preferences. Their texts are UTF-8; the file is kept in UTF-16.
void hostIniMakeUnicode(void);
Boolean iniReadUseMacButtonOrder(void);
Boolean iniReadNoRotatedText(void);
Boolean iniReadDebugMenu(void);
Boolean iniReadShowHelpIds(void);
Boolean iniReadGdiMemChecking(void);
Boolean iniReadFreeSpaceChecking(void);
int16_t iniReadShowSplash(void);
int16_t iniReadShowBuildNum(void);
int16_t iniReadRealTimeCapture(char *buf);
void iniWriteRealTimeCapture(const char *text);
int16_t iniReadMainWindow(int32_t rect[4]);
void iniWriteMainWindow(void);

// Recent files and File-menu switches.
void hostRememberRecentFile(const char *path);
int16_t iniReadRecentFile(char *buf, int16_t n);
void iniWriteRecentFile(const char *path, int16_t n);
void iniPushRecentFile(const char *path);
uint16_t hostRecentFileToOpen(void);

// Windows helpers.
void hostMdiClientRect(int16_t *x, int16_t *y, int16_t *width, int16_t *height);
void hostLayoutMdiClient(void);
void hostLayoutToolBar(void);
void hostLayoutStatusBar(void);
void hostTextExtent(HDC dc, const char *text, int16_t length, int16_t *width, int16_t *height);
void hostUpdateScrollBarWidth(void);

// File dialogs and opening by path.
void hostCenterWindow(HWND window, HWND over);
int16_t hostOpenFileReply(SFReply *reply);
int16_t hostOpenFileList(const char *list);
// Opens a file named by a path (UTF-8) from outside (a drop, the command
// line, a second start); anything that cannot be opened gets the
// file-error alert naming the file and what is wrong. 1 when opened.
int16_t hostOpenPath(const char *path);
int16_t hostOpenDroppedPath(const wchar_t *path);
// Why a file's name (UTF-8) cannot be used here (null when it can), and the
// alert that names the file and says so.
const char *hostNameRefusal(const char *leaf);
void hostRefuseName(const wchar_t *name, const char *reason);
void hostRefusePathName(const char *name, const char *reason);
// The note for a file's name (UTF-8) that holds letters the program does
// not have: which ones, and how the program shows the name. False, with
// nothing shown, when it has them all.
bool hostNoteLackedLetters(const char *leaf);

// The kit's file calls the host makes.
void hostKitCloseFile(int16_t refNum);

// Toolbar and tooltips.
int16_t tbLoadCommonControls(void);
void tbFreeCommonControls(void);
// The tooltip window, or null when it could not be made.
HWND tbCreateTooltips(HWND toolbar);
HWND tbTooltipWindow(void);
LRESULT CALLBACK tbWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
void tbShowButtonHelp(int16_t n);
uint16_t tbStateWord(void);
// A bitmap resource with the system's button colours in place of light
// grey, dark grey and (mapWhite) white; figure, unless CLR_INVALID, takes
// the place of pure blue.
HBITMAP hostLoadSysColorBitmap(HINSTANCE instance, const char *name, bool mapWhite);
HBITMAP hostLoadMappedBitmap(HINSTANCE instance, const char *name, bool mapWhite, COLORREF figure);

// Optional libraries: name looked for in the program's folder (unless
// systemOnly) and then the system folder, never the search path.
HMODULE hostLoadOptionalLibrary(const char *name, bool systemOnly);
void hostClaLoadLibs(void);
void hostClaUnloadLibs(void);
int16_t hostClaLoad(void);
int16_t hostClaUnload(void);
int16_t hostMailSendMessage(void);
int16_t hostWin32sFreeSpace(int32_t *bytes);

// The Import Text File dialog's hook and its Text Import Options dialog
// (the dialog's parameter is the option word's record).
UINT_PTR CALLBACK hostImportTextHook(HWND h, UINT msg, WPARAM wp, LPARAM lp);
INT_PTR CALLBACK hostTextImportOptionsProc(HWND d, UINT msg, WPARAM wp, LPARAM lp);

// The Toolbox globals shared with the kit.
HostToolboxGlobals *hostKitGlobals(void);

// Clipboard exchange: the kit's scrap callback and the picture conversion.
int32_t clipScrapCallback(int16_t message, intptr_t a, intptr_t b, intptr_t c, OSType type, intptr_t d, intptr_t e);
Boolean clipMacFormatCode(UINT format, OSType *code);
int32_t clipPictToMetafileFile(int32_t size, const char *data, char *metaName, int32_t *width, int32_t *height);
int32_t clipPutPictAsMetafile(int32_t size, const char *data);
int32_t hostEnterBackground(void);
int32_t hostEnterForeground(void);

// About box (mode 0) and splash screen (mode 1).
LRESULT CALLBACK hostSplashWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
int16_t hostShowAboutWindow(int16_t mode);
Boolean hostSplashShowing(void);
HWND hostAboutWindow(void);
int16_t hostIsSplashHold(void);
Boolean hostHasFdivFlaw(void);
void hostPickFigureColor(void);
void hostDrawBalloon(HWND w);
int32_t hostDrawWrappedText(HDC dc, int32_t x, int32_t y, const char *text, int32_t limit);

// Serial-port capture.
struct CommCapture;
void commStopCapture(CommCapture *c);
CommCapture *commCaptureOfColumn(SmdVar *column);
DWORD commCaptureThreadId(const CommCapture *c);
// The blocks a capture thread posts to the frame (WM_USER+50), so that the
// frame takes only those; a block whose post failed is withdrawn.
void hostCommBlockPosted(HGLOBAL block);
void hostCommBlockWithdrawn(HGLOBAL block);
INT_PTR CALLBACK commSettingsDialog(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);

// Font dialog.
UINT_PTR CALLBACK iniFontDialogHook(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
void iniFontDialogShow(HWND dlg, int16_t kind, const char *face, const char *size, const char *style);
void iniFontDialogApply(HWND dlg);

// The frame's hand-off of a capture's burst (a null block: its error).
void commQueuePush(int16_t port, HGLOBAL block);
