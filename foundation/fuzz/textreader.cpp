// Fuzz target: the text reader (fields, blank lines, quotes) and the text
// stream tokenizer over arbitrary bytes. The first bytes choose the
// delimiters, the blank mode, the piece size the bytes arrive in and the
// longest field, so that every split of a line end or a quote is met.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/memblock.h"
#include "foundation/textreader.h"
#include "foundation/textstream.h"

namespace {

struct Source {
    const uint8_t *data;
    size_t size, at, piece;
};

int32_t sourceRead(TextReader *r, intptr_t arg) {
    Source *s = (Source *)arg;
    size_t n = std::min({s->piece, s->size - s->at, (size_t)r->bufferSize});
    memcpy(r->buffer, s->data + s->at, n);
    s->at += n;
    r->current = r->buffer;
    r->bytesLeft = (int32_t)n;
    return s->at >= s->size ? -39 : 0;
}

void readFields(const uint8_t *data, size_t size) {
    if (size < 4) return;
    unsigned char options[12] = {};
    const char delims[] = ",\t;| ";
    options[0] = data[0] % 3;
    options[1] = data[1] % 4;
    for (int i = 0; i < options[0]; i++) options[2 + i] = (unsigned char)delims[(data[0] / 3 + i) % 5];
    options[6] = 2;
    options[7] = '\r';
    options[8] = '\n';
    Source src{data + 4, size - 4, 0, (size_t)(data[2] % 64) + 1};
    unsigned char buf[64], field[300];
    TextReader r;
    memset(&r, 0, sizeof r);
    r.readProc = sourceRead;
    r.argument = (intptr_t)&src;
    r.options = options;
    r.buffer = buf;
    r.bufferSize = sizeof buf;
    r.field = field;
    r.fieldMax = 1 + data[3] % 255;
    for (int32_t i = 0; i < 100000; i++) {
        if (r.atEof && r.bytesLeft == 0) break;
        if (txtReadField(&r, (data[1] & 0x80) != 0) != 1) break;
        if (r.fieldLength < 0 || r.fieldLength > r.fieldMax) __builtin_trap();
        if (i % 7 == 3) txtSkipBlankLines(&r);
    }
}

void readTokens(const uint8_t *data, size_t size) {
    TextStream *s = nullptr;
    if (txtStringOpen(&s, data, (int32_t)size) != 0 || !s) return;
    TokenRec tok;
    for (int32_t i = 0; i < 100000 && txtGetToken(s, &tok) != tokEnd; i++) {
        txtTokenKind(&tok);
        txtTokenValue(&tok);
    }
    txtClose(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = false;
    if (!started) {
        MEMInit();
        started = true;
    }
    if (size > (1u << 16)) return 0;
    readFields(data, size);
    readTokens(data, size);
    return 0;
}
