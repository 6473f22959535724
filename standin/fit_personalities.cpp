// Stand-in for the nonlinear fit: a note alert says it is not built yet.
#include "fit/personalities/services.h"
#include "foundation/alerts.h"
#include "foundation/pstring.h"

int32_t nlinLaunchDialog(SmdTable *, SmdRoles *, uint8_t *) {
    alertNoteText(PSTR("Nonlinear Fit is not built yet."), nullptr, nullptr, nullptr);
    return 0;
}
int32_t nlinLaunch(SmdTable *, SmdRoles *, int32_t *, uint8_t *) { return 0; }
