// Printing Manager: the 120-byte print record, the page setup and job
// dialogs, and printing pages through a printing port.
//
// The printing port is a colour port over a page-sized pixel buffer at 72
// dots per inch whose local coordinates are the page rectangle (rPage).
// Every closed page in the job's page range is kept; the headless backend
// hands the pages to a test as images (kit/testdriver.h), and the page
// setup and job dialogs take the driver's "pagesetup" and "printjob"
// answers (item 1 OK, 2 Cancel). The kit never spools, so bJDocLoop is
// always the draft loop and PrPicFile has nothing to do.
#pragma once
#include "kit/quickdraw.h"

struct TPrInfo {
    int16_t iDev;
    int16_t iVRes;
    int16_t iHRes;
    Rect rPage;
};

struct TPrStl {
    int16_t wDev;
    int16_t iPageV;
    int16_t iPageH;
    SignedByte bPort;
    SignedByte feed;
};

struct TPrXInfo {
    int16_t iRowBytes;
    int16_t iBandV;
    int16_t iBandH;
    int16_t iDevBytes;
    int16_t iBands;
    SignedByte bPatScale;
    SignedByte bUlThick;
    SignedByte bUlOffset;
    SignedByte bUlShadow;
    SignedByte scan;
    SignedByte bXInfoX;
};

// The two 32-bit procedure and file-name fields are kept as pairs of
// words so the record keeps its 120 bytes; the kit reads neither.
struct TPrJob {
    int16_t iFstPage;
    int16_t iLstPage;
    int16_t iCopies;
    SignedByte bJDocLoop;
    Boolean fFromUsr;
    int16_t pIdleProc[2];
    int16_t pFileName[2];
    int16_t iFileVol;
    SignedByte bFileVers;
    SignedByte bJobX;
};

struct TPrint {
    int16_t iPrVersion;
    TPrInfo prInfo;
    Rect rPaper;
    TPrStl prStl;
    TPrInfo prInfoPT;
    TPrXInfo prXInfo;
    TPrJob prJob;
    int16_t printX[19];
};
typedef TPrint *TPPrint;
typedef TPPrint *THPrint;
static_assert(sizeof(TPrint) == 120, "the print record is 120 bytes");
static_assert(offsetof(TPrint, prInfo.rPage) == 8, "rPage at byte 8");
static_assert(offsetof(TPrint, prJob.bJDocLoop) == 68, "bJDocLoop at byte 68");

struct TPrPort {
    CGrafPort gPort;
    Boolean kitOwnsStorage;
};
typedef TPrPort *TPPrPort;

struct TPrStatus {
    int16_t iTotPages;
    int16_t iCurPage;
    int16_t iTotCopies;
    int16_t iCurCopy;
    int16_t iTotBands;
    int16_t iCurBand;
    Boolean fPgDirty;
    Boolean fImaging;
    THPrint hPrint;
    TPPrPort pPrPort;
    PicHandle hPic;
};

enum { bDraftLoop = 0, bSpoolLoop = 1, iPrPgFst = 1, iPrPgMax = 9999, kitPrVersion = 3 };
enum : OSErr { iPrAbort = 128, iPrSavPFil = -1, iMemFullErr = -108, kitPrNoPrinter = -4101 };

// The platform's own printer dialogs. The procedure gets "open" (is there a
// printer at all?), "pagesetup" or "printjob" and answers 1 (there is one,
// or the user confirmed), 0 (cancelled) or -1 (no printer). Without one the
// dialogs are the headless driver's answers, or confirmed.
typedef int16_t (*KitPrintDialogProc)(const char *kind);
void kitSetPrintDialogProc(KitPrintDialogProc proc);

void PrOpen(void);
void PrClose(void);
OSErr PrError(void);
void PrSetError(OSErr iErr);
// Fills a print record with the kit's defaults (US letter, 72 dpi); the
// handle grows to 120 bytes when it is smaller.
void PrintDefault(THPrint hPrint);
// True when the record was not valid and has been set to the defaults.
Boolean PrValidate(THPrint hPrint);
Boolean PrStlDialog(THPrint hPrint);
Boolean PrJobDialog(THPrint hPrint);
TPPrPort PrOpenDoc(THPrint hPrint, TPPrPort pPrPort, Ptr pIOBuf);
void PrCloseDoc(TPPrPort pPrPort);
typedef Rect *TPRect;
void PrOpenPage(TPPrPort pPrPort, TPRect pPageFrame);
void PrClosePage(TPPrPort pPrPort);
void PrPicFile(THPrint hPrint, TPPrPort pPrPort, Ptr pIOBuf, Ptr pDevBuf, TPrStatus *prStatus);

// The name of the next print job (the host shows it in the spooler).
void ASI_SetPrintFileName(ConstStr255Param name);
