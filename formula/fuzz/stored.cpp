// Fuzz target: the stored formula reader over arbitrary blocks.
#include "formula/fuzz/fuzzcommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 16)) return 0;
    fuzzTable();
    Handle h = nullptr;
    if (PtrToHand(data, &h, (int32_t)size) != noErr || !h) return 0;
    fuzzRead(h);
    DisposeHandle(h);
    return 0;
}
