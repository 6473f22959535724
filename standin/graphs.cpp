// Stand-in for the graph platforms: entries open an empty report of their
// kind; the platforms' own dialogs say in a note alert that they are not
// built yet.
#include "foundation/alerts.h"
#include "foundation/pstring.h"
#include "graphs/services.h"
#include "kit/types.h"
#include "standin/emptyreport.h"

int32_t contLaunchDialog(SmdTable *, SmdRoles *, void **) {
    alertNoteText(PSTR("Contour Plot is not built yet."), nullptr, nullptr, nullptr);
    return 0;
}
int32_t contStart(SmdTable *, SmdRoles *, void *, int32_t *) { return 0; }
int32_t ternStart(SmdTable *t, SmdRoles *r, void *, int32_t *) {
    return standinOpenEmptyReport(PSTR("Ternary Plot"), kitFourCC("vxtr"), t);
}
