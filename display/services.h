// Services of the report and display tree that the built subsystems call:
// the display classes and tools, the colour palette, the journal window and
// the axis record of analysis variables. standin/display.cpp answers for
// them until the display tree lands.
#pragma once
#include <cstdint>

#include "kit/event.h"
#include "kit/window.h"

struct WinObject;
struct HandlerRec;

Boolean dspInitClasses(void);
void dspSetTool(int16_t tool);
void dspSetBrushMode(Boolean on);
void clrInitPalette(void);
void clrFreePalette(void);

// The journal window and its class slots.
void jrnOpen(void);
void jrnClose(void);
Boolean jrnIsJournalWindow(WindowPtr w);
void jrnWinActivate(WinObject *o, EventRecord *e);
void jrnWinUpdate(WinObject *o);
void jrnWinKey(WinObject *o, EventRecord *e, int16_t ch);
void jrnWinGrow(WinObject *o, Point pt);
void jrnWinZoom(WinObject *o, int16_t part);
void jrnWinClick(WinObject *o, Point pt);
int32_t jrnWinEdit(WinObject *o, int16_t item);
void jrnWinPrint(WinObject *o, GrafPtr port, const Rect *page);
int32_t jrnWinClose(WinObject *o, int16_t mode);
void jrnWinIdle(WinObject *o, Point *pt);

// The axis record an analysis variable embeds.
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
