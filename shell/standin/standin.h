// Calls the shell makes into modules that do not exist yet: the floating
// palettes and layering, report documents, text windows, the debug console,
// printing, the preferences dialog, the display tree, the formula engine,
// the data table's windows and menus, the table commands, the launcher,
// the dialog helpers, the Toolbox calls the kit does not offer yet, and the
// host services no host module defines yet. The declarations carry the
// owners' names; shell/standin/*.cpp keep the least behaviour each call
// needs and record the calls for the tests (standinTrace).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "kit/event.h"
#include "kit/file.h"
#include "kit/menu.h"
#include "kit/window.h"

struct WinObject;
struct SmdTable;
struct FileSpecRec;

// ---- test controls -----------------------------------------------------------
std::vector<std::string> &standinTrace(void);
void standinTraceClear(void);
void standinTraceAdd(const char *name);
// What the stand-ins answer.
struct StandinControls {
    Boolean failPalettes;
    Boolean failSpreadsheet;
    Boolean mdiMaximized;
    Boolean mainIconic;
    Boolean pendingFiles;
    int16_t screenDepth;
    int16_t clientWidth, clientHeight;  // the MDI client area
    int16_t clientH, clientV;           // its origin on the screen
    int16_t frameWidth, frameHeight, captionHeight, captionButtonWidth;
    int32_t lastCloseMode;     // the mode the last data table close slot got
    int32_t tableCloseAnswer;  // what that slot answers (1 closes)
};
StandinControls *standinControls(void);
void standinResetControls(void);

// ---- floating palettes and layering -------------------------------------------
Boolean palCreate(void);
void palScanLayers(void);
void palSelectWindow(WindowPtr w);
void palRefreshEnabled(void);
Boolean palTestFlag(uint16_t flag);
void palSetFlag(uint16_t flag);
void palClearFlag(uint16_t flag);
WindowPtr palLayerWindow(int16_t slot);
void palSetLayerWindow(int16_t slot, WindowPtr w);
Boolean palIsFrontDocument(WindowPtr w);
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
WindowPtr winFrontDocument(void);
WindowPtr palFirstPalette(void);
WindowPtr palLastPalette(void);

// ---- display tree, journal, colours --------------------------------------------
Boolean dspInitClasses(void);
void dspSetTool(int16_t tool);
void dspSetBrushMode(Boolean on);
void clrInitPalette(void);
void clrFreePalette(void);
void jrnOpen(void);
void jrnClose(void);
void jrnWinActivate(WinObject *o, EventRecord *e);
void jrnWinUpdate(WinObject *o);
void jrnWinKey(WinObject *o, EventRecord *e, int16_t ch);
void jrnWinGrow(WinObject *o, Point pt);
void jrnWinZoom(WinObject *o, int16_t part);
void jrnWinClick(WinObject *o, Point pt);
int32_t jrnWinEdit(WinObject *o, int16_t item);
void jrnWinPrint(WinObject *o, GrafPtr port, const Rect *page);
int32_t jrnWinClose(WinObject *o, int16_t mode);
void jrnWinIdle(WinObject *o, Point *pt);

// ---- shell Parts still to come ---------------------------------------------------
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
void appDebugCommand(int16_t item, WinObject *o);
Boolean appTraceMemoryOn(void);
int16_t prefDialog(void);
void prtPageSetup(void);
void prtPrintFront(WinObject *o);

// ---- formula engine --------------------------------------------------------------
Boolean exprInit(void);

// ---- data table windows and menus ----------------------------------------------------
Boolean svdRegisterClass(void);
Boolean svdModuleInit(void);
SmdTable *svdOpenDocument(FileSpecRec *rec, int16_t refNum, int32_t showDefault, const int32_t *subset);
void svdFileMenu(WinObject *o, int32_t item);
void svdRowsMenu(WinObject *o, int32_t item);
void svdColsMenu(WinObject *o, int32_t item);
void svdSearch(WinObject *o, int32_t item);
void rowStateApplyPalette(int16_t which, int16_t item);
void svdFreeScrap(void);
void svdFreeDeletedColumns(void);
// A data table window for the tests: a scrolling window of kind 1 on t.
WinObject *standinOpenTableWindow(SmdTable *t, ConstStr255Param title);

// ---- table commands and import/export ------------------------------------------
void scdatTablesMenu(WinObject *o, int32_t item);
void scdatOpenGroupTables(WinObject *o);
void scdatRenameTable(SmdTable *t, ConstStr255Param name);
Boolean summIsSummaryWindow(WinObject *o);
void txtPrefsSave(void);

// ---- Toolbox calls the kit does not offer yet ---------------------------------------
struct AliasRecordStandin;
typedef Handle AliasHandle;
OSErr NewAlias(const FSSpec *fromFile, const FSSpec *target, AliasHandle *alias);
OSErr ResolveAlias(const FSSpec *fromFile, AliasHandle alias, FSSpec *target, Boolean *wasChanged);
void SystemClick(const EventRecord *e, WindowPtr w);
Boolean SystemEdit(int16_t editCmd);
void CloseDeskAcc(int16_t refNum);
int16_t OpenDeskAcc(ConstStr255Param name);
OSErr AEProcessAppleEvent(const EventRecord *e);
MenuHandle HMGetHelpMenuHandle(void);

// ---- host services no host module defines yet ---------------------------------------
void tbSyncWithFrontWindow(void);
void commResetQueues(void);
int16_t hostClaLibInitialize(void);
Boolean hostClaLibBound(void);
void hostMailSend(void);
void hostMailLogoff(void);
void hostMailUnload(void);
void hostRemoveMemoryTask(void);
int16_t hostCheckGdiMemory(void);
void iniReadFontPref(int16_t style, unsigned char *face, unsigned char *size, unsigned char *styleName);
int16_t iniFontStyleCode(ConstStr255Param name);
void iniWriteFontPrefs(int16_t kind, int16_t font, int16_t size, int16_t face);
void hostPlaySound(int16_t n);
