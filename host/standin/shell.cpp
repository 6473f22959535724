// Stand-in for the application shell until it is built: appMain is a plain
// message loop through the host's accelerators, and the shell's services
// the host calls answer "no window, nothing to do".
#include "host/hostglobals.h"
#include "host/upcalls.h"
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

void menuAdjust(void) {}
WindowPtr winFrontDocument(void) { return nullptr; }
int16_t winKindOfWindow(WindowPtr) { return 0; }
void winGrowTo(WindowPtr, int16_t, int16_t) {}
void winRefreshFront(void) {}
void winInvalPort(WindowPtr) {}
WindowPtr winNextVisible(WindowPtr) { return nullptr; }
void appActivateEvent(WindowPtr, int16_t) {}
void appSetEventModifier(int16_t) {}
void appPostKey(int16_t) {}
void appMenuCommand(int16_t, int16_t, int16_t, int16_t) {}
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

// The shell's debug console, switches and palettes the foundation calls.
void appDebugPrintf(const char *, ...) {}
Boolean appTraceOn(void) { return 0; }
Boolean appShredFreedOn(void) { return 0; }
int16_t prefFlagBit1(void) { return 0; }
void palShowAll(void) {}
