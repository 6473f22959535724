// What the platform stand-ins open in place of a platform's report.
#pragma once
#include <cstdint>

#include "shell/docs.h"

// An empty report of the platform's kind over the table, shown as a
// platform shows its report; 0 when it could not be made.
inline int32_t standinOpenEmptyReport(const unsigned char *title, uint32_t kind, SmdTable *t) {
    DocRecord *r = docNew(title, (int32_t)sizeof(DocRecord), nullptr, t, kind);
    if (!r) return 0;
    docInval(r);
    docShow(r, 1);
    docAdjustCursor();
    return 1;
}
