// Printing: the program's one print record, Page Setup and the print job
// dialog, and the print loop that hands the printing port and the page
// rectangle to a window object's print slot. Reports learn the printable
// page size from here so that they can be paginated before printing.
#pragma once
#include <cstdint>

#include "kit/print.h"

struct WinObject;

enum : int16_t { prtCancelled = 128, prtNoPrinterAlert = 168 };

int16_t prtValidate(Boolean ask);
THPrint prtRecord(void);
int16_t prtCopyRecord(Handle *out);
Boolean prtPageSetup(void);
Boolean prtJobDialog(void);
Boolean prtSetupAndJob(void);
int16_t prtPrintDoc(WinObject *o);
void prtPrintFront(WinObject *o);
Boolean prtIsPrinting(void);
int16_t prtPageToDisplay(void);
void prtClose(void);
// The host marks its system dialogs as up through this (null: nothing).
typedef void (*PrtSystemDialogProc)(int16_t on);
void prtSetSystemDialogProc(PrtSystemDialogProc proc);
// Forgets the print record (tests).
void prtReset(void);
