// Stand-in for the Correlation platform: its entry opens an empty report
// of its kind.
#include "analyses/univariate/services.h"
#include "foundation/pstring.h"
#include "kit/types.h"
#include "standin/emptyreport.h"

int32_t corrStart(SmdTable *t, SmdRoles *r, int32_t *) {
    return standinOpenEmptyReport(PSTR("Correlations"), kitFourCC("vxmu"), t);
}
