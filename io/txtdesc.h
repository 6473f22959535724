// The table description header of delimited text files: keyword lines
// (their words are string list 21266) giving the table's name, counts, lock
// and notes and each column's name, type, format, modeling type, lock and
// notes, ahead of the data lines.
#pragma once
#include "foundation/textreader.h"
#include "table/smdata.h"

enum : int16_t { txtDescList = 21266, txtDescBufferSize = 6144 };

// Writes the header through the buffer; 0 or the write error.
int32_t txtExpWriteDescription(SmdTable *t, ConstStr255Param name, int16_t refNum, unsigned char *buffer);
// Reads the header and makes the table (*table); the declared row count
// (0 none), or -1 after an error (shown). Columns it describes without a
// data type have data type 0 and modeling type -1 until the import types
// them.
int32_t txtImpReadDescription(SmdTable **table, TextReader *r);
// The header's table name, when the last header read gave one (else empty).
const unsigned char *txtImpDescriptionName(void);
