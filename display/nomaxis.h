// The nominal axis: an axis of categories. The level-names leaf spaces the
// levels of one column evenly or by weights (mosaics); the record leaf draws
// a NomAxisRecord of cells (inner levels or rows) grouped by an outer
// column, and the plots that put bars in those cells use the same cell
// arithmetic, so ticks and bars meet.
#pragma once
#include <cstdint>

#include "display/gframe.h"

struct PstrSource;
struct SmdTable;
struct SmdVar;

struct DspNomAxisLeaf {
    DspFrameLeaf fl;
    PstrSource *levelNames;
    const double *levelWeights;
    const double *weightTotal;
    uint8_t orient;  // 'v' vertical
    uint8_t side;    // 'l': ticks on the left edge of a vertical leaf
    const int8_t *levelStyles;
};

enum : uint32_t { nomRecRowsHandle = 0x01, nomRecCountOnly = 0x02, nomRecTitle = 0x20 };

struct NomAxisRecord {
    SmdTable *cellTable;
    uint32_t nomRecFlags;
    SmdVar *groupCol;
    int32_t groupCount;
    const void *groupLevels;
    const int32_t *groupRows;
    SmdVar *cellCol;
    int32_t cellCount;
    const void *cellLevels;
    intptr_t cellSource;  // by nomRecFlags: a rows handle, the count, or a row array
    int32_t divisor;
    int32_t cellUnits;
    int32_t labelStep;
    HandlerRec *dependents;
};

enum : uint32_t {
    nomLeafVertical = 0x0001,
    nomLeafLeftLine = 0x0002,
    nomLeafNoTicks = 0x0004,
    nomLeafNoLabels = 0x0008,
    nomLeafDialog = 0x8000
};

struct DspNomAxisLeaf2 {
    DspFrameLeaf fl;
    NomAxisRecord *nomAxis;
    uint32_t nomFlags;
};

// Change bits told to dependants; extra points to (first cell, last cell).
enum : int32_t { nomChangeLabels = 0x01, nomChangeCells = 0x02 };
typedef int32_t (*NomAxisDependentProc)(int32_t change, NomAxisRecord *record, intptr_t arg1, intptr_t arg2,
                                        const int32_t *range);

DspNode *dspNewNomAxisLeaf(PstrSource *names, const double *weights, const double *total, Point size,
                           uint8_t orientation, uint8_t side);
void dspNomAxisSetLevelStyles(DspNode *leaf, const int8_t *styles);
void dspNomAxisSetWeights(DspNode *leaf, const double *weights);
DspNode *dspNewNomAxisLeaf2(NomAxisRecord *record, Point size, uint32_t flags);
Boolean dspIsNomAxisLeaf(const DspNode *node);

int32_t nomAxisSetCount(NomAxisRecord *record, int32_t count);
int32_t nomAxisDivisor(NomAxisRecord *record);
int32_t nomAxisCells(const NomAxisRecord *record, const int32_t **rows);
int32_t nomAxisCellSpan(const NomAxisRecord *record, int32_t length, int32_t cell, int32_t *position);
int32_t nomAxisLevelSpan(const NomAxisRecord *record, int32_t length, int32_t group, int32_t *start);
int32_t nomAxisUnitWidth(const NomAxisRecord *record, int32_t length);
int32_t nomAxisLength(const NomAxisRecord *record, int32_t unitWidth);
int32_t nomAxisLevelAt(const NomAxisRecord *record, Point a, Point b, Point p, Boolean byH);
void nomAxisDrawSeparators(const NomAxisRecord *record, const Rect *r, Boolean vertical);
HandlerRec *nomAxisAddDependent(NomAxisRecord *record, intptr_t arg1, intptr_t arg2, NomAxisDependentProc proc);
void nomAxisNotify(NomAxisRecord *record, int32_t change, const int32_t *range);
int32_t dspNomAxisChanged(int32_t change, NomAxisRecord *record, intptr_t frame, intptr_t leaf, const int32_t *range);
// The rectangle dspNomAxisChanged invalidates (empty when nothing).
Rect dspNomAxisChangedRect(int32_t change, NomAxisRecord *record, DspNode *frame, DspNode *leaf, const int32_t *range);
// The label dialog of a record leaf (every cell, none, every n-th): 1 when
// the labels changed and the record's dependants were told.
int32_t nomAxisLabelDialog(DspNode *leaf);
int32_t nomAxisLabelRoom(const NomAxisRecord *record, int32_t length, Boolean vertical);
int32_t nomAxisLabelRoomV(const NomAxisRecord *record, int32_t length, Boolean vertical);
