// The axis record of every continuous axis: its scale, its tick layout, the
// label format, and the dependants that hear of a change before it is
// stored. Owners (analysis variables, platforms) embed the record; leaves,
// plots and the settings dialog only point at it.
#pragma once
#include <cstdint>

#include "foundation/handlers.h"
#include "kit/types.h"

struct AxisRecord {
    int32_t scaleType;  // 0 linear, 1 logarithmic (values below in decades)
    double orig;
    double width;
    double major;
    double tick;
    double firstMajor;
    int32_t nBefore;
    int32_t nbin;  // 0: no usable scale
    int32_t nMinor;
    uint8_t skipFirst;
    uint8_t dlgFlags;  // 0x01 no dialog, 0x02 type fixed, 0x04/0x08 min/max fixed, 0x10 no dates
    int8_t format;     // 0 automatic, else numFormatDouble code + 1
    int8_t formatFloor;
    HandlerRec *dependents;
    int32_t dateUnit;
    double dataMin;
    double dataMax;
    int32_t nHint;
};

// Change flags a dependant is told.
enum : int32_t {
    axisChangeGone = 0,
    axisChangeDisplay = 0x01,
    axisChangeRedraw = 0x02,
    axisChangeScale = 0x04,
    axisChangeMin = 0x08,
    axisChangeMax = 0x10,
    axisChangeMajor = 0x20,
    axisChangeMinor = 0x40,
    axisChangeFormat = 0x80
};

typedef void (*AxisDependentProc)(intptr_t arg1, intptr_t arg2, int32_t flags, const AxisRecord *settings);

AxisRecord *axisInit(AxisRecord *axis);
int32_t axisNiceScale(int32_t count, double minimum, double maximum, AxisRecord *axis);
int32_t axisNiceTicks(int32_t intervals, double minimum, double maximum, AxisRecord *axis);
int32_t axisScaleFromRange(AxisRecord *axis, double minimum, double maximum);
int32_t axisApplySettings(AxisRecord *axis, double minimum, double maximum, int32_t flags, int32_t keepSteps);
void axisNotify(AxisRecord *axis, const AxisRecord *settings, int32_t flags);
HandlerRec *axisAddDependent(AxisRecord *axis, intptr_t arg1, intptr_t arg2, AxisDependentProc proc);
void axisRemoveDependent(AxisRecord *axis, HandlerRec *dependent);
void axisRemoveAllDependents(AxisRecord *axis);
void axisCopySettings(AxisRecord *dst, const AxisRecord *src);
int32_t axisDecimals(const AxisRecord *axis);
