// The control chart platform's records and the entry points its modules
// share: the launch settings and dialog (shwdlg.cpp), the report record,
// subgroups and listeners (shwplat.cpp), one chart's frame, drawing, clicks
// and option menu (shwchart.cpp), stored limits (shwlimits.cpp) and the
// chart families (shwfam.cpp).
#pragma once
#include <cstdint>

#include "display/axis.h"
#include "display/nomaxis.h"
#include "kit/menu.h"
#include "kit/types.h"

struct SmdTable;
struct SmdVar;
struct SmdRoles;
struct SmdListenerBundle;
struct HandlerRec;
struct DspNode;
struct DocRecord;
struct WinObject;

// Chart type codes of the launch and the report.
enum : uint32_t { shwTypeSub = 0, shwTypeInd = 8, shwTypeMa = 32, shwTypeCusum = 64, shwTypeAttr = 256, shwTypeVari = 512 };
enum : int32_t { shwKindInd = 9, shwKindMr = 10 };

// ---- settings and launch ----------------------------------------------------------------

// The settings record; stored as 148 bytes, little-endian, in the
// preferences file (resource 'SHWC' 128 "ShwPref").
struct ShwPref {
    int16_t chartIndex;
    int16_t flags;  // 0x0002 size given, 0x0004 alpha, 0x0008 CUSUM h mode
    double kSigma;
    double alpha;
    double beta;
    double h;
    double k;
    int16_t sizes[12];  // entry 9: the moving-average span
    int16_t options[12];
    int16_t testsChosen[12];
    int16_t testsAvail[12];
    double ewmaWeight;
};
constexpr int32_t shwPrefBytes = 148;

struct ShwDlg {
    SmdTable *limitsTable;
    int32_t optionFlags;
    uint32_t chartType;
    uint32_t testsChosen;
    SmdVar *labelCol;
    SmdVar *sampleCol;
    int32_t processCount;
    int32_t subgroupSize;
    double weight;
    double kSigma;
    double alpha;
    double beta;
    double *knownParms;
};

void shwPrefDefaults(ShwPref *pref);
// The stored form: write 148 bytes; read them back, 0 when the bytes are
// short or hold a value no dialog could have written (the record is then
// the defaults).
void shwPrefToBytes(const ShwPref *pref, uint8_t *out);
int32_t shwPrefFromBytes(const uint8_t *bytes, int32_t size, ShwPref *pref);
ShwPref *shwPrefCurrent(void);
int32_t shwDlgTypeDefault(int32_t index);
uint32_t shwTypeOfIndex(int32_t index);
// The launch spec of an accepted dialog from the settings (the checks of the
// OK button): 0 and *out made, or the message number of list 129 refused.
int32_t shwDlgFromPref(const ShwPref *pref, SmdVar *sampleCol, SmdVar *labelCol, SmdTable *limitsTable,
                       ShwDlg **out);

// Known process statistics typed per process column (by its place in the
// table), kept until the chart type, table or its shape changes; `last`
// holds the fields last entered for `lastIndex`.
struct ShwKnownStore {
    SmdTable *table;
    int32_t columns;
    int32_t index;
    int32_t count;
    uint8_t *entered;
    double *values;
    double last[5];
    int32_t lastIndex;
};
ShwKnownStore *shwKnownStore(void);
// Values per process column: 4, 3, 1 (2..5), 2 (6, 7), 5 (8), else 0.
int32_t shwKnownCountOfIndex(int32_t index);
// Values per process for a chart type code.
int32_t shwKnownCount(uint32_t type);
int32_t shwKnownParmsAlloc(ShwKnownStore *s, SmdTable *t, int32_t count, int32_t columns, int32_t index);
void shwKnownFree(ShwKnownStore *s);
int32_t shwKnownEnter(ShwKnownStore *s, SmdVar *column, const double *values);
const double *shwKnownOf(ShwKnownStore *s, SmdVar *column);
// Puts the entered values into the launch spec (which may move): 1 taken,
// 0 out of memory, -1 refused (the dialog of known values is to open).
int32_t shwDlgTakeParms(ShwDlg **dlg, ShwKnownStore *s, SmdTable *t, SmdVar **procs, int32_t np, int32_t index);
// The dialog of known values (DLOG 190): 1 accepted, 0 cancelled.
int32_t shwKnownParmsDialog(ShwKnownStore *s, SmdTable *t, SmdVar **procs, int32_t np, int32_t index);

// ---- one chart ----------------------------------------------------------------------------

struct ShwRecord;

