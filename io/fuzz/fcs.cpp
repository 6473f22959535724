// Fuzz target: FCS import over arbitrary bytes.
#include "io/fuzz/common.h"
#include "io/services.h"
#include "table/smdcell.h"

// Writes the input to a temporary file, imports it as FCS and fetches each cell of the resulting
// table, so that the stored columns are exercised as well as the import.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzStart();
    if (size > (1u << 18)) return 0;
    FileSpecRec rec;
    int16_t ref = 0;
    std::string path;
    if (!fuzzOpen(data, size, &rec, &ref, &path)) return 0;
    SmdTable *t = fcsImport(&rec, ref);
    if (t) {
        uint8_t buf[256];
        for (int32_t c = 0; c < smdGetColCount(t); c++)
            for (int32_t r = 0; r < smdGetRowCount(t); r++) smdVarValue(t, smdGetVar(t, c), r, buf);
        smdDispose(t);
    }
    fuzzClose(ref, path);
    return 0;
}
