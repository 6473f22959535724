// The cross-hair tool and the coordinate read-out: XOR lines across the
// port through the mouse, tick marks every 18 pixels while it rests, and
// the leaf under it asked again at every position so that a read-out
// follows the mouse.
#pragma once
#include "display/axis.h"
#include "display/dspnode.h"

void dspRulerText(const Rect *frame, const AxisRecord *xAxis, const AxisRecord *yAxis, Point p);
void dspRulerShow(const Rect *frame, Point p, ConstStr255Param xText, ConstStr255Param yText);
// The texts the read-outs show (empty for a missing coordinate); byAxis
// picks each axis's label format as dspRulerText does.
void dspRulerTexts(const Rect *frame, const AxisRecord *xAxis, const AxisRecord *yAxis, Point p, Boolean byAxis,
                   Str255 xText, Str255 yText);
void dspCrossHairToggle(Point p, const Rect *r);
void dspCrossHairTicks(Point p, const Rect *r);
void dspCrossHairTrack(DspNode *node);
void dspCrossHairAt(Point p);
Boolean dspCrossHairShown(void);
