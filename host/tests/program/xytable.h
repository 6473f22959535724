// A table of two numeric columns, x and y, for the tests that launch a
// platform on it; a listener of the test's own keeps it open while the
// platform's windows come and go.
#pragma once
#include <vector>

#include "table/smdlisten.h"

struct ProgXYTable {
    SmdTable *table;
    SmdVar *x, *y;
    SmdListenerBundle *own;
};

ProgXYTable progXYTable(const std::vector<double> &x, const std::vector<double> &y);
// Removes the test's own listener from the table.
void progXYTableRelease(ProgXYTable *t);
