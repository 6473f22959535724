// Annotations: notes the user draws on top of a report with the annotate
// tool. Each report keeps them in a ring (DocRecord::annotations holds the
// first); they draw after the tree, take clicks before it, and follow the
// node under them through a dispose hook, so they never point at a freed
// node.
#pragma once
#include <cstdint>

#include "kit/quickdraw.h"
#include "kit/textedit.h"

struct DocRecord;
struct DspNode;
struct HandlerRec;

enum : int32_t { dspAnnotYellow = 0, dspAnnotClear = 1, dspAnnotWhite = 2 };
enum : int32_t { dspAnnotShadow = 0, dspAnnotFramed = 1, dspAnnotNoFrame = 2 };
enum : int16_t { dspAnnotStyleMenuId = 11620 };

struct DspAnnot {
    DspAnnot *next;
    DspAnnot *previous;
    DocRecord *report;
    Rect box;
    Point connectors[4];  // from the middle of side k (left, top, right, bottom); (0, 0) none
    int32_t textLength;
    char *text;  // block "Anno"
    TEHandle edit;
    Point anchorOffset;
    DspNode *anchor;
    HandlerRec *anchorHook;
    int32_t background;
    int32_t frame;
};

DspAnnot *dspAnnotRing(DocRecord *report);

int32_t dspAnnotClick(DocRecord *report, Point pt);
int32_t dspNewAnnotation(DocRecord *report, Point pt);
void dspDrawAnnotation(DspAnnot *a, RgnHandle region);
void dspDrawAnnotations(DocRecord *report, RgnHandle region);
void dspFreeAnnotations(DocRecord *report);
void dspAnnotAnchor(DspAnnot *a);
int32_t dspAnnotDetach(intptr_t report, intptr_t annotation);
int32_t dspAnnotEdit(DspAnnot *a);
void dspAnnotEditDone(void *annotation, const unsigned char *text, int16_t length, const Rect *rect);
void dspAnnotDelete(DspAnnot *a);
void dspAnnotFree(DspAnnot *a);
void dspAnnotStyleMenu(DspAnnot *a);

Point dspAnnotSidePoint(const Rect *r, int16_t side);
void dspRectUnionPt(Rect *r, Point p);
void dspAnnotLine(Point a, Point b);
void dspZoomRects(const Rect *first, const Rect *second);
