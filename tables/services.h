// Services of the table commands that the built subsystems call: distinct
// values, sort lists and the Shell sort with its comparators, the summary
// record of a summary table, and the Tables menu. standin/tables.cpp
// answers for them until the table commands land.
#pragma once
#include <cstdint>

#include "kit/types.h"

struct SmdTable;
struct SmdVar;
struct SmdByGroupPair;
struct WinObject;

struct ScdatSortEntry {
    const void *key;
    intptr_t aux;
};
typedef int32_t (*ScdatCompare)(const void *a, const void *b);

// Summary record of a summary table linked to its source (its by-info).
struct SummaryInfo {
    SmdByGroupPair *byGroups;
    int32_t current;
    int32_t groupCount;
    int32_t *offsets;  // per summary row: offset into rowLists of (count, rows...)
    int32_t *rowLists;
    int32_t groupColCount;
    SmdVar **groupCols;  // columns of the source table
    int32_t syncFlags;
};

int32_t scdatDistinctValues(SmdTable *t, int32_t zero, SmdVar *v, int32_t options, void **values, int32_t **map);
ScdatSortEntry *scdatNewSortList(int32_t n);
void scdatShellSort(ScdatSortEntry *e, int32_t n, ScdatCompare cmp);
int32_t summCompareDoubles(const void *a, const void *b);
int32_t summComparePstr(const void *a, const void *b);
bool summIsSummaryTable(SmdTable *t);
bool summIsGroupCol(SmdTable *t, SmdVar *v);
SmdVar **summGroupCols(SmdTable *summary);
int32_t summGroupColCount(SmdTable *summary);
Boolean summIsSummaryWindow(WinObject *o);

// The Tables menu and the table windows it opens.
void scdatTablesMenu(WinObject *o, int32_t item);
void scdatOpenGroupTables(WinObject *o);
void scdatRenameTable(SmdTable *t, ConstStr255Param name);
