// Stand-in for the parts of the report and display tree still to come:
// the brush and the axis settings dialog.
#include "display/services.h"
#include "foundation/alerts.h"
#include "foundation/pstring.h"

void dspSetBrushMode(Boolean) {}

// The axis settings dialog: says it is still to come and changes nothing.
int32_t axisDialog(DspNode *, AxisRecord *, uint32_t *) {
    alertNoteText(PSTR("The axis settings dialog is not available yet."), PSTR(""), PSTR(""), PSTR(""));
    return 0;
}

// Report text items, annotations and the report menu: nothing is added,
// drawn or found.
DspNode *dspAddItemTxt(Point, DspNode *, ConstStr255Param, int16_t, int16_t) { return nullptr; }
int32_t dspAnnotClick(DocRecord *, Point) { return 0; }
void dspDrawAnnotations(DocRecord *, RgnHandle) {}
void dspFreeAnnotations(DocRecord *) {}
int32_t dspFindMenuItem(int16_t, ConstStr255Param) { return 0; }
int32_t dspReportPopupMenu(DocRecord *, WinObject *, DspNode *, DspNode *, void *) { return 0; }
