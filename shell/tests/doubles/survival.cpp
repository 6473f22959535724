// The Survival platform for the shell's tests: its dialog says it was
// asked, as the shipping stand-in did, and the entry makes no report.
#include "analyses/univariate/services.h"
#include "foundation/alerts.h"
#include "foundation/pstring.h"

int32_t survLaunchDialog(SmdTable *, SmdRoles *) {
    alertNoteText(PSTR("Survival is not built yet."), nullptr, nullptr, nullptr);
    return 0;
}
int32_t survStart(SmdTable *, SmdRoles *, int32_t *) { return 0; }
void survPrefsDialog(void) {}
