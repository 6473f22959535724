// Frame coordinates. Fractions are 4096ths of an axis length, so that
// redrawing thousands of rows needs only integer arithmetic; the fraction
// view rescales them when the axis moves without recomputing them.
#include "display/framexf.h"

#include <cmath>

#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"

// Maps data values to frame pixels and back by three routes. The axis functions work from an
// AxisRecord on each call. The curve route caches scale and offset in frameXform, which
// frameSetXform, or its X and Y halves, must fill before frameXformH and frameXformV read it. The
// row route turns values into XyFract entries once, and the fract functions then scale those to a
// rectangle, or to a FractView prepared by axisDragScale. Vertical pixels are measured up from the
// bottom edge throughout.
FrameXform frameXform;

// Works in 65536ths of the length: a value halfway along a 200 pixel axis gives 32768, and 32768 *
// 200 >> 16 is 100. A missing value returns -30000, the same far-off pixel as the low limit.
int16_t axisValueToOffset(double value, const AxisRecord *axis, int32_t length) {
    if (numIsMissing(value)) return -30000;
    // With scaleType 1, orig and width are in log10 units, so the value is converted before they
    // are applied.
    if (axis->scaleType == 1) value = std::log10(value);
    double f = (value - axis->orig) / axis->width;
    double rr = std::trunc(f * 65536 + 0.500001);
    // Values far outside the axis (and NaN from a log of a non-positive
    // value) are pinned to a pixel far off the frame rather than overflowing.
    if (!(rr > -1e12)) rr = -1e12;
    if (rr > 1e12) rr = 1e12;
    // The product needs 64 bits, since rr may reach 1e12. The shift rounds down, so a value just
    // below the origin gives -1 and not 0.
    int64_t off = (int64_t(rr) * length) >> 16;
    if (off < -30000) off = -30000;
    if (off > 30000) off = 30000;
    return int16_t(off);
}

double axisOffsetToValue(int32_t offset, const AxisRecord *axis, int32_t length) {
    double v = double(offset) / length * axis->width + axis->orig;
    return axis->scaleType == 1 ? std::pow(10.0, v) : v;
}

int16_t frameValueToH(const Rect *r, double x, const AxisRecord *axis) {
    return int16_t(r->left + axisValueToOffset(x, axis, r->right - r->left));
}

int16_t frameValueToV(const Rect *r, double y, const AxisRecord *axis) {
    return int16_t(r->bottom - axisValueToOffset(y, axis, r->bottom - r->top));
}

Point frameValueToPoint(const Rect *r, double x, double y, const AxisRecord *xAxis, const AxisRecord *yAxis) {
    return Point{frameValueToV(r, y, yAxis), frameValueToH(r, x, xAxis)};
}

void framePointToValues(const Rect *r, const AxisRecord *xAxis, const AxisRecord *yAxis, Point p, double *x,
                        double *y) {
    *y = axisOffsetToValue(r->bottom - p.v, yAxis, r->bottom - r->top);
    *x = axisOffsetToValue(p.h - r->left, xAxis, r->right - r->left);
}

// Unlike framePointToValues, either axis may be null here, and its output is then the missing
// value.
void framePointToValuesOr(const Rect *r, Point p, const AxisRecord *xAxis, const AxisRecord *yAxis, double *x,
                          double *y) {
    *y = yAxis ? axisOffsetToValue(r->bottom - p.v, yAxis, r->bottom - r->top) : numMissingValue();
    *x = xAxis ? axisOffsetToValue(p.h - r->left, xAxis, r->right - r->left) : numMissingValue();
}

void frameSetXXform(const Rect *r, const AxisRecord *xAxis) {
    // xScale is pixels per axis unit and xOff the axis value at pixel 0. With left 10, right 210,
    // orig 0 and width 100 they are 2 and -5, so 50 maps to (50 + 5) * 2 = 110.
    frameXform.xScale = (r->right - r->left) / xAxis->width;
    frameXform.xOff = xAxis->orig - r->left / frameXform.xScale;
    frameXform.xType = xAxis->scaleType;
}

void frameSetYXform(const Rect *r, const AxisRecord *yAxis) {
    frameXform.yScale = -((r->bottom - r->top) / yAxis->width);
    // The scale is negative because pixels grow downwards. The bottom + 1 puts the axis origin one
    // pixel below bottom, and truncation brings values slightly above it back to bottom.
    frameXform.yOff = yAxis->orig - (r->bottom + 1) / frameXform.yScale;
    frameXform.yType = yAxis->scaleType;
}

void frameSetXform(const Rect *r, const AxisRecord *xAxis, const AxisRecord *yAxis) {
    frameSetXXform(r, xAxis);
    frameSetYXform(r, yAxis);
}

// A pixel beyond 16 bits is pinned: the caller stores it in a Point.
static int32_t xformPin(double p) {
    // Written as a negated test so that NaN, which fails every comparison, is pinned too instead
    // of reaching the integer conversion.
    if (!(p > -32000)) return -32000;
    if (p > 32000) return 32000;
    return int32_t(p);
}

int32_t frameXformH(double x) {
    if (frameXform.xType == 1) {
        // xyFractNone is -32760, outside the range xformPin returns, so a caller can tell a value
        // with no logarithm from a pinned pixel.
        if (x <= 0) return xyFractNone;
        x = std::log10(x);
    }
    return xformPin(std::trunc((x - frameXform.xOff) * frameXform.xScale));
}

