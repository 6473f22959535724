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

// The data table's windows, the journal and the host's own modules.
int16_t svdWindowPoint(WindowPtr, int16_t, int16_t) { return 0; }
SmdTable *svdOpenDocument(FileSpecRec *, int16_t, int32_t, const int32_t *) { return nullptr; }
void svdColumnListLDEF(int16_t, Boolean, Rect *, Cell, int16_t, int16_t, ListHandle) {}
Boolean jrnIsJournalWindow(WindowPtr) { return 0; }

int16_t tbLoadCommonControls(void) { return 0; }
void tbFreeCommonControls(void) {}
void tbCreateTooltips(HWND) {}

// A plain strip until the toolbar's buttons exist.
LRESULT CALLBACK tbWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        RECT r;
        GetClientRect(w, &r);
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_PEN));
        MoveToEx(dc, r.left, r.bottom - 1, nullptr);
        LineTo(dc, r.right, r.bottom - 1);
        SelectObject(dc, old);
        EndPaint(w, &ps);
        return 0;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

LRESULT CALLBACK hostSplashWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, msg, wp, lp); }
int16_t hostShowAboutWindow(int16_t) { return 0; }
Boolean hostSplashShowing(void) { return 0; }
int32_t clipScrapCallback(int16_t, intptr_t, intptr_t, intptr_t, OSType, intptr_t, intptr_t) { return 0; }
void hostClaLoadLibs(void) {}
void hostClaUnloadLibs(void) {}

// Nothing to keep in step, reset, bind, send or play.
void tbSyncWithFrontWindow(void) {}
void commResetQueues(void) {}
int16_t hostClaLibInitialize(void) { return 0; }
Boolean hostClaLibBound(void) { return 0; }
void hostMailSend(void) {}
void hostMailLogoff(void) {}
void hostMailUnload(void) {}
// GDI memory is not checked: -1.
int16_t hostCheckGdiMemory(void) { return -1; }
void hostPlaySound(int16_t) {}
// The splash window is never held.
void hostSetSplashHold(int16_t) {}

static void copyText(unsigned char *dst, const char *s) {
    int n = 0;
    while (s[n]) {
        dst[n + 1] = (unsigned char)s[n];
        n++;
    }
    dst[0] = (unsigned char)n;
}

// The default fonts; written choices are not kept.
void iniReadFontPref(int16_t style, unsigned char *face, unsigned char *size, unsigned char *styleName) {
    copyText(face, "Arial");
    copyText(size, style == 2 ? "12" : "10");
    copyText(styleName, style == 0 ? "Regular" : "Bold");
}
int16_t iniFontStyleCode(ConstStr255Param name) {
    static const char *names[4] = {"Regular", "Bold", "Italic", "Bold Italic"};
    for (int16_t i = 0; i < 4; i++) {
        const char *n = names[i];
        int len = 0;
        while (n[len]) len++;
        if (name[0] != len) continue;
        bool same = true;
        for (int k = 0; k < len; k++) same = same && name[k + 1] == (unsigned char)n[k];
        if (same) return i;
    }
    return 0;
}
void iniWriteFontPrefs(int16_t, int16_t, int16_t, int16_t) {}
