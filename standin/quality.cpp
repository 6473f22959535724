// Stand-in for the quality platforms: the control chart dialog says it is
// not built yet.
#include "foundation/alerts.h"
#include "foundation/pstring.h"
#include "kit/types.h"
#include "quality/services.h"
#include "standin/emptyreport.h"

int32_t shwLaunchDialog(SmdTable *, SmdRoles *, void **) {
    alertNoteText(PSTR("Control Charts is not built yet."), nullptr, nullptr, nullptr);
    return 0;
}
int32_t shwStart(SmdTable *, SmdRoles *, void *, int32_t *) { return 0; }
