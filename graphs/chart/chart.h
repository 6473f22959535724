// The Chart platform's records and the entry points its modules share:
// levels and ranges (chartlevels.cpp), the report and listeners
// (chartplat.cpp), options (chartmenu.cpp), layout and drawing
// (chartdraw.cpp) and the legend (chartlegend.cpp).
#pragma once
#include <cstdint>

#include "display/axis.h"
#include "display/nomaxis.h"
#include "shell/docs.h"
#include "tables/services.h"

struct SmdTable;
struct SmdVar;
struct SmdRoles;
struct SmdListenerBundle;

struct HandlerRec;
struct DspNode;

enum : uint32_t { chartDirtyOuter = 8, chartDirtyInner = 16, chartDirtyY = 32 };
enum : uint32_t { chartVarChanged = 4 };
enum : uint32_t { chartLayoutRight = 1, chartLayoutBelow = 2, chartLayoutNeedles = 4 };
// Option bytes of a series: on, off, on but suspended, off but suspended.
enum : int8_t { chartOn = 1, chartOff = 0, chartOnSuspended = -9, chartOffSuspended = -1 };

struct ChartVars {
    AxisRecord axis;
    AxisRecord stackAxis;
    HandlerRec *listener;
    DspNode *vAxisLeaf, *hAxisLeaf;
    DspNode *vCatLeaf, *hCatLeaf;
    DspNode *pieFrame, *vFrame, *hFrame;
    double *totals;  // [0] the largest group total, then one per group
    double minimum, maximum;
    SmdVar *column;
    uint16_t style;
    uint32_t pattern;
    uint32_t flags;
    uint8_t popupEnable;
    int8_t bar, line, needle;
    int8_t showPoints, connect;
    int8_t showLevelLabels;
};

struct Chart {
    DocRecord *report;
    SmdTable *table;
    HandlerRec *rowListener;
    HandlerRec *invalIdle;
    HandlerRec *noteIdle;  // the repeated-categories note, shown outside the drawing
    SmdListenerBundle *listeners;
    void *winObj;
    uint16_t *levelStates;  // L level styles, then one state per cell
    uint16_t *levelPatterns;
    int32_t *cellMap;  // L x G cells to rows, then rows to cells
    int32_t cellMapSize;
    int32_t rowCount;
    SmdVar *weightVar;
    uint32_t dirty;
    uint32_t layoutFlags;
    uint8_t overlay, separate, stacked;
    uint8_t vertical, horizontal, pie;
    uint8_t legendBelow, legendRight;
    uint8_t greyNeedles, thickLines, largeMarkers, patterns, showOutline;
    uint8_t built;  // levels built at least once
    uint8_t repeatNote;  // a later build found repeated categories
    DspNode *root, *vList, *hList, *pieSet;
    DspNode *vSeparate, *vOverlay, *hSeparate, *hOverlay;
    DspNode *legendBelowNode, *legendRightNode, *legendBelowFrame, *legendRightFrame;
    DspNode *hOverlayCatLeaf, *vOverlayCatLeaf;
    DspNode *hOverlayAxisLeaf, *vOverlayAxisLeaf;
    DspNode *hOverlayFrame, *vOverlayFrame;
    DspNode *plotColumn, *plotRow;
    DspNode *titleList, *tailList, *outline;
    HandlerRec *outerListener, *innerListener, *weightListener;
    unsigned char outlineLabel[256];
    AxisRecord axis;
    AxisRecord stackAxis;
    NomAxisRecord catAxis;
    int32_t *groupFirstRows;  // owned arrays the category axis points at
    int32_t *levelFirstRows;
    int16_t nY;
    ChartVars *vars;
    int32_t redrawCount;  // cells and entries drawn by partial redraws (tests)
    Point fitRoom[4];     // the window size each bar arrangement was laid out for
};

inline int32_t chartLevelCount(const Chart *c) { return c->catAxis.cellCount < 0 ? -c->catAxis.cellCount : c->catAxis.cellCount; }
inline int32_t chartGroupCount(const Chart *c) { return c->catAxis.groupCount > 0 ? c->catAxis.groupCount : 1; }
inline SmdVar *chartOuter(const Chart *c) { return c->catAxis.groupCol; }
inline SmdVar *chartInner(const Chart *c) { return c->catAxis.cellCol; }
// The row of cell i, or -1.
inline int32_t chartCellRow(const Chart *c, int32_t i) { return c->cellMap ? c->cellMap[i] : i; }

