// Stand-in for the parts of the report and display tree still to come:
// the brush and the axis scaling of the graph leaves.
#include "display/services.h"

void dspSetBrushMode(Boolean) {}

// Leaves the axis as it is: -1, no scale computed.
int32_t axisNiceScale(int32_t, double, double, AxisRecord *) { return -1; }
void axisRemoveAllDependents(AxisRecord *) {}

// The report menu and the menu search: nothing is found.
int32_t dspFindMenuItem(int16_t, ConstStr255Param) { return 0; }
int32_t dspReportPopupMenu(DocRecord *, WinObject *, DspNode *, DspNode *, void *) { return 0; }
