// The exporters' output buffer: pieces are gathered in a 6144-byte block
// and written with FSWrite whenever the next piece would fill it. The first
// write error is kept and stops all later output.
//
// Pieces are the program's characters (Mac Roman); text files are written
// in UTF-8, which holds every one of them and which the text importer
// recognises, so each character outside ASCII goes out as its UTF-8.
#pragma once
#include <cstdint>

#include "kit/types.h"

enum : int32_t { txtOutSize = 6144 };

struct TxtOut {
    int16_t refNum;
    unsigned char *buffer;  // txtOutSize bytes
    int32_t count;
    int32_t error;
};

void txtOutBytes(TxtOut *o, const void *bytes, int32_t n);
void txtOutByte(TxtOut *o, unsigned char c);
void txtOutPString(TxtOut *o, ConstStr255Param s);
// The UTF-8 byte-order mark, which tells readers on Windows the file's
// character set.
void txtOutUtf8Mark(TxtOut *o);
// The UTF-8 of one of the program's characters in out (3 bytes); its length.
int32_t txtUtf8FromChar(unsigned char c, unsigned char *out);
// Writes what the buffer holds; the error so far (0 none).
int32_t txtOutFlush(TxtOut *o);
