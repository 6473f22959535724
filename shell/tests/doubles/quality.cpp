// The control chart for the shell's tests: its launch dialog says it is not
// there, as the real one needs the display tree the tests replace.
#include "foundation/alerts.h"
#include "foundation/pstring.h"
#include "quality/services.h"

int32_t shwLaunchDialog(SmdTable *, SmdRoles *, void **) {
    alertNoteText(PSTR("Control Charts is not built yet."), nullptr, nullptr, nullptr);
    return 0;
}
int32_t shwStart(SmdTable *, SmdRoles *, void *, int32_t *) { return 0; }
