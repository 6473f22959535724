// A block of memory read and written like an open file.
#include "table/smdfile.h"
#include <cstdlib>
#include <cstring>

// A read past the end delivers what is left and returns eofErr. With size 10 and position 8, a
// request for 4 gives 2 bytes, sets count to 2 and leaves the position at 10.
static OSErr memRead(void *ctx, int32_t *count, void *buf) {
    SmdMemFile *f = (SmdMemFile *)ctx;
    int32_t n = *count, left = f->size - f->pos;
    if (n > left) n = left < 0 ? 0 : left;
    if (n > 0) memcpy(buf, f->data + f->pos, (size_t)n);
    f->pos += n;
    OSErr e = n < *count ? eofErr : noErr;
    *count = n;
    return e;
}

// Writes everything or nothing: on failure the count is 0 and the position stays. With failAt 100,
// a write ending at 100 succeeds and one ending at 101 fails.
static OSErr memWrite(void *ctx, int32_t *count, const void *buf) {
    SmdMemFile *f = (SmdMemFile *)ctx;
    int64_t end = (int64_t)f->pos + *count;
    if ((f->failAt >= 0 && end > f->failAt) || end > INT32_MAX) {
        *count = 0;
        return dskFulErr;
    }
    if (end > f->capacity) {
        int64_t cap = f->capacity ? f->capacity : 4096;
        while (cap < end) cap *= 2;
        if (cap > INT32_MAX) cap = INT32_MAX;
        // Kept in d first, so a failed realloc does not lose the old block.
        uint8_t *d = (uint8_t *)realloc(f->data, (size_t)cap);
        if (!d) {
            *count = 0;
            return dskFulErr;
        }
        f->data = d;
        f->capacity = (int32_t)cap;
    }
    memcpy(f->data + f->pos, buf, (size_t)*count);
    f->pos = (int32_t)end;
    if (f->pos > f->size) f->size = f->pos;
    return noErr;
}

static OSErr memSetPos(void *ctx, int32_t pos) {
    SmdMemFile *f = (SmdMemFile *)ctx;
    // The end itself is allowed, for appending; going beyond it would leave a gap of unset bytes.
    if (pos < 0 || pos > f->size) return posErr;
    f->pos = pos;
    return noErr;
}

static OSErr memGetPos(void *ctx, int32_t *pos) {
    *pos = ((SmdMemFile *)ctx)->pos;
    return noErr;
}

static OSErr memGetEof(void *ctx, int32_t *eof) {
    *eof = ((SmdMemFile *)ctx)->size;
    return noErr;
}

// Copies the bytes. The stream keeps the address of f, so f must stay in place as long as io is
// used.
void smdMemFileInit(SmdMemFile *f, const void *bytes, int32_t size, SmdIo *io) {
    *f = {};
    f->failAt = -1;
    if (bytes && size > 0) {
        f->data = (uint8_t *)malloc((size_t)size);
        if (f->data) {
            memcpy(f->data, bytes, (size_t)size);
            f->size = f->capacity = size;
        }
    }
    *io = {f, memRead, memWrite, memSetPos, memGetPos, memGetEof, false};
}

// Clearing also sets failAt to 0, so the record needs smdMemFileInit before it can be written
// again.
void smdMemFileFree(SmdMemFile *f) {
    free(f->data);
    *f = {};
}
