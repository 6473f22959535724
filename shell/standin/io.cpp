// Stand-in for the import and export services the file selection and the
// export options call: preference records kept zeroed in memory (the
// export record starts as tab, carriage return + line feed, label 1), and
// no data-set reader (every file answers "not a data set").
#include <cstring>

#include "io/services.h"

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
int16_t wvImpOpen(FileSpecRec *, int16_t) { return -50; }
