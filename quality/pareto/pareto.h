// The Pareto plot's record and the entry points its modules share: the
// launch, tabulation, axes and options (paretoplat.cpp), the cells, curve,
// labels and legend (paretodraw.cpp), and the selection and cause menu
// (paretosel.cpp).
#pragma once
#include <cstdint>

#include "display/axis.h"
#include "display/dspnode.h"
#include "kit/menu.h"
#include "kit/types.h"
#include "quality/services.h"
#include "table/rowmap.h"

struct SmdTable;
struct SmdVar;
struct DocRecord;
struct WinObject;

// Totals, shifts and denominators at or below this count as zero.
constexpr double paretoTiny = 1.110223024625157e-16;

enum : int32_t { paretoMaxLevels = 30, paretoMaxCauses = 100 };

// One displayed cell: its levels, and its frames side by side and stacked.
struct ParetoCell {
    int16_t v, h;
    DspNode *sideFrame, *stackFrame;
};

struct ParetoRecord {
    unsigned char countTitle[256];
    unsigned char percentTitle[256];
    unsigned char cumTitle[256];
    unsigned char causeMenuText[64];
    DspNode *titleList, *subtitleList, *plotList, *causeMenuLeaf;
    SmdTable *table;
    DocRecord *report;
    uint8_t showPercent, showCountAxis;
    uint8_t sideBySide, stacked;
    uint8_t barMode;
    uint8_t showCumLine, showCumAxis, showCumPoints;
    uint8_t showLegend, showCauseLabels, showN;
    uint8_t pieMode;  // always the opposite of barMode, for the if-nodes
    AxisRecord countAxis, percentAxis, cumAxis;
    double scaleTotal;
    SmdVar *freqCol, *weightCol, *vClassCol, *hClassCol, *causeCol;
    int16_t nH, nV, nShown, nCauses;
    int32_t causeLabelWidth, hLabelWidth, vLabelWidth;  // strides of the label tables
    unsigned char *causeLabels, *hLabels, *vLabels;     // Pascal strings, one stride apart
    int16_t *levelOrder;  // nV vertical levels, then nH horizontal ones
    uint32_t *causeStyle; // 2 x nCauses
    uint8_t *causePattern;  // fill pattern per cause, 0 none: kept apart from the colour bits
    int16_t *causeOrder;  // 2 x nCauses
    int16_t *groupSize;   // 2 x nCauses
    int32_t *rowsMap;     // cells x nCauses
    uint16_t lineColour;
    DspNode *legendFrame;
    double **sums;  // one block per cell: N, total, then the causes' values
    ParetoCell *cells;
    int32_t nCells;
    HandlerRec *syncPercent, *syncCum;
    uint8_t menuStates[8];
    int32_t labelStrip;  // height of the cause-label strip
    // The level labels in display order, which the label leaves show.
    unsigned char vLevelText[paretoMaxLevels][64], hLevelText[paretoMaxLevels][64];
    SmdRowMap *rowMap;  // rowsMap's launch rows followed to the table's rows now
};

inline int32_t paretoCellCount(const ParetoRecord *p) { return int32_t(p->nV) * p->nH; }

// Platform.
ParetoRecord *paretoOf(DocRecord *report);
void paretoClose(DocRecord *report);
int32_t paretoPopup(DocRecord *report, WinObject *o, Point pt, void *command);
void paretoSyncCumAxis(intptr_t node, intptr_t record, int32_t change, const AxisRecord *changed);
int32_t paretoLabelTable(SmdTable *t, SmdVar *column, const int32_t *firstRows, int32_t count,
                         unsigned char **labels);
void paretoSortCauses(const double *values, int16_t *order, int32_t n);
int32_t paretoReorderLevels(DocRecord *report, int32_t item);
void paretoInvalCells(ParetoRecord *p);
// The label of a cause in a cell: the label column's text of its first row
// as that row is now (the value when the row is gone, or without labels).
void paretoCauseLabel(ParetoRecord *p, int32_t cellIndex, int32_t cause, double value, int32_t decimals,
                      unsigned char *out);
