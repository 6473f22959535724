// Delimited text import: one column per field, one row per line, column
// types decided from the first data line, the delimiters from the file's
// delimiter record (io/textprefs.h).
#pragma once
#include "foundation/textreader.h"
#include "table/smdata.h"

// A caller's own source of text: operation 0 sets up the reader (its read
// procedure, argument, delimiter record and buffer) and returns 0; 1
// remembers the read position; 2 returns to it (0 on success); -1 ends the
// import and releases what 0 set up.
typedef int32_t (*TxtImpReadProc)(TextReader *r, int32_t operation, void *arg);

// Past this many columns a table may take no more (table/smdedit.cpp).
enum : int32_t { txtImpMostColumns = 32767 - 10 };

// The new table, or null when nothing was imported (the reason shown).
SmdTable *txtImpReadFile(FileSpecRec *rec, int16_t refNum, TxtImpReadProc proc, void *arg);
// The first line as column names; true when the line was read to its end.
Boolean txtImpReadHeadings(SmdTable *t, TextReader *r, Boolean strip);
// Types the columns from the first data line: the rows to read, -1 for
// all of them, or 0 on failure.
int32_t txtImpTypeColumns(SmdTable *t, TextReader *r, int32_t declaredRows, Boolean strip, TxtImpReadProc proc,
                          void *arg);
// Text of the file being imported, in place, in the program's characters:
// a UTF-8 or Windows-1252 file's is converted (what the program lacks
// becomes "?", counted for the import's note); its new length.
int32_t txtImpFileText(unsigned char *s, int32_t n);
