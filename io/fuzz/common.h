// What the import fuzz targets share: the program's resource file for the
// alerts (each answered with its first item), and the input as a file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "foundation/memblock.h"
#include "kit/file.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "kit/memory.h"
#include "shell/prefs.h"
#include "table/smdata.h"

// No preferences file under the fuzzer: the compiled-in defaults hold.
Handle prefGetResource(ResType, int16_t) { return nullptr; }
void prefPutResource(ResType, int16_t, Handle h, ConstStr255Param) { DisposeHandle(h); }

inline void fuzzStart(void) {
    static bool started = false;
    if (started) return;
    started = true;
    MEMInit();
    TDInstall();
    FSSpec spec;
    if (ASI_PathToFSSpec(QOB_RSR_PATH, &spec) != noErr || FSpOpenResFile(&spec, fsRdPerm) < 0) __builtin_trap();
}

// The bytes as a file open for reading; false when it cannot be made.
inline bool fuzzOpen(const uint8_t *data, size_t size, FileSpecRec *rec, int16_t *ref, std::string *path) {
    *path = "/tmp/qob_fuzz_" + std::to_string(getpid());
    FILE *f = fopen(path->c_str(), "wb");
    if (!f) return false;
    fwrite(data, 1, size, f);
    fclose(f);
    FSSpec spec;
    if (ASI_PathToFSSpec(path->c_str(), &spec) != noErr) return false;
    int16_t wd = 0;
    OpenWD(spec.vRefNum, spec.parID, 0, &wd);
    *rec = FileSpecRec{};
    rec->vRefNum = wd;
    for (int32_t i = 0; i <= spec.name[0]; i++) rec->fileName[i] = spec.name[i];
    TDReset();
    for (int32_t i = 0; i < 16; i++) TDAnswer("alert", 1);
    return FSpOpenDF(&spec, fsRdPerm, ref) == noErr;
}

inline void fuzzClose(int16_t ref, const std::string &path) {
    FSClose(ref);
    remove(path.c_str());
}
