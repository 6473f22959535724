// Test double for import and export: saving the import preferences is
// recorded; nothing is imported.
#include "io/services.h"

#include <cstring>
#include "shell/tests/doubles/doubles.h"

#include "foundation/alerts.h"

// No import preferences to apply: the record stays as it is.
int32_t txtImpFileInfoFromPrefs(FileSpecRec *) { return 1; }
SmdTable *txtImpReadFile(FileSpecRec *, int16_t, TxtImpReaderProc, void *) {
    alertNotImplemented();
    return nullptr;
}
void txtPrefsSave(void) { standinTraceAdd("txtPrefsSave"); }
int32_t xptImport(FileSpecRec *, int16_t) {
    alertNotImplemented();
    return 0;
}

// Not a data set (-50): callers go on to open the file as a file.
int16_t wvImpOpen(FileSpecRec *, int16_t) { return -50; }
int16_t wvImpClose(void) { return 0; }
void wvReadDataSetInfo(unsigned char *name, unsigned char *label, int32_t *obsCount, int16_t *varCount) {
    name[0] = label[0] = 0;
    *obsCount = 0;
    *varCount = 0;
}
int32_t wvReadColumnInfo(int32_t, uint8_t *, unsigned char *) { return -50; }
int32_t wvReadRow(uint8_t **) { return -50; }

// The text-import and text-export preference records, kept in memory (the
// export record starts as tab, CR LF, label 1).
static uint8_t gImp[txtImpPrefsSize];
static uint8_t gExp[txtExpPrefsSize] = {1, 9,  0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        2, 13, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

uint8_t *txtImpGetPrefs(void) { return gImp; }
void txtImpSetPrefs(const uint8_t *prefs) {
    if (prefs != gImp) std::memcpy(gImp, prefs, sizeof gImp);
}
uint8_t *txtExpGetPrefs(void) {
    static bool first = true;
    if (first) {
        int16_t one = 1;
        std::memcpy(gExp + 40, &one, 2);
        first = false;
    }
    return gExp;
}
