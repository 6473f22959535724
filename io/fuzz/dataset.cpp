// Fuzz target: the data-set reader over arbitrary bytes, in the paged or
// the short layout by the first byte, read through and sorted.
#include "io/dataset/wvreader.h"
#include "io/fuzz/common.h"

// Writes the input, less its first byte, to a temporary file, opens it with the data-set reader
// and walks it: file and member information, the variable list, then rows. Bit 0 of the first byte
// picks the file suffix, and bit 1 asks for a sort on the first listed variable.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzStart();
    if (size < 1 || size > (1u << 18)) return 0;
    std::string path = "/tmp/qob_fuzz_" + std::to_string(getpid()) + (data[0] & 1 ? ".zzd" : ".zd2");
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    fwrite(data + 1, 1, size - 1, f);
    fclose(f);
    FSSpec spec;
    if (ASI_PathToFSSpec(path.c_str(), &spec) == noErr) {
        int16_t wd = 0;
        OpenWD(spec.vRefNum, spec.parID, 0, &wd);
        std::string wvPath = std::to_string(wd) + ":0:" + std::string((const char *)spec.name + 1, spec.name[0]);
        WvDataSet ds = {};
        if (WVopen(wvPath.c_str(), &ds, nullptr) == 0) {
            WvFormatLists lists;
            WvMemberInfo info;
            WVfinfo(&ds, &lists);
            WVdinfo(&ds, &info);
            WvVarList list = {};
            if (WVvinfo(&ds, &list) == 0) {
                int32_t key = -1;
                WvSortSpec sort = {&list, list.count ? 1 : 0, &key};
                WvObsBuf buf = {};
                buf.list = &list;
                buf.count = 3;
                buf.sort = data[0] & 2 ? &sort : nullptr;
                // Asks for three rows at a time from rows 1, 4, 7 and so on to 61, at most 21
                // reads. An error or an empty read ends the walk sooner.
                for (buf.first = 1; buf.first < 64; buf.first += 3)
                    if (WVoread(&ds, &buf) || buf.read == 0) break;
                WVofree(&buf);
            }
            WVvfree(&list);
            WVdclose(&ds);
        }
    }
    std::remove(path.c_str());
    return 0;
}
