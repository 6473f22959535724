// The import subsystem's services that the open dispatch calls: text import,
// transport files and the data-set reader. Declared here with their owners'
// names; the import subsystem defines them (until it is built, the stand-in
// in standin/import_standin.cpp does).
#pragma once
#include "table/smdata.h"

// Importer options from the import preferences (a 12-byte block "textfileInfo",
// made when the record has none); the record's kind becomes the
// preferences' flag word with 0x2 added. 1, or 0 when memory runs out.
int32_t txtImpFileInfoFromPrefs(FileSpecRec *rec);
// Imports the open text file as a new table, or 0 (its own message shown).
typedef int32_t (*TxtImpReaderProc)(void *arg);
SmdTable *txtImpReadFile(FileSpecRec *rec, int16_t refNum, TxtImpReaderProc reader, void *arg);
// Reads a transport file into tables shown in their own windows; 1 or 0.
int32_t xptImport(FileSpecRec *rec, int16_t refNum);

// The data set open through the data-set reader.
void wvReadDataSetInfo(unsigned char *name, unsigned char *label, int32_t *obsCount, int16_t *varCount);
// A 40-byte column header laid out like the native file's (big-endian) and
// the variable's label; 0, or -50 for an index outside the variables.
int32_t wvReadColumnInfo(int32_t index, uint8_t *header, unsigned char *label);
// The next observation: each value stored at its variable's pointer, which
// then moves on by one cell. 0, or -50.
int32_t wvReadRow(uint8_t **cells);
