// FCS import: the first data set of a flow-cytometry file (versions 1.0,
// 2.0, 3.0; list-mode integers of 1 or 2 bytes, aligned or bit-packed) as
// a table of 16-bit integer columns, one row per event.
#pragma once
#include "table/smdata.h"

enum : int32_t { fcsMaxParams = 32 };

struct FcsParam {
    Str31 name;
    int32_t bits;
    int32_t range;
};

struct FcsFile {
    int16_t refNum;
    int32_t version;  // 10, 20 or 30
    int32_t events;
    int32_t params;
    FcsParam *param[fcsMaxParams];
    unsigned char delimiter;
    int32_t byteOrder;  // 0 unknown, 1 most significant first, 2 least
    int32_t textStart, textEnd, dataStart, dataEnd, analysisStart, analysisEnd;
};

// Asks for the file when ask is set; -1 when a file was read (the table,
// or none, in rec->table), 0 when cancelled or the file cannot be opened.
int32_t fcsOpenFile(FileSpecRec *rec, Boolean ask);
SmdTable *fcsImport(FileSpecRec *rec, int16_t refNum);
