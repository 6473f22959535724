// The bar cell: a column of horizontal bars beside a table's column of
// values, one bar per text line under a scale line, drawn by a BUTTONLEAF.
#pragma once
#include <cstdint>

#include "display/dspnode.h"
#include "kit/quickdraw.h"

struct DspBarCell {
    int32_t count;
    const double *values;
    double origin;
    double span;
    uint8_t cumulative;  // a line through the running sums of the bar fractions
    uint8_t centred;     // bars from the position of 0, ticks at every tenth
};

void dspBarCellDraw(const Rect *r, const DspBarCell *bars);
// A BUTTONLEAF of the given size whose drawing is dspBarCellDraw of bars;
// the record must outlive the leaf.
DspNode *dspNewBarCellLeaf(Point size, const DspBarCell *bars);
