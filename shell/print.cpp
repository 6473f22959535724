// Printing. The Printing Manager is opened by each validation and closed by
// the operation that opened it; a confirmed job dialog leaves it open for
// the print loop, which prtPrintFront closes.
#include "shell/print.h"

#include "display/dsplist.h"
#include "foundation/alerts.h"
#include "foundation/pstring.h"
#include "foundation/editbox.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "kit/memory.h"
#include "kit/quickdraw.h"
#include "shell/prefs.h"
#include "shell/winobj.h"

// Prints window objects through one shared print record, created on the first validation and
// reused afterwards. A print job runs from the job dialog through prtPrintDoc, which opens a
// printing port and hands it to the object's print slot, then spools if needed. The dialogs also
// pass the page size to the display code, and Page Setup refreshes the style listeners as well.
static THPrint gRecord;
// True only while an object's print slot is running, not during the dialogs or spooling.
static Boolean gPrinting;
static PrtSystemDialogProc gSystemDialog;

void prtSetSystemDialogProc(PrtSystemDialogProc proc) { gSystemDialog = proc; }
static void systemDialogUp(int16_t on) {
    if (gSystemDialog) gSystemDialog(on);
}

void prtReset(void) {
    if (gRecord) DisposeHandle((Handle)gRecord);
    gRecord = nullptr;
    gPrinting = 0;
}

THPrint prtRecord(void) { return gRecord; }
Boolean prtIsPrinting(void) { return gPrinting; }
void prtClose(void) { PrClose(); }

static Boolean runStyleDialog(void) {
    systemDialogUp(1);
    Boolean ok = PrStlDialog(gRecord);
    systemDialogUp(0);
    return ok;
}

int16_t prtValidate(Boolean ask) {
    PrOpen();
    OSErr e = PrError();
    // Returned without an alert, so that callers can show the missing-printer message themselves.
    if (e != noErr) return e;
    if (!gRecord) {
        gRecord = (THPrint)NewHandle((Size)sizeof(TPrint));
        e = MemError();
        // Makes sure a null handle is never taken for success.
        if (!gRecord && e == noErr) e = memFullErr;
        if (e == noErr) {
            PrintDefault(gRecord);
            e = PrError();
        }
    }
    // PrValidate returns true when it had to change the record. Only then, and only if ask is set,
    // does the user see the style dialog; cancelling it gives prtCancelled, which raises no alert.
    if (e == noErr && ask && PrValidate(gRecord) && !runStyleDialog()) e = prtCancelled;
    if (e == noErr) e = PrError();
    if (e != noErr) {
        // On failure the Printing Manager is already closed here; after noErr the caller must
        // close it.
        PrClose();
        if (e != prtCancelled) alertErrorCode(e);
    }
    return e;
}

int16_t prtCopyRecord(Handle *out) {
    int16_t e = prtValidate(1);
    if (e != noErr) return e;
    PrClose();
    Handle copy = (Handle)gRecord;
    // HandToHand replaces the handle in copy with a new duplicate, so gRecord is untouched and the
    // caller owns what comes back in out.
    e = HandToHand(&copy);
    if (e == noErr && out) *out = copy;
    return e;
}

// The page rectangle's size as a Point (height, width).
static Point prtPageSize(void) {
    Rect r = (*gRecord)->prInfo.rPage;
    return Point{(int16_t)(r.bottom - r.top), (int16_t)(r.right - r.left)};
}

// Without a printer Page Setup and Print say so, rather than doing nothing.
static Boolean noPrinter(int16_t e) {
    if (e != kitPrNoPrinter) return 0;
    alertShow(2, prtNoPrinterAlert, nullptr);
    return 1;
}

Boolean prtPageSetup(void) {
    // Passes 0 because the style dialog follows anyway and would otherwise be able to appear
    // twice.
    int16_t e = prtValidate(0);
    if (e != noErr) return noPrinter(e), 0;
    Boolean ok = runStyleDialog();
    if (noPrinter(PrError())) {
        PrClose();
        return 0;
    }
    // Runs after Cancel as well, and before the listeners are called so that they find the new
    // page size in place.
    dspSetPageSize(prtPageSize());
    PrefStyleChange none = {};
    prefNotifyStyles(&none);
    PrClose();
    return ok;
}

Boolean prtJobDialog(void) {
    int16_t e = prtValidate(1);
    if (e != noErr) return noPrinter(e), 0;
    systemDialogUp(1);
    Boolean ok = PrJobDialog(gRecord);
    systemDialogUp(0);
    if (noPrinter(PrError())) {
        PrClose();
        return 0;
    }
    dspSetPageSize(prtPageSize());
    if (ok) return 1;
    PrClose();
    return 0;
}

Boolean prtSetupAndJob(void) {
    InitCursor();
    // Page Setup closes the Printing Manager and the job dialog opens it again. On success it
    // stays open, so the caller must finish with prtClose.
    if (!prtPageSetup() || !prtJobDialog()) return 0;
    utilWatchCursor();
    return 1;
}

int16_t prtPrintDoc(WinObject *o) {
    // Returns 0, the same as success, for an object that can't print. Otherwise the Printing
    // Manager must be open and gRecord valid, as after prtJobDialog.
    if (!o || !o->cls || !o->cls->winPrintProc) return 0;
    GrafPtr saved;
    // PrOpenDoc makes the printing port current, so the old port is saved here and restored after
    // the document is closed.
    GetPort(&saved);
    TPPrPort port = PrOpenDoc(gRecord, nullptr, nullptr);
    if (PrError() == noErr && port) {
        Rect page = (*gRecord)->prInfo.rPage;
        gPrinting = 1;
        o->cls->winPrintProc(o, (GrafPtr)&port->gPort, &page);
        gPrinting = 0;
    }
    // Balances PrOpenDoc even when opening reported an error.
    PrCloseDoc(port);
    SetPort(saved);
    OSErr e = PrError();
    if (e != noErr) return e;
    // With spooling, the pages so far have only gone to a spool file; PrPicFile does the actual
    // printing.
    if ((*gRecord)->prJob.bJDocLoop == bSpoolLoop) {
        TPrStatus status;
        PrPicFile(gRecord, nullptr, nullptr, nullptr, &status);
        return PrError();
    }
    return 0;
}

void prtPrintFront(WinObject *o) {
    // Tested before the dialog, so the user isn't asked about a job that can't be printed.
    if (!o || !o->cls || !o->cls->winPrintProc) return;
    sbSetText(PSTR("Starting Print"));
    if (!prtJobDialog()) return;
    utilEditBoxClose();
    int16_t e = prtPrintDoc(o);
    if (e != noErr && e != prtCancelled) alertErrorCode(e);
    sbSetText(PSTR("Finishing Print"));
    PrClose();
}

int16_t prtPageToDisplay(void) {
    // The result is 0 for success and 1 for failure, the reverse of the Boolean functions above.
    if (prtValidate(1) != noErr) {
        alertShow(2, prtNoPrinterAlert, nullptr);
        return 1;
    }
    if (gRecord) {
        Point p = prtPageSize();
        // An empty page rectangle is not passed on; the result is then 1, without an alert.
        if (p.h > 0 && p.v > 0) {
            dspSetPageSize(p);
            PrClose();
            return 0;
        }
    }
    PrClose();
    return 1;
}
