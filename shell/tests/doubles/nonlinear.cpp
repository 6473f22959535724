// The nonlinear fit for the shell's tests: the dialog answers Cancel and
// the entry opens an empty report of its kind.
#include "fit/personalities/services.h"
#include "foundation/pstring.h"
#include "kit/types.h"
#include "standin/emptyreport.h"

int32_t nlinLaunchDialog(SmdTable *, SmdRoles *, uint8_t *) { return 0; }
int32_t nlinLaunch(SmdTable *t, SmdRoles *, int32_t *, uint8_t *) {
    return standinOpenEmptyReport(PSTR("Nonlinear Fit"), kitFourCC("vxnf"), t);
}
