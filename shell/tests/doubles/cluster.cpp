// The Cluster platform for the shell's tests: the dialog answers Cancel and
// the starts open an empty report of their kind.
#include "analyses/univariate/services.h"
#include "foundation/pstring.h"
#include "kit/types.h"
#include "standin/emptyreport.h"

int32_t clusLaunchDialog(SmdTable *, SmdRoles *, uint8_t *) { return 0; }
int32_t clusKMeansStart(SmdTable *t, SmdRoles *, int32_t *, uint8_t *) {
    return standinOpenEmptyReport(PSTR("Cluster"), kitFourCC("vxcl"), t);
}
int32_t clusHierStart(SmdTable *t, SmdRoles *, int32_t *, uint8_t *) {
    return standinOpenEmptyReport(PSTR("Cluster"), kitFourCC("vxcl"), t);
}
