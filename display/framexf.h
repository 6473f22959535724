// Frame coordinates: every mapping between data values and the pixels of a
// graph frame, with its exact rounding; the program-wide cached transform
// for curves; XyFract, the 16-bit fraction of an axis length in which
// platforms precompute their rows; and FractView, which maps fractions made
// against one scale onto an axis's current scale.
#pragma once
#include <cstdint>

#include "display/axis.h"
#include "kit/quickdraw.h"

typedef int16_t XyFract;
enum : int16_t { xyFractNone = -32760 };  // not drawn
inline bool xyFractSkipped(int32_t f) { return f < -32759; }

struct FrameXform {
    double xOff, xScale, yOff, yScale;
    int32_t xType, yType;
};
extern FrameXform frameXform;

// The scale a fraction array was made against: an AxisRecord's first fields.
struct AxisBase {
    int32_t scaleType;
    double orig;
    double width;
};

struct FractViewAxis {
    const AxisRecord *display;
    const AxisBase *base;
    int32_t length;
    int32_t start;
};
struct FractView {
    FractViewAxis h, v;
};

int16_t axisValueToOffset(double value, const AxisRecord *axis, int32_t length);
double axisOffsetToValue(int32_t offset, const AxisRecord *axis, int32_t length);
int16_t frameValueToH(const Rect *r, double x, const AxisRecord *axis);
int16_t frameValueToV(const Rect *r, double y, const AxisRecord *axis);
Point frameValueToPoint(const Rect *r, double x, double y, const AxisRecord *xAxis, const AxisRecord *yAxis);
void framePointToValues(const Rect *r, const AxisRecord *xAxis, const AxisRecord *yAxis, Point p, double *x, double *y);
void framePointToValuesOr(const Rect *r, Point p, const AxisRecord *xAxis, const AxisRecord *yAxis, double *x,
                          double *y);

void frameSetXform(const Rect *r, const AxisRecord *xAxis, const AxisRecord *yAxis);
void frameSetXXform(const Rect *r, const AxisRecord *xAxis);
void frameSetYXform(const Rect *r, const AxisRecord *yAxis);
int32_t frameXformH(double x);
int32_t frameXformV(double y);
Point frameXformPoint(double x, double y);

XyFract xyFract(double value, int32_t scaleType, double orig, double width);
int32_t xyFractFill(const double *values, int32_t n, int32_t scaleType, double orig, double width, XyFract *out);
XyFract *xyFractNew(const double *values, int32_t n, int32_t scaleType, double orig, double width);
void xyFractFree(XyFract **array);
int32_t fractScale(int32_t fraction, int32_t length);
int16_t fractToH(int32_t fraction, const Rect *r);
int16_t fractToV(int32_t fraction, const Rect *r);
Point fractToPoint(int32_t fx, int32_t fy, const Rect *r);
Point pointToFract(Point p, Point topLeft, Point bottomRight);  // v: fy, h: fx
int32_t offsetToFract(int32_t offset, int32_t length);
int32_t doubleToFract(double fraction);

void axisDragScale(FractViewAxis *view, int32_t a, int32_t b);
void axisDragScaleXY(FractView *view, const Rect *r);
Point fractToPointCached(const FractView *view, int32_t fx, int32_t fy);
int16_t fractToVCached(const FractViewAxis *view, int32_t fy);
Point pointToFractCached(Point p, const FractView *view);
