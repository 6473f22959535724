// The Printing Manager over page images.
#include "kit/memory.h"
#include "kit/print.h"
#include "kit/qdbuffer.h"
#include "kit/testdriver.h"

#include "../backend/backend.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Rows are packed without the port's padding, so pixel (h, v) is at v * width + h and a row takes
// width * 4 bytes.
struct PageImage {
    int32_t width, height;
    std::vector<uint32_t> pixels;
};
// The error stays until a later call replaces it. The job handle belongs to the program: PrOpenDoc
// sets it and PrCloseDoc clears it. The page number counts opened pages, kept or not, so it can
// run ahead of the list; the list outlives the document.
struct PrintState {
    OSErr error = noErr;
    int32_t openCount = 0;
    std::string jobName;
    THPrint job = nullptr;
    int16_t page = 0;
    std::vector<PageImage> pages;
};
PrintState &ps() {
    static PrintState s;
    return s;
}
}  // namespace

// US letter at 72 dpi with quarter-inch margins.
static const Rect kPaper{-18, -18, 774, 594};
// The page starts at the origin and the paper reaches 18 units past it on each side, which is why
// the paper's top and left are negative: 756 + 2 * 18 = 792 units, or 11 inches.
static const Rect kPage{0, 0, 756, 576};

// Answers for the printer when set: negative means no printer, and for a dialog zero is cancelled
// and positive confirmed.
static KitPrintDialogProc gDialogProc;
void kitSetPrintDialogProc(KitPrintDialogProc proc) { gDialogProc = proc; }

// The count goes up even when no printer is found, so a PrClose after a failed open still
// balances.
void PrOpen(void) {
    ps().openCount++;
    ps().error = gDialogProc && gDialogProc("open") < 0 ? (OSErr)kitPrNoPrinter : (OSErr)noErr;
}

void PrClose(void) {
    if (ps().openCount > 0) ps().openCount--;
}

OSErr PrError(void) { return ps().error; }
void PrSetError(OSErr e) { ps().error = e; }

static bool recordUsable(THPrint h) { return h && *h && GetHandleSize((Handle)h) >= (Size)sizeof(TPrint); }

void PrintDefault(THPrint h) {
    if (!h) return;
    // Growing the handle may fail or move its block, so the size is tested again and the record is
    // dereferenced only afterwards.
    if (GetHandleSize((Handle)h) < (Size)sizeof(TPrint)) SetHandleSize((Handle)h, (Size)sizeof(TPrint));
    if (!recordUsable(h)) {
        ps().error = iMemFullErr;
        return;
    }
    TPrint &p = **h;
    memset(&p, 0, sizeof p);
    p.iPrVersion = kitPrVersion;
    p.prInfo.iVRes = p.prInfo.iHRes = 72;
    p.prInfo.rPage = kPage;
    p.prInfoPT = p.prInfo;
    p.rPaper = kPaper;
    // Multiplying first keeps the division exact: 792 * 120 / 72 = 1320, and across the paper 612
    // gives 1020.
    p.prStl.iPageV = (int16_t)((kPaper.bottom - kPaper.top) * 120 / 72);  // 120ths of an inch
    p.prStl.iPageH = (int16_t)((kPaper.right - kPaper.left) * 120 / 72);
    p.prJob.iFstPage = iPrPgFst;
    p.prJob.iLstPage = iPrPgMax;
    p.prJob.iCopies = 1;
    p.prJob.bJDocLoop = bDraftLoop;
    ps().error = noErr;
}

// True means the record was replaced by the defaults, false that it was kept or that h is null. A
// kept record still has its loop forced to draft.
Boolean PrValidate(THPrint h) {
    if (!h) return false;
    if (recordUsable(h)) {
        TPrint &p = **h;
        const Rect &r = p.prInfo.rPage;
        bool ok = p.iPrVersion == kitPrVersion && p.prInfo.iVRes > 0 && p.prInfo.iHRes > 0 && r.right > r.left &&
                  r.bottom > r.top && p.prJob.iCopies >= 1;
        if (ok) {
            p.prJob.bJDocLoop = bDraftLoop;
            return false;
        }
    }
    PrintDefault(h);
    return true;
}

// The octal byte in front is the Pascal length: 2 for OK, 6 for Cancel.
static const unsigned char *okCancelText(void *, int16_t item) {
    return item == 1 ? (const unsigned char *)"\002OK" : (const unsigned char *)"\006Cancel";
}

// Page setup and job dialogs: in the headless backend the driver's answer;
// on a platform without its own dialog here, they are confirmed.
static Boolean askDialog(const char *kind, const char *name) {
    if (gDialogProc) {
        int16_t r = gDialogProc(kind);
        if (r < 0) ps().error = kitPrNoPrinter;
        return r > 0;
    }
    const KitBackend *b = KitGetBackend();
    if (b != KitHeadlessBackend()) return true;
    // A zero answer means none yet. The backend then either gives up, which counts as a cancel, or
    // takes a turn before it is asked again.
    for (;;) {
        int16_t item = b->modalAnswer(kind, 2, okCancelText, nullptr);
        if (item) return item == 1;
        if (b->modalIdle(name)) return false;
        b->turn(0);
    }
}

Boolean PrStlDialog(THPrint h) {
    if (!recordUsable(h)) return false;
    PrValidate(h);
    bool okd = askDialog("pagesetup", "the page setup dialog");
    // A missing printer stays on record, so the program can tell it from a cancelled dialog.
    if (ps().error != kitPrNoPrinter) ps().error = okd ? (OSErr)noErr : (OSErr)iPrAbort;
    return okd;
}

