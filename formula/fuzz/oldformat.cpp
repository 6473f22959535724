// Fuzz target: the old stored formula reader. The input is the node area
// and parameter list; an old-format header goes in front, so every input
// reaches the old reader.
#include "formula/fuzz/fuzzcommon.h"
#include "foundation/byteorder.h"
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2 || size > (1u << 16)) return 0;
    fuzzTable();
    // The first two bytes place the parameter list (0: none).
    int32_t parm = (data[0] << 8) | data[1];
    Handle h = NewHandleClear((int32_t)(32 + size - 2));
    if (!h) return 0;
    uint8_t *p = (uint8_t *)*h;
    blkPutSwapped16(p, 9);
    blkPutSwapped32(p + 10, (int32_t)exprKindExpr);
    blkPutSwapped32(p + 14, exprOldFormatVersion);
    blkPutSwapped32(p + 18, 32);
    blkPutSwapped32(p + 22, parm ? 32 + parm : 0);
    memcpy(p + 32, data + 2, size - 2);
    fuzzRead(h);
    DisposeHandle(h);
    return 0;
}
