// Stand-in for the quality platforms: Pareto opens an empty report of its
// kind; the control chart dialog says it is not built yet.
#include "foundation/alerts.h"
#include "foundation/pstring.h"
#include "kit/types.h"
#include "quality/services.h"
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

int32_t paretoStart(SmdTable *t, SmdRoles *r, int32_t *) {
    return openReport(PSTR("Pareto Plot"), kitFourCC("vxpa"), t);
}
int32_t shwLaunchDialog(SmdTable *, SmdRoles *, void **) {
    alertNoteText(PSTR("Control Charts is not built yet."), nullptr, nullptr, nullptr);
    return 0;
}
int32_t shwStart(SmdTable *, SmdRoles *, void *, int32_t *) { return 0; }
