// The report every platform stand-in opens: an empty report of the
// platform's kind over the table, shown as a platform shows its report.
#include "shell/standin/platforms.h"

#include "shell/docs.h"
#include "table/smdata.h"

static StandinPlatformCall gCall;

StandinPlatformCall *standinPlatformCall(void) { return &gCall; }

int32_t standinPlatformReport(const char *entry, const unsigned char *title, uint32_t kind, SmdTable *t,
                              SmdRoles *roles) {
    gCall.entry = entry;
    gCall.table = t;
    gCall.xCount = roles ? roles->xCount : 0;
    gCall.yCount = roles ? roles->yCount : 0;
    ++gCall.calls;
    DocRecord *r = docNew(title, (int32_t)sizeof(DocRecord), nullptr, t, kind);
    if (!r) return 0;
    docInval(r);
    docShow(r, 1);
    docAdjustCursor();
    return 1;
}
