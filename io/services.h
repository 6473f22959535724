// Services of import and export that the built subsystems call: text
// import (its preferences and reader), transport files and the data-set
// reader. standin/io.cpp answers for them until import and export land.
#pragma once
#include <cstdint>

#include "kit/types.h"

struct FileSpecRec;
struct SmdTable;

// Importer options from the import preferences (a 12-byte block
// "textfileInfo", made when the record has none); the record's kind becomes
// the preferences' flag word with 0x2 added. 1, or 0 when memory runs out.
int32_t txtImpFileInfoFromPrefs(FileSpecRec *rec);
// Imports the open text file as a new table, or 0 (its own message shown).
typedef int32_t (*TxtImpReaderProc)(void *arg);
SmdTable *txtImpReadFile(FileSpecRec *rec, int16_t refNum, TxtImpReaderProc reader, void *arg);
void txtPrefsSave(void);
// Reads a transport file into tables shown in their own windows; 1 or 0.
int32_t xptImport(FileSpecRec *rec, int16_t refNum);

// The data-set reader: open (0, -128 password refused, -50 any other
// failure), then the set's and each column's description and the rows,
// then close.
int16_t wvImpOpen(FileSpecRec *rec, int16_t quiet);
int16_t wvImpClose(void);
void wvReadDataSetInfo(unsigned char *name, unsigned char *label, int32_t *obsCount, int16_t *varCount);
// A 40-byte column header laid out like the native file's (big-endian) and
// the variable's label; 0, or -50 for an index outside the variables.
int32_t wvReadColumnInfo(int32_t index, uint8_t *header, unsigned char *label);
// The next observation: each value stored at its variable's pointer, which
// then moves on by one cell. 0, or -50.
int32_t wvReadRow(uint8_t **cells);

// The 36-byte text-import preferences record: flag word first (0x4 an
// import option, 0x20 and 0x40 the label modes), five field-delimiter
// choice bytes from byte 3, four line-delimiter bytes from byte 9, the two
// Other texts (at most 8 characters) at bytes 16 and 26.
enum { txtImpPrefsSize = 36 };
uint8_t *txtImpGetPrefs(void);
void txtImpSetPrefs(const uint8_t *prefs);
// The 42-byte text-export preferences record: field and line delimiters
// as Pascal strings in 20 bytes each, then the label choice (i16).
enum { txtExpPrefsSize = 42 };
uint8_t *txtExpGetPrefs(void);
