// Report documents: the report window (kind 2) over a display tree, tied to
// the table it was made from, with the hooks through which the platform
// that made it takes keys, clicks, drawing and activation, and the
// platform's close procedure. Every analysis and graph platform creates its
// reports here; the window class of kind 2 is this module's.
#pragma once
#include <cstdint>

#include "foundation/handlers.h"
#include "kit/menu.h"
#include "kit/quickdraw.h"

struct DspNode;
struct SmdTable;
struct SmdListenerBundle;
struct Scwind;
struct WinObject;
struct DocRecord;

typedef void (*DocCloseProc)(DocRecord *report);
typedef void (*DocKeyHook)(DocRecord *report, int16_t ch, int16_t modifiers);
typedef int32_t (*DocClickHook)(DocRecord *report, WinObject *o, Point pt, void *command);
typedef int32_t (*DocDrawHook)(DocRecord *report, WinObject *o);
typedef void (*DocActivateHook)(DocRecord *report, WinObject *o, Boolean active);
typedef void (*DocItemHandler)(DocRecord *report, int16_t menu, int16_t item, int16_t how, intptr_t arg);

struct DocRecord {
    int32_t reserved1;
    uint32_t kind;
    uint32_t serial;
    SmdListenerBundle *tableListener;
    DspNode *root;
    void *annotations;
    HandlerRec *styleListener;
    Scwind *window;
    Point extent;
    uint8_t relayout;
    uint8_t pageView;
    SmdTable *table;
    RgnHandle selection;
    int32_t reserved2;
    HandlerRec *disposeHandlers;
    DocKeyHook keyHook;
    DocClickHook clickHook;
    DocDrawHook drawHook;
    DocActivateHook activateHook;
    DocCloseProc closeProc;
};

struct DocCommandRecord {
    uint8_t unused[16];
    const unsigned char *path;
    int32_t menu;
    int32_t item;
    DocItemHandler handler;
};

DocRecord *docNew(ConstStr255Param title, int32_t recordSize, DocCloseProc closeProc, SmdTable *table,
                  uint32_t kindCode);
void docShow(DocRecord *report, int32_t sizing);
void docSetRoot(DocRecord *report, DspNode *outline);
DspNode *docRoot(DocRecord *report);
SmdTable *docTable(DocRecord *report);
Point docExtentPoint(DocRecord *report);
Rect *docContentRect(DocRecord *report);
DocRecord *docFront(void);
Boolean docPtInContent(DocRecord *report, Point pt);
int32_t docClose(WinObject *o, int16_t mode);
void docDispose(DocRecord *report);
int32_t docRefuseIfLocked(DocRecord *report);
int32_t docTableChanged(intptr_t table, intptr_t report, int32_t message, void *data);

void docInval(DocRecord *report);
DocRecord *docInvalFront(void);
void docRelayout(DocRecord *report, DspNode *node);
Point docExtent(DocRecord *report, Point *out);
Point docLayout(DocRecord *report, Point pageSize, int16_t drawMode);
void docDraw(DocRecord *report, WinObject *o);
void docDrawRegion(DocRecord *report, RgnHandle region);
Boolean docHasContentIn(DocRecord *report, const Rect *r);
void winClipContent(WinObject *o);
void docClipContent(DocRecord *report);
void docSetOrigin(WinObject *o);

void docSetSelection(DocRecord *report, const Rect *r);
void docFrameSelection(DocRecord *report);
void docXorFrame(const Rect *r);
void docAutoScroll(DocRecord *report, Point pt);
Rect docDragRect(DocRecord *report, Point start);

void docScrollBy(WinObject *o, int16_t dh, int16_t dv);
void docScrollTo(WinObject *o, Point pt);
void docScrollToBars(WinObject *o);
void docSetScrollMaxima(WinObject *o);
void docSyncScrollBars(DocRecord *report, WinObject *o);
void docScrollRectIntoView(DocRecord *report, Point topLeft, Point bottomRight);
int32_t docKeyScroll(WinObject *o, int16_t ch);

void docClick(DocRecord *report, WinObject *o, Point pt);
void docKey(WinObject *o, int16_t modifiers, int16_t ch);
void docActivateHook(DocRecord *report, WinObject *o, Boolean active);
int32_t docPlatformPopUp(DocRecord *report, Point pt, MenuHandle mainMenu, MenuHandle secondMenu, int32_t helpBase,
                         ConstStr255Param itemStates, DocItemHandler handler, DocCommandRecord *command);
int32_t menuToggleItemState(unsigned char *stateByte, int16_t action);
void docCopyPicture(WinObject *o);
// Edit > Copy of a report: its picture and, beside it, its text.
void docCopyPictureAndText(WinObject *o);
void docCopyText(WinObject *o, int16_t destination);
PicHandle docPicture(DocRecord *report);
void docAdjustCursor(void);

int32_t docCount(void);
DocRecord *docNth(int32_t n);
DocRecord *docOfObject(WinObject *o);
DocRecord *docLast(void);
DocRecord *docNext(DocRecord *report);
int32_t docKindAge(DocRecord *report);
int32_t docFindSerial(uint32_t serial, uint32_t kindCode, SmdTable *table, DocRecord **out);
int32_t docFindIndex(int32_t n, uint32_t kindCode, SmdTable *table, DocRecord **out);
int32_t docPosition(DocRecord *report, uint32_t kindCode, SmdTable *table);

Boolean winRegisterReport(void);
// Forgets the program-wide report serial counter (tests).
void docResetSerial(void);
