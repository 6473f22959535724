// Tick-mark, box and histogram leaves: marks with labels along an axis
// (HMARKLEAF, VMARKLEAF), the quantile and outlier box of one column
// (BoxLEAF), and the bars of a distribution histogram (HistLEAF), whose
// selected part follows the table's row selection and which the hand tool
// regroups and a click turns into a row selection. All four draw inside
// the current graph frame and never write text.
#pragma once
#include <cstdint>

#include "display/axis.h"
#include "display/framexf.h"
#include "display/plotleaf.h"

struct SmdTable;
struct GrafPort;

// The histogram record the distribution platform fills and rescales: counts
// at a fine resolution, grouped into bars of binsPerBar fine bins, the first
// bar short by binOffset.
struct HistRecord {
    int32_t nFine;
    int32_t nBars;
    int32_t binsPerBar;
    int32_t binOffset;
    int32_t *binCounts;     // "counts"
    int32_t *binSelCounts;  // "hiLites"
    int32_t maxFine;
    int32_t total;
    AxisRecord propAxis;
    AxisRecord countAxis;
    AxisBase *scaleCopy;   // the data axis scale the bins were made against
    HandlerRec *axisDep;   // the owner's dependant on its data axis
    AxisRecord *dataAxis;  // the analysis variable's data axis
};

struct DspMarkLeaf {
    DspPlotHead hd;
    int32_t count;
    const double *values;
    const unsigned char *const *labels;
    const AxisRecord *axis;
};

struct DspBoxLeaf {
    DspPlotHead hd;
    const double *quantiles;  // 11, monotone, entry 5 the median
    const double *centre;     // VecMoments: mean, ..., upper95, lower95; or null
    const double *outliers;   // whisker ends (upper, lower), bracket ends; or null
    const AxisRecord *axis;
    uint8_t kind;  // 'h' 'v' quantile box, 'H' 'V' outlier box
};

struct DspHistLeaf {
    DspPlotHead hd;
    HistRecord *hist;
    DspNode *nodeA, *nodeB;
    uint8_t orientation;  // 'v' data axis upright, bars to the right; 'h' bars rise
    GrafPort *port;
    SmdTable *table;
    int32_t rowCount;
    const int32_t *rowBins;
    const int32_t *freqs;
    uint8_t brushOrient;
    int32_t brushLow, brushHigh;
};

DspNode *dspNewHMarkLeaf(int32_t count, const double *values, const AxisRecord *axis,
                         const unsigned char *const *labels);
DspNode *dspNewVMarkLeaf(int32_t count, const double *values, const AxisRecord *axis,
                         const unsigned char *const *labels);
DspNode *dspNewBoxLeaf(const double *quantiles, const double *centre, const double *outliers, uint8_t kind,
                       const AxisRecord *axis);
DspNode *dspNewHistLeaf(HistRecord *hist, uint8_t orientation, SmdTable *table, int32_t rowCount,
                        const int32_t *rowBins, const int32_t *freqs, DspNode *a, DspNode *b);
void dspBoxLeafDraw(DspNode *leaf, RgnHandle region);
void dspHistLeafDraw(DspNode *leaf, RgnHandle region);
int32_t dspHistLeafClick(DspNode *leaf, Point p);
void dspHistLeafDispose(DspNode *leaf);
int32_t dspHistRowsChanged(DspNode *leaf, const int32_t *rows, const uint16_t *states, int32_t count);
void dspHistShift(DspNode *leaf, int32_t dBinsPerBar, int32_t dOffset);
Boolean dspHistBrushHit(int32_t row, const Rect *brush, Boolean recompute, DspNode *leaf);
// The fine-bin range of bar b: [*first, *end).
void dspHistBarRange(const HistRecord *h, int32_t bar, int32_t *first, int32_t *end);
// The platform's rescale of the record's count and proportion axes, which
// the hand tool calls after a regrouping; installed by the platform.
typedef void (*DspHistRescaleProc)(HistRecord *hist);
void dspHistSetRescale(DspHistRescaleProc proc);
Boolean dspIsHistLeaf(const DspNode *node);
