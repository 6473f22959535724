// Stand-in for the table commands' services to the data table: distinct
// values, sort lists, the Shell sort, comparators and the summary record.
// The table commands subsystem replaces this module.
#pragma once
#include "table/smdata.h"

struct SmdByGroupPair;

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
