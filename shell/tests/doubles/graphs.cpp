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
