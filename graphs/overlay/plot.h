// The overlay plot's record and the entry points its modules share: the
// launch, ranges, positions and listeners (plotplat.cpp) and the frames,
// drawing, options and clicks (plotdraw.cpp).
#pragma once
#include <cstdint>

#include "display/axis.h"
#include "display/brush.h"
#include "display/framexf.h"
#include "shell/docs.h"

struct SmdTable;
struct SmdVar;
struct SmdListenerBundle;
struct HandlerRec;
struct DspNode;

enum : uint32_t { plotDirtyY = 2, plotDirtyXName = 4, plotDirtyX = 8, plotDirtyRows = 16 };
enum : uint32_t { plotXOrder = 1, plotRescale = 2 };
enum : uint8_t { plotLaunchXOrder = 1, plotLaunchLogX = 2, plotLaunchLogY = 4 };
enum : uint32_t { plotLineNone = 0, plotLineLine = 1, plotLineStep = 2, plotLineNeedle = 3 };

struct PlotRecord;

struct PlotSeries {
    PlotRecord *owner;
    uint32_t flags;  // 1 name changed, 2 values changed
    SmdVar *yVar;
    HandlerRec *listener;
    AxisRecord axis;
    uint8_t showPoints;
    uint8_t showLineSample;
    uint32_t lineMode;
    uint32_t color;
    uint32_t marker;  // bits 4-7
    DspNode *frame;
    DspNode *sampleList, *markerSample, *lineSample;
    DspNode *popup;
    XyFract *ownPos;
    XyFract *commonPos;
};

struct PlotRecord {
    DocRecord *report;
    uint32_t dirty;
    uint32_t options;
    SmdTable *table;
    SmdVar *xVar;
    XyFract *xPos;
    int32_t rowCount;
    SmdListenerBundle *listeners;
    HandlerRec *rowListener;
    HandlerRec *xListener;
    HandlerRec *invalIdle;
    int32_t *xOrder;
    AxisRecord xAxis;
    AxisRecord yAxis;
    uint8_t separate, overlaid, highLow, rangeBars, altXAxes, fullXAxes;
    DspNode *overlayFrame;
    DspNode *titleList, *tailList;
    DspNode *overlayList, *separateList;
    DspNode *frameList;
    DspNode *outline;
    uint32_t nY;
    BrushRec brush;
    Rect brushFrame;
    Rect brushRect;
    XyFract *brushYPos;
    int32_t frameRedraws;  // whole frames invalidated by row-state changes (tests)
    int32_t markerRedraws;  // markers redrawn one by one (tests)
    PlotSeries *series;
};

PlotRecord *plotOf(DocRecord *report);
int32_t plotRanges(PlotRecord *p, uint8_t options);
int32_t plotUpdatePositions(PlotRecord *p, bool rescale);
int32_t plotRecompute(PlotRecord *p);
void plotComputePositions(SmdTable *t, SmdVar *column, const AxisRecord *scale, XyFract *positions, int32_t n);

int32_t plotBuild(DspNode *root, PlotRecord *p, Point size, uint8_t options);
DspNode *plotNewFrames(PlotRecord *p, Point size, bool overlaid);
int32_t plotDoMenuItem(PlotRecord *p, int32_t item, int32_t value);
void plotMenuStates(PlotRecord *p, uint8_t *states);
void plotSeriesMenuStates(PlotSeries *s, PlotRecord *p, uint8_t *states);
Boolean plotSetSeriesOption(PlotSeries *s, PlotRecord *p, int32_t item, int32_t submenu, int32_t value);
int32_t plotPopup(DocRecord *report, WinObject *o, Point pt, void *command);
int32_t plotRowStateListener(intptr_t record, const int32_t *rows, const uint16_t *words, int32_t count);
void plotFrameDraw(const Rect *frame, intptr_t series, intptr_t record);
// The rows of a series in drawing order, the pen's path through a frame:
// each entry a point and whether it is drawn to (line) or moved to.
uint16_t plotMarkerState(PlotRecord *p, PlotSeries *s, uint16_t rowState);