struct ShwChart {
    Str255 title;
    int32_t nameIndex;
    int32_t kind;  // 0: not made
    SmdVar *column;
    int32_t index;
    uint32_t flags;
    uint32_t constMask;
    int32_t selLine;
    uint32_t testsFired;
    uint32_t testsActive;
    uint32_t testsAvail;
    uint8_t showLegend;
    DspNode *frame;
    DspNode *legend;
    DspNode *cellAxisLeaf;
    DspNode *valueAxisLeaf;
    DspNode *titleLeaf;
    DspNode *popup;
    double **stats;      // the process's statistics: cellStride doubles a subgroup
    double *series[3];   // centre, lower, upper: element 0 the count
    double *limits;      // the constant centre, lower and upper (missing: varies)
    uint16_t *marks;     // test flags of every cell, then the alarm cell and test
    int32_t markCount;
    double sigma;
    int32_t colours[3];
    int32_t marker;
    int32_t decimals;
    AxisRecord valueAxis;
    // The plotted statistics' extremes and the cells holding them.
    double dataLo, dataHi;
    int32_t loCell, hiCell;
    int32_t extremesPlace;
    uint8_t extremesKnown;
    ShwRecord *owner;
    // A family's own option menu: item states, and items counted from 0
    // (a negative result leaves the item to the shared handling).
    int32_t (*menuProc)(MenuHandle menu, DspNode *chartNode, ShwChart *c);
    int32_t (*itemProc)(DspNode *node, ShwChart *c, DspNode *frame, int32_t item, int32_t menu);
};

enum : uint32_t {
    shwBoxPlots = 0x01,
    shwNeedles = 0x02,
    shwShowPoints = 0x04,
    shwConnect = 0x08,
    shwCentreLine = 0x10,
    shwLimitLines = 0x20,
    shwZones = 0x80
};

DspNode *shwChartFrame(ShwRecord *r, ShwChart *c, int32_t titleItem, int16_t menu, int16_t help, Point size);
void shwChartDraw(const Rect *frame, ShwRecord *r, ShwChart *c);
void shwLimitsLayerDraw(const Rect *frame, ShwRecord *r, ShwChart *c);
void shwChartsFree(ShwChart *charts, int32_t count);
void shwChartCheckLimits(ShwChart *c);
int32_t shwChartSetConstLimits(ShwChart *c, const double *values, uint32_t *pending, int32_t firstBit);
int32_t shwSeriesSet(double **series, int32_t count);
int32_t shwChartRange(ShwRecord *r, ShwChart *c);
// The same after cells [from, to) changed: 1 when the value axis moved.
int32_t shwChartRangeOver(ShwRecord *r, ShwChart *c, int32_t from, int32_t to);
void shwChartRescale(ShwRecord *r, ShwChart *c);
void shwChartRecheck(ShwRecord *r, ShwChart *c, int32_t from, int32_t to);
void shwChartRowStates(ShwRecord *r, ShwChart *c, const int32_t *rows, const uint16_t *words, int32_t count);
void shwRunTests(ShwRecord *r, ShwChart *c, int32_t from, int32_t to);
int32_t shwFirstMarked(ShwRecord *r, ShwChart *c, uint32_t tests);
void shwChartRetitle(ShwChart *c, int32_t titleItem);
// A choice from the chart's option menu (or its colour, marker and tests
// submenus): 1 the layout changed, 0 only a redraw.
int32_t shwChartMenuItem(ShwRecord *r, ShwChart *c, int32_t menu, int32_t item);
void shwChartSetMenuProcs(ShwChart *c, int32_t (*menuProc)(MenuHandle, DspNode *, ShwChart *),
                          int32_t (*itemProc)(DspNode *, ShwChart *, DspNode *, int32_t, int32_t));
// The first row of cell i, or -1.
int32_t shwCellFirstRow(ShwRecord *r, int32_t cell);
int32_t shwCellEndRow(ShwRecord *r, int32_t cell);
// The cell a point hits (within 9 pixels each way), or -1.
int32_t shwChartHitCell(ShwRecord *r, ShwChart *c, const Rect *frame, Point p);
int32_t shwSelectCellRows(ShwRecord *r, int32_t cell, int16_t modifiers);
Point shwCellPoint(ShwRecord *r, ShwChart *c, const Rect *frame, double value, int32_t cell);
// A click in the legend: selects the line whose label is nearest (0 none,
// 1 centre, 2 limits); with the option key its colour menu follows.
int32_t shwLegendClick(ShwRecord *r, ShwChart *c, const Rect *legend, Point p, int16_t modifiers);
void shwLegendLabel(const ShwChart *c, int32_t which, unsigned char *out);
// The alarm point blinks as often as a chosen menu item does.
void shwFlashPoint(Point p);

// ---- the report record -----------------------------------------------------------------

struct ShwBlock {
    SmdVar *column;
    HandlerRec *columnListener;
    uint32_t pendingMask;
    uint32_t givenMask;  // the pending mask before the estimate
    double sigma;
    double limits[3][3];
    double rate;  // attribute rate, moving-average mean
    DspNode *processList;
    int32_t minCount;
    int32_t maxCount;
    int32_t rowsSeen;
    int32_t *counts;
    double *stats;
    int32_t capacity;
    uint8_t made;
    uint8_t quartiles;  // the stats hold quartiles and medians (box plots asked)
    ShwChart charts[3];
};

