// Stand-in for the Windows host's modules not built yet: toolbar and
// tooltips, About and splash, clipboard exchange, serial capture, the
// optional libraries, mail, font preferences and sounds.
#include "host/hostglobals.h"
#include "host/services.h"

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
void commQueuePush(int16_t, HGLOBAL block) { GlobalFree(block); }
void hostClaLoadLibs(void) {}
void hostClaUnloadLibs(void) {}

// Nothing to keep in step, reset, bind, send or play.
void tbSyncWithFrontWindow(void) {}
void commResetQueues(void) {}
void commStartFromTool(SmdTable *, SmdVar *, Handle) {}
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

// The Import Text dialog with its options hook is not written yet: no file.
int16_t hostGetImportTextFile(SFReply *reply) {
    reply->good = 0;
    return 0;
}
