// Fuzz target: the journal's record reader over an arbitrary temporary
// file. The first bytes are taken as an index (kind, offset, size), the
// way the window and the saver find records; every record the index names
// is read back, and pictures are drawn into an offscreen port.
#include <cstdio>
#include <string>
#include <unistd.h>

#include "display/services.h"
#include "foundation/memblock.h"
#include "kit/file.h"
#include "kit/memory.h"
#include "kit/quickdraw.h"
#include "kit/testdriver.h"

// Writes the whole input to a temporary file, opens it as the journal of a made-up document, and
// reads back the records named by the index at its start. Each entry's kind picks the ruler, text
// or picture reader. The readers take no file argument, so jrnDoc has to be set before the loop.
// Offsets refer to the same bytes that hold the index, so a record may overlap it.
static uint32_t get32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

static void readRecord(uint8_t kind, uint32_t offset, uint32_t size) {
    switch (kind % 3) {
        case 0: {
            JrnRuler r;
            jrnReadRecordHead(offset, &r);
            break;
        }
        case 1: {
            Handle text = nullptr, runs = nullptr;
            int32_t length = 0;
            if (jrnReadText(offset, &text, &length, &runs) == noErr) {
                // A successful read must return a handle exactly as long as the length it reports;
                // a mismatch stops the run.
                if (GetHandleSize(text) != length) __builtin_trap();
                DisposeHandle(text);
                DisposeHandle(runs);
            }
            break;
        }
        default: {
            Rect r;
            PicHandle pic = nullptr;
            Boolean sep = 0;
            if (jrnReadPicture(offset, size, &r, &pic, &sep) == noErr && pic) {
                Rect box = {0, 0, 64, 64};
                DrawPicture(pic, &box);
                KillPicture(pic);
            }
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Setup is done once per process and the offscreen world is kept for later inputs.
    static GWorldPtr world = nullptr;
    if (!world) {
        MEMInit();
        TDInstall();
        Rect b = {0, 0, 64, 64};
        if (NewGWorld(&world, 32, &b, nullptr, nullptr, 0) != noErr) __builtin_trap();
    }
    if (size < 1 || size > (1u << 18)) return 0;
    uint32_t records = data[0] % 16;
    // Each entry takes nine bytes, so the maximum of 15 records needs at least 136 bytes.
    if (size < 1 + records * 9) return 0;
    std::string path = "/tmp/qob_fuzz_jrn_" + std::to_string(getpid());
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    FSSpec spec;
    int16_t ref = 0;
    if (ASI_PathToFSSpec(path.c_str(), &spec) != noErr || FSpOpenDF(&spec, fsRdPerm, &ref) != noErr) {
        remove(path.c_str());
        return 0;
    }
    JrnDocHandle doc = reinterpret_cast<JrnDocHandle>(NewHandleClear(sizeof(JrnDoc)));
    (*doc)->refNum = ref;
    jrnDoc = doc;
    SetGWorld(world, nullptr);
    for (uint32_t i = 0; i < records; i++) {
        const uint8_t *e = data + 1 + 9 * i;
        readRecord(e[0], get32(e + 1), get32(e + 5));
    }
    // Cleared before the handle is disposed, so the global does not point at freed memory between
    // inputs.
    jrnDoc = nullptr;
    DisposeHandle(reinterpret_cast<Handle>(doc));
    FSClose(ref);
    remove(path.c_str());
    return 0;
}
