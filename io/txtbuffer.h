// The exporters' output buffer: pieces are gathered in a 6144-byte block
// and written with FSWrite whenever the next piece would fill it. The first
// write error is kept and stops all later output.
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
// Writes what the buffer holds; the error so far (0 none).
int32_t txtOutFlush(TxtOut *o);
