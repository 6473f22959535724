// The analysis variable record: what a platform keeps for each role column.
//
// A platform allocates its StatVar records cleared, sets name, modelType,
// table and column, then calls statVarLevels (categorical columns) or
// statVarRange (continuous ones) per record, and statVarFree when it
// closes. The record holds an in-use listener on the column, the column's
// levels with every row's level index (-1 for an excluded or missing row),
// or its range and an axis scale. Its levelSource field makes it a
// PstrSource of level names. Around it: level names for labels, colouring
// and marking rows by levels, and the pure-error grouping of rows by their
// model X values.
#pragma once
#include <cstdint>

#include "foundation/pstring.h"
#include "display/services.h"

struct SmdTable;
struct SmdVar;
struct HandlerRec;

// The first three fields of an AxisRecord, as statVarRange left them.
struct StatAxisSaved {
    int32_t scaleType;
    double orig;
    double width;
};

struct StatVar {
    unsigned char name[40];  // Pascal string, first so the record's address is its name's
    int16_t modelType;       // 0 continuous, 1 ordinal, 2 nominal
    SmdTable *table;
    SmdVar *column;
    HandlerRec *listener;                // the in-use listener on column, or none
    const PstrSourceProcs *levelSource;  // a PstrSource of the level names starts here
    int32_t levelCount;
    int32_t *rowLevel;  // "score": level of each row, -1 when none
    void *levelValues;  // "level": the first row's cell of each level
    double min;
    double max;
    StatAxisSaved axisSaved;
    AxisRecord axis;
    int32_t rowCount;
};

// Cell kinds of the level finder.
enum : int32_t { statKindNumeric = 1, statKindCharacter = 2, statKindCoded = 3 };

int32_t statVarLevels(SmdTable *table, StatVar *sv, const uint16_t *rowStates);
int32_t statVarCodeLevels(const void *cells, int32_t kind, int32_t width, int32_t n, int32_t **rowLevel,
                          void **levelValues, int32_t *levelCount, const uint16_t *rowStates);
StatVar *statVarRange(StatVar *sv, const uint16_t *rowStates);
void statVarListen(StatVar *sv);
void statVarFree(StatVar *sv);
void statVarLevelText(StatVar *sv, int32_t level, unsigned char *out);
void statVarLevelNames(StatVar *sv, unsigned char ***names, unsigned char **strings);
int32_t statVarColorMarkRows(SmdTable *table, SmdVar *column, int32_t mode);
int32_t sortPureErrorGroups(StatVar *records, int32_t k, int32_t nVars, int32_t **index, int32_t *m);

int32_t statVarSrcCount(PstrSource *src);
const unsigned char *statVarSrcName(PstrSource *src);
void statVarSrcItem(PstrSource *src, int32_t index, StringPtr buf);
