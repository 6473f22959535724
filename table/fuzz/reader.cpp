// Fuzz target: the native file reader over arbitrary bytes, whole and with
// the column subset that the open dialog can ask for.
#include <cstddef>
#include <cstdint>

#include "foundation/memblock.h"
#include "kit/file.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "table/smdcell.h"
#include "table/smdfile.h"

// The reader's alerts are real: they come from the program's resource file
// and every one is answered with its first item (continue, OK), as a user
// who reads on would. They are not drawn: drawing costs a hundred times the
// read.
static void fuzzStartAlerts(void) {
    TDInstall();
    TDSetShowAlerts(false);
    FSSpec spec;
    if (ASI_PathToFSSpec(QOB_RSR_PATH, &spec) != noErr || FSpOpenResFile(&spec, fsRdPerm) < 0) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = false;
    if (!started) {
        MEMInit();
        fuzzStartAlerts();
        started = true;
    }
    if (size > (1u << 20)) return 0;
    TDReset();
    for (int32_t i = 0; i < 8; i++) TDAnswer("alert", 1);
    for (int32_t pass = 0; pass < 2; pass++) {
        FileSpecRec rec = {};
        rec.kind = 1;
        SmdMemFile f;
        SmdIo io;
        smdMemFileInit(&f, data, (int32_t)size, &io);
        int32_t subset[] = {2, 1, 0}, pos = 0;
        SmdTable *t = smdataOpenIo(&rec, &io, pass ? subset : nullptr, &pos);
        if (t) {
            uint8_t buf[256];
            for (int32_t c = 0; c < smdGetColCount(t); c++)
                for (int32_t r = 0; r < smdGetRowCount(t); r++) smdVarValue(t, smdGetVar(t, c), r, buf);
            if (pos > 0) {
                int32_t n = smdatReadPropCountIo(&rec, &io, pos);
                SmdFileProp prop = {(int16_t)0xFFFF, 0, nullptr};
                while (n > 0 && (n = smdatRetrieveFromFileIo(&rec, &io, n, &prop)) > 0) {
                    smdWindowRecordValid((const uint8_t *)prop.payload, prop.length, smdGetColCount(t));
                    n--;
                }
                MEMFree(&prop.payload);
            }
            smdDispose(t);
        }
        unsigned char *names = nullptr;
        int32_t width = 0;
        smdMemFileFree(&f);
        smdMemFileInit(&f, data, (int32_t)size, &io);
        if (smdReadColumnNamesIo(&rec, &io, &names, &width) > 0) MEMFree(&names);
        smdMemFileFree(&f);
    }
    return 0;
}
