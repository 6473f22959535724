// The brush tool: a rectangle dragged over a plot selects, live, every row
// whose point falls inside and deselects the rows it leaves; in hide mode it
// shows the rows under it and hides the others. Each pass batches its row
// changes in one collector, flushed once, so linked views redraw once per
// pass. The brush does not know how points are placed: the plot answers
// through a hit test. With option and command held a released brush glides
// on its own from the idle list until something stops it.
#pragma once
#include <cstdint>

#include "display/dspnode.h"

struct SmdTable;

typedef Boolean (*BrushHitProc)(int32_t index, const Rect *r, Boolean first, void *data);
typedef int32_t (*BrushRowMapProc)(int32_t index, void *data);

enum : uint32_t { brushFullHeight = 1, brushFullWidth = 2, brushHideMode = 4 };

struct BrushRec {
    DspNode *owner;
    SmdTable *table;
    int32_t rowCount;
    Point defaultSize;  // v height, h width
    Point size;
    uint32_t flags;
    BrushHitProc hit;
    BrushRowMapProc rowMap;
    void *data;
};

struct RowStateCollect;

void brushInit(BrushRec *b, DspNode *owner, SmdTable *table, int32_t rowCount, int16_t width, int16_t height,
               uint32_t flags, BrushHitProc hit, void *data);
void brushSetNode(BrushRec *b, DspNode *node);
void brushSetRows(BrushRec *b, SmdTable *table, int32_t rowCount);
void brushSetRowMap(BrushRec *b, BrushRowMapProc map);
void brushSetPoint(BrushRec *b, int16_t width, int16_t height, uint32_t flags);
void brushTrack(BrushRec *b, Point click);
void brushStop(void);
void brushStopIfNode(BrushRec *b);
Boolean brushRunning(void);
void dspSetBrushMode(Boolean on);
Boolean dspGetBrushMode(void);

// One pass from the old to the new rectangle with the event modifiers
// (0x100 command, 0x200 shift), through the collector, flushed once.
void brushApply(BrushRec *b, const Rect *oldRect, const Rect *newRect, uint16_t modifiers, RowStateCollect *c);
// The area the brush moves in; false when its owner is not shown.
Boolean brushNodeRect(DspNode *node, Rect *r);
Rect brushMoveRect(Point corner, Point other, const Rect *area);
void drawXorFrame(const Rect *r);
// The idle step of a gliding brush (exposed for tests).
int32_t brushStep(intptr_t brush, intptr_t unused);
