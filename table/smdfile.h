// The native data table file: reader, writer and stored property records.
//
// Big-endian throughout, except the cells of integer-stored columns, which
// lie in the file as they lie in memory (least significant byte first).
// Version 0 and 1 files use the pre-version-3 layout with 80-bit extended
// cells. Every count, length and offset read from a file is checked against
// the file's size and the table before it is used.
#pragma once
#include "table/smdata.h"

struct SmdFileProp {
    int16_t tag;
    uint32_t length;
    void *payload;
};

// The byte stream a table is read from or written to: the open file behind
// a file reference, or a block of memory (tests, the fuzz target, the
// clipboard). Positions are absolute.
struct SmdIo {
    void *ctx;
    OSErr (*read)(void *ctx, int32_t *count, void *buf);
    OSErr (*write)(void *ctx, int32_t *count, const void *buf);
    OSErr (*setPos)(void *ctx, int32_t pos);
    OSErr (*getPos)(void *ctx, int32_t *pos);
    OSErr (*getEof)(void *ctx, int32_t *eof);
    bool stationery;  // the file is a stationery pad
};

// Reader and writer messages of string list 24010. The writer's say why
// the layout cannot hold a table; it shows them before writing a byte.
enum {
    smdMsgBadRecord = 7,
    smdMsgSecondSource = 8,
    smdMsgEmptyFile = 9,
    smdMsgImportFailed = 10,
    smdMsgTooManyColumns = 11,
    smdMsgTooManyIntColumns = 12,
    smdMsgTooLarge = 13,
    smdMsgNoColumns = 14
};

// Opens what the record names: a new table (kind 0), a native table or a
// data set (kind 1), else through the importers; a file that turns out not
// to be a native table is offered to the text import (alert 4003).
SmdTable *smdOpenFile(FileSpecRec *rec, int16_t refNum, const int32_t *subset, int32_t *propPos);
SmdTable *smdNewDefault(void);
// The data set open through the data-set reader, as a new unmodified table.
SmdTable *smdOpenDataSet(FileSpecRec *rec);
SmdTable *smdataOpen(FileSpecRec *rec, int16_t refNum, const int32_t *subset, int32_t *propPos);
int32_t smdReadColumnNames(FileSpecRec *rec, int16_t refNum, unsigned char **names, int32_t *width);
int32_t smdataSave(SmdTable *t, int16_t refNum);
// Saves the table into its file through the safe save (foundation/
// safesave.h): 0 when the new file is in place, and only then is the table
// unmodified; -1 leaves the old file and the table's file record as they
// were.
int32_t smdSaveSafely(SmdTable *t);
int32_t smdatReadPropCount(FileSpecRec *rec, int16_t refNum, int32_t position);
int32_t smdatRetrieveFromFile(FileSpecRec *rec, int16_t refNum, int32_t count, SmdFileProp *prop);
SmdTable *smdataOpenIo(FileSpecRec *rec, const SmdIo *io, const int32_t *subset, int32_t *propPos);
int32_t smdataSaveIo(SmdTable *t, const SmdIo *io);
int32_t smdReadColumnNamesIo(FileSpecRec *rec, const SmdIo *io, unsigned char **names, int32_t *width);
int32_t smdatReadPropCountIo(FileSpecRec *rec, const SmdIo *io, int32_t position);
int32_t smdatRetrieveFromFileIo(FileSpecRec *rec, const SmdIo *io, int32_t count, SmdFileProp *prop);

// A growable block of memory as a stream. failAt: a write that would pass
// that many bytes fails with a full disk (-1 never).
struct SmdMemFile {
    uint8_t *data;
    int32_t size, capacity, pos;
    int32_t failAt;
};
void smdMemFileInit(SmdMemFile *f, const void *bytes, int32_t size, SmdIo *io);
void smdMemFileFree(SmdMemFile *f);

void smdExtendedToDouble(const uint8_t *ext, double *out);
void smdDoubleToExtended(double x, uint8_t *ext);
bool smdIsFromFile(SmdTable *t, int16_t vRefNum, ConstStr255Param name);
bool smdVolumeNameOnly(int16_t vRefNum);
int32_t smdCurrentFileVersion(void);

// Checks a stored spreadsheet window record against its length and the
// table's column count: 1 when every index and width lies inside both.
int32_t smdWindowRecordValid(const uint8_t *payload, uint32_t length, int32_t colCount);
