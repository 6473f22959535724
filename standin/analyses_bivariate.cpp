// Stand-in for Fit Y by X: its entry opens an empty report of its kind.
#include "analyses/bivariate/services.h"
#include "foundation/pstring.h"
#include "kit/types.h"
#include "shell/docs.h"

// An empty report of the platform's kind over the table, shown as a
// platform shows its report.
static int32_t openReport(const unsigned char *title, uint32_t kind, SmdTable *t) {
    DocRecord *r = docNew(title, (int32_t)sizeof(DocRecord), nullptr, t, kind);
    if (!r) return 0;
    docInval(r);
    docShow(r, 1);
    docAdjustCursor();
    return 1;
}

int32_t ybxStart(SmdTable *t, SmdRoles *r, int32_t *) { return openReport(PSTR("Fit Y by X"), kitFourCC("vxbi"), t); }