// Carries out an item of the options menu (its state counted as checked
// when chosen): 1 the whole report changed, 2 only the cells, 0 nothing.
int32_t paretoOptionItem(ParetoRecord *p, int32_t item, int32_t submenuItem);
void paretoOptionStates(ParetoRecord *p, uint8_t *states);
// Tabulates the rows into the cells' sums (the record's columns, levels and
// causes set); the largest single value and cell total. The level arrays
// are indexed by row, or by each row's group in groupOf when it is given
// (groups of them).
void paretoTabulate(ParetoRecord *p, const int32_t *groupOf, int32_t groups, const int32_t *vOf, const int32_t *hOf,
                    const int32_t *causeOf, double *largest, double *largestTotal);
// Fills the three axes from the first cell's total and the largest values.
void paretoScaleAxes(ParetoRecord *p, double largest, double largestTotal);

// Cells and drawing.
// cell: the display position, whose levels p->cells holds.
void paretoCellDraw(const Rect *frame, intptr_t cell, intptr_t record);
// The cell sums of a display position.
double *paretoDisplaySums(ParetoRecord *p, int32_t display);
void paretoFillLevelTexts(ParetoRecord *p);
void paretoCellPlot(ParetoRecord *p, int32_t cell, const double *sums, const int16_t *order, const uint32_t *styles,
                    const int16_t *states, const Rect *frame);
void paretoDrawBar(const Rect *r, Boolean selected, int32_t colour, int32_t frameColour, int32_t pattern);
Point paretoBarLabelPoint(ConstStr255Param text, const Rect *bar, const Rect *frame, int32_t baseline);
int32_t paretoPieRect(Rect *r, Point *centre);
int32_t paretoBarWidth(const ParetoRecord *p, int32_t width);
int32_t paretoWidestLabel(ParetoRecord *p);
// The length of the longest label as it is drawn turned.
int32_t paretoLongestTurnedLabel(ParetoRecord *p);
void paretoPositionLabel(ParetoRecord *p, int32_t position, unsigned char *out);
void paretoCauseLabelsDraw(const Rect *frame, intptr_t, intptr_t record);
void paretoBarNumbersDraw(const Rect *frame, intptr_t, intptr_t record);
void paretoLegendDraw(const Rect *frame, intptr_t, intptr_t record);
void paretoLegendPaint(const Rect *r, ParetoRecord *p, const int16_t *states);
void paretoLegendRefresh(const Rect *r, ParetoRecord *p, const int16_t *states);
int32_t paretoLegendLayout(ParetoRecord *p, Rect *r, Point *grid, Point *itemSize);
void paretoLegendItemRect(Point origin, Point grid, Point itemSize, int32_t index, Rect *out);
int32_t paretoLegendHeight(ParetoRecord *p, int32_t width);
void paretoGroupLabel(unsigned char *buffer, int32_t k);
// The bar heights and curve points of a cell in the frame (for clicks and
// tests): bar i spans x0 + i*w .. x0 + (i+1)*w; tops and curve in pixels.
int32_t paretoBarGeometry(ParetoRecord *p, const double *sums, const Rect *frame, int16_t *tops, int16_t *curve);

// Selection and cause menu.
int32_t paretoCellClick(Point p, const Rect *frame, intptr_t cell, intptr_t record);
int32_t paretoCauseMenuAdjust(MenuHandle menu, ParetoRecord *p, uint8_t *states);
int32_t paretoCauseMenuItem(ParetoRecord *p, DspNode *node, int32_t item, int32_t menu);
int32_t paretoFirstSelected(const int16_t *order, const uint32_t *styles, int32_t n);
int32_t paretoLastSelected(const int16_t *order, const uint32_t *styles, int32_t from, int32_t n);
void paretoRefreshCauses(ParetoRecord *p, const int16_t *states);
// Selects by a hit position (-1 none) with mode 0 replace, 1 extend, 2
// toggle, filling the per-cause states; the clicks' second half.
void paretoSelectPosition(ParetoRecord *p, int32_t hit, int32_t mode, int16_t *states);
