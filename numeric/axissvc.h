// What the analysis variable record needs of the display tree's axis
// record: the record it embeds and the two calls it makes on it.
// TEMPORARY: the display tree has no header yet; these declarations follow
// its record field by field and are replaced by an include of the display
// tree's axis header once it exists. The program's final link takes the
// calls from the display tree; the numeric tests supply stand-ins.
#pragma once
#include <cstdint>

struct HandlerRec;

struct AxisRecord {
    int32_t scaleType;  // 0 linear, 1 logarithmic
    double orig;
    double width;
    double major;
    double tick;
    double firstMajor;
    int32_t nBefore;
    int32_t nbin;
    int32_t nMinor;
    uint8_t skipFirst;
    uint8_t dlgFlags;  // 0x02: scale type fixed
    int8_t format;
    int8_t formatFloor;
    HandlerRec *dependents;
    int32_t dateUnit;
    double dataMin;
    double dataMax;
    int32_t nHint;
};

int32_t axisNiceScale(int32_t count, double minimum, double maximum, AxisRecord *axis);
void axisRemoveAllDependents(AxisRecord *axis);
