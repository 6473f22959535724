// The Chart and overlay plot entries for the shell's tests: the launcher's
// calls open an empty report of their kind, as the platforms show theirs.
#include "foundation/pstring.h"
#include "graphs/services.h"
#include "kit/types.h"
#include "standin/emptyreport.h"

int32_t chartStart(SmdTable *t, SmdRoles *, void *, int32_t *) {
    standinOpenEmptyReport(PSTR("Chart"), kitFourCC("vxch"), t);
    return 0;
}
int32_t plotLaunchDialog(SmdTable *, SmdRoles *, uint8_t *) { return 1; }
int32_t plotStart(SmdTable *t, SmdRoles *, uint8_t *, int32_t *) {
    standinOpenEmptyReport(PSTR("Plot"), kitFourCC("vxop"), t);
    return 0;
}
int32_t spinStart(SmdTable *t, SmdRoles *, int32_t *) {
    standinOpenEmptyReport(PSTR("Spinning Plot"), kitFourCC("vxsp"), t);
    return 0;
}
int32_t ternStart(SmdTable *t, SmdRoles *, void *, int32_t *) {
    standinOpenEmptyReport(PSTR("Ternary Plot"), kitFourCC("vxtr"), t);
    return 0;
}
