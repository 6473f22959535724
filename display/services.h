// What the report and display tree offers the rest of the program: nodes
// and classes, lists, text and table leaves, outlines, drawing primitives,
// colours, markers, rotated text and the journal; graph frames, axes, their
// coordinates and the plot leaves; and, until they land, the brush switch
// and the axis settings dialog (standin/display.cpp answers for those).
#pragma once
#include <cstdint>

#include "display/axis.h"
#include "display/axisleaf.h"
#include "display/color.h"
#include "display/draw.h"
#include "display/dsplist.h"
#include "display/dspnode.h"
#include "display/dspoutline.h"
#include "display/dsptext.h"
#include "display/framexf.h"
#include "display/gframe.h"
#include "display/jrnfile.h"
#include "display/jrnout.h"
#include "display/jrnwin.h"
#include "display/marker.h"
#include "display/mosaic.h"
#include "display/plotleaf.h"
#include "display/rottext.h"
#include "display/tableleaf.h"

struct HandlerRec;

void dspSetBrushMode(Boolean on);


// Still to come: report text items, annotations and the standard report menu
// (standin/display.cpp answers for them).
#include "kit/quickdraw.h"
struct DspNode;
struct DocRecord;
struct WinObject;

DspNode *dspAddItemTxt(Point size, DspNode *parent, ConstStr255Param text, int16_t style, int16_t flag);

int32_t dspAnnotClick(DocRecord *report, Point pt);
void dspDrawAnnotations(DocRecord *report, RgnHandle region);
void dspFreeAnnotations(DocRecord *report);
int32_t dspFindMenuItem(int16_t menuId, ConstStr255Param path);
int32_t dspReportPopupMenu(DocRecord *report, WinObject *o, DspNode *first, DspNode *second, void *request);
