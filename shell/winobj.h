// Window objects and window classes. Every program window that is not a
// palette, a desk accessory, a modal dialog or the splash window has a
// window object tying it to the class record of its kind, whose twelve
// slots receive its events, menu commands, print and close requests.
#pragma once
#include <cstdint>

#include "foundation/handlers.h"
#include "kit/event.h"
#include "kit/window.h"

// Declares the records and calls through which windows of different kinds are handled alike. A
// class is registered for a kind with winNewClass, and winLinkObject then joins a window, its
// class and its private data in a WinObject. Work reaches the window through the procedure types
// below, each taking that object first. A modeless dialog adds a WinDlgRecord with its own three
// procedures, which the dialog class's slots call. winDispose, or winDlgClose for a dialog, ends
// the object's life.
struct WinObject;

typedef void (*WinActivateProc)(WinObject *o, EventRecord *e);
typedef void (*WinUpdateProc)(WinObject *o);
typedef void (*WinKeyProc)(WinObject *o, EventRecord *e, int16_t ch);
// The point is in global coordinates; winGrowAtPoint converts a local one before calling.
typedef void (*WinGrowProc)(WinObject *o, Point globalPt);
typedef void (*WinZoomProc)(WinObject *o, int16_t part);
typedef void (*WinClickProc)(WinObject *o, Point globalPt);
typedef int32_t (*WinEditProc)(WinObject *o, int16_t item);
typedef void (*WinPrintProc)(WinObject *o, GrafPtr port, const Rect *page);
// A negative result makes winCloseKind stop, a positive one counts the window as closed, and 0
// lets the run go on without counting it.
typedef int32_t (*WinCloseProc)(WinObject *o, int16_t mode);
typedef void (*WinIdleProc)(WinObject *o, Point *localPt);
typedef void (*WinMenusProc)(WinObject *o);
typedef int32_t (*WinSaveProc)(WinObject *o, Boolean saveAs);

// One record is shared by all objects of a kind. A slot may be null, so test it before calling.
struct WinClass {
    int32_t kind;
    WinActivateProc winActivateProc;
    WinUpdateProc winUpdateProc;
    WinKeyProc winKeyProc;
    WinGrowProc winGrowProc;
    WinZoomProc winZoomProc;
    WinClickProc winClickProc;
    WinEditProc winEditProc;
    WinPrintProc winPrintProc;
    WinCloseProc winCloseProc;
    WinIdleProc winIdleProc;
    WinMenusProc winMenusProc;
    WinSaveProc winSaveProc;
};

struct WinObject {
    // Leads to the next older object, and is null for the oldest or an unlisted one.
    WinObject *next;
    // Null once the window has been closed, which can happen shortly before the object is freed.
    WindowPtr window;
    // Borrowed from the class table; freeing the object does not free it.
    WinClass *cls;
    // Belongs to the kind's own code. winFreeObject does not free what it points to, so the close
    // procedure has to see to that.
    void *kindData;
};

// The slots in the order the class record holds them.
struct WinSlots {
    WinActivateProc activate;
    WinUpdateProc update;
    WinKeyProc key;
    WinGrowProc grow;
    WinZoomProc zoom;
    WinClickProc click;
    WinEditProc edit;
    WinPrintProc print;
    WinCloseProc close;
    WinIdleProc idle;
    WinMenusProc menus;
    WinSaveProc save;
};

// Values must stay within 1 to 9, since kind minus one is the index in the class table.
enum {
    winKindTable = 1,
    winKindReport = 2,
    winKindDialog = 3,
    winKindFormula = 4,
    winKindJournal = 6,
    winKindText = 9
};
// Close modes.
enum { winCloseUser = 0, winCloseDiscard = 1, winCloseSave = 2, winCloseQuit = 3 };
// Fixed items of the Window menu; window entry n is item n + winMenuFixed.
enum { winMenuFixed = 15 };

WinClass *winNewClass(int32_t kind, const WinSlots *slots);
WinClass *winClassOfKind(int32_t kind);
void winClearClasses(void);
Boolean winRegisterClasses(void);
Boolean winRegisterJournal(void);
Boolean winRegisterText(void);
Boolean winRegisterHelp(void);

void winLinkObject(WinObject *o, WindowPtr w, WinClass *cls, void *kindData);
void winSetListing(Boolean on);
void winUnlinkObject(WinObject *o);
void winFreeObject(WinObject **o);
WinObject *winObjectOf(WindowPtr w);
WindowPtr winWindowOf(WinObject *o);
void *winDataOf(WinObject *o);
Rect *winPortRectOf(WinObject *o);
int32_t winKindOf(WinObject *o);
int16_t winKindOfWindow(WindowPtr w);
bool winIsLinkedSummary(void *object);
Boolean winIsLayered(WindowPtr w);
int32_t winCountObjects(void);
WinObject *winNthObject(int32_t n);
WinObject *winNextOfKind(WinObject *o, int32_t kind);
WinObject *winFindByTitle(ConstStr255Param title);
int32_t winMenuIndexOf(WinObject *o);

void winNumberTitle(unsigned char *text);
void winApplyTitle(WindowPtr w, ConstStr255Param title);
Boolean winDefaultTitle(unsigned char *text);
void winSetTitle(WinObject *o, ConstStr255Param title);
int32_t winUntitledCounter(void);
void winResetUntitled(void);

void winDispose(WinObject *o);
void winCloseKind(int32_t kind, Boolean firstOnly);

int32_t winInvalAll(WinObject *o, HandlerRec **idleVar);
void winInvalPort(WindowPtr w);
void winRefreshFront(void);
void winUpdateNow(WindowPtr w);
void winGrowTo(WindowPtr w, int16_t h, int16_t v);
// True while winGrowTo has a window take a size Windows gave.
Boolean winIsGrowingTo(void);
void winGrowAtPoint(WindowPtr w, int16_t h, int16_t v);
void winCopyAsPicture(WinObject *o, int16_t mode);

// Modeless dialogs (kind 3).
struct WinDlgRecord;
typedef void (*WinDlgActivateProc)(WinObject *o, EventRecord *e);
typedef void (*WinDlgEventProc)(WinObject *o, EventRecord *e, int16_t ch);
typedef int32_t (*WinDlgCloseProc)(WindowPtr dialog, int16_t mode);
// A caller's larger record must begin with these fields, because winDlgNew fills them in through
// this type and returns the same block.
struct WinDlgRecord {
    WinObject *object;
    WinDlgActivateProc activate;
    WinDlgEventProc event;
    WinDlgCloseProc close;
};
// The base must stay first: the list holds its address, and the whole block is freed through that
// pointer.
struct WinDlgObject {
    WinObject base;
    int32_t itemHit;
};
// Returns null when the class, record, dialog or object cannot be made, with the dialog and record
// already released.
WinDlgRecord *winDlgNew(int16_t dialogId, int16_t hideItem, int32_t recordSize, WinDlgEventProc eventProc,
                        WinDlgActivateProc activateProc, WinDlgCloseProc closeProc, ConstStr255Param prefix,
                        ConstStr255Param title);
int32_t winDlgClose(WinObject *o, int16_t mode);
void winDlgActivate(WinObject *o, EventRecord *e);
void winDlgKey(WinObject *o, EventRecord *e, int16_t ch);
void winDlgIdle(WinObject *o, Point *pt);

void winMenuCommand(WinObject *front, int16_t item);
void winSelectMenuEntry(int32_t entry);
