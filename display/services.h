// What the report and display tree offers the rest of the program: nodes
// and classes, lists, text and table leaves, outlines, drawing primitives,
// colours, markers, rotated text and the journal; and, until the graph
// leaves land, the brush switch and the axis record of analysis variables
// (standin/display.cpp answers for those).
#pragma once
#include <cstdint>

#include "display/annot.h"
#include "display/color.h"
#include "display/draw.h"
#include "display/dsplist.h"
#include "display/dspnode.h"
#include "display/dspoutline.h"
#include "display/itemtxt.h"
#include "display/dsptext.h"
#include "display/jrnfile.h"
#include "display/jrnout.h"
#include "display/jrnsave.h"
#include "display/jrnwin.h"
#include "display/marker.h"
#include "display/rottext.h"
#include "display/tableleaf.h"

struct HandlerRec;

void dspSetBrushMode(Boolean on);

// The axis record an analysis variable embeds.
struct AxisRecord {
    int32_t scaleType;  // 0 linear, 1 logarithmic
    double orig;
    double width;
    double major;
    double tick;
    double firstMajor;
    int32_t nBefore;
    int32_t nbin;
    int32_t nMinor;
    uint8_t skipFirst;
    uint8_t dlgFlags;  // 0x02: scale type fixed
    int8_t format;
    int8_t formatFloor;
    HandlerRec *dependents;
    int32_t dateUnit;
    double dataMin;
    double dataMax;
    int32_t nHint;
};
int32_t axisNiceScale(int32_t count, double minimum, double maximum, AxisRecord *axis);
void axisRemoveAllDependents(AxisRecord *axis);

// Still to come: the standard report menu and the menu search of the
// pop-up leaves (standin/display.cpp answers for them).
#include "kit/quickdraw.h"
struct DspNode;
struct DocRecord;
struct WinObject;


int32_t dspFindMenuItem(int16_t menuId, ConstStr255Param path);
int32_t dspReportPopupMenu(DocRecord *report, WinObject *o, DspNode *first, DspNode *second, void *request);
