// The quality entries for the shell's tests: Pareto opens an empty report
// of its kind, as the platform shows its own; the control chart's launch
// dialog says it is not there, as the real one needs the display tree the
// tests replace.
#include "foundation/alerts.h"
#include "foundation/pstring.h"
#include "kit/types.h"
#include "quality/services.h"
#include "standin/emptyreport.h"

int32_t paretoStart(SmdTable *t, SmdRoles *, int32_t *) {
    standinOpenEmptyReport(PSTR("Pareto Plot"), kitFourCC("vxpa"), t);
    return 1;
}
int32_t shwLaunchDialog(SmdTable *, SmdRoles *, void **) {
    alertNoteText(PSTR("Control Charts is not built yet."), nullptr, nullptr, nullptr);
    return 0;
}
int32_t shwStart(SmdTable *, SmdRoles *, void *, int32_t *) { return 0; }
