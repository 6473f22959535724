// Fuzz target: delimited text import over arbitrary bytes, with the first
// byte choosing the options (names, header, quotes, blank modes, commas).
#include "io/fuzz/common.h"
#include "io/services.h"
#include "table/smdcell.h"

// Spends the first input byte on import options and gives the rest to the text importer as a file,
// then fetches each cell of the table it returns. A null table is an accepted outcome, and the
// file is closed and removed either way.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzStart();
    if (size < 1 || size > (1u << 18)) return 0;
    FileSpecRec rec;
    int16_t ref = 0;
    std::string path;
    if (!fuzzOpen(data + 1, size - 1, &rec, &ref, &path)) return 0;
    uint8_t o = data[0];
    uint8_t info[12] = {0};
    info[0] = (o & 1) ? 2 : 1;
    info[1] = (uint8_t)((o >> 1) & 3);
    info[2] = '\t';
    info[3] = ',';
    info[6] = 2;
    info[7] = '\r';
    info[8] = (o & 8) ? ';' : '\n';
    rec.options = info;
    // 0x2 is set for any input. An option byte of 0x50 adds 0x4 and 0x40, giving 0x46.
    rec.kind = (uint16_t)(0x2 | ((o & 0x10) ? 0x4 : 0) | ((o & 0x20) ? 0x20 : 0) | ((o & 0x40) ? 0x40 : 0));
    SmdTable *t = txtImpReadFile(&rec, ref, nullptr, nullptr);
    if (t) {
        uint8_t buf[256];
        for (int32_t c = 0; c < smdGetColCount(t); c++)
            for (int32_t r = 0; r < smdGetRowCount(t); r++) smdVarValue(t, smdGetVar(t, c), r, buf);
        smdDispose(t);
    }
    fuzzClose(ref, path);
    return 0;
}
