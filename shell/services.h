// The application shell's services whose modules are not built yet: the
// floating palettes beyond their layer state (shell/layers.h), report
// documents, text and Log windows, the debug console and switches,
// printing, the preferences dialog and the platform launcher. Until each
// module lands, standin/shell.cpp answers for it.
#pragma once
#include <cstdint>

#include "kit/event.h"
#include "kit/list.h"
#include "kit/menu.h"
#include "kit/window.h"
#include "shell/docs.h"
#include "shell/launch.h"
#include "shell/layers.h"

struct WinObject;

// Floating palettes.
Boolean palCreate(void);
void palScanLayers(void);
void palSelectWindow(WindowPtr w);
void palRefreshEnabled(void);
Boolean palIsPalette(WindowPtr w);
void palClearOtherHighlights(WindowPtr w);
void palAfterDrag(EventRecord *e, WindowPtr w);
void palHide(WindowPtr w);
void palDrawContents(WindowPtr w);
void palTrackClick(WindowPtr w, Point pt);
void palHiliteLayers(Boolean active);
void palHideAll(void);
void palShowAll(void);
void palResizeColors(void);
void palDisposeAll(void);
Boolean palShownFlag(void);
Boolean palAnyShowing(void);
void palToggle(int16_t palette);
void palShow(int16_t palette);
void palSelectAfterClose(WindowPtr closed);
void palSelectTool(int16_t tool);
int16_t palCurrentTool(void);
Boolean palIsVisible(int16_t palette);
void palInstallMenuProc(MenuHandle m, int16_t proc);
WindowPtr palFirstPalette(void);
WindowPtr palLastPalette(void);
void palResetMenuHelpItem(void);
void palMdefPattern(int16_t message, MenuHandle menu, Rect *menuRect, Point hitPt, int16_t *whichItem);
void palMdefColor(int16_t message, MenuHandle menu, Rect *menuRect, Point hitPt, int16_t *whichItem);
void palMdefIcon(int16_t message, MenuHandle menu, Rect *menuRect, Point hitPt, int16_t *whichItem);
void palMdefLine(int16_t message, MenuHandle menu, Rect *menuRect, Point hitPt, int16_t *whichItem);


// Text windows: a new window (owner procedure and variable, ask-to-save and
// read-only flags) and appending a Pascal string to it.
typedef void *(*LogOwnerProc)(void *ownerVariable);
Handle logNewTextWindow(ConstStr255Param title, LogOwnerProc owner, void *ownerVariable, Boolean askToSave,
                        Boolean readOnly);
void logAppendPString(Handle record, ConstStr255Param s);
// Clears the pointer variable at the address; returns the address.
void *appClearWord(void *address);

// The Log window's slots and its writers.
void logWinActivate(WinObject *o, EventRecord *e);
void logWinUpdate(WinObject *o);
void logWinKey(WinObject *o, EventRecord *e, int16_t ch);
void logWinGrow(WinObject *o, Point pt);
void logWinZoom(WinObject *o, int16_t part);
void logWinClick(WinObject *o, Point pt);
int32_t logWinEdit(WinObject *o, int16_t item);
void logWinPrint(WinObject *o, GrafPtr port, const Rect *page);
int32_t logWinClose(WinObject *o, int16_t mode);
void logWinIdle(WinObject *o, Point *pt);
int32_t logWinSave(WinObject *o, Boolean saveAs);
void logPrintf(const char *format, ...);
void logPString(ConstStr255Param s);
void logLongVector(const char *title, const int32_t *v, int32_t n);
void logVector(const char *title, const double *v, int32_t n);
void logSymMatrix(const char *title, const double *m, int32_t n);

// Debug console and switches.
void appDebugPrintf(const char *format, ...);
void appDebugCommand(int16_t item, WinObject *o);
Boolean appTraceOn(void);
Boolean appTraceRowsOn(void);
Boolean appTraceMemoryOn(void);
Boolean appShredFreedOn(void);

// Report documents: what the display tree asks of them.
// (the rest are in shell/docs.h)
Rect docDragRect(DocRecord *report, Point start);

// Printing, the preferences dialog and the platform launcher.
Boolean prtIsPrinting(void);
struct TPrint;
TPrint **prtRecord(void);
void prtPageSetup(void);
void prtPrintFront(WinObject *o);
int16_t prefDialog(void);
