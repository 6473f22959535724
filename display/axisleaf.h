// Axis leaves: the tick marks and labels of one axis beside a graph frame,
// the grid lines and reference lines it draws across the frame, the
// standard X-Y graph, axes around an existing frame, the frames' redraw on
// an axis change, and the magnifier's zoom.
#pragma once
#include <cstdint>

#include "display/axis.h"
#include "display/gframe.h"

struct AxRefLineStr {
    double value;
    DspNode *node;
    AxRefLineStr *next;
};

struct DspAxisLeaf {
    DspFrameLeaf fl;
    AxisRecord *axis;
    uint32_t axisFlags;
    uint8_t majorGrid;
    uint8_t minorGrid;
    HandlerRec *axisDep;
    DspNode *frame;
    AxRefLineStr *refLines;
};

enum : uint32_t {
    axisLeafVertical = 0x001,
    axisLeafSide = 0x002,
    axisLeafNoLabels = 0x004,
    axisLeafMade = 0x010,
    axisLeafNoMajor = 0x020,
    axisLeafNoMinorBefore = 0x040,
    axisLeafMajorGrid = 0x100,
    axisLeafMinorGrid = 0x200,
    axisLeafHasGrids = 0x400,
    axisLeafLabelsInside = 0x800  // end labels kept within the leaf
};

DspNode *dspNewAxisLeaf(AxisRecord *axis, Point size, char orientation, int32_t side);
void dspAxisLeafLayout(DspNode *leaf, AxisRecord *axis);
HandlerRec *dspAxisLeafAttach(DspNode *leaf, DspNode *frame, intptr_t arg2, AxisDependentProc proc, Boolean withGrids);
DspNode *dspNewAxisGrid(DspNode *leaf);
DspNode *dspNewAxisRefLine(DspNode *leaf, double value, int16_t colour, int16_t penSize);
AxRefLineStr *dspAxisRefLineDelete(AxRefLineStr *head, AxRefLineStr *rec, DspNode *frame);
int32_t dspAxisRefLinesGet(DspNode *leaf, double *values, int32_t capacity, int16_t *colour, int16_t *penSize);
int32_t dspAxisRefLinesSet(DspNode *leaf, const double *values, const uint8_t *keep, int32_t count, int16_t colour,
                           int16_t penSize);
Boolean dspAxisLeafHasFrame(const DspNode *leaf);
Boolean dspAxisLeafIsVertical(const DspNode *leaf);
// Keeps the leaf's labels within its rectangle, for leaves set edge to edge.
void dspAxisLeafKeepLabelsInside(DspNode *leaf);
Boolean dspIsAxisLeaf(const DspNode *node);
int32_t dspAxisLabelRoom(const AxisRecord *axis);
void dspFrameAxisChanged(intptr_t frame, intptr_t leaf, int32_t flags, const AxisRecord *settings);
void dspNewXYGraph(AxisRecord *xAxis, AxisRecord *yAxis, DspNode *xTitle, DspNode *yTitle, uint16_t helpId,
                   DspNode **frame, DspNode **root);
// Entry 0 goes under the frame, entry 1 to its left; leaves receives the
// axis leaves made (null where no axis was given).
DspNode *dspAddFrameAxes(DspNode *frame, AxisRecord *const axes[2], const Point sizes[2],
                         const unsigned char *const titles[2], const int32_t flags[2], DspNode *leaves[2]);
int32_t dspFrameAxisZoom(DspNode *frame, Point a, Point b, Point click, int16_t modifiers);

inline DspAxisLeaf *dspAxisLeafOf(DspNode *n) { return reinterpret_cast<DspAxisLeaf *>(n); }
