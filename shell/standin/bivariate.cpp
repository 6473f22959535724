// Stand-in for Fit Y by X: its entry opens an empty report of its kind.
#include "analyses/bivariate/services.h"
#include "foundation/pstring.h"
#include "kit/types.h"
#include "shell/standin/platforms.h"

int32_t ybxStart(SmdTable *t, SmdRoles *r, int32_t *) {
    return standinPlatformReport("ybxStart", PSTR("Fit Y by X"), kitFourCC("vxbi"), t, r);
}
