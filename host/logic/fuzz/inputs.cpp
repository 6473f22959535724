// Fuzz target: the host's parsers of outside text: INI values (integer
// lists, palette positions, recent paths), the file lists of the command
// line, drops and the second-start hand-off, and the file-name rules.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "host/logic/filenames.h"
#include "host/logic/iniprefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096) return 0;
    std::string text((const char *)data, size);
    const char *c = text.c_str();  // as the INI and the hand-off give it: up to the first zero
    size_t len = strlen(c);

    int32_t ints[4];
    iniParseIntList(c, ints, 4);
    iniPaletteTextOk(c);

    char path[520] = {};
    memcpy(path, c, len < 259 ? len : 259);
    hostShortenRecentPath(path);
    if (strlen(path) > 259) __builtin_trap();
    memcpy(path, c, len < 259 ? len : 259);
    path[len < 259 ? len : 259] = 0;
    hostTrimFileName(path);

    int32_t pos = 0;
    char out[260];
    for (int32_t n = 0; n < 4096 && c[pos]; n++) {
        int32_t before = pos;
        if (!hostNextListPath(c, &pos, out, sizeof out)) break;
        if (pos <= before || pos > (int32_t)len || strlen(out) >= sizeof out) __builtin_trap();
    }

    unsigned char pname[256];
    pname[0] = (unsigned char)(len > 255 ? 255 : len);
    memcpy(pname + 1, c, pname[0]);
    hostReplyTypeFor(0, pname);
    char ext[4] = "QOB", name[256];
    hostFileHasExtension(c, ext);
    hostDefaultNameRule(pname, "TXT", name, true, false);
    hostStripFileExtension(pname);
    hostReplaceExtensionRule(c, "TXT", false, out, sizeof out);
    return 0;
}
