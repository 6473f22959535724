// Test controls of the import double: the data set that the data-set
// reader "has open", failures to inject, and what the importers were asked.
#pragma once
#include "io/services.h"
#include "table/smdata.h"

struct WvStandinVar {
    const char *name;
    const char *label;
    int32_t length;  // 0 numeric, else a character variable of that many bytes
    int32_t width;   // format width of a numeric variable
};

struct WvStandinDataSet {
    const char *name;
    const char *label;
    int32_t obsCount;
    int16_t varCount;
    const WvStandinVar *vars;
    const double *numbers;     // obsCount x varCount, row after row (numeric variables)
    const char *const *texts;  // obsCount x varCount (character variables)
    int32_t failColumn;        // wvReadColumnInfo fails for this index (-1 never)
    int32_t failRow;           // wvReadRow fails on this observation (-1 never)
};

// The data set the reader answers for (null: none open); kept by pointer.
void wvStandinOpen(const WvStandinDataSet *set);

struct ImportStandinCalls {
    int32_t textReads, transportReads, fcsReads, prefsCalls;
    uint16_t kindSeen;  // the record's kind word at the last text read
    bool optionsSeen;   // the record held importer options then
};
const ImportStandinCalls *importStandinCalls(void);
// Resets the counts; failPrefs makes txtImpFileInfoFromPrefs run out of memory.
void importStandinReset(bool failPrefs);
