// Display nodes and their class records: every report and graph is a tree
// of nodes whose behaviour comes from a class record of six procedures.
//
// A node is a named pointer block (the class name is the block name) that
// starts with the DspNode header; the fields of its kind follow. A parent
// owns its children. This module keeps the state every class shares (tool,
// draw mode, decorations, current frame, text region, selection) and the
// dispatchers that the report windows call.
#pragma once
#include <cstdint>

#include "foundation/handlers.h"
#include "kit/quickdraw.h"
#include "kit/types.h"

struct DspNode;
struct DspClass;
struct DocRecord;

typedef Point (*DspLayoutProc)(DspNode *node, Point origin);
typedef void (*DspDrawProc)(DspNode *node, RgnHandle region);
typedef int32_t (*DspClickProc)(DspNode *node, Point pt);
typedef void (*DspDisposeProc)(DspNode *node);
typedef int32_t (*DspWriteTextProc)(DspNode *node, int32_t line);
typedef DspNode *(*DspCopyProc)(DspNode *node);

struct DspNode {
    DspNode *firstChild;
    DspNode *next;
    DspClass *cls;
    Point origin;
    Point extent;
    uint16_t helpId;
    HandlerRec *dspNodeHandlers;  // dispose hooks, newest first
};

struct DspClass {
    const unsigned char *name;
    uint16_t size;
    DspLayoutProc layout;
    DspDrawProc draw;
    DspClickProc click;
    DspDisposeProc dispose;
    DspWriteTextProc writeText;
    DspCopyProc copy;
};

// DspClickResult
enum : int32_t { dspNotHit = 0, dspHitUnhandled = 1, dspHandled = 2 };

// DspTool
enum : int32_t {
    dspToolPointer = 1,
    dspToolHand,
    dspToolHelp,
    dspToolBrush,
    dspToolCrossHair,
    dspToolScissors,
    dspToolLasso,
    dspToolMagnifier,
    dspToolAnnotate
};

// DspDrawMode
enum : int16_t { dspModeScreen = 0, dspModePicture = 1, dspModePrint = 2 };

// Where nodes that are not shown are laid out: never hit, never drawn.
inline constexpr Point dspParkPoint = {-20000, -20000};

// The 18 base classes, made by dspInitClasses.
struct DspBaseClasses {
    DspClass *hlist, *vlist, *hvlist, *hpage, *vpage, *gframe, *border, *reveal, *ifnode;
    DspClass *strleaf, *vstrleaf, *stvleaf, *numleaf, *numvleaf, *buttonleaf, *picset, *htab, *ifshow;
};
extern DspBaseClasses dspClasses;

// Module state shared by all classes.
extern Boolean dspDecorations;
extern uint8_t dspBlackBack;
extern Boolean dspDebugTreeOn;
extern DspNode *dspClickRoot;
extern RgnHandle dspTextRegion;
extern Point dspLayoutLimit;
extern Point dspPageSize;

DspClass *dspNewClass(const unsigned char *name, uint16_t size, DspLayoutProc layout, DspDrawProc draw,
                      DspClickProc click, DspDisposeProc dispose, DspWriteTextProc writeText);
DspClass *dspNewClassCopy(const unsigned char *name, uint16_t size, DspLayoutProc layout, DspDrawProc draw,
                          DspClickProc click, DspDisposeProc dispose, DspWriteTextProc writeText, DspCopyProc copy);
DspNode *dspNew(DspClass *cls);
DspNode *dspNewWithChildren(DspNode *a, DspNode *b, DspClass *cls);
DspNode *dspSetNext(DspNode *a, DspNode *b);
void dspDispose(DspNode *node);
DspNode *dspCopy(DspNode *node);

int32_t dspTextIdentity(DspNode *node, int32_t line);
void dspDisposeDefault(DspNode *node);
void dspDisposeNode(DspNode *node);
DspNode *dspCopyDefault(DspNode *node);
DspNode *dspCopyViaClass(DspNode *node);
void dspNoop(void);
int32_t dspNullProc(void);
int32_t dspLeafClick(DspNode *node, Point pt);
int32_t dspLeafClickTool(DspNode *node, Point pt);

Point dspLayout(DspNode *root, Point origin, Boolean paginate);
void dspDraw(DspNode *root, RgnHandle region, Boolean pageGrid);
void dspEraseDraw(DspNode *node, RgnHandle region);
void dspRedraw(DspNode *node);
void dspDrawInPort(DspNode *node);
int32_t dspWriteText(DspNode *root, int32_t line, RgnHandle region);
Boolean dspInTextRegion(DspNode *node);
int32_t dspClick(DspNode *root, Point pt, DocRecord *report);

int16_t dspGetDrawMode(void);
int16_t dspSetDrawMode(int16_t mode);
int32_t dspGetTool(void);
void dspSetTool(int16_t tool);
DspNode *dspCurrentFrame(void);
DspNode *dspSetCurrentFrame(DspNode *frame);
uint8_t dspBlackBackPref(void);
void dspSetPictureHook(DocRecord *report);
DocRecord *dspPictureHook(void);

Rect dspNodeRect(const DspNode *node);
Rect dspNodeRectOrPage(const DspNode *node);
Boolean dspIsClass(const DspNode *node, const DspClass *cls);
DspNode *dspHitNode(DspNode *root, Point pt);

HandlerRec *dspNodeAddHandler(DspNode *node, intptr_t arg1, intptr_t arg2, HandlerProc proc);
void dspNodeRemoveHandler(DspNode *node, HandlerRec *rec);

void dspSelRectAdd(Point topLeft, Point bottomRight);
void dspSelRectInvert(void);
Boolean dspSelRectGet(Rect *r);  // false when empty
void dspSelRectClear(void);

void dspAppendChild(DspNode *parent, DspNode *child);
void dspPrependChild(DspNode *parent, DspNode *child);
void dspInsertAfter(DspNode *parent, DspNode *sibling, DspNode *node);
void dspUnlinkChild(DspNode *parent, DspNode *child);
void dspRemoveChild(DspNode *parent, DspNode *child);
void dspReplaceChild(DspNode *parent, DspNode *oldNode, DspNode *newNode);
DspNode *dspFirstChild(const DspNode *node);
DspNode *dspNextSibling(const DspNode *node);
DspNode *dspLastChild(const DspNode *node);
DspNode *dspNthChild(const DspNode *node, int32_t n);
DspNode *dspSetHelpId(uint16_t helpId, DspNode *node);
void dspInvalNode(const DspNode *node);
Boolean dspTreeMeetsRect(const DspNode *node, const Rect *r);

Boolean dspInitClasses(void);
