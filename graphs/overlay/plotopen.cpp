// The overlay plot opened by another platform on a table it made.
#include "graphs/services.h"
#include "table/smdata.h"

void plotOpenFor(SmdTable *t, SmdVar *x, SmdVar *y) {
    SmdRoles roles = {};
    roles.xCount = x ? 1 : 0;
    roles.xList = &x;
    roles.yCount = 1;
    roles.yList = &y;
    int32_t out = 0;
    plotStart(t, &roles, nullptr, &out);
}
