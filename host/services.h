// Host services that the rest of the program calls: status-bar text, Escape
// polling, the free-memory gauge, the system flags, message boxes and the
// small Windows-side helpers. The Windows host layer implements them for
// QOB.exe; host/headless/ implements them for the native build and for every
// subsystem's tests.
#pragma once
#include <cstdint>

#include "kit/file.h"  // SFReply
#include "kit/types.h"
#include "kit/window.h"  // WindowPtr

// System flags word (HostSysFlags).
enum : uint32_t {
    hostFlagLowMemory = 0x1,
    hostFlagMacButtonOrder = 0x80,
    hostFlagWin32s = 0x100,
    hostFlagWinNT = 0x200,
    hostFlagWin95 = 0x400,
    hostFlagPaletteLoaded = 0x4000,
    hostFlagShowHelpIds = 0x10000,
    hostFlagFullWin32 = 0x40000,
    hostFlagJapanese = 0x80000,
};
void hostSetSysFlags(uint32_t bits);
void hostClearSysFlags(uint32_t bits);
int16_t hostTestSysFlags(uint32_t bits);
Boolean hostIsWin32s(void);
// True under a Japanese user locale.
Boolean hostIsJapaneseLocale(void);
Boolean hostOnWin32s(void);
Boolean hostHasFullWin32(void);
Boolean hostUseMacButtonOrder(void);
// Text may be drawn turned a quarter (system flag 0x20000).
Boolean hostRotatedTextAllowed(void);

// Status bar.
void sbSetText(ConstStr255Param text);
void sbPrintf(const char *format, ...);
void sbSetCTextWait(const char *text, int16_t n);
// The free-memory gauge: level 0, 1 or 2 (critically low), refreshed by
// sbCheckFreeMemory, which returns 1 at level 2.
extern int16_t hostMemoryLevel;
int16_t sbCheckFreeMemory(void);
int16_t sbRefreshMemoryIndicator(void *window);

// 1 (with a beep) when the first waiting key-down of the frame was Escape.
int16_t hostEscPressed(void);

int32_t hostErrorBox(const char *text);
int32_t hostInfoBox(const char *text);
void hostSetDialogItemText(Handle item, ConstStr255Param text);
// Centres a rectangle of the given window kind in the frame's client area.
void hostCenterRect(int16_t windowKind, int16_t *left, int16_t *top, int16_t *right, int16_t *bottom);
// Leaves the text as it is: -1.
int16_t hostStubTruncText(int16_t width, Ptr text, int16_t *length, int16_t truncWhere);
Boolean iniUseWin95Dialogs(void);

// The Open (isOpen 1) or Save As dialog for text files, titled by the
// prompt; 1 with the reply filled when a file was chosen, else 0 with the
// reply cleared.
int16_t hostGetTextFile(int16_t isOpen, const char *title, ConstStr255Param name, SFReply *reply);
// The Open dialog for FCS files: 1 with the reply filled, else 0.
int16_t hostGetImportFcsFile(SFReply *reply);

// Window metrics, the frame's and MDI client's state, and the shell's
// start-up hand-offs.
extern int16_t hostScrollBarWidth;
Boolean hostIsMainIconic(void);
Boolean hostIsWindowIconic(WindowPtr w);
int16_t hostFpuMaskIdle(void);
int16_t hostInstallStatusBarHandler(void);
int16_t hostInstallToolBarHandler(void);
void hostRemoveMemoryTask(void);
void hostMdiMaximize(WindowPtr w, int16_t mode);
void hostCascadeWindows(void);
void hostTileWindows(void);
void hostArrangeIcons(void);
void hostGetMdiClientOrigin(int16_t *x, int16_t *y);
void hostGetMdiClientSize(int16_t *w, int16_t *h);
void hostGetWindowClientSize(WindowPtr w, int16_t *width, int16_t *height);
// A maximised MDI child keeps the size Windows gives it: the content size
// it is to take when restored becomes width by height, and 1 is returned;
// any other window is left alone with 0 (the caller sizes it itself).
Boolean hostSetRestoredSize(WindowPtr w, int16_t width, int16_t height);
// The content size a maximised MDI child takes when restored, and 1; any
// other window answers 0 and leaves the sizes alone.
Boolean hostGetRestoredSize(WindowPtr w, int16_t *width, int16_t *height);
void hostFrameBorderSize(int16_t *w, int16_t *h);
void hostCaptionHeight(int16_t *h);
void hostCaptionButtonWidth(int16_t *w, int16_t *second);
int32_t hostShowHelpTopic(int32_t topic);
Boolean hostIsMdiMaximized(void);
void hostSetMdiMaximized(int16_t on);
void hostSetCreatingWindow(int16_t on);
void hostSetLastMenuCommand(int16_t on, int16_t menu, int16_t item);
int16_t hostGetLastMenuCommand(int16_t *menu, int16_t *item);
int16_t hostCheckPendingUpdate(void);
int16_t hostScreenDepth(void);
int16_t hostOwnsWindowClose(void);
int16_t hostPostPendingFileList(void);
void hostSetSplashHold(int16_t on);
int16_t hostAskPrefsDirectory(char *dir);
int16_t hostStubSndPlay(void *channel, Handle sound, Boolean async);