struct ShwRecord {
    DocRecord *report;
    SmdTable *table;
    uint32_t chartType;
    uint8_t showCount;
    uint8_t showFlags[3];
    HandlerRec *rowStateListener;
    DspNode *titleList;
    DspNode *tailList;
    HandlerRec *invalIdle;
    HandlerRec *showIdle;
    SmdTable *tableToShow;
    Handle subgroupStarts;
    uint32_t flags;
    uint32_t testsChosen;
    SmdVar *sampleCol;
    SmdVar *labelCol;
    SmdListenerBundle *tableListeners;
    HandlerRec *sampleColListener;
    HandlerRec *labelColListener;
    uint32_t cellStride;
    NomAxisRecord cellAxis;
    double alpha;
    double beta;
    double kSigma;
    DspNode *chartsList;
    double weight;
    int16_t subgroupSize;
    int32_t rowsUsed;
    int32_t cellCount;
    int16_t processCount;
    int16_t maxSubgroup;
    // the family's part
    uint32_t options;
    uint8_t chartCount;
    uint8_t chartShown[3];
    int32_t familyKind;
    uint32_t attrFlags;  // 0x0100 counts, 0x0200 proportions
    double *attrSizes;   // per-row sample sizes
    double attrMinSize, attrMaxSize;
    uint32_t notes;      // messages noted once per computation
    ShwBlock *blocks;
    int32_t pointRedraws;  // points redrawn one by one (tests)
    int32_t frameRedraws;  // frames invalidated (tests)
    struct CusumFamily *cusum;  // the CUSUM family's part
};

enum : uint32_t { shwRefreshAll = 0x0001, shwKFromAlpha = 0x8000 };

ShwRecord *shwOf(DocRecord *report);
int32_t shwResolveKAlpha(ShwRecord *r);
int32_t shwCheckAlpha(ShwRecord *r);
int32_t shwSubgroupOfRow(ShwRecord *r, int32_t *row);
int32_t shwSubgroupOfRowOrNone(ShwRecord *r, int32_t *row);
int32_t shwSameSample(SmdTable *t, SmdVar *v, int32_t a, int32_t b);
int32_t shwSampleRunLength(SmdTable *t, SmdVar *v, int32_t from, int32_t to);
int32_t shwCellsGrow(ShwRecord *r, int32_t needed);
int32_t shwCellsReserve(ShwRecord *r, int32_t cells);
int32_t shwSplitSubgroups(ShwRecord *r, int32_t from, int32_t to);
int32_t shwSetRowCells(ShwRecord *r, int32_t rows);
int32_t shwTakeRefreshFlag(ShwRecord *r);
void shwInvalNode(DspNode *n, int16_t grow);

// ---- stored limits -----------------------------------------------------------------------

void shwKeywordSlots(int32_t *slots, int32_t *items, int32_t scalarCount, int32_t itemCount, const uint8_t *chartFlags);
void shwLoadKeywords(unsigned char (*slots)[32], const int32_t *items, int32_t count);
int32_t shwFindKeywordRows(SmdTable *limits, ShwRecord *r, SmdVar **columns, int32_t *rows, const int32_t *items,
                           int32_t count);
SmdTable *shwSaveLimits(ShwRecord *r, SmdVar **columns, int32_t *slots, const int32_t *items, int32_t count,
                        int32_t nameItem);
double shwLimitsAlpha(ShwRecord *r, const double *parms, int32_t n, int32_t chart);
double shwLimitsK(ShwRecord *r, const double *parms, int32_t n, int32_t chart);
// A number of the limits table's row for a column (missing when none).
double shwLimitsValue(SmdTable *limits, SmdVar *column, int32_t row);

// ---- families -------------------------------------------------------------------------------

int32_t shwFamSize(uint32_t type, int32_t processes);
int32_t shwFamBuild(SmdTable *t, ShwRecord *r, SmdVar **columns, SmdTable *limits, const double *known, int32_t options);
void shwFamClose(ShwRecord *r);
int32_t shwFamRowStates(ShwRecord *r, const int32_t *rows, const uint16_t *words, int32_t count);
int32_t shwFamDataChanged(SmdTable *t, ShwRecord *r, int32_t code, void *data);
// The second box button's items (Save Limits, the periodogram): 3 a table
// to show, 1 redraw, 0 nothing.
int32_t shwFamPopupItem(ShwRecord *r, int32_t item);
// The first box button's menu and its chart items.
int16_t shwFamMenuId(ShwRecord *r);
void shwFamMenuStates(ShwRecord *r, uint8_t *states);
int32_t shwFamMenuItem(ShwRecord *r, int32_t item);
int32_t shwFamSaveLimits(ShwRecord *r);
// Box plots show the subgroups' quartiles and medians, which the build
// leaves out: fills them for the chart's process and keeps them filled
// through data changes. 0 when memory ran out.
int32_t shwFamWantQuartiles(ShwRecord *r, ShwChart *c);
