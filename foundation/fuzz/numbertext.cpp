// Fuzz target: number and date text as cells, imports and edit fields take
// it: the program's number and date parsers and the kit's decimal and date
// scanners under them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/dates.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "kit/sane.h"
#include "kit/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = false;
    static DateCacheRecord cache;
    if (!started) {
        MEMInit();
        InitDateCache(&cache);
        started = true;
    }
    if (size > 4096) return 0;
    const unsigned char *chars = data;
    int32_t len = (int32_t)size;
    double v = 0;
    numParseText(chars, len, &v);
    numFromText(chars, len);
    numFromTextC(chars, len);
    numIsIntegerText(chars, len);
    Str255 p;
    p[0] = (unsigned char)(size > 255 ? 255 : size);
    memcpy(p + 1, data, p[0]);
    numFromPString(p);
    dateParseText(chars, len);
    int32_t used = 0;
    LongDateRec r;
    memset(&r, 0, sizeof r);
    dateParseIntl(chars, len, &cache, &used, &r);
    if (used < 0 || used > len) __builtin_trap();
    memset(&r, 0, sizeof r);
    StringToDate((const char *)data, len, &cache, &used, &r);
    if (used < 0 || used > len) __builtin_trap();
    StringToTime((const char *)data, len, &cache, &used, &r);
    // str2dec reads a C string.
    std::string s((const char *)data, size > 255 ? 255 : size);
    s = s.c_str();
    int16_t ix = 0, valid = 0;
    decimal d;
    memset(&d, 0, sizeof d);
    str2dec(s.c_str(), &ix, &d, &valid);
    if (ix < 0 || (size_t)ix > s.size()) __builtin_trap();
    dec2num(&d);
    return 0;
}
