// The resource file reader over arbitrary bytes: parse, then open the same
// bytes through the Resource Manager and load every resource, converting
// the standard types to native order.
#include <cstdio>
#include <filesystem>
#include <string>

#include "../src/rsrc_format.h"
#include "kit/file.h"
#include "kit/memory.h"
#include "kit/resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    RsrcFileImage img;
    if (rsrcParseFile(data, size, &img) != 0) return 0;  // the kit refuses it the same way
    std::vector<uint8_t> out;
    rsrcWriteFile(img, &out, nullptr);
    static std::string path = (std::filesystem::temp_directory_path() / "qob-fuzz-rsrc.rsr").string();
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    FSSpec spec;
    if (ASI_PathToFSSpec(path.c_str(), &spec)) return 0;
    int16_t ref = FSpOpenResFile(&spec, fsRdPerm);
    if (ref < 0) return 0;
    for (int16_t t = 1; t <= Count1Types(); ++t) {
        ResType type;
        Get1IndType(&type, t);
        for (int16_t i = 1; i <= Count1Resources(type); ++i) {
            Handle h = Get1IndResource(type, i);
            if (h) SizeResource(h);
        }
    }
    Str255 s;
    GetIndString(s, 128, 2);
    CloseResFile(ref);
    return 0;
}
