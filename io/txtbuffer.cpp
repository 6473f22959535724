// The exporters' output buffer.
#include "io/txtbuffer.h"

#include <cstring>

#include "kit/file.h"

int32_t txtOutFlush(TxtOut *o) {
    if (o->error || o->count == 0) return o->error;
    int32_t n = o->count;
    OSErr err = FSWrite(o->refNum, &n, o->buffer);
    if (!err && n != o->count) err = dskFulErr;
    o->count = 0;
    o->error = err;
    return o->error;
}

void txtOutBytes(TxtOut *o, const void *bytes, int32_t n) {
    const unsigned char *p = (const unsigned char *)bytes;
    while (n > 0 && !o->error) {
        if (o->count + n >= txtOutSize && txtOutFlush(o)) return;
        int32_t room = txtOutSize - o->count, k = n < room ? n : room;
        memcpy(o->buffer + o->count, p, (size_t)k);
        o->count += k;
        p += k;
        n -= k;
    }
}

void txtOutByte(TxtOut *o, unsigned char c) {
    if (o->count + 1 >= txtOutSize && txtOutFlush(o)) return;
    if (!o->error) o->buffer[o->count++] = c;
}

void txtOutPString(TxtOut *o, ConstStr255Param s) { txtOutBytes(o, s + 1, s[0]); }