// INI values, recent files and the File menu's fixed part.
void iniLoadRecentFilesMenu(void);
int16_t hostFileMenuFixedItems(void);
// The recent-file item of the File menu that the next Open takes instead of
// its dialog (65535: none).
void hostSetRecentFileToOpen(uint16_t item);
int16_t hostIsExitRequested(void);
void hostSetExitRequested(int16_t value);
int16_t iniReadPrefDir(char *buf);
void iniWritePrefDir(const char *dir);
int16_t iniReadPref2(void);
void iniWritePref2(int16_t value);
// The Preferences dialog's settings keys; writing the clock keys starts or
// stops the status-bar clock.
int16_t iniReadShowToolBar(void);
int16_t iniReadShowStatusBar(void);
void iniWriteShowToolBar(int16_t on);
void iniWriteShowStatusBar(int16_t on);
void iniReadClockPrefs(int16_t *show, int16_t *seconds, int16_t *twelve);
void iniWriteClockPrefs(int16_t show, int16_t seconds, int16_t twelve);
int16_t iniReadSpinUseGdiOnly(void);
void iniWriteSpinUseGdiOnly(int16_t on);
void iniReadPalettePos(int16_t index, int16_t *a, int16_t *b, int16_t *c);
void iniWritePalettePos(int16_t index, int16_t a, int16_t b, int16_t c);
void iniReadFontPref(int16_t style, unsigned char *face, unsigned char *size, unsigned char *styleName);
int16_t iniFontStyleCode(ConstStr255Param name);
// Writes the style of a kind (0 Text, 1 Headings, 2 Titles) from a font
// number, size and style bits; kind -1 writes back the three styles kept
// when the font dialog opened.
void iniWriteFontPrefs(int16_t kind, int16_t font, int16_t size, int16_t face);
// The Choose Font dialog for the three text styles.
void iniRunFontDialog(void);

// Toolbar, serial capture, optional libraries, mail and sounds.
void tbSyncWithFrontWindow(void);
void tbRedrawToolsButton(void);
// The status-bar help line n + 5699 of the string table (the Tools' cells).
void sbShowStringResource(int16_t n);
void commResetQueues(void);
int16_t hostClaLibInitialize(void);
Boolean hostClaLibBound(void);
void hostMailSend(void);
void hostMailLogoff(void);
void hostMailUnload(void);
int16_t hostCheckGdiMemory(void);
void hostPlaySound(int16_t n);
// The query tool's link library, each call through its bound entry point
// (0 while the library is not bound).
int32_t hostClaClearLines(void);
int32_t hostClaSet(const char *name, const char *value);
int32_t hostClaSend(const char *line);
int32_t hostClaRunLines(void);
int32_t hostClaRunScript(const char *path);
int32_t hostClaEditDialog(void);
int32_t hostClaLaunch(void);
int32_t hostClaFilePathDialog(char *buffer, int32_t size);
int32_t hostClaGetErrorText(char *buffer, int32_t size);

#ifdef _WIN32
struct HWND__;
// Restores the window when it is minimised.
void hostRestoreIfIconic(HWND__ *w);
#endif

// Serial capture started for a column whose stored record is of kind 'Inst'.
struct SmdTable;
struct SmdVar;
void commStartFromTool(SmdTable *t, SmdVar *column, Handle record);
// Column Info's capture source: whether a capture can run here, setting
// one up for a column (0 started, else refused), its port settings, the
// tool's icon (the caller disposes it), and a column's running capture.
Boolean commIsCaptureAllowed(void);
int16_t commConfigureCapture(SmdTable *t, SmdVar *column);
void commEditSettings(SmdTable *t, SmdVar *column);
PicHandle commGetToolIcon(void);
Boolean commColumnCaptures(SmdVar *column);
void commStopColumnCapture(SmdVar *column);
// The common dialogs of data table files: Open, Import Text, Import and
// Export Transport and Save As. 1 with the reply filled when a file was
// chosen, else 0 with the reply's good flag clear.
int16_t hostGetOpenTableFile(SFReply *reply);
int16_t hostGetImportTextFile(SFReply *reply);
int16_t hostGetTransportImportFile(SFReply *reply);
int16_t hostGetTransportExportFile(SFReply *reply);
int16_t hostGetSaveTableFile(SFReply *reply, ConstStr255Param defaultName);
// The journal's Save dialog "Save Journal As:" (RTF files), offering name.
int16_t hostGetSaveJournalFile(SFReply *reply, ConstStr255Param name);
// A picture as Windows metafile bits (no placeable header), with the
// mapping mode and the size in metafile units; null when it cannot be
// converted.
Handle clipPictToMetafileBits(PicHandle pic, int16_t *mode, int32_t *width, int32_t *height);
// True while a system dialog (file, font or print) runs.
Boolean hostIsSystemDialogUp(void);
// The system's highlight colour when selected, else its window colour (back),
// and the matching text colours, as 16-bit components. Always 1.
int16_t hostGetBackColor(int16_t selected, uint16_t *r, uint16_t *g, uint16_t *b);
int16_t hostGetTextColor(int16_t selected, uint16_t *r, uint16_t *g, uint16_t *b);
