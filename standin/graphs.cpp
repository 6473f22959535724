// Stand-in for the Ternary Plot: its entry opens an empty report of its
// kind.
#include "foundation/pstring.h"
#include "graphs/services.h"
#include "kit/types.h"
#include "standin/emptyreport.h"

int32_t ternStart(SmdTable *t, SmdRoles *r, void *, int32_t *) {
    return standinOpenEmptyReport(PSTR("Ternary Plot"), kitFourCC("vxtr"), t);
}
