// The mosaic leaf: one column per level of a variable, as wide as its
// share, split into stacked cells for the levels of a second variable.
#pragma once
#include <cstdint>

#include "display/plotleaf.h"

struct DspMosaicLeaf {
    DspPlotHead hd;
    int32_t columns;
    int32_t cellsPerColumn;
    const double *weights;
    const double *bounds;  // cumulative share at each cell's top, column after column
    double total;
    uint8_t orientation;  // 'v' columns along the bottom; else columns stacked upward
};

DspNode *dspNewMosaicLeaf(int32_t columns, int32_t cellsPerColumn, const double *weights, const double *bounds,
                          double total, uint8_t orientation);
void dspMosaicDraw(DspNode *leaf, RgnHandle region);
