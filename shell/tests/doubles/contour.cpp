// The contour plot for the shell's tests: its launch dialog says it is not
// there, as the real one needs the display tree the tests replace.
#include "foundation/alerts.h"
#include "foundation/pstring.h"
#include "graphs/services.h"

int32_t contLaunchDialog(SmdTable *, SmdRoles *, void **) {
    alertNoteText(PSTR("Contour Plot is not built yet."), nullptr, nullptr, nullptr);
    return 0;
}
int32_t contStart(SmdTable *, SmdRoles *, void *, int32_t *) { return 0; }
