// Transport export: one table as one member of a transport file, new or
// appended after the members of an existing one, with table and column
// names made into 8-character transport names.
#pragma once
#include "table/smdata.h"

// The most variables a member's header can count (four digits), and the
// message of list 24010 that refuses a table of more.
enum : int32_t { xptMostVariables = 9999 };
enum : int16_t { xptMsgTooManyVariables = 15 };

// name: the file name the table is saved under; the member takes it
// without its extension. 0 done; -1 failed, or 1 when it failed in append
// mode (the file that was appended to then stays).
int32_t xptExport(SmdTable *t, ConstStr255Param name, int16_t refNum);
// Builds the 8-byte blank-padded name (mode 0 replaces characters that
// are not allowed, 1 removes them); true when it had to change.
Boolean xptMakeName(ConstStr255Param name, uint8_t *dst, int32_t mode);
// The column's name, unlike those of columns 0 to index-1 (names: 8
// bytes per column); true when it had to change.
Boolean xptUniqueName(ConstStr255Param name, uint8_t *names, int32_t index);

struct XptFormatEntry {
    uint8_t name[8];
    int16_t type;     // -1 date, -2 date-time, other codes
    int16_t display;  // the program's display format code
};
// The entries of 'FMT#' id (at most max); 0 when it is absent.
int32_t xptLoadFormats(int16_t id, XptFormatEntry *out, int32_t max);
