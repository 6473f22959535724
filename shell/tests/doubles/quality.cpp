// The Pareto entry for the shell's tests: the launcher's call opens an
// empty report of its kind, as the platform shows its own.
#include "foundation/pstring.h"
#include "kit/types.h"
#include "quality/services.h"
#include "standin/emptyreport.h"

int32_t paretoStart(SmdTable *t, SmdRoles *, int32_t *) {
    standinOpenEmptyReport(PSTR("Pareto Plot"), kitFourCC("vxpa"), t);
    return 1;
}
