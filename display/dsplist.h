// Lists and pages: children side by side (HLIST), stacked (VLIST), stacked
// with page breaks (VPAGE), side by side wrapping at the page width (HPAGE),
// one of the last two by a selector byte (HVLIST), and side by side with
// tab stops in text output (HTAB); and the page grid over a report.
#pragma once
#include "display/dspnode.h"

struct DspList {
    DspNode hdr;
    uint8_t align;  // alignment letter, 0 = none
};

struct DspHVList {
    DspNode hdr;
    const uint8_t *selector;
    int32_t held;
    int32_t match;
};

DspNode *dspNewHList(DspNode *a, DspNode *b);
DspNode *dspNewVList(DspNode *a, DspNode *b);
DspNode *dspNewVPage(DspNode *a, DspNode *b);
DspNode *dspNewHPage(DspNode *a, DspNode *b);
DspNode *dspNewHTab(DspNode *a, DspNode *b);
DspNode *dspNewHListAligned(uint8_t letter, DspNode *a, DspNode *b);
DspNode *dspNewVListAligned(uint8_t letter, DspNode *a, DspNode *b);
DspNode *dspNewHVList(const uint8_t *selector, int32_t match, DspNode *a, DspNode *b);
DspNode *dspNewHVListAlt(const uint8_t *selector, int32_t match, DspNode *a, DspNode *b);
DspClass *dspListFlip(DspNode *node);
Boolean dspIsVPage(const DspNode *node);
void dspSetLayoutLimit(Point limit);
void dspSetPageSize(Point page);
void dspDrawPageGrid(DspNode *root);

Point dspHListLayout(DspNode *node, Point o);
Point dspVListLayout(DspNode *node, Point o);
Point dspVPageLayout(DspNode *node, Point o);
Point dspHPageLayout(DspNode *node, Point o);
void dspListDraw(DspNode *node, RgnHandle region);
int32_t dspListClick(DspNode *node, Point p);
int32_t dspVListWriteText(DspNode *node, int32_t line);
int32_t dspHListWriteText(DspNode *node, int32_t line);

void dspListRegisterClasses(void);
