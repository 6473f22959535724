// The transport file: fixed 80-byte records (header records, member and
// variable descriptors, observations) with numbers in IBM hexadecimal
// floating point and binary integers big-endian. This module holds the
// record stream, the number conversion, the date-time text and the
// character translation tables; io/xptimport and io/xptexport build on it.
#pragma once
#include <cstdint>

#include "kit/types.h"

enum : int32_t { xptRecordSize = 80, xptBlockSize = 640, xptPrefixSize = 48 };
// 1960-01-01 counted from 1904-01-01.
constexpr double xptEpochOffset = 1767225600.0;

struct XptStream {
    int16_t refNum;
    int16_t vRefNum;
    Str255 fileName;  // for error messages
    uint8_t block[xptBlockSize];
    int32_t next;   // next byte of the block
    int32_t count;  // bytes held in the block
    uint8_t record[xptRecordSize];
    int32_t recordPos;
    int32_t recordLeft;
    bool lineEndKnown;
    int32_t lineEnd;
    int32_t recordsRead;
    int32_t written;  // bytes written since the start of the file
    bool atEof;
    // Among observations, bytes too few for a record at the end are no
    // data (what R and other readers make of them): the end of the file.
    bool tailEnds;
};

void xptStreamInit(XptStream *s, int16_t refNum, int16_t vRefNum, ConstStr255Param fileName);
// 1 a whole record, 0 a clean end of the file (or, with tailEnds, one that
// only part of a record follows), -1 after the file-error alert.
int32_t xptReadRecord(XptStream *s);
// 1, or 0 after the file-error alert.
int32_t xptWrite(XptStream *s, const void *bytes, int32_t count);
int32_t xptPadRecord(XptStream *s);
// Writes out what the block holds: 1, or 0 after the alert.
int32_t xptFlush(XptStream *s);

void xptToIbm(double v, uint8_t *dst, int32_t length);
double xptFromIbm(const uint8_t *src, int32_t length);
// The 16-character ddMMMyy:hh:mm:ss text of now.
void xptPutDateTime(uint8_t *dst);
void xptFormatDateTime(uint8_t *dst, int32_t day, int32_t month, int32_t year, int32_t hour, int32_t minute,
                       int32_t second);

// The header record of a kind ("LIBRARY ", "MEMBER  " ...), 30 zeros, 2 blanks.
void xptHeaderRecord(uint8_t *rec, const char *kind);
// Whether the record begins with the 48-byte prefix of the kind.
bool xptIsHeader(const uint8_t *rec, const char *kind);

void xptXlatLoad(int16_t id);
void xptXlatApply(uint8_t *chars, int32_t count);
// The note counting the characters the table turned into its "?" since it
// was loaded (none: no note), in the words of reading or of writing.
void xptXlatNote(bool writing);
void xptXlatRelease(void);

// The missing value of a transport missing code ('.', 'A'-'Z', '_').
double xptMissingFor(uint8_t code);
