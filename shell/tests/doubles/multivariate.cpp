// The Multivariate platform for the shell's tests: the launcher's call opens
// an empty report of its kind, as a platform shows its report.
#include "analyses/univariate/services.h"
#include "foundation/pstring.h"
#include "kit/types.h"
#include "standin/emptyreport.h"

int32_t corrStart(SmdTable *t, SmdRoles *, int32_t *) {
    return standinOpenEmptyReport(PSTR("Correlations"), kitFourCC("vxmu"), t);
}
void corrPrefsDialog(void) {}
