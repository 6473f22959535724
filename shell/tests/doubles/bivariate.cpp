// The Fit Y by X platform for the shell's tests: the launcher's call opens
// an empty report of its kind, as the platform shows its report.
#include "analyses/bivariate/services.h"
#include "foundation/pstring.h"
#include "kit/types.h"
#include "standin/emptyreport.h"

int32_t ybxStart(SmdTable *t, SmdRoles *, int32_t *) {
    return standinOpenEmptyReport(PSTR("Fit Y by X"), kitFourCC("vxbi"), t);
}

int32_t onewayPrefsDialog(void) { return 0; }
int32_t continPrefsDialog(void) { return 0; }
