// The system's printer dialogs for the Printing Manager: whether there is a
// printer at all, and the Page Setup and Print dialogs owned by the frame.
// The kit keeps its own print record; the dialogs' device settings are not
// kept between calls.
#include "session.h"

#include <commdlg.h>

#include <cstring>

#include "kit/print.h"

static void win32FreeDevice(HGLOBAL mode, HGLOBAL names) {
    if (mode) GlobalFree(mode);
    if (names) GlobalFree(names);
}

// 1 confirmed, 0 cancelled, -1 no printer (or the dialog could not run).
static int16_t win32DialogResult(BOOL ok) {
    if (ok) return 1;
    return CommDlgExtendedError() == 0 ? 0 : -1;
}

static int16_t win32PrintDialog(const char *kind) {
    HWND owner = win32Session.rec.frame;
    if (!std::strcmp(kind, "pagesetup")) {
        PAGESETUPDLGA p = {};
        p.lStructSize = sizeof p;
        p.hwndOwner = owner;
        p.Flags = PSD_DEFAULTMINMARGINS;
        int16_t r = win32DialogResult(PageSetupDlgA(&p));
        win32FreeDevice(p.hDevMode, p.hDevNames);
        return r;
    }
    PRINTDLGA p = {};
    p.lStructSize = sizeof p;
    p.hwndOwner = owner;
    p.Flags = PD_NOWARNING | PD_NOPAGENUMS | PD_NOSELECTION | PD_HIDEPRINTTOFILE;
    if (std::strcmp(kind, "printjob")) p.Flags |= PD_RETURNDEFAULT;  // "open": is there a default printer?
    int16_t r = win32DialogResult(PrintDlgA(&p));
    if (r == 0 && (p.Flags & PD_RETURNDEFAULT)) r = -1;
    win32FreeDevice(p.hDevMode, p.hDevNames);
    return r;
}

void win32InstallPrintDialogs(bool on) { kitSetPrintDialogProc(on ? win32PrintDialog : nullptr); }
