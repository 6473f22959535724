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
int16_t winKindOfWindow(WindowPtr) { return 0; }
void winGrowTo(WindowPtr, int16_t, int16_t) {}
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
