// Stand-ins for the host's own Parts that live in modules not written yet:
// toolbar and tooltips, About and splash, clipboard exchange, serial
// capture and the optional libraries. Remove each with its module.
#include "host/hostglobals.h"
#include "host/upcalls.h"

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
void hostSetSplashHold(int16_t) {}
Boolean hostSplashShowing(void) { return 0; }
int32_t clipScrapCallback(int16_t, intptr_t, intptr_t, intptr_t, OSType, intptr_t, intptr_t) { return 0; }
void commQueuePush(int16_t, HGLOBAL block) { GlobalFree(block); }
void hostClaLoadLibs(void) {}
void hostClaUnloadLibs(void) {}

// The Import Text dialog with its options hook: no file until it is written.
int16_t hostGetImportTextFile(SFReply *reply) {
    reply->good = 0;
    return 0;
}
