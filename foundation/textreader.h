// The text reader: a buffered reader of delimited text for the importers.
//
// The importer fills in the record: either a read procedure that refills
// the buffer, or an open file read in pieces of the buffer's size. Fields
// are scanned in place in the buffer, which is refilled only when a scan
// reaches its end. The delimiter settings are the import options:
//   byte 0      number of field delimiters (up to 4)
//   byte 1      blank-run mode: 0 blanks never end a field; 1 any blank run
//               does; 2 a run of two or more does; 3 as 2, and a single
//               blank too when the text so far is a number or a date
//   bytes 2-5   the delimiters
//   byte 6      number of end-of-line characters
//   bytes 7...  the end-of-line characters (the block is 12 bytes)
// Every operation returns -999 after a read error, already reported.
#pragma once
#include <cstdint>

#include "kit/types.h"

struct TextReader;
// Fills the buffer, sets the current pointer and bytes left; 0, -39 at the
// end of the data, or another error code.
typedef int32_t (*TextReadProc)(TextReader *r, intptr_t argument);

struct TextReader {
    TextReadProc readProc;  // null: read the file
    intptr_t argument;
    Str63 fileName;  // for error messages
    int16_t vRefNum;
    int16_t refNum;
    int32_t filePos;  // bytes read so far
    const unsigned char *options;
    unsigned char *buffer;
    int32_t bufferSize;
    unsigned char *current;
    int32_t bytesLeft;
    unsigned char *field;
    int32_t fieldLength;
    int32_t unused;
    int32_t fieldMax;
    uint8_t lineEnded;
    uint8_t atEof;
    // The reader's own scan state, after the fields above; a cleared record
    // has none. Which of 1024 bytes from scanBase end a field's plain run
    // (and, in scanBits, which of the 64 from scanAt), and the position it is
    // trusted at: any other position or refill drops it.
    const unsigned char *scanBase;
    uint64_t scanMask[16];
    uint64_t scanBits;
    int32_t scanCover;
    int32_t scanLeft;
    const unsigned char *scanAt;
    int32_t scanFilePos;
    uint32_t scanTable;
};

enum : int32_t { txtReadError = -999, txtMaxDelimiters = 4 };
enum : int16_t { txtReadMessage = 4 };  // "read" in the file-operation list

int32_t txtFillBuffer(TextReader *r);
int32_t txtSkipToData(TextReader *r);
int32_t txtSkipBlanks(TextReader *r);
int32_t txtSkipBlankLines(TextReader *r);
int32_t txtSkipLine(TextReader *r);
// One field. With stripQuotes, a field that begins with a double quote
// runs to its closing quote over delimiters and line ends ("" in it is one
// quote), and a field begun and ended by single quotes loses them. 1, or 2
// when the data ended inside a quoted field (which then holds the rest).
int32_t txtReadField(TextReader *r, Boolean stripQuotes);
