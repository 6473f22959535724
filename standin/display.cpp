// Stand-in for the parts of the report and display tree still to come:
// the brush and the axis scaling of the graph leaves.
#include "display/services.h"

void dspSetBrushMode(Boolean) {}

// Leaves the axis as it is: -1, no scale computed.
int32_t axisNiceScale(int32_t, double, double, AxisRecord *) { return -1; }
void axisRemoveAllDependents(AxisRecord *) {}

// Report text items, the report menu and the menu search: nothing is
// added or found.
DspNode *dspAddItemTxt(Point, DspNode *, ConstStr255Param, int16_t, int16_t) { return nullptr; }
int32_t dspFindMenuItem(int16_t, ConstStr255Param) { return 0; }
int32_t dspReportPopupMenu(DocRecord *, WinObject *, DspNode *, DspNode *, void *) { return 0; }
