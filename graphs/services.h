// Entries and launch dialogs of the graph platforms that the launcher calls,
// and the plot helpers other charts share.
#pragma once
#include <cstdint>

#include "kit/types.h"

struct SmdTable;
struct SmdRoles;
struct SmdVar;
struct AxisRecord;

// fromOverlay: non-null when the overlay plot hands over a launch whose X
// is not numeric (the chart then starts as line charts).
int32_t chartStart(SmdTable *t, SmdRoles *roles, void *fromOverlay, int32_t *out);
int32_t plotLaunchDialog(SmdTable *t, SmdRoles *roles, uint8_t *options);
int32_t plotStart(SmdTable *t, SmdRoles *roles, uint8_t *options, int32_t *out);
int32_t spinStart(SmdTable *t, SmdRoles *roles, int32_t *out);
int32_t contLaunchDialog(SmdTable *t, SmdRoles *roles, void **optionsBlock);
int32_t contStart(SmdTable *t, SmdRoles *roles, void *optionsBlock, int32_t *out);
int32_t ternStart(SmdTable *t, SmdRoles *roles, void *optionsBlock, int32_t *out);

// Plot helpers.
// Region of p about r: horizontal part 0 left, 1 within, 2 right, plus
// vertical part 0 below, 3 within, 6 above; 4 is inside (edges count).
int16_t plotRegionCode(const Rect *r, Point p);
// Clips the step p1 -> (p1.v, p2.h) -> p2 to r, moving p1 and p2. |answer|:
// 0 nothing, 1 horizontal leg, 2 vertical leg, 3 both; negative when the
// step was cut at an edge (the next step starts with a move).
int16_t plotClipSegment(const Rect *r, Point *p1, Point *p2);
// Scales the axis to the column's values (not excluded, not missing,
// positive on a log axis) or, without a column, to the row numbers: 1, or 0
// when no value is usable (the axis unchanged).
int32_t plotAxisFromColumn(SmdTable *t, SmdVar *column, AxisRecord *axis);
// An overlay plot of one Y against one X, without options.
void plotOpenFor(SmdTable *t, SmdVar *x, SmdVar *y);
