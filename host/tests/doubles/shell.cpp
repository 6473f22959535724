// Test double of the application shell and the subsystems above the host,
// for the window procedures' tests: appMain is a plain message loop through
// the host's accelerators, and the services the host calls answer "no
// window, nothing to do" (the tests define the calls they record).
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
#include "kit/list.h"
#include "kit/menu.h"
#include <cstdio>
#include "host/tests/doubles/recorder.h"

void appMain(void) {
    hostPostPendingFileList();
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) {
        if (hostMdiClient && TranslateMDISysAccel(hostMdiClient, &m)) continue;
        if (hostAccelerators && hostFrameWnd && TranslateAcceleratorA(hostFrameWnd, hostAccelerators, &m)) continue;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

WindowPtr winFrontDocument(void) { return nullptr; }
int16_t hostTestWindowKind = 0;
int16_t winKindOfWindow(WindowPtr) { return hostTestWindowKind; }
void winGrowTo(WindowPtr, int16_t h, int16_t v) {
    char t[32];
    std::snprintf(t, sizeof t, "winGrowTo %d %d", h, v);
    hostTestRecord(t);
}
void winRefreshFront(void) {}
void winInvalPort(WindowPtr) {}
WindowPtr winNextVisible(WindowPtr) { return nullptr; }
void appActivateEvent(WindowPtr, int16_t) {}
int16_t menuPopUpAt(int16_t, int16_t, int16_t) { return -1; }
Boolean palTestFlag(uint16_t) { return 0; }
void palHideAll(void) {}
WindowPtr palLayerWindow(int16_t) { return nullptr; }
void palSelectWindow(WindowPtr) {}
void palResetMenuHelpItem(void) {}
Boolean prtIsPrinting(void) { return 0; }
void menuAddRecentFile(ConstStr255Param) {}
void menuClearRecentFiles(void) {}
void palMdefPattern(int16_t, MenuHandle, Rect *, Point, int16_t *) {}
void palMdefColor(int16_t, MenuHandle, Rect *, Point, int16_t *) {}
void palMdefIcon(int16_t, MenuHandle, Rect *, Point, int16_t *) {}
void palMdefLine(int16_t, MenuHandle, Rect *, Point, int16_t *) {}
void svListLDEF(int16_t, Boolean, Rect *, Cell, int16_t, int16_t, ListHandle) {}

// The shell's debug console, switches and palettes the foundation calls.
void appDebugPrintf(const char *, ...) {}
Boolean appTraceOn(void) { return 0; }
Boolean appShredFreedOn(void) { return 0; }
int16_t prefFlagBit1(void) { return 0; }
void palShowAll(void) {}

// The data table's windows and the journal (the host's modules not built
// yet come from their stand-in, linked as in the program).
int16_t svdWindowPoint(WindowPtr, int16_t, int16_t) { return 0; }
SmdTable *svdOpenDocument(FileSpecRec *, int16_t, int32_t, const int32_t *) { return nullptr; }
void svdColumnListLDEF(int16_t, Boolean, Rect *, Cell, int16_t, int16_t, ListHandle) {}
Boolean jrnIsJournalWindow(WindowPtr) { return 0; }

// The rest of the shell, the table, the display and the import the host's
// modules call: inert, as with no table open and nothing to show.
#include "display/draw.h"
#include "display/marker.h"
#include "io/textprefs.h"
#include "shell/help.h"
#include "shell/launch.h"
#include "shell/scwind.h"
#include "table/smdfile.h"
#include "table/smdlisten.h"

void appAboutBoxEvent(EventRecord *, WindowPtr) {}
WindowPtr appAboutBoxWindow(void) { return nullptr; }
AppFacts *appEnvironment(void) {
    static AppFacts facts = {};
    return &facts;
}
int16_t appEventModifiers(void) { return 0; }
SmdTable *appFindTableByFile(int16_t, ConstStr255Param) { return nullptr; }
SmdTable *appNextTable(SmdTable *) { return nullptr; }
void appSetFrontObject(WinObject *) {}
void appSetLoopOption(int16_t, intptr_t) {}
WinObject *appSetTargetObject(WinObject *) { return nullptr; }
int32_t appTableCount(void) { return 0; }
int32_t appVersMinor(int16_t) { return 0; }
int32_t helpShowTopic(int32_t) { return 0; }
void menuEditForText(void) {}
MenuHandle menuInsertById(int16_t) { return nullptr; }
void menuSetItems(MenuHandle, int32_t, const int32_t *) {}
void svListLDEFRegister(void) {}
void winCopyAsPicture(WinObject *, int16_t) {}
WinObject *winObjectOf(WindowPtr) { return nullptr; }
void winUpdate(WindowPtr, WinObject *) {}
void drawSetHiliteFlag(Boolean) {}
void drawShadowBox(const Rect *) {}
void drawSicn(int16_t, int16_t, int16_t, int16_t, int16_t) {}
SmdListenerBundle *smdAddListeners(SmdTable *, const SmdListenerSpec *, int32_t) { return nullptr; }
void smdUnlinkListeners(SmdTable *, SmdListenerBundle *) {}
int32_t smdGetColCount(SmdTable *) { return 0; }
FileSpecRec *smdGetFileSpec(SmdTable *) { return nullptr; }
unsigned char *smdGetNameC(SmdTable *) { return nullptr; }
int32_t smdGetSaveVersion(SmdTable *) { return 0; }
void smdSetSaveVersion(SmdTable *, int32_t) {}
SmdVar *smdGetVar(SmdTable *, int32_t) { return nullptr; }
int32_t smdReadColumnNames(FileSpecRec *, int16_t, unsigned char **, int32_t *) { return 0; }
bool smdVarMatchesMask(SmdVar *, int32_t) { return false; }
unsigned char *smdVarName(SmdVar *) { return nullptr; }
int32_t smdVarRole(SmdVar *) { return 0; }
