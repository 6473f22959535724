// Vectors made from columns: the values of a column as doubles, one per
// row with missing cells missing ("dataVec"), and its values as integer
// frequencies ("freq"). Row states are not applied here: callers pass them
// on to the routines that use the vectors.
#pragma once
#include <cstdint>

struct SmdTable;
struct SmdVar;

void vecFromColumn(SmdTable *table, SmdVar *column, double **vector);
void vecFreqFromColumn(SmdTable *table, SmdVar *column, int32_t **freq);
