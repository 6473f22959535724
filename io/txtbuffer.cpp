// The exporters' output buffer.
#include "io/txtbuffer.h"

#include <cstring>

#include "kit/file.h"
#include "kit/text.h"

// Gathers bytes in the caller's buffer and writes them in blocks, turning characters above ASCII
// into UTF-8 on the way. The put methods end in putRaw, so the last bytes reach the file only when
// the caller finishes with txtOutFlush. A short write counts as a full disk.
int32_t txtOutFlush(TxtOut *o) {
    if (o->error || o->count == 0) return o->error;
    int32_t n = o->count;
    OSErr err = FSWrite(o->refNum, &n, o->buffer);
    if (!err && n != o->count) err = dskFulErr;
    o->count = 0;
    o->error = err;
    return o->error;
}

static void putRaw(TxtOut *o, const unsigned char *p, int32_t n) {
    while (n > 0 && !o->error) {
        // With 6000 bytes held, a piece of 144 flushes first; a piece longer than the buffer is
        // copied in several rounds.
        if (o->count + n >= txtOutSize && txtOutFlush(o)) return;
        int32_t room = txtOutSize - o->count, k = n < room ? n : room;
        memcpy(o->buffer + o->count, p, (size_t)k);
        o->count += k;
        p += k;
        n -= k;
    }
}

int32_t txtUtf8FromChar(unsigned char c, unsigned char *out) {
    uint32_t u = ASI_MacRomanToUnicode(c);
    if (u < 0x80) {
        out[0] = (unsigned char)u;
        return 1;
    }
    if (u < 0x800) {
        // For example 0x8E is U+00E9 and becomes 0xC3 0xA9.
        out[0] = (unsigned char)(0xC0 | u >> 6);
        out[1] = (unsigned char)(0x80 | (u & 0x3F));
        return 2;
    }
    out[0] = (unsigned char)(0xE0 | u >> 12);
    out[1] = (unsigned char)(0x80 | ((u >> 6) & 0x3F));
    out[2] = (unsigned char)(0x80 | (u & 0x3F));
    return 3;
}

// Runs of ASCII go as they are; each other character as its UTF-8.
void txtOutBytes(TxtOut *o, const void *bytes, int32_t n) {
    const unsigned char *p = (const unsigned char *)bytes;
    while (n > 0 && !o->error) {
        int32_t run = 0;
        while (run < n && p[run] < 0x80) run++;
        putRaw(o, p, run);
        if (run == n) return;
        unsigned char u[3];
        // The inner call fills u before putRaw reads it, because arguments are evaluated first.
        putRaw(o, u, txtUtf8FromChar(p[run], u));
        p += run + 1;
        n -= run + 1;
    }
}

void txtOutByte(TxtOut *o, unsigned char c) { txtOutBytes(o, &c, 1); }

void txtOutPString(TxtOut *o, ConstStr255Param s) { txtOutBytes(o, s + 1, s[0]); }

void txtOutUtf8Mark(TxtOut *o) {
    static const unsigned char bom[3] = {0xEF, 0xBB, 0xBF};
    putRaw(o, bom, 3);
}
