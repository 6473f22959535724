// Fuzz target: the open dispatch over a real file of arbitrary bytes: the
// native reader first, and a file that is no native table offered to the
// text import (each question answered yes, each alert OK).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "foundation/memblock.h"
#include "kit/file.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "table/smdcell.h"
#include "table/smdfile.h"

// Each input is written to one scratch file, opened through the normal dispatch and, if a table
// results, read cell by cell. The file's spec is set up once on the first call and reused by later
// ones. Setup and file errors trap, so a broken environment is not mistaken for a rejected input.
static FSSpec gSpec;

static void fuzzStart(void) {
    MEMInit();
    TDInstall();
    TDSetShowAlerts(false);
    FSSpec spec;
    if (ASI_PathToFSSpec(QOB_RSR_PATH, &spec) != noErr || FSpOpenResFile(&spec, fsRdPerm) < 0) __builtin_trap();
    const char *tmp = getenv("TMPDIR");
    // The process id keeps parallel fuzzing processes off each other's file.
    std::string path =
        std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/qob-fuzz-open-" + std::to_string((long)getpid()) + ".QOB";
    OSErr e = ASI_PathToFSSpec(path.c_str(), &gSpec);
    // A missing file still yields a usable spec, which FSpCreate needs.
    if (e == fnfErr) e = FSpCreate(&gSpec, kitFourCC("VXK "), kitFourCC("VXKD"), 0);
    if (e) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = false;
    if (!started) {
        fuzzStart();
        started = true;
    }
    if (size > (1u << 20)) return 0;
    int16_t ref = 0;
    if (FSpOpenDF(&gSpec, fsRdWrPerm, &ref)) __builtin_trap();
    int32_t n = (int32_t)size;
    // Truncating first removes the tail of a longer earlier input; rewinding lets the reader start
    // at byte 0.
    if (SetEOF(ref, 0) || (n && FSWrite(ref, &n, data)) || SetFPos(ref, fsFromStart, 0)) __builtin_trap();
    TDReset();
    // Queued answers are reset and refilled for every input, so none carry over from the last run.
    for (int32_t i = 0; i < 8; i++) TDAnswer(nullptr, 1);
    FileSpecRec rec = {};
    rec.kind = 1;
    rec.vRefNum = gSpec.vRefNum;
    rec.dirID = gSpec.parID;
    memcpy(rec.fileName, gSpec.name, (size_t)gSpec.name[0] + 1);
    int32_t pos = 0;
    SmdTable *t = smdOpenFile(&rec, ref, nullptr, &pos);
    FSClose(ref);
    if (t) {
        uint8_t buf[256];
        // Decoding every cell exercises damage that opening alone might not reach.
        for (int32_t c = 0; c < smdGetColCount(t); c++)
            for (int32_t r = 0; r < smdGetRowCount(t); r++) smdVarValue(t, smdGetVar(t, c), r, buf);
        smdDispose(t);
    }
    return 0;
}