Boolean PrJobDialog(THPrint h) {
    if (!recordUsable(h)) return false;
    PrValidate(h);
    bool okd = askDialog("printjob", "the print dialog");
    if (ps().error != kitPrNoPrinter) ps().error = okd ? (OSErr)noErr : (OSErr)iPrAbort;
    if (okd) {
        (*h)->prJob.iCopies = (*h)->prJob.iCopies < 1 ? 1 : (*h)->prJob.iCopies;
        (*h)->prJob.bJDocLoop = bDraftLoop;
        (*h)->prJob.fFromUsr = true;
    }
    return okd;
}

// A null port makes the kit allocate one and remember that it must free it. On failure the result
// is null with the error set, and the previous job's pages are still there, as they are cleared
// only on success.
TPPrPort PrOpenDoc(THPrint h, TPPrPort port, Ptr ioBuf) {
    if (!recordUsable(h)) {
        ps().error = paramErr;
        return nullptr;
    }
    PrValidate(h);
    bool owns = !port;
    if (owns && !(port = (TPPrPort)NewPtrClear((Size)sizeof(TPrPort)))) {
        ps().error = iMemFullErr;
        return nullptr;
    }
    // Taken by value, because the allocations below could move the record's block.
    Rect page = (*h)->prInfo.rPage;
    OpenCPort(&port->gPort);
    port->kitOwnsStorage = owns;
    GrafPtr g = (GrafPtr)&port->gPort;
    if (!QDAllocPortPixels(g, (int16_t)(page.right - page.left), (int16_t)(page.bottom - page.top))) {
        CloseCPort(&port->gPort);
        if (owns) DisposePtr((Ptr)port);
        ps().error = iMemFullErr;
        return nullptr;
    }
    SetPort(g);
    // SetOrigin works on the current port, so SetPort has to come first.
    SetOrigin(page.left, page.top);
    ps().job = h;
    ps().page = 0;
    ps().pages.clear();
    ps().error = noErr;
    return port;
}

void PrOpenPage(TPPrPort port, TPRect frame) {
    if (!port) return;
    GrafPtr g = (GrafPtr)&port->gPort;
    SetPort(g);
    ps().page++;
    PenNormal();
    // The pages share one pixel buffer. The clip is opened to the whole port first, or one left by
    // the last page would keep parts of it from being erased.
    ClipRect(&g->portRect);
    EraseRect(&g->portRect);
}

// Both ends count: a job from 2 to 3 keeps pages 2 and 3. Without a usable record no page is left
// out.
static bool pageInRange(int16_t page) {
    THPrint h = ps().job;
    if (!recordUsable(h)) return true;
    return page >= (*h)->prJob.iFstPage && page <= (*h)->prJob.iLstPage;
}

void PrClosePage(TPPrPort port) {
    QDBuffer buf;
    if (!port || !QDGetPortBuffer((GrafPtr)&port->gPort, &buf) || !buf.pixels || !pageInRange(ps().page)) return;
    PageImage img{buf.width, buf.height, {}};
    img.pixels.resize((size_t)buf.width * (size_t)buf.height);
    // The port's rows may be longer than width * 4 bytes, so they are copied one by one.
    for (int32_t y = 0; y < buf.height; ++y)
        memcpy(&img.pixels[(size_t)y * (size_t)buf.width], (const char *)buf.pixels + (size_t)y * (size_t)buf.rowBytes,
               (size_t)buf.width * 4);
    ps().pages.push_back(std::move(img));
}

void PrCloseDoc(TPPrPort port) {
    if (!port) return;
    CloseCPort(&port->gPort);
    if (port->kitOwnsStorage) DisposePtr((Ptr)port);
    ps().job = nullptr;
}

void PrPicFile(THPrint h, TPPrPort port, Ptr ioBuf, Ptr devBuf, TPrStatus *status) {
    if (status) memset(status, 0, sizeof *status);
}

// Takes a Pascal string: a length byte of 3 and then "Doc" stores "Doc". Null stores an empty
// name.
void ASI_SetPrintFileName(ConstStr255Param name) {
    ps().jobName.assign(name ? (const char *)name + 1 : "", name ? name[0] : 0);
}

// ---- the test driver's view --------------------------------------------------------

int32_t TDPrintedPageCount(void) { return (int32_t)ps().pages.size(); }

// The index counts kept pages from 0: in a job that starts at page 2, index 0 is page 2.
bool TDSavePrintedPage(int32_t index, const char *path) {
    if (index < 0 || index >= (int32_t)ps().pages.size()) return false;
    PageImage &p = ps().pages[(size_t)index];
    QDBuffer buf{p.pixels.data(), p.width, p.height, p.width * 4, Rect{0, 0, (int16_t)p.height, (int16_t)p.width}};
    return QDSaveBufferPNG(&buf, path);
}

// A page's pixel is masked to 24 bits, so the all-ones failure value can't be mistaken for a
// colour.
uint32_t TDPrintedPixel(int32_t index, int16_t h, int16_t v) {
    if (index < 0 || index >= (int32_t)ps().pages.size()) return 0xFFFFFFFFu;
    PageImage &p = ps().pages[(size_t)index];
    if (h < 0 || v < 0 || h >= p.width || v >= p.height) return 0xFFFFFFFFu;
    return p.pixels[(size_t)v * (size_t)p.width + (size_t)h] & 0xFFFFFF;
}

void TDPrintJobName(char *name, int32_t size) {
    if (size > 0) snprintf(name, (size_t)size, "%s", ps().jobName.c_str());
}
