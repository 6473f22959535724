// What the host layer calls in the subsystems above it and in the host's
// own Parts that live in other modules. The final link resolves them; until
// a subsystem exists, host/standin/ supplies an inert version.
#pragma once
#include <windows.h>

#include "foundation/alerts.h"
#include "foundation/services.h"
#include "kit/asi_win.h"

// Application shell.
void appMain(void);
void menuAdjust(void);
WindowPtr winFrontDocument(void);
int16_t winKindOfWindow(WindowPtr w);
void winGrowTo(WindowPtr w, int16_t width, int16_t height);
void winRefreshFront(void);
void winInvalPort(WindowPtr w);
WindowPtr winNextVisible(WindowPtr w);
void appActivateEvent(WindowPtr w, int16_t activate);
void appSetEventModifier(int16_t modifier);
void appPostKey(int16_t key);
void appMenuCommand(int16_t menu, int16_t item, int16_t a, int16_t b);
int16_t menuPopUpAt(int16_t menu, int16_t x, int16_t y);
Boolean palTestFlag(uint16_t flag);
void palHideAll(void);
WindowPtr palLayerWindow(int16_t layer);
void palSelectWindow(WindowPtr w);
void palResetMenuHelpItem(void);
Boolean prtIsPrinting(void);
void menuAddRecentFile(ConstStr255Param text);
void menuClearRecentFiles(void);
void appStartUpHooks(void);

// Foundation library.
void utilArrowCursor(void);
// The host's own form until the file selection module takes over opening
// by path; its stand-in is silent, as fileOpenFork's stand-in always fails.
void alertFileError(OSErr err, int16_t kind, int16_t vRefNum, ConstStr255Param name);

// Data table and display.
int16_t svdWindowPoint(WindowPtr w, int16_t x, int16_t y);
// The open request of a data table.
struct SvdOpenRequest {
    int16_t vRefNum;
    Str255 name;
    int16_t openKind;  // 1 a data table
    int16_t fileKind;  // 0 by content, 2 text, 3 data set
    void *textInfo;    // TextFileInfo or none
};
int16_t svdOpenDocument(SvdOpenRequest *request, int16_t refNum, int16_t a, int16_t b);
Boolean jrnIsJournalWindow(WindowPtr w);
void txtImpFileInfoFromPrefs(void *textInfo);
enum { hostTextFileInfoSize = 12 };
int16_t wvImpOpen(SvdOpenRequest *request, int16_t quiet);
void wvImpClose(void);

// The host's own Parts kept in other modules.
int16_t tbLoadCommonControls(void);
void tbFreeCommonControls(void);
void tbCreateTooltips(HWND toolbar);
LRESULT CALLBACK tbWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK hostSplashWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
int16_t hostShowAboutWindow(int16_t mode);
void hostSetSplashHold(int16_t on);
Boolean hostSplashShowing(void);
int32_t clipScrapCallback(int16_t message, intptr_t a, intptr_t b, intptr_t c, OSType type, intptr_t d, intptr_t e);
void commQueuePush(int16_t port, HGLOBAL block);
void hostClaLoadLibs(void);
void hostClaUnloadLibs(void);
