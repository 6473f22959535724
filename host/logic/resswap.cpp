// Byte order of the program's own resource types. Every field is swapped
// only when it lies wholly inside the resource, so a short or damaged
// resource is left partly in file order rather than read past its end.
#include "host/logic/resswap.h"

// 'METH', 'VXPH', 'RSIZ', 'QOBP', 'VXff', 'VXml', 'VXrs', 'VXmx', 'VXGD',
// 'VXTX', 'ERR#', 'DOEP', 'QOBA', 'GNRL', 'XLAT', 'FMT#', 'MWRT', each with
// its four bytes reversed.
const char hostResourceTypeList[69] = "HTEMHPXVZISRPBOQffXVlmXVsrXVxmXVDGXVXTXV#RREPEODABOQLRNGTALX#TMFTRWM";

struct SwapCursor {
    unsigned char *data;
    int32_t size;
};

// Swaps the 16-bit field at off; returns its native value (0 when outside).
static uint16_t swap16(SwapCursor *c, int64_t off) {
    if (off < 0 || off + 2 > c->size) return 0;
    unsigned char *p = c->data + off;
    unsigned char t = p[0];
    p[0] = p[1];
    p[1] = t;
    return uint16_t(p[0] | (p[1] << 8));
}

static void swap32(SwapCursor *c, int64_t off) {
    if (off < 0 || off + 4 > c->size) return;
    unsigned char *p = c->data + off;
    unsigned char t0 = p[0], t1 = p[1];
    p[0] = p[3];
    p[1] = p[2];
    p[2] = t1;
    p[3] = t0;
}

static int64_t padEven(int64_t n) { return n + (n & 1); }

void hostSwapMethList(char *data, int32_t size) {
    SwapCursor c = {(unsigned char *)data, size};
    uint16_t n = swap16(&c, 0);
    int64_t off = 2;
    for (uint16_t i = 0; i < n && off < size; i++) {
        swap16(&c, off);
        swap32(&c, off + 2);
        swap32(&c, off + 6);
        off += 10;
        for (int s = 0; s < 2 && off < size; s++) off += padEven(1 + int64_t(c.data[off]));
    }
}

void hostSwapPhList(char *data, int32_t size) {
    SwapCursor c = {(unsigned char *)data, size};
    uint16_t n = swap16(&c, 0);
    for (int64_t i = 0, off = 2; i < n && off < size; i++, off += 14) {
        for (int f = 0; f < 10; f += 2) swap16(&c, off + f);
        swap32(&c, off + 10);
    }
}

void hostSwapErrList(char *data, int32_t size) {
    SwapCursor c = {(unsigned char *)data, size};
    uint16_t n = swap16(&c, 0);
    for (int64_t i = 0, off = 2; i < n && off < size; i++, off += 6) {
        swap16(&c, off);
        swap16(&c, off + 2);
        swap16(&c, off + 4);
    }
}

void hostSwapFmtList(char *data, int32_t size) {
    SwapCursor c = {(unsigned char *)data, size};
    uint16_t n = swap16(&c, 0);
    for (int64_t i = 0, off = 2; i < n && off < size; i++, off += 12) {
        swap16(&c, off + 8);
        swap16(&c, off + 10);
    }
}

static void swapMwrtEntry(SwapCursor *c, int64_t off, int16_t kind) {
    if (kind < 0) {
        for (int f = 4; f < 12; f += 2) swap16(c, off + f);
    } else if (kind == 0) {
        swap16(c, off + 4);
        swap16(c, off + 6);
        swap16(c, off + 14);
        swap16(c, off + 16);
        if (off + 12 >= c->size) return;
        int count = c->data[off + 12];
        for (int i = 0; i < count; i++) swap16(c, off + 18 + 2 * i);
    } else {
        int64_t m = swap16(c, off + 4);
        int64_t at = off + 6 + padEven(m);
        int64_t bytes = swap16(c, at);
        at += 2;
        for (int64_t r = 0; r < bytes / 6 && at < c->size; r++, at += 6) {
            swap16(c, at);
            swap16(c, at + 4);
        }
    }
}

void hostSwapMwrtList(char *data, int32_t size) {
    SwapCursor c = {(unsigned char *)data, size};
    uint16_t n = swap16(&c, 0);
    int64_t off = 6;
    for (uint16_t i = 0; i < n && off + 4 <= size; i++) {
        int64_t len = swap16(&c, off);
        int16_t kind = int16_t(swap16(&c, off + 2));
        swapMwrtEntry(&c, off, kind);
        off += len + 6;
    }
}

int32_t hostSwapResource(int32_t size, int16_t position, int16_t id, char *data) {
    (void)id;
    if (!data || size <= 0) return 1;
    switch (position) {
        case 0: hostSwapMethList(data, size); break;
        case 1: hostSwapPhList(data, size); break;
        case 10: hostSwapErrList(data, size); break;
        case 15: hostSwapFmtList(data, size); break;
        case 16: hostSwapMwrtList(data, size); break;
        default: break;  // 'QOBP' and the others keep their bytes
    }
    return 1;
}
