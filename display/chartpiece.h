// Drawing pieces of the chart platforms: numbered labels across a strip,
// points on an arc and pie slices with their labels, legend lines and
// markers, pattern bars and the widest of a set of formatted numbers.
// Angles are degrees clockwise from 12 o'clock, as QuickDraw arcs take them.
#pragma once
#include <cstdint>

#include "kit/quickdraw.h"

void dspLabelLeafDraw(const Rect *r, const int32_t *count, const int16_t *numbers);
Point drawArcPoint(const Rect *r, double angle);
int32_t drawAngleQuadrant(double angle, double *folded);
Point dspPieLabelPoint(ConstStr255Param label, const Rect *r, double start, double arc);
// totals: total, running sum, this value (or null: the slice's own arc);
// slice: start angle, centre h, centre v, arc; colours: selected, fill
// colour, pattern, paper first.
int32_t drawPieSlice(const Rect *r, double *totals, int32_t *slice, const int32_t *colours, ConstStr255Param label);
void drawLegendLine(const Rect *r, int16_t penWidth, uint16_t rowState);
void drawLegendMarker(const Rect *r, int32_t unused, uint16_t rowState);
void drawPatternBar(const Rect *r, Boolean emphasised, int32_t fill, int32_t outer, const Pattern *pattern);
void drawGetPattern(Pattern *out, int16_t n);
int32_t dspMaxNumberWidth(const double *x, double step, int32_t n, int32_t decimals, int32_t width);