int32_t frameXformV(double y) {
    if (frameXform.yType == 1) {
        if (y <= 0) return xyFractNone;
        y = std::log10(y);
    }
    return xformPin(std::trunc((y - frameXform.yOff) * frameXform.yScale));
}

Point frameXformPoint(double x, double y) { return Point{int16_t(frameXformV(y)), int16_t(frameXformH(x))}; }

XyFract xyFract(double value, int32_t scaleType, double orig, double width) {
    if (numIsMissing(value)) return xyFractNone;
    if (scaleType == 1) {
        if (value <= 0) return xyFractNone;
        value = std::log10(value);
    }
    double f = (value - orig) / width * 4096;
    // These limits leave room for points well off the frame while fitting 16 bits and staying
    // clear of xyFractNone. NaN fails the first test and is skipped as well.
    if (!(f >= -5000) || f > 16884) return xyFractNone;
    return XyFract(std::trunc(f));
}

int32_t xyFractFill(const double *values, int32_t n, int32_t scaleType, double orig, double width, XyFract *out) {
    // The scale factor is computed once, so each row costs a multiplication instead of the
    // division xyFract makes.
    double k = 4096 / width;
    for (int32_t i = 0; i < n; i++) {
        double v = values[i];
        if (numIsMissing(v) || (scaleType == 1 && v <= 0)) {
            out[i] = xyFractNone;
            continue;
        }
        if (scaleType == 1) v = std::log10(v);
        double f = (v - orig) * k;
        out[i] = !(f >= -5000) || f > 16884 ? XyFract(xyFractNone) : XyFract(std::trunc(f));
    }
    return 1;
}

XyFract *xyFractNew(const double *values, int32_t n, int32_t scaleType, double orig, double width) {
    if (n < 0) return nullptr;
    // No rows is an empty array, not a failed allocation: one spare entry.
    XyFract *a = (XyFract *)MEMNew((n > 0 ? n : 1) * 2, PSTR("xyFractNew"));
    // The caller owns the array and releases it with xyFractFree.
    if (a) xyFractFill(values, n, scaleType, orig, width, a);
    return a;
}

void xyFractFree(XyFract **array) { MEMFree(array); }

int32_t fractScale(int32_t fraction, int32_t length) { return (length * fraction) >> 12; }
// Takes 4096 as the right edge, so 1024 lands a quarter of the way across. The skip mark is not
// tested here: on a 400 pixel frame it would become an offset of -3200, so callers check
// xyFractSkipped first.
int16_t fractToH(int32_t fraction, const Rect *r) {
    return int16_t(r->left + (((r->right - r->left) * fraction) >> 12));
}
int16_t fractToV(int32_t fraction, const Rect *r) {
    return int16_t(r->bottom - (((r->bottom - r->top) * fraction) >> 12));
}
Point fractToPoint(int32_t fx, int32_t fy, const Rect *r) { return Point{fractToV(fy, r), fractToH(fx, r)}; }

// Both corner differences are divisors and must not be zero; pointToFractCached returns 0 for a
// zero length instead.
Point pointToFract(Point p, Point topLeft, Point bottomRight) {
    int32_t fx = (p.h - topLeft.h) * 4096 / (bottomRight.h - topLeft.h);
    int32_t fy = (bottomRight.v - p.v) * 4096 / (bottomRight.v - topLeft.v);
    return Point{int16_t(fy), int16_t(fx)};
}

int32_t offsetToFract(int32_t offset, int32_t length) { return offset * 4096 / length; }
int32_t doubleToFract(double fraction) { return int32_t(std::trunc(fraction * 4096)); }

void axisDragScale(FractViewAxis *view, int32_t a, int32_t b) {
    int32_t d = b - a, ad = d < 0 ? -d : d;
    view->length = ad;
    view->start = a;
    if (view->display && view->base) {
        const AxisRecord *dsp = view->display;
        // Stretches the length from the scale the fractions were made on to the one displayed,
        // then finds the pixel of fraction 0. With base 0 to 100 shown on 50 to 150 over 200
        // pixels, the length stays 200 and the start moves to -100, so fraction 4096 lands at 100,
        // the middle.
        view->length = int32_t(std::trunc(ad * view->base->width / dsp->width));
        int32_t o = int32_t(std::trunc((view->base->orig - dsp->orig) * ad / dsp->width));
        if (b < a) o = -o;
        view->start = a + o;
    }
}

void axisDragScaleXY(FractView *view, const Rect *r) {
    axisDragScale(&view->h, r->left, r->right);
    // Bottom comes first, so b is less than a and axisDragScale flips the sign of the shift.
    axisDragScale(&view->v, r->bottom, r->top);
}

Point fractToPointCached(const FractView *view, int32_t fx, int32_t fy) {
    return Point{int16_t(view->v.start - ((view->v.length * fy) >> 12)),
                 int16_t(view->h.start + ((view->h.length * fx) >> 12))};
}

int16_t fractToVCached(const FractViewAxis *view, int32_t fy) {
    return int16_t(view->start - ((view->length * fy) >> 12));
}

Point pointToFractCached(Point p, const FractView *view) {
    int32_t fx = view->h.length ? (p.h - view->h.start) * 4096 / view->h.length : 0;
    int32_t fy = view->v.length ? (view->v.start - p.v) * 4096 / view->v.length : 0;
    return Point{int16_t(fy), int16_t(fx)};
}
