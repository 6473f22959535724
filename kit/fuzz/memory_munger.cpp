// Munger over arbitrary handle contents, offsets and lengths.
#include <cstring>

#include "kit/memory.h"

// Feeds Munger a handle filled from the input, with signed offset and length and null or real
// pointers chosen by the leading bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 8) return 0;
    int32_t offset = int8_t(data[0]);
    int32_t len1 = int8_t(data[1]);
    // The modulus is size - 2, so split can equal restLen: 8 bytes give 0 to 5.
    size_t split = data[2] % (size - 3 + 1);
    const uint8_t *rest = data + 3;
    size_t restLen = size - 3;
    Handle h = nullptr;
    if (PtrToHand(rest, &h, int32_t(split)) != noErr) return 0;
    const void *find = (data[3] & 1) ? rest + split : nullptr;
    // Capped at the bytes after split, so find plus findLen stays within the input.
    int32_t findLen = int32_t(restLen - split) < len1 ? int32_t(restLen - split) : len1;
    if (find && findLen < 0) findLen = 0;
    Munger(h, offset, find, find ? findLen : len1, (data[3] & 2) ? rest : nullptr, int32_t(split / 2));
    DisposeHandle(h);
    return 0;
}
