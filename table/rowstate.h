// Row states: the 16-bit state of each row and the batch that changes them.
//
// Every change goes through rowStateApply, which keeps the table's counts of
// selected, excluded, hidden and labelled rows exact and calls the "before"
// listeners (priority 99) ahead of the write and the others after it.
#pragma once
#include "table/smdata.h"

// Lays out the row-state word and declares the batch calls that change it. A batch is two parallel
// arrays, rows and their complete new words, either passed straight to rowStateApply or gathered
// in a collector that applies them when it ends. The reading calls answer from the kept counts or
// scan the words.
typedef uint16_t RowStateWord;
// The four low bits are the counted flags. Marker and colour are fields whose values are kept in
// place, not shifted down; together they fill 0x7FF0, the part that column merges treat apart from
// the flags.
enum : uint16_t {
    rsSelected = 0x0001,
    rsExcluded = 0x0002,
    rsHidden = 0x0004,
    rsLabelled = 0x0008,
    rsMarker = 0x00F0,
    rsColor = 0x7F00,
    rsCarried = 0x8000,
};

// Gets the arg1 of its listener record. The arrays belong to the caller of the batch, and the
// result is not looked at.
typedef int32_t (*RowStateProc)(intptr_t arg, const int32_t *rows, const uint16_t *words, int32_t count);

// Owns both arrays but not the table. The first count entries are in use, and entry i of rows goes
// with entry i of words.
struct RowStateCollect {
    SmdTable *table;
    int32_t *rows;
    uint16_t *words;
    int32_t capacity;
    int32_t count;
    // The table's row count at creation, the limit for rows that may be added.
    int32_t rowCount;
    // Entries added at each growth, equal to the starting capacity: 20, then 40, then 60.
    int32_t step;
};

struct SmdRowRanges;

void rowStateApply(SmdTable *t, const int32_t *rows, const uint16_t *words, int32_t count);
RowStateCollect *rowStateCollectNew(SmdTable *t, int32_t size);
int32_t rowStateCollectAdd(RowStateCollect *c, int32_t row, uint16_t word);
void rowStateCollectFlush(RowStateCollect *c);
void rowStateCollectReset(RowStateCollect *c);
void rowStateCollectEnd(RowStateCollect *c);
void rowStateCollectFree(RowStateCollect *c);
void rowStateSetOne(SmdTable *t, int32_t row, uint16_t word);

int32_t rowStateDeselectAll(SmdTable *t, uint16_t bits);
// Note that end is excluded here, while last in rowStateSetRange is included.
int32_t rowStateClearRange(SmdTable *t, uint16_t bits, int32_t first, int32_t end);
int32_t rowStateSetRange(SmdTable *t, uint16_t bits, int32_t first, int32_t last);
int32_t rowStateSetOnSelected(SmdTable *t, uint16_t bits, uint16_t mask);
int32_t rowStateToggleOnSelected(SmdTable *t, uint16_t a, uint16_t b);
int32_t rowStateFollowBits(SmdTable *t, uint16_t a, uint16_t b);
int32_t rowStateClearAll(SmdTable *t);
int32_t rowStateSelectAll(SmdTable *t);
int32_t rowStateInvert(SmdTable *t, uint16_t mask);
int32_t rowStateDeselectOutsideRanges(SmdTable *t, const SmdRowRanges *r);

int32_t rowStateFirstSelected(SmdTable *t);
int32_t rowStateLastSelected(SmdTable *t);
int32_t rowStateFindFirstSelected(const uint16_t *states, int32_t n);
int32_t rowStateFindLastSelected(const uint16_t *states, int32_t n);
int32_t smdGetSelCount(SmdTable *t);
int32_t smdGetExcludedCount(SmdTable *t);
int32_t smdGetHiddenCount(SmdTable *t);
int32_t smdGetLabelledCount(SmdTable *t);
void smdSetSelCount(SmdTable *t, int32_t n);
void smdSetExcludedCount(SmdTable *t, int32_t n);
void smdSetHiddenCount(SmdTable *t, int32_t n);
void smdSetLabelledCount(SmdTable *t, int32_t n);
void rowStateRecount(SmdTable *t, int32_t selected);
int32_t rowStateCopyUnselected(SmdTable *t, const int32_t *list, uint16_t *out);
int32_t rowStateCopyRows(SmdTable *t, const int32_t *list, uint16_t *out);
int32_t rowStateSaveToColumn(SmdTable *t, SmdVar *col, int32_t mode);
int32_t rowStateLoadFromColumn(SmdTable *t, SmdVar *col, int32_t mode);
