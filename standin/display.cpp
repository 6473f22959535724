// Stand-in for the part of the report and display tree still to come: the
// axis settings dialog.
#include "display/services.h"
#include "foundation/alerts.h"
#include "foundation/pstring.h"

// The axis settings dialog: says it is still to come and changes nothing.
int32_t axisDialog(DspNode *, AxisRecord *, uint32_t *) {
    alertNoteText(PSTR("The axis settings dialog is not available yet."), PSTR(""), PSTR(""), PSTR(""));
    return 0;
}