// Levels, cell map, styles and ranges.
int32_t chartUpdateLevels(Chart *c);
int32_t chartBuildCellMap(Chart *c);
int16_t *chartLevelOrder(Chart *c, ScdatSortEntry *list, bool outer, int32_t *count);
void chartAssignStyles(Chart *c, int32_t from, bool levels);
Boolean chartSetStyle(Chart *c, ChartVars *series, int32_t kind, int32_t item, int32_t level);
int32_t chartYRanges(Chart *c);
int32_t chartStackTotals(Chart *c, bool all);
void chartStackRanges(Chart *c);
Boolean chartCellSums(SmdTable *t, SmdVar *weight, SmdVar *column, int32_t count, const int32_t *cellRows,
                      double *negative, double *positive);
Boolean chartSortHasRepeats(SmdTable *t, const ScdatSortEntry *list, int32_t n, SmdVar *const *keys, int32_t keyCount);
void chartShellSortInts(int32_t *a, int32_t n);
void chartFreeLevels(Chart *c);

// Options and pop-ups.
int32_t chartDoMenuItem(Chart *c, Rect *room, int32_t item, int32_t value);
void chartMenuStates(Chart *c, uint8_t *states);
void chartLevelsMenuStates(Chart *c, uint8_t *states);
void chartYMenuStates(Chart *c, ChartVars *v, uint8_t *states);
int32_t chartSetYOption(ChartVars *v, Chart *c, int32_t item, int32_t submenu, int32_t value);
Boolean chartSetYKind(Chart *c, ChartVars *v, int32_t kind);
void chartNormalizeYOptions(Chart *c, ChartVars *v);
void chartSetOrientation(Chart *c, int32_t mode);
void chartUpdateNeedleFlag(Chart *c);
int32_t chartLevelsPopupItem(Chart *c, int32_t item, int32_t submenu);
int32_t chartPopup(DocRecord *report, WinObject *o, Point pt, void *command);

// Layout, drawing and clicks.
int32_t chartBuildBarPlots(Chart *c, Rect *room, bool vertical);
// The bar plots shown laid out again for the window's size when it changed
// since they were: 1 when they were (the report needs a new layout).
int32_t chartFitWindow(Chart *c);
int32_t chartBuildPie(Chart *c, Rect *room);
int32_t chartPieGeometry(Chart *c, const double *totals, int32_t g, const Rect *frame, Rect *pie);
int32_t chartBarSlot(int32_t start, int32_t span, int32_t k, int32_t slots, int32_t *end);
int32_t chartPieArc(double value, double total);
void chartRedrawChanged(Chart *c, GrafPtr port);
void chartInvalSeries(Chart *c, ChartVars *v);
void chartReserveSpace(Chart *c, Rect *room);
// The row under p in a plot frame (which: the series hit), or -1.
int32_t chartRowAt(Chart *c, ChartVars *v, const Rect *frame, Point p, ChartVars **which);
// Option-click in a plot: the options menu (overlaid) or the series menu.
void chartOptionClick(Chart *c, ChartVars *v, Point p);

// Legend.
int32_t chartPlaceLegend(Chart *c, int32_t where);
int32_t chartLegendKind(const Chart *c, int32_t *count);
int32_t chartLegendLayout(Chart *c, Point *size, Point *cell, bool right, bool keep);
void chartLegendCellRect(Point cell, int32_t layout, int32_t i, Point origin, Rect *out);
void chartLegendDrawEntries(const Rect *r, Chart *c, const uint16_t *changed);

// Platform.
int32_t chartRecompute(Chart *c);
void chartFreeRecord(Chart *c);
Chart *chartOf(DocRecord *report);
// Fills a zeroed record for the table and the launch roles (categories in
// the X list, series in the Y list): 1, or 0 when memory ran out.
int32_t chartInitRecord(Chart *c, SmdTable *t, const SmdRoles *roles);
