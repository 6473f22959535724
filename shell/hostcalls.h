// The Windows host layer's services that the shell calls beyond
// host/services.h. QOB.exe takes them from host/; the tests from the
// headless host and the shell's test stand-in (shell/tests/testhost.cpp).
#pragma once
#include <cstdint>

#include "host/logic/filenames.h"
#include "host/services.h"
#include "kit/window.h"

Boolean hostIsMainIconic(void);
Boolean hostIsWindowIconic(WindowPtr w);
int16_t hostFpuMaskIdle(void);
int16_t hostInstallStatusBarHandler(void);
int16_t hostInstallToolBarHandler(void);
void hostMdiMaximize(WindowPtr w, int16_t mode);
void hostCascadeWindows(void);
void hostTileWindows(void);
void hostArrangeIcons(void);
void hostGetMdiClientOrigin(int16_t *x, int16_t *y);
void hostGetMdiClientSize(int16_t *w, int16_t *h);
void hostGetWindowClientSize(WindowPtr w, int16_t *width, int16_t *height);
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
void iniLoadRecentFilesMenu(void);
int16_t hostFileMenuFixedItems(void);
int16_t hostIsExitRequested(void);
void hostSetExitRequested(int16_t value);
int16_t iniReadPrefDir(char *buf);
void iniWritePrefDir(const char *dir);
int16_t iniReadPref2(void);
void iniWritePref2(int16_t value);
void iniReadPalettePos(int16_t index, int16_t *a, int16_t *b, int16_t *c);
void iniWritePalettePos(int16_t index, int16_t a, int16_t b, int16_t c);
int16_t hostAskPrefsDirectory(char *dir);
int16_t hostStubSndPlay(void *channel, Handle sound, Boolean async);
extern int16_t hostScrollBarWidth;
