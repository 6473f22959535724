// Stand-in for Fit Y by X: its entry opens an empty report of its kind.
#include "analyses/bivariate/services.h"
#include "foundation/pstring.h"
#include "kit/types.h"
#include "standin/emptyreport.h"

int32_t ybxStart(SmdTable *t, SmdRoles *r, int32_t *) {
    return standinOpenEmptyReport(PSTR("Fit Y by X"), kitFourCC("vxbi"), t);
}
