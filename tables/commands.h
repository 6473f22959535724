// The commands of the Tables menu: each builds a new data table from the
// active one (or sorts it in place) and hands it to the data table's window.
#pragma once
#include <cstdint>

#include "kit/list.h"
#include "kit/types.h"

struct SmdTable;
struct SmdVar;

// Sort
SmdTable *scdatSortTable(SmdTable *t, SmdVar **keys, const int16_t *descending, int32_t keyCount, int32_t replace,
                         ConstStr255Param title);
SmdTable *scdatSortDialog(SmdTable *t, int32_t mode);
SmdTable *smdSortTable(SmdTable *t, ConstStr255Param title, SmdVar *const *keys, const int16_t *descending,
                       int32_t keyCount, int32_t mode);
int32_t smdSortColumn(SmdTable *src, SmdTable *dst, int32_t column, const SmdSortEntry *index);

// Subset and the row index (word 0 the count, then the rows)
int32_t *subsetRowIndex(SmdTable *t);
SmdTable *smdSubset(SmdTable *t, int32_t count, SmdVar **cols, const int32_t *rowIndex);
int32_t smdComplementCols(SmdTable *t, SmdVar *const *list, int32_t count, SmdVar ***out);

// Concatenate
SmdTable *scdatConcatTables(SmdTable **tables, int32_t count, ConstStr255Param title, int32_t keepFormulas);
SmdTable *smdConcat(SmdTable **tables, int32_t count, int32_t keepFormulas);
void smdConcatFormulas(SmdTable *result, SmdTable **tables, int32_t count);
void smdConcatValueTables(SmdTable *result, SmdTable **tables, int32_t count);

// Stack
int32_t scdatStackDialog(SmdTable *t);
SmdTable *smdStack(SmdTable *t, SmdVar **cols, const int16_t *flags, int32_t n, ConstStr255Param dataName,
                   ConstStr255Param idName, ConstStr255Param title);

// Transpose
SmdTable *smdTranspose(SmdTable *t, SmdVar *label, const int32_t *rowIndex, int32_t summaryMode);

// Join
struct JoinSpec {
    SmdTable *first;
    int32_t firstKeyCount;
    SmdVar **firstKeys;
    int32_t firstOptions;  // 0x1 one row per run, 0x2 include non-matches
    SmdTable *second;
    int32_t secondKeyCount;
    SmdVar **secondKeys;
    int32_t secondOptions;
};
SmdTable *smdJoin(JoinSpec *spec, int16_t *selection, int32_t mode, ConstStr255Param title);
SmdTable *scdatJoinRun(JoinSpec *spec, int16_t *selection, int32_t mode, ConstStr255Param title);
int32_t scdatJoinDialog(SmdTable *t);
struct JoinDialog;
int32_t scdatJoinSelectColumns(JoinDialog *j, ConstStr255Param title);
int32_t scdatJoinMatchDialog(JoinDialog *j);
void scdatJoinSameNames(SmdTable *first, SmdTable *second, int32_t A, int32_t B, int16_t *map);
void scdatJoinListRow(SmdTable *t, int32_t column, ListHandle list, int16_t row, Boolean qualified);
void scdatJoinMatchPair(JoinDialog *j, ListHandle *lists, int16_t *used, int16_t *rowIdx, int16_t *n);
void scdatJoinMatchRemove(JoinDialog *j, ListHandle *lists, int16_t *used, int16_t *rowIdx, int16_t *n);

// Summary
struct SummSpec {
    SmdTable *source;
    SmdTable *summary;
    int16_t *work;
    int32_t groupCount;
    SmdVar **groupCols;
    int16_t *order;
    int32_t subgroupCount;
    int32_t statCount;
    SmdVar **subgroupCols;
    SmdVar **statCols;
    int16_t *statCodes;
    int32_t prompt;
};
// Preset lists of the Summary dialog: the group columns, and columns whose
// mean is asked for.
struct SummPresets {
    int32_t groupCount;
    SmdVar **groupCols;
    int32_t colCount;
    SmdVar **cols;
};
Boolean summDialog(SummSpec *spec, int32_t statsOnly, const SummPresets *presets);
Boolean summDialogBlank(SummSpec *spec, int32_t statsOnly);
SmdTable *summNewTable(SmdTable *source, SmdVar **groupCols, const int16_t *order, int32_t n);
int32_t summBuild(SummSpec *spec);
void summUnlink(SmdTable *summary, struct SummaryInfo *info);
void summSpecFree(SummSpec *spec);
SmdVar *summSummaryColFor(SmdTable *summary, SmdVar *sourceCol);
int32_t *summGroupStarts(SmdTable *t);
int32_t *summGroupRowLists(SmdTable *t);
int32_t summSyncFlags(struct SummaryInfo *info);
void summSetSyncFlags(struct SummaryInfo *info, int32_t flags);
void *summInfoWindow(SmdTable *summary);
void summSetInfoWindow(SmdTable *summary, void *window);
uint16_t summGroupRowState(SmdTable *summary, int32_t group);
void summSetEndLinkProc(void (*proc)(SmdTable *summary));

// Split
struct SplitSpec {
    SmdVar **cols;  // split-by, A linked group, B group, D kept, C split columns
    int32_t linked;
    int32_t groups;
    int32_t splits;
    int32_t kept;
};
SmdTable *scdatSplit(SmdTable *t, SplitSpec *spec, const int32_t *rows, int32_t linkedSummary, ConstStr255Param title);
void splitSpecFree(SplitSpec *spec);
Boolean splitDialog(SmdTable *t, SplitSpec **spec, int32_t linkedSummary, unsigned char *title);
int32_t splitKeepDialog(SmdTable *t, ListHandle source, const int16_t *roles, int16_t *keep, int32_t previous);

// Colour and marker by column, the value pop-up menu
int32_t scdatColorMarkByColumn(SmdTable *t);
int32_t scdatValueMenu(Point where, SmdTable *t, SmdVar *v, void *value, int32_t markCurrent);

// Table properties
int32_t scdatTableProperties(SmdTable *t);
