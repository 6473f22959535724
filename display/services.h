// What the report and display tree offers the rest of the program: nodes
// and classes, lists, text and table leaves, outlines, drawing primitives,
// colours, markers, rotated text and the journal; graph frames, axes, their
// coordinates and the plot leaves; and, until they land, the brush switch
// and the axis settings dialog (standin/display.cpp answers for those).
#pragma once
#include <cstdint>

#include "display/annot.h"
#include "display/axis.h"
#include "display/axisleaf.h"
#include "display/color.h"
#include "display/draw.h"
#include "display/dsplist.h"
#include "display/dspnode.h"
#include "display/dspoutline.h"
#include "display/itemtxt.h"
#include "display/dsptext.h"
#include "display/framexf.h"
#include "display/gframe.h"
#include "display/histleaf.h"
#include "display/jrnfile.h"
#include "display/jrnout.h"
#include "display/jrnsave.h"
#include "display/jrnwin.h"
#include "display/marker.h"
#include "display/mosaic.h"
#include "display/plotleaf.h"
#include "display/rottext.h"
#include "display/tableleaf.h"

struct HandlerRec;

void dspSetBrushMode(Boolean on);


// Still to come: the standard report menu and the menu search of the
// pop-up leaves (standin/display.cpp answers for them).
#include "kit/quickdraw.h"
struct DspNode;
struct DocRecord;
struct WinObject;


int32_t dspFindMenuItem(int16_t menuId, ConstStr255Param path);
int32_t dspReportPopupMenu(DocRecord *report, WinObject *o, DspNode *first, DspNode *second, void *request);
