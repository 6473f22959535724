/*
 * Builds a numeric table with two filled columns and a listener on it, and later removes that
 * listener; the table itself is not disposed here.
 */
#include "host/tests/program/xytable.h"

#include <cstdio>

#include "table/smdcell.h"
#include "table/smdedit.h"

namespace {
int32_t keep(intptr_t, intptr_t, int32_t, void *) { return 1; }

SmdVar *column(SmdTable *t, const char *name, const std::vector<double> &v) {
    unsigned char n[32];
    // The printed length becomes the count byte in front of the text: "x" is stored as 01 78.
    n[0] = (unsigned char)std::snprintf((char *)n + 1, 30, "%s", name);
    SmdVar *c = smdVarNew(t, n, 8, smdNumeric, 0, 0);
    smdAddVar(t, c, -1);
    for (size_t r = 0; r < v.size(); r++) smdVarSetValue(t, c, int32_t(r), &v[r]);
    return c;
}
}  // namespace

ProgXYTable progXYTable(const std::vector<double> &x, const std::vector<double> &y) {
    ProgXYTable t = {};
    // The length of x alone sets the row count, so y should be as long.
    t.table = smdNew(0, int32_t(x.size()));
    smdSetRowCount(t.table, int32_t(x.size()));
    t.x = column(t.table, "x", x), t.y = column(t.table, "y", y);
    SmdListenerSpec spec = {};
    spec.entry[0] = {0, 0, keep, 10};
    t.own = smdAddListeners(t.table, &spec, 1);
    return t;
}

void progXYTableRelease(ProgXYTable *t) {
    if (t->own) smdRemoveListeners(t->table, t->own);
    // With own cleared, a second release does nothing.
    t->own = nullptr;
}
