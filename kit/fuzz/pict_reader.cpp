// Fuzz target: arbitrary bytes as a picture (size and frame big-endian, then
// opcodes) drawn into a small world and listed.
#include <cstddef>
#include <cstdint>

#include "kit/memory.h"
#include "kit/quickdraw.h"
#include "kit/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 1 << 20) return 0;
    static GWorldPtr world = nullptr;
    if (!world) {
        Rect r{0, 0, 64, 64};
        if (NewGWorld(&world, 32, &r, nullptr, nullptr, 0) != noErr) return 0;
    }
    SetGWorld(world, nullptr);
    PicHandle pic = ASI_PictFromBytes(data, int32_t(size));
    if (!pic) return 0;
    Rect dst{0, 0, 64, 64};
    DrawPicture(pic, &dst);
    Rect tiny{0, 0, 7, 5};
    DrawPicture(pic, &tiny);
    Handle dump = ASI_DumpPicture(pic);
    if (dump) DisposeHandle(dump);
    KillPicture(pic);
    return 0;
}
